// The checks that the HOG descriptor's scanning keys make before the call
// (listed in bindings/objdetect/hog.guards), and the detection-region array's
// creation by size (bindings/objdetect/hog.overrides).
//
// The library's window scans divide by the cell, block-stride and window-stride
// sizes and index by the bin count without testing them, weigh a block's
// columns in a buffer of its width by its height, write windows outside
// their buffers when the image is smaller than one window in both directions,
// read as many detector coefficients as a descriptor has whatever the
// coefficient vector holds, and resize every detection region into a buffer the
// size of the image. Every member can be set from the host, so each scanning
// key tests what its scan relies on before the call; anything else is left to
// the library's own checks.
#pragma once

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include <opencv2/objdetect.hpp>

#include "bindings/arrays/arrays.hpp"
#include "bindings/runtime.hpp"

namespace bindings::objdetect {

namespace detail {

using Points = std::vector<cv::Point_<int>>;

inline bool positive(const cv::Size& s) { return s.width >= 1 && s.height >= 1; }

// Cell, block, block stride and window at least 1 by 1, at least one bin.
// And a block the scans' cache can weigh: HOGCache::init fills the distances
// of a block's columns, an AutoBuffer of blockSize.width floats (at least the
// 1024 / sizeof(float) + 8 it holds in itself), four at a time for as many of
// them as the block has rows, so a block taller than that writes past it.
inline void checkGeometry(const cv::HOGDescriptor& h) {
    if (!positive(h.winSize) || !positive(h.blockSize) || !positive(h.blockStride) || !positive(h.cellSize) ||
        h.nbins < 1)
        refuse(refusal::kInvalidArgument,
               "a HOG descriptor's winSize %dx%d, blockSize %dx%d, blockStride %dx%d and cellSize %dx%d must each be "
               "at least 1x1 and its nbins (%d) at least 1: its scans divide by them and index by the bin count",
               h.winSize.width, h.winSize.height, h.blockSize.width, h.blockSize.height, h.blockStride.width,
               h.blockStride.height, h.cellSize.width, h.cellSize.height, h.nbins);
    const long long columns = std::max<long long>(h.blockSize.width, 1024 / sizeof(float) + 8);
    if (h.blockSize.height / 4 * 4LL > columns)
        refuse(refusal::kInvalidArgument,
               "a HOG descriptor's block height %d exceeds its %lld column weights, which its scans fill four at a "
               "time for each of the block's rows",
               h.blockSize.height, columns);
}

// A window stride is either omitted (0 by 0) or at least 1 by 1.
inline void checkWinStride(const cv::Size& s) {
    if (s != cv::Size() && !positive(s))
        refuse(refusal::kInvalidArgument,
               "winStride %dx%d is neither omitted (0x0) nor at least 1x1: the scan divides by it", s.width, s.height);
}

// Coefficients: none, or as many as the descriptor has (plus the bias).
inline void checkDetector(const cv::HOGDescriptor& h) {
    if (!h.svmDetector.empty() && !h.checkDetectorSize())
        refuse(refusal::kInvalidArgument,
               "the HOG descriptor's svmDetector holds %zu coefficients, where its descriptor of %zu values takes %zu, "
               "or %zu with the bias: the detection reads as many as the descriptor has",
               h.svmDetector.size(), h.getDescriptorSize(), h.getDescriptorSize(), h.getDescriptorSize() + 1);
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
inline void checkWindows(const cv::HOGDescriptor& h, const cv::_InputArray& image, cv::Size stride, cv::Size padding) {
    if (image.empty()) return;  // the library reports an empty image itself
    const cv::Size size = image.size();
    if (stride == cv::Size()) stride = h.cellSize;
    const long long cacheW = gcd(stride.width, h.blockStride.width), cacheH = gcd(stride.height, h.blockStride.height);
    const auto align = [](int v, long long n) { return (static_cast<long long>(std::max(v, 0)) + n - 1) & -n; };
    const long long w = size.width + 2 * align(padding.width, cacheW), hgt = size.height + 2 * align(padding.height, cacheH);
    const long long countW = (w - h.winSize.width) / stride.width + 1;
    const long long countH = (hgt - h.winSize.height) / stride.height + 1;
    const bool fits = w >= h.winSize.width && hgt >= h.winSize.height;
    if (!fits && countW * countH != 0)
        refuse(refusal::kInvalidArgument,
               "the %dx%d image, padded to %lldx%lld, is smaller than the %dx%d window in some direction, yet its scan "
               "counts %lld by %lld windows, which read and write outside its buffers",
               size.width, size.height, w, hgt, h.winSize.width, h.winSize.height, countW, countH);
}

// The window stride and padding of a scan, and whether it runs over every
// window (no search locations, or an empty list of them), from the trailing
// arguments that begin with the stride, as far as the host gave them. The
// declaration's default of an omitted stride or padding is an empty size (the
// library then scans at the cell size, without padding): a scan with those
// over an image smaller than one window crashes like any other, so it is
// checked the same way.
struct Scan {
    cv::Size stride, padding;
    bool everyWindow = true;
};
inline Scan scanOf() { return {}; }
inline Scan scanOf(const cv::Size& stride) { return {stride, {}}; }
template <typename... Rest>  // detectMultiScale: the scale parameters follow
Scan scanOf(const cv::Size& stride, const cv::Size& padding, const Rest&...) {
    return {stride, padding};
}
inline Scan scanOf(const cv::Size& stride, const cv::Size& padding, const Points& search) {
    return {stride, padding, search.empty()};
}

// The same from the detection keys' trailing arguments: the weights of the
// weighted forms, the hit threshold, then the stride.
inline Scan scanAfterThreshold() { return {}; }
template <typename... Rest>
Scan scanAfterThreshold(double, const Rest&... rest) {
    return scanOf(rest...);
}
template <typename... Rest>
Scan scanAfterThreshold(const std::vector<double>&, const Rest&... rest) {
    return scanAfterThreshold(rest...);
}

inline void checkScan(const cv::HOGDescriptor& h, const cv::_InputArray& image, const Scan& scan) {
    checkWinStride(scan.stride);
    if (scan.everyWindow) checkWindows(h, image, scan.stride, scan.padding);
}

// Each region's image, resized by 1/scale, must fit the image's own size.
inline void checkRegions(const cv::_InputArray& image, const std::vector<cv::DetectionROI>& regions) {
    if (image.empty()) return;
    const cv::Size size = image.size();
    for (const cv::DetectionROI& r : regions) {
        const int w = cvRound(size.width / r.scale), hgt = cvRound(size.height / r.scale);
        if (w > size.width || hgt > size.height)
            refuse(refusal::kInvalidArgument,
                   "locations[%td]'s scale %g resizes the %dx%d image to %dx%d, larger than the image's own buffer it "
                   "is resized into; give a scale of at least 1",
                   &r - regions.data(), r.scale, size.width, size.height, w, hgt);
    }
}

}  // namespace detail

// compute(img, descriptors[, winStride[, padding[, locations]]])
template <typename... Tail>
void requireComputable(const cv::HOGDescriptor& h, const cv::_InputArray& img, const std::vector<float>&,
                       const Tail&... tail) {
    detail::checkGeometry(h);
    detail::checkScan(h, img, detail::scanOf(tail...));
}

// detect(img, foundLocations[, weights], hitThreshold, winStride, padding,
// searchLocations) and detectMultiScale(img, foundLocations[, foundWeights],
// hitThreshold, winStride, padding, scale, finalThreshold,
// useMeanshiftGrouping), as far as given. The first level of a multi-scale
// detection is the image itself.
template <typename Found, typename... Tail>
void requireDetectable(const cv::HOGDescriptor& h, const cv::_InputArray& img, const Found&, const Tail&... tail) {
    detail::checkGeometry(h);
    detail::checkDetector(h);
    detail::checkScan(h, img, detail::scanAfterThreshold(tail...));
}

// detectROI(img, locations, foundLocations, confidences, ...): the windows
// are the given locations.
inline void requireDetector(const cv::HOGDescriptor& h, const auto&...) {
    detail::checkGeometry(h);
    detail::checkDetector(h);
}

// detectMultiScaleROI(img, foundLocations, locations, ...)
inline void requireRegionScan(const cv::HOGDescriptor& h, const cv::_InputArray& img,
                              const std::vector<cv::Rect_<int>>&, const std::vector<cv::DetectionROI>& regions,
                              const auto&...) {
    requireDetector(h);
    detail::checkRegions(img, regions);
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

// computeGradient(img, grad, angleOfs[, paddingTL[, paddingBR]]) makes the
// gradients (float pairs) and then the angles (byte pairs) before it reads
// either back: both in one matrix, the gradients are written into the
// angles' smaller storage. Where the library makes them: a non-empty 8-bit
// image of one or three channels, a padded size it takes and results that
// take a matrix.
inline void requireSeparateGradients(const cv::HOGDescriptor&, const cv::_InputArray& img,
                                     const cv::_InputOutputArray& grad, const cv::_InputOutputArray& angles,
                                     const auto&... padding) {
    const cv::_InputArray::KindFlag k = grad.kind();
    if ((k != cv::_InputArray::MAT && k != cv::_InputArray::UMAT) || angles.kind() != k || grad.getObj() != angles.getObj())
        return;
    if (img.empty() || (img.type() != CV_8UC1 && img.type() != CV_8UC3) || grad.fixedType() || grad.fixedSize()) return;
    cv::Size size = img.size();
    ((size += padding), ...);
    if (size.width > 0 && size.height > 0)
        refuse(refusal::kInvalidArgument,
               "grad and angleOfs (inputs 2 and 3) are one matrix: computeGradient writes the gradients of the %dx%d "
               "padded image into the angles' smaller storage; give two matrices",
               size.width, size.height);
}

// QRCodeDetector::decode and decodeCurved(img, points, ...) copy the points
// into a vector of float pairs of their own once the image passes their
// check (8-bit, more than 20 rows and columns, 1, 3 or 4 channels): a device
// matrix of one column runs past it (see arrays::copiesColumnIntoVectorOf).
inline void requireDecodablePoints(const cv::QRCodeDetector&, const cv::_InputArray& img, const cv::_InputArray& points,
                                   const auto&...) {
    if (img.empty() || img.depth() != CV_8U || img.cols() <= 20 || img.rows() <= 20) return;
    const int cn = img.channels();
    if (cn != 1 && cn != 3 && cn != 4) return;
    if (arrays::copiesColumnIntoVectorOf(points, CV_32FC2))
        refuse(refusal::kInvalidArgument,
               "points is a device matrix of %d rows and one column of float pairs: the decoder copies it row by row "
               "past the vector of points it reads it into; give the points as one row",
               points.rows());
}

}  // namespace bindings::objdetect
