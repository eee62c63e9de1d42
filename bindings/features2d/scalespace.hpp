// The nonlinear scale spaces of KAZE and AKAZE as far as they decide whether
// a detection or description reads or writes outside the detector's buffers,
// computed with the library's own filters on the same image (and the same
// settings), so that the checks in bindings/features2d/features.hpp refuse
// exactly the inputs that fault.
//
// Both detectors take a grey float image: 8- and 16-bit images are scaled
// into [0, 1], so only a float image can hold the values (not-a-number,
// infinities, or magnitudes whose squared gradients overflow) these checks
// are about; other depths and channel counts the library refuses itself.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

namespace bindings::features2d {

// The grey image a detector builds its scale space from, where it is a float
// image; false for the bounded depths and for what the library refuses (the
// conversion's own errors included).
inline bool greyFloat(const cv::_InputArray& image, cv::Mat& grey) {
    bool flat = false;
    if (!onTheLibrarysPath([&] {
            grey = image.getMat();
            flat = grey.dims <= 2;
            if (flat && grey.channels() > 1) cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        }))
        return false;
    return flat && grey.depth() == CV_32F;
}

// Whether the detector takes the image at all: a grey image of 8, 16 (unsigned)
// or 32 (float) bits.
inline bool takesImage(const cv::_InputArray& image) {
    bool takes = false;
    return onTheLibrarysPath([&] {
               cv::Mat grey = image.getMat();
               if (grey.dims > 2 || grey.empty()) return;
               if (grey.channels() > 1) cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
               const int depth = grey.depth();
               takes = depth == CV_8U || depth == CV_16U || depth == CV_32F;
           }) &&
           takes;
}

// The Gaussian kernel size both detectors choose for a standard deviation.
inline int kernelSize(float sigma) { return cvCeil(2.0f * (1.0f + (sigma - 0.8f) / (0.3f))) | 1; }

// The interior gradients (every pixel but the outermost rows and columns) of
// `smooth` as Scharr's derivatives give them: `visit(lx, ly)` for each pixel,
// in rows.
template <class Visit>
void interiorGradients(const cv::Mat& smooth, Visit&& visit) {
    cv::Mat lx, ly;
    cv::Scharr(smooth, lx, CV_32F, 1, 0, 1, 0, cv::BORDER_DEFAULT);
    cv::Scharr(smooth, ly, CV_32F, 0, 1, 1, 0, cv::BORDER_DEFAULT);
    for (int i = 1; i < smooth.rows - 1; i++) {
        const float *x = lx.ptr<float>(i), *y = ly.ptr<float>(i);
        for (int j = 1; j < smooth.cols - 1; j++) visit(x[j], y[j]);
    }
}

// KAZE's contrast factor: the image smoothed twice (the scale space's offset,
// 1.6, then the derivatives' 1.0), and a histogram of the interior gradient
// magnitudes, scaled by the largest of them. A magnitude that is not a number
// (or infinite, which makes the scale infinite) gives a bin index of INT_MIN,
// which the histogram is written at.
inline bool kazeContrastFaults(const cv::Mat& grey) {
    if (grey.rows < 3 || grey.cols < 3) return false;
    cv::Mat offset, smooth;
    cv::GaussianBlur(grey, offset, cv::Size(kernelSize(1.6f), kernelSize(1.6f)), 1.6f, 1.6f, cv::BORDER_REPLICATE);
    cv::GaussianBlur(offset, smooth, cv::Size(kernelSize(1.0f), kernelSize(1.0f)), 1.0f, 1.0f, cv::BORDER_REPLICATE);
    bool faults = false;
    interiorGradients(smooth, [&](float lx, float ly) { faults = faults || !std::isfinite(lx * lx + ly * ly); });
    return faults;
}

// AKAZE's contrast factor, where its scale space has more than one level: the
// image smoothed once (1.0), the interior gradient magnitudes scaled to
// histogram bins by the largest of them that is a number. Without one above 0
// the factor is a constant; else a magnitude that is not a number, or an
// infinite one (then the largest, and scaled by 0), gives a bin index of
// INT_MIN, which the histogram is written at.
inline bool akazeContrastFaults(const cv::Mat& grey) {
    if (grey.rows < 3 || grey.cols < 3) return false;
    cv::Mat smooth;
    cv::GaussianBlur(grey, smooth, cv::Size(5, 5), 1.0f, 1.0f, cv::BORDER_REPLICATE);
    bool notNumber = false, infinite = false, positive = false;
    interiorGradients(smooth, [&](float lx, float ly) {
        const float d = std::sqrt(lx * lx + ly * ly);
        notNumber = notNumber || std::isnan(d);
        infinite = infinite || std::isinf(d);
        positive = positive || d > 0;
    });
    return infinite || (notNumber && positive);
}

// The descriptor types AKAZE sizes its search borders for.
inline bool knownAkazeType(int type) {
    return type >= cv::AKAZE::DESCRIPTOR_KAZE_UPRIGHT && type <= cv::AKAZE::DESCRIPTOR_MLDB;
}

// The levels of AKAZE's scale space for an image of `size`: the sublevels of
// each octave, down to the first octave after the first narrower than 80 or
// lower than 40 pixels.
inline long long akazeLevels(const cv::AKAZE& a, cv::Size size) {
    long long levels = 0;
    for (int i = 0, power = 1; i <= a.getNOctaves() - 1 && i < 31; i++, power *= 2) {
        const int h = static_cast<int>(size.height * (1.0f / power)), w = static_cast<int>(size.width * (1.0f / power));
        if ((w < 80 || h < 40) && i != 0) break;
        levels += std::max(a.getNOctaveLayers(), 0);
    }
    return levels;
}

// Whether AKAZE builds its scale space over the levels at all: without a
// level it refuses, and beyond the first level it computes the diffusivity it
// was given, refusing one it does not know.
inline bool akazeBuilds(const cv::AKAZE& a, long long levels) {
    if (levels < 1) return false;
    const int d = static_cast<int>(a.getDiffusivity());
    return levels == 1 || (d >= cv::KAZE::DIFF_PM_G1 && d <= cv::KAZE::DIFF_CHARBONNIER);
}

// Whether KAZE or AKAZE builds its scale space over `image` without an
// error of its own (whatever its values).
inline bool buildsScaleSpace(const cv::Feature2D& f, const cv::_InputArray& image) {
    bool builds = false;
    return onTheLibrarysPath([&] {
               if (const auto* kaze = dynamic_cast<const cv::KAZE*>(&f))
                   builds = kaze->getNOctaves() >= 1 && kaze->getNOctaveLayers() >= 1 && takesImage(image);
               else if (const auto* akaze = dynamic_cast<const cv::AKAZE*>(&f))
                   builds = akazeBuilds(*akaze, akazeLevels(*akaze, image.size())) && takesImage(image);
           }) &&
           builds;
}

namespace detail {
// The derivative kernels of the detector's Hessian at an integer scale.
inline void derivativeKernels(cv::Mat& kx, cv::Mat& ky, int dx, int dy, int scale) {
    if (scale == 1) return cv::getDerivKernels(kx, ky, dx, dy, 0, true, CV_32F);
    const int ksize = 3 + 2 * (scale - 1);
    const float w = 10.0f / 3.0f;
    const float norm = 1.0f / (2.0f * scale * (w + 2.0f));
    for (int k = 0; k < 2; k++) {
        std::vector<float> taps(ksize, 0.0f);
        if ((k == 0 ? dx : dy) == 0)
            taps[0] = norm, taps[ksize / 2] = w * norm, taps[ksize - 1] = norm;
        else
            taps[0] = -1, taps[ksize / 2] = 0, taps[ksize - 1] = 1;
        cv::Mat(ksize, 1, CV_32F, taps.data()).copyTo(k == 0 ? kx : ky);
    }
}
// Whether a keypoint of that level lies within `radius` of one already marked.
inline bool markedNear(int x, int y, const cv::Mat& marks, int radius, int& idx) {
    for (int i = y - radius; i < y + radius; ++i) {
        const uchar* row = marks.ptr<uchar>(i);
        for (int j = x - radius; j < x + radius; ++j) {
            if (row[j] == 0) continue;
            const int dx = j - x, dy = i - y;
            if (dx * dx + dy * dy <= radius * radius) {
                idx = i * marks.cols + j;
                return true;
            }
        }
    }
    return false;
}
}  // namespace detail

// AKAZE's first level as its detection finds keypoints there: the image
// smoothed by the offset (1.6), the Hessian determinant at the level's
// derivative scale, the maxima above the threshold inside the level's border
// (which grows with the descriptor's sampling radius), and their refinement
// to subpixel positions. The determinant's comparisons keep a value that is
// not a number, and the refinement keeps an offset that is not a number (also
// from an infinite or overflowing neighbourhood); the orientation then rounds
// such a position to INT_MIN and samples the level there. Whether such a
// keypoint ends on the first level; the further levels, diffused from it,
// the library builds only past the contrast factor's histogram above.
inline bool akazeFirstLevelFaults(const cv::Mat& grey, int type, float threshold) {
    // The sampling radius of the binary descriptors, or of the gradient ones.
    const float sampling = type >= cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT ? 10.0f * std::sqrt(2.0f) : 12.0f * std::sqrt(2.0f);
    const int scale = cvRound(1.6f * 1.5f);
    const int border = cvRound(sampling * scale) + 1;
    if (border + 1 >= grey.rows) return false;
    cv::Mat smooth, lx, ly, lxx, lxy, lyy, dxKx, dxKy, dyKx, dyKy;
    cv::GaussianBlur(grey, smooth, cv::Size(kernelSize(1.6f), kernelSize(1.6f)), 1.6f, 1.6f, cv::BORDER_REPLICATE);
    detail::derivativeKernels(dxKx, dxKy, 1, 0, scale);
    detail::derivativeKernels(dyKx, dyKy, 0, 1, scale);
    cv::sepFilter2D(smooth, lx, CV_32F, dxKx, dxKy);
    cv::sepFilter2D(lx, lxx, CV_32F, dxKx, dxKy);
    cv::sepFilter2D(lx, lxy, CV_32F, dyKx, dyKy);
    cv::sepFilter2D(smooth, ly, CV_32F, dyKx, dyKy);
    cv::sepFilter2D(ly, lyy, CV_32F, dyKx, dyKy);
    const float quartic = static_cast<float>(scale * scale * scale * scale);
    cv::Mat det(grey.size(), CV_32F);
    for (int i = 0; i < det.rows; i++) {
        const float *a = lxx.ptr<float>(i), *b = lxy.ptr<float>(i), *c = lyy.ptr<float>(i);
        float* d = det.ptr<float>(i);
        for (int j = 0; j < det.cols; j++) d[j] = (a[j] * c[j] - b[j] * b[j]) * quartic;
    }
    const float* ldet = det.ptr<float>();
    const int cols = det.cols;
    cv::Mat marks = cv::Mat::zeros(det.size(), CV_8UC1);
    uchar* mark = marks.ptr<uchar>();
    for (int y = border; y < det.rows - border; y++) {
        const float *prev = det.ptr<float>(y - 1), *curr = det.ptr<float>(y), *next = det.ptr<float>(y + 1);
        for (int x = border; x < cols - border; x++) {
            const float value = curr[x];
            if (value <= threshold || value <= curr[x - 1] || value <= curr[x + 1]) continue;
            if (value <= prev[x - 1] || value <= prev[x] || value <= prev[x + 1]) continue;
            if (value <= next[x - 1] || value <= next[x] || value <= next[x + 1]) continue;
            int idx = 0;
            if (detail::markedNear(x, y, marks, scale, idx)) {
                if (!(value > ldet[idx])) continue;
                mark[idx] = 0;
            }
            mark[y * cols + x] = 1;
        }
    }
    for (int y = 0; y < det.rows; y++)
        for (int x = 0; x < cols; x++) {
            if (mark[y * cols + x] == 0) continue;
            const float* r = ldet + y * cols + x;
            const float dx = 0.5f * (r[1] - r[-1]), dy = 0.5f * (r[cols] - r[-cols]);
            const float dxx = r[1] + r[-1] - 2.0f * r[0], dyy = r[cols] + r[-cols] - 2.0f * r[0];
            const float dxy = 0.25f * (r[cols + 1] + r[-cols - 1] - r[-cols + 1] - r[cols - 1]);
            cv::Vec2f step(0.0f, 0.0f);
            cv::solve(cv::Matx22f(dxx, dxy, dxy, dyy), cv::Vec2f(-dx, -dy), step, cv::DECOMP_LU);
            if (std::fabs(step(0)) > 1.0f || std::fabs(step(1)) > 1.0f) continue;
            if (!std::isfinite(x + step(0)) || !std::isfinite(y + step(1))) return true;
        }
    return false;
}

}  // namespace bindings::features2d
