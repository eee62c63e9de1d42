// The check of a document before the library's storage parses it (text in
// memory or a file, bindings/core/documentreader.hpp), for every key that
// opens one. It follows the storage's three parsers (persistence_xml.cpp,
// persistence_yml.cpp, persistence_json.cpp) step by step over the same
// lines, with what they keep of each node reduced to its type, and refuses
// before the parse where the parse would end the process:
// - nesting: each parser recurses once per level of the document (a value
//   inside a collection or an XML element), up to about 400 bytes of stack
//   a level (XML; YAML 256, JSON 160), and overruns the stack of any thread
//   some thousands of levels down;
// - a base64 block whose header names no element type: the decoder loops
//   over no elements for ever;
// - an XML attribute whose value the text ends before: the tag reader reads
//   through the null pointer its space skipping answers at the end;
// - a later YAML stream that starts with '-' but not "---": the parser looks
//   at that '-' for ever;
// - an empty XML element of type "str": the parse ends, but leaves a node
//   whose size the storage's iterators misread, so that walking its
//   collection (FileNode::keys, every reader of a collection) never ends.
// Where the parser itself reports an error first, the check stops there and
// leaves the document to it, so that the library's own error stands; so the
// check refuses exactly the documents whose parse would reach a fault. It
// reads the text once, as the parser does, and nests no deeper than the
// limit.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "bindings/core/documentreader.hpp"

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
        if (type != Kind::Seq) parseEnds();
        if (node != Kind::Int && node != Kind::Real && node != Kind::String) parseEnds();
    }
    node = type;
}

// One level of the parsers' recursion.
class Nesting {
public:
    explicit Nesting(int limit) : limit_(limit) {}
    struct Level {
        Nesting& n;
        explicit Level(Nesting& nesting) : n(nesting) {
            if (++n.depth_ > n.limit_) parseFaults();
            n.deepest_ = std::max(n.deepest_, n.depth_);
        }
        Level(const Level&) = delete;
        ~Level() { --n.depth_; }
    };
    int deepest() const { return deepest_; }

private:
    int limit_;
    int depth_ = 0;
    int deepest_ = 0;
};

// What the three parsers' checks share: the reader they walk, their
// recursion, the end of the buffer, and the rows of a base64 block as each
// parser finds them.
class TextCheck {
public:
    TextCheck(DocumentReader& reader, int limit) : fs(reader), nesting(limit) {}
    virtual ~TextCheck() = default;
    virtual bool getBase64Row(char* ptr, int indent, char*& beg, char*& end) = 0;
    void turn() { fs.turn(); }
    void checkEndOfBuffer(char* ptr) {
        if (ptr[0] == 0 && ptr == fs.bufferEnd() - 1) parseEnds();
    }

    DocumentReader& fs;
    Nesting nesting;
};

// FileStorage::Impl::Base64Decoder and parseBase64: a 24-byte header naming
// the element types, then elements until the rows end.
class Base64Block {
public:
    char* parse(TextCheck& rows, char* ptr, int indent, Kind& collection) {
        rows_ = &rows;
        ptr_ = ptr;
        indent_ = indent;
        char dt[25] = {};
        for (int i = 0; i < 24; i++) dt[i] = static_cast<char>(getUInt8());
        int i = 0;
        for (; i < 24; i++)
            if (isspace(dt[i])) break;
        dt[i] = '\0';
        if (eos_) parseEnds();
        const DecodedFormat f = decodeFormat(dt);
        if (f.error) parseEnds();
        // The element loop reads no element for a header of no pairs, and
        // never reaches the end of the rows.
        if (f.pairs == 0) parseFaults();
        if (f.pointerType) parseEnds();
        for (;;) {
            rows.turn();
            for (int k = 0; k < f.pairs; k++) {
                const int depth = f.depths[k];
                for (int n = 0; n < f.counts[k]; n++) {
                    rows.turn();
                    switch (depth) {
                        case 0:
                        case 1: getBytes(1); break;
                        case 2:
                        case 3:
                        case 7: getBytes(2); break;
                        case 4:
                        case 5: getBytes(4); break;
                        case 6: getBytes(8); break;
                        default: parseEnds();
                    }
                    if (eos_) break;
                    convertToCollection(Kind::Seq, collection);
                }
            }
            if (eos_) break;
        }
        return ptr_;
    }

private:
    bool readMore(int needed) {
        // The library's table: the 64 base64 digits, 0 for any other byte.
        auto value = [](char c) -> unsigned char {
            if ('A' <= c && c <= 'Z') return static_cast<unsigned char>(c - 'A');
            if ('a' <= c && c <= 'z') return static_cast<unsigned char>(c - 'a' + 26);
            if ('0' <= c && c <= '9') return static_cast<unsigned char>(c - '0' + 52);
            return c == '+' ? 62 : c == '/' ? 63 : 0;
        };
        if (eos_) return false;
        decoded_.erase(decoded_.begin(), decoded_.begin() + static_cast<std::ptrdiff_t>(ofs_));
        ofs_ = 0;
        if (ptr_ == nullptr) parseEnds();
        char *beg = nullptr, *end = nullptr;
        const bool ok = rows_->getBase64Row(ptr_, indent_, beg, end);
        ptr_ = end;
        encoded_.insert(encoded_.end(), beg, end);
        totalchars_ += static_cast<std::size_t>(end - beg);
        if (!ok || beg == end) {
            eos_ = true;
            for (std::size_t tc = totalchars_; tc % 4 != 0; tc++) encoded_.push_back('=');
        }
        int i = 0;
        const int n = static_cast<int>(encoded_.size());
        for (; i <= n - 4; i += 4) {
            const unsigned char d = value(encoded_[i]), c = value(encoded_[i + 1]);
            const unsigned char b = value(encoded_[i + 2]), a = value(encoded_[i + 3]);
            decoded_.push_back(static_cast<unsigned char>((d << 2) | (c >> 4)));
            decoded_.push_back(static_cast<unsigned char>((c << 4) | (b >> 2)));
            decoded_.push_back(static_cast<unsigned char>((b << 6) | a));
        }
        if (i > 0 && encoded_[i - 1] == '=') {
            if (i > 1 && encoded_[i - 2] == '=' && !decoded_.empty()) decoded_.pop_back();
            if (!decoded_.empty()) decoded_.pop_back();
        }
        encoded_.erase(encoded_.begin(), encoded_.begin() + i);
        return static_cast<int>(decoded_.size()) >= needed;
    }
    unsigned char getUInt8() {
        if (ofs_ >= decoded_.size() && !readMore(1)) return 0;
        return decoded_[ofs_++];
    }
    // getUInt16, getInt32, getFloat64: the bytes are taken where there are
    // enough of them after one more row.
    void getBytes(int n) {
        if (n == 1) {
            (void)getUInt8();
            return;
        }
        if (ofs_ + static_cast<std::size_t>(n) > decoded_.size() && !readMore(n)) return;
        ofs_ += static_cast<std::size_t>(n);
    }

    TextCheck* rows_ = nullptr;
    char* ptr_ = nullptr;
    int indent_ = 0;
    std::vector<char> encoded_;
    std::vector<unsigned char> decoded_;
    std::size_t ofs_ = 0, totalchars_ = 0;
    bool eos_ = false;
};

// ---- XML (persistence_xml.cpp) ----------------------------------------------

class XmlCheck : public TextCheck {
public:
    using TextCheck::TextCheck;

    enum { kInsideComment = 1, kInsideTag = 2 };
    enum { kOpeningTag = 1, kClosingTag = 2, kEmptyTag = 3, kHeaderTag = 4, kDirectiveTag = 5 };

    char* skipSpaces(char* ptr, int mode) {
        if (ptr == nullptr) parseEnds();
        for (;;) {
            fs.turn();
            char c;
            ptr--;
            if (mode == kInsideComment) {
                do c = *++ptr;
                while (isPrintOrTab(c) && (c != '-' || ptr[1] != '-' || ptr[2] != '>'));
                if (c == '-') {
                    if (!(ptr[1] == '-' && ptr[2] == '>')) parseEnds();
                    mode = 0;
                    ptr += 3;
                }
            } else {
                do c = *++ptr;
                while (c == ' ' || c == '\t');
                if (c == '<' && ptr[1] == '!' && ptr[2] == '-' && ptr[3] == '-') {
                    if (mode != 0) parseEnds();
                    mode = kInsideComment;
                    ptr += 4;
                } else if (isPrint(c)) {
                    break;
                }
            }
            if (!isPrint(*ptr)) {
                if (*ptr != '\0' && *ptr != '\n' && *ptr != '\r') parseEnds();
                ptr = fs.gets();
                if (ptr == nullptr || *ptr == '\0') break;
            }
        }
        return ptr;
    }

    bool getBase64Row(char* ptr, int, char*& beg, char*& end) override {
        beg = end = ptr = skipSpaces(ptr, kInsideTag);
        if (ptr == nullptr || *ptr == '\0') return false;
        if (*beg == '<') return false;
        while (isPrint(*ptr)) ++ptr;
        if (*ptr == '\0') parseEnds();
        end = ptr;
        return true;
    }


    char* parseValue(char* ptr, Kind& node) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) parseEnds();
        bool haveSpace = true;
        const Kind valueType = node;
        std::string key, key2, typeName;
        for (;;) {
            fs.turn();
            char c = *ptr, d;
            char* endptr;
            if (isSpace(c) || c == '\0' || (c == '<' && ptr[1] == '!' && ptr[2] == '-')) {
                ptr = skipSpaces(ptr, 0);
                if (ptr == nullptr) parseEnds();
                haveSpace = true;
                c = *ptr;
            }
            d = ptr[1];
            if (c == '<' || c == '\0') {
                int tagType = 0;
                Kind elemType = Kind::None;
                if (d == '/' || c == '\0') break;
                ptr = parseTag(ptr, key, typeName, tagType);
                if (tagType == kDirectiveTag) parseEnds();
                if (tagType == kEmptyTag) parseEnds();
                if (tagType != kOpeningTag) parseEnds();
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
                    Base64Block block;
                    ptr = block.parse(*this, ptr, 0, elem);
                    ptr = skipSpaces(ptr, 0);
                    if (ptr == nullptr) parseEnds();
                }
                ptr = parseTag(ptr, key2, typeName, tagType);
                if (tagType != kClosingTag || key2 != key) parseEnds();
                haveSpace = true;
            } else {
                if (!haveSpace) parseEnds();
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
                        (void)storageStrtod(ptr, &endptr);
                        *elem = Kind::Real;
                    } else {
                        (void)std::strtol(ptr, &endptr, 0);
                        *elem = Kind::Int;
                    }
                    if (endptr == ptr) parseEnds();
                    ptr = endptr;
                    checkEndOfBuffer(ptr);
                } else {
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
                                if (!quoted) parseEnds();
                                ++ptr;
                                break;
                            } else if (!isPrint(c) || c == '<' || (!quoted && isSpace(c))) {
                                if (quoted) parseEnds();
                                break;
                            } else if (c == '\'' || c == '>') {
                                parseEnds();
                            } else if (c == '&') {
                                if (*++ptr == '#') {
                                    int val, base = 10;
                                    ptr++;
                                    if (*ptr == 'x') {
                                        base = 16;
                                        ptr++;
                                    }
                                    val = static_cast<int>(std::strtol(ptr, &endptr, base));
                                    if (static_cast<unsigned>(val) > 255u || !endptr || *endptr != ';') parseEnds();
                                } else {
                                    endptr = ptr;
                                    do c = *++endptr;
                                    while (isAlnum(c));
                                    if (c != ';') parseEnds();
                                    len = static_cast<int>(endptr - ptr);
                                    const bool known = (len == 2 && (std::memcmp(ptr, "lt", 2) == 0 || std::memcmp(ptr, "gt", 2) == 0)) ||
                                                       (len == 3 && std::memcmp(ptr, "amp", 3) == 0) ||
                                                       (len == 4 && (std::memcmp(ptr, "apos", 4) == 0 || std::memcmp(ptr, "quot", 4) == 0));
                                    if (!known) {
                                        if (len + 2 + i >= kMaxLen) parseEnds();
                                        i += len + 2;
                                    }
                                }
                                ptr = endptr;
                                checkEndOfBuffer(ptr);
                            }
                        }
                        if (i + 1 >= kMaxLen) parseEnds();
                        i++;
                    }
                    *elem = Kind::String;
                }
                if (valueType != Kind::None && valueType != Kind::Seq && valueType != Kind::Map) break;
                haveSpace = false;
            }
        }
        // An element of type "str" that ends without a value: the node keeps
        // the 8 bytes of value it was given and tells 4 (an empty length),
        // so an iterator over its collection steps into it and never meets
        // the collection's end.
        if (node == Kind::BareString) leavesMisreadNode = true;
        return ptr;
    }

    char* parseTag(char* ptr, std::string& tagName, std::string& typeName, int& tagType) {
        if (ptr == nullptr) parseEnds();
        if (*ptr == '\0') parseEnds();
        if (*ptr != '<') parseEnds();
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
            if (ptr[1] == '-' && ptr[2] == '-') parseEnds();
            ptr++;
        } else {
            parseEnds();
        }
        tagName.clear();
        typeName.clear();
        for (;;) {
            fs.turn();
            char c, *endptr;
            if (!isAlpha(*ptr) && *ptr != '_') parseEnds();
            endptr = ptr - 1;
            do c = *++endptr;
            while (isAlnum(c) || c == '_' || c == '-');
            std::string attrname(ptr, static_cast<std::size_t>(endptr - ptr));
            ptr = endptr;
            checkEndOfBuffer(ptr);
            if (tagName.empty()) {
                tagName = attrname;
            } else {
                if (tagType == kClosingTag) parseEnds();
                if (*ptr != '=') {
                    ptr = skipSpaces(ptr, kInsideTag);
                    if (ptr == nullptr) parseEnds();
                    if (*ptr != '=') parseEnds();
                }
                c = *++ptr;
                if (c != '\"' && c != '\'') {
                    ptr = skipSpaces(ptr, kInsideTag);
                    // The library reads the character here without looking
                    // whether the text went on.
                    if (ptr == nullptr) parseFaults();
                    if (*ptr != '\"' && *ptr != '\'') parseEnds();
                }
                const char quote = *ptr++;
                endptr = ptr;
                for (;;) {
                    c = *endptr++;
                    if (c == quote) break;
                    if (c == '\0') parseEnds();
                }
                if (attrname == "type_id") {
                    if (!typeName.empty()) parseEnds();
                    typeName = std::string(ptr, static_cast<std::size_t>(endptr - 1 - ptr));
                }
                ptr = endptr;
            }
            c = *ptr;
            const bool haveSpace = isSpace(c) || c == '\0';
            if (c != '>') {
                ptr = skipSpaces(ptr, kInsideTag);
                if (ptr == nullptr) parseEnds();
                c = *ptr;
            }
            if (c == '>') {
                if (tagType == kHeaderTag) parseEnds();
                ptr++;
                break;
            } else if (c == '?' && tagType == kHeaderTag) {
                if (ptr[1] != '>') parseEnds();
                ptr += 2;
                break;
            } else if (c == '/' && ptr[1] == '>' && tagType == kOpeningTag) {
                tagType = kEmptyTag;
                ptr += 2;
                break;
            }
            if (!haveSpace) parseEnds();
        }
        return ptr;
    }

    void parse(char* ptr) {
        std::string key, key2, typeName;
        int tagType = 0;
        ptr = skipSpaces(ptr, kInsideTag);
        if (ptr == nullptr) parseEnds();
        if (std::memcmp(ptr, "<?xml", 5) != 0) parseEnds();
        ptr = parseTag(ptr, key, typeName, tagType);
        Kind roots = Kind::Seq;
        while (ptr != nullptr && *ptr != '\0') {
            fs.turn();
            ptr = skipSpaces(ptr, 0);
            if (ptr == nullptr) parseEnds();
            if (*ptr != '\0') {
                ptr = parseTag(ptr, key, typeName, tagType);
                if (tagType != kOpeningTag || key != "opencv_storage") parseEnds();
                convertToCollection(Kind::Seq, roots);
                Kind root = Kind::Map;
                ptr = parseValue(ptr, root);
                ptr = parseTag(ptr, key2, typeName, tagType);
                if (tagType != kClosingTag || key != key2) parseEnds();
                ptr = skipSpaces(ptr, 0);
            }
        }
        if (!fs.eof()) parseEnds();
    }

    bool leavesMisreadNode = false;  // a node the storage's iterators misread, once the parse is done
};

// ---- YAML (persistence_yml.cpp) ---------------------------------------------

class YamlCheck : public TextCheck {
public:
    using TextCheck::TextCheck;

    char* skipSpaces(char* ptr, int minIndent, int maxCommentIndent) {
        if (ptr == nullptr) parseEnds();
        for (;;) {
            fs.turn();
            while (*ptr == ' ') ptr++;
            if (*ptr == '#') {
                if (ptr - fs.bufferStart() > maxCommentIndent) return ptr;
                *ptr = '\0';
            } else if (isPrint(*ptr)) {
                if (ptr - fs.bufferStart() < minIndent) parseEnds();
                break;
            } else if (*ptr == '\0' || *ptr == '\n' || *ptr == '\r') {
                ptr = fs.gets();
                if (ptr == nullptr) {
                    ptr = fs.bufferStart();
                    ptr[0] = ptr[1] = ptr[2] = '.';
                    ptr[3] = '\0';
                    fs.setEof();
                    break;
                } else {
                    const int l = static_cast<int>(std::strlen(ptr));
                    if (ptr[l - 1] != '\n' && ptr[l - 1] != '\r' && !fs.eof()) parseEnds();
                }
            } else {
                parseEnds();
            }
        }
        return ptr;
    }

    bool getBase64Row(char* ptr, int indent, char*& beg, char*& end) override {
        if (ptr == nullptr) parseEnds();
        beg = end = ptr = skipSpaces(ptr, 0, INT_MAX);
        if (ptr == nullptr || *ptr == '\0') return false;
        if (ptr - fs.bufferStart() != indent) return false;
        while (isPrint(*ptr)) ++ptr;
        if (*ptr == '\0') parseEnds();
        end = ptr;
        return true;
    }


    char* parseKey(char* ptr, Kind& mapNode) {
        if (ptr == nullptr) parseEnds();
        char c;
        char *endptr = ptr - 1, *saveptr;
        if (*ptr == '-') parseEnds();
        do c = *++endptr;
        while (isPrint(c) && c != ':');
        if (c != ':') parseEnds();
        saveptr = endptr + 1;
        // An empty key: the library reports it, or (past the spaces before
        // it) makes a string of negative length, which throws.
        if (endptr == ptr) parseEnds();
        do c = *--endptr;
        while (c == ' ');  // stops at the key's first character, no space
        ++endptr;
        convertToCollection(Kind::Map, mapNode);
        return saveptr;
    }

    // The labels are the library's: an explicit type (!!str, !!int,
    // !!float) jumps into the branch of that type.
    char* parseValue(char* ptr, Kind& node, int minIndent, bool isParentFlow) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) parseEnds();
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
            if (len == 0) parseEnds();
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
            if (ptr == nullptr) parseEnds();
            c = *ptr;
            if (!isUser) {
                if (valueType == Kind::String && c != '\'' && c != '\"') goto force_string;
                if (valueType == Kind::Int) goto force_int;
                if (valueType == Kind::Real) goto force_real;
            }
        }

        if (isBinary) {
            const int indent = static_cast<int>(ptr - fs.bufferStart());
            Base64Block block;
            ptr = block.parse(*this, ptr, indent, node);
        } else if (isDigit(c) || ((c == '-' || c == '+') && (isDigit(d) || d == '.')) || (c == '.' && isAlnum(d))) {
            endptr = ptr + (c == '-' || c == '+');
            while (isDigit(*endptr)) endptr++;
            if (*endptr == '.' || *endptr == 'e') {
            force_real:
                (void)storageStrtod(ptr, &endptr);
                node = Kind::Real;
            } else {
            force_int:
                (void)std::strtol(ptr, &endptr, 0);
                node = Kind::Int;
            }
            if (!endptr || endptr == ptr) parseEnds();
            ptr = endptr;
            checkEndOfBuffer(ptr);
        } else if (c == '\'' || c == '\"') {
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
                        parseEnds();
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
                        parseEnds();
                    }
                }
            }
            if (len >= kMaxLen) parseEnds();
            node = Kind::String;
        } else if (c == '[' || c == '{') {
            const int newMinIndent = minIndent + !isParentFlow;
            const Kind structType = c == '{' ? Kind::Map : Kind::Seq;
            convertToCollection(structType, node);
            d = c == '[' ? ']' : '}';
            ++ptr;
            for (int nelems = 0;; nelems++) {
                fs.turn();
                Kind elem = Kind::None;
                ptr = skipSpaces(ptr, newMinIndent, INT_MAX);
                if (ptr == nullptr) parseEnds();
                if (*ptr == '}' || *ptr == ']') {
                    if (*ptr != d) parseEnds();
                    ptr++;
                    break;
                }
                if (nelems != 0) {
                    if (*ptr != ',') parseEnds();
                    ptr = skipSpaces(ptr + 1, newMinIndent, INT_MAX);
                    if (ptr == nullptr) parseEnds();
                }
                if (structType == Kind::Map) {
                    ptr = parseKey(ptr, node);
                    ptr = skipSpaces(ptr, newMinIndent, INT_MAX);
                } else {
                    if (*ptr == ']') break;
                    convertToCollection(Kind::Seq, node);
                }
                ptr = parseValue(ptr, elem, newMinIndent, true);
            }
        } else {
            int indent;
            Kind structType;
            if (isParentFlow || c != '-') {
                if (!isParentFlow) {
                    if (c == '?') parseEnds();
                    if (c == '|' || c == '>') parseEnds();
                }
            force_string:
                endptr = ptr - 1;
                do c = *++endptr;
                while (isPrint(c) && (!isParentFlow || (c != ',' && c != '}' && c != ']')) &&
                       (isParentFlow || c != ':' || valueType == Kind::String));
                if (endptr == ptr) parseEnds();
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
            for (;;) {
                fs.turn();
                Kind elem = Kind::None;
                if (structType == Kind::Map) {
                    ptr = parseKey(ptr, node);
                } else {
                    c = *ptr++;
                    if (c != '-') parseEnds();
                    convertToCollection(Kind::Seq, node);
                }
                ptr = skipSpaces(ptr, indent + 1, INT_MAX);
                ptr = parseValue(ptr, elem, indent + 1, false);
                ptr = skipSpaces(ptr, 0, INT_MAX);
                if (ptr - fs.bufferStart() != indent) {
                    if (ptr - fs.bufferStart() < indent) break;
                    parseEnds();
                }
                if (std::memcmp(ptr, "...", 3) == 0) break;
            }
        }
        return ptr;
    }

    void parse(char* ptr) {
        if (ptr == nullptr) parseEnds();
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
                        parseEnds();
                    *ptr = '\0';
                } else if (*ptr == '-') {
                    if (std::memcmp(ptr, "---", 3) == 0) {
                        ptr += 3;
                        break;
                    } else if (first) {
                        break;
                    } else {
                        // A later stream that starts with '-' but not
                        // "---": the library looks at the same '-' for ever.
                        parseFaults();
                    }
                } else if (isAlnum(*ptr) || *ptr == '_') {
                    if (!first) parseEnds();
                    break;
                } else if (fs.eof()) {
                    break;
                } else {
                    parseEnds();
                }
            }
            if (ptr != nullptr) ptr = skipSpaces(ptr, 0, INT_MAX);
            if (ptr == nullptr || !ptr[0]) break;
            if (std::memcmp(ptr, "...", 3) != 0) {
                Kind root = Kind::None;
                ptr = parseValue(ptr, root, 0, false);
                if (root != Kind::Map && root != Kind::Seq) parseEnds();
                ptr = skipSpaces(ptr, 0, INT_MAX);
                if (ptr == nullptr) break;
            }
            if (fs.eof()) break;
            ptr += 3;
            first = false;
        }
    }
};

// ---- JSON (persistence_json.cpp) --------------------------------------------

class JsonCheck : public TextCheck {
public:
    using TextCheck::TextCheck;

    // At the end of the text the parser reports an error.
    char* skipSpaces(char* ptr) {
        bool isEof = false;
        bool isCompleted = false;
        while (!isEof && !isCompleted) {
            fs.turn();
            if (ptr == nullptr) parseEnds();
            switch (*ptr) {
                case '/': {
                    ptr++;
                    if (*ptr == '\0') {
                        ptr = fs.gets();
                        if (!ptr || !*ptr) {
                            isEof = true;
                            break;
                        }
                    }
                    if (*ptr == '/') {
                        while (*ptr != '\n' && *ptr != '\r') {
                            if (*ptr == '\0') {
                                ptr = fs.gets();
                                if (!ptr || !*ptr) {
                                    isEof = true;
                                    break;
                                }
                            } else {
                                ptr++;
                            }
                        }
                    } else if (*ptr == '*') {
                        ptr++;
                        for (;;) {
                            if (*ptr == '\0') {
                                ptr = fs.gets();
                                if (!ptr || !*ptr) {
                                    isEof = true;
                                    break;
                                }
                            } else if (*ptr == '*') {
                                ptr++;
                                if (*ptr == '\0') {
                                    ptr = fs.gets();
                                    if (!ptr || !*ptr) {
                                        isEof = true;
                                        break;
                                    }
                                }
                                if (*ptr == '/') {
                                    ptr++;
                                    break;
                                }
                            } else {
                                ptr++;
                            }
                        }
                    } else {
                        parseEnds();
                    }
                } break;
                case '\t':
                case ' ': ptr++; break;
                case '\0':
                case '\n':
                case '\r': {
                    ptr = fs.gets();
                    if (!ptr || !*ptr) isEof = true;
                } break;
                default: {
                    if (!isPrint(*ptr)) parseEnds();
                    isCompleted = true;
                } break;
            }
        }
        if (isEof || !isCompleted) parseEnds();
        return ptr;
    }


    char* parseKey(char* ptr, Kind& collection) {
        if (ptr == nullptr) parseEnds();
        if (*ptr != '"') parseEnds();
        char* beg = ptr + 1;
        do {
            ++ptr;
            checkEndOfBuffer(ptr);
        } while (isPrint(*ptr) && *ptr != '"');
        if (*ptr != '"') parseEnds();
        if (ptr == beg) parseEnds();
        convertToCollection(Kind::Map, collection);
        ptr++;
        ptr = skipSpaces(ptr);
        if (*ptr != ':') parseEnds();
        return ++ptr;
    }

    bool getBase64Row(char* ptr, int, char*& beg, char*& end) override {
        beg = end = ptr;
        if (!ptr || !*ptr) return false;
        while (isPrint(*ptr) && *ptr != ',' && *ptr != '"') ++ptr;
        if (*ptr == '\0') parseEnds();
        end = ptr;
        return true;
    }

    // A value that is no collection: a string, base64 data, a number, true
    // or false (a level of its own).
    char* parseValue(char* ptr, Kind& node) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) parseEnds();
        ptr = skipSpaces(ptr);
        if (*ptr == '"') {
            ptr++;
            char* beg = ptr;
            std::size_t len = 0;
            for (; (isAlnum(*ptr) || *ptr == '$') && len <= 9u; ptr++) len++;
            if (len >= 8u && std::memcmp(beg, "$base64$", 8) == 0) {
                ptr = beg + 8;
                Base64Block block;
                ptr = block.parse(*this, ptr, 0, node);
                if (*ptr != '\"') parseEnds();
                ptr++;
            } else {
                int i = 0, sz;
                ptr = beg;
                bool matching = false;
                while (!matching) {
                    switch (*ptr) {
                        case '\\': {
                            sz = static_cast<int>(ptr - beg);
                            if (sz > 0) {
                                if (i + sz >= kMaxLen) parseEnds();
                                i += sz;
                            }
                            ptr++;
                            if (i + 1 >= kMaxLen) parseEnds();
                            switch (*ptr) {
                                case '\\':
                                case '\"':
                                case '\'':
                                case 'n':
                                case 'r':
                                case 't':
                                case 'b':
                                case 'f': i++; break;
                                default: parseEnds();
                            }
                            ptr++;
                            beg = ptr;
                            break;
                        }
                        case '\0': {
                            sz = static_cast<int>(ptr - beg);
                            if (sz > 0) {
                                if (i + sz >= kMaxLen) parseEnds();
                                i += sz;
                            }
                            ptr = fs.gets();
                            if (!ptr || !*ptr) parseEnds();
                            beg = ptr;
                            break;
                        }
                        case '\"': {
                            sz = static_cast<int>(ptr - beg);
                            if (sz > 0) {
                                if (i + sz >= kMaxLen) parseEnds();
                                i += sz;
                            }
                            beg = ptr;
                            matching = true;
                            break;
                        }
                        case '\n':
                        case '\r': parseEnds();
                        default: ptr++; break;
                    }
                }
                if (*ptr != '\"') parseEnds();
                ptr++;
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
                (void)storageStrtod(beg, &ptr);
                checkEndOfBuffer(ptr);
                node = Kind::Real;
            } else {
                (void)std::strtol(beg, &ptr, 0);
                checkEndOfBuffer(ptr);
                node = Kind::Int;
            }
            if (beg >= ptr) parseEnds();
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
                parseEnds();
        }
        return ptr;
    }

    char* parseSeq(char* ptr, Kind& node) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) parseEnds();
        if (*ptr != '[') parseEnds();
        ptr++;
        convertToCollection(Kind::Seq, node);
        for (;;) {
            fs.turn();
            ptr = skipSpaces(ptr);
            if (*ptr != ']') {
                convertToCollection(Kind::Seq, node);
                ptr = parseChild(ptr);
            }
            if (collectionEnds(ptr, ']')) break;
        }
        ptr++;
        return ptr;
    }

    char* parseMap(char* ptr, Kind& node) {
        Nesting::Level level(nesting);
        if (ptr == nullptr) parseEnds();
        if (*ptr != '{') parseEnds();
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
        if (ptr == nullptr) parseEnds();
        ptr = skipSpaces(ptr);
        Kind root = Kind::None;
        if (*ptr == '{')
            parseMap(ptr, root);
        else if (*ptr == '[')
            parseSeq(ptr, root);
        else
            parseEnds();
    }


private:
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
        if (*ptr != close) parseEnds();
        return true;
    }
};

// How a document ends the parse: the storage reads it (or reports its own
// error), or the parse would end the process.
enum class DocumentParse { Reads, Faults };

// The deepest level the parse reaches, for the tests of the check.
struct DocumentOutcome {
    DocumentParse parse = DocumentParse::Reads;
    bool ends = false;  // the parse stops at an error of the library's
    int deepest = 0;
};

inline DocumentOutcome parseOutcome(DocumentReader& reader, int limit) {
    DocumentOutcome out;
    int deepest = 0;
    try {
        const DocumentReader::Format format = reader.start();
        char* ptr = reader.bufferStart();
        if (format == DocumentReader::kXml) {
            XmlCheck p(reader, limit);
            try {
                p.parse(ptr);
            } catch (...) {
                deepest = p.nesting.deepest();
                throw;
            }
            deepest = p.nesting.deepest();
            if (p.leavesMisreadNode) out.parse = DocumentParse::Faults;
        } else if (format == DocumentReader::kYaml) {
            YamlCheck p(reader, limit);
            try {
                p.parse(ptr);
            } catch (...) {
                deepest = p.nesting.deepest();
                throw;
            }
            deepest = p.nesting.deepest();
        } else if (format == DocumentReader::kJson) {
            JsonCheck p(reader, limit);
            try {
                p.parse(ptr);
            } catch (...) {
                deepest = p.nesting.deepest();
                throw;
            }
            deepest = p.nesting.deepest();
        } else {
            out.ends = true;
        }
    } catch (const ParseEnds&) {
        out.ends = true;
    } catch (const ParseFaults&) {
        out.parse = DocumentParse::Faults;
    }
    out.deepest = deepest;
    return out;
}

// How the storage's open(nameOrText, flags) ends its parse: text in memory
// (flags with MEMORY), or the file it names (see storageFileName). A write
// or an append parses nothing, nor does a file that cannot be opened.
inline DocumentOutcome storageOutcome(const char* nameOrText, int flags, int limit = kMaxDocumentDepth) {
    if ((flags & 3) != 0) return {};
    DocumentReader reader;
    if ((flags & 4) != 0) {
        reader.openText(nameOrText);
    } else {
        const StorageFile f = storageFileName(nameOrText);
        if (!f.named || !reader.openFile(f.path, f.gz, f.compression)) return {};
    }
    return parseOutcome(reader, limit);
}

}  // namespace bindings::core::detail
