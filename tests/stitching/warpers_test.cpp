// The rotation warpers through the interface library: every warper and
// projector base built from the host, each warp operation through the class's
// own keys, its projector base's keys and the interface's keys, compared bit
// for bit with the same warper built directly; their shared pointers,
// adaptors and host-side arrays.
#include <functional>
#include <memory>
#include <type_traits>

#include <opencv2/calib3d.hpp>
#include <opencv2/stitching/detail/warpers.hpp>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/onethread.hpp"
#include "stitching/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace stitchtest;
using cv::detail::RotationWarper;

// The fixture's camera, rotation and image are plain inputs for both sides of each comparison: the
// tests hand the same K, R and src to the host's warper and to the one built directly, so a
// difference in output can only come from the path taken.
class Warpers : public libtest::OneThreadTest {
protected:
    // The base class is set up first, before the fixture makes anything in the body. The noise
    // image is 24 by 32 and has to agree with srcSize, which cv::Size writes the other way round,
    // width 32 and height 24: warp takes its size from src, while buildMaps, warpRoi and
    // warpBackward are given srcSize.
    void SetUp() override {
        OneThreadTest::SetUp();
        src = images::noise(24, 32, CV_8UC3, 5);
    }
    // The matrix must hold floats, because OpenCV's projectors assert a 3x3 CV_32F camera matrix.
    // The focal lengths 60 and 62 differ, so mixing up the axes would show, and the principal
    // point (16, 12) is the centre of the 32 by 24 source.
    cv::Mat K = (cv::Mat_<float>(3, 3) << 60, 0, 16, 0, 62, 12, 0, 0, 1);
    cv::Mat R = rotation(0.1f);
    cv::Mat src;
    // Both coordinates are exact in binary, 5.5 and 3.25, so they lose nothing on the way into the
    // library, and they lie inside the source while falling between pixels.
    const cv::Point2f pt{5.5f, 3.25f};
    const cv::Size srcSize{32, 24};

    // Turns a small rotation vector into a 3x3 matrix. Rodrigues keeps the depth of its input, so
    // the Vec3f gives the CV_32F matrix the projectors insist on; a Vec3d would give doubles and
    // the warpers would refuse it.
    static cv::Mat rotation(float angle) {
        cv::Mat r;
        cv::Rodrigues(cv::Vec3f(0.02f, angle, 0.01f), r);
        return r;
    }
};

// Stops before the result type, which opKey appends; the two point operations take the same point,
// K and R.
const std::string kPointArgs = "@[cv::Point_<float>]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef";
// Builds the lookup key of one operation under a scope, which may be the warper's class, its
// projector base or the interface. For example, getScale under cv::detail::RotationWarper gives
// MF/cv::detail::RotationWarper/getScale#[float]. The order of the bracketed types is the order in
// which callers must list the handles after the warper's own.
std::string opKey(const std::string& scope, const std::string& op) {
    if (op == "warpPoint" || op == "warpPointBackward") return "MF/" + scope + "/" + op + kPointArgs + "#[cv::Point_<float>]";
    if (op == "buildMaps")
        return "MF/" + scope + "/buildMaps@[cv::Size_<int>],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
                               "[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Rect_<int>]";
    if (op == "warp")
        return "MF/" + scope + "/warp@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[int],"
                               "[cv::_OutputArray]ConstRef#[cv::Point_<int>]";
    // Compared with warp, the backward key has the destination size between the two ints and the
    // output array, and its result is void, so the caller gets no handle to release.
    if (op == "warpBackward")
        return "MF/" + scope + "/warpBackward@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
                               "[int],[int],[cv::Size_<int>],[cv::_OutputArray]ConstRef#[void]";
    if (op == "warpRoi") return "MF/" + scope + "/warpRoi@[cv::Size_<int>],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Rect_<int>]";
    if (op == "getScale") return "MF/" + scope + "/getScale#[float]";
    // Reached by any name not matched above, so callers must pass one of the eight operation names
    // exactly: a misspelt one would come out as the setScale key.
    return "MF/" + scope + "/setScale@[float]#[void]";
}

// The owning result handle's value, released afterwards.
template <typename T>
T taken(const testhost::CallResult& r, const std::string& cls) {
    // The nonzero shared pointer address shows that the handle owns its object. The value is
    // copied out before the release, since the object may be gone afterwards; cls must name the
    // result's class, such as cv::Rect_<int> for a cv::Rect.
    HArray h = one(r);
    EXPECT_NE(readHandle(h).sharedPtrAddress, 0u);
    const T value = objectOf<T>(h);
    release(cls, h);
    return value;
}

// One row of the table the tests walk through. Its two factories must build with equal arguments,
// or the bit-for-bit comparisons would fail for reasons that have nothing to do with the library's
// keys.
struct Warper {
    std::string cls;    // the class of the object
    std::uint32_t id;
    std::string base;   // its projector base
    // Equal to id when the row is itself a projector base; the tests use that to tell bases from
    // the warpers derived from them.
    std::uint32_t baseId;
    std::vector<std::string> ownOps;  // operations with keys of the class itself
    // Each call makes a new object and returns its owning handle, which the caller releases under
    // cls.
    std::function<HArray()> make;     // through the library
    std::function<std::unique_ptr<RotationWarper>()> direct;
};

// Calls a constructor key with doubles as arguments. All handles are stored before the first
// address is taken, because a push_back that grows the vector would move them and leave earlier
// pointers dangling. The list may be shorter than the key's parameter list, in which case the
// trailing parameters take their defaults.
HArray construct(const std::string& key, std::vector<double> args) {
    std::vector<HArray> in;
    for (double a : args) in.push_back(f64(a));
    std::vector<const HArray*> ptrs;
    for (auto& a : in) ptrs.push_back(&a);
    return one(call(key, ptrs));
}

// Gives the class name used in keys, so Plane becomes
// cv::detail::RotationWarperBase<cv::detail::PlaneProjector>. The affine warper also passes Plane
// here, as it shares that projector.
std::string baseOf(const char* projector) { return std::string("cv::detail::RotationWarperBase<cv::detail::") + projector + "Projector>"; }

// Lists ten projector bases, then the eleven warpers built on them. The order of the warpers
// matters: PointersAndAdaptorsOfEveryWarper filters out the bases and pairs what remains by
// position with its own list, so a new warper has to go into the same place in both.
std::vector<Warper> warpers() {
    using namespace cv::detail;
    // setScale stands last because expectSameOperation leaves both warpers at 0.1. A base row
    // therefore runs its own seven other operations at scale 60 and its later passes, through the
    // base and interface keys, at 0.1.
    const std::vector<std::string> all = {"warpPoint", "warpPointBackward", "buildMaps", "warp", "warpBackward", "warpRoi", "getScale", "setScale"};
    std::vector<Warper> w;
    // Projector bases: default-constructed (every projector datum 0), then scaled.
    auto base = [&]<class P>(const char* projector, std::type_identity<P>) {
        const std::string cls = baseOf(projector);
        const std::uint32_t id = classid::of<RotationWarperBase<P>>;
        const auto direct = [] { return std::make_unique<RotationWarperBase<P>>(); };
        // The class and its base are the same here, name and id alike. The factories capture by
        // value because they are called after this function has returned, when its locals no
        // longer exist.
        w.push_back({cls, id, cls, id, all,
                     [cls] {
                         // A default-constructed base has scale 0, as ConstructionCopiesAndScales
                         // checks, so the scale is set before the handle is given out; the direct
                         // factory goes through the same two steps.
                         HArray h = one(call("A/" + cls, {}));
                         HArray s = f64(60);
                         expectSilent(call("MF/" + cls + "/setScale@[float]#[void]", {&h, &s}));
                         return h;
                     },
                     [direct] {
                         auto d = direct();
                         d->setScale(60);
                         return d;
                     }});
    };
    base("Plane", std::type_identity<PlaneProjector>{});
    base("Cylindrical", std::type_identity<CylindricalProjector>{});
    base("Spherical", std::type_identity<SphericalProjector>{});
    base("Fisheye", std::type_identity<FisheyeProjector>{});
    base("TransverseMercator", std::type_identity<TransverseMercatorProjector>{});
    base("Stereographic", std::type_identity<StereographicProjector>{});
    base("Mercator", std::type_identity<MercatorProjector>{});
    base("CompressedRectilinear", std::type_identity<CompressedRectilinearProjector>{});
    base("PaniniPortrait", std::type_identity<PaniniPortraitProjector>{});
    base("CompressedRectilinearPortrait", std::type_identity<CompressedRectilinearPortraitProjector>{});
    auto warper = [&](const char* name, std::uint32_t id, const char* projector, std::uint32_t baseId, std::vector<std::string> own,
                      std::string ctor, std::vector<double> args, std::function<std::unique_ptr<RotationWarper>()> direct) {
        // The row's class name comes from the short name, while baseOf gets the projector's name
        // separately: Affine gives cv::detail::AffineWarper over the plane projector's base.
        const std::string cls = std::string("cv::detail::") + name + "Warper";
        w.push_back({cls, id, baseOf(projector), baseId, own, [cls, ctor, args] { return construct("A/" + cls + ctor, args); }, direct});
    };
    // The operations that the plane and affine classes have under their own names. What is left
    // out, warpBackward and the scale, is still exercised through the base and interface keys.
    const std::vector<std::string> five = {"warpPoint", "warpPointBackward", "buildMaps", "warp", "warpRoi"};
    warper("Plane", classid::of<PlaneWarper>, "Plane", classid::of<RotationWarperBase<PlaneProjector>>, five,
           "@[float]", {60}, [] { return std::make_unique<PlaneWarper>(60.f); });
    // AffineWarper derives from PlaneWarper, so its row carries the plane projector's base name
    // and id. Several tests below rest on this one-way relation.
    warper("Affine", classid::of<AffineWarper>, "Plane", classid::of<RotationWarperBase<PlaneProjector>>, five,
           "@[float]", {60}, [] { return std::make_unique<AffineWarper>(60.f); });
    warper("Cylindrical", classid::of<CylindricalWarper>, "Cylindrical",
           classid::of<RotationWarperBase<CylindricalProjector>>, {"buildMaps", "warp"}, "@[float]", {60},
           [] { return std::make_unique<CylindricalWarper>(60.f); });
    warper("Spherical", classid::of<SphericalWarper>, "Spherical", classid::of<RotationWarperBase<SphericalProjector>>,
           {"buildMaps", "warp"}, "@[float]", {60}, [] { return std::make_unique<SphericalWarper>(60.f); });
    warper("Fisheye", classid::of<FisheyeWarper>, "Fisheye", classid::of<RotationWarperBase<FisheyeProjector>>, {},
           "@[float]", {60}, [] { return std::make_unique<FisheyeWarper>(60.f); });
    warper("Stereographic", classid::of<StereographicWarper>, "Stereographic",
           classid::of<RotationWarperBase<StereographicProjector>>, {}, "@[float]", {60},
           [] { return std::make_unique<StereographicWarper>(60.f); });
    // The host passes doubles and the direct warper gets float literals. Narrowing 0.8 and 1.2 to
    // float yields the same values as 0.8f and 1.2f, which the bitwise comparison depends on.
    warper("CompressedRectilinear", classid::of<CompressedRectilinearWarper>, "CompressedRectilinear",
           classid::of<RotationWarperBase<CompressedRectilinearProjector>>, {}, "@[float],[float],[float]",
           {60, 0.8, 1.2}, [] { return std::make_unique<CompressedRectilinearWarper>(60.f, 0.8f, 1.2f); });
    // Two arguments for a key of three parameters: the last one is left to the constructor's
    // default on both sides, which puts the library's handling of omitted trailing arguments under
    // test.
    warper("CompressedRectilinearPortrait", classid::of<CompressedRectilinearPortraitWarper>,
           "CompressedRectilinearPortrait", classid::of<RotationWarperBase<CompressedRectilinearPortraitProjector>>, {},
           "@[float],[float],[float]", {60, 0.7},
           [] { return std::make_unique<CompressedRectilinearPortraitWarper>(60.f, 0.7f); });
    // Only the scale is given, so both remaining parameters come from the defaults.
    warper("PaniniPortrait", classid::of<PaniniPortraitWarper>, "PaniniPortrait",
           classid::of<RotationWarperBase<PaniniPortraitProjector>>, {}, "@[float],[float],[float]", {60},
           [] { return std::make_unique<PaniniPortraitWarper>(60.f); });
    warper("Mercator", classid::of<MercatorWarper>, "Mercator", classid::of<RotationWarperBase<MercatorProjector>>, {},
           "@[float]", {60}, [] { return std::make_unique<MercatorWarper>(60.f); });
    warper("TransverseMercator", classid::of<TransverseMercatorWarper>, "TransverseMercator",
           classid::of<RotationWarperBase<TransverseMercatorProjector>>, {}, "@[float]", {60},
           [] { return std::make_unique<TransverseMercatorWarper>(60.f); });
    return w;
}

// Runs the operation `op` under `scope` on the host's warper and on the
// direct one, and compares every output bit for bit.
void expectSameOperation(const std::string& scope, const std::string& op, const HArray& w, RotationWarper& d, const cv::Mat& K,
                         const cv::Mat& R, const cv::Mat& src, cv::Point2f pt, cv::Size srcSize) {
    SCOPED_TRACE(scope + " " + op);
    Proxies p;
    // The handles every branch draws on. The interpolation and border modes are host integers
    // because their keys say int; float parameters are given through f64, since an integer there
    // is refused as a wrong type.
    HArray hk = p.in(K), hr = p.in(R), hs = p.in(src), hp = p.value(pt), hss = p.value(srcSize),
           linear = i64(cv::INTER_LINEAR), reflect = i64(cv::BORDER_REFLECT);
    const std::string key = opKey(scope, op);
    if (op == "warpPoint" || op == "warpPointBackward") {
        const cv::Point2f got = taken<cv::Point2f>(call(key, {&w, &hp, &hk, &hr}), "cv::Point_<float>");
        const cv::Point2f want = op == "warpPoint" ? d.warpPoint(pt, K, R) : d.warpPointBackward(pt, K, R);
        // The floats are compared by their bits, so a NaN coordinate matches the same NaN, which
        // == would reject, and 0.0 does not pass for -0.0.
        EXPECT_TRUE(sameBits(got.x, want.x) && sameBits(got.y, want.y)) << got << " " << want;
        // The same key with R left out. A call with too few arguments has to end silently, not
        // with an error.
        expectSilent(call(key, {&w, &hp, &hk}));
    } else if (op == "buildMaps") {
        cv::Mat x, y, ex, ey;
        HArray hx = p.out(x), hy = p.out(y);
        // Both calls run inside the comparison, so by the next line the host's maps and the direct
        // ones are filled, and the returned rectangles have been compared already.
        EXPECT_EQ(taken<cv::Rect>(call(key, {&w, &hss, &hk, &hr, &hx, &hy}), "cv::Rect_<int>"), d.buildMaps(srcSize, K, R, ex, ey));
        EXPECT_TRUE(sameBits(x, ex) && sameBits(y, ey));
    } else if (op == "warp") {
        cv::Mat dst, expected;
        HArray hd = p.out(dst);
        EXPECT_EQ(taken<cv::Point>(call(key, {&w, &hs, &hk, &hr, &linear, &reflect, &hd}), "cv::Point_<int>"),
                  d.warp(src, K, R, cv::INTER_LINEAR, cv::BORDER_REFLECT, expected));
        EXPECT_TRUE(sameBits(dst, expected));
    } else if (op == "warpBackward") {
        // Back from the warped image to the source's size. Where the warper's
        // own warp makes another region than its backward scan expects, the
        // library refuses, and the passthrough reports the same error.
        cv::Mat warped, dst, expected;
        // The direct warper makes the input for both sides, so a mismatch further down belongs to
        // warpBackward and not to warp.
        d.warp(src, K, R, cv::INTER_LINEAR, cv::BORDER_REFLECT, warped);
        HArray hw = p.in(warped), hd = p.out(dst);
        std::string failure;
        // The direct call goes first because its outcome decides what the host's call must do:
        // give the same image, or report the same message. The text kept is err, which leaves out
        // the function, file and line that what() adds.
        try {
            d.warpBackward(warped, K, R, cv::INTER_LINEAR, cv::BORDER_REFLECT, srcSize, expected);
        } catch (const cv::Exception& e) {
            failure = e.err;
        }
        if (failure.empty()) {
            expectSilent(call(key, {&w, &hw, &hk, &hr, &linear, &reflect, &hss, &hd}));
            EXPECT_TRUE(sameBits(dst, expected));
        } else {
            expectError(call(key, {&w, &hw, &hk, &hr, &linear, &reflect, &hss, &hd}), kStd, failure);
        }
    } else if (op == "warpRoi") {
        EXPECT_EQ(taken<cv::Rect>(call(key, {&w, &hss, &hk, &hr}), "cv::Rect_<int>"), d.warpRoi(srcSize, K, R));
    } else if (op == "getScale") {
        // The host receives the scale as a double. Widening a float is exact, so plain equality is
        // enough.
        EXPECT_EQ(realOf(call(key, {&w})), static_cast<double>(d.getScale()));
    } else {
        // The scale arrives as the double 0.1, is stored as a float and reads back as
        // 0.10000000149011612, the double value of 0.1f.
        HArray tenth = f64(0.1);
        expectSilent(call(key, {&w, &tenth}));
        EXPECT_EQ(realOf(call(opKey(scope, "getScale"), {&w})), 0.10000000149011612);
        // Keeps the direct warper in step with the host's; without it, operations compared after
        // this one would run at different scales.
        d.setScale(0.1f);
    }
}

TEST_F(Warpers, EveryOperationMatchesTheLibraryThroughEveryKey) {
    // setScale is missing on purpose: this list is run three times per warper, and the new scale
    // would carry over into the later passes.
    const std::vector<std::string> ops = {"warpPoint", "warpPointBackward", "buildMaps", "warp", "warpBackward", "warpRoi", "getScale"};
    for (const Warper& wc : warpers()) {
        SCOPED_TRACE(wc.cls);
        HArray w = wc.make();
        EXPECT_EQ(readHandle(w).classID, wc.id);
        // Shared pointer classes are numbered one above the class they point to, which the
        // adaptor's handle below shows as well.
        EXPECT_EQ(readHandle(w).sharedPtrClassID, wc.id + 1);
        auto d = wc.direct();
        // The warper as its own class, as its projector base, as the interface,
        // and as the interface through a shared pointer and the adaptor.
        for (const std::string& op : wc.ownOps) expectSameOperation(wc.cls, op, w, *d, K, R, src, pt, srcSize);
        for (const std::string& op : ops) expectSameOperation(wc.base, op, w, *d, K, R, src, pt, srcSize);
        for (const std::string& op : ops) expectSameOperation("cv::detail::RotationWarper", op, w, *d, K, R, src, pt, srcSize);
        // The pointer shares ownership with w, and the adaptor then lends a handle to the same
        // object. That handle has w's address but no shared pointer of its own, and its class id
        // is the interface's, not that of the concrete warper.
        HArray shared = one(call(fromHolderKey("cv::detail::RotationWarper"), {&w}));
        HArray viaAdaptor = one(call(basePtrKey("cv::detail::RotationWarper"), {&shared}));
        EXPECT_EQ(readHandle(viaAdaptor), (HandleFields{readHandle(w).address, classid::of<cv::detail::RotationWarper>,
                                                        0, classid::of<cv::detail::RotationWarper> + 1}));
        for (const std::string& op : ops) expectSameOperation("cv::detail::RotationWarper", op, viaAdaptor, *d, K, R, src, pt, srcSize);
        // The scale, last: it changes the projection.
        expectSameOperation("cv::detail::RotationWarper", "setScale", viaAdaptor, *d, K, R, src, pt, srcSize);
        // The scale was set through the adaptor's handle and this warp goes through w. It matches
        // the direct warper at 0.1 only if both handles reach one object and not two copies.
        expectSameOperation(wc.base, "warp", w, *d, K, R, src, pt, srcSize);
        // Another projection's base refuses the warper.
        const std::string other =
            wc.baseId == classid::of<cv::detail::RotationWarperBase<cv::detail::CylindricalProjector>>
                ? baseOf("Spherical")
                : baseOf("Cylindrical");
        // The base tried is the cylindrical one, or the spherical one when the warper is itself
        // cylindrical, so it is always a base the warper does not have. The call must be refused
        // although getScale exists for both.
        expectError(call(opKey(other, "getScale"), {&w}), kInterface, kAccessViolation);
        // The warper lives on in the shared pointer after its own handle goes.
        release(wc.cls, w);
        EXPECT_TRUE(call(opKey("cv::detail::RotationWarper", "getScale"), {&viaAdaptor}).ok());
        // This drops the last owner. The adaptor's handle is borrowed, so it is not released and
        // must not be used from here on.
        release(ptrOf("cv::detail::RotationWarper"), shared);
    }
}

// Covers copying through the class and through its base, and then the argument checks of the
// constructors. The scale serves as the marker: 2.5 and 1 are exact as floats, so plain equality
// with the returned double works.
TEST_F(Warpers, ConstructionCopiesAndScales) {
    for (const Warper& wc : warpers()) {
        SCOPED_TRACE(wc.cls);
        HArray w = wc.make();
        HArray twoHalf = f64(2.5);
        expectSilent(call(opKey(wc.base, "setScale"), {&w, &twoHalf}));
        // The class's own copy keeps the class; the base's copy of a warper is a base.
        HArray copy = one(call("A/" + wc.cls + "@[" + wc.cls + "]ConstRef", {&w}));
        EXPECT_EQ(readHandle(copy).classID, wc.id);
        EXPECT_NE(readHandle(copy).address, readHandle(w).address);
        // Copying through the base's constructor keeps just the base part, hence the base's class
        // id even for a derived warper. The scale belongs to that part, so 2.5 comes along.
        HArray asBase = one(call("A/" + wc.base + "@[" + wc.base + "]ConstRef", {&w}));
        EXPECT_EQ(readHandle(asBase).classID, wc.baseId);
        EXPECT_EQ(realOf(call(opKey(wc.base, "getScale"), {&asBase})), 2.5);
        HArray one1 = f64(1);
        // Changing the copy to 1 must leave the original at 2.5, which shows that the two share no
        // projector state.
        expectSilent(call(opKey(wc.base, "setScale"), {&copy, &one1}));
        EXPECT_EQ(realOf(call(opKey(wc.base, "getScale"), {&w})), 2.5);
        EXPECT_EQ(realOf(call(opKey(wc.base, "getScale"), {&copy})), 1.0);
        // A base's destructor refuses the warper's owning handle.
        if (wc.id != wc.baseId) expectError(call("D/" + wc.base, {&w}), kInterface, kAccessViolation);
        // The key takes a point, K and R after the warper, and here it gets two handles, both of
        // the wrong class. The call has to end silently, so the missing argument must count before
        // the classes are looked at.
        expectSilent(call(opKey(wc.base, "warpPoint"), {&w, &w, &w}));
        expectSilent(call("A/" + wc.cls + "@[" + wc.cls + "]ConstRef", {}));
        release(wc.cls, copy);
        release(wc.base, asBase);
        release(wc.cls, w);
    }
    // Scales and projection parameters as the constructors take them.
    HArray defaultPlane = one(call("A/cv::detail::PlaneWarper@[float]", {}));
    // PlaneWarper's scale parameter has a default of 1, so the call without arguments succeeds;
    // CylindricalWarper has no default, and the same call on it further down yields nothing.
    EXPECT_EQ(realOf(call(opKey("cv::detail::RotationWarper", "getScale"), {&defaultPlane})), 1.0);
    release("cv::detail::PlaneWarper", defaultPlane);
    HArray base = one(call("A/" + baseOf("Mercator"), {}));
    EXPECT_EQ(realOf(call(opKey("cv::detail::RotationWarper", "getScale"), {&base})), 0.0);
    release(baseOf("Mercator"), base);
    expectSilent(call("A/cv::detail::CylindricalWarper@[float]", {}));
    HArray s = f64(1), i = i64(1);
    // One argument too many for a single parameter, then four for three: a surplus ends as
    // silently as a shortage.
    expectSilent(call("A/cv::detail::MercatorWarper@[float]", {&s, &s}));
    expectSilent(call("A/cv::detail::CompressedRectilinearWarper@[float],[float],[float]", {&s, &s, &s, &s}));
    // The count fits but the argument is an integer where the key wants a float. Unlike a wrong
    // count, that raises a host error, and the integer is not converted.
    expectError(call("A/cv::detail::SphericalWarper@[float]", {&i}), kHostError, kWrongType);
}

TEST_F(Warpers, PlaneWarperWithTranslation) {
    // PlaneProjector asserts a CV_32F translation of three elements, so this is a float column
    // like the other camera data.
    const cv::Mat T = (cv::Mat_<float>(3, 1) << 0.1f, -0.2f, 0.3f);
    Proxies p;
    HArray hk = p.in(K), hr = p.in(R), ht = p.in(T), hs = p.in(src), hp = p.value(pt), hss = p.value(srcSize),
           linear = i64(cv::INTER_LINEAR), reflect = i64(cv::BORDER_REFLECT);
    const std::string s = "MF/cv::detail::PlaneWarper/";
    // Differs from kPointArgs by a fourth parameter, T, and already includes the result type, so
    // it follows the operation's name directly.
    const std::string ptT = "@[cv::Point_<float>]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Point_<float>]";
    // The plane warper's own overloads with T, also on an affine warper, which
    // then runs the plane warper's code.
    for (bool affine : {false, true}) {
        SCOPED_TRACE(affine);
        HArray w = affine ? construct("A/cv::detail::AffineWarper@[float]", {60}) : construct("A/cv::detail::PlaneWarper@[float]", {60});
        std::unique_ptr<cv::detail::PlaneWarper> d = affine ? std::make_unique<cv::detail::AffineWarper>(60.f) : std::make_unique<cv::detail::PlaneWarper>(60.f);
        // Naming the class in the call switches off virtual dispatch. The expected value thus
        // comes from PlaneWarper's code even when the object is an affine warper.
        EXPECT_EQ(taken<cv::Point2f>(call(s + "warpPoint" + ptT, {&w, &hp, &hk, &hr, &ht}), "cv::Point_<float>"), d->cv::detail::PlaneWarper::warpPoint(pt, K, R, T));
        EXPECT_EQ(taken<cv::Point2f>(call(s + "warpPointBackward" + ptT, {&w, &hp, &hk, &hr, &ht}), "cv::Point_<float>"),
                  d->cv::detail::PlaneWarper::warpPointBackward(pt, K, R, T));
        EXPECT_EQ(taken<cv::Rect>(call(s + "warpRoi@[cv::Size_<int>],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Rect_<int>]", {&w, &hss, &hk, &hr, &ht}), "cv::Rect_<int>"),
                  d->cv::detail::PlaneWarper::warpRoi(srcSize, K, R, T));
        cv::Mat x, y, ex, ey, dst, expected;
        HArray hx = p.out(x), hy = p.out(y), hd = p.out(dst);
        EXPECT_EQ(taken<cv::Rect>(call(s + "buildMaps@[cv::Size_<int>],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Rect_<int>]", {&w, &hss, &hk, &hr, &ht, &hx, &hy}), "cv::Rect_<int>"),
                  d->cv::detail::PlaneWarper::buildMaps(srcSize, K, R, T, ex, ey));
        EXPECT_TRUE(sameBits(x, ex) && sameBits(y, ey));
        EXPECT_EQ(taken<cv::Point>(call(s + "warp@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[int],[cv::_OutputArray]ConstRef#[cv::Point_<int>]", {&w, &hs, &hk, &hr, &ht, &linear, &reflect, &hd}), "cv::Point_<int>"),
                  d->cv::detail::PlaneWarper::warp(src, K, R, T, cv::INTER_LINEAR, cv::BORDER_REFLECT, expected));
        EXPECT_TRUE(sameBits(dst, expected));
        // The key without T never falls back to the one with T.
        expectSilent(call(s + "warpPoint" + ptT, {&w, &hp, &hk, &hr}));
        // The plane warper's copy constructor accepts both objects and makes a plain plane warper
        // each time, so the class id is PlaneWarper's in the affine pass too.
        HArray copy = one(call("A/cv::detail::PlaneWarper@[cv::detail::PlaneWarper]ConstRef", {&w}));
        EXPECT_EQ(readHandle(copy).classID, classid::of<cv::detail::PlaneWarper>);
        release("cv::detail::PlaneWarper", copy);
        if (affine) {
            // A method of the plane warper may run on an affine one, but its destructor may not
            // take the owning handle. After the refusal the handle is still good, so it is
            // released under its own class.
            expectError(call("D/cv::detail::PlaneWarper", {&w}), kInterface, kAccessViolation);
            release("cv::detail::AffineWarper", w);
        } else {
            // The relation does not hold in the other direction: a plane warper is no affine
            // warper, so the affine class refuses it both as the object of a method and as the
            // source of a copy.
            expectError(call(opKey("cv::detail::AffineWarper", "warpPoint"), {&w, &hp, &hk, &hr}), kInterface,
                        kAccessViolation);
            expectError(call("A/cv::detail::AffineWarper@[cv::detail::AffineWarper]ConstRef", {&w}), kInterface,
                        kAccessViolation);
            release("cv::detail::PlaneWarper", w);
        }
    }
}

TEST_F(Warpers, PointersAndAdaptorsOfEveryWarper) {
    // Must stay in the order of the derived rows of warpers(); the ASSERT on the class id inside
    // the loop stops the test if the two drift apart.
    const std::vector<std::pair<std::string, std::uint32_t>> classes = {
        {"Plane", classid::of<cv::detail::PlaneWarper>},
        {"Affine", classid::of<cv::detail::AffineWarper>},
        {"Cylindrical", classid::of<cv::detail::CylindricalWarper>},
        {"Spherical", classid::of<cv::detail::SphericalWarper>},
        {"Fisheye", classid::of<cv::detail::FisheyeWarper>},
        {"Stereographic", classid::of<cv::detail::StereographicWarper>},
        {"CompressedRectilinear", classid::of<cv::detail::CompressedRectilinearWarper>},
        {"CompressedRectilinearPortrait", classid::of<cv::detail::CompressedRectilinearPortraitWarper>},
        {"PaniniPortrait", classid::of<cv::detail::PaniniPortraitWarper>},
        {"Mercator", classid::of<cv::detail::MercatorWarper>},
        {"TransverseMercator", classid::of<cv::detail::TransverseMercatorWarper>}};
    std::vector<HArray> made;
    for (const Warper& wc : warpers())
        if (wc.id != wc.baseId) made.push_back(wc.make());
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const std::string cls = "cv::detail::" + classes[i].first + "Warper";
        const std::uint32_t id = classes[i].second;
        SCOPED_TRACE(cls);
        HArray& w = made[i];
        ASSERT_EQ(readHandle(w).classID, id);
        HArray ptr = one(call(fromHolderKey(cls), {&w}));
        EXPECT_FALSE(isEmptyPtr(cls, ptr));
        HArray obj = one(call(basePtrKey(cls), {&ptr}));
        // The adaptor's handle has the warper's own address, with 0 where an owning handle has its
        // shared pointer.
        EXPECT_EQ(readHandle(obj), (HandleFields{readHandle(w).address, id, 0, id + 1}));
        // A borrowed handle gives an empty pointer; another warper's holder is refused.
        HArray fromBorrowed = one(call(fromHolderKey(cls), {&obj}));
        // There is no shared pointer behind a borrowed handle to share, so the new pointer stays
        // empty instead of taking over the bare address.
        EXPECT_TRUE(isEmptyPtr(cls, fromBorrowed));
        HArray& other = made[(i + 2) % made.size()];
        if (!(cls == "cv::detail::PlaneWarper" && readHandle(other).classID == classid::of<cv::detail::AffineWarper>))
            expectError(call(fromHolderKey(cls), {&other}), kInterface, kAccessViolation);
        HArray copy = one(call("A/" + ptrOf(cls) + "@[" + ptrOf(cls) + "]ConstRef", {&ptr}));
        // Resets the first pointer only. The copy still holds the warper, and the adaptor of the
        // emptied pointer now gives address 0. With ptr out of the way, the copy is the sole owner
        // once w is released below.
        expectSilent(call("MF/" + ptrOf(cls) + "/reset#[void]", {&ptr}));
        EXPECT_TRUE(isEmptyPtr(cls, ptr));
        EXPECT_EQ(readHandle(one(call(basePtrKey(cls), {&ptr}))).address, 0u);
        EXPECT_FALSE(isEmptyPtr(cls, copy));
        // Pointers of other warpers, and the interface's pointer, are other classes.
        HArray iface = one(call("A/cv::Ptr<cv::detail::RotationWarper>", {}));
        expectError(call(basePtrKey(cls), {&iface}), kInterface, kAccessViolation);
        expectError(call("MF/cv::Ptr<cv::detail::RotationWarper>/empty#[bool]", {&copy}), kInterface, kAccessViolation);
        HArray adaptor = one(call("A/BasePtr<" + cls + ">", {}));
        HArray adaptorCopy = one(call("A/BasePtr<" + cls + ">@[BasePtr<" + cls + ">]ConstRef", {&adaptor}));
        // Even a null basePtr comes back as a handle with its class ids filled in; just the
        // address and the shared pointer are 0.
        EXPECT_EQ(readHandle(one(call("DM/?get/BasePtr<" + cls + ">/basePtr", {&adaptorCopy}))), (HandleFields{0, id, 0, id + 1}));
        // The adaptor's basePtr can be read but not written from the host, so no setter key may
        // exist.
        EXPECT_EQ(lib().lookup(("DM/?set/BasePtr<" + cls + ">/basePtr").c_str()), nullptr);
        // Releasing the warper's own handle leaves it alive in the copy.
        release(cls, w);
        // At this point ptr has been reset and w released, so a working getScale proves that the
        // copy alone keeps the warper alive.
        HArray still = one(call(basePtrKey(cls), {&copy}));
        EXPECT_TRUE(call(opKey("cv::detail::RotationWarper", "getScale"), {&still}).ok());
        for (HArray* h : {&ptr, &fromBorrowed, &copy}) release(ptrOf(cls), *h);
        release(ptrOf("cv::detail::RotationWarper"), iface);
        release("BasePtr<" + cls + ">", adaptor);
        release("BasePtr<" + cls + ">", adaptorCopy);
    }
    // The plane warper's pointer takes an affine warper; the affine one refuses a plane warper.
    HArray affine = construct("A/cv::detail::AffineWarper@[float]", {1}), plane = construct("A/cv::detail::PlaneWarper@[float]", {1});
    HArray planePtr = one(call(fromHolderKey("cv::detail::PlaneWarper"), {&affine}));
    // The object is an affine warper, but the handle carries the class the pointer was declared
    // with.
    EXPECT_EQ(readHandle(one(call(basePtrKey("cv::detail::PlaneWarper"), {&planePtr}))).classID,
              classid::of<cv::detail::PlaneWarper>);
    expectError(call(fromHolderKey("cv::detail::AffineWarper"), {&plane}), kInterface, kAccessViolation);
    HArray affinePtr = one(call("A/cv::Ptr<cv::detail::AffineWarper>", {}));
    // In C++ a pointer to AffineWarper converts to one to PlaneWarper. Here the pointer classes
    // count as unrelated, so the copy is refused even though the holder key above accepted an
    // affine warper.
    expectError(call("A/cv::Ptr<cv::detail::PlaneWarper>@[cv::Ptr<cv::detail::PlaneWarper>]ConstRef", {&affinePtr}),
                kInterface, kAccessViolation);
    // An empty interface pointer's adaptor handle is refused as a warper.
    HArray emptyIface = one(call("A/cv::Ptr<cv::detail::RotationWarper>", {}));
    HArray nothing = one(call(basePtrKey("cv::detail::RotationWarper"), {&emptyIface}));
    EXPECT_EQ(readHandle(nothing), (HandleFields{0, classid::of<cv::detail::RotationWarper>, 0,
                                                 classid::of<cv::detail::RotationWarper> + 1}));
    // The handle has the right class but address 0, so the class check alone cannot catch it;
    // exactly one error must be reported.
    EXPECT_EQ(call(opKey("cv::detail::RotationWarper", "getScale"), {&nothing}).errorCalls, 1);
    release(ptrOf("cv::detail::PlaneWarper"), planePtr);
    release(ptrOf("cv::detail::AffineWarper"), affinePtr);
    release(ptrOf("cv::detail::RotationWarper"), emptyIface);
    release("cv::detail::AffineWarper", affine);
    release("cv::detail::PlaneWarper", plane);
}

TEST_F(Warpers, HostSideArraysOfPlaneAndAffineWarpers) {
    for (const std::string name : {"PlaneWarper", "AffineWarper"}) {
        const std::string cls = "cv::detail::" + name, v = "V/" + cls + "/";
        const std::uint32_t id =
            name == "PlaneWarper" ? classid::of<cv::detail::PlaneWarper> : classid::of<cv::detail::AffineWarper>;
        const std::uint32_t container =
            name == "PlaneWarper" ? classid::array<cv::detail::PlaneWarper> : classid::array<cv::detail::AffineWarper>;
        SCOPED_TRACE(cls);
        // Two default-constructed elements, each with scale 1. The indices below count from 0, so
        // i1 is the second element.
        HArray a = newArray(cls, {2});
        EXPECT_EQ(readContainer(a).classID, container);
        HArray i1 = i64(1), i2 = i64(2);
        HArray e1 = one(call(v + "getElem", {&a, &i1}));
        EXPECT_EQ(readHandle(e1).classID, id);
        EXPECT_EQ(realOf(call(opKey("cv::detail::RotationWarper", "getScale"), {&e1})), 1.0);
        HArray w = construct("A/" + cls + "@[float]", {2});
        expectSilent(call(v + "setElem", {&a, &i1, &w}));
        // e1 was fetched before setElem and now reads 2 instead of 1: getElem hands out a
        // reference to the slot, and setElem assigns into it.
        EXPECT_EQ(realOf(call(opKey("cv::detail::RotationWarper", "getScale"), {&e1})), 2.0);
        // Appends an element of the array to the array itself, so the value has to survive the
        // growth. e1 refers to array storage and is not read again after this line.
        expectSilent(call(v + "append", {&a, &e1}));
        expectSilent(call(v + "append", {&a}));
        // Two elements at first, one copy of e1 and one default element from the append without a
        // value make 4.
        EXPECT_EQ(arrayLength(cls, a), 4);
        HArray e2 = one(call(v + "getElem", {&a, &i2}));
        EXPECT_EQ(realOf(call(opKey("cv::detail::RotationWarper", "getScale"), {&e2})), 2.0);
        // Takes out the default element appended last and returns it with ownership of its own.
        // That is why its scale of 1 can still be read after the array has been deleted.
        HArray last = one(call(v + "removeLast", {&a}));
        EXPECT_EQ(readHandle(last).classID, id);
        EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
        HArray minus1 = i64(-1);
        checks::expectRefused(call(v + "getElem", {&a, &minus1}), kIndexOutOfRange);
        deleteArray(cls, a);
        EXPECT_EQ(realOf(call(opKey("cv::detail::RotationWarper", "getScale"), {&last})), 1.0);
        release(cls, last);
        release(cls, w);
    }
    // An affine warper may be stored in a plane warper array, not the reverse.
    HArray planes = newArray("cv::detail::PlaneWarper"), affines = newArray("cv::detail::AffineWarper");
    HArray affine = construct("A/cv::detail::AffineWarper@[float]", {3}), plane = construct("A/cv::detail::PlaneWarper@[float]", {3});
    expectSilent(call("V/cv::detail::PlaneWarper/append", {&planes, &affine}));
    // The element is reached by reference, so typeid gives its dynamic type: the affine warper was
    // cut down to a plane warper when it was stored.
    EXPECT_EQ(typeid(vectorOf<cv::detail::PlaneWarper>(planes)[0]), typeid(cv::detail::PlaneWarper));
    expectError(call("V/cv::detail::AffineWarper/append", {&affines, &plane}), kInterface, kAccessViolation);
    EXPECT_EQ(arrayLength("cv::detail::AffineWarper", affines), 0);
    // This array has two dimensions, 1 by 2. append is refused with a container mismatch although
    // the element's class fits, and updateQDA returns the container unchanged.
    HArray buffer = newArray("cv::detail::PlaneWarper", {1, 2});
    expectError(call("V/cv::detail::PlaneWarper/append", {&buffer, &plane}), kInterface, errors::kContainerMismatch);
    EXPECT_EQ(readContainer(one(call("V/cv::detail::PlaneWarper/updateQDA", {&buffer}))), readContainer(buffer));
    for (HArray* c : {&planes, &buffer}) deleteArray("cv::detail::PlaneWarper", *c);
    deleteArray("cv::detail::AffineWarper", affines);
    release("cv::detail::AffineWarper", affine);
    release("cv::detail::PlaneWarper", plane);
}

TEST_F(Warpers, ArraysNoHostCanMake) {
    // The curved warpers, the interface and the seam finder have no way to make
    // an array; storage the library did not hand out is refused, a raw buffer
    // container comes back from updateQDA as it is, and a null array is no
    // array to delete.
    const std::vector<std::pair<std::string, std::uint32_t>> classes = {
        {"cv::detail::CylindricalWarper", classid::array<cv::detail::CylindricalWarper>},
        {"cv::detail::SphericalWarper", classid::array<cv::detail::SphericalWarper>},
        {"cv::detail::FisheyeWarper", classid::array<cv::detail::FisheyeWarper>},
        {"cv::detail::StereographicWarper", classid::array<cv::detail::StereographicWarper>},
        {"cv::detail::CompressedRectilinearWarper", classid::array<cv::detail::CompressedRectilinearWarper>},
        {"cv::detail::CompressedRectilinearPortraitWarper",
         classid::array<cv::detail::CompressedRectilinearPortraitWarper>},
        {"cv::detail::PaniniPortraitWarper", classid::array<cv::detail::PaniniPortraitWarper>},
        {"cv::detail::MercatorWarper", classid::array<cv::detail::MercatorWarper>},
        {"cv::detail::TransverseMercatorWarper", classid::array<cv::detail::TransverseMercatorWarper>},
        {"cv::detail::RotationWarper", classid::array<cv::detail::RotationWarper>},
        {"cv::detail::SeamFinder", classid::array<cv::detail::SeamFinder>}};
    for (const auto& [cls, container] : classes) {
        SCOPED_TRACE(cls);
        const std::string v = "V/" + cls + "/";
        std::vector<int> notAnArray(3);
        // Points at memory the test owns but the library did not hand out, labelled with the
        // class's array id. updateQDA and delete must each report one error instead of treating
        // the ints as warpers.
        HArray foreign = testhost::makeContainer({reinterpret_cast<std::uint64_t>(&notAnArray), 0, {3}, container});
        // The address 0x1000 is made up, so updateQDA has to return the container without reading
        // what it points to.
        HArray buffer = testhost::makeContainer({0x1000, 1, {2}, container});
        HArray null = testhost::makeContainer({0, 1, {2}, container});
        EXPECT_EQ(readContainer(one(call(v + "updateQDA", {&buffer}))), readContainer(buffer));
        EXPECT_EQ(call(v + "updateQDA", {&foreign}).errorCalls, 1);
        EXPECT_EQ(call(v + "delete", {&foreign}).errorCalls, 1);
        expectSilent(call(v + "delete", {&null}));
        expectSilent(call(v + "delete", {}));
        // Without createBySize the host has no key to create such an array, which is why the
        // containers above are put together by hand.
        EXPECT_EQ(lib().lookup((v + "createBySize").c_str()), nullptr);
    }
}

}  // namespace QX_UNIT
}  // namespace
