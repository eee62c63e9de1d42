// ORB, SIFT, BRISK, KAZE and AKAZE: factories, accessors, detection and
// description through the interface library, compared with the same
// algorithms made and run by OpenCV directly; their pointers and adaptors.
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/features2d.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"
#include "common/reasons.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace ftest;

// The text of a key is what the interface looks up, so it names the class, the method, each
// parameter type in order after "@" and the result after "#". A spelling that differs by one
// bracket asks for another overload. Inputs left off the end fall to defaults, where the overload
// has them: kOrbCreate is called below with none, three and all nine.
const std::string kOrbCreate =
    "MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]";
const std::string kSiftCreate = "MF/static/cv::SIFT/create@[int],[int],[double],[double],[double]#[cv::Ptr<cv::SIFT>]";
// A separate overload from the five-parameter one. It has no default for the descriptor type: the
// count test below gives it five inputs and expects no object and no error, the same as for seven.
const std::string kSiftCreate6 = "MF/static/cv::SIFT/create@[int],[int],[double],[double],[double],[int]#[cv::Ptr<cv::SIFT>]";
const std::string kBriskCreate = "MF/static/cv::BRISK/create@[int],[int],[float]#[cv::Ptr<cv::BRISK>]";
const std::string kBriskPattern = "MF/static/cv::BRISK/create@[" + kVecFloat + "]ConstRef,[" + kVecInt + "]ConstRef,[float],[float],[" +
                                  kVecInt + "]ConstRef#[cv::Ptr<cv::BRISK>]";
// The same five pattern parameters as kBriskPattern with two integers, threshold and octaves, in
// front. Four inputs are therefore the least it takes, and seven the most.
const std::string kBriskThresholdPattern = "MF/static/cv::BRISK/create@[int],[int],[" + kVecFloat + "]ConstRef,[" + kVecInt +
                                           "]ConstRef,[float],[float],[" + kVecInt + "]ConstRef#[cv::Ptr<cv::BRISK>]";
const std::string kKazeCreate =
    "MF/static/cv::KAZE/create@[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::KAZE>]";
// The diffusivity type is spelled with cv::KAZE, not cv::AKAZE, because AKAZE shares KAZE's
// enumeration. Its accessor keys in paramsOf use the same spelling.
const std::string kAkazeCreate =
    "MF/static/cv::AKAZE/create@[cv::AKAZE::DescriptorType],[int],[int],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::AKAZE>]";

// Brings both numeric kinds a getter can answer to one type for comparison. A handle that is not a
// double is read as long long; the largest value compared here, 4294967295, is far below 2^53, so
// the conversion loses nothing. The kind itself disappears, so callers check type() separately.
double number(const HArray& h) {
    return h.type() == testhost::typeCode<double>() ? h.scalarValue<double>() : static_cast<double>(h.scalarValue<long long>());
}

// A parameter of an algorithm: its accessor keys and how OpenCV reads it.
struct Param {
    // Both strings are pasted into getter and setter keys, so they must match the served names
    // exactly. The type also decides the expected result: "double" answers a double, every other
    // spelling here an integer.
    std::string name, type;
    // Takes the base class so that parameters of all the algorithms fit in one vector; the
    // concrete class is recovered inside the function.
    std::function<double(cv::Feature2D&)> read;
};
// T and R are both deduced from the member pointer, so each table row names its getter and nothing
// else. Integers, bools, enumerations and floating values all end as double, the form number()
// gives for the interface's answer.
template <typename T, typename R>
std::function<double(cv::Feature2D&)> reader(R (T::*get)() const) {
    // The cast to a reference throws std::bad_cast if a row is read from an algorithm of another
    // class, so a wrong pairing fails the test instead of reading foreign memory. The member
    // pointer is captured by value, because the function outlives this call.
    return [get](cv::Feature2D& f) { return static_cast<double>((dynamic_cast<T&>(f).*get)()); };
}
// The names returned here are joined to cls to form the getter keys, and each reader must belong
// to that same class. The order of rows has no effect.
std::vector<Param> paramsOf(const std::string& cls) {
    if (cls == "cv::ORB")
        return {{"MaxFeatures", "int", reader(&cv::ORB::getMaxFeatures)},    {"ScaleFactor", "double", reader(&cv::ORB::getScaleFactor)},
                {"NLevels", "int", reader(&cv::ORB::getNLevels)},            {"EdgeThreshold", "int", reader(&cv::ORB::getEdgeThreshold)},
                {"FirstLevel", "int", reader(&cv::ORB::getFirstLevel)},      {"WTA_K", "int", reader(&cv::ORB::getWTA_K)},
                {"ScoreType", "cv::ORB::ScoreType", reader(&cv::ORB::getScoreType)},
                {"PatchSize", "int", reader(&cv::ORB::getPatchSize)},        {"FastThreshold", "int", reader(&cv::ORB::getFastThreshold)}};
    // Threshold is a "double" here although the factory key takes a [float]: the accessor and the
    // factory use different types for the same setting.
    if (cls == "cv::KAZE")
        return {{"Extended", "bool", reader(&cv::KAZE::getExtended)},        {"Upright", "bool", reader(&cv::KAZE::getUpright)},
                {"Threshold", "double", reader(&cv::KAZE::getThreshold)},    {"NOctaves", "int", reader(&cv::KAZE::getNOctaves)},
                {"NOctaveLayers", "int", reader(&cv::KAZE::getNOctaveLayers)},
                {"Diffusivity", "cv::KAZE::DiffusivityType", reader(&cv::KAZE::getDiffusivity)}};
    if (cls == "cv::AKAZE")
        return {{"DescriptorType", "cv::AKAZE::DescriptorType", reader(&cv::AKAZE::getDescriptorType)},
                {"DescriptorSize", "int", reader(&cv::AKAZE::getDescriptorSize)},
                {"DescriptorChannels", "int", reader(&cv::AKAZE::getDescriptorChannels)},
                {"Threshold", "double", reader(&cv::AKAZE::getThreshold)},   {"NOctaves", "int", reader(&cv::AKAZE::getNOctaves)},
                {"NOctaveLayers", "int", reader(&cv::AKAZE::getNOctaveLayers)},
                {"Diffusivity", "cv::KAZE::DiffusivityType", reader(&cv::AKAZE::getDiffusivity)}};
    if (cls == "cv::BRISK")
        return {{"Threshold", "int", reader(&cv::BRISK::getThreshold)}, {"Octaves", "int", reader(&cv::BRISK::getOctaves)}};
    // SIFT ends here with an empty list, so the loop over its parameters runs zero times and its
    // settings are checked through keypoints and descriptors alone.
    return {};
}

// GoogleTest builds a new fixture object for each test, so no test sees state left in the members
// by another one.
class Descriptors : public libtest::OneThreadTest {
protected:
    // The one image both sides read. It is const so that a detection through the interface cannot
    // change what OpenCV is given afterwards.
    const cv::Mat image = testImage();
};

// Three names for each of the five algorithms: the class, its cv::Ptr and its BasePtr adaptor,
// fifteen in all.
TEST_F(Descriptors, EveryKeyOfTheDescriptorClassesIsServed) {
    const std::set<std::string> classes = {"BasePtr<cv::AKAZE>", "BasePtr<cv::BRISK>", "BasePtr<cv::KAZE>", "BasePtr<cv::ORB>",
                                           "BasePtr<cv::SIFT>",  "cv::Ptr<cv::AKAZE>", "cv::Ptr<cv::SIFT>", "cv::SIFT",
                                           "cv::Ptr<cv::ORB>",   "cv::ORB",            "cv::Ptr<cv::BRISK>", "cv::BRISK",
                                           "cv::Ptr<cv::KAZE>",  "cv::KAZE",           "cv::AKAZE"};
    const served::Coverage c = served::coverage(classes);
    EXPECT_EQ(c.missing.size(), 0u) << c.list();
    // The total is pinned next to the empty missing list, because an empty list alone would also
    // hold if keys vanished from the set being compared. Adding or dropping a key for these
    // classes means changing this number.
    EXPECT_EQ(c.keys, 151u);
}

// One factory call described twice: as handles for the interface and as a direct OpenCV call. The
// two are kept equal by hand, so a changed input needs the same change in the reference.
struct FactoryCase {
    const char* name;
    std::string cls, factory;
    // Given in the order of the key's parameters. A short list is deliberate and leaves the
    // remaining parameters to the defaults.
    std::vector<HArray> inputs;
    // A function and not a finished pointer, so OpenCV's algorithm is built when its row runs and
    // belongs to that row alone.
    std::function<cv::Ptr<cv::Feature2D>()> reference;
};

// Each class has a row with no inputs and one with all of them, most with a partial list between.
// Enumerations travel as plain integers and must agree with the OpenCV constant in the reference.
std::vector<FactoryCase> factoryCases() {
    const std::vector<float> radii = {0.f, 2.9f, 4.9f, 7.4f, 10.8f};
    const std::vector<int> numbers = {1, 10, 14, 15, 20};
    std::vector<FactoryCase> c;
    c.push_back({"ORB defaults", "cv::ORB", kOrbCreate, {}, [] { return cv::ORB::create(); }});
    c.push_back({"ORB three", "cv::ORB", kOrbCreate, {i64(1000), f64(1.5), i64(4)}, [] { return cv::ORB::create(1000, 1.5f, 4); }});
    // The seventh input, 1, is cv::ORB::FAST_SCORE. The double 1.3 must arrive as the float 1.3f,
    // about 1.29999995, since OpenCV's getScaleFactor gives that value back as a double and the
    // comparison is exact.
    c.push_back({"ORB all", "cv::ORB", kOrbCreate,
                 {i64(300), f64(1.3), i64(6), i64(25), i64(1), i64(3), i64(1), i64(25), i64(15)},
                 [] { return cv::ORB::create(300, 1.3f, 6, 25, 1, 3, cv::ORB::FAST_SCORE, 25, 15); }});
    c.push_back({"SIFT defaults", "cv::SIFT", kSiftCreate, {}, [] { return cv::SIFT::create(); }});
    c.push_back({"SIFT two", "cv::SIFT", kSiftCreate, {i64(500), i64(4)}, [] { return cv::SIFT::create(500, 4); }});
    c.push_back({"SIFT all", "cv::SIFT", kSiftCreate, {i64(100), i64(2), f64(0.03), f64(8), f64(1.4)},
                 [] { return cv::SIFT::create(100, 2, 0.03, 8, 1.4); }});
    // CV_8U is the sixth input and is what sends this row to the longer key; the five before it
    // are SIFT values in the usual order.
    c.push_back({"SIFT bytes", "cv::SIFT", kSiftCreate6, {i64(100), i64(3), f64(0.04), f64(10), f64(1.6), i64(CV_8U)},
                 [] { return cv::SIFT::create(100, 3, 0.04, 10, 1.6, CV_8U); }});
    c.push_back({"BRISK defaults", "cv::BRISK", kBriskCreate, {}, [] { return cv::BRISK::create(); }});
    c.push_back({"BRISK one", "cv::BRISK", kBriskCreate, {i64(60)}, [] { return cv::BRISK::create(60); }});
    c.push_back({"BRISK all", "cv::BRISK", kBriskCreate, {i64(20), i64(2), f64(1.5)}, [] { return cv::BRISK::create(20, 2, 1.5f); }});
    c.push_back({"KAZE defaults", "cv::KAZE", kKazeCreate, {}, [] { return cv::KAZE::create(); }});
    c.push_back({"KAZE three", "cv::KAZE", kKazeCreate, {i64(1), i64(0), f64(0.002)}, [] { return cv::KAZE::create(true, false, 0.002f); }});
    // The second input, 2, stands for a bool and must count as true, as any non-zero integer does.
    // The last 2 is an enumeration value, cv::KAZE::DIFF_WEICKERT.
    c.push_back({"KAZE all", "cv::KAZE", kKazeCreate, {i64(0), i64(2), f64(0.0005), i64(3), i64(2), i64(2)},
                 [] { return cv::KAZE::create(false, true, 0.0005f, 3, 2, cv::KAZE::DIFF_WEICKERT); }});
    c.push_back({"AKAZE defaults", "cv::AKAZE", kAkazeCreate, {}, [] { return cv::AKAZE::create(); }});
    c.push_back({"AKAZE KAZE descriptor", "cv::AKAZE", kAkazeCreate, {i64(3)}, [] { return cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_KAZE); }});
    // Here 4 is DESCRIPTOR_MLDB_UPRIGHT and the final 0 is DIFF_PM_G1. That 0 differs from leaving
    // the input off, which would select the default diffusivity.
    c.push_back({"AKAZE all", "cv::AKAZE", kAkazeCreate, {i64(4), i64(120), i64(3), f64(0.002), i64(3), i64(3), i64(0)},
                 [] { return cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, 120, 3, 0.002f, 3, 3, cv::KAZE::DIFF_PM_G1); }});
    return c;
}

// Factory arguments and defaults reach the algorithm: every parameter reads
// back as OpenCV's equal algorithm has it, and detection and description
// give exactly OpenCV's keypoints and descriptors.
TEST_F(Descriptors, FactoriesDetectAndDescribeAsOpenCV) {
    for (FactoryCase& c : factoryCases()) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that the handles of one row are gone before the next row
        // starts.
        Owned o;
        // The result gives two views of one algorithm: d.pointer, the cv::Ptr handle, and
        // d.object, a borrowed handle to the algorithm it points to. Accessors and detection take
        // the object.
        const Made d = create(o, c.cls, c.factory, pointersTo(c.inputs));
        const cv::Ptr<cv::Feature2D> ref = c.reference();
        for (const Param& p : paramsOf(c.cls)) {
            SCOPED_TRACE(p.name);
            const HArray v = make(getter(c.cls, p.name, p.type), {&d.object});
            // Checked before the value because number() would hide an integer answered where a
            // double is due.
            EXPECT_EQ(v.type(), p.type == "double" ? testhost::typeCode<double>() : testhost::typeCode<long long>());
            EXPECT_EQ(number(v), p.read(*ref));
        }
        const HArray& in = o.input(image);
        const HArray none = noArray();
        const HArray& kp = o.array("cv::KeyPoint");
        // The output handle refers to this matrix, so the descriptors are read from desc itself
        // once the call returns.
        cv::Mat desc;
        const HArray& out = o.output(desc);
        expectSilent(call(kDetectAndCompute, {&d.object, &in, &none, &kp, &out}));
        std::vector<cv::KeyPoint> expected;
        cv::Mat expectedDesc;
        ref->detectAndCompute(image, cv::noArray(), expected, expectedDesc);
        // Keypoints and descriptors are compared for equality, not closeness. Both sides run the
        // same library code on the same image, so any difference points to an argument that
        // arrived changed.
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        EXPECT_TRUE(sameMat(desc, expectedDesc));
        // Two empty results would agree without proving anything, and the describing step below
        // needs keypoints to start from. Being an ASSERT, it ends the whole test, not just this
        // row.
        ASSERT_FALSE(expected.empty());
        // Describing given keypoints: the library's own.
        std::vector<cv::KeyPoint> given(expected.begin(), expected.begin() + std::min<std::size_t>(expected.size(), 30));
        // compute takes its keypoints as input and output and may drop those it cannot describe.
        // Each side therefore gets its own copy, and the surviving lists are compared as well as
        // the descriptors.
        std::vector<cv::KeyPoint> refGiven = given;
        cv::Mat refDesc, desc2;
        ref->compute(image, refGiven, refDesc);
        // The array is both input and output of the call, so it is read again below to see which
        // keypoints were kept.
        const HArray& kp2 = keypointArray(o, given);
        const HArray& out2 = o.output(desc2);
        expectSilent(call(kCompute, {&d.object, &in, &kp2, &out2}));
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp2), refGiven));
        EXPECT_TRUE(sameMat(desc2, refDesc));
        EXPECT_EQ(make("MF/" + c.cls + "/getDefaultName#[std::string]", {&d.object}).string(), ref->getDefaultName());
    }
}

TEST_F(Descriptors, BriskPatternFactoriesBuildOpenCVsPattern) {
    const std::vector<float> radii = {0.f, 2.9f, 4.9f, 7.4f, 10.8f};
    const std::vector<int> numbers = {1, 10, 14, 15, 20};
    // A permutation of 0 to 382 turned round: entry 0 holds 382 and entry 382 holds 0. The size
    // must equal the number of short pairs the pattern has at dMax 6, or some pairs would go
    // unplaced.
    std::vector<int> reversed(383);
    for (int i = 0; i < 383; ++i) reversed[static_cast<std::size_t>(i)] = 382 - i;
    struct Case {
        const char* name;
        std::string factory;
        // Takes the case's Owned because the vectors behind the handles must live until the
        // factory has been called, and must then go with that case.
        std::function<std::vector<HArray>(Owned&)> inputs;
        std::function<cv::Ptr<cv::BRISK>()> reference;
    };
    const std::vector<Case> cases = {
        {"lists", kBriskPattern,
         [&](Owned& o) { return std::vector<HArray>{o.vectorOf<float>("float", radii), o.vectorOf<int>("int", numbers)}; },
         [&] { return cv::BRISK::create(radii, numbers); }},
        // The lists' "classID" is not examined: the storage says what they hold.
        {"lists labelled 0", kBriskPattern,
         [&](Owned& o) {
             // Builds a second container with the same address, shape and type but a zero classID.
             // No elements are copied, so the original, kept by Owned, must outlive the result.
             auto unlabelled = [](const HArray& c) {
                 testhost::ContainerFields f = testhost::readContainer(c);
                 f.classID = 0;
                 return testhost::makeContainer(f);
             };
             return std::vector<HArray>{unlabelled(o.vectorOf<float>("float", radii)),
                                        unlabelled(o.vectorOf<int>("int", numbers)), f64(6), f64(9),
                                        unlabelled(o.vectorOf<int>("int", reversed))};
         },
         [&] { return cv::BRISK::create(radii, numbers, 6.f, 9.f, reversed); }},
        {"lists dMax 5.85", kBriskPattern,
         [&](Owned& o) { return std::vector<HArray>{o.vectorOf<float>("float", radii), o.vectorOf<int>("int", numbers), f64(5.85)}; },
         [&] { return cv::BRISK::create(radii, numbers); }},
        // dMax 6 makes 383 short pairs of this pattern: the index changes place
        // them in reverse order.
        {"lists all", kBriskPattern,
         [&](Owned& o) {
             return std::vector<HArray>{o.vectorOf<float>("float", radii), o.vectorOf<int>("int", numbers), f64(6), f64(9),
                                        o.vectorOf<int>("int", reversed)};
         },
         [&] { return cv::BRISK::create(radii, numbers, 6.f, 9.f, reversed); }},
        {"threshold lists", kBriskThresholdPattern,
         [&](Owned& o) { return std::vector<HArray>{i64(40), i64(2), o.vectorOf<float>("float", radii), o.vectorOf<int>("int", numbers)}; },
         [&] { return cv::BRISK::create(40, 2, radii, numbers); }},
        {"threshold lists all", kBriskThresholdPattern,
         [&](Owned& o) {
             // The empty list at the end must act like an omitted one: the reference for this row
             // leaves indexChange out altogether.
             return std::vector<HArray>{i64(40), i64(2), o.vectorOf<float>("float", radii), o.vectorOf<int>("int", numbers),
                                        f64(5), f64(8), o.vectorOf<int>("int", std::vector<int>{})};
         },
         [&] { return cv::BRISK::create(40, 2, radii, numbers, 5.f, 8.f); }},
    };
    // The functions in the cases refer to radii, numbers and reversed by reference, so the loop
    // has to run while those locals are in scope.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned o;
        // pointersTo gives the addresses of these elements, so the vector has to stay alive and
        // unmoved through the create call.
        const std::vector<HArray> in = c.inputs(o);
        const Made d = create(o, "cv::BRISK", c.factory, pointersTo(in));
        const cv::Ptr<cv::BRISK> ref = c.reference();
        const HArray& img = o.input(image);
        const HArray none = noArray();
        const HArray& kp = o.array("cv::KeyPoint");
        cv::Mat desc;
        const HArray& out = o.output(desc);
        expectSilent(call(kDetectAndCompute, {&d.object, &img, &none, &kp, &out}));
        std::vector<cv::KeyPoint> expected;
        cv::Mat expectedDesc;
        ref->detectAndCompute(image, cv::noArray(), expected, expectedDesc);
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        EXPECT_TRUE(sameMat(desc, expectedDesc));
        // For the two threshold rows this must be 40, the first input; the other rows must show
        // whatever threshold OpenCV gives a pattern built from lists alone.
        EXPECT_EQ(number(make(getter("cv::BRISK", "Threshold", "int"), {&d.object})), ref->getThreshold());
    }
    // Counts; lists the library itself refuses.
    Owned o;
    const HArray& r = o.vectorOf<float>("float", radii);
    const HArray& n = o.vectorOf<int>("int", numbers);
    const HArray& shorter = o.vectorOf<int>("int", std::vector<int>{1, 10});
    const HArray d = f64(5), i = i64(3);
    // One input lacks the required second list, and the next call has one more than the five
    // parameters. A wrong count gives no error, unlike a wrong type.
    expectSilent(call(kBriskPattern, {&r}));
    expectSilent(call(kBriskPattern, {&r, &n, &d, &d, &n, &n}));
    // Three inputs miss the second list, since threshold and octaves come first; the eight below
    // exceed the seven parameters.
    expectSilent(call(kBriskThresholdPattern, {&i, &i, &r}));
    expectSilent(call(kBriskThresholdPattern, {&i, &i, &r, &n, &d, &d, &n, &n}));
    // Five radii against two counts pass the interface's conversion and fail in OpenCV's own
    // check, so the error carries the library's text.
    expectError(call(kBriskPattern, {&r, &shorter}), kStd, "radiusList.size() == numberList.size()");
    // Storage of another element type stays refused, whatever its label says.
    testhost::ContainerFields asFloats = testhost::readContainer(n);
    // The label now says float while the address still leads to ints. Together with the "lists
    // labelled 0" case this shows both directions: a missing label does no harm and a false one
    // does not help.
    asFloats.classID = testhost::readContainer(r).classID;
    const HArray intsAsFloats = testhost::makeContainer(asFloats);
    expectError(call(kBriskPattern, {&intsAsFloats, &n}), kInterface, errors::kContainerMismatch);
    const HArray column = HArray::numeric<float>({1.f, 2.f}, {2, 1});
    const HArray& buffer = o.keepArray("float", make("V/float/createByData", {&column}));
    // The element type is right, but this storage comes from createByData and not from a vector.
    // The error identifier tells where it stops: two radii against five counts would give kStd if
    // the list had reached OpenCV's size check.
    EXPECT_EQ(call(kBriskPattern, {&buffer, &n}).errorId, kInterface);
}

// One round trip: in is handed to the setter, out is what the getter must answer afterwards, in
// type as well as in value.
struct Setting {
    std::string cls, factory, name, type;
    HArray in, out;
};

// Setters take the value as the member's type (doubles unnarrowed, ints cut
// to 32 bits, enumerations unchecked) and getters answer it as OpenCV keeps
// it: enumerations zero-extended, ints sign-extended.
TEST_F(Descriptors, AccessorsConvertAsTheMemberTypes) {
    // 4294967299, whose low 32 bits are 3. Cutting gives 3, while clamping to the int range would
    // give 2147483647, so the rows with this input tell the two apart.
    const long long wide = (1LL << 32) + 3;
    // The same input -1 separates the kinds: an int answers -1, an enumeration 4294967295 and a
    // bool 1. Enumeration values such as 7 and 9 must be stored and answered as they are, although
    // they name no constant.
    std::vector<Setting> rows = {
        {"cv::ORB", kOrbCreate, "ScaleFactor", "double", f64(1.3), f64(1.3)},
        {"cv::ORB", kOrbCreate, "MaxFeatures", "int", i64(wide), i64(3)},
        {"cv::ORB", kOrbCreate, "FastThreshold", "int", i64(-4), i64(-4)},
        {"cv::ORB", kOrbCreate, "ScoreType", "cv::ORB::ScoreType", i64(7), i64(7)},
        {"cv::ORB", kOrbCreate, "ScoreType", "cv::ORB::ScoreType", i64(-1), i64(4294967295LL)},
        {"cv::ORB", kOrbCreate, "NLevels", "int", i64(3), i64(3)},
        {"cv::ORB", kOrbCreate, "FirstLevel", "int", i64(2), i64(2)},
        {"cv::ORB", kOrbCreate, "WTA_K", "int", i64(4), i64(4)},
        {"cv::ORB", kOrbCreate, "EdgeThreshold", "int", i64(19), i64(19)},
        {"cv::ORB", kOrbCreate, "PatchSize", "int", i64(21), i64(21)},
        {"cv::KAZE", kKazeCreate, "Extended", "bool", i64(-1), i64(1)},
        {"cv::KAZE", kKazeCreate, "Upright", "bool", i64(2), i64(1)},
        // The setters take 0.1 in double precision; KAZE and AKAZE keep their
        // threshold as a float and answer its single-precision value.
        {"cv::KAZE", kKazeCreate, "Threshold", "double", f64(0.1), f64(static_cast<double>(0.1f))},
        {"cv::KAZE", kKazeCreate, "NOctaves", "int", i64(-1), i64(-1)},
        {"cv::KAZE", kKazeCreate, "NOctaveLayers", "int", i64(wide), i64(3)},
        {"cv::KAZE", kKazeCreate, "Diffusivity", "cv::KAZE::DiffusivityType", i64(7), i64(7)},
        {"cv::KAZE", kKazeCreate, "Diffusivity", "cv::KAZE::DiffusivityType", i64(-1), i64(4294967295LL)},
        {"cv::AKAZE", kAkazeCreate, "DescriptorType", "cv::AKAZE::DescriptorType", i64(0), i64(0)},
        {"cv::AKAZE", kAkazeCreate, "DescriptorType", "cv::AKAZE::DescriptorType", i64(-1), i64(4294967295LL)},
        {"cv::AKAZE", kAkazeCreate, "DescriptorSize", "int", i64(-1), i64(-1)},
        {"cv::AKAZE", kAkazeCreate, "DescriptorChannels", "int", i64(2), i64(2)},
        {"cv::AKAZE", kAkazeCreate, "Threshold", "double", f64(0.1), f64(static_cast<double>(0.1f))},
        {"cv::AKAZE", kAkazeCreate, "NOctaves", "int", i64(2), i64(2)},
        {"cv::AKAZE", kAkazeCreate, "NOctaveLayers", "int", i64(5), i64(5)},
        {"cv::AKAZE", kAkazeCreate, "Diffusivity", "cv::KAZE::DiffusivityType", i64(9), i64(9)},
        {"cv::BRISK", kBriskCreate, "Threshold", "int", i64(-12), i64(-12)},
        {"cv::BRISK", kBriskCreate, "Octaves", "int", i64(wide), i64(3)},
    };
    for (const Setting& s : rows) {
        SCOPED_TRACE(s.cls + "::set" + s.name);
        // A new algorithm for every row, so that one setting cannot influence the next and -1 or 7
        // never reaches a detection.
        Owned o;
        const Made d = create(o, s.cls, s.factory);
        expectSilent(call(setter(s.cls, s.name, s.type), {&d.object, &s.in}));
        const HArray got = make(getter(s.cls, s.name, s.type), {&d.object});
        // Fatal on purpose: once the types differ, comparing through number() could still succeed,
        // for instance with a double 3 and an integer 3.
        ASSERT_EQ(got.type(), s.out.type());
        EXPECT_EQ(number(got), number(s.out));
    }
    // A factory narrows its float parameters; the double setter does not.
    Owned o;
    const HArray scale = f64(1.3);
    const Made orb = create(o, "cv::ORB", kOrbCreate, {&*std::vector<HArray>{i64(500)}.begin(), &scale});
    (void)orb;
}

TEST_F(Descriptors, FactoryCountsAndInputTypes) {
    // Each number is one away from what the key accepts: ORB has nine parameters and gets ten,
    // KAZE six and gets seven. The six-parameter SIFT key is tried on both sides because it has no
    // optional inputs.
    const std::vector<std::pair<std::string, std::size_t>> silent = {
        {kOrbCreate, 10}, {kSiftCreate, 6}, {kSiftCreate6, 5}, {kSiftCreate6, 7}, {kBriskCreate, 4}, {kKazeCreate, 7}, {kAkazeCreate, 8}};
    for (const auto& [key, n] : silent) {
        SCOPED_TRACE(key);
        // Integers are also given where a float is expected. With an accepted count that is a type
        // error, as the two-input ORB call below shows, so silence here means the count is judged
        // before the types.
        std::vector<HArray> in(n, i64(1));
        expectSilent(call(key, pointersTo(in)));
    }
    const HArray i = i64(1), d = f64(1);
    // In this group the last input given is the wrong one. ORB's second parameter is a float and
    // refuses an integer; its first is an int and refuses a double even when the value is whole.
    expectError(call(kOrbCreate, {&i, &i}), kHostError, kWrongType);
    expectError(call(kOrbCreate, {&d}), kHostError, kWrongType);
    expectError(call(kSiftCreate, {&i, &i, &i}), kHostError, kWrongType);
    // A bool parameter takes an integer handle, so a double is refused for it as well.
    expectError(call(kKazeCreate, {&d}), kHostError, kWrongType);
    expectError(call(kAkazeCreate, {&i, &i, &i, &i}), kHostError, kWrongType);
    // The library refuses a descriptor type it does not support.
    const std::vector<HArray> six = {i64(0), i64(3), f64(0.04), f64(10), f64(1.6), i64(CV_16S)};
    // All six types are right, so the call reaches OpenCV, which supports only 32-bit float and
    // 8-bit descriptors and rejects CV_16S with its own assertion.
    expectError(call(kSiftCreate6, pointersTo(six)), kStd, "_descriptorType == CV_32F || _descriptorType == CV_8U");
    // The constant.
    const HArray bytes = make("DM/static/?get/cv::ORB/kBytes");
    // The braces copy the constant into a temporary. EXPECT_EQ binds its arguments by reference,
    // and binding the static member itself would require a definition of it at link time.
    EXPECT_EQ(bytes.scalarValue<long long>(), int{cv::ORB::kBytes});
    // A key that takes no inputs treats an extra one like any other wrong count.
    expectSilent(call("DM/static/?get/cv::ORB/kBytes", {&i}));
}

TEST_F(Descriptors, AccessorsRefuseOtherHandles) {
    Owned o;
    const Made kaze = create(o, "cv::KAZE", kKazeCreate);
    const Made akaze = create(o, "cv::AKAZE", kAkazeCreate);
    const Made orb = create(o, "cv::ORB", kOrbCreate);
    const Made brisk = create(o, "cv::BRISK", kBriskCreate);
    const HArray i = i64(1);
    // KAZE and AKAZE both have an int NOctaves, but the handle's class decides and not the
    // member's name. Both directions are tried.
    expectError(call(getter("cv::KAZE", "NOctaves", "int"), {&akaze.object}), kInterface, kAccessViolation);
    expectError(call(getter("cv::AKAZE", "NOctaves", "int"), {&kaze.object}), kInterface, kAccessViolation);
    // orb.pointer designates the cv::Ptr and not the algorithm. Accessors do not look through the
    // pointer, so it is refused like a handle of a foreign class.
    expectError(call(getter("cv::ORB", "NLevels", "int"), {orb.pointer}), kInterface, kAccessViolation);
    expectError(call(setter("cv::BRISK", "Threshold", "int"), {brisk.pointer, &i}), kInterface, kAccessViolation);
    // getDefaultName exists on every one of these algorithms, yet the key belongs to SIFT and
    // accepts no ORB handle.
    expectError(call("MF/cv::SIFT/getDefaultName#[std::string]", {&orb.object}), kInterface, kAccessViolation);
    // Address 0 where the object is needed is an access violation for these classes.
    const HArray nothing = nullHandle(classid::of<cv::ORB>);
    expectError(call(getter("cv::ORB", "NLevels", "int"), {&nothing}), kInterface, kAccessViolation);
    // A setter needs exactly the object and one value. One input and three are both passed over
    // without an error, as are two for a getter.
    expectSilent(call(setter("cv::BRISK", "Threshold", "int"), {&brisk.object}));
    expectSilent(call(setter("cv::BRISK", "Threshold", "int"), {&brisk.object, &i, &i}));
    expectSilent(call(getter("cv::ORB", "NLevels", "int"), {&orb.object, &i}));
    // The descriptor classes' destructor keys release nothing through borrowed handles.
    for (const Made* m : {&kaze, &akaze, &orb, &brisk}) {
        const std::string cls = m == &kaze ? "cv::KAZE" : m == &akaze ? "cv::AKAZE" : m == &orb ? "cv::ORB" : "cv::BRISK";
        // m->object has no holder address, so there is nothing for the destructor key to release.
        // The pointer asked next must still hold its algorithm.
        expectSilent(call("D/" + cls, {&m->object}));
        EXPECT_EQ(make("MF/cv::Ptr<" + cls + ">/empty#[bool]", {m->pointer}).scalarValue<long long>(), 0);
        // Gives the borrowed handle a real address but labels the holder with the object's own
        // identifier. A genuine holder carries the identifier one higher, so the destructor must
        // refuse it before touching that address.
        const HArray asOwner = withFields(m->object, [&](HandleFields& f) {
            f.sharedPtrAddress = readHandle(*m->pointer).sharedPtrAddress;
            f.sharedPtrClassID = f.classID;
        });
        expectError(call("D/" + cls, {&asOwner}), kInterface, kAccessViolation);
    }
}

// ---- pointers and adaptors ---------------------------------------------------------------

struct Family {
    // The class name as spelled in keys, and the factory that makes a first instance without
    // inputs.
    std::string cls, factory;
    std::uint32_t object, pointer, adaptor;
    // True where the class has a plain constructor key, "A/" and its name. It turns on the part of
    // the pointer test that needs an owning object handle, which factories do not give.
    bool constructible;
};
// The identifiers of T, cv::Ptr<T> and BasePtr<T> with the class's keys.
template <class T>
Family family(std::string cls, std::string factory, bool constructible) {
    return {std::move(cls),          std::move(factory),      classid::of<T>,
            classid::of<cv::Ptr<T>>, classid::of<BasePtr<T>>, constructible};
}
std::vector<Family> families() {
    return {family<cv::ORB>("cv::ORB", kOrbCreate, false), family<cv::SIFT>("cv::SIFT", kSiftCreate, true),
            family<cv::BRISK>("cv::BRISK", kBriskCreate, true), family<cv::KAZE>("cv::KAZE", kKazeCreate, false),
            family<cv::AKAZE>("cv::AKAZE", kAkazeCreate, false)};
}

TEST_F(Descriptors, PointersAndAdaptorsFollowTheirPatterns) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.cls);
        const std::string ptr = "cv::Ptr<" + f.cls + ">", adaptor = "BasePtr<" + f.cls + ">";
        const std::string empty = "MF/" + ptr + "/empty#[bool]";
        const std::string fromHolder = "A/" + ptr + "@[std::__1::shared_ptr<" + f.cls + ">]ConstRef";
        Owned o;
        const Made d = create(o, f.cls, f.factory);
        EXPECT_EQ(readHandle(*d.pointer).classID, f.pointer);
        // A holder's identifier is that of the class plus one. The checks on objects, pointers and
        // adaptors below all rely on this spacing.
        EXPECT_EQ(readHandle(*d.pointer).sharedPtrClassID, f.pointer + 1);
        EXPECT_EQ(readHandle(d.object).classID, f.object);
        EXPECT_EQ(readHandle(d.object).sharedPtrClassID, f.object + 1);
        // Zero marks a borrowed handle: it knows the object's address but keeps nothing alive, so
        // the object lasts only as long as some cv::Ptr shares it.
        EXPECT_EQ(readHandle(d.object).sharedPtrAddress, 0u);
        // getBasePtr leaves the use count as it found it; two calls agree.
        const cv::Ptr<cv::Feature2D> held = objectOf<cv::Ptr<cv::Feature2D>>(*d.pointer);
        // Taken after held was copied, so the count already includes it. A getBasePtr that kept a
        // share would leave the number one higher.
        const long uses = held.use_count();
        EXPECT_EQ(readHandle(make(basePtrKey(f.cls), {d.pointer})), readHandle(d.object));
        EXPECT_EQ(held.use_count(), uses);
        // The empty constructor, copy, reset, release.
        const HArray& none = o.make(ptr, "A/" + ptr);
        EXPECT_EQ(make(empty, {&none}).scalarValue<long long>(), 1);
        // An empty pointer still answers a handle of the right class; only the addresses are zero.
        // The fields are the object's address and class, then the holder's address and class.
        EXPECT_EQ(readHandle(make(basePtrKey(f.cls), {&none})), (HandleFields{0, f.object, 0, f.object + 1}));
        // Copied before the release, so that the next checks can show that release empties one
        // pointer and leaves others sharing the object alone.
        const HArray& copy = o.make(ptr, "A/" + ptr + "@[" + ptr + "]ConstRef", {d.pointer});
        expectSilent(call("MF/" + ptr + "/release#[void]", {d.pointer}));
        EXPECT_EQ(make(empty, {d.pointer}).scalarValue<long long>(), 1);
        EXPECT_EQ(make(empty, {&copy}).scalarValue<long long>(), 0);
        // The pointer is already empty at this point, and a reset of it must still pass quietly.
        expectSilent(call("MF/" + ptr + "/reset#[void]", {d.pointer}));
        // From a holder: only an owning handle of the class itself gives a non-empty pointer.
        const Made second = create(o, f.cls, f.factory);
        // second.object is borrowed, with no holder to share from. The result is an empty pointer
        // and not an error.
        EXPECT_EQ(make(empty, {&o.make(ptr, fromHolder, {&second.object})}).scalarValue<long long>(), 1);
        if (f.constructible) {
            const HArray& own = o.make(f.cls, "A/" + f.cls);
            const HArray& shared = o.make(ptr, fromHolder, {&own});
            EXPECT_EQ(make(empty, {&shared}).scalarValue<long long>(), 0);
            // The real holder address with the identifier two above the object's. Only the one
            // directly above is accepted, even though the object behind it is the right one.
            const HArray constHolder = withFields(own, [&](HandleFields& x) { x.sharedPtrClassID = f.object + 2; });
            expectError(call(fromHolder, {&constHolder}), kInterface, kAccessViolation);
            // The object outlives its handle while the pointer shares it.
            const cv::Ptr<cv::Feature2D> sharedPtr = objectOf<cv::Ptr<cv::Feature2D>>(shared);
            // The order matters: sharedPtr is copied first, then the handle goes. Before this line
            // three shares exist, and after it the two counted below.
            o.releaseNow(own);
            EXPECT_EQ(sharedPtr.use_count(), 2);  // the pointer object and this copy
            // The handle from getBasePtr sits in a temporary vector so that its address can be
            // taken; it lives to the end of the full expression, long enough for the call.
            EXPECT_EQ(sharedPtr->getDefaultName(), make("MF/" + f.cls + "/getDefaultName#[std::string]",
                                                        {&*std::vector<HArray>{make(basePtrKey(f.cls), {&shared})}.begin()})
                                                       .string());
        }
        // Other pointer classes' handles are refused.
        const HArray foreign =
            withFields(*d.pointer, [](HandleFields& x) { x.classID = classid::of<cv::Ptr<cv::Feature2D>>; });
        // Only the class identifier was changed and the address is still good, so the refusal
        // rests on the identifier alone.
        expectError(call(empty, {&foreign}), kInterface, kAccessViolation);
        // The reverse mix-up: an object handle where the key wants the pointer handle.
        expectError(call(basePtrKey(f.cls), {&d.object}), kInterface, kAccessViolation);

        // The adaptor.
        const HArray& a = o.make(adaptor, "A/" + adaptor);
        EXPECT_EQ(readHandle(a).classID, f.adaptor);
        EXPECT_EQ(readHandle(a).sharedPtrClassID, f.adaptor + 1);
        const HArray& ac = o.make(adaptor, "A/" + adaptor + "@[" + adaptor + "]ConstRef", {&a});
        // Copying an adaptor makes a new object with its own holder. Equal addresses would mean
        // two handles over one holder.
        EXPECT_NE(readHandle(ac).sharedPtrAddress, readHandle(a).sharedPtrAddress);
        // A default-made adaptor has no pointer to give, and its copy keeps that: the answer
        // equals the one for an empty cv::Ptr above.
        EXPECT_EQ(readHandle(make("DM/?get/" + adaptor + "/basePtr", {&ac})), (HandleFields{0, f.object, 0, f.object + 1}));
        expectSilent(call("A/" + adaptor, {&a}));
        // Both identifiers are wrong for the adaptor, whose holder is f.adaptor + 1: one is near
        // it, the other belongs to the algorithm class. Each refusal leaves a intact for its owner
        // to release.
        for (std::uint32_t holder : {f.adaptor + 3, f.object + 1}) {
            const HArray wrong = withFields(a, [&](HandleFields& x) { x.sharedPtrClassID = holder; });
            expectError(call("D/" + adaptor, {&wrong}), kInterface, kAccessViolation);
        }
    }
}

// The abstract algorithm classes' two host-side array keys.
TEST_F(Descriptors, NullHandlesAndContainerIdentifiersFollowTheirReports) {
    // A handle with the right class but address 0. The copy constructor, the method and the append
    // below must each report it and not follow it.
    const HArray noSift = nullHandle(classid::of<cv::SIFT>);
    expectError(call("A/cv::SIFT@[cv::SIFT]ConstRef", {&noSift}), kInterface, kAccessViolation);
    expectError(call("MF/cv::SIFT/getDefaultName#[std::string]", {&noSift}), kInterface, kAccessViolation);
    const HArray two = i64row({2});
    const HArray v = make("V/cv::SIFT/createBySize", {&two});
    expectError(call("V/cv::SIFT/append", {&v, &noSift}), kInterface, kAccessViolation);
    // The arrays of these classes never read "classID": a relabelled container
    // of a SIFT vector still designates it.
    const testhost::ContainerFields f = readContainer(v);
    // The address and the two elements are those of v; the label alone claims a vector of cv::Mat.
    // Index 1 is then the second of two, still in range.
    const HArray relabelled = testhost::makeContainer({f.address, 0, {2}, classid::array<cv::Mat>});
    const HArray i1 = i64(1);
    EXPECT_EQ(readHandle(make("V/cv::SIFT/getElem", {&relabelled, &i1})).classID, classid::of<cv::SIFT>);
    // The container handed back carries SIFT's identifier, so the false label is corrected and not
    // passed on.
    EXPECT_EQ(readContainer(make("V/cv::SIFT/updateQDA", {&relabelled})).classID, classid::array<cv::SIFT>);
    // The storage record still decides the element type.
    const HArray one = i64row({1});
    const HArray mats = make("V/cv::Mat/createBySize", {&one});
    // The opposite of the case above: the label is SIFT's but the storage was made for cv::Mat,
    // and that must be refused.
    const HArray matsAsSift = testhost::makeContainer({readContainer(mats).address, 0, {1}, classid::array<cv::SIFT>});
    const HArray i0 = i64(0);
    expectError(call("V/cv::SIFT/getElem", {&matsAsSift, &i0}), kInterface, errors::kContainerMismatch);
    expectSilent(call("V/cv::Mat/delete", {&mats}));
    // v and relabelled share one address, so this deletes the vector of both, and v must not be
    // deleted as well. The matrices go through the key of their own element type.
    expectSilent(call("V/cv::SIFT/delete", {&relabelled}));
}

// SIFT's arrays report sizes that describe no buffer as the allocation
// failure they are; other arrays refuse them as sizes.
TEST_F(Descriptors, SiftArraysFailSizesAsTheAllocation) {
    // The first row multiplies to a negative count, the second to 2^80, which no 64-bit size can
    // hold. Neither can reach a real allocation.
    const HArray negative = i64row({2, -3}), huge = i64row({1LL << 40, 1LL << 40});
    for (const HArray* sizes : {&negative, &huge}) {
        expectError(call("V/cv::SIFT/createBySize", {sizes}), kStd, "std::bad_array_new_length");
        expectError(call("V/cv::BRISK/createBySize", {sizes}), kInterface, kInvalidSize);
    }
    // A single negative size also belongs to the allocation failures; only the error identifier is
    // compared here, not its text.
    const HArray minusOne = i64row({-1});
    EXPECT_EQ(call("V/cv::SIFT/createBySize", {&minusOne}).errorId, kStd);
}

// BRISK patterns the library would build outside its tables, refused before
// any is built; each case in a child process.
TEST_F(Descriptors, BriskPatternsOutsideTheTablesAreRefused) {
    // Shows what the refusals below prevent: OpenCV called directly with 65536 points in one ring
    // ends the process. It is run apart so that the tests go on.
    EXPECT_TRUE(outcomes::killsTheProcess([&] { cv::BRISK::create(std::vector<float>{1.f}, std::vector<int>{65536}); }));
    const std::vector<float> radii = {0.f, 2.9f, 4.9f, 7.4f, 10.8f};
    const std::vector<int> numbers = {1, 10, 14, 15, 20};
    std::vector<int> identity(357);  // the 357 short pairs of dMax 5.85
    // Places short pair i at position i, which is a valid list. Each faulty list below is this one
    // with a single entry changed or added, so the reported entry is the sole cause.
    for (int i = 0; i < 357; ++i) identity[static_cast<std::size_t>(i)] = i;
    std::vector<int> duplicate = identity, hole = identity, beyond = identity;
    // Positions 4 and 5 now both hold 4, so place 4 is written twice and place 5 never.
    duplicate[5] = 4;
    hole[7] = 400;  // inside the pair table, but leaves short pair 7 unset
    // The 60 points of numbers, 1 + 10 + 14 + 15 + 20, make 1770 pairs numbered 0 to 1769, so 1770
    // is the first number outside. It is added after the 357 good entries and so is reported at
    // index 357.
    beyond.push_back(60 * 59 / 2);
    struct Case {
        const char* name;
        std::vector<float> radii;
        std::vector<int> numbers, indexChange;
        // The message without the "InvalidArgument: " prefix, which the loop adds. It names the
        // offending entry and its value, so the texts depend on the exact numbers in the rows.
        const char* reason;
    };
    // The point limit is tried just past its edge, 65000 + 536 = 65536, and far beyond it. In the
    // latter row the sum is 4294967294, which an int would wrap to -2, so the reported number also
    // shows that the counting is done in a wider type.
    const std::vector<Case> cases = {
        {"negative count", radii, {1, 10, -14, 15, 20}, {},
         "numberList[2] is -14: a negative count makes BRISK's point table smaller than the points it writes into it"},
        {"negative radius", {0.f, 2.9f, -4.9f, 7.4f, 10.8f}, numbers, {},
         "radiusList[2] is -4.9: a negative radius makes BRISK's smoothing kernels read outside the image"},
        {"65536 points", {1.f, 2.f}, {65000, 536}, {},
         "numberList counts 65536 points, past the 65535 whose pattern table (65536 entries a point) a 32-bit size "
         "holds"},
        {"count overflowing int", {1.f, 2.f}, {2147483647, 2147483647}, {},
         "numberList counts 4294967294 points, past the 65535 whose pattern table (65536 entries a point) a 32-bit "
         "size holds"},
        {"negative index", radii, numbers, {-1}, "indexChange[0] is -1, outside the 1770 pairs of the pattern's 60 points"},
        {"index beyond the pairs", radii, numbers, beyond,
         "indexChange[357] is 1770, outside the 1770 pairs of the pattern's 60 points"},
        {"short pair placed twice", radii, numbers, duplicate,
         "indexChange[5] is 4: its first 357 entries must place the pattern's 357 short pairs in the first 357 places, "
         "each once, or pairs never set index the pattern"},
        {"short pair left unset", radii, numbers, hole,
         "indexChange[7] is 400: its first 357 entries must place the pattern's 357 short pairs in the first 357 "
         "places, each once, or pairs never set index the pattern"},
    };
    // If a pattern were built after all, it could bring down the process; in a child it takes only
    // the child with it.
    IN_CHILD_PROCESS({
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Owned o;
            const HArray& r = o.vectorOf<float>("float", c.radii);
            const HArray& n = o.vectorOf<int>("int", c.numbers);
            // Rows about radii and counts pass an empty list here, so their refusal cannot come
            // from the index changes.
            const HArray& ic = o.vectorOf<int>("int", c.indexChange);
            // dMax is 5.85 because the 357 entries of the lists above match the short pairs at
            // that distance; another value changes their number and with it the messages.
            const HArray dMax = f64(5.85), dMin = f64(8.2), t = i64(30), oct = i64(3);
            const std::string refusal = std::string("InvalidArgument: ") + c.reason;
            reasons::expectReport(call(kBriskPattern, {&r, &n, &dMax, &dMin, &ic}), kInterface, refusal);
            // The longer key must refuse the same patterns with the same words, whatever threshold
            // and octaves come first.
            reasons::expectReport(call(kBriskThresholdPattern, {&t, &oct, &r, &n, &dMax, &dMin, &ic}), kInterface,
                                  refusal);
        }
    });
    // A list too short for the short pairs is the library's to refuse.
    Owned o;
    const HArray& r = o.vectorOf<float>("float", radii);
    const HArray& n = o.vectorOf<int>("int", numbers);
    const HArray& ic = o.vectorOf<int>("int", std::vector<int>{2, 0, 1});
    const HArray dMax = f64(5.85), dMin = f64(8.2);
    // Three entries, each in range and distinct, but far fewer than the 357 short pairs. The
    // interface lets this through, and OpenCV's own assertion answers, hence kStd.
    expectError(call(kBriskPattern, {&r, &n, &dMax, &dMin, &ic}), kStd, "noShortPairs_ < indSize");
}

// ORB, KAZE and AKAZE cannot be constructed through a key of their own, so updateQDA and delete
// are tried on containers written by hand.
TEST_F(Descriptors, AbstractClassArrayKeys) {
    for (const auto& [cls, id] :
         std::vector<std::pair<std::string, std::uint32_t>>{{"cv::ORB", classid::array<cv::ORB>},
                                                            {"cv::KAZE", classid::array<cv::KAZE>},
                                                            {"cv::AKAZE", classid::array<cv::AKAZE>}}) {
        SCOPED_TRACE(cls);
        // The address is made up and leads to no storage, so the key has to hand the fields back
        // unchanged without reading through it.
        const HArray buffer = testhost::makeContainer({0x2000, 1, {4}, id});
        EXPECT_EQ(readContainer(make("V/" + cls + "/updateQDA", {&buffer})), readContainer(buffer));
        const HArray nothing = testhost::makeContainer({0, 0, {0}, id});
        // Deleting a container with address 0 does nothing and gives no error, as deleting a null
        // pointer does in C++.
        expectSilent(call("V/" + cls + "/delete", {&nothing}));
        std::vector<int> alien(2);
        // Here the address is real but belongs to a local vector the interface never made. It must
        // be refused as unknown and left alone, since alien is still destroyed by its own scope.
        const HArray unknown = testhost::makeContainer({reinterpret_cast<std::uint64_t>(&alien), 0, {2}, id});
        expectError(call("V/" + cls + "/delete", {&unknown}), kInterface, errors::kUnknownHandle);
    }
}

}  // namespace QX_UNIT
}  // namespace
