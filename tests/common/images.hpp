// Test images drawn from a seed: the same pixels on every run, for the key
// and for the library called directly.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace images {

// Uniform elements in [lo, hi) of any type.
inline cv::Mat filled(int rows, int cols, int type, int seed, double lo = 0, double hi = 200) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, lo, hi);
    return m;
}

// Uniform noise in [0, 255) of any type.
inline cv::Mat noise(int rows, int cols, int type, unsigned seed = 1) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    return m;
}

// A smooth 8-bit image.
inline cv::Mat texture(int rows, int cols, int seed = 1) {
    cv::Mat m(rows, cols, CV_8UC1);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::Mat blurred;
    cv::GaussianBlur(m, blurred, cv::Size(5, 5), 1.5);
    return blurred;
}

// The image shifted right by dx (and down by dy) pixels, edges replicated.
inline cv::Mat shifted(const cv::Mat& m, double dx, double dy) {
    cv::Mat out;
    const cv::Mat t = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(m, out, t, m.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

}  // namespace images
