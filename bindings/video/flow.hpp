// Passthrough bodies of the optical-flow keys that the uniform binding rules do
// not cover (listed in bindings/video/flow.overrides).
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>

#include <opencv2/video.hpp>

#include "kx/Binding.hpp"

namespace kx::flow {

namespace detail {

using Wide = long long;

inline bool fitsInt(Wide v) { return v >= INT_MIN && v <= INT_MAX; }

// The library's (int) of a double, as x86 converts it: a value outside the
// int range (or NaN) becomes INT_MIN.
inline int truncated(double d) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) return INT_MIN;
    return static_cast<int>(d);
}

}  // namespace detail

// The DIS method keeps one variational refinement per pyramid level in a table
// of this many entries, filled when the object is made and indexed from the
// finest to the coarsest level of every computation.
inline constexpr int kDisRefinementLevels = 10;

// Weights of the variational refinement inside the DIS method beyond this
// magnitude overflow its float arithmetic into NaN flow vectors, which the
// method then uses as pixel indices.
inline constexpr float kRefinementWeightLimit = 1e30f;

// cv::DISOpticalFlow::calc divides by the patch size and the patch stride, and
// indexes images with flow vectors: a patch size or stride of 0, a negative
// finest scale, a coarsest pyramid level past its refinement table (images of
// some 23000 pixels and more), a stride larger than the patch (pixels no patch
// covers get NaN flow), non-finite or overflowing refinement weights and a NaN in the initial
// flow crash it. The effective patch size and finest scale are those the
// library itself selects when the finest scale lies below the coarsest one.
// Images that fail the library's own checks are left to them.
inline void checkDis(const cv::DISOpticalFlow& dis, const cv::_InputArray& i0, const cv::_InputArray& i1,
                     const cv::_InputOutputArray& flow) {
    using namespace detail;
    if (i0.empty() || i0.depth() != CV_8U || i0.channels() != 1 || i1.empty() || i1.depth() != CV_8U ||
        i1.channels() != 1 || !i0.sameSize(i1) || !i0.isContinuous() || !i1.isContinuous())
        return;
    const cv::Size size = i0.size();
    int patch = dis.getPatchSize();
    if (patch == 0) refuse(refusal::kInvalidArgument);
    const int coarsest = std::min(
        truncated(std::log(std::max(size.width, size.height) / (4.0 * patch)) / std::log(2.0) + 0.5),
        truncated(std::log(static_cast<double>(std::min(size.width, size.height) / patch)) / std::log(2.0)));
    if (coarsest < 0) return;  // the library reports the image as too small
    int finest = dis.getFinestScale(), levels = coarsest;
    if (coarsest < finest) {
        patch = (finest == 3 || finest == 4) ? 12 : 8;
        const int reduction = finest == 3 ? 4 : finest == 4 ? 5 : 2;
        levels = std::max(0, truncated(std::floor(std::log2((2.0f * static_cast<float>(size.width)) /
                                                            (5.0f * static_cast<float>(patch))))));
        finest = std::max(levels - reduction, 0);
    }
    const int stride = dis.getPatchStride();
    if (finest < 0 || levels >= kDisRefinementLevels || stride < 1 || stride > patch)
        refuse(refusal::kInvalidArgument);
    if (dis.getVariationalRefinementIterations() > 0) {
        for (float w : {dis.getVariationalRefinementAlpha(), dis.getVariationalRefinementDelta(),
                        dis.getVariationalRefinementGamma()})
            if (!(std::fabs(w) <= kRefinementWeightLimit)) refuse(refusal::kInvalidArgument);
    }
    // The flow given in is the initial flow when it has the images' size and
    // two float channels; a NaN in it survives the clamping of the indices.
    if (flow.sameSize(i0) && flow.depth() == CV_32F && flow.channels() == 2) {
        const cv::Mat values = flow.getMat();
        for (int r = 0; r < values.rows; ++r) {
            const float* row = values.ptr<float>(r);
            for (int i = 0; i < values.cols * 2; ++i)
                if (std::isnan(row[i])) refuse(refusal::kInvalidArgument);
        }
    }
}

// cv::FarnebackOpticalFlow::calc sizes its row buffers with 32-bit arithmetic
// on the polynomial neighbourhood (polyN) and the averaging window (winSize):
// where that arithmetic overflows, the buffers come out too small and are
// overrun. Such values are refused; others (negative ones included) are left
// to the library, whose allocation then fails cleanly.
inline void checkFarneback(const cv::FarnebackOpticalFlow& fb, const cv::_InputArray& i0) {
    using namespace detail;
    const Wide width = i0.empty() ? 0 : i0.size().width;
    const Wide n = fb.getPolyN(), m = fb.getWinSize() / 2;
    const bool fits = fitsInt(n * 6 + 3) && fitsInt((width + n * 2) * 3) && fitsInt(n * 2 + 1) &&
                      fitsInt((width + m * 2 + 2) * 5 + 16) && fitsInt((m + 1) * 5 + 16) && fitsInt(m * 2 + 1);
    if (!fits) refuse(refusal::kInvalidArgument);
}

// "MF/cv::DenseOpticalFlow/collectGarbage#[void]": the DIS method's
// collectGarbage empties its per-level refinement table (every later
// computation, and a second collectGarbage, then index the empty table) and on
// a new object walks one level past it; its state is private, so the call is
// refused for DIS objects. The other methods release their buffers as usual.
inline void collectGarbage(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::DenseOpticalFlow&> self(c, 0);
    if (dynamic_cast<const cv::DISOpticalFlow*>(&self.get()) != nullptr) refuse(refusal::kInvalidArgument);
    self.get().collectGarbage();
}

// "MF/cv::DenseOpticalFlow/calc@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]"
inline void denseCalc(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::DenseOpticalFlow&> self(c, 0);
    Arg<const cv::_InputArray&> i0(c, 1);
    Arg<const cv::_InputArray&> i1(c, 2);
    Arg<const cv::_InputOutputArray&> flow(c, 3);
    if (const auto* dis = dynamic_cast<const cv::DISOpticalFlow*>(&self.get()))
        checkDis(*dis, i0.get(), i1.get(), flow.get());
    else if (const auto* fb = dynamic_cast<const cv::FarnebackOpticalFlow*>(&self.get()))
        checkFarneback(*fb, i0.get());
    self.get().calc(i0.get(), i1.get(), flow.get());
}

}  // namespace kx::flow
