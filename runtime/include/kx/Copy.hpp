// Element copies between the host's column-major order and the library's
// row-major (or otherwise strided) buffers, keeping every element's
// multi-index.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "kx/Processor.hpp"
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

#if defined(__SSE2__)
// Images of one-byte elements between the host's planes and the library's
// interleaved rows, 16 by 16 pixels at a time: a plane holds `rows` by
// `cols` elements, a column of `rows` contiguous ones `colStride` from the
// next, the planes `planeStride` apart; a row of the library's holds `cols`
// pixels of `channels` contiguous elements, `rowStride` from the next.
struct ImageBlocks {
    std::size_t rows, cols, channels;
    std::ptrdiff_t colStride, planeStride, rowStride;

    // 16 rows of 16 bytes transposed in place: byte j of row k becomes byte
    // k of row j (four rounds of interleaving each row with the row 8 on).
    // Unrolled whole, so that the rows stay in registers.
    __attribute__((always_inline)) static void transpose(__m128i (&r)[16]) {
#pragma GCC unroll 4
        for (int round = 0; round < 4; ++round) {
            __m128i o[16];
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                o[2 * k] = _mm_unpacklo_epi8(r[k], r[k + 8]);
                o[2 * k + 1] = _mm_unpackhi_epi8(r[k], r[k + 8]);
            }
#pragma GCC unroll 16
            for (int k = 0; k < 16; ++k) r[k] = o[k];
        }
    }
    static __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    // The even and the odd bytes of the 32 at x and y.
    static void split(__m128i x, __m128i y, __m128i& even, __m128i& odd) {
        const __m128i low = _mm_set1_epi16(0x00ff);
        even = _mm_packus_epi16(_mm_and_si128(x, low), _mm_and_si128(y, low));
        odd = _mm_packus_epi16(_mm_srli_epi16(x, 8), _mm_srli_epi16(y, 8));
    }

    // 16 pixels of three channels to their 48 bytes and back: byte by byte,
    // or by the processor's byte shuffles where it has them (SSSE3).
    static void interleavePlain(const __m128i* v, std::uint8_t* b) {
        alignas(16) std::uint8_t c[3][16];
        for (int k = 0; k < 3; ++k) store(c[k], v[k]);
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k) b[3 * x + k] = c[k][x];
    }
    static void deinterleavePlain(const std::uint8_t* b, __m128i* v) {
        alignas(16) std::uint8_t c[3][16];
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k) c[k][x] = b[3 * x + k];
        for (int k = 0; k < 3; ++k) v[k] = load(c[k]);
    }
    // The shuffle that takes byte `from(p)` of a vector to byte p, where it
    // is one of the vector's (0 to 15), and zero elsewhere.
    template <class From>
    static __m128i shuffleOf(From from) {
        alignas(16) std::uint8_t m[16];
        for (int p = 0; p < 16; ++p) {
            const int f = from(p);
            m[p] = f >= 0 && f < 16 ? static_cast<std::uint8_t>(f) : 0x80;
        }
        return load(m);
    }
    // The shuffles of both directions: byte p of output vector j is channel
    // (16j + p) % 3 of pixel (16j + p) / 3; pixel x of channel k is byte
    // 3x + k of the 48, in input vector (3x + k) / 16.
    struct Shuffles {
        __m128i interleave[9], deinterleave[9];
    };
    static const Shuffles& shuffles() {
        static const Shuffles m = [] {
            Shuffles m{};
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) {
                    m.interleave[3 * j + k] = shuffleOf([=](int p) { return (16 * j + p) % 3 == k ? (16 * j + p) / 3 : -1; });
                    m.deinterleave[3 * k + j] = shuffleOf([=](int x) { return (3 * x + k) / 16 == j ? (3 * x + k) % 16 : -1; });
                }
            return m;
        }();
        return m;
    }
    __attribute__((target(KX_TARGET_SSSE3))) static void interleaveShuffled(const Shuffles& m, const __m128i* v, std::uint8_t* b) {
        for (int j = 0; j < 3; ++j)
            store(b + 16 * j, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v[0], m.interleave[3 * j]), _mm_shuffle_epi8(v[1], m.interleave[3 * j + 1])),
                                           _mm_shuffle_epi8(v[2], m.interleave[3 * j + 2])));
    }
    __attribute__((target(KX_TARGET_SSSE3))) static void deinterleaveShuffled(const Shuffles& m, const std::uint8_t* b, __m128i* v) {
        const __m128i in[3] = {load(b), load(b + 16), load(b + 32)};
        for (int k = 0; k < 3; ++k)
            v[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], m.deinterleave[3 * k]), _mm_shuffle_epi8(in[1], m.deinterleave[3 * k + 1])),
                                _mm_shuffle_epi8(in[2], m.deinterleave[3 * k + 2]));
    }

    // The 16 pixels of one row (b) from the channels' 16 bytes (v), and
    // back, for C channels; three by the shuffles `m` where `shuffled`.
    template <std::size_t C, bool shuffled>
    __attribute__((always_inline)) static void interleave(const Shuffles* m, const __m128i* v, std::uint8_t* b) {
        if constexpr (C == 1) {
            store(b, v[0]);
        } else if constexpr (C == 2) {
            store(b, _mm_unpacklo_epi8(v[0], v[1]));
            store(b + 16, _mm_unpackhi_epi8(v[0], v[1]));
        } else if constexpr (C == 4) {
            const __m128i t0 = _mm_unpacklo_epi8(v[0], v[1]), t1 = _mm_unpackhi_epi8(v[0], v[1]);
            const __m128i t2 = _mm_unpacklo_epi8(v[2], v[3]), t3 = _mm_unpackhi_epi8(v[2], v[3]);
            store(b, _mm_unpacklo_epi16(t0, t2));
            store(b + 16, _mm_unpackhi_epi16(t0, t2));
            store(b + 32, _mm_unpacklo_epi16(t1, t3));
            store(b + 48, _mm_unpackhi_epi16(t1, t3));
        } else if constexpr (shuffled) {
            interleaveShuffled(*m, v, b);
        } else {
            interleavePlain(v, b);
        }
    }
    template <std::size_t C, bool shuffled>
    __attribute__((always_inline)) static void deinterleave(const Shuffles* m, const std::uint8_t* b, __m128i* v) {
        if constexpr (C == 1) {
            v[0] = load(b);
        } else if constexpr (C == 2) {
            split(load(b), load(b + 16), v[0], v[1]);
        } else if constexpr (C == 4) {
            __m128i e0, o0, e1, o1;  // channels 0 and 2, 1 and 3, of pixels 0-7 and 8-15
            split(load(b), load(b + 16), e0, o0);
            split(load(b + 32), load(b + 48), e1, o1);
            split(e0, e1, v[0], v[2]);
            split(o0, o1, v[1], v[3]);
        } else if constexpr (shuffled) {
            deinterleaveShuffled(*m, b, v);
        } else {
            deinterleavePlain(b, v);
        }
    }

    // The element (a, b, k) in the planes and in the rows.
    std::ptrdiff_t inPlanes(std::size_t a, std::size_t b, std::size_t k) const {
        return static_cast<std::ptrdiff_t>(a) + static_cast<std::ptrdiff_t>(b) * colStride + static_cast<std::ptrdiff_t>(k) * planeStride;
    }
    std::ptrdiff_t inRows(std::size_t a, std::size_t b, std::size_t k) const {
        return static_cast<std::ptrdiff_t>(a) * rowStride + static_cast<std::ptrdiff_t>(b * channels + k);
    }
    // The elements one by one, for images narrower or shorter than a block.
    template <bool toRows>
    void elements(const std::uint8_t* s, std::uint8_t* d) const {
        for (std::size_t a = 0; a < rows; ++a)
            for (std::size_t b = 0; b < cols; ++b)
                for (std::size_t k = 0; k < channels; ++k) {
                    if constexpr (toRows)
                        d[inRows(a, b, k)] = s[inPlanes(a, b, k)];
                    else
                        d[inPlanes(a, b, k)] = s[inRows(a, b, k)];
                }
    }
    // The blocks of C channels, the planes at s into the rows at d
    // (toRows), or the rows at s into the planes at d; every loop over the
    // channels and a block's rows unrolled.
    template <std::size_t C, bool toRows, bool shuffled>
    __attribute__((always_inline)) void blocks(const Shuffles* m, const std::uint8_t* s, std::uint8_t* d) const {
        __m128i v[C][16];
        // Strips of 256 columns walked down in bands of 16 rows, 16 columns
        // at a time: a band's pages (one a row of the library's, a few a
        // strip of the planes) stay few enough for the address cache, and the
        // lines of the planes' columns a band leaves part-written stay in the
        // cache until the next band completes them. The last block of rows
        // and of columns ends at the image's edge, over the one before it
        // where the extent is not a multiple of 16 (the same bytes again).
        constexpr std::size_t kStrip = 256;
        for (std::size_t strip = 0; strip < cols; strip += kStrip)
            for (std::size_t a0 = 0; a0 < rows; a0 += 16)
                for (std::size_t b0 = strip; b0 < std::min(cols, strip + kStrip); b0 += 16) {
                    const std::size_t a = std::min(a0, rows - 16), b = std::min(b0, cols - 16);
                    if constexpr (toRows) {
#pragma GCC unroll 4
                        for (std::size_t k = 0; k < C; ++k) {
#pragma GCC unroll 16
                            for (std::size_t j = 0; j < 16; ++j) v[k][j] = load(s + inPlanes(a, b + j, k));
                            transpose(v[k]);
                        }
#pragma GCC unroll 16
                        for (std::size_t i = 0; i < 16; ++i) {
                            __m128i row[C];
#pragma GCC unroll 4
                            for (std::size_t k = 0; k < C; ++k) row[k] = v[k][i];
                            interleave<C, shuffled>(m, row, d + inRows(a + i, b, 0));
                        }
                    } else {
#pragma GCC unroll 16
                        for (std::size_t i = 0; i < 16; ++i) {
                            __m128i row[C];
                            deinterleave<C, shuffled>(m, s + inRows(a + i, b, 0), row);
#pragma GCC unroll 4
                            for (std::size_t k = 0; k < C; ++k) v[k][i] = row[k];
                        }
#pragma GCC unroll 4
                        for (std::size_t k = 0; k < C; ++k) {
                            transpose(v[k]);
#pragma GCC unroll 16
                            for (std::size_t j = 0; j < 16; ++j) store(d + inPlanes(a, b + j, k), v[k][j]);
                        }
                    }
                }
    }
    template <bool toRows>
    __attribute__((target(KX_TARGET_SSSE3), flatten)) void threeShuffled(const std::uint8_t* s, std::uint8_t* d) const {
        blocks<3, toRows, true>(&shuffles(), s, d);
    }
    // Whether a processor of the features `f` takes the shuffles.
    static constexpr bool shufflesRunOn(processor::Features f) { return processor::runs(f, processor::featuresOf(KX_TARGET_SSSE3)); }
    // The planes at s into the rows at d (toRows), or the rows at s into the
    // planes at d.
    template <bool toRows>
    void copy(const std::uint8_t* s, std::uint8_t* d) const {
        if (rows < 16 || cols < 16) {
            elements<toRows>(s, d);
            return;
        }
        static const bool shuffled = shufflesRunOn(processor::features());
        switch (channels) {
            case 1: blocks<1, toRows, false>(nullptr, s, d); break;
            case 2: blocks<2, toRows, false>(nullptr, s, d); break;
            case 3:
                if (shuffled)
                    threeShuffled<toRows>(s, d);
                else
                    blocks<3, toRows, false>(nullptr, s, d);
                break;
            default: blocks<4, toRows, false>(nullptr, s, d); break;
        }
    }
};

// Whether `axes` (none of extent 1) are such an image between one-byte
// elements of the same bits, and the copy made if so: the host's planes to
// the library's rows, or back; two axes are a transpose of one channel.
template <typename S, typename D>
bool copyImageBlocks(const S* source, D* destination, const std::vector<CopyAxis>& axes) {
    constexpr bool bytes = sizeof(S) == 1 && sizeof(D) == 1 && std::is_integral_v<S> && std::is_integral_v<D> &&
                           !std::is_same_v<S, bool> && !std::is_same_v<D, bool>;
    if constexpr (!bytes) {
        return false;
    } else {
        if (axes.size() != 2 && axes.size() != 3) return false;
        const auto* s = reinterpret_cast<const std::uint8_t*>(source);
        auto* d = reinterpret_cast<std::uint8_t*>(destination);
        // The axes in turn as the plane's column (a: its elements
        // contiguous in `planes`), its row (b) and the channel (k).
        const auto match = [&](bool planesAreSource) -> bool {
            const auto planes = [&](const CopyAxis& x) { return planesAreSource ? x.source : x.destination; };
            const auto rowsOf = [&](const CopyAxis& x) { return planesAreSource ? x.destination : x.source; };
            const std::size_t n = axes.size();
            for (std::size_t a = 0; a < n; ++a)
                for (std::size_t b = 0; b < n; ++b) {
                    if (a == b || planes(axes[a]) != 1) continue;
                    const std::size_t k = n == 3 ? 3 - a - b : n;
                    const std::size_t channels = n == 3 ? axes[k].extent : 1;
                    if (channels > 4 || (n == 3 && rowsOf(axes[k]) != 1) ||
                        rowsOf(axes[b]) != static_cast<std::ptrdiff_t>(channels))
                        continue;
                    const ImageBlocks image{axes[a].extent, axes[b].extent, channels, planes(axes[b]),
                                            n == 3 ? planes(axes[k]) : 0, rowsOf(axes[a])};
                    if (planesAreSource)
                        image.copy<true>(s, d);
                    else
                        image.copy<false>(s, d);
                    return true;
                }
            return false;
        };
        return match(true) || match(false);
    }
}
#endif

// A destination of at least 256 KiB that the copy writes whole, and whose
// memory is not in use yet (its first page is not resident: freshly
// mapped), has its pages made at once before the copy writes them, rather
// than one fault at a time as the copy's blocks first reach each (a trap
// each, and most of such a copy's time on a virtual machine). Where the
// system cannot, the copy's own writes make them as before.
template <typename D>
void prepareDestination(D* destination, const std::vector<CopyAxis>& axes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    std::size_t count = 1, last = 0;
    for (const CopyAxis& a : axes) {
        if (a.destination < 0) return;
        count *= a.extent;
        last += (a.extent - 1) * static_cast<std::size_t>(a.destination);
    }
    if (last + 1 != count || count * sizeof(D) < (std::size_t{1} << 18)) return;
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(destination);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1), end = (begin + count * sizeof(D)) & ~(page - 1);
    unsigned char resident = 0;
    if (end <= first || mincore(reinterpret_cast<void*>(first), page, &resident) != 0 || (resident & 1) != 0) return;
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)destination;
    (void)axes;
#endif
}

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
// while they are used, so every line is read and written once. Images of
// one-byte elements between the host's planes and the library's interleaved
// rows (of up to four channels) are copied 16 by 16 pixels at a time
// instead, with the processor's vector instructions (ImageBlocks).
template <typename S, typename D>
void copyStrided(const S* source, D* destination, std::vector<CopyAxis> axes) {
    for (const CopyAxis& a : axes)
        if (a.extent == 0) return;
    std::erase_if(axes, [](const CopyAxis& a) { return a.extent == 1; });
    if (axes.empty()) {
        *destination = static_cast<D>(*source);
        return;
    }
    prepareDestination(destination, axes);
#if defined(__SSE2__)
    if (copyImageBlocks(source, destination, axes)) return;
#endif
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
