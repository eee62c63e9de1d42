// The algorithm base, the library's error record and the parameter-type tags,
// driven through the interface library and compared with OpenCV.
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>

#include "common/classids.hpp"
#include "common/coreobjects.hpp"
#include "common/errors.hpp"
#include "common/served.hpp"
#include "common/vectors.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace coretest;
namespace fs = std::filesystem;

// The key strings follow one pattern. "A/" makes an object, "D/" releases one, "MF/" calls a
// member function and "DM/?get" or "DM/?set" reaches a data member. What follows "@" lists the
// argument types and what follows "#" is the result. The class names here go to release without a
// prefix.
const std::string kAlg = "cv::Algorithm";
const std::string kExc = "cv::Exception";
// Ends the writing and hands back the document text, so it has to come after the write under test.
// The storage's handle still needs its own release afterwards.
const std::string kRelease = "MF/cv::FileStorage/releaseAndGetString#[std::string]";

class AlgorithmBase : public libtest::LibraryTest {};

HArray text(const std::string& s) { return HArray::str(s); }
// The caller owns the storage returned. The key lists three arguments, but the last one, the
// encoding, is left off.
HArray writer() {
    // With MEMORY set, the name only selects the YAML format by its extension and no file is made.
    HArray name = text(".yml"), flags = i64(cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    return one(call("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags}));
}
// Reads the file in one go through its stream buffer; a path that cannot be opened gives an empty
// string, not an error.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An ORB detector's handle (through its shared pointer and the adaptor), and
// the shared pointer to release afterwards.
std::pair<HArray, HArray> orb() {
    // None of the nine listed arguments is passed. The test below compares this detector with
    // cv::ORB::create(), which has the default parameters.
    HArray ptr = one(call("MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]", {}));
    HArray self = one(call("MF/static/BasePtr<cv::ORB>/getBasePtr@[cv::Ptr<cv::ORB>]#[cv::ORB]Ptr", {&ptr}));
    // self is borrowed from ptr, so ptr has to stay alive for as long as self is used, and ptr is
    // the one to release.
    return {self, ptr};
}

// ---- the algorithm base ---------------------------------------------------------------

TEST_F(AlgorithmBase, APlainAlgorithmBehavesAsOpenCVs) {
    const cv::Algorithm ref;
    HArray a = one(call("A/cv::Algorithm", {}));
    EXPECT_EQ(readHandle(a).classID, classid::of<cv::Algorithm>);
    // The shared pointer's id is the class's own id plus one. Later tests build wrong handles from
    // this spacing.
    EXPECT_EQ(readHandle(a).sharedPtrClassID, classid::of<cv::Algorithm> + 1);
    EXPECT_EQ(textResult("MF/cv::Algorithm/getDefaultName#[std::string]", {&a}), ref.getDefaultName());
    EXPECT_EQ(intResult("MF/cv::Algorithm/empty#[bool]", {&a}), ref.empty());
    expectSilent(call("MF/cv::Algorithm/clear#[void]", {&a}));
    HArray s = writer();
    expectSilent(call("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]", {&a, &s}));
    // Same name and flags as writer(), so a difference in the two texts can only come from what
    // write put there.
    cv::FileStorage want(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    ref.write(want);
    EXPECT_EQ(textResult(kRelease, {&s}), want.releaseAndGetString());
    // save writes the file the host names.
    const fs::path dir = fs::temp_directory_path() / ("qx_algorithm_" + std::to_string(::getpid()));
    // The directory's name holds the process id, so test processes running side by side do not
    // overwrite each other's files.
    fs::create_directories(dir);
    const std::string mine = (dir / "mine.yml").string(), theirs = (dir / "theirs.yml").string();
    HArray file = text(mine);
    expectSilent(call("MF/cv::Algorithm/save@[std::string]ConstRef#[void]", {&a, &file}));
    ref.save(theirs);
    EXPECT_EQ(fileText(mine), fileText(theirs));
    fs::remove_all(dir);
    // The copy is a separate object with its own holder, hence its own release below.
    HArray copy = one(call("A/cv::Algorithm@[cv::Algorithm]ConstRef", {&a}));
    EXPECT_EQ(readHandle(copy).classID, classid::of<cv::Algorithm>);
    // A wrong number of arguments is silent here: save lacks its file name, and the next call
    // gives a constructor without parameters one too many.
    expectSilent(call("MF/cv::Algorithm/save@[std::string]ConstRef#[void]", {&a}));
    expectSilent(call("A/cv::Algorithm", {&a}));
    release(kAlg, copy);
    release("cv::FileStorage", s);
    release(kAlg, a);
}

TEST_F(AlgorithmBase, DerivedObjectsRunTheirOwnCodeThroughTheirAlgorithmPart) {
    REQUIRE_KEYS("MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]",
                 "MF/static/BasePtr<cv::ORB>/getBasePtr@[cv::Ptr<cv::ORB>]#[cv::ORB]Ptr");
    auto [self, ptr] = orb();
    // The handle keeps the derived class's id, yet the keys of cv::Algorithm below accept it. The
    // expected values come from a real ORB, so an answer from the base's own code would show up as
    // a different name or text.
    EXPECT_EQ(readHandle(self).classID, classid::of<cv::ORB>);
    cv::Ptr<cv::ORB> ref = cv::ORB::create();
    EXPECT_EQ(textResult("MF/cv::Algorithm/getDefaultName#[std::string]", {&self}), ref->getDefaultName());
    EXPECT_EQ(intResult("MF/cv::Algorithm/empty#[bool]", {&self}), ref->empty());
    HArray s = writer();
    expectSilent(call("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]", {&self, &s}));
    cv::FileStorage want(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    ref->write(want);
    // Kept in a variable because the text serves twice: it is compared with OpenCV's, then parsed
    // again as the input of read.
    const std::string written = textResult(kRelease, {&s});
    EXPECT_EQ(written, want.releaseAndGetString());
    // Read back into the detector through a node of that text.
    HArray in = text(written), rflags = i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
    // The same constructor as in writer(), but with READ and MEMORY the first argument is the
    // document itself, not a name.
    HArray r = one(call("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&in, &rflags}));
    // The stream index is left off; OpenCV's default is 0, the first stream.
    HArray root = one(call("MF/cv::FileStorage/root@[int]#[cv::FileNode]", {&r}));
    expectSilent(call("MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]", {&self, &root}));
    // A copy through the base is a plain algorithm.
    HArray plain = one(call("A/cv::Algorithm@[cv::Algorithm]ConstRef", {&self}));
    EXPECT_EQ(textResult("MF/cv::Algorithm/getDefaultName#[std::string]", {&plain}), cv::Algorithm().getDefaultName());
    // The release of the base accepts its own holders only.
    HArray forged = withIds(ptr, classid::of<cv::ORB>, classid::of<cv::ORB> + 1);
    // The forged handle is ptr's with ORB's two ids put in. The refusal must leave the detector
    // alone, since ptr is still released under its own type at the end.
    expectError(call("D/cv::Algorithm", {&forged}), kInterface, kAccessViolation);
    release(kAlg, self);  // borrowed: nothing happens
    release(kAlg, plain);
    // A file node refers to the storage it came from, so the node goes before the storage.
    release("cv::FileNode", root);
    release("cv::FileStorage", r);
    release("cv::FileStorage", s);
    release("cv::Ptr<cv::ORB>", ptr);
}

TEST_F(AlgorithmBase, LearningModelsAreSavedThroughTheBase) {
    REQUIRE_KEYS("MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]",
                 "MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr");
    HArray ptr = one(call("MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]", {}));
    HArray svm = one(call("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&ptr}));
    EXPECT_EQ(readHandle(svm).classID, classid::of<cv::ml::SVM>);
    cv::Ptr<cv::ml::SVM> ref = cv::ml::SVM::create();
    EXPECT_EQ(textResult("MF/cv::Algorithm/getDefaultName#[std::string]", {&svm}), ref->getDefaultName());
    EXPECT_EQ(intResult("MF/cv::Algorithm/empty#[bool]", {&svm}), ref->empty());
    HArray copy = one(call("A/cv::Algorithm@[cv::Algorithm]ConstRef", {&svm}));
    EXPECT_EQ(readHandle(copy).classID, classid::of<cv::Algorithm>);
    release(kAlg, copy);
    // svm was borrowed from this pointer, so it gets no release of its own.
    release("cv::Ptr<cv::ml::SVM>", ptr);
}

TEST_F(AlgorithmBase, OnlyAlgorithmHandlesAreAccepted) {
    HArray a = one(call("A/cv::Algorithm", {}));
    // Every handle in the loop carries this live address, so a refusal can only be due to the
    // class id.
    const std::uint64_t address = readHandle(a).address;
    // The list mixes ids offset from a class's own, such as that of cv::Algorithm plus one, with
    // the plain ids of classes that do not derive from cv::Algorithm, such as cv::Stitcher.
    for (std::uint32_t id :
         {classid::of<cv::_InputOutputArray> + 2, classid::of<cv::DenseOpticalFlow> + 1,
          classid::of<cv::DenseOpticalFlow> + 2, classid::of<cv::Algorithm> + 1, classid::of<cv::Feature2D> + 1,
          classid::of<cv::ml::StatModel> + 1, classid::of<cv::ml::SVM::Kernel> + 1, classid::of<cv::Tracker>,
          classid::of<cv::Stitcher>, classid::of<cv::CascadeClassifier>, classid::of<cv::HOGDescriptor>,
          classid::of<cv::ml::TrainData>}) {
        HArray h = handle(address, id);
        expectError(call("MF/cv::Algorithm/empty#[bool]", {&h}), kInterface, kAccessViolation);
    }
    // This id was refused in the loop with an access violation. With address 0 the report is the
    // null object instead, so the address is judged before the class.
    HArray null = handle(0, classid::of<cv::ml::StatModel> + 1);
    expectRefused(call("MF/cv::Algorithm/empty#[bool]", {&null}), errors::kNullObject);
    HArray s = writer();
    HArray nullStorage = handle(0, classid::of<cv::FileStorage>), nullNode = handle(0, classid::of<cv::FileNode>);
    expectRefused(call("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]", {&a, &nullStorage}), errors::kNullObject);
    expectRefused(call("MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]", {&a, &nullNode}), errors::kNullObject);
    // The storage is alive but is no file node, so this is the class refusal, unlike the null node
    // above.
    expectError(call("MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]", {&a, &s}), kInterface, kAccessViolation);
    // A number in place of text fails in the conversion of the argument, so it is reported as a
    // host error and not as an interface error.
    HArray notText = i64(1);
    expectError(call("MF/cv::Algorithm/save@[std::string]ConstRef#[void]", {&a, &notText}), kHostError, kWrongType);
    release("cv::FileStorage", s);
    release(kAlg, a);
}

// ---- the error record -----------------------------------------------------------------

TEST_F(AlgorithmBase, ErrorRecordsHoldTheirFieldsByteForByte) {
    HArray code = i64(-215), err = text("abc"), func = text("fn"), file = text("f.cpp"), line = i64(77);
    HArray e = one(call("A/cv::Exception@[int],[std::string]ConstRef,[std::string]ConstRef,[std::string]ConstRef,[int]",
                        {&code, &err, &func, &file, &line}));
    EXPECT_EQ(readHandle(e).classID, classid::of<cv::Exception>);
    EXPECT_EQ(readHandle(e).sharedPtrClassID, classid::of<cv::Exception> + 1);
    // OpenCV's constructor composes msg from the other fields, which gives the reference text for
    // the first read of msg.
    const cv::Exception ref(-215, "abc", "fn", "f.cpp", 77);
    const std::string g = "DM/?get/cv::Exception/";
    EXPECT_EQ(textResult(g + "msg", {&e}), ref.msg);
    EXPECT_EQ(intResult(g + "code", {&e}), ref.code);
    EXPECT_EQ(textResult(g + "err", {&e}), "abc");
    // Text comes back as one row with a column per character: "abc" is 1 by 3, and the empty text
    // further down is 1 by 0.
    EXPECT_EQ(one(call(g + "err", {&e})).dims(), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(textResult(g + "func", {&e}), "fn");
    EXPECT_EQ(textResult(g + "file", {&e}), "f.cpp");
    EXPECT_EQ(intResult(g + "line", {&e}), 77);
    // Writes: a member alone; formatMessage rewrites msg as the library does.
    const std::string raw("a\0b\xff\x80", 5);
    // raw was built with an explicit length of 5, so it holds a, NUL, b, 0xff and 0x80. A
    // conversion that stopped at the NUL would keep only the first byte.
    HArray bytes = text(raw);
    expectSilent(call("DM/?set/cv::Exception/err", {&e, &bytes}));
    EXPECT_EQ(textResult(g + "err", {&e}), raw);
    // Setting err does not recompose msg; it keeps the old text until formatMessage runs.
    EXPECT_EQ(textResult(g + "msg", {&e}), ref.msg);
    // One more than INT_MAX: 2147483648 wraps in the 32-bit member to -2147483648, which is
    // INT_MIN.
    HArray big = i64(2147483648LL);
    expectSilent(call("DM/?set/cv::Exception/line", {&e, &big}));
    EXPECT_EQ(intResult(g + "line", {&e}), INT_MIN);
    // Composes msg from the fields as they now stand, so the raw bytes of err and the wrapped line
    // number both enter the text.
    expectSilent(call("MF/cv::Exception/formatMessage#[void]", {&e}));
    cv::Exception want(-215, raw, "fn", "f.cpp", INT_MIN);
    want.formatMessage();
    EXPECT_EQ(textResult(g + "msg", {&e}), want.msg);
    HArray emptyText = text("");
    expectSilent(call("DM/?set/cv::Exception/func", {&e, &emptyText}));
    EXPECT_EQ(one(call(g + "func", {&e})).dims(), (std::vector<std::size_t>{1, 0}));
    // A copy is independent.
    HArray copy = one(call("A/cv::Exception@[cv::Exception]ConstRef", {&e}));
    // Used twice: as the new code of the copy, and later as a number that the text member msg must
    // refuse.
    HArray other = i64(5);
    expectSilent(call("DM/?set/cv::Exception/code", {&copy, &other}));
    EXPECT_EQ(intResult(g + "code", {&copy}), 5);
    EXPECT_EQ(intResult(g + "code", {&e}), -215);
    EXPECT_EQ(textResult(g + "err", {&copy}), raw);
    HArray plain = one(call("A/cv::Exception", {}));
    EXPECT_EQ(intResult(g + "code", {&plain}), cv::Exception().code);
    // The address is that of the live record and only the class id is wrong, so the refusal rests
    // on the id.
    HArray rng = handle(readHandle(e).address, classid::of<cv::RNG>);
    expectError(call(g + "code", {&rng}), kInterface, kAccessViolation);
    HArray null = handle(0, classid::of<cv::Exception>);
    expectRefused(call(g + "msg", {&null}), errors::kNullObject);
    expectError(call("DM/?set/cv::Exception/msg", {&e, &other}), kHostError, "Can't convert");
    // Four of the five arguments, without the line number, pass silently.
    expectSilent(call("A/cv::Exception@[int],[std::string]ConstRef,[std::string]ConstRef,[std::string]ConstRef,[int]",
                      {&code, &err, &func, &file}));
    // rng and null own nothing: one borrows e's address and the other has none.
    for (const HArray* h : {&plain, &copy, &e}) release(kExc, *h);
}

// ---- parameter-type tags ----------------------------------------------------------------

TEST_F(AlgorithmBase, ParameterTypeTagsCarryOpenCVsTypeCodes) {
    // One tag class: its name as spelled in the keys, its class id, and the type code OpenCV gives
    // it.
    struct Row {
        std::string cls;
        std::uint32_t id;
        int type;
    };
    // The keys spell std::string in its expanded form, so this text has to match them character
    // for character.
    const std::string str = "std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char>>";
    const std::string& vec = vectors::kVecMat;
    // The order matters only in that each row's successor lends its id as the foreign one in the
    // loop, so neighbouring rows need different ids.
    const std::vector<Row> rows = {
        {"cv::ParamType<bool, void>", classid::of<cv::ParamType<bool, void>>,
         static_cast<int>(cv::ParamType<bool>::type)},
        {"cv::ParamType<int, void>", classid::of<cv::ParamType<int, void>>, static_cast<int>(cv::ParamType<int>::type)},
        {"cv::ParamType<double, void>", classid::of<cv::ParamType<double, void>>,
         static_cast<int>(cv::ParamType<double>::type)},
        {"cv::ParamType<" + str + ", void>", classid::of<cv::ParamType<std::string>>,
         static_cast<int>(cv::ParamType<std::string>::type)},
        {"cv::ParamType<cv::Mat, void>", classid::of<cv::ParamType<cv::Mat, void>>,
         static_cast<int>(cv::ParamType<cv::Mat>::type)},
        {"cv::ParamType<" + vec + ", void>", classid::of<cv::ParamType<std::vector<cv::Mat>>>,
         static_cast<int>(cv::ParamType<std::vector<cv::Mat>>::type)},
        {"cv::ParamType<cv::Algorithm, void>", classid::of<cv::ParamType<cv::Algorithm, void>>,
         static_cast<int>(cv::ParamType<cv::Algorithm>::type)},
        {"cv::ParamType<float, void>", classid::of<cv::ParamType<float, void>>,
         static_cast<int>(cv::ParamType<float>::type)},
        {"cv::ParamType<unsigned int, void>", classid::of<cv::ParamType<unsigned int, void>>,
         static_cast<int>(cv::ParamType<unsigned int>::type)},
        {"cv::ParamType<unsigned long long, void>", classid::of<cv::ParamType<uint64>>,
         static_cast<int>(cv::ParamType<uint64>::type)},
        {"cv::ParamType<unsigned char, void>", classid::of<cv::ParamType<unsigned char, void>>,
         static_cast<int>(cv::ParamType<uchar>::type)},
        {"cv::ParamType<cv::Scalar_<double>, void>", classid::of<cv::ParamType<cv::Scalar_<double>, void>>,
         static_cast<int>(cv::ParamType<cv::Scalar>::type)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.cls);
        EXPECT_EQ(intResult("DM/static/?get/" + r.cls + "/type", {}), r.type);
        HArray any = i64(1);
        // A static getter takes no argument, and one too many is silent.
        expectSilent(call("DM/static/?get/" + r.cls + "/type", {&any}));
        HArray a = one(call("A/" + r.cls, {})), b = one(call("A/" + r.cls, {}));
        EXPECT_EQ(readHandle(a).classID, r.id);
        EXPECT_EQ(readHandle(a).sharedPtrClassID, r.id + 1);
        // Each construction makes its own object, even for a tag that holds no data.
        EXPECT_NE(readHandle(a).address, readHandle(b).address);
        // Copies read nothing of their source: address 0 passes, another tag does not.
        HArray nullSource = handle(0, 999999);
        HArray c = one(call("A/" + r.cls + "@[" + r.cls + "]ConstRef", {&nullSource}));
        EXPECT_EQ(readHandle(c).classID, r.id);
        HArray d = one(call("A/" + r.cls + "@[" + r.cls + "]ConstRef", {&a}));
        // The modulo wraps round: the last of the 12 rows, i = 11, takes row 0 as its neighbour.
        const Row& other = rows[(i + 1) % rows.size()];
        HArray foreign = handle(readHandle(a).address, other.id);
        expectError(call("A/" + r.cls + "@[" + r.cls + "]ConstRef", {&foreign}), kInterface, kAccessViolation);
        // The id of a shared pointer to the class is no substitute for the class's own id, even
        // with the right address.
        HArray holderAsClass = handle(readHandle(a).address, r.id + 1);
        expectError(call("A/" + r.cls + "@[" + r.cls + "]ConstRef", {&holderAsClass}), kInterface, kAccessViolation);
        expectSilent(call("A/" + r.cls + "@[" + r.cls + "]ConstRef", {}));
        expectSilent(call("A/" + r.cls, {&a}));
        // Releases: n+2 is accepted as n+1 is; n is not, and leaves the holder intact.
        HArray wrong = withIds(b, r.id, r.id);
        expectError(call("D/" + r.cls, {&wrong}), kInterface, kAccessViolation);
        // The only release of b that goes through; the refused one above must have left it whole
        // for this.
        release(r.cls, withIds(b, r.id, r.id + 2));
        release(r.cls, handle(0, 0, 0, 0));
        expectSilent(call("D/" + r.cls, {}));
        // b is missing here because it was released above.
        for (const HArray* h : {&a, &c, &d}) release(r.cls, *h);
    }
}

}  // namespace QX_UNIT
}  // namespace
