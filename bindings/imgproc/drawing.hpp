// The checks that the passthroughs of imgproc's drawing functions make before
// the call (listed in bindings/imgproc/drawing.guards), and the body of the
// convex polygon filled from a run of points (listed in
// bindings/imgproc/drawing.overrides), which runs inside kx::runPassThrough,
// tests its own input count, converts its inputs in parameter order and
// checks their values only then, before the library is called.
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"

namespace bindings::imgproc {

// ---- drawing -----------------------------------------------------------------------------

// The drawing functions take a matrix of more than two dimensions for an
// image whose rows and columns are -1, which the line iterator's clipping
// reads as unbounded, and whose row step is 0: a thin line is written at its
// points' columns along the first row, past the matrix's storage wherever
// they lie beyond it. Each function here may draw such a line (a contour,
// text, a marker, the outline of a shape, or a shape of 4-connectivity).
// `name` is the image's parameter, as the function declares it.
namespace detail {
inline void requireTwoDimensions(const cv::_InputOutputArray& image, const char* name) {
    if (const int dims = image.dims(); dims > 2)
        refuse(refusal::kInvalidArgument,
               "%s has %d dimensions: drawing takes an image of two, and a line over more is written past the matrix",
               name, dims);
}
}  // namespace detail
inline void requireDrawingImage(const cv::_InputOutputArray& image, const auto&...) {
    detail::requireTwoDimensions(image, "img");
}

// A thick line, like a filled rectangle, is filled as a polygon whose edges
// the library steps through by dividing by twice the rows (in int) between a
// vertex and the row it is at: vertices 2^31 rows apart make that divisor 0,
// and farther ones overflow it. So the rows of each such polygon, as the
// library computes them, must lie within INT_MAX of each other. Thin lines
// are drawn pixel by pixel and clipped first.
namespace detail {
constexpr int kFixedShift = 16;      // the fractional bits of the library's fill coordinates
constexpr int kMaxThickness = 32767;  // beyond it the library reports its own error
// The rows (fixed-point, `shift` fractional bits) once the library has
// rounded them to ints: the lowest and the highest.
struct RowSpan {
    long long lo = LLONG_MAX, hi = LLONG_MIN;
    bool withinIntRange() const { return hi - lo <= INT_MAX; }
};
template <typename Rows = std::initializer_list<long long>>
inline RowSpan rowSpan(const Rows& rows, int shift) {
    RowSpan span;
    for (const long long y : rows) {
        const long long row = static_cast<int>(static_cast<unsigned>((y + ((1ll << shift) >> 1)) >> shift));
        span.lo = std::min(span.lo, row);
        span.hi = std::max(span.hi, row);
    }
    return span;
}
// The polygon of a line of `thickness` above 1 between a and b, as the
// library widens it (`shift` fractional bits in a and b); `what` names the
// line in the drawing.
inline void requireThickLineRows(const cv::Point& a, const cv::Point& b, int thickness, int shift, const char* what) {
    if (thickness < 2 || thickness > kMaxThickness || shift < 0 || shift > kFixedShift) return;  // thin, or the library's error
    const long long ay = static_cast<long long>(a.y) << (kFixedShift - shift),
                    by = static_cast<long long>(b.y) << (kFixedShift - shift);
    const double one = 1 << kFixedShift;
    const double dx = static_cast<double>((static_cast<long long>(a.x) - b.x) << (kFixedShift - shift)) / one,
                 dy = static_cast<double>(by - ay) / one;
    const double r = dx * dx + dy * dy;
    if (!(std::fabs(r) > DBL_EPSILON)) return;  // a point: drawn as a disc
    const long long dp = cvRound(dx * (((thickness << (kFixedShift - 1)) + (thickness & 1) * one * 0.5) / std::sqrt(r)));
    const RowSpan rows = rowSpan({ay + dp, ay - dp, by - dp, by + dp}, kFixedShift);
    if (!rows.withinIntRange())
        refuse(refusal::kInvalidArgument,
               "the %s from (%d, %d) to (%d, %d), %d thick at shift %d, is filled over rows %lld to %lld, more than "
               "2147483647 apart: the fill divides by twice their distance in int",
               what, a.x, a.y, b.x, b.y, thickness, shift, rows.lo, rows.hi);
}
// A polygon filled at once (a filled rectangle, a convex polygon) is stepped
// through the same way.
inline void requireFilledRows(const RowSpan& rows, int shift, const char* what) {
    if (!rows.withinIntRange())
        refuse(refusal::kInvalidArgument,
               "the %s at shift %d spans rows %lld to %lld, more than 2147483647 apart: the fill divides by twice their "
               "distance in int",
               what, shift, rows.lo, rows.hi);
}
// Trailing int argument I of those given, or its default.
template <std::size_t I>
int givenInt(int otherwise, const auto&... rest) {
    if constexpr (I < sizeof...(rest)) return static_cast<int>(std::get<I>(std::forward_as_tuple(rest...)));
    else return otherwise;
}
// A rectangle between corners a and b: filled (thickness below 0) as one
// polygon, otherwise outlined by four lines.
inline void requireRectangleRows(const cv::Point& a, const cv::Point& b, int thickness, int shift) {
    if (shift < 0 || shift > kFixedShift || thickness > kMaxThickness) return;
    if (thickness < 0) return requireFilledRows(rowSpan({a.y, b.y}, shift), shift, "filled rectangle");
    const cv::Point c(b.x, a.y), d(a.x, b.y);
    for (const auto& [p, q] : {std::pair{a, c}, {c, b}, {b, d}, {d, a}})
        requireThickLineRows(p, q, thickness, shift, "rectangle's side");
}
}  // namespace detail

// line(img, pt1, pt2, color[, thickness[, lineType[, shift]]]), and the
// rectangle between two points.
inline void requireDrawnLine(const cv::_InputOutputArray& image, const cv::Point& a, const cv::Point& b,
                             const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    detail::requireThickLineRows(a, b, detail::givenInt<0>(1, rest...), detail::givenInt<2>(0, rest...), "line");
}
inline void requireDrawnRectangle(const cv::_InputOutputArray& image, const cv::Point& a, const cv::Point& b,
                                  const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    detail::requireRectangleRows(a, b, detail::givenInt<0>(1, rest...), detail::givenInt<2>(0, rest...));
}
// rectangle(img, rec, ...): nothing for an empty one, otherwise the corners
// rec.tl() and rec.br() less one pixel (1 << shift), in the library's int.
inline void requireDrawnRectangle(const cv::_InputOutputArray& image, const cv::Rect& r, const cv::Scalar&,
                                  const auto&... rest) {
    requireDrawingImage(image);
    const int shift = detail::givenInt<2>(0, rest...);
    if (r.empty() || shift < 0 || shift > detail::kFixedShift) return;
    const auto less = [&](int from, int by) { return static_cast<int>(static_cast<unsigned>(from) + static_cast<unsigned>(by) - (1u << shift)); };
    const cv::Point end(less(r.x, r.width), less(r.y, r.height));
    detail::requireRectangleRows(r.tl(), end, detail::givenInt<0>(1, rest...), shift);
}
// drawMarker(img, position, color[, markerType[, markerSize[, thickness[, lineType]]]]):
// its lines join the position's neighbours half the size away, in steps of
// (-1, 0, 1) that each marker type lists; another type is a cross.
inline void requireDrawnMarker(const cv::_InputOutputArray& image, const cv::Point& at, const cv::Scalar&,
                               const auto&... rest) {
    requireDrawingImage(image);
    const int type = detail::givenInt<0>(cv::MARKER_CROSS, rest...), half = detail::givenInt<1>(20, rest...) / 2,
              thickness = detail::givenInt<2>(1, rest...);
    using Steps = std::vector<std::array<int, 4>>;  // (x, y) to (x, y), in half sizes
    const Steps cross = {{-1, 0, 1, 0}, {0, -1, 0, 1}}, tilted = {{-1, -1, 1, 1}, {1, -1, -1, 1}};
    Steps lines;
    switch (type) {
        case cv::MARKER_TILTED_CROSS: lines = tilted; break;
        case cv::MARKER_STAR: lines = cross, lines.insert(lines.end(), tilted.begin(), tilted.end()); break;
        case cv::MARKER_DIAMOND: lines = {{0, -1, 1, 0}, {1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}}; break;
        case cv::MARKER_SQUARE: lines = {{-1, -1, 1, -1}, {1, -1, 1, 1}, {1, 1, -1, 1}, {-1, 1, -1, -1}}; break;
        case cv::MARKER_TRIANGLE_UP: lines = {{-1, 1, 1, 1}, {1, 1, 0, -1}, {0, -1, -1, 1}}; break;
        case cv::MARKER_TRIANGLE_DOWN: lines = {{-1, -1, 1, -1}, {1, -1, 0, 1}, {0, 1, -1, -1}}; break;
        default: lines = cross;
    }
    // The library's int sums, which wrap.
    const auto step = [&](int base, int s) { return static_cast<int>(static_cast<unsigned>(base) + static_cast<unsigned>(s * half)); };
    for (const auto& l : lines)
        detail::requireThickLineRows({step(at.x, l[0]), step(at.y, l[1])}, {step(at.x, l[2]), step(at.y, l[3])}, thickness, 0,
                                     "marker's stroke");
}

// An ellipse's arc is brought into 0 to 360 degrees by int steps of 360 (the
// ends are swapped first): ends so far apart that a step passes the int range
// overflow it, and the library then makes no point (a filled ellipse is then
// filled through an empty polygon) or reads its sine table outside.
namespace detail {
// The ends as the function takes them (`given`, for the reason) and as the
// library rounds them to ints.
struct ArcEnd {
    const char* name;
    double given;
    long long rounded;
};
inline void requireArcWithinIntRange(const ArcEnd& first, const ArcEnd& second) {
    long long start = first.rounded, end = second.rounded;
    if (start > end) std::swap(start, end);
    if (start < 0) {
        const long long steps = (359 - start) / 360;
        start += 360 * steps;
        end += 360 * steps;
    }
    bool overflows = end > INT_MAX;
    if (!overflows) {
        if (end > 360) {
            const long long steps = (end - 1) / 360;
            end -= 360 * steps;
            start -= 360 * steps;
        }
        overflows = end - start > INT_MAX;
    }
    if (!overflows) return;
    if (first.given == first.rounded && second.given == second.rounded)
        refuse(refusal::kInvalidArgument,
               "%s %.15g and %s %.15g lie so far apart that bringing the arc into 0 to 360 degrees by int steps of 360 "
               "passes 2147483647: keep the arc's span within the int range",
               first.name, first.given, second.name, second.given);
    refuse(refusal::kInvalidArgument,
           "%s %.15g and %s %.15g, rounded to %lld and %lld, lie so far apart that bringing the arc into 0 to 360 "
           "degrees by int steps of 360 passes 2147483647: keep the arc's span within the int range",
           first.name, first.given, second.name, second.given, first.rounded, second.rounded);
}
}  // namespace detail
// ellipse(img, center, axes, angle, startAngle, endAngle, color, ...): the
// angles rounded as the library rounds them; the rotated-rectangle form
// draws the whole ellipse.
inline void requireDrawnEllipse(const cv::_InputOutputArray& image, const cv::Point&, const cv::Size&, double,
                                double startAngle, double endAngle, const auto&...) {
    requireDrawingImage(image);
    detail::requireArcWithinIntRange({"startAngle", startAngle, cvRound(startAngle)}, {"endAngle", endAngle, cvRound(endAngle)});
}
inline void requireDrawnEllipse(const cv::_InputOutputArray& image, const cv::RotatedRect&, const auto&...) {
    requireDrawingImage(image);
}
// ellipse2Poly(center, axes, angle, arcStart, arcEnd, delta, pts)
inline void requireEllipseArc(const auto&, const auto&, int, int arcStart, int arcEnd, const auto&...) {
    detail::requireArcWithinIntRange({"arcStart", 1.0 * arcStart, arcStart}, {"arcEnd", 1.0 * arcEnd, arcEnd});
}

// Polylines, contours and convex polygons given as arrays of int points (the
// library asserts that form itself, so other arrays are left to it).
namespace detail {
inline std::vector<cv::Point> pointsOf(const cv::Mat& m) {
    if (m.total() == 0 || m.checkVector(2, CV_32S) < 0) return {};
    const cv::Mat points = m.isContinuous() ? m : m.clone();
    return {points.ptr<cv::Point>(), points.ptr<cv::Point>() + points.total()};
}
// The polygons of an array of arrays: polylines reads one per element of a
// vector, or the array itself; drawContours one per element of any array
// (the rows of a matrix).
inline std::vector<std::vector<cv::Point>> polygonsOf(const cv::_InputArray& a, bool elementsOnly) {
    const bool many = elementsOnly || a.kind() == cv::_InputArray::STD_VECTOR_VECTOR ||
                      a.kind() == cv::_InputArray::STD_VECTOR_MAT;
    std::vector<std::vector<cv::Point>> polygons;
    const int n = many ? static_cast<int>(a.total()) : 1;
    for (int i = 0; i < n; ++i) polygons.push_back(pointsOf(a.getMat(many ? i : -1)));
    return polygons;
}
// Each edge of a polygon drawn thick is a thick line (the closing edge too
// where it is closed).
inline void requireThickEdges(const std::vector<cv::Point>& p, bool closed, int thickness, int shift, const char* what) {
    if (p.empty()) return;
    for (std::size_t i = closed ? 0 : 1; i < p.size(); ++i)
        requireThickLineRows(p[i == 0 ? p.size() - 1 : i - 1], p[i], thickness, shift, what);
}
// A convex polygon is filled by the same stepping as a thick line's polygon.
inline void requireConvexPolygonRows(const std::vector<cv::Point>& p, int shift) {
    if (p.empty() || shift < 0 || shift > kFixedShift) return;
    std::vector<long long> rows;
    for (const cv::Point& q : p) rows.push_back(q.y);
    requireFilledRows(rowSpan(rows, shift), shift, "convex polygon");
}
}  // namespace detail

// arrowedLine(img, pt1, pt2, color[, thickness[, lineType[, shift[, tipLength]]]]):
// the line and the two strokes of its tip, whose ends the library computes
// from the line's length and angle as here.
inline void requireDrawnArrow(const cv::_InputOutputArray& image, const cv::Point& a, const cv::Point& b,
                              const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    const int thickness = detail::givenInt<0>(1, rest...), shift = detail::givenInt<2>(0, rest...);
    double tipLength = 0.1;
    if constexpr (sizeof...(rest) > 3) tipLength = std::get<3>(std::forward_as_tuple(rest...));
    detail::requireThickLineRows(a, b, thickness, shift, "arrow's line");
    const double tipSize = cv::norm(a - b) * tipLength;
    const double angle = std::atan2(static_cast<double>(a.y) - b.y, static_cast<double>(a.x) - b.x);
    for (const double side : {CV_PI / 4, -CV_PI / 4}) {
        const cv::Point p(cvRound(b.x + tipSize * std::cos(angle + side)), cvRound(b.y + tipSize * std::sin(angle + side)));
        detail::requireThickLineRows(p, b, thickness, shift, "arrow's tip stroke");
    }
}
// polylines(img, pts, isClosed, color[, thickness[, lineType[, shift]]]).
inline void requireDrawnPolylines(const cv::_InputOutputArray& image, const cv::_InputArray& pts, bool isClosed,
                                  const cv::Scalar&, const auto&... rest) {
    requireDrawingImage(image);
    const int thickness = detail::givenInt<0>(1, rest...), shift = detail::givenInt<2>(0, rest...);
    if (thickness < 2) return;
    for (const auto& p : detail::polygonsOf(pts, false)) detail::requireThickEdges(p, isClosed, thickness, shift, "polyline's edge");
}
// drawContours(image, contours, contourIdx, color[, thickness[, lineType[,
// hierarchy[, maxLevel[, offset]]]]]): each contour drawn is a closed
// polyline moved by the offset in the library's int sums; which contours a
// hierarchy selects is not followed, so then all are checked.
inline void requireDrawnContours(const cv::_InputOutputArray& image, const cv::_InputArray& contours, int contourIdx,
                                 const cv::Scalar&, const auto&... rest) {
    detail::requireTwoDimensions(image, "image");
    const int thickness = detail::givenInt<0>(1, rest...);
    if (thickness < 2) return;
    bool noHierarchy = true;
    cv::Point offset;
    if constexpr (sizeof...(rest) > 2) noHierarchy = std::get<2>(std::forward_as_tuple(rest...)).empty();
    if constexpr (sizeof...(rest) > 4) offset = std::get<4>(std::forward_as_tuple(rest...));
    auto polygons = detail::polygonsOf(contours, true);
    if (contourIdx >= 0 && noHierarchy) {
        if (static_cast<std::size_t>(contourIdx) >= polygons.size()) return;  // the library's own error
        polygons = {polygons[contourIdx]};
    }
    const auto moved = [](int v, int by) { return static_cast<int>(static_cast<unsigned>(v) + static_cast<unsigned>(by)); };
    for (auto& p : polygons) {
        for (cv::Point& q : p) q = {moved(q.x, offset.x), moved(q.y, offset.y)};
        detail::requireThickEdges(p, true, thickness, 0, "contour's edge");
    }
}
// fillConvexPoly(img, points, color[, lineType[, shift]]).
inline void requireFilledConvexPolygon(const cv::_InputOutputArray&, const cv::_InputArray& points,
                                       const cv::Scalar&, const auto&... rest) {
    detail::requireConvexPolygonRows(detail::pointsOf(points.getMat()), detail::givenInt<1>(0, rest...));
}
// The same polygon of `npts` points read from a run (the pointer overload).
inline void fillConvexPolyRun(Call& c) {
    if (!counts(c, 4, 6)) return;
    Arg<const cv::_InputOutputArray&> img(c, 0);
    const ObjectRun<cv::Point_<int>> run(c, 1);
    Arg<int> npts(c, 2);
    Arg<const cv::Scalar_<double>&> color(c, 3);
    const auto points = [&] {
        run.requireCount(npts.get());
        return std::vector<cv::Point>(run.first(), run.first() + std::max(npts.get(), 0));
    };
    if (c.count() == 4) {
        detail::requireConvexPolygonRows(points(), 0);
        return cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get());
    }
    Arg<int> lineType(c, 4);
    if (c.count() == 5) {
        detail::requireConvexPolygonRows(points(), 0);
        return cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get(), lineType.get());
    }
    Arg<int> shift(c, 5);
    detail::requireConvexPolygonRows(points(), shift.get());
    cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get(), lineType.get(), shift.get());
}

}  // namespace bindings::imgproc
