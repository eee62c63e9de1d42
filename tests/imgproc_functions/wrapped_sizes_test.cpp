// Sizes the image-processing functions compute in int, wrapped past INT_MAX:
// the median filter's histogram search reads outside its histograms, and
// the corner detector's cell size wraps to a grid of no cells. Each is
// refused where the library dies; where it throws or returns the key
// follows it.
#include <array>
#include <climits>
#include <cmath>
#include <deque>
#include <map>
#include <limits>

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

class WrappedSizes : public libtest::LibraryTest {};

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
    // The reason, exactly.
    const HArray in = o.in(image), k = i64(65537);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&in, &out, &k}),
                           "InvalidArgument: ksize 65537 of medianBlur exceeds 65535: the 8-bit median filter starts its "
                           "search at 2r(r + 1) for the radius r = ksize / 2, 2147549184 here, past the int range");
    }));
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
    // Two of the reasons, exactly.
    const std::map<std::string, std::string> exact = {
        {"+inf (form 1)",
         "InvalidArgument: minDistance inf spaces the corners through cells of -2147483648 pixels, whose int grid over the "
         "64x64 image wraps to no cells, and the first corner found is placed in it: keep minDistance plus the image's "
         "sides within the int range"},
        {"INT_MAX (form 3)",
         "InvalidArgument: minDistance 2147483647 spaces the corners through cells of 2147483647 pixels, whose int grid "
         "over the 64x64 image wraps to no cells, and the first corner found is placed in it: keep minDistance plus the "
         "image's sides within the int range"},
    };
    reasons::expectReasons(cases, exact);
}

}  // namespace QX_UNIT
}  // namespace
