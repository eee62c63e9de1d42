// The rectangle grouping free functions the detectors use, by mean shift
// and by levels and weights: vectors shorter than the rectangles they
// describe are refused, each shown with the process alive; vectors as long
// run as the library runs them.
#include <opencv2/objdetect.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/reasons.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;

class FreeGuards : public libtest::LibraryTest {};

TEST_F(FreeGuards, GroupingByMeanShiftNeedsAWeightAndAScalePerRectangle) {
    const std::string key =
        "F/cv::groupRectangles_meanshift@[std::__1::vector<cv::Rect_<int>, std::__1::allocator<cv::Rect_<int>>>]Ref,"
        "[std::__1::vector<double, std::__1::allocator<double>>]Ref,[std::__1::vector<double, "
        "std::__1::allocator<double>>]Ref,[double],[cv::Size_<int>]#[void]";
    ClassVector<cv::Rect> rects("cv::Rect_<int>", 3);
    rects.vector() = {{0, 0, 10, 10}, {1, 1, 10, 10}, {30, 30, 8, 8}};
    for (int shortOne = 0; shortOne < 2; ++shortOne) {
        HostVector<double> weights("double", shortOne == 0 ? std::vector<double>{1, 1} : std::vector<double>{1, 1, 1});
        HostVector<double> scales("double", shortOne == 1 ? std::vector<double>{1} : std::vector<double>{1, 1, 1});
        const std::string refusal = reasons::text(
            "IndexOutOfRange: foundWeights (%zu) and foundScales (%zu) must each hold one entry per rectangle of "
            "rectList (3): mean-shift grouping reads one of each per rectangle",
            weights.vector().size(), scales.vector().size());
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, {&rects.container(), &weights.container(), &scales.container()}), refusal);
        }));
    }
}

// With reject levels and level weights both given, grouping reads one of each
// per rectangle: shorter vectors are refused; as long ones, or a threshold of
// 0 (no grouping), run as the library runs them, with and without eps.
TEST_F(FreeGuards, GroupingByLevelsNeedsALevelAndAWeightPerRectangle) {
    const std::string key =
        "F/cv::groupRectangles@[std::__1::vector<cv::Rect_<int>, std::__1::allocator<cv::Rect_<int>>>]Ref,"
        "[std::__1::vector<int, std::__1::allocator<int>>]Ref,[std::__1::vector<double, "
        "std::__1::allocator<double>>]Ref,[int],[double]#[void]";
    const std::vector<cv::Rect> rects = {{0, 0, 10, 10}, {1, 1, 10, 10}, {30, 30, 8, 8}, {31, 30, 8, 8}};
    const struct {
        std::size_t levels, weights;
        int threshold;
        bool withEps, refused;
    } cases[] = {
        {3, 4, 1, false, true}, {4, 1, 1, true, true},   {4, 4, 1, false, false},
        {4, 4, 1, true, false}, {2, 2, 0, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.levels << " levels, " << k.weights << " weights, threshold " << k.threshold);
        ClassVector<cv::Rect> r("cv::Rect_<int>", rects.size());
        r.vector() = rects;
        HostVector<int> levels("int", std::vector<int>(k.levels, 2));
        HostVector<double> weights("double", std::vector<double>(k.weights, 0.5));
        HArray threshold = i64(k.threshold), eps = f64(0.3);
        std::vector<const HArray*> in{&r.container(), &levels.container(), &weights.container(), &threshold};
        if (k.withEps) in.push_back(&eps);
        if (k.refused) {
            const std::string refusal = reasons::text(
                "IndexOutOfRange: rejectLevels (%zu) and levelWeights (%zu) must each hold one entry per rectangle of "
                "rectList (4): the grouping reads one of each per rectangle",
                k.levels, k.weights);
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), refusal); }));
            continue;
        }
        std::vector<cv::Rect> expected = rects;
        std::vector<int> expectedLevels(k.levels, 2);
        std::vector<double> expectedWeights(k.weights, 0.5);
        if (k.withEps)
            cv::groupRectangles(expected, expectedLevels, expectedWeights, k.threshold, 0.3);
        else
            cv::groupRectangles(expected, expectedLevels, expectedWeights, k.threshold);
        expectSilent(call(key, in));
        EXPECT_EQ(r.vector(), expected);
        EXPECT_EQ(levels.vector(), expectedLevels);
        EXPECT_EQ(weights.vector(), expectedWeights);
    }
}

}  // namespace QX_UNIT
}  // namespace
