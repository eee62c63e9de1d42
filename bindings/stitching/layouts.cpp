// The stitcher's images and components, private members its layout reads
// (bindings/layouts.hpp): named through explicit instantiations, which may
// name private members, once in the program.
#include <memory>
#include <tuple>
#include <vector>

#include <opencv2/stitching.hpp>

#include "bindings/layouts.hpp"

namespace {
// The friend declaration lets argument-dependent lookup find memberOf through the tag; its body
// comes from the Named instantiation for that tag.
struct StitcherImages {
    using Member = std::vector<cv::UMat> cv::Stitcher::*;
    friend Member memberOf(StitcherImages) noexcept;
};
template <typename Tag, typename Tag::Member M>
struct Named {
    // Defined as a friend, so each instantiation of Named emits an ordinary function for its tag;
    // a second one for the same tag would redefine it.
    friend typename Tag::Member memberOf(Tag) noexcept { return M; }
};
// Without this instantiation memberOf(StitcherImages) stays declared but undefined, and the
// accessor below fails to link.
template struct Named<StitcherImages, &cv::Stitcher::imgs_>;

struct StitcherAdjuster {
    using Member = cv::Ptr<cv::detail::BundleAdjusterBase> cv::Stitcher::*;
    friend Member memberOf(StitcherAdjuster) noexcept;
};
template struct Named<StitcherAdjuster, &cv::Stitcher::bundle_adjuster_>;
struct StitcherEstimator {
    using Member = cv::Ptr<cv::detail::Estimator> cv::Stitcher::*;
    friend Member memberOf(StitcherEstimator) noexcept;
};
template struct Named<StitcherEstimator, &cv::Stitcher::estimator_>;
struct StitcherBlender {
    using Member = cv::Ptr<cv::detail::Blender> cv::Stitcher::*;
    friend Member memberOf(StitcherBlender) noexcept;
};
template struct Named<StitcherBlender, &cv::Stitcher::blender_>;
}  // namespace

// The reference is to the stitcher's own vector: it must not outlive s.
const std::vector<cv::UMat>& kx::detail::stitcherImages(const cv::Stitcher& s) noexcept {
    return s.*memberOf(StitcherImages{});
}

std::tuple<const std::shared_ptr<cv::detail::BundleAdjusterBase>*, const std::shared_ptr<cv::detail::Estimator>*,
           const std::shared_ptr<cv::detail::Blender>*>
kx::detail::stitcherComponents(const cv::Stitcher& s) noexcept {
    // Addresses of the slots themselves, so no ownership is taken and an empty slot still gives a
    // non-null pointer, to an empty shared pointer.
    return {&(s.*memberOf(StitcherAdjuster{})), &(s.*memberOf(StitcherEstimator{})), &(s.*memberOf(StitcherBlender{}))};
}
