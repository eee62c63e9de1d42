// The line segment detector and the line iterator driven through the
// interface library and compared with the image library called directly.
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

// ---- line segment detector ----------------------------------------------------------------

TEST_F(ImgprocClasses, LineSegmentDetectorMatchesTheLibrary) {
    // The scene, 100 wide and 80 high, has a filled box, which gives axis-aligned edges, and a
    // slanted line two pixels thick. The detector needs a single-channel 8-bit image.
    cv::Mat image = cv::Mat::zeros(80, 100, CV_8UC1);
    cv::rectangle(image, cv::Rect(15, 12, 60, 40), cv::Scalar(200), -1);
    cv::line(image, cv::Point(5, 75), cv::Point(95, 60), cv::Scalar(255), 2);
    made::Pool o;
    HArray ptrHandle = o.make<cv::Ptr<cv::LineSegmentDetector>>("cv::Ptr<cv::LineSegmentDetector>", cv::createLineSegmentDetector());
    // A second detector with the same default settings gives the expected results, so neither side
    // can affect the other.
    cv::Ptr<cv::LineSegmentDetector> reference = cv::createLineSegmentDetector();
    HArray det = one(call("MF/static/BasePtr<cv::LineSegmentDetector>/getBasePtr@[cv::Ptr<cv::LineSegmentDetector>]#[cv::LineSegmentDetector]Ptr", {&ptrHandle}));
    const char* detect = "MF/cv::LineSegmentDetector/detect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
    cv::Mat refLines, refWidth, refPrec, refNfa;
    reference->detect(image, refLines, refWidth, refPrec, refNfa);
    // Stops the test when nothing is detected: the comparisons would hold for empty results, and
    // the row range taken further down needs at least one line.
    ASSERT_GT(refLines.rows, 0);
    // n counts all inputs, with the detector and the image as the first two: 3 asks for the lines
    // only, 6 for all four outputs.
    for (int n = 3; n <= 6; ++n) {
        SCOPED_TRACE(n);
        Proxies p;
        cv::Mat lines, width, prec, nfa;
        HArray img = p.in(image), l = p.out(lines), w = p.out(width), pr = p.out(prec), nf = p.out(nfa);
        std::vector<const HArray*> inputs = {&det, &img, &l, &w, &pr, &nf};
        // Cutting the full list to n entries leaves out the trailing outputs. With n = 4, for
        // example, lines and width are passed and must match, while prec and nfa must stay empty.
        inputs.resize(static_cast<std::size_t>(n));
        expectSilent(call(detect, inputs));
        EXPECT_TRUE(sameMat(lines, refLines));
        EXPECT_TRUE(n >= 4 ? sameMat(width, refWidth) : width.empty());
        EXPECT_TRUE(n >= 5 ? sameMat(prec, refPrec) : prec.empty());
        EXPECT_TRUE(n >= 6 ? sameMat(nfa, refNfa) : nfa.empty());
    }
    Proxies p;
    cv::Mat lines;
    HArray img = p.in(image), l = p.out(lines);
    // No output at all, and seven inputs where the key takes at most six, are both ignored
    // silently.
    expectSilent(call(detect, {&det, &img}));
    expectSilent(call(detect, {&det, &img, &l, &l, &l, &l, &l}));

    // drawSegments draws into the input/output proxy only.
    cv::Mat canvas = cv::Mat::zeros(80, 100, CV_8UC3), refCanvas = canvas.clone();
    // Both proxies refer to the same canvas and differ only in kind. The refusal of the second one
    // below therefore depends on the kind of proxy, not on the matrix behind it.
    HArray io = p.io(canvas), outOnly = p.out(canvas), segs = p.in(refLines);
    expectSilent(call("MF/cv::LineSegmentDetector/drawSegments@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]", {&det, &io, &segs}));
    reference->drawSegments(refCanvas, refLines);
    EXPECT_TRUE(sameMat(canvas, refCanvas));
    expectError(
        call("MF/cv::LineSegmentDetector/drawSegments@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
             {&det, &outOnly, &segs}),
        kInterface, kAccessViolation);

    // compareSegments: the number of differing pixels, with and without an image.
    const char* compare = "MF/cv::LineSegmentDetector/compareSegments@[cv::Size_<int>]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[int]";
    // Takes the first half of the lines, but at least one: 5 rows give 2, and 1 row gives 1 rather
    // than an empty range.
    const cv::Mat half = refLines.rowRange(0, std::max(1, refLines.rows / 2)).clone();
    const cv::Size size = image.size();
    HArray sz = o.value(size), a = p.in(refLines), bh = p.in(half);
    // Both images start black and have the size passed to the call, so after drawing they can
    // differ only through the segments.
    cv::Mat drawn = cv::Mat::zeros(size, CV_8UC3), refDrawn = drawn.clone();
    HArray drawnHandle = p.io(drawn);
    const int expected = reference->compareSegments(size, refLines, half, refDrawn);
    // The same count is expected whether or not an image is passed; the image only receives the
    // drawing of the two sets.
    EXPECT_EQ(intOf(call(compare, {&det, &sz, &a, &bh})), reference->compareSegments(size, refLines, half));
    EXPECT_EQ(intOf(call(compare, {&det, &sz, &a, &bh, &drawnHandle})), expected);
    EXPECT_TRUE(sameMat(drawn, refDrawn));
    // Without the second set of lines there are too few inputs, so nothing is compared or
    // reported.
    expectSilent(call(compare, {&det, &sz, &a}));
    // The handle has the right class but no object behind it. For a parameter taken by reference
    // this is an error of its own, kNullObject, not the access violation given for a proxy of the
    // wrong kind.
    HArray nullSize = borrowed(nullptr, kSize2i);
    expectError(call(compare, {&det, &nullSize, &a, &bh}), kInterface, errors::kNullObject);
}

TEST_F(ImgprocClasses, LineSegmentComparisonOfLinesNotFourFloats) {
    // The library reads only lines it can take as four floats (or four ints)
    // a row and reports the others; the keys answer as it does.
    made::Pool o;
    // The handle and lsd lead to the same detector, so the expected answer comes from the very
    // object that the keys use.
    auto [ptrHandle, lsd] = o.object<cv::Ptr<cv::LineSegmentDetector>>("cv::Ptr<cv::LineSegmentDetector>", cv::createLineSegmentDetector());
    HArray det = one(call("MF/static/BasePtr<cv::LineSegmentDetector>/getBasePtr@[cv::Ptr<cv::LineSegmentDetector>]#[cv::LineSegmentDetector]Ptr", {&ptrHandle}));
    const char* compare = "MF/cv::LineSegmentDetector/compareSegments@[cv::Size_<int>]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[int]";
    const char* draw = "MF/cv::LineSegmentDetector/drawSegments@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
    // Two segments, (3,4) to (40,30) and (10,35) to (45,2), both inside the 50 by 40 area used
    // below.
    const cv::Mat reference = (cv::Mat_<float>(2, 4) << 3, 4, 40, 30, 10, 35, 45, 2);
    struct Case {
        const char* what;
        cv::Mat lines;
    };
    // The forms vary depth, channels and columns separately. The integer case repeats the
    // coordinates of the reference segments, and the last case has no data at all.
    const std::vector<Case> cases = {
        {"bytes, four channels", cv::Mat(300, 1, CV_8UC4, cv::Scalar(9, 9, 30, 20))},
        {"doubles, four channels", cv::Mat(300, 1, CV_64FC4, cv::Scalar(9, 9, 30, 20))},
        {"16-bit, four columns", cv::Mat(300, 4, CV_16U, cv::Scalar(9))},
        {"floats, three columns", cv::Mat(300, 3, CV_32F, cv::Scalar(9))},
        {"floats, two channels", cv::Mat(300, 1, CV_32FC2, cv::Scalar(9, 30))},
        {"ints, four columns", (cv::Mat_<int>(2, 4) << 3, 4, 40, 30, 10, 35, 45, 2)},
        {"empty", cv::Mat()},
    };
    const cv::Size size(50, 40);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Proxies p;
        HArray sz = o.value(size), a = p.in(k.lines), b = p.in(reference);
        // -1 cannot be a count of pixels. It remains only when the library throws, and then the
        // error text is compared instead of the number.
        int expected = -1;
        std::string error;
        // The library is asked first, and its outcome decides what the key must do: return the
        // same number, or report the same failed condition as a library error.
        try {
            expected = lsd->compareSegments(size, k.lines, reference);
        } catch (const cv::Exception& e) {
            error = e.err;
        }
        const testhost::CallResult r = call(compare, {&det, &sz, &a, &b});
        if (error.empty())
            EXPECT_EQ(intOf(r), expected);
        else
            expectError(r, kStd, error);
        cv::Mat canvas = cv::Mat::zeros(size, CV_8UC3), refCanvas = canvas.clone();
        HArray io = p.io(canvas);
        // The text of the comparison above must be cleared, or a drawing that succeeds would be
        // taken for one that failed.
        error.clear();
        try {
            lsd->drawSegments(refCanvas, k.lines);
        } catch (const cv::Exception& e) {
            error = e.err;
        }
        const testhost::CallResult d = call(draw, {&det, &io, &a});
        if (error.empty())
            expectSilent(d);
        else
            expectError(d, kStd, error);
        // The canvases are compared after an error too, so the key must leave the image exactly as
        // the library does in either outcome.
        EXPECT_TRUE(sameMat(canvas, refCanvas));
    }
}

// ---- line iterator --------------------------------------------------------------------------

const char* const kIteratorMembers[] = {"step", "elemSize", "err", "count", "minusDelta", "plusDelta",
                                        "minusStep", "plusStep", "minusShift", "plusShift", "ptmode"};

// The order must be that of kIteratorMembers, since the two lists are compared position by
// position. The data pointers are left out because they are addresses, and p is checked
// separately. ptmode becomes 0 or 1 to match what its key returns.
std::vector<long long> membersOf(const cv::LineIterator& it) {
    return {it.step, it.elemSize, it.err, it.count, it.minusDelta, it.plusDelta,
            it.minusStep, it.plusStep, it.minusShift, it.plusShift, it.ptmode ? 1 : 0};
}
// Reads each member with a call of its own, building the key from the member's name, so a new name
// in kIteratorMembers also needs an entry in membersOf at the same place.
std::vector<long long> membersThroughKeys(const HArray& it) {
    std::vector<long long> v;
    for (const char* m : kIteratorMembers) v.push_back(intOf(call(std::string("DM/?get/cv::LineIterator/") + m, {&it})));
    return v;
}

TEST_F(ImgprocClasses, LineIteratorConstructorsMatchTheLibrary) {
    const cv::Mat image(30, 40, CV_8UC3, cv::Scalar::all(0));
    // The line from a to b starts and ends outside both the 20 by 20 area and the box but crosses
    // each of them, so these constructors have to clip it. The point outside makes the image form
    // clip as well.
    const cv::Point a(3, 25), b(35, 4), outside(-10, 50);
    const cv::Size area(20, 20);
    const cv::Rect box(2, 2, 25, 15);
    const int four = 4;
    made::Pool o;
    HArray img = o.value(image), pa = o.value(a), pb = o.value(b), po = o.value(outside), sz = o.value(area), rc = o.value(box),
           conn = i64(four), ltr = i64(1);
    // The inputs are pointers to the handles declared above, which must outlive the list of cases.
    struct Case {
        std::string key;
        std::vector<const HArray*> inputs;
        cv::LineIterator reference;
    };
    const std::string k1 = "A/cv::LineIterator@[cv::Mat]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[int],[bool]";
    const std::string k2 = "A/cv::LineIterator@[cv::Point_<int>],[cv::Point_<int>],[int],[bool]";
    const std::string k3 = "A/cv::LineIterator@[cv::Size_<int>],[cv::Point_<int>],[cv::Point_<int>],[int],[bool]";
    const std::string k4 = "A/cv::LineIterator@[cv::Rect_<int>],[cv::Point_<int>],[cv::Point_<int>],[int],[bool]";
    std::vector<Case> cases;
    // Inputs left out take the library's defaults, connectivity 8 and no reordering. With left to
    // right set, a line given from b to a starts at a instead, because a has the smaller x.
    cases.push_back({k1, {&img, &pa, &pb}, cv::LineIterator(image, a, b)});
    cases.push_back({k1, {&img, &pb, &pa, &conn}, cv::LineIterator(image, b, a, 4)});
    cases.push_back({k1, {&img, &pb, &po, &conn, &ltr}, cv::LineIterator(image, b, outside, 4, true)});
    cases.push_back({k2, {&pa, &pb}, cv::LineIterator(a, b)});
    cases.push_back({k2, {&pb, &pa, &conn, &ltr}, cv::LineIterator(b, a, 4, true)});
    cases.push_back({k3, {&sz, &pa, &pb}, cv::LineIterator(area, a, b)});
    cases.push_back({k3, {&sz, &pb, &pa, &conn}, cv::LineIterator(area, b, a, 4)});
    cases.push_back({k4, {&rc, &pa, &pb, &conn, &ltr}, cv::LineIterator(box, a, b, 4, true)});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " with " << c.inputs.size() << " inputs");
        HArray it = one(call(c.key, c.inputs));
        EXPECT_EQ(readHandle(it).classID, classid::of<cv::LineIterator>);
        EXPECT_EQ(membersThroughKeys(it), membersOf(c.reference));
        HArray p = one(call("DM/?get/cv::LineIterator/p", {&it}));
        EXPECT_EQ(readHandle(p).classID, kPoint2i);
        // No shared pointer stands behind this handle: it refers to the point inside the iterator.
        // It is therefore not released on its own and must not be used once the iterator has been
        // released.
        EXPECT_EQ(readHandle(p).sharedPtrAddress, 0u);
        EXPECT_EQ(objectOf<cv::Point>(p), c.reference.p);
        // In image mode pos() divides by step and elemSize, so it is called only when both are
        // nonzero; point mode does not divide. The image here has three channels and 40 columns,
        // giving a step of 120 and an elemSize of 3.
        if (c.reference.ptmode || (c.reference.step != 0 && c.reference.elemSize != 0)) {
            HArray pos = one(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}));
            EXPECT_EQ(objectOf<cv::Point>(pos), c.reference.pos());
            // pos() returns a new point, which, unlike p, has to be released by the caller.
            release("cv::Point_<int>", pos);
        }
        release("cv::LineIterator", it);
    }
    // A constructor key has no object among its inputs. Here one call lacks the second point and
    // the other has five inputs where four is the most, and both do nothing.
    expectSilent(call(k1, {&img, &pa}));
    expectSilent(call(k2, {&pa, &pb, &conn, &ltr, &ltr}));
    // Connectivity 3 passes the interface and is rejected by the library, whose own condition
    // appears in the error.
    HArray badConnectivity = i64(3);
    expectError(call(k2, {&pa, &pb, &badConnectivity}), kStd, "connectivity == 8 || connectivity == 4");
}

TEST_F(ImgprocClasses, LineIteratorMembersAndInit) {
    // One channel and 40 columns give a step of 40 and an elemSize of 1, which the positions
    // worked out below rely on.
    const cv::Mat image(30, 40, CV_8UC1, cv::Scalar::all(0));
    const cv::Point a(3, 25), b(35, 4);
    made::Pool o;
    HArray img = o.value(image), pa = o.value(a), pb = o.value(b);
    HArray it = one(call("A/cv::LineIterator@[cv::Mat]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[int],[bool]", {&img, &pa, &pb}));
    // A reference to the live object behind the handle, used to change what the keys do not write
    // here. It is valid until the iterator is released at the end.
    cv::LineIterator& object = objectOf<cv::LineIterator>(it);
    // Integer members store their low 32 bits; ptmode is true for any nonzero value.
    HArray big = i64((1LL << 32) + 1), two = i64(2);
    // 4294967297 keeps only its low 32 bits, which are 1.
    expectSilent(call("DM/?set/cv::LineIterator/count", {&it, &big}));
    EXPECT_EQ(intOf(call("DM/?get/cv::LineIterator/count", {&it})), 1);
    // The position follows the written step.
    object.ptr = const_cast<uchar*>(object.ptr0) + 2 * 40 + 7;
    // The pointer is 2 * 40 + 7 = 87 bytes past the start. Dividing by the step of 40 gives row 2,
    // and the remaining 7 bytes give column 7.
    HArray pos = one(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}));
    EXPECT_EQ(objectOf<cv::Point>(pos), cv::Point(7, 2));
    release("cv::Point_<int>", pos);
    // With a step of 20 the same 87 bytes are row 4 and column 7, so pos() has to read the step as
    // it is now.
    HArray step20 = i64(20);
    expectSilent(call("DM/?set/cv::LineIterator/step", {&it, &step20}));
    pos = one(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}));
    EXPECT_EQ(objectOf<cv::Point>(pos), object.pos());
    EXPECT_EQ(objectOf<cv::Point>(pos), cv::Point(7, 4));
    release("cv::Point_<int>", pos);
    // The p handle aliases the member; writing p copies the point.
    expectSilent(call("DM/?set/cv::LineIterator/ptmode", {&it, &two}));
    EXPECT_EQ(intOf(call("DM/?get/cv::LineIterator/ptmode", {&it})), 1);
    HArray p = one(call("DM/?get/cv::LineIterator/p", {&it}));
    objectOf<cv::Point>(p).x = 99;
    const cv::Point written(5, 6);
    HArray w = o.value(written);
    pos = one(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}));
    EXPECT_EQ(objectOf<cv::Point>(pos).x, 99);
    release("cv::Point_<int>", pos);
    // The p handle fetched earlier sees the new value, so the key assigns into the existing member
    // instead of replacing it with another object.
    expectSilent(call("DM/?set/cv::LineIterator/p", {&it, &w}));
    EXPECT_EQ(objectOf<cv::Point>(p), written);
    // init runs the library's init on the iterator; a null image means point mode.
    const cv::Rect box(0, 0, 10, 10);
    // The image parameter is a pointer, so a null handle is a valid input here, unlike the null
    // size given to compareSegments, which is taken by reference.
    HArray rc = o.value(box), nullImage = borrowed(nullptr, kMat), eight = i64(8), no = i64(0);
    const char* init = "MF/cv::LineIterator/init@[cv::Mat]ConstPtr,[cv::Rect_<int>],[cv::Point_<int>],[cv::Point_<int>],[int],[bool]#[void]";
    expectSilent(call(init, {&it, &nullImage, &rc, &pa, &pb, &eight, &no}));
    // The reference starts from the same constructor and gets the same init. The count of 1 and
    // the step of 20 written above must be overwritten for the lists to agree. The line misses the
    // box, as at x 9 it is still near y 21, so this also covers a line that is clipped away
    // completely.
    cv::LineIterator reference(image, a, b);
    reference.init(nullptr, box, a, b, 8, false);
    EXPECT_EQ(membersThroughKeys(it), membersOf(reference));
    // Without the last flag the call is ignored; init has no default for it.
    expectSilent(call(init, {&it, &nullImage, &rc, &pa, &pb, &eight}));
    release("cv::LineIterator", it);
}

// An integer division by zero can end the whole process, so each case runs under expectSurvives,
// and the key has to refuse before it divides.
TEST_F(ImgprocClasses, LineIteratorPositionWithoutDivisorsIsRefused) {
    struct Case {
        const char* what;
        const char* member;  // written to 0, or null
        bool emptyImage;
        bool clippedAway;
        const char* refusal;
    };
    // An empty image and a line wholly outside the image need no written member: the constructor
    // itself leaves step and elemSize at 0 in both cases.
    const char* const kWithoutDivisors =
        "DivisionByZero: the line iterator's step 0 and elemSize 0: pos() in image mode divides by both, which must not be 0";
    const std::vector<Case> cases = {
        {"step 0", "step", false, false,
         "DivisionByZero: the line iterator's step 0 and elemSize 1: pos() in image mode divides by both, which must not be 0"},
        {"elemSize 0", "elemSize", false, false,
         "DivisionByZero: the line iterator's step 40 and elemSize 0: pos() in image mode divides by both, which must not "
         "be 0"},
        {"empty image", nullptr, true, false, kWithoutDivisors},
        {"line outside the image", nullptr, false, true, kWithoutDivisors}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        expectSurvives([k] {
            const cv::Mat image = k.emptyImage ? cv::Mat() : cv::Mat(30, 40, CV_8UC1, cv::Scalar::all(0));
            // Both ends of the clipped line have negative x and y, so no part of it can enter the
            // image.
            const cv::Point a = k.clippedAway ? cv::Point(-30, -30) : cv::Point(3, 5),
                            b = k.clippedAway ? cv::Point(-5, -40) : cv::Point(20, 9);
            made::Pool o;
            HArray img = o.value(image), pa = o.value(a), pb = o.value(b);
            HArray it = one(call("A/cv::LineIterator@[cv::Mat]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[int],[bool]", {&img, &pa, &pb}));
            // Only the first two cases overwrite a member. The refusal text then shows the 0
            // beside the untouched value, for example step 0 with elemSize 1, which also confirms
            // that the write took effect.
            if (k.member != nullptr) {
                HArray zero = i64(0);
                call(std::string("DM/?set/cv::LineIterator/") + k.member, {&it, &zero});
            }
            return refusedWith(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}), k.refusal);
        });
    }
    // In point mode the divisors do not matter.
    const cv::Point a(1, 2), b(8, 9);
    made::Pool o;
    HArray pa = o.value(a), pb = o.value(b), zero = i64(0);
    HArray it = one(call("A/cv::LineIterator@[cv::Point_<int>],[cv::Point_<int>],[int],[bool]", {&pa, &pb}));
    // This constructor takes no image, so the iterator is in point mode. Even with the step
    // written to 0, pos() returns the stored point, which before any advance is the start (1,2).
    expectSilent(call("DM/?set/cv::LineIterator/step", {&it, &zero}));
    HArray pos = one(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}));
    EXPECT_EQ(objectOf<cv::Point>(pos), a);
    release("cv::Point_<int>", pos);
    release("cv::LineIterator", it);
}

}  // namespace QX_UNIT
}  // namespace
