// The search of the library's minimum enclosing triangle, followed step by
// step as far as it decides which points the search moves through: whether
// it ends, stops at one of its errors, or walks one of its loops forever.
//
// The search walks the convex hull (of more than three points) with three
// indices a, b and c: for each c it advances b while the height of b's
// successor over side c is at least b's height ("at least": within a
// relative tolerance of 1e-5), then moves a and b while b is higher than a,
// then advances b while side B is not yet tangent. Each loop's next step
// depends only on the indices it moves, so a loop that has not ended after
// visiting as many states as there are has come back to a state it was in,
// and never ends. That happens where the heights of a whole hull compare
// equal: huge or infinite coordinates beside ordinary ones (a hull spanning
// 1e10 units has heights of a few units that the tolerance cannot tell
// apart), or heights that are not numbers. The arithmetic here is the
// library's, in the same types and order, so that every comparison comes
// out as the library's does; what only builds the result (the triangle of
// each step and its area) is left out.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace bindings::imgproc::detail {

// How the search for a hull ends.
enum class TriangleSearch { Ends, Throws, NeverEnds };

// An error the library reports from inside the search (an assertion on two
// equal points that should make a line, a side it cannot place).
struct LibraryError {};

constexpr double kEpsilon = 1E-5;
constexpr unsigned kBelow = 1, kAbove = 2, kCritical = 3;

inline bool almostEqual(double x, double y) {
    return std::abs(x - y) <= kEpsilon * std::max(std::max(1.0, std::abs(x)), std::abs(y));
}
inline bool greaterOrEqual(double x, double y) { return x > y || almostEqual(x, y); }
inline bool lessOrEqual(double x, double y) { return x < y || almostEqual(x, y); }
inline int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
// A double truncated to int as the library's build converts it (the x86
// conversion, which gives INT_MIN for values that are not numbers or lie
// outside the int range).
inline int truncated(double v) {
    return (v >= -2147483648.0 && v < 2147483648.0) ? static_cast<int>(v) : INT_MIN;
}

class Hull {
public:
    explicit Hull(const std::vector<cv::Point2f>& polygon)
        : p_(polygon), n_(static_cast<unsigned>(polygon.size())) {}

    // The search from a = 1, b = 2 over each c in turn.
    TriangleSearch search() {
        try {
            unsigned a = 1, b = 2;
            for (unsigned c = 0; c < n_; c++) {
                if (!advanceBToRightChain(b, c) || !moveAIfLowAndBIfHigh(a, b, c) || !searchForBTangency(a, b, c))
                    return TriangleSearch::NeverEnds;
                if (isNotBTangency(a, b, c)) {
                    updateSidesBA(a, b, c);
                } else {
                    cv::Point2f start;
                    if (!gamma(b, start, a, c)) throw LibraryError{};  // side B cannot be placed
                }
            }
        } catch (const LibraryError&) {
            return TriangleSearch::Throws;
        }
        return TriangleSearch::Ends;
    }

private:
    unsigned successor(unsigned i) const { return (i + 1) % n_; }
    unsigned predecessor(unsigned i) const { return i == 0 ? n_ - 1 : i - 1; }

    static double distanceFromPointToLine(const cv::Point2f& a, const cv::Point2f& b, const cv::Point2f& c) {
        double term1 = c.x - b.x;
        double term2 = b.y - a.y;
        double term3 = b.x - a.x;
        double term4 = c.y - b.y;
        double nominator = std::abs((term1 * term2) - (term3 * term4));
        double denominator = std::sqrt((term1 * term1) + (term4 * term4));
        return denominator != 0 ? nominator / denominator : 0;
    }
    double height(const cv::Point2f& point, unsigned c) const {
        return distanceFromPointToLine(point, p_[c], p_[predecessor(c)]);
    }
    double height(unsigned i, unsigned c) const { return height(p_[i], c); }

    static double angleOfLineWrtOxAxis(const cv::Point2f& a, const cv::Point2f& b) {
        double y = b.y - a.y;
        double x = b.x - a.x;
        double angle = std::atan2(y, x) * 180 / CV_PI;
        return angle < 0 ? angle + 360 : angle;
    }
    static double oppositeAngle(double angle) { return angle > 180 ? angle - 180 : angle + 180; }
    static bool isAngleBetween(double angle1, double angle2, double angle3) {
        if ((truncated(angle2 - angle3) % 180) > 0) return angle3 < angle1 && angle1 < angle2;
        return angle2 < angle1 && angle1 < angle3;
    }
    static bool isAngleBetweenNonReflex(double angle1, double angle2, double angle3) {
        if (std::abs(angle2 - angle3) > 180) {
            if (angle2 > angle3)
                return (angle2 < angle1 && lessOrEqual(angle1, 360)) || (lessOrEqual(0, angle1) && angle1 < angle3);
            return (angle3 < angle1 && lessOrEqual(angle1, 360)) || (lessOrEqual(0, angle1) && angle1 < angle2);
        }
        return isAngleBetween(angle1, angle2, angle3);
    }
    static bool isFlushAngleBtwPredAndSucc(double& angleFlushEdge, double anglePred, double angleSucc) {
        if (isAngleBetweenNonReflex(angleFlushEdge, anglePred, angleSucc)) return true;
        if (isAngleBetweenNonReflex(oppositeAngle(angleFlushEdge), anglePred, angleSucc)) {
            angleFlushEdge = oppositeAngle(angleFlushEdge);
            return true;
        }
        return false;
    }

    static bool areEqualPoints(const cv::Point2f& p, const cv::Point2f& q) {
        return almostEqual(p.x, q.x) && almostEqual(p.y, q.y);
    }
    // The line through p and q as a x + b y + c = 0; the library asserts the
    // points differ.
    static void lineEquation(const cv::Point2f& p, const cv::Point2f& q, double& a, double& b, double& c) {
        if (areEqualPoints(p, q)) throw LibraryError{};
        a = q.y - p.y;
        b = p.x - q.x;
        c = ((-p.y) * b) - (p.x * a);
    }
    static bool areOnTheSameSideOfLine(const cv::Point2f& p1, const cv::Point2f& p2, const cv::Point2f& a,
                                       const cv::Point2f& b) {
        double a1, b1, c1;
        lineEquation(a, b, a1, b1, c1);
        double p1OnLine = (a1 * p1.x) + (b1 * p1.y) + c1;
        double p2OnLine = (a1 * p2.x) + (b1 * p2.y) + c1;
        return sign(p1OnLine) == sign(p2OnLine);
    }
    static bool lineIntersection(double a1, double b1, double c1, double a2, double b2, double c2, cv::Point2f& at) {
        double det = (a1 * b2) - (a2 * b1);
        if (almostEqual(det, 0)) return false;
        at.x = static_cast<float>(((c1 * b2) - (c2 * b1)) / det);
        at.y = static_cast<float>(((c2 * a1) - (c1 * a2)) / det);
        return true;
    }
    static bool lineIntersection(const cv::Point2f& a1, const cv::Point2f& b1, const cv::Point2f& a2,
                                 const cv::Point2f& b2, cv::Point2f& at) {
        double A1 = b1.y - a1.y;
        double B1 = a1.x - b1.x;
        double C1 = (a1.x * A1) + (a1.y * B1);
        double A2 = b2.y - a2.y;
        double B2 = a2.x - b2.x;
        double C2 = (a2.x * A2) + (a2.y * B2);
        double det = (A1 * B2) - (A2 * B1);
        if (almostEqual(det, 0)) return false;
        at.x = static_cast<float>(((C1 * B2) - (C2 * B1)) / det);
        at.y = static_cast<float>(((C2 * A1) - (C1 * A2)) / det);
        return true;
    }
    static bool areIdenticalLines(double a1, double b1, double c1, double a2, double b2, double c2) {
        double a1B2 = a1 * b2;
        double a2B1 = a2 * b1;
        double a1C2 = a1 * c2;
        double a2C1 = a2 * c1;
        double b1C2 = b1 * c2;
        double b2C1 = b2 * c1;
        return almostEqual(a1B2, a2B1) && almostEqual(b1C2, b2C1) && almostEqual(a1C2, a2C1);
    }
    static cv::Point2f middlePoint(const cv::Point2f& a, const cv::Point2f& b) {
        double middleX = static_cast<double>((a.x + b.x) / 2);
        double middleY = static_cast<double>((a.y + b.y) / 2);
        return cv::Point2f(static_cast<float>(middleX), static_cast<float>(middleY));
    }

    // The two points of side 1's line at twice point i's height from side
    // 2's line, on either side of it (or side 1's own ends where the lines
    // are the same).
    bool findGammaIntersectionPoints(unsigned c, unsigned i, const cv::Point2f& side1Start, const cv::Point2f& side1End,
                                     const cv::Point2f& side2Start, const cv::Point2f& side2End, cv::Point2f& p1,
                                     cv::Point2f& p2) const {
        double s1[3], s2[3];
        lineEquation(side1Start, side1End, s1[0], s1[1], s1[2]);
        lineEquation(side2Start, side2End, s2[0], s2[1], s2[2]);
        double pointHeight = height(i, c);
        double distFormulaDenom = std::sqrt((s2[0] * s2[0]) + (s2[1] * s2[1]));
        double extra = 2 * pointHeight * distFormulaDenom;
        if (lineIntersection(s1[0], s1[1], -(s1[2]), s2[0], s2[1], -(s2[2]) - extra, p1) &&
            lineIntersection(s1[0], s1[1], -(s1[2]), s2[0], s2[1], -(s2[2]) + extra, p2))
            return true;
        if (areIdenticalLines(s1[0], s1[1], -(s1[2]), s2[0], s2[1], -(s2[2]) - extra) ||
            areIdenticalLines(s1[0], s1[1], -(s1[2]), s2[0], s2[1], -(s2[2]) + extra)) {
            p1 = side1Start;
            p2 = side1End;
            return true;
        }
        return false;
    }
    bool gamma(unsigned i, cv::Point2f& gammaPoint, unsigned a, unsigned c) const {
        cv::Point2f p1, p2;
        if (!findGammaIntersectionPoints(c, i, p_[a], p_[predecessor(a)], p_[c], p_[predecessor(c)], p1, p2))
            return false;
        gammaPoint = areOnTheSameSideOfLine(p1, p_[successor(c)], p_[c], p_[predecessor(c)]) ? p1 : p2;
        return true;
    }

    unsigned intersectsAboveOrBelow(unsigned succPred, unsigned i, unsigned c) const {
        return height(succPred, c) > height(i, c) ? kAbove : kBelow;
    }
    unsigned intersects(double angleGammaAndPoint, unsigned i, unsigned c) const {
        double anglePred = angleOfLineWrtOxAxis(p_[predecessor(i)], p_[i]);
        double angleSucc = angleOfLineWrtOxAxis(p_[successor(i)], p_[i]);
        double angleFlushEdge = angleOfLineWrtOxAxis(p_[predecessor(c)], p_[c]);
        if (isFlushAngleBtwPredAndSucc(angleFlushEdge, anglePred, angleSucc)) {
            if (isAngleBetweenNonReflex(angleGammaAndPoint, anglePred, angleFlushEdge) ||
                almostEqual(angleGammaAndPoint, anglePred))
                return intersectsAboveOrBelow(predecessor(i), i, c);
            if (isAngleBetweenNonReflex(angleGammaAndPoint, angleSucc, angleFlushEdge) ||
                almostEqual(angleGammaAndPoint, angleSucc))
                return intersectsAboveOrBelow(successor(i), i, c);
        } else if (isAngleBetweenNonReflex(angleGammaAndPoint, anglePred, angleSucc) ||
                   (almostEqual(angleGammaAndPoint, anglePred) && !almostEqual(angleGammaAndPoint, angleFlushEdge)) ||
                   (almostEqual(angleGammaAndPoint, angleSucc) && !almostEqual(angleGammaAndPoint, angleFlushEdge))) {
            return kBelow;
        }
        return kCritical;
    }
    bool intersectsBelow(const cv::Point2f& gammaPoint, unsigned i, unsigned c) const {
        return intersects(angleOfLineWrtOxAxis(p_[i], gammaPoint), i, c) == kBelow;
    }
    bool intersectsAbove(const cv::Point2f& gammaPoint, unsigned i, unsigned c) const {
        return intersects(angleOfLineWrtOxAxis(gammaPoint, p_[i]), i, c) == kAbove;
    }

    // The three loops; each answers false where it would never end. The
    // first and third move b alone (n states), the second a and b (Brent's
    // cycle detection: a state seen before means the loop repeats forever).
    bool advanceBToRightChain(unsigned& b, unsigned c) const {
        for (unsigned steps = 0; greaterOrEqual(height(successor(b), c), height(b, c)); ++steps) {
            if (steps == n_) return false;
            b = successor(b);
        }
        return true;
    }
    bool moveAIfLowAndBIfHigh(unsigned& a, unsigned& b, unsigned c) const {
        unsigned seenA = a, seenB = b;
        std::size_t power = 1, length = 0;
        cv::Point2f gammaOfA;
        while (height(b, c) > height(a, c)) {
            if (gamma(a, gammaOfA, a, c) && intersectsBelow(gammaOfA, b, c)) b = successor(b);
            else a = successor(a);
            if (a == seenA && b == seenB) return false;
            if (++length == power) {
                seenA = a, seenB = b;
                power *= 2;
                length = 0;
            }
        }
        return true;
    }
    bool searchForBTangency(unsigned a, unsigned& b, unsigned c) const {
        cv::Point2f gammaOfB;
        for (unsigned steps = 0; gamma(b, gammaOfB, a, c) && intersectsBelow(gammaOfB, b, c) &&
                                 greaterOrEqual(height(b, c), height(predecessor(a), c));
             ++steps) {
            if (steps == n_) return false;
            b = successor(b);
        }
        return true;
    }

    bool isNotBTangency(unsigned a, unsigned b, unsigned c) const {
        cv::Point2f gammaOfB;
        return (gamma(b, gammaOfB, a, c) && intersectsAbove(gammaOfB, b, c)) || height(b, c) < height(predecessor(a), c);
    }
    // Side B through b and its predecessor: where the middle of side B lies
    // lower than a's predecessor, vertex C is placed on side B, which fails
    // (the library's error) where the lines do not meet.
    void updateSidesBA(unsigned a, unsigned b, unsigned c) const {
        const cv::Point2f sideAStart = p_[predecessor(a)], sideAEnd = p_[a];
        const cv::Point2f sideBStart = p_[predecessor(b)], sideBEnd = p_[b];
        const cv::Point2f sideCStart = p_[predecessor(c)], sideCEnd = p_[c];
        cv::Point2f vertexA, vertexC;
        if (!lineIntersection(sideBStart, sideBEnd, sideCStart, sideCEnd, vertexA) ||
            !lineIntersection(sideBStart, sideBEnd, sideAStart, sideAEnd, vertexC))
            return;
        if (!(height(middlePoint(vertexA, vertexC), c) < height(predecessor(a), c))) return;
        cv::Point2f p1, p2;
        if (!findGammaIntersectionPoints(c, predecessor(a), sideBStart, sideBEnd, sideCStart, sideCEnd, p1, p2))
            throw LibraryError{};
        (void)areOnTheSameSideOfLine(p1, p_[successor(c)], p_[c], p_[predecessor(c)]);
    }

    const std::vector<cv::Point2f>& p_;
    const unsigned n_;
};

// minEnclosingTriangle(points, triangle) up to its search: the hull the
// library takes (its convex hull, clockwise, as points), searched where it
// has more than three points; a hull of three or fewer is returned as it is.
// The library's errors before the search (no points, points it cannot hull
// or convert) are its own.
inline TriangleSearch triangleSearch(const cv::_InputArray& points) {
    if (points.empty()) return TriangleSearch::Throws;
    cv::Mat polygon;
    cv::convexHull(points, polygon, true, true);
    const std::vector<cv::Point2f> hull = polygon;
    if (hull.size() <= 3) return TriangleSearch::Ends;
    return Hull(hull).search();
}

}  // namespace bindings::imgproc::detail
