// The check of a YAML document (bindings/core/documentcheck.hpp): it
// follows YAMLParser's skipSpaces, getBase64Row, parseKey, parseValue and
// parse in persistence_yml.cpp step by step over the lines the storage
// reads, with what the parser keeps of each node reduced to its kind. It
// refuses the parses that would end the process: a value nested past the
// limit, a base64 block whose header names no element type (persistence.cpp's
// parseBase64), and a later stream that starts with '-' but not "---", whose
// '-' the parser looks at for ever.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bindings/core/documentcheck_base64.hpp"
#include "bindings/core/documentcheck_text.hpp"

namespace bindings::core::detail {

class YamlCheck : public TextCheck {
public:
    using TextCheck::TextCheck;

    // `lines`: the flow sequence or block collection the spaces lie in,
    // whose lines of numbers or elements the first pass reads whole.
    template <class Lines = NumberLines::Flow>
    char* skipSpaces(char* ptr, int minIndent, int maxCommentIndent, Lines* lines = nullptr) {
        if (ptr == nullptr) readStops();
        for (;;) {
            fs.turn();
            ptr = DocumentReader::spacesEnd(ptr);
            if (*ptr == '#') {
                if (ptr - fs.bufferStart() > maxCommentIndent) return ptr;
                *ptr = '\0';
            } else if (isPrint(*ptr)) {
                if (ptr - fs.bufferStart() < minIndent) readStops();
                break;
            } else if (*ptr == '\0' || *ptr == '\n' || *ptr == '\r') {
                if constexpr (std::is_same_v<Lines, BlockLines>) {
                    if (lines != nullptr) {
                        fs.skipUnits([lines](const char* text, std::size_t avail, std::size_t longest, bool ends, UnitLines& told) {
                            return lines->numberLines(text, avail, longest, ends, told);
                        });
                        fs.skipUnits(*lines);
                    }
                } else if (lines != nullptr) {
                    fs.skipLines(*lines);
                }
                ptr = fs.gets();
                if (ptr == nullptr) {
                    ptr = fs.bufferStart();
                    ptr[0] = ptr[1] = ptr[2] = '.';
                    ptr[3] = '\0';
                    fs.setEof();
                    break;
                }
                const std::size_t l = fs.length();
                if (ptr[l - 1] != '\n' && ptr[l - 1] != '\r' && !fs.eof()) readStops();
            } else {
                readStops();
            }
        }
        return ptr;
    }

    bool getBase64Row(char* ptr, int indent, char*& beg, char*& end) {
        if (ptr == nullptr) readStops();
        beg = end = ptr = skipSpaces(ptr, 0, INT_MAX);
        if (ptr == nullptr || *ptr == '\0') return false;
        if (ptr - fs.bufferStart() != indent) return false;
        while (isPrint(*ptr)) ++ptr;
        if (*ptr == '\0') readStops();
        end = ptr;
        return true;
    }

    // A line of one row: the block's indentation, then printable bytes to
    // the newline, the first no comment.
    static auto rowLine(int indent) {
        return [indent](const char* line, std::size_t avail) -> std::size_t {
            const std::size_t n = printableLine(line, avail), at = static_cast<std::size_t>(indent);
            if (n <= at + 1 || line[at] == ' ' || line[at] == '#') return 0;
            for (std::size_t i = 0; i < at; ++i)
                if (line[i] != ' ') return 0;
            return n;
        };
    }

    char* parseKey(char* ptr, Kind& mapNode) {
        if (ptr == nullptr) readStops();
        char c;
        char *endptr = ptr - 1, *saveptr;
        if (*ptr == '-') readStops();
        do c = *++endptr;
        while (isPrint(c) && c != ':');
        if (c != ':') readStops();
        saveptr = endptr + 1;
        // An empty key: the library reports it, or (past the spaces before
        // it) makes a string of negative length, which throws.
        if (endptr == ptr) readStops();
        convertToCollection(Kind::Map, mapNode);
        return saveptr;
    }

    // The labels are the library's: an explicit type (!!str, !!int,
    // !!float) jumps into the branch of that type.
    char* parseValue(char* ptr, Kind& node, int minIndent, bool isParentFlow) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) readStops();
        char* endptr = nullptr;
        char c = ptr[0], d = ptr[1];
        Kind valueType = Kind::None;
        int len;
        bool isBinary = false;
        bool isUser = false;

        if (c == '!') {
            if (d == '!' || d == '^') {
                ptr++;
                isUser = true;
            }
            if (d == '<') {
                const char* heading = "<tag:yaml.org,2002:";
                const std::size_t headingLength = std::strlen(heading);
                char* typeEndPtr = ++ptr;
                do d = *++typeEndPtr;
                while (isPrint(d) && d != ' ' && d != '>');
                if (d == '>' && static_cast<std::size_t>(typeEndPtr - ptr) > headingLength) {
                    if (std::memcmp(ptr, heading, headingLength) == 0) {
                        *typeEndPtr = ' ';
                        ptr += headingLength - 1;
                        isUser = true;
                    }
                }
            }
            endptr = ptr++;
            do d = *++endptr;
            while (isPrint(d) && d != ' ');
            len = static_cast<int>(endptr - ptr);
            if (len == 0) readStops();
            d = *endptr;
            *endptr = '\0';
            if (len == 3 && !isUser) {
                if (std::memcmp(ptr, "str", 3) == 0)
                    valueType = Kind::String;
                else if (std::memcmp(ptr, "int", 3) == 0)
                    valueType = Kind::Int;
                else if (std::memcmp(ptr, "seq", 3) == 0)
                    valueType = Kind::Seq;
                else if (std::memcmp(ptr, "map", 3) == 0)
                    valueType = Kind::Map;
            } else if (len == 5 && !isUser) {
                if (std::memcmp(ptr, "float", 5) == 0) valueType = Kind::Real;
            } else if (len == 6 && isUser) {
                if (std::memcmp(ptr, "binary", 6) == 0) {
                    valueType = Kind::Seq;
                    isBinary = true;
                    *endptr = d;
                    do {
                        d = *++endptr;
                        if (d == '|') break;
                    } while (d == ' ');
                    d = *++endptr;
                    *endptr = '\0';
                }
            }
            *endptr = d;
            ptr = skipSpaces(endptr, minIndent, INT_MAX);
            if (ptr == nullptr) readStops();
            c = *ptr;
            if (!isUser) {
                if (valueType == Kind::String && c != '\'' && c != '\"') goto force_string;
                if (valueType == Kind::Int) goto force_int;
                if (valueType == Kind::Real) goto force_real;
            }
        }

        if (isBinary) {
            const int indent = static_cast<int>(ptr - fs.bufferStart());
            ptr = Base64Block<YamlCheck>(*this, ptr, indent).parse(node);
        } else if (isDigit(c) || ((c == '-' || c == '+') && (isDigit(d) || d == '.')) || (c == '.' && isAlnum(d))) {
            endptr = ptr + (c == '-' || c == '+');
            while (isDigit(*endptr)) endptr++;
            if (*endptr == '.' || *endptr == 'e') {
            force_real:
                endptr = numbers.realEnd(ptr);
                node = Kind::Real;
            } else {
            force_int:
                endptr = Numbers::integerEnd(ptr);
                node = Kind::Int;
            }
            if (!endptr || endptr == ptr) readStops();
            ptr = endptr;
            checkEndOfBuffer(ptr);
        } else if (c == '\'' || c == '\"') {
            ptr = parseQuoted(ptr, c);
            node = Kind::String;
        } else if (c == '[' || c == '{') {
            ptr = parseFlow(ptr, c, node, minIndent + !isParentFlow);
        } else {
            int indent;
            Kind structType;
            if (isParentFlow || c != '-') {
                if (!isParentFlow) {
                    if (c == '?') readStops();
                    if (c == '|' || c == '>') readStops();
                }
            force_string:
                endptr = ptr - 1;
                do c = *++endptr;
                while (isPrint(c) && (!isParentFlow || (c != ',' && c != '}' && c != ']')) &&
                       (isParentFlow || c != ':' || valueType == Kind::String));
                if (endptr == ptr) readStops();
                if (isParentFlow || c != ':') {
                    node = Kind::String;
                    return endptr;
                }
                structType = Kind::Map;
            } else {
                structType = Kind::Seq;
            }
            convertToCollection(structType, node);
            indent = static_cast<int>(ptr - fs.bufferStart());
            BlockLines lines{nesting, indent, structType == Kind::Seq, unitBudget_};
            BlockLines* hook = wholeLines ? &lines : nullptr;
            for (;;) {
                fs.turn();
                Kind elem = Kind::None;
                if (structType == Kind::Map) {
                    ptr = parseKey(ptr, node);
                } else {
                    c = *ptr++;
                    if (c != '-') readStops();
                    convertToCollection(Kind::Seq, node);
                }
                ptr = skipSpaces(ptr, indent + 1, INT_MAX);
                ptr = parseValue(ptr, elem, indent + 1, false);
                const int line = fs.line();
                ptr = skipSpaces(ptr, 0, INT_MAX, hook);
                // The next element's line, read where the element's own
                // lines ended: its elements are read whole from there.
                if (hook != nullptr && fs.line() == line && ptr - fs.bufferStart() == indent &&
                    DocumentReader::spacesEnd(fs.bufferStart()) == ptr)
                    if (const std::size_t n = fs.skipUnitsFromLastLine(lines)) ptr = skipSpaces(fs.bufferStart() + n - 1, 0, INT_MAX, hook);
                if (ptr - fs.bufferStart() != indent) {
                    if (ptr - fs.bufferStart() < indent) break;
                    readStops();
                }
                if (std::memcmp(ptr, "...", 3) == 0) break;
            }
        }
        return ptr;
    }

    void parse(char* ptr) {
        if (ptr == nullptr) readStops();
        bool first = true;
        for (;;) {
            fs.turn();
            for (;;) {
                fs.turn();
                ptr = skipSpaces(ptr, 0, INT_MAX);
                if (ptr == nullptr || *ptr == '\0') break;
                if (*ptr == '%') {
                    if (std::memcmp(ptr, "%YAML", 5) == 0 && std::memcmp(ptr, "%YAML:1.", 8) != 0 &&
                        std::memcmp(ptr, "%YAML 1.", 8) != 0)
                        readStops();
                    *ptr = '\0';
                } else if (*ptr == '-') {
                    if (std::memcmp(ptr, "---", 3) == 0) {
                        ptr += 3;
                        break;
                    } else if (first) {
                        break;
                    } else {
                        refuseDocument("the YAML stream at line %d starts with '-' but not \"---\": the parser would look at "
                                       "that '-' for ever",
                                       fs.line());
                    }
                } else if (isAlnum(*ptr) || *ptr == '_') {
                    if (!first) readStops();
                    break;
                } else if (fs.eof()) {
                    break;
                } else {
                    readStops();
                }
            }
            if (ptr != nullptr) ptr = skipSpaces(ptr, 0, INT_MAX);
            if (ptr == nullptr || !ptr[0]) break;
            if (std::memcmp(ptr, "...", 3) != 0) {
                Kind root = Kind::None;
                ptr = parseValue(ptr, root, 0, false);
                if (root != Kind::Map && root != Kind::Seq) readStops();
                ptr = skipSpaces(ptr, 0, INT_MAX);
                if (ptr == nullptr) break;
            }
            if (fs.eof()) break;
            ptr += 3;
            first = false;
        }
    }

private:
    // The lines of a block collection's elements after the first, read
    // whole: at the collection's indentation a key and ':' (a map) or '-'
    // and a space (a sequence), then a value of the bytes of numbers
    // (numberLine) to the newline. The loop reads such a line from the end
    // of one element's line to the end of the next, as a scalar a level
    // deeper than the collection (a number, or a word of those bytes) that
    // changes no node the parse keeps, or stops at it: the bytes hold no
    // ':', quote, bracket or comment, and the value starts no sequence of
    // its own (a '-' before neither a digit nor '.'), nor lies on the next
    // line (a value of blanks only).
    struct BlockLines {
        const Nesting& nesting;
        int indent;
        bool seq;
        UnitBudget& budget;
        // The lines at `text` read as one unit (skipUnits), each of at most
        // `longest` bytes.
        std::size_t numberLines(const char* text, std::size_t avail, std::size_t longest, bool, UnitLines& told) const {
            if (nesting.depth() >= nesting.limit()) return 0;
            ByteClasses<NumberLineBytes> bytes(text, avail);
            std::size_t whole = 0;
            while (const std::size_t n = numberLine(bytes, text, whole, whole + std::min(avail - whole, longest))) {
                whole += n;
                ++told.count;
                told.widest = std::max(told.widest, n);
            }
            return whole;
        }
        // The bytes of such a line: other than ' ', where a key ends (':'
        // or a control), and where the bytes of numbers stop.
        struct NumberLineBytes {
            enum { kOthers, kKeyEnd, kStop, kCount };
            static void classify(const char* b, std::uint64_t (&masks)[kCount]) {
                for (auto& m : masks) m = 0;
#if defined(__SSE2__)
                for (int at = 0; at < 64; at += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
                    const std::uint64_t all = std::uint64_t{0xffff} << at;
                    masks[kOthers] |= blockBits(bytesEqual(v, ' '), at) ^ all;
                    masks[kKeyEnd] |= blockBits(_mm_or_si128(bytesEqual(v, ':'), bytesUpTo(v, ' ' - 1)), at);
                    masks[kStop] |= (static_cast<std::uint64_t>(static_cast<unsigned>(NumberBytes::block(v)) & 0xffffu) << at) ^ all;
                }
#else
                for (int at = 0; at < 64; ++at) {
                    const char c = b[at];
                    const std::uint64_t bit = std::uint64_t{1} << at;
                    if (c != ' ') masks[kOthers] |= bit;
                    if (c == ':' || !isPrint(c)) masks[kKeyEnd] |= bit;
                    if (!NumberBytes::accepts(c)) masks[kStop] |= bit;
                }
#endif
            }
        };
        // The length of the line from `start` to before `end` (through its
        // newline) where it is one of these, 0 where not.
        std::size_t numberLine(ByteClasses<NumberLineBytes>& bytes, const char* text, std::size_t start, std::size_t end) const {
            const std::size_t at = static_cast<std::size_t>(indent);
            if (end - start < at + 4 || bytes.next<NumberLineBytes::kOthers>(start) - start != at) return 0;
            std::size_t i = start + at;
            if (seq) {
                if (text[i] != '-' || text[i + 1] != ' ') return 0;
                ++i;
            } else {
                // Not the end of the stream ("..."), no empty key, no '-'.
                const char c = text[i];
                if (c == ' ' || c == '#' || c == '-' || c == ':' || !isPrint(c) || std::memcmp(text + i, "...", 3) == 0) return 0;
                i = bytes.next<NumberLineBytes::kKeyEnd>(i);
                if (i >= end || text[i] != ':') return 0;
                ++i;
            }
            i = bytes.next<NumberLineBytes::kOthers>(i);
            if (i + 1 >= end) return 0;
            // No value on the line, or a sequence's '-' (one before neither a
            // digit nor '.'); tested without branches, as a number's sign
            // follows no pattern.
            const char c = text[i], d = text[i + 1];
            if ((c == '\n') | (c == '\t') | ((c == '-') & !(isDigit(d) | (d == '.')))) return 0;
            // The value's bytes are those of numbers to the newline.
            const std::size_t stop = bytes.next<NumberLineBytes::kStop>(i);
            return stop < end && text[stop] == '\n' ? stop + 1 - start : 0;
        }

        // The lines of one element at `text` and of the elements after it at
        // the collection's indentation, read as units (skipUnits): the
        // element's own line, then the lines deeper than the collection or
        // blank, up to a line that is neither. The parse reads such an
        // element to its end, where that line ends its nested collections,
        // or stops: a flow collection open there wants its elements deeper.
        // The bytes are printable, but for comments (which the parser cuts
        // off in the buffer), tags (base64) and quotes; the element nests
        // no deeper than a level per column and per bracket, within the
        // limit. The units that turn out not to be whole are scanned to
        // where they fail, for at most a share of what the units read whole;
        // an element longer than that share is left to the parse (which
        // finds the units inside it).
        std::size_t operator()(const char* text, std::size_t avail, std::size_t longest, bool ends, UnitLines& told) const {
            if (budget.spent()) return 0;
            std::size_t i = 0;
            const std::size_t whole = units(text, avail, longest, ends, budget.spare(), i, told);
            budget.charge(whole, i);
            return whole;
        }
        std::size_t units(const char* text, std::size_t avail, std::size_t longest, bool ends, std::size_t spare, std::size_t& i,
                          UnitLines& told) const {
            const std::size_t at = static_cast<std::size_t>(indent);
            std::size_t whole = 0;
            ByteClasses<UnitBytes> bytes(text, avail);
            // k: the first byte other than ' ' of the line at i (or whole).
            std::size_t k = bytes.next<UnitBytes::kOthers>(0);
            while (startsElement(text + whole, avail - whole, k - whole)) {
                std::size_t widest = 0, brackets = 0, lines = 0;
                i = whole;
                const std::size_t room = static_cast<std::size_t>(nesting.limit() - nesting.depth());
                for (;;) {
                    // The spaces before k are a unit's bytes.
                    const std::size_t end = lineEnd(bytes, k, avail, brackets);
                    const std::size_t n = end == avail ? 0 : end - i;
                    if (n == 0 || n + 1 > longest) return whole;
                    widest = std::max(widest, n + 1);
                    if (2 + widest + brackets > room) return whole;
                    i += n + 1;
                    ++lines;
                    // An element scanned past the share stops the units.
                    if (i - whole > spare + 2 * whole) return whole;
                    k = bytes.next<UnitBytes::kOthers>(i);
                    if (k == avail) {
                        // Blanks to the end of the text: the parse meets
                        // the end, which ends every block collection.
                        if (!ends) return whole;
                        break;
                    }
                    if (text[k] == '\n' || k - i > at) continue;
                    if (!isPrint(text[k]) || text[k] == '#') return whole;
                    break;
                }
                whole = i;
                told.count += lines;
                told.widest = std::max(told.widest, widest);
            }
            return whole;
        }

        // A unit's bytes classed for its walk: the bytes other than ' ',
        // the newlines, the bytes no unit's line holds (the other controls,
        // '!', '#' and the quotes), and the opening brackets.
        struct UnitBytes {
            enum { kOthers, kNewline, kBad, kOpen, kCount };
            static void classify(const char* b, std::uint64_t (&masks)[kCount]) {
                for (auto& m : masks) m = 0;
#if defined(__SSE2__)
                for (int at = 0; at < 64; at += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
                    const __m128i space = bytesEqual(v, ' '), newline = bytesEqual(v, '\n');
                    // The bytes up to '#' but for ' ' are the controls, '!', '"' and '#'.
                    const __m128i low = _mm_andnot_si128(space, bytesUpTo(v, '#'));
                    masks[kOthers] |= blockBits(space, at) ^ (std::uint64_t{0xffff} << at);
                    masks[kNewline] |= blockBits(newline, at);
                    masks[kBad] |= blockBits(_mm_andnot_si128(newline, _mm_or_si128(low, bytesEqual(v, '\''))), at);
                    masks[kOpen] |= blockBits(bytesEqual(_mm_or_si128(v, _mm_set1_epi8(0x20)), '{'), at);
                }
#else
                for (int at = 0; at < 64; ++at) {
                    const char c = b[at];
                    const std::uint64_t bit = std::uint64_t{1} << at;
                    if (c != ' ') masks[kOthers] |= bit;
                    if (c == '\n') masks[kNewline] |= bit;
                    if (c != '\n' && (!isPrint(c) || c == '#' || c == '!' || c == '\'' || c == '"')) masks[kBad] |= bit;
                    if (c == '[' || c == '{') masks[kOpen] |= bit;
                }
#endif
            }
        };
        // The newline at or after p, where the bytes before it are a
        // unit's, counting their opening brackets into `brackets`; the
        // text's end where not (another byte first, or no newline).
        static std::size_t lineEnd(ByteClasses<UnitBytes>& bytes, std::size_t p, std::size_t avail, std::size_t& brackets) {
            for (; p < avail; p = bytes.blockEnd()) {
                const std::uint64_t ends = bytes.from<UnitBytes::kNewline>(p);
                const std::uint64_t before = ends != 0 ? (ends & (0 - ends)) - 1 : ~std::uint64_t{0};
                if ((bytes.from<UnitBytes::kBad>(p) & before) != 0) return avail;
                for (std::uint64_t m = bytes.from<UnitBytes::kOpen>(p) & before; m != 0; m &= m - 1) ++brackets;
                if (ends != 0) return std::min(avail, p + static_cast<std::size_t>(std::countr_zero(ends)));
            }
            return avail;
        }
        // An element's line at the collection's indentation, whose first
        // `spaces` bytes are ' ': a key (not the end of the stream), or '-'
        // and a blank or the newline.
        bool startsElement(const char* line, std::size_t avail, std::size_t spaces) const {
            const std::size_t at = static_cast<std::size_t>(indent);
            if (avail < at + 4 || spaces != at) return false;
            const char c = line[at], d = line[at + 1];
            if (seq) return c == '-' && (d == ' ' || d == '\n');
            return isPrint(c) && c != ' ' && c != '#' && c != '-' && c != ':' && std::memcmp(line + at, "...", 3) != 0;
        }
    };

    UnitBudget unitBudget_;  // what the block collections' units read

    // A flow collection ('[' or '{' at ptr) into `node`, its elements at
    // least `newMinIndent` in. The parser's loop stands at its top before
    // the first element (Top0) or after one (Top), or after a comma; the
    // lines of numbers a sequence's spaces reach are read whole from there.
    char* parseFlow(char* ptr, char c, Kind& node, int newMinIndent) {
        using At = NumberLines::At;
        const Kind structType = c == '{' ? Kind::Map : Kind::Seq;
        convertToCollection(structType, node);
        const char d = c == '[' ? ']' : '}';
        ++ptr;
        NumberLines::Flow lines{nesting, newMinIndent};
        NumberLines::Flow* hook = structType == Kind::Seq && wholeLines ? &lines : nullptr;
        At at = At::Top0;
        for (;;) {
            fs.turn();
            lines.at = at;
            ptr = skipSpaces(ptr, newMinIndent, INT_MAX, hook);
            if (ptr == nullptr) readStops();
            at = lines.at;
            if (at != At::Comma) {
                if (*ptr == '}' || *ptr == ']') {
                    if (*ptr != d) readStops();
                    ptr++;
                    break;
                }
                if (at == At::Top) {
                    // The spaces after the comma are the next turn's.
                    if (*ptr != ',') readStops();
                    ++ptr;
                    at = At::Comma;
                    continue;
                }
            }
            Kind elem = Kind::None;
            if (structType == Kind::Map) {
                ptr = parseKey(ptr, node);
                ptr = skipSpaces(ptr, newMinIndent, INT_MAX);
            } else {
                if (*ptr == ']') break;
                convertToCollection(Kind::Seq, node);
            }
            ptr = parseValue(ptr, elem, newMinIndent, true);
            at = At::Top;
        }
        return ptr;
    }

    // A quoted string (c is its quote) with its escapes: where it ends, or
    // the parser's error.
    char* parseQuoted(char* ptr, char c) {
        char* endptr = nullptr;
        char d;
        int len;
        if (c == '\'') {
            for (len = 0; len < kMaxLen;) {
                c = *++ptr;
                if (isAlnum(c) || (c != '\'' && isPrint(c))) {
                    len++;
                } else if (c == '\'') {
                    c = *++ptr;
                    if (c != '\'') break;
                    len++;
                } else {
                    readStops();
                }
            }
        } else {
            for (len = 0; len < kMaxLen;) {
                c = *++ptr;
                if (isAlnum(c) || (c != '\\' && c != '\"' && isPrint(c))) {
                    len++;
                } else if (c == '\"') {
                    ++ptr;
                    break;
                } else if (c == '\\') {
                    d = *++ptr;
                    if (d == '\'' || d == '\"' || d == '\\' || d == 'n' || d == 'r' || d == 't') {
                        len++;
                    } else if (d == 'x' || (isDigit(d) && d < '8')) {
                        const int isHex = d == 'x';
                        c = ptr[3];
                        ptr[3] = '\0';
                        (void)std::strtol(ptr + isHex, &endptr, isHex ? 8 : 16);
                        ptr[3] = c;
                        len++;
                        if (endptr != ptr + isHex) ptr = endptr;
                    }
                } else {
                    readStops();
                }
            }
        }
        if (len >= kMaxLen) readStops();
        return ptr;
    }
};

}  // namespace bindings::core::detail
