// How keys spell the vectors the suites name (libc++'s spelling, which the
// key table keeps): the class of a host-side array, and the parameter and
// result texts of keys that take or give one.
#pragma once

#include <string>

namespace vectors {

inline const std::string kVecInt = "std::__1::vector<int, std::__1::allocator<int>>";
inline const std::string kVecFloat = "std::__1::vector<float, std::__1::allocator<float>>";
inline const std::string kVecDouble = "std::__1::vector<double, std::__1::allocator<double>>";
inline const std::string kVecBool = "std::__1::vector<bool, std::__1::allocator<bool>>";
inline const std::string kVecString =
    "std::__1::vector<std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char>>, "
    "std::__1::allocator<std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char>>>>";
inline const std::string kVecMat = "std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>";
inline const std::string kVecUMat = "std::__1::vector<cv::UMat, std::__1::allocator<cv::UMat>>";
inline const std::string kVecGpuMat = "std::__1::vector<cv::cuda::GpuMat, std::__1::allocator<cv::cuda::GpuMat>>";
inline const std::string kVecRange = "std::__1::vector<cv::Range, std::__1::allocator<cv::Range>>";
inline const std::string kVecPoint = "std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>";
inline const std::string kVecPoint2f = "std::__1::vector<cv::Point_<float>, std::__1::allocator<cv::Point_<float>>>";
inline const std::string kVecRect = "std::__1::vector<cv::Rect_<int>, std::__1::allocator<cv::Rect_<int>>>";
inline const std::string kVecKeyPoint = "std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>";
inline const std::string kVecDMatch = "std::__1::vector<cv::DMatch, std::__1::allocator<cv::DMatch>>";
inline const std::string kVecDetectionROI =
    "std::__1::vector<cv::DetectionROI, std::__1::allocator<cv::DetectionROI>>";

}  // namespace vectors
