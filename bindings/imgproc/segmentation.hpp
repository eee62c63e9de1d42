// The checks that the passthroughs of imgproc's segmentation and labelling
// make before the call (listed in bindings/imgproc/segmentation.guards):
// connected components, the distance transform, the watershed and GrabCut.
//
// A check that follows the library's own path, making its calls, runs inside
// onTheLibrarysPath, which leaves an error of those calls to the
// call itself; the check refuses with its reason where it finds the fault.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::imgproc {

// ---- connected components ------------------------------------------------------------------

// The Spaghetti labelling (the default algorithm, CCL_BOLELLI and
// CCL_SPAGHETTI) reads the first row of an 8-bit image without pixels: with
// 8-connectivity of any such image, with 4-connectivity of one of no rows and
// some columns. Other images, depths, label types and connectivities the
// library labels or refuses itself. `connectivity` is null where the call
// takes the declaration's, 8.
namespace detail {
inline void requireLabellableImage(const cv::_InputArray& image, const int* connectivity, const int* ltype, int ccltype) {
    if (ccltype != cv::CCL_DEFAULT && ccltype != cv::CCL_BOLELLI && ccltype != cv::CCL_SPAGHETTI) return;
    if (connectivity && *connectivity != 8 && *connectivity != 4) return;
    if (ltype && *ltype != CV_16U && *ltype != CV_32S) return;
    const cv::Mat m = image.getMat();
    if (m.dims > 2 || (m.depth() != CV_8U && m.depth() != CV_8S) || !m.empty()) return;
    if (connectivity && *connectivity == 4 && !(m.rows == 0 && m.cols > 0)) return;
    refuse(refusal::kInvalidArgument,
           "image is an 8-bit image of %d rows and %d columns, without pixels: the Spaghetti labelling (ccltype %d) "
           "with connectivity %d reads its first row",
           m.rows, m.cols, ccltype, connectivity ? *connectivity : 8);
}
}  // namespace detail
// connectedComponents(image, labels, connectivity, ltype, ccltype)
inline void requireLabellableImage(const cv::_InputArray& image, const cv::_OutputArray&, int connectivity, int ltype,
                                   int ccltype) {
    detail::requireLabellableImage(image, &connectivity, &ltype, ccltype);
}
// connectedComponents(image, labels[, connectivity[, ltype]]), with the default algorithm
inline void requireLabellableImage(const cv::_InputArray& image, const cv::_OutputArray&, const auto&... given) {
    const int args[] = {given..., 0};
    detail::requireLabellableImage(image, sizeof...(given) > 0 ? &args[0] : nullptr,
                                   sizeof...(given) > 1 ? &args[1] : nullptr, cv::CCL_DEFAULT);
}
// connectedComponentsWithStats(image, labels, stats, centroids, ...): as above
inline void requireLabellableImageWithStats(const cv::_InputArray& image, const cv::_OutputArray& labels,
                                            const cv::_OutputArray&, const cv::_OutputArray&, const auto&... rest) {
    requireLabellableImage(image, labels, rest...);
}

// ---- distance transform -------------------------------------------------------------------

// distanceTransform(src, dst, labels, distanceType, maskSize, labelType) and
// distanceTransform(src, dst, distanceType, maskSize[, dstType]): the precise
// transform (mask size 0 with any distance type but L1 and C, which take the
// 3x3 mask, and without labels, which take the 5x5 one) reads the first
// distance of every row of its result, which a source of rows without
// columns makes without pixels (a null address). The 8-bit L1 transform (the
// short form with L1 and CV_8U) reads the first pixel of any source and
// writes its result's, which one without pixels does not have: a device
// matrix's result without pixels is the library's empty matrix, which fails
// its size check unless the source has neither rows nor columns. Sources of
// other types, other mask sizes and results of other kinds the library
// refuses itself.
namespace detail {
inline void requireTransformablePixels(const cv::_InputArray& src, const cv::_OutputArray& dst, int distanceType,
                                       int maskSize, bool labelled, bool bytes) {
    const cv::Mat image = src.getMat();
    const cv::_InputArray::KindFlag kind = dst.kind();
    if (image.type() != CV_8UC1 || dst.fixedType() || dst.fixedSize() ||
        (kind != cv::_InputArray::MAT && kind != cv::_InputArray::UMAT))
        return;
    if (bytes) {  // the 8-bit L1 transform
        if (image.total() == 0 && (kind == cv::_InputArray::MAT || image.size() == cv::Size()))
            refuse(refusal::kInvalidArgument,
                   "src is an 8-bit image of %d rows and %d columns, without pixels: the 8-bit L1 distanceTransform "
                   "reads its first pixel and writes the first of dst",
                   image.rows, image.cols);
        return;
    }
    const bool precise = maskSize == cv::DIST_MASK_PRECISE && distanceType != cv::DIST_L1 &&
                         distanceType != cv::DIST_C && !labelled;
    if (precise && kind == cv::_InputArray::MAT && image.dims <= 2 && image.rows > 0 && image.cols == 0)
        refuse(refusal::kInvalidArgument,
               "src of %d rows has no columns: the precise distanceTransform (maskSize DIST_MASK_PRECISE, distanceType "
               "%d) reads the first distance of every row of dst, which has none",
               image.rows, distanceType);
}
}  // namespace detail
inline void requireTransformablePixels(const cv::_InputArray& src, const cv::_OutputArray& dst,
                                       const cv::_OutputArray& labels, int distanceType, int maskSize, const auto&...) {
    onTheLibrarysPath([&] {
        detail::requireTransformablePixels(src, dst, distanceType, maskSize, labels.needed(), false);
    });
}
inline void requireTransformablePixels(const cv::_InputArray& src, const cv::_OutputArray& dst, int distanceType,
                                       int maskSize, const auto&... rest) {
    int dstType = CV_32F;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) dstType = std::get<0>(std::forward_as_tuple(rest...));
    const bool bytes = distanceType == cv::DIST_L1 && dstType == CV_8U;
    onTheLibrarysPath([&] {
        detail::requireTransformablePixels(src, dst, distanceType, maskSize, false, bytes);
    });
}

// ---- watershed ----------------------------------------------------------------------

// watershed(image, markers) draws a boundary around the markers first: along
// the first and last rows for every column, then at the first and last
// column of every row between. Markers without rows but with columns, or
// with more than two rows but no columns, are written there through their
// null address. Images and markers the library refuses (other types, other
// sizes) stay its own errors.
inline void requireMarkerBoundary(const cv::_InputArray& image, const cv::_InputOutputArray& markers) {
    onTheLibrarysPath([&] {
        const cv::Mat src = image.getMat(), dst = markers.getMat();
        if (src.type() != CV_8UC3 || dst.type() != CV_32SC1 || src.size() != dst.size()) return;
        const cv::Size s = src.size();
        if (s.height == 0 && s.width > 0)
            refuse(refusal::kInvalidArgument,
                   "markers of no rows and %d columns: watershed draws its boundary along their first and last rows, "
                   "which they do not have",
                   s.width);
        if (s.width == 0 && s.height > 2)
            refuse(refusal::kInvalidArgument,
                   "markers of %d rows and no columns: watershed draws its boundary at the first and last column of "
                   "the rows between the first and the last, which they do not have",
                   s.height);
    });
}

// ---- segmentation ------------------------------------------------------------------------

// A mode outside the four of the library skips both the initialisation of the
// models and the check of the mask, which are then used all the same. An
// omitted mode is the declaration's evaluation.
// grabCut(img, mask, rect, bgdModel, fgdModel, iterCount[, mode])
inline void requireSegmentationMode(const cv::_InputArray&, const auto&...) {}
inline void requireSegmentationMode(const cv::_InputArray&, const cv::_InputOutputArray&, const cv::Rect&,
                                    const cv::_InputOutputArray&, const cv::_InputOutputArray&, int, int mode) {
    if (mode < cv::GC_INIT_WITH_RECT || mode > cv::GC_EVAL_FREEZE_MODEL)
        refuse(refusal::kInvalidArgument,
               "mode %d is none of grabCut's four, GC_INIT_WITH_RECT (%d) to GC_EVAL_FREEZE_MODEL (%d): with another "
               "the models and the mask are used without being set up or checked",
               mode, cv::GC_INIT_WITH_RECT, cv::GC_EVAL_FREEZE_MODEL);
}

}  // namespace bindings::imgproc
