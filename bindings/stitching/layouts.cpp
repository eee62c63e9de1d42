// The stitcher's images, a private member its layout reads
// (bindings/layouts.hpp): named through an explicit instantiation, which may
// name a private member, once in the program.
#include <vector>

#include <opencv2/stitching.hpp>

#include "bindings/layouts.hpp"

namespace {
struct StitcherImages {
    using Member = std::vector<cv::UMat> cv::Stitcher::*;
    friend Member memberOf(StitcherImages) noexcept;
};
template <typename Tag, typename Tag::Member M>
struct Named {
    friend typename Tag::Member memberOf(Tag) noexcept { return M; }
};
template struct Named<StitcherImages, &cv::Stitcher::imgs_>;
}  // namespace

const std::vector<cv::UMat>& kx::detail::stitcherImages(const cv::Stitcher& s) noexcept {
    return s.*memberOf(StitcherImages{});
}
