// What the checks of the storage's three parsers share (bindings/core/
// documentcheck.hpp): the nodes as far as the parsers' decisions depend on
// them (FileStorage::Impl::convertToCollection, persistence.cpp), their
// recursion and its limit, where the storage's number reading ends
// (fs::strtod and strtol, persistence.cpp), and the lines of numbers that
// fill a matrix's data, read whole.
#pragma once

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstddef>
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

#if defined(__SSE2__)
// Whether `block` holds for the n >= 16 bytes at p, 16 at a time (the last
// 16 overlapping the ones before where n is no multiple of 16).
template <class Block>
bool everyBlock(const char* p, std::size_t n, Block block) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (!block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)))) return false;
    return i == n || block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)));
}
#endif

// Whether the n bytes at p are all bytes of numbers (digits, '.', 'e',
// 'E', '+', '-') or separators (',', ' ', '\t'): a line of numbers.
inline bool numberBytes(const char* p, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9), plus = _mm_set1_epi8('+'),
                      three = _mm_set1_epi8(3), lower = _mm_set1_epi8(0x20), e = _mm_set1_epi8('e'),
                      space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
        return everyBlock(p, n, [&](__m128i v) {
            const __m128i d = _mm_sub_epi8(v, zero), s = _mm_sub_epi8(v, plus);  // '+' ',' '-' '.' are 0..3
            const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
            const __m128i sign = _mm_cmpeq_epi8(_mm_min_epu8(s, three), s);
            const __m128i letter = _mm_cmpeq_epi8(_mm_or_si128(v, lower), e);
            const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab));
            return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, sign), _mm_or_si128(letter, blank))) == 0xffff;
        });
    }
#endif
    for (const char* end = p + n; p < end; ++p) {
        const char c = *p;
        if (!isDigit(c) && !('+' <= c && c <= '.') && (c | 0x20) != 'e' && c != ' ' && c != '\t') return false;
    }
    return true;
}

// Whether the n bytes at p are all printable to the storage (isPrint): a
// row of base64 data.
inline bool printableBytes(const char* p, std::size_t n) {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i control = _mm_set1_epi8(' ' - 1);
        return everyBlock(p, n, [&](__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, control), v)) == 0; });
    }
#endif
    for (const char* end = p + n; p < end; ++p)
        if (!isPrint(*p)) return false;
    return true;
}

// The lines that fill a matrix's data, read whole where they hold nothing
// but the bytes of numbers and their separators (numberBytes): in a flow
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
        bool operator()(const char* line, std::size_t n) {
            if (nesting.depth() >= nesting.limit()) return false;
            std::size_t first = 0, last = n - 1;  // the first byte past the indentation, and past the last token
            while (line[first] == ' ') ++first;
            while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
            if (first == last) return true;
            if (first < static_cast<std::size_t>(minIndent) || !numberBytes(line + first, last - first)) return false;
            at = line[last - 1] == ',' ? At::Comma : At::Top;
            return true;
        }
    };
    // An XML element's content: its node (none, a scalar or a sequence)
    // takes each token, and becomes a sequence from its second value on.
    struct Content {
        Kind& node;
        bool operator()(const char* line, std::size_t n) {
            if (node == Kind::BareString || node == Kind::Map || !numberBytes(line, n - 1)) return false;
            std::size_t first = 0, last = n - 1;
            while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
            while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t')) --last;
            if (first == last) return true;
            const bool several = std::memchr(line + first, ' ', last - first) != nullptr ||
                                 std::memchr(line + first, '\t', last - first) != nullptr;
            node = node == Kind::None && !several ? Kind::Real : Kind::Seq;
            return true;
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
