// The FAST free function over more than two dimensions, which the library
// indexes as an image: refused, shown with the process alive; a
// two-dimensional image gives the library's corners.
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"

namespace {
namespace QX_UNIT {

using namespace freetest;

class NoData : public libtest::LibraryTest {};

// FAST indexes a matrix of more than two dimensions as an image and aborts
// when it frees its buffers (the check its detector's detect makes).
TEST_F(NoData, FastNeedsATwoDimensionalImage) {
    const std::string kps = "[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]Ref";
    const std::string kFast = "F/cv::FAST@[cv::_InputArray]ConstRef," + kps + ",[int],[bool]#[void]";
    const std::string kFastType =
        "F/cv::FAST@[cv::_InputArray]ConstRef," + kps + ",[int],[bool],[cv::FastFeatureDetector::DetectorType]#[void]";
    const int sizes[] = {2, 3, 4, 5};
    const cv::Mat volume(4, sizes, CV_32F, cv::Scalar(1));
    EXPECT_TRUE(killsTheProcess([&] {
        std::vector<cv::KeyPoint> found;
        cv::FAST(volume, found, 10);
    }));
    Objects o;
    ClassVector<cv::KeyPoint> found("cv::KeyPoint", 0);
    const HArray in = o.in(volume), threshold = i64(10), yes = i64(1), type = i64(cv::FastFeatureDetector::TYPE_7_12);
    expectRefusedInChild(kFast, {&in, &found.container(), &threshold});
    expectRefusedInChild(kFastType, {&in, &found.container(), &threshold, &yes, &type});
    // A two-dimensional image: the library's corners.
    cv::Mat image = cv::Mat::zeros(16, 16, CV_8UC1);
    cv::rectangle(image, cv::Rect(4, 4, 6, 6), cv::Scalar(255), cv::FILLED);
    const HArray flat = o.in(image);
    expectSilent(call(kFastType, {&flat, &found.container(), &threshold, &yes, &type}));
    std::vector<cv::KeyPoint> expected;
    cv::FAST(image, expected, 10, true, cv::FastFeatureDetector::TYPE_7_12);
    ASSERT_EQ(found.vector().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(found.vector()[i].pt, expected[i].pt);
}

}  // namespace QX_UNIT
}  // namespace
