// Element copies between the host's column-major order and the library's
// row-major buffers, keeping every element's multi-index.
#pragma once

#include <cstddef>
#include <vector>

#include "quilix/data/Array.hpp"

namespace kx {

// Product of the extents, or false when it does not fit in size_t.
inline bool checkedProduct(const std::vector<std::size_t>& extents, std::size_t* product) {
    std::size_t p = 1;
    for (std::size_t e : extents)
        if (__builtin_mul_overflow(p, e, &p)) return false;
    *product = p;
    return true;
}

namespace detail {

// Visits every multi-index of `dims` with the last index fastest, calling
// f(rowMajorOffset, columnMajorOffset). Nothing is visited when any extent is 0.
template <typename F>
void forEachIndexRowMajor(const std::vector<std::size_t>& dims, F&& f) {
    const std::size_t k = dims.size();
    std::size_t total = 0;
    if (k == 0 || !checkedProduct(dims, &total) || total == 0) return;
    if (k == 1) {
        for (std::size_t i = 0; i < total; ++i) f(i, i);
        return;
    }
    if (k == 2) {
        // A blocked transpose keeps both sides in cache for large matrices.
        const std::size_t rows = dims[0], cols = dims[1];
        constexpr std::size_t B = 32;
        for (std::size_t r0 = 0; r0 < rows; r0 += B)
            for (std::size_t c0 = 0; c0 < cols; c0 += B) {
                const std::size_t r1 = r0 + B < rows ? r0 + B : rows;
                const std::size_t c1 = c0 + B < cols ? c0 + B : cols;
                for (std::size_t r = r0; r < r1; ++r)
                    for (std::size_t c = c0; c < c1; ++c) f(r * cols + c, r + c * rows);
            }
        return;
    }
    // Column-major stride of each dimension; odometer over all but the last,
    // the last (fastest in row-major order) walked in the inner loop.
    std::vector<std::size_t> stride(k), counter(k, 0);
    stride[0] = 1;
    for (std::size_t m = 1; m < k; ++m) stride[m] = stride[m - 1] * dims[m - 1];
    const std::size_t last = dims[k - 1], lastStride = stride[k - 1];
    std::size_t n = 0, base = 0;
    for (;;) {
        for (std::size_t j = 0; j < last; ++j) f(n++, base + j * lastStride);
        std::size_t m = k - 1;
        for (;;) {
            if (m == 0) return;
            --m;
            base += stride[m];
            if (++counter[m] < dims[m]) break;
            counter[m] = 0;
            base -= stride[m] * dims[m];
        }
    }
}

}  // namespace detail

// Copies the elements of a host array of `dims`, read from `source` in the
// host's column-major order, to `destination` in row-major order.
template <typename Iterator, typename T>
void kxCppCopyArrayFromNU(Iterator source, T* destination, const std::vector<std::size_t>& dims) {
    detail::forEachIndexRowMajor(dims, [&](std::size_t n, std::size_t s) { destination[n] = source[static_cast<std::ptrdiff_t>(s)]; });
}

// The inverse: a row-major source to a column-major destination.
template <typename S, typename D>
void kxCppCopyArrayToNU(const S* source, D* destination, const std::vector<std::size_t>& dims) {
    detail::forEachIndexRowMajor(dims, [&](std::size_t n, std::size_t s) { destination[s] = static_cast<D>(source[n]); });
}

// Product of the elements of an int64 array (1 for none), wrapping.
inline long long kxProdArray(const quilix::data::TypedArray<long long>& dims) {
    unsigned long long product = 1;
    for (auto it = dims.begin(), end = dims.end(); it != end; ++it) product *= static_cast<unsigned long long>(*it);
    return static_cast<long long>(product);
}

}  // namespace kx
