// Conformance of the optical-flow free-function keys (the pyramid, the
// pyramidal Lucas-Kanade and Farneback methods), each compared with the
// library called directly at every accepted input count (see
// common/conformance.hpp). The keys whose results cannot be compared that
// way are in functions_test.cpp.
#include <opencv2/video.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// Each entry pairs a key with a lambda that draws the arguments from the Run and makes the same
// call on the library. The draws follow the key's parameter list and go into named locals first,
// because C++ does not fix the order in which the arguments of one call are evaluated. The table
// is a function-local static, so it is built on the first call and the returned reference stays
// valid.
const std::vector<Case>& flowCases() {
    static const std::vector<Case> cases = {
        {"F/cv::buildOpticalFlowPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int],[bool],[int],[int],[bool]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(scene());
             std::vector<cv::Mat>& pyr = r.outVec();
             const cv::Size win = r.size(5, 5);
             const int maxLevel = r.i(2);
             const bool withDerivatives = r.b(true);
             const int pyrBorder = r.i(cv::BORDER_REFLECT_101);
             const int derivBorder = r.i(cv::BORDER_CONSTANT);
             const bool tryReuseInputImage = r.b(true);
             // The int result is widened to the element type of Vals. The two keys below return
             // void, so their lambdas return an empty list.
             return {static_cast<long long>(
                 cv::buildOpticalFlowPyramid(img, pyr, win, maxLevel, withDerivatives, pyrBorder, derivBorder,
                                             tryReuseInputImage))};
         }},
        {"F/cv::calcOpticalFlowPyrLK@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int],[cv::TermCriteria],[int],[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat shifted;
             // The matrix rows (1, 0, 1) and (0, 1, 0.5) move the content one pixel right and half
             // a pixel down, so what lies at (6, 6) lands at (7, 6.5).
             cv::warpAffine(scene(), shifted, cv::Mat((cv::Mat_<double>(2, 3) << 1, 0, 1, 0, 1, 0.5)), {32, 32});
             const cv::Mat &a = r.in(scene()), &b = r.in(shifted);
             // reshape(2) turns the 3x2 single-channel matrix into three rows of two channels, the
             // points (6, 6), (16, 16) and (20, 9).
             const cv::Mat& pts = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 6, 6, 16, 16, 20, 9)).reshape(2));
             // The next points may start empty because flags is 0 below: only
             // OPTFLOW_USE_INITIAL_FLOW makes the tracker read them.
             cv::Mat &next = r.io(cv::Mat()), &status = r.out(), &err = r.out();
             const cv::Size win = r.size(21, 21);
             const int maxLevel = r.i(3);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.01);
             const int flags = r.i(0);
             const double minEigThreshold = r.d(1e-4);
             cv::calcOpticalFlowPyrLK(a, b, pts, next, status, err, win, maxLevel, tc, flags, minEigThreshold);
             return {};
         }},
        {"F/cv::calcOpticalFlowFarneback@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[double],[int],[int],[int],[int],[double],[int]#[void]",
         [](Run& r) -> Vals {
             // Farneback requires two images of one size, so using the transpose as the second
             // image relies on scene() being square.
             const cv::Mat &a = r.in(scene()), &b = r.in(scene().t());
             cv::Mat& flow = r.io(cv::Mat());
             const double pyr_scale = r.d(0.5);
             const int levels = r.i(2);
             const int winsize = r.i(5);
             const int iterations = r.i(2);
             const int poly_n = r.i(5);
             const double poly_sigma = r.d(1.1);
             const int flags = r.i(0);
             cv::calcOpticalFlowFarneback(a, b, flow, pyr_scale, levels, winsize, iterations, poly_n, poly_sigma,
                                          flags);
             return {};
         }},
    };
    return cases;
}

class FreeVideoFlowConformance : public libtest::LibraryTest {};

TEST_F(FreeVideoFlowConformance, KeysMatchTheLibrary) { runCases(flowCases()); }

}  // namespace QX_UNIT
}  // namespace
