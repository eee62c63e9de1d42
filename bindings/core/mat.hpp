// The dense matrix bindings and those of the classes around it: the guards
// of bindings/core/mat.guards, which take the converted arguments before the
// generated call, and the passthrough bodies of bindings/core/mat.overrides,
// for calls the uniform binding rules do not cover. Each body runs inside
// kx::runPassThrough, tests its own input count and converts its inputs in
// input order before any check of their values.
#pragma once

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/core/matguards.hpp"
#include "bindings/core/decomposable.hpp"

namespace bindings::core {

// ---- dense matrix headers and expression operands ----------------------------------

// The operation object `op` (the method's object) applied to `e` (named `name`): the
// library only ever applies an expression's own operation object to it, and
// another one may take the expression's operands for what they are not (the
// operand of an initializer expression is a header without storage).
inline void requireOwnOperation(const cv::MatOp& op, const cv::MatExpr& e, const char* name) {
    requireOperationOf(e, name);
    if (e.op != &op)
        refuse(refusal::kInvalidArgument,
               "%s is an expression of another operation object than the one it is given to (%s); an operation "
               "object applies only to its own expressions",
               name, InputName::of(op).c_str());
}

// The library's initializer expressions (zeros, ones, eye) keep their size
// in an operand header whose data pointer is a marker, not storage. Such a
// header must never be used as a matrix.
inline bool isPlaceholderMatrix(const cv::Mat& m) {
    static const uchar* const marker = cv::MatExpr(cv::Mat::zeros(1, 1, CV_8U)).a.data;
    return m.u == nullptr && m.data != nullptr && m.data == marker;
}

// Whether a dense matrix header stays inside its storage: null where it
// does, else what breaks the rule, for a reason's "a header that %s".
// `sizes` and `steps` hold max(dims, 2) entries (rows and cols for at most
// two dimensions). A header with a size of 0 addresses nothing and is always
// acceptable. One that addresses elements needs: no negative size, at least
// two dimensions, storage at `data`, its last step equal to the element size
// of its type (the library copies step-sized elements into type-sized ones),
// and both the farthest element it addresses and a contiguous run of all its
// elements (how continuous matrices are copied) ending by `limit`.
inline const char* headerFault(int flags, int dims, const int* sizes, const std::size_t* steps, const uchar* data,
                               const uchar* limit) {
    const int n = dims > 2 ? dims : 2;
    bool none = false;
    for (int i = 0; i < n; ++i) {
        if (sizes[i] < 0) return "has a negative size";
        if (sizes[i] == 0) none = true;
    }
    if (none) return nullptr;
    if (dims < 2) return "addresses elements with fewer than two dimensions";
    if (data == nullptr || limit == nullptr || limit < data) return "addresses elements without storage";
    const std::size_t esz = CV_ELEM_SIZE(flags);
    if (steps[n - 1] != esz) return "has a last step other than its type's element size";
    const std::size_t available = static_cast<std::size_t>(limit - data);
    std::size_t extent = esz, run = esz;
    for (int i = 0; i < n; ++i) {
        std::size_t reach = 0;
        if (__builtin_mul_overflow(static_cast<std::size_t>(sizes[i] - 1), steps[i], &reach) ||
            __builtin_add_overflow(extent, reach, &extent) ||
            __builtin_mul_overflow(run, static_cast<std::size_t>(sizes[i]), &run))
            return "reaches past its storage";
    }
    return extent <= available && run <= available ? nullptr : "reaches past its storage";
}
// The bytes of storage a matrix's header may address, for the reasons.
inline std::size_t storageBytes(const cv::Mat& m) {
    return m.data != nullptr && m.datalimit > m.data ? static_cast<std::size_t>(m.datalimit - m.data) : 0;
}

// Whether `m` keeps its sizes in its own rows and cols (at most two
// dimensions) rather than in a separate size array.
inline bool keepsSizesInRowsAndCols(const cv::Mat& m) { return m.size.p == &m.rows; }

// The header of `m` with some of its members replaced.
struct HeaderChange {
    int flags, dims, rows, cols;
    explicit HeaderChange(const cv::Mat& m) : flags(m.flags), dims(m.dims), rows(m.rows), cols(m.cols) {}
    // What breaks the rule over m's storage (headerFault), or null.
    const char* faultFor(const cv::Mat& m) const {
        if (keepsSizesInRowsAndCols(m)) {
            if (dims < 0 || dims > 2) return "counts other than 0 to 2 dimensions in its rows and cols";
            const int sizes[2] = {rows, cols};
            return headerFault(flags, dims, sizes, m.step.buf, m.data, m.datalimit);
        }
        // sizes in their own array: the dimension count, rows and cols stay
        if (dims != m.dims || rows != m.rows || cols != m.cols)
            return "changes the dimension count, rows or cols beside a size array of its own";
        return headerFault(flags, dims, m.size.p, m.step.p, m.data, m.datalimit);
    }
};

// ---- dense matrix construction --------------------------------------------------

// A view over the ranges a pointer designates: one range per dimension of m,
// from an element of a host-side array of ranges or from such an array.
inline void constructFromRangePointer(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const cv::Mat&> m(c, 0);
    const RangeSequence ranges(c, 1, m.get().dims);
    construct<cv::Mat>(c, m.get(), ranges.get());
}

// ---- dense matrix data members ----------------------------------------------------

// The integer members describe the matrix's storage to every later
// operation: a new value is stored only when the header still stays inside
// that storage (headerAcceptable): a dimension count of 0 or 2 for a matrix
// that keeps its sizes in rows and cols, rows and cols only there, and flags
// of the same element size. (Guard of the writes of flags, dims, rows and
// cols.)
template <int cv::Mat::*Member>
void requireHeaderMember(const cv::Mat& m, int value) {
    if (m.*Member == value) return;
    HeaderChange change(m);
    const char* name = nullptr;
    if constexpr (Member == &cv::Mat::flags) {
        change.flags = value;
        name = "flags";
    } else if constexpr (Member == &cv::Mat::dims) {
        change.dims = value;
        name = "dims";
    } else if constexpr (Member == &cv::Mat::rows) {
        change.rows = value;
        name = "rows";
    } else {
        change.cols = value;
        name = "cols";
    }
    if (const char* fault = change.faultFor(m))
        refuse(refusal::kInvalidArgument,
               "%s %d (now %d) gives the matrix (%s) a header that %s; a member takes only a value that keeps "
               "the header inside its storage of %zu bytes",
               name, value, m.*Member, InputName::of(m).c_str(), fault, storageBytes(m));
}

// The size record is the matrix's own view of its sizes: the sizes of the
// given record are copied into it when both count the same dimensions and
// the header still stays inside the matrix's storage. The matrix never comes
// to designate another matrix's sizes.
inline void setSize(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::Mat&> self(c, 0);
    Arg<const cv::MatSize&> source(c, 1);
    cv::Mat& m = self.get();
    const cv::MatSize& s = source.get();
    if (s.p == m.size.p) return;
    if (s.dims() != m.dims)
        refuse(refusal::kInvalidArgument,
               "the size record (%s) counts %d dimensions and the matrix (%s) %d; a size record must count "
               "the matrix's dimensions",
               InputName(c.input(1)).c_str(), s.dims(), InputName(c.input(0)).c_str(), m.dims);
    std::vector<int> sizes(s.p, s.p + m.dims);  // the record may alias part of the matrix
    const char* fault = nullptr;
    if (keepsSizesInRowsAndCols(m)) {
        HeaderChange change(m);
        if (m.dims >= 1) change.rows = sizes[0];
        if (m.dims >= 2) change.cols = sizes[1];
        fault = change.faultFor(m);
    } else {
        fault = headerFault(m.flags, m.dims, sizes.data(), m.step.p, m.data, m.datalimit);
    }
    if (fault != nullptr)
        refuse(refusal::kInvalidArgument,
               "the sizes of the size record (%s) give the matrix (%s) a header that %s; its storage holds "
               "%zu bytes",
               InputName(c.input(1)).c_str(), InputName(c.input(0)).c_str(), fault, storageBytes(m));
    for (int i = 0; i < m.dims; ++i) m.size.p[i] = sizes[static_cast<std::size_t>(i)];
}

// The step record's two entries. An owned record's entries are lent in
// place. A record read from a matrix holds that matrix's steps, which the
// host must not be able to rewrite: it gets a copy of its own.
inline void getStepBuffer(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::MatStep&> self(c, 0);
    cv::MatStep& step = self.get();
    if (readHolderFields(c.input(0)).holder != 0) return getMember(c, step.buf);
    std::unique_ptr<std::size_t[]> copy(new std::size_t[2]{step.buf[0], step.buf[1]});
    TypedArray<long long> dims = makeDimensions({2});
    c.push(kxCppHandOverBuffer<unsigned long>(std::move(copy), 2, dims));
}

// ---- dense matrix storage and queries -----------------------------------------------

// copySize gives the matrix the dimension count, sizes and steps of s over
// its own storage and element type: only when they stay inside it. (A count
// of 0 keeps the matrix's rows and cols.)
inline void requireCopiedSizeFits(const cv::Mat& m, const cv::Mat& s) {
    const char* fault = "has one dimension or a negative count";
    if (s.dims == 0) {
        HeaderChange change(m);
        change.dims = 0;
        fault = keepsSizesInRowsAndCols(m) ? change.faultFor(m) : "counts no dimensions beside a size array of its own";
    } else if (s.dims >= 2) {
        fault = headerFault(m.flags, s.dims, s.size.p, s.step.p, m.data, m.datalimit);
    }
    if (fault != nullptr)
        refuse(refusal::kInvalidArgument,
               "the %d dimensions of m (%s) give the matrix (%s) a header that %s; its storage holds %zu "
               "bytes",
               s.dims, InputName::of(s).c_str(), InputName::of(m).c_str(), fault, storageBytes(m));
}

// Appending an expression appends its value, which the expression's
// operation object evaluates into a temporary matrix (the library's
// specialization of the element template for expressions). The uniform call
// names the template argument, which also instantiates the typed-matrix
// overload over the expression class, which cannot be compiled; the call here
// lets the argument choose the specialization.
inline void pushBackExpression(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::Mat&> self(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    requireOperationOf(e.get(), "elem");
    self.get().push_back(e.get());
}

// step1(i) reads the step of dimension i: 0 to dims - 1 where i is given
// (the declaration's index 0 is entry 0 of the step array, which every
// matrix has).
inline void requireStepDimension(const cv::Mat& m, int i) {
    if (i < 0 || i >= m.dims)
        refuse(refusal::kIndexOutOfRange, "i %d names no dimension of the matrix (%s), which has %d dimension%s",
               i, InputName::of(m).c_str(), m.dims, plural(m.dims));
}
inline void requireStepDimension(const cv::Mat&) {}

// Growing a matrix reallocates it when its row step says its storage is too
// small (as after release, which keeps the step) or when it views a larger
// matrix; the library then divides by the bytes of the rows it asks for,
// which are none where the rows hold no element (no columns, or a size of 0
// beyond the first dimension). reserve(rows) and resize(rows[, value]).
inline void requireReservableRows(const cv::Mat& m, std::size_t rows, const auto&...) {
    // Counts the library refuses, and rows it already has.
    if (static_cast<int>(rows) < 0 || static_cast<std::size_t>(m.size.p[0]) >= rows) return;
    const auto room = static_cast<std::size_t>(m.datalimit - m.data);
    if (!m.isSubmatrix() && m.step.p[0] * rows <= room) return;
    std::size_t rowBytes = m.elemSize();
    for (int i = 1; i < m.dims; ++i) rowBytes *= static_cast<std::size_t>(m.size.p[i]);
    if (rowBytes == 0)
        refuse(refusal::kInvalidArgument,
               "sz %zu rows reallocates the matrix (%s) of %d row%s, whose rows of %d dimensions hold no "
               "element, and the library divides by their byte count, 0; such a matrix grows only within its storage",
               rows, InputName::of(m).c_str(), m.size.p[0], plural(m.size.p[0]), m.dims);
}

// The default allocator allocates every later matrix: never none.
inline void requireAllocator(const cv::MatAllocator* allocator) {
    if (allocator == nullptr)
        refuse(refusal::kNullObject,
               "allocator is a pointer of address 0, which would allocate every later matrix; the default allocator "
               "must be an allocator");
}

// ---- matrix expressions -----------------------------------------------------------

// An operand as a matrix handle: never the storage-less operand of an
// initializer expression. (Guard of the reads of a, b and c.)
template <cv::Mat cv::MatExpr::*Member>
void requireStoredOperand(const cv::MatExpr& e) {
    const char* name = Member == &cv::MatExpr::a ? "a" : Member == &cv::MatExpr::b ? "b" : "c";
    if (isPlaceholderMatrix(e.*Member))
        refuse(refusal::kInvalidArgument,
               "operand %s of the expression (%s) is the marker header of an initializer expression (zeros, ones "
               "or eye), without storage; it never leaves as a matrix",
               name, InputName::of(e).c_str());
}

// inv(method) of a matrix, a buffer or an expression inverts through the
// singular value decomposition where the method asks for it, and LAPACK's
// never ends on infinities (see requireDecomposable in decomposable.hpp). An
// expression is inverted as the matrix it evaluates to.
inline void requireInvertibleSelf(const cv::Mat& m, int method) {
    if (method == cv::DECOMP_SVD) requireDecomposable(m, Named("the matrix", InputName::of(m)));
}
inline void requireInvertibleSelf(const cv::UMat& m, int method) {
    if (method == cv::DECOMP_SVD) requireDecomposable(m.getMat(cv::ACCESS_READ), Named("the matrix", InputName::of(m)));
}
// The expression is named `name`.
inline void requireInvertible(const cv::MatExpr& e, int method, const Named& name) {
    requireOperationOf(e, name);
    if (method == cv::DECOMP_SVD) requireDecomposable(cv::Mat(e), name);
}
inline void requireInvertibleSelf(const cv::MatExpr& e, int method) {
    requireInvertible(e, method, Named("the value of the expression", InputName::of(e)));
}
// Without a method the declarations' default is LU.
inline void requireInvertibleSelf(const cv::Mat&) {}
inline void requireInvertibleSelf(const cv::UMat&) {}
inline void requireInvertibleSelf(const cv::MatExpr& e) { requireOperation(e); }

// An inverse expression (the library's inverse operation) with DECOMP_SVD
// in its flags inverts its operand through the same decomposition wherever it
// is evaluated: one over a matrix LAPACK's decomposition never finishes on is
// refused where it would be made by hand, by the constructor that names an
// operation or by a write of its operand or flags.
inline const cv::MatOp* inverseOperation() {
    static const cv::MatOp* const op = cv::Mat(1, 1, CV_64F, cv::Scalar(1)).inv().op;
    return op;
}
// The operand is named `name`.
inline void requireFiniteInverse(const cv::MatOp* op, int flags, const cv::Mat& a, const char* name) {
    if (op != nullptr && op == inverseOperation() && flags == cv::DECOMP_SVD) requireDecomposable(a, name);
}
// MatExpr(_op, _flags[, _a, _b, _c, _alpha, _beta, _s]): without an operand
// there is nothing to decompose.
inline void requireEvaluableExpression(const cv::MatOp*, int) {}
inline void requireEvaluableExpression(const cv::MatOp* op, int flags, const cv::Mat& a, const auto&...) {
    requireFiniteInverse(op, flags, a, "the inverse expression's _a");
}
inline void requireEvaluableOperand(const cv::MatExpr& e, const cv::Mat& a) {
    requireFiniteInverse(e.op, e.flags, a, "the inverse expression's a");
}
inline void requireEvaluableFlags(const cv::MatExpr& e, int flags) {
    requireFiniteInverse(e.op, flags, e.a, "the inverse expression's operand a");
}

// The diagonal of an expression (guard of its diag key): the expression
// evaluates itself, and the diagonal must exist.
inline void requireExpressionDiagonal(const cv::MatExpr& e, const auto&... d) {
    requireOperation(e);
    if constexpr (sizeof...(d) == 1) {
        const cv::Size size = e.size();
        requireDiagonal(size.height, size.width, d...);
    }
}

// ---- matrix operation objects ------------------------------------------------------

// Every method applies the operation object to the first expression it is
// given, which must be of that object's kind; the second expression of a
// binary method evaluates itself and needs its own operation object. The
// library reads its inputs while it writes the result, so each input
// expression is passed as a copy (headers only) in case the host gave the
// result expression as an input too.
// The reasons name them as the methods' declarations do (expr, expr1, expr2).
namespace detail {
inline cv::MatExpr operand(const cv::MatOp& op, const cv::MatExpr& e, const char* name = "expr") {
    requireOwnOperation(op, e, name);
    return e;
}
inline cv::MatExpr second(const cv::MatExpr& e) {
    requireOperationOf(e, "expr2");
    return e;
}
}  // namespace detail

// assign(expression, matrix[, type]).
inline void opAssign(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<cv::Mat&> m(c, 2);
    const auto assign = [&](const auto&... type) {
        const cv::MatExpr x = detail::operand(op.get(), e.get());
        op.get().assign(x, m.get(), type...);
    };
    if (c.count() == 3) return assign();
    Arg<int> type(c, 3);
    assign(type.get());
}
inline void opRoi(Call& c) {
    if (!counts(c, 5, 5)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<const cv::Range&> rows(c, 2);
    Arg<const cv::Range&> cols(c, 3);
    Arg<cv::MatExpr&> res(c, 4);
    const cv::MatExpr x = detail::operand(op.get(), e.get());
    op.get().roi(x, rows.get(), cols.get(), res.get());
}
inline void opDiag(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<int> d(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const cv::MatExpr x = detail::operand(op.get(), e.get());
    const cv::Size size = op.get().size(x);
    requireDiagonal(size.height, size.width, d.get());
    op.get().diag(x, d.get(), res.get());
}

// augAssignAdd and the other six: (expression, matrix written in place).
template <void (cv::MatOp::*Method)(const cv::MatExpr&, cv::Mat&) const>
void opAugAssign(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<cv::Mat&> m(c, 2);
    const cv::MatExpr x = detail::operand(op.get(), e.get());
    (op.get().*Method)(x, m.get());
}

// add, subtract and matmul of two expressions: (expr1, expr2, result).
template <void (cv::MatOp::*Method)(const cv::MatExpr&, const cv::MatExpr&, cv::MatExpr&) const>
void opBinary(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e1(c, 1);
    Arg<const cv::MatExpr&> e2(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const cv::MatExpr x1 = detail::operand(op.get(), e1.get(), "expr1");
    const cv::MatExpr x2 = detail::second(e2.get());
    (op.get().*Method)(x1, x2, res.get());
}

// multiply and divide of two expressions: (expr1, expr2, result[, scale]).
// A scale the host leaves out is the declaration's, which only a call by
// name applies.
enum class Scaled { Multiply, Divide };
template <Scaled S>
void opScaled(Call& c) {
    if (!counts(c, 4, 5)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e1(c, 1);
    Arg<const cv::MatExpr&> e2(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const auto apply = [&](const auto&... scale) {
        const cv::MatExpr x1 = detail::operand(op.get(), e1.get(), "expr1");
        const cv::MatExpr x2 = detail::second(e2.get());
        if constexpr (S == Scaled::Multiply)
            op.get().multiply(x1, x2, res.get(), scale...);
        else
            op.get().divide(x1, x2, res.get(), scale...);
    };
    if (c.count() == 4) return apply();
    Arg<double> scale(c, 4);
    apply(scale.get());
}

inline void opAddScalar(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<const cv::Scalar&> s(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const cv::MatExpr x = detail::operand(op.get(), e.get(), "expr1");
    const cv::Scalar value = s.get();
    op.get().add(x, value, res.get());
}
inline void opSubtractFromScalar(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::Scalar&> s(c, 1);
    Arg<const cv::MatExpr&> e(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const cv::MatExpr x = detail::operand(op.get(), e.get());
    const cv::Scalar value = s.get();
    op.get().subtract(value, x, res.get());
}
inline void opMultiplyNumber(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<double> s(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const cv::MatExpr x = detail::operand(op.get(), e.get(), "expr1");
    op.get().multiply(x, s.get(), res.get());
}
inline void opDivideNumber(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<double> s(c, 1);
    Arg<const cv::MatExpr&> e(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const cv::MatExpr x = detail::operand(op.get(), e.get());
    op.get().divide(s.get(), x, res.get());
}

// abs and transpose: (expression, result).
template <void (cv::MatOp::*Method)(const cv::MatExpr&, cv::MatExpr&) const>
void opUnary(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<cv::MatExpr&> res(c, 2);
    const cv::MatExpr x = detail::operand(op.get(), e.get());
    (op.get().*Method)(x, res.get());
}

inline void opInvert(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<int> method(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const cv::MatExpr x = detail::operand(op.get(), e.get());
    requireInvertible(x, method.get(), "the value of expr");
    op.get().invert(x, method.get(), res.get());
}

// ---- text formatters ------------------------------------------------------------------

// The format type is a number of the enumeration (0 to 5): a value that its
// bits cannot hold (outside 0 to 7) is no value of the enumeration, and the
// call, which takes it as one, is not made. The guard reads the host's word,
// never the value as an enumeration.
inline void requireFormatType(const cv::Formatter::FormatType& type) {
    const long long word = wordOfEnum(type);
    if (word < 0 || word > 7)
        refuse(refusal::kInvalidArgument,
               "fmt %lld is no value of cv::Formatter::FormatType, whose bits hold 0 to 7 (its formats are 0 to 5)",
               word);
}
inline void requireFormatType() {}

// ---- matrix allocators ----------------------------------------------------------------

// A record that neither a matrix nor a device-side matrix refers to is freed
// by the allocator's deallocate and unmap; the only such records the host
// can reach are owned by its own handles or by other matrices, so they are
// never handed to either. unmap also needs a record.
inline void requireReferencedRecord(const cv::MatAllocator&, const cv::UMatData* u) {
    if (u != nullptr && u->refcount == 0 && u->urefcount == 0)
        refuse(refusal::kInvalidArgument,
               "data is a record no matrix refers to (refcount and urefcount 0), which the allocator would free while "
               "a host handle or another matrix owns it; the allocator takes only records that matrices refer to");
}
inline void requireMappedRecord(const cv::MatAllocator& allocator, const cv::UMatData* u) {
    if (u == nullptr) refuse(refusal::kNullObject, "data is a pointer of address 0; unmap needs a buffer record");
    requireReferencedRecord(allocator, u);
}

// ---- matrix iterators ------------------------------------------------------------------

// The library divides by a matrix's sizes while it positions an iterator
// over a matrix that is not continuous: the constructors over a matrix
// need one, with elements unless it is continuous.
inline void requireIterable(const cv::Mat* m, const auto&...) {
    if (m == nullptr) refuse(refusal::kNullObject, "_m is a pointer of address 0; an iterator needs a matrix");
    if (!m->isContinuous() && m->empty())
        refuse(refusal::kEmptyArray,
               "_m is an empty matrix of %d dimensions that is not continuous, and the library divides by its sizes to "
               "position the iterator; a matrix that is not continuous needs elements",
               m->dims);
}

// pos, lpos and seek divide by the element size and by the steps of the
// iterator's matrix (if any), which must still have elements.
inline void requirePositionable(const cv::MatConstIterator& it, const auto&...) {
    if (it.m == nullptr) return;
    if (it.elemSize == 0)
        refuse(refusal::kDivisionByZero,
               "the iterator (%s) has an element size of 0, by which the library divides to find its position",
               InputName::of(it).c_str());
    if (it.m->empty())
        refuse(refusal::kEmptyArray,
               "the iterator's matrix (of %s) is empty, and the library divides by its sizes to find the "
               "position",
               InputName::of(it).c_str());
    for (int i = 0; i < it.m->dims; ++i)
        if (it.m->step.p[i] == 0)
            refuse(refusal::kDivisionByZero,
                   "step %d of the iterator's matrix (of %s) is 0, by which the library divides to find the "
                   "position",
                   i, InputName::of(it).c_str());
}
// seek moves over the iterator's matrix: it needs one.
inline void requireSeekable(const cv::MatConstIterator& it, const auto&...) {
    if (it.m == nullptr)
        refuse(refusal::kNullObject, "the iterator (%s) has no matrix (address 0) to seek over", InputName::of(it).c_str());
    requirePositionable(it);
}

}  // namespace bindings::core
