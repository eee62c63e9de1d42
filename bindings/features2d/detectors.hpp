// Guards of the feature detector keys (bindings/features2d/detectors.guards),
// each called with the converted arguments before the call, and the bodies
// that the uniform binding rules do not cover (bindings/features2d/detectors.overrides).
#pragma once

#include <vector>

#include <opencv2/features2d.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "bindings/features2d/features.hpp"

namespace kx::detectors {

using KeyPoints = std::vector<cv::KeyPoint>;

// Feature2D::detect(image, keypoints[, mask]).
inline void requireDetectable(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&) {
    features::checkDetection(f, image);
}
inline void requireDetectable(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints&,
                              const cv::_InputArray& mask) {
    features::checkMask(image, mask);
    features::checkDetection(f, image);
}

// Feature2D::compute(image, keypoints, descriptors).
inline void requireDescribable(const cv::Feature2D& f, const cv::_InputArray& image, const KeyPoints& keypoints,
                               const auto&...) {
    features::checkDescription(f, image, keypoints);
}

// Feature2D::detectAndCompute(image, mask, keypoints, descriptors[,
// useProvidedKeypoints]): the given keypoints are described where the host
// asks for that, else new ones are detected (also where it gives no flag).
inline void requireDetectableOrDescribable(const cv::Feature2D& f, const cv::_InputArray& image,
                                           const cv::_InputArray& mask, const KeyPoints& keypoints,
                                           const cv::_OutputArray&) {
    requireDetectable(f, image, keypoints, mask);
}
inline void requireDetectableOrDescribable(const cv::Feature2D& f, const cv::_InputArray& image,
                                           const cv::_InputArray& mask, const KeyPoints& keypoints,
                                           const cv::_OutputArray&, bool useProvidedKeypoints) {
    if (!useProvidedKeypoints) return requireDetectable(f, image, keypoints, mask);
    features::checkMask(image, mask);
    features::checkDescription(f, image, keypoints);
}

// KeyPointsFilter::runByPixelsMask(keypoints, mask).
inline void requirePixelsMask(const KeyPoints& keypoints, const cv::Mat& mask) {
    features::checkPixelsMask(keypoints, mask);
}

// AffineFeature::create(backend, maxTilt = 5, minTilt = 0, tiltStep =
// 1.4142135f, rotateStepBase = 72): the wrapper detects and describes
// through its backend unchecked, so an empty backend is refused.
inline void createAffineFeature(Call& c) {
    if (!counts(c, 1, 5)) return;
    Arg<const cv::Ptr<cv::Feature2D>&> backend(c, 0);
    const auto make = [&](auto&&... rest) {
        features::checkPointer(backend.get());
        return ret(c, KX_CALL(cv::AffineFeature::create(backend.get(), rest...)));
    };
    if (c.count() == 1) return make();
    Arg<int> maxTilt(c, 1);
    if (c.count() == 2) return make(maxTilt.get());
    Arg<int> minTilt(c, 2);
    if (c.count() == 3) return make(maxTilt.get(), minTilt.get());
    Arg<float> tiltStep(c, 3);
    if (c.count() == 4) return make(maxTilt.get(), minTilt.get(), tiltStep.get());
    Arg<float> rotateStepBase(c, 4);
    return make(maxTilt.get(), minTilt.get(), tiltStep.get(), rotateStepBase.get());
}

}  // namespace kx::detectors
