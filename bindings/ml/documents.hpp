// The keys that read a learner's model from a document: the static loads
// (rows of bindings/ml/svm.guards, learners.guards, trees.guards, em.guards
// and mlp.guards) and a read into an existing learner (the algorithm base's
// read, a row of bindings/core/persistence.guards). Each checks the nodes
// the learner's read takes before the call, or what a load read before
// anything holds it (bindings/ml/modeldocuments.hpp, treedocuments.hpp,
// mixturedocuments.hpp).
#pragma once

#include <exception>
#include <string>
#include <type_traits>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/core/documents.hpp"
#include "bindings/ml/mixturedocuments.hpp"
#include "bindings/ml/modeldocuments.hpp"
#include "bindings/ml/treedocuments.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

// ---- the static loads -----------------------------------------------------------------

// The node a load reads (Algorithm::load): the first top-level node of the
// file, or the node of that name; none where the library reads none.
template <typename Check>
void checkLoadedNode(const std::string& file, const std::string& name, Check check) {
    if (!core::storageFindsFile(file)) return;
    cv::FileStorage fs;
    try {
        if (!fs.open(file, cv::FileStorage::READ)) return;
    } catch (const cv::Exception&) {
        return;  // the load reports the same
    }
    const cv::FileNode fn = name.empty() ? fs.getFirstTopLevelNode() : fs[name];
    if (!fn.empty()) check(fn);
}

// DTrees::load, RTrees::load and Boost::load: T is the key's class.
template <class T>
void requireSoundTreeFile(const std::string& file, const std::string& name = std::string()) {
    checkLoadedNode(file, name, [](const cv::FileNode& fn) { checkTreeDocument<T>(fn); });
}

// EM::load.
inline void requireSoundMixtureFile(const std::string& file, const std::string& name = std::string()) {
    checkLoadedNode(file, name, checkMixtureDocument);
}

// A perceptron's read takes its layer sizes from a matrix where the node is
// one (the ml module's readVectorOrMat), through the library's matrix read.
inline void checkLayerSizesNode(const cv::FileNode& fn) {
    if (fn["layer_sizes"].isMap()) core::requireReadableMatrix(fn["layer_sizes"]);
}

// ANN_MLP::load reads the perceptron's layer sizes through the matrix read,
// checked before the call, and the rest without a fault: what it read is
// checked once it returned, and a perceptron refused is destroyed.
struct [[nodiscard]] LoadedPerceptron {
    void after(const cv::Ptr<cv::ml::ANN_MLP>& m) const {
        if (m) checkPerceptron(*m);
    }
};
inline LoadedPerceptron requireSoundPerceptron(const std::string& file) {
    checkLoadedNode(file, "", checkLayerSizesNode);
    return {};
}

// A read into a tree model, a mixture or a perceptron: the tree models' and
// the mixture's documents are checked before the read; a perceptron is read
// into a new one first, so that the model read into is left as it was where
// the document is refused.
inline void checkTreeOrMixtureNode(const cv::Algorithm& a, const cv::FileNode& fn) {
    if (dynamic_cast<const cv::ml::RTrees*>(&a) != nullptr) {
        checkTreeDocument<cv::ml::RTrees>(fn);
    } else if (dynamic_cast<const cv::ml::Boost*>(&a) != nullptr) {
        checkTreeDocument<cv::ml::Boost>(fn);
    } else if (dynamic_cast<const cv::ml::DTrees*>(&a) != nullptr) {
        checkTreeDocument<cv::ml::DTrees>(fn);
    } else if (dynamic_cast<const cv::ml::EM*>(&a) != nullptr) {
        checkMixtureDocument(fn);
    } else if (dynamic_cast<const cv::ml::ANN_MLP*>(&a) != nullptr) {
        checkLayerSizesNode(fn);
        const cv::Ptr<cv::ml::ANN_MLP> fresh = cv::ml::ANN_MLP::create();
        try {
            fresh->read(fn);
        } catch (const cv::Exception&) {
            return;  // the read reports the same
        }
        checkPerceptron(*fresh);
    }
}

// The static loads of the support vector machine, logistic regression, the
// normal Bayes classifier and nearest neighbours, load(filename[, objname]):
// SVM::load and KNearest::load
// read the first node of the storage they open, opened or not; the others
// (Algorithm::load) need the storage open, read the named node or the first,
// and read nothing from a node that is missing.
template <typename T>
void requireReadableModelFile(const std::string& filename, const std::string& objname = {}) {
    if (!core::storageFindsFile(filename)) return;  // nothing to read: the load reports it
    detail::untilLibraryError([&] {
        cv::FileStorage fs;
        fs.open(filename, cv::FileStorage::READ);
        if constexpr (std::is_same_v<T, cv::ml::SVM> || std::is_same_v<T, cv::ml::KNearest>) {
            checkModelDocument<T>(fs.getFirstTopLevelNode());
        } else {
            if (!fs.isOpened()) return;
            const cv::FileNode fn = objname.empty() ? fs.getFirstTopLevelNode() : fs[objname];
            if (!fn.empty()) checkModelDocument<T>(fn);
        }
    });
}

// ---- a read into an existing learner ----------------------------------------------------

// Algorithm::read into an existing learner, checked before the call so that a
// refused read leaves the learner as it was; other algorithms are not these
// checks' concern. A read that stops with an error
// of the library's own has replaced part of what the learner held by then:
// the machine keeps support vectors without (all) their decision functions,
// the Bayes classifier the class lists it reached, the neighbours samples
// without responses, and each predicts (or saves) past what it lacks. Such a
// learner is left cleared, as the read began by clearing it (the neighbours'
// read starts a new search of the same kind, with the same settings).
struct [[nodiscard]] ReadIntoLearner {
    static constexpr bool kDestructorOnly = true;  // acts once the call has failed
    cv::Algorithm& model;
    int exceptions = std::uncaught_exceptions();
    ReadIntoLearner(cv::Algorithm& a) : model(a) {}
    ReadIntoLearner(const ReadIntoLearner&) = delete;
    ReadIntoLearner& operator=(const ReadIntoLearner&) = delete;
    ~ReadIntoLearner() {
        if (std::uncaught_exceptions() <= exceptions) return;
        try {
            if (dynamic_cast<cv::ml::SVM*>(&model) != nullptr || dynamic_cast<cv::ml::NormalBayesClassifier*>(&model) != nullptr)
                model.clear();
            else if (auto* k = dynamic_cast<cv::ml::KNearest*>(&model))
                k->setAlgorithmType(k->getAlgorithmType());
        } catch (...) {
        }
    }
};
inline ReadIntoLearner requireReadableModelNode(cv::Algorithm& a, const cv::FileNode& fn) {
    detail::untilLibraryError([&] {
        if (dynamic_cast<const cv::ml::SVM*>(&a) != nullptr) checkModelDocument<cv::ml::SVM>(fn);
        if (dynamic_cast<const cv::ml::LogisticRegression*>(&a) != nullptr) checkModelDocument<cv::ml::LogisticRegression>(fn);
        if (dynamic_cast<const cv::ml::NormalBayesClassifier*>(&a) != nullptr)
            checkModelDocument<cv::ml::NormalBayesClassifier>(fn);
        if (dynamic_cast<const cv::ml::KNearest*>(&a) != nullptr) checkModelDocument<cv::ml::KNearest>(fn);
        if (dynamic_cast<const cv::ml::SVMSGD*>(&a) != nullptr) checkModelDocument<cv::ml::SVMSGD>(fn);
    });
    checkTreeOrMixtureNode(a, fn);
    return {a};
}

}  // namespace bindings::ml
