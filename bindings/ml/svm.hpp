// The support vector machine: the checks of its keys (rows of
// bindings/ml/svm.guards; the model base's rows there are in statmodel.hpp),
// and the replay of its read of a saved machine, which its static load
// (svm.overrides) and a read into an existing machine make before the
// library reads the same node. The replay follows SVMImpl::read and
// read_params in OpenCV 4.6.0's modules/ml/src/svm.cpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/arrays/arrays.hpp"
#include "bindings/core/documents.hpp"
#include "bindings/core/replay.hpp"
#include "bindings/ml/learner.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

namespace detail {

// The kinds of machine that predict by class labels.
inline bool isSvmClassifier(const cv::ml::SVM& m) {
    return m.getType() == cv::ml::SVM::C_SVC || m.getType() == cv::ml::SVM::NU_SVC;
}

// The solver stops once the gap of its working set is below the criteria's
// epsilon, which a NaN epsilon it never is (the library raises smaller ones
// to DBL_EPSILON, but NaN stays NaN): with no count it never stops.
inline void checkMachineCriteria(const cv::ml::SVM& m) {
    const cv::TermCriteria t = m.getTermCriteria();
    if (epsilonAlone(t) && std::isnan(t.epsilon))
        refuse(refusal::kInvalidArgument,
               "the machine's term criteria give a NaN epsilon and no iteration count, which its solver never meets");
}

// A machine without support vectors (not trained, or cleared) counts no
// variables, so samples of no columns pass its check, and it predicts each
// row through class labels and decision functions it does not have. It
// predicts every row where a result is wanted, and one row (as its check
// demands) where none is.
inline void checkMachinePrediction(const cv::ml::SVM& m, const cv::_InputArray& samples, bool resultsWanted) {
    if (m.isTrained()) return;
    const cv::Mat s = samples.getMat();
    if (s.cols != m.getVarCount() || s.type() != CV_32F) return;  // the library's error
    if (resultsWanted ? s.rows > 0 : s.rows == 1)
        refuse(refusal::kInvalidArgument,
               "the machine has no support vectors, and predicting %d samples of %d variables reads decision functions it "
               "does not have",
               s.rows, s.cols);
}

// trainAuto's grid pointers, by their position after kFold.
inline void requireGrid(const cv::Ptr<cv::ml::ParamGrid>& grid, int position) {
    static constexpr const char* kNames[] = {"Cgrid", "gammaGrid", "pGrid", "nuGrid", "coeffGrid", "degreeGrid"};
    if (!grid && position >= 1 && position <= 6)
        refuse(refusal::kInvalidArgument, "the %s given to trainAuto is an empty pointer, which its search dereferences",
               kNames[position - 1]);
}
inline void requireGrid(const auto&, int) {}

}  // namespace detail

// Automatic training of a classifier (C_SVC, NU_SVC) cross-validates over its
// responses as class labels: responses that are not categorical (which
// training refuses) leave it dividing by a class count of none. Each of its
// trainings runs the machine's solver under the machine's criteria.
inline void requireClassLabels(const cv::ml::SVM& m, const cv::Ptr<cv::ml::TrainData>& data, const auto&...) {
    detail::checkMachineCriteria(m);
    if (data && detail::isSvmClassifier(m) && data->getResponseType() != cv::ml::VAR_CATEGORICAL)
        refuse(refusal::kInvalidArgument,
               "trainAuto of a C_SVC or NU_SVC machine needs categorical responses, which it divides its folds among; "
               "the training data's are ordered");
}
// The overload over arrays also dereferences each grid pointer given without
// a test, and makes its training data of the arrays as the library does
// (data the library cannot make it refuses itself).
inline void requireAutoTrainable(const cv::ml::SVM& m, const cv::_InputArray& samples, int layout,
                                 const cv::_InputArray& responses, const auto&... rest) {
    int position = 0;
    (detail::requireGrid(rest, position++), ...);
    detail::checkMachineCriteria(m);
    if (!detail::isSvmClassifier(m)) return;
    cv::Ptr<cv::ml::TrainData> data;
    if (!onTheLibrarysPath([&] { data = cv::ml::TrainData::create(samples, layout, responses); })) return;
    requireClassLabels(m, data);
}

// An empty kernel pointer makes the machine's kernel a null one, which
// predicting with a trained machine calls.
inline void requireKernel(const cv::ml::SVM&, const cv::Ptr<cv::ml::SVM::Kernel>& kernel) {
    if (!kernel)
        refuse(refusal::kInvalidArgument, "the kernel given to setCustomKernel is an empty pointer, which prediction calls");
}

// ---- saved machines -----------------------------------------------------------------

namespace detail {

// An element readRaw stores as an int.
inline int rawInt(const cv::FileNode& e) {
    return e.isInt() ? static_cast<int>(e) : cv::saturate_cast<int>(static_cast<double>(e));
}

// The index a decision function reads that lies farthest out, with its
// function.
struct FarIndex {
    int value = 0, function = -1;
};

// SVMImpl::read replayed on the nodes. Its parameters and counts must pass the
// read's own checks; then each decision function's count resizes the lists
// of weights and support vector indices at the function's offset, and its
// lists are read into them:
// - a negative count (whose resize succeeds) shrinks the lists below the
//   function's offset, from which the read writes the function's weights
//   and indices, as many as its lists hold, past their ends (heap damage;
//   lists without elements write nothing, and the functions' offsets then
//   stay within what the lists have held);
// - a machine of fewer than two classes reads no indices and makes every
//   function use every support vector: with fewer weights than support
//   vectors, getDecisionFunction and save copy weights past the list, and
//   one-class and regression machines predict with them (as they do on any
//   machine whose lists hold fewer weights than support vectors);
// - a classifier (C_SVC, NU_SVC) predicts by its class labels, however many
//   the document gives: without labels it reads the first of none, with
//   labels of under four bytes it reads them as ints past their end, with
//   more labels than its functions serve it uses functions past the list,
//   and reads each support vector's kernel value by the function's indices
//   from a buffer of sv_total values and 2 * (classes + 1) for the votes: an
//   index outside it reads outside the buffer;
// - optimize_linear on a linear machine folds each function's support
//   vectors into one during the read, reading them by those indices (an
//   index outside [0, sv_total) reads outside their matrix) and the weights
//   by the counts above.
inline void replayMachineRead(const cv::FileNode& fn, core::NodeReads& reads) {
    using cv::ml::SVM;
    // read_params, with setParams' checks.
    const std::string typeName = static_cast<std::string>(fn["svm_type"].empty() ? fn["svmType"] : fn["svm_type"]);
    const int type = typeName == "C_SVC"       ? SVM::C_SVC
                     : typeName == "NU_SVC"    ? SVM::NU_SVC
                     : typeName == "ONE_CLASS" ? SVM::ONE_CLASS
                     : typeName == "EPS_SVR"   ? SVM::EPS_SVR
                     : typeName == "NU_SVR"    ? SVM::NU_SVR
                                               : -1;
    if (type < 0) core::readStops();
    const cv::FileNode kernel = fn["kernel"];
    if (kernel.empty()) core::readStops();
    const std::string kernelName = static_cast<std::string>(kernel["type"]);
    const int kernelType = kernelName == "LINEAR"    ? SVM::LINEAR
                           : kernelName == "POLY"    ? SVM::POLY
                           : kernelName == "RBF"     ? SVM::RBF
                           : kernelName == "SIGMOID" ? SVM::SIGMOID
                           : kernelName == "CHI2"    ? SVM::CHI2
                           : kernelName == "INTER"   ? SVM::INTER
                                                     : SVM::CUSTOM;
    if (kernelType == SVM::CUSTOM) core::readStops();
    const double degree = static_cast<double>(kernel["degree"]), gamma = static_cast<double>(kernel["gamma"]);
    static_cast<void>(static_cast<double>(kernel["coef0"]));
    const double c = static_cast<double>(fn["C"]), nu = static_cast<double>(fn["nu"]), p = static_cast<double>(fn["p"]);
    if (const cv::FileNode criteria = fn["term_criteria"]; !criteria.empty()) {
        static_cast<void>(static_cast<double>(criteria["epsilon"]));
        static_cast<void>(static_cast<int>(criteria["iterations"]));
    }
    if (kernelType != SVM::LINEAR && gamma <= 0) core::readStops();
    if (kernelType == SVM::POLY && degree <= 0) core::readStops();
    if (type != SVM::ONE_CLASS && type != SVM::NU_SVC && c <= 0) core::readStops();
    if (type != SVM::C_SVC && type != SVM::EPS_SVR && (nu <= 0 || nu >= 1)) core::readStops();
    if (type == SVM::EPS_SVR && p <= 0) core::readStops();

    // The counts, labels and support vectors.
    const int svTotal = static_cast<int>(fn["sv_total"]), varCount = static_cast<int>(fn["var_count"]);
    const int classCount = static_cast<int>(fn["class_count"]);
    if (svTotal <= 0 || varCount <= 0) core::readStops();
    core::MatrixShape labels;
    if (const cv::FileNode m = fn["class_labels"]; !m.empty()) labels = reads.shape(m);
    if (const cv::FileNode m = fn["class_weights"]; !m.empty()) reads.shape(m);
    if (classCount > 1 && (labels.empty() || static_cast<int>(labels.total) != classCount)) core::readStops();
    const cv::FileNode vectors = fn["support_vectors"];
    if (static_cast<int>(vectors.size()) != svTotal) core::readStops();
    cv::FileNodeIterator row = vectors.begin();
    for (int i = 0; i < svTotal; ++i, ++row)
        if (!reads.numbers(*row, static_cast<std::size_t>(varCount))) core::readStops();
    if (const int uncompressed = static_cast<int>(fn["uncompressed_sv_total"]); uncompressed > 0) {
        const cv::FileNode rows = fn["uncompressed_support_vectors"];
        if (static_cast<int>(rows.size()) != uncompressed) core::readStops();
        cv::FileNodeIterator it = rows.begin();
        for (int i = 0; i < uncompressed; ++i, ++it)
            if (!reads.numbers(*it, static_cast<std::size_t>(varCount))) core::readStops();
    }

    // The decision functions.
    const int functions = classCount > 1 ? arrays::wrapped(std::int64_t{classCount} * (classCount - 1)) / 2 : 1;
    const cv::FileNode list = fn["decision_functions"];
    if (static_cast<int>(list.size()) != functions) core::readStops();
    std::vector<int> offsets;
    int weights = 0;  // the size of both lists (of the indices' where they are read)
    FarIndex lowest, highest;  // of the indices read (none read: the range 0 .. sv_total - 1)
    const auto note = [&](int v, int function) {
        if (v < lowest.value) lowest = {v, function};
        if (v > highest.value) highest = {v, function};
    };
    cv::FileNodeIterator it = list.begin();
    for (int i = 0; i < functions; ++i, ++it) {
        const cv::FileNode f = *it;
        const int count = static_cast<int>(f["sv_count"]);
        static_cast<void>(static_cast<double>(f["rho"]));
        const int resized = arrays::wrapped(std::int64_t{weights} + count);
        if (resized < 0) core::readStops();  // a size past the vectors' maximum: the read's error
        if (count < 0) {
            if (core::rawElements(f["alpha"]) != 0 || (classCount >= 2 && core::rawElements(f["index"]) != 0))
                core::refuseDocument("the sv_count %d of decision function %d shrinks its lists of weights and indices below "
                                     "the function's offset %d, past which the read writes its lists",
                                     count, i, weights);
        } else if (!reads.numbers(f["alpha"], static_cast<std::size_t>(count))) {
            core::readStops();
        }
        if (classCount >= 2 && count >= 0) {
            const cv::FileNode index = f["index"];
            if (!reads.numbers(index, static_cast<std::size_t>(count))) core::readStops();
            if (core::rawElements(index) != 0 && count > 0) {
                if (!index.isSeq() && !index.isMap()) {
                    note(rawInt(index), i);
                } else {
                    cv::FileNodeIterator e = index.begin();
                    for (int k = 0; k < count; ++k, ++e) note(rawInt(*e), i);
                }
            }
        }
        offsets.push_back(weights);
        weights = resized;
    }

    // What the read folds, and the uses of what it read.
    // Without indices read the one function uses every support vector.
    const int indices = classCount >= 2 ? weights : svTotal;
    const auto used = [&](int i) { return (i + 1 < functions ? offsets[i + 1] : indices) - offsets[i]; };
    const auto outside = [&](const FarIndex& at, std::int64_t end, const char* what) {
        core::refuseDocument("the support vector index %d in decision function %d is outside the %lld %s", at.value,
                             at.function, static_cast<long long>(end), what);
    };
    bool folded = false;
    if (static_cast<int>(fn["optimize_linear"]) != 0 && kernelType == SVM::LINEAR) {
        bool single = true;
        for (int i = 0; i < functions && single; ++i) single = used(i) == 1;
        if (!single) {
            for (int i = 0; i < functions; ++i)
                if (std::int64_t{offsets[i]} + used(i) > weights)
                    core::refuseDocument("decision function %d of the linear machine folds %d support vectors from offset "
                                         "%d, past the %d weights read",
                                         i, used(i), offsets[i], weights);
            if (lowest.value < 0) outside(lowest, svTotal, "support vectors the read folds");
            if (highest.value >= svTotal) outside(highest, svTotal, "support vectors the read folds");
            folded = true;  // one support vector per function, of weight 1, at its own index
        }
    }
    const bool regression = type != SVM::C_SVC && type != SVM::NU_SVC;
    if (!folded && weights < svTotal && (classCount < 2 || regression))
        core::refuseDocument("the decision functions hold %d weights for the %d support vectors that every function of "
                             "the machine uses",
                             weights, svTotal);
    if (regression) return;
    const std::int64_t classes = static_cast<std::int64_t>(labels.total);
    if (classes == 0)
        core::refuseDocument("the %s machine has no class_labels, which its prediction answers with", typeName.c_str());
    if (labels.elemSize() < sizeof(int))
        core::refuseDocument("the class_labels of %zu-byte elements are read as ints by the prediction", labels.elemSize());
    if (classes * (classes - 1) / 2 > functions)
        core::refuseDocument("%lld class labels vote through %lld decision functions, past the %d the document holds",
                             static_cast<long long>(classes), static_cast<long long>(classes * (classes - 1) / 2), functions);
    // The prediction's buffer: the kernel values of the support vectors, then
    // the votes of the classes.
    const std::int64_t buffer = std::int64_t{svTotal} + 2 * (classes + 1);
    if (!folded && lowest.value < 0) outside(lowest, buffer, "values of the prediction's buffer");
    if (!folded && highest.value >= buffer) outside(highest, buffer, "values of the prediction's buffer");
}

}  // namespace detail

template <>
struct Learner<cv::ml::SVM> : Checks<cv::ml::SVM> {
    static constexpr Load kLoad = Load::FirstNode;
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) { detail::replayMachineRead(fn, reads); }
    // A read that stops with the library's error once it has taken the
    // support vectors leaves them without (all) their decision functions:
    // the machine is left cleared, as the read began by clearing it.
    static void readFailed(cv::ml::SVM& m) { m.clear(); }
    static void checkTraining(const cv::ml::SVM& m, const cv::ml::TrainData*) { detail::checkMachineCriteria(m); }
    static void checkPrediction(const cv::ml::SVM& m, const cv::_InputArray& samples, const cv::_OutputArray& results,
                                std::optional<int>) {
        detail::checkMachinePrediction(m, samples, results.needed());
    }
    // The error on training data predicts each sample (a row, or a column of
    // one element per variable) with flags 0 and no results.
    static void checkErrorData(const cv::ml::SVM& m, const cv::ml::TrainData& data) {
        if (data.getNSamples() <= 0) return;
        const cv::Mat samples = data.getSamples();
        detail::checkMachinePrediction(m, data.getLayout() == cv::ml::ROW_SAMPLE ? samples.row(0) : samples.col(0), false);
    }
};

}  // namespace bindings::ml
