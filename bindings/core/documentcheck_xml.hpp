// The check of an XML document (bindings/core/documentcheck.hpp): it
// follows XMLParser's skipSpaces, parseValue, parseTag and parse in
// persistence_xml.cpp step by step over the lines the storage reads, with
// what the parser keeps of each node reduced to its kind. It refuses the
// parses that would end the process: an element nested past the limit, a
// base64 block whose header names no element type (persistence.cpp's
// parseBase64), an attribute whose value the text ends before (the tag
// reader reads through the null pointer its space skipping answers there),
// and an element of type "str" that ends without a value (the node it
// leaves tells a size its collection's iterators step into for ever).
#pragma once

#include <cstring>
#include <string>

#include "bindings/core/documentcheck_base64.hpp"
#include "bindings/core/documentcheck_fast.hpp"
#include "bindings/core/documentcheck_text.hpp"

namespace bindings::core::detail {

class XmlCheck : public TextCheck {
public:
    using TextCheck::TextCheck;

    // Where skipSpaces starts: between values, inside a comment, inside a tag.
    enum { kOutside = 0, kInsideComment = 1, kInsideTag = 2 };
    enum { kOpeningTag = 1, kClosingTag = 2, kEmptyTag = 3, kHeaderTag = 4, kDirectiveTag = 5 };

    // `content`: the element whose content the spaces lie in, whose lines
    // of numbers and children the fast path's first pass reads whole.
    char* skipSpaces(char* ptr, int mode, NumberLines::Content* content = nullptr) {
        if (ptr == nullptr) readStops();
        for (;;) {
            fs.turn();
            char c;
            ptr--;
            if (mode == kInsideComment) {
                do c = *++ptr;
                while (isPrintOrTab(c) && (c != '-' || ptr[1] != '-' || ptr[2] != '>'));
                if (c == '-') {
                    if (!(ptr[1] == '-' && ptr[2] == '>')) readStops();
                    mode = kOutside;
                    ptr += 3;
                }
            } else {
                do c = *++ptr;
                while (c == ' ' || c == '\t');
                if (c == '<' && ptr[1] == '!' && ptr[2] == '-' && ptr[3] == '-') {
                    if (mode != kOutside) readStops();
                    mode = kInsideComment;
                    ptr += 4;
                } else if (isPrint(c)) {
                    break;
                }
            }
            if (!isPrint(*ptr)) {
                if (*ptr != '\0' && *ptr != '\n' && *ptr != '\r') readStops();
                char* resumed = nullptr;
                if (mode == kOutside && content != nullptr) {
                    ReadOn::lines(fs, *content);
                    resumed = ReadOn::unitsResuming(fs, [&](const char* text, std::size_t avail, std::size_t longest, bool,
                                                            UnitLines& told) {
                        return elementLines_(text, avail, longest, content->node, nesting.limit() - nesting.depth(), told);
                    });
                }
                ptr = resumed != nullptr ? resumed : fs.gets();
                if (ptr == nullptr || *ptr == '\0') break;
            }
        }
        return ptr;
    }

    bool getBase64Row(char* ptr, int, char*& beg, char*& end) {
        beg = end = ptr = skipSpaces(ptr, kInsideTag);
        if (ptr == nullptr || *ptr == '\0') return false;
        if (*beg == '<') return false;
        while (isPrint(*ptr)) ++ptr;
        if (*ptr == '\0') readStops();
        end = ptr;
        return true;
    }

    // A line of one row: spaces, then printable bytes to the newline, the
    // first no tag's (a line that a tab begins is left to getBase64Row).
    auto rowLine(int) const {
        return [c = classing](const char* line, std::size_t avail) -> std::size_t {
            const std::size_t n = printableLine(c, line, avail);
            std::size_t at = 0;
            while (at < n && line[at] == ' ') ++at;
            return at + 1 >= n || line[at] == '<' ? 0 : n;
        };
    }

    char* parseValue(char* ptr, Kind& node) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) readStops();
        bool haveSpace = true;
        const Kind valueType = node;
        std::string key, key2, typeName;
        NumberLines::Content content{node, classing};
        NumberLines::Content* lines = wholeLines ? &content : nullptr;
        for (;;) {
            fs.turn();
            char c = *ptr, d;
            char* endptr;
            if (isSpace(c) || c == '\0' || (c == '<' && ptr[1] == '!' && ptr[2] == '-')) {
                ptr = skipSpaces(ptr, kOutside, lines);
                if (ptr == nullptr) readStops();
                haveSpace = true;
                c = *ptr;
            }
            d = ptr[1];
            if (c == '<' || c == '\0') {
                int tagType = 0;
                Kind elemType = Kind::None;
                if (d == '/' || c == '\0') break;
                const int line = fs.line();
                ptr = parseTag(ptr, key, typeName, tagType);
                if (tagType == kDirectiveTag) readStops();
                if (tagType == kEmptyTag) readStops();
                if (tagType != kOpeningTag) readStops();
                bool binary = false;
                if (!typeName.empty()) {
                    if (typeName == "str")
                        elemType = Kind::BareString;
                    else if (typeName == "map")
                        elemType = Kind::Map;
                    else if (typeName == "seq")
                        elemType = Kind::Seq;
                    else if (typeName == "binary")
                        binary = true;
                }
                convertToCollection(key.empty() || key == "_" ? Kind::Seq : Kind::Map, node);
                Kind elem = elemType;
                if (!binary) {
                    ptr = parseValue(ptr, elem);
                } else {
                    ptr = Base64Block<XmlCheck>(*this, ptr, 0).parse(elem);
                    ptr = skipSpaces(ptr, kOutside);
                    if (ptr == nullptr) readStops();
                }
                // An element of type "str" that ends without a value: the node
                // keeps the 8 bytes of value it was given and tells 4 (an
                // empty length), so an iterator over its collection steps into
                // it and never meets the collection's end.
                if (elem == Kind::BareString && misreadLine_ == 0) {
                    misreadLine_ = line;
                    misreadKey_ = key;
                }
                ptr = parseTag(ptr, key2, typeName, tagType);
                if (tagType != kClosingTag || key2 != key) readStops();
                haveSpace = true;
            } else {
                if (!haveSpace) readStops();
                Kind scalar = Kind::None;
                Kind* elem = &node;
                if (node != Kind::None) {
                    convertToCollection(Kind::Seq, node);
                    elem = &scalar;
                }
                if (valueType != Kind::BareString &&
                    (isDigit(c) || ((c == '-' || c == '+') && (isDigit(d) || d == '.')) || (c == '.' && isAlnum(d)))) {
                    endptr = ptr + (c == '-' || c == '+');
                    while (isDigit(*endptr)) endptr++;
                    if (*endptr == '.' || *endptr == 'e') {
                        endptr = numbers.realEnd(ptr);
                        *elem = Kind::Real;
                    } else {
                        endptr = Numbers::integerEnd(ptr);
                        *elem = Kind::Int;
                    }
                    if (endptr == ptr) readStops();
                    ptr = endptr;
                    checkEndOfBuffer(ptr);
                } else {
                    ptr = parseString(ptr, c);
                    *elem = Kind::String;
                }
                if (valueType != Kind::None && valueType != Kind::Seq && valueType != Kind::Map) break;
                haveSpace = false;
            }
        }
        return ptr;
    }

    char* parseTag(char* ptr, std::string& tagName, std::string& typeName, int& tagType) {
        if (ptr == nullptr) readStops();
        if (*ptr == '\0') readStops();
        if (*ptr != '<') readStops();
        ptr++;
        checkEndOfBuffer(ptr);
        if (isAlnum(*ptr) || *ptr == '_') {
            tagType = kOpeningTag;
        } else if (*ptr == '/') {
            tagType = kClosingTag;
            ptr++;
        } else if (*ptr == '?') {
            tagType = kHeaderTag;
            ptr++;
        } else if (*ptr == '!') {
            tagType = kDirectiveTag;
            if (ptr[1] == '-' && ptr[2] == '-') readStops();
            ptr++;
        } else {
            readStops();
        }
        tagName.clear();
        typeName.clear();
        for (;;) {
            fs.turn();
            char c, *endptr;
            if (!isAlpha(*ptr) && *ptr != '_') readStops();
            endptr = ptr - 1;
            do c = *++endptr;
            while (isAlnum(c) || c == '_' || c == '-');
            std::string attrname(ptr, static_cast<std::size_t>(endptr - ptr));
            ptr = endptr;
            checkEndOfBuffer(ptr);
            if (tagName.empty()) {
                tagName = attrname;
            } else {
                if (tagType == kClosingTag) readStops();
                if (*ptr != '=') {
                    ptr = skipSpaces(ptr, kInsideTag);
                    if (ptr == nullptr) readStops();
                    if (*ptr != '=') readStops();
                }
                const int line = fs.line();
                c = *++ptr;
                if (c != '\"' && c != '\'') {
                    ptr = skipSpaces(ptr, kInsideTag);
                    // The library reads the character here without looking
                    // whether the text went on.
                    if (ptr == nullptr)
                        refuseDocument("the attribute %s of the XML tag %s%s at line %d is cut off at its value: the tag reader "
                                       "would read past the end of the text",
                                       attrname.c_str(), tagType == kHeaderTag ? "<?" : tagType == kDirectiveTag ? "<!" : "<",
                                       tagName.c_str(), line);
                    if (*ptr != '\"' && *ptr != '\'') readStops();
                }
                const char quote = *ptr++;
                endptr = ptr;
                for (;;) {
                    c = *endptr++;
                    if (c == quote) break;
                    if (c == '\0') readStops();
                }
                if (attrname == "type_id") {
                    if (!typeName.empty()) readStops();
                    typeName = std::string(ptr, static_cast<std::size_t>(endptr - 1 - ptr));
                }
                ptr = endptr;
            }
            c = *ptr;
            const bool haveSpace = isSpace(c) || c == '\0';
            if (c != '>') {
                ptr = skipSpaces(ptr, kInsideTag);
                if (ptr == nullptr) readStops();
                c = *ptr;
            }
            if (c == '>') {
                if (tagType == kHeaderTag) readStops();
                ptr++;
                break;
            } else if (c == '?' && tagType == kHeaderTag) {
                if (ptr[1] != '>') readStops();
                ptr += 2;
                break;
            } else if (c == '/' && ptr[1] == '>' && tagType == kOpeningTag) {
                tagType = kEmptyTag;
                ptr += 2;
                break;
            }
            if (!haveSpace) readStops();
        }
        return ptr;
    }

    void parse(char* ptr) {
        std::string key, key2, typeName;
        int tagType = 0;
        ptr = skipSpaces(ptr, kInsideTag);
        if (ptr == nullptr) readStops();
        if (std::memcmp(ptr, "<?xml", 5) != 0) readStops();
        ptr = parseTag(ptr, key, typeName, tagType);
        Kind roots = Kind::Seq;
        while (ptr != nullptr && *ptr != '\0') {
            fs.turn();
            ptr = skipSpaces(ptr, kOutside);
            if (ptr == nullptr) readStops();
            if (*ptr != '\0') {
                ptr = parseTag(ptr, key, typeName, tagType);
                if (tagType != kOpeningTag || key != "opencv_storage") readStops();
                convertToCollection(Kind::Seq, roots);
                Kind root = Kind::Map;
                ptr = parseValue(ptr, root);
                ptr = parseTag(ptr, key2, typeName, tagType);
                if (tagType != kClosingTag || key != key2) readStops();
                ptr = skipSpaces(ptr, kOutside);
            }
        }
        if (!fs.eof()) readStops();
        if (misreadLine_ != 0)
            refuseDocument("the XML element <%s> of type \"str\" at line %d ends without a value: the node it leaves would "
                           "never let a walk of its collection end",
                           misreadKey_.c_str(), misreadLine_);
    }

private:
    // A string value, quoted or bare, with its entities: where it ends, or
    // the parser's error.
    char* parseString(char* ptr, char c) {
        char* endptr;
        int i = 0, len, quoted = 0;
        if (c == '\"')
            quoted = 1;
        else
            --ptr;
        for (;;) {
            c = *++ptr;
            checkEndOfBuffer(ptr);
            if (!isAlnum(c)) {
                if (c == '\"') {
                    if (!quoted) readStops();
                    ++ptr;
                    break;
                } else if (!isPrint(c) || c == '<' || (!quoted && isSpace(c))) {
                    if (quoted) readStops();
                    break;
                } else if (c == '\'' || c == '>') {
                    readStops();
                } else if (c == '&') {
                    if (*++ptr == '#') {
                        int val, base = 10;
                        ptr++;
                        if (*ptr == 'x') {
                            base = 16;
                            ptr++;
                        }
                        val = static_cast<int>(std::strtol(ptr, &endptr, base));
                        if (static_cast<unsigned>(val) > 255u || !endptr || *endptr != ';') readStops();
                    } else {
                        endptr = ptr;
                        do c = *++endptr;
                        while (isAlnum(c));
                        if (c != ';') readStops();
                        len = static_cast<int>(endptr - ptr);
                        const bool known = (len == 2 && (std::memcmp(ptr, "lt", 2) == 0 || std::memcmp(ptr, "gt", 2) == 0)) ||
                                           (len == 3 && std::memcmp(ptr, "amp", 3) == 0) ||
                                           (len == 4 && (std::memcmp(ptr, "apos", 4) == 0 || std::memcmp(ptr, "quot", 4) == 0));
                        if (!known) {
                            if (len + 2 + i >= kMaxLen) readStops();
                            i += len + 2;
                        }
                    }
                    ptr = endptr;
                    checkEndOfBuffer(ptr);
                }
            }
            if (i + 1 >= kMaxLen) readStops();
            i++;
        }
        return ptr;
    }

    XmlElementLines elementLines_{classing};  // the first pass's walk of an element's children
    int misreadLine_ = 0;  // where an element leaves a node the storage's iterators misread, once the parse is done
    std::string misreadKey_;
};

}  // namespace bindings::core::detail
