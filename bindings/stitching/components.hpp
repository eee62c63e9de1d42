// The checks that the pipeline components' keys make before the call (listed
// in bindings/stitching/components.guards).
//
// The library's blender writes each fed image into its destination by row
// and column offsets that it never checks, and its seam finders index the
// corner and mask lists by the images and read each mask over its image's
// area. Both are refused before the call when the input would make them read
// or write outside what they hold.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>

#include "bindings/runtime.hpp"

namespace bindings::stitching {

// The destination a blender keeps between prepare and blend (protected
// members of the library's class).
struct BlenderDestination : cv::detail::Blender {
    static const cv::UMat& image(const cv::detail::Blender& b) { return b.*(&BlenderDestination::dst_); }
    static const cv::UMat& mask(const cv::detail::Blender& b) { return b.*(&BlenderDestination::dst_mask_); }
    static const cv::Rect& region(const cv::detail::Blender& b) { return b.*(&BlenderDestination::dst_roi_); }
};

// The plain blender's feed writes the image at `tl` into the destination
// that prepare made, without bounds: fed before prepare or after blend (no
// destination), at a corner that puts the image outside the prepared region,
// or with a mask smaller than the image, it writes or reads outside its
// buffers. The blenders the host can make are the plain one (the other kinds
// live inside shared pointers no adaptor reaches).
inline void requireFeedable(const cv::detail::Blender& b, const cv::_InputArray& img, const cv::_InputArray& mask,
                            cv::Point tl) {
    if (typeid(b) != typeid(cv::detail::Blender)) return;
    const cv::Mat image = img.getMat();
    if (image.dims > 2 || image.empty()) return;  // the library copies no row then
    const cv::UMat& dst = BlenderDestination::image(b);
    const cv::UMat& dstMask = BlenderDestination::mask(b);
    const cv::Rect& roi = BlenderDestination::region(b);
    if (dst.empty() || dst.type() != CV_16SC3 || dst.size() != roi.size() || dstMask.type() != CV_8U ||
        dstMask.size() != roi.size())
        refuse(refusal::kInvalidArgument,
               "the blender has no destination to feed: feed comes after prepare and before blend");
    const std::int64_t x0 = tl.x, y0 = tl.y;
    if (x0 < roi.x || y0 < roi.y || x0 + image.cols > std::int64_t{roi.x} + roi.width ||
        y0 + image.rows > std::int64_t{roi.y} + roi.height)
        refuse(refusal::kIndexOutOfRange,
               "img of %dx%d at tl (%d, %d) reaches outside the region the blender was prepared for, %dx%d at (%d, %d)",
               image.cols, image.rows, tl.x, tl.y, roi.width, roi.height, roi.x, roi.y);
    const cv::Mat m = mask.getMat();
    if (m.dims > 2 || m.rows != image.rows || m.cols != image.cols)
        refuse(refusal::kInvalidArgument, "mask of %dx%d (%d dimensions) is not the size of img, %dx%d: the blender reads it over the image",
               m.cols, m.rows, m.dims, image.cols, image.rows);
}

// The seam finders read a corner and a mask for every image, and each mask
// over its image's area as 8-bit values.
inline void requireSeamInputs(const cv::detail::SeamFinder&, const std::vector<cv::UMat>& src,
                              const std::vector<cv::Point>& corners, const std::vector<cv::UMat>& masks) {
    if (corners.size() < src.size() || masks.size() < src.size())
        refuse(refusal::kIndexOutOfRange,
               "%zu corners and %zu masks for %zu images of src: the seam finder reads a corner and a mask for each "
               "image",
               corners.size(), masks.size(), src.size());
    for (std::size_t i = 0; i < src.size(); ++i)
        if (masks[i].type() != CV_8U || masks[i].dims > 2 || masks[i].size() != src[i].size())
            refuse(refusal::kInvalidArgument,
                   "masks[%zu] is %dx%d of type %d (%d dimensions) where src[%zu] is %dx%d: the seam finder reads "
                   "each mask over its image as 8-bit values",
                   i, masks[i].cols, masks[i].rows, masks[i].type(), masks[i].dims, i, src[i].cols, src[i].rows);
}

}  // namespace bindings::stitching
