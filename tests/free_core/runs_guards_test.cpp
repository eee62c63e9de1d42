// Runs of objects given by pointer (merge, hconcat, vconcat, split,
// calcCovarMatrix, fillConvexPoly) and the refusals that keep host input
// away from the image library's faults, each shown with the process alive.
#include <climits>
#include <limits>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/video.hpp>

#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/outcomes.hpp"
#include "free_core/follows.hpp"
#include "free_core/objects.hpp"

namespace {

using namespace errors;
using namespace freetest;

const std::string kMerge = "F/cv::merge@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";
const std::string kHconcat = "F/cv::hconcat@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";
const std::string kVconcat = "F/cv::vconcat@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";
const std::string kSplit = "F/cv::split@[cv::Mat]ConstRef,[cv::Mat]Ptr#[void]";
const std::string kCovar = "F/cv::calcCovarMatrix@[cv::Mat]ConstPtr,[int],[cv::Mat]Ref,[cv::Mat]Ref,[int],[int]#[void]";
const std::string kFillConvex =
    "F/cv::fillConvexPoly@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>]ConstPtr,[int],[cv::Scalar_<double>]ConstRef,[int],[int]#[void]";

class FreeRuns : public libtest::LibraryTest {};

cv::Mat filled(int rows, int cols, int type, int seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 200);
    return m;
}

using RunFn = void (*)(const cv::Mat*, size_t, cv::OutputArray);

// merge, hconcat and vconcat: runs from an element of a host-side array and
// of a lone matrix, against the library over the same matrices; counts past
// the run and runs that are no run are refused.
TEST_F(FreeRuns, MatrixRunsReadTheElementsFromTheHandleOn) {
    const struct {
        const std::string& key;
        RunFn direct;
    } kinds[] = {{kMerge, [](const cv::Mat* m, size_t n, cv::OutputArray d) { cv::merge(m, n, d); }},
                 {kHconcat, [](const cv::Mat* m, size_t n, cv::OutputArray d) { cv::hconcat(m, n, d); }},
                 {kVconcat, [](const cv::Mat* m, size_t n, cv::OutputArray d) { cv::vconcat(m, n, d); }}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.key);
        Objects o;
        ClassVector<cv::Mat> array("cv::Mat", 3);
        for (int i = 0; i < 3; ++i) array.vector()[i] = filled(4, 5, CV_8UC1, i + 1);
        for (long long first : {0LL, 1LL, 2LL}) {
            for (long long count = 1; count <= 3 - first; ++count) {
                SCOPED_TRACE(testing::Message() << "from " << first << ", " << count);
                HArray run = array.element(first), n = i64(count);
                cv::Mat& got = o.make<cv::Mat>();
                HArray dst = o.out(got);
                expectSilent(call(kind.key, {&run, &n, &dst}));
                cv::Mat expected;
                kind.direct(&array.vector()[first], count, expected);
                EXPECT_TRUE(sameMat(got, expected));
            }
            HArray run = array.element(first), past = i64(4 - first), wrapped = i64(-1);
            cv::Mat& got = o.make<cv::Mat>();
            HArray dst = o.out(got);
            EXPECT_TRUE(refusedWith(call(kind.key, {&run, &past, &dst}), kIndexOutOfRange));
            EXPECT_TRUE(refusedWith(call(kind.key, {&run, &wrapped, &dst}), kIndexOutOfRange));
        }
        // A lone matrix is a run of one.
        cv::Mat& lone = o.make<cv::Mat>(filled(3, 3, CV_8UC1, 9));
        HArray loneHandle = o.mat(lone), one1 = i64(1), two = i64(2);
        cv::Mat& got = o.make<cv::Mat>();
        HArray dst = o.out(got);
        expectSilent(call(kind.key, {&loneHandle, &one1, &dst}));
        cv::Mat expected;
        kind.direct(&lone, 1, expected);
        EXPECT_TRUE(sameMat(got, expected));
        EXPECT_TRUE(refusedWith(call(kind.key, {&loneHandle, &two, &dst}), kIndexOutOfRange));
        // Address 0 is no run; the array's container is not a matrix handle.
        HArray null = nullHandle(classid::of<cv::Mat>);
        EXPECT_TRUE(refusedWith(call(kind.key, {&null, &one1, &dst}), kNullObject));
        expectError(call(kind.key, {&array.container(), &one1, &dst}), kInterface, kAccessViolation);
    }
}

TEST_F(FreeRuns, SplitWritesOneMatrixPerChannelIntoTheRun) {
    Objects o;
    cv::Mat& src = o.make<cv::Mat>(filled(4, 6, CV_8UC3, 3));
    HArray srcHandle = o.mat(src);
    ClassVector<cv::Mat> array("cv::Mat", 4);
    HArray first = array.element(0);
    expectSilent(call(kSplit, {&srcHandle, &first}));
    std::vector<cv::Mat> expected;
    cv::split(src, expected);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameMat(array.vector()[i], expected[i])) << i;
    EXPECT_TRUE(array.vector()[3].empty());
    HArray second = array.element(1);  // three of the four elements remain
    expectSilent(call(kSplit, {&srcHandle, &second}));
    HArray last = array.element(2);  // two remain
    EXPECT_TRUE(refusedWith(call(kSplit, {&srcHandle, &last}), kIndexOutOfRange));
    cv::Mat& lone = o.make<cv::Mat>();
    HArray loneHandle = o.mat(lone);
    EXPECT_TRUE(refusedWith(call(kSplit, {&srcHandle, &loneHandle}), kIndexOutOfRange));
    cv::Mat& gray = o.make<cv::Mat>(filled(2, 2, CV_8UC1, 4));
    HArray grayHandle = o.mat(gray);
    expectSilent(call(kSplit, {&grayHandle, &loneHandle}));
    EXPECT_TRUE(sameMat(lone, gray));
    HArray null = nullHandle(classid::of<cv::Mat>);
    EXPECT_TRUE(refusedWith(call(kSplit, {&srcHandle, &null}), kNullObject));
    expectError(call(kSplit, {&srcHandle, &array.container()}), kInterface, kAccessViolation);
}

TEST_F(FreeRuns, CovarianceReadsTheSamplesOfTheRun) {
    Objects o;
    ClassVector<cv::Mat> array("cv::Mat", 3);
    for (int i = 0; i < 3; ++i) array.vector()[i] = filled(1, 4, CV_32FC1, 10 + i);
    cv::Mat &covar = o.make<cv::Mat>(), &mean = o.make<cv::Mat>();
    HArray run = array.element(0), n = i64(3), covarH = o.mat(covar), meanH = o.mat(mean);
    HArray flags = i64(cv::COVAR_NORMAL | cv::COVAR_ROWS), ctype = i64(CV_64F);
    expectSilent(call(kCovar, {&run, &n, &covarH, &meanH, &flags}));
    cv::Mat ec, em;
    cv::calcCovarMatrix(array.vector().data(), 3, ec, em, cv::COVAR_NORMAL | cv::COVAR_ROWS);
    EXPECT_TRUE(sameMat(covar, ec));
    EXPECT_TRUE(sameMat(mean, em));
    HArray four = i64(4), negative = i64(-1), null = nullHandle(classid::of<cv::Mat>);
    EXPECT_TRUE(refusedWith(call(kCovar, {&run, &four, &covarH, &meanH, &flags}), kIndexOutOfRange));
    EXPECT_TRUE(refusedWith(call(kCovar, {&run, &negative, &covarH, &meanH, &flags, &ctype}), kInvalidSize));
    EXPECT_TRUE(refusedWith(call(kCovar, {&null, &n, &covarH, &meanH, &flags}), kNullObject));
}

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
    HArray five = i64(5), negative = i64(-2), lineType = i64(8), shift = i64(0),
           null = nullHandle(classid::of<cv::Point>);
    HArray fromSecond = array.element(1);
    EXPECT_TRUE(refusedWith(call(kFillConvex, {&imgH, &fromSecond, &n, &color}), kIndexOutOfRange));
    EXPECT_TRUE(refusedWith(call(kFillConvex, {&imgH, &run, &five, &color, &lineType}), kIndexOutOfRange));
    EXPECT_TRUE(refusedWith(call(kFillConvex, {&imgH, &run, &negative, &color, &lineType, &shift}), kInvalidSize));
    EXPECT_TRUE(refusedWith(call(kFillConvex, {&imgH, &null, &n, &color}), kNullObject));
    // Vertices 2^31 rows apart make the library's edge stepping divide by 0.
    ClassVector<cv::Point> apart("cv::Point_<int>", 3);
    apart.vector() = {{5, -(1 << 30)}, {5, 1 << 30}, {6, 0}};
    HArray apartRun = apart.element(0), three = i64(3);
    EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(kFillConvex, {&imgH, &apartRun, &three, &color}), kInvalidArgument); }));
}

// A fixed array of seven elements is a container that holds at least seven.
TEST_F(FreeRuns, HuMomentsNeedSevenElements) {
    const std::string key = "F/cv::HuMoments@[cv::Moments]ConstRef,[double]Arr7#[void]";
    Objects o;
    cv::Moments& m = o.make<cv::Moments>(cv::moments(filled(8, 8, CV_8UC1, 2)));
    HArray mh = o.handle(m);
    HostVector<double> six("double", std::vector<double>(6, 0.0)), eight("double", std::vector<double>(8, -1.0));
    EXPECT_TRUE(refusedWith(call(key, {&mh, &six.container()}), kInvalidSize));
    EXPECT_EQ(six.vector(), std::vector<double>(6, 0.0));
    expectSilent(call(key, {&mh, &eight.container()}));
    double hu[7];
    cv::HuMoments(m, hu);
    EXPECT_EQ(std::memcmp(eight.vector().data(), hu, sizeof hu), 0);
    EXPECT_EQ(eight.vector()[7], -1.0);
}

// ---- refusals before the image library's faults ----------------------------------

class FreeGuards : public libtest::LibraryTest {};

const std::string kPyrLK =
    "F/cv::calcOpticalFlowPyrLK@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
    "[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int],"
    "[cv::TermCriteria],[int],[double]#[void]";

TEST_F(FreeGuards, CentringNeedsAThreeByThreeCameraMatrix) {
    const std::string key = "F/cv::getDefaultNewCameraMatrix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[bool]#[cv::Mat]";
    Objects o;
    HArray size = o.size(10, 8), yes = i64(1), no = i64(0);
    for (const cv::Mat& k : {cv::Mat(), cv::Mat(cv::Mat::eye(2, 2, CV_64F)), cv::Mat(cv::Mat::eye(1, 9, CV_64F))}) {
        HArray camera = o.in(k);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&camera, &size, &yes}), kInvalidArgument); }));
    }
    // Without centring, and centring a 3x3 matrix, run as the library does.
    const cv::Mat k = cv::Mat((cv::Mat_<double>(3, 3) << 5, 0, 1, 0, 6, 2, 0, 0, 1));
    HArray camera = o.in(k);
    for (const HArray* centre : {&no, &yes}) {
        HArray result = one(call(key, {&camera, &size, centre}));
        EXPECT_TRUE(sameMat(objectOf<cv::Mat>(result), cv::getDefaultNewCameraMatrix(k, {10, 8}, centre == &yes)));
        release("cv::Mat", result);
    }
    HArray small = o.in(cv::Mat::eye(2, 2, CV_64F));
    HArray result = one(call(key, {&small, &size, &no}));
    release("cv::Mat", result);
}

TEST_F(FreeGuards, PyramidalFlowNeedsBothImages) {
    const std::string& key = kPyrLK;
    Objects o;
    const cv::Mat img = filled(24, 24, CV_8UC1, 5);
    const cv::Mat pts = cv::Mat((cv::Mat_<float>(2, 2) << 8, 8, 12, 14));
    for (int emptyOne = 0; emptyOne < 3; ++emptyOne) {
        SCOPED_TRACE(emptyOne);
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        std::vector<cv::Mat>& noLevels = o.make<std::vector<cv::Mat>>();
        HArray prevH = emptyOne == 0 ? o.in(cv::Mat()) : o.in(img);
        HArray nextH = emptyOne == 1 ? o.in(cv::Mat()) : emptyOne == 2 ? o.inVec(noLevels) : o.in(img);
        HArray ptsH = o.in(pts), nextPts = o.io(next), st = o.out(status), er = o.out(err);
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, {&prevH, &nextH, &ptsH, &nextPts, &st, &er}), kEmptyArray);
        }));
    }
    // A pyramid whose level lacks the window-sized border the tracker reads
    // past its edges (a plain matrix as its only level) is refused.
    {
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        std::vector<cv::Mat>& bare = o.make<std::vector<cv::Mat>>();
        bare = {img.clone()};
        HArray prevH = o.inVec(bare), nextH = o.in(img), ptsH = o.in(pts), nextPts = o.io(next), st = o.out(status),
               er = o.out(err);
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, {&prevH, &nextH, &ptsH, &nextPts, &st, &er}), kInvalidArgument);
        }));
    }
    // The library's own pyramids track as the library does.
    {
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        std::vector<cv::Mat>& pyramid = o.make<std::vector<cv::Mat>>();
        cv::buildOpticalFlowPyramid(img, pyramid, cv::Size(21, 21), 3);
        HArray prevH = o.inVec(pyramid), nextH = o.in(img), ptsH = o.in(pts), nextPts = o.io(next),
               st = o.out(status), er = o.out(err);
        expectSilent(call(key, {&prevH, &nextH, &ptsH, &nextPts, &st, &er}));
        cv::Mat en, es, ee;
        cv::calcOpticalFlowPyrLK(pyramid, img, pts, en, es, ee);
        EXPECT_TRUE(sameMat(next, en));
        EXPECT_TRUE(sameMat(status, es));
    }
    // With both images the flow is the library's.
    cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
    HArray prevH = o.in(img), nextH = o.in(img), ptsH = o.in(pts), nextPts = o.io(next), st = o.out(status),
           er = o.out(err);
    expectSilent(call(key, {&prevH, &nextH, &ptsH, &nextPts, &st, &er}));
    cv::Mat en, es, ee;
    cv::calcOpticalFlowPyrLK(img, img, pts, en, es, ee);
    EXPECT_TRUE(sameMat(next, en));
    EXPECT_TRUE(sameMat(status, es));
    EXPECT_TRUE(sameMat(err, ee));
}

// The pyramid is checked against the window and highest level given (the
// declaration's where omitted): the library's pyramid for a 21-pixel window
// has no border for a 31-pixel one at any level; with its own window it
// tracks as the library does.
TEST_F(FreeGuards, PyramidalFlowChecksThePyramidAgainstTheSettingsGiven) {
    const std::string& key = kPyrLK;
    Objects o;
    const cv::Mat img = filled(48, 48, CV_8UC1, 26);
    const cv::Mat pts = cv::Mat((cv::Mat_<float>(2, 2) << 16, 16, 24, 28));
    std::vector<cv::Mat>& pyramid = o.make<std::vector<cv::Mat>>();
    cv::buildOpticalFlowPyramid(img, pyramid, cv::Size(21, 21), 3);
    const struct {
        int window, maxLevel;
        bool givesLevel, refused;
    } cases[] = {{31, 3, false, true}, {31, 1, true, true}, {21, 3, false, false}, {21, 2, true, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.window << (k.givesLevel ? ", level given" : ""));
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        HArray prevH = o.inVec(pyramid), nextH = o.in(img), ptsH = o.in(pts), nextPts = o.io(next), st = o.out(status),
               er = o.out(err), win = o.size(k.window, k.window), level = i64(k.maxLevel);
        std::vector<const HArray*> in{&prevH, &nextH, &ptsH, &nextPts, &st, &er, &win};
        if (k.givesLevel) in.push_back(&level);
        if (k.refused) {
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), kInvalidArgument); }));
            continue;
        }
        expectSilent(call(key, in));
        cv::Mat en, es, ee;
        cv::calcOpticalFlowPyrLK(pyramid, img, pts, en, es, ee, cv::Size(k.window, k.window), k.maxLevel);
        EXPECT_TRUE(sameMat(next, en));
        EXPECT_TRUE(sameMat(status, es));
        EXPECT_TRUE(sameMat(err, ee));
    }
}

TEST_F(FreeGuards, DenseFlowNeedsAWindowOfOneOrMore) {
    const std::string key =
        "F/cv::calcOpticalFlowFarneback@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]"
        "ConstRef,[double],[int],[int],[int],[int],[double],[int]#[void]";
    Objects o;
    const cv::Mat img = filled(100, 103, CV_8UC1, 6);
    for (long long win : {0LL, -2LL}) {
        for (long long flags : {0LL, 256LL}) {
            cv::Mat& flow = o.make<cv::Mat>();
            HArray a = o.in(img), b = o.in(img), f = o.io(flow), scale = f64(0.5), levels = i64(1), w = i64(win),
                   it = i64(2), polyN = i64(5), sigma = f64(1.1), fl = i64(flags);
            EXPECT_TRUE(survivesInChild([&] {
                return refusedWith(call(key, {&a, &b, &f, &scale, &levels, &w, &it, &polyN, &sigma, &fl}),
                                   kInvalidArgument);
            })) << win
                << " " << flags;
        }
    }
}

// The multi-frame denoisers take frames from index - window / 2 on: a
// negative window reaches before the sequence's start. A window of 1 is the
// library's own result.
TEST_F(FreeGuards, MultiFrameDenoisingNeedsAWindowOfZeroOrMore) {
    const std::string vecF = "[std::__1::vector<float, std::__1::allocator<float>>]ConstRef";
    const std::string head = "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],";
    const struct {
        std::string key;
        bool perChannel;
        void (*direct)(const std::vector<cv::Mat>&, cv::Mat&, int);
    } kinds[] = {
        {"F/cv::fastNlMeansDenoisingMulti" + head + "[float],[int],[int]#[void]", false,
         [](const std::vector<cv::Mat>& v, cv::Mat& d, int w) { cv::fastNlMeansDenoisingMulti(v, d, 1, w); }},
        {"F/cv::fastNlMeansDenoisingMulti" + head + vecF + ",[int],[int],[int]#[void]", true,
         [](const std::vector<cv::Mat>& v, cv::Mat& d, int w) {
             cv::fastNlMeansDenoisingMulti(v, d, 1, w, std::vector<float>{3.0f});
         }},
        {"F/cv::fastNlMeansDenoisingColoredMulti" + head + "[float],[float],[int],[int]#[void]", false,
         [](const std::vector<cv::Mat>& v, cv::Mat& d, int w) { cv::fastNlMeansDenoisingColoredMulti(v, d, 1, w); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.key);
        const int channels = kind.key.find("Colored") != std::string::npos ? 3 : 1;
        std::vector<cv::Mat> frames;
        for (int i = 0; i < 3; ++i) frames.push_back(filled(12, 10, CV_8UC(channels), i + 3));
        for (long long window : {-1LL, 1LL}) {
            Objects o;
            std::vector<cv::Mat> input = frames;
            cv::Mat& got = o.make<cv::Mat>();
            HArray src = o.inVec(input), dst = o.out(got), index = i64(1), w = i64(window);
            HostVector<float> h("float", {3.0f});
            std::vector<const HArray*> inputs{&src, &dst, &index, &w};
            if (kind.perChannel) inputs.push_back(&h.container());
            if (window < 0) {
                EXPECT_TRUE(refusedWith(call(kind.key, inputs), kInvalidArgument));
                continue;
            }
            expectSilent(call(kind.key, inputs));
            cv::Mat expected;
            kind.direct(frames, expected, static_cast<int>(window));
            EXPECT_TRUE(sameMat(got, expected));
        }
    }
}

// Farneback's polynomial expansion sizes its buffers with int arithmetic on
// the neighbourhood polyN (6 * polyN + 3 and 3 * (width + 2 * polyN)): where
// that wraps to a small size the buffers are overrun, where it wraps negative
// the allocation fails, and both are refused. Its weights square offsets up to
// polyN in int, which overflows past 46340 (NaN flows, after minutes):
// refused too. Negative sizes that do not wrap stay the library's failed
// allocation; a neighbourhood of 0 or 5 its flow.
// (The window refusals of DenseFlowNeedsAWindowOfOneOrMore stay.)
TEST_F(FreeGuards, DenseFlowSizesItsBuffersWithinTheIntRange) {
    const std::string key =
        "F/cv::calcOpticalFlowFarneback@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]"
        "ConstRef,[double],[int],[int],[int],[int],[double],[int]#[void]";
    const cv::Mat first = filled(1, 1, CV_8UC1, 6), second = filled(1, 1, CV_8UC1, 9);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat flow;
        cv::calcOpticalFlowFarneback(first, second, flow, 0.5, 1, 4, 1, 715827883, 1.1, 0);
    }));
    Objects o;
    const HArray a = o.in(first), b = o.in(second), scale = f64(0.5), levels = i64(1), w = i64(4), it = i64(1),
                 sigma = f64(1.1), fl = i64(0);
    for (long long n : {715827883LL, -715827882LL, 357913941LL, 2147483647LL, -2147483648LL, 46341LL, 65536LL}) {
        cv::Mat& flow = o.make<cv::Mat>();
        const HArray f = o.io(flow), polyN = i64(n);
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, {&a, &b, &f, &scale, &levels, &w, &it, &polyN, &sigma, &fl}), "InvalidArgument");
        })) << n;
    }
    cv::Mat& flow = o.make<cv::Mat>();
    const HArray f = o.io(flow), negative = i64(-100);
    expectError(call(key, {&a, &b, &f, &scale, &levels, &w, &it, &negative, &sigma, &fl}), "std::exception", "");
    const cv::Mat wide = filled(40, 48, CV_8UC1, 3), shifted = filled(40, 48, CV_8UC1, 5);
    const HArray wa = o.in(wide), wb = o.in(shifted);
    for (long long n : {0LL, 5LL}) {
        cv::Mat& got = o.make<cv::Mat>();
        const HArray g = o.io(got), polyN = i64(n);
        expectSilent(call(key, {&wa, &wb, &g, &scale, &levels, &w, &it, &polyN, &sigma, &fl}));
        cv::Mat expected;
        cv::calcOpticalFlowFarneback(wide, shifted, expected, 0.5, 1, 4, 1, static_cast<int>(n), 1.1, 0);
        EXPECT_TRUE(sameMat(got, expected)) << n;
    }
}

// The denoisers divide by the weights of a pixel's search window: a size
// below -1 halves to a negative radius, a window of no pixels. A window of one
// pixel (-1) and of five give the library's own results.
TEST_F(FreeGuards, DenoisingNeedsASearchWindowOfAPixelOrMore) {
    const cv::Mat gray = filled(12, 10, CV_8UC1, 8);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat out;
        cv::fastNlMeansDenoising(gray, out, 3.0f, 3, -2);
    }));
    const std::string io = "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,";
    const std::string vecF = "[std::__1::vector<float, std::__1::allocator<float>>]ConstRef";
    // How the key's inputs after the output are made, and the call made directly.
    enum Inputs { H, Hs, HAndColour, MultiH, MultiHs, MultiHAndColour };
    const struct {
        std::string key;
        Inputs inputs;
        void (*direct)(const cv::Mat&, cv::Mat&, int);
    } kinds[] = {
        {"F/cv::fastNlMeansDenoising" + io + "[float],[int],[int]#[void]", H,
         [](const cv::Mat& s, cv::Mat& d, int w) { cv::fastNlMeansDenoising(s, d, 3.0f, 3, w); }},
        {"F/cv::fastNlMeansDenoising" + io + vecF + ",[int],[int],[int]#[void]", Hs,
         [](const cv::Mat& s, cv::Mat& d, int w) { cv::fastNlMeansDenoising(s, d, std::vector<float>{3.0f}, 3, w); }},
        {"F/cv::fastNlMeansDenoisingColored" + io + "[float],[float],[int],[int]#[void]", HAndColour,
         [](const cv::Mat& s, cv::Mat& d, int w) { cv::fastNlMeansDenoisingColored(s, d, 3.0f, 3.0f, 3, w); }},
        {"F/cv::fastNlMeansDenoisingMulti" + io + "[int],[int],[float],[int],[int]#[void]", MultiH,
         [](const cv::Mat& s, cv::Mat& d, int w) { cv::fastNlMeansDenoisingMulti(std::vector<cv::Mat>(3, s), d, 1, 1, 3.0f, 3, w); }},
        {"F/cv::fastNlMeansDenoisingMulti" + io + "[int],[int]," + vecF + ",[int],[int],[int]#[void]", MultiHs,
         [](const cv::Mat& s, cv::Mat& d, int w) {
             cv::fastNlMeansDenoisingMulti(std::vector<cv::Mat>(3, s), d, 1, 1, std::vector<float>{3.0f}, 3, w);
         }},
        {"F/cv::fastNlMeansDenoisingColoredMulti" + io + "[int],[int],[float],[float],[int],[int]#[void]", MultiHAndColour,
         [](const cv::Mat& s, cv::Mat& d, int w) {
             cv::fastNlMeansDenoisingColoredMulti(std::vector<cv::Mat>(3, s), d, 1, 1, 3.0f, 3.0f, 3, w);
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.key);
        const bool colour = kind.inputs == HAndColour || kind.inputs == MultiHAndColour;
        const bool multi = kind.inputs >= MultiH;
        const cv::Mat image = colour ? filled(12, 10, CV_8UC3, 9) : gray;
        for (long long window : {-2LL, -1LL, 5LL}) {
            Objects o;
            std::vector<cv::Mat>& frames = o.make<std::vector<cv::Mat>>(3, image);
            cv::Mat& got = o.make<cv::Mat>();
            HostVector<float> hs("float", {3.0f});
            const HArray src = multi ? o.inVec(frames) : o.in(image), dst = o.out(got), index = i64(1), temporal = i64(1),
                         h = f64(3), templateSize = i64(3), search = i64(window);
            std::vector<const HArray*> in{&src, &dst};
            if (multi) in.insert(in.end(), {&index, &temporal});
            in.push_back(kind.inputs == Hs || kind.inputs == MultiHs ? &hs.container() : &h);
            if (colour) in.push_back(&h);
            in.insert(in.end(), {&templateSize, &search});
            if (window < -1) {
                EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(kind.key, in), "InvalidArgument"); }));
                continue;
            }
            expectSilent(call(kind.key, in));
            cv::Mat expected;
            kind.direct(image, expected, static_cast<int>(window));
            EXPECT_TRUE(sameMat(got, expected)) << "search window " << window;
        }
    }
}

// The denoisers sum in int: the bound of their weighted estimates (search
// window squared, times the temporal window, times 255) wraps past 2901 and
// the weights divide by 0; the patch distances summed over a template window
// wrap negative (here a checkerboard of 0 and 255 shifted by one pixel: 121
// squared times 3 * 255 squared) and index before the weight table; and the
// multi-frame window check wraps for an index near INT_MAX, taking frames
// past the sequence. Refused, as are template windows whose sums can pass the
// int range for the image's values; an image of one value, a search window
// of 2901 and the window check's own error stay the library's.
TEST_F(FreeGuards, DenoisingSumsStayWithinTheIntRange) {
    using outcomes::End;
    const std::string io = "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,";
    const std::string vecF = "[std::__1::vector<float, std::__1::allocator<float>>]ConstRef";
    const std::string one = "F/cv::fastNlMeansDenoising" + io + "[float],[int],[int]#[void]";
    const std::string perChannel = "F/cv::fastNlMeansDenoising" + io + vecF + ",[int],[int],[int]#[void]";
    const std::string coloured = "F/cv::fastNlMeansDenoisingColored" + io + "[float],[float],[int],[int]#[void]";
    const std::string multi = "F/cv::fastNlMeansDenoisingMulti" + io + "[int],[int],[float],[int],[int]#[void]";
    const std::string colouredMulti =
        "F/cv::fastNlMeansDenoisingColoredMulti" + io + "[int],[int],[float],[float],[int],[int]#[void]";
    cv::Mat board(8, 8, CV_8UC3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) board.at<cv::Vec3b>(y, x) = cv::Vec3b::all((x + y) % 2 ? 255 : 0);
    const cv::Mat gray = filled(2, 2, CV_8UC1, 11), flat(8, 8, CV_8UC3, cv::Scalar::all(90));
    const cv::Mat colour = filled(12, 10, CV_8UC3, 12);
    Objects o;
    std::vector<cv::Mat>& grays = o.make<std::vector<cv::Mat>>(5, filled(2, 2, CV_8UC1, 13));
    std::vector<cv::Mat>& colours = o.make<std::vector<cv::Mat>>(5, colour);
    cv::Mat& result = o.make<cv::Mat>();
    HostVector<float> hs("float", {3.0f});
    const HArray out = o.out(result), h = f64(3), seven = i64(7), three = i64(3), oneWindow = i64(1), dot = i64(1),
                 wraps = i64(2903), largest = i64(2901), wide = i64(121), last = i64(INT_MAX), inside = i64(INT_MAX - 3),
                 hgray = o.in(gray), hboard = o.in(board), hflat = o.in(flat), hcolour = o.in(colour),
                 hgrays = o.inVec(grays), hcolours = o.inVec(colours);
    struct Case {
        std::string what, key;
        std::vector<const HArray*> in;
        std::function<void(cv::Mat&)> direct;
        End end;
    };
    const std::vector<Case> cases = {
        {"search window 2903", one, {&hgray, &out, &h, &dot, &wraps},
         [&](cv::Mat& d) { cv::fastNlMeansDenoising(gray, d, 3.0f, 1, 2903); }, End::Dies},
        {"frames from index INT_MAX", multi, {&hgrays, &out, &last, &seven},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingMulti(grays, d, INT_MAX, 7); }, End::Dies},
        {"coloured frames from index INT_MAX", colouredMulti, {&hcolours, &out, &last, &seven},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingColoredMulti(colours, d, INT_MAX, 7); }, End::Dies},
        {"frames, search window 2903", multi, {&hgrays, &out, &three, &oneWindow, &h, &dot, &wraps},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingMulti(grays, d, 3, 1, 3.0f, 1, 2903); }, End::Dies},
        // The neighbours.
        {"search window 2901", one, {&hgray, &out, &h, &dot, &largest},
         [&](cv::Mat& d) { cv::fastNlMeansDenoising(gray, d, 3.0f, 1, 2901); }, End::Returns},
        {"template window 121 over one value", perChannel, {&hflat, &out, &hs.container(), &wide, &three},
         [&](cv::Mat& d) { cv::fastNlMeansDenoising(flat, d, std::vector<float>{3.0f}, 121, 3); }, End::Returns},
        {"coloured, template window 7", coloured, {&hcolour, &out, &h, &h, &seven, &three},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingColored(colour, d, 3.0f, 3.0f, 7, 3); }, End::Returns},
        {"frames from index INT_MAX - 3", multi, {&hgrays, &out, &inside, &seven},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingMulti(grays, d, INT_MAX - 3, 7); }, End::Throws},
    };
    // The wrapped distance indexes at most 512 KiB before the weight table,
    // which the library maps last: it faults where nothing is mapped there,
    // as in a process of its own (the probe's children), but not reliably in
    // a test process whose earlier mappings may lie below it; the refusal is
    // shown alone.
    expectRefusedInChild(perChannel, {&hboard, &out, &hs.container(), &wide, &three});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        result = cv::Mat();
        follows::expectFollows(
            k.key, k.in, k.end,
            [&] {
                cv::Mat d;
                k.direct(d);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat expected;
                k.direct(expected);
                EXPECT_TRUE(sameMat(result, expected));
            });
    }
}

// Undistortion reads and writes element (1, 2) of the matrix it maps with
// (the new camera matrix where one is given) before it checks its shape.
TEST_F(FreeGuards, UndistortionNeedsTheCentreOfItsCameraMatrix) {
    const std::string key =
        "F/cv::undistort@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
    const cv::Mat image = filled(12, 16, CV_8UC1, 10);
    const cv::Mat camera = (cv::Mat_<double>(3, 3) << 20, 0, 8, 0, 20, 6, 0, 0, 1);
    const cv::Mat dist = (cv::Mat_<double>(1, 5) << 0.1, 0, 0, 0, 0);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat out;
        cv::undistort(image, out, cv::Mat(), dist);
    }));
    Objects o;
    cv::Mat& got = o.make<cv::Mat>();
    const HArray src = o.in(image), dst = o.out(got), k = o.in(camera), d = o.in(dist);
    for (const cv::Mat& small : {cv::Mat(), cv::Mat(cv::Mat::eye(1, 1, CV_64F)), cv::Mat(cv::Mat::eye(1, 9, CV_64F)),
                                 cv::Mat(cv::Mat::eye(2, 2, CV_32F))}) {
        SCOPED_TRACE(testing::Message() << small.size());
        const HArray m = o.in(small);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&src, &dst, &m, &d}), "InvalidArgument"); }));
        if (small.empty()) continue;  // an empty new camera matrix is none: the camera matrix maps
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&src, &dst, &k, &d, &m}), "InvalidArgument"); }));
    }
    // A camera matrix with the centre, and a new one: the library's images; a
    // 2x3 matrix holds element (1, 2) and gets the library's own error.
    const cv::Mat scaled = camera * 0.5;
    const HArray half = o.in(scaled), wide = o.in(cv::Mat::eye(2, 3, CV_64F));
    for (const std::vector<const HArray*>& in :
         {std::vector<const HArray*>{&src, &dst, &k, &d}, std::vector<const HArray*>{&src, &dst, &k, &d, &half}}) {
        expectSilent(call(key, in));
        cv::Mat expected;
        cv::undistort(image, expected, camera, dist, in.size() == 5 ? scaled : cv::Mat());
        EXPECT_TRUE(sameMat(got, expected));
    }
    expectError(call(key, {&src, &dst, &wide, &d}), "std::exception", "");
}

// The rectification maps without a new camera matrix centre a double copy of
// the camera matrix, writing its elements 2 and 5, before checking its shape:
// refused for camera matrices of fewer than six elements (an empty one through
// a null address, a smaller one past its end, here into a guard page); six or
// more, a new camera matrix and map types the library refuses stay its own.
TEST_F(FreeGuards, RectificationMapsNeedTheCentreOfTheCameraMatrix) {
    const std::string key =
        "F/cv::initUndistortRectifyMap@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
    const cv::Mat camera = (cv::Mat_<double>(3, 3) << 20, 0, 8, 0, 20, 6, 0, 0, 1);
    const cv::Mat dist = (cv::Mat_<double>(1, 5) << 0.1, 0, 0, 0, 0);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat m1, m2;
        cv::initUndistortRectifyMap(cv::noArray(), cv::noArray(), cv::noArray(), cv::noArray(), {5, 8}, CV_32FC1, m1, m2);
    }));
    // (the copy is the library's own matrix: fenced by the guard-page allocator)
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat m1, m2;
                  cv::initUndistortRectifyMap(cv::Mat::eye(1, 5, CV_64F), dist, cv::noArray(), cv::noArray(), {5, 8},
                                              CV_32FC1, m1, m2);
              }),
              outcomes::End::Dies);
    Objects o;
    cv::Mat &map1 = o.make<cv::Mat>(), &map2 = o.make<cv::Mat>();
    const HArray m1 = o.out(map1), m2 = o.out(map2), d = o.in(dist), k = o.in(camera), none = o.noArray(),
                 size = o.size(16, 12), floats = i64(CV_32FC1), shorts = i64(CV_16SC2), doubles = i64(CV_64FC1);
    for (const cv::Mat& small : {cv::Mat(), cv::Mat(cv::Mat::eye(1, 5, CV_64F)), cv::Mat(cv::Mat::eye(5, 0, CV_32F)),
                                 cv::Mat(cv::Mat::eye(2, 2, CV_32F)), cv::Mat(1, 2, CV_64FC2, cv::Scalar(1, 2))}) {
        SCOPED_TRACE(testing::Message() << small.size() << " " << small.type());
        const HArray c = o.in(small);
        for (const HArray* type : {&floats, &shorts})
            expectRefusedInChild(key, {&c, &d, &none, &none, &size, type, &m1, &m2});
    }
    // Six elements or more hold the centre and get the library's own error;
    // so do a new camera matrix beside an empty one and a map type it refuses.
    const HArray wide = o.in(cv::Mat::eye(2, 3, CV_64F)), empty = o.in(cv::Mat());
    for (const std::vector<const HArray*>& in :
         {std::vector<const HArray*>{&wide, &d, &none, &none, &size, &floats, &m1, &m2},
          std::vector<const HArray*>{&empty, &d, &none, &k, &size, &floats, &m1, &m2},
          std::vector<const HArray*>{&empty, &d, &none, &none, &size, &doubles, &m1, &m2}})
        expectError(call(key, in), "std::exception", "");
    for (const HArray* type : {&floats, &shorts}) {
        expectSilent(call(key, {&k, &d, &none, &none, &size, type, &m1, &m2}));
        cv::Mat e1, e2;
        cv::initUndistortRectifyMap(camera, dist, cv::noArray(), cv::noArray(), {16, 12}, type == &floats ? CV_32FC1 : CV_16SC2,
                                    e1, e2);
        EXPECT_TRUE(sameMat(map1, e1));
        EXPECT_TRUE(sameMat(map2, e2));
    }
}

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
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, {&rects.container(), &weights.container(), &scales.container()}),
                               kIndexOutOfRange);
        }));
    }
}

TEST_F(FreeGuards, CloningAndStylisationTakeTheirChannelCounts) {
    Objects o;
    const cv::Mat src4 = filled(32, 32, CV_8UC4, 7), dst4 = filled(64, 64, CV_8UC4, 8);
    const cv::Mat src3 = filled(32, 32, CV_8UC3, 9), dst3 = filled(64, 64, CV_8UC3, 10);
    const cv::Mat src1 = filled(32, 32, CV_8UC1, 11);
    cv::Mat mask(32, 32, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(8, 8, 16, 16)) = 255;
    const std::string clone =
        "F/cv::seamlessClone@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::Point_<int>],[cv::_OutputArray]ConstRef,[int]#[void]";
    const std::string colour =
        "F/cv::colorChange@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],"
        "[float],[float]#[void]";
    const std::string edge =
        "F/cv::edgePreservingFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[float],[float]#[void]";
    const std::string pencil =
        "F/cv::pencilSketch@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],"
        "[float],[float]#[void]";
    const std::string style = "F/cv::stylization@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float]#[void]";
    cv::Mat &out1 = o.make<cv::Mat>(), &out2 = o.make<cv::Mat>();
    HArray d1 = o.out(out1), d2 = o.out(out2), maskH = o.in(mask), at = o.point(32, 32), mixed = i64(cv::MIXED_CLONE);
    HArray s4 = o.in(src4), s3 = o.in(src3), s1 = o.in(src1), big4 = o.in(dst4), big3 = o.in(dst3);
    auto refused = [](const testhost::CallResult& r) { return refusedWith(r, kInvalidArgument); };
    EXPECT_TRUE(survivesInChild([&] { return refused(call(clone, {&s4, &big4, &maskH, &at, &d1, &mixed})); }));
    EXPECT_TRUE(survivesInChild([&] { return refused(call(clone, {&s3, &big4, &maskH, &at, &d1, &mixed})); }));
    EXPECT_TRUE(survivesInChild([&] { return refused(call(colour, {&s4, &maskH, &d1})); }));
    EXPECT_TRUE(survivesInChild([&] { return refused(call(colour, {&s1, &maskH, &d1})); }));
    EXPECT_TRUE(survivesInChild([&] { return refused(call(edge, {&s4, &d1})); }));
    EXPECT_TRUE(survivesInChild([&] { return refused(call(pencil, {&s4, &d1, &d2})); }));
    EXPECT_TRUE(survivesInChild([&] { return refused(call(style, {&s4, &d1})); }));
    // Three-channel sources run as the library runs them.
    cv::setNumThreads(1);
    expectSilent(call(clone, {&s3, &big3, &maskH, &at, &d1, &mixed}));
    cv::Mat expected;
    cv::seamlessClone(src3, dst3, mask, {32, 32}, expected, cv::MIXED_CLONE);
    EXPECT_TRUE(sameMat(out1, expected));
    expectSilent(call(colour, {&s3, &maskH, &d1}));
    cv::colorChange(src3, mask, expected);
    EXPECT_TRUE(sameMat(out1, expected));
}

// The cloning solver solves the first three channel planes of the image it
// clones into and reads past the planes of one of one or two channels (the
// read lands on whatever follows, so the direct call dies only at times).
// The source of seamless cloning may have any channel count. (Images of four
// channels are not refused: the solver takes their gradients from storage it
// never writes, so their results are not compared.)
TEST_F(FreeGuards, CloningSolvesThreeChannelPlanes) {
    const std::string in3 = "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef";
    const std::string clone =
        "F/cv::seamlessClone@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::Point_<int>],[cv::_OutputArray]ConstRef,[int]#[void]";
    const std::string texture = "F/cv::textureFlattening@" + in3 + ",[float],[float],[int]#[void]";
    const std::string illumination = "F/cv::illuminationChange@" + in3 + ",[float],[float]#[void]";
    Objects o;
    const cv::Mat gray = filled(24, 32, CV_8UC1, 12), two = filled(24, 32, CV_8UC2, 13),
                  colour = filled(24, 32, CV_8UC3, 14),
                  grayScene = filled(40, 48, CV_8UC1, 16), colourScene = filled(40, 48, CV_8UC3, 17);
    cv::Mat mask(24, 32, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(4, 4, 16, 12)) = 255;
    cv::Mat& got = o.make<cv::Mat>();
    const HArray out = o.out(got), m = o.in(mask), at = o.point(24, 20), normal = i64(cv::NORMAL_CLONE);
    const HArray g = o.in(gray), t = o.in(two), c = o.in(colour), gs = o.in(grayScene),
                 cs = o.in(colourScene);
    for (const auto& [key, in] : std::vector<std::pair<std::string, std::vector<const HArray*>>>{
             {texture, {&g, &m, &out}},
             {illumination, {&t, &m, &out}},
             {clone, {&c, &gs, &m, &at, &out, &normal}},
         }) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), "InvalidArgument"); }));
    }
    cv::setNumThreads(1);
    cv::Mat expected;
    expectSilent(call(texture, {&c, &m, &out}));
    cv::textureFlattening(colour, mask, expected);
    EXPECT_TRUE(sameMat(got, expected));
    expectSilent(call(illumination, {&c, &m, &out}));
    cv::illuminationChange(colour, mask, expected);
    EXPECT_TRUE(sameMat(got, expected));
    expectSilent(call(clone, {&g, &cs, &m, &at, &out, &normal}));
    cv::seamlessClone(gray, colourScene, mask, {24, 20}, expected, cv::NORMAL_CLONE);
    EXPECT_TRUE(sameMat(got, expected));
}

// Seamless cloning centres the region it clones into on its point in int
// arithmetic: a point near either end of the int range wraps it to a region
// whose own check against the image wraps too, and the copy reads outside
// the image. Such points are refused, whatever the image it clones into; a
// point whose region merely leaves the image gets the library's error.
TEST_F(FreeGuards, CloningRegionsWithinTheIntRange) {
    const std::string clone =
        "F/cv::seamlessClone@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::Point_<int>],[cv::_OutputArray]ConstRef,[int]#[void]";
    const cv::Mat src = filled(32, 32, CV_8UC3, 9), dst = filled(64, 64, CV_8UC3, 10);
    cv::Mat mask(32, 32, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(8, 8, 16, 16)) = 255;
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat out;
                  cv::seamlessClone(src, dst, mask, {INT_MIN, INT_MIN}, out, cv::NORMAL_CLONE);
              }),
              outcomes::End::Dies);
    Objects o;
    cv::Mat& got = o.make<cv::Mat>();
    const HArray out = o.out(got), s = o.in(src), d = o.in(dst), m = o.in(mask), none = o.noArray(),
                 normal = i64(cv::NORMAL_CLONE);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {INT_MIN, INT_MIN}, {INT_MIN, 32}, {32, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN + 7, 32}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const HArray at = o.point(x, y);
        expectRefusedInChild(clone, {&s, &d, &m, &at, &out, &normal});
        expectRefusedInChild(clone, {&s, &d, &none, &at, &out, &normal});
    }
    // Far points that do not wrap leave the image and get the library's error.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1000, 32}, {32, -1000}, {INT_MAX - 100, 32}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const HArray at = o.point(x, y);
        expectError(call(clone, {&s, &d, &m, &at, &out, &normal}), "std::exception", "");
    }
    cv::setNumThreads(1);
    const HArray at = o.point(32, 32);
    expectSilent(call(clone, {&s, &d, &m, &at, &out, &normal}));
    cv::Mat expected;
    cv::seamlessClone(src, dst, mask, {32, 32}, expected, cv::NORMAL_CLONE);
    EXPECT_TRUE(sameMat(got, expected));
}

// The sparse matrices of norm, normalize and compareHist: the library walks
// their headers as they stand, so a header the host rewrote through its
// members into one the library could not walk within its storage is refused
// before the call, whichever argument holds it.
TEST_F(FreeGuards, SparseHeadersMustBeWalkable) {
    const std::string norm = "F/cv::norm@[cv::SparseMat]ConstRef,[int]#[double]";
    const std::string normalize = "F/cv::normalize@[cv::SparseMat]ConstRef,[cv::SparseMat]Ref,[double],[int]#[void]";
    const std::string compare = "F/cv::compareHist@[cv::SparseMat]ConstRef,[cv::SparseMat]ConstRef,[int]#[double]";
    const int extents[] = {5, 6};
    cv::SparseMat sample(2, extents, CV_32F);
    sample.ref<float>(1, 2) = 3.5f;
    sample.ref<float>(4, 0) = -2.0f;
    sample.ref<float>(0, 5) = 1.25f;
    auto header = [](const HArray& s) { return one(call("DM/?get/cv::SparseMat/hdr", {&s})); };
    // Every hash chain starts outside the node pool.
    auto chainsOutside = [&](const HArray& s) {
        HArray h = header(s);
        HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
        const std::size_t buckets = one(call("V/unsigned long/convert", {&table})).numel();
        for (std::size_t b = 0; b < buckets; ++b) {
            HArray at = i64(static_cast<long long>(b)), far = i64(1LL << 40);
            expectSilent(call("V/unsigned long/setElem", {&table, &at, &far}));
        }
    };
    // The element's value lies far past the end of its node.
    auto valueOutside = [&](const HArray& s) {
        HArray h = header(s), far = i64(1 << 20);
        expectSilent(call("DM/?set/cv::SparseMat::Hdr/valueOffset", {&h, &far}));
    };
    const struct {
        const std::string& key;
        int corrupted;  // the input whose header is rewritten
        std::function<void(const HArray&)> corrupt;
    } cases[] = {{norm, 0, chainsOutside},      {normalize, 0, chainsOutside}, {normalize, 1, valueOutside},
                 {compare, 0, chainsOutside},   {compare, 1, chainsOutside},   {compare, 1, valueOutside}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.key << ", input " << k.corrupted);
        // Two matrices made by the library and set up here.
        HArray a = one(call("A/cv::SparseMat", {})), b = one(call("A/cv::SparseMat", {}));
        objectOf<cv::SparseMat>(a) = sample.clone();
        objectOf<cv::SparseMat>(b) = sample.clone();
        k.corrupt(k.corrupted == 0 ? a : b);
        HArray l2 = i64(cv::NORM_L2), l1 = i64(cv::NORM_L1), alpha = f64(1.0), method = i64(cv::HISTCMP_CORREL);
        std::vector<const HArray*> in;
        if (&k.key == &norm) in = {&a, &l2};
        if (&k.key == &normalize) in = {&a, &b, &alpha, &l1};
        if (&k.key == &compare) in = {&a, &b, &method};
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(k.key, in), kInvalidArgument); }));
        release("cv::SparseMat", a);
        release("cv::SparseMat", b);
    }
}

TEST_F(FreeGuards, TotalVariationResultMustHoldEightBitElements) {
    const std::string key =
        "F/cv::denoise_TVL1@[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]ConstRef,[cv::Mat]Ref,[double],"
        "[int]#[void]";
    Objects o;
    ClassVector<cv::Mat> observations("cv::Mat", 2);
    observations.vector()[0] = filled(12, 10, CV_8UC1, 12);
    observations.vector()[1] = filled(12, 10, CV_8UC1, 13);
    cv::Mat_<float>& typed = o.make<cv::Mat_<float>>(12, 10);
    HArray typedH = o.handle(typed), iters = i64(5), lambda = f64(1.0);
    EXPECT_TRUE(refusedWith(call(key, {&observations.container(), &typedH}), kInvalidArgument));
    EXPECT_EQ(typed.type(), CV_32FC1);
    cv::Mat_<double>& typedD = o.make<cv::Mat_<double>>(12, 10);
    HArray typedDH = o.handle(typedD);
    EXPECT_TRUE(refusedWith(call(key, {&observations.container(), &typedDH, &lambda, &iters}), kInvalidArgument));
    // A plain matrix and an 8-bit typed matrix take the library's result.
    cv::Mat expected;
    cv::denoise_TVL1(observations.vector(), expected, 1.0, 5);
    cv::Mat& plain = o.make<cv::Mat>(cv::Mat::zeros(3, 3, CV_32F));
    HArray plainH = o.mat(plain);
    expectSilent(call(key, {&observations.container(), &plainH, &lambda, &iters}));
    EXPECT_TRUE(sameMat(plain, expected));
    cv::Mat_<unsigned char>& bytes = o.make<cv::Mat_<unsigned char>>();
    HArray bytesH = o.handle(bytes);
    expectSilent(call(key, {&observations.container(), &bytesH, &lambda, &iters}));
    EXPECT_TRUE(sameMat(bytes, expected));
}

// Reflection over an empty range mirrors the coordinate forever; the other
// borders, and reflection into one element, are the library's.
TEST_F(FreeGuards, ReflectionNeedsARangeToMirrorInto) {
    const std::string key = "F/cv::borderInterpolate@[int],[int],[int]#[int]";
    const struct {
        int p, len, border;
        bool refused;
    } cases[] = {
        {-3, 0, cv::BORDER_REFLECT, true},     {5, 0, cv::BORDER_REFLECT_101, true}, {-3, 1, cv::BORDER_REFLECT, false},
        {7, 1, cv::BORDER_REFLECT_101, false}, {-3, 0, cv::BORDER_REPLICATE, false}, {4, 0, cv::BORDER_CONSTANT, false},
        {-3, 5, cv::BORDER_REFLECT_101, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.p << ", " << k.len << ", " << k.border);
        HArray p = i64(k.p), len = i64(k.len), border = i64(k.border);
        if (k.refused) {
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&p, &len, &border}), kInvalidArgument); }));
            continue;
        }
        EXPECT_EQ(one(call(key, {&p, &len, &border})).scalarValue<long long>(), cv::borderInterpolate(k.p, k.len, k.border));
    }
    // Wrapping into an empty range is the library's own error.
    HArray p = i64(-3), len = i64(0), wrap = i64(cv::BORDER_WRAP);
    expectError(call(key, {&p, &len, &wrap}), kStd, "len > 0");
}

// A channel pair that names a matrix without elements, next to matrices with
// elements, would be copied through the empty one's null address.
TEST_F(FreeGuards, MixingNeedsStorageForEveryChannelItNames) {
    const std::string key =
        "F/cv::mixChannels@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[std::__1::vector<int, "
        "std::__1::allocator<int>>]ConstRef#[void]";
    Objects o;
    const cv::Mat src = filled(3, 4, CV_8UC3, 21);
    HostVector<int> pairs("int", {2, 0, 0, 1});
    cv::Mat &none = o.make<cv::Mat>(), &dst = o.make<cv::Mat>(cv::Mat::zeros(3, 4, CV_8UC2));
    HArray s = o.in(src), emptyDst = o.io(none), d = o.io(dst);
    EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&s, &emptyDst, &pairs.container()}), kEmptyArray); }));
    expectSilent(call(key, {&s, &d, &pairs.container()}));
    cv::Mat expected = cv::Mat::zeros(3, 4, CV_8UC2);
    cv::mixChannels(src, expected, pairs.vector());
    EXPECT_TRUE(sameMat(dst, expected));
}

// Samples that are not finite are nearest to no centre, and the library then
// indexes its per-cluster tables with the unassigned label; with and without
// the centres asked for.
TEST_F(FreeGuards, ClusteringNeedsFiniteSamples) {
    const std::string key =
        "F/cv::kmeans@[cv::_InputArray]ConstRef,[int],[cv::_InputOutputArray]ConstRef,[cv::TermCriteria],[int],[int],"
        "[cv::_OutputArray]ConstRef#[double]";
    Objects o;
    const cv::Mat finite = filled(12, 2, CV_32FC1, 22);
    cv::Mat notFinite = finite.clone();
    notFinite.at<float>(5, 1) = std::numeric_limits<float>::quiet_NaN();
    cv::Mat &labels = o.make<cv::Mat>(), &centers = o.make<cv::Mat>();
    HArray k = i64(3), l = o.io(labels), tc = o.criteria(cv::TermCriteria::COUNT, 5, 0), attempts = i64(1),
           flags = i64(cv::KMEANS_PP_CENTERS), c = o.out(centers), bad = o.in(notFinite), good = o.in(finite);
    for (bool withCenters : {false, true}) {
        SCOPED_TRACE(withCenters);
        std::vector<const HArray*> in{&bad, &k, &l, &tc, &attempts, &flags};
        if (withCenters) in.push_back(&c);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), kInvalidArgument); }));
        in[0] = &good;
        cv::setRNGSeed(23);
        const double compactness = one(call(key, in)).scalarValue<double>();
        cv::Mat expectedLabels, expectedCenters;
        cv::setRNGSeed(23);
        EXPECT_EQ(compactness, cv::kmeans(finite, 3, expectedLabels, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0), 1,
                                          cv::KMEANS_PP_CENTERS, expectedCenters));
        EXPECT_TRUE(sameMat(labels, expectedLabels));
        if (withCenters) {
            EXPECT_TRUE(sameMat(centers, expectedCenters));
        }
        labels = cv::Mat();
    }
}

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
    for (long long mode : {-1LL, 4LL, static_cast<long long>(INT_MAX)}) {
        SCOPED_TRACE(mode);
        HArray md = i64(mode);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&im, &m, &box, &b, &f, &once, &md}), kInvalidArgument); }));
    }
    cv::setNumThreads(1);
    cv::Mat expectedMask, expectedBgd, expectedFgd;
    HArray byRect = i64(cv::GC_INIT_WITH_RECT);
    cv::setRNGSeed(25);
    expectSilent(call(key, {&im, &m, &box, &b, &f, &once, &byRect}));
    cv::setRNGSeed(25);
    cv::grabCut(img, expectedMask, cv::Rect(4, 4, 14, 14), expectedBgd, expectedFgd, 1, cv::GC_INIT_WITH_RECT);
    expectSilent(call(key, {&im, &m, &box, &b, &f, &once}));
    cv::grabCut(img, expectedMask, cv::Rect(4, 4, 14, 14), expectedBgd, expectedFgd, 1);
    EXPECT_TRUE(sameMat(mask, expectedMask));
    EXPECT_TRUE(sameMat(bgd, expectedBgd));
    EXPECT_TRUE(sameMat(fgd, expectedFgd));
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
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), kIndexOutOfRange); }));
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

// The library writes the last column's gradient of each row of the first
// observation, which rows without columns do not have. Observations without
// rows are the library's own error; those with pixels its result.
TEST_F(FreeGuards, TotalVariationNeedsColumnsInItsRows) {
    const std::string key =
        "F/cv::denoise_TVL1@[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]ConstRef,[cv::Mat]Ref,[double],"
        "[int]#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat result;
        cv::denoise_TVL1({cv::Mat(5, 0, CV_32FC1)}, result, 1.0, 3);
    }));
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    HArray resultH = o.mat(result), iters = i64(3), lambda = f64(1.0);
    for (const cv::Size size : {cv::Size(0, 5), cv::Size(0, 1), cv::Size(0, 0), cv::Size(5, 0), cv::Size(4, 3)}) {
        SCOPED_TRACE(testing::Message() << size);
        ClassVector<cv::Mat> observations("cv::Mat", 2);
        for (int i = 0; i < 2; ++i)
            observations.vector()[i] = size.area() ? filled(size.height, size.width, CV_8UC1, 14 + i) : cv::Mat(size, CV_8UC1);
        const std::vector<const HArray*> in = {&observations.container(), &resultH, &lambda, &iters};
        if (size.width == 0 && size.height > 0) {
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), kInvalidArgument); }));
        } else if (size.height == 0) {
            expectError(call(key, in), "std::exception", "");
        } else {
            expectSilent(call(key, in));
            cv::Mat expected;
            cv::denoise_TVL1(observations.vector(), expected, 1.0, 3);
            EXPECT_TRUE(sameMat(result, expected));
        }
    }
}

// The concentric spheres test set finds each class's last sample at
// samples * (class + 1) / classes - 1, the product in int over classes up to
// min(samples, classes): past INT_MAX it wraps and the index reads outside the
// samples' distances. Products within the range give the library's sets
// under the same seed; counts below one stay its errors.
TEST_F(FreeGuards, ConcentricSpheresLabelWithinTheIntRange) {
    const std::string key =
        "F/cv::ml::createConcentricSpheresTestSet@[int],[int],[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]"
        "ConstRef#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        guardpages::libraryBlocksBehindFence = true;  // the read lands half a megabyte before the distances
        cv::Mat samples, responses;
        cv::ml::createConcentricSpheresTestSet(65535, 5, 100000, samples, responses);
    }));
    struct Counts {
        int samples, features, classes;
    };
    const auto run = [&](const Counts& k, Objects& o, cv::Mat& samples, cv::Mat& responses) {
        const HArray n = i64(k.samples), f = i64(k.features), c = i64(k.classes), s = o.out(samples), r = o.out(responses);
        return call(key, {&n, &f, &c, &s, &r});
    };
    for (const Counts& k : {Counts{65535, 5, 100000}, Counts{46341, 1, 46341}, Counts{50000, 1, 50000}}) {
        SCOPED_TRACE(testing::Message() << k.samples << " " << k.classes);
        Objects o;
        cv::Mat &samples = o.make<cv::Mat>(), &responses = o.make<cv::Mat>();
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(run(k, o, samples, responses), kInvalidArgument); }));
    }
    for (const Counts& k : {Counts{46340, 1, 46340}, Counts{65535, 5, 3}, Counts{100, 5, 100000}, Counts{7, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << k.samples << " " << k.classes);
        Objects o;
        cv::Mat &samples = o.make<cv::Mat>(), &responses = o.make<cv::Mat>();
        cv::setRNGSeed(611);
        expectSilent(run(k, o, samples, responses));
        cv::Mat expectedSamples, expectedResponses;
        cv::setRNGSeed(611);
        cv::ml::createConcentricSpheresTestSet(k.samples, k.features, k.classes, expectedSamples, expectedResponses);
        EXPECT_TRUE(sameMat(samples, expectedSamples));
        EXPECT_TRUE(sameMat(responses, expectedResponses));
    }
    Objects o;
    cv::Mat &samples = o.make<cv::Mat>(), &responses = o.make<cv::Mat>();
    expectError(run(Counts{0, 5, 3}, o, samples, responses), "std::exception", "");
}

// The sector-based chessboard detector gives up where it found fewer seed
// corners than the pattern has, counted in int: counts that wrap to zero or
// below let an image without seeds read the first of none (with seeds it finds
// no board, and is refused too, since the seeds are known only after the
// detection). Counts that wrap above zero, and patterns within the range, give
// the library's results; sides of two or less stay its error.
TEST_F(FreeGuards, ChessboardPatternsCountTheirCornersWithinTheIntRange) {
    const std::string corners = "F/cv::findChessboardCornersSB@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int]";
    const std::string plain = corners + "#[bool]", withMeta = corners + ",[cv::_OutputArray]ConstRef#[bool]";
    const cv::Mat flat(24, 32, CV_8UC1, cv::Scalar(128));
    cv::Mat board(240, 320, CV_8UC1, cv::Scalar(255));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            if ((r + c) % 2) cv::rectangle(board, cv::Rect(40 + c * 30, 30 + r * 30, 30, 30), cv::Scalar(0), cv::FILLED);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat found;
        cv::findChessboardCornersSB(flat, cv::Size(16, 134217728), found);
    }));
    Objects o;
    const HArray flatH = o.in(flat), boardH = o.in(board), none = i64(0);
    const auto run = [&](const std::string& key, const HArray& image, const HArray& size, cv::Mat& found, cv::Mat& meta) {
        const HArray f = o.out(found), m = o.out(meta);
        return key == plain ? call(key, {&image, &size, &f, &none}) : call(key, {&image, &size, &f, &none, &m});
    };
    for (const std::string& key : {plain, withMeta}) {
        SCOPED_TRACE(key);
        for (const cv::Size wraps : {cv::Size(16, 134217728), cv::Size(268435456, 16), cv::Size(65536, 65536)}) {
            SCOPED_TRACE(testing::Message() << wraps);
            const HArray size = o.size(wraps.width, wraps.height);
            for (const HArray* image : {&flatH, &boardH}) {
                cv::Mat &found = o.make<cv::Mat>(), &meta = o.make<cv::Mat>();
                EXPECT_TRUE(survivesInChild([&] { return refusedWith(run(key, *image, size, found, meta), kInvalidArgument); }));
            }
        }
        for (const cv::Size within : {cv::Size(7, 5), cv::Size(16, 268435457), cv::Size(9, 9)}) {
            SCOPED_TRACE(testing::Message() << within);
            const HArray size = o.size(within.width, within.height);
            for (const bool onBoard : {false, true}) {
                const cv::Mat* image = onBoard ? &board : &flat;
                cv::Mat &found = o.make<cv::Mat>(), &meta = o.make<cv::Mat>();
                const HArray result = one(run(key, onBoard ? boardH : flatH, size, found, meta));
                cv::Mat expected, expectedMeta;
                const bool got = key == plain ? cv::findChessboardCornersSB(*image, within, expected, 0)
                                              : cv::findChessboardCornersSB(*image, within, expected, 0, expectedMeta);
                EXPECT_EQ(result.scalarValue<long long>(), got ? 1 : 0);
                EXPECT_TRUE(sameMat(found, expected));
                if (key == withMeta) EXPECT_TRUE(sameMat(meta, expectedMeta));
            }
        }
        cv::Mat &found = o.make<cv::Mat>(), &meta = o.make<cv::Mat>();
        expectError(run(key, flatH, o.size(2, INT_MAX), found, meta), "std::exception", "");
    }
}

// A found chessboard is drawn from width times height corners, read without a
// count check: fewer are read past their end (a few past a fenced copy, many
// past any heap). As many or more, patterns without sides, and patterns not
// found draw as the library does.
TEST_F(FreeGuards, ChessboardDrawingsReadACornerPerPatternPoint) {
    const std::string key =
        "F/cv::drawChessboardCorners@[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::_InputArray]ConstRef,[bool]#[void]";
    const auto cornersOf = [](int n) {
        cv::Mat c(n, 1, CV_32FC2);
        for (int i = 0; i < n; ++i) c.at<cv::Point2f>(i) = cv::Point2f(5.f + 7 * (i % 4), 5.f + 7 * (i / 4));
        return c;
    };
    const cv::Mat blank = cv::Mat::zeros(32, 32, CV_8UC3), four = cornersOf(4);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat img = blank.clone();
        cv::drawChessboardCorners(img, cv::Size(1000, 1000), four, true);
    }));
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat img = blank.clone();
                  cv::drawChessboardCorners(img, cv::Size(3, 2), guardpages::copyOf(four), true);
              }),
              outcomes::End::Dies);
    Objects o;
    const HArray found = i64(1), lost = i64(0);
    struct Drawing {
        cv::Size pattern;
        int corners;
        bool found, refused;
    };
    for (const Drawing& k : {Drawing{{1000, 1000}, 4, true, true}, Drawing{{3, 2}, 4, true, true},
                             Drawing{{16, 268435457}, 16, true, true}, Drawing{{2, 2}, 4, true, false},
                             Drawing{{2, 2}, 5, true, false}, Drawing{{3, 2}, 4, false, false},
                             Drawing{{0, 5}, 4, true, false}, Drawing{{-1, -1}, 4, true, false}}) {
        SCOPED_TRACE(testing::Message() << k.pattern << " " << k.corners << " " << k.found);
        const cv::Mat corners = cornersOf(k.corners);
        cv::Mat& img = o.make<cv::Mat>(blank.clone());
        const HArray io = o.io(img), size = o.size(k.pattern.width, k.pattern.height), c = o.in(corners);
        const std::vector<const HArray*> in = {&io, &size, &c, k.found ? &found : &lost};
        if (k.refused) {
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), kInvalidArgument); }));
            continue;
        }
        expectSilent(call(key, in));
        cv::Mat expected = blank.clone();
        cv::drawChessboardCorners(expected, k.pattern, corners, k.found);
        EXPECT_TRUE(sameMat(img, expected));
    }
}

}  // namespace
