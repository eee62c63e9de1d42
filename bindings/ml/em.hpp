// Passthrough bodies of the expectation-maximisation keys that the uniform
// binding rules do not cover (listed in bindings/ml/em.overrides): they keep
// the records of guards.hpp that tell whether a trained mixture is used with
// the parameters it was trained with.
#pragma once

#include <opencv2/ml.hpp>

#include "kx/Binding.hpp"
#include "ml/guards.hpp"

namespace kx::ml {

// setClustersNumber and setCovarianceMatrixType: a change on a trained mixture
// keeps what it was trained with.
inline void setClusters(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<int> value(c, 1);
    mixtures().noteChange(self.get(), value.get(), self.get().getCovarianceMatrixType());
    self.get().setClustersNumber(value.get());
}
inline void setCovarianceType(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<int> value(c, 1);
    mixtures().noteChange(self.get(), self.get().getClustersNumber(), value.get());
    self.get().setCovarianceMatrixType(value.get());
}

// predict2: exactly 3 inputs.
inline void predict2(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<const cv::_InputArray&> sample(c, 1);
    Arg<const cv::_OutputArray&> probs(c, 2);
    mixtures().checkConsistent(self.get());
    ret(c, KX_CALL(self.get().predict2(sample.get(), probs.get())));
}

// The three training keys: inputs after the handle fill the parameters in
// order, the rest take the declaration's defaults (no arrays).
inline void trainEM(Call& c) {
    if (!counts(c, 2, 5)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    const cv::_OutputArray& logLikelihoods = c.count() > 2 ? Arg<const cv::_OutputArray&>(c, 2).get() : cv::noArray();
    const cv::_OutputArray& labels = c.count() > 3 ? Arg<const cv::_OutputArray&>(c, 3).get() : cv::noArray();
    const cv::_OutputArray& probs = c.count() > 4 ? Arg<const cv::_OutputArray&>(c, 4).get() : cv::noArray();
    const bool result = self.get().trainEM(samples.get(), logLikelihoods, labels, probs);
    trained(self.get());
    ret(c, [&] { return result; });
}

inline void trainE(Call& c) {
    if (!counts(c, 3, 8)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    Arg<const cv::_InputArray&> means0(c, 2);
    const cv::_InputArray& covs0 = c.count() > 3 ? Arg<const cv::_InputArray&>(c, 3).get() : cv::noArray();
    const cv::_InputArray& weights0 = c.count() > 4 ? Arg<const cv::_InputArray&>(c, 4).get() : cv::noArray();
    const cv::_OutputArray& logLikelihoods = c.count() > 5 ? Arg<const cv::_OutputArray&>(c, 5).get() : cv::noArray();
    const cv::_OutputArray& labels = c.count() > 6 ? Arg<const cv::_OutputArray&>(c, 6).get() : cv::noArray();
    const cv::_OutputArray& probs = c.count() > 7 ? Arg<const cv::_OutputArray&>(c, 7).get() : cv::noArray();
    const bool result = self.get().trainE(samples.get(), means0.get(), covs0, weights0, logLikelihoods, labels, probs);
    trained(self.get());
    ret(c, [&] { return result; });
}

inline void trainM(Call& c) {
    if (!counts(c, 3, 6)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    Arg<const cv::_InputArray&> probs0(c, 2);
    const cv::_OutputArray& logLikelihoods = c.count() > 3 ? Arg<const cv::_OutputArray&>(c, 3).get() : cv::noArray();
    const cv::_OutputArray& labels = c.count() > 4 ? Arg<const cv::_OutputArray&>(c, 4).get() : cv::noArray();
    const cv::_OutputArray& probs = c.count() > 5 ? Arg<const cv::_OutputArray&>(c, 5).get() : cv::noArray();
    const bool result = self.get().trainM(samples.get(), probs0.get(), logLikelihoods, labels, probs);
    trained(self.get());
    ret(c, [&] { return result; });
}

// create and load: a new mixture may take the address of one that is gone.
inline void create(Call& c) {
    if (!counts(c, 0, 0)) return;
    cv::Ptr<cv::ml::EM> model = cv::ml::EM::create();
    mixtures().forget(model.get());
    ret(c, [&] { return model; });
}
inline void load(Call& c) {
    if (!counts(c, 1, 2)) return;
    Arg<const std::string&> path(c, 0);
    const std::string node = c.count() == 2 ? Arg<const std::string&>(c, 1).get() : std::string();
    cv::Ptr<cv::ml::EM> model = cv::ml::EM::load(path.get(), node);
    mixtures().forget(model.get());
    ret(c, [&] { return model; });
}

}  // namespace kx::ml
