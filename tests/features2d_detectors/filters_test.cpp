// The keypoint filters, applied to host-side keypoint arrays and compared
// with OpenCV's filters on the same keypoints.
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/features2d.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace ftest;

const std::string kFilter = "MF/static/cv::KeyPointsFilter/";
const std::string kByBorder = kFilter + "runByImageBorder@[" + kVecKeyPoint + "]Ref,[cv::Size_<int>],[int]#[void]";
const std::string kBySize = kFilter + "runByKeypointSize@[" + kVecKeyPoint + "]Ref,[float],[float]#[void]";
const std::string kByMask = kFilter + "runByPixelsMask@[" + kVecKeyPoint + "]Ref,[cv::Mat]ConstRef#[void]";
const std::string kDuplicated = kFilter + "removeDuplicated@[" + kVecKeyPoint + "]Ref#[void]";
const std::string kDuplicatedSorted = kFilter + "removeDuplicatedSorted@[" + kVecKeyPoint + "]Ref#[void]";
const std::string kRetainBest = kFilter + "retainBest@[" + kVecKeyPoint + "]Ref,[int]#[void]";

// Keypoints inside a 320 x 240 image, with exact duplicates and ties.
std::vector<cv::KeyPoint> samples() {
    cv::RNG rng(7);
    std::vector<cv::KeyPoint> k;
    for (int i = 0; i < 150; ++i)
        k.emplace_back(rng.uniform(0.f, 319.f), rng.uniform(0.f, 239.f), rng.uniform(0.5f, 40.f), rng.uniform(0.f, 360.f),
                       rng.uniform(0.f, 1.f), rng.uniform(0, 4), rng.uniform(-1, 3));
    for (int i = 0; i < 30; ++i) k.push_back(k[static_cast<std::size_t>(i * 3)]);
    k.emplace_back(5.f, 5.f, INFINITY);
    k.emplace_back(6.f, 6.f, FLT_MAX);
    return k;
}

class Filters : public libtest::LibraryTest {};

TEST_F(Filters, EachFilterEqualsOpenCVOnTheSameKeypoints) {
    const cv::Size imageSize(300, 200);
    cv::Mat mask(240, 320, CV_8U, cv::Scalar(0));
    cv::circle(mask, cv::Point(160, 120), 80, cv::Scalar(255), -1);
    struct Case {
        const char* name;
        std::string key;
        std::function<std::vector<HArray>(Owned&)> inputs;
        std::function<void(std::vector<cv::KeyPoint>&)> reference;
    };
    const std::vector<Case> cases = {
        {"border", kByBorder, [&](Owned& o) { return std::vector<HArray>{o.lend("cv::Size_<int>", imageSize), i64(10)}; },
         [&](auto& k) { cv::KeyPointsFilter::runByImageBorder(k, imageSize, 10); }},
        {"border 0", kByBorder, [&](Owned& o) { return std::vector<HArray>{o.lend("cv::Size_<int>", imageSize), i64(0)}; },
         [&](auto& k) { cv::KeyPointsFilter::runByImageBorder(k, imageSize, 0); }},
        {"size min", kBySize, [](Owned&) { return std::vector<HArray>{f64(10.5)}; },
         [](auto& k) { cv::KeyPointsFilter::runByKeypointSize(k, 10.5f); }},
        {"size range", kBySize, [](Owned&) { return std::vector<HArray>{f64(4), f64(20.25)}; },
         [](auto& k) { cv::KeyPointsFilter::runByKeypointSize(k, 4.f, 20.25f); }},
        {"mask", kByMask, [&](Owned& o) { return std::vector<HArray>{o.mat(mask)}; },
         [&](auto& k) { cv::KeyPointsFilter::runByPixelsMask(k, mask); }},
        {"duplicates", kDuplicated, [](Owned&) { return std::vector<HArray>{}; },
         [](auto& k) { cv::KeyPointsFilter::removeDuplicated(k); }},
        {"duplicates sorted", kDuplicatedSorted, [](Owned&) { return std::vector<HArray>{}; },
         [](auto& k) { cv::KeyPointsFilter::removeDuplicatedSorted(k); }},
        {"best 25", kRetainBest, [](Owned&) { return std::vector<HArray>{i64(25)}; },
         [](auto& k) { cv::KeyPointsFilter::retainBest(k, 25); }},
        {"best 0", kRetainBest, [](Owned&) { return std::vector<HArray>{i64(0)}; }, [](auto& k) { cv::KeyPointsFilter::retainBest(k, 0); }},
        {"best -1", kRetainBest, [](Owned&) { return std::vector<HArray>{i64(-1)}; },
         [](auto& k) { cv::KeyPointsFilter::retainBest(k, -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned o;
        std::vector<cv::KeyPoint> expected = samples();
        const HArray& kp = keypointArray(o, expected);
        const std::vector<HArray> rest = c.inputs(o);
        std::vector<const HArray*> in = {&kp};
        for (const HArray& h : rest) in.push_back(&h);
        expectSilent(call(c.key, in));
        c.reference(expected);
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        // The host's container keeps the sizes it was made with (none) until
        // the update key.
        EXPECT_TRUE(readContainer(kp).dimensions.empty());
        EXPECT_EQ(readContainer(make("V/cv::KeyPoint/updateQDA", {&kp})).dimensions,
                  (std::vector<std::int64_t>{static_cast<long long>(expected.size())}));
    }
}

// Two inputs give the size filter the largest finite float as its maximum:
// an infinite size goes, the largest finite one stays.
TEST_F(Filters, SizeFilterDefaultsToTheLargestFiniteFloat) {
    Owned o;
    const HArray& kp = keypointArray(o, {cv::KeyPoint(1, 1, INFINITY), cv::KeyPoint(2, 2, FLT_MAX), cv::KeyPoint(3, 3, 1)});
    const HArray minSize = f64(0);
    expectSilent(call(kBySize, {&kp, &minSize}));
    ASSERT_EQ(keypointsIn(kp).size(), 2u);
    EXPECT_EQ(keypointsIn(kp)[0].size, FLT_MAX);
    // Given explicitly, a maximum is narrowed to single precision: 20.25 keeps 20.25.
    const HArray& kp2 = keypointArray(o, {cv::KeyPoint(1, 1, 20.25f), cv::KeyPoint(1, 1, 20.2500019f)});
    const HArray max = f64(20.25);
    expectSilent(call(kBySize, {&kp2, &minSize, &max}));
    EXPECT_EQ(keypointsIn(kp2).size(), 1u);
}

TEST_F(Filters, CountsTypesAndLibraryErrors) {
    Owned o;
    const HArray& kp = keypointArray(o, samples());
    const cv::Size size(300, 200);
    const HArray& s = o.lend("cv::Size_<int>", size);
    const HArray i = i64(3), d = f64(3);
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> silent = {
        {kByBorder, {&kp, &s}}, {kByBorder, {&kp, &s, &i, &i}}, {kBySize, {&kp}}, {kBySize, {&kp, &d, &d, &d}},
        {kByMask, {&kp}},       {kDuplicated, {}},              {kDuplicated, {&kp, &kp}}, {kDuplicatedSorted, {}},
        {kRetainBest, {&kp}},   {kRetainBest, {&kp, &i, &i}}};
    for (const auto& [key, in] : silent) {
        SCOPED_TRACE(key + " with " + std::to_string(in.size()));
        expectSilent(call(key, in));
    }
    EXPECT_EQ(keypointsIn(kp).size(), samples().size());
    expectError(call(kBySize, {&kp, &i}), kHostError, kWrongType);
    expectError(call(kByBorder, {&kp, &s, &d}), kHostError, kWrongType);
    expectError(call(kRetainBest, {&kp, &d}), kHostError, kWrongType);
    // A size handle of another class, a matrix handle of another class.
    const HArray notSize = withFields(s, [](HandleFields& f) { f.classID = classid::of<cv::Point_<int>>; });
    expectError(call(kByBorder, {&kp, &notSize, &i}), kInterface, kAccessViolation);
    const HArray notMat = withFields(s, [](HandleFields& f) { f.classID = kInputArray; });
    expectError(call(kByMask, {&kp, &notMat}), kInterface, kAccessViolation);
    EXPECT_EQ(keypointsIn(kp).size(), samples().size());
    // The library's own checks arrive as its errors and change nothing.
    const HArray lo = f64(5), hi = f64(1);
    expectError(call(kBySize, {&kp, &lo, &hi}), kStd, "minSize <= maxSize");
    EXPECT_EQ(keypointsIn(kp).size(), samples().size());
}

TEST_F(Filters, TheFilterClassHoldsNothing) {
    Owned o;
    const HArray& f = o.make("cv::KeyPointsFilter", "A/cv::KeyPointsFilter");
    EXPECT_EQ(readHandle(f).classID, classid::of<cv::KeyPointsFilter>);
    EXPECT_EQ(readHandle(f).sharedPtrClassID, classid::of<cv::KeyPointsFilter> + 1);
    const HArray& copy = o.make("cv::KeyPointsFilter", "A/cv::KeyPointsFilter@[cv::KeyPointsFilter]ConstRef", {&f});
    EXPECT_NE(readHandle(copy).address, readHandle(f).address);
    const HArray& bare = o.make("cv::Feature2D", "A/cv::Feature2D");
    expectError(call("A/cv::KeyPointsFilter@[cv::KeyPointsFilter]ConstRef", {&bare}), kInterface, kAccessViolation);
    expectSilent(call("A/cv::KeyPointsFilter", {&f}));
}

}  // namespace QX_UNIT
}  // namespace
