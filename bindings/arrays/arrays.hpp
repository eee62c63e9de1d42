// How the image library treats arrays, shared by the guards of several
// modules (core, imgproc, calib3d, photo, video, objdetect and ml): which
// outputs it can make a result in, how its int sizes wrap, when bordering an
// image without rows or columns loops forever or reads outside, and when a
// device matrix runs past a vector it is copied into.
#pragma once

#include <algorithm>
#include <climits>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"

namespace bindings::arrays {

// An output the library makes a matrix in and then computes into: a matrix
// or device matrix as the host's output proxies hold them. Outputs of other
// kinds (the no-array, vectors of arrays, the device kinds this build lacks)
// and ones with a fixed type or size make the library throw first, for the
// results the guards here are about.
inline bool takesMatrix(const cv::_OutputArray& dst) {
    const cv::_InputArray::KindFlag k = dst.kind();
    return (k == cv::_InputArray::MAT || k == cv::_InputArray::UMAT) && !dst.fixedType() && !dst.fixedSize();
}

// Whether dst.create(dims, sizes, type) leaves a matrix of that type and
// size in the output, as the library's create decides without an allowed
// transposition or depth mask: a matrix or device matrix whose type and size
// are free, or fixed to the same (an empty one fixed in both is refused).
// The create of other kinds (the no-array, vectors, fixed-size small
// matrices) fails, or makes no matrix of that type, for the half-float
// results the guards here are about.
inline bool createsMatrix(const cv::_OutputArray& dst, int dims, const int* sizes, int type) {
    const cv::_InputArray::KindFlag k = dst.kind();
    if (k != cv::_InputArray::MAT && k != cv::_InputArray::UMAT) return false;
    if (dst.fixedType() && dst.fixedSize() && dst.empty()) return false;
    if (dst.fixedType() && dst.type() != CV_MAT_TYPE(type)) return false;
    if (dst.fixedSize()) {
        const int one[2] = {dims == 1 ? sizes[0] : 0, 1};
        const int d = dims == 1 ? 2 : dims;
        const int* want = dims == 1 ? one : sizes;
        const cv::MatSize have = k == cv::_InputArray::MAT ? dst.getMatRef().size : dst.getUMatRef().size;
        if (have.dims() != d) return false;
        for (int j = 0; j < d; ++j)
            if (have[j] != want[j]) return false;
    }
    return true;
}

// An int sum or product as the library's arithmetic wraps it in its x86
// build: the checks of submatrices and patch origins overflow this way.
inline int wrapped(long long v) { return static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(v))); }

// Whether the library's int size of a bordered result, an extent plus its
// borders, passes INT_MAX and wraps to a size it makes: a negative one is its
// error, but one of zero or more it makes, and then writes the source into at
// the border's offset, far outside the result.
inline bool borderedSizeWraps(long long rows, long long cols) {
    return (rows > INT_MAX || cols > INT_MAX) && wrapped(rows) >= 0 && wrapped(cols) >= 0;
}

namespace detail {
// copyMakeBorder past INT_MAX (see borderedSizeWraps). Borders but the
// constant one first make a table of the columns added, the wrapped width less
// the source's: negative where the width wraps, and its allocation throws;
// they fill it by interpolating the left and right borders, which throws for
// a type the library does not know.
inline bool wrappedBorderFaults(long long rows, long long cols, int left, int right, int borderType) {
    if (!borderedSizeWraps(rows, cols)) return false;
    const int type = borderType & ~cv::BORDER_ISOLATED;
    if (type == cv::BORDER_CONSTANT) return true;
    if (cols > INT_MAX) return false;
    const bool interpolated = type == cv::BORDER_REPLICATE || type == cv::BORDER_REFLECT || type == cv::BORDER_WRAP ||
                              type == cv::BORDER_REFLECT_101;
    return interpolated || (left == 0 && right == 0);
}
}  // namespace detail

// copyMakeBorder(src, dst, top, bottom, left, right, borderType) as the
// library runs it up to its border loops: whether the border faults on a
// source without rows or columns, or on a result whose size wraps. Reflection (BORDER_REFLECT,
// BORDER_REFLECT_101) mirrors each coordinate until it lies inside the
// source, which none does in an extent of 0: left or right borders of a
// source without columns, top or bottom ones of a source without rows, loop
// forever. Replication takes the last column or row, index -1 in an extent of
// 0: each row of a source of rows without columns is read there (through its
// null address) for left or right borders, and a result bordered on one end
// only of a source without rows is filled from the row just outside it
// (before its first row or after its last). A submatrix is first widened into
// its parent where the border allows, as the library does on its own header;
// what the library refuses first stays its own error.
inline bool borderFaults(const cv::Mat& image, int top, int bottom, int left, int right, int borderType) {
    if (top < 0 || bottom < 0 || left < 0 || right < 0 || image.dims > 2) return false;
    cv::Mat src = image;  // a header of our own
    if (src.isSubmatrix() && (borderType & cv::BORDER_ISOLATED) == 0 && !onTheLibrarysPath([&] {
            cv::Size whole;
            cv::Point ofs;
            src.locateROI(whole, ofs);
            const int dtop = std::min(ofs.y, top), dbottom = std::min(whole.height - src.rows - ofs.y, bottom);
            const int dleft = std::min(ofs.x, left), dright = std::min(whole.width - src.cols - ofs.x, right);
            src.adjustROI(dtop, dbottom, dleft, dright);
            top -= dtop, bottom -= dbottom, left -= dleft, right -= dright;
        }))
        return false;  // the library's error on the same header
    const long long rows = 0LL + src.rows + top + bottom, cols = 0LL + src.cols + left + right;
    if (rows > INT_MAX || cols > INT_MAX) return detail::wrappedBorderFaults(rows, cols, left, right, borderType);
    const bool sides = left > 0 || right > 0, ends = top > 0 || bottom > 0;
    switch (borderType & ~cv::BORDER_ISOLATED) {
        case cv::BORDER_REFLECT:
        case cv::BORDER_REFLECT_101: return (sides && src.cols == 0) || (ends && src.rows == 0);
        case cv::BORDER_REPLICATE:
            return (sides && src.cols == 0 && src.rows > 0) || (src.rows == 0 && (top > 0) != (bottom > 0) && cols > 0);
        default: return false;
    }
}

// A vector reads its elements back as one row (1 by n), whatever shape the
// library made them in, and a device matrix copies itself into an output row
// by row at the steps of the result it reads back (UMat::copyTo): one of n
// rows (more than one) and one column so runs past a vector. The host makes
// no vector proxies, so this is the library's own vectors: whether `src` is
// such a device matrix of `type`, which a vector of that type takes.
inline bool copiesColumnIntoVectorOf(const cv::_InputArray& src, int type) {
    if (src.kind() != cv::_InputArray::UMAT) return false;
    const cv::UMat& u = *static_cast<const cv::UMat*>(src.getObj());
    return u.dims == 2 && u.rows > 1 && u.cols == 1 && u.type() == type;
}

}  // namespace bindings::arrays
