// Results whose int size, an extent plus borders on both sides, passes
// INT_MAX: the library wraps it to a negative size (its own error) or to one
// of zero or more, which it makes and then writes the source into at the
// border's offset, far outside the result. copyMakeBorder and repetition are
// refused where the library dies; where it throws or returns the key follows
// it. (The image-processing functions' wrapped sizes, and the optical-flow
// pyramid's borders, are tested beside their modules.)
#include <array>
#include <climits>
#include <cmath>
#include <deque>
#include <limits>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;
using namespace outcomes;
using follows::Case;  // the one of this file, where the suite is one unit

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
    reasontable::expectExactly(
        {{cases[0].key, cases[0].in,
          "InvalidArgument: borders top 2147483646, bottom 2147483646, left 0 and right 0 of borderType 0 around src "
          "of 24 rows and 32 columns (a result of 4294967316 rows and 32 columns) make a result past INT_MAX, whose "
          "wrapped int size the library writes the image far outside of; left or right borders need columns and top or "
          "bottom ones rows, and the result must stay within INT_MAX"},
         {cases[5].key, cases[5].in,
          "InvalidArgument: borders top 2147483646, bottom 2147483646, left 2 and right 2 of borderType 3 around src "
          "of 24 rows and 32 columns (a result of 4294967316 rows and 36 columns) make a result past INT_MAX, whose "
          "wrapped int size the library writes the image far outside of; left or right borders need columns and top or "
          "bottom ones rows, and the result must stay within INT_MAX"}});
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
    reasontable::expectExactly(
        {{cases[0].key, cases[0].in,
          "InvalidArgument: ny 1073741824 and nx 1 repeat src of 24 rows and 32 columns of 1-byte elements into "
          "25769803776 rows and 32 columns, whose int sizes and row bytes wrap so that the library's copies run "
          "outside the result; the repetition must stay within INT_MAX"},
         {cases[2].key, cases[2].in,
          "InvalidArgument: ny 1 and nx 1431655766 repeat src of 24 rows and 3 columns of 1-byte elements into 24 rows "
          "and 4294967298 columns, whose int sizes and row bytes wrap so that the library's copies run outside the "
          "result; the repetition must stay within INT_MAX"}});
    cv::Mat& source = o.make<cv::Mat>(image.clone());
    const HArray sourceH = o.mat(source), ny = i64(1 << 30), nx = i64(1);
    expectRefusedInChild(returning, {&sourceH, &ny, &nx});
}

}  // namespace QX_UNIT
}  // namespace
