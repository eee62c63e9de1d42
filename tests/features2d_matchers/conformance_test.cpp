// Conformance of the matching free-function keys of features2d (drawn
// matches, the recall and nearest point of a recall-precision curve), each
// compared with the library called directly at every accepted input count
// (see common/conformance.hpp).
#include <opencv2/features2d.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// The table is a function-local static, built on the first call and returned by reference, so it
// outlives the run that walks it. Each case pairs a key with a lambda that draws its inputs from
// the Run in the order of the key's bracketed argument types and hands back the result as
// comparable values; a void key returns an empty list.
const std::vector<Case>& matchCases() {
    static const std::vector<Case> cases = {
        {"F/cv::getRecall@[std::__1::vector<cv::Point_<float>, std::__1::allocator<cv::Point_<float>>>]ConstRef,[float]#[float]",
         [](Run& r) -> Vals {
             // Points are taken as (x, y) with x compared against the precision. For 0.5 the
             // distances are 0.4, 0.1 and 0.2, so point 1 is nearest and its y, 0.5, is the
             // recall.
             const auto& curve = r.classVec<cv::Point2f>("cv::Point_<float>", {{0.1f, 0.2f}, {0.4f, 0.5f}, {0.7f, 0.9f}});
             const float l_precision = r.d(0.5);
             return {static_cast<double>(cv::getRecall(curve, l_precision))};
         }},
        {"F/cv::getNearestPoint@[std::__1::vector<cv::Point_<float>, std::__1::allocator<cv::Point_<float>>>]ConstRef,[float]#[int]",
         [](Run& r) -> Vals {
             const auto& curve = r.classVec<cv::Point2f>("cv::Point_<float>", {{0.1f, 0.2f}, {0.4f, 0.5f}, {0.7f, 0.9f}});
             const float l_precision = r.d(0.5);
             // The same curve and precision as above give the position of the nearest point, here
             // 1, and not its recall.
             return {static_cast<long long>(cv::getNearestPoint(curve, l_precision))};
         }},
        {"F/cv::drawMatches@[cv::_InputArray]ConstRef,[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]ConstRef,[cv::_InputArray]ConstRef,[std::__1::vector<cv::KeyPoint, std::__1::allocator<cv::KeyPoint>>]ConstRef,[std::__1::vector<cv::DMatch, std::__1::allocator<cv::DMatch>>]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Scalar_<double>]ConstRef,[cv::Scalar_<double>]ConstRef,[std::__1::vector<char, std::__1::allocator<char>>]ConstRef,[cv::DrawMatchesFlags]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             const auto& k1 = r.classVec<cv::KeyPoint>("cv::KeyPoint", {{5, 5, 3}, {20, 12, 5}});
             // The second image is the transpose of the first, so a point (20, 12) there lies at
             // (12, 20) here, as the second keypoint of each list does.
             const cv::Mat& b = r.in(scene().t());
             const auto& k2 = r.classVec<cv::KeyPoint>("cv::KeyPoint", {{6, 4, 3}, {12, 20, 5}});
             const auto& m = r.classVec<cv::DMatch>("cv::DMatch", {{0, 0, 1.0f}, {1, 1, 2.0f}});
             // The output starts empty, so drawMatches allocates it; the drawn image, and not a
             // return value, is the result.
             cv::Mat& out = r.io(cv::Mat());
             // A colour of -1 in each channel asks OpenCV for random colours, which is why the
             // drawing below runs inside seeded().
             const cv::Scalar matchColor = r.scalar(-1, -1, -1, -1);
             const cv::Scalar singlePointColor = r.scalar(-1, -1, -1, -1);
             // An empty mask draws all the matches.
             const auto& mask = r.vec<char>("char", {});
             const cv::DrawMatchesFlags flags = r.i(cv::DrawMatchesFlags::DEFAULT);
             seeded([&] { cv::drawMatches(a, k1, b, k2, m, out, matchColor, singlePointColor, mask, flags); });
             return {};
         }},
    };
    return cases;
}

class FreeFeatures2dMatchersConformance : public libtest::LibraryTest {};

TEST_F(FreeFeatures2dMatchersConformance, KeysMatchTheLibrary) { runCases(matchCases()); }

}  // namespace QX_UNIT
}  // namespace
