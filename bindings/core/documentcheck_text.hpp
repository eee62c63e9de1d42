// What the checks of the storage's three parsers share (bindings/core/
// documentcheck.hpp): the nodes as far as the parsers' decisions depend on
// them (FileStorage::Impl::convertToCollection, persistence.cpp), their
// recursion and its limit, where the storage's number reading ends
// (fs::strtod and strtol, persistence.cpp), and where a flow sequence's
// loop stands.
#pragma once

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cstring>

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

// Where a flow sequence's loop stands: at its top before the first element
// (Top0), after an element (Top: a comma or the close comes next), after a
// comma (a value comes next).
enum class FlowAt { Top0, Top, Comma };

// What the three parsers' checks share: the reader they walk, their
// recursion, the storage's number reading, the end of the buffer, whether
// they take the fast path (documentcheck_fast.hpp), how it classes bytes,
// and in it whether the lines of numbers are read whole (where numbers end
// as in the C locale).
class TextCheck {
public:
    TextCheck(DocumentReader& reader, int limit, bool fast, Classing classing)
        : fs(reader), nesting(reader, limit), fast(fast), classing(classing), wholeLines(fast && numbers.plain()) {}
    void turn() { fs.turn(); }
    void checkEndOfBuffer(const char* ptr) {
        if (ptr[0] == 0 && ptr == fs.bufferEnd() - 1) readStops();
    }

    DocumentReader& fs;
    Nesting nesting;
    Numbers numbers;
    const bool fast;
    const Classing classing;
    const bool wholeLines;
};

}  // namespace bindings::core::detail
