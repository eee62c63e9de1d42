// Where the bound classes that hold matrix headers lay them out (kx::Headers,
// kx/Headers.hpp), seen by every unit that reads or makes their handles
// (through the generated class table). A use of such an object, and every
// copy the library makes of it, checks that the headers that view storage
// they do not own still view live storage; a class with header members and
// no entry here does not build.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/stitching.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/timelapsers.hpp>
#include <opencv2/video/tracking.hpp>

#include "kx/Headers.hpp"
#include "wrappers/nuImage2D.hpp"
#include "wrappers/nuImage3D.hpp"

namespace kx {

namespace detail {
template <typename... M>
HeaderList headersOf(const M&... members) noexcept {
    HeaderList l;
    (addHeader(l, members), ...);
    return l;
}
}  // namespace detail

// Classes whose public matrix members the host assigns (their "DM/?set"
// keys): the object's own calls read and write the storage those headers
// view, and a copy of the object copies or clones them.
template <>
struct Headers<cv::KalmanFilter> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const cv::KalmanFilter& k) noexcept {
        return detail::headersOf(k.statePre, k.statePost, k.transitionMatrix, k.controlMatrix, k.measurementMatrix,
                                 k.processNoiseCov, k.measurementNoiseCov, k.errorCovPre, k.gain, k.errorCovPost,
                                 k.temp1, k.temp2, k.temp3, k.temp4, k.temp5);
    }
};
template <>
struct Headers<cv::PCA> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const cv::PCA& p) noexcept {
        return detail::headersOf(p.eigenvectors, p.eigenvalues, p.mean);
    }
};
template <>
struct Headers<cv::SVD> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const cv::SVD& s) noexcept { return detail::headersOf(s.u, s.w, s.vt); }
};
// A camera's copy clones R and t, reading what they view.
template <>
struct Headers<cv::detail::CameraParams> {
    static constexpr bool kLaysOut = true;
    static constexpr bool kCopyReads = true;
    static detail::HeaderList of(const cv::detail::CameraParams& c) noexcept { return detail::headersOf(c.R, c.t); }
};
template <>
struct Headers<cv::HOGDescriptor> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const cv::HOGDescriptor& h) noexcept { return detail::headersOf(h.oclSvmDetector); }
};

// Our image wrappers hold one matrix, made with data of its own; the host
// may assign it.
template <typename T>
struct Headers<nuImage2D<T>> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const nuImage2D<T>& i) noexcept { return detail::headersOf(i.OCVMat); }
};
template <typename T>
struct Headers<nuImage3D<T>> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const nuImage3D<T>& i) noexcept { return detail::headersOf(i.OCVMat); }
};

// A matcher's train collections hold the descriptors its add was given, as
// headers (the matcher keeps that input: registry/policies.tsv); its host
// reads them through getTrainDescriptors. The merged copy a FLANN matcher
// trains on is always its own.
namespace detail {
struct MatcherCollections : cv::DescriptorMatcher {
    static const std::vector<cv::Mat>& mats(const cv::DescriptorMatcher& m) noexcept {
        return m.*(&MatcherCollections::trainDescCollection);
    }
    static const std::vector<cv::UMat>& umats(const cv::DescriptorMatcher& m) noexcept {
        return m.*(&MatcherCollections::utrainDescCollection);
    }
};
}  // namespace detail
template <>
struct Headers<cv::DescriptorMatcher> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const cv::DescriptorMatcher& m) noexcept {
        detail::HeaderList l;
        detail::addRun(l, detail::MatcherCollections::mats(m));
        detail::addRun(l, detail::MatcherCollections::umats(m));
        return l;
    }
};
template <>
struct Headers<cv::BFMatcher> : Headers<cv::DescriptorMatcher> {};
template <>
struct Headers<cv::FlannBasedMatcher> : Headers<cv::DescriptorMatcher> {};

// A bag-of-words trainer holds the descriptors its add was given; an
// extractor the vocabulary it was set (both kept inputs).
template <>
struct Headers<cv::BOWTrainer> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const cv::BOWTrainer& t) noexcept {
        detail::HeaderList l;
        detail::addRun(l, t.getDescriptors());
        return l;
    }
};
template <>
struct Headers<cv::BOWKMeansTrainer> : Headers<cv::BOWTrainer> {};
// An extractor's vocabulary is added to its matcher too, which the host may
// hold as well: that matcher keeps what the extractor keeps.
namespace detail {
struct ExtractorMatcher : cv::BOWImgDescriptorExtractor {
    static const cv::Ptr<cv::DescriptorMatcher>& of(const cv::BOWImgDescriptorExtractor& e) noexcept {
        return e.*(&ExtractorMatcher::dmatcher);
    }
};
}  // namespace detail
template <>
struct Headers<cv::BOWImgDescriptorExtractor> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const cv::BOWImgDescriptorExtractor& e) noexcept {
        return detail::headersOf(e.getVocabulary());
    }
    static std::shared_ptr<const cv::DescriptorMatcher> keepsAlsoIn(const cv::BOWImgDescriptorExtractor& e) noexcept {
        return detail::ExtractorMatcher::of(e);
    }
};

// Classes whose header members only their own methods fill, with data of
// their own: an analysis's results, a blender's or a time-lapser's canvas,
// a bundle adjuster's refinement mask (set as a clone) and parameters.
template <>
struct Headers<cv::LDA> : detail::OwnHeadersOnly {};
template <>
struct Headers<cv::detail::Blender> : detail::OwnHeadersOnly {};
template <>
struct Headers<cv::detail::Timelapser> : detail::OwnHeadersOnly {};
template <>
struct Headers<cv::detail::TimelapserCrop> : detail::OwnHeadersOnly {};
template <>
struct Headers<cv::detail::BundleAdjusterBase> : detail::OwnHeadersOnly {};
// A stitcher's private state: its images are the inputs of the calls that
// keep them (registry/policies.tsv), which the stitcher depends on; the rest
// (features, matches, cameras, masks) it computes or clones.
template <>
struct Headers<cv::Stitcher> : detail::OwnHeadersOnly {};

}  // namespace kx
