// Passthrough bodies of the feature detector keys that the uniform binding
// rules do not cover (listed in bindings/features2d/detectors.overrides).
// Each runs inside kx::runPassThrough, tests its own input count and
// converts its inputs in input order before any check of their values.
#pragma once

#include <string>
#include <vector>

#include <opencv2/features2d.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/FeaturesCalls.hpp"
#include "kx/FeaturesGuards.hpp"

namespace kx::detectors {

using KeyPoints = std::vector<cv::KeyPoint>;

// Feature2D::detect(image, keypoints, mask = noArray()).
inline void detect(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<cv::Feature2D&> self(c, 0);
    Arg<const cv::_InputArray&> image(c, 1);
    Arg<KeyPoints&> keypoints(c, 2);
    if (c.count() == 3) {
        features::checkDetection(self.get(), image.get(), cv::noArray());
        return ret(c, KX_CALL(self.get().detect(image.get(), keypoints.get())));
    }
    Arg<const cv::_InputArray&> mask(c, 3);
    features::checkDetection(self.get(), image.get(), mask.get());
    return ret(c, KX_CALL(self.get().detect(image.get(), keypoints.get(), mask.get())));
}

// Feature2D::compute(image, keypoints, descriptors).
inline void compute(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::Feature2D&> self(c, 0);
    Arg<const cv::_InputArray&> image(c, 1);
    Arg<KeyPoints&> keypoints(c, 2);
    Arg<const cv::_OutputArray&> descriptors(c, 3);
    features::checkDescription(self.get(), image.get(), keypoints.get());
    return ret(c, KX_CALL(self.get().compute(image.get(), keypoints.get(), descriptors.get())));
}

// Feature2D::detectAndCompute(image, mask, keypoints, descriptors,
// useProvidedKeypoints = false): the given keypoints are described, or new
// ones detected.
inline void detectAndCompute(Call& c) {
    if (!counts(c, 5, 6)) return;
    Arg<cv::Feature2D&> self(c, 0);
    Arg<const cv::_InputArray&> image(c, 1);
    Arg<const cv::_InputArray&> mask(c, 2);
    Arg<KeyPoints&> keypoints(c, 3);
    Arg<const cv::_OutputArray&> descriptors(c, 4);
    const auto check = [&](bool provided) {
        if (provided) {
            features::checkMask(image.get(), mask.get());
            features::checkDescription(self.get(), image.get(), keypoints.get());
        } else {
            features::checkDetection(self.get(), image.get(), mask.get());
        }
    };
    if (c.count() == 5) {
        check(false);
        return ret(c, KX_CALL(self.get().detectAndCompute(image.get(), mask.get(), keypoints.get(), descriptors.get())));
    }
    Arg<bool> provided(c, 5);
    check(provided.get());
    return ret(c, KX_CALL(self.get().detectAndCompute(image.get(), mask.get(), keypoints.get(), descriptors.get(),
                                                      provided.get())));
}

// KeyPointsFilter::runByPixelsMask(keypoints, mask).
inline void runByPixelsMask(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<KeyPoints&> keypoints(c, 0);
    Arg<const cv::Mat&> mask(c, 1);
    features::checkPixelsMask(keypoints.get(), mask.get());
    return ret(c, KX_CALL(cv::KeyPointsFilter::runByPixelsMask(keypoints.get(), mask.get())));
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
