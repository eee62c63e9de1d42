// The circle grid finder's first row trimmed past its last centre: for a
// pattern whose larger side is 0 or 1 the finder erases from an empty row or
// indexes rows it left empty, depending on the longest path of the basis
// graphs it builds over the candidates (found by a structured sweep: 16
// candidate points, some infinite, and a pattern of 0 by 0). Each case runs
// the library directly in a child process first: where it dies the key is
// refused with one report; where it returns the key gives its result and
// centres, compared with the library's; where it throws, the library's
// error. The random generator the finder's clustering draws from starts from
// the same state for every call.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace outcomes;

constexpr std::uint64_t kSeed = 0x12345678;

class CirclesGrid : public libtest::OneThreadTest {};

// One call of a key and the library's own call on the same objects, which
// returns what the key returns and writes its centres to `centres`.
struct Case {
    std::string what;
    std::string key;
    std::vector<const HArray*> in;
    std::function<bool(cv::Mat& centres)> direct;
    End end;
    std::string refusal = kInvalidArgument;  // the key's report where the library ends
};

// Each case against the library: `centres` is the matrix the cases' output
// proxy writes to.
void expectLikeTheLibrary(const std::vector<Case>& cases, cv::Mat& centres) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const End end = directEnd(
            [&] {
                cv::theRNG().state = kSeed;
                cv::Mat found;
                k.direct(found);
            },
            30);
        ASSERT_TRUE(endsAs(end, k.end)) << "the library " << nameOf(end);
        centres = cv::Mat();
        if (ends(k.end)) {
            EXPECT_TRUE(survivesInChild([&] {
                alarm(30);
                cv::theRNG().state = kSeed;
                return refusedWith(call(k.key, k.in), k.refusal);
            }));
            continue;
        }
        cv::theRNG().state = kSeed;
        const testhost::CallResult r = call(k.key, k.in);
        cv::Mat expected;
        cv::theRNG().state = kSeed;
        if (end == End::Returns) {
            const bool found = k.direct(expected);
            EXPECT_EQ(one(r).scalarValue<long long>(), found ? 1 : 0);
            EXPECT_TRUE(sameMat(centres, expected));
        } else {
            expectError(r, kStd, opencvError([&] { k.direct(expected); }));
        }
    }
}

const std::string kHead = "F/cv::findCirclesGrid@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int],"
                          "[cv::Ptr<cv::Feature2D>]ConstRef";
const std::string kWithParameters = kHead + ",[cv::CirclesGridFinderParameters]ConstRef#[bool]";
const std::string kWithDetector = kHead + "#[bool]";

// Centres of a grid of w by h circles 20 apart, shifted by up to a pixel (the
// asymmetric grid's odd rows by half a column).
std::vector<cv::Point2f> gridPoints(int w, int h, bool asymmetric) {
    std::vector<cv::Point2f> p;
    cv::RNG rng(3);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            p.emplace_back((asymmetric ? 2 * j + i % 2 : j) * 20.f + 50 + rng.uniform(-1.f, 1.f),
                           i * 20.f + 50 + rng.uniform(-1.f, 1.f));
    return p;
}
// A white image of w by h black dots 24 pixels apart.
cv::Mat dots(int w, int h) {
    cv::Mat m(240, 320, CV_8U, cv::Scalar(255));
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) cv::circle(m, cv::Point(40 + j * 24, 40 + i * 24), 7, cv::Scalar(0), -1);
    return m;
}

// The larger side decides: 0 erases past a path of an odd number of
// centres, or leaves no row after a path of the second basis graph; 1 leaves
// no row, or an empty first row that a pattern one wide reads, after a path
// of an even number. The neighbours stay the library's: the same patterns
// where the path leaves a row, larger patterns, the clustering finder, and
// what the library refuses (both grid kinds, candidates of another type).
TEST_F(CirclesGrid, PatternsTrimmedPastTheirLastCentreAreRefused) {
    Objects o;
    cv::Mat& centres = o.make<cv::Mat>();
    const HArray out = o.out(centres);
    const cv::Mat sweep = [] {
        // The sweep's candidates: 16 points, every third value infinite.
        cv::Mat m(16, 1, CV_32FC2);
        cv::RNG(0x5eed + CV_32FC2).fill(m, cv::RNG::UNIFORM, 0, 255);
        cv::Mat flat = m.reshape(1, 1);
        for (int i = 0; i < flat.cols; i += 3) flat.at<float>(i) = std::numeric_limits<float>::infinity();
        return m;
    }();
    const cv::Mat square = cv::Mat(gridPoints(4, 4, false)).clone(), wide = cv::Mat(gridPoints(5, 4, false)).clone(),
                  staggered = cv::Mat(gridPoints(4, 11, true)).clone(), shortStaggered = cv::Mat(gridPoints(4, 6, true)).clone(),
                  picture = dots(4, 4), bytes(16, 1, CV_8UC2, cv::Scalar(7, 9));
    const HArray sweepIn = o.in(sweep), squareIn = o.in(square), wideIn = o.in(wide), staggeredIn = o.in(staggered),
                 shortIn = o.in(shortStaggered), pictureIn = o.in(picture), bytesIn = o.in(bytes);
    const HArray none = o.handle(o.make<cv::Ptr<cv::Feature2D>>());
    const HArray blobs = o.handle(o.make<cv::Ptr<cv::Feature2D>>(cv::SimpleBlobDetector::create()));
    const HArray params = o.handle(o.make<cv::CirclesGridFinderParameters>());
    const HArray s00 = o.size(0, 0), s11 = o.size(1, 1), s10 = o.size(1, 0), s01 = o.size(0, 1), s44 = o.size(4, 4),
                 s54 = o.size(5, 4), s411 = o.size(4, 11);
    const HArray sym = i64(cv::CALIB_CB_SYMMETRIC_GRID), asym = i64(cv::CALIB_CB_ASYMMETRIC_GRID),
                 clustered = i64(cv::CALIB_CB_SYMMETRIC_GRID | cv::CALIB_CB_CLUSTERING),
                 both = i64(cv::CALIB_CB_SYMMETRIC_GRID | cv::CALIB_CB_ASYMMETRIC_GRID);
    const cv::CirclesGridFinderParameters defaults;
    const cv::Ptr<cv::Feature2D> noDetector;
    using M = cv::Mat;
    const auto points = [&](const M& p, cv::Size s, int flags) {
        return [&p, s, flags, &defaults, &noDetector](M& c) { return cv::findCirclesGrid(p, s, c, flags, noDetector, defaults); };
    };
    const std::vector<Case> cases = {
        {"the sweep's candidates, asymmetric, 0 by 0", kWithParameters, {&sweepIn, &s00, &out, &asym, &none, &params},
         points(sweep, {0, 0}, cv::CALIB_CB_ASYMMETRIC_GRID), End::Dies},
        {"5 by 4 centres, 0 by 0", kWithParameters, {&wideIn, &s00, &out, &sym, &none, &params},
         points(wide, {0, 0}, cv::CALIB_CB_SYMMETRIC_GRID), End::Dies,
         "InvalidArgument: patternSize 0x0 has a larger side of 0, to which findCirclesGrid trims the path of 5 centres it "
         "finds, one off each end a step, and then reads a row it has emptied: a pattern needs sides of 2 or more"},
        {"4 by 11 staggered centres, 0 by 0", kWithParameters, {&staggeredIn, &s00, &out, &asym, &none, &params},
         points(staggered, {0, 0}, cv::CALIB_CB_ASYMMETRIC_GRID), End::Dies},
        {"4 by 4 centres, 1 by 1", kWithParameters, {&squareIn, &s11, &out, &sym, &none, &params},
         points(square, {1, 1}, cv::CALIB_CB_SYMMETRIC_GRID), End::Dies,
         "InvalidArgument: patternSize 1x1 has a larger side of 1, to which findCirclesGrid trims the path of 4 centres it "
         "finds, one off each end a step, and then reads a row it has emptied: a pattern needs sides of 2 or more"},
        {"4 by 4 centres, 1 by 0", kWithDetector, {&squareIn, &s10, &out, &sym, &none},
         [&](M& c) { return cv::findCirclesGrid(square, {1, 0}, c, cv::CALIB_CB_SYMMETRIC_GRID, noDetector); }, End::Dies},
        {"4 by 6 staggered centres, 1 by 0", kWithParameters, {&shortIn, &s10, &out, &asym, &none, &params},
         points(shortStaggered, {1, 0}, cv::CALIB_CB_ASYMMETRIC_GRID), End::Dies},
        {"4 by 4 dots through the default blob detector, 1 by 1", kWithDetector, {&pictureIn, &s11, &out},
         [&](M& c) { return cv::findCirclesGrid(picture, {1, 1}, c); }, End::Dies},
        // The neighbours.
        {"4 by 4 centres, 0 by 0", kWithParameters, {&squareIn, &s00, &out, &sym, &none, &params},
         points(square, {0, 0}, cv::CALIB_CB_SYMMETRIC_GRID), End::Returns},
        {"4 by 4 centres, 0 by 1", kWithParameters, {&squareIn, &s01, &out, &sym, &none, &params},
         points(square, {0, 1}, cv::CALIB_CB_SYMMETRIC_GRID), End::Returns},
        {"5 by 4 centres, 1 by 1", kWithParameters, {&wideIn, &s11, &out, &sym, &none, &params},
         points(wide, {1, 1}, cv::CALIB_CB_SYMMETRIC_GRID), End::Returns},
        {"4 by 6 staggered centres, 0 by 0", kWithParameters, {&shortIn, &s00, &out, &asym, &none, &params},
         points(shortStaggered, {0, 0}, cv::CALIB_CB_ASYMMETRIC_GRID), End::Returns},
        {"5 by 4 centres, 5 by 4", kWithParameters, {&wideIn, &s54, &out, &sym, &none, &params},
         points(wide, {5, 4}, cv::CALIB_CB_SYMMETRIC_GRID), End::Returns},
        {"4 by 11 staggered centres, 4 by 11", kWithParameters, {&staggeredIn, &s411, &out, &asym, &none, &params},
         points(staggered, {4, 11}, cv::CALIB_CB_ASYMMETRIC_GRID), End::Returns},
        {"5 by 4 centres, clustered, 0 by 0", kWithParameters, {&wideIn, &s00, &out, &clustered, &none, &params},
         points(wide, {0, 0}, cv::CALIB_CB_SYMMETRIC_GRID | cv::CALIB_CB_CLUSTERING), End::Returns},
        {"4 by 4 dots through the default blob detector, 0 by 0", kWithDetector, {&pictureIn, &s00, &out},
         [&](M& c) { return cv::findCirclesGrid(picture, {0, 0}, c); }, End::Returns},
        {"4 by 4 dots through a blob detector, 4 by 4", kWithDetector, {&pictureIn, &s44, &out, &sym, &blobs},
         [&](M& c) {
             return cv::findCirclesGrid(picture, {4, 4}, c, cv::CALIB_CB_SYMMETRIC_GRID, cv::SimpleBlobDetector::create());
         },
         End::Returns},
        {"5 by 4 centres, both grid kinds, 0 by 0", kWithParameters, {&wideIn, &s00, &out, &both, &none, &params},
         points(wide, {0, 0}, cv::CALIB_CB_SYMMETRIC_GRID | cv::CALIB_CB_ASYMMETRIC_GRID), End::Throws},
        {"byte pairs as candidates, 0 by 0", kWithParameters, {&bytesIn, &s00, &out, &sym, &none, &params},
         points(bytes, {0, 0}, cv::CALIB_CB_SYMMETRIC_GRID), End::Throws},
    };
    expectLikeTheLibrary(cases, centres);
}

// The blob detector the finder detects with gets the detector keys' checks:
// KAZE's contrast histogram over a float image holding a value that is not a
// number is written at INT_MIN. Over finite values it detects.
TEST_F(CirclesGrid, DetectorsGetTheDetectionChecks) {
    Objects o;
    cv::Mat& centres = o.make<cv::Mat>();
    const HArray out = o.out(centres);
    cv::Mat finite;
    dots(4, 4).convertTo(finite, CV_32F, 1.0 / 255);
    cv::Mat holed = finite.clone();
    holed.at<float>(100, 100) = std::numeric_limits<float>::quiet_NaN();
    const HArray finiteIn = o.in(finite), holedIn = o.in(holed), s44 = o.size(4, 4),
                 sym = i64(cv::CALIB_CB_SYMMETRIC_GRID);
    const HArray kaze = o.handle(o.make<cv::Ptr<cv::Feature2D>>(cv::KAZE::create()));
    const auto direct = [](const cv::Mat& image) {
        return [&image](cv::Mat& c) {
            return cv::findCirclesGrid(image, {4, 4}, c, cv::CALIB_CB_SYMMETRIC_GRID, cv::KAZE::create());
        };
    };
    expectLikeTheLibrary({{"KAZE over a float image holding NaN", kWithDetector, {&holedIn, &s44, &out, &sym, &kaze},
                           direct(holed), End::DiesFarAway},
                          {"KAZE over finite float values", kWithDetector, {&finiteIn, &s44, &out, &sym, &kaze},
                           direct(finite), End::Returns}},
                         centres);
}

}  // namespace QX_UNIT
}  // namespace
