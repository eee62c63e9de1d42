// The checks that the passthroughs of core's per-element free functions make
// before the call (listed in bindings/core/elementwise.guards): arithmetic
// over no-array operands, scalar operands beside arrays without elements,
// operands of more than two dimensions without data beside ones with
// elements, statistics and norms over a mask or a sparse matrix, and
// reductions.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"
#include "bindings/core/sparsewalk.hpp"

namespace bindings::core {

// ---- per-element arithmetic ----------------------------------------------------------

// With no-array operands only (the default input proxy, noArray) the library's
// arithmetic makes its result of the operands' element type, which a
// no-array does not have (-1), and computes it over no data. (Any other
// combination with a no-array it refuses itself.)
inline bool isNoArray(const cv::_InputArray& a) { return a.kind() == cv::_InputArray::NONE; }

inline void requireAnOperand(const cv::_InputArray& a, const cv::_InputArray& b, const auto&...) {
    if (isNoArray(a) && isNoArray(b))
        refuse(
            refusal::kInvalidArgument,
            "src1 and src2 are both no-arrays, of no element type and no data; at least one operand must be an array");
}
// addWeighted(src1, alpha, src2, ...)
inline void requireAWeightedOperand(const cv::_InputArray& a, double, const cv::_InputArray& b, const auto&...) {
    requireAnOperand(a, b);
}
// divide(scale, src2, ...) and pow(src, ...): one operand, which must be an array.
inline void requireArrayOperand(const cv::_InputArray& a, const char* name) {
    if (isNoArray(a))
        refuse(refusal::kInvalidArgument, "%s is a no-array, of no element type and no data; it must be an array",
               name);
}
inline void requireDivisor(double, const cv::_InputArray& b, const auto&...) { requireArrayOperand(b, "src2"); }
inline void requireBase(const cv::_InputArray& src, const auto&...) { requireArrayOperand(src, "src"); }

// ---- scalar operands beside arrays without elements -------------------------------------

// The per-element operations take an operand of one element (or of one
// element per channel) beside an array of another shape as a scalar, and
// unroll it into one element of the type they compute in: in a stack buffer
// of 1032 bytes sized for the other operand's elements. With no elements (a
// no-array, an empty matrix) an element wider than the buffer overruns the
// stack ("stack smashing detected"): a no-array counts 512 channels, so a
// number beside it computed as 32-bit integers (an integral number and an
// explicit integer output depth) writes 2048 bytes; an empty matrix of
// enough channels does the same. The checks follow the library's own path
// to the buffer (arithm_op and binary_op in arithm.cpp), so whatever it
// refuses on the way stays its own error.
namespace detail {
constexpr std::size_t kScalarBufferBytes = 1024 + 8;  // the fixed storage of cv::AutoBuffer<uchar>
using ArrayKind = cv::_InputArray::KindFlag;

// Whether `sc` stands for a scalar beside an array of type `atype`, as the
// library tests it.
inline bool scalarFor(const cv::_InputArray& sc, int atype, ArrayKind sckind, ArrayKind akind) {
    if (sc.dims() > 2 || !sc.isContinuous()) return false;
    const cv::Size sz = sc.size();
    if (sz.width != 1 && sz.height != 1) return false;
    const int cn = CV_MAT_CN(atype);
    if (akind == cv::_InputArray::MATX && sckind != cv::_InputArray::MATX) return false;
    return sz == cv::Size(1, 1) || sz == cv::Size(1, cn) || sz == cv::Size(cn, 1) ||
           (sz == cv::Size(1, 4) && sc.type() == CV_64F && cn <= 4);
}

// The narrowest depth that holds the scalar's `len` values, as the library finds it.
inline int scalarDepth(const double* data, int len) {
    int i = 0, lo = INT_MAX, hi = INT_MIN;
    for (; i < len; ++i) {
        const int v = cvRound(data[i]);
        if (v != data[i]) break;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return i < len                              ? CV_64F
           : lo >= 0 && hi <= UCHAR_MAX         ? CV_8U
           : lo >= SCHAR_MIN && hi <= SCHAR_MAX ? CV_8S
           : lo >= 0 && hi <= USHRT_MAX         ? CV_16U
           : lo >= SHRT_MIN && hi <= SHRT_MAX   ? CV_16S
                                                : CV_32S;
}

// The operands of a scalar operation, the array first (the library swaps a
// leading scalar behind the array), with their names.
struct ScalarOperands {
    const cv::_InputArray* array;
    const cv::_InputArray* scalar;
    const char* arrayName = "src1";
    const char* scalarName = "src2";
    void swap() {
        std::swap(array, scalar);
        std::swap(arrayName, scalarName);
    }
};

// The depth arithm_op computes in, from the operands' depths and the
// result's depth `dtype` (muldiv: a product, a quotient or a weighted sum).
inline int workDepth(int depth1, int depth2, int dtype, bool muldiv) {
    if (depth1 == depth2 && dtype == depth1) return dtype;
    if (muldiv) return std::max({depth1, depth2, CV_32F, dtype});
    int wtype = depth1 <= CV_8S && depth2 <= CV_8S     ? CV_16S
                : depth1 <= CV_32S && depth2 <= CV_32S ? CV_32S
                                                       : std::max(depth1, depth2);
    wtype = std::max(wtype, dtype);
    if (dtype < CV_32F && (depth1 < CV_32F || depth2 < CV_32F)) wtype = CV_32S;
    return wtype;
}

// Refuses where the array has no elements and `elementType`'s elements
// overrun the buffer.
inline void requireBufferFor(const ScalarOperands& ops, int elementType) {
    const std::size_t bytes = CV_ELEM_SIZE(elementType);
    if (bytes > kScalarBufferBytes && ops.array->getMat().total() == 0)
        refuse(refusal::kInvalidArgument,
               "%s is a scalar beside %s, which has no elements but %d channels, and the library unrolls it into one "
               "%sC%d element of %zu bytes, past its stack buffer of %zu bytes; beside an operand without elements a "
               "scalar needs fewer channels or a narrower depth",
               ops.scalarName, ops.arrayName, CV_MAT_CN(ops.array->type()), depthName(elementType),
               CV_MAT_CN(elementType), bytes, kScalarBufferBytes);
}

// add, subtract, absdiff (muldiv false) and multiply, divide, addWeighted
// (muldiv true): arithm_op up to its buffer, with `dtype` the requested
// output depth.
inline void checkArithmeticBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                                  bool haveMask, int dtype, bool muldiv) {
    const ArrayKind kind1 = a.kind(), kind2 = b.kind();
    int type1 = a.type(), type2 = b.type();
    int depth1 = CV_MAT_DEPTH(type1), cn = CV_MAT_CN(type1), cn2 = CV_MAT_CN(type2);
    const int dims1 = a.dims(), dims2 = b.dims();
    cv::Size sz1 = dims1 <= 2 ? a.size() : cv::Size(), sz2 = dims2 <= 2 ? b.size() : cv::Size();
    const bool scalar1 = scalarFor(a, type2, kind1, kind2), scalar2 = scalarFor(b, type1, kind2, kind1);
    const bool sameDepthOut = dst.fixedType() ? dst.type() == type1 : (dtype < 0 || CV_MAT_DEPTH(dtype) == depth1);
    if ((kind1 == kind2 || cn == 1) && sz1 == sz2 && dims1 <= 2 && dims2 <= 2 && type1 == type2 && !haveMask &&
        sameDepthOut && scalar1 == scalar2)
        return;  // one pass over equal operands
    const auto matxScalar = [](ArrayKind k, cv::Size s) {
        return k == cv::_InputArray::MATX && (s == cv::Size(1, 4) || s == cv::Size(1, 1));
    };
    if (!(dims1 != dims2 || sz1 != sz2 || cn != cn2 || matxScalar(kind1, sz1) || matxScalar(kind2, sz2)))
        return;  // array op array
    ScalarOperands ops{&a, &b};
    if (type1 == CV_64F && (sz1.height == 1 || sz1.height == 4) && scalar1) {
        ops.swap();
        std::swap(type1, type2), std::swap(cn, cn2), std::swap(sz1, sz2);
        depth1 = CV_MAT_DEPTH(type1);
    } else if (!scalar2) {
        return;  // the library's error
    }
    if (type2 != CV_64F || (sz2.height != 1 && sz2.height != 4)) return;  // its assertion
    int depth2 = CV_64F;
    if (!muldiv) {
        const cv::Mat sc = ops.scalar->getMat();
        depth2 = scalarDepth(sc.ptr<double>(), sz2 == cv::Size(1, 1) ? cn2 : cn);
        if (depth2 == CV_64F && (depth1 < CV_32S || depth1 == CV_32F)) depth2 = CV_32F;
    }
    if (dtype < 0) dtype = dst.fixedType() ? dst.type() : type1;
    const int wtype = workDepth(depth1, depth2, CV_MAT_DEPTH(dtype), muldiv);
    // A mask the library checks against the array, which then has elements;
    // half floats it has no function for.
    if (haveMask || !arrays::takesMatrix(dst) || wtype == CV_16F) return;
    requireBufferFor(ops, CV_MAKETYPE(wtype, cn));
}

// bitwise_and, bitwise_or, bitwise_xor (bitwise true), min and max:
// binary_op up to its buffer, which holds the scalar as an element of the
// array's own type.
inline void checkBitwiseBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                               bool haveMask, bool bitwise) {
    const ArrayKind kind1 = a.kind(), kind2 = b.kind();
    const int type1 = a.type(), type2 = b.type(), dims1 = a.dims(), dims2 = b.dims();
    const cv::Size sz1 = dims1 <= 2 ? a.size() : cv::Size(), sz2 = dims2 <= 2 ? b.size() : cv::Size();
    if (dims1 <= 2 && dims2 <= 2 && kind1 == kind2 && sz1 == sz2 && type1 == type2 && !haveMask)
        return;  // one pass over equal operands
    const int matx = (kind1 == cv::_InputArray::MATX) + (kind2 == cv::_InputArray::MATX);
    if (!(matx == 1 || !a.sameSize(b) || type1 != type2)) return;  // array op array
    ScalarOperands ops{&a, &b};
    int type = type1;
    if (scalarFor(a, type2, kind1, kind2)) {
        ops.swap();
        type = type2;
    } else if (!scalarFor(b, type1, kind2, kind1)) {
        return;  // the library's error
    }
    // A mask the library checks against the array, which then has elements;
    // no minimum or maximum of half floats.
    if (haveMask || !arrays::takesMatrix(dst) || (!bitwise && CV_MAT_DEPTH(type) == CV_16F)) return;
    requireBufferFor(ops, type);
}

}  // namespace detail

// add(src1, src2, dst[, mask[, dtype]]) and subtract.
inline void requireSumBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst) {
    onTheLibrarysPath([&] { detail::checkArithmeticBuffer(a, b, dst, false, -1, false); });
}
inline void requireSumBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                             const cv::_InputArray& mask, int dtype = -1) {
    onTheLibrarysPath([&] { detail::checkArithmeticBuffer(a, b, dst, !mask.empty(), dtype, false); });
}
// absdiff(src1, src2, dst)
inline void requireDifferenceBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst) {
    requireSumBuffer(a, b, dst);
}
// multiply(src1, src2, dst[, scale[, dtype]]) and divide
inline void requireProductBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                                 double = 1, int dtype = -1) {
    onTheLibrarysPath([&] { detail::checkArithmeticBuffer(a, b, dst, false, dtype, true); });
}
// addWeighted(src1, alpha, src2, beta, gamma, dst[, dtype])
inline void requireWeightedBuffer(const cv::_InputArray& a, double, const cv::_InputArray& b, double, double,
                                  const cv::_OutputArray& dst, int dtype = -1) {
    requireProductBuffer(a, b, dst, 1, dtype);
}
// bitwise_and(src1, src2, dst[, mask]), bitwise_or, bitwise_xor
inline void requireBitwiseBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst) {
    onTheLibrarysPath([&] { detail::checkBitwiseBuffer(a, b, dst, false, true); });
}
inline void requireBitwiseBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                                 const cv::_InputArray& mask) {
    onTheLibrarysPath([&] { detail::checkBitwiseBuffer(a, b, dst, !mask.empty(), true); });
}
// min(src1, src2, dst) and max, over proxies, matrices or device matrices.
inline void requireExtremumBuffer(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst) {
    onTheLibrarysPath([&] { detail::checkBitwiseBuffer(a, b, dst, false, false); });
}

// ---- operands of more than two dimensions without data ------------------------------

// Arithmetic over two arrays of more than two dimensions walks them and its
// output, made in the first one's extents, with one iterator
// (NAryMatIterator::init in matrix_iterator.cpp), which compares the extents
// of the arrays that have data and skips every array whose data pointer is
// null: beside an operand with elements, one without data (a released
// matrix, which keeps its dimensions at extent 0, or one of an extent 0,
// which allocates nothing) is read through a null address (arithm_op in
// arithm.cpp). Operands whose extents differ otherwise meet the iterator's
// own check, and two without data leave it nothing to walk. The check
// follows the library's path to the walk, so whatever it refuses on the way
// stays its own error.
namespace detail {
// Whether an operand of more than two dimensions (a matrix or a device
// matrix: no other kind has more) has no data, as its header says: a
// matrix's data pointer; a device matrix's storage, without which it maps to
// a matrix of none. (A proxy made from an expression computed it when it was
// made and views the result as a matrix.)
inline bool hasNoData(const cv::_InputArray& a) {
    return a.kind() == cv::_InputArray::MAT ? static_cast<const cv::Mat*>(a.getObj())->data == nullptr
                                             : static_cast<const cv::UMat*>(a.getObj())->u == nullptr;
}
inline std::string extentsText(const int* extents, int dims) {
    std::string t;
    for (int i = 0; i < dims; ++i) t += (i == 0 ? "" : "x") + std::to_string(extents[i]);
    return t;
}
// The most dimensions an array has (the library's CV_MAX_DIM, of its C headers).
constexpr int kMostDims = 32;

// arithm_op up to its walk over `a` and `b` into `dst`, with `mask` (null:
// none) and the requested output depth `dtype` (muldiv as for the buffer
// above); `names()` names the two operands, where the reason is made.
template <typename Names>
void checkArithmeticWalk(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                         const cv::_InputArray* mask, int dtype, bool muldiv, const Names& names) {
    const auto matrix = [](const cv::_InputArray& x) {
        return x.kind() == cv::_InputArray::MAT || x.kind() == cv::_InputArray::UMAT;
    };
    if (!matrix(a) || !matrix(b)) return;
    const int dims = a.dims();
    if (dims <= 2 || b.dims() != dims) return;  // the library compares them, or refuses them itself
    const bool noneA = hasNoData(a);
    if (noneA == hasNoData(b)) return;  // the iterator's check, or nothing to walk
    int ea[kMostDims], eb[kMostDims];
    a.sizend(ea);
    b.sizend(eb);
    const int* full = noneA ? eb : ea;
    if (std::find(full, full + dims, 0) != full + dims) return;  // no elements to walk
    const int type1 = a.type(), type2 = b.type(), cn = CV_MAT_CN(type1);
    if (CV_MAT_CN(type2) != cn) return;  // its error: neither array op array nor a scalar
    if (dtype < 0) {
        if (!dst.fixedType() && type1 != type2) return;  // its error: two types need an output depth
        dtype = dst.fixedType() ? dst.type() : type1;
    }
    dtype = CV_MAT_DEPTH(dtype);
    if (workDepth(CV_MAT_DEPTH(type1), CV_MAT_DEPTH(type2), dtype, muldiv) == CV_16F) return;  // no function
    if (mask != nullptr && !mask->empty()) {
        const int mtype = mask->type();
        if ((mtype != CV_8UC1 && mtype != CV_8SC1) || !mask->sameSize(a)) return;  // its assertion
    }
    if (!arrays::createsMatrix(dst, dims, ea, CV_MAKETYPE(dtype, cn))) return;  // its create fails
    // An output that is b's own matrix is made again in a's extents before b
    // is read: b then has data exactly where a has.
    if (dst.kind() == b.kind() && dst.getObj() == b.getObj()) return;
    const std::pair<std::string, std::string> n = names();
    const std::string& none = noneA ? n.first : n.second;
    const std::string& other = noneA ? n.second : n.first;
    const int* empty = noneA ? ea : eb;
    refuse(refusal::kInvalidArgument,
           "%s, of extents %s, has no data beside %s, of extents %s, which has elements: the library walks the "
           "elements of %s and reads those of %s through a null address; beside an operand with elements the other "
           "needs elements of the same extents",
           none.c_str(), extentsText(empty, dims).c_str(), other.c_str(), extentsText(full, dims).c_str(),
           other.c_str(), none.c_str());
}
// The free functions' operands, src1 and src2.
inline void checkSourcesWalk(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                             const cv::_InputArray* mask, int dtype, bool muldiv) {
    onTheLibrarysPath([&] {
        checkArithmeticWalk(a, b, dst, mask, dtype, muldiv,
                            [] { return std::pair<std::string, std::string>{"src1", "src2"}; });
    });
}
}  // namespace detail

// add(src1, src2, dst[, mask[, dtype]]) and subtract.
inline void requireDataForSum(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst) {
    detail::checkSourcesWalk(a, b, dst, nullptr, -1, false);
}
inline void requireDataForSum(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                              const cv::_InputArray& mask, int dtype = -1) {
    detail::checkSourcesWalk(a, b, dst, &mask, dtype, false);
}
// absdiff(src1, src2, dst)
inline void requireDataForDifference(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst) {
    requireDataForSum(a, b, dst);
}
// multiply(src1, src2, dst[, scale[, dtype]]) and divide
inline void requireDataForProduct(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray& dst,
                                  double = 1, int dtype = -1) {
    detail::checkSourcesWalk(a, b, dst, nullptr, dtype, true);
}
// addWeighted(src1, alpha, src2, beta, gamma, dst[, dtype])
inline void requireDataForWeightedSum(const cv::_InputArray& a, double, const cv::_InputArray& b, double, double,
                                      const cv::_OutputArray& dst, int dtype = -1) {
    requireDataForProduct(a, b, dst, 1, dtype);
}
// A matrix's or device matrix's mul(m[, scale]): the product of the two into
// a matrix of its own, of the matrix's type (a matrix's mul makes an
// expression that computes it where it is used, and is refused where it is
// made).
template <typename M>
void requireDataForFactor(const M& self, const cv::_InputArray& m, const auto&...) {
    M product;
    onTheLibrarysPath([&] {
        detail::checkArithmeticWalk(self, m, product, nullptr, -1, true, [&] {
            return std::pair<std::string, std::string>{"the matrix (" + std::string(InputName::of(self).c_str()) + ")",
                                                       "m"};
        });
    });
}

// ---- statistics over a mask ---------------------------------------------------------

// Mean and norms walk the elements of a mask when the data has none, reading
// the data through a null address wherever the mask is set. (A mask of
// another type the library refuses itself.)
// The data is named `name`.
inline void requireMaskedData(const cv::_InputArray& data, const cv::_InputArray& mask, const char* name) {
    if (!data.empty() || mask.empty() || mask.type() != CV_8UC1) return;
    const int set = cv::countNonZero(mask);
    if (set > 0)
        refuse(refusal::kInvalidArgument,
               "%s has no elements while mask sets %d, which the library reads in %s through address 0; a mask needs "
               "data to select from",
               name, set, name);
}
// mean(src[, mask])
inline void requireMeanData(const cv::_InputArray&) {}
inline void requireMeanData(const cv::_InputArray& src, const cv::_InputArray& mask) {
    requireMaskedData(src, mask, "src");
}
// norm(src1[, normType[, mask]]) and norm(src1, src2[, normType[, mask]])
inline void requireNormData(const cv::_InputArray&, const auto&...) {}
inline void requireNormData(const cv::_InputArray& src, int, const cv::_InputArray& mask) {
    requireMaskedData(src, mask, "src1");
}
inline void requireNormData(const cv::_InputArray& src1, const cv::_InputArray&, int, const cv::_InputArray& mask) {
    requireMaskedData(src1, mask, "src1");
}

// normalize(src, dst, a, b, normType, rtype, mask) scales by the source's
// norm or its range over the mask, each of which walks the mask over a source
// without data. (A range of several channels or of half floats the library
// refuses itself, before it reads; other norm types too.)
inline void requireNormalizableData(const cv::_InputArray&, const cv::_InputOutputArray&, const auto&...) {}
inline void requireNormalizableData(const cv::_InputArray& src, const cv::_InputOutputArray&, double, double, int normType,
                                    int, const cv::_InputArray& mask) {
    if (normType == cv::NORM_MINMAX && (src.channels() != 1 || src.depth() == CV_16F)) return;
    if (normType == cv::NORM_MINMAX || normType == cv::NORM_INF || normType == cv::NORM_L1 || normType == cv::NORM_L2)
        requireMaskedData(src, mask, "src");
}

// A reduction to a row (dim 0) reads the first row of an image of no rows but
// some columns, and counts an image of no rows down from 0 (`--height` until
// it wraps round to 0, four billion passes, even without columns); one to a
// column (any other dim) reads the first element of each row of an image of
// rows but no columns. (More than two dimensions the library refuses itself.)
inline void requireReducibleImage(const cv::_InputArray& src, const cv::_OutputArray&, int dim, const auto&...) {
    if (src.dims() > 2) return;
    const cv::Size s = src.size();
    if (dim == 0 && s.height == 0)
        refuse(refusal::kInvalidArgument,
               "src of no rows (and %d column%s) reduced to a row (dim 0) has no first row to read, and the library "
               "counts its rows down from 0 until the count wraps; a reduction to a row needs rows",
               s.width, plural(s.width));
    if (dim != 0 && s.width == 0 && s.height > 0)
        refuse(refusal::kInvalidArgument,
               "src of %d row%s and no columns reduced to a column (dim %d) has no first element in its rows to read; "
               "a reduction to a column needs columns",
               s.height, plural(s.height), dim);
}

// ---- sparse matrices ----------------------------------------------------------------

// The library walks a sparse matrix's header (its hash chains and node pool)
// trusting every field the host may have rewritten through the header's
// members: a header it could not walk within its storage is refused before
// the call, as by the sparse-matrix keys (bindings/core/sparsewalk.hpp).
// norm(src, normType) walks the source.
inline void requireWalkableSparse(const cv::SparseMat& src, int) { checkWalkable(src, "src"); }
// normalize(src, dst, alpha, normType) also writes into dst, reusing its
// header when it already has the source's type and extents: both layouts
// must be sound.
inline void requireWalkableSparse(const cv::SparseMat& a, const cv::SparseMat& b, const auto&...) {
    checkWalkable(a, "src");
    checkWalkable(b, "dst");
}

}  // namespace bindings::core
