// The model base's keys (the training, prediction and error rows of
// bindings/ml/svm.guards, the writes of bindings/ml/trees.guards, the read
// into an existing learner of bindings/core/persistence.guards): every
// learner in one list, over which each of these guards dispatches once to
// what the learner's own topic header checks (its Learner<T>).
#pragma once

#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/core/storage.hpp"
#include "bindings/ml/em.hpp"
#include "bindings/ml/learner.hpp"
#include "bindings/ml/learners.hpp"
#include "bindings/ml/mlp.hpp"
#include "bindings/ml/svm.hpp"
#include "bindings/ml/trees.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

// Every learner class of the module, each before the classes it derives
// from (the forests before the plain tree).
using Learners = std::tuple<cv::ml::SVM, cv::ml::SVMSGD, cv::ml::LogisticRegression, cv::ml::NormalBayesClassifier,
                            cv::ml::KNearest, cv::ml::EM, cv::ml::ANN_MLP, cv::ml::RTrees, cv::ml::Boost, cv::ml::DTrees>;

// Calls `f` with the description of the first learner class the algorithm
// is one of (Learner<T>) and the algorithm as that class; nothing for any
// other algorithm.
template <class A, class F>
void asLearner(A& algorithm, F&& f) {
    [&]<class... T>(std::type_identity<std::tuple<T...>>) {
        static_cast<void>((... || [&] {
            using As = std::conditional_t<std::is_const_v<A>, const T, T>;
            As* learner = dynamic_cast<As*>(&algorithm);
            if (learner != nullptr) f(Learner<T>{}, *learner);
            return learner != nullptr;
        }()));
    }(std::type_identity<Learners>{});
}

// ---- training ---------------------------------------------------------------------

// The after-step of the training keys: once the call returned, the model's
// trained state is new; a failed call leaves the records as they were.
struct [[nodiscard]] Retrained {
    const cv::ml::StatModel& model;
    void after(bool) const {
        asLearner(model, [](auto learner, const auto& m) { learner.trained(m); });
    }
};

// The guards of the model base's training keys: what the learner checks of
// its training before the call, and its new trained state after it. Over
// training data, train(data[, flags]):
inline Retrained requireTrainable(const cv::ml::StatModel& m, const cv::Ptr<cv::ml::TrainData>& data, const auto&...) {
    asLearner(m, [&](auto learner, const auto& l) { learner.checkTraining(l, data.get()); });
    return {m};
}
// over sample and response arrays (exactly these three):
inline Retrained requireTrainable(const cv::ml::StatModel& m, const cv::_InputArray& samples, int layout,
                                  const cv::_InputArray& responses) {
    asLearner(m, [&](auto learner, const auto& l) { learner.checkTrainingArrays(l, samples, layout, responses); });
    return {m};
}

// ---- prediction and the error on data ----------------------------------------------------

// predict(samples[, results[, flags]]) of the model base and of the mixture:
// without flags the library predicts with the declaration's, which ask for
// no preprocessed input, and the learner checks what does not depend on them.
inline void requirePredictable(const cv::ml::StatModel& m, const cv::_InputArray& samples,
                               const cv::_OutputArray& results = cv::noArray()) {
    asLearner(m, [&](auto learner, const auto& l) { learner.checkPrediction(l, samples, results, std::nullopt); });
}
inline void requirePredictable(const cv::ml::StatModel& m, const cv::_InputArray& samples,
                               const cv::_OutputArray& results, int flags) {
    asLearner(m, [&](auto learner, const auto& l) { learner.checkPrediction(l, samples, results, flags); });
}

// calcError(data, test, resp): the error on training data predicts each of
// its samples (the library refuses empty data itself).
inline void requireErrorData(const cv::ml::StatModel& m, const cv::Ptr<cv::ml::TrainData>& data, bool,
                             const cv::_OutputArray&) {
    if (!data) return;
    asLearner(m, [&](auto learner, const auto& l) { learner.checkErrorData(l, *data); });
}

// ---- writing -----------------------------------------------------------------------

// The guards of the algorithm base's writes: the algorithm must be able to
// write itself, and the storage it writes through must be usable (write into
// a storage, write through a shared pointer that must hold one, the name
// when given being the call's, and save to a file).
inline void checkWritable(const cv::Algorithm& a) {
    asLearner(a, [](auto learner, const auto& l) { learner.checkWritable(l); });
}
inline void requireWritable(const cv::Algorithm& a, const cv::FileStorage& fs) {
    checkWritable(a);
    core::requireUsable(fs);
}
inline void requireWritable(const cv::Algorithm& a, const cv::Ptr<cv::FileStorage>& fs, const auto&...) {
    if (fs.empty())
        refuse(refusal::kNullObject, "fs (%s) is an empty pointer, through which the algorithm would write itself",
               InputName::of(fs).c_str());
    core::requireUsable(*fs);
    checkWritable(a);
}
inline void requireWritable(const cv::Algorithm& a, const std::string&) { checkWritable(a); }

// ---- a read into an existing learner -----------------------------------------------------

// Algorithm::read into an existing learner, checked before the call so that a
// refused read leaves the learner as it was; other algorithms are not these
// checks' concern. A read that stops with an error of the library's own has
// replaced part of what the learner held by then: such a learner is left as
// its description says (readFailed) once the call failed.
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
            asLearner(model, [](auto learner, auto& l) { learner.readFailed(l); });
        } catch (...) {
        }
    }
};
inline ReadIntoLearner requireReadableModelNode(cv::Algorithm& a, const cv::FileNode& fn) {
    asLearner(a, [&](auto learner, auto& l) { learner.readInto(l, fn); });
    return {a};
}

}  // namespace bindings::ml
