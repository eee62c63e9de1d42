// The stitcher through the interface library: runs compared with the image
// library's stitcher on the same images and generator state, its settings and
// component slots, its shared pointer and adaptor, and its host-side arrays.
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/onethread.hpp"
#include "common/served.hpp"
#include "stitching/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace stitchtest;

// Adds no members to its base, so the tests below share no stitcher, proxy or array and build what
// they need themselves.
class Stitching : public libtest::OneThreadTest {};

// Floating-point fields are compared with no tolerance, because both sides are meant to run the
// same library code on the same input. The size check comes first so that b[i] stays in range. Its
// ASSERT leaves this helper but not the test that called it.
void expectSameCameras(const std::vector<cv::detail::CameraParams>& a, const std::vector<cv::detail::CameraParams>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].focal, b[i].focal);
        EXPECT_EQ(a[i].aspect, b[i].aspect);
        EXPECT_EQ(a[i].ppx, b[i].ppx);
        EXPECT_EQ(a[i].ppy, b[i].ppy);
        EXPECT_TRUE(sameBits(a[i].R, b[i].R));
        EXPECT_TRUE(sameBits(a[i].t, b[i].t));
    }
}

// What a run left in the stitcher, read through the result keys and
// compared with the library's stitcher.
void expectSameResults(const HArray& stitcher, cv::Stitcher& direct) {
    // The two container keys hand back arrays that this function must delete itself. They are read
    // before the deletes at the end, as the vectors live in the storage that deleteArray gives
    // back.
    HArray cams = one(call(kCameras, {&stitcher}));
    HArray comp = one(call(kComponent, {&stitcher}));
    EXPECT_EQ(readContainer(cams).classID, classid::array<cv::detail::CameraParams>);
    EXPECT_EQ(readContainer(comp).classID, classid::array<int>);
    expectSameCameras(vectorOf<cv::detail::CameraParams>(cams), direct.cameras());
    EXPECT_EQ(vectorOf<int>(comp), direct.component());
    EXPECT_EQ(realOf(call(stitcherKey("workScale#[double]"), {&stitcher})), direct.workScale());
    HArray mask = one(call(stitcherKey("resultMask#[cv::UMat]"), {&stitcher}));
    // A non-zero owner address means the handle holds its own share of the mask, so it has to be
    // released here. The matchingMask key differs: it returns a handle with owner 0.
    EXPECT_NE(readHandle(mask).sharedPtrAddress, 0u);
    EXPECT_TRUE(sameBits(objectOf<cv::UMat>(mask), direct.resultMask()));
    deleteArray("cv::detail::CameraParams", cams);
    deleteArray("int", comp);
    release("cv::UMat", mask);
}

TEST_F(Stitching, EveryKeyOfTheStitchingClassesIsServed) {
    std::set<std::string> classes = {"cv::Stitcher", "cv::detail::CameraParams", "cv::detail::Blender",
                                        "cv::detail::SeamFinder", "cv::detail::ExposureCompensator",
                                        "cv::detail::Estimator", "cv::detail::BundleAdjusterBase",
                                        "cv::detail::FeaturesMatcher", "cv::WarperCreator", "cv::detail::Timelapser",
                                        "cv::detail::TimelapserCrop", "cv::detail::RotationWarper"};
    for (const char* c : {"cv::detail::Blender", "cv::detail::SeamFinder", "cv::detail::ExposureCompensator",
                          "cv::detail::FeaturesMatcher", "cv::detail::BundleAdjusterBase", "cv::detail::Estimator",
                          "cv::WarperCreator", "cv::Stitcher", "cv::detail::RotationWarper"})
        classes.insert(ptrOf(c));
    // Of the classes that are not concrete warpers, these three add their BasePtr adaptor to the
    // set. The concrete warpers add theirs in the last loop.
    classes.insert("BasePtr<cv::Stitcher>");
    classes.insert("BasePtr<cv::detail::SeamFinder>");
    classes.insert("BasePtr<cv::detail::RotationWarper>");
    // Ten projectors stand against eleven warpers in the next loop. Affine is absent here because
    // the library's affine warper is built on the plane projector.
    for (const char* p : {"Plane", "Cylindrical", "Spherical", "Fisheye", "TransverseMercator", "Stereographic", "Mercator",
                          "CompressedRectilinear", "PaniniPortrait", "CompressedRectilinearPortrait"})
        classes.insert(std::string("cv::detail::RotationWarperBase<cv::detail::") + p + "Projector>");
    // Adds three names per warper: the class, its shared pointer and its adaptor, so 33 in all.
    // With the 12 plain classes, 9 pointers, 3 adaptors and 10 projector bases above, the set
    // holds 67 names.
    for (const char* w : {"Plane", "Affine", "Cylindrical", "Spherical", "Fisheye", "TransverseMercator", "Stereographic",
                          "Mercator", "CompressedRectilinear", "PaniniPortrait", "CompressedRectilinearPortrait"}) {
        const std::string cls = std::string("cv::detail::") + w + "Warper";
        classes.insert(cls);
        classes.insert(ptrOf(cls));
        classes.insert("BasePtr<" + cls + ">");
    }
    // The total is exact, so a change to the keys counted for any class in the set has to be
    // matched here.
    EXPECT_EQ(served::expectServed(classes), 573u);
}

TEST_F(Stitching, StitchMatchesTheLibraryInBothModes) {
    const std::vector<cv::Mat> images = views();
    // Mode 0 is PANORAMA and 1 is SCANS, the values of the library's Mode enumeration.
    for (long long mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Factory f(mode);
        Proxies p;
        cv::Mat pano, expected;
        HArray in = p.in(images), out = p.out(pano);
        // theRNG is the calling thread's generator, and a run that draws from it leaves it
        // advanced. It is therefore set again before the direct run; seeding once would let the
        // second run start from another state and could break the bitwise comparison.
        cv::theRNG().state = 1234;
        EXPECT_EQ(intOf(call(kStitch, {&f.stitcher, &in, &out})), 0);
        cv::Ptr<cv::Stitcher> direct = cv::Stitcher::create(static_cast<cv::Stitcher::Mode>(mode));
        cv::theRNG().state = 1234;
        ASSERT_EQ(direct->stitch(images, expected), cv::Stitcher::OK);
        EXPECT_FALSE(pano.empty());
        EXPECT_TRUE(sameBits(pano, expected));
        expectSameResults(f.stitcher, *direct);

        // With masks: one full mask per image finds the same features.
        std::vector<cv::Mat> masks(images.size(), cv::Mat(images[0].size(), CV_8U, cv::Scalar(255)));
        // Both stitchers are used again, so this also covers a second run on an object that
        // already holds results. The masks take their size from images[0], which relies on views()
        // returning images of one size.
        cv::Mat pano2, expected2;
        HArray hm = p.in(masks), out2 = p.out(pano2);
        cv::theRNG().state = 99;
        EXPECT_EQ(intOf(call(kStitchMasks, {&f.stitcher, &in, &hm, &out2})), 0);
        cv::theRNG().state = 99;
        ASSERT_EQ(direct->stitch(images, masks, expected2), cv::Stitcher::OK);
        EXPECT_TRUE(sameBits(pano2, expected2));
    }
}

TEST_F(Stitching, EstimateThenComposeMatchesTheLibrary) {
    const std::vector<cv::Mat> images = views();
    Factory f;
    Proxies p;
    // A default-made _InputArray is the empty proxy that the library itself uses for an omitted
    // mask, so passing it explicitly must be accepted like leaving it out.
    HArray in = p.in(images), none = p.make("cv::_InputArray");
    cv::Ptr<cv::Stitcher> direct = cv::Stitcher::create();
    // Two inputs pass the library's empty mask proxy; three pass the masks.
    cv::theRNG().state = 5;
    EXPECT_EQ(intOf(call(kEstimate, {&f.stitcher, &in})), 0);
    cv::theRNG().state = 5;
    ASSERT_EQ(direct->estimateTransform(images), cv::Stitcher::OK);
    EXPECT_EQ(intOf(call(kEstimate, {&f.stitcher, &in, &none})), 0);
    // One input too few and one too many are both expected to be silent, not errors. They stand
    // between the estimate and the compose, so the comparison below would also show it if they had
    // disturbed the estimate.
    expectSilent(call(kEstimate, {&f.stitcher}));
    expectSilent(call(kEstimate, {&f.stitcher, &in, &none, &none}));

    cv::Mat pano, expected, again, expectedAgain;
    HArray out = p.out(pano), out2 = p.out(again);
    // This compose takes no images: it works from those the estimate stored in the stitcher. That
    // is why the estimate has to come first on both sides.
    EXPECT_EQ(intOf(call(kCompose, {&f.stitcher, &out})), 0);
    ASSERT_EQ(direct->composePanorama(expected), cv::Stitcher::OK);
    EXPECT_TRUE(sameBits(pano, expected));
    expectSameResults(f.stitcher, *direct);
    // Composing again needs the images once more.
    EXPECT_EQ(intOf(call(kComposeImages, {&f.stitcher, &in, &out2})), 0);
    ASSERT_EQ(direct->composePanorama(images, expectedAgain), cv::Stitcher::OK);
    EXPECT_TRUE(sameBits(again, expectedAgain));

    // The result mask outlives the stitcher.
    HArray mask;
    {
        // The inner block ends the life of g before the mask is read. The handle's own share must
        // then keep the pixels alive.
        Factory g;
        cv::Mat p2;
        HArray o = p.out(p2);
        ASSERT_EQ(intOf(call(kStitch, {&g.stitcher, &in, &o})), 0);
        mask = one(call(stitcherKey("resultMask#[cv::UMat]"), {&g.stitcher}));
    }
    EXPECT_TRUE(sameBits(objectOf<cv::UMat>(mask), direct->resultMask()));
    release("cv::UMat", mask);

    // An output proxy passes as images; an input proxy is no panorama.
    std::vector<cv::Mat> writable = images;
    // In the library an output proxy derives from the input proxy, so its handle is accepted where
    // images are read. The reverse does not hold, and the next compose is refused by the handle's
    // class.
    HArray outAsIn = p.out(writable);
    EXPECT_EQ(intOf(call(kEstimate, {&f.stitcher, &outAsIn})), 0);
    expectError(call(kCompose, {&f.stitcher, &in}), kInterface, kAccessViolation);
}

TEST_F(Stitching, TransformFromCamerasComposesAsTheLibrary) {
    const std::vector<cv::Mat> images = views();
    Factory source;
    Proxies p;
    HArray in = p.in(images);
    cv::theRNG().state = 7;
    // An ASSERT, because the cameras and component taken from this stitcher feed everything that
    // follows.
    ASSERT_EQ(intOf(call(kEstimate, {&source.stitcher, &in})), 0);
    HArray cams = one(call(kCameras, {&source.stitcher}));
    HArray comp = one(call(kComponent, {&source.stitcher}));
    // A vector is described by one dimension, here 2 for the two cameras, and by address type 0. A
    // buffer has address type 1, as the test of host-side arrays shows.
    EXPECT_EQ(readContainer(cams).dimensions, std::vector<std::int64_t>{2});
    EXPECT_EQ(readContainer(comp).addressType, 0u);
    // Two calls of cameras give two vectors.
    HArray cams2 = one(call(kCameras, {&source.stitcher}));
    EXPECT_NE(readContainer(cams2).address, readContainer(cams).address);
    deleteArray("cv::detail::CameraParams", cams2);

    // The number counts host inputs with the stitcher itself included: 3 is stitcher, images and
    // cameras, and 4 adds the component indices.
    for (int inputs : {3, 4}) {
        SCOPED_TRACE(inputs);
        Factory f;
        cv::Ptr<cv::Stitcher> direct = cv::Stitcher::create();
        const auto& c = vectorOf<cv::detail::CameraParams>(cams);
        if (inputs == 4) {
            EXPECT_EQ(intOf(call(kSetTransform3, {&f.stitcher, &in, &cams, &comp})), 0);
            ASSERT_EQ(direct->setTransform(images, c, vectorOf<int>(comp)), cv::Stitcher::OK);
        } else {
            EXPECT_EQ(intOf(call(kSetTransform2, {&f.stitcher, &in, &cams})), 0);
            // Without a component list the library uses all the images in their given order.
            ASSERT_EQ(direct->setTransform(images, c), cv::Stitcher::OK);
        }
        // These calls with a wrong number of inputs come after the transform is set and before the
        // compose, so the bitwise comparison below also shows that they left the transform alone.
        expectSilent(call(kSetTransform2, {&f.stitcher, &in}));
        expectSilent(call(kSetTransform3, {&f.stitcher, &in, &cams, &comp, &comp}));
        cv::Mat pano, expected;
        HArray out = p.out(pano);
        EXPECT_EQ(intOf(call(kCompose, {&f.stitcher, &out})), 0);
        ASSERT_EQ(direct->composePanorama(expected), cv::Stitcher::OK);
        EXPECT_TRUE(sameBits(pano, expected));
    }
    // Too few images is a status, not an error.
    Factory f;
    const std::vector<cv::Mat> single = {images[0]};
    cv::Mat none;
    HArray one1 = p.in(single), noPano = p.out(none);
    // Status 1 is the library's ERR_NEED_MORE_IMGS. It comes back as an ordinary output, so
    // callers must look at the value and not just at whether the call succeeded.
    EXPECT_EQ(intOf(call(kStitch, {&f.stitcher, &one1, &noPano})), 1);
    // A camera list must be a vector.
    HArray buffer = newArray("cv::detail::CameraParams", {1, 2});
    expectError(call(kSetTransform2, {&f.stitcher, &in, &buffer}), kInterface, errors::kContainerMismatch);
    deleteArray("cv::detail::CameraParams", buffer);
    // Both passes of the loop read these two arrays, so they can be deleted only now.
    deleteArray("cv::detail::CameraParams", cams);
    deleteArray("int", comp);
}

TEST_F(Stitching, ConstructedStitcherStartsEmptyAndCopiesShareComponents) {
    // The plain constructor is used here, not the create factory. The factory fills in settings
    // and components; the constructor leaves numbers at zero and component pointers empty, as the
    // checks below pin down.
    HArray bare = one(call("A/cv::Stitcher", {}));
    const auto h = readHandle(bare);
    EXPECT_EQ(h.classID, kStitcher);
    // The holder's class id is the object's id plus one. Plus two marks the holder of a const
    // object, which a later test builds by hand.
    EXPECT_EQ(h.sharedPtrClassID, kStitcher + 1);
    EXPECT_NE(h.sharedPtrAddress, 0u);
    for (const char* g : {"registrationResol#[double]", "seamEstimationResol#[double]", "compositingResol#[double]",
                          "panoConfidenceThresh#[double]", "workScale#[double]"})
        EXPECT_EQ(realOf(call(stitcherKey(g), {&bare})), 0.0) << g;
    // Flags and enumerations reach the host as integers, so one loop reads all three getters with
    // intOf.
    for (const char* g : {"waveCorrection#[bool]", "interpolationFlags#[cv::InterpolationFlags]",
                          "waveCorrectKind#[cv::detail::WaveCorrectKind]"})
        EXPECT_EQ(intOf(call(stitcherKey(g), {&bare})), 0) << g;
    for (const auto& [slot, cls] : kSlots) {
        HArray ptr = one(call(slotGetter(slot, cls), {&bare}));
        // There are two levels here: the handle designates a real pointer object, while that
        // pointer holds no component. The pointer object still has to be released.
        EXPECT_NE(readHandle(ptr).address, 0u);
        EXPECT_TRUE(isEmptyPtr(cls, ptr)) << slot;
        release(ptrOf(cls), ptr);
    }
    // This getter returns a reference into the stitcher, so the handle has no owner. It is not
    // released and is good only while bare lives.
    HArray mask = one(call(stitcherKey("matchingMask#[cv::UMat]ConstRef"), {&bare}));
    EXPECT_EQ(readHandle(mask).sharedPtrAddress, 0u);
    EXPECT_TRUE(objectOf<cv::UMat>(mask).empty());
    HArray cams = one(call(kCameras, {&bare})), comp = one(call(kComponent, {&bare}));
    EXPECT_EQ(arrayLength("cv::detail::CameraParams", cams), 0);
    EXPECT_EQ(arrayLength("int", comp), 0);
    deleteArray("cv::detail::CameraParams", cams);
    deleteArray("int", comp);

    // A copy has the source's settings and shares its components.
    Factory f;
    HArray copy = one(call("A/cv::Stitcher@[cv::Stitcher]ConstRef", {&f.stitcher}));
    cv::Stitcher& c = objectOf<cv::Stitcher>(copy);
    EXPECT_EQ(c.registrationResol(), f.object().registrationResol());
    // Equal raw addresses show that the copy shares the blender object and does not clone it.
    EXPECT_EQ(c.blender().get(), f.object().blender().get());
    HArray half = f64(0.25);
    expectSilent(call(stitcherKey("setRegistrationResol@[double]#[void]"), {&copy, &half}));
    // Settings are plain values, unlike components, so writing 0.25 to the copy must not reach the
    // source. A freshly created stitcher supplies the default to compare with.
    EXPECT_EQ(f.object().registrationResol(), cv::Stitcher::create()->registrationResol());
    expectSilent(call("A/cv::Stitcher", {&copy}));
    expectSilent(call("A/cv::Stitcher@[cv::Stitcher]ConstRef", {}));
    release("cv::Stitcher", copy);
    release("cv::Stitcher", bare);

    // A static constant needs no object, so the key takes no input and an extra one is silent.
    // Being constant it has no set key, and the const overload of featuresFinder is not served
    // either.
    EXPECT_EQ(realOf(call("DM/static/?get/cv::Stitcher/ORIG_RESOL", {})), -1.0);
    expectSilent(call("DM/static/?get/cv::Stitcher/ORIG_RESOL", {&half}));
    EXPECT_EQ(lib().lookup("DM/static/?set/cv::Stitcher/ORIG_RESOL"), nullptr);
    EXPECT_EQ(lib().lookup("MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]Const"), nullptr);
}

TEST_F(Stitching, FactoryModes) {
    // No input is PANORAMA; the mode is cut to its low 32 bits.
    for (const std::vector<long long>& m : std::vector<std::vector<long long>>{{}, {0}, {4294967296LL}, {1}}) {
        std::vector<HArray> in;
        for (long long v : m) in.push_back(i64(v));
        // The pointers are collected after the input vector is complete, because push_back may
        // move its elements and leave earlier pointers dangling.
        std::vector<const HArray*> ptrs;
        for (auto& a : in) ptrs.push_back(&a);
        HArray ptr = one(call("MF/static/cv::Stitcher/create@[cv::Stitcher::Mode]#[cv::Ptr<cv::Stitcher>]", ptrs));
        EXPECT_EQ(readHandle(ptr).classID, kStitcherPtr);
        EXPECT_EQ(readHandle(ptr).sharedPtrClassID, kStitcherPtr + 1);
        // The pointer handle has to be turned into a stitcher handle before stitcher keys accept
        // it. The pointer is released last, since it is what keeps the stitcher alive.
        HArray s = one(call(basePtrKey("cv::Stitcher"), {&ptr}));
        // SCANS is expected for the input 1 alone. 4294967296 is 2 to the 32nd, whose low 32 bits
        // are 0, so it must behave as PANORAMA.
        const cv::Ptr<cv::Stitcher> direct = cv::Stitcher::create(m == std::vector<long long>{1} ? cv::Stitcher::SCANS : cv::Stitcher::PANORAMA);
        cv::Stitcher& made = objectOf<cv::Stitcher>(s);
        EXPECT_EQ(made.registrationResol(), direct->registrationResol());
        EXPECT_EQ(made.compositingResol(), direct->compositingResol());
        // The two stitchers have separate warper objects, so the dynamic types are compared and
        // not the addresses.
        EXPECT_EQ(typeid(*made.warper()), typeid(*direct->warper()));
        // The pointer handle is no stitcher.
        expectError(call(stitcherKey("workScale#[double]"), {&ptr}), kInterface, kAccessViolation);
        release(ptrOf("cv::Stitcher"), ptr);
    }
}

TEST_F(Stitching, SettingsRoundTrip) {
    Factory f;
    struct Real {
        const char* get;
        const char* set;
    };
    for (const Real& r : {Real{"registrationResol", "setRegistrationResol"}, Real{"seamEstimationResol", "setSeamEstimationResol"},
                          Real{"compositingResol", "setCompositingResol"}, Real{"panoConfidenceThresh", "setPanoConfidenceThresh"}}) {
        SCOPED_TRACE(r.get);
        // The value is a 1-by-3 array of which just the first element counts: 0.375 is read back
        // and the nines are ignored. It is exact in binary, so plain equality works. The integer
        // array shows that the element class is not converted.
        HArray v = HArray::numeric<double>({0.375, 9, 9}, {1, 3}), wrong = i64(1);
        const std::string set = stitcherKey(std::string(r.set) + "@[double]#[void]"), get = stitcherKey(std::string(r.get) + "#[double]");
        expectSilent(call(set, {&f.stitcher, &v}));
        EXPECT_EQ(realOf(call(get, {&f.stitcher})), 0.375);
        expectError(call(set, {&f.stitcher, &wrong}), kHostError, kWrongType);
        // A setter without its value and a getter with an extra input are both silent, and the
        // next read shows that 0.375 is still stored.
        expectSilent(call(set, {&f.stitcher}));
        expectSilent(call(get, {&f.stitcher, &v}));
        EXPECT_EQ(realOf(call(get, {&f.stitcher})), 0.375);
    }
    const std::string setWave = stitcherKey("setWaveCorrection@[bool]#[void]"), getWave = stitcherKey("waveCorrection#[bool]");
    // Any non-zero integer counts as true: 2 and -1 both read back as 1, and 0 as 0.
    for (long long v : {2LL, -1LL, 0LL}) {
        HArray a = i64(v);
        expectSilent(call(setWave, {&f.stitcher, &a}));
        EXPECT_EQ(intOf(call(getWave, {&f.stitcher})), v != 0);
    }
    for (const char* e : {"InterpolationFlags#[cv::InterpolationFlags]", "WaveCorrectKind#[cv::detail::WaveCorrectKind]"}) {
        // Each string is split at its hash sign. "WaveCorrectKind#[cv::detail::WaveCorrectKind]"
        // gives the setter setWaveCorrectKind with the bracketed type as its argument and, with
        // the first letter lowered, the getter waveCorrectKind.
        const std::string name = e, prefix = name.substr(0, name.find('#')), type = name.substr(name.find('#') + 1);
        const std::string set = stitcherKey("set" + prefix + "@" + type + "#[void]");
        std::string getter = prefix;
        getter[0] = static_cast<char>(std::tolower(getter[0]));
        const std::string get = stitcherKey(getter + "#" + type);
        // Values are cut to 32 bits and read back as unsigned. -1 returns as 4294967295,
        // 4294967297 is 2 to the 32nd plus 1 and returns as 1, and 3 passes unchanged.
        for (auto [in, out] : std::vector<std::pair<long long, long long>>{{-1, 4294967295LL}, {4294967297LL, 1}, {3, 3}}) {
            HArray a = i64(in);
            expectSilent(call(set, {&f.stitcher, &a}));
            EXPECT_EQ(intOf(call(get, {&f.stitcher})), out) << e;
        }
    }
    // The matching mask: a square 8-bit mask is cloned in; others are the
    // library's error and leave the mask as it was.
    const std::string setMask = stitcherKey("setMatchingMask@[cv::UMat]ConstRef#[void]");
    // Taken once and used throughout: the handle refers to the stitcher's own mask member, so it
    // shows each later change without another call.
    HArray view = one(call(stitcherKey("matchingMask#[cv::UMat]ConstRef"), {&f.stitcher}));
    made::Pool o;
    // Builds a host-side UMat in the pool, then assigns the wanted one to it. Assignment shares
    // the pixels, so the handle and the original see the same data.
    auto umat = [&o](const cv::UMat& u) {
        const HArray h = o.construct("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
        made::at<cv::UMat>(h) = u;
        return h;
    };
    HArray hs = umat(cv::UMat(3, 3, CV_8U, cv::Scalar(1))), hw = umat(cv::UMat(3, 4, CV_8U)), hr = umat(cv::UMat(3, 3, CV_32F)),
           he = umat(cv::UMat());
    // The host's mask is overwritten with 7 after the call. The stitcher's mask must still hold 1,
    // which it could not if it shared these pixels.
    cv::UMat& square = made::at<cv::UMat>(hs);
    expectSilent(call(setMask, {&f.stitcher, &hs}));
    square.setTo(cv::Scalar(7));
    EXPECT_TRUE(sameBits(objectOf<cv::UMat>(view), cv::UMat(3, 3, CV_8U, cv::Scalar(1))));
    // Each mask breaks one half of the library's condition: the first is 3 by 4, the second is
    // square but holds floats. The 3 rows read afterwards belong to the mask set before.
    for (HArray* bad : {&hw, &hr})
        expectError(call(setMask, {&f.stitcher, bad}), kStd, "mask.type() == CV_8U && mask.cols == mask.rows");
    EXPECT_EQ(objectOf<cv::UMat>(view).rows, 3);
    // An empty UMat has type 0, which is CV_8U, and 0 rows and columns, so it meets the same
    // condition and clears the mask.
    expectSilent(call(setMask, {&f.stitcher, &he}));
    EXPECT_TRUE(objectOf<cv::UMat>(view).empty());
    expectError(call(setMask, {&f.stitcher, &f.stitcher}), kInterface, kAccessViolation);
}

// The component a shared-pointer handle of T designates.
template <typename T>
const void* pointee(const HArray& h) {
    // The handle designates a cv::Ptr, and get() yields the raw component address used to test
    // identity. Returning const void* gives all instantiations one signature, so they fit in one
    // table.
    return objectOf<cv::Ptr<T>>(h).get();
}

TEST_F(Stitching, ComponentSlotsShareTheirComponents) {
    // The second stitcher is made in SCANS mode and supplies components that differ from those of
    // f.
    Factory f, other(1);
    // The component a pointer handle of each slot's class designates.
    const std::vector<const void* (*)(const HArray&)> held = {
        &pointee<cv::Feature2D>, &pointee<cv::detail::FeaturesMatcher>, &pointee<cv::detail::BundleAdjusterBase>,
        &pointee<cv::detail::Estimator>, &pointee<cv::WarperCreator>, &pointee<cv::detail::ExposureCompensator>,
        &pointee<cv::detail::SeamFinder>, &pointee<cv::detail::Blender>};
    // The table above and kSlots are read with the same index, so their order and length must
    // agree. A misplaced entry would read a pointer as one of another class.
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        const auto& [slot, cls] = kSlots[i];
        const auto pointsTo = held[i];
        SCOPED_TRACE(slot);
        const std::string get = slotGetter(slot, cls), set = slotSetter(slot, cls);
        // Two reads give two pointer objects at different addresses that hold the same component.
        // Both must be released, though the component is shared.
        HArray a = one(call(get, {&f.stitcher})), b = one(call(get, {&f.stitcher}));
        EXPECT_NE(readHandle(a).address, readHandle(b).address);
        const void* component = pointsTo(a);
        EXPECT_EQ(pointsTo(b), component);
        // The other mode's component moves into this stitcher's slot and
        // outlives the host's handle of it.
        HArray theirs = one(call(get, {&other.stitcher}));
        // The raw address is kept for comparison, because the handle it came from is released
        // before the slot is read again.
        const void* their = pointsTo(theirs);
        expectSilent(call(set, {&f.stitcher, &theirs}));
        release(ptrOf(cls), theirs);
        HArray now = one(call(get, {&f.stitcher}));
        EXPECT_EQ(pointsTo(now), their);
        // Resetting the host's pointer leaves the slot alone; an empty
        // pointer empties it.
        expectSilent(call("MF/" + ptrOf(cls) + "/reset#[void]", {&now}));
        HArray still = one(call(get, {&f.stitcher}));
        EXPECT_FALSE(isEmptyPtr(cls, still));
        expectSilent(call(set, {&f.stitcher, &now}));
        HArray emptied = one(call(get, {&f.stitcher}));
        EXPECT_TRUE(isEmptyPtr(cls, emptied));
        // Only a pointer of the slot's own class is accepted.
        expectError(call(set, {&f.stitcher, &f.ptr}), kInterface, kAccessViolation);
        // A stitcher is not a component pointer, so it is refused too, and a missing value is
        // silent.
        expectError(call(set, {&f.stitcher, &f.stitcher}), kInterface, kAccessViolation);
        expectSilent(call(set, {&f.stitcher}));
        // This handle was taken before any change and has kept the original component alive while
        // the slot was swapped and emptied.
        expectSilent(call(set, {&f.stitcher, &a}));  // restore the mode's own component
        for (HArray* h : {&a, &b, &now, &still, &emptied}) release(ptrOf(cls), *h);
    }
}

TEST_F(Stitching, PointerAndAdaptorKeys) {
    // The stitcher's shared pointer: empty, copied, made from an owning
    // stitcher handle, reset and released.
    HArray empty = one(call("A/cv::Ptr<cv::Stitcher>", {}));
    EXPECT_TRUE(isEmptyPtr("cv::Stitcher", empty));
    // The fields are address, class id, owner address and owner class id. An empty pointer still
    // gives a well-formed handle with both ids set and both addresses zero.
    EXPECT_EQ(readHandle(one(call(basePtrKey("cv::Stitcher"), {&empty}))), (HandleFields{0, kStitcher, 0, kStitcher + 1}));
    HArray bare = one(call("A/cv::Stitcher", {}));
    HArray shared = one(call(fromHolderKey("cv::Stitcher"), {&bare}));
    release("cv::Stitcher", bare);
    EXPECT_FALSE(isEmptyPtr("cv::Stitcher", shared));
    HArray s = one(call(basePtrKey("cv::Stitcher"), {&shared}));
    // The array of bare still carries the old address after its release. It is compared as a
    // number here and not followed; the object itself lives on through shared.
    EXPECT_EQ(readHandle(s).address, readHandle(bare).address);
    EXPECT_EQ(readHandle(one(call(basePtrKey("cv::Stitcher"), {&shared}))).address, readHandle(s).address);
    EXPECT_EQ(realOf(call(stitcherKey("workScale#[double]"), {&s})), 0.0);
    // A borrowed stitcher handle owns nothing: its release frees nothing.
    release("cv::Stitcher", s);
    EXPECT_TRUE(call(stitcherKey("workScale#[double]"), {&s}).ok());
    expectError(call("D/BasePtr<cv::Stitcher>", {&s}), kInterface, kAccessViolation);
    // The copy is made before the original lets go. It keeps the stitcher alive, so the borrowed
    // handle s can still be used in the checks that follow.
    HArray copy = one(call("A/cv::Ptr<cv::Stitcher>@[cv::Ptr<cv::Stitcher>]ConstRef", {&shared}));
    expectSilent(call("MF/cv::Ptr<cv::Stitcher>/release#[void]", {&shared}));
    EXPECT_TRUE(isEmptyPtr("cv::Stitcher", shared));
    EXPECT_FALSE(isEmptyPtr("cv::Stitcher", copy));
    // A borrowed handle gives an empty pointer; a const holder is refused.
    HArray fromBorrowed = one(call(fromHolderKey("cv::Stitcher"), {&s}));
    EXPECT_TRUE(isEmptyPtr("cv::Stitcher", fromBorrowed));
    // A handle put together by hand, with a made-up owner address. The holder id must be refused
    // before that address is followed.
    HArray constHolder = testhost::makeHandle({readHandle(s).address, kStitcher, 0x1000, kStitcher + 2});
    expectError(call(fromHolderKey("cv::Stitcher"), {&constHolder}), kInterface, kAccessViolation);
    // The owner id equals the object's id here, where a release expects it plus one or plus two.
    // The refusal must leave copy intact, as it is released properly below.
    HArray wrongRelease = testhost::makeHandle({readHandle(copy).address, kStitcherPtr, readHandle(copy).sharedPtrAddress, kStitcherPtr});
    expectError(call("D/cv::Ptr<cv::Stitcher>", {&wrongRelease}), kInterface, kAccessViolation);
    expectError(call(basePtrKey("cv::Stitcher"), {&s}), kInterface, kAccessViolation);
    expectSilent(call(basePtrKey("cv::Stitcher"), {}));
    expectSilent(call("A/cv::Ptr<cv::Stitcher>", {&copy}));
    for (HArray* h : {&empty, &shared, &copy, &fromBorrowed}) release(ptrOf("cv::Stitcher"), *h);

    // The adaptors of the stitcher and the seam finder hold no object.
    for (const auto& [cls, id] : std::vector<std::pair<std::string, std::uint32_t>>{{"cv::Stitcher", kStitcher},
                                                                                    {"cv::detail::SeamFinder", kSeamFinder}}) {
        HArray a = one(call("A/BasePtr<" + cls + ">", {}));
        HArray b = one(call("A/BasePtr<" + cls + ">@[BasePtr<" + cls + ">]ConstRef", {&a}));
        EXPECT_EQ(readHandle(one(call("DM/?get/BasePtr<" + cls + ">/basePtr", {&b}))), (HandleFields{0, id, 0, id + 1}));
        EXPECT_EQ(lib().lookup(("DM/?set/BasePtr<" + cls + ">/basePtr").c_str()), nullptr);
        // This hand-made handle takes over the one release that b is due, with the holder id
        // raised from n+1 to n+2. Releasing b as well would free the same holder twice.
        HArray constHeld = testhost::makeHandle({readHandle(b).address, readHandle(b).classID, readHandle(b).sharedPtrAddress,
                                                 readHandle(b).classID + 2});
        release("BasePtr<" + cls + ">", constHeld);  // n+2 is accepted on release
        release("BasePtr<" + cls + ">", a);
    }

    // The seven component pointers: empty, copy, reset, release.
    for (const char* cls : {"cv::detail::Blender", "cv::detail::SeamFinder", "cv::detail::ExposureCompensator",
                            "cv::detail::FeaturesMatcher", "cv::detail::BundleAdjusterBase", "cv::detail::Estimator",
                            "cv::WarperCreator"}) {
        SCOPED_TRACE(cls);
        HArray e = one(call("A/" + ptrOf(cls), {}));
        HArray c = one(call("A/" + ptrOf(cls) + "@[" + ptrOf(cls) + "]ConstRef", {&e}));
        EXPECT_TRUE(isEmptyPtr(cls, c));
        expectSilent(call("MF/" + ptrOf(cls) + "/reset#[void]", {&c}));
        // The pointer was already empty and has just been reset, so this shows that emptying it
        // again is accepted.
        expectSilent(call("MF/" + ptrOf(cls) + "/release#[void]", {&c}));
        expectSilent(call("A/" + ptrOf(cls), {&e}));
        // A plain number is no handle at all, so the call fails as a host error, unlike a handle
        // of the wrong class, which is an interface error.
        HArray notAHandle = f64(1);
        expectError(call("MF/" + ptrOf(cls) + "/empty#[bool]", {&notAHandle}), kHostError, kWrongType);
        release(ptrOf(cls), e);
        release(ptrOf(cls), c);
    }
    // A bundle adjuster's pointer is no estimator's pointer.
    HArray adjuster = one(call("A/cv::Ptr<cv::detail::BundleAdjusterBase>", {}));
    // In C++ the adjuster derives from the estimator, but shared pointers to the two are unrelated
    // classes, and the check follows the pointer class.
    expectError(call("MF/cv::Ptr<cv::detail::Estimator>/empty#[bool]", {&adjuster}), kInterface, kAccessViolation);
    release(ptrOf("cv::detail::BundleAdjusterBase"), adjuster);
}

TEST_F(Stitching, HostSideArraysOfStitchers) {
    HArray v = newArray("cv::Stitcher", {3});
    EXPECT_EQ(readContainer(v).classID, classid::array<cv::Stitcher>);
    EXPECT_EQ(vectorOf<cv::Stitcher>(v).size(), 3u);
    Factory f;
    expectSilent(call("V/cv::Stitcher/append", {&v, &f.stitcher}));
    // Without a value, append adds a default-made stitcher. The vector then holds 3 default ones,
    // the copy of f at index 3 and another default one at index 4, so 5 in all.
    expectSilent(call("V/cv::Stitcher/append", {&v}));
    EXPECT_EQ(arrayLength("cv::Stitcher", v), 5);
    EXPECT_EQ(vectorOf<cv::Stitcher>(v)[3].registrationResol(), f.object().registrationResol());
    HArray i0 = i64(0), i3 = i64(3), i9 = i64(9);
    HArray e0 = one(call("V/cv::Stitcher/getElem", {&v, &i0}));
    // An element handle points straight into the vector and has no owner. It is taken after the
    // appends, since growing the vector could move its elements.
    EXPECT_EQ(readHandle(e0), (HandleFields{reinterpret_cast<std::uint64_t>(&vectorOf<cv::Stitcher>(v)[0]), kStitcher, 0, kStitcher + 1}));
    EXPECT_EQ(readHandle(one(call("V/cv::Stitcher/getElem", {&v, &i0}))).address, readHandle(e0).address);
    // The element is assigned in place, so the handle e0 taken earlier sees the new setting.
    expectSilent(call("V/cv::Stitcher/setElem", {&v, &i0, &f.stitcher}));
    EXPECT_EQ(realOf(call(stitcherKey("registrationResol#[double]"), {&e0})), f.object().registrationResol());
    checks::expectRefused(call("V/cv::Stitcher/getElem", {&v, &i9}), kIndexOutOfRange);
    // removeLast hands out an owning copy that outlives the array.
    HArray last = one(call("V/cv::Stitcher/removeLast", {&v}));
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    EXPECT_EQ(arrayLength("cv::Stitcher", v), 4);
    // This is the copy of f that stood at index 3. It is read after the array is deleted, which
    // shows that it does not depend on the array's storage.
    HArray fourth = one(call("V/cv::Stitcher/removeLast", {&v}));
    deleteArray("cv::Stitcher", v);
    EXPECT_EQ(objectOf<cv::Stitcher>(fourth).registrationResol(), f.object().registrationResol());
    EXPECT_EQ(realOf(call(stitcherKey("workScale#[double]"), {&last})), 0.0);
    release("cv::Stitcher", last);
    release("cv::Stitcher", fourth);

    // A buffer of 2-by-3 stitchers, and the empty forms.
    HArray buffer = newArray("cv::Stitcher", {2, 3});
    EXPECT_EQ(readContainer(buffer).addressType, 1u);
    EXPECT_EQ(readContainer(buffer).dimensions, (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(readContainer(one(call("V/cv::Stitcher/updateQDA", {&buffer}))), readContainer(buffer));
    // Two-dimensional buffers take one running index too: 3 is within the 6 elements and finds a
    // default-made stitcher.
    HArray e5 = one(call("V/cv::Stitcher/getElem", {&buffer, &i3}));
    EXPECT_EQ(objectOf<cv::Stitcher>(e5).registrationResol(), 0.0);
    // The shape of a buffer is fixed by its dimensions, so append is refused as a container
    // mismatch.
    expectError(call("V/cv::Stitcher/append", {&buffer, &f.stitcher}), kInterface, errors::kContainerMismatch);
    deleteArray("cv::Stitcher", buffer);
    HArray none = newArray("cv::Stitcher");
    EXPECT_EQ(readContainer(none).dimensions, std::vector<std::int64_t>{});
    checks::expectRefused(call("V/cv::Stitcher/removeLast", {&none}), kEmptyArray);
    // The size arrives as a 2-by-1 column. The result has length 3, so the first number alone sets
    // the length and the 5 is ignored.
    HArray tall = HArray::numeric<long long>({3, 5}, {2, 1});
    HArray t = one(call("V/cv::Stitcher/createBySize", {&tall}));
    EXPECT_EQ(arrayLength("cv::Stitcher", t), 3);
    deleteArray("cv::Stitcher", t);
    deleteArray("cv::Stitcher", none);
}

}  // namespace QX_UNIT
}  // namespace
