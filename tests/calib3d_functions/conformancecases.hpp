// The families of calib3d's conformance table, a file each
// (conformance_test.cpp runs them in this order), and the camera, pose and
// views all of them take. A family's own helpers lie in its file, each name
// once in the namespace.
#pragma once

#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "common/conformance.hpp"

namespace calib3d_conformance {

using namespace conf;

// A camera, a pose and the projections of a small non-planar point set.
inline const cv::Mat kCamera = cv::Mat((cv::Mat_<double>(3, 3) << 100, 0, 16, 0, 110, 12, 0, 0, 1));
inline const cv::Mat kDist = cv::Mat((cv::Mat_<double>(1, 5) << 0.01, -0.002, 0.001, 0.0005, 0));
inline const cv::Mat kRvec = cv::Mat((cv::Mat_<double>(3, 1) << 0.1, -0.2, 0.05));
inline const cv::Mat kTvec = cv::Mat((cv::Mat_<double>(3, 1) << 0.3, -0.1, 6));
inline cv::Mat objectPoints() {
    std::vector<cv::Point3f> p;
    for (int i = 0; i < 10; ++i)
        p.emplace_back(static_cast<float>(i % 4) - 1.5f, static_cast<float>(i / 4) - 1.0f, 0.2f * static_cast<float>(i % 3));
    return cv::Mat(p, true);
}
inline cv::Mat imagePoints(const cv::Mat& rvec = kRvec, const cv::Mat& tvec = kTvec) {
    cv::Mat out;
    cv::projectPoints(objectPoints(), rvec, tvec, kCamera, kDist, out);
    return out;
}
inline cv::Mat secondView() {
    cv::Mat out;
    cv::projectPoints(objectPoints(), cv::Mat((cv::Mat_<double>(3, 1) << 0.15, -0.1, 0.02)), cv::Mat((cv::Mat_<double>(3, 1) << 1, 0, 6)),
                      kCamera, cv::noArray(), out);
    return out;
}
inline cv::Mat firstView() {
    cv::Mat out;
    cv::projectPoints(objectPoints(), kRvec, kTvec, kCamera, cv::noArray(), out);
    return out;
}

std::vector<Case> geometryCases();      // conformance_geometry.cpp
std::vector<Case> undistortionCases();  // conformance_undistortion.cpp
std::vector<Case> calibrationCases();   // conformance_calibration.cpp

}  // namespace calib3d_conformance
