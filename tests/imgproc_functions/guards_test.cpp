// Inputs on which imgproc's filters, sub-pixel sampling, map conversion,
// distance transforms and polygon approximation die or never end in the
// library itself, found by a structured sweep. Each case runs the library
// directly in a child process first: where it dies or hangs the key is
// refused with one report (in a child too); where it returns or throws the
// key gives its result or its error, compared with the library's. Where the
// library writes or reads just past memory it has, the direct call runs on
// memory that ends at an inaccessible page, so that the fault shows at once.
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <string>

#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"
#include "imgproc_functions/reasons.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;
using follows::Case;  // the one of this file, where the suite is one unit

class ImgprocGuards : public libtest::LibraryTest {};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// filter2D correlates through the Fourier transform for kernels of 50
// coefficients or more on a whole source (or one bordered in isolation).
// Into a half-float result (depth 7, or any depth whose depth bits are 7,
// INT_MAX among them) from bytes it transforms half-float planes as doubles
// and writes past them; half-float channels of a source or result of
// several channels it splits with a channel mixer that has no function for
// them. Smaller kernels and submatrices take the direct filter, which
// refuses the depths itself; 16-bit and single-channel half-float sources,
// several channels with a delta (correlated into floats first) and float
// results are the library's results.
TEST_F(ImgprocGuards, FourierCorrelationNeedsDepthsItCanTransform) {
    const std::string key =
        "F/cv::filter2D@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
        "[cv::Point_<int>],[double],[int]#[void]";
    Objects o;
    Inputs in(o);
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    const cv::Mat pixel(1, 1, CV_8UC1, cv::Scalar(7)), bytes = filled(8, 8, CV_8UC1, 1), signedBytes = filled(6, 6, CV_8SC1, 2),
                  colour = filled(6, 6, CV_8UC3, 3), words = filled(8, 8, CV_16UC1, 4), colourWords = filled(5, 5, CV_16UC3, 5),
                  parent = filled(12, 12, CV_8UC1, 6), part = parent(cv::Rect(1, 1, 8, 8));
    cv::Mat halves, colourHalves;
    words.convertTo(halves, CV_16F);
    filled(8, 8, CV_8UC3, 7).convertTo(colourHalves, CV_16F);
    const cv::Mat k11(11, 11, CV_32F, cv::Scalar(0.01)), k3(3, 3, CV_32F, cv::Scalar(0.1)),
        k49(49, 1, CV_32F, cv::Scalar(0.01)), k50(1, 50, CV_32F, cv::Scalar(0.01)), k10x5(10, 5, CV_32F, cv::Scalar(0.01));
    const auto filter = [&](std::string what, const cv::Mat& src, int ddepth, const cv::Mat& k, End end,
                            cv::Point anchor = {-1, -1}, double delta = 0, int border = cv::BORDER_DEFAULT) {
        return Case{std::move(what), key,
                    {in.in(src), &out, in.num(ddepth), in.in(k), in.point(anchor.x, anchor.y), in.real(delta), in.num(border)},
                    [=](cv::Mat& r) { cv::filter2D(src, r, ddepth, k, anchor, delta, border); }, end};
    };
    const std::vector<Case> cases = {
        {"1x1 bytes into half floats, 11x11 kernel, as declared", key, {in.in(pixel), &out, in.num(CV_16F), in.in(k11)},
         [&](cv::Mat& r) { cv::filter2D(pixel, r, CV_16F, k11); }, End::Dies},
        filter("1x1 bytes into depth INT_MAX", pixel, std::numeric_limits<int>::max(), k11, End::Dies),
        filter("signed bytes into half floats, 1x50 kernel", signedBytes, CV_16F, k50, End::Dies),
        filter("three channels of bytes into half floats", colour, CV_16F, k11, End::Dies),
        filter("three channels of 16-bit words into half floats, 10x5 kernel", colourWords, CV_16F, k10x5, End::Dies),
        filter("three channels of half floats", colourHalves, -1, k11, End::Dies),
        filter("a submatrix bordered in isolation", part, CV_16F, k11, End::Dies, {-1, -1}, 0,
               cv::BORDER_REFLECT_101 | cv::BORDER_ISOLATED),
        // The neighbours.
        filter("1x1 bytes into half floats, 3x3 kernel", pixel, CV_16F, k3, End::Throws),
        filter("1x1 bytes into half floats, 49x1 kernel", pixel, CV_16F, k49, End::Throws),
        filter("a submatrix into half floats", part, CV_16F, k11, End::Throws),
        filter("bytes into half floats, an anchor outside the kernel", bytes, CV_16F, k11, End::Throws, {11, 0}),
        filter("16-bit words into half floats", words, CV_16F, k11, End::Returns),
        filter("half floats", halves, -1, k11, End::Returns),
        filter("three channels of bytes into half floats with a delta", colour, CV_16F, k11, End::Returns, {-1, -1}, 1),
        filter("bytes into floats", bytes, CV_32F, k11, End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    // A few of the reasons, exactly.
    const std::map<std::string, std::string> exact = {
        {"1x1 bytes into depth INT_MAX",
         "InvalidArgument: ddepth 2147483647 gives half floats, which filter2D correlates from an 8-bit src with a kernel "
         "of 121 coefficients through the Fourier transform, transforming half-float planes as doubles past their end: "
         "give a kernel of fewer than 50 coefficients or another ddepth"},
        {"three channels of half floats",
         "InvalidArgument: ddepth -1 gives half floats of 3 channels, which filter2D, correlating with a kernel of 121 "
         "coefficients through the Fourier transform, splits with a channel mixing that has no function for half "
         "floats: give a kernel of fewer than 50 coefficients or another ddepth"},
    };
    reasons::expectReasons(cases, exact);
}

// bilateralFilter of a float image indexes its table of weights by each
// neighbour's distance in value, scaled by the table's length over the
// image's value range: an infinity makes the range (and distances) infinite
// or NaN, and a constant border of 0 beside values away from 0 gives
// distances the range does not bound, which index past the table (here past
// the int range, INT_MIN: far enough to fault at once in a plain process,
// where the sanitizer's layout may have memory of its own). NaN takes no
// weight; reflected borders stay within the range; double images the
// library refuses, bytes index a table of every distance.
TEST_F(ImgprocGuards, BilateralWeightsNeedDistancesWithinTheirTable) {
    const std::string key =
        "F/cv::bilateralFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[int]#[void]";
    Objects o;
    Inputs in(o);
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    const cv::Mat infinite(1, 1, CV_32FC1, cv::Scalar(kInf)), notANumber(1, 1, CV_32FC1, cv::Scalar(kNaN));
    cv::Mat colour = filled(3, 3, CV_32FC3, 1), far(4, 4, CV_32FC1, cv::Scalar(1e6)), oneNaN = filled(3, 3, CV_32FC1, 2),
            nanAroundInf(3, 3, CV_32FC1, cv::Scalar(kNaN)), doubles(3, 3, CV_64FC1, cv::Scalar(1));
    colour.at<cv::Vec3f>(1, 2)[1] = -kInf;
    far.at<float>(2, 2) = 1e6f + 1;
    oneNaN.at<float>(0, 0) = kNaN;
    nanAroundInf.at<float>(1, 1) = kInf;
    doubles.at<double>(1, 1) = std::numeric_limits<double>::infinity();
    const cv::Mat bytes = filled(5, 5, CV_8UC1, 3), aroundZero = filled(5, 5, CV_32FC1, 4) - 100;
    const auto bilateral = [&](std::string what, const cv::Mat& src, int d, End end, int border = cv::BORDER_DEFAULT) {
        return Case{std::move(what), key, {in.in(src), &out, in.num(d), in.real(10), in.real(10), in.num(border)},
                    [=](cv::Mat& r) { cv::bilateralFilter(src, r, d, 10, 10, border); }, end};
    };
    const std::vector<Case> cases = {
        {"1x1 +inf, d 1, as declared", key, {in.in(infinite), &out, in.num(1), in.real(10), in.real(10)},
         [&](cv::Mat& r) { cv::bilateralFilter(infinite, r, 1, 10, 10); }, End::DiesFarAway},
        bilateral("three channels holding -inf, d 3", colour, 3, End::DiesFarAway),
        bilateral("1e6 and 1e6+1 in a constant border", far, 3, End::DiesFarAway, cv::BORDER_CONSTANT),
        // The neighbours.
        bilateral("1e6 and 1e6+1, reflected", far, 3, End::Returns, cv::BORDER_REFLECT),
        bilateral("values about 0 in a constant border", aroundZero, 5, End::Returns, cv::BORDER_CONSTANT),
        bilateral("1x1 NaN", notANumber, 1, End::Returns),
        bilateral("one NaN among values", oneNaN, 3, End::Returns),
        bilateral("NaN around +inf", nanAroundInf, 3, End::Returns),
        bilateral("doubles holding +inf", doubles, 3, End::Throws),
        bilateral("bytes", bytes, 3, End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    const std::map<std::string, std::string> exact = {
        {"1e6 and 1e6+1 in a constant border",
         "InvalidArgument: the pixel of src at column 0, row 0 weighs a neighbour by entry 4.096e+09 of bilateralFilter's "
         "table of 4096 entries over src's values 1000000 to 1000001, outside the table: infinities, and a border "
         "outside those values, index past it"},
    };
    reasons::expectReasons(cases, exact);
}

// getRectSubPix takes the patch's origin by cvFloor of its centre (INT_MIN
// for a centre that is not finite or lies beyond the int range) and clips
// the rows and columns it reads in int arithmetic, which then wraps: an
// origin so far right or below reads far outside the image, or, for a
// patch wider than the image, just past it (here at an inaccessible page).
// How far a centre may lie depends on the element types: the x origin's
// bytes wrap for float images, and bytes read into floats take another path.
// Centres that clip to the image's edge, however far, and those inside,
// are the library's results.
TEST_F(ImgprocGuards, SubPixelPatchesNeedCentresTheClipPlaces) {
    const std::string key =
        "F/cv::getRectSubPix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::Point_<float>],[cv::_OutputArray]ConstRef,"
        "[int]#[void]";
    Objects o;
    Inputs in(o);
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    const cv::Mat image = filled(8, 8, CV_8UC1, 1);
    cv::Mat floats;
    image.convertTo(floats, CV_32F);
    const guardpages::BeforeGuardPage bytes(image), reals(floats);
    const auto patch = [&](std::string what, const guardpages::BeforeGuardPage& src, int side, cv::Point2f c, int type,
                           End end) {
        const cv::Mat m = src.matrix;
        return Case{std::move(what), key, {in.in(m), in.size(side, side), in.point2f(c.x, c.y), &out, in.num(type)},
                    [=](cv::Mat& r) { cv::getRectSubPix(m, cv::Size(side, side), c, r, type); }, end};
    };
    const std::vector<Case> cases = {
        {"bytes, x NaN, as declared", key, {in.in(bytes.matrix), in.size(3, 3), in.point2f(kNaN, 3), &out},
         [&](cv::Mat& r) { cv::getRectSubPix(bytes.matrix, cv::Size(3, 3), cv::Point2f(kNaN, 3), r); }, End::Dies},
        patch("floats, x +inf", reals, 3, {kInf, 3}, -1, End::Dies),
        patch("bytes, x 3e9", bytes, 3, {3e9f, 3}, -1, End::Dies),
        patch("bytes into floats, y -inf", bytes, 3, {3, -kInf}, CV_32F, End::Dies),
        patch("bytes, a 9x9 patch, y NaN (reads just past the image)", bytes, 9, {3, kNaN}, -1, End::Dies),
        patch("floats, a 9x9 patch, y 2.2e9", reals, 9, {3, 2.2e9f}, -1, End::Dies),
        // The neighbours.
        patch("bytes, y NaN", bytes, 3, {3, kNaN}, -1, End::Returns),
        patch("bytes, y +inf", bytes, 3, {3, kInf}, -1, End::Returns),
        patch("bytes, x -inf", bytes, 3, {-kInf, 3}, -1, End::Returns),
        patch("bytes, x 1.5e9", bytes, 3, {1.5e9f, 3}, -1, End::Returns),
        patch("floats, a 9x9 patch, x -3e9", reals, 9, {-3e9f, 3}, -1, End::Returns),
        patch("floats, a 9x9 patch at (1.5e9, 1.5e9)", reals, 9, {1.5e9f, 1.5e9f}, -1, End::Returns),
        patch("bytes into floats, inside", bytes, 3, {3.5f, 4.25f}, CV_32F, End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    const std::map<std::string, std::string> exact = {
        {"bytes, x NaN, as declared",
         "InvalidArgument: the 3x3 patch at center (nan, 3) is read outside the 8x8 image's storage: getRectSubPix's "
         "clipping wraps in int for a centre that is not finite or lies near or beyond the int range, and an image "
         "without pixels has none to read"},
    };
    reasons::expectReasons(cases, exact);
}

// Patches of huge sizes on an ordinary image: the clip's model is computed
// in closed form, so the key answers at once whatever the patch's height (a
// walk of its rows took minutes for INT_MAX rows), and answers as the
// library does, which makes the patch before it reads: a patch larger than
// any address space is its error (whether the clip would read outside the
// image or not), and one without columns it copies row by row. Each call
// runs in a child under a time limit far above its normal time.
TEST_F(ImgprocGuards, SubPixelPatchesOfHugeSizesAnswerAtOnce) {
    const std::string key =
        "F/cv::getRectSubPix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::Point_<float>],[cv::_OutputArray]ConstRef,"
        "[int]#[void]";
    constexpr int kMax = std::numeric_limits<int>::max();
    Objects o;
    Inputs in(o);
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    const cv::Mat bytes = filled(64, 64, CV_8UC1, 1), colour = filled(64, 64, CV_8UC3, 2);
    cv::Mat floats;
    bytes.convertTo(floats, CV_32F);
    const auto patch = [&](std::string what, const cv::Mat& src, cv::Size size, int type, End end) {
        return Case{std::move(what), key, {in.in(src), in.size(size.width, size.height), in.point2f(32, 32), &out, in.num(type)},
                    [=](cv::Mat& r) { cv::getRectSubPix(src, size, cv::Point2f(32, 32), r, type); }, end};
    };
    const std::vector<Case> cases = {
        patch("floats, INT_MAX x INT_MAX", floats, {kMax, kMax}, -1, End::Throws),
        patch("bytes, INT_MAX x INT_MAX", bytes, {kMax, kMax}, -1, End::Throws),
        patch("bytes into floats, INT_MAX x INT_MAX", bytes, {kMax, kMax}, CV_32F, End::Throws),
        patch("three channels of bytes, INT_MAX x INT_MAX", colour, {kMax, kMax}, -1, End::Throws),
        patch("floats, INT_MAX x 2^30", floats, {kMax, 1 << 30}, -1, End::Throws),
        patch("bytes, 2^30 x INT_MAX", bytes, {1 << 30, kMax}, -1, End::Throws),
        patch("floats, 0 x 2^24", floats, {0, 1 << 24}, -1, End::Returns),
    };
    EXPECT_TRUE(survivesInChild([&] {
        expectLikeTheLibrary(cases, result);
        return !testing::Test::HasFailure();
    }, 60));
}

// calcHist clamps each counted value of a 16-bit or float image into its
// dimension's bins: a dimension of no bins gives bin -1 of a histogram
// without data, counted through null for the first pixel whose values are
// within their ranges. Refused there; images of bytes (a lookup table),
// values all outside the ranges, a mask that keeps none of them, negative
// sizes and histograms with bins are the library's.
TEST_F(ImgprocGuards, HistogramsOfNoBinsCountNothing) {
    const std::string key =
        "F/cv::calcHist@[cv::_InputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,"
        "[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[bool]#[void]";
    Objects o;
    Inputs in(o);
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    cv::Mat floats, words, bytes = filled(16, 16, CV_8UC1, 1);
    bytes.convertTo(floats, CV_32F);
    bytes.convertTo(words, CV_16U);
    const cv::Mat none(16, 16, CV_8UC1, cv::Scalar(0)), keeps(16, 16, CV_8UC1, cv::Scalar(1));
    const auto hist = [&](std::string what, const cv::Mat& image, std::vector<int> channels, std::vector<int> sizes,
                          std::vector<float> ranges, const cv::Mat& mask, End end) {
        std::vector<cv::Mat>& images = o.make<std::vector<cv::Mat>>(std::vector<cv::Mat>{image, image});
        return Case{std::move(what), key,
                    {in.keep(o.inVec(images)), in.vec<int>("int", channels), in.in(mask), &out, in.vec<int>("int", sizes),
                     in.vec<float>("float", ranges), in.num(0)},
                    [=](cv::Mat& r) { cv::calcHist(std::vector<cv::Mat>{image, image}, channels, mask, r, sizes, ranges); }, end};
    };
    const std::vector<Case> cases = {
        hist("floats, no bins", floats, {0}, {0}, {0, 256}, cv::Mat(), End::Dies),
        hist("16-bit, no bins", words, {0}, {0}, {0, 256}, cv::Mat(), End::Dies),
        hist("floats, 4 by no bins", floats, {0, 1}, {4, 0}, {0, 256, 0, 256}, cv::Mat(), End::Dies),
        hist("floats, no bins, a mask that keeps every pixel", floats, {0}, {0}, {0, 256}, keeps, End::Dies),
        // The neighbours.
        hist("bytes, no bins", bytes, {0}, {0}, {0, 256}, cv::Mat(), End::Returns),
        hist("floats, no bins, values outside the range", floats, {0}, {0}, {1000, 2000}, cv::Mat(), End::Returns),
        hist("floats, no bins, a mask that keeps none", floats, {0}, {0}, {0, 256}, none, End::Returns),
        hist("floats, -1 bins", floats, {0}, {-1}, {0, 256}, cv::Mat(), End::Throws),
        hist("floats, 8 bins", floats, {0}, {8}, {0, 256}, cv::Mat(), End::Returns),
        hist("floats, 4 by 2 bins", floats, {0, 1}, {4, 2}, {0, 256, 0, 256}, cv::Mat(), End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    const std::map<std::string, std::string> exact = {
        {"floats, 4 by no bins",
         "InvalidArgument: histSize[1] is 0, a dimension of no bins, into which calcHist would count the pixels of these "
         "images that lie within their ranges: give every dimension at least 1 bin"},
    };
    reasons::expectReasons(cases, exact);
}

// cornerSubPix reads a float patch two pixels wider than its window around
// each corner as given, as getRectSubPix would: corners whose patch origin
// the clip cannot place fault (NaN or an infinity in x, -inf in y, x past
// the int range on an 8-bit image). Other corners, however far, are moved or
// left as the library leaves them.
TEST_F(ImgprocGuards, CornerRefinementNeedsCornersTheClipPlaces) {
    const std::string key =
        "F/cv::cornerSubPix@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::Size_<int>],"
        "[cv::TermCriteria]#[void]";
    Objects o;
    const cv::Mat image = filled(8, 8, CV_8UC1, 1);
    cv::Mat& corners = o.make<cv::Mat>();
    const HArray src = o.in(image), io = o.io(corners), win = o.size(1, 1), zero = o.size(-1, -1),
                 criteria = o.criteria(cv::TermCriteria::COUNT, 5, 0.01);
    struct Corner {
        float x, y;
        End end;
    };
    for (const Corner& c : {Corner{kNaN, 3, End::Dies}, Corner{kInf, 3, End::Dies}, Corner{-kInf, 3, End::Dies},
                            Corner{3, -kInf, End::Dies}, Corner{2.2e9f, 3, End::Dies},
                            // The neighbours.
                            Corner{3, kNaN, End::Returns}, Corner{3, kInf, End::Returns}, Corner{1e9f, 3, End::Returns},
                            Corner{3, 1.5e9f, End::Returns}, Corner{3.5f, 3, End::Returns}}) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        const cv::Mat initial = (cv::Mat_<float>(1, 2) << c.x, c.y);
        const auto direct = [&](cv::Mat& points) {
            points = initial.clone();
            cv::cornerSubPix(image, points, cv::Size(1, 1), cv::Size(-1, -1), cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0.01));
        };
        corners = initial.clone();
        expectFollows(
            key, {&src, &io, &win, &zero, &criteria}, c.end,
            [&] {
                cv::Mat points;
                direct(points);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat expected;
                direct(expected);
                EXPECT_TRUE(sameMat(corners, expected));
            });
    }    // The reason, exactly, for the first corner.
    corners = (cv::Mat_<float>(1, 2) << kNaN, 3);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&src, &io, &win, &zero, &criteria}),
                           "InvalidArgument: corner 0 of corners, (nan, 3), has its 5x5 patch read outside the 8x8 image's "
                           "storage: cornerSubPix's clipping wraps in int for a corner that is not finite or lies near or "
                           "beyond the int range");
    }));
}

// convertMaps converts over the first map's extent without comparing the
// second's: a plane of y coordinates with fewer elements (none: through its
// null address; some: just past them, here at an inaccessible page) is read
// outside, an empty second plane beside nearest-neighbour conversion too;
// points converted to one float plane with nearest-neighbour interpolation
// leave the second result unmade, which the conversion then writes through
// its null address. Maps of the same size, weights without rows (which the
// library skips), conversions that copy or merge, and combinations the
// library refuses stay its own.
TEST_F(ImgprocGuards, MapConversionNeedsSecondMapsTheSizeOfTheFirst) {
    const std::string key =
        "F/cv::convertMaps@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,"
        "[cv::_OutputArray]ConstRef,[int],[bool]#[void]";
    Objects o;
    Inputs in(o);
    cv::Mat &first = o.make<cv::Mat>(), &second = o.make<cv::Mat>();
    const HArray out1 = o.out(first), out2 = o.out(second), none = o.noArray();
    cv::Mat xs(4, 4, CV_32FC1), ys(4, 4, CV_32FC1), points, weights;
    cv::RNG(1).fill(xs, cv::RNG::UNIFORM, 0, 3);
    cv::RNG(2).fill(ys, cv::RNG::UNIFORM, 0, 3);
    cv::convertMaps(xs, ys, points, weights, CV_16SC2);
    const cv::Mat noPlane(0, 0, CV_32FC1), noColumns(1, 0, CV_32FC1), noWeights(0, 0, CV_16UC1);
    const guardpages::BeforeGuardPage twoRows(cv::Mat(2, 4, CV_32FC1, cv::Scalar(1)));
    struct Conversion {
        const char* what;
        const cv::Mat& map1;
        const cv::Mat* map2;  // none for a no-array
        int type;
        bool nearest;
        End end;
        bool secondSet = true;  // false where the library leaves the second result's elements unset
    };
    for (const Conversion& k : {Conversion{"x plane and a 0x0 y plane into points", xs, &noPlane, CV_16SC2, false, End::Dies},
                                Conversion{"x plane and a 1x0 y plane into points", xs, &noColumns, CV_16SC2, false, End::Dies},
                                Conversion{"x plane and a 2x4 y plane into points", xs, &twoRows.matrix, CV_16SC2, false, End::Dies},
                                Conversion{"x plane and a 0x0 y plane into points, nearest", xs, &noPlane, CV_16SC2, true,
                                           End::Dies},
                                Conversion{"points alone into one float plane, nearest", points, nullptr, CV_32FC1, true,
                                           End::Dies},
                                // The neighbours.
                                Conversion{"x and y planes into points", xs, &ys, CV_16SC2, false, End::Returns},
                                Conversion{"points and weights into float planes", points, &weights, CV_32FC1, false,
                                           End::Returns},
                                Conversion{"points and 0x0 weights into float planes", points, &noWeights, CV_32FC1, false,
                                           End::Returns},
                                Conversion{"points alone into float points, nearest", points, nullptr, CV_32FC2, true,
                                           End::Returns},
                                Conversion{"x plane and a 0x0 y plane, copied", xs, &noPlane, CV_32FC1, false, End::Returns,
                                           false},
                                Conversion{"x plane and a 0x0 y plane into float points", xs, &noPlane, CV_32FC2, false,
                                           End::Throws}}) {
        SCOPED_TRACE(k.what);
        const auto direct = [&](cv::Mat& d1, cv::Mat& d2) {
            cv::convertMaps(k.map1, k.map2 ? cv::_InputArray(*k.map2) : cv::_InputArray(cv::noArray()), d1, d2, k.type, k.nearest);
        };
        first = cv::Mat(), second = cv::Mat();
        expectFollows(
            key, {in.in(k.map1), k.map2 ? in.in(*k.map2) : &none, &out1, &out2, in.num(k.type), in.num(k.nearest)}, k.end,
            [&] {
                cv::Mat d1, d2;
                direct(d1, d2);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat e1, e2;
                direct(e1, e2);
                EXPECT_TRUE(sameMat(first, e1));
                if (k.secondSet) {
                    EXPECT_TRUE(sameMat(second, e2));
                } else {
                    EXPECT_EQ(second.size(), e2.size());
                    EXPECT_EQ(second.type(), e2.type());
                }
            });
    }    // Two of the reasons, exactly.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {in.in(xs), in.in(twoRows.matrix), &out1, &out2, in.num(CV_16SC2), in.num(false)}),
                           "InvalidArgument: map2, the y coordinates, holds fewer elements (4x2) than map1's 4x4 extent, "
                           "over which convertMaps reads it");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {in.in(points), &none, &out1, &out2, in.num(CV_32FC1), in.num(true)}),
                           "InvalidArgument: dstmap1type CV_32FC1 with nninterpolation converts the point pairs of map1 "
                           "into one float plane and leaves dstmap2 unmade, which convertMaps then writes through a null "
                           "address: give CV_32FC2, or nninterpolation false");
    }));
}

// The precise distance transform (mask size 0 with a distance type other
// than L1 and C, without labels) reads the first distance of each row of
// its result, which a source of rows without columns makes without pixels;
// the 8-bit L1 transform reads the first pixel of a source without pixels.
// Sources without rows, the 3x3 mask (L1, C, mask size 3), labels (the 5x5
// mask), and sources with pixels are the library's.
TEST_F(ImgprocGuards, DistanceTransformsNeedPixelsWhereTheyReadThem) {
    const std::string head = "F/cv::distanceTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,";
    const std::string kShort = head + "[int],[int],[int]#[void]";
    const std::string kLabelled = head + "[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]";
    Objects o;
    Inputs in(o);
    cv::Mat &result = o.make<cv::Mat>(), &labels = o.make<cv::Mat>();
    const HArray out = o.out(result), labelsOut = o.out(labels), none = o.noArray();
    const cv::Mat oneRow(1, 0, CV_8UC1), noColumns(7, 0, CV_8UC1), noRows(0, 7, CV_8UC1), empty(0, 0, CV_8UC1),
        pixels = filled(8, 8, CV_8UC1, 1);
    const auto transform = [&](std::string what, const cv::Mat& src, int type, int mask, End end, int dstType = CV_32F) {
        return Case{std::move(what), kShort, {in.in(src), &out, in.num(type), in.num(mask), in.num(dstType)},
                    [=](cv::Mat& r) { cv::distanceTransform(src, r, type, mask, dstType); }, end};
    };
    const auto labelled = [&](std::string what, const cv::Mat& src, const HArray* l, End end) {
        return Case{std::move(what), kLabelled,
                    {in.in(src), &out, l, in.num(cv::DIST_L2), in.num(cv::DIST_MASK_PRECISE), in.num(cv::DIST_LABEL_CCOMP)},
                    [=, &src, &none](cv::Mat& r) {
                        cv::Mat own;
                        const cv::_OutputArray into = l == &none ? cv::_OutputArray(cv::noArray()) : cv::_OutputArray(own);
                        cv::distanceTransform(src, r, into, cv::DIST_L2, cv::DIST_MASK_PRECISE, cv::DIST_LABEL_CCOMP);
                    },
                    end};
    };
    const std::vector<Case> cases = {
        {"1x0, L2, precise, as declared", kShort, {in.in(oneRow), &out, in.num(cv::DIST_L2), in.num(cv::DIST_MASK_PRECISE)},
         [&](cv::Mat& r) { cv::distanceTransform(oneRow, r, cv::DIST_L2, cv::DIST_MASK_PRECISE); }, End::Dies},
        transform("7x0, L2, precise", noColumns, cv::DIST_L2, cv::DIST_MASK_PRECISE, End::Dies),
        transform("1x0, L12, precise", oneRow, cv::DIST_L12, cv::DIST_MASK_PRECISE, End::Dies),
        transform("0x7, L1 into bytes", noRows, cv::DIST_L1, 3, End::Dies, CV_8U),
        transform("0x0, L1 into bytes", empty, cv::DIST_L1, 3, End::Dies, CV_8U),
        labelled("7x0, precise, without labels", noColumns, &none, End::Dies),
        // The neighbours.
        transform("7x0, C, precise", noColumns, cv::DIST_C, cv::DIST_MASK_PRECISE, End::Returns),
        transform("7x0, L1, precise", noColumns, cv::DIST_L1, cv::DIST_MASK_PRECISE, End::Returns),
        transform("0x7, L2, precise", noRows, cv::DIST_L2, cv::DIST_MASK_PRECISE, End::Returns),
        transform("7x0, L2, mask 3", noColumns, cv::DIST_L2, 3, End::Returns),
        transform("8x8, L1 into bytes", pixels, cv::DIST_L1, 3, End::Returns, CV_8U),
        transform("8x8, L2, precise", pixels, cv::DIST_L2, cv::DIST_MASK_PRECISE, End::Returns),
        labelled("7x0, precise, with labels", noColumns, &labelsOut, End::Throws),
    };
    expectLikeTheLibrary(cases, result);
    const std::map<std::string, std::string> exact = {
        {"7x0, L2, precise",
         "InvalidArgument: src of 7 rows has no columns: the precise distanceTransform (maskSize DIST_MASK_PRECISE, "
         "distanceType 2) reads the first distance of every row of dst, which has none"},
        {"0x7, L1 into bytes",
         "InvalidArgument: src is an 8-bit image of 0 rows and 7 columns, without pixels: the 8-bit L1 distanceTransform "
         "reads its first pixel and writes the first of dst"},
    };
    reasons::expectReasons(cases, exact);
}

// approxPolyDP splits each piece of the curve at its farthest point, kept
// only where a distance exceeds the largest so far: where an end of an open
// float curve is NaN every distance is NaN, the split index stays the
// curve's length, and the walk to it, which wraps at the curve's end, never
// arrives. A NaN inside the curve or in a closed one, -inf at an end (whose
// distances order), two points, int curves and finite ones are the
// library's results.
TEST_F(ImgprocGuards, PolygonApproximationNeedsAFarthestPoint) {
    const std::string key =
        "F/cv::approxPolyDP@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[bool]#[void]";
    Objects o;
    Inputs in(o);
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    const auto curve = [](std::vector<float> xy) { return cv::Mat(xy, true).reshape(2, static_cast<int>(xy.size() / 2)); };
    cv::Mat thirds = filled(16, 1, CV_32FC2, 1);
    for (int i = 0; i < 32; i += 3) thirds.ptr<float>()[i] = kNaN;
    const int big = std::numeric_limits<int>::max();
    const auto approximate = [&](std::string what, const cv::Mat& c, double eps, bool closed, End end) {
        return Case{std::move(what), key, {in.in(c), &out, in.real(eps), in.num(closed)},
                    [=](cv::Mat& r) { cv::approxPolyDP(c, r, eps, closed); }, end};
    };
    const std::vector<Case> cases = {
        approximate("open, NaN in the first point", curve({kNaN, 0, 3, 4, 6, 1}), 1, false, End::Hangs),
        approximate("open, NaN in the last point", curve({0, 0, 3, 4, 6, kNaN}), 1, false, End::Hangs),
        approximate("open, 16 points, NaN in every third coordinate", thirds, 0.01, false, End::Hangs),
        // The neighbours.
        approximate("open, NaN in the middle point", curve({0, 0, kNaN, 4, 6, 1}), 1, false, End::Returns),
        approximate("closed, NaN in the first point", curve({kNaN, 0, 3, 4, 6, 1}), 1, true, End::Returns),
        approximate("closed, 16 points, NaN in every third coordinate", thirds, 0.01, true, End::Returns),
        approximate("open, -inf in the first point", curve({-kInf, 0, 3, 4, 6, 1, 2, 2}), 1, false, End::Returns),
        approximate("open, two points, one NaN", curve({kNaN, 0, 3, 4}), 1, false, End::Returns),
        approximate("open, finite", curve({0, 0, 1, 5, 2, 0}), 1, false, End::Returns),
        approximate("open, int points", cv::Mat((cv::Mat_<int>(3, 2) << 0, 0, big, 1, 2, 0)).reshape(2, 3), 1, false,
                    End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    const std::map<std::string, std::string> exact = {
        {"open, NaN in the first point",
         "InvalidArgument: point 0 of curve, (nan, 0), is not finite or too large for its distances (above 2^126): "
         "approxPolyDP then finds no farthest point of a piece of the curve, and its splitting never ends or overruns "
         "its result"},
    };
    reasons::expectReasons(cases, exact);
}

// integral makes the sum before it reads the source: with both proxies over
// one matrix the source it then reads is the new sum, a row and a column
// larger, and its sums run a row and a column past the sum (here into a guard
// page). Every form is refused where the sums go ahead; a squared sum in the
// source's matrix (made after the source is read), a header sharing the
// source's storage, and depths the library has no sums for stay its own.
TEST_F(ImgprocGuards, SumsOutsideTheirSource) {
    const std::string kSums = "F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
    const std::string kSquares =
        "F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]";
    const std::string kTilted =
        "F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,"
        "[cv::_OutputArray]ConstRef,[int],[int]#[void]";
    // Which of the source's matrix, a header over its storage or a matrix of
    // its own each result goes to.
    enum Into { Source, Header, Own };
    struct Sums {
        std::string what;
        cv::Mat image;
        Into sum, sqsum, tilted;  // sqsum and tilted: Own where the form has them
        int form;                 // 1 sums, 2 squares, 3 tilted
        int sdepth;
        End end;
    };
    const cv::Mat doubles = filled(3, 3, CV_64F, 1), bytes = filled(3, 4, CV_8UC1, 2), colour = filled(4, 3, CV_8UC3, 3),
                  halves = [] {
                      cv::Mat h;
                      filled(3, 3, CV_32F, 4).convertTo(h, CV_16F);
                      return h;
                  }();
    const std::vector<Sums> cases = {
        {"doubles into their own matrix", doubles, Source, Own, Own, 1, -1, End::Dies},
        {"bytes into their own matrix as ints", bytes, Source, Own, Own, 1, CV_32S, End::Dies},
        {"a matrix of no elements", cv::Mat(0, 0, CV_32F), Source, Own, Own, 1, -1, End::Dies},
        {"colour with squares", colour, Source, Own, Own, 2, -1, End::Dies},
        {"bytes with tilted sums", bytes, Source, Own, Own, 3, -1, End::Dies},
        // The neighbours.
        {"squares into the source's matrix", bytes, Own, Source, Own, 2, -1, End::Returns},
        {"tilted sums into the source's matrix", bytes, Own, Own, Source, 3, -1, End::Returns},
        {"a header over the source's storage", doubles, Header, Own, Own, 1, -1, End::Returns},
        {"bytes into 16-bit sums (none)", bytes, Source, Own, Own, 1, CV_16S, End::Throws},
        {"half floats (no sums)", halves, Source, Own, Own, 1, -1, End::Throws},
    };
    // Runs the case on `source` and results of its own, as `into` says.
    const auto run = [](const Sums& k, cv::Mat& source, cv::Mat& header, cv::Mat (&own)[3]) {
        const Into into[3] = {k.sum, k.sqsum, k.tilted};
        std::array<cv::Mat*, 3> out;
        for (int i = 0; i < 3; ++i) out[i] = into[i] == Source ? &source : into[i] == Header ? &header : &own[i];
        if (k.form == 1) cv::integral(source, *out[0], k.sdepth);
        if (k.form == 2) cv::integral(source, *out[0], *out[1], k.sdepth);
        if (k.form == 3) cv::integral(source, *out[0], *out[1], *out[2], k.sdepth);
        return out;
    };
    for (const Sums& k : cases) {
        SCOPED_TRACE(k.what);
        Objects o;
        cv::Mat& source = o.make<cv::Mat>(k.image.clone());
        cv::Mat& header = o.make<cv::Mat>(source);
        cv::Mat* own[3] = {&o.make<cv::Mat>(), &o.make<cv::Mat>(), &o.make<cv::Mat>()};
        const Into into[3] = {k.sum, k.sqsum, k.tilted};
        HArray outs[3];
        for (int i = 0; i < 3; ++i) outs[i] = o.out(into[i] == Source ? source : into[i] == Header ? header : *own[i]);
        const HArray in = o.handle(o.make<cv::_InputArray>(source)), sdepth = i64(k.sdepth), sqdepth = i64(-1);
        const std::string& key = k.form == 1 ? kSums : k.form == 2 ? kSquares : kTilted;
        std::vector<const HArray*> args = {&in, &outs[0]};
        if (k.form >= 2) args.push_back(&outs[1]);
        if (k.form == 3) args.push_back(&outs[2]);
        args.push_back(&sdepth);
        if (k.form >= 2) args.push_back(&sqdepth);
        expectFollows(
            key, args, k.end,
            [&] {
                cv::Mat s = k.image.clone(), h = s, mine[3];
                run(k, s, h, mine);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat s = k.image.clone(), h = s, mine[3];
                const std::array<cv::Mat*, 3> expected = run(k, s, h, mine);
                for (int i = 0; i < k.form; ++i) {
                    const cv::Mat& got = into[i] == Source ? source : into[i] == Header ? header : *own[i];
                    EXPECT_TRUE(sameMat(got, *expected[i])) << "result " << i;
                }
            });
    }    // The reason, exactly, of the first case.
    Objects o;
    cv::Mat& source = o.make<cv::Mat>(doubles.clone());
    const HArray in = o.handle(o.make<cv::_InputArray>(source)), sum = o.out(source), sdepth = i64(-1);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kSums, {&in, &sum, &sdepth}),
                           "InvalidArgument: sum is src's own matrix: integral makes the sum a row and a column larger "
                           "before it reads src, and then sums that new matrix past its storage; give sum a matrix of its "
                           "own");
    }));
}

}  // namespace QX_UNIT
}  // namespace
