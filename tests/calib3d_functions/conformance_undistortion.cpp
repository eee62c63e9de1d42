// calib3d's conformance table (conformance_test.cpp): undistortion, homography
// decomposition and the fisheye model.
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

// Builds the rows for removing lens distortion, splitting a homography into poses and working with
// the fisheye camera model. Each lambda reads its inputs from the Run in the key's order, calls
// the library function directly and returns its result, with output matrices or vectors supplied
// by the Run. Many signatures place an output before the camera and distortion inputs, so the r
// calls often mix outputs and inputs. The fisheye rows use their own four-coefficient distortion
// vector in place of kDist.
std::vector<Case> undistortionCases() {
    return {
        // ---- undistortion, homography decomposition ----
        {"F/cv::decomposeHomographyMat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             // points2 is called twice with the same arguments, and the fit relies on both calls
             // giving the same points in the same order. Method 0 then fits all eight pairs, and
             // the resulting 3x3 matrix is the one input that the key sees.
             const cv::Mat &h = r.in(cv::findHomography(points2(8, 1), moved(points2(8, 1)), 0)), &k = r.in(kCamera);
             // A homography has several possible decompositions, up to four. Entry n of the
             // rotations, translations and normals belongs together, and the returned number is
             // the length of all three vectors.
             std::vector<cv::Mat> &rs = r.outVec(), &ts = r.outVec(), &ns = r.outVec();
             return {static_cast<long long>(cv::decomposeHomographyMat(h, k, rs, ts, ns))};
         }},
        {"F/cv::undistort@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(scene());
             cv::Mat& dst = r.out();
             const cv::Mat &k = r.in(kCamera), &d = r.in(kDist);
             // Without a new camera matrix the library reuses kCamera, so the corrected image
             // keeps the focal length and centre of the source.
             r.none();
             cv::undistort(src, dst, k, d, cv::noArray());
             return {};
         }},
        {"F/cv::initUndistortRectifyMap@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The identity rotation means no rectification, and the new camera equals the old
             // one. The maps therefore describe the lens distortion alone.
             const cv::Mat &k = r.in(kCamera), &d = r.in(kDist), &rr = r.in(cv::Mat::eye(3, 3, CV_64F)), &nk = r.in(kCamera);
             // cv::Size is width first, so the maps have 24 rows and 32 columns. With CV_32FC1 the
             // x and y source coordinates go to two separate float maps, which is why both outputs
             // are needed.
             const cv::Size s = r.size(32, 24);
             const int m1type = r.i(CV_32FC1);
             cv::Mat &m1 = r.out(), &m2 = r.out();
             cv::initUndistortRectifyMap(k, d, rr, nk, s, m1type, m1, m2);
             return {};
         }},
        {"F/cv::initWideAngleProjMap@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::UndistortTypes],[double]#[float]",
         [](Run& r) -> Vals {
             const cv::Mat &k = r.in(kCamera), &d = r.in(kDist);
             const cv::Size s = r.size(32, 24);
             const int destImageWidth = r.i(40);
             const int m1type = r.i(CV_32FC1);
             cv::Mat &m1 = r.out(), &m2 = r.out();
             // The key types this input as the enum, and C++ does not convert an int to an enum
             // implicitly, so the value returned by r.i has to convert by itself. The enum type of
             // the variable also selects this overload over the int one.
             const cv::UndistortTypes projType = r.i(cv::PROJ_SPHERICAL_EQRECT);
             const double alpha = r.d(0.0);
             // The float result is widened to double for Vals. This is exact, so no rounding is
             // added before the comparison.
             return {static_cast<double>(
                 cv::initWideAngleProjMap(k, d, s, destImageWidth, m1type, m1, m2, projType, alpha))};
         }},
        {"F/cv::initWideAngleProjMap@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double]#[float]",
         [](Run& r) -> Vals {
             const cv::Mat &k = r.in(kCamera), &d = r.in(kDist);
             const cv::Size s = r.size(32, 24);
             const int destImageWidth = r.i(40);
             const int m1type = r.i(CV_32FC1);
             cv::Mat &m1 = r.out(), &m2 = r.out();
             // Declaring the variable as int selects the overload that takes a plain int. The
             // projection differs from the previous row too, so the two rows cover the
             // orthographic and the equirectangular mapping.
             const int projType = r.i(cv::PROJ_SPHERICAL_ORTHO);
             const double alpha = r.d(0.0);
             return {static_cast<double>(
                 cv::initWideAngleProjMap(k, d, s, destImageWidth, m1type, m1, m2, projType, alpha))};
         }},
        {"F/cv::getDefaultNewCameraMatrix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[bool]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat& k = r.in(kCamera);
             // The image size is used for moving the principal point to the image centre. With
             // centerPrincipalPoint false it plays no part, so an empty size is valid and the
             // camera values are returned unchanged.
             const cv::Size imgsize = r.size(0, 0);
             const bool centerPrincipalPoint = r.b(false);
             return {cv::getDefaultNewCameraMatrix(k, imgsize, centerPrincipalPoint)};
         }},
        {"F/cv::undistortPoints@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(imagePoints());
             cv::Mat& dst = r.out();
             const cv::Mat &k = r.in(kCamera), &d = r.in(kDist);
             // With neither a rectification nor a new projection, the results are normalized
             // coordinates and not pixels. Each of the two omitted arrays gets its own r.none(),
             // as the key lists both.
             r.none();
             r.none();
             cv::undistortPoints(src, dst, k, d, cv::noArray(), cv::noArray());
             return {};
         }},
        {"F/cv::undistortPoints@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::TermCriteria]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(imagePoints());
             cv::Mat& dst = r.out();
             const cv::Mat &k = r.in(kCamera), &d = r.in(kDist);
             r.none();
             r.none();
             // COUNT alone makes the iteration count the stopping rule: seven rounds, with the
             // epsilon of 0 not consulted. The inverse of the distortion has no closed form, so
             // this count affects the numbers produced.
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT, 7, 0);
             cv::undistortPoints(src, dst, k, d, cv::noArray(), cv::noArray(), tc);
             return {};
         }},
        // ---- fisheye ----
        {"F/cv::fisheye::distortPoints@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             // distortPoints takes normalized coordinates and returns pixels, while
             // undistortPoints goes the other way. That is why filled is given -0.3 and 0.3 here
             // and 5 and 25 in the next row.
             const cv::Mat& p = r.in(filled(6, 1, CV_64FC2, 2, -0.3, 0.3));
             cv::Mat& d = r.out();
             // The fisheye model needs exactly four coefficients, which scale the ray's angle t as
             // t * (1 + 0.01*t^2 + 0.002*t^4). An angle of 0.5 becomes 0.5 * (1 + 0.0025 +
             // 0.000125) = 0.5013125.
             const cv::Mat &k = r.in(kCamera), &dist = r.in(cv::Mat((cv::Mat_<double>(4, 1) << 0.01, 0.002, 0, 0)));
             const double alpha = r.d(0.0);
             cv::fisheye::distortPoints(p, d, k, dist, alpha);
             return {};
         }},
        {"F/cv::fisheye::undistortPoints@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& p = r.in(filled(6, 1, CV_64FC2, 2, 5, 25));
             cv::Mat& d = r.out();
             const cv::Mat &k = r.in(kCamera), &dist = r.in(cv::Mat((cv::Mat_<double>(4, 1) << 0.01, 0.002, 0, 0)));
             r.none();
             r.none();
             cv::fisheye::undistortPoints(p, d, k, dist, cv::noArray(), cv::noArray());
             return {};
         }},
        {"F/cv::fisheye::projectPoints@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double],[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat o;
             objectPoints().convertTo(o, CV_64F);
             // The points are converted to double and laid out as a single row of three-channel
             // elements, so N points give a 1 x N matrix. The reshaped header shares the buffer of
             // the converted copy.
             const cv::Mat& op = r.in(o.reshape(3, 1));
             // The image points are the second parameter here, whereas cv::projectPoints has them
             // after the distortion. The output must therefore be drawn before the pose and
             // camera.
             cv::Mat& ip = r.out();
             const cv::Mat &rv = r.in(kRvec), &tv = r.in(kTvec), &k = r.in(kCamera),
                           &dist = r.in(cv::Mat((cv::Mat_<double>(4, 1) << 0.01, 0.002, 0, 0)));
             const double alpha = r.d(0.0);
             r.none();
             cv::fisheye::projectPoints(op, ip, rv, tv, k, dist, alpha, cv::noArray());
             return {};
         }},
        {"F/cv::fisheye::initUndistortRectifyMap@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>]ConstRef,[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &k = r.in(kCamera), &dist = r.in(cv::Mat((cv::Mat_<double>(4, 1) << 0.01, 0.002, 0, 0))),
                           &rr = r.in(cv::Mat::eye(3, 3, CV_64F)), &nk = r.in(kCamera);
             const cv::Size s = r.size(32, 24);
             const int m1type = r.i(CV_32FC1);
             cv::Mat &m1 = r.out(), &m2 = r.out();
             cv::fisheye::initUndistortRectifyMap(k, dist, rr, nk, s, m1type, m1, m2);
             return {};
         }},
        {"F/cv::fisheye::undistortImage@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(scene());
             cv::Mat& dst = r.out();
             const cv::Mat &k = r.in(kCamera), &dist = r.in(cv::Mat((cv::Mat_<double>(4, 1) << 0.01, 0.002, 0, 0)));
             r.none();
             // An empty size makes the library use the size of the source image. The skipped slot
             // before it is the new camera matrix.
             const cv::Size new_size = r.size(0, 0);
             cv::fisheye::undistortImage(src, dst, k, dist, cv::noArray(), new_size);
             return {};
         }},
        {"F/cv::fisheye::estimateNewCameraMatrixForUndistortRectify@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[cv::Size_<int>]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &k = r.in(kCamera), &dist = r.in(cv::Mat((cv::Mat_<double>(4, 1) << 0.01, 0.002, 0, 0)));
             const cv::Size s = r.size(32, 24);
             // The rotation comes after the image size in this signature, so it cannot be read
             // together with the camera and distortion. Identity leaves the view direction as it
             // is.
             const cv::Mat& rr = r.in(cv::Mat::eye(3, 3, CV_64F));
             cv::Mat& p = r.out();
             // Balance moves the new focal length between two limits: 0 takes the longer one,
             // which crops to valid pixels, and 1 the shorter one, which shows more of the field.
             // The field-of-view scale divides the focal length, so 1.0 leaves it unchanged.
             const double balance = r.d(0.0);
             const cv::Size new_size = r.size(0, 0);
             const double fov_scale = r.d(1.0);
             cv::fisheye::estimateNewCameraMatrixForUndistortRectify(k, dist, s, rr, p, balance, new_size, fov_scale);
             return {};
         }},
    };
}

}  // namespace calib3d_conformance
