// Passthrough bodies of the dense matrix keys, and of the classes around it,
// that the uniform binding rules do not cover (listed in
// bindings/core/mat.overrides). Each runs inside kx::runPassThrough, tests
// its own input count and converts its inputs in input order before any
// check of their values.
#pragma once

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/MatGuards.hpp"

namespace kx::mat {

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
// operation: a value is stored only when the header still stays inside that
// storage (kx::headerAcceptable): a dimension count of 0 or 2 for a matrix
// that keeps its sizes in rows and cols, rows and cols only there, and flags
// of the same element size.
template <int cv::Mat::*Member>
void setHeaderMember(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::Mat&> self(c, 0);
    const int value = Arg<int>(c, 1).get();
    cv::Mat& m = self.get();
    if (m.*Member == value) return;
    HeaderChange change(m);
    if constexpr (Member == &cv::Mat::flags)
        change.flags = value;
    else if constexpr (Member == &cv::Mat::dims)
        change.dims = value;
    else if constexpr (Member == &cv::Mat::rows)
        change.rows = value;
    else
        change.cols = value;
    if (!change.acceptableFor(m)) refuse(refusal::kInvalidArgument);
    m.*Member = value;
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
    if (s.dims() != m.dims) refuse(refusal::kInvalidArgument);
    std::vector<int> sizes(s.p, s.p + m.dims);  // the record may alias part of the matrix
    bool fits = false;
    if (keepsSizesInRowsAndCols(m)) {
        HeaderChange change(m);
        if (m.dims >= 1) change.rows = sizes[0];
        if (m.dims >= 2) change.cols = sizes[1];
        fits = change.acceptableFor(m);
    } else {
        fits = headerAcceptable(m.flags, m.dims, sizes.data(), m.step.p, m.data, m.datalimit);
    }
    if (!fits) refuse(refusal::kInvalidArgument);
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

// copySize gives the matrix the dimension count, sizes and steps of m over
// its own storage and element type: only when they stay inside it. (A count
// of 0 keeps the matrix's rows and cols.)
inline void copySize(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::Mat&> self(c, 0);
    Arg<const cv::Mat&> source(c, 1);
    cv::Mat& m = self.get();
    const cv::Mat& s = source.get();
    bool fits = false;
    if (s.dims == 0) {
        HeaderChange change(m);
        change.dims = 0;
        fits = keepsSizesInRowsAndCols(m) && change.acceptableFor(m);
    } else if (s.dims >= 2) {
        fits = headerAcceptable(m.flags, s.dims, s.size.p, s.step.p, m.data, m.datalimit);
    }
    if (!fits) refuse(refusal::kInvalidArgument);
    m.copySize(s);
}

// Appending an expression: its value, evaluated by its own operation object
// into a temporary matrix, is appended.
inline void pushBackExpression(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::Mat&> self(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    requireOperation(e.get());
    cv::Mat value;
    e.get().op->assign(e.get(), value, -1);
    self.get().push_back(value);
}

// step1(i) reads the step of dimension i: 0 to dims - 1.
inline void step1(Call& c) {
    if (!counts(c, 1, 2)) return;
    Arg<cv::Mat&> self(c, 0);
    const int i = c.count() == 2 ? Arg<int>(c, 1).get() : 0;
    if (i < 0 || i >= self.get().dims) refuse(refusal::kIndexOutOfRange);
    ret(c, KX_CALL(self.get().step1(i)));
}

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
    if (rowBytes == 0) refuse(refusal::kInvalidArgument);
}

// diag(d) of a dense, typed or device-side matrix: a diagonal that exists.
template <typename M>
void diagonal(Call& c) {
    if (!counts(c, 1, 2)) return;
    Arg<M&> self(c, 0);
    if (c.count() == 1) return ret(c, KX_CALL(self.get().diag()));
    Arg<int> d(c, 1);
    if (self.get().dims <= 2) requireDiagonal(self.get().rows, self.get().cols, d.get());  // the library refuses more
    ret(c, KX_CALL(self.get().diag(d.get())));
}

// The default allocator allocates every later matrix: never none.
inline void setDefaultAllocator(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::MatAllocator*> allocator(c, 0);
    if (allocator.get() == nullptr) refuse(refusal::kNullObject);
    cv::Mat::setDefaultAllocator(allocator.get());
}

// ---- matrix expressions -----------------------------------------------------------

// An operand as a matrix handle: never the storage-less operand of an
// initializer expression.
template <cv::Mat cv::MatExpr::*Member>
void getOperand(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::MatExpr&> self(c, 0);
    if (isPlaceholderMatrix(self.get().*Member)) refuse(refusal::kInvalidArgument);
    getMember(c, self.get().*Member);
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
namespace detail {
inline cv::MatExpr operand(const cv::MatOp& op, const cv::MatExpr& e) {
    requireOwnOperation(op, e);
    return e;
}
inline cv::MatExpr second(const cv::MatExpr& e) {
    requireOperation(e);
    return e;
}
}  // namespace detail

// elementWise, size and type only read the expression's headers and flags:
// they never call through an operation object.
inline void opElementWise(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    ret(c, KX_CALL(op.get().elementWise(e.get())));
}
inline void opAssign(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<cv::Mat&> m(c, 2);
    const int type = c.count() == 4 ? Arg<int>(c, 3).get() : -1;
    const cv::MatExpr x = detail::operand(op.get(), e.get());
    op.get().assign(x, m.get(), type);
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
    const cv::MatExpr x1 = detail::operand(op.get(), e1.get());
    const cv::MatExpr x2 = detail::second(e2.get());
    (op.get().*Method)(x1, x2, res.get());
}

// multiply and divide of two expressions: (expr1, expr2, result, scale = 1).
template <void (cv::MatOp::*Method)(const cv::MatExpr&, const cv::MatExpr&, cv::MatExpr&, double) const>
void opScaled(Call& c) {
    if (!counts(c, 4, 5)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e1(c, 1);
    Arg<const cv::MatExpr&> e2(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const double scale = c.count() == 5 ? Arg<double>(c, 4).get() : 1.0;
    const cv::MatExpr x1 = detail::operand(op.get(), e1.get());
    const cv::MatExpr x2 = detail::second(e2.get());
    (op.get().*Method)(x1, x2, res.get(), scale);
}

inline void opAddScalar(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    Arg<const cv::Scalar&> s(c, 2);
    Arg<cv::MatExpr&> res(c, 3);
    const cv::MatExpr x = detail::operand(op.get(), e.get());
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
    const cv::MatExpr x = detail::operand(op.get(), e.get());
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
    op.get().invert(x, method.get(), res.get());
}
inline void opSize(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    ret(c, KX_CALL(op.get().size(e.get())));
}
inline void opType(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::MatOp&> op(c, 0);
    Arg<const cv::MatExpr&> e(c, 1);
    ret(c, KX_CALL(op.get().type(e.get())));
}

// ---- text formatters ------------------------------------------------------------------

// The format type is a number of the enumeration (0 to 5): a value that its
// bits cannot hold (outside 0 to 7) is no value of the enumeration and is not
// made one.
inline void formatterGet(Call& c) {
    if (!counts(c, 0, 1)) return;
    if (c.count() == 0) return ret(c, KX_CALL(cv::Formatter::get()));
    const int type = Arg<int>(c, 0).get();
    if (type < 0 || type > 7) refuse(refusal::kInvalidArgument);
    ret(c, KX_CALL(cv::Formatter::get(static_cast<cv::Formatter::FormatType>(type))));
}

// ---- matrix allocators ----------------------------------------------------------------

// A record that neither a matrix nor a device-side matrix refers to is freed
// by the allocator's deallocate and unmap; the only such records the host
// can reach are owned by its own handles or by other matrices, so they are
// never handed to either. unmap also needs a record.
inline void requireReferenced(const cv::UMatData& u) {
    if (u.refcount == 0 && u.urefcount == 0) refuse(refusal::kInvalidArgument);
}
inline void allocatorDeallocate(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::MatAllocator&> allocator(c, 0);
    Arg<cv::UMatData*> u(c, 1);
    if (u.get() != nullptr) requireReferenced(*u.get());
    allocator.get().deallocate(u.get());
}
inline void allocatorUnmap(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::MatAllocator&> allocator(c, 0);
    Arg<cv::UMatData*> u(c, 1);
    if (u.get() == nullptr) refuse(refusal::kNullObject);
    requireReferenced(*u.get());
    allocator.get().unmap(u.get());
}

// ---- matrix iterators ------------------------------------------------------------------

namespace detail {
// The matrix an iterator is built over. The library divides by its sizes
// while it positions an iterator over a matrix that is not continuous, so
// such a matrix must have elements.
inline const cv::Mat& iteratedMatrix(const cv::Mat* m) {
    if (m == nullptr) refuse(refusal::kNullObject);
    if (!m->isContinuous() && m->empty()) refuse(refusal::kEmptyArray);
    return *m;
}
// An iterator whose position the library can compute: its matrix (if any)
// still has elements and steps, and its element size is not 0.
inline void requirePositionable(const cv::MatConstIterator& it) {
    if (it.m == nullptr) return;
    if (it.elemSize == 0) refuse(refusal::kDivisionByZero);
    if (it.m->empty()) refuse(refusal::kEmptyArray);
    for (int i = 0; i < it.m->dims; ++i)
        if (it.m->step.p[i] == 0) refuse(refusal::kDivisionByZero);
}
}  // namespace detail

inline void iteratorOver(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<const cv::Mat*> m(c, 0);
    construct<cv::MatConstIterator>(c, &detail::iteratedMatrix(m.get()));
}
inline void iteratorAt(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<const cv::Mat*> m(c, 0);
    Arg<int> row(c, 1);
    const int col = c.count() == 3 ? Arg<int>(c, 2).get() : 0;
    construct<cv::MatConstIterator>(c, &detail::iteratedMatrix(m.get()), row.get(), col);
}
inline void iteratorAtPoint(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const cv::Mat*> m(c, 0);
    Arg<cv::Point> pt(c, 1);
    construct<cv::MatConstIterator>(c, &detail::iteratedMatrix(m.get()), pt.get());
}

inline void iteratorPos(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::MatConstIterator&> self(c, 0);
    detail::requirePositionable(self.get());
    ret(c, KX_CALL(self.get().pos()));
}
inline void iteratorLpos(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::MatConstIterator&> self(c, 0);
    detail::requirePositionable(self.get());
    ret(c, KX_CALL(self.get().lpos()));
}
// seek moves over the iterator's matrix: it needs one.
inline void iteratorSeek(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<cv::MatConstIterator&> self(c, 0);
    Arg<std::ptrdiff_t> ofs(c, 1);
    const bool relative = c.count() == 3 ? Arg<bool>(c, 2).get() : false;
    if (self.get().m == nullptr) refuse(refusal::kNullObject);
    detail::requirePositionable(self.get());
    self.get().seek(ofs.get(), relative);
}

}  // namespace kx::mat
