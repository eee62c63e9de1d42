// The checks that the passthroughs of calib3d's calibration patterns, camera
// calibration and undistortion make before the call (listed in
// bindings/calib3d/calibration.guards).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/features2d/features.hpp"

namespace bindings::calib3d {

// ---- circle grids ------------------------------------------------------------------

// The grid finder (findCirclesGrid without CALIB_CB_CLUSTERING) starts from
// the longest path of one of its two basis graphs over the candidate centres
// and trims it to the pattern's larger side, one centre off each end per
// step. For a larger side of 0 a path of an odd number of centres ends in an
// erase from an empty row, which copies minus one element; a path trimmed to
// no centre leaves no row (then read as the first row, through a null
// address) where the path is the second graph's, and one empty row where it
// is the first's, whose first centre a pattern one centre wide then reads.
// Larger sides from 2 keep a centre in the row. Where the finder gets there
// and which path it takes follow from the candidates alone, computed here as
// the finder does: the relative neighbourhood graph (its two-edge steps for
// the asymmetric grid), the density filter, the two basis vectors of a
// k-means clustering of the steps (the library's own, from the same state of
// the random generator, which is restored after), and the graphs of the
// candidate pairs inside each basis vector's hull. The finder's own errors
// (caught by the function, which then reports no grid) stop it before.
namespace detail {
// The longest finite shortest path, in edges, of a graph.
inline int longestShortestPath(const std::vector<std::set<std::size_t>>& graph) {
    int longest = 0;
    std::vector<int> dist(graph.size());
    for (std::size_t s = 0; s < graph.size(); ++s) {
        std::fill(dist.begin(), dist.end(), -1);
        std::deque<std::size_t> queue{s};
        dist[s] = 0;
        while (!queue.empty()) {
            const std::size_t v = queue.front();
            queue.pop_front();
            longest = std::max(longest, dist[v]);
            for (std::size_t w : graph[v])
                if (dist[w] < 0) dist[w] = dist[v] + 1, queue.push_back(w);
        }
    }
    return longest;
}
// The longest paths of the finder's two basis graphs over `points`; false
// where the finder stops with an error before it builds them.
inline bool gridBasisPaths(const std::vector<cv::Point2f>& points, bool asymmetric,
                           const cv::CirclesGridFinderParameters& p, int& first, int& second) {
    const std::size_t n = points.size();
    std::vector<std::set<std::size_t>> neighbours(n);
    std::vector<cv::Point2f> steps;
    for (std::size_t i = 0; i < n; i++)
        for (std::size_t j = 0; j < n; j++) {
            if (i == j) continue;
            const cv::Point2f step = points[i] - points[j];
            const double dist = cv::norm(step);
            bool adjacent = true;
            for (std::size_t k = 0; k < n && adjacent; k++)
                if (k != i && k != j)
                    adjacent = !(cv::norm(points[i] - points[k]) < dist && cv::norm(points[j] - points[k]) < dist);
            if (!adjacent) continue;
            neighbours[i].insert(j);
            neighbours[j].insert(i);
            steps.push_back(step);
        }
    if (asymmetric) {
        steps.clear();
        for (std::size_t i = 0; i < n; i++)
            for (std::size_t m : neighbours[i])
                for (std::size_t k : neighbours[m]) {
                    if (i >= k) continue;
                    const cv::Point2f a = points[i] - points[m], b = points[m] - points[k];
                    if (cv::norm(a - b) < p.minRNGEdgeSwitchDist || cv::norm(a + b) < p.minRNGEdgeSwitchDist) continue;
                    steps.push_back(points[i] - points[k]);
                    steps.push_back(points[k] - points[i]);
                }
    }
    std::vector<cv::Point2f> dense;
    for (const cv::Point2f& s : steps) {
        const cv::Rect_<float> around(s - cv::Point2f(p.densityNeighborhoodSize) * 0.5, p.densityNeighborhoodSize);
        int count = 0;
        for (const cv::Point2f& t : steps) count += around.contains(t);
        if (count >= p.minDensity) dense.push_back(s);
    }
    if (dense.empty()) return false;
    cv::Mat labels, centres;
    const int clusters = 4;
    cv::kmeans(cv::Mat(dense).reshape(1, 0), clusters, labels, cv::TermCriteria(), p.kmeansAttempts,
               cv::KMEANS_RANDOM_CENTERS, centres);
    if (centres.type() != CV_32FC1) return false;
    std::vector<cv::Point2f> basis;
    std::vector<int> basisLabels;
    for (int i = 0; i < clusters; i++) {
        const int major = std::fabs(centres.at<float>(i, 0)) < std::fabs(centres.at<float>(i, 1));
        if (centres.at<float>(i, major) > 0) {
            basis.emplace_back(centres.at<float>(i, 0), centres.at<float>(i, 1));
            basisLabels.push_back(i);
        }
    }
    if (basis.size() != 2) return false;
    if (basis[1].x > basis[0].x) {
        std::swap(basis[0], basis[1]);
        std::swap(basisLabels[0], basisLabels[1]);
    }
    if (cv::norm(basis[0] - basis[1]) < 2) return false;
    std::vector<std::vector<cv::Point2f>> members(2), hulls(2);
    for (int k = 0; k < static_cast<int>(dense.size()); k++)
        for (int b = 0; b < 2; b++)
            if (labels.at<int>(k, 0) == basisLabels[b])
                members[b].push_back(basis[b] + p.convexHullFactor * (dense[k] - basis[b]));
    for (int b = 0; b < 2; b++) cv::convexHull(members[b], hulls[b]);
    std::vector<std::vector<std::set<std::size_t>>> graphs(2, std::vector<std::set<std::size_t>>(n));
    for (std::size_t i = 0; i < n; i++)
        for (std::size_t j = 0; j < n; j++) {
            if (i == j) continue;
            const cv::Point2f step = points[i] - points[j];
            for (int b = 0; b < 2; b++)
                if (cv::pointPolygonTest(hulls[b], step, false) >= 0) {
                    graphs[b][i].insert(j);
                    graphs[b][j].insert(i);
                }
        }
    first = longestShortestPath(graphs[0]);
    second = longestShortestPath(graphs[1]);
    return true;
}
// The candidate centres: the detector's keypoints, or without a detector the
// points the image holds (the library refuses other images).
inline bool gridCandidates(const cv::_InputArray& image, const cv::Ptr<cv::Feature2D>& detector,
                           std::vector<cv::Point2f>& points) {
    if (detector) {
        std::vector<cv::KeyPoint> keypoints;
        detector->detect(image, keypoints);
        for (const cv::KeyPoint& k : keypoints) points.push_back(k.pt);
        return true;
    }
    if (image.type() != CV_32FC2) return false;
    image.copyTo(points);
    return true;
}
// Keeps the state of the thread's random generator across what the check
// draws from it.
struct KeepRandomState {
    cv::RNG& rng = cv::theRNG();
    const std::uint64_t state = rng.state;
    ~KeepRandomState() { rng.state = state; }
};
}  // namespace detail
// findCirclesGrid(image, patternSize, centers[, flags[, blobDetector[,
// parameters]]]): the declaration's symmetric grid and blob detector where
// omitted. The detector's own detection is checked as the detector's keys
// check it, the copy of candidates without one as the library copies them, and
// the grid finder's path only for larger sides of 0 and 1.
inline void requireFindableGrid(const cv::_InputArray& image, cv::Size patternSize, const cv::_OutputArray&,
                                int flags, const cv::Ptr<cv::Feature2D>& detector,
                                const cv::CirclesGridFinderParameters& parameters) {
    const bool asymmetric = (flags & cv::CALIB_CB_ASYMMETRIC_GRID) != 0;
    if (asymmetric == ((flags & cv::CALIB_CB_SYMMETRIC_GRID) != 0)) return;  // the library refuses the flags
    if (detector) features2d::checkDetection(*detector, image);
    // Without a detector the image's float pairs are copied into a vector,
    // which a device matrix of one column runs past (see
    // arrays::copiesColumnIntoVectorOf).
    if (!detector && arrays::copiesColumnIntoVectorOf(image, CV_32FC2))
        refuse(refusal::kInvalidArgument,
               "image is a device matrix of %d rows and one column of float pairs, which findCirclesGrid without a "
               "blobDetector copies row by row past its vector of candidate centres: give the centres as one row",
               image.rows());
    if ((flags & cv::CALIB_CB_CLUSTERING) != 0 || patternSize.width < 0 || patternSize.height < 0) return;
    const int larger = std::max(patternSize.width, patternSize.height);
    if (larger > 1) return;
    int first = 0, second = 0;
    bool paths = false;
    if (!onTheLibrarysPath([&] {
            const detail::KeepRandomState keep;
            std::vector<cv::Point2f> points;
            paths = detail::gridCandidates(image, detector, points) &&
                    detail::gridBasisPaths(points, asymmetric, parameters, first, second);
        }) ||
        !paths)
        return;
    const bool ofSecond = second > first;
    const bool oddCount = std::max(first, second) % 2 == 0;  // a path of d edges has d + 1 centres
    const bool faults = larger == 0 ? oddCount || ofSecond : !oddCount && (ofSecond || patternSize.width == 1);
    if (faults)
        refuse(refusal::kInvalidArgument,
               "patternSize %dx%d has a larger side of %d, to which findCirclesGrid trims the path of %d centres it "
               "finds, one off each end a step, and then reads a row it has emptied: a pattern needs sides of 2 or more",
               patternSize.width, patternSize.height, larger, std::max(first, second) + 1);
}
inline void requireFindableGrid(const cv::_InputArray& image, cv::Size patternSize, const cv::_OutputArray& centers,
                                int flags, const cv::Ptr<cv::Feature2D>& detector) {
    requireFindableGrid(image, patternSize, centers, flags, detector, cv::CirclesGridFinderParameters());
}
inline void requireFindableGrid(const cv::_InputArray& image, cv::Size patternSize, const cv::_OutputArray& centers,
                                int flags = cv::CALIB_CB_SYMMETRIC_GRID) {
    requireFindableGrid(image, patternSize, centers, flags, cv::SimpleBlobDetector::create());
}

// ---- chessboards ------------------------------------------------------------------

// findChessboardCornersSB(image, patternSize, corners, flags[, meta]): the
// detector gives up where it found fewer seed corners than the pattern has,
// counting the pattern in int; a count that wraps to zero or below lets an
// image without seeds through, and its first seed is read from an empty list.
// Whether seeds are found is known only after the detection, so such patterns
// are refused whatever the image (with seeds they find no board).
inline void requireCountablePattern(const cv::_InputArray& image, cv::Size patternSize, const cv::_OutputArray& corners,
                                    const auto&...) {
    const int type = image.type();
    if (CV_MAT_DEPTH(type) != CV_8U || (CV_MAT_CN(type) != 1 && CV_MAT_CN(type) != 3)) return;  // the library's errors
    if (patternSize.width <= 2 || patternSize.height <= 2 || !corners.needed()) return;
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(patternSize.width) *
                                                   static_cast<std::uint32_t>(patternSize.height));
    if (wrapped <= 0)
        refuse(refusal::kInvalidArgument,
               "patternSize %dx%d has %lld corners, which findChessboardCornersSB counts in int as %d: an image "
               "without seed corners then reads the first of none; keep the count within the int range",
               patternSize.width, patternSize.height, 1LL * patternSize.width * patternSize.height, wrapped);
}

// drawChessboardCorners(image, patternSize, corners, patternWasFound): a
// found pattern is drawn corner by corner, width times height of them, read
// from the corners given without a count check; fewer corners than that are
// read past their end.
inline void requireCornerPerPatternPoint(const cv::_InputOutputArray& image, cv::Size patternSize,
                                         const cv::_InputArray& corners, bool patternWasFound) {
    const int type = image.type(), depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
    if ((cn != 1 && cn != 3 && cn != 4) || (depth != CV_8U && depth != CV_16U && depth != CV_32F)) return;  // the library's errors
    if (!patternWasFound || patternSize.width <= 0 || patternSize.height <= 0 || corners.empty()) return;
    int given = -1;
    if (!onTheLibrarysPath([&] { given = corners.getMat().checkVector(2, CV_32F, true); }))
        return;  // the library's error, where it reads the corners
    if (const long long wanted = static_cast<long long>(patternSize.width) * patternSize.height; given >= 0 && wanted > given)
        refuse(refusal::kInvalidArgument,
               "patternSize %dx%d asks for %lld corners but corners holds %d: drawChessboardCorners reads one for "
               "each point of a found pattern",
               patternSize.width, patternSize.height, wanted, given);
}

// ---- chessboard corner refinement ------------------------------------------------------

// find4QuadCornerSubpix(img, corners, region_size) takes the region around
// each corner, in turn, as a submatrix of the image, whose check sums the
// region's origin and extent in int: for a corner and region so far out that
// both sums overflow, the check passes and the region's header points far
// outside the image, which the histogram of the region then reads (an image
// of another depth than 8U, 16U or 32F ends the call with the histogram's
// error instead). A region the check refuses ends the call with the
// library's error, and so does the contour search of an image that is not
// 8-bit single-channel, at the first corner whose region lies inside.
namespace detail {
inline void requireRegionsInside(const cv::_InputArray& img, const cv::_InputOutputArray& corners, cv::Size region) {
    const cv::Mat image = img.getMat(), points = corners.getMat();
    const int count = points.checkVector(2, CV_32F);
    if (count <= 0 || image.dims > 2) return;
    const int width = arrays::wrapped(2LL * region.width + 1), height = arrays::wrapped(2LL * region.height + 1);
    const cv::Point2f* p = points.ptr<cv::Point2f>();
    for (int i = 0; i < count; ++i) {
        const int x = cvRound(p[i].x - region.width), y = cvRound(p[i].y - region.height);
        // The submatrix's check, in the library's wrapping arithmetic.
        if (!(0 <= x && 0 <= width && arrays::wrapped(0LL + x + width) <= image.cols && 0 <= y && 0 <= height &&
              arrays::wrapped(0LL + y + height) <= image.rows))
            return;
        if (0LL + x + width > image.cols || 0LL + y + height > image.rows) {
            if (image.depth() == CV_8U || image.depth() == CV_16U || image.depth() == CV_32F)
                refuse(refusal::kInvalidArgument,
                       "corner %d of corners, (%g, %g), with region_size %dx%d puts its region at (%d, %d), whose "
                       "sums with its extent wrap in int past the submatrix check: the region lies outside the %dx%d "
                       "image, and find4QuadCornerSubpix reads it there",
                       i, static_cast<double>(p[i].x), static_cast<double>(p[i].y), region.width, region.height, x, y,
                       image.cols, image.rows);
            return;
        }
        if (image.type() != CV_8UC1) return;
    }
}
}  // namespace detail
// An error of the library's on the way (reading the corners) is the call's own.
inline void requireRegionsInside(const cv::_InputArray& img, const cv::_InputOutputArray& corners, const cv::Size& region) {
    onTheLibrarysPath([&] { detail::requireRegionsInside(img, corners, region); });
}

// ---- undistortion ------------------------------------------------------------------------

// Undistortion reads and writes element (1, 2) of the matrix it maps with
// (the new camera matrix where one is given, else the camera matrix) before
// it checks its shape: past the end of a smaller one, through a null address
// for an empty one. An empty image, or matrices of more than one channel, the
// library refuses first.
namespace detail {
inline void requireUndistortionCentre(const cv::_InputArray& src, const cv::_InputArray& cameraMatrix,
                                      const cv::_InputArray& newCameraMatrix) {
    auto severalChannels = [](const cv::_InputArray& a) { return !a.empty() && a.channels() > 1; };
    if (src.empty() || severalChannels(cameraMatrix) || severalChannels(newCameraMatrix)) return;
    const bool fresh = !newCameraMatrix.empty();
    const cv::Mat m = (fresh ? newCameraMatrix : cameraMatrix).getMat();
    if (m.dims > 2 || m.rows < 2 || m.cols < 3)
        refuse(refusal::kInvalidArgument,
               "%s is %dx%d (%d dimensions): undistort reads and writes its element (1, 2) before it checks the "
               "shape; give a 3x3 matrix",
               fresh ? "newCameraMatrix" : "cameraMatrix", m.rows, m.cols, m.dims);
}
}  // namespace detail
inline void requireUndistortionMatrix(const cv::_InputArray& src, const cv::_OutputArray&,
                                      const cv::_InputArray& cameraMatrix, const cv::_InputArray&,
                                      const cv::_InputArray& newCameraMatrix) {
    detail::requireUndistortionCentre(src, cameraMatrix, newCameraMatrix);
}
// Without a new camera matrix the camera matrix maps.
inline void requireUndistortionMatrix(const cv::_InputArray& src, const cv::_OutputArray&,
                                      const cv::_InputArray& cameraMatrix, const cv::_InputArray&) {
    detail::requireUndistortionCentre(src, cameraMatrix, cv::noArray());
}

// initUndistortRectifyMap(cameraMatrix, distCoeffs, R, newCameraMatrix, size,
// m1type, map1, map2): without a new camera matrix the library centres a
// double copy of the camera matrix, writing its elements 2 and 5, before it
// checks the shape: past the end of a matrix of fewer than six elements,
// through a null address for an empty one. Followed as the library runs up to
// there: its matrices read, a map type it takes, maps it makes (a size it
// takes, outputs that take a matrix) and a camera matrix its double copy
// takes (one channel, or double elements of several).
inline void requireRectificationMatrix(const cv::_InputArray& cameraMatrix, const cv::_InputArray& distCoeffs,
                                       const cv::_InputArray& matR, const cv::_InputArray& newCameraMatrix,
                                       cv::Size size, int m1type, const cv::_OutputArray& map1,
                                       const cv::_OutputArray& map2) {
    cv::Mat camera, fresh;
    if (!onTheLibrarysPath([&] {
            camera = cameraMatrix.getMat();
            (void)distCoeffs.getMat();
            (void)matR.getMat();
            fresh = newCameraMatrix.getMat();
        }))
        return;  // the library's own error
    if (m1type <= 0) m1type = CV_16SC2;
    if (m1type != CV_16SC2 && m1type != CV_32FC1 && m1type != CV_32FC2) return;
    if (size.width < 0 || size.height < 0 || !arrays::takesMatrix(map1)) return;
    if (m1type != CV_32FC2 && !arrays::takesMatrix(map2)) return;
    if (!fresh.empty()) return;
    if (!camera.empty() && camera.depth() != CV_64F && camera.channels() != 1) return;
    if (const std::size_t elements = camera.total() * static_cast<std::size_t>(camera.channels()); elements < 6)
        refuse(refusal::kInvalidArgument,
               "cameraMatrix holds %zu elements: without newCameraMatrix initUndistortRectifyMap centres a copy of it "
               "by writing its elements 2 and 5 before it checks the shape; give a 3x3 matrix",
               elements);
}

// Centring writes the principal point into elements (0, 2) and (1, 2) of a
// copy of the camera matrix, whatever its shape: past the end of a smaller
// matrix, through a null address for an empty one. Without centring (as the
// declaration has it where the choice is omitted) the copy is all there is.
// getDefaultNewCameraMatrix(cameraMatrix[, imgsize[, centerPrincipalPoint]])
inline void requireCentrableMatrix(const cv::_InputArray&, const auto&...) {}
inline void requireCentrableMatrix(const cv::_InputArray& cameraMatrix, const cv::Size&, bool centerPrincipalPoint) {
    if (!centerPrincipalPoint) return;
    const cv::Mat m = cameraMatrix.getMat();
    if (m.dims > 2 || m.rows != 3 || m.cols != 3)
        refuse(refusal::kInvalidArgument,
               "cameraMatrix is %dx%d (%d dimensions): getDefaultNewCameraMatrix with centerPrincipalPoint writes its "
               "elements (0, 2) and (1, 2) into a copy of that shape; give a 3x3 matrix",
               m.rows, m.cols, m.dims);
}

// ---- fisheye calibration ------------------------------------------------------------

// The fisheye calibrations (calibrate, stereoCalibrate) stop their
// optimisation only for criteria of type COUNT, EPS or both, compared as
// whole values, and for EPS alone only once the change, a norm, is at most
// epsilon: other types, and EPS alone with a NaN or negative epsilon, never
// stop it (calibrate's loop ends after INT_MAX iterations, stereoCalibrate's
// never). The criteria are the last argument where given (the default stops).
inline void requireStoppingCriteria(const auto&... args) {
    const auto& last = std::get<sizeof...(args) - 1>(std::tie(args...));
    if constexpr (!std::is_same_v<std::decay_t<decltype(last)>, cv::TermCriteria>) return;
    else {
        const cv::TermCriteria& c = last;
        const bool stops = c.type == cv::TermCriteria::COUNT || c.type == cv::TermCriteria::COUNT + cv::TermCriteria::EPS ||
                           (c.type == cv::TermCriteria::EPS && c.epsilon >= 0);
        if (!stops)
            refuse(refusal::kInvalidArgument,
                   "criteria of type %d and epsilon %.15g never stop the fisheye calibration: give COUNT (%d), EPS (%d) "
                   "with an epsilon of 0 or more, or both (%d)",
                   c.type, c.epsilon, cv::TermCriteria::COUNT, cv::TermCriteria::EPS,
                   cv::TermCriteria::COUNT + cv::TermCriteria::EPS);
    }
}

}  // namespace bindings::calib3d
