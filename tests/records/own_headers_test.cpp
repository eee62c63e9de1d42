// The headers a layout declares its class's own (kOwn: only the class's
// methods fill them, with data of their own) held to the bound calls that
// fill them. Each class's calls run through the library, as a host makes
// them, on matrices made over host-side vectors without a copy; then every
// header at a kOwn path, read where the generated table says it lies
// (headerpaths.hpp), must address none of those vectors' bytes. Each kOwn
// path is filled by the calls (or the check would mean nothing), and the
// headers a class keeps do view the inputs, which shows that a view is seen
// where there is one.
#include <opencv2/stitching.hpp>
#include <opencv2/stitching/detail/blenders.hpp>
#include <opencv2/stitching/detail/motion_estimators.hpp>
#include <opencv2/stitching/detail/timelapsers.hpp>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/classids.hpp"
#include "common/hostarrays.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/stitchscenes.hpp"
#include "common/vectors.hpp"
#include "records/places.hpp"

namespace {
namespace QX_UNIT {

using libtest::call;
using libtest::expectSilent;
using libtest::i64;
using libtest::make;
using libtest::objectOf;
using libtest::Owned;
using places::Bytes;
using testhost::HArray;
using testhost::readHandle;

const HArray* lit(const HArray& h) { return &h; }

const std::string kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";
const std::string kUMatInput = "A/cv::_InputArray@[cv::UMat]ConstRef";
const std::string kMatsInput = "A/cv::_InputArray@[" + vectors::kVecMat + "]ConstRef";
const std::string kUMatsInput = "A/cv::_InputArray@[" + vectors::kVecUMat + "]ConstRef";
const std::string kMatInputOutput = "A/cv::_InputOutputArray@[cv::Mat]Ref";
const std::string kMatOutput = "A/cv::_OutputArray@[cv::Mat]Ref";
const std::string kReshape = "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]";
const std::string kGetUMat = "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]";

template <class T>
constexpr const char* kElement = nullptr;
template <>
constexpr const char* kElement<unsigned char> = "unsigned char";
template <>
constexpr const char* kElement<int> = "int";
template <>
constexpr const char* kElement<float> = "float";
template <>
constexpr const char* kElement<double> = "double";

// Matrices made over host-side vectors without a copy, the proxies over
// them and the bytes of those vectors; all released with `o`.
class Inputs {
public:
    explicit Inputs(Owned& o) : o_(o) {}

    // A matrix of `rows` rows of `channels` channels over a new host-side
    // vector of `values`: a typed matrix over the vector (no copy), reshaped.
    template <class T>
    const HArray& over(const std::vector<T>& values, int rows, int channels = 1) {
        const std::string e = kElement<T>;
        const HArray& v =
            o_.keepArray(e, make("V/" + e + "/createByData", {lit(HArray::numeric<T>(values, {1, values.size()}))}));
        const std::vector<T>& stored = hostarrays::vectorOf<T>(v);
        const auto first = reinterpret_cast<std::uint64_t>(stored.data());
        bytes_.push_back({first, first + stored.size() * sizeof(T)});
        const std::string typed = "cv::Mat_<" + e + ">";
        const HArray& t = o_.make(typed, "A/" + typed + "@[std::__1::vector<" + e + ", std::__1::allocator<" + e + ">>]ConstRef,[bool]",
                                  {&v, lit(i64(0))});
        const HArray& m = o_.make("cv::Mat", kReshape, {&t, lit(i64(channels)), lit(i64(rows))});
        EXPECT_TRUE(viewedBy(places::bytesOf(readHandle(m).address, places::HeaderKind::Mat))) << "a matrix over a host vector";
        return m;
    }
    // The same bytes as a matrix of `type`, of the same element size: a
    // 16-bit three-channel image over six-channel bytes.
    const HArray& retyped(const HArray& m, int type) {
        const int flags = (objectOf<cv::Mat>(m).flags & ~CV_MAT_TYPE_MASK) | type;
        expectSilent(call("DM/?set/cv::Mat/flags", {&m, lit(i64(flags))}));
        EXPECT_EQ(objectOf<cv::Mat>(m).type(), type);
        return m;
    }
    // A device-side matrix over a matrix's bytes.
    const HArray& device(const HArray& m) {
        const HArray& u = o_.make("cv::UMat", kGetUMat, {&m, lit(i64(cv::ACCESS_READ)), lit(i64(cv::USAGE_DEFAULT))});
        EXPECT_TRUE(viewedBy(places::bytesOf(readHandle(u).address, places::HeaderKind::UMat))) << "a device matrix over a host vector";
        return u;
    }
    const HArray& input(const HArray& m) { return o_.make("cv::_InputArray", kMatInput, {&m}); }
    const HArray& deviceInput(const HArray& u) { return o_.make("cv::_InputArray", kUMatInput, {&u}); }
    // A proxy over a host-side vector of the matrices `ms` (headers copied:
    // the same views).
    const HArray& inputs(const std::vector<const HArray*>& ms, bool device = false) {
        const std::string cls = device ? "cv::UMat" : "cv::Mat";
        const HArray& v = o_.keepArray(cls, hostarrays::newArray(cls, {static_cast<long long>(ms.size())}));
        for (std::size_t i = 0; i < ms.size(); ++i)
            expectSilent(call("V/" + cls + "/setElem", {&v, lit(i64(static_cast<long long>(i))), ms[i]}));
        return o_.make("cv::_InputArray", device ? kUMatsInput : kMatsInput, {&v});
    }
    // A point or rectangle value.
    const HArray& point(int x, int y) { return o_.make("cv::Point_<int>", "A/cv::Point_<int>@[int],[int]", {lit(i64(x)), lit(i64(y))}); }
    const HArray& rect(int x, int y, int w, int h) {
        return o_.make("cv::Rect_<int>", "A/cv::Rect_<int>@[int],[int],[int],[int]", {lit(i64(x)), lit(i64(y)), lit(i64(w)), lit(i64(h))});
    }

    bool viewedBy(const Bytes& b) const {
        for (const Bytes& v : bytes_)
            if (b.overlaps(v)) return true;
        return false;
    }

private:
    Owned& o_;
    std::vector<Bytes> bytes_;
};

// A 16-bit three-channel image and an 8-bit mask of h x w over host vectors.
const HArray& image16(Inputs& in, int h, int w, int seed) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(h * w * 6));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 2 ? 0 : (i * 7 + seed) % 200);
    return in.retyped(in.over(bytes, h, 6), CV_16SC3);
}
const HArray& mask8(Inputs& in, int h, int w) {
    return in.over(std::vector<unsigned char>(static_cast<std::size_t>(h * w), 255), h);
}

// Every header at each kOwn path of class C's layout in the object at
// `object` addresses none of the inputs' bytes; each holds data, but those
// of `mayBeEmpty`.
template <class C>
void expectOwnViewsNone(const void* object, const Inputs& in, const std::string& when,
                        const std::set<std::string_view>& mayBeEmpty = {}) {
    const std::string cls = kx::ClassInfo<C>::name;
    const auto base = reinterpret_cast<std::uint64_t>(object);
    ASSERT_NE(base, 0u) << cls << " " << when;
    for (std::string_view name : kx::Headers<C>::kOwn) {
        const places::HeaderPath* p = places::pathOf(kx::ClassInfo<C>::id, name);
        ASSERT_NE(p, nullptr) << cls << " " << name;
        std::size_t withData = 0;
        for (const auto& [at, kind] : places::headersAt(*p, base)) {
            const Bytes b = places::bytesOf(at, kind);
            withData += b.empty() ? 0 : 1;
            EXPECT_FALSE(in.viewedBy(b)) << cls << "'s " << name << " views an input's storage " << when;
        }
        if (!mayBeEmpty.count(name)) {
            EXPECT_GT(withData, 0u) << cls << "'s " << name << " holds no data " << when;
        }
    }
}
// Whether a header at path `path` of class C in the object at `object`
// views an input.
template <class C>
bool anyViews(const void* object, std::string_view path, const Inputs& in) {
    const places::HeaderPath* p = places::pathOf(kx::ClassInfo<C>::id, path);
    EXPECT_NE(p, nullptr) << path;
    if (p == nullptr) return false;
    for (const auto& [at, kind] : places::headersAt(*p, reinterpret_cast<std::uint64_t>(object)))
        if (in.viewedBy(places::bytesOf(at, kind))) return true;
    return false;
}
// The address of the header at a path without containers.
std::uint64_t headerAddress(std::uint32_t classId, std::string_view path, const void* object) {
    const places::HeaderPath* p = places::pathOf(classId, path);
    EXPECT_NE(p, nullptr) << path;
    return p == nullptr ? 0 : places::placeOf(*p, reinterpret_cast<std::uint64_t>(object)).header;
}
// The object a shared-pointer member found by the generator holds.
template <class X>
const X* heldBy(std::uint32_t classId, std::string_view member, const void* object) {
    for (const kx::gen::HeldMember& h : kx::gen::kHeldMembers)
        if (h.classId == classId && h.path == member)
            return reinterpret_cast<const cv::Ptr<X>*>(static_cast<const char*>(object) + h.offset)->get();
    ADD_FAILURE() << "no shared pointer member " << member;
    return nullptr;
}

class OwnHeaders : public libtest::LibraryTest {};

TEST_F(OwnHeaders, AnAnalysisComputesItsOwnEigenvectors) {
    const std::vector<double> samples = {1, 2, 2, 1, 1.5, 1.8, 6, 7, 7, 6.5, 6.2, 7.1};
    const std::vector<int> labels = {0, 0, 0, 1, 1, 1};
    for (bool byCompute : {false, true}) {
        SCOPED_TRACE(byCompute);
        Owned o;
        Inputs in(o);
        const HArray& src = in.input(in.over(samples, 6));
        const HArray& lab = in.input(in.over(labels, 6));
        const HArray& lda = byCompute ? o.make("cv::LDA", "A/cv::LDA@[int]", {lit(i64(1))})
                                      : o.make("cv::LDA", "A/cv::LDA@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]",
                                               {&src, &lab, lit(i64(1))});
        if (byCompute)
            expectSilent(call("MF/cv::LDA/compute@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]", {&lda, &src, &lab}));
        const void* object = reinterpret_cast<const void*>(readHandle(lda).address);
        expectOwnViewsNone<cv::LDA>(object, in, "after the analysis");
        // The table's place is the member the getter shares.
        const HArray vectors = make("MF/cv::LDA/eigenvectors#[cv::Mat]", {&lda});
        const auto at = headerAddress(kx::ClassInfo<cv::LDA>::id, "_eigenvectors", object);
        EXPECT_EQ(objectOf<cv::Mat>(vectors).data, reinterpret_cast<const cv::Mat*>(at)->data);
        libtest::release("cv::Mat", vectors);
    }
}

TEST_F(OwnHeaders, ABlenderCopiesWhatItIsFed) {
    Owned o;
    Inputs in(o);
    const HArray& img = in.input(image16(in, 12, 16, 3));
    const HArray& mask = in.input(mask8(in, 12, 16));
    const HArray& blender = o.make("cv::detail::Blender", "A/cv::detail::Blender");
    const void* object = reinterpret_cast<const void*>(readHandle(blender).address);
    expectSilent(call("MF/cv::detail::Blender/prepare@[cv::Rect_<int>]#[void]", {&blender, &in.rect(0, 0, 20, 16)}));
    expectSilent(call("MF/cv::detail::Blender/feed@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]",
                      {&blender, &img, &mask, &in.point(2, 1)}));
    expectOwnViewsNone<cv::detail::Blender>(object, in, "after feed");
    const HArray& copy = o.make("cv::detail::Blender", "A/cv::detail::Blender@[cv::detail::Blender]ConstRef", {&blender});
    expectOwnViewsNone<cv::detail::Blender>(reinterpret_cast<const void*>(readHandle(copy).address), in, "in a copy");
    const HArray& dst = o.make("cv::Mat", "A/cv::Mat");
    const HArray& dstMask = o.make("cv::Mat", "A/cv::Mat");
    expectSilent(call("MF/cv::detail::Blender/blend@[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]",
                      {&blender, &o.make("cv::_InputOutputArray", kMatInputOutput, {&dst}),
                       &o.make("cv::_InputOutputArray", kMatInputOutput, {&dstMask})}));
    EXPECT_FALSE(objectOf<cv::Mat>(dst).empty());
    expectOwnViewsNone<cv::detail::Blender>(object, in, "after blend", {"dst_", "dst_mask_"});
}

TEST_F(OwnHeaders, ATimelapserCopiesWhatItProcesses) {
    for (const std::string cls : {"cv::detail::Timelapser", "cv::detail::TimelapserCrop"}) {
        SCOPED_TRACE(cls);
        Owned o;
        Inputs in(o);
        const HArray& img = in.input(image16(in, 10, 14, 5));
        const HArray& mask = in.input(mask8(in, 10, 14));
        const HArray& t = o.make(cls, "A/" + cls);
        const HArray& corners = o.keepArray("cv::Point_<int>", hostarrays::newArray("cv::Point_<int>"));
        const HArray& sizes = o.keepArray("cv::Size_<int>", hostarrays::newArray("cv::Size_<int>"));
        hostarrays::vectorOf<cv::Point>(corners) = {{0, 0}, {4, 3}};
        hostarrays::vectorOf<cv::Size>(sizes) = {{14, 10}, {14, 10}};
        expectSilent(call("MF/" + cls +
                              "/initialize@[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]ConstRef,"
                              "[std::__1::vector<cv::Size_<int>, std::__1::allocator<cv::Size_<int>>>]ConstRef#[void]",
                          {&t, &corners, &sizes}));
        expectSilent(call("MF/cv::detail::Timelapser/process@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]",
                          {&t, &img, &mask, &in.point(4, 3)}));
        const void* object = reinterpret_cast<const void*>(readHandle(t).address);
        if (cls == "cv::detail::Timelapser")
            expectOwnViewsNone<cv::detail::Timelapser>(object, in, "after process");
        else
            expectOwnViewsNone<cv::detail::TimelapserCrop>(object, in, "after process");
        // The table's place is the member the getter lends.
        const HArray dst = make("MF/cv::detail::Timelapser/getDst#[cv::UMat]ConstRef", {&t});
        EXPECT_EQ(readHandle(dst).address, headerAddress(kx::ClassInfo<cv::detail::Timelapser>::id, "dst_", object));
    }
}

// (Device-side descriptors are refused before the call: the training's
// host views of them would outlive them.)
TEST_F(OwnHeaders, AFlannMatcherTrainsOnItsOwnMergedCopy) {
    std::vector<float> values(10 * 8);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>((i * 37) % 23) * 0.5f;
    Owned o;
    Inputs in(o);
    const HArray& added = in.inputs({&in.over(values, 10)});
    const HArray& ptr = o.make("cv::Ptr<cv::FlannBasedMatcher>", "MF/static/cv::FlannBasedMatcher/create#[cv::Ptr<cv::FlannBasedMatcher>]");
    const HArray matcher = make(
        "MF/static/BasePtr<cv::FlannBasedMatcher>/getBasePtr@[cv::Ptr<cv::FlannBasedMatcher>]#[cv::FlannBasedMatcher]Ptr", {&ptr});
    expectSilent(call("MF/cv::FlannBasedMatcher/add@[cv::_InputArray]ConstRef#[void]", {&matcher, &added}));
    expectSilent(call("MF/cv::FlannBasedMatcher/train#[void]", {&matcher}));
    const void* object = reinterpret_cast<const void*>(readHandle(matcher).address);
    expectOwnViewsNone<cv::FlannBasedMatcher>(object, in, "after train");
    // What it keeps of the input is a view: the collection laid out by of().
    EXPECT_TRUE(anyViews<cv::FlannBasedMatcher>(object, "trainDescCollection", in));
}

// A stitcher's images made over host-side vectors of bytes.
std::vector<const HArray*> stitcherImages(Inputs& in) {
    std::vector<const HArray*> images;
    for (const cv::Mat& v : stitchtest::views()) {
        const cv::Mat c = v.isContinuous() ? v : v.clone();
        images.push_back(&in.over(std::vector<unsigned char>(c.data, c.data + c.total() * c.elemSize()), c.rows, 3));
    }
    return images;
}

const std::string kEstimate = stitchtest::kEstimate;
const std::string kCompose = stitchtest::kCompose;

// What a stitcher's calls fill, for each way its images are registered
// (at full resolution with masks), and its bundle adjuster and blender,
// reached through its members.
TEST_F(OwnHeaders, AStitcherComputesOrClonesAllButWhatItKeeps) {
    const std::uint32_t id = kx::ClassInfo<cv::Stitcher>::id;
    for (double registration : {0.6, -1.0}) {
        SCOPED_TRACE(registration);
        Owned o;
        Inputs in(o);
        const HArray& images = in.inputs(stitcherImages(in));
        const HArray& ptr = o.make("cv::Ptr<cv::Stitcher>", "MF/static/cv::Stitcher/create@[cv::Stitcher::Mode]#[cv::Ptr<cv::Stitcher>]",
                                   {lit(i64(0))});
        const HArray stitcher = make(stitchtest::basePtrKey("cv::Stitcher"), {&ptr});
        const void* object = reinterpret_cast<const void*>(readHandle(stitcher).address);
        expectSilent(call(stitchtest::stitcherKey("setRegistrationResol@[double]#[void]"), {&stitcher, lit(libtest::f64(registration))}));
        const HArray& mask = in.device(in.over(std::vector<unsigned char>(4, 1), 2));
        expectSilent(call(stitchtest::stitcherKey("setMatchingMask@[cv::UMat]ConstRef#[void]"), {&stitcher, &mask}));
        // At full resolution, with masks as well.
        std::vector<const HArray*> masks;
        for (const cv::Mat& v : stitchtest::views()) masks.push_back(&mask8(in, v.rows, v.cols));
        const HArray& maskInputs = in.inputs(masks);
        cv::theRNG().state = 7;
        if (registration < 0)
            ASSERT_EQ(libtest::intOf(call(kEstimate, {&stitcher, &images, &maskInputs})), 0);
        else
            ASSERT_EQ(libtest::intOf(call(kEstimate, {&stitcher, &images})), 0);
        expectOwnViewsNone<cv::Stitcher>(object, in, "after estimateTransform", {"result_mask_"});
        // The images it keeps are views of the inputs, and so are the masks
        // (which no later call reads).
        EXPECT_TRUE(anyViews<cv::Stitcher>(object, "imgs_", in));
        EXPECT_EQ(anyViews<cv::Stitcher>(object, "masks_", in), registration < 0);
        expectOwnViewsNone<cv::detail::BundleAdjusterBase>(heldBy<cv::detail::BundleAdjusterBase>(id, "bundle_adjuster_", object),
                                                           in, "in the stitcher's bundle adjuster");
        // Composing drops the seam estimation's images and blends.
        const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
        ASSERT_EQ(libtest::intOf(call(kCompose, {&stitcher, &o.make("cv::_OutputArray", kMatOutput, {&pano})})), 0);
        expectOwnViewsNone<cv::Stitcher>(object, in, "after composePanorama", {"seam_est_imgs_"});
        expectOwnViewsNone<cv::detail::Blender>(heldBy<cv::detail::Blender>(id, "blender_", object), in,
                                                "in the stitcher's blender", {"dst_", "dst_mask_"});

        // Cameras whose rotations and translations view host vectors: the
        // stitcher's own copies of them are clones.
        HArray cams = make(stitchtest::kCameras, {&stitcher});
        const std::vector<cv::detail::CameraParams> estimated = hostarrays::vectorOf<cv::detail::CameraParams>(cams);
        for (std::size_t i = 0; i < estimated.size(); ++i) {
            const HArray cam = make("V/cv::detail::CameraParams/getElem", {&cams, lit(i64(static_cast<long long>(i)))});
            cv::Mat r, t;
            estimated[i].R.convertTo(r, CV_32F);
            estimated[i].t.convertTo(t, CV_64F);
            expectSilent(call("DM/?set/cv::detail::CameraParams/R",
                              {&cam, &in.over(std::vector<float>(r.begin<float>(), r.end<float>()), 3)}));
            expectSilent(call("DM/?set/cv::detail::CameraParams/t",
                              {&cam, &in.over(std::vector<double>(t.begin<double>(), t.end<double>()), 3)}));
        }
        EXPECT_TRUE(anyViews<cv::detail::CameraParams>(&hostarrays::vectorOf<cv::detail::CameraParams>(cams)[0], "R", in));
        ASSERT_EQ(libtest::intOf(call(stitchtest::kSetTransform2, {&stitcher, &images, &cams})), 0);
        ASSERT_EQ(libtest::intOf(call(kCompose, {&stitcher, &o.make("cv::_OutputArray", kMatOutput, {&pano})})), 0);
        // A transform given replaces what estimation found of the images.
        expectOwnViewsNone<cv::Stitcher>(object, in, "after setTransform and composePanorama",
                                         {"features_[].descriptors", "pairwise_matches_[].H", "seam_est_imgs_"});
        hostarrays::deleteArray("cv::detail::CameraParams", cams);
    }
}

}  // namespace QX_UNIT
}  // namespace
