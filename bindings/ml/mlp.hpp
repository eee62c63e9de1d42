// The multi-layer perceptron: every check of its keys (rows of
// bindings/ml/mlp.guards, its static load in mlp.overrides, and what the
// model base's keys check of it through statmodel.hpp). Its read
// (ANN_MLPImpl::read in OpenCV 4.6.0's modules/ml/src/ann_mlp.cpp) takes its
// layer sizes through the ml module's readVectorOrMat, a matrix read where
// the node is a map, and the rest without a fault; a use that reads a layer
// the read left out is checked where it is made.
#pragma once

#include <optional>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/arrays/arrays.hpp"
#include "bindings/core/documents.hpp"
#include "bindings/core/replay.hpp"
#include "bindings/ml/learner.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

// ANN_MLP::setLayerSizes copies the sizes into the network's own vector of
// ints, which a device matrix of one column overruns (see
// arrays::copiesColumnIntoVectorOf).
inline void requireLayerSizesInsideVector(const cv::ml::ANN_MLP&, const cv::_InputArray& sizes) {
    if (arrays::copiesColumnIntoVectorOf(sizes, CV_32SC1))
        refuse(refusal::kInvalidArgument,
               "the layer sizes are a device matrix of %d rows and one column, which setLayerSizes copies past the "
               "network's vector of ints",
               sizes.rows());
}

namespace detail {

// A perceptron read from a document whose layer sizes are missing (or neither
// a list nor a matrix) loads as the library reads it: trained, with no
// layers. Its prediction compares the samples' width with the first layer's
// size, read from the empty list, and so is refused; the rest of its uses
// (its parameters, weights, write, training anew) read no layer it lacks.
inline void requireLayers(const cv::ml::ANN_MLP& m, const char* use) {
    if (m.isTrained() && m.getLayerSizes().empty())
        refuse(refusal::kInvalidArgument,
               "the perceptron is trained with no layers (its document holds no layer_sizes), and %s reads the size "
               "of its first layer; a perceptron needs its layer sizes to predict",
               use);
}

}  // namespace detail

template <>
struct Learner<cv::ml::ANN_MLP> : Checks<cv::ml::ANN_MLP> {
    static constexpr Load kLoad = Load::FirstNode;
    // The layer sizes, where they are a matrix.
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) {
        if (fn["layer_sizes"].isMap()) reads.shape(fn["layer_sizes"]);
    }
    static void checkPrediction(const cv::ml::ANN_MLP& m, const cv::_InputArray&, const cv::_OutputArray&,
                                std::optional<int>) {
        detail::requireLayers(m, "predict");
    }
    static void checkErrorData(const cv::ml::ANN_MLP& m, const cv::ml::TrainData&) {
        detail::requireLayers(m, "calcError's prediction of each sample");
    }
    // Annealing crashes training with fewer than three layers.
    static void checkTraining(const cv::ml::ANN_MLP& m, const cv::ml::TrainData*) {
        const cv::Mat layers = m.getLayerSizes();
        if (m.getTrainMethod() == cv::ml::ANN_MLP::ANNEAL && layers.total() < 3)
            refuse(refusal::kInvalidArgument, "annealing trains a perceptron of three layers or more; it has %zu",
                   layers.total());
    }
};

}  // namespace bindings::ml
