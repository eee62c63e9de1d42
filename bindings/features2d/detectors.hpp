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

// Feature2D::detect(image, keypoints[, mask]).
// The corner detector detects only through detect (its detectAndCompute is
// the interface's, which the library has not implemented).
inline void requireDetectable(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                              const cv::_InputArray& mask = cv::noArray()) {
    checkMask(image, mask);
    checkDetection(f, image);
    checkCornerGrid(f, image, mask);
}

// Feature2D::compute(image, keypoints, descriptors).
inline void requireDescribable(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints& keypoints,
                               const cv::_OutputArray& descriptors) {
    checkDescription(f, image, keypoints, cv::noArray(), descriptors.needed());
}

// Feature2D::detectAndCompute(image, mask, keypoints, descriptors[,
// useProvidedKeypoints]): the given keypoints are described where the host
// asks for that, else new ones are detected (also where it gives no flag) and
// described.
inline void requireDetectableOrDescribable(const cv::Feature2D& f, const cv::_InputArray& image,
                                           const cv::_InputArray& mask, const KeyPoints& keypoints,
                                           const cv::_OutputArray& descriptors) {
    checkMask(image, mask);
    checkDetection(f, image);
    if (!image.empty() && descriptors.needed()) {
        checkAkazeDescription(f, image, mask, keypoints, false);
        checkAkazeChannels(f, image, mask, keypoints, false);
    }
}
inline void requireDetectableOrDescribable(const cv::Feature2D& f, const cv::_InputArray& image,
                                           const cv::_InputArray& mask, const KeyPoints& keypoints,
                                           const cv::_OutputArray& descriptors, bool useProvidedKeypoints) {
    if (!useProvidedKeypoints) return requireDetectableOrDescribable(f, image, mask, keypoints, descriptors);
    checkMask(image, mask);
    checkDescription(f, image, keypoints, mask, descriptors.needed());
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
    checkPointer(backend);
    if (minTilt < maxTilt && tiltStep > 0 && rotateStepBase > 0 &&
        detail::affineViews(maxTilt, minTilt, tiltStep, rotateStepBase) > std::numeric_limits<int>::max())
        refuse(refusal::kInvalidSize);
    if (maxTilt == std::numeric_limits<int>::max()) refuse(refusal::kInvalidArgument);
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
        if (layers == -2 || layers == -3) refuse(refusal::kInvalidArgument);
    }
}

}  // namespace bindings::features2d
