// The reports that the stitching classes fix for handles of address 0 and for
// containers of another element class, and what their host-side array keys
// read before they refuse.
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "stitching/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace stitchtest;

// Hands the library handles, containers and raw structs that do not name a usable object, and pins
// down which error answers which. The calls run directly in the test process, since a refusal is
// expected before the bad address is used. The stitcher and the shared pointers and adaptors in
// the first test answer address 0 with an access violation, while the components and warpers in
// the second answer with a null object. The third test swaps in containers of a wrong class, and
// the last shows how much of a struct is read before a call is refused or ignored.
class StitchingReports : public LibraryTest {};

// The address comes first and is zero, and the class identifier second. The handle thus claims the
// right class, and the address is what is wrong with it.
HArray nullHandle(std::uint32_t id) { return testhost::makeHandle({0, id, 0, id + 1}); }

// Checks the source of the error as well as its text, so the same words reported by the host would
// not pass.
void expectAccessViolation(const testhost::CallResult& r) { expectError(r, kInterface, kAccessViolation); }

TEST_F(StitchingReports, AddressZeroIsAnAccessViolationForTheStitcherAndItsPointers) {
    // A working stitcher is needed beside the null one: where an argument is under test, the
    // receiver must be valid or the refusal could be due to the receiver.
    Factory f;
    const HArray stitcher = nullHandle(kStitcher), blender = nullHandle(classid::of<cv::Ptr<cv::detail::Blender>>),
                 proxy = nullHandle(kInputArray);
    std::vector<cv::Mat> images = views();
    Proxies p;
    cv::Mat pano;
    HArray in = p.in(images), out = p.out(pano);
    expectAccessViolation(call(stitcherKey("workScale#[double]"), {&stitcher}));
    expectAccessViolation(call("A/cv::Stitcher@[cv::Stitcher]ConstRef", {&stitcher}));
    expectAccessViolation(call(stitcherKey("setBlender@[cv::Ptr<cv::detail::Blender>]#[void]"), {&f.stitcher, &blender}));
    expectAccessViolation(call(kStitch, {&f.stitcher, &proxy, &out}));
    // The same null handle now stands in the output position, although it carries the identifier
    // of an input array. The answer is still that of address 0.
    expectAccessViolation(call(kStitch, {&f.stitcher, &in, &proxy}));
    HArray stitchers = newArray("cv::Stitcher");
    // The array is real and empty, so the appended element is the bad handle. The array is deleted
    // afterwards as usual because the refused append leaves it valid.
    expectAccessViolation(call("V/cv::Stitcher/append", {&stitchers, &stitcher}));
    deleteArray("cv::Stitcher", stitchers);
    // The shared pointers and adaptors of the stitcher and its components; the
    // identifier of a handle of address 0 is not looked at.
    const HArray odd = testhost::makeHandle({0, 7, 0, 0});
    expectAccessViolation(call("MF/cv::Ptr<cv::Stitcher>/empty#[bool]", {&odd}));
    expectAccessViolation(call(basePtrKey("cv::Stitcher"), {&odd}));
    expectAccessViolation(call(basePtrKey("cv::detail::SeamFinder"), {&odd}));
    expectAccessViolation(call("A/BasePtr<cv::detail::SeamFinder>@[BasePtr<cv::detail::SeamFinder>]ConstRef", {&odd}));
    expectAccessViolation(call("DM/?get/BasePtr<cv::Stitcher>/basePtr", {&odd}));
    for (const char* cls : {"cv::detail::Blender", "cv::detail::SeamFinder", "cv::detail::ExposureCompensator",
                            "cv::detail::FeaturesMatcher", "cv::detail::BundleAdjusterBase", "cv::detail::Estimator",
                            "cv::WarperCreator", "cv::Stitcher"}) {
        SCOPED_TRACE(cls);
        expectAccessViolation(call("MF/" + ptrOf(cls) + "/reset#[void]", {&odd}));
        expectAccessViolation(call("A/" + ptrOf(cls) + "@[" + ptrOf(cls) + "]ConstRef", {&odd}));
        // Destruction is the exception: address 0 is accepted without a report, just as delete
        // accepts a null pointer. The same holds for the stitcher itself after the loop.
        expectSilent(call("D/" + ptrOf(cls), {&odd}));
    }
    expectSilent(call("D/cv::Stitcher", {&odd}));
}

// These classes report the same bad address differently from the stitcher, so the two tests must
// not be merged into one table with one expected error.
TEST_F(StitchingReports, AddressZeroIsANullObjectForTheComponentsAndWarpers) {
    // Each key is paired with the class identifiers of its inputs in call order: prepare needs
    // two, the blender and its rectangle, and the others one.
    const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> cases = {
        {"A/cv::detail::CameraParams@[cv::detail::CameraParams]ConstRef", {kCameraParams}},
        {"MF/cv::detail::Blender/prepare@[cv::Rect_<int>]#[void]", {kBlender, kRect2i}},
        {"MF/cv::detail::RotationWarper/getScale#[float]", {classid::of<cv::detail::RotationWarper>}},
        {"MF/cv::detail::Timelapser/getDst#[cv::UMat]ConstRef", {classid::of<cv::detail::Timelapser>}},
        {"A/cv::detail::CylindricalWarper@[cv::detail::CylindricalWarper]ConstRef",
         {classid::of<cv::detail::CylindricalWarper>}},
        {"A/cv::Ptr<cv::detail::PlaneWarper>@[cv::Ptr<cv::detail::PlaneWarper>]ConstRef",
         {classid::of<cv::Ptr<cv::detail::PlaneWarper>>}}};
    for (const auto& [key, ids] : cases) {
        SCOPED_TRACE(key);
        std::vector<HArray> handles;
        for (std::uint32_t id : ids) handles.push_back(nullHandle(id));
        std::vector<const HArray*> in;
        // Pointers are taken only after the vector of handles is complete. Taken during the first
        // loop, they could dangle as soon as push_back moved the elements to larger storage.
        for (const HArray& h : handles) in.push_back(&h);
        expectError(call(key, in), kInterface, errors::kNullObject);
    }
    // A point of address 0 where the blender needs its rectangle.
    HArray blender = one(call("A/cv::detail::Blender", {}));
    // In the table the blender of this call was null as well, so its refusal did not show that the
    // rectangle is checked. Here the blender is real and the rectangle alone can be at fault.
    const HArray rect = nullHandle(kRect2i);
    expectError(call("MF/cv::detail::Blender/prepare@[cv::Rect_<int>]#[void]", {&blender, &rect}), kInterface,
                errors::kNullObject);
    release("cv::detail::Blender", blender);
}

TEST_F(StitchingReports, ForeignContainersAreAccessViolations) {
    // Arrays of another element class, and a vector container of address 0,
    // where the stitching classes expect their own.
    HArray points = newArray("cv::Point_<int>", {2}), sizes = newArray("cv::Size_<int>", {2}), mats = newArray("cv::Mat", {2}),
           umats = newArray("cv::UMat", {2}), cams = newArray("cv::detail::CameraParams", {2});
    // The opposite fault to the arrays above: the class is the one a list of corners should have,
    // but there is no storage behind it.
    const HArray nowhere = testhost::makeContainer({0, 0, {0}, classid::array<cv::Point_<int>>});
    Factory f;
    std::vector<cv::Mat> images = views();
    Proxies p;
    HArray in = p.in(images);
    HArray blender = one(call("A/cv::detail::Blender", {})), lapser = one(call("A/cv::detail::Timelapser", {}));
    HArray type = i64(1);
    HArray seamPtr = one(call("MF/static/cv::detail::SeamFinder/createDefault@[int]#[cv::Ptr<cv::detail::SeamFinder>]", {&type}));
    HArray finder = one(call(basePtrKey("cv::detail::SeamFinder"), {&seamPtr}));
    const std::string prepare = "MF/cv::detail::Blender/prepare@[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]ConstRef,"
                                "[std::__1::vector<cv::Size_<int>, std::__1::allocator<cv::Size_<int>>>]ConstRef#[void]";
    const std::string find = "MF/cv::detail::SeamFinder/find@[std::__1::vector<cv::UMat, std::__1::allocator<cv::UMat>>]ConstRef,"
                             "[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]ConstRef,"
                             "[std::__1::vector<cv::UMat, std::__1::allocator<cv::UMat>>]Ref#[void]";
    const std::string initialize = "MF/cv::detail::Timelapser/initialize@[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]ConstRef,"
                                   "[std::__1::vector<cv::Size_<int>, std::__1::allocator<cv::Size_<int>>>]ConstRef#[void]";
    expectAccessViolation(call(kSetTransform2, {&f.stitcher, &in, &points}));
    // The cameras are correct here, so the call gets as far as the index list, where points stand
    // in for ints.
    expectAccessViolation(call(kSetTransform3, {&f.stitcher, &in, &cams, &points}));
    expectAccessViolation(call(prepare, {&blender, &sizes, &sizes}));
    // The first list has the right class and address 0, whereas in the call before it the address
    // was good and the class wrong. Both end in the same report.
    expectAccessViolation(call(prepare, {&blender, &nowhere, &sizes}));
    expectAccessViolation(call(find, {&finder, &points, &points, &umats}));
    // The wrong list is now the last one: cv::Mat elements where cv::UMat is expected. The two
    // earlier lists are valid, which shows that the check reaches every position.
    expectAccessViolation(call(find, {&finder, &umats, &points, &mats}));
    expectAccessViolation(call(initialize, {&lapser, &points, &points}));
    // (No key hands out a compensator's own handle, so its gains array
    // cannot be reached with one: the components suite shows the refusal.)
    // Their own arrays: another class's container, also as a raw buffer given
    // to updateQDA, which hands back only a buffer of its own class.
    HArray i0 = i64(0);
    expectAccessViolation(call("V/cv::detail::CameraParams/getElem", {&points, &i0}));
    expectAccessViolation(call("V/cv::Stitcher/getElem", {&cams, &i0}));
    HArray planes = newArray("cv::detail::PlaneWarper", {1, 2});
    // Pairs each class name, from which the key is built, with the identifier its containers
    // carry, from which the matching and the foreign buffer are made.
    for (const auto& [cls, own] : std::vector<std::pair<std::string, std::uint32_t>>{
             {"cv::detail::CameraParams", classid::array<cv::detail::CameraParams>},
             {"cv::detail::PlaneWarper", classid::array<cv::detail::PlaneWarper>},
             {"cv::detail::AffineWarper", classid::array<cv::detail::AffineWarper>},
             {"cv::Stitcher", classid::array<cv::Stitcher>},
             {"cv::detail::SeamFinder", classid::array<cv::detail::SeamFinder>},
             {"cv::detail::RotationWarper", classid::array<cv::detail::RotationWarper>}}) {
        SCOPED_TRACE(cls);
        // The foreign class is PlaneWarper, except when PlaneWarper is itself under test; then it
        // is AffineWarper. Without that switch, the buffer for PlaneWarper would be its own class
        // and would rightly be accepted.
        const HArray foreignBuffer = testhost::makeContainer({0x1000,
                                                              1,
                                                              {2},
                                                              own == classid::array<cv::detail::PlaneWarper>
                                                                  ? classid::array<cv::detail::AffineWarper>
                                                                  : classid::array<cv::detail::PlaneWarper>});
        // Address 0x1000 is not storage that this test obtained, so updateQDA has to decide from
        // the container's fields without reading what the address points to.
        const HArray ownBuffer = testhost::makeContainer({0x1000, 1, {2}, own});
        expectAccessViolation(call("V/" + cls + "/updateQDA", {&foreignBuffer}));
        // A buffer of the right class comes back with its contents unchanged, which shows that the
        // refusal above depends on the class and not on the made-up address.
        EXPECT_EQ(readContainer(one(call("V/" + cls + "/updateQDA", {&ownBuffer}))), readContainer(ownBuffer));
    }
    deleteArray("cv::detail::PlaneWarper", planes);
    release("cv::detail::Blender", blender);
    release("cv::detail::Timelapser", lapser);
    // The finder belongs to this shared pointer and goes with it, so the separate finder handle
    // gets no release of its own.
    release(ptrOf("cv::detail::SeamFinder"), seamPtr);
    deleteArray("cv::Point_<int>", points);
    deleteArray("cv::Size_<int>", sizes);
    deleteArray("cv::Mat", mats);
    deleteArray("cv::UMat", umats);
    deleteArray("cv::detail::CameraParams", cams);
}

// These three warpers are held to a looser contract than the classes above: updateQDA does not ask
// for a class identifier, and append does nothing unless it gets exactly two inputs.
TEST_F(StitchingReports, CurvedWarperArraysReadOnlyWhatTheyUse) {
    for (const char* cls : {"cv::detail::CylindricalWarper", "cv::detail::TransverseMercatorWarper", "cv::detail::PaniniPortraitWarper"}) {
        SCOPED_TRACE(cls);
        const std::string v = std::string("V/") + cls + "/";
        // updateQDA of a raw buffer reads "addressType" alone: nothing else
        // need be there.
        const HArray one1 = HArray::scalar<std::uint64_t>(1);
        const HArray buffer = HArray::structure({1, 1}, {"addressType"}, {&one1});
        const HArray back = one(call(v + "updateQDA", {&buffer}));
        // The result has the same single field as the input, so the call neither needed the
        // missing fields nor filled them in.
        EXPECT_EQ(back.fieldNames(), std::vector<std::string>{"addressType"});
        EXPECT_EQ(back.field(0, "addressType").scalarValue<std::uint64_t>(), 1u);
        // append reads its container whatever the count; with one input or
        // three it appends nothing.
        const HArray notAStruct = f64(1);
        // A plain number is no struct, and the error comes from the host's own field access and
        // not from the library. It appears even with one input, where nothing would be appended.
        expectError(call(v + "append", {&notAStruct}), kHostError, kWrongType);
        const HArray noAddress = HArray::structure({1, 1}, {"addressType"}, {&one1});
        // The struct has a type but no address. The error with three inputs shows again that the
        // container is read before the count is looked at.
        expectError(call(v + "append", {&noAddress, &noAddress, &noAddress}), kHostError, "Field does not exist");
        std::vector<int> unrecorded(2);
        // The address is that of a live vector of two ints, so the container is well formed and
        // readable, but the library has no record of it. The vector has to stay in scope for the
        // calls below.
        const HArray vec = testhost::makeContainer({reinterpret_cast<std::uint64_t>(&unrecorded), 0, {2}, 0});
        expectSilent(call(v + "append", {&vec}));
        expectSilent(call(v + "append", {&vec, &vec, &vec}));
        // Storage this library did not hand out is refused whatever the "classID".
        expectError(call(v + "append", {&vec, &vec}), kInterface, errors::kUnknownHandle);
    }
}

}  // namespace QX_UNIT
}  // namespace
