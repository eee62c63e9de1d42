#include "Scenes.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace probe::detail {
namespace {

constexpr int kSide = 64;

// The scene's structure in 8-bit grey.
cv::Mat structure(Scene::Structure s) {
    switch (s) {
        case Scene::Square: {
            cv::Mat m(kSide, kSide, CV_8UC1, cv::Scalar(0));
            m(cv::Rect(20, 20, 24, 24)).setTo(255);
            return m;
        }
        case Scene::Blobs: {
            // Dark round blobs on a light ground: what the blob detector's
            // defaults look for.
            cv::Mat m(kSide, kSide, CV_8UC1, cv::Scalar(230));
            const struct { int x, y, r; } blobs[] = {{16, 16, 6}, {44, 18, 8}, {22, 46, 5}, {48, 48, 4}};
            for (const auto& b : blobs)
                for (int y = b.y - b.r; y <= b.y + b.r; ++y)
                    for (int x = b.x - b.r; x <= b.x + b.r; ++x)
                        if ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y) <= b.r * b.r) m.at<unsigned char>(y, x) = 20;
            return m;
        }
        case Scene::Chessboard: {
            // Six by six squares of 8 pixels inside a white margin: 5x5
            // inner corners.
            cv::Mat m(kSide, kSide, CV_8UC1, cv::Scalar(255));
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c)
                    if ((r + c) % 2 == 0) m(cv::Rect(8 + 8 * c, 8 + 8 * r, 8, 8)).setTo(0);
            return m;
        }
        case Scene::Noise: break;
    }
    return filled(kSide, kSide, CV_8UC1);
}

cv::Mat points2d(double dx, double dy) {
    // Sixteen points round a circle, slightly uneven: a contour, a point
    // set, matched points.
    cv::Mat p(16, 1, CV_32FC2);
    for (int i = 0; i < 16; ++i) {
        const double a = i * CV_PI / 8, r = 16 + (i % 3);
        p.at<cv::Vec2f>(i) = cv::Vec2f(static_cast<float>(32 + r * std::cos(a) + dx), static_cast<float>(32 + r * std::sin(a) + dy));
    }
    return p;
}

cv::Mat points3d() {
    cv::Mat p(16, 1, CV_32FC3);
    for (int i = 0; i < 16; ++i) p.at<cv::Vec3f>(i) = cv::Vec3f(static_cast<float>(5 * (i % 4)), static_cast<float>(5 * (i / 4)), 0.f);
    return p;
}

// Forty samples of two features in two clusters, and their labels.
cv::Mat samples() {
    cv::Mat s(40, 2, CV_32FC1);
    cv::RNG rng(0x5a4d);
    for (int i = 0; i < 40; ++i) {
        const float centre = i < 20 ? 10.f : 30.f;
        s.at<float>(i, 0) = centre + static_cast<float>(rng.uniform(-3.0, 3.0));
        s.at<float>(i, 1) = centre + static_cast<float>(rng.uniform(-3.0, 3.0));
    }
    return s;
}
cv::Mat labels() {
    cv::Mat l(40, 1, CV_32SC1);
    for (int i = 0; i < 40; ++i) l.at<int>(i) = i < 20 ? 0 : 1;
    return l;
}

cv::Mat descriptors(int depth, unsigned seed) {
    cv::Mat d(20, 32, depth == CV_32F || depth == CV_64F ? CV_32FC1 : CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(d, cv::RNG::UNIFORM, 0, 255);
    return d;
}

// A small matrix of the values `v`, row by row.
cv::Mat small(int rows, int cols, int depth, std::initializer_list<double> v) {
    cv::Mat m(rows, cols, CV_64FC1);
    std::copy(v.begin(), v.end(), m.ptr<double>());
    cv::Mat typed;
    m.convertTo(typed, depth);
    return typed;
}

}  // namespace

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> s = {
        {Scene::Square, CV_8UC1, "filled square 64x64 8UC1"},
        {Scene::Square, CV_8UC3, "filled square 64x64 8UC3"},
        {Scene::Square, CV_32FC1, "filled square 64x64 32FC1"},
        {Scene::Blobs, CV_8UC1, "blobs 64x64 8UC1"},
        {Scene::Chessboard, CV_8UC1, "chessboard 64x64 8UC1"},
        {Scene::Noise, CV_32FC3, "noise 64x64 32FC3"},
    };
    return s;
}

cv::Mat frame(const Scene& scene, int f) {
    cv::Mat m;
    if (scene.structure == Scene::Noise) {
        m = filled(kSide, kSide, scene.type);
    } else {
        const cv::Mat grey = structure(scene.structure);
        cv::Mat typed;
        if (CV_MAT_CN(scene.type) == 3) {
            // The channels differ a little, as in a colour photograph.
            std::vector<cv::Mat> planes{grey * 0.9, grey.clone(), grey * 0.8};
            cv::merge(planes, typed);
        } else {
            typed = grey;
        }
        typed.convertTo(m, CV_MAT_DEPTH(scene.type));
    }
    if (f == 0) return m;
    // Moved right and down, the edges it uncovers repeated.
    cv::Mat bigger;
    cv::copyMakeBorder(m, bigger, 2 * f, 0, 3 * f, 0, cv::BORDER_REPLICATE);
    return bigger(cv::Rect(0, 0, m.cols, m.rows)) * (1.0 - 0.2 * f);
}

namespace {

// The arrays values.tsv's array rows ask for by word, as a careful user
// passes them where a parameter's name asks for more than an image: made
// for the object's class `owner` and the scene.
using NamedArray = std::function<ArrayValue(const std::string& owner, const Scene& scene)>;

ArrayValue descriptorsOf(const Scene& scene, unsigned seed) {
    const int depth = CV_MAT_DEPTH(scene.type);
    return matrixValue(std::string("20 descriptors 20x32 ") + (depth == CV_32F || depth == CV_64F ? "32FC1" : "8UC1"), false,
                       [depth, seed] { return descriptors(depth, seed); });
}

const std::map<std::string, NamedArray>& namedArrays() {
    static const std::map<std::string, NamedArray> arrays = {
        {"views-3d",
         [](const std::string&, const Scene&) {
             return matricesValue("3 views of 16 planar 3D points", false,
                                  [] { return std::vector<cv::Mat>(kFrames, points3d()); });
         }},
        {"views",
         [](const std::string&, const Scene&) {
             return matricesValue("3 views of 16 image points", false, [] {
                 return std::vector<cv::Mat>{points2d(0, 0), points2d(1, 1), points2d(2, 1)};
             });
         }},
        {"exposure-times",
         [](const std::string&, const Scene&) {
             return matrixValue("exposure times 1x3 32FC1 [1/30 1/15 1/8]", false,
                                [] { return small(1, 3, CV_32F, {1.f / 30, 1.f / 15, 1.f / 8}); });
         }},
        {"camera-response",
         [](const std::string&, const Scene& scene) {
             const int cn = CV_MAT_CN(scene.type);
             return matrixValue("camera response 256x1 32FC" + std::to_string(cn) + " (linear)", false, [cn] {
                 cv::Mat r(256, 1, CV_MAKETYPE(CV_32F, cn));
                 for (int i = 0; i < 256; ++i)
                     for (int c = 0; c < cn; ++c) r.ptr<float>(i)[c] = static_cast<float>(i + 1) / 256.f;
                 return r;
             });
         }},
        {"samples",
         [](const std::string&, const Scene&) {
             return matrixValue("40 samples 40x2 32FC1 in two clusters", false, [] { return samples(); });
         }},
        {"labels",
         [](const std::string& owner, const Scene&) {
             // A network learns one output per class; logistic regression
             // reads its classes as reals.
             if (owner == "cv::ml::ANN_MLP")
                 return matrixValue("40 one-hot labels 40x2 32FC1", false, [] {
                     cv::Mat l = labels(), hot(40, 2, CV_32FC1, cv::Scalar(0));
                     for (int i = 0; i < 40; ++i) hot.at<float>(i, l.at<int>(i)) = 1;
                     return hot;
                 });
             if (owner == "cv::ml::LogisticRegression")
                 return matrixValue("40 labels 40x1 32FC1 (0 and 1)", false, [] {
                     cv::Mat real;
                     labels().convertTo(real, CV_32F);
                     return real;
                 });
             return matrixValue("40 labels 40x1 32SC1 (0 and 1)", false, [] { return labels(); });
         }},
        {"layer-sizes",
         [](const std::string&, const Scene&) {
             return matrixValue("layer sizes 1x3 32SC1 [2 4 2]", false, [] { return small(1, 3, CV_32S, {2, 4, 2}); });
         }},
        {"to-fill",
         [](const std::string&, const Scene&) { return matrixValue("empty (to fill)", false, [] { return cv::Mat(); }); }},
        {"zero-flow",
         [](const std::string&, const Scene&) {
             return matrixValue("zero flow 64x64 32FC2", false, [] { return cv::Mat(cv::Mat::zeros(kSide, kSide, CV_32FC2)); });
         }},
        {"camera-matrix-float",
         [](const std::string&, const Scene&) {
             return matrixValue("camera matrix 3x3 32FC1 (f 50, centre 32 32)", false,
                                [] { return small(3, 3, CV_32F, {50, 0, 32, 0, 50, 32, 0, 0, 1}); });
         }},
        {"camera-matrix",
         [](const std::string&, const Scene&) {
             return matrixValue("camera matrix 3x3 64FC1 (f 50, centre 32 32)", false,
                                [] { return small(3, 3, CV_64F, {50, 0, 32, 0, 50, 32, 0, 0, 1}); });
         }},
        {"identity-rotation",
         [](const std::string&, const Scene&) {
             return matrixValue("identity rotation 3x3 32FC1", false, [] { return cv::Mat(cv::Mat::eye(3, 3, CV_32F)); });
         }},
        {"no-distortion",
         [](const std::string&, const Scene&) {
             return matrixValue("no distortion 1x4 64FC1", false, [] { return cv::Mat(cv::Mat::zeros(1, 4, CV_64F)); });
         }},
        {"rotation-vector",
         [](const std::string&, const Scene&) {
             return matrixValue("rotation vector 3x1 64FC1 [0.01 0.02 0.03]", false,
                                [] { return small(3, 1, CV_64F, {0.01, 0.02, 0.03}); });
         }},
        {"translation",
         [](const std::string&, const Scene&) {
             return matrixValue("translation 3x1 64FC1 [0.1 0.2 10]", false, [] { return small(3, 1, CV_64F, {0.1, 0.2, 10}); });
         }},
        {"points",
         [](const std::string&, const Scene&) {
             return matrixValue("16 points 16x1 32FC2 round (32, 32)", false, [] { return points2d(0, 0); });
         }},
        {"moved-points",
         [](const std::string&, const Scene&) {
             return matrixValue("16 points 16x1 32FC2 round (35, 34)", false, [] { return points2d(3, 2); });
         }},
        {"points-3d",
         [](const std::string&, const Scene&) {
             return matrixValue("16 planar 3D points 16x1 32FC3", false, [] { return points3d(); });
         }},
        {"box-kernel",
         [](const std::string&, const Scene&) {
             return matrixValue("box kernel 3x3 32FC1", false, [] { return cv::Mat(cv::Mat::ones(3, 3, CV_32F) / 9.0); });
         }},
        {"template",
         [](const std::string&, const Scene& scene) {
             return matrixValue("48x48 crop of the scene at (8, 8)", false,
                                [scene] { return frame(scene, 0)(cv::Rect(8, 8, 48, 48)).clone(); });
         }},
        {"affine-transform",
         [](const std::string&, const Scene&) {
             return matrixValue("affine transform 2x3 64FC1 (a shift by (2, 1))", false,
                                [] { return small(2, 3, CV_64F, {1, 0, 2, 0, 1, 1}); });
         }},
        {"transform",
         [](const std::string&, const Scene&) {
             return matrixValue("transform 3x3 64FC1 (a shift by (2, 1))", false,
                                [] { return small(3, 3, CV_64F, {1, 0, 2, 0, 1, 1, 0, 0, 1}); });
         }},
        {"descriptors", [](const std::string&, const Scene& scene) { return descriptorsOf(scene, 1); }},
        {"other-descriptors", [](const std::string&, const Scene& scene) { return descriptorsOf(scene, 2); }},
        {"empty", [](const std::string&, const Scene&) { return matrixValue("empty", false, [] { return cv::Mat(); }); }},
    };
    return arrays;
}

}  // namespace

bool namesArray(const std::string& word) { return namedArrays().count(word) > 0; }

ArrayValue namedArray(const std::string& word, const std::string& owner, const Scene& scene) {
    return namedArrays().at(word)(owner, scene);
}

}  // namespace probe::detail
