// Element copies between the host's column-major order and the library's
// row-major (or otherwise strided) buffers, keeping every element's
// multi-index.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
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

// One dimension of a copy between two strided layouts: its extent and the
// element strides of source and destination along it.
struct CopyAxis {
    std::size_t extent;
    std::ptrdiff_t source;
    std::ptrdiff_t destination;
};

// Copies every element of an n-dimensional array from `source` to
// `destination`, element (i0, ..., ik) going from offset sum(ij * axes[j].source)
// to offset sum(ij * axes[j].destination). Nothing is visited when an extent
// is 0.
//
// Tiled: the axes along which the destination is contiguous (its unit-stride
// axis, and the next one when the first is short, such as a channel axis)
// and those along which the source is contiguous are cut into tiles of a few
// cache lines each way, walked inside one another with the destination's
// unit-stride axis innermost; the other axes are walked outside the tiles.
// Each tile's source and destination lines stay in the first-level cache
// while they are used, so every line is read and written once.
template <typename S, typename D>
void copyStrided(const S* source, D* destination, std::vector<CopyAxis> axes) {
    for (const CopyAxis& a : axes)
        if (a.extent == 0) return;
    std::erase_if(axes, [](const CopyAxis& a) { return a.extent == 1; });
    if (axes.empty()) {
        *destination = static_cast<D>(*source);
        return;
    }
    // Tile sides in elements: at least one cache line along each contiguous
    // side, small enough that a tile of each side fits the first-level cache.
    constexpr std::size_t kTileD = 64 / sizeof(D) < 16 ? 16 : 64 / sizeof(D);
    constexpr std::size_t kTileS = 64 / sizeof(S) < 16 ? 16 : 64 / sizeof(S);
    auto byDestination = [](const CopyAxis& x, const CopyAxis& y) { return x.destination < y.destination; };
    auto bySource = [](const CopyAxis& x, const CopyAxis& y) { return x.source < y.source; };
    // Up to four tiled axes: two from the destination's order, then two from
    // the source's; each second axis only when the first is shorter than a tile.
    CopyAxis tiled[4] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    std::size_t tile[4] = {1, 1, 1, 1};
    auto take = [&](std::size_t slot, bool destinationOrder, std::size_t budget) {
        if (axes.empty() || budget < 2) return std::size_t{1};
        auto it = destinationOrder ? std::min_element(axes.begin(), axes.end(), byDestination)
                                   : std::min_element(axes.begin(), axes.end(), bySource);
        tiled[slot] = *it;
        axes.erase(it);
        tile[slot] = tiled[slot].extent < budget ? tiled[slot].extent : budget;
        return budget / tile[slot];
    };
    take(1, true, take(0, true, kTileD));
    take(3, false, take(2, false, kTileS));
    // The rest, walked outside the tiles, in the destination's order.
    std::stable_sort(axes.begin(), axes.end(), byDestination);
    const std::size_t outer = axes.size();
    std::vector<std::size_t> counter(outer, 0);
    const CopyAxis &a0 = tiled[0], &a1 = tiled[1], &b0 = tiled[2], &b1 = tiled[3];
    for (;;) {
        for (std::size_t y3 = 0; y3 < b1.extent; y3 += tile[3])
            for (std::size_t y2 = 0; y2 < b0.extent; y2 += tile[2])
                for (std::size_t y1 = 0; y1 < a1.extent; y1 += tile[1])
                    for (std::size_t y0 = 0; y0 < a0.extent; y0 += tile[0]) {
                        const std::size_t n3 = std::min(tile[3], b1.extent - y3), n2 = std::min(tile[2], b0.extent - y2),
                                          n1 = std::min(tile[1], a1.extent - y1), n0 = std::min(tile[0], a0.extent - y0);
                        const S* s = source + static_cast<std::ptrdiff_t>(y3) * b1.source +
                                     static_cast<std::ptrdiff_t>(y2) * b0.source +
                                     static_cast<std::ptrdiff_t>(y1) * a1.source + static_cast<std::ptrdiff_t>(y0) * a0.source;
                        D* d = destination + static_cast<std::ptrdiff_t>(y3) * b1.destination +
                               static_cast<std::ptrdiff_t>(y2) * b0.destination +
                               static_cast<std::ptrdiff_t>(y1) * a1.destination +
                               static_cast<std::ptrdiff_t>(y0) * a0.destination;
                        for (std::size_t i3 = 0; i3 < n3; ++i3)
                            for (std::size_t i2 = 0; i2 < n2; ++i2) {
                                const S* s2 = s + static_cast<std::ptrdiff_t>(i3) * b1.source + static_cast<std::ptrdiff_t>(i2) * b0.source;
                                D* d2 = d + static_cast<std::ptrdiff_t>(i3) * b1.destination + static_cast<std::ptrdiff_t>(i2) * b0.destination;
                                for (std::size_t i1 = 0; i1 < n1; ++i1) {
                                    const S* s1 = s2 + static_cast<std::ptrdiff_t>(i1) * a1.source;
                                    D* d1 = d2 + static_cast<std::ptrdiff_t>(i1) * a1.destination;
                                    for (std::size_t i0 = 0; i0 < n0; ++i0)
                                        d1[static_cast<std::ptrdiff_t>(i0) * a0.destination] =
                                            static_cast<D>(s1[static_cast<std::ptrdiff_t>(i0) * a0.source]);
                                }
                            }
                    }
        std::size_t m = 0;
        for (; m < outer; ++m) {
            const CopyAxis& a = axes[m];
            source += a.source;
            destination += a.destination;
            if (++counter[m] < a.extent) break;
            counter[m] = 0;
            source -= a.source * static_cast<std::ptrdiff_t>(a.extent);
            destination -= a.destination * static_cast<std::ptrdiff_t>(a.extent);
        }
        if (m == outer) return;
    }
}

// Element strides of a row-major buffer of `extents` (last index fastest).
inline std::vector<std::size_t> rowMajorStrides(const std::vector<std::size_t>& extents) {
    std::vector<std::size_t> strides(extents.size());
    std::size_t stride = 1;
    for (std::size_t j = extents.size(); j-- > 0;) {
        strides[j] = stride;
        stride *= extents[j];  // wraps only past the last stride used
    }
    return strides;
}

// Copies the elements of an array of `extents` from `source`, element
// (i0, ..., ik) taken from offset sum(ij * strides[j]), to `destination` in
// the host's column-major order (first index fastest). No extents: the one
// element. The caller skips arrays without elements.
template <typename S, typename D>
void copyToColumnMajor(const S* source, D* destination, const std::vector<std::size_t>& extents,
                       const std::vector<std::size_t>& strides) {
    if (extents.empty()) {
        destination[0] = static_cast<D>(source[0]);
        return;
    }
    std::vector<CopyAxis> axes(extents.size());
    std::ptrdiff_t column = 1;
    for (std::size_t j = 0; j < extents.size(); ++j) {
        axes[j] = {extents[j], static_cast<std::ptrdiff_t>(strides[j]), column};
        column *= static_cast<std::ptrdiff_t>(extents[j]);
    }
    copyStrided(source, destination, std::move(axes));
}

}  // namespace detail

// Copies the elements of a host array of `dims`, read from `source` in the
// host's column-major order, to `destination` in row-major order.
template <typename S, typename T>
void kxCppCopyArrayFromNU(const S* source, T* destination, const std::vector<std::size_t>& dims) {
    std::size_t total = 0;
    if (dims.empty() || !checkedProduct(dims, &total) || total == 0) return;
    const std::vector<std::size_t> row = detail::rowMajorStrides(dims);
    std::vector<detail::CopyAxis> axes(dims.size());
    std::ptrdiff_t column = 1;
    for (std::size_t j = 0; j < dims.size(); ++j) {
        axes[j] = {dims[j], column, static_cast<std::ptrdiff_t>(row[j])};
        column *= static_cast<std::ptrdiff_t>(dims[j]);
    }
    detail::copyStrided(source, destination, std::move(axes));
}

// The inverse: a row-major source to a column-major destination.
template <typename S, typename D>
void kxCppCopyArrayToNU(const S* source, D* destination, const std::vector<std::size_t>& dims) {
    std::size_t total = 0;
    if (dims.empty() || !checkedProduct(dims, &total) || total == 0) return;
    detail::copyToColumnMajor(source, destination, dims, detail::rowMajorStrides(dims));
}

// Product of the elements of an int64 array (1 for none), wrapping.
inline long long kxProdArray(const quilix::data::TypedArray<long long>& dims) {
    unsigned long long product = 1;
    for (auto it = dims.begin(), end = dims.end(); it != end; ++it) product *= static_cast<unsigned long long>(*it);
    return static_cast<long long>(product);
}

}  // namespace kx
