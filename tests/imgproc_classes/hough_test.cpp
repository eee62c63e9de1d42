// The generalised Hough detectors (Ballard, Guil) driven through the
// interface library and compared with the image library called directly:
// detection, settings, edge forms, and the settings that would crash or hang.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/algorithms.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"
#include "common/served.hpp"
#include "imgproc_classes/classestest.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace algotest;
using checks::refusedWith;
using imgproc_classes::ImgprocClasses;

// ---- generalised Hough ------------------------------------------------------------------

cv::Mat houghTemplate() {
    // The template is a ring of radius 12 around (20,20) plus the outline of a 14 by 8 box with
    // its corner at (6,8). The box lies off centre, so a turned copy of the shape does not look
    // like the original.
    cv::Mat t = cv::Mat::zeros(40, 40, CV_8UC1);
    cv::circle(t, cv::Point(20, 20), 12, cv::Scalar(255), 2);
    cv::rectangle(t, cv::Rect(6, 8, 14, 8), cv::Scalar(255), 1);
    return t;
}
// Places the template, unscaled and unrotated, with its corner at x 50, y 40 of a black scene 140
// wide and 120 high, so the template's middle (20,20) lands at (70,60). The region is a header
// over the scene's own pixels and has the template's size and type, so copyTo writes into the
// scene instead of allocating a new matrix. It must stay inside the scene: 50 + 40 = 90 and 40 +
// 40 = 80 both fit.
cv::Mat houghScene(const cv::Mat& templ) {
    cv::Mat s = cv::Mat::zeros(120, 140, CV_8UC1);
    templ.copyTo(s(cv::Rect(50, 40, templ.cols, templ.rows)));
    return s;
}

// Detectors with thresholds low enough for the small template to be found.
cv::Ptr<cv::GeneralizedHoughBallard> ballardDetector() {
    // Each call creates a new detector with the same settings, so one can be driven through the
    // keys and another directly without sharing state.
    cv::Ptr<cv::GeneralizedHoughBallard> b = cv::createGeneralizedHoughBallard();
    b->setVotesThreshold(20);
    return b;
}
cv::Ptr<cv::GeneralizedHoughGuil> guilDetector() {
    cv::Ptr<cv::GeneralizedHoughGuil> g = cv::createGeneralizedHoughGuil();
    // The scale range brackets 1, the size at which houghScene pastes the template, and steps of 5
    // degrees cut a full turn to 72 angles. The three thresholds apply in turn to angle, scale and
    // position; a candidate that fails one does not reach the next, so all three have to be low.
    g->setMinScale(0.9);
    g->setMaxScale(1.1);
    g->setAngleStep(5);
    g->setAngleThresh(60);
    g->setScaleThresh(30);
    g->setPosThresh(20);
    return g;
}

TEST_F(ImgprocClasses, GeneralizedHoughDetectionMatchesTheLibrary) {
    const cv::Mat templ = houghTemplate(), scene = houghScene(templ);
    const char* setTemplate = "MF/cv::GeneralizedHough/setTemplate@[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]";
    const char* detect =
        "MF/cv::GeneralizedHough/detect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
    struct Detector {
        cv::Ptr<cv::GeneralizedHough> ours, reference;
        std::uint32_t ptrId;
        const char* base;
    };
    // The handles and the reference detectors are made once and serve both rounds of the loop. In
    // the second round setTemplate therefore replaces a template already held, on both sides
    // alike.
    made::Pool o;
    const HArray ballardHandle = o.make<cv::Ptr<cv::GeneralizedHoughBallard>>("cv::Ptr<cv::GeneralizedHoughBallard>", ballardDetector());
    const HArray guilHandle = o.make<cv::Ptr<cv::GeneralizedHoughGuil>>("cv::Ptr<cv::GeneralizedHoughGuil>", guilDetector());
    cv::Ptr<cv::GeneralizedHoughBallard> ballardReference = ballardDetector();
    cv::Ptr<cv::GeneralizedHoughGuil> guilReference = guilDetector();
    for (int withVotes = 0; withVotes < 2; ++withVotes) {
        for (bool isGuil : {false, true}) {
            SCOPED_TRACE(testing::Message() << (isGuil ? "Guil" : "Ballard") << ", votes " << withVotes);
            HArray ptrHandle = isGuil ? guilHandle : ballardHandle;
            // The detector keys take the detector itself, not the cv::Ptr that holds it, so the
            // pointer's handle is first turned into a handle of the object.
            HArray det = one(call(isGuil ? "MF/static/BasePtr<cv::GeneralizedHoughGuil>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughGuil>]#[cv::GeneralizedHoughGuil]Ptr"
                                         : "MF/static/BasePtr<cv::GeneralizedHoughBallard>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughBallard>]#[cv::GeneralizedHoughBallard]Ptr",
                                  {&ptrHandle}));
            // The handle carries the concrete class, yet the keys used below belong to the base
            // class cv::GeneralizedHough: a derived handle has to be accepted there.
            EXPECT_EQ(readHandle(det).classID,
                      isGuil ? classid::of<cv::GeneralizedHoughGuil> : classid::of<cv::GeneralizedHoughBallard>);
            Proxies p;
            HArray t = p.in(templ), s = p.in(scene);
            // Two inputs leave out the centre point, so the library's default applies, the middle
            // of the template, as in the reference's setTemplate(templ).
            expectSilent(call(setTemplate, {&det, &t}));
            std::vector<cv::Vec4f> positions, referencePositions;
            std::vector<cv::Vec3i> votes, referenceVotes;
            HArray pos = p.out(positions), vot = p.out(votes);
            // Without the votes proxy the call has three inputs and the votes are not computed;
            // both votes vectors then stay empty and still compare equal below.
            if (withVotes)
                expectSilent(call(detect, {&det, &s, &pos, &vot}));
            else
                expectSilent(call(detect, {&det, &s, &pos}));
            // The two dereferenced pointers have different types, so each is cast to the base
            // reference to give the conditional one common type.
            cv::GeneralizedHough& ref = isGuil ? static_cast<cv::GeneralizedHough&>(*guilReference)
                                               : static_cast<cv::GeneralizedHough&>(*ballardReference);
            ref.setTemplate(templ);
            if (withVotes)
                ref.detect(scene, referencePositions, referenceVotes);
            else
                ref.detect(scene, referencePositions);
            // Two empty lists would also be equal, so the comparison means something only once at
            // least one position has been found.
            EXPECT_FALSE(positions.empty());
            EXPECT_EQ(positions, referencePositions);
            EXPECT_EQ(votes, referenceVotes);
            // Counts outside the table do nothing.
            expectSilent(call(detect, {&det, &s}));
            // The detector alone, with no template image, is one input too few. The call must
            // report nothing, and the next round sets a template again before it detects.
            expectSilent(call(setTemplate, {&det}));
        }
    }
}

TEST_F(ImgprocClasses, GeneralizedHoughSettingsRoundTrip) {
    made::Pool o;
    auto [bp, ballard] = o.object<cv::Ptr<cv::GeneralizedHoughBallard>>("cv::Ptr<cv::GeneralizedHoughBallard>",
                                                                        cv::createGeneralizedHoughBallard());
    auto [gp, guil] = o.object<cv::Ptr<cv::GeneralizedHoughGuil>>("cv::Ptr<cv::GeneralizedHoughGuil>", cv::createGeneralizedHoughGuil());
    HArray b = one(call("MF/static/BasePtr<cv::GeneralizedHoughBallard>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughBallard>]#[cv::GeneralizedHoughBallard]Ptr", {&bp}));
    HArray g = one(call("MF/static/BasePtr<cv::GeneralizedHoughGuil>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughGuil>]#[cv::GeneralizedHoughGuil]Ptr", {&gp}));
    // One property with the class whose keys serve it. The value is held as a double for both
    // kinds; isInt selects the type named in the key and the scalar that is sent.
    struct Setting {
        std::string cls, name;
        bool isInt;
        double value;
    };
    // The base class settings are tried on both detectors, the others on their own one only. The
    // fractions, such as 0.125 and 0.75, are exact in binary, so they can be compared for equality
    // after the round trip.
    const std::vector<Setting> settings = {
        {"cv::GeneralizedHough", "CannyLowThresh", true, 33}, {"cv::GeneralizedHough", "CannyHighThresh", true, 140},
        {"cv::GeneralizedHough", "MinDist", false, 2.5},      {"cv::GeneralizedHough", "Dp", false, 1.5},
        {"cv::GeneralizedHough", "MaxBufferSize", true, 999}, {"cv::GeneralizedHoughBallard", "Levels", true, 180},
        {"cv::GeneralizedHoughBallard", "VotesThreshold", true, 77}, {"cv::GeneralizedHoughGuil", "Xi", false, 45},
        {"cv::GeneralizedHoughGuil", "Levels", true, 200},   {"cv::GeneralizedHoughGuil", "AngleEpsilon", false, 0.5},
        {"cv::GeneralizedHoughGuil", "MinAngle", false, 10}, {"cv::GeneralizedHoughGuil", "MaxAngle", false, 300},
        {"cv::GeneralizedHoughGuil", "AngleStep", false, 2}, {"cv::GeneralizedHoughGuil", "AngleThresh", true, -1},
        {"cv::GeneralizedHoughGuil", "MinScale", false, 0.75}, {"cv::GeneralizedHoughGuil", "MaxScale", false, 1.25},
        {"cv::GeneralizedHoughGuil", "ScaleStep", false, 0.125}, {"cv::GeneralizedHoughGuil", "ScaleThresh", true, 9},
        {"cv::GeneralizedHoughGuil", "PosThresh", true, 11},
    };
    for (const Setting& s : settings) {
        const std::string type = s.isInt ? "int" : "double";
        const std::string set = "MF/" + s.cls + "/set" + s.name + "@[" + type + "]#[void]";
        const std::string get = "MF/" + s.cls + "/get" + s.name + "#[" + type + "]";
        // The loop runs over the addresses of the two handles, so comparing the address tells
        // which detector is in use.
        for (const HArray* det : {&b, &g}) {
            const bool guilHandle = det == &g;
            if (s.cls == "cv::GeneralizedHoughBallard" && guilHandle) continue;
            if (s.cls == "cv::GeneralizedHoughGuil" && !guilHandle) continue;
            SCOPED_TRACE(set + (guilHandle ? " on Guil" : " on Ballard"));
            // Integers are sent with bit 32 set as well: 33 goes out as 4294967329 and must come
            // back as 33. For AngleThresh, -1 + 4294967296 = 4294967295, whose low 32 bits are all
            // ones and read back as -1.
            HArray value = s.isInt ? i64(static_cast<long long>(s.value) + (1LL << 32)) : f64(s.value);
            expectSilent(call(set, {det, &value}));
            const testhost::CallResult r = call(get, {det});
            if (s.name == "MaxBufferSize" && !guilHandle)
                EXPECT_EQ(intOf(r), ballard->getMaxBufferSize());  // the Ballard detector keeps no buffer size
            else if (s.isInt)
                EXPECT_EQ(intOf(r), static_cast<long long>(s.value));  // low 32 bits, sign-extended back
            else
                EXPECT_EQ(realOf(r), s.value);
            // A getter with an extra input and a setter without its value are both ignored
            // silently.
            expectSilent(call(get, {det, det}));
            expectSilent(call(set, {det}));
        }
    }
    // The values are the detectors' own.
    EXPECT_EQ(ballard->getLevels(), 180);
    // The two classes each have their own Levels, set to 180 and 200, so a key that reached the
    // wrong detector would show here. Dp was written through the base class key and must have
    // reached the Guil object too.
    EXPECT_EQ(guil->getLevels(), 200);
    EXPECT_EQ(guil->getDp(), 1.5);
    // A Guil detector is not a Ballard detector, nor the other way round.
    expectError(call("MF/cv::GeneralizedHoughBallard/getLevels#[int]", {&g}), kInterface, kAccessViolation);
    expectError(call("MF/cv::GeneralizedHoughGuil/getLevels#[int]", {&b}), kInterface, kAccessViolation);
    // The handle of the cv::Ptr is not a handle of the detector, so a detector key refuses it
    // until getBasePtr has been called.
    expectError(call("MF/cv::GeneralizedHough/getDp#[double]", {&bp}), kInterface, kAccessViolation);
    // A double is not converted for an int parameter, even when its value is whole. This is
    // reported as a host error, unlike the class mismatches above.
    HArray wrongType = f64(3);
    expectError(call("MF/cv::GeneralizedHough/setCannyLowThresh@[int]#[void]", {&b, &wrongType}), kHostError,
                kWrongType);
    // The detector under the base identifier is the same live object.
    HArray asBase = borrowed(static_cast<cv::GeneralizedHough*>(guil.get()), classid::of<cv::GeneralizedHough>);
    // The key reads the Dp of 1.5 set in the loop, now through a handle that has the base class as
    // its own identifier.
    EXPECT_EQ(realOf(call("MF/cv::GeneralizedHough/getDp#[double]", {&asBase})), guil->getDp());
}

// The edge form of the inputs: Canny edges and Sobel derivatives in float.
struct EdgeForm {
    cv::Mat edges, dx, dy;
    explicit EdgeForm(const cv::Mat& image) {
        // 50 and 100 are also the detectors' default Canny thresholds, and the derivatives have
        // the same form as the ones a detector computes from an image. The library requires an
        // 8-bit edge map and float derivatives of the same size.
        cv::Canny(image, edges, 50, 100);
        cv::Sobel(image, dx, CV_32F, 1, 0);
        cv::Sobel(image, dy, CV_32F, 0, 1);
    }
};

// The keys spell out the full parameter list, including parameters that have defaults. The number
// of inputs in a call decides how many are used; the object itself is the first input.
const char* const kBallardBase = "MF/static/BasePtr<cv::GeneralizedHoughBallard>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughBallard>]#[cv::GeneralizedHoughBallard]Ptr";
const char* const kGuilBase = "MF/static/BasePtr<cv::GeneralizedHoughGuil>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughGuil>]#[cv::GeneralizedHoughGuil]Ptr";
const char* const kSetTemplate = "MF/cv::GeneralizedHough/setTemplate@[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]";
const char* const kSetTemplateEdges = "MF/cv::GeneralizedHough/setTemplate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]";
const char* const kDetect = "MF/cv::GeneralizedHough/detect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const char* const kDetectEdges = "MF/cv::GeneralizedHough/detect@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";

// Two return statements are needed because the detectors come in different cv::Ptr types, each of
// which converts to the base pointer on its own.
cv::Ptr<cv::GeneralizedHough> houghDetector(bool guil) {
    if (guil) return guilDetector();
    return ballardDetector();
}

// A pointer of the detector's own class made by the library, sharing the detector.
HArray detectorHandle(made::Pool& o, const cv::Ptr<cv::GeneralizedHough>& detector) {
    // The cast gives an empty pointer for a Ballard detector, which then takes the second return.
    // The cast pointer shares ownership with the argument, so settings made later through the
    // caller's pointer also apply to the object behind the handle. The argument must be one of
    // these two classes.
    if (auto guil = detector.dynamicCast<cv::GeneralizedHoughGuil>())
        return o.make<cv::Ptr<cv::GeneralizedHoughGuil>>("cv::Ptr<cv::GeneralizedHoughGuil>", guil);
    return o.make<cv::Ptr<cv::GeneralizedHoughBallard>>("cv::Ptr<cv::GeneralizedHoughBallard>",
                                                        detector.dynamicCast<cv::GeneralizedHoughBallard>());
}

TEST_F(ImgprocClasses, GeneralizedHoughEdgeFormsMatchTheLibrary) {
    const cv::Mat templ = houghTemplate(), scene = houghScene(templ);
    const EdgeForm t(templ), s(scene);
    // This centre differs from the default middle (20,20), so ignoring it would move the result:
    // the point (18,21) of the template lies at (68,61) in the scene, the middle at (70,60).
    const cv::Point center(18, 21);
    for (bool isGuil : {false, true}) {
        // n is the number of inputs to setTemplate, counting the detector: 4 leaves out the
        // centre, 5 passes it.
        for (int n : {4, 5}) {
            SCOPED_TRACE(testing::Message() << (isGuil ? "Guil" : "Ballard") << ", " << n << " inputs");
            cv::Ptr<cv::GeneralizedHough> ours = houghDetector(isGuil), reference = houghDetector(isGuil);
            made::Pool o;
            HArray ptrHandle = detectorHandle(o, ours);
            HArray det = one(call(isGuil ? kGuilBase : kBallardBase, {&ptrHandle}));
            Proxies p;
            HArray te = p.in(t.edges), tx = p.in(t.dx), ty = p.in(t.dy), c = o.value(center);
            HArray se = p.in(s.edges), sx = p.in(s.dx), sy = p.in(s.dy);
            std::vector<cv::Vec4f> positions, refPositions;
            std::vector<cv::Vec3i> votes, refVotes;
            HArray pos = p.out(positions), vot = p.out(votes);
            if (n == 5) {
                expectSilent(call(kSetTemplateEdges, {&det, &te, &tx, &ty, &c}));
                reference->setTemplate(t.edges, t.dx, t.dy, center);
            } else {
                expectSilent(call(kSetTemplateEdges, {&det, &te, &tx, &ty}));
                reference->setTemplate(t.edges, t.dx, t.dy);
            }
            expectSilent(call(kDetectEdges, {&det, &se, &sx, &sy, &pos, &vot}));
            reference->detect(s.edges, s.dx, s.dy, refPositions, refVotes);
            EXPECT_FALSE(positions.empty());
            EXPECT_EQ(positions, refPositions);
            EXPECT_EQ(votes, refVotes);
            // Detecting again without votes must give the same positions. The template has not
            // changed in between, so the earlier reference result still serves.
            std::vector<cv::Vec4f> onlyPositions;
            HArray only = p.out(onlyPositions);
            expectSilent(call(kDetectEdges, {&det, &se, &sx, &sy, &only}));
            EXPECT_EQ(onlyPositions, refPositions);
            // Three images without an output, and a template without its second derivative, are
            // too few inputs and do nothing.
            expectSilent(call(kDetectEdges, {&det, &se, &sx, &sy}));
            expectSilent(call(kSetTemplateEdges, {&det, &te, &tx}));
            // Derivatives that do not fit the edges are the library's own error.
            const cv::Mat small(10, 10, CV_32F, cv::Scalar(0));
            // The matrix is float like a real derivative, so only its size is wrong: 10 by 10
            // against edges of 40 by 40. The failing call comes last, so no detection runs on this
            // detector afterwards.
            HArray bad = p.in(small);
            expectError(call(kSetTemplateEdges, {&det, &te, &tx, &bad}), kStd, "templDy_.size() == templEdges_.size()");
        }
    }
}

TEST_F(ImgprocClasses, GeneralizedHoughSettingsThatWouldCrashOrHangAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    // failAtTemplate marks the cases in which setTemplate must be refused as well as detect. A
    // case that gives no refusal text of its own is checked against kInvalidArgument.
    struct Case {
        const char* what;
        bool guil;
        double minDist, xi;  // xi applies to the Guil detector
        bool edgeForm, failAtTemplate;
        const char* refusal = kInvalidArgument;
    };
    // A minimum distance whose grid cell, with the image extent, leaves the int
    // range indexes an empty grid (segfault); a non-finite or huge xi folds
    // angles without end.
    const std::vector<Case> cases = {
        {"Ballard, distance 3e9", false, 3e9, 90, false, false,
         "InvalidArgument: minDist 3000000000 of the generalised Hough detector plus the image's side 140 is not below "
         "2147483647: its grid of positions has no cells"},
        {"Ballard, distance INT_MAX, edge form", false, 2147483647.0, 90, true, false},
        {"Guil, infinite distance", true, inf, 90, false, false},
        {"Guil, distance 1e300, edge form", true, 1e300, 90, true, false},
        {"Guil, infinite xi", true, 1, inf, false, true,
         "InvalidArgument: xi inf of the Guil detector lies outside -1000000 to 1000000 degrees: folding angles into 0 "
         "to 360 degrees with it would not end"},
        {"Guil, xi 1e300, edge form", true, 1, 1e300, true, true},
        {"Guil, xi -1e10", true, 1, -1e10, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        expectSurvives([&k] {  // within 30 s: the unguarded values never return
            const cv::Mat templ = houghTemplate(), scene = houghScene(templ);
            const EdgeForm t(templ), s(scene);
            cv::Ptr<cv::GeneralizedHough> detector = houghDetector(k.guil);
            made::Pool o;
            HArray ptrHandle = detectorHandle(o, detector);
            // This is null for a Ballard detector and may be used only when k.guil is set.
            cv::GeneralizedHoughGuil* asGuil = dynamic_cast<cv::GeneralizedHoughGuil*>(detector.get());
            HArray det = one(call(k.guil ? kGuilBase : kBallardBase, {&ptrHandle}));
            Proxies p;
            HArray ti = p.in(templ), te = p.in(t.edges), tx = p.in(t.dx), ty = p.in(t.dy);
            HArray si = p.in(scene), se = p.in(s.edges), sx = p.in(s.dx), sy = p.in(s.dy);
            std::vector<cv::Vec4f> positions;
            HArray pos = p.out(positions);
            // Both helpers pick the image or the edge form of the key, so the steps below are the
            // same for either. They leave out the centre and the votes.
            auto setTemplate = [&] { return k.edgeForm ? call(kSetTemplateEdges, {&det, &te, &tx, &ty}) : call(kSetTemplate, {&det, &ti}); };
            auto detect = [&] { return k.edgeForm ? call(kDetectEdges, {&det, &se, &sx, &sy, &pos}) : call(kDetect, {&det, &si, &pos}); };
            // The template is first set with the ordinary settings and must succeed. Detection
            // then has a template to work with, and a later refusal can only come from the changed
            // setting.
            if (setTemplate().errorCalls != 0) return false;
            // The settings are written directly to the detector, not through keys, so the refusal
            // has to come from the state of the object at the time of the call.
            detector->setMinDist(k.minDist);
            if (k.guil) asGuil->setXi(k.xi);
            // Only the xi cases set the template a second time, now with the bad value in place.
            if (k.failAtTemplate && !refusedWith(setTemplate(), k.refusal)) return false;
            // A refused detection must also leave the output untouched.
            return refusedWith(detect(), k.refusal) && positions.empty();
        }, 30);
    }
    // Just inside the limits the detectors run as the library does.
    const cv::Mat templ = houghTemplate(), scene = houghScene(templ);
    for (bool isGuil : {false, true}) {
        SCOPED_TRACE(isGuil ? "Guil" : "Ballard");
        cv::Ptr<cv::GeneralizedHough> ours = houghDetector(isGuil), reference = houghDetector(isGuil);
        for (cv::GeneralizedHough* d : {ours.get(), reference.get()}) {
            // With the scene's side, 2147483000 + 140 = 2147483140 is still below 2147483647. An
            // xi of -3690 is far outside one turn but folds in a few steps: adding 360 eleven
            // times gives 270. Both are set before the template, because processing it already
            // uses xi.
            d->setMinDist(2147483000.0);
            if (isGuil) dynamic_cast<cv::GeneralizedHoughGuil&>(*d).setXi(-3690.0);
        }
        made::Pool o;
        HArray ptrHandle = detectorHandle(o, ours);
        HArray det = one(call(isGuil ? kGuilBase : kBallardBase, {&ptrHandle}));
        Proxies p;
        HArray ti = p.in(templ), si = p.in(scene);
        std::vector<cv::Vec4f> positions, refPositions;
        HArray pos = p.out(positions);
        expectSilent(call(kSetTemplate, {&det, &ti}));
        expectSilent(call(kDetect, {&det, &si, &pos}));
        // The reference makes the same two calls in the same order, and the two results must
        // agree.
        reference->setTemplate(templ);
        reference->detect(scene, refPositions);
        EXPECT_EQ(positions, refPositions);
    }
}

}  // namespace QX_UNIT
}  // namespace
