// The checks that the passthroughs of imgproc's histograms, colour
// conversions and colour maps make before the call (listed in
// bindings/imgproc/colour.guards).
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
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
inline bool mapsNoColumns(const cv::_InputArray& src, const cv::_OutputArray& dst) {
    const cv::Mat image = src.getMat();
    return image.type() == CV_8UC1 && image.dims == 2 && arrays::takesMatrix(dst) && image.cols == 0;
}
}  // namespace detail
inline void requireMappableColumns(const cv::_InputArray& src, const cv::_OutputArray& dst, int colormap) {
    if (colormap < cv::COLORMAP_AUTUMN || colormap > cv::COLORMAP_DEEPGREEN) return;
    arrays::refuseIf([&] { return detail::mapsNoColumns(src, dst); });
}
inline void requireMappableColumns(const cv::_InputArray& src, const cv::_OutputArray& dst, const cv::_InputArray& userColor) {
    arrays::refuseIf([&] {
        if (userColor.size() != cv::Size(1, 256) || (userColor.type() != CV_8UC1 && userColor.type() != CV_8UC3))
            return false;
        const cv::Mat lut = userColor.getMat();
        return lut.total() == 256 && lut.isContinuous() && detail::mapsNoColumns(src, dst);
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
