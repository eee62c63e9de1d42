// Helpers of the suites over the array proxies, the device-side matrix and
// its buffer record: the prelude, handles released at the end of a scope
// and with changed fields (common/owned.hpp), and one-channel dense
// matrices made from and read back into row-major elements through the
// host-image classes (common/hostimages.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/prelude.hpp"
#include "common/vectors.hpp"

namespace support {

using namespace prelude;
using namespace errors;
using namespace vectors;

// A temporary input, alive until the end of the full expression that makes it.
inline const HArray* lit(const HArray& h) { return &h; }

using libtest::borrowed;
using libtest::changed;
using libtest::intResult;
using libtest::make;
using libtest::Owned;
using libtest::withClass;

inline long long int64Of(const HArray& a) { return a.scalarValue<long long>(); }
inline double doubleOf(const HArray& a) { return a.scalarValue<double>(); }

// ---- dense matrices ---------------------------------------------------------------

// A matrix of rows x cols elements of T holding `rowMajor`.
template <typename T>
cv::Mat cvMatrix(int rows, int cols, const std::vector<T>& rowMajor) {
    cv::Mat m(rows, cols, cv::DataType<T>::type);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m.at<T>(i, j) = rowMajor[static_cast<std::size_t>(i * cols + j)];
    return m;
}

// A dense matrix of one channel made from `rowMajor` through the host-image
// class of T; owned by `owned`.
template <typename T>
const HArray& denseMatrix(Owned& owned, std::size_t rows, std::size_t cols, const std::vector<T>& rowMajor) {
    return owned.keep("cv::Mat", hostimages::matrixOf<T>(cvMatrix<T>(static_cast<int>(rows), static_cast<int>(cols),
                                                                   rowMajor)));
}

// The elements of an OpenCV matrix, row-major.
template <typename T>
std::vector<T> elementsOf(const cv::Mat& m) {
    std::vector<T> out;
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) out.push_back(m.at<T>(i, j));
    return out;
}
// The same elements of a one-channel dense matrix, read back through the
// matrix-to-host image class of T.
template <typename T>
std::vector<T> elementsOf(const HArray& matrix) {
    return elementsOf<T>(hostimages::valuesOf<T>(matrix));
}

// 0, 1, 2, ... as elements of T.
template <typename T>
std::vector<T> ramp(std::size_t n, T first = T(0)) {
    std::vector<T> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<T>(first + static_cast<T>(i));
    return v;
}

}  // namespace support
