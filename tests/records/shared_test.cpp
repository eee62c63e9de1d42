// The borrowed handle that a shared pointer's adaptor hands out stays valid
// while any pointer shares the object, whatever happens to the pointer it was
// taken from, and is refused once the last one lets go.
#include "common/errors.hpp"
#include "common/keytable.hpp"
#include "common/reasons.hpp"
#include "records/tables.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace records;

// A reading key of the class or of one of its bound bases.
std::string probeOfClassOrBase(const std::string& cls) {
    std::string probe = probeKeyOf(cls);
    const std::uint32_t id = idOf(cls);
    for (const ClassRow& r : classTable())
        if (probe.empty() && derives(id, r.id)) probe = probeKeyOf(r.name);
    return probe;
}

struct Case {
    std::string cls;
    std::string maker;          // a key made with no inputs
    std::vector<HArray> args;   // or with these
};

HArray made(const Case& k) {
    std::vector<const HArray*> in;
    for (const HArray& a : k.args) in.push_back(&a);
    return one(call(k.maker, in));
}

class Shared : public libtest::LibraryTest {};

TEST_F(Shared, AdaptorHandleLivesWhilePointersShareTheObject) {
    const std::string warper = "cv::detail::";
    // (The seam finder has no key that only reads it: the stitcher's own one
    // is followed by the stitching suite.)
    std::vector<Case> cases = {
        {"cv::ml::ParamGrid", "A/cv::ml::ParamGrid", {}},
        {"cv::SimpleBlobDetector", "MF/static/cv::SimpleBlobDetector/create@[cv::SimpleBlobDetector::Params]ConstRef#[cv::Ptr<cv::SimpleBlobDetector>]", {}},
        {"cv::Stitcher", "MF/static/cv::Stitcher/create@[cv::Stitcher::Mode]#[cv::Ptr<cv::Stitcher>]", {}},
    };
    for (const char* w : {"PlaneWarper", "AffineWarper", "CylindricalWarper", "SphericalWarper", "FisheyeWarper",
                          "StereographicWarper", "CompressedRectilinearWarper", "CompressedRectilinearPortraitWarper",
                          "PaniniPortraitWarper", "MercatorWarper", "TransverseMercatorWarper"}) {
        const std::string cls = warper + w;
        for (const std::string& k : keytable::keys())
            if (k.rfind("A/" + cls + "@[float]", 0) == 0) cases.push_back({cls, k, {libtest::f64(2)}});
    }
    EXPECT_EQ(cases.size(), 14u);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        const std::string ptr = "cv::Ptr<" + k.cls + ">";
        const std::string adaptor = "MF/static/BasePtr<" + k.cls + ">/getBasePtr@[" + ptr + "]#[" + k.cls + "]Ptr";
        const std::string probe = probeOfClassOrBase(k.cls);
        ASSERT_FALSE(probe.empty());
        // g owns the object; p shares it through g's holder (or is g itself,
        // for an object made inside a pointer), c copies p.
        HArray g = made(k);
        const bool ownObject = readHandle(g).classID == idOf(k.cls);
        HArray p = ownObject ? one(call("A/" + ptr + "@[std::__1::shared_ptr<" + k.cls + ">]ConstRef", {&g})) : g;
        HArray c = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&p}));
        HArray b = one(call(adaptor, {&p}));
        const std::string before = answer(call(probe, {&b}));
        EXPECT_EQ(before.rfind("error", 0), std::string::npos) << before;
        if (ownObject) {
            libtest::release(k.cls, g);
            EXPECT_EQ(answer(call(probe, {&b})), before);  // p and c still share it
        }
        libtest::expectSilent(call("MF/" + ptr + "/release#[void]", {&p}));
        EXPECT_EQ(answer(call(probe, {&b})), before);      // c still shares it
        libtest::release(ptr, p);
        EXPECT_EQ(answer(call(probe, {&b})), before);
        libtest::release(ptr, c);                          // the last one
        expectUnknownHandle(call(probe, {&b}), "input 0 (");
    }
}

// The same object reached again, through another pointer, is one record;
// objects later made at a reused address are reached through their own.
TEST_F(Shared, ReachedAgainAndReusedAddresses) {
    const std::string cls = "cv::ml::ParamGrid", ptr = "cv::Ptr<cv::ml::ParamGrid>";
    const std::string adaptor = "MF/static/BasePtr<" + cls + ">/getBasePtr@[" + ptr + "]#[" + cls + "]Ptr";
    const std::string create = "MF/static/cv::ml::ParamGrid/create@[double],[double],[double]#[cv::Ptr<cv::ml::ParamGrid>]";
    const std::string getMin = "DM/?get/cv::ml::ParamGrid/minVal";
    HArray lo = libtest::f64(2), hi = libtest::f64(9), step = libtest::f64(3);
    HArray p = one(call(create, {&lo, &hi, &step}));
    HArray b1 = one(call(adaptor, {&p}));
    HArray q = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&p}));
    HArray b2 = one(call(adaptor, {&q}));
    EXPECT_EQ(readHandle(b1), readHandle(b2));
    EXPECT_EQ(one(call(getMin, {&b1})).scalarValue<double>(), 2.0);
    // A member of the object depends on the object's life too.
    libtest::release(ptr, p);
    EXPECT_EQ(one(call(getMin, {&b2})).scalarValue<double>(), 2.0);
    libtest::release(ptr, q);
    const testhost::CallResult gone = call(getMin, {&b1});
    expectUnknownHandle(gone, "input 0 (cv::ml::ParamGrid) ");
    EXPECT_EQ(gone.errorMessage, "UnknownHandle: input 0 (cv::ml::ParamGrid) names address " +
                                     reasons::hex(readHandle(b1).address) + ", where no object of class identifier " +
                                     std::to_string(idOf(cls)) + " that this library handed out lives");
    // New objects, some at the old address, are reached through their own handles.
    std::vector<HArray> others;
    for (int i = 0; i < 64; ++i) {
        HArray n = one(call(create, {&hi, &hi, &step}));
        HArray nb = one(call(adaptor, {&n}));
        EXPECT_EQ(one(call(getMin, {&nb})).scalarValue<double>(), 9.0);
        others.push_back(n);
    }
    for (HArray& n : others) libtest::release(ptr, n);
}

}  // namespace QX_UNIT
}  // namespace
