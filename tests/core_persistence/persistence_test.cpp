// Storages, their shared pointers and adaptor, nodes and node iterators,
// driven through the interface library and compared with OpenCV reading and
// writing the same storages directly. Files are written under a temporary
// directory of the test, removed when the test ends.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/classids.hpp"
#include "common/coreobjects.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace coretest;
namespace fs = std::filesystem;

const std::string kFs = "cv::FileStorage";
const std::string kNode = "cv::FileNode";
const std::string kIter = "cv::FileNodeIterator";
const std::string kPtrFs = "cv::Ptr<cv::FileStorage>";
const std::string kPtrImpl = "cv::Ptr<cv::FileStorage::Impl>";

const std::string kOpenCtor = "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef";
const std::string kOpen = "MF/cv::FileStorage/open@[std::string]ConstRef,[int],[std::string]ConstRef#[bool]";
const std::string kWriteInt = "MF/cv::FileStorage/write@[std::string]ConstRef,[int]#[void]";
const std::string kWriteReal = "MF/cv::FileStorage/write@[std::string]ConstRef,[double]#[void]";
const std::string kWriteText = "MF/cv::FileStorage/write@[std::string]ConstRef,[std::string]ConstRef#[void]";
const std::string kWriteMat = "MF/cv::FileStorage/write@[std::string]ConstRef,[cv::Mat]ConstRef#[void]";
const std::string kWriteTexts =
    "MF/cv::FileStorage/write@[std::string]ConstRef,[std::__1::vector<std::__1::basic_string<char, std::__1::char_traits<char>, "
    "std::__1::allocator<char>>, std::__1::allocator<std::__1::basic_string<char, std::__1::char_traits<char>, "
    "std::__1::allocator<char>>>>]ConstRef#[void]";
const std::string kComment = "MF/cv::FileStorage/writeComment@[std::string]ConstRef,[bool]#[void]";
const std::string kStart = "MF/cv::FileStorage/startWriteStruct@[std::string]ConstRef,[int],[std::string]ConstRef#[void]";
const std::string kEnd = "MF/cv::FileStorage/endWriteStruct#[void]";
const std::string kRelease = "MF/cv::FileStorage/releaseAndGetString#[std::string]";
const std::string kRoot = "MF/cv::FileStorage/root@[int]#[cv::FileNode]";
const std::string kFirst = "MF/cv::FileStorage/getFirstTopLevelNode#[cv::FileNode]";
const std::string kKeys =
    "MF/cv::FileNode/keys#[std::__1::vector<std::__1::basic_string<char, std::__1::char_traits<char>, "
    "std::__1::allocator<char>>, std::__1::allocator<std::__1::basic_string<char, std::__1::char_traits<char>, "
    "std::__1::allocator<char>>>>]";

const char* const kYaml =
    "%YAML:1.0\n---\nnum: 42\nreal: 2.5\ntext: \"hello\"\nlist: [1, 2, 3]\nmap: {a: 1, b: \"x\"}\n"
    "m: !!opencv-matrix\n   rows: 2\n   cols: 2\n   dt: d\n   data: [1., 2., 3., 4.]\n";

class Persistence : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        dir_ = fs::temp_directory_path() / ("qx_persistence_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        LibraryTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

HArray text(const std::string& s) { return HArray::str(s); }

// A storage opened on a text in memory.
HArray memoryStorage(const std::string& contents, int mode) {
    HArray name = text(contents), flags = i64(mode | cv::FileStorage::MEMORY);
    return one(call(kOpenCtor, {&name, &flags}));
}
HArray readYaml() { return memoryStorage(kYaml, cv::FileStorage::READ); }

// The named child of the sample's root map, built at the position where
// OpenCV finds it in the same text (the parse is deterministic).
HArray child(const HArray& map, const std::string& name) {
    cv::FileStorage ref(kYaml, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    const cv::FileNode want = ref[name];
    HArray fsField = one(call("DM/?get/cv::FileNode/fs", {&map}));
    HArray b = i64(static_cast<long long>(want.blockIdx)), o = i64(static_cast<long long>(want.ofs));
    return one(call("A/cv::FileNode@[cv::FileStorage::Impl]Ptr,[unsigned long],[unsigned long]", {&fsField, &b, &o}));
}

// ---- every key ---------------------------------------------------------------------

TEST_F(Persistence, EveryKeyOfThePersistenceClassesIsServed) {
    // The classes whose names begin so: the storage with its implementation's
    // pointer, nodes and their iterator, and every parameter-type tag.
    const std::vector<std::string> prefixes = {"cv::FileStorage", "cv::FileNode", "cv::Ptr<cv::FileStorage",
                                               "BasePtr<cv::FileStorage>", "cv::Algorithm", "cv::Exception", "cv::ParamType<"};
    const served::Coverage c = served::coverageWhere([&](const std::string& scope) {
        for (const std::string& p : prefixes)
            if (scope.compare(0, p.size(), p) == 0) return true;
        return false;
    });
    EXPECT_TRUE(c.missing.empty()) << c.list();
    EXPECT_EQ(c.keys, 166u);
    EXPECT_FALSE(served::isServed("D/cv::FileStorage::Impl"));
    EXPECT_FALSE(served::isServed("DM/static/?set/cv::ParamType<int, void>/type"));
}

// ---- writing -----------------------------------------------------------------------

TEST_F(Persistence, WritingInMemoryGivesOpenCVsText) {
    for (int format : {cv::FileStorage::FORMAT_XML, cv::FileStorage::FORMAT_YAML, cv::FileStorage::FORMAT_JSON}) {
        SCOPED_TRACE(format);
        const cv::Mat m = (cv::Mat_<float>(2, 3) << 1, 2, 3, 4, 5, 6);
        cv::FileStorage ref(".x", cv::FileStorage::WRITE | cv::FileStorage::MEMORY | format);
        ref.write("i", -7);
        ref.write("r", 0.125);
        ref.write("t", std::string("some text"));
        ref.write("m", m);
        ref.write("l", std::vector<std::string>{"a", "bc"});
        ref.writeComment("note");
        ref.writeComment("more", true);
        ref.startWriteStruct("s", cv::FileNode::MAP);
        ref.write("inner", 1);
        ref.endWriteStruct();
        ref.startWriteStruct("q", cv::FileNode::SEQ | cv::FileNode::FLOW, "");
        ref.endWriteStruct();
        const std::string want = ref.releaseAndGetString();

        HArray s = memoryStorage(".x", cv::FileStorage::WRITE | format);
        HArray i = text("i"), iv = i64(-7), r = text("r"), rv = f64(0.125), t = text("t"), tv = text("some text");
        expectSilent(call(kWriteInt, {&s, &i, &iv}));
        expectSilent(call(kWriteReal, {&s, &r, &rv}));
        expectSilent(call(kWriteText, {&s, &t, &tv}));
        HArray mname = text("m"), mat = matrixOf<float>(m);
        expectSilent(call(kWriteMat, {&s, &mname, &mat}));
        HArray a = text("a"), bc = text("bc");
        HArray cell = HArray::cell({1, 2}, {&a, &bc});
        HArray list = one(call("V/std::string/createByData", {&cell}));
        HArray lname = text("l");
        expectSilent(call(kWriteTexts, {&s, &lname, &list}));
        HArray note = text("note"), more = text("more"), yes = i64(5);
        expectSilent(call(kComment, {&s, &note}));
        expectSilent(call(kComment, {&s, &more, &yes}));
        HArray sname = text("s"), mapFlags = i64(cv::FileNode::MAP), inner = text("inner"), onev = i64(1);
        expectSilent(call(kStart, {&s, &sname, &mapFlags}));
        expectSilent(call(kWriteInt, {&s, &inner, &onev}));
        expectSilent(call(kEnd, {&s}));
        HArray qname = text("q"), seqFlags = i64(cv::FileNode::SEQ | cv::FileNode::FLOW), empty = text("");
        expectSilent(call(kStart, {&s, &qname, &seqFlags, &empty}));
        expectSilent(call(kEnd, {&s}));
        EXPECT_EQ(intResult("MF/cv::FileStorage/getFormat#[int]", {&s}), format);
        EXPECT_EQ(intResult("MF/cv::FileStorage/isOpened#[bool]", {&s}), 1);
        EXPECT_EQ(textResult(kRelease, {&s}), want);
        EXPECT_EQ(intResult("MF/cv::FileStorage/isOpened#[bool]", {&s}), 0);
        expectSilent(call("V/std::string/delete", {&list}));
        release("cv::Mat", mat);
        release(kFs, s);
    }
}

// The texts written above, read back in every format: the root's keys, each
// node at the position where OpenCV finds it, and iterators over the
// collections.
TEST_F(Persistence, WrittenTextsReadBackThroughNodesAndIterators) {
    for (int format : {cv::FileStorage::FORMAT_XML, cv::FileStorage::FORMAT_YAML, cv::FileStorage::FORMAT_JSON}) {
        SCOPED_TRACE(format);
        cv::FileStorage writer(".x", cv::FileStorage::WRITE | cv::FileStorage::MEMORY | format);
        writer.write("i", -7);
        writer.write("r", 0.125);
        writer.write("t", std::string("some text"));
        writer.write("m", (cv::Mat_<float>(2, 3) << 1, 2, 3, 4, 5, 6));
        writer.write("l", std::vector<std::string>{"a", "bc", "def"});
        writer.startWriteStruct("s", cv::FileNode::MAP);
        writer.write("inner", 1);
        writer.write("other", 2.5);
        writer.endWriteStruct();
        const std::string textOfStorage = writer.releaseAndGetString();
        cv::FileStorage ref(textOfStorage, cv::FileStorage::READ | cv::FileStorage::MEMORY);

        HArray s = memoryStorage(textOfStorage, cv::FileStorage::READ);
        EXPECT_EQ(intResult("MF/cv::FileStorage/getFormat#[int]", {&s}), format);
        HArray root = one(call(kRoot, {&s}));
        HArray keys = one(call(kKeys, {&root}));
        const std::vector<std::string> want = ref.root().keys();
        ASSERT_EQ(readContainer(keys).dimensions, std::vector<std::int64_t>{static_cast<std::int64_t>(want.size())});
        for (std::size_t i = 0; i < want.size(); ++i) {
            HArray at = i64(static_cast<long long>(i));
            EXPECT_EQ(one(call("V/std::string/getElem", {&keys, &at})).string(), want[i]);
        }
        expectSilent(call("V/std::string/delete", {&keys}));
        HArray first = one(call(kFirst, {&s}));
        EXPECT_EQ(textResult("MF/cv::FileNode/name#[std::string]", {&first}), ref.getFirstTopLevelNode().name());
        for (const std::string& name : want) {
            SCOPED_TRACE(name);
            const cv::FileNode r = ref[name];
            HArray b = i64(static_cast<long long>(r.blockIdx)), o = i64(static_cast<long long>(r.ofs));
            HArray n = one(call("A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]", {&s, &b, &o}));
            EXPECT_EQ(textResult("MF/cv::FileNode/name#[std::string]", {&n}), r.name());
            EXPECT_EQ(intResult("MF/cv::FileNode/type#[int]", {&n}), r.type());
            EXPECT_EQ(intResult("MF/cv::FileNode/size#[unsigned long]", {&n}), static_cast<long long>(r.size()));
            if (r.isInt() || r.isReal()) {
                EXPECT_EQ(realResult("MF/cv::FileNode/real#[double]", {&n}), r.real());
            }
            if (r.isString()) {
                EXPECT_EQ(textResult("MF/cv::FileNode/string#[std::string]", {&n}), r.string());
            }
            if (name == "m") {
                HArray mat = one(call("MF/cv::FileNode/mat#[cv::Mat]", {&n}));
                EXPECT_TRUE(sameValues(valuesOf<float>(mat), r.mat()));
                release("cv::Mat", mat);
            }
            if (r.isSeq() || r.isMap()) {
                HArray it = one(call("MF/cv::FileNode/begin#[cv::FileNodeIterator]", {&n}));
                HArray end = one(call("MF/cv::FileNode/end#[cv::FileNodeIterator]", {&n}));
                EXPECT_EQ(intResult("MF/cv::FileNodeIterator/remaining#[unsigned long]", {&it}),
                          static_cast<long long>(r.begin().remaining()));
                EXPECT_EQ(intResult("MF/cv::FileNodeIterator/remaining#[unsigned long]", {&end}), 0);
                HArray atEnd = i64(1);
                HArray seeked = one(call("A/cv::FileNodeIterator@[cv::FileNode]ConstRef,[bool]", {&n, &atEnd}));
                EXPECT_EQ(intResult("MF/cv::FileNodeIterator/equalTo@[cv::FileNodeIterator]ConstRef#[bool]", {&seeked, &end}), 1);
                EXPECT_EQ(intResult("MF/cv::FileNodeIterator/equalTo@[cv::FileNodeIterator]ConstRef#[bool]", {&it, &end}),
                          r.size() == 0);
                for (const HArray* h : {&seeked, &end, &it}) release(kIter, *h);
            }
            release(kNode, n);
        }
        release(kNode, first);
        release(kNode, root);
        release(kFs, s);
    }
}

// Opening a storage anew makes the nodes read from it before nodes without
// storage: their positions would designate parts of the new contents.
TEST_F(Persistence, ReopeningAStorageDetachesItsNodes) {
    HArray s = readYaml();
    HArray root = one(call(kRoot, {&s}));
    HArray text_ = child(root, "text");
    HArray copy = one(call("A/cv::FileNode@[cv::FileNode]ConstRef", {&text_}));
    EXPECT_EQ(textResult("MF/cv::FileNode/string#[std::string]", {&text_}), "hello");
    // Released: the library reports that the node's block is gone.
    expectSilent(call("MF/cv::FileStorage/release#[void]", {&s}));
    expectError(call("MF/cv::FileNode/string#[std::string]", {&text_}), kStd, "getNodePtr");
    const std::string other = "%YAML:1.0\n---\nlong: \"" + std::string(200, 'z') + "\"\nn: 5\n";
    HArray name = text(other), flags = i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
    EXPECT_EQ(intResult(kOpen, {&s, &name, &flags}), 1);
    for (const HArray* n : {&text_, &copy, &root}) {
        EXPECT_EQ(intResult("MF/cv::FileNode/empty#[bool]", {n}), 1);
        EXPECT_EQ(intResult("MF/cv::FileNode/type#[int]", {n}), cv::FileNode::NONE);
        EXPECT_EQ(textResult("MF/cv::FileNode/string#[std::string]", {n}), "");
        EXPECT_EQ(readHandle(one(call("DM/?get/cv::FileNode/fs", {n}))).address, 0u);
    }
    // Nodes read after the new opening read the new contents.
    HArray fresh = one(call(kFirst, {&s}));
    EXPECT_EQ(textResult("MF/cv::FileNode/string#[std::string]", {&fresh}), std::string(200, 'z'));
    for (const HArray* h : {&fresh, &copy, &text_, &root}) release(kNode, *h);
    release(kFs, s);
}

TEST_F(Persistence, FilesAreWrittenAndReadWhereTheHostSays) {
    const std::string file = path("out.yml");
    HArray name = text(file), wflags = i64(cv::FileStorage::WRITE);
    HArray s = one(call(kOpenCtor, {&name, &wflags}));  // encoding: empty
    HArray k = text("answer"), v = i64(42);
    expectSilent(call(kWriteInt, {&s, &k, &v}));
    expectSilent(call("MF/cv::FileStorage/release#[void]", {&s}));
    {
        cv::FileStorage ref(file, cv::FileStorage::READ);
        ASSERT_TRUE(ref.isOpened());
        EXPECT_EQ(static_cast<int>(ref["answer"]), 42);
    }
    // open with three and with four inputs.
    HArray rflags = i64(cv::FileStorage::READ), enc = text("UTF-8");
    EXPECT_EQ(intResult(kOpen, {&s, &name, &rflags}), 1);
    HArray n = one(call(kFirst, {&s}));
    EXPECT_EQ(intResult("MF/cv::FileNode/type#[int]", {&n}), cv::FileNode::INT);
    EXPECT_EQ(textResult("MF/cv::FileNode/name#[std::string]", {&n}), "answer");
    release(kNode, n);
    EXPECT_EQ(intResult(kOpen, {&s, &name, &rflags, &enc}), 1);
    HArray missing = text(path("missing.yml"));
    EXPECT_EQ(intResult(kOpen, {&s, &missing, &rflags}), 0);
    expectSilent(call(kOpen, {&s, &name}));
    expectSilent(call(kOpenCtor, {&name}));
    release(kFs, s);
}

// ---- reading -------------------------------------------------------------------------

// root with a stream index is the library's root of that stream (a node
// without storage past the last one); without one, the declaration's stream.
TEST_F(Persistence, RootsOfTheStreamsAreTheLibrarys) {
    const std::string twoStreams = "%YAML:1.0\n---\na: 1\n...\n---\nb: [1, 2]\nc: 3\n";
    cv::FileStorage ref(twoStreams, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    HArray s = memoryStorage(twoStreams, cv::FileStorage::READ);
    auto sameRoot = [&](const HArray& root, const cv::FileNode& want) {
        EXPECT_EQ(intResult("MF/cv::FileNode/type#[int]", {&root}), want.type());
        EXPECT_EQ(intResult("MF/cv::FileNode/size#[unsigned long]", {&root}), static_cast<long long>(want.size()));
        release(kNode, root);
    };
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        HArray index = i64(i);
        sameRoot(one(call(kRoot, {&s, &index})), ref.root(i));
    }
    ASSERT_EQ(ref.root(1).size(), 2u);  // the streams differ, so the omitted index is told apart
    sameRoot(one(call(kRoot, {&s})), ref.root());
    release(kFs, s);
}

TEST_F(Persistence, NodesReadAsOpenCVsNodes) {
    cv::FileStorage ref(kYaml, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    HArray s = readYaml();
    HArray root = one(call(kRoot, {&s}));
    const cv::FileNode rroot = ref.root();
    EXPECT_EQ(readHandle(root).classID, classid::of<cv::FileNode>);
    EXPECT_EQ(readHandle(root).sharedPtrClassID, classid::of<cv::FileNode> + 1);
    EXPECT_EQ(intResult("MF/cv::FileNode/type#[int]", {&root}), rroot.type());
    EXPECT_EQ(intResult("MF/cv::FileNode/size#[unsigned long]", {&root}), static_cast<long long>(rroot.size()));
    HArray keys = one(call(kKeys, {&root}));
    EXPECT_EQ(readContainer(keys).classID, classid::array<std::string>);
    EXPECT_EQ(readContainer(keys).addressType, 0u);
    const std::vector<std::string> rkeys = rroot.keys();
    EXPECT_EQ(readContainer(keys).dimensions, std::vector<std::int64_t>{static_cast<std::int64_t>(rkeys.size())});
    for (std::size_t i = 0; i < rkeys.size(); ++i) {
        HArray at = i64(static_cast<long long>(i));
        EXPECT_EQ(one(call("V/std::string/getElem", {&keys, &at})).string(), rkeys[i]);
    }
    expectSilent(call("V/std::string/delete", {&keys}));
    for (const std::string& name : rkeys) {
        SCOPED_TRACE(name);
        const cv::FileNode want = ref[name];
        HArray n = child(root, name);
        const std::vector<std::pair<const char*, bool>> tests = {
            {"empty", want.empty()},   {"isNone", want.isNone()},   {"isSeq", want.isSeq()},     {"isMap", want.isMap()},
            {"isInt", want.isInt()},   {"isReal", want.isReal()},   {"isString", want.isString()}, {"isNamed", want.isNamed()}};
        for (const auto& [t, v] : tests) EXPECT_EQ(intResult(std::string("MF/cv::FileNode/") + t + "#[bool]", {&n}), v) << t;
        EXPECT_EQ(intResult("MF/cv::FileNode/type#[int]", {&n}), want.type());
        EXPECT_EQ(textResult("MF/cv::FileNode/name#[std::string]", {&n}), want.name());
        EXPECT_EQ(intResult("MF/cv::FileNode/size#[unsigned long]", {&n}), static_cast<long long>(want.size()));
        EXPECT_EQ(intResult("MF/cv::FileNode/rawSize#[unsigned long]", {&n}), static_cast<long long>(want.rawSize()));
        EXPECT_EQ(realResult("MF/cv::FileNode/real#[double]", {&n}), want.real());
        EXPECT_EQ(textResult("MF/cv::FileNode/string#[std::string]", {&n}), want.string());
        EXPECT_EQ(intResult("DM/?get/cv::FileNode/blockIdx", {&n}), static_cast<long long>(want.blockIdx));
        EXPECT_EQ(intResult("DM/?get/cv::FileNode/ofs", {&n}), static_cast<long long>(want.ofs));
        // Only a matrix node reads as a matrix; the others report the library's error.
        const std::string matError = opencvError([&] { (void)want.mat(); });
        if (matError.empty()) {
            HArray mat = one(call("MF/cv::FileNode/mat#[cv::Mat]", {&n}));
            EXPECT_EQ(readHandle(mat).classID, classid::of<cv::Mat>);
            if (name == "m") {
                EXPECT_TRUE(sameValues(valuesOf<double>(mat), want.mat()));
            }
            release("cv::Mat", mat);
        } else {
            EXPECT_NE(name, "m");
            expectError(call("MF/cv::FileNode/mat#[cv::Mat]", {&n}), kStd, matError);
        }
        if (want.isSeq() || want.isMap()) {
            HArray b = one(call("MF/cv::FileNode/begin#[cv::FileNodeIterator]", {&n}));
            HArray e = one(call("MF/cv::FileNode/end#[cv::FileNodeIterator]", {&n}));
            EXPECT_EQ(readHandle(b).classID, classid::of<cv::FileNodeIterator>);
            EXPECT_EQ(intResult("MF/cv::FileNodeIterator/remaining#[unsigned long]", {&b}),
                      static_cast<long long>(want.begin().remaining()));
            EXPECT_EQ(intResult("MF/cv::FileNodeIterator/remaining#[unsigned long]", {&e}),
                      static_cast<long long>(want.end().remaining()));
            EXPECT_EQ(intResult("MF/cv::FileNodeIterator/equalTo@[cv::FileNodeIterator]ConstRef#[bool]", {&b, &e}), 0);
            for (long long seekEnd : {0LL, 1LL, 2LL}) {
                HArray flag = i64(seekEnd);
                HArray it = one(call("A/cv::FileNodeIterator@[cv::FileNode]ConstRef,[bool]", {&n, &flag}));
                EXPECT_EQ(intResult("MF/cv::FileNodeIterator/equalTo@[cv::FileNodeIterator]ConstRef#[bool]", {&it, &e}),
                          seekEnd != 0);
                HArray copy = one(call("A/cv::FileNodeIterator@[cv::FileNodeIterator]ConstRef", {&it}));
                EXPECT_EQ(intResult("MF/cv::FileNodeIterator/equalTo@[cv::FileNodeIterator]ConstRef#[bool]", {&copy, &it}), 1);
                release(kIter, copy);
                release(kIter, it);
            }
            expectError(call("MF/cv::FileNodeIterator/equalTo@[cv::FileNodeIterator]ConstRef#[bool]", {&b, &n}),
                        kInterface, kAccessViolation);
            release(kIter, e);
            release(kIter, b);
        }
        release(kNode, n);
    }
    release(kNode, root);
    release(kFs, s);
}

TEST_F(Persistence, StaticNodeTestsAreTheLibrarysOwn) {
    const std::vector<long long> flags = {0, 4, 5, 8, 12, 13, 16, 20, 21, 36, (1LL << 32) | 5, -1};
    for (long long f : flags) {
        SCOPED_TRACE(f);
        HArray v = i64(f);
        const int low = static_cast<int>(f);
        EXPECT_EQ(intResult("MF/static/cv::FileNode/isMap@[int]#[bool]", {&v}), cv::FileNode::isMap(low));
        EXPECT_EQ(intResult("MF/static/cv::FileNode/isSeq@[int]#[bool]", {&v}), cv::FileNode::isSeq(low));
        EXPECT_EQ(intResult("MF/static/cv::FileNode/isCollection@[int]#[bool]", {&v}), cv::FileNode::isCollection(low));
        EXPECT_EQ(intResult("MF/static/cv::FileNode/isEmptyCollection@[int]#[bool]", {&v}), cv::FileNode::isEmptyCollection(low));
        EXPECT_EQ(intResult("MF/static/cv::FileNode/isFlow@[int]#[bool]", {&v}), cv::FileNode::isFlow(low));
    }
    HArray v = i64(1);
    expectSilent(call("MF/static/cv::FileNode/isMap@[int]#[bool]", {&v, &v}));
    expectSilent(call("MF/static/cv::FileNode/isMap@[int]#[bool]", {}));
}

TEST_F(Persistence, NodesWithoutStorageAndTheirFields) {
    HArray n = one(call("A/cv::FileNode", {}));
    EXPECT_EQ(intResult("MF/cv::FileNode/empty#[bool]", {&n}), 1);
    EXPECT_EQ(
        readHandle(one(call("DM/?get/cv::FileNode/fs", {&n}))),
        (testhost::HandleFields{0, classid::of<cv::FileStorage::Impl>, 0, classid::of<cv::FileStorage::Impl> + 1}));
    HArray minus = i64(-1);
    expectSilent(call("DM/?set/cv::FileNode/blockIdx", {&n, &minus}));
    expectSilent(call("DM/?set/cv::FileNode/ofs", {&n, &minus}));
    EXPECT_EQ(intResult("DM/?get/cv::FileNode/blockIdx", {&n}), -1);
    EXPECT_EQ(intResult("DM/?get/cv::FileNode/ofs", {&n}), -1);
    EXPECT_EQ(intResult("MF/cv::FileNode/type#[int]", {&n}), cv::FileNode::NONE);
    // The storage-free implementation handle builds a node without storage.
    HArray none = handle(0, classid::of<cv::FileStorage::Impl>, 0, classid::of<cv::FileStorage::Impl> + 1),
           zero = i64(0);
    HArray m = one(call("A/cv::FileNode@[cv::FileStorage::Impl]Ptr,[unsigned long],[unsigned long]", {&none, &zero, &zero}));
    EXPECT_EQ(intResult("MF/cv::FileNode/isNone#[bool]", {&m}), 1);
    // The library reads the storage through its pointer: address 0 is refused,
    // a storage without implementation gives a node without storage.
    HArray nullFs = handle(0, classid::of<cv::FileStorage>);
    EXPECT_IN_CHILD(refusedWith(
        call("A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]", {&nullFs, &zero, &zero}),
        kNullObject));
    reasontable::expectExactly({{"A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]",
                                 {&nullFs, &zero, &zero},
                                 "NullObject: fs (input 0, cv::FileStorage) is a pointer of address 0: the node reads "
                                 "the storage's p through it"}});
    HArray bare = one(call("A/cv::FileStorage", {}));
    HArray bareP = one(call("DM/?get/cv::FileStorage/p", {&bare}));
    expectSilent(call("MF/cv::Ptr<cv::FileStorage::Impl>/reset#[void]", {&bareP}));
    HArray k = one(call("A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]", {&bare, &zero, &zero}));
    EXPECT_EQ(intResult("MF/cv::FileNode/empty#[bool]", {&k}), 1);
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::FileNode/fs", {&k}))).address, 0u);
    release(kFs, bare);
    expectError(call(kKeys, {&n}), kStd, opencvError([] { cv::FileNode().keys(); }));
    HArray wrongImpl = handle(readHandle(n).address, classid::of<cv::FileStorage::Impl> + 1),
           asStorage = handle(readHandle(n).address, classid::of<cv::FileStorage>);
    expectError(
        call("A/cv::FileNode@[cv::FileStorage::Impl]Ptr,[unsigned long],[unsigned long]", {&wrongImpl, &zero, &zero}),
        kInterface, kAccessViolation);
    expectError(
        call("A/cv::FileNode@[cv::FileStorage::Impl]Ptr,[unsigned long],[unsigned long]", {&asStorage, &zero, &zero}),
        kInterface, kAccessViolation);
    HArray it = one(call("A/cv::FileNodeIterator", {}));
    expectError(call("D/cv::FileNode", {&it}), kInterface, kAccessViolation);
    HArray null = handle(0, classid::of<cv::FileNode>);
    expectRefused(call("MF/cv::FileNode/type#[int]", {&null}), errors::kNullObject);
    expectSilent(call("A/cv::FileNodeIterator@[cv::FileNode]ConstRef,[bool]", {&n}));
    release(kIter, it);
    for (const HArray* h : {&k, &m, &n}) release(kNode, *h);
}

// ---- guards --------------------------------------------------------------------------

TEST_F(Persistence, AStorageWithoutImplementationIsRefused) {
    HArray s = memoryStorage(".yml", cv::FileStorage::WRITE);
    HArray p = one(call("DM/?get/cv::FileStorage/p", {&s}));
    EXPECT_EQ(readHandle(p).classID, classid::of<cv::Ptr<cv::FileStorage::Impl>>);
    EXPECT_EQ(readHandle(p).sharedPtrAddress, 0u);
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::FileStorage/p", {&s}))).address, readHandle(p).address);
    HArray keep = one(call("A/" + kPtrImpl + "@[" + kPtrImpl + "]ConstRef", {&p}));  // the writer, kept aside
    expectSilent(call("MF/" + kPtrImpl + "/reset#[void]", {&p}));
    EXPECT_EQ(intResult("MF/" + kPtrImpl + "/empty#[bool]", {&p}), 1);
    HArray name = text("a"), v = i64(1), r = f64(1), t = text("t"), flags = i64(cv::FileNode::MAP);
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> calls = {
        {kOpen, {&s, &name, &v}},
        {"MF/cv::FileStorage/isOpened#[bool]", {&s}},
        {"MF/cv::FileStorage/release#[void]", {&s}},
        {kRelease, {&s}},
        {kFirst, {&s}},
        {kRoot, {&s}},
        {kWriteInt, {&s, &name, &v}},
        {kWriteReal, {&s, &name, &r}},
        {kWriteText, {&s, &name, &t}},
        {kComment, {&s, &t}},
        {kStart, {&s, &name, &flags}},
        {kEnd, {&s}},
        {"MF/cv::FileStorage/getFormat#[int]", {&s}},
    };
    for (const auto& [key, in] : calls) {
        SCOPED_TRACE(key);
        EXPECT_IN_CHILD(refusedWith(call(key, in), kNullObject));
    }
    HArray alg = one(call("A/cv::Algorithm", {}));
    EXPECT_IN_CHILD(refusedWith(call("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]", {&alg, &s}), kNullObject));
    reasontable::expectExactly({
        {kWriteInt,
         {&s, &name, &v},
         "NullObject: the storage (input 0) has no implementation object (its p is empty), which every member of a "
         "storage reads through; a storage needs the one its constructor or open made"},
        {kOpen,
         {&s, &name, &v},
         "NullObject: the storage (input 0) has no implementation object (its p is empty), which every member of a "
         "storage reads through; a storage needs the one its constructor or open made"},
        {kFirst,
         {&s},
         "NullObject: the storage (input 0) has no implementation object (its p is empty), which every member of a "
         "storage reads through; a storage needs the one its constructor or open made"},
        {"MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]",
         {&alg, &s},
         "NullObject: the storage (input 1) has no implementation object (its p is empty), which every member of a "
         "storage reads through; a storage needs the one its constructor or open made"},
    });
    // The data members still work, and a storage's p can be given back.
    HArray two = i64((1LL << 32) + 1);
    expectSilent(call("DM/?set/cv::FileStorage/state", {&s, &two}));
    EXPECT_EQ(intResult("DM/?get/cv::FileStorage/state", {&s}), 1);
    HArray minus = i64(-1);
    expectSilent(call("DM/?set/cv::FileStorage/state", {&s, &minus}));
    EXPECT_EQ(intResult("DM/?get/cv::FileStorage/state", {&s}), -1);
    HArray el = text("elem\x01");
    expectSilent(call("DM/?set/cv::FileStorage/elname", {&s, &el}));
    EXPECT_EQ(textResult("DM/?get/cv::FileStorage/elname", {&s}), "elem\x01");
    expectSilent(call("DM/?set/cv::FileStorage/p", {&s, &keep}));
    expectSilent(call(kWriteInt, {&s, &name, &v}));
    cv::FileStorage ref(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    ref.write("a", 1);
    EXPECT_EQ(textResult(kRelease, {&s}), ref.releaseAndGetString());
    HArray nullPtr = handle(0, classid::of<cv::Ptr<cv::FileStorage::Impl>>);
    expectRefused(call("DM/?set/cv::FileStorage/p", {&s, &nullPtr}), errors::kNullObject);
    release(kPtrImpl, p);  // borrowed: the storage's member stays
    release(kPtrImpl, keep);
    release("cv::Algorithm", alg);
    release(kFs, s);
}

TEST_F(Persistence, OnlyStructuresThatWereStartedCanBeEnded) {
    for (int format : {cv::FileStorage::FORMAT_XML, cv::FileStorage::FORMAT_YAML, cv::FileStorage::FORMAT_JSON}) {
        SCOPED_TRACE(format);
        HArray s = memoryStorage(".x", cv::FileStorage::WRITE | format);
        EXPECT_IN_CHILD(refusedWith(call(kEnd, {&s}), kInvalidArgument));
        HArray name = text("a"), map = i64(cv::FileNode::MAP), bad = i64(0);
        expectError(call(kStart, {&s, &name, &bad}), kStd, "FileNode::SEQ");
        EXPECT_IN_CHILD(refusedWith(call(kEnd, {&s}), kInvalidArgument));  // the failed start opened nothing
        expectSilent(call(kStart, {&s, &name, &map}));
        // A copy shares the writer, and with it the open structure.
        HArray copy = one(call("A/cv::FileStorage@[cv::FileStorage]ConstRef", {&s}));
        expectSilent(call(kEnd, {&copy}));
        EXPECT_IN_CHILD(refusedWith(call(kEnd, {&s}), kInvalidArgument));
        expectSilent(call(kStart, {&s, &name, &map}));
        // Opening anew starts from the root again.
        HArray fresh = text(".x"), wflags = i64(cv::FileStorage::WRITE | cv::FileStorage::MEMORY | format);
        EXPECT_EQ(intResult(kOpen, {&s, &fresh, &wflags}), 1);
        EXPECT_IN_CHILD(refusedWith(call(kEnd, {&s}), kInvalidArgument));
        expectSilent(call(kStart, {&s, &name, &map}));
        expectSilent(call("MF/cv::FileStorage/release#[void]", {&s}));
        expectRefused(call(kEnd, {&s}), kInvalidArgument);
        release(kFs, copy);
        release(kFs, s);
    }
    // A reading storage has no structures to end.
    HArray r = readYaml();
    expectRefused(call(kEnd, {&r}), kInvalidArgument);
    reasontable::expectExactly(
        {{kEnd,
          {&r},
          "InvalidArgument: the storage (input 0) has no structure open that startWriteStruct began, and ending "
          "another would destroy the writer's root; endWriteStruct needs a startWriteStruct before it"}});
    release(kFs, r);
}

TEST_F(Persistence, NodesKeepTheirStorageReadable) {
    HArray s = readYaml();
    HArray first = one(call(kFirst, {&s}));
    HArray root = one(call(kRoot, {&s}));
    HArray fsHandle = one(call("DM/?get/cv::FileNode/fs", {&first}));
    EXPECT_EQ(readHandle(fsHandle).classID, classid::of<cv::FileStorage::Impl>);
    release(kFs, s);  // the storage object goes; its implementation stays with the nodes
    EXPECT_EQ(intResult("MF/cv::FileNode/type#[int]", {&first}), cv::FileNode::INT);
    EXPECT_EQ(textResult("MF/cv::FileNode/name#[std::string]", {&first}), "num");
    HArray copy = one(call("A/cv::FileNode@[cv::FileNode]ConstRef", {&first}));
    HArray text_ = child(root, "text");
    EXPECT_EQ(textResult("MF/cv::FileNode/string#[std::string]", {&text_}), "hello");
    for (const HArray* h : {&first, &root, &text_}) release(kNode, *h);
    EXPECT_EQ(realResult("MF/cv::FileNode/real#[double]", {&copy}), 42.0);
    release(kNode, copy);
    // Every node is gone, and with them the implementation object: its handle names nothing.
    HArray zero = i64(0);
    EXPECT_IN_CHILD(refusedWith(
        call("A/cv::FileNode@[cv::FileStorage::Impl]Ptr,[unsigned long],[unsigned long]", {&fsHandle, &zero, &zero}),
        errors::kUnknownHandle));
}

TEST_F(Persistence, NodePositionsMustStartANodeOfTheStorage) {
    cv::FileStorage ref(kYaml, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    HArray s = readYaml();
    HArray root = one(call(kRoot, {&s}));
    const cv::FileNode text_ = ref["text"], list = ref["list"];
    HArray b = i64(static_cast<long long>(text_.blockIdx)), o = i64(static_cast<long long>(text_.ofs));
    HArray n = one(call("A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]", {&s, &b, &o}));
    EXPECT_EQ(textResult("MF/cv::FileNode/string#[std::string]", {&n}), "hello");
    // Moving the node to another node's position reads that node.
    HArray lo = i64(static_cast<long long>(list.ofs));
    expectSilent(call("DM/?set/cv::FileNode/ofs", {&n, &lo}));
    EXPECT_EQ(intResult("MF/cv::FileNode/size#[unsigned long]", {&n}), 3);
    // Positions inside a node, past the data or in another block are refused.
    for (long long bad : {static_cast<long long>(text_.ofs) + 1, static_cast<long long>(text_.ofs) + 6, 0LL, 1LL << 40, -1LL}) {
        SCOPED_TRACE(bad);
        HArray x = i64(bad);
        EXPECT_IN_CHILD(refusedWith(call("DM/?set/cv::FileNode/ofs", {&n, &x}), kIndexOutOfRange));
        EXPECT_IN_CHILD(
            refusedWith(call("A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]", {&s, &b, &x}),
                        kIndexOutOfRange));
    }
    HArray block = i64(1);
    EXPECT_IN_CHILD(refusedWith(call("DM/?set/cv::FileNode/blockIdx", {&n, &block}), kIndexOutOfRange));
    EXPECT_EQ(intResult("DM/?get/cv::FileNode/ofs", {&n}), static_cast<long long>(list.ofs));
    HArray impl = one(call("DM/?get/cv::FileNode/fs", {&n}));
    HArray inside = i64(static_cast<long long>(text_.ofs) + 1);
    EXPECT_IN_CHILD(refusedWith(
        call("A/cv::FileNode@[cv::FileStorage::Impl]Ptr,[unsigned long],[unsigned long]", {&impl, &b, &inside}),
        kIndexOutOfRange));
    reasontable::expectExactly({
        {"DM/?set/cv::FileNode/ofs",
         {&n, &inside},
         "IndexOutOfRange: blockIdx 0 and ofs 41 are where no node of the storage starts; a node position must be one "
         "of the storage's nodes"},
        {"A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]",
         {&s, &b, &inside},
         "IndexOutOfRange: blockIdx 0 and ofs 41 are where no node of the storage starts; a node position must be one "
         "of the storage's nodes"},
        {"DM/?set/cv::FileNode/blockIdx",
         {&n, &block},
         "IndexOutOfRange: blockIdx 1 and ofs 55 are where no node of the storage starts; a node position must be one "
         "of the storage's nodes"},
    });
    release(kNode, n);
    release(kNode, root);
    release(kFs, s);
}

// A document of several of the storage's blocks (a block holds some 16 KB of
// nodes): a sequence of small maps.
std::string blocksYaml(int items, const std::string& label) {
    std::string doc = "%YAML:1.0\n---\nitems:\n";
    for (int i = 0; i < items; ++i)
        doc += "   - { id: " + std::to_string(i) + ", w: " + std::to_string(i) + ".5, t: \"" + label + "\" }\n";
    return doc;
}

const std::string kAtPosition = "A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]";

// The node made at a position, or the refusal.
testhost::CallResult nodeAt(const HArray& storage, std::size_t blockIdx, std::size_t ofs) {
    HArray b = i64(static_cast<long long>(blockIdx)), o = i64(static_cast<long long>(ofs));
    return call(kAtPosition, {&storage, &b, &o});
}

// The starts of a storage's nodes are gathered once and kept with it: in a
// document of several blocks, a position that starts no node is refused as
// the first position checked (where they are gathered) and again once every
// node has been made, and every node OpenCV's walk finds is made and reads as
// OpenCV's; a node's position with 2^32 added to either half starts no node.
TEST_F(Persistence, EveryNodeOfALargeDocumentAndNothingElseIsANodePosition) {
    const std::string doc = blocksYaml(2000, "x");
    const cv::FileStorage ref(doc, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    const auto starts = nodePositions(ref);
    ASSERT_GT(starts.back().first, 2u);  // several blocks
    HArray s = memoryStorage(doc, cv::FileStorage::READ);
    const auto [b0, o0] = starts[starts.size() / 2];
    const std::vector<std::pair<std::size_t, std::size_t>> outside = {
        {b0, o0 + 1}, {b0, o0 + (1ULL << 32)}, {b0 + (1ULL << 32), o0}, {starts.back().first + 1, 0}, {0, 0}};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "before every node was made" : "after");
        for (const auto& [b, o] : outside) EXPECT_TRUE(refusedWith(nodeAt(s, b, o), kIndexOutOfRange)) << b << " " << o;
        if (pass == 1) break;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const auto [b, o] = starts[i];
            HArray n = one(nodeAt(s, b, o));
            const cv::FileNode want(&ref, b, o);
            ASSERT_EQ(intResult("MF/cv::FileNode/type#[int]", {&n}), want.type()) << i;
            release(kNode, n);
            // The byte after a node's start starts no node, unless the node is
            // a one-byte one that another follows.
            if (i + 1 < starts.size() && starts[i + 1] == std::pair{b, o + 1}) continue;
            ASSERT_TRUE(refusedWith(nodeAt(s, b, o + 1), kIndexOutOfRange)) << i;
        }
    }
    release(kFs, s);
}

// A storage opened anew, or released, keeps none of the node starts it had:
// released, every old position is refused, made or set; opened on other
// contents, the old positions that start no new node are refused and the new
// ones are nodes; opened on the same contents again, the old ones are nodes.
TEST_F(Persistence, NodeStartsGoWhenTheStorageIsReleasedOrOpenedAnew) {
    const std::string first = blocksYaml(600, "x"), other = blocksYaml(600, "a longer label");
    auto was = nodePositions(cv::FileStorage(first, cv::FileStorage::READ | cv::FileStorage::MEMORY));
    auto now = nodePositions(cv::FileStorage(other, cv::FileStorage::READ | cv::FileStorage::MEMORY));
    std::sort(was.begin(), was.end());
    std::sort(now.begin(), now.end());
    std::vector<std::pair<std::size_t, std::size_t>> gone;  // old starts that start no new node
    std::set_difference(was.begin(), was.end(), now.begin(), now.end(), std::back_inserter(gone));
    ASSERT_GT(gone.size(), was.size() / 2);
    HArray s = memoryStorage(first, cv::FileStorage::READ);
    const auto [b, o] = was.back();
    HArray n = one(nodeAt(s, b, o));  // the starts are gathered
    HArray ho = i64(static_cast<long long>(o));
    expectSilent(call("MF/cv::FileStorage/release#[void]", {&s}));
    EXPECT_TRUE(refusedWith(nodeAt(s, b, o), kIndexOutOfRange));
    EXPECT_TRUE(refusedWith(call("DM/?set/cv::FileNode/ofs", {&n, &ho}), kIndexOutOfRange));
    release(kNode, n);
    const auto reopen = [&](const std::string& contents) {
        HArray name = text(contents), flags = i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
        ASSERT_EQ(intResult(kOpen, {&s, &name, &flags}), 1);
    };
    reopen(first);
    release(kNode, one(nodeAt(s, b, o)));
    reopen(other);
    for (const auto& [gb, go] : gone) ASSERT_TRUE(refusedWith(nodeAt(s, gb, go), kIndexOutOfRange)) << gb << " " << go;
    for (const auto& [nb, no] : now) release(kNode, one(nodeAt(s, nb, no)));
    reopen(first);
    for (const auto& [wb, wo] : was) release(kNode, one(nodeAt(s, wb, wo)));
    release(kFs, s);
}

// ---- storages, shared pointers and the adaptor -------------------------------------------

TEST_F(Persistence, StoragesCopiesAndArrays) {
    HArray s = readYaml();
    EXPECT_EQ(readHandle(s).classID, classid::of<cv::FileStorage>);
    EXPECT_EQ(readHandle(s).sharedPtrClassID, classid::of<cv::FileStorage> + 1);
    HArray copy = one(call("A/cv::FileStorage@[cv::FileStorage]ConstRef", {&s}));
    HArray a = one(call(kFirst, {&s})), b = one(call(kFirst, {&copy}));
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::FileNode/fs", {&a}))).address,
              readHandle(one(call("DM/?get/cv::FileNode/fs", {&b}))).address);
    release(kFs, s);
    EXPECT_EQ(intResult("MF/cv::FileStorage/isOpened#[bool]", {&copy}), 1);
    for (const std::string& f : {std::string("/a/b/1abc.d.yml"), std::string("model.xml.gz"), std::string("x")}) {
        HArray fn = text(f);
        EXPECT_EQ(textResult("MF/static/cv::FileStorage/getDefaultObjectName@[std::string]ConstRef#[std::string]", {&fn}),
                  cv::FileStorage::getDefaultObjectName(f));
    }
    HArray emptyName = text("");
    expectError(
        call("MF/static/cv::FileStorage/getDefaultObjectName@[std::string]ConstRef#[std::string]", {&emptyName}), kStd,
        opencvError([] { cv::FileStorage::getDefaultObjectName(""); }));
    expectSilent(call("MF/static/cv::FileStorage/getDefaultObjectName@[std::string]ConstRef#[std::string]", {&emptyName, &emptyName}));
    // Arrays of storages.
    HArray sizes = i64row({1});
    HArray arr = one(call("V/cv::FileStorage/createBySize", {&sizes}));
    EXPECT_EQ(readContainer(arr).classID, classid::array<cv::FileStorage>);
    expectSilent(call("V/cv::FileStorage/append", {&arr, &copy}));
    HArray notContainer = i64(1);  // append reads its container before it looks at the count
    expectError(call("V/cv::FileStorage/append", {&notContainer, &copy, &copy}), kHostError, "Can't convert");
    expectSilent(call("V/cv::FileStorage/append", {&arr, &copy, &copy}));
    HArray one_ = i64(1), zero = i64(0);
    HArray e = one(call("V/cv::FileStorage/getElem", {&arr, &one_}));
    EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
    EXPECT_EQ(readHandle(e).sharedPtrClassID, classid::of<cv::FileStorage> + 1);
    EXPECT_EQ(intResult("MF/cv::FileStorage/isOpened#[bool]", {&e}), 1);
    release(kFs, e);  // borrowed: the element stays
    EXPECT_EQ(intResult("MF/cv::FileStorage/isOpened#[bool]", {&e}), 1);
    HArray e0 = one(call("V/cv::FileStorage/getElem", {&arr, &zero}));
    EXPECT_EQ(intResult("MF/cv::FileStorage/isOpened#[bool]", {&e0}), 0);
    expectSilent(call("V/cv::FileStorage/setElem", {&arr, &zero, &copy}));
    EXPECT_EQ(intResult("MF/cv::FileStorage/isOpened#[bool]", {&e0}), 1);
    HArray last = one(call("V/cv::FileStorage/removeLast", {&arr}));
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    expectSilent(call("V/cv::FileStorage/delete", {&arr}));
    EXPECT_EQ(intResult("MF/cv::FileStorage/isOpened#[bool]", {&last}), 1);
    HArray null = handle(0, classid::of<cv::FileStorage>);
    expectRefused(call("MF/cv::FileStorage/isOpened#[bool]", {&null}), errors::kNullObject);
    expectRefused(call("A/cv::FileStorage@[cv::FileStorage]ConstRef", {&null}), errors::kNullObject);
    HArray ptrAsStorage = handle(readHandle(copy).address, classid::of<cv::Ptr<cv::FileStorage>>);
    expectError(call("MF/cv::FileStorage/isOpened#[bool]", {&ptrAsStorage}), kInterface, kAccessViolation);
    HArray asNode = handle(readHandle(copy).address, classid::of<cv::FileStorage>);
    expectError(call("MF/cv::FileNode/type#[int]", {&asNode}), kInterface, kAccessViolation);
    expectSilent(call("A/cv::FileStorage", {&copy}));
    expectSilent(call(kWriteInt, {&copy, &copy}));
    expectSilent(call(kEnd, {}));
    release(kNode, a);
    release(kNode, b);
    release(kFs, last);
    release(kFs, copy);
}

TEST_F(Persistence, SharedPointersToStoragesAndTheAdaptor) {
    HArray s = memoryStorage(".yml", cv::FileStorage::WRITE);
    HArray empty = one(call("A/" + kPtrFs, {}));
    EXPECT_EQ(readHandle(empty).classID, classid::of<cv::Ptr<cv::FileStorage>>);
    EXPECT_EQ(intResult("MF/" + kPtrFs + "/empty#[bool]", {&empty}), 1);
    expectSilent(call("MF/" + kPtrFs + "/reset#[void]", {&empty}));
    expectSilent(call("MF/" + kPtrFs + "/release#[void]", {&empty}));
    HArray shared = one(call("A/" + kPtrFs + "@[std::__1::shared_ptr<cv::FileStorage>]ConstRef", {&s}));
    EXPECT_EQ(intResult("MF/" + kPtrFs + "/empty#[bool]", {&shared}), 0);
    const std::string getBase = "MF/static/BasePtr<cv::FileStorage>/getBasePtr@[cv::Ptr<cv::FileStorage>]#[cv::FileStorage]Ptr";
    const std::uint64_t address = readHandle(s).address;
    release(kFs, s);  // the shared pointer keeps the storage
    HArray base = one(call(getBase, {&shared}));
    EXPECT_EQ(readHandle(base),
              (testhost::HandleFields{address, classid::of<cv::FileStorage>, 0, classid::of<cv::FileStorage> + 1}));
    HArray k = text("k"), v = i64(3);
    expectSilent(call(kWriteInt, {&base, &k, &v}));
    // An algorithm writes through the shared pointer, with and without a name.
    HArray alg = one(call("A/cv::Algorithm", {}));
    const std::string writeShared = "MF/cv::Algorithm/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]";
    HArray name = text("algo");
    expectSilent(call(writeShared, {&alg, &shared}));
    expectSilent(call(writeShared, {&alg, &shared, &name}));
    expectSilent(call(writeShared, {&alg}));
    expectSilent(call(writeShared, {&alg, &shared, &name, &name}));
    {
        cv::Ptr<cv::FileStorage> ref = cv::makePtr<cv::FileStorage>(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        ref->write("k", 3);
        cv::Algorithm a;
        a.write(ref);
        a.write(ref, "algo");
        EXPECT_EQ(textResult(kRelease, {&base}), ref->releaseAndGetString());
    }
    EXPECT_IN_CHILD(refusedWith(call(writeShared, {&alg, &empty, &name}), kNullObject));
    EXPECT_IN_CHILD(refusedWith(call(writeShared, {&alg, &empty}), kNullObject));
    reasontable::expectExactly({{writeShared,
                                 {&alg, &empty, &name},
                                 "NullObject: fs (input 1) is an empty pointer, through which the algorithm would write "
                                 "itself"}});
    // The holder constructor: a borrowed storage gives an empty pointer; a const holder is refused.
    HArray fromBorrowed = one(call("A/" + kPtrFs + "@[std::__1::shared_ptr<cv::FileStorage>]ConstRef", {&base}));
    EXPECT_EQ(intResult("MF/" + kPtrFs + "/empty#[bool]", {&fromBorrowed}), 1);
    HArray constHolder = handle(address, classid::of<cv::FileStorage>, 0x1000, classid::of<cv::FileStorage> + 2);
    expectError(call("A/" + kPtrFs + "@[std::__1::shared_ptr<cv::FileStorage>]ConstRef", {&constHolder}), kInterface,
                kAccessViolation);
    HArray copy = one(call("A/" + kPtrFs + "@[" + kPtrFs + "]ConstRef", {&shared}));
    EXPECT_EQ(readHandle(one(call(getBase, {&copy}))).address, address);
    // The adaptor.
    HArray adaptor = one(call("A/BasePtr<cv::FileStorage>", {}));
    EXPECT_EQ(readHandle(adaptor).classID, classid::of<BasePtr<cv::FileStorage>>);
    EXPECT_EQ(readHandle(one(call("DM/?get/BasePtr<cv::FileStorage>/basePtr", {&adaptor}))),
              (testhost::HandleFields{0, classid::of<cv::FileStorage>, 0, classid::of<cv::FileStorage> + 1}));
    HArray adaptorCopy = one(call("A/BasePtr<cv::FileStorage>@[BasePtr<cv::FileStorage>]ConstRef", {&adaptor}));
    EXPECT_EQ(readHandle(one(call("DM/?get/BasePtr<cv::FileStorage>/basePtr", {&adaptorCopy}))).address, 0u);
    EXPECT_EQ(readHandle(one(call(getBase, {&empty}))).address, 0u);
    HArray null = handle(0, classid::of<cv::Ptr<cv::FileStorage>>);
    expectRefused(call(getBase, {&null}), errors::kNullObject);
    expectError(call(getBase, {&base}), kInterface, kAccessViolation);
    release("BasePtr<cv::FileStorage>", adaptorCopy);
    release("BasePtr<cv::FileStorage>", adaptor);
    release("cv::Algorithm", alg);
    for (const HArray* h : {&copy, &fromBorrowed, &shared, &empty}) release(kPtrFs, *h);
}

TEST_F(Persistence, ACopyOfAStoragesImplementationKeepsItAlive) {
    HArray s = readYaml();
    HArray p = one(call("DM/?get/cv::FileStorage/p", {&s}));
    HArray keep = one(call("A/" + kPtrImpl + "@[" + kPtrImpl + "]ConstRef", {&p}));
    EXPECT_EQ(intResult("MF/" + kPtrImpl + "/empty#[bool]", {&keep}), 0);
    HArray first = one(call(kFirst, {&s}));
    HArray impl = one(call("DM/?get/cv::FileNode/fs", {&first}));
    const long long ofs = intResult("DM/?get/cv::FileNode/ofs", {&first});
    // The storage goes; the node the implementation handle was read from
    // stays for its use (the handle depends on that node, not on the
    // implementation, which only the copy keeps alive).
    release(kFs, s);
    HArray b = i64(0), o = i64(ofs);
    HArray n = one(call("A/cv::FileNode@[cv::FileStorage::Impl]Ptr,[unsigned long],[unsigned long]", {&impl, &b, &o}));
    EXPECT_EQ(textResult("MF/cv::FileNode/name#[std::string]", {&n}), "num");
    // The holder constructor of a shared pointer to the implementation: an
    // implementation handle owns nothing, so the pointer is empty.
    HArray fromImpl = one(call("A/" + kPtrImpl + "@[std::__1::shared_ptr<cv::FileStorage::Impl>]ConstRef", {&impl}));
    EXPECT_EQ(intResult("MF/" + kPtrImpl + "/empty#[bool]", {&fromImpl}), 1);
    // Once that node is released the handle is refused: the library cannot
    // see that another share keeps the implementation alive.
    release(kNode, first);
    expectError(call("A/cv::FileNode@[cv::FileStorage::Impl]Ptr,[unsigned long],[unsigned long]", {&impl, &b, &o}),
                kInterface, errors::kUnknownHandle);
    EXPECT_EQ(textResult("MF/cv::FileNode/name#[std::string]", {&n}), "num");
    HArray other = handle(1, classid::of<cv::FileStorage::Impl>, 0x1000, classid::of<cv::FileStorage::Impl>);
    expectError(call("A/" + kPtrImpl + "@[std::__1::shared_ptr<cv::FileStorage::Impl>]ConstRef", {&other}), kInterface,
                kAccessViolation);
    HArray fresh = one(call("A/" + kPtrImpl, {}));
    EXPECT_EQ(intResult("MF/" + kPtrImpl + "/empty#[bool]", {&fresh}), 1);
    release(kNode, n);
    for (const HArray* h : {&fresh, &fromImpl, &keep}) release(kPtrImpl, *h);
}

}  // namespace QX_UNIT
}  // namespace
