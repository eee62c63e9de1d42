// The images of an exposure series as the photo module's algorithms read them
// (headers over the caller's pixels, no copy), for the guards of the photo
// bindings.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"

namespace bindings::photo {

// The images of `src`, or none when the proxy cannot give them: the library
// reads the series the same way and reports that failure itself.
inline std::vector<cv::Mat> seriesOf(const cv::_InputArray& src) {
    std::vector<cv::Mat> images;
    if (!onTheLibrarysPath([&] { src.getMatVector(images); })) images.clear();
    return images;
}

// The matrix of a single-array proxy, or an empty one when the proxy cannot
// give it (the library then reports the failure itself).
inline cv::Mat matrixOf(const cv::_InputArray& a) {
    cv::Mat m;
    if (!onTheLibrarysPath([&] { m = a.getMat(); })) return cv::Mat();
    return m;
}

}  // namespace bindings::photo
