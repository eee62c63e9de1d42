// Results whose int size, an extent plus borders on both sides, passes
// INT_MAX: the library wraps it to a negative size (its own error) or to one
// of zero or more, which it makes and then writes the source into at the
// border's offset, far outside the result. copyMakeBorder, repetition and
// the median filter's histogram are refused where the library dies; where
// it throws or returns the key follows it. (The optical-flow pyramid's
// borders are tested beside the flow classes.) The corner detector's int
// cell size wraps the same way, to a grid of no cells.
#include <array>
#include <climits>
#include <cmath>
#include <deque>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"

namespace {

using namespace errors;
using namespace freetest;
using namespace follows;
using namespace outcomes;

class WrappedSizes : public libtest::LibraryTest {};

// Borders of INT_MAX - 1 on both ends wrap 24 rows or 32 columns to 20 or 28:
// the constant border dies on either, the interpolated ones on rows (wrapped
// columns leave their table of added columns a negative size, whose
// allocation throws), and an unknown type only where no left or right border
// is interpolated. Sums that wrap negative are the library's error; borders
// that fit, its result.
TEST_F(WrappedSizes, BordersAroundAnImageWithinTheIntRange) {
    const std::string key =
        "F/cv::copyMakeBorder@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[int],[int],"
        "[cv::Scalar_<double>]ConstRef#[void]";
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const cv::Mat image = filled(24, 32, CV_8UC1, 4), parent = filled(40, 48, CV_8UC1, 5);
    const cv::Mat view = parent(cv::Rect(4, 6, 32, 24));
    std::deque<HArray> kept;
    const HArray out = o.out(result), imageH = o.in(image), viewH = o.in(view);
    const auto num = [&](long long v) -> const HArray* { return &kept.emplace_back(i64(v)); };
    constexpr int big = INT_MAX - 1;
    const auto border = [&](std::string what, const cv::Mat& src, const HArray* h, std::array<int, 4> b, int type, End end) {
        return Case{std::move(what), key, {h, &out, num(b[0]), num(b[1]), num(b[2]), num(b[3]), num(type)},
                    [=](cv::Mat& r) { cv::copyMakeBorder(src, r, b[0], b[1], b[2], b[3], type); }, end};
    };
    const std::vector<Case> cases = {
        border("rows wrap, constant", image, &imageH, {big, big, 0, 0}, cv::BORDER_CONSTANT, End::Dies),
        border("columns wrap, constant", image, &imageH, {0, 0, big, big}, cv::BORDER_CONSTANT, End::Dies),
        border("rows wrap, reflected", image, &imageH, {big, big, 1, 1}, cv::BORDER_REFLECT_101, End::Dies),
        border("rows wrap, replicated, isolated", image, &imageH, {big, big, 0, 0},
               cv::BORDER_REPLICATE | cv::BORDER_ISOLATED, End::Dies),
        border("rows wrap, a type not interpolated, no side border", image, &imageH, {big, big, 0, 0},
               cv::BORDER_TRANSPARENT, End::Dies),
        border("rows of a view wrap, wrapped", view, &viewH, {big, big, 2, 2}, cv::BORDER_WRAP, End::Dies),
        // The neighbours.
        border("columns wrap, reflected", image, &imageH, {0, 0, big, big}, cv::BORDER_REFLECT_101, End::Throws),
        border("both wrap, replicated", image, &imageH, {big, big, big, big}, cv::BORDER_REPLICATE, End::Throws),
        border("rows wrap, a type not interpolated, a side border", image, &imageH, {big, big, 1, 0},
               cv::BORDER_TRANSPARENT, End::Throws),
        border("rows wrap negative", image, &imageH, {INT_MAX - 10, 20, 0, 0}, cv::BORDER_CONSTANT, End::Throws),
        border("every side", image, &imageH, {3, 1, 2, 4}, cv::BORDER_REFLECT, End::Returns),
    };
    expectLikeTheLibrary(cases, result);
}

// Repetition sizes its result by int products and copies rows into it in int
// byte counts: where a product wraps to fewer rows than the source, or to a
// row the last copy overruns, it writes outside. A wrapped size the copies
// fit returns the library's smaller result; a negative one is its error.
TEST_F(WrappedSizes, RepetitionsWithinTheIntRange) {
    const std::string key = "F/cv::repeat@[cv::_InputArray]ConstRef,[int],[int],[cv::_OutputArray]ConstRef#[void]";
    const std::string returning = "F/cv::repeat@[cv::Mat]ConstRef,[int],[int]#[cv::Mat]";
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const cv::Mat image = filled(24, 32, CV_8UC1, 9), narrow = filled(24, 3, CV_8UC1, 10);
    std::deque<HArray> kept;
    const HArray out = o.out(result), imageH = o.in(image), narrowH = o.in(narrow);
    const auto num = [&](long long v) -> const HArray* { return &kept.emplace_back(i64(v)); };
    const auto repeat = [&](std::string what, const cv::Mat& src, const HArray* h, int ny, int nx, End end) {
        return Case{std::move(what), key, {h, num(ny), num(nx), &out}, [=](cv::Mat& r) { cv::repeat(src, ny, nx, r); }, end};
    };
    const std::vector<Case> cases = {
        repeat("rows wrap to none", image, &imageH, 1 << 30, 1, End::Dies),
        repeat("rows wrap to fewer than the source's", image, &imageH, 178956971, 1, End::Dies),
        repeat("columns wrap to a row the last copy overruns", narrow, &narrowH, 1, 1431655766, End::Dies),
        repeat("columns wrap to the source's", image, &imageH, 1, 134217729, End::Returns),
        repeat("rows wrap negative", image, &imageH, 100000000, 1, End::Throws),
        repeat("within the range", image, &imageH, 2, 3, End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    cv::Mat& source = o.make<cv::Mat>(image.clone());
    const HArray sourceH = o.mat(source), ny = i64(1 << 30), nx = i64(1);
    expectRefusedInChild(returning, {&sourceH, &ny, &nx});
}

// The 8-bit median filter's histogram search starts from twice the squared
// radius plus twice the radius, in int: from an aperture of 65537 it wraps
// negative and the search reads outside the fine histograms. Smaller
// apertures from 1023 on are the library's error (its 16-bit counts
// overflow), other depths and channel counts too; small ones its result.
TEST_F(WrappedSizes, MedianAperturesWithinTheIntRange) {
    const std::string key = "F/cv::medianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const cv::Mat gray = filled(1, 1, CV_8UC1, 11), image = filled(24, 32, CV_8UC1, 12), colour = filled(24, 32, CV_8UC3, 13),
                  words = filled(24, 32, CV_16UC1, 14), pairs = filled(24, 32, CV_8UC2, 15);
    std::deque<HArray> kept;
    const HArray out = o.out(result);
    const auto median = [&](std::string what, const cv::Mat& src, int ksize, End end) {
        return Case{std::move(what), key, {&kept.emplace_back(o.in(src)), &out, &kept.emplace_back(i64(ksize))},
                    [=](cv::Mat& r) { cv::medianBlur(src, r, ksize); }, end};
    };
    // The direct call takes seconds to reach the search: shown dying alone.
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat r;
        cv::medianBlur(gray, r, 65537);
    }));
    const std::vector<Case> cases = {
        median("1023", image, 1023, End::Throws),
        median("16-bit, 65537", words, 65537, End::Throws),
        median("two channels, 65537", pairs, 65537, End::Throws),
        median("7", colour, 7, End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    for (const cv::Mat* src : {&gray, &image, &colour}) {
        const HArray in = o.in(*src);
        for (const int ksize : {65537, 1000001}) {
            const HArray k = i64(ksize);
            expectRefusedInChild(key, {&in, &out, &k});
        }
    }
}

// goodFeaturesToTrack spaces its corners by a grid of cells of
// cvRound(minDistance) pixels: from 2^31 on (and infinity) the cell is
// INT_MIN, from about INT_MAX - 63 the 64-pixel image's side plus the cell
// wraps, and the grid has no cells; the first corner found is then put in
// cell 0 of an empty vector. An image without corners (flat) returns before
// that, and so do cells that leave the grid a cell (2147483600: -1 by -1),
// distances that fit, and what the library refuses (NaN, negative). All
// three forms, over a filled square.
TEST_F(WrappedSizes, CornerGridsWithinTheIntRange) {
    const std::string plain =
        "F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],"
        "[cv::_InputArray]ConstRef,[int],[bool],[double]#[void]";
    const std::string gradient =
        "F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],"
        "[cv::_InputArray]ConstRef,[int],[int],[bool],[double]#[void]";
    const std::string qualities =
        "F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],"
        "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[bool],[double]#[void]";
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    cv::Mat& quality = o.make<cv::Mat>();
    cv::Mat square(64, 64, CV_8UC1, cv::Scalar(0)), flat(64, 64, CV_8UC1, cv::Scalar(9));
    cv::rectangle(square, cv::Rect(16, 16, 32, 32), cv::Scalar(255), cv::FILLED);
    std::deque<HArray> kept;
    const HArray out = o.out(result), qualityOut = o.out(quality), squareH = o.in(square), flatH = o.in(flat),
                 none = o.noArray(), three = i64(3), harris = i64(1), k = f64(0.04);
    const auto num = [&](long long v) -> const HArray* { return &kept.emplace_back(i64(v)); };
    const auto real = [&](double v) -> const HArray* { return &kept.emplace_back(f64(v)); };
    const double inf = std::numeric_limits<double>::infinity();
    const auto corners = [&](std::string what, const cv::Mat& image, const HArray& h, int form, int maxCorners,
                             double minDistance, End end) {
        std::vector<const HArray*> in = {&h, &out, num(maxCorners), real(0.01), real(minDistance)};
        if (form == 0) return Case{std::move(what), plain, in, [=](cv::Mat& r) {
                                       cv::goodFeaturesToTrack(image, r, maxCorners, 0.01, minDistance);
                                   }, end};
        if (form == 1) {
            in.insert(in.end(), {&none, &three, &three, &harris, &k});
            return Case{std::move(what), gradient, in, [=](cv::Mat& r) {
                            cv::goodFeaturesToTrack(image, r, maxCorners, 0.01, minDistance, cv::noArray(), 3, 3, true, 0.04);
                        }, end};
        }
        in.insert(in.end(), {&none, &qualityOut});
        return Case{std::move(what), qualities, in, [=](cv::Mat& r) {
                        cv::Mat q;
                        cv::goodFeaturesToTrack(image, r, maxCorners, 0.01, minDistance, cv::noArray(), q);
                    }, end};
    };
    std::vector<Case> cases;
    for (int form = 0; form < 3; ++form) {
        const std::string f = " (form " + std::to_string(form + 1) + ")";
        cases.push_back(corners("2^31" + f, square, squareH, form, 10, 2147483648.0, End::Dies));
        cases.push_back(corners("+inf" + f, square, squareH, form, 255, inf, End::Dies));
        cases.push_back(corners("1e38" + f, square, squareH, form, 10, 1e38, End::Dies));
        cases.push_back(corners("1e300" + f, square, squareH, form, 10, 1e300, End::Dies));
        cases.push_back(corners("INT_MAX" + f, square, squareH, form, 10, INT_MAX, End::Dies));
        // The neighbours.
        cases.push_back(corners("+inf over a flat image" + f, flat, flatH, form, 10, inf, End::Returns));
        cases.push_back(corners("2147483600" + f, square, squareH, form, 10, 2147483600.0, End::Returns));
        cases.push_back(corners("1e9" + f, square, squareH, form, 10, 1e9, End::Returns));
        cases.push_back(corners("2" + f, square, squareH, form, 255, 2, End::Returns));
        cases.push_back(corners("NaN" + f, square, squareH, form, 10, std::nan(""), End::Throws));
        cases.push_back(corners("-1" + f, square, squareH, form, 10, -1, End::Throws));
    }
    expectLikeTheLibrary(cases, result);
}

}  // namespace
