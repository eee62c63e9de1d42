// Matrix headers over storage a library object lends for reading only (a
// trained tree's roots, which its predictions index without checks): made
// over it however the host makes them (a typed matrix without a copy, a copy,
// a row or a reshape of that, a matrix taken out of a proxy, an owned matrix
// given its view by an assignment, an expression or a swap, an element of a
// host-side array of matrices, a device-side matrix over it), every call that
// may write through them is refused with the lend's reason (its own writing
// methods, a non-const matrix parameter, an output or input-output proxy and
// its own methods, a run of matrices a function writes, a vector parameter or
// an output proxy's vector that holds it, an object that lays it out), every
// read is served as OpenCV answers, and the tree's roots and predictions stay
// OpenCV's. A split's subsets and a forest's roots are lent alike.
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/photo.hpp>
#include <string>
#include <vector>

#include "common/checks.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/ml.hpp"
#include "common/owned.hpp"
#include "common/reasons.hpp"
#include "common/vectors.hpp"
#include "records/referrertable.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;

class LentForReading : public libtest::LibraryTest {};

const std::string kRoots = "MF/cv::ml::DTrees/getRoots#[" + vectors::kVecInt + "]ConstRef";
const std::string kTypedInts = "A/cv::Mat_<int>@[" + vectors::kVecInt + "]ConstRef,[bool]";
const std::string kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";
const std::string kMatOutput = "A/cv::_OutputArray@[cv::Mat]Ref";
const std::string kSetTo = "MF/cv::Mat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]Ref";
const std::string kNumber = "A/cv::_InputArray@[double]ConstRef";
const std::string kPredict = "MF/cv::ml::StatModel/predict@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[float]";
const std::string kExpression = "A/cv::MatExpr@[cv::Mat]ConstRef";
const std::string kExpressionAssign = "MF/cv::MatOp/assign@[cv::MatExpr]ConstRef,[cv::Mat]Ref,[int]#[void]";
const std::string kPopBack = "MF/cv::Mat/pop_back@[unsigned long]#[void]";
const std::string kResize = "MF/cv::Mat/resize@[unsigned long]#[void]";
const std::string kCopyTo = "MF/cv::Mat/copyTo@[cv::_OutputArray]ConstRef#[void]";

// An owned matrix of ints of `h`'s sizes, each `value`.
const HArray& intsLike(Owned& o, const HArray& h, int value) {
    const cv::Mat& m = objectOf<cv::Mat>(h);
    return o.keep("cv::Mat", hostimages::matrixOf<int>(cv::Mat(m.rows, m.cols, CV_32S, cv::Scalar(value))));
}
// An owned 1x1 matrix of the int `value`.
const HArray& oneInt(Owned& o, int value) { return o.keep("cv::Mat", hostimages::matrixOf<int>((cv::Mat_<int>(1, 1) << value))); }
// The scalar (`first`, 0, 0, 0).
const HArray& scalarOf(Owned& o, double first) {
    return o.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double],[double],[double],[double]",
                  {lit(f64(first)), lit(f64(0)), lit(f64(0)), lit(f64(0))});
}
// A host-side array of one matrix, its element set to `h`.
const HArray& arrayHolding(Owned& o, const HArray& h) {
    const HArray& a = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
    expectSilent(call("V/cv::Mat/setElem", {&a, lit(i64(0)), &h}));
    return a;
}
// The operation of the expression `e`.
HArray opOf(const HArray& e) { return make("DM/?get/cv::MatExpr/op", {&e}); }
// The elements of `h` as its clone has them, and those of `e` as OpenCV's clone has them.
std::string clonedText(Owned& o, const HArray& h) {
    return matText(objectOf<cv::Mat>(o.make("cv::Mat", "MF/cv::Mat/clone#[cv::Mat]", {&h})));
}
std::string directClonedText(const cv::Mat& e) { return matText(e.clone()); }
// `write` once pop_back left room for a row in the storage `h` views, whose
// rows a resize then gives back (both only move the header's bounds).
CallResult afterPopBack(const HArray& h, const std::function<CallResult()>& write) {
    const HArray rows = i64(objectOf<cv::Mat>(h).rows);
    expectSilent(call(kPopBack, {&h, lit(i64(1))}));
    const CallResult r = write();
    expectSilent(call(kResize, {&h, &rows}));
    return r;
}

// A plain tree of depth 3 trained on 40 samples of two blobs, through the
// keys and directly.
struct Tree {
    mlt::Learner library{"cv::ml::DTrees"};
    cv::Ptr<cv::ml::DTrees> direct = cv::ml::DTrees::create();
    Tree() {
        const cv::Mat samples = mlt::blobSamples(40, 3), responses = mlt::blobLabels(40);
        const HArray depth = i64(3), folds = i64(0), minCount = i64(2);
        expectSilent(library("MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", {&depth}));
        expectSilent(library("MF/cv::ml::DTrees/setCVFolds@[int]#[void]", {&folds}));
        expectSilent(library("MF/cv::ml::DTrees/setMinSampleCount@[int]#[void]", {&minCount}));
        const mlt::Data data(samples, responses);
        const HArray flags = i64(0);
        EXPECT_EQ(numberOf(libtest::one(library(mlt::kTrainOnData, {&data.ptr, &flags}))), "1");
        direct->setMaxDepth(3);
        direct->setCVFolds(0);
        direct->setMinSampleCount(2);
        direct->train(samples, cv::ml::ROW_SAMPLE, responses);
    }
};

// The reason of a write through a header, input `input` of class `cls`, over
// the tree's roots.
std::string lentReason(int input, const std::string& cls, const HArray& roots, const Tree& t) {
    return "InvalidArgument: input " + std::to_string(input) + " (" + cls + ") views the vector of int at " +
           hexAddress(vectorIn(roots)) + ", which the cv::ml::DTrees at " +
           hexAddress(reinterpret_cast<const void*>(testhost::readHandle(t.library.object).address)) +
           " lends for reading only: this call may write through it";
}

// The ways a host makes a header over the roots (`typed`, a typed matrix over
// them without a copy): the header's handle, of class `cls`, kept in `o`.
struct Way {
    std::string name;
    std::string cls;
    std::function<const HArray&(Owned& o, const HArray& typed)> header;
};
const std::vector<Way>& ways() {
    static const std::vector<Way> all = {
        {"the typed matrix itself", "cv::Mat_<int>", [](Owned&, const HArray& typed) -> const HArray& { return typed; }},
        {"its copy", "cv::Mat", [](Owned& o, const HArray& t) -> const HArray& { return o.make("cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef", {&t}); }},
        {"a row of it", "cv::Mat",
         [](Owned& o, const HArray& t) -> const HArray& { return o.make("cv::Mat", "MF/cv::Mat/row@[int]#[cv::Mat]", {&t, lit(i64(0))}); }},
        {"a reshape of it", "cv::Mat",
         [](Owned& o, const HArray& t) -> const HArray& {
             return o.make("cv::Mat", "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&t, lit(i64(1)), lit(i64(1))});
         }},
        {"getMat of an input proxy over it", "cv::Mat",
         [](Owned& o, const HArray& t) -> const HArray& {
             const HArray& p = o.make("cv::_InputArray", kMatInput, {&t});
             return o.make("cv::Mat", "MF/cv::_InputArray/getMat@[int]#[cv::Mat]", {&p, lit(i64(-1))});
         }},
        {"an owned matrix it was assigned to", "cv::Mat",
         [](Owned& o, const HArray& t) -> const HArray& {
             const HArray& m = o.make("cv::Mat", "A/cv::Mat");
             expectSilent(call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {&t, &m, lit(i64(-1))}));
             return m;
         }},
        {"an empty matrix an expression over it was assigned to (MF/cv::MatOp/assign)", "cv::Mat",
         [](Owned& o, const HArray& t) -> const HArray& {
             const HArray& e = o.make("cv::MatExpr", kExpression, {&t});
             const HArray& m = o.make("cv::Mat", "A/cv::Mat");
             expectSilent(call(kExpressionAssign, {lit(opOf(e)), &e, &m, lit(i64(-1))}));
             return m;
         }},
        {"a typed matrix made of an expression over it", "cv::Mat_<int>",
         [](Owned& o, const HArray& t) -> const HArray& {
             return o.make("cv::Mat_<int>", "A/cv::Mat_<int>@[cv::MatExpr]ConstRef", {&o.make("cv::MatExpr", kExpression, {&t})});
         }},
        {"an owned matrix swapped with a copy of it", "cv::Mat",
         [](Owned& o, const HArray& t) -> const HArray& {
             const HArray& copy = o.make("cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef", {&t});
             const HArray& m = o.make("cv::Mat", "A/cv::Mat");
             expectSilent(call("F/cv::swap@[cv::Mat]Ref,[cv::Mat]Ref#[void]", {&m, &copy}));
             return m;
         }},
        {"an element of a host-side array of matrices set to it", "cv::Mat",
         [](Owned& o, const HArray& t) -> const HArray& {
             return o.keep("cv::Mat", make("V/cv::Mat/getElem", {&arrayHolding(o, t), lit(i64(0))}));
         }},
    };
    return all;
}

// The calls that may write through a header `h`: each is refused, naming
// its input and class.
struct Write {
    std::string name;
    int input;
    std::string cls;
    std::function<CallResult(Owned& o, const HArray& h)> call;
};
const std::vector<Write>& writes() {
    static const std::vector<Write> all = {
        {"its setTo", 0, "cv::Mat",
         [](Owned& o, const HArray& h) { return call(kSetTo, {&h, &o.make("cv::_InputArray", kNumber, {lit(f64(5e7))})}); }},
        {"F/cv::setIdentity through an input-output proxy over it", 0, "cv::_InputOutputArray",
         [](Owned& o, const HArray& h) {
             const HArray& p = o.make("cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::Mat]Ref", {&h});
             return call("F/cv::setIdentity@[cv::_InputOutputArray]ConstRef,[cv::Scalar_<double>]ConstRef#[void]",
                         {&p, &scalarOf(o, 7)});
         }},
        {"a copy into an output proxy over it", 1, "cv::_OutputArray",
         [](Owned& o, const HArray& h) {
             return call(kCopyTo, {&oneInt(o, 99999), &o.make("cv::_OutputArray", kMatOutput, {&h})});
         }},
        {"an assignTo with a conversion into it, a non-const matrix parameter", 1, "cv::Mat",
         [](Owned& o, const HArray& h) {
             return call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {&oneInt(o, 77777), &h, lit(i64(CV_32S))});
         }},
        {"F/cv::split into an output proxy over an array of matrices holding it", 1, "cv::_OutputArray",
         [](Owned& o, const HArray& h) {
             const HArray& a = arrayHolding(o, h);
             return call("F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
                         {&o.make("cv::_InputArray", kMatInput, {&oneInt(o, 55555)}),
                          &o.make("cv::_OutputArray", "A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref", {&a})});
         }},
        {"push_back of a row where pop_back left room in its storage", 0, "cv::Mat",
         [](Owned& o, const HArray& h) {
             const HArray& row = oneInt(o, 424242);
             return afterPopBack(h, [&] { return call("MF/cv::Mat/push_back@[cv::Mat]ConstRef#[void]", {&h, &row}); });
         }},
        {"resize with a value where pop_back left room in its storage", 0, "cv::Mat",
         [](Owned& o, const HArray& h) {
             const HArray rows = i64(objectOf<cv::Mat>(h).rows);
             const HArray& value = scalarOf(o, 99);
             return afterPopBack(h, [&] {
                 return call("MF/cv::Mat/resize@[unsigned long],[cv::Scalar_<double>]ConstRef#[void]", {&h, &rows, &value});
             });
         }},
        {"an expression's augAssignAdd into it (MF/cv::MatOp), a non-const matrix parameter", 2, "cv::Mat",
         [](Owned& o, const HArray& h) {
             const HArray& e = o.make("cv::MatExpr", kExpression, {&intsLike(o, h, 1)});
             return call("MF/cv::MatOp/augAssignAdd@[cv::MatExpr]ConstRef,[cv::Mat]Ref#[void]",
                         {lit(opOf(e)), &e, &h});
         }},
        {"F/cv::split into a run of matrices whose first is set to it", 1, "cv::Mat",
         [](Owned& o, const HArray& h) {
             const HArray& a = arrayHolding(o, h);
             return call("F/cv::split@[cv::Mat]ConstRef,[cv::Mat]Ptr#[void]",
                         {&intsLike(o, h, 313131), lit(make("V/cv::Mat/getElem", {&a, lit(i64(0))}))});
         }},
        {"MF/cv::_OutputArray/setTo of an output proxy over it", 0, "cv::_OutputArray",
         [](Owned& o, const HArray& h) {
             return call("MF/cv::_OutputArray/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
                         {&o.make("cv::_OutputArray", kMatOutput, {&h}), &o.make("cv::_InputArray", kNumber, {lit(f64(5e7))})});
         }},
        {"a copy into a copy of an output proxy over it", 1, "cv::_OutputArray",
         [](Owned& o, const HArray& h) {
             const HArray& copy = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::_OutputArray]ConstRef",
                                         {&o.make("cv::_OutputArray", kMatOutput, {&h})});
             return call(kCopyTo, {&intsLike(o, h, 616161), &copy});
         }},
        {"a filter's predict once its statePre was set to it", 0, "cv::KalmanFilter",
         [](Owned& o, const HArray& h) {
             const HArray& kf = o.make("cv::KalmanFilter", "A/cv::KalmanFilter@[int],[int],[int],[int]",
                                       {lit(i64(objectOf<cv::Mat>(h).rows)), lit(i64(1)), lit(i64(0)), lit(i64(CV_32F))});
             expectSilent(call("DM/?set/cv::KalmanFilter/statePre", {&kf, &h}));
             return call("MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef", {&kf});
         }},
        {"AlignMTB's process given an array of matrices holding it as its vector parameter", 2, "a vector of cv::Mat",
         [](Owned& o, const HArray& h) {
             const HArray& ptr = o.make("cv::Ptr<cv::AlignMTB>", "F/cv::createAlignMTB@[int],[int],[bool]#[cv::Ptr<cv::AlignMTB>]", {});
             const HArray& align = o.keep("cv::AlignMTB", make(mlt::basePtrKey("cv::AlignMTB"), {&ptr}));
             const HArray& images = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {0}));
             for (int i = 0; i < 3; ++i)
                 expectSilent(call("V/cv::Mat/append",
                                   {&images, &o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(40 * i))))}));
             const HArray& dst = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {3}));
             expectSilent(call("V/cv::Mat/setElem", {&dst, lit(i64(1)), &h}));
             return call("MF/cv::AlignMTB/process@[cv::_InputArray]ConstRef,[" + vectors::kVecMat + "]Ref#[void]",
                         {&align, &o.make("cv::_InputArray", "A/cv::_InputArray@[" + vectors::kVecMat + "]ConstRef", {&images}), &dst});
         }},
    };
    return all;
}

// What a read of a header `h` answers, beside OpenCV's answer of the roots
// as a matrix (`equal`).
struct Read {
    std::string name;
    std::function<std::string(Owned& o, const HArray& h)> library;
    std::function<std::string(const cv::Mat& equal)> direct;
};
const std::vector<Read>& reads() {
    static const std::vector<Read> all = {
        {"clone", clonedText, directClonedText},
        {"F/cv::sum through an input proxy",
         [](Owned& o, const HArray& h) {
             return scalarText(objectOf<cv::Scalar>(o.make("cv::Scalar_<double>", kSum, {&o.make("cv::_InputArray", kMatInput, {&h})})));
         },
         [](const cv::Mat& e) { return scalarText(cv::sum(e)); }},
        {"its rows", [](Owned&, const HArray& h) { return numberOf(libtest::one(call("DM/?get/cv::Mat/rows", {&h}))); },
         [](const cv::Mat& e) { return num(e.rows); }},
        {"adjustROI by nothing, cloned",
         [](Owned& o, const HArray& h) {
             const CallResult r =
                 call("MF/cv::Mat/adjustROI@[int],[int],[int],[int]#[cv::Mat]Ref", {&h, lit(i64(0)), lit(i64(0)), lit(i64(0)), lit(i64(0))});
             return r.ok() ? clonedText(o, h) : reportText(r);
         },
         directClonedText},
        {"pop_back and a resize back over the same storage, cloned",
         [](Owned& o, const HArray& h) {
             const CallResult r = afterPopBack(h, [] { return CallResult{}; });
             return served(r) ? clonedText(o, h) : reportText(r);
         },
         directClonedText},
        {"an expression over it assigned to an owned matrix as doubles",
         [](Owned& o, const HArray& h) {
             const HArray& e = o.make("cv::MatExpr", kExpression, {&h});
             const HArray& m = o.make("cv::Mat", "A/cv::Mat");
             const CallResult r = call(kExpressionAssign, {lit(opOf(e)), &e, &m, lit(i64(CV_64F))});
             return served(r) ? matText(objectOf<cv::Mat>(m)) : reportText(r);
         },
         [](const cv::Mat& e) {
             cv::Mat d;
             e.convertTo(d, CV_64F);
             return matText(d);
         }},
    };
    return all;
}

// The tree's roots and its predictions are OpenCV's.
void expectTreeIntact(const Tree& t, const HArray& roots) {
    EXPECT_EQ(libtest::one(call("V/int/convert", {&roots})).values<std::int32_t>(), t.direct->getRoots());
    const cv::Mat query = (cv::Mat_<float>(2, 3) << 0.5f, -0.25f, 1, 3, 2.5f, 3.5f);
    made::Objects p;
    const HArray q = p.in(query);
    EXPECT_EQ(static_cast<float>(libtest::realOf(t.library(kPredict, {&q}))), t.direct->predict(query));
}

TEST_F(LentForReading, EveryWriteThroughAHeaderOverStorageLentForReadingIsRefusedAndEveryReadServed) {
    const Tree t;
    const HArray roots = libtest::one(t.library(kRoots));
    const cv::Mat equal = cv::Mat(t.direct->getRoots(), true);
    for (const Way& w : ways()) {
        SCOPED_TRACE(w.name);
        Owned o;
        const HArray& typed = o.make("cv::Mat_<int>", kTypedInts, {&roots, lit(i64(0))});
        const HArray& h = w.header(o, typed);
        for (const Write& x : writes()) {
            SCOPED_TRACE(x.name);
            Owned scratch;
            const CallResult r = x.call(scratch, h);
            EXPECT_TRUE(checks::refusedWith(r, errors::kInvalidArgument)) << reportText(r);
            EXPECT_EQ(r.errorMessage, lentReason(x.input, x.cls, roots, t));
        }
        for (const Read& x : reads()) {
            SCOPED_TRACE(x.name);
            Owned scratch;
            EXPECT_EQ(x.library(scratch, h), x.direct(equal));
        }
        expectTreeIntact(t, roots);
    }
}

// A device-side matrix over the roots' bytes: its setTo is refused, its
// read served.
TEST_F(LentForReading, ADeviceSideMatrixOverStorageLentForReadingIsNeverWrittenThrough) {
    const Tree t;
    const HArray roots = libtest::one(t.library(kRoots));
    Owned o;
    const HArray& typed = o.make("cv::Mat_<int>", kTypedInts, {&roots, lit(i64(0))});
    const HArray& u = o.make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                             {&typed, lit(i64(cv::ACCESS_RW)), lit(i64(cv::USAGE_DEFAULT))});
    const CallResult r = call("MF/cv::UMat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::UMat]Ref",
                              {&u, &o.make("cv::_InputArray", kNumber, {lit(f64(5e7))})});
    EXPECT_TRUE(checks::refusedWith(r, errors::kInvalidArgument)) << reportText(r);
    EXPECT_EQ(r.errorMessage, lentReason(0, "cv::UMat", roots, t));
    const HArray& m = o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]", {&u, lit(i64(cv::ACCESS_READ))});
    EXPECT_EQ(clonedText(o, m), matText(cv::Mat(t.direct->getRoots(), true)));
    expectTreeIntact(t, roots);
}

// A tree, a forest and a boosted model over a categorical variable lend
// their split subsets and their roots for reading only too: a header over
// either is never written through, the vectors refuse a change, and each
// model's vectors and predictions stay what they were.
TEST_F(LentForReading, ASplitsSubsetsAndAForestsRootsAreNeverWrittenThrough) {
    cv::Mat samples(40, 2, CV_32F), responses(40, 1, CV_32S);
    for (int i = 0; i < 40; ++i) {
        samples.at<float>(i, 0) = static_cast<float>(i % 4);
        samples.at<float>(i, 1) = static_cast<float>(i % 7);
        responses.at<int>(i) = i % 4 == 1 || i % 4 == 2;
    }
    const cv::Mat types = (cv::Mat_<unsigned char>(1, 3) << cv::ml::VAR_CATEGORICAL, cv::ml::VAR_ORDERED, cv::ml::VAR_CATEGORICAL);
    const cv::Mat query = (cv::Mat_<float>(2, 2) << 1, 3, 3, 5);
    for (const std::string model : {"cv::ml::DTrees", "cv::ml::RTrees", "cv::ml::Boost"}) {
        SCOPED_TRACE(model);
        mlt::Learner l(model);
        expectSilent(l("MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", {lit(i64(3))}));
        expectSilent(l("MF/cv::ml::DTrees/setMinSampleCount@[int]#[void]", {lit(i64(2))}));
        if (model != "cv::ml::RTrees") expectSilent(l("MF/cv::ml::DTrees/setCVFolds@[int]#[void]", {lit(i64(0))}));
        made::Objects in;
        const HArray none = in.in(cv::Mat());
        Owned o;
        const HArray& data = o.make("cv::Ptr<cv::ml::TrainData>", mlt::kCreateData,
                                    {lit(in.in(samples)), lit(i64(cv::ml::ROW_SAMPLE)), lit(in.in(responses)), &none, &none, &none,
                                     lit(in.in(types))});
        EXPECT_EQ(numberOf(libtest::one(l(mlt::kTrainOnData, {&data, lit(i64(0))}))), "1");
        const HArray q = in.in(query);
        const double predicted = libtest::realOf(l(kPredict, {&q}));
        for (const std::string getter : {"getSubsets", "getRoots"}) {
            SCOPED_TRACE(getter);
            const HArray lent = libtest::one(l("MF/cv::ml::DTrees/" + getter + "#[" + vectors::kVecInt + "]ConstRef"));
            const std::vector<int> before = libtest::one(call("V/int/convert", {&lent})).values<std::int32_t>();
            ASSERT_FALSE(before.empty());
            Owned w;
            const HArray& typed = w.make("cv::Mat_<int>", kTypedInts, {&lent, lit(i64(0))});
            const CallResult set = call(kSetTo, {&typed, &w.make("cv::_InputArray", kNumber, {lit(f64(-1))})});
            EXPECT_TRUE(checks::refusedWith(set, errors::kInvalidArgument)) << reportText(set);
            EXPECT_NE(set.errorMessage.find("views the vector of int at " + hexAddress(vectorIn(lent))), std::string::npos) << set.errorMessage;
            EXPECT_NE(set.errorMessage.find("lends for reading only: this call may write through it"), std::string::npos) << set.errorMessage;
            EXPECT_TRUE(checks::refusedWith(call("V/int/setElem", {&lent, lit(i64(0)), lit(i64(-1))}), errors::kContainerMismatch));
            EXPECT_EQ(libtest::one(call("V/int/convert", {&lent})).values<std::int32_t>(), before);
        }
        EXPECT_EQ(libtest::realOf(l(kPredict, {&q})), predicted);
    }
}

}  // namespace QX_UNIT
}  // namespace
