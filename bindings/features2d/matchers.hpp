// Passthrough bodies of the matcher and bag-of-words keys that the uniform
// binding rules do not cover (listed in bindings/features2d/matchers.overrides).
// Each runs inside kx::runPassThrough, tests its own input count and
// converts its inputs in input order before any check of their values.
#pragma once

#include <vector>

#include <opencv2/features2d.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/FeaturesCalls.hpp"
#include "kx/FeaturesGuards.hpp"

namespace kx {

// cv::FlannBasedMatcher's copy constructor copies none of its merged
// descriptors' start indices while it shares the trained index, so the copy
// reads before them at its next match; its copy assignment copies them.
// Every copy the library makes of one (the copy constructor key, elements of
// its host-side arrays copied in or handed out, elements a growing array
// relocates) is an instance of the runtime's copy templates for this class,
// made in the unit of the class's keys (bindings/features2d/matchers.bound),
// whose rows bring this header in before those instances.
template <>
inline constexpr bool kCopyByAssignment<cv::FlannBasedMatcher> = true;

}  // namespace kx

namespace kx::matchers {

using Matches = std::vector<cv::DMatch>;

// add(descriptors) of a matcher class M.
template <typename M>
void add(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<M&> self(c, 0);
    Arg<const cv::_InputArray&> descriptors(c, 1);
    features::checkMatcherAdd(self.get(), descriptors.get());
    return ret(c, KX_CALL(self.get().add(descriptors.get())));
}

// train() of a matcher class M.
template <typename M>
void train(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<M&> self(c, 0);
    features::checkMatcherTraining(self.get());
    return ret(c, KX_CALL(self.get().train()));
}

// DescriptorMatcher::match(query, train, matches, mask = noArray()).
inline void matchPair(Call& c) {
    if (!counts(c, 4, 5)) return;
    Arg<cv::DescriptorMatcher&> self(c, 0);
    Arg<const cv::_InputArray&> query(c, 1);
    Arg<const cv::_InputArray&> trainDescriptors(c, 2);
    Arg<Matches&> matches(c, 3);
    if (c.count() == 4) {
        features::checkMatcherTraining(self.get());
        return ret(c, KX_CALL(self.get().match(query.get(), trainDescriptors.get(), matches.get())));
    }
    Arg<const cv::_InputArray&> mask(c, 4);
    features::checkMatcherTraining(self.get());
    return ret(c, KX_CALL(self.get().match(query.get(), trainDescriptors.get(), matches.get(), mask.get())));
}

// DescriptorMatcher::match(query, matches, masks = noArray()), against the
// matcher's own train collection.
inline void matchCollection(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<cv::DescriptorMatcher&> self(c, 0);
    Arg<const cv::_InputArray&> query(c, 1);
    Arg<Matches&> matches(c, 2);
    if (c.count() == 3) {
        features::checkMatcherTraining(self.get());
        return ret(c, KX_CALL(self.get().match(query.get(), matches.get())));
    }
    Arg<const cv::_InputArray&> masks(c, 3);
    features::checkMatcherTraining(self.get());
    return ret(c, KX_CALL(self.get().match(query.get(), matches.get(), masks.get())));
}

// BOWImgDescriptorExtractor::setVocabulary(vocabulary), through the matcher.
inline void setVocabulary(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::BOWImgDescriptorExtractor&> self(c, 0);
    Arg<const cv::Mat&> vocabulary(c, 1);
    features::checkVocabularyMatcher(self.get());
    return ret(c, KX_CALL(self.get().setVocabulary(vocabulary.get())));
}

// BOWImgDescriptorExtractor::compute2(image, keypoints, imgDescriptor).
inline void computeBagOfWords(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::BOWImgDescriptorExtractor&> self(c, 0);
    Arg<const cv::Mat&> image(c, 1);
    Arg<std::vector<cv::KeyPoint>&> keypoints(c, 2);
    Arg<cv::Mat&> descriptor(c, 3);
    features::checkBagOfWords(self.get(), image.get(), keypoints.get());
    return ret(c, KX_CALL(self.get().compute2(image.get(), keypoints.get(), descriptor.get())));
}

}  // namespace kx::matchers
