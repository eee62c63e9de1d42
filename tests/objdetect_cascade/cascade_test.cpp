// Cascade classifiers, mask generators, the detection-based tracker and its
// records, driven through the interface library and compared with the image
// library called directly.
#include <climits>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/objdetect/detection_based_tracker.hpp>

#include "common/borrowed.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/made.hpp"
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

// Both cascades are read from fixed paths, so the tests below need these data files installed.
// kFace is the Haar cascade and kLbp the LBP one, and tests that replace one with the other tell
// them apart by getFeatureType.
const std::string kFace = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
const std::string kLbp = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml";
// A key spells out the class, the method, the parameter types after '@' and the result type after
// '#'. The object itself is passed as an extra first input, so the seven parameters here make
// eight inputs at most. The other two forms insert their extra output vectors straight after the
// rectangles: form 2 takes up to nine inputs and form 3 up to eleven.
const std::string kDetect1 = "MF/cv::CascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                             "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>]#[void]";
const std::string kDetect2 = "MF/cv::CascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                             "]Ref,[" + kVecInt + "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>]#[void]";
const std::string kDetect3 = "MF/cv::CascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                             "]Ref,[" + kVecInt + "]Ref,[" + kVecDouble +
                             "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>],[bool]#[void]";
// The interface keys repeat the parameter lists of the classifier keys and differ in the class
// alone. A test can therefore pass the same inputs to either family and swap just the key and the
// first input.
const std::string kBaseDetect1 = "MF/cv::BaseCascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                                 "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>]#[void]";
const std::string kBaseDetect2 = "MF/cv::BaseCascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                                 "]Ref,[" + kVecInt +
                                 "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>]#[void]";
const std::string kBaseDetect3 = "MF/cv::BaseCascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                                 "]Ref,[" + kVecInt + "]Ref,[" + kVecDouble +
                                 "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>],[bool]#[void]";
// The adaptor takes the handle of a cv::Ptr and returns a handle of the object it points to. That
// handle carries no holder, so it is usable just as long as some pointer keeps the detector alive.
const std::string kBaseGetPtr =
    "MF/static/BasePtr<cv::BaseCascadeClassifier>/getBasePtr@[cv::Ptr<cv::BaseCascadeClassifier>]#[cv::BaseCascadeClassifier]Ptr";

class Cascade : public made::PoolTest {};

// A classifier loaded from a cascade file of the machine's data package.
struct Classifier {
    // This is the owning handle, released by the destructor. A test that uses Classifier must not
    // release it as well, and handles derived from it, such as that of the member cc, must not be
    // used after the Classifier goes out of scope.
    HArray h;
    explicit Classifier(const std::string& file) {
        HArray name = HArray::str(file);
        h = one(call("A/cv::CascadeClassifier@[std::string]ConstRef", {&name}));
    }
    ~Classifier() { release("cv::CascadeClassifier", h); }
};

// Every class whose keys this file accounts for is named here, the pointer and adaptor classes as
// separate entries. The detector interface of the tracker has a pointer entry but no BasePtr
// entry, because it has no adaptor.
TEST_F(Cascade, EveryKeyOfTheseClassesIsServed) {
    const std::set<std::string> classes = {
        "cv::BaseCascadeClassifier", "cv::Ptr<cv::BaseCascadeClassifier>", "BasePtr<cv::BaseCascadeClassifier>",
        "cv::BaseCascadeClassifier::MaskGenerator", "cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>",
        "BasePtr<cv::BaseCascadeClassifier::MaskGenerator>", "cv::CascadeClassifier", "cv::DetectionBasedTracker",
        "cv::DetectionBasedTracker::Parameters", "cv::DetectionBasedTracker::ExtObject",
        "cv::DetectionBasedTracker::IDetector", "cv::Ptr<cv::DetectionBasedTracker::IDetector>", "cv::SimilarRects",
        "cv::DefaultDeleter<CvHaarClassifierCascade>"};
    const served::Coverage c = served::coverage(classes);
    // The exact count stops the next check from passing on nothing: if no key were found for these
    // classes, the missing list would be empty too. Adding or removing a key of a listed class
    // means changing this number.
    EXPECT_EQ(c.keys, 119u);
    EXPECT_TRUE(c.missing.empty()) << c.missing.size() << " keys not served:" << c.list();
}

// A drawn face (light oval, dark eyes and mouth) that both frontal-face
// cascades find, so that the comparisons below compare detections.
cv::Mat drawnFace() {
    // The shapes are painted back to front, so the oval must come before the features that
    // overwrite it. It is centred at (60, 62) with half axes 34 and 44, and so covers x 26 to 94
    // and y 18 to 106. That leaves background on all sides and keeps the face within the 20 to 110
    // pixel size limits used below.
    cv::Mat m(120, 120, CV_8UC1, cv::Scalar(90));
    cv::ellipse(m, cv::Point(60, 62), cv::Size(34, 44), 0, 0, 360, cv::Scalar(200), cv::FILLED);
    cv::ellipse(m, cv::Point(46, 52), cv::Size(8, 4), 0, 0, 360, cv::Scalar(30), cv::FILLED);
    // The eyes mirror each other about the centre line of the face at x = 60: 46 is 14 to the left
    // and 74 is 14 to the right.
    cv::ellipse(m, cv::Point(74, 52), cv::Size(8, 4), 0, 0, 360, cv::Scalar(30), cv::FILLED);
    cv::rectangle(m, cv::Rect(56, 58, 8, 18), cv::Scalar(170), cv::FILLED);
    cv::ellipse(m, cv::Point(60, 86), cv::Size(14, 5), 0, 0, 360, cv::Scalar(60), cv::FILLED);
    // The blur softens the hard edges of the drawn shapes. It has to come last, since a shape
    // painted afterwards would keep its sharp outline.
    cv::GaussianBlur(m, m, cv::Size(5, 5), 2);
    return m;
}

// Every detection form of the classifier and of its detector interface, with
// Haar and LBP cascades, each given every accepted number of inputs that
// matters: the omitted ones take the declared defaults.
TEST_F(Cascade, DetectionsMatchTheLibrary) {
    // cv::_InputArray refers to the matrix and does not copy its pixels, so the image stays a
    // named local that lives as long as the calls that read it.
    const cv::Mat image = drawnFace();
    cv::_InputArray in(image);
    HArray hin = o.in(in);
    const double scale = 1.1;
    // One neighbour differs from the library's default of 3, while the scale of 1.1 equals its
    // default. A call that ignored the neighbours input and used the default would therefore ask
    // the library for a different grouping than the direct call does.
    const int neighbours = 1;
    cv::Size minSize(20, 20), maxSize(110, 110);
    // The Boolean is given as 2 and not 1, so that the third form shows that any nonzero word, and
    // not just the value 1, counts as true.
    HArray hscale = f64(scale), hn = i64(neighbours), hflags = i64(0), hmin = o.value(minSize),
           hmax = o.value(maxSize), yes = i64(2);
    for (const std::string& file : {kFace, kLbp}) {
        Classifier cc(file);
        // The reference classifier is loaded separately from the same file and shares no state
        // with the one behind the handle. Equal results thus come from equal inputs, not from a
        // common object.
        cv::CascadeClassifier direct(file);
        // Both handles alias what cc owns: the first its pointer member, the second the detector
        // behind that pointer. Neither is released here, and both lose their meaning when cc is
        // destroyed at the end of the round.
        HArray hm = one(call("DM/?get/cv::CascadeClassifier/cc", {&cc.h}));
        HArray base = one(call(kBaseGetPtr, {&hm}));
        for (HArray* self : {&cc.h, &base}) {
            // The loop runs over the addresses of the two handles, so comparing addresses tells
            // which one is in use and which family of keys fits it.
            const bool viaBase = self == &base;
            const std::string& k1 = viaBase ? kBaseDetect1 : kDetect1;
            const std::string& k2 = viaBase ? kBaseDetect2 : kDetect2;
            const std::string& k3 = viaBase ? kBaseDetect3 : kDetect3;
            // The interface's detection forms declare no defaults.
            for (int inputs : viaBase ? std::vector<int>{8} : std::vector<int>{3, 5, 8}) {
                SCOPED_TRACE(file + (viaBase ? " base" : "") + " form 1, inputs " + std::to_string(inputs));
                HArray objects = newArray("cv::Rect_<int>");
                // The dimensions are noted before the call because detection changes the length of
                // the vector behind the container, and the check further down needs the value from
                // before that change.
                const auto before = readContainer(objects).dimensions;
                std::vector<const HArray*> args = {self, &hin, &objects, &hscale, &hn, &hflags, &hmin, &hmax};
                // The list is built in full and then cut from the end, because optional parameters
                // can be left out just from the right. Three inputs keep the object, image and
                // rectangles; five add the scale and the neighbours; eight is the full form. The
                // branches below call the library with the same cut.
                args.resize(static_cast<std::size_t>(inputs));
                expectSilent(call(k1, args));
                std::vector<cv::Rect> expected;
                if (inputs == 3)
                    direct.detectMultiScale(image, expected);
                else if (inputs == 5)
                    direct.detectMultiScale(image, expected, scale, neighbours);
                else
                    direct.detectMultiScale(image, expected, scale, neighbours, 0, minSize, maxSize);
                // Two empty results would compare equal even if nothing had been detected, so the
                // expected list must hold something before the comparison means anything.
                EXPECT_FALSE(expected.empty());
                EXPECT_EQ(vectorOf<cv::Rect>(objects), expected);
                // The length key must report the size of the vector as the library left it, in
                // contrast to the dimensions in the host's own container, which are checked next.
                EXPECT_EQ(arrayLength("cv::Rect_<int>", objects), static_cast<long long>(expected.size()));
                // The container the host holds keeps its old length.
                EXPECT_EQ(readContainer(objects).dimensions, before);
                deleteArray("cv::Rect_<int>", objects);
            }
            SCOPED_TRACE(file + (viaBase ? " base" : "") + " forms 2 and 3");
            // Numbers of detections.
            HArray objects = newArray("cv::Rect_<int>"), counts = newArray("int"), levels = newArray("int"),
                   weights = newArray("double");
            std::vector<cv::Rect> r;
            std::vector<int> n;
            // Six inputs leave out the flags and both sizes. The classifier fills in its defaults
            // for them; the interface requires all nine, so the same call does nothing there and
            // its vectors are first filled by the full call below.
            if (!viaBase) {
                expectSilent(call(k2, {self, &hin, &objects, &counts, &hscale, &hn}));
                direct.detectMultiScale(image, r, n, scale, neighbours);
                EXPECT_FALSE(r.empty());
                EXPECT_EQ(vectorOf<cv::Rect>(objects), r);
                EXPECT_EQ(vectorOf<int>(counts), n);
            } else {
                expectSilent(call(k2, {self, &hin, &objects, &counts, &hscale, &hn}));  // too few: nothing runs
            }
            // For the classifier, the vectors still hold the results of the previous call.
            // Equality with the library's lists therefore also shows that a second call replaces
            // the contents and does not append to them.
            expectSilent(call(k2, {self, &hin, &objects, &counts, &hscale, &hn, &hflags, &hmin, &hmax}));
            direct.detectMultiScale(image, r, n, scale, neighbours, 0, minSize, maxSize);
            EXPECT_EQ(vectorOf<cv::Rect>(objects), r);
            EXPECT_EQ(vectorOf<int>(counts), n);
            if (!viaBase) {
                // With four inputs the scale and the neighbours are defaulted too, so grouping
                // goes back from 1 neighbour to the library's 3 and the vectors are overwritten
                // once more.
                expectSilent(call(k2, {self, &hin, &objects, &counts}));
                direct.detectMultiScale(image, r, n);
                EXPECT_EQ(vectorOf<cv::Rect>(objects), r);
                EXPECT_EQ(vectorOf<int>(counts), n);
            }
            // Reject levels and weights, asked for with a Boolean of 2.
            expectSilent(call(k3, {self, &hin, &objects, &levels, &weights, &hscale, &hn, &hflags, &hmin, &hmax, &yes}));
            std::vector<int> l;
            std::vector<double> w;
            // The library is given a plain true where the key was given 2, so equal levels and
            // weights show that the word was read as true. The rectangles go into r again and
            // replace the list left by form 2.
            direct.detectMultiScale(image, r, l, w, scale, neighbours, 0, minSize, maxSize, true);
            EXPECT_FALSE(w.empty());
            EXPECT_EQ(vectorOf<cv::Rect>(objects), r);
            EXPECT_EQ(vectorOf<int>(levels), l);
            EXPECT_EQ(vectorOf<double>(weights), w);
            if (!viaBase) {
                // Without reject levels the classifier of this library version
                // requires as many levels as objects, and fills none: its own error.
                expectError(call(k3, {self, &hin, &objects, &levels, &weights}), kStd, "a->size() == n");
                EXPECT_THROW(direct.detectMultiScale(image, r, l, w), cv::Exception);
            }
            // The arrays are made anew for the classifier and for its interface, so they are
            // deleted at the end of each pass and not after the outer loop.
            for (auto* a : {&counts, &levels}) deleteArray("int", *a);
            deleteArray("double", weights);
            deleteArray("cv::Rect_<int>", objects);
        }
    }
}

TEST_F(Cascade, DetectionArgumentsAreChecked) {
    Classifier cc(kFace);
    // This image serves argument checks alone and no detection result is compared, so plain noise
    // is enough and no face is needed.
    const cv::Mat image = noise(60, 60, CV_8UC1);
    cv::_InputArray in(image);
    // Without dimensions newArray gives a container backed by a vector, which the library can
    // resize. With dimensions {2, 2} it gives a plain buffer, which the detection key must reject
    // as an output.
    HArray hin = o.in(in), objects = newArray("cv::Rect_<int>"), buffer = newArray("cv::Rect_<int>", {2, 2});
    HArray small = f64(1.0), hn = i64(3);
    // Two inputs lack the rectangles, which have no default, and nine are one more than the form
    // takes. Both calls end quietly. The second holds a scale of 1.0 and integers in the places of
    // the sizes, so its silence shows that the number of inputs is judged before any of them is
    // used.
    expectSilent(call(kDetect1, {&cc.h, &hin}));
    expectSilent(call(kDetect1, {&cc.h, &hin, &objects, &small, &hn, &hn, &hn, &hn, &hn}));
    // A raw buffer has no vector for the library to fill.
    expectError(call(kDetect1, {&cc.h, &hin, &buffer}), kInterface, errors::kContainerMismatch);
    // The library's own checks.
    expectError(call(kDetect1, {&cc.h, &hin, &objects, &small}), kStd, "scaleFactor > 1");
    HArray empty = one(call("A/cv::CascadeClassifier", {}));
    // A classifier built without a file is valid but holds no cascade. It reports itself as empty,
    // and the detection that follows is stopped by the library's own assertion.
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/empty#[bool]", {&empty})).scalarValue<long long>(), 1);
    expectError(call(kDetect1, {&empty, &hin, &objects}), kStd, "!empty()");
    // The image handle stands in the place of the classifier. Its class identifier does not fit,
    // so the call is refused before the address could be treated as a classifier.
    expectError(call(kDetect1, {&hin, &hin, &objects}), kInterface, kAccessViolation);
    HArray dbl = f64(3);
    // A double is not accepted for the integer neighbours, even though 3.0 is a whole number. The
    // scale of 1.0 in the same call would fail the library's check as well, so getting the
    // conversion error shows that all given inputs are converted before the library is called.
    expectError(call(kDetect1, {&cc.h, &hin, &objects, &small, &dbl}), kHostError, "Can't convert");
    release("cv::CascadeClassifier", empty);
    deleteArray("cv::Rect_<int>", buffer);
    deleteArray("cv::Rect_<int>", objects);
}

// Crash guard: a scale factor that jumps the 24-pixel window past the int
// range in one step makes the library's scale loop run forever; one just
// below that is the library's (and finds nothing).
TEST_F(Cascade, ScaleFactorsThatNeverEndTheScaleLoopAreRefused) {
    Classifier cc(kFace);
    cv::CascadeClassifier direct(kFace);
    HArray hm = one(call("DM/?get/cv::CascadeClassifier/cc", {&cc.h}));
    HArray base = one(call(kBaseGetPtr, {&hm}));
    const cv::Mat image = drawnFace();
    cv::_InputArray in(image);
    // A zero size is the library's default for both limits, meaning no limit of the caller's own.
    // The large one, 1073741824 in each direction, lets the last call of this test set a maxSize
    // that its scaled window does not reach.
    cv::Size zero, large(1 << 30, 1 << 30);
    HArray hin = o.in(in), objects = newArray("cv::Rect_<int>"), counts = newArray("int"),
           levels = newArray("int"), weights = newArray("double"), n = i64(3), flags = i64(0), hz = o.value(zero),
           no = i64(0);
    // The smallest factor is just over the limit: 24 * 9e7 = 2160000000, while the largest int is
    // 2147483647. The huge finite value and infinity must be refused on the same grounds.
    for (double factor : {9e7, 1e300, static_cast<double>(INFINITY)}) {
        SCOPED_TRACE(factor);
        HArray hs = f64(factor);
        for (HArray* self : {&cc.h, &base}) {
            const bool viaBase = self == &base;
            // Each of the three forms is tried through the classifier and through its interface,
            // since all six keys lead to the same scale loop and each needs the guard. An
            // unguarded key would show up as a test that hangs, not as a failed comparison.
            expectError(call(viaBase ? kBaseDetect1 : kDetect1, {self, &hin, &objects, &hs, &n, &flags, &hz, &hz}),
                        kInterface, kInvalidArgument);
            expectError(
                call(viaBase ? kBaseDetect2 : kDetect2, {self, &hin, &objects, &counts, &hs, &n, &flags, &hz, &hz}),
                kInterface, kInvalidArgument);
            expectError(call(viaBase ? kBaseDetect3 : kDetect3,
                             {self, &hin, &objects, &levels, &weights, &hs, &n, &flags, &hz, &hz, &no}),
                        kInterface, kInvalidArgument);
        }
        // The whole report is compared, so the window size in it is read from the loaded cascade
        // and the image size from the matrix instead of being written out. The factor is formatted
        // with %g, which turns 9e7 into 9e+07. This call gives just the scale, so the guard must
        // also hold when the size limits are defaulted.
        const cv::Size window = direct.getOriginalWindowSize();
        reasons::expectReport(
            call(kDetect1, {&cc.h, &hin, &objects, &hs}), kInterface,
            reasons::text("InvalidArgument: scaleFactor %g scales the cascade's %dx%d window past the int range in both "
                          "extents before it outgrows the %dx%d image (or maxSize): the scaled window rounds to INT_MIN "
                          "and the scale loop never ends",
                          factor, window.width, window.height, image.cols, image.rows));
    }
    // The window passes the image before the int range: the loop ends.
    HArray below = f64(8.9e7), large8 = f64(1e6), hl = o.value(large);
    // vectorOf gives access to the vector itself, so a stale rectangle can be planted in it.
    // Without that, a call that left the container untouched would pass, because the expected list
    // is empty.
    vectorOf<cv::Rect>(objects) = {cv::Rect(1, 2, 3, 4)};
    // Here 24 * 8.9e7 = 2136000000 still fits in an int. The window of the second step is
    // therefore a true, huge size that exceeds the 120 pixel image, and the loop stops.
    expectSilent(call(kDetect1, {&cc.h, &hin, &objects, &below}));
    std::vector<cv::Rect> expected;
    direct.detectMultiScale(image, expected, 8.9e7);
    EXPECT_EQ(vectorOf<cv::Rect>(objects), expected);
    // At 1e6 the second window is 24000000 pixels wide, below the maxSize of 1073741824 but far
    // above the image. The image alone must then be enough to end the loop, and the guard must not
    // refuse the call merely because maxSize is large.
    expectSilent(call(kDetect1, {&cc.h, &hin, &objects, &large8, &n, &flags, &hz, &hl}));
    // A scale factor of at most 1 is the library's to refuse.
    HArray nan = f64(NAN);
    // NaN makes every ordered comparison false, so the condition scaleFactor > 1 fails in the
    // library. The guard against endless loops has to let NaN through for this error to appear.
    expectError(call(kDetect1, {&cc.h, &hin, &objects, &nan}), kStd, "scaleFactor > 1");
    for (HArray* a : {&counts, &levels}) deleteArray("int", *a);
    deleteArray("double", weights);
    deleteArray("cv::Rect_<int>", objects);
}

TEST_F(Cascade, ClassifierQueriesAndMember) {
    // The LBP cascade is used because its feature type is 1, while Haar is 0 in the library. A
    // result that was just left at zero would not match.
    Classifier cc(kLbp);
    cv::CascadeClassifier direct(kLbp);
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/getFeatureType#[int]", {&cc.h})).scalarValue<long long>(),
              direct.getFeatureType());
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/isOldFormatCascade#[bool]", {&cc.h})).scalarValue<long long>(), 0);
    HArray size = one(call("MF/cv::CascadeClassifier/getOriginalWindowSize#[cv::Size_<int>]", {&cc.h}));
    const auto sf = readHandle(size);
    EXPECT_EQ(sf.classID, classid::of<cv::Size_<int>>);
    // The size is returned by value, so the handle owns a new object and has a holder. It must be
    // released, unlike the handles of members further down.
    EXPECT_NE(sf.sharedPtrAddress, 0u);
    EXPECT_EQ(*reinterpret_cast<cv::Size*>(sf.address), direct.getOriginalWindowSize());
    release("cv::Size_<int>", size);

    // The member cc, its detector and the interface keys.
    const auto member = readHandle(one(call("DM/?get/cv::CascadeClassifier/cc", {&cc.h})));
    // The fields are the address, the class, the holder's address and the holder's class. The
    // address equals that of the classifier because cc is its first data member, so just the class
    // identifier tells the two handles apart. A holder address of 0 marks a handle that owns
    // nothing, while the holder's class is still filled in as the class identifier plus 1.
    EXPECT_EQ(member, (testhost::HandleFields{readHandle(cc.h).address, classid::of<cv::Ptr<cv::BaseCascadeClassifier>>,
                                              0, classid::of<cv::Ptr<cv::BaseCascadeClassifier>> + 1}));
    HArray hm = one(call("DM/?get/cv::CascadeClassifier/cc", {&cc.h}));
    HArray base = one(call(kBaseGetPtr, {&hm}));
    EXPECT_EQ(readHandle(base).classID, classid::of<cv::BaseCascadeClassifier>);
    EXPECT_EQ(readHandle(base).sharedPtrAddress, 0u);
    EXPECT_EQ(one(call("MF/cv::BaseCascadeClassifier/getFeatureType#[int]", {&base})).scalarValue<long long>(),
              direct.getFeatureType());
    const cv::Mat image = noise(80, 80, CV_8UC1, 5);
    cv::_InputArray in(image);
    cv::Size zero;
    // With zero neighbours the library does not group its candidates, so the raw hits are what the
    // two lists compare.
    HArray hin = o.in(in), objects = newArray("cv::Rect_<int>"), scale = f64(1.1), n = i64(0), flags = i64(0),
           hz = o.value(zero);
    expectSilent(call(kBaseDetect1, {&base, &hin, &objects, &scale, &n, &flags, &hz, &hz}));
    std::vector<cv::Rect> expected;
    // The call goes through the member cc of the reference classifier, so both sides use the
    // detector interface directly. All arguments are written out, since that interface declares no
    // defaults.
    direct.cc->detectMultiScale(image, expected, 1.1, 0, 0, cv::Size(), cv::Size());
    EXPECT_EQ(vectorOf<cv::Rect>(objects), expected);
    // Three inputs are too few for the interface key, and the call ends without an error. The next
    // call has the full number but passes the classifier in place of its detector, and it is
    // refused by class.
    expectSilent(call(kBaseDetect1, {&base, &hin, &objects}));
    expectError(call(kBaseDetect1, {&cc.h, &hin, &objects, &scale, &n, &flags, &hz, &hz}), kInterface,
                kAccessViolation);
    deleteArray("cv::Rect_<int>", objects);

    // A pointer copied from the member outlives the classifier's own reset.
    HArray own = one(call("A/cv::Ptr<cv::BaseCascadeClassifier>@[cv::Ptr<cv::BaseCascadeClassifier>]ConstRef", {&hm}));
    // The order matters. The copy in own is made first and shares the detector, and the reset then
    // works through the member handle on the classifier's own pointer. The classifier becomes
    // empty while own still holds the detector, and setting the member from own brings the cascade
    // back.
    expectSilent(call("MF/cv::Ptr<cv::BaseCascadeClassifier>/reset#[void]", {&hm}));
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/empty#[bool]", {&cc.h})).scalarValue<long long>(), 1);
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::BaseCascadeClassifier>/empty#[bool]", {&own})).scalarValue<long long>(), 0);
    expectSilent(call("DM/?set/cv::CascadeClassifier/cc", {&cc.h, &own}));
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/empty#[bool]", {&cc.h})).scalarValue<long long>(), 0);
    // The handle of the classifier carries the same address as its member cc, so an address alone
    // would look right here. The class identifier has to be what refuses it.
    expectError(call("DM/?set/cv::CascadeClassifier/cc", {&cc.h, &cc.h}), kInterface, kAccessViolation);
    release("cv::Ptr<cv::BaseCascadeClassifier>", own);

    // The mask generator: none is set, the handle still owns its pointer.
    HArray gen = one(call("MF/cv::CascadeClassifier/getMaskGenerator#[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]", {&cc.h}));
    EXPECT_EQ(readHandle(gen).classID, classid::of<cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>>);
    EXPECT_NE(readHandle(gen).sharedPtrAddress, 0u);
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>/empty#[bool]", {&gen})).scalarValue<long long>(), 1);
    expectSilent(call("MF/cv::CascadeClassifier/setMaskGenerator@[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]ConstRef#[void]", {&cc.h, &gen}));
    release("cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>", gen);

    // Copies share the detector and survive the source.
    HArray copy = one(call("A/cv::CascadeClassifier@[cv::CascadeClassifier]ConstRef", {&cc.h}));
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/empty#[bool]", {&copy})).scalarValue<long long>(), 0);
    release("cv::CascadeClassifier", copy);
    // This handle copies the address and holder of the live classifier but gives the plain class
    // identifier as the holder's class, where a genuine one has that identifier plus 1. The
    // release must refuse it without touching the holder, because cc still releases the same
    // holder when the test ends.
    HArray wrong = testhost::makeHandle({readHandle(cc.h).address, classid::of<cv::CascadeClassifier>,
                                         readHandle(cc.h).sharedPtrAddress, classid::of<cv::CascadeClassifier>});
    expectError(call("D/cv::CascadeClassifier", {&wrong}), kInterface, kAccessViolation);
}

// Crash guard: a classifier whose load failed has no feature evaluator.
TEST_F(Cascade, FeatureTypeOfAnUnloadedClassifierIsRefused) {
    // The classifier starts with a good cascade, so the failed load below is what leaves it empty.
    // The load goes through the interface handle, which stays valid throughout because the
    // detector object remains and just its contents change.
    Classifier cc(kFace);
    HArray hm = one(call("DM/?get/cv::CascadeClassifier/cc", {&cc.h}));
    HArray base = one(call(kBaseGetPtr, {&hm}));
    HArray missing = HArray::str("/nonexistent/cascade.xml");
    EXPECT_EQ(one(call("MF/cv::BaseCascadeClassifier/load@[std::string]ConstRef#[bool]", {&base, &missing})).scalarValue<long long>(), 0);
    EXPECT_EQ(one(call("MF/cv::BaseCascadeClassifier/empty#[bool]", {&base})).scalarValue<long long>(), 1);
    reasons::expectReport(call("MF/cv::BaseCascadeClassifier/getFeatureType#[int]", {&base}), kInterface,
                          "InvalidArgument: the classifier (input 0) holds no cascade, and so no feature evaluator for "
                          "getFeatureType to read");
    HArray file = HArray::str(kLbp);
    // A refused query must not leave the detector unusable. Loading the LBP file into the same
    // object succeeds, and the feature type is then that of LBP and not of the Haar cascade it
    // first held.
    EXPECT_EQ(one(call("MF/cv::BaseCascadeClassifier/load@[std::string]ConstRef#[bool]", {&base, &file})).scalarValue<long long>(), 1);
    EXPECT_EQ(one(call("MF/cv::BaseCascadeClassifier/getFeatureType#[int]", {&base})).scalarValue<long long>(),
              cv::CascadeClassifier(kLbp).getFeatureType());
    // The classifier itself asserts a loaded cascade.
    HArray empty = one(call("A/cv::CascadeClassifier", {}));
    expectError(call("MF/cv::CascadeClassifier/getFeatureType#[int]", {&empty}), kStd, "!empty()");
    release("cv::CascadeClassifier", empty);
    // An empty pointer gives a null classifier, which the keys refuse.
    HArray ptr = one(call("A/cv::Ptr<cv::BaseCascadeClassifier>", {}));
    // The adaptor does not refuse an empty pointer. It returns a handle with address 0 and the
    // usual class and holder fields, and the error comes when that handle is used as a detector.
    HArray none = one(call(kBaseGetPtr, {&ptr}));
    EXPECT_EQ(readHandle(none), (testhost::HandleFields{0, classid::of<cv::BaseCascadeClassifier>, 0,
                                                        classid::of<cv::BaseCascadeClassifier> + 1}));
    EXPECT_EQ(call("MF/cv::BaseCascadeClassifier/empty#[bool]", {&none}).errorCalls, 1);
    release("cv::Ptr<cv::BaseCascadeClassifier>", ptr);
}

// A release of a handle without holder releases nothing: the cc member handle
// aliases the classifier's own first member and the adaptor's handle the
// detector that pointer shares, so deleting either would free what the
// classifier still owns. The handle's identifier is still checked.
TEST_F(Cascade, ReleasingAHandleWithoutHolderReleasesNothing) {
    Classifier cc(kFace);
    cv::CascadeClassifier direct(kFace);
    HArray hm = one(call("DM/?get/cv::CascadeClassifier/cc", {&cc.h}));
    HArray base = one(call(kBaseGetPtr, {&hm}));
    // A handle written with the classifier's real address but no holder looks like one that merely
    // refers to it. If its release deleted the object, the destructor of cc would release the same
    // classifier a second time.
    const HArray alias = testhost::makeHandle(
        {readHandle(cc.h).address, classid::of<cv::CascadeClassifier>, 0, classid::of<cv::CascadeClassifier> + 1});
    release("cv::Ptr<cv::BaseCascadeClassifier>", hm);
    release("cv::BaseCascadeClassifier", base);
    release("cv::CascadeClassifier", alias);
    // The queries and the detection after the three releases touch the member pointer, the
    // detector and the classifier in turn. Each would read freed memory if one of the releases had
    // deleted its object.
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::BaseCascadeClassifier>/empty#[bool]", {&hm})).scalarValue<long long>(), 0);
    EXPECT_EQ(one(call("MF/cv::BaseCascadeClassifier/getFeatureType#[int]", {&base})).scalarValue<long long>(),
              direct.getFeatureType());
    const cv::Mat image = drawnFace();
    cv::_InputArray in(image);
    HArray hin = o.in(in), objects = newArray("cv::Rect_<int>");
    expectSilent(call(kDetect1, {&cc.h, &hin, &objects}));
    std::vector<cv::Rect> expected;
    direct.detectMultiScale(image, expected);
    EXPECT_EQ(vectorOf<cv::Rect>(objects), expected);
    deleteArray("cv::Rect_<int>", objects);
    // Handles without holder of another class are refused.
    for (const char* cls : {"cv::Ptr<cv::BaseCascadeClassifier>", "cv::BaseCascadeClassifier", "cv::CascadeClassifier"}) {
        SCOPED_TRACE(cls);
        // The address is real and the holder is absent, so nothing would be freed in any case. The
        // release is still refused because the handle names cv::Mat, which is none of the three
        // classes tried.
        HArray foreign =
            testhost::makeHandle({readHandle(hm).address, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1});
        expectError(call(std::string("D/") + cls, {&foreign}), kInterface, kAccessViolation);
    }
    // A handle of address 0 designates nothing to release.
    HArray none =
        testhost::makeHandle({0, classid::of<cv::CascadeClassifier>, 0, classid::of<cv::CascadeClassifier> + 1});
    release("cv::CascadeClassifier", none);
}

TEST_F(Cascade, LoadReadAndConvert) {
    HArray empty = one(call("A/cv::CascadeClassifier", {}));
    HArray file = HArray::str(kFace), missing = HArray::str("/nonexistent.xml");
    // A failed load returns 0 without raising an error and leaves the object fit for another try,
    // which the next call makes with the real file.
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/load@[std::string]ConstRef#[bool]", {&empty, &missing})).scalarValue<long long>(), 0);
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/load@[std::string]ConstRef#[bool]", {&empty, &file})).scalarValue<long long>(), 1);
    HArray lbp = HArray::str(kLbp), reading = i64(cv::FileStorage::READ);
    HArray fs = o.construct("cv::FileStorage", "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&lbp, &reading});
    // A file node refers into the storage it came from, so the storage has to stay open until read
    // has finished with the node.
    HArray hnode = o.make<cv::FileNode>("cv::FileNode", made::at<cv::FileStorage>(fs).getFirstTopLevelNode());
    // The classifier held the Haar cascade until here. Reading the LBP node replaces it, and the
    // feature type checked next shows that the new content is in use.
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/read@[cv::FileNode]ConstRef#[bool]", {&empty, &hnode})).scalarValue<long long>(), 1);
    EXPECT_EQ(one(call("MF/cv::CascadeClassifier/getFeatureType#[int]", {&empty})).scalarValue<long long>(),
              cv::CascadeClassifier(kLbp).getFeatureType());
    const char* convert = "MF/static/cv::CascadeClassifier/convert@[std::string]ConstRef,[std::string]ConstRef#[bool]";
    // The scratch file supplies an output path for convert and is kept as a named local so that it
    // lasts through both conversions below.
    const scratch::File converted("converted.xml");
    const std::string out = converted.path;
    HArray hout = HArray::str(out);
    // The input does not exist, and the library's own return value for the same arguments is taken
    // as the expected one. A bool reaches the host as an integer, hence the 1 or 0.
    EXPECT_EQ(one(call(convert, {&missing, &hout})).scalarValue<long long>(), cv::CascadeClassifier::convert("/nonexistent.xml", out) ? 1 : 0);
    // The constructor without parameters is given one input and the one with a file name is given
    // none. Neither count fits, so both calls end quietly and there is no handle to release.
    expectSilent(call("A/cv::CascadeClassifier", {&file}));
    expectSilent(call("A/cv::CascadeClassifier@[std::string]ConstRef", {}));
    release("cv::CascadeClassifier", empty);
}

// A mask generator of the test's own, reached through its shared pointer.
struct HalfMask : cv::BaseCascadeClassifier::MaskGenerator {
    // The counter records that a call really reached this object, since initializeMask has no
    // result that could be compared.
    int initialised = 0;
    // The mask depends on nothing but the size of the source, so the test can call the method
    // itself and expect equal values from the key.
    cv::Mat generateMask(const cv::Mat& src) override { return cv::Mat(src.size(), CV_8U, cv::Scalar(128)); }
    void initializeMask(const cv::Mat&) override { ++initialised; }
};

TEST_F(Cascade, MaskGeneratorThroughItsPointer) {
    auto generator = cv::makePtr<HalfMask>();
    auto [hp, ptr] = o.object<cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>>(
        "cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>", generator);
    HArray own = one(call("A/cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>@[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]ConstRef", {&hp}));
    // Three pointers share the generator at this moment: the local one, the one behind hp and the
    // copy behind own. A copy constructor that took the raw pointer instead of sharing would leave
    // the count at 2.
    EXPECT_EQ(ptr.use_count(), 3);
    HArray g = one(call("MF/static/BasePtr<cv::BaseCascadeClassifier::MaskGenerator>/getBasePtr@[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]#[cv::BaseCascadeClassifier::MaskGenerator]Ptr", {&own}));
    // The expected address is that of the MaskGenerator part of the object, obtained by a cast to
    // the base class, because that is the type the handle names.
    EXPECT_EQ(readHandle(g),
              (testhost::HandleFields{reinterpret_cast<std::uint64_t>(
                                          static_cast<cv::BaseCascadeClassifier::MaskGenerator*>(generator.get())),
                                      classid::of<cv::BaseCascadeClassifier::MaskGenerator>, 0,
                                      classid::of<cv::BaseCascadeClassifier::MaskGenerator> + 1}));
    cv::Mat src = noise(5, 7, CV_8UC1);
    // The second matrix is a cv::Mat_<float>, which derives from cv::Mat. It is passed to
    // initializeMask below to show that a handle of the derived class is accepted where the base
    // is declared.
    HArray hs = o.value(src), ht = o.make<cv::Mat_<float>>("cv::Mat_<float>", cv::Mat_<float>(3, 3, 1.f));
    HArray mask = one(call("MF/cv::BaseCascadeClassifier::MaskGenerator/generateMask@[cv::Mat]ConstRef#[cv::Mat]", {&g, &hs}));
    const auto mf = readHandle(mask);
    EXPECT_EQ(mf.classID, classid::of<cv::Mat>);
    // The mask comes back by value, so its handle owns a matrix and is released after the
    // comparison.
    EXPECT_NE(mf.sharedPtrAddress, 0u);
    EXPECT_TRUE(sameValues(*reinterpret_cast<cv::Mat*>(mf.address), generator->generateMask(src)));
    release("cv::Mat", mask);
    expectSilent(call("MF/cv::BaseCascadeClassifier::MaskGenerator/initializeMask@[cv::Mat]ConstRef#[void]", {&g, &ht}));
    EXPECT_EQ(generator->initialised, 1);
    // Without the source matrix the call ends quietly. The call after it has the right number of
    // inputs but gives the pointer in place of the generator it points to, and that is refused.
    expectSilent(call("MF/cv::BaseCascadeClassifier::MaskGenerator/generateMask@[cv::Mat]ConstRef#[cv::Mat]", {&g}));
    expectError(
        call("MF/cv::BaseCascadeClassifier::MaskGenerator/generateMask@[cv::Mat]ConstRef#[cv::Mat]", {&own, &hs}),
        kInterface, kAccessViolation);
    // The classifier interface refuses the generator itself in place of its pointer.
    Classifier cc(kFace);
    HArray hm = one(call("DM/?get/cv::CascadeClassifier/cc", {&cc.h}));
    HArray base = one(call(kBaseGetPtr, {&hm}));
    const char* set = "MF/cv::BaseCascadeClassifier/setMaskGenerator@[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]ConstRef#[void]";
    expectError(call(set, {&base, &g}), kInterface, kAccessViolation);
    // The pointer in own is accepted where the bare generator was not. Reading it back must lead
    // to the same generator address, which shows that the classifier shares the object instead of
    // holding a duplicate.
    expectSilent(call(set, {&base, &own}));
    HArray back = one(call("MF/cv::BaseCascadeClassifier/getMaskGenerator#[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]", {&base}));
    EXPECT_EQ(readHandle(one(call("MF/static/BasePtr<cv::BaseCascadeClassifier::MaskGenerator>/getBasePtr@[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]#[cv::BaseCascadeClassifier::MaskGenerator]Ptr", {&back}))).address,
              readHandle(g).address);
    // Both handles own just a pointer, so releasing them lowers the use count. The generator
    // itself lives on through the classifier and the local pointer.
    release("cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>", back);
    release("cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>", own);
}

// The library's face-detection mask generator is an empty pointer in this
// build: the factory key hands out an owning handle of an empty pointer, its
// adaptor a null generator that the generator keys refuse, and a classifier
// given it detects as the library's does.
TEST_F(Cascade, FaceDetectionMaskGeneratorIsAnEmptyPointerHere) {
    const char* factory = "F/cv::createFaceDetectionMaskGenerator#[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]";
    // The library's own factory supplies the expected value, so the checks on emptiness follow
    // what the library returns instead of a fixed answer.
    const cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator> expected = cv::createFaceDetectionMaskGenerator();
    HArray gen = one(call(factory, {}));
    const auto g = readHandle(gen);
    EXPECT_EQ(g.classID, classid::of<cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>>);
    EXPECT_NE(g.sharedPtrAddress, 0u);
    EXPECT_EQ(g.sharedPtrClassID, classid::of<cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>> + 1);
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>/empty#[bool]", {&gen})).scalarValue<long long>(),
              expected.empty() ? 1 : 0);
    HArray object = one(call("MF/static/BasePtr<cv::BaseCascadeClassifier::MaskGenerator>/getBasePtr@[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]#[cv::BaseCascadeClassifier::MaskGenerator]Ptr", {&gen}));
    // For an empty pointer get() is null, so the handle from the adaptor must carry address 0.
    EXPECT_EQ(readHandle(object).address, reinterpret_cast<std::uint64_t>(expected.get()));
    const cv::Mat src = noise(4, 4, CV_8UC1);
    HArray hs = o.value(src);
    // The refusal is expected for a null generator alone, so the check depends on what the factory
    // returned.
    if (expected.empty()) {
        EXPECT_EQ(call("MF/cv::BaseCascadeClassifier::MaskGenerator/generateMask@[cv::Mat]ConstRef#[cv::Mat]", {&object, &hs}).errorCalls, 1);
    }
    // The factory takes no inputs, so a call with one is ignored without an error and gives
    // nothing to release.
    expectSilent(call(factory, {&gen}));
    Classifier cc(kFace);
    cv::CascadeClassifier direct(kFace);
    // The reference classifier is given the library's result and the other one the pointer from
    // the key. Both then detect under the same condition and their rectangles can be compared.
    direct.setMaskGenerator(expected);
    expectSilent(call("MF/cv::CascadeClassifier/setMaskGenerator@[cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>]ConstRef#[void]", {&cc.h, &gen}));
    const cv::Mat image = drawnFace();
    cv::_InputArray in(image);
    HArray hin = o.in(in), objects = newArray("cv::Rect_<int>");
    expectSilent(call(kDetect1, {&cc.h, &hin, &objects}));
    std::vector<cv::Rect> found;
    direct.detectMultiScale(image, found);
    EXPECT_EQ(vectorOf<cv::Rect>(objects), found);
    deleteArray("cv::Rect_<int>", objects);
    release("cv::Ptr<cv::BaseCascadeClassifier::MaskGenerator>", gen);
}

// ---- detection-based tracker -------------------------------------------------------

TEST_F(Cascade, TrackerNeedsATrackingDetector) {
    // Both detector pointers are empty, the second being a copy of the first, which shows that
    // copying an empty pointer works and stays empty.
    HArray main = one(call("A/cv::Ptr<cv::DetectionBasedTracker::IDetector>", {}));
    HArray tracking = one(call("A/cv::Ptr<cv::DetectionBasedTracker::IDetector>@[cv::Ptr<cv::DetectionBasedTracker::IDetector>]ConstRef", {&main}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::DetectionBasedTracker::IDetector>/empty#[bool]", {&tracking})).scalarValue<long long>(), 1);
    HArray params = one(call("A/cv::DetectionBasedTracker::Parameters", {}));
    const char* ctor = "A/cv::DetectionBasedTracker@[cv::Ptr<cv::DetectionBasedTracker::IDetector>],[cv::Ptr<cv::DetectionBasedTracker::IDetector>],[cv::DetectionBasedTracker::Parameters]ConstRef";
    // All three inputs convert, so the constructor really runs and the library's own assertion on
    // the tracking detector fails. With two inputs it is not reached, and with a pointer in place
    // of the parameters the class check comes first.
    expectError(call(ctor, {&main, &tracking, &params}), kStd, "trackingDetector");
    expectSilent(call(ctor, {&main, &tracking}));
    expectError(call(ctor, {&main, &tracking, &main}), kInterface, kAccessViolation);
    const char* fromShared = "A/cv::Ptr<cv::DetectionBasedTracker::IDetector>@[std::__1::shared_ptr<cv::DetectionBasedTracker::IDetector>]ConstRef";
    expectError(call(fromShared, {&params}), kInterface, kAccessViolation);
    // The address 0x1000 is a made-up number with no object behind it, so it must not be followed.
    // The holder address is 0, and its class is the identifier plus 2 instead of the plus 1 used
    // elsewhere. The constructor from a shared pointer goes by the holder, and with none present
    // it gives an empty pointer.
    HArray borrowedDetector = testhost::makeHandle({0x1000, classid::of<cv::DetectionBasedTracker::IDetector>, 0,
                                                    classid::of<cv::DetectionBasedTracker::IDetector> + 2});
    HArray fromHolder = one(call(fromShared, {&borrowedDetector}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::DetectionBasedTracker::IDetector>/empty#[bool]", {&fromHolder})).scalarValue<long long>(), 1);
    for (HArray* h : {&main, &tracking, &fromHolder}) release("cv::Ptr<cv::DetectionBasedTracker::IDetector>", *h);
    release("cv::DetectionBasedTracker::Parameters", params);
}

// A detector of the test's own: the cascade classifier.
struct CascadeDetector : cv::DetectionBasedTracker::IDetector {
    // Each detector loads its own Haar cascade when it is made. The scale, neighbours and sizes
    // used in detect are the members inherited from IDetector, so its setters decide how this
    // detector searches.
    cv::CascadeClassifier c{kFace};
    void detect(const cv::Mat& img, std::vector<cv::Rect>& objects) override {
        c.detectMultiScale(img, objects, scaleFactor, minNeighbours, 0, minObjSize, maxObjSize);
    }
};

TEST_F(Cascade, TrackerKeysOnATrackerOfTheTest) {
    const std::string detectorPtr = "cv::Ptr<cv::DetectionBasedTracker::IDetector>";
    // Each pointer gets a detector of its own, so the main and the tracking role do not share one
    // classifier's state.
    HArray mainDetector = o.make<cv::Ptr<cv::DetectionBasedTracker::IDetector>>(detectorPtr, cv::makePtr<CascadeDetector>());
    HArray trackingDetector = o.make<cv::Ptr<cv::DetectionBasedTracker::IDetector>>(detectorPtr, cv::makePtr<CascadeDetector>());
    HArray p = o.make("cv::DetectionBasedTracker::Parameters");
    HArray t = o.construct("cv::DetectionBasedTracker",
                           "A/cv::DetectionBasedTracker@[cv::Ptr<cv::DetectionBasedTracker::IDetector>],[cv::Ptr<cv::DetectionBasedTracker::IDetector>],[cv::DetectionBasedTracker::Parameters]ConstRef",
                           {&mainDetector, &trackingDetector, &p});
    // This is a reference to the very object behind the handle, which lets the test read the
    // tracker directly and see what the keys have changed.
    cv::DetectionBasedTracker& tracker = made::at<cv::DetectionBasedTracker>(t);
    // The library joins its worker thread on destruction, so the test runs and stops it.
    EXPECT_EQ(one(call("MF/cv::DetectionBasedTracker/run#[bool]", {&t})).scalarValue<long long>(), 1);
    const auto params = readHandle(one(call("MF/cv::DetectionBasedTracker/getParameters#[cv::DetectionBasedTracker::Parameters]ConstRef", {&t})));
    // The library returns its parameters by reference, so the handle gives the address inside the
    // tracker and has no holder. It is valid while the tracker lives.
    EXPECT_EQ(params, (testhost::HandleFields{reinterpret_cast<std::uint64_t>(&tracker.getParameters()),
                                              classid::of<cv::DetectionBasedTracker::Parameters>, 0,
                                              classid::of<cv::DetectionBasedTracker::Parameters> + 1}));
    HArray hp = testhost::makeHandle({params.address, classid::of<cv::DetectionBasedTracker::Parameters>, 0,
                                      classid::of<cv::DetectionBasedTracker::Parameters> + 1}),
           wide = i64(4294967301LL);
    // 4294967301 is 2^32 + 5. The field is an int and takes the low 32 bits, so it holds 5. The
    // write goes through the handle straight into the tracker's own parameters.
    expectSilent(call("DM/?set/cv::DetectionBasedTracker::Parameters/minDetectionPeriod", {&hp, &wide}));
    EXPECT_EQ(tracker.getParameters().minDetectionPeriod, 5);
    // The record is the tracker's own: releasing its handle releases nothing.
    release("cv::DetectionBasedTracker::Parameters", hp);
    EXPECT_EQ(tracker.getParameters().minDetectionPeriod, 5);
    HArray hb = o.value(cv::Rect(10, 10, 30, 30));
    const HArray added = one(call("MF/cv::DetectionBasedTracker/addObject@[cv::Rect_<int>]ConstRef#[int]", {&t, &hb}));
    // The library's int arrives on the host side widened to a 64-bit integer. Just the type is
    // checked, not which identifier the tracker chose.
    EXPECT_EQ(added.type(), testhost::typeCode<long long>());
    HArray objects = newArray("cv::Rect_<int>");
    expectSilent(call("MF/cv::DetectionBasedTracker/getObjects@[" + kVecRect + "]Ref#[void]", {&t, &objects}));
    // No frame has been processed, so what counts is agreement with the library's own answer, not
    // a certain number of objects.
    std::vector<cv::Rect> expected;
    tracker.getObjects(expected);
    EXPECT_EQ(vectorOf<cv::Rect>(objects), expected);
    HArray buffer = newArray("cv::Rect_<int>", {1, 2});
    // A container made with dimensions is a plain buffer with no vector to resize, so it is
    // refused here just as by the detection keys.
    expectError(call("MF/cv::DetectionBasedTracker/getObjects@[" + kVecRect + "]Ref#[void]", {&t, &buffer}), kInterface,
                errors::kContainerMismatch);
    HArray recordParams = one(call("A/cv::DetectionBasedTracker::Parameters", {}));
    EXPECT_EQ(one(call("MF/cv::DetectionBasedTracker/setParameters@[cv::DetectionBasedTracker::Parameters]ConstRef#[bool]", {&t, &recordParams})).scalarValue<long long>(), 1);
    // The period was 5 after the write above. Finding the default again shows that setParameters
    // took over the values of the new record.
    EXPECT_EQ(tracker.getParameters().minDetectionPeriod, cv::DetectionBasedTracker::Parameters().minDetectionPeriod);
    expectSilent(call("MF/cv::DetectionBasedTracker/resetTracking#[void]", {&t}));
    // The worker thread must be stopped before the tracker is destroyed, so this call has to stay
    // after the last use of the running tracker.
    expectSilent(call("MF/cv::DetectionBasedTracker/stop#[void]", {&t}));
    release("cv::DetectionBasedTracker::Parameters", recordParams);
    deleteArray("cv::Rect_<int>", buffer);
    deleteArray("cv::Rect_<int>", objects);
}

// No key hands out a handle of the detector interface: the class is
// abstract and has no adaptor, so a host holds a detector only through its
// pointer. A handle written by hand over the detector a pointer of the
// library holds names nothing the library handed out and is refused before
// the detector is touched, by every interface key.
TEST_F(Cascade, DetectorInterfaceHandlesTheLibraryNeverMadeAreRefused) {
    HArray ptr = o.make<cv::Ptr<cv::DetectionBasedTracker::IDetector>>("cv::Ptr<cv::DetectionBasedTracker::IDetector>",
                                                                       cv::makePtr<CascadeDetector>());
    cv::DetectionBasedTracker::IDetector& detector = *made::at<cv::Ptr<cv::DetectionBasedTracker::IDetector>>(ptr);
    // All fields have the form of a genuine handle without holder, and the address is that of a
    // live detector. Nothing in the handle itself is wrong, so it can be refused solely because
    // the library never handed it out.
    HArray d = testhost::makeHandle({reinterpret_cast<std::uint64_t>(&detector),
                                     classid::of<cv::DetectionBasedTracker::IDetector>, 0,
                                     classid::of<cv::DetectionBasedTracker::IDetector> + 1});
    const std::string k = "MF/cv::DetectionBasedTracker::IDetector/";
    HArray scale = f64(1.1), wide = i64(4294967299LL);
    const cv::Size minSize(20, 20);
    const cv::Mat image = noise(100, 100, CV_8UC1, 8);
    HArray hmin = o.value(minSize), hi = o.value(image), objects = newArray("cv::Rect_<int>");
    // The value is noted before the keys run, so that it can be compared after the setter among
    // them has been refused.
    const float scaleBefore = detector.getScaleFactor();
    // Each entry has the number and classes of inputs its key expects. The detector handle is thus
    // the one thing left to refuse, and a wrong count cannot end the call quietly instead.
    for (const auto& [key, inputs] : std::vector<std::pair<std::string, std::vector<const HArray*>>>{
             {"setScaleFactor@[float]#[void]", {&d, &scale}},
             {"getScaleFactor#[float]", {&d}},
             {"setMinNeighbours@[int]#[void]", {&d, &wide}},
             {"getMinNeighbours#[int]", {&d}},
             {"setMinObjectSize@[cv::Size_<int>]ConstRef#[void]", {&d, &hmin}},
             {"getMinObjectSize#[cv::Size_<int>]", {&d}},
             {"detect@[cv::Mat]ConstRef,[" + kVecRect + "]Ref#[void]", {&d, &hi, &objects}}}) {
        SCOPED_TRACE(key);
        expectError(call(k + key, inputs), kInterface, errors::kUnknownHandle);
    }
    EXPECT_EQ(detector.getScaleFactor(), scaleBefore);
    EXPECT_TRUE(vectorOf<cv::Rect>(objects).empty());
    // The pointer is not a detector, nor the detector a pointer.
    expectError(call(k + "getScaleFactor#[float]", {&ptr}), kInterface, kAccessViolation);
    // These two refusals differ from those in the loop: here the class identifier does not match
    // the key, so the error is an access violation and not an unknown handle.
    expectError(call("MF/cv::Ptr<cv::DetectionBasedTracker::IDetector>/empty#[bool]", {&d}), kInterface,
                kAccessViolation);
    deleteArray("cv::Rect_<int>", objects);
}

TEST_F(Cascade, TrackedObjectRecord) {
    auto [hb, box] = o.variable(cv::Rect(1, 2, 30, 40));
    HArray id = i64(7), status = i64(1);
    const char* ctor = "A/cv::DetectionBasedTracker::ExtObject@[int],[cv::Rect_<int>],[cv::DetectionBasedTracker::ObjectStatus]";
    HArray r = one(call(ctor, {&id, &hb, &status}));
    // The rectangle is changed after the record was built from it. The location read below still
    // has width 30, which shows that the record keeps its own copy.
    box.width = 99;
    const std::string g = "DM/?get/cv::DetectionBasedTracker::ExtObject/", s = "DM/?set/cv::DetectionBasedTracker::ExtObject/";
    EXPECT_EQ(one(call(g + "id", {&r})).scalarValue<long long>(), 7);
    const auto loc = readHandle(one(call(g + "location", {&r})));
    EXPECT_EQ(loc.classID, classid::of<cv::Rect_<int>>);
    // The location handle refers to the field inside the record and has no holder, so it must not
    // be used once the record is released.
    EXPECT_EQ(loc.sharedPtrAddress, 0u);
    EXPECT_EQ(*reinterpret_cast<cv::Rect*>(loc.address), cv::Rect(1, 2, 30, 40));
    HArray minus = i64(-1), wide = i64(4294967303LL);
    expectSilent(call(s + "status", {&r, &minus}));
    // The status is kept in 32 bits and read as unsigned, so -1 becomes 0xFFFFFFFF and comes back
    // as 4294967295. The id is a signed int, and the same -1 comes back from it as -1 further
    // down.
    EXPECT_EQ(one(call(g + "status", {&r})).scalarValue<long long>(), 4294967295LL);
    // 4294967303 is 2^32 + 7, so the low 32 bits that fit the int are 7.
    expectSilent(call(s + "id", {&r, &wide}));
    EXPECT_EQ(one(call(g + "id", {&r})).scalarValue<long long>(), 7);
    // A status outside the enumerators is made the record's as the host's word.
    HArray eight = i64(8);
    HArray odd = one(call(ctor, {&id, &hb, &eight}));
    EXPECT_EQ(one(call(g + "status", {&odd})).scalarValue<long long>(), 8);
    release("cv::DetectionBasedTracker::ExtObject", odd);
    HArray copy = one(call("A/cv::DetectionBasedTracker::ExtObject@[cv::DetectionBasedTracker::ExtObject]ConstRef", {&r}));
    // The copy is changed and the source read again: the source still has 7 while the copy has -1,
    // so the two records share no storage.
    expectSilent(call(s + "id", {&copy, &minus}));
    EXPECT_EQ(one(call(g + "id", {&r})).scalarValue<long long>(), 7);
    EXPECT_EQ(one(call(g + "id", {&copy})).scalarValue<long long>(), -1);
    expectSilent(call(ctor, {&id, &hb}));
    // The number of inputs is right, but a record stands where the rectangle belongs, so this is
    // an error, unlike the two-input call before it, which is simply ignored.
    expectError(call(ctor, {&id, &r, &status}), kInterface, kAccessViolation);
    // No key makes an array of records, so storage this library did not make is refused.
    HArray foreign = testhost::makeContainer({0x1000, 0, {1}, classid::array<cv::DetectionBasedTracker::ExtObject>});
    const std::string append = "V/cv::DetectionBasedTracker::ExtObject/append";
    // Two inputs are the proper number, so append goes on to look up the array. The container
    // names the address 0x1000, which the library did not hand out, and it is refused before
    // anything is written there.
    expectError(call(append, {&foreign, &r}), kInterface, errors::kUnknownHandle);
    // append reads its container's "address" before it looks at the count:
    // with one or three inputs a malformed container is reported, a readable
    // one appends nothing.
    HArray notStruct = i64(1);
    expectError(call(append, {&notStruct}), kHostError, "Can't convert");
    expectError(call(append, {&notStruct, &r, &r}), kHostError, "Can't convert");
    // The same foreign container causes no error with one or three inputs. Its address can be
    // read, but the wrong count ends the call before the array is looked up.
    expectSilent(call(append, {&foreign}));
    expectSilent(call(append, {&foreign, &r, &r}));
    expectSilent(call(append, {}));
    // The absence of a creating key is checked directly, because the refusal of every hand-made
    // container above rests on it.
    EXPECT_EQ(lib().lookup("V/cv::DetectionBasedTracker::ExtObject/createBySize"), nullptr);
    release("cv::DetectionBasedTracker::ExtObject", copy);
    release("cv::DetectionBasedTracker::ExtObject", r);
}

TEST_F(Cascade, SimilarRectsAndDeleter) {
    HArray eps = f64(0.3), other = f64(0.125);
    HArray s = one(call("A/cv::SimilarRects@[double]", {&eps}));
    // The value is stored and returned as the same double without any arithmetic, so an exact
    // comparison is right even for 0.3.
    EXPECT_EQ(one(call("DM/?get/cv::SimilarRects/eps", {&s})).scalarValue<double>(), 0.3);
    HArray copy = one(call("A/cv::SimilarRects@[cv::SimilarRects]ConstRef", {&s}));
    // Changing the copy to 0.125 must leave the source at 0.3, which the two reads below confirm.
    expectSilent(call("DM/?set/cv::SimilarRects/eps", {&copy, &other}));
    EXPECT_EQ(one(call("DM/?get/cv::SimilarRects/eps", {&copy})).scalarValue<double>(), 0.125);
    EXPECT_EQ(one(call("DM/?get/cv::SimilarRects/eps", {&s})).scalarValue<double>(), 0.3);
    expectSilent(call("A/cv::SimilarRects@[double]", {}));
    HArray d = one(call("A/cv::DefaultDeleter<CvHaarClassifierCascade>", {}));
    HArray d2 = one(call("A/cv::DefaultDeleter<CvHaarClassifierCascade>@[cv::DefaultDeleter<CvHaarClassifierCascade>]ConstRef", {&d}));
    // The deleter has no data to compare, so a real copy can be recognised just by its address.
    // Both objects are alive here, which is why their addresses must differ.
    EXPECT_NE(readHandle(d2).address, readHandle(d).address);
    expectError(
        call("A/cv::DefaultDeleter<CvHaarClassifierCascade>@[cv::DefaultDeleter<CvHaarClassifierCascade>]ConstRef",
             {&s}),
        kInterface, kAccessViolation);
    // The constructor without parameters ignores a call that has an input, so no third deleter is
    // made and the two releases below are complete.
    expectSilent(call("A/cv::DefaultDeleter<CvHaarClassifierCascade>", {&d}));
    release("cv::DefaultDeleter<CvHaarClassifierCascade>", d2);
    release("cv::DefaultDeleter<CvHaarClassifierCascade>", d);
    release("cv::SimilarRects", copy);
    release("cv::SimilarRects", s);
}

}  // namespace QX_UNIT
}  // namespace
