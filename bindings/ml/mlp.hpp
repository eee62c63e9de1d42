// The multi-layer perceptron: every check of its keys (rows of
// bindings/ml/mlp.guards, its static load in mlp.overrides, and what the
// model base's keys check of it through statmodel.hpp). Its read
// (ANN_MLPImpl::read in OpenCV 4.6.0's modules/ml/src/ann_mlp.cpp) takes its
// layer sizes through the ml module's readVectorOrMat, a matrix read where
// the node is a map, and the rest without a fault; what it read is checked
// once it read it.
#pragma once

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
// a list nor a matrix) is trained all the same, and prediction compares the
// samples' width with the first layer's size, read from the empty list.
inline void checkPerceptron(const cv::ml::ANN_MLP& m) {
    if (m.isTrained() && m.getLayerSizes().empty())
        core::refuseDocument("the perceptron's document has no layer_sizes, and prediction reads the first of none");
}

}  // namespace detail

template <>
struct Learner<cv::ml::ANN_MLP> : Checks<cv::ml::ANN_MLP> {
    static constexpr Load kLoad = Load::FirstNode;
    // The layer sizes, where they are a matrix.
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) {
        if (fn["layer_sizes"].isMap()) reads.shape(fn["layer_sizes"]);
    }
    // A perceptron refused once loaded is destroyed.
    static void loaded(const cv::Ptr<cv::ml::ANN_MLP>& m) {
        if (m) detail::checkPerceptron(*m);
    }
    // A read into an existing perceptron reads into a new one first, so that
    // the one read into is left as it was where the document is refused.
    static void readInto(cv::ml::ANN_MLP&, const cv::FileNode& fn) {
        replayOf<cv::ml::ANN_MLP>(fn);
        const cv::Ptr<cv::ml::ANN_MLP> fresh = cv::ml::ANN_MLP::create();
        if (core::replayRead([&] { fresh->read(fn); }) == core::ReadEnd::Reads) detail::checkPerceptron(*fresh);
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
