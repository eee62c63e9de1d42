// The expectation-maximisation keys: the checks that some make before the
// call (listed in bindings/ml/em.guards) and the passthrough bodies of those
// that keep a record after it (bindings/ml/em.overrides). Both serve the
// records of guards.hpp that tell whether a trained mixture is used with the
// parameters it was trained with.
#pragma once

#include <opencv2/ml.hpp>

#include "kx/Binding.hpp"
#include "bindings/ml/models.hpp"

namespace kx::ml {

// ---- checks before the call ------------------------------------------------------

// setClustersNumber and setCovarianceMatrixType: a change on a trained mixture
// keeps what it was trained with.
inline void keepTrainedClusters(const cv::ml::EM& m, int clusters) {
    mixtures().noteChange(m, clusters, m.getCovarianceMatrixType());
}
inline void keepTrainedCovarianceType(const cv::ml::EM& m, int covType) {
    mixtures().noteChange(m, m.getClustersNumber(), covType);
}

// predict2: the mixture's parameters are those it was trained with.
inline void requireTrainedParameters(cv::ml::EM& m, const auto&...) { mixtures().checkConsistent(m); }

// ---- passthrough bodies ----------------------------------------------------------

// The three training keys call the library as generated, with the inputs
// given (the declaration's defaults fill the rest), and then drop the
// mixture's records (trainRecorded): a record after the call is what a check
// before it cannot make.

// Runs f with the output arrays the three training keys end in
// (logLikelihoods, labels, probs), from input `first` on, as many as given.
template <typename F>
void withOutputs(Call& c, int first, F&& f) {
    if (c.count() == first) return f();
    Arg<const cv::_OutputArray&> logLikelihoods(c, first);
    if (c.count() == first + 1) return f(logLikelihoods.get());
    Arg<const cv::_OutputArray&> labels(c, first + 1);
    if (c.count() == first + 2) return f(logLikelihoods.get(), labels.get());
    Arg<const cv::_OutputArray&> probs(c, first + 2);
    f(logLikelihoods.get(), labels.get(), probs.get());
}

// trainEM(samples[, logLikelihoods[, labels[, probs]]])
inline void trainEM(Call& c) {
    if (!counts(c, 2, 5)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    withOutputs(c, 2, [&](const auto&... outputs) {
        trainRecorded(c, self.get(), [&] { return self.get().trainEM(samples.get(), outputs...); });
    });
}

// trainE(samples, means0[, covs0[, weights0[, logLikelihoods[, labels[, probs]]]]])
inline void trainE(Call& c) {
    if (!counts(c, 3, 8)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    Arg<const cv::_InputArray&> means0(c, 2);
    const auto train = [&](const auto&... rest) {
        trainRecorded(c, self.get(), [&] { return self.get().trainE(samples.get(), means0.get(), rest...); });
    };
    if (c.count() == 3) return train();
    Arg<const cv::_InputArray&> covs0(c, 3);
    if (c.count() == 4) return train(covs0.get());
    Arg<const cv::_InputArray&> weights0(c, 4);
    withOutputs(c, 5, [&](const auto&... outputs) { train(covs0.get(), weights0.get(), outputs...); });
}

// trainM(samples, probs0[, logLikelihoods[, labels[, probs]]])
inline void trainM(Call& c) {
    if (!counts(c, 3, 6)) return;
    Arg<cv::ml::EM&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    Arg<const cv::_InputArray&> probs0(c, 2);
    withOutputs(c, 3, [&](const auto&... outputs) {
        trainRecorded(c, self.get(), [&] { return self.get().trainM(samples.get(), probs0.get(), outputs...); });
    });
}

// create and load: a new mixture may take the address of one that is gone.
inline void handOutMixture(Call& c, const cv::Ptr<cv::ml::EM>& model) {
    mixtures().forget(model.get());
    ret(c, [&] { return model; });
}
inline void create(Call& c) {
    if (!counts(c, 0, 0)) return;
    handOutMixture(c, cv::ml::EM::create());
}
// load(filename[, nodeName])
inline void load(Call& c) {
    if (!counts(c, 1, 2)) return;
    Arg<const std::string&> path(c, 0);
    if (c.count() == 1) return handOutMixture(c, cv::ml::EM::load(path.get()));
    Arg<const std::string&> node(c, 1);
    handOutMixture(c, cv::ml::EM::load(path.get(), node.get()));
}

}  // namespace kx::ml
