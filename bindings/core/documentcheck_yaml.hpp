// The check of a YAML document (bindings/core/documentcheck.hpp): it
// follows YAMLParser's skipSpaces, getBase64Row, parseKey, parseValue and
// parse in persistence_yml.cpp step by step over the lines the storage
// reads, with what the parser keeps of each node reduced to its kind. It
// refuses the parses that would end the process: a value nested past the
// limit, a base64 block whose header names no element type (persistence.cpp's
// parseBase64), and a later stream that starts with '-' but not "---", whose
// '-' the parser looks at for ever.
#pragma once

#include <climits>
#include <cstring>
#include <type_traits>

#include "bindings/core/documentcheck_base64.hpp"
#include "bindings/core/documentcheck_fast.hpp"
#include "bindings/core/documentcheck_text.hpp"

namespace bindings::core::detail {

class YamlCheck : public TextCheck {
public:
    using TextCheck::TextCheck;

    // `lines`: the flow sequence or block collection the spaces lie in,
    // whose lines of numbers or elements the fast path's first pass reads
    // whole.
    template <class Lines = NumberLines::Flow>
    char* skipSpaces(char* ptr, int minIndent, int maxCommentIndent, Lines* lines = nullptr) {
        if (ptr == nullptr) readStops();
        for (;;) {
            fs.turn();
            ptr = fast ? spacesEnd16(classing, ptr) : DocumentReader::spacesEnd(ptr);
            if (*ptr == '#') {
                if (ptr - fs.bufferStart() > maxCommentIndent) return ptr;
                *ptr = '\0';
            } else if (isPrint(*ptr)) {
                if (ptr - fs.bufferStart() < minIndent) readStops();
                break;
            } else if (*ptr == '\0' || *ptr == '\n' || *ptr == '\r') {
                if constexpr (std::is_same_v<Lines, BlockLines>) {
                    if (lines != nullptr) {
                        ReadOn::units(fs, [lines](const char* text, std::size_t avail, std::size_t longest, bool ends, UnitLines& told) {
                            return lines->numberLines(text, avail, longest, ends, told);
                        });
                        ReadOn::units(fs, *lines);
                    }
                } else if (lines != nullptr) {
                    ReadOn::lines(fs, *lines);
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
    auto rowLine(int indent) const {
        return [indent, c = classing](const char* line, std::size_t avail) -> std::size_t {
            const std::size_t n = printableLine(c, line, avail), at = static_cast<std::size_t>(indent);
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
            BlockLines lines{nesting, indent, structType == Kind::Seq, unitBudget_, classing};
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
                    spacesEnd16(classing, fs.bufferStart()) == ptr)
                    if (const std::size_t n = ReadOn::unitsFromLastLine(fs, lines))
                        ptr = skipSpaces(fs.bufferStart() + n - 1, 0, INT_MAX, hook);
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
    UnitBudget unitBudget_;  // what the block collections' units read

    // A flow collection ('[' or '{' at ptr) into `node`, its elements at
    // least `newMinIndent` in. The parser's loop stands at its top before
    // the first element (Top0) or after one (Top), or after a comma; the
    // lines of numbers a sequence's spaces reach are read whole from there.
    char* parseFlow(char* ptr, char c, Kind& node, int newMinIndent) {
        using At = FlowAt;
        const Kind structType = c == '{' ? Kind::Map : Kind::Seq;
        convertToCollection(structType, node);
        const char d = c == '[' ? ']' : '}';
        ++ptr;
        NumberLines::Flow lines{nesting, classing, newMinIndent};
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
