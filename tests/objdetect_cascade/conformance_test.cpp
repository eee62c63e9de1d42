// Conformance of objdetect's free-function keys (the rectangle grouping the
// detectors use, the face-detection mask generator's factory), each compared
// with the library called directly at every accepted input count (see
// common/conformance.hpp).
#include <opencv2/objdetect.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// Builds a table that pairs each key string with a lambda calling the same OpenCV function
// directly, and one test hands the whole table to runCases. A lambda takes its arguments from the
// Run in the order of the key's parameters, then makes the call. The grouping functions return
// void and rewrite their vectors in place, so those lambdas return an empty Vals; the factory
// returns a Custom check instead. A new overload needs only a new entry here.
const std::vector<Case>& cascadeCases() {
    static const std::vector<Case> cases = {
        {"F/cv::groupRectangles@[std::__1::vector<cv::Rect_<int>, std::__1::allocator<cv::Rect_<int>>>]Ref,[int],[double]#[void]",
         [](Run& r) -> Vals {
             // With threshold 1 and eps 0.2 the first three rectangles group: their edges differ
             // by at most 1, within 0.2 * (10 + 10) / 2 = 2. They average to {0, 1, 10, 10}. The
             // fourth stands alone, and a group of 1 does not exceed the threshold, so it is
             // dropped.
             auto& rects = r.classVecTwin<cv::Rect>("cv::Rect_<int>", {{0, 0, 10, 10}, {1, 1, 10, 10}, {0, 1, 11, 10}, {40, 40, 5, 5}});
             const int groupThreshold = r.i(1);
             const double eps = r.d(0.2);
             cv::groupRectangles(rects, groupThreshold, eps);
             return {};
         }},
        {"F/cv::groupRectangles@[std::__1::vector<cv::Rect_<int>, std::__1::allocator<cv::Rect_<int>>>]Ref,[std::__1::vector<int, std::__1::allocator<int>>]Ref,[int],[double]#[void]",
         [](Run& r) -> Vals {
             auto& rects = r.classVecTwin<cv::Rect>("cv::Rect_<int>", {{0, 0, 10, 10}, {1, 1, 10, 10}, {0, 1, 11, 10}, {40, 40, 5, 5}});
             // Starts empty because this overload only writes it: the group kept gets its member
             // count, 3.
             auto& weights = r.vecTwin<int>("int", {});
             const int groupThreshold = r.i(1);
             const double eps = r.d(0.2);
             cv::groupRectangles(rects, weights, groupThreshold, eps);
             return {};
         }},
        {"F/cv::groupRectangles@[std::__1::vector<cv::Rect_<int>, std::__1::allocator<cv::Rect_<int>>>]Ref,[std::__1::vector<int, std::__1::allocator<int>>]Ref,[std::__1::vector<double, std::__1::allocator<double>>]Ref,[int],[double]#[void]",
         [](Run& r) -> Vals {
             auto& rects = r.classVecTwin<cv::Rect>("cv::Rect_<int>", {{0, 0, 10, 10}, {1, 1, 10, 10}, {0, 1, 11, 10}, {40, 40, 5, 5}});
             // Here the threshold is held against a group's highest level, not its size, so the
             // lone rectangle with level 3 is kept. The group of three takes level 2 and that
             // entry's weight, 1.5.
             auto& levels = r.vecTwin<int>("int", {1, 2, 1, 3});
             auto& weights = r.vecTwin<double>("double", {0.5, 1.5, 0.25, 2.0});
             const int groupThreshold = r.i(1);
             const double eps = r.d(0.2);
             cv::groupRectangles(rects, levels, weights, groupThreshold, eps);
             return {};
         }},
        {"F/cv::groupRectangles_meanshift@[std::__1::vector<cv::Rect_<int>, std::__1::allocator<cv::Rect_<int>>>]Ref,[std::__1::vector<double, std::__1::allocator<double>>]Ref,[std::__1::vector<double, std::__1::allocator<double>>]Ref,[double],[cv::Size_<int>]#[void]",
         [](Run& r) -> Vals {
             auto& rects = r.classVecTwin<cv::Rect>("cv::Rect_<int>", {{0, 0, 64, 128}, {2, 1, 64, 128}, {90, 90, 64, 128}});
             // Weights and scales run parallel to the rectangles, so all three lists must keep the
             // same length.
             auto& weights = r.vecTwin<double>("double", {1.0, 0.8, 0.6});
             auto& scales = r.vecTwin<double>("double", {1.0, 1.0, 1.2});
             const double detectThreshold = r.d(0.0);
             const cv::Size winDetSize = r.size(64, 128);
             cv::groupRectangles_meanshift(rects, weights, scales, detectThreshold, winDetSize);
             return {};
         }},
        // ---- factories: the parameters of the object made ----
        {"F/cv::createFaceDetectionMaskGenerator#[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]",
         [](Run&) -> Vals {
             // Two calls may make distinct objects, so only whether each pointer is empty is
             // compared, not its address.
             return {Custom{"cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>", [](const HArray& h) {
                                // This build has no mask generator: the pointer is empty, as the library's.
                                return bool(objectOf<cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>>(h)) ==
                                       bool(cv::createFaceDetectionMaskGenerator());
                            }}};
         }},
    };
    return cases;
}

class FreeObjdetectCascadeConformance : public libtest::LibraryTest {};

TEST_F(FreeObjdetectCascadeConformance, KeysMatchTheLibrary) { runCases(cascadeCases()); }

}  // namespace QX_UNIT
}  // namespace
