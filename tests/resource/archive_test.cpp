// The definition archive: every field of the container as built, the
// manifest's exact bytes, and the packer's streaming, reproducibility and
// 32-bit guards on small inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "defdoc/manifest.hpp"
#include "defdoc/zip_writer.hpp"
#include "common/files.hpp"

namespace {
namespace QX_UNIT {

using namespace quilix::defdoc;

// Compared byte for byte, so the layout counts: tabs for indentation, a space on both sides of
// each colon, and a newline at the end. The keys that open an object or a list therefore have a
// space before their line break.
const std::string kExpectedManifest =
    "{\n"
    "\t\"QUILIX.vornapi\" : 1,\n"
    "\t\"QUILIX.definition\" : \"opencvData.xml\",\n"
    "\t\"bundle.symbolic_name\" : \"vorn.opencv\",\n"
    "\t\"kx\" : \n"
    "\t{\n"
    "\t\t\"vorn\" : \n"
    "\t\t{\n"
    "\t\t\t\"vornapi\" : 2,\n"
    "\t\t\t\"definition\" : \"opencvData.xml\",\n"
    "\t\t\t\"libraries\" : \n"
    "\t\t\t[\n"
    "\t\t\t\t\"libopencv_calib3d.dylib\",\n"
    "\t\t\t\t\"libopencv_core.dylib\",\n"
    "\t\t\t\t\"libopencv_features2d.dylib\",\n"
    "\t\t\t\t\"libopencv_flann.dylib\",\n"
    "\t\t\t\t\"libopencv_imgproc.dylib\",\n"
    "\t\t\t\t\"libopencv_ml.dylib\",\n"
    "\t\t\t\t\"libopencv_objdetect.dylib\",\n"
    "\t\t\t\t\"libopencv_photo.dylib\",\n"
    "\t\t\t\t\"libopencv_stitching.dylib\",\n"
    "\t\t\t\t\"libopencv_video.dylib\"\n"
    "\t\t\t]\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// A file that cannot be opened is reported with its path, which a bare content mismatch would not
// show.
std::string readFile(const char* path) {
    EXPECT_TRUE(std::ifstream(path)) << path;
    return files::contents(path);
}

// Reads two bytes, low byte first, as ZIP stores its numbers. The casts to unsigned char keep
// bytes of 0x80 and above from turning negative, and at() throws on a truncated archive instead of
// reading past its end.
std::uint32_t u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b.at(at)) | static_cast<unsigned char>(b.at(at + 1)) << 8;
}
// The low half comes first: the bytes 50 4b 03 04 give 0x4b50 and 0x0403, together 0x04034b50.
std::uint32_t u32(const std::string& b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// Raw-inflates the stream at `at`; returns the data and how many bytes it used.
std::pair<std::string, std::size_t> inflateAt(const std::string& b, std::size_t at) {
    // Negative window bits tell zlib to expect a raw deflate stream without its own header and
    // trailer, which is the form ZIP entries use.
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + at));
    // The input is offered up to the end of the archive, because the local header does not give
    // the compressed size. Inflate stops at the end of its own stream and leaves the rest in
    // avail_in.
    z.avail_in = static_cast<uInt>(b.size() - at);
    std::string out;
    char chunk[1 << 16];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Only the part of the chunk that was filled is added.
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (rc == Z_OK);
    // The loop also ends on corrupt or truncated data, so the return code must show that the
    // stream really reached its end.
    EXPECT_EQ(rc, Z_STREAM_END);
    const std::size_t used = b.size() - at - z.avail_in;
    inflateEnd(&z);
    return {out, used};
}

// The folder flag selects the expected version, flags, method and attributes of an entry, and
// whether data follows its header.
struct ExpectedEntry {
    std::string name;
    bool folder;
};

// Checks every field of the container and returns the entries' contents.
std::vector<std::string> checkArchive(const std::string& b, const std::vector<ExpectedEntry>& expected) {
    // What each local record says, kept so that the central directory can be compared with it
    // afterwards.
    struct Seen {
        std::uint32_t offset, time, date, crc, compressed, uncompressed;
    };
    std::vector<Seen> seen;
    std::vector<std::string> contents;
    // The position moves only by the lengths just checked, never by searching for a signature. A
    // stray or missing byte between records therefore makes the next signature check fail.
    std::size_t at = 0;
    for (const ExpectedEntry& e : expected) {
        SCOPED_TRACE(e.name);
        Seen s{static_cast<std::uint32_t>(at), 0, 0, 0, 0, 0};
        EXPECT_EQ(u32(b, at), 0x04034b50u);
        EXPECT_EQ(u16(b, at + 4), e.folder ? 0u : 20u) << "version needed";
        // Bit 11 (0x0800) marks names as UTF-8. Files also set bit 3 (0x0008), which says that the
        // CRC and sizes come after the data, hence 0x0808.
        EXPECT_EQ(u16(b, at + 6), e.folder ? 0x0800u : 0x0808u) << "flags";
        EXPECT_EQ(u16(b, at + 8), e.folder ? 0u : 8u) << "method";
        s.time = u16(b, at + 10);
        s.date = u16(b, at + 12);
        // The CRC and both sizes are zero here for files too, as bit 3 requires their real values
        // in the descriptor behind the data.
        EXPECT_EQ(u32(b, at + 14), 0u) << "local CRC-32";
        EXPECT_EQ(u32(b, at + 18), 0u) << "local compressed size";
        EXPECT_EQ(u32(b, at + 22), 0u) << "local size";
        EXPECT_EQ(u16(b, at + 26), e.name.size());
        EXPECT_EQ(u16(b, at + 28), 0u) << "extra field";
        EXPECT_EQ(b.substr(at + 30, e.name.size()), e.name);
        // The fixed part of a local header is 30 bytes. The first name,
        // "quilixdata/manifest.json", has 24, so its data starts at offset 54.
        at += 30 + e.name.size();
        std::string content;
        if (!e.folder) {
            auto [data, used] = inflateAt(b, at);
            content = data;
            at += used;
            EXPECT_EQ(u32(b, at), 0x08074b50u) << "descriptor signature";
            s.crc = u32(b, at + 4);
            s.compressed = u32(b, at + 8);
            s.uncompressed = u32(b, at + 12);
            EXPECT_EQ(s.crc, crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
            EXPECT_EQ(s.compressed, used);
            EXPECT_EQ(s.uncompressed, data.size());
            // The descriptor has four fields of 4 bytes: signature, CRC, compressed size and
            // uncompressed size.
            at += 16;
        }
        seen.push_back(s);
        // A folder adds an empty string, so the contents keep the same indices as the expected
        // entries.
        contents.push_back(content);
    }
    // The directory has to start right where the last local record ended. The end record is
    // checked against this offset.
    const std::size_t directory = at;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedEntry& e = expected[i];
        const Seen& s = seen[i];
        SCOPED_TRACE("central record of " + e.name);
        EXPECT_EQ(u32(b, at), 0x02014b50u);
        EXPECT_EQ(u16(b, at + 4), 0u) << "version made by";
        EXPECT_EQ(u16(b, at + 6), e.folder ? 0u : 20u);
        EXPECT_EQ(u16(b, at + 8), e.folder ? 0x0800u : 0x0808u);
        EXPECT_EQ(u16(b, at + 10), e.folder ? 0u : 8u);
        EXPECT_EQ(u16(b, at + 12), s.time);
        EXPECT_EQ(u16(b, at + 14), s.date);
        // Unlike the local header, the central record holds the real CRC and sizes, which must
        // equal those of the descriptor. For a folder all three are zero.
        EXPECT_EQ(u32(b, at + 16), s.crc);
        EXPECT_EQ(u32(b, at + 20), s.compressed);
        EXPECT_EQ(u32(b, at + 24), s.uncompressed);
        EXPECT_EQ(u16(b, at + 28), e.name.size());
        EXPECT_EQ(u16(b, at + 30), 0u) << "extra field";
        EXPECT_EQ(u16(b, at + 32), 0u) << "comment";
        EXPECT_EQ(u16(b, at + 34), 0u) << "disk number start";
        EXPECT_EQ(u16(b, at + 36), 0u) << "internal attributes";
        // 0x10 is the MS-DOS attribute bit of a directory.
        EXPECT_EQ(u32(b, at + 38), e.folder ? 0x10u : 0u) << "external attributes";
        EXPECT_EQ(u32(b, at + 42), s.offset) << "local header offset";
        EXPECT_EQ(b.substr(at + 46, e.name.size()), e.name);
        at += 46 + e.name.size();
    }
    EXPECT_EQ(u32(b, at), 0x06054b50u);
    EXPECT_EQ(u16(b, at + 4), 0u);
    EXPECT_EQ(u16(b, at + 6), 0u);
    EXPECT_EQ(u16(b, at + 8), expected.size());
    EXPECT_EQ(u16(b, at + 10), expected.size());
    // The position still stands at the start of the end record, so the difference covers just the
    // central records.
    EXPECT_EQ(u32(b, at + 12), at - directory) << "central directory size";
    EXPECT_EQ(u32(b, at + 16), directory) << "central directory offset";
    EXPECT_EQ(u16(b, at + 20), 0u) << "archive comment";
    // The end record is 22 bytes long without a comment, and nothing may follow it.
    EXPECT_EQ(at + 22, b.size()) << "bytes after the end record";
    return contents;
}

// In the order of the archive, which checkArchive relies on: the manifest comes before the entry
// of its own folder.
const std::vector<ExpectedEntry> kEntries = {
    {"quilixdata/manifest.json", false}, {"quilixdata/", true}, {"quilixdata/opencvData.xml", false}};

TEST(ResourceManifest, IsExactlyThe528Bytes) {
    const std::string m = manifestJson();
    EXPECT_EQ(m, kExpectedManifest);
    EXPECT_EQ(m.size(), 528u);
    EXPECT_EQ(std::count(m.begin(), m.end(), '\n'), 26);
}

TEST(ResourceDefinitionArchive, BuiltArchiveHasEveryFixedField) {
    const std::string archive = readFile(QX_ARCHIVE_PATH);
    const auto contents = checkArchive(archive, kEntries);
    // Guards the indices below. Entry 1 is the folder, so the document is entry 2.
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents[0], kExpectedManifest);
    EXPECT_EQ(contents[2], readFile(QX_DOCUMENT_PATH));
}

// Packs the three entries in the order of kEntries. The date is fixed, so the bytes can depend
// only on the document and the limit. The manifest goes in as a string and the document as a
// stream, which exercises both forms of addFile.
std::string pack(const std::string& document, std::uint64_t limit = kZip32Limit) {
    std::ostringstream out;
    ZipWriter zip(out, DosDateTime::of(2024, 1, 1, 0, 0, 0), 6, limit);
    zip.addFile(kManifestEntry, manifestJson());
    zip.addFolder(kArchiveFolder);
    std::istringstream in(document);
    zip.addFile(kDocumentEntry, in);
    // Has to come before the output is read, since the central directory and the end record are
    // written after the entries.
    zip.finish();
    return out.str();
}

TEST(ResourcePacker, PacksStreamedDocumentsOfAnySizeReproducibly) {
    std::string large;
    std::uint32_t x = 1;
    while (large.size() < 3u << 20) {  // several read chunks, partly incompressible
        // Unsigned arithmetic wraps modulo 2^32, so the sequence and with it the document are the
        // same on every run.
        x = x * 1664525u + 1013904223u;
        large += "<Name>" + std::to_string(x) + "</Name>\n";
        large.push_back(static_cast<char>(x >> 24));
    }
    // The empty document matters as an edge case: it is still a deflated file entry, with a stream
    // that must end properly and a descriptor with size 0.
    for (const std::string& document : {std::string(), std::string("x"), large}) {
        SCOPED_TRACE(document.size());
        const std::string archive = pack(document);
        const auto contents = checkArchive(archive, kEntries);
        ASSERT_EQ(contents.size(), 3u);
        EXPECT_EQ(contents[2], document);
        EXPECT_EQ(pack(document), archive);
    }
}

TEST(ResourcePacker, RefusesSizesAndOffsetsBeyondTheLimit) {
    // With the limit lowered to 150 bytes, each 32-bit guard trips at its own place.
    std::string noise;  // incompressible: deflate stores it, adding 5 bytes
    // 148 bytes pass the check of the file size, but with the 5 added bytes the compressed size is
    // 153 and exceeds 150.
    for (std::uint32_t x = 7; noise.size() < 148;) noise.push_back(static_cast<char>((x = x * 1664525u + 1013904223u) >> 24));
    const std::string small(100, 'a');
    const std::string folder40 = std::string(39, 'd') + "/", folder100 = std::string(99, 'd') + "/";
    struct Case {
        const char* label;
        std::function<void(ZipWriter&)> build;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"file size", [](ZipWriter& z) { z.addFile("f", std::string(151, 'a')); }, "size of f of 151 bytes"},
        {"compressed size", [&](ZipWriter& z) { z.addFile("f", noise); }, "compressed size of f"},
        {"local header offset",
         [&](ZipWriter& z) {
             // The record of "f" takes at least 47 bytes (30 + 1 + 16) and that of the long folder
             // 130. The next header would start beyond 177, so it is the second folder that is
             // refused.
             z.addFile("f", small);
             z.addFolder(folder100);
             z.addFolder("d/");
         },
         "local header offset"},
        {"central directory offset",
         [&](ZipWriter& z) {
             z.addFile("f", small);
             z.addFolder(folder100);
             // The same two entries fit, as both start below the limit. Only the directory would
             // begin past it, so the error appears in finish.
             z.finish();
         },
         "central directory offset"},
        {"archive size",
         [&](ZipWriter& z) {
             z.addFile("f", small);
             z.addFolder(folder40);
             // With the shorter folder the directory starts a little after 117 and still fits. Its
             // records take 47 and 86 bytes, which carries the end of the archive past 150.
             z.finish();
         },
         "archive size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ostringstream out;
        ZipWriter zip(out, DosDateTime::of(2024, 1, 1, 0, 0, 0), 6, 150);
        try {
            c.build(zip);
            // Reached only when no guard threw.
            ADD_FAILURE() << "accepted";
        } catch (const DefdocError& e) {
            // The text of the error is compared so that a case cannot pass because a different
            // guard tripped.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

}  // namespace QX_UNIT
}  // namespace
