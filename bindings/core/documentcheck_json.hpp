// The check of a JSON document (bindings/core/documentcheck.hpp): it
// follows JSONParser's skipSpaces, parseKey, getBase64Row, parseValue,
// parseSeq, parseMap and parse in persistence_json.cpp step by step over the
// lines the storage reads, with what the parser keeps of each node reduced
// to its kind. It refuses the parses that would end the process: a value
// nested past the limit, and a base64 block whose header names no element
// type (persistence.cpp's parseBase64).
#pragma once

#include <cstring>

#include "bindings/core/documentcheck_base64.hpp"
#include "bindings/core/documentcheck_fast.hpp"
#include "bindings/core/documentcheck_text.hpp"

namespace bindings::core::detail {

class JsonCheck : public TextCheck {
public:
    using TextCheck::TextCheck;

    // At the end of the text the parser reports an error. `flow`: the
    // sequence the spaces lie in, whose lines of numbers the first pass
    // reads whole.
    char* skipSpaces(char* ptr, NumberLines::Flow* flow = nullptr) {
        bool isEof = false;
        bool isCompleted = false;
        while (!isEof && !isCompleted) {
            fs.turn();
            if (ptr == nullptr) readStops();
            switch (*ptr) {
                case '/': ptr = skipComment(ptr + 1, isEof); break;
                case '\t':
                case ' ': ptr++; break;
                case '\0':
                case '\n':
                case '\r': {
                    if (flow != nullptr) ReadOn::lines(fs, *flow);
                    ptr = fs.gets();
                    if (!ptr || !*ptr) isEof = true;
                } break;
                default: {
                    if (!isPrint(*ptr)) readStops();
                    isCompleted = true;
                } break;
            }
        }
        if (isEof || !isCompleted) readStops();
        return ptr;
    }

    char* parseKey(char* ptr, Kind& collection) {
        if (ptr == nullptr) readStops();
        if (*ptr != '"') readStops();
        char* beg = ptr + 1;
        do {
            ++ptr;
            checkEndOfBuffer(ptr);
        } while (isPrint(*ptr) && *ptr != '"');
        if (*ptr != '"') readStops();
        if (ptr == beg) readStops();
        convertToCollection(Kind::Map, collection);
        ptr++;
        ptr = skipSpaces(ptr);
        if (*ptr != ':') readStops();
        return ++ptr;
    }

    bool getBase64Row(char* ptr, int, char*& beg, char*& end) {
        beg = end = ptr;
        if (!ptr || !*ptr) return false;
        while (isPrint(*ptr) && *ptr != ',' && *ptr != '"') ++ptr;
        if (*ptr == '\0') readStops();
        end = ptr;
        return true;
    }

    // The rows of a block lie on its one line: none is a line of its own.
    static auto rowLine(int) {
        return [](const char*, std::size_t) -> std::size_t { return 0; };
    }

    // A value that is no collection: a string, base64 data, a number, true
    // or false (a level of its own).
    char* parseValue(char* ptr, Kind& node) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) readStops();
        ptr = skipSpaces(ptr);
        if (*ptr == '"') {
            ptr++;
            char* beg = ptr;
            std::size_t len = 0;
            for (; (isAlnum(*ptr) || *ptr == '$') && len <= 9u; ptr++) len++;
            if (len >= 8u && std::memcmp(beg, "$base64$", 8) == 0) {
                ptr = Base64Block<JsonCheck>(*this, beg + 8, 0).parse(node);
                if (*ptr != '\"') readStops();
                ptr++;
            } else {
                ptr = parseString(beg);
                node = Kind::String;
            }
        } else if (isDigit(*ptr) || *ptr == '-' || *ptr == '+' || *ptr == '.') {
            char* beg = ptr;
            if (*ptr == '+' || *ptr == '-') {
                ptr++;
                checkEndOfBuffer(ptr);
            }
            while (isDigit(*ptr)) {
                ptr++;
                checkEndOfBuffer(ptr);
            }
            if (*ptr == '.' || *ptr == 'e') {
                ptr = numbers.realEnd(beg);
                checkEndOfBuffer(ptr);
                node = Kind::Real;
            } else {
                ptr = Numbers::integerEnd(beg);
                checkEndOfBuffer(ptr);
                node = Kind::Int;
            }
            if (beg >= ptr) readStops();
        } else {
            const char* beg = ptr;
            int len = 0;
            for (; isAlpha(*ptr) && len <= 6;) {
                len++;
                ptr++;
                checkEndOfBuffer(ptr);
            }
            if ((len == 4 && std::memcmp(beg, "true", 4) == 0) || (len == 5 && std::memcmp(beg, "false", 5) == 0))
                node = Kind::Int;
            else
                readStops();
        }
        return ptr;
    }

    // A sequence. Its loop stands at its top before the first element
    // (Top0) or after a comma, or after an element (Top); the lines of
    // numbers its spaces reach are read whole from there.
    char* parseSeq(char* ptr, Kind& node) {
        using At = FlowAt;
        Nesting::Level level(nesting);
        if (ptr == nullptr) readStops();
        if (*ptr != '[') readStops();
        ptr++;
        convertToCollection(Kind::Seq, node);
        NumberLines::Flow lines{nesting, classing, 0};
        NumberLines::Flow* hook = wholeLines ? &lines : nullptr;
        At at = At::Top0;
        for (;;) {
            fs.turn();
            if (at != At::Top) {
                lines.at = at;
                ptr = skipSpaces(ptr, hook);
                at = lines.at;
                if (at != At::Top) {
                    if (*ptr != ']') {
                        convertToCollection(Kind::Seq, node);
                        ptr = parseChild(ptr);
                    }
                    at = At::Top;
                }
            }
            // After the element: a comma moves on, the close ends the
            // sequence, and anything else ends the parse.
            lines.at = at;
            ptr = skipSpaces(ptr, hook);
            at = lines.at;
            if (at == At::Comma) continue;
            if (*ptr == ',') {
                ptr++;
                at = At::Comma;
                continue;
            }
            if (*ptr != ']') readStops();
            break;
        }
        ptr++;
        return ptr;
    }

    char* parseMap(char* ptr, Kind& node) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) readStops();
        if (*ptr != '{') readStops();
        ptr++;
        convertToCollection(Kind::Map, node);
        for (;;) {
            fs.turn();
            ptr = skipSpaces(ptr);
            if (*ptr == '"') {
                ptr = parseKey(ptr, node);
                ptr = parseChild(skipSpaces(ptr));
            }
            if (collectionEnds(ptr, '}')) break;
        }
        ptr++;
        return ptr;
    }

    void parse(char* ptr) {
        if (ptr == nullptr) readStops();
        ptr = skipSpaces(ptr);
        Kind root = Kind::None;
        if (*ptr == '{')
            parseMap(ptr, root);
        else if (*ptr == '[')
            parseSeq(ptr, root);
        else
            readStops();
    }

private:
    // A comment after its '/': to the end of its line or past its "*/";
    // `isEof` where the text ends first.
    char* skipComment(char* ptr, bool& isEof) {
        const auto more = [&] {  // the comment's next line, where there is one
            ptr = fs.gets();
            isEof = !ptr || !*ptr;
            return !isEof;
        };
        if (*ptr == '\0' && !more()) return ptr;
        if (*ptr == '/') {
            while (*ptr != '\n' && *ptr != '\r') {
                if (*ptr != '\0')
                    ptr++;
                else if (!more())
                    return ptr;
            }
        } else if (*ptr == '*') {
            ptr++;
            for (;;) {
                if (*ptr == '\0') {
                    if (!more()) return ptr;
                } else if (*ptr == '*') {
                    ptr++;
                    if (*ptr == '\0' && !more()) return ptr;
                    if (*ptr == '/') {
                        ptr++;
                        break;
                    }
                } else {
                    ptr++;
                }
            }
        } else {
            readStops();
        }
        return ptr;
    }

    // A string after its opening quote, with its escapes: where its closing
    // quote is, or the parser's error.
    char* parseString(char* beg) {
        int i = 0, sz;
        char* ptr = beg;
        const auto add = [&] {
            sz = static_cast<int>(ptr - beg);
            if (sz > 0) {
                if (i + sz >= kMaxLen) readStops();
                i += sz;
            }
        };
        for (bool matching = false; !matching;) {
            switch (*ptr) {
                case '\\': {
                    add();
                    ptr++;
                    if (i + 1 >= kMaxLen) readStops();
                    switch (*ptr) {
                        case '\\':
                        case '\"':
                        case '\'':
                        case 'n':
                        case 'r':
                        case 't':
                        case 'b':
                        case 'f': i++; break;
                        default: readStops();
                    }
                    ptr++;
                    beg = ptr;
                    break;
                }
                case '\0': {
                    add();
                    ptr = fs.gets();
                    if (!ptr || !*ptr) readStops();
                    beg = ptr;
                    break;
                }
                case '\"': {
                    add();
                    beg = ptr;
                    matching = true;
                    break;
                }
                case '\n':
                case '\r': readStops();
                default: ptr++; break;
            }
        }
        if (*ptr != '\"') readStops();
        return ptr + 1;
    }

    // An element of a sequence or a map's value, by the character it starts with.
    char* parseChild(char* ptr) {
        Kind child = Kind::None;
        if (*ptr == '[') return parseSeq(ptr, child);
        if (*ptr == '{') return parseMap(ptr, child);
        return parseValue(ptr, child);
    }
    // After an element: a comma moves on, `close` ends the collection, and
    // anything else ends the parse.
    bool collectionEnds(char*& ptr, char close) {
        ptr = skipSpaces(ptr);
        if (*ptr == ',') {
            ptr++;
            return false;
        }
        if (*ptr != close) readStops();
        return true;
    }
};

}  // namespace bindings::core::detail
