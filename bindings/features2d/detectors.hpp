// Guards of the feature detector keys (bindings/features2d/detectors.guards),
// each called with the converted arguments before the call.
#pragma once

#include <limits>
#include <tuple>
#include <vector>

#include <opencv2/features2d.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/features2d/features.hpp"

namespace bindings::features2d {

using KeyPoints = std::vector<cv::KeyPoint>;

// Feature2D's detect(image, keypoints[, mask]), compute(image, keypoints,
// descriptors) and detectAndCompute(image, mask, keypoints, descriptors[,
// useProvidedKeypoints]): one guard per family of faults, each with an
// overload for the shape of each key it serves. detectAndCompute describes
// the keypoints given where the host asks for that, and else (also where it
// gives no flag) detects new ones and describes them. The table calls the
// guards in the order each needs: the checks that run the library (the
// corner detector's detection, AKAZE's full descriptors) after those of
// everything they pass it.
namespace detail {
inline bool describesGiven() { return false; }
inline bool describesGiven(bool useProvidedKeypoints) { return useProvidedKeypoints; }
}  // namespace detail

// A mask smaller than the image.
inline void requireMaskCoversImage(const cv::Feature2D&, const cv::_InputArray& image, const KeyPoints&,
                                   const cv::_InputArray& mask = cv::noArray()) {
    checkMask(image, mask);
}
inline void requireMaskCoversImage(const cv::Feature2D&, const cv::_InputArray& image, const cv::_InputArray& mask,
                                   const KeyPoints&, const cv::_OutputArray&, const auto&...) {
    checkMask(image, mask);
}

// Keypoints given with fields that are not finite.
inline void requireFiniteKeypoints(const cv::Feature2D&, const cv::_InputArray&, const KeyPoints& keypoints,
                                   const cv::_OutputArray&) {
    checkFiniteKeypoints(keypoints);
}
inline void requireFiniteKeypoints(const cv::Feature2D&, const cv::_InputArray&, const cv::_InputArray&,
                                   const KeyPoints& keypoints, const cv::_OutputArray&, const auto&... flag) {
    if (detail::describesGiven(flag...)) checkFiniteKeypoints(keypoints);
}

// SIFT's sampling of the keypoints given.
inline void requireSiftSampling(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints& keypoints,
                                const cv::_OutputArray&) {
    if (dynamic_cast<const cv::SIFT*>(&f)) checkSiftKeypoints(image, keypoints);
}
inline void requireSiftSampling(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray&,
                                const KeyPoints& keypoints, const cv::_OutputArray&, const auto&... flag) {
    if (detail::describesGiven(flag...) && dynamic_cast<const cv::SIFT*>(&f)) checkSiftKeypoints(image, keypoints);
}

// ORB's pyramid levels and feature count, for a detection.
inline void requireOrbLevels(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                             const cv::_InputArray& = cv::noArray()) {
    if (!image.empty()) checkOrbLevels(f);
}
inline void requireOrbLevels(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray&,
                             const KeyPoints&, const cv::_OutputArray&, const auto&... flag) {
    if (!image.empty() && !detail::describesGiven(flag...)) checkOrbLevels(f);
}

// AKAZE's descriptor types and channel counts: the bit subset every
// detection and description draws, and the search border of a detection.
inline void requireAkazeDescriptorType(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                                       const cv::_InputArray& = cv::noArray()) {
    if (image.empty()) return;
    checkAkaze(f);
    checkAkazeSearchBorder(f, image);
}
inline void requireAkazeDescriptorType(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                                       const cv::_OutputArray&) {
    if (!image.empty()) checkAkaze(f);
}
inline void requireAkazeDescriptorType(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray&,
                                       const KeyPoints&, const cv::_OutputArray&, const auto&... flag) {
    if (image.empty()) return;
    checkAkaze(f);
    if (!detail::describesGiven(flag...)) checkAkazeSearchBorder(f, image);
}

// KAZE's octaves, and the values of KAZE's and AKAZE's scale spaces: their
// contrast factors, and AKAZE's first level where it detects.
inline void requireKazeScaleSpace(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                                  const cv::_InputArray& = cv::noArray()) {
    if (image.empty()) return;
    checkKazeOctaves(f);
    checkScaleSpaceValues(f, image);
    checkAkazeFirstLevel(f, image);
}
inline void requireKazeScaleSpace(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                                  const cv::_OutputArray&) {
    if (image.empty()) return;
    checkKazeOctaves(f);
    checkScaleSpaceValues(f, image);
}
inline void requireKazeScaleSpace(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray&,
                                  const KeyPoints&, const cv::_OutputArray&, const auto&... flag) {
    if (image.empty()) return;
    checkKazeOctaves(f);
    checkScaleSpaceValues(f, image);
    if (!detail::describesGiven(flag...)) checkAkazeFirstLevel(f, image);
}

// Keypoints given outside the mask that KAZE and AKAZE filter them through.
inline void requireKeypointsInMask(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray& mask,
                                   const KeyPoints& keypoints, const cv::_OutputArray&, const auto&... flag) {
    if (detail::describesGiven(flag...) && !image.empty()) checkKeypointsInMask(f, image, keypoints, mask);
}

// AKAZE's full descriptors over few channels, where descriptors are asked
// for (an output the host gave): the keypoints given, or those its
// detection keeps.
inline void requireAkazeDescriptorChannels(const cv::Feature2D& f, const cv::_InputArray& image,
                                           const KeyPoints& keypoints, const cv::_OutputArray& descriptors) {
    if (image.empty() || !descriptors.needed()) return;
    checkAkazeDescription(f, image, cv::noArray(), keypoints, true);
    checkAkazeChannels(f, image, cv::noArray(), keypoints, true);
}
inline void requireAkazeDescriptorChannels(const cv::Feature2D& f, const cv::_InputArray& image,
                                           const cv::_InputArray& mask, const KeyPoints& keypoints,
                                           const cv::_OutputArray& descriptors, const auto&... flag) {
    if (image.empty() || !descriptors.needed()) return;
    const bool given = detail::describesGiven(flag...);
    checkAkazeDescription(f, image, mask, keypoints, given);
    checkAkazeChannels(f, image, mask, keypoints, given);
}

// The blob detector's thresholds, for a detection.
inline void requireBlobThresholds(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                                  const cv::_InputArray& = cv::noArray()) {
    if (!image.empty()) checkBlobThresholds(f);
}
inline void requireBlobThresholds(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray&,
                                  const KeyPoints&, const cv::_OutputArray&, const auto&... flag) {
    if (!image.empty() && !detail::describesGiven(flag...)) checkBlobThresholds(f);
}

// The images FAST's and AGAST's detectors read, for a detection.
inline void requireFastAndAgastImage(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                                     const cv::_InputArray& = cv::noArray()) {
    if (!image.empty()) checkFastAndAgastImage(f, image);
}
inline void requireFastAndAgastImage(const cv::Feature2D& f, const cv::_InputArray& image, const cv::_InputArray&,
                                     const KeyPoints&, const cv::_OutputArray&, const auto&... flag) {
    if (!image.empty() && !detail::describesGiven(flag...)) checkFastAndAgastImage(f, image);
}

// The corner detector's grid. It detects only through detect: its
// detectAndCompute is the interface's, which the library has not
// implemented.
inline void requireCornerGrid(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                              const cv::_InputArray& mask = cv::noArray()) {
    checkCornerGrid(f, image, mask);
}

// KeyPointsFilter::runByPixelsMask(keypoints, mask).
inline void requirePixelsMask(const KeyPoints& keypoints, const cv::Mat& mask) {
    checkPixelsMask(keypoints, mask);
}

// The affine wrapper detects and describes through its backend unchecked, so
// an empty backend is refused. Its constructor lists a view per roll of each
// tilt from minTilt to maxTilt, the rolls growing with the tilt: past INT_MAX
// views, which it indexes with an int, the list takes more memory than any
// machine has. The count follows the constructor's own float arithmetic and
// stops where the tilt no longer changes (it then gives the same rolls for
// every later tilt); arguments the library refuses itself are not counted.
namespace detail {
// cvFloor of a float as the library computes it on this processor: values
// outside the int range give INT_MIN.
inline int floorAsLibrary(float v) {
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return std::numeric_limits<int>::min();
    const int i = static_cast<int>(v);
    return i - (static_cast<float>(i) > v);
}
inline double affineViews(int maxTilt, int minTilt, float tiltStep, float rotateStepBase) {
    double views = 0;
    long long i = minTilt;
    if (i == 0) {
        views = 1;
        ++i;
    }
    float tilt = 1;
    for (; i <= maxTilt && views <= std::numeric_limits<int>::max(); ++i) {
        const float previous = tilt;
        tilt *= tiltStep;
        const float rotateStep = rotateStepBase / tilt;
        int rollN = floorAsLibrary(180.0f / rotateStep);
        if (static_cast<float>(rollN) * rotateStep == 180.0f) --rollN;
        const double rolls = rollN >= 0 ? rollN + 1.0 : 0;
        views += rolls;
        if (tilt == previous) return views + rolls * static_cast<double>(maxTilt - i);
    }
    return views;
}
}  // namespace detail
// AffineFeature::create(backend, maxTilt, minTilt, tiltStep, rotateStepBase):
// where the host omits the tilt arguments, the count takes the declaration's
// defaults, which the number of views depends on.
// Its tilt counter is an int that runs to maxTilt inclusive: at INT_MAX it
// wraps past it and the loop never ends, whatever views it lists.
inline void requireAffineViews(const cv::Ptr<cv::Feature2D>& backend, int maxTilt = 5, int minTilt = 0,
                               float tiltStep = 1.4142135f, float rotateStepBase = 72) {
    checkPointerArgument(backend, "backend");
    if (minTilt < maxTilt && tiltStep > 0 && rotateStepBase > 0) {
        const double views = detail::affineViews(maxTilt, minTilt, tiltStep, rotateStepBase);
        if (views > std::numeric_limits<int>::max())
            refuse(refusal::kInvalidSize,
                   "maxTilt %d, minTilt %d, tiltStep %g and rotateStepBase %g list %.0f views, past the %d an int "
                   "indexes them by",
                   maxTilt, minTilt, static_cast<double>(tiltStep), static_cast<double>(rotateStepBase), views,
                   std::numeric_limits<int>::max());
    }
    if (maxTilt == std::numeric_limits<int>::max())
        refuse(refusal::kInvalidArgument,
               "maxTilt is %d: the constructor's int tilt counter runs to it inclusive and wraps past it, so its "
               "loop never ends",
               maxTilt);
}

// SIFT::create(nfeatures, nOctaveLayers, ...): with -3 layers a pyramid level
// has no images and the detection divides their count by 0; with -2 each
// octave after the first reads the level before the pyramid's start. Every
// detection on such an object dies (those of images under four pixels a side,
// with one octave, find nothing), and its description of given keypoints
// ends in the library's layer check: the object is refused where it would be
// made. Other layer counts detect, or end in the library's own errors.
inline void requireSiftLayers(const auto&... given) {
    if constexpr (sizeof...(given) >= 2) {
        const int layers = std::get<1>(std::tie(given...));
        if (layers == -2 || layers == -3)
            refuse(refusal::kInvalidArgument,
                   "nOctaveLayers is %d: every detection of such a SIFT dies (-3 layers give a pyramid level no images, "
                   "whose count it divides by; -2 make each octave after the first read before the pyramid); give 1 "
                   "or more",
                   layers);
    }
}

}  // namespace bindings::features2d
