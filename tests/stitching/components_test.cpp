// The pipeline's components through the interface library: camera records and
// their host-side arrays, blenders, seam finders, exposure compensators,
// bundle adjusters, features matchers, warper creators and timelapsers,
// compared with the image library called directly. The stages that no host
// can reach as objects are driven through handles of objects this test owns.
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/exposure_compensate.hpp>
#include <opencv2/stitching/detail/matchers.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>
#include <opencv2/stitching/detail/timelapsers.hpp>
#include <opencv2/stitching/warpers.hpp>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/pooltest.hpp"
#include "common/vectors.hpp"
#include "stitching/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace stitchtest;

// GoogleTest builds a new fixture object for each TEST_F, so no handle passes from one test to
// another: each test makes what it needs and releases it before it ends.
class Components : public made::PoolTest {};

// A handle written by hand over an object of this process under class `id`:
// {address, id, 0, id + 1}, which the library never handed out.
HArray handWritten(const void* object, std::uint32_t id) {
    // The fields are the object's address, its class id, the holder's address and the holder's
    // class id. With a holder address of 0 the handle owns nothing, so the object must stay alive
    // for as long as the handle is in use.
    return testhost::makeHandle({reinterpret_cast<std::uint64_t>(object), id, 0, id + 1});
}
// Expects a different refusal from kAccessViolation: the class ids fit the key, but the library
// does not know the handle. Handles whose ids do not fit are expected to give kAccessViolation
// instead.
void expectUnknown(const testhost::CallResult& r) { expectError(r, kInterface, errors::kUnknownHandle); }

// ---- camera records ----------------------------------------------------------------------

const std::string kCam = "cv::detail::CameraParams";

// The focal length goes from its default to 800 and then to 1.5. The later checks depend on that
// order: the matrix taken in between must keep 800, and the copy made at the end must have 1.5.
TEST_F(Components, CameraRecordsFieldsAndIntrinsics) {
    HArray c = one(call("A/" + kCam, {}));
    EXPECT_EQ(readHandle(c).classID, kCameraParams);
    const cv::detail::CameraParams fresh;
    // The expected defaults are read from a record built directly by OpenCV, so the test holds no
    // numbers of its own for them.
    for (const char* f : {"focal", "aspect", "ppx", "ppy"}) {
        const double want = std::string(f) == "focal" ? fresh.focal : std::string(f) == "aspect" ? fresh.aspect
                                                                  : std::string(f) == "ppx"      ? fresh.ppx
                                                                                                 : fresh.ppy;
        EXPECT_EQ(realOf(call("DM/?get/" + kCam + "/" + f, {&c})), want) << f;
    }
    HArray focal = f64(800), aspect = f64(1.5), ppx = f64(320), wrong = i64(3);
    expectSilent(call("DM/?set/" + kCam + "/focal", {&c, &focal}));
    expectSilent(call("DM/?set/" + kCam + "/aspect", {&c, &aspect}));
    expectSilent(call("DM/?set/" + kCam + "/ppx", {&c, &ppx}));
    EXPECT_EQ(realOf(call("DM/?get/" + kCam + "/focal", {&c})), 800);
    EXPECT_EQ(realOf(call("DM/?get/" + kCam + "/aspect", {&c})), 1.5);
    // An integer for a field of type double is refused as a wrong type and is not converted.
    expectError(call("DM/?set/" + kCam + "/ppy", {&c, &wrong}), kHostError, kWrongType);
    HArray k1 = one(call("MF/" + kCam + "/K#[cv::Mat]", {&c}));
    EXPECT_TRUE(sameBits(objectOf<cv::Mat>(k1), objectOf<cv::detail::CameraParams>(c).K()));
    // The handle of the aspect ratio serves here as a plain double, so the focal length becomes
    // 1.5 while k1 was computed from 800.
    expectSilent(call("DM/?set/" + kCam + "/focal", {&c, &aspect}));
    EXPECT_EQ(objectOf<cv::Mat>(k1).at<double>(0, 0), 800);  // an independent matrix
    release("cv::Mat", k1);

    // R and t are the members themselves; a write shares the matrix's data.
    HArray r1 = one(call("DM/?get/" + kCam + "/R", {&c})), r2 = one(call("DM/?get/" + kCam + "/R", {&c}));
    // All four fields agree between two reads, so reading a matrix member makes no new object. The
    // holder address of 0 is also why r1 and r2 are not released at the end.
    EXPECT_EQ(readHandle(r1), readHandle(r2));
    EXPECT_EQ(readHandle(r1).address, reinterpret_cast<std::uint64_t>(&objectOf<cv::detail::CameraParams>(c).R));
    EXPECT_EQ(readHandle(r1).sharedPtrAddress, 0u);
    cv::Mat t = (cv::Mat_<double>(3, 1) << 1, 2, 3);
    HArray ht = o.value(t);
    expectSilent(call("DM/?set/" + kCam + "/t", {&c, &ht}));
    // Assigning a cv::Mat copies its header and shares its pixels. Writing 9 through the local t
    // after the set must therefore show in the record; a deep copy would still hold 2.
    t.at<double>(1) = 9;
    EXPECT_EQ(objectOf<cv::detail::CameraParams>(c).t.at<double>(1), 9);
    // The record's own handle stands in for the matrix, so the refusal comes from the class of the
    // value and not from the field's name.
    expectError(call("DM/?set/" + kCam + "/t", {&c, &c}), kInterface, kAccessViolation);

    HArray copy = one(call("A/" + kCam + "@[" + kCam + "]ConstRef", {&c}));
    EXPECT_EQ(objectOf<cv::detail::CameraParams>(copy).focal, 1.5);
    expectError(call("A/" + kCam + "@[" + kCam + "]ConstRef", {&ht}), kInterface, kAccessViolation);
    // One input too many for the constructor without parameters is expected to pass silently and
    // not as an error.
    expectSilent(call("A/" + kCam, {&c}));
    release(kCam, copy);
    release(kCam, c);
}

TEST_F(Components, HostSideArraysOfCameraRecords) {
    HArray sizes = HArray::numeric<long long>({3}, {1, 1});
    HArray a = one(call("V/" + kCam + "/createBySize", {&sizes}));
    // The address cannot be known beforehand, so it is taken from the container itself. What is
    // really compared is the address type 0, the length 3 and the array's class id.
    EXPECT_EQ(readContainer(a),
              (testhost::ContainerFields{readContainer(a).address, 0, {3}, classid::array<cv::detail::CameraParams>}));
    HArray i0 = i64(0), i2 = i64(2), i4 = i64(4);
    HArray e0 = one(call("V/" + kCam + "/getElem", {&a, &i0}));
    // The element's handle points into the vector's own storage and has no holder. It is good
    // until the vector reallocates, which an append may cause.
    EXPECT_EQ(readHandle(e0), (HandleFields{reinterpret_cast<std::uint64_t>(&vectorOf<cv::detail::CameraParams>(a)[0]), kCameraParams, 0,
                                            kCameraParams + 1}));
    HArray f = f64(42);
    // Writing 42 through the element's handle changes record 0 in place, and the append that
    // follows must carry that value along.
    expectSilent(call("DM/?set/" + kCam + "/focal", {&e0, &f}));
    // Appending an element of the same vector copies it before anything moves.
    expectSilent(call("V/" + kCam + "/append", {&a, &e0}));
    // The vector had the indices 0 to 2, so the copy of record 0 is at index 3.
    EXPECT_EQ(vectorOf<cv::detail::CameraParams>(a)[3].focal, 42);
    expectSilent(call("V/" + kCam + "/append", {&a}));
    expectSilent(call("V/" + kCam + "/append", {&a, &e0, &e0}));
    // Five is 3 records from the start, 1 copy of record 0 and 1 default record from the append
    // without an element. The append with two elements is passed over silently and adds nothing.
    EXPECT_EQ(arrayLength(kCam, a), 5);
    HArray last = one(call("V/" + kCam + "/removeLast", {&a}));
    EXPECT_EQ(readHandle(last).classID, kCameraParams);
    // Unlike getElem, removeLast gives a handle with a holder, because the record has left the
    // vector. The caller owns it and must release it.
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    HArray record = one(call("A/" + kCam, {}));
    expectSilent(call("DM/?set/" + kCam + "/ppy", {&record, &f}));
    expectSilent(call("V/" + kCam + "/setElem", {&a, &i2, &record}));
    EXPECT_EQ(vectorOf<cv::detail::CameraParams>(a)[2].ppy, 42);
    // One record of five has been removed, so the valid indices are 0 to 3, and 4 is the first one
    // past the end.
    checks::expectRefused(call("V/" + kCam + "/getElem", {&a, &i4}), kIndexOutOfRange);
    // This takes out index 3, the copy with 42. It is read after the array is deleted, to show
    // that a removed record does not depend on its container.
    HArray copy = one(call("V/" + kCam + "/removeLast", {&a}));
    deleteArray(kCam, a);
    EXPECT_EQ(objectOf<cv::detail::CameraParams>(copy).focal, 42);
    for (HArray* h : {&last, &record, &copy}) release(kCam, *h);

    // A buffer of five records has a fixed length.
    HArray buffer = newArray(kCam, {1, 5});
    // Address type 1 marks a buffer, where the vector made by createBySize has 0. The calls that
    // change the length are refused for this type.
    EXPECT_EQ(readContainer(buffer).addressType, 1u);
    // Updating the description of a buffer must leave every field as it was, since its length
    // cannot have changed.
    EXPECT_EQ(readContainer(one(call("V/" + kCam + "/updateQDA", {&buffer}))), readContainer(buffer));
    HArray e4 = one(call("V/" + kCam + "/getElem", {&buffer, &i4}));
    // Index 4 is the last of the five records. A focal length of 1 is OpenCV's default, so the
    // buffer's records were constructed and are not raw memory.
    EXPECT_EQ(objectOf<cv::detail::CameraParams>(e4).focal, 1);
    expectError(call("V/" + kCam + "/removeLast", {&buffer}), kInterface, errors::kContainerMismatch);
    expectError(call("V/" + kCam + "/append", {&buffer}), kInterface, errors::kContainerMismatch);
    deleteArray(kCam, buffer);
    // A buffer of no records must still be created and deleted without an error.
    HArray empty = newArray(kCam, {0, 4});
    deleteArray(kCam, empty);
    // Without dimensions the result is a vector of length 0. Index 0 is then already out of range,
    // while removeLast has an error of its own for an empty array.
    HArray none = newArray(kCam);
    checks::expectRefused(call("V/" + kCam + "/getElem", {&none, &i0}), kIndexOutOfRange);
    checks::expectRefused(call("V/" + kCam + "/removeLast", {&none}), kEmptyArray);
    deleteArray(kCam, none);
    // One column without a row names no count.
    HArray noRow = HArray::numeric<long long>({}, {0, 1});
    EXPECT_EQ(call("V/" + kCam + "/createBySize", {&noRow}).errorId, kHostError);
    // The address is 0 although the length says 1, so the deletion must go by the address and pass
    // silently.
    HArray nowhere = testhost::makeContainer({0, 0, {1}, classid::array<cv::detail::CameraParams>});
    expectSilent(call("V/" + kCam + "/delete", {&nowhere}));
}

// ---- blender -----------------------------------------------------------------------------

const std::string kBlenderPrepare =
    "MF/cv::detail::Blender/prepare@[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]ConstRef,"
    "[std::__1::vector<cv::Size_<int>, std::__1::allocator<cv::Size_<int>>>]ConstRef#[void]";
// A key spells the C++ signature: the class and method, the parameter types after @ and the result
// type after #. The parameter part is what tells this overload of prepare from the one with two
// vectors.
const std::string kBlenderPrepareRect = "MF/cv::detail::Blender/prepare@[cv::Rect_<int>]#[void]";
const std::string kBlenderFeed = "MF/cv::detail::Blender/feed@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]";
const std::string kBlenderBlend = "MF/cv::detail::Blender/blend@[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]";
const std::string kBlenderDefault = "MF/static/cv::detail::Blender/createDefault@[int],[bool]#[cv::Ptr<cv::detail::Blender>]";

// Each step on the handle is repeated on a local OpenCV blender with the same inputs in the same
// order, and the results are compared bit by bit. A step added on one side must be added on the
// other.
TEST_F(Components, BlenderMatchesTheLibrary) {
    // OpenCV's blenders take images of three signed 16-bit channels and masks of one 8-bit
    // channel, so the test data must have these types.
    cv::Mat a(20, 30, CV_16SC3), b(20, 30, CV_16SC3);
    cv::randu(a, 0, 255);
    cv::randu(b, 0, 255);
    cv::Mat ma(20, 30, CV_8U, cv::Scalar(255)), mb = ma.clone();
    // View b lies at x = 12 to 41 of the panorama. Clearing its left 10 mask columns leaves x = 12
    // to 21 to view a, so a blender that ignored the masks would give different pixels.
    mb(cv::Rect(0, 0, 10, 20)).setTo(0);
    const std::vector<cv::Point> corners = {{0, 0}, {12, 4}};
    const std::vector<cv::Size> sizes = {a.size(), b.size()};
    for (bool byRect : {false, true}) {
        SCOPED_TRACE(byRect);
        HArray blender = one(call("A/cv::detail::Blender", {}));
        EXPECT_EQ(readHandle(blender).classID, kBlender);
        Proxies p;
        HArray pc = newArray("cv::Point_<int>"), ps = newArray("cv::Size_<int>");
        vectorOf<cv::Point>(pc) = corners;
        vectorOf<cv::Size>(ps) = sizes;
        cv::detail::Blender direct;
        // Two views of 30 x 20 at (0, 0) and (12, 4) span 42 x 24 from the origin. Both overloads
        // of prepare must lead to this same rectangle.
        const cv::Rect roi = cv::detail::resultRoi(corners, sizes);
        HArray hr = p.value(roi);
        if (byRect) {
            expectSilent(call(kBlenderPrepareRect, {&blender, &hr}));
            direct.prepare(roi);
        } else {
            expectSilent(call(kBlenderPrepare, {&blender, &pc, &ps}));
            direct.prepare(corners, sizes);
        }
        HArray ha = p.in(a), hb = p.in(b), hma = p.in(ma), hmb = p.in(mb), t0 = p.value(corners[0]), t1 = p.value(corners[1]);
        expectSilent(call(kBlenderFeed, {&blender, &ha, &hma, &t0}));
        expectSilent(call(kBlenderFeed, {&blender, &hb, &hmb, &t1}));
        // The order of the two feeds counts: in the plain blender a later image overwrites an
        // earlier one wherever its mask is set.
        direct.feed(a, ma, corners[0]);
        direct.feed(b, mb, corners[1]);
        cv::Mat dst, dstMask, eDst, eMask;
        // These proxies refer to the local matrices, so what the library writes is read from dst
        // and dstMask directly.
        HArray hd = p.io(dst), hdm = p.io(dstMask);
        expectSilent(call(kBlenderBlend, {&blender, &hd, &hdm}));
        direct.blend(eDst, eMask);
        EXPECT_TRUE(sameBits(dst, eDst));
        EXPECT_TRUE(sameBits(dstMask, eMask));
        // The corner is missing, and a call with too few inputs is expected to pass silently.
        expectSilent(call(kBlenderFeed, {&blender, &ha, &hma}));
        // The first image is a proxy for reading alone, where blend needs one it can write to, so
        // the call is refused by class.
        expectError(call(kBlenderBlend, {&blender, &ha, &hdm}), kInterface, kAccessViolation);
        // A corner list must be a vector of points.
        HArray buffer = newArray("cv::Point_<int>", {1, 2});
        expectError(call(kBlenderPrepare, {&blender, &buffer, &ps}), kInterface, errors::kContainerMismatch);
        deleteArray("cv::Point_<int>", buffer);
        // The copy has a holder of its own and is released separately from the blender it came
        // from.
        HArray copy = one(call("A/cv::detail::Blender@[cv::detail::Blender]ConstRef", {&blender}));
        EXPECT_EQ(readHandle(copy).classID, kBlender);
        release("cv::detail::Blender", copy);
        deleteArray("cv::Point_<int>", pc);
        deleteArray("cv::Size_<int>", ps);
        release("cv::detail::Blender", blender);
    }
}

TEST_F(Components, BlenderFactoryAndSharedPointers) {
    // One input gives the kind that the second input false gives.
    HArray feather = i64(1), no = i64(0);
    // Kind 1 is OpenCV's feather blender. The optional second input asks for the GPU.
    HArray p1 = one(call(kBlenderDefault, {&feather})), p2 = one(call(kBlenderDefault, {&feather, &no}));
    EXPECT_EQ(readHandle(p1).classID, classid::of<cv::Ptr<cv::detail::Blender>>);
    // The object behind this handle is the cv::Ptr itself, which in turn sits in a holder. The
    // holder's class id is the id of the held class plus 1.
    EXPECT_EQ(readHandle(p1).sharedPtrClassID, classid::of<cv::Ptr<cv::detail::Blender>> + 1);
    EXPECT_NE(readHandle(p1).address, readHandle(p2).address);
    // The first star reaches the blender through the cv::Ptr, and typeid of a polymorphic object
    // gives its dynamic type, so this checks the class the factory really made.
    EXPECT_EQ(typeid(*objectOf<cv::Ptr<cv::detail::Blender>>(p1)), typeid(cv::detail::FeatherBlender));
    EXPECT_EQ(typeid(*objectOf<cv::Ptr<cv::detail::Blender>>(p2)), typeid(cv::detail::FeatherBlender));
    expectSilent(call(kBlenderDefault, {}));
    expectSilent(call(kBlenderDefault, {&no, &no, &no}));
    HArray seven = i64(7);
    // This error is OpenCV's own exception passed on, hence the category kStd. The refusals marked
    // kInterface come from the library's checks of its inputs.
    expectError(call(kBlenderDefault, {&seven}), kStd, "unsupported blending method");
    // The pointer handle is no blender.
    expectError(call(kBlenderPrepareRect, {&p1, &p1}), kInterface, kAccessViolation);
    release(ptrOf("cv::detail::Blender"), p2);

    // A constructed blender shared into a pointer outlives its own handle and
    // can go into a stitcher's slot.
    HArray blender = one(call("A/cv::detail::Blender", {}));
    HArray shared = one(call(fromHolderKey("cv::detail::Blender"), {&blender}));
    // The address is noted while the handle is still valid. Later it is compared and never
    // dereferenced.
    const void* object = reinterpret_cast<const void*>(readHandle(blender).address);
    release("cv::detail::Blender", blender);
    EXPECT_FALSE(isEmptyPtr("cv::detail::Blender", shared));
    Factory f;
    expectSilent(call(stitcherKey("setBlender@[cv::Ptr<cv::detail::Blender>]#[void]"), {&f.stitcher, &shared}));
    // Equal addresses show that the stitcher shares the very object that was constructed, and not
    // a copy of it.
    EXPECT_EQ(f.object().blender().get(), object);
    // Const holders and holders of other classes are refused.
    HArray constHeld = testhost::makeHandle({0x1000, kBlender, readHandle(p1).sharedPtrAddress, kBlender + 2});
    expectError(call(fromHolderKey("cv::detail::Blender"), {&constHeld}), kInterface, kAccessViolation);
    expectError(call(fromHolderKey("cv::detail::Blender"), {&p1}), kInterface, kAccessViolation);
    // Everything here is p1's own except the holder's class id, which lacks the added 1. The
    // destructor must refuse it and leave p1 intact, since p1 is released properly further down.
    HArray wrongRelease =
        testhost::makeHandle({readHandle(p1).address, classid::of<cv::Ptr<cv::detail::Blender>>,
                              readHandle(p1).sharedPtrAddress, classid::of<cv::Ptr<cv::detail::Blender>>});
    expectError(call("D/" + ptrOf("cv::detail::Blender"), {&wrongRelease}), kInterface, kAccessViolation);
    expectError(call("D/cv::detail::Blender", {&p1}), kInterface, kAccessViolation);
    release(ptrOf("cv::detail::Blender"), p1);
    release(ptrOf("cv::detail::Blender"), shared);
    // A handle of zeros names neither an object nor a holder, so releasing it does nothing and is
    // no error.
    HArray nothing = testhost::makeHandle({0, 0, 0, 0});
    expectSilent(call("D/" + ptrOf("cv::detail::Blender"), {&nothing}));
    expectSilent(call("D/" + ptrOf("cv::detail::Blender"), {}));
}

// ---- seam finder -------------------------------------------------------------------------

const std::string kSeamFind =
    "MF/cv::detail::SeamFinder/find@[std::__1::vector<cv::UMat, std::__1::allocator<cv::UMat>>]ConstRef,"
    "[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]ConstRef,"
    "[std::__1::vector<cv::UMat, std::__1::allocator<cv::UMat>>]Ref#[void]";
const std::string kSeamDefault = "MF/static/cv::detail::SeamFinder/createDefault@[int]#[cv::Ptr<cv::detail::SeamFinder>]";

// Warped views and their masks, as the pipeline hands them to a seam finder.
struct SeamInputs {
    std::vector<cv::UMat> src, masks;
    // The views are 32 wide and 24 high. With these corners they overlap in x = 18 to 31 and y = 3
    // to 23, which gives a finder a region of 14 x 21 to cut through.
    std::vector<cv::Point> corners = {{0, 0}, {18, 3}};
    SeamInputs() {
        for (int i = 0; i < 2; ++i) {
            cv::Mat s = images::noise(24, 32, CV_8UC3, static_cast<unsigned>(i + 1));
            cv::Mat f;
            // OpenCV's graph-cut finder reads its pixels as three floats, so the 8-bit noise is
            // converted.
            s.convertTo(f, CV_32F);
            // The UMat made from f shares the memory of f, which ends with this pass of the loop.
            // The clone has memory of its own.
            src.push_back(f.getUMat(cv::ACCESS_READ).clone());
            masks.push_back(cv::UMat(24, 32, CV_8U, cv::Scalar(255)));
        }
    }
};

// Runs the finder behind the handle and an OpenCV finder on equal inputs and compares the masks.
// The function keeps neither finder; both must stay alive during the call.
void expectSameSeams(const HArray& finder, cv::detail::SeamFinder& direct) {
    SeamInputs in;
    HArray src = newArray("cv::UMat"), corners = newArray("cv::Point_<int>"), masks = newArray("cv::UMat");
    vectorOf<cv::UMat>(src) = in.src;
    vectorOf<cv::Point>(corners) = in.corners;
    // A seam finder cuts into the masks in place, and copying a UMat shares its data. Without the
    // clones here and below, both finders would work on the same masks and the comparison would
    // prove nothing.
    for (const cv::UMat& m : in.masks) vectorOf<cv::UMat>(masks).push_back(m.clone());
    expectSilent(call(kSeamFind, {&finder, &src, &corners, &masks}));
    std::vector<cv::UMat> expected;
    for (const cv::UMat& m : in.masks) expected.push_back(m.clone());
    direct.find(in.src, in.corners, expected);
    // The size is asserted before the elements are indexed. A failed ASSERT leaves this function
    // alone: the arrays below are then not deleted, and the calling test goes on.
    ASSERT_EQ(vectorOf<cv::UMat>(masks).size(), 2u);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(sameBits(vectorOf<cv::UMat>(masks)[i], expected[i]));
    expectSilent(call(kSeamFind, {&finder, &src, &corners}));
    deleteArray("cv::UMat", src);
    deleteArray("cv::Point_<int>", corners);
    deleteArray("cv::UMat", masks);
}

TEST_F(Components, SeamFindersMatchTheLibrary) {
    // These are OpenCV's numbers for no seam finding, the Voronoi finder and the dynamic
    // programming finder.
    for (long long type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        HArray t = i64(type);
        HArray ptr = one(call(kSeamDefault, {&t}));
        EXPECT_EQ(readHandle(ptr).classID, classid::of<cv::Ptr<cv::detail::SeamFinder>>);
        // The adaptor turns the handle of the pointer into a handle of the finder it points to,
        // which is the class the method keys expect.
        HArray finder = one(call(basePtrKey("cv::detail::SeamFinder"), {&ptr}));
        EXPECT_EQ(readHandle(finder).classID, kSeamFinder);
        EXPECT_EQ(readHandle(finder).sharedPtrClassID, kSeamFinder + 1);
        cv::Ptr<cv::detail::SeamFinder> direct = cv::detail::SeamFinder::createDefault(static_cast<int>(type));
        expectSameSeams(finder, *direct);
        // The finder's borrowed handle owns nothing; the pointer's is no finder.
        release("cv::detail::SeamFinder", finder);
        expectError(call(kSeamFind, {&ptr, &ptr, &ptr, &ptr}), kInterface, kAccessViolation);
        // The object's class fits the key, but the holder is declared as one of the pointer class.
        // The destructor must check both ids, or it would destroy the holder as the wrong type.
        HArray wrongHolder =
            testhost::makeHandle({readHandle(ptr).address, kSeamFinder, readHandle(ptr).sharedPtrAddress,
                                  classid::of<cv::Ptr<cv::detail::SeamFinder>> + 1});
        expectError(call("D/cv::detail::SeamFinder", {&wrongHolder}), kInterface, kAccessViolation);
        release(ptrOf("cv::detail::SeamFinder"), ptr);
    }
    expectSilent(call(kSeamDefault, {}));
    HArray seven = i64(7);
    expectError(call(kSeamDefault, {&seven}), kStd, "unsupported seam finder method");

    // The stitcher's own seam finder, through its slot and the adaptor; the
    // handle lives as long as the finder: the stitcher still holds it when
    // the slot pointer is released.
    Factory f;
    HArray slot = one(call(stitcherKey("seamFinder#[cv::Ptr<cv::detail::SeamFinder>]"), {&f.stitcher}));
    HArray finder = one(call(basePtrKey("cv::detail::SeamFinder"), {&slot}));
    // The temporary cv::Ptr lives to the end of the full expression, so the reference stays valid
    // for the whole call.
    expectSameSeams(finder, *cv::makePtr<cv::detail::GraphCutSeamFinder>(cv::detail::GraphCutSeamFinderBase::COST_COLOR));
    // A device-side matrix buffer is no vector of images.
    HArray buffer = newArray("cv::UMat", {1, 2}), corners = newArray("cv::Point_<int>"), masks = newArray("cv::UMat");
    expectError(call(kSeamFind, {&finder, &buffer, &corners, &masks}), kInterface, errors::kContainerMismatch);
    release(ptrOf("cv::detail::SeamFinder"), slot);
    // The same call as before the release, with the same answer: the complaint is still about the
    // buffer and not about an unknown finder.
    expectError(call(kSeamFind, {&finder, &buffer, &corners, &masks}), kInterface, errors::kContainerMismatch);
    deleteArray("cv::UMat", buffer);
    deleteArray("cv::Point_<int>", corners);
    deleteArray("cv::UMat", masks);
}

// ---- exposure compensator, bundle adjuster, features matcher, warper creator ---------------

TEST_F(Components, ExposureCompensatorKeys) {
    // The values 0 to 4 are all the kinds that OpenCV's factory knows, so the 9 used below must
    // fail.
    for (long long type : {0, 1, 2, 3, 4}) {
        HArray t = i64(type);
        HArray ptr = one(call("MF/static/cv::detail::ExposureCompensator/createDefault@[int]#[cv::Ptr<cv::detail::ExposureCompensator>]", {&t}));
        EXPECT_EQ(readHandle(ptr).classID, classid::of<cv::Ptr<cv::detail::ExposureCompensator>>);
        EXPECT_TRUE(objectOf<cv::Ptr<cv::detail::ExposureCompensator>>(ptr).get() != nullptr);
        expectError(call("MF/cv::detail::ExposureCompensator/getUpdateGain#[bool]", {&ptr}), kInterface,
                    kAccessViolation);
        release(ptrOf("cv::detail::ExposureCompensator"), ptr);
    }
    HArray bad = i64(9);
    expectError(
        call("MF/static/cv::detail::ExposureCompensator/createDefault@[int]#[cv::Ptr<cv::detail::ExposureCompensator>]",
             {&bad}),
        kStd, "unsupported exposure compensation method");

    // No key hands out a compensator's own handle: the class has no adaptor
    // and no constructor key. A handle written by hand over the compensator
    // a pointer of the library holds is refused by every method key before
    // the compensator is touched.
    HArray ptr = o.make<cv::Ptr<cv::detail::ExposureCompensator>>(ptrOf("cv::detail::ExposureCompensator"),
                                                                    cv::makePtr<cv::detail::GainCompensator>());
    // A direct reference to the compensator lets the test look at it after the refused calls.
    cv::detail::ExposureCompensator& mine = *made::at<cv::Ptr<cv::detail::ExposureCompensator>>(ptr);
    // The class id is the right one, so a check of ids would let this handle through. What must
    // refuse it is that the library never made it.
    HArray c = handWritten(&mine, classid::of<cv::detail::ExposureCompensator>);
    SeamInputs in;
    HArray corners = newArray("cv::Point_<int>"), imgs = newArray("cv::UMat"), masks = newArray("cv::UMat"), gains = newArray("cv::Mat");
    vectorOf<cv::Point>(corners) = in.corners;
    vectorOf<cv::UMat>(imgs) = in.src;
    vectorOf<cv::UMat>(masks) = in.masks;
    // img is a separate copy of view 1, so a write by apply would make it differ from the original
    // it is compared with below.
    cv::Mat img = in.src[1].getMat(cv::ACCESS_READ).clone(), mask1 = in.masks[1].getMat(cv::ACCESS_READ).clone();
    HArray five = i64(5), i1 = i64(1), hc = o.value(in.corners[1]), hi = o.io(img), hm = o.in(mask1);
    const std::string k = "MF/cv::detail::ExposureCompensator/";
    const std::string &points = vectors::kVecPoint, &umats = vectors::kVecUMat, &mats = vectors::kVecMat;
    expectUnknown(call(k + "setUpdateGain@[bool]#[void]", {&c, &five}));
    expectUnknown(call(k + "getUpdateGain#[bool]", {&c}));
    expectUnknown(call(k + "feed@[" + points + "]ConstRef,[" + umats + "]ConstRef,[" + umats + "]ConstRef#[void]", {&c, &corners, &imgs, &masks}));
    expectUnknown(call(k + "getMatGains@[" + mats + "]Ref#[void]", {&c, &gains}));
    expectUnknown(call(k + "setMatGains@[" + mats + "]Ref#[void]", {&c, &gains}));
    expectUnknown(call(k + "apply@[int],[cv::Point_<int>],[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]", {&c, &i1, &hc, &hi, &hm}));
    EXPECT_TRUE(mine.getUpdateGain());
    // Had feed and getMatGains run, there would be one gain matrix for each of the two images.
    EXPECT_TRUE(vectorOf<cv::Mat>(gains).empty());
    EXPECT_TRUE(sameBits(img, in.src[1].getMat(cv::ACCESS_READ)));
    // A release of a handle without holder releases nothing; a holder of the pointer class is refused.
    release("cv::detail::ExposureCompensator", c);
    // Neither 0x1000 nor 0x2000 is the address of an object, so the refusal must be decided from
    // the class ids alone.
    HArray ptrHolder = testhost::makeHandle({0x1000, classid::of<cv::detail::ExposureCompensator>, 0x2000,
                                             classid::of<cv::Ptr<cv::detail::ExposureCompensator>> + 1});
    expectError(call("D/cv::detail::ExposureCompensator", {&ptrHolder}), kInterface, kAccessViolation);
    for (HArray* h : {&imgs, &masks}) deleteArray("cv::UMat", *h);
    deleteArray("cv::Point_<int>", corners);
    deleteArray("cv::Mat", gains);
}

// Neither the bundle adjuster's nor the features matcher's own handle is
// handed out by any key (no adaptor, no constructor key): handles written by
// hand over components that pointers of the library hold are refused before
// the components are touched.
TEST_F(Components, BundleAdjusterAndMatcherHandlesTheLibraryNeverMadeAreRefused) {
    HArray adjusterPtr = o.make<cv::Ptr<cv::detail::BundleAdjusterBase>>(ptrOf("cv::detail::BundleAdjusterBase"),
                                                                          cv::makePtr<cv::detail::BundleAdjusterRay>());
    cv::detail::BundleAdjusterBase& adjuster = *made::at<cv::Ptr<cv::detail::BundleAdjusterBase>>(adjusterPtr);
    HArray a = handWritten(&adjuster, classid::of<cv::detail::BundleAdjusterBase>);
    // OpenCV requires a 3 x 3 mask of 8-bit values here. The argument is therefore valid, and the
    // refusal can come from nothing but the handle.
    HArray hm = o.value(cv::Mat(cv::Mat_<unsigned char>::eye(3, 3))), half = f64(0.5);
    HArray htc = o.value(cv::TermCriteria(cv::TermCriteria::COUNT, 17, 0.25));
    const std::string k = "MF/cv::detail::BundleAdjusterBase/";
    expectUnknown(call(k + "setRefinementMask@[cv::Mat]ConstRef#[void]", {&a, &hm}));
    expectUnknown(call(k + "refinementMask#[cv::Mat]Const", {&a}));
    expectUnknown(call(k + "setConfThresh@[double]#[void]", {&a, &half}));
    expectUnknown(call(k + "confThresh#[double]", {&a}));
    expectUnknown(call(k + "setTermCriteria@[cv::TermCriteria]ConstRef#[void]", {&a, &htc}));
    expectUnknown(call(k + "termCriteria#[cv::TermCriteria]", {&a}));
    // The setters were given 0.5 and 17, which differ from the defaults of a new ray adjuster. A
    // setter that had got through would show here.
    EXPECT_EQ(adjuster.confThresh(), cv::detail::BundleAdjusterRay().confThresh());
    EXPECT_EQ(adjuster.termCriteria().maxCount, cv::detail::BundleAdjusterRay().termCriteria().maxCount);
    // The estimator's destructor reads estimator and adjuster handles alike:
    // one without holder releases nothing; a foreign class or a holder of
    // the adjuster's class is refused.
    expectSilent(call("D/cv::detail::Estimator", {&a}));
    // This handle has no holder, like the adjuster's handle that was accepted just before, so the
    // class alone must make the difference.
    HArray matcherId = testhost::makeHandle(
        {0x1000, classid::of<cv::detail::FeaturesMatcher>, 0, classid::of<cv::detail::FeaturesMatcher> + 1});
    expectError(call("D/cv::detail::Estimator", {&matcherId}), kInterface, kAccessViolation);
    HArray adjusterHolder = testhost::makeHandle(
        {0x1000, classid::of<cv::detail::BundleAdjusterBase>, 0x2000, classid::of<cv::detail::BundleAdjusterBase> + 1});
    expectError(call("D/cv::detail::Estimator", {&adjusterHolder}), kInterface, kAccessViolation);
    expectError(call(k + "confThresh#[double]", {&adjusterPtr}), kInterface, kAccessViolation);

    HArray matcherPtr = o.make<cv::Ptr<cv::detail::FeaturesMatcher>>(ptrOf("cv::detail::FeaturesMatcher"),
                                                                      cv::makePtr<cv::detail::BestOf2NearestMatcher>(false, 0.3f));
    // Taking the raw pointer adds no owner: matcherPtr has to stay alive while m is used.
    HArray m = handWritten(made::at<cv::Ptr<cv::detail::FeaturesMatcher>>(matcherPtr).get(),
                           classid::of<cv::detail::FeaturesMatcher>);
    expectUnknown(call("MF/cv::detail::FeaturesMatcher/isThreadSafe#[bool]", {&m}));
    expectUnknown(call("MF/cv::detail::FeaturesMatcher/collectGarbage#[void]", {&m}));
    // The same unknown handle passes silently here because there is one input too many: the number
    // of inputs is settled before the handle is examined.
    expectSilent(call("MF/cv::detail::FeaturesMatcher/collectGarbage#[void]", {&m, &m}));
    expectSilent(call("D/cv::detail::FeaturesMatcher", {&m}));
}

// No key hands out a warper creator's own handle (no adaptor, no
// constructor key): a handle written by hand over the creator a pointer of
// the library holds is refused, and makes no warper.
TEST_F(Components, WarperCreatorHandlesTheLibraryNeverMadeAreRefused) {
    HArray ptr = o.make<cv::Ptr<cv::WarperCreator>>(ptrOf("cv::WarperCreator"), cv::makePtr<cv::SphericalWarper>());
    HArray c = handWritten(made::at<cv::Ptr<cv::WarperCreator>>(ptr).get(), classid::of<cv::WarperCreator>);
    HArray scale = f64(120);
    const std::string create = "MF/cv::WarperCreator/create@[float]#[cv::Ptr<cv::detail::RotationWarper>]";
    expectUnknown(call(create, {&c, &scale}));
    // Without the scale the call is dropped for its number of inputs, so even an unknown creator
    // gives no error.
    expectSilent(call(create, {&c}));
    expectError(call(create, {&ptr, &scale}), kInterface, kAccessViolation);
    HArray ptrHolder =
        testhost::makeHandle({readHandle(ptr).address, classid::of<cv::WarperCreator>, readHandle(ptr).sharedPtrAddress,
                              classid::of<cv::Ptr<cv::WarperCreator>> + 1});
    expectError(call("D/cv::WarperCreator", {&ptrHolder}), kInterface, kAccessViolation);
    expectSilent(call("D/cv::WarperCreator", {&c}));
    // A count of 1 shows that neither the refused calls nor the releases above took or dropped a
    // share of the creator.
    EXPECT_EQ(made::at<cv::Ptr<cv::WarperCreator>>(ptr).use_count(), 1);
}

// ---- timelapsers -------------------------------------------------------------------------

const std::string kTlInit =
    "/initialize@[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]ConstRef,"
    "[std::__1::vector<cv::Size_<int>, std::__1::allocator<cv::Size_<int>>>]ConstRef#[void]";
// This key and the next name the base class and serve both kinds, while initialize has a key for
// each class because the cropping timelapser has its own version.
const std::string kTlProcess = "MF/cv::detail::Timelapser/process@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]";
const std::string kTlDst = "MF/cv::detail::Timelapser/getDst#[cv::UMat]ConstRef";

TEST_F(Components, TimelapsersMatchTheLibrary) {
    // The plain timelapser covers the union of the two views, 42 x 25, and the cropping one their
    // intersection, 18 x 15 at (12, 5). The two passes therefore check different sizes of result.
    const std::vector<cv::Point> corners = {{0, 0}, {12, 5}};
    const std::vector<cv::Size> sizes = {{30, 20}, {30, 20}};
    cv::Mat img(20, 30, CV_16SC3);
    cv::randu(img, -50, 200);
    const cv::Mat mask(20, 30, CV_8U, cv::Scalar(255));
    for (bool crop : {false, true}) {
        SCOPED_TRACE(crop);
        const std::string cls = crop ? "cv::detail::TimelapserCrop" : "cv::detail::Timelapser";
        HArray t = one(call("A/" + cls, {}));
        EXPECT_EQ(readHandle(t).classID,
                  crop ? classid::of<cv::detail::TimelapserCrop> : classid::of<cv::detail::Timelapser>);
        // Taken before initialize, when the image is still empty, and kept so that its address can
        // be compared after the processing.
        HArray fresh = one(call(kTlDst, {&t}));
        EXPECT_EQ(readHandle(fresh).sharedPtrAddress, 0u);
        EXPECT_TRUE(objectOf<cv::UMat>(fresh).empty());
        HArray pc = newArray("cv::Point_<int>"), ps = newArray("cv::Size_<int>");
        vectorOf<cv::Point>(pc) = corners;
        vectorOf<cv::Size>(ps) = sizes;
        // Held through the base class, so the virtual initialize picks the cropping version in the
        // second pass.
        std::unique_ptr<cv::detail::Timelapser> direct =
            crop ? std::make_unique<cv::detail::TimelapserCrop>() : std::make_unique<cv::detail::Timelapser>();
        expectSilent(call("MF/" + cls + kTlInit, {&t, &pc, &ps}));
        direct->initialize(corners, sizes);
        Proxies p;
        HArray hi = p.in(img), hm = p.in(mask), tl = p.value(corners[1]);
        expectSilent(call(kTlProcess, {&t, &hi, &hm, &tl}));
        direct->process(img, mask, corners[1]);
        HArray dst = one(call(kTlDst, {&t}));
        // getDst hands out the timelapser's own member, so the handle taken at the start now shows
        // the finished image.
        EXPECT_EQ(readHandle(dst).address, readHandle(fresh).address);
        EXPECT_TRUE(sameBits(objectOf<cv::UMat>(dst), direct->getDst()));
        expectSilent(call(kTlProcess, {&t, &hi, &hm}));
        // The base's copy of either kind is a plain timelapser.
        HArray copy = one(call("A/cv::detail::Timelapser@[cv::detail::Timelapser]ConstRef", {&t}));
        EXPECT_EQ(readHandle(copy).classID, classid::of<cv::detail::Timelapser>);
        // Equal data pointers mean that the copied timelapser shares the image buffer of the
        // original, as copies of a UMat do.
        EXPECT_EQ(objectOf<cv::UMat>(one(call(kTlDst, {&copy}))).u, objectOf<cv::UMat>(dst).u);
        release("cv::detail::Timelapser", copy);
        HArray buffer = newArray("cv::Point_<int>", {1, 2});
        expectError(call("MF/" + cls + kTlInit, {&t, &buffer, &ps}), kInterface, errors::kContainerMismatch);
        deleteArray("cv::Point_<int>", buffer);
        deleteArray("cv::Point_<int>", pc);
        deleteArray("cv::Size_<int>", ps);
        if (crop) {
            // The methods of the base accept a cropping timelapser, but its destructor key does
            // not: an object has to be released under its exact class.
            expectError(call("D/cv::detail::Timelapser", {&t}), kInterface, kAccessViolation);
            HArray cropCopy = one(call("A/cv::detail::TimelapserCrop@[cv::detail::TimelapserCrop]ConstRef", {&t}));
            EXPECT_EQ(readHandle(cropCopy).classID, classid::of<cv::detail::TimelapserCrop>);
            release(cls, cropCopy);
        } else {
            // The opposite direction is refused as well: a plain timelapser is not a cropping one,
            // neither for initialize nor as the source of a copy.
            expectError(call("MF/cv::detail::TimelapserCrop" + kTlInit, {&t, &t, &t}), kInterface, kAccessViolation);
            expectError(call("A/cv::detail::TimelapserCrop@[cv::detail::TimelapserCrop]ConstRef", {&t}), kInterface,
                        kAccessViolation);
        }
        release(cls, t);
    }
}

}  // namespace QX_UNIT
}  // namespace
