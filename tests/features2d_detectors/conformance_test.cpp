// Conformance of the detecting free-function keys of features2d (FAST,
// AGAST, drawn keypoints), each compared with the library called directly at
// every accepted input count (see common/conformance.hpp).
#include <opencv2/features2d.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// The table is a function-local static: it is built on the first call and the same vector is
// returned by reference after that.
const std::vector<Case>& detectorCases() {
    static const std::vector<Case> cases = {
        {"F/cv::FAST@[cv::_InputArray]ConstRef,[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]Ref,[int],[bool]#[void]",
         [](Run& r) -> Vals {
             // The inputs are drawn in separate statements, in the order of the key's parameters.
             // Drawn inside the argument list of cv::FAST, they would come in an order C++ does
             // not fix, and could end up at the wrong position.
             const cv::Mat& img = r.in(scene());
             auto& kps = r.classVecTwin<cv::KeyPoint>("cv::KeyPoint", {});
             const int threshold = r.i(20);
             const bool nonmaxSuppression = r.b(true);
             cv::FAST(img, kps, threshold, nonmaxSuppression);
             // The key returns void, so there is no value to report; what FAST found is in kps.
             return {};
         }},
        {"F/cv::FAST@[cv::_InputArray]ConstRef,[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]Ref,[int],[bool],[cv::FastFeatureDetector::DetectorType]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(scene());
             auto& kps = r.classVecTwin<cv::KeyPoint>("cv::KeyPoint", {});
             const int threshold = r.i(20);
             const bool nonmaxSuppression = r.b(false);
             // Uses a type other than TYPE_9_16, which the overload without a type applies, so a
             // type that got lost on the way would not go unnoticed by design of the values.
             const cv::FastFeatureDetector::DetectorType type = r.i(cv::FastFeatureDetector::TYPE_7_12);
             cv::FAST(img, kps, threshold, nonmaxSuppression, type);
             return {};
         }},
        {"F/cv::AGAST@[cv::_InputArray]ConstRef,[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]Ref,[int],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(scene());
             auto& kps = r.classVecTwin<cv::KeyPoint>("cv::KeyPoint", {});
             const int threshold = r.i(20);
             const bool nonmaxSuppression = r.b(true);
             cv::AGAST(img, kps, threshold, nonmaxSuppression);
             return {};
         }},
        {"F/cv::drawKeypoints@[cv::_InputArray]ConstRef,[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Scalar_<double>]ConstRef,[cv::DrawMatchesFlags]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(scene());
             // drawKeypoints only reads its keypoints, so this uses classVec and supplies two of
             // them: at (5, 5) with size 3 and at (20, 12) with size 5. The detecting cases use
             // classVecTwin for the vector that the function fills.
             const auto& kps = r.classVec<cv::KeyPoint>("cv::KeyPoint", {{5, 5, 3}, {20, 12, 5}});
             // Starts from an empty matrix. With the DEFAULT flag the library creates the output
             // from the input image itself; a flag that draws over the existing output would need
             // an image here.
             cv::Mat& out = r.io(cv::Mat());
             const cv::Scalar color = r.scalar(-1, -1, -1, -1);
             const cv::DrawMatchesFlags flags = r.i(cv::DrawMatchesFlags::DEFAULT);
             // Colour -1 draws each keypoint in a colour from the library's generator.
             seeded([&] { cv::drawKeypoints(img, kps, out, color, flags); });
             return {};
         }},
        {"F/cv::AGAST@[cv::_InputArray]ConstRef,[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]Ref,[int],[bool],[cv::AgastFeatureDetector::DetectorType]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(scene());
             auto& kps = r.classVecTwin<cv::KeyPoint>("cv::KeyPoint", {});
             const int threshold = r.i(15);
             const bool nonmaxSuppression = r.b(false);
             // As with FAST, the overload that takes a type gets one other than the library's
             // default, OAST_9_16.
             const cv::AgastFeatureDetector::DetectorType type = r.i(cv::AgastFeatureDetector::AGAST_7_12d);
             cv::AGAST(img, kps, threshold, nonmaxSuppression, type);
             return {};
         }},
    };
    return cases;
}

class FreeFeatures2dDetectorsConformance : public libtest::LibraryTest {};

TEST_F(FreeFeatures2dDetectorsConformance, KeysMatchTheLibrary) { runCases(detectorCases()); }

}  // namespace QX_UNIT
}  // namespace
