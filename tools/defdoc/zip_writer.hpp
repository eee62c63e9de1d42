// Streaming writer of the definition archive's ZIP container.
//
// Entries are written in the order they are added, each as a local header
// with zero CRC-32 and sizes, then (for files) the raw deflate stream and a
// 16-byte data descriptor with its signature; finish() writes the central
// directory and the end record. File names are flagged UTF-8 (bit 11), files
// also flag the descriptor (bit 3). No extra field, comment or ZIP64 record
// is ever written: every size and offset is checked against the 32-bit
// fields and the writer throws DefdocError rather than write one that does
// not fit, as it does on any zlib failure or stream error. File data is read
// and deflated in chunks, never held whole.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "defdoc/error.hpp"

namespace quilix::defdoc {

// MS-DOS time and date fields.
struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    static DosDateTime of(int year, int month, int day, int hour, int minute, int second);
};

// The largest value a 32-bit size or offset field may carry; 0xffffffff
// itself would read as a ZIP64 marker.
inline constexpr std::uint64_t kZip32Limit = 0xfffffffeULL;

class ZipWriter {
public:
    // level: zlib deflate level 0-9. limit: the largest size or offset
    // accepted (lowered only by tests).
    ZipWriter(std::ostream& out, DosDateTime stamp, int level = 6, std::uint64_t limit = kZip32Limit);

    void addFile(std::string_view name, std::istream& data);
    void addFile(std::string_view name, std::string_view data);
    // A stored, empty folder entry; the name ends in '/'.
    void addFolder(std::string_view name);
    void finish();

    std::uint64_t size() const { return offset_; }

private:
    struct Entry {
        std::string name;
        bool folder;
        std::uint32_t crc, compressed, uncompressed, offset;
    };

    void writeLocalHeader(const Entry& e);
    void write(const void* data, std::size_t n);
    std::uint32_t fit(std::uint64_t value, const std::string& what) const;
    void checkName(std::string_view name) const;

    std::ostream& out_;
    DosDateTime stamp_;
    int level_;
    std::uint64_t limit_;
    std::uint64_t offset_ = 0;
    std::vector<Entry> entries_;
    bool finished_ = false;
};

}  // namespace quilix::defdoc
