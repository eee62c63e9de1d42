// Inputs without data on which the image library itself ends the process:
// arithmetic over no-array operands only, labelling and tilted sums of images
// without pixels, FAST over more than two dimensions, and the absolute value
// of an expression without an operation object. Each is shown to kill a child
// process when the library is called directly and to be refused with one
// report through its key; the valid inputs next to it still give the
// library's result.
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "free_core/objects.hpp"

namespace {

using namespace freetest;

class NoData : public libtest::LibraryTest {};

// Whether `direct` ends a child process with a signal.
bool killsTheProcess(const std::function<void()>& direct) {
    const int status = checks::childStatus([&] {
        direct();
        return true;
    });
    return WIFSIGNALED(status);
}

// A key refused in a child process with one "InvalidArgument" report.
void expectRefusedInChild(const std::string& key, const std::vector<const HArray*>& in) {
    EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), "InvalidArgument"); }));
}

cv::Mat filled(int rows, int cols, int type, int seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 4);
    return m;
}

TEST_F(NoData, AbsoluteValueOfAnExpressionNeedsItsOperation) {
    const std::string key = "F/cv::abs@[cv::MatExpr]ConstRef#[cv::MatExpr]";
    EXPECT_TRUE(killsTheProcess([] { const cv::MatExpr e = cv::abs(cv::MatExpr()); }));
    Objects o;
    const HArray none = o.handle(o.make<cv::MatExpr>());
    expectRefusedInChild(key, {&none});
    // An expression over a matrix: the library's value.
    const cv::Mat m = filled(3, 4, CV_32F, 1) - 2.0;
    const HArray e = o.handle(o.make<cv::MatExpr>(m));
    const HArray result = one(call(key, {&e}));
    const cv::Mat expected = cv::abs(cv::MatExpr(m));
    EXPECT_TRUE(sameMat(cv::Mat(objectOf<cv::MatExpr>(result)), expected));
    release("cv::MatExpr", result);
}

// add, subtract, multiply, divide, absdiff and addWeighted of two no-arrays,
// divide of a number by one and pow of one make their result of element type
// -1 over no data.
TEST_F(NoData, ArithmeticNeedsAnArrayOperand) {
    const std::string in2 = "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef";
    const std::string kAbsdiff = "F/cv::absdiff@" + in2 + "#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat out;
        cv::absdiff(cv::noArray(), cv::noArray(), out);
    }));
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat out;
        cv::pow(cv::noArray(), 2, out);
    }));
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const HArray none = o.noArray(), defaultProxy = o.handle(o.make<cv::_InputArray>()), out = o.out(result);
    const HArray two = f64(2), zero = f64(0);
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> cases = {
        {kAbsdiff, {&none, &none, &out}},
        {kAbsdiff, {&defaultProxy, &none, &out}},
        {"F/cv::add@" + in2 + ",[cv::_InputArray]ConstRef,[int]#[void]", {&none, &none, &out}},
        {"F/cv::subtract@" + in2 + ",[cv::_InputArray]ConstRef,[int]#[void]", {&none, &defaultProxy, &out, &none}},
        {"F/cv::multiply@" + in2 + ",[double],[int]#[void]", {&none, &none, &out, &two}},
        {"F/cv::divide@" + in2 + ",[double],[int]#[void]", {&none, &none, &out}},
        {"F/cv::divide@[double],[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]", {&two, &none, &out}},
        {"F/cv::addWeighted@[cv::_InputArray]ConstRef,[double],[cv::_InputArray]ConstRef,[double],[double],"
         "[cv::_OutputArray]ConstRef,[int]#[void]",
         {&none, &two, &none, &two, &zero, &out}},
        {"F/cv::pow@[cv::_InputArray]ConstRef,[double],[cv::_OutputArray]ConstRef#[void]", {&none, &two, &out}},
    };
    for (const auto& [key, in] : cases) {
        SCOPED_TRACE(key);
        expectRefusedInChild(key, in);
    }
    // Two empty matrices, and two with elements, give the library's result; a
    // no-array beside a matrix is the library's own error.
    for (const cv::Mat& m : {cv::Mat(), filled(2, 3, CV_8UC1, 2)}) {
        const cv::Mat other = m.empty() ? cv::Mat() : filled(2, 3, CV_8UC1, 3);
        const HArray a = o.in(m), b = o.in(other);
        expectSilent(call(kAbsdiff, {&a, &b, &out}));
        cv::Mat expected;
        cv::absdiff(m, other, expected);
        EXPECT_TRUE(sameMat(result, expected));
    }
    const HArray matrix = o.in(filled(2, 2, CV_8UC1, 4));
    expectError(call(kAbsdiff, {&none, &matrix, &out}), "std::exception", "");
}

// The default labelling (and CCL_BOLELLI, CCL_SPAGHETTI) reads the first row
// of an 8-bit image without pixels: any with 8-connectivity, one of no rows
// but some columns with 4-connectivity.
TEST_F(NoData, LabellingNeedsPixelsWhereTheDefaultAlgorithmReadsThem) {
    const std::string in = "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef";
    const std::string outs = "[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,";
    const std::string kLabels5 = "F/cv::connectedComponents@" + in + ",[int],[int],[int]#[int]";
    const std::string kLabels4 = "F/cv::connectedComponents@" + in + ",[int],[int]#[int]";
    const std::string kStats7 = "F/cv::connectedComponentsWithStats@" + in + "," + outs + "[int],[int],[int]#[int]";
    const std::string kStats6 = "F/cv::connectedComponentsWithStats@" + in + "," + outs + "[int],[int]#[int]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat labels;
        cv::connectedComponents(cv::Mat(), labels);
    }));
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat labels, stats, centroids;
        cv::connectedComponentsWithStats(cv::noArray(), labels, stats, centroids);
    }));
    Objects o;
    cv::Mat &labels = o.make<cv::Mat>(), &stats = o.make<cv::Mat>(), &centroids = o.make<cv::Mat>();
    const HArray l = o.out(labels), s = o.out(stats), c = o.out(centroids), none = o.noArray();
    const HArray empty = o.in(cv::Mat()), noRows = o.in(cv::Mat(0, 5, CV_8UC1)), noCols = o.in(cv::Mat(5, 0, CV_8UC1));
    const HArray eight = i64(8), four = i64(4), s32 = i64(CV_32S), u16 = i64(CV_16U), byDefault = i64(cv::CCL_DEFAULT);
    const HArray spaghetti = i64(cv::CCL_SPAGHETTI);
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> cases = {
        {kLabels4, {&empty, &l}},
        {kLabels4, {&noCols, &l, &eight, &u16}},
        {kLabels4, {&noRows, &l, &four}},
        {kLabels5, {&empty, &l, &eight, &s32, &byDefault}},
        {kLabels5, {&noRows, &l, &four, &s32, &spaghetti}},
        {kStats6, {&none, &l, &s, &c}},
        {kStats6, {&empty, &l, &s, &c, &eight}},
        {kStats7, {&empty, &l, &s, &c, &eight, &s32, &byDefault}},
    };
    for (const auto& [key, args] : cases) {
        SCOPED_TRACE(key);
        expectRefusedInChild(key, args);
    }
    // What the library labels: 4-connectivity over no columns or nothing, the
    // other algorithms, and an image with pixels.
    struct Valid {
        const HArray* image;
        cv::Mat direct;
        int connectivity, ccltype;
    };
    const cv::Mat pixels = filled(4, 5, CV_8UC1, 5) > 1;
    const HArray withPixels = o.in(pixels);
    for (const Valid& v : std::vector<Valid>{{&empty, cv::Mat(), 4, cv::CCL_DEFAULT},
                                             {&noCols, cv::Mat(5, 0, CV_8UC1), 4, cv::CCL_SPAGHETTI},
                                             {&empty, cv::Mat(), 8, cv::CCL_WU},
                                             {&withPixels, pixels, 8, cv::CCL_DEFAULT}}) {
        SCOPED_TRACE(testing::Message() << v.direct.size() << ", connectivity " << v.connectivity << ", algorithm " << v.ccltype);
        const HArray conn = i64(v.connectivity), ccl = i64(v.ccltype);
        cv::Mat el, es, ec;
        const int n = cv::connectedComponentsWithStats(v.direct, el, es, ec, v.connectivity, CV_32S, v.ccltype);
        EXPECT_EQ(one(call(kStats7, {v.image, &l, &s, &c, &conn, &s32, &ccl})).scalarValue<long long>(), n);
        EXPECT_TRUE(sameMat(labels, el));
        EXPECT_TRUE(sameMat(stats, es));
        EXPECT_EQ(one(call(kLabels5, {v.image, &l, &conn, &s32, &ccl})).scalarValue<long long>(),
                  cv::connectedComponents(v.direct, el, v.connectivity, CV_32S, v.ccltype));
        EXPECT_TRUE(sameMat(labels, el));
    }
}

// The tilted sums read pixels of an image of no rows but some columns, and of
// one of rows but no columns.
TEST_F(NoData, TiltedSumsNeedPixelsWhereTheyReadThem) {
    const std::string key =
        "F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,"
        "[cv::_OutputArray]ConstRef,[int],[int]#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat sum, sqsum, tilted;
        cv::integral(cv::Mat(0, 7, CV_32F), sum, sqsum, tilted);
    }));
    Objects o;
    cv::Mat &sum = o.make<cv::Mat>(), &sqsum = o.make<cv::Mat>(), &tilted = o.make<cv::Mat>();
    const HArray s = o.out(sum), q = o.out(sqsum), t = o.out(tilted), f64depth = i64(CV_64F);
    for (const cv::Mat& image : {cv::Mat(0, 7, CV_32F), cv::Mat(7, 0, CV_32F), cv::Mat(0, 1, CV_8UC3)}) {
        SCOPED_TRACE(testing::Message() << image.size());
        const HArray in = o.in(image);
        expectRefusedInChild(key, {&in, &s, &q, &t});
        expectRefusedInChild(key, {&in, &s, &q, &t, &f64depth});
    }
    for (const cv::Mat& image : {cv::Mat(0, 0, CV_32F), cv::Mat(1, 0, CV_32F), filled(3, 4, CV_8UC1, 6)}) {
        SCOPED_TRACE(testing::Message() << image.size());
        const HArray in = o.in(image);
        expectSilent(call(key, {&in, &s, &q, &t}));
        cv::Mat es, eq, et;
        cv::integral(image, es, eq, et);
        EXPECT_TRUE(sameMat(sum, es));
        EXPECT_TRUE(sameMat(sqsum, eq));
        EXPECT_TRUE(sameMat(tilted, et));
    }
}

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

}  // namespace
