// The checks that the calibrator and merger keys make before the call
// (listed in bindings/photo/hdr.guards).
//
// The library's radiance methods assume more of the exposure series than they
// test:
// - without a response curve, the Debevec and Robertson mergers build a linear
//   one by writing three channels into every entry of a curve of the series'
//   channel count: past its end for one- or two-channel series, leaving a
//   channel uninitialised for four; the Robertson calibrator indexes its
//   curves as three-channel whatever the series, and writes past them for one
//   or two channels (four it rejects itself; one rule covers all three);
// - the Debevec calibrator places its samples by the image size, dividing by
//   the height on a grid and drawing from an empty range at random, and the
//   Debevec merger crashes on empty images;
// - the Debevec calibrator's smoothness equations can overflow (below).
// Such series are refused before the call; everything else is left to the
// library's own checks.
#pragma once

#include <cmath>
#include <vector>

#include <opencv2/photo.hpp>

#include "bindings/photo/series.hpp"
#include "bindings/runtime.hpp"

namespace bindings::photo {

// The series' images are three-channel (a series the library cannot read, or
// an empty one, is left to the library's report); `who` names what needs it.
inline void requireThreeChannels(const std::vector<cv::Mat>& images, const char* who) {
    if (!images.empty() && images[0].channels() != 3)
        refuse(refusal::kInvalidArgument,
               "the images of src have %d channels: %s works on response curves of three channels; give "
               "three-channel images",
               images[0].channels(), who);
}

inline void requireNonEmptyImages(const std::vector<cv::Mat>& images, const char* who) {
    if (!images.empty() && images[0].empty())
        refuse(refusal::kEmptyArray, "the first image of src is empty: %s needs images with pixels", who);
}

// The Debevec calibrator solves its data and smoothness equations by
// singular value decomposition, LAPACK's for every series: the smoothness
// equations hold lambda and -2 lambda times the hat weights (up to 128), in
// float, and where those products overflow (a lambda from about 1.33e36 on,
// or an infinite one) LAPACK's error handler ends the process on the
// infinities. The library's checks of the series and of its sample grid come
// first; a NaN lambda the decomposition takes (and returns NaN).
namespace detail {
inline bool smoothnessOverflows(const cv::CalibrateDebevec& calibrator, const cv::_InputArray& src,
                                const cv::_InputArray& times) {
    const float lambda = calibrator.getLambda(), peak = 128.f;
    if (!std::isinf(lambda * peak) && !std::isinf(-2 * lambda * peak)) return false;
    const std::vector<cv::Mat> images = seriesOf(src);
    const cv::Mat t = matrixOf(times);
    if (images.empty() || images.size() != t.total() || images[0].depth() != CV_8U || t.type() != CV_32FC1) return false;
    for (const cv::Mat& m : images)
        if (m.size() != images[0].size() || m.type() != images[0].type()) return false;
    const int samples = calibrator.getSamples(), rows = images[0].rows, cols = images[0].cols;
    if (calibrator.getRandom()) return samples >= 0;
    const int across = static_cast<int>(std::sqrt(static_cast<double>(samples) * cols / rows));
    if (!(0 < across && across <= cols)) return false;
    const int down = samples / across;
    return 0 < down && down <= rows;
}
}  // namespace detail

// What a calibrator's process needs of the series, by the calibrator's class.
inline void requireCalibratable(const cv::CalibrateCRF& calibrator, const cv::_InputArray& src,
                                const cv::_OutputArray&, const cv::_InputArray& times) {
    if (dynamic_cast<const cv::CalibrateRobertson*>(&calibrator) != nullptr)
        requireThreeChannels(seriesOf(src), "the Robertson calibrator");
    if (const auto* debevec = dynamic_cast<const cv::CalibrateDebevec*>(&calibrator)) {
        requireNonEmptyImages(seriesOf(src), "the Debevec calibrator");
        if (detail::smoothnessOverflows(*debevec, src, times))
            refuse(refusal::kInvalidArgument,
                   "lambda %g of the Debevec calibrator overflows its smoothness equations in float (times hat weights "
                   "up to 128), and LAPACK's decomposition ends the process on the infinities: keep lambda below "
                   "about 1.3e36",
                   static_cast<double>(debevec->getLambda()));
    }
}

// What a merger's process needs of the series; `response` is null for the
// forms without one.
inline void checkMerge(const cv::MergeExposures& merger, const cv::_InputArray& src, const cv::_InputArray* response) {
    const bool debevec = dynamic_cast<const cv::MergeDebevec*>(&merger) != nullptr;
    if (!debevec && dynamic_cast<const cv::MergeRobertson*>(&merger) == nullptr) return;
    const std::vector<cv::Mat> images = seriesOf(src);
    if (debevec) requireNonEmptyImages(images, "the Debevec merger");
    if (response == nullptr || matrixOf(*response).empty())
        requireThreeChannels(images, debevec ? "the Debevec merger without a response" : "the Robertson merger without a response");
}

// process(src, dst, times[, response]) of a merger, or of the interface,
// which runs the merger's own process.
inline void requireMergeable(const cv::MergeExposures& merger, const cv::_InputArray& src, const cv::_OutputArray&,
                             const cv::_InputArray&) {
    checkMerge(merger, src, nullptr);
}
inline void requireMergeable(const cv::MergeExposures& merger, const cv::_InputArray& src, const cv::_OutputArray&,
                             const cv::_InputArray&, const cv::_InputArray& response) {
    checkMerge(merger, src, &response);
}

}  // namespace bindings::photo
