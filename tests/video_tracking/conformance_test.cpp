// Conformance of the video module's free-function keys of tracking (mean
// shift, the enhanced correlation coefficient, the background subtractors'
// factories, rigid transforms between point sets), each compared with the
// library called directly at every accepted input count (see
// common/conformance.hpp).
#include <opencv2/video.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// Pairs each key with a lambda that makes the same library call directly, and the one test at the
// end runs the whole table through runCases. A lambda takes its inputs from the Run in the order
// in which its key lists the arguments, passes them to the library and returns the results to
// compare. The inputs are bound to named variables one after another, because C++ leaves the
// evaluation order of function arguments open and inputs taken inside the call could come in
// another order.
const std::vector<Case>& trackingCases() {
    static const std::vector<Case> cases = {
        {"F/cv::CamShift@[cv::_InputArray]ConstRef,[cv::Rect_<int>]Ref,[cv::TermCriteria]#[cv::RotatedRect]",
         [](Run& r) -> Vals {
             const cv::Mat& prob = r.in(scene());
             // The window goes in as the start of the search and comes out as the window the
             // search ended on, so the library writes through this reference.
             cv::Rect& window = r.twin(cv::Rect(4, 4, 10, 10));
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 1);
             return {cv::CamShift(prob, window, tc)};
         }},
        {"F/cv::meanShift@[cv::_InputArray]ConstRef,[cv::Rect_<int>]Ref,[cv::TermCriteria]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& prob = r.in(scene());
             cv::Rect& window = r.twin(cv::Rect(4, 4, 10, 10));
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 1);
             return {static_cast<long long>(cv::meanShift(prob, window, tc))};
         }},
        {"F/cv::computeECC@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             // Transposing gives a second image of the same type with other content. The
             // correlation needs two images of one size, so this relies on scene() being square.
             const cv::Mat &a = r.in(scene()), &b = r.in(scene().t());
             r.none();
             return {cv::computeECC(a, b, cv::noArray())};
         }},
        {"F/cv::findTransformECC@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int],[cv::TermCriteria],[cv::_InputArray]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             cv::Mat shifted;
             // The matrix moves the content by 1 pixel in x and 0.5 in y: what is at (10, 10) in
             // the scene lands at (11, 10.5). The search below has this motion to recover.
             cv::warpAffine(scene(), shifted, cv::Mat((cv::Mat_<double>(2, 3) << 1, 0, 1, 0, 1, 0.5)), {32, 32});
             const cv::Mat &a = r.in(scene()), &b = r.in(shifted);
             // The warp is both the first guess and the result. The identity means no motion to
             // start with, and the library refines the 2x3 float matrix in place.
             cv::Mat& warp = r.io(cv::Mat::eye(2, 3, CV_32F));
             const int motionType = r.i(cv::MOTION_TRANSLATION);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 0.001);
             r.none();
             const int gaussFiltSize = r.i(5);
             return {cv::findTransformECC(a, b, warp, motionType, tc, cv::noArray(), gaussFiltSize)};
         }},
        {"F/cv::findTransformECC@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int],[cv::TermCriteria],[cv::_InputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             cv::Mat shifted;
             cv::warpAffine(scene(), shifted, cv::Mat((cv::Mat_<double>(2, 3) << 1, 0, 1, 0, 1, 0.5)), {32, 32});
             const cv::Mat &a = r.in(scene()), &b = r.in(shifted);
             cv::Mat& warp = r.io(cv::Mat::eye(2, 3, CV_32F));
             const int motionType = r.i(cv::MOTION_AFFINE);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, 0.001);
             r.none();
             return {cv::findTransformECC(a, b, warp, motionType, tc, cv::noArray())};
         }},
        // ---- factories: the parameters of the object made ----
        {"F/cv::createBackgroundSubtractorMOG2@[int],[double],[bool]#[cv::Ptr<cv::BackgroundSubtractorMOG2>]",
         [](Run& r) -> Vals {
             const int history = r.i(500);
             const double varThreshold = r.d(16.0);
             const bool detectShadows = r.b(true);
             return {
                 madeObject<cv::BackgroundSubtractorMOG2>("cv::Ptr<cv::BackgroundSubtractorMOG2>", [=](const auto& s) {
                     // The inputs are captured by value, so the check does not depend on the
                     // locals of the enclosing lambda still being there when it runs. The exact
                     // comparison works because 16.0 has the same value as float and as double.
                     return s.getHistory() == history && s.getVarThreshold() == varThreshold &&
                            s.getDetectShadows() == detectShadows;
                 })};
         }},
        {"F/cv::createBackgroundSubtractorKNN@[int],[double],[bool]#[cv::Ptr<cv::BackgroundSubtractorKNN>]",
         [](Run& r) -> Vals {
             const int history = r.i(500);
             const double dist2Threshold = r.d(400.0);
             const bool detectShadows = r.b(true);
             return {
                 madeObject<cv::BackgroundSubtractorKNN>("cv::Ptr<cv::BackgroundSubtractorKNN>", [=](const auto& s) {
                     return s.getHistory() == history && s.getDist2Threshold() == dist2Threshold &&
                            s.getDetectShadows() == detectShadows;
                 })};
         }},
        // ---- rigid transforms between point sets ----
        {"F/cv::estimateRigidTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[bool]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat p = points2(12, 1);
             const cv::Mat &a = r.in(p), &b = r.in(moved(p));
             const bool fullAffine = r.b(true);
             cv::setRNGSeed(11);  // the point subsets come from the library's generator
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
             cv::Mat m = cv::estimateRigidTransform(a, b, fullAffine);
#pragma GCC diagnostic pop
             // The direct call has drawn from the generator, so it is seeded again: a call that
             // follows starts from the same state and draws the same subsets.
             cv::setRNGSeed(11);
             return {m};
         }},
    };
    return cases;
}

class FreeVideoTrackingConformance : public libtest::LibraryTest {};

TEST_F(FreeVideoTrackingConformance, KeysMatchTheLibrary) { runCases(trackingCases()); }

}  // namespace QX_UNIT
}  // namespace
