// Passthrough bodies of the model-base and support vector machine keys that
// the uniform binding rules do not cover (listed in bindings/ml/svm.overrides):
// each runs the checks of guards.hpp around the library's call.
#pragma once

#include <opencv2/ml.hpp>

#include "kx/Binding.hpp"
#include "ml/guards.hpp"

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

// MF/cv::ml::SVM/setCustomKernel: an empty kernel pointer makes the machine's
// kernel a null one, which predicting with a trained machine calls.
inline void setCustomKernel(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::ml::SVM&> self(c, 0);
    Arg<const cv::Ptr<cv::ml::SVM::Kernel>&> kernel(c, 1);
    if (!kernel.get()) invalid();
    self.get().setCustomKernel(kernel.get());
}

// MF/cv::ml::SVM/trainAuto over sample and response arrays: 4 to 12 inputs.
// The library dereferences each grid pointer without a test, so an empty one
// is refused; omitted grids are the library's default grids of their
// parameters, omitted kFold and balanced the declared 10 and false.
inline void trainAutoOnArrays(Call& c) {
    if (!counts(c, 4, 12)) return;
    Arg<cv::ml::SVM&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    Arg<int> layout(c, 2);
    Arg<const cv::_InputArray&> responses(c, 3);
    const int kFold = c.count() > 4 ? Arg<int>(c, 4).get() : 10;
    constexpr int kGrids = 6;
    cv::Ptr<cv::ml::ParamGrid> grids[kGrids];
    for (int i = 0; i < kGrids && 5 + i < c.count(); ++i) {
        grids[i] = Arg<cv::Ptr<cv::ml::ParamGrid>>(c, 5 + i).get();
        if (!grids[i]) invalid();
    }
    const bool balanced = c.count() == 12 ? Arg<bool>(c, 11).get() : false;
    for (int i = 0; i < kGrids; ++i)
        if (5 + i >= c.count()) grids[i] = cv::ml::SVM::getDefaultGridPtr(i);
    ret(c, KX_CALL(self.get().trainAuto(samples.get(), layout.get(), responses.get(), kFold, grids[0], grids[1],
                                        grids[2], grids[3], grids[4], grids[5], balanced)));
}

}  // namespace kx::ml
