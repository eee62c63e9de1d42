/*
 * Streams a ZIP archive to an output that is never sought back. Each entry writes a local header
 * at once; a file's data follows in deflated chunks, and its checksum and sizes come after them in
 * a descriptor. Entries are remembered with their offsets until finish writes the central
 * directory and end record, after which no more can be added. Sizes and offsets are held to a
 * limit, because the plain 32-bit fields are used without ZIP64 records.
 */
#include "defdoc/zip_writer.hpp"

#include <sstream>

#include <zlib.h>

namespace quilix::defdoc {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::size_t kChunk = 1 << 18;

// Collects record fields in ZIP's little-endian order whatever the host's own order is: 0x04034b50
// comes out as the bytes 50 4b 03 04, which begin with "PK".
class Bytes {
public:
    Bytes& u16(std::uint16_t v) {
        s_.push_back(static_cast<char>(v & 0xff));
        s_.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Bytes& u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xffff));
        return u16(static_cast<std::uint16_t>(v >> 16));
    }
    Bytes& text(std::string_view t) {
        s_.append(t);
        return *this;
    }
    const std::string& str() const { return s_; }

private:
    std::string s_;
};

[[noreturn]] void zlibFailure(const char* call, int code, const z_stream& z) {
    throw DefdocError(std::string("zlib ") + call + " failed with code " + std::to_string(code) +
                      (z.msg ? std::string(": ") + z.msg : std::string()));
}

}  // namespace

// Packs the fields into two 16-bit words. For 2024-05-17 13:45:31 the time is 13<<11 | 45<<5 | 15
// = 0x6daf and the date 44<<9 | 5<<5 | 17 = 0x58b1. Seconds are kept in steps of two, so 31 is
// stored as 30, and the seven year bits end at 1980 + 127 = 2107.
DosDateTime DosDateTime::of(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        throw DefdocError("time out of the MS-DOS range");
    return {static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2)),
            static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day)};
}

ZipWriter::ZipWriter(std::ostream& out, DosDateTime stamp, int level, std::uint64_t limit)
    : out_(out), stamp_(stamp), level_(level), limit_(limit) {
    if (level < 0 || level > 9) throw DefdocError("deflate level must be 0 to 9");
}

// Several callers drop the result and use only the check. The cast loses nothing as long as limit_
// is itself no more than 0xffffffff.
std::uint32_t ZipWriter::fit(std::uint64_t value, const std::string& what) const {
    if (value > limit_)
        throw DefdocError(what + " of " + std::to_string(value) + " bytes does not fit a 32-bit ZIP field");
    return static_cast<std::uint32_t>(value);
}

void ZipWriter::write(const void* data, std::size_t n) {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!out_) throw DefdocError("writing the archive failed");
    // Counts only bytes the stream accepted. Local header offsets and the directory offset are
    // read from this count, so all output must pass through here.
    offset_ += n;
}

void ZipWriter::checkName(std::string_view name) const {
    if (finished_) throw DefdocError("archive already finished");
    // Callers use name.back() right after this check, which needs a non-empty name; the upper
    // bound is that of the 16-bit length field.
    if (name.empty() || name.size() > 0xffff) throw DefdocError("bad entry name length");
    if (entries_.size() >= 0xffff) throw DefdocError("too many entries for the end record");
}

void ZipWriter::writeLocalHeader(const Entry& e) {
    Bytes b;
    // The three zero words are checksum, compressed size and uncompressed size. For a folder they
    // are the true values; for a file the descriptor flag tells a reader to look for them after
    // the data.
    b.u32(kLocalSignature)
        .u16(e.folder ? 0 : kVersionDeflate)
        .u16(e.folder ? kFlagUtf8 : kFlagUtf8 | kFlagDescriptor)
        .u16(e.folder ? kMethodStored : kMethodDeflate)
        .u16(stamp_.time)
        .u16(stamp_.date)
        .u32(0)
        .u32(0)
        .u32(0)
        .u16(static_cast<std::uint16_t>(e.name.size()))
        .u16(0)
        .text(e.name);
    write(b.str().data(), b.str().size());
}

void ZipWriter::addFolder(std::string_view name) {
    checkName(name);
    if (name.back() != '/') throw DefdocError("a folder entry's name ends in '/'");
    // The offset must be taken before the header is written, since writing moves offset_ past it.
    Entry e{std::string(name), true, 0, 0, 0, fit(offset_, "local header offset")};
    writeLocalHeader(e);
    entries_.push_back(std::move(e));
}

void ZipWriter::addFile(std::string_view name, std::string_view data) {
    std::istringstream in{std::string(data)};
    addFile(name, in);
}

void ZipWriter::addFile(std::string_view name, std::istream& data) {
    checkName(name);
    if (name.back() == '/') throw DefdocError("a file entry's name does not end in '/'");
    Entry e{std::string(name), false, 0, 0, 0, fit(offset_, "local header offset")};
    writeLocalHeader(e);

    z_stream z{};
    // Negative window bits select raw deflate, without the zlib header and trailer, which is the
    // form ZIP entries hold.
    int rc = deflateInit2(&z, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) zlibFailure("deflateInit2", rc, z);
    std::vector<unsigned char> in(kChunk), out(kChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t uncompressed = 0, compressed = 0;
    try {
        // Runs deflate until it leaves room in the output buffer, which shows that nothing is
        // pending for the input given; with Z_FINISH it goes on until the stream end is reported.
        // Checking the size after each buffer stops an oversized entry early.
        auto drain = [&](int flush) {
            int code;
            do {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                code = deflate(&z, flush);
                // Z_BUF_ERROR only says that a full output buffer left nothing
                // more to do for the input given so far.
                const bool fine = code == Z_OK || (flush == Z_FINISH ? code == Z_STREAM_END : code == Z_BUF_ERROR);
                if (!fine) zlibFailure("deflate", code, z);
                const std::size_t produced = out.size() - z.avail_out;
                write(out.data(), produced);
                compressed += produced;
                fit(compressed, "compressed size of " + e.name);
            } while (z.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
        };
        for (;;) {
            // A short last read sets the fail bit as well as end-of-file, so only bad() counts as
            // an error and gcount() tells what arrived. For 300000 bytes the reads give 262144,
            // 37856 and then 0, which ends the loop.
            data.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(in.size()));
            const std::size_t got = static_cast<std::size_t>(data.gcount());
            if (data.bad()) throw DefdocError("reading the data of " + e.name + " failed");
            if (got == 0) break;
            uncompressed += got;
            fit(uncompressed, "size of " + e.name);
            crc = crc32(crc, in.data(), static_cast<uInt>(got));
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(got);
            drain(Z_NO_FLUSH);
            if (z.avail_in != 0) throw DefdocError("deflate left input unconsumed");
        }
        // Needed for empty input too: the checksum and size stay zero, but deflate still writes a
        // short closing block, so the compressed size is not zero.
        drain(Z_FINISH);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    rc = deflateEnd(&z);
    if (rc != Z_OK) zlibFailure("deflateEnd", rc, z);
    e.crc = static_cast<std::uint32_t>(crc);
    e.compressed = fit(compressed, "compressed size of " + e.name);
    e.uncompressed = fit(uncompressed, "size of " + e.name);

    Bytes d;
    // The descriptor must follow the compressed data directly, with the checksum first and the
    // compressed size before the uncompressed one.
    d.u32(kDescriptorSignature).u32(e.crc).u32(e.compressed).u32(e.uncompressed);
    write(d.str().data(), d.str().size());
    fit(offset_, "archive size");
    entries_.push_back(std::move(e));
}

void ZipWriter::finish() {
    if (finished_) throw DefdocError("archive already finished");
    // Set before anything is written, so a finish that fails midway cannot be repeated and append
    // a second directory.
    finished_ = true;
    const std::uint32_t directoryOffset = fit(offset_, "central directory offset");
    Bytes c;
    for (const Entry& e : entries_) {
        // Repeats the method, flags and stamp of the local header, but now with the real checksum
        // and sizes, and adds the offset by which a reader finds that header.
        c.u32(kCentralSignature)
            .u16(0)  // version made by
            .u16(e.folder ? 0 : kVersionDeflate)
            .u16(e.folder ? kFlagUtf8 : kFlagUtf8 | kFlagDescriptor)
            .u16(e.folder ? kMethodStored : kMethodDeflate)
            .u16(stamp_.time)
            .u16(stamp_.date)
            .u32(e.crc)
            .u32(e.compressed)
            .u32(e.uncompressed)
            .u16(static_cast<std::uint16_t>(e.name.size()))
            .u16(0)  // extra field
            .u16(0)  // comment
            .u16(0)  // disk number start
            .u16(0)  // internal attributes
            .u32(e.folder ? kDosDirectory : 0)
            .u32(e.offset)
            .text(e.name);
    }
    const std::uint32_t directorySize = fit(c.str().size(), "central directory size");
    // 22 is the length of the end record with an empty comment. The total is checked before any of
    // the directory goes out.
    fit(offset_ + c.str().size() + 22, "archive size");
    write(c.str().data(), c.str().size());
    Bytes end;
    // The count appears twice, as entries on this disk and entries in all; they agree because the
    // archive is a single disk. checkName keeps it within 16 bits.
    end.u32(kEndSignature)
        .u16(0)
        .u16(0)
        .u16(static_cast<std::uint16_t>(entries_.size()))
        .u16(static_cast<std::uint16_t>(entries_.size()))
        .u32(directorySize)
        .u32(directoryOffset)
        .u16(0);
    write(end.str().data(), end.str().size());
    // Flushing brings out errors of data still buffered, so the test below covers the whole
    // archive.
    out_.flush();
    if (!out_) throw DefdocError("writing the archive failed");
}

}  // namespace quilix::defdoc
