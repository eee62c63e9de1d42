// A learner of the machine-learning module as its checks see it. Each
// learner's topic header (svm.hpp, learners.hpp, mlp.hpp, trees.hpp, em.hpp)
// describes the learner with a specialisation of Learner<T>: the replay of
// its read of a node (before the library reads the same node), how its
// static load reads, and the checks of the model base's keys that concern it
// (statmodel.hpp runs them through the one list of learners). Checks<T> holds
// what a learner leaves unchecked. The static loads' body is here, the same
// for every learner.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/core/documents.hpp"
#include "bindings/core/replay.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

// Learner<T>, specialised for each learner class T:
//   static constexpr Load kLoad;   how T's static load reads
//   static void replay(const cv::FileNode& fn, core::NodeReads& reads);
//                                  T's read of fn, replayed over the node
//                                  reads it takes (run by replayOf)
// and, replacing those of Checks<T>, the hooks below.
template <class T>
struct Learner;

// T's read of `fn` replayed: refused where the read, or a use of what it
// read, would fault; left to the library where it stops with its error.
template <class T>
void replayOf(const cv::FileNode& fn) {
    core::NodeReads reads;
    reads.run([&] { Learner<T>::replay(fn, reads); });
}

// How a static load reads, once its storage is open (core::LoadedDocument).
enum class Load {
    // SVM::load, KNearest::load, ANN_MLP::load (svm.cpp, knearest.cpp,
    // ann_mlp.cpp): a new learner reads the first top-level node, found or not.
    FirstNode,
    // Algorithm::load (core.hpp): the named node, or the first where no name
    // is given; no learner where it is missing, nor where the learner that
    // read it is empty.
    Algorithm,
};

// The hooks a learner leaves unchecked; each Learner<T> derives from
// Checks<T> and hides those it checks.
template <class T>
struct Checks {
    // Once a static load returned its learner (which may be empty).
    static void loaded(const cv::Ptr<T>&) {}
    // Algorithm::read into an existing learner, before the call: its read
    // replayed.
    static void readInto(T&, const cv::FileNode& fn) { replayOf<T>(fn); }
    // Once such a read failed with the library's error.
    static void readFailed(T&) {}
    // Training over training data (null where the key has made none).
    static void checkTraining(const T&, const cv::ml::TrainData*) {}
    // Training over sample and response arrays.
    static void checkTrainingArrays(const T& learner, const cv::_InputArray&, int, const cv::_InputArray&) {
        Learner<T>::checkTraining(learner, nullptr);
    }
    // Once a training call returned.
    static void trained(const T&) {}
    // Prediction, with the flags where the key gives them.
    static void checkPrediction(const T&, const cv::_InputArray&, const cv::_OutputArray&, std::optional<int>) {}
    // The error on training data.
    static void checkErrorData(const T&, const cv::ml::TrainData&) {}
    // Before the learner writes itself.
    static void checkWritable(const T&) {}
};

// Training criteria of an epsilon alone, which the machines' solvers iterate
// under up to INT_MAX times, stopping early only once the epsilon is met.
inline bool epsilonAlone(const cv::TermCriteria& t) {
    return (t.type & cv::TermCriteria::COUNT) == 0 && (t.type & cv::TermCriteria::EPS) != 0;
}

// A node read the ml module's way (readVectorOrMat in its precomp.hpp):
// a matrix (a map) copied into the vector, a sequence read as one, anything
// else leaves it empty.
template <typename T>
void readVectorOrMat(core::NodeReads& reads, const cv::FileNode& node, std::vector<T>& v) {
    if (node.type() == cv::FileNode::MAP) {
        reads.whole(node).copyTo(v);
    } else if (node.type() == cv::FileNode::SEQ) {
        node >> v;
    }
}

namespace detail {

// The learner a static load reads from its open document, as the load reads
// it: the document's node replayed first (refused before anything is read).
template <class T>
cv::Ptr<T> readLoaded(const cv::FileNode& node) {
    if constexpr (Learner<T>::kLoad == Load::Algorithm) {
        if (node.empty()) return {};
    }
    replayOf<T>(node);
    cv::Ptr<T> learner = T::create();
    learner->read(node);
    if constexpr (Learner<T>::kLoad == Load::Algorithm) {
        if (learner->empty()) return {};
    }
    return learner;
}

template <class T, class... Name>
cv::Ptr<T> load(const std::string& filename, const Name&... objname) {
    const core::LoadedDocument document(filename, objname...);
    cv::Ptr<T> learner = document.opened() ? readLoaded<T>(document.node()) : T::load(filename, objname...);
    Learner<T>::loaded(learner);
    return learner;
}

}  // namespace detail

// The static loads, load(filename[, objname]) (the name where T's load takes
// one): the document is opened once, as the load opens it, its node replayed
// and then read by a new learner as the load reads it; a file the storage
// does not open is the library's load to report. What the learner checks of
// what it read follows.
template <class T>
void loadLearner(Call& c) {
    constexpr bool named = Learner<T>::kLoad == Load::Algorithm;
    if (!counts(c, 1, named ? 2 : 1)) return;
    Arg<const std::string&> filename(c, 0);
    if constexpr (named) {
        if (c.count() == 2) {
            Arg<const std::string&> objname(c, 1);
            return ret(c, KX_CALL(detail::load<T>(filename.get(), objname.get())));
        }
    }
    return ret(c, KX_CALL(detail::load<T>(filename.get())));
}

}  // namespace bindings::ml
