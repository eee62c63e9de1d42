// calib3d's conformance table (conformance_test.cpp): rotations, homographies,
// decompositions, projection, pose, epipolar geometry and robust estimation.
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

// Builds rows that pair a key string, which spells out one library overload's parameter types and
// result, with a lambda that calls that overload directly. Each lambda draws its inputs from the
// Run in the key's parameter order, passes them to OpenCV and hands the return value back as Vals,
// or an empty list where the key ends in void. Output matrices come from the Run too, so they
// reach the comparison without being listed in Vals. The order of the r calls is therefore part of
// each row: swapping two of them would tie values to the wrong inputs of the key.
std::vector<Case> geometryCases() {
    return {
        // ---- rotations, homographies, decompositions, projection, pose ----
        {"F/cv::Rodrigues@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& v = r.in(kRvec);
             cv::Mat& m = r.out();
             // The Jacobian slot is still announced with r.none() although the call passes
             // cv::noArray(). The same pairing is used for the other optional arrays that the rows
             // leave out, so that later inputs keep their place in the key.
             r.none();
             cv::Rodrigues(v, m, cv::noArray());
             return {};
         }},
        {"F/cv::findHomography@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[double],[cv::_OutputArray]ConstRef,[int]Const,[double]Const#[cv::Mat]",
         [](Run& r) -> Vals {
             // The points are kept in a local so that both views come from one set: row n of b is
             // the moved row n of a. The estimators pair points by index, so a and b need equal
             // length and order.
             const cv::Mat p = points2(12, 1);
             const cv::Mat &a = r.in(p), &b = r.in(moved(p));
             // Method 0 fits by least squares over all twelve pairs, so the reprojection
             // threshold, iteration limit and confidence are passed on without steering the fit.
             // They are still read because the key counts them as inputs.
             const int method = r.i(0);
             const double ransacReprojThreshold = r.d(3.0);
             r.none();
             const int maxIters = r.i(2000);
             const double confidence = r.d(0.995);
             return {cv::findHomography(a, b, method, ransacReprojThreshold, cv::noArray(), maxIters, confidence)};
         }},
        {"F/cv::findHomography@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat p = points2(12, 1);
             const cv::Mat &a = r.in(p), &b = r.in(moved(p));
             // This overload takes the mask third, ahead of method and threshold, and it is a real
             // output here. The read order follows that, unlike the row before, where the mask
             // slot lies between the threshold and the iteration limit.
             cv::Mat& mask = r.out();
             const int method = r.i(0);
             const double ransacReprojThreshold = r.d(3.0);
             return {cv::findHomography(a, b, mask, method, ransacReprojThreshold)};
         }},
        {"F/cv::RQDecomp3x3@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Vec<double, 3>]",
         [](Run& r) -> Vals {
             cv::Mat rot;
             cv::Rodrigues(kRvec, rot);
             // An upper triangular camera matrix times a rotation is just the form that RQ
             // decomposition splits up, so the input has meaningful factors. Any invertible 3x3
             // matrix would be accepted, but this one ties the result to known parts.
             const cv::Mat& m = r.in(kCamera * rot);
             cv::Mat &rr = r.out(), &q = r.out();
             r.none();
             r.none();
             r.none();
             // The three angles returned are in degrees and go into Vals, while the triangular and
             // orthogonal factors travel through rr and q. The three empty slots are the separate
             // rotations about each axis.
             return {cv::RQDecomp3x3(m, rr, q, cv::noArray(), cv::noArray(), cv::noArray())};
         }},
        {"F/cv::decomposeProjectionMatrix@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat rot, rt;
             cv::Rodrigues(kRvec, rot);
             // Joining the 3x3 rotation and the 3x1 translation side by side gives the 3x4 matrix
             // [R|t]. Multiplied by the 3x3 camera matrix it becomes the 3x4 projection matrix
             // that the decomposition requires.
             cv::hconcat(rot, kTvec, rt);
             const cv::Mat& p = r.in(kCamera * rt);
             cv::Mat &k = r.out(), &rm = r.out(), &t = r.out();
             // Four slots are skipped: the rotations about the three axes and the Euler angles.
             // The count has to equal the number of cv::noArray() arguments below, which with p,
             // k, rm and t makes the key's eight parameters.
             for (int i = 0; i < 4; ++i) r.none();
             cv::decomposeProjectionMatrix(p, k, rm, t, cv::noArray(), cv::noArray(), cv::noArray(), cv::noArray());
             return {};
         }},
        {"F/cv::matMulDeriv@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // Both factors are 3x3, so the product has nine elements and each derivative is a 9x9
             // matrix: one row per product element, one column per element of the factor. The
             // inner dimensions of a and b must agree.
             const cv::Mat &a = r.in(cv::Mat(kCamera)), &b = r.in(cv::Mat(kCamera.t()));
             cv::Mat &da = r.out(), &db = r.out();
             cv::matMulDeriv(a, b, da, db);
             return {};
         }},
        {"F/cv::projectPoints@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &o = r.in(objectPoints()), &rv = r.in(kRvec), &tv = r.in(kTvec), &k = r.in(kCamera),
                           &d = r.in(kDist);
             cv::Mat& img = r.out();
             r.none();
             // An aspect ratio of 0 tells the library that the two focal lengths are independent.
             // A nonzero value matters for the Jacobian, which is not requested here.
             const double aspectRatio = r.d(0.0);
             cv::projectPoints(o, rv, tv, k, d, img, cv::noArray(), aspectRatio);
             return {};
         }},
        {"F/cv::solvePnP@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[int]#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat &o = r.in(objectPoints()), &i = r.in(imagePoints()), &k = r.in(kCamera), &d = r.in(kDist);
             cv::Mat &rv = r.out(), &tv = r.out();
             // With the guess flag false, rv and tv are pure outputs and need no starting pose.
             // Were it true, the iterative solver would read them first, and empty matrices from
             // r.out() would not do.
             const bool useExtrinsicGuess = r.b(false);
             const int flags = r.i(cv::SOLVEPNP_ITERATIVE);
             // The success flag is widened to long long so that it can be stored as a Vals entry.
             // The other rows with a bool or int result do the same; the pose itself is compared
             // through rv and tv.
             return {static_cast<long long>(cv::solvePnP(o, i, k, d, rv, tv, useExtrinsicGuess, flags))};
         }},
        {"F/cv::solvePnPRansac@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[int],[float],[double],[cv::_OutputArray]ConstRef,[int]#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat &o = r.in(objectPoints()), &i = r.in(imagePoints()), &k = r.in(kCamera), &d = r.in(kDist);
             cv::Mat &rv = r.out(), &tv = r.out();
             const bool useExtrinsicGuess = r.b(false);
             const int iterationsCount = r.i(100);
             // The key declares this parameter as float, so the value read with r.d is converted
             // here. 8.0 is exact in both types, which keeps the conversion from changing the
             // inlier threshold, measured in pixels.
             const float reprojectionError = r.d(8.0);
             const double confidence = r.d(0.99);
             // The inlier list sits between confidence and flags in the signature, so its empty
             // slot has to be announced before the flags are read.
             r.none();
             const int flags = r.i(cv::SOLVEPNP_ITERATIVE);
             return {static_cast<long long>(
                 cv::solvePnPRansac(o, i, k, d, rv, tv, useExtrinsicGuess, iterationsCount, reprojectionError,
                                    confidence, cv::noArray(), flags))};
         }},
        {"F/cv::solveP3P@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[int]",
         [](Run& r) -> Vals {
             // P3P works from a minimal set of three correspondences, so the first three rows of
             // both sets are taken. They must be the same rows, since point n is matched with
             // image point n. The clones own their data and do not depend on the larger matrices.
             const cv::Mat &o = r.in(objectPoints().rowRange(0, 3).clone()), &i = r.in(firstView().rowRange(0, 3).clone()),
                           &k = r.in(kCamera);
             r.none();
             // Three points can fit several poses, up to four, so rotations and translations come
             // back as vectors of matrices with matching indices. The returned count says how many
             // there are, and no single pose is chosen.
             std::vector<cv::Mat> &rv = r.outVec(), &tv = r.outVec();
             const int flags = r.i(cv::SOLVEPNP_P3P);
             return {static_cast<long long>(cv::solveP3P(o, i, k, cv::noArray(), rv, tv, flags))};
         }},
        {"F/cv::solvePnPRefineLM@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::TermCriteria]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &o = r.in(objectPoints()), &i = r.in(imagePoints()), &k = r.in(kCamera), &d = r.in(kDist);
             // Refinement starts from the pose it is given and overwrites it, hence r.io rather
             // than r.out. Every component starts 0.02 away from kRvec or 0.1 away from kTvec, so
             // the start is a near pose and not those constants themselves.
             cv::Mat &rv = r.io(kRvec + 0.02), &tv = r.io(kTvec + 0.1);
             // Either condition ends the refinement: twenty iterations, or a change below
             // FLT_EPSILON. Adding the two flags combines them, because they are distinct bits.
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 20, FLT_EPSILON);
             cv::solvePnPRefineLM(o, i, k, d, rv, tv, tc);
             return {};
         }},
        {"F/cv::solvePnPRefineVVS@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::TermCriteria],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &o = r.in(objectPoints()), &i = r.in(imagePoints()), &k = r.in(kCamera), &d = r.in(kDist);
             cv::Mat &rv = r.io(kRvec + 0.02), &tv = r.io(kTvec + 0.1);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 20, FLT_EPSILON);
             // The gain scales each step of the virtual visual servoing update, so 1.0 applies the
             // computed step in full. Apart from this input the row uses the same data and start
             // pose as the LM refinement.
             const double VVSlambda = r.d(1.0);
             cv::solvePnPRefineVVS(o, i, k, d, rv, tv, tc, VVSlambda);
             return {};
         }},
        {"F/cv::initCameraMatrix2D@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[double]#[cv::Mat]",
         [](Run& r) -> Vals {
             cv::Mat planar = objectPoints().clone();
             // The library derives the camera from homographies of a flat target, so each Z has to
             // be 0. The clone keeps this write away from any data that objectPoints() may share,
             // and at<cv::Vec3f> requires three-channel float points.
             for (int i = 0; i < planar.rows; ++i) planar.at<cv::Vec3f>(i)[2] = 0;
             cv::Mat view;
             // The image points are projected from the flattened points, not from the original
             // ones, so both lists describe the same target. Distortion is left out because a
             // homography cannot represent it.
             cv::projectPoints(planar, kRvec, kTvec, kCamera, cv::noArray(), view);
             view.convertTo(view, CV_32F);
             // Each outer vector has one entry per view, and the two must have the same length.
             // Here there is one view, with as many object points as image points.
             const auto &o = r.inVec({planar}), &i = r.inVec({view});
             const cv::Size s = r.size(32, 24);
             const double aspectRatio = r.d(1.0);
             return {cv::initCameraMatrix2D(o, i, s, aspectRatio)};
         }},
        {"F/cv::checkChessboard@[cv::_InputArray]ConstRef,[cv::Size_<int>]#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(scene());
             const cv::Size s = r.size(3, 3);
             return {static_cast<long long>(cv::checkChessboard(img, s))};
         }},
        {"F/cv::drawChessboardCorners@[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::_InputArray]ConstRef,[bool]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(32, 32, CV_8UC3));
             const cv::Size s = r.size(2, 2);
             // The four rows of two floats become four two-channel points: (5,5), (20,5), (5,20),
             // (20,20). Their number must equal the pattern area, 2 x 2 = 4, and all lie inside
             // the 32 x 32 image. The cv::Mat wrapper turns the initializer into a matrix on which
             // reshape can be called.
             const cv::Mat& corners = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 5, 5, 20, 5, 5, 20, 20, 20)).reshape(2));
             // With true the corners are drawn as a complete board, joined by lines. False would
             // mark them as separate circles, a different drawing path.
             const bool patternWasFound = r.b(true);
             cv::drawChessboardCorners(img, s, corners, patternWasFound);
             return {};
         }},
        {"F/cv::drawFrameAxes@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[float],[int]#[void]",
         [](Run& r) -> Vals {
             // The axes are painted over an existing image, so it is an in-out argument and has to
             // be allocated beforehand. Starting from black leaves the drawn axes as the only
             // nonzero pixels.
             cv::Mat& img = r.io(cv::Mat::zeros(32, 32, CV_8UC3));
             const cv::Mat &k = r.in(kCamera), &d = r.in(kDist), &rv = r.in(kRvec), &tv = r.in(kTvec);
             const float length = r.d(1.0);
             const int thickness = r.i(3);
             cv::drawFrameAxes(img, k, d, rv, tv, length, thickness);
             return {};
         }},
        {"F/cv::calibrationMatrixValues@[cv::_InputArray]ConstRef,[cv::Size_<int>],[double],[double],[double]Ref,[double]Ref,[double]Ref,[cv::Point_<double>]Ref,[double]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& k = r.in(kCamera);
             const cv::Size s = r.size(32, 24);
             // The sensor size divided by the image size gives the pixel pitch: 6.4 / 32 = 0.2 and
             // 4.8 / 24 = 0.2, so pixels are square. The focal length therefore comes out as the
             // pixel focal length divided by 5, in the units of the aperture.
             const double apertureWidth = r.d(6.4);
             const double apertureHeight = r.d(4.8);
             // These are reference outputs in the key, so they take up input positions although
             // their starting zeros are overwritten. They have to be plain double variables for
             // the library to bind to them, and their final values are returned in Vals.
             double fovx = r.d(0.0), fovy = r.d(0.0), focal = r.d(0.0);
             // The principal point is a class-type reference output, so it is obtained from r.twin
             // and written in place. That is why the returned list holds the four doubles and not
             // pp.
             cv::Point2d& pp = r.twin(cv::Point2d());
             double aspect = r.d(0.0);
             cv::calibrationMatrixValues(k, s, apertureWidth, apertureHeight, fovx, fovy, focal, pp, aspect);
             return {fovx, fovy, focal, aspect};
         }},
        {"F/cv::getOptimalNewCameraMatrix@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[double],[cv::Size_<int>],[cv::Rect_<int>]Ptr,[bool]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat &k = r.in(kCamera), &d = r.in(kDist);
             const cv::Size s = r.size(32, 24);
             const double alpha = r.d(0.5);
             // An empty new size makes the library keep the original image size, 32 x 24 here.
             const cv::Size newImgSize = r.size(0, 0);
             cv::Rect& roi = r.twin(cv::Rect());
             const bool centerPrincipalPoint = r.b(false);
             // The rectangle is the sixth parameter, so its address is passed once at least six
             // inputs are in use. With five or fewer the pointer is null, the library's own
             // default, and no valid region is requested. r.twin is called in both cases, which
             // keeps the following bool in its place.
             return {cv::getOptimalNewCameraMatrix(k, d, s, alpha, newImgSize, r.count() >= 6 ? &roi : nullptr,
                                                   centerPrincipalPoint)};
         }},
        {"F/cv::convertPointsToHomogeneous@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& p = r.in(points2(5, 3));
             cv::convertPointsToHomogeneous(p, r.out());
             return {};
         }},
        {"F/cv::convertPointsFromHomogeneous@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The three channels are x, y and w, and the result has two, x/w and y/w. For example
             // (2, 4, 2) becomes (1, 2).
             const cv::Mat& p = r.in(filled(5, 1, CV_32FC3, 4, 1, 5));
             cv::convertPointsFromHomogeneous(p, r.out());
             return {};
         }},
        // ---- epipolar geometry, robust estimation ----
        {"F/cv::findFundamentalMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[double],[double],[cv::_OutputArray]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView());
             const int method = r.i(cv::FM_RANSAC);
             const double ransacReprojThreshold = r.d(3.0);
             const double confidence = r.d(0.99);
             r.none();
             return {cv::findFundamentalMat(a, b, method, ransacReprojThreshold, confidence, cv::noArray())};
         }},
        {"F/cv::findFundamentalMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView());
             // Here the mask is the third parameter and a real output with one entry per point
             // pair. In the previous row it is the last one and is skipped, so the two overloads
             // need different read orders although the points and settings are equal.
             cv::Mat& mask = r.out();
             const int method = r.i(cv::FM_RANSAC);
             const double ransacReprojThreshold = r.d(3.0);
             const double confidence = r.d(0.99);
             return {cv::findFundamentalMat(a, b, mask, method, ransacReprojThreshold, confidence)};
         }},
        {"F/cv::findEssentialMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[double],[double],[cv::_OutputArray]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView()), &k = r.in(kCamera);
             const int method = r.i(cv::RANSAC);
             const double prob = r.d(0.999);
             const double threshold = r.d(1.0);
             r.none();
             // The literal 1000 fills the library's iteration limit, for which the key has no
             // input, so no r call belongs to it. It must be written out because the mask argument
             // comes after it.
             return {cv::findEssentialMat(a, b, k, method, prob, threshold, 1000, cv::noArray())};
         }},
        {"F/cv::findEssentialMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double],[cv::Point_<double>],[int],[double],[double],[cv::_OutputArray]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(firstView()), &b = r.in(secondView());
             // Focal length 1 with centre (0,0) amounts to an identity camera matrix, so the
             // coordinates are used as they stand. The threshold is then measured in those same
             // units.
             const double focal = r.d(1.0);
             const cv::Point2d pp = r.point2d(0, 0);
             const int method = r.i(cv::RANSAC);
             const double prob = r.d(0.999);
             const double threshold = r.d(1.0);
             r.none();
             return {cv::findEssentialMat(a, b, focal, pp, method, prob, threshold, 1000, cv::noArray())};
         }},
        {"F/cv::decomposeEssentialMat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The essential matrix is prepared with a direct library call and counts as a single
             // input. The decomposition needs one 3x3 matrix. It yields two rotations and one
             // translation direction, which combine with either sign of t into four candidate
             // poses.
             const cv::Mat& e = r.in(cv::findEssentialMat(firstView(), secondView(), kCamera));
             cv::Mat &r1 = r.out(), &r2 = r.out(), &t = r.out();
             cv::decomposeEssentialMat(e, r1, r2, t);
             return {};
         }},
        {"F/cv::recoverPose@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             // The matrix must come from the same two views and camera that follow as inputs, as
             // the points are triangulated to choose among the candidate poses. The return value
             // counts the points that pass this test of lying in front of both cameras.
             const cv::Mat &e = r.in(cv::findEssentialMat(firstView(), secondView(), kCamera)), &a = r.in(firstView()),
                           &b = r.in(secondView()), &k = r.in(kCamera);
             cv::Mat &rr = r.out(), &t = r.out();
             r.none();
             return {static_cast<long long>(cv::recoverPose(e, a, b, k, rr, t, cv::noArray()))};
         }},
        {"F/cv::computeCorrespondEpilines@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& p = r.in(firstView());
             const int whichImage = r.i(1);
             // The fundamental matrix is read after whichImage because the key puts it third. It
             // is estimated from first view to second, which fits whichImage 1: points of the
             // first image give lines in the second. The eight-point method uses all pairs and
             // needs at least eight.
             const cv::Mat& f = r.in(cv::findFundamentalMat(firstView(), secondView(), cv::FM_8POINT));
             cv::computeCorrespondEpilines(p, whichImage, f, r.out());
             return {};
         }},
        {"F/cv::triangulatePoints@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat p1 = cv::Mat::eye(3, 4, CV_64F), p2 = cv::Mat::eye(3, 4, CV_64F);
             // The second camera is shifted by one unit along x, so depth is 1 divided by the x
             // difference. For the first point that is 1 / (0.1 - -0.1) = 5, giving (0.5, 0.25,
             // 5). The other two pairs also differ by 0.2 and lie at the same depth.
             p2.at<double>(0, 3) = -1;
             const cv::Mat &a = r.in(p1), &b = r.in(p2);
             // Points are stored by column: row 0 holds x and row 1 holds y, so each 2 x 3 matrix
             // has three points. The y rows are equal in both views because the cameras differ
             // along x alone.
             const cv::Mat &x1 = r.in(cv::Mat((cv::Mat_<double>(2, 3) << 0.1, 0.2, -0.1, 0.05, 0.0, 0.1))),
                           &x2 = r.in(cv::Mat((cv::Mat_<double>(2, 3) << -0.1, 0.0, -0.3, 0.05, 0.0, 0.1)));
             cv::triangulatePoints(a, b, x1, x2, r.out());
             return {};
         }},
        {"F/cv::correctMatches@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& f = r.in(cv::findFundamentalMat(firstView(), secondView(), cv::FM_8POINT));
             cv::Mat a, b;
             firstView().convertTo(a, CV_64F);
             secondView().convertTo(b, CV_64F);
             // The function expects one row of two-channel points, so N points become a 1 x N
             // matrix. Changing the row count needs continuous data, which the freshly converted a
             // and b have. The reshaped headers share their buffers.
             const cv::Mat &p1 = r.in(a.reshape(2, 1)), &p2 = r.in(b.reshape(2, 1));
             cv::Mat &n1 = r.out(), &n2 = r.out();
             cv::correctMatches(f, p1, p2, n1, n2);
             return {};
         }},
        {"F/cv::sampsonDistance@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             // With these numbers F*a = (0, -2, 4), so b'*F*a = -2 + 4 = 2, and F'*b = (-1, 1, 1).
             // The distance is 2*2 / (0 + 4 + 1 + 1) = 2/3, so the divisor is not zero.
             const cv::Mat &a = r.in(cv::Mat((cv::Mat_<double>(3, 1) << 1, 2, 1))), &b = r.in(cv::Mat((cv::Mat_<double>(3, 1) << 2, 1, 1)));
             const cv::Mat& f = r.in(cv::Mat((cv::Mat_<double>(3, 3) << 0, -1, 2, 1, 0, -3, -2, 3, 0)));
             return {cv::sampsonDistance(a, b, f)};
         }},
        {"F/cv::estimateAffine3D@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat o = objectPoints();
             // The scalar adds 1, 2 and 3 to the x, y and z channels, so the relation is an exact
             // translation. The fitted 3x4 matrix should be close to an identity part with (1, 2,
             // 3) as its last column, and each pair is an inlier.
             cv::Mat shifted = o + cv::Scalar(1, 2, 3);
             const cv::Mat &a = r.in(o), &b = r.in(shifted);
             cv::Mat &m = r.out(), &inl = r.out();
             const double ransacThreshold = r.d(3.0);
             const double confidence = r.d(0.99);
             return {static_cast<long long>(cv::estimateAffine3D(a, b, m, inl, ransacThreshold, confidence))};
         }},
        {"F/cv::estimateTranslation3D@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat o = objectPoints();
             cv::Mat shifted = o + cv::Scalar(1, 2, 3);
             const cv::Mat &a = r.in(o), &b = r.in(shifted);
             // The same shifted points are used as for the affine fit, but the model has three
             // unknowns instead of twelve. The expected result is thus the vector (1, 2, 3) alone.
             cv::Mat &m = r.out(), &inl = r.out();
             const double ransacThreshold = r.d(3.0);
             const double confidence = r.d(0.99);
             return {static_cast<long long>(cv::estimateTranslation3D(a, b, m, inl, ransacThreshold, confidence))};
         }},
        {"F/cv::estimateAffine2D@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[unsigned long],[double],[unsigned long]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat p = points2(12, 1);
             const cv::Mat &a = r.in(p), &b = r.in(moved(p));
             r.none();
             const int method = r.i(cv::RANSAC);
             const double ransacReprojThreshold = r.d(3.0);
             const unsigned long maxIters = r.i(2000);
             const double confidence = r.d(0.99);
             // After the robust search the model is refined on its inliers for up to ten
             // iterations; 0 would skip that step. The key types both limits as unsigned long, so
             // neither may be negative.
             const unsigned long refineIters = r.i(10);
             return {cv::estimateAffine2D(a, b, cv::noArray(), method, ransacReprojThreshold, maxIters, confidence,
                                          refineIters)};
         }},
        {"F/cv::estimateAffinePartial2D@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[unsigned long],[double],[unsigned long]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat p = points2(12, 1);
             const cv::Mat &a = r.in(p), &b = r.in(moved(p));
             r.none();
             const int method = r.i(cv::RANSAC);
             const double ransacReprojThreshold = r.d(3.0);
             const unsigned long maxIters = r.i(2000);
             const double confidence = r.d(0.99);
             const unsigned long refineIters = r.i(10);
             // The partial model has four degrees of freedom, rotation, one scale and a
             // translation, against six for the full affine one. Two pairs fix it where the full
             // model needs three. The inputs match the previous row, so the two differ in the
             // model alone.
             return {cv::estimateAffinePartial2D(a, b, cv::noArray(), method, ransacReprojThreshold, maxIters,
                                                 confidence, refineIters)};
         }},
    };
}

}  // namespace calib3d_conformance
