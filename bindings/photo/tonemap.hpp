// The checks that the exposure aligner keys make before the call (listed in
// bindings/photo/tonemap.guards).
//
// AlignMTB::calculateShift builds an image pyramid of
// min(log2(max(rows, cols)), max_bits) - 1 further levels and writes its first
// level without testing that the pyramid has one: with a bit count below 1, or
// an image with neither side longer than one pixel, the pyramid is empty and
// the write lands outside it. process computes a shift of every exposure but
// the middle one against it, so it reaches the same write with two or more
// exposures. Both are refused before the call.
#pragma once

#include <algorithm>
#include <vector>

#include <opencv2/photo.hpp>

#include "bindings/photo/series.hpp"
#include "bindings/runtime.hpp"

namespace bindings::photo {

// The pyramid that a shift between images of this size builds has a level;
// `name` names the image.
inline void requirePyramid(const cv::AlignMTB& aligner, const cv::Mat& image, const char* name) {
    if (const int bits = aligner.getMaxBits(); bits < 1)
        refuse(refusal::kInvalidArgument,
               "max_bits %d of AlignMTB is below 1: the shift's image pyramid has no level, whose first the aligner "
               "writes",
               bits);
    if (std::max(image.rows, image.cols) < 2)
        refuse(refusal::kInvalidArgument,
               "%s is %dx%d, no side longer than one pixel: AlignMTB's image pyramid has no level, whose first it "
               "writes",
               name, image.cols, image.rows);
}

// calculateShift(img0, img1): the pyramid of the first image.
inline void requireShiftable(const cv::AlignMTB& aligner, const cv::_InputArray& img0, const auto&...) {
    requirePyramid(aligner, matrixOf(img0), "img0");
}

// process of an aligner, or of the interface, which runs the aligner's own
// process: an alignment computes shifts only when it has two exposures or
// more.
inline void requireAlignable(const cv::AlignExposures& a, const cv::_InputArray& src, const auto&...) {
    const auto* aligner = dynamic_cast<const cv::AlignMTB*>(&a);
    if (aligner == nullptr) return;
    const std::vector<cv::Mat> images = seriesOf(src);
    if (images.size() >= 2) requirePyramid(*aligner, images[0], "the first image of src");
}

}  // namespace bindings::photo
