// The stochastic-gradient machine, logistic regression, the normal Bayes
// classifier and nearest neighbours: the checks the model base's keys make
// of them, and the replays of their reads of a saved model, which their
// static loads (learners.overrides) and a read into an existing learner make
// before the library reads the same node. The reads take counts, indices and
// matrices from the document without checking them against each other; the
// read itself, or the first prediction, getter or save after it, then reads
// or writes past what the learner holds. Each replay follows the learner's
// read in OpenCV 4.6.0 (named above it) over the same nodes, in its order
// and with its conversions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/core/documents.hpp"
#include "bindings/core/replay.hpp"
#include "bindings/ml/learner.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

// ---- the stochastic-gradient machine ------------------------------------------------

// SVMSGDImpl::read (modules/ml/src/svmsgd.cpp) checks what it reads but its
// weights, a matrix whose read writes past its arrays on some (as every
// matrix read does: bindings/core/documents.hpp).
template <>
struct Learner<cv::ml::SVMSGD> : Checks<cv::ml::SVMSGD> {
    static constexpr Load kLoad = Load::Algorithm;
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) { reads.shape(fn["weights"]); }
    // The machine stops once the change of its weights is at most the
    // criteria's epsilon, which a change (a norm) never is for a negative
    // one; it stops early only where the weights are no longer numbers,
    // which step settings that are not finite can make them.
    static void checkTraining(const cv::ml::SVMSGD& m, const cv::ml::TrainData*) {
        const cv::TermCriteria t = m.getTermCriteria();
        const bool finiteSteps = std::isfinite(m.getInitialStepSize()) && std::isfinite(m.getMarginRegularization()) &&
                                 std::isfinite(m.getStepDecreasingPower());
        if (epsilonAlone(t) && t.epsilon < 0 && finiteSteps)
            refuse(refusal::kInvalidArgument,
                   "the machine's term criteria give a negative epsilon %g and no iteration count, which the change of its "
                   "weights never meets",
                   t.epsilon);
    }
};

// ---- logistic regression ------------------------------------------------------------

namespace detail {

// LogisticRegressionImpl::read (modules/ml/src/lr.cpp) maps each original
// label to its normalised one, reading an int at the start of each row of
// o_labels, and the same row of n_labels, without checking that n_labels has
// as many rows (or any) or that a row holds an int.
inline void replayRegressionRead(const cv::FileNode& fn, core::NodeReads& reads) {
    if (fn.empty()) core::readStops();
    static_cast<void>(static_cast<double>(fn["alpha"]));
    static_cast<void>(static_cast<int>(fn["iterations"]));
    static_cast<void>(static_cast<int>(fn["norm"]));
    if (static_cast<int>(fn["train_method"]) == cv::ml::LogisticRegression::MINI_BATCH)
        static_cast<void>(static_cast<int>(fn["mini_batch_size"]));
    reads.shape(fn["learnt_thetas"]);
    const core::MatrixShape original = reads.shape(fn["o_labels"]), normalised = reads.shape(fn["n_labels"]);
    const std::int64_t rows = original.rows;
    if (rows <= 0) return;
    const auto intAtEachRow = [&](const core::MatrixShape& m) {
        return (rows - 1) * static_cast<std::int64_t>(m.step) + std::int64_t{sizeof(int)} <= m.bytes();
    };
    if (!intAtEachRow(original))
        core::refuseDocument("the o_labels matrix of %lld bytes holds no int at the start of each of its %lld rows (a row "
                             "step of %zu), which the read maps",
                             static_cast<long long>(original.bytes()), static_cast<long long>(rows), original.step);
    if (!intAtEachRow(normalised))
        core::refuseDocument("the n_labels matrix of %lld bytes holds no int at the start of each of the %lld rows of "
                             "o_labels (a row step of %zu), which the read maps them to",
                             static_cast<long long>(normalised.bytes()), static_cast<long long>(rows), normalised.step);
}

}  // namespace detail

template <>
struct Learner<cv::ml::LogisticRegression> : Checks<cv::ml::LogisticRegression> {
    static constexpr Load kLoad = Load::Algorithm;
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) { detail::replayRegressionRead(fn, reads); }
};

// ---- the normal Bayes classifier --------------------------------------------------------

namespace detail {

// NormalBayesClassifierImpl::read (modules/ml/src/nbayes.cpp) takes a matrix
// of each list per class, the missing ones empty, and predicts each sample by
// them: the variables it uses are as many as the first class's mean has
// columns, read as doubles from every class's mean and inverse eigenvalues,
// and from the sample (through var_idx where given, as ints) within the
// var_all columns the sample has; each class's constant is read from c, and
// the label of the closest class from cls_labels as an int.
inline void replayBayesRead(const cv::FileNode& fn, core::NodeReads& reads) {
    int allVars = 0;
    fn["var_all"] >> allVars;
    if (allVars <= 0) core::readStops();
    const cv::Mat varIdx = reads.whole(fn["var_idx"]);
    const core::MatrixShape labels = reads.shape(fn["cls_labels"]);
    const int classes = static_cast<int>(labels.total);
    if (labels.empty() || classes < 1) core::readStops();
    cv::FileNodeIterator count = fn["count"].begin(), sum = fn["sum"].begin(), productSum = fn["productsum"].begin(),
                         avg = fn["avg"].begin(), invEigen = fn["inv_eigen_values"].begin(),
                         rotation = fn["cov_rotate_mats"].begin();
    int vars = 0;
    std::int64_t shortest = INT64_MAX;  // of the means and inverse eigenvalues
    int shortestClass = 0;
    for (int i = 0; i < classes; ++i, ++count, ++sum, ++productSum, ++avg, ++invEigen, ++rotation) {
        reads.shape(*count);
        reads.shape(*sum);
        reads.shape(*productSum);
        const core::MatrixShape mean = reads.shape(*avg);
        if (i == 0) vars = mean.cols;
        const core::MatrixShape eigen = reads.shape(*invEigen);
        if (std::min(mean.bytes(), eigen.bytes()) < shortest) shortest = std::min(mean.bytes(), eigen.bytes()), shortestClass = i;
        reads.shape(*rotation);
    }
    const core::MatrixShape constants = reads.shape(fn["c"]);
    const std::int64_t doubles = std::int64_t{vars} * std::int64_t{sizeof(double)};
    if (shortest < doubles)
        core::refuseDocument("the avg or inv_eigen_values matrix of class %d holds %lld bytes, fewer than a double for each "
                             "of the %d variables the prediction reads",
                             shortestClass, static_cast<long long>(shortest), vars);
    if (constants.bytes() < std::int64_t{classes} * std::int64_t{sizeof(double)})
        core::refuseDocument("the c matrix holds %lld bytes, fewer than a double for each of the %d classes",
                             static_cast<long long>(constants.bytes()), classes);
    if (labels.elemSize() < sizeof(int))
        core::refuseDocument("the cls_labels of %zu-byte elements are read as ints by the prediction", labels.elemSize());
    if (varIdx.empty()) {
        if (vars > allVars)
            core::refuseDocument("the means of %d variables are read from samples of the %d columns of var_all", vars, allVars);
        return;
    }
    const std::int64_t indexBytes = static_cast<std::int64_t>(varIdx.total() * varIdx.elemSize());
    if (indexBytes < std::int64_t{vars} * std::int64_t{sizeof(int)})
        core::refuseDocument("the var_idx matrix holds %lld bytes, fewer than an int for each of the %d variables",
                             static_cast<long long>(indexBytes), vars);
    for (int j = 0; j < vars; ++j) {
        int v = 0;
        std::memcpy(&v, varIdx.data + j * sizeof(int), sizeof v);
        if (v < 0 || v >= allVars)
            core::refuseDocument("the var_idx entry %d of variable %d is outside the %d columns of var_all", v, j, allVars);
    }
}

}  // namespace detail

template <>
struct Learner<cv::ml::NormalBayesClassifier> : Checks<cv::ml::NormalBayesClassifier> {
    static constexpr Load kLoad = Load::Algorithm;
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) { detail::replayBayesRead(fn, reads); }
    // A read that stops with the library's error keeps the class lists it
    // reached: the classifier is left cleared, as the read began by clearing it.
    static void readFailed(cv::ml::NormalBayesClassifier& m) { m.clear(); }
    // The classifier divides by its number of classes, zero unless the
    // responses are categorical.
    static void checkTraining(const cv::ml::NormalBayesClassifier&, const cv::ml::TrainData* data) {
        if (data != nullptr && data->getResponseType() != cv::ml::VAR_CATEGORICAL)
            refuse(refusal::kInvalidArgument,
                   "the normal Bayes classifier trains on categorical responses, whose classes it divides by; the "
                   "training data's are ordered");
    }
    // Over arrays the check needs the training data the library makes of
    // them, made the same way here.
    static void checkTrainingArrays(const cv::ml::NormalBayesClassifier& m, const cv::_InputArray& samples, int layout,
                                    const cv::_InputArray& responses) {
        checkTraining(m, cv::ml::TrainData::create(samples, layout, responses).get());
    }
};

// ---- k nearest neighbours ------------------------------------------------------------------

namespace detail {

// KNearestImpl::read and its implementation's read (modules/ml/src/knearest.cpp)
// take the samples and responses as they are; the brute force search reads
// each sample's row as floats and its response as a float, without checking
// their types or the responses' count. (A model named for the k-d tree
// predicts through a tree the read never builds, which the library refuses
// itself.)
inline void replayNeighboursRead(const cv::FileNode& fn, core::NodeReads& reads) {
    const bool tree = fn.name() == "opencv_ml_knn_kd";
    static_cast<void>(static_cast<int>(fn["is_classifier"]));
    static_cast<void>(static_cast<int>(fn["default_k"]));
    const core::MatrixShape samples = reads.shape(fn["samples"]), responses = reads.shape(fn["responses"]);
    if (tree || samples.rows <= 0 || samples.cols <= 0) return;
    const std::int64_t rows = samples.rows, cols = samples.cols;
    if ((rows - 1) * static_cast<std::int64_t>(samples.step) + cols * std::int64_t{sizeof(float)} > samples.bytes())
        core::refuseDocument("the samples matrix of %lld by %lld %zu-byte elements holds fewer than the floats the search "
                             "reads of each row",
                             static_cast<long long>(rows), static_cast<long long>(cols), samples.elemSize());
    if (responses.bytes() < rows * std::int64_t{sizeof(float)})
        core::refuseDocument("the responses matrix holds %lld bytes, fewer than a float for each of the %lld samples",
                             static_cast<long long>(responses.bytes()), static_cast<long long>(rows));
}

}  // namespace detail

template <>
struct Learner<cv::ml::KNearest> : Checks<cv::ml::KNearest> {
    static constexpr Load kLoad = Load::FirstNode;
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) { detail::replayNeighboursRead(fn, reads); }
    // A read that stops with the library's error keeps samples without
    // responses: the learner starts a new search of the same kind, with the
    // same settings, as the read began by doing.
    static void readFailed(cv::ml::KNearest& k) { k.setAlgorithmType(k.getAlgorithmType()); }
};

}  // namespace bindings::ml
