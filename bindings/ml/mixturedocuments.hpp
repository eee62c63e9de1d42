// Checks of the models that the mixture and the perceptron read from
// documents (the keys that read them are in bindings/ml/documents.hpp).
#pragma once

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/core/documents.hpp"
#include "bindings/ml/treedocuments.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

// ---- saved mixtures ------------------------------------------------------------------

// A saved mixture is read as its clusters' count and covariance type, its
// weights, means and covariances, whose eigen decompositions the read makes at
// once, cluster by cluster; none is checked against the count. The read takes
// each cluster's covariance (past those read, for more clusters than
// covariances), reads a spherical covariance's largest singular value, each
// cluster's eigen values and the log of its weight as doubles (past
// single-precision values, past fewer weights than clusters); prediction reads
// each cluster's mean row and, for each of the means' columns, an inverse
// eigen value as doubles (past fewer mean rows than clusters, means of single
// precision, fewer eigen values than columns). The check follows the read over
// the same nodes: where the library reports its own error first it lets it
// report; where the read or prediction would read outside what was read, the
// document is refused.
inline void checkMixtureDocument(const cv::FileNode& fn) {
    using detail::faultyDocument;
    int clusters = 0, covType = -1;
    cv::Mat weights, means, logWeights;
    std::vector<cv::Mat> covs;
    try {
        const cv::FileNode params = fn["training_params"];
        clusters = static_cast<int>(params["nclusters"]);
        const std::string type = static_cast<std::string>(params["cov_mat_type"]);
        covType = type == "spherical"  ? cv::ml::EM::COV_MAT_SPHERICAL
                  : type == "diagonal" ? cv::ml::EM::COV_MAT_DIAGONAL
                  : type == "generic"  ? cv::ml::EM::COV_MAT_GENERIC
                                       : -1;
        if (covType < 0) return;  // the library asserts a known type
        core::readMatrix(fn["weights"], weights);
        core::readMatrix(fn["means"], means);
        const cv::FileNode cfn = fn["covs"];
        cv::FileNodeIterator it = cfn.begin();
        covs.resize(static_cast<std::size_t>(static_cast<int>(cfn.size())));
        for (cv::Mat& c : covs) core::readMatrix(*it++, c);
    } catch (const cv::Exception&) {
        return;
    }
    // decomposeCovs: the singular values of each cluster's covariance.
    if (covs.empty() || clusters < 0) return;  // asserted, or a length past what a vector holds
    const bool spherical = covType == cv::ml::EM::COV_MAT_SPHERICAL;
    for (int k = 0; k < clusters; ++k) {
        if (static_cast<std::size_t>(k) >= covs.size()) faultyDocument();
        const cv::Mat& c = covs[static_cast<std::size_t>(k)];
        if (c.empty() || (c.type() != CV_32F && c.type() != CV_64F) || c.dims > 2) return;  // asserted
        if (spherical && static_cast<std::size_t>(std::min(c.rows, c.cols)) * c.elemSize() < sizeof(double))
            faultyDocument();
    }
    // computeLogWeightDivDet: each cluster's eigen values and weight.
    if (clusters == 0) return;  // asserted
    try {
        cv::Mat w = weights.clone();
        cv::max(w, DBL_MIN, w);
        cv::log(w, logWeights);
    } catch (const cv::Exception&) {
        return;
    }
    if (!spherical)
        for (int k = 0; k < clusters; ++k)
            if (covs[static_cast<std::size_t>(k)].elemSize() < sizeof(double)) faultyDocument();
    if (logWeights.total() * logWeights.elemSize() < static_cast<std::size_t>(clusters) * sizeof(double))
        faultyDocument();
    // computeProbabilities, for samples as wide as the means.
    if (means.empty() || means.dims > 2) return;  // not trained, or no sample fits
    const int dim = means.cols;
    for (int k = 0; k < clusters; ++k) {
        if (k >= means.rows || means.elemSize() < sizeof(double)) faultyDocument();
        const cv::Mat& c = covs[static_cast<std::size_t>(k)];
        if (covType == cv::ml::EM::COV_MAT_GENERIC && c.rows != dim) return;  // the rotation's product asserts
        if (!spherical && std::min(c.rows, c.cols) < dim) faultyDocument();
    }
}

// ---- saved perceptrons ---------------------------------------------------------------

// A perceptron read from a document whose layer sizes are missing (or neither
// a list nor a matrix) is trained all the same, and prediction compares the
// samples' width with the first layer's size, read from the empty list.
inline void checkPerceptron(const cv::ml::ANN_MLP& m) {
    if (m.isTrained() && m.getLayerSizes().empty()) detail::faultyDocument();
}

}  // namespace bindings::ml
