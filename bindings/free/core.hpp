// The checks that the passthroughs of free functions of the core and imgproc
// modules make before the call (listed in bindings/free/core.guards), and the
// bodies of the keys that the uniform binding rules do not cover (listed in
// bindings/free/core.overrides). Each body runs inside kx::runPassThrough,
// tests its own input count, converts its inputs in parameter order and
// checks their values only then, before the library is called.
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/FreeRuns.hpp"
#include "bindings/core/solvers.hpp"
#include "bindings/core/sparsewalk.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/free/enclosing.hpp"

namespace kx::core {

namespace detail {
using bindings::arrays::refuseIf;
}  // namespace detail

// ---- points copied into the library's own vectors -------------------------------------

// A vector reads its elements back as one row (1 by n), and a device matrix
// copies itself into one row by row at the step of the row it reads back: one
// of n rows and one column runs past the vector (see
// bindings::arrays::copiesColumnIntoVectorOf). HoughLinesPointSet(point, ...) copies its
// points into a vector of float pairs of its own first.
inline void requirePointsInsideVector(const cv::_InputArray& point, const auto&...) {
    detail::refuseIf([&] { return bindings::arrays::copiesColumnIntoVectorOf(point, CV_32FC2); });
}

// ---- filters --------------------------------------------------------------------------------

// filter2D(src, dst, ddepth, kernel[, anchor[, delta[, borderType]]])
// correlates through the discrete Fourier transform where the kernel has 50
// coefficients or more and the source is a whole matrix (or is bordered in
// isolation), and half floats fault there: the transformed planes take the
// widest of float and the result's depth for sources of 8 bits, so that for a
// half-float result (an output depth whose depth bits are 7, INT_MAX among
// them) the library lays out half-float planes and transforms them as
// doubles, writing far past them (heap corruption; the call then dies, or
// throws at the next step); and it splits channels of half floats (the
// planes of a source of several channels, of a kernel of several channels
// beside a half-float source, or of a result of several channels) with the
// library's channel mixing, which has no function for them and calls
// through a null address. A source of several channels with a delta
// correlates into a float result first. Smaller kernels and submatrices go
// to the direct filter, which refuses half floats itself; anchors outside
// the kernel the library refuses too.
namespace detail {
constexpr int kFourierKernelArea = 50;  // kernels from this many coefficients on, where half floats are involved
inline bool correlationFaults(const cv::_InputArray& src, const cv::_OutputArray& dst, int ddepth,
                              const cv::_InputArray& kernel, cv::Point anchor, double delta, int borderType) {
    if (src.empty() || kernel.empty() || !bindings::arrays::takesMatrix(dst)) return false;  // (asserted first)
    const cv::Mat image = src.getMat(), k = kernel.getMat();
    const int depth = image.depth(), cn = image.channels();
    if (ddepth < 0) ddepth = depth;
    ddepth = CV_MAT_DEPTH(ddepth);
    if (image.dims > 2) return false;
    if (anchor.x == -1) anchor.x = k.cols / 2;
    if (anchor.y == -1) anchor.y = k.rows / 2;
    if (!anchor.inside(cv::Rect(0, 0, k.cols, k.rows))) return false;
    if (static_cast<long long>(k.cols) * k.rows < kFourierKernelArea) return false;
    if ((borderType & cv::BORDER_ISOLATED) == 0) {
        cv::Size whole;
        cv::Point ofs;
        image.locateROI(whole, ofs);
        if (ofs != cv::Point() || whole != image.size()) return false;
    }
    // The depth correlated into: a float one first for several channels with a delta.
    const bool halfResult = ddepth == CV_16F && (cn == 1 || delta == 0);
    const bool bytes = depth == CV_8U || depth == CV_8S;
    return (halfResult && (bytes || cn > 1)) || (depth == CV_16F && (cn > 1 || k.channels() > 1));
}
}  // namespace detail
inline void requireCorrelationDepth(const cv::_InputArray& src, const cv::_OutputArray& dst, int ddepth,
                                    const cv::_InputArray& kernel, const auto&... rest) {
    // the declaration's, where omitted
    cv::Point anchor(-1, -1);
    double delta = 0;
    int borderType = cv::BORDER_DEFAULT;
    if constexpr (sizeof...(rest) > 0) anchor = std::get<0>(std::forward_as_tuple(rest...));
    if constexpr (sizeof...(rest) > 1) delta = std::get<1>(std::forward_as_tuple(rest...));
    if constexpr (sizeof...(rest) > 2) borderType = std::get<2>(std::forward_as_tuple(rest...));
    detail::refuseIf([&] { return detail::correlationFaults(src, dst, ddepth, kernel, anchor, delta, borderType); });
}

// bilateralFilter(src, dst, d, sigmaColor, sigmaSpace[, borderType]) of a
// float image weighs each neighbour by a table of 4096 entries a channel over
// the image's value range, indexed by the neighbour's distance in value
// scaled by the table's length over the range (a neighbour or pixel that is
// NaN takes no entry). An infinity makes the range infinite or NaN, and its
// distances then index the table at cvFloor(NaN) = INT_MIN; so does a range
// or a distance beyond the float range. A border of constant 0 around an
// image whose values lie away from 0 (and a source bordered from its parent
// matrix) puts neighbours outside the range, whose distances read past the
// table, faulting once they reach unmapped memory. Where the range bounds
// every distance the table suffices; otherwise each pixel's neighbours are
// followed as the library takes them from its bordered copy. 8-bit images
// index a table of every distance they can have.
namespace detail {
constexpr int kBilateralBins = 1 << 12;  // table entries a channel
// Whether pixel p's weight for its neighbour q (cn values each) takes an
// entry of the table: not where either holds a NaN.
inline bool takesEntry(const float* p, const float* q, int cn) {
    for (int c = 0; c < cn; ++c)
        if (std::isnan(p[c]) || std::isnan(q[c])) return false;
    return true;
}
// That entry's index before it is floored, in the library's float arithmetic.
inline float entryOf(const float* p, const float* q, int cn, float scale) {
    float distance = 0;
    for (int c = 0; c < cn; ++c) distance += std::abs(q[c] - p[c]);
    return distance * scale;
}
inline bool bilateralReadsOutside(const cv::_InputArray& src, const cv::_OutputArray& dst, int d, double sigmaSpace,
                                  int borderType) {
    if (src.empty() || !bindings::arrays::takesMatrix(dst)) return false;
    const cv::Mat image = src.getMat();
    const int cn = image.channels();
    if (image.type() != CV_32FC1 && image.type() != CV_32FC3) return false;  // 8 bits, or the library's error
    // A result that is the source itself the library refuses.
    const cv::Mat out = dst.getMat();
    if (out.data == image.data && out.size() == image.size() && out.type() == image.type()) return false;
    if (sigmaSpace <= 0) sigmaSpace = 1;
    const int radius = std::max(d <= 0 ? cvRound(sigmaSpace * 1.5) : d / 2, 1);
    double lo = 0, hi = 0;
    cv::minMaxLoc(image.reshape(1), &lo, &hi);
    if (std::abs(lo - hi) < FLT_EPSILON) return false;  // copied unfiltered
    const int bins = kBilateralBins * cn;
    const float scale = static_cast<float>(bins) / (static_cast<float>(hi - lo) * cn);
    const bool constant = (borderType & ~cv::BORDER_ISOLATED) == cv::BORDER_CONSTANT;
    if (!image.isSubmatrix() || (borderType & cv::BORDER_ISOLATED) != 0) {
        // Every neighbour lies within the range (or is the constant border's
        // 0): finite distances that stay below the table's end, with room
        // for the float rounding.
        const double low = constant ? std::min(lo, 0.0) : lo, high = constant ? std::max(hi, 0.0) : hi;
        const double span = (high - low) * cn, reach = span * static_cast<double>(scale);
        if (span < FLT_MAX / 2 && scale > 0 && reach * (1 + 1e-5) < bins + 1) return false;
    }
    cv::Mat bordered;
    cv::copyMakeBorder(image, bordered, radius, radius, radius, radius, borderType);
    const int step = static_cast<int>(bordered.step1());
    std::vector<int> offsets;  // the disc around a pixel, without the pixel
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j)
            if (std::sqrt(static_cast<double>(i) * i + static_cast<double>(j) * j) <= radius && (i != 0 || j != 0))
                offsets.push_back(i * step + j * cn);
    for (int y = 0; y < image.rows; ++y) {
        const float* row = bordered.ptr<float>(y + radius) + radius * cn;
        for (int x = 0; x < image.cols; ++x) {
            const float* p = row + x * cn;
            for (const int o : offsets)  // floored, the entry must lie within the table (and below its last)
                if (takesEntry(p, p + o, cn) && !(entryOf(p, p + o, cn, scale) < bins + 1)) return true;
        }
    }
    return false;
}
}  // namespace detail
inline void requireBilateralRange(const cv::_InputArray& src, const cv::_OutputArray& dst, int d, double,
                                  double sigmaSpace, const auto&... rest) {
    int borderType = cv::BORDER_DEFAULT;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) borderType = std::get<0>(std::forward_as_tuple(rest...));
    detail::refuseIf([&] { return detail::bilateralReadsOutside(src, dst, d, sigmaSpace, borderType); });
}

// medianBlur(src, dst, ksize): 8-bit images of one, three or four channels
// and apertures above 5 go to the histogram filter, whose median search
// starts from 2r(r + 1) (r the aperture's radius) in int: from an aperture of
// 65537 that wraps negative, the search stops at the first coarse bucket and
// reads the fine histograms outside. (Apertures from 1023 on overflow its
// 16-bit counts first: the library's own error.)
inline void requireMedianAperture(const cv::_InputArray& src, const cv::_OutputArray&, int ksize) {
    const int type = src.type(), cn = CV_MAT_CN(type);
    if (src.empty() || src.dims() > 2 || ksize % 2 != 1 || CV_MAT_DEPTH(type) != CV_8U || (cn != 1 && cn != 3 && cn != 4))
        return;  // the library's errors and the other filters
    const long long bordered = src.size().width + 2LL * (ksize / 2);
    if (ksize >= 65537 && bordered <= INT_MAX) refuse(refusal::kInvalidArgument);
}

// ---- geometric transforms ------------------------------------------------------------------

// getRectSubPix(image, patchSize, center, patch[, patchType]) reads the
// patch's pixels from an origin it takes by cvFloor of the centre, moved by
// half the patch; where the patch does not lie inside the image it clips the
// rows and columns it reads in int arithmetic (adjustRect). A centre that is
// not finite or lies beyond the int range gives the origin INT_MIN (or
// INT_MAX: the floor of a value below the range steps down from INT_MIN and
// wraps), and the clipping then wraps and reads far outside the image; an
// image without pixels is read for every row of a patch that has rows. How
// far a centre may lie depends on the path: the x origin's bytes wrap for
// float images first. The model follows the library's int arithmetic, as it
// wraps in its x86 build, and checks the bytes it reads against the storage
// the image lies in (its parent's, for a submatrix). Element types and
// channel counts it has no function for, and patches of negative size, the
// library refuses itself.
namespace detail {
using bindings::arrays::wrapped;
// cvFloor of a float as the library computes it: the conversion to int gives
// INT_MIN for a value that is not finite or lies beyond the int range, and
// the step down for a value below it wraps.
inline int libraryFloor(float v) {
    const int i = v >= -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : INT_MIN;
    return static_cast<float>(i) > v ? wrapped(i - 1LL) : i;
}
// The bytes a matrix's elements lie in, from its first element on: the
// whole allocation it shares (none for a matrix without data).
struct Extent {
    long long begin = 0, end = 0;
    explicit Extent(const cv::Mat& m) {
        if (m.data != nullptr) begin = m.datastart - m.data, end = m.datalimit - m.data;
    }
    bool holds(long long from, long long to) const { return from >= to || (from >= begin && to <= end); }
};
// Whether the patch of `win` pixels at `center`, of depth `ddepth`, reads
// bytes of the image outside its storage.
inline bool patchReadsOutside(const cv::Mat& image, cv::Size win, cv::Point2f center, int ddepth) {
    const int depth = image.depth(), cn = image.channels();
    if ((cn != 1 && cn != 3) || win.width < 0 || win.height < 0) return false;
    if (!(depth == CV_8U && (ddepth == CV_8U || ddepth == CV_32F)) && !(depth == CV_32F && ddepth == CV_32F)) return false;
    if (win.height == 0) return false;  // no rows read
    const Extent storage(image);
    const cv::Size size = image.size();
    const long long step = static_cast<long long>(image.step[0]), esz = static_cast<long long>(image.elemSize1());
    const int ix = libraryFloor(center.x - (win.width - 1) * 0.5f), iy = libraryFloor(center.y - (win.height - 1) * 0.5f);
    // One channel of bytes into floats: the patch and one row and column
    // more, read directly where the library's (wrapping) bounds admit it.
    if (depth == CV_8U && ddepth == CV_32F && cn == 1 && 0 <= ix && wrapped(0LL + ix + win.width) < size.width &&
        0 <= iy && wrapped(0LL + iy + win.height) < size.height && win.width > 0) {
        const long long origin = iy * step + ix;
        return !storage.holds(origin, origin + win.height * step + win.width + 1);
    }
    if (0 <= ix && ix < size.width - win.width && 0 <= iy && iy < size.height - win.height) return false;  // inside
    // adjustRect: the first row's start (in bytes from the image's first
    // element) and the columns and rows it reads directly.
    const int pix = static_cast<int>(esz) * cn;
    long long origin = 0;
    int left = 0, right = win.width, top = 0, bottom = win.height;
    if (ix >= 0) origin += wrapped(1LL * ix * pix);
    else left = std::min(wrapped(-1LL * ix), win.width);
    if (ix >= size.width - win.width) {
        right = wrapped(0LL + size.width - ix - 1);
        if (right < 0) origin += wrapped(1LL * right * pix), right = 0;
        if (right > win.width) return false;  // its assertion
    }
    if (iy >= 0) origin += iy * step;
    else top = wrapped(-1LL * iy);
    if (iy >= size.height - win.height) {
        bottom = wrapped(0LL + size.height - iy - 1);
        if (bottom < 0) origin += bottom * step, bottom = 0;
    }
    origin -= wrapped(1LL * left * pix);
    // Each row of the patch reads the elements at the clipped columns (the
    // edge values) and those between, in two rows of the image.
    const int first = wrapped(1LL * left * cn), last = wrapped(1LL * right * cn);
    const auto readsRow = [&](long long row) {
        const auto holds = [&](long long from, long long count) {
            return storage.holds(row + from * esz, row + (from + count) * esz);
        };
        for (int c = 0; c < cn; ++c)
            if (!holds(wrapped(0LL + first + c), 1) || !holds(wrapped(0LL + last + c), 1)) return false;
        return first >= last || holds(first, 0LL + last + cn - first);
    };
    long long row = origin;
    for (int i = 0; i < win.height; ++i) {
        const long long next = i < top || i >= bottom ? row : row + step;
        if (!readsRow(row) || !readsRow(next)) return true;
        if (i < bottom) row = next;
    }
    return false;
}
}  // namespace detail
inline void requireSubPixelPatch(const cv::_InputArray& image, const cv::Size& patchSize, const cv::Point2f& center,
                                 const cv::_OutputArray& patch, const auto&... rest) {
    int patchType = -1;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) patchType = std::get<0>(std::forward_as_tuple(rest...));
    detail::refuseIf([&] {
        const cv::Mat m = image.getMat();
        return bindings::arrays::takesMatrix(patch) &&
               detail::patchReadsOutside(m, patchSize, center, patchType < 0 ? m.depth() : CV_MAT_DEPTH(patchType));
    });
}
// cornerSubPix(image, corners, winSize, zeroZone, criteria) reads a float
// patch two pixels wider than its window around each corner, from the
// corner as given: the first patch of a corner is the one getRectSubPix
// would read. It moves on only to points inside the image (a step that
// leaves it, or is not finite, ends the corner). Corners, windows and
// images the library refuses stay its own errors.
inline void requireSubPixelCorners(const cv::_InputArray& image, const cv::_InputOutputArray& corners,
                                   const cv::Size& win, const auto&...) {
    detail::refuseIf([&] {
        const cv::Mat src = image.getMat(), points = corners.getMat();
        const int count = points.checkVector(2, CV_32F);
        if (count <= 0 || win.width <= 0 || win.height <= 0 || src.channels() != 1) return false;
        if (src.cols < bindings::arrays::wrapped(2LL * win.width + 5) || src.rows < bindings::arrays::wrapped(2LL * win.height + 5)) return false;
        const cv::Size patch(bindings::arrays::wrapped(2LL * win.width + 3), bindings::arrays::wrapped(2LL * win.height + 3));
        if (patch.width < 2 || patch.height < 2) return false;  // its window, which it cannot make
        const cv::Point2f* p = points.ptr<cv::Point2f>();
        return std::any_of(p, p + count, [&](const cv::Point2f& c) { return detail::patchReadsOutside(src, patch, c, CV_32F); });
    });
}

// remap(src, dst, map1, map2, interpolation[, borderMode[, borderValue]])
// follows its invoker's reads. A second map without elements passes the
// size check (an empty map means none), but one whose type makes it a plane
// of y coordinates or of interpolation weights is then read row by row as if
// it had the first map's extents, through its null address: y coordinates
// (both maps 32FC1) with any interpolation; weights (a 16SC2 first map, a
// 16UC1 or 16SC1 second one) with any but nearest-neighbour interpolation,
// which takes the points alone; and points in the second map (16SC2, then
// empty) beside weights in the first with nearest-neighbour interpolation
// only (the others take a region of the empty map first, which the library
// refuses). Points alone (16SC2, no weights) with any but nearest-neighbour
// interpolation are read as float pairs, twice their bytes, so the last
// rows are read past the map's end. A source without pixels puts every point outside it, and
// nearest-neighbour, cubic and Lanczos interpolation border each one:
// replication reads index -1 of the empty source, reflection never ends
// (bilinear interpolation refuses such a source itself). Interpolations,
// maps and element types the library has no function for it refuses.
inline void requireReadableRemap(const cv::_InputArray& src, const cv::_OutputArray& dst, const cv::_InputArray& map1,
                                 const cv::_InputArray& map2, int interpolation, const auto&... rest) {
    int borderMode = cv::BORDER_CONSTANT;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) borderMode = std::get<0>(std::forward_as_tuple(rest...));
    detail::refuseIf([&] {
        if (map1.empty() || !(map2.empty() || map2.size() == map1.size())) return false;
        const cv::Mat image = src.getMat(), m1 = map1.getMat(), m2 = map2.getMat();
        if (!bindings::arrays::takesMatrix(dst)) return false;
        const cv::Size out = m1.size();
        if (!(out.width < SHRT_MAX && out.height < SHRT_MAX && image.cols < SHRT_MAX && image.rows < SHRT_MAX))
            return false;
        const int depth = image.depth();
        if (interpolation == cv::INTER_AREA) interpolation = cv::INTER_LINEAR;
        const bool nearest = interpolation == cv::INTER_NEAREST;
        const bool interpolated = depth == CV_8U || depth == CV_16U || depth == CV_16S || depth == CV_32F || depth == CV_64F;
        if (nearest ? depth == CV_16F : !interpolated) return false;
        if (interpolation == cv::INTER_CUBIC || interpolation == cv::INTER_LANCZOS4) {
            if (src.channels() > 4) return false;
        } else if (!nearest && interpolation != cv::INTER_LINEAR) {
            return false;
        }
        const auto isWeights = [](const cv::Mat& m) { return m.type() == CV_16UC1 || m.type() == CV_16SC1; };
        const cv::Mat *points = &m1, *second = &m2;
        bool planar = false;
        if ((m1.type() == CV_16SC2 && (isWeights(m2) || m2.empty())) || (m2.type() == CV_16SC2 && (isWeights(m1) || m1.empty()))) {
            if (m1.type() != CV_16SC2) std::swap(points, second);
        } else if (((m1.type() == CV_32FC2 || m1.type() == CV_16SC2) && m2.empty()) ||
                   (m1.type() == CV_32FC1 && m2.type() == CV_32FC1)) {
            planar = m1.channels() == 1;
        } else {
            return false;  // the library's assertion
        }
        const bool bordersEverything = image.size().empty() && interpolation != cv::INTER_LINEAR &&
                                       (borderMode == cv::BORDER_REPLICATE || borderMode == cv::BORDER_REFLECT ||
                                        borderMode == cv::BORDER_REFLECT_101);
        bool readsEmptyMap;
        if (nearest) {
            if (points->type() == CV_16SC2 && second->empty()) readsEmptyMap = false;  // the points alone
            else if (points->depth() != CV_32F) readsEmptyMap = points->empty() || second->empty();
            else readsEmptyMap = planar && second->empty();
        } else if (points->type() == CV_16SC2 && isWeights(*second)) {
            readsEmptyMap = !points->empty() && second->empty();
        } else if (points->type() == CV_16SC2) {
            return true;  // points alone, read as pairs of floats: twice their bytes, past the map's end
        } else {
            readsEmptyMap = planar && second->empty();
        }
        return readsEmptyMap || bordersEverything;
    });
}

// convertMaps(map1, map2, dstmap1, dstmap2, dstmap1type[, nninterpolate])
// accepts two float planes, or points beside interpolation weights (in
// either order: the points are then taken first), without comparing their
// sizes, and converts element by element over the first map's extent: a
// second plane with fewer elements, and points given second with fewer than
// the first map, are read outside their storage (an empty one of the type
// through its null address). An empty 16SC2 map beside a 32FC2 one passes
// as no second map and is then taken as the points. Weights are read only
// where their row has an address (the library skips a null one). Points
// converted to one float plane with nearest-neighbour interpolation leave
// the second result unmade, which the conversion then writes through its
// null address. Conversions without the loops (copies, merges, splits) and
// combinations the library refuses stay its own.
namespace detail {
inline bool mapsConvertOutside(const cv::_InputArray& map1, const cv::_InputArray& map2, const cv::_OutputArray& dstmap1,
                               const cv::_OutputArray& dstmap2, int dstType, bool nearest) {
    const cv::Mat a = map1.getMat(), b = map2.getMat();
    const cv::Size size = a.size();
    const cv::Mat *m1 = &a, *m2 = &b;
    int t1 = a.type(), t2 = b.type();
    const auto isWeights = [](int t) { return t == CV_16UC1 || t == CV_16SC1; };
    if (!((t1 == CV_16SC2 && (nearest || isWeights(t2))) || (t2 == CV_16SC2 && (nearest || isWeights(t1))) ||
          (t1 == CV_32FC1 && t2 == CV_32FC1) || (t1 == CV_32FC2 && b.empty())))
        return false;  // its assertion
    if (t2 == CV_16SC2) std::swap(m1, m2), std::swap(t1, t2);
    if (dstType <= 0) dstType = t1 == CV_16SC2 ? CV_32FC2 : CV_16SC2;
    if (dstType != CV_16SC2 && dstType != CV_32FC1 && dstType != CV_32FC2) return false;
    const bool second = !nearest && dstType != CV_32FC2;
    const int secondType = dstType == CV_16SC2 ? CV_16UC1 : CV_32FC1;
    if (!bindings::arrays::takesMatrix(dstmap1) || (second && !bindings::arrays::takesMatrix(dstmap2))) return false;
    if (t1 == dstType || (nearest && ((t1 == CV_16SC2 && dstType == CV_32FC2) || (t1 == CV_32FC2 && dstType == CV_16SC2))))
        return false;  // converted or copied whole
    const bool planes = t1 == CV_32FC1 && dstType == CV_16SC2, points = t1 == CV_16SC2 && dstType != CV_16SC2;
    if ((!planes && !points) || size.width <= 0 || size.height <= 0) return false;  // merged, split, or nothing to convert
    if (points && dstType == CV_32FC1 && !second) return true;
    // The library runs over one row where the maps and results are continuous
    // (a result is made anew unless it already has the size and type).
    const auto continuous = [&](const cv::_OutputArray& d, int type) {
        const cv::Mat m = d.getMat();
        return !(m.dims <= 2 && m.size() == size && m.type() == type) || m.isContinuous();
    };
    const bool flat = m1->isContinuous() && (m2->empty() || m2->isContinuous()) && continuous(dstmap1, dstType) &&
                      (!second || continuous(dstmap2, secondType));
    const int rows = flat ? 1 : size.height;
    const long long width = flat ? 1LL * size.width * size.height : size.width;
    // Whether rows of `width` elements of `esz` bytes, read from each row's
    // address, leave the map's storage.
    const auto readsOutside = [&](const cv::Mat& m, long long esz, bool skipsNull) {
        const Extent storage(m);
        for (int y = 0; y < rows; ++y) {
            const long long offset = static_cast<long long>(m.step[0]) * y;
            if (skipsNull && m.data == nullptr && offset == 0) continue;
            if (!storage.holds(offset, offset + width * esz)) return true;
        }
        return false;
    };
    if (planes) return readsOutside(*m2, sizeof(float), false);
    return readsOutside(*m1, 2 * sizeof(short), false) || readsOutside(*m2, sizeof(short), true);
}
}  // namespace detail
inline void requireConvertibleMaps(const cv::_InputArray& map1, const cv::_InputArray& map2, const cv::_OutputArray& dstmap1,
                                   const cv::_OutputArray& dstmap2, int dstType, const auto&... rest) {
    bool nearest = false;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) nearest = std::get<0>(std::forward_as_tuple(rest...));
    detail::refuseIf([&] { return detail::mapsConvertOutside(map1, map2, dstmap1, dstmap2, dstType, nearest); });
}

// pyrUp(src, dst[, dstsize[, borderType]]) reads the first and last pixels of
// every source row: a source of rows without columns is read through its
// null address. A destination one row taller than twice the source gets its
// last row copied from two rows above it: for a source without rows (and a
// destination of one row) that is two rows before the destination. (A
// border other than the default, a size the library does not pair with the
// source and element types it has no function for it refuses itself.)
namespace detail {
inline bool upsamplesEmptyRows(const cv::_InputArray& src, const cv::_OutputArray& dst, cv::Size dsize, int borderType) {
    if (borderType != cv::BORDER_DEFAULT || !bindings::arrays::takesMatrix(dst)) return false;
    const cv::Mat image = src.getMat();
    const cv::Size s = image.size();
    if (dsize.empty()) dsize = cv::Size(s.width * 2, s.height * 2);
    const int depth = image.depth();
    if (depth != CV_8U && depth != CV_16S && depth != CV_16U && depth != CV_32F && depth != CV_64F) return false;
    if (std::abs(dsize.width - s.width * 2) != dsize.width % 2 || std::abs(dsize.height - s.height * 2) != dsize.height % 2)
        return false;
    return (s.height > 0 && s.width == 0) || (s.height == 0 && dsize.height == 1 && dsize.width > 0);
}
}  // namespace detail
inline void requireUpsampledColumns(const cv::_InputArray& src, const cv::_OutputArray& dst, const auto&... rest) {
    cv::Size dsize;
    int borderType = cv::BORDER_DEFAULT;  // as the declaration has them, where omitted
    if constexpr (sizeof...(rest) > 0) dsize = std::get<0>(std::forward_as_tuple(rest...));
    if constexpr (sizeof...(rest) > 1) borderType = std::get<1>(std::forward_as_tuple(rest...));
    detail::refuseIf([&] { return detail::upsamplesEmptyRows(src, dst, dsize, borderType); });
}

// applyColorMap(src, dst, colormap) and applyColorMap(src, dst, userColor)
// split the rows of an 8-bit single-channel source into packets of 4096
// divided by its columns: a source without columns (two-dimensional, with
// or without rows) divides by 0. A three-channel source without columns
// fails the library's conversion to grey first; unknown colormaps and
// tables the library refuses itself.
namespace detail {
inline bool mapsNoColumns(const cv::_InputArray& src, const cv::_OutputArray& dst) {
    const cv::Mat image = src.getMat();
    return image.type() == CV_8UC1 && image.dims == 2 && bindings::arrays::takesMatrix(dst) && image.cols == 0;
}
}  // namespace detail
inline void requireMappableColumns(const cv::_InputArray& src, const cv::_OutputArray& dst, int colormap) {
    if (colormap < cv::COLORMAP_AUTUMN || colormap > cv::COLORMAP_DEEPGREEN) return;
    detail::refuseIf([&] { return detail::mapsNoColumns(src, dst); });
}
inline void requireMappableColumns(const cv::_InputArray& src, const cv::_OutputArray& dst, const cv::_InputArray& userColor) {
    detail::refuseIf([&] {
        if (userColor.size() != cv::Size(1, 256) || (userColor.type() != CV_8UC1 && userColor.type() != CV_8UC3))
            return false;
        const cv::Mat lut = userColor.getMat();
        return lut.total() == 256 && lut.isContinuous() && detail::mapsNoColumns(src, dst);
    });
}

// watershed(image, markers) draws a boundary around the markers first: along
// the first and last rows for every column, then at the first and last
// column of every row between. Markers without rows but with columns, or
// with more than two rows but no columns, are written there through their
// null address. Images and markers the library refuses (other types, other
// sizes) stay its own errors.
inline void requireMarkerBoundary(const cv::_InputArray& image, const cv::_InputOutputArray& markers) {
    detail::refuseIf([&] {
        const cv::Mat src = image.getMat(), dst = markers.getMat();
        if (src.type() != CV_8UC3 || dst.type() != CV_32SC1 || src.size() != dst.size()) return false;
        const cv::Size s = src.size();
        return (s.height == 0 && s.width > 0) || (s.width == 0 && s.height > 2);
    });
}

// ---- sparse matrices ----------------------------------------------------------------

// The library walks a sparse matrix's header (its hash chains and node pool)
// trusting every field the host may have rewritten through the header's
// members: a header it could not walk within its storage is refused before
// the call, as by the sparse-matrix keys (bindings/core/sparsewalk.hpp).
// norm(src, normType) walks the source.
inline void requireWalkableSparse(const cv::SparseMat& src, int) { bindings::core::checkWalkable(src); }
// compareHist(H1, H2, method) walks the first histogram and looks each
// element up in the second's hash chains; normalize(src, dst, alpha,
// normType) also writes into dst, reusing its header when it already has the
// source's type and extents: both layouts must be sound.
inline void requireWalkableSparse(const cv::SparseMat& a, const cv::SparseMat& b, const auto&...) {
    bindings::core::checkWalkable(a);
    bindings::core::checkWalkable(b);
}

// ---- integral images -------------------------------------------------------------------

// The tilted sums read the first row of an image of no rows but some
// columns, and the first pixel of each row after the first of an image of
// rows but no columns; for an image of neither they clear the first column
// of each channel in the second row of sums, which results of one row do
// not have (the checking allocator reports the heap damaged). An image of
// one row without columns reads nothing. Only the element types the library
// has sums for get there: the others, a source of more than two dimensions
// and results it cannot make are its own errors. integral(src, sum, sqsum,
// tilted[, sdepth[, sqdepth]]).
namespace detail {
// Whether the library makes `out` of `size` and `type` rather than refusing.
inline bool makes(const cv::_OutputArray& out, cv::Size size, int type) {
    if (!out.needed()) return false;
    if (out.fixedType() && CV_MAT_TYPE(out.type()) != CV_MAT_TYPE(type)) return false;
    return !out.fixedSize() || out.size() == size;
}
// The source, sum and squared-sum depths the library has sums for.
inline bool summable(int depth, int sdepth, int sqdepth) {
    switch (depth) {
        case CV_8U:
            return (sdepth == CV_32S && (sqdepth == CV_64F || sqdepth == CV_32F || sqdepth == CV_32S)) ||
                   (sdepth == CV_32F && (sqdepth == CV_64F || sqdepth == CV_32F)) ||
                   (sdepth == CV_64F && sqdepth == CV_64F);
        case CV_16U:
        case CV_16S:
        case CV_64F: return sdepth == CV_64F && sqdepth == CV_64F;
        case CV_32F:
            return (sdepth == CV_32F && (sqdepth == CV_64F || sqdepth == CV_32F)) || (sdepth == CV_64F && sqdepth == CV_64F);
        default: return false;
    }
}
inline bool tiltedSumsFault(const cv::_InputArray& src, const cv::_OutputArray& sum, const cv::_OutputArray& sqsum,
                            const cv::_OutputArray& tilted, int sdepth, int sqdepth) {
    if (src.kind() == cv::_InputArray::NONE || src.dims() > 2) return false;
    const int type = src.type(), depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
    sdepth = CV_MAT_DEPTH(sdepth <= 0 ? (depth == CV_8U ? CV_32S : CV_64F) : sdepth);
    sqdepth = CV_MAT_DEPTH(sqdepth <= 0 ? CV_64F : sqdepth);
    const cv::Size s = src.size(), isize(s.width + 1, s.height + 1);
    if (!makes(sum, isize, CV_MAKETYPE(sdepth, cn)) || !tilted.needed() ||
        (sqsum.needed() && !makes(sqsum, isize, CV_MAKETYPE(sqdepth, cn))) || !makes(tilted, isize, CV_MAKETYPE(sdepth, cn)) ||
        !summable(depth, sdepth, sqdepth))
        return false;
    return s.height == 0 || (s.width == 0 && s.height > 1);
}
}  // namespace detail
inline void requireTiltableImage(const cv::_InputArray& src, const cv::_OutputArray& sum, const cv::_OutputArray& sqsum,
                                 const cv::_OutputArray& tilted, int sdepth = -1, int sqdepth = -1) {
    detail::refuseIf([&] { return detail::tiltedSumsFault(src, sum, sqsum, tilted, sdepth, sqdepth); });
}

// A sum made in the source's own matrix (both proxies over one matrix or
// device matrix): the library makes the sum, a row and a column larger, before
// it reads the source, so the source it then sums is the new sum itself, and
// the sums of that larger image run a row and a column past the sum's storage
// (heap damage, on the first call). Only where the results are made and the
// depths have sums; the rest are the library's own errors. integral(src, sum[,
// sdepth]), integral(src, sum, sqsum[, sdepth[, sqdepth]]) and the tilted form;
// omitted depths are the declarations' -1 (the library's choice).
namespace detail {
inline bool sumsOverSource(const cv::_InputArray& src, const cv::_OutputArray& sum, const cv::_OutputArray* sqsum,
                           const cv::_OutputArray* tilted, int sdepth, int sqdepth) {
    const cv::_InputArray::KindFlag k = src.kind();
    if ((k != cv::_InputArray::MAT && k != cv::_InputArray::UMAT) || sum.kind() != k || sum.getObj() != src.getObj())
        return false;
    const int type = src.type(), depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
    sdepth = CV_MAT_DEPTH(sdepth <= 0 ? (depth == CV_8U ? CV_32S : CV_64F) : sdepth);
    sqdepth = CV_MAT_DEPTH(sqdepth <= 0 ? CV_64F : sqdepth);
    const cv::Size s = src.size(), isize(s.width + 1, s.height + 1);
    if (!makes(sum, isize, CV_MAKETYPE(sdepth, cn))) return false;
    if (sqsum != nullptr && sqsum->needed() && !makes(*sqsum, isize, CV_MAKETYPE(sqdepth, cn))) return false;
    if (tilted != nullptr && tilted->needed() && !makes(*tilted, isize, CV_MAKETYPE(sdepth, cn))) return false;
    return summable(depth, sdepth, sqdepth);
}
}  // namespace detail
inline void requireSumOutsideSource(const cv::_InputArray& src, const cv::_OutputArray& sum, int sdepth = -1) {
    detail::refuseIf([&] { return detail::sumsOverSource(src, sum, nullptr, nullptr, sdepth, -1); });
}
inline void requireSumOutsideSource(const cv::_InputArray& src, const cv::_OutputArray& sum,
                                    const cv::_OutputArray& sqsum, int sdepth = -1, int sqdepth = -1) {
    detail::refuseIf([&] { return detail::sumsOverSource(src, sum, &sqsum, nullptr, sdepth, sqdepth); });
}
inline void requireSumOutsideSource(const cv::_InputArray& src, const cv::_OutputArray& sum,
                                    const cv::_OutputArray& sqsum, const cv::_OutputArray& tilted, int sdepth = -1,
                                    int sqdepth = -1) {
    detail::refuseIf([&] { return detail::sumsOverSource(src, sum, &sqsum, &tilted, sdepth, sqdepth); });
}

// ---- connected components ------------------------------------------------------------------

// The Spaghetti labelling (the default algorithm, CCL_BOLELLI and
// CCL_SPAGHETTI) reads the first row of an 8-bit image without pixels: with
// 8-connectivity of any such image, with 4-connectivity of one of no rows and
// some columns. Other images, depths, label types and connectivities the
// library labels or refuses itself. `connectivity` is null where the call
// takes the declaration's, 8.
namespace detail {
inline void requireLabellableImage(const cv::_InputArray& image, const int* connectivity, const int* ltype, int ccltype) {
    if (ccltype != cv::CCL_DEFAULT && ccltype != cv::CCL_BOLELLI && ccltype != cv::CCL_SPAGHETTI) return;
    if (connectivity && *connectivity != 8 && *connectivity != 4) return;
    if (ltype && *ltype != CV_16U && *ltype != CV_32S) return;
    const cv::Mat m = image.getMat();
    if (m.dims > 2 || (m.depth() != CV_8U && m.depth() != CV_8S) || !m.empty()) return;
    if (connectivity && *connectivity == 4 && !(m.rows == 0 && m.cols > 0)) return;
    refuse(refusal::kInvalidArgument);
}
}  // namespace detail
// connectedComponents(image, labels, connectivity, ltype, ccltype)
inline void requireLabellableImage(const cv::_InputArray& image, const cv::_OutputArray&, int connectivity, int ltype,
                                   int ccltype) {
    detail::requireLabellableImage(image, &connectivity, &ltype, ccltype);
}
// connectedComponents(image, labels[, connectivity[, ltype]]), with the default algorithm
inline void requireLabellableImage(const cv::_InputArray& image, const cv::_OutputArray&, const auto&... given) {
    const int args[] = {given..., 0};
    detail::requireLabellableImage(image, sizeof...(given) > 0 ? &args[0] : nullptr,
                                   sizeof...(given) > 1 ? &args[1] : nullptr, cv::CCL_DEFAULT);
}
// connectedComponentsWithStats(image, labels, stats, centroids, ...): as above
inline void requireLabellableImageWithStats(const cv::_InputArray& image, const cv::_OutputArray& labels,
                                            const cv::_OutputArray&, const cv::_OutputArray&, const auto&... rest) {
    requireLabellableImage(image, labels, rest...);
}

// ---- distance transform -------------------------------------------------------------------

// distanceTransform(src, dst, labels, distanceType, maskSize, labelType) and
// distanceTransform(src, dst, distanceType, maskSize[, dstType]): the precise
// transform (mask size 0 with any distance type but L1 and C, which take the
// 3x3 mask, and without labels, which take the 5x5 one) reads the first
// distance of every row of its result, which a source of rows without
// columns makes without pixels (a null address). The 8-bit L1 transform (the
// short form with L1 and CV_8U) reads the first pixel of any source and
// writes its result's, which one without pixels does not have: a device
// matrix's result without pixels is the library's empty matrix, which fails
// its size check unless the source has neither rows nor columns. Sources of
// other types, other mask sizes and results of other kinds the library
// refuses itself.
namespace detail {
inline bool transformsNoPixels(const cv::_InputArray& src, const cv::_OutputArray& dst, int distanceType, int maskSize,
                               bool labelled, bool bytes) {
    const cv::Mat image = src.getMat();
    const cv::_InputArray::KindFlag kind = dst.kind();
    if (image.type() != CV_8UC1 || dst.fixedType() || dst.fixedSize() ||
        (kind != cv::_InputArray::MAT && kind != cv::_InputArray::UMAT))
        return false;
    if (bytes)  // the 8-bit L1 transform
        return image.total() == 0 && (kind == cv::_InputArray::MAT || image.size() == cv::Size());
    const bool precise = maskSize == cv::DIST_MASK_PRECISE && distanceType != cv::DIST_L1 &&
                         distanceType != cv::DIST_C && !labelled;
    return precise && kind == cv::_InputArray::MAT && image.dims <= 2 && image.rows > 0 && image.cols == 0;
}
}  // namespace detail
inline void requireTransformablePixels(const cv::_InputArray& src, const cv::_OutputArray& dst,
                                       const cv::_OutputArray& labels, int distanceType, int maskSize, const auto&...) {
    detail::refuseIf([&] { return detail::transformsNoPixels(src, dst, distanceType, maskSize, labels.needed(), false); });
}
inline void requireTransformablePixels(const cv::_InputArray& src, const cv::_OutputArray& dst, int distanceType,
                                       int maskSize, const auto&... rest) {
    int dstType = CV_32F;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) dstType = std::get<0>(std::forward_as_tuple(rest...));
    const bool bytes = distanceType == cv::DIST_L1 && dstType == CV_8U;
    detail::refuseIf([&] { return detail::transformsNoPixels(src, dst, distanceType, maskSize, false, bytes); });
}

// ---- line detection ---------------------------------------------------------------------

// The multi-scale transform (srn or stn not 0) sizes its coarse accumulator
// from the image diagonal and the resolutions, and counts every nonzero pixel
// in it without a bounds check: an accumulator of no cells (a resolution
// coarser than the image, or a negative or undefined one) or of more cells
// than an int counts is written out of bounds. Divisors of opposite signs
// make the fine accumulator's length negative, and divisors beyond the int
// range are rounded to no defined value. An 8-bit image without nonzero
// pixels writes nothing; other images the library refuses itself.
// HoughLines(image, lines, rho, theta, threshold[, srn[, stn[, min_theta[,
// max_theta]]]]).
inline void requireHoughAccumulator(const cv::_InputArray& image, const cv::_OutputArray&, double rho, double theta,
                                    int, double srn, double stn, const auto&...) {
    if (srn == 0 && stn == 0) return;
    if (image.type() != CV_8UC1 || image.dims() > 2 || cv::countNonZero(image) == 0) return;
    constexpr double kIntRange = 2147483647.0;
    if (!(std::abs(srn) < kIntRange) || !(std::abs(stn) < kIntRange)) refuse(refusal::kInvalidArgument);
    const double sr = cvRound(srn), st = cvRound(stn);
    if (sr * st < 0) refuse(refusal::kInvalidArgument);
    const cv::Size s = image.size();
    // The library's own arithmetic: float reciprocals, floored in double.
    const float irho = 1 / static_cast<float>(rho), itheta = 1 / static_cast<float>(theta);
    const double rn = std::floor(std::sqrt(static_cast<double>(s.width) * s.width +
                                           static_cast<double>(s.height) * s.height) * irho);
    const double tn = std::floor(2 * CV_PI * itheta);
    if (!(rn >= 1 && tn >= 1 && rn * tn <= kIntRange && 5 * tn * std::abs(st) <= kIntRange))
        refuse(refusal::kInvalidArgument);
}
// With both divisors omitted the declaration's (0) select the classical
// transform, which has no coarse accumulator. With stn omitted the
// declaration's (0) divides no angle, and the multi-scale transform that srn
// selects crashes as with any other, so it is checked with it.
inline void requireHoughAccumulator(const cv::_InputArray&, const cv::_OutputArray&, double, double, int) {}
inline void requireHoughAccumulator(const cv::_InputArray& image, const cv::_OutputArray& lines, double rho,
                                    double theta, int threshold, double srn) {
    requireHoughAccumulator(image, lines, rho, theta, threshold, srn, 0.0);
}

// ---- segmentation ------------------------------------------------------------------------

// A mode outside the four of the library skips both the initialisation of the
// models and the check of the mask, which are then used all the same. An
// omitted mode is the declaration's evaluation.
// grabCut(img, mask, rect, bgdModel, fgdModel, iterCount[, mode])
inline void requireSegmentationMode(const cv::_InputArray&, const auto&...) {}
inline void requireSegmentationMode(const cv::_InputArray&, const cv::_InputOutputArray&, const cv::Rect&,
                                    const cv::_InputOutputArray&, const cv::_InputOutputArray&, int, int mode) {
    if (mode < cv::GC_INIT_WITH_RECT || mode > cv::GC_EVAL_FREEZE_MODEL) refuse(refusal::kInvalidArgument);
}

// ---- line segments -----------------------------------------------------------------------

// The probabilistic transform sizes its accumulator from the image's
// perimeter and the distance resolution, as the library rounds them, and
// counts every nonzero pixel in it: a resolution coarser than about twice the
// perimeter leaves it no cells while there are angles, and the library writes
// through its null data. An angle step above 2 pi leaves no angles, and no
// pixel gets a vote, which ends each pixel's turn unless the threshold is
// INT_MIN: the library's "threshold - 1" then wraps to INT_MAX, every pixel
// passes, and its line is read from the empty table of angles. An image
// without nonzero pixels counts nothing; other element types and negative
// sizes the library refuses itself.
inline void requireHoughSegmentCells(const cv::_InputArray& image, const cv::_OutputArray&, double rho, double theta,
                                     int threshold, const auto&...) {
    if (image.type() != CV_8UC1 || image.dims() > 2) return;
    const cv::Size s = image.size();
    const float perimeter = static_cast<float>((static_cast<long long>(s.width) + s.height) * 2 + 1);
    const int angles = cvRound(CV_PI / static_cast<float>(theta));
    const int distances = cvRound(perimeter / static_cast<float>(rho));
    const bool faults = angles > 0 ? distances == 0 : angles == 0 && distances >= 0 && threshold == INT_MIN;
    if (faults && cv::countNonZero(image) > 0) refuse(refusal::kInvalidArgument);
}

// ---- curves ------------------------------------------------------------------------------

// approxPolyDP(curve, approxCurve, epsilon, closed) splits the curve at the
// farthest point of each piece (Douglas-Peucker), keeping the index in a
// variable it sets only where a distance exceeds the largest so far. Float
// coordinates that are not finite, or so large that their differences
// overflow, make distances (or the chord's length) NaN, so that a piece too
// far from its chord can have no farthest point: the stale index (the
// curve's length, for the first piece of an open curve) then ends a piece
// where the walk along it, which wraps at the curve's end, never arrives
// (the library loops forever), or splits pieces that do not shrink, which
// either never end or write more points than its result holds. Int points,
// and finite float points of moderate size, always have a farthest point
// where a piece is split; other float curves are split here as the library
// splits them, to their end or their fault. An epsilon the library does not
// accept is its own error.
namespace detail {
constexpr int kApproximationFixedPoints = 1024 / sizeof(cv::Point) + 8;  // the result's storage holds at least these
inline bool approximationFaults(const cv::Point2f* src, int count, bool closed, double eps) {
    struct Piece {
        int start, end;
    };
    std::vector<Piece> stack;
    const long long capacity = std::max(count, kApproximationFixedPoints);
    long long written = 0;
    eps *= eps;
    Piece piece{0, 0}, right{0, 0};
    cv::Point2f first, last, pt;
    int pos = 0, initialSearches = 3;
    if (!closed) {
        right.start = count;
        last = src[0], first = src[count - 1];
        if (first.x != last.x || first.y != last.y) stack.push_back({0, count - 1});
        else closed = true, initialSearches = 1;
    }
    const auto read = [&](cv::Point2f& p, int& at) {
        p = src[at];
        if (++at >= count) at = 0;
    };
    if (closed) {
        // The two approximately farthest points of the curve.
        right.start = 0;
        bool near = false;
        for (int i = 0; i < initialSearches; ++i) {
            double farthest = 0;
            pos = (pos + right.start) % count;
            read(first, pos);
            for (int j = 1; j < count; ++j) {
                read(pt, pos);
                const double dx = pt.x - first.x, dy = pt.y - first.y, dist = dx * dx + dy * dy;
                if (dist > farthest) farthest = dist, right.start = j;
            }
            near = farthest <= eps;
        }
        if (near) {
            ++written;
        } else {
            right.end = piece.start = pos % count;
            piece.end = right.start = (right.start + piece.start) % count;
            stack.push_back(right);
            stack.push_back(piece);
        }
    }
    // A run that ends has written at least half the pieces it took: past
    // this many it has overrun its result or never ends.
    const long long pieces = 2 * capacity + 2;
    for (long long taken = 0; !stack.empty(); ++taken) {
        if (taken > pieces) return true;
        piece = stack.back();
        stack.pop_back();
        if (piece.end < 0 || piece.end >= count || piece.start < 0 || piece.start >= count) return true;
        last = src[piece.end];
        pos = piece.start;
        read(first, pos);
        bool near = true;
        if (pos != piece.end) {
            const double dx = last.x - first.x, dy = last.y - first.y;
            if (dx == 0 && dy == 0) return false;  // its assertion
            double farthest = 0;
            while (pos != piece.end) {
                read(pt, pos);
                const double dist = std::fabs((pt.y - first.y) * dx - (pt.x - first.x) * dy);
                if (dist > farthest) farthest = dist, right.start = (pos + count - 1) % count;
            }
            near = farthest * farthest <= eps * (dx * dx + dy * dy);
        }
        if (near) {
            if (++written > capacity) return true;
        } else {
            right.end = piece.end;
            piece.end = right.start;
            stack.push_back(right);
            stack.push_back(piece);
        }
    }
    return false;
}
}  // namespace detail
inline void requireSettlingApproximation(const cv::_InputArray& curve, const cv::_OutputArray&, double epsilon,
                                         bool closed) {
    if (epsilon < 0 || !(epsilon < 1e30)) return;  // the library's error
    detail::refuseIf([&] {
        const cv::Mat m = curve.getMat();
        const int count = m.checkVector(2);
        if (count <= 0 || m.depth() != CV_32F) return false;
        const cv::Point2f* p = m.ptr<cv::Point2f>();
        constexpr float kModerate = 0x1p126f;  // differences stay within the float range
        const bool moderate = std::all_of(p, p + count, [](const cv::Point2f& q) {
            return std::fabs(q.x) <= kModerate && std::fabs(q.y) <= kModerate;
        });
        return !moderate && detail::approximationFaults(p, count, closed, epsilon);
    });
}

// ---- enclosing shapes --------------------------------------------------------------------

// minEnclosingTriangle(points, triangle) searches the convex hull with loops
// that advance an index while heights compare at least equal within a
// relative tolerance: where every height of the hull compares so (huge or
// infinite coordinates beside ordinary ones, heights that are not numbers),
// a loop goes round the hull forever. The search is followed here as the
// library runs it (bindings/free/enclosing.hpp), to its end, its error or a
// loop that repeats a state; its errors are its own.
inline void requireEndingTriangleSearch(const cv::_InputArray& points, const auto&...) {
    detail::refuseIf([&] { return enclosing::triangleSearch(points) == enclosing::Search::NeverEnds; });
}

// ---- drawing -----------------------------------------------------------------------------

// The drawing functions take a matrix of more than two dimensions for an
// image whose rows and columns are -1, which the line iterator's clipping
// reads as unbounded, and whose row step is 0: a thin line is written at its
// points' columns along the first row, past the matrix's storage wherever
// they lie beyond it. Each function here may draw such a line (a contour,
// text, a marker, the outline of a shape, or a shape of 4-connectivity).
inline void requireDrawingImage(const cv::_InputOutputArray& image, const auto&...) {
    if (image.dims() > 2) refuse(refusal::kInvalidArgument);
}

// A thick line, like a filled rectangle, is filled as a polygon whose edges
// the library steps through by dividing by twice the rows (in int) between a
// vertex and the row it is at: vertices 2^31 rows apart make that divisor 0,
// and farther ones overflow it. So the rows of each such polygon, as the
// library computes them, must lie within INT_MAX of each other. Thin lines
// are drawn pixel by pixel and clipped first.
namespace detail {
constexpr int kFixedShift = 16;      // the fractional bits of the library's fill coordinates
constexpr int kMaxThickness = 32767;  // beyond it the library reports its own error
// Whether rows (fixed-point, `shift` fractional bits) lie within INT_MAX of
// each other once the library has rounded them to ints.
template <typename Rows = std::initializer_list<long long>>
inline bool rowsWithinIntRange(const Rows& rows, int shift) {
    long long lo = LLONG_MAX, hi = LLONG_MIN;
    for (const long long y : rows) {
        const long long row = static_cast<int>(static_cast<unsigned>((y + ((1ll << shift) >> 1)) >> shift));
        lo = std::min(lo, row);
        hi = std::max(hi, row);
    }
    return hi - lo <= INT_MAX;
}
// The polygon of a line of `thickness` above 1 between a and b, as the
// library widens it (`shift` fractional bits in a and b).
inline void requireThickLineRows(const cv::Point& a, const cv::Point& b, int thickness, int shift) {
    if (thickness < 2 || thickness > kMaxThickness || shift < 0 || shift > kFixedShift) return;  // thin, or the library's error
    const long long ay = static_cast<long long>(a.y) << (kFixedShift - shift),
                    by = static_cast<long long>(b.y) << (kFixedShift - shift);
    const double one = 1 << kFixedShift;
    const double dx = static_cast<double>((static_cast<long long>(a.x) - b.x) << (kFixedShift - shift)) / one,
                 dy = static_cast<double>(by - ay) / one;
    const double r = dx * dx + dy * dy;
    if (!(std::fabs(r) > DBL_EPSILON)) return;  // a point: drawn as a disc
    const long long dp = cvRound(dx * (((thickness << (kFixedShift - 1)) + (thickness & 1) * one * 0.5) / std::sqrt(r)));
    if (!rowsWithinIntRange({ay + dp, ay - dp, by - dp, by + dp}, kFixedShift)) refuse(refusal::kInvalidArgument);
}
// Trailing int argument I of those given, or its default.
template <std::size_t I>
int givenInt(int otherwise, const auto&... rest) {
    if constexpr (I < sizeof...(rest)) return static_cast<int>(std::get<I>(std::forward_as_tuple(rest...)));
    else return otherwise;
}
// A rectangle between corners a and b: filled (thickness below 0) as one
// polygon, otherwise outlined by four lines.
inline void requireRectangleRows(const cv::Point& a, const cv::Point& b, int thickness, int shift) {
    if (shift < 0 || shift > kFixedShift || thickness > kMaxThickness) return;
    if (thickness < 0) {
        if (!rowsWithinIntRange({a.y, b.y}, shift)) refuse(refusal::kInvalidArgument);
        return;
    }
    const cv::Point c(b.x, a.y), d(a.x, b.y);
    for (const auto& [p, q] : {std::pair{a, c}, {c, b}, {b, d}, {d, a}}) requireThickLineRows(p, q, thickness, shift);
}
}  // namespace detail

// line(img, pt1, pt2, color[, thickness[, lineType[, shift]]]), and the
// rectangle between two points.
inline void requireDrawnLine(const cv::_InputOutputArray& image, const cv::Point& a, const cv::Point& b,
                             const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    detail::requireThickLineRows(a, b, detail::givenInt<0>(1, rest...), detail::givenInt<2>(0, rest...));
}
inline void requireDrawnRectangle(const cv::_InputOutputArray& image, const cv::Point& a, const cv::Point& b,
                                  const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    detail::requireRectangleRows(a, b, detail::givenInt<0>(1, rest...), detail::givenInt<2>(0, rest...));
}
// rectangle(img, rec, ...): nothing for an empty one, otherwise the corners
// rec.tl() and rec.br() less one pixel (1 << shift), in the library's int.
inline void requireDrawnRectangle(const cv::_InputOutputArray& image, const cv::Rect& r, const cv::Scalar&,
                                  const auto&... rest) {
    requireDrawingImage(image);
    const int shift = detail::givenInt<2>(0, rest...);
    if (r.empty() || shift < 0 || shift > detail::kFixedShift) return;
    const auto less = [&](int from, int by) { return static_cast<int>(static_cast<unsigned>(from) + static_cast<unsigned>(by) - (1u << shift)); };
    const cv::Point end(less(r.x, r.width), less(r.y, r.height));
    detail::requireRectangleRows(r.tl(), end, detail::givenInt<0>(1, rest...), shift);
}
// drawMarker(img, position, color[, markerType[, markerSize[, thickness[, lineType]]]]):
// its lines join the position's neighbours half the size away, in steps of
// (-1, 0, 1) that each marker type lists; another type is a cross.
inline void requireDrawnMarker(const cv::_InputOutputArray& image, const cv::Point& at, const cv::Scalar&,
                               const auto&... rest) {
    requireDrawingImage(image);
    const int type = detail::givenInt<0>(cv::MARKER_CROSS, rest...), half = detail::givenInt<1>(20, rest...) / 2,
              thickness = detail::givenInt<2>(1, rest...);
    using Steps = std::vector<std::array<int, 4>>;  // (x, y) to (x, y), in half sizes
    const Steps cross = {{-1, 0, 1, 0}, {0, -1, 0, 1}}, tilted = {{-1, -1, 1, 1}, {1, -1, -1, 1}};
    Steps lines;
    switch (type) {
        case cv::MARKER_TILTED_CROSS: lines = tilted; break;
        case cv::MARKER_STAR: lines = cross, lines.insert(lines.end(), tilted.begin(), tilted.end()); break;
        case cv::MARKER_DIAMOND: lines = {{0, -1, 1, 0}, {1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}}; break;
        case cv::MARKER_SQUARE: lines = {{-1, -1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {-1, 1, -1, -1}}; break;
        case cv::MARKER_TRIANGLE_UP: lines = {{-1, 1, 1, 1}, {1, 1, 0, -1}, {0, -1, -1, 1}}; break;
        case cv::MARKER_TRIANGLE_DOWN: lines = {{-1, -1, 1, -1}, {1, -1, 0, 1}, {0, 1, -1, -1}}; break;
        default: lines = cross;
    }
    // The library's int sums, which wrap.
    const auto step = [&](int base, int s) { return static_cast<int>(static_cast<unsigned>(base) + static_cast<unsigned>(s * half)); };
    for (const auto& l : lines)
        detail::requireThickLineRows({step(at.x, l[0]), step(at.y, l[1])}, {step(at.x, l[2]), step(at.y, l[3])}, thickness, 0);
}

// An ellipse's arc is brought into 0 to 360 degrees by int steps of 360 (the
// ends are swapped first): ends so far apart that a step passes the int range
// overflow it, and the library then makes no point (a filled ellipse is then
// filled through an empty polygon) or reads its sine table outside.
namespace detail {
inline void requireArcWithinIntRange(long long start, long long end) {
    if (start > end) std::swap(start, end);
    if (start < 0) {
        const long long steps = (359 - start) / 360;
        start += 360 * steps;
        end += 360 * steps;
    }
    if (end > INT_MAX) refuse(refusal::kInvalidArgument);
    if (end > 360) {
        const long long steps = (end - 1) / 360;
        end -= 360 * steps;
        start -= 360 * steps;
    }
    if (end - start > INT_MAX) refuse(refusal::kInvalidArgument);
}
}  // namespace detail
// ellipse(img, center, axes, angle, startAngle, endAngle, color, ...): the
// angles rounded as the library rounds them; the rotated-rectangle form
// draws the whole ellipse.
inline void requireDrawnEllipse(const cv::_InputOutputArray& image, const cv::Point&, const cv::Size&, double,
                                double startAngle, double endAngle, const auto&...) {
    requireDrawingImage(image);
    detail::requireArcWithinIntRange(cvRound(startAngle), cvRound(endAngle));
}
inline void requireDrawnEllipse(const cv::_InputOutputArray& image, const cv::RotatedRect&, const auto&...) {
    requireDrawingImage(image);
}
// ellipse2Poly(center, axes, angle, arcStart, arcEnd, delta, pts)
inline void requireEllipseArc(const auto&, const auto&, int, int arcStart, int arcEnd, const auto&...) {
    detail::requireArcWithinIntRange(arcStart, arcEnd);
}

// Polylines, contours and convex polygons given as arrays of int points (the
// library asserts that form itself, so other arrays are left to it).
namespace detail {
inline std::vector<cv::Point> pointsOf(const cv::Mat& m) {
    if (m.total() == 0 || m.checkVector(2, CV_32S) < 0) return {};
    const cv::Mat points = m.isContinuous() ? m : m.clone();
    return {points.ptr<cv::Point>(), points.ptr<cv::Point>() + points.total()};
}
// The polygons of an array of arrays: polylines reads one per element of a
// vector, or the array itself; drawContours one per element of any array
// (the rows of a matrix).
inline std::vector<std::vector<cv::Point>> polygonsOf(const cv::_InputArray& a, bool elementsOnly) {
    const bool many = elementsOnly || a.kind() == cv::_InputArray::STD_VECTOR_VECTOR ||
                      a.kind() == cv::_InputArray::STD_VECTOR_MAT;
    std::vector<std::vector<cv::Point>> polygons;
    const int n = many ? static_cast<int>(a.total()) : 1;
    for (int i = 0; i < n; ++i) polygons.push_back(pointsOf(a.getMat(many ? i : -1)));
    return polygons;
}
// Each edge of a polygon drawn thick is a thick line (the closing edge too
// where it is closed).
inline void requireThickEdges(const std::vector<cv::Point>& p, bool closed, int thickness, int shift) {
    if (p.empty()) return;
    for (std::size_t i = closed ? 0 : 1; i < p.size(); ++i)
        requireThickLineRows(p[i == 0 ? p.size() - 1 : i - 1], p[i], thickness, shift);
}
// A convex polygon is filled by the same stepping as a thick line's polygon.
inline void requireConvexPolygonRows(const std::vector<cv::Point>& p, int shift) {
    if (p.empty() || shift < 0 || shift > kFixedShift) return;
    std::vector<long long> rows;
    for (const cv::Point& q : p) rows.push_back(q.y);
    if (!rowsWithinIntRange(rows, shift)) refuse(refusal::kInvalidArgument);
}
}  // namespace detail

// arrowedLine(img, pt1, pt2, color[, thickness[, lineType[, shift[, tipLength]]]]):
// the line and the two strokes of its tip, whose ends the library computes
// from the line's length and angle as here.
inline void requireDrawnArrow(const cv::_InputOutputArray& image, const cv::Point& a, const cv::Point& b,
                              const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    const int thickness = detail::givenInt<0>(1, rest...), shift = detail::givenInt<2>(0, rest...);
    double tipLength = 0.1;
    if constexpr (sizeof...(rest) > 3) tipLength = std::get<3>(std::forward_as_tuple(rest...));
    detail::requireThickLineRows(a, b, thickness, shift);
    const double tipSize = cv::norm(a - b) * tipLength;
    const double angle = std::atan2(static_cast<double>(a.y) - b.y, static_cast<double>(a.x) - b.x);
    for (const double side : {CV_PI / 4, -CV_PI / 4}) {
        const cv::Point p(cvRound(b.x + tipSize * std::cos(angle + side)), cvRound(b.y + tipSize * std::sin(angle + side)));
        detail::requireThickLineRows(p, b, thickness, shift);
    }
}
// polylines(img, pts, isClosed, color[, thickness[, lineType[, shift]]]).
inline void requireDrawnPolylines(const cv::_InputOutputArray& image, const cv::_InputArray& pts, bool isClosed,
                                  const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    const int thickness = detail::givenInt<0>(1, rest...), shift = detail::givenInt<2>(0, rest...);
    if (thickness < 2) return;
    for (const auto& p : detail::polygonsOf(pts, false)) detail::requireThickEdges(p, isClosed, thickness, shift);
}
// drawContours(image, contours, contourIdx, color[, thickness[, lineType[,
// hierarchy[, maxLevel[, offset]]]]]): each contour drawn is a closed
// polyline moved by the offset in the library's int sums; which contours a
// hierarchy selects is not followed, so then all are checked.
inline void requireDrawnContours(const cv::_InputOutputArray& image, const cv::_InputArray& contours, int contourIdx,
                                 const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    const int thickness = detail::givenInt<0>(1, rest...);
    if (thickness < 2) return;
    bool noHierarchy = true;
    cv::Point offset;
    if constexpr (sizeof...(rest) > 2) noHierarchy = std::get<2>(std::forward_as_tuple(rest...)).empty();
    if constexpr (sizeof...(rest) > 4) offset = std::get<4>(std::forward_as_tuple(rest...));
    auto polygons = detail::polygonsOf(contours, true);
    if (contourIdx >= 0 && noHierarchy) {
        if (static_cast<std::size_t>(contourIdx) >= polygons.size()) return;  // the library's own error
        polygons = {polygons[contourIdx]};
    }
    const auto moved = [](int v, int by) { return static_cast<int>(static_cast<unsigned>(v) + static_cast<unsigned>(by)); };
    for (auto& p : polygons) {
        for (cv::Point& q : p) q = {moved(q.x, offset.x), moved(q.y, offset.y)};
        detail::requireThickEdges(p, true, thickness, 0);
    }
}
// fillConvexPoly(img, points, color[, lineType[, shift]]).
inline void requireFilledConvexPolygon(const cv::_InputOutputArray&, const cv::_InputArray& points,
                                       const cv::Scalar&, const auto&... rest) {
    detail::requireConvexPolygonRows(detail::pointsOf(points.getMat()), detail::givenInt<1>(0, rest...));
}
// The same polygon of `npts` points read from a run (the pointer overload).
inline void fillConvexPolyRun(Call& c) {
    if (!counts(c, 4, 6)) return;
    Arg<const cv::_InputOutputArray&> img(c, 0);
    const ObjectRun<cv::Point_<int>> run(c, 1);
    Arg<int> npts(c, 2);
    Arg<const cv::Scalar_<double>&> color(c, 3);
    const auto points = [&] {
        run.requireCount(npts.get());
        return std::vector<cv::Point>(run.first(), run.first() + std::max(npts.get(), 0));
    };
    if (c.count() == 4) {
        detail::requireConvexPolygonRows(points(), 0);
        return cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get());
    }
    Arg<int> lineType(c, 4);
    if (c.count() == 5) {
        detail::requireConvexPolygonRows(points(), 0);
        return cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get(), lineType.get());
    }
    Arg<int> shift(c, 5);
    detail::requireConvexPolygonRows(points(), shift.get());
    cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get(), lineType.get(), shift.get());
}

}  // namespace kx::core
