// The checks that the passthroughs of free functions of calib3d, features2d,
// photo, objdetect, video and ml make before the call (listed in
// bindings/free/other.guards), and the bodies of the keys that the uniform
// binding rules do not cover (listed in bindings/free/other.overrides). Each
// body runs inside kx::runPassThrough, tests its own input count, converts its
// inputs in parameter order and checks their values only then, before the
// library is called.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/photo.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "bindings/features2d/features.hpp"
#include "bindings/core/matguards.hpp"
#include "bindings/arrays/arrays.hpp"

namespace kx::other {

// ---- epipolar geometry ------------------------------------------------------------

// The essential matrix with a camera matrix, the mask last. This release
// declares the overload without defaults and a second one with an iteration
// count before the mask, whose defaults are the ones the key has: fewer than
// all seven inputs call that one with its defaults behind them (the same
// 1000 iterations the mask overload runs).
inline void findEssentialMatWithCamera(Call& c) {
    if (!counts(c, 3, 7)) return;
    Arg<const cv::_InputArray&> points1(c, 0);
    Arg<const cv::_InputArray&> points2(c, 1);
    Arg<const cv::_InputArray&> cameraMatrix(c, 2);
    if (c.count() == 3) return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get())));
    Arg<int> method(c, 3);
    if (c.count() == 4)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get(), method.get())));
    Arg<double> prob(c, 4);
    if (c.count() == 5)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get(), method.get(),
                                                   prob.get())));
    Arg<double> threshold(c, 5);
    if (c.count() == 6)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get(), method.get(),
                                                   prob.get(), threshold.get())));
    Arg<const cv::_OutputArray&> mask(c, 6);
    ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get(), method.get(), prob.get(),
                                        threshold.get(), mask.get())));
}

// The same with a focal length and principal point in place of the camera
// matrix.
inline void findEssentialMatWithFocal(Call& c) {
    if (!counts(c, 2, 8)) return;
    Arg<const cv::_InputArray&> points1(c, 0);
    Arg<const cv::_InputArray&> points2(c, 1);
    if (c.count() == 2) return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get())));
    Arg<double> focal(c, 2);
    if (c.count() == 3) return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get())));
    Arg<cv::Point_<double>> pp(c, 3);
    if (c.count() == 4)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get())));
    Arg<int> method(c, 4);
    if (c.count() == 5)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get(), method.get())));
    Arg<double> prob(c, 5);
    if (c.count() == 6)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get(), method.get(),
                                                   prob.get())));
    Arg<double> threshold(c, 6);
    if (c.count() == 7)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get(), method.get(),
                                                   prob.get(), threshold.get())));
    Arg<const cv::_OutputArray&> mask(c, 7);
    ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get(), method.get(), prob.get(),
                                        threshold.get(), mask.get())));
}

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
    if (detector) bindings::features2d::checkDetection(*detector, image);
    // Without a detector the image's float pairs are copied into a vector,
    // which a device matrix of one column runs past (see
    // bindings::arrays::copiesColumnIntoVectorOf).
    if (!detector && bindings::arrays::copiesColumnIntoVectorOf(image, CV_32FC2)) refuse(refusal::kInvalidArgument);
    if ((flags & cv::CALIB_CB_CLUSTERING) != 0 || patternSize.width < 0 || patternSize.height < 0) return;
    const int larger = std::max(patternSize.width, patternSize.height);
    if (larger > 1) return;
    int first = 0, second = 0;
    try {
        const detail::KeepRandomState keep;
        std::vector<cv::Point2f> points;
        if (!detail::gridCandidates(image, detector, points) ||
            !detail::gridBasisPaths(points, asymmetric, parameters, first, second))
            return;
    } catch (const cv::Exception&) {
        return;
    }
    const bool ofSecond = second > first;
    const bool oddCount = std::max(first, second) % 2 == 0;  // a path of d edges has d + 1 centres
    const bool faults = larger == 0 ? oddCount || ofSecond : !oddCount && (ofSecond || patternSize.width == 1);
    if (faults) refuse(refusal::kInvalidArgument);
}
inline void requireFindableGrid(const cv::_InputArray& image, cv::Size patternSize, const cv::_OutputArray& centers,
                                int flags, const cv::Ptr<cv::Feature2D>& detector) {
    requireFindableGrid(image, patternSize, centers, flags, detector, cv::CirclesGridFinderParameters());
}
inline void requireFindableGrid(const cv::_InputArray& image, cv::Size patternSize, const cv::_OutputArray& centers,
                                int flags = cv::CALIB_CB_SYMMETRIC_GRID) {
    requireFindableGrid(image, patternSize, centers, flags, cv::SimpleBlobDetector::create());
}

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
    if (wrapped <= 0) refuse(refusal::kInvalidArgument);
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
    try {
        given = corners.getMat().checkVector(2, CV_32F, true);
    } catch (const cv::Exception&) {
        return;  // the library's error, where it reads the corners
    }
    if (given >= 0 && static_cast<long long>(patternSize.width) * patternSize.height > given)
        refuse(refusal::kInvalidArgument);
}

// ---- rectangle grouping ------------------------------------------------------------

// With reject levels and level weights both given, the library reads one of
// each per rectangle while it groups (a positive threshold and rectangles to
// group). groupRectangles(rectList, rejectLevels, levelWeights,
// groupThreshold[, eps])
inline void requireLevelsPerRectangle(const std::vector<cv::Rect>& rectList, const std::vector<int>& rejectLevels,
                                      const std::vector<double>& levelWeights, int groupThreshold, const auto&...) {
    const std::size_t n = rectList.size();
    if (groupThreshold > 0 && n > 0 && !rejectLevels.empty() && !levelWeights.empty() &&
        (rejectLevels.size() < n || levelWeights.size() < n))
        refuse(refusal::kIndexOutOfRange);
}

// Mean-shift grouping reads one weight and one scale per rectangle.
// groupRectangles_meanshift(rectList, foundWeights, foundScales[,
// detectThreshold[, winDetSize]])
inline void requireWeightAndScalePerRectangle(const std::vector<cv::Rect>& rectList,
                                              const std::vector<double>& foundWeights,
                                              const std::vector<double>& foundScales, const auto&...) {
    const std::size_t n = rectList.size();
    if (foundWeights.size() < n || foundScales.size() < n) refuse(refusal::kIndexOutOfRange);
}

// ---- sums of the non-local means denoising ------------------------------------------------

// The denoising halves its windows and makes them odd, bounds its weighted
// estimates by the search window squared, times the temporal window, times
// the largest sample (in int for bytes), and sums each pair of patches'
// distance over the template window in int. A bound past the int range
// wraps, and the weights then divide by 0 (SIGFPE); a distance sum past it
// wraps negative and indexes before the weight table (SIGSEGV); a template
// window of more than 2^30 elements never finds its power of two (a loop
// that never ends). The distance sums depend on the pixels: refused where
// the largest distance of two pixels (the sum over channels of each
// channel's range, squared for NORM_L2) times the template window can pass
// the int range, though the patches the search compares may stay below it.
namespace detail {
inline std::size_t weightCount(float) { return 1; }
inline std::size_t weightCount(const std::vector<float>& h) { return h.size(); }
struct DenoisingWindows {
    long long templ, search, temporal;  // as the library makes them odd
    DenoisingWindows(int templateWindow, int searchWindow, int temporalWindow = 1)
        : templ(2LL * (templateWindow / 2) + 1), search(2LL * (searchWindow / 2) + 1),
          temporal(2LL * (temporalWindow / 2) + 1) {}
};
// The largest distance of two pixels of the planes, for the norm.
inline double largestDistance(const std::vector<cv::Mat>& planes, int normType) {
    const int cn = planes.front().channels();
    double sum = 0;
    for (int c = 0; c < cn; ++c) {
        double lo = 0, hi = 0;
        bool first = true;
        for (const cv::Mat& p : planes) {
            double a = 0, b = 0;
            cv::Mat channel;
            cv::extractChannel(p, channel, c);
            cv::minMaxLoc(channel, &a, &b);
            lo = first ? a : std::min(lo, a);
            hi = first ? b : std::max(hi, b);
            first = false;
        }
        sum += normType == cv::NORM_L2 ? (hi - lo) * (hi - lo) : hi - lo;
    }
    return sum;
}
// Whether the sums of a denoising of `planes` (the frames of its temporal
// window; one image) with these windows pass the int range. `assertsTemplate`:
// the one-image form refuses template windows over 46340 itself.
inline bool denoisingSumsOverflow(const std::vector<cv::Mat>& planes, const DenoisingWindows& w, int normType,
                                  bool assertsTemplate) {
    if (assertsTemplate && w.templ > 46340) return false;
    const double squares = static_cast<double>(w.templ) * static_cast<double>(w.templ);
    if (squares > static_cast<double>(1 << 30)) return true;
    const int depth = planes.front().depth();
    if (depth == CV_8U && static_cast<double>(w.temporal) * w.search * w.search * 255 > INT_MAX) return true;
    return squares * largestDistance(planes, normType) > INT_MAX;
}
// Whether the library denoises an image of `type` with `weights` weights
// under `normType`, as far as its checks before the sums go.
inline bool denoisesType(int type, std::size_t weights, int normType) {
    const int depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
    if (cn < 1 || cn > 4 || (weights != 1 && weights != static_cast<std::size_t>(cn))) return false;
    return depth == CV_8U ? normType == cv::NORM_L2 || normType == cv::NORM_L1
                          : depth == CV_16U && normType == cv::NORM_L1;
}
// The Lab planes the coloured forms denoise: lightness, and the two colour
// components together.
inline std::pair<cv::Mat, cv::Mat> labPlanes(const cv::Mat& image) {
    cv::Mat lab, l(image.size(), CV_8UC1), ab(image.size(), CV_8UC2);
    cv::cvtColor(image, lab, cv::COLOR_LBGR2Lab);
    cv::Mat planes[] = {l, ab};
    const int fromTo[] = {0, 0, 1, 1, 2, 2};
    cv::mixChannels(&lab, 1, planes, 2, fromTo, 3);
    return {l, ab};
}
// The denoisers' trailing arguments: weights (one where omitted), then the
// template and search windows from input `First` of the rest (7 and 21
// where omitted), then the norm (NORM_L2 where omitted).
struct DenoisingArgs {
    std::size_t weights = 1;
    int templateWindow = 7, searchWindow = 21, normType = cv::NORM_L2;
    template <std::size_t First, typename... R>
    static DenoisingArgs from(const R&... rest) {
        DenoisingArgs a;
        const auto given = std::forward_as_tuple(rest...);
        constexpr std::size_t n = sizeof...(rest);
        if constexpr (n > 0 && First == 1) a.weights = weightCount(std::get<0>(given));
        if constexpr (n > First) a.templateWindow = std::get<First>(given);
        if constexpr (n > First + 1) a.searchWindow = std::get<First + 1>(given);
        if constexpr (n > First + 2) a.normType = std::get<First + 2>(given);
        return a;
    }
};
}  // namespace detail

// fastNlMeansDenoising(src, dst, h[, templateWindowSize[, searchWindowSize[,
// normType]]]), h one weight or a vector of them; windows 7, 21 and NORM_L2
// where omitted.
inline void requireDenoisingSums(const cv::_InputArray& src, const cv::_OutputArray& dst, const auto&... rest) {
    const auto a = detail::DenoisingArgs::from<1>(rest...);
    bindings::arrays::refuseIf([&] {
        const cv::Mat image = src.getMat();
        if (image.empty() || !detail::denoisesType(image.type(), a.weights, a.normType)) return false;
        if (!bindings::arrays::createsMatrix(dst, image.dims, image.size.p, image.type())) return false;
        return detail::denoisingSumsOverflow({image}, {a.templateWindow, a.searchWindow}, a.normType, true);
    });
}

// fastNlMeansDenoisingColored(src, dst[, h[, hColor[, templateWindowSize[,
// searchWindowSize]]]]) denoises the lightness and the colour components of
// the image in Lab apart, under NORM_L2.
inline void requireColouredDenoisingSums(const cv::_InputArray& src, const cv::_OutputArray& dst, const auto&... rest) {
    // h and hColor, then the windows.
    const auto [weights, templateWindow, searchWindow, norm] = detail::DenoisingArgs::from<2>(rest...);
    bindings::arrays::refuseIf([&] {
        const cv::Mat image = src.getMat();
        if ((image.type() != CV_8UC3 && image.type() != CV_8UC4) || image.empty()) return false;
        if (!bindings::arrays::createsMatrix(dst, image.dims, image.size.p, image.type())) return false;
        const auto [l, ab] = detail::labPlanes(image);
        const detail::DenoisingWindows w(templateWindow, searchWindow);
        return detail::denoisingSumsOverflow({l}, w, cv::NORM_L2, true) ||
               detail::denoisingSumsOverflow({ab}, w, cv::NORM_L2, true);
    });
}

// ---- denoising over image sequences ------------------------------------------------------

// A negative temporal window passes the library's checks of the index and
// then takes the images from before the sequence's start.
inline void requireTemporalWindow(const cv::_InputArray&, const cv::_OutputArray&, int, int temporalWindowSize,
                                  const auto&...) {
    if (temporalWindowSize < 0) refuse(refusal::kInvalidArgument);
}

// The multi-frame denoising checks its temporal window in int arithmetic
// (index - half >= 0, index + half < frames), which wraps for an index within
// half a window of either end of the int range and then takes the frames
// from outside the sequence. It borders each frame of the window by
// reflection, half a search and half a template window wide, before it
// starts: frames without rows or columns (a matrix of rows without columns
// gives one frame of no columns per row) loop forever in that bordering (see
// bindings/free/arrays.hpp). Then its sums may pass the int range (see the
// one-image form below). Frames, windows, weights, norms and element types
// the library refuses before it borders stay its own errors (the coloured
// form converts its frames first, which refuses frames without pixels).
// fastNlMeansDenoisingMulti(srcImgs, dst, imgToDenoiseIndex,
// temporalWindowSize, h[, templateWindowSize[, searchWindowSize[,
// normType]]]), where h is one weight or a vector of them;
// fastNlMeansDenoisingColoredMulti(srcImgs, dst, imgToDenoiseIndex,
// temporalWindowSize[, h[, hColor[, templateWindowSize[,
// searchWindowSize]]]]).
namespace detail {
// The frames of the temporal window, where the library's checks of the
// sequence and the windows pass; `outside`: the window wraps past the
// sequence.
inline bool checkedWindow(const cv::_InputArray& srcImgs, int index, int temporal, int templateWindow,
                          int searchWindow, std::vector<cv::Mat>* window, bool* outside) {
    std::vector<cv::Mat> frames;
    srcImgs.getMatVector(frames);
    const int n = static_cast<int>(frames.size()), half = temporal / 2;
    if (n == 0 || temporal % 2 == 0 || searchWindow % 2 == 0 || templateWindow % 2 == 0) return false;
    const int lo = static_cast<int>(static_cast<unsigned>(index) - static_cast<unsigned>(half));
    const int hi = static_cast<int>(static_cast<unsigned>(index) + static_cast<unsigned>(half));
    if (lo < 0 || hi >= n) return false;
    for (const cv::Mat& f : frames)
        if (f.size() != frames[0].size() || f.type() != frames[0].type()) return false;
    *outside = static_cast<long long>(index) - half < 0 || static_cast<long long>(index) + half >= n;
    if (!*outside) window->assign(frames.begin() + (index - half), frames.begin() + (index + half + 1));
    else window->assign(1, frames[0]);
    return true;
}
inline bool multiDenoisingFaults(const cv::_InputArray& srcImgs, const cv::_OutputArray& dst, int index, int temporal,
                                 std::size_t weights, int templateWindow, int searchWindow, int normType) {
    std::vector<cv::Mat> window;
    bool outside = false;
    if (!checkedWindow(srcImgs, index, temporal, templateWindow, searchWindow, &window, &outside)) return false;
    const int type = window[0].type();
    if (weights != 1 && weights != static_cast<std::size_t>(CV_MAT_CN(type))) return false;
    if (!bindings::arrays::takesMatrix(dst) || (normType != cv::NORM_L2 && normType != cv::NORM_L1)) return false;
    if (type != CV_8UC1 && type != CV_8UC2 && type != CV_8UC3 && type != CV_8UC4) return false;
    if (outside) return true;
    const int border = searchWindow / 2 + templateWindow / 2;
    for (const cv::Mat& f : window)
        if (bindings::arrays::borderFaults(f, border, border, border, border, cv::BORDER_DEFAULT)) return true;
    return denoisingSumsOverflow(window, {templateWindow, searchWindow, temporal}, normType, false);
}
}  // namespace detail
inline void requireDenoisableFrames(const cv::_InputArray& srcImgs, const cv::_OutputArray& dst, int index,
                                    int temporal, const auto&... rest) {
    const auto a = detail::DenoisingArgs::from<1>(rest...);
    bindings::arrays::refuseIf([&] {
        return detail::multiDenoisingFaults(srcImgs, dst, index, temporal, a.weights, a.templateWindow, a.searchWindow,
                                            a.normType);
    });
}
// The coloured form denoises the lightness and the colour components of
// its frames in Lab apart, under NORM_L2.
inline void requireDenoisableColouredFrames(const cv::_InputArray& srcImgs, const cv::_OutputArray& dst, int index,
                                            int temporal, const auto&... rest) {
    // h and hColor, then the windows.
    const auto [weights, templateWindow, searchWindow, norm] = detail::DenoisingArgs::from<2>(rest...);
    bindings::arrays::refuseIf([&] {
        std::vector<cv::Mat> window;
        bool outside = false;
        if (!detail::checkedWindow(srcImgs, index, temporal, templateWindow, searchWindow, &window, &outside))
            return false;
        if (!bindings::arrays::createsMatrix(dst, window[0].dims, window[0].size.p, window[0].type()) || window[0].type() != CV_8UC3)
            return false;
        if (outside) return true;
        std::vector<cv::Mat> l, ab;
        for (const cv::Mat& f : window) {
            auto [lightness, colour] = detail::labPlanes(f);
            l.push_back(lightness);
            ab.push_back(colour);
        }
        const detail::DenoisingWindows w(templateWindow, searchWindow, temporal);
        return detail::denoisingSumsOverflow(l, w, cv::NORM_L2, false) ||
               detail::denoisingSumsOverflow(ab, w, cv::NORM_L2, false);
    });
}

// The optical-flow pyramid borders its first level by the window size with
// the pyramid border, and each level's derivatives with the derivative
// border (isolated): an 8-bit image without rows or columns faults there as
// bordering does (see bindings/free/arrays.hpp), reflection never ending and
// replication reading outside. An image without pixels stops the pyramid
// after the first level. A first level whose size passes INT_MAX wraps as
// copyMakeBorder's does (see bindings/free/arrays.hpp). Depths, windows and
// pyramids the library refuses before it borders stay its own errors. buildOpticalFlowPyramid(img,
// pyramid, winSize, maxLevel[, withDerivatives[, pyrBorder[, derivBorder[,
// tryReuseInputImage]]]])
namespace detail {
inline bool levelBorderFaults(const cv::_InputArray& img, const cv::_OutputArray& pyramid, cv::Size win, int maxLevel,
                              bool withDerivatives, int pyrBorder, int derivBorder, bool tryReuse) {
    const cv::Mat image = img.getMat();
    if (image.depth() != CV_8U || win.width <= 2 || win.height <= 2) return false;
    if (maxLevel < 0 || pyramid.kind() != cv::_InputArray::STD_VECTOR_MAT) return false;  // no level 0 to make
    if (bindings::arrays::pyramidBaseWraps(image, win, pyrBorder)) return true;
    if (!image.size().empty()) return false;
    if (tryReuse && image.isSubmatrix() && (pyrBorder & cv::BORDER_ISOLATED) == 0) {
        cv::Size whole;
        cv::Point ofs;
        image.locateROI(whole, ofs);
        if (ofs.x >= win.width && ofs.y >= win.height && ofs.x + image.cols + win.width <= whole.width &&
            ofs.y + image.rows + win.height <= whole.height)
            return false;  // the level is the image itself: nothing bordered
    }
    if (pyrBorder != cv::BORDER_TRANSPARENT &&
        bindings::arrays::borderFaults(image, win.height, win.height, win.width, win.width, pyrBorder))
        return true;
    // The derivatives of an empty level: a region of no pixels.
    return withDerivatives && derivBorder != cv::BORDER_TRANSPARENT &&
           bindings::arrays::borderFaults(cv::Mat(), win.height, win.height, win.width, win.width, derivBorder | cv::BORDER_ISOLATED);
}
}  // namespace detail
inline void requireBorderablePyramid(const cv::_InputArray& img, const cv::_OutputArray& pyramid, cv::Size winSize,
                                     int maxLevel, const auto&... rest) {
    // The declaration's choices where omitted: derivatives, BORDER_REFLECT_101,
    // BORDER_CONSTANT, reuse of the image.
    const auto given = std::forward_as_tuple(rest...);
    constexpr std::size_t n = sizeof...(rest);
    bool withDerivatives = true, tryReuse = true;
    int pyrBorder = cv::BORDER_REFLECT_101, derivBorder = cv::BORDER_CONSTANT;
    if constexpr (n > 0) withDerivatives = std::get<0>(given);
    if constexpr (n > 1) pyrBorder = std::get<1>(given);
    if constexpr (n > 2) derivBorder = std::get<2>(given);
    if constexpr (n > 3) tryReuse = std::get<3>(given);
    bool refused = false;
    try {
        refused = detail::levelBorderFaults(img, pyramid, winSize, maxLevel, withDerivatives, pyrBorder, derivBorder, tryReuse);
    } catch (const cv::Exception&) {
    }
    if (refused) refuse(refusal::kInvalidArgument);
}

// A search window of no pixels (a size below -1 halves to a negative radius)
// leaves the weights of each pixel summing to 0, which the denoising divides
// by. The size is input `I` of the key; where it is omitted the default (21)
// holds.
template <std::size_t I>
inline void requireSearchWindow(const auto&... given) {
    if constexpr (I < sizeof...(given)) {
        if (std::get<I>(std::tie(given...)) < -1) refuse(refusal::kInvalidArgument);
    }
}

// ---- undistortion ------------------------------------------------------------------------

// Undistortion reads and writes element (1, 2) of the matrix it maps with
// (the new camera matrix where one is given, else the camera matrix) before
// it checks its shape: past the end of a smaller one, through a null address
// for an empty one. An empty image, or matrices of more than one channel, the
// library refuses first.
inline void requireUndistortionMatrix(const cv::_InputArray& src, const cv::_OutputArray&,
                                      const cv::_InputArray& cameraMatrix, const cv::_InputArray&,
                                      const cv::_InputArray& newCameraMatrix) {
    auto severalChannels = [](const cv::_InputArray& a) { return !a.empty() && a.channels() > 1; };
    if (src.empty() || severalChannels(cameraMatrix) || severalChannels(newCameraMatrix)) return;
    const cv::Mat m = (newCameraMatrix.empty() ? cameraMatrix : newCameraMatrix).getMat();
    if (m.dims > 2 || m.rows < 2 || m.cols < 3) refuse(refusal::kInvalidArgument);
}
// Without a new camera matrix the camera matrix maps.
inline void requireUndistortionMatrix(const cv::_InputArray& src, const cv::_OutputArray& dst,
                                      const cv::_InputArray& cameraMatrix, const cv::_InputArray& distCoeffs) {
    requireUndistortionMatrix(src, dst, cameraMatrix, distCoeffs, cameraMatrix);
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
    try {
        camera = cameraMatrix.getMat();
        (void)distCoeffs.getMat();
        (void)matR.getMat();
        fresh = newCameraMatrix.getMat();
    } catch (const cv::Exception&) {
        return;  // the library's own error
    }
    if (m1type <= 0) m1type = CV_16SC2;
    if (m1type != CV_16SC2 && m1type != CV_32FC1 && m1type != CV_32FC2) return;
    if (size.width < 0 || size.height < 0 || !bindings::arrays::takesMatrix(map1)) return;
    if (m1type != CV_32FC2 && !bindings::arrays::takesMatrix(map2)) return;
    if (!fresh.empty()) return;
    if (!camera.empty() && camera.depth() != CV_64F && camera.channels() != 1) return;
    if (camera.total() * static_cast<std::size_t>(camera.channels()) < 6) refuse(refusal::kInvalidArgument);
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
    if (m.dims > 2 || m.rows != 3 || m.cols != 3) refuse(refusal::kInvalidArgument);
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
inline bool regionsPassOutside(const cv::_InputArray& img, const cv::_InputOutputArray& corners, cv::Size region) {
    const cv::Mat image = img.getMat(), points = corners.getMat();
    const int count = points.checkVector(2, CV_32F);
    if (count <= 0 || image.dims > 2) return false;
    const int width = bindings::arrays::wrapped(2LL * region.width + 1), height = bindings::arrays::wrapped(2LL * region.height + 1);
    const cv::Point2f* p = points.ptr<cv::Point2f>();
    for (int i = 0; i < count; ++i) {
        const int x = cvRound(p[i].x - region.width), y = cvRound(p[i].y - region.height);
        // The submatrix's check, in the library's wrapping arithmetic.
        if (!(0 <= x && 0 <= width && bindings::arrays::wrapped(0LL + x + width) <= image.cols && 0 <= y && 0 <= height &&
              bindings::arrays::wrapped(0LL + y + height) <= image.rows))
            return false;
        if (0LL + x + width > image.cols || 0LL + y + height > image.rows)
            return image.depth() == CV_8U || image.depth() == CV_16U || image.depth() == CV_32F;
        if (image.type() != CV_8UC1) return false;
    }
    return false;
}
}  // namespace detail
inline void requireRegionsInside(const cv::_InputArray& img, const cv::_InputOutputArray& corners, const cv::Size& region) {
    bool refused = false;
    try {
        refused = detail::regionsPassOutside(img, corners, region);
    } catch (const cv::Exception&) {
    }
    if (refused) refuse(refusal::kInvalidArgument);
}

// ---- total-variation denoising ------------------------------------------------------------

// The result is made an 8-bit matrix. A typed matrix of another element type
// handed in as the result would then describe 8-bit elements as its own type;
// only a plain matrix or an 8-bit typed one can hold it. Observations of rows
// without columns are refused: the library writes the last column's
// gradient of each row, which such a row does not have.
inline void denoiseTVL1(Call& c) {
    if (!counts(c, 2, 4)) return;
    Arg<const std::vector<cv::Mat>&> observations(c, 0);
    Arg<cv::Mat&> result(c, 1);
    const std::uint32_t resultId = readObjectFields(c.input(1)).classId;
    auto check = [&] {
        if (resultId != ClassInfo<cv::Mat>::id && resultId != ClassInfo<cv::Mat_<unsigned char>>::id)
            refuse(refusal::kInvalidArgument);
        const std::vector<cv::Mat>& o = observations.get();
        if (!o.empty() && o[0].rows > 0 && o[0].cols == 0) refuse(refusal::kInvalidArgument);
    };
    if (c.count() == 2) {
        check();
        return cv::denoise_TVL1(observations.get(), result.get());
    }
    Arg<double> lambda(c, 2);
    if (c.count() == 3) {
        check();
        return cv::denoise_TVL1(observations.get(), result.get(), lambda.get());
    }
    Arg<int> niters(c, 3);
    check();
    cv::denoise_TVL1(observations.get(), result.get(), lambda.get(), niters.get());
}

// ---- cloning and stylisation ------------------------------------------------------------

inline int channelsOf(const cv::_InputArray& a) { return a.empty() ? 0 : a.channels(); }

// The cloning solver (seamless cloning, illumination change, texture
// flattening) solves the first three channel planes of the image it clones
// into: one of one or two channels is read past its planes.
inline bool underThreePlanes(const cv::_InputArray& a) {
    const int cn = channelsOf(a);
    return cn == 1 || cn == 2;
}
inline void requireSolvableImage(const cv::_InputArray& src, const auto&...) {
    if (underThreePlanes(src)) refuse(refusal::kInvalidArgument);
}
// seamlessClone(src, dst, mask, p, blend, flags) solves dst; mixed cloning of
// a four-channel image also aborts with a corrupted heap. The region it
// clones into is centred on p in int arithmetic, which wraps for p near
// either end of the int range, and is then taken as a view of dst, whose
// check wraps too (see kx::regionWrapsOutside): the view lies outside dst,
// and its copy reads there.
namespace detail {
inline bool cloneRegionWrapsOutside(const cv::_InputArray& src, const cv::_InputArray& dst,
                                    const cv::_InputArray& mask, cv::Point p) {
    const cv::Mat source = src.getMat(), dest = dst.getMat(), given = mask.getMat();
    if (source.empty()) return false;
    cv::Mat m;
    if (given.channels() > 1) cv::cvtColor(given, m, cv::COLOR_BGRA2GRAY);
    else m = given.empty() ? cv::Mat(source.size(), CV_8UC1, cv::Scalar(255)) : given;
    if (m.cols < 2 || m.rows < 2) return false;  // the library refuses the inner region
    cv::Rect r = cv::boundingRect(m(cv::Rect(1, 1, m.cols - 2, m.rows - 2)));
    if (r.empty()) return false;
    const auto wrapped = [](long long v) { return static_cast<int>(static_cast<unsigned>(v)); };
    const cv::Rect into(wrapped(0LL + p.x - r.width / 2), wrapped(0LL + p.y - r.height / 2), r.width, r.height);
    return bindings::core::regionWrapsOutside(dest.dims, dest.rows, dest.cols, into);
}
}  // namespace detail
inline void requireClonableImages(const cv::_InputArray& src, const cv::_InputArray& dst, const cv::_InputArray& mask,
                                  const cv::Point& p, const cv::_OutputArray&, int flags) {
    if (underThreePlanes(dst)) refuse(refusal::kInvalidArgument);
    if (flags == cv::MIXED_CLONE && (channelsOf(src) == 4 || channelsOf(dst) == 4)) refuse(refusal::kInvalidArgument);
    bindings::arrays::refuseIf([&] { return detail::cloneRegionWrapsOutside(src, dst, mask, p); });
}

// Colour change reads three channels of every pixel: a source of another
// channel count is read past its pixels or left partly unread.
// colorChange(src, mask, dst[, red_mul[, green_mul[, blue_mul]]])
inline void requireThreeChannelSource(const cv::_InputArray& src, const auto&...) {
    const int cn = channelsOf(src);
    if (cn != 0 && cn != 3) refuse(refusal::kInvalidArgument);
}

// The stylisation filters take a four-channel source for a three-channel one
// and abort with a corrupted heap. edgePreservingFilter(src, dst, ...),
// pencilSketch(src, dst1, dst2, ...), stylization(src, dst, ...)
inline void requireNotFourChannels(const cv::_InputArray& src, const auto&...) {
    if (channelsOf(src) == 4) refuse(refusal::kInvalidArgument);
}

// The concentric spheres test set labels its samples class by class up to
// the sample index num_samples * (class + 1) / num_classes - 1, a product in
// int over classes up to min(num_samples, num_classes): where it passes
// INT_MAX it wraps, and the index reads outside the samples' distances.
// createConcentricSpheresTestSet(num_samples, num_features, num_classes, samples, responses)
inline void requireLabellableClasses(int samples, int features, int classes, const auto&...) {
    if (samples < 1 || features < 1 || classes < 1) return;  // the library's errors
    if (static_cast<long long>(samples) * std::min(samples, classes) > INT_MAX)
        refuse(refusal::kInvalidArgument);
}

}  // namespace kx::other
