// cv::Feature2D and the FAST, AGAST, GFTT, MSER and affine-wrapper detectors,
// their pointers and adaptors, driven through the interface library and
// compared with the same detectors made and run by OpenCV directly.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/features2d.hpp"
#include "common/onethread.hpp"
#include "common/scratch.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace ftest;

// The brackets after "@" list the input types in order and the part after "#" is the result. One
// key serves the shorter counts too: the tests call this one with no input, with a threshold alone
// and with all three, and the inputs left out take OpenCV's defaults.
const std::string kFastCreate =
    "MF/static/cv::FastFeatureDetector/create@[int],[bool],[cv::FastFeatureDetector::DetectorType]#[cv::Ptr<cv::FastFeatureDetector>]";
const std::string kAgastCreate =
    "MF/static/cv::AgastFeatureDetector/create@[int],[bool],[cv::AgastFeatureDetector::DetectorType]#[cv::Ptr<cv::AgastFeatureDetector>]";
const std::string kGfttCreate =
    "MF/static/cv::GFTTDetector/create@[int],[double],[double],[int],[bool],[double]#[cv::Ptr<cv::GFTTDetector>]";
// Has one more integer than the key above, the gradient size, between the block size and the
// Harris flag. It needs at least five inputs; only the flag and k may be left out.
const std::string kGfttCreate2 =
    "MF/static/cv::GFTTDetector/create@[int],[double],[double],[int],[int],[bool],[double]#[cv::Ptr<cv::GFTTDetector>]";
const std::string kMserCreate =
    "MF/static/cv::MSER/create@[int],[int],[int],[double],[double],[int],[double],[double],[int]#[cv::Ptr<cv::MSER>]";
// Input 0, the pointer to the wrapped detector, is required. The four settings after it may be
// left out from the end.
const std::string kAffineCreate =
    "MF/static/cv::AffineFeature/create@[cv::Ptr<cv::Feature2D>]ConstRef,[int],[int],[float],[float]#[cv::Ptr<cv::AffineFeature>]";
const std::string kOrbCreate =
    "MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]";
const std::string kSiftCreate = "MF/static/cv::SIFT/create@[int],[int],[double],[double],[double]#[cv::Ptr<cv::SIFT>]";
const std::string kKazeCreate =
    "MF/static/cv::KAZE/create@[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::KAZE>]";
const std::string kBlobCreate =
    "MF/static/cv::SimpleBlobDetector/create@[cv::SimpleBlobDetector::Params]ConstRef#[cv::Ptr<cv::SimpleBlobDetector>]";
const std::string kSetViewParams = "MF/cv::AffineFeature/setViewParams@[" + kVecFloat + "]ConstRef,[" + kVecFloat +
                                   "]ConstRef#[void]";
// The two vectors are passed by reference and filled in place, so the key has no output of its
// own.
const std::string kGetViewParams = "MF/cv::AffineFeature/getViewParams@[" + kVecFloat + "]Ref,[" + kVecFloat + "]Ref#[void]";

// Integers, Booleans and enumerators all reach the host as 64-bit integers, so one reader does for
// all of them.
long long asInt(const HArray& h) { return h.scalarValue<long long>(); }

// The shared image is const, and each test makes its own detectors, so no detector state passes
// from one test to another.
class Detectors : public libtest::OneThreadTest {
protected:
    const cv::Mat image = testImage();

    // detectAndCompute without a mask through the library's detector
    // `detector` and by `ref` directly: the same keypoints and descriptors.
    void expectDetectsAndComputesAs(Owned& o, const HArray& detector, cv::Feature2D& ref) const {
        const HArray& in = o.input(image);
        const HArray none = noArray();
        const HArray& kp = o.array("cv::KeyPoint");
        // The output handle refers to this matrix, and the descriptors are read from it after the
        // call, so desc has to live at least as long as out is in use.
        cv::Mat desc;
        const HArray& out = o.output(desc);
        expectSilent(call(kDetectAndCompute, {&detector, &in, &none, &kp, &out}));
        std::vector<cv::KeyPoint> expected;
        cv::Mat expectedDesc;
        // The reference runs on the same image, again without a mask. Both lists must agree, since
        // a descriptor row belongs to the keypoint at the same position.
        ref.detectAndCompute(image, cv::noArray(), expected, expectedDesc);
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        EXPECT_TRUE(sameMat(desc, expectedDesc));
    }
};

TEST_F(Detectors, EveryKeyOfTheDetectorClassesIsServed) {
    // Names the classes this test answers for. A class added here also changes the number of keys
    // expected below.
    const std::set<std::string> classes = {
        "BasePtr<cv::AffineFeature>", "BasePtr<cv::AgastFeatureDetector>", "BasePtr<cv::FastFeatureDetector>",
        "BasePtr<cv::GFTTDetector>", "BasePtr<cv::MSER>", "BasePtr<cv::SimpleBlobDetector>", "cv::Feature2D",
        "cv::Ptr<cv::SimpleBlobDetector>", "cv::SimpleBlobDetector", "cv::SimpleBlobDetector::Params",
        "cv::Ptr<cv::AffineFeature>", "cv::Ptr<cv::Feature2D>", "cv::AffineFeature", "cv::Ptr<cv::AgastFeatureDetector>",
        "cv::AgastFeatureDetector", "cv::Ptr<cv::FastFeatureDetector>", "cv::FastFeatureDetector", "cv::Ptr<cv::MSER>",
        "cv::MSER", "cv::Ptr<cv::GFTTDetector>", "cv::GFTTDetector", "cv::KeyPointsFilter"};
    const served::Coverage c = served::coverage(classes);
    EXPECT_EQ(c.missing.size(), 0u) << c.list();
    // The fixed total backs up the check above: if keys dropped out of the listing altogether,
    // nothing would be reported as missing, but the count would no longer be 219.
    EXPECT_EQ(c.keys, 219u);
}

// ---- factories and detection --------------------------------------------------------------

struct DetectionCase {
    const char* name;
    std::string cls, factory;
    // The rows own their input arrays. The calls get only pointers to them, so a row must stay
    // where it is while its call runs.
    std::vector<HArray> inputs;
    // A function and not a detector, so that the OpenCV detector is made only when its row runs.
    std::function<cv::Ptr<cv::Feature2D>()> reference;
    bool color = false;
    bool inverted = false;  // dark blobs on a light ground, as the blob detector's defaults look for
};

// Factory arguments and defaults reach the detector: detection through the
// library finds exactly the keypoints OpenCV finds with the same settings,
// without and with a mask, and the host sees them through its array.
TEST_F(Detectors, DetectionMatchesOpenCVForEveryFactoryForm) {
    // This is 4294967326. Bit 32 is lost in the 32-bit parameter and the low bits leave 30, which
    // is why the matching reference is created with 30.
    const long long big = (1LL << 32) + 30;  // arrives as 30
    std::vector<DetectionCase> cases;
    cases.push_back({"FAST defaults", "cv::FastFeatureDetector", kFastCreate, {}, [] { return cv::FastFeatureDetector::create(); }});
    // The integer 1 is TYPE_7_12 in OpenCV's enumeration and the 0 before it turns suppression
    // off, as the reference spells out.
    cases.push_back({"FAST all", "cv::FastFeatureDetector", kFastCreate, {i64(20), i64(0), i64(1)},
                     [] { return cv::FastFeatureDetector::create(20, false, cv::FastFeatureDetector::TYPE_7_12); }});
    cases.push_back({"FAST 33 bits", "cv::FastFeatureDetector", kFastCreate, {i64(big)}, [] { return cv::FastFeatureDetector::create(30); }});
    cases.push_back({"AGAST defaults", "cv::AgastFeatureDetector", kAgastCreate, {}, [] { return cv::AgastFeatureDetector::create(); }});
    // Here 0 is AGAST_5_8, the first enumerator, so the value passed on is a real choice and must
    // not be taken for an input left out.
    cases.push_back({"AGAST all", "cv::AgastFeatureDetector", kAgastCreate, {i64(15), i64(1), i64(0)},
                     [] { return cv::AgastFeatureDetector::create(15, true, cv::AgastFeatureDetector::AGAST_5_8); }});
    cases.push_back({"GFTT defaults", "cv::GFTTDetector", kGfttCreate, {}, [] { return cv::GFTTDetector::create(); }});
    cases.push_back({"GFTT all", "cv::GFTTDetector", kGfttCreate, {i64(200), f64(0.02), f64(5), i64(5), i64(1), f64(0.05)},
                     [] { return cv::GFTTDetector::create(200, 0.02, 5, 5, true, 0.05); }});
    // Exactly the five required inputs: block size 3 and gradient size 5. The two integers differ,
    // so a swap would give other settings than the reference has.
    cases.push_back({"GFTT gradient 5", "cv::GFTTDetector", kGfttCreate2, {i64(300), f64(0.01), f64(3), i64(3), i64(5)},
                     [] { return cv::GFTTDetector::create(300, 0.01, 3, 3, 5); }});
    cases.push_back({"GFTT gradient all", "cv::GFTTDetector", kGfttCreate2,
                     {i64(300), f64(0.01), f64(3), i64(3), i64(5), i64(1), f64(0.06)},
                     [] { return cv::GFTTDetector::create(300, 0.01, 3, 3, 5, true, 0.06); }});
    cases.push_back({"MSER defaults", "cv::MSER", kMserCreate, {}, [] { return cv::MSER::create(); }});
    cases.push_back({"MSER three", "cv::MSER", kMserCreate, {i64(7), i64(100), i64(5000)}, [] { return cv::MSER::create(7, 100, 5000); }});
    // The true at the end of the row selects the colour image. MSER has a separate method for
    // colour images, and the last four settings matter only there.
    cases.push_back({"MSER colour all", "cv::MSER", kMserCreate,
                     {i64(3), i64(30), i64(8000), f64(0.3), f64(0.1), i64(150), f64(1.02), f64(0.004), i64(3)},
                     [] { return cv::MSER::create(3, 30, 8000, 0.3, 0.1, 150, 1.02, 0.004, 3); }, true});
    cases.push_back({"MSER colour defaults", "cv::MSER", kMserCreate, {}, [] { return cv::MSER::create(); }, true});
    // The members are filled by position, so color has to be given as false before inverted can be
    // set to true.
    cases.push_back({"blob defaults", "cv::SimpleBlobDetector", kBlobCreate, {}, [] { return cv::SimpleBlobDetector::create(); },
                     false, true});

    // Only inverted gets a value here; colour stays empty until the next line converts the grey
    // image into it.
    cv::Mat colour, inverted = 255 - image;
    cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
    // The mask is zero except for a rectangle of 200 by 150 pixels: columns 40 to 239 and rows 30
    // to 179. Keypoints are wanted only inside it.
    cv::Mat mask(image.size(), CV_8U, cv::Scalar(0));
    mask(cv::Rect(40, 30, 200, 150)).setTo(255);
    for (DetectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Owned o;
        // The row's arrays are passed by address, in order, as the inputs of the factory key. An
        // empty list calls the factory with all its defaults.
        const Made d = create(o, c.cls, c.factory, pointersTo(c.inputs));
        EXPECT_EQ(readHandle(d.object).sharedPtrAddress, 0u);
        // The colour choice is tested first, so a row that set both flags would get the colour
        // image.
        const cv::Mat& img = c.color ? colour : c.inverted ? inverted : image;
        const HArray& in = o.input(img);
        const HArray& maskIn = o.input(mask);
        const cv::Ptr<cv::Feature2D> ref = c.reference();

        const HArray& found = o.array("cv::KeyPoint");
        expectSilent(call(kDetect, {&d.object, &in, &found}));
        std::vector<cv::KeyPoint> expected;
        ref->detect(img, expected);
        EXPECT_TRUE(sameKeypoints(keypointsIn(found), expected));
        // Two empty lists would count as equal. This makes sure that the detector really found
        // something and the comparison above means something.
        ASSERT_FALSE(expected.empty());
        // The container the host holds keeps the sizes it was made with (none)
        // until updated.
        EXPECT_TRUE(readContainer(found).dimensions.empty());
        // updateQDA returns a new container with the present length; found itself keeps the sizes
        // it had.
        const HArray fresh = make("V/cv::KeyPoint/updateQDA", {&found});
        EXPECT_EQ(readContainer(fresh).dimensions, (std::vector<std::int64_t>{static_cast<long long>(expected.size())}));
        EXPECT_EQ(readContainer(fresh).classID, classid::array<cv::KeyPoint>);

        const HArray& masked = o.array("cv::KeyPoint");
        // The mask comes last, after the keypoint array, as in OpenCV's own detect.
        expectSilent(call(kDetect, {&d.object, &in, &masked, &maskIn}));
        std::vector<cv::KeyPoint> expectedMasked;
        ref->detect(img, expectedMasked, mask);
        EXPECT_TRUE(sameKeypoints(keypointsIn(masked), expectedMasked));
        // The mask has to remove at least one keypoint, so a mask that was dropped on the way
        // fails here as well as in the comparison.
        EXPECT_LT(expectedMasked.size(), expected.size());
    }
}

// The inputs past the last a factory takes make no call; each factory
// refuses a wrongly typed input before it makes anything.
TEST_F(Detectors, FactoryCountsAndInputTypes) {
    // Despite the name, the list also has counts that are too small: the second GFTT factory with
    // 4 of its 5 required inputs, and the affine factory with no backend at all.
    const std::vector<std::pair<std::string, std::size_t>> tooMany = {
        {kFastCreate, 4}, {kAgastCreate, 4}, {kGfttCreate, 7}, {kGfttCreate2, 4}, {kGfttCreate2, 8}, {kMserCreate, 10},
        {kAffineCreate, 0}, {kAffineCreate, 6}, {kBlobCreate, 2}};
    for (const auto& [key, n] : tooMany) {
        SCOPED_TRACE(key + " with " + std::to_string(n));
        // Every input is the integer 1, even where a double or a handle belongs. The calls must
        // still end quietly, so the count has to be checked before the type of any input.
        std::vector<HArray> inputs(n, i64(1));
        expectSilent(call(key, pointersTo(inputs)));
    }
    const HArray i = i64(1), d = f64(1);
    // The double stands where the enumerator belongs, behind two valid integers, so the last input
    // is checked as strictly as the first.
    expectError(call(kFastCreate, {&i, &i, &d}), kHostError, kWrongType);
    expectError(call(kAgastCreate, {&d}), kHostError, kWrongType);
    expectError(call(kGfttCreate, {&d}), kHostError, kWrongType);
    // The second input is the quality level, a double. An integer is refused there and not
    // widened.
    expectError(call(kGfttCreate, {&i, &i}), kHostError, kWrongType);
    // The fourth MSER input is the first of its doubles, so three good integers come before the
    // refused one.
    expectError(call(kMserCreate, {&i, &i, &i, &i}), kHostError, kWrongType);
    // A 0 by 0 array of the right element type holds no value to read. Refusing it must not depend
    // on the type check.
    const HArray empty = HArray::numeric<long long>({}, {0, 0});
    EXPECT_EQ(call(kFastCreate, {&empty}).errorId, kHostError);
}

// The type is the text that goes into the setter's and getter's keys, for instance "int" or an
// enumeration's full name. The arrays in and out hold the value written and the value expected
// back.
struct Accessor {
    std::string cls, factory, name, type;
    HArray in, out;
};

// Every accessor calls the detector's own member: a value set reads back as
// OpenCV keeps it (32-bit truncation, Booleans as 0 or 1, doubles unchanged).
TEST_F(Detectors, AccessorsSetAndReadTheDetector) {
    const std::string fast = "cv::FastFeatureDetector", agast = "cv::AgastFeatureDetector", gftt = "cv::GFTTDetector",
                      mser = "cv::MSER";
    // This is 4294967298, which leaves 2 once cut to 32 bits. As a detector type, 2 is still a
    // valid enumerator.
    const long long wide = (1LL << 32) + 2;
    std::vector<Accessor> rows;
    // The two corner detectors have accessors of the same names, so one set of rows covers both;
    // only the factory and the enumeration's class differ.
    for (const std::string& cls : {fast, agast}) {
        const std::string& f = cls == fast ? kFastCreate : kAgastCreate;
        rows.push_back({cls, f, "Threshold", "int", i64(25), i64(25)});
        rows.push_back({cls, f, "Threshold", "int", i64(-7), i64(-7)});
        rows.push_back({cls, f, "Threshold", "int", i64(wide), i64(2)});
        // Writes 2 and expects 1, since any non-zero input counts as true.
        rows.push_back({cls, f, "NonmaxSuppression", "bool", i64(2), i64(1)});
        rows.push_back({cls, f, "NonmaxSuppression", "bool", i64(0), i64(0)});
        rows.push_back({cls, f, "Type", cls + "::DetectorType", i64(1), i64(1)});
        rows.push_back({cls, f, "Type", cls + "::DetectorType", i64(wide), i64(2)});
    }
    rows.push_back({gftt, kGfttCreate, "MaxFeatures", "int", i64(77), i64(77)});
    rows.push_back({gftt, kGfttCreate, "QualityLevel", "double", f64(0.125), f64(0.125)});
    rows.push_back({gftt, kGfttCreate, "MinDistance", "double", f64(2.5), f64(2.5)});
    rows.push_back({gftt, kGfttCreate, "BlockSize", "int", i64(7), i64(7)});
    rows.push_back({gftt, kGfttCreate, "HarrisDetector", "bool", i64(2), i64(1)});
    rows.push_back({gftt, kGfttCreate, "K", "double", f64(0.06), f64(0.06)});
    // The wide input is 4294967301, which must reach the detector as 5. That is also MSER's
    // default delta, as the defaults test shows.
    rows.push_back({mser, kMserCreate, "Delta", "int", i64((1LL << 32) + 5), i64(5)});
    rows.push_back({mser, kMserCreate, "MinArea", "int", i64(100), i64(100)});
    rows.push_back({mser, kMserCreate, "MaxArea", "int", i64(5000), i64(5000)});
    rows.push_back({mser, kMserCreate, "Pass2Only", "bool", i64(2), i64(1)});
    for (const Accessor& r : rows) {
        SCOPED_TRACE(r.cls + "::set" + r.name);
        Owned o;
        // A new detector for each row, so no value can be left over from the row before.
        const Made d = create(o, r.cls, r.factory);
        expectSilent(call(setter(r.cls, r.name, r.type), {&d.object, &r.in}));
        const HArray got = make(getter(r.cls, r.name, r.type), {&d.object});
        // Compares the host type before the value, and out's type then decides which of the two
        // reads below is used.
        ASSERT_EQ(got.type(), r.out.type());
        if (r.out.type() == testhost::typeCode<double>())
            EXPECT_EQ(got.scalarValue<double>(), r.out.scalarValue<double>());
        else
            EXPECT_EQ(asInt(got), asInt(r.out));
    }
}

TEST_F(Detectors, FactoryDefaultsReadBack) {
    // Holds the expected value as a double for every type. The integers here are small, so the
    // cast back to a 64-bit integer is exact.
    struct Row {
        std::string cls, factory, name, type;
        double expected;
    };
    // Enumerators are listed by number: 2 is TYPE_9_16 for FAST and 3 is OAST_9_16 for AGAST. Each
    // row reads a detector made without any input, so these are the defaults as the factory key
    // applies them.
    const std::vector<Row> rows = {
        {"cv::FastFeatureDetector", kFastCreate, "Threshold", "int", 10},
        {"cv::FastFeatureDetector", kFastCreate, "NonmaxSuppression", "bool", 1},
        {"cv::FastFeatureDetector", kFastCreate, "Type", "cv::FastFeatureDetector::DetectorType", 2},
        {"cv::AgastFeatureDetector", kAgastCreate, "Type", "cv::AgastFeatureDetector::DetectorType", 3},
        {"cv::GFTTDetector", kGfttCreate, "MaxFeatures", "int", 1000},
        {"cv::GFTTDetector", kGfttCreate, "QualityLevel", "double", 0.01},
        {"cv::GFTTDetector", kGfttCreate, "MinDistance", "double", 1.0},
        {"cv::GFTTDetector", kGfttCreate, "BlockSize", "int", 3},
        {"cv::GFTTDetector", kGfttCreate, "HarrisDetector", "bool", 0},
        {"cv::GFTTDetector", kGfttCreate, "K", "double", 0.04},
        {"cv::MSER", kMserCreate, "Delta", "int", 5},
        {"cv::MSER", kMserCreate, "MinArea", "int", 60},
        {"cv::MSER", kMserCreate, "MaxArea", "int", 14400},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cls + "::get" + r.name);
        Owned o;
        const Made d = create(o, r.cls, r.factory);
        const HArray got = make(getter(r.cls, r.name, r.type), {&d.object});
        // The type named in the key decides how the answer is read; anything that is not a double
        // arrives as a 64-bit integer.
        if (r.type == "double")
            EXPECT_EQ(got.scalarValue<double>(), r.expected);
        else
            EXPECT_EQ(asInt(got), static_cast<long long>(r.expected));
    }
    // The second GFTT factory with its five required inputs: Harris off, k 0.04.
    Owned o;
    // The fourth value, 5, is the block size and the fifth, 3, the gradient size. The BlockSize
    // check at the end expects 5, so it would catch the two being swapped.
    const std::vector<HArray> five = {i64(300), f64(0.02), f64(2), i64(5), i64(3)};
    const Made d = create(o, "cv::GFTTDetector", kGfttCreate2, pointersTo(five));
    EXPECT_EQ(asInt(make(getter("cv::GFTTDetector", "HarrisDetector", "bool"), {&d.object})), 0);
    EXPECT_EQ(make(getter("cv::GFTTDetector", "K", "double"), {&d.object}).scalarValue<double>(), 0.04);
    EXPECT_EQ(asInt(make(getter("cv::GFTTDetector", "MaxFeatures", "int"), {&d.object})), 300);
    EXPECT_EQ(asInt(make(getter("cv::GFTTDetector", "BlockSize", "int"), {&d.object})), 5);
}

TEST_F(Detectors, AccessorsRefuseOtherHandlesAndTypesInInputOrder) {
    Owned o;
    const Made fast = create(o, "cv::FastFeatureDetector", kFastCreate);
    const Made agast = create(o, "cv::AgastFeatureDetector", kAgastCreate);
    const Made mser = create(o, "cv::MSER", kMserCreate);
    // One value of each host type; d is the wrong one for the integer setters below.
    const HArray d = f64(3), i = i64(3);
    // A pointer handle or another detector's handle is no detector of this class.
    expectError(call(getter("cv::FastFeatureDetector", "Threshold", "int"), {fast.pointer}), kInterface,
                kAccessViolation);
    // FAST and AGAST have accessors of the same name and type, but the handle's class must still
    // match the class in the key exactly.
    expectError(call(getter("cv::FastFeatureDetector", "Threshold", "int"), {&agast.object}), kInterface,
                kAccessViolation);
    expectError(call(getter("cv::AgastFeatureDetector", "Threshold", "int"), {&fast.object}), kInterface,
                kAccessViolation);
    // Input 0 is converted first.
    expectError(call(setter("cv::MSER", "Delta", "int"), {mser.pointer, &d}), kInterface, kAccessViolation);
    // With a valid handle the same double now gives the host type error. The call before it failed
    // on the handle instead, which shows the order in which the inputs are converted.
    expectError(call(setter("cv::MSER", "Delta", "int"), {&mser.object, &d}), kHostError, kWrongType);
    expectError(call(setter("cv::FastFeatureDetector", "Type", "cv::FastFeatureDetector::DetectorType"), {&fast.object, &d}),
                kHostError, kWrongType);
    // The class is right but there is no object, so this handle passes the class check and fails
    // with a different error.
    const HArray nothing = nullHandle(classid::of<cv::MSER>);
    expectError(call(getter("cv::MSER", "Delta", "int"), {&nothing}), kInterface, errors::kNullObject);
    // Wrong counts make no call.
    expectSilent(call(getter("cv::MSER", "Delta", "int"), {&mser.object, &i}));
    expectSilent(call(setter("cv::MSER", "Delta", "int"), {&mser.object}));
    expectSilent(call(setter("cv::MSER", "Delta", "int"), {&mser.object, &i, &i}));
    // Still the default, 5: neither the refused setters nor those with a wrong count wrote the 3
    // they carried.
    EXPECT_EQ(asInt(make(getter("cv::MSER", "Delta", "int"), {&mser.object})), 5);
}

// ---- the Feature2D interface ---------------------------------------------------------------

struct Named {
    const char* name;
    std::string cls, factory;
    std::function<cv::Ptr<cv::Feature2D>()> reference;
};

// Every detector is made with its factory's defaults, and the reference with OpenCV's. ORB, SIFT,
// BRISK, KAZE and AKAZE join the pure detectors so that the descriptor queries have real sizes,
// types and norms to tell apart.
std::vector<Named> everyFactoryDetector() {
    return {
        {"FAST", "cv::FastFeatureDetector", kFastCreate, [] { return cv::FastFeatureDetector::create(); }},
        {"AGAST", "cv::AgastFeatureDetector", kAgastCreate, [] { return cv::AgastFeatureDetector::create(); }},
        {"GFTT", "cv::GFTTDetector", kGfttCreate, [] { return cv::GFTTDetector::create(); }},
        {"MSER", "cv::MSER", kMserCreate, [] { return cv::MSER::create(); }},
        {"blob", "cv::SimpleBlobDetector", kBlobCreate, [] { return cv::SimpleBlobDetector::create(); }},
        {"ORB", "cv::ORB", kOrbCreate, [] { return cv::ORB::create(); }},
        {"SIFT", "cv::SIFT", kSiftCreate, [] { return cv::SIFT::create(); }},
        {"BRISK", "cv::BRISK", "MF/static/cv::BRISK/create@[int],[int],[float]#[cv::Ptr<cv::BRISK>]", [] { return cv::BRISK::create(); }},
        {"KAZE", "cv::KAZE", "MF/static/cv::KAZE/create@[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::KAZE>]",
         [] { return cv::KAZE::create(); }},
        {"AKAZE", "cv::AKAZE",
         "MF/static/cv::AKAZE/create@[cv::AKAZE::DescriptorType],[int],[int],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::AKAZE>]",
         [] { return cv::AKAZE::create(); }},
    };
}

// The interface keys take every detector's handle and dispatch to it.
TEST_F(Detectors, InterfaceQueriesDispatchToEachDetector) {
    // The keys name cv::Feature2D while the handles carry the derived classes, so each call has to
    // reach the derived class's override. An answer from the base class would differ from the
    // reference wherever a detector overrides the query.
    for (const Named& n : everyFactoryDetector()) {
        SCOPED_TRACE(n.name);
        Owned o;
        const Made d = create(o, n.cls, n.factory);
        const cv::Ptr<cv::Feature2D> ref = n.reference();
        EXPECT_EQ(asInt(make("MF/cv::Feature2D/descriptorSize#[int]", {&d.object})), ref->descriptorSize());
        EXPECT_EQ(asInt(make("MF/cv::Feature2D/descriptorType#[int]", {&d.object})), ref->descriptorType());
        EXPECT_EQ(asInt(make("MF/cv::Feature2D/defaultNorm#[int]", {&d.object})), ref->defaultNorm());
        const HArray empty = make("MF/cv::Feature2D/empty#[bool]", {&d.object});
        // There is no Boolean host type in the answer: it is a 64-bit integer, 0 or 1.
        EXPECT_EQ(empty.type(), testhost::typeCode<long long>());
        EXPECT_EQ(asInt(empty), ref->empty() ? 1 : 0);
        const HArray name = make("MF/cv::Feature2D/getDefaultName#[std::string]", {&d.object});
        // Text comes back as a single row with one column for each byte.
        EXPECT_EQ(name.dims(), (std::vector<std::size_t>{1, ref->getDefaultName().size()}));
        EXPECT_EQ(name.string(), ref->getDefaultName());
        // The class's own name key answers the same bytes.
        EXPECT_EQ(make("MF/" + n.cls + "/getDefaultName#[std::string]", {&d.object}).string(), name.string());
    }
}

TEST_F(Detectors, DetectAndComputeDefaultsAndProvidedKeypoints) {
    Owned o;
    const Made orb = create(o, "cv::ORB", kOrbCreate);
    const cv::Ptr<cv::ORB> ref = cv::ORB::create();
    const HArray& in = o.input(image);
    const HArray none = noArray();
    std::vector<cv::KeyPoint> expected;
    cv::Mat expectedDesc;
    // The keypoints found here serve the rest of the test. The first 20 are described again and
    // the one at index 3 is read back, so the image has to give ORB at least 20.
    ref->detectAndCompute(image, cv::noArray(), expected, expectedDesc);

    // Five inputs: detected afresh; six with flag 0 the same.
    for (int form = 0; form < 2; ++form) {
        cv::Mat desc;
        const HArray& out = o.output(desc);
        // The array starts with one keypoint at (1, 1) that does not belong to the result. It must
        // be gone after the call, since detection replaces the list and does not add to it.
        const HArray& kp = keypointArray(o, {cv::KeyPoint(1, 1, 1)});
        const HArray flag = i64(0);
        // The first round leaves the flag out and the second passes 0; the two must mean the same.
        if (form == 0)
            expectSilent(call(kDetectAndCompute, {&orb.object, &in, &none, &kp, &out}));
        else
            expectSilent(call(kDetectAndCompute, {&orb.object, &in, &none, &kp, &out, &flag}));
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        EXPECT_TRUE(sameMat(desc, expectedDesc));
    }
    // A flag of 2 describes the given keypoints.
    std::vector<cv::KeyPoint> given(expected.begin(), expected.begin() + 20), describedRef = given;
    cv::Mat providedRef;
    // The library may drop or alter provided keypoints while it describes them, so the reference
    // works on its own copy, describedRef, and given stays unchanged as the starting list for the
    // calls below.
    ref->detectAndCompute(image, cv::noArray(), describedRef, providedRef, true);
    cv::Mat desc;
    const HArray& out = o.output(desc);
    const HArray& kp = keypointArray(o, given);
    // Any non-zero integer counts as true, so 2 has to behave like the true passed to the
    // reference.
    const HArray two = i64(2);
    expectSilent(call(kDetectAndCompute, {&orb.object, &in, &none, &kp, &out, &two}));
    EXPECT_TRUE(sameKeypoints(keypointsIn(kp), describedRef));
    EXPECT_TRUE(sameMat(desc, providedRef));
    // compute describes them too.
    cv::Mat desc2;
    const HArray& out2 = o.output(desc2);
    const HArray& kp2 = keypointArray(o, given);
    // compute takes the keypoints straight after the image and has no mask, unlike
    // detectAndCompute, where the mask comes between them.
    expectSilent(call(kCompute, {&orb.object, &in, &kp2, &out2}));
    EXPECT_TRUE(sameMat(desc2, providedRef));
    // detect with three inputs is detect with the shared empty mask.
    const HArray& a = o.array("cv::KeyPoint");
    const HArray& b = o.array("cv::KeyPoint");
    expectSilent(call(kDetect, {&orb.object, &in, &a}));
    expectSilent(call(kDetect, {&orb.object, &in, &b, &none}));
    EXPECT_TRUE(sameKeypoints(keypointsIn(a), keypointsIn(b)));
    // The earlier reference came from detectAndCompute, so this also checks that detection alone
    // finds the same keypoints.
    EXPECT_TRUE(sameKeypoints(keypointsIn(a), expected));
    // The host reads a keypoint through the array's element key.
    const HArray fresh = make("V/cv::KeyPoint/updateQDA", {&a});
    // Counts from zero, so this is the fourth keypoint, compared with expected[3] below.
    const HArray idx = i64(3);
    const HArray elem = make("V/cv::KeyPoint/getElem", {&fresh, &idx});
    EXPECT_EQ(readHandle(elem).classID, kKeyPoint);
    EXPECT_TRUE(sameKeypoints({objectOf<cv::KeyPoint>(elem)}, {expected[3]}));
}

TEST_F(Detectors, InterfaceCountsAndRefusals) {
    Owned o;
    const Made orb = create(o, "cv::ORB", kOrbCreate);
    const HArray& in = o.input(image);
    const HArray& kp = o.array("cv::KeyPoint");
    cv::Mat desc;
    const HArray& out = o.output(desc);
    const HArray none = noArray();
    const HArray flag = i64(0);
    // Each call here has one input too few or too many. The accepted counts are three or four for
    // detect, exactly four for compute, and five or six for detectAndCompute, the detector's
    // handle included.
    expectSilent(call(kDetect, {&orb.object, &in}));
    expectSilent(call(kDetect, {&orb.object, &in, &kp, &none, &none}));
    expectSilent(call(kCompute, {&orb.object, &in, &kp}));
    expectSilent(call(kCompute, {&orb.object, &in, &kp, &out, &out}));
    expectSilent(call(kDetectAndCompute, {&orb.object, &in, &none, &kp}));
    expectSilent(call(kDetectAndCompute, {&orb.object, &in, &none, &kp, &out, &flag, &flag}));
    // All the calls above that got this far were given the same array, so one keypoint in it would
    // show that a call with a wrong count had run.
    EXPECT_TRUE(keypointsIn(kp).empty());

    // Detector handles: the base's holder identifier, a pointer class, ORB's pointer class.
    for (std::uint32_t id : {classid::of<cv::Feature2D> + 1, classid::of<cv::Ptr<cv::Feature2D>>,
                             classid::of<cv::Ptr<cv::ORB>>, classid::of<cv::Mat>}) {
        SCOPED_TRACE(id);
        // Only the class identifier is changed; the address is still that of a working ORB. A call
        // that went by the address alone would succeed and fill kp.
        const HArray wrong = withFields(orb.object, [&](HandleFields& f) { f.classID = id; });
        expectError(call(kDetect, {&wrong, &in, &kp}), kInterface, kAccessViolation);
    }
    const HArray nothing = nullHandle(classid::of<cv::ORB>);
    expectError(call(kDetect, {&nothing, &in, &kp}), kInterface, errors::kNullObject);
    // An image handle that is no proxy, a flag of the wrong host type.
    const HArray& mat = o.mat(image);
    // A plain cv::Mat handle is refused where the key asks for an input array. The handle from
    // o.input, used everywhere else, refers to the proxy that the key expects.
    expectError(call(kDetect, {&orb.object, &mat, &kp}), kInterface, kAccessViolation);
    const HArray d = f64(1);
    expectError(call(kDetectAndCompute, {&orb.object, &in, &none, &kp, &out, &d}), kHostError, kWrongType);
    // A keypoint array kept as a raw buffer offers no vector to fill.
    const HArray sizes = i64row({2, 3});
    // Two sizes, 2 by 3, make a raw buffer and not a vector. Detection has to resize its result,
    // which a buffer cannot do.
    const HArray& buffer = o.keepArray("cv::KeyPoint", make("V/cv::KeyPoint/createBySize", {&sizes}));
    expectError(call(kDetect, {&orb.object, &in, &buffer}), kInterface, errors::kNullObject);
    // Checked again after the refusals: none of them may have started a detection into the shared
    // array.
    EXPECT_TRUE(keypointsIn(kp).empty());
    // The keypoint container's "classID" is not read; the record of its
    // storage still decides what it holds.
    const testhost::ContainerFields f = readContainer(kp);
    // The fields are address, address type, sizes and class, in that order. Only the class is
    // wrong here, and the keypoints still arrive in kp, because both containers refer to the same
    // storage.
    const HArray relabelled = testhost::makeContainer({f.address, 0, f.dimensions, classid::array<cv::Mat>});
    expectSilent(call(kDetect, {&orb.object, &in, &relabelled}));
    EXPECT_FALSE(keypointsIn(kp).empty());
    const HArray one = i64row({1});
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&one}));
    // The reverse case: the label claims keypoints, but the storage was made for matrices.
    // Trusting the label would write keypoints over cv::Mat objects.
    const HArray matsAsKeypoints =
        testhost::makeContainer({readContainer(mats).address, 0, {1}, classid::array<cv::KeyPoint>});
    expectError(call(kDetect, {&orb.object, &in, &matsAsKeypoints}), kInterface, errors::kContainerMismatch);
    // Two equal keypoints, of which the filter must leave one. The array is passed under a wrong
    // label, so this repeats the storage rule for a static key.
    const HArray& filtered = keypointArray(o, {cv::KeyPoint(1, 1, 1), cv::KeyPoint(1, 1, 1)});
    const HArray relabelledFilter =
        testhost::makeContainer({readContainer(filtered).address, 0, {2}, classid::array<cv::DMatch>});
    expectSilent(call("MF/static/cv::KeyPointsFilter/removeDuplicated@[" + kVecKeyPoint + "]Ref#[void]", {&relabelledFilter}));
    EXPECT_EQ(keypointsIn(filtered).size(), 1u);
}

// A bare Feature2D runs the base class's members, whose errors arrive as
// the library raised them.
TEST_F(Detectors, BareFeature2DReportsTheLibraryError) {
    Owned o;
    const HArray& bare = o.make("cv::Feature2D", "A/cv::Feature2D");
    EXPECT_EQ(readHandle(bare).classID, classid::of<cv::Feature2D>);
    EXPECT_EQ(readHandle(bare).sharedPtrClassID, classid::of<cv::Feature2D> + 1);
    const HArray& in = o.input(image);
    const HArray& kp = o.array("cv::KeyPoint");
    std::string expected;
    // The expected text is taken from the same failure raised directly, so it follows the wording
    // of the linked OpenCV.
    try {
        cv::Feature2D f;
        std::vector<cv::KeyPoint> k;
        f.detect(image, k);
    } catch (const cv::Exception& e) {
        expected = e.what();
    }
    // If OpenCV raised nothing, there would be no text to compare, so the test stops here.
    ASSERT_FALSE(expected.empty());
    const auto r = call(kDetect, {&bare, &in, &kp});
    expectError(r, kStd, "");
    // The whole message has to match, not just a part of it, so nothing may be added or cut on the
    // way to the host.
    EXPECT_EQ(r.errorMessage, expected);
    // The queries that the base class does implement work on a bare object; only detection raises
    // an error.
    EXPECT_EQ(asInt(make("MF/cv::Feature2D/descriptorSize#[int]", {&bare})), 0);
    EXPECT_EQ(make("MF/cv::Feature2D/getDefaultName#[std::string]", {&bare}).string(), cv::Feature2D().getDefaultName());
}

TEST_F(Detectors, CopyOfADetectorIsABareFeature2DAndTheBaseReleasesOnlyItsOwn) {
    Owned o;
    const HArray& sift = o.make("cv::SIFT", "A/cv::SIFT");
    // The copy constructor belongs to the base class, so it copies only the Feature2D part of the
    // SIFT. That is why the copy answers "Feature2D" below, and why it has an address of its own.
    const HArray& copy = o.make("cv::Feature2D", "A/cv::Feature2D@[cv::Feature2D]ConstRef", {&sift});
    EXPECT_EQ(readHandle(copy).classID, classid::of<cv::Feature2D>);
    EXPECT_NE(readHandle(copy).address, readHandle(sift).address);
    EXPECT_EQ(make("MF/cv::Feature2D/getDefaultName#[std::string]", {&copy}).string(), "Feature2D");
    // The base's destructor key refuses an owning SIFT handle; the SIFT lives on.
    expectError(call("D/cv::Feature2D", {&sift}), kInterface, kAccessViolation);
    // The SIFT still answers with its own name, so the refused release has not destroyed it.
    EXPECT_EQ(make("MF/cv::Feature2D/getDefaultName#[std::string]", {&sift}).string(), cv::SIFT().getDefaultName());
    // A detector's release takes exactly one input: with two it releases nothing.
    expectSilent(call("D/cv::Feature2D", {&copy, &copy}));
    // The copy must still be alive after the call with two inputs; had it been released, this
    // handle would refer to nothing.
    EXPECT_EQ(make("MF/cv::Feature2D/getDefaultName#[std::string]", {&copy}).string(), "Feature2D");
    const HArray nothing = nullHandle(classid::of<cv::Feature2D>);
    // A null handle of the right class gets past the class check, so the copy key has to stop
    // before it reads from the source.
    expectError(call("A/cv::Feature2D@[cv::Feature2D]ConstRef", {&nothing}), kInterface, errors::kNullObject);
}

// The pointer of the interface shares what a handle's holder owns; borrowed
// handles give empty pointers.
TEST_F(Detectors, Feature2DPointerFromHandles) {
    // Takes the handle of a detector and builds a pointer from the holder in it, not from the
    // object's address.
    const std::string fromHolder = "A/cv::Ptr<cv::Feature2D>@[std::__1::shared_ptr<cv::Feature2D>]ConstRef";
    const std::string empty = "MF/cv::Ptr<cv::Feature2D>/empty#[bool]";
    Owned o;
    const HArray& sift = o.make("cv::SIFT", "A/cv::SIFT");
    const Made orb = create(o, "cv::ORB", kOrbCreate);
    const HArray& fromSift = o.make("cv::Ptr<cv::Feature2D>", fromHolder, {&sift});
    // This object handle is borrowed from ORB's own pointer and has no holder, so nothing can be
    // shared and the result is empty.
    const HArray& fromOrb = o.make("cv::Ptr<cv::Feature2D>", fromHolder, {&orb.object});
    EXPECT_EQ(readHandle(fromSift).classID, kPtrFeature2D);
    EXPECT_EQ(asInt(make(empty, {&fromSift})), 0);
    EXPECT_EQ(asInt(make(empty, {&fromOrb})), 1);
    // A reference to the cv::Ptr inside the handle's object, not a copy. It adds nothing to the
    // use count and shows at once what the calls below do to that pointer.
    const cv::Ptr<cv::Feature2D>& shared = objectOf<cv::Ptr<cv::Feature2D>>(fromSift);
    EXPECT_EQ(static_cast<const void*>(shared.get()), reinterpret_cast<const void*>(readHandle(sift).address));
    // The two owners are the holder behind the SIFT handle and the new pointer.
    EXPECT_EQ(shared.use_count(), 2);
    o.releaseNow(sift);  // the pointer keeps the SIFT alive
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(shared->getDefaultName(), cv::SIFT().getDefaultName());
    // A copy shares it; reset and release empty a pointer.
    const HArray& copy = o.make("cv::Ptr<cv::Feature2D>", "A/cv::Ptr<cv::Feature2D>@[cv::Ptr<cv::Feature2D>]ConstRef", {&fromSift});
    // Two again, but the owners are now the first pointer and its copy, since the SIFT handle's
    // holder is gone.
    EXPECT_EQ(shared.use_count(), 2);
    // Empties the pointer that shared refers to, so shared must not be dereferenced from here on.
    // The copy keeps the SIFT.
    expectSilent(call("MF/cv::Ptr<cv::Feature2D>/reset#[void]", {&fromSift}));
    EXPECT_EQ(asInt(make(empty, {&fromSift})), 1);
    EXPECT_EQ(asInt(make(empty, {&copy})), 0);
    expectSilent(call("MF/cv::Ptr<cv::Feature2D>/release#[void]", {&copy}));
    EXPECT_EQ(asInt(make(empty, {&copy})), 1);
    // The const holder identifier and a pointer handle of a detector class are refused.
    const HArray& sift2 = o.make("cv::SIFT", "A/cv::SIFT");
    // The class identifier plus 1 stands for the holder and plus 2 for the const holder. Only the
    // first can give a pointer that allows changes to the detector.
    const HArray constHolder =
        withFields(sift2, [](HandleFields& f) { f.sharedPtrClassID = classid::of<cv::Feature2D> + 2; });
    expectError(call(fromHolder, {&constHolder}), kInterface, kAccessViolation);
    expectError(call(empty, {orb.pointer}), kInterface, kAccessViolation);
    // With no input at all the key makes no call and reports nothing.
    expectSilent(call(empty, {}));
}

// ---- persistence ---------------------------------------------------------------------------

TEST_F(Detectors, PersistenceWritesAndReadsTheDetector) {
    // KAZE writes its settings (FAST, like most detectors here, writes nothing
    // in this OpenCV): three octaves, read back into a default KAZE.
    Owned o;
    // In the factory's order: extended on, upright off, the threshold and three octaves. The
    // threshold is a double here and is narrowed to the 0.002f that the reference uses.
    const std::vector<HArray> settings = {i64(1), i64(0), f64(0.002), i64(3)};
    const Made kaze = create(o, "cv::KAZE", kKazeCreate, pointersTo(settings));
    const cv::Ptr<cv::KAZE> ref = cv::KAZE::create(true, false, 0.002f, 3);
    {
        cv::FileStorage refFs(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        const HArray& storage = o.storage(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        expectSilent(call("MF/cv::Feature2D/write@[cv::FileStorage]Ref#[void]", {&kaze.object, &storage}));
        // The reference detector has the same settings, so equal texts show that the key wrote
        // through KAZE's own override.
        ref->write(refFs);
        const std::string text = objectOf<cv::FileStorage>(storage).releaseAndGetString();
        EXPECT_EQ(text, refFs.releaseAndGetString());
        // Equal texts alone could both lack the settings; this makes sure that the octaves were
        // written.
        EXPECT_NE(text.find("octaves: 3"), std::string::npos);
        // Read back into a default detector.
        const Made other = create(o, "cv::KAZE", kKazeCreate);
        const HArray& node = o.readBack(text);
        expectSilent(call("MF/cv::Feature2D/read@[cv::FileNode]ConstRef#[void]", {&other.object, &node}));
        // A default KAZE has four octaves, so the 3 can only have come from the text.
        EXPECT_EQ(asInt(make(getter("cv::KAZE", "NOctaves", "int"), {&other.object})), 3);
    }
    // Through a storage pointer: two inputs write under the empty name, three under the name.
    for (int form = 0; form < 2; ++form) {
        // The test keeps its own pointer to the storage it lends, because it needs it after the
        // call to take out the text.
        auto fs = cv::makePtr<cv::FileStorage>(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        cv::FileStorage refFs(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        const HArray& storage = o.lend("cv::Ptr<cv::FileStorage>", fs);
        const HArray name = HArray::str("kaze");
        // The name is the optional third input of one and the same key; the first round leaves it
        // out.
        if (form == 0) {
            expectSilent(call("MF/cv::Feature2D/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]",
                              {&kaze.object, &storage}));
            ref->write(refFs);
        } else {
            expectSilent(call("MF/cv::Feature2D/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]",
                              {&kaze.object, &storage, &name}));
            // OpenCV's named form opens a map under the name, writes the settings inside it and
            // closes it. The reference does this by hand, step by step.
            refFs << "kaze" << "{";
            ref->write(refFs);
            refFs << "}";
        }
        EXPECT_EQ(fs->releaseAndGetString(), refFs.releaseAndGetString());
    }
    // Through a file name.
    const scratch::File written("features2d_kaze.yml");
    const std::string& path = written.path;
    const HArray file = HArray::str(path);
    expectSilent(call("MF/cv::Feature2D/write@[std::string]ConstRef#[void]", {&kaze.object, &file}));
    const Made other = create(o, "cv::KAZE", kKazeCreate);
    // Reads the file the line above the new detector wrote, so the write has to come first. The
    // octaves then show that the settings went through the file.
    expectSilent(call("MF/cv::Feature2D/read@[std::string]ConstRef#[void]", {&other.object, &file}));
    EXPECT_EQ(asInt(make(getter("cv::KAZE", "NOctaves", "int"), {&other.object})), 3);
    const HArray notText = f64(1);
    expectError(call("MF/cv::Feature2D/write@[std::string]ConstRef#[void]", {&kaze.object, &notText}), kHostError, kWrongType);
}

// ---- pointers and adaptors -------------------------------------------------------------------

struct Family {
    std::string cls, factory;
    // The class, pointer and adaptor numbers are base values: the tests derive the holder
    // identifiers from them by adding 1, and the const holder identifiers by adding 2.
    std::uint32_t object, pointer, adaptor, array;
};
// The identifiers of T, cv::Ptr<T>, BasePtr<T> and T's host-side array with
// the class's keys.
template <class T>
Family family(std::string cls, std::string factory) {
    // The values are given by position and must follow the order of the members: object, pointer,
    // adaptor, array. All four identifiers have the same type, so the compiler would not notice a
    // swap.
    return {std::move(cls),          std::move(factory),      classid::of<T>,
            classid::of<cv::Ptr<T>>, classid::of<BasePtr<T>>, classid::array<T>};
}
// The affine wrapper has no usable factory entry, since its factory cannot run without a backend.
// The pointer test therefore passes it over, while the adaptor and array tests include it.
std::vector<Family> families() {
    return {family<cv::FastFeatureDetector>("cv::FastFeatureDetector", kFastCreate),
            family<cv::AgastFeatureDetector>("cv::AgastFeatureDetector", kAgastCreate),
            family<cv::GFTTDetector>("cv::GFTTDetector", kGfttCreate),
            family<cv::MSER>("cv::MSER", kMserCreate),
            family<cv::SimpleBlobDetector>("cv::SimpleBlobDetector", kBlobCreate),
            family<cv::AffineFeature>("cv::AffineFeature", "")};
}

TEST_F(Detectors, AdaptorsFollowTheirPattern) {
    for (const Family& f : families()) {
        SCOPED_TRACE(f.cls);
        const std::string adaptor = "BasePtr<" + f.cls + ">";
        Owned o;
        const HArray& a = o.make(adaptor, "A/" + adaptor);
        const auto h = readHandle(a);
        EXPECT_EQ(h.classID, f.adaptor);
        EXPECT_EQ(h.sharedPtrClassID, f.adaptor + 1);
        // The adaptor handle owns its object, which the release checks at the end depend on.
        EXPECT_NE(h.sharedPtrAddress, 0u);
        // The default constructor key takes no input, so one input makes no call.
        expectSilent(call("A/" + adaptor, {&a}));
        const HArray& copy = o.make(adaptor, "A/" + adaptor + "@[" + adaptor + "]ConstRef", {&a});
        EXPECT_NE(readHandle(copy).address, h.address);
        // A default adaptor holds an empty pointer, and so does its copy. Reading basePtr then
        // gives a handle with both addresses zero that still names the detector's class and its
        // holder class.
        for (const HArray* x : {&a, &copy})
            EXPECT_EQ(readHandle(make("DM/?get/" + adaptor + "/basePtr", {x})),
                      (HandleFields{0, f.object, 0, f.object + 1}));
        // An empty pointer gives a handle of no object.
        const HArray& none = o.make("cv::Ptr<" + f.cls + ">", "A/cv::Ptr<" + f.cls + ">");
        EXPECT_EQ(readHandle(none).classID, f.pointer);
        EXPECT_EQ(readHandle(make(basePtrKey(f.cls), {&none})), (HandleFields{0, f.object, 0, f.object + 1}));
        // Refusals: an adaptor handle to getBasePtr, foreign holder identifiers to the destructor.
        expectError(call(basePtrKey(f.cls), {&a}), kInterface, kAccessViolation);
        // The refused identifiers are one past the accepted range of the adaptor's own and the
        // holders of the two related classes. The adaptor's value plus 2 is left out because it is
        // accepted further down.
        for (std::uint32_t holder : {f.adaptor + 3, f.object + 1, f.pointer + 1}) {
            // Works on a changed copy of the handle, so a stays intact for its regular release.
            const HArray wrong = withFields(a, [&](HandleFields& x) { x.sharedPtrClassID = holder; });
            expectError(call("D/" + adaptor, {&wrong}), kInterface, kAccessViolation);
        }
        // There is no holder and so nothing to release, but a wrong class is still refused.
        const HArray foreign = withFields(a, [&](HandleFields& x) {
            x.sharedPtrAddress = 0;
            x.classID = f.object;
        });
        expectError(call("D/" + adaptor, {&foreign}), kInterface, kAccessViolation);
        // With the right class and no holder, the destructor key has nothing to free and ends
        // quietly.
        const HArray borrowed = withFields(a, [](HandleFields& x) { x.sharedPtrAddress = 0; });
        expectSilent(call("D/" + adaptor, {&borrowed}));
        expectSilent(call("D/" + adaptor, {}));
        // The const holder identifier with the adaptor's own holder releases it too.
        const HArray third = make("A/" + adaptor);
        // The array third was made without o because the test releases it by hand in the next
        // line; had o kept it as well, it would be released a second time.
        const HArray constForm = withFields(third, [&](HandleFields& x) { x.sharedPtrClassID = f.adaptor + 2; });
        expectSilent(call("D/" + adaptor, {&constForm}));
        // Now unknown: refused, and nothing is freed twice.
        expectError(call("D/" + adaptor, {&third}), kInterface, errors::kUnknownHandle);
    }
}

TEST_F(Detectors, PointersFollowTheirPattern) {
    for (const Family& f : families()) {
        // Needs a factory to get a working detector, so a family without one is skipped.
        if (f.factory.empty()) continue;
        SCOPED_TRACE(f.cls);
        const std::string ptr = "cv::Ptr<" + f.cls + ">";
        const std::string empty = "MF/" + ptr + "/empty#[bool]";
        Owned o;
        const Made d = create(o, f.cls, f.factory);
        EXPECT_EQ(readHandle(*d.pointer).classID, f.pointer);
        EXPECT_EQ(readHandle(*d.pointer).sharedPtrClassID, f.pointer + 1);
        EXPECT_EQ(readHandle(d.object).classID, f.object);
        EXPECT_EQ(readHandle(d.object).sharedPtrClassID, f.object + 1);
        EXPECT_EQ(asInt(make(empty, {d.pointer})), 0);
        // The copy shares the detector, so resetting the first pointer below must empty that
        // pointer alone.
        const HArray& copy = o.make(ptr, "A/" + ptr + "@[" + ptr + "]ConstRef", {d.pointer});
        expectSilent(call("MF/" + ptr + "/reset#[void]", {d.pointer}));
        EXPECT_EQ(asInt(make(empty, {d.pointer})), 1);
        EXPECT_EQ(asInt(make(empty, {&copy})), 0);
        // The copy still holds the detector the first pointer held.
        EXPECT_EQ(readHandle(make(basePtrKey(f.cls), {&copy})), readHandle(d.object));
        // The pointer that was reset gives a handle with a zero address, while its copy still
        // leads to the detector.
        EXPECT_EQ(readHandle(make(basePtrKey(f.cls), {d.pointer})).address, 0u);
        // Now neither pointer holds the detector, so d.object must not be used any more. The rest
        // of the round works on a second detector.
        expectSilent(call("MF/" + ptr + "/release#[void]", {&copy}));
        EXPECT_EQ(asInt(make(empty, {&copy})), 1);
        // A borrowed detector handle gives an empty pointer; a foreign holder identifier is refused.
        const Made second = create(o, f.cls, f.factory);
        const HArray& fromBorrowed =
            o.make(ptr, "A/" + ptr + "@[std::__1::shared_ptr<" + f.cls + ">]ConstRef", {&second.object});
        EXPECT_EQ(asInt(make(empty, {&fromBorrowed})), 1);
        // Puts the real holder's address from the pointer's handle into the borrowed one, so the
        // address would work. Only the identifier, that of the const holder, is wrong, and it must
        // be enough for a refusal.
        const HArray faked = withFields(second.object, [&](HandleFields& x) {
            x.sharedPtrAddress = readHandle(*second.pointer).sharedPtrAddress;
            x.sharedPtrClassID = f.object + 2;
        });
        expectError(call("A/" + ptr + "@[std::__1::shared_ptr<" + f.cls + ">]ConstRef", {&faked}), kInterface,
                    kAccessViolation);
        // The detector's own keys refuse the pointer handle; the pointer keys refuse the detector handle.
        expectError(call("MF/" + f.cls + "/getDefaultName#[std::string]", {second.pointer}), kInterface,
                    kAccessViolation);
        expectError(call(empty, {&second.object}), kInterface, kAccessViolation);
        // The class identifier plus 3 lies beyond the holder and const holder identifiers, so the
        // destructor key must not touch the holder.
        const HArray wrongHolder = withFields(*second.pointer, [&](HandleFields& x) { x.sharedPtrClassID = f.pointer + 3; });
        expectError(call("D/" + ptr, {&wrongHolder}), kInterface, kAccessViolation);
        // The detector's destructor key releases nothing through a borrowed handle.
        expectSilent(call("D/" + f.cls, {&second.object}));
        // The pointer still holds its detector, and the next line shows that the detector still
        // answers.
        EXPECT_EQ(asInt(make(empty, {second.pointer})), 0);
        EXPECT_FALSE(make("MF/" + f.cls + "/getDefaultName#[std::string]", {&second.object}).string().empty());
        // This constructor key takes no input, so with one it makes no call, whatever the input
        // is.
        expectSilent(call("A/" + ptr, {&second.object}));
    }
}

// The abstract detector classes' two host-side array keys.
TEST_F(Detectors, AbstractClassArrayKeys) {
    for (const Family& f : families()) {
        // The blob detector is left out because it can be constructed by itself; its arrays have
        // more keys, such as createBySize and append.
        if (f.cls == "cv::SimpleBlobDetector") continue;
        SCOPED_TRACE(f.cls);
        // Address type 1 marks a raw buffer. The address is made up, so updateQDA has to return
        // the fields as they are and must not read from it.
        const HArray buffer = testhost::makeContainer({0x1000, 1, {2, 3}, f.array});
        const HArray same = make("V/" + f.cls + "/updateQDA", {&buffer});
        EXPECT_EQ(readContainer(same), readContainer(buffer));
        // A container with a zero address has nothing to free, so deleting it ends quietly, just
        // as a call without inputs does.
        const HArray nothing = testhost::makeContainer({0, 0, {0}, f.array});
        expectSilent(call("V/" + f.cls + "/delete", {&nothing}));
        expectSilent(call("V/" + f.cls + "/delete", {}));
        // Storage this library did not hand out is neither described nor freed.
        std::vector<int> alien(4);
        // The address is that of a real vector, but one that belongs to this test. With address
        // type 0 it looks like a library vector, so it has to be looked up before its size is read
        // or its memory freed.
        const HArray unknown = testhost::makeContainer({reinterpret_cast<std::uint64_t>(&alien), 0, {4}, f.array});
        expectError(call("V/" + f.cls + "/updateQDA", {&unknown}), kInterface, errors::kUnknownHandle);
        expectError(call("V/" + f.cls + "/delete", {&unknown}), kInterface, errors::kUnknownHandle);
    }
}

// ---- the affine wrapper ------------------------------------------------------------------------

TEST_F(Detectors, AffineWrapperFactoryShapesTheViews) {
    // The settings are the inputs after the backend; the other members are the values they should
    // come to once the defaults have filled the gaps.
    struct Case {
        std::vector<HArray> settings;
        int maxTilt, minTilt;
        float tiltStep, rotateStepBase;
    };
    std::vector<Case> cases;
    // Without settings the wrapper uses tilts 0 to 5, a tilt step of the square root of 2 and a
    // rotation base of 72. Each later row replaces one or more of these from the front.
    cases.push_back({{}, 5, 0, 1.4142135623730951f, 72.f});
    cases.push_back({{i64(3)}, 3, 0, 1.4142135623730951f, 72.f});
    cases.push_back({{i64(4), i64(1)}, 4, 1, 1.4142135623730951f, 72.f});
    cases.push_back({{i64(4), i64(1), f64(1.5)}, 4, 1, 1.5f, 72.f});
    cases.push_back({{i64(4), i64(1), f64(1.414214), f64(60)}, 4, 1, 1.414214f, 60.f});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.size());
        Owned o;
        cv::Ptr<cv::Feature2D> backend = cv::ORB::create();
        std::vector<const HArray*> in;
        const HArray& b = o.lend("cv::Ptr<cv::Feature2D>", backend);
        in.push_back(&b);
        // Takes the address of each setting, which stays valid because the loop variable is a
        // reference into cases.
        for (const HArray& s : c.settings) in.push_back(&s);
        const Made w = create(o, "cv::AffineFeature", kAffineCreate, in);
        EXPECT_EQ(readHandle(*w.pointer).classID, classid::of<cv::Ptr<cv::AffineFeature>>);
        // Compares all four fields at once. The address can only be compared with itself; the
        // check is about the class, the zero holder and the holder's class.
        EXPECT_EQ(readHandle(w.object), (HandleFields{readHandle(w.object).address, classid::of<cv::AffineFeature>, 0,
                                                      classid::of<cv::AffineFeature> + 1}));
        const HArray& tilts = o.array("float");
        const HArray& rolls = o.array("float");
        expectSilent(call(kGetViewParams, {&w.object, &tilts, &rolls}));
        std::vector<float> refTilts, refRolls;
        // This reference wrapper is a temporary and is gone at the end of the statement. Kept in a
        // variable, it would still share the backend, and the use count checked below would be 4
        // and not 3.
        cv::AffineFeature::create(backend, c.maxTilt, c.minTilt, c.tiltStep, c.rotateStepBase)->getViewParams(refTilts, refRolls);
        EXPECT_EQ(vectorIn<float>(tilts), refTilts);
        EXPECT_EQ(vectorIn<float>(rolls), refRolls);
        EXPECT_TRUE(readContainer(tilts).dimensions.empty());  // as made, until updated
        // Reads the numbers the way the host does, as a plain float array, in addition to the
        // direct look into the vector above.
        const HArray values = make("V/float/convert", {&tilts});
        EXPECT_EQ(values.values<float>(), refTilts);
        EXPECT_EQ(readContainer(make("V/float/updateQDA", {&tilts})).dimensions,
                  (std::vector<std::int64_t>{static_cast<long long>(refTilts.size())}));
        EXPECT_EQ(backend.use_count(), 3);  // the lent pointer and the wrapper share the backend
    }
}

TEST_F(Detectors, AffineWrapperDetectsThroughItsBackendAndSetsViews) {
    Owned o;
    cv::Ptr<cv::Feature2D> backend = cv::ORB::create(200);
    const HArray& b = o.lend("cv::Ptr<cv::Feature2D>", backend);
    const HArray maxTilt = i64(2);
    const Made w = create(o, "cv::AffineFeature", kAffineCreate, {&b, &maxTilt});
    // The reference gets an ORB of its own with the same 200 features, so the two wrappers share
    // no detector.
    const cv::Ptr<cv::AffineFeature> ref = cv::AffineFeature::create(cv::ORB::create(200), 2);
    // Views are formed from the two lists by position: tilt 1 with rotation 0, and tilt 2 with
    // rotation 45. They replace the views derived from the maximum tilt.
    const std::vector<float> tilts = {1.f, 2.f}, rolls = {0.f, 45.f};
    expectSilent(call(kSetViewParams, {&w.object, &o.vectorOf<float>("float", tilts), &o.vectorOf<float>("float", rolls)}));
    // The reference needs the same views before the comparison, or it would still use the ones
    // from its factory.
    ref->setViewParams(tilts, rolls);
    expectDetectsAndComputesAs(o, w.object, *ref);
    EXPECT_EQ(make("MF/cv::AffineFeature/getDefaultName#[std::string]", {&w.object}).string(), ref->getDefaultName());
    // The library's own checks of the view parameters arrive as its errors.
    const auto r = call(kSetViewParams, {&w.object, &o.vectorOf<float>("float", {1.f, 2.f}), &o.vectorOf<float>("float", {0.f})});
    // Two tilts with one rotation break OpenCV's own check, and the text names the condition that
    // failed.
    expectError(r, kStd, "tilts.size() == rolls.size()");
}

TEST_F(Detectors, AffineWrapperRefusals) {
    Owned o;
    cv::Ptr<cv::Feature2D> backend = cv::ORB::create();
    const HArray& b = o.lend("cv::Ptr<cv::Feature2D>", backend);
    const Made w = create(o, "cv::AffineFeature", kAffineCreate, {&b});
    const Made orb = create(o, "cv::ORB", kOrbCreate);
    // Backends of other classes: the wrapper's own pointer, a detector handle.
    expectError(call(kAffineCreate, {w.pointer}), kInterface, kAccessViolation);
    // The key asks for a pointer to a detector; a handle of the detector itself will not do,
    // although ORB is a Feature2D.
    expectError(call(kAffineCreate, {&orb.object}), kInterface, kAccessViolation);
    const HArray nothing = nullHandle(kPtrFeature2D);
    expectError(call(kAffineCreate, {&nothing}), kInterface, errors::kNullObject);
    const HArray i = i64(1);
    // The fourth input is the tilt step, a floating value. The two integers before it are fine, so
    // only this one is refused.
    expectError(call(kAffineCreate, {&b, &i, &i, &i}), kHostError, kWrongType);
    // Accessors: counts, the pointer handle, raw float buffers.
    const HArray& t = o.array("float");
    // getViewParams takes exactly three inputs, the wrapper and both arrays. The same array may
    // stand in several places here because no call is made.
    expectSilent(call(kGetViewParams, {&w.object, &t}));
    expectSilent(call(kGetViewParams, {&w.object, &t, &t, &t}));
    expectSilent(call("MF/cv::AffineFeature/getDefaultName#[std::string]", {}));
    expectError(call(kGetViewParams, {w.pointer, &t, &t}), kInterface, kAccessViolation);
    // A column of three floats. The check below shows that createByData makes a raw buffer from
    // it, not a vector.
    const HArray column = HArray::numeric<float>({1.f, 2.f, 3.f}, {3, 1});
    const HArray& buffer = o.keepArray("float", make("V/float/createByData", {&column}));
    EXPECT_EQ(readContainer(buffer).addressType, 1u);
    const auto r = call(kSetViewParams, {&w.object, &buffer, &t});
    // The test fixes only that there is exactly one error and no output, not which error it is.
    EXPECT_EQ(r.errorCalls, 1);
    EXPECT_EQ(r.outputCalls, 0);
}

// A working detector pointer reaches the host from a stitcher's feature
// finder (an ORB); the pointer made from an owning SIFT handle holds the bare
// class, whose detection is the base class's.
TEST_F(Detectors, HostPathsToADetectorPointer) {
    Owned o;
    // Mode 0 is the stitcher's panorama mode.
    const HArray mode = i64(0);
    const HArray& stitcherPtr = o.make("cv::Ptr<cv::Stitcher>", "MF/static/cv::Stitcher/create@[cv::Stitcher::Mode]#[cv::Ptr<cv::Stitcher>]", {&mode});
    // Comes from stitcherPtr without a holder of its own being kept here, so stitcherPtr has to
    // outlive every use of it.
    const HArray stitcher = make("MF/static/BasePtr<cv::Stitcher>/getBasePtr@[cv::Ptr<cv::Stitcher>]#[cv::Stitcher]Ptr", {&stitcherPtr});
    const HArray& finder = o.make("cv::Ptr<cv::Feature2D>", "MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]", {&stitcher});
    EXPECT_EQ(readHandle(finder).classID, kPtrFeature2D);
    const Made w = create(o, "cv::AffineFeature", kAffineCreate, {&finder});
    // The stitcher's finder has to behave like a default ORB. The reference wrapper is a temporary
    // that lives until the call returns.
    expectDetectsAndComputesAs(o, w.object, *cv::AffineFeature::create(cv::ORB::create()));
    // From an owning SIFT handle: the bare class.
    const HArray& sift = o.make("cv::SIFT", "A/cv::SIFT");
    const HArray& bare = o.make("cv::Ptr<cv::Feature2D>", "A/cv::Ptr<cv::Feature2D>@[std::__1::shared_ptr<cv::Feature2D>]ConstRef", {&sift});
    // Creating the wrapper succeeds even with a bare backend; the error appears only when it is
    // asked to detect.
    const Made bareWrapper = create(o, "cv::AffineFeature", kAffineCreate, {&bare});
    const HArray& in = o.input(image);
    const HArray& kp2 = o.array("cv::KeyPoint");
    EXPECT_EQ(call(kDetect, {&bareWrapper.object, &in, &kp2}).errorId, kStd);
}

}  // namespace QX_UNIT
}  // namespace
