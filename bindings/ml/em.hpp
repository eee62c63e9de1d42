// Expectation-maximisation mixtures: the guards of their keys (listed in
// bindings/ml/em.guards), the records that some keep after the call, what the
// model base's keys check of a mixture (through statmodel.hpp), and the
// replay of a mixture's read of a saved model, which its static load
// (em.overrides) and a read into an existing mixture make before the library
// reads the same node.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/core/documents.hpp"
#include "bindings/core/replay.hpp"
#include "bindings/ml/learner.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

// A trained mixture reads its trained state by its current parameters: more
// clusters than it was trained with index past its means, another covariance
// type reads eigen decompositions it does not have. When a setter changes a
// parameter of a trained mixture, the values it was trained with are kept here,
// with a copy of the trained weights that tells this trained state from a later
// one (a model read anew), until it is trained again or replaced; using it
// while its parameters differ from those is refused.
class MixtureRecords {
public:
    // Before a setter changes the clusters or the covariance type.
    void noteChange(const cv::ml::EM& m, int clusters, int covType) {
        if (!m.isTrained() || (clusters == m.getClustersNumber() && covType == m.getCovarianceMatrixType())) return;
        std::lock_guard<std::mutex> lock(mutex_);
        records_.try_emplace(&m, Trained{m.getClustersNumber(), m.getCovarianceMatrixType(), m.getWeights().clone()});
    }

    // After the mixture was trained, or when a new mixture takes its address.
    void forget(const cv::ml::EM* m) {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.erase(m);
    }

    // Before the library computes probabilities with the trained state.
    void checkConsistent(const cv::ml::EM& m) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = records_.find(&m);
        if (it == records_.end()) return;
        if (!sameValues(it->second.weights, m.getWeights())) {
            records_.erase(it);  // the trained state was replaced since
            return;
        }
        if (it->second.clusters != m.getClustersNumber() || it->second.covType != m.getCovarianceMatrixType())
            refuse(refusal::kInvalidArgument,
                   "the mixture was trained with %d clusters of covariance type %d and computes with %d of type %d, "
                   "past what it was trained with",
                   it->second.clusters, it->second.covType, m.getClustersNumber(), m.getCovarianceMatrixType());
    }

private:
    struct Trained {
        int clusters;
        int covType;
        cv::Mat weights;
    };
    static bool sameValues(const cv::Mat& a, const cv::Mat& b) {
        return a.size == b.size && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
               (a.empty() || std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0);
    }
    std::mutex mutex_;
    std::map<const cv::ml::EM*, Trained> records_;
};

inline MixtureRecords& mixtures() {
    static auto* records = new MixtureRecords;  // never destroyed: passthroughs may run during exit
    return *records;
}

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
struct [[nodiscard]] RetrainedMixture {
    const cv::ml::EM& model;
    void after(bool) const { mixtures().forget(&model); }
};
inline RetrainedMixture retrainMixture(const cv::ml::EM& m, const auto&...) { return {m}; }

// create: a new mixture may take the address of one that is gone, whose
// records go once the call returned.
struct [[nodiscard]] NewMixture {
    void after(const cv::Ptr<cv::ml::EM>& model) const { mixtures().forget(model.get()); }
};
inline NewMixture newMixture(const auto&...) { return {}; }

// ---- saved mixtures ------------------------------------------------------------------

namespace detail {

// EMImpl::read (OpenCV 4.6.0's modules/ml/src/em.cpp, with read_params,
// decomposeCovs and computeLogWeightDivDet) reads a saved mixture's clusters'
// count and covariance type, its weights, means and covariances, whose eigen
// decompositions it makes at once, cluster by cluster; none is checked
// against the count. The read takes each cluster's covariance (past those
// read, for more clusters than covariances), reads a spherical covariance's
// largest singular value, each cluster's eigen values and the log of its
// weight as doubles (past single-precision values, past fewer weights than
// clusters); prediction reads, from the start of each cluster's mean row, as
// many doubles as the means have columns (past the means where they have
// fewer rows than clusters, or too few for the doubles of a narrower type),
// and for each of the columns an inverse eigen value as a double (past fewer
// eigen values than columns).
inline void replayMixtureRead(const cv::FileNode& fn, core::NodeReads& reads) {
    const cv::FileNode params = fn["training_params"];
    const int clusters = static_cast<int>(params["nclusters"]);
    const std::string type = static_cast<std::string>(params["cov_mat_type"]);
    const int covType = type == "spherical"  ? cv::ml::EM::COV_MAT_SPHERICAL
                        : type == "diagonal" ? cv::ml::EM::COV_MAT_DIAGONAL
                        : type == "generic"  ? cv::ml::EM::COV_MAT_GENERIC
                                             : -1;
    if (covType < 0) core::readStops();  // asserted
    const cv::Mat weights = reads.whole(fn["weights"]);
    const core::MatrixShape means = reads.shape(fn["means"]);
    const cv::FileNode cfn = fn["covs"];
    cv::FileNodeIterator it = cfn.begin();
    std::vector<core::MatrixShape> covs(static_cast<std::size_t>(static_cast<int>(cfn.size())));
    for (core::MatrixShape& c : covs) c = reads.shape(*it++);

    // decomposeCovs: the singular values of each cluster's covariance.
    if (covs.empty() || clusters < 0) core::readStops();  // asserted, or a length past what a vector holds
    const bool spherical = covType == cv::ml::EM::COV_MAT_SPHERICAL;
    for (int k = 0; k < clusters; ++k) {
        if (static_cast<std::size_t>(k) >= covs.size())
            core::refuseDocument("the mixture's %d clusters read a covariance each, past the %zu covs", clusters,
                                 covs.size());
        const core::MatrixShape& c = covs[static_cast<std::size_t>(k)];
        if (c.empty() || (c.type != CV_32F && c.type != CV_64F) || c.dims > 2) core::readStops();  // asserted
        if (spherical && static_cast<std::size_t>(std::min(c.rows, c.cols)) * c.elemSize() < sizeof(double))
            core::refuseDocument("the spherical covariance of cluster %d has one single-precision singular value, read "
                                 "as a double",
                                 k);
    }
    // computeLogWeightDivDet: each cluster's eigen values and weight.
    if (clusters == 0) core::readStops();  // asserted
    cv::Mat w = weights.clone(), logWeights;
    cv::max(w, DBL_MIN, w);
    cv::log(w, logWeights);
    if (!spherical)
        for (int k = 0; k < clusters; ++k)
            if (covs[static_cast<std::size_t>(k)].elemSize() < sizeof(double))
                core::refuseDocument("the covariance of cluster %d is of single precision, and its eigen values are read "
                                     "as doubles",
                                     k);
    if (logWeights.total() * logWeights.elemSize() < static_cast<std::size_t>(clusters) * sizeof(double))
        core::refuseDocument("the weights hold %zu bytes, fewer than a double for each of the %d clusters",
                             logWeights.total() * logWeights.elemSize(), clusters);
    // computeProbabilities, for samples as wide as the means.
    if (means.empty() || means.dims > 2) return;  // not trained, or no sample fits
    const int dim = means.cols;
    const std::int64_t row = std::int64_t{dim} * std::int64_t{sizeof(double)};
    for (int k = 0; k < clusters; ++k) {
        if (std::int64_t{k} * static_cast<std::int64_t>(means.step) + row > means.bytes())
            core::refuseDocument("the means (%d rows of %zu-byte values) hold no row of doubles for cluster %d",
                                 means.rows, means.elemSize(), k);
        const core::MatrixShape& c = covs[static_cast<std::size_t>(k)];
        if (covType == cv::ml::EM::COV_MAT_GENERIC && c.rows != dim) return;  // the rotation's product asserts
        if (!spherical && std::min(c.rows, c.cols) < dim)
            core::refuseDocument("the covariance of cluster %d has %d eigen values, fewer than the %d columns of the means",
                                 k, std::min(c.rows, c.cols), dim);
    }
}

}  // namespace detail

template <>
struct Learner<cv::ml::EM> : Checks<cv::ml::EM> {
    static constexpr Load kLoad = Load::Algorithm;
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) { detail::replayMixtureRead(fn, reads); }
    // A loaded mixture may take the address of one that is gone.
    static void loaded(const cv::Ptr<cv::ml::EM>& m) { mixtures().forget(m.get()); }
    static void trained(const cv::ml::EM& m) { mixtures().forget(&m); }
    static void checkPrediction(const cv::ml::EM& m, const cv::_InputArray&, const cv::_OutputArray&, std::optional<int>) {
        mixtures().checkConsistent(m);
    }
    static void checkErrorData(const cv::ml::EM& m, const cv::ml::TrainData&) { mixtures().checkConsistent(m); }
};

}  // namespace bindings::ml
