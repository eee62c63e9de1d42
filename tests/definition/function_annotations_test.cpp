// The function annotations of the definition document the build produced,
// held against the passthroughs behind their keys: each key's inputs,
// optional inputs and results as the annotation describes them, the worked
// examples of keys, signatures, positions and template instances, and the
// calls a host makes from what the annotation says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/classids.hpp"
#include "common/counts.hpp"
#include "common/keytable.hpp"
#include "common/libtest.hpp"
#include "common/prelude.hpp"
#include "defdoc/kv0_reader.hpp"
#include "defdoc/model.hpp"
#include "definition/built_document.hpp"
#include "definition/document_objects.hpp"
#include "tables/KeyGrammar.hpp"

namespace {
namespace QX_UNIT {

using namespace quilix::defdoc;
using namespace prelude;

using namespace definition_test;
using definition_test::one;  // beside the library test's one
using libtest::one;

// The elements of a key's parameter list and its result ("" when none), as
// the key writes them.
struct KeyParts {
    std::vector<std::string> params;
    std::string result;
    bool hasResult = false;
};
KeyParts partsOf(const std::string& key) {
    const quilix::tables::KeyParts k = quilix::tables::parseKey(key);
    KeyParts p;
    for (const quilix::tables::Element& e : k.params) p.params.push_back(e.text());
    p.hasResult = k.hasResult;
    if (k.hasResult) p.result = k.result.text();
    return p;
}

// Objects are made through the library; this process shares the image
// library with it, so the object a handle designates is read and set here.
template <class T>
T& objectOf(const HArray& handle) {
    return *reinterpret_cast<T*>(testhost::readHandle(handle).address);
}
HArray make(const std::string& key, std::vector<HArray> args) {
    std::vector<const HArray*> in;
    for (const HArray& a : args) in.push_back(&a);
    return one(call(key, in));
}
void release(const std::string& cls, const HArray& h) { expectSilent(call("D/" + cls, {&h})); }
constexpr std::uint32_t kEventId = classid::of<cv::cuda::Event>, kStreamId = classid::of<cv::cuda::Stream>;

class FunctionAnnotations : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        forEachObject(builtDocument(), [](const Object& o, const Object* owner) {
            owner_[&o] = owner;
            if (is(&o, "kxAnnotation.FunctionAnnotation")) {
                annotations_.push_back(&o);
                if (!text(o, "ptKey").empty()) byKey_[text(o, "ptKey")].push_back(&o);
            }
        });
    }
    static void TearDownTestSuite() {
        owner_.clear();
        annotations_.clear();
        byKey_.clear();
    }
    void SetUp() override {
        (void)libtest::lib();
        guard_.rebase();
    }
    void TearDown() override { EXPECT_EQ(guard_.check(), ""); }

    // The one annotation in the interface under this key.
    static const Object& annotation(const std::string& key) {
        static const Object* none = nullptr;
        auto it = byKey_.find(key);
        if (it != byKey_.end())
            for (const Object* a : it->second)
                if (inInterface(*a)) return *a;
        ADD_FAILURE() << "no annotation in the interface carries " << key;
        if (!none) none = annotations_.front();
        return *none;
    }
    // The declaration that owns an annotation, and its class for a method.
    static const Object& declarationOf(const Object& a) { return *owner_.at(&a); }
    static const Object* classOf(const Object& a) { return owner_.at(&declarationOf(a)); }
    static int optionalParams(const Object& a) {
        const std::string n = text(declarationOf(a), "NumOptionalParams");
        return n.empty() ? 0 : std::stoi(n);
    }
    static std::vector<const Object*> inputs(const Object& a) {
        std::vector<const Object*> out;
        for (const Item& i : items(a, "inputs")) out.push_back(i.object);
        return out;
    }
    // The inputs the host passes: the object first for a method, then every
    // argument not hidden.
    static int visibleInputs(const Object& a) {
        const std::string key = text(a, "ptKey");
        int n = key.rfind("MF/", 0) == 0 && key.rfind("MF/static/", 0) != 0 ? 1 : 0;
        for (const Object* x : inputs(a))
            if (text(*x, "isHidden") != "true") ++n;
        return n;
    }
    static std::map<const Object*, const Object*> owner_;
    static std::vector<const Object*> annotations_;
    static std::map<std::string, std::vector<const Object*>> byKey_;

private:
    testhost::LeakGuard guard_;
};
std::map<const Object*, const Object*> FunctionAnnotations::owner_;
std::vector<const Object*> FunctionAnnotations::annotations_;
std::map<std::string, std::vector<const Object*>> FunctionAnnotations::byKey_;

// Every annotation in the interface describes its key: the key's i-th
// element is the type of the input at position i, the text after "#" the
// result type, an output exactly for a result that is not void, and the
// argument properties combine as the host reads them.
TEST_F(FunctionAnnotations, EveryInterfaceAnnotationDescribesItsKey) {
    std::size_t in = 0, out = 0, withOutput = 0;
    for (const Object* a : annotations_) {
        if (!inInterface(*a)) {
            EXPECT_EQ(one(*a, "opaqueTypeInfo"), nullptr) << text(*a, "ptKey");
            // What the host cannot reach carries its status alone.
            const std::string why = text(*one(*a, "integrationStatus"), "definitionStatus");
            if (why == "OutOfScope" || why == "Inaccessible") {
                std::size_t written = 0;
                for (const auto& v : a->values) written += !v.empty();
                EXPECT_EQ(written, 1u) << why << " " << text(declarationOf(*a), "Name");
            }
            ++out;
            continue;
        }
        ++in;
        const std::string key = text(*a, "ptKey");
        SCOPED_TRACE(key);
        EXPECT_TRUE(is(one(*a, "opaqueTypeInfo"), "kxAnnotation.OpaqueTypeFunctionInfo"));
        const KeyParts parts = partsOf(key);
        const auto args = inputs(*a);
        ASSERT_EQ(args.size(), parts.params.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            EXPECT_EQ(text(*args[i], "cppType"), parts.params[i]);
            EXPECT_EQ(text(*args[i], "cppPosition"), std::to_string(i + 1));
            EXPECT_FALSE(text(*args[i], "name").empty());
        }
        EXPECT_EQ(text(*a, "cppType"), parts.result);
        const bool result = parts.hasResult && parts.result != "[void]";
        ASSERT_EQ(items(*a, "outputs").size(), result ? 1u : 0u);
        if (result) {
            ++withOutput;
            const Object& r = *one(*a, "outputs");
            EXPECT_EQ(text(r, "name"), "RetVal");
            EXPECT_EQ(text(r, "direction"), "Out");
            EXPECT_EQ(text(r, "cppPosition"), "");
            EXPECT_EQ(text(r, "cppType"), parts.result);
        }
        EXPECT_FALSE(text(*a, "cppSignature").empty());
        EXPECT_FALSE(text(*a, "cppSignatureFcnType").empty());
        EXPECT_FALSE(text(*a, "name").empty());
        EXPECT_FALSE(text(*a, "description").empty());
        EXPECT_EQ(text(*a, "cppSignature").rfind("static ", 0) == 0, key.rfind("MF/static/", 0) == 0);
        EXPECT_EQ(text(*a, "cppPosition").empty(), key.rfind("F/", 0) == 0);
        std::vector<const Object*> all = args;
        if (result) all.push_back(one(*a, "outputs"));
        for (const Object* x : all) {
            const std::string storage = text(*x, "storage"), kx = text(*x, "kxType");
            const auto valid = texts(*x, "validTypes");
            EXPECT_NE(kx, "undefined") << text(*x, "name");
            EXPECT_FALSE(valid.empty()) << text(*x, "name");
            EXPECT_TRUE(std::find(valid.begin(), valid.end(), kx) != valid.end()) << text(*x, "name");
            EXPECT_EQ(storage == "Vector" || storage == "SharedPtr", !text(*x, "outerStorage").empty());
            EXPECT_EQ(storage == "Array", text(*x, "boxes") == "1");
            EXPECT_NE(text(*x, "direction"), "Undefined");
            if (text(*x, "direction") == "InOut") {
                EXPECT_EQ(text(*x, "cppType").substr(text(*x, "cppType").size() - 3), "Ref");
            }
        }
    }
    EXPECT_EQ(in, 3577u);
    EXPECT_GT(out, 10000u);
    EXPECT_GT(withOutput, 1400u);
}

// What the annotation allows is what the passthrough takes: n - k .. n
// inputs, n those the host passes and k the declaration's optional
// parameters. Each count of the range reaches the conversion of the first
// input (an input no converter takes is refused with one error report); one
// input more, or one fewer than n - k, is answered with nothing. The
// declaration lists the key's parameters, and the free functions' accepted
// counts, as their suite records them, are those of the annotations.
TEST_F(FunctionAnnotations, InputCountsAreWhatThePassthroughAccepts) {
    const std::map<std::string, std::pair<int, int>>& recorded = inputcounts::byKey();
    HArray zero = i64(0);
    HArray refused = HArray::structure({1, 1}, {"noField"}, {&zero});
    std::size_t checked = 0, optional = 0;
    for (const Object* a : annotations_) {
        if (!inInterface(*a)) continue;
        const std::string key = text(*a, "ptKey");
        SCOPED_TRACE(key);
        const Object& decl = declarationOf(*a);
        const int n = visibleInputs(*a), k = optionalParams(*a);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, n);
        EXPECT_EQ(items(decl, "Params").size(), inputs(*a).size());
        if (const Object* type = one(decl, "Type"); is(type, "tarsk.ast.types.FunctionType")) {
            EXPECT_EQ(items(*type, "ParamTypes").size(), inputs(*a).size());
        }
        if (auto it = recorded.find(key); it != recorded.end()) {
            EXPECT_EQ(it->second, std::make_pair(n - k, n));
            ++checked;
        }
        for (int c = std::max(n - k, 1); c <= n; ++c) {
            const testhost::CallResult r = call(key, std::vector<const HArray*>(static_cast<std::size_t>(c), &refused));
            EXPECT_EQ(r.errorCalls, 1) << c << " inputs";
            EXPECT_EQ(r.outputCalls, 0) << c << " inputs";
        }
        optional += k > 0;
        expectSilent(call(key, std::vector<const HArray*>(static_cast<std::size_t>(n + 1), &zero)));
        if (n - k > 0) expectSilent(call(key, std::vector<const HArray*>(static_cast<std::size_t>(n - k - 1), &zero)));
    }
    EXPECT_EQ(checked, 392u);
    EXPECT_GT(optional, 400u);
}

// The worked example: locate of cv::Subdiv2D, and its call with four
// inputs, three results in one output call.
TEST_F(FunctionAnnotations, SubdivLocateIsTheWorkedExample) {
    const std::string key = "MF/cv::Subdiv2D/locate@[cv::Point_<float>],[int]Ref,[int]Ref#[int]";
    const Object& a = annotation(key);
    EXPECT_EQ(text(a, "cppSignature"), "int cv::Subdiv2D::locate(cv::Point2f pt,int & edge,int & vertex)");
    EXPECT_EQ(text(a, "cppSignatureFcnType"), "int(*)(cv::Point_<float>, int &, int &)");
    EXPECT_EQ(text(a, "cppType"), "[int]");
    EXPECT_EQ(text(a, "description").rfind("locate Method of C++ class cv::Subdiv2D.", 0), 0u);
    EXPECT_EQ(text(a, "name"), "locate");
    EXPECT_EQ(optionalParams(a), 0);
    const auto args = inputs(a);
    ASSERT_EQ(args.size(), 3u);
    const char* names[] = {"pt", "edge", "vertex"};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(text(*args[i], "name"), names[i]);
    EXPECT_EQ(text(*args[0], "cppType"), "[cv::Point_<float>]");
    EXPECT_EQ(text(*args[0], "kxType"), "vorn.opencv.cv.Point2f");
    EXPECT_EQ(text(*args[0], "storage"), "Value");
    EXPECT_EQ(texts(*args[0], "validTypes"), std::vector<std::string>{"vorn.opencv.cv.Point2f"});
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(text(*args[i], "cppType"), "[int]Ref");
        EXPECT_EQ(text(*args[i], "direction"), "InOut");
        EXPECT_EQ(text(*args[i], "kxType"), "int32");
        EXPECT_EQ(text(*args[i], "storage"), "");
        EXPECT_EQ(texts(*args[i], "validTypes"), std::vector<std::string>{"int32"});
    }
    const Object& r = *one(a, "outputs");
    EXPECT_EQ(text(r, "cppType"), "[int]");
    EXPECT_EQ(text(r, "isOwned"), "true");
    EXPECT_EQ(text(r, "kxType"), "int32");
    EXPECT_EQ(text(r, "storage"), "Value");
    // The position of the name among the class's member functions.
    const Object* cls = classOf(a);
    ASSERT_TRUE(cls);
    const auto& methods = items(*cls, "Methods");
    const int position = std::stoi(text(a, "cppPosition"));
    ASSERT_GE(position, 1);
    EXPECT_EQ(text(*methods[static_cast<std::size_t>(position - 1)].object, "Name"), "locate");
    for (int i = 0; i + 1 < position; ++i) EXPECT_NE(text(*methods[static_cast<std::size_t>(i)].object, "Name"), "locate");

    HArray rh = make("A/cv::Rect_<int>@[int],[int],[int],[int]", {i64(0), i64(0), i64(100), i64(100)});
    HArray sub = one(call("A/cv::Subdiv2D@[cv::Rect_<int>]", {&rh}));
    cv::Subdiv2D reference(cv::Rect(0, 0, 100, 100));
    auto point = [](float x, float y) { return make("A/cv::Point_<float>@[float],[float]", {f64(x), f64(y)}); };
    for (const cv::Point2f p : {cv::Point2f(20, 20), cv::Point2f(70, 30), cv::Point2f(40, 80)}) {
        HArray ph = point(p.x, p.y);
        (void)one(call("MF/cv::Subdiv2D/insert@[cv::Point_<float>]#[int]", {&sub, &ph}));
        reference.insert(p);
        release("cv::Point_<float>", ph);
    }
    const cv::Point2f q(45, 45);
    HArray pt = point(q.x, q.y), e = i64(-1), v = i64(-1);
    const testhost::CallResult res = call(key, {&sub, &pt, &e, &v});
    int refEdge = 0, refVertex = 0;
    const int code = reference.locate(q, refEdge, refVertex);
    ASSERT_TRUE(res.ok()) << res.errorMessage;
    ASSERT_EQ(res.outputs.size(), 3u);
    EXPECT_EQ(res.outputs[0].scalarValue<long long>(), code);
    EXPECT_EQ(res.outputs[1].scalarValue<long long>(), refEdge);
    EXPECT_EQ(res.outputs[2].scalarValue<long long>(), refVertex);
    expectSilent(call(key, {&sub, &pt, &e}));
    expectSilent(call(key, {&sub, &pt, &e, &v, &v}));
    release("cv::Point_<float>", pt);
    release("cv::Subdiv2D", sub);
    release("cv::Rect_<int>", rh);
}

// convertTo: two optional parameters with constant defaults, shown in its
// signature; three, four or five inputs, and no output call.
TEST_F(FunctionAnnotations, ConvertToLeavesOutAlphaAndBeta) {
    const std::string key = "MF/cv::Mat/convertTo@[cv::_OutputArray]ConstRef,[int],[double],[double]#[void]";
    const Object& a = annotation(key);
    EXPECT_EQ(optionalParams(a), 2);
    const std::string sig = text(a, "cppSignature");
    const std::string tail = "double alpha = 1.000000,double beta = 0.000000) const";
    ASSERT_GE(sig.size(), tail.size());
    EXPECT_EQ(sig.substr(sig.size() - tail.size()), tail);
    EXPECT_EQ(sig, "void cv::Mat::convertTo(cv::OutputArray m,int rtype," + tail);
    EXPECT_EQ(items(a, "outputs").size(), 0u);

    HArray self = make("A/cv::Mat@[int],[int],[int]", {i64(3), i64(4), i64(CV_8UC1)});
    cv::Mat& src = objectOf<cv::Mat>(self);
    cv::randu(src, 0, 255);
    HArray type = i64(CV_32F), alpha = f64(0.5), beta = f64(3.0);
    const std::vector<std::pair<double, double>> cases = {{1.0, 0.0}, {0.5, 0.0}, {0.5, 3.0}};
    for (std::size_t n = 3; n <= 5; ++n) {
        SCOPED_TRACE(n);
        HArray dst = make("A/cv::Mat", {});
        HArray out = one(call("A/cv::_OutputArray@[cv::Mat]Ref", {&dst}));
        std::vector<const HArray*> in = {&self, &out, &type, &alpha, &beta};
        in.resize(n);
        expectSilent(call(key, in));
        cv::Mat expected;
        src.convertTo(expected, CV_32F, cases[n - 3].first, cases[n - 3].second);
        const cv::Mat& got = objectOf<cv::Mat>(dst);
        EXPECT_EQ(got.type(), CV_32F);
        EXPECT_EQ(got.size(), expected.size());
        if (got.size() == expected.size() && got.type() == CV_32F) {
            EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
        }
        release("cv::_OutputArray", out);
        release("cv::Mat", dst);
    }
    release("cv::Mat", self);
}

// Event::record: a class-typed default (the default stream) that the
// signature does not show, while the declaration counts it optional. The
// library has no accelerator here, so no event can be made; the counts still
// show: one or two inputs reach the call (a null object is refused), any
// other count is answered with nothing.
TEST_F(FunctionAnnotations, EventRecordOnTheDefaultStream) {
    const std::string key = "MF/cv::cuda::Event/record@[cv::cuda::Stream]Ref#[void]";
    const Object& a = annotation(key);
    EXPECT_EQ(text(a, "cppSignature"), "void cv::cuda::Event::record(cv::cuda::Stream & stream)");
    EXPECT_EQ(optionalParams(a), 1);
    ASSERT_EQ(inputs(a).size(), 1u);
    EXPECT_EQ(text(*inputs(a)[0], "storage"), "");
    EXPECT_EQ(text(*inputs(a)[0], "isConstData"), "");
    HArray event = testhost::makeHandle({0, kEventId, 0, kEventId + 1});
    HArray stream = testhost::makeHandle({0, kStreamId, 0, kStreamId + 1});
    for (std::vector<const HArray*> in : {std::vector<const HArray*>{&event}, std::vector<const HArray*>{&event, &stream}}) {
        const testhost::CallResult r = call(key, in);
        EXPECT_EQ(r.errorCalls, 1) << in.size();
        EXPECT_EQ(r.outputCalls, 0);
    }
    expectSilent(call(key, {}));
    expectSilent(call(key, {&event, &stream, &stream}));
}

// The host-image constructor lists its two extents hidden: the host passes
// the pixel array alone, whose dimensions give them, and receives the new
// object's handle although the annotation lists no output.
TEST_F(FunctionAnnotations, HostImageTakesItsExtentsFromTheData) {
    const std::string key = "A/nuImage2D<int>@[int]ConstPtr,[int],[int]";
    const Object& a = annotation(key);
    const auto args = inputs(a);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(items(a, "outputs").size(), 0u);
    const Object& data = *args[0];
    EXPECT_EQ(text(data, "storage"), "Pointer");
    EXPECT_EQ(text(data, "shape"), "Array");
    EXPECT_EQ(text(data, "isConstData"), "true");
    EXPECT_EQ(text(data, "kxType"), "int32");
    EXPECT_EQ(texts(data, "validTypes"), (std::vector<std::string>{"vorn.array.opencv.Int", "int32"}));
    const auto& dims = items(data, "dimensions");
    ASSERT_EQ(dims.size(), 2u);
    const char* extents[] = {"height", "width"};
    for (std::size_t i = 0; i < 2; ++i) {
        const Object& d = *dims[i].object;
        EXPECT_TRUE(is(&d, "kxAnnotation.VariableDimension"));
        EXPECT_EQ(text(d, "cppPosition"), std::to_string(i + 2));
        EXPECT_EQ(text(d, "lengthVariableName"), extents[i]);
        EXPECT_EQ(text(d, "kxType"), "int32");
        EXPECT_EQ(text(d, "storage"), "Value");
        EXPECT_EQ(text(*args[i + 1], "isHidden"), "true");
        EXPECT_EQ(text(*args[i + 1], "name"), extents[i]);
    }
    EXPECT_EQ(visibleInputs(a), 1);
    EXPECT_EQ(text(a, "name"), "nuImage2D_int_");

    HArray pixels = HArray::numeric<std::int32_t>({1, 2, 3, 4, 5, 6}, {2, 3});  // column-major 2-by-3
    HArray image = one(call(key, {&pixels}));
    HArray mat = one(call("MF/nuImage2D<int>/getVal#[cv::Mat]", {&image}));
    const cv::Mat& m = *reinterpret_cast<const cv::Mat*>(testhost::readHandle(mat).address);
    ASSERT_EQ(m.rows, 2);
    ASSERT_EQ(m.cols, 3);
    EXPECT_EQ(m.at<int>(0, 0), 1);
    EXPECT_EQ(m.at<int>(1, 0), 2);
    EXPECT_EQ(m.at<int>(0, 2), 5);
    EXPECT_EQ(m.at<int>(1, 2), 6);
    release("cv::Mat", mat);
    release("nuImage2D<int>", image);
}

// HuMoments fills a host-side array of seven doubles in place; no output call.
TEST_F(FunctionAnnotations, HuMomentsFillsAHostSideArrayOfSeven) {
    const std::string key = "F/cv::HuMoments@[cv::Moments]ConstRef,[double]Arr7#[void]";
    const Object& a = annotation(key);
    EXPECT_EQ(text(a, "cppSignature"), "void cv::HuMoments(cv::Moments const & moments,double [7] hu)");
    EXPECT_EQ(text(a, "cppSignatureFcnType"), "void(*)(cv::Moments const &, double *)");
    const auto args = inputs(a);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(text(*args[0], "isConstData"), "true");
    EXPECT_EQ(text(*args[0], "kxType"), "vorn.opencv.cv.Moments");
    const Object& hu = *args[1];
    EXPECT_EQ(text(hu, "storage"), "Array");
    EXPECT_EQ(text(hu, "shape"), "Array");
    EXPECT_EQ(text(hu, "boxes"), "1");
    EXPECT_EQ(text(hu, "kxType"), "vorn.array.opencv.Double");
    EXPECT_EQ(texts(hu, "validTypes"), (std::vector<std::string>{"vorn.array.opencv.Double", "double"}));
    ASSERT_EQ(items(hu, "dimensions").size(), 1u);
    EXPECT_TRUE(is(one(hu, "dimensions"), "kxAnnotation.FixedDimension"));
    EXPECT_EQ(text(*one(hu, "dimensions"), "value"), "7");

    cv::Mat blob = cv::Mat::zeros(20, 20, CV_8UC1);
    cv::rectangle(blob, cv::Rect(3, 5, 9, 6), cv::Scalar(255), cv::FILLED);
    cv::circle(blob, cv::Point(14, 13), 4, cv::Scalar(255), cv::FILLED);
    const cv::Moments m = cv::moments(blob);
    HArray mh = make("A/cv::Moments", {});
    objectOf<cv::Moments>(mh) = m;
    HArray seven = i64(7);
    HArray container = one(call("V/double/createBySize", {&seven}));
    expectSilent(call(key, {&mh, &container}));
    HArray back = one(call("V/double/convert", {&container}));
    double expected[7];
    cv::HuMoments(m, expected);
    const std::vector<double> got = back.values<double>();
    ASSERT_EQ(got.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(got[i], expected[i]) << i;
    expectSilent(call("V/double/delete", {&container}));
    release("cv::Moments", mh);
}

// Four fundamental references come back in parameter order; the point taken
// by reference is changed in place and is no output.
TEST_F(FunctionAnnotations, CalibrationMatrixValuesGivesItsFourReferences) {
    const std::string key =
        "F/cv::calibrationMatrixValues@[cv::_InputArray]ConstRef,[cv::Size_<int>],[double],[double],[double]Ref,"
        "[double]Ref,[double]Ref,[cv::Point_<double>]Ref,[double]Ref#[void]";
    const Object& a = annotation(key);
    const auto args = inputs(a);
    ASSERT_EQ(args.size(), 9u);
    std::vector<std::string> inOut;
    for (const Object* x : args)
        if (text(*x, "direction") == "InOut") inOut.push_back(text(*x, "name"));
    EXPECT_EQ(inOut, (std::vector<std::string>{"fovx", "fovy", "focalLength", "aspectRatio"}));
    EXPECT_EQ(text(*args[7], "direction"), "");
    EXPECT_EQ(text(*args[7], "kxType"), "vorn.opencv.cv.Point2d");
    EXPECT_EQ(items(a, "outputs").size(), 0u);

    const cv::Mat camera = (cv::Mat_<double>(3, 3) << 40, 0, 16, 0, 42, 12, 0, 0, 1);
    const cv::Size size(32, 24);
    HArray mat = make("A/cv::Mat", {});
    objectOf<cv::Mat>(mat) = camera.clone();
    HArray ph = one(call("A/cv::_InputArray@[cv::Mat]ConstRef", {&mat}));
    HArray sh = make("A/cv::Size_<int>@[int],[int]", {i64(32), i64(24)});
    HArray pp = make("A/cv::Point_<double>@[double],[double]", {f64(-1), f64(-1)});
    HArray w = f64(6.4), h = f64(4.8), z = f64(0);
    const testhost::CallResult r = call(key, {&ph, &sh, &w, &h, &z, &z, &z, &pp, &z});
    double fovx = 0, fovy = 0, focal = 0, aspect = 0;
    cv::Point2d refPrincipal;
    cv::calibrationMatrixValues(camera, size, 6.4, 4.8, fovx, fovy, focal, refPrincipal, aspect);
    ASSERT_TRUE(r.ok()) << r.errorMessage;
    ASSERT_EQ(r.outputs.size(), 4u);
    EXPECT_EQ(r.outputs[0].scalarValue<double>(), fovx);
    EXPECT_EQ(r.outputs[1].scalarValue<double>(), fovy);
    EXPECT_EQ(r.outputs[2].scalarValue<double>(), focal);
    EXPECT_EQ(r.outputs[3].scalarValue<double>(), aspect);
    EXPECT_EQ(objectOf<cv::Point2d>(pp), refPrincipal);
    release("cv::Point_<double>", pp);
    release("cv::Size_<int>", sh);
    release("cv::_InputArray", ph);
    release("cv::Mat", mat);
}

// The key of the repeatedly declared morphologyDefaultBorderValue has one
// row and one passthrough. Here the redeclarations are one function of the
// model, with one annotation and a position per declaration.
TEST_F(FunctionAnnotations, MorphologyDefaultBorderValueHasOneRow) {
    const std::string key = "F/cv::morphologyDefaultBorderValue#[cv::Scalar_<double>]";
    int rows = 0;
    for (const std::string& line : keytable::keys()) rows += line == key;
    EXPECT_EQ(rows, 1);
    EXPECT_NE(libtest::lib().lookup(key.c_str()), nullptr);
    ASSERT_EQ(byKey_.count(key), 1u);
    int interfaceOnes = 0;
    for (const Object* a : byKey_.at(key)) interfaceOnes += inInterface(*a);
    EXPECT_EQ(interfaceOnes, 1);
    EXPECT_GE(items(declarationOf(annotation(key)), "DeclPos").size(), 1u);
    const testhost::CallResult r = call(key, {});
    ASSERT_TRUE(r.ok());
    const cv::Scalar& s = *reinterpret_cast<const cv::Scalar*>(testhost::readHandle(r.outputs[0]).address);
    EXPECT_EQ(s, cv::morphologyDefaultBorderValue());
    release("cv::Scalar_<double>", r.outputs[0]);
}

// A key outside the interface has no row: the point array of
// RotatedRect::points, declared without a size, yields no passthrough.
TEST_F(FunctionAnnotations, RotatedRectPointsArrayIsNoRow) {
    const std::string key = "MF/cv::RotatedRect/points@[cv::Point_<float>]Arr#[void]";
    EXPECT_EQ(libtest::lib().lookup(key.c_str()), nullptr);
    if (auto it = byKey_.find(key); it != byKey_.end())
        for (const Object* a : it->second) {
            EXPECT_FALSE(inInterface(*a));
            EXPECT_EQ(one(*a, "opaqueTypeInfo"), nullptr);
        }
}

// size is presented as "xSize" after every member function of its class,
// while the key keeps the declared name.
TEST_F(FunctionAnnotations, HostMemSizeIsXSizeAfterEveryMember) {
    const Object& a = annotation("MF/cv::cuda::HostMem/size#[cv::Size_<int>]");
    EXPECT_EQ(text(a, "name"), "xSize");
    const Object* cls = classOf(a);
    ASSERT_TRUE(cls);
    EXPECT_EQ(text(a, "cppPosition"), std::to_string(items(*cls, "Methods").size() + 1));
    EXPECT_EQ(text(a, "cppSignature"), "cv::Size cv::cuda::HostMem::size() const");
}

// Positions shared by overloads and constructors, host names of
// constructors, signatures and function types as written, and the
// instances of function templates.
TEST_F(FunctionAnnotations, PositionsSignaturesAndTemplateInstances) {
    // Every constructor of a class has the position of its first one; the
    // overloads of a name share the position of the first of them.
    auto positionOf = [&](const std::string& key) { return text(annotation(key), "cppPosition"); };
    const Object& matCtor = annotation("A/cv::Mat");
    const auto& matMethods = items(*classOf(matCtor), "Methods");
    std::size_t firstCtor = 0;
    while (firstCtor < matMethods.size() && text(*matMethods[firstCtor].object, "SpecialKind") != "Constructor" &&
           text(*matMethods[firstCtor].object, "SpecialKind") != "CopyConstructor")
        ++firstCtor;
    EXPECT_EQ(positionOf("A/cv::Mat"), std::to_string(firstCtor + 1));
    EXPECT_EQ(positionOf("A/cv::Mat@[int],[int],[int]"), std::to_string(firstCtor + 1));
    EXPECT_EQ(positionOf("MF/cv::Mat/rowRange@[int],[int]#[cv::Mat]"), positionOf("MF/cv::Mat/rowRange@[cv::Range]ConstRef#[cv::Mat]"));
    EXPECT_EQ(text(matCtor, "name"), "MatND");
    EXPECT_EQ(text(matCtor, "description").rfind("MatND Constructor of C++ class cv::Mat.", 0), 0u);
    EXPECT_EQ(text(annotation("A/cv::Size_<double>@[double],[double]"), "name"), "Size2d");
    EXPECT_EQ(text(annotation("A/cv::_InputArray"), "name"), "x_InputArray");
    const Object& inputArray = annotation("A/cv::_InputArray");
    EXPECT_EQ(text(inputArray, "cppPosition"), std::to_string(items(*classOf(inputArray), "Methods").size() + 1));
    const Object& size2d = annotation("MF/cv::Size_<double>/area#[double]");
    const auto& sizeMethods = items(*classOf(size2d), "Methods");
    for (const char* m : {"area", "aspectRatio", "empty"}) {
        const int p = std::stoi(positionOf(std::string("MF/cv::Size_<double>/") + m + (std::string(m) == "empty" ? "#[bool]" : "#[double]")));
        EXPECT_EQ(text(*sizeMethods[static_cast<std::size_t>(p - 1)].object, "Name"), m);
    }

    // Signatures as the declarations spell them (this release's headers
    // name some parameters differently: "alloc_type", "size", "state").
    const std::vector<std::pair<std::string, std::string>> signatures = {
        {"A/cv::cuda::HostMem@[cv::_InputArray]ConstRef,[cv::cuda::HostMem::AllocType]",
         "cv::cuda::HostMem::HostMem(cv::InputArray arr,cv::cuda::HostMem::AllocType alloc_type = 1)"},
        {"A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]",
         "cv::KeyPoint::KeyPoint(float x,float y,float size,float angle = -1.000000,float response = 0.000000,int octave = 0,int class_id = -1)"},
        {"MF/cv::KeyPoint/hash#[unsigned long]", "size_t cv::KeyPoint::hash() const"},
        {"A/cv::RNG@[unsigned long long]", "cv::RNG::RNG(uint64 state)"},
        {"MF/cv::RNG/next#[unsigned int]", "unsigned int cv::RNG::next()"},
        {"MF/cv::AlignMTB/shiftMat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<int>]Const#[void]",
         "void cv::AlignMTB::shiftMat(cv::InputArray src,cv::OutputArray dst,cv::Point const shift)"},
        {"A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstPtr", "cv::Mat::Mat(cv::Mat const & m,cv::Range const * ranges)"},
        {"MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr", "cv::SparseMat::Node * cv::SparseMat::node(size_t nidx)"},
        {"MF/static/cv::cuda::Stream/Null#[cv::cuda::Stream]Ref", "static cv::cuda::Stream & cv::cuda::Stream::Null()"},
        {"MF/cv::flann::IndexParams/getString@[std::string]ConstRef,[std::string]ConstRef#[std::string]",
         "std::string cv::flann::IndexParams::getString(std::string const & key,std::string const & defaultVal) const"},
        {"A/cv::cuda::Event@[cv::cuda::Event]ConstRef", "cv::cuda::Event::Event(cv::cuda::Event const & input1)"},
        {"MF/cv::Mat_<double>/diag@[int]#[cv::Mat_<double>]", "cv::Mat_<double> cv::Mat_<double>::diag(int d) const"},
        {"MF/cv::ml::TrainData/getNames@[std::__1::vector<std::__1::basic_string<char, std::__1::char_traits<char>, "
         "std::__1::allocator<char>>, std::__1::allocator<std::__1::basic_string<char, std::__1::char_traits<char>, "
         "std::__1::allocator<char>>>>]Ref#[void]",
         "void cv::ml::TrainData::getNames(std::vector<std::string> & names) const"},
        // A char default is its decimal code.
        {"MF/static/cv::ml::TrainData/loadFromCSV@[std::string]ConstRef,[int],[int],[int],[std::string]ConstRef,[char],[char]"
         "#[cv::Ptr<cv::ml::TrainData>]",
         "static cv::Ptr<cv::ml::TrainData> cv::ml::TrainData::loadFromCSV(std::string const & filename,int headerLineCount,"
         "int responseStartIdx = -1,int responseEndIdx = -1,std::string const & varTypeSpec,char delimiter = 44,char missch = 63)"},
        // This release declares the result without its const, and the
        // flags parameter with one; the keys keep their specified texts.
        {"MF/cv::detail::BundleAdjusterBase/refinementMask#[cv::Mat]Const", "cv::Mat cv::detail::BundleAdjusterBase::refinementMask() const"},
        {"A/cv::cuda::Event@[cv::cuda::Event::CreateFlags]", "cv::cuda::Event::Event(cv::cuda::Event::CreateFlags const flags = 0)"},
    };
    for (const auto& [key, sig] : signatures) EXPECT_EQ(text(annotation(key), "cppSignature"), sig) << key;
    EXPECT_EQ(optionalParams(annotation("MF/cv::Mat_<double>/diag@[int]#[cv::Mat_<double>]")), 1);
    EXPECT_EQ(text(*inputs(annotation("A/cv::cuda::Event@[cv::cuda::Event]ConstRef"))[0], "name"), "input1");
    EXPECT_EQ(text(annotation("F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],"
                              "[double],[double],[int]#[void]"),
                   "cppSignatureFcnType"),
              "void(*)(cv::_InputArray const &, cv::_OutputArray const &, cv::Size_<int>, double, double, int)");
    EXPECT_EQ(text(annotation("A/cv::Size_<double>@[double],[double]"), "cppSignatureFcnType"), "void(*)(double, double)");
    const Object& gauss = annotation("F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],"
                                     "[double],[double],[int]#[void]");
    EXPECT_EQ(text(gauss, "name"), "vorn.opencv.cv.GaussianBlur");
    EXPECT_EQ(text(gauss, "description").rfind(
                  "vorn.opencv.cv.GaussianBlur Representation of C++ function cv::GaussianBlur.\nBlurs an image using a Gaussian filter.", 0),
              0u);
    EXPECT_EQ(text(gauss, "detailedDescription").rfind("This content is from the external library documentation.\n\n", 0), 0u);
    EXPECT_FALSE(text(*inputs(gauss)[0], "description").empty());

    // Instances of function templates.
    const Object& push = annotation("MF/cv::Mat/push_back@[cv::MatExpr]ConstRef#[void]");
    ASSERT_TRUE(one(push, "templateInstantiation"));
    EXPECT_EQ(text(*one(push, "templateInstantiation"), "cppUniqueFcnName"), "cv::Mat::push_back");
    EXPECT_EQ(text(*one(push, "templateInstantiation"), "templateUniqueName"), "push_back_cv__MatExpr_");
    EXPECT_EQ(text(push, "name"), "push_back");
    for (const char* k : {"A/cv::_InputArray@[cv::Matx<double, 4, 1>]ConstRef", "A/cv::_InputArray@[cv::Mat_<double>]ConstRef"}) {
        const Object& t = annotation(k);
        ASSERT_TRUE(one(t, "templateInstantiation")) << k;
        EXPECT_EQ(text(*one(t, "templateInstantiation"), "templateUniqueName"), "x_InputArray");
        EXPECT_EQ(text(t, "name"), "x_InputArray");
    }
    EXPECT_EQ(one(annotation("A/cv::Mat"), "templateInstantiation"), nullptr);
}

// Three declarations of this release that differ from their keys are
// described as their passthroughs are called. fisheye::undistortPoints
// gained a seventh, defaulted parameter behind the six its key lists, which
// the passthrough leaves at its default: the function has the six, two of
// them optional. The two essential-matrix overloads that end in a mask lost
// their defaults to a new overload; their passthroughs keep the key's
// defaults by calling that one: four and six optional parameters, though
// none has a default. refinementMask's result is const, as its key says.
TEST_F(FunctionAnnotations, ThisReleasesDeclarationsAreDescribedAsTheirPassthroughsAreCalled) {
    const std::string undistort = "F/cv::fisheye::undistortPoints@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,"
                                  "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
                                  "[cv::_InputArray]ConstRef#[void]";
    const std::string withCamera = "F/cv::findEssentialMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
                                   "[cv::_InputArray]ConstRef,[int],[double],[double],[cv::_OutputArray]ConstRef#[cv::Mat]";
    const std::string withFocal = "F/cv::findEssentialMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double],"
                                  "[cv::Point_<double>],[int],[double],[double],[cv::_OutputArray]ConstRef#[cv::Mat]";
    auto paramNames = [&](const Object& a) {
        std::vector<std::string> names;
        for (const Item& p : items(declarationOf(a), "Params")) names.push_back(text(*p.object, "Name"));
        return names;
    };
    auto defaults = [&](const Object& a) {
        int n = 0;
        for (const Item& p : items(declarationOf(a), "Params")) n += one(*p.object, "InitVal") != nullptr;
        return n;
    };
    const Object& u = annotation(undistort);
    EXPECT_EQ(paramNames(u), (std::vector<std::string>{"distorted", "undistorted", "K", "D", "R", "P"}));
    EXPECT_EQ(optionalParams(u), 2);
    EXPECT_EQ(text(u, "cppSignature"),
              "void cv::fisheye::undistortPoints(cv::InputArray distorted,cv::OutputArray undistorted,cv::InputArray K,"
              "cv::InputArray D,cv::InputArray R,cv::InputArray P)");
    EXPECT_EQ(text(u, "cppSignatureFcnType"),
              "void(*)(cv::_InputArray const &, cv::_OutputArray const &, cv::_InputArray const &, cv::_InputArray const &, "
              "cv::_InputArray const &, cv::_InputArray const &)");
    const Object& camera = annotation(withCamera);
    EXPECT_EQ(paramNames(camera),
              (std::vector<std::string>{"points1", "points2", "cameraMatrix", "method", "prob", "threshold", "mask"}));
    EXPECT_EQ(optionalParams(camera), 4);
    EXPECT_EQ(defaults(camera), 0);
    const Object& focal = annotation(withFocal);
    EXPECT_EQ(paramNames(focal),
              (std::vector<std::string>{"points1", "points2", "focal", "pp", "method", "prob", "threshold", "mask"}));
    EXPECT_EQ(optionalParams(focal), 6);
    EXPECT_EQ(defaults(focal), 0);
    const Object& mask = annotation("MF/cv::detail::BundleAdjusterBase/refinementMask#[cv::Mat]Const");
    EXPECT_EQ(text(mask, "cppType"), "[cv::Mat]Const");
    ASSERT_EQ(items(mask, "outputs").size(), 1u);
    EXPECT_EQ(text(*one(mask, "outputs"), "isConstData"), "true");

    // The shortest calls, against the library's own.
    auto inputOf = [](const cv::Mat& m, std::vector<HArray>& keep) {
        keep.push_back(make("A/cv::Mat", {}));
        objectOf<cv::Mat>(keep.back()) = m.clone();
        return one(call("A/cv::_InputArray@[cv::Mat]ConstRef", {&keep.back()}));
    };
    const cv::Matx33d K(300, 0, 160, 0, 310, 120, 0, 0, 1);
    cv::RNG rng(7);
    std::vector<cv::Point3d> world(40);
    for (cv::Point3d& p : world) p = {rng.uniform(-1.0, 1.0), rng.uniform(-1.0, 1.0), rng.uniform(4.0, 8.0)};
    std::vector<cv::Point2d> first, second;
    cv::projectPoints(world, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, cv::noArray(), first);
    cv::projectPoints(world, cv::Vec3d(0.02, -0.05, 0.01), cv::Vec3d(0.3, 0.05, 0.1), K, cv::noArray(), second);
    const cv::Mat p1 = cv::Mat(first).reshape(1), p2 = cv::Mat(second).reshape(1);
    std::vector<HArray> mats;
    HArray h1 = inputOf(p1, mats), h2 = inputOf(p2, mats), hk = inputOf(cv::Mat(K), mats);
    HArray f = f64(K(0, 0));
    for (const auto& [key, in, expected] :
         {std::tuple{withCamera, std::vector<const HArray*>{&h1, &h2, &hk}, cv::findEssentialMat(p1, p2, cv::Mat(K))},
          std::tuple{withFocal, std::vector<const HArray*>{&h1, &h2}, cv::findEssentialMat(p1, p2)},
          std::tuple{withFocal, std::vector<const HArray*>{&h1, &h2, &f}, cv::findEssentialMat(p1, p2, K(0, 0))}}) {
        SCOPED_TRACE(in.size());
        const testhost::CallResult r = call(key, in);
        ASSERT_TRUE(r.ok()) << r.errorMessage;
        ASSERT_EQ(r.outputs.size(), 1u);
        const cv::Mat& got = objectOf<cv::Mat>(r.outputs[0]);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
        release("cv::Mat", r.outputs[0]);
    }
    const cv::Vec4d D(0.05, -0.01, 0.002, 0.0);
    std::vector<cv::Point2d> normalized;
    for (const cv::Point3d& p : world) normalized.emplace_back(p.x / p.z, p.y / p.z);
    cv::Mat distorted;
    cv::fisheye::distortPoints(normalized, distorted, K, D);
    HArray hd = inputOf(distorted, mats), hD = inputOf(cv::Mat(D), mats);
    HArray dst = make("A/cv::Mat", {});
    HArray out = one(call("A/cv::_OutputArray@[cv::Mat]Ref", {&dst}));
    expectSilent(call(undistort, {&hd, &out, &hk, &hD}));
    cv::Mat expected;
    cv::fisheye::undistortPoints(distorted, expected, K, D);
    const cv::Mat& got = objectOf<cv::Mat>(dst);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
    release("cv::_OutputArray", out);
    release("cv::Mat", dst);
    for (HArray* h : {&h1, &h2, &hk, &hd, &hD}) release("cv::_InputArray", *h);
    for (const HArray& m : mats) release("cv::Mat", m);
}

}  // namespace QX_UNIT
}  // namespace
