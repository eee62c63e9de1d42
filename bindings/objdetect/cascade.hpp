// The checks that the cascade classifier keys and the grouping of detections
// make before the call (listed in bindings/objdetect/cascade.guards).
#pragma once

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include <opencv2/objdetect.hpp>

#include "bindings/runtime.hpp"

namespace bindings::objdetect {

// getFeatureType dereferences the feature evaluator, which a classifier
// whose load failed, or that holds an old-format cascade, does not have. The
// interface's is refused for both; the classifier asserts a loaded cascade
// itself and reaches the same dereference for an old-format one.
inline void requireFeatureEvaluator(cv::BaseCascadeClassifier& classifier) {
    if (classifier.empty())
        refuse(refusal::kInvalidArgument,
               "the classifier (%s) holds no cascade, and so no feature evaluator for getFeatureType to read",
               InputName::of(classifier).c_str());
    if (classifier.isOldFormatCascade())
        refuse(refusal::kInvalidArgument,
               "the classifier (%s) holds an old-format cascade, which has no feature evaluator for "
               "getFeatureType to read",
               InputName::of(classifier).c_str());
}
inline void requireFeatureEvaluator(cv::CascadeClassifier& classifier) {
    if (!classifier.empty() && classifier.isOldFormatCascade())
        refuse(refusal::kInvalidArgument,
               "the classifier (%s) holds an old-format cascade, which has no feature evaluator for "
               "getFeatureType to read",
               InputName::of(classifier).c_str());
}

// ---- detection ---------------------------------------------------------------------

namespace detail {

// cvRound of a window extent as the scale loop computes it: a value outside
// the int range converts to INT_MIN on this machine.
inline int roundedExtent(double v) {
    if (!(v > -2147483648.5 && v < 2147483647.5)) return INT_MIN;
    return cvRound(v);
}

// The scale factor and largest window of a detection, as far as the host gave
// them: where the factor is omitted the declaration's is used, and where the
// largest window is, the declaration's empty size, which leaves the image as
// the only bound.
struct ScaleLoop {
    std::optional<double> scaleFactor;
    cv::Size maxSize;
};

// From the trailing arguments after the found rectangles: the counts, or the
// reject levels and level weights, of the other forms first, then
// scaleFactor, minNeighbors, flags, minSize, maxSize (and
// outputRejectLevels). Each form calls only the overloads declared before it.
inline ScaleLoop scaleLoopOf() { return {}; }
template <typename... Rest>
ScaleLoop scaleLoopOf(double scaleFactor, const Rest&...) {
    return {scaleFactor, {}};
}
template <typename... Rest>
ScaleLoop scaleLoopOf(double scaleFactor, int, int, const cv::Size&, const cv::Size& maxSize, const Rest&...) {
    return {scaleFactor, maxSize};
}
template <typename... Rest>
ScaleLoop scaleLoopOf(const std::vector<double>&, const Rest&... rest) {
    return scaleLoopOf(rest...);
}
template <typename... Rest>
ScaleLoop scaleLoopOf(const std::vector<int>&, const Rest&... rest) {
    return scaleLoopOf(rest...);
}

// The detection's scale loop multiplies its factor by scaleFactor until the
// scaled window is larger than the image or than maxSize (the image where
// maxSize is empty). A window extent past the int range rounds to INT_MIN,
// which is larger than neither, so once both extents have jumped past it (a
// scale factor of 9e7 with a 24-pixel window does it in one step) the loop
// never ends; so does it, with any factor, for a window without a positive
// extent. Such detections are refused. An empty classifier and a scale
// factor of at most 1 are the library's to refuse. The declaration's factor
// (the factor omitted) is below 2: its window passes one of the image's
// extents before both leave the int range unless the image extends 2^30
// pixels both ways, which no matrix's storage holds; only the window is
// checked then.
inline void checkScaleLoop(cv::BaseCascadeClassifier& classifier, const cv::_InputArray& image, const ScaleLoop& loop) {
    if ((loop.scaleFactor && !(*loop.scaleFactor > 1)) || classifier.empty()) return;
    const cv::Size window = classifier.getOriginalWindowSize(), size = image.size();
    if (window.width <= 0 && window.height <= 0)
        refuse(refusal::kInvalidArgument,
               "the cascade's window of %dx%d has no positive extent: the detection's scale loop never grows it past "
               "the image, and never ends",
               window.width, window.height);
    if (!loop.scaleFactor) return;
    const double scaleFactor = *loop.scaleFactor;
    cv::Size maxSize = loop.maxSize;
    if (maxSize.width == 0 || maxSize.height == 0) maxSize = size;
    const int limitW = std::min(maxSize.width, size.width), limitH = std::min(maxSize.height, size.height);
    // Below a factor of 2 an extent within a limit under 2^30 cannot leave the int range.
    if (scaleFactor < 2 && limitW < (1 << 30) && limitH < (1 << 30)) return;
    for (double factor = 1;; factor *= scaleFactor) {
        const int w = roundedExtent(window.width * factor), h = roundedExtent(window.height * factor);
        if (w > limitW || h > limitH) return;
        if (w == INT_MIN && h == INT_MIN)
            refuse(refusal::kInvalidArgument,
                   "scaleFactor %g scales the cascade's %dx%d window past the int range in both extents before it "
                   "outgrows the %dx%d image (or maxSize): the scaled window rounds to INT_MIN and the scale loop "
                   "never ends",
                   scaleFactor, window.width, window.height, size.width, size.height);
    }
}

// The classifier runs the detection of the cascade it holds.
inline cv::BaseCascadeClassifier* detectorOf(cv::BaseCascadeClassifier& classifier) { return &classifier; }
inline cv::BaseCascadeClassifier* detectorOf(cv::CascadeClassifier& classifier) { return classifier.cc.get(); }

}  // namespace detail

// detectMultiScale(image, objects[, numDetections | rejectLevels,
// levelWeights], scaleFactor, minNeighbors, flags, minSize, maxSize[,
// outputRejectLevels]) of the interface and of the classifier, as far as
// given.
template <typename C>
void requireEndingScaleLoop(C& classifier, const cv::_InputArray& image, const std::vector<cv::Rect>&,
                            const auto&... rest) {
    if (cv::BaseCascadeClassifier* detector = detail::detectorOf(classifier))
        detail::checkScaleLoop(*detector, image, detail::scaleLoopOf(rest...));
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
        refuse(refusal::kIndexOutOfRange,
               "rejectLevels (%zu) and levelWeights (%zu) must each hold one entry per rectangle of rectList (%zu): "
               "the grouping reads one of each per rectangle",
               rejectLevels.size(), levelWeights.size(), n);
}

// Mean-shift grouping reads one weight and one scale per rectangle.
// groupRectangles_meanshift(rectList, foundWeights, foundScales[,
// detectThreshold[, winDetSize]])
inline void requireWeightAndScalePerRectangle(const std::vector<cv::Rect>& rectList,
                                              const std::vector<double>& foundWeights,
                                              const std::vector<double>& foundScales, const auto&...) {
    const std::size_t n = rectList.size();
    if (foundWeights.size() < n || foundScales.size() < n)
        refuse(refusal::kIndexOutOfRange,
               "foundWeights (%zu) and foundScales (%zu) must each hold one entry per rectangle of rectList (%zu): "
               "mean-shift grouping reads one of each per rectangle",
               foundWeights.size(), foundScales.size(), n);
}

}  // namespace bindings::objdetect
