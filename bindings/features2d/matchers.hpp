// Guards of the matcher and bag-of-words keys (bindings/features2d/matchers.guards),
// each called with the converted arguments before the call, and how the
// library copies a nearest-neighbour matcher.
#pragma once

#include <vector>

#include <opencv2/features2d.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/algebra.hpp"
#include "bindings/features2d/features.hpp"

// cv::FlannBasedMatcher's copy constructor copies none of its merged
// descriptors' start indices while it shares the trained index, so the copy
// reads before them at its next match; its copy assignment copies them.
// Every copy the library makes of one (the copy constructor key, elements of
// its host-side arrays copied in or handed out, elements a growing array
// relocates) is an instance of the runtime's copy templates for this class,
// made in the unit of the class's keys (bindings/features2d/matchers.bound),
// whose guard rows bring this header in before those instances. The trait is
// the runtime's, specialised here by its qualified name.
template <>
inline constexpr bool kx::kCopyByAssignment<cv::FlannBasedMatcher> = true;

namespace bindings::features2d {

// add(descriptors) of a matcher.
inline void requireAddable(const cv::DescriptorMatcher& m, const cv::_InputArray& descriptors) {
    checkMatcherAdd(m, descriptors);
}

// train() and match(...) of a matcher.
inline void requireTrainable(const cv::DescriptorMatcher& m, const auto&...) { checkMatcherTraining(m); }

// BOWImgDescriptorExtractor::setVocabulary(vocabulary), through the matcher.
inline void requireVocabularyMatcher(const cv::BOWImgDescriptorExtractor& b, const auto&...) {
    checkVocabularyMatcher(b);
}

// BOWImgDescriptorExtractor::compute2(image, keypoints, imgDescriptor).
inline void requireBagOfWords(const cv::BOWImgDescriptorExtractor& b, const cv::Mat& image,
                              const std::vector<cv::KeyPoint>& keypoints, const auto&...) {
    checkBagOfWords(b, image, keypoints);
}

// BOWKMeansTrainer(clusterCount[, termcrit[, attempts[, flags]]]): cluster
// runs kmeans with these, which it cannot read back, so criteria with which
// kmeans reads unset labels (bindings/core/algebra.hpp) are refused where
// the trainer is made. Omitted, they are the declaration's (no epsilon).
inline void requireClusteringCriteria(int, const cv::TermCriteria& termcrit = cv::TermCriteria(), int = 3,
                                      int flags = cv::KMEANS_PP_CENTERS) {
    if (core::leavesLabelsUnset(termcrit, flags)) invalid();
}

}  // namespace bindings::features2d
