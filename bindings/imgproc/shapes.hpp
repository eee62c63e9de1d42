// The checks that the passthroughs of imgproc's line and shape detection and
// its contour and shape analysis make before the call (listed in
// bindings/imgproc/shapes.guards): the Hough transforms, polygon
// approximation and the minimum enclosing triangle.
//
// A check that follows the library's own path, making its calls, runs inside
// onTheLibrarysPath, which leaves an error of those calls to the
// call itself; the check refuses with its reason where it finds the fault.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"
#include "bindings/imgproc/enclosing.hpp"

namespace bindings::imgproc {

// ---- line detection ---------------------------------------------------------------------

// The multi-scale transform (srn or stn not 0) sizes its coarse accumulator
// from the image diagonal and the resolutions, and counts every nonzero pixel
// in it without a bounds check: an accumulator of no cells (a resolution
// coarser than the image, or a negative or undefined one) or of more cells
// than an int counts is written out of bounds. Divisors of opposite signs
// make the fine accumulator's length negative, and divisors beyond the int
// range are rounded to no defined value. An 8-bit image without nonzero
// pixels writes nothing; other images the library refuses itself.
// HoughLines(image, lines, rho, theta, threshold[, srn[, stn[, min_theta[,
// max_theta]]]]).
inline void requireHoughAccumulator(const cv::_InputArray& image, const cv::_OutputArray&, double rho, double theta,
                                    int, double srn, double stn, const auto&...) {
    if (srn == 0 && stn == 0) return;
    if (image.type() != CV_8UC1 || image.dims() > 2 || cv::countNonZero(image) == 0) return;
    constexpr double kIntRange = 2147483647.0;
    if (!(std::abs(srn) < kIntRange) || !(std::abs(stn) < kIntRange))
        refuse(refusal::kInvalidArgument,
               "srn %.15g and stn %.15g of the multi-scale HoughLines must both lie within the int range, where they are "
               "rounded to divisors",
               srn, stn);
    const double sr = cvRound(srn), st = cvRound(stn);
    if (sr * st < 0)
        refuse(refusal::kInvalidArgument,
               "srn %.15g and stn %.15g have opposite signs: the multi-scale HoughLines' fine accumulator would have a "
               "negative length",
               srn, stn);
    const cv::Size s = image.size();
    // The library's own arithmetic: float reciprocals, floored in double.
    const float irho = 1 / static_cast<float>(rho), itheta = 1 / static_cast<float>(theta);
    const double rn = std::floor(std::sqrt(static_cast<double>(s.width) * s.width +
                                           static_cast<double>(s.height) * s.height) * irho);
    const double tn = std::floor(2 * CV_PI * itheta);
    if (!(rn >= 1 && tn >= 1))
        refuse(refusal::kInvalidArgument,
               "rho %.15g and theta %.15g give the multi-scale HoughLines' coarse accumulator over the %dx%d image %.0f "
               "distances and %.0f angles: it needs one of each at least",
               rho, theta, s.width, s.height, rn, tn);
    if (!(rn * tn <= kIntRange && 5 * tn * std::abs(st) <= kIntRange))
        refuse(refusal::kInvalidArgument,
               "rho %.15g, theta %.15g and stn %.15g give the multi-scale HoughLines' accumulators over the %dx%d image more "
               "cells than an int counts (%.0f distances and %.0f angles)",
               rho, theta, stn, s.width, s.height, rn, tn);
}
// With both divisors omitted the declaration's (0) select the classical
// transform, which has no coarse accumulator. With stn omitted the
// declaration's (0) divides no angle, and the multi-scale transform that srn
// selects crashes as with any other, so it is checked with it.
inline void requireHoughAccumulator(const cv::_InputArray&, const cv::_OutputArray&, double, double, int) {}
inline void requireHoughAccumulator(const cv::_InputArray& image, const cv::_OutputArray& lines, double rho,
                                    double theta, int threshold, double srn) {
    requireHoughAccumulator(image, lines, rho, theta, threshold, srn, 0.0);
}

// ---- line segments -----------------------------------------------------------------------

// The probabilistic transform sizes its accumulator from the image's
// perimeter and the distance resolution, as the library rounds them, and
// counts every nonzero pixel in it: a resolution coarser than about twice the
// perimeter leaves it no cells while there are angles, and the library writes
// through its null data. An angle step above 2 pi leaves no angles, and no
// pixel gets a vote, which ends each pixel's turn unless the threshold is
// INT_MIN: the library's "threshold - 1" then wraps to INT_MAX, every pixel
// passes, and its line is read from the empty table of angles. An image
// without nonzero pixels counts nothing; other element types and negative
// sizes the library refuses itself.
inline void requireHoughSegmentCells(const cv::_InputArray& image, const cv::_OutputArray&, double rho, double theta,
                                     int threshold, const auto&...) {
    if (image.type() != CV_8UC1 || image.dims() > 2) return;
    const cv::Size s = image.size();
    const float perimeter = static_cast<float>((static_cast<long long>(s.width) + s.height) * 2 + 1);
    const int angles = cvRound(CV_PI / static_cast<float>(theta));
    const int distances = cvRound(perimeter / static_cast<float>(rho));
    const bool faults = angles > 0 ? distances == 0 : angles == 0 && distances >= 0 && threshold == INT_MIN;
    if (!faults || cv::countNonZero(image) == 0) return;
    if (angles > 0)
        refuse(refusal::kInvalidArgument,
               "rho %.15g is coarser than twice the perimeter of the %dx%d image: HoughLinesP's accumulator has no "
               "distances, and its counts are written through a null address",
               rho, s.width, s.height);
    refuse(refusal::kInvalidArgument,
           "theta %.15g above 2 pi leaves HoughLinesP no angles, and threshold -2147483648 (less one, wrapped) lets every "
           "pixel read its line from the empty table of angles",
           theta);
}

// ---- points copied into the library's own vectors -------------------------------------

// A vector reads its elements back as one row (1 by n), and a device matrix
// copies itself into one row by row at the step of the row it reads back: one
// of n rows and one column runs past the vector (see
// arrays::copiesColumnIntoVectorOf). HoughLinesPointSet(point, ...) copies its
// points into a vector of float pairs of its own first.
inline void requirePointsInsideVector(const cv::_InputArray& point, const auto&...) {
    onTheLibrarysPath([&] {
        if (arrays::copiesColumnIntoVectorOf(point, CV_32FC2))
            refuse(refusal::kInvalidArgument,
                   "point is a device matrix of %d rows and one column of float pairs: HoughLinesPointSet copies it "
                   "row by row past the vector of points it reads it into; give the points as one row",
                   point.rows());
    });
}

// ---- curves ------------------------------------------------------------------------------

// approxPolyDP(curve, approxCurve, epsilon, closed) splits the curve at the
// farthest point of each piece (Douglas-Peucker), keeping the index in a
// variable it sets only where a distance exceeds the largest so far. Float
// coordinates that are not finite, or so large that their differences
// overflow, make distances (or the chord's length) NaN, so that a piece too
// far from its chord can have no farthest point: the stale index (the
// curve's length, for the first piece of an open curve) then ends a piece
// where the walk along it, which wraps at the curve's end, never arrives
// (the library loops forever), or splits pieces that do not shrink, which
// either never end or write more points than its result holds. Int points,
// and finite float points of moderate size, always have a farthest point
// where a piece is split; other float curves are split here as the library
// splits them, to their end or their fault. An epsilon the library does not
// accept is its own error.
namespace detail {
constexpr int kApproximationFixedPoints = 1024 / sizeof(cv::Point) + 8;  // the result's storage holds at least these
inline bool approximationFaults(const cv::Point2f* src, int count, bool closed, double eps) {
    struct Piece {
        int start, end;
    };
    std::vector<Piece> stack;
    const long long capacity = std::max(count, kApproximationFixedPoints);
    long long written = 0;
    eps *= eps;
    Piece piece{0, 0}, right{0, 0};
    cv::Point2f first, last, pt;
    int pos = 0, initialSearches = 3;
    if (!closed) {
        right.start = count;
        last = src[0], first = src[count - 1];
        if (first.x != last.x || first.y != last.y) stack.push_back({0, count - 1});
        else closed = true, initialSearches = 1;
    }
    const auto read = [&](cv::Point2f& p, int& at) {
        p = src[at];
        if (++at >= count) at = 0;
    };
    if (closed) {
        // The two approximately farthest points of the curve.
        right.start = 0;
        bool near = false;
        for (int i = 0; i < initialSearches; ++i) {
            double farthest = 0;
            pos = (pos + right.start) % count;
            read(first, pos);
            for (int j = 1; j < count; ++j) {
                read(pt, pos);
                const double dx = pt.x - first.x, dy = pt.y - first.y, dist = dx * dx + dy * dy;
                if (dist > farthest) farthest = dist, right.start = j;
            }
            near = farthest <= eps;
        }
        if (near) {
            ++written;
        } else {
            right.end = piece.start = pos % count;
            piece.end = right.start = (right.start + piece.start) % count;
            stack.push_back(right);
            stack.push_back(piece);
        }
    }
    // A run that ends has written at least half the pieces it took: past
    // this many it has overrun its result or never ends.
    const long long pieces = 2 * capacity + 2;
    for (long long taken = 0; !stack.empty(); ++taken) {
        if (taken > pieces) return true;
        piece = stack.back();
        stack.pop_back();
        if (piece.end < 0 || piece.end >= count || piece.start < 0 || piece.start >= count) return true;
        last = src[piece.end];
        pos = piece.start;
        read(first, pos);
        bool near = true;
        if (pos != piece.end) {
            const double dx = last.x - first.x, dy = last.y - first.y;
            if (dx == 0 && dy == 0) return false;  // its assertion
            double farthest = 0;
            while (pos != piece.end) {
                read(pt, pos);
                const double dist = std::fabs((pt.y - first.y) * dx - (pt.x - first.x) * dy);
                if (dist > farthest) farthest = dist, right.start = (pos + count - 1) % count;
            }
            near = farthest * farthest <= eps * (dx * dx + dy * dy);
        }
        if (near) {
            if (++written > capacity) return true;
        } else {
            right.end = piece.end;
            piece.end = right.start;
            stack.push_back(right);
            stack.push_back(piece);
        }
    }
    return false;
}
}  // namespace detail
inline void requireSettlingApproximation(const cv::_InputArray& curve, const cv::_OutputArray&, double epsilon,
                                         bool closed) {
    if (epsilon < 0 || !(epsilon < 1e30)) return;  // the library's error
    onTheLibrarysPath([&] {
        const cv::Mat m = curve.getMat();
        const int count = m.checkVector(2);
        if (count <= 0 || m.depth() != CV_32F) return;
        const cv::Point2f* p = m.ptr<cv::Point2f>();
        constexpr float kModerate = 0x1p126f;  // differences stay within the float range
        const cv::Point2f* far = std::find_if(p, p + count, [](const cv::Point2f& q) {
            return !(std::fabs(q.x) <= kModerate && std::fabs(q.y) <= kModerate);
        });
        if (far != p + count && detail::approximationFaults(p, count, closed, epsilon))
            refuse(refusal::kInvalidArgument,
                   "point %td of curve, (%g, %g), is not finite or too large for its distances (above 2^126): "
                   "approxPolyDP then finds no farthest point of a piece of the curve, and its splitting never ends "
                   "or overruns its result",
                   far - p, static_cast<double>(far->x), static_cast<double>(far->y));
    });
}

// ---- enclosing shapes --------------------------------------------------------------------

// minEnclosingTriangle(points, triangle) searches the convex hull with loops
// that advance an index while heights compare at least equal within a
// relative tolerance: where every height of the hull compares so (huge or
// infinite coordinates beside ordinary ones, heights that are not numbers),
// a loop goes round the hull forever. The search is followed here as the
// library runs it (bindings/imgproc/enclosing.hpp), to its end, its error or a
// loop that repeats a state; its errors are its own.
inline void requireEndingTriangleSearch(const cv::_InputArray& points, const auto&...) {
    onTheLibrarysPath([&] {
        if (detail::triangleSearch(points) == detail::TriangleSearch::NeverEnds)
            refuse(refusal::kInvalidArgument,
                   "the convex hull of points (%d of them) has heights that minEnclosingTriangle's tolerance cannot "
                   "tell apart (huge or infinite coordinates beside ordinary ones, or heights that are not numbers): "
                   "its search would go round the hull forever",
                   points.getMat().checkVector(2));
    });
}

}  // namespace bindings::imgproc
