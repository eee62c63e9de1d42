// The guards of the expectation-maximisation keys (listed in
// bindings/ml/em.guards): the checks that some make before the call and the
// records that others keep after it. Both serve the records of guards.hpp
// that tell whether a trained mixture is used with the parameters it was
// trained with.
#pragma once

#include <opencv2/ml.hpp>

#include "bindings/ml/guards.hpp"

namespace bindings::ml {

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

// trainEM, trainE and trainM: once the call returned, the mixture's trained
// state is new and its records go.
inline Retrained retrainMixture(const cv::ml::EM& m, const auto&...) { return {m}; }

// create and load: a new mixture may take the address of one that is gone,
// whose records go once the call returned.
struct [[nodiscard]] NewMixture {
    void after(const cv::Ptr<cv::ml::EM>& model) const { mixtures().forget(model.get()); }
};
inline NewMixture newMixture(const auto&...) { return {}; }

}  // namespace bindings::ml
