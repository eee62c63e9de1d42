// The image-processing class keys (adaptive histogram equalisation,
// generalised Hough detectors, line segment detector, planar subdivision,
// line iterator, moments) driven through the interface library and compared
// with the image library called directly.
// The tests lie in a file a class or two: CLAHE and the pointer and adaptor
// shapes here, generalised Hough (hough_test.cpp), the line segment detector
// and the line iterator (lines_test.cpp), planar subdivision and moments
// (shapes_test.cpp).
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

const std::set<std::string> kClasses = {
    "cv::CLAHE", "cv::Ptr<cv::CLAHE>", "BasePtr<cv::CLAHE>",
    "cv::GeneralizedHough", "cv::GeneralizedHoughBallard", "cv::Ptr<cv::GeneralizedHoughBallard>",
    "BasePtr<cv::GeneralizedHoughBallard>", "cv::GeneralizedHoughGuil", "cv::Ptr<cv::GeneralizedHoughGuil>",
    "BasePtr<cv::GeneralizedHoughGuil>", "cv::LineSegmentDetector", "cv::Ptr<cv::LineSegmentDetector>",
    "BasePtr<cv::LineSegmentDetector>", "cv::Subdiv2D", "cv::LineIterator", "cv::Moments"};

const char* const kApply = "MF/cv::CLAHE/apply@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const char* const kClaheBase = "MF/static/BasePtr<cv::CLAHE>/getBasePtr@[cv::Ptr<cv::CLAHE>]#[cv::CLAHE]Ptr";
const char* const kSetTiles = "MF/cv::CLAHE/setTilesGridSize@[cv::Size_<int>]#[void]";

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

}  // namespace QX_UNIT
}  // namespace
