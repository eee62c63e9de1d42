// The byte classes of the document check's fast path
// (bindings/core/documentcheck_fast.hpp): tests on 16 bytes at a time, in
// the processor's vector instructions (Sse16) or plain code (Portable16);
// the classes of an XML element's bytes its walks read (XmlElementBytes for
// the steps, XmlBlockBytes for a block of 64 read at once, with the nesting
// its tags leave: BlockNesting); how a processor classes them (Classing);
// and where it has the byte instructions of 32-byte vectors, those classes
// 64 bytes at a time in two halves of 32 (halves::classify), and the
// nesting summed in the same vectors. The QX_HALVES macros mark the code
// for those instructions; documentcheck_fast.hpp, which reads the blocks,
// ends them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "bindings/core/documentreader.hpp"
#include "kx/Processor.hpp"

namespace bindings::core::detail {

// Tests on 16 bytes at a time: each answers, byte by byte, all ones where it
// holds and zero where not, and bits() gathers the answers into a mask (bit
// 0 the first byte's). Portable16 in plain code; Sse16 in the processor's
// vector instructions, which the fast path uses where there are any.
struct Portable16 {
    struct V {
        std::uint8_t b[16];
    };
    static V load(const char* p) {
        V v;
        std::memcpy(v.b, p, 16);
        return v;
    }
    static V equal(V v, char c) { return each(v, [c](std::uint8_t x) { return x == static_cast<std::uint8_t>(c); }); }
    // Bytes up to c, unsigned.
    static V upTo(V v, char c) { return each(v, [c](std::uint8_t x) { return x <= static_cast<std::uint8_t>(c); }); }
    // Bytes from c on, unsigned.
    static V from(V v, char c) { return each(v, [c](std::uint8_t x) { return x >= static_cast<std::uint8_t>(c); }); }
    // Bytes from lo to hi, unsigned.
    static V within(V v, char lo, char hi) {
        return each(v, [lo, hi](std::uint8_t x) {
            return static_cast<std::uint8_t>(x - static_cast<std::uint8_t>(lo)) <= static_cast<std::uint8_t>(hi - lo);
        });
    }
    // Bytes equal to c but for the case bit (0x20).
    static V equalFolded(V v, char c) {
        return each(v, [c](std::uint8_t x) { return (x | 0x20) == static_cast<std::uint8_t>(c); });
    }
    static V either(V a, V b) {
        for (int i = 0; i < 16; ++i) a.b[i] |= b.b[i];
        return a;
    }
    static V both(V a, V b) {
        for (int i = 0; i < 16; ++i) a.b[i] &= b.b[i];
        return a;
    }
    // The bytes with the case bit (0x20) set.
    static V folded(V v) {
        for (auto& x : v.b) x |= 0x20;
        return v;
    }
    // Those of a but not of b.
    static V but(V a, V b) {
        for (int i = 0; i < 16; ++i) a.b[i] &= static_cast<std::uint8_t>(~b.b[i]);
        return a;
    }
    static unsigned bits(V v) {
        unsigned m = 0;
        for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(v.b[i] >> 7) << i;
        return m;
    }

private:
    template <class Test>
    static V each(V v, Test test) {
        for (auto& x : v.b) x = test(x) ? 0xff : 0;
        return v;
    }
};
#if defined(__SSE2__)
struct Sse16 {
    using V = __m128i;
    static V load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static V equal(V v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
    static V upTo(V v, char c) { return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(c)), v); }
    static V from(V v, char c) { return _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(c)), v); }
    static V within(V v, char lo, char hi) { return upTo(_mm_sub_epi8(v, _mm_set1_epi8(lo)), static_cast<char>(hi - lo)); }
    static V equalFolded(V v, char c) { return equal(folded(v), c); }
    static V either(V a, V b) { return _mm_or_si128(a, b); }
    static V both(V a, V b) { return _mm_and_si128(a, b); }
    static V folded(V v) { return _mm_or_si128(v, _mm_set1_epi8(0x20)); }
    static V but(V a, V b) { return _mm_andnot_si128(b, a); }
    static unsigned bits(V v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
};
using Fast16 = Sse16;
#else
using Fast16 = Portable16;
#endif

// The mask of a 16-byte test, placed at `at` of 64.
template <class B>
std::uint64_t bitsAt(typename B::V m, int at) {
    return static_cast<std::uint64_t>(B::bits(m)) << at;
}

// The bytes an XML element's lines are walked by: those the walk does not
// step over inside an element ('<', '&', a newline or another control but
// a tab or a '\r' before a newline), and outside one (all but those and
// ' '), and those that end a tag's name (all but letters, digits, '_' and
// '-').
struct XmlElementBytes {
    enum { kInside, kOutside, kNameEnd, kCount };
    template <class B = Fast16>
    static void classify(const char* b, std::uint64_t (&masks)[kCount]) {
        masks[kInside] = masks[kOutside] = masks[kNameEnd] = 0;
        for (int at = 0; at < 64; at += 16) {
            const typename B::V v = B::load(b + at);
            // A tab, and a '\r' before a '\n', are stepped over as blanks.
            const typename B::V blank = B::either(B::equal(v, '\t'), B::both(B::equal(v, '\r'), B::equal(B::load(b + at + 1), '\n')));
            const typename B::V controls = B::but(B::upTo(v, 0x1f), blank);
            const std::uint64_t all = std::uint64_t{0xffff} << at;
            masks[kInside] |= bitsAt<B>(B::either(controls, B::either(B::equal(v, '<'), B::equal(v, '&'))), at);
            masks[kOutside] |= bitsAt<B>(B::either(blank, B::equal(v, ' ')), at) ^ all;
            const typename B::V name = B::either(B::either(B::within(v, '0', '9'), B::within(B::folded(v), 'a', 'z')),
                                                 B::either(B::equal(v, '_'), B::equal(v, '-')));
            masks[kNameEnd] |= bitsAt<B>(name, at) ^ all;
        }
    }
};

// The bytes an XML element's block of 64 is read by at once
// (XmlElementLines::block): newlines, '<', '>', '/', a name's first byte (a
// letter or '_') and its bytes (letters, digits, '_' and '-'), the bytes
// the steps stop at inside an element but for '<' and newlines (kStray),
// and those other than blanks (kText); of the 16 bytes after the block
// those a tag that runs on into them is read by (bit 0 the first's); and
// the block's '-' (a comment's end). classify is the rule in 16-byte
// tests; the walk classes 64 bytes at a time in halves (halves::classify)
// where the processor has the instructions.
struct XmlBlockBytes {
    enum { kNewline, kLess, kGreater, kSlash, kNameStart, kName, kStray, kText,
           kGreaterAfter, kSlashAfter, kNameStartAfter, kNameAfter, kDash, kCount };
    template <class B = Fast16>
    static void classify(const char* b, std::uint64_t (&masks)[kCount]) {
        for (auto& m : masks) m = 0;
        const auto nameStart = [](typename B::V v) { return B::either(B::within(B::folded(v), 'a', 'z'), B::equal(v, '_')); };
        const auto name = [&](typename B::V v) {
            return B::either(nameStart(v), B::either(B::within(v, '0', '9'), B::equal(v, '-')));
        };
        for (int at = 0; at < 64; at += 16) {
            const typename B::V v = B::load(b + at);
            // A tab, and a '\r' before a '\n', are blanks.
            const typename B::V blank = B::either(B::equal(v, '\t'), B::both(B::equal(v, '\r'), B::equal(B::load(b + at + 1), '\n')));
            const typename B::V newline = B::equal(v, '\n');
            const std::uint64_t all = std::uint64_t{0xffff} << at;
            masks[kNewline] |= bitsAt<B>(newline, at);
            masks[kLess] |= bitsAt<B>(B::equal(v, '<'), at);
            masks[kGreater] |= bitsAt<B>(B::equal(v, '>'), at);
            masks[kSlash] |= bitsAt<B>(B::equal(v, '/'), at);
            masks[kNameStart] |= bitsAt<B>(nameStart(v), at);
            masks[kName] |= bitsAt<B>(name(v), at);
            masks[kStray] |= bitsAt<B>(B::either(B::but(B::but(B::upTo(v, 0x1f), blank), newline), B::equal(v, '&')), at);
            masks[kText] |= bitsAt<B>(B::either(blank, B::equal(v, ' ')), at) ^ all;
            masks[kDash] |= bitsAt<B>(B::equal(v, '-'), at);
        }
        const typename B::V after = B::load(b + 64);
        masks[kGreaterAfter] = B::bits(B::equal(after, '>'));
        masks[kSlashAfter] = B::bits(B::equal(after, '/'));
        masks[kNameStartAfter] = B::bits(nameStart(after));
        masks[kNameAfter] = B::bits(name(after));
    }
};

// What a block's tags leave of the nesting (XmlElementLines::block): whether
// it stays within 0 and the limit at every byte, and the bytes where no
// child is open (bit 0 the block's first).
struct BlockNesting {
    bool within;
    std::uint64_t outside;
};
// How the fast path classes a text's bytes: by the 16-byte tests in plain
// code (Portable) or in the vector instructions every processor of the
// build has (Sse2, SSE2 on x86-64; Portable16 elsewhere), or, where the
// processor has every instruction of KX_TARGET_AVX2, 64 bytes at a time in
// two halves of 32 (Halves, with the 16-byte tests of Sse2 beside them).
// Each is held to the plain code by the tests; a processor takes the
// fastest it runs (classingFor), decided once (processorClassing).
enum class Classing { Portable, Sse2, Halves };
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QX_HALVES_BLOCKS 1
constexpr Classing classingFor(kx::processor::Features f) {
    return kx::processor::runs(f, kx::processor::featuresOf(KX_TARGET_AVX2)) ? Classing::Halves : Classing::Sse2;
}
#else
constexpr Classing classingFor(kx::processor::Features) { return Classing::Sse2; }
#endif
inline Classing processorClassing() {
    static const Classing c = classingFor(kx::processor::features());
    return c;
}
#if defined(QX_HALVES_BLOCKS)
// Code for those instructions; the classes are inlined into the walk that
// reads them.
#define QX_HALVES __attribute__((target(KX_TARGET_AVX2))) inline
#define QX_HALVES_INLINE __attribute__((target(KX_TARGET_AVX2), always_inline)) inline
namespace halves {
using V = __m256i;
QX_HALVES_INLINE V load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
template <int c>
QX_HALVES_INLINE V splat() { return _mm256_set1_epi8(static_cast<char>(c)); }
template <char c>
QX_HALVES_INLINE V equal(V v) { return _mm256_cmpeq_epi8(v, splat<c>()); }
QX_HALVES_INLINE V either(V a, V b) { return _mm256_or_si256(a, b); }
QX_HALVES_INLINE std::uint64_t bits(V v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
// The mask of a test over 64 bytes, in two halves (bit 0 the first's).
QX_HALVES_INLINE std::uint64_t bits(V low, V high) { return bits(low) | bits(high) << 32; }
// The classes of a name's bytes and of the stray controls, a bit each in a
// byte's entries of two tables, one by its low four bits and one by its
// high four, which both hold the bit where the byte is of the class:
// a name's first byte (bit 0: 'A' to 'O' and 'a' to 'o'; bit 1: 'P' to 'Z'
// and 'p' to 'z'; bit 2: '_'), the rest of a name's bytes (bit 3: digits;
// bit 4: '-'), and the controls but tabs and newlines, and '&' (bit 5:
// 0x00 to 0x0f but those two; bit 6: 0x10 to 0x1f; bit 7: '&'). A byte of
// 0x80 or more is of none. Each table is written twice, once for each
// 16-byte lane.
struct NibbleTables {
    alignas(32) unsigned char low[32], high[32];
    constexpr NibbleTables() : low{}, high{} {
        // Each class's low and high four bits, a bit per value.
        constexpr unsigned lows[8] = {0xfffe, 0x07ff, 0x8000, 0x03ff, 0x2000, 0xffff & ~0x0600u, 0xffff, 0x0040};
        constexpr unsigned highs[8] = {0x0050, 0x00a0, 0x0020, 0x0008, 0x0004, 0x0001, 0x0002, 0x0004};
        for (int n = 0; n < 16; ++n)
            for (int k = 0; k < 8; ++k) {
                if ((lows[k] >> n & 1) != 0) low[n] = low[n + 16] = static_cast<unsigned char>(low[n] | 1 << k);
                if ((highs[k] >> n & 1) != 0) high[n] = high[n + 16] = static_cast<unsigned char>(high[n] | 1 << k);
            }
    }
};
inline constexpr NibbleTables kNibbleTables{};
// Each byte's classes from the tables.
QX_HALVES_INLINE V nibbleClasses(V v) {
    const V low = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(kNibbleTables.low)), v);
    const V high = _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(kNibbleTables.high)),
                                       _mm256_and_si256(_mm256_srli_epi16(v, 4), splat<0x0f>()));
    return _mm256_and_si256(low, high);
}
// The bytes whose classes hold none of `these`.
template <int these>
QX_HALVES_INLINE V none(V classes) { return _mm256_cmpeq_epi8(_mm256_and_si256(classes, splat<these>()), _mm256_setzero_si256()); }
constexpr int kNameStartClasses = 0x07, kNameClasses = 0x1f, kStrayClasses = 0xe0;
// XmlBlockBytes::classify, 32 bytes at a time: the same masks, each
// gathered from both halves at once (the compiler is not left to pack them
// into vectors of its own).
QX_HALVES_INLINE void classify(const char* b, std::uint64_t (&masks)[XmlBlockBytes::kCount]) {
    using K = XmlBlockBytes;
    const V v0 = load(b), v1 = load(b + 32), c0 = nibbleClasses(v0), c1 = nibbleClasses(v1);
    const V tab0 = equal<'\t'>(v0), tab1 = equal<'\t'>(v1), newline0 = equal<'\n'>(v0), newline1 = equal<'\n'>(v1);
    const std::uint64_t newline = bits(newline0, newline1);
    // A '\r' before a '\n' (the block's last byte before the next's first)
    // is a blank, as a tab is; another '\r' is a stray control.
    const std::uint64_t crlf = bits(equal<'\r'>(v0), equal<'\r'>(v1)) & (newline >> 1 | std::uint64_t{b[64] == '\n'} << 63);
    masks[K::kNewline] = newline;
    masks[K::kLess] = bits(equal<'<'>(v0), equal<'<'>(v1));
    masks[K::kGreater] = bits(equal<'>'>(v0), equal<'>'>(v1));
    masks[K::kSlash] = bits(equal<'/'>(v0), equal<'/'>(v1));
    masks[K::kNameStart] = ~bits(none<kNameStartClasses>(c0), none<kNameStartClasses>(c1));
    masks[K::kName] = ~bits(none<kNameClasses>(c0), none<kNameClasses>(c1));
    masks[K::kStray] = ~bits(none<kStrayClasses>(c0), none<kStrayClasses>(c1)) & ~crlf;
    masks[K::kText] = ~(bits(either(tab0, equal<' '>(v0)), either(tab1, equal<' '>(v1))) | crlf);
    masks[K::kDash] = bits(equal<'-'>(v0), equal<'-'>(v1));
    // The 16 bytes after the block, the others left unread.
    const V after = _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 64))), classes = nibbleClasses(after);
    constexpr std::uint64_t sixteen = 0xffff;
    masks[K::kGreaterAfter] = bits(equal<'>'>(after)) & sixteen;
    masks[K::kSlashAfter] = bits(equal<'/'>(after)) & sixteen;
    masks[K::kNameStartAfter] = ~bits(none<kNameStartClasses>(classes)) & sixteen;
    masks[K::kNameAfter] = ~bits(none<kNameClasses>(classes)) & sixteen;
}
// The same, as a call of its own, for code compiled without the instructions.
QX_HALVES void classifyCalled(const char* b, std::uint64_t (&masks)[XmlBlockBytes::kCount]) { classify(b, masks); }
// The 32 bits of m as bytes, all ones where a bit is set (byte k bit k's).
QX_HALVES_INLINE V spread(std::uint32_t m) {
    const V byteOfBit = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3,
                                         3);
    const V bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(m)), byteOfBit), bit), bit);
}
// Each byte's sum with the bytes before it in its 32 (wrapping).
QX_HALVES_INLINE V prefixSums(V v) {
    v = _mm256_add_epi8(v, _mm256_slli_si256(v, 1));
    v = _mm256_add_epi8(v, _mm256_slli_si256(v, 2));
    v = _mm256_add_epi8(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi8(v, _mm256_slli_si256(v, 8));
    // The low lane's sum, added to the high lane's bytes.
    const V last = _mm256_shuffle_epi8(v, _mm256_set1_epi8(15));
    return _mm256_add_epi8(v, _mm256_permute2x128_si256(last, last, 0x08));
}
// The nesting along a block (XmlElementLines::block) from the tags that
// open and close children: at each byte, what the tags up to it add to the
// `open` children, summed over the block's bytes at once in two halves of
// 32, with no branch for each tag.
QX_HALVES BlockNesting nesting(std::uint64_t opens, std::uint64_t closes, int open, int room) {
    const V low = prefixSums(_mm256_sub_epi8(spread(static_cast<std::uint32_t>(closes)), spread(static_cast<std::uint32_t>(opens))));
    V high = prefixSums(
        _mm256_sub_epi8(spread(static_cast<std::uint32_t>(closes >> 32)), spread(static_cast<std::uint32_t>(opens >> 32))));
    const V lowLast = _mm256_permute2x128_si256(low, low, 0x11);
    high = _mm256_add_epi8(high, _mm256_shuffle_epi8(lowLast, _mm256_set1_epi8(15)));
    // Each bound as a byte the sums (-64 to 64) reach exactly where the
    // nesting does.
    const auto bound = [](int n) { return static_cast<char>(std::clamp(n, -100, 100)); };
    const V floor = _mm256_set1_epi8(bound(-open)), ceiling = _mm256_set1_epi8(bound(room - open));
    const V out = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi8(floor, low), _mm256_cmpgt_epi8(low, ceiling)),
                                  _mm256_or_si256(_mm256_cmpgt_epi8(floor, high), _mm256_cmpgt_epi8(high, ceiling)));
    return {_mm256_testz_si256(out, out) != 0, bits(_mm256_cmpeq_epi8(low, floor), _mm256_cmpeq_epi8(high, floor))};
}
struct Sums {
    static BlockNesting of(std::uint64_t opens, std::uint64_t closes, int open, int room) {
        return nesting(opens, closes, open, room);
    }
};
}  // namespace halves
#endif

}  // namespace bindings::core::detail
