// The images of an exposure series as the photo module's algorithms read them
// (headers over the caller's pixels, no copy), for the guards of the photo
// bindings.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace bindings::photo {

// The images of `src`, or none when the proxy cannot give them: the library
// reads the series the same way and reports that failure itself.
inline std::vector<cv::Mat> seriesOf(const cv::_InputArray& src) {
    std::vector<cv::Mat> images;
    try {
        src.getMatVector(images);
    } catch (const cv::Exception&) {
        images.clear();
    }
    return images;
}

// The matrix of a single-array proxy, or an empty one when the proxy cannot
// give it (the library then reports the failure itself).
inline cv::Mat matrixOf(const cv::_InputArray& a) {
    try {
        return a.getMat();
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
}

}  // namespace bindings::photo
