// The optical-flow keys (dense interface, variational refinement, DIS,
// Farneback, sparse interface, pyramidal Lucas-Kanade), driven through the
// interface library and compared with the image library called directly.
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/video.hpp>

#include "common/algorithms.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/onethread.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace algotest;

// One set of names for the interfaces, their cv::Ptr wrappers and the BasePtr adaptors.
// EveryKeyOfTheseClassesIsServed pins the number that expectServed returns for this set, so the
// two change together.
const std::set<std::string> kClasses = {
    "cv::DenseOpticalFlow", "cv::VariationalRefinement", "cv::Ptr<cv::VariationalRefinement>",
    "BasePtr<cv::VariationalRefinement>", "cv::DISOpticalFlow", "cv::Ptr<cv::DISOpticalFlow>",
    "BasePtr<cv::DISOpticalFlow>", "cv::FarnebackOpticalFlow", "cv::Ptr<cv::FarnebackOpticalFlow>",
    "BasePtr<cv::FarnebackOpticalFlow>", "cv::SparseOpticalFlow", "cv::SparsePyrLKOpticalFlow",
    "cv::Ptr<cv::SparsePyrLKOpticalFlow>", "BasePtr<cv::SparsePyrLKOpticalFlow>"};

// The key belongs to the base class and is called on the handles of all the dense methods. The
// object's handle goes first in the inputs, followed by the arguments in the order listed here.
const char* const kCalc =
    "MF/cv::DenseOpticalFlow/calc@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]";
const char* const kDisCreate = "MF/static/cv::DISOpticalFlow/create@[int]#[cv::Ptr<cv::DISOpticalFlow>]";
// getBasePtr turns the handle of a cv::Ptr into a handle of the object it points to. That second
// handle only borrows the object, so the tests keep the Ptr's handle until they are done with it.
const char* const kDisBase =
    "MF/static/BasePtr<cv::DISOpticalFlow>/getBasePtr@[cv::Ptr<cv::DISOpticalFlow>]#[cv::DISOpticalFlow]Ptr";
const char* const kFbCreate =
    "MF/static/cv::FarnebackOpticalFlow/create@[int],[double],[bool],[int],[int],[int],[double],[int]#[cv::Ptr<cv::FarnebackOpticalFlow>]";
const char* const kFbBase =
    "MF/static/BasePtr<cv::FarnebackOpticalFlow>/getBasePtr@[cv::Ptr<cv::FarnebackOpticalFlow>]#[cv::FarnebackOpticalFlow]Ptr";
const char* const kVrCreate = "MF/static/cv::VariationalRefinement/create#[cv::Ptr<cv::VariationalRefinement>]";
const char* const kVrBase =
    "MF/static/BasePtr<cv::VariationalRefinement>/getBasePtr@[cv::Ptr<cv::VariationalRefinement>]#[cv::VariationalRefinement]Ptr";
const char* const kLkCreate =
    "MF/static/cv::SparsePyrLKOpticalFlow/create@[cv::Size_<int>],[int],[cv::TermCriteria],[int],[double]#[cv::Ptr<cv::SparsePyrLKOpticalFlow>]";
const char* const kLkBase =
    "MF/static/BasePtr<cv::SparsePyrLKOpticalFlow>/getBasePtr@[cv::Ptr<cv::SparsePyrLKOpticalFlow>]#[cv::SparsePyrLKOpticalFlow]Ptr";
// The last argument, the error output, may be left out: the tracking test calls this key with six
// and with seven inputs, the object included.
const char* const kSparseCalc =
    "MF/cv::SparseOpticalFlow/calc@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";

class Flow : public libtest::OneThreadTest {
protected:
    // The images are 48 rows by 64 columns, so (63, 47) is the last pixel in the x, y order of the
    // points used below. Both are const, so the direct library calls see the same pixels as the
    // keys.
    const cv::Mat first = texture(48, 64, 3), second = shifted(first, 1.5, -1);
};

// call takes pointers, so this collects the address of each value; they point into the caller's
// vector, which outlives the call. It suits calls expected to give exactly one result, such as the
// factories.
HArray calls(const char* key, const std::vector<HArray>& values) {
    std::vector<const HArray*> inputs;
    for (const HArray& v : values) inputs.push_back(&v);
    return one(call(key, inputs));
}

TEST_F(Flow, EveryKeyOfTheseClassesIsServed) { EXPECT_EQ(served::expectServed(kClasses), 128u); }

TEST_F(Flow, DenseFlowOfEachMethodMatchesTheLibrary) {
    struct Case {
        const char* what;
        const char* create;
        std::vector<HArray> args;
        const char* base;
        const char* ptrClass;
        std::uint32_t id;
        cv::Ptr<cv::DenseOpticalFlow> reference;
        // When set, calc gets a zero-filled flow of the image size. Otherwise it gets an empty
        // matrix, which the method allocates itself.
        bool startFromZero;  // the refinement refines the flow given in
    };
    std::vector<Case> cases;
    // With no arguments the key has to fill in the preset itself, and the reference uses the
    // library's own default, so a differing default shows up as a differing flow.
    cases.push_back({"DIS, default preset",
                     kDisCreate,
                     {},
                     kDisBase,
                     "cv::Ptr<cv::DISOpticalFlow>",
                     classid::of<cv::DISOpticalFlow>,
                     cv::DISOpticalFlow::create(),
                     false});
    cases.push_back({"DIS, medium preset",
                     kDisCreate,
                     {},
                     kDisBase,
                     "cv::Ptr<cv::DISOpticalFlow>",
                     classid::of<cv::DISOpticalFlow>,
                     cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM),
                     false});
    // 2 is the value of PRESET_MEDIUM, which the reference above names by its enumerator.
    cases.back().args.push_back(i64(2));
    cases.push_back({"Farneback, defaults",
                     kFbCreate,
                     {},
                     kFbBase,
                     "cv::Ptr<cv::FarnebackOpticalFlow>",
                     classid::of<cv::FarnebackOpticalFlow>,
                     cv::FarnebackOpticalFlow::create(),
                     false});
    cases.push_back({"Farneback, three arguments",
                     kFbCreate,
                     {},
                     kFbBase,
                     "cv::Ptr<cv::FarnebackOpticalFlow>",
                     classid::of<cv::FarnebackOpticalFlow>,
                     cv::FarnebackOpticalFlow::create(3, 0.25, true),
                     false});
    cases.back().args.push_back(i64(3));
    cases.back().args.push_back(f64(0.25));
    // The third parameter is a bool, and any nonzero integer has to count as true: 2 here matches
    // the true given to the reference.
    cases.back().args.push_back(i64(2));
    cases.push_back({"variational refinement",
                     kVrCreate,
                     {},
                     kVrBase,
                     "cv::Ptr<cv::VariationalRefinement>",
                     classid::of<cv::VariationalRefinement>,
                     cv::VariationalRefinement::create(),
                     true});
    for (Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Two steps give the object: the factory returns a handle that owns a cv::Ptr, and the
        // base key borrows the object behind it. calc accepts only the second kind.
        HArray ptr = calls(k.create, k.args);
        HArray algo = one(call(k.base, {&ptr}));
        EXPECT_EQ(readHandle(algo).classID, k.id);
        cv::Mat flow = k.startFromZero ? cv::Mat::zeros(first.size(), CV_32FC2) : cv::Mat();
        // clone gives the reference its own buffer. Plain assignment would share the pixels, and
        // the refinement, which updates its flow in place, would then start its second run from
        // the result of the first.
        cv::Mat reference = flow.clone();
        Proxies p;
        HArray a = p.in(first), b = p.in(second), f = p.io(flow);
        // The result arrives through the proxy in flow itself, so the call is expected to return
        // nothing and report nothing.
        expectSilent(call(kCalc, {&algo, &a, &b, &f}));
        k.reference->calc(first, second, reference);
        EXPECT_TRUE(sameMat(flow, reference));
        const bool isDis = k.id == classid::of<cv::DISOpticalFlow>;
        // DIS is left out because a calc after its collectGarbage is refused, and more calc calls
        // on the same object follow. DenseFlowParametersThatWouldCrashAreRefused covers that
        // order.
        if (!isDis) expectSilent(call("MF/cv::DenseOpticalFlow/collectGarbage#[void]", {&algo}));
        // Without the flow the input count fits no form of the key, and such a call does nothing
        // rather than report an error.
        expectSilent(call(kCalc, {&algo, &a, &b}));
        HArray out = p.out(flow);
        // The flow is an input and output argument, so a proxy made for output only is refused
        // even though it wraps the same matrix.
        expectError(call(kCalc, {&algo, &a, &b, &out}), kInterface, kAccessViolation);
        // The handle of the cv::Ptr is not a handle of the object it holds, so passing it as the
        // object is refused as well.
        expectError(call(kCalc, {&ptr, &a, &b, &f}), kInterface, kAccessViolation);
        // The borrowed handle owns nothing.
        release("cv::DenseOpticalFlow", algo);
        // Asking again after the release must give the very same handle, which shows that the
        // object is still there and still held by the Ptr.
        EXPECT_EQ(readHandle(one(call(k.base, {&ptr}))), readHandle(algo));
        release(k.ptrClass, ptr);
    }
}

TEST_F(Flow, PointerAndAdaptorKeysOfEachMethod) {
    // These are the four classes of kClasses that have Ptr and BasePtr entries; the dense and
    // sparse base interfaces have none.
    expectPointerKeys<cv::VariationalRefinement>("cv::VariationalRefinement", pointerIdsOf<cv::VariationalRefinement>(),
                                                 cv::VariationalRefinement::create());
    expectPointerKeys<cv::DISOpticalFlow>("cv::DISOpticalFlow", pointerIdsOf<cv::DISOpticalFlow>(),
                                          cv::DISOpticalFlow::create());
    expectPointerKeys<cv::FarnebackOpticalFlow>("cv::FarnebackOpticalFlow", pointerIdsOf<cv::FarnebackOpticalFlow>(),
                                                cv::FarnebackOpticalFlow::create());
    expectPointerKeys<cv::SparsePyrLKOpticalFlow>(
        "cv::SparsePyrLKOpticalFlow", pointerIdsOf<cv::SparsePyrLKOpticalFlow>(), cv::SparsePyrLKOpticalFlow::create());
}

TEST_F(Flow, RefinementOfSeparateComponentsMatchesTheLibrary) {
    HArray ptr = calls(kVrCreate, {});
    HArray vr = one(call(kVrBase, {&ptr}));
    // 4294967297 is 2^32 + 1. Converting to int keeps the low 32 bits, so the setter stores 1, as
    // the getter shows below.
    HArray omega = f64(1.7), sor = i64(4294967297LL);
    expectSilent(call("MF/cv::VariationalRefinement/setOmega@[float]#[void]", {&vr, &omega}));
    // The setter narrows to float, and the float nearest to 1.7 is 1.7000000476837158 when read
    // back as a double. Comparing with 1.7 would fail.
    EXPECT_EQ(realOf(call("MF/cv::VariationalRefinement/getOmega#[float]", {&vr})), 1.7000000476837158);
    expectSilent(call("MF/cv::VariationalRefinement/setSorIterations@[int]#[void]", {&vr, &sor}));
    EXPECT_EQ(intOf(call("MF/cv::VariationalRefinement/getSorIterations#[int]", {&vr})), 1);
    // Each component is a single-channel float matrix, and the clones give the four of them
    // separate buffers, so the reference run cannot touch the results of the key.
    cv::Mat u = cv::Mat::zeros(first.size(), CV_32F), v = u.clone(), refU = u.clone(), refV = u.clone();
    Proxies p;
    // inOnly wraps the same matrix as hu but only as an input. The last call of this test needs it
    // to show that the kind of proxy decides, not the matrix.
    HArray a = p.in(first), b = p.in(second), hu = p.io(u), hv = p.io(v), inOnly = p.in(u);
    const char* calcUV = "MF/cv::VariationalRefinement/calcUV@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]";
    expectSilent(call(calcUV, {&vr, &a, &b, &hu, &hv}));
    cv::Ptr<cv::VariationalRefinement> reference = cv::VariationalRefinement::create();
    // The reference takes the values the key's object ended up with: 1.7 as a float and one
    // iteration, not the numbers that were passed in.
    reference->setOmega(1.7f);
    reference->setSorIterations(1);
    reference->calcUV(first, second, refU, refV);
    EXPECT_TRUE(sameMat(u, refU));
    EXPECT_TRUE(sameMat(v, refV));
    // A missing second component is a wrong input count, so nothing happens; an input-only proxy
    // in the place of the first component is an error.
    expectSilent(call(calcUV, {&vr, &a, &b, &hu}));
    expectError(call(calcUV, {&vr, &a, &b, &inOnly, &hv}), kInterface, kAccessViolation);
    release("cv::Ptr<cv::VariationalRefinement>", ptr);
}

TEST_F(Flow, ParametersRoundTrip) {
    HArray dp = calls(kDisCreate, {}), fp = calls(kFbCreate, {});
    HArray dis = one(call(kDisBase, {&dp})), fb = one(call(kFbBase, {&fp}));
    struct Case {
        // Points at dis or fb in the enclosing test. The loop below compares this address with
        // &dis to find the Ptr handle that goes with the object.
        const HArray* object;
        std::string cls, name, type;
        HArray value;
        // A double holds every expected value exactly, INT_MIN included, so one field serves the
        // int, bool and real parameters; the first two are cast back before comparing.
        double expected;
    };
    std::vector<Case> cases;
    auto add = [&](const HArray* o, std::string cls, std::string name, std::string type, HArray v, double e) {
        cases.push_back({o, std::move(cls), std::move(name), std::move(type), std::move(v), e});
    };
    // Again 2^32 + 1, of which the low 32 bits leave 1.
    add(&dis, "cv::DISOpticalFlow", "FinestScale", "int", i64(4294967297LL), 1);
    add(&dis, "cv::DISOpticalFlow", "PatchSize", "int", i64(12), 12);
    // 2147483648 is 2^31, one more than the largest int, and wraps to INT_MIN. The setter stores
    // it without complaint; it is calc that refuses such a stride.
    add(&dis, "cv::DISOpticalFlow", "PatchStride", "int", i64(2147483648LL), INT_MIN);
    add(&dis, "cv::DISOpticalFlow", "GradientDescentIterations", "int", i64(-1), -1);
    add(&dis, "cv::DISOpticalFlow", "VariationalRefinementIterations", "int", i64(3), 3);
    // 0.10000000149011612 is the float nearest to 0.1. The next two values, 2.5 and 7, are exact
    // in float and come back unchanged.
    add(&dis, "cv::DISOpticalFlow", "VariationalRefinementAlpha", "float", f64(0.1), 0.10000000149011612);
    add(&dis, "cv::DISOpticalFlow", "VariationalRefinementDelta", "float", f64(2.5), 2.5);
    add(&dis, "cv::DISOpticalFlow", "VariationalRefinementGamma", "float", f64(7), 7);
    // A bool comes back as 0 or 1, so 2 is read back as 1.
    add(&dis, "cv::DISOpticalFlow", "UseMeanNormalization", "bool", i64(2), 1);
    add(&dis, "cv::DISOpticalFlow", "UseSpatialPropagation", "bool", i64(0), 0);
    add(&fb, "cv::FarnebackOpticalFlow", "NumLevels", "int", i64(4), 4);
    // Farneback's scale is a double, so 0.3 survives the round trip without the rounding that the
    // float parameters show.
    add(&fb, "cv::FarnebackOpticalFlow", "PyrScale", "double", f64(0.3), 0.3);
    add(&fb, "cv::FarnebackOpticalFlow", "FastPyramids", "bool", i64(2), 1);
    add(&fb, "cv::FarnebackOpticalFlow", "WinSize", "int", i64(4294967297LL), 1);
    add(&fb, "cv::FarnebackOpticalFlow", "NumIters", "int", i64(7), 7);
    add(&fb, "cv::FarnebackOpticalFlow", "PolyN", "int", i64(7), 7);
    add(&fb, "cv::FarnebackOpticalFlow", "PolySigma", "double", f64(1.5), 1.5);
    add(&fb, "cv::FarnebackOpticalFlow", "Flags", "int", i64(256), 256);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls + "::" + k.name);
        // The key names are put together from the table. For the first entry this gives
        // MF/cv::DISOpticalFlow/setFinestScale@[int]#[void].
        const std::string set = "MF/" + k.cls + "/set" + k.name + "@[" + k.type + "]#[void]";
        const std::string get = "MF/" + k.cls + "/get" + k.name + "#[" + k.type + "]";
        expectSilent(call(set, {k.object, &k.value}));
        const testhost::CallResult r = call(get, {k.object});
        if (k.type == "int" || k.type == "bool")
            EXPECT_EQ(intOf(r), static_cast<long long>(k.expected));
        else
            EXPECT_EQ(realOf(r), k.expected);
        // One input too many for the getter and one too few for the setter: both calls do nothing
        // and report nothing.
        expectSilent(call(get, {k.object, k.object}));
        expectSilent(call(set, {k.object}));
        // The handle is converted first: a pointer handle with a value of the
        // wrong type reports the handle.
        HArray wrong = k.type == "int" || k.type == "bool" ? f64(1) : i64(1);
        // Both inputs are wrong here, the handle and the value. Only an interface error proves
        // that the handle was looked at first, since the value alone gives the host error of the
        // next line.
        expectError(call(set, {k.object == &dis ? &dp : &fp, &wrong}), kInterface, kAccessViolation);
        expectError(call(set, {k.object, &wrong}), kHostError, kWrongType);
    }
    // Factory counts outside the table do nothing; a wrong type makes nothing.
    expectSilent(call(kDisCreate, {&dis, &dis}));
    // The object is not part of a factory call, and the Farneback factory has eight parameters, so
    // nine inputs are one too many.
    std::vector<HArray> nine(9, i64(1));
    std::vector<const HArray*> inputs;
    for (const HArray& h : nine) inputs.push_back(&h);
    expectSilent(call(kFbCreate, inputs));
    // The factory's second parameter, the scale, is a double. An integer array is not converted to
    // it, even though 1 would be a usable number.
    HArray n3 = i64(3), intScale = i64(1);
    expectError(call(kFbCreate, {&n3, &intScale}), kHostError, kWrongType);
    cv::FarnebackOpticalFlow& direct = objectOf<cv::FarnebackOpticalFlow>(fb);
    // Reads the C++ object behind the handle without going through a key. It still holds the 7 set
    // in the loop, so the setter reached the real object and the refused calls after it changed
    // nothing.
    EXPECT_EQ(direct.getPolyN(), 7);
    release("cv::Ptr<cv::DISOpticalFlow>", dp);
    release("cv::Ptr<cv::FarnebackOpticalFlow>", fp);
}

TEST_F(Flow, DenseFlowParametersThatWouldCrashAreRefused) {
    struct Case {
        const char* what;
        bool farneback;
        // Runs on the C++ object itself, before calc is called through its key.
        std::function<void(cv::DenseOpticalFlow&)> configure;
        bool nanInitialFlow;
        cv::Size size = {};  // of the images, when not the fixture's
        // Cases that give no text of their own check only for this general refusal; the others
        // spell out the message.
        const char* refusal = kInvalidArgument;
    };
    // Wraps a function on the concrete class as one on the base class, so that one table holds
    // both methods. The cast is to a reference and throws std::bad_cast on a mismatch, so each
    // case's farneback flag must agree with the wrapper it uses.
    auto dis = [](std::function<void(cv::DISOpticalFlow&)> f) {
        return [f](cv::DenseOpticalFlow& a) { f(dynamic_cast<cv::DISOpticalFlow&>(a)); };
    };
    auto fb = [](std::function<void(cv::FarnebackOpticalFlow&)> f) {
        return [f](cv::DenseOpticalFlow& a) { f(dynamic_cast<cv::FarnebackOpticalFlow&>(a)); };
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Several values sit at a limit. 46341 squared is 2147488281, just over the int maximum of
    // 2147483647, while 46340 squared is 2147395600 and still fits. At level 3 a 200x20 image has
    // shrunk by 8 to 25x2, lower than a patch of 8. A stride of 13 over patches of 8 leaves pixels
    // between them that no patch covers.
    const std::vector<Case> cases = {
        {"DIS patch size 0", false, dis([](auto& d) { d.setPatchSize(0); }), false, {},
         "InvalidArgument: the patch size of DISOpticalFlow is 0, which calc divides by"},
        {"DIS patch stride 0", false, dis([](auto& d) { d.setPatchStride(0); }), false, {},
         "InvalidArgument: the patch stride 0 of DISOpticalFlow lies outside 1 to its patch size 8: calc divides by it, "
         "and pixels no patch covers get NaN flow"},
        {"DIS most negative stride", false, dis([](auto& d) { d.setPatchStride(INT_MIN); }), false},
        {"DIS stride larger than the patch", false, dis([](auto& d) { d.setPatchSize(8); d.setPatchStride(13); d.setFinestScale(0); }), false},
        {"DIS negative finest scale", false, dis([](auto& d) { d.setFinestScale(-1); }), false, {},
         "InvalidArgument: the finest scale -1 of DISOpticalFlow is negative: calc indexes its levels by it"},
        {"DIS refinement weight NaN", false, dis([nan](auto& d) { d.setVariationalRefinementAlpha(nan); }), false, {},
         "InvalidArgument: the variational refinement's alpha nan of DISOpticalFlow lies outside -1e+30 to 1e+30: its "
         "float arithmetic then gives NaN flow, which calc uses as pixel indices"},
        {"DIS refinement weight infinite", false, dis([inf](auto& d) { d.setVariationalRefinementDelta(inf); }), false},
        {"DIS refinement weight overflowing", false, dis([](auto& d) { d.setVariationalRefinementGamma(1e36f); }), false},
        {"DIS NaN in the initial flow", false, dis([](auto&) {}), true, {},
         "InvalidArgument: the initial flow holds NaN at row 0, column 0: DISOpticalFlow uses its vectors as pixel indices"},
        {"DIS coarsest level past the refinement table", false, dis([](auto& d) { d.setFinestScale(9); }), false,
         cv::Size(20480, 1024),
         "InvalidArgument: the 20480x1024 images give DISOpticalFlow a coarsest level of 10, past its 10 refinement levels"},
        // The scales the method selects from the width leave a coarsest level
        // lower than the patch.
        {"DIS coarsest level lower than the patch", false, dis([](auto& d) { d.setFinestScale(2); }), false,
         cv::Size(200, 20),
         "InvalidArgument: the coarsest pyramid level of the 200x20 images, level 3 of 25x2, is smaller than "
         "DISOpticalFlow's patch size 8, whose reads then leave the level"},
        {"DIS selected patch taller than the coarsest level", false, dis([](auto& d) { d.setPatchSize(16); d.setPatchStride(4); d.setFinestScale(1); }), false,
         cv::Size(100, 30)},
        {"Farneback window overflowing", true, fb([](auto& f) { f.setWinSize(858993459); }), false, {},
         "InvalidArgument: polyN 5 and winSize 858993459 over images 64 wide pass the int range of Farneback's row "
         "buffer sizes, which then come out too small"},
        {"Farneback negative window", true, fb([](auto& f) { f.setWinSize(-5); }), false, {},
         "InvalidArgument: winSize -5 is negative: Farneback's box averaging offsets before its column sums by half the "
         "window"},
        {"Farneback window -2", true, fb([](auto& f) { f.setWinSize(-2); }), false},
        {"Farneback negative Gaussian window", true, fb([](auto& f) { f.setWinSize(-100); f.setFlags(cv::OPTFLOW_FARNEBACK_GAUSSIAN); }), false},
        {"Farneback neighbourhood overflowing", true, fb([](auto& f) { f.setPolyN(858993459); }), false},
        {"Farneback negative neighbourhood overflowing", true, fb([](auto& f) { f.setPolyN(-429496729); }), false},
        {"Farneback neighbourhood whose squares overflow", true, fb([](auto& f) { f.setPolyN(46341); }), false, {},
         "InvalidArgument: polyN 46341 exceeds 46340: Farneback's Gaussian weights square the neighbourhood's offsets in "
         "int, which overflow"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The object, the images and the proxies are made inside the lambda, so each case starts
        // with a fresh object. The lambda returns true only if calc was refused in the expected
        // way.
        expectSurvives([&] {
            HArray ptr = k.farneback ? calls(kFbCreate, {}) : calls(kDisCreate, {});
            HArray algo = one(call(k.farneback ? kFbBase : kDisBase, {&ptr}));
            k.configure(objectOf<cv::DenseOpticalFlow>(algo));
            // Scalar(nan, 0) puts NaN in the x component of every vector, so the first one is
            // found at row 0, column 0, as the expected message says.
            cv::Mat flow = k.nanInitialFlow ? cv::Mat(first.size(), CV_32FC2, cv::Scalar(nan, 0)) : cv::Mat();
            // 20480x1024 is about 21 million pixels, so that case uses one flat image for both
            // frames instead of a texture and its shifted copy. The 200x20 and 100x30 cases stay
            // far below the limit.
            const bool large = k.size.area() > 100000;
            const cv::Mat i0 = k.size.empty() ? first
                               : large        ? cv::Mat(k.size, CV_8UC1, cv::Scalar(7))
                                              : texture(k.size.height, k.size.width, 5);
            const cv::Mat i1 = k.size.empty() ? second : large ? i0 : shifted(i0, 1.5, -1);
            Proxies p;
            HArray a = p.in(i0), b = p.in(i1), f = p.io(flow);
            // The flow proxy is valid in every case, so a refusal comes from the configured
            // parameters, the image size or the NaN in the initial flow.
            return checks::refusedWith(call(kCalc, {&algo, &a, &b, &f}), k.refusal);
        });
    }
    // The DIS method's collectGarbage on a new object walks past its table;
    // after a computation it runs once, and a second one, or a computation
    // after it, would index the emptied table.
    const char* const kCollectedFresh =
        "InvalidArgument: collectGarbage of a DISOpticalFlow before any computation reads past its refinement table: it "
        "comes after a calc";
    // The two passes take the call orders apart: collectGarbage before any calc, and
    // collectGarbage after one.
    for (bool computedFirst : {false, true}) {
        SCOPED_TRACE(computedFirst ? "after a computation" : "on a new object");
        expectSurvives([&] {
            HArray ptr = calls(kDisCreate, {});
            HArray algo = one(call(kDisBase, {&ptr}));
            cv::Mat flow;
            Proxies p;
            HArray a = p.in(first), b = p.in(second), f = p.io(flow);
            const char* collect = "MF/cv::DenseOpticalFlow/collectGarbage#[void]";
            // Refusing twice and then computing shows that a refusal changes nothing: the object
            // still counts as new for the second collectGarbage, and its first calc works.
            if (!computedFirst)
                return checks::refusedWith(call(collect, {&algo}), kCollectedFresh) &&
                       checks::refusedWith(call(collect, {&algo}), kCollectedFresh) &&
                       call(kCalc, {&algo, &a, &b, &f}).errorCalls == 0;
            // The order of the operands is the test, since && evaluates them from left to right
            // and stops at the first false one: compute, collect, a second collect that is
            // refused, then a calc that is refused because the table is gone.
            return call(kCalc, {&algo, &a, &b, &f}).errorCalls == 0 && call(collect, {&algo}).errorCalls == 0 &&
                   checks::refusedWith(call(collect, {&algo}),
                                       "InvalidArgument: collectGarbage of a DISOpticalFlow a second time reads its "
                                       "emptied refinement table: it comes once after a calc") &&
                   checks::refusedWith(call(kCalc, {&algo, &a, &b, &f}),
                                       "InvalidArgument: calc of a DISOpticalFlow after its collectGarbage indexes the "
                                       "emptied refinement table: make a new object");
        });
    }
    // A computation that fails before it chooses its levels (on a flow over
    // matrices, which it cannot create) leaves a new object's levels past the
    // table: collectGarbage is still refused; after a computation it runs.
    expectSurvives([&] {
        HArray ptr = calls(kDisCreate, {});
        HArray algo = one(call(kDisBase, {&ptr}));
        std::vector<cv::Mat> flows;
        cv::Mat flow;
        Proxies p;
        // The flow argument wraps a vector of matrices here, while the method needs to create a
        // single matrix. f is the ordinary flow for the calc that succeeds afterwards.
        HArray a = p.in(first), b = p.in(second), uncreatable = p.io(flows), f = p.io(flow);
        const char* collect = "MF/cv::DenseOpticalFlow/collectGarbage#[void]";
        const auto failed = call(kCalc, {&algo, &a, &b, &uncreatable});
        // The failed calc must not count as a computation. If it did, the collectGarbage after it
        // would be let through instead of being refused as on a new object.
        return failed.errorCalls == 1 && failed.errorId == "std::exception" &&
               checks::refusedWith(call(collect, {&algo}), kCollectedFresh) &&
               call(kCalc, {&algo, &a, &b, &f}).errorCalls == 0 && call(collect, {&algo}).errorCalls == 0;
    });
    // Values the methods handle themselves pass through: a stride equal to
    // the patch, a finest scale the DIS method replaces, a negative Farneback
    // neighbourhood (the library's allocation error).
    HArray ptr = calls(kDisCreate, {});
    HArray algo = one(call(kDisBase, {&ptr}));
    cv::DISOpticalFlow& d = objectOf<cv::DISOpticalFlow>(algo);
    d.setPatchSize(8);
    // 8 is the upper end of the allowed strides, 1 to the patch size, so it must pass where 13 is
    // refused above.
    d.setPatchStride(8);
    // For the 64x48 images the method swaps this value for scales of its own. The same 9 is
    // refused above only with images so wide that the coarsest level passes the table.
    d.setFinestScale(9);
    cv::Ptr<cv::DISOpticalFlow> reference = cv::DISOpticalFlow::create();
    reference->setPatchSize(8);
    reference->setPatchStride(8);
    reference->setFinestScale(9);
    cv::Mat flow, refFlow;
    Proxies p;
    HArray a = p.in(first), b = p.in(second), f = p.io(flow);
    expectSilent(call(kCalc, {&algo, &a, &b, &f}));
    reference->calc(first, second, refFlow);
    // The reference is set up in the same way, so equal flows show that the checks let the values
    // through without altering them.
    EXPECT_TRUE(sameMat(flow, refFlow));
    release("cv::Ptr<cv::DISOpticalFlow>", ptr);
    HArray fp = calls(kFbCreate, {});
    HArray fbAlgo = one(call(kFbBase, {&fp}));
    // A small negative neighbourhood is left to the library, whose exception comes back as a
    // standard one. Only values that overflow, such as -429496729 above, are refused beforehand.
    objectOf<cv::FarnebackOpticalFlow>(fbAlgo).setPolyN(-1);
    cv::Mat fbFlow;
    HArray ff = p.io(fbFlow);
    expectError(call(kCalc, {&fbAlgo, &a, &b, &ff}), kStd, "");
    release("cv::Ptr<cv::FarnebackOpticalFlow>", fp);
}

TEST_F(Flow, PyramidalLucasKanadeFactoryAndTracking) {
    // Factory arguments: omitted ones take the library's defaults.
    const cv::Size window(15, 11);
    cv::TermCriteria criteria(cv::TermCriteria::COUNT, 12, 0.5);
    // Makes the handles of the window and the criteria, and later the variable whose changes are
    // followed. It is declared at the top of the test because those handles are used to its end.
    made::Pool o;
    HArray w = o.value(window), levels = i64(2), tc = o.value(criteria), flags = i64(0),
           eig = f64(1e-3);
    struct Case {
        std::vector<const HArray*> inputs;
        cv::Size window;
        int levels;
        cv::TermCriteria criteria;
        double eig;
    };
    // Written out rather than read from a library object, so the test also pins the defaults: 30
    // iterations or a change of 0.01.
    const cv::TermCriteria defaultCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.01);
    // Arguments can only be left out from the end. Each row gives a longer list than the one
    // before, and its expected values take the defaults for whatever is missing: with the window
    // alone, the levels stay 3 and the threshold 1e-4.
    const std::vector<Case> cases = {{{}, {21, 21}, 3, defaultCriteria, 1e-4},
                                     {{&w}, window, 3, defaultCriteria, 1e-4},
                                     {{&w, &levels, &tc}, window, 2, criteria, 1e-4},
                                     {{&w, &levels, &tc, &flags, &eig}, window, 2, criteria, 1e-3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.inputs.size());
        HArray ptr = one(call(kLkCreate, k.inputs));
        EXPECT_EQ(readHandle(ptr).classID, classid::of<cv::Ptr<cv::SparsePyrLKOpticalFlow>>);
        HArray lk = one(call(kLkBase, {&ptr}));
        EXPECT_EQ(readHandle(lk).classID, classid::of<cv::SparsePyrLKOpticalFlow>);
        HArray size = one(call("MF/cv::SparsePyrLKOpticalFlow/getWinSize#[cv::Size_<int>]", {&lk}));
        EXPECT_EQ(objectOf<cv::Size>(size), k.window);
        // The getter returns its size by value in a handle of its own, which has to be released
        // separately, as do the criteria below. lk is borrowed and goes with ptr.
        release("cv::Size_<int>", size);
        HArray crit = one(call("MF/cv::SparsePyrLKOpticalFlow/getTermCriteria#[cv::TermCriteria]", {&lk}));
        EXPECT_EQ(readHandle(crit).classID, kTermCriteria);
        const cv::TermCriteria got = objectOf<cv::TermCriteria>(crit);
        EXPECT_EQ(got.type, k.criteria.type);
        EXPECT_EQ(got.maxCount, k.criteria.maxCount);
        EXPECT_EQ(got.epsilon, k.criteria.epsilon);
        release("cv::TermCriteria", crit);
        EXPECT_EQ(intOf(call("MF/cv::SparsePyrLKOpticalFlow/getMaxLevel#[int]", {&lk})), k.levels);
        EXPECT_EQ(realOf(call("MF/cv::SparsePyrLKOpticalFlow/getMinEigThreshold#[double]", {&lk})), k.eig);
        release("cv::Ptr<cv::SparsePyrLKOpticalFlow>", ptr);
    }
    // The factory has five parameters, so six inputs are one too many and the call does nothing.
    std::vector<HArray> six(6, i64(1));
    std::vector<const HArray*> sixInputs;
    for (const HArray& h : six) sixInputs.push_back(&h);
    expectSilent(call(kLkCreate, sixInputs));

    // Tracking with and without the error output.
    HArray ptr = one(call(kLkCreate, {}));
    HArray lk = one(call(kLkBase, {&ptr}));
    // Wraps to 1 when converted to int, which is why the reference below uses a maximum level of
    // 1.
    HArray big = i64(4294967297LL);
    expectSilent(call("MF/cv::SparsePyrLKOpticalFlow/setMaxLevel@[int]#[void]", {&lk, &big}));
    cv::Ptr<cv::SparsePyrLKOpticalFlow> reference = cv::SparsePyrLKOpticalFlow::create();
    reference->setMaxLevel(1);
    const std::vector<cv::Point2f> points = {{20, 20}, {30, 25}, {40, 30}, {12, 33}};
    // n counts the inputs with the object: six are the object, two images, the points, the next
    // points and the status; the seventh is the error output.
    for (int n : {6, 7}) {
        SCOPED_TRACE(n);
        std::vector<cv::Point2f> next, refNext;
        std::vector<uchar> status, refStatus;
        std::vector<float> err, refErr;
        Proxies p;
        HArray a = p.in(first), b = p.in(second), pts = p.in(points), np = p.io(next), st = p.out(status),
               er = p.out(err);
        if (n == 6)
            expectSilent(call(kSparseCalc, {&lk, &a, &b, &pts, &np, &st}));
        else
            expectSilent(call(kSparseCalc, {&lk, &a, &b, &pts, &np, &st, &er}));
        if (n == 6)
            reference->calc(first, second, points, refNext, refStatus);
        else
            reference->calc(first, second, points, refNext, refStatus, refErr);
        EXPECT_EQ(next, refNext);
        EXPECT_EQ(status, refStatus);
        // With six inputs neither side is given an error output, so this compares two empty
        // vectors. With seven it compares the errors themselves.
        EXPECT_EQ(err, refErr);
        // Five inputs lack the status, which cannot be left out, so the call does nothing.
        expectSilent(call(kSparseCalc, {&lk, &a, &b, &pts, &np}));
        // The next points can carry an initial guess, so they are input and output, and a proxy
        // for output only is refused.
        HArray outOnly = p.out(next);
        expectError(call(kSparseCalc, {&lk, &a, &b, &pts, &outOnly, &st}), kInterface, kAccessViolation);
        expectError(call(kSparseCalc, {&ptr, &a, &b, &pts, &np, &st}), kInterface, kAccessViolation);
    }
    // setTermCriteria takes the handle's own criteria; later changes to it do not follow.
    auto [mh, mine] = o.variable(cv::TermCriteria(cv::TermCriteria::EPS, 0, 0.25));
    expectSilent(call("MF/cv::SparsePyrLKOpticalFlow/setTermCriteria@[cv::TermCriteria]Ref#[void]", {&lk, &mh}));
    // Changes the criteria behind the handle after the setter has run. The tracker has to keep the
    // 0.25 it was given, so it must hold a copy and not a reference.
    mine.epsilon = 9;
    EXPECT_EQ(objectOf<cv::SparsePyrLKOpticalFlow>(lk).getTermCriteria().epsilon, 0.25);
    // lk is released under its base class and then under its own, and is used again below. Neither
    // release may destroy the object, because the Ptr owns it; the check that ptr is not empty
    // relies on this.
    release("cv::SparseOpticalFlow", lk);
    release("cv::SparsePyrLKOpticalFlow", lk);
    // The constructor expects a shared_ptr, but lk is a handle of the tracker itself. The result
    // is an empty Ptr, not a second owner of the same object.
    HArray fromShared = one(call("A/cv::Ptr<cv::SparsePyrLKOpticalFlow>@[std::__1::shared_ptr<cv::SparsePyrLKOpticalFlow>]ConstRef", {&lk}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::SparsePyrLKOpticalFlow>/empty#[bool]", {&fromShared})), 1);
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::SparsePyrLKOpticalFlow>/empty#[bool]", {&ptr})), 0);
    release("cv::Ptr<cv::SparsePyrLKOpticalFlow>", fromShared);
    release("cv::Ptr<cv::SparsePyrLKOpticalFlow>", ptr);
}

TEST_F(Flow, PyramidalLucasKanadeOnPyramidsMatchesTheLibrary) {
    // Pyramids the library builds, with and without derivatives, on either side.
    std::vector<cv::Mat> plain, withDerivatives, nextPlain;
    // The pyramids use the tracker's default window of 21x21 and its default maximum level of 3,
    // so their borders are wide enough for the default tracker made below.
    cv::buildOpticalFlowPyramid(first, plain, cv::Size(21, 21), 3);
    cv::buildOpticalFlowPyramid(first, withDerivatives, cv::Size(21, 21), 3, true);
    cv::buildOpticalFlowPyramid(second, nextPlain, cv::Size(21, 21), 3);
    // (0, 0) and (63, 47) are opposite corners of the 64x48 image, so their windows extend past
    // the edges and read the border stored in the pyramid.
    const std::vector<cv::Point2f> points = {{20, 20}, {30, 25}, {0, 0}, {63, 47}};
    HArray ptr = one(call(kLkCreate, {}));
    HArray lk = one(call(kLkBase, {&ptr}));
    cv::Ptr<cv::SparsePyrLKOpticalFlow> reference = cv::SparsePyrLKOpticalFlow::create();
    // Form 0 and form 1 give a pyramid as the first image and a plain matrix as the second; form 2
    // turns this round.
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        std::vector<cv::Point2f> next, refNext;
        std::vector<uchar> status, refStatus;
        std::vector<float> err, refErr;
        Proxies p;
        HArray a = form == 0 ? p.in(plain) : form == 1 ? p.in(withDerivatives) : p.in(first);
        HArray b = form == 2 ? p.in(nextPlain) : p.in(second);
        HArray pts = p.in(points), np = p.io(next), st = p.out(status), er = p.out(err);
        expectSilent(call(kSparseCalc, {&lk, &a, &b, &pts, &np, &st, &er}));
        // The reference gets the same mix of pyramid and matrix as the key, so both sides take the
        // same route through the library.
        if (form == 0) reference->calc(plain, second, points, refNext, refStatus, refErr);
        if (form == 1) reference->calc(withDerivatives, second, points, refNext, refStatus, refErr);
        if (form == 2) reference->calc(first, nextPlain, points, refNext, refStatus, refErr);
        EXPECT_EQ(next, refNext);
        EXPECT_EQ(status, refStatus);
        EXPECT_EQ(err, refErr);
    }
    release("cv::Ptr<cv::SparsePyrLKOpticalFlow>", ptr);
}

TEST_F(Flow, PyramidalLucasKanadeImagesThatWouldHangOrOverrunAreRefused) {
    struct Case {
        const char* what;
        int form;  // 0: empty first, 1: empty second, 2: both empty, 3: level without border,
                   // 4: derivative level smaller than its image
        const char* message;
    };
    // Shared by two cases: when both images are empty, the first one is the one reported.
    const char* const kEmptyFirst =
        "EmptyArray: prevImg is empty: the pyramidal Lucas-Kanade tracker never returns on it";
    const std::vector<Case> cases = {
        {"empty first image", 0, kEmptyFirst},
        {"empty second image", 1, "EmptyArray: nextImg is empty: the pyramidal Lucas-Kanade tracker never returns on it"},
        {"both images empty", 2, kEmptyFirst},
        {"pyramid level without a border", 3,
         "InvalidArgument: level 0 of the pyramid prevImg, 64x48, lacks a border of winSize 21x21, which the tracker "
         "reads past its edges"},
        {"derivative level smaller than its image", 4,
         "InvalidArgument: the derivatives of level 0 of the pyramid prevImg, 4x4 beside a level of 64x48, lack its size "
         "or a border of winSize 21x21, which the tracker reads"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        expectSurvives([&] {  // within 30 s: the unguarded empty images never return
            HArray ptr = one(call(kLkCreate, {}));
            HArray lk = one(call(kLkBase, {&ptr}));
            const cv::Mat empty;
            std::vector<cv::Mat> pyramid;
            // A pyramid of a single level, copied without a border, while the 21x21 window of the
            // default tracker needs one.
            if (k.form == 3) pyramid = {guardpages::fencedCopy(first)};
            if (k.form == 4) {
                cv::buildOpticalFlowPyramid(first, pyramid, cv::Size(21, 21), 2, true);
                pyramid[1] = guardpages::fencedCopy(cv::Mat(4, 4, pyramid[1].type(), cv::Scalar::all(0)));
            }
            // The corner points come first because their windows cross the edges of the level,
            // where a missing border matters.
            const std::vector<cv::Point2f> points = {{0, 0}, {63, 47}, {20, 20}};
            std::vector<cv::Point2f> next;
            std::vector<uchar> status;
            Proxies p;
            HArray a = k.form >= 3 ? p.in(pyramid) : p.in(k.form == 1 ? first : empty);
            // The second image is valid in forms 0, 3 and 4, so there the refusal can only concern
            // the first. In form 1 it is the other way round.
            HArray b = p.in(k.form == 0 || k.form >= 3 ? second : empty);
            HArray pts = p.in(points), np = p.io(next), st = p.out(status);
            // An empty status shows that the refusal came before the tracker created its outputs.
            return checks::refusedWith(call(kSparseCalc, {&lk, &a, &b, &pts, &np, &st}), k.message) && status.empty();
        }, 30);
    }
    // What the library checks itself stays its error: an empty pyramid, a
    // window of two pixels.
    HArray ptr = one(call(kLkCreate, {}));
    HArray lk = one(call(kLkBase, {&ptr}));
    const std::vector<cv::Mat> none;
    const std::vector<cv::Point2f> points = {{20, 20}};
    std::vector<cv::Point2f> next;
    std::vector<uchar> status;
    Proxies p;
    // An empty vector of matrices is a pyramid with no levels. The library takes the number of
    // levels minus one, gets -1 and fails its own assertion, so this one does not hang as an empty
    // image would.
    HArray a = p.in(none), b = p.in(second), pts = p.in(points), np = p.io(next), st = p.out(status);
    expectError(call(kSparseCalc, {&lk, &a, &b, &pts, &np, &st}), kStd, "levels1 >= 0");
    const cv::Size two(2, 2);
    // The first image is a plain matrix again, because the empty pyramid would fail its own check
    // and hide the one on the window.
    HArray w = p.value(two), f = p.in(first);
    expectSilent(call("MF/cv::SparsePyrLKOpticalFlow/setWinSize@[cv::Size_<int>]#[void]", {&lk, &w}));
    // The library requires a window of more than two pixels each way, so 2x2 is the largest square
    // it rejects.
    expectError(call(kSparseCalc, {&lk, &f, &b, &pts, &np, &st}), kStd, "winSize.width > 2");
    release("cv::Ptr<cv::SparsePyrLKOpticalFlow>", ptr);
}

}  // namespace QX_UNIT
}  // namespace
