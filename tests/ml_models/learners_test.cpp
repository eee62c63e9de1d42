// The model base and the stochastic-gradient, logistic-regression, normal
// Bayes and nearest-neighbour learners, trained and used through the keys and
// compared with the same learners trained directly on the same data.
#include <climits>
#include <limits>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/ml.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mlt;

using Learners = MlTest;

// Trains the learner behind `l` through a key (on training data or on the
// arrays) and `direct` the same way, from the same generator state.
template <typename T>
void trainBoth(const Learner& l, const cv::Ptr<T>& direct, const cv::Mat& samples, const cv::Mat& responses, bool onArrays) {
    cv::theRNG().state = 0x5eed;
    if (onArrays) {
        Proxies p;
        HArray s = p.in(samples), r = p.in(responses), layout = i64(cv::ml::ROW_SAMPLE);
        EXPECT_EQ(intOf(l(kTrainOnArrays, {&s, &layout, &r})), 1);
    } else {
        Data d(samples, responses);
        EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
    }
    cv::theRNG().state = 0x5eed;
    ASSERT_TRUE(direct->train(cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses)));
}

// predict through the model base with 2, 3 and 4 inputs, against the library.
void expectSamePredictions(const Learner& l, const cv::ml::StatModel& direct, const cv::Mat& queries,
                           const std::string& key = kPredict) {
    Proxies p;
    // Without a results array the learners predict one sample.
    // (nearest neighbours not even that: the library's error is reported).
    const cv::Mat first = queries.row(0).clone();
    HArray q = p.in(queries), q1 = p.in(first);
    const testhost::CallResult alone = l(key, {&q1});
    try {
        const float expected = direct.predict(first);
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(alone)), expected));
    } catch (const cv::Exception& e) {
        expectError(alone, kStd, e.err);
    }
    cv::Mat results, expected;
    HArray r = p.out(results), raw = i64(cv::ml::StatModel::RAW_OUTPUT);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(key, {&q, &r}))), direct.predict(queries, expected)));
    EXPECT_TRUE(sameMat(results, expected));
    cv::Mat rawResults, rawExpected;
    HArray rr = p.out(rawResults);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(key, {&q, &rr, &raw}))),
                         direct.predict(queries, rawExpected, cv::ml::StatModel::RAW_OUTPUT)));
    EXPECT_TRUE(sameMat(rawResults, rawExpected));
    expectSilent(l(key, {}));
    expectSilent(l(key, {&q, &r, &raw, &raw}));
}


TEST_F(Learners, StochasticGradientMachinesLearnAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(40, 3), responses = blobLabels(40), queries = blobSamples(6, 3, 99);
    for (bool onArrays : {false, true}) {
        SCOPED_TRACE(onArrays);
        Learner l("cv::ml::SVMSGD");
        auto direct = cv::ml::SVMSGD::create();
        trainBoth(l, direct, samples, responses, onArrays);
        EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::SVMSGD/getWeights#[cv::Mat]")), direct->getWeights()));
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l("MF/cv::ml::SVMSGD/getShift#[float]"))), direct->getShift()));
        expectSamePredictions(l, *direct, queries);
        EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/getVarCount#[int]")), direct->getVarCount());
        EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isTrained#[bool]")), 1);
        EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isClassifier#[bool]")), direct->isClassifier() ? 1 : 0);
        EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/empty#[bool]")), direct->empty() ? 1 : 0);
    }
    // setOptimalParameters: (ASGD, SOFT_MARGIN) by default, then as given.
    Learner l("cv::ml::SVMSGD");
    HArray sgd = i64(cv::ml::SVMSGD::SGD), hard = i64(cv::ml::SVMSGD::HARD_MARGIN);
    const char* const optimal = "MF/cv::ml::SVMSGD/setOptimalParameters@[int],[int]#[void]";
    auto direct = cv::ml::SVMSGD::create();
    for (int n = 0; n <= 2; ++n) {
        std::vector<const HArray*> in = {&sgd, &hard};
        in.resize(static_cast<std::size_t>(n));
        expectSilent(l(optimal, in));
        if (n == 0) direct->setOptimalParameters();
        if (n == 1) direct->setOptimalParameters(cv::ml::SVMSGD::SGD);
        if (n == 2) direct->setOptimalParameters(cv::ml::SVMSGD::SGD, cv::ml::SVMSGD::HARD_MARGIN);
        EXPECT_EQ(intOf(l("MF/cv::ml::SVMSGD/getSvmsgdType#[int]")), direct->getSvmsgdType());
        EXPECT_EQ(intOf(l("MF/cv::ml::SVMSGD/getMarginType#[int]")), direct->getMarginType());
        EXPECT_EQ(realOf(l("MF/cv::ml::SVMSGD/getMarginRegularization#[float]")),
                  static_cast<double>(direct->getMarginRegularization()));
        EXPECT_EQ(realOf(l("MF/cv::ml::SVMSGD/getInitialStepSize#[float]")), static_cast<double>(direct->getInitialStepSize()));
    }
    expectSilent(l(optimal, {&sgd, &hard, &hard}));
}

TEST_F(Learners, LogisticRegressionLearnsAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(30, 2), responses = floatLabels(30), queries = blobSamples(5, 2, 3);
    for (bool onArrays : {false, true}) {
        SCOPED_TRACE(onArrays);
        Learner l("cv::ml::LogisticRegression");
        auto direct = cv::ml::LogisticRegression::create();
        HArray rate = f64(0.01), iterations = i64(50), miniBatch = i64(cv::ml::LogisticRegression::MINI_BATCH), batch = i64(7);
        expectSilent(l("MF/cv::ml::LogisticRegression/setLearningRate@[double]#[void]", {&rate}));
        expectSilent(l("MF/cv::ml::LogisticRegression/setIterations@[int]#[void]", {&iterations}));
        expectSilent(l("MF/cv::ml::LogisticRegression/setTrainMethod@[int]#[void]", {&miniBatch}));
        expectSilent(l("MF/cv::ml::LogisticRegression/setMiniBatchSize@[int]#[void]", {&batch}));
        direct->setLearningRate(0.01);
        direct->setIterations(50);
        direct->setTrainMethod(cv::ml::LogisticRegression::MINI_BATCH);
        direct->setMiniBatchSize(7);
        trainBoth(l, direct, samples, responses, onArrays);
        EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::LogisticRegression/get_learnt_thetas#[cv::Mat]")), direct->get_learnt_thetas()));
        expectSamePredictions(l, *direct, queries);
        expectSamePredictions(l, *direct, queries,
                              "MF/cv::ml::LogisticRegression/predict@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[float]");
    }
    // The criteria are taken by value: later changes of the host's object are not seen.
    Learner l("cv::ml::LogisticRegression");
    made::Pool o;
    auto [hc, criteria] = o.variable(cv::TermCriteria(cv::TermCriteria::COUNT, 17, 0.5));
    expectSilent(l("MF/cv::ml::LogisticRegression/setTermCriteria@[cv::TermCriteria]#[void]", {&hc}));
    criteria.maxCount = 99;
    const HArray got = one(l("MF/cv::ml::LogisticRegression/getTermCriteria#[cv::TermCriteria]"));
    const HArray again = one(l("MF/cv::ml::LogisticRegression/getTermCriteria#[cv::TermCriteria]"));
    EXPECT_NE(readHandle(got).address, readHandle(again).address);
    EXPECT_EQ(objectOf<cv::TermCriteria>(got).maxCount, 17);
    EXPECT_EQ(objectOf<cv::TermCriteria>(got).epsilon, 0.5);
    release("cv::TermCriteria", got);
    release("cv::TermCriteria", again);
}

TEST_F(Learners, NormalBayesClassifiesAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(30, 3), responses = blobLabels(30), queries = blobSamples(7, 3, 5);
    for (bool onArrays : {false, true}) {
        SCOPED_TRACE(onArrays);
        Learner l("cv::ml::NormalBayesClassifier");
        auto direct = cv::ml::NormalBayesClassifier::create();
        trainBoth(l, direct, samples, responses, onArrays);
        expectSamePredictions(l, *direct, queries);
        Proxies p;
        cv::Mat out, probs, expectedOut, expectedProbs;
        HArray q = p.in(queries), ho = p.out(out), hp = p.io(probs), raw = i64(cv::ml::StatModel::RAW_OUTPUT);
        const char* const key =
            "MF/cv::ml::NormalBayesClassifier/predictProb@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]"
            "ConstRef,[int]#[float]";
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(key, {&q, &ho, &hp}))), direct->predictProb(queries, expectedOut, expectedProbs)));
        EXPECT_TRUE(sameMat(out, expectedOut));
        EXPECT_TRUE(sameMat(probs, expectedProbs));
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(key, {&q, &ho, &hp, &raw}))),
                             direct->predictProb(queries, expectedOut, expectedProbs, cv::ml::StatModel::RAW_OUTPUT)));
        EXPECT_TRUE(sameMat(out, expectedOut));
        expectSilent(l(key, {&q, &ho}));
        expectSilent(l(key, {&q, &ho, &hp, &raw, &raw}));
        HArray inputAsOutput = p.in(out);
        expectError(l(key, {&q, &inputAsOutput, &hp}), kInterface, kAccessViolation);
    }
}

TEST_F(Learners, NearestNeighboursFindAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(30, 3), responses = blobLabels(30), queries = blobSamples(5, 3, 11);
    const char* const key =
        "MF/cv::ml::KNearest/findNearest@[cv::_InputArray]ConstRef,[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,"
        "[cv::_OutputArray]ConstRef#[float]";
    for (int algorithm : {cv::ml::KNearest::BRUTE_FORCE, cv::ml::KNearest::KDTREE}) {
        SCOPED_TRACE(algorithm);
        Learner l("cv::ml::KNearest");
        auto direct = cv::ml::KNearest::create();
        HArray a = i64(algorithm), k = i64(5);
        expectSilent(l("MF/cv::ml::KNearest/setAlgorithmType@[int]#[void]", {&a}));
        expectSilent(l("MF/cv::ml::KNearest/setDefaultK@[int]#[void]", {&k}));
        direct->setAlgorithmType(algorithm);
        direct->setDefaultK(5);
        trainBoth(l, direct, samples, responses, algorithm == cv::ml::KNearest::KDTREE);
        expectSamePredictions(l, *direct, queries);
        Proxies p;
        cv::Mat results, neighbours, dist, er, en, ed;
        HArray q = p.in(queries), k3 = i64(3), hr = p.out(results), hn = p.out(neighbours), hd = p.out(dist);
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(key, {&q, &k3, &hr}))), direct->findNearest(queries, 3, er)));
        EXPECT_TRUE(sameMat(results, er));
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(key, {&q, &k3, &hr, &hn}))), direct->findNearest(queries, 3, er, en)));
        EXPECT_TRUE(sameMat(neighbours, en));
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(key, {&q, &k3, &hr, &hn, &hd}))), direct->findNearest(queries, 3, er, en, ed)));
        EXPECT_TRUE(sameMat(dist, ed));
        expectSilent(l(key, {&q, &k3}));
        expectSilent(l(key, {&q, &k3, &hr, &hn, &hd, &hd}));
        // The library's own errors: a width of another model, k of 0.
        const cv::Mat narrow = blobSamples(2, 2);
        HArray hnarrow = p.in(narrow), zero = i64(0);
        expectError(l(key, {&hnarrow, &k3, &hr}), kStd, "");
        expectError(l(key, {&q, &zero, &hr}), kStd, "");
    }
    // Untrained: the library refuses.
    Learner untrained("cv::ml::KNearest");
    Proxies p;
    cv::Mat results;
    HArray q = p.in(queries), k = i64(3), hr = p.out(results);
    expectError(untrained(key, {&q, &k, &hr}), kStd, "");
}

// The parameters of the four learners: what a setter stores reads back as the
// library keeps it (integers to 32 bits, floats to single precision, any
// non-zero Boolean as 1).
TEST_F(Learners, ParametersCrossInTheirTypes) {
    struct Case {
        const char* cls;
        const char* name;
        char type;  // i int, b bool, f float, d double
        double value, expected;
    };
    const std::vector<Case> cases = {
        {"cv::ml::SVMSGD", "SvmsgdType", 'i', 0, 0},
        {"cv::ml::SVMSGD", "MarginType", 'i', 4294967297.0, 1},
        {"cv::ml::SVMSGD", "MarginRegularization", 'f', 0.1, 0.10000000149011612},
        {"cv::ml::SVMSGD", "InitialStepSize", 'f', 0.5, 0.5},
        {"cv::ml::SVMSGD", "StepDecreasingPower", 'f', 0.3, static_cast<double>(0.3f)},
        {"cv::ml::LogisticRegression", "LearningRate", 'd', 0.1, 0.1},
        {"cv::ml::LogisticRegression", "Iterations", 'i', 77, 77},
        {"cv::ml::LogisticRegression", "Regularization", 'i', cv::ml::LogisticRegression::REG_L1, cv::ml::LogisticRegression::REG_L1},
        {"cv::ml::LogisticRegression", "TrainMethod", 'i', 1, 1},
        {"cv::ml::LogisticRegression", "MiniBatchSize", 'i', 2147483648.0, INT_MIN},
        {"cv::ml::KNearest", "DefaultK", 'i', 4294967301.0, 5},
        {"cv::ml::KNearest", "IsClassifier", 'b', 2, 1},
        {"cv::ml::KNearest", "Emax", 'i', 9, 9},
        {"cv::ml::KNearest", "AlgorithmType", 'i', 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.name);
        Learner l(c.cls);
        const std::string t = c.type == 'i' ? "int" : c.type == 'b' ? "bool" : c.type == 'f' ? "float" : "double";
        HArray v = c.type == 'i' || c.type == 'b' ? i64(static_cast<long long>(c.value)) : f64(c.value);
        const std::string prefix = "MF/" + std::string(c.cls) + "/";
        expectSilent(l(prefix + "set" + c.name + "@[" + t + "]#[void]", {&v}));
        const HArray r = one(l(prefix + "get" + c.name + "#[" + t + "]"));
        if (c.type == 'i' || c.type == 'b') EXPECT_EQ(r.scalarValue<long long>(), static_cast<long long>(c.expected));
        else EXPECT_EQ(r.scalarValue<double>(), c.expected);
        expectSilent(l(prefix + "get" + c.name + "#[" + t + "]", {&v}));
        expectSilent(l(prefix + "set" + c.name + "@[" + t + "]#[void]"));
        HArray wrong = c.type == 'i' || c.type == 'b' ? f64(1) : i64(1);
        expectError(l(prefix + "set" + c.name + "@[" + t + "]#[void]", {&wrong}), kHostError, "Can't convert");
    }
}

// Every learner's handle is a model for the model base and an algorithm for
// the algorithm base; each learner's own keys take its handle alone.
TEST_F(Learners, HandlesAreAcceptedByTheirClassesAndBasesOnly) {
    const std::vector<std::pair<const char*, const char*>> own = {
        {"cv::ml::SVM", "MF/cv::ml::SVM/getC#[double]"},
        {"cv::ml::SVMSGD", "MF/cv::ml::SVMSGD/getShift#[float]"},
        {"cv::ml::NormalBayesClassifier", nullptr},
        {"cv::ml::LogisticRegression", "MF/cv::ml::LogisticRegression/getIterations#[int]"},
        {"cv::ml::KNearest", "MF/cv::ml::KNearest/getDefaultK#[int]"},
        {"cv::ml::EM", "MF/cv::ml::EM/getClustersNumber#[int]"},
        {"cv::ml::Boost", "MF/cv::ml::Boost/getWeakCount#[int]"},
        {"cv::ml::DTrees", "MF/cv::ml::DTrees/getMaxDepth#[int]"},
        {"cv::ml::RTrees", "MF/cv::ml::RTrees/getActiveVarCount#[int]"},
        {"cv::ml::ANN_MLP", "MF/cv::ml::ANN_MLP/getTrainMethod#[int]"},
    };
    for (const auto& [cls, ownKey] : own) {
        SCOPED_TRACE(cls);
        Learner l(cls);
        EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isTrained#[bool]")), 0);
        EXPECT_EQ(one(l("MF/cv::Algorithm/getDefaultName#[std::string]")).string(), objectOf<cv::Algorithm>(l.object).getDefaultName());
        expectSilent(l("D/cv::ml::StatModel"));
        expectSilent(l("D/" + std::string(cls)));
        const std::uint32_t id = readHandle(l.object).classID;
        HArray forged = makeHandle({readHandle(l.object).address, id, 0x1000, id});
        expectError(call("D/" + std::string(cls), {&forged}), kInterface, kAccessViolation);
        EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isTrained#[bool]")), 0);
        const bool tree = std::string(cls) == "cv::ml::Boost" || std::string(cls) == "cv::ml::RTrees";
        for (const auto& [other, otherKey] : own) {
            if (!otherKey) continue;
            const bool accepted = other == std::string(cls) || (tree && std::string(other) == "cv::ml::DTrees");
            const testhost::CallResult r = l(otherKey);
            if (accepted) EXPECT_TRUE(r.ok()) << otherKey;
            else
                expectError(r, kInterface, kAccessViolation);
        }
        // The shared pointer's handle is not the learner's.
        expectError(call("MF/cv::ml::StatModel/isTrained#[bool]", {&l.ptr}), kInterface, kAccessViolation);
    }
    // Handles the model base refuses, and a null model.
    for (std::uint32_t id :
         {classid::of<cv::ml::TrainData>, classid::of<cv::ml::ParamGrid>, classid::of<cv::ml::SVM::Kernel>,
          classid::of<cv::ml::StatModel> + 1, classid::of<cv::ml::DTrees::Node>, classid::of<cv::ml::DTrees::Split>,
          classid::of<cv::Mat>}) {
        HArray h = makeHandle({0x1000, id, 0, id + 1});
        expectError(call("MF/cv::ml::StatModel/getVarCount#[int]", {&h}), kInterface, kAccessViolation);
    }
    HArray null = makeHandle({0, classid::of<cv::ml::StatModel> + 1, 0, 0});
    expectError(call("MF/cv::ml::StatModel/getVarCount#[int]", {&null}), kInterface, errors::kNullObject);
    HArray holder = makeHandle({0x1000, classid::of<cv::ml::StatModel>, 0x2000, classid::of<cv::ml::StatModel>});
    expectError(call("D/cv::ml::StatModel", {&holder}), kInterface, kAccessViolation);
    // The training-data object is not the training data's shared pointer.
    Learner l("cv::ml::KNearest");
    Data d(blobSamples(10, 2), blobLabels(10));
    expectError(l(kTrainOnData, {&d.object}), kInterface, kAccessViolation);
    HArray flags = i64(0), extra = i64(0);
    expectSilent(l(kTrainOnData, {}));
    expectSilent(l(kTrainOnData, {&d.ptr, &flags, &extra}));
    Proxies p;
    cv::Mat r;
    HArray out = p.out(r), test = i64(2);
    expectSilent(l(kCalcError, {&d.ptr, &test}));
    expectSilent(l(kTrainOnArrays, {&d.ptr, &flags}));
}

TEST_F(Learners, ErrorsOnTrainingDataAreTheLibrarys) {
    const cv::Mat samples = blobSamples(24, 3), responses = blobLabels(24);
    Learner l("cv::ml::NormalBayesClassifier");
    auto direct = cv::ml::NormalBayesClassifier::create();
    Data d(samples, responses);
    HArray eighteen = i64(18), no = i64(0);
    expectSilent(call("MF/cv::ml::TrainData/setTrainTestSplit@[int],[bool]#[void]", {&d.object, &eighteen, &no}));
    EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
    ASSERT_TRUE(direct->train(d.shared()));
    for (long long test : {0, 2}) {
        Proxies p;
        cv::Mat resp, expected;
        HArray t = i64(test), hr = p.out(resp);
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kCalcError, {&d.ptr, &t, &hr}))), direct->calcError(d.shared(), test != 0, expected)));
        EXPECT_TRUE(sameMat(resp, expected));
    }
    // Untrained or empty: the library's own errors.
    Learner fresh("cv::ml::NormalBayesClassifier");
    Proxies p;
    cv::Mat resp;
    HArray hr = p.out(resp), t = i64(0);
    expectError(fresh(kCalcError, {&d.ptr, &t, &hr}), kStd, "");
    const HArray emptyData = one(call("A/cv::Ptr<cv::ml::TrainData>", {}));
    expectError(fresh(kTrainOnData, {&emptyData}), kStd, "");
    expectError(fresh(kCalcError, {&emptyData, &t, &hr}), kStd, "");
    release("cv::Ptr<cv::ml::TrainData>", emptyData);
}

// Models saved through the algorithm base load back through each learner's
// own load key, with and without a node name, and predict as before.
TEST_F(Learners, SavedModelsLoadBack) {
    const cv::Mat samples = blobSamples(30, 3), queries = blobSamples(6, 3, 21);
    struct Case {
        const char* cls;
        bool floatResponses, nodeName;
    };
    for (const Case& c : std::vector<Case>{{"cv::ml::SVMSGD", false, true},
                                           {"cv::ml::LogisticRegression", true, true},
                                           {"cv::ml::NormalBayesClassifier", false, true},
                                           {"cv::ml::KNearest", false, false}}) {
        SCOPED_TRACE(c.cls);
        Learner l(c.cls);
        const cv::Mat responses = c.floatResponses ? floatLabels(30) : blobLabels(30);
        Data d(samples, responses);
        cv::theRNG().state = 77;
        ASSERT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
        TempFile file(std::string(c.cls).substr(8) + ".yml");
        HArray path = file.str();
        expectSilent(l(kSave, {&path}));
        const std::string load = std::string("MF/static/") + c.cls + "/load@[std::string]ConstRef" +
                                 (c.nodeName ? ",[std::string]ConstRef" : "") + "#[cv::Ptr<" + c.cls + ">]";
        Learner loaded(c.cls, one(call(load, {&path})));
        const std::string cls = c.cls;
        const auto loadDirect = [&](const std::string& at) {
            return cls == "cv::ml::SVMSGD"                  ? cv::Ptr<cv::ml::StatModel>(cv::ml::SVMSGD::load(at))
                   : cls == "cv::ml::LogisticRegression"    ? cv::Ptr<cv::ml::StatModel>(cv::ml::LogisticRegression::load(at))
                   : cls == "cv::ml::NormalBayesClassifier" ? cv::Ptr<cv::ml::StatModel>(cv::ml::NormalBayesClassifier::load(at))
                                                            : cv::Ptr<cv::ml::StatModel>(cv::ml::KNearest::load(at));
        };
        const cv::Ptr<cv::ml::StatModel> direct = loadDirect(file.path);
        const auto& original = *direct;
        expectSamePredictions(loaded, original, queries);
        if (c.nodeName) {
            HArray node = HArray::str("");
            Learner named(c.cls, one(call(load, {&path, &node})));
            expectSamePredictions(named, original, queries);
            expectSilent(call(load, {&path, &node, &node}));
        } else {
            expectSilent(call(load, {&path, &path}));
        }
        expectSilent(call(load, {}));
        expectSilent(call(createKey(c.cls), {&path}));
        // A file the library cannot read: its own error, or an empty pointer as it gives one.
        HArray missing = HArray::str("/nonexistent/qx_model.yml");
        const testhost::CallResult r = call(load, {&missing});
        if (r.ok()) {
            EXPECT_EQ(intOf(call("MF/" + ptrOf(c.cls) + "/empty#[bool]", {&r.outputs[0]})),
                      loadDirect("/nonexistent/qx_model.yml").empty() ? 1 : 0);
            release(ptrOf(c.cls), r.outputs[0]);
        } else {
            expectError(r, kStd, "");
        }
    }
}

// Crash guards of the model base, each run in a child process.
TEST_F(Learners, NormalBayesRefusesResponsesThatAreNotCategories) {
    const cv::Mat samples = blobSamples(20, 3), responses = floatLabels(20);
    expectGuarded([&] {
        Learner l("cv::ml::NormalBayesClassifier");
        Data d(samples, responses);
        return l(kTrainOnData, {&d.ptr});
    });
    expectGuarded([&] {
        Learner l("cv::ml::NormalBayesClassifier");
        Proxies p;
        HArray s = p.in(samples), r = p.in(responses), layout = i64(cv::ml::ROW_SAMPLE);
        return l(kTrainOnArrays, {&s, &layout, &r});
    });
    // Float responses marked categorical are categories.
    Learner l("cv::ml::NormalBayesClassifier");
    Proxies p;
    const cv::Mat types = (cv::Mat_<uchar>(1, 4) << 0, 0, 0, cv::ml::VAR_CATEGORICAL), nothing;
    HArray s = p.in(samples), r = p.in(responses), layout = i64(0), none = p.in(nothing), t = p.in(types);
    const HArray ptr = one(call(kCreateData, {&s, &layout, &r, &none, &none, &none, &t}));
    EXPECT_EQ(intOf(l(kTrainOnData, {&ptr})), 1);
    release(ptrOf("cv::ml::TrainData"), ptr);
}

// The stochastic-gradient machine iterates while the change of its weights
// exceeds the criteria's epsilon, up to the count: criteria of an epsilon
// alone leave it INT_MAX iterations, and a negative epsilon is never met (a
// change is a norm), unless the weights stop being numbers (step settings
// that are not finite). Refused through both training keys; a negative
// epsilon with a count, a positive one, and a NaN step (whose weights end
// the loop at once, and train no classifier) are the library's. The direct call's hang is
// shown under a time limit a hundred times its normal time.
TEST_F(Learners, StochasticGradientTrainingNeedsCriteriaItCanMeet) {
    // Responses of both classes as the machine takes them (-1 and 1; with
    // labels of 0 and 1 it sees one class, and learns nothing to iterate).
    const cv::Mat samples = blobSamples(40, 3), responses = floatLabels(40) * 2 - 1;
    const double inf = std::numeric_limits<double>::infinity();
    const auto criteria = [](Learner& l, int type, int count, double eps) { setCriteria(l, "cv::ml::SVMSGD", type, count, eps); };
    EXPECT_TRUE(outcomes::hangsTheProcess([&] {
        auto direct = cv::ml::SVMSGD::create();
        direct->setTermCriteria(cv::TermCriteria(cv::TermCriteria::EPS, 0, -1));
        direct->train(cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses));
    }, 5));
    for (const double eps : {-1.0, -inf, -1e-300})
        for (bool onArrays : {false, true}) {
            SCOPED_TRACE(testing::Message() << eps << " " << onArrays);
            expectGuarded([&] {
                Learner l("cv::ml::SVMSGD");
                criteria(l, cv::TermCriteria::EPS, 0, eps);
                Data d(samples, responses);
                Proxies p;
                HArray s = p.in(samples), r = p.in(responses), layout = i64(cv::ml::ROW_SAMPLE);
                return onArrays ? l(kTrainOnArrays, {&s, &layout, &r}) : l(kTrainOnData, {&d.ptr});
            });
        }
    struct Setting {
        int type, count;
        double eps;
        float step;
    };
    for (const Setting& k : {Setting{cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 500, -1, 0.05f},
                             Setting{cv::TermCriteria::EPS, 0, 1e-3, 0.05f},
                             Setting{cv::TermCriteria::EPS, 0, -1, std::numeric_limits<float>::quiet_NaN()}}) {
        SCOPED_TRACE(testing::Message() << k.type << " " << k.eps << " " << k.step);
        Learner l("cv::ml::SVMSGD");
        criteria(l, k.type, k.count, k.eps);
        HArray step = f64(k.step);
        expectSilent(l("MF/cv::ml::SVMSGD/setInitialStepSize@[float]#[void]", {&step}));
        auto direct = cv::ml::SVMSGD::create();
        direct->setTermCriteria(cv::TermCriteria(k.type, k.count, k.eps));
        direct->setInitialStepSize(k.step);
        std::string error;
        try {
            direct->train(cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses));
        } catch (const cv::Exception& e) {
            error = e.err;  // weights that are not numbers train no classifier
        }
        Data d(samples, responses);
        const testhost::CallResult r = l(kTrainOnData, {&d.ptr});
        if (!error.empty()) {
            expectError(r, kStd, error);
            continue;
        }
        EXPECT_EQ(intOf(r), 1);
        EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::SVMSGD/getWeights#[cv::Mat]")), direct->getWeights()));
    }
}

// ---- saved models ---------------------------------------------------------------------

// The smallest documents of the three learners that check what they read:
// a Bayes classifier of one class over one variable, a logistic regression
// of two classes over one variable, and the neighbours of two samples.
const std::string kBayes = R"(%YAML:1.0
---
opencv_ml_nbayes:
   var_all: 1
   cls_labels: { rows: 1, cols: 1, dt: i, data: [ 7 ] }
   avg: [ { rows: 1, cols: 1, dt: d, data: [ 0. ] } ]
   inv_eigen_values: [ { rows: 1, cols: 1, dt: d, data: [ 1. ] } ]
   cov_rotate_mats: [ { rows: 1, cols: 1, dt: d, data: [ 1. ] } ]
   c: { rows: 1, cols: 1, dt: d, data: [ 0. ] }
)";
const std::string kRegression = R"(%YAML:1.0
---
opencv_ml_lr:
   learnt_thetas: { rows: 1, cols: 2, dt: f, data: [ 0., 1. ] }
   n_labels: { rows: 2, cols: 1, dt: i, data: [ 0, 1 ] }
   o_labels: { rows: 2, cols: 1, dt: i, data: [ 3, 5 ] }
)";
const std::string kNeighbours = R"(%YAML:1.0
---
opencv_ml_knn:
   default_k: 1
   is_classifier: 1
   samples: { rows: 2, cols: 1, dt: f, data: [ 0., 1. ] }
   responses: { rows: 2, cols: 1, dt: f, data: [ 3., 5. ] }
)";

// The learners' static loads (with the node name where the key takes one) and
// the same made directly.
std::string loadKey(const std::string& cls, bool named) {
    return "MF/static/" + cls + "/load@[std::string]ConstRef" + (named ? ",[std::string]ConstRef" : "") + "#[cv::Ptr<" + cls + ">]";
}
cv::Ptr<cv::ml::StatModel> loadDirectly(const std::string& cls, const std::string& path) {
    if (cls == "cv::ml::NormalBayesClassifier") return cv::ml::NormalBayesClassifier::load(path);
    if (cls == "cv::ml::LogisticRegression") return cv::ml::LogisticRegression::load(path);
    return cv::ml::KNearest::load(path);
}
cv::Ptr<cv::ml::StatModel> createDirectly(const std::string& cls) {
    if (cls == "cv::ml::NormalBayesClassifier") return cv::ml::NormalBayesClassifier::create();
    if (cls == "cv::ml::LogisticRegression") return cv::ml::LogisticRegression::create();
    return cv::ml::KNearest::create();
}
// A model read from a document used once: predicted on a sample of one
// variable, with results (nearest to the second of the neighbours' samples,
// whose response it reads).
void predictOnce(const cv::ml::StatModel& m) {
    const cv::Mat sample(1, 1, CV_32F, cv::Scalar(0.75));
    cv::Mat results;
    m.predict(sample, results);
}

// Saved models whose labels, counts and matrices contradict each other: the
// library reads them without a check and then (or already in the read) reads
// past what it holds. Each is refused through the static load (with and
// without the node's name) and through a read into a fresh learner, which
// stays as it was; the direct load and first use end the process, for
// certain (null lists, a division by the columns of no constants, and past
// fenced matrices).
TEST_F(Learners, ModelsWhoseSavedMatricesContradictEachOtherAreRefused) {
    struct Case {
        const char* cls;
        const char* what;
        std::string text;
        std::string reason;  // of the refusal, after its word
    };
    const std::string bayes = "cv::ml::NormalBayesClassifier", regression = "cv::ml::LogisticRegression",
                      neighbours = "cv::ml::KNearest";
    const auto shortMean = [](int bytes, int variables) {
        return "the avg or inv_eigen_values matrix of class 0 holds " + std::to_string(bytes) +
               " bytes, fewer than a double for each of the " + std::to_string(variables) + " variables the prediction reads";
    };
    const auto fewResponses = [](int bytes) {
        return "the responses matrix holds " + std::to_string(bytes) + " bytes, fewer than a float for each of the 2 samples";
    };
    const std::vector<Case> cases = {
        {"cv::ml::NormalBayesClassifier", "means of floats", edited(kBayes, "dt: d, data: [ 0. ] } ]", "dt: f, data: [ 0. ] } ]"),
         shortMean(4, 1)},
        {"cv::ml::NormalBayesClassifier", "means wider than the samples",
         edited(kBayes, "{ rows: 1, cols: 1, dt: d, data: [ 0. ] } ]", "{ rows: 1, cols: 2, dt: d, data: [ 0., 0. ] } ]"),
         shortMean(8, 2)},
        {"cv::ml::NormalBayesClassifier", "no inverse eigenvalues",
         edited(kBayes, "   inv_eigen_values: [ { rows: 1, cols: 1, dt: d, data: [ 1. ] } ]\n", ""), shortMean(0, 1)},
        {"cv::ml::NormalBayesClassifier", "no constants", edited(kBayes, "   c: { rows: 1, cols: 1, dt: d, data: [ 0. ] }\n", ""),
         "the c matrix holds 0 bytes, fewer than a double for each of the 1 classes"},
        {"cv::ml::NormalBayesClassifier", "labels of a byte", edited(kBayes, "dt: i", "dt: u"),
         "the cls_labels of 1-byte elements are read as ints by the prediction"},
        {"cv::ml::NormalBayesClassifier", "labels of 16-bit ints", edited(kBayes, "dt: i", "dt: s"),
         "the cls_labels of 2-byte elements are read as ints by the prediction"},
        {"cv::ml::NormalBayesClassifier", "a variable index past the variables",
         edited(kBayes, "   var_all: 1\n", "   var_all: 1\n   var_idx: { rows: 1, cols: 1, dt: i, data: [ 1 ] }\n"),
         "the var_idx entry 1 of variable 0 is outside the 1 columns of var_all"},
        {"cv::ml::LogisticRegression", "no normalised labels", edited(kRegression, "   n_labels: { rows: 2, cols: 1, dt: i, data: [ 0, 1 ] }\n", ""),
         "the n_labels matrix of 0 bytes holds no int at the start of each of the 2 rows of o_labels (a row step of 0), "
         "which the read maps them to"},
        {"cv::ml::LogisticRegression", "fewer normalised labels", edited(kRegression, "rows: 2, cols: 1, dt: i, data: [ 0, 1 ]", "rows: 1, cols: 1, dt: i, data: [ 0 ]"),
         "the n_labels matrix of 4 bytes holds no int at the start of each of the 2 rows of o_labels (a row step of 4), "
         "which the read maps them to"},
        {"cv::ml::LogisticRegression", "original labels of a byte", edited(kRegression, "dt: i, data: [ 3, 5 ]", "dt: u, data: [ 3, 5 ]"),
         "the o_labels matrix of 2 bytes holds no int at the start of each of its 2 rows (a row step of 1), which the "
         "read maps"},
        {"cv::ml::LogisticRegression", "original labels of 16-bit ints", edited(kRegression, "dt: i, data: [ 3, 5 ]", "dt: w, data: [ 3, 5 ]"),
         "the o_labels matrix of 4 bytes holds no int at the start of each of its 2 rows (a row step of 2), which the "
         "read maps"},
        {"cv::ml::KNearest", "no responses", edited(kNeighbours, "   responses: { rows: 2, cols: 1, dt: f, data: [ 3., 5. ] }\n", ""),
         fewResponses(0)},
        {"cv::ml::KNearest", "fewer responses than samples", edited(kNeighbours, "rows: 2, cols: 1, dt: f, data: [ 3., 5. ]", "rows: 1, cols: 1, dt: f, data: [ 3. ]"),
         fewResponses(4)},
        {"cv::ml::KNearest", "responses of a byte", edited(kNeighbours, "dt: f, data: [ 3., 5. ]", "dt: u, data: [ 3, 5 ]"),
         fewResponses(2)},
        {"cv::ml::KNearest", "responses of 16-bit ints", edited(kNeighbours, "dt: f, data: [ 3., 5. ]", "dt: s, data: [ 3, 5 ]"),
         fewResponses(4)},
        {"cv::ml::KNearest", "samples of a byte", edited(kNeighbours, "dt: f, data: [ 0., 1. ]", "dt: u, data: [ 0, 1 ]"),
         "the samples matrix of 2 by 1 1-byte elements holds fewer than the floats the search reads of each row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + ": " + c.what);
        const Document d(c.text);
        EXPECT_EQ(outcomes::directEnd([&] { predictOnce(*loadDirectly(c.cls, d.file.path)); }), outcomes::End::Dies);
        const bool takesName = std::string(c.cls) != "cv::ml::KNearest";
        const std::string refusal = kInvalidArgument + (": " + c.reason);
        for (bool named : {false, true}) {
            if (named && !takesName) continue;
            expectGuarded(
                [&] {
                    HArray path = d.path(), name = HArray::str(cv::FileStorage(c.text, cv::FileStorage::READ | cv::FileStorage::MEMORY)
                                                                   .getFirstTopLevelNode()
                                                                   .name());
                    return named ? call(loadKey(c.cls, true), {&path, &name}) : call(loadKey(c.cls, takesName), {&path});
                },
                refusal);
        }
        expectGuarded(
            [&] {
                Learner l(c.cls);
                const testhost::CallResult r = d.readInto(l.object);
                EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isTrained#[bool]")), 0);
                return r;
            },
            refusal);
    }
}

// Their neighbours are read as the library reads them: each model (loaded,
// and read into a fresh learner) predicts as the library's does, bit for bit,
// or the key reports the library's own error; a node name the document does
// not hold loads nothing, as in the library.
TEST_F(Learners, ModelsOfConsistentSavedMatricesReadAsTheLibraryReadsThem) {
    const cv::Mat queries = (cv::Mat_<float>(3, 1) << 0.1, 0.9, 2);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cv::ml::NormalBayesClassifier", kBayes},
        {"cv::ml::NormalBayesClassifier", edited(kBayes, "   var_all: 1\n", "   var_all: 1\n   var_idx: { rows: 1, cols: 1, dt: i, data: [ 0 ] }\n")},
        {"cv::ml::NormalBayesClassifier", edited(kBayes, "dt: i", "dt: f")},
        {"cv::ml::NormalBayesClassifier", edited(kBayes, "{ rows: 1, cols: 1, dt: d, data: [ 0. ] }\n", "{ rows: 1, cols: 2, dt: d, data: [ 0., 1. ] }\n")},
        {"cv::ml::NormalBayesClassifier", edited(kBayes, "   avg: [ { rows: 1, cols: 1, dt: d, data: [ 0. ] } ]\n", "")},
        // Matrices of other element types: the counts and sums, which prediction
        // does not read; a rotation of floats, whose product the library
        // asserts; the variable indices read as ints from doubles.
        {"cv::ml::NormalBayesClassifier", edited(kBayes, "   avg:", "   count: [ { rows: 1, cols: 1, dt: u, data: [ 3 ] } ]\n"
                                                 "   sum: [ { rows: 1, cols: 1, dt: s, data: [ 0 ] } ]\n"
                                                 "   productsum: [ { rows: 1, cols: 1, dt: w, data: [ 0 ] } ]\n   avg:")},
        {"cv::ml::NormalBayesClassifier", edited(kBayes, "cov_rotate_mats: [ { rows: 1, cols: 1, dt: d", "cov_rotate_mats: [ { rows: 1, cols: 1, dt: f")},
        {"cv::ml::NormalBayesClassifier", edited(kBayes, "   var_all: 1\n", "   var_all: 1\n   var_idx: { rows: 1, cols: 1, dt: d, data: [ 0 ] }\n")},
        {"cv::ml::LogisticRegression", kRegression},
        {"cv::ml::LogisticRegression", edited(kRegression, "rows: 2, cols: 1, dt: i, data: [ 0, 1 ]", "rows: 3, cols: 1, dt: i, data: [ 0, 1, 2 ]")},
        {"cv::ml::LogisticRegression", edited(kRegression, "dt: i, data: [ 3, 5 ]", "dt: d, data: [ 3, 5 ]")},
        {"cv::ml::KNearest", kNeighbours},
        {"cv::ml::KNearest", edited(kNeighbours, "dt: f, data: [ 3., 5. ]", "dt: i, data: [ 3, 5 ]")},
        {"cv::ml::KNearest", edited(kNeighbours, "rows: 2, cols: 1, dt: f, data: [ 3., 5. ]", "rows: 3, cols: 1, dt: f, data: [ 3., 5., 7. ]")},
        {"cv::ml::KNearest", edited(edited(kNeighbours, "opencv_ml_knn:", "opencv_ml_knn_kd:"), "   responses: { rows: 2, cols: 1, dt: f, data: [ 3., 5. ] }\n", "")},
    };
    for (const auto& [cls, text] : cases) {
        SCOPED_TRACE(cls + ":\n" + text);
        const Document d(text);
        HArray path = d.path();
        const bool takesName = cls != "cv::ml::KNearest";
        const testhost::CallResult loaded = call(loadKey(cls, takesName), {&path});
        const std::string error = checks::opencvError([&] { loadDirectly(cls, d.file.path); });
        if (!error.empty()) {
            expectError(loaded, kStd, error);
            continue;
        }
        const cv::Ptr<cv::ml::StatModel> direct = loadDirectly(cls, d.file.path);
        ASSERT_EQ(loaded.outputs.size(), 1u);
        Learner l(cls, loaded.outputs[0]);
        if (direct.empty()) {
            EXPECT_EQ(intOf(call("MF/" + ptrOf(cls) + "/empty#[bool]", {&l.ptr})), 1);
            continue;
        }
        Learner read(cls);
        expectSilent(d.readInto(read.object));
        for (const Learner* m : {&l, &read}) {
            Proxies p;
            cv::Mat results, expected;
            HArray q = p.in(queries), r = p.out(results);
            const testhost::CallResult got = (*m)(kPredict, {&q, &r});
            const std::string predictError = checks::opencvError([&] { direct->predict(queries, expected); });
            if (!predictError.empty()) {
                expectError(got, kStd, predictError);
                continue;
            }
            EXPECT_TRUE(sameBits(static_cast<float>(realOf(got)), direct->predict(queries, expected)));
            EXPECT_TRUE(sameMat(results, expected));
        }
        if (takesName) {
            HArray other = HArray::str("other");
            Learner none(cls, one(call(loadKey(cls, true), {&path, &other})));
            EXPECT_EQ(intOf(call("MF/" + ptrOf(cls) + "/empty#[bool]", {&none.ptr})), 1);
        }
    }
}

// A read that stops with the library's own error once it has taken part of
// the model leaves a Bayes classifier with some class lists and no constants,
// and neighbours with samples and no responses, each of which predicts past
// what it lacks: the key reports the library's error and leaves the learner
// cleared (untrained, whose prediction is the library's error). The direct
// read leaves it to die.
TEST_F(Learners, ModelsWhoseReadFailsAreLeftCleared) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cv::ml::NormalBayesClassifier", edited(kBayes, "cov_rotate_mats: [ { rows: 1, cols: 1, dt: d, data: [ 1. ] } ]",
                                                 "cov_rotate_mats: [ { rows: 1, cols: 1, dt: d, data: [ 1., 2. ] } ]")},
        {"cv::ml::KNearest", edited(kNeighbours, "responses: { rows: 2, cols: 1, dt: f,", "responses: { rows: 2, cols: 1,")},
    };
    for (const auto& [cls, text] : cases) {
        SCOPED_TRACE(cls);
        const Document d(text);
        const auto readFailed = [&] {
            cv::Ptr<cv::ml::StatModel> m = createDirectly(cls);
            try {
                d.readDirectly(*m);
            } catch (const cv::Exception&) {
            }
            return m;
        };
        const std::string error = checks::opencvError([&] { d.readDirectly(*createDirectly(cls)); });
        ASSERT_FALSE(error.empty());
        EXPECT_EQ(outcomes::directEnd([&] { predictOnce(*readFailed()); }), outcomes::End::Dies);
        IN_CHILD_PROCESS({
            Learner l(cls);
            expectError(d.readInto(l.object), kStd, error);
            EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isTrained#[bool]")), 0);
            Proxies p;
            const cv::Mat sample(1, 1, CV_32F, cv::Scalar(0.5));
            cv::Mat results;
            HArray s = p.in(sample), r = p.out(results);
            expectError(l(kPredict, {&s, &r}), kStd, "");
        });
    }
}

// Every learner's read takes some of its nodes through the library's matrix
// read, which decodes the extents of a matrix without rows into an array of
// 32 and writes past it for more (see the storage suite's matrix reads): a
// model whose such node has 40 extents (shadowing the saved one as the first
// entry of its map, which the read finds first) is refused through its static
// load and through a read into a fresh learner, which stays untrained.
TEST_F(Learners, ModelsWhoseMatricesOverrunTheMatrixReadAreRefused) {
    std::string overrun = "{ dt: u, sizes: [ 1";
    for (int i = 1; i < 40; ++i) overrun += ", 1";
    overrun += " ], data: [ 1 ] }";
    const cv::Mat samples = blobSamples(20, 2), labels = blobLabels(20), responses = floatLabels(20);
    cv::Mat signs = responses * 2 - 1, hot = cv::Mat::zeros(20, 2, CV_32F);
    for (int i = 0; i < 20; ++i) hot.at<float>(i, labels.at<int>(i)) = 1;
    struct Case {
        const char* cls;
        const char* node;  // a node its read takes as a matrix
        std::function<cv::Ptr<cv::ml::StatModel>()> trained;
        const char* within = nullptr;  // the map of the model that holds the node, if not the model's own
    };
    const std::vector<Case> cases = {
        {"cv::ml::SVM", "class_labels", [&] { return cv::Ptr<cv::ml::StatModel>(cv::ml::SVM::create()); }},
        {"cv::ml::SVMSGD", "weights", [&] { return cv::Ptr<cv::ml::StatModel>(cv::ml::SVMSGD::create()); }},
        {"cv::ml::LogisticRegression", "learnt_thetas", [&] { return cv::Ptr<cv::ml::StatModel>(cv::ml::LogisticRegression::create()); }},
        {"cv::ml::NormalBayesClassifier", "c", [&] { return cv::Ptr<cv::ml::StatModel>(cv::ml::NormalBayesClassifier::create()); }},
        {"cv::ml::KNearest", "samples", [&] { return cv::Ptr<cv::ml::StatModel>(cv::ml::KNearest::create()); }},
        {"cv::ml::EM", "means", [&] { return cv::Ptr<cv::ml::StatModel>(cv::ml::EM::create()); }},
        {"cv::ml::DTrees", "var_idx", [&] {
             auto t = cv::ml::DTrees::create();
             t->setMaxDepth(2);
             t->setCVFolds(0);
             return cv::Ptr<cv::ml::StatModel>(t);
         }},
        {"cv::ml::DTrees", "priors", [&] {
             auto t = cv::ml::DTrees::create();
             t->setMaxDepth(2);
             t->setCVFolds(0);
             return cv::Ptr<cv::ml::StatModel>(t);
         }, "training_params"},
        {"cv::ml::RTrees", "var_importance", [&] { return cv::Ptr<cv::ml::StatModel>(cv::ml::RTrees::create()); }},
        {"cv::ml::Boost", "var_idx", [&] { return cv::Ptr<cv::ml::StatModel>(cv::ml::Boost::create()); }},
        {"cv::ml::ANN_MLP", "layer_sizes", [&] {
             auto n = cv::ml::ANN_MLP::create();
             n->setLayerSizes(std::vector<int>{2, 3, 2});
             n->setActivationFunction(cv::ml::ANN_MLP::SIGMOID_SYM, 1, 1);
             return cv::Ptr<cv::ml::StatModel>(n);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        const std::string cls = c.cls;
        cv::Ptr<cv::ml::StatModel> model = c.trained();
        const cv::Mat& r = cls == "cv::ml::SVMSGD" ? signs : cls == "cv::ml::ANN_MLP" ? hot
                           : cls == "cv::ml::KNearest" || cls == "cv::ml::LogisticRegression" ? responses
                                                                                                : labels;
        ASSERT_TRUE(cls == "cv::ml::EM" ? model->train(samples, cv::ml::ROW_SAMPLE, cv::noArray())
                                        : model->train(samples, cv::ml::ROW_SAMPLE, r));
        cv::FileStorage out(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        out << model->getDefaultName() << "{";
        model->write(out);
        out << "}";
        const std::string saved = out.releaseAndGetString();
        const std::string map = (c.within ? std::string(c.within) : model->getDefaultName()) + ":\n";
        const std::size_t entries = saved.find(map) + map.size();
        ASSERT_NE(saved.find(map), std::string::npos) << map;
        const std::string indent = saved.substr(entries, saved.find_first_not_of(' ', entries) - entries);
        const Document d(edited(saved, map, map + indent + c.node + ": " + overrun + "\n"));
        const bool named = cls != "cv::ml::SVM" && cls != "cv::ml::KNearest" && cls != "cv::ml::ANN_MLP";
        expectGuarded([&] {
            HArray path = d.path();
            return call(loadKey(cls, named), {&path});
        });
        expectGuarded([&] {
            Learner l(cls);
            const testhost::CallResult read = d.readInto(l.object);
            EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/isTrained#[bool]")), 0);
            return read;
        });
    }
}

}  // namespace QX_UNIT
}  // namespace
