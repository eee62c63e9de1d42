// Checks of dense matrices and matrix expressions that the bindings of the
// dense, typed and device-side matrices, of the array proxies and of the free
// functions share, and the reader of the ranges a view is made over: each
// keeps host input from making the image library read or write outside a
// matrix's storage, loop without end, or call through a missing operation.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::core {

// An expression (named `name`) that can evaluate itself: one with an
// operation object.
inline void requireOperationOf(const cv::MatExpr& e, const Named& name) {
    if (e.op == nullptr)
        refuse(refusal::kInvalidArgument,
               "%s is an expression without an operation object (as the default constructor makes it), through which "
               "it would evaluate itself; an expression needs one, as the library's operations make it",
               name.c_str());
}
// The guard over keys whose first input is the expression.
inline void requireOperation(const cv::MatExpr& e, const auto&...) {
    requireOperationOf(e, Named::handle(InputName::of(e), "cv::MatExpr"));
}
// Two expressions that both evaluate themselves: the object and e of mul(e[, scale]).
inline void requireOperations(const cv::MatExpr& a, const cv::MatExpr& b, const auto&...) {
    requireOperation(a);
    requireOperationOf(b, "e");
}

// Diagonal d of a matrix of rows by cols: the library takes min(cols - d,
// rows) or min(rows + d, cols) elements without a check, so an index outside
// -rows to cols would make a header of negative size over storage outside
// the matrix.
inline void requireDiagonal(int rows, int cols, int d) {
    if (d > cols || -static_cast<long long>(d) > rows)
        refuse(refusal::kIndexOutOfRange,
               "diagonal d %d lies outside a matrix of %d row%s and %d column%s, whose diagonals are -%d to %d", d,
               rows, plural(rows), cols, plural(cols), rows, cols);
}
// diag(d) of a dense, typed or device-side matrix: a diagonal that exists
// (the library refuses a matrix of more than two dimensions itself). Without
// d the declaration's main diagonal, which every matrix has.
template <typename M>
void requireMatrixDiagonal(const M& m, int d) {
    if (m.dims <= 2) requireDiagonal(m.rows, m.cols, d);
}
template <typename M>
void requireMatrixDiagonal(const M&) {}

// locateROI and adjustROI of a dense or device-side matrix divide by
// the element size its last step gives, which is none without dimensions:
// a header their own check passes (at most two dimensions, a row step) whose
// dimension count is 0 while it keeps its step (a size copied from an empty
// matrix, a count of 0 written) divides by zero.
template <typename M>
void requireElementSize(const M& m, const auto&...) {
    if (m.dims <= 2 && m.step.p[0] > 0 && (m.dims == 0 || m.step.p[m.dims - 1] == 0))
        refuse(refusal::kEmptyArray,
               "the matrix (%s) has %d dimensions and a row step of %zu, so its last step gives an element size "
               "of 0, by which the region's offsets are divided; a header without dimensions needs a row step of 0",
               InputName::of(m).c_str(), m.dims, m.step.p[0]);
}

// A view over rectangle `roi` of a matrix of at most two dimensions: the
// library checks x + width <= cols and y + height <= rows in int arithmetic,
// which wraps, so a rectangle whose right or bottom edge lies past INT_MAX
// passes and the view starts or ends outside the matrix (a later read or
// write through it leaves the storage). The true edges are taken in 64
// bits. A rectangle without rows or columns gives an empty view, and one the
// check refuses is the library's error. A device-side matrix without a
// buffer reaches no memory through such a view, and keeps it. True for such
// a rectangle, for a caller that words its own refusal.
inline bool regionWrapsOutside(int dims, int rows, int cols, const cv::Rect& roi) {
    if (dims > 2 || roi.x < 0 || roi.y < 0 || roi.width <= 0 || roi.height <= 0) return false;
    const long long right = 0LL + roi.x + roi.width, bottom = 0LL + roi.y + roi.height;
    const auto wrapped = [](long long v) { return static_cast<int>(static_cast<unsigned>(v)); };
    return wrapped(right) <= cols && wrapped(bottom) <= rows && (right > cols || bottom > rows);
}
// Refuses such a rectangle, named `name`.
inline void requireRegionWithin(int dims, int rows, int cols, const cv::Rect& roi,
                                const char* name = "the view's rectangle") {
    if (!regionWrapsOutside(dims, rows, cols, roi)) return;
    refuse(refusal::kInvalidArgument,
           "%s (x %d, y %d, width %d, height %d) ends at column %lld and row %lld, past INT_MAX, where the "
           "library's bounds check wraps and passes, and the view would lie outside the matrix of %d row%s and %d "
           "column%s; a view needs x + width <= %d and y + height <= %d",
           name, roi.x, roi.y, roi.width, roi.height, 0LL + roi.x + roi.width, 0LL + roi.y + roi.height, rows,
           plural(rows), cols, plural(cols), cols, rows);
}
// Mat(m, roi), Mat_<T>(m, roi)
template <typename M>
void requireRegionInside(const M& m, const cv::Rect& roi) {
    requireRegionWithin(m.dims, m.rows, m.cols, roi, "roi");
}
// UMat(m, roi)
inline void requireRegionInside(const cv::UMat& m, const cv::Rect& roi) {
    if (m.u != nullptr) requireRegionWithin(m.dims, m.rows, m.cols, roi, "roi");
}

// A fill through setTo: its loop steps an int counter over each contiguous
// plane in blocks of about 1 KiB of elements (elements of one channel where
// the mask has several channels), so a plane whose last block ends past
// INT_MAX makes the counter wrap and the loop write on past the matrix, and
// a block that rounds down to no element (a mask of more channels than a
// block holds) never ends the loop. `planeElements` is what the library
// counts per plane, before it takes it as an int.
inline void requireFillablePlanes(std::size_t planeElements, std::size_t elemSize, std::size_t elemSize1, int maskChannels) {
    const int mcn = maskChannels > 1 ? maskChannels : 1;
    // The library's int product, wrapped as it wraps.
    const int total = static_cast<int>(static_cast<unsigned>(planeElements) * static_cast<unsigned>(mcn));
    if (total <= 0) return;  // the loop does not run
    const std::size_t esz = mcn > 1 ? elemSize1 : elemSize;
    const long long elements = std::min<long long>(total, static_cast<long long>((1024 + esz - 1) / esz));
    const long long block = elements - elements % mcn;
    if (block <= 0)
        refuse(refusal::kInvalidSize,
               "mask has %d channels, more than a fill block of %lld elements of %zu bytes holds, so setTo's loop "
               "over the blocks never ends; a mask needs one channel or the matrix's",
               mcn, elements, esz);
    const long long end = (total + block - 1) / block * block;
    if (end > INT_MAX && mcn > 1)
        refuse(refusal::kInvalidSize,
               "a plane of %zu elements under a mask of %d channels ends its last fill block of %lld values at %lld, "
               "past INT_MAX, where setTo's int counter wraps and the fill writes past the matrix; a plane needs fewer "
               "elements",
               planeElements, mcn, block, end);
    if (end > INT_MAX)
        refuse(refusal::kInvalidSize,
               "a plane of %zu elements ends its last fill block of %lld elements at %lld, past INT_MAX, where setTo's "
               "int counter wraps and the fill writes past the matrix; a plane needs fewer elements",
               planeElements, block, end);
}
// Matrix `m` filled where `mask` (empty: everywhere) says.
inline void requireFillable(const cv::Mat& m, const cv::Mat& mask) {
    if (m.empty()) return;  // the library fills nothing
    const int mcn = mask.channels();
    if (!mask.empty() && (mask.depth() != CV_8U || (mcn != 1 && mcn != m.channels()) || m.size != mask.size))
        return;  // the library refuses the mask itself
    const cv::Mat* arrays[] = {&m, mask.empty() ? nullptr : &mask, nullptr};
    uchar* planes[2] = {nullptr, nullptr};
    const cv::NAryMatIterator it(arrays, planes);
    requireFillablePlanes(it.size, m.elemSize(), m.elemSize1(), mask.empty() ? 1 : mcn);
}
// A new (continuous) matrix of `rows` by `cols` elements of `type`, filled.
inline void requireFillable(int rows, int cols, int type) {
    if (rows <= 0 || cols <= 0) return;  // nothing to fill, or the library refuses the size
    requireFillablePlanes(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), CV_ELEM_SIZE(type),
                          CV_ELEM_SIZE1(type), 1);
}

// setTo(value[, mask]) of a dense or device-side matrix or of an output
// proxy (guards of their keys); a device-side matrix, here without OpenCL,
// fills its mapped dense matrix, and so does a proxy over either.
namespace detail {
inline cv::Mat maskOf() { return cv::Mat(); }
inline cv::Mat maskOf(const cv::_InputArray& mask) { return mask.getMat(); }
}  // namespace detail
inline void requireFillableTarget(const cv::Mat& m, const cv::_InputArray&, const auto&... mask) {
    requireFillable(m, detail::maskOf(mask...));
}
inline void requireFillableTarget(const cv::UMat& m, const cv::_InputArray&, const auto&... mask) {
    requireFillable(m.getMat(cv::ACCESS_READ), detail::maskOf(mask...));
}
inline void requireFillableTarget(const cv::_OutputArray& target, const cv::_InputArray&, const auto&... mask) {
    const cv::_InputArray::KindFlag k = target.kind();
    if (k == cv::_InputArray::MAT || k == cv::_InputArray::MATX || k == cv::_InputArray::STD_VECTOR ||
        k == cv::_InputArray::UMAT)
        requireFillable(target.getMat(), detail::maskOf(mask...));
}

// checkVector(elemChannels, depth = -1, requireContinuous = true) of a dense
// or device-side matrix divides its element count by elemChannels wherever
// the matrix has the vector's shape: for 0 channels, a single-channel matrix
// of no columns (or a three-dimensional one with no elements in its last
// dimension) has that shape, and the division ends the process. The shape
// test is the library's with 0 channels; a dense matrix without data is no
// vector to it (a device-side matrix is tested without data).
template <typename M>
bool vectorOfNoChannels(const M& m, int depth, bool requireContinuous) {
    if constexpr (std::is_same_v<M, cv::Mat>) {
        if (!m.data) return false;
    }
    if ((m.depth() != depth && depth > 0) || (!m.isContinuous() && requireContinuous) || m.channels() != 1) return false;
    if (m.dims == 2) return m.cols == 0;
    return m.dims == 3 && m.size.p[2] == 0 && (m.size.p[0] == 1 || m.size.p[1] == 1) &&
           (m.isContinuous() || m.step.p[1] == m.step.p[2] * static_cast<std::size_t>(m.size.p[2]));
}
template <typename M>
    requires std::is_same_v<M, cv::Mat> || std::is_same_v<M, cv::UMat>
void requireVectorChannels(const M& m, int elemChannels, int depth = -1, bool requireContinuous = true) {
    if (elemChannels == 0 && vectorOfNoChannels(m, depth, requireContinuous))
        refuse(refusal::kInvalidArgument,
               "elemChannels 0 for the single-channel matrix (%s) of %d dimensions and no elements in its last "
               "one, which has a vector's shape: checkVector divides its element count by elemChannels, which must be "
               "at least 1",
               InputName::of(m).c_str(), m.dims);
}

// The ranges a constructor of a view reads through a pointer: one per
// dimension of the source matrix, taken one after another. The handle of a
// range designates the first; it qualifies when enough ranges follow it in
// storage: an element of a host-side array of ranges (as getElem hands it
// out) with at least dims - 1 elements after it, or a lone range for a source
// of at most one dimension. Where `containers` allows it, the container of a
// host-side array of ranges that holds enough of them is taken as well.
// (A template so that the range class's identifiers are looked up where it
// is used.)
template <typename Range = cv::Range>
class BasicRangeSequence {
public:
    enum class Containers { Accepted, Refused };

    BasicRangeSequence(Call& c, int i, int dims, Containers containers = Containers::Accepted) {
        const std::size_t needed = static_cast<std::size_t>(dims > 0 ? dims : 0);
        if (containers == Containers::Accepted && readObjectFields(c.input(i)).classId == ContainerId<Range>::value) {
            container_ = std::make_unique<KxCppContainer<std::vector<Range>>>(c.input(i));
            if (container_->count() < needed)
                refuse(refusal::kInvalidArgument,
                       "ranges (input %d) is a host-side array of %zu range%s, and the view reads one per dimension of "
                       "the source, %zu; the array needs as many",
                       i, container_->count(), plural(static_cast<long long>(container_->count())), needed);
            ranges_ = container_->getData();
            return;
        }
        ranges_ = &kxCppGetObject<Range>(c.input(i));
        if (needed <= 1) return;
        const std::size_t held = std::max<std::size_t>(kxCppRecordedElementsFrom(ranges_), 1);  // a lone range: 1
        if (held < needed)
            refuse(
                refusal::kInvalidArgument,
                "ranges (input %d) designates %zu range%s up to the end of its storage, and the view reads one per "
                "dimension of the source, %zu; it needs an element of a host-side array of ranges with enough after it",
                i, held, plural(static_cast<long long>(held)), needed);
    }
    const Range* get() const noexcept { return ranges_; }

private:
    std::unique_ptr<KxCppContainer<std::vector<Range>>> container_;
    const Range* ranges_ = nullptr;
};
using RangeSequence = BasicRangeSequence<>;

}  // namespace bindings::core
