// The checks that the passthroughs of photo's editing functions make before
// the call (listed in bindings/photo/editing.guards): seamless cloning and its
// relatives, and the stylisation filters.
#pragma once

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/matguards.hpp"

namespace bindings::photo {

// ---- cloning and stylisation ------------------------------------------------------------

inline int channelsOf(const cv::_InputArray& a) { return a.empty() ? 0 : a.channels(); }

// The cloning solver (seamless cloning, illumination change, texture
// flattening) solves the first three channel planes of the image it clones
// into: one of one or two channels is read past its planes.
inline bool underThreePlanes(const cv::_InputArray& a) {
    const int cn = channelsOf(a);
    return cn == 1 || cn == 2;
}
inline void requireSolvableImage(const cv::_InputArray& src, const auto&...) {
    if (underThreePlanes(src)) refuse(refusal::kInvalidArgument);
}
// seamlessClone(src, dst, mask, p, blend, flags) solves dst; mixed cloning of
// a four-channel image also aborts with a corrupted heap. The region it
// clones into is centred on p in int arithmetic, which wraps for p near
// either end of the int range, and is then taken as a view of dst, whose
// check wraps too (see core::regionWrapsOutside): the view lies outside dst,
// and its copy reads there.
namespace detail {
inline bool cloneRegionWrapsOutside(const cv::_InputArray& src, const cv::_InputArray& dst,
                                    const cv::_InputArray& mask, cv::Point p) {
    const cv::Mat source = src.getMat(), dest = dst.getMat(), given = mask.getMat();
    if (source.empty()) return false;
    cv::Mat m;
    if (given.channels() > 1) cv::cvtColor(given, m, cv::COLOR_BGRA2GRAY);
    else m = given.empty() ? cv::Mat(source.size(), CV_8UC1, cv::Scalar(255)) : given;
    if (m.cols < 2 || m.rows < 2) return false;  // the library refuses the inner region
    cv::Rect r = cv::boundingRect(m(cv::Rect(1, 1, m.cols - 2, m.rows - 2)));
    if (r.empty()) return false;
    const auto wrapped = [](long long v) { return static_cast<int>(static_cast<unsigned>(v)); };
    const cv::Rect into(wrapped(0LL + p.x - r.width / 2), wrapped(0LL + p.y - r.height / 2), r.width, r.height);
    return core::regionWrapsOutside(dest.dims, dest.rows, dest.cols, into);
}
}  // namespace detail
inline void requireClonableImages(const cv::_InputArray& src, const cv::_InputArray& dst, const cv::_InputArray& mask,
                                  const cv::Point& p, const cv::_OutputArray&, int flags) {
    if (underThreePlanes(dst)) refuse(refusal::kInvalidArgument);
    if (flags == cv::MIXED_CLONE && (channelsOf(src) == 4 || channelsOf(dst) == 4)) refuse(refusal::kInvalidArgument);
    arrays::refuseIf([&] { return detail::cloneRegionWrapsOutside(src, dst, mask, p); });
}

// Colour change reads three channels of every pixel: a source of another
// channel count is read past its pixels or left partly unread.
// colorChange(src, mask, dst[, red_mul[, green_mul[, blue_mul]]])
inline void requireThreeChannelSource(const cv::_InputArray& src, const auto&...) {
    const int cn = channelsOf(src);
    if (cn != 0 && cn != 3) refuse(refusal::kInvalidArgument);
}

// The stylisation filters take a four-channel source for a three-channel one
// and abort with a corrupted heap. edgePreservingFilter(src, dst, ...),
// pencilSketch(src, dst1, dst2, ...), stylization(src, dst, ...)
inline void requireNotFourChannels(const cv::_InputArray& src, const auto&...) {
    if (channelsOf(src) == 4) refuse(refusal::kInvalidArgument);
}

}  // namespace bindings::photo
