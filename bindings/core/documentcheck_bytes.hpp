// The byte classes of the document check's fast path
// (bindings/core/documentcheck_fast.hpp): tests on 16 bytes at a time, in
// the processor's vector instructions where it has them (Sse16) or plain
// code (Portable16); the classes of an XML element's bytes its walks read
// (XmlElementBytes for the steps, XmlBlockBytes for a block of 64 read at
// once, with the nesting its tags leave: BlockNesting); and where the
// processor has byte instructions of 32- or 64-byte vectors (wideBlocks),
// those classes 64 bytes at a time, by comparisons in two halves of 32
// (halves::classify) or whole (wide::classify), or by a table
// (wide::classifyByTable), and the nesting summed in the same vectors. The
// QX_HALVES and QX_WIDE macros mark the code for those instructions;
// documentcheck_fast.hpp, which reads the blocks, ends them.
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
// the block's '-' (a comment's end). classify is the rule in plain code;
// the walk classes 64 bytes at a time (wide::classify, halves::classify),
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
// How the processor classes 64 bytes at a time: not at all, by comparisons
// in two halves of 32 (its byte instructions of 32-byte vectors), by
// comparisons of the whole (those of 64-byte vectors), or by a table of the
// ASCII bytes' classes as well (its byte permutes of two 64-byte vectors),
// decided once. A processor with one of these has those before it.
enum class WideBlocks { None, Halves, Compares, Table };
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QX_WIDE_BLOCKS 1
inline WideBlocks wideBlocks() {
    static const WideBlocks kind = __builtin_cpu_supports("avx512bw")
                                       ? (__builtin_cpu_supports("avx512vbmi") ? WideBlocks::Table : WideBlocks::Compares)
                                   : __builtin_cpu_supports("avx2") ? WideBlocks::Halves
                                                                    : WideBlocks::None;
    return kind;
}
// Code for those instructions, and the bit instructions every processor
// with them has; the classes are inlined into the walk that reads them.
#define QX_HALVES __attribute__((target("avx2,popcnt,bmi,bmi2,lzcnt"))) inline
#define QX_HALVES_INLINE __attribute__((target("avx2,popcnt,bmi,bmi2,lzcnt"), always_inline)) inline
#define QX_WIDE __attribute__((target("avx512bw,popcnt,bmi,bmi2,lzcnt"))) inline
#define QX_WIDE_INLINE __attribute__((target("avx512bw,popcnt,bmi,bmi2,lzcnt"), always_inline)) inline
#define QX_WIDE_TABLE __attribute__((target("avx512bw,avx512vbmi,popcnt,bmi,bmi2,lzcnt"))) inline
#define QX_WIDE_TABLE_INLINE __attribute__((target("avx512bw,avx512vbmi,popcnt,bmi,bmi2,lzcnt"), always_inline)) inline
// 64 copies of a byte, read from memory rather than spread from a register.
struct Splat {
    alignas(64) char b[64];
    constexpr explicit Splat(int c) : b{} {
        for (auto& x : b) x = static_cast<char>(c);
    }
};
template <int c>
inline constexpr Splat kSplat{c};
// The splat's bytes, at an address the compiler is not told (so that it
// reads them rather than spreading the byte from a register each time).
template <int c>
[[gnu::always_inline]] inline const char* splatBytes() {
    const char* p = kSplat<c>.b;
    asm("" : "+r"(p));
    return p;
}
namespace wide {
template <int c>
QX_WIDE_INLINE __m512i splat() { return _mm512_load_si512(splatBytes<c>()); }
template <char c>
QX_WIDE_INLINE std::uint64_t equal(__m512i v) { return _mm512_cmpeq_epi8_mask(v, splat<c>()); }
template <char lo, char hi>
QX_WIDE_INLINE std::uint64_t within(__m512i v) { return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, splat<lo>()), splat<hi - lo>()); }
QX_WIDE_INLINE std::uint64_t nameStart(__m512i v) { return within<'a', 'z'>(_mm512_or_si512(v, splat<0x20>())) | equal<'_'>(v); }
QX_WIDE_INLINE std::uint64_t name(__m512i v) { return nameStart(v) | within<'0', '9'>(v) | equal<'-'>(v); }
// The 16-byte lanes moved up `lanes` (one or two) places, zeros below.
template <int lanes>
QX_WIDE_INLINE __m512i lanesUp(__m512i x) {
    return _mm512_maskz_alignr_epi32(static_cast<__mmask16>(0xffff << (4 * lanes)), x, x, 16 - 4 * lanes);
}
// Each byte's sum with the bytes before it (wrapping).
QX_WIDE_INLINE __m512i prefixSums(__m512i v) {
    v = _mm512_add_epi8(v, _mm512_bslli_epi128(v, 1));
    v = _mm512_add_epi8(v, _mm512_bslli_epi128(v, 2));
    v = _mm512_add_epi8(v, _mm512_bslli_epi128(v, 4));
    v = _mm512_add_epi8(v, _mm512_bslli_epi128(v, 8));
    // The sums of the 16-byte lanes before each, added to its bytes.
    __m512i before = lanesUp<1>(_mm512_shuffle_epi8(v, _mm512_set1_epi8(15)));
    before = _mm512_add_epi8(before, lanesUp<1>(before));
    before = _mm512_add_epi8(before, lanesUp<2>(before));
    return _mm512_add_epi8(v, before);
}
// XmlBlockBytes::classify, 64 bytes at a time: the same masks.
QX_WIDE_INLINE void classify(const char* b, std::uint64_t (&masks)[XmlBlockBytes::kCount]) {
    using K = XmlBlockBytes;
    const __m512i v = _mm512_loadu_si512(b);
    const std::uint64_t newline = equal<'\n'>(v);
    const std::uint64_t blank = equal<'\t'>(v) | (equal<'\r'>(v) & equal<'\n'>(_mm512_loadu_si512(b + 1)));
    masks[K::kNewline] = newline;
    masks[K::kLess] = equal<'<'>(v);
    masks[K::kGreater] = equal<'>'>(v);
    masks[K::kSlash] = equal<'/'>(v);
    masks[K::kNameStart] = nameStart(v);
    masks[K::kName] = name(v);
    masks[K::kStray] = (_mm512_cmple_epu8_mask(v, splat<0x1f>()) & ~blank & ~newline) | equal<'&'>(v);
    masks[K::kText] = ~(blank | equal<' '>(v));
    masks[K::kDash] = equal<'-'>(v);
    // The 16 bytes after the block, the others left unread.
    const __m512i after = _mm512_maskz_loadu_epi8(0xffff, b + 64);
    constexpr std::uint64_t sixteen = 0xffff;
    masks[K::kGreaterAfter] = equal<'>'>(after) & sixteen;
    masks[K::kSlashAfter] = equal<'/'>(after) & sixteen;
    masks[K::kNameStartAfter] = nameStart(after) & sixteen;
    masks[K::kNameAfter] = name(after) & sixteen;
}
// The classes of the ASCII bytes, a bit each: '\n', '<', '>', '/', a name's
// first byte, a name's byte, a control byte other than a tab or a newline,
// or '&' (bit 6), and a tab, a space or a '\r' (bit 7: a '\r' alone has
// both bits 6 and 7).
struct ClassTable {
    alignas(64) unsigned char c[128];
    constexpr ClassTable() : c{} {
        for (int i = 0; i < 128; ++i) {
            const char b = static_cast<char>(i);
            const bool nameStart = isAlpha(b) || b == '_';
            c[i] = static_cast<unsigned char>((b == '\n') | (b == '<') << 1 | (b == '>') << 2 | (b == '/') << 3 |
                                              nameStart << 4 | (nameStart || isDigit(b) || b == '-') << 5 |
                                              ((i < 0x20 && b != '\t' && b != '\n') || b == '&') << 6 |
                                              (b == '\t' || b == ' ' || b == '\r') << 7);
        }
    }
};
inline constexpr ClassTable kClassTable{};
// Each byte's classes from the table, none for a byte past ASCII.
QX_WIDE_TABLE_INLINE __m512i tableClasses(__m512i v) {
    const __m512i low = _mm512_load_si512(kClassTable.c), high = _mm512_load_si512(kClassTable.c + 64);
    return _mm512_maskz_permutex2var_epi8(~_mm512_movepi8_mask(v), low, v, high);
}
template <int bit>
QX_WIDE_TABLE_INLINE std::uint64_t has(__m512i classes) { return _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(1 << bit))); }
// XmlBlockBytes::classify by the table: the same masks.
QX_WIDE_TABLE_INLINE void classifyByTable(const char* b, std::uint64_t (&masks)[XmlBlockBytes::kCount]) {
    using K = XmlBlockBytes;
    const __m512i v = _mm512_loadu_si512(b), c = tableClasses(v);
    // The 16 bytes after the block, the others left unread.
    const __m512i after = tableClasses(_mm512_maskz_loadu_epi8(0xffff, b + 64));
    constexpr std::uint64_t sixteen = 0xffff;
    const std::uint64_t newline = has<0>(c), controls = has<6>(c), blanks = has<7>(c), cr = controls & blanks;
    // A '\r' before a '\n' (the block's last byte before the next's first)
    // is a blank, as a tab is.
    const std::uint64_t crlf = cr & (newline >> 1 | has<0>(after) << 63);
    masks[K::kNewline] = newline;
    masks[K::kLess] = has<1>(c);
    masks[K::kGreater] = has<2>(c);
    masks[K::kSlash] = has<3>(c);
    masks[K::kNameStart] = has<4>(c);
    masks[K::kName] = has<5>(c);
    masks[K::kStray] = controls & ~crlf;
    masks[K::kText] = ~((blanks & ~cr) | crlf);
    masks[K::kGreaterAfter] = has<2>(after) & sixteen;
    masks[K::kSlashAfter] = has<3>(after) & sixteen;
    masks[K::kNameStartAfter] = has<4>(after) & sixteen;
    masks[K::kNameAfter] = has<5>(after) & sixteen;
    masks[K::kDash] = equal<'-'>(v);
}
// The nesting along a block (XmlElementLines::block) from the tags that
// open and close children: at each byte, what the tags up to it add to the
// `open` children, summed over the block's bytes at once.
QX_WIDE BlockNesting nesting(std::uint64_t opens, std::uint64_t closes, int open, int room) {
    const __m512i sums = prefixSums(_mm512_sub_epi8(_mm512_movm_epi8(closes), _mm512_movm_epi8(opens)));
    // Each bound as a byte the sums (-64 to 64) reach exactly where the
    // nesting does.
    const auto bound = [](int n) { return static_cast<char>(std::clamp(n, -100, 100)); };
    const std::uint64_t below = _mm512_cmplt_epi8_mask(sums, _mm512_set1_epi8(bound(-open)));
    const std::uint64_t above = _mm512_cmpgt_epi8_mask(sums, _mm512_set1_epi8(bound(room - open)));
    return {(below | above) == 0, _mm512_cmpeq_epi8_mask(sums, _mm512_set1_epi8(bound(-open)))};
}
struct Sums {
    static BlockNesting of(std::uint64_t opens, std::uint64_t closes, int open, int room) {
        return nesting(opens, closes, open, room);
    }
};
// The same, as calls of their own, for code compiled without the instructions.
QX_WIDE void classifyCalled(const char* b, std::uint64_t (&masks)[XmlBlockBytes::kCount]) { classify(b, masks); }
QX_WIDE_TABLE void classifyByTableCalled(const char* b, std::uint64_t (&masks)[XmlBlockBytes::kCount]) {
    classifyByTable(b, masks);
}
}  // namespace wide
namespace halves {
using V = __m256i;
QX_HALVES_INLINE V load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
template <int c>
QX_HALVES_INLINE V splat() { return _mm256_load_si256(reinterpret_cast<const __m256i*>(splatBytes<c>())); }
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
// open and close children, as wide::nesting sums them, in two halves of 32,
// with no branch for each tag.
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
#else
inline WideBlocks wideBlocks() { return WideBlocks::None; }
#endif

}  // namespace bindings::core::detail
