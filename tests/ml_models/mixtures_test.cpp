// Expectation-maximisation mixtures and multi-layer perceptrons, trained and
// used through the keys and compared with the same learners trained directly
// from the same generator state.
#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/ml.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mlt;

using Mixtures = MlTest;


// A key spells out the method, then its argument types after the @ and its return type after the
// #; a method without arguments has no @ part. The calls below may pass fewer arguments than the
// key lists where the library has defaults for the rest.
const char* const kPredictEm = "MF/cv::ml::EM/predict@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[float]";
const char* const kPredict2 = "MF/cv::ml::EM/predict2@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Vec<double, 2>]";
const char* const kTrainEM =
    "MF/cv::ml::EM/trainEM@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,"
    "[cv::_OutputArray]ConstRef#[bool]";
// Samples and initial means are required here. Covariances, weights and the three outputs may be
// left off, from the end backwards.
const char* const kTrainE =
    "MF/cv::ml::EM/trainE@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
    "[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]";
// Samples and initial probabilities are required; a call with the samples alone is expected to be
// silent.
const char* const kTrainM =
    "MF/cv::ml::EM/trainM@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,"
    "[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]";
const char* const kSetClusters = "MF/cv::ml::EM/setClustersNumber@[int]#[void]";
const char* const kSetCovType = "MF/cv::ml::EM/setCovarianceMatrixType@[int]#[void]";

// The trained mixture behind `l` is the one trained directly, bit for bit.
void expectSameMixture(const Learner& l, const cv::ml::EM& direct, const cv::Mat& queries) {
    // The trained state is compared before any prediction, so failures here point to training or
    // reading and failures further down to prediction. These checks don't stop the test, and the
    // rest still run.
    EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::EM/getWeights#[cv::Mat]")), direct.getWeights()));
    EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::EM/getMeans#[cv::Mat]")), direct.getMeans()));
    // The covariances come back through a reference argument, so the caller makes the array, lets
    // getCovs fill it and deletes it after the last use.
    const HArray covs = newArray("cv::Mat");
    expectSilent(l("MF/cv::ml::EM/getCovs@[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref#[void]", {&covs}));
    std::vector<cv::Mat> expected;
    direct.getCovs(expected);
    EXPECT_EQ(arrayLength("cv::Mat", covs), static_cast<long long>(expected.size()));
    // This is a view of the array's own vector, not a copy: it holds until deleteArray below and
    // must not be used after it. The cast relies on the container being the very vector type that
    // the key names.
    const auto& got = *reinterpret_cast<std::vector<cv::Mat>*>(readContainer(covs).address);
    // The loop stops at the shorter of the two lists. A length mismatch was already reported above
    // without ending the function, and indexing past the end would hide that report behind a
    // crash.
    for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i) EXPECT_TRUE(sameMat(got[i], expected[i])) << i;
    deleteArray("cv::Mat", covs);
    Proxies p;
    cv::Mat results, er, probs, ep;
    HArray q = p.in(queries), r = p.out(results);
    // The library returns a float. Widening it and narrowing it back with the cast changes
    // nothing, so both results can be compared by their bits.
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredictEm, {&q, &r}))), direct.predict(queries, er)));
    EXPECT_TRUE(sameMat(results, er));
    cv::Mat flagged, ef;
    // A new output matrix is used for the call with flags, so the values compared can't be left
    // over from the call before.
    HArray hf = p.out(flagged), raw = i64(cv::ml::StatModel::RAW_OUTPUT);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredictEm, {&q, &hf, &raw}))),
                         direct.predict(queries, ef, cv::ml::StatModel::RAW_OUTPUT)));
    EXPECT_TRUE(sameMat(flagged, ef));
    // The same prediction through the general model key, with the samples alone: no output matrix
    // and no flags.
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q}))), direct.predict(queries)));
    // predict2 takes one sample, so the first row is cut out. The clone makes it a matrix of its
    // own instead of a view into the queries.
    const cv::Mat one_ = queries.row(0).clone();
    HArray q1 = p.in(one_), hp = p.out(probs);
    // The pair of doubles comes back as an object handle. It is this function's to release, after
    // both elements have been read.
    const HArray v = one(l(kPredict2, {&q1, &hp}));
    EXPECT_EQ(readHandle(v).classID, (classid::of<cv::Vec<double, 2>>));
    EXPECT_NE(readHandle(v).sharedPtrAddress, 0u);
    const cv::Vec2d e = direct.predict2(one_, ep);
    // Exact equality is meant: both sides do the same arithmetic on the same trained state, so no
    // tolerance is needed.
    EXPECT_EQ(objectOf<cv::Vec2d>(v)[0], e[0]);
    EXPECT_EQ(objectOf<cv::Vec2d>(v)[1], e[1]);
    EXPECT_TRUE(sameMat(probs, ep));
    release("cv::Vec<double, 2>", v);
}

// A mixture of two clusters through the keys and one made directly.
struct TwoClusters {
    // The learner reached through keys and the direct one are configured alike but share no state,
    // so training one leaves the other untouched.
    Learner l{"cv::ml::EM"};
    cv::Ptr<cv::ml::EM> direct = cv::ml::EM::create();
    TwoClusters() {
        // Both sides need the count set, because the library's default is five clusters and the
        // initial means, covariances and probabilities used below are made for two.
        HArray two = i64(2);
        expectSilent(l(kSetClusters, {&two}));
        direct->setClustersNumber(2);
    }
};

TEST_F(Mixtures, MixturesTrainInTheirThreeWaysAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(40, 2), queries = blobSamples(5, 2, 13);
    // n is one more than the number of arguments passed: n = 2 gives the samples alone, n = 5 the
    // samples and all three outputs.
    for (int n = 2; n <= 5; ++n) {  // trainEM with each input count
        SCOPED_TRACE(n);
        TwoClusters m2;
        const Learner& l = m2.l;
        const cv::Ptr<cv::ml::EM>& direct = m2.direct;
        Proxies p;
        cv::Mat ll, labels, probs, ell, elabels, eprobs;
        HArray s = p.in(samples), hll = p.out(ll), hl = p.out(labels), hp = p.out(probs);
        std::vector<const HArray*> in = {&s, &hll, &hl, &hp};
        // Cutting the full list to n - 1 entries drops outputs from the end, as leaving off
        // trailing arguments does. For n = 3 the list keeps the samples and the log likelihoods.
        in.resize(static_cast<std::size_t>(n - 1));
        // Training starts with a clustering that draws from OpenCV's global generator. The state
        // is set before each of the two runs; without the second setting the direct run would go
        // on from where the first ended and could reach another mixture.
        cv::theRNG().state = 300 + n;
        EXPECT_EQ(intOf(l(kTrainEM, in)), 1);
        cv::theRNG().state = 300 + n;
        // The conditions mirror the cut list: n > 2 means the first output was passed, n > 3 the
        // second, n > 4 the third. Training must succeed here, since the comparisons below read
        // the direct mixture.
        ASSERT_TRUE(direct->trainEM(samples, outputOrNone(n > 2, ell),
                                    outputOrNone(n > 3, elabels), outputOrNone(n > 4, eprobs)));
        // An output that wasn't passed stays empty on both sides, so these checks also hold for
        // the shorter calls.
        EXPECT_TRUE(sameMat(ll, ell));
        EXPECT_TRUE(sameMat(labels, elabels));
        EXPECT_TRUE(sameMat(probs, eprobs));
        expectSameMixture(l, *direct, queries);
    }
    // trainE from initial means (with covariances and weights), trainM from probabilities.
    const cv::Mat means0 = (cv::Mat_<double>(2, 2) << 0, 0, 3, 3), weights0 = (cv::Mat_<double>(1, 2) << 0.4, 0.6);
    // The two covariances differ, the identity and twice the identity, so swapping their order
    // would show in the result.
    const std::vector<cv::Mat> covs0 = {cv::Mat::eye(2, 2, CV_64F), cv::Mat::eye(2, 2, CV_64F) * 2};
    // Again one more than the argument count: 3 passes samples and means, 4 adds the covariances,
    // 5 the weights, and 8 all three outputs as well.
    for (int n : {3, 4, 5, 8}) {
        SCOPED_TRACE(n);
        TwoClusters m2;
        const Learner& l = m2.l;
        const cv::Ptr<cv::ml::EM>& direct = m2.direct;
        Proxies p;
        cv::Mat ll, labels, probs, ell, elabels, eprobs;
        HArray s = p.in(samples), m = p.in(means0), c = p.in(covs0), w = p.in(weights0), hll = p.out(ll), hl = p.out(labels),
               hp = p.out(probs);
        std::vector<const HArray*> in = {&s, &m, &c, &w, &hll, &hl, &hp};
        // For n = 4 the list keeps samples, means and covariances, which matches the single
        // inputOrNone condition that is then true in the direct call.
        in.resize(static_cast<std::size_t>(n - 1));
        cv::theRNG().state = 500 + n;  // covariances not given are drawn
        EXPECT_EQ(intOf(l(kTrainE, in)), 1);
        cv::theRNG().state = 500 + n;
        ASSERT_TRUE(direct->trainE(samples, means0, inputOrNone(n > 3, covs0),
                                   inputOrNone(n > 4, weights0), outputOrNone(n > 5, ell),
                                   outputOrNone(n > 6, elabels), outputOrNone(n > 7, eprobs)));
        EXPECT_TRUE(sameMat(ll, ell));
        expectSameMixture(l, *direct, queries);
    }
    {
        TwoClusters m2;
        const Learner& l = m2.l;
        const cv::Ptr<cv::ml::EM>& direct = m2.direct;
        cv::Mat probs0(40, 2, CV_64F);
        // Each sample leans to one cluster by its parity, and each row sums to 1. Sample 3 gets
        // 0.9 in column 1 and 0.1 in column 0.
        for (int i = 0; i < 40; ++i) probs0.at<double>(i, i % 2) = 0.9, probs0.at<double>(i, 1 - i % 2) = 0.1;
        Proxies p;
        HArray s = p.in(samples), pr = p.in(probs0);
        // The state is set before both runs here as well, so that whatever training draws is the
        // same for both.
        cv::theRNG().state = 600;
        EXPECT_EQ(intOf(l(kTrainM, {&s, &pr})), 1);
        cv::theRNG().state = 600;
        ASSERT_TRUE(direct->trainM(samples, probs0));
        expectSameMixture(l, *direct, queries);
        // Each of these four calls lacks a required argument: the probabilities, the means, the
        // samples and the output matrix. They are expected to be silent, not to raise an error.
        expectSilent(l(kTrainM, {&s}));
        expectSilent(l(kTrainE, {&s}));
        expectSilent(l(kTrainEM, {}));
        expectSilent(l(kPredict2, {&s}));
        // Mismatched initial means: the library's own error.
        const cv::Mat wrongMeans = (cv::Mat_<double>(3, 3) << 0, 0, 0, 1, 1, 1, 2, 2, 2);
        // Three means of three variables fit neither the two clusters nor the two columns of the
        // samples.
        HArray wm = p.in(wrongMeans);
        expectError(l(kTrainE, {&s, &wm}), kStd, "");
        // One covariance for two clusters, and below one weight for two clusters: each list is
        // well formed in itself but has the wrong length for the learner.
        const std::vector<cv::Mat> oneCov = {cv::Mat::eye(2, 2, CV_64F)};
        const cv::Mat goodMeans = means0.clone(), shortWeights = (cv::Mat_<double>(1, 1) << 1), empty;
        // The empty matrix stands in the covariances' place, so that the short weights arrive as
        // the fourth argument.
        HArray gm = p.in(goodMeans), oc = p.in(oneCov), sw = p.in(shortWeights), nothing = p.in(empty);
        HArray generic = i64(cv::ml::EM::COV_MAT_GENERIC);
        expectSilent(l(kSetCovType, {&generic}));
        expectError(l(kTrainE, {&s, &gm, &oc}), kStd, "");
        expectError(l(kTrainE, {&s, &gm, &nothing, &sw}), kStd, "");
    }
}

TEST_F(Mixtures, MixtureParametersAndSavedModels) {
    Learner l("cv::ml::EM");
    HArray three = i64(3), spherical = i64(cv::ml::EM::COV_MAT_SPHERICAL);
    expectSilent(l(kSetClusters, {&three}));
    expectSilent(l(kSetCovType, {&spherical}));
    EXPECT_EQ(intOf(l("MF/cv::ml::EM/getClustersNumber#[int]")), 3);
    EXPECT_EQ(intOf(l("MF/cv::ml::EM/getCovarianceMatrixType#[int]")), cv::ml::EM::COV_MAT_SPHERICAL);
    // A real number isn't converted for an int parameter, even when it is whole: 1.0 is refused as
    // the wrong type.
    HArray realType = f64(1);
    expectError(l(kSetCovType, {&realType}), kHostError, kWrongType);
    made::Pool o;
    // Stop after 20 iterations or at a change below 1e-3, whichever comes first. The pool o has to
    // outlive the handle's use.
    HArray hc = o.value(cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 1e-3));
    expectSilent(l("MF/cv::ml::EM/setTermCriteria@[cv::TermCriteria]ConstRef#[void]", {&hc}));
    // The getter hands back an object of its own, which is released once its field has been read.
    const HArray got = one(l("MF/cv::ml::EM/getTermCriteria#[cv::TermCriteria]"));
    EXPECT_EQ(objectOf<cv::TermCriteria>(got).maxCount, 20);
    release("cv::TermCriteria", got);
    const cv::Mat samples = blobSamples(30, 2), queries = blobSamples(4, 2, 17);
    Proxies p;
    HArray s = p.in(samples);
    // A fixed state makes the trained mixture, and so the saved file, the same from run to run.
    cv::theRNG().state = 44;
    ASSERT_EQ(intOf(l(kTrainEM, {&s})), 1);
    TempFile file("em.yml");
    HArray path = file.str(), node = HArray::str("");
    expectSilent(l(kSave, {&path}));
    // The reference is the library's own load of the same file, not the learner that was saved.
    // Both sides then start from the same text, and any rounding in writing it affects them
    // equally.
    const auto original = cv::ml::EM::load(file.path);
    const std::string load = "MF/static/cv::ml::EM/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::EM>]";
    // The handle that load returns is passed to a Learner, which makes the loaded mixture usable
    // through the same keys as a created one.
    Learner loaded("cv::ml::EM", one(call(load, {&path})));
    expectSameMixture(loaded, *original, queries);
    Learner named("cv::ml::EM", one(call(load, {&path, &node})));
    expectSameMixture(named, *original, queries);
    // The wrong number of arguments is silent in both directions: load without its path, and
    // create with an argument it doesn't take.
    expectSilent(call(load, {}));
    expectSilent(call(createKey("cv::ml::EM"), {&path}));
}

// A trained mixture reads its trained state by its current parameters: used
// with more clusters or another covariance form it reads past that state.
TEST_F(Mixtures, MixturesUsedWithChangedParametersAreRefused) {
    const cv::Mat samples = blobSamples(30, 2), queries = blobSamples(3, 2, 5);
    // The caller owns the learner and the proxies, so the mixture and the samples' wrapper last
    // beyond this helper. It leaves a mixture trained with two clusters and the default covariance
    // form.
    auto trainedMixture = [&](Learner& l, Proxies& p) {
        HArray two = i64(2), s = p.in(samples);
        expectSilent(l(kSetClusters, {&two}));
        EXPECT_EQ(intOf(l(kTrainEM, {&s})), 1);
    };
    struct Change {
        const char* key;
        long long value;
    };
    // Training used two clusters and the library's default diagonal form, so each change leaves
    // one parameter that no longer matches the trained state: 5 against 2, or generic or spherical
    // against diagonal.
    for (const Change& change : {Change{kSetClusters, 5}, Change{kSetCovType, cv::ml::EM::COV_MAT_GENERIC},
                                 Change{kSetCovType, cv::ml::EM::COV_MAT_SPHERICAL}}) {
        SCOPED_TRACE(std::string(change.key) + " " + std::to_string(change.value));
        // The numbers pick the key and its arguments: 0, 4 and 5 are the mixture's own predict
        // with one, two and three arguments, 1 is the general predict, 2 is predict2, and 3 falls
        // through to calcError.
        for (int use = 0; use < 6; ++use) {
            // Everything is built inside the lambda, so each use begins with a newly trained
            // mixture and nothing carries over from the one before.
            expectGuarded([&] {
                Learner l("cv::ml::EM");
                Proxies p;
                trainedMixture(l, p);
                HArray v = i64(change.value), q = p.in(queries);
                // Changing the parameter is itself accepted. The refusal is due at the use that
                // follows, because the learner could still be set back or trained again.
                expectSilent(l(change.key, {&v}));
                if (use == 0) return l(kPredictEm, {&q});
                cv::Mat results;
                HArray r = p.out(results), flags = i64(cv::ml::StatModel::RAW_OUTPUT);
                if (use == 4) return l(kPredictEm, {&q, &r});
                if (use == 5) return l(kPredictEm, {&q, &r, &flags});
                if (use == 1) return l(kPredict, {&q});
                cv::Mat probs;
                const cv::Mat one_ = queries.row(0).clone();
                HArray q1 = p.in(one_), hp = p.out(probs);
                if (use == 2) return l(kPredict2, {&q1, &hp});
                // Reached by use 3. calcError predicts the samples it is given, so it depends on
                // the trained state as predict does. There are 30 labels, one for each sample row.
                Data d(samples, blobLabels(30));
                cv::Mat resp;
                HArray test = i64(0), hr = p.out(resp);
                return l(kCalcError, {&d.ptr, &test, &hr});
            });
        }
    }
    // Set back to what it was trained with, or trained anew: used as usual.
    Learner l("cv::ml::EM");
    Proxies p;
    trainedMixture(l, p);
    HArray five = i64(5), two = i64(2), q = p.in(queries), s = p.in(samples);
    // Setting five and then two again ends with the parameters used in training. Prediction must
    // work, so what counts is the current value and not that a setter was called.
    expectSilent(l(kSetClusters, {&five}));
    expectSilent(l(kSetClusters, {&two}));
    EXPECT_TRUE(l(kPredictEm, {&q}).ok());
    HArray three = i64(3);
    // Training anew with three clusters replaces the old state, and the refusal must not linger
    // from the earlier mismatch.
    expectSilent(l(kSetClusters, {&three}));
    EXPECT_EQ(intOf(l(kTrainEM, {&s})), 1);
    EXPECT_TRUE(l(kPredictEm, {&q}).ok());
    // The weights are one row with a column for each cluster, so three columns show that the
    // second training took effect.
    EXPECT_EQ(takeMat(l("MF/cv::ml::EM/getWeights#[cv::Mat]")).cols, 3);
}

// ---- perceptrons ---------------------------------------------------------------------

const char* const kSetLayers = "MF/cv::ml::ANN_MLP/setLayerSizes@[cv::_InputArray]ConstRef#[void]";
// The method is an int, followed by up to two parameters for it. The activation key below has the
// same shape, so the tests build both argument lists alike.
const char* const kSetMethod = "MF/cv::ml::ANN_MLP/setTrainMethod@[int],[double],[double]#[void]";
const char* const kSetActivation = "MF/cv::ml::ANN_MLP/setActivationFunction@[int],[double],[double]#[void]";
const char* const kWeights = "MF/cv::ml::ANN_MLP/getWeights@[int]#[cv::Mat]";

// Compares layer sizes, then all weight matrices, then a prediction with its output matrix. The
// queries need as many columns as the first layer has inputs.
void expectSameNetwork(const Learner& l, const cv::ml::ANN_MLP& direct, const cv::Mat& queries) {
    const cv::Mat layers = direct.getLayerSizes();
    EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::ANN_MLP/getLayerSizes#[cv::Mat]")), layers));
    // A network holds two matrices more than it has layers, since the input scale and the two
    // output scales are kept beside the weights between layers. For three layers the indices run
    // from 0 to 4.
    for (int i = 0; i < static_cast<int>(layers.total()) + 2; ++i) {
        HArray idx = i64(i);
        EXPECT_TRUE(sameMat(takeMat(l(kWeights, {&idx})), direct.getWeights(i))) << i;
    }
    Proxies p;
    cv::Mat results, expected;
    HArray q = p.in(queries), r = p.out(results);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q, &r}))), direct.predict(queries, expected)));
    EXPECT_TRUE(sameMat(results, expected));
}

TEST_F(Mixtures, PerceptronsLearnAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(30, 3), responses = floatLabels(30), queries = blobSamples(4, 3, 23);
    const cv::Mat layers = (cv::Mat_<int>(1, 3) << 3, 5, 1);
    struct Case {
        int method;
        // A parameter missing from these lists is also left out of the key's call; the direct call
        // passes 0, the library's default, in its place.
        std::vector<double> methodParams, activationParams;
        int activation;
    };
    // Between them the cases call both setters with one, two and three arguments: the method key
    // gets two, three and one, the activation key one, three and two.
    for (const Case& c : std::vector<Case>{{cv::ml::ANN_MLP::BACKPROP, {0.05}, {}, cv::ml::ANN_MLP::SIGMOID_SYM},
                                           {cv::ml::ANN_MLP::RPROP, {0.2, 0.01}, {1, 1}, cv::ml::ANN_MLP::SIGMOID_SYM},
                                           {cv::ml::ANN_MLP::ANNEAL, {}, {0.1}, cv::ml::ANN_MLP::LEAKYRELU}}) {
        SCOPED_TRACE(c.method);
        Learner l("cv::ml::ANN_MLP");
        auto direct = cv::ml::ANN_MLP::create();
        Proxies p;
        HArray hl = p.in(layers), m = i64(c.method), a = i64(c.activation);
        // Both vectors are filled before any address is taken from them. Adding an element
        // afterwards could move the storage and leave the pointers in the argument lists dangling.
        std::vector<HArray> mp, ap;
        for (double v : c.methodParams) mp.push_back(f64(v));
        for (double v : c.activationParams) ap.push_back(f64(v));
        std::vector<const HArray*> min = {&m}, ain = {&a};
        for (const HArray& v : mp) min.push_back(&v);
        for (const HArray& v : ap) ain.push_back(&v);
        // Both learners are set up with the same calls in the same order, so a difference after
        // training can't come from the configuration.
        expectSilent(l(kSetLayers, {&hl}));
        expectSilent(l(kSetMethod, min));
        expectSilent(l(kSetActivation, ain));
        direct->setLayerSizes(layers);
        direct->setTrainMethod(c.method, c.methodParams.size() > 0 ? c.methodParams[0] : 0,
                               c.methodParams.size() > 1 ? c.methodParams[1] : 0);
        direct->setActivationFunction(c.activation, c.activationParams.size() > 0 ? c.activationParams[0] : 0,
                                      c.activationParams.size() > 1 ? c.activationParams[1] : 0);
        EXPECT_EQ(intOf(l("MF/cv::ml::ANN_MLP/getTrainMethod#[int]")), c.method);
        made::Pool o;
        // Fifteen iterations and no epsilon, so the run is short and its length is bounded by the
        // count.
        cv::TermCriteria criteria(cv::TermCriteria::COUNT, 15, 0);
        HArray hc = o.value(criteria);
        expectSilent(l("MF/cv::ml::ANN_MLP/setTermCriteria@[cv::TermCriteria]#[void]", {&hc}));
        direct->setTermCriteria(criteria);
        // Two generators of the same seed, one for each side. A shared one could be advanced by
        // the first training and give the second other draws.
        cv::RNG energy(2024), directEnergy(2024);
        if (c.method == cv::ml::ANN_MLP::ANNEAL) {
            // The pool makes the generator's handle from a copy of the seeded one. It lives in the
            // loop body, so the object is still there when training runs below.
            HArray hr = o.make<cv::RNG>("cv::RNG", energy);
            expectSilent(l("MF/cv::ml::ANN_MLP/setAnnealEnergyRNG@[cv::RNG]ConstRef#[void]", {&hr}));
            direct->setAnnealEnergyRNG(directEnergy);
        }
        // One set of training data serves both sides: the key gets the handle and the direct call
        // the shared pointer.
        Data d(samples, responses);
        cv::theRNG().state = 808;
        EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
        cv::theRNG().state = 808;
        ASSERT_TRUE(direct->train(d.shared()));
        expectSameNetwork(l, *direct, queries);
    }
    Learner l("cv::ml::ANN_MLP");
    HArray m = i64(0), x = f64(0);
    // No argument at all, and below four where at most three are taken: both are silent.
    expectSilent(l(kSetMethod, {}));
    expectSilent(l(kSetMethod, {&m, &x, &x, &x}));
    expectSilent(l(kSetActivation, {&m, &x, &x, &x}));
    // A layer index past the network: the library's own error.
    HArray far = i64(9);
    expectError(l(kWeights, {&far}), kStd, "");
}

TEST_F(Mixtures, PerceptronParametersAndSavedModels) {
    Learner l("cv::ml::ANN_MLP");
    // Each name gives a pair of keys. RpropDW0, for example, becomes setRpropDW0@[double]#[void]
    // and getRpropDW0#[double].
    for (const char* name : {"BackpropWeightScale", "BackpropMomentumScale", "RpropDW0", "RpropDWPlus", "RpropDWMinus", "RpropDWMin",
                             "RpropDWMax", "AnnealInitialT", "AnnealFinalT", "AnnealCoolingRatio"}) {
        SCOPED_TRACE(name);
        HArray v = f64(0.375);
        expectSilent(l(std::string("MF/cv::ml::ANN_MLP/set") + name + "@[double]#[void]", {&v}));
        EXPECT_EQ(realOf(l(std::string("MF/cv::ml::ANN_MLP/get") + name + "#[double]")), 0.375);
    }
    // 4294967303 is 2^32 + 7. An integer too wide for the int parameter is cut to its low 32 bits,
    // so the getter below gives 7.
    HArray ite = i64(4294967303LL), realIte = f64(3);
    expectSilent(l("MF/cv::ml::ANN_MLP/setAnnealItePerStep@[int]#[void]", {&ite}));
    EXPECT_EQ(intOf(l("MF/cv::ml::ANN_MLP/getAnnealItePerStep#[int]")), 7);
    // A real number is refused where the wide integer was cut down, and the value set before stays
    // 7.
    expectError(l("MF/cv::ml::ANN_MLP/setAnnealItePerStep@[int]#[void]", {&realIte}), kHostError, kWrongType);
    EXPECT_EQ(intOf(l("MF/cv::ml::ANN_MLP/getAnnealItePerStep#[int]")), 7);
    // Trained, saved through the algorithm base and loaded back.
    Learner net("cv::ml::ANN_MLP");
    // The first layer's 2 matches the samples' two columns and the last layer's 1 the single
    // column of responses; training needs both to agree.
    const cv::Mat layers = (cv::Mat_<int>(1, 3) << 2, 4, 1), samples = blobSamples(20, 2), responses = floatLabels(20);
    Proxies p;
    HArray hl = p.in(layers), s = p.in(samples), r = p.in(responses), layout = i64(0);
    expectSilent(net(kSetLayers, {&hl}));
    cv::theRNG().state = 3;
    // Here training takes the samples, their layout and the responses as separate arguments
    // instead of a ready-made training data object.
    ASSERT_EQ(intOf(net(kTrainOnArrays, {&s, &layout, &r})), 1);
    TempFile file("mlp.yml");
    HArray path = file.str();
    expectSilent(net(kSave, {&path}));
    const std::string load = "MF/static/cv::ml::ANN_MLP/load@[std::string]ConstRef#[cv::Ptr<cv::ml::ANN_MLP>]";
    Learner loaded("cv::ml::ANN_MLP", one(call(load, {&path})));
    // The reference is again the library's load of the same file, and the queries have two columns
    // for the network's two inputs.
    expectSameNetwork(loaded, *cv::ml::ANN_MLP::load(file.path), blobSamples(3, 2, 9));
    // This load takes the path alone, unlike the mixture's, so a second string makes the call
    // silent.
    expectSilent(call(load, {&path, &path}));
    // The generator and criteria handles are checked for their classes.
    made::Pool o;
    // The handle is valid but holds a matrix where a generator is expected.
    HArray notRng = o.value(cv::Mat(layers));
    expectError(l("MF/cv::ml::ANN_MLP/setAnnealEnergyRNG@[cv::RNG]ConstRef#[void]", {&notRng}), kInterface,
                kAccessViolation);
    // Here the class is the right one but there is no object behind the handle, which must give
    // the null object error and not the one for a wrong class.
    HArray nullCriteria = makeHandle({0, classid::of<cv::TermCriteria>, 0, classid::of<cv::TermCriteria> + 1});
    expectError(l("MF/cv::ml::ANN_MLP/setTermCriteria@[cv::TermCriteria]#[void]", {&nullCriteria}), kInterface,
                errors::kNullObject);
}

// The layer sizes are copied into the network's own vector of ints: a device
// matrix of one column is copied row by row at the step of the row the vector
// reads back, past the vector (here far enough to fault at once). Refused; a
// device row and a matrix column give the library's layers.
TEST_F(Mixtures, LayerSizesAreCopiedInsideTheNetworksVector) {
    // The three device matrices play different parts: far makes the direct call fault, column is
    // the shape to refuse, and row holds the same sizes in the shape that works.
    cv::UMat far, column, row;
    cv::Mat(100000, 1, CV_32SC1, cv::Scalar(3)).copyTo(far);
    const cv::Mat sizes = (cv::Mat_<int>(3, 1) << 3, 5, 1);
    sizes.copyTo(column);
    // Reshaping to one row turns the 3 x 1 column into 1 x 3 with the same values, so the shape is
    // all that differs between the two.
    sizes.reshape(1, 1).copyTo(row);
    // Three ints fill 12 bytes, and the row they are read back as has a step of 12. A column of
    // three rows would be written at offsets 0, 12 and 24, so the second value already lies
    // outside. With 100000 rows the writes run far enough to fault instead of quietly damaging the
    // heap.
    EXPECT_TRUE(outcomes::killsTheProcess([&] { cv::ml::ANN_MLP::create()->setLayerSizes(far); }));
    Proxies p;
    const HArray hcolumn = p.in(column), hrow = p.in(row), hsizes = p.in(sizes);
    {
        Learner l("cv::ml::ANN_MLP");
        // The message names the row count of the matrix passed, here 3, so it has to change with
        // the sizes above.
        const std::string refusal = kInvalidArgument + std::string(": the layer sizes are a device matrix of 3 rows and one "
                                                                   "column, which setLayerSizes copies past the network's "
                                                                   "vector of ints");
        // The call runs in a child process: should the copy go ahead after all, the damaged heap
        // stays out of this one.
        EXPECT_TRUE(checks::survivesInChild([&] { return checks::refusedWith(l(kSetLayers, {&hcolumn}), refusal); }));
    }
    // Pointers are looped over so that the address tells which input is in use, and the direct
    // call below can be given the matching matrix.
    for (const HArray* h : {&hrow, &hsizes}) {
        Learner l("cv::ml::ANN_MLP");
        expectSilent(l(kSetLayers, {h}));
        auto direct = cv::ml::ANN_MLP::create();
        direct->setLayerSizes(h == &hrow ? cv::_InputArray(row) : cv::_InputArray(sizes));
        EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::ANN_MLP/getLayerSizes#[cv::Mat]")), direct->getLayerSizes()));
    }
}

// Annealing a perceptron of fewer than three layers crashes the library.
TEST_F(Mixtures, AnnealingNeedsThreeLayers) {
    // Three columns on both sides fit networks whose first and last layers have three neurons, so
    // the number of layers is the one thing that stands in the way of annealing.
    const cv::Mat samples = blobSamples(20, 3), responses = blobSamples(20, 3, 2);
    // The layer count is the number of columns: first one layer of three neurons, then two of
    // three each.
    for (const cv::Mat& layers : {cv::Mat((cv::Mat_<int>(1, 1) << 3)), cv::Mat((cv::Mat_<int>(1, 2) << 3, 3))}) {
        SCOPED_TRACE(layers.cols);
        expectGuarded([&] {
            Learner l("cv::ml::ANN_MLP");
            Proxies p;
            HArray hl = p.in(layers), anneal = i64(cv::ml::ANN_MLP::ANNEAL);
            // Both setters are accepted, since either could still be changed before training. The
            // refusal is expected from the training call.
            expectSilent(l(kSetLayers, {&hl}));
            expectSilent(l(kSetMethod, {&anneal}));
            Data d(samples, responses);
            return l(kTrainOnData, {&d.ptr});
        });
    }
    // One layer trains by back-propagation (the library's own answer).
    Learner l("cv::ml::ANN_MLP");
    // Neither side sets a training method here, so both keep the library's default.
    auto direct = cv::ml::ANN_MLP::create();
    const cv::Mat layers = (cv::Mat_<int>(1, 1) << 3);
    Proxies p;
    HArray hl = p.in(layers);
    expectSilent(l(kSetLayers, {&hl}));
    direct->setLayerSizes(layers);
    Data d(samples, responses);
    // The key gives the bool as an integer. The test fixes no answer of its own and asks for the
    // one the library gives for the same data.
    EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), direct->train(d.shared()) ? 1 : 0);
}

// ---- saved mixtures and perceptrons whose documents contradict themselves ----------

// The smallest saved mixture: two diagonal clusters of two variables.
const std::string kMixture = R"(%YAML:1.0
---
opencv_ml_em:
   training_params:
      nclusters: 2
      cov_mat_type: diagonal
   weights: !!opencv-matrix { rows: 1, cols: 2, dt: d, data: [ 0.5, 0.5 ] }
   means: !!opencv-matrix { rows: 2, cols: 2, dt: d, data: [ 0., 0., 3., 3. ] }
   covs:
      - !!opencv-matrix { rows: 2, cols: 2, dt: d, data: [ 1., 0., 0., 1. ] }
      - !!opencv-matrix { rows: 2, cols: 2, dt: d, data: [ 2., 0., 0., 2. ] }
)";
const char* const kLoadEm =
    "MF/static/cv::ml::EM/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<cv::ml::EM>]";

// The mixture's cluster count is checked against nothing it reads beside it,
// and it reads its eigen values, weights and means as doubles: the read (as it
// decomposes the covariances) or prediction reads past what was read. The
// library called directly dies where its matrices end at inaccessible memory;
// the keys refuse the document.
TEST_F(Mixtures, ContradictingMixtureDocumentsAreRefusedAtTheRead) {
    // The exact text of the weights matrix in kMixture. The edits find their place by matching the
    // document, so a change to its spacing or numbers has to be made here too.
    const std::string one2 = "!!opencv-matrix { rows: 1, cols: 2, dt: d, data: [ 0.5, 0.5 ] }";
    struct Case {
        const char* what;
        std::string text;
        bool predicts;  // the direct call predicts with what it loaded
        bool dies;      // the direct call dies for certain (else its end depends on the heap)
    };
    // Means of 2 x 2 floats take 16 bytes with a row step of 8. Read as doubles, the second row
    // starts at byte 8 and ends at 24, past the data. One weight for two clusters fails in the
    // same manner, at the second double.
    const std::vector<Case> cases = {
        {"fewer weights than clusters",
         edited(kMixture, one2, "!!opencv-matrix { rows: 1, cols: 1, dt: d, data: [ 1. ] }"), false, true},
        {"fewer mean rows than clusters",
         edited(kMixture, "rows: 2, cols: 2, dt: d, data: [ 0., 0., 3., 3. ]",
                "rows: 1, cols: 2, dt: d, data: [ 0., 0. ]"),
         true, true},
        {"means of single precision",
         edited(kMixture, "rows: 2, cols: 2, dt: d, data: [ 0., 0., 3., 3. ]",
                "rows: 2, cols: 2, dt: f, data: [ 0., 0., 3., 3. ]"),
         true, true},
        {"covariances of single precision",
         edited(kMixture, "dt: d, data: [ 1., 0., 0., 1. ]", "dt: f, data: [ 1., 0., 0., 1. ]"), false, true},
        {"fewer eigen values than the means' columns",
         edited(kMixture, "rows: 2, cols: 2, dt: d, data: [ 2., 0., 0., 2. ]", "rows: 1, cols: 1, dt: d, data: [ 2. ]"),
         true, true},
        {"a spherical covariance of one single-precision value",
         edited(edited(kMixture, "diagonal", "spherical"), "rows: 2, cols: 2, dt: d, data: [ 2., 0., 0., 2. ]",
                "rows: 1, cols: 1, dt: f, data: [ 2. ]"),
         false, true},
        // A matrix header read past the covariances: dies or asserts, by what follows them.
        {"more clusters than covariances", edited(kMixture, "nclusters: 2", "nclusters: 3"), false, false},
    };
    // One row of two doubles, matching the two variables of the means.
    const cv::Mat sample = (cv::Mat_<double>(1, 2) << 0.5, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file("mixture.yml", c.text);
        // The direct call is made just for the cases whose end is certain. The one left out may
        // die or assert depending on what follows the covariances in memory, so nothing could be
        // expected of it.
        if (c.dies) {
            const outcomes::End found = outcomes::directEnd([&] {
                const cv::Ptr<cv::ml::EM> m = cv::ml::EM::load(file.path);
                // Cases that die while loading never get here. For the others the load succeeds
                // and it is the prediction that reads past the matrices.
                if (c.predicts && m) m->predict2(guardpages::fencedCopy(sample), cv::noArray());
            });
            EXPECT_EQ(found, outcomes::End::Dies) << "the library " << outcomes::nameOf(found);
        }
        HArray path = file.str();
        // Both ways into a mixture are tried: the static load from a file here, and below the read
        // of the same text into a learner that already exists.
        expectGuarded([&] { return call(kLoadEm, {&path}); });
        expectGuarded([&] {
            Learner l("cv::ml::EM");
            return readThroughKey(l, c.text);
        });
    }
}

// Documents the library reads soundly, or refuses itself: the library's
// mixture (the same weights, means, covariances and probabilities, bit for
// bit), or its own error.
TEST_F(Mixtures, SoundMixtureDocumentsReadAsTheLibraryReadsThem) {
    struct Sound {
        const char* what;
        std::string text;
        // Text looked for in the library's message. Null marks a document that must load and give
        // the library's mixture.
        const char* error;  // the library's own error, or none
    };
    // The single-precision cases hold just enough bytes. Means of 3 x 2 floats are 24 bytes, and
    // two rows read as doubles at a step of 8 end at byte 24. Four float weights are 16 bytes, the
    // size of the two doubles read.
    const std::vector<Sound> cases = {
        {"the mixture", kMixture, nullptr},
        {"spherical", edited(kMixture, "diagonal", "spherical"), nullptr},
        {"generic", edited(kMixture, "diagonal", "generic"), nullptr},
        {"fewer clusters than covariances", edited(kMixture, "nclusters: 2", "nclusters: 1"), nullptr},
        {"wider covariances than the means",
         edited(kMixture, "rows: 2, cols: 2, dt: d, data: [ 2., 0., 0., 2. ]",
                "rows: 3, cols: 3, dt: d, data: [ 2., 0., 0., 0., 2., 0., 0., 0., 2. ]"),
         nullptr},
        // Of single precision, read as doubles by their bytes: as many as the
        // doubles read.
        {"means of single precision, of rows enough for the doubles read",
         edited(kMixture, "rows: 2, cols: 2, dt: d, data: [ 0., 0., 3., 3. ]",
                "rows: 3, cols: 2, dt: f, data: [ 0., 0., 3., 3., 0., 0. ]"),
         nullptr},
        {"weights of single precision, as many as the doubles read",
         edited(kMixture, "rows: 1, cols: 2, dt: d, data: [ 0.5, 0.5 ]", "rows: 1, cols: 4, dt: f, data: [ 0.5, 0.5, 0.5, 0.5 ]"),
         nullptr},
        {"an unknown covariance type", edited(kMixture, "diagonal", "banded"), "covMatType >= 0"},
        {"weights of integers", edited(kMixture, "dt: d, data: [ 0.5, 0.5 ]", "dt: i, data: [ 1, 1 ]"),
         "depth == CV_32F || depth == CV_64F"},
        {"no covariances", edited(kMixture, "   covs:\n", "   nocovs:\n"), "!covs.empty()"},
    };
    // One point near the first mean (0, 0), one near the second (3, 3) and one away from both.
    const cv::Mat queries = (cv::Mat_<double>(3, 2) << 0.5, 0.5, 3., 2.5, -1., 4.);
    for (const Sound& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file("mixture.yml", c.text);
        HArray path = file.str(), name = HArray::str("");
        if (c.error != nullptr) {
            // The library is asked first, which shows that the text is really its own; then both
            // keys must pass that error on. There is no mixture to compare afterwards, hence the
            // continue.
            EXPECT_NE(checks::opencvError([&] { cv::ml::EM::load(file.path); }).find(c.error), std::string::npos);
            expectError(call(kLoadEm, {&path, &name}), kStd, c.error);
            Learner l("cv::ml::EM");
            expectError(readThroughKey(l, c.text), kStd, c.error);
            continue;
        }
        const cv::Ptr<cv::ml::EM> direct = cv::ml::EM::load(file.path);
        ASSERT_FALSE(direct.empty());
        // The learner is a temporary that lasts until the comparison has returned, so the loaded
        // mixture is gone before the next one is read.
        expectSameMixture(Learner("cv::ml::EM", one(call(kLoadEm, {&path, &name}))), *direct, queries);
        Learner read("cv::ml::EM");
        // Reading into a learner that has never been trained must give the same mixture as the
        // static load.
        expectSilent(readThroughKey(read, c.text));
        expectSameMixture(read, *direct, queries);
    }
}

// The smallest saved perceptron: one input to one output.
const std::string kPerceptron = R"(%YAML:1.0
---
opencv_ml_ann_mlp:
   layer_sizes: [ 1, 1 ]
   activation_function: IDENTITY
   input_scale: [ 1., 0. ]
   output_scale: [ 1., 0. ]
   inv_output_scale: [ 1., 0. ]
   weights:
      - [ 2., 1. ]
)";

// A perceptron read without layer sizes (missing, neither a list nor a
// matrix, or a document of its format alone) is trained all the same, with
// no layers: its load and a read into a perceptron give what the library
// gives, and its prediction, which reads the first layer's size from the
// empty list, is refused with its reason. With its layer sizes, as a list or
// a matrix, the library's network.
TEST_F(Mixtures, PerceptronsReadWithoutLayersLoadAndRefuseToPredict) {
    const std::string load = "MF/static/cv::ml::ANN_MLP/load@[std::string]ConstRef#[cv::Ptr<cv::ml::ANN_MLP>]";
    // Two samples of one variable, which suits the single input of the document that has its
    // layers.
    const cv::Mat queries = (cv::Mat_<float>(2, 1) << 1.f, 2.f);
    // Three ways to end up without layers: the entry removed, a plain number in its place, and a
    // document that holds nothing but its format.
    const std::string withoutLayers[] = {edited(kPerceptron, "   layer_sizes: [ 1, 1 ]\n", ""),
                                         edited(kPerceptron, "   layer_sizes: [ 1, 1 ]\n", "   layer_sizes: 2\n"),
                                         "%YAML:1.0\n---\nopencv_ml_ann_mlp:\n  format: 3\n"};
    const std::string reason =
        "InvalidArgument: the perceptron is trained with no layers (its document holds no layer_sizes), and "
        "predict reads the size of its first layer; a perceptron needs its layer sizes to predict";
    for (const std::string& text : withoutLayers) {
        SCOPED_TRACE(text);
        TempFile file("mlp.yml", text);
        // Load and prediction both run inside the check, but the load isn't what kills the
        // process: the next line does the same load here and goes on.
        EXPECT_TRUE(outcomes::killsTheProcess([&] { cv::ml::ANN_MLP::load(file.path)->predict(queries); }));
        const cv::Ptr<cv::ml::ANN_MLP> direct = cv::ml::ANN_MLP::load(file.path);
        ASSERT_FALSE(direct.empty());
        HArray path = file.str();
        const Learner loaded("cv::ml::ANN_MLP", one(call(load, {&path})));
        const Learner read("cv::ml::ANN_MLP");
        expectSilent(readThroughKey(read, text));
        // The two learners got their state by different routes, load and read, and must answer
        // alike.
        for (const Learner* l : {&loaded, &read}) {
            // The expected values are taken from the library, as its answers for a network without
            // layers are what the keys have to repeat.
            EXPECT_EQ(intOf((*l)("MF/cv::ml::StatModel/isTrained#[bool]")), direct->isTrained());
            EXPECT_EQ(intOf((*l)("MF/cv::ml::StatModel/empty#[bool]")), direct->empty());
            EXPECT_EQ(intOf((*l)("MF/cv::ml::StatModel/getVarCount#[int]")), direct->getVarCount());
            EXPECT_TRUE(direct->getLayerSizes().empty());
            EXPECT_TRUE(takeMat((*l)("MF/cv::ml::ANN_MLP/getLayerSizes#[cv::Mat]")).empty());
            // The reason is compared too, so that a refusal for some other cause doesn't pass for
            // this one.
            expectGuarded(
                [&] {
                    Proxies p;
                    cv::Mat results;
                    HArray q = p.in(queries), r = p.out(results), flags = i64(0);
                    return (*l)(kPredict, {&q, &r, &flags});
                },
                reason);
            expectGuarded(
                [&] {
                    // The two queries serve as samples and as responses, since the refusal is due
                    // before any error could be worked out. calcError has its own wording of the
                    // reason, which names the prediction it makes for each sample.
                    Data d(queries, queries);
                    cv::Mat resp;
                    Proxies p;
                    HArray test = i64(0), hr = p.out(resp);
                    return (*l)(kCalcError, {&d.ptr, &test, &hr});
                },
                "InvalidArgument: the perceptron is trained with no layers (its document holds no layer_sizes), and "
                "calcError's prediction of each sample reads the size of its first layer");
        }
    }
    // The same two sizes written as a matrix of ints instead of a list; the library reads either
    // form.
    const std::string matrix =
        edited(kPerceptron, "[ 1, 1 ]", "!!opencv-matrix { rows: 1, cols: 2, dt: i, data: [ 1, 1 ] }");
    for (const std::string& text : {kPerceptron, matrix}) {
        TempFile file("mlp.yml", text);
        HArray path = file.str();
        const cv::Ptr<cv::ml::ANN_MLP> direct = cv::ml::ANN_MLP::load(file.path);
        // With two layers the comparison covers four matrices: the weights between the layers and
        // the three scales that the document gives.
        expectSameNetwork(Learner("cv::ml::ANN_MLP", one(call(load, {&path}))), *direct, queries);
        Learner read("cv::ml::ANN_MLP");
        expectSilent(readThroughKey(read, text));
        expectSameNetwork(read, *direct, queries);
    }
}

}  // namespace QX_UNIT
}  // namespace
