// The checks that the passthroughs of photo's denoising functions make before
// the call (listed in bindings/photo/denoising.guards), and the body of the
// total-variation denoising (listed in bindings/photo/denoising.overrides),
// which runs inside kx::runPassThrough, tests its own input count, converts
// its inputs in parameter order and checks their values only then, before the
// library is called.
//
// A check that follows the library's own path, making its calls, runs inside
// onTheLibrarysPath, which leaves an error of those calls to the
// call itself; the check refuses with its reason where it finds the fault.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::photo {

// ---- sums of the non-local means denoising ------------------------------------------------

// The denoising halves its windows and makes them odd, bounds its weighted
// estimates by the search window squared, times the temporal window, times
// the largest sample (in int for bytes), and sums each pair of patches'
// distance over the template window in int. A bound past the int range
// wraps, and the weights then divide by 0 (SIGFPE); a distance sum past it
// wraps negative and indexes before the weight table (SIGSEGV); a template
// window of more than 2^30 elements never finds its power of two (a loop
// that never ends). The distance sums depend on the pixels: refused where
// the largest distance of two pixels (the sum over channels of each
// channel's range, squared for NORM_L2) times the template window can pass
// the int range, though the patches the search compares may stay below it.
namespace detail {
inline std::size_t weightCount(float) { return 1; }
inline std::size_t weightCount(const std::vector<float>& h) { return h.size(); }
struct DenoisingWindows {
    int givenTempl, givenSearch;        // as the call gives them
    long long templ, search, temporal;  // as the library makes them odd
    DenoisingWindows(int templateWindow, int searchWindow, int temporalWindow = 1)
        : givenTempl(templateWindow), givenSearch(searchWindow), templ(2LL * (templateWindow / 2) + 1),
          search(2LL * (searchWindow / 2) + 1), temporal(2LL * (temporalWindow / 2) + 1) {}
};
// The largest distance of two pixels of the planes, for the norm.
inline double largestDistance(const std::vector<cv::Mat>& planes, int normType) {
    const int cn = planes.front().channels();
    double sum = 0;
    for (int c = 0; c < cn; ++c) {
        double lo = 0, hi = 0;
        bool first = true;
        for (const cv::Mat& p : planes) {
            double a = 0, b = 0;
            cv::Mat channel;
            cv::extractChannel(p, channel, c);
            cv::minMaxLoc(channel, &a, &b);
            lo = first ? a : std::min(lo, a);
            hi = first ? b : std::max(hi, b);
            first = false;
        }
        sum += normType == cv::NORM_L2 ? (hi - lo) * (hi - lo) : hi - lo;
    }
    return sum;
}
// Refuses where the sums of a denoising of `planes` (the frames of its
// temporal window; one image), which `what` names, with these windows pass
// the int range. `assertsTemplate`: the one-image form refuses template
// windows over 46340 itself.
inline void requireSumsWithinInt(const std::vector<cv::Mat>& planes, const DenoisingWindows& w, int normType,
                                 bool assertsTemplate, const char* what) {
    if (assertsTemplate && w.templ > 46340) return;
    const double squares = static_cast<double>(w.templ) * static_cast<double>(w.templ);
    if (squares > static_cast<double>(1 << 30))
        refuse(refusal::kInvalidArgument,
               "templateWindowSize %d makes a template window of %.0f elements (its odd side squared), more than the "
               "2^30 whose power of two the denoising finds",
               w.givenTempl, squares);
    const int depth = planes.front().depth();
    if (const double bound = static_cast<double>(w.temporal) * w.search * w.search * 255; depth == CV_8U && bound > INT_MAX)
        refuse(refusal::kInvalidArgument,
               "searchWindowSize %d bounds the 8-bit weighted estimates by %.0f (the search window squared, times %lld "
               "frames, times 255), past the int range: the bound wraps and the weights then divide by 0",
               w.givenSearch, bound, w.temporal);
    if (const double distance = largestDistance(planes, normType); squares * distance > INT_MAX)
        refuse(refusal::kInvalidArgument,
               "templateWindowSize %d, whose %.0f elements times %g, the largest distance of two pixels of %s under "
               "normType %d, pass the int range: the patch distance sums wrap and index before the weight table",
               w.givenTempl, squares, distance, what, normType);
}
// Whether the library denoises an image of `type` with `weights` weights
// under `normType`, as far as its checks before the sums go.
inline bool denoisesType(int type, std::size_t weights, int normType) {
    const int depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
    if (cn < 1 || cn > 4 || (weights != 1 && weights != static_cast<std::size_t>(cn))) return false;
    return depth == CV_8U ? normType == cv::NORM_L2 || normType == cv::NORM_L1
                          : depth == CV_16U && normType == cv::NORM_L1;
}
// The Lab planes the coloured forms denoise: lightness, and the two colour
// components together.
inline std::pair<cv::Mat, cv::Mat> labPlanes(const cv::Mat& image) {
    cv::Mat lab, l(image.size(), CV_8UC1), ab(image.size(), CV_8UC2);
    cv::cvtColor(image, lab, cv::COLOR_LBGR2Lab);
    cv::Mat planes[] = {l, ab};
    const int fromTo[] = {0, 0, 1, 1, 2, 2};
    cv::mixChannels(&lab, 1, planes, 2, fromTo, 3);
    return {l, ab};
}
// The denoisers' trailing arguments: weights (one where omitted), then the
// template and search windows from input `First` of the rest (7 and 21
// where omitted), then the norm (NORM_L2 where omitted).
struct DenoisingArgs {
    std::size_t weights = 1;
    int templateWindow = 7, searchWindow = 21, normType = cv::NORM_L2;
    template <std::size_t First, typename... R>
    static DenoisingArgs from(const R&... rest) {
        DenoisingArgs a;
        const auto given = std::forward_as_tuple(rest...);
        constexpr std::size_t n = sizeof...(rest);
        if constexpr (n > 0 && First == 1) a.weights = weightCount(std::get<0>(given));
        if constexpr (n > First) a.templateWindow = std::get<First>(given);
        if constexpr (n > First + 1) a.searchWindow = std::get<First + 1>(given);
        if constexpr (n > First + 2) a.normType = std::get<First + 2>(given);
        return a;
    }
};
}  // namespace detail

// fastNlMeansDenoising(src, dst, h[, templateWindowSize[, searchWindowSize[,
// normType]]]), h one weight or a vector of them; windows 7, 21 and NORM_L2
// where omitted.
inline void requireDenoisingSums(const cv::_InputArray& src, const cv::_OutputArray& dst, const auto&... rest) {
    const auto a = detail::DenoisingArgs::from<1>(rest...);
    onTheLibrarysPath([&] {
        const cv::Mat image = src.getMat();
        if (image.empty() || !detail::denoisesType(image.type(), a.weights, a.normType)) return;
        if (!arrays::createsMatrix(dst, image.dims, image.size.p, image.type())) return;
        detail::requireSumsWithinInt({image}, {a.templateWindow, a.searchWindow}, a.normType, true, "src");
    });
}

// fastNlMeansDenoisingColored(src, dst[, h[, hColor[, templateWindowSize[,
// searchWindowSize]]]]) denoises the lightness and the colour components of
// the image in Lab apart, under NORM_L2.
inline void requireColouredDenoisingSums(const cv::_InputArray& src, const cv::_OutputArray& dst, const auto&... rest) {
    // h and hColor, then the windows.
    const auto [weights, templateWindow, searchWindow, norm] = detail::DenoisingArgs::from<2>(rest...);
    onTheLibrarysPath([&] {
        const cv::Mat image = src.getMat();
        if ((image.type() != CV_8UC3 && image.type() != CV_8UC4) || image.empty()) return;
        if (!arrays::createsMatrix(dst, image.dims, image.size.p, image.type())) return;
        const auto [l, ab] = detail::labPlanes(image);
        const detail::DenoisingWindows w(templateWindow, searchWindow);
        detail::requireSumsWithinInt({l}, w, cv::NORM_L2, true, "src's lightness");
        detail::requireSumsWithinInt({ab}, w, cv::NORM_L2, true, "src's colour components");
    });
}

// ---- denoising over image sequences ------------------------------------------------------

// A negative temporal window passes the library's checks of the index and
// then takes the images from before the sequence's start.
inline void requireTemporalWindow(const cv::_InputArray&, const cv::_OutputArray&, int, int temporalWindowSize,
                                  const auto&...) {
    if (temporalWindowSize < 0)
        refuse(refusal::kInvalidArgument,
               "temporalWindowSize %d is negative: the denoising would take images from before the sequence's start",
               temporalWindowSize);
}

// The multi-frame denoising checks its temporal window in int arithmetic
// (index - half >= 0, index + half < frames), which wraps for an index within
// half a window of either end of the int range and then takes the frames
// from outside the sequence. It borders each frame of the window by
// reflection, half a search and half a template window wide, before it
// starts: frames without rows or columns (a matrix of rows without columns
// gives one frame of no columns per row) loop forever in that bordering (see
// bindings/arrays/arrays.hpp). Then its sums may pass the int range (see the
// one-image form below). Frames, windows, weights, norms and element types
// the library refuses before it borders stay its own errors (the coloured
// form converts its frames first, which refuses frames without pixels).
// fastNlMeansDenoisingMulti(srcImgs, dst, imgToDenoiseIndex,
// temporalWindowSize, h[, templateWindowSize[, searchWindowSize[,
// normType]]]), where h is one weight or a vector of them;
// fastNlMeansDenoisingColoredMulti(srcImgs, dst, imgToDenoiseIndex,
// temporalWindowSize[, h[, hColor[, templateWindowSize[,
// searchWindowSize]]]]).
namespace detail {
// A window whose check wraps, in the library's int arithmetic.
inline void refuseWindowOutside(int index, int temporal, std::size_t frames) {
    refuse(refusal::kInvalidArgument,
           "imgToDenoiseIndex %d and temporalWindowSize %d put the temporal window outside the %zu images of srcImgs: "
           "the denoising's int check of the window wraps, and it would take images from outside the sequence",
           index, temporal, frames);
}
// The frames of the temporal window, where the library's checks of the
// sequence and the windows pass; `outside`: the frame count where the
// window wraps past the sequence, else 0.
inline bool checkedWindow(const cv::_InputArray& srcImgs, int index, int temporal, int templateWindow,
                          int searchWindow, std::vector<cv::Mat>* window, std::size_t* outside) {
    std::vector<cv::Mat> frames;
    srcImgs.getMatVector(frames);
    const int n = static_cast<int>(frames.size()), half = temporal / 2;
    if (n == 0 || temporal % 2 == 0 || searchWindow % 2 == 0 || templateWindow % 2 == 0) return false;
    const int lo = static_cast<int>(static_cast<unsigned>(index) - static_cast<unsigned>(half));
    const int hi = static_cast<int>(static_cast<unsigned>(index) + static_cast<unsigned>(half));
    if (lo < 0 || hi >= n) return false;
    for (const cv::Mat& f : frames)
        if (f.size() != frames[0].size() || f.type() != frames[0].type()) return false;
    const bool wraps = static_cast<long long>(index) - half < 0 || static_cast<long long>(index) + half >= n;
    *outside = wraps ? frames.size() : 0;
    if (!*outside) window->assign(frames.begin() + (index - half), frames.begin() + (index + half + 1));
    else window->assign(1, frames[0]);
    return true;
}
inline void requireDenoisableFrames(const cv::_InputArray& srcImgs, const cv::_OutputArray& dst, int index, int temporal,
                                    std::size_t weights, int templateWindow, int searchWindow, int normType) {
    std::vector<cv::Mat> window;
    std::size_t outside = 0;
    if (!checkedWindow(srcImgs, index, temporal, templateWindow, searchWindow, &window, &outside)) return;
    const int type = window[0].type();
    if (weights != 1 && weights != static_cast<std::size_t>(CV_MAT_CN(type))) return;
    if (!arrays::takesMatrix(dst) || (normType != cv::NORM_L2 && normType != cv::NORM_L1)) return;
    if (type != CV_8UC1 && type != CV_8UC2 && type != CV_8UC3 && type != CV_8UC4) return;
    if (outside) refuseWindowOutside(index, temporal, outside);
    const int border = searchWindow / 2 + templateWindow / 2;
    for (const cv::Mat& f : window)
        if (arrays::borderFaults(f, border, border, border, border, cv::BORDER_DEFAULT))
            refuse(refusal::kInvalidArgument,
                   "the images of srcImgs have %d rows and %d columns: the denoising borders each one of the temporal "
                   "window by reflection, %d pixels wide, which never ends for an image without rows or columns",
                   f.rows, f.cols, border);
    requireSumsWithinInt(window, {templateWindow, searchWindow, temporal}, normType, false, "srcImgs' temporal window");
}
}  // namespace detail
inline void requireDenoisableFrames(const cv::_InputArray& srcImgs, const cv::_OutputArray& dst, int index,
                                    int temporal, const auto&... rest) {
    const auto a = detail::DenoisingArgs::from<1>(rest...);
    onTheLibrarysPath([&] {
        detail::requireDenoisableFrames(srcImgs, dst, index, temporal, a.weights, a.templateWindow, a.searchWindow,
                                        a.normType);
    });
}
// The coloured form denoises the lightness and the colour components of
// its frames in Lab apart, under NORM_L2.
inline void requireDenoisableColouredFrames(const cv::_InputArray& srcImgs, const cv::_OutputArray& dst, int index,
                                            int temporal, const auto&... rest) {
    // h and hColor, then the windows.
    const auto [weights, templateWindow, searchWindow, norm] = detail::DenoisingArgs::from<2>(rest...);
    onTheLibrarysPath([&] {
        std::vector<cv::Mat> window;
        std::size_t outside = 0;
        if (!detail::checkedWindow(srcImgs, index, temporal, templateWindow, searchWindow, &window, &outside))
            return;
        if (!arrays::createsMatrix(dst, window[0].dims, window[0].size.p, window[0].type()) || window[0].type() != CV_8UC3)
            return;
        if (outside) detail::refuseWindowOutside(index, temporal, outside);
        std::vector<cv::Mat> l, ab;
        for (const cv::Mat& f : window) {
            auto [lightness, colour] = detail::labPlanes(f);
            l.push_back(lightness);
            ab.push_back(colour);
        }
        const detail::DenoisingWindows w(templateWindow, searchWindow, temporal);
        detail::requireSumsWithinInt(l, w, cv::NORM_L2, false, "the temporal window's lightness");
        detail::requireSumsWithinInt(ab, w, cv::NORM_L2, false, "the temporal window's colour components");
    });
}

// A search window of no pixels (a size below -1 halves to a negative radius)
// leaves the weights of each pixel summing to 0, which the denoising divides
// by. The size is input `I` of the key; where it is omitted the default (21)
// holds.
template <std::size_t I>
inline void requireSearchWindow(const auto&... given) {
    if constexpr (I < sizeof...(given)) {
        if (const int size = std::get<I>(std::tie(given...)); size < -1)
            refuse(refusal::kInvalidArgument,
                   "searchWindowSize %d halves to a negative radius: a search window of no pixels leaves weights that "
                   "sum to 0, which the denoising divides by; give -1 or more",
                   size);
    }
}

// ---- total-variation denoising ------------------------------------------------------------

// The result is made an 8-bit matrix. A typed matrix of another element type
// handed in as the result would then describe 8-bit elements as its own type;
// only a plain matrix or an 8-bit typed one can hold it. Observations of rows
// without columns are refused: the library writes the last column's
// gradient of each row, which such a row does not have.
inline void denoiseTVL1(Call& c) {
    if (!counts(c, 2, 4)) return;
    Arg<const std::vector<cv::Mat>&> observations(c, 0);
    Arg<cv::Mat&> result(c, 1);
    const std::uint32_t resultId = readObjectFields(c.input(1)).classId;
    auto check = [&] {
        if (resultId != ClassInfo<cv::Mat>::id && resultId != ClassInfo<cv::Mat_<unsigned char>>::id)
            refuse(refusal::kInvalidArgument,
                   "result (%s) is a typed matrix of class identifier %u: denoise_TVL1 makes it an 8-bit matrix, "
                   "which only a cv::Mat or a cv::Mat_<unsigned char> holds",
                   InputName(c.input(1)).c_str(), resultId);
        const std::vector<cv::Mat>& o = observations.get();
        if (!o.empty() && o[0].rows > 0 && o[0].cols == 0)
            refuse(refusal::kInvalidArgument,
                   "observations[0] has %d rows and no columns: denoise_TVL1 writes the last column's gradient of each "
                   "row, which such a row does not have",
                   o[0].rows);
    };
    if (c.count() == 2) {
        check();
        return cv::denoise_TVL1(observations.get(), result.get());
    }
    Arg<double> lambda(c, 2);
    if (c.count() == 3) {
        check();
        return cv::denoise_TVL1(observations.get(), result.get(), lambda.get());
    }
    Arg<int> niters(c, 3);
    check();
    cv::denoise_TVL1(observations.get(), result.get(), lambda.get(), niters.get());
}

}  // namespace bindings::photo
