// The stitching scenes the stitching and records suites share: synthetic
// overlapping views of a textured scene, and the keys of the stitcher's
// methods (and of its factory pointer's adaptor, pointers.hpp) as both
// suites spell them. stitching/support.hpp adds the stitching suite's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include "common/pointers.hpp"

namespace stitchtest {

using pointers::basePtrKey;

// A textured scene and two views of it that overlap by about a third, small
// enough for a fast stitch and rich enough for the feature finder.
inline cv::Mat scene(int seed = 3, int width = 320, int height = 160) {
    cv::Mat m(height, width, CV_8UC3);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(m, m, cv::Size(7, 7), 2);
    for (int i = 0; i < width * height / 1500; ++i)
        cv::circle(m, cv::Point(rng.uniform(0, width), rng.uniform(0, height)), rng.uniform(4, 16),
                   cv::Scalar(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255)), -1);
    return m;
}
inline std::vector<cv::Mat> views(int seed = 3) {
    const cv::Mat s = scene(seed);
    return {s(cv::Rect(0, 0, 200, s.rows)).clone(), s(cv::Rect(s.cols - 200, 0, 200, s.rows)).clone()};
}

// Stitcher method keys.
inline std::string stitcherKey(const std::string& rest) { return "MF/cv::Stitcher/" + rest; }
inline const std::string kEstimate =
    stitcherKey("estimateTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kSetTransform3 = stitcherKey(
    "setTransform@[cv::_InputArray]ConstRef,[std::__1::vector<cv::detail::CameraParams, "
    "std::__1::allocator<cv::detail::CameraParams>>]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef"
    "#[cv::Stitcher::Status]");
inline const std::string kSetTransform2 = stitcherKey(
    "setTransform@[cv::_InputArray]ConstRef,[std::__1::vector<cv::detail::CameraParams, "
    "std::__1::allocator<cv::detail::CameraParams>>]ConstRef#[cv::Stitcher::Status]");
inline const std::string kCompose = stitcherKey("composePanorama@[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kComposeImages =
    stitcherKey("composePanorama@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kStitch = stitcherKey("stitch@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kStitchMasks = stitcherKey(
    "stitch@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kCameras = stitcherKey(
    "cameras#[std::__1::vector<cv::detail::CameraParams, std::__1::allocator<cv::detail::CameraParams>>]");
inline const std::string kComponent = stitcherKey("component#[std::__1::vector<int, std::__1::allocator<int>>]");

}  // namespace stitchtest
