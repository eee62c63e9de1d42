// The bodies of the keys of calib3d's epipolar geometry that the uniform
// binding rules do not cover (listed in bindings/calib3d/geometry.overrides).
// Each body runs inside kx::runPassThrough, tests its own input count and
// converts its inputs in parameter order before the library is called.
#pragma once

#include <opencv2/calib3d.hpp>

#include "bindings/runtime.hpp"

namespace bindings::calib3d {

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

}  // namespace bindings::calib3d
