// Passthrough bodies of the HOG descriptor keys that the uniform binding rules
// do not cover (listed in bindings/objdetect/hog.overrides).
//
// The library's window scans divide by the cell, block-stride and window-stride
// sizes and index by the bin count without testing them, write windows outside
// their buffers when the image is smaller than one window in both directions,
// read as many detector coefficients as a descriptor has whatever the
// coefficient vector holds, and resize every detection region into a buffer the
// size of the image. Every member can be set from the host, so each scanning
// key tests what its scan relies on before the call; anything else is left to
// the library's own checks. Omitted trailing inputs take the declaration's
// defaults, written out here.
#pragma once

#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <opencv2/objdetect.hpp>

#include "kx/Binding.hpp"
#include "kx/HostArrays.hpp"

namespace kx::hog {

namespace detail {

using Points = std::vector<cv::Point_<int>>;

inline bool positive(const cv::Size& s) { return s.width >= 1 && s.height >= 1; }

// Cell, block, block stride and window at least 1 by 1, at least one bin.
inline void checkGeometry(const cv::HOGDescriptor& h) {
    if (!positive(h.winSize) || !positive(h.blockSize) || !positive(h.blockStride) || !positive(h.cellSize) ||
        h.nbins < 1)
        refuse(refusal::kInvalidArgument);
}

// A window stride is either omitted (0 by 0) or at least 1 by 1.
inline void checkWinStride(const cv::Size& s) {
    if (s != cv::Size() && !positive(s)) refuse(refusal::kInvalidArgument);
}

// Coefficients: none, or as many as the descriptor has (plus the bias).
inline void checkDetector(const cv::HOGDescriptor& h) {
    if (!h.svmDetector.empty() && !h.checkDetectorSize()) refuse(refusal::kInvalidArgument);
}

inline int gcd(int a, int b) {
    if (a < b) std::swap(a, b);
    while (b > 0) {
        const int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// A scan over every window of the padded image: the library counts the
// windows per direction as (padded - window) / stride + 1, truncated, and
// multiplies the two counts without testing that a window fits. A padded
// image narrower or lower than one window then still gets windows (a count
// of 1 from a truncated negative quotient, or two negative counts), which
// read and write outside the image's gradient and block buffers. A scan that
// finds no window at all is left to the library.
inline void checkScan(const cv::HOGDescriptor& h, const cv::_InputArray& image, cv::Size stride, cv::Size padding) {
    if (image.empty()) return;  // the library reports an empty image itself
    const cv::Size size = image.size();
    if (stride == cv::Size()) stride = h.cellSize;
    const long long cacheW = gcd(stride.width, h.blockStride.width), cacheH = gcd(stride.height, h.blockStride.height);
    const auto align = [](int v, long long n) { return (static_cast<long long>(std::max(v, 0)) + n - 1) & -n; };
    const long long w = size.width + 2 * align(padding.width, cacheW), hgt = size.height + 2 * align(padding.height, cacheH);
    const long long countW = (w - h.winSize.width) / stride.width + 1;
    const long long countH = (hgt - h.winSize.height) / stride.height + 1;
    const bool fits = w >= h.winSize.width && hgt >= h.winSize.height;
    if (!fits && countW * countH != 0) refuse(refusal::kInvalidArgument);
}

// Each region's image, resized by 1/scale, must fit the image's own size.
inline void checkRegions(const cv::_InputArray& image, const std::vector<cv::DetectionROI>& regions) {
    if (image.empty()) return;
    const cv::Size size = image.size();
    for (const cv::DetectionROI& r : regions) {
        const int w = cvRound(size.width / r.scale), hgt = cvRound(size.height / r.scale);
        if (w > size.width || hgt > size.height) refuse(refusal::kInvalidArgument);
    }
}

// Input i as a value of T when given, else the default.
template <typename T>
T valueOr(Call& c, int i, T fallback) {
    if (c.count() <= i) return fallback;
    return Arg<T>(c, i).get();
}

}  // namespace detail

// compute(img, descriptors, winStride, padding, locations)
inline void compute(Call& c) {
    if (!counts(c, 3, 6)) return;
    Arg<cv::HOGDescriptor&> self(c, 0);
    Arg<const cv::_InputArray&> img(c, 1);
    Arg<std::vector<float>&> descriptors(c, 2);
    const cv::Size winStride = detail::valueOr<cv::Size>(c, 3, cv::Size());
    const cv::Size padding = detail::valueOr<cv::Size>(c, 4, cv::Size());
    std::optional<Arg<const detail::Points&>> given;
    if (c.count() > 5) given.emplace(c, 5);
    const detail::Points none;
    const detail::Points& locations = given ? given->get() : none;
    detail::checkGeometry(self.get());
    detail::checkWinStride(winStride);
    if (locations.empty()) detail::checkScan(self.get(), img.get(), winStride, padding);
    self.get().compute(img.get(), descriptors.get(), winStride, padding, locations);
}

namespace detail {
// The trailing inputs both detect overloads share, from `first` on:
// hitThreshold, winStride, padding and the optional search locations; read
// with their defaults and checked as the scan needs them.
struct DetectTail {
    DetectTail(Call& c, int first)
        : hitThreshold(valueOr<double>(c, first, 0.0)),
          winStride(valueOr<cv::Size>(c, first + 1, cv::Size())),
          padding(valueOr<cv::Size>(c, first + 2, cv::Size())) {
        if (c.count() > first + 3) given.emplace(c, first + 3);
    }
    const Points& search() const { return given ? given->get() : none; }
    void check(const cv::HOGDescriptor& hog, const cv::_InputArray& img) const {
        checkGeometry(hog);
        checkWinStride(winStride);
        checkDetector(hog);
        if (search().empty()) checkScan(hog, img, winStride, padding);
    }

    const double hitThreshold;
    const cv::Size winStride, padding;
    std::optional<Arg<const Points&>> given;
    const Points none;
};
}  // namespace detail

// detect(img, foundLocations, weights, hitThreshold, winStride, padding, searchLocations)
inline void detectWithWeights(Call& c) {
    if (!counts(c, 4, 8)) return;
    Arg<cv::HOGDescriptor&> self(c, 0);
    Arg<const cv::_InputArray&> img(c, 1);
    Arg<detail::Points&> found(c, 2);
    Arg<std::vector<double>&> weights(c, 3);
    const detail::DetectTail t(c, 4);
    t.check(self.get(), img.get());
    self.get().detect(img.get(), found.get(), weights.get(), t.hitThreshold, t.winStride, t.padding, t.search());
}

// detect(img, foundLocations, hitThreshold, winStride, padding, searchLocations)
inline void detect(Call& c) {
    if (!counts(c, 3, 7)) return;
    Arg<cv::HOGDescriptor&> self(c, 0);
    Arg<const cv::_InputArray&> img(c, 1);
    Arg<detail::Points&> found(c, 2);
    const detail::DetectTail t(c, 3);
    t.check(self.get(), img.get());
    self.get().detect(img.get(), found.get(), t.hitThreshold, t.winStride, t.padding, t.search());
}

// detectMultiScale(img, foundLocations, foundWeights, hitThreshold, winStride,
// padding, scale, finalThreshold, useMeanshiftGrouping). The first level is
// the image itself.
inline void detectMultiScaleWithWeights(Call& c) {
    if (!counts(c, 4, 10)) return;
    Arg<cv::HOGDescriptor&> self(c, 0);
    Arg<const cv::_InputArray&> img(c, 1);
    Arg<std::vector<cv::Rect_<int>>&> found(c, 2);
    Arg<std::vector<double>&> weights(c, 3);
    const double hitThreshold = detail::valueOr<double>(c, 4, 0.0);
    const cv::Size winStride = detail::valueOr<cv::Size>(c, 5, cv::Size());
    const cv::Size padding = detail::valueOr<cv::Size>(c, 6, cv::Size());
    const double scale = detail::valueOr<double>(c, 7, 1.05);
    const double finalThreshold = detail::valueOr<double>(c, 8, 2.0);
    const bool meanShift = detail::valueOr<bool>(c, 9, false);
    detail::checkGeometry(self.get());
    detail::checkWinStride(winStride);
    detail::checkDetector(self.get());
    detail::checkScan(self.get(), img.get(), winStride, padding);
    self.get().detectMultiScale(img.get(), found.get(), weights.get(), hitThreshold, winStride, padding, scale,
                                finalThreshold, meanShift);
}

// detectMultiScale(img, foundLocations, hitThreshold, winStride, padding,
// scale, finalThreshold, useMeanshiftGrouping)
inline void detectMultiScale(Call& c) {
    if (!counts(c, 3, 9)) return;
    Arg<cv::HOGDescriptor&> self(c, 0);
    Arg<const cv::_InputArray&> img(c, 1);
    Arg<std::vector<cv::Rect_<int>>&> found(c, 2);
    const double hitThreshold = detail::valueOr<double>(c, 3, 0.0);
    const cv::Size winStride = detail::valueOr<cv::Size>(c, 4, cv::Size());
    const cv::Size padding = detail::valueOr<cv::Size>(c, 5, cv::Size());
    const double scale = detail::valueOr<double>(c, 6, 1.05);
    const double finalThreshold = detail::valueOr<double>(c, 7, 2.0);
    const bool meanShift = detail::valueOr<bool>(c, 8, false);
    detail::checkGeometry(self.get());
    detail::checkWinStride(winStride);
    detail::checkDetector(self.get());
    detail::checkScan(self.get(), img.get(), winStride, padding);
    self.get().detectMultiScale(img.get(), found.get(), hitThreshold, winStride, padding, scale, finalThreshold,
                                meanShift);
}

// detectROI(img, locations, foundLocations, confidences, hitThreshold, winStride, padding)
inline void detectROI(Call& c) {
    if (!counts(c, 5, 8)) return;
    Arg<cv::HOGDescriptor&> self(c, 0);
    Arg<const cv::_InputArray&> img(c, 1);
    Arg<const detail::Points&> locations(c, 2);
    Arg<detail::Points&> found(c, 3);
    Arg<std::vector<double>&> confidences(c, 4);
    const double hitThreshold = detail::valueOr<double>(c, 5, 0.0);
    const cv::Size winStride = detail::valueOr<cv::Size>(c, 6, cv::Size());
    const cv::Size padding = detail::valueOr<cv::Size>(c, 7, cv::Size());
    detail::checkGeometry(self.get());
    detail::checkDetector(self.get());
    self.get().detectROI(img.get(), locations.get(), found.get(), confidences.get(), hitThreshold, winStride, padding);
}

// detectMultiScaleROI(img, foundLocations, locations, hitThreshold, groupThreshold)
inline void detectMultiScaleROI(Call& c) {
    if (!counts(c, 4, 6)) return;
    Arg<cv::HOGDescriptor&> self(c, 0);
    Arg<const cv::_InputArray&> img(c, 1);
    Arg<std::vector<cv::Rect_<int>>&> found(c, 2);
    Arg<std::vector<cv::DetectionROI>&> regions(c, 3);
    const double hitThreshold = detail::valueOr<double>(c, 4, 0.0);
    const int groupThreshold = detail::valueOr<int>(c, 5, 0);
    detail::checkGeometry(self.get());
    detail::checkDetector(self.get());
    detail::checkRegions(img.get(), regions.get());
    self.get().detectMultiScaleROI(img.get(), found.get(), regions.get(), hitThreshold, groupThreshold);
}

// "createBySize" of the detection-region array. Sizes that describe no
// buffer (a negative entry, a count whose storage size cannot be
// represented) fail as the standard allocation failure ("std::exception"),
// as the region array's own description fixes, before anything is
// allocated; everything else is the common operation. A single size that no
// vector can hold fails in the vector's own length check the same way.
inline void createRegionsBySize(Call& c) {
    if (!fixedInputs(c, 1)) return;
    {
        const TypedArray<long long> sizes(c.input(0));
        const auto dims = sizes.getDimensions();
        if (dims.size() > 1 && dims[1] > 1) {
            std::vector<std::size_t> extents;
            for (auto it = sizes.begin(), end = sizes.end(); it != end; ++it) {
                if (*it < 0) throw std::bad_array_new_length();
                extents.push_back(static_cast<std::size_t>(*it));
            }
            std::size_t count = 0;
            if (!checkedProduct(extents, &count) || count > static_cast<std::size_t>(-1) / sizeof(cv::DetectionROI))
                throw std::bad_array_new_length();
        }
    }
    hostarrays::createBySize<cv::DetectionROI>(c);
}

}  // namespace kx::hog
