#include "Scenes.hpp"

#include <algorithm>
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

// Named arrays: parameter names (without a leading '_') that ask for them.
bool named(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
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

std::optional<ArrayValue> namedArray(const std::string& keyText, const std::string& owner, const std::string& cls,
                                     const std::string& rawName, bool input, bool ofArrays, const Scene& scene) {
    if (!input) return std::nullopt;
    std::string name = rawName;
    while (!name.empty() && name[0] == '_') name.erase(0, 1);
    if (name.find("mask") != std::string::npos || name.find("Mask") != std::string::npos)
        return ArrayValue{ArrayValue::Default, "no-array (A/" + cls + ")", true, {}};
    if (ofArrays) {
        if (named(name, {"objectPoints"}))
            return matricesValue("3 views of 16 planar 3D points", false, [] {
                return std::vector<cv::Mat>(kFrames, points3d());
            });
        if (named(name, {"imagePoints", "imagePoints1", "imagePoints2"}))
            return matricesValue("3 views of 16 image points", false, [] {
                return std::vector<cv::Mat>{points2d(0, 0), points2d(1, 1), points2d(2, 1)};
            });
        return std::nullopt;
    }
    const int depth = CV_MAT_DEPTH(scene.type), cn = CV_MAT_CN(scene.type);
    if (named(name, {"times"}))
        return matrixValue("exposure times 1x3 32FC1 [1/30 1/15 1/8]", false,
                           [] { return small(1, 3, CV_32F, {1.f / 30, 1.f / 15, 1.f / 8}); });
    if (named(name, {"response"}))
        return matrixValue("camera response 256x1 32FC" + std::to_string(cn) + " (linear)", false, [cn] {
            cv::Mat r(256, 1, CV_MAKETYPE(CV_32F, cn));
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < cn; ++c) r.ptr<float>(i)[c] = static_cast<float>(i + 1) / 256.f;
            return r;
        });
    if (named(name, {"samples", "data", "trainData"}))
        return matrixValue("40 samples 40x2 32FC1 in two clusters", false, [] { return samples(); });
    if (named(name, {"responses", "labels", "trainLabels"})) {
        // A network learns one output per class; logistic regression reads
        // its classes as reals.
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
    }
    if (named(name, {"layer_sizes", "layerSizes"}))
        return matrixValue("layer sizes 1x3 32SC1 [2 4 2]", false, [] { return small(1, 3, CV_32S, {2, 4, 2}); });
    if (named(name, {"bestLabels"})) return matrixValue("empty (to fill)", false, [] { return cv::Mat(); });
    if (named(name, {"flow"}))
        return matrixValue("zero flow 64x64 32FC2", false, [] { return cv::Mat(cv::Mat::zeros(kSide, kSide, CV_32FC2)); });
    if (named(name, {"K"}))
        return matrixValue("camera matrix 3x3 32FC1 (f 50, centre 32 32)", false,
                           [] { return small(3, 3, CV_32F, {50, 0, 32, 0, 50, 32, 0, 0, 1}); });
    if (named(name, {"cameraMatrix", "cameraMatrix1", "cameraMatrix2", "newCameraMatrix", "P", "P1", "P2", "camera_matrix"}))
        return matrixValue("camera matrix 3x3 64FC1 (f 50, centre 32 32)", false,
                           [] { return small(3, 3, CV_64F, {50, 0, 32, 0, 50, 32, 0, 0, 1}); });
    if (named(name, {"R", "R1", "R2"}))
        return matrixValue("identity rotation 3x3 32FC1", false, [] { return cv::Mat(cv::Mat::eye(3, 3, CV_32F)); });
    if (named(name, {"distCoeffs", "distCoeffs1", "distCoeffs2", "D", "dist_coeffs"}))
        return matrixValue("no distortion 1x4 64FC1", false, [] { return cv::Mat(cv::Mat::zeros(1, 4, CV_64F)); });
    if (named(name, {"rvec", "rvec1", "rvec2"}))
        return matrixValue("rotation vector 3x1 64FC1 [0.01 0.02 0.03]", false,
                           [] { return small(3, 1, CV_64F, {0.01, 0.02, 0.03}); });
    if (named(name, {"tvec", "tvec1", "tvec2", "T"}))
        return matrixValue("translation 3x1 64FC1 [0.1 0.2 10]", false,
                           [] { return small(3, 1, CV_64F, {0.1, 0.2, 10}); });
    if (named(name, {"points", "points1", "pts", "curve", "contour", "srcPoints", "prevPts", "corners", "imagePoints",
                     "approxCurve", "points2f", "src_points", "hull"}))
        return matrixValue("16 points 16x1 32FC2 round (32, 32)", false, [] { return points2d(0, 0); });
    if (named(name, {"points2", "dstPoints", "nextPts", "dst_points"}))
        return matrixValue("16 points 16x1 32FC2 round (35, 34)", false, [] { return points2d(3, 2); });
    if (named(name, {"objectPoints", "opoints"}))
        return matrixValue("16 planar 3D points 16x1 32FC3", false, [] { return points3d(); });
    if (named(name, {"kernel"}))
        return matrixValue("box kernel 3x3 32FC1", false, [] { return cv::Mat(cv::Mat::ones(3, 3, CV_32F) / 9.0); });
    if (named(name, {"templ", "templateImage", "templ_"}))
        return matrixValue("48x48 crop of the scene at (8, 8)", false, [scene] { return frame(scene, 0)(cv::Rect(8, 8, 48, 48)).clone(); });
    if (named(name, {"H", "M", "F", "E", "homography", "transform"})) {
        const bool affine = name == "M" && keyText.find("Perspective") == std::string::npos &&
                            keyText.find("erspective") == std::string::npos;
        if (affine)
            return matrixValue("affine transform 2x3 64FC1 (a shift by (2, 1))", false,
                               [] { return small(2, 3, CV_64F, {1, 0, 2, 0, 1, 1}); });
        return matrixValue("transform 3x3 64FC1 (a shift by (2, 1))", false,
                           [] { return small(3, 3, CV_64F, {1, 0, 2, 0, 1, 1, 0, 0, 1}); });
    }
    if (named(name, {"descriptors", "queryDescriptors", "trainDescriptors", "descriptors1", "descriptors2"})) {
        const unsigned seed = name == "trainDescriptors" || name == "descriptors2" ? 2 : 1;
        return matrixValue(std::string("20 descriptors 20x32 ") + (depth == CV_32F || depth == CV_64F ? "32FC1" : "8UC1"),
                           false, [depth, seed] { return descriptors(depth, seed); });
    }
    if (named(name, {"control"})) return matrixValue("empty", false, [] { return cv::Mat(); });
    return std::nullopt;
}

}  // namespace probe::detail
