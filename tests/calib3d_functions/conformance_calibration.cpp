// calib3d's conformance table (conformance_test.cpp): composition, estimation
// by parameter record, pose, rectification, hand-eye, calibration patterns and
// calibration.
#include <cfloat>
#include <functional>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core/affine.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"
#include "calib3d_functions/conformancecases.hpp"

namespace calib3d_conformance {

// Four pose pairs (rotation matrices and translations) for the hand-eye
// calibrations.
void poseSeries(std::vector<cv::Mat>& r1, std::vector<cv::Mat>& t1, std::vector<cv::Mat>& r2, std::vector<cv::Mat>& t2) {
    // Each pass appends one entry to the four lists without clearing them, so callers hand over
    // empty vectors, and entry i of one list belongs with entry i of the others. For i = 2 the
    // translations are (2, 1, 1) in t1 and (0.2, 2, 1.8) in t2.
    for (int i = 0; i < 4; ++i) {
        cv::Mat rot;
        cv::Rodrigues(cv::Mat((cv::Mat_<double>(3, 1) << 0.1 * i, 0.2 - 0.05 * i, 0.03 * i * i)), rot);
        r1.push_back(rot);
        t1.push_back(cv::Mat((cv::Mat_<double>(3, 1) << i, 0.5 * i, 1)));
        cv::Rodrigues(cv::Mat((cv::Mat_<double>(3, 1) << -0.1 * i, 0.1 * i, 0.2)), rot);
        r2.push_back(rot);
        t2.push_back(cv::Mat((cv::Mat_<double>(3, 1) << 0.2, i, 2 - 0.1 * i)));
    }
}

// A chessboard of 8 by 6 squares of 12 pixels in a white margin: 7 by 5 inner corners.
cv::Mat chessboard() {
    // The size follows from the board: 8 squares of 12 pixels plus a margin of 12 on either side
    // make 120 columns, and 6 squares plus two margins make 96 rows. Changing the square size or
    // the counts below means changing these numbers too, or the margin the detectors rely on
    // shrinks.
    cv::Mat m(96, 120, CV_8UC1, cv::Scalar(255));
    // Squares whose indices add up to an even number are black, so the top left one at pixel (12,
    // 12) is black, and so is the last one, x = 7 and y = 5, which covers columns 96 to 107 and
    // rows 72 to 83.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0) m(cv::Rect(12 + 12 * x, 12 + 12 * y, 12, 12)) = 0;
    return m;
}
// A symmetric 4 by 3 grid of dark circles.
cv::Mat circlesGrid() {
    // Centres lie at columns 20 to 80 and rows 20 to 60 in steps of 20, which leaves 20 pixels
    // from the outermost centres to the image borders. The dots are black on white because the
    // default blob detector, which the circle grid cases use, looks for dark blobs.
    cv::Mat m(80, 100, CV_8UC1, cv::Scalar(255));
    // A radius of 5 at a spacing of 20 keeps neighbouring dots clearly apart, so they are found as
    // separate blobs. The thickness of -1 fills the circle; a positive one would draw a ring.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) cv::circle(m, {20 + 20 * x, 20 + 20 * y}, 5, 0, -1);
    return m;
}
// Three views of a planar 7 by 5 grid, for calibration.
cv::Mat planarGrid() {
    // Points run row by row with x fastest, one unit apart and with z = 0, so point 9 is (2, 1,
    // 0). The projected views inherit this order, which is what pairs an object point with its
    // image point.
    std::vector<cv::Point3f> p;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) p.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
    // The second argument makes the matrix copy the points. Without it the matrix would refer to
    // the storage of p, which is freed on return. The result has 35 rows and one column of three
    // floats.
    return cv::Mat(p, true);
}
// Projects the planar grid under three poses, with the camera matrix given and kDist as
// distortion. The shift is added to the x translation of each pose, so views made with shift 0 and
// with shift -1 look like those of two cameras with parallel axes, the second one unit to the
// right of the first.
std::vector<cv::Mat> gridViews(const cv::Mat& camera, double shift) {
    std::vector<cv::Mat> views;
    // Both the tilt and the distance change from view to view, since a planar target seen
    // repeatedly in one orientation doesn't determine the intrinsics. The first view has rotation
    // vector (-0.2, 0, 0.05) and translation (-3, -2, 12), the last one (0.2, 0.3, 0.05) and (-3,
    // -1.4, 14), for a shift of 0.
    for (int i = 0; i < 3; ++i) {
        // Declared inside the loop so that each view gets a buffer of its own. Pushing a matrix
        // into the vector shares its data, and a matrix kept across passes would have the next
        // projection write over the view already stored.
        cv::Mat out;
        // The outer cv::Mat is needed around the comma initializer: an initializer converts to a
        // matrix, but not in one step to the array proxy that the function takes.
        cv::projectPoints(planarGrid(), cv::Mat((cv::Mat_<double>(3, 1) << 0.2 * i - 0.2, 0.15 * i, 0.05)),
                          cv::Mat((cv::Mat_<double>(3, 1) << -3 + shift, -2 + 0.3 * i, 12 + i)), camera, kDist, out);
        // Fixes the image points at single precision, the depth of the object points from
        // planarGrid, without depending on the depth the projection writes.
        out.convertTo(out, CV_32F);
        views.push_back(out);
    }
    return views;
}
// Three cameras along the x axis, 1 and 2 units to the right of the first,
// each with intrinsics and distortion of its own, and two views of points in
// front of them projected into the first and the third camera.
struct CollinearRig {
    // These initializers run before the constructor's body, which reads k, d and t13. The focal
    // lengths are near 100 and the principal points near (16, 12), the middle of the 32 by 24
    // image that rectifyThree states. The three matrices differ, so handing one camera's values
    // over as another's changes the input of the rectification.
    cv::Mat k[3] = {cv::Mat((cv::Mat_<double>(3, 3) << 100, 0, 16, 0, 110, 12, 0, 0, 1)),
                    cv::Mat((cv::Mat_<double>(3, 3) << 105, 0, 15, 0, 108, 13, 0, 0, 1)),
                    cv::Mat((cv::Mat_<double>(3, 3) << 98, 0, 17, 0, 104, 11, 0, 0, 1))};
    // Five coefficients per camera in the library's order: two radial, two tangential, then the
    // third radial. The index is the same as in k, so k[2] and d[2] both describe the third
    // camera.
    cv::Mat d[3] = {cv::Mat((cv::Mat_<double>(1, 5) << 0.01, -0.002, 0.001, 0.0005, 0)),
                    cv::Mat((cv::Mat_<double>(1, 5) << -0.01, 0.001, 0, 0.0002, 0)),
                    cv::Mat((cv::Mat_<double>(1, 5) << 0.005, 0, -0.0005, 0, 0))};
    // Rotations from the first camera's coordinates to those of the second and the third, filled
    // in by the constructor.
    cv::Mat r12, r13;
    // A translation maps coordinates of the first camera to those of the other one, so a camera to
    // the right has a negative x here: with a rotation close to the identity, t12 = (-1, 0.02,
    // 0.01) puts the second camera's centre near x = 1.
    cv::Mat t12 = cv::Mat((cv::Mat_<double>(3, 1) << -1, 0.02, 0.01));
    cv::Mat t13 = cv::Mat((cv::Mat_<double>(3, 1) << -2, -0.03, 0.02));
    // Image points by view: first[i] and third[i] show the same points in the same order. The
    // middle camera has no views, because rectify3Collinear takes points for the first and the
    // third camera alone.
    std::vector<cv::Mat> first, third;
    CollinearRig() {
        // Kept as a rotation vector because projectPoints takes one, while the rig offers the
        // matrix r13. Both come from this one value, so the third camera's views agree with the
        // extrinsics handed to the rectification.
        const cv::Mat v13 = (cv::Mat_<double>(3, 1) << -0.015, 0.01, 0.002);
        cv::Rodrigues(cv::Mat((cv::Mat_<double>(3, 1) << 0.01, -0.02, 0.005)), r12);
        cv::Rodrigues(v13, r13);
        for (int view = 0; view < 2; ++view) {
            std::vector<cv::Point3f> points;
            // Twelve points in four columns and three rows, with a depth that follows i % 3 so
            // that they don't lie in one plane. For i = 7 in view 1 the point is (3 - 0.5 + 0.3, 1
            // - 1, 6 + 0.3 + 1) = (2.8, 0, 7.3). Depths start at 6, in front of the cameras.
            for (int i = 0; i < 12; ++i)
                points.emplace_back(static_cast<float>(i % 4) - 0.5f + 0.3f * static_cast<float>(view),
                                    static_cast<float>(i / 4) - 1.0f,
                                    6.0f + 0.3f * static_cast<float>(i % 3) + static_cast<float>(view));
            cv::Mat a, b;
            // A zero rotation and translation make the first camera the origin, so the points are
            // already in its coordinates. The next call can therefore use v13 and t13, which are
            // relative to the first camera, without composing poses.
            cv::projectPoints(points, cv::Mat::zeros(3, 1, CV_64F), cv::Mat::zeros(3, 1, CV_64F), k[0], d[0], a);
            cv::projectPoints(points, v13, t13, k[2], d[2], b);
            a.convertTo(a, CV_32F);
            b.convertTo(b, CV_32F);
            first.push_back(a);
            third.push_back(b);
        }
    }
};
// A planar 5 by 4 grid seen in three views by a pair of fisheye cameras with
// the same intrinsics, the second 1.5 units to the right of the first; the
// views are projected with the fisheye model.
struct FisheyeBoard {
    // The optimiser starts from the camera matrix passed in, and skew and the last two distortion
    // coefficients stay out of the estimation. That fits the data: the views are projected with no
    // skew and with zeros for those two coefficients in d.
    static constexpr int kFlags = cv::fisheye::CALIB_USE_INTRINSIC_GUESS | cv::fisheye::CALIB_FIX_SKEW |
                                  cv::fisheye::CALIB_FIX_K3 | cv::fisheye::CALIB_FIX_K4;
    // The intrinsics the views are projected with, and so the values a calibration should
    // approach. The principal point (160, 120) is the middle of the 320 by 240 image stated by the
    // fisheye calibration cases.
    cv::Mat k = cv::Mat((cv::Mat_<double>(3, 3) << 300, 0, 160, 0, 310, 120, 0, 0, 1));
    cv::Mat d = cv::Mat((cv::Mat_<double>(4, 1) << 0.05, -0.01, 0, 0));
    // The starting point for the calibrations, deliberately away from k: both focal lengths are 10
    // too small, and the principal point is off by 2 in x and by 1 in y. Starting from k itself
    // would leave the camera matrix with next to nothing to estimate.
    cv::Mat guessK = cv::Mat((cv::Mat_<double>(3, 3) << 290, 0, 158, 0, 300, 121, 0, 0, 1));
    // The three lists are indexed by view: objects[i] holds the grid, first[i] and second[i] its
    // image in the two cameras, in the same point order.
    std::vector<cv::Mat> objects, first, second;
    FisheyeBoard() {
        std::vector<cv::Point3d> grid;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) grid.emplace_back(x, y, 0);
        // The pose of the second camera relative to the first. It is built once outside the view
        // loop because a stereo calibration estimates a single relative pose for all views.
        cv::Matx33d r12;
        cv::Rodrigues(cv::Vec3d(0.01, -0.02, 0.005), r12);
        const cv::Vec3d t12(-1.5, 0.05, 0.02);
        for (int i = 0; i < 3; ++i) {
            // The first camera's pose for this view. For i = 1 the rotation vector is (-0.1,
            // -0.05, 0.05) and the translation (-2.8, -1.7, 11), so the grid changes its tilt and
            // moves away from view to view.
            const cv::Vec3d rv(0.2 * i - 0.3, 0.15 * i - 0.2, 0.05 * i), tv(-3 + 0.2 * i, -2 + 0.3 * i, 10 + i);
            cv::Matx33d rot;
            cv::Rodrigues(rv, rot);
            cv::Vec3d rv2;
            // A grid point x is at rot * x + tv in the first camera and at r12 * (rot * x + tv) +
            // t12 in the second, which gives the rotation r12 * rot here and the translation r12 *
            // tv + t12 below. The product goes back to a rotation vector because the projection
            // takes one.
            cv::Rodrigues(r12 * rot, rv2);
            std::vector<cv::Point2d> a, b;
            cv::fisheye::projectPoints(grid, a, rv, tv, k, d);
            cv::fisheye::projectPoints(grid, b, rv2, r12 * tv + t12, k, d);
            // The vector becomes a column of 20 points, which reshape turns into one row of 20
            // with three channels, the layout used here for the fisheye functions. The data is
            // copied first, since grid, a and b end before the board does.
            objects.push_back(cv::Mat(grid, true).reshape(3, 1));
            first.push_back(cv::Mat(a, true).reshape(2, 1));
            second.push_back(cv::Mat(b, true).reshape(2, 1));
        }
    }
};
// rectify3Collinear on the rig, with the rectangles of valid pixels given as
// rectangle objects or as null handles.
Vals rectifyThree(Run& r, double alpha, cv::Size newSize, bool rois, int flags) {
    const CollinearRig rig;
    // The calls on r follow the key's parameters from left to right. Each result is bound to a
    // name first because declarators are evaluated in order, whereas the arguments of a function
    // call are not: calling r inside the library call could register the parameters in another
    // order.
    const cv::Mat &k1 = r.in(rig.k[0]), &d1 = r.in(rig.d[0]), &k2 = r.in(rig.k[1]), &d2 = r.in(rig.d[1]),
                  &k3 = r.in(rig.k[2]), &d3 = r.in(rig.d[2]);
    const auto &first = r.inVec(rig.first), &third = r.inVec(rig.third);
    const cv::Size s = r.size(32, 24);
    const cv::Mat &r12 = r.in(rig.r12), &t12 = r.in(rig.t12), &r13 = r.in(rig.r13), &t13 = r.in(rig.t13);
    // Seven outputs in the key's order: three rotations, three projection matrices, then q. They
    // share one type, so the compiler would not notice two of them exchanged.
    cv::Mat &r1 = r.out(), &r2 = r.out(), &r3 = r.out(), &p1 = r.out(), &p2 = r.out(), &p3 = r.out(), &q = r.out();
    r.d(alpha);
    const cv::Size ns = r.size(newSize.width, newSize.height);
    // Null tells the library that no rectangle is requested. The pointers keep this value when
    // rois is false, matching the null handles pushed below.
    cv::Rect *roi1 = nullptr, *roi2 = nullptr;
    if (rois) {
        roi1 = &r.twin(cv::Rect());
        roi2 = &r.twin(cv::Rect());
    } else {
        // Null handles still take up the two rectangle positions. Leaving them out would move
        // flags from the 25th parameter to the 23rd.
        r.push(nullHandle(classid::of<cv::Rect>));
        r.push(nullHandle(classid::of<cv::Rect>));
    }
    r.i(flags);
    // The library returns a float, which a double holds exactly, so the widening loses nothing for
    // the comparison.
    return {static_cast<double>(cv::rectify3Collinear(k1, d1, k2, d2, k3, d3, first, third, s, r12, t12, r13, t13, r1,
                                                      r2, r3, p1, p2, p3, q, alpha, ns, roi1, roi2, flags))};
}

// Ends an optimisation after 30 iterations or once the change falls below DBL_EPSILON, whichever
// comes first. The cases hand its three parts to r separately and give the library the criteria
// that r returns.
const cv::TermCriteria kCalibCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, DBL_EPSILON);

// A table entry pairs a key, which spells the parameter types and after the # the result type,
// with a function that registers the arguments on r in that order, makes the library's own call on
// them and returns its result. Functions without a result return an empty list, and bool and int
// results are widened to long long. The lambdas capture nothing and build their inputs when run,
// so creating the table computes no test data.
std::vector<Case> calibrationCases() {
    return {
        // ---- composition, estimation by parameter record, pose, rectification, hand-eye ----
        {"F/cv::composeRT@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &r1 = r.in(kRvec), &t1 = r.in(kTvec), &r2 = r.in(kRvec * 2), &t2 = r.in(kTvec * 0.5);
             cv::Mat &r3 = r.out(), &t3 = r.out();
             // One empty proxy for each of the eight derivative matrices that follow r3 and t3 in
             // the key. The direct call below leaves them to their defaults, which also request
             // nothing.
             for (int i = 0; i < 8; ++i) r.none();
             cv::composeRT(r1, t1, r2, t2, r3, t3);
             return {};
         }},
        {"F/cv::findHomography@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::UsacParams]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             // The points are built once and used for both arguments, so that point i of b is the
             // moved point i of a.
             const cv::Mat p = points2(12, 1);
             const cv::Mat &a = r.in(p), &b = r.in(moved(p));
             cv::Mat& mask = r.out();
             const cv::UsacParams& params = r.obj(cv::UsacParams());
             return {cv::findHomography(a, b, mask, params)};
         }},
        {"F/cv::findFundamentalMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[double],[double],[int],[cv::_OutputArray]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView());
             // Least median of squares needs no inlier threshold, so the 3.0 below has no bearing
             // on this method. It is passed all the same because the key lists it before the
             // confidence and the iteration limit.
             const int method = r.i(cv::FM_LMEDS);
             const double ransacReprojThreshold = r.d(3.0);
             const double confidence = r.d(0.99);
             const int maxIters = r.i(500);
             r.none();
             return {cv::findFundamentalMat(a, b, method, ransacReprojThreshold, confidence, maxIters, cv::noArray())};
         }},
        {"F/cv::estimateAffine2D@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::UsacParams]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat p = points2(12, 1);
             const cv::Mat &a = r.in(p), &b = r.in(moved(p));
             cv::Mat& mask = r.out();
             const cv::UsacParams& params = r.obj(cv::UsacParams());
             return {cv::estimateAffine2D(a, b, mask, params)};
         }},
        {"F/cv::recoverPose@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[cv::Point_<double>],[cv::_InputOutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             // The essential matrix is an input of this key, so the library computes it
             // beforehand. Its focal length 1.0 and principal point (0, 0) must stay equal to
             // those registered below, or the pose would be recovered under another camera than
             // the matrix was estimated with.
             const cv::Mat &e = r.in(cv::findEssentialMat(firstView(), secondView(), 1.0, cv::Point2d(), cv::RANSAC, 0.999, 1.0)),
                           &a = r.in(firstView()), &b = r.in(secondView());
             cv::Mat &rr = r.out(), &t = r.out();
             const double focal = r.d(1.0);
             const cv::Point2d pp = r.point2d(0, 0);
             r.none();
             return {static_cast<long long>(cv::recoverPose(e, a, b, rr, t, focal, pp, cv::noArray()))};
         }},
        {"F/cv::stereoRectifyUncalibrated@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double]#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView());
             // The fundamental matrix comes from the same two views that are rectified, so the
             // pairs nearly satisfy it. The threshold below drops pairs that stray too far from
             // their epipolar lines before the homographies are computed.
             const cv::Mat& f = r.in(cv::findFundamentalMat(firstView(), secondView(), cv::FM_8POINT));
             const cv::Size s = r.size(32, 24);
             cv::Mat &h1 = r.out(), &h2 = r.out();
             const double threshold = r.d(5.0);
             return {static_cast<long long>(cv::stereoRectifyUncalibrated(a, b, f, s, h1, h2, threshold))};
         }},
        {"F/cv::solvePnPGeneric@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[cv::SolvePnPMethod],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             const cv::Mat &o = r.in(objectPoints()), &i = r.in(imagePoints()), &k = r.in(kCamera), &d = r.in(kDist);
             // Lists instead of single matrices, because this function can return several poses.
             // Its result is their number, and rv[i] goes with tv[i].
             std::vector<cv::Mat> &rv = r.outVec(), &tv = r.outVec();
             const bool useExtrinsicGuess = r.b(false);
             const cv::SolvePnPMethod flags = r.i(cv::SOLVEPNP_ITERATIVE);
             // The three empty proxies stand for the initial rotation, the initial translation and
             // the reprojection error. No initial pose is needed, since useExtrinsicGuess is
             // false.
             r.none();
             r.none();
             r.none();
             return {static_cast<long long>(cv::solvePnPGeneric(o, i, k, d, rv, tv, useExtrinsicGuess, flags,
                                                                cv::noArray(), cv::noArray(), cv::noArray()))};
         }},
        {"F/cv::calibrateHandEye@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::HandEyeCalibrationMethod]#[void]",
         [](Run& r) -> Vals {
             std::vector<cv::Mat> rg, tg, rc, tc;
             poseSeries(rg, tg, rc, tc);
             const auto &a = r.inVec(rg), &b = r.inVec(tg), &c = r.inVec(rc), &d = r.inVec(tc);
             cv::Mat &rr = r.out(), &t = r.out();
             const cv::HandEyeCalibrationMethod method = r.i(cv::CALIB_HAND_EYE_TSAI);
             cv::calibrateHandEye(a, b, c, d, rr, t, method);
             return {};
         }},
        // ---- calibration patterns and calibration ----
        {"F/cv::findChessboardCorners@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int]#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(chessboard());
             // The pattern size counts inner corners, not squares: 8 by 6 squares meet in 7 by 5
             // corners. Passing 8 by 6 would describe a larger board than the image shows.
             const cv::Size s = r.size(7, 5);
             cv::Mat& corners = r.out();
             // The two flags are different bits, so adding them gives the same value as combining
             // them with a bitwise or.
             const int flags = r.i(cv::CALIB_CB_ADAPTIVE_THRESH + cv::CALIB_CB_NORMALIZE_IMAGE);
             return {static_cast<long long>(
                 cv::findChessboardCorners(img, s, corners, flags))};
         }},
        {"F/cv::findChessboardCornersSB@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int]#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(chessboard());
             const cv::Size s = r.size(7, 5);
             cv::Mat& corners = r.out();
             const int flags = r.i(0);
             return {static_cast<long long>(cv::findChessboardCornersSB(img, s, corners, flags))};
         }},
        {"F/cv::findChessboardCornersSB@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int],[cv::_OutputArray]ConstRef#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(chessboard());
             const cv::Size s = r.size(7, 5);
             cv::Mat& corners = r.out();
             const int flags = r.i(0);
             // The meta output follows flags in this overload, so it is registered after them and
             // not next to corners, although both are outputs.
             cv::Mat& meta = r.out();
             return {static_cast<long long>(cv::findChessboardCornersSB(img, s, corners, flags, meta))};
         }},
        {"F/cv::estimateChessboardSharpness@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_InputArray]ConstRef,[float],[bool],[cv::_OutputArray]ConstRef#[cv::Scalar_<double>]",
         [](Run& r) -> Vals {
             // The sharpness estimate takes corners as an input, so they are detected first,
             // outside the key. The size used here and the one registered below must agree, as it
             // tells how the 35 corners split into rows and columns.
             cv::Mat found;
             cv::findChessboardCornersSB(chessboard(), {7, 5}, found);
             const cv::Mat& img = r.in(chessboard());
             const cv::Size s = r.size(7, 5);
             const cv::Mat& corners = r.in(found);
             // The parameter is a float, so the library gets the float nearest to 0.8 and not the
             // double.
             const float rise_distance = r.d(0.8);
             const bool vertical = r.b(false);
             r.none();
             return {cv::estimateChessboardSharpness(img, s, corners, rise_distance, vertical, cv::noArray())};
         }},
        {"F/cv::find4QuadCornerSubpix@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>]#[bool]",
         [](Run& r) -> Vals {
             cv::Mat found;
             cv::findChessboardCorners(chessboard(), {7, 5}, found);
             const cv::Mat& img = r.in(chessboard());
             // The detected corners are moved by 0.4 in x and -0.3 in y so that the refinement has
             // an offset to work on. They are registered as input and output because the function
             // overwrites them in place.
             cv::Mat& corners = r.io(found + cv::Scalar(0.4, -0.3));
             const cv::Size region = r.size(3, 3);
             return {static_cast<long long>(cv::find4QuadCornerSubpix(img, corners, region))};
         }},
        {"F/cv::findCirclesGrid@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int],[cv::Ptr<cv::Feature2D>]ConstRef#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(circlesGrid());
             // Four circles per row and three rows, the layout circlesGrid draws.
             const cv::Size s = r.size(4, 3);
             cv::Mat& centers = r.out();
             const int flags = r.i(cv::CALIB_CB_SYMMETRIC_GRID);
             // The type is written out because create returns a pointer to the derived detector,
             // while the key takes a pointer to cv::Feature2D. Left to deduction, the registered
             // object would have the wrong type.
             const cv::Ptr<cv::Feature2D>& detector = r.obj<cv::Ptr<cv::Feature2D>>(cv::SimpleBlobDetector::create());
             return {static_cast<long long>(cv::findCirclesGrid(a, s, centers, flags, detector))};
         }},
        {"F/cv::calibrateCamera@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]",
         [](Run& r) -> Vals {
             // One object grid per view: the 3 must match the number of views gridViews returns.
             // The three matrices share the data of a single grid, which is enough for an input
             // that is only read.
             const auto& objects = r.inVec(std::vector<cv::Mat>(3, planarGrid()));
             const auto& images = r.inVec(gridViews(kCamera, 0));
             const cv::Size s = r.size(32, 24);
             // Both start empty. With flags at 0 the library derives its own initial intrinsics
             // and doesn't read them, but the key declares them as input and output, so they are
             // registered that way.
             cv::Mat &k = r.io(cv::Mat()), &d = r.io(cv::Mat());
             std::vector<cv::Mat> &rv = r.outVec(), &tv = r.outVec();
             const int flags = r.i(0);
             const cv::TermCriteria tc = r.criteria(kCalibCriteria.type, kCalibCriteria.maxCount, kCalibCriteria.epsilon);
             return {cv::calibrateCamera(objects, images, s, k, d, rv, tv, flags, tc)};
         }},
        {"F/cv::calibrateCamera@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]",
         [](Run& r) -> Vals {
             const auto& objects = r.inVec(std::vector<cv::Mat>(3, planarGrid()));
             const auto& images = r.inVec(gridViews(kCamera, 0));
             const cv::Size s = r.size(32, 24);
             cv::Mat &k = r.io(cv::Mat()), &d = r.io(cv::Mat());
             std::vector<cv::Mat> &rv = r.outVec(), &tv = r.outVec();
             // The standard deviations of the intrinsics and the extrinsics and the errors per
             // view. They stand between the poses and flags, which is where this overload differs
             // from the shorter one above.
             cv::Mat &sdi = r.out(), &sde = r.out(), &errs = r.out();
             const int flags = r.i(0);
             const cv::TermCriteria tc = r.criteria(kCalibCriteria.type, kCalibCriteria.maxCount, kCalibCriteria.epsilon);
             return {cv::calibrateCamera(objects, images, s, k, d, rv, tv, sdi, sde, errs, flags, tc)};
         }},
        {"F/cv::calibrateCameraRO@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]",
         [](Run& r) -> Vals {
             const auto& objects = r.inVec(std::vector<cv::Mat>(3, planarGrid()));
             const auto& images = r.inVec(gridViews(kCamera, 0));
             const cv::Size s = r.size(32, 24);
             // No fixed point: the object points stay as given (releasing them is slow).
             const int iFixedPoint = r.i(-1);
             cv::Mat &k = r.io(cv::Mat()), &d = r.io(cv::Mat());
             std::vector<cv::Mat> &rv = r.outVec(), &tv = r.outVec();
             // The object points as the calibration leaves them, which this function returns in
             // addition to what calibrateCamera gives.
             cv::Mat& newObj = r.out();
             const int flags = r.i(0);
             const cv::TermCriteria tc = r.criteria(kCalibCriteria.type, kCalibCriteria.maxCount, kCalibCriteria.epsilon);
             return {cv::calibrateCameraRO(objects, images, s, iFixedPoint, k, d, rv, tv, newObj, flags, tc)};
         }},
        {"F/cv::stereoCalibrate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]",
         [](Run& r) -> Vals {
             const auto& objects = r.inVec(std::vector<cv::Mat>(3, planarGrid()));
             // A shift of -1 changes nothing but the x translation of each view. The pair
             // therefore has no relative rotation, and its translation is (-1, 0, 0), which is
             // what rr and t should come close to.
             const auto &left = r.inVec(gridViews(kCamera, 0)), &right = r.inVec(gridViews(kCamera, -1));
             cv::Mat &k1 = r.io(kCamera), &d1 = r.io(kDist), &k2 = r.io(kCamera), &d2 = r.io(kDist);
             const cv::Size s = r.size(32, 24);
             cv::Mat &rr = r.out(), &t = r.out(), &e = r.out(), &f = r.out();
             // With the intrinsics fixed, the calibration estimates the relative pose alone.
             // kCamera and kDist are right for it because gridViews projected both sets of views
             // with them.
             const int flags = r.i(cv::CALIB_FIX_INTRINSIC);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 1e-6);
             return {cv::stereoCalibrate(objects, left, right, k1, d1, k2, d2, s, rr, t, e, f, flags, tc)};
         }},
        {"F/cv::stereoRectify@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[cv::Size_<int>],[cv::Rect_<int>]Ptr,[cv::Rect_<int>]Ptr#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &k1 = r.in(kCamera), &d1 = r.in(kDist), &k2 = r.in(kCamera), &d2 = r.in(kDist);
             const cv::Size s = r.size(32, 24);
             cv::Mat rot;
             cv::Rodrigues(cv::Mat((cv::Mat_<double>(3, 1) << 0.01, 0.02, 0)), rot);
             // The baseline lies mainly along x, which makes this a horizontal pair, whose rows
             // are aligned by the rectification.
             const cv::Mat &rr = r.in(rot), &t = r.in(cv::Mat((cv::Mat_<double>(3, 1) << -1, 0.05, 0)));
             cv::Mat &r1 = r.out(), &r2 = r.out(), &p1 = r.out(), &p2 = r.out(), &q = r.out();
             const int flags = r.i(cv::CALIB_ZERO_DISPARITY);
             // A negative alpha leaves the scaling to the library, and the size of 0 by 0 below
             // keeps the original image size.
             const double alpha = r.d(-1.0);
             const cv::Size newImageSize = r.size(0, 0);
             cv::Rect& roi1 = r.twin(cv::Rect());
             cv::Rect& roi2 = r.twin(cv::Rect());
             // The rectangles are the 16th and 17th parameters, and both may be left off the end
             // of a call. With a count of 15 the library gets two null pointers, with 16 just the
             // first rectangle, with 17 both, so it is called with the same optional parts as the
             // key.
             cv::stereoRectify(k1, d1, k2, d2, s, rr, t, r1, r2, p1, p2, q, flags, alpha, newImageSize,
                               r.count() >= 16 ? &roi1 : nullptr, r.count() >= 17 ? &roi2 : nullptr);
             return {};
         }},
        // With both rectangles of valid pixels and a new image size, then with
        // null rectangles (no rectangle requested) and the library's own size.
        {"F/cv::rectify3Collinear@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[cv::Size_<int>],[cv::Rect_<int>]Ptr,[cv::Rect_<int>]Ptr,[int]#[float]",
         [](Run& r) -> Vals { return rectifyThree(r, 0.5, {40, 30}, true, cv::CALIB_ZERO_DISPARITY); }},
        {"F/cv::rectify3Collinear@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[cv::Size_<int>],[cv::Rect_<int>]Ptr,[cv::Rect_<int>]Ptr,[int]#[float]",
         [](Run& r) -> Vals { return rectifyThree(r, -1.0, {0, 0}, false, 0); }},
        {"F/cv::findEssentialMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[double],[double],[cv::_OutputArray]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             // Each camera matrix is followed by its own distortion vector in this overload. The
             // empty vectors mean no distortion.
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView()), &k1 = r.in(kCamera), &d1 = r.in(cv::Mat()),
                           &k2 = r.in(kCamera), &d2 = r.in(cv::Mat());
             const int method = r.i(cv::RANSAC);
             const double prob = r.d(0.999);
             const double threshold = r.d(1.0);
             r.none();
             return {cv::findEssentialMat(a, b, k1, d1, k2, d2, method, prob, threshold, cv::noArray())};
         }},
        // Both camera matrices come before both distortion vectors here, unlike the
        // overload above; the library refuses an empty camera matrix.
        {"F/cv::findEssentialMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::UsacParams]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView()), &k1 = r.in(kCamera), &k2 = r.in(kCamera),
                           &d1 = r.in(kDist), &d2 = r.in(cv::Mat());
             cv::Mat& mask = r.out();
             const cv::UsacParams& params = r.obj(cv::UsacParams());
             return {cv::findEssentialMat(a, b, k1, k2, d1, d2, mask, params)};
         }},
        {"F/cv::recoverPose@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             // Estimated with kCamera, the same matrix registered below as k. The two must agree,
             // since the essential matrix relates points normalised by these intrinsics.
             const cv::Mat &e = r.in(cv::findEssentialMat(firstView(), secondView(), kCamera)), &a = r.in(firstView()),
                           &b = r.in(secondView()), &k = r.in(kCamera);
             cv::Mat &rr = r.out(), &t = r.out();
             // Points triangulated farther away than 50 baselines count as lying at infinity and
             // are left out when the pose is chosen.
             const double distanceThresh = r.d(50.0);
             // The first empty proxy is the inlier mask, the second the triangulated points.
             r.none();
             r.none();
             return {static_cast<long long>(cv::recoverPose(e, a, b, k, rr, t, distanceThresh, cv::noArray(),
                                                            cv::noArray()))};
         }},
        {"F/cv::filterHomographyDecompByVisibleRefpoints@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat p = points2(8, 1), q = moved(p);
             std::vector<cv::Mat> rs, ts, ns;
             // Method 0 fits the homography to all pairs by least squares, without random
             // sampling. The decomposition yields several candidate motions, where rs[i] and ns[i]
             // belong to the same one. The translations in ts are not passed on because the filter
             // takes rotations and normals only.
             cv::decomposeHomographyMat(cv::findHomography(p, q, 0), kCamera, rs, ts, ns);
             const auto &rots = r.inVec(rs), &normals = r.inVec(ns);
             const cv::Mat &before = r.in(p), &after = r.in(q);
             // Receives the indices of the candidates that remain, which refer to positions in
             // rots and normals, so the order of those two lists matters.
             cv::Mat& solutions = r.out();
             r.none();
             cv::filterHomographyDecompByVisibleRefpoints(rots, normals, before, after, solutions, cv::noArray());
             return {};
         }},
        {"F/cv::fisheye::projectPoints@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Affine3<double>]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double],[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The points are converted to double and then laid out as one row with three
             // channels, the form in which the fisheye functions take them.
             cv::Mat o;
             objectPoints().convertTo(o, CV_64F);
             const cv::Mat& op = r.in(o.reshape(3, 1));
             cv::Mat& ip = r.out();
             const cv::Affine3d& pose = r.obj(cv::Affine3d(cv::Vec3d(0.1, -0.2, 0.05), cv::Vec3d(0.3, -0.1, 6)));
             // The fisheye model has exactly four distortion coefficients, so a vector of its own
             // is used here in place of kDist.
             const cv::Mat &k = r.in(kCamera), &dist = r.in(cv::Mat((cv::Mat_<double>(4, 1) << 0.01, 0.002, 0, 0)));
             const double alpha = r.d(0.0);
             r.none();
             cv::fisheye::projectPoints(op, ip, pose, k, dist, alpha, cv::noArray());
             return {};
         }},
        {"F/cv::calibrateCameraRO@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]",
         [](Run& r) -> Vals {
             const auto& objects = r.inVec(std::vector<cv::Mat>(3, planarGrid()));
             const auto& images = r.inVec(gridViews(kCamera, 0));
             const cv::Size s = r.size(32, 24);
             const int iFixedPoint = r.i(-1);
             cv::Mat &k = r.io(cv::Mat()), &d = r.io(cv::Mat());
             std::vector<cv::Mat> &rv = r.outVec(), &tv = r.outVec();
             // The deviations of the object points, sdo, stand between those of the extrinsics and
             // the errors per view. All five outputs have one type, so an exchange would compile.
             cv::Mat &newObj = r.out(), &sdi = r.out(), &sde = r.out(), &sdo = r.out(), &errs = r.out();
             const int flags = r.i(0);
             const cv::TermCriteria tc = r.criteria(kCalibCriteria.type, kCalibCriteria.maxCount, kCalibCriteria.epsilon);
             return {cv::calibrateCameraRO(objects, images, s, iFixedPoint, k, d, rv, tv, newObj, sdi, sde, sdo, errs,
                                           flags, tc)};
         }},
        {"F/cv::stereoCalibrate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]",
         [](Run& r) -> Vals {
             const auto& objects = r.inVec(std::vector<cv::Mat>(3, planarGrid()));
             const auto &left = r.inVec(gridViews(kCamera, 0)), &right = r.inVec(gridViews(kCamera, -1));
             cv::Mat &k1 = r.io(kCamera), &d1 = r.io(kDist), &k2 = r.io(kCamera), &d2 = r.io(kDist);
             const cv::Size s = r.size(32, 24);
             // This overload declares the rotation and the translation as input and output. They
             // can start empty because the flags don't ask for an initial pose; adding such a flag
             // would require real values here.
             cv::Mat &rr = r.io(cv::Mat()), &t = r.io(cv::Mat()), &e = r.out(), &f = r.out(), &errs = r.out();
             const int flags = r.i(cv::CALIB_FIX_INTRINSIC);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 1e-6);
             return {cv::stereoCalibrate(objects, left, right, k1, d1, k2, d2, s, rr, t, e, f, errs,
                                         flags, tc)};
         }},
        {"F/cv::calibrateRobotWorldHandEye@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::RobotWorldHandEyeCalibrationMethod]#[void]",
         [](Run& r) -> Vals {
             std::vector<cv::Mat> rw, tw, rb, tb;
             poseSeries(rw, tw, rb, tb);
             const auto &a = r.inVec(rw), &b = r.inVec(tw), &c = r.inVec(rb), &d = r.inVec(tb);
             // Two unknown transforms, each as a rotation followed by its translation. The names
             // must be bound in this order to match both the key and the call below.
             cv::Mat &r1 = r.out(), &t1 = r.out(), &r2 = r.out(), &t2 = r.out();
             const cv::RobotWorldHandEyeCalibrationMethod method = r.i(cv::CALIB_ROBOT_WORLD_HAND_EYE_SHAH);
             cv::calibrateRobotWorldHandEye(a, b, c, d, r1, t1, r2, t2, method);
             return {};
         }},
        {"F/cv::findCirclesGrid@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int],[cv::Ptr<cv::Feature2D>]ConstRef,[cv::CirclesGridFinderParameters]ConstRef#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(circlesGrid());
             const cv::Size s = r.size(4, 3);
             cv::Mat& centers = r.out();
             const int flags = r.i(cv::CALIB_CB_SYMMETRIC_GRID);
             const cv::Ptr<cv::Feature2D>& detector = r.obj<cv::Ptr<cv::Feature2D>>(cv::SimpleBlobDetector::create());
             // Default parameters, which the overload without this argument uses too, so this case
             // and the earlier one on the same image follow the same search.
             const auto& params = r.obj(cv::CirclesGridFinderParameters());
             return {static_cast<long long>(cv::findCirclesGrid(a, s, centers, flags, detector, params))};
         }},
        {"F/cv::findFundamentalMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::UsacParams]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView());
             cv::Mat& mask = r.out();
             const cv::UsacParams& params = r.obj(cv::UsacParams());
             return {cv::findFundamentalMat(a, b, mask, params)};
         }},
        {"F/cv::solvePnPRansac@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::UsacParams]ConstRef#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat &o = r.in(objectPoints()), &i = r.in(imagePoints());
             // The camera matrix is input and output in this overload, unlike the points before it
             // and the distortion after it. It is declared on its own line so that the order of
             // registration stays o, i, k, d.
             cv::Mat& k = r.io(kCamera);
             const cv::Mat& d = r.in(kDist);
             cv::Mat &rv = r.out(), &tv = r.out(), &inliers = r.out();
             const cv::UsacParams& params = r.obj(cv::UsacParams());
             return {static_cast<long long>(cv::solvePnPRansac(o, i, k, d, rv, tv, inliers, params))};
         }},
        {"F/cv::fisheye::stereoRectify@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::Size_<int>]ConstRef,[double],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat fd = (cv::Mat_<double>(4, 1) << 0.01, 0.002, 0, 0);
             const cv::Mat &k1 = r.in(kCamera), &d1 = r.in(fd), &k2 = r.in(kCamera), &d2 = r.in(fd);
             const cv::Size s = r.size(32, 24);
             const cv::Mat &rr = r.in(cv::Mat::eye(3, 3, CV_64F)), &t = r.in(cv::Mat((cv::Mat_<double>(3, 1) << -1, 0.05, 0)));
             cv::Mat &r1 = r.out(), &r2 = r.out(), &p1 = r.out(), &p2 = r.out(), &q = r.out();
             const int flags = r.i(cv::fisheye::CALIB_ZERO_DISPARITY);
             // The new size comes straight after flags here, whereas cv::stereoRectify has alpha
             // in between. A size of 0 by 0 keeps the original one.
             const cv::Size newImageSize = r.size(0, 0);
             const double balance = r.d(0.0);
             const double fov_scale = r.d(1.0);
             cv::fisheye::stereoRectify(k1, d1, k2, d2, s, rr, t, r1, r2, p1, p2, q, flags,
                                        newImageSize, balance, fov_scale);
             return {};
         }},
        // The calibrations: the defaults at the fewest inputs, then flags that start
        // from the given intrinsics and fix a part of them, then criteria that end
        // sooner than the default.
        {"F/cv::fisheye::calibrate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]",
         [](Run& r) -> Vals {
             const FisheyeBoard board;
             const auto &objects = r.inVec(board.objects), &images = r.inVec(board.first);
             const cv::Size s = r.size(320, 240);
             // Starts from guessK and zero distortion, so with kFlags the calibration has to move
             // towards the board's k and the first two coefficients of d.
             cv::Mat &k = r.io(board.guessK), &d = r.io(cv::Mat::zeros(4, 1, CV_64F));
             std::vector<cv::Mat> &rv = r.outVec(), &tv = r.outVec();
             const int flags = r.i(FisheyeBoard::kFlags);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 1e-10);
             // Seven arguments end with tv, eight add flags and nine the criteria, and the library
             // is called with the same number so that its own defaults fill the rest. At seven,
             // flags default to 0 and the starting matrix in k is not used. Flags and criteria are
             // still registered above, whatever the count.
             if (r.count() == 7) return {cv::fisheye::calibrate(objects, images, s, k, d, rv, tv)};
             if (r.count() == 8) return {cv::fisheye::calibrate(objects, images, s, k, d, rv, tv, flags)};
             return {cv::fisheye::calibrate(objects, images, s, k, d, rv, tv, flags, tc)};
         }},
        {"F/cv::fisheye::stereoCalibrate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]",
         [](Run& r) -> Vals {
             const FisheyeBoard board;
             const auto &objects = r.inVec(board.objects), &left = r.inVec(board.first), &right = r.inVec(board.second);
             const cv::Mat d0 = cv::Mat::zeros(4, 1, CV_64F);
             // Both cameras start from the same matrix and zero distortion, which suits the board:
             // its two views are projected with one set of intrinsics and differ in the pose.
             cv::Mat &k1 = r.io(board.guessK), &d1 = r.io(d0), &k2 = r.io(board.guessK), &d2 = r.io(d0);
             const cv::Size s = r.size(320, 240);
             cv::Mat &rr = r.out(), &t = r.out();
             const int flags = r.i(FisheyeBoard::kFlags);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 1e-10);
             // Ten arguments end with t. The default flags of this function fix the intrinsics, so
             // at ten the relative pose is fitted with guessK as it stands, while from eleven on
             // kFlags lets the intrinsics move as well.
             if (r.count() == 10) return {cv::fisheye::stereoCalibrate(objects, left, right, k1, d1, k2, d2, s, rr, t)};
             if (r.count() == 11)
                 return {cv::fisheye::stereoCalibrate(objects, left, right, k1, d1, k2, d2, s, rr, t, flags)};
             return {cv::fisheye::stereoCalibrate(objects, left, right, k1, d1, k2, d2, s, rr, t, flags, tc)};
         }},
    };
}

}  // namespace calib3d_conformance
