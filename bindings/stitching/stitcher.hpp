// The checks that the stitcher's run keys make before the call (listed in
// bindings/stitching/stitcher.guards), and the passthrough bodies of its
// enumerated settings (listed in bindings/stitching/stitcher.overrides).
//
// The library's stitcher dereferences its pipeline slots and indexes the
// images, cameras and image indices of its last run without checks: a run
// with a slot left empty, a composition without a consistent transform (a
// fresh stitcher, a failed estimate, a second composition that finds the
// seam images already released) and a transform whose index list points past
// its images all crash inside the library. Each run refuses those states
// before the call ("InvalidArgument" for an empty slot or a missing
// transform, "IndexOutOfRange" for lists shorter than what they describe).
//
// The run state is private to the stitcher and has no accessor, so it is
// read through member pointers to the members the library's header declares.
// The two enumerated settings are read and written through them too, as
// 32-bit words: the host may store any word (a value set as -1 reads back as
// 4294967295), which the library's inline accessors would load as an
// enumeration value that the enumeration cannot hold.
// This header is included by the stitcher's translation unit alone: it holds
// the explicit instantiations that form those member pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/stitching.hpp>

#include "bindings/runtime.hpp"

namespace bindings::stitching {

namespace detail {

// A member pointer to a private member, formed where access is not checked:
// in the template argument of an explicit instantiation.
template <typename Tag, typename Tag::type Member>
struct Expose {
    friend typename Tag::type memberOf(Tag) { return Member; }
};

#define KX_STITCHER_MEMBER(Tag, Type, name)                   \
    struct Tag {                                              \
        using type = Type cv::Stitcher::*;                    \
        friend type memberOf(Tag);                            \
    };                                                        \
    template struct Expose<Tag, &cv::Stitcher::name>;

KX_STITCHER_MEMBER(Images, std::vector<cv::UMat>, imgs_)
KX_STITCHER_MEMBER(SeamImages, std::vector<cv::UMat>, seam_est_imgs_)
KX_STITCHER_MEMBER(ImageSizes, std::vector<cv::Size>, full_img_sizes_)
KX_STITCHER_MEMBER(Cameras, std::vector<cv::detail::CameraParams>, cameras_)
KX_STITCHER_MEMBER(Indices, std::vector<int>, indices_)
KX_STITCHER_MEMBER(InterpolationFlags, cv::InterpolationFlags, interp_flags_)
KX_STITCHER_MEMBER(WaveCorrectKind, cv::detail::WaveCorrectKind, wave_correct_kind_)

#undef KX_STITCHER_MEMBER

template <typename Tag>
const auto& member(const cv::Stitcher& s) {
    return s.*memberOf(Tag{});
}

// The number of images a proxy of image sets gives the library (it reads
// every such proxy as a vector of device-side matrices).
inline std::size_t imageCount(const cv::_InputArray& images) {
    std::vector<cv::UMat> v;
    images.getUMatVector(v);
    return v.size();
}

}  // namespace detail

// A slot of the pipeline that `stage` dereferences.
inline void requireSlot(bool empty, const char* slot, const char* stage) {
    if (empty)
        refuse(refusal::kInvalidArgument, "the stitcher's %s is empty: its %s dereferences it; set one first", slot, stage);
}

// Registration dereferences the features finder and matcher, the estimator
// and the bundle adjuster.
inline void requireRegistrationSlots(cv::Stitcher& s) {
    requireSlot(s.featuresFinder().empty(), "featuresFinder", "registration");
    requireSlot(s.featuresMatcher().empty(), "featuresMatcher", "registration");
    requireSlot(s.estimator().empty(), "estimator", "registration");
    requireSlot(s.bundleAdjuster().empty(), "bundleAdjuster", "registration");
}

// Composition dereferences the warper, the exposure compensator, the seam
// finder and the blender.
inline void requireCompositionSlots(cv::Stitcher& s) {
    requireSlot(s.warper().empty(), "warper", "composition");
    requireSlot(s.exposureCompensator().empty(), "exposureCompensator", "composition");
    requireSlot(s.seamFinder().empty(), "seamFinder", "composition");
    requireSlot(s.blender().empty(), "blender", "composition");
}

// Registration reads one mask per image when masks are given.
inline void requireMasksFor(const cv::_InputArray& images, const cv::_InputArray& masks) {
    const std::size_t n = detail::imageCount(masks), given = detail::imageCount(images);
    if (n != 0 && n < given)
        refuse(refusal::kIndexOutOfRange, "%zu masks for %zu images: the registration reads one mask for each image", n,
               given);
}

// Composition of the images kept by the last transform. Without new images
// it composes the stored ones and reads a seam image, a size and a camera for
// each; with new images (as many as are stored, which the library asserts
// itself) it first picks the ones the index list names, then reads a size
// and a camera for each of those. With nothing stored, the blender is never
// prepared and blends nothing.
inline void requireTransform(const cv::Stitcher& s, const cv::_InputArray* images) {
    using namespace detail;
    const std::size_t stored = member<Images>(s).size();
    if (stored == 0)
        refuse(refusal::kInvalidArgument,
               "the stitcher holds no transform to compose with: composePanorama comes after a successful "
               "estimateTransform or setTransform");
    const std::size_t given = images ? imageCount(*images) : 0;
    const std::size_t sizes = member<ImageSizes>(s).size(), cameras = member<Cameras>(s).size();
    if (given == 0) {
        if (const std::size_t seams = member<SeamImages>(s).size(); seams < stored || sizes < stored || cameras < stored)
            refuse(refusal::kInvalidArgument,
                   "the stitcher's transform is not whole: %zu images but %zu seam images, %zu sizes and %zu cameras "
                   "(an estimate that failed, or a composition that released its seam images): estimate or set the "
                   "transform again",
                   stored, seams, sizes, cameras);
        return;
    }
    if (given != stored) return;  // the library refuses a different count
    const std::vector<int>& indices = member<Indices>(s);
    if (indices.empty())
        refuse(refusal::kInvalidArgument,
               "the stitcher's transform names none of its %zu images: composePanorama of images composes those its "
               "index list names",
               stored);
    for (std::size_t k = 0; k < indices.size(); ++k)
        if (const int i = indices[k]; i < 0 || static_cast<std::size_t>(i) >= stored)
            refuse(refusal::kIndexOutOfRange, "index %zu of the stitcher's transform, %d, is outside its %zu images", k, i,
                   stored);
    if (sizes < indices.size() || cameras < indices.size())
        refuse(refusal::kInvalidArgument,
               "the stitcher's transform is not whole: %zu sizes and %zu cameras for the %zu images it names", sizes,
               cameras, indices.size());
}

// setTransform picks the images its index list names and later composes them
// with one camera each: every index must name an image, and there must be a
// camera for each. Without an index list the library keeps every image: one
// camera each.
inline void requireTransformInputs(const cv::Stitcher&, const cv::_InputArray& images,
                                   const std::vector<cv::detail::CameraParams>& cameras) {
    if (const std::size_t n = detail::imageCount(images); cameras.size() < n)
        refuse(refusal::kIndexOutOfRange, "%zu cameras for %zu images: setTransform composes each image with a camera",
               cameras.size(), n);
}
inline void requireTransformInputs(const cv::Stitcher&, const cv::_InputArray& images,
                                   const std::vector<cv::detail::CameraParams>& cameras,
                                   const std::vector<int>& component) {
    if (component.empty())
        refuse(refusal::kInvalidArgument, "component is empty: setTransform keeps the images it names, and needs one");
    const std::size_t n = detail::imageCount(images);
    for (std::size_t k = 0; k < component.size(); ++k)
        if (const int i = component[k]; i < 0 || static_cast<std::size_t>(i) >= n)
            refuse(refusal::kIndexOutOfRange, "component[%zu] is %d, outside the %zu images", k, i, n);
    if (cameras.size() < component.size())
        refuse(refusal::kIndexOutOfRange,
               "%zu cameras for the %zu images component names: setTransform composes each with a camera",
               cameras.size(), component.size());
}

// estimateTransform(images[, masks]).
inline void requireRegistrable(cv::Stitcher& s, const cv::_InputArray&) { requireRegistrationSlots(s); }
inline void requireRegistrable(cv::Stitcher& s, const cv::_InputArray& images, const cv::_InputArray& masks) {
    requireRegistrationSlots(s);
    requireMasksFor(images, masks);
}

// composePanorama([images, ]pano).
inline void requireComposable(cv::Stitcher& s, const cv::_OutputArray&) {
    requireCompositionSlots(s);
    requireTransform(s, nullptr);
}
// Its policy reads nothing the stitcher kept, which images given replace;
// given none, it composes the kept ones, and reads the stitcher as a use.
inline void requireComposable(cv::Stitcher& s, const cv::_InputArray& images, const cv::_OutputArray&) {
    if (detail::imageCount(images) == 0) kx::kxCppAdmitAsUse(s);
    requireCompositionSlots(s);
    requireTransform(s, &images);
}

// stitch(images[, masks], pano): a successful registration leaves a
// consistent transform for the composition that follows within the same call.
inline void requireStitchable(cv::Stitcher& s, const cv::_InputArray&, const cv::_OutputArray&) {
    requireRegistrationSlots(s);
    requireCompositionSlots(s);
}
inline void requireStitchable(cv::Stitcher& s, const cv::_InputArray& images, const cv::_InputArray& masks,
                              const cv::_OutputArray&) {
    requireRegistrationSlots(s);
    requireCompositionSlots(s);
    requireMasksFor(images, masks);
}

// ---- the enumerated settings ------------------------------------------------------------

// The enumerated settings as words: the low 32 bits of the host's int64 in,
// the stored word taken unsigned out.
template <typename Tag>
void setSettingWord(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::Stitcher&> self(c, 0);
    const auto word = kxCppGetScalarValue<std::uint32_t>(c.input(1));
    auto& setting = self.get().*memberOf(Tag{});
    static_assert(sizeof setting == sizeof word);
    std::memcpy(&setting, &word, sizeof word);
}
template <typename Tag>
void settingWord(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::Stitcher&> self(c, 0);
    std::uint32_t word = 0;
    std::memcpy(&word, &(self.get().*memberOf(Tag{})), sizeof word);
    c.push(toHostScalar(word));
}

}  // namespace bindings::stitching
