// Passthrough bodies of the value-class keys that the uniform binding rules
// do not cover (listed in bindings/core/values.overrides). Each runs inside
// kx::runPassThrough and tests its own input count.
#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core/types.hpp>

#include "kx/Binding.hpp"

namespace kx::values {

// KeyPoint::convert from keypoints to points with an index list: the library
// reads keypoints[i] for every non-negative index i without a bounds check,
// so an index at or past the end is refused before the call. A negative
// index is left to the library, which reports it.
inline void convertSelected(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<const std::vector<cv::KeyPoint>&> keypoints(c, 0);
    Arg<std::vector<cv::Point2f>&> points(c, 1);
    if (c.count() == 2) return ret(c, KX_CALL(cv::KeyPoint::convert(keypoints.get(), points.get())));
    Arg<const std::vector<int>&> indexes(c, 2);
    const std::size_t n = keypoints.get().size();
    for (int i : indexes.get())
        if (i >= 0 && static_cast<std::size_t>(i) >= n) refuse(refusal::kIndexOutOfRange);
    ret(c, KX_CALL(cv::KeyPoint::convert(keypoints.get(), points.get(), indexes.get())));
}

}  // namespace kx::values
