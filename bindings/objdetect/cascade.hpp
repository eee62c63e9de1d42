// Passthrough bodies of the cascade classifier keys that the uniform binding
// rules do not cover (listed in bindings/objdetect/cascade.overrides).
#pragma once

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

}  // namespace kx::cascade
