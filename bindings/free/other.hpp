// Passthrough bodies of the free functions of calib3d, features2d, photo,
// objdetect, video and ml that the uniform binding rules do not cover (listed
// in bindings/free/other.overrides). Each runs inside kx::runPassThrough,
// tests its own input count, converts its inputs in parameter order and
// checks their values only then, before the library is called.
#pragma once

#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/video.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"

namespace kx::other {

// ---- epipolar geometry ------------------------------------------------------------

// The essential matrix with a camera matrix, the mask last. This release
// declares the overload without defaults and a second one with an iteration
// count before the mask, whose defaults are the ones the key has: fewer than
// all seven inputs call that one with its defaults behind them (the same
// 1000 iterations the mask overload runs).
inline void findEssentialMatWithCamera(Call& c) {
    if (!counts(c, 3, 7)) return;
    Arg<const cv::_InputArray&> points1(c, 0);
    Arg<const cv::_InputArray&> points2(c, 1);
    Arg<const cv::_InputArray&> cameraMatrix(c, 2);
    if (c.count() == 3) return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get())));
    Arg<int> method(c, 3);
    if (c.count() == 4)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get(), method.get())));
    Arg<double> prob(c, 4);
    if (c.count() == 5)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get(), method.get(),
                                                   prob.get())));
    Arg<double> threshold(c, 5);
    if (c.count() == 6)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get(), method.get(),
                                                   prob.get(), threshold.get())));
    Arg<const cv::_OutputArray&> mask(c, 6);
    ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), cameraMatrix.get(), method.get(), prob.get(),
                                        threshold.get(), mask.get())));
}

// The same with a focal length and principal point in place of the camera
// matrix.
inline void findEssentialMatWithFocal(Call& c) {
    if (!counts(c, 2, 8)) return;
    Arg<const cv::_InputArray&> points1(c, 0);
    Arg<const cv::_InputArray&> points2(c, 1);
    if (c.count() == 2) return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get())));
    Arg<double> focal(c, 2);
    if (c.count() == 3) return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get())));
    Arg<cv::Point_<double>> pp(c, 3);
    if (c.count() == 4)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get())));
    Arg<int> method(c, 4);
    if (c.count() == 5)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get(), method.get())));
    Arg<double> prob(c, 5);
    if (c.count() == 6)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get(), method.get(),
                                                   prob.get())));
    Arg<double> threshold(c, 6);
    if (c.count() == 7)
        return ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get(), method.get(),
                                                   prob.get(), threshold.get())));
    Arg<const cv::_OutputArray&> mask(c, 7);
    ret(c, KX_CALL(cv::findEssentialMat(points1.get(), points2.get(), focal.get(), pp.get(), method.get(), prob.get(),
                                        threshold.get(), mask.get())));
}

// ---- rectangle grouping ------------------------------------------------------------

// With reject levels and level weights both given, the library reads one of
// each per rectangle while it groups (a positive threshold and rectangles to
// group).
inline void groupRectanglesWithLevels(Call& c) {
    if (!counts(c, 4, 5)) return;
    Arg<std::vector<cv::Rect_<int>>&> rectList(c, 0);
    Arg<std::vector<int>&> rejectLevels(c, 1);
    Arg<std::vector<double>&> levelWeights(c, 2);
    Arg<int> groupThreshold(c, 3);
    const std::size_t n = rectList.get().size();
    if (groupThreshold.get() > 0 && n > 0 && !rejectLevels.get().empty() && !levelWeights.get().empty() &&
        (rejectLevels.get().size() < n || levelWeights.get().size() < n))
        refuse(refusal::kIndexOutOfRange);
    if (c.count() == 4)
        return cv::groupRectangles(rectList.get(), rejectLevels.get(), levelWeights.get(), groupThreshold.get());
    Arg<double> eps(c, 4);
    cv::groupRectangles(rectList.get(), rejectLevels.get(), levelWeights.get(), groupThreshold.get(), eps.get());
}

// Mean-shift grouping reads one weight and one scale per rectangle.
inline void groupRectanglesMeanshift(Call& c) {
    if (!counts(c, 3, 5)) return;
    Arg<std::vector<cv::Rect_<int>>&> rectList(c, 0);
    Arg<std::vector<double>&> foundWeights(c, 1);
    Arg<std::vector<double>&> foundScales(c, 2);
    const std::size_t n = rectList.get().size();
    auto check = [&] {
        if (foundWeights.get().size() < n || foundScales.get().size() < n) refuse(refusal::kIndexOutOfRange);
    };
    if (c.count() == 3) {
        check();
        return cv::groupRectangles_meanshift(rectList.get(), foundWeights.get(), foundScales.get());
    }
    Arg<double> detectThreshold(c, 3);
    if (c.count() == 4) {
        check();
        return cv::groupRectangles_meanshift(rectList.get(), foundWeights.get(), foundScales.get(),
                                             detectThreshold.get());
    }
    Arg<cv::Size_<int>> winDetSize(c, 4);
    check();
    cv::groupRectangles_meanshift(rectList.get(), foundWeights.get(), foundScales.get(), detectThreshold.get(),
                                  winDetSize.get());
}

// ---- denoising over image sequences ------------------------------------------------------

// A negative temporal window passes the library's checks of the index and
// then takes the images from before the sequence's start.
inline void requireTemporalWindow(int temporalWindowSize) {
    if (temporalWindowSize < 0) refuse(refusal::kInvalidArgument);
}

inline void denoiseMulti(Call& c) {
    if (!counts(c, 4, 7)) return;
    Arg<const cv::_InputArray&> srcImgs(c, 0);
    Arg<const cv::_OutputArray&> dst(c, 1);
    Arg<int> index(c, 2);
    Arg<int> window(c, 3);
    if (c.count() == 4) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingMulti(srcImgs.get(), dst.get(), index.get(), window.get());
    }
    Arg<float> h(c, 4);
    if (c.count() == 5) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get());
    }
    Arg<int> templateWindowSize(c, 5);
    if (c.count() == 6) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get(),
                                             templateWindowSize.get());
    }
    Arg<int> searchWindowSize(c, 6);
    requireTemporalWindow(window.get());
    cv::fastNlMeansDenoisingMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get(),
                                  templateWindowSize.get(), searchWindowSize.get());
}

inline void denoiseMultiPerChannel(Call& c) {
    if (!counts(c, 5, 8)) return;
    Arg<const cv::_InputArray&> srcImgs(c, 0);
    Arg<const cv::_OutputArray&> dst(c, 1);
    Arg<int> index(c, 2);
    Arg<int> window(c, 3);
    Arg<const std::vector<float>&> h(c, 4);
    if (c.count() == 5) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get());
    }
    Arg<int> templateWindowSize(c, 5);
    if (c.count() == 6) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get(),
                                             templateWindowSize.get());
    }
    Arg<int> searchWindowSize(c, 6);
    if (c.count() == 7) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get(),
                                             templateWindowSize.get(), searchWindowSize.get());
    }
    Arg<int> normType(c, 7);
    requireTemporalWindow(window.get());
    cv::fastNlMeansDenoisingMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get(),
                                  templateWindowSize.get(), searchWindowSize.get(), normType.get());
}

inline void denoiseColoredMulti(Call& c) {
    if (!counts(c, 4, 8)) return;
    Arg<const cv::_InputArray&> srcImgs(c, 0);
    Arg<const cv::_OutputArray&> dst(c, 1);
    Arg<int> index(c, 2);
    Arg<int> window(c, 3);
    if (c.count() == 4) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingColoredMulti(srcImgs.get(), dst.get(), index.get(), window.get());
    }
    Arg<float> h(c, 4);
    if (c.count() == 5) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingColoredMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get());
    }
    Arg<float> hColor(c, 5);
    if (c.count() == 6) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingColoredMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get(),
                                                    hColor.get());
    }
    Arg<int> templateWindowSize(c, 6);
    if (c.count() == 7) {
        requireTemporalWindow(window.get());
        return cv::fastNlMeansDenoisingColoredMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get(),
                                                    hColor.get(), templateWindowSize.get());
    }
    Arg<int> searchWindowSize(c, 7);
    requireTemporalWindow(window.get());
    cv::fastNlMeansDenoisingColoredMulti(srcImgs.get(), dst.get(), index.get(), window.get(), h.get(), hColor.get(),
                                         templateWindowSize.get(), searchWindowSize.get());
}

// ---- dense optical flow ---------------------------------------------------------------

// A negative averaging window sizes the library's row buffers too small for
// the rows it sums.
inline void calcOpticalFlowFarneback(Call& c) {
    if (!counts(c, 10, 10)) return;
    Arg<const cv::_InputArray&> prev(c, 0);
    Arg<const cv::_InputArray&> next(c, 1);
    Arg<const cv::_InputOutputArray&> flow(c, 2);
    Arg<double> pyrScale(c, 3);
    Arg<int> levels(c, 4);
    Arg<int> winsize(c, 5);
    Arg<int> iterations(c, 6);
    Arg<int> polyN(c, 7);
    Arg<double> polySigma(c, 8);
    Arg<int> flags(c, 9);
    if (winsize.get() < 0) refuse(refusal::kInvalidArgument);
    cv::calcOpticalFlowFarneback(prev.get(), next.get(), flow.get(), pyrScale.get(), levels.get(), winsize.get(),
                                 iterations.get(), polyN.get(), polySigma.get(), flags.get());
}

}  // namespace kx::other
