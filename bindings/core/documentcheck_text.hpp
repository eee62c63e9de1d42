// What the checks of the storage's three parsers share (bindings/core/
// documentcheck.hpp): the nodes as far as the parsers' decisions depend on
// them (FileStorage::Impl::convertToCollection, persistence.cpp), their
// recursion and its limit, where the storage's number reading ends
// (fs::strtod and strtol, persistence.cpp), and the lines of numbers that
// fill a matrix's data, read whole.
#pragma once

#include <algorithm>
#include <bit>
#include <cctype>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bindings/core/documentreader.hpp"
#include "bindings/core/replay.hpp"

namespace bindings::core::detail {

// The deepest nesting a document may have: a level costs the parsers up to
// about 400 bytes of stack (XML; YAML 256, JSON 160), so 1,000 levels stay
// under 400 KiB, well inside the stack of any thread a host calls from.
constexpr int kMaxDocumentDepth = 1000;

// A node as far as the parsers' decisions depend on it. A string node made
// by an XML element of type "str" holds no value yet (BareString): reading
// it as a string to turn it into a sequence reports an error.
enum class Kind { None, Int, Real, String, BareString, Seq, Map };

// FileStorage::Impl::convertToCollection: a scalar becomes a sequence of
// itself, nothing else changes its collection type.
inline void convertToCollection(Kind type, Kind& node) {
    if (node == type) return;
    if (node != Kind::None) {
        if (type != Kind::Seq) readStops();
        if (node != Kind::Int && node != Kind::Real && node != Kind::String) readStops();
    }
    node = type;
}

// The parsers' recursion: each value, collection or XML element is a level
// of it, and a level past the limit is refused before the parser recurses
// into it.
class Nesting {
public:
    Nesting(DocumentReader& reader, int limit) : reader_(reader), limit_(limit) {}
    struct Level {
        Nesting& n;
        explicit Level(Nesting& nesting) : n(nesting) {
            if (++n.depth_ > n.limit_)
                refuseDocument("the document nests %d levels deep at line %d, past the %d levels the storage's parsers are allowed",
                               n.depth_, n.reader_.line(), n.limit_);
            n.deepest_ = std::max(n.deepest_, n.depth_);
        }
        Level(const Level&) = delete;
        ~Level() { --n.depth_; }
    };
    int depth() const { return depth_; }
    int deepest() const { return deepest_; }
    int limit() const { return limit_; }

private:
    DocumentReader& reader_;
    int limit_;
    int depth_ = 0;
    int deepest_ = 0;
};

// Where the storage's number reading ends, without converting what the
// parser converts anyway: fs::strtod (strtod, again with a comma where the
// locale's decimal point is one, then the special values .inf and .nan where
// no number was read or a letter follows it) and strtol with base 0. Where
// the locale's decimal point is not '.', and for the shapes the parsers'
// number branches never give (white space first, hexadecimal, infinities by
// name), the C library itself finds the end.
class Numbers {
public:
    Numbers() : pointDecimal_(std::strcmp(std::localeconv()->decimal_point, ".") == 0) {}
    // Whether numbers end where they do in the C locale (the locale's
    // decimal point is '.'), which the lines read whole rely on.
    bool plain() const { return pointDecimal_; }

    char* realEnd(char* ptr) const {
        char* endptr = pointDecimal_ ? decimalEnd(ptr) : strtodEnd(ptr);
        if (endptr == ptr || isAlpha(*endptr)) {
            char* buf = ptr;
            char c = buf[0];
            if (c == '-' || c == '+') c = *++buf;
            if (c != '.') readStops();
            const auto is = [&](const char* word) {
                return std::toupper(buf[1]) == word[0] && std::toupper(buf[2]) == word[1] && std::toupper(buf[3]) == word[2];
            };
            if (!is("INF") && !is("NAN")) readStops();
            endptr = buf + 4;
        }
        return endptr;
    }
    static char* integerEnd(char* ptr) {
        char* p = ptr + (*ptr == '-' || *ptr == '+');
        if (!isDigit(*p) || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
            char* endptr = nullptr;
            (void)std::strtol(ptr, &endptr, 0);
            return endptr;
        }
        if (*p == '0') {
            do ++p;
            while ('0' <= *p && *p <= '7');
            return p;
        }
        while (isDigit(*p)) ++p;
        return p;
    }

private:
    // strtod's end for a decimal number after an optional sign; the C
    // library's own for anything else.
    static char* decimalEnd(char* ptr) {
        char* p = ptr + (*ptr == '-' || *ptr == '+');
        if (!(isDigit(*p) || *p == '.') || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) return strtodEnd(ptr);
        const char* digits = p;
        while (isDigit(*p)) ++p;
        bool any = p > digits;
        if (*p == '.') {
            const char* fraction = ++p;
            while (isDigit(*p)) ++p;
            any = any || p > fraction;
        }
        if (!any) return ptr;
        if (*p == 'e' || *p == 'E') {
            char* q = p + 1;
            q += *q == '-' || *q == '+';
            if (isDigit(*q)) {
                while (isDigit(*q)) ++q;
                p = q;
            }
        }
        return p;
    }
    // fs::strtod's end: strtod, and where it stops at a point, strtod of the
    // same text with a comma there (the decimal point of some locales).
    static char* strtodEnd(char* ptr) {
        char* endptr = nullptr;
        (void)std::strtod(ptr, &endptr);
        if (*endptr == '.') {
            char* dotPos = endptr;
            *dotPos = ',';
            char* commaEnd = nullptr;
            (void)std::strtod(ptr, &commaEnd);
            *dotPos = '.';
            endptr = commaEnd > dotPos ? commaEnd : dotPos;
        }
        return endptr;
    }

    bool pointDecimal_;
};

// The length of the line at p, through its newline, where the newline lies
// within `avail` bytes and every byte before it is one `Bytes` accepts; 0
// where not. With SSE2, 16 bytes at a time (Bytes::block answers the mask
// of the 16 it accepts), the last 16 of `avail` overlapping the ones before.
template <class Bytes>
std::size_t acceptedLine(const char* p, std::size_t avail) {
#if defined(__SSE2__)
    if (avail >= 16) {
        const __m128i newline = _mm_set1_epi8('\n');
        // The line's end among the 16 bytes at p + i, of which the first
        // `seen` were looked at before: the answer, or 0 to read on.
        std::size_t i = 0;
        for (;;) {
            const std::size_t at = std::min(i, avail - 16), seen = i - at;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
            const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline))) >> seen;
            const unsigned others = (~static_cast<unsigned>(Bytes::block(v)) & 0xffffu) >> seen;
            if (ends != 0) {
                const unsigned before = (ends & (0u - ends)) - 1;  // the bytes before the first newline
                return (others & before) == 0 ? at + seen + static_cast<std::size_t>(std::countr_zero(ends)) + 1 : 0;
            }
            if (others != 0 || at + 16 == avail) return 0;
            i = at + 16;
        }
    }
#endif
    for (std::size_t i = 0; i < avail; ++i) {
        if (p[i] == '\n') return i + 1;
        if (!Bytes::accepts(p[i])) return 0;
    }
    return 0;
}

// The bytes of a line of numbers: digits, '.', 'e', 'E', '+', '-', and the
// separators ',', ' ' and '\t'.
struct NumberBytes {
    static bool accepts(char c) { return isDigit(c) || ('+' <= c && c <= '.') || (c | 0x20) == 'e' || c == ' ' || c == '\t'; }
#if defined(__SSE2__)
    static int block(__m128i v) {
        const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0')), s = _mm_sub_epi8(v, _mm_set1_epi8('+'));  // '+' ',' '-' '.' are 0..3
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        const __m128i sign = _mm_cmpeq_epi8(_mm_min_epu8(s, _mm_set1_epi8(3)), s);
        const __m128i letter = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, sign), _mm_or_si128(letter, blank)));
    }
#endif
};
inline std::size_t numberLine(const char* p, std::size_t avail) { return acceptedLine<NumberBytes>(p, avail); }

// The bytes printable to the storage (isPrint): a row of base64 data.
struct PrintableBytes {
    static bool accepts(char c) { return isPrint(c); }
#if defined(__SSE2__)
    static int block(__m128i v) {
        const __m128i control = _mm_set1_epi8(' ' - 1);
        return ~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
    }
#endif
};
inline std::size_t printableLine(const char* p, std::size_t avail) { return acceptedLine<PrintableBytes>(p, avail); }

// What the units a first pass reads whole cost (DocumentReader::skipUnits):
// the bytes of the units read whole, and of those scanned in vain, which
// stay within a share of the first.
struct UnitBudget {
    std::size_t read = 0, scanned = 0;
    bool spent() const { return scanned > 65536 + 2 * read; }
    // What may still be scanned in vain.
    std::size_t spare() const { return spent() ? 0 : 65536 + 2 * read - scanned; }
    // A unit's walk, to `scannedTo`, that read `whole` bytes whole.
    void charge(std::size_t whole, std::size_t scannedTo) { (whole > 0 ? read : scanned) += scannedTo; }
};

// The bytes of a text classed 64 at a time, for a walk that only goes
// forward: Classes::classify(block, masks) sets, for each of its kCount
// classes, a bit per byte of a block of 64 (bit 0 its first byte); past the
// text's end the block holds zeros.
template <class Classes>
class ByteClasses {
public:
    ByteClasses(const char* text, std::size_t avail) : text_(text), avail_(avail) { load(0); }
    // The bits of class k from p on (bit 0 is p's) to the end of p's block,
    // which lies at or after the block of the last byte asked of.
    template <int k>
    std::uint64_t from(std::size_t p) {
        if (p >= base_ + 64) load(p & ~std::size_t{63});
        return masks_[k] >> (p - base_);
    }
    std::size_t blockEnd() const { return base_ + 64; }
    // The first byte at or after p of class k, or the text's end.
    template <int k>
    std::size_t next(std::size_t p) {
        for (; p < avail_; p = blockEnd())
            if (const std::uint64_t m = from<k>(p); m != 0) return std::min(avail_, p + static_cast<std::size_t>(std::countr_zero(m)));
        return avail_;
    }

private:
    void load(std::size_t base) {
        base_ = base;
        if (base + 64 <= avail_)
            Classes::classify(text_ + base, masks_);
        else
            loadTail();
    }
    void loadTail() {
        alignas(16) char tail[64] = {};
        std::memcpy(tail, text_ + base_, avail_ - base_);
        Classes::classify(tail, masks_);
    }
    const char* text_;
    std::size_t avail_, base_ = 0;
    std::uint64_t masks_[Classes::kCount] = {};
};

#if defined(__SSE2__)
// The bits of a 16-byte comparison's result, placed at `at` of 64.
inline std::uint64_t blockBits(__m128i m, int at) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << at;
}
// The bytes of v equal to c, and those up to c (unsigned).
inline __m128i bytesEqual(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline __m128i bytesUpTo(__m128i v, char c) { return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(c)), v); }
#endif

// The lines that fill a matrix's data, read whole where they hold nothing
// but the bytes of numbers and their separators (numberLine): in a flow
// sequence (YAML, JSON) numbers and commas between blanks, in an XML
// element's content numbers between blanks. Such a line opens and closes
// nothing and refuses nothing; where the parser reads it without an error,
// it reads it as numbers (or, in YAML and XML, words of those bytes) and
// separators, so that where it ends only its last token tells (a comma, or
// a value), and what its node becomes only whether it holds a token, or
// several. A line the parser would stop at instead can leave the first pass
// (checkDocument) at a parse of its own past it, which refuses nothing the
// step-by-step pass does not confirm.
struct NumberLines {
    // Where a flow sequence's loop stands: at its top before the first
    // element (Top0), after an element (Top: a comma or the close comes
    // next), after a comma (a value comes next).
    enum class At { Top0, Top, Comma };
    // A flow sequence's lines, whose elements lie one level deeper than the
    // sequence and at least minIndent in (YAML's indentation, 0 for JSON).
    struct Flow {
        const Nesting& nesting;
        int minIndent = 0;
        At at = At::Top0;
        std::size_t operator()(const char* line, std::size_t avail) {
            if (nesting.depth() >= nesting.limit()) return 0;
            const std::size_t n = numberLine(line, avail);
            if (n == 0) return 0;
            std::size_t last = n - 1;  // past the last token
            while (last > 0 && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
            if (last == 0) return n;
            for (int i = 0; i < minIndent; ++i)
                if (line[i] != ' ') return 0;
            at = line[last - 1] == ',' ? At::Comma : At::Top;
            return n;
        }
    };
    // An XML element's content: its node (none, a scalar or a sequence)
    // takes each token, and becomes a sequence from its second value on.
    struct Content {
        Kind& node;
        std::size_t operator()(const char* line, std::size_t avail) {
            if (node == Kind::BareString || node == Kind::Map) return 0;
            const std::size_t n = numberLine(line, avail);
            if (n == 0) return 0;
            std::size_t first = 0, last = n - 1;
            while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
            while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
            if (first == last) return n;
            const bool several = std::memchr(line + first, ' ', last - first) != nullptr ||
                                 std::memchr(line + first, '\t', last - first) != nullptr;
            node = node == Kind::None && !several ? Kind::Real : Kind::Seq;
            return n;
        }
    };
};

// What the three parsers' checks share: the reader they walk, their
// recursion, the storage's number reading, the end of the buffer, and
// whether the lines of numbers are read whole (the first pass).
class TextCheck {
public:
    TextCheck(DocumentReader& reader, int limit, bool wholeLines)
        : fs(reader), nesting(reader, limit), wholeLines(wholeLines && numbers.plain()) {}
    void turn() { fs.turn(); }
    void checkEndOfBuffer(const char* ptr) {
        if (ptr[0] == 0 && ptr == fs.bufferEnd() - 1) readStops();
    }

    DocumentReader& fs;
    Nesting nesting;
    Numbers numbers;
    const bool wholeLines;
};

}  // namespace bindings::core::detail
