// Tone mappers and the exposure aligner, driven through the interface library
// and compared with the image library called directly.
#include <cmath>
#include <limits>

#include <opencv2/photo.hpp>

#include "photo_tonemap/factory.hpp"

namespace {

using namespace kxt;

const char* const kProcess = "MF/cv::Tonemap/process@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";

class Tonemap : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        cv::setNumThreads(1);
    }
};

TEST_F(Tonemap, EveryKeyOfTheseClassesIsServed) {
    std::set<std::string> classes = {"cv::AlignExposures", "cv::AlignMTB", "cv::Ptr<cv::AlignMTB>", "BasePtr<cv::AlignMTB>"};
    for (const char* t : {"cv::Tonemap", "cv::TonemapDrago", "cv::TonemapMantiuk", "cv::TonemapReinhard"}) {
        classes.insert(t);
        classes.insert(std::string("cv::Ptr<") + t + ">");
        classes.insert(std::string("BasePtr<") + t + ">");
    }
    std::size_t total = 0;
    const auto missing = unservedKeys(classes, &total);
    EXPECT_EQ(total, 105u);
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys not served, first: " << missing.front();
}

struct Mapper {
    const char* cls;
    std::uint32_t id;
    const char* factory;
    cv::Ptr<cv::Tonemap> (*direct)();
};
const std::vector<Mapper> kMappers = {
    {"cv::Tonemap", 493, "F/cv::createTonemap@[float]#[cv::Ptr<cv::Tonemap>]", [] { return cv::createTonemap(); }},
    {"cv::TonemapDrago", 508, "F/cv::createTonemapDrago@[float],[float],[float]#[cv::Ptr<cv::TonemapDrago>]",
     [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapDrago()); }},
    {"cv::TonemapReinhard", 497, "F/cv::createTonemapReinhard@[float],[float],[float],[float]#[cv::Ptr<cv::TonemapReinhard>]",
     [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapReinhard()); }},
    {"cv::TonemapMantiuk", 501, "F/cv::createTonemapMantiuk@[float],[float],[float]#[cv::Ptr<cv::TonemapMantiuk>]",
     [] { return cv::Ptr<cv::Tonemap>(cv::createTonemapMantiuk()); }},
};

TEST_F(Tonemap, ProcessRunsEachMappersOwnCode) {
    cv::Mat hdr(32, 40, CV_32FC3);
    cv::RNG(9).fill(hdr, cv::RNG::UNIFORM, 0.01, 4.0);
    for (const Mapper& m : kMappers) {
        SCOPED_TRACE(m.cls);
        Made t(m.cls, m.factory);
        EXPECT_EQ(readHandle(t.object), (testhost::HandleFields{readHandle(t.object).address, m.id, 0, m.id + 1}));
        HArray gamma = f64(0.1);
        expectSilent(call("MF/cv::Tonemap/setGamma@[float]#[void]", {&t.object, &gamma}));
        EXPECT_EQ(one(call("MF/cv::Tonemap/getGamma#[float]", {&t.object})).scalarValue<double>(), 0.100000001490116119384765625);
        cv::Ptr<cv::Tonemap> direct = m.direct();
        direct->setGamma(0.1f);
        cv::Mat out, expected;
        cv::_InputArray in(hdr);
        cv::_OutputArray o(out);
        HArray hin = inputHandle(in), ho = outputHandle(o);
        expectSilent(call(kProcess, {&t.object, &hin, &ho}));
        direct->process(hdr, expected);
        EXPECT_TRUE(sameMat(out, expected));
        expectSilent(call(kProcess, {&t.object, &hin}));
        expectSilent(call("MF/cv::Tonemap/getGamma#[float]", {&t.object, &t.object}));
        HArray huge = f64(1e39), integer = i64(1);
        expectSilent(call("MF/cv::Tonemap/setGamma@[float]#[void]", {&t.object, &huge}));
        EXPECT_EQ(one(call("MF/cv::Tonemap/getGamma#[float]", {&t.object})).scalarValue<double>(), std::numeric_limits<double>::infinity());
        expectError(call("MF/cv::Tonemap/setGamma@[float]#[void]", {&t.object, &integer}), "quilix::Exception", "Can't convert");
        // The borrowed handle owns nothing: its release leaves the mapper alive.
        expectSilent(call("D/" + std::string(m.cls), {&t.object}));
        expectSilent(call("D/cv::Tonemap", {&t.object}));
        EXPECT_TRUE(call("MF/cv::Tonemap/getGamma#[float]", {&t.object}).ok());
    }
    cv::Mat gray(8, 8, CV_32FC1, cv::Scalar(1));
    cv::Mat out;
    cv::_InputArray in(gray);
    cv::_OutputArray o(out);
    HArray hin = inputHandle(in), ho = outputHandle(o);
    Made t("cv::TonemapDrago", kMappers[1].factory);
    expectError(call(kProcess, {&t.object, &hin, &ho}), "std::exception", "CV_32FC3");
}

TEST_F(Tonemap, DerivedParametersRoundTrip) {
    struct Case {
        const char* cls;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"cv::TonemapReinhard", "Intensity"}, {"cv::TonemapReinhard", "LightAdaptation"},
        {"cv::TonemapReinhard", "ColorAdaptation"}, {"cv::TonemapMantiuk", "Scale"},
        {"cv::TonemapMantiuk", "Saturation"}, {"cv::TonemapDrago", "Saturation"}, {"cv::TonemapDrago", "Bias"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.name);
        const Mapper* m = nullptr;
        for (const Mapper& x : kMappers)
            if (std::string(x.cls) == c.cls) m = &x;
        Made t(c.cls, m->factory);
        HArray v = f64(0.3);
        expectSilent(call("MF/" + std::string(c.cls) + "/set" + c.name + "@[float]#[void]", {&t.object, &v}));
        EXPECT_EQ(one(call("MF/" + std::string(c.cls) + "/get" + c.name + "#[float]", {&t.object})).scalarValue<double>(),
                  static_cast<double>(0.3f));
        // Another mapper's handle is refused by the derived class's keys.
        Made other("cv::Tonemap", kMappers[0].factory);
        expectError(call("MF/" + std::string(c.cls) + "/get" + c.name + "#[float]", {&other.object}), "kxCppInterfaceException",
                    "AccessViolation");
    }
}

TEST_F(Tonemap, PointerAndAdaptorPatterns) {
    Made drago("cv::TonemapDrago", kMappers[1].factory);
    // The base class's adaptor takes only pointers of its own class.
    expectError(call(basePtrKey("cv::Tonemap"), {&drago.ptr}), "kxCppInterfaceException", "AccessViolation");
    HArray empty = one(call("A/cv::Ptr<cv::Tonemap>", {}));
    EXPECT_EQ(readHandle(one(call(basePtrKey("cv::Tonemap"), {&empty}))), (testhost::HandleFields{0, 493, 0, 494}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::Tonemap>/empty#[bool]", {&empty})).scalarValue<long long>(), 1);
    expectSilent(call("MF/cv::Ptr<cv::Tonemap>/reset#[void]", {&empty}));
    HArray fromHandle = one(call("A/cv::Ptr<cv::Tonemap>@[std::__1::shared_ptr<cv::Tonemap>]ConstRef", {&drago.object}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::Tonemap>/empty#[bool]", {&fromHandle})).scalarValue<long long>(), 1);
    HArray constHolder = testhost::makeHandle({readHandle(drago.object).address, 493, 0x1000, 495});
    expectError(call("A/cv::Ptr<cv::Tonemap>@[std::__1::shared_ptr<cv::Tonemap>]ConstRef", {&constHolder}),
                "kxCppInterfaceException", "AccessViolation");
    HArray copy = one(call("A/cv::Ptr<cv::TonemapDrago>@[cv::Ptr<cv::TonemapDrago>]ConstRef", {&drago.ptr}));
    expectSilent(call("MF/cv::Ptr<cv::TonemapDrago>/release#[void]", {&drago.ptr}));
    EXPECT_EQ(one(call("MF/cv::Ptr<cv::TonemapDrago>/empty#[bool]", {&copy})).scalarValue<long long>(), 0);
    EXPECT_TRUE(call("MF/cv::TonemapDrago/getBias#[float]", {&drago.object}).ok());
    HArray wrongHolder = testhost::makeHandle({readHandle(copy).address, 1060, readHandle(copy).sharedPtrAddress, 1060});
    expectError(call("D/cv::Ptr<cv::TonemapDrago>", {&wrongHolder}), "kxCppInterfaceException", "AccessViolation");
    for (HArray* h : {&empty, &fromHandle}) release("cv::Ptr<cv::Tonemap>", *h);
    release("cv::Ptr<cv::TonemapDrago>", copy);
    HArray adaptor = one(call("A/BasePtr<cv::TonemapReinhard>", {}));
    EXPECT_EQ(readHandle(one(call("DM/?get/BasePtr<cv::TonemapReinhard>/basePtr", {&adaptor}))),
              (testhost::HandleFields{0, 497, 0, 498}));
    release("BasePtr<cv::TonemapReinhard>", adaptor);
    // Arrays of the abstract classes have delete and updateQDA only.
    HArray buffer = testhost::makeContainer({0x1000, 1, {2, 3}, 511});
    EXPECT_EQ(readContainer(one(call("V/cv::TonemapDrago/updateQDA", {&buffer}))), readContainer(buffer));
    EXPECT_EQ(lib().lookup("V/cv::TonemapDrago/createBySize"), nullptr);
}

// ---- exposure aligner --------------------------------------------------------------------

const char* const kAlignFactory = "F/cv::createAlignMTB@[int],[int],[bool]#[cv::Ptr<cv::AlignMTB>]";

TEST_F(Tonemap, AlignerMatchesTheLibrary) {
    Made mtb("cv::AlignMTB", kAlignFactory);
    EXPECT_EQ(readHandle(mtb.object).classID, 586u);
    cv::Ptr<cv::AlignMTB> direct = cv::createAlignMTB();
    const cv::Mat base = noise(64, 64, CV_8UC1, 4);
    cv::Mat shifted;
    direct->shiftMat(base, shifted, cv::Point(3, -2));

    // calculateShift gives a new owning point each time.
    cv::_InputArray in0(base), in1(shifted);
    HArray h0 = inputHandle(in0), h1 = inputHandle(in1);
    HArray p = one(call("MF/cv::AlignMTB/calculateShift@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Point_<int>]", {&mtb.object, &h0, &h1}));
    const auto pf = readHandle(p);
    EXPECT_EQ(pf.classID, 386u);
    EXPECT_NE(pf.sharedPtrAddress, 0u);
    EXPECT_EQ(*reinterpret_cast<cv::Point*>(pf.address), direct->calculateShift(base, shifted));
    release("cv::Point_<int>", p);

    cv::Mat out, expected;
    cv::_OutputArray o(out);
    const cv::Point shift(-1, 2);
    HArray ho = outputHandle(o), hs = pointHandle(shift);
    expectSilent(call("MF/cv::AlignMTB/shiftMat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<int>]Const#[void]", {&mtb.object, &h0, &ho, &hs}));
    direct->shiftMat(base, expected, shift);
    EXPECT_TRUE(sameMat(out, expected));
    expectError(call("MF/cv::AlignMTB/shiftMat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<int>]Const#[void]", {&mtb.object, &h0, &ho, &h0}),
                "kxCppInterfaceException", "AccessViolation");

    cv::Mat tb, eb, etb, eeb;
    cv::_OutputArray otb(tb), oeb(eb);
    HArray htb = outputHandle(otb), heb = outputHandle(oeb);
    expectSilent(call("MF/cv::AlignMTB/computeBitmaps@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&mtb.object, &h0, &htb, &heb}));
    direct->computeBitmaps(base, etb, eeb);
    EXPECT_TRUE(sameMat(tb, etb));
    EXPECT_TRUE(sameMat(eb, eeb));

    // Aligning a set of exposures into a host-side array of matrices.
    std::vector<cv::Mat> exposures = {noise(48, 48, CV_8UC3, 1), noise(48, 48, CV_8UC3, 2)};
    cv::_InputArray src(exposures);
    HArray hsrc = inputHandle(src), dst = newArray("cv::Mat");
    cv::Mat times, response;
    cv::_InputArray it(times), ir(response);
    HArray ht = inputHandle(it), hr = inputHandle(ir);
    for (const char* key : {"MF/cv::AlignMTB/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref#[void]",
                            "MF/cv::AlignExposures/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]"}) {
        SCOPED_TRACE(key);
        vectorOf<cv::Mat>(dst).clear();
        const bool four = std::string(key).find("AlignExposures") != std::string::npos;
        if (four)
            expectSilent(call(key, {&mtb.object, &hsrc, &dst, &ht, &hr}));
        else
            expectSilent(call(key, {&mtb.object, &hsrc, &dst}));
        std::vector<cv::Mat> expectedDst;
        direct->process(exposures, expectedDst);
        ASSERT_EQ(vectorOf<cv::Mat>(dst).size(), expectedDst.size());
        EXPECT_EQ(arrayLength("cv::Mat", dst), static_cast<long long>(expectedDst.size()));
        for (std::size_t i = 0; i < expectedDst.size(); ++i) EXPECT_TRUE(sameMat(vectorOf<cv::Mat>(dst)[i], expectedDst[i]));
    }
    expectSilent(call("MF/cv::AlignMTB/process@[cv::_InputArray]ConstRef,[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]", {&mtb.object, &hsrc, &dst, &ht}));
    deleteArray("cv::Mat", dst);
}

TEST_F(Tonemap, AlignerParameters) {
    Made mtb("cv::AlignMTB", kAlignFactory);
    HArray wide = i64(4294967302LL), five = i64(5), zero = i64(0), dbl = f64(2);
    expectSilent(call("MF/cv::AlignMTB/setMaxBits@[int]#[void]", {&mtb.object, &wide}));
    EXPECT_EQ(one(call("MF/cv::AlignMTB/getMaxBits#[int]", {&mtb.object})).scalarValue<long long>(), 6);
    expectSilent(call("MF/cv::AlignMTB/setExcludeRange@[int]#[void]", {&mtb.object, &five}));
    EXPECT_EQ(one(call("MF/cv::AlignMTB/getExcludeRange#[int]", {&mtb.object})).scalarValue<long long>(), 5);
    for (HArray* v : {&five, &zero}) {
        expectSilent(call("MF/cv::AlignMTB/setCut@[bool]#[void]", {&mtb.object, v}));
        EXPECT_EQ(one(call("MF/cv::AlignMTB/getCut#[bool]", {&mtb.object})).scalarValue<long long>(), v == &five ? 1 : 0);
    }
    expectError(call("MF/cv::AlignMTB/setMaxBits@[int]#[void]", {&mtb.object, &dbl}), "quilix::Exception", "Can't convert");
    HArray exposures = testhost::makeHandle({readHandle(mtb.object).address, 583, 0, 584});
    expectError(call("MF/cv::AlignMTB/getCut#[bool]", {&exposures}), "kxCppInterfaceException", "AccessViolation");
    HArray wrongHolder = testhost::makeHandle({readHandle(mtb.object).address, 586, 0x1000, 584});
    expectError(call("D/cv::AlignMTB", {&wrongHolder}), "kxCppInterfaceException", "AccessViolation");
    expectSilent(call("D/cv::AlignMTB", {&mtb.object}));
    EXPECT_TRUE(call("MF/cv::AlignMTB/getCut#[bool]", {&mtb.object}).ok());
}

}  // namespace
