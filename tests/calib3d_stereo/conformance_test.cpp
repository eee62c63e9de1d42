// Conformance of calib3d's free-function keys of disparity maps (speckle
// filtering, valid regions, validation, reprojection to 3D), each compared
// with the library called directly at every accepted input count (see
// common/conformance.hpp).
#include <opencv2/calib3d.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// Each entry pairs a key with a lambda that draws its inputs from r in the key's parameter order,
// then calls the library directly with the same values. Keep the two orders in step.
const std::vector<Case>& disparityCases() {
    static const std::vector<Case> cases = {
        {"F/cv::filterSpeckles@[cv::_InputOutputArray]ConstRef,[double],[int],[double],[cv::_InputOutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat disp = filled(16, 16, CV_16SC1, 5, 0, 64);
             cv::Mat& d = r.io(disp);
             const double newVal = r.d(0.0);
             const int maxSpeckleSize = r.i(10);
             // Differences are compared on raw values: in fixed-point disparities with 16 steps a
             // pixel, 16 is one pixel. Connected blobs of at most 10 pixels become newVal.
             const double maxDiff = r.d(16.0);
             r.none();
             cv::filterSpeckles(d, newVal, maxSpeckleSize, maxDiff, cv::noArray());
             // The function is void, so no value goes back; its result is what it wrote into d.
             return {};
         }},
        {"F/cv::getValidDisparityROI@[cv::Rect_<int>],[cv::Rect_<int>],[int],[int],[int]#[cv::Rect_<int>]",
         [](Run& r) -> Vals {
             const cv::Rect a = r.rect(2, 3, 60, 40), b = r.rect(5, 1, 58, 42);
             const int minDisparity = r.i(0);
             const int numberOfDisparities = r.i(16);
             const int blockSize = r.i(5);
             // The rectangles overlap in rows 3 to 43; half a block, 2, comes off each end,
             // leaving rows 5 to 41.
             return {cv::getValidDisparityROI(a, b, minDisparity, numberOfDisparities, blockSize)};
         }},
        {"F/cv::validateDisparity@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             // 16 disparities times 16 fixed-point steps make 256.
             cv::Mat& d = r.io(filled(8, 24, CV_16SC1, 6, 0, 16 * 16));
             const cv::Mat& cost = r.in(filled(8, 24, CV_16SC1, 7, 0, 1000));
             const int minDisparity = r.i(0);
             const int numberOfDisparities = r.i(16);
             const int disp12MaxDisp = r.i(1);
             cv::validateDisparity(d, cost, minDisparity, numberOfDisparities, disp12MaxDisp);
             return {};
         }},
        {"F/cv::reprojectImageTo3D@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[bool],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& disp = r.in(filled(6, 8, CV_32FC1, 8, 1, 20));
             cv::Mat& out = r.out();
             // The last row gives W = 0.1 * disparity. At disparity 10, W is 1 and pixel (6, 5)
             // maps to (6 - 4, 5 - 3, 100) = (2, 2, 100).
             const cv::Mat& q = r.in(cv::Mat((cv::Mat_<double>(4, 4) << 1, 0, 0, -4, 0, 1, 0, -3, 0, 0, 0, 100, 0, 0, 0.1, 0)));
             const bool handleMissingValues = r.b(false);
             // Depth -1 leaves the choice to the library, which writes CV_32FC3.
             const int ddepth = r.i(-1);
             cv::reprojectImageTo3D(disp, out, q, handleMissingValues, ddepth);
             return {};
         }},
    };
    return cases;
}

class FreeCalib3dStereoConformance : public libtest::LibraryTest {};

TEST_F(FreeCalib3dStereoConformance, KeysMatchTheLibrary) { runCases(disparityCases()); }

}  // namespace QX_UNIT
}  // namespace
