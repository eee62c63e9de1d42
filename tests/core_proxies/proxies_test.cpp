// The three array proxies, driven through the interface library: what each
// construction key builds over each kind of target, which proxy handles each
// kind of parameter accepts, the input proxy's queries and extractions and
// the output proxy's operations. Every proxy's flags, size and answers are
// compared with a proxy that the image library builds directly over an
// object of the same kind.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>
#include <opencv2/imgproc.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/keytable.hpp"
#include "common/reasontable.hpp"
#include "common/served.hpp"
#include "core_proxies/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace support;

// Adds no state of its own: tests that need host objects make them through a local Owned, so no
// test relies on what another one left behind.
class Proxies : public libtest::LibraryTest {};

// The answer of `key` on `inputs` is what `direct` gives on the library's own
// proxy: the same number, or the same error.
template <typename F>
void expectAnswer(const std::string& key, const std::vector<const HArray*>& inputs, F direct) {
    // The direct call leaves its outcome in one of these two: a number in expected, or the text of
    // the OpenCV exception in error. An empty error therefore means that the direct call answered.
    long long expected = 0;
    std::string error;
    try {
        // The widening lets one comparison serve bools, enumerators, ints and sizes. A direct true
        // becomes 1, which is the form in which the interface answers a bool.
        expected = static_cast<long long>(direct());
    } catch (const cv::Exception& e) {
        // err is the bare description; what() would add the function, file and line, which need
        // not agree between the two calls.
        error = e.err;
    }
    // Made whether or not the direct call threw, so a query that the library refuses is compared
    // too: the interface has to report the same text instead of some number.
    const auto r = call(key, inputs);
    if (!error.empty())
        expectError(r, kStd, error);
    else
        EXPECT_EQ(int64Of(one(r)), expected) << key;
}

// Class identifiers of the proxies and their holders.
constexpr std::uint32_t kOut = classid::of<cv::_OutputArray>, kIn = classid::of<cv::_InputArray>,
                        kInOut = classid::of<cv::_InputOutputArray>;

// The key belongs to the base proxy class, and the tests pass output and in-out proxies to it as
// well. The answer is signed, so flags with the top bit set come back negative, as the literals in
// the tests below show.
long long flagsOf(const HArray& proxy) { return intResult("MF/cv::_InputArray/getFlags#[int]", {&proxy}); }
long long kindOf(const HArray& proxy) {
    return intResult("MF/cv::_InputArray/kind#[cv::_InputArray::KindFlag]", {&proxy});
}
// Reads the size stored in the proxy itself, which differs from the size of the target. Over a
// cv::Mat it stays empty whatever the matrix holds; over a four-element column of numbers it is
// width 1, height 4.
cv::Size szOf(const HArray& proxy) {
    const HArray s = make("MF/cv::_InputArray/getSz#[cv::Size_<int>]", {&proxy});
    const cv::Size out(static_cast<int>(intResult("DM/?get/cv::Size_<int>/width", {&s})),
                       static_cast<int>(intResult("DM/?get/cv::Size_<int>/height", {&s})));
    // The handle comes from make and not from an Owned, so it has to be released by hand, and only
    // after both fields have been read through it.
    release("cv::Size_<int>", s);
    return out;
}
// Checks a handle that comes with a holder: the holder's class identifier is the proxy's plus one
// and its address is not zero. The expected proxy lies over another object of the same kind, so
// flags, kind and stored size are compared, and the addresses of the targets are not. Taking it as
// the base class lets one function serve all three proxy classes.
void expectProxy(const HArray& h, std::uint32_t id, const cv::_InputArray& expected) {
    const auto f = readHandle(h);
    EXPECT_EQ(f.classID, id);
    EXPECT_EQ(f.sharedPtrClassID, id + 1);
    EXPECT_NE(f.sharedPtrAddress, 0u);
    EXPECT_EQ(flagsOf(h), expected.getFlags());
    EXPECT_EQ(kindOf(h), expected.kind());
    EXPECT_EQ(szOf(h), expected.getSz());
}

// ---- every key --------------------------------------------------------------------------

TEST_F(Proxies, EveryKeyOfTheFiveClassesIsServed) {
    // The count is checked beside the list so that an empty list cannot pass merely because fewer
    // keys were looked at. The groups named below add up as 50 + 43 + 83 + 35 = 211. Adding or
    // removing a key of these five classes means changing the number.
    const served::Coverage c =
        served::coverage({"cv::_InputArray", "cv::_OutputArray", "cv::_InputOutputArray", "cv::UMat", "cv::UMatData"});
    // 16 + 34 input proxy keys, 22 + 21 output and in-out proxy keys, 28 + 48 + 7
    // device-side matrix keys and 35 buffer record keys.
    EXPECT_EQ(c.keys, 211u);
    EXPECT_EQ(c.list(), "");
}

// ---- construction ------------------------------------------------------------------------

// A construction key over a target, the class identifier of the proxy it
// makes and the proxy OpenCV builds over the same kind of object.
struct Construction {
    // Also supplies the class name under which the new proxy is kept, through keytable::scopeOf,
    // so the two cannot disagree.
    std::string key;
    // Borrowed: the array belongs to the test and has to stay in place until the cases have run.
    const HArray* target;
    std::uint32_t id;
    // Held as the base class by value, so an output or in-out proxy is cut down to its flags,
    // target pointer and size, which is all that expectProxy reads. It owns nothing: the OpenCV
    // object it was built over must outlive the case.
    cv::_InputArray expected;
};
// Builds each proxy through the interface and hands it to the caller's Owned, so the proxies stay
// alive side by side while the later cases are built. The trace names the key, since the checks
// inside expectProxy do not show it.
void expectConstructions(Owned& o, const std::vector<Construction>& cases) {
    for (const Construction& c : cases) {
        SCOPED_TRACE(c.key);
        const HArray& p = o.make(keytable::scopeOf(c.key), c.key, {c.target});
        expectProxy(p, c.id, c.expected);
    }
}

TEST_F(Proxies, ProxiesOverMatricesCarryTheLibrarysFlags) {
    Owned o;
    const HArray& m = denseMatrix<float>(o, 3, 4, ramp<float>(12));
    const HArray& typed = o.make("cv::Mat_<double>", "A/cv::Mat_<double>@[int],[int]", {lit(i64(2)), lit(i64(5))});
    // Only the kind and the element type of these two matter. Their elements stay uninitialised,
    // because nothing here reads them.
    cv::Mat lm(3, 4, CV_32F);
    cv::Mat_<double> ltyped(2, 5);
    // The typed matrix goes through the dense key as well as its own. The casts make OpenCV pick
    // its cv::Mat constructor for the dense cases; without them overload resolution takes the
    // cv::Mat_ constructor, which fixes the element type in the flags, and the expected value
    // would be that of another key.
    const std::vector<Construction> cases = {
        {"A/cv::_InputArray@[cv::Mat]ConstRef", &m, kIn, cv::_InputArray(lm)},
        {"A/cv::_InputArray@[cv::Mat]ConstRef", &typed, kIn, cv::_InputArray(static_cast<const cv::Mat&>(ltyped))},
        {"A/cv::_InputArray@[cv::Mat_<double>]ConstRef", &typed, kIn, cv::_InputArray(ltyped)},
        {"A/cv::_OutputArray@[cv::Mat]Ref", &m, kOut, cv::_OutputArray(lm)},
        {"A/cv::_OutputArray@[cv::Mat]Ref", &typed, kOut, cv::_OutputArray(static_cast<cv::Mat&>(ltyped))},
        {"A/cv::_InputOutputArray@[cv::Mat]Ref", &m, kInOut, cv::_InputOutputArray(lm)},
    };
    // Compares with proxies built in this process. The literal that follows adds a fixed value for
    // the typed key, so a change that moved both sides together would still show.
    expectConstructions(o, cases);
    EXPECT_EQ(flagsOf(o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat_<double>]ConstRef", {&typed})),
              -2130640890);
}

TEST_F(Proxies, ProxiesOverOtherTargetsCarryTheLibrarysFlags) {
    Owned o;
    // A one-by-zero row of sizes makes an empty vector, while a single number makes a vector of
    // that length. Two numbers make a buffer that is no vector, which the vector keys refuse in
    // the tests further down.
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& um = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]", {lit(i64(2)), lit(i64(3)), lit(i64(0))});
    const HArray& gm = o.make("cv::cuda::GpuMat", "A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr", {});
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&none}));
    const HArray& umats = o.keepArray("cv::UMat", make("V/cv::UMat/createBySize", {&none}));
    const HArray& gmats = o.keepArray("cv::cuda::GpuMat", make("V/cv::cuda::GpuMat/createBySize", {&none}));
    const HArray bits = HArray::numeric<bool>({true, false, true}, {1, 3});
    const HArray& bools = o.keepArray("bool", make("V/bool/createByData", {&bits}));
    const HArray a = f64(1), b2 = f64(2), c3 = f64(3), d4 = f64(4);
    const HArray& sc = o.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double],[double],[double],[double]",
                              {&a, &b2, &c3, &d4});
    // The scalar, the vector of four and the four-by-one matrix are three classes on the host's
    // side. In OpenCV the first derives from the second and the second from the third, so a single
    // proxy key has to take all of them.
    const HArray& v4 = o.make("cv::Vec<double, 4>", "A/cv::Vec<double, 4>@[double],[double],[double],[double]",
                              {&a, &b2, &c3, &d4});
    const HArray& mx = o.make("cv::Matx<double, 4, 1>", "A/cv::Matx<double, 4, 1>@[double],[double],[double],[double]",
                              {&a, &b2, &c3, &d4});
    // These need not match the host's objects in size: a proxy over a matrix or over one of these
    // vectors stores no dimensions. The host's device-side matrix is 2 by 3 and lum is empty, yet
    // their proxies have equal flags, kind and stored size.
    cv::UMat lum;
    cv::cuda::GpuMat lgm;
    std::vector<cv::Mat> lmats;
    std::vector<cv::UMat> lumats;
    std::vector<cv::cuda::GpuMat> lgmats;
    std::vector<bool> lbools;
    cv::Matx<double, 4, 1> lmx;
    double number = 2.5;
    // The in-out case over accelerator matrices uses the key for a const vector, and the cast
    // picks the matching OpenCV constructor. That one marks size and element type as fixed; the
    // constructor for a non-const vector does not, so dropping the cast would make the flags
    // differ.
    const std::vector<Construction> cases = {
        {"A/cv::_InputArray@[cv::UMat]ConstRef", &um, kIn, cv::_InputArray(lum)},
        {"A/cv::_OutputArray@[cv::UMat]Ref", &um, kOut, cv::_OutputArray(lum)},
        {"A/cv::_InputOutputArray@[cv::UMat]Ref", &um, kInOut, cv::_InputOutputArray(lum)},
        {"A/cv::_InputArray@[cv::cuda::GpuMat]ConstRef", &gm, kIn, cv::_InputArray(lgm)},
        {"A/cv::_OutputArray@[cv::cuda::GpuMat]Ref", &gm, kOut, cv::_OutputArray(lgm)},
        {"A/cv::_InputOutputArray@[cv::cuda::GpuMat]Ref", &gm, kInOut, cv::_InputOutputArray(lgm)},
        {"A/cv::_InputArray@[" + kVecMat + "]ConstRef", &mats, kIn, cv::_InputArray(lmats)},
        {"A/cv::_OutputArray@[" + kVecMat + "]Ref", &mats, kOut, cv::_OutputArray(lmats)},
        {"A/cv::_InputOutputArray@[" + kVecMat + "]Ref", &mats, kInOut, cv::_InputOutputArray(lmats)},
        {"A/cv::_InputArray@[" + kVecUMat + "]ConstRef", &umats, kIn, cv::_InputArray(lumats)},
        {"A/cv::_OutputArray@[" + kVecUMat + "]Ref", &umats, kOut, cv::_OutputArray(lumats)},
        {"A/cv::_InputOutputArray@[" + kVecUMat + "]Ref", &umats, kInOut, cv::_InputOutputArray(lumats)},
        {"A/cv::_InputArray@[" + kVecGpuMat + "]ConstRef", &gmats, kIn, cv::_InputArray(lgmats)},
        {"A/cv::_OutputArray@[" + kVecGpuMat + "]Ref", &gmats, kOut, cv::_OutputArray(lgmats)},
        {"A/cv::_InputOutputArray@[" + kVecGpuMat + "]ConstRef", &gmats, kInOut,
         cv::_InputOutputArray(static_cast<const std::vector<cv::cuda::GpuMat>&>(lgmats))},
        {"A/cv::_InputArray@[" + kVecBool + "]ConstRef", &bools, kIn, cv::_InputArray(lbools)},
        {"A/cv::_InputArray@[cv::Matx<double, 4, 1>]ConstRef", &mx, kIn, cv::_InputArray(lmx)},
        {"A/cv::_InputArray@[cv::Matx<double, 4, 1>]ConstRef", &v4, kIn, cv::_InputArray(lmx)},
        {"A/cv::_InputArray@[cv::Matx<double, 4, 1>]ConstRef", &sc, kIn, cv::_InputArray(lmx)},
    };
    expectConstructions(o, cases);
    // OpenCV treats a double as a one-by-one matrix of fixed size, so unlike the proxies over
    // matrices this one stores a size, 1 by 1, and expectProxy compares it.
    const HArray num = f64(number);
    expectProxy(o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {&num}), kIn, cv::_InputArray(number));
    EXPECT_EQ(flagsOf(o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {&num})), -1056833530);
    // The empty proxies.
    expectProxy(o.make("cv::_InputArray", "A/cv::_InputArray"), kIn, cv::_InputArray());
    // All three empty proxies are of the same kind, none, but each class puts its own access mode
    // in the flags. The expected proxy therefore has to be of the matching class.
    expectProxy(o.make("cv::_OutputArray", "A/cv::_OutputArray"), kOut, cv::_OutputArray());
    expectProxy(o.make("cv::_InputOutputArray", "A/cv::_InputOutputArray"), kInOut, cv::_InputOutputArray());
}

// Builds two proxies over one vector through different keys, which shows that the marks come from
// the construction key and not from the target.
TEST_F(Proxies, FixedSizeAndTypeMarksOfTheOutputProxies) {
    Owned o;
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& gmats = o.keepArray("cv::cuda::GpuMat", make("V/cv::cuda::GpuMat/createBySize", {&none}));
    const HArray& m = denseMatrix<unsigned char>(o, 2, 2, ramp<unsigned char>(4));
    // The ConstRef key: the vector may not be resized or retyped through this proxy, so both marks
    // are expected to be 1.
    const HArray& fixed =
        o.make("cv::_InputOutputArray", "A/cv::_InputOutputArray@[" + kVecGpuMat + "]ConstRef", {&gmats});
    // The Ref key over the same vector leaves both marks at 0. The marks are kept per proxy, so
    // the fixed one built just before has no effect here.
    const HArray& open = o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + kVecGpuMat + "]Ref", {&gmats});
    const HArray& overMat = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&m});
    // Has no target, so needed answers 0. Library functions ask this to find out whether the
    // caller wants an optional output at all.
    const HArray& empty = o.make("cv::_OutputArray", "A/cv::_OutputArray");
    struct Case {
        const HArray* proxy;
        long long fixedSize, fixedType, needed;
    };
    for (const Case& c : std::vector<Case>{{&fixed, 1, 1, 1}, {&open, 0, 0, 1}, {&overMat, 0, 0, 1}, {&empty, 0, 0, 0}}) {
        EXPECT_EQ(intResult("MF/cv::_OutputArray/fixedSize#[bool]", {c.proxy}), c.fixedSize);
        EXPECT_EQ(intResult("MF/cv::_OutputArray/fixedType#[bool]", {c.proxy}), c.fixedType);
        EXPECT_EQ(intResult("MF/cv::_OutputArray/needed#[bool]", {c.proxy}), c.needed);
    }
    // The cast undoes the sign: the signed answer is -1022558208, and adding 2 to the power of 32
    // gives the value written here.
    EXPECT_EQ(static_cast<std::uint32_t>(flagsOf(fixed)), 3272409088u);
}

TEST_F(Proxies, CopiesKeepTheSourcesFlagsAndTarget) {
    Owned o;
    const HArray& m = denseMatrix<unsigned char>(o, 2, 3, ramp<unsigned char>(6));
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&m});
    const HArray& inout = o.make("cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::Mat]Ref", {&m});
    // Copying an output proxy as an input proxy changes the class and nothing else. The flags
    // remain those of the output proxy and do not become what a proxy built directly as an input
    // would have.
    const HArray& inFromOut = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::_InputArray]ConstRef", {&out});
    EXPECT_EQ(readHandle(inFromOut).classID, kIn);
    EXPECT_EQ(flagsOf(inFromOut), 33619968);
    // The same step one level up: an in-out proxy is taken where an output proxy is expected, and
    // the result is of class output while its flags stay those of the in-out source.
    const HArray& outFromInout = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::_OutputArray]ConstRef", {&inout});
    EXPECT_EQ(readHandle(outFromInout).classID, kOut);
    EXPECT_EQ(flagsOf(outFromInout), flagsOf(inout));
    const HArray& inoutCopy =
        o.make("cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::_InputOutputArray]ConstRef", {&inout});
    EXPECT_EQ(flagsOf(inoutCopy), flagsOf(inout));
    // Copies go from a derived class to its base and not back: an output proxy cannot become an
    // in-out one.
    expectError(call("A/cv::_InputOutputArray@[cv::_InputOutputArray]ConstRef", {&out}), kInterface, kAccessViolation);
    // The source here was itself copied from an output proxy and still carries its flags, yet it
    // is refused: the class recorded in the handle decides, not the flags or the target.
    expectError(call("A/cv::_OutputArray@[cv::_OutputArray]ConstRef", {&inFromOut}), kInterface, kAccessViolation);
    // All copies designate the same matrix.
    for (const HArray* p : {&out, &inout, &outFromInout, &inoutCopy}) {
        // Without an index the call asks for the whole target, which is the matrix object itself,
        // so its address must be that of the matrix handle.
        const HArray ref = make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {p});
        EXPECT_EQ(readHandle(ref).address, readHandle(m).address);
        // A reference has no holder. The matrix still belongs to the handle it was made with, and
        // nothing has to be released for this one.
        EXPECT_EQ(readHandle(ref).sharedPtrAddress, 0u);
    }
    // Two proxies over one matrix are two objects; releasing one leaves the other.
    HArray second = make("A/cv::_OutputArray@[cv::Mat]Ref", {&m});
    EXPECT_NE(readHandle(second).address, readHandle(out).address);
    // Released by hand, because the point is what remains afterwards: the first proxy must still
    // answer that it has a target.
    release("cv::_OutputArray", second);
    EXPECT_EQ(intResult("MF/cv::_OutputArray/needed#[bool]", {&out}), 1);
}

TEST_F(Proxies, ConstructionRefusesTargetsOfOtherKinds) {
    Owned o;
    const HArray& m = denseMatrix<float>(o, 2, 2, ramp<float>(4));
    // A typed matrix of another element type. cv::Mat_<float> and cv::Mat_<double> are unrelated
    // classes, so this one is refused under the double key although its shape would do.
    const HArray& fl = o.make("cv::Mat_<float>", "A/cv::Mat_<float>@[int],[int]", {lit(i64(2)), lit(i64(2))});
    const HArray& um = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]", {});
    const HArray two = i64row({2, 2});
    // Two sizes make a 2 by 2 buffer. It holds matrices just as a vector does, but there is no
    // std::vector for a proxy to refer to.
    const HArray& buffer = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&two}));
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& umats = o.keepArray("cv::UMat", make("V/cv::UMat/createBySize", {&none}));
    const HArray intNumber = i64(2);
    struct Case {
        std::string key;
        const HArray* input;
        const char* id;
        const char* message;
    };
    // Three sorts of refusal. A handle of a wrong class is an access violation, and that includes
    // a plain cv::Mat where cv::Mat_<double> is wanted, although the reverse is accepted. A
    // container that is not the expected vector is a mismatch. An integer where a double is wanted
    // is a type error of the host, not converted.
    const std::vector<Case> cases = {
        {"A/cv::_OutputArray@[cv::Mat]Ref", &um, kInterface, kAccessViolation},
        {"A/cv::_InputArray@[cv::Mat_<double>]ConstRef", &fl, kInterface, kAccessViolation},
        {"A/cv::_InputArray@[cv::Mat_<double>]ConstRef", &m, kInterface, kAccessViolation},
        {"A/cv::_InputArray@[cv::_InputArray]ConstRef", &m, kInterface, kAccessViolation},
        {"A/cv::_InputArray@[cv::UMat]ConstRef", &m, kInterface, kAccessViolation},
        {"A/cv::_InputArray@[" + kVecMat + "]ConstRef", &buffer, kInterface, errors::kContainerMismatch},
        {"A/cv::_OutputArray@[" + kVecMat + "]Ref", &umats, kInterface, errors::kContainerMismatch},
        {"A/cv::_InputArray@[double]ConstRef", &intNumber, kHostError, kWrongType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        expectError(call(c.key, {c.input}), c.id, c.message);
    }
    // Carries the right class but no object, so the class check has nothing to object to and the
    // refusal must come from the null check.
    const HArray nothing = nullHandle(classid::of<cv::Mat>);
    for (const char* key : {"A/cv::_InputArray@[cv::Mat]ConstRef", "A/cv::_OutputArray@[cv::Mat]Ref",
                            "A/cv::_InputOutputArray@[cv::Mat]Ref"})
        expectError(call(key, {&nothing}), kInterface, errors::kNullObject);
    const HArray noProxy = nullHandle(kIn);
    expectError(call("A/cv::_InputArray@[cv::_InputArray]ConstRef", {&noProxy}), kInterface, errors::kNullObject);
    // Other input counts make nothing.
    expectSilent(call("A/cv::_OutputArray", {&m}));
    // Too few inputs, then too many. Neither raises an error, so a host that miscounts notices it
    // by the missing result.
    expectSilent(call("A/cv::_OutputArray@[cv::Mat]Ref", {}));
    expectSilent(call("A/cv::_InputArray@[cv::Mat]ConstRef", {&m, &m}));
}

TEST_F(Proxies, ReleaseTakesOnlyTheHoldersOfItsClass) {
    Owned o;
    const HArray& m = denseMatrix<float>(o, 2, 2, ramp<float>(4));
    // These two are kept out of the Owned because the test releases them itself, after trying the
    // wrong keys on them.
    HArray out = make("A/cv::_OutputArray@[cv::Mat]Ref", {&m});
    HArray inout = make("A/cv::_InputOutputArray@[cv::Mat]Ref", {&m});
    // Release is stricter than parameter passing: an output proxy is accepted as an input
    // parameter, but the release key of the input class refuses it. The holder is tied to the
    // exact class.
    expectError(call("D/cv::_InputArray", {&out}), kInterface, kAccessViolation);
    expectError(call("D/cv::_OutputArray", {&inout}), kInterface, kAccessViolation);
    // Succeeds only if the refused releases above left both holders as they were.
    release("cv::_OutputArray", out);
    release("cv::_InputOutputArray", inout);
    // The library's empty proxy comes without a holder; releasing it frees nothing.
    const HArray empty = make("F/cv::noArray#[cv::_InputOutputArray]ConstRef");
    // The holder's class is filled in although there is no holder, so a zero holder address is
    // what tells such a handle from an owning one. OpenCV returns a reference to one shared empty
    // object here.
    const auto f = readHandle(empty);
    EXPECT_EQ(f.classID, kInOut);
    EXPECT_EQ(f.sharedPtrAddress, 0u);
    EXPECT_EQ(f.sharedPtrClassID, kInOut + 1);
    expectSilent(call("D/cv::_InputOutputArray", {&empty}));
    // The same handle is used after its release went through, which shows that the shared object
    // is still there.
    EXPECT_EQ(intResult("MF/cv::_OutputArray/needed#[bool]", {&empty}), 0);
    EXPECT_EQ(kindOf(empty), 0);
    // The matrix is untouched by every release.
    EXPECT_EQ(elementsOf<float>(m), ramp<float>(4));
}

// ---- which handles each kind of parameter takes ----------------------------------------------

TEST_F(Proxies, EachProxyParameterTakesItsClassAndTheDerivedOnes) {
    Owned o;
    const HArray& m = denseMatrix<float>(o, 2, 3, ramp<float>(6, 1.0f));
    const HArray& dst = o.make("cv::Mat", "A/cv::Mat");
    const HArray& in = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&m});
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&dst});
    const HArray& inout = o.make("cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::Mat]Ref", {&dst});
    // An in-out proxy without a target. By its class it may stand wherever an input proxy is
    // accepted.
    const HArray empty = make("F/cv::noArray#[cv::_InputOutputArray]ConstRef");
    const std::string copyTo = "MF/cv::_InputArray/copyTo@[cv::_OutputArray]ConstRef#[void]";
    const std::string setTo =
        "MF/cv::_OutputArray/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
    // Input parameters: all three classes; output parameters: output and in-out.
    for (const HArray* source : {&in, &out, &inout, &empty}) expectSilent(call(copyTo, {source, &out}));
    // The empty proxy was the last source in the loop above, and copying from an empty proxy
    // releases the destination. The elements checked next can therefore come from this call alone,
    // which makes it a real test of the in-out proxy as an output.
    expectSilent(call(copyTo, {&in, &inout}));
    EXPECT_EQ(elementsOf<float>(dst), ramp<float>(6, 1.0f));
    expectError(call(copyTo, {&in, &in}), kInterface, kAccessViolation);
    // In C++ a matrix converts to a proxy by itself. Through the interface it does not: the host
    // has to build the proxy first.
    expectError(call(copyTo, {&m, &out}), kInterface, kAccessViolation);
    // Here the object of the call is the wrong one: setTo belongs to the output proxy, and an
    // input proxy does not qualify.
    expectError(call(setTo, {&in, &in}), kInterface, kAccessViolation);
    const HArray noProxy = nullHandle(kIn);
    expectError(call(copyTo, {&noProxy, &out}), kInterface, errors::kNullObject);
    // The null handle names the input class, which an output parameter would refuse. The expected
    // answer is nevertheless the null error, so that check has to come before the one on the
    // class.
    expectError(call(copyTo, {&in, &noProxy}), kInterface, errors::kNullObject);
    const HArray numeric = f64(1.0);
    // A plain number is not a handle at all, so the complaint is the host's type error and not an
    // access violation.
    expectError(call(copyTo, {&numeric, &out}), kHostError, kWrongType);
    // An in-out parameter takes only an in-out proxy.
    const HArray& other = o.make("cv::Mat", "A/cv::Mat");
    const HArray& otherOut = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&other});
    const HArray& otherInOut = o.make("cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::Mat]Ref", {&other});
    // The copy key serves as the example because its parameter is an in-out proxy.
    const std::string swapKey = "A/cv::_InputOutputArray@[cv::_InputOutputArray]ConstRef";
    expectError(call(swapKey, {&otherOut}), kInterface, kAccessViolation);
    // The one accepted case gives a new proxy that no Owned holds, so it is released at once.
    release("cv::_InputOutputArray", make(swapKey, {&otherInOut}));
}

TEST_F(Proxies, FreeFunctionsReadAndWriteThroughProxies) {
    Owned o;
    const std::vector<float> a = {1, 2, 3, 4, 5, 6}, b = {0.5f, -1, 2, 8, 0, 3};
    const HArray& ma = denseMatrix<float>(o, 2, 3, a);
    const HArray& mb = denseMatrix<float>(o, 2, 3, b);
    const HArray& sum = o.make("cv::Mat", "A/cv::Mat");
    const HArray& pa = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&ma});
    const HArray& pb = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&mb});
    const HArray& ps = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&sum});
    // The last two parameters, mask and result type, are left out in the calls below and take
    // OpenCV's defaults: no mask, and the type of the inputs.
    const std::string add =
        "F/cv::add@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]"
        "ConstRef,[int]#[void]";
    expectSilent(call(add, {&pa, &pb, &ps}));
    cv::Mat expected;
    cv::add(cvMatrix<float>(2, 3, a), cvMatrix<float>(2, 3, b), expected);
    EXPECT_EQ(elementsOf<float>(sum), elementsOf<float>(expected));
    // A proxy sees its matrix as it is at each call.
    const HArray& pnum = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(2.5))});
    // The number is added to every element, so the first becomes 1 + 2.5 = 3.5. The output proxy
    // is the one from the first sum, and the matrix behind it now holds the second result.
    expectSilent(call(add, {&pa, &pnum, &ps}));
    cv::add(cvMatrix<float>(2, 3, a), 2.5, expected);
    EXPECT_EQ(elementsOf<float>(sum), elementsOf<float>(expected));
    // Wrong order: input 1 must be an input proxy, input 2 an output one.
    expectError(call(add, {&pa, &pb, &pa}), kInterface, kAccessViolation);
}

// The image library's functions through proxies over every form of target
// the typical requests use, each compared with OpenCV on the same values.
TEST_F(Proxies, FunctionsThroughProxiesOverMatricesVectorsAndNumbers) {
    Owned o;
    // Six parameters; the calls below pass four. The second deviation and the border mode fall
    // back on OpenCV's defaults, as they do in the direct calls they are compared with.
    const std::string blur = "F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],"
                             "[double],[double],[int]#[void]";
    const HArray& k3 = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {lit(i64(3)), lit(i64(3))});
    const std::vector<float> values = ramp<float>(24, 1);
    // a matrix of three channels
    const HArray& flat = denseMatrix<float>(o, 2, 12, values);
    // Turns 2 by 12 single values into 2 by 4 pixels of three channels, so the first pixel is (1,
    // 2, 3). The row count is left out, which keeps the two rows.
    const HArray& colour = o.make("cv::Mat", "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&flat, lit(i64(3))});
    const cv::Mat lcolour = cvMatrix<float>(2, 12, values).reshape(3);
    const HArray& in = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&colour});
    const HArray& dst = o.make("cv::Mat", "A/cv::Mat");
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&dst});
    expectSilent(call(blur, {&in, &out, &k3, lit(f64(1.2))}));
    cv::Mat expected;
    cv::GaussianBlur(lcolour, expected, cv::Size(3, 3), 1.2);
    // Read through the address in the handle. The blur gives the matrix new storage, but the
    // cv::Mat object the handle names stays where it was.
    const cv::Mat& blurred = *reinterpret_cast<const cv::Mat*>(readHandle(dst).address);
    // Stops the test on a mismatch, because the next line reads the elements as floats and would
    // mean nothing for another type.
    ASSERT_EQ(blurred.type(), expected.type());
    EXPECT_EQ(elementsOf<float>(blurred.reshape(1)), elementsOf<float>(expected.reshape(1)));
    // split into a host-side array of matrices, through a proxy over its vector
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& planes = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&none}));
    // The vector is empty at this point. The split resizes it through the proxy to one matrix per
    // channel, three here.
    const HArray& outPlanes = o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + kVecMat + "]Ref", {&planes});
    expectSilent(call("F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&in, &outPlanes}));
    std::vector<cv::Mat> lplanes;
    cv::split(lcolour, lplanes);
    // The size is asked for anew: the host's own array still describes the vector as it was when
    // it was made.
    EXPECT_EQ(readContainer(make("V/cv::Mat/updateQDA", {&planes})).dimensions, std::vector<std::int64_t>{3});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(elementsOf<float>(make("V/cv::Mat/getElem", {&planes, lit(i64(i))})), elementsOf<float>(lplanes[i]));
    // a fixed-size vector of four numbers
    const HArray& sc = o.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double],[double],[double],[double]",
                              {lit(f64(1)), lit(f64(4)), lit(f64(9)), lit(f64(16))});
    const HArray& inVec = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Matx<double, 4, 1>]ConstRef", {&sc});
    // Goes into the same output proxy as the colour image. The destination was a float matrix and
    // becomes a four-by-one matrix of doubles, which the proxy allows because it fixes neither
    // size nor type.
    expectSilent(call(blur, {&inVec, &out, &k3, lit(f64(0.8))}));
    cv::GaussianBlur(cv::Matx<double, 4, 1>(1, 4, 9, 16), expected, cv::Size(3, 3), 0.8);
    EXPECT_EQ(elementsOf<double>(dst), elementsOf<double>(expected));
    // a number; used again after other proxies came and went, and written
    // through a matrix taken out of it
    const HArray& num = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(2.5))});
    expectSilent(call(blur, {&num, &out, &k3, lit(f64(1))}));
    cv::GaussianBlur(cv::Mat(1, 1, CV_64F, cv::Scalar(2.5)), expected, cv::Size(3, 3), 1);
    EXPECT_EQ(elementsOf<double>(dst), elementsOf<double>(expected));
    // Makes and releases four more number proxies, holding 100 to 103. Had the first proxy shared
    // its storage with later ones, or kept only a pointer to the host's input, the next check
    // might read one of these instead of 2.5.
    for (int i = 0; i < 4; ++i) {
        const HArray p = make("A/cv::_InputArray@[double]ConstRef", {lit(f64(100 + i))});
        release("cv::_InputArray", p);
    }
    EXPECT_EQ(elementsOf<double>(o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&num})),
              std::vector<double>{2.5});
    // This matrix lies over the number kept in the proxy and is no copy of it. Writing 9 through
    // it therefore changes what the proxy gives from then on, which the last check reads through a
    // fresh matrix.
    const HArray& overNumber = o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&num});
    const HArray& nine = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(9))});
    release("cv::Mat", make("MF/cv::Mat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]Ref",
                            {&overNumber, &nine}));
    EXPECT_EQ(elementsOf<double>(o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&num})),
              std::vector<double>{9});
}

// ---- input proxy queries ----------------------------------------------------------------------

TEST_F(Proxies, QueriesAnswerAsTheLibrarysOwnProxy) {
    Owned o;
    const HArray& m = denseMatrix<float>(o, 4, 5, ramp<float>(20));
    // Columns 1 and 2 of a 4 by 5 matrix: 4 by 2, not continuous, and a submatrix. With four-byte
    // floats it starts 4 bytes into the data and keeps the parent's step of 20 bytes, so offset
    // and step have answers other than the trivial ones.
    const HArray& view = o.make("cv::Mat", "MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {&m, lit(i64(1)), lit(i64(3))});
    const HArray sizes = HArray::numeric<long long>({2}, {1, 1});
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&sizes}));
    expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(0)), &m}));
    expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(1)), &view}));
    const HArray bits = HArray::numeric<bool>({true, false, true, true}, {1, 4});
    const HArray& bools = o.keepArray("bool", make("V/bool/createByData", {&bits}));
    const HArray& num = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(-3.5))});

    // Unlike in the construction tests, these must match the host's objects in shape, type and
    // layout, because the queries read the target and not just the flags.
    cv::Mat lm = cvMatrix<float>(4, 5, ramp<float>(20));
    cv::Mat lview = lm.colRange(1, 3);
    std::vector<cv::Mat> lmats = {lm, lview};
    std::vector<bool> lbools = {true, false, true, true};
    double lnum = -3.5;
    struct Case {
        std::string name;
        // Refers to the entry that the Owned returned. It has to remain valid while the proxies of
        // the later cases are being made.
        const HArray& proxy;
        cv::_InputArray expected;
        // The indexes tried on each indexed query: -1 means the target as a whole, 0 and up an
        // element of a vector. The 0 on the single matrix is deliberate: OpenCV's dims takes
        // nothing but a negative index there and throws, so the error side of expectAnswer is used
        // as well.
        std::vector<int> indexes;
    };
    const std::vector<Case> cases = {
        {"matrix", o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&m}), cv::_InputArray(lm), {-1, 0}},
        {"view", o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&view}), cv::_InputArray(lview),
         {-1}},
        {"matrices", o.make("cv::_InputArray", "A/cv::_InputArray@[" + kVecMat + "]ConstRef", {&mats}),
         cv::_InputArray(lmats), {-1, 0, 1}},
        {"bools", o.make("cv::_InputArray", "A/cv::_InputArray@[" + kVecBool + "]ConstRef", {&bools}),
         cv::_InputArray(lbools), {-1}},
        {"number", num, cv::_InputArray(lnum), {-1}},
    };
    const std::string q = "MF/cv::_InputArray/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::_InputArray& e = c.expected;
        // The queries without an index. One answer per kind is enough, and most are 0 for any
        // given proxy, so a key bound to the wrong method shows up in one case or another.
        expectAnswer(q + "kind#[cv::_InputArray::KindFlag]", {&c.proxy}, [&] { return e.kind(); });
        expectAnswer(q + "empty#[bool]", {&c.proxy}, [&] { return e.empty(); });
        expectAnswer(q + "isMat#[bool]", {&c.proxy}, [&] { return e.isMat(); });
        expectAnswer(q + "isUMat#[bool]", {&c.proxy}, [&] { return e.isUMat(); });
        expectAnswer(q + "isMatVector#[bool]", {&c.proxy}, [&] { return e.isMatVector(); });
        expectAnswer(q + "isUMatVector#[bool]", {&c.proxy}, [&] { return e.isUMatVector(); });
        expectAnswer(q + "isMatx#[bool]", {&c.proxy}, [&] { return e.isMatx(); });
        expectAnswer(q + "isVector#[bool]", {&c.proxy}, [&] { return e.isVector(); });
        expectAnswer(q + "isGpuMat#[bool]", {&c.proxy}, [&] { return e.isGpuMat(); });
        expectAnswer(q + "isGpuMatVector#[bool]", {&c.proxy}, [&] { return e.isGpuMatVector(); });
        // Each indexed query is compared at every index of the case, whether OpenCV answers or
        // throws.
        for (int i : c.indexes) {
            SCOPED_TRACE(i);
            const HArray hi = i64(i);
            const std::vector<const HArray*> in = {&c.proxy, &hi};
            expectAnswer(q + "dims@[int]#[int]", in, [&] { return e.dims(i); });
            expectAnswer(q + "rows@[int]#[int]", in, [&] { return e.rows(i); });
            expectAnswer(q + "cols@[int]#[int]", in, [&] { return e.cols(i); });
            expectAnswer(q + "total@[int]#[unsigned long]", in, [&] { return e.total(i); });
            expectAnswer(q + "type@[int]#[int]", in, [&] { return e.type(i); });
            expectAnswer(q + "depth@[int]#[int]", in, [&] { return e.depth(i); });
            expectAnswer(q + "channels@[int]#[int]", in, [&] { return e.channels(i); });
            expectAnswer(q + "isContinuous@[int]#[bool]", in, [&] { return e.isContinuous(i); });
            expectAnswer(q + "isSubmatrix@[int]#[bool]", in, [&] { return e.isSubmatrix(i); });
            expectAnswer(q + "offset@[int]#[unsigned long]", in, [&] { return e.offset(i); });
            expectAnswer(q + "step@[int]#[unsigned long]", in, [&] { return e.step(i); });
            // The size comes back as a handle and not as a number, so expectAnswer cannot be used.
            // The same two-way comparison is written out here.
            std::string sizeError;
            cv::Size expectedSize;
            try {
                expectedSize = e.size(i);
            } catch (const cv::Exception& ex) {
                sizeError = ex.err;
            }
            const auto r = call(q + "size@[int]#[cv::Size_<int>]", in);
            if (!sizeError.empty()) {
                expectError(r, kStd, sizeError);
            } else {
                // There is a handle to read and release only when the library answered; the error
                // branch has none.
                const HArray s = one(r);
                EXPECT_EQ(intResult("DM/?get/cv::Size_<int>/width", {&s}), expectedSize.width);
                EXPECT_EQ(intResult("DM/?get/cv::Size_<int>/height", {&s}), expectedSize.height);
                release("cv::Size_<int>", s);
            }
        }
        // The index parameter defaults to -1.
        EXPECT_EQ(intResult(q + "dims@[int]#[int]", {&c.proxy}), e.dims(-1));
        EXPECT_EQ(intResult(q + "total@[int]#[unsigned long]", {&c.proxy}), static_cast<long long>(e.total()));
    }
    // An index past a vector's end is the library's error.
    const HArray& pm = cases[2].proxy;
    // The vector holds two matrices, so 0 and 1 are its elements and 2 is the first index past the
    // end.
    expectError(call(q + "rows@[int]#[int]", {&pm, lit(i64(2))}), kStd, "");
    const HArray& other = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&view});
    // The view is 4 by 2. Another proxy over the same view has the same size, while the 4 by 5
    // matrix it was cut from does not.
    EXPECT_EQ(intResult(q + "sameSize@[cv::_InputArray]ConstRef#[bool]", {&cases[1].proxy, &other}), 1);
    EXPECT_EQ(intResult(q + "sameSize@[cv::_InputArray]ConstRef#[bool]", {&cases[0].proxy, &other}), 0);
    // Other input counts answer nothing.
    expectSilent(call(q + "dims@[int]#[int]", {}));
    expectSilent(call(q + "dims@[int]#[int]", {&pm, lit(i64(0)), lit(i64(0))}));
    expectSilent(call(q + "kind#[cv::_InputArray::KindFlag]", {&pm, &pm}));
}

// ---- extraction --------------------------------------------------------------------------------

TEST_F(Proxies, GetMatSharesTheProxiedMatrixesElements) {
    Owned o;
    const HArray& m = denseMatrix<int>(o, 3, 3, ramp<int>(9));
    const HArray& p = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&m});
    const HArray& whole = o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&p});
    const HArray& again = o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&p, lit(i64(-1))});
    // A non-negative index on a matrix picks a row: row 1 of the numbers 0 to 8 in three columns
    // is 3, 4, 5.
    const HArray& row = o.make("cv::Mat", "MF/cv::_InputArray/getMat_@[int]#[cv::Mat]", {&p, lit(i64(1))});
    EXPECT_EQ(elementsOf<int>(whole), ramp<int>(9));
    EXPECT_EQ(elementsOf<int>(again), ramp<int>(9));
    EXPECT_EQ(elementsOf<int>(row), (std::vector<int>{3, 4, 5}));
    // A matrix taken out with getMat is a new object with a holder of its own, unlike the
    // reference getMatRef gives, whose holder address is zero.
    const auto h = readHandle(whole);
    EXPECT_EQ(h.classID, classid::of<cv::Mat>);
    EXPECT_NE(h.sharedPtrAddress, 0u);
    // Writes show in the proxied matrix; the elements outlive it.
    const HArray& seven = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(7))});
    // The row shares its elements with the matrix, so setting it to 7 turns 3, 4, 5 into 7, 7, 7
    // there. The call returns a reference handle, which is released at once.
    release("cv::Mat", make("MF/cv::Mat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]Ref", {&row, &seven}));
    EXPECT_EQ(elementsOf<int>(m), (std::vector<int>{0, 1, 2, 7, 7, 7, 6, 7, 8}));
    // The proxy still refers to the matrix at this point, but what is checked next is the matrix
    // taken out earlier, with the 7s still in place.
    o.releaseNow(m);
    EXPECT_EQ(elementsOf<int>(whole), (std::vector<int>{0, 1, 2, 7, 7, 7, 6, 7, 8}));
}

TEST_F(Proxies, GetMatVectorAndGetUMatVectorFillLibrarySideVectors) {
    Owned o;
    const HArray& m = denseMatrix<unsigned char>(o, 3, 2, ramp<unsigned char>(6));
    const HArray& p = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&m});
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&none}));
    // A matrix is handed out row by row: 3 rows of 2 make a vector of three matrices, and the
    // empty vector passed in is resized to hold them.
    expectSilent(call("MF/cv::_InputArray/getMatVector@[" + kVecMat + "]Ref#[void]", {&p, &mats}));
    const HArray fresh = make("V/cv::Mat/updateQDA", {&mats});
    EXPECT_EQ(readContainer(fresh).dimensions, std::vector<std::int64_t>{3});
    for (int i = 0; i < 3; ++i) {
        const HArray e = make("V/cv::Mat/getElem", {&mats, lit(i64(i))});
        // Row i holds 2i and 2i + 1, so row 2 is 4, 5.
        EXPECT_EQ(elementsOf<unsigned char>(e), (std::vector<unsigned char>{static_cast<unsigned char>(2 * i),
                                                                            static_cast<unsigned char>(2 * i + 1)}));
    }
    const HArray& umats = o.keepArray("cv::UMat", make("V/cv::UMat/createBySize", {&none}));
    // The device-side counterpart does not split into rows: the same matrix arrives as a single
    // element that holds all six values.
    expectSilent(call("MF/cv::_InputArray/getUMatVector@[" + kVecUMat + "]Ref#[void]", {&p, &umats}));
    EXPECT_EQ(readContainer(make("V/cv::UMat/updateQDA", {&umats})).dimensions, std::vector<std::int64_t>{1});
    const HArray u0 = make("V/cv::UMat/getElem", {&umats, lit(i64(0))});
    const HArray& back = o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]", {&u0, lit(i64(cv::ACCESS_READ))});
    EXPECT_EQ(elementsOf<unsigned char>(back), ramp<unsigned char>(6));
    // The vector keys need a vector; a buffer designates none.
    const HArray two = i64row({1, 2});
    const HArray& buffer = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&two}));
    expectError(call("MF/cv::_InputArray/getMatVector@[" + kVecMat + "]Ref#[void]", {&p, &buffer}), kInterface,
                errors::kContainerMismatch);
    // With the vector missing the call does nothing and reports no error, as with other input
    // counts.
    expectSilent(call("MF/cv::_InputArray/getMatVector@[" + kVecMat + "]Ref#[void]", {&p}));
}

TEST_F(Proxies, MatricesOfAFixedSizeVectorAndANumber) {
    Owned o;
    const HArray a = f64(1), b2 = f64(2), c3 = f64(3), d4 = f64(4);
    const HArray& sc = o.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double],[double],[double],[double]",
                              {&a, &b2, &c3, &d4});
    const HArray& p = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Matx<double, 4, 1>]ConstRef", {&sc});
    // cv::Size takes the width first, so four rows of one column are written as (1, 4).
    EXPECT_EQ(szOf(p), cv::Size(1, 4));
    EXPECT_EQ(intResult("MF/cv::_InputArray/isVector#[bool]", {&p}), 1);
    const HArray& m = o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&p});
    EXPECT_EQ(elementsOf<double>(m), (std::vector<double>{1, 2, 3, 4}));
    const HArray& num = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(2.5))});
    EXPECT_EQ(kindOf(num), cv::_InputArray::MATX);
    // A single number passes as a vector because a fixed-size target counts as one when either of
    // its sides is at most 1.
    EXPECT_EQ(intResult("MF/cv::_InputArray/isVector#[bool]", {&num}), 1);
    EXPECT_EQ(elementsOf<double>(o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&num})),
              std::vector<double>{2.5});
    // The number goes to a device-side matrix and is read back through a dense one, which covers
    // both directions.
    const HArray& u = o.make("cv::UMat", "MF/cv::_InputArray/getUMat@[int]#[cv::UMat]", {&num});
    EXPECT_EQ(elementsOf<double>(o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]",
                                        {&u, lit(i64(cv::ACCESS_READ))})),
              std::vector<double>{2.5});
    const HArray& copy = o.make("cv::Mat", "A/cv::Mat");
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&copy});
    expectSilent(call("MF/cv::_InputArray/copyTo@[cv::_OutputArray]ConstRef#[void]", {&p, &out}));
    EXPECT_EQ(elementsOf<double>(copy), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(Proxies, MatrixExpressionsAreEvaluatedByTheProxy) {
    Owned o;
    const std::vector<float> values = {1, -2, 3, 4};
    const HArray& m = denseMatrix<float>(o, 2, 2, values);
    // Nothing is computed yet: the expression only records the operation and its operand.
    const HArray& expr = o.make("cv::MatExpr", "F/cv::abs@[cv::Mat]ConstRef#[cv::MatExpr]", {&m});
    const HArray& p = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::MatExpr]ConstRef", {&expr});
    cv::MatExpr lexpr = cv::abs(cvMatrix<float>(2, 2, values));
    // Has to be built before lexpr.op is read further down. Building the proxy replaces the
    // expression by the identity over its result, and the operation object of that state is what
    // the host's expression is compared with.
    const cv::_InputArray lp(lexpr);
    EXPECT_EQ(flagsOf(p), lp.getFlags());
    EXPECT_EQ(elementsOf<float>(o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&p})),
              (std::vector<float>{1, 2, 3, 4}));
    // Building the proxy evaluated the host's expression in place, as OpenCV's
    // own proxy does: it is now the identity expression of its result.
    EXPECT_EQ(readHandle(make("DM/?get/cv::MatExpr/op", {&expr})).address, reinterpret_cast<std::uint64_t>(lexpr.op));
    // The first operand now holds the evaluated matrix: the -2 of the input has become 2.
    EXPECT_EQ(elementsOf<float>(make("DM/?get/cv::MatExpr/a", {&expr})), (std::vector<float>{1, 2, 3, 4}));
    // An expression without an operation object cannot evaluate itself.
    const HArray& empty = o.make("cv::MatExpr", "A/cv::MatExpr");
    expectRefused(call("A/cv::_InputArray@[cv::MatExpr]ConstRef", {&empty}), kInvalidArgument);
    // The check above covers the error identifier; this one fixes the whole text, which has to
    // name the input, its class and what is missing.
    reasontable::expectExactly({{"A/cv::_InputArray@[cv::MatExpr]ConstRef",
                                 {&empty},
                                 "InvalidArgument: input 0 (cv::MatExpr) is an expression without an operation object "
                                 "(as the default constructor makes it), through which it would evaluate itself; an "
                                 "expression needs one, as the library's operations make it"}});
}

// ---- output proxy operations -------------------------------------------------------------------

TEST_F(Proxies, OutputProxiesCreateFillAndReplaceTheirTarget) {
    Owned o;
    const HArray& dst = o.make("cv::Mat", "A/cv::Mat");
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&dst});
    const std::string op = "MF/cv::_OutputArray/";
    const std::string create4 = op + "create@[int],[int],[int],[int],[bool],[cv::_OutputArray::DepthMask]#[void]";
    expectSilent(call(create4, {&out, lit(i64(2)), lit(i64(3)), lit(i64(CV_32F))}));
    // The same request with every parameter given, seven inputs counting the proxy. The matrix
    // already has this shape and type, so it stays as it is.
    expectSilent(call(create4, {&out, lit(i64(2)), lit(i64(3)), lit(i64(CV_32F)), lit(i64(-1)), lit(i64(0)), lit(i64(0))}));
    EXPECT_EQ(intResult("DM/?get/cv::Mat/rows", {&dst}), 2);
    EXPECT_EQ(intResult("MF/cv::Mat/type#[int]", {&dst}), CV_32F);
    // The element type has no default, so three inputs are too few and nothing is created.
    expectSilent(call(create4, {&out, lit(i64(2)), lit(i64(3))}));
    // Eight inputs, one too many. Had the call gone through, type 0 would have replaced the
    // floats, and the check for six values of 1.25 below would fail.
    expectSilent(call(create4, {&out, lit(i64(2)), lit(i64(3)), lit(i64(0)), lit(i64(0)), lit(i64(0)), lit(i64(0)), lit(i64(0))}));
    // The right count again, but the depth mask is a double where an integer is wanted. Even the
    // last, optional parameter is checked for its type.
    expectError(call(create4, {&out, lit(i64(2)), lit(i64(3)), lit(i64(CV_32F)), lit(i64(-1)), lit(i64(0)), lit(f64(96))}), kHostError,
                kWrongType);
    const HArray& value = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(1.25))});
    expectSilent(call(op + "setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]", {&out, &value}));
    EXPECT_EQ(elementsOf<float>(dst), std::vector<float>(6, 1.25f));
    // Width 4 and height 1, hence 4 columns and 1 row in the checks that follow.
    const HArray& sz = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {lit(i64(4)), lit(i64(1))});
    expectSilent(call(op + "create@[cv::Size_<int>],[int],[int],[bool],[cv::_OutputArray::DepthMask]#[void]",
                      {&out, &sz, lit(i64(CV_8U))}));
    EXPECT_EQ(intResult("DM/?get/cv::Mat/cols", {&dst}), 4);
    EXPECT_EQ(intResult("DM/?get/cv::Mat/rows", {&dst}), 1);
    const HArray& src = denseMatrix<unsigned char>(o, 2, 2, ramp<unsigned char>(4, 9));
    expectSilent(call(op + "assign@[cv::Mat]ConstRef#[void]", {&out, &src}));
    EXPECT_EQ(elementsOf<unsigned char>(dst), ramp<unsigned char>(4, 9));
    const HArray& srcProxy = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&src});
    const HArray& other = o.make("cv::Mat", "A/cv::Mat");
    const HArray& otherOut = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&other});
    // Takes the shape from the source and the type from its own parameter: the source is 2 by 2
    // bytes, the result 2 by 2 doubles.
    expectSilent(call(op + "createSameSize@[cv::_InputArray]ConstRef,[int]#[void]", {&otherOut, &srcProxy, lit(i64(CV_64F))}));
    EXPECT_EQ(intResult("MF/cv::Mat/type#[int]", {&other}), CV_64F);
    EXPECT_EQ(intResult("DM/?get/cv::Mat/rows", {&other}), 2);
    const HArray& moved = denseMatrix<int>(o, 1, 3, {5, 6, 7});
    // Gives the target the 1 by 3 integers in place of the 2 by 2 doubles: the proxy puts up with
    // a change of both shape and type.
    expectSilent(call(op + "move@[cv::Mat]Ref#[void]", {&otherOut, &moved}));
    EXPECT_EQ(elementsOf<int>(other), (std::vector<int>{5, 6, 7}));
    // Empties the matrix behind the proxy and not the proxy or the handle, so the matrix can still
    // be asked whether it is empty.
    expectSilent(call(op + "release#[void]", {&otherOut}));
    EXPECT_EQ(intResult("MF/cv::Mat/empty#[bool]", {&other}), 1);
    // Getters of another kind, and an input proxy as the object, are refused.
    expectError(call(op + "getUMatRef@[int]#[cv::UMat]Ref", {&out}), kStd, "");
    expectError(call(op + "getGpuMatRef#[cv::cuda::GpuMat]Ref", {&out}), kStd, "");
    expectError(call(op + "needed#[bool]", {&value}), kInterface, kAccessViolation);
}

// The output proxy of the dense matrix key over a typed matrix does not fix
// the element type: a library function writing through it gives the matrix
// the element type it writes, as OpenCV's own proxy over a cv::Mat does. The
// typed matrix's element queries keep answering their constants.
TEST_F(Proxies, OutputProxyOfTheDenseKeyOverATypedMatrixMayChangeItsType) {
    Owned o;
    const HArray& typed = o.make("cv::Mat_<double>", "A/cv::Mat_<double>@[int],[int]", {lit(i64(2)), lit(i64(2))});
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&typed});
    cv::Mat_<double> ownTarget(2, 2);
    // The cast again selects OpenCV's constructor for a plain cv::Mat; the one for cv::Mat_ would
    // fix the type.
    EXPECT_EQ(flagsOf(out), cv::_OutputArray(static_cast<cv::Mat&>(ownTarget)).getFlags());
    const HArray& src = denseMatrix<unsigned char>(o, 2, 2, ramp<unsigned char>(4, 3));
    const HArray& in = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&src});
    // The source holds bytes and the target doubles. As the proxy does not fix the type, the copy
    // reallocates the target as bytes instead of failing.
    expectSilent(call("MF/cv::_InputArray/copyTo@[cv::_OutputArray]ConstRef#[void]", {&in, &out}));
    EXPECT_EQ(intResult("MF/cv::Mat/type#[int]", {&typed}), CV_8U);
    // The typed class answers from its template argument, not from the matrix header, so it still
    // says double while the line above reads the real type, bytes. Code that picks an element type
    // from this query would misread such a matrix.
    EXPECT_EQ(intResult("MF/cv::Mat_<double>/type#[int]", {&typed}), CV_64F);
    EXPECT_EQ(elementsOf<unsigned char>(typed), ramp<unsigned char>(4, 3));
}

TEST_F(Proxies, OutputProxiesOverVectorsFillTheVectorInPlace) {
    Owned o;
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&none}));
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + kVecMat + "]Ref", {&mats});
    // A three-channel matrix split into three planes.
    const HArray pixels = HArray::numeric<unsigned char>({1, 2, 3, 4, 5, 6}, {1, 2, 3});
    const HArray img = make("A/nuImage3D<unsigned char>@[unsigned char]ConstPtr,[int],[int],[int]", {&pixels});
    // A 1 by 2 image whose channels hold (1, 2), (3, 4) and (5, 6), which is why plane 2 is
    // expected to be 5, 6.
    const HArray& rgb = o.keep("cv::Mat", make("MF/nuImage3D<unsigned char>/getVal#[cv::Mat]", {&img}));
    release("nuImage3D<unsigned char>", img);
    const HArray& in = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&rgb});
    expectSilent(call("F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&in, &out}));
    // The split has put three matrices in the vector, yet the host's array still shows the empty
    // size it was made with. Sizes reach the host through the array that updateQDA returns.
    EXPECT_EQ(readContainer(mats).dimensions, std::vector<std::int64_t>{});
    EXPECT_EQ(readContainer(make("V/cv::Mat/updateQDA", {&mats})).dimensions, std::vector<std::int64_t>{3});
    const HArray plane = make("V/cv::Mat/getElem", {&mats, lit(i64(2))});
    EXPECT_EQ(elementsOf<unsigned char>(plane), (std::vector<unsigned char>{5, 6}));
    // The reference from the proxy and the element taken from the array name the same object in
    // the vector, so the addresses are equal, not just the contents.
    const HArray ref = make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&out, lit(i64(2))});
    EXPECT_EQ(readHandle(ref).address, readHandle(plane).address);
    // The accelerator vector a proxy designates comes back as the same array.
    const HArray& gmats = o.keepArray("cv::cuda::GpuMat", make("V/cv::cuda::GpuMat/createBySize", {lit(i64row({2}))}));
    const HArray& gout = o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + kVecGpuMat + "]Ref", {&gmats});
    const HArray vec = make("MF/cv::_OutputArray/getGpuMatVecRef#[" + kVecGpuMat + "]Ref", {&gout});
    const auto f = readContainer(vec);
    // The same vector and not a copy: a change made through either array is a change to the one
    // vector.
    EXPECT_EQ(f.address, readContainer(gmats).address);
    EXPECT_EQ(f.addressType, 0u);
    EXPECT_EQ(f.classID, classid::array<cv::cuda::GpuMat>);
    EXPECT_EQ(f.dimensions, std::vector<std::int64_t>{2});
    // The host-side array keeps its ownership: it is deleted through its own container.
}

}  // namespace QX_UNIT
}  // namespace
