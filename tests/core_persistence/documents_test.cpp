// Documents whose parse or node reads end the process inside the library's
// storage: nesting past the parsers' stack, a base64 header that names no
// element type, an XML attribute cut off at its value, and matrix nodes
// whose type or extents overrun the reader's arrays. Each is shown to kill
// (or hang) OpenCV called directly, refused through the keys that open a
// document (the storage, and every load of a file in the other rooms), and
// set beside its sound neighbours, which read as OpenCV reads them.
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>

#include "common/coreobjects.hpp"
#include "common/errors.hpp"
#include "common/inchild.hpp"
#include "common/outcomes.hpp"
#include "common/scratch.hpp"
#include "tables/KeyTable.hpp"
#include "tables/ReaderList.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace coretest;
using libtest::objectOf;

const std::string kFs = "cv::FileStorage";
const std::string kNode = "cv::FileNode";
const std::string kOpenCtor = "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef";
const std::string kOpen = "MF/cv::FileStorage/open@[std::string]ConstRef,[int],[std::string]ConstRef#[bool]";
const std::string kFirst = "MF/cv::FileStorage/getFirstTopLevelNode#[cv::FileNode]";
const std::string kMat = "MF/cv::FileNode/mat#[cv::Mat]";
const int kRead = cv::FileStorage::READ;
const int kMemory = cv::FileStorage::READ | cv::FileStorage::MEMORY;

// The deepest nesting the library reads (the README says why).
constexpr int kDepthLimit = 1000;

class Documents : public libtest::LibraryTest {};

HArray text(const std::string& s) { return HArray::str(s); }
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// A direct call on a thread of 256 KiB of stack, so that how deep the
// library can recurse does not depend on the test's own stack: the parsers
// overrun it from 640 (XML), 1,000 (YAML) and 1,600 (JSON) levels.
constexpr outcomes::Threads kSmallStack{.stackBytes = 256 << 10};
constexpr int kOverrunning = 2500;

void writeGz(const std::string& path, const std::string& content) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, content.data(), static_cast<unsigned>(content.size()));
    gzclose(f);
}

// The refusal of a document whose parse would fault: the word, and the
// reason that says where and what.
std::string faulty(const std::string& reason) { return std::string(kInvalidArgument) + ": " + reason; }
std::string nestedPast(int line) {
    return faulty("the document nests " + std::to_string(kDepthLimit + 1) + " levels deep at line " + std::to_string(line) +
                  ", past the " + std::to_string(kDepthLimit) + " levels the storage's parsers are allowed");
}

// The storage made through the constructor key refused with one report,
// `refusal`, in a child (where the library called directly would have died).
bool storageRefused(const std::string& nameOrText, int flags, const std::string& refusal) {
    return checks::survivesInChild([&] {
        HArray name = text(nameOrText), f = i64(flags);
        const testhost::CallResult r = call(kOpenCtor, {&name, &f});
        EXPECT_EQ(r.errorMessage, refusal);
        return refusedWith(r, refusal);
    }, 60);
}
// The same through open on a storage, which stays as it was: still open on
// its first document.
bool reopenRefused(const std::string& nameOrText, int flags, const std::string& refusal) {
    return checks::survivesInChild([&] {
        HArray first = text("%YAML:1.0\nkept: 7\n"), mem = i64(kMemory);
        HArray s = one(call(kOpenCtor, {&first, &mem}));
        HArray name = text(nameOrText), f = i64(flags);
        const testhost::CallResult r = call(kOpen, {&s, &name, &f});
        EXPECT_EQ(r.errorMessage, refusal);
        if (!refusedWith(r, refusal)) return false;
        HArray n = one(call(kFirst, {&s}));
        return libtest::realResult("MF/cv::FileNode/real#[double]", {&n}) == 7;
    }, 60);
}

// Two storages hold the same nodes: the same streams, and in each node the
// same type, name, size and value, in the same order.
::testing::AssertionResult sameNodes(const cv::FileStorage& a, const cv::FileStorage& b) {
    std::vector<std::pair<cv::FileNode, cv::FileNode>> todo;
    for (int s = 0;; ++s) {
        const cv::FileNode ra = a.root(s), rb = b.root(s);
        if (ra.empty() != rb.empty()) return ::testing::AssertionFailure() << "stream " << s;
        if (ra.empty()) break;
        todo.emplace_back(ra, rb);
    }
    std::size_t count = 0;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        ++count;
        if (x.type() != y.type() || x.isNamed() != y.isNamed() || x.size() != y.size() || x.rawSize() != y.rawSize())
            return ::testing::AssertionFailure() << "node " << count << " differs";
        if (x.isNamed() && x.name() != y.name()) return ::testing::AssertionFailure() << "name " << x.name();
        if ((x.isInt() || x.isReal()) && !checks::sameBits(static_cast<float>(x.real()), static_cast<float>(y.real())))
            return ::testing::AssertionFailure() << "value of node " << count;
        if (x.isString() && x.string() != y.string()) return ::testing::AssertionFailure() << "text " << x.string();
        if (x.isMap() || x.isSeq())
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) todo.emplace_back(*i, *j);
    }
    return ::testing::AssertionSuccess();
}

// The storage the constructor key opens on (nameOrText, flags) reads as
// OpenCV's does, or reports OpenCV's own error.
void expectReadLikeOpenCV(const std::string& nameOrText, int flags) {
    const std::string error = checks::opencvError([&] { cv::FileStorage(nameOrText, flags); });
    HArray name = text(nameOrText), f = i64(flags);
    const testhost::CallResult r = call(kOpenCtor, {&name, &f});
    if (!error.empty()) {
        ASSERT_FALSE(r.ok());
        expectError(r, kStd, error);
        return;
    }
    const HArray s = one(r);
    const cv::FileStorage direct(nameOrText, flags);
    EXPECT_EQ(objectOf<cv::FileStorage>(s).isOpened(), direct.isOpened());
    EXPECT_TRUE(sameNodes(objectOf<cv::FileStorage>(s), direct));
    release(kFs, s);
}

// The deepest level of a storage's nodes (the top-level collection is 1).
int depthOf(const cv::FileStorage& fs) {
    int deepest = 0;
    std::vector<std::pair<cv::FileNode, int>> todo;
    for (int s = 0; !fs.root(s).empty(); ++s) todo.emplace_back(fs.root(s), 1);
    while (!todo.empty()) {
        const auto [n, d] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, d);
        if (n.isMap() || n.isSeq())
            for (auto i = n.begin(); i != n.end(); ++i) todo.emplace_back(*i, d + 1);
    }
    return deepest;
}

// ---- nesting -------------------------------------------------------------------------

// A document of each construct the parsers recurse on, `levels` deep, the
// line where a document of `levels` passes the limit, and the deepest of
// them the test makes (the issue's hundred thousand levels, but for
// indentation, whose text grows with the square of the depth).
struct Nesting {
    const char* what;
    const char* ext;
    std::function<std::string(int)> text;
    std::function<int(int)> pastLimitAt;
    int deepest = 100000;
};
std::function<int(int)> onLine(int line) {
    return [=](int) { return line; };
}
const std::vector<Nesting>& nestings() {
    static const std::vector<Nesting> all = {
        {"XML elements", ".xml",
         [](int d) {
             return "<?xml version=\"1.0\"?>\n<opencv_storage>" + repeat("<a>", d - 1) + repeat("</a>", d - 1) +
                    "</opencv_storage>\n";
         },
         onLine(2)},
        {"YAML flow sequences", ".yml", [](int d) { return "%YAML:1.0\na: " + repeat("[", d - 1) + repeat("]", d - 1) + "\n"; },
         onLine(2)},
        {"YAML flow maps", ".yml", [](int d) { return "%YAML:1.0\na: " + repeat("{a: ", d - 2) + "1" + repeat("}", d - 2) + "\n"; },
         onLine(2)},
        {"YAML block maps", ".yaml",
         [](int d) {
             std::string s = "%YAML:1.0\n";
             for (int i = 0; i < d - 2; ++i) s += std::string(i, ' ') + "a:\n";
             return s + std::string(d - 2, ' ') + "a: 1\n";
         },
         // The 1001st level is the 1000th map's value: on the map's line
         // where it is the last one, "1", else on the next.
         [](int d) { return d == kDepthLimit + 1 ? kDepthLimit + 1 : kDepthLimit + 2; }, kOverrunning},
        {"YAML maps on a line", ".yml", [](int d) { return "%YAML:1.0\n" + repeat("a: ", d - 1) + "1\n"; }, onLine(2)},
        {"YAML block sequences", ".yml", [](int d) { return "%YAML:1.0\n" + repeat("- ", d - 1) + "1\n"; }, onLine(2)},
        {"JSON sequences", ".json", [](int d) { return "{\"a\": " + repeat("[", d - 1) + repeat("]", d - 1) + "}"; }, onLine(1)},
        {"JSON maps", ".json", [](int d) { return "{" + repeat("\"a\": {", d - 1) + repeat("}", d - 1) + "}"; }, onLine(1)},
    };
    return all;
}

TEST_F(Documents, NestingPastTheParsersStackIsRefused) {
    for (const Nesting& n : nestings()) {
        SCOPED_TRACE(n.what);
        const std::string deep = n.text(kOverrunning);
        EXPECT_TRUE(outcomes::endsOnThreads([&] { cv::FileStorage(deep, kMemory); }, kSmallStack, outcomes::End::Dies));
        // At the limit the document reads as OpenCV reads it, as deep as it says.
        const std::string atLimit = n.text(kDepthLimit);
        EXPECT_EQ(depthOf(cv::FileStorage(atLimit, kMemory)), kDepthLimit);
        expectReadLikeOpenCV(atLimit, kMemory);
        // One level deeper, and the issue's hundred thousand, are refused: in
        // memory, from a file, compressed, and through open.
        for (int levels : {kDepthLimit + 1, n.deepest}) {
            SCOPED_TRACE(levels);
            const std::string doc = n.text(levels);
            const std::string refusal = nestedPast(n.pastLimitAt(levels));
            EXPECT_TRUE(storageRefused(doc, kMemory, refusal));
            EXPECT_TRUE(reopenRefused(doc, kMemory, refusal));
            scratch::File file(std::string("deep") + n.ext, doc);
            EXPECT_TRUE(storageRefused(file.path, kRead, refusal));
            EXPECT_TRUE(reopenRefused(file.path, kRead, refusal));
            scratch::File gz(std::string("deep") + n.ext + ".gz");
            writeGz(gz.path, doc);
            EXPECT_TRUE(storageRefused(gz.path, kRead, refusal));
        }
        scratch::File file(std::string("limit") + n.ext, atLimit);
        expectReadLikeOpenCV(file.path, kRead);
    }
}

// The check sees the text as the storage reads it: in memory up to the first
// NUL, from a file line by line (a line that starts with NUL ends the text),
// through zlib for a compressed name (a level digit after ".gz" is cut from
// the name; "?..." after it are parameters); what the storage never parses
// is not refused, however deep.
TEST_F(Documents, NestingIsCountedInTheTextTheStorageReads) {
    const std::string deep = "a: " + repeat("[", 5000) + repeat("]", 5000) + "\n";
    const std::string sound = "%YAML:1.0\nb: 1\n";
    expectReadLikeOpenCV(sound + std::string(1, '\0') + deep, kMemory);
    scratch::File nul("nul.yml", sound + std::string(1, '\0') + deep);
    expectReadLikeOpenCV(nul.path, kRead);
    // A NUL inside a line cuts that line, and the parse goes on with the next
    // (here: the nesting, which the rest of the cut line would have ended),
    // as one line with it, from line 3.
    scratch::File cut("cut.yml", sound + "c: " + std::string(1, '\0') + "x\n" + repeat("[", 5000) + repeat("]", 5000) + "\n");
    EXPECT_TRUE(storageRefused(cut.path, kRead, nestedPast(3)));
    // A compressed document under a name with a level digit and parameters.
    scratch::File gz("deep.yml.gz");
    writeGz(gz.path, sound + deep);
    EXPECT_TRUE(storageRefused(gz.path + "9", kRead, nestedPast(3)));
    EXPECT_TRUE(storageRefused(gz.path + "?base64", kRead, nestedPast(3)));
    // Plain text under a compressed name is read as it is (zlib passes it).
    scratch::File plainGz("plain.yml.gz", sound + deep);
    EXPECT_TRUE(storageRefused(plainGz.path, kRead, nestedPast(3)));
    // Written: nothing is parsed.
    scratch::File out("out.yml");
    HArray name = text(out.path), w = i64(cv::FileStorage::WRITE);
    release(kFs, one(call(kOpenCtor, {&name, &w})));
}

// ---- lines of numbers ----------------------------------------------------------------

// A matrix's data over lines of numbers (the check reads such lines whole),
// then a nesting past the limit. Where every line reads, the nesting is
// refused; where a line stops the parser at a number it reports, the parse
// never reaches the nesting, and the document reads as OpenCV reads it.
TEST_F(Documents, LinesOfNumbersDecideAsTheParserReadsThem) {
    const int levels = kDepthLimit + 5;
    const std::string wide(60, ' ');  // a wide first line, so that the storage's buffer holds the next ones as they are
    struct Format {
        const char* ext;
        std::function<std::string(const std::string& line)> doc;
        int nestedAt;
        std::vector<std::string> sound, stopping;
    };
    const std::vector<Format> formats = {
        {".yml",
         [&](const std::string& l) {
             return "%YAML:1.0\nm: [ 1," + wide + "\n" + l + "\n   2 ]\nd: " + repeat("[", levels) + repeat("]", levels) + "\n";
         },
         5,
         {"   -1.5e-01, 2.25, 30,", "   1.e5 , 7,", "  017, 0, -0.0e+00,"},
         {"   1..5, 3,", "   1e5e5, 2,", "   09, 1,", "   1 2, 3,", "   1.5E, 2,", "  3,, 4,"}},
        {".json",
         [&](const std::string& l) {
             return "{\n\"m\": [ 1," + wide + "\n" + l + "\n   2 ],\n\"d\": " + repeat("[", levels) + repeat("]", levels) + "\n}\n";
         },
         5,
         {"   -1.5e-01, 2.25, 30,", "\t1.e5 ,\t7,"},
         {"   1..5, 3,", "   1-2, 3,", "   1 2, 3,", "   +, 4,", "  3,, 4,"}},
        {".xml",
         [&](const std::string& l) {
             return "<?xml version=\"1.0\"?>\n<opencv_storage>\n<m>1" + wide + "\n" + l + "\n2</m>\n<d>" + repeat("<a>", levels) +
                    repeat("</a>", levels) + "</d>\n</opencv_storage>\n";
         },
         6,
         {"   -1.5e-01 2.25\t30", "   1.e5", "  e5 -.5 E"},
         {"   1..5 3", "   1-2 3", "   1,2 3", "   1e5e5 2"}},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.ext);
        for (const std::string& line : f.sound) {
            SCOPED_TRACE(line);
            const std::string doc = f.doc(line);
            EXPECT_TRUE(storageRefused(doc, kMemory, nestedPast(f.nestedAt)));
            scratch::File file(std::string("sound") + f.ext, doc);
            EXPECT_TRUE(storageRefused(file.path, kRead, nestedPast(f.nestedAt)));
        }
        for (const std::string& line : f.stopping) {
            SCOPED_TRACE(line);
            const std::string doc = f.doc(line);
            ASSERT_FALSE(checks::opencvError([&] { cv::FileStorage(doc, kMemory); }).empty());
            expectReadLikeOpenCV(doc, kMemory);
            scratch::File file(std::string("stopping") + f.ext, doc);
            expectReadLikeOpenCV(file.path, kRead);
        }
    }
}

// A YAML binary tag that ends its line makes the parser read the storage's
// buffer past that line's end, where what longer lines before it left lies:
// here a line of numbers whose blanks and points decode to a base64 header
// of no element type, over a comment's letters that decode to one OpenCV
// reports. The check sees what the storage kept, whether or not it read the
// line of numbers whole.
TEST_F(Documents, WhatTheBufferKeepsPastALineIsTheStoragesOwn) {
    const std::string numbers = "   1, 1, 1,  -.5, " + repeat("1, ", 20);
    const std::string comment = "#" + std::string(200, 'Z');
    const std::string kept = "%YAML:1.0\n" + comment + "\nm: [ 1,\n" + numbers + "\n   2 ]\nb: !!binary\n";
    EXPECT_TRUE(outcomes::hangsTheProcess([&] { cv::FileStorage(kept, kMemory); }, 2));
    const std::string refusal = faulty("the base64 header \"\" at line 6 names no element type: its decoder would never end");
    EXPECT_TRUE(storageRefused(kept, kMemory, refusal));
    scratch::File file("kept.yml", kept);
    EXPECT_TRUE(storageRefused(file.path, kRead, refusal));
    // Without the line of numbers, the comment's letters lie there.
    expectReadLikeOpenCV("%YAML:1.0\n" + comment + "\nb: !!binary\n", kMemory);
}

// ---- elements read whole -------------------------------------------------------------

// A model's shape past 1 MiB (read from a file in blocks of 256 KiB): a
// collection of many elements of nested collections and lines of numbers,
// which the check reads whole, and a last element that nests past the
// limit. Where every element reads, the nesting is refused at its line;
// where a line in an element stops the parser (at the first element, across
// a block's end, or at the last before the nesting), the parse never
// reaches the nesting, and the document reads as OpenCV reads it.
TEST_F(Documents, ElementsReadWholeDecideAsTheParserReadsThem) {
    const int levels = kDepthLimit + 5;
    const std::string wide(12 * levels, 'x');  // a comment, so that the storage's buffer holds the nesting's lines as they are
    struct Format {
        const char* ext;
        std::string head, tail;  // the tail: the last element, which nests a level a line from its second line on
        int firstLevel;          // the level of its second line
        std::function<std::string(int)> element;
        std::string sound, stopping;  // a line of each element, and what breaks it
    };
    std::vector<Format> formats = {
        {".yml", "%YAML:1.0\n---\n#" + wide + "\nforest:\n   trees:\n",
         "      -\n         deep: [\n" + repeat("            [\n", levels) + repeat("            ]\n", levels + 1), 5,
         [](int i) {
             const std::string n = std::to_string(i);
             return "      -\n         depth: " + n + "\n         value: 2.\n         splits:\n" +
                    "            - { var:" + n + ", quality:3.4050811767578125e+02,\n                le:1.32e-02 }\n" +
                    "         weights:\n            - -1.0714307559316137e-01\n            - " + n + ".5\n" +
                    "         nodes:\n            -\n               depth: 1\n               class: [ 0, 1, " + n + " ]\n";
         },
         "         value: 2.\n", "         value 2.\n"},
        {".xml", "<?xml version=\"1.0\"?>\n<!--" + wide + "-->\n<opencv_storage>\n<trees>\n",
         "  <_>\n    <deep>\n" + repeat("      <a>\n", levels) + repeat("      </a>\n", levels) + "    </deep></_>\n</trees>\n</opencv_storage>\n",
         4,
         [](int i) {
             const std::string n = std::to_string(i);
             return "  <_>\n    <depth>" + n + "</depth>\n    <value>2.</value>\n    <splits>\n      <_>\n        <var>" + n +
                    "</var>\n        <le>1.3267517089843750e-02</le></_></splits>\n    <weights>\n      -1.07e-01 " + n +
                    ".5</weights></_>\n";
         },
         "    <value>2.</value>\n", "    <value>2.</valeu>\n"},
    };
    // The XML one again as the shipped cascades are written: lines ended by
    // "\r\n", and a comment before each element.
    const auto dos = [](std::string s) {
        for (std::size_t at = 0; (at = s.find('\n', at)) != std::string::npos; at += 2) s.insert(at, 1, '\r');
        return s;
    };
    Format crlf = formats.back();
    crlf.head = dos(crlf.head);
    crlf.tail = dos(crlf.tail);
    crlf.element = [element = crlf.element, dos](int i) { return dos("  <!-- element " + std::to_string(i) + " -->\n" + element(i)); };
    crlf.sound = dos(crlf.sound);
    crlf.stopping = dos(crlf.stopping);
    formats.push_back(crlf);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.ext + std::string(f.head.find('\r') != std::string::npos ? " with \"\\r\\n\" lines" : ""));
        std::vector<std::string> elements;
        std::size_t size = f.head.size();
        std::vector<std::size_t> starts;
        for (int i = 0; size < (std::size_t{3} << 19); ++i) {
            starts.push_back(size);
            elements.push_back(f.element(i));
            size += elements.back().size();
        }
        const auto doc = [&](std::size_t broken) {
            std::string d = f.head;
            for (std::size_t i = 0; i < elements.size(); ++i) {
                std::string e = elements[i];
                if (i == broken) e.replace(e.find(f.sound), f.sound.size(), f.stopping);
                d += e;
            }
            return d;
        };
        const std::string before = doc(elements.size());
        const auto linesIn = [](const std::string& t) { return static_cast<int>(std::count(t.begin(), t.end(), '\n')); };
        const int nestedAt = linesIn(before) + 2 + (kDepthLimit + 1 - f.firstLevel);
        const std::string sound = before + f.tail;
        EXPECT_TRUE(storageRefused(sound, kMemory, nestedPast(nestedAt)));
        scratch::File file(std::string("sound") + f.ext, sound);
        EXPECT_TRUE(storageRefused(file.path, kRead, nestedPast(nestedAt)));
        // The element that holds the end of the first block of 256 KiB.
        const std::size_t acrossBlocks =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), std::size_t{1} << 18) - starts.begin()) - 1;
        for (const std::size_t broken : {std::size_t{0}, acrossBlocks, elements.size() - 1}) {
            SCOPED_TRACE(broken);
            const std::string stopping = doc(broken) + f.tail;
            ASSERT_FALSE(checks::opencvError([&] { cv::FileStorage(stopping, kMemory); }).empty());
            expectReadLikeOpenCV(stopping, kMemory);
            scratch::File stops(std::string("stopping") + f.ext, stopping);
            expectReadLikeOpenCV(stops.path, kRead);
        }
    }
}

// ---- base64 headers ------------------------------------------------------------------

std::string base64(const std::string& in) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? digits[v & 63] : '=';
    }
    return out;
}
// A block of base64 data as each format writes it: a header of 24 bytes
// (the element types, padded with spaces), then the elements.
std::string base64Document(const std::string& ext, const std::string& header, const std::string& data) {
    std::string h = header;
    h.resize(24, ' ');
    const std::string block = base64(h + data);
    if (ext == ".xml") return "<?xml version=\"1.0\"?>\n<opencv_storage>\n<a type_id=\"binary\">\n" + block + "\n</a>\n</opencv_storage>\n";
    if (ext == ".yml") return "%YAML:1.0\na: !!binary |\n  " + block + "\n";
    return "{\n    \"a\": \"$base64$" + block + "\"\n}\n";
}

// The line of each format's document where its block's header ends.
int headerLine(const std::string& ext) { return ext == ".xml" ? 4 : ext == ".yml" ? 3 : 2; }

TEST_F(Documents, Base64HeaderOfNoElementTypeNeverEndsAndIsRefused) {
    const std::string ints("\x01\x00\x00\x00\x02\x00\x00\x00", 8);
    for (const std::string ext : {".xml", ".yml", ".json"}) {
        SCOPED_TRACE(ext);
        // Spaces or digits alone name no element type, and counts that add
        // up past INT_MAX count no element: the decoder loops.
        for (const auto& [header, rule] : {std::pair<std::string, std::string>{"", "names no element type"},
                                           {"5", "names no element type"},
                                           {"2147483647u2147483647u", "counts no element"}}) {
            SCOPED_TRACE(header);
            const std::string doc = base64Document(ext, header, ints);
            const std::string refusal = faulty("the base64 header \"" + header + "\" at line " + std::to_string(headerLine(ext)) +
                                               " " + rule + ": its decoder would never end");
            EXPECT_TRUE(outcomes::hangsTheProcess([&] { cv::FileStorage(doc, kMemory); }, 2));
            EXPECT_TRUE(storageRefused(doc, kMemory, refusal));
            scratch::File file("b64" + ext, doc);
            EXPECT_TRUE(storageRefused(file.path, kRead, refusal));
        }
        // Neighbours: element types, a type no reader takes, a header cut short.
        for (const std::string& doc : {base64Document(ext, "i", ints), base64Document(ext, "2u", ints),
                                       base64Document(ext, "r", ints), base64Document(ext, "iiii", "")}) {
            expectReadLikeOpenCV(doc, kMemory);
        }
        std::string shortHeader = base64Document(ext, "i", "");
        shortHeader.erase(shortHeader.find("aSAg"), 8);
        expectReadLikeOpenCV(shortHeader, kMemory);
    }
}

// ---- YAML streams --------------------------------------------------------------------

// After the first stream (ended by "..." or by a line indented less than its
// first, whose first three characters the parser then skips) the parser
// looks for "---"; a line that starts with '-' but not "---" it looks at for
// ever.
TEST_F(Documents, LaterYamlStreamThatStartsWithADashNeverEndsAndIsRefused) {
    const std::string refusal =
        faulty("the YAML stream at line 4 starts with '-' but not \"---\": the parser would look at that '-' for ever");
    for (const std::string& doc : {std::string("%YAML:1.0\na: 1\n...\n- 1\n"), std::string("%YAML:1.0\n a: 1\nb:\n-\n")}) {
        SCOPED_TRACE(doc);
        EXPECT_TRUE(outcomes::hangsTheProcess([&] { cv::FileStorage(doc, kMemory); }, 2));
        EXPECT_TRUE(storageRefused(doc, kMemory, refusal));
        scratch::File file("dash.yml", doc);
        EXPECT_TRUE(storageRefused(file.path, kRead, refusal));
    }
    for (const std::string& doc : {std::string("%YAML:1.0\na: 1\n...\n---\n- 1\n"), std::string("%YAML:1.0\n- 1\n- 2\n"),
                                   std::string("%YAML:1.0\na: 1\n...\nb: 2\n"), std::string("%YAML:1.0\n a: 1\n-\n")}) {
        SCOPED_TRACE(doc);
        expectReadLikeOpenCV(doc, kMemory);
    }
}

// ---- XML attributes ------------------------------------------------------------------

TEST_F(Documents, XmlAttributeCutAtItsValueIsRefused) {
    const std::string tag = "<?xml version=\"1.0\"?>\n<opencv_storage>\n<m type_id=";
    const auto cutAt = [](const std::string& attribute, const std::string& tagName, int line) {
        return faulty("the attribute " + attribute + " of the XML tag " + tagName + " at line " + std::to_string(line) +
                      " is cut off at its value: the tag reader would read past the end of the text");
    };
    for (const auto& [doc, refusal] : {std::pair<std::string, std::string>{"<?xml version=", cutAt("version", "<?xml", 1)},
                                       {"<?xml version=  \n\n", cutAt("version", "<?xml", 1)},
                                       {tag, cutAt("type_id", "<m", 3)}}) {
        SCOPED_TRACE(doc);
        EXPECT_TRUE(outcomes::killsTheProcess([&] { cv::FileStorage(doc, kMemory); }, SIGSEGV));
        EXPECT_TRUE(storageRefused(doc, kMemory, refusal));
        scratch::File file("cut.xml", doc);
        EXPECT_TRUE(storageRefused(file.path, kRead, refusal));
    }
    // Cut one character sooner or later, the library reports its own error.
    for (const std::string& doc : {std::string("<?xml version"), std::string("<?xml version=\""), tag + "\"",
                                   tag.substr(0, tag.size() - 1)}) {
        SCOPED_TRACE(doc);
        expectReadLikeOpenCV(doc, kMemory);
    }
}

// ---- empty strings -------------------------------------------------------------------

// An element of type "str" that ends without a value leaves a node that
// keeps 8 bytes of value and tells 4: an iterator over its collection steps
// into it and never meets the collection's end.
TEST_F(Documents, EmptyXmlStringElementLeavesANodeNoIteratorPassesAndIsRefused) {
    const std::string head = "<?xml version=\"1.0\"?>\n<opencv_storage>\n";
    for (const std::string& doc : {head + "<s type_id=\"str\"></s>\n</opencv_storage>\n",
                                   head + "<s type_id=\"str\"> <!-- c -->\n</s><n>1</n></opencv_storage>\n"}) {
        SCOPED_TRACE(doc);
        EXPECT_TRUE(outcomes::hangsTheProcess([&] {
            const cv::FileStorage fs(doc, kMemory);
            const cv::FileNode root = fs.root();
            for (cv::FileNodeIterator it = root.begin(); it != root.end(); ++it) {
            }
        }, 2));
        const std::string refusal = faulty("the XML element <s> of type \"str\" at line 3 ends without a value: the node it "
                                           "leaves would never let a walk of its collection end");
        EXPECT_TRUE(storageRefused(doc, kMemory, refusal));
        scratch::File file("str.xml", doc);
        EXPECT_TRUE(storageRefused(file.path, kRead, refusal));
    }
    // The same after children read whole to the tag that closes their
    // element, on that tag's line (a long comment first, so that the
    // storage's buffer holds each line whole).
    for (const std::string& children : {std::string("  <b>1</b>\n  <c>2</c></a>"), std::string("  <b>1</b>\n  <c>\n2</c></a>  ")}) {
        const std::string doc = "<?xml version=\"1.0\"?>\n<!--" + std::string(200, 'x') + "-->\n<opencv_storage>\n<a>\n" + children +
                                "<s type_id=\"str\"></s>\n</opencv_storage>\n";
        SCOPED_TRACE(doc);
        const std::string line = std::to_string(std::count(doc.begin(), doc.begin() + static_cast<long>(doc.find("<s ")), '\n') + 1);
        const std::string refusal = faulty("the XML element <s> of type \"str\" at line " + line +
                                           " ends without a value: the node it leaves would never let a walk of its collection end");
        EXPECT_TRUE(storageRefused(doc, kMemory, refusal));
        scratch::File file("str.xml", doc);
        EXPECT_TRUE(storageRefused(file.path, kRead, refusal));
    }
    for (const std::string& doc : {head + "<s type_id=\"str\">x</s>\n</opencv_storage>\n", head + "<s></s><n>1</n></opencv_storage>\n",
                                   head + "<s type_id=\"seq\"></s></opencv_storage>\n",
                                   head + "<s type_id=\"str\"></s><n>1</opencv_storage>\n"}) {
        SCOPED_TRACE(doc);
        expectReadLikeOpenCV(doc, kMemory);
    }
}

// ---- matrices ------------------------------------------------------------------------

// The matrix node "m" of a document, read through the node key.
testhost::CallResult readMatrix(const HArray& storage) {
    HArray n = one(call(kFirst, {&storage}));
    const testhost::CallResult r = call(kMat, {&n});
    release(kNode, n);
    return r;
}
std::string matrixDocument(const std::string& entries) { return "%YAML:1.0\nm: {" + entries + "}\n"; }
std::string list(int n, const std::string& last = "1") {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string(i == n - 1 ? last : "1");
    return s + "]";
}
std::string alternating(int types) {
    std::string s;
    for (int i = 0; i < types; ++i) s += i % 2 ? 'c' : 'u';
    return s;
}

TEST_F(Documents, MatricesThatOverrunTheReadersArraysAreRefused) {
    const std::string manyTypes = "dt: " + alternating(128) + ", rows: 1, cols: 1, data: [0]";
    const std::string manyExtents = "dt: u, sizes: " + list(100) + ", data: [1]";
    for (const std::string& entries : {manyTypes, manyExtents}) {
        SCOPED_TRACE(entries);
        const std::string doc = matrixDocument(entries);
        EXPECT_TRUE(outcomes::killsTheProcess([&] { (void)cv::FileStorage(doc, kMemory).getFirstTopLevelNode().mat(); }));
    }
    // The reader writes past its arrays from 64 element types (its decoder
    // ends every list with a zero pair) and 33 extents that are numbers.
    const auto types = [](int characters, int ints) {
        return kInvalidArgument + std::string(": the dt of ") + std::to_string(characters) +
               " characters of the matrix node \"m\" decodes into " + std::to_string(ints) +
               " ints, past the 128 of the matrix reader's array";
    };
    const auto extents = [](int numbers) {
        return kInvalidArgument + std::string(": the sizes of the matrix node \"m\" list ") + std::to_string(numbers) +
               " numbers, past the 32 extents of the matrix reader";
    };
    for (const auto& [entries, refusal] : std::vector<std::pair<std::string, std::string>>{
             {manyTypes, types(128, 256)},
             {"dt: " + alternating(64) + ", rows: 1, cols: 1, data: [0]", types(64, 129)},
             {manyExtents, extents(100)},
             {"dt: u, sizes: " + list(33) + ", data: [1]", extents(33)},
             {"dt: u, sizes: " + list(33, "2.0") + ", data: [1, 1]", extents(33)}}) {
        SCOPED_TRACE(entries);
        EXPECT_TRUE(checks::survivesInChild([&] {
            HArray t = text(matrixDocument(entries)), f = i64(kMemory);
            HArray s = one(call(kOpenCtor, {&t, &f}));
            return refusedWith(readMatrix(s), refusal);
        }));
    }
    // Neighbours read as OpenCV reads them, or report its error: 63 types,
    // 32 extents, an extent that is no number before the 33rd, rows given.
    for (const std::string& entries : {"dt: " + alternating(63) + ", rows: 1, cols: 1, data: [0]",
                                       std::string("dt: \"3u\", rows: 1, cols: 2, data: [1, 2, 3, 4, 5, 6]"),
                                       "dt: u, sizes: " + list(32) + ", data: [1]",
                                       "dt: u, sizes: " + list(33, "x") + ", data: [1]",
                                       "dt: u, rows: 1, cols: 1, sizes: " + list(100) + ", data: [7]",
                                       std::string("dt: \"\", rows: 1, cols: 1, data: [7]")}) {
        SCOPED_TRACE(entries);
        const std::string doc = matrixDocument(entries);
        HArray t = text(doc), f = i64(kMemory);
        HArray s = one(call(kOpenCtor, {&t, &f}));
        const cv::FileStorage ref(doc, kMemory);
        cv::Mat want;
        const std::string error = checks::opencvError([&] { want = ref.getFirstTopLevelNode().mat(); });
        const testhost::CallResult r = readMatrix(s);
        if (error.empty()) {
            const HArray m = one(r);
            EXPECT_TRUE(checks::sameMat(objectOf<cv::Mat>(m), want));
            release("cv::Mat", m);
        } else {
            expectError(r, kStd, error);
        }
        release(kFs, s);
    }
}

// ---- loads ---------------------------------------------------------------------------

// Every key of the readers' list that opens a document by name (a load or
// read of a file): the inputs of its call around the file's name (the object
// it is called on first), with the handles they need kept alive, and the
// same load called directly. The calls run in children, which release
// nothing.
struct Inputs {
    std::vector<HArray> kept, args;
    std::vector<const HArray*> pointers() const {
        std::vector<const HArray*> p;
        for (const HArray& a : args) p.push_back(&a);
        return p;
    }
};
struct Load {
    std::string key;
    std::function<Inputs(const HArray& file)> inputs;
    std::function<void(const std::string& file)> direct;
};

const std::string kLbp = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml";

std::vector<Load> loads(const std::string& written) {
    const auto byName = [](const HArray& f) { return Inputs{{}, {f}}; };
    const auto on = [](const std::string& ctor) {
        return [=](const HArray& f) { return Inputs{{}, {one(call(ctor, {})), f}}; };
    };
    return {
        {"MF/static/cv::ml::SVM/load@[std::string]ConstRef#[cv::Ptr<cv::ml::SVM>]", byName,
         [](const std::string& f) { (void)cv::ml::SVM::load(f); }},
        {"MF/static/cv::ml::SVMSGD/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::SVMSGD>]", byName,
         [](const std::string& f) { (void)cv::ml::SVMSGD::load(f); }},
        {"MF/static/cv::ml::LogisticRegression/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::LogisticRegression>]",
         byName, [](const std::string& f) { (void)cv::ml::LogisticRegression::load(f); }},
        {"MF/static/cv::ml::NormalBayesClassifier/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::NormalBayesClassifier>]",
         byName, [](const std::string& f) { (void)cv::ml::NormalBayesClassifier::load(f); }},
        {"MF/static/cv::ml::KNearest/load@[std::string]ConstRef#[cv::Ptr<cv::ml::KNearest>]", byName,
         [](const std::string& f) { (void)cv::ml::KNearest::load(f); }},
        {"MF/static/cv::ml::EM/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::EM>]", byName,
         [](const std::string& f) { (void)cv::ml::EM::load(f); }},
        {"MF/static/cv::ml::DTrees/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::DTrees>]", byName,
         [](const std::string& f) { (void)cv::ml::DTrees::load(f); }},
        {"MF/static/cv::ml::RTrees/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::RTrees>]", byName,
         [](const std::string& f) { (void)cv::ml::RTrees::load(f); }},
        {"MF/static/cv::ml::Boost/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::Boost>]", byName,
         [](const std::string& f) { (void)cv::ml::Boost::load(f); }},
        {"MF/static/cv::ml::ANN_MLP/load@[std::string]ConstRef#[cv::Ptr<cv::ml::ANN_MLP>]", byName,
         [](const std::string& f) { (void)cv::ml::ANN_MLP::load(f); }},
        {"A/cv::CascadeClassifier@[std::string]ConstRef", byName, [](const std::string& f) { cv::CascadeClassifier c(f); }},
        {"MF/static/cv::CascadeClassifier/convert@[std::string]ConstRef,[std::string]ConstRef#[bool]",
         [=](const HArray& f) { return Inputs{{}, {f, text(written)}}; },
         [=](const std::string& f) { (void)cv::CascadeClassifier::convert(f, written); }},
        {"MF/cv::CascadeClassifier/load@[std::string]ConstRef#[bool]", on("A/cv::CascadeClassifier"),
         [](const std::string& f) { cv::CascadeClassifier().load(f); }},
        {"MF/cv::BaseCascadeClassifier/load@[std::string]ConstRef#[bool]",
         [](const HArray& f) {
             HArray lbp = text(kLbp);
             HArray cc = one(call("A/cv::CascadeClassifier@[std::string]ConstRef", {&lbp}));
             HArray inner = one(call("DM/?get/cv::CascadeClassifier/cc", {&cc}));
             HArray base = one(call("MF/static/BasePtr<cv::BaseCascadeClassifier>/getBasePtr@[cv::Ptr<cv::BaseCascadeClassifier>]#[cv::BaseCascadeClassifier]Ptr", {&inner}));
             return Inputs{{cc, inner}, {base, f}};
         },
         [](const std::string& f) { cv::CascadeClassifier(kLbp).cc->load(f); }},
        {"A/cv::HOGDescriptor@[std::string]ConstRef", byName, [](const std::string& f) { cv::HOGDescriptor h(f); }},
        {"MF/cv::HOGDescriptor/load@[std::string]ConstRef,[std::string]ConstRef#[bool]", on("A/cv::HOGDescriptor"),
         [](const std::string& f) { cv::HOGDescriptor().load(f); }},
        {"MF/cv::LDA/load@[std::string]ConstRef#[void]", on("A/cv::LDA@[int]"), [](const std::string& f) { cv::LDA().load(f); }},
        {"MF/cv::Feature2D/read@[std::string]ConstRef#[void]",
         [](const HArray& f) {
             HArray ptr = one(call("MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]", {}));
             HArray self = one(call("MF/static/BasePtr<cv::ORB>/getBasePtr@[cv::Ptr<cv::ORB>]#[cv::ORB]Ptr", {&ptr}));
             return Inputs{{ptr}, {self, f}};
         },
         [](const std::string& f) { cv::ORB::create()->read(f); }},
        {"MF/cv::DescriptorMatcher/read@[std::string]ConstRef#[void]", on("A/cv::BFMatcher@[int],[bool]"),
         [](const std::string& f) { cv::BFMatcher().read(f); }},
    };
}

// The loads of the readers' list (registry/readers.tsv) that open a file by
// name, in the list's order, each with its call from `calls`: a reader
// without one, or a call of a key that is no such reader, fails the test.
std::vector<Load> listedLoads(const std::vector<Load>& calls) {
    using quilix::tables::Parse;
    std::vector<std::string> readers;
    for (const quilix::tables::ReaderRow& r : quilix::tables::readReaderList({QX_READER_LIST, QX_READER_LIST}))
        if (r.parse == Parse::FileFirst || r.parse == Parse::FileOf)
            for (const quilix::tables::Key& k : quilix::tables::readKeyTable(QX_KEY_TABLE))
                if (r.selector.selects(k)) readers.push_back(k.text);
    std::vector<Load> out;
    for (const std::string& key : readers) {
        const auto call = std::find_if(calls.begin(), calls.end(), [&](const Load& l) { return l.key == key; });
        if (call == calls.end()) ADD_FAILURE() << key << ": a reader of a file that this test cannot call";
        else out.push_back(*call);
    }
    for (const Load& l : calls)
        if (std::find(readers.begin(), readers.end(), l.key) == readers.end())
            ADD_FAILURE() << l.key << ": no reader of a file in " << QX_READER_LIST;
    return out;
}

TEST_F(Documents, EveryLoadOfADocumentRefusesNestingPastTheLimit) {
    const auto nested = [](int levels) { return "%YAML:1.0\na: " + repeat("[", levels - 1) + repeat("]", levels - 1) + "\n"; };
    scratch::File deep("deep.yml", nested(kOverrunning)), over("over.yml", nested(kDepthLimit + 1)),
        limit("limit.yml", nested(kDepthLimit)), written("converted.xml");
    const std::vector<Load> listed = listedLoads(loads(written.path));
    EXPECT_FALSE(listed.empty());
    for (const Load& l : listed) {
        SCOPED_TRACE(l.key);
        EXPECT_TRUE(outcomes::endsOnThreads([&] { l.direct(deep.path); }, kSmallStack, outcomes::End::Dies));
        for (const scratch::File* f : {&deep, &over}) {
            EXPECT_TRUE(checks::survivesInChild([&] {
                const Inputs in = l.inputs(text(f->path));
                const testhost::CallResult r = call(l.key, in.pointers());
                EXPECT_EQ(r.errorMessage, nestedPast(2));
                return refusedWith(r, nestedPast(2));
            }, 60));
        }
        // At the limit the load goes on to OpenCV's own result or error.
        EXPECT_TRUE(checks::survivesInChild([&] {
            const std::string error = checks::opencvError([&] { l.direct(limit.path); });
            const Inputs in = l.inputs(text(limit.path));
            const testhost::CallResult r = call(l.key, in.pointers());
            return error.empty() ? r.errorCalls == 0 : r.errorCalls == 1 && r.errorMessage.find(error) != std::string::npos;
        }, 60));
    }
}

}  // namespace QX_UNIT
}  // namespace
