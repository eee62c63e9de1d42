// Helpers of the suites over the array proxies, the device-side matrix, its
// buffer record and the point, size and rectangle classes: handles released
// at the end of a scope, handles with changed fields, dense matrices made
// from and read back into host arrays.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/vectors.hpp"

namespace support {

using libtest::call;
using libtest::expectError;
using libtest::expectSilent;
using libtest::f64;
using libtest::HArray;
using libtest::i64;
using libtest::i64row;
using libtest::one;
using testhost::readContainer;
using testhost::readHandle;

using namespace errors;

using namespace vectors;

// A temporary input, alive until the end of the full expression that makes it.
inline const HArray* lit(const HArray& h) { return &h; }

// The single result of a key that must succeed.
inline HArray make(const std::string& key, std::vector<const HArray*> inputs = {}) { return one(call(key, inputs)); }

using libtest::release;

using libtest::Owned;

using libtest::changed;
inline HArray withClass(const HArray& h, std::uint32_t id) {
    return changed(h, [id](testhost::HandleFields& f) { f.classID = id; });
}
// A handle without a holder over the same object.
inline HArray borrowed(const HArray& h) {
    return changed(h, [](testhost::HandleFields& f) { f.sharedPtrAddress = 0; });
}
using libtest::nullHandle;

inline long long int64Of(const HArray& a) { return a.scalarValue<long long>(); }
inline double doubleOf(const HArray& a) { return a.scalarValue<double>(); }
// An int64 result of `key` on the inputs.
inline long long intResult(const std::string& key, std::vector<const HArray*> inputs) {
    return int64Of(make(key, std::move(inputs)));
}

// ---- dense matrices ---------------------------------------------------------------

template <typename T>
struct Pixel;
template <> struct Pixel<unsigned char> { static constexpr const char* name = "unsigned char"; };
template <> struct Pixel<float> { static constexpr const char* name = "float"; };
template <> struct Pixel<double> { static constexpr const char* name = "double"; };
template <> struct Pixel<int> { static constexpr const char* name = "int"; };

// A host array of rows x cols holding `rowMajor` at their logical indices.
template <typename T>
HArray hostMatrix(std::size_t rows, std::size_t cols, const std::vector<T>& rowMajor) {
    std::vector<T> colMajor(rows * cols);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) colMajor[i + rows * j] = rowMajor[i * cols + j];
    return HArray::numeric<T>(std::move(colMajor), {rows, cols});
}

// A dense matrix of one channel made from a host array through the host-image
// class of T; owned by `owned`.
template <typename T>
const HArray& denseMatrix(Owned& owned, std::size_t rows, std::size_t cols, const std::vector<T>& rowMajor) {
    const std::string image = std::string("nuImage2D<") + Pixel<T>::name + ">";
    const HArray pixels = hostMatrix<T>(rows, cols, rowMajor);
    const HArray img = make("A/" + image + "@[" + Pixel<T>::name + "]ConstPtr,[int],[int]", {&pixels});
    HArray m = make("MF/" + image + "/getVal#[cv::Mat]", {&img});
    release(image, img);
    return owned.keep("cv::Mat", std::move(m));
}

// The elements of a one-channel dense matrix, row-major, read back through
// the matrix-to-host image class of T.
template <typename T>
std::vector<T> elementsOf(const HArray& matrix) {
    const std::string cls = std::string("imageFromMat<") + Pixel<T>::name + ">";
    const HArray image = make("A/" + cls + "@[cv::Mat]Const", {&matrix});
    const HArray p = make("DM/?get/" + cls + "/Ptr", {&image});
    release(cls, image);
    const auto dims = p.dims();
    const std::vector<T> colMajor = p.values<T>();
    const std::size_t rows = dims[0], cols = colMajor.size() / (rows ? rows : 1);
    std::vector<T> out(colMajor.size());
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) out[i * cols + j] = colMajor[i + rows * j];
    return out;
}

// The same elements of an OpenCV matrix computed directly.
template <typename T>
std::vector<T> elementsOf(const cv::Mat& m) {
    std::vector<T> out;
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j) out.push_back(m.at<T>(i, j));
    return out;
}

template <typename T>
cv::Mat cvMatrix(int rows, int cols, const std::vector<T>& rowMajor) {
    cv::Mat m(rows, cols, cv::DataType<T>::type);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m.at<T>(i, j) = rowMajor[static_cast<std::size_t>(i * cols + j)];
    return m;
}

// 0, 1, 2, ... as elements of T.
template <typename T>
std::vector<T> ramp(std::size_t n, T first = T(0)) {
    std::vector<T> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<T>(first + static_cast<T>(i));
    return v;
}

}  // namespace support
