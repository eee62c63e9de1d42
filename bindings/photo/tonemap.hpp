// Passthrough bodies of the exposure aligner keys that the uniform binding
// rules do not cover (listed in bindings/photo/tonemap.overrides).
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
#include "classinfo.hpp"
#include "kx/Binding.hpp"

namespace kx::photo {

// The pyramid that a shift between images of this size builds has a level.
inline void requirePyramid(const cv::AlignMTB& aligner, const cv::Mat& image) {
    if (aligner.getMaxBits() < 1 || std::max(image.rows, image.cols) < 2) refuse(refusal::kInvalidArgument);
}

// An alignment computes shifts only when it has two exposures or more.
inline void requireAlignable(const cv::AlignMTB& aligner, const cv::_InputArray& src) {
    const std::vector<cv::Mat> images = seriesOf(src);
    if (images.size() >= 2) requirePyramid(aligner, images[0]);
}

inline void calculateShift(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::AlignMTB&> self(c, 0);
    Arg<const cv::_InputArray&> img0(c, 1);
    Arg<const cv::_InputArray&> img1(c, 2);
    requirePyramid(self.get(), matrixOf(img0.get()));
    ret(c, KX_CALL(self.get().calculateShift(img0.get(), img1.get())));
}

inline void alignTwo(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::AlignMTB&> self(c, 0);
    Arg<const cv::_InputArray&> src(c, 1);
    Arg<std::vector<cv::Mat>&> dst(c, 2);
    requireAlignable(self.get(), src.get());
    ret(c, KX_CALL(self.get().process(src.get(), dst.get())));
}

// The four-parameter process of an aligner (T = cv::AlignMTB), or of the
// interface, which runs the aligner's own process for an aligner.
template <typename T>
void alignFour(Call& c) {
    if (!counts(c, 5, 5)) return;
    Arg<T&> self(c, 0);
    Arg<const cv::_InputArray&> src(c, 1);
    Arg<std::vector<cv::Mat>&> dst(c, 2);
    Arg<const cv::_InputArray&> times(c, 3);
    Arg<const cv::_InputArray&> response(c, 4);
    if (const auto* aligner = dynamic_cast<const cv::AlignMTB*>(&self.get())) requireAlignable(*aligner, src.get());
    ret(c, KX_CALL(self.get().process(src.get(), dst.get(), times.get(), response.get())));
}

}  // namespace kx::photo
