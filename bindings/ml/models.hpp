// Passthrough bodies of the model base's training keys (listed in
// bindings/ml/svm.overrides) and of the mixture's (bindings/ml/em.hpp): each
// runs the checks of guards.hpp before the library's call and, once it
// returned, records that a mixture's trained state is new, which no check
// before the call can do.
#pragma once

#include <opencv2/ml.hpp>

#include "kx/Binding.hpp"
#include "bindings/ml/guards.hpp"

namespace kx::ml {

// A training call as generated, after which the model's trained state is new;
// a failed call leaves the records as they were.
template <typename Train>
void trainRecorded(Call& c, cv::ml::StatModel& m, Train&& train) {
    const bool result = train();
    trained(m);
    ret(c, [&] { return result; });
}

// MF/cv::ml::StatModel/train over training data: train(data[, flags]).
inline void trainOnData(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<cv::ml::StatModel&> self(c, 0);
    Arg<const cv::Ptr<cv::ml::TrainData>&> data(c, 1);
    const auto train = [&](const auto&... flags) {
        checkTraining(self.get(), data.get().get());
        trainRecorded(c, self.get(), [&] { return self.get().train(data.get(), flags...); });
    };
    if (c.count() == 2) return train();
    Arg<int> flags(c, 2);
    train(flags.get());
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
    requireTreeResponses(self.get(), samples.get(), layout.get(), responses.get());
    checkTraining(self.get(), data.get());
    trainRecorded(c, self.get(), [&] { return self.get().train(samples.get(), layout.get(), responses.get()); });
}

}  // namespace kx::ml
