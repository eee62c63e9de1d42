// The checks that the passthroughs of photo's editing functions make before
// the call (listed in bindings/photo/editing.guards): seamless cloning and its
// relatives, and the stylisation filters.
//
// A check that follows the library's own path, making its calls, runs inside
// onTheLibrarysPath, which leaves an error of those calls to the
// call itself; the check refuses with its reason where it finds the fault.
#pragma once

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"
#include "bindings/core/matguards.hpp"

namespace bindings::photo {

// ---- cloning and stylisation ------------------------------------------------------------

inline int channelsOf(const cv::_InputArray& a) { return a.empty() ? 0 : a.channels(); }

// The cloning solver (seamless cloning, illumination change, texture
// flattening) solves the first three channel planes of the image it clones
// into: one of one or two channels is read past its planes.
// `name` is the image's parameter, as the function declares it.
inline void requireThreePlanes(const cv::_InputArray& a, const char* name) {
    if (const int cn = channelsOf(a); cn == 1 || cn == 2)
        refuse(refusal::kInvalidArgument,
               "%s has %d channels: the cloning solver solves three channel planes of it, past the planes it has",
               name, cn);
}
inline void requireSolvableImage(const cv::_InputArray& src, const auto&...) { requireThreePlanes(src, "src"); }
// seamlessClone(src, dst, mask, p, blend, flags) solves dst; mixed cloning of
// a four-channel image also aborts with a corrupted heap. The region it
// clones into is centred on p in int arithmetic, which wraps for p near
// either end of the int range, and is then taken as a view of dst, whose
// check wraps too (see core::regionWrapsOutside): the view lies outside dst,
// and its copy reads there.
namespace detail {
inline void requireCloneRegionInside(const cv::_InputArray& src, const cv::_InputArray& dst,
                                     const cv::_InputArray& mask, cv::Point p) {
    const cv::Mat source = src.getMat(), dest = dst.getMat(), given = mask.getMat();
    if (source.empty()) return;
    cv::Mat m;
    if (given.channels() > 1) cv::cvtColor(given, m, cv::COLOR_BGRA2GRAY);
    else m = given.empty() ? cv::Mat(source.size(), CV_8UC1, cv::Scalar(255)) : given;
    if (m.cols < 2 || m.rows < 2) return;  // the library refuses the inner region
    cv::Rect r = cv::boundingRect(m(cv::Rect(1, 1, m.cols - 2, m.rows - 2)));
    if (r.empty()) return;
    const auto wrapped = [](long long v) { return static_cast<int>(static_cast<unsigned>(v)); };
    const cv::Rect into(wrapped(0LL + p.x - r.width / 2), wrapped(0LL + p.y - r.height / 2), r.width, r.height);
    if (core::regionWrapsOutside(dest.dims, dest.rows, dest.cols, into))
        refuse(refusal::kInvalidArgument,
               "p (%d, %d) centres the mask's %dx%d region at (%d, %d) in int arithmetic, which wraps: the region's "
               "view lies outside the %dx%d dst, and seamlessClone reads there",
               p.x, p.y, r.width, r.height, into.x, into.y, dest.cols, dest.rows);
}
}  // namespace detail
inline void requireClonableImages(const cv::_InputArray& src, const cv::_InputArray& dst, const cv::_InputArray& mask,
                                  const cv::Point& p, const cv::_OutputArray&, int flags) {
    requireThreePlanes(dst, "dst");
    if (flags == cv::MIXED_CLONE && (channelsOf(src) == 4 || channelsOf(dst) == 4))
        refuse(refusal::kInvalidArgument,
               "flags MIXED_CLONE with src of %d channels and dst of %d: mixed cloning of four channels corrupts the "
               "heap; give three",
               channelsOf(src), channelsOf(dst));
    onTheLibrarysPath([&] {
        detail::requireCloneRegionInside(src, dst, mask, p);
    });
}

// Colour change reads three channels of every pixel: a source of another
// channel count is read past its pixels or left partly unread.
// colorChange(src, mask, dst[, red_mul[, green_mul[, blue_mul]]])
inline void requireThreeChannelSource(const cv::_InputArray& src, const auto&...) {
    const int cn = channelsOf(src);
    if (cn != 0 && cn != 3)
        refuse(refusal::kInvalidArgument,
               "src has %d channels: colorChange reads three channels of every pixel; give a three-channel image", cn);
}

// The stylisation filters take a four-channel source for a three-channel one
// and abort with a corrupted heap. edgePreservingFilter(src, dst, ...),
// pencilSketch(src, dst1, dst2, ...), stylization(src, dst, ...)
inline void requireNotFourChannels(const cv::_InputArray& src, const auto&...) {
    if (channelsOf(src) == 4)
        refuse(refusal::kInvalidArgument,
               "src has four channels: the stylisation filters take it for an image of three and corrupt the heap; "
               "give a three-channel image");
}

}  // namespace bindings::photo
