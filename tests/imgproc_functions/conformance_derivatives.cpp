// The image-processing conformance table (conformance_test.cpp): derivatives,
// edges, corners, Hough transforms, morphology.
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"
#include "imgproc_functions/conformancecases.hpp"

namespace imgproc_conformance {

// The last inputs of the morphology keys, as OpenCV's defaults give them:
// the kernel's centre, one iteration, and a constant border of the value
// morphologyDefaultBorderValue() stands for; handed back for the direct call.
struct MorphologyDefaults {
    cv::Point anchor;
    int iterations;
    int borderType;
    cv::Scalar borderValue;
};
// Takes the last four inputs in the order in which the erode, dilate and morphologyEx keys list
// them: point, int, int, Scalar. It has to be called after the kernel is taken, since the kernel
// precedes them in each of these keys.
MorphologyDefaults morphologyDefaults(Run& r) {
    // OpenCV turns (-1, -1) into the kernel's middle, which is (1, 1) for the 3 by 3 kernels used
    // below.
    const cv::Point anchor = r.point(-1, -1);
    const int iterations = r.i(1);
    const int borderType = r.i(cv::BORDER_CONSTANT);
    // With a constant border OpenCV recognises this value and swaps in one that cannot win: for
    // 8-bit images 255 when eroding and 0 when dilating, so pixels outside the image do not affect
    // the minimum or maximum. Another value would be used as a real border colour.
    const cv::Scalar borderValue = r.scalar(DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX);
    return {anchor, iterations, borderType, borderValue};
}

// Each entry pairs a key with a lambda that takes the key's inputs from the Run in signature order
// and passes the same values to OpenCV directly. Results are the matrices from out() or io(); Vals
// stays empty because each key here returns void. A new entry has to keep its r calls in the key's
// order.
std::vector<Case> derivativeCases() {
    return {
        // ---- derivatives, edges, corners, Hough transforms, morphology ----
        {"F/cv::Sobel@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // Inputs are taken in statements of their own because C++ does not fix the order in
             // which function arguments are evaluated; inside the cv::Sobel call the ints could be
             // drawn out of order. The signed 16-bit depth keeps negative slopes, which an 8-bit
             // output would clip to 0.
             const int ddepth = r.i(CV_16S);
             const int dx = r.i(1);
             const int dy = r.i(0);
             const int ksize = r.i(3);
             const double scale = r.d(1.0);
             const double delta = r.d(0.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::Sobel(a, d, ddepth, dx, dy, ksize, scale, delta, borderType);
             return {};
         }},
        {"F/cv::spatialGradient@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             // cv::spatialGradient accepts only 8-bit single-channel images and a kernel size of
             // 3, so neither scene() nor the 3 below can change freely.
             const cv::Mat& a = r.in(scene());
             // Declarators run left to right, so dx is the first output and dy the second. Both
             // references are in use at once, so the second out() must leave the first matrix in
             // place.
             cv::Mat &dx = r.out(), &dy = r.out();
             const int ksize = r.i(3);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::spatialGradient(a, dx, dy, ksize, borderType);
             return {};
         }},
        {"F/cv::Scharr@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int ddepth = r.i(CV_32F);
             // cv::Scharr requires dx + dy to be 1; this is the derivative down the rows. Its
             // kernel is fixed at 3 by 3, so the key has no kernel size.
             const int dx = r.i(0);
             const int dy = r.i(1);
             const double scale = r.d(1.0);
             const double delta = r.d(0.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::Scharr(a, d, ddepth, dx, dy, scale, delta, borderType);
             return {};
         }},
        {"F/cv::Laplacian@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int ddepth = r.i(CV_16S);
             // Size 1 selects the plain kernel with -4 in the middle and 1 at its four direct
             // neighbours. An 8-bit source then gives -1020 to 1020 (4 * 255), which the signed
             // 16-bit depth can hold.
             const int ksize = r.i(1);
             const double scale = r.d(1.0);
             const double delta = r.d(0.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::Laplacian(a, d, ddepth, ksize, scale, delta, borderType);
             return {};
         }},
        {"F/cv::Canny@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // Gradients above 120 start an edge, and those between 40 and 120 count only when
             // connected to one. With L2gradient false the strength is |dx| + |dy| and no square
             // root is taken.
             const double threshold1 = r.d(40.0);
             const double threshold2 = r.d(120.0);
             const int apertureSize = r.i(3);
             const bool L2gradient = r.b(false);
             cv::Canny(a, d, threshold1, threshold2, apertureSize, L2gradient);
             return {};
         }},
        {"F/cv::Canny@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[bool]#[void]",
         [](Run& r) -> Vals {
             // This overload starts from ready gradients, which must be signed 16-bit. They are
             // computed outside the Run and only then handed over as inputs, x before y.
             cv::Mat dx, dy;
             cv::Sobel(scene(), dx, CV_16S, 1, 0);
             cv::Sobel(scene(), dy, CV_16S, 0, 1);
             const cv::Mat &x = r.in(dx), &y = r.in(dy);
             cv::Mat& d = r.out();
             const double threshold1 = r.d(40.0);
             const double threshold2 = r.d(120.0);
             const bool L2gradient = r.b(false);
             cv::Canny(x, y, d, threshold1, threshold2, L2gradient);
             return {};
         }},
        {"F/cv::cornerMinEigenVal@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int blockSize = r.i(3);
             const int ksize = r.i(3);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::cornerMinEigenVal(a, d, blockSize, ksize, borderType);
             return {};
         }},
        {"F/cv::cornerHarris@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // Block and kernel sizes differ here, so exchanging the two ints on the way to the
             // library would change the computation.
             const int blockSize = r.i(2);
             const int ksize = r.i(3);
             const double k = r.d(0.04);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::cornerHarris(a, d, blockSize, ksize, k, borderType);
             return {};
         }},
        {"F/cv::cornerEigenValsAndVecs@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             // The output has six float channels per pixel: the two eigenvalues, then the x and y
             // of each eigenvector.
             cv::Mat& d = r.out();
             const int blockSize = r.i(3);
             const int ksize = r.i(3);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::cornerEigenValsAndVecs(a, d, blockSize, ksize, borderType);
             return {};
         }},
        {"F/cv::preCornerDetect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int ksize = r.i(3);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::preCornerDetect(a, d, ksize, borderType);
             return {};
         }},
        {"F/cv::cornerSubPix@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::Size_<int>],[cv::TermCriteria]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             // The corners are input and output in one matrix, hence io(): the call overwrites the
             // starting guesses (7, 7) and (15, 16), one point per row.
             cv::Mat& corners = r.io(cv::Mat((cv::Mat_<float>(2, 2) << 7, 7, 15, 16)));
             // The window is given in half sizes: 3 means 2 * 3 + 1 = 7 pixels a side, and OpenCV
             // then needs an image of at least 2 * 3 + 5 = 11 each way. The size (-1, -1) means no
             // dead zone.
             const cv::Size win = r.size(3, 3), zero = r.size(-1, -1);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01);
             cv::cornerSubPix(a, corners, win, zero, tc);
             return {};
         }},
        {"F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[cv::_InputArray]ConstRef,[int],[bool],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int maxCorners = r.i(10);
             const double qualityLevel = r.d(0.01);
             const double minDistance = r.d(2.0);
             // The mask is absent on both sides but still takes its place among the inputs;
             // without this call the block size would land where the key expects the mask.
             r.none();
             const int blockSize = r.i(3);
             const bool useHarrisDetector = r.b(false);
             const double k = r.d(0.04);
             cv::goodFeaturesToTrack(a, d, maxCorners, qualityLevel, minDistance, cv::noArray(), blockSize,
                                     useHarrisDetector, k);
             return {};
         }},
        {"F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[cv::_InputArray]ConstRef,[int],[int],[bool],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int maxCorners = r.i(10);
             const double qualityLevel = r.d(0.01);
             const double minDistance = r.d(2.0);
             r.none();
             const int blockSize = r.i(3);
             // This is the extra int of the longer overload. The value 5 differs from the block
             // size and from the gradient size of 3 that the shorter overload uses, so a mix-up
             // changes the computation.
             const int gradientSize = r.i(5);
             const bool useHarrisDetector = r.b(false);
             const double k = r.d(0.04);
             cv::goodFeaturesToTrack(a, d, maxCorners, qualityLevel, minDistance, cv::noArray(), blockSize,
                                     gradientSize, useHarrisDetector, k);
             return {};
         }},
        {"F/cv::HoughLines@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[double],[double],[double],[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat edges;
             cv::Canny(scene(), edges, 40, 120);
             const cv::Mat& a = r.in(edges);
             cv::Mat& d = r.out();
             const double rho = r.d(1.0);
             const double theta = r.d(CV_PI / 180);
             const int threshold = r.i(8);
             // Zero for both srn and stn selects the standard transform; nonzero divisors would
             // switch to the multi-scale one. The angles run from 0 to 180 degrees in steps of 1
             // degree, CV_PI / 180.
             const double srn = r.d(0.0);
             const double stn = r.d(0.0);
             const double min_theta = r.d(0.0);
             const double max_theta = r.d(CV_PI);
             cv::HoughLines(a, d, rho, theta, threshold, srn, stn, min_theta, max_theta);
             return {};
         }},
        {"F/cv::HoughLinesP@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[double],[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat edges;
             cv::Canny(scene(), edges, 40, 120);
             const cv::Mat& a = r.in(edges);
             cv::Mat& d = r.out();
             const double rho = r.d(1.0);
             const double theta = r.d(CV_PI / 180);
             const int threshold = r.i(5);
             const double minLineLength = r.d(0.0);
             const double maxLineGap = r.d(0.0);
             cv::setRNGSeed(7);  // the probabilistic transform draws from the library's generator
             cv::HoughLinesP(a, d, rho, theta, threshold, minLineLength, maxLineGap);
             // Seeding again puts the generator back where the direct call found it, so a call
             // made after this lambda starts from the same state and does not continue the
             // sequence.
             cv::setRNGSeed(7);
             return {};
         }},
        {"F/cv::HoughLinesPointSet@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[double],[double],[double],[double],[double],[double]#[void]",
         [](Run& r) -> Vals {
             // reshape(2) turns the 5 by 2 single-channel matrix into five two-channel points, the
             // layout cv::HoughLinesPointSet requires. They all lie on y = x, which in normal form
             // is rho 0 at 135 degrees, inside the ranges given below.
             const cv::Mat& pts = r.in(cv::Mat((cv::Mat_<float>(5, 2) << 1, 1, 2, 2, 3, 3, 4, 4, 5, 5)).reshape(2));
             cv::Mat& d = r.out();
             const int lines_max = r.i(3);
             const int threshold = r.i(2);
             const double min_rho = r.d(0.0);
             const double max_rho = r.d(10.0);
             const double rho_step = r.d(1.0);
             const double min_theta = r.d(0.0);
             const double max_theta = r.d(CV_PI);
             const double theta_step = r.d(CV_PI / 90);
             cv::HoughLinesPointSet(pts, d, lines_max, threshold, min_rho, max_rho, rho_step, min_theta, max_theta,
                                    theta_step);
             return {};
         }},
        {"F/cv::HoughCircles@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[double],[double],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat img = cv::Mat::zeros(48, 48, CV_8UC1);
             cv::circle(img, {24, 24}, 10, 255, 2);
             const cv::Mat& a = r.in(img);
             cv::Mat& d = r.out();
             const int method = r.i(cv::HOUGH_GRADIENT);
             const double dp = r.d(1.0);
             const double minDist = r.d(10.0);
             const double param1 = r.d(100.0);
             const double param2 = r.d(100.0);
             const int minRadius = r.i(0);
             // A maximum radius of 0 makes OpenCV take the larger image side as the limit, 48
             // here.
             const int maxRadius = r.i(0);
             cv::HoughCircles(a, d, method, dp, minDist, param1, param2, minRadius, maxRadius);
             return {};
         }},
        {"F/cv::erode@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // getStructuringElement returns a temporary, yet k is used in later statements, so
             // the Run has to keep the matrix that in() refers to.
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
             const MorphologyDefaults m = morphologyDefaults(r);
             cv::erode(a, d, k, m.anchor, m.iterations, m.borderType, m.borderValue);
             return {};
         }},
        {"F/cv::dilate@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // The cross sets 5 of the 9 cells, so diagonal neighbours do not contribute and the
             // kernel's contents matter as well as its size.
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_CROSS, {3, 3}));
             const MorphologyDefaults m = morphologyDefaults(r);
             cv::dilate(a, d, k, m.anchor, m.iterations, m.borderType, m.borderValue);
             return {};
         }},
        {"F/cv::morphologyEx@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // The operation precedes the kernel in this key. The gradient is dilation minus
             // erosion, so the default border value is replaced both ways in one call, by 0 for
             // the dilation and by 255 for the erosion of an 8-bit image.
             const int op = r.i(cv::MORPH_GRADIENT);
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
             const MorphologyDefaults m = morphologyDefaults(r);
             cv::morphologyEx(a, d, op, k, m.anchor, m.iterations, m.borderType, m.borderValue);
             return {};
         }},
    };
}

}  // namespace imgproc_conformance
