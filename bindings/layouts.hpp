// Where the bound classes that hold matrix headers lay them out (kx::Headers,
// kx/Headers.hpp), seen by every unit that reads or makes their handles
// (through the generated class table). A use of such an object, and every
// copy the library makes of it, checks that the headers that view storage
// they do not own still view live storage; a class with header members and
// no entry here does not build.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/stitching.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/timelapsers.hpp>
#include <opencv2/video/tracking.hpp>

#include <string_view>
#include <tuple>
#include <vector>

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
// trains on is always its own. Its calls only read what it keeps (kOnlyReads),
// as the trainers', the extractor's and the stitcher's do.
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
    static constexpr bool kOnlyReads = true;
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
struct Headers<cv::FlannBasedMatcher> : Headers<cv::DescriptorMatcher> {
    // Its train copies the kept headers into the merged descriptors.
    static constexpr std::string_view kOwn[] = {"mergedDescriptors.mergedDescriptors"};
};

// A bag-of-words trainer holds the descriptors its add was given; an
// extractor the vocabulary it was set (both kept inputs).
template <>
struct Headers<cv::BOWTrainer> {
    static constexpr bool kLaysOut = true;
    static constexpr bool kOnlyReads = true;
    static detail::HeaderList of(const cv::BOWTrainer& t) noexcept {
        detail::HeaderList l;
        detail::addRun(l, t.getDescriptors());
        return l;
    }
};
template <>
struct Headers<cv::BOWKMeansTrainer> : Headers<cv::BOWTrainer> {};
// An extractor matches with the matcher it was made with, which the host may
// hold as well: a use of the extractor reads what that matcher holds and
// kept, and its vocabulary is added to that matcher, which OpenCV clears
// first (the matcher then keeps the vocabulary alone).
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
    static constexpr bool kOnlyReads = true;
    static detail::HeaderList of(const cv::BOWImgDescriptorExtractor& e) noexcept {
        return detail::headersOf(e.getVocabulary());
    }
    static std::tuple<const std::shared_ptr<cv::DescriptorMatcher>*> held(const cv::BOWImgDescriptorExtractor& e) noexcept {
        return {&detail::ExtractorMatcher::of(e)};
    }
    static const std::shared_ptr<cv::DescriptorMatcher>& alsoKeptBy(const cv::BOWImgDescriptorExtractor& e) noexcept {
        return detail::ExtractorMatcher::of(e);
    }
    static constexpr Kept kAlsoKept = Kept::Forgets;
};

// Classes whose header members only their own methods fill, with data of
// their own: an analysis's results, a blender's or a time-lapser's canvas,
// a bundle adjuster's refinement mask (set as a clone) and parameters.
template <>
struct Headers<cv::LDA> : detail::OwnHeadersOnly {
    static constexpr std::string_view kOwn[] = {"_eigenvectors", "_eigenvalues"};
};
template <>
struct Headers<cv::detail::Blender> : detail::OwnHeadersOnly {
    static constexpr std::string_view kOwn[] = {"dst_", "dst_mask_"};
};
template <>
struct Headers<cv::detail::Timelapser> : detail::OwnHeadersOnly {
    static constexpr std::string_view kOwn[] = {"dst_"};
};
template <>
struct Headers<cv::detail::TimelapserCrop> : detail::OwnHeadersOnly {
    static constexpr std::string_view kOwn[] = {"dst_"};
};
template <>
struct Headers<cv::detail::BundleAdjusterBase> : detail::OwnHeadersOnly {
    static constexpr std::string_view kOwn[] = {"refinement_mask_", "cam_params_"};
};

// A stitcher keeps the images its calls are given as device-side headers
// (registry/policies.tsv), which its later calls read: a use checks them
// where they lie. The masks it is given are read within the call alone; the
// rest (features, matches, cameras, its own masks and images) it computes or
// clones. Its bundle adjuster and blender hold headers, and its estimator
// may be a bundle adjuster: a use reaches them too.
namespace detail {
// The stitcher's images and components (private members, reached in
// bindings/stitching/layouts.cpp).
const std::vector<cv::UMat>& stitcherImages(const cv::Stitcher& s) noexcept;
std::tuple<const std::shared_ptr<cv::detail::BundleAdjusterBase>*, const std::shared_ptr<cv::detail::Estimator>*,
           const std::shared_ptr<cv::detail::Blender>*>
stitcherComponents(const cv::Stitcher& s) noexcept;
}  // namespace detail
template <>
struct Headers<cv::Stitcher> {
    static constexpr bool kLaysOut = true;
    static constexpr bool kOnlyReads = true;
    static detail::HeaderList of(const cv::Stitcher& s) noexcept {
        detail::HeaderList l;
        detail::addRun(l, detail::stitcherImages(s));
        return l;
    }
    static constexpr std::string_view kOwn[] = {"matching_mask_",  "features_[].descriptors", "pairwise_matches_[].H",
                                                "seam_est_imgs_",  "cameras_[].R",            "cameras_[].t",
                                                "result_mask_"};
    static constexpr std::string_view kUnread[] = {"masks_"};
    static auto held(const cv::Stitcher& s) noexcept { return detail::stitcherComponents(s); }
};

// ---- what the state of a keeping object behind an interface shares -------------------

// A training set's samples, responses, sample index (before any split),
// weights and variable types: what create was given, where OpenCV kept it
// as it was rather than converting or transposing it. It is not whole: once
// a split, the train index answers for the sample index, which stays.
template <>
struct KeptState<cv::ml::TrainData> {
    static void of(const cv::ml::TrainData& d, std::vector<detail::Span>& out) {
        for (const cv::Mat& m : {d.getSamples(), d.getResponses(), d.getTrainSampleIdx(), d.getSampleWeights(), d.getVarType()})
            out.push_back(detail::matView(&m));
    }
};
// An SVM's and a tree's setters keep one matrix each, which no other member
// shares: their readers say all the state holds (kWhole), so a train that
// released it (a nu-SVC's weights) leaves nothing to depend on.
template <>
struct KeptState<cv::ml::SVM> {
    static constexpr bool kWhole = true;
    static void of(const cv::ml::SVM& m, std::vector<detail::Span>& out) {
        const cv::Mat w = m.getClassWeights();
        out.push_back(detail::matView(&w));
    }
};
template <>
struct KeptState<cv::ml::DTrees> {
    static constexpr bool kWhole = true;
    static void of(const cv::ml::DTrees& m, std::vector<detail::Span>& out) {
        const cv::Mat p = m.getPriors();
        out.push_back(detail::matView(&p));
    }
};

}  // namespace kx
