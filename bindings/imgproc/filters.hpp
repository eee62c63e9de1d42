// The checks that the passthroughs of imgproc's filters, pyramids and sums
// over windows make before the call (listed in bindings/imgproc/filters.guards):
// correlation, bilateral and median filters, upsampling, integral images, and
// the corner detector's grid.
//
// A check that follows the library's own path, making its calls, runs inside
// onTheLibrarysPath, which leaves an error of those calls to the
// call itself; the check refuses with its reason where it finds the fault.
#pragma once

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::imgproc {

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
inline void requireCorrelatable(const cv::_InputArray& src, const cv::_OutputArray& dst, const int given,
                                const cv::_InputArray& kernel, cv::Point anchor, double delta, int borderType) {
    if (src.empty() || kernel.empty() || !arrays::takesMatrix(dst)) return;  // (asserted first)
    const cv::Mat image = src.getMat(), k = kernel.getMat();
    const int depth = image.depth(), cn = image.channels();
    int ddepth = given < 0 ? depth : given;
    ddepth = CV_MAT_DEPTH(ddepth);
    if (image.dims > 2) return;
    if (anchor.x == -1) anchor.x = k.cols / 2;
    if (anchor.y == -1) anchor.y = k.rows / 2;
    if (!anchor.inside(cv::Rect(0, 0, k.cols, k.rows))) return;
    if (static_cast<long long>(k.cols) * k.rows < kFourierKernelArea) return;
    if ((borderType & cv::BORDER_ISOLATED) == 0) {
        cv::Size whole;
        cv::Point ofs;
        image.locateROI(whole, ofs);
        if (ofs != cv::Point() || whole != image.size()) return;
    }
    // The depth correlated into: a float one first for several channels with a delta.
    const bool halfResult = ddepth == CV_16F && (cn == 1 || delta == 0);
    const bool bytes = depth == CV_8U || depth == CV_8S;
    const long long area = static_cast<long long>(k.cols) * k.rows;
    if (halfResult && bytes)
        refuse(refusal::kInvalidArgument,
               "ddepth %d gives half floats, which filter2D correlates from an 8-bit src with a kernel of %lld "
               "coefficients through the Fourier transform, transforming half-float planes as doubles past their end: "
               "give a kernel of fewer than %d coefficients or another ddepth",
               given, area, kFourierKernelArea);
    if (halfResult && cn > 1)
        refuse(refusal::kInvalidArgument,
               "ddepth %d gives half floats of %d channels, which filter2D, correlating with a kernel of %lld "
               "coefficients through the Fourier transform, splits with a channel mixing that has no function for "
               "half floats: give a kernel of fewer than %d coefficients or another ddepth",
               given, cn, area, kFourierKernelArea);
    if (depth == CV_16F && (cn > 1 || k.channels() > 1))
        refuse(refusal::kInvalidArgument,
               "src of half floats with %d channels beside a kernel of %d channels and %lld coefficients: filter2D "
               "correlates them through the Fourier transform and splits their channels with a channel mixing that "
               "has no function for half floats; give one channel each or a kernel of fewer than %d coefficients",
               cn, k.channels(), area, kFourierKernelArea);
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
    onTheLibrarysPath([&] {
        detail::requireCorrelatable(src, dst, ddepth, kernel, anchor, delta, borderType);
    });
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
inline void requireEntriesInTable(const cv::_InputArray& src, const cv::_OutputArray& dst, int d, double sigmaSpace,
                                  int borderType) {
    if (src.empty() || !arrays::takesMatrix(dst)) return;
    const cv::Mat image = src.getMat();
    const int cn = image.channels();
    if (image.type() != CV_32FC1 && image.type() != CV_32FC3) return;  // 8 bits, or the library's error
    // A result that is the source itself the library refuses.
    const cv::Mat out = dst.getMat();
    if (out.data == image.data && out.size() == image.size() && out.type() == image.type()) return;
    if (sigmaSpace <= 0) sigmaSpace = 1;
    const int radius = std::max(d <= 0 ? cvRound(sigmaSpace * 1.5) : d / 2, 1);
    double lo = 0, hi = 0;
    cv::minMaxLoc(image.reshape(1), &lo, &hi);
    if (std::abs(lo - hi) < FLT_EPSILON) return;  // copied unfiltered
    const int bins = kBilateralBins * cn;
    const float scale = static_cast<float>(bins) / (static_cast<float>(hi - lo) * cn);
    const bool constant = (borderType & ~cv::BORDER_ISOLATED) == cv::BORDER_CONSTANT;
    if (!image.isSubmatrix() || (borderType & cv::BORDER_ISOLATED) != 0) {
        // Every neighbour lies within the range (or is the constant border's
        // 0): finite distances that stay below the table's end, with room
        // for the float rounding.
        const double low = constant ? std::min(lo, 0.0) : lo, high = constant ? std::max(hi, 0.0) : hi;
        const double span = (high - low) * cn, reach = span * static_cast<double>(scale);
        if (span < FLT_MAX / 2 && scale > 0 && reach * (1 + 1e-5) < bins + 1) return;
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
            for (const int o : offsets) {  // floored, the entry must lie within the table (and below its last)
                if (!takesEntry(p, p + o, cn)) continue;
                if (const float entry = entryOf(p, p + o, cn, scale); !(entry < bins + 1))
                    refuse(refusal::kInvalidArgument,
                           "the pixel of src at column %d, row %d weighs a neighbour by entry %g of bilateralFilter's "
                           "table of %d entries over src's values %.9g to %.9g, outside the table: infinities, and a "
                           "border outside those values, index past it",
                           x, y, static_cast<double>(entry), bins, lo, hi);
            }
        }
    }
}
}  // namespace detail
inline void requireBilateralRange(const cv::_InputArray& src, const cv::_OutputArray& dst, int d, double,
                                  double sigmaSpace, const auto&... rest) {
    int borderType = cv::BORDER_DEFAULT;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) borderType = std::get<0>(std::forward_as_tuple(rest...));
    onTheLibrarysPath([&] {
        detail::requireEntriesInTable(src, dst, d, sigmaSpace, borderType);
    });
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
    if (ksize >= 65537 && bordered <= INT_MAX)
        refuse(refusal::kInvalidArgument,
               "ksize %d of medianBlur exceeds 65535: the 8-bit median filter starts its search at 2r(r + 1) for the "
               "radius r = ksize / 2, %lld here, past the int range",
               ksize, 2LL * (ksize / 2) * (ksize / 2 + 1));
}

// ---- pyramids ------------------------------------------------------------------------------

// pyrUp(src, dst[, dstsize[, borderType]]) reads the first and last pixels of
// every source row: a source of rows without columns is read through its
// null address. A destination one row taller than twice the source gets its
// last row copied from two rows above it: for a source without rows (and a
// destination of one row) that is two rows before the destination. (A
// border other than the default, a size the library does not pair with the
// source and element types it has no function for it refuses itself.)
namespace detail {
inline void requireUpsampledPixels(const cv::_InputArray& src, const cv::_OutputArray& dst, cv::Size dsize, int borderType) {
    if (borderType != cv::BORDER_DEFAULT || !arrays::takesMatrix(dst)) return;
    const cv::Mat image = src.getMat();
    const cv::Size s = image.size();
    if (dsize.empty()) dsize = cv::Size(s.width * 2, s.height * 2);
    const int depth = image.depth();
    if (depth != CV_8U && depth != CV_16S && depth != CV_16U && depth != CV_32F && depth != CV_64F) return;
    if (std::abs(dsize.width - s.width * 2) != dsize.width % 2 || std::abs(dsize.height - s.height * 2) != dsize.height % 2)
        return;
    if (s.height > 0 && s.width == 0)
        refuse(refusal::kInvalidArgument,
               "src of %d rows has no columns: pyrUp reads the first and last pixel of every row, which it does not have",
               s.height);
    if (s.height == 0 && dsize.height == 1 && dsize.width > 0)
        refuse(refusal::kInvalidArgument,
               "src has no rows, and dstsize %dx%d asks for one: pyrUp copies the result's last row from two rows above "
               "it, before the result",
               dsize.width, dsize.height);
}
}  // namespace detail
inline void requireUpsampledColumns(const cv::_InputArray& src, const cv::_OutputArray& dst, const auto&... rest) {
    cv::Size dsize;
    int borderType = cv::BORDER_DEFAULT;  // as the declaration has them, where omitted
    if constexpr (sizeof...(rest) > 0) dsize = std::get<0>(std::forward_as_tuple(rest...));
    if constexpr (sizeof...(rest) > 1) borderType = std::get<1>(std::forward_as_tuple(rest...));
    onTheLibrarysPath([&] {
        detail::requireUpsampledPixels(src, dst, dsize, borderType);
    });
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
inline void requireTiltedPixels(const cv::_InputArray& src, const cv::_OutputArray& sum, const cv::_OutputArray& sqsum,
                                const cv::_OutputArray& tilted, int sdepth, int sqdepth) {
    if (src.kind() == cv::_InputArray::NONE || src.dims() > 2) return;
    const int type = src.type(), depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
    sdepth = CV_MAT_DEPTH(sdepth <= 0 ? (depth == CV_8U ? CV_32S : CV_64F) : sdepth);
    sqdepth = CV_MAT_DEPTH(sqdepth <= 0 ? CV_64F : sqdepth);
    const cv::Size s = src.size(), isize(s.width + 1, s.height + 1);
    if (!makes(sum, isize, CV_MAKETYPE(sdepth, cn)) || !tilted.needed() ||
        (sqsum.needed() && !makes(sqsum, isize, CV_MAKETYPE(sqdepth, cn))) || !makes(tilted, isize, CV_MAKETYPE(sdepth, cn)) ||
        !summable(depth, sdepth, sqdepth))
        return;
    if (s.height == 0 && s.width > 0)
        refuse(refusal::kInvalidArgument,
               "src of no rows and %d columns: integral's tilted sums read its first row, which it does not have",
               s.width);
    if (s.height == 0)
        refuse(refusal::kInvalidArgument,
               "src has no rows and no columns: integral's tilted sums clear the second row of sums, which a result "
               "of one row does not have");
    if (s.width == 0 && s.height > 1)
        refuse(refusal::kInvalidArgument,
               "src of %d rows and no columns: integral's tilted sums read the first pixel of each row after the "
               "first, which it does not have",
               s.height);
}
}  // namespace detail
inline void requireTiltableImage(const cv::_InputArray& src, const cv::_OutputArray& sum, const cv::_OutputArray& sqsum,
                                 const cv::_OutputArray& tilted, int sdepth = -1, int sqdepth = -1) {
    onTheLibrarysPath([&] {
        detail::requireTiltedPixels(src, sum, sqsum, tilted, sdepth, sqdepth);
    });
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
inline void requireSumOutsideSource(const cv::_InputArray& src, const cv::_OutputArray& sum, const cv::_OutputArray* sqsum,
                                    const cv::_OutputArray* tilted, int sdepth, int sqdepth) {
    const cv::_InputArray::KindFlag k = src.kind();
    if ((k != cv::_InputArray::MAT && k != cv::_InputArray::UMAT) || sum.kind() != k || sum.getObj() != src.getObj())
        return;
    const int type = src.type(), depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
    sdepth = CV_MAT_DEPTH(sdepth <= 0 ? (depth == CV_8U ? CV_32S : CV_64F) : sdepth);
    sqdepth = CV_MAT_DEPTH(sqdepth <= 0 ? CV_64F : sqdepth);
    const cv::Size s = src.size(), isize(s.width + 1, s.height + 1);
    if (!makes(sum, isize, CV_MAKETYPE(sdepth, cn))) return;
    if (sqsum != nullptr && sqsum->needed() && !makes(*sqsum, isize, CV_MAKETYPE(sqdepth, cn))) return;
    if (tilted != nullptr && tilted->needed() && !makes(*tilted, isize, CV_MAKETYPE(sdepth, cn))) return;
    if (summable(depth, sdepth, sqdepth))
        refuse(refusal::kInvalidArgument,
               "sum is src's own matrix: integral makes the sum a row and a column larger before it reads src, and "
               "then sums that new matrix past its storage; give sum a matrix of its own");
}
}  // namespace detail
inline void requireSumOutsideSource(const cv::_InputArray& src, const cv::_OutputArray& sum, int sdepth = -1) {
    onTheLibrarysPath([&] {
        detail::requireSumOutsideSource(src, sum, nullptr, nullptr, sdepth, -1);
    });
}
inline void requireSumOutsideSource(const cv::_InputArray& src, const cv::_OutputArray& sum,
                                    const cv::_OutputArray& sqsum, int sdepth = -1, int sqdepth = -1) {
    onTheLibrarysPath([&] {
        detail::requireSumOutsideSource(src, sum, &sqsum, nullptr, sdepth, sqdepth);
    });
}
inline void requireSumOutsideSource(const cv::_InputArray& src, const cv::_OutputArray& sum,
                                    const cv::_OutputArray& sqsum, const cv::_OutputArray& tilted, int sdepth = -1,
                                    int sqdepth = -1) {
    onTheLibrarysPath([&] {
        detail::requireSumOutsideSource(src, sum, &sqsum, &tilted, sdepth, sqdepth);
    });
}

// ---- corners ----------------------------------------------------------------------------------

// goodFeaturesToTrack(image, corners, maxCorners, qualityLevel, minDistance[,
// mask[, cornersQuality], blockSize[, gradientSize], useHarrisDetector, k])
// spaces corners through a grid of cells of cvRound(minDistance) pixels
// (from a minimum distance of 1 on), int arithmetic throughout: from 2^31 on
// (and for infinity) the cell is INT_MIN, and near INT_MAX the image's side
// plus the cell wraps; the grid then has no cells, and the first corner
// found is put in cell 0 of an empty vector (SIGSEGV). An image in which the
// library finds no corner returns before the grid is used: whether it finds
// one is the same call without a minimum distance (no grid), made only where
// the grid would have no cells. The library's own checks and errors come
// first (NaN and negative distances, non-positive quality, masks, types).
// (Also the check of features2d's corner detector.)
inline bool cornerGridEmpty(cv::Size size, double minDistance) {
    if (!(minDistance >= 1)) return false;  // no grid
    const int cell = cvRound(minDistance);
    const int columns = arrays::wrapped(0LL + size.width + cell - 1) / cell,
              rows = arrays::wrapped(0LL + size.height + cell - 1) / cell;
    return arrays::wrapped(1LL * columns * rows) == 0;
}
// The refusal of a corner found where the grid has no cells.
inline void refuseCornerWithoutCell(cv::Size size, double minDistance) {
    refuse(refusal::kInvalidArgument,
           "minDistance %.15g spaces the corners through cells of %d pixels, whose int grid over the %dx%d image wraps to "
           "no cells, and the first corner found is placed in it: keep minDistance plus the image's sides within the "
           "int range",
           minDistance, cvRound(minDistance), size.width, size.height);
}
// Where the grid would have no cells, the same call with a minimum distance
// of 0 tells whether a corner is found (into a result of the guard's own,
// the corners' qualities too).
inline void requireCornerGrid(const cv::_InputArray& image, const cv::_OutputArray&, int maxCorners, double qualityLevel,
                              double minDistance, const auto&... rest) {
    onTheLibrarysPath([&] {
        if (image.empty() || !cornerGridEmpty(image.size(), minDistance)) return;
        std::vector<cv::Point2f> found;
        cv::goodFeaturesToTrack(image, found, maxCorners, qualityLevel, 0, rest...);
        if (!found.empty()) refuseCornerWithoutCell(image.size(), minDistance);
    });
}
inline void requireCornerGrid(const cv::_InputArray& image, const cv::_OutputArray&, int maxCorners, double qualityLevel,
                              double minDistance, const cv::_InputArray& mask, const cv::_OutputArray&,
                              const auto&... rest) {
    onTheLibrarysPath([&] {
        if (image.empty() || !cornerGridEmpty(image.size(), minDistance)) return;
        std::vector<cv::Point2f> found;
        std::vector<float> qualities;
        cv::goodFeaturesToTrack(image, found, maxCorners, qualityLevel, 0, mask, qualities, rest...);
        if (!found.empty()) refuseCornerWithoutCell(image.size(), minDistance);
    });
}

}  // namespace bindings::imgproc
