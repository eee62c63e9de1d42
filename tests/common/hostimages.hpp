// Dense matrices made by the library from host arrays and read back into
// them, through the host-image classes' own keys (nuImage2D, nuImage3D and
// imageFromMat of each element type), as a host hands the library its
// pixels: the way a test gives a key a matrix of known elements without
// touching the library's objects.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/libtest.hpp"
#include "common/owned.hpp"

namespace hostimages {

using testhost::HArray;

// The spelling of an element type in the host-image classes' names.
template <typename T>
struct Elem;
template <> struct Elem<double> { static constexpr const char* name = "double"; };
template <> struct Elem<float> { static constexpr const char* name = "float"; };
template <> struct Elem<int> { static constexpr const char* name = "int"; };
template <> struct Elem<unsigned char> { static constexpr const char* name = "unsigned char"; };
template <> struct Elem<signed char> { static constexpr const char* name = "signed char"; };
template <> struct Elem<unsigned short> { static constexpr const char* name = "unsigned short"; };
template <> struct Elem<short> { static constexpr const char* name = "short"; };

// The owning handle of a library matrix with the size, type and elements
// of `ref` (two dimensions, any channel count, elements of T), built from a
// host array through nuImage2D<T> (one channel) or nuImage3D<T>.
template <typename T>
HArray matrixOf(const cv::Mat& ref) {
    CV_Assert(ref.depth() == cv::DataType<T>::depth && ref.dims == 2);
    const std::size_t rows = static_cast<std::size_t>(ref.rows), cols = static_cast<std::size_t>(ref.cols),
                      cn = static_cast<std::size_t>(ref.channels());
    std::vector<T> values(rows * cols * cn);
    for (std::size_t k = 0; k < cn; ++k)
        for (std::size_t j = 0; j < cols; ++j)
            for (std::size_t i = 0; i < rows; ++i)
                values[i + rows * (j + cols * k)] = ref.ptr<T>(static_cast<int>(i))[j * cn + k];
    std::vector<std::size_t> dims = {rows, cols};
    if (cn > 1) dims.push_back(cn);
    HArray pixels = HArray::numeric<T>(values, dims);
    const std::string cls = std::string(cn > 1 ? "nuImage3D<" : "nuImage2D<") + Elem<T>::name + ">";
    const std::string ctor = "A/" + cls + "@[" + Elem<T>::name + "]ConstPtr,[int],[int]" + (cn > 1 ? ",[int]" : "");
    HArray image = libtest::one(libtest::call(ctor, {&pixels}));
    HArray matrix = libtest::one(libtest::call("MF/" + cls + "/getVal#[cv::Mat]", {&image}));
    libtest::release(cls, image);
    return matrix;
}
// The same for a matrix of any element type.
inline HArray matrixOf(const cv::Mat& ref) {
    switch (ref.depth()) {
        case CV_8U: return matrixOf<unsigned char>(ref);
        case CV_8S: return matrixOf<signed char>(ref);
        case CV_16U: return matrixOf<unsigned short>(ref);
        case CV_16S: return matrixOf<short>(ref);
        case CV_32S: return matrixOf<int>(ref);
        case CV_32F: return matrixOf<float>(ref);
        default: return matrixOf<double>(ref);
    }
}

// A matrix of no elements (0 by 0) of T.
template <typename T>
HArray emptyMatrixOf() {
    return matrixOf<T>(cv::Mat(0, 0, cv::traits::Type<T>::value));
}

// The elements of a one-channel two-dimensional matrix handle of T, read
// back through imageFromMat<T>.
template <typename T>
cv::Mat valuesOf(const HArray& matrix) {
    const std::string cls = std::string("imageFromMat<") + Elem<T>::name + ">";
    HArray image = libtest::one(libtest::call("A/" + cls + "@[cv::Mat]Const", {&matrix}));
    HArray px = libtest::one(libtest::call("DM/?get/" + cls + "/Ptr", {&image}));
    libtest::release(cls, image);
    const auto dims = px.dims();
    const int rows = static_cast<int>(dims[0]), cols = static_cast<int>(dims.size() > 1 ? dims[1] : 1);
    const std::vector<T> v = px.values<T>();
    cv::Mat out(rows, cols, cv::traits::Type<T>::value);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) out.at<T>(i, j) = v[static_cast<std::size_t>(i + rows * j)];
    return out;
}

}  // namespace hostimages
