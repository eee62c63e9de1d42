// Passthrough bodies of the free functions of calib3d, features2d, photo,
// objdetect, video and ml that the uniform binding rules do not cover (listed
// in bindings/free/other.overrides). Each runs inside kx::runPassThrough,
// tests its own input count, converts its inputs in parameter order and
// checks their values only then, before the library is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/video.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "video/flow.hpp"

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
inline void requireTemporalWindow(const cv::_InputArray&, const cv::_OutputArray&, int, int temporalWindowSize,
                                  const auto&...) {
    if (temporalWindowSize < 0) refuse(refusal::kInvalidArgument);
}

// A search window of no pixels (a size below -1 halves to a negative radius)
// leaves the weights of each pixel summing to 0, which the denoising divides
// by. The size is input `I` of the key; where it is omitted the default (21)
// holds.
template <std::size_t I>
inline void requireSearchWindow(const auto&... given) {
    if constexpr (I < sizeof...(given)) {
        if (std::get<I>(std::tie(given...)) < -1) refuse(refusal::kInvalidArgument);
    }
}

// ---- undistortion ------------------------------------------------------------------------

// Undistortion reads and writes element (1, 2) of the matrix it maps with
// (the new camera matrix where one is given, else the camera matrix) before
// it checks its shape: past the end of a smaller one, through a null address
// for an empty one. An empty image, or matrices of more than one channel, the
// library refuses first.
inline void requireUndistortionMatrix(const cv::_InputArray& src, const cv::_OutputArray&,
                                      const cv::_InputArray& cameraMatrix, const cv::_InputArray&,
                                      const cv::_InputArray& newCameraMatrix = cv::noArray()) {
    auto severalChannels = [](const cv::_InputArray& a) { return !a.empty() && a.channels() > 1; };
    if (src.empty() || severalChannels(cameraMatrix) || severalChannels(newCameraMatrix)) return;
    const cv::Mat m = (newCameraMatrix.empty() ? cameraMatrix : newCameraMatrix).getMat();
    if (m.dims > 2 || m.rows < 2 || m.cols < 3) refuse(refusal::kInvalidArgument);
}

// Centring writes the principal point into elements (0, 2) and (1, 2) of a
// copy of the camera matrix, whatever its shape: past the end of a smaller
// matrix, through a null address for an empty one.
inline void getDefaultNewCameraMatrix(Call& c) {
    if (!counts(c, 1, 3)) return;
    Arg<const cv::_InputArray&> cameraMatrix(c, 0);
    if (c.count() == 1) return ret(c, KX_CALL(cv::getDefaultNewCameraMatrix(cameraMatrix.get())));
    Arg<cv::Size_<int>> imgsize(c, 1);
    if (c.count() == 2) return ret(c, KX_CALL(cv::getDefaultNewCameraMatrix(cameraMatrix.get(), imgsize.get())));
    Arg<bool> centerPrincipalPoint(c, 2);
    if (centerPrincipalPoint.get()) {
        const cv::Mat m = cameraMatrix.get().getMat();
        if (m.dims > 2 || m.rows != 3 || m.cols != 3) refuse(refusal::kInvalidArgument);
    }
    ret(c, KX_CALL(cv::getDefaultNewCameraMatrix(cameraMatrix.get(), imgsize.get(), centerPrincipalPoint.get())));
}

// ---- sparse optical flow ---------------------------------------------------------------

// Without image elements the library's pyramid loop never ends. An image is
// given as a matrix or as a pyramid (a vector of levels), whose first level is
// the image.
inline bool withoutImage(const cv::_InputArray& img) {
    if (img.empty()) return true;
    return img.kind() == cv::_InputArray::STD_VECTOR_MAT && img.getMat(0).empty();
}

inline void calcOpticalFlowPyrLK(Call& c) {
    if (!counts(c, 6, 11)) return;
    Arg<const cv::_InputArray&> prevImg(c, 0);
    Arg<const cv::_InputArray&> nextImg(c, 1);
    Arg<const cv::_InputArray&> prevPts(c, 2);
    Arg<const cv::_InputOutputArray&> nextPts(c, 3);
    Arg<const cv::_OutputArray&> status(c, 4);
    Arg<const cv::_OutputArray&> err(c, 5);
    // Levels of a pyramid are read up to the window size past their edges, as
    // by the tracker class: the same check, with the declaration's defaults
    // (21 by 21, level 3) where the arguments are omitted.
    auto check = [&] {
        if (withoutImage(prevImg.get()) || withoutImage(nextImg.get())) refuse(refusal::kEmptyArray);
        const cv::Size win = c.count() > 6 ? cv::Size(Arg<cv::Size_<int>>(c, 6).get()) : cv::Size(21, 21);
        const int maxLevel = c.count() > 7 ? Arg<int>(c, 7).get() : 3;
        kx::flow::checkPyrLK(prevImg.get(), nextImg.get(), win, maxLevel);
    };
    if (c.count() == 6) {
        check();
        return cv::calcOpticalFlowPyrLK(prevImg.get(), nextImg.get(), prevPts.get(), nextPts.get(), status.get(),
                                        err.get());
    }
    Arg<cv::Size_<int>> winSize(c, 6);
    if (c.count() == 7) {
        check();
        return cv::calcOpticalFlowPyrLK(prevImg.get(), nextImg.get(), prevPts.get(), nextPts.get(), status.get(),
                                        err.get(), winSize.get());
    }
    Arg<int> maxLevel(c, 7);
    if (c.count() == 8) {
        check();
        return cv::calcOpticalFlowPyrLK(prevImg.get(), nextImg.get(), prevPts.get(), nextPts.get(), status.get(),
                                        err.get(), winSize.get(), maxLevel.get());
    }
    Arg<cv::TermCriteria> criteria(c, 8);
    if (c.count() == 9) {
        check();
        return cv::calcOpticalFlowPyrLK(prevImg.get(), nextImg.get(), prevPts.get(), nextPts.get(), status.get(),
                                        err.get(), winSize.get(), maxLevel.get(), criteria.get());
    }
    Arg<int> flags(c, 9);
    if (c.count() == 10) {
        check();
        return cv::calcOpticalFlowPyrLK(prevImg.get(), nextImg.get(), prevPts.get(), nextPts.get(), status.get(),
                                        err.get(), winSize.get(), maxLevel.get(), criteria.get(), flags.get());
    }
    Arg<double> minEigThreshold(c, 10);
    check();
    cv::calcOpticalFlowPyrLK(prevImg.get(), nextImg.get(), prevPts.get(), nextPts.get(), status.get(), err.get(),
                             winSize.get(), maxLevel.get(), criteria.get(), flags.get(), minEigThreshold.get());
}

// ---- total-variation denoising ------------------------------------------------------------

// The result is made an 8-bit matrix. A typed matrix of another element type
// handed in as the result would then describe 8-bit elements as its own type;
// only a plain matrix or an 8-bit typed one can hold it. Observations of rows
// without columns are refused: the library writes the last column's
// gradient of each row, which such a row does not have.
inline void denoiseTVL1(Call& c) {
    if (!counts(c, 2, 4)) return;
    Arg<const std::vector<cv::Mat>&> observations(c, 0);
    Arg<cv::Mat&> result(c, 1);
    const std::uint32_t resultId = readObjectFields(c.input(1)).classId;
    auto check = [&] {
        if (resultId != ClassInfo<cv::Mat>::id && resultId != ClassInfo<cv::Mat_<unsigned char>>::id)
            refuse(refusal::kInvalidArgument);
        const std::vector<cv::Mat>& o = observations.get();
        if (!o.empty() && o[0].rows > 0 && o[0].cols == 0) refuse(refusal::kInvalidArgument);
    };
    if (c.count() == 2) {
        check();
        return cv::denoise_TVL1(observations.get(), result.get());
    }
    Arg<double> lambda(c, 2);
    if (c.count() == 3) {
        check();
        return cv::denoise_TVL1(observations.get(), result.get(), lambda.get());
    }
    Arg<int> niters(c, 3);
    check();
    cv::denoise_TVL1(observations.get(), result.get(), lambda.get(), niters.get());
}

// ---- cloning and stylisation ------------------------------------------------------------

inline int channelsOf(const cv::_InputArray& a) { return a.empty() ? 0 : a.channels(); }

// The cloning solver (seamless cloning, illumination change, texture
// flattening) solves the first three channel planes of the image it clones
// into: one of one or two channels is read past its planes.
inline bool underThreePlanes(const cv::_InputArray& a) {
    const int cn = channelsOf(a);
    return cn == 1 || cn == 2;
}
inline void requireSolvableImage(const cv::_InputArray& src, const auto&...) {
    if (underThreePlanes(src)) refuse(refusal::kInvalidArgument);
}
// seamlessClone(src, dst, mask, p, blend, flags) solves dst; mixed cloning of
// a four-channel image also aborts with a corrupted heap.
inline void requireClonableImages(const cv::_InputArray& src, const cv::_InputArray& dst, const cv::_InputArray&,
                                  const cv::Point&, const cv::_OutputArray&, int flags) {
    if (underThreePlanes(dst)) refuse(refusal::kInvalidArgument);
    if (flags == cv::MIXED_CLONE && (channelsOf(src) == 4 || channelsOf(dst) == 4)) refuse(refusal::kInvalidArgument);
}

// Colour change reads three channels of every pixel: a source of another
// channel count is read past its pixels or left partly unread.
inline void colorChange(Call& c) {
    if (!counts(c, 3, 6)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_InputArray&> mask(c, 1);
    Arg<const cv::_OutputArray&> dst(c, 2);
    auto check = [&] {
        const int cn = channelsOf(src.get());
        if (cn != 0 && cn != 3) refuse(refusal::kInvalidArgument);
    };
    if (c.count() == 3) {
        check();
        return cv::colorChange(src.get(), mask.get(), dst.get());
    }
    Arg<float> redMul(c, 3);
    if (c.count() == 4) {
        check();
        return cv::colorChange(src.get(), mask.get(), dst.get(), redMul.get());
    }
    Arg<float> greenMul(c, 4);
    if (c.count() == 5) {
        check();
        return cv::colorChange(src.get(), mask.get(), dst.get(), redMul.get(), greenMul.get());
    }
    Arg<float> blueMul(c, 5);
    check();
    cv::colorChange(src.get(), mask.get(), dst.get(), redMul.get(), greenMul.get(), blueMul.get());
}

// The stylisation filters take a four-channel source for a three-channel one
// and abort with a corrupted heap.
inline void requireNotFourChannels(const cv::_InputArray& src) {
    if (channelsOf(src) == 4) refuse(refusal::kInvalidArgument);
}

inline void edgePreservingFilter(Call& c) {
    if (!counts(c, 2, 5)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_OutputArray&> dst(c, 1);
    if (c.count() == 2) {
        requireNotFourChannels(src.get());
        return cv::edgePreservingFilter(src.get(), dst.get());
    }
    Arg<int> flags(c, 2);
    if (c.count() == 3) {
        requireNotFourChannels(src.get());
        return cv::edgePreservingFilter(src.get(), dst.get(), flags.get());
    }
    Arg<float> sigmaS(c, 3);
    if (c.count() == 4) {
        requireNotFourChannels(src.get());
        return cv::edgePreservingFilter(src.get(), dst.get(), flags.get(), sigmaS.get());
    }
    Arg<float> sigmaR(c, 4);
    requireNotFourChannels(src.get());
    cv::edgePreservingFilter(src.get(), dst.get(), flags.get(), sigmaS.get(), sigmaR.get());
}

inline void pencilSketch(Call& c) {
    if (!counts(c, 3, 6)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_OutputArray&> dst1(c, 1);
    Arg<const cv::_OutputArray&> dst2(c, 2);
    if (c.count() == 3) {
        requireNotFourChannels(src.get());
        return cv::pencilSketch(src.get(), dst1.get(), dst2.get());
    }
    Arg<float> sigmaS(c, 3);
    if (c.count() == 4) {
        requireNotFourChannels(src.get());
        return cv::pencilSketch(src.get(), dst1.get(), dst2.get(), sigmaS.get());
    }
    Arg<float> sigmaR(c, 4);
    if (c.count() == 5) {
        requireNotFourChannels(src.get());
        return cv::pencilSketch(src.get(), dst1.get(), dst2.get(), sigmaS.get(), sigmaR.get());
    }
    Arg<float> shadeFactor(c, 5);
    requireNotFourChannels(src.get());
    cv::pencilSketch(src.get(), dst1.get(), dst2.get(), sigmaS.get(), sigmaR.get(), shadeFactor.get());
}

inline void stylization(Call& c) {
    if (!counts(c, 2, 4)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_OutputArray&> dst(c, 1);
    if (c.count() == 2) {
        requireNotFourChannels(src.get());
        return cv::stylization(src.get(), dst.get());
    }
    Arg<float> sigmaS(c, 2);
    if (c.count() == 3) {
        requireNotFourChannels(src.get());
        return cv::stylization(src.get(), dst.get(), sigmaS.get());
    }
    Arg<float> sigmaR(c, 3);
    requireNotFourChannels(src.get());
    cv::stylization(src.get(), dst.get(), sigmaS.get(), sigmaR.get());
}

}  // namespace kx::other
