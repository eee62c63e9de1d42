// The ordinary inputs of the structured value mode: images with structure as
// well as noise (a filled square with corners and edges, dark blobs on a
// light ground, a chessboard, noise), each in frames that move, and the
// arrays a careful user passes where a parameter's name asks for more than an
// image (exposure times, labelled samples, a camera matrix, point sets,
// descriptors, a transform: the words of values.tsv's array rows).
// Everything here is deterministic.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "Arrays.hpp"

namespace probe::detail {

struct Scene {
    enum Structure { Square, Blobs, Chessboard, Noise } structure;
    int type;
    std::string what;
};

// The scenes, in trial order.
const std::vector<Scene>& scenes();

// Frame f of a scene: frame 0, and the same scene moved by (3f, 2f) pixels
// and a little darker (exposures) for f > 0.
cv::Mat frame(const Scene& scene, int f);
// The frames of an array of arrays (three of them).
constexpr int kFrames = 3;

// The array values.tsv's array rows ask for by `word`, as a careful user
// passes it where a parameter's name asks for more than an image: made for
// an object of class `owner` (or none) and the scene. `word` is one that
// namesArray admits.
ArrayValue namedArray(const std::string& word, const std::string& owner, const Scene& scene);

// Whether `word` names an array that values.tsv's array rows may ask for.
bool namesArray(const std::string& word);

}  // namespace probe::detail
