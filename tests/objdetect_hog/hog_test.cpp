// HOG descriptors, detection regions and the QR-code detector, driven through
// the interface library and compared with the image library called directly.
#include <climits>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "common/borrowed.hpp"
#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/made.hpp"
#include "common/outcomes.hpp"
#include "common/pooltest.hpp"
#include "common/reasons.hpp"
#include "common/scratch.hpp"
#include "common/served.hpp"
#include "common/vectors.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace vectors;
using namespace kxt;

// A key names the method, then its parameter types after the @ and its result after the #. A
// call's inputs start with the descriptor's handle and follow in this order, and trailing
// parameters with a default may be left off: of the five here the tests pass two, three, four or
// all.
const std::string kCompute = "MF/cv::HOGDescriptor/compute@[cv::_InputArray]ConstRef,[" + kVecFloat +
                             "]Ref,[cv::Size_<int>],[cv::Size_<int>],[" + kVecPoint + "]ConstRef#[void]";
const std::string kDetect = "MF/cv::HOGDescriptor/detect@[cv::_InputArray]ConstRef,[" + kVecPoint +
                            "]Ref,[double],[cv::Size_<int>],[cv::Size_<int>],[" + kVecPoint + "]ConstRef#[void]";
// The weights vector stands between the points and the threshold, so the threshold is the fifth
// input here and the fourth with kDetect. The two keys' input lists can't be swapped for each
// other.
const std::string kDetectW = "MF/cv::HOGDescriptor/detect@[cv::_InputArray]ConstRef,[" + kVecPoint + "]Ref,[" +
                             kVecDouble + "]Ref,[double],[cv::Size_<int>],[cv::Size_<int>],[" + kVecPoint + "]ConstRef#[void]";
const std::string kMulti = "MF/cv::HOGDescriptor/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                           "]Ref,[double],[cv::Size_<int>],[cv::Size_<int>],[double],[double],[bool]#[void]";
// As with detect, the extra weights vector moves the threshold and everything after it one place
// along. With the descriptor, a full call has ten inputs.
const std::string kMultiW = "MF/cv::HOGDescriptor/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                            "]Ref,[" + kVecDouble +
                            "]Ref,[double],[cv::Size_<int>],[cv::Size_<int>],[double],[double],[bool]#[void]";
// The locations to look at are an input and come before the two results, so a call passes image,
// locations, found points, confidences and then the threshold.
const std::string kRoi = "MF/cv::HOGDescriptor/detectROI@[cv::_InputArray]ConstRef,[" + kVecPoint + "]ConstRef,[" +
                         kVecPoint + "]Ref,[" + kVecDouble + "]Ref,[double],[cv::Size_<int>],[cv::Size_<int>]#[void]";
// The regions are passed by plain reference because they are both read and written: the scan takes
// their scale and locations and fills in their confidences, which ScanGuards compares after the
// call.
const std::string kMultiRoi = "MF/cv::HOGDescriptor/detectMultiScaleROI@[cv::_InputArray]ConstRef,[" + kVecRect +
                              "]Ref,[" + kVecDetectionROI + "]Ref,[double],[int]#[void]";
// A static method, so it is called with no descriptor in front. The array it returns belongs to
// the caller, who ends it with deleteArray.
const std::string kPeople = "MF/static/cv::HOGDescriptor/getDefaultPeopleDetector#[" + kVecFloat + "]";

class Hog : public made::PoolTest {};

// A descriptor with the library's default settings, optionally with the
// default people detector's coefficients.
struct Descriptor {
    // Owned by this struct and released in its destructor, so a test must not release it as well.
    // Don't copy a Descriptor: the copy would hold the same handle and release it a second time.
    HArray h;
    explicit Descriptor(bool people = false) {
        h = one(call("A/cv::HOGDescriptor", {}));
        if (people) {
            HArray coefficients = one(call(kPeople, {}));
            // Setting the member copies the coefficients into the descriptor, which is why the
            // array can be deleted right after. ConstructionAndMembers checks that rule.
            expectSilent(call("DM/?set/cv::HOGDescriptor/svmDetector", {&h, &coefficients}));
            deleteArray("float", coefficients);
        }
    }
    ~Descriptor() { release("cv::HOGDescriptor", h); }
    // Gives the object behind the handle, not a copy. Tests use it both to see what a key wrote
    // and to put settings in place without going through the set keys. The reference is good only
    // while this Descriptor lives.
    cv::HOGDescriptor& get() const { return *reinterpret_cast<cv::HOGDescriptor*>(readHandle(h).address); }
};

TEST_F(Hog, EveryKeyOfTheseClassesIsServed) {
    const served::Coverage c = served::coverage({"cv::HOGDescriptor", "cv::DetectionROI", "cv::QRCodeDetector"});
    // An empty list of missing keys would also come from looking at no keys at all. The exact
    // count rules that out, and it has to change together with the set of keys of these three
    // classes.
    EXPECT_EQ(c.keys, 84u);
    EXPECT_TRUE(c.missing.empty()) << c.missing.size() << " keys not served:" << c.list();
}

// The first half compares the members of an untouched descriptor with those of one built directly,
// so those reads must stay ahead of the writes. The later steps build on each other: nbins goes to
// 7 by its set key and then to 6 by copyTo.
TEST_F(Hog, ConstructionAndMembers) {
    Descriptor d;
    EXPECT_EQ(readHandle(d.h).classID, classid::of<cv::HOGDescriptor>);
    // The class ID of the holder is one above that of the class itself.
    // ReleasingAnElementHandleReleasesNothing builds a handle by hand on the same rule.
    EXPECT_EQ(readHandle(d.h).sharedPtrClassID, classid::of<cv::HOGDescriptor> + 1);
    const cv::HOGDescriptor expected;
    const std::string g = "DM/?get/cv::HOGDescriptor/";
    const auto winSize = readHandle(one(call(g + "winSize", {&d.h})));
    EXPECT_EQ(winSize.classID, classid::of<cv::Size_<int>>);
    // A holder address of 0 marks a handle that owns nothing: it points at the member inside the
    // descriptor. It therefore needs no release, must not outlive d, and can be written through,
    // as is done with the width further down.
    EXPECT_EQ(winSize.sharedPtrAddress, 0u);
    EXPECT_EQ(*reinterpret_cast<cv::Size*>(winSize.address), expected.winSize);
    // Integers, flags and the enum are read back as long long, and the float and double members as
    // double.
    EXPECT_EQ(one(call(g + "nbins", {&d.h})).scalarValue<long long>(), expected.nbins);
    EXPECT_EQ(one(call(g + "winSigma", {&d.h})).scalarValue<double>(), expected.winSigma);
    EXPECT_EQ(one(call(g + "L2HysThreshold", {&d.h})).scalarValue<double>(), expected.L2HysThreshold);
    EXPECT_EQ(one(call(g + "gammaCorrection", {&d.h})).scalarValue<long long>(), 1);
    EXPECT_EQ(one(call(g + "free_coef", {&d.h})).scalarValue<double>(), -1.0);
    EXPECT_EQ(one(call(g + "nlevels", {&d.h})).scalarValue<long long>(), 64);
    EXPECT_EQ(one(call(g + "derivAperture", {&d.h})).scalarValue<long long>(), 1);
    EXPECT_EQ(one(call(g + "histogramNormType", {&d.h})).scalarValue<long long>(), 0);
    EXPECT_EQ(one(call(g + "signedGradient", {&d.h})).scalarValue<long long>(), 0);
    // A default descriptor has no coefficients, and an empty vector shows as the single dimension
    // 0.
    EXPECT_EQ(readContainer(one(call(g + "svmDetector", {&d.h}))).dimensions, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(readHandle(one(call(g + "oclSvmDetector", {&d.h}))).classID, classid::of<cv::UMat>);
    // The derived values.
    EXPECT_EQ(one(call("MF/cv::HOGDescriptor/getDescriptorSize#[unsigned long]", {&d.h})).scalarValue<long long>(),
              static_cast<long long>(expected.getDescriptorSize()));
    // With winSigma left negative, the library works the value out from the block: (16 + 16) / 8 =
    // 4 for the default 16x16 block. It therefore differs from the winSigma member read above.
    EXPECT_EQ(one(call("MF/cv::HOGDescriptor/getWinSigma#[double]", {&d.h})).scalarValue<double>(), expected.getWinSigma());
    // Writes.
    HArray tenth = f64(0.1), seven = i64(7), sevenPoint9 = f64(7.9);
    expectSilent(call("DM/?set/cv::HOGDescriptor/free_coef", {&d.h, &tenth}));
    // The member is a float, so 0.1 is rounded to the nearest float on the way in and that value
    // comes back widened to double. Comparing with 0.1 would fail.
    EXPECT_EQ(one(call(g + "free_coef", {&d.h})).scalarValue<double>(), 0.10000000149011612);
    expectSilent(call("DM/?set/cv::HOGDescriptor/nbins", {&d.h, &seven}));
    EXPECT_EQ(d.get().nbins, 7);
    // A number with a fraction is refused, not cut down to 7. Since nbins is 7 already, the error
    // is what tells the two apart, not the member's value.
    expectError(call("DM/?set/cv::HOGDescriptor/nbins", {&d.h, &sevenPoint9}), kHostError, "Can't convert");
    // Writes through the handle fetched at the start of the test, which shows that it still refers
    // to the descriptor's own winSize.
    reinterpret_cast<cv::Size*>(winSize.address)->width = 48;
    EXPECT_EQ(d.get().winSize.width, 48);
    // The coefficients are copied in: the member itself as the source changes
    // nothing, and the source array may go.
    HArray coefficients = newArray("float", {3});
    vectorOf<float>(coefficients) = {1.5f, -2.f, 0.25f};
    expectSilent(call("DM/?set/cv::HOGDescriptor/svmDetector", {&d.h, &coefficients}));
    // Deleted before the member is looked at, so that coefficients still shared with the source
    // would show up as wrong below.
    deleteArray("float", coefficients);
    // This container stands for the descriptor's own vector, so the next call has the same vector
    // as source and target. An assignment that emptied the target first would lose the three
    // values.
    HArray member = one(call(g + "svmDetector", {&d.h}));
    expectSilent(call("DM/?set/cv::HOGDescriptor/svmDetector", {&d.h, &member}));
    EXPECT_EQ(d.get().svmDetector, (std::vector<float>{1.5f, -2.f, 0.25f}));
    // Two sizes make a buffer where one size makes a vector. It holds three floats like the array
    // above, so it is refused for its kind and not for its length.
    HArray buffer = newArray("float", {1, 3});
    expectError(call("DM/?set/cv::HOGDescriptor/svmDetector", {&d.h, &buffer}), kInterface, errors::kContainerMismatch);
    deleteArray("float", buffer);
    // A wrong number of inputs raises no error: a get key with one too many, a set key without a
    // value and a set key with two values all stay silent.
    expectSilent(call(g + "nbins", {&d.h, &seven}));
    expectSilent(call("DM/?set/cv::HOGDescriptor/nbins", {&d.h}));
    expectSilent(call("DM/?set/cv::HOGDescriptor/nbins", {&d.h, &seven, &seven}));

    // The 12-parameter constructor with 5 inputs takes the declared defaults.
    cv::Size win(32, 64), block(16, 16), stride(8, 8), cell(8, 8);
    HArray hw = o.value(win), hb = o.value(block), hs = o.value(stride), hc = o.value(cell), bins = i64(6);
    const std::string ctor = "A/cv::HOGDescriptor@[cv::Size_<int>],[cv::Size_<int>],[cv::Size_<int>],[cv::Size_<int>],[int],[int],[double],[cv::HOGDescriptor::HistogramNormType],[double],[bool],[int],[bool]";
    HArray e = one(call(ctor, {&hw, &hb, &hs, &hc, &bins}));
    const cv::HOGDescriptor& made = *reinterpret_cast<cv::HOGDescriptor*>(readHandle(e).address);
    EXPECT_EQ(made.winSize, win);
    EXPECT_EQ(made.nbins, 6);
    EXPECT_EQ(made.derivAperture, 1);
    // This constructor's default for gammaCorrection is false, whereas the constructor without
    // parameters turns it on, as the value 1 read from d shows. The two must not be checked
    // against the same expectation.
    EXPECT_EQ(made.gammaCorrection, false);
    EXPECT_EQ(made.nlevels, 64);
    // One input short of the five that are needed, as the bin count has no default. The call stays
    // silent like the other calls with a wrong number of inputs.
    expectSilent(call(ctor, {&hw, &hb, &hs, &hc}));
    // copyTo and the copy key make independent descriptors.
    HArray copy = one(call("A/cv::HOGDescriptor@[cv::HOGDescriptor]ConstRef", {&e}));
    expectSilent(call("MF/cv::HOGDescriptor/copyTo@[cv::HOGDescriptor]Ref#[void]", {&e, &d.h}));
    // d had 7 bins from its set key, so a 6 here can only have come from e.
    EXPECT_EQ(d.get().nbins, 6);
    release("cv::HOGDescriptor", e);
    // Read after e has been released, which shows that the copy keeps its own settings.
    EXPECT_EQ(reinterpret_cast<cv::HOGDescriptor*>(readHandle(copy).address)->winSize, win);
    release("cv::HOGDescriptor", copy);
    expectSilent(call("A/cv::HOGDescriptor", {&hw}));
}

TEST_F(Hog, SaveLoadAndPeopleDetectors) {
    Descriptor d;
    HArray nine = i64(5);
    // The variable called nine holds 5. The library's default is 9 bins, so a 5 read back later
    // proves that the settings came from the file and not from a fresh descriptor.
    expectSilent(call("DM/?set/cv::HOGDescriptor/nbins", {&d.h, &nine}));
    const scratch::File settings("hog_settings.yml");
    const std::string file = settings.path;
    HArray name = HArray::str(file);
    expectSilent(call("MF/cv::HOGDescriptor/save@[std::string]ConstRef,[std::string]ConstRef#[void]", {&d.h, &name}));
    HArray fromFile = one(call("A/cv::HOGDescriptor@[std::string]ConstRef", {&name}));
    EXPECT_EQ(reinterpret_cast<cv::HOGDescriptor*>(readHandle(fromFile).address)->nbins, 5);
    Descriptor other;
    // Loading into an existing descriptor replaces its settings: other starts with the default 9
    // bins and has 5 afterwards. The bool result arrives as 1.
    EXPECT_EQ(one(call("MF/cv::HOGDescriptor/load@[std::string]ConstRef,[std::string]ConstRef#[bool]", {&other.h, &name})).scalarValue<long long>(), 1);
    EXPECT_EQ(other.get().nbins, 5);
    release("cv::HOGDescriptor", fromFile);
    HArray missing = HArray::str("/nonexistent/hog.yml");
    // A file that isn't there does not give the result 0: the library throws while looking for the
    // settings, and its message names winSize, the member it misses.
    expectError(
        call("MF/cv::HOGDescriptor/load@[std::string]ConstRef,[std::string]ConstRef#[bool]", {&other.h, &missing}),
        kStd, "winSize");
    // Writing into and reading from the library's storage objects.
    {
        const std::string storageKey = "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef";
        // In memory mode the string passed for the file name has two meanings. When writing, its
        // suffix picks the format, here YAML; when reading, it is the text to parse.
        HArray suffix = HArray::str(".yml"), writing = i64(cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        HArray hfs = o.construct("cv::FileStorage", storageKey, {&suffix, &writing}), obj = HArray::str("hog");
        expectSilent(call("MF/cv::HOGDescriptor/write@[cv::FileStorage]Ref,[std::string]ConstRef#[void]", {&d.h, &hfs, &obj}));
        // Ends the writing and hands over the finished text, so it has to come after the write
        // call, and nothing can be written to this storage afterwards.
        const std::string text = made::at<cv::FileStorage>(hfs).releaseAndGetString();
        HArray content = HArray::str(text), reading = i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
        HArray hin = o.construct("cv::FileStorage", storageKey, {&content, &reading});
        // The node refers to data held by the reading storage, so that storage has to stay open
        // until the read below is done. The name must be the one given to write.
        HArray hn = o.make<cv::FileNode>("cv::FileNode", made::at<cv::FileStorage>(hin)["hog"]);
        Descriptor fresh;
        EXPECT_EQ(one(call("MF/cv::HOGDescriptor/read@[cv::FileNode]Ref#[bool]", {&fresh.h, &hn})).scalarValue<long long>(), 1);
        EXPECT_EQ(fresh.get().nbins, 5);
    }
    // Two calls give two independent arrays holding the library's coefficients.
    HArray a = one(call(kPeople, {})), b = one(call(kPeople, {}));
    EXPECT_NE(readContainer(a).address, readContainer(b).address);
    EXPECT_EQ(readContainer(a).classID, classid::array<float>);
    EXPECT_EQ(vectorOf<float>(a), cv::HOGDescriptor::getDefaultPeopleDetector());
    deleteArray("float", a);
    // Checked again after a has been deleted: if the two arrays shared storage, b would be gone as
    // well.
    EXPECT_EQ(vectorOf<float>(b), cv::HOGDescriptor::getDefaultPeopleDetector());
    deleteArray("float", b);
    HArray daimler = one(call("MF/static/cv::HOGDescriptor/getDaimlerPeopleDetector#[" + kVecFloat + "]", {}));
    EXPECT_EQ(vectorOf<float>(daimler), cv::HOGDescriptor::getDaimlerPeopleDetector());
    deleteArray("float", daimler);
}

// Every result is compared with that of direct, a descriptor with the same settings and
// coefficients, given the same image and arguments. When a call here leaves out trailing inputs,
// the direct call must leave out the same ones, or the two would work with different values.
TEST_F(Hog, ComputationAndDetectionMatchTheLibrary) {
    Descriptor d(true);
    cv::HOGDescriptor direct;
    direct.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    // The image is 96 wide and 160 high. With the 64x128 window and a stride of 8 that makes (96 -
    // 64) / 8 + 1 = 5 windows across and (160 - 128) / 8 + 1 = 5 down, 25 in all before any
    // padding.
    const cv::Mat image = noise(160, 96, CV_8UC1, 11);
    cv::_InputArray in(image);
    cv::Size stride(8, 8), padding(8, 8);
    // A threshold of -1 lets through windows that the library's default of 0 would drop, so the
    // comparisons on a noise image are less likely to be between two empty lists.
    HArray hin = o.in(in), hs = o.value(stride), hp = o.value(padding), hit = f64(-1.0);

    HArray descriptors = newArray("float");
    expectSilent(call(kCompute, {&d.h, &hin, &descriptors, &hs}));
    std::vector<float> expectedDescriptors;
    direct.compute(image, expectedDescriptors, stride);
    EXPECT_EQ(vectorOf<float>(descriptors), expectedDescriptors);

    HArray found = newArray("cv::Point_<int>"), weights = newArray("double");
    expectSilent(call(kDetectW, {&d.h, &hin, &found, &weights, &hit, &hs, &hp}));
    std::vector<cv::Point> expectedFound;
    std::vector<double> expectedWeights;
    direct.detect(image, expectedFound, expectedWeights, -1.0, stride, padding);
    EXPECT_EQ(vectorOf<cv::Point>(found), expectedFound);
    EXPECT_EQ(vectorOf<double>(weights), expectedWeights);
    // The form without weights, with stride and padding left to their defaults. found still holds
    // the points of the call before; the detection replaces them and doesn't add to them.
    expectSilent(call(kDetect, {&d.h, &hin, &found, &hit}));
    direct.detect(image, expectedFound, -1.0);
    EXPECT_EQ(vectorOf<cv::Point>(found), expectedFound);

    // A group threshold of 0 turns the merging of overlapping rectangles off, so the raw
    // rectangles and their weights are compared.
    HArray rects = newArray("cv::Rect_<int>"), rectWeights = newArray("double"), scale = f64(1.2), group = f64(0.0);
    expectSilent(call(kMultiW, {&d.h, &hin, &rects, &rectWeights, &hit, &hs, &hp, &scale, &group}));
    std::vector<cv::Rect> expectedRects;
    direct.detectMultiScale(image, expectedRects, expectedWeights, -1.0, stride, padding, 1.2, 0.0);
    EXPECT_EQ(vectorOf<cv::Rect>(rects), expectedRects);
    EXPECT_EQ(vectorOf<double>(rectWeights), expectedWeights);
    expectSilent(call(kMulti, {&d.h, &hin, &rects}));
    direct.detectMultiScale(image, expectedRects);
    EXPECT_EQ(vectorOf<cv::Rect>(rects), expectedRects);

    HArray locations = newArray("cv::Point_<int>", {2}), confidences = newArray("double");
    // Both windows lie inside the image: the one at (8, 16) reaches to 8 + 64 = 72 of 96 across
    // and 16 + 128 = 144 of 160 down.
    vectorOf<cv::Point>(locations) = {cv::Point(0, 0), cv::Point(8, 16)};
    expectSilent(call(kRoi, {&d.h, &hin, &locations, &found, &confidences, &hit}));
    std::vector<double> expectedConfidences;
    direct.detectROI(image, {cv::Point(0, 0), cv::Point(8, 16)}, expectedFound, expectedConfidences, -1.0);
    EXPECT_EQ(vectorOf<cv::Point>(found), expectedFound);
    EXPECT_EQ(vectorOf<double>(confidences), expectedConfidences);

    cv::Mat grad, angles, expectedGrad, expectedAngles;
    // These wrappers refer to the two matrices and don't hold results themselves, so grad and
    // angles must live through the call and are what is compared afterwards.
    cv::_InputOutputArray g(grad), a(angles);
    HArray hg = o.io(g), ha = o.io(a);
    expectSilent(call("MF/cv::HOGDescriptor/computeGradient@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::Size_<int>]#[void]", {&d.h, &hin, &hg, &ha}));
    direct.computeGradient(image, expectedGrad, expectedAngles);
    EXPECT_TRUE(sameValues(grad, expectedGrad));
    EXPECT_TRUE(sameValues(angles, expectedAngles));
    cv::_OutputArray outOnly(grad);
    HArray ho = o.out(outOnly);
    // The parameter wants an input-output wrapper. An output wrapper is its base class and holds
    // the same matrix, yet its handle is refused by class.
    expectError(call("MF/cv::HOGDescriptor/"
                     "computeGradient@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]"
                     "ConstRef,[cv::Size_<int>],[cv::Size_<int>]#[void]",
                     {&d.h, &hin, &ho, &ha}),
                kInterface, kAccessViolation);

    // Grouping: both vectors are input and result.
    HArray groupRects = newArray("cv::Rect_<int>", {3}), groupWeights = newArray("double", {3}), thr = i64(1), eps = f64(0.2);
    // With eps 0.2, two 10x10 rectangles count as alike when their edges differ by at most 0.2 *
    // (10 + 10) / 2 = 2. The first two differ by 1 and form a group; the third stands alone, and a
    // threshold of 1 drops groups of one.
    vectorOf<cv::Rect>(groupRects) = {cv::Rect(0, 0, 10, 10), cv::Rect(1, 1, 10, 10), cv::Rect(50, 50, 5, 5)};
    vectorOf<double>(groupWeights) = {1, 2, 3};
    // Copied before the call, because the call rewrites both vectors in place and the direct call
    // needs the same starting values.
    std::vector<cv::Rect> er = vectorOf<cv::Rect>(groupRects);
    std::vector<double> ew = vectorOf<double>(groupWeights);
    expectSilent(call("MF/cv::HOGDescriptor/groupRectangles@[" + kVecRect + "]Ref,[" + kVecDouble +
                          "]Ref,[int],[double]#[void]",
                      {&d.h, &groupRects, &groupWeights, &thr, &eps}));
    direct.groupRectangles(er, ew, 1, 0.2);
    EXPECT_EQ(vectorOf<cv::Rect>(groupRects), er);
    EXPECT_EQ(vectorOf<double>(groupWeights), ew);

    // Too few inputs, here without the result vector, and too many, eleven where the key takes
    // ten, both stay silent.
    expectSilent(call(kCompute, {&d.h, &hin}));
    expectSilent(call(kMultiW, {&d.h, &hin, &rects, &rectWeights, &hit, &hs, &hp, &scale, &group, &thr, &thr}));
    HArray buffer = newArray("float", {2, 2});
    expectError(call(kCompute, {&d.h, &hin, &buffer}), kInterface, errors::kContainerMismatch);
    const cv::Point origin;
    // A point and a size are both two ints, but the parameter is checked by class, so a point
    // can't stand in for the window stride.
    HArray point = o.value(origin);
    expectError(call(kCompute, {&d.h, &hin, &descriptors, &point}), kInterface, kAccessViolation);
    deleteArray("float", buffer);
    deleteArray("float", descriptors);
    for (HArray* h : {&found, &locations}) deleteArray("cv::Point_<int>", *h);
    for (HArray* h : {&weights, &rectWeights, &confidences, &groupWeights}) deleteArray("double", *h);
    for (HArray* h : {&rects, &groupRects}) deleteArray("cv::Rect_<int>", *h);
}

// Crash guards: settings and arguments with which the library's scans divide
// by zero or index outside their buffers are refused before the call.
// computeGradient makes the gradients (float pairs) and then the angles (byte
// pairs) before it reads either back: with both in one matrix the gradients
// are written into the angles' storage, a quarter of their size (here past a
// guard page). Refused with and without padding; separate matrices (above),
// padding that leaves no pixels and images the library refuses stay its own.
TEST_F(Hog, GradientsAndAnglesInOneMatrixAreRefused) {
    const std::string key =
        "MF/cv::HOGDescriptor/computeGradient@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,"
        "[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::Size_<int>]#[void]";
    const cv::Mat image = noise(32, 24, CV_8UC1, 5), floats = noise(32, 24, CV_32FC1, 6);
    // Shows first that the library by itself really dies on this input. Without that, the refusal
    // below would guard against nothing.
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat both;
                  cv::HOGDescriptor().computeGradient(image, both, both);
              }),
              outcomes::End::Dies);
    Descriptor d;
    cv::Mat both;
    // Two separate wrappers around one matrix, so the refusal can't come from comparing the
    // handles or the wrappers: it has to look at the matrix beneath them.
    cv::_InputOutputArray b1(both), b2(both);
    cv::_InputArray in(image), inFloats(floats);
    // The image is 24 wide and 32 high. Used as the first of the two paddings, shrink leaves 24 -
    // 24 = 0 by 32 - 32 = 0 pixels, so there are no gradients to write into the shared matrix.
    const cv::Size pad(8, 8), shrink(-24, -32);
    HArray hin = o.in(in), hfloats = o.in(inFloats), h1 = o.io(b1), h2 = o.io(b2), hpad = o.value(pad),
           hshrink = o.value(shrink);
    // Runs in a child process, so that a crash fails this expectation and does not end the whole
    // test program.
    EXPECT_TRUE(checks::survivesInChild([&] {
        return checks::refusedWith(call(key, {&d.h, &hin, &h1, &h2}), kInvalidArgument) &&
               checks::refusedWith(call(key, {&d.h, &hin, &h1, &h2, &hpad, &hpad}), kInvalidArgument);
    }));
    expectSilent(call(key, {&d.h, &hin, &h1, &h2, &hshrink}));
    cv::Mat expected;
    cv::HOGDescriptor().computeGradient(image, expected, expected, shrink);
    EXPECT_EQ(both.size(), expected.size());
    // The library takes no float images for this and refuses the call itself, so its own error
    // comes back although both results share one matrix.
    expectError(call(key, {&d.h, &hfloats, &h1, &h2}), kStd, "");
}

// The table holds calls that must be refused, each on its own descriptor. The blocks after it take
// inputs close to those and check that they still run and give the library's results, so that a
// guard drawn too wide fails here as well.
TEST_F(Hog, ScanGuards) {
    // tiny is far below the 64x128 window. With a stride of 8 and division towards zero, the count
    // is (10 - 64) / 8 + 1 = -5 across and (10 - 128) / 8 + 1 = -13 down. Both are negative, so
    // their product, 65, looks like a valid number of windows.
    const cv::Mat image = noise(160, 96, CV_8UC1, 11), tiny = noise(10, 10, CV_8UC1);
    // Narrower than the 64 by 128 window: the truncated window count is 1 across.
    const cv::Mat narrow = noise(200, 60, CV_8UC1, 12), slim = noise(128, 60, CV_8UC1, 13);
    cv::_InputArray in(image), inTiny(tiny), inNarrow(narrow), inSlim(slim);
    HArray hin = o.in(in), htiny = o.in(inTiny), hnarrow = o.in(inNarrow), hslim = o.in(inSlim);
    // Zero in one direction only: a stride of 0x0 counts as omitted and would be replaced by the
    // default, so it couldn't show the refusal.
    cv::Size halfStride(0, 8), negative(-8, -8);
    HArray hhalf = o.value(halfStride), hneg = o.value(negative), hit = f64(0.0);
    HArray floats = newArray("float"), points = newArray("cv::Point_<int>"), rects = newArray("cv::Rect_<int>");
    HArray where = newArray("cv::Point_<int>", {1}), scores = newArray("double"), oneRegion = newArray("cv::DetectionROI", {1});
    // A new region has scale 0. It is set to 1 so that the region itself is in order and the
    // descriptor's settings are what the cases below are refused for.
    vectorOf<cv::DetectionROI>(oneRegion)[0].scale = 1.0;
    vectorOf<cv::DetectionROI>(oneRegion)[0].locations = {cv::Point()};
    struct Case {
        const char* what;
        void (*setup)(cv::HOGDescriptor&);
        const std::string* key;
        std::vector<const HArray*> rest;  // inputs after the descriptor
        const char* refusal = kInvalidArgument;  // the whole text, for a few
    };
    const auto none = [](cv::HOGDescriptor&) {};
    // Without coefficients the library's detection returns before it scans anything. The cases
    // with the narrow image set the people detector's, so that there is a scan which would leave
    // the image.
    const auto withPeople = [](cv::HOGDescriptor& h) { h.svmDetector = cv::HOGDescriptor::getDefaultPeopleDetector(); };
    // The default descriptor has (64 - 16) / 8 + 1 = 7 by (128 - 16) / 8 + 1 = 15 blocks, 105 in
    // all, with 2x2 cells of 9 bins each: 105 * 36 = 3780 values, the number in the refusal about
    // three coefficients. The rows hold pointers to the inputs made above, which must outlive the
    // loop.
    const std::vector<Case> cases = {
        {"cell size 0", [](cv::HOGDescriptor& h) { h.cellSize = cv::Size(0, 0); }, &kCompute, {&hin, &floats},
         "InvalidArgument: a HOG descriptor's winSize 64x128, blockSize 16x16, blockStride 8x8 and cellSize 0x0 must "
         "each be at least 1x1 and its nbins (9) at least 1: its scans divide by them and index by the bin count"},
        {"block stride 0", [](cv::HOGDescriptor& h) { h.blockStride = cv::Size(8, 0); }, &kDetect, {&hin, &points}},
        {"no bins", [](cv::HOGDescriptor& h) { h.nbins = 0; }, &kMulti, {&hin, &rects}},
        {"window 0", [](cv::HOGDescriptor& h) { h.winSize = cv::Size(); }, &kCompute, {&hin, &floats}},
        {"window stride 0 by 8", none, &kCompute, {&hin, &floats, &hhalf}},
        {"negative window stride", none, &kDetect, {&hin, &points, &hit, &hneg},
         "InvalidArgument: winStride -8x-8 is neither omitted (0x0) nor at least 1x1: the scan divides by it"},
        {"image below one window", none, &kCompute, {&htiny, &floats},
         "InvalidArgument: the 10x10 image, padded to 10x10, is smaller than the 64x128 window in some direction, yet "
         "its scan counts -5 by -13 windows, which read and write outside its buffers"},
        {"image below one window, multi-scale", none, &kMulti, {&htiny, &rects}},
        {"image narrower than one window", none, &kCompute, {&hnarrow, &floats}},
        {"image narrower than one window, detect", withPeople, &kDetect, {&hnarrow, &points}},
        {"image narrower than one window, with weights", withPeople, &kDetectW, {&hnarrow, &points, &scores}},
        {"image narrower than one window, multi-scale", withPeople, &kMulti, {&hnarrow, &rects}},
        {"image narrower than one window, multi-scale with weights", withPeople, &kMultiW, {&hnarrow, &rects, &scores}},
        {"one window partly outside the image", none, &kCompute, {&hslim, &floats}},
        {"three coefficients", [](cv::HOGDescriptor& h) { h.svmDetector.assign(3, 1.f); }, &kDetect, {&hin, &points},
         "InvalidArgument: the HOG descriptor's svmDetector holds 3 coefficients, where its descriptor of 3780 values "
         "takes 3780, or 3781 with the bias: the detection reads as many as the descriptor has"},
        {"three coefficients, multi-scale", [](cv::HOGDescriptor& h) { h.svmDetector.assign(3, 1.f); }, &kMulti, {&hin, &rects}},
        {"cell size 0, at locations", [](cv::HOGDescriptor& h) { h.cellSize = cv::Size(0, 0); }, &kRoi, {&hin, &where, &points, &scores}},
        {"no bins, in regions", [](cv::HOGDescriptor& h) { h.nbins = 0; }, &kMultiRoi, {&hin, &rects, &oneRegion}},
        {"three coefficients, in regions", [](cv::HOGDescriptor& h) { h.svmDetector.assign(3, 1.f); }, &kMultiRoi, {&hin, &rects, &oneRegion}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that one case's broken setting can't be the reason for the
        // next one's refusal.
        Descriptor d;
        // Changes the object directly, so the bad setting is in place before any key is called and
        // the refusal has to come from the scan's own key.
        c.setup(d.get());
        std::vector<const HArray*> inputs = {&d.h};
        inputs.insert(inputs.end(), c.rest.begin(), c.rest.end());
        reasons::expectReport(call(*c.key, inputs), kInterface, c.refusal);
    }
    // Padding that makes the image as wide as a window, and an image in which
    // no window starts, are the library's to handle.
    {
        Descriptor p(true);
        cv::HOGDescriptor direct;
        direct.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        cv::Size stride(8, 8), padding(8, 8);
        HArray hs = o.value(stride), hp = o.value(padding);
        // Padding of 8 on both sides makes the image 60 + 16 = 76 wide and 200 + 16 = 216 high,
        // which gives (76 - 64) / 8 + 1 = 2 by (216 - 128) / 8 + 1 = 12 windows, all inside the
        // padded image.
        expectSilent(call(kCompute, {&p.h, &hnarrow, &floats, &hs, &hp}));
        std::vector<float> expected;
        direct.compute(narrow, expected, stride, padding);
        // Makes sure that the comparison below isn't between two empty vectors.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(vectorOf<float>(floats), expected);
        expectSilent(call(kMulti, {&p.h, &hnarrow, &rects, &hit, &hs, &hp}));
        std::vector<cv::Rect> expectedRects;
        direct.detectMultiScale(narrow, expectedRects, 0.0, stride, padding);
        EXPECT_EQ(vectorOf<cv::Rect>(rects), expectedRects);
        const cv::Mat low = noise(120, 200, CV_8UC1, 14);  // (120 - 128) / 8 + 1 = 0 windows down
        cv::_InputArray inLow(low);
        HArray hlow = o.in(inLow);
        // The 18 windows across times 0 down make none, so there is nothing to read outside the
        // image, although it is lower than a window. The result vector is emptied of the
        // descriptors from the calls before.
        expectSilent(call(kCompute, {&p.h, &hlow, &floats}));
        EXPECT_TRUE(vectorOf<float>(floats).empty());
        expectSilent(call(kDetect, {&p.h, &hlow, &points}));
        EXPECT_TRUE(vectorOf<cv::Point>(points).empty());
    }
    // A small image with explicit locations is the library's to handle.
    Descriptor d;
    HArray locations = newArray("cv::Point_<int>", {1});
    HArray empty = newArray("cv::Point_<int>");
    cv::Size zero;
    // Inputs go by position, so the locations can't be given without a stride and a padding in
    // front of them. 0x0 is the value that leaves both at their defaults.
    HArray hz = o.value(zero);
    // With a list of locations the number of windows is the length of the list, here 1, and not
    // the division that gives -5 by -13 for this image.
    expectSilent(call(kCompute, {&d.h, &htiny, &floats, &hz, &hz, &locations}));
    std::vector<float> expected;
    cv::HOGDescriptor().compute(tiny, expected, cv::Size(), cv::Size(), {cv::Point()});
    EXPECT_EQ(vectorOf<float>(floats), expected);
    // So is detection at explicit locations, in both forms; an empty list of
    // them scans every window of the image.
    expectSilent(call(kDetect, {&d.h, &htiny, &points, &hit, &hz, &hz, &locations}));
    expectSilent(call(kDetectW, {&d.h, &htiny, &points, &scores, &hit, &hz, &hz, &locations}));
    std::vector<cv::Point> expectedFound;
    std::vector<double> expectedWeights;
    cv::HOGDescriptor().detect(tiny, expectedFound, expectedWeights, 0.0, cv::Size(), cv::Size(), {cv::Point()});
    EXPECT_EQ(vectorOf<cv::Point>(points), expectedFound);
    EXPECT_EQ(vectorOf<double>(scores), expectedWeights);
    // Here the list is given but holds nothing, so the call falls back to counting windows and is
    // refused like the one without a list.
    expectError(call(kDetect, {&d.h, &htiny, &points, &hit, &hz, &hz, &empty}), kInterface, kInvalidArgument);
    expectError(call(kDetectW, {&d.h, &htiny, &points, &scores, &hit, &hz, &hz, &empty}), kInterface, kInvalidArgument);
    // Regions are resized into a buffer the size of the image: no region may be larger.
    Descriptor people(true);
    HArray regions = newArray("cv::DetectionROI", {2});
    // A reference into the array's own storage: changing r changes what the next call reads, and r
    // shows what that call wrote. It ends with deleteArray.
    auto& r = vectorOf<cv::DetectionROI>(regions);
    r[0].scale = 1.0;
    r[0].locations = {cv::Point()};
    // The image is divided by the scale: 96 / 0.5 = 192 by 160 / 0.5 = 320, four times the pixels
    // of the buffer. The first region is in order, so the refusal also shows that the regions
    // after the first are checked.
    r[1].scale = 0.5;
    r[1].locations = {cv::Point()};
    reasons::expectReport(call(kMultiRoi, {&people.h, &hin, &rects, &regions}), kInterface,
                          "InvalidArgument: locations[1]'s scale 0.5 resizes the 96x160 image to 192x320, larger than "
                          "the image's own buffer it is resized into; give a scale of at least 1");
    // Now 96 / 1.5 = 64 by about 107, which fits into the buffer, and the same array is accepted.
    r[1].scale = 1.5;
    expectSilent(call(kMultiRoi, {&people.h, &hin, &rects, &regions}));
    cv::HOGDescriptor direct;
    direct.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    std::vector<cv::DetectionROI> expectedRegions(2);
    expectedRegions[0].scale = 1.0;
    expectedRegions[0].locations = {cv::Point()};
    expectedRegions[1].scale = 1.5;
    expectedRegions[1].locations = {cv::Point()};
    std::vector<cv::Rect> expectedRects;
    direct.detectMultiScaleROI(image, expectedRects, expectedRegions);
    EXPECT_EQ(vectorOf<cv::Rect>(rects), expectedRects);
    EXPECT_EQ(r[1].confidences, expectedRegions[1].confidences);
    // A window stride the location scan does not divide by is the library's to handle.
    cv::Size strideZeroBy8(0, 8);
    HArray hz8 = o.value(strideZeroBy8), thr = f64(0.0);
    // The stride of 0x8 that compute was refused for above: here the windows come from the list of
    // locations, so the same value is let through.
    expectSilent(call(kRoi, {&people.h, &hin, &where, &points, &scores, &thr, &hz8}));
    for (HArray* h : {&regions, &oneRegion}) deleteArray("cv::DetectionROI", *h);
    deleteArray("double", scores);
    for (HArray* h : {&locations, &empty, &points, &where}) deleteArray("cv::Point_<int>", *h);
    deleteArray("float", floats);
    deleteArray("cv::Rect_<int>", rects);
}

// Crash guard: a scan's cache weighs a block's columns in an AutoBuffer of
// blockSize.width floats (at least the 264 it holds in itself), filled four
// at a time for as many as the block has rows: a block of more rows than
// that, read from settings saved by the library or set by the host, writes
// past it in every scan. Blocks whose rows fit scan as the library's.
TEST_F(Hog, BlocksTallerThanTheirColumnWeightsAreRefused) {
    // Window, block and cell are all the same size, so a descriptor has a single block with a
    // single cell of 9 bins, and whatever height is asked for is the height of the block. Width
    // and height can then be chosen freely without breaking the rule that cells divide the block.
    const auto settings = [](cv::Size block) { return cv::HOGDescriptor(block, block, cv::Size(4, 4), block, 9); };
    // 268 rows are filled as 67 groups of four floats, 268 in all, where the buffer for a block 8
    // wide holds its minimum of 264. This is the smallest height that goes past the end.
    const cv::Size tall(8, 268);
    const cv::Mat image = noise(tall.height, tall.width, CV_8UC1, 15);
    ASSERT_TRUE(outcomes::killsTheProcess([&] {
        std::vector<float> d;
        settings(tall).compute(image, d);
    }));
    const scratch::File file("hog.yml");
    settings(tall).save(file.path);
    cv::_InputArray in(image);
    HArray name = file.str(), hin = o.in(in), floats = newArray("float"), points = newArray("cv::Point_<int>"),
           rects = newArray("cv::Rect_<int>"), where = newArray("cv::Point_<int>", {1}), scores = newArray("double"),
           regions = newArray("cv::DetectionROI", {1});
    vectorOf<cv::DetectionROI>(regions)[0].scale = 1.0;
    vectorOf<cv::DetectionROI>(regions)[0].locations = {cv::Point()};
    Descriptor loaded, set;
    // Loading such settings succeeds, since the file is valid for the library; the refusal comes
    // with the first scan.
    EXPECT_EQ(libtest::intResult("MF/cv::HOGDescriptor/load@[std::string]ConstRef,[std::string]ConstRef#[bool]", {&loaded.h, &name}), 1);
    EXPECT_EQ(loaded.get().blockSize, tall);
    // The second way for the same settings to get in: assigned to the object directly, past both
    // the loading and the set keys.
    set.get() = settings(tall);
    for (const auto& [key, rest] : std::vector<std::pair<std::string, std::vector<const HArray*>>>{
             {kCompute, {&hin, &floats}},
             {kDetect, {&hin, &points}},
             {kMulti, {&hin, &rects}},
             {kRoi, {&hin, &where, &points, &scores}},
             {kMultiRoi, {&hin, &rects, &regions}}}) {
        SCOPED_TRACE(key);
        for (const Descriptor* d : {&loaded, &set}) {
            std::vector<const HArray*> inputs = {&d->h};
            inputs.insert(inputs.end(), rest.begin(), rest.end());
            // Run in a child, since a call that wasn't refused would bring the process down as the
            // direct one above does.
            expectSurvives([&] { return refusedAs(call(key, inputs), kInvalidArgument); });
        }
    }
    // These sit at the edge of what fits. 264 rows fill the minimum exactly; 267 rows still make
    // 66 whole groups of four, 264 floats; and a block of 280x280 has a buffer of 280, as large as
    // its rows need.
    for (const cv::Size block : {cv::Size(8, 264), cv::Size(8, 267), cv::Size(280, 280)}) {
        SCOPED_TRACE(testing::Message() << block);
        // The image has exactly the size of the block, which is also the window, so there is one
        // window to compute.
        const cv::Mat fits = noise(block.height, block.width, CV_8UC1, 16);
        cv::_InputArray inFits(fits);
        HArray hfits = o.in(inFits);
        Descriptor d;
        d.get() = settings(block);
        expectSilent(call(kCompute, {&d.h, &hfits, &floats}));
        std::vector<float> expected;
        settings(block).compute(fits, expected);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(vectorOf<float>(floats), expected);
    }
    deleteArray("cv::DetectionROI", regions);
    deleteArray("double", scores);
    for (HArray* h : {&points, &where}) deleteArray("cv::Point_<int>", *h);
    deleteArray("float", floats);
    deleteArray("cv::Rect_<int>", rects);
}

// Follows one region through its members and then through arrays of regions. The scale of 1.25 set
// here is the mark by which the region is recognised when it is copied into an array.
TEST_F(Hog, DetectionRegionsAndTheirArray) {
    HArray region = one(call("A/cv::DetectionROI", {}));
    EXPECT_EQ(readHandle(region).classID, classid::of<cv::DetectionROI>);
    EXPECT_EQ(one(call("DM/?get/cv::DetectionROI/scale", {&region})).scalarValue<double>(), 0.0);
    HArray scale = f64(1.25);
    expectSilent(call("DM/?set/cv::DetectionROI/scale", {&region, &scale}));
    HArray points = newArray("cv::Point_<int>", {2});
    vectorOf<cv::Point>(points) = {cv::Point(1, 2), cv::Point(3, 4)};
    expectSilent(call("DM/?set/cv::DetectionROI/locations", {&region, &points}));
    // This container is the region's own member, not a copy. Setting it back into the same region
    // must therefore keep the points, and it stays readable after the source array is deleted.
    HArray own = one(call("DM/?get/cv::DetectionROI/locations", {&region}));
    EXPECT_EQ(readContainer(own).classID, classid::array<cv::Point_<int>>);
    EXPECT_EQ(vectorOf<cv::Point>(own), vectorOf<cv::Point>(points));
    expectSilent(call("DM/?set/cv::DetectionROI/locations", {&region, &own}));
    deleteArray("cv::Point_<int>", points);
    EXPECT_EQ(vectorOf<cv::Point>(own).size(), 2u);

    struct Sizes {
        std::vector<long long> sizes;
        std::vector<std::size_t> dims;
        // What addressType must be: 0 for a vector, which no size or one size makes, and 1 for a
        // buffer, which two sizes make. It decides below whether append is accepted.
        std::uint64_t kind;
        std::size_t count;
    };
    for (const Sizes& s : std::vector<Sizes>{{{}, {1, 0}, 0, 0}, {{3}, {1, 1}, 0, 3}, {{2, 3}, {1, 2}, 1, 6}}) {
        HArray a = newArray("cv::DetectionROI", s.sizes);
        const auto f = readContainer(a);
        EXPECT_EQ(f.addressType, s.kind);
        EXPECT_EQ(f.classID, classid::array<cv::DetectionROI>);
        if (s.count > 0) {
            // Indexes start at 0, so with 6 elements the last is 5, and 6 is the first one
            // refused.
            HArray last = i64(static_cast<long long>(s.count - 1)), past = i64(static_cast<long long>(s.count));
            HArray e = one(call("V/cv::DetectionROI/getElem", {&a, &last}));
            EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
            expectSilent(call("V/cv::DetectionROI/setElem", {&a, &last, &region}));
            // e was fetched before setElem ran. Reading the new scale through it shows that the
            // handle refers to the element in the array and that setElem copies into that place.
            EXPECT_EQ(reinterpret_cast<cv::DetectionROI*>(readHandle(e).address)->scale, 1.25);
            expectError(call("V/cv::DetectionROI/getElem", {&a, &past}), kInterface, kIndexOutOfRange);
        }
        if (s.kind == 0) {
            expectSilent(call("V/cv::DetectionROI/append", {&a, &region}));
            expectSilent(call("V/cv::DetectionROI/append", {&a}));
            // Both appends add an element, the second a default one as no region was given: the
            // vector of 3 has 5 now.
            EXPECT_EQ(arrayLength("cv::DetectionROI", a), static_cast<long long>(s.count + 2));
            HArray removed = one(call("V/cv::DetectionROI/removeLast", {&a}));
            // The element taken off has a holder of its own, unlike one from getElem, so it lives
            // on outside the array and has to be released.
            EXPECT_NE(readHandle(removed).sharedPtrAddress, 0u);
            release("cv::DetectionROI", removed);
        } else {
            expectError(call("V/cv::DetectionROI/append", {&a, &region}), kInterface, errors::kContainerMismatch);
        }
        deleteArray("cv::DetectionROI", a);
    }
    release("cv::DetectionROI", region);
}

// The region array's limits: sizes that describe no storage fail as an
// allocation failure; a buffer holds what the library made, whatever the
// host writes into "dimensions"; append reads its container before it looks
// at the count.
TEST_F(Hog, RegionArrayLimits) {
    const std::string v = "V/cv::DetectionROI/";
    // Negative sizes, and sizes whose product leaves 64 bits: 2^40 * 2^40 = 2^80 and 2^62 * 4 =
    // 2^64 both wrap round to 0, so a plain multiplication would take them for an empty array.
    const std::vector<std::vector<long long>> noStorage = {{2, -3}, {-1}, {1LL << 40, 1LL << 40}, {1LL << 62, 4}};
    for (const auto& sizes : noStorage) {
        SCOPED_TRACE(testing::PrintToString(sizes));
        HArray s = HArray::numeric<long long>(sizes, {1, sizes.size()});
        expectError(call(v + "createBySize", {&s}), kStd, "");
    }
    // A 2 by 1 column counts as one size, taken from its first entry: the array has 4 elements,
    // not 4 * 9 = 36.
    HArray column = HArray::numeric<long long>({4, 9}, {2, 1});
    HArray four = one(call(v + "createBySize", {&column}));
    EXPECT_EQ(arrayLength("cv::DetectionROI", four), 4);
    deleteArray("cv::DetectionROI", four);

    HArray buffer = newArray("cv::DetectionROI", {2, 3}), region = one(call("A/cv::DetectionROI", {}));
    auto fields = readContainer(buffer);
    // Claims 10000 elements where the storage holds 6. The calls below still accept index 5 and
    // refuse 6, so the bound comes from what was allocated and not from this field.
    fields.dimensions = {100, 100};
    const HArray edited = testhost::makeContainer(fields);
    HArray last = i64(5), past = i64(6);
    EXPECT_EQ(readHandle(one(call(v + "getElem", {&edited, &last}))).address,
              readContainer(buffer).address + 5 * sizeof(cv::DetectionROI));
    expectError(call(v + "getElem", {&edited, &past}), kInterface, kIndexOutOfRange);
    expectError(call(v + "setElem", {&edited, &past, &region}), kInterface, kIndexOutOfRange);
    // The container comes back as the host edited it, with the dimensions of 100 by 100 untouched.
    EXPECT_EQ(readContainer(one(call(v + "updateQDA", {&edited}))), fields);
    // Freed once, as the six regions it holds.
    deleteArray("cv::DetectionROI", edited);
    // buffer and edited describe the same storage, so deleting one ends both. The array must not
    // be deleted again at the end of the test.
    expectError(call(v + "delete", {&buffer}), kInterface, errors::kUnknownHandle);

    HArray vec = newArray("cv::DetectionROI"), notStruct = i64(1);
    // Three inputs are one more than append takes, yet the error is about the first input, which
    // shows that it is converted before the count is looked at. With a real container, two lines
    // down, the same count is silent and adds nothing.
    expectError(call(v + "append", {&notStruct, &region, &region}), kHostError, "Can't convert");
    expectError(call(v + "append", {&notStruct}), kHostError, "Can't convert");
    expectSilent(call(v + "append", {&vec, &region, &region}));
    expectSilent(call(v + "append", {}));
    EXPECT_EQ(arrayLength("cv::DetectionROI", vec), 0);
    deleteArray("cv::DetectionROI", vec);
    release("cv::DetectionROI", region);
}

// A release of a handle without holder releases nothing: the handle of an
// element aliases the array's storage.
TEST_F(Hog, ReleasingAnElementHandleReleasesNothing) {
    HArray a = newArray("cv::DetectionROI", {2}), index = i64(1), scale = f64(2.5);
    HArray e = one(call("V/cv::DetectionROI/getElem", {&a, &index}));
    expectSilent(call("DM/?set/cv::DetectionROI/scale", {&e, &scale}));
    release("cv::DetectionROI", e);
    // The element is still there with the value written through e, although e has been released.
    EXPECT_EQ(vectorOf<cv::DetectionROI>(a)[1].scale, 2.5);
    // Points at a region but carries another class's ID and no holder. There would be nothing to
    // release, and it is refused all the same, so the class is checked first.
    HArray foreign = testhost::makeHandle(
        {readHandle(e).address, classid::of<cv::HOGDescriptor>, 0, classid::of<cv::HOGDescriptor> + 1});
    expectError(call("D/cv::DetectionROI", {&foreign}), kInterface, kAccessViolation);
    deleteArray("cv::DetectionROI", a);
}

// ---- QR codes ------------------------------------------------------------------------

TEST_F(Hog, QrCodeDetectorReportsWhatTheLibraryReports) {
    // The expectations are whatever the library reports for the same image, and don't assume that
    // noise contains no code.
    HArray q = one(call("A/cv::QRCodeDetector", {}));
    EXPECT_EQ(readHandle(q).classID, classid::of<cv::QRCodeDetector>);
    cv::QRCodeDetector direct;
    const cv::Mat image = noise(120, 120, CV_8UC1, 2);
    cv::Mat points, straight;
    cv::_InputArray in(image);
    cv::_OutputArray out(points), outStraight(straight);
    HArray hin = o.in(in), hout = o.out(out), hs = o.out(outStraight);
    cv::Mat expectedPoints;
    EXPECT_EQ(one(call("MF/cv::QRCodeDetector/detect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]", {&q, &hin, &hout})).scalarValue<long long>(),
              direct.detect(image, expectedPoints) ? 1 : 0);
    const std::string dd = "MF/cv::QRCodeDetector/detectAndDecode@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[std::string]";
    // Both output matrices are left off. The text comes back as an array of 8-bit characters.
    const HArray text = one(call(dd, {&q, &hin}));
    EXPECT_EQ(text.type(), testhost::typeCode<std::int8_t>());
    EXPECT_EQ(text.string(), direct.detectAndDecode(image));
    EXPECT_EQ(one(call(dd, {&q, &hin, &hout, &hs})).string(), "");
    // Decoding needs the decoder backend, which this build of the library lacks.
    std::vector<cv::Point2f> corners = {{10, 10}, {100, 10}, {100, 100}, {10, 100}};
    cv::_InputArray inCorners(corners);
    HArray hc = o.in(inCorners);
    EXPECT_EQ(one(call("MF/cv::QRCodeDetector/decode@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[std::string]", {&q, &hin, &hc})).string(),
              direct.decode(image, corners));
    HArray texts = newArray("std::string");
    const std::string dm = "MF/cv::QRCodeDetector/detectAndDecodeMulti@[cv::_InputArray]ConstRef,[std::__1::vector<std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char>>, std::__1::allocator<std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char>>>>]Ref,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]";
    std::vector<std::string> expectedTexts;
    EXPECT_EQ(one(call(dm, {&q, &hin, &texts})).scalarValue<long long>(), direct.detectAndDecodeMulti(image, expectedTexts) ? 1 : 0);
    EXPECT_EQ(vectorOf<std::string>(texts), expectedTexts);
    std::vector<cv::Point2f> three = {{10, 10}, {100, 10}, {100, 100}};
    cv::_InputArray inThree(three);
    HArray h3 = o.in(inThree);
    // Three corners where a code has four: the image is fine, so the library gets as far as its
    // own assertion, and the text of that assertion must reach the caller.
    expectError(
        call("MF/cv::QRCodeDetector/"
             "decode@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[std::string]",
             {&q, &hin, &h3}),
        kStd, "src_points.size() == 4");
    HArray eps = f64(0.3);
    expectSilent(call("MF/cv::QRCodeDetector/setEpsX@[double]#[void]", {&q, &eps}));
    expectSilent(call("MF/cv::QRCodeDetector/detect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]", {&q, &hin}));
    HArray copy = one(call("A/cv::QRCodeDetector@[cv::QRCodeDetector]ConstRef", {&q}));
    release("cv::QRCodeDetector", q);
    // Used after the original is released, so the copy can't depend on it.
    EXPECT_TRUE(call(dd, {&copy, &hin}).ok());
    release("cv::QRCodeDetector", copy);
    deleteArray("std::string", texts);
}

// decode and decodeCurved copy the points into a vector of float pairs of
// their own once the image passes their check: a device matrix of one column
// is copied row by row at the step of the row the vector reads back, past the
// vector (here far enough to fault at once). Refused; a device row, a matrix
// column and images the check turns away are the library's.
TEST_F(Hog, QrCodePointsAreCopiedInsideTheDetectorsVector) {
    const std::string k = "MF/cv::QRCodeDetector/";
    const std::string args = "@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[std::string]";
    const cv::Mat image = noise(100, 100, CV_8UC1, 3), small = noise(20, 100, CV_8UC1, 4);
    const cv::Mat corners = (cv::Mat_<cv::Point2f>(4, 1) << cv::Point2f(10, 10), cv::Point2f(90, 10), cv::Point2f(90, 90),
                             cv::Point2f(10, 90));
    cv::UMat far, column, row;
    // A single column of 100000 float pairs, on the device. Its length makes the direct call fault
    // without fail; the key is tried with the column of just four.
    cv::Mat(100000, 1, CV_32FC2, cv::Scalar(5, 5)).copyTo(far);
    corners.copyTo(column);
    // The same four corners laid out as one row, which the copying handles correctly.
    corners.reshape(2, 1).copyTo(row);
    HArray q = one(call("A/cv::QRCodeDetector", {}));
    cv::_InputArray in(image), inSmall(small), inColumn(column), inRow(row), inCorners(corners);
    HArray hin = o.in(in), hsmall = o.in(inSmall), hcolumn = o.in(inColumn), hrow = o.in(inRow), hcorners = o.in(inCorners);
    for (const char* name : {"decode", "decodeCurved"}) {
        SCOPED_TRACE(name);
        const bool curved = std::string(name) == "decodeCurved";
        // A new detector for each call, so that no state from the call before, or from a different
        // method, can affect the expected text.
        const auto direct = [&](const cv::_InputArray& img, const cv::_InputArray& points) {
            cv::QRCodeDetector d;
            return curved ? d.decodeCurved(img, points) : d.decode(img, points);
        };
        EXPECT_TRUE(outcomes::killsTheProcess([&] { direct(image, far); }));
        // The column has the right number of points, so the refusal is for its shape and place and
        // not for its length.
        EXPECT_TRUE(checks::survivesInChild(
            [&] { return checks::refusedWith(call(k + name + args, {&q, &hin, &hcolumn}), kInvalidArgument); }));
        for (const HArray* points : {&hrow, &hcorners}) {
            const testhost::CallResult r = call(k + name + args, {&q, &hin, points});
            EXPECT_EQ(one(r).string(), direct(image, points == &hrow ? inRow : inCorners));
        }
        // An image 20 pixels high fails the library's own size check before any points are copied,
        // so the device column does no harm and the direct call can run in this process.
        EXPECT_EQ(one(call(k + name + args, {&q, &hsmall, &hcolumn})).string(), direct(small, column));
    }
    release("cv::QRCodeDetector", q);
}

// A code that the library's own encoder draws: detection finds its corners as
// the library does. This build of the library has no decoder backend, so every
// decoding key answers the library's empty text, and the multi-code decoding
// one empty text per code.
TEST_F(Hog, QrCodeDetectionOfADrawnCode) {
    cv::Mat code;
    cv::QRCodeEncoder::create()->encode("quilix", code);
    // Every module becomes 8 by 8 pixels, and nearest-neighbour scaling keeps the edges sharp with
    // no grey between black and white. The border added next is 32 / 8 = 4 modules of white on
    // each side.
    cv::resize(code, code, cv::Size(), 8, 8, cv::INTER_NEAREST);
    cv::copyMakeBorder(code, code, 32, 32, 32, 32, cv::BORDER_CONSTANT, cv::Scalar(255));
    HArray q = one(call("A/cv::QRCodeDetector", {}));
    cv::QRCodeDetector direct;
    cv::_InputArray in(code);
    HArray hin = o.in(in);
    const std::string k = "MF/cv::QRCodeDetector/";
    const std::string& strings = kVecString;
    for (const char* name : {"detect", "detectMulti"}) {
        SCOPED_TRACE(name);
        cv::Mat points, expected;
        cv::_OutputArray out(points);
        HArray hout = o.out(out);
        const HArray found = one(call(k + name + "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]", {&q, &hin, &hout}));
        const bool expectedFound = std::string(name) == "detect" ? direct.detect(code, expected) : direct.detectMulti(code, expected);
        // The code must really be found. If both sides found nothing, comparing their points would
        // prove little.
        EXPECT_TRUE(expectedFound);
        EXPECT_EQ(found.scalarValue<long long>(), 1);
        EXPECT_TRUE(sameValues(points, expected));
    }
    cv::Mat corners;
    // The corners go into every decoding call below, on both sides, so the test stops here if
    // there are none.
    ASSERT_TRUE(direct.detect(code, corners));
    cv::_InputArray inCorners(corners);
    HArray hc = o.in(inCorners);
    for (const char* name : {"decode", "decodeCurved"}) {
        SCOPED_TRACE(name);
        cv::Mat straight;
        cv::_OutputArray outStraight(straight);
        HArray hs = o.out(outStraight);
        const std::string key = k + name + "@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[std::string]";
        const std::string expected = std::string(name) == "decode" ? direct.decode(code, corners) : direct.decodeCurved(code, corners);
        // The same call without and with the matrix for the straightened code, which must not
        // change the text.
        for (const HArray& text : {one(call(key, {&q, &hin, &hc})), one(call(key, {&q, &hin, &hc, &hs}))}) {
            EXPECT_EQ(text.string(), expected);
            // A text is one row of characters, so its dimensions are 1 by its length.
            EXPECT_EQ(text.dims(), (std::vector<std::size_t>{1, expected.size()}));
        }
    }
    for (const char* name : {"detectAndDecode", "detectAndDecodeCurved"}) {
        SCOPED_TRACE(name);
        cv::Mat points, expectedPoints;
        cv::_OutputArray out(points);
        HArray hout = o.out(out);
        const std::string key = k + name + "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[std::string]";
        const std::string expected = std::string(name) == "detectAndDecode" ? direct.detectAndDecode(code, expectedPoints)
                                                                              : direct.detectAndDecodeCurved(code, expectedPoints);
        EXPECT_EQ(one(call(key, {&q, &hin, &hout})).string(), expected);
        EXPECT_TRUE(sameValues(points, expectedPoints));
    }
    HArray texts = newArray("std::string");
    std::vector<std::string> expectedTexts;
    const bool decoded = direct.decodeMulti(code, corners, expectedTexts);
    EXPECT_EQ(one(call(k + "decodeMulti@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[" + strings + "]Ref,[cv::_OutputArray]ConstRef#[bool]",
                       {&q, &hin, &hc, &texts})).scalarValue<long long>(), decoded ? 1 : 0);
    EXPECT_EQ(vectorOf<std::string>(texts), expectedTexts);
    EXPECT_EQ(arrayLength("std::string", texts), static_cast<long long>(expectedTexts.size()));
    cv::Mat points, expectedPoints;
    cv::_OutputArray out(points);
    HArray hout = o.out(out);
    // texts still holds the result of decodeMulti and is replaced. The direct call within this
    // statement fills expectedTexts and expectedPoints anew, so the two comparisons have to come
    // after it.
    EXPECT_EQ(one(call(k + "detectAndDecodeMulti@[cv::_InputArray]ConstRef,[" + strings + "]Ref,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]",
                       {&q, &hin, &texts, &hout})).scalarValue<long long>(),
              direct.detectAndDecodeMulti(code, expectedTexts, expectedPoints) ? 1 : 0);
    EXPECT_EQ(vectorOf<std::string>(texts), expectedTexts);
    EXPECT_TRUE(sameValues(points, expectedPoints));
    deleteArray("std::string", texts);
    release("cv::QRCodeDetector", q);
}

}  // namespace QX_UNIT
}  // namespace
