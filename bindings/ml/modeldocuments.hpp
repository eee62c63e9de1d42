// Checks of the models that the support vector machine, logistic
// regression, the normal Bayes classifier and nearest neighbours read from
// documents (the keys that read them are in bindings/ml/documents.hpp). The reads take counts, indices and matrices from the document
// without checking them against each other; the read itself, or the first
// prediction, getter or save after it, then reads or writes past what the
// learner holds. Each check goes through the nodes the learner's read takes,
// in its order and with its conversions, before the call: where the read
// would stop with an error of its own, the check stops too and leaves the
// error to the call; where the read would fault, or would leave a model
// whose use faults, it refuses, and nothing has been read yet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/core/documents.hpp"
#include "bindings/ml/guards.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

namespace detail {

// The elements FileNodeIterator::readRaw walks in a node: none in a missing
// or none node, the entries of a sequence or a map, the node itself
// otherwise.
inline std::size_t rawElements(const cv::FileNode& n) {
    if (n.empty() || n.isNone()) return 0;
    return n.isSeq() || n.isMap() ? n.size() : 1;
}

// Whether FileNode::readRaw of `count` numbers returns: a node without
// elements is left alone; otherwise each of the first `count` elements must
// be a number, and one past the node's end is a missing node, which is not.
inline bool readsNumbers(const cv::FileNode& n, std::size_t count) {
    const std::size_t elements = rawElements(n);
    if (elements == 0 || count == 0) return true;
    if (elements < count) return false;
    if (!n.isSeq() && !n.isMap()) return n.isInt() || n.isReal();
    cv::FileNodeIterator it = n.begin();
    for (std::size_t i = 0; i < count; ++i, ++it) {
        const cv::FileNode e = *it;
        if (!e.isInt() && !e.isReal()) return false;
    }
    return true;
}

// An element readRaw stores as an int.
inline int rawInt(const cv::FileNode& e) {
    return e.isInt() ? static_cast<int>(e) : cv::saturate_cast<int>(static_cast<double>(e));
}

// The bytes of a matrix read from a document (which is continuous).
inline std::int64_t bytesOf(const cv::Mat& m) { return static_cast<std::int64_t>(m.total() * m.elemSize()); }

// A sum or product of ints as the learners compute it: wrapped to 32 bits.
inline int wrapped(std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); }

// Runs a check of a document; an error of the library's own while reading
// the nodes is one the call reports as well, at the same node or before it:
// the check ends there and leaves it to the call.
template <typename F>
void untilLibraryError(F&& check) {
    try {
        check();
    } catch (const std::exception&) {
    }
}

}  // namespace detail

// ---- the support vector machine ------------------------------------------------------

// SVM::read replayed on the nodes. Its parameters and counts must pass the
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
inline void checkMachineDocument(const cv::FileNode& fn) {
    using cv::ml::SVM;
    const std::string typeName = static_cast<std::string>(fn["svm_type"].empty() ? fn["svmType"] : fn["svm_type"]);
    const int type = typeName == "C_SVC"       ? SVM::C_SVC
                     : typeName == "NU_SVC"    ? SVM::NU_SVC
                     : typeName == "ONE_CLASS" ? SVM::ONE_CLASS
                     : typeName == "EPS_SVR"   ? SVM::EPS_SVR
                     : typeName == "NU_SVR"    ? SVM::NU_SVR
                                               : -1;
    if (type < 0) return;
    const cv::FileNode kernel = fn["kernel"];
    if (kernel.empty()) return;
    const std::string kernelName = static_cast<std::string>(kernel["type"]);
    const int kernelType = kernelName == "LINEAR"    ? SVM::LINEAR
                           : kernelName == "POLY"    ? SVM::POLY
                           : kernelName == "RBF"     ? SVM::RBF
                           : kernelName == "SIGMOID" ? SVM::SIGMOID
                           : kernelName == "CHI2"    ? SVM::CHI2
                           : kernelName == "INTER"   ? SVM::INTER
                                                     : SVM::CUSTOM;
    if (kernelType == SVM::CUSTOM) return;
    const double degree = static_cast<double>(kernel["degree"]), gamma = static_cast<double>(kernel["gamma"]);
    static_cast<void>(static_cast<double>(kernel["coef0"]));
    const double c = static_cast<double>(fn["C"]), nu = static_cast<double>(fn["nu"]), p = static_cast<double>(fn["p"]);
    if (const cv::FileNode criteria = fn["term_criteria"]; !criteria.empty()) {
        static_cast<void>(static_cast<double>(criteria["epsilon"]));
        static_cast<void>(static_cast<int>(criteria["iterations"]));
    }
    // The parameters' own checks (setParams).
    if (kernelType != SVM::LINEAR && gamma <= 0) return;
    if (kernelType == SVM::POLY && degree <= 0) return;
    if (type != SVM::ONE_CLASS && type != SVM::NU_SVC && c <= 0) return;
    if (type != SVM::C_SVC && type != SVM::EPS_SVR && (nu <= 0 || nu >= 1)) return;
    if (type == SVM::EPS_SVR && p <= 0) return;

    const int svTotal = static_cast<int>(fn["sv_total"]), varCount = static_cast<int>(fn["var_count"]);
    const int classCount = static_cast<int>(fn["class_count"]);
    if (svTotal <= 0 || varCount <= 0) return;
    cv::Mat labels;
    if (const cv::FileNode m = fn["class_labels"]; !m.empty()) core::readMatrix(m, labels);
    if (const cv::FileNode m = fn["class_weights"]; !m.empty()) {
        cv::Mat weights;
        core::readMatrix(m, weights);
    }
    if (classCount > 1 && (labels.empty() || static_cast<int>(labels.total()) != classCount)) return;
    const cv::FileNode vectors = fn["support_vectors"];
    if (static_cast<int>(vectors.size()) != svTotal) return;
    cv::FileNodeIterator row = vectors.begin();
    for (int i = 0; i < svTotal; ++i, ++row)
        if (!detail::readsNumbers(*row, static_cast<std::size_t>(varCount))) return;
    if (const int uncompressed = static_cast<int>(fn["uncompressed_sv_total"]); uncompressed > 0) {
        const cv::FileNode rows = fn["uncompressed_support_vectors"];
        if (static_cast<int>(rows.size()) != uncompressed) return;
        cv::FileNodeIterator it = rows.begin();
        for (int i = 0; i < uncompressed; ++i, ++it)
            if (!detail::readsNumbers(*it, static_cast<std::size_t>(varCount))) return;
    }

    const int functions = classCount > 1 ? detail::wrapped(std::int64_t{classCount} * (classCount - 1)) / 2 : 1;
    const cv::FileNode list = fn["decision_functions"];
    if (static_cast<int>(list.size()) != functions) return;
    std::vector<int> offsets;
    int weights = 0;  // the size of both lists (of the indices' where they are read)
    int lowest = 0, highest = 0;  // of the indices read (none read: the range 0 .. sv_total - 1)
    cv::FileNodeIterator it = list.begin();
    for (int i = 0; i < functions; ++i, ++it) {
        const cv::FileNode f = *it;
        const int count = static_cast<int>(f["sv_count"]);
        static_cast<void>(static_cast<double>(f["rho"]));
        const int resized = detail::wrapped(std::int64_t{weights} + count);
        if (resized < 0) return;  // a size past the vectors' maximum: the read's error
        if (count < 0) {
            if (detail::rawElements(f["alpha"]) != 0 || (classCount >= 2 && detail::rawElements(f["index"]) != 0)) invalid();
        } else if (!detail::readsNumbers(f["alpha"], static_cast<std::size_t>(count))) {
            return;
        }
        if (classCount >= 2 && count >= 0) {
            const cv::FileNode index = f["index"];
            if (!detail::readsNumbers(index, static_cast<std::size_t>(count))) return;
            if (detail::rawElements(index) != 0 && count > 0) {
                if (!index.isSeq() && !index.isMap()) {
                    const int v = detail::rawInt(index);
                    lowest = std::min(lowest, v);
                    highest = std::max(highest, v);
                } else {
                    cv::FileNodeIterator e = index.begin();
                    for (int k = 0; k < count; ++k, ++e) {
                        const int v = detail::rawInt(*e);
                        lowest = std::min(lowest, v);
                        highest = std::max(highest, v);
                    }
                }
            }
        }
        offsets.push_back(weights);
        weights = resized;
    }
    // Without indices read the one function uses every support vector.
    const int indices = classCount >= 2 ? weights : svTotal;
    const auto used = [&](int i) { return (i + 1 < functions ? offsets[i + 1] : indices) - offsets[i]; };
    bool folded = false;
    if (static_cast<int>(fn["optimize_linear"]) != 0 && kernelType == SVM::LINEAR) {
        bool single = true;
        for (int i = 0; i < functions && single; ++i) single = used(i) == 1;
        if (!single) {
            for (int i = 0; i < functions; ++i)
                if (std::int64_t{offsets[i]} + used(i) > weights) invalid();
            if (lowest < 0 || highest >= svTotal) invalid();
            folded = true;  // one support vector per function, of weight 1, at its own index
        }
    }
    const bool regression = type != SVM::C_SVC && type != SVM::NU_SVC;
    if (!folded && weights < svTotal && (classCount < 2 || regression)) invalid();
    if (regression) return;
    const std::int64_t classes = labels.empty() ? 0 : static_cast<std::int64_t>(labels.total());
    if (classes == 0 || labels.elemSize() < sizeof(int)) invalid();
    if (classes * (classes - 1) / 2 > functions) invalid();
    // The prediction's buffer: the kernel values of the support vectors, then
    // the votes of the classes.
    if (!folded && (lowest < 0 || highest >= std::int64_t{svTotal} + 2 * (classes + 1))) invalid();
}

// ---- logistic regression ------------------------------------------------------------------

// LogisticRegression::read maps each original label to its normalised one,
// reading an int at the start of each row of o_labels, and the same row of
// n_labels, without checking that n_labels has as many rows (or any) or that
// a row holds an int.
inline void checkRegressionDocument(const cv::FileNode& fn) {
    if (fn.empty()) return;
    static_cast<void>(static_cast<double>(fn["alpha"]));
    static_cast<void>(static_cast<int>(fn["iterations"]));
    static_cast<void>(static_cast<int>(fn["norm"]));
    if (static_cast<int>(fn["train_method"]) == cv::ml::LogisticRegression::MINI_BATCH)
        static_cast<void>(static_cast<int>(fn["mini_batch_size"]));
    cv::Mat thetas, original, normalised;
    core::readMatrix(fn["learnt_thetas"], thetas);
    core::readMatrix(fn["o_labels"], original);
    core::readMatrix(fn["n_labels"], normalised);
    const std::int64_t rows = original.rows;
    if (rows <= 0) return;
    const auto intAtEachRow = [&](const cv::Mat& m) {
        return (rows - 1) * static_cast<std::int64_t>(m.step.p[0]) + std::int64_t{sizeof(int)} <= detail::bytesOf(m);
    };
    if (!intAtEachRow(original) || !intAtEachRow(normalised)) invalid();
}

// ---- the normal Bayes classifier ----------------------------------------------------------

// NormalBayesClassifier::read takes a matrix of each list per class, the
// missing ones empty, and predicts each sample by them: the variables it
// uses are as many as the first class's mean has columns, read as doubles
// from every class's mean and inverse eigenvalues, and from the sample
// (through var_idx where given, as ints) within the var_all columns the
// sample has; each class's constant is read from c, and the label of the
// closest class from cls_labels as an int.
inline void checkBayesDocument(const cv::FileNode& fn) {
    int allVars = 0;
    fn["var_all"] >> allVars;
    if (allVars <= 0) return;
    cv::Mat varIdx, labels;
    core::readMatrix(fn["var_idx"], varIdx);
    core::readMatrix(fn["cls_labels"], labels);
    const int classes = static_cast<int>(labels.total());
    if (labels.empty() || classes < 1) return;
    cv::FileNodeIterator count = fn["count"].begin(), sum = fn["sum"].begin(), productSum = fn["productsum"].begin(),
                         avg = fn["avg"].begin(), invEigen = fn["inv_eigen_values"].begin(),
                         rotation = fn["cov_rotate_mats"].begin();
    int vars = 0;
    std::int64_t shortest = INT64_MAX;  // of the means and inverse eigenvalues
    for (int i = 0; i < classes; ++i, ++count, ++sum, ++productSum, ++avg, ++invEigen, ++rotation) {
        cv::Mat m;
        core::readMatrix(*count, m);
        core::readMatrix(*sum, m);
        core::readMatrix(*productSum, m);
        core::readMatrix(*avg, m);
        if (i == 0) vars = m.cols;
        shortest = std::min(shortest, detail::bytesOf(m));
        core::readMatrix(*invEigen, m);
        shortest = std::min(shortest, detail::bytesOf(m));
        core::readMatrix(*rotation, m);
    }
    cv::Mat constants;
    core::readMatrix(fn["c"], constants);
    const std::int64_t doubles = std::int64_t{vars} * std::int64_t{sizeof(double)};
    if (shortest < doubles || detail::bytesOf(constants) < std::int64_t{classes} * std::int64_t{sizeof(double)}) invalid();
    if (labels.elemSize() < sizeof(int)) invalid();
    if (varIdx.empty()) {
        if (vars > allVars) invalid();
        return;
    }
    if (detail::bytesOf(varIdx) < std::int64_t{vars} * std::int64_t{sizeof(int)}) invalid();
    for (int j = 0; j < vars; ++j) {
        int v = 0;
        std::memcpy(&v, varIdx.data + j * sizeof(int), sizeof v);
        if (v < 0 || v >= allVars) invalid();
    }
}

// ---- k nearest neighbours -----------------------------------------------------------------

// KNearest::read takes the samples and responses as they are; the brute
// force search reads each sample's row as floats and its response as a
// float, without checking their types or the responses' count. (A model
// named for the k-d tree predicts through a tree the read never builds,
// which the library refuses itself.)
inline void checkNeighboursDocument(const cv::FileNode& fn) {
    const bool tree = fn.name() == "opencv_ml_knn_kd";
    static_cast<void>(static_cast<int>(fn["is_classifier"]));
    static_cast<void>(static_cast<int>(fn["default_k"]));
    cv::Mat samples, responses;
    core::readMatrix(fn["samples"], samples);
    core::readMatrix(fn["responses"], responses);
    if (tree || samples.rows <= 0 || samples.cols <= 0) return;
    const std::int64_t rows = samples.rows, cols = samples.cols;
    if ((rows - 1) * static_cast<std::int64_t>(samples.step.p[0]) + cols * std::int64_t{sizeof(float)} > detail::bytesOf(samples) ||
        detail::bytesOf(responses) < rows * std::int64_t{sizeof(float)})
        invalid();
}

// The document check of a learner's class.
template <typename T>
void checkModelDocument(const cv::FileNode& fn) {
    if constexpr (std::is_same_v<T, cv::ml::SVM>) checkMachineDocument(fn);
    if constexpr (std::is_same_v<T, cv::ml::LogisticRegression>) checkRegressionDocument(fn);
    if constexpr (std::is_same_v<T, cv::ml::NormalBayesClassifier>) checkBayesDocument(fn);
    if constexpr (std::is_same_v<T, cv::ml::KNearest>) checkNeighboursDocument(fn);
    // The stochastic-gradient machine checks what it reads but its weights,
    // a matrix.
    if constexpr (std::is_same_v<T, cv::ml::SVMSGD>) core::requireReadableMatrix(fn["weights"]);
}

}  // namespace bindings::ml
