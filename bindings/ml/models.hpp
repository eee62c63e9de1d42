// Passthrough bodies of the model-base and support vector machine keys that
// the uniform binding rules do not cover (listed in bindings/ml/svm.overrides):
// each runs the checks of guards.hpp around the library's call.
#pragma once

#include <opencv2/ml.hpp>

#include "kx/Binding.hpp"
#include "bindings/ml/guards.hpp"

namespace kx::ml {

// MF/cv::ml::StatModel/train over training data: 2 or 3 inputs, flags 0 when omitted.
inline void trainOnData(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<cv::ml::StatModel&> self(c, 0);
    Arg<const cv::Ptr<cv::ml::TrainData>&> data(c, 1);
    const int flags = c.count() == 3 ? Arg<int>(c, 2).get() : 0;
    checkTraining(self.get(), data.get().get());
    const bool result = self.get().train(data.get(), flags);
    trained(self.get());
    ret(c, [&] { return result; });
}

// MF/cv::ml::StatModel/train over sample and response arrays: exactly 4
// inputs. The normal Bayes check needs the training data the library makes
// of the arrays, so it is made the same way here.
inline void trainOnArrays(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::ml::StatModel&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    Arg<int> layout(c, 2);
    Arg<const cv::_InputArray&> responses(c, 3);
    cv::Ptr<cv::ml::TrainData> data;
    if (dynamic_cast<const cv::ml::NormalBayesClassifier*>(&self.get()) != nullptr)
        data = cv::ml::TrainData::create(samples.get(), layout.get(), responses.get());
    checkTraining(self.get(), data.get());
    const bool result = self.get().train(samples.get(), layout.get(), responses.get());
    trained(self.get());
    ret(c, [&] { return result; });
}

// MF/cv::ml::StatModel/calcError: exactly 4 inputs.
inline void calcError(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::ml::StatModel&> self(c, 0);
    Arg<const cv::Ptr<cv::ml::TrainData>&> data(c, 1);
    Arg<bool> test(c, 2);
    Arg<const cv::_OutputArray&> responses(c, 3);
    checkErrorData(self.get(), data.get().get());
    ret(c, KX_CALL(self.get().calcError(data.get(), test.get(), responses.get())));
}

// predict of the model base and of the learners that declare their own: 2 to
// 4 inputs, no results and flags 0 when omitted.
template <typename Model>
void predict(Call& c) {
    if (!counts(c, 2, 4)) return;
    Arg<Model&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    const cv::_OutputArray& results = c.count() >= 3 ? Arg<const cv::_OutputArray&>(c, 2).get() : cv::noArray();
    const int flags = c.count() == 4 ? Arg<int>(c, 3).get() : 0;
    checkPrediction(self.get(), samples.get(), flags);
    ret(c, KX_CALL(self.get().predict(samples.get(), results, flags)));
}

}  // namespace kx::ml
