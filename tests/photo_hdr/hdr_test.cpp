// Camera response calibrators and exposure mergers, driven through the
// interface library and compared with the image library called directly on the
// same synthetic exposure series.
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "common/algorithms.hpp"
#include "common/borrowed.hpp"
#include "common/classids.hpp"
#include "common/documents.hpp"
#include "common/errors.hpp"
#include "common/made.hpp"
#include "common/outcomes.hpp"
#include "common/pointers.hpp"
#include "common/pooltest.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace kxt;

// Parameter lists of the process keys: images in, destination out, times in. The longer list adds
// the response curve as a last input.
const std::string kP3 = "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
const std::string kP4 =
    "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
// Calibration is keyed on the base class only, so the Debevec and the Robertson calibrator are
// both driven through this one key.
const std::string kCalibrate = "MF/cv::CalibrateCRF/process@" + kP3;
// Mertens fusion needs neither times nor a response, hence a form with just images and
// destination.
const std::string kMertens2 = "MF/cv::MergeMertens/process@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
// The class is a parameter because the same object is called both through its own class's key and
// through the one of cv::MergeExposures.
std::string merge4(const std::string& cls) { return "MF/" + cls + "/process@" + kP4; }
std::string merge3(const std::string& cls) { return "MF/" + cls + "/process@" + kP3; }

const char* const kDebevecFactory = "F/cv::createCalibrateDebevec@[int],[float],[bool]#[cv::Ptr<cv::CalibrateDebevec>]";
const char* const kRobertsonFactory = "F/cv::createCalibrateRobertson@[int],[float]#[cv::Ptr<cv::CalibrateRobertson>]";
const char* const kMergeDebevecFactory = "F/cv::createMergeDebevec#[cv::Ptr<cv::MergeDebevec>]";
const char* const kMergeRobertsonFactory = "F/cv::createMergeRobertson#[cv::Ptr<cv::MergeRobertson>]";
const char* const kMertensFactory = "F/cv::createMergeMertens@[float],[float],[float]#[cv::Ptr<cv::MergeMertens>]";

// An exposure series of one synthetic scene: a radiance map seen through a
// gamma response at four exposure times.
struct Series {
    // One 8-bit matrix per exposure, in the order of the rows of times, which is a column of four
    // floats. The library pairs image i with time i, so both must keep the same count and order.
    std::vector<cv::Mat> images;
    cv::Mat times;
};
// Builds the series from radiances between 0.05 and 8. A pixel is 255 * (radiance * time /
// 4)^(1/2.2): the darkest, 0.05 at 1/32, gives about 7, while 8 at time 2 gives about 479 and is
// saturated to 255. The series thus holds both dark and clipped pixels.
Series exposureSeries(int channels = 3, cv::Size size = {40, 32}) {
    Series s;
    s.times = (cv::Mat_<float>(4, 1) << 1.f / 32, 1.f / 8, 1.f / 2, 2.f);
    // An empty size still gives four matrices of the right type and four times, so a call with
    // this series meets the missing pixels and not a mismatch of counts or channels.
    if (size.empty()) {
        for (int i = 0; i < 4; ++i) s.images.emplace_back(size, CV_8UC(channels));
        return s;
    }
    cv::Mat radiance(size, CV_32FC(channels));
    // The seed is fixed, so equal arguments give equal images on each call, in a child process as
    // well.
    cv::RNG(11).fill(radiance, cv::RNG::UNIFORM, 0.05, 8.0);
    for (int i = 0; i < 4; ++i) {
        cv::Mat exposed = radiance * s.times.at<float>(i) / 4.f, seen;
        cv::pow(exposed, 1 / 2.2, seen);
        // The conversion rounds and clips to 0..255, which is what makes overexposed pixels white.
        seen.convertTo(s.images.emplace_back(), CV_8U, 255);
    }
    return s;
}

// Proxies over a series, a destination matrix and a response curve, made by
// the library and set to view them, and their handles.
struct Proxies {
    // Declared first, because members are initialised in order of declaration and the handles
    // below are made from it.
    made::Pool pool;
    cv::Mat curve;  // a header of the caller's curve, or an empty one
    HArray hsrc, htimes, hresponse, hdst;
    // The proxies view the caller's series and destination, so both must outlive this object. The
    // curve is kept as a member because the default argument is a temporary that ends with the
    // constructor call; the member shares the pixels of a real curve without copying them.
    Proxies(const Series& s, cv::Mat& out, const cv::Mat& responseCurve = cv::Mat())
        : curve(responseCurve), hsrc(pool.in(s.images)), htimes(pool.in(s.times)), hresponse(pool.in(curve)),
          hdst(pool.out(out)) {}
    // Handles in a copy would still view the curve of the object they were copied from.
    Proxies(const Proxies&) = delete;
    Proxies& operator=(const Proxies&) = delete;
};

class Hdr : public made::PoolTest {
protected:
    made::Pool& pool = o;
};

// Reads a setting as a double. A float setting arrives widened, so 0.1 stored as float reads as
// 0.10000000149011612 and must be compared with that value.
double getF(const std::string& key, const HArray& h) { return one(call(key, {&h})).scalarValue<double>(); }
// Serves int and bool getters alike; a bool reads as 0 or 1.
long long getI(const std::string& key, const HArray& h) { return one(call(key, {&h})).scalarValue<long long>(); }
// The value comes as a handle, not as a C++ number, so that a test decides which host type is
// passed, such as an integer for a bool.
void set(const std::string& key, const HArray& h, const HArray& v) { expectSilent(call(key, {&h, &v})); }

// A handle of the object behind `h` under another class identifier.
HArray as(const HArray& h, std::uint32_t id) { return borrowed(reinterpret_cast<void*>(readHandle(h).address), id); }

TEST_F(Hdr, EveryKeyOfTheseClassesIsServed) {
    // The exact total is part of the check: a key gained or lost in one of these classes changes
    // the figure even when the others are still served.
    EXPECT_EQ(served::expectServed(served::withPointers(
                  {"cv::CalibrateCRF"}, {"cv::CalibrateDebevec", "cv::CalibrateRobertson", "cv::MergeExposures",
                                         "cv::MergeDebevec", "cv::MergeMertens", "cv::MergeRobertson"})),
              116u);
    // These two keys must be absent: the adaptor's pointer can be read but not set, and the merger
    // is an abstract class, of which no array can be constructed by size.
    EXPECT_EQ(lib().lookup("DM/?set/BasePtr<cv::CalibrateDebevec>/basePtr"), nullptr);
    EXPECT_EQ(lib().lookup("V/cv::MergeDebevec/createBySize"), nullptr);
}

// ---- calibration ------------------------------------------------------------------

TEST_F(Hdr, DebevecCalibrationMatchesTheLibrary) {
    const Series s = exposureSeries();
    // Gives both the shared pointer the factory returned, as ptr, and a handle of the object
    // behind it, as object. Process and settings take the object handle.
    Made deb("cv::CalibrateDebevec", kDebevecFactory);
    // The object's handle names the holder class, one above the class identifier, but its holder
    // address is 0: it owns nothing, and the object lives through the pointer.
    EXPECT_EQ(readHandle(deb.object),
              (testhost::HandleFields{readHandle(deb.object).address, classid::of<cv::CalibrateDebevec>, 0,
                                      classid::of<cv::CalibrateDebevec> + 1}));
    // Made without arguments, the calibrator must report the declaration's defaults: 70 samples,
    // lambda 10, no random sampling.
    EXPECT_EQ(getI("MF/cv::CalibrateDebevec/getSamples#[int]", deb.object), 70);
    EXPECT_EQ(getF("MF/cv::CalibrateDebevec/getLambda#[float]", deb.object), 10.0);
    EXPECT_EQ(getI("MF/cv::CalibrateDebevec/getRandom#[bool]", deb.object), 0);

    cv::Mat out, expected;
    // The proxies are made while out is still empty. The destination proxy refers to the matrix
    // header, so what process allocates later shows up in out.
    Proxies p(s, out);
    // The object comes first, then source, destination and times, in the order of the C++
    // parameters.
    expectSilent(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &p.htimes}));
    // The reference result comes from the library called directly on the same images, with a
    // calibrator of the same default settings.
    cv::createCalibrateDebevec()->process(s.images, expected, s.times);
    EXPECT_TRUE(sameValues(out, expected));

    // Settings pass through their C++ types: int truncated, float rounded.
    HArray samples = i64((1LL << 32) + 50), lambda = f64(0.1), two = i64(2), zero = i64(0), dbl = f64(3);
    set("MF/cv::CalibrateDebevec/setSamples@[int]#[void]", deb.object, samples);
    set("MF/cv::CalibrateDebevec/setLambda@[float]#[void]", deb.object, lambda);
    set("MF/cv::CalibrateDebevec/setRandom@[bool]#[void]", deb.object, two);
    // The value passed was 2^32 + 50 = 4294967346; its low 32 bits are 50.
    EXPECT_EQ(getI("MF/cv::CalibrateDebevec/getSamples#[int]", deb.object), 50);
    // 0.1 has no exact float, so the getter returns the nearest float widened to double.
    EXPECT_EQ(getF("MF/cv::CalibrateDebevec/getLambda#[float]", deb.object), 0.10000000149011612);
    // The 2 passed for a bool became true, which reads back as 1 and not as 2.
    EXPECT_EQ(getI("MF/cv::CalibrateDebevec/getRandom#[bool]", deb.object), 1);
    // A double is not converted for an int parameter, even when it is a whole number such as 3.
    // The read that follows shows that the refused call left the 50 in place.
    expectError(call("MF/cv::CalibrateDebevec/setSamples@[int]#[void]", {&deb.object, &dbl}), kHostError,
                "Can't convert");
    EXPECT_EQ(getI("MF/cv::CalibrateDebevec/getSamples#[int]", deb.object), 50);

    // Random sampling draws from a generator the library seeds itself, so only
    // the form of its result is comparable.
    expectSilent(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &p.htimes}));
    // One row for each of the 256 levels of an 8-bit image, in a single column; cv::Size gives the
    // width first.
    EXPECT_EQ(out.size(), cv::Size(1, 256));
    EXPECT_EQ(out.type(), CV_32FC3);

    set("MF/cv::CalibrateDebevec/setRandom@[bool]#[void]", deb.object, zero);
    // With random sampling off again the result is reproducible. The settings left by the calls
    // above are 50 samples, lambda 0.1 and no random sampling, exactly those given to the direct
    // calibrator below.
    expectSilent(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &p.htimes}));
    cv::createCalibrateDebevec(50, 0.1f, false)->process(s.images, expected, s.times);
    EXPECT_TRUE(sameValues(out, expected));

    // The factory's parameters, in order.
    HArray n = i64(120), l = f64(5);
    // The values differ from the defaults of 70 and 10, so a factory that dropped its arguments
    // would calibrate differently.
    Made given("cv::CalibrateDebevec", kDebevecFactory, {&n, &l, &zero});
    expectSilent(call(kCalibrate, {&given.object, &p.hsrc, &p.hdst, &p.htimes}));
    cv::createCalibrateDebevec(120, 5.f, false)->process(s.images, expected, s.times);
    EXPECT_TRUE(sameValues(out, expected));

    // Other counts do nothing at all, the destination included.
    cv::Mat before = out.clone();
    // The key acts on four inputs: the object and three proxies. Here it gets three, then five.
    // The copy to compare with is a clone, since a plain matrix copy would share its pixels with
    // out and match whatever was written.
    expectSilent(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst}));
    expectSilent(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &p.htimes, &p.htimes}));
    EXPECT_TRUE(sameValues(out, before));
    // The library's own checks arrive as its error.
    cv::Mat shortTimes = s.times.rowRange(0, 2);
    // Two times against four images break the library's requirement that both counts agree.
    cv::_InputArray st(shortTimes);
    HArray hst = pool.in(st);
    // The error kind tells an exception of the library from a refusal by the interface, and the
    // text looked for is part of the library's failed assertion.
    expectError(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &hst}), kStd, "times.total()");
}

// Follows the Debevec test and adds the radiance map, which this calibrator keeps after a run and
// hands out on request.
TEST_F(Hdr, RobertsonCalibrationMatchesTheLibrary) {
    const Series s = exposureSeries();
    Made rob("cv::CalibrateRobertson", kRobertsonFactory);
    EXPECT_EQ(readHandle(rob.object).classID, classid::of<cv::CalibrateRobertson>);
    // The holder's identifier is one above the class's, as for the other classes here.
    EXPECT_EQ(readHandle(rob.object).sharedPtrClassID, classid::of<cv::CalibrateRobertson> + 1);
    EXPECT_EQ(getI("MF/cv::CalibrateRobertson/getMaxIter#[int]", rob.object), 30);
    // The default 0.01 as a float, widened to double.
    EXPECT_EQ(getF("MF/cv::CalibrateRobertson/getThreshold#[float]", rob.object), 0.009999999776482582);

    cv::Mat out, expected;
    Proxies p(s, out);
    // Kept in a variable, unlike the other direct calibrators, because its radiance is read after
    // the run for the comparison below.
    cv::Ptr<cv::CalibrateRobertson> direct = cv::createCalibrateRobertson();
    expectSilent(call(kCalibrate, {&rob.object, &p.hsrc, &p.hdst, &p.htimes}));
    direct->process(s.images, expected, s.times);
    EXPECT_TRUE(sameValues(out, expected));

    // Each radiance read is a new matrix owned by its handle.
    HArray r1 = one(call("MF/cv::CalibrateRobertson/getRadiance#[cv::Mat]", {&rob.object}));
    HArray r2 = one(call("MF/cv::CalibrateRobertson/getRadiance#[cv::Mat]", {&rob.object}));
    const auto f1 = readHandle(r1), f2 = readHandle(r2);
    EXPECT_EQ(f1.classID, classid::of<cv::Mat>);
    EXPECT_EQ(f1.sharedPtrClassID, classid::of<cv::Mat> + 1);
    // Two reads must give two matrices under two holders. If they shared one, the first release
    // below would take the second handle's matrix with it.
    EXPECT_NE(f1.address, f2.address);
    EXPECT_NE(f1.sharedPtrAddress, f2.sharedPtrAddress);
    // Compares what the handle designates with the map the direct calibrator computed from the
    // same images and settings.
    EXPECT_TRUE(sameValues(*reinterpret_cast<cv::Mat*>(f1.address), direct->getRadiance()));
    // These handles own their matrices, so each one has to be released on its own.
    release("cv::Mat", r1);
    release("cv::Mat", r2);

    HArray iters = i64(5), threshold = f64(0.05);
    set("MF/cv::CalibrateRobertson/setMaxIter@[int]#[void]", rob.object, iters);
    set("MF/cv::CalibrateRobertson/setThreshold@[float]#[void]", rob.object, threshold);
    EXPECT_EQ(getI("MF/cv::CalibrateRobertson/getMaxIter#[int]", rob.object), 5);
    // The setting is stored as float, so the expected value is 0.05f widened; the double 0.05
    // would not compare equal.
    EXPECT_EQ(getF("MF/cv::CalibrateRobertson/getThreshold#[float]", rob.object), static_cast<double>(0.05f));
    expectSilent(call(kCalibrate, {&rob.object, &p.hsrc, &p.hdst, &p.htimes}));
    // The direct calibrator is new while the one behind the handle has already run once. Equal
    // results therefore also show that the first run does not leak into the second.
    cv::createCalibrateRobertson(5, 0.05f)->process(s.images, expected, s.times);
    EXPECT_TRUE(sameValues(out, expected));

    HArray it = i64(7), th = f64(0.2);
    // Only the settings are read back for this calibrator, to show that the iterations and the
    // threshold land in the right places.
    Made given("cv::CalibrateRobertson", kRobertsonFactory, {&it, &th});
    EXPECT_EQ(getI("MF/cv::CalibrateRobertson/getMaxIter#[int]", given.object), 7);
    EXPECT_EQ(getF("MF/cv::CalibrateRobertson/getThreshold#[float]", given.object), static_cast<double>(0.2f));
}

// ---- merging ----------------------------------------------------------------------

struct RadianceMerger {
    // The class name as it stands in the keys.
    const char* cls;
    const char* factory;
    // The identifier expected on the merger's handle; its holder's identifier is this plus one.
    std::uint32_t id;
    // Returns the interface's pointer, so that one four-parameter call to process serves both
    // mergers. The lambdas in the table capture nothing and so convert to this plain function
    // pointer.
    cv::Ptr<cv::MergeExposures> (*direct)();
};
// Only the mergers that use times and a response. Mertens ignores both and has a test of its own.
const std::vector<RadianceMerger> kRadianceMergers = {
    {"cv::MergeDebevec", kMergeDebevecFactory, classid::of<cv::MergeDebevec>,
     [] { return cv::Ptr<cv::MergeExposures>(cv::createMergeDebevec()); }},
    {"cv::MergeRobertson", kMergeRobertsonFactory, classid::of<cv::MergeRobertson>,
     [] { return cv::Ptr<cv::MergeExposures>(cv::createMergeRobertson()); }},
};

// Runs each merger through its class's keys and the interface's keys, first without a response and
// then with a calibrated one, and then tries the handles, counts and times that the keys must
// refuse or ignore.
TEST_F(Hdr, RadianceMergesMatchTheLibrary) {
    const Series s = exposureSeries();
    cv::Mat curve;
    // The response is calibrated once with the library itself, so both sides merge with the very
    // same curve and a difference can only come from the merge.
    cv::createCalibrateDebevec()->process(s.images, curve, s.times);
    for (const RadianceMerger& m : kRadianceMergers) {
        SCOPED_TRACE(m.cls);
        Made merger(m.cls, m.factory);
        EXPECT_EQ(readHandle(merger.object), (testhost::HandleFields{readHandle(merger.object).address, m.id, 0, m.id + 1}));
        const cv::Ptr<cv::MergeExposures> direct = m.direct();
        cv::Mat out, expected;
        // Without a response: the three-parameter form, and the four-parameter
        // forms given an empty curve.
        {
            // These proxies view an empty curve. The block ends their life before the proxies with
            // the real curve take the same name.
            Proxies p(s, out);
            expectSilent(call(merge3(m.cls), {&merger.object, &p.hsrc, &p.hdst, &p.htimes}));
            // An empty response makes the library fall back to its own default curve, so this one
            // result is the reference for all three forms tried here.
            direct->process(s.images, expected, s.times, cv::Mat());
            EXPECT_TRUE(sameValues(out, expected));
            for (const std::string& key : {merge4(m.cls), merge4("cv::MergeExposures")}) {
                // Emptying the destination first keeps the previous result from passing for this
                // one if the call writes nothing.
                out.release();
                expectSilent(call(key, {&merger.object, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}));
                EXPECT_TRUE(sameValues(out, expected)) << key;
            }
        }
        // With a calibrated response, through the class's key and the interface's.
        Proxies p(s, out, curve);
        // Replaces the reference of the block above with the one for the calibrated curve; both
        // keys in the loop are compared with it.
        direct->process(s.images, expected, s.times, curve);
        for (const std::string& key : {merge4(m.cls), merge4("cv::MergeExposures")}) {
            out.release();
            expectSilent(call(key, {&merger.object, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}));
            EXPECT_TRUE(sameValues(out, expected)) << key;
        }
        // The interface accepts the merger under its own identifier too: the
        // handle its adaptor gives over a pointer of the interface class that
        // shares the merger.
        const std::string iface = "cv::MergeExposures";
        // The stored pointer has to be read under its exact type before it is converted to the
        // interface's, hence the choice by class name. The conversion shares ownership, so the new
        // pointer and the factory's keep the same merger alive. The name is compared as a string
        // because comparing two char pointers would compare addresses.
        HArray basePtr = pool.make<cv::Ptr<cv::MergeExposures>>(
            "cv::Ptr<" + iface + ">", std::string(m.cls) == "cv::MergeDebevec"
                              ? cv::Ptr<cv::MergeExposures>(made::at<cv::Ptr<cv::MergeDebevec>>(merger.ptr))
                              : cv::Ptr<cv::MergeExposures>(made::at<cv::Ptr<cv::MergeRobertson>>(merger.ptr)));
        HArray base = one(call(basePtrKey(iface), {&basePtr}));
        // The address is the merger's own; only the class and holder identifiers are now those of
        // the interface.
        EXPECT_EQ(readHandle(base),
                  (testhost::HandleFields{readHandle(merger.object).address, classid::of<cv::MergeExposures>, 0,
                                          classid::of<cv::MergeExposures> + 1}));
        out.release();
        expectSilent(call(merge4("cv::MergeExposures"), {&base, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}));
        EXPECT_TRUE(sameValues(out, expected));
        // Acceptance goes one way. The interface's key takes a merger's identifier, but the
        // merger's own key refuses the interface's, although the object behind the handle is of
        // the right class.
        expectError(call(merge4(m.cls), {&base, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}), kInterface,
                    kAccessViolation);
        // Other counts are silent.
        expectSilent(call(merge3(m.cls), {&merger.object, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}));
        expectSilent(call(merge4(m.cls), {&merger.object, &p.hsrc, &p.hdst, &p.htimes}));
        // Any proxy serves as an input, only output proxies as the destination.
        std::vector<cv::Mat> images = s.images;
        // An output proxy is an input proxy by inheritance in OpenCV, so it can stand as the
        // source, while the reverse would let the library write through a read-only view. The
        // vector is a copy because an output proxy cannot be made over the const series; the
        // images' pixels stay shared.
        HArray srcAsOutput = p.pool.out(images), dstAsInput = p.pool.in(out);
        expectSilent(call(merge3(m.cls), {&merger.object, &srcAsOutput, &p.hdst, &p.htimes}));
        expectError(call(merge3(m.cls), {&merger.object, &p.hsrc, &dstAsInput, &p.htimes}), kInterface,
                    kAccessViolation);
        // The library's errors arrive as such, and the merger stays usable.
        cv::Mat shortTimes = s.times.rowRange(0, 3);
        // Three times for four images, which the library itself rejects.
        cv::_InputArray st(shortTimes);
        HArray hst = pool.in(st);
        expectError(call(merge3(m.cls), {&merger.object, &p.hsrc, &p.hdst, &hst}), kStd, "times.total()");
        // The same merger and proxies with the full set of times: the error before has not spoilt
        // the object.
        expectSilent(call(merge3(m.cls), {&merger.object, &p.hsrc, &p.hdst, &p.htimes}));
    }
}

// A one-channel series merges once it has a response of its own channel count.
TEST_F(Hdr, OneChannelSeriesMergesWithAResponse) {
    // Without a response this series is refused, as the guards below show, since the default curve
    // has three channels.
    const Series s = exposureSeries(1);
    cv::Mat curve;
    // The calibrator returns a curve with as many channels as the images, here one, which is what
    // the merge then needs.
    cv::createCalibrateDebevec()->process(s.images, curve, s.times);
    Made merger("cv::MergeDebevec", kMergeDebevecFactory);
    cv::Mat out, expected;
    Proxies p(s, out, curve);
    expectSilent(call(merge4("cv::MergeDebevec"), {&merger.object, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}));
    cv::createMergeDebevec()->process(s.images, expected, s.times, curve);
    EXPECT_TRUE(sameValues(out, expected));
}

// Covers the fusion with default weights, with weights set one by one and with weights given to
// the factory, through the two-parameter key and both four-parameter keys.
TEST_F(Hdr, MertensFusionMatchesTheLibrary) {
    const Series s = exposureSeries();
    Made mertens("cv::MergeMertens", kMertensFactory);
    EXPECT_EQ(readHandle(mertens.object),
              (testhost::HandleFields{readHandle(mertens.object).address, classid::of<cv::MergeMertens>, 0,
                                      classid::of<cv::MergeMertens> + 1}));
    // The names are pasted into the getter and setter keys, so the three weights share one loop.
    // Their order is that of the factory's parameters and of the two value arrays.
    const std::string weights[] = {"ContrastWeight", "SaturationWeight", "ExposureWeight"};
    const double defaults[] = {1, 1, 0};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(getF("MF/cv::MergeMertens/get" + weights[i] + "#[float]", mertens.object), defaults[i]) << weights[i];

    cv::Mat out, expected;
    Proxies p(s, out);
    // Just images and destination; the times that the proxies also hold are not passed.
    expectSilent(call(kMertens2, {&mertens.object, &p.hsrc, &p.hdst}));
    cv::createMergeMertens()->process(s.images, expected);
    EXPECT_TRUE(sameValues(out, expected));

    // 0.5 is exact in float, 0.8 and 0.1 are not, so the values read back are compared after the
    // same rounding.
    const double values[] = {0.5, 0.8, 0.1};
    for (int i = 0; i < 3; ++i) {
        HArray v = f64(values[i]);
        set("MF/cv::MergeMertens/set" + weights[i] + "@[float]#[void]", mertens.object, v);
        EXPECT_EQ(getF("MF/cv::MergeMertens/get" + weights[i] + "#[float]", mertens.object),
                  static_cast<double>(static_cast<float>(values[i])));
    }
    // Spells out the rounded 0.1 as a literal, so the check does not rest only on the cast used in
    // the loop.
    EXPECT_EQ(getF("MF/cv::MergeMertens/getExposureWeight#[float]", mertens.object), 0.10000000149011612);
    // An integer is not converted for a float parameter, just as a double is refused for an int
    // one. The weight read afterwards is still the rounded 0.1.
    HArray integer = i64(3);
    expectError(call("MF/cv::MergeMertens/setExposureWeight@[float]#[void]", {&mertens.object, &integer}), kHostError,
                kWrongType);
    EXPECT_EQ(getF("MF/cv::MergeMertens/getExposureWeight#[float]", mertens.object), 0.10000000149011612);

    // From here on the reference uses the weights set in the loop, and the results of all three
    // keys are compared with it.
    cv::createMergeMertens(0.5f, 0.8f, 0.1f)->process(s.images, expected);
    // Mertens takes the four-parameter form for the interface's sake and ignores times and
    // response, so the result must equal the two-parameter one. The response passed here is an
    // empty curve.
    for (const std::string& key : {merge4("cv::MergeMertens"), merge4("cv::MergeExposures")}) {
        out.release();
        expectSilent(call(key, {&mertens.object, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}));
        EXPECT_TRUE(sameValues(out, expected)) << key;
    }
    out.release();
    expectSilent(call(kMertens2, {&mertens.object, &p.hsrc, &p.hdst}));
    EXPECT_TRUE(sameValues(out, expected));

    // Three different weights, none equal to its default, so weights that are dropped or put in
    // another's place do not go unnoticed.
    HArray c = f64(2), sat = f64(0.5), e = f64(1);
    Made given("cv::MergeMertens", kMertensFactory, {&c, &sat, &e});
    expectSilent(call(kMertens2, {&given.object, &p.hsrc, &p.hdst}));
    cv::createMergeMertens(2, 0.5f, 1)->process(s.images, expected);
    EXPECT_TRUE(sameValues(out, expected));

    // Five inputs for the form that acts on three, and on the next line three for the form that
    // acts on five; both must do nothing.
    expectSilent(call(kMertens2, {&mertens.object, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}));
    expectSilent(call(merge4("cv::MergeMertens"), {&mertens.object, &p.hsrc, &p.hdst}));
    // The object is unchanged and only the label differs. The refusal shows that the identifier on
    // the handle decides, not the object found at the address.
    HArray debevec = as(mertens.object, classid::of<cv::MergeDebevec>);
    expectError(call("MF/cv::MergeMertens/getContrastWeight#[float]", {&debevec}), kInterface, kAccessViolation);
    // The interface's identifier is accepted by the interface's key only. The two-parameter form
    // belongs to Mertens and refuses it.
    HArray viaBase = as(mertens.object, classid::of<cv::MergeExposures>);
    expectError(call(kMertens2, {&viaBase, &p.hsrc, &p.hdst}), kInterface, kAccessViolation);
}

// ---- identifiers, releases and host-side arrays -------------------------------------

TEST_F(Hdr, EachClassAcceptsItsOwnIdentifiers) {
    Made deb("cv::CalibrateDebevec", kDebevecFactory);
    Made rob("cv::CalibrateRobertson", kRobertsonFactory);
    // The base class's process takes both calibrators (shown with their
    // results above); each calibrator's settings only its own.
    expectError(call("MF/cv::CalibrateDebevec/getLambda#[float]", {&rob.object}), kInterface, kAccessViolation);
    // The calibrators are siblings, so neither one's getters may read the other's object through a
    // handle of the wrong class.
    expectError(call("MF/cv::CalibrateRobertson/getMaxIter#[int]", {&deb.object}), kInterface, kAccessViolation);
    // The base class's identifier is not enough for a setting of the derived class, although the
    // object really is a Debevec calibrator.
    HArray base = as(deb.object, classid::of<cv::CalibrateCRF>);
    expectError(call("MF/cv::CalibrateDebevec/getSamples#[int]", {&base}), kInterface, kAccessViolation);
    // Near misses for the calibration key: the holder identifiers of the base and of the
    // calibrator, the calibrator's array identifier, and the interface of the mergers. All are put
    // on a real calibrator's address.
    for (std::uint32_t id : {classid::of<cv::CalibrateCRF> + 1, classid::of<cv::CalibrateDebevec> + 1,
                             classid::array<cv::CalibrateDebevec>, classid::of<cv::MergeExposures>}) {
        HArray h = as(deb.object, id);
        // The handle fills all four places so that the count is the one the key acts on. With
        // fewer inputs the call would be silent and the identifier would go unchecked.
        expectError(call(kCalibrate, {&h, &h, &h, &h}), kInterface, kAccessViolation);
    }

    // Releases: a handle without a holder owns nothing and releases nothing;
    // a foreign class, or a foreign holder identifier, is refused.
    struct Release {
        // The class whose release key is called.
        std::string cls;
        std::uint32_t own;            // accepted without a holder
        std::uint32_t foreignClass;   // refused without a holder
        std::uint32_t foreignHolder;  // refused with a holder
    };
    // For the two base classes the accepted identifier is a derived class's, as a base's release
    // takes those too. The reverse is refused, as the Debevec merger's row shows with the
    // identifier of its interface. Holders are stricter: a base's release does not take a derived
    // class's holder identifier.
    const std::vector<Release> releases = {
        {"cv::CalibrateCRF", classid::of<cv::CalibrateRobertson>, classid::of<cv::MergeExposures>,
         classid::of<cv::CalibrateDebevec> + 1},
        {"cv::CalibrateDebevec", classid::of<cv::CalibrateDebevec>, classid::of<cv::CalibrateRobertson>,
         classid::of<cv::CalibrateCRF> + 1},
        {"cv::CalibrateRobertson", classid::of<cv::CalibrateRobertson>, classid::of<cv::CalibrateDebevec>,
         classid::of<cv::CalibrateDebevec> + 1},
        {"cv::MergeExposures", classid::of<cv::MergeMertens>, classid::of<cv::CalibrateCRF>,
         classid::of<cv::MergeDebevec> + 1},
        {"cv::MergeDebevec", classid::of<cv::MergeDebevec>, classid::of<cv::MergeExposures>,
         classid::of<cv::MergeExposures> + 1},
        {"cv::MergeMertens", classid::of<cv::MergeMertens>, classid::of<cv::MergeDebevec>,
         classid::of<cv::Ptr<cv::MergeMertens>> + 1},
        {"cv::MergeRobertson", classid::of<cv::MergeRobertson>, classid::of<cv::MergeDebevec>,
         classid::of<cv::MergeDebevec> + 1},
    };
    for (const Release& r : releases) {
        SCOPED_TRACE(r.cls);
        // All rows use the calibrator's address, the mergers' rows included. That works because a
        // release without a holder ends nothing, so only the identifiers are under test.
        HArray own = as(deb.object, r.own), foreign = as(deb.object, r.foreignClass);
        expectSilent(call("D/" + r.cls, {&own}));
        expectError(call("D/" + r.cls, {&foreign}), kInterface, kAccessViolation);
        // The class identifier is one that was just accepted, which leaves the holder's identifier
        // as the only reason for a refusal. 0x1000 is a made-up address and must not be followed.
        HArray holder = testhost::makeHandle({readHandle(deb.object).address, r.own, 0x1000, r.foreignHolder});
        expectError(call("D/" + r.cls, {&holder}), kInterface, kAccessViolation);
        // Neither an object nor a holder: there is nothing to release, and the same pair of
        // identifiers passes silently for each class in the table.
        HArray nothing = testhost::makeHandle({0, 1, 0, 2});
        expectSilent(call("D/" + r.cls, {&nothing}));
        expectSilent(call("D/" + r.cls, {}));
    }
    // A holder this library never made is refused, whatever its identifier.
    const auto f = readHandle(deb.object);
    // Both identifiers are right here and only the holder's address is invented. The error
    // therefore changes from an access violation to an unknown handle, which shows that the
    // address is looked up before it is used.
    HArray made = testhost::makeHandle(
        {f.address, classid::of<cv::CalibrateDebevec>, 0x1000, classid::of<cv::CalibrateDebevec> + 1});
    expectError(call("D/cv::CalibrateDebevec", {&made}), kInterface, errors::kUnknownHandle);
    // Every object stays usable through its pointer.
    EXPECT_TRUE(call("MF/cv::CalibrateDebevec/getLambda#[float]", {&deb.object}).ok());
    // After all the refused and silent releases above, both calibrators must still answer.
    EXPECT_TRUE(call("MF/cv::CalibrateRobertson/getMaxIter#[int]", {&rob.object}).ok());
}

// Host arrays of these classes can be refreshed and deleted, but not created. The containers are
// mostly built by hand from an address, a type, the dimensions and a class identifier.
TEST_F(Hdr, ArraysOfTheAbstractClassesOnlyRefreshAndRelease) {
    const std::vector<std::pair<std::string, std::uint32_t>> arrays = {
        {"cv::CalibrateDebevec", classid::array<cv::CalibrateDebevec>},
        {"cv::CalibrateRobertson", classid::array<cv::CalibrateRobertson>},
        {"cv::MergeExposures", classid::array<cv::MergeExposures>},
        {"cv::MergeRobertson", classid::array<cv::MergeRobertson>},
        {"cv::MergeMertens", classid::array<cv::MergeMertens>},
        {"cv::MergeDebevec", classid::array<cv::MergeDebevec>}};
    for (const auto& [cls, id] : arrays) {
        SCOPED_TRACE(cls);
        // With type 1 the container comes back as it went in, dimensions 2 by 3 included. The
        // address 0x1000 is invented, so the refresh must not read from it.
        HArray buffer = testhost::makeContainer({0x1000, 1, {2, 3}, id});
        EXPECT_EQ(readContainer(one(call("V/" + cls + "/updateQDA", {&buffer}))), readContainer(buffer));
        // With type 0 the refresh needs storage made by the library, and address 0 designates
        // none.
        HArray noVector = testhost::makeContainer({0, 0, {1}, id});
        expectError(call("V/" + cls + "/updateQDA", {&noVector}), kInterface, kAccessViolation);
        // Storage of another element class is refused whatever "classID" says;
        // storage this library never issued is unknown.
        HArray mats = newArray("cv::Mat", {2});
        // A genuine array of matrices whose container is given this class's identifier. That it is
        // refused both with and without the new label shows that the class is judged by the
        // storage and not by the container's field.
        auto relabelled = readContainer(mats);
        relabelled.classID = id;
        HArray disguised = testhost::makeContainer(relabelled);
        for (const HArray* foreign : {&mats, &disguised}) {
            expectError(call("V/" + cls + "/updateQDA", {foreign}), kInterface, kAccessViolation);
            expectError(call("V/" + cls + "/delete", {foreign}), kInterface, kAccessViolation);
        }
        // The refused deletes must have left the storage alone, so it is still there to be deleted
        // under its real class.
        deleteArray("cv::Mat", mats);
        // The class is right and the address is not one the library issued, which gives the
        // unknown-handle error instead of the access violation.
        HArray unknown = testhost::makeContainer({0x1000, 0, {1}, id});
        expectError(call("V/" + cls + "/updateQDA", {&unknown}), kInterface, errors::kUnknownHandle);
        // Deleting address 0 is a silent no-op for both types, while refreshing address 0 with
        // type 0 is an error.
        for (std::uint64_t type : {0u, 1u}) {
            HArray none = testhost::makeContainer({0, type, {2}, id});
            expectSilent(call("V/" + cls + "/delete", {&none}));
        }
        expectSilent(call("V/" + cls + "/delete", {}));
        expectSilent(call("V/" + cls + "/updateQDA", {}));
        // These classes are abstract, so there is no element to construct and the key must not
        // exist.
        EXPECT_EQ(lib().lookup(("V/" + cls + "/createBySize").c_str()), nullptr);
    }
}

// ---- shared pointers ----------------------------------------------------------------

template <typename T>
long useCount(const HArray& ptr) {
    // The address in a pointer's handle is that of the cv::Ptr itself, not of the object it
    // shares, hence the cast to a pointer to cv::Ptr. The type must match the handle's class
    // exactly. The count is 0 for an empty pointer.
    return reinterpret_cast<cv::Ptr<T>*>(readHandle(ptr).address)->use_count();
}

// One row of the table that drives the shared pointer and adaptor tests, so each class runs
// through the same steps.
struct PointerClass {
    std::string pointee;
    std::uint32_t n;        // the pointer class
    // The identifier of the object's class. Its holder is this plus 1 and its const holder this
    // plus 2, and the same steps apply to the pointer class above.
    std::uint32_t pointeeId;
    const char* factory;    // null for the interface, which no factory returns
    // A function pointer because the counter is a template and the loops know the class only at
    // run time.
    long (*useCount)(const HArray& ptr);  // owners of the pointer's object
};
// The interface's row has no factory. Tests that need a real object skip it or leave out the part
// concerned, while those on empty pointers include it.
const std::vector<PointerClass> kPointers = {
    {"cv::CalibrateDebevec", classid::of<cv::Ptr<cv::CalibrateDebevec>>, classid::of<cv::CalibrateDebevec>,
     kDebevecFactory, useCount<cv::CalibrateDebevec>},
    {"cv::CalibrateRobertson", classid::of<cv::Ptr<cv::CalibrateRobertson>>, classid::of<cv::CalibrateRobertson>,
     kRobertsonFactory, useCount<cv::CalibrateRobertson>},
    {"cv::MergeExposures", classid::of<cv::Ptr<cv::MergeExposures>>, classid::of<cv::MergeExposures>, nullptr,
     useCount<cv::MergeExposures>},
    {"cv::MergeDebevec", classid::of<cv::Ptr<cv::MergeDebevec>>, classid::of<cv::MergeDebevec>, kMergeDebevecFactory,
     useCount<cv::MergeDebevec>},
    {"cv::MergeMertens", classid::of<cv::Ptr<cv::MergeMertens>>, classid::of<cv::MergeMertens>, kMertensFactory,
     useCount<cv::MergeMertens>},
    {"cv::MergeRobertson", classid::of<cv::Ptr<cv::MergeRobertson>>, classid::of<cv::MergeRobertson>,
     kMergeRobertsonFactory, useCount<cv::MergeRobertson>},
};

// Walks an empty pointer of each class through construction, copy, reset, release and construction
// from a holder. No factory is needed, so the interface is covered too.
TEST_F(Hdr, SharedPointersShareTheirObject) {
    for (const PointerClass& pc : kPointers) {
        SCOPED_TRACE(pc.pointee);
        const std::string ptr = "cv::Ptr<" + pc.pointee + ">";
        HArray empty = one(call("A/" + ptr, {}));
        EXPECT_EQ(readHandle(empty).classID, pc.n);
        EXPECT_EQ(readHandle(empty).sharedPtrClassID, pc.n + 1);
        // Unlike an object's handle, this one has a holder: the empty pointer is itself a new C++
        // object that the handle owns and that has to be released.
        EXPECT_NE(readHandle(empty).sharedPtrAddress, 0u);
        EXPECT_EQ(getI("MF/" + ptr + "/empty#[bool]", empty), 1);
        // The constructor takes no inputs, so a call with one does nothing.
        expectSilent(call("A/" + ptr, {&empty}));
        // Resetting a pointer that is already empty is no error.
        expectSilent(call("MF/" + ptr + "/reset#[void]", {&empty}));
        EXPECT_EQ(getI("MF/" + ptr + "/empty#[bool]", empty), 1);
        HArray emptyCopy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&empty}));
        EXPECT_EQ(getI("MF/" + ptr + "/empty#[bool]", emptyCopy), 1);
        // Another pointer class is never accepted.
        HArray other =
            as(empty, pc.n == classid::of<cv::Ptr<cv::MergeDebevec>> ? classid::of<cv::Ptr<cv::MergeExposures>>
                                                                     : classid::of<cv::Ptr<cv::MergeDebevec>>);
        expectError(call("MF/" + ptr + "/empty#[bool]", {&other}), kInterface, kAccessViolation);
        expectError(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&other}), kInterface, kAccessViolation);
        // The class identifier in a holder's place is refused, and nothing goes.
        const auto f = readHandle(empty);
        // The address and the holder's address are real; only the holder's identifier is wrong,
        // being the class's own and not one above it.
        HArray classAsHolder = testhost::makeHandle({f.address, pc.n, f.sharedPtrAddress, pc.n});
        expectError(call("D/" + ptr, {&classAsHolder}), kInterface, kAccessViolation);
        // The const-holder identifier releases like the holder's own.
        HArray constHolder = testhost::makeHandle({f.address, pc.n, f.sharedPtrAddress, pc.n + 2});
        // Both inputs name the same holder, and the call releases it by the first. The next line
        // then finds the holder gone, which proves that the refused release before it had not
        // taken it.
        expectSilent(call("D/" + ptr, {&constHolder, &empty}));
        expectError(call("D/" + ptr, {&empty}), kInterface, errors::kUnknownHandle);
        // The copy has a holder of its own and outlives the original's release.
        release(ptr, emptyCopy);
        // From a holder: an object handle without one gives an empty pointer;
        // a const holder or a foreign holder is refused.
        HArray object = borrowed(reinterpret_cast<void*>(0x1000), pc.pointeeId);
        // The object's address, 0x1000, is invented. Without a holder there is no ownership to
        // share, so the result is an empty pointer and not one to that address.
        HArray fromObject = one(call("A/" + ptr + "@[std::__1::shared_ptr<" + pc.pointee + ">]ConstRef", {&object}));
        EXPECT_EQ(getI("MF/" + ptr + "/empty#[bool]", fromObject), 1);
        release(ptr, fromObject);
        // Three identifiers that must not pass as the object's holder: its const holder, the
        // object's class itself, and the holder of the pointer class.
        for (std::uint32_t holder : {pc.pointeeId + 2, pc.pointeeId, pc.n + 1}) {
            HArray h = testhost::makeHandle({0x1000, pc.pointeeId, 0x2000, holder});
            expectError(call("A/" + ptr + "@[std::__1::shared_ptr<" + pc.pointee + ">]ConstRef", {&h}), kInterface,
                        kAccessViolation);
        }
    }
}

TEST_F(Hdr, InterfacePointersTakeTheMergersHolders) {
    // The interface's pointer accepts the holders of the three mergers; a
    // holder this library did not make is then refused as unknown.
    for (std::uint32_t holder : {classid::of<cv::MergeExposures> + 1, classid::of<cv::MergeRobertson> + 1,
                                 classid::of<cv::MergeMertens> + 1, classid::of<cv::MergeDebevec> + 1}) {
        // The class identifier is one below the holder's, so the handle is consistent and only its
        // addresses are invented.
        HArray h = testhost::makeHandle({0x1000, holder - 1, 0x2000, holder});
        // The kind of error carries the result: an unknown handle means that the identifier was
        // accepted and the lookup of the address failed. A foreign identifier would have given an
        // access violation.
        expectError(call("A/cv::Ptr<cv::MergeExposures>@[std::__1::shared_ptr<cv::MergeExposures>]ConstRef", {&h}),
                    kInterface, errors::kUnknownHandle);
    }
    HArray base =
        testhost::makeHandle({0x1000, classid::of<cv::MergeExposures>, 0x2000, classid::of<cv::MergeExposures> + 1});
    // The other direction is refused by identifier, since a shared pointer to the interface does
    // not convert to one of a derived class.
    expectError(call("A/cv::Ptr<cv::MergeMertens>@[std::__1::shared_ptr<cv::MergeMertens>]ConstRef", {&base}),
                kInterface, kAccessViolation);
}

// Follows the owner count of a real object through copy, release and reset. The order matters:
// each step relies on the owners left by the one before.
TEST_F(Hdr, CopiesKeepTheObjectAlive) {
    const Series s = exposureSeries();
    for (const PointerClass& pc : kPointers) {
        // No factory returns the interface, so there is no object to count owners of.
        if (pc.factory == nullptr) continue;
        SCOPED_TRACE(pc.pointee);
        const std::string ptr = "cv::Ptr<" + pc.pointee + ">";
        Made made(pc.pointee, pc.factory);
        EXPECT_EQ(getI("MF/" + ptr + "/empty#[bool]", made.ptr), 0);
        // One owner only, although the object's handle exists as well: that handle has no holder
        // and does not count.
        EXPECT_EQ(pc.useCount(made.ptr), 1);
        HArray copy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&made.ptr}));
        // The copy shares the object, which the count seen through the first pointer shows.
        EXPECT_EQ(pc.useCount(made.ptr), 2);
        EXPECT_EQ(getI("MF/" + ptr + "/empty#[bool]", copy), 0);
        // release empties the source only; the copy keeps the object.
        expectSilent(call("MF/" + ptr + "/release#[void]", {&made.ptr}));
        EXPECT_EQ(getI("MF/" + ptr + "/empty#[bool]", made.ptr), 1);
        // Counted through the copy, as the first pointer is empty by now.
        EXPECT_EQ(pc.useCount(copy), 1);
        HArray object = one(call(basePtrKey(pc.pointee), {&copy}));
        // Only the address is compared. It shows that the copy reaches the same object as the
        // pointer it was made from, not a duplicate.
        EXPECT_EQ(readHandle(object).address, readHandle(made.object).address);
        // A call on the object itself proves that it is still alive. It has to come before the
        // reset below, after which this handle would point at a destroyed object.
        EXPECT_TRUE(call("MF/cv::Algorithm/getDefaultName#[std::string]", {&object}).ok());
        // reset of the last pointer ends the object; the handle stays valid.
        expectSilent(call("MF/" + ptr + "/reset#[void]", {&copy}));
        EXPECT_EQ(getI("MF/" + ptr + "/empty#[bool]", copy), 1);
        // A second reset finds nothing to end and stays silent.
        expectSilent(call("MF/" + ptr + "/reset#[void]", {&copy}));
        // The pointer is empty but the handle still owns it, so it has to be released as well.
        release(ptr, copy);
    }
}

// ---- adaptors -------------------------------------------------------------------------

TEST_F(Hdr, AdaptorsReachThePointersObject) {
    // For each class: first the way from a real pointer to its object, then from an empty pointer,
    // then the adaptor as an object of its own.
    for (const PointerClass& pc : kPointers) {
        SCOPED_TRACE(pc.pointee);
        const std::string ptr = "cv::Ptr<" + pc.pointee + ">", adaptor = "BasePtr<" + pc.pointee + ">";
        if (pc.factory != nullptr) {
            Made made(pc.pointee, pc.factory);
            // Asks for the pointer's object a second time. The handle must equal the first one in
            // all its fields.
            HArray again = one(call(basePtrKey(pc.pointee), {&made.ptr}));
            EXPECT_EQ(readHandle(again), readHandle(made.object));
            EXPECT_EQ(readHandle(again).classID, pc.pointeeId);
            EXPECT_EQ(readHandle(again).sharedPtrClassID, pc.pointeeId + 1);
            // Reaching the object adds no lasting owner, so its life still depends on the pointer
            // alone.
            EXPECT_EQ(pc.useCount(made.ptr), 1);
            // The object's handle is no adaptor.
            expectError(call("D/" + adaptor, {&made.object}), kInterface, kAccessViolation);
        }
        HArray empty = one(call("A/" + ptr, {}));
        // An empty pointer still gives a handle with the right identifiers, but with address 0.
        // Whoever uses it as an object is refused, as the last test on missing objects shows.
        EXPECT_EQ(readHandle(one(call(basePtrKey(pc.pointee), {&empty}))),
                  (testhost::HandleFields{0, pc.pointeeId, 0, pc.pointeeId + 1}));
        // The key acts on exactly one input, so none and two are both silent.
        expectSilent(call(basePtrKey(pc.pointee), {}));
        expectSilent(call(basePtrKey(pc.pointee), {&empty, &empty}));
        HArray other =
            as(empty, pc.n == classid::of<cv::Ptr<cv::MergeDebevec>> ? classid::of<cv::Ptr<cv::MergeExposures>>
                                                                     : classid::of<cv::Ptr<cv::MergeDebevec>>);
        // The handle is a valid pointer relabelled as another pointer class, and the adaptor's key
        // refuses it by that label.
        expectError(call(basePtrKey(pc.pointee), {&other}), kInterface, kAccessViolation);
        release(ptr, empty);

        // An adaptor made on its own, without a pointer. It has a real holder and must be released
        // at the end, unlike the object handles it gives out.
        HArray a = one(call("A/" + adaptor, {}));
        const auto af = readHandle(a);
        EXPECT_NE(af.sharedPtrAddress, 0u);
        EXPECT_EQ(af.sharedPtrClassID, af.classID + 1);
        expectSilent(call("A/" + adaptor, {&a}));
        HArray copy = one(call("A/" + adaptor + "@[" + adaptor + "]ConstRef", {&a}));
        // The copy of an empty adaptor is empty too: both give address 0 together with the
        // identifiers of the class they adapt.
        for (const HArray* h : {&a, &copy})
            EXPECT_EQ(readHandle(one(call("DM/?get/" + adaptor + "/basePtr", {h}))),
                      (testhost::HandleFields{0, pc.pointeeId, 0, pc.pointeeId + 1}));
        // A genuine adaptor and holder, but with the holder identifier of the class behind it. The
        // release must refuse it and leave the adaptor for the steps below.
        HArray pointeeHolder = testhost::makeHandle({af.address, af.classID, af.sharedPtrAddress, pc.pointeeId + 1});
        expectError(call("D/" + adaptor, {&pointeeHolder}), kInterface, kAccessViolation);
        // Releasing the copy under the const-holder identifier leaves the source.
        const auto cf = readHandle(copy);
        // The const holder's identifier is the class's plus 2 and is accepted for a release, as
        // for the shared pointers.
        HArray constHolder = testhost::makeHandle({cf.address, cf.classID, cf.sharedPtrAddress, cf.classID + 2});
        expectSilent(call("D/" + adaptor, {&constHolder}));
        expectError(call("D/" + adaptor, {&copy}), kInterface, errors::kUnknownHandle);
        // The source answers after the copy is gone, so the two did not share a holder.
        EXPECT_TRUE(call("DM/?get/" + adaptor + "/basePtr", {&a}).ok());
        release(adaptor, a);
    }
    // The interface's adaptor writes its own identifier on what it reaches.
    HArray exposures = one(call("A/cv::Ptr<cv::MergeExposures>", {}));
    EXPECT_EQ(readHandle(one(call(basePtrKey("cv::MergeExposures"), {&exposures}))).classID,
              classid::of<cv::MergeExposures>);
    release("cv::Ptr<cv::MergeExposures>", exposures);
}

// ---- missing objects ------------------------------------------------------------------

// Address 0 where an object is needed is refused as an access violation.
TEST_F(Hdr, AddressZeroIsAnAccessViolation) {
    const Series s = exposureSeries();
    Made deb("cv::MergeDebevec", kMergeDebevecFactory);
    cv::Mat out;
    Proxies p(s, out);
    // The class is the right one, so the address is the only thing left to refuse.
    HArray none = borrowed(nullptr, classid::of<cv::MergeDebevec>);
    expectError(call(merge3("cv::MergeDebevec"), {&none, &p.hsrc, &p.hdst, &p.htimes}), kInterface, kAccessViolation);
    // Place 0 is the object, places 1 to 3 are source, destination and times. The inputs are built
    // anew in each round, so just one of them is missing at a time.
    for (int i = 1; i <= 3; ++i) {
        std::vector<const HArray*> in = {&deb.object, &p.hsrc, &p.hdst, &p.htimes};
        // Place 2 is the destination and needs an output proxy's identifier. With an input proxy's
        // it would be refused for its class, and address 0 would not be tested.
        HArray proxy = borrowed(nullptr, i == 2 ? classid::of<cv::_OutputArray> : classid::of<cv::_InputArray>);
        in[static_cast<std::size_t>(i)] = &proxy;
        expectError(call(merge3("cv::MergeDebevec"), in), kInterface, kAccessViolation);
    }
    for (const char* key : {"MF/cv::CalibrateDebevec/getLambda#[float]", "MF/cv::MergeMertens/getContrastWeight#[float]",
                            "MF/cv::CalibrateRobertson/getRadiance#[cv::Mat]"}) {
        // Derives the identifier from the class named in the key, so the handle is of the right
        // class and fails on its address alone.
        HArray h = borrowed(
            nullptr, std::string(key).find("Debevec") != std::string::npos   ? classid::of<cv::CalibrateDebevec>
                     : std::string(key).find("Mertens") != std::string::npos ? classid::of<cv::MergeMertens>
                                                                             : classid::of<cv::CalibrateRobertson>);
        expectError(call(key, {&h}), kInterface, kAccessViolation);
    }
    // The same check for the pointer and adaptor classes: copy, reset, release, empty and the read
    // of the object all need a real address.
    HArray nullPtr = borrowed(nullptr, classid::of<cv::Ptr<cv::MergeDebevec>>),
           nullAdaptor = borrowed(nullptr, classid::of<BasePtr<cv::MergeDebevec>>);
    for (const std::string& key : {std::string("A/cv::Ptr<cv::MergeDebevec>@[cv::Ptr<cv::MergeDebevec>]ConstRef"),
                                   std::string("MF/cv::Ptr<cv::MergeDebevec>/reset#[void]"),
                                   std::string("MF/cv::Ptr<cv::MergeDebevec>/release#[void]"),
                                   std::string("MF/cv::Ptr<cv::MergeDebevec>/empty#[bool]"), basePtrKey("cv::MergeDebevec")})
        expectError(call(key, {&nullPtr}), kInterface, kAccessViolation);
    for (const char* key : {"A/BasePtr<cv::MergeDebevec>@[BasePtr<cv::MergeDebevec>]ConstRef", "DM/?get/BasePtr<cv::MergeDebevec>/basePtr"})
        expectError(call(key, {&nullAdaptor}), kInterface, kAccessViolation);
    // The object handle of an empty pointer designates nothing either.
    HArray empty = one(call("A/cv::Ptr<cv::MergeDebevec>", {}));
    // Here address 0 is not made by hand: it is what the library itself returns for an empty
    // pointer. The merge must refuse it in the same way.
    HArray nothing = one(call(basePtrKey("cv::MergeDebevec"), {&empty}));
    expectError(call(merge3("cv::MergeDebevec"), {&nothing, &p.hsrc, &p.hdst, &p.htimes}), kInterface,
                kAccessViolation);
    release("cv::Ptr<cv::MergeDebevec>", empty);
}

// ---- guards -----------------------------------------------------------------------------

// Each case runs in a child process: the refusal is reported once and the
// process lives on to run a sound call after it.
class HdrGuards : public Hdr {};

TEST_F(HdrGuards, RobertsonCalibrationNeedsThreeChannels) {
    // Counts on both sides of three, so the check must ask for exactly three and not just for
    // enough or for more than one.
    for (int channels : {1, 2, 4}) {
        SCOPED_TRACE(channels);
        expectSurvives([channels] {
            // Two series that differ only in channels, 3 being the default. The second one serves
            // the sound call after the refusal.
            const Series bad = exposureSeries(channels), good = exposureSeries();
            Made rob("cv::CalibrateRobertson", kRobertsonFactory);
            cv::Mat out;
            // Both sets of proxies write to the same matrix, which starts empty with one channel.
            // Three channels at the end therefore come from the sound call.
            Proxies p(bad, out), q(good, out);
            const std::string reason = "InvalidArgument: the images of src have " + std::to_string(channels) +
                                       " channels: the Robertson calibrator works on response curves of three channels; "
                                       "give three-channel images";
            // The operands run from left to right and stop at the first failure: the bad series
            // must be refused with exactly this reason, and then the same calibrator must accept
            // the good one.
            return checks::refusedWith(call(kCalibrate, {&rob.object, &p.hsrc, &p.hdst, &p.htimes}), reason) &&
                   call(kCalibrate, {&rob.object, &q.hsrc, &q.hdst, &q.htimes}).errorCalls == 0 && out.channels() == 3;
        });
    }
}

TEST_F(HdrGuards, DebevecCalibrationNeedsImages) {
    // Both ways of choosing sample positions, on a grid and at random, need pixels, so both must
    // be refused.
    for (long long random : {0, 1}) {
        SCOPED_TRACE(random);
        expectSurvives([random] {
            // The bad series has three channels and four times, which leaves its missing pixels as
            // the only fault.
            const Series bad = exposureSeries(3, {0, 0}), good = exposureSeries();
            HArray samples = i64(70), lambda = f64(10), r = i64(random);
            Made deb("cv::CalibrateDebevec", kDebevecFactory, {&samples, &lambda, &r});
            cv::Mat out;
            Proxies p(bad, out), q(good, out);
            return checks::refusedWith(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &p.htimes}),
                                       "EmptyArray: the first image of src is empty: the Debevec calibrator needs images "
                                       "with pixels") &&
                   call(kCalibrate, {&deb.object, &q.hsrc, &q.hdst, &q.htimes}).errorCalls == 0 && !out.empty();
        });
    }
}

TEST_F(HdrGuards, RadianceMergesWithoutAResponseNeedThreeChannels) {
    for (const RadianceMerger& m : kRadianceMergers)
        for (int channels : {1, 2, 4})
            for (int form = 0; form < 3; ++form) {
                // Names the merger, channel count and form in a failure message, since the loops
                // make 2 * 3 * 3 = 18 cases.
                SCOPED_TRACE(std::string(m.cls) + " " + std::to_string(channels) + " " + std::to_string(form));
                // The merger's row is captured by reference, which holds because the table it
                // belongs to lives as long as the program.
                expectSurvives([&m, channels, form] {
                    const Series bad = exposureSeries(channels), good = exposureSeries();
                    Made merger(m.cls, m.factory);
                    cv::Mat out;
                    Proxies p(bad, out), q(good, out);
                    // Form 0 is the three-parameter key, 1 the class's four-parameter key and 2
                    // the interface's. The last two are given an empty curve, which counts as no
                    // response.
                    const std::string key = form == 0 ? merge3(m.cls) : merge4(form == 1 ? m.cls : "cv::MergeExposures");
                    std::vector<const HArray*> in = {&merger.object, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse};
                    // The three-parameter key acts on four inputs. With the response left in, the
                    // call would be silent and not refused.
                    if (form == 0) in.pop_back();
                    const std::string kind = m.cls == std::string("cv::MergeDebevec") ? "Debevec" : "Robertson";
                    const std::string reason = "InvalidArgument: the images of src have " + std::to_string(channels) +
                                               " channels: the " + kind +
                                               " merger without a response works on response curves of three "
                                               "channels; give three-channel images";
                    // The follow-up uses the three-parameter key for each form, with the same
                    // merger and the three-channel series.
                    return checks::refusedWith(call(key, in), reason) &&
                           call(merge3(m.cls), {&merger.object, &q.hsrc, &q.hdst, &q.htimes}).errorCalls == 0 &&
                           out.channels() == 3;
                });
            }
}

TEST_F(HdrGuards, DebevecMergeNeedsImages) {
    expectSurvives([] {
        const Series bad = exposureSeries(3, {0, 0}), good = exposureSeries();
        // The curve comes from the good series and has three channels, so the refusal cannot be
        // due to the response.
        cv::Mat curve;
        cv::createCalibrateDebevec()->process(good.images, curve, good.times);
        Made merger("cv::MergeDebevec", kMergeDebevecFactory);
        cv::Mat out;
        Proxies p(bad, out, curve), q(good, out, curve);
        const std::string reason = "EmptyArray: the first image of src is empty: the Debevec merger needs images with pixels";
        // The form without a response must give the same reason: the empty images still have three
        // channels, so the check on channels has nothing to object to.
        return checks::refusedWith(
                   call(merge4("cv::MergeDebevec"), {&merger.object, &p.hsrc, &p.hdst, &p.htimes, &p.hresponse}), reason) &&
               checks::refusedWith(call(merge3("cv::MergeDebevec"), {&merger.object, &p.hsrc, &p.hdst, &p.htimes}), reason) &&
               call(merge4("cv::MergeDebevec"), {&merger.object, &q.hsrc, &q.hdst, &q.htimes, &q.hresponse})
                       .errorCalls == 0 &&
               !out.empty();
    });
}

// The Debevec calibrator's smoothness equations hold lambda and -2 lambda
// times the hat weights (up to 128), in float: from a lambda of about
// 1.33e36 on (infinities too) they overflow, and LAPACK's decomposition of
// the system then ends the process in its error handler. Refused where the
// series would reach it (by the factory or the setter, sampled on a grid or
// at random); lambdas just below, NaN (which the decomposition takes), and
// series the library refuses first are the library's.
TEST_F(HdrGuards, DebevecCalibrationNeedsSmoothnessWithinFloat) {
    const Series s = exposureSeries();
    const float inf = std::numeric_limits<float>::infinity();
    // Shows first what the library does when called directly with such a lambda: the process ends.
    // With 1.4e36 the largest coefficient is 2 * 1.4e36 * 128, about 3.58e38, above the largest
    // float of about 3.40e38.
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat r;
                  cv::createCalibrateDebevec(70, 1.4e36f, false)->process(s.images, r, s.times);
              }),
              outcomes::End::Exits);
    // The sign does not matter, only the magnitude: 2 * 1.34e36 * 128 is about 3.43e38 and already
    // too large. The list also holds a finite lambda close to the top of the float range and both
    // infinities.
    for (const float lambda : {1.4e36f, inf, -inf, 3e38f, -1.34e36f})
        for (long long random : {0, 1}) {
            SCOPED_TRACE(testing::Message() << lambda << " " << random);
            expectSurvives([&s, lambda, random] {
                HArray samples = i64(70), l = f64(lambda), r = i64(random), ten = f64(10);
                Made byFactory("cv::CalibrateDebevec", kDebevecFactory, {&samples, &l, &r});
                // Starts with a harmless lambda of 10 and gets the large one through the setter,
                // so a check made only when the object is created would miss it.
                Made bySetter("cv::CalibrateDebevec", kDebevecFactory, {&samples, &ten, &r});
                set("MF/cv::CalibrateDebevec/setLambda@[float]#[void]", bySetter.object, l);
                cv::Mat out;
                Proxies p(s, out);
                // Neither the factory nor the setter is expected to refuse the value. The refusal
                // comes from the calibration, where lambda and the series meet.
                return checks::refusedWith(call(kCalibrate, {&byFactory.object, &p.hsrc, &p.hdst, &p.htimes}),
                                           kInvalidArgument) &&
                       checks::refusedWith(call(kCalibrate, {&bySetter.object, &p.hsrc, &p.hdst, &p.htimes}),
                                           kInvalidArgument);
            });
        }
    // The neighbours.
    for (const float lambda : {-1.3e36f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(lambda);
        // Sampling is on the grid, because results of random sampling cannot be compared with a
        // direct run.
        HArray samples = i64(20), l = f64(lambda), grid = i64(0);
        Made deb("cv::CalibrateDebevec", kDebevecFactory, {&samples, &l, &grid});
        cv::Mat out, expected;
        Proxies p(s, out);
        // For -1.3e36 the largest coefficient is 2 * 1.3e36 * 128, about 3.33e38, which still fits
        // in a float. Neither this lambda nor NaN may be refused.
        expectSilent(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &p.htimes}));
        cv::createCalibrateDebevec(20, lambda, false)->process(s.images, expected, s.times);
        EXPECT_TRUE(sameValues(out, expected));
    }
    // An infinite lambda together with too few times. The library rejects the times before it
    // builds the equations, so its own error must arrive and not the refusal of lambda.
    HArray samples = i64(70), l = f64(inf), grid = i64(0);
    Made deb("cv::CalibrateDebevec", kDebevecFactory, {&samples, &l, &grid});
    cv::Mat out;
    const cv::Mat shortTimes = s.times.rowRange(0, 2);
    cv::_InputArray st(shortTimes);
    Proxies p(s, out);
    HArray hst = pool.in(st);
    expectError(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &hst}), kStd, "times.total()");
}

// A lambda read from a document (the calibrator's own write, its lambda
// edited) through the algorithm's read key is checked as a set one: from
// about 1.33e36 on it ends the process in LAPACK's error handler; 20 is
// calibrated as the library calibrates.
TEST_F(HdrGuards, DebevecSmoothnessReadFromADocumentIsChecked) {
    const Series s = exposureSeries();
    // The text starts from what the library itself writes, so the edits below change one number in
    // an otherwise valid document.
    const std::string written = documents::writtenBy(*cv::createCalibrateDebevec());
    // The reference path without the interface: a new calibrator reads the text and calibrates the
    // series directly.
    const auto direct = [&](const std::string& text, cv::Mat& response) {
        cv::Ptr<cv::CalibrateDebevec> deb = cv::createCalibrateDebevec();
        documents::readDirectly(*deb, text);
        deb->process(s.images, response, s.times);
    };
    const std::string overflowing = documents::edited(written, "lambda: 10.", "lambda: 1.4e36");
    // Confirms, before the guard is tested, that a lambda which came from a document ends the
    // process just as one given to the factory does.
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat r;
                  direct(overflowing, r);
              }),
              outcomes::End::Exits);
    expectSurvives([&] {
        Made deb("cv::CalibrateDebevec", kDebevecFactory);
        // The calibrator is made with the default lambda of 10, so the overflowing value can only
        // have come in through the read.
        documents::readInto(deb.object, overflowing);
        cv::Mat out;
        Proxies p(s, out);
        // Compared with the full reason, lambda included, where the test above looks only for the
        // kind of error.
        return checks::refusedWith(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &p.htimes}),
                                   "InvalidArgument: lambda 1.4e+36 of the Debevec calibrator overflows its smoothness "
                                   "equations in float (times hat weights up to 128), and LAPACK's decomposition ends the "
                                   "process on the infinities: keep lambda below about 1.3e36");
    });
    // An ordinary value other than the default of 10, so equal results also show that the read
    // took effect.
    const std::string smoother = documents::edited(written, "lambda: 10.", "lambda: 20.");
    Made deb("cv::CalibrateDebevec", kDebevecFactory);
    documents::readInto(deb.object, smoother);
    cv::Mat out, expected;
    Proxies p(s, out);
    expectSilent(call(kCalibrate, {&deb.object, &p.hsrc, &p.hdst, &p.htimes}));
    // Can run in this process, as a lambda of 20 stays far below the overflow.
    direct(smoother, expected);
    EXPECT_TRUE(sameValues(out, expected));
}

}  // namespace QX_UNIT
}  // namespace
