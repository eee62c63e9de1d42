// The image-processing class keys (adaptive histogram equalisation,
// generalised Hough detectors, line segment detector, planar subdivision,
// line iterator, moments) driven through the interface library and compared
// with the image library called directly.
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

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace algotest;
using checks::refusedWith;

const std::set<std::string> kClasses = {
    "cv::CLAHE", "cv::Ptr<cv::CLAHE>", "BasePtr<cv::CLAHE>",
    "cv::GeneralizedHough", "cv::GeneralizedHoughBallard", "cv::Ptr<cv::GeneralizedHoughBallard>",
    "BasePtr<cv::GeneralizedHoughBallard>", "cv::GeneralizedHoughGuil", "cv::Ptr<cv::GeneralizedHoughGuil>",
    "BasePtr<cv::GeneralizedHoughGuil>", "cv::LineSegmentDetector", "cv::Ptr<cv::LineSegmentDetector>",
    "BasePtr<cv::LineSegmentDetector>", "cv::Subdiv2D", "cv::LineIterator", "cv::Moments"};

const char* const kApply = "MF/cv::CLAHE/apply@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const char* const kClaheBase = "MF/static/BasePtr<cv::CLAHE>/getBasePtr@[cv::Ptr<cv::CLAHE>]#[cv::CLAHE]Ptr";
const char* const kSetTiles = "MF/cv::CLAHE/setTilesGridSize@[cv::Size_<int>]#[void]";

class ImgprocClasses : public libtest::OneThreadTest {};

TEST_F(ImgprocClasses, EveryKeyOfTheseClassesIsServed) { EXPECT_EQ(served::expectServed(kClasses), 213u); }

// ---- CLAHE and the shared-pointer and adaptor shapes ------------------------------------

TEST_F(ImgprocClasses, ClaheSettingsAndApplyMatchTheLibrary) {
    made::Pool o;
    auto [ptrHandle, ptr] = o.object<cv::Ptr<cv::CLAHE>>("cv::Ptr<cv::CLAHE>", cv::createCLAHE());
    HArray clahe = one(call(kClaheBase, {&ptrHandle}));
    EXPECT_EQ(readHandle(clahe), (HandleFields{reinterpret_cast<std::uint64_t>(ptr.get()), classid::of<cv::CLAHE>, 0,
                                               classid::of<cv::CLAHE> + 1}));

    EXPECT_EQ(realOf(call("MF/cv::CLAHE/getClipLimit#[double]", {&clahe})), 40.0);
    HArray tiles = one(call("MF/cv::CLAHE/getTilesGridSize#[cv::Size_<int>]", {&clahe}));
    EXPECT_EQ(readHandle(tiles).classID, kSize2i);
    EXPECT_EQ(readHandle(tiles).sharedPtrClassID, kSize2i + 1);
    EXPECT_NE(readHandle(tiles).sharedPtrAddress, 0u);
    EXPECT_EQ(objectOf<cv::Size>(tiles), cv::Size(8, 8));
    release("cv::Size_<int>", tiles);

    HArray limit = f64(2.5);
    expectSilent(call("MF/cv::CLAHE/setClipLimit@[double]#[void]", {&clahe, &limit}));
    const cv::Size grid(4, 6);
    HArray gridHandle = o.value(grid);
    expectSilent(call(kSetTiles, {&clahe, &gridHandle}));
    EXPECT_EQ(ptr->getClipLimit(), 2.5);
    EXPECT_EQ(ptr->getTilesGridSize(), grid);

    const cv::Mat src = texture(48, 60);
    cv::Mat viaKey, direct;
    Proxies p;
    HArray in = p.in(src), out = p.out(viaKey);
    expectSilent(call(kApply, {&clahe, &in, &out}));
    cv::Ptr<cv::CLAHE> reference = cv::createCLAHE(2.5, grid);
    reference->apply(src, direct);
    EXPECT_TRUE(sameMat(viaKey, direct));

    // Other counts do nothing; a matrix handle is not a proxy.
    cv::Mat untouched;
    HArray out2 = p.out(untouched);
    expectSilent(call(kApply, {&clahe, &in}));
    expectSilent(call(kApply, {&clahe, &in, &out2, &out2}));
    EXPECT_TRUE(untouched.empty());
    HArray matrix = o.value(src);
    expectError(call(kApply, {&clahe, &matrix, &out2}), kInterface, kAccessViolation);
    // The pointer handle itself is not an equaliser; an empty one gives address 0.
    expectError(call("MF/cv::CLAHE/getClipLimit#[double]", {&ptrHandle}), kInterface, kAccessViolation);
    HArray intLimit = i64(2);
    expectError(call("MF/cv::CLAHE/setClipLimit@[double]#[void]", {&clahe, &intLimit}), kHostError, kWrongType);
    // Releasing the borrowed equaliser handle destroys nothing.
    release("cv::CLAHE", clahe);
    EXPECT_EQ(ptr->getClipLimit(), 2.5);
}

TEST_F(ImgprocClasses, ClaheOnSixteenBitImagesMatchesTheLibrary) {
    cv::Mat src;
    texture(40, 52, 7).convertTo(src, CV_16U, 200.0, 17.0);
    struct Case {
        double limit;
        cv::Size grid;
    };
    for (const Case& k : {Case{40.0, {8, 8}}, Case{3.5, {5, 3}}, Case{0.0, {1, 1}}}) {
        SCOPED_TRACE(testing::Message() << k.limit << " " << k.grid);
        made::Pool o;
        HArray ptrHandle = o.make<cv::Ptr<cv::CLAHE>>("cv::Ptr<cv::CLAHE>", cv::createCLAHE(k.limit, k.grid));
        HArray clahe = one(call(kClaheBase, {&ptrHandle}));
        cv::Mat viaKey, direct;
        Proxies p;
        HArray in = p.in(src), out = p.out(viaKey);
        expectSilent(call(kApply, {&clahe, &in, &out}));
        cv::createCLAHE(k.limit, k.grid)->apply(src, direct);
        EXPECT_EQ(viaKey.type(), CV_16UC1);
        EXPECT_TRUE(sameMat(viaKey, direct));
    }
}

TEST_F(ImgprocClasses, ClaheTileGridsThatWouldCrashAreRefused) {
    // A zero extent divides by zero; a tile count past INT_MAX wraps the size
    // of the per-tile lookup table (to 0 for 65536 x 65536).
    struct Case {
        cv::Size grid;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {{0, 0}, "InvalidArgument: the tile grid 0x0 of CLAHE has no tiles: both its width and height must be at least 1"},
        {{0, 8}, "InvalidArgument: the tile grid 0x8 of CLAHE has no tiles: both its width and height must be at least 1"},
        {{8, 0}, "InvalidArgument: the tile grid 8x0 of CLAHE has no tiles: both its width and height must be at least 1"},
        {{65536, 65536},
         "InvalidArgument: the tile grid 65536x65536 of CLAHE has 4294967296 tiles, more than the 2147483647 its table "
         "of lookup rows can count"},
        {{46341, 46341},
         "InvalidArgument: the tile grid 46341x46341 of CLAHE has 2147488281 tiles, more than the 2147483647 its table "
         "of lookup rows can count"},
        {{INT_MAX, 2}, kInvalidArgument},
    };
    for (const auto& [grid, refusal] : cases) {
        SCOPED_TRACE(testing::Message() << grid);
        expectSurvives([grid, refusal] {
            made::Pool o;
            HArray ptrHandle = o.make<cv::Ptr<cv::CLAHE>>("cv::Ptr<cv::CLAHE>", cv::createCLAHE());
            HArray clahe = one(call(kClaheBase, {&ptrHandle}));
            HArray g = o.value(grid);
            call(kSetTiles, {&clahe, &g});
            const cv::Mat src = texture(32, 32);
            cv::Mat dst;
            Proxies p;
            HArray in = p.in(src), out = p.out(dst);
            return refusedWith(call(kApply, {&clahe, &in, &out}), refusal) && dst.empty();
        });
    }
    // A negative extent is the library's own error.
    made::Pool o;
    HArray ptrHandle = o.make<cv::Ptr<cv::CLAHE>>("cv::Ptr<cv::CLAHE>", cv::createCLAHE(40.0, cv::Size(-2, 4)));
    HArray clahe = one(call(kClaheBase, {&ptrHandle}));
    const cv::Mat src = texture(32, 32);
    cv::Mat dst;
    Proxies p;
    HArray in = p.in(src), out = p.out(dst);
    expectError(call(kApply, {&clahe, &in, &out}), kStd, "Assertion failed");
}

// A source whose extents the tile grid does not divide is bordered by
// reflection up to the grid, which never ends for a source without rows or
// without columns (the library, called directly, is still running after 2
// s). A source without either fits any grid, and one without columns whose
// rows the grid divides is not bordered: both give the library's result, as
// do sources with pixels.
TEST_F(ImgprocClasses, ClaheOfSourcesWithoutRowsOrColumnsIsRefusedWhereItWouldNotEnd) {
    struct Case {
        cv::Mat src;
        bool hangs;
        const char* refusal = kInvalidArgument;
    };
    const std::vector<Case> cases = {
        {cv::Mat(0, 7, CV_8UC1), true,
         "InvalidArgument: src of 0 rows and 7 columns is bordered by reflection up to the tile grid 8x8 of CLAHE, which "
         "never ends: a source needs both rows and columns, or extents the grid divides"},
        {cv::Mat(7, 0, CV_8UC1), true,
         "InvalidArgument: src of 7 rows and 0 columns is bordered by reflection up to the tile grid 8x8 of CLAHE, which "
         "never ends: a source needs both rows and columns, or extents the grid divides"},
        {cv::Mat(7, 0, CV_16UC1), true},
        {cv::Mat(0, 0, CV_8UC1), false},  {cv::Mat(16, 0, CV_8UC1), false}, {cv::Mat(0, 16, CV_8UC1), false},
        {texture(7, 9), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.src.rows << "x" << k.src.cols << " type " << k.src.type());
        const outcomes::End end = outcomes::directEnd([&] {
            cv::Mat dst;
            cv::createCLAHE()->apply(k.src, dst);
        });
        ASSERT_EQ(end, k.hangs ? outcomes::End::Hangs : outcomes::End::Returns) << "the library " << outcomes::nameOf(end);
        made::Pool o;
        HArray ptrHandle = o.make<cv::Ptr<cv::CLAHE>>("cv::Ptr<cv::CLAHE>", cv::createCLAHE());
        HArray clahe = one(call(kClaheBase, {&ptrHandle}));
        cv::Mat viaKey, direct;
        Proxies p;
        HArray in = p.in(k.src), out = p.out(viaKey);
        if (k.hangs) {
            expectSurvives([&] {
                alarm(30);
                return refusedWith(call(kApply, {&clahe, &in, &out}), k.refusal) && viaKey.empty();
            });
            continue;
        }
        expectSilent(call(kApply, {&clahe, &in, &out}));
        cv::createCLAHE()->apply(k.src, direct);
        EXPECT_TRUE(sameMat(viaKey, direct));
    }
}

TEST_F(ImgprocClasses, SharedPointerAndAdaptorShapes) {
    // Empty pointer: empty answers 1, its object handle has address 0 and the
    // methods refuse it.
    HArray empty = one(call("A/cv::Ptr<cv::CLAHE>", {}));
    EXPECT_EQ(readHandle(empty).classID, classid::of<cv::Ptr<cv::CLAHE>>);
    EXPECT_EQ(readHandle(empty).sharedPtrClassID, classid::of<cv::Ptr<cv::CLAHE>> + 1);
    EXPECT_NE(readHandle(empty).sharedPtrAddress, 0u);
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::CLAHE>/empty#[bool]", {&empty})), 1);
    HArray none = one(call(kClaheBase, {&empty}));
    EXPECT_EQ(readHandle(none), (HandleFields{0, classid::of<cv::CLAHE>, 0, classid::of<cv::CLAHE> + 1}));
    expectError(call("MF/cv::CLAHE/getClipLimit#[double]", {&none}), kInterface, errors::kNullObject);
    expectSilent(call("A/cv::Ptr<cv::CLAHE>", {&empty}));

    // A copy shares the object; reset empties only the pointer it is given.
    made::Pool o;
    auto [factoryHandle, factory] = o.object<cv::Ptr<cv::CLAHE>>("cv::Ptr<cv::CLAHE>", cv::createCLAHE(3.0));
    HArray copy = one(call("A/cv::Ptr<cv::CLAHE>@[cv::Ptr<cv::CLAHE>]ConstRef", {&factoryHandle}));
    EXPECT_EQ(objectOf<cv::Ptr<cv::CLAHE>>(copy).get(), factory.get());
    EXPECT_EQ(factory.use_count(), 2);
    expectSilent(call("MF/cv::Ptr<cv::CLAHE>/reset#[void]", {&factoryHandle}));
    EXPECT_TRUE(factory.empty());
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::CLAHE>/empty#[bool]", {&copy})), 0);
    HArray viaCopy = one(call(kClaheBase, {&copy}));
    EXPECT_EQ(realOf(call("MF/cv::CLAHE/getClipLimit#[double]", {&viaCopy})), 3.0);
    expectSilent(call("MF/cv::Ptr<cv::CLAHE>/release#[void]", {&copy}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::CLAHE>/empty#[bool]", {&copy})), 1);

    // From a holder: a borrowed handle gives an empty pointer; a holder under
    // the const identifier is refused.
    const char* fromShared = "A/cv::Ptr<cv::CLAHE>@[std::__1::shared_ptr<cv::CLAHE>]ConstRef";
    HArray fromBorrowed = one(call(fromShared, {&viaCopy}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::CLAHE>/empty#[bool]", {&fromBorrowed})), 1);
    HArray constHolder = testhost::makeHandle({1, classid::of<cv::CLAHE>, 8, classid::of<cv::CLAHE> + 2});
    expectError(call(fromShared, {&constHolder}), kInterface, kAccessViolation);
    // Releasing through the wrong holder identifier is refused and keeps the pointer.
    HandleFields wrong = readHandle(copy);
    wrong.sharedPtrClassID = classid::of<cv::Ptr<cv::CLAHE>>;
    HArray wrongHandle = testhost::makeHandle(wrong);
    expectError(call("D/cv::Ptr<cv::CLAHE>", {&wrongHandle}), kInterface, kAccessViolation);

    // The adaptor: a new one holds nothing; its copy neither.
    HArray adaptor = one(call("A/BasePtr<cv::CLAHE>", {}));
    EXPECT_EQ(readHandle(adaptor).classID, classid::of<BasePtr<cv::CLAHE>>);
    EXPECT_EQ(readHandle(one(call("DM/?get/BasePtr<cv::CLAHE>/basePtr", {&adaptor}))),
              (HandleFields{0, classid::of<cv::CLAHE>, 0, classid::of<cv::CLAHE> + 1}));
    HArray adaptorCopy = one(call("A/BasePtr<cv::CLAHE>@[BasePtr<cv::CLAHE>]ConstRef", {&adaptor}));
    EXPECT_EQ(readHandle(adaptorCopy).classID, classid::of<BasePtr<cv::CLAHE>>);
    expectError(call(kClaheBase, {&adaptor}), kInterface, kAccessViolation);

    // A raw-buffer container comes back from updateQDA as it is.
    HArray buffer = testhost::makeContainer({0x1000, 1, {2, 2}, classid::array<cv::CLAHE>});
    const testhost::CallResult r = call("V/cv::CLAHE/updateQDA", {&buffer});
    EXPECT_TRUE(one(r).sameData(buffer) || testhost::readContainer(one(r)) == testhost::readContainer(buffer));

    for (HArray* h : {&empty, &copy, &fromBorrowed}) release("cv::Ptr<cv::CLAHE>", *h);
    for (HArray* h : {&adaptor, &adaptorCopy}) release("BasePtr<cv::CLAHE>", *h);
}

TEST_F(ImgprocClasses, PointerAndAdaptorKeysOfEachDetector) {
    expectPointerKeys<cv::CLAHE>("cv::CLAHE", pointerIdsOf<cv::CLAHE>(), cv::createCLAHE());
    expectPointerKeys<cv::GeneralizedHoughBallard>("cv::GeneralizedHoughBallard",
                                                   pointerIdsOf<cv::GeneralizedHoughBallard>(),
                                                   cv::createGeneralizedHoughBallard());
    expectPointerKeys<cv::GeneralizedHoughGuil>("cv::GeneralizedHoughGuil", pointerIdsOf<cv::GeneralizedHoughGuil>(),
                                                cv::createGeneralizedHoughGuil());
    expectPointerKeys<cv::LineSegmentDetector>("cv::LineSegmentDetector", pointerIdsOf<cv::LineSegmentDetector>(),
                                               cv::createLineSegmentDetector());
}

// ---- generalised Hough ------------------------------------------------------------------

cv::Mat houghTemplate() {
    cv::Mat t = cv::Mat::zeros(40, 40, CV_8UC1);
    cv::circle(t, cv::Point(20, 20), 12, cv::Scalar(255), 2);
    cv::rectangle(t, cv::Rect(6, 8, 14, 8), cv::Scalar(255), 1);
    return t;
}
cv::Mat houghScene(const cv::Mat& templ) {
    cv::Mat s = cv::Mat::zeros(120, 140, CV_8UC1);
    templ.copyTo(s(cv::Rect(50, 40, templ.cols, templ.rows)));
    return s;
}

// Detectors with thresholds low enough for the small template to be found.
cv::Ptr<cv::GeneralizedHoughBallard> ballardDetector() {
    cv::Ptr<cv::GeneralizedHoughBallard> b = cv::createGeneralizedHoughBallard();
    b->setVotesThreshold(20);
    return b;
}
cv::Ptr<cv::GeneralizedHoughGuil> guilDetector() {
    cv::Ptr<cv::GeneralizedHoughGuil> g = cv::createGeneralizedHoughGuil();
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
    made::Pool o;
    const HArray ballardHandle = o.make<cv::Ptr<cv::GeneralizedHoughBallard>>("cv::Ptr<cv::GeneralizedHoughBallard>", ballardDetector());
    const HArray guilHandle = o.make<cv::Ptr<cv::GeneralizedHoughGuil>>("cv::Ptr<cv::GeneralizedHoughGuil>", guilDetector());
    cv::Ptr<cv::GeneralizedHoughBallard> ballardReference = ballardDetector();
    cv::Ptr<cv::GeneralizedHoughGuil> guilReference = guilDetector();
    for (int withVotes = 0; withVotes < 2; ++withVotes) {
        for (bool isGuil : {false, true}) {
            SCOPED_TRACE(testing::Message() << (isGuil ? "Guil" : "Ballard") << ", votes " << withVotes);
            HArray ptrHandle = isGuil ? guilHandle : ballardHandle;
            HArray det = one(call(isGuil ? "MF/static/BasePtr<cv::GeneralizedHoughGuil>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughGuil>]#[cv::GeneralizedHoughGuil]Ptr"
                                         : "MF/static/BasePtr<cv::GeneralizedHoughBallard>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughBallard>]#[cv::GeneralizedHoughBallard]Ptr",
                                  {&ptrHandle}));
            EXPECT_EQ(readHandle(det).classID,
                      isGuil ? classid::of<cv::GeneralizedHoughGuil> : classid::of<cv::GeneralizedHoughBallard>);
            Proxies p;
            HArray t = p.in(templ), s = p.in(scene);
            expectSilent(call(setTemplate, {&det, &t}));
            std::vector<cv::Vec4f> positions, referencePositions;
            std::vector<cv::Vec3i> votes, referenceVotes;
            HArray pos = p.out(positions), vot = p.out(votes);
            if (withVotes)
                expectSilent(call(detect, {&det, &s, &pos, &vot}));
            else
                expectSilent(call(detect, {&det, &s, &pos}));
            cv::GeneralizedHough& ref = isGuil ? static_cast<cv::GeneralizedHough&>(*guilReference)
                                               : static_cast<cv::GeneralizedHough&>(*ballardReference);
            ref.setTemplate(templ);
            if (withVotes)
                ref.detect(scene, referencePositions, referenceVotes);
            else
                ref.detect(scene, referencePositions);
            EXPECT_FALSE(positions.empty());
            EXPECT_EQ(positions, referencePositions);
            EXPECT_EQ(votes, referenceVotes);
            // Counts outside the table do nothing.
            expectSilent(call(detect, {&det, &s}));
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
    struct Setting {
        std::string cls, name;
        bool isInt;
        double value;
    };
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
        for (const HArray* det : {&b, &g}) {
            const bool guilHandle = det == &g;
            if (s.cls == "cv::GeneralizedHoughBallard" && guilHandle) continue;
            if (s.cls == "cv::GeneralizedHoughGuil" && !guilHandle) continue;
            SCOPED_TRACE(set + (guilHandle ? " on Guil" : " on Ballard"));
            HArray value = s.isInt ? i64(static_cast<long long>(s.value) + (1LL << 32)) : f64(s.value);
            expectSilent(call(set, {det, &value}));
            const testhost::CallResult r = call(get, {det});
            if (s.name == "MaxBufferSize" && !guilHandle)
                EXPECT_EQ(intOf(r), ballard->getMaxBufferSize());  // the Ballard detector keeps no buffer size
            else if (s.isInt)
                EXPECT_EQ(intOf(r), static_cast<long long>(s.value));  // low 32 bits, sign-extended back
            else
                EXPECT_EQ(realOf(r), s.value);
            expectSilent(call(get, {det, det}));
            expectSilent(call(set, {det}));
        }
    }
    // The values are the detectors' own.
    EXPECT_EQ(ballard->getLevels(), 180);
    EXPECT_EQ(guil->getLevels(), 200);
    EXPECT_EQ(guil->getDp(), 1.5);
    // A Guil detector is not a Ballard detector, nor the other way round.
    expectError(call("MF/cv::GeneralizedHoughBallard/getLevels#[int]", {&g}), kInterface, kAccessViolation);
    expectError(call("MF/cv::GeneralizedHoughGuil/getLevels#[int]", {&b}), kInterface, kAccessViolation);
    expectError(call("MF/cv::GeneralizedHough/getDp#[double]", {&bp}), kInterface, kAccessViolation);
    HArray wrongType = f64(3);
    expectError(call("MF/cv::GeneralizedHough/setCannyLowThresh@[int]#[void]", {&b, &wrongType}), kHostError,
                kWrongType);
    // The detector under the base identifier is the same live object.
    HArray asBase = borrowed(static_cast<cv::GeneralizedHough*>(guil.get()), classid::of<cv::GeneralizedHough>);
    EXPECT_EQ(realOf(call("MF/cv::GeneralizedHough/getDp#[double]", {&asBase})), guil->getDp());
}

// The edge form of the inputs: Canny edges and Sobel derivatives in float.
struct EdgeForm {
    cv::Mat edges, dx, dy;
    explicit EdgeForm(const cv::Mat& image) {
        cv::Canny(image, edges, 50, 100);
        cv::Sobel(image, dx, CV_32F, 1, 0);
        cv::Sobel(image, dy, CV_32F, 0, 1);
    }
};

const char* const kBallardBase = "MF/static/BasePtr<cv::GeneralizedHoughBallard>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughBallard>]#[cv::GeneralizedHoughBallard]Ptr";
const char* const kGuilBase = "MF/static/BasePtr<cv::GeneralizedHoughGuil>/getBasePtr@[cv::Ptr<cv::GeneralizedHoughGuil>]#[cv::GeneralizedHoughGuil]Ptr";
const char* const kSetTemplate = "MF/cv::GeneralizedHough/setTemplate@[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]";
const char* const kSetTemplateEdges = "MF/cv::GeneralizedHough/setTemplate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]";
const char* const kDetect = "MF/cv::GeneralizedHough/detect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const char* const kDetectEdges = "MF/cv::GeneralizedHough/detect@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";

cv::Ptr<cv::GeneralizedHough> houghDetector(bool guil) {
    if (guil) return guilDetector();
    return ballardDetector();
}

// A pointer of the detector's own class made by the library, sharing the detector.
HArray detectorHandle(made::Pool& o, const cv::Ptr<cv::GeneralizedHough>& detector) {
    if (auto guil = detector.dynamicCast<cv::GeneralizedHoughGuil>())
        return o.make<cv::Ptr<cv::GeneralizedHoughGuil>>("cv::Ptr<cv::GeneralizedHoughGuil>", guil);
    return o.make<cv::Ptr<cv::GeneralizedHoughBallard>>("cv::Ptr<cv::GeneralizedHoughBallard>",
                                                        detector.dynamicCast<cv::GeneralizedHoughBallard>());
}

TEST_F(ImgprocClasses, GeneralizedHoughEdgeFormsMatchTheLibrary) {
    const cv::Mat templ = houghTemplate(), scene = houghScene(templ);
    const EdgeForm t(templ), s(scene);
    const cv::Point center(18, 21);
    for (bool isGuil : {false, true}) {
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
            std::vector<cv::Vec4f> onlyPositions;
            HArray only = p.out(onlyPositions);
            expectSilent(call(kDetectEdges, {&det, &se, &sx, &sy, &only}));
            EXPECT_EQ(onlyPositions, refPositions);
            expectSilent(call(kDetectEdges, {&det, &se, &sx, &sy}));
            expectSilent(call(kSetTemplateEdges, {&det, &te, &tx}));
            // Derivatives that do not fit the edges are the library's own error.
            const cv::Mat small(10, 10, CV_32F, cv::Scalar(0));
            HArray bad = p.in(small);
            expectError(call(kSetTemplateEdges, {&det, &te, &tx, &bad}), kStd, "templDy_.size() == templEdges_.size()");
        }
    }
}

TEST_F(ImgprocClasses, GeneralizedHoughSettingsThatWouldCrashOrHangAreRefused) {
    const double inf = std::numeric_limits<double>::infinity();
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
            cv::GeneralizedHoughGuil* asGuil = dynamic_cast<cv::GeneralizedHoughGuil*>(detector.get());
            HArray det = one(call(k.guil ? kGuilBase : kBallardBase, {&ptrHandle}));
            Proxies p;
            HArray ti = p.in(templ), te = p.in(t.edges), tx = p.in(t.dx), ty = p.in(t.dy);
            HArray si = p.in(scene), se = p.in(s.edges), sx = p.in(s.dx), sy = p.in(s.dy);
            std::vector<cv::Vec4f> positions;
            HArray pos = p.out(positions);
            auto setTemplate = [&] { return k.edgeForm ? call(kSetTemplateEdges, {&det, &te, &tx, &ty}) : call(kSetTemplate, {&det, &ti}); };
            auto detect = [&] { return k.edgeForm ? call(kDetectEdges, {&det, &se, &sx, &sy, &pos}) : call(kDetect, {&det, &si, &pos}); };
            if (setTemplate().errorCalls != 0) return false;
            detector->setMinDist(k.minDist);
            if (k.guil) asGuil->setXi(k.xi);
            if (k.failAtTemplate && !refusedWith(setTemplate(), k.refusal)) return false;
            return refusedWith(detect(), k.refusal) && positions.empty();
        }, 30);
    }
    // Just inside the limits the detectors run as the library does.
    const cv::Mat templ = houghTemplate(), scene = houghScene(templ);
    for (bool isGuil : {false, true}) {
        SCOPED_TRACE(isGuil ? "Guil" : "Ballard");
        cv::Ptr<cv::GeneralizedHough> ours = houghDetector(isGuil), reference = houghDetector(isGuil);
        for (cv::GeneralizedHough* d : {ours.get(), reference.get()}) {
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
        reference->setTemplate(templ);
        reference->detect(scene, refPositions);
        EXPECT_EQ(positions, refPositions);
    }
}

// ---- line segment detector ----------------------------------------------------------------

TEST_F(ImgprocClasses, LineSegmentDetectorMatchesTheLibrary) {
    cv::Mat image = cv::Mat::zeros(80, 100, CV_8UC1);
    cv::rectangle(image, cv::Rect(15, 12, 60, 40), cv::Scalar(200), -1);
    cv::line(image, cv::Point(5, 75), cv::Point(95, 60), cv::Scalar(255), 2);
    made::Pool o;
    HArray ptrHandle = o.make<cv::Ptr<cv::LineSegmentDetector>>("cv::Ptr<cv::LineSegmentDetector>", cv::createLineSegmentDetector());
    cv::Ptr<cv::LineSegmentDetector> reference = cv::createLineSegmentDetector();
    HArray det = one(call("MF/static/BasePtr<cv::LineSegmentDetector>/getBasePtr@[cv::Ptr<cv::LineSegmentDetector>]#[cv::LineSegmentDetector]Ptr", {&ptrHandle}));
    const char* detect = "MF/cv::LineSegmentDetector/detect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
    cv::Mat refLines, refWidth, refPrec, refNfa;
    reference->detect(image, refLines, refWidth, refPrec, refNfa);
    ASSERT_GT(refLines.rows, 0);
    for (int n = 3; n <= 6; ++n) {
        SCOPED_TRACE(n);
        Proxies p;
        cv::Mat lines, width, prec, nfa;
        HArray img = p.in(image), l = p.out(lines), w = p.out(width), pr = p.out(prec), nf = p.out(nfa);
        std::vector<const HArray*> inputs = {&det, &img, &l, &w, &pr, &nf};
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
    expectSilent(call(detect, {&det, &img}));
    expectSilent(call(detect, {&det, &img, &l, &l, &l, &l, &l}));

    // drawSegments draws into the input/output proxy only.
    cv::Mat canvas = cv::Mat::zeros(80, 100, CV_8UC3), refCanvas = canvas.clone();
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
    const cv::Mat half = refLines.rowRange(0, std::max(1, refLines.rows / 2)).clone();
    const cv::Size size = image.size();
    HArray sz = o.value(size), a = p.in(refLines), bh = p.in(half);
    cv::Mat drawn = cv::Mat::zeros(size, CV_8UC3), refDrawn = drawn.clone();
    HArray drawnHandle = p.io(drawn);
    const int expected = reference->compareSegments(size, refLines, half, refDrawn);
    EXPECT_EQ(intOf(call(compare, {&det, &sz, &a, &bh})), reference->compareSegments(size, refLines, half));
    EXPECT_EQ(intOf(call(compare, {&det, &sz, &a, &bh, &drawnHandle})), expected);
    EXPECT_TRUE(sameMat(drawn, refDrawn));
    expectSilent(call(compare, {&det, &sz, &a}));
    HArray nullSize = borrowed(nullptr, kSize2i);
    expectError(call(compare, {&det, &nullSize, &a, &bh}), kInterface, errors::kNullObject);
}

TEST_F(ImgprocClasses, LineSegmentComparisonOfLinesNotFourFloats) {
    // The library reads only lines it can take as four floats (or four ints)
    // a row and reports the others; the keys answer as it does.
    made::Pool o;
    auto [ptrHandle, lsd] = o.object<cv::Ptr<cv::LineSegmentDetector>>("cv::Ptr<cv::LineSegmentDetector>", cv::createLineSegmentDetector());
    HArray det = one(call("MF/static/BasePtr<cv::LineSegmentDetector>/getBasePtr@[cv::Ptr<cv::LineSegmentDetector>]#[cv::LineSegmentDetector]Ptr", {&ptrHandle}));
    const char* compare = "MF/cv::LineSegmentDetector/compareSegments@[cv::Size_<int>]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[int]";
    const char* draw = "MF/cv::LineSegmentDetector/drawSegments@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
    const cv::Mat reference = (cv::Mat_<float>(2, 4) << 3, 4, 40, 30, 10, 35, 45, 2);
    struct Case {
        const char* what;
        cv::Mat lines;
    };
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
        int expected = -1;
        std::string error;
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
        EXPECT_TRUE(sameMat(canvas, refCanvas));
    }
}

// ---- planar subdivision -------------------------------------------------------------------

const std::vector<cv::Point2f> kSites = {{12, 15}, {80, 20}, {45, 70}, {20, 90}, {95, 85}, {60, 40}, {33, 33}};

HArray subdivisionOver(const cv::Rect& rect) {
    made::Pool o;
    HArray r = o.value(rect);
    return one(call("A/cv::Subdiv2D@[cv::Rect_<int>]", {&r}));
}

TEST_F(ImgprocClasses, SubdivisionQueriesMatchTheLibrary) {
    const cv::Rect rect(0, 0, 120, 110);
    HArray sub = subdivisionOver(rect);
    EXPECT_EQ(readHandle(sub).classID, classid::of<cv::Subdiv2D>);
    EXPECT_EQ(readHandle(sub).sharedPtrClassID, classid::of<cv::Subdiv2D> + 1);
    cv::Subdiv2D reference(rect);
    made::Pool o;
    // Half the sites one by one, the rest as a host-side point array.
    for (std::size_t i = 0; i < 3; ++i) {
        HArray pt = o.value(kSites[i]);
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/insert@[cv::Point_<float>]#[int]", {&sub, &pt})),
                  reference.insert(kSites[i]));
    }
    HArray count = libtest::i64row({static_cast<long long>(kSites.size() - 3)});
    HArray points = one(call("V/cv::Point_<float>/createBySize", {&count}));
    auto& pointVector = *reinterpret_cast<std::vector<cv::Point2f>*>(testhost::readContainer(points).address);
    std::copy(kSites.begin() + 3, kSites.end(), pointVector.begin());
    expectSilent(call("MF/cv::Subdiv2D/insert@[std::__1::vector<cv::Point_<float>, std::__1::allocator<cv::Point_<float>>>]ConstRef#[void]", {&sub, &points}));
    reference.insert(std::vector<cv::Point2f>(kSites.begin() + 3, kSites.end()));

    // The edge list lands in the host-side array given.
    HArray none = libtest::i64row({0});
    HArray edges = one(call("V/cv::Vec<float, 4>/createBySize", {&none}));
    expectSilent(call("MF/cv::Subdiv2D/getEdgeList@[std::__1::vector<cv::Vec<float, 4>, std::__1::allocator<cv::Vec<float, 4>>>]Ref#[void]", {&sub, &edges}));
    std::vector<cv::Vec4f> refEdges;
    reference.getEdgeList(refEdges);
    EXPECT_EQ(*reinterpret_cast<std::vector<cv::Vec4f>*>(testhost::readContainer(edges).address), refEdges);
    HArray leading = one(call("V/int/createBySize", {&none}));
    expectSilent(call("MF/cv::Subdiv2D/getLeadingEdgeList@[std::__1::vector<int, std::__1::allocator<int>>]Ref#[void]", {&sub, &leading}));
    std::vector<int> refLeading;
    reference.getLeadingEdgeList(refLeading);
    EXPECT_EQ(*reinterpret_cast<std::vector<int>*>(testhost::readContainer(leading).address), refLeading);

    // locate: the code, then the edge and the vertex.
    for (const cv::Point2f q : {cv::Point2f(50, 50), kSites[2], cv::Point2f(1, 100)}) {
        SCOPED_TRACE(testing::Message() << q);
        HArray pt = o.value(q), e = i64(-7), v = i64(-9);
        const testhost::CallResult r = call("MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]", {&sub, &pt, &e, &v});
        int refEdge = 0, refVertex = 0;
        const int code = reference.locate(q, refEdge, refVertex);
        ASSERT_TRUE(r.ok()) << r.errorMessage;
        ASSERT_EQ(r.outputs.size(), 3u);
        EXPECT_EQ(r.outputs[0].scalarValue<long long>(), code);
        EXPECT_EQ(r.outputs[1].scalarValue<long long>(), refEdge);
        EXPECT_EQ(r.outputs[2].scalarValue<long long>(), refVertex);
    }
    // A point outside the rectangle is the library's error; no output at all.
    const cv::Point2f outside(-5, 3);
    HArray po = o.value(outside), e0 = i64(0), v0 = i64(0);
    expectError(call("MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]", {&sub, &po, &e0, &v0}), kStd,
                "out of range");
    // findNearest writes the vertex into the point the handle designates.
    const cv::Point2f query(70, 60);
    cv::Point2f refNearest;
    auto [out, nearest] = o.variable(cv::Point2f(-1, -1));
    HArray q = o.value(query), nullPoint = borrowed(nullptr, kPoint2f);
    const int refVertex = reference.findNearest(query, &refNearest);
    EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/findNearest@[cv::Point_<float>],[cv::Point_<float>]Ptr#[int]", {&sub, &q})), refVertex);
    EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/findNearest@[cv::Point_<float>],[cv::Point_<float>]Ptr#[int]", {&sub, &q, &nullPoint})), refVertex);
    EXPECT_EQ(nearest, cv::Point2f(-1, -1));
    EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/findNearest@[cv::Point_<float>],[cv::Point_<float>]Ptr#[int]", {&sub, &q, &out})), refVertex);
    EXPECT_EQ(nearest, refNearest);

    // Edge navigation over every edge of the subdivision.
    const std::vector<int> types = {0, 34, 17, 51, 19, 49, 32, 2};
    for (int edge = 0; edge < static_cast<int>(refEdges.size()) * 4 + 4; edge += 3) {
        SCOPED_TRACE(edge);
        HArray e = i64(edge);
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/nextEdge@[int]#[int]", {&sub, &e})), reference.nextEdge(edge));
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/symEdge@[int]#[int]", {&sub, &e})), reference.symEdge(edge));
        for (int t : types) {
            HArray type = i64(t);
            EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/getEdge@[int],[int]#[int]", {&sub, &e, &type})), reference.getEdge(edge, t));
            EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/rotateEdge@[int],[int]#[int]", {&sub, &e, &type})), reference.rotateEdge(edge, t));
        }
        cv::Point2f refOrg, refDst;
        auto [og, org] = o.variable<cv::Point2f>();
        auto [d, dst] = o.variable<cv::Point2f>();
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/edgeOrg@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e, &og})), reference.edgeOrg(edge, &refOrg));
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/edgeDst@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e, &d})), reference.edgeDst(edge, &refDst));
        EXPECT_EQ(intOf(call("MF/cv::Subdiv2D/edgeDst@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e})), reference.edgeDst(edge));
        EXPECT_EQ(org, refOrg);
        EXPECT_EQ(dst, refDst);
    }

    // The copy is independent of its source.
    HArray copy = one(call("A/cv::Subdiv2D@[cv::Subdiv2D]ConstRef", {&sub}));
    const cv::Point2f extra(100, 10);
    HArray ex = o.value(extra);
    call("MF/cv::Subdiv2D/insert@[cv::Point_<float>]#[int]", {&copy, &ex});
    std::vector<cv::Vec4f> a, b;
    objectOf<cv::Subdiv2D>(copy).getEdgeList(a);
    objectOf<cv::Subdiv2D>(sub).getEdgeList(b);
    EXPECT_EQ(b, refEdges);
    EXPECT_GT(a.size(), b.size());

    // A raw buffer is no vector; a point of another class is refused.
    HArray twoD = libtest::i64row({2, 2});
    HArray buffer = one(call("V/cv::Vec<float, 4>/createBySize", {&twoD}));
    checks::expectRefused(call("MF/cv::Subdiv2D/getEdgeList@[std::__1::vector<cv::Vec<float, 4>, "
                     "std::__1::allocator<cv::Vec<float, 4>>>]Ref#[void]",
                     {&sub, &buffer}),
                errors::kContainerMismatch);
    const cv::Point intPoint(1, 1);
    HArray ip = o.value(intPoint), e4 = i64(4);
    expectError(call("MF/cv::Subdiv2D/edgeOrg@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e4, &ip}), kInterface,
                kAccessViolation);
    // Releasing through the wrong holder identifier is refused.
    HandleFields wrong = readHandle(copy);
    wrong.sharedPtrClassID = classid::of<cv::Subdiv2D>;
    HArray wrongHandle = testhost::makeHandle(wrong);
    expectError(call("D/cv::Subdiv2D", {&wrongHandle}), kInterface, kAccessViolation);

    expectSilent(call("V/cv::Vec<float, 4>/delete", {&buffer}));
    expectSilent(call("V/cv::Vec<float, 4>/delete", {&edges}));
    expectSilent(call("V/int/delete", {&leading}));
    expectSilent(call("V/cv::Point_<float>/delete", {&points}));
    release("cv::Subdiv2D", copy);
    release("cv::Subdiv2D", sub);
}

TEST_F(ImgprocClasses, SubdivisionEdgeAndVertexIdentifiersOutsideTheTablesAreRefused) {
    struct Case {
        const char* what;
        bool initialised;
        long long edge;
        const char* refusal = kIndexOutOfRange;
    };
    const std::vector<Case> cases = {
        {"default-constructed, edge 0", false, 0,
         "IndexOutOfRange: edge 0 names no edge of the subdivision, which has no edges yet"},
        {"default-constructed, edge 5", false, 5},
        {"edge past the table", true, 1000000,
         "IndexOutOfRange: edge 1000000 names no edge of the subdivision: an edge is 0 or more and below 16, four for "
         "each of its 4 quad-edges"},
        {"negative edge", true, -1},
        {"most negative edge", true, INT_MIN},     {"largest edge", true, INT_MAX},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        expectSurvives([k] {
            const cv::Rect rect(0, 0, 50, 50);
            HArray sub = k.initialised ? subdivisionOver(rect) : one(call("A/cv::Subdiv2D", {}));
            made::Pool o;
            HArray e = i64(k.edge), type = i64(19), pt = o.value(cv::Point2f());
            bool ok = refusedWith(call("MF/cv::Subdiv2D/nextEdge@[int]#[int]", {&sub, &e}), k.refusal);
            ok = ok && refusedWith(call("MF/cv::Subdiv2D/getEdge@[int],[int]#[int]", {&sub, &e, &type}), k.refusal);
            ok = ok && refusedWith(call("MF/cv::Subdiv2D/edgeOrg@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e, &pt}),
                                   k.refusal);
            ok = ok && refusedWith(call("MF/cv::Subdiv2D/edgeDst@[int],[cv::Point_<float>]Ptr#[int]", {&sub, &e}),
                                   k.refusal);
            // Pure edge arithmetic reads no table.
            ok = ok && call("MF/cv::Subdiv2D/rotateEdge@[int],[int]#[int]", {&sub, &e, &type}).ok();
            return ok;
        });
    }
    // The library's own check of an empty subdivision is its error.
    HArray sub = one(call("A/cv::Subdiv2D", {}));
    made::Pool o;
    HArray pt = o.value(cv::Point2f(1, 1)), e = i64(0), v = i64(0);
    expectError(call("MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]", {&sub, &pt, &e, &v}), kStd,
                "Subdivision is empty");
    expectSilent(call("MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]", {&sub, &pt, &e}));
    release("cv::Subdiv2D", sub);
}

// ---- line iterator --------------------------------------------------------------------------

const char* const kIteratorMembers[] = {"step", "elemSize", "err", "count", "minusDelta", "plusDelta",
                                        "minusStep", "plusStep", "minusShift", "plusShift", "ptmode"};

std::vector<long long> membersOf(const cv::LineIterator& it) {
    return {it.step, it.elemSize, it.err, it.count, it.minusDelta, it.plusDelta,
            it.minusStep, it.plusStep, it.minusShift, it.plusShift, it.ptmode ? 1 : 0};
}
std::vector<long long> membersThroughKeys(const HArray& it) {
    std::vector<long long> v;
    for (const char* m : kIteratorMembers) v.push_back(intOf(call(std::string("DM/?get/cv::LineIterator/") + m, {&it})));
    return v;
}

TEST_F(ImgprocClasses, LineIteratorConstructorsMatchTheLibrary) {
    const cv::Mat image(30, 40, CV_8UC3, cv::Scalar::all(0));
    const cv::Point a(3, 25), b(35, 4), outside(-10, 50);
    const cv::Size area(20, 20);
    const cv::Rect box(2, 2, 25, 15);
    const int four = 4;
    made::Pool o;
    HArray img = o.value(image), pa = o.value(a), pb = o.value(b), po = o.value(outside), sz = o.value(area), rc = o.value(box),
           conn = i64(four), ltr = i64(1);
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
        EXPECT_EQ(readHandle(p).sharedPtrAddress, 0u);
        EXPECT_EQ(objectOf<cv::Point>(p), c.reference.p);
        if (c.reference.ptmode || (c.reference.step != 0 && c.reference.elemSize != 0)) {
            HArray pos = one(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}));
            EXPECT_EQ(objectOf<cv::Point>(pos), c.reference.pos());
            release("cv::Point_<int>", pos);
        }
        release("cv::LineIterator", it);
    }
    expectSilent(call(k1, {&img, &pa}));
    expectSilent(call(k2, {&pa, &pb, &conn, &ltr, &ltr}));
    HArray badConnectivity = i64(3);
    expectError(call(k2, {&pa, &pb, &badConnectivity}), kStd, "connectivity == 8 || connectivity == 4");
}

TEST_F(ImgprocClasses, LineIteratorMembersAndInit) {
    const cv::Mat image(30, 40, CV_8UC1, cv::Scalar::all(0));
    const cv::Point a(3, 25), b(35, 4);
    made::Pool o;
    HArray img = o.value(image), pa = o.value(a), pb = o.value(b);
    HArray it = one(call("A/cv::LineIterator@[cv::Mat]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[int],[bool]", {&img, &pa, &pb}));
    cv::LineIterator& object = objectOf<cv::LineIterator>(it);
    // Integer members store their low 32 bits; ptmode is true for any nonzero value.
    HArray big = i64((1LL << 32) + 1), two = i64(2);
    expectSilent(call("DM/?set/cv::LineIterator/count", {&it, &big}));
    EXPECT_EQ(intOf(call("DM/?get/cv::LineIterator/count", {&it})), 1);
    // The position follows the written step.
    object.ptr = const_cast<uchar*>(object.ptr0) + 2 * 40 + 7;
    HArray pos = one(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}));
    EXPECT_EQ(objectOf<cv::Point>(pos), cv::Point(7, 2));
    release("cv::Point_<int>", pos);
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
    expectSilent(call("DM/?set/cv::LineIterator/p", {&it, &w}));
    EXPECT_EQ(objectOf<cv::Point>(p), written);
    // init runs the library's init on the iterator; a null image means point mode.
    const cv::Rect box(0, 0, 10, 10);
    HArray rc = o.value(box), nullImage = borrowed(nullptr, kMat), eight = i64(8), no = i64(0);
    const char* init = "MF/cv::LineIterator/init@[cv::Mat]ConstPtr,[cv::Rect_<int>],[cv::Point_<int>],[cv::Point_<int>],[int],[bool]#[void]";
    expectSilent(call(init, {&it, &nullImage, &rc, &pa, &pb, &eight, &no}));
    cv::LineIterator reference(image, a, b);
    reference.init(nullptr, box, a, b, 8, false);
    EXPECT_EQ(membersThroughKeys(it), membersOf(reference));
    expectSilent(call(init, {&it, &nullImage, &rc, &pa, &pb, &eight}));
    release("cv::LineIterator", it);
}

TEST_F(ImgprocClasses, LineIteratorPositionWithoutDivisorsIsRefused) {
    struct Case {
        const char* what;
        const char* member;  // written to 0, or null
        bool emptyImage;
        bool clippedAway;
        const char* refusal;
    };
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
            const cv::Point a = k.clippedAway ? cv::Point(-30, -30) : cv::Point(3, 5),
                            b = k.clippedAway ? cv::Point(-5, -40) : cv::Point(20, 9);
            made::Pool o;
            HArray img = o.value(image), pa = o.value(a), pb = o.value(b);
            HArray it = one(call("A/cv::LineIterator@[cv::Mat]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[int],[bool]", {&img, &pa, &pb}));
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
    expectSilent(call("DM/?set/cv::LineIterator/step", {&it, &zero}));
    HArray pos = one(call("MF/cv::LineIterator/pos#[cv::Point_<int>]", {&it}));
    EXPECT_EQ(objectOf<cv::Point>(pos), a);
    release("cv::Point_<int>", pos);
    release("cv::LineIterator", it);
}

// ---- moments ----------------------------------------------------------------------------------

const char* const kMomentMembers[] = {"m00", "m10", "m01", "m20", "m11", "m02", "m30", "m21", "m12", "m03",
                                      "mu20", "mu11", "mu02", "mu30", "mu21", "mu12", "mu03",
                                      "nu20", "nu11", "nu02", "nu30", "nu21", "nu12", "nu03"};

std::vector<double> valuesOf(const cv::Moments& m) {
    return {m.m00, m.m10, m.m01, m.m20, m.m11, m.m02, m.m30, m.m21, m.m12, m.m03, m.mu20, m.mu11,
            m.mu02, m.mu30, m.mu21, m.mu12, m.mu03, m.nu20, m.nu11, m.nu02, m.nu30, m.nu21, m.nu12, m.nu03};
}
std::vector<double> valuesThroughKeys(const HArray& m) {
    std::vector<double> v;
    for (const char* name : kMomentMembers) v.push_back(realOf(call(std::string("DM/?get/cv::Moments/") + name, {&m})));
    return v;
}

TEST_F(ImgprocClasses, MomentsRecordsMatchTheLibrary) {
    const char* full = "A/cv::Moments@[double],[double],[double],[double],[double],[double],[double],[double],[double],[double]";
    const std::vector<double> spatial = {12.5, 30.25, -7.5, 410.0, 3.75, 99.0, 1e4, -2.5e3, 640.125, 0.5};
    std::vector<HArray> values;
    for (double v : spatial) values.push_back(f64(v));
    std::vector<const HArray*> inputs;
    for (const HArray& v : values) inputs.push_back(&v);
    HArray m = one(call(full, inputs));
    EXPECT_EQ(readHandle(m).classID, classid::of<cv::Moments>);
    const cv::Moments reference(spatial[0], spatial[1], spatial[2], spatial[3], spatial[4], spatial[5], spatial[6],
                                spatial[7], spatial[8], spatial[9]);
    EXPECT_EQ(valuesThroughKeys(m), valuesOf(reference));
    inputs.pop_back();
    expectSilent(call(full, inputs));

    // A write changes its member alone; a copy keeps what was written.
    HArray v = f64(1000.0);
    expectSilent(call("DM/?set/cv::Moments/m00", {&m, &v}));
    EXPECT_EQ(realOf(call("DM/?get/cv::Moments/m00", {&m})), 1000.0);
    EXPECT_EQ(realOf(call("DM/?get/cv::Moments/nu20", {&m})), reference.nu20);
    HArray copy = one(call("A/cv::Moments@[cv::Moments]ConstRef", {&m}));
    EXPECT_EQ(valuesThroughKeys(copy), valuesThroughKeys(m));
    HArray bad = i64(3);
    expectError(call("DM/?set/cv::Moments/m10", {&m, &bad}), kHostError, kWrongType);
    EXPECT_EQ(realOf(call("DM/?get/cv::Moments/m10", {&m})), spatial[1]);

    HArray fresh = one(call("A/cv::Moments", {}));
    EXPECT_EQ(valuesThroughKeys(fresh), valuesOf(cv::Moments()));
    HandleFields wrong = readHandle(fresh);
    wrong.sharedPtrClassID = classid::of<cv::Moments>;
    HArray wrongHandle = testhost::makeHandle(wrong);
    expectError(call("D/cv::Moments", {&wrongHandle}), kInterface, kAccessViolation);
    for (HArray* h : {&m, &copy, &fresh}) release("cv::Moments", *h);
}

}  // namespace QX_UNIT
}  // namespace
