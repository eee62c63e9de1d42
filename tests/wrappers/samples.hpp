// Element types of the image classes and reproducible pixel values for the
// wrapper suites.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "testhost/testhost.hpp"

namespace samples {

using ElementTypes = ::testing::Types<int, double, float, unsigned char, unsigned short, signed char, short>;

// How each element type is spelled in keys, its host type code and the
// image library's depth code.
template <typename T>
struct Elem;
template <> struct Elem<int> { static constexpr const char* name = "int"; static constexpr int host = 9, depth = 4; };
template <> struct Elem<double> { static constexpr const char* name = "double"; static constexpr int host = 3, depth = 6; };
template <> struct Elem<float> { static constexpr const char* name = "float"; static constexpr int host = 4, depth = 5; };
template <> struct Elem<unsigned char> { static constexpr const char* name = "unsigned char"; static constexpr int host = 6, depth = 0; };
template <> struct Elem<unsigned short> { static constexpr const char* name = "unsigned short"; static constexpr int host = 8, depth = 2; };
template <> struct Elem<signed char> { static constexpr const char* name = "signed char"; static constexpr int host = 5, depth = 1; };
template <> struct Elem<short> { static constexpr const char* name = "short"; static constexpr int host = 7, depth = 3; };

// A distinct-looking value for position i: integers spread over the whole
// range of the type (negative and above 255 where the type has them),
// floating values exact in binary.
template <typename T>
T sample(std::size_t i) {
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(static_cast<double>(i) * 0.25 - 100.125);
    else
        return static_cast<T>(static_cast<std::uint64_t>(i) * 2654435761u + 12345u);
}

// sample(0), sample(1), ... : the row-major content of an array.
template <typename T>
std::vector<T> rowMajor(std::size_t n) {
    std::vector<T> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = sample<T>(i);
    return v;
}

inline std::size_t product(const std::vector<std::size_t>& dims) {
    std::size_t n = 1;
    for (std::size_t d : dims) n *= d;
    return n;
}

// Column-major storage of an array of `dims` whose element at multi-index
// (i0, ..., ik) is row-major[(i0 * d1 + i1) * d2 + ...].
template <typename T>
std::vector<T> columnMajorOf(const std::vector<T>& rowMajorValues, const std::vector<std::size_t>& dims) {
    const std::size_t n = product(dims), k = dims.size();
    std::vector<T> out(n);
    std::vector<std::size_t> idx(k, 0);
    for (std::size_t c = 0; c < n; ++c) {  // c walks column-major order
        std::size_t r = 0;
        for (std::size_t m = 0; m < k; ++m) r = r * dims[m] + idx[m];
        out[c] = rowMajorValues[r];
        for (std::size_t m = 0; m < k && ++idx[m] == dims[m]; ++m) idx[m] = 0;
    }
    return out;
}

// A host array of `dims` whose element at each multi-index is sample(its
// row-major offset).
template <typename T>
testhost::HArray hostSamples(const std::vector<std::size_t>& dims) {
    return testhost::HArray::numeric<T>(columnMajorOf(rowMajor<T>(product(dims)), dims), dims);
}

}  // namespace samples
