// The support vector machine, its automatic training with the default grids
// and its kernel interface, through the keys and compared with the library.
#include <malloc.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/ml.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mlt;

const char* const kTrainAutoData =
    "MF/cv::ml::SVM/trainAuto@[cv::Ptr<cv::ml::TrainData>]ConstRef,[int],[cv::ml::ParamGrid],[cv::ml::ParamGrid],"
    "[cv::ml::ParamGrid],[cv::ml::ParamGrid],[cv::ml::ParamGrid],[cv::ml::ParamGrid],[bool]#[bool]";
const char* const kTrainAutoArrays =
    "MF/cv::ml::SVM/trainAuto@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[int],[cv::Ptr<cv::ml::ParamGrid>],"
    "[cv::Ptr<cv::ml::ParamGrid>],[cv::Ptr<cv::ml::ParamGrid>],[cv::Ptr<cv::ml::ParamGrid>],[cv::Ptr<cv::ml::ParamGrid>],"
    "[cv::Ptr<cv::ml::ParamGrid>],[bool]#[bool]";
const char* const kDecision =
    "MF/cv::ml::SVM/getDecisionFunction@[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[double]";

using Svm = MlTest;


// The trained state of two machines is the same, bit for bit.
void expectSameMachine(const Learner& l, const cv::ml::SVM& direct, const cv::Mat& queries) {
    EXPECT_EQ(realOf(l("MF/cv::ml::SVM/getC#[double]")), direct.getC());
    EXPECT_EQ(realOf(l("MF/cv::ml::SVM/getGamma#[double]")), direct.getGamma());
    EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::SVM/getSupportVectors#[cv::Mat]")), direct.getSupportVectors()));
    EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::SVM/getUncompressedSupportVectors#[cv::Mat]")), direct.getUncompressedSupportVectors()));
    Proxies p;
    cv::Mat alpha, svidx, ea, es;
    HArray zero = i64(0), ha = p.out(alpha), hs = p.out(svidx);
    EXPECT_EQ(realOf(l(kDecision, {&zero, &ha, &hs})), direct.getDecisionFunction(0, ea, es));
    EXPECT_TRUE(sameMat(alpha, ea));
    EXPECT_TRUE(sameMat(svidx, es));
    cv::Mat results, expected;
    HArray q = p.in(queries), r = p.out(results), raw = i64(cv::ml::StatModel::RAW_OUTPUT);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q, &r, &raw}))),
                         direct.predict(queries, expected, cv::ml::StatModel::RAW_OUTPUT)));
    EXPECT_TRUE(sameMat(results, expected));
}

TEST_F(Svm, MachinesTrainAndDecideAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(30, 2), responses = blobLabels(30), queries = blobSamples(6, 2, 4);
    Learner l("cv::ml::SVM");
    auto direct = cv::ml::SVM::create();
    HArray linear = i64(cv::ml::SVM::LINEAR), c = f64(0.5), weights = i64(0);
    const cv::Mat classWeights = (cv::Mat_<double>(1, 2) << 1, 2);
    const cv::Mat_<double> typedWeights = classWeights;
    made::Pool o;
    HArray hw = o.make<cv::Mat_<double>>("cv::Mat_<double>", typedWeights);
    expectSilent(l("MF/cv::ml::SVM/setKernel@[int]#[void]", {&linear}));
    expectSilent(l("MF/cv::ml::SVM/setC@[double]#[void]", {&c}));
    expectSilent(l("MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]", {&hw}));
    direct->setKernel(cv::ml::SVM::LINEAR);
    direct->setC(0.5);
    direct->setClassWeights(classWeights);
    EXPECT_EQ(intOf(l("MF/cv::ml::SVM/getKernelType#[int]")), cv::ml::SVM::LINEAR);
    EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::SVM/getClassWeights#[cv::Mat]")), direct->getClassWeights()));
    Data d(samples, responses);
    EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
    ASSERT_TRUE(direct->train(d.shared()));
    expectSameMachine(l, *direct, queries);
    // getDecisionFunction with another count, and the library's own error.
    Proxies p;
    cv::Mat alpha, svidx;
    HArray ha = p.out(alpha), hs = p.out(svidx), far = i64(5);
    expectSilent(l(kDecision, {&far, &ha}));
    expectError(l(kDecision, {&far, &ha, &hs}), kStd, "");
    // Two calls give two matrices.
    const HArray a = one(l("MF/cv::ml::SVM/getSupportVectors#[cv::Mat]")), b = one(l("MF/cv::ml::SVM/getSupportVectors#[cv::Mat]"));
    EXPECT_NE(readHandle(a).address, readHandle(b).address);
    release("cv::Mat", a);
    release("cv::Mat", b);
    // Saved through the algorithm base and loaded back.
    TempFile file("svm.yml");
    HArray path = file.str();
    expectSilent(l(kSave, {&path}));
    Learner loaded("cv::ml::SVM", one(call("MF/static/cv::ml::SVM/load@[std::string]ConstRef#[cv::Ptr<cv::ml::SVM>]", {&path})));
    expectSameMachine(loaded, *cv::ml::SVM::load(file.path), queries);
    expectSilent(call("MF/static/cv::ml::SVM/load@[std::string]ConstRef#[cv::Ptr<cv::ml::SVM>]", {&path, &path}));
    expectSilent(call("MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]", {&path}));
}

TEST_F(Svm, ParametersAndCriteriaCrossUnchanged) {
    Learner l("cv::ml::SVM");
    for (const char* name : {"Gamma", "Coef0", "Degree", "C", "Nu", "P"}) {
        SCOPED_TRACE(name);
        HArray v = f64(0.1);
        expectSilent(l(std::string("MF/cv::ml::SVM/set") + name + "@[double]#[void]", {&v}));
        EXPECT_EQ(realOf(l(std::string("MF/cv::ml::SVM/get") + name + "#[double]")), 0.1);
    }
    HArray type = i64(cv::ml::SVM::NU_SVR);
    expectSilent(l("MF/cv::ml::SVM/setType@[int]#[void]", {&type}));
    EXPECT_EQ(intOf(l("MF/cv::ml::SVM/getType#[int]")), cv::ml::SVM::NU_SVR);
    made::Pool o;
    HArray hc = o.value(cv::TermCriteria(cv::TermCriteria::EPS, 0, 1e-5));
    expectSilent(l("MF/cv::ml::SVM/setTermCriteria@[cv::TermCriteria]ConstRef#[void]", {&hc}));
    const HArray got = one(l("MF/cv::ml::SVM/getTermCriteria#[cv::TermCriteria]"));
    EXPECT_EQ(readHandle(got).classID, classid::of<cv::TermCriteria>);
    EXPECT_EQ(objectOf<cv::TermCriteria>(got).epsilon, 1e-5);
    EXPECT_EQ(objectOf<cv::TermCriteria>(got).type, cv::TermCriteria::EPS);
    release("cv::TermCriteria", got);
    HArray notCriteria = o.value(cv::Mat());
    expectError(l("MF/cv::ml::SVM/setTermCriteria@[cv::TermCriteria]ConstRef#[void]", {&notCriteria}), kInterface,
                kAccessViolation);
    // The default grids: a new grid (or grid pointer) per call.
    for (int param = 0; param < 6; ++param) {
        SCOPED_TRACE(param);
        HArray id = i64(param);
        const HArray grid = one(call("MF/static/cv::ml::SVM/getDefaultGrid@[int]#[cv::ml::ParamGrid]", {&id}));
        const cv::ml::ParamGrid expected = cv::ml::SVM::getDefaultGrid(param);
        EXPECT_EQ(readHandle(grid).classID, kParamGrid);
        EXPECT_NE(readHandle(grid).sharedPtrAddress, 0u);
        EXPECT_EQ(realOf(call("DM/?get/cv::ml::ParamGrid/minVal", {&grid})), expected.minVal);
        EXPECT_EQ(realOf(call("DM/?get/cv::ml::ParamGrid/maxVal", {&grid})), expected.maxVal);
        EXPECT_EQ(realOf(call("DM/?get/cv::ml::ParamGrid/logStep", {&grid})), expected.logStep);
        release("cv::ml::ParamGrid", grid);
        const HArray ptr = one(call("MF/static/cv::ml::SVM/getDefaultGridPtr@[int]#[cv::Ptr<cv::ml::ParamGrid>]", {&id}));
        EXPECT_EQ(readHandle(ptr).classID, kPtrParamGrid);
        EXPECT_EQ(sharedOf<cv::ml::ParamGrid>(ptr)->logStep, expected.logStep);
        release(ptrOf("cv::ml::ParamGrid"), ptr);
    }
    HArray bad = i64(99);
    expectError(call("MF/static/cv::ml::SVM/getDefaultGrid@[int]#[cv::ml::ParamGrid]", {&bad}), kStd, "");
    expectSilent(call("MF/static/cv::ml::SVM/getDefaultGrid@[int]#[cv::ml::ParamGrid]", {&bad, &bad}));
}

// Automatic training searches the library's default grids when none is given,
// over training data (grids by value) or over arrays (grid pointers).
TEST_F(Svm, AutomaticTrainingSearchesTheDefaultGrids) {
    const cv::Mat samples = blobSamples(24, 2), responses = blobLabels(24), queries = blobSamples(5, 2, 8);
    {
        Learner l("cv::ml::SVM");
        auto direct = cv::ml::SVM::create();
        Data d(samples, responses);
        cv::theRNG().state = 91;
        EXPECT_EQ(intOf(l(kTrainAutoData, {&d.ptr})), 1);
        cv::theRNG().state = 91;
        ASSERT_TRUE(direct->trainAuto(d.shared()));
        expectSameMachine(l, *direct, queries);
    }
    {
        Learner l("cv::ml::SVM");
        auto direct = cv::ml::SVM::create();
        Proxies p;
        HArray s = p.in(samples), r = p.in(responses), layout = i64(cv::ml::ROW_SAMPLE);
        cv::theRNG().state = 92;
        EXPECT_EQ(intOf(l(kTrainAutoArrays, {&s, &layout, &r})), 1);
        cv::theRNG().state = 92;
        ASSERT_TRUE(direct->trainAuto(samples, cv::ml::ROW_SAMPLE, responses));
        expectSameMachine(l, *direct, queries);
    }
}

TEST_F(Svm, AutomaticTrainingTakesTheGivenGridsAndLeavesThemAsTheyWere) {
    const cv::Mat samples = blobSamples(20, 2), responses = blobLabels(20), queries = blobSamples(5, 2, 8);
    HArray lo = f64(0.5), hi = f64(8), step = f64(4), folds = i64(4), balanced = i64(-1);
    const HArray grid = one(call("A/cv::ml::ParamGrid@[double],[double],[double]", {&lo, &hi, &step}));
    {
        // Every grid given (the one handle at all six positions), balanced true.
        Learner l("cv::ml::SVM");
        auto direct = cv::ml::SVM::create();
        Data d(samples, responses);
        const cv::ml::ParamGrid g(0.5, 8, 4);
        cv::theRNG().state = 5;
        EXPECT_EQ(intOf(l(kTrainAutoData, {&d.ptr, &folds, &grid, &grid, &grid, &grid, &grid, &grid, &balanced})), 1);
        cv::theRNG().state = 5;
        ASSERT_TRUE(direct->trainAuto(d.shared(), 4, g, g, g, g, g, g, true));
        expectSameMachine(l, *direct, queries);
        EXPECT_EQ(realOf(call("DM/?get/cv::ml::ParamGrid/maxVal", {&grid})), 8);
        // Some grids given, the rest the defaults.
        Learner m("cv::ml::SVM");
        auto direct2 = cv::ml::SVM::create();
        cv::theRNG().state = 6;
        EXPECT_EQ(intOf(m(kTrainAutoData, {&d.ptr, &folds, &grid, &grid})), 1);
        cv::theRNG().state = 6;
        ASSERT_TRUE(direct2->trainAuto(d.shared(), 4, g, g));
        expectSameMachine(m, *direct2, queries);
        // Grid pointers are refused here, grids by value in the other overload.
        const HArray ptr = one(call("MF/static/cv::ml::ParamGrid/create@[double],[double],[double]#[cv::Ptr<cv::ml::ParamGrid>]",
                                    {&lo, &hi, &step}));
        expectError(m(kTrainAutoData, {&d.ptr, &folds, &ptr}), kInterface, kAccessViolation);
        Proxies p;
        HArray s = p.in(samples), r = p.in(responses), layout = i64(0);
        expectError(m(kTrainAutoArrays, {&s, &layout, &r, &folds, &grid}), kInterface, kAccessViolation);
        // Grid pointers: shared for the call only.
        Learner n("cv::ml::SVM");
        auto direct3 = cv::ml::SVM::create();
        const long before = sharedOf<cv::ml::ParamGrid>(ptr).use_count();
        cv::theRNG().state = 7;
        EXPECT_EQ(intOf(n(kTrainAutoArrays, {&s, &layout, &r, &folds, &ptr, &ptr, &ptr, &ptr, &ptr, &ptr, &balanced})), 1);
        cv::theRNG().state = 7;
        ASSERT_TRUE(direct3->trainAuto(samples, 0, responses, 4, sharedOf<cv::ml::ParamGrid>(ptr), sharedOf<cv::ml::ParamGrid>(ptr),
                                       sharedOf<cv::ml::ParamGrid>(ptr), sharedOf<cv::ml::ParamGrid>(ptr),
                                       sharedOf<cv::ml::ParamGrid>(ptr), sharedOf<cv::ml::ParamGrid>(ptr), true));
        expectSameMachine(n, *direct3, queries);
        EXPECT_EQ(sharedOf<cv::ml::ParamGrid>(ptr).use_count(), before);
        release(ptrOf("cv::ml::ParamGrid"), ptr);
        // Counts, and a kFold that is not an int64 array.
        HArray realFolds = f64(4);
        expectSilent(m(kTrainAutoData, {}));
        expectSilent(m(kTrainAutoArrays, {&s, &layout}));
        expectError(m(kTrainAutoData, {&d.ptr, &realFolds}), kHostError, kWrongType);
    }
    release("cv::ml::ParamGrid", grid);
}

TEST_F(Svm, EmptyKernelsAndGridPointersAreRefused) {
    // An empty kernel pointer: the library would keep a null kernel and call it.
    expectGuarded([] {
        Learner l("cv::ml::SVM");
        const HArray kernel = one(call("A/cv::Ptr<cv::ml::SVM::Kernel>", {}));
        return l("MF/cv::ml::SVM/setCustomKernel@[cv::Ptr<cv::ml::SVM::Kernel>]ConstRef#[void]", {&kernel});
    });
    // An empty grid pointer given to the automatic training.
    const cv::Mat samples = blobSamples(12, 2), responses = blobLabels(12);
    expectGuarded([&] {
        Learner l("cv::ml::SVM");
        Proxies p;
        HArray s = p.in(samples), r = p.in(responses), layout = i64(0), folds = i64(3);
        const HArray grid = one(call("MF/static/cv::ml::SVM/getDefaultGridPtr@[int]#[cv::Ptr<cv::ml::ParamGrid>]", {&layout}));
        const HArray empty = one(call("A/cv::Ptr<cv::ml::ParamGrid>", {}));
        return l(kTrainAutoArrays, {&s, &layout, &r, &folds, &grid, &empty});
    });
    // Other handles where the kernel pointer is expected.
    Learner l("cv::ml::SVM");
    expectError(l("MF/cv::ml::SVM/setCustomKernel@[cv::Ptr<cv::ml::SVM::Kernel>]ConstRef#[void]", {&l.ptr}), kInterface,
                kAccessViolation);
}

// A classifier's automatic training over responses that are not class labels
// (the float samples themselves) divides by a class count of none in the
// library; both overloads refuse it, with the default grids or given ones,
// and 0/1 labels with the same fold count still train as the library does.
TEST_F(Svm, AutomaticTrainingOfAClassifierNeedsClassLabels) {
    const cv::Mat samples = blobSamples(64, 64), labels = blobLabels(64), realLabels = floatLabels(64);
    const cv::Mat queries = blobSamples(4, 64, 3);
    EXPECT_TRUE(outcomes::killsTheProcess([&] { cv::ml::SVM::create()->trainAuto(samples, cv::ml::ROW_SAMPLE, samples, 2); }));
    HArray folds = i64(2), layout = i64(cv::ml::ROW_SAMPLE);
    expectGuarded([&] {
        Learner l("cv::ml::SVM");
        Data d(samples, samples);
        return l(kTrainAutoData, {&d.ptr, &folds});
    });
    expectGuarded([&] {
        Learner l("cv::ml::SVM");
        Data d(samples, samples);
        HArray lo = f64(0.5), hi = f64(8), step = f64(4);
        HArray grid = one(call("A/cv::ml::ParamGrid@[double],[double],[double]", {&lo, &hi, &step}));
        return l(kTrainAutoData, {&d.ptr, &folds, &grid, &grid});
    });
    expectGuarded([&] {
        Learner l("cv::ml::SVM");
        Proxies p;
        HArray s = p.in(samples);
        return l(kTrainAutoArrays, {&s, &layout, &s, &folds});
    });
    expectGuarded([&] {
        Learner l("cv::ml::SVM");
        HArray nu = i64(cv::ml::SVM::NU_SVC), half = f64(0.5);
        expectSilent(l("MF/cv::ml::SVM/setType@[int]#[void]", {&nu}));
        expectSilent(l("MF/cv::ml::SVM/setNu@[double]#[void]", {&half}));
        Proxies p;
        HArray s = p.in(samples), r = p.in(realLabels);
        return l(kTrainAutoArrays, {&s, &layout, &r, &folds});
    });
    for (bool overArrays : {false, true}) {
        SCOPED_TRACE(overArrays ? "over arrays" : "over training data");
        Learner l("cv::ml::SVM");
        auto direct = cv::ml::SVM::create();
        Data d(samples, labels);
        Proxies p;
        HArray s = p.in(samples), r = p.in(labels);
        cv::theRNG().state = 17;
        EXPECT_EQ(intOf(overArrays ? l(kTrainAutoArrays, {&s, &layout, &r, &folds}) : l(kTrainAutoData, {&d.ptr, &folds})), 1);
        cv::theRNG().state = 17;
        ASSERT_TRUE(overArrays ? direct->trainAuto(samples, cv::ml::ROW_SAMPLE, labels, 2) : direct->trainAuto(d.shared(), 2));
        expectSameMachine(l, *direct, queries);
    }
}

// The library leaves a new machine's variable count unset until training:
// samples as wide as whatever the allocation held pass its check, and it
// predicts each row through class labels and decision functions it does not
// have (every row where a result is wanted, the one row its check demands
// where none is). Allocations that read 0 (glibc's perturbation byte) make
// the count 0 here. Each type and shape is refused where the library ends
// the process, and is the library's error or result otherwise; a trained
// machine is the library's. (The sanitizer fills allocations with a byte of
// its own, which leaves the count negative: no samples match it.)
TEST_F(Svm, MachinesWithoutSupportVectorsPredictNoRows) {
    if (checks::sanitized()) GTEST_SKIP() << "the sanitizer's allocation fill leaves the count negative";
    using outcomes::End;
    // glibc fills what its allocator hands out with the complement of the
    // perturbation byte, except what the per-thread cache hands back: the
    // cache is emptied first (its blocks stay taken, in the child).
    const auto zeroedAllocations = [] {
        static std::vector<void*> taken;
        for (std::size_t size = 8; size <= 1040; size += 8)
            for (int i = 0; i < 8; ++i) taken.push_back(std::malloc(size));
        mallopt(M_PERTURB, 0xff);
    };
    int refused = 0;
    for (int type : {cv::ml::SVM::C_SVC, cv::ml::SVM::NU_SVC, cv::ml::SVM::ONE_CLASS, cv::ml::SVM::EPS_SVR,
                     cv::ml::SVM::NU_SVR}) {
        for (const cv::Size size : {cv::Size(0, 1), cv::Size(0, 7), cv::Size(0, 0), cv::Size(3, 1)}) {
            for (bool wanted : {false, true}) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", " << size << (wanted ? ", results" : ""));
                const cv::Mat samples(size, CV_32F, cv::Scalar(1));
                const End end = outcomes::directEnd([&] {
                    zeroedAllocations();
                    auto direct = cv::ml::SVM::create();
                    direct->setType(type);
                    cv::Mat results;
                    direct->predict(samples, outputOrNone(wanted, results));
                });
                const auto predict = [&] {
                    zeroedAllocations();
                    Learner l("cv::ml::SVM");
                    HArray t = i64(type);
                    expectSilent(l("MF/cv::ml::SVM/setType@[int]#[void]", {&t}));
                    Proxies p;
                    cv::Mat results;
                    HArray s = p.in(samples), r = p.out(results);
                    return wanted ? l(kPredict, {&s, &r}) : l(kPredict, {&s});
                };
                if (end == End::Dies) {
                    expectGuarded(predict);
                    ++refused;
                } else {
                    ASSERT_TRUE(end == End::Throws || end == End::Returns) << outcomes::nameOf(end);
                    EXPECT_TRUE(checks::passesInChild([&] {
                        EXPECT_EQ(predict().errorCalls, end == End::Throws ? 1 : 0);
                    }));
                }
            }
        }
    }
    EXPECT_EQ(refused, 5 * 3);  // one row, or rows with results; not 0 rows, nor columns
    // Trained, the same machine takes samples of its own width only.
    const cv::Mat samples = blobSamples(20, 2), labels = blobLabels(20), queries = blobSamples(3, 2, 5);
    Learner l("cv::ml::SVM");
    auto direct = cv::ml::SVM::create();
    Proxies p;
    const cv::Mat noColumns(1, 0, CV_32F);
    HArray s = p.in(samples), r = p.in(labels), layout = i64(cv::ml::ROW_SAMPLE), empty = p.in(noColumns);
    ASSERT_EQ(intOf(l(kTrainOnArrays, {&s, &layout, &r})), 1);
    ASSERT_TRUE(direct->train(samples, cv::ml::ROW_SAMPLE, labels));
    expectSameMachine(l, *direct, queries);
    EXPECT_EQ(l(kPredict, {&empty}).errorCalls, 1);
}

TEST_F(Svm, KernelHandlesAreTheKernelsAlone) {
    const HArray ptr = one(call("A/cv::Ptr<cv::ml::SVM::Kernel>", {}));
    const HArray kernel = one(call(basePtrKey("cv::ml::SVM::Kernel"), {&ptr}));
    EXPECT_EQ(readHandle(kernel), (testhost::HandleFields{0, kKernel, 0, kKernel + 1}));
    expectError(call("MF/cv::ml::SVM::Kernel/getType#[int]", {&kernel}), kInterface, errors::kNullObject);
    // The algorithm base accepts a kernel handle: its null object is the refusal.
    expectError(call("MF/cv::Algorithm/empty#[bool]", {&kernel}), kInterface, errors::kNullObject);
    Learner svm("cv::ml::SVM");
    expectError(call("MF/cv::ml::SVM::Kernel/getType#[int]", {&svm.object}), kInterface, kAccessViolation);
    expectSilent(call("MF/cv::ml::SVM::Kernel/getType#[int]", {}));
    expectSilent(call("MF/cv::ml::SVM::Kernel/getType#[int]", {&kernel, &kernel}));
    expectSilent(call("D/cv::ml::SVM::Kernel", {&kernel}));
    release(ptrOf("cv::ml::SVM::Kernel"), ptr);
}

// The machine's solver stops once its working set's gap is below the
// criteria's epsilon, or after the criteria's count: criteria of an epsilon
// alone leave it INT_MAX iterations, and a NaN epsilon (which the library
// keeps, where it raises smaller ones to DBL_EPSILON) is never met. Refused
// through every training key (the model base's and automatic training's);
// NaN with a count, and epsilons the library raises or meets, train as the
// library does. The direct call's hang is shown under a time limit a
// hundred times its normal time.
TEST_F(Svm, TrainingNeedsCriteriaItsSolverCanMeet) {
    const cv::Mat samples = blobSamples(30, 2), labels = blobLabels(30), queries = blobSamples(6, 2, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto criteria = [](Learner& l, int type, int count, double eps) { setCriteria(l, "cv::ml::SVM", type, count, eps); };
    EXPECT_TRUE(outcomes::hangsTheProcess([&] {
        auto direct = cv::ml::SVM::create();
        direct->setTermCriteria(cv::TermCriteria(cv::TermCriteria::EPS, 0, nan));
        direct->train(samples, cv::ml::ROW_SAMPLE, labels);
    }, 5));
    HArray layout = i64(cv::ml::ROW_SAMPLE), folds = i64(2);
    for (int form = 0; form < 4; ++form) {
        SCOPED_TRACE(form);
        expectGuarded([&] {
            Learner l("cv::ml::SVM");
            criteria(l, cv::TermCriteria::EPS, 0, nan);
            Data d(samples, labels);
            Proxies p;
            HArray s = p.in(samples), r = p.in(labels);
            return form == 0   ? l(kTrainOnData, {&d.ptr})
                   : form == 1 ? l(kTrainOnArrays, {&s, &layout, &r})
                   : form == 2 ? l(kTrainAutoData, {&d.ptr, &folds})
                               : l(kTrainAutoArrays, {&s, &layout, &r, &folds});
        });
    }
    for (const auto& [type, count, eps] : std::vector<std::tuple<int, int, double>>{
             {cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 50, nan}, {cv::TermCriteria::EPS, 0, -1}, {cv::TermCriteria::EPS, 0, 1e-3}}) {
        SCOPED_TRACE(testing::Message() << type << " " << count << " " << eps);
        Learner l("cv::ml::SVM");
        criteria(l, type, count, eps);
        auto direct = cv::ml::SVM::create();
        direct->setTermCriteria(cv::TermCriteria(type, count, eps));
        Data d(samples, labels);
        EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
        ASSERT_TRUE(direct->train(d.shared()));
        expectSameMachine(l, *direct, queries);
    }
}


// ---- saved machines -------------------------------------------------------------------

const char* const kLoadMachine = "MF/static/cv::ml::SVM/load@[std::string]ConstRef#[cv::Ptr<cv::ml::SVM>]";

// The smallest documents of a machine: two classes of one variable, each of
// one support vector, with its one decision function; the same vectors
// describing one class; and three classes, whose second function a case
// gives (of a count and lists), and the third's weights.
const std::string kTwoClasses = R"(%YAML:1.0
---
opencv_ml_svm:
   svmType: C_SVC
   kernel: { type: RBF, gamma: 1. }
   C: 1.
   var_count: 1
   class_count: 2
   class_labels: { rows: 2, cols: 1, dt: i, data: [ 3, 5 ] }
   sv_total: 2
   support_vectors: [ [ 0. ], [ 1. ] ]
   decision_functions:
      - { sv_count: 2, rho: 0.25, alpha: [ 1., -1. ], index: [ 0, 1 ] }
)";
const std::string kOneClass = R"(%YAML:1.0
---
opencv_ml_svm:
   svmType: ONE_CLASS
   kernel: { type: RBF, gamma: 1. }
   nu: 0.5
   var_count: 1
   sv_total: 2
   support_vectors: [ [ 0. ], [ 1. ] ]
   decision_functions:
      - { sv_count: 2, rho: 0.25, alpha: [ 0.5, 0.5 ] }
)";
std::string threeClasses(const std::string& second, const std::string& thirdWeights = "[ 1. ]") {
    return R"(%YAML:1.0
---
opencv_ml_svm:
   svmType: C_SVC
   kernel: { type: RBF, gamma: 1. }
   C: 1.
   var_count: 1
   class_count: 3
   class_labels: { rows: 3, cols: 1, dt: i, data: [ 3, 5, 7 ] }
   sv_total: 2
   support_vectors: [ [ 0. ], [ 1. ] ]
   decision_functions:
      - { sv_count: 2, rho: 0., alpha: [ 1., -1. ], index: [ 0, 1 ] }
      - )" +
           second + R"(
      - { sv_count: 1, rho: 0., alpha: )" +
           thirdWeights + R"(, index: [ 1 ] }
)";
}
// Two classes of `vectors` support vectors (of one variable), all used by
// the one function, whose last index is `last`: a prediction's buffer of the
// kernel values and the votes past 264 floats is an array of its own.
std::string manyVectors(int vectors, const std::string& last) {
    std::string text = edited(kTwoClasses, "sv_total: 2", "sv_total: " + std::to_string(vectors)), list, alpha, index;
    for (int i = 0; i < vectors; ++i) {
        list += std::string(i ? ", " : "") + "[ " + std::to_string(static_cast<double>(i) / vectors) + " ]";
        alpha += std::string(i ? ", " : "") + (i % 2 ? "-1." : "1.");
        index += std::string(i ? ", " : "") + (i + 1 < vectors ? std::to_string(i) : last);
    }
    text = edited(text, "[ [ 0. ], [ 1. ] ]", "[ " + list + " ]");
    return edited(text, "sv_count: 2, rho: 0.25, alpha: [ 1., -1. ], index: [ 0, 1 ]",
                  "sv_count: " + std::to_string(vectors) + ", rho: 0.25, alpha: [ " + alpha + " ], index: [ " + index + " ]");
}
// 262 vectors and the votes of two classes: a buffer of 268 floats, whose end
// a fenced array places at a guard page.
constexpr int kManyVectors = 262;

// A linear machine of the two classes that folds its function on reading.
const std::string kFolding = edited(edited(kTwoClasses, "{ type: RBF, gamma: 1. }", "{ type: LINEAR }"), "   sv_total: 2",
                                    "   optimize_linear: 1\n   sv_total: 2");

// A machine read from a document used once: predicted on a sample of its
// width, with results.
void predictOnce(const cv::ml::SVM& m) {
    const cv::Mat sample(1, m.getVarCount(), CV_32F, cv::Scalar(0.5));
    cv::Mat results;
    m.predict(sample, results);
}

// Saved machines whose counts, indices and labels contradict each other: the
// library reads them without a check and then (or already in the read)
// reads or writes past what it holds. Each is refused through the static load
// and through a read into a fresh machine, which stays as it was; the direct
// load and first use end the process, for certain (indices gigabytes away,
// a division by the columns of no labels, and past matrices, arrays and the
// model's own small blocks, each fenced).
TEST_F(Svm, MachinesWhoseSavedCountsContradictEachOtherAreRefused) {
    using outcomes::End;
    struct Case {
        const char* what;
        std::string text;
        End direct;
        std::string reason;  // of the refusal, after its word
    };
    const auto outside = [](long long index, const std::string& of) {
        return "the support vector index " + std::to_string(index) + " in decision function 0 is outside the " + of;
    };
    const std::string buffer = "8 values of the prediction's buffer";
    const std::vector<Case> cases = {
        {"an index of 1e10 (rounded to INT_MIN)", edited(kTwoClasses, "index: [ 0, 1 ]", "index: [ 0, 1e10 ]"),
         End::DiesFarAway, outside(INT_MIN, buffer)},
        {"an index of -10^9", edited(kTwoClasses, "index: [ 0, 1 ]", "index: [ -1000000000, 1 ]"), End::DiesFarAway,
         outside(-1000000000, buffer)},
        {"an index of INT_MIN", edited(kTwoClasses, "index: [ 0, 1 ]", "index: [ 0, -2147483648 ]"), End::DiesFarAway,
         outside(INT_MIN, buffer)},
        {"a negative count, written past the lists", threeClasses("{ sv_count: -1, rho: 0., alpha: [ 1. ], index: [ 0 ] }"),
         End::Dies,
         "the sv_count -1 of decision function 1 shrinks its lists of weights and indices below the function's offset 2, "
         "past which the read writes its lists"},
        {"no weights for the support vectors", edited(kOneClass, "sv_count: 2", "sv_count: 0"), End::Dies,
         "the decision functions hold 0 weights for the 2 support vectors that every function of the machine uses"},
        {"a classifier without labels", edited(kOneClass, "ONE_CLASS", "NU_SVC"), End::Dies,
         "the NU_SVC machine has no class_labels, which its prediction answers with"},
        {"labels of a byte", edited(kTwoClasses, "dt: i", "dt: u"), End::Dies,
         "the class_labels of 1-byte elements are read as ints by the prediction"},
        {"labels of signed bytes", edited(kTwoClasses, "dt: i", "dt: c"), End::Dies,
         "the class_labels of 1-byte elements are read as ints by the prediction"},
        {"labels of 16-bit ints, the second winning", edited(kTwoClasses, "dt: i", "dt: s"), End::Dies,
         "the class_labels of 2-byte elements are read as ints by the prediction"},
        {"three labels for one function", edited(edited(kTwoClasses, "class_count: 2", "class_count: 1"),
                                                  "{ rows: 2, cols: 1, dt: i, data: [ 3, 5 ] }",
                                                  "{ rows: 3, cols: 1, dt: i, data: [ 3, 5, 7 ] }"),
         End::Dies, "3 class labels vote through 3 decision functions, past the 1 the document holds"},
        {"a fold through an index past the vectors", edited(kFolding, "index: [ 0, 1 ]", "index: [ 0, 2 ]"), End::Dies,
         outside(2, "2 support vectors the read folds")},
        {"an index one past the prediction's buffer", manyVectors(kManyVectors, std::to_string(kManyVectors + 6)), End::Dies,
         outside(kManyVectors + 6, std::to_string(kManyVectors + 6) + " values of the prediction's buffer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Document d(c.text);
        const std::string refusal = kInvalidArgument + std::string(": ") + c.reason;
        EXPECT_TRUE(outcomes::endsAs(outcomes::directEnd([&] { predictOnce(*cv::ml::SVM::load(d.file.path)); }),
                                     c.direct));
        expectGuarded(
            [&] {
                HArray path = d.path();
                return call(kLoadMachine, {&path});
            },
            refusal);
        expectGuarded(
            [&] {
                Learner l("cv::ml::SVM");
                const testhost::CallResult r = d.readInto(l.object);
                EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isTrained#[bool]")), 0);
                return r;
            },
            refusal);
    }
}

// Their neighbours are read as the library reads them: the machine of each
// (loaded, and read into a fresh machine) decides as the library's does, bit
// for bit, or the key reports the library's own error.
TEST_F(Svm, MachinesOfConsistentSavedCountsReadAsTheLibraryReadsThem) {
    const cv::Mat queries = (cv::Mat_<float>(4, 1) << -1, 0.25, 0.5, 2);
    const std::vector<std::string> texts = {
        kTwoClasses,
        edited(kTwoClasses, "index: [ 0, 1 ]", "index: [ 1, 1 ]"),       // indices within the vectors
        edited(kTwoClasses, "index: [ 0, 1 ]", "index: [ 0, 2 ]"),       // and within the prediction's buffer: a vote
        manyVectors(kManyVectors, std::to_string(kManyVectors)),
        edited(kTwoClasses, "dt: i", "dt: f"),                            // labels of four bytes, read as ints
        edited(kTwoClasses, "dt: i", "dt: d"),                            // of eight bytes, read as ints
        edited(kTwoClasses, "dt: i, data: [ 3, 5 ]", "dt: \"2s\", data: [ 3, 0, 5, 0 ]"),  // pairs of 16 bits, the ints 3, 5
        edited(kTwoClasses, "class_count: 2", "class_count: 1"),          // one function of every vector
        edited(kOneClass, "sv_count: 2", "sv_count: 3"),                  // more weights than the list holds: its error
        edited(kOneClass, "sv_count: 2, rho: 0.25, alpha: [ 0.5, 0.5 ]", "sv_count: 3, rho: 0.25, alpha: [ 0.5, 0.5, 1. ]"),
        kOneClass,
        threeClasses("{ sv_count: 1, rho: 0., alpha: [ 1. ], index: [ 0 ] }"),
        threeClasses("{ sv_count: -3, rho: 0., alpha: [ 1. ], index: [ 0 ] }"),  // a resize past the vectors' maximum: its error
        threeClasses("{ sv_count: -1, rho: 0., alpha: [], index: [] }"),            // a shrink writing nothing
        threeClasses("{ sv_count: -1, rho: 0., alpha: [], index: [] }", "[ x ]"),  // a shrink, then the read's error
        kFolding,                                                         // folded into one vector
        edited(kTwoClasses, "index: [ 0, 1 ]", "index: [ 0, 1e10 ]") + "   svm_type: EPS_SVR\n   p: 0.5\n",  // indices unused
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Document d(text);
        HArray path = d.path();
        const std::string error = checks::opencvError([&] { cv::ml::SVM::load(d.file.path); });
        if (!error.empty()) {
            expectError(call(kLoadMachine, {&path}), kStd, error);
            Learner l("cv::ml::SVM");
            expectError(d.readInto(l.object), kStd, error);
            continue;
        }
        const cv::Ptr<cv::ml::SVM> direct = cv::ml::SVM::load(d.file.path);
        Learner loaded("cv::ml::SVM", one(call(kLoadMachine, {&path})));
        expectSameMachine(loaded, *direct, queries);
        Learner read("cv::ml::SVM");
        expectSilent(d.readInto(read.object));
        expectSameMachine(read, *direct, queries);
    }
}

// A read that stops with the library's own error once it has taken the
// support vectors (here at a weight that is not a number) leaves a machine
// without its decision functions, which predicts and computes errors through
// them: the key reports the library's error and leaves the machine cleared,
// whose predictions and errors are refused as those of a machine without
// support vectors are. The direct read leaves it to die.
TEST_F(Svm, MachinesWhoseReadFailsAreLeftCleared) {
    const Document d(edited(kTwoClasses, "alpha: [ 1., -1. ]", "alpha: [ 1., x ]"));
    const std::string error = checks::opencvError([&] { d.readDirectly(*cv::ml::SVM::create()); });
    ASSERT_FALSE(error.empty());
    const cv::Mat samples = (cv::Mat_<float>(2, 1) << 0.25, 0.75), labels = (cv::Mat_<int>(2, 1) << 3, 5);
    const auto readFailed = [&] {
        auto m = cv::ml::SVM::create();
        try {
            d.readDirectly(*m);
        } catch (const cv::Exception&) {
        }
        return m;
    };
    EXPECT_TRUE(outcomes::ends(outcomes::directEnd([&] { predictOnce(*readFailed()); })));
    EXPECT_TRUE(outcomes::ends(outcomes::directEnd([&] {
        readFailed()->calcError(cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, labels), false, cv::noArray());
    })));
    const auto failedRead = [&](Learner& l) {
        expectError(d.readInto(l.object), kStd, error);
        EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isTrained#[bool]")), 0);
        EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/getVarCount#[int]")), readFailed()->getVarCount());
    };
    expectGuarded([&] {
        Learner l("cv::ml::SVM");
        failedRead(l);
        Proxies p;
        cv::Mat results;
        const cv::Mat sample = samples.row(0).clone();
        HArray s = p.in(sample), r = p.out(results);
        return l(kPredict, {&s, &r});
    });
    expectGuarded([&] {
        Learner l("cv::ml::SVM");
        failedRead(l);
        Data data(samples, labels);
        Proxies p;
        cv::Mat responses;
        HArray no = i64(0), r = p.out(responses);
        return l(kCalcError, {&data.ptr, &no, &r});
    });
}

}  // namespace QX_UNIT
}  // namespace
