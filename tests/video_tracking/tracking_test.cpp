// Background subtractors, trackers and the Kalman filter, driven through the
// interface library and compared with the image library called directly.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/video.hpp>

#include "common/borrowed.hpp"
#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/documents.hpp"
#include "common/errors.hpp"
#include "common/made.hpp"
#include "common/outcomes.hpp"
#include "common/pooltest.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace kxt;

// Each test makes an object through a string key, drives it by further keys and does the same to
// an object of the image library, then compares masks, boxes, matrices or parameters. A factory
// key gives a handle that owns a shared pointer; the getBasePtr key turns it into a borrowed
// handle of the object, which the method keys take and which is valid only while the pointer
// lives. Subtractor and Mil tie the two handles to a scope. Calls that end the process in the
// library are tried through the outcomes helpers, and refusals that stand in front of such calls
// partly through survivesInChild.
const char* const kApply = "MF/cv::BackgroundSubtractor/apply@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double]#[void]";
// The MOG2 class has an apply key of its own beside the one of the base class. The base key takes
// any of the subtractors below, this one refuses a KNN subtractor.
const char* const kApplyMog2 =
    "MF/cv::BackgroundSubtractorMOG2/apply@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double]#[void]";
const char* const kBackground = "MF/cv::BackgroundSubtractor/getBackgroundImage@[cv::_OutputArray]ConstRef#[void]";
const char* const kMog2Factory = "F/cv::createBackgroundSubtractorMOG2@[int],[double],[bool]#[cv::Ptr<cv::BackgroundSubtractorMOG2>]";
const char* const kKnnFactory = "F/cv::createBackgroundSubtractorKNN@[int],[double],[bool]#[cv::Ptr<cv::BackgroundSubtractorKNN>]";
const char* const kInit = "MF/cv::Tracker/init@[cv::_InputArray]ConstRef,[cv::Rect_<int>]ConstRef#[void]";
const char* const kUpdate = "MF/cv::Tracker/update@[cv::_InputArray]ConstRef,[cv::Rect_<int>]Ref#[bool]";
const char* const kMilCreate = "MF/static/cv::TrackerMIL/create@[cv::TrackerMIL::Params]ConstRef#[cv::Ptr<cv::TrackerMIL>]";

std::string ptrOf(const std::string& cls) { return "cv::Ptr<" + cls + ">"; }
// For "cv::TrackerMIL" the key is
// "MF/static/BasePtr<cv::TrackerMIL>/getBasePtr@[cv::Ptr<cv::TrackerMIL>]#[cv::TrackerMIL]Ptr": it
// takes the owning pointer handle and gives the handle of the object inside.
std::string basePtrKey(const std::string& cls) {
    return "MF/static/BasePtr<" + cls + ">/getBasePtr@[cv::Ptr<" + cls + ">]#[" + cls + "]Ptr";
}

class Tracking : public made::PoolTest {};

TEST_F(Tracking, EveryKeyOfTheseClassesIsServed) {
    const std::set<std::string> classes = {
        "cv::BackgroundSubtractor", "cv::BackgroundSubtractorMOG2", "cv::Ptr<cv::BackgroundSubtractorMOG2>",
        "BasePtr<cv::BackgroundSubtractorMOG2>", "cv::BackgroundSubtractorKNN", "cv::Ptr<cv::BackgroundSubtractorKNN>",
        "BasePtr<cv::BackgroundSubtractorKNN>", "cv::Tracker", "cv::TrackerMIL", "cv::TrackerMIL::Params",
        "cv::Ptr<cv::TrackerMIL>", "BasePtr<cv::TrackerMIL>", "cv::TrackerGOTURN", "cv::TrackerGOTURN::Params",
        "cv::Ptr<cv::TrackerGOTURN>", "BasePtr<cv::TrackerGOTURN>", "cv::KalmanFilter"};
    const served::Coverage c = served::coverage(classes);
    // The count keeps the next check from passing on nothing: a misspelt class name would match no
    // keys and so leave none missing. Adding or removing a class above changes this number.
    EXPECT_EQ(c.keys, 168u);
    EXPECT_TRUE(c.missing.empty()) << c.missing.size() << " keys not served:" << c.list();
}

// ---- background subtractors ------------------------------------------------------------

// A subtractor made by its factory key: the owning pointer handle and the
// borrowed handle of the subtractor.
struct Subtractor {
    // The class name is kept because the destructor builds the release key from it.
    std::string cls;
    HArray ptr, object;
    // The factory key is called without inputs, so the subtractor has the library's default
    // parameters, like the ones that the tests make directly with no arguments. The object handle
    // is derived from the pointer handle and has to come second.
    Subtractor(const std::string& c, const char* factory) : cls(c) {
        ptr = one(call(factory, {}));
        object = one(call(basePtrKey(cls), {&ptr}));
    }
    // Only the pointer is released. The object handle is an alias of what the pointer owns and
    // must not be used after this. The struct is held as a local and not copied, so the release
    // happens once.
    ~Subtractor() { release(ptrOf(cls), ptr); }
};

TEST_F(Tracking, SubtractorsApplyAsTheLibraryDoes) {
    struct Case {
        const char* cls;
        const char* factory;
        const char* key;
        int type;
        double rate;  // NAN: three inputs (the declared default)
    };
    // The rates cover the omitted argument, a middle value and the two ends 0 and 1; the frame
    // types cover one and three channels, and float beside 8-bit. Both keys of apply are used on
    // MOG2.
    const std::vector<Case> cases = {
        {"cv::BackgroundSubtractorMOG2", kMog2Factory, kApplyMog2, CV_8UC3, NAN},
        {"cv::BackgroundSubtractorMOG2", kMog2Factory, kApply, CV_8UC1, 0.5},
        {"cv::BackgroundSubtractorMOG2", kMog2Factory, kApply, CV_32FC3, 0.0},
        {"cv::BackgroundSubtractorKNN", kKnnFactory, kApply, CV_8UC3, NAN},
        {"cv::BackgroundSubtractorKNN", kKnnFactory, kApply, CV_8UC1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.key);
        // A new pair of subtractors for each case, since the model carries over from frame to
        // frame and would mix the cases.
        Subtractor s(c.cls, c.factory);
        cv::Ptr<cv::BackgroundSubtractor> direct;
        if (std::string(c.cls) == "cv::BackgroundSubtractorKNN")
            direct = cv::createBackgroundSubtractorKNN();
        else
            direct = cv::createBackgroundSubtractorMOG2();
        // Four different frames, with noise seeds 1 to 4, go to both sides in the same order. From
        // the second frame on, a mask depends on the model that the earlier frames built, so a
        // difference in state shows up here as well.
        for (unsigned frame = 0; frame < 4; ++frame) {
            cv::Mat image = noise(24, 32, c.type, frame + 1), mask, expected;
            cv::_InputArray in(image);
            cv::_OutputArray out(mask);
            HArray hin = o.in(in), hout = o.out(out), rate = f64(c.rate);
            // The marker has to be tested with isnan, because NAN compares unequal to itself. In
            // this branch the rate array exists but is not passed, so the key has to supply the
            // default.
            if (std::isnan(c.rate)) {
                expectSilent(call(c.key, {&s.object, &hin, &hout}));
                direct->apply(image, expected);
            } else {
                expectSilent(call(c.key, {&s.object, &hin, &hout, &rate}));
                direct->apply(image, expected, c.rate);
            }
            EXPECT_TRUE(sameValues(mask, expected)) << "frame " << frame;
        }
        // The background is read from the model after all four frames, which compares the state
        // that the masks show only indirectly.
        cv::Mat background, expected;
        cv::_OutputArray out(background);
        HArray hout = o.out(out);
        expectSilent(call(kBackground, {&s.object, &hout}));
        direct->getBackgroundImage(expected);
        EXPECT_TRUE(sameValues(background, expected));
    }
}

TEST_F(Tracking, SubtractorInputCountsAndClassesAreChecked) {
    Subtractor mog("cv::BackgroundSubtractorMOG2", kMog2Factory);
    Subtractor knn("cv::BackgroundSubtractorKNN", kKnnFactory);
    cv::Mat image = noise(8, 8, CV_8UC1), mask;
    cv::_InputArray in(image);
    cv::_OutputArray out(mask);
    HArray hin = o.in(in), hout = o.out(out), rate = f64(0.5), extra = f64(1);
    // A wrong number of inputs is not reported as an error: an apply without its mask, one with a
    // fifth input and a background without its output all have to pass silently. So does
    // getHistory with an extra input, although it gives a value when called with the object alone.
    expectSilent(call(kApply, {&mog.object, &hin}));
    expectSilent(call(kApply, {&mog.object, &hin, &hout, &rate, &extra}));
    expectSilent(call(kBackground, {&mog.object}));
    expectSilent(call("MF/cv::BackgroundSubtractorMOG2/getHistory#[int]", {&mog.object, &rate}));
    // The MOG2 keys refuse a KNN subtractor and the pointer handle.
    expectError(call(kApplyMog2, {&knn.object, &hin, &hout}), kInterface, kAccessViolation);
    // The pointer handle carries the identifier of cv::Ptr and not that of the subtractor, so it
    // is refused even though it leads to a MOG2 object. The line after it tries the right kind of
    // handle of the wrong class.
    expectError(call("MF/cv::BackgroundSubtractorMOG2/getHistory#[int]", {&mog.ptr}), kInterface, kAccessViolation);
    expectError(call("MF/cv::BackgroundSubtractorKNN/getHistory#[int]", {&mog.object}), kInterface, kAccessViolation);
    // A learning rate that is not a double array.
    HArray intRate = i64(1);
    expectError(call(kApply, {&mog.object, &hin, &hout, &intRate}), kHostError, "Can't convert");
    // The library's own error: a frame type it does not take.
    cv::Mat four = noise(8, 8, CV_8UC4);
    cv::_InputArray in4(four);
    HArray hin4 = o.in(in4);
    // The library takes the four-channel frame in apply and builds a model for it. Its complaint
    // comes only when the background is read, so the error is expected from the second call and
    // not from this one.
    expectSilent(call(kApply, {&mog.object, &hin4, &hout}));
    cv::Mat background;
    cv::_OutputArray outBg(background);
    HArray hbg = o.out(outBg);
    expectError(call(kBackground, {&mog.object, &hbg}), kStd, "frameType");
}

TEST_F(Tracking, SubtractorParametersRoundTrip) {
    struct Case {
        const char* cls;
        const char* name;
        bool isInt;  // else double; Booleans are int64 too
        // `value` is what the host sends and `expected` is the argument for the direct setter,
        // that is, the value after the key has narrowed it to the parameter's type.
        double value, expected;
    };
    // Integers arrive as 64 bits and keep their low 32: 4294967301 is 2^32 + 5 and becomes 5,
    // 2147483648 is 2^31 and becomes INT_MIN. A double holds both exactly, so one column serves
    // integer and floating parameters alike.
    const std::vector<Case> cases = {
        {"cv::BackgroundSubtractorMOG2", "History", true, 4294967301.0, 5},
        {"cv::BackgroundSubtractorMOG2", "NMixtures", true, 3, 3},
        {"cv::BackgroundSubtractorMOG2", "ShadowValue", true, 2147483648.0, INT_MIN},
        {"cv::BackgroundSubtractorMOG2", "BackgroundRatio", false, 0.25, 0.25},
        {"cv::BackgroundSubtractorMOG2", "VarThreshold", false, 7.5, 7.5},
        {"cv::BackgroundSubtractorMOG2", "VarThresholdGen", false, 2.5, 2.5},
        {"cv::BackgroundSubtractorMOG2", "VarInit", false, 11, 11},
        {"cv::BackgroundSubtractorMOG2", "VarMin", false, 3, 3},
        {"cv::BackgroundSubtractorMOG2", "VarMax", false, 70, 70},
        {"cv::BackgroundSubtractorMOG2", "ComplexityReductionThreshold", false, 0.1, 0.1},
        {"cv::BackgroundSubtractorMOG2", "ShadowThreshold", false, 0.3, 0.3},
        {"cv::BackgroundSubtractorKNN", "History", true, -1, -1},
        {"cv::BackgroundSubtractorKNN", "NSamples", true, 9, 9},
        {"cv::BackgroundSubtractorKNN", "Dist2Threshold", false, 123.5, 123.5},
        {"cv::BackgroundSubtractorKNN", "kNNSamples", true, 4, 4},
        {"cv::BackgroundSubtractorKNN", "ShadowValue", true, 300, 300},
        {"cv::BackgroundSubtractorKNN", "ShadowThreshold", false, 0.75, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.name);
        Subtractor s(c.cls, std::string(c.cls) == "cv::BackgroundSubtractorKNN" ? kKnnFactory : kMog2Factory);
        const std::string t = c.isInt ? "int" : "double";
        // The array type has to match the key's argument type, as a double key refuses an integer
        // array and the other way round.
        HArray v = c.isInt ? i64(static_cast<long long>(c.value)) : f64(c.value);
        expectSilent(call("MF/" + std::string(c.cls) + "/set" + c.name + "@[" + t + "]#[void]", {&s.object, &v}));
        HArray r = one(call("MF/" + std::string(c.cls) + "/get" + c.name + "#[" + t + "]", {&s.object}));
        // What the library keeps of the value (some parameters are stored narrower).
        if (std::string(c.cls) == "cv::BackgroundSubtractorKNN") {
            // The expected result is not `expected` itself but what a directly made object gives
            // back after the same set. For ShadowValue 300, which the library stores in 8 bits,
            // that is 300 - 256 = 44.
            auto knn = cv::createBackgroundSubtractorKNN();
            const std::string n = c.name;
            if (n == "History") knn->setHistory(static_cast<int>(c.expected));
            if (n == "NSamples") knn->setNSamples(static_cast<int>(c.expected));
            if (n == "Dist2Threshold") knn->setDist2Threshold(c.expected);
            if (n == "kNNSamples") knn->setkNNSamples(static_cast<int>(c.expected));
            if (n == "ShadowValue") knn->setShadowValue(static_cast<int>(c.expected));
            if (n == "ShadowThreshold") knn->setShadowThreshold(c.expected);
            // The last branch of this chain stands for every name not listed before it. A
            // parameter added to the table needs a line among the setters above and a branch here;
            // otherwise it would be compared with the shadow threshold.
            const double kept = n == "History" ? knn->getHistory() : n == "NSamples" ? knn->getNSamples()
                              : n == "Dist2Threshold" ? knn->getDist2Threshold() : n == "kNNSamples" ? knn->getkNNSamples()
                              : n == "ShadowValue" ? knn->getShadowValue() : knn->getShadowThreshold();
            if (c.isInt) EXPECT_EQ(r.scalarValue<long long>(), static_cast<long long>(kept));
            else EXPECT_EQ(r.scalarValue<double>(), kept);
        } else {
            auto mog = cv::createBackgroundSubtractorMOG2();
            const std::string n = c.name;
            if (n == "History") mog->setHistory(static_cast<int>(c.expected));
            if (n == "NMixtures") mog->setNMixtures(static_cast<int>(c.expected));
            if (n == "ShadowValue") mog->setShadowValue(static_cast<int>(c.expected));
            if (n == "BackgroundRatio") mog->setBackgroundRatio(c.expected);
            if (n == "VarThreshold") mog->setVarThreshold(c.expected);
            if (n == "VarThresholdGen") mog->setVarThresholdGen(c.expected);
            if (n == "VarInit") mog->setVarInit(c.expected);
            if (n == "VarMin") mog->setVarMin(c.expected);
            if (n == "VarMax") mog->setVarMax(c.expected);
            if (n == "ComplexityReductionThreshold") mog->setComplexityReductionThreshold(c.expected);
            if (n == "ShadowThreshold") mog->setShadowThreshold(c.expected);
            // The same rule holds for this chain: a name without a branch ends at
            // getShadowThreshold. Values such as 0.1 come back as the nearest float widened to
            // double, and since both sides go through the library's own storage the comparison can
            // be exact.
            const double kept = n == "History" ? mog->getHistory() : n == "NMixtures" ? mog->getNMixtures()
                              : n == "ShadowValue" ? mog->getShadowValue() : n == "BackgroundRatio" ? mog->getBackgroundRatio()
                              : n == "VarThreshold" ? mog->getVarThreshold() : n == "VarThresholdGen" ? mog->getVarThresholdGen()
                              : n == "VarInit" ? mog->getVarInit() : n == "VarMin" ? mog->getVarMin() : n == "VarMax" ? mog->getVarMax()
                              : n == "ComplexityReductionThreshold" ? mog->getComplexityReductionThreshold() : mog->getShadowThreshold();
            if (c.isInt) EXPECT_EQ(r.scalarValue<long long>(), static_cast<long long>(kept));
            else EXPECT_EQ(r.scalarValue<double>(), kept);
        }
    }
    for (const char* cls : {"cv::BackgroundSubtractorMOG2", "cv::BackgroundSubtractorKNN"}) {
        Subtractor s(cls, std::string(cls) == "cv::BackgroundSubtractorKNN" ? kKnnFactory : kMog2Factory);
        // Any nonzero number counts as true, also 2 and -1, and the getter gives back a plain 1 or
        // 0. It arrives as a 64-bit integer, not as a type of its own for Booleans.
        for (long long v : {2LL, 0LL, -1LL}) {
            HArray hv = i64(v);
            expectSilent(call("MF/" + std::string(cls) + "/setDetectShadows@[bool]#[void]", {&s.object, &hv}));
            HArray r = one(call("MF/" + std::string(cls) + "/getDetectShadows#[bool]", {&s.object}));
            EXPECT_EQ(r.type(), testhost::typeCode<long long>());
            EXPECT_EQ(r.scalarValue<long long>(), v != 0 ? 1 : 0);
        }
    }
}

TEST_F(Tracking, SharedPointerAndAdaptorPatterns) {
    const std::string cls = "cv::BackgroundSubtractorMOG2", ptr = ptrOf(cls);
    Subtractor s(cls, kMog2Factory);
    const auto object = readHandle(s.object);
    EXPECT_EQ(object.classID, classid::of<cv::BackgroundSubtractorMOG2>);
    // A borrowed handle has no holder address but still names the holder's class, which is the
    // class identifier plus 1.
    EXPECT_EQ(object.sharedPtrAddress, 0u);
    EXPECT_EQ(object.sharedPtrClassID, classid::of<cv::BackgroundSubtractorMOG2> + 1);
    EXPECT_EQ(readHandle(s.ptr).classID, classid::of<cv::Ptr<cv::BackgroundSubtractorMOG2>>);
    EXPECT_EQ(readHandle(s.ptr).sharedPtrClassID, classid::of<cv::Ptr<cv::BackgroundSubtractorMOG2>> + 1);
    // Asking the pointer again gives an equal handle in all four fields, so getBasePtr makes no
    // new object.
    EXPECT_EQ(readHandle(one(call(basePtrKey(cls), {&s.ptr}))), object);
    EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&s.ptr})).scalarValue<long long>(), 0);

    // A copy keeps the subtractor alive; reset empties only the copy.
    HArray copy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&s.ptr}));
    EXPECT_EQ(readHandle(one(call(basePtrKey(cls), {&copy}))).address, object.address);
    expectSilent(call("MF/" + ptr + "/reset#[void]", {&copy}));
    EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&copy})).scalarValue<long long>(), 1);
    EXPECT_EQ(readHandle(one(call(basePtrKey(cls), {&copy}))).address, 0u);
    EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&s.ptr})).scalarValue<long long>(), 0);
    // The copy is empty by now, but its handle still owns a cv::Ptr object that has to be
    // released.
    release(ptr, copy);

    // From the subtractor's holder: every subtractor handle is borrowed.
    const std::string fromShared = "A/" + ptr + "@[std::__1::shared_ptr<" + cls + ">]ConstRef";
    // The address in the handle does not help here: the key builds the pointer from the holder,
    // and a borrowed handle has none. The result is an empty pointer and not a second owner of the
    // subtractor.
    HArray empty = one(call(fromShared, {&s.object}));
    EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&empty})).scalarValue<long long>(), 1);
    release(ptr, empty);
    // The identifier plus 2 marks a holder of a const object. The holder address 0x1000 is made
    // up, so the refusal has to come from the identifiers before the address is followed.
    HArray constHolder = testhost::makeHandle({object.address, classid::of<cv::BackgroundSubtractorMOG2>, 0x1000,
                                               classid::of<cv::BackgroundSubtractorMOG2> + 2});
    expectError(call(fromShared, {&constHolder}), kInterface, kAccessViolation);

    // The adaptor's own pointer is always null.
    const std::string adaptor = "BasePtr<" + cls + ">";
    HArray a = one(call("A/" + adaptor, {}));
    HArray b = one(call("A/" + adaptor + "@[" + adaptor + "]ConstRef", {&a}));
    for (HArray* h : {&a, &b}) {
        const auto m = readHandle(one(call("DM/?get/" + adaptor + "/basePtr", {h})));
        EXPECT_EQ(m.address, 0u);
        EXPECT_EQ(m.classID, classid::of<cv::BackgroundSubtractorMOG2>);
        release(adaptor, *h);
    }
    // The adaptor's pointer can be read but has no key to set it, so the library finds no entry
    // for this name.
    EXPECT_EQ(lib().lookup(("DM/?set/" + adaptor + "/basePtr").c_str()), nullptr);
}

// A class (spelled `cls` in keys) with the identifiers of T, cv::Ptr<T> and
// BasePtr<T>.
struct PointerRow {
    const char* cls;
    std::uint32_t n, ptr, adaptor;
};
template <class T>
PointerRow pointerRow(const char* cls) {
    return {cls, classid::of<T>, classid::of<cv::Ptr<T>>, classid::of<BasePtr<T>>};
}

// The shared-pointer and adaptor patterns of every class of these bindings
// that the library hands out through its pointer, on empty pointers: the
// identifiers each key writes, accepts and refuses.
TEST_F(Tracking, PointerAndAdaptorIdentifiersOfEveryClass) {
    using Row = PointerRow;
    const std::vector<Row> rows = {
        pointerRow<cv::BackgroundSubtractorMOG2>("cv::BackgroundSubtractorMOG2"),
        pointerRow<cv::BackgroundSubtractorKNN>("cv::BackgroundSubtractorKNN"),
        pointerRow<cv::TrackerMIL>("cv::TrackerMIL"),
        pointerRow<cv::TrackerGOTURN>("cv::TrackerGOTURN"),
        pointerRow<cv::BaseCascadeClassifier>("cv::BaseCascadeClassifier"),
        pointerRow<cv::BaseCascadeClassifier::MaskGenerator>("cv::BaseCascadeClassifier::MaskGenerator"),
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // The next row, wrapping from the last to the first, serves as the wrong class: with six
        // rows, row 5 is tried against row 0. This needs at least two rows, or a class would be
        // tested against itself.
        const Row& other = rows[(i + 1) % rows.size()];
        SCOPED_TRACE(r.cls);
        const std::string cls = r.cls, ptr = ptrOf(cls), adaptor = "BasePtr<" + cls + ">";
        HArray p = one(call("A/" + ptr, {}));
        const auto pf = readHandle(p);
        EXPECT_EQ(pf.classID, r.ptr);
        // An empty pointer is still an object: its handle has a holder address, although there is
        // nothing inside the pointer.
        EXPECT_NE(pf.sharedPtrAddress, 0u);
        EXPECT_EQ(pf.sharedPtrClassID, r.ptr + 1);
        EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&p})).scalarValue<long long>(), 1);
        // From an empty pointer the object handle has address 0 and no holder, but both
        // identifiers are filled in as for a real object.
        EXPECT_EQ(readHandle(one(call(basePtrKey(cls), {&p}))), (testhost::HandleFields{0, r.n, 0, r.n + 1}));
        HArray copy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&p}));
        EXPECT_EQ(readHandle(copy).classID, r.ptr);
        // Emptying a pointer that is empty already is allowed through both reset and release.
        // Neither destroys the cv::Ptr itself, so both handles are still released at the end of
        // the loop.
        expectSilent(call("MF/" + ptr + "/reset#[void]", {&copy}));
        expectSilent(call("MF/" + ptr + "/release#[void]", {&p}));
        EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&p})).scalarValue<long long>(), 1);
        // From the holder of an object handle: a handle without holder gives an
        // empty pointer; a const holder or another class's holder is refused.
        const std::string fromShared = "A/" + ptr + "@[std::__1::shared_ptr<" + cls + ">]ConstRef";
        // The address 0x1000 belongs to no object. It can be used because a handle without holder
        // gives an empty pointer without its object being touched.
        HArray borrowedObject = testhost::makeHandle({0x1000, r.n, 0, r.n + 1});
        HArray fromBorrowed = one(call(fromShared, {&borrowedObject}));
        EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&fromBorrowed})).scalarValue<long long>(), 1);
        HArray constHolder = testhost::makeHandle({0x1000, r.n, 0x2000, r.n + 2});
        expectError(call(fromShared, {&constHolder}), kInterface, kAccessViolation);
        // The pointer handle does have a holder, but one of a cv::Ptr and not of the class itself.
        expectError(call(fromShared, {&p}), kInterface, kAccessViolation);
        // Another class's pointer, and a holder identifier that is not a holder's.
        HArray foreign = one(call("A/" + ptrOf(other.cls), {}));
        expectError(call(basePtrKey(cls), {&foreign}), kInterface, kAccessViolation);
        expectError(call("MF/" + ptr + "/empty#[bool]", {&foreign}), kInterface, kAccessViolation);
        // All addresses are the real ones of `p`; only the holder identifier is off by one, r.ptr
        // where r.ptr + 1 belongs. If the key accepted it, `p` would be destroyed here and once
        // more by the release at the end.
        HArray wrongHolder = testhost::makeHandle({pf.address, r.ptr, pf.sharedPtrAddress, r.ptr});
        expectError(call("D/" + ptr, {&wrongHolder}), kInterface, kAccessViolation);
        // The adaptor: its own pointer is null, copies too.
        HArray a = one(call("A/" + adaptor, {}));
        EXPECT_EQ(readHandle(a).classID, r.adaptor);
        EXPECT_EQ(readHandle(a).sharedPtrClassID, r.adaptor + 1);
        HArray b = one(call("A/" + adaptor + "@[" + adaptor + "]ConstRef", {&a}));
        EXPECT_EQ(readHandle(one(call("DM/?get/" + adaptor + "/basePtr", {&b}))), (testhost::HandleFields{0, r.n, 0, r.n + 1}));
        expectError(call("DM/?get/" + adaptor + "/basePtr", {&p}), kInterface, kAccessViolation);
        for (HArray* h : {&a, &b}) release(adaptor, *h);
        // The foreign pointer has to be released under the class it was made for, since the keys
        // of this row refuse it.
        release(ptrOf(other.cls), foreign);
        for (HArray* h : {&p, &copy, &fromBorrowed}) release(ptr, *h);
    }
}

// The refusal of a KNN subtractor's background before it has a model.
const char* const kNoKnnModel =
    "InvalidArgument: the KNN subtractor has no model to read its background from: getBackgroundImage comes after an "
    "apply that built one";

// Crash guards: states in which the library's subtractors index past their
// model or dereference a model they do not have are refused.
TEST_F(Tracking, SubtractorModelGuards) {
    // The 16x16 size and the 3 channels enter the byte counts checked further down, so a change
    // here changes those messages.
    cv::Mat image = noise(16, 16, CV_8UC3), mask;
    cv::_InputArray in(image);
    cv::_OutputArray out(mask);
    HArray hin = o.in(in), hout = o.out(out), one_ = f64(1.0);
    cv::Mat background;
    cv::_OutputArray outBg(background);
    HArray hbg = o.out(outBg);
    {
        Subtractor knn("cv::BackgroundSubtractorKNN", kKnnFactory);
        // No model yet: the library would crash reading the background.
        checks::expectRefused(call(kBackground, {&knn.object, &hbg}), kNoKnnModel);
        HArray zero = i64(0), more = i64(20);
        expectSilent(call("MF/cv::BackgroundSubtractorKNN/setNSamples@[int]#[void]", {&knn.object, &zero}));
        // No model exists yet, and the count is checked all the same: a first apply would build
        // one of 0 samples.
        checks::expectRefused(call(kApply, {&knn.object, &hin, &hout}),
                              "InvalidArgument: NSamples 0 of the subtractor is below 1: its model needs a count of 1 or more");
        HArray seven = i64(7);
        expectSilent(call("MF/cv::BackgroundSubtractorKNN/setNSamples@[int]#[void]", {&knn.object, &seven}));
        expectSilent(call(kApply, {&knn.object, &hin, &hout}));
        expectSilent(call(kBackground, {&knn.object, &hbg}));
        // More samples than the model holds: refused until the model is rebuilt.
        expectSilent(call("MF/cv::BackgroundSubtractorKNN/setNSamples@[int]#[void]", {&knn.object, &more}));
        // Raising the count changes only the setting; the model still holds 7 samples. An apply
        // that keeps this model is refused, while the next call, with learning rate 1, is let
        // through because it builds a new one of 20. After that the default rate works again.
        checks::expectRefused(call(kApply, {&knn.object, &hin, &hout}),
                              "InvalidArgument: NSamples 20 of the subtractor exceeds the 7 its model was built with, which "
                              "it would then read past: apply a frame with learningRate 1 to rebuild the model first");
        expectSilent(call(kApply, {&knn.object, &hin, &hout, &one_}));
        expectSilent(call(kApply, {&knn.object, &hin, &hout}));
        // A negative count indexes the existing model with it.
        HArray negative = i64(-1);
        expectSilent(call("MF/cv::BackgroundSubtractorKNN/setNSamples@[int]#[void]", {&knn.object, &negative}));
        checks::expectRefused(call(kApply, {&knn.object, &hin, &hout}),
                              "InvalidArgument: NSamples -1 of the subtractor is below 1: its model needs a count of 1 or "
                              "more");
        // Reading the background is not refused with -1 samples: the lower bound is checked for
        // the KNN subtractor's apply, not for this call.
        expectSilent(call(kBackground, {&knn.object, &hbg}));
    }
    {
        // A model of (samples * 3) * 4 * 256 bytes for this frame, in int:
        // 1400000 samples wrap it to a few megabytes, 2796203 to a kilobyte,
        // where the library writes its samples far past the model; 700000
        // and 2^20 wrap it negative, the library's error.
        EXPECT_TRUE(outcomes::killsTheProcess([&] {
            auto direct = cv::createBackgroundSubtractorKNN();
            direct->setNSamples(1400000);
            cv::Mat m;
            direct->apply(image, m);
        }));
        // A 16x16 frame has 256 pixels, so a sample takes 3 * 4 * 256 = 3072 bytes. 1400000
        // samples need 4300800000 bytes, which leave 5832704 after subtracting 2^32; 2796203 need
        // 8589935616, which leave 1024 above 2^33. 700000 need 2150400000, just over the largest
        // int, and 2^20 need 3221225472: both become negative.
        for (const long long samples : {1400000LL, 2796203LL, 700000LL, 1LL << 20}) {
            SCOPED_TRACE(samples);
            Subtractor knn("cv::BackgroundSubtractorKNN", kKnnFactory);
            HArray n = i64(samples);
            expectSilent(call("MF/cv::BackgroundSubtractorKNN/setNSamples@[int]#[void]", {&knn.object, &n}));
            // With a negative size the library stops by itself, so its own error has to come
            // through instead of a refusal by the guard.
            if (samples == 700000 || samples == 1 << 20) {
                expectError(call(kApply, {&knn.object, &hin, &hout}), kStd, "");
                continue;
            }
            // The product is computed in long long, so the message names the true size, 4300800000
            // for the first count, and not the wrapped one.
            const std::string reason = "InvalidArgument: the KNN model of " + std::to_string(samples) +
                                       " samples for 16x16 frames of 3 channels has " + std::to_string(samples * 3 * 4 * 256) +
                                       " bytes, which its int size wraps: the samples would be written past it";
            // The call runs in a child process: if the refusal did not come, the write past the
            // model would end only the child and this check would fail.
            EXPECT_TRUE(checks::survivesInChild(
                [&] { return checks::refusedWith(call(kApply, {&knn.object, &hin, &hout}), reason); }));
        }
    }
    {
        Subtractor mog("cv::BackgroundSubtractorMOG2", kMog2Factory);
        HArray zero = i64(0), more = i64(7), fewer = i64(2);
        expectSilent(call("MF/cv::BackgroundSubtractorMOG2/setNMixtures@[int]#[void]", {&mog.object, &zero}));
        checks::expectRefused(call(kApplyMog2, {&mog.object, &hin, &hout}),
                              "InvalidArgument: NMixtures 0 of the subtractor is below 1: its model needs a count of 1 or "
                              "more");
        // The model is built with 2 mixtures by the first apply, and the count is then raised to 7
        // over it.
        expectSilent(call("MF/cv::BackgroundSubtractorMOG2/setNMixtures@[int]#[void]", {&mog.object, &fewer}));
        expectSilent(call(kApplyMog2, {&mog.object, &hin, &hout}));
        expectSilent(call("MF/cv::BackgroundSubtractorMOG2/setNMixtures@[int]#[void]", {&mog.object, &more}));
        const char* const deeper =
            "InvalidArgument: NMixtures 7 of the subtractor exceeds the 2 its model was built with, which it would then "
            "read past: apply a frame with learningRate 1 to rebuild the model first";
        // For MOG2 the background is refused as well as apply, since reading it also steps through
        // the model by the present count.
        checks::expectRefused(call(kApply, {&mog.object, &hin, &hout}), deeper);
        checks::expectRefused(call(kBackground, {&mog.object, &hbg}), deeper);
        // A frame of another size builds a new model with the new count.
        cv::Mat other = noise(8, 8, CV_8UC3);
        cv::_InputArray inOther(other);
        HArray hother = o.in(inOther);
        expectSilent(call(kApply, {&mog.object, &hother, &hout}));
        // The second frame of the new size runs on the model that the first one built with 7
        // mixtures. It shows that the count and the model agree again without an apply at learning
        // rate 1.
        expectSilent(call(kApply, {&mog.object, &hother, &hout}));
        expectSilent(call(kBackground, {&mog.object, &hbg}));
        EXPECT_EQ(background.size(), cv::Size(8, 8));
        HArray negative = i64(-1);
        expectSilent(call("MF/cv::BackgroundSubtractorMOG2/setNMixtures@[int]#[void]", {&mog.object, &negative}));
        const char* const belowOne =
            "InvalidArgument: NMixtures -1 of the subtractor is below 1: its model needs a count of 1 or more";
        checks::expectRefused(call(kApplyMog2, {&mog.object, &hother, &hout}), belowOne);
        // Learning rate 1 lifts the refusal for too large a count, but not this one: a rebuild
        // would use the count of -1 for the new model.
        checks::expectRefused(call(kApply, {&mog.object, &hother, &hout, &one_}), belowOne);
    }
}

// A frame without pixels makes the library rebuild its model for no pixels
// before the call fails: a KNN subtractor then crashes reading its
// background (an empty split). The background is refused until a frame
// with pixels is applied; MOG2 reads an empty model as an empty image.
TEST_F(Tracking, FramesWithoutPixelsLeaveNoModel) {
    const cv::Mat image = noise(16, 16, CV_8UC1);
    // All three sizes have no pixels: no rows and columns, 7 columns without rows, and 7 rows
    // without columns.
    for (const cv::Size empty : {cv::Size(0, 0), cv::Size(7, 0), cv::Size(0, 7)}) {
        SCOPED_TRACE(testing::Message() << empty);
        EXPECT_EQ(outcomes::directEnd([&] {
                      auto knn = cv::createBackgroundSubtractorKNN();
                      cv::Mat mask, background;
                      knn->apply(image, mask);
                      // The exception of the empty frame is caught so that the process can only
                      // die in getBackgroundImage, which is the call under test.
                      try {
                          knn->apply(cv::Mat(empty, CV_8UC1), mask);
                      } catch (const cv::Exception&) {
                      }
                      knn->getBackgroundImage(background);
                  }),
                  outcomes::End::Dies);
    }
    // In this constructor the rows come first, so `none` has 0 rows and 7 columns, the same shape
    // as cv::Size(7, 0) above.
    cv::Mat mask, background, none(0, 7, CV_8UC1);
    cv::_InputArray in(image), inNone(none);
    cv::_OutputArray out(mask), outBg(background);
    HArray hin = o.in(in), hnone = o.in(inNone), hout = o.out(out), hbg = o.out(outBg);
    Subtractor knn("cv::BackgroundSubtractorKNN", kKnnFactory);
    expectSilent(call(kApply, {&knn.object, &hin, &hout}));
    // The library's own error reaches the host, but the model built from the first frame is gone
    // by then, which the refusal in the next check depends on.
    expectError(call(kApply, {&knn.object, &hnone, &hout}), kStd, "");
    EXPECT_TRUE(checks::survivesInChild([&] { return checks::refusedWith(call(kBackground, {&knn.object, &hbg}), kNoKnnModel); }));
    // One frame with pixels is enough to have a model again, and the same object serves its
    // background without being made anew.
    expectSilent(call(kApply, {&knn.object, &hin, &hout}));
    expectSilent(call(kBackground, {&knn.object, &hbg}));
    // The direct subtractor gets the same image twice and never the empty frame. The backgrounds
    // have to be equal, so nothing of the empty frame may remain in the one driven by keys.
    auto direct = cv::createBackgroundSubtractorKNN();
    cv::Mat directMask, directBackground;
    direct->apply(image, directMask);
    direct->apply(image, directMask);
    direct->getBackgroundImage(directBackground);
    EXPECT_EQ(cv::norm(background, directBackground, cv::NORM_INF), 0.0);
    Subtractor mog("cv::BackgroundSubtractorMOG2", kMog2Factory);
    expectSilent(call(kApplyMog2, {&mog.object, &hin, &hout}));
    expectSilent(call(kApplyMog2, {&mog.object, &hnone, &hout}));
    expectSilent(call(kBackground, {&mog.object, &hbg}));
    // `background` still held the 16x16 image of the KNN subtractor, so an empty matrix here shows
    // that the MOG2 call did write its output.
    EXPECT_TRUE(background.empty());
}

// A subtractor's settings read from a document (its own write, one value
// edited) through the algorithm's read key: the model checks of apply and
// getBackgroundImage hold them as they hold set ones. The background walks
// the model by the frame the subtractor recorded, at steps of its present
// count: a KNN subtractor read with more samples than its model holds reads
// past it, a MOG2 subtractor read with a negative count before it, and one
// read with more than 255 mixtures fails its rebuild (the library's own
// error) once it recorded the frame over no model, which the background
// then reads. The documents as written, a MOG2 count of 0 over its model
// (whose background the library mixes from model values the first frame
// did not set) and a KNN count below 1 read as the library reads them.
TEST_F(Tracking, SubtractorSettingsReadFromDocumentsMeetTheModelChecks) {
    const cv::Mat image = noise(16, 16, CV_8UC3);
    // The document `s` writes, with `from` replaced by `to`.
    const auto edited = [](const cv::Ptr<cv::BackgroundSubtractor>& s, const std::string& from, const std::string& to) {
        return documents::edited(documents::writtenBy(*s), from, to);
    };
    struct ReadCase {
        const char* what;
        std::string cls;
        const char* factory;
        // A function and not an object, because the reference is run more than once for a case and
        // each run needs a subtractor without history.
        std::function<cv::Ptr<cv::BackgroundSubtractor>()> reference;
        bool applied;  // a model of the image is built before the read
        bool frame;    // the image is applied once more after it
        std::string text;
        outcomes::End background;  // of the reference that read the text and applied the image once more
        bool sameElements = true;  // false where the library reads model values nothing set
    };
    // The factories return pointers to different classes; converting to the base class lets one
    // field type hold either.
    const auto mog = [] { return cv::Ptr<cv::BackgroundSubtractor>(cv::createBackgroundSubtractorMOG2()); };
    const auto knn = [] { return cv::Ptr<cv::BackgroundSubtractor>(cv::createBackgroundSubtractorKNN()); };
    const std::string mog2 = "cv::BackgroundSubtractorMOG2", knnCls = "cv::BackgroundSubtractorKNN";
    // The edits look for the text a default subtractor writes, 5 mixtures and 7 samples. `applied`
    // and `frame` decide whether the read settings meet an older model, and whether a frame comes
    // between the read and the background.
    const std::vector<ReadCase> cases = {
        {"MOG2, 256 mixtures", mog2, kMog2Factory, mog, false, true, edited(mog(), "nmixtures: 5", "nmixtures: 256"),
         outcomes::End::Dies},
        {"MOG2, -1000000 mixtures over a model", mog2, kMog2Factory, mog, true, false,
         edited(mog(), "nmixtures: 5", "nmixtures: -1000000"), outcomes::End::DiesFarAway},
        {"KNN, 31 samples over a model of 7", knnCls, kKnnFactory, knn, true, false,
         edited(knn(), "nsamples: 7", "nsamples: 31"), outcomes::End::Dies},
        {"MOG2, as written", mog2, kMog2Factory, mog, true, true, edited(mog(), "", ""), outcomes::End::Returns},
        {"MOG2, 0 mixtures over a model", mog2, kMog2Factory, mog, true, false,
         edited(mog(), "nmixtures: 5", "nmixtures: 0"), outcomes::End::Returns, false},
        {"MOG2, 256 mixtures before any frame", mog2, kMog2Factory, mog, false, false,
         edited(mog(), "nmixtures: 5", "nmixtures: 256"), outcomes::End::Returns},
        {"KNN, as written", knnCls, kKnnFactory, knn, true, true, edited(knn(), "", ""), outcomes::End::Returns},
        {"KNN, 0 samples over a model", knnCls, kKnnFactory, knn, true, false,
         edited(knn(), "nsamples: 7", "nsamples: 0"), outcomes::End::Returns},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference: read, apply (its error ignored), background.
        const auto direct = [&](cv::Mat& background) {
            cv::Ptr<cv::BackgroundSubtractor> s = c.reference();
            cv::Mat mask;
            if (c.applied) s->apply(image, mask);
            // The settings are read after the first apply, so that they meet a model built with
            // the default count. An apply after the read would build or use the model under the
            // new settings instead.
            documents::readDirectly(*s, c.text);
            // With 256 mixtures this apply throws. The error is dropped because the state it
            // leaves behind is what the background is then read from.
            try {
                if (c.frame) s->apply(image, mask);
            } catch (const cv::Exception&) {
            }
            s->getBackgroundImage(background);
        };
        // The reference runs on its own first and must end as the table says. This is an ASSERT
        // because the branch below trusts the entry: with a wrong one, a call that kills the
        // process would be made in the test itself.
        ASSERT_TRUE(outcomes::endsAs(outcomes::directEnd([&] {
                                         cv::Mat background;
                                         direct(background);
                                     }),
                                     c.background));
        // The keys: apply's outcome is the library's, or the refusal of its checks.
        const auto keys = [&](const std::function<void(const testhost::CallResult&, cv::Mat&)>& background) {
            Subtractor s(c.cls, c.factory);
            cv::Mat mask, bg, in = image;
            cv::_InputArray input(in);
            cv::_OutputArray output(mask), outBg(bg);
            HArray hin = o.in(input), hout = o.out(output), hbg = o.out(outBg);
            if (c.applied) expectSilent(call(kApply, {&s.object, &hin, &hout}));
            documents::readInto(s.object, c.text);
            // The outcome of this apply is left open: it may succeed, fail in the library or be
            // refused. What counts is the background call after it.
            if (c.frame) (void)call(kApply, {&s.object, &hin, &hout});
            background(call(kBackground, {&s.object, &hbg}), bg);
        };
        // Where the reference dies, the key has to refuse, and this is tried in a child process.
        // The verdict leaves the child as the return value of the function, because a variable set
        // in the child does not change in this process.
        if (outcomes::ends(c.background)) {
            EXPECT_TRUE(checks::survivesInChild([&] {
                bool refused = false;
                keys([&](const testhost::CallResult& r, cv::Mat&) { refused = checks::refusedWith(r, kInvalidArgument); });
                return refused;
            }));
        } else {
            keys([&](const testhost::CallResult& r, cv::Mat& bg) {
                expectSilent(r);
                cv::Mat expected;
                // The reference can be run in this process now, since it was shown above to return
                // for this case.
                direct(expected);
                if (c.sameElements) {
                    EXPECT_TRUE(checks::sameMat(bg, expected));
                } else {
                    // The element values were never set by the library and may differ from run to
                    // run, so only the size and the type are compared.
                    EXPECT_EQ(bg.size(), expected.size());
                    EXPECT_EQ(bg.type(), expected.type());
                }
            });
        }
    }
}

TEST_F(Tracking, ArraysOfAbstractClassesHaveTwoOperations) {
    for (const char* cls : {"cv::BackgroundSubtractorMOG2", "cv::BackgroundSubtractorKNN", "cv::TrackerMIL", "cv::TrackerGOTURN"}) {
        SCOPED_TRACE(cls);
        const std::string v = std::string("V/") + cls + "/";
        // The elements would have to be objects of abstract classes, which cannot be created by
        // value, so the operations that make or move elements have no keys.
        for (const char* op : {"createBySize", "append", "removeLast", "getElem", "setElem"})
            EXPECT_EQ(lib().lookup((v + op).c_str()), nullptr) << op;
        // No memory lies behind 0x1234. updateQDA has to hand the description back unchanged
        // without reading the elements.
        HArray buffer = testhost::makeContainer({0x1234, 1, {2, 3}, 7});
        HArray same = one(call(v + "updateQDA", {&buffer}));
        EXPECT_EQ(readContainer(same), readContainer(buffer));
        // An empty description, and no input at all, are both accepted by delete; there is nothing
        // to free in either case.
        HArray none = testhost::makeContainer({0, 0, {0}, 0});
        expectSilent(call(v + "delete", {&none}));
        expectSilent(call(v + "delete", {}));
        expectSilent(call(v + "updateQDA", {}));
        // Storage this library did not make is not freed.
        HArray foreign = testhost::makeContainer({0x1234, 0, {1}, 0});
        expectError(call(v + "delete", {&foreign}), kInterface, "");
    }
}

// ---- trackers ---------------------------------------------------------------------------

struct Mil {
    HArray ptr, object;
    // Without parameters the create key is called with no inputs and uses its default record. A
    // given record is needed only for the create call; the caller keeps it and releases it.
    explicit Mil(const HArray* params = nullptr) {
        ptr = params ? one(call(kMilCreate, {params})) : one(call(kMilCreate, {}));
        object = one(call(basePtrKey("cv::TrackerMIL"), {&ptr}));
    }
    // As with the subtractors, only the pointer is released, and the object handle ends with it.
    ~Mil() { release("cv::Ptr<cv::TrackerMIL>", ptr); }
};

// The noise has the fixed seed 7, so the background is the same in every frame and only the square
// moves. Dividing by 4 keeps the noise at 64 or less, far from the white of the square. With a
// shift of 8 the square goes from (30, 30) to (38, 38), still well inside the 96x96 frame.
cv::Mat movingSquare(int shift) {
    cv::Mat m = noise(96, 96, CV_8UC3, 7) / 4;
    cv::rectangle(m, cv::Rect(30 + shift, 30 + shift, 20, 20), cv::Scalar(255, 255, 255), cv::FILLED);
    return m;
}

// The MIL tracker draws its samples from rand() and its features from
// cv::theRNG(): both are seeded alike before each call on either side.
void seedBoth(unsigned seed) {
    std::srand(seed);
    cv::theRNG().state = seed;
}

TEST_F(Tracking, MilTracksAsTheLibraryDoes) {
    Mil t;
    EXPECT_EQ(readHandle(t.object).classID, classid::of<cv::TrackerMIL>);
    cv::Ptr<cv::TrackerMIL> direct = cv::TrackerMIL::create();
    // The box spans 28 to 52 in both directions and so surrounds the square, which spans 30 to 50,
    // with a margin of 2 pixels. `expected` is a copy, so the direct tracker does not write into
    // the rectangle that the key updates.
    auto [hbox, box] = o.variable(cv::Rect(28, 28, 24, 24));
    cv::Rect expected = box;
    cv::Mat first = movingSquare(0);
    cv::_InputArray in(first);
    HArray hin = o.in(in);
    seedBoth(42);
    expectSilent(call(kInit, {&t.object, &hin, &hbox}));
    seedBoth(42);
    direct->init(first, expected);
    // The square moves 2 pixels per step, 8 in the end. Each step has its own seed, set before
    // either side runs; with a single seeding the second tracker would continue from where the
    // first left the generators.
    for (int step = 1; step <= 4; ++step) {
        cv::Mat frame = movingSquare(2 * step);
        cv::_InputArray fin(frame);
        HArray hf = o.in(fin);
        seedBoth(100 + step);
        HArray ok = one(call(kUpdate, {&t.object, &hf, &hbox}));
        seedBoth(100 + step);
        const bool expectedOk = direct->update(frame, expected);
        EXPECT_EQ(ok.type(), testhost::typeCode<long long>());
        EXPECT_EQ(ok.scalarValue<long long>(), expectedOk ? 1 : 0);
        // The box is written back into the host's rectangle.
        EXPECT_EQ(box, expected) << "step " << step;
    }
    // Without this, two trackers that both left the box where it was would pass the comparison
    // above.
    EXPECT_NE(box, cv::Rect(28, 28, 24, 24));
    // Another parameter record gives another tracker, tracked alike.
    HArray params = one(call("A/cv::TrackerMIL::Params", {}));
    // The parameters have to be set before the tracker is created, because the record is read by
    // the create key. The same two values go into the direct record below.
    HArray radius = f64(5.0), negatives = i64(30);
    expectSilent(call("DM/?set/cv::TrackerMIL::Params/samplerSearchWinSize", {&params, &radius}));
    expectSilent(call("DM/?set/cv::TrackerMIL::Params/samplerInitMaxNegNum", {&params, &negatives}));
    {
        Mil custom(&params);
        cv::TrackerMIL::Params p;
        p.samplerSearchWinSize = 5.0f;
        p.samplerInitMaxNegNum = 30;
        cv::Ptr<cv::TrackerMIL> d2 = cv::TrackerMIL::create(p);
        auto [hb2, b2] = o.variable(cv::Rect(28, 28, 24, 24));
        cv::Rect e2 = b2;
        seedBoth(7);
        expectSilent(call(kInit, {&custom.object, &hin, &hb2}));
        seedBoth(7);
        d2->init(first, e2);
        cv::Mat frame = movingSquare(3);
        cv::_InputArray fin(frame);
        HArray hf = o.in(fin);
        seedBoth(8);
        EXPECT_TRUE(call(kUpdate, {&custom.object, &hf, &hb2}).ok());
        seedBoth(8);
        d2->update(frame, e2);
        EXPECT_EQ(b2, e2);
    }
    // The record is released only after the tracker made from it has gone out of scope.
    release("cv::TrackerMIL::Params", params);
    // Wrong input counts are silent for the tracker keys as well: an init without a box, an update
    // with one input too many.
    expectSilent(call(kInit, {&t.object, &hin}));
    expectSilent(call(kUpdate, {&t.object, &hin, &hbox, &hbox}));
    expectError(call(kUpdate, {&t.ptr, &hin, &hbox}), kInterface, kAccessViolation);
}

// Crash guards: update before a successful init, and a record without features.
TEST_F(Tracking, TrackerGuards) {
    cv::Mat frame = movingSquare(0);
    cv::_InputArray in(frame);
    // The second box lies at (500, 500), outside the 96x96 frame, and serves to make init fail.
    HArray hin = o.in(in), hbox = o.value(cv::Rect(28, 28, 24, 24)), hout = o.value(cv::Rect(500, 500, 10, 10));
    const char* const noModel =
        "InvalidArgument: the tracker has no model to update: update comes after an init that returned";
    {
        Mil t;
        checks::expectRefused(call(kUpdate, {&t.object, &hin, &hbox}), noModel);
        // A failed init does not count: the update after it is refused with the same message as
        // before any init. The tracker is not spoiled by it either, since an init with a proper
        // box then works on the same object.
        expectError(call(kInit, {&t.object, &hin, &hout}), kStd, "");
        checks::expectRefused(call(kUpdate, {&t.object, &hin, &hbox}), noModel);
        expectSilent(call(kInit, {&t.object, &hin, &hbox}));
        EXPECT_TRUE(call(kUpdate, {&t.object, &hin, &hbox}).ok());
    }
    // A box without room for one Haar feature: the library's feature generator
    // would draw forever. The smallest boxes with room are the library's.
    for (const cv::Rect& tiny : {cv::Rect(20, 20, 1, 1), cv::Rect(20, 20, 4, 4), cv::Rect(20, 20, 10, 2),
                                 cv::Rect(20, 20, 1, 40), cv::Rect(20, 20, 5, 3)}) {
        SCOPED_TRACE(testing::PrintToString(tiny));
        Mil t;
        HArray ht = o.value(tiny);
        checks::expectRefused(call(kInit, {&t.object, &hin, &ht}),
                              "InvalidArgument: boundingBox of " + std::to_string(tiny.width) + "x" +
                                  std::to_string(tiny.height) +
                                  " leaves no room for a feature of the MIL tracker, two halves of at least 9 pixels "
                                  "inside it: its feature generator would draw forever");
        // The refused init has left the tracker without a model, so update is refused as well.
        checks::expectRefused(call(kUpdate, {&t.object, &hin, &hbox}), noModel);
    }
    for (const cv::Rect& small : {cv::Rect(20, 20, 11, 2), cv::Rect(20, 20, 6, 3)}) {
        SCOPED_TRACE(testing::PrintToString(small));
        Mil t;
        HArray hs = o.value(small);
        // That init returns at all is part of the test, since a box without room would keep the
        // generator drawing.
        expectSilent(call(kInit, {&t.object, &hin, &hs}));
    }
    HArray params = one(call("A/cv::TrackerMIL::Params", {}));
    HArray zero = i64(0);
    // The record accepts 0; the refusal comes from the create key, before there is a tracker whose
    // init could run into it.
    expectSilent(call("DM/?set/cv::TrackerMIL::Params/featureSetNumFeatures", {&params, &zero}));
    checks::expectRefused(call(kMilCreate, {&params}),
                          "InvalidArgument: featureSetNumFeatures of the MIL parameters is 0: the tracker's init "
                          "dereferences an empty feature set; ask for 1 or more");
    // An empty pointer gives a null tracker, which the tracker keys refuse.
    HArray empty = one(call("A/cv::Ptr<cv::TrackerMIL>", {}));
    HArray none = one(call(basePtrKey("cv::TrackerMIL"), {&empty}));
    EXPECT_EQ(readHandle(none),
              (testhost::HandleFields{0, classid::of<cv::TrackerMIL>, 0, classid::of<cv::TrackerMIL> + 1}));
    // Only the number of reported errors is fixed here, exactly one, and not their kind.
    EXPECT_EQ(call(kInit, {&none, &hin, &hbox}).errorCalls, 1);
    release("cv::Ptr<cv::TrackerMIL>", empty);
    release("cv::TrackerMIL::Params", params);
}

TEST_F(Tracking, MilParameterRecord) {
    cv::TrackerMIL::Params defaults;
    HArray p = one(call("A/cv::TrackerMIL::Params", {}));
    EXPECT_EQ(readHandle(p).classID, classid::of<cv::TrackerMIL::Params>);
    const std::string g = "DM/?get/cv::TrackerMIL::Params/", s = "DM/?set/cv::TrackerMIL::Params/";
    EXPECT_EQ(one(call(g + "samplerInitInRadius", {&p})).scalarValue<double>(), defaults.samplerInitInRadius);
    EXPECT_EQ(one(call(g + "featureSetNumFeatures", {&p})).scalarValue<long long>(), defaults.featureSetNumFeatures);
    // Integer fields keep the low 32 bits: 4294967297 is 2^32 + 1 and reads back as 1, 2147483648
    // is 2^31 and reads back as INT_MIN.
    HArray tenth = f64(0.1), wide = i64(4294967297LL), big = i64(2147483648LL);
    expectSilent(call(s + "samplerInitInRadius", {&p, &tenth}));
    expectSilent(call(s + "samplerInitMaxNegNum", {&p, &wide}));
    expectSilent(call(s + "samplerTrackMaxPosNum", {&p, &big}));
    // The field is a float. 0.1 is rounded to the nearest float when it is set, and widening that
    // to double gives this value and not 0.1.
    EXPECT_EQ(one(call(g + "samplerInitInRadius", {&p})).scalarValue<double>(), 0.10000000149011612);
    EXPECT_EQ(one(call(g + "samplerInitMaxNegNum", {&p})).scalarValue<long long>(), 1);
    EXPECT_EQ(one(call(g + "samplerTrackMaxPosNum", {&p})).scalarValue<long long>(), INT_MIN);
    // The copy is a record of its own: setting 3 in it leaves the 1 in the original.
    HArray q = one(call("A/cv::TrackerMIL::Params@[cv::TrackerMIL::Params]ConstRef", {&p}));
    HArray three = i64(3);
    expectSilent(call(s + "samplerInitMaxNegNum", {&q, &three}));
    EXPECT_EQ(one(call(g + "samplerInitMaxNegNum", {&p})).scalarValue<long long>(), 1);
    expectError(call(s + "samplerInitMaxNegNum", {&p, &tenth}), kHostError, "Can't convert");
    release("cv::TrackerMIL::Params", q);
    release("cv::TrackerMIL::Params", p);
}

TEST_F(Tracking, GoturnNeedsItsModelFiles) {
    HArray p = one(call("A/cv::TrackerGOTURN::Params", {}));
    cv::TrackerGOTURN::Params defaults;
    EXPECT_EQ(one(call("DM/?get/cv::TrackerGOTURN::Params/modelTxt", {&p})).string(), defaults.modelTxt);
    // The length 4 is given because a plain C string would end at the zero byte. The value has to
    // come back with that byte and the one above 127 intact, so strings must travel by length and
    // not by terminator.
    const std::string bytes("a\0b\xff", 4);
    HArray text = HArray::str(bytes), empty = HArray::str("");
    expectSilent(call("DM/?set/cv::TrackerGOTURN::Params/modelBin", {&p, &text}));
    EXPECT_EQ(one(call("DM/?get/cv::TrackerGOTURN::Params/modelBin", {&p})).string(), bytes);
    HArray copy = one(call("A/cv::TrackerGOTURN::Params@[cv::TrackerGOTURN::Params]ConstRef", {&p}));
    expectSilent(call("DM/?set/cv::TrackerGOTURN::Params/modelBin", {&copy, &empty}));
    const HArray back = one(call("DM/?get/cv::TrackerGOTURN::Params/modelBin", {&copy}));
    // An empty string comes back as a 1x0 array, and clearing the field in the copy leaves the
    // original's bytes in place.
    EXPECT_EQ(back.dims(), (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(one(call("DM/?get/cv::TrackerGOTURN::Params/modelBin", {&p})).string(), bytes);
    // The model files are not on this machine: the library reports it.
    const char* create = "MF/static/cv::TrackerGOTURN/create@[cv::TrackerGOTURN::Params]ConstRef#[cv::Ptr<cv::TrackerGOTURN>]";
    // With no inputs the key uses the default record, whose model description file is the one the
    // error names. The two-input call further down is a wrong count and therefore silent.
    expectError(call(create, {}), kStd, "goturn.prototxt");
    expectError(call(create, {&copy}), kStd, "");
    expectSilent(call(create, {&p, &p}));
    release("cv::TrackerGOTURN::Params", copy);
    release("cv::TrackerGOTURN::Params", p);
}

// ---- Kalman filter -------------------------------------------------------------------

TEST_F(Tracking, KalmanFilterPredictsAndCorrectsAsTheLibraryDoes) {
    struct Case {
        std::vector<long long> dims;
        int type;
    };
    // The dimensions are the states, the measurements, the control size and the matrix type. The
    // first two cases leave out trailing ones, for which the direct filter gets 0 and CV_32F; the
    // third passes all four.
    for (const Case& c : std::vector<Case>{{{4, 2}, CV_32F}, {{4, 2, 1}, CV_32F}, {{3, 1, 0, CV_64F}, CV_64F}}) {
        std::vector<HArray> in;
        for (long long d : c.dims) in.push_back(i64(d));
        std::vector<const HArray*> ptrs;
        // The pointers are taken in a second loop, after `in` has its final size: growing the
        // vector would move its elements and leave earlier pointers dangling.
        for (const HArray& h : in) ptrs.push_back(&h);
        HArray kf = one(call("A/cv::KalmanFilter@[int],[int],[int],[int]", ptrs));
        EXPECT_EQ(readHandle(kf).classID, classid::of<cv::KalmanFilter>);
        EXPECT_EQ(readHandle(kf).sharedPtrClassID, classid::of<cv::KalmanFilter> + 1);
        const int cp = c.dims.size() > 2 ? static_cast<int>(c.dims[2]) : 0;
        cv::KalmanFilter direct(static_cast<int>(c.dims[0]), static_cast<int>(c.dims[1]), cp, c.type);
        // The handle's address is that of the filter's own member, in this process, so the matrix
        // can be changed through the reference and the filter uses the new values.
        cv::Mat& transition = *reinterpret_cast<cv::Mat*>(
            readHandle(one(call("DM/?get/cv::KalmanFilter/transitionMatrix", {&kf}))).address);
        EXPECT_EQ(transition.type(), c.type);
        // Both filters get 1.5 on the diagonal in place, which differs from the identity that a
        // new filter starts with.
        cv::setIdentity(transition, cv::Scalar(1.5));
        cv::setIdentity(direct.transitionMatrix, cv::Scalar(1.5));
        cv::Mat measurement = cv::Mat::ones(static_cast<int>(c.dims[1]), 1, c.type) * 2;
        HArray hm = o.value(measurement);
        for (int step = 0; step < 3; ++step) {
            const auto pre = readHandle(one(call("MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef", {&kf})));
            const auto post = readHandle(one(call("MF/cv::KalmanFilter/correct@[cv::Mat]ConstRef#[cv::Mat]ConstRef", {&kf, &hm})));
            // predict returns a reference to a member of the filter, so the prediction is cloned
            // before correct runs. On the key side the matrix is read after correct, so the
            // comparison also needs correct to leave the prediction alone.
            const cv::Mat expectedPre = direct.predict().clone();
            const cv::Mat expectedPost = direct.correct(measurement);
            // The handles that predict and correct give are equal to those of the members: the
            // results are aliases of statePre and statePost and not copies.
            EXPECT_EQ(pre, readHandle(one(call("DM/?get/cv::KalmanFilter/statePre", {&kf}))));
            EXPECT_EQ(post, readHandle(one(call("DM/?get/cv::KalmanFilter/statePost", {&kf}))));
            EXPECT_EQ(pre.classID, classid::of<cv::Mat>);
            EXPECT_EQ(pre.sharedPtrAddress, 0u);
            EXPECT_EQ(pre.sharedPtrClassID, classid::of<cv::Mat> + 1);
            EXPECT_TRUE(sameValues(*reinterpret_cast<cv::Mat*>(pre.address), expectedPre));
            EXPECT_TRUE(sameValues(*reinterpret_cast<cv::Mat*>(post.address), expectedPost));
        }
        release("cv::KalmanFilter", kf);
    }
}

TEST_F(Tracking, KalmanFilterMembersShareTheirElements) {
    HArray kf = one(call("A/cv::KalmanFilter", {}));
    HArray two = i64(2), one_ = i64(1);
    // Too few inputs are silent here too, for both constructor keys and for correct without a
    // measurement. The init between them has its two required sizes and sets the filter up with 2
    // states and 1 measurement.
    expectSilent(call("A/cv::KalmanFilter", {&two}));
    expectSilent(call("A/cv::KalmanFilter@[int],[int],[int],[int]", {&two}));
    expectSilent(call("MF/cv::KalmanFilter/init@[int],[int],[int],[int]#[void]", {&kf, &two, &one_}));
    expectSilent(call("MF/cv::KalmanFilter/correct@[cv::Mat]ConstRef#[cv::Mat]ConstRef", {&kf}));
    cv::Mat source = cv::Mat::eye(2, 2, CV_32F);
    HArray hs = o.value(source);
    // The handle is taken before the set on purpose: assigning replaces the matrix header inside
    // the filter but not the place where it lies, so this address still leads to the member
    // afterwards.
    HArray before = one(call("DM/?get/cv::KalmanFilter/transitionMatrix", {&kf}));
    expectSilent(call("DM/?set/cv::KalmanFilter/transitionMatrix", {&kf, &hs}));
    cv::Mat& member = *reinterpret_cast<cv::Mat*>(readHandle(before).address);
    // The write goes to `source` and is seen through the member, since assigning a cv::Mat shares
    // its elements.
    source.at<float>(0, 1) = 9;
    EXPECT_EQ(member.at<float>(0, 1), 9);
    HArray copy = one(call("A/cv::KalmanFilter@[cv::KalmanFilter]ConstRef", {&kf}));
    cv::Mat& copied = *reinterpret_cast<cv::Mat*>(
        readHandle(one(call("DM/?get/cv::KalmanFilter/transitionMatrix", {&copy}))).address);
    // Copying the filter copies matrix headers only, so the copy's transition matrix points to the
    // elements of `source` as well. A change through one filter would show in the other.
    EXPECT_EQ(copied.data, source.data);
    // A typed matrix is a matrix argument; a filter handle is not.
    HArray ht = o.make<cv::Mat_<float>>("cv::Mat_<float>", cv::Mat_<float>::zeros(2, 2));
    expectSilent(call("DM/?set/cv::KalmanFilter/processNoiseCov", {&kf, &ht}));
    expectError(call("DM/?set/cv::KalmanFilter/processNoiseCov", {&kf, &kf}), kInterface, kAccessViolation);
    HArray zero = i64(0);
    expectError(call("MF/cv::KalmanFilter/init@[int],[int],[int],[int]#[void]", {&kf, &zero, &zero}), kStd, "DP > 0");
    release("cv::KalmanFilter", copy);
    release("cv::KalmanFilter", kf);
}

// A release of a handle without holder releases nothing: the subtractor and
// tracker handles alias objects their pointers own, and the matrices that
// predict and the members give alias the filter's own members. The handle's
// identifier is still checked.
TEST_F(Tracking, ReleasingAHandleWithoutHolderReleasesNothing) {
    Subtractor s("cv::BackgroundSubtractorMOG2", kMog2Factory);
    // The borrowed handle is accepted under its own class and under the base class. If either
    // released the object, the frames applied below would run on a destroyed subtractor, and the
    // destructor of `s` would release it again.
    release("cv::BackgroundSubtractorMOG2", s.object);
    release("cv::BackgroundSubtractor", s.object);
    auto direct = cv::createBackgroundSubtractorMOG2();
    for (unsigned frame = 0; frame < 2; ++frame) {
        cv::Mat image = noise(12, 16, CV_8UC1, frame + 3), mask, expected;
        cv::_InputArray in(image);
        cv::_OutputArray out(mask);
        HArray hin = o.in(in), hout = o.out(out);
        expectSilent(call(kApply, {&s.object, &hin, &hout}));
        direct->apply(image, expected);
        EXPECT_TRUE(sameValues(mask, expected));
    }
    {
        Mil t;
        // The tracker handle is tried the same way, and the init and update after it need the
        // tracker to be alive.
        release("cv::TrackerMIL", t.object);
        release("cv::Tracker", t.object);
        cv::Mat first = movingSquare(0);
        cv::_InputArray in(first);
        HArray hin = o.in(in), hbox = o.value(cv::Rect(28, 28, 24, 24));
        expectSilent(call(kInit, {&t.object, &hin, &hbox}));
        EXPECT_TRUE(call(kUpdate, {&t.object, &hin, &hbox}).ok());
    }
    HArray two = i64(2), one_ = i64(1);
    HArray kf = one(call("A/cv::KalmanFilter@[int],[int],[int],[int]", {&two, &one_}));
    cv::KalmanFilter direct2(2, 1);
    HArray pre = one(call("MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef", {&kf}));
    HArray gain = one(call("DM/?get/cv::KalmanFilter/gain", {&kf}));
    release("cv::Mat", pre);
    release("cv::Mat", gain);
    // One predict brings the direct filter level with the key's filter, so that the comparison
    // below sets the second prediction of each side against the other.
    direct2.predict();
    const auto again = readHandle(one(call("MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef", {&kf})));
    // `pre` was released above, yet the second predict gives the same address: the matrix is still
    // the filter's member.
    EXPECT_EQ(again.address, readHandle(pre).address);
    EXPECT_TRUE(sameValues(*reinterpret_cast<cv::Mat*>(again.address), direct2.predict()));
    for (const char* cls : {"cv::Mat", "cv::KalmanFilter", "cv::BackgroundSubtractorMOG2", "cv::TrackerMIL"}) {
        SCOPED_TRACE(cls);
        // The address is a real one, but the identifier is that of a cv::Size. There is no holder,
        // so a release would do nothing in any case, and the error has to come from the identifier
        // alone.
        HArray foreign = testhost::makeHandle(
            {readHandle(pre).address, classid::of<cv::Size_<int>>, 0, classid::of<cv::Size_<int>> + 1});
        expectError(call(std::string("D/") + cls, {&foreign}), kInterface, kAccessViolation);
    }
    release("cv::KalmanFilter", kf);
}

}  // namespace QX_UNIT
}  // namespace
