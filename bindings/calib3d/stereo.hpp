// Guards of the stereo matching keys (bindings/calib3d/stereo.guards), each
// called with the converted arguments before the call.
#pragma once

#include <climits>
#include <cstdlib>
#include <new>

#include <opencv2/calib3d.hpp>

#include "bindings/runtime.hpp"

namespace bindings::calib3d {

namespace detail {

using Wide = long long;
using Bytes = unsigned __int128;

inline bool fitsInt(Wide v) { return v >= INT_MIN && v <= INT_MAX; }

// Widest lane count of the library's 16-bit vectors; disparity counts are
// rounded up to it, so it bounds the buffers from above.
constexpr Wide kLanes = 32;
inline Wide alignedCount(Wide d) { return (d + kLanes - 1) / kLanes * kLanes; }
// Lane count of the 16-bit vectors the library is built with (128-bit
// baseline): the row layout of its buffers.
constexpr Wide kBuiltLanes = 8;

inline void refuseWindowArithmetic(Wide block, Wide columns, Wide disparities) {
    refuse(refusal::kInvalidArgument,
           "blockSize %lld over the %lld columns StereoSGBM matches with %lld disparities passes the int range of its "
           "window arithmetic",
           block, columns, disparities);
}

}  // namespace detail

// cv::StereoSGBM::compute allocates its work buffers in a buffer area whose
// destructor asserts that every buffer was allocated: a count that is not
// positive, or an allocation that fails, after the first buffer terminates
// the process instead of raising the library's error. Its own index
// arithmetic is 32-bit. This refuses the parameter and image combinations
// that lead there: an int overflow of minDisparity + numDisparities or of the
// window arithmetic (InvalidArgument), a negative disparity count or column
// count where the library does not return early (InvalidArgument), and a
// total that cannot be allocated (InvalidSize when it overflows, std::bad_alloc
// when the allocator refuses it). Images that fail the library's own checks
// are left to them.
//
// Its window sums read the pixel costs of blockSize / 2 + 1 pixels from the
// start of the one cost row it keeps, past that row into the buffers that
// follow it in the same allocation. A window wider than all of them reads
// past the allocation, which crashes or not depending on what the process
// happens to have mapped behind it (a block size of 2^20 on 40-by-80 images
// segfaults a program of its own, and can survive in a process with more
// mappings). Refused from the first byte past those buffers, their alignment
// gaps not counted (InvalidArgument), whatever is mapped behind.
inline void checkSemiGlobal(const cv::StereoSGBM& m, const cv::Mat& left, const cv::Mat& right) {
    using namespace detail;
    if (left.dims > 2 || left.size() != right.size() || left.type() != right.type() || left.depth() != CV_8U) return;
    const Wide width = left.cols, height = left.rows, channels = left.channels();
    const Wide minD = m.getMinDisparity(), numD = m.getNumDisparities(), block = m.getBlockSize();
    const int mode = m.getMode();
    const Wide maxD = minD + numD;
    if (!fitsInt(maxD))
        refuse(refusal::kInvalidArgument,
               "minDisparity %lld plus numDisparities %lld of StereoSGBM is %lld, past the int range of its disparity "
               "arithmetic",
               minD, numD, maxD);
    const Wide minX1 = maxD > 0 ? maxD : 0, maxX1 = width + (minD < 0 ? minD : 0);
    const Wide width1 = maxX1 - minX1;
    const bool threeWay = mode == cv::StereoSGBM::MODE_SGBM_3WAY;
    const bool hh4 = mode == cv::StereoSGBM::MODE_HH4;
    const bool fullDP = mode == cv::StereoSGBM::MODE_HH || hh4;
    // Without a column to match, the one- and two-pass forms fill the map with
    // invalid disparities and return before allocating anything.
    if (!threeWay && minX1 >= maxX1) return;
    if (numD < 0) refuse(refusal::kInvalidArgument, "numDisparities %lld of StereoSGBM is negative", numD);
    if (width1 < 0)
        refuse(refusal::kInvalidArgument,
               "the images' %lld columns leave %lld to match between minDisparity %lld and numDisparities %lld: the "
               "three-way StereoSGBM sizes its buffers by them, which must not be negative",
               width, width1, minD, numD);
    // A count of 0 fails the first buffer's allocation: the library's own error.
    if (width1 == 0 || numD == 0) return;
    const Wide da = alignedCount(numD), dlra = da + kLanes;
    if (!fitsInt(width1 * da))
        refuse(refusal::kInvalidArgument,
               "the %lld columns StereoSGBM matches times its %lld disparities (numDisparities %lld rounded up to %lld) "
               "pass the int range of its index arithmetic",
               width1, da, numD, kLanes);
    if (!hh4) {
        const Wide builtDa = (numD + kBuiltLanes - 1) / kBuiltLanes * kBuiltLanes, builtDlra = builtDa + kBuiltLanes;
        const Wide halfWindow = threeWay ? (block > 0 ? block / 2 : 1) : (block > 0 ? block : 5) / 2;
        const Bytes pixelBytes = Bytes(width) * (4 * channels + 2), clipTable = 256 + 2 * 1024;
        Bytes following = 0;  // 16-bit elements from the cost row on, besides the byte buffers
        if (threeWay) {
            following = Bytes(width1) * builtDa + Bytes(width1 + 2) * (2 * builtDa + 1) + builtDa + 2 * width;
        } else {
            const Bytes lrCount = Bytes(width1) * 4 + 2 * 8;  // four directions a pixel, eight at the edges
            following = Bytes(width1) * builtDa + 2 * width + 2 * (lrCount * builtDlra + lrCount);
        }
        const Bytes tail = 2 * following + pixelBytes + (threeWay ? 0 : clipTable);
        if (const Bytes read = 2 * Bytes(halfWindow + 1) * Bytes(builtDa); read > tail)
            refuse(refusal::kInvalidArgument,
                   "blockSize %lld makes StereoSGBM's window sums read %.0f bytes of costs from the start of its one cost "
                   "row, past the %.0f bytes of buffers that follow it in their allocation: give a smaller blockSize",
                   block, static_cast<double>(read), static_cast<double>(tail));
    }
    Bytes shorts = 0, bytes = 0;
    if (threeWay) {
        const Wide sh2 = block > 0 ? block / 2 : 1;
        const Wide hsumRows = sh2 * 2 + 2, hsumCols = width1 * da;
        if (!fitsInt(hsumRows) || !fitsInt(hsumCols) || !fitsInt((width1 + 2) * da)) refuseWindowArithmetic(block, width1, da);
        shorts = Bytes(hsumCols) * (2 + Bytes(hsumRows)) + Bytes(width1 + 2) * (2 * da + 1) + da + 2 * width;
    } else {
        const Wide dim = block > 0 ? block : 5;
        const Wide hsumRows = dim + 2;
        if (!fitsInt(hsumRows) || (hh4 && !fitsInt((width1 + dim) * da))) refuseWindowArithmetic(block, width1, da);
        const Wide dirs = hh4 ? 1 : 8, dirs2 = hh4 ? 1 : 4;
        const Bytes costWidth = Bytes(width1) * da, lrCount = Bytes(width1) * dirs2 + 2 * dirs;
        shorts = costWidth * (fullDP ? height : 1) * 2 + costWidth * (Bytes(hsumRows) + 1) + 2 * width +
                 2 * lrCount * dlra + 2 * lrCount;
    }
    bytes = shorts * 2 + Bytes(width) * (4 * channels + 2) + 4096;
    if (bytes > Bytes(LLONG_MAX))
        refuse(refusal::kInvalidSize,
               "StereoSGBM's work buffers for %lldx%lld images of %lld channels, %lld disparities and blockSize %lld "
               "would take %.0f bytes, more than can be allocated",
               width, height, channels, numD, block, static_cast<double>(bytes));
    void* probe = std::malloc(static_cast<std::size_t>(bytes));
    if (probe == nullptr) throw std::bad_alloc();
    std::free(probe);
}

// StereoMatcher::compute(left, right, disparity).
inline void requireComputable(const cv::StereoMatcher& m, const cv::_InputArray& left, const cv::_InputArray& right,
                              const auto&...) {
    if (const auto* sgbm = dynamic_cast<const cv::StereoSGBM*>(&m)) checkSemiGlobal(*sgbm, left.getMat(), right.getMat());
}

}  // namespace bindings::calib3d
