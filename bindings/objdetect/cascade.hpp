// Passthrough bodies of the cascade classifier keys that the uniform binding
// rules do not cover (listed in bindings/objdetect/cascade.overrides).
#pragma once

#include <algorithm>
#include <climits>
#include <type_traits>
#include <vector>

#include <opencv2/objdetect.hpp>

#include "kx/Binding.hpp"

namespace kx::cascade {

// getFeatureType of the classifier interface. A classifier whose load failed,
// or that holds an old-format cascade, has no feature evaluator, and the
// library dereferences it; such a classifier is refused.
inline void baseFeatureType(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::BaseCascadeClassifier&> self(c, 0);
    cv::BaseCascadeClassifier& classifier = self.get();
    if (classifier.empty() || classifier.isOldFormatCascade()) refuse(refusal::kInvalidArgument);
    ret(c, KX_CALL(classifier.getFeatureType()));
}

// getFeatureType of the classifier: the library asserts a loaded cascade
// itself, and reaches the same dereference for an old-format one.
inline void featureType(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::CascadeClassifier&> self(c, 0);
    cv::CascadeClassifier& classifier = self.get();
    if (!classifier.empty() && classifier.isOldFormatCascade()) refuse(refusal::kInvalidArgument);
    ret(c, KX_CALL(classifier.getFeatureType()));
}

// ---- detection ---------------------------------------------------------------------

namespace detail {

// cvRound of a window extent as the scale loop computes it: a value outside
// the int range converts to INT_MIN on this machine.
inline int roundedExtent(double v) {
    if (!(v > -2147483648.5 && v < 2147483647.5)) return INT_MIN;
    return cvRound(v);
}

// The detection's scale loop multiplies its factor by scaleFactor until the
// scaled window is larger than the image or than maxSize (the image where
// maxSize is omitted). A window extent past the int range rounds to INT_MIN,
// which is larger than neither, so once both extents have jumped past it (a
// scale factor of 9e7 with a 24-pixel window does it in one step) the loop
// never ends; so does it for a window without a positive extent. Such scale
// factors are refused. An empty classifier and a scale factor of at most 1
// are the library's to refuse.
inline void checkScaleLoop(cv::BaseCascadeClassifier& classifier, const cv::_InputArray& image, double scaleFactor,
                           cv::Size maxSize) {
    if (!(scaleFactor > 1) || classifier.empty()) return;
    const cv::Size window = classifier.getOriginalWindowSize(), size = image.size();
    if (window.width <= 0 && window.height <= 0) refuse(refusal::kInvalidArgument);
    if (maxSize.width == 0 || maxSize.height == 0) maxSize = size;
    const int limitW = std::min(maxSize.width, size.width), limitH = std::min(maxSize.height, size.height);
    // Below a factor of 2 an extent within a limit under 2^30 cannot leave the int range.
    if (scaleFactor < 2 && limitW < (1 << 30) && limitH < (1 << 30)) return;
    for (double factor = 1;; factor *= scaleFactor) {
        const int w = roundedExtent(window.width * factor), h = roundedExtent(window.height * factor);
        if (w > limitW || h > limitH) return;
        if (w == INT_MIN && h == INT_MIN) refuse(refusal::kInvalidArgument);
    }
}

// Input i as a value of T when given, else the default.
template <typename T>
T valueOr(Call& c, int i, T fallback) {
    if (c.count() <= i) return fallback;
    return Arg<T>(c, i).get();
}

// The fewest inputs a form takes: the classifier's own forms declare
// defaults from the scale factor on, the interface's declare none.
template <typename C>
constexpr int fewestInputs(int required, int all) {
    return std::is_same_v<C, cv::CascadeClassifier> ? required : all;
}

template <typename C>
void checkScaleLoopOf(C& classifier, const cv::_InputArray& image, double scaleFactor, cv::Size maxSize) {
    if constexpr (std::is_same_v<C, cv::CascadeClassifier>) {
        if (classifier.cc.empty()) return;
        checkScaleLoop(*classifier.cc, image, scaleFactor, maxSize);
    } else {
        checkScaleLoop(classifier, image, scaleFactor, maxSize);
    }
}

}  // namespace detail

// detectMultiScale(image, objects, scaleFactor, minNeighbors, flags, minSize, maxSize)
template <typename C>
void detectMultiScale(Call& c) {
    if (!counts(c, detail::fewestInputs<C>(3, 8), 8)) return;
    Arg<C&> self(c, 0);
    Arg<const cv::_InputArray&> image(c, 1);
    Arg<std::vector<cv::Rect_<int>>&> objects(c, 2);
    const double scaleFactor = detail::valueOr<double>(c, 3, 1.1);
    const int minNeighbors = detail::valueOr<int>(c, 4, 3);
    const int flags = detail::valueOr<int>(c, 5, 0);
    const cv::Size minSize = detail::valueOr<cv::Size>(c, 6, cv::Size());
    const cv::Size maxSize = detail::valueOr<cv::Size>(c, 7, cv::Size());
    detail::checkScaleLoopOf(self.get(), image.get(), scaleFactor, maxSize);
    self.get().detectMultiScale(image.get(), objects.get(), scaleFactor, minNeighbors, flags, minSize, maxSize);
}

// detectMultiScale(image, objects, numDetections, scaleFactor, minNeighbors, flags, minSize, maxSize)
template <typename C>
void detectMultiScaleCounted(Call& c) {
    if (!counts(c, detail::fewestInputs<C>(4, 9), 9)) return;
    Arg<C&> self(c, 0);
    Arg<const cv::_InputArray&> image(c, 1);
    Arg<std::vector<cv::Rect_<int>>&> objects(c, 2);
    Arg<std::vector<int>&> numDetections(c, 3);
    const double scaleFactor = detail::valueOr<double>(c, 4, 1.1);
    const int minNeighbors = detail::valueOr<int>(c, 5, 3);
    const int flags = detail::valueOr<int>(c, 6, 0);
    const cv::Size minSize = detail::valueOr<cv::Size>(c, 7, cv::Size());
    const cv::Size maxSize = detail::valueOr<cv::Size>(c, 8, cv::Size());
    detail::checkScaleLoopOf(self.get(), image.get(), scaleFactor, maxSize);
    self.get().detectMultiScale(image.get(), objects.get(), numDetections.get(), scaleFactor, minNeighbors, flags,
                                minSize, maxSize);
}

// detectMultiScale(image, objects, rejectLevels, levelWeights, scaleFactor,
// minNeighbors, flags, minSize, maxSize, outputRejectLevels)
template <typename C>
void detectMultiScaleLevels(Call& c) {
    if (!counts(c, detail::fewestInputs<C>(5, 11), 11)) return;
    Arg<C&> self(c, 0);
    Arg<const cv::_InputArray&> image(c, 1);
    Arg<std::vector<cv::Rect_<int>>&> objects(c, 2);
    Arg<std::vector<int>&> rejectLevels(c, 3);
    Arg<std::vector<double>&> levelWeights(c, 4);
    const double scaleFactor = detail::valueOr<double>(c, 5, 1.1);
    const int minNeighbors = detail::valueOr<int>(c, 6, 3);
    const int flags = detail::valueOr<int>(c, 7, 0);
    const cv::Size minSize = detail::valueOr<cv::Size>(c, 8, cv::Size());
    const cv::Size maxSize = detail::valueOr<cv::Size>(c, 9, cv::Size());
    const bool outputRejectLevels = detail::valueOr<bool>(c, 10, false);
    detail::checkScaleLoopOf(self.get(), image.get(), scaleFactor, maxSize);
    self.get().detectMultiScale(image.get(), objects.get(), rejectLevels.get(), levelWeights.get(), scaleFactor,
                                minNeighbors, flags, minSize, maxSize, outputRejectLevels);
}

}  // namespace kx::cascade
