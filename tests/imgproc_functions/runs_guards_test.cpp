// Runs of objects given by pointer (fillConvexPoly, HuMoments' fixed array)
// and the refusals that keep host input away from the image-processing
// functions' faults, each shown with the process alive.
#include <climits>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/images.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;

// Each test calls an interface function through its string key with host-side handles, then calls
// OpenCV directly on the same input and compares the results, or expects a particular refusal.
// Objects that the handles refer to live in a local Objects, ClassVector or HostVector, so these
// have to outlive the calls. Calls whose input would make the library fault run through
// survivesInChild, so a missing guard fails one expectation and leaves the suite running. Buffers
// filled beforehand show which elements a call wrote.
const std::string kFillConvex =
    "F/cv::fillConvexPoly@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>]ConstPtr,[int],[cv::Scalar_<double>]ConstRef,[int],[int]#[void]";

class FreeRuns : public libtest::LibraryTest {};

using images::filled;

TEST_F(FreeRuns, ConvexPolygonReadsThePointsOfTheRun) {
    Objects o;
    ClassVector<cv::Point> array("cv::Point_<int>", 4);
    array.vector() = {{1, 1}, {12, 2}, {14, 11}, {3, 13}};
    cv::Mat& img = o.make<cv::Mat>(cv::Mat::zeros(16, 16, CV_8UC1));
    HArray imgH = o.io(img), run = array.element(0), n = i64(4), color = o.scalar(200);
    expectSilent(call(kFillConvex, {&imgH, &run, &n, &color}));
    cv::Mat expected = cv::Mat::zeros(16, 16, CV_8UC1);
    cv::fillConvexPoly(expected, array.vector().data(), 4, cv::Scalar(200));
    EXPECT_TRUE(sameMat(img, expected));
    // The run holds four points, so a count of 5 from element 0 reads one past it, while -2 is
    // refused as a size before any range matters.
    HArray five = i64(5), negative = i64(-2), lineType = i64(8), shift = i64(0),
           null = nullHandle(classid::of<cv::Point>);
    // A handle to element 1 leaves three points, so the same count of 4 that was accepted from
    // element 0 now ends at 1 + 4 = 5, past the array's four.
    HArray fromSecond = array.element(1);
    EXPECT_TRUE(refusedWith(call(kFillConvex, {&imgH, &fromSecond, &n, &color}), errors::kIndexOutOfRange));
    EXPECT_TRUE(refusedWith(call(kFillConvex, {&imgH, &run, &five, &color, &lineType}), errors::kIndexOutOfRange));
    EXPECT_TRUE(refusedWith(call(kFillConvex, {&imgH, &run, &negative, &color, &lineType, &shift}), errors::kInvalidSize));
    EXPECT_TRUE(refusedWith(call(kFillConvex, {&imgH, &null, &n, &color}), errors::kNullObject));
    // Vertices 2^31 rows apart make the library's edge stepping divide by 0.
    ClassVector<cv::Point> apart("cv::Point_<int>", 3);
    // Each coordinate fits in int. Only the distance 2^30 + 2^30 = 2147483648 passes INT_MAX by
    // one, and twice it, 2^32, wraps to 0 in 32 bits.
    apart.vector() = {{5, -(1 << 30)}, {5, 1 << 30}, {6, 0}};
    HArray apartRun = apart.element(0), three = i64(3);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kFillConvex, {&imgH, &apartRun, &three, &color}),
                           "InvalidArgument: the convex polygon at shift 0 spans rows -1073741824 to 1073741824, more than "
                           "2147483647 apart: the fill divides by twice their distance in int");
    }));
}

// A fixed array of seven elements is a container that holds at least seven.
TEST_F(FreeRuns, HuMomentsNeedSevenElements) {
    const std::string key = "F/cv::HuMoments@[cv::Moments]ConstRef,[double]Arr7#[void]";
    Objects o;
    cv::Moments& m = o.make<cv::Moments>(cv::moments(filled(8, 8, CV_8UC1, 2)));
    HArray mh = o.handle(m);
    // The fill values are the evidence: six must still be all zeros after the refusal, and the
    // eighth -1 must survive a call that writes seven values.
    HostVector<double> six("double", std::vector<double>(6, 0.0)), eight("double", std::vector<double>(8, -1.0));
    EXPECT_TRUE(refusedWith(call(key, {&mh, &six.container()}), errors::kInvalidSize));
    EXPECT_EQ(six.vector(), std::vector<double>(6, 0.0));
    expectSilent(call(key, {&mh, &eight.container()}));
    double hu[7];
    cv::HuMoments(m, hu);
    // The comparison is of bytes, 7 * 8 = 56 of them, so the two results must agree in each bit,
    // not just within a tolerance.
    EXPECT_EQ(std::memcmp(eight.vector().data(), hu, sizeof hu), 0);
    EXPECT_EQ(eight.vector()[7], -1.0);
}

// ---- refusals before the image library's faults ----------------------------------

class FreeGuards : public libtest::LibraryTest {};

// A mode outside the library's four skips the models' initialisation and the
// mask's check, which are used all the same. An omitted mode is the
// declaration's evaluation, with the models a first call learnt.
TEST_F(FreeGuards, SegmentationTakesOneOfTheFourModes) {
    const std::string key =
        "F/cv::grabCut@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Rect_<int>],[cv::_InputOutputArray]"
        "ConstRef,[cv::_InputOutputArray]ConstRef,[int],[int]#[void]";
    Objects o;
    const cv::Mat img = filled(24, 24, CV_8UC3, 24);
    cv::Mat &mask = o.make<cv::Mat>(), &bgd = o.make<cv::Mat>(), &fgd = o.make<cv::Mat>();
    HArray im = o.in(img), m = o.io(mask), box = o.rect(4, 4, 14, 14), b = o.io(bgd), f = o.io(fgd), once = i64(1);
    // -1 and 4 are the direct neighbours of the valid range 0 to 3, and INT_MAX is the far end of
    // int.
    for (long long mode : {-1LL, 4LL, static_cast<long long>(INT_MAX)}) {
        SCOPED_TRACE(mode);
        HArray md = i64(mode);
        const std::string reason = "InvalidArgument: mode " + std::to_string(mode) +
                                   " is none of grabCut's four, GC_INIT_WITH_RECT (0) to GC_EVAL_FREEZE_MODEL (3): with "
                                   "another the models and the mask are used without being set up or checked";
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&im, &m, &box, &b, &f, &once, &md}), reason); }));
    }
    // With one thread, both sides do their work in the same order and draw from the same thread's
    // random generator.
    cv::setNumThreads(1);
    cv::Mat expectedMask, expectedBgd, expectedFgd;
    HArray byRect = i64(cv::GC_INIT_WITH_RECT);
    // Initialisation by rectangle clusters the pixels with random starts, so the seed is set again
    // before the direct call; otherwise that call would continue from the state this one leaves.
    cv::setRNGSeed(25);
    expectSilent(call(key, {&im, &m, &box, &b, &f, &once, &byRect}));
    cv::setRNGSeed(25);
    cv::grabCut(img, expectedMask, cv::Rect(4, 4, 14, 14), expectedBgd, expectedFgd, 1, cv::GC_INIT_WITH_RECT);
    // This call depends on the one by rectangle: it reads the mask and both models left in m, b
    // and f. The direct side has to go through the same two steps in the same order.
    expectSilent(call(key, {&im, &m, &box, &b, &f, &once}));
    cv::grabCut(img, expectedMask, cv::Rect(4, 4, 14, 14), expectedBgd, expectedFgd, 1);
    EXPECT_TRUE(sameMat(mask, expectedMask));
    EXPECT_TRUE(sameMat(bgd, expectedBgd));
    EXPECT_TRUE(sameMat(fgd, expectedFgd));
}

}  // namespace QX_UNIT
}  // namespace
