// Inputs without data on which the image library's image-processing
// functions end the process: labelling, tilted sums and sub-pixel patches of
// images without pixels, the multi-scale and probabilistic line transforms
// with an accumulator too small for the pixels, drawing over more than two
// dimensions, thick lines and polygons whose rows span more than an int, and
// ellipse arcs whose ends pass the int range. Each is shown to kill a child
// process when the library is called directly and to be refused with one
// report through its key; the valid inputs next to it still give the
// library's result.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/guardpages.hpp"
#include "common/guarded.hpp"
#include "common/nodata.hpp"

namespace {
namespace QX_UNIT {

using namespace freetest;
using namespace nodata;

class NoData : public libtest::LibraryTest {};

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
    // Two of the reasons, exactly.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kLabels4, {&empty, &l}),
                           "InvalidArgument: image is an 8-bit image of 0 rows and 0 columns, without pixels: the Spaghetti "
                           "labelling (ccltype -1) with connectivity 8 reads its first row");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kLabels5, {&noRows, &l, &four, &s32, &spaghetti}),
                           "InvalidArgument: image is an 8-bit image of 0 rows and 5 columns, without pixels: the Spaghetti "
                           "labelling (ccltype 5) with connectivity 4 reads its first row");
    }));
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
// one of rows but no columns; of one of neither they write past their
// results (see TiltedSumsOfNoPixelsStayInsideTheirResults).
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
    for (const cv::Mat& image : {cv::Mat(0, 7, CV_32F), cv::Mat(7, 0, CV_32F), cv::Mat(0, 1, CV_8UC3), cv::Mat(0, 0, CV_32F)}) {
        SCOPED_TRACE(testing::Message() << image.size());
        const HArray in = o.in(image);
        expectRefusedInChild(key, {&in, &s, &q, &t});
        expectRefusedInChild(key, {&in, &s, &q, &t, &f64depth});
    }
    // Two of the reasons, exactly.
    const HArray noRows = o.in(cv::Mat(0, 7, CV_32F)), noColumns = o.in(cv::Mat(7, 0, CV_32F));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&noRows, &s, &q, &t}),
                           "InvalidArgument: src of no rows and 7 columns: integral's tilted sums read its first row, which it "
                           "does not have");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&noColumns, &s, &q, &t}),
                           "InvalidArgument: src of 7 rows and no columns: integral's tilted sums read the first pixel of each "
                           "row after the first, which it does not have");
    }));
    for (const cv::Mat& image : {cv::Mat(1, 0, CV_32F), filled(3, 4, CV_8UC1, 6)}) {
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

// The tilted sums of an image of no pixels clear the first column of each
// channel in the second row of every result, which results of one row do not
// have: past their end, whatever the channels (the allocator's slack hides a
// few bytes, so the library is shown over guard pages). Only where tilted sums
// are wanted, of element types the library has sums for, into results it can
// make; a row without columns and an image with pixels stay its own.
TEST_F(NoData, TiltedSumsOfNoPixelsStayInsideTheirResults) {
    const std::string key =
        "F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,"
        "[cv::_OutputArray]ConstRef,[int],[int]#[void]";
    const std::string kSums = "F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
    const std::string kSquares =
        "F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]";
    Objects o;
    Table t(o, 3);
    const cv::Mat bytes(0, 0, CV_8UC1), colour(0, 0, CV_8UC3), floats(0, 0, CV_32FC3), noDims, halfs(0, 0, CV_16FC1),
        signedBytes(0, 0, CV_8SC1), row(1, 0, CV_8UC3), pixels = filled(4, 5, CV_8UC3, 3), noRows(0, 7, CV_32F);
    const HArray b = o.in(bytes), c = o.in(colour), f = o.in(floats), d = o.in(noDims), h = o.in(halfs),
                 sb = o.in(signedBytes), r = o.in(row), nr = o.in(noRows), p = o.in(pixels), none = o.noArray(), s16 = i64(CV_16S), s32 = i64(CV_32S),
                 s64 = i64(CV_64F), q32 = i64(CV_32F);
    const HArray *sum = t.out(0), *sq = t.out(1), *tilt = t.out(2);
    using Mats = std::vector<cv::Mat>;
    const auto tilted = [](int sdepth = -1, int sqdepth = -1) {
        return [=](const Mats& in, Mats& out) {
            cv::integral(in[0], out[0], out[1], out[2], sdepth, sqdepth);
            return 0.0;
        };
    };
    const auto squares = [](const Mats& in, Mats& out) {
        cv::integral(in[0], out[0], out[1]);
        return 0.0;
    };
    const auto sums = [](const Mats& in, Mats& out) {
        cv::integral(in[0], out[0]);
        return 0.0;
    };
    const auto withoutSquares = [](const Mats& in, Mats& out) {
        cv::integral(in[0], out[0], cv::noArray(), out[2]);
        return 0.0;
    };
    const auto withoutTilted = [](const Mats& in, Mats& out) {
        cv::integral(in[0], out[0], out[1], cv::noArray());
        return 0.0;
    };
    const std::vector<Case> cases = {
        {"0x0 bytes", key, {&b, sum, sq, tilt}, {bytes}, tilted(), End::Dies},
        {"0x0 colour bytes", key, {&c, sum, sq, tilt}, {colour}, tilted(), End::Dies},
        {"0x0 colour floats, sums of doubles", key, {&f, sum, sq, tilt, &s64}, {floats}, tilted(CV_64F), End::Dies},
        {"a matrix of no dimensions", key, {&d, sum, sq, tilt}, {noDims}, tilted(), End::Dies},
        {"0x0 colour bytes without squares", key, {&c, sum, &none, tilt}, {colour}, withoutSquares, End::Dies},
        {"0x0 bytes, sums of ints and squares of floats", key, {&b, sum, sq, tilt, &s32, &q32}, {bytes},
         tilted(CV_32S, CV_32F), End::Dies},
        // The neighbours.
        {"0x0 colour bytes without tilted sums", key, {&c, sum, sq, &none}, {colour}, withoutTilted, End::Returns},
        {"0x7 floats without tilted sums", key, {&nr, sum, sq, &none}, {noRows}, withoutTilted, End::Returns},
        {"0x0 colour bytes, sums only", kSums, {&c, sum}, {colour}, sums, End::Returns},
        {"0x0 colour bytes, sums and squares", kSquares, {&c, sum, sq}, {colour}, squares, End::Returns},
        {"1x0 colour bytes", key, {&r, sum, sq, tilt}, {row}, tilted(), End::Returns},
        {"4x5 colour bytes", key, {&p, sum, sq, tilt}, {pixels}, tilted(), End::Returns},
        {"0x0 half floats", key, {&h, sum, sq, tilt}, {halfs}, tilted(), End::Throws},
        {"0x0 signed bytes", key, {&sb, sum, sq, tilt}, {signedBytes}, tilted(), End::Throws},
        {"0x0 bytes, sums of doubles and squares of floats", key, {&b, sum, sq, tilt, &s64, &q32}, {bytes},
         tilted(CV_64F, CV_32F), End::Throws},
        {"0x0 bytes, sums of shorts", key, {&b, sum, sq, tilt, &s16}, {bytes}, tilted(CV_16S), End::Throws},
        {"no array", key, {&none, sum, sq, tilt}, {}, [](const Mats&, Mats& out) {
             cv::integral(cv::noArray(), out[0], out[1], out[2]);
             return 0.0;
         }, End::Throws},
    };
    expectLikeTheLibrary(cases, t);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&b, sum, sq, tilt}),
                           "InvalidArgument: src has no rows and no columns: integral's tilted sums clear the second row of "
                           "sums, which a result of one row does not have");
    }));
}

// A sub-pixel patch reads the image's rows for every row of the patch: an
// image without pixels is read through its null data wherever the patch has
// rows, even of no columns (a patch of no rows reads nothing). A centre that
// is not finite gives an origin outside the image.
TEST_F(NoData, SubPixelPatchesNeedPixelsUnderTheirRows) {
    const std::string key =
        "F/cv::getRectSubPix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::Point_<float>],[cv::_OutputArray]ConstRef,"
        "[int]#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat patch;
        cv::getRectSubPix(cv::Mat(), cv::Size(1, 1), cv::Point2f(1, 1), patch);
    }));
    Objects o;
    const cv::Mat none, noColumns(5, 0, CV_32FC1), noRows(0, 5, CV_8UC3), pixels = filled(6, 7, CV_8UC1, 4);
    cv::Mat& patch = o.make<cv::Mat>();
    const HArray out = o.out(patch), at = o.point2f(1, 1), onePixel = o.size(1, 1), column = o.size(0, 2),
                 row = o.size(2, 0), wide = o.size(3, 3), f32 = i64(CV_32F),
                 nowhere = o.point2f(std::numeric_limits<float>::quiet_NaN(), 1);
    for (const cv::Mat* image : {&none, &noColumns, &noRows}) {
        const HArray in = o.in(*image);
        SCOPED_TRACE(testing::Message() << image->size());
        expectRefusedInChild(key, {&in, &onePixel, &at, &out});
        expectRefusedInChild(key, {&in, &column, &at, &out, &f32});
        expectSilent(call(key, {&in, &row, &at, &out}));
        cv::Mat expected;
        cv::getRectSubPix(*image, cv::Size(2, 0), cv::Point2f(1, 1), expected);
        EXPECT_TRUE(sameMat(patch, expected));
    }
    const HArray in = o.in(pixels), nothing = o.in(none);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&nothing, &onePixel, &at, &out}),
                           "InvalidArgument: the 1x1 patch at center (1, 1) is read outside the 0x0 image's storage: "
                           "getRectSubPix's clipping wraps in int for a centre that is not finite or lies near or beyond "
                           "the int range, and an image without pixels has none to read");
    }));
    expectRefusedInChild(key, {&in, &wide, &nowhere, &out});
    expectSilent(call(key, {&in, &wide, &at, &out, &f32}));
    cv::Mat expected;
    cv::getRectSubPix(pixels, cv::Size(3, 3), cv::Point2f(1, 1), expected, CV_32F);
    EXPECT_TRUE(sameMat(patch, expected));
}

// The multi-scale line transform (srn or stn not 0) counts each nonzero pixel
// in a coarse accumulator sized from the image diagonal and the resolutions,
// without bounds checks: one of no cells (a resolution coarser than the image,
// or negative ones) is written out of bounds, and divisors of opposite signs
// give the fine accumulator a negative length.
TEST_F(NoData, MultiScaleLinesNeedAnAccumulatorForThePixels) {
    const std::string key = "F/cv::HoughLines@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],"
                            "[int],[double],[double],[double],[double]#[void]";
    const cv::Mat dot(1, 1, CV_8UC1, cv::Scalar(9));
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat lines;
        cv::HoughLines(dot, lines, 2, CV_PI / 180, 1, 2, 2);
    }));
    cv::Mat edges = cv::Mat::zeros(24, 32, CV_8UC1);
    cv::line(edges, {2, 3}, {29, 20}, cv::Scalar(255));
    cv::line(edges, {5, 22}, {30, 2}, cv::Scalar(255));
    Objects o;
    cv::Mat& lines = o.make<cv::Mat>();
    const HArray out = o.out(lines);
    // What the library called directly does: computes lines, ends the
    // process, or writes before its accumulator and goes on.
    enum Expect { Computes, Dies, Corrupts };
    struct Case {
        const cv::Mat* image;
        double rho, theta, srn, stn;
        int threshold;
        Expect expect;
    };
    const cv::Mat blank = cv::Mat::zeros(24, 32, CV_8UC1);
    const std::vector<Case> cases = {
        {&dot, 2, CV_PI / 180, 2, 2, 1, Dies},  // a coarse accumulator of no cells
        {&edges, 100, CV_PI / 180, 2, 2, 1, Dies},
        {&edges, 1, CV_PI / 180, -1, 2, 5, Dies},  // divisors of opposite signs
        {&edges, -1, -0.1, 2, 2, 1, Corrupts},     // negative resolutions: cells before the accumulator
        {&edges, 1, CV_PI / 180, 2, 2, 5, Computes},
        {&edges, 1, CV_PI / 180, 0, 2, 5, Computes},
        {&edges, 2, 0.1, 1, 1, 3, Computes},
        {&dot, 1, CV_PI / 180, 2, 2, 1, Computes},
        {&dot, 2, CV_PI / 180, 0, 0, 1, Computes},      // the standard transform
        {&blank, 100, CV_PI / 180, 2, 2, 1, Computes},  // no pixel to count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image->size() << " rho " << c.rho << " theta " << c.theta << " srn " << c.srn
                                        << " stn " << c.stn);
        const HArray in = o.in(*c.image), rho = f64(c.rho), theta = f64(c.theta), threshold = i64(c.threshold),
                     srn = f64(c.srn), stn = f64(c.stn);
        const std::vector<const HArray*> args = {&in, &out, &rho, &theta, &threshold, &srn, &stn};
        if (c.expect == Corrupts) {
            expectRefusedInChild(key, args);
            continue;
        }
        const End d = expectSameOrRefused(key, args, lines, [&](cv::Mat& into) {
            cv::HoughLines(*c.image, into, c.rho, c.theta, c.threshold, c.srn, c.stn);
        });
        EXPECT_TRUE(c.expect == Dies ? outcomes::ends(d) : d == End::Returns) << "the library " << outcomes::nameOf(d);
    }
    // Two of the reasons, exactly.
    const HArray dotH = o.in(dot), edgesH = o.in(edges), one = f64(1), two = f64(2), minusOne = f64(-1),
                 degree = f64(CV_PI / 180), five = i64(5), single = i64(1);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&dotH, &out, &two, &degree, &single, &two, &two}),
                           "InvalidArgument: rho 2 and theta 0.0174532925199433 give the multi-scale HoughLines' coarse "
                           "accumulator over the 1x1 image 0 distances and 360 angles: it needs one of each at least");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&edgesH, &out, &one, &degree, &five, &minusOne, &two}),
                           "InvalidArgument: srn -1 and stn 2 have opposite signs: the multi-scale HoughLines' fine "
                           "accumulator would have a negative length");
    }));
}

// The probabilistic line transform sizes its accumulator from the image's
// perimeter and the distance resolution: one coarser than about twice the
// perimeter leaves it no cells, which the library writes for every nonzero
// pixel; an angle step above 2 pi leaves it no angles, whose empty table the
// library reads where the threshold is INT_MIN. A resolution that still gives
// it one cell, other thresholds, and images without a nonzero pixel, give the
// library's segments.
TEST_F(NoData, LineSegmentsNeedAnAccumulatorForThePixels) {
    const std::string key = "F/cv::HoughLinesP@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],"
                            "[int],[double],[double]#[void]";
    const cv::Mat dot(1, 1, CV_8UC1, cv::Scalar(9));
    EXPECT_TRUE(killsTheProcess([&] {
        std::vector<cv::Vec4i> lines;
        cv::HoughLinesP(dot, lines, 11, 0.01, 2);
    }));
    cv::Mat edges = cv::Mat::zeros(24, 32, CV_8UC1);
    cv::line(edges, {2, 3}, {29, 20}, cv::Scalar(255));
    Objects o;
    cv::Mat& lines = o.make<cv::Mat>();
    const HArray out = o.out(lines);
    struct Case {
        const cv::Mat* image;
        double rho, theta, minLength, maxGap;
        int threshold;
        bool refused;
    };
    const cv::Mat blank = cv::Mat::zeros(24, 32, CV_8UC1);
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {&dot, 2147483647, 0.01, -inf, 1.5, 2, true},
        {&dot, 11, 0.01, 0, 0, 2, true},
        {&edges, 300, CV_PI / 180, 5, 2, 2, true},
        {&edges, inf, 1, 5, 2, 2, true},
        {&dot, 9, 0.01, 0, 0, 2, false},  // one cell
        {&edges, 200, CV_PI / 180, 5, 2, 2, false},
        {&edges, 1, CV_PI / 180, 5, 2, 2, false},
        {&edges, 300, 7, 5, 2, 2, false},  // no angle: nothing is counted
        {&blank, 2147483647, 0.01, 0, 0, 2, false},
        // No angle and the lowest threshold, whose predecessor wraps: every
        // pixel's line is read from the empty table of angles.
        {&edges, 1, 7, 5, 2, INT_MIN, true},
        {&dot, inf, inf, 0, 0, INT_MIN, true},
        {&edges, 1, 7, 5, 2, INT_MIN + 1, false},
        {&edges, 1, 1, 5, 2, INT_MIN, false},  // three angles
        {&blank, 1, 7, 5, 2, INT_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image->size() << " rho " << c.rho << " theta " << c.theta << " threshold "
                                        << c.threshold);
        lines = cv::Mat();  // an empty result leaves the target's element type as it was
        const HArray in = o.in(*c.image), rho = f64(c.rho), theta = f64(c.theta), threshold = i64(c.threshold),
                     minLength = f64(c.minLength), maxGap = f64(c.maxGap);
        const std::vector<const HArray*> args = {&in, &out, &rho, &theta, &threshold, &minLength, &maxGap};
        const End d = expectDirectOrRefused(
            key, args,
            [&] {
                std::vector<cv::Vec4i> l;
                cv::HoughLinesP(*c.image, l, c.rho, c.theta, c.threshold, c.minLength, c.maxGap);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat expected;
                cv::HoughLinesP(*c.image, expected, c.rho, c.theta, c.threshold, c.minLength, c.maxGap);
                EXPECT_TRUE(sameMat(lines, expected));
            });
        EXPECT_TRUE(c.refused ? outcomes::ends(d) : d == End::Returns) << "the library " << outcomes::nameOf(d);
    }
    // Two of the reasons, exactly.
    const HArray edgesH = o.in(edges), coarse = f64(300), fine = f64(1), degree = f64(CV_PI / 180), steep = f64(7),
                 two = i64(2), lowest = i64(INT_MIN), length = f64(5), gap = f64(2);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&edgesH, &out, &coarse, &degree, &two, &length, &gap}),
                           "InvalidArgument: rho 300 is coarser than twice the perimeter of the 32x24 image: HoughLinesP's "
                           "accumulator has no distances, and its counts are written through a null address");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&edgesH, &out, &fine, &steep, &lowest, &length, &gap}),
                           "InvalidArgument: theta 7 above 2 pi leaves HoughLinesP no angles, and threshold -2147483648 (less "
                           "one, wrapped) lets every pixel read its line from the empty table of angles");
    }));
}

// The drawing functions take a matrix of more than two dimensions for an
// image of -1 by -1 pixels with a row step of 0, which the line iterator does
// not clip: every function that may draw a thin line over one is refused,
// while the fills, which clip to the first two dimensions, still draw as the
// library draws.
TEST_F(NoData, DrawingNeedsATwoDimensionalImage) {
    const int sizes[] = {2, 3, 4, 5};
    const cv::Mat volume(4, sizes, CV_32F, cv::Scalar(0));
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat target = guardpages::fencedCopy(volume);  // the stray line meets the fence, wherever the heap lies
        cv::drawMarker(target, {0, 0}, cv::Scalar(1), cv::MARKER_CROSS, 65535);
    }));
    const std::string io = "[cv::_InputOutputArray]ConstRef", point = "[cv::Point_<int>]", colour = "[cv::Scalar_<double>]ConstRef";
    const std::string ints = "[int],[int],[int]#[void]";
    Objects o;
    cv::Mat& target = o.make<cv::Mat>(volume.clone());
    const HArray image = o.io(target), from = o.point(0, 0), to = o.point(300, 300), white = o.scalar(255), two = i64(2),
                 axes = o.size(2, 3), zero = f64(0), full = f64(360), box = o.rotatedRect({1, 1}, {2, 3}, 0),
                 rect = o.rect(0, 0, 3, 3), yes = i64(1), all = i64(-1), text = HArray::str("ab"),
                 font = i64(cv::FONT_HERSHEY_SIMPLEX), scale = f64(1), type = i64(cv::MARKER_CROSS), big = i64(65535),
                 grey = o.scalar(2);
    const cv::Mat polygon = (cv::Mat_<int>(3, 2) << 0, 0, 3, 0, 3, 3);
    const HArray points = o.in(polygon.reshape(2));
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> drawings = {
        {"F/cv::line@" + io + "," + point + "," + point + "," + colour + "," + ints, {&image, &from, &to, &white}},
        {"F/cv::arrowedLine@" + io + "," + point + "," + point + "," + colour + ",[int],[int],[int],[double]#[void]",
         {&image, &from, &to, &white}},
        {"F/cv::rectangle@" + io + "," + point + "," + point + "," + colour + "," + ints, {&image, &from, &to, &white}},
        {"F/cv::rectangle@" + io + ",[cv::Rect_<int>]," + colour + "," + ints, {&image, &rect, &white}},
        {"F/cv::circle@" + io + "," + point + ",[int]," + colour + "," + ints, {&image, &from, &two, &white}},
        {"F/cv::ellipse@" + io + "," + point + ",[cv::Size_<int>],[double],[double],[double]," + colour + "," + ints,
         {&image, &from, &axes, &zero, &zero, &full, &white}},
        {"F/cv::ellipse@" + io + ",[cv::RotatedRect]ConstRef," + colour + ",[int],[int]#[void]", {&image, &box, &white}},
        {"F/cv::drawMarker@" + io + "," + point + "," + colour + ",[int]," + ints, {&image, &from, &white, &type, &big}},
        {"F/cv::polylines@" + io + ",[cv::_InputArray]ConstRef,[bool]," + colour + "," + ints, {&image, &points, &yes, &white}},
        {"F/cv::drawContours@" + io + ",[cv::_InputArray]ConstRef,[int]," + colour + ",[int],[int],[cv::_InputArray]ConstRef,"
         "[int]," + point + "#[void]",
         {&image, &points, &all, &white}},
        {"F/cv::putText@" + io + ",[std::string]ConstRef," + point + ",[int],[double],[cv::Scalar_<double>],[int],[int],[bool]#[void]",
         {&image, &text, &to, &font, &scale, &white}},
    };
    for (const auto& [key, in] : drawings) {
        SCOPED_TRACE(key);
        expectRefusedInChild(key, in);
    }
    // The reason, exactly, named by each function's image parameter.
    for (const std::size_t i : {std::size_t{0}, drawings.size() - 2}) {
        const auto& [key, in] = drawings[i];
        const std::string name = key.find("drawContours") != std::string::npos ? "image" : "img";
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, in), "InvalidArgument: " + name +
                                                  " has 4 dimensions: drawing takes an image of two, and a line over more "
                                                  "is written past the matrix");
        })) << key;
    }
    // The fills over the same matrix: the library's pixels.
    expectSilent(call("F/cv::fillPoly@" + io + ",[cv::_InputArray]ConstRef," + colour + ",[int],[int],[cv::Point_<int>]#[void]",
                      {&image, &points, &white}));
    expectSilent(call("F/cv::fillConvexPoly@" + io + ",[cv::_InputArray]ConstRef," + colour + ",[int],[int]#[void]",
                      {&image, &points, &grey}));
    cv::Mat expected = volume.clone();
    cv::fillPoly(expected, polygon.reshape(2), cv::Scalar(255));
    cv::fillConvexPoly(expected, polygon.reshape(2), cv::Scalar(2));
    EXPECT_EQ(cv::norm(target, expected, cv::NORM_INF), 0);
    EXPECT_GT(cv::norm(expected, cv::NORM_INF), 0);
}

// A thick line, a filled rectangle and each line of a thick marker are filled
// as polygons whose edges the library steps through by dividing by twice
// their rows in int: rows 2^31 apart make that divisor 0, and farther ones
// overflow it. Rows up to INT_MAX apart still draw as the library draws.
TEST_F(NoData, ThickLinesNeedRowsWithinTheIntRange) {
    const int half = 1 << 30;
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat image = cv::Mat::zeros(10, 10, CV_8UC1);
        cv::line(image, {0, half}, {0, -half}, cv::Scalar(1), 2);
    }));
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat none;
        cv::drawMarker(none, {0, 0}, cv::Scalar(1), 65535, INT_MIN, 32);
    }));
    const std::string io = "[cv::_InputOutputArray]ConstRef", point = "[cv::Point_<int>]", colour = "[cv::Scalar_<double>]ConstRef";
    const std::string kLine = "F/cv::line@" + io + "," + point + "," + point + "," + colour + ",[int],[int],[int]#[void]";
    const std::string kRectangle = "F/cv::rectangle@" + io + "," + point + "," + point + "," + colour + ",[int],[int],[int]#[void]";
    const std::string kMarker = "F/cv::drawMarker@" + io + "," + point + "," + colour + ",[int],[int],[int],[int]#[void]";
    Objects o;
    cv::Mat& target = o.make<cv::Mat>();
    const HArray image = o.io(target), none = o.noArray(), colour1 = o.scalar(1), origin = o.point(0, 0);
    const HArray up = o.point(0, half), down = o.point(0, -half), top = o.point(0, INT_MAX), corner = o.point(5, half);
    const HArray two = i64(2), filled = i64(-1), thick = i64(32), odd = i64(65535), smallest = i64(INT_MIN),
                 largest = i64(INT_MAX), star = i64(cv::MARKER_STAR), tilted = i64(cv::MARKER_TILTED_CROSS),
                 cross = i64(cv::MARKER_CROSS), low = o.point(5, half - 1);
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> refused = {
        {kLine, {&image, &up, &down, &colour1, &two}},
        {kRectangle, {&image, &down, &corner, &colour1, &filled}},
        {kRectangle, {&image, &down, &corner, &colour1, &two}},
        {kMarker, {&none, &origin, &colour1, &odd, &smallest, &thick}},
        {kMarker, {&image, &origin, &colour1, &tilted, &smallest, &two}},
        {kMarker, {&image, &origin, &colour1, &star, &largest, &thick}},  // its diagonals, widened
    };
    for (const auto& [key, in] : refused) {
        SCOPED_TRACE(key);
        target = cv::Mat::zeros(10, 10, CV_8UC1);
        expectRefusedInChild(key, in);
    }
    // Two of the reasons, exactly.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kLine, {&image, &up, &down, &colour1, &two}),
                           "InvalidArgument: the line from (0, 1073741824) to (0, -1073741824), 2 thick at shift 0, is filled "
                           "over rows -1073741824 to 1073741824, more than 2147483647 apart: the fill divides by twice "
                           "their distance in int");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kRectangle, {&image, &down, &corner, &colour1, &filled}),
                           "InvalidArgument: the filled rectangle at shift 0 spans rows -1073741824 to 1073741824, more than "
                           "2147483647 apart: the fill divides by twice their distance in int");
    }));
    struct Valid {
        std::string key;
        std::vector<const HArray*> in;
        std::function<void(cv::Mat&)> direct;
    };
    const std::vector<Valid> valid = {
        {kLine, {&image, &top, &origin, &colour1, &two}, [](cv::Mat& m) { cv::line(m, {0, INT_MAX}, {0, 0}, cv::Scalar(1), 2); }},
        {kRectangle, {&image, &origin, &top, &colour1, &filled},
         [](cv::Mat& m) { cv::rectangle(m, {0, 0}, {0, INT_MAX}, cv::Scalar(1), -1); }},
        {kMarker, {&image, &low, &colour1, &cross, &largest, &thick},
         [&](cv::Mat& m) { cv::drawMarker(m, {5, half - 1}, cv::Scalar(1), cv::MARKER_CROSS, INT_MAX, 32); }},
        {kMarker, {&image, &origin, &colour1, &odd, &smallest}, [](cv::Mat& m) { cv::drawMarker(m, {0, 0}, cv::Scalar(1), 65535, INT_MIN); }},
    };
    for (const Valid& v : valid) {
        SCOPED_TRACE(v.key);
        target = cv::Mat::zeros(10, 10, CV_8UC1);
        expectSilent(call(v.key, v.in));
        cv::Mat expected = cv::Mat::zeros(10, 10, CV_8UC1);
        v.direct(expected);
        EXPECT_TRUE(sameMat(target, expected));
        EXPECT_GT(cv::countNonZero(expected), 0);
    }
}

// Thick polylines, contours and arrows are drawn as thick lines, and a convex
// polygon is filled by the same stepping: rows 2^31 apart divide by 0. Thin
// ones, and rows up to INT_MAX apart, draw as the library draws.
TEST_F(NoData, ThickPolygonsNeedRowsWithinTheIntRange) {
    const int half = 1 << 30;
    const cv::Mat apart = (cv::Mat_<int>(2, 2) << 5, -half, 5, half), within = (cv::Mat_<int>(2, 2) << 5, 0, 5, INT_MAX),
                  triangle = (cv::Mat_<int>(3, 2) << 5, -half, 5, half, 6, 0),
                  tall = (cv::Mat_<int>(3, 2) << 5, 0, 5, INT_MAX, 6, 3);
    const auto blank = [] { return cv::Mat(cv::Mat::zeros(10, 10, CV_8UC1)); };
    const std::vector<std::function<void()>> deaths = {
        [&] { cv::Mat m = blank(); cv::polylines(m, apart.reshape(2), false, cv::Scalar(1), 2); },
        [&] { cv::Mat m = blank(); cv::drawContours(m, std::vector<cv::Mat>{apart.reshape(2)}, -1, cv::Scalar(1), 2); },
        [&] { cv::Mat m = blank(); cv::fillConvexPoly(m, triangle.reshape(2), cv::Scalar(1)); },
        [&] { cv::Mat m = blank(); cv::arrowedLine(m, {5, -half}, {5, half}, cv::Scalar(1), 2); },
    };
    for (const auto& d : deaths) EXPECT_TRUE(killsTheProcess(d));
    const std::string io = "[cv::_InputOutputArray]ConstRef", in = "[cv::_InputArray]ConstRef", colour = "[cv::Scalar_<double>]ConstRef";
    const std::string kPolylines = "F/cv::polylines@" + io + "," + in + ",[bool]," + colour + ",[int],[int],[int]#[void]";
    const std::string kContours = "F/cv::drawContours@" + io + "," + in + ",[int]," + colour + ",[int],[int]," + in +
                                  ",[int],[cv::Point_<int>]#[void]";
    const std::string kConvex = "F/cv::fillConvexPoly@" + io + "," + in + "," + colour + ",[int],[int]#[void]";
    const std::string kArrow = "F/cv::arrowedLine@" + io + ",[cv::Point_<int>],[cv::Point_<int>]," + colour + ",[int],[int],[int],[double]#[void]";
    Objects o;
    cv::Mat& target = o.make<cv::Mat>();
    const HArray image = o.io(target), one = o.scalar(1), two = i64(2), thin = i64(1), no = i64(0), all = i64(-1),
                 apartH = o.in(apart.reshape(2)), withinH = o.in(within.reshape(2)), triangleH = o.in(triangle.reshape(2)),
                 tallH = o.in(tall.reshape(2)), up = o.point(5, -half), down = o.point(5, half), origin = o.point(5, 0),
                 far = o.point(5, 1000000);
    std::vector<cv::Mat> apartContours{apart.reshape(2)}, withinContours{within.reshape(2)};
    const HArray apartContoursH = o.inVec(apartContours), withinContoursH = o.inVec(withinContours);
    struct Case {
        std::string key;
        std::vector<const HArray*> in;
        std::function<void(cv::Mat&)> direct;  // empty where refused
        bool draws = true;
    };
    const std::vector<Case> cases = {
        {kPolylines, {&image, &apartH, &no, &one, &two}, {}},
        {kContours, {&image, &apartContoursH, &all, &one, &two}, {}},
        {kConvex, {&image, &triangleH, &one}, {}},
        {kArrow, {&image, &up, &down, &one, &two}, {}},
        {kPolylines, {&image, &apartH, &no, &one, &thin},
         [&](cv::Mat& m) { cv::polylines(m, apart.reshape(2), false, cv::Scalar(1), 1); }},
        {kPolylines, {&image, &withinH, &no, &one, &two},
         [&](cv::Mat& m) { cv::polylines(m, within.reshape(2), false, cv::Scalar(1), 2); }},
        {kContours, {&image, &withinContoursH, &all, &one, &two},
         [&](cv::Mat& m) { cv::drawContours(m, std::vector<cv::Mat>{within.reshape(2)}, -1, cv::Scalar(1), 2); }},
        {kConvex, {&image, &tallH, &one}, [&](cv::Mat& m) { cv::fillConvexPoly(m, tall.reshape(2), cv::Scalar(1)); }},
        {kArrow, {&image, &origin, &far, &one, &two}, [](cv::Mat& m) { cv::arrowedLine(m, {5, 0}, {5, 1000000}, cv::Scalar(1), 2); }},
        // A matrix of points is a contour per row for drawContours: single points.
        {kContours, {&image, &apartH, &all, &one, &two},
         [&](cv::Mat& m) { cv::drawContours(m, apart.reshape(2), -1, cv::Scalar(1), 2); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        target = blank();
        if (!k.direct) {
            expectRefusedInChild(k.key, k.in);
            continue;
        }
        expectSilent(call(k.key, k.in));
        cv::Mat expected = blank();
        k.direct(expected);
        EXPECT_TRUE(sameMat(target, expected));
        if (k.draws) {
            EXPECT_GT(cv::countNonZero(expected), 0);
        }
    }
    // Two of the reasons, exactly.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kConvex, {&image, &triangleH, &one}),
                           "InvalidArgument: the convex polygon at shift 0 spans rows -1073741824 to 1073741824, more than "
                           "2147483647 apart: the fill divides by twice their distance in int");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kPolylines, {&image, &apartH, &no, &one, &two}),
                           "InvalidArgument: the polyline's edge from (5, -1073741824) to (5, 1073741824), 2 thick at shift 0, "
                           "is filled over rows -1073741824 to 1073741824, more than 2147483647 apart: the fill divides by "
                           "twice their distance in int");
    }));
}

// An ellipse's arc is brought into 0 to 360 degrees by int steps of 360: ends
// so far apart that a step passes the int range leave the library no point,
// and a filled ellipse is filled through the empty polygon. Arcs within the
// range, however long, draw as the library draws.
TEST_F(NoData, EllipseArcsNeedEndsWithinTheIntRange) {
    const std::string key = "F/cv::ellipse@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Size_<int>],[double],[double],"
                            "[double],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat image = cv::Mat::zeros(10, 10, CV_8UC1);
        cv::ellipse(image, {1, 1}, {3, 3}, 0, 1, -1e10, cv::Scalar(1), cv::FILLED);
    }));
    Objects o;
    cv::Mat& target = o.make<cv::Mat>();
    const HArray image = o.io(target), centre = o.point(4, 4), axes = o.size(3, 2), white = o.scalar(1);
    struct Case {
        double angle, start, end;
        int thickness;
        bool refused;
    };
    const std::vector<Case> cases = {
        {0, 1, -1e10, cv::FILLED, true},
        {0, 1, -1e10, 1, true},
        {1e300, -2147483648.0, 1, cv::FILLED, true},
        {0, 1, -2e9, cv::FILLED, false},
        {0, 1, -2e9, 1, false},
        {0, 2147483000, 0, 2, false},
        {1e300, 0, 360, cv::FILLED, false},
        {30, 45, 300, cv::FILLED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " arc " << c.start << " to " << c.end << " thickness " << c.thickness);
        target = cv::Mat::zeros(10, 10, CV_8UC1);
        const HArray angle = f64(c.angle), start = f64(c.start), end = f64(c.end), thickness = i64(c.thickness);
        const std::vector<const HArray*> in = {&image, &centre, &axes, &angle, &start, &end, &white, &thickness};
        if (c.refused) {
            expectRefusedInChild(key, in);
            continue;
        }
        expectSilent(call(key, in));
        cv::Mat expected = cv::Mat::zeros(10, 10, CV_8UC1);
        cv::ellipse(expected, {4, 4}, {3, 2}, c.angle, c.start, c.end, cv::Scalar(1), c.thickness);
        EXPECT_TRUE(sameMat(target, expected));
    }
    // The polygon of an arc, with its ends given as ints.
    const std::string kPoly = "F/cv::ellipse2Poly@[cv::Point_<int>],[cv::Size_<int>],[int],[int],[int],[int],"
                              "[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]Ref#[void]";
    ClassVector<cv::Point> points("cv::Point_<int>", 0);
    const HArray zero = i64(0), one = i64(1), lowest = i64(INT_MIN), far = i64(-2000000000), ten = i64(10);
    expectRefusedInChild(kPoly, {&centre, &axes, &zero, &one, &lowest, &ten, &points.container()});
    // The reasons, exactly, by each function's names of the ends.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kPoly, {&centre, &axes, &zero, &one, &lowest, &ten, &points.container()}),
                           "InvalidArgument: arcStart 1 and arcEnd -2147483648 lie so far apart that bringing the arc into 0 "
                           "to 360 degrees by int steps of 360 passes 2147483647: keep the arc's span within the int range");
    }));
    const HArray level = f64(0), start = f64(1), end = f64(-1e10), thickness = i64(1);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&image, &centre, &axes, &level, &start, &end, &white, &thickness}),
                           "InvalidArgument: startAngle 1 and endAngle -10000000000, rounded to 1 and -2147483648, lie so "
                           "far apart that bringing the arc into 0 to 360 degrees by int steps of 360 passes 2147483647: "
                           "keep the arc's span within the int range");
    }));

    expectSilent(call(kPoly, {&centre, &axes, &zero, &far, &zero, &ten, &points.container()}));
    std::vector<cv::Point> expected;
    cv::ellipse2Poly(cv::Point(4, 4), cv::Size(3, 2), 0, -2000000000, 0, 10, expected);
    EXPECT_EQ(points.vector(), expected);
}

}  // namespace QX_UNIT
}  // namespace
