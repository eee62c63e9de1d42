// Arrays without elements on which the image library's image-processing
// functions fault, found by a structured sweep: a border around an image
// without rows or columns and second maps without elements (remap),
// matrices of no rows or columns but a type (pyrUp, applyColorMap) and
// watershed markers without a boundary. Each case runs the library directly
// in a child process first: where it dies or hangs the key is refused with
// one report (in a child too); where it returns or throws the key gives its
// result or its error, compared with the library's.
#include <array>
#include <deque>
#include <map>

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
using namespace outcomes;
using follows::Case;  // the one of this file, where the suite is one unit

class EmptyExtents : public libtest::LibraryTest {};

// remap reads its second map row by row over the first map's extents where
// the maps' types make it a plane of y coordinates (both 32FC1, with any
// interpolation) or of interpolation weights (a 16SC2 first map, with any
// interpolation but nearest-neighbour), and reads points from an empty 16SC2
// second map beside weights with nearest-neighbour interpolation: a map
// without elements passes the size check and is read through its null
// address. A source without pixels puts every point outside it: nearest,
// cubic and Lanczos interpolation border them, replication reading index -1
// of the source, reflection never ending. Points alone with any
// interpolation but nearest-neighbour are read as float pairs, past the
// map's end. The other combinations stay the library's.
TEST_F(EmptyExtents, RemapReadsOnlyMapsAndSourcesWithElements) {
    const std::string key =
        "F/cv::remap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[int],[int],[cv::Scalar_<double>]ConstRef#[void]";
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const cv::Mat src = filled(64, 64, CV_32FC1, 4);
    cv::Mat xs(64, 64, CV_32FC1), ys(64, 64, CV_32FC1), points(64, 64, CV_16SC2), weights(64, 64, CV_16UC1);
    cv::RNG(5).fill(xs, cv::RNG::UNIFORM, -2, 66);
    cv::RNG(6).fill(ys, cv::RNG::UNIFORM, -2, 66);
    cv::convertMaps(xs, ys, points, weights, CV_16SC2);
    const guardpages::BeforeGuardPage fencedPoints(points);
    const cv::Mat noRows32(0, 7, CV_32FC1), noColumns32(7, 0, CV_32FC1), noRows16u(0, 7, CV_16UC1), noRows16s2(0, 7, CV_16SC2);
    const HArray image = o.in(src), out = o.out(result), none = o.noArray();
    std::deque<HArray> kept;  // the inputs of the cases below
    const auto in = [&](const cv::Mat& m) -> const HArray* { return &kept.emplace_back(o.in(m)); };
    const auto map = [&](std::string what, const cv::Mat& m1, const HArray* h2, cv::InputArray m2, int interpolation, End end) {
        return Case{std::move(what), key, {&image, &out, in(m1), h2, &kept.emplace_back(i64(interpolation))},
                    [=, &src](cv::Mat& r) { cv::remap(src, r, m1, m2, interpolation); }, end};
    };
    // A source without pixels, with a border mode.
    const cv::Mat noPixels(0, 7, CV_8UC1);
    const auto bordered = [&](std::string what, int interpolation, int border, End end) {
        return Case{std::move(what), key,
                    {in(noPixels), &out, in(xs), in(ys), &kept.emplace_back(i64(interpolation)), &kept.emplace_back(i64(border))},
                    [=, &xs, &ys, &noPixels](cv::Mat& r) { cv::remap(noPixels, r, xs, ys, interpolation, border); }, end,
                    border != cv::BORDER_TRANSPARENT};  // a transparent border leaves a new result's pixels as they were
    };
    const std::vector<Case> cases = {
        map("x plane and a 0x7 y plane, nearest", xs, in(noRows32), noRows32, cv::INTER_NEAREST, End::Dies),
        map("x plane and a 7x0 y plane, linear", xs, in(noColumns32), noColumns32, cv::INTER_LINEAR, End::Dies),
        map("x plane and a 0x7 y plane, cubic", xs, in(noRows32), noRows32, cv::INTER_CUBIC, End::Dies),
        map("points and 0x7 weights, linear", points, in(noRows16u), noRows16u, cv::INTER_LINEAR, End::Dies),
        map("weights and 0x7 points, nearest", weights, in(noRows16s2), noRows16s2, cv::INTER_NEAREST, End::Dies),
        bordered("no pixels, nearest, replicated", cv::INTER_NEAREST, cv::BORDER_REPLICATE, End::Dies),
        bordered("no pixels, cubic, reflected", cv::INTER_CUBIC, cv::BORDER_REFLECT, End::Hangs),
        bordered("no pixels, Lanczos, reflected 101", cv::INTER_LANCZOS4, cv::BORDER_REFLECT_101, End::Hangs),
        // The neighbours.
        map("x and y planes, linear", xs, in(ys), ys, cv::INTER_LINEAR, End::Returns),
        map("an x plane alone, nearest", xs, &none, cv::noArray(), cv::INTER_NEAREST, End::Throws),
        map("points and 0x7 weights, nearest", points, in(noRows16u), noRows16u, cv::INTER_NEAREST, End::Returns),
        map("weights and 0x7 points, linear", weights, in(noRows16s2), noRows16s2, cv::INTER_LINEAR, End::Throws),
        map("points alone, linear (read as float pairs, past their end)", fencedPoints.matrix, &none, cv::noArray(),
            cv::INTER_LINEAR, End::Dies),
        map("points alone, nearest", points, &none, cv::noArray(), cv::INTER_NEAREST, End::Returns),
        map("points and weights, linear", points, in(weights), weights, cv::INTER_LINEAR, End::Returns),
        bordered("no pixels, linear, replicated", cv::INTER_LINEAR, cv::BORDER_REPLICATE, End::Throws),
        bordered("no pixels, nearest, constant", cv::INTER_NEAREST, cv::BORDER_CONSTANT, End::Returns),
        bordered("no pixels, cubic, transparent", cv::INTER_CUBIC, cv::BORDER_TRANSPARENT, End::Returns),
        bordered("no pixels, nearest, wrapped", cv::INTER_NEAREST, cv::BORDER_WRAP, End::Throws),
    };
    expectLikeTheLibrary(cases, result);
    // A few of the reasons, exactly.
    const std::map<std::string, std::string> exact = {
        {"points and 0x7 weights, linear",
         "InvalidArgument: map2 has no elements, but its type makes it the interpolation weights beside map1, which remap "
         "reads over map1's 64x64 extent through a null address"},
        {"no pixels, cubic, reflected",
         "InvalidArgument: src has no pixels (7x0): every point of the maps lies outside it, and interpolation 2 with "
         "borderMode 2 borders each one, replication reading before it and reflection never ending"},
        {"points alone, linear (read as float pairs, past their end)",
         "InvalidArgument: map1 holds 16-bit point pairs without interpolation weights, which remap with interpolation 1 "
         "reads as float pairs, twice their bytes, past the map's end: give the weights in map2, or INTER_NEAREST"},
    };
    reasons::expectReasons(cases, exact);
}

// pyrUp reads the first and last pixels of each source row: rows without
// columns are read through a null address, whatever the depth or the size
// asked. A result one row taller than twice the source copies its last row
// from two rows up, before the result for a source without rows. Sources
// without rows (at their default size), without either, or with pixels, and the
// borders and sizes the library refuses stay its own; so do pyrDown and
// buildPyramid, which refuse images without pixels themselves.
// applyColorMap divides 4096 by the columns of an 8-bit single-channel
// source to group its rows: a two-dimensional one without columns divides by
// 0, with a built-in or a user colour map. Other sources without columns
// fail its checks or its conversion to grey; where it throws, it loses the
// colour map it allocated, so those compare in a child.
TEST_F(EmptyExtents, PyramidsAndColourMapsNeedColumns) {
    const std::string io = "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef";
    const std::string kPyrUp = "F/cv::pyrUp@" + io + ",[cv::Size_<int>]ConstRef,[int]#[void]";
    const std::string kPyrDown = "F/cv::pyrDown@" + io + ",[cv::Size_<int>]ConstRef,[int]#[void]";
    const std::string kPyramid = "F/cv::buildPyramid@" + io + ",[int],[int]#[void]";
    const std::string kColorMap = "F/cv::applyColorMap@" + io + ",[int]#[void]";
    const std::string kUserColorMap = "F/cv::applyColorMap@" + io + ",[cv::_InputArray]ConstRef#[void]";
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    std::vector<cv::Mat> levels;
    const cv::Mat noColumns8(7, 0, CV_8UC1), noColumns32(7, 0, CV_32FC1), noRows8(0, 7, CV_8UC1), empty8(0, 0, CV_8UC1),
        noRows500(0, 500, CV_8UC1),
        image8 = filled(4, 3, CV_8UC1, 7), noColumnsColour(7, 0, CV_8UC3), lut(256, 1, CV_8UC3, cv::Scalar(1, 2, 3)),
        shortLut(255, 1, CV_8UC1, cv::Scalar(1));
    const HArray out = o.out(result), pyramid = o.outVec(levels), tall = o.size(1, 14), reflect = i64(cv::BORDER_REFLECT),
                 noSize = o.size(0, 0), two = i64(2), hot = i64(cv::COLORMAP_HOT), unknown = i64(99),
                 c7x0 = o.in(noColumns8), f7x0 = o.in(noColumns32), c0x7 = o.in(noRows8), c0x0 = o.in(empty8),
                 c4x3 = o.in(image8), rgb7x0 = o.in(noColumnsColour), colours = o.in(lut), fewColours = o.in(shortLut),
                 dims0 = o.in(cv::Mat()), c0x500 = o.in(noRows500), wideRow = o.size(1000, 1);
    const auto up = [](cv::Mat s, cv::Size d = cv::Size(), int b = cv::BORDER_DEFAULT) {
        return [=](cv::Mat& r) { cv::pyrUp(s, r, d, b); };
    };
    const auto mapped = [](cv::Mat s, int map) { return [=](cv::Mat& r) { cv::applyColorMap(s, r, map); }; };
    const auto userMapped = [](cv::Mat s, cv::Mat l) { return [=](cv::Mat& r) { cv::applyColorMap(s, r, l); }; };
    const std::vector<Case> cases = {
        {"pyrUp of 7x0 bytes", kPyrUp, {&c7x0, &out}, up(noColumns8), End::Dies},
        {"pyrUp of 7x0 floats", kPyrUp, {&f7x0, &out}, up(noColumns32), End::Dies},
        {"pyrUp of 7x0 bytes to 1x14", kPyrUp, {&c7x0, &out, &tall}, up(noColumns8, {1, 14}), End::Dies},
        {"pyrUp of 0x500 bytes to 1000x1 (reads two rows before the result)", kPyrUp, {&c0x500, &out, &wideRow},
         [&](cv::Mat&) {
             guardpages::AfterGuardPage result(1000, CV_8UC1);
             cv::pyrUp(noRows500, result.row, {1000, 1});
         },
         End::Dies},
        {"colour map of 7x0 bytes", kColorMap, {&c7x0, &out, &hot}, mapped(noColumns8, cv::COLORMAP_HOT), End::Dies},
        {"colour map of 0x0 bytes", kColorMap, {&c0x0, &out, &hot}, mapped(empty8, cv::COLORMAP_HOT), End::Dies},
        {"user colour map of 7x0 bytes", kUserColorMap, {&c7x0, &out, &colours}, userMapped(noColumns8, lut), End::Dies},
        // The neighbours.
        {"pyrUp of 0x7 bytes", kPyrUp, {&c0x7, &out}, up(noRows8), End::Returns},
        {"pyrUp of 0x0 bytes", kPyrUp, {&c0x0, &out}, up(empty8), End::Returns},
        {"pyrUp of 4x3 bytes", kPyrUp, {&c4x3, &out}, up(image8), End::Returns},
        {"pyrUp of 7x0 bytes, reflected", kPyrUp, {&c7x0, &out, &noSize, &reflect}, up(noColumns8, {}, cv::BORDER_REFLECT),
         End::Throws},
        {"pyrDown of 7x0 bytes", kPyrDown, {&c7x0, &out}, [&](cv::Mat& r) { cv::pyrDown(noColumns8, r); }, End::Throws},
        {"pyramid of 7x0 bytes", kPyramid, {&c7x0, &pyramid, &two},
         [&](cv::Mat&) {
             std::vector<cv::Mat> v;
             cv::buildPyramid(noColumns8, v, 2);
         },
         End::Throws},
        {"colour map of 0x7 bytes", kColorMap, {&c0x7, &out, &hot}, mapped(noRows8, cv::COLORMAP_HOT), End::Returns},
        {"colour map of 4x3 bytes", kColorMap, {&c4x3, &out, &hot}, mapped(image8, cv::COLORMAP_HOT), End::Returns},
        {"colour map of a matrix of no dimensions", kColorMap, {&dims0, &out, &hot}, mapped(cv::Mat(), cv::COLORMAP_HOT),
         End::Throws, true, true},
        {"colour map of 7x0 colour pixels", kColorMap, {&rgb7x0, &out, &hot}, mapped(noColumnsColour, cv::COLORMAP_HOT),
         End::Throws, true, true},
        {"unknown colour map of 7x0 bytes", kColorMap, {&c7x0, &out, &unknown}, mapped(noColumns8, 99), End::Throws, true, true},
        {"user map of 255 colours over 7x0 bytes", kUserColorMap, {&c7x0, &out, &fewColours}, userMapped(noColumns8, shortLut),
         End::Throws, true, true},
        {"user colour map of 4x3 bytes", kUserColorMap, {&c4x3, &out, &colours}, userMapped(image8, lut), End::Returns},
    };
    expectLikeTheLibrary(cases, result);
    // A few of the reasons, exactly.
    const std::map<std::string, std::string> exact = {
        {"pyrUp of 7x0 bytes",
         "InvalidArgument: src of 7 rows has no columns: pyrUp reads the first and last pixel of every row, which it does "
         "not have"},
        {"pyrUp of 0x500 bytes to 1000x1 (reads two rows before the result)",
         "InvalidArgument: src has no rows, and dstsize 1000x1 asks for one: pyrUp copies the result's last row from two "
         "rows above it, before the result"},
        {"user colour map of 7x0 bytes",
         "InvalidArgument: src is an 8-bit image of 7 rows and no columns: applyColorMap divides its packets of 4096 "
         "pixels by the columns, which must be at least 1"},
    };
    reasons::expectReasons(cases, exact);
}

// The watershed draws its boundary along the markers' first and last rows,
// then at the ends of each row between: markers without rows but with
// columns, or of more than two rows without columns, are written through a
// null address. Fewer rows without columns, neither, and markers with pixels
// stay the library's.
TEST_F(EmptyExtents, WatershedNeedsMarkersWithABoundary) {
    const std::string key = "F/cv::watershed@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]";
    struct Shape {
        int rows, cols;
        End end;
        const char* refusal = kInvalidArgument;
    };
    for (const Shape& k :
         {Shape{0, 7, End::Dies,
                "InvalidArgument: markers of no rows and 7 columns: watershed draws its boundary along their first and "
                "last rows, which they do not have"},
          Shape{7, 0, End::Dies,
                "InvalidArgument: markers of 7 rows and no columns: watershed draws its boundary at the first and last "
                "column of the rows between the first and the last, which they do not have"},
          Shape{3, 0, End::Dies}, Shape{2, 0, End::Returns}, Shape{0, 0, End::Returns}, Shape{5, 6, End::Returns}}) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols);
        const bool pixels = k.rows > 0 && k.cols > 0;
        const cv::Mat image = pixels ? filled(k.rows, k.cols, CV_8UC3, 9) : cv::Mat(k.rows, k.cols, CV_8UC3);
        // Markers of the shape and type, seeded where there are pixels (a
        // clone of an empty matrix would lose its type).
        const auto seeded = [&] {
            cv::Mat m(k.rows, k.cols, CV_32SC1, cv::Scalar(0));
            if (pixels) m.at<int>(1, 1) = 1, m.at<int>(3, 4) = 2;
            return m;
        };
        const auto direct = [&](cv::Mat& markers) {
            markers = seeded();
            cv::watershed(image, markers);
        };
        const End end = directEnd(
            [&] {
                cv::Mat markers;
                direct(markers);
            },
            outcomes::limitFor(k.end));
        ASSERT_EQ(end, k.end) << "the library " << nameOf(end);
        Objects o;
        cv::Mat& markers = o.make<cv::Mat>(seeded());
        const HArray in = o.in(image), io = o.io(markers);
        if (end == End::Dies) {
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&in, &io}), k.refusal); }));
            continue;
        }
        expectSilent(call(key, {&in, &io}));
        cv::Mat expected;
        direct(expected);
        EXPECT_TRUE(sameMat(markers, expected));
    }
}

}  // namespace QX_UNIT
}  // namespace
