// Checks that the learners of the machine-learning module need before the
// library runs them: states and inputs on which the library divides by zero,
// reads past its own arrays or never returns. Each check names the fault it
// prevents; the rows that call them are in the guard tables here
// (svm.guards, em.guards and, for writing any algorithm, trees.guards), and
// some also record what a call did once it returned (their after-steps).
#pragma once

#include <cmath>
#include <vector>
#include <cstring>
#include <map>
#include <mutex>

#include <opencv2/ml.hpp>

#include "bindings/core/storage.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

[[noreturn]] inline void invalid() { refuse(refusal::kInvalidArgument); }

// ANN_MLP::setLayerSizes copies the sizes into the network's own vector of
// ints, which a device matrix of one column overruns (see
// arrays::copiesColumnIntoVectorOf).
inline void requireLayerSizesInsideVector(const cv::ml::ANN_MLP&, const cv::_InputArray& sizes) {
    if (arrays::copiesColumnIntoVectorOf(sizes, CV_32SC1)) invalid();
}

// A decision tree of the library's own, not one of the two forests derived
// from it (which check some of what the plain tree does not).
inline bool isPlainDecisionTree(const cv::Algorithm& m) {
    return dynamic_cast<const cv::ml::DTrees*>(&m) != nullptr && dynamic_cast<const cv::ml::RTrees*>(&m) == nullptr &&
           dynamic_cast<const cv::ml::Boost*>(&m) == nullptr;
}

// ---- mixtures --------------------------------------------------------------------

// A trained mixture reads its trained state by its current parameters: more
// clusters than it was trained with index past its means, another covariance
// type reads eigen decompositions it does not have. When a setter changes a
// parameter of a trained mixture, the values it was trained with are kept here,
// with a copy of the trained weights that tells this trained state from a later
// one (a model read anew), until it is trained again or replaced; using it
// while its parameters differ from those is refused.
class MixtureRecords {
public:
    // Before a setter changes the clusters or the covariance type.
    void noteChange(const cv::ml::EM& m, int clusters, int covType) {
        if (!m.isTrained() || (clusters == m.getClustersNumber() && covType == m.getCovarianceMatrixType())) return;
        std::lock_guard<std::mutex> lock(mutex_);
        records_.try_emplace(&m, Trained{m.getClustersNumber(), m.getCovarianceMatrixType(), m.getWeights().clone()});
    }

    // After the mixture was trained, or when a new mixture takes its address.
    void forget(const cv::ml::EM* m) {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.erase(m);
    }

    // Before the library computes probabilities with the trained state.
    void checkConsistent(const cv::ml::EM& m) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = records_.find(&m);
        if (it == records_.end()) return;
        if (!sameValues(it->second.weights, m.getWeights())) {
            records_.erase(it);  // the trained state was replaced since
            return;
        }
        if (it->second.clusters != m.getClustersNumber() || it->second.covType != m.getCovarianceMatrixType())
            invalid();
    }

private:
    struct Trained {
        int clusters;
        int covType;
        cv::Mat weights;
    };
    static bool sameValues(const cv::Mat& a, const cv::Mat& b) {
        return a.size == b.size && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
               (a.empty() || std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0);
    }
    std::mutex mutex_;
    std::map<const cv::ml::EM*, Trained> records_;
};

inline MixtureRecords& mixtures() {
    static auto* records = new MixtureRecords;  // never destroyed: passthroughs may run during exit
    return *records;
}

// ---- trees -------------------------------------------------------------------------

// A tree reads each sample's variables by index without checking the sample's
// width (the forests check it in predict, not in getVotes), and with
// preprocessed input takes a categorical value as an index into a split's
// category bits, looping or reading far past them for values out of range.
// A plain tree or a forest that is no classifier has no class labels (its
// training makes none), and counting votes (PREDICT_MAX_VOTE) answers, unless
// RAW_OUTPUT asks for the class index, with the winning class's label read
// from the empty labels; boosting predicts sums whatever the flags.
// All pass an untrained tree (no roots), which the library refuses itself.
//
// With compressed input (and not preprocessed) a tree takes a categorical
// split's variable, an index among all the variables, as an index into its
// cache of the categories of the variables it uses, which holds as many as
// the subset of variables its training chose, where it chose one: past the
// cache for a variable at the subset's end or later. The model shows the
// subset and which variables are categorical only in what it writes
// (var_idx, var_type); a model without category bits has no categorical split.
inline bool splitsPastItsCategoryCache(const cv::ml::DTrees& t) {
    if (t.getSubsets().empty()) return false;
    cv::FileStorage out(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    t.write(out);
    const cv::FileStorage in(out.releaseAndGetString(), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    const cv::FileNode subset = in["var_idx"];
    if (subset.empty()) return false;  // a cache of every variable
    std::vector<int> types;
    in["var_type"] >> types;
    const int used = static_cast<int>(subset.size());
    for (const cv::ml::DTrees::Split& split : t.getSplits())
        if (split.varIdx >= used && split.varIdx < static_cast<int>(types.size()) && types[split.varIdx] == cv::ml::VAR_CATEGORICAL)
            return true;
    return false;
}
inline void checkTreeFlags(const cv::ml::DTrees& t, int flags) {
    if (t.getRoots().empty()) return;
    if ((flags & cv::ml::StatModel::PREPROCESSED_INPUT) != 0 && !t.getSubsets().empty()) invalid();
    if (dynamic_cast<const cv::ml::Boost*>(&t) == nullptr && !t.isClassifier() &&
        (flags & cv::ml::DTrees::PREDICT_MASK) == cv::ml::DTrees::PREDICT_MAX_VOTE &&
        (flags & cv::ml::StatModel::RAW_OUTPUT) == 0)
        invalid();
    if ((flags & (cv::ml::StatModel::COMPRESSED_INPUT | cv::ml::StatModel::PREPROCESSED_INPUT)) ==
            cv::ml::StatModel::COMPRESSED_INPUT &&
        splitsPastItsCategoryCache(t))
        invalid();
}
inline void checkTreeWidth(const cv::ml::DTrees& t, const cv::_InputArray& samples) {
    if (t.getRoots().empty()) return;
    const cv::Mat s = samples.getMat();
    if (!s.empty() && (s.dims > 2 || s.cols < t.getVarCount())) invalid();
}
// `checkWidth`: whether the library does not check the width itself.
inline void checkTreeInput(const cv::ml::DTrees& t, const cv::_InputArray& samples, int flags, bool checkWidth) {
    checkTreeFlags(t, flags);
    if (checkWidth) checkTreeWidth(t, samples);
}

// Every tree model (the plain tree, the forest, boosting) reads the response of
// each training sample as it grows its trees: training data with samples
// but without responses is read through an empty response vector.
inline void checkTreeResponses(const cv::ml::StatModel& m, const cv::ml::TrainData* data) {
    if (dynamic_cast<const cv::ml::DTrees*>(&m) != nullptr && data != nullptr && data->getNSamples() > 0 &&
        data->getResponses().empty())
        invalid();
}
// train(samples, layout, responses) makes its training data of the arrays
// once it has checked that there are samples; data it cannot make it
// refuses itself.
inline void requireTreeResponses(const cv::ml::StatModel& m, const cv::_InputArray& samples, int layout,
                                 const cv::_InputArray& responses) {
    if (dynamic_cast<const cv::ml::DTrees*>(&m) == nullptr || samples.empty() || !responses.empty()) return;
    cv::Ptr<cv::ml::TrainData> data;
    try {
        data = cv::ml::TrainData::create(samples, layout, responses);
    } catch (const cv::Exception&) {
        return;
    }
    checkTreeResponses(m, data.get());
}

// ---- the model base ------------------------------------------------------------------

// After a training call returned: a mixture's trained state is new.
inline void trained(const cv::ml::StatModel& m) {
    if (const auto* em = dynamic_cast<const cv::ml::EM*>(&m)) mixtures().forget(em);
}

// The after-step of the training keys: once the call returned, the model's
// trained state is new; a failed call leaves the records as they were.
struct [[nodiscard]] Retrained {
    const cv::ml::StatModel& model;
    void after(bool) const { trained(model); }
};

// Training criteria that never end the machines' iterations: without a count
// (an epsilon alone) both iterate up to INT_MAX times, stopping early only
// once the criteria's epsilon is met:
// - the support vector machine's solver stops once the gap of its working
//   set is below the epsilon, which a NaN epsilon it never is (the library
//   raises smaller ones to DBL_EPSILON, but NaN stays NaN);
// - the stochastic-gradient machine stops once the change of its weights is
//   at most the epsilon, which a change (a norm) never is for a negative
//   one; it stops early only where the weights are no longer numbers, which
//   step settings that are not finite can make them.
inline void checkSolverCriteria(const cv::ml::StatModel& m) {
    const auto epsilonAlone = [](const cv::TermCriteria& t) {
        return (t.type & cv::TermCriteria::COUNT) == 0 && (t.type & cv::TermCriteria::EPS) != 0;
    };
    if (const auto* svm = dynamic_cast<const cv::ml::SVM*>(&m)) {
        const cv::TermCriteria t = svm->getTermCriteria();
        if (epsilonAlone(t) && std::isnan(t.epsilon)) invalid();
    }
    if (const auto* sgd = dynamic_cast<const cv::ml::SVMSGD*>(&m)) {
        const cv::TermCriteria t = sgd->getTermCriteria();
        const bool finiteSteps = std::isfinite(sgd->getInitialStepSize()) && std::isfinite(sgd->getMarginRegularization()) &&
                                 std::isfinite(sgd->getStepDecreasingPower());
        if (epsilonAlone(t) && t.epsilon < 0 && finiteSteps) invalid();
    }
}

// Before training:
// - the normal Bayes classifier divides by its number of classes, zero unless
//   the responses are categorical;
// - the plain decision tree crashes training with its default of 10
//   cross-validation folds, which its own setter refuses (more than 1);
// - the perceptron's annealing crashes with fewer than three layers;
// - the tree models read responses the data may not have (above);
// - the support vector machines' criteria (above).
inline void checkTraining(const cv::ml::StatModel& m, const cv::ml::TrainData* data) {
    checkTreeResponses(m, data);
    checkSolverCriteria(m);
    if (dynamic_cast<const cv::ml::NormalBayesClassifier*>(&m) != nullptr && data != nullptr &&
        data->getResponseType() != cv::ml::VAR_CATEGORICAL)
        invalid();
    if (isPlainDecisionTree(m) && static_cast<const cv::ml::DTrees&>(m).getCVFolds() > 1) invalid();
    if (const auto* mlp = dynamic_cast<const cv::ml::ANN_MLP*>(&m)) {
        if (mlp->getTrainMethod() == cv::ml::ANN_MLP::ANNEAL && mlp->getLayerSizes().total() < 3) invalid();
    }
}

// The guards of the model base's training keys: checkTraining before the
// call, and the new trained state after it. Over training data,
// train(data[, flags]):
inline Retrained requireTrainable(const cv::ml::StatModel& m, const cv::Ptr<cv::ml::TrainData>& data, const auto&...) {
    checkTraining(m, data.get());
    return {m};
}
// over sample and response arrays (exactly these three), where the normal
// Bayes check needs the training data the library makes of the arrays, so it
// is made the same way here:
inline Retrained requireTrainable(const cv::ml::StatModel& m, const cv::_InputArray& samples, int layout,
                                  const cv::_InputArray& responses) {
    cv::Ptr<cv::ml::TrainData> data;
    if (dynamic_cast<const cv::ml::NormalBayesClassifier*>(&m) != nullptr)
        data = cv::ml::TrainData::create(samples, layout, responses);
    requireTreeResponses(m, samples, layout, responses);
    checkTraining(m, data.get());
    return {m};
}

// ---- the support vector machine -------------------------------------------------------

// Automatic training of a classifier (C_SVC, NU_SVC) cross-validates over its
// responses as class labels: responses that are not categorical (which
// training refuses) leave it dividing by a class count of none. The overload
// over arrays makes its training data as below; data the library cannot make
// it refuses itself.
inline bool isSvmClassifier(const cv::ml::SVM& m) {
    return m.getType() == cv::ml::SVM::C_SVC || m.getType() == cv::ml::SVM::NU_SVC;
}
// Each of its trainings runs the machine's solver under the machine's
// criteria (checkSolverCriteria).
inline void requireClassLabels(const cv::ml::SVM& m, const cv::Ptr<cv::ml::TrainData>& data, const auto&...) {
    checkSolverCriteria(m);
    if (data && isSvmClassifier(m) && data->getResponseType() != cv::ml::VAR_CATEGORICAL) invalid();
}
// The overload over arrays also dereferences each grid pointer given without
// a test.
inline void requireGrid(const cv::Ptr<cv::ml::ParamGrid>& grid) {
    if (!grid) invalid();
}
inline void requireGrid(const auto&) {}
inline void requireAutoTrainable(const cv::ml::SVM& m, const cv::_InputArray& samples, int layout,
                                 const cv::_InputArray& responses, const auto&... rest) {
    (requireGrid(rest), ...);
    checkSolverCriteria(m);
    if (!isSvmClassifier(m)) return;
    cv::Ptr<cv::ml::TrainData> data;
    try {
        data = cv::ml::TrainData::create(samples, layout, responses);
    } catch (const cv::Exception&) {
        return;
    }
    requireClassLabels(m, data);
}

// An empty kernel pointer makes the machine's kernel a null one, which
// predicting with a trained machine calls.
inline void requireKernel(const cv::ml::SVM&, const cv::Ptr<cv::ml::SVM::Kernel>& kernel) {
    if (!kernel) invalid();
}

// Before predicting.
inline void checkPrediction(const cv::ml::StatModel& m, const cv::_InputArray& samples, int flags) {
    if (const auto* tree = dynamic_cast<const cv::ml::DTrees*>(&m)) checkTreeInput(*tree, samples, flags, isPlainDecisionTree(m));
    if (const auto* em = dynamic_cast<const cv::ml::EM*>(&m)) mixtures().checkConsistent(*em);
}

// A support vector machine without support vectors (not trained, or
// cleared) counts no variables, so samples of no columns pass its check, and
// it predicts each row through class labels and decision functions it does
// not have. It predicts every row where a result is wanted, and one row (as
// its check demands) where none is.
inline void checkMachinePrediction(const cv::ml::StatModel& m, const cv::_InputArray& samples, bool resultsWanted) {
    const auto* svm = dynamic_cast<const cv::ml::SVM*>(&m);
    if (svm == nullptr || svm->isTrained()) return;
    const cv::Mat s = samples.getMat();
    if (s.cols != svm->getVarCount() || s.type() != CV_32F) return;  // the library's error
    if (resultsWanted ? s.rows > 0 : s.rows == 1) invalid();
}

// predict(samples[, results[, flags]]) of the model base and of the mixture,
// as checkPrediction. Without flags the library predicts with the
// declaration's, which ask for no preprocessed input: only the samples' width
// and the mixture's parameters are checked; the support vector machine's rows
// as checkMachinePrediction, with or without flags.
inline void requirePredictable(const cv::ml::StatModel& m, const cv::_InputArray& samples,
                               const cv::_OutputArray& results = cv::noArray()) {
    if (isPlainDecisionTree(m)) checkTreeWidth(static_cast<const cv::ml::DTrees&>(m), samples);
    if (const auto* em = dynamic_cast<const cv::ml::EM*>(&m)) mixtures().checkConsistent(*em);
    checkMachinePrediction(m, samples, results.needed());
}
inline void requirePredictable(const cv::ml::StatModel& m, const cv::_InputArray& samples,
                               const cv::_OutputArray& results, int flags) {
    checkPrediction(m, samples, flags);
    checkMachinePrediction(m, samples, results.needed());
}

// Before computing the error on training data, which predicts each sample (a
// row, or a column of one element per variable) with flags 0 and no results:
// a support vector machine without support vectors (cleared, or left so by a
// read that failed after it took the variable count) predicts each sample of
// its width as checkMachinePrediction refuses.
inline void checkErrorData(const cv::ml::StatModel& m, const cv::ml::TrainData* data) {
    if (data == nullptr) return;  // the library refuses empty data itself
    if (dynamic_cast<const cv::ml::SVM*>(&m) != nullptr && data->getNSamples() > 0) {
        const cv::Mat samples = data->getSamples();
        checkMachinePrediction(m, data->getLayout() == cv::ml::ROW_SAMPLE ? samples.row(0) : samples.col(0), false);
    }
    if (isPlainDecisionTree(m)) {
        const auto& t = static_cast<const cv::ml::DTrees&>(m);
        const cv::Mat samples = data->getSamples();
        const int width = data->getLayout() == cv::ml::ROW_SAMPLE ? samples.cols : 1;
        if (!t.getRoots().empty() && data->getNSamples() > 0 && width < t.getVarCount()) invalid();
    }
    if (const auto* em = dynamic_cast<const cv::ml::EM*>(&m)) mixtures().checkConsistent(*em);
}
inline void requireErrorData(const cv::ml::StatModel& m, const cv::Ptr<cv::ml::TrainData>& data, bool,
                             const cv::_OutputArray&) {
    checkErrorData(m, data.get());
}

// Before an algorithm writes itself: the plain decision tree writes its first
// tree without checking that it has one.
inline void checkWritable(const cv::Algorithm& a) {
    if (isPlainDecisionTree(a) && static_cast<const cv::ml::DTrees&>(a).getRoots().empty()) invalid();
}

// The guards of the algorithm base's writes: the algorithm must be able to
// write itself, and the storage it writes through must be usable (write into
// a storage, write through a shared pointer that must hold one, the name
// when given being the call's, and save to a file).
inline void requireWritable(const cv::Algorithm& a, const cv::FileStorage& fs) {
    checkWritable(a);
    core::requireUsable(fs);
}
inline void requireWritable(const cv::Algorithm& a, const cv::Ptr<cv::FileStorage>& fs, const auto&...) {
    if (fs.empty()) refuse(refusal::kNullObject);
    core::requireUsable(*fs);
    checkWritable(a);
}
inline void requireWritable(const cv::Algorithm& a, const std::string&) { checkWritable(a); }

}  // namespace bindings::ml
