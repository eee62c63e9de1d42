// A base64 block of a document as the storage's parsers read it, for the
// document check (bindings/core/documentcheck.hpp): it follows
// FileStorage::Impl::Base64Decoder (readMore, getUInt8) and
// FileStorage::Impl::parseBase64 in persistence.cpp, over the header that
// base64::make_base64_header (persistence_base64_encoding.cpp) writes: 24
// bytes naming the element types, padded with spaces, then the elements
// until the rows end. Only the header is decoded: the element loop reads
// every row of the block whatever the elements are, and can refuse nothing
// once the header names an element.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "bindings/core/documentcheck_fast.hpp"
#include "bindings/core/documentcheck_text.hpp"
#include "bindings/core/matrixread.hpp"

namespace bindings::core::detail {

// `Rows` is the parser's check, whose getBase64Row(ptr, indent, beg, end)
// finds each row as that parser does, and whose rowLine(indent) accepts a
// line that holds one row whole, the line getBase64Row would find that row
// on, and nothing else.
template <class Rows>
class Base64Block {
public:
    Base64Block(Rows& rows, char* ptr, int indent) : rows_(rows), ptr_(ptr), indent_(indent) {}

    // Reads the block into `collection`, which becomes a sequence where
    // the element loop reads an element. Returns where the parser goes on.
    char* parse(Kind& collection) {
        char dt[25] = {};
        for (int i = 0; i < 24; i++) dt[i] = static_cast<char>(getUInt8());
        const int line = rows_.fs.line();  // where the header ends
        int i = 0;
        for (; i < 24; i++)
            if (isspace(dt[i])) break;
        dt[i] = '\0';
        if (eos_) readStops();
        const DecodedFormat f = decodeFormat(dt);
        if (f.error) readStops();
        // The element loop reads no element for a header of no pairs, or of
        // counts that add up past INT_MAX to none, and never reaches the end
        // of the rows.
        if (f.pairs == 0)
            refuseDocument("the base64 header \"%s\" at line %d names no element type: its decoder would never end",
                           shown(dt).c_str(), line);
        if (f.pointerType) readStops();
        const auto first = std::find_if(f.counts.begin(), f.counts.end(), [](int n) { return n > 0; });
        if (first == f.counts.end())
            refuseDocument("the base64 header \"%s\" at line %d counts no element: its decoder would never end",
                           shown(dt).c_str(), line);
        // The loop reads its first element from what the header's rows left,
        // or from the next row: it counts unless that row ends the block.
        // Then it reads every row to the block's end.
        if (decoded_.size() - ofs_ < elementSize(f.depths[static_cast<std::size_t>(first - f.counts.begin())])) {
            rows_.turn();
            nextRow(false);
        }
        if (!eos_) convertToCollection(Kind::Seq, collection);
        while (!eos_) {
            rows_.turn();
            // The rows that fill lines of their own are read on as lines
            // (the fast path).
            if (rows_.fast && *ptr_ == '\n')
                if (const std::size_t n = ReadOn::lines(rows_.fs, rows_.rowLine(indent_))) ptr_ = rows_.fs.bufferStart() + n - 1;
            nextRow(false);
        }
        return ptr_;
    }

private:
    // readMore: the next row, its characters decoded where the header still
    // needs them (`decode`), only counted past it. Of a row the header needs
    // its first 64 characters at most: they decode to 48 bytes, of which the
    // padding of the last group drops two at most, so the header ends within
    // them and leaves the element loop more than an element's bytes, as the
    // whole row would.
    void nextRow(bool decode) {
        if (ptr_ == nullptr) readStops();
        char *beg = nullptr, *end = nullptr;
        const bool ok = rows_.getBase64Row(ptr_, indent_, beg, end);
        ptr_ = end;
        totalchars_ += static_cast<std::size_t>(end - beg);
        if (decode) encoded_.insert(encoded_.end(), beg, std::min(end, beg + 64));
        if (!ok || beg == end) {
            eos_ = true;
            if (decode)
                for (std::size_t tc = totalchars_; tc % 4 != 0; tc++) encoded_.push_back('=');
        }
    }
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
        nextRow(true);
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
    // The bytes an element of a depth takes (getUInt8, getUInt16,
    // getInt32, getFloat64).
    static std::size_t elementSize(int depth) {
        switch (depth) {
            case 0:
            case 1: return 1;
            case 2:
            case 3:
            case 7: return 2;
            case 4:
            case 5: return 4;
            default: return 8;
        }
    }
    // The header's text for a reason: its printable ASCII, '?' for the rest.
    static std::string shown(const char* dt) {
        std::string s;
        for (; *dt != '\0'; ++dt) s += (*dt >= ' ' && *dt <= '~') ? *dt : '?';
        return s;
    }

    Rows& rows_;
    char* ptr_;
    int indent_;
    std::vector<char> encoded_;
    std::vector<unsigned char> decoded_;
    std::size_t ofs_ = 0, totalchars_ = 0;
    bool eos_ = false;
};

}  // namespace bindings::core::detail
