// Tone mappers and the exposure aligner, driven through the interface library
// and compared with the image library called directly.
#include <cmath>
#include <limits>

#include <opencv2/photo.hpp>

#include "common/algorithms.hpp"
#include "common/borrowed.hpp"
#include "common/classids.hpp"
#include "common/documents.hpp"
#include "common/errors.hpp"
#include "common/made.hpp"
#include "common/outcomes.hpp"
#include "common/pointers.hpp"
#include "common/pooltest.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace kxt;

// Key of the inherited process method. The tests use it with handles of the derived mappers as
// well, so the call has to reach the derived class's own override.
const char* const kProcess = "MF/cv::Tonemap/process@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";

class Tonemap : public made::PoolTest {
protected:
    // Second name for the inherited pool `o`. Several tests declare a local cv::_OutputArray
    // called `o`, which hides the member, and reach the pool through this reference instead.
    made::Pool& pool = o;
};

TEST_F(Tonemap, EveryKeyOfTheseClassesIsServed) {
    // AlignExposures is listed without its pointer classes; the other five are expanded with
    // theirs. The total is fixed, so a key that is added to or dropped from these classes changes
    // the count and has to be reflected here.
    EXPECT_EQ(served::expectServed(served::withPointers({"cv::AlignExposures"}, {"cv::AlignMTB", "cv::Tonemap",
                                                                                  "cv::TonemapDrago", "cv::TonemapMantiuk",
                                                                                  "cv::TonemapReinhard"})),
              105u);
}

struct Mapper {
    const char* cls;
    std::uint32_t id;
    const char* factory;
    // A plain function pointer, to which the captureless lambdas of the table convert. Returning
    // the base pointer type lets one loop drive all four mappers.
    cv::Ptr<cv::Tonemap> (*direct)();
};
// The order matters: other tests pick entries by index, 0 for the plain mapper, 1 for Drago, 2 for
// Reinhard and 3 for Mantiuk. Insert new entries at the end, or adjust those indices.
const std::vector<Mapper> kMappers = {
    {"cv::Tonemap", classid::of<cv::Tonemap>, "F/cv::createTonemap@[float]#[cv::Ptr<cv::Tonemap>]",
     [] { return cv::createTonemap(); }},
    {"cv::TonemapDrago", classid::of<cv::TonemapDrago>,
     "F/cv::createTonemapDrago@[float],[float],[float]#[cv::Ptr<cv::TonemapDrago>]",
     [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapDrago()); }},
    {"cv::TonemapReinhard", classid::of<cv::TonemapReinhard>,
     "F/cv::createTonemapReinhard@[float],[float],[float],[float]#[cv::Ptr<cv::TonemapReinhard>]",
     [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapReinhard()); }},
    {"cv::TonemapMantiuk", classid::of<cv::TonemapMantiuk>,
     "F/cv::createTonemapMantiuk@[float],[float],[float]#[cv::Ptr<cv::TonemapMantiuk>]",
     [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapMantiuk()); }},
};

TEST_F(Tonemap, ProcessRunsEachMappersOwnCode) {
    cv::Mat hdr(32, 40, CV_32FC3);
    // The fixed seed gives the same image on each run, and the lower bound of 0.01 keeps all
    // channels above zero.
    cv::RNG(9).fill(hdr, cv::RNG::UNIFORM, 0.01, 4.0);
    for (const Mapper& m : kMappers) {
        SCOPED_TRACE(m.cls);
        Made t(m.cls, m.factory);
        // The expected address is read from the handle itself, so the comparison really checks the
        // other three fields: the mapper's own class identifier, a shared pointer address of 0,
        // which marks the handle as borrowed, and the holder identifier, one above the class
        // identifier.
        EXPECT_EQ(readHandle(t.object), (testhost::HandleFields{readHandle(t.object).address, m.id, 0, m.id + 1}));
        HArray gamma = f64(0.1);
        expectSilent(call("MF/cv::Tonemap/setGamma@[float]#[void]", {&t.object, &gamma}));
        // The setter narrows the double 0.1 to float and the getter widens it again, so what comes
        // back is the exact value of 0.1f and not 0.1.
        EXPECT_EQ(one(call("MF/cv::Tonemap/getGamma#[float]", {&t.object})).scalarValue<double>(), 0.100000001490116119384765625);
        cv::Ptr<cv::Tonemap> direct = m.direct();
        // The direct mapper gets the same float gamma; without it the two images would be computed
        // with different parameters and could not be compared.
        direct->setGamma(0.1f);
        cv::Mat out, expected;
        cv::_InputArray in(hdr);
        cv::_OutputArray o(out);
        HArray hin = pool.in(in), ho = pool.out(o);
        // `o` refers to `out`, so the interface call writes its result straight into that matrix,
        // ready for the comparison with `expected`.
        expectSilent(call(kProcess, {&t.object, &hin, &ho}));
        direct->process(hdr, expected);
        EXPECT_TRUE(sameValues(out, expected));
        // One input too few here, and one too many in the next call: a wrong input count is
        // expected to end silently, not as an error.
        expectSilent(call(kProcess, {&t.object, &hin}));
        expectSilent(call("MF/cv::Tonemap/getGamma#[float]", {&t.object, &t.object}));
        // 1e39 lies above the largest float, about 3.4e38, so the narrowing gives infinity, which
        // the getter hands back as a double infinity. An integer, in contrast, is not converted to
        // a float parameter and ends in a host error.
        HArray huge = f64(1e39), integer = i64(1);
        expectSilent(call("MF/cv::Tonemap/setGamma@[float]#[void]", {&t.object, &huge}));
        EXPECT_EQ(one(call("MF/cv::Tonemap/getGamma#[float]", {&t.object})).scalarValue<double>(), std::numeric_limits<double>::infinity());
        expectError(call("MF/cv::Tonemap/setGamma@[float]#[void]", {&t.object, &integer}), kHostError, "Can't convert");
        // The borrowed handle owns nothing: its release leaves the mapper alive.
        expectSilent(call("D/" + std::string(m.cls), {&t.object}));
        // The base class's release key accepts the derived mapper's handle too, and again must not
        // destroy the object. The getter call after it shows that the mapper still answers.
        expectSilent(call("D/cv::Tonemap", {&t.object}));
        EXPECT_TRUE(call("MF/cv::Tonemap/getGamma#[float]", {&t.object}).ok());
    }
    // A single-channel image is passed on to the library, and the error that comes back must name
    // the required type, CV_32FC3.
    cv::Mat gray(8, 8, CV_32FC1, cv::Scalar(1));
    cv::Mat out;
    cv::_InputArray in(gray);
    cv::_OutputArray o(out);
    HArray hin = pool.in(in), ho = pool.out(o);
    Made t("cv::TonemapDrago", kMappers[1].factory);
    expectError(call(kProcess, {&t.object, &hin, &ho}), kStd, "CV_32FC3");
}

TEST_F(Tonemap, DerivedParametersRoundTrip) {
    struct Case {
        const char* cls;
        const char* name;
    };
    // Gamma is left out because it belongs to the base class. Saturation appears twice, as Mantiuk
    // and Drago each have their own setter and getter for it.
    const std::vector<Case> cases = {
        {"cv::TonemapReinhard", "Intensity"}, {"cv::TonemapReinhard", "LightAdaptation"},
        {"cv::TonemapReinhard", "ColorAdaptation"}, {"cv::TonemapMantiuk", "Scale"},
        {"cv::TonemapMantiuk", "Saturation"}, {"cv::TonemapDrago", "Saturation"}, {"cv::TonemapDrago", "Bias"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.name);
        const Mapper* m = nullptr;
        // The factory is looked up by class name. `m` stays null for a class that kMappers lacks,
        // and it is dereferenced right after the loop, so a new case needs its class in that
        // table.
        for (const Mapper& x : kMappers)
            if (std::string(x.cls) == c.cls) m = &x;
        Made t(c.cls, m->factory);
        // 0.3 is stored as a float, so the getter is compared with 0.3f widened to double, about
        // 0.3000000119, and not with the double 0.3.
        HArray v = f64(0.3);
        expectSilent(call("MF/" + std::string(c.cls) + "/set" + c.name + "@[float]#[void]", {&t.object, &v}));
        EXPECT_EQ(one(call("MF/" + std::string(c.cls) + "/get" + c.name + "#[float]", {&t.object})).scalarValue<double>(),
                  static_cast<double>(0.3f));
        // Another mapper's handle is refused by the derived class's keys.
        Made other("cv::Tonemap", kMappers[0].factory);
        // `other` is a live mapper of the plain base class. Its address is valid, so the refusal
        // comes from its class identifier: a base object must not be read as a derived one.
        expectError(call("MF/" + std::string(c.cls) + "/get" + c.name + "#[float]", {&other.object}), kInterface,
                    kAccessViolation);
    }
}

TEST_F(Tonemap, PointerAndAdaptorPatterns) {
    Made drago("cv::TonemapDrago", kMappers[1].factory);
    // The base class's adaptor takes only pointers of its own class.
    expectError(call(basePtrKey("cv::Tonemap"), {&drago.ptr}), kInterface, kAccessViolation);
    // The constructor key without inputs gives an owning handle of an empty pointer. Its adaptor
    // still returns a handle with the proper class and holder identifiers, but with address 0.
    HArray empty = one(call("A/cv::Ptr<cv::Tonemap>", {}));
    EXPECT_EQ(readHandle(one(call(basePtrKey("cv::Tonemap"), {&empty}))),
              (testhost::HandleFields{0, classid::of<cv::Tonemap>, 0, classid::of<cv::Tonemap> + 1}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::Tonemap>/empty#[bool]", {&empty})).scalarValue<long long>(), 1);
    // Resetting a pointer that is already empty is allowed and changes nothing.
    expectSilent(call("MF/cv::Ptr<cv::Tonemap>/reset#[void]", {&empty}));
    // drago.object is a borrowed handle with no shared pointer behind it. There is nothing to
    // share ownership with, so the new pointer is empty although the handle's address is not 0.
    HArray fromHandle = one(call("A/cv::Ptr<cv::Tonemap>@[std::__1::shared_ptr<cv::Tonemap>]ConstRef", {&drago.object}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::Tonemap>/empty#[bool]", {&fromHandle})).scalarValue<long long>(), 1);
    // This handle carries the const holder's identifier, two above the class identifier. The
    // shared pointer address 0x1000 is made up, so the key has to refuse the handle by its
    // identifier before it reads anything there.
    HArray constHolder = testhost::makeHandle(
        {readHandle(drago.object).address, classid::of<cv::Tonemap>, 0x1000, classid::of<cv::Tonemap> + 2});
    expectError(call("A/cv::Ptr<cv::Tonemap>@[std::__1::shared_ptr<cv::Tonemap>]ConstRef", {&constHolder}), kInterface,
                kAccessViolation);
    // The copy has to be taken before the release: drago.ptr is the sole owner until then, and
    // releasing it first would destroy the mapper that drago.object still names.
    HArray copy = one(call("A/cv::Ptr<cv::TonemapDrago>@[cv::Ptr<cv::TonemapDrago>]ConstRef", {&drago.ptr}));
    expectSilent(call("MF/cv::Ptr<cv::TonemapDrago>/release#[void]", {&drago.ptr}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::TonemapDrago>/empty#[bool]", {&copy})).scalarValue<long long>(), 0);
    // The mapper lives on in the copy: the handle taken from the released
    // pointer still names it, as does the one through the copy's adaptor.
    const double bias = one(call("MF/cv::TonemapDrago/getBias#[float]", {&drago.object})).scalarValue<double>();
    HArray viaCopy = one(call(basePtrKey("cv::TonemapDrago"), {&copy}));
    EXPECT_EQ(readHandle(viaCopy), readHandle(drago.object));
    EXPECT_EQ(one(call("MF/cv::TonemapDrago/getBias#[float]", {&viaCopy})).scalarValue<double>(), bias);
    // Real addresses of the copy, but the holder field carries the pointer class's own identifier
    // instead of the one above it. The refused release must leave the copy intact, because it is
    // released properly a few steps later.
    HArray wrongHolder =
        testhost::makeHandle({readHandle(copy).address, classid::of<cv::Ptr<cv::TonemapDrago>>,
                              readHandle(copy).sharedPtrAddress, classid::of<cv::Ptr<cv::TonemapDrago>>});
    expectError(call("D/cv::Ptr<cv::TonemapDrago>", {&wrongHolder}), kInterface, kAccessViolation);
    for (HArray* h : {&empty, &fromHandle}) release("cv::Ptr<cv::Tonemap>", *h);
    release("cv::Ptr<cv::TonemapDrago>", copy);
    HArray adaptor = one(call("A/BasePtr<cv::TonemapReinhard>", {}));
    // A default-made adaptor holds a null base pointer, which reads as address 0 with the class's
    // usual identifiers.
    EXPECT_EQ(readHandle(one(call("DM/?get/BasePtr<cv::TonemapReinhard>/basePtr", {&adaptor}))),
              (testhost::HandleFields{0, classid::of<cv::TonemapReinhard>, 0, classid::of<cv::TonemapReinhard> + 1}));
    release("BasePtr<cv::TonemapReinhard>", adaptor);
    // Arrays of the abstract classes have delete and updateQDA only.
    HArray buffer = testhost::makeContainer({0x1000, 1, {2, 3}, classid::array<cv::TonemapDrago>});
    EXPECT_EQ(readContainer(one(call("V/cv::TonemapDrago/updateQDA", {&buffer}))), readContainer(buffer));
    // The class is abstract and cannot be instantiated, so there is no key that would create an
    // array of it.
    EXPECT_EQ(lib().lookup("V/cv::TonemapDrago/createBySize"), nullptr);
}

// ---- exposure aligner --------------------------------------------------------------------

const char* const kAlignFactory = "F/cv::createAlignMTB@[int],[int],[bool]#[cv::Ptr<cv::AlignMTB>]";

// One aligner made through the interface and one made directly, both with default parameters, get
// the same inputs in each step, and the results must agree.
TEST_F(Tonemap, AlignerMatchesTheLibrary) {
    Made mtb("cv::AlignMTB", kAlignFactory);
    EXPECT_EQ(readHandle(mtb.object).classID, classid::of<cv::AlignMTB>);
    cv::Ptr<cv::AlignMTB> direct = cv::createAlignMTB();
    const cv::Mat base = noise(64, 64, CV_8UC1, 4);
    cv::Mat shifted;
    // The library itself shifts the image to make the second input. The test later compares the
    // two calculated shifts with each other, not with the opposite of (3, -2), so it does not rely
    // on how well the alignment recovers the offset.
    direct->shiftMat(base, shifted, cv::Point(3, -2));

    // calculateShift gives a new owning point each time.
    cv::_InputArray in0(base), in1(shifted);
    HArray h0 = pool.in(in0), h1 = pool.in(in1);
    HArray p = one(call("MF/cv::AlignMTB/calculateShift@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Point_<int>]", {&mtb.object, &h0, &h1}));
    const auto pf = readHandle(p);
    EXPECT_EQ(pf.classID, classid::of<cv::Point_<int>>);
    // A shared pointer address other than 0 marks an owning handle, unlike the borrowed handles of
    // the mappers. The point therefore has to be released here once it has been read.
    EXPECT_NE(pf.sharedPtrAddress, 0u);
    EXPECT_EQ(*reinterpret_cast<cv::Point*>(pf.address), direct->calculateShift(base, shifted));
    release("cv::Point_<int>", p);

    cv::Mat out, expected;
    cv::_OutputArray o(out);
    const cv::Point shift(-1, 2);
    HArray ho = pool.out(o), hs = pool.value(shift);
    // The point is a by-value parameter, but it is still handed over as a handle. In the call
    // further down, an image handle takes its place and is refused because its class is not the
    // point's.
    expectSilent(call("MF/cv::AlignMTB/shiftMat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<int>]Const#[void]", {&mtb.object, &h0, &ho, &hs}));
    direct->shiftMat(base, expected, shift);
    EXPECT_TRUE(sameValues(out, expected));
    expectError(call("MF/cv::AlignMTB/"
                     "shiftMat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<int>]Const#[void]",
                     {&mtb.object, &h0, &ho, &h0}),
                kInterface, kAccessViolation);

    // The first pair of matrices receives the bitmaps through the interface, the second pair those
    // of the direct call.
    cv::Mat tb, eb, etb, eeb;
    cv::_OutputArray otb(tb), oeb(eb);
    HArray htb = pool.out(otb), heb = pool.out(oeb);
    expectSilent(call("MF/cv::AlignMTB/computeBitmaps@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&mtb.object, &h0, &htb, &heb}));
    direct->computeBitmaps(base, etb, eeb);
    EXPECT_TRUE(sameValues(tb, etb));
    EXPECT_TRUE(sameValues(eb, eeb));

    // Aligning a set of exposures into a host-side array of matrices.
    std::vector<cv::Mat> exposures = {noise(48, 48, CV_8UC3, 1), noise(48, 48, CV_8UC3, 2)};
    cv::_InputArray src(exposures);
    HArray hsrc = pool.in(src), dst = newArray("cv::Mat");
    // Both matrices stay empty. The results of the four-argument forms are compared with the
    // library's two-argument process, so exposure times and response must have no influence on the
    // alignment.
    cv::Mat times, response;
    cv::_InputArray it(times), ir(response);
    HArray ht = pool.in(it), hr = pool.in(ir);
    // Three routes to the same alignment: the aligner's short form, its long form, and the long
    // form under the base class's key, called with the derived object's handle.
    for (const char* key : {"MF/cv::AlignMTB/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref#[void]",
                            "MF/cv::AlignMTB/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
                            "MF/cv::AlignExposures/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]"}) {
        SCOPED_TRACE(key);
        // The same destination array serves all three keys. Clearing it first makes sure that
        // matrices left by the previous key cannot pass for results of this one.
        vectorOf<cv::Mat>(dst).clear();
        // An input array directly after the vector's Ref occurs in the long keys alone. In the
        // short key, Ref is followed by the return type, so the search fails and the call gets two
        // arguments.
        const bool four = std::string(key).find("Ref,[cv::_InputArray]") != std::string::npos;
        if (four)
            expectSilent(call(key, {&mtb.object, &hsrc, &dst, &ht, &hr}));
        else
            expectSilent(call(key, {&mtb.object, &hsrc, &dst}));
        std::vector<cv::Mat> expectedDst;
        direct->process(exposures, expectedDst);
        ASSERT_EQ(vectorOf<cv::Mat>(dst).size(), expectedDst.size());
        // The length is checked twice: above by looking into the vector directly, here through the
        // interface, so that both views of the array agree.
        EXPECT_EQ(arrayLength("cv::Mat", dst), static_cast<long long>(expectedDst.size()));
        for (std::size_t i = 0; i < expectedDst.size(); ++i) EXPECT_TRUE(sameValues(vectorOf<cv::Mat>(dst)[i], expectedDst[i]));
    }
    // The response is missing, so the input count fits neither the short nor the long form of
    // process, and the call is expected to be silent.
    expectSilent(call("MF/cv::AlignMTB/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]", {&mtb.object, &hsrc, &dst, &ht}));
    deleteArray("cv::Mat", dst);
}

TEST_F(Tonemap, AlignerParameters) {
    Made mtb("cv::AlignMTB", kAlignFactory);
    // 4294967302 is 2 to the power of 32 plus 6. The int parameter keeps the low 32 bits, so the
    // getter returns 6 and no range error is raised.
    HArray wide = i64(4294967302LL), five = i64(5), zero = i64(0), dbl = f64(2);
    expectSilent(call("MF/cv::AlignMTB/setMaxBits@[int]#[void]", {&mtb.object, &wide}));
    EXPECT_EQ(one(call("MF/cv::AlignMTB/getMaxBits#[int]", {&mtb.object})).scalarValue<long long>(), 6);
    expectSilent(call("MF/cv::AlignMTB/setExcludeRange@[int]#[void]", {&mtb.object, &five}));
    EXPECT_EQ(one(call("MF/cv::AlignMTB/getExcludeRange#[int]", {&mtb.object})).scalarValue<long long>(), 5);
    // An integer serves as a bool: 5 reads back as 1 and 0 as 0.
    for (HArray* v : {&five, &zero}) {
        expectSilent(call("MF/cv::AlignMTB/setCut@[bool]#[void]", {&mtb.object, v}));
        EXPECT_EQ(one(call("MF/cv::AlignMTB/getCut#[bool]", {&mtb.object})).scalarValue<long long>(), v == &five ? 1 : 0);
    }
    // The conversion does not go the other way: a double is refused for an int parameter, even one
    // like 2.0 that has an exact integer value.
    expectError(call("MF/cv::AlignMTB/setMaxBits@[int]#[void]", {&mtb.object, &dbl}), kHostError, "Can't convert");
    // The same aligner under its base class's identifier. The address would fit, but the derived
    // class's getter goes by the identifier and refuses it.
    HArray exposures = testhost::makeHandle(
        {readHandle(mtb.object).address, classid::of<cv::AlignExposures>, 0, classid::of<cv::AlignExposures> + 1});
    expectError(call("MF/cv::AlignMTB/getCut#[bool]", {&exposures}), kInterface, kAccessViolation);
    // The object and holder identifiers have to belong together. Here the class is the derived one
    // and the holder the base's; the next handle has them the other way round. Both releases must
    // be refused before the made-up address 0x1000 is treated as a shared pointer.
    HArray wrongHolder = testhost::makeHandle(
        {readHandle(mtb.object).address, classid::of<cv::AlignMTB>, 0x1000, classid::of<cv::AlignExposures> + 1});
    expectError(call("D/cv::AlignMTB", {&wrongHolder}), kInterface, kAccessViolation);
    HArray alignerHolder = testhost::makeHandle(
        {readHandle(mtb.object).address, classid::of<cv::AlignExposures>, 0x1000, classid::of<cv::AlignMTB> + 1});
    expectError(call("D/cv::AlignExposures", {&alignerHolder}), kInterface, kAccessViolation);
    // Releasing the borrowed handle destroys nothing, which the getter call that follows confirms.
    expectSilent(call("D/cv::AlignMTB", {&mtb.object}));
    EXPECT_TRUE(call("MF/cv::AlignMTB/getCut#[bool]", {&mtb.object}).ok());
}

// Each mapper with every parameter moved off its default, against the library
// built with the same values.
TEST_F(Tonemap, MappersWithTheirParametersMatchTheLibrary) {
    cv::Mat hdr(24, 30, CV_32FC3);
    cv::RNG(21).fill(hdr, cv::RNG::UNIFORM, 0.02, 6.0);
    struct Case {
        const char* cls;
        const char* factory;
        // The values are floats, as in the library's signatures. Widening one to double for the
        // call and narrowing it back is exact, so both sides compute with identical parameters.
        std::vector<std::pair<std::string, float>> params;  // setter suffix, value
        cv::Ptr<cv::Tonemap> (*direct)();
    };
    const std::vector<Case> cases = {
        {"cv::Tonemap", kMappers[0].factory, {{"Gamma", 2.2f}}, [] { return cv::createTonemap(2.2f); }},
        {"cv::TonemapDrago", kMappers[1].factory, {{"Gamma", 1.8f}, {"Saturation", 0.6f}, {"Bias", 0.7f}},
         [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapDrago(1.8f, 0.6f, 0.7f)); }},
        {"cv::TonemapReinhard", kMappers[2].factory,
         {{"Gamma", 1.5f}, {"Intensity", 0.5f}, {"LightAdaptation", 0.3f}, {"ColorAdaptation", 0.4f}},
         [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapReinhard(1.5f, 0.5f, 0.3f, 0.4f)); }},
        {"cv::TonemapMantiuk", kMappers[3].factory, {{"Gamma", 2.0f}, {"Scale", 0.85f}, {"Saturation", 1.2f}},
         [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapMantiuk(2.0f, 0.85f, 1.2f)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        // The mapper starts with the factory's defaults and gets its values through the setters,
        // whereas the direct one receives them in its constructor function. Equal images show that
        // the two ways lead to the same state.
        Made t(k.cls, k.factory);
        for (const auto& [name, value] : k.params) {
            HArray v = f64(value);
            // Gamma's accessors are keyed under the base class, the other parameters' under the
            // mapper's own. For Drago this gives MF/cv::Tonemap/setGamma but
            // MF/cv::TonemapDrago/setBias.
            const std::string cls = name == "Gamma" ? "cv::Tonemap" : k.cls;
            expectSilent(call("MF/" + cls + "/set" + name + "@[float]#[void]", {&t.object, &v}));
            EXPECT_EQ(one(call("MF/" + cls + "/get" + name + "#[float]", {&t.object})).scalarValue<double>(),
                      static_cast<double>(value));
        }
        cv::Mat out, expected;
        cv::_InputArray in(hdr);
        cv::_OutputArray o(out);
        HArray hin = pool.in(in), ho = pool.out(o);
        expectSilent(call(kProcess, {&t.object, &hin, &ho}));
        k.direct()->process(hdr, expected);
        EXPECT_TRUE(sameValues(out, expected));
    }
    // The factories' parameters, in order.
    HArray g = f64(1.8), sat = f64(0.6), bias = f64(0.7);
    Made drago("cv::TonemapDrago", kMappers[1].factory, {&g, &sat, &bias});
    cv::Mat out, expected;
    cv::_InputArray in(hdr);
    cv::_OutputArray o(out);
    HArray hin = pool.in(in), ho = pool.out(o);
    expectSilent(call(kProcess, {&drago.object, &hin, &ho}));
    cv::createTonemapDrago(1.8f, 0.6f, 0.7f)->process(hdr, expected);
    EXPECT_TRUE(sameValues(out, expected));
}

// Which identifiers each reader of these classes takes.
TEST_F(Tonemap, ReadersAcceptTheirClassesOnly) {
    Made drago("cv::TonemapDrago", kMappers[1].factory);
    const auto address = reinterpret_cast<void*>(readHandle(drago.object).address);
    struct Case {
        std::string key;
        std::uint32_t id;
        bool accepted;
    };
    // The base getter takes the identifiers of the base and of a derived mapper, but not a
    // holder's, an array's or an unrelated pointer's. Derived getters refuse the base and their
    // siblings, while the key of cv::Algorithm, the root of the hierarchy, accepts a mapper too.
    const std::vector<Case> cases = {
        {"MF/cv::Tonemap/getGamma#[float]", classid::of<cv::TonemapDrago>, true},
        {"MF/cv::Tonemap/getGamma#[float]", classid::of<cv::Tonemap>, true},
        {"MF/cv::Tonemap/getGamma#[float]", classid::of<cv::Tonemap> + 1, false},
        {"MF/cv::Tonemap/getGamma#[float]", classid::array<cv::Tonemap>, false},
        {"MF/cv::Tonemap/getGamma#[float]", classid::of<cv::Ptr<cv::ml::ParamGrid>>, false},
        {"MF/cv::TonemapDrago/getBias#[float]", classid::of<cv::TonemapDrago>, true},
        {"MF/cv::TonemapDrago/getBias#[float]", classid::of<cv::Tonemap>, false},
        {"MF/cv::TonemapMantiuk/getScale#[float]", classid::of<cv::TonemapDrago>, false},
        {"MF/cv::TonemapReinhard/getIntensity#[float]", classid::of<cv::TonemapMantiuk>, false},
        {"MF/cv::Algorithm/getDefaultName#[std::string]", classid::of<cv::TonemapDrago>, true},
    };
    // The base's handle of the mapper: the base adaptor's, over a pointer of
    // the base class that shares the mapper.
    HArray basePtr = pool.make<cv::Ptr<cv::Tonemap>>("cv::Ptr<cv::Tonemap>", made::at<cv::Ptr<cv::TonemapDrago>>(drago.ptr));
    HArray asBase = one(call(basePtrKey("cv::Tonemap"), {&basePtr}));
    // The base handle has the same address as the derived one and differs in its class identifier,
    // which is what the readers decide by.
    EXPECT_EQ(readHandle(asBase).address, reinterpret_cast<std::uint64_t>(address));
    EXPECT_EQ(readHandle(asBase).classID, classid::of<cv::Tonemap>);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.id));
        // For the base identifier the handle obtained from the adaptor is used; for the others one
        // is built from the mapper's address and the identifier under test. The address is a live
        // object in all cases, so acceptance depends on the identifier alone.
        HArray h = c.id == classid::of<cv::Tonemap> ? asBase : borrowed(address, c.id);
        if (c.accepted)
            EXPECT_TRUE(call(c.key, {&h}).ok());
        else
            expectError(call(c.key, {&h}), kInterface, kAccessViolation);
    }
    // Pointers and adaptors of a derived mapper do not stand for the base's.
    HArray adaptor = one(call("A/BasePtr<cv::TonemapDrago>", {}));
    expectError(call("DM/?get/BasePtr<cv::Tonemap>/basePtr", {&adaptor}), kInterface, kAccessViolation);
    expectError(call("MF/cv::Ptr<cv::Tonemap>/empty#[bool]", {&drago.ptr}), kInterface, kAccessViolation);
    release("BasePtr<cv::TonemapDrago>", adaptor);
    // Address 0 designates nothing: refused where the object is needed,
    // nothing to do for a release.
    HArray none = borrowed(nullptr, classid::of<cv::TonemapDrago>);
    // The identifier is right here, so the error is the one for a null object, not the access
    // violation that a wrong class gives.
    expectError(call("MF/cv::TonemapDrago/getBias#[float]", {&none}), kInterface, errors::kNullObject);
    expectSilent(call("D/cv::TonemapDrago", {&none}));
    // With address 0 the release is silent even under the identifier 1 in place of the mapper's:
    // there is nothing to destroy, so the class does not matter.
    HArray foreign = borrowed(nullptr, 1);
    expectSilent(call("D/cv::TonemapDrago", {&foreign}));
}

// The seven pointer keys and five adaptor keys of every pointer class here.
TEST_F(Tonemap, PointersAndAdaptorsOfEveryClass) {
    struct Case {
        const char* cls;
        // Identifiers of the three classes that belong together: the shared pointer, the object it
        // holds and the adaptor. Holder identifiers are derived from them below, plus 1 for the
        // normal holder and plus 2 for the const one.
        std::uint32_t ptrId, objectId, adaptorId;
        const char* factory;
    };
    // Mantiuk comes before Reinhard here, the reverse of kMappers, hence the indices 3 and then 2.
    const std::vector<Case> cases = {
        {"cv::Tonemap", classid::of<cv::Ptr<cv::Tonemap>>, classid::of<cv::Tonemap>, classid::of<BasePtr<cv::Tonemap>>,
         kMappers[0].factory},
        {"cv::TonemapDrago", classid::of<cv::Ptr<cv::TonemapDrago>>, classid::of<cv::TonemapDrago>,
         classid::of<BasePtr<cv::TonemapDrago>>, kMappers[1].factory},
        {"cv::TonemapMantiuk", classid::of<cv::Ptr<cv::TonemapMantiuk>>, classid::of<cv::TonemapMantiuk>,
         classid::of<BasePtr<cv::TonemapMantiuk>>, kMappers[3].factory},
        {"cv::TonemapReinhard", classid::of<cv::Ptr<cv::TonemapReinhard>>, classid::of<cv::TonemapReinhard>,
         classid::of<BasePtr<cv::TonemapReinhard>>, kMappers[2].factory},
        {"cv::AlignMTB", classid::of<cv::Ptr<cv::AlignMTB>>, classid::of<cv::AlignMTB>,
         classid::of<BasePtr<cv::AlignMTB>>, "F/cv::createAlignMTB@[int],[int],[bool]#[cv::Ptr<cv::AlignMTB>]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.cls);
        const std::string ptr = std::string("cv::Ptr<") + k.cls + ">", adaptor = std::string("BasePtr<") + k.cls + ">";
        Made made(k.cls, k.factory);
        EXPECT_EQ(readHandle(made.ptr).classID, k.ptrId);
        EXPECT_EQ(readHandle(made.ptr).sharedPtrClassID, k.ptrId + 1);
        EXPECT_EQ(readHandle(made.object), (testhost::HandleFields{readHandle(made.object).address, k.objectId, 0, k.objectId + 1}));
        EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&made.ptr})).scalarValue<long long>(), 0);
        // Taken before the reset, so that the object has a second owner. The reset then empties
        // made.ptr but leaves its handle valid, and Made can still release it at the end of the
        // loop body.
        HArray copy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&made.ptr}));
        expectSilent(call("MF/" + ptr + "/reset#[void]", {&made.ptr}));
        EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&made.ptr})).scalarValue<long long>(), 1);
        // The copy keeps the object, reachable and usable.
        HArray object = one(call(basePtrKey(k.cls), {&copy}));
        EXPECT_EQ(readHandle(object).address, readHandle(made.object).address);
        // A call through the common base class reads the object itself, so it shows more than the
        // equal addresses do: the object is still alive after the first pointer let go of it.
        EXPECT_TRUE(call("MF/cv::Algorithm/getDefaultName#[std::string]", {&object}).ok());
        // From a holder: the borrowed object handle gives an empty pointer; the
        // const holder or the pointer's own identifier is refused.
        HArray fromObject = one(call("A/" + ptr + "@[std::__1::shared_ptr<" + k.cls + ">]ConstRef", {&object}));
        EXPECT_EQ(one(call("MF/" + ptr + "/empty#[bool]", {&fromObject})).scalarValue<long long>(), 1);
        // Both handles carry the made-up shared pointer address 0x1000, so the refusal has to come
        // from the holder identifier, before anything is read through that address.
        for (std::uint32_t holder : {k.objectId + 2, k.ptrId + 1}) {
            HArray h = testhost::makeHandle({readHandle(object).address, k.objectId, 0x1000, holder});
            expectError(call("A/" + ptr + "@[std::__1::shared_ptr<" + k.cls + ">]ConstRef", {&h}), kInterface,
                        kAccessViolation);
        }
        // Releases: the const-holder identifier is accepted, the class identifier is not.
        const auto cf = readHandle(copy);
        HArray classAsHolder = testhost::makeHandle({cf.address, k.ptrId, cf.sharedPtrAddress, k.ptrId});
        expectError(call("D/" + ptr, {&classAsHolder}), kInterface, kAccessViolation);
        HArray constHolder = testhost::makeHandle({cf.address, k.ptrId, cf.sharedPtrAddress, k.ptrId + 2});
        expectSilent(call("D/" + ptr, {&constHolder}));
        // The holder is already gone through constHolder, so the original handle is no longer
        // known and a second release is reported instead of carried out. The copy was also the
        // last owner of the object: from here on `object` may serve as a handle to be refused, but
        // not be used to reach the mapper.
        expectError(call("D/" + ptr, {&copy}), kInterface, errors::kUnknownHandle);
        release(ptr, fromObject);
        // Wrong input counts again: the constructor without parameters gets one input, and the
        // adaptor key after it gets none. Both are expected to be silent.
        expectSilent(call("A/" + ptr, {&made.ptr}));
        expectSilent(call(basePtrKey(k.cls), {}));

        HArray a = one(call("A/" + adaptor, {}));
        EXPECT_EQ(readHandle(a).classID, k.adaptorId);
        // The adaptor copy is an object of its own with its own handle, which is why the two are
        // released separately below. It takes over the null base pointer of the original.
        HArray acopy = one(call("A/" + adaptor + "@[" + adaptor + "]ConstRef", {&a}));
        EXPECT_EQ(readHandle(one(call("DM/?get/" + adaptor + "/basePtr", {&acopy}))),
                  (testhost::HandleFields{0, k.objectId, 0, k.objectId + 1}));
        expectError(call("D/" + adaptor, {&object}), kInterface, kAccessViolation);
        release(adaptor, acopy);
        release(adaptor, a);
    }
}

// Alignment guards: each case runs in a child process, which reports one
// refusal and lives on to align afterwards.
class AlignerGuards : public Tonemap {};

const char* const kShift =
    "MF/cv::AlignMTB/calculateShift@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Point_<int>]";
// The alignment test tells the short key from the long ones by comparing with this pointer, not
// the text, so it has to loop over these constants themselves.
const char* const kAlign2 = "MF/cv::AlignMTB/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref#[void]";
const char* const kAlign4 = "MF/cv::AlignMTB/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
const char* const kAlignBase = "MF/cv::AlignExposures/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";

struct AlignCase {
    long long bits;
    int side;
};
// The first two cases have a large enough image and fail on the bit count; the last two have the
// default 6 bits and fail on the image, which is 1x1 and then empty.
const std::vector<AlignCase> kTooSmall = {{0, 16}, {-3, 16}, {6, 1}, {6, 0}};

// Side 0 gives an empty matrix that still carries the requested type, so the size is what sets
// this case apart.
cv::Mat square(int side, int type, unsigned seed) { return side > 0 ? noise(side, side, type, seed) : cv::Mat(0, 0, type); }

// The refusal of a case, whose image `name` names.
std::string refusalOf(const AlignCase& k, const std::string& name) {
    // The bit count is judged first: {0, 16} yields the message about max_bits 0, whereas {6, 1}
    // with the name img0 yields "img0 is 1x1" and the text about the sides.
    if (k.bits < 1)
        return "InvalidArgument: max_bits " + std::to_string(k.bits) +
               " of AlignMTB is below 1: the shift's image pyramid has no level, whose first the aligner writes";
    const std::string side = std::to_string(k.side);
    return "InvalidArgument: " + name + " is " + side + "x" + side +
           ", no side longer than one pixel: AlignMTB's image pyramid has no level, whose first it writes";
}

TEST_F(AlignerGuards, ShiftNeedsAPyramidLevel) {
    for (const AlignCase& k : kTooSmall) {
        SCOPED_TRACE(std::to_string(k.bits) + " bits, side " + std::to_string(k.side));
        expectSurvives([k] {
            // The child process sets up its own pool and does not use the fixture's. The lambda
            // reports failure by returning false.
            made::Pool pool;
            HArray bits = i64(k.bits);
            // The bit count alone is given; exclude range and cut keep their defaults.
            Made mtb("cv::AlignMTB", kAlignFactory, {&bits});
            const cv::Mat small = square(k.side, CV_8UC1, 1), good = noise(16, 16, CV_8UC1, 2);
            cv::_InputArray s(small), g(good);
            HArray hs = pool.in(s), hg = pool.in(g), six = i64(6);
            // The same small image is passed twice, so the two sizes agree, and the refusal names
            // the first argument, img0.
            if (!checks::refusedWith(call(kShift, {&mtb.object, &hs, &hs}), refusalOf(k, "img0"))) return false;
            // The refused aligner itself is used again, now with 6 bits and a 16x16 image. This
            // shows that the refusal left it in working order, and not just that the process
            // survived.
            expectSilent(call("MF/cv::AlignMTB/setMaxBits@[int]#[void]", {&mtb.object, &six}));
            const testhost::CallResult r = call(kShift, {&mtb.object, &hg, &hg});
            if (!r.ok()) return false;
            release("cv::Point_<int>", r.outputs[0]);
            return true;
        });
    }
}

TEST_F(AlignerGuards, AlignmentNeedsAPyramidLevel) {
    for (const AlignCase& k : kTooSmall)
        for (const char* key : {kAlign2, kAlign4, kAlignBase}) {
            SCOPED_TRACE(std::to_string(k.bits) + " bits, side " + std::to_string(k.side) + " " + key);
            expectSurvives([k, key] {
                made::Pool pool;
                HArray bits = i64(k.bits);
                Made mtb("cv::AlignMTB", kAlignFactory, {&bits});
                std::vector<cv::Mat> small = {square(k.side, CV_8UC3, 1), square(k.side, CV_8UC3, 2)};
                std::vector<cv::Mat> good = {noise(16, 16, CV_8UC3, 1), noise(16, 16, CV_8UC3, 2)};
                cv::Mat none;
                cv::_InputArray s(small), g(good), n(none);
                HArray hs = pool.in(s), hg = pool.in(g), hn = pool.in(n), dst = newArray("cv::Mat"), six = i64(6);
                // A comparison of pointers, valid because the loop takes its keys from the same
                // constants. The short form then drops the two empty matrices from the argument
                // list, from five inputs to three.
                const bool four = key != kAlign2;
                std::vector<const HArray*> in = {&mtb.object, &hs, &dst, &hn, &hn};
                if (!four) in.resize(3);
                bool ok = checks::refusedWith(call(key, in), refusalOf(k, "the first image of src"));
                expectSilent(call("MF/cv::AlignMTB/setMaxBits@[int]#[void]", {&mtb.object, &six}));
                // The source alone is exchanged; aligner, destination and the optional inputs stay
                // the same for the second attempt.
                in[1] = &hg;
                // Two exposures go in, so two aligned matrices must come out. The result is
                // collected in `ok` instead of returned early, so that the array is deleted on
                // failure too.
                ok = ok && call(key, in).errorCalls == 0 && vectorOf<cv::Mat>(dst).size() == 2;
                deleteArray("cv::Mat", dst);
                return ok;
            });
        }
    // One exposure needs no shift, so a bit count of 0 aligns it as it is.
    HArray zero = i64(0);
    Made mtb("cv::AlignMTB", kAlignFactory, {&zero});
    std::vector<cv::Mat> single = {noise(16, 16, CV_8UC3, 1)};
    cv::_InputArray s(single);
    HArray hs = pool.in(s), dst = newArray("cv::Mat");
    expectSilent(call(kAlign2, {&mtb.object, &hs, &dst}));
    // The single exposure must still arrive in the destination: an aligned set has as many images
    // as the source.
    EXPECT_EQ(vectorOf<cv::Mat>(dst).size(), 1u);
    deleteArray("cv::Mat", dst);
}

// A bit count read from a document (the aligner's own write, max_bits
// edited) through the algorithm's read key is checked as a set one: below 1
// the aligner writes the first level of an empty pyramid; 3 aligns as the
// library aligns.
TEST_F(AlignerGuards, BitCountsReadFromADocumentAreChecked) {
    const std::string written = documents::writtenBy(*cv::createAlignMTB());
    const cv::Mat a = noise(16, 16, CV_8UC1, 1), b = noise(16, 16, CV_8UC1, 2);
    // Each call starts from a fresh aligner that reads the given text, so the outcome depends on
    // the document alone.
    const auto direct = [&](const std::string& text) {
        cv::Ptr<cv::AlignMTB> mtb = cv::createAlignMTB();
        documents::readDirectly(*mtb, text);
        return mtb->calculateShift(a, b);
    };
    // The edit looks for "max_bits: 6", the default that the unchanged aligner writes; a different
    // default would need both edits here adapted.
    const std::string none = documents::edited(written, "max_bits: 6", "max_bits: 0");
    // Establishes why a refusal is needed: the library called directly with this document does not
    // return a shift but ends the process.
    EXPECT_EQ(outcomes::directEnd([&] { (void)direct(none); }), outcomes::End::Dies);
    expectSurvives([&] {
        made::Pool pool;
        Made mtb("cv::AlignMTB", kAlignFactory);
        // The document is read into an existing aligner without a complaint being expected at this
        // point. The bit count is refused when the shift is calculated, which is why the check
        // must look at the aligner's current state and not just at what the factory or the setter
        // was given.
        documents::readInto(mtb.object, none);
        cv::_InputArray ia(a), ib(b);
        HArray ha = pool.in(ia), hb = pool.in(ib);
        return checks::refusedWith(call(kShift, {&mtb.object, &ha, &hb}), kInvalidArgument);
    });
    const std::string three = documents::edited(written, "max_bits: 6", "max_bits: 3");
    Made mtb("cv::AlignMTB", kAlignFactory);
    documents::readInto(mtb.object, three);
    cv::_InputArray ia(a), ib(b);
    HArray ha = pool.in(ia), hb = pool.in(ib);
    HArray shift = one(call(kShift, {&mtb.object, &ha, &hb}));
    // The shift has to equal that of a direct aligner with the same document, so a valid bit count
    // from a document passes the check unaltered.
    EXPECT_EQ(objectOf<cv::Point>(shift), direct(three));
    release("cv::Point_<int>", shift);
}

}  // namespace QX_UNIT
}  // namespace
