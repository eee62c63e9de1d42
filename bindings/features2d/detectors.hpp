// Passthrough bodies of the feature detector keys that the uniform binding
// rules do not cover (listed in bindings/features2d/detectors.overrides).
// Each runs inside kx::runPassThrough, tests its own input count and
// converts its inputs in input order before any check of their values.
#pragma once

#include <limits>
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
inline void requireAffineViews(const cv::Ptr<cv::Feature2D>& backend, int maxTilt = 5, int minTilt = 0,
                               float tiltStep = 1.4142135f, float rotateStepBase = 72) {
    features::checkPointer(backend);
    if (!(minTilt < maxTilt && tiltStep > 0 && rotateStepBase > 0)) return;
    if (detail::affineViews(maxTilt, minTilt, tiltStep, rotateStepBase) > std::numeric_limits<int>::max())
        refuse(refusal::kInvalidSize);
}

}  // namespace kx::detectors
