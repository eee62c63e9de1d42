// The checks that the passthroughs of imgproc's histograms, colour
// conversions and colour maps make before the call (listed in
// bindings/imgproc/colour.guards).
//
// A check that follows the library's own path, making its calls, runs inside
// onTheLibrarysPath, which leaves an error of those calls to the
// call itself; the check refuses with its reason where it finds the fault.
#pragma once

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"
#include "bindings/core/sparsewalk.hpp"

namespace bindings::imgproc {

// ---- colour maps ------------------------------------------------------------------

// applyColorMap(src, dst, colormap) and applyColorMap(src, dst, userColor)
// split the rows of an 8-bit single-channel source into packets of 4096
// divided by its columns: a source without columns (two-dimensional, with
// or without rows) divides by 0. A three-channel source without columns
// fails the library's conversion to grey first; unknown colormaps and
// tables the library refuses itself.
namespace detail {
inline void requireMappableColumns(const cv::_InputArray& src, const cv::_OutputArray& dst) {
    const cv::Mat image = src.getMat();
    if (image.type() == CV_8UC1 && image.dims == 2 && arrays::takesMatrix(dst) && image.cols == 0)
        refuse(refusal::kInvalidArgument,
               "src is an 8-bit image of %d rows and no columns: applyColorMap divides its packets of 4096 pixels by "
               "the columns, which must be at least 1",
               image.rows);
}
}  // namespace detail
inline void requireMappableColumns(const cv::_InputArray& src, const cv::_OutputArray& dst, int colormap) {
    if (colormap < cv::COLORMAP_AUTUMN || colormap > cv::COLORMAP_DEEPGREEN) return;
    onTheLibrarysPath([&] {
        detail::requireMappableColumns(src, dst);
    });
}
inline void requireMappableColumns(const cv::_InputArray& src, const cv::_OutputArray& dst, const cv::_InputArray& userColor) {
    onTheLibrarysPath([&] {
        if (userColor.size() != cv::Size(1, 256) || (userColor.type() != CV_8UC1 && userColor.type() != CV_8UC3))
            return;
        const cv::Mat lut = userColor.getMat();
        if (lut.total() == 256 && lut.isContinuous()) detail::requireMappableColumns(src, dst);
    });
}

// ---- histograms -------------------------------------------------------------------

// calcHist(images, channels, mask, hist, histSize, ranges[, accumulate]) of
// 16-bit and float images clamps each in-range value's bin to [0, size - 1]
// of its dimension and counts it there: a dimension of no bins makes that
// -1, in a histogram of no elements (without data), so that the first pixel
// whose values are all within their ranges (and which the mask keeps) is
// counted through null. 8-bit images take a lookup table that leaves such
// values out. Whether a pixel is counted is the same histogram of one bin a
// dimension, which the library makes with the same checks.
inline void requireCountableBins(const cv::_InputArray& images, const std::vector<int>& channels, const cv::_InputArray& mask,
                                 const cv::_OutputArray&, const std::vector<int>& histSize, const std::vector<float>& ranges,
                                 bool = false) {
    const auto noBins = std::find(histSize.begin(), histSize.end(), 0);
    if (noBins == histSize.end() || std::any_of(histSize.begin(), histSize.end(), [](int n) { return n < 0; })) return;
    onTheLibrarysPath([&] {
        if (images.total() == 0 || images.depth(0) == CV_8U) return;
        cv::Mat counts;
        cv::calcHist(images, channels, mask, counts, std::vector<int>(histSize.size(), 1), ranges);
        if (!counts.empty() && cv::sum(counts)[0] > 0)
            refuse(refusal::kInvalidArgument,
                   "histSize[%td] is 0, a dimension of no bins, into which calcHist would count the pixels of these "
                   "images that lie within their ranges: give every dimension at least 1 bin",
                   noBins - histSize.begin());
    });
}

// ---- sparse histograms -------------------------------------------------------------

// The library walks a sparse matrix's header (its hash chains and node pool)
// trusting every field the host may have rewritten through the header's
// members: a header it could not walk within its storage is refused before
// the call, as by the sparse-matrix keys (bindings/core/sparsewalk.hpp).
// compareHist(H1, H2, method) walks the first histogram and looks each
// element up in the second's hash chains.
inline void requireWalkableSparse(const cv::SparseMat& a, const cv::SparseMat& b, int) {
    core::checkWalkable(a);
    core::checkWalkable(b);
}

}  // namespace bindings::imgproc
