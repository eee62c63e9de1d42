// The minimum enclosing triangle's search advances indices round the convex
// hull while heights compare at least equal within a relative tolerance of
// 1e-5: where a huge or infinite coordinate lies beside ordinary ones, every
// height of the hull can compare so, and the library's loop never ends.
// Each case runs the library directly in a child process with a short alarm
// first: where it hangs the key is refused with one report; where it returns
// the key's area and triangle are the library's (coordinates that are not
// numbers end the loops, whatever they make of the result); where it throws
// the key reports the library's message.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;

class EnclosingTriangle : public libtest::LibraryTest {};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Points = std::vector<cv::Point2f>;

Points with(Points base, const Points& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// The same double, or both not numbers.
bool sameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(EnclosingTriangle, SearchesThatNeverEndAreRefused) {
    const std::string key = "F/cv::minEnclosingTriangle@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[double]";
    const Points hexagon = {{0, 0}, {4, 0}, {6, 3}, {4, 6}, {0, 6}, {-2, 3}};
    const Points square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Shape {
        std::string what;
        Points points;
        End end;
    };
    const std::vector<Shape> cases = {
        {"an infinite abscissa beside a hexagon", with(hexagon, {{kInf, 3}}), End::Hangs},
        {"an infinite ordinate beside a hexagon", with(hexagon, {{9, -kInf}}), End::Hangs},
        {"1e30 beside a triangle", {{2, 0}, {6, 5}, {6, 6}, {-1e30f, -1e30f}}, End::Hangs},
        {"3e38 beside a quadrilateral", {{0, 9}, {6, 0}, {8, 9}, {1, 1}, {-3e38f, 3e38f}}, End::Hangs},
        {"1e10 beside a pentagon", {{2, 7}, {9, 2}, {7, 1}, {3, 9}, {3, 0}, {1e10f, -1e10f}}, End::Hangs},
        {"a hexagon", hexagon, End::Returns},
        {"1e5 beside a hexagon", with(hexagon, {{1e5f, 3}}), End::Returns},
        {"an infinite abscissa beside a square", with(square, {{kInf, 5}}), End::Returns},
        {"3e38 beside a square", with(square, {{3e38f, 5}}), End::Returns},
        {"a hull of three points, one infinite", {{kInf, 0}, {0, 0}, {0, 1}}, End::Returns},
        {"an abscissa that is no number beside a square", with(square, {{kNaN, 5}}), End::Returns},
        {"coordinates that are no numbers", Points(5, cv::Point2f(kNaN, kNaN)), End::Returns},
        {"a negative infinite abscissa beside a square", with(square, {{-kInf, 5}}), End::Throws},
        {"an abscissa that is no number beside a hexagon", with(hexagon, {{kNaN, 3}}), End::Throws},
    };
    Objects o;
    cv::Mat& triangle = o.make<cv::Mat>();
    const HArray out = o.out(triangle);
    for (const Shape& k : cases) {
        SCOPED_TRACE(k.what);
        const cv::Mat points(k.points, true);
        const HArray in = o.in(points);
        triangle = cv::Mat();
        expectFollows(
            key, {&in, &out}, k.end,
            [&] {
                cv::Mat t;
                cv::minEnclosingTriangle(points, t);
            },
            [&](const testhost::CallResult& r) {
                cv::Mat expected;
                const double area = cv::minEnclosingTriangle(points, expected);
                EXPECT_TRUE(sameValue(one(r).scalarValue<double>(), area)) << area;
                EXPECT_TRUE(sameMat(triangle, expected));
            });
    }
    // The reason, exactly.
    const cv::Mat points(cases[0].points, true);
    const HArray in = o.in(points);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&in, &out}),
                           "InvalidArgument: the convex hull of points (7 of them) has heights that minEnclosingTriangle's "
                           "tolerance cannot tell apart (huge or infinite coordinates beside ordinary ones, or heights that "
                           "are not numbers): its search would go round the hull forever");
    }));
}

}  // namespace QX_UNIT
}  // namespace
