// Conformance of the image-processing free-function keys: filters,
// derivatives, geometric transforms, thresholds, histograms, colour,
// contours and drawing, each compared with the library called directly at
// every accepted input count (see common/conformance.hpp).
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;
using conf::Case;  // the one of this file, where the suite is one unit

cv::Mat contour() { return cv::Mat((cv::Mat_<int>(5, 2) << 2, 2, 20, 3, 22, 18, 10, 24, 1, 15)).reshape(2); }
cv::Mat contourF() {
    cv::Mat m;
    contour().convertTo(m, CV_32F);
    return m;
}
cv::Mat ellipsePoints() {
    std::vector<cv::Point2f> p;
    for (int i = 0; i < 12; ++i) {
        const double t = i * CV_PI / 6;
        p.emplace_back(static_cast<float>(20 + 9 * std::cos(t) + 0.3 * (i % 3)), static_cast<float>(15 + 5 * std::sin(t)));
    }
    return cv::Mat(p, true);
}

// The last inputs of the morphology keys, as OpenCV's defaults give them:
// the kernel's centre, one iteration, and a constant border of the value
// morphologyDefaultBorderValue() stands for; handed back for the direct call.
struct MorphologyDefaults {
    cv::Point anchor;
    int iterations;
    int borderType;
    cv::Scalar borderValue;
};
MorphologyDefaults morphologyDefaults(Run& r) {
    const cv::Point anchor = r.point(-1, -1);
    const int iterations = r.i(1);
    const int borderType = r.i(cv::BORDER_CONSTANT);
    const cv::Scalar borderValue = r.scalar(DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX);
    return {anchor, iterations, borderType, borderValue};
}

bool sameClahe(const HArray& h, double clip, cv::Size grid) {
    const auto& p = objectOf<cv::Ptr<cv::CLAHE>>(h);
    return p && p->getClipLimit() == clip && p->getTilesGridSize() == grid;
}

const std::vector<Case>& imgprocCases() {
    static const std::vector<Case> cases = {
        // ---- kernels, factories and smoothing ----
        {"F/cv::createLineSegmentDetector@[int],[double],[double],[double],[double],[double],[double],[int]#[cv::Ptr<cv::LineSegmentDetector>]",
         [](Run& r) -> Vals {
             const int refine = r.i(cv::LSD_REFINE_STD);
             const double scale = r.d(0.8);
             const double sigma_scale = r.d(0.6);
             const double quant = r.d(2.0);
             const double ang_th = r.d(22.5);
             const double log_eps = r.d(0.0);
             const double density_th = r.d(0.7);
             const int n_bins = r.i(1024);
             // The detector keeps its parameters to itself: compare what it finds.
             const cv::Mat img = scene();
             return {Custom{"cv::Ptr<cv::LineSegmentDetector>", [=](const HArray& h) {
                                cv::Mat got, want;
                                objectOf<cv::Ptr<cv::LineSegmentDetector>>(h)->detect(img, got);
                                cv::createLineSegmentDetector(refine, scale, sigma_scale, quant, ang_th, log_eps,
                                                              density_th, n_bins)
                                    ->detect(img, want);
                                return bool(sameMat(got, want));
                            }}};
         }},
        {"F/cv::getGaussianKernel@[int],[double],[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             const int ksize = r.i(7);
             const double sigma = r.d(1.3);
             const int ktype = r.i(CV_64F);
             return {cv::getGaussianKernel(ksize, sigma, ktype)};
         }},
        {"F/cv::getDerivKernels@[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[bool],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat &kx = r.out(), &ky = r.out();
             const int dx = r.i(1);
             const int dy = r.i(2);
             const int ksize = r.i(5);
             const bool normalize = r.b(false);
             const int ktype = r.i(CV_32F);
             cv::getDerivKernels(kx, ky, dx, dy, ksize, normalize, ktype);
             return {};
         }},
        {"F/cv::getGaborKernel@[cv::Size_<int>],[double],[double],[double],[double],[double],[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Size s = r.size(7, 5);
             const double sigma = r.d(2.0);
             const double theta = r.d(0.5);
             const double lambd = r.d(4.0);
             const double gamma = r.d(0.8);
             const double psi = r.d(CV_PI * 0.5);
             const int ktype = r.i(CV_64F);
             return {cv::getGaborKernel(s, sigma, theta, lambd, gamma, psi, ktype)};
         }},
        {"F/cv::morphologyDefaultBorderValue#[cv::Scalar_<double>]",
         [](Run&) -> Vals { return {cv::morphologyDefaultBorderValue()}; }},
        {"F/cv::getStructuringElement@[int],[cv::Size_<int>],[cv::Point_<int>]#[cv::Mat]",
         [](Run& r) -> Vals {
             const int shape = r.i(cv::MORPH_ELLIPSE);
             const cv::Size s = r.size(7, 5);
             const cv::Point anchor = r.point(-1, -1);
             return {cv::getStructuringElement(shape, s, anchor)};
         }},
        {"F/cv::medianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             const int ksize = r.i(3);
             cv::medianBlur(a, d, ksize);
             return {};
         }},
        {"F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const cv::Size k = r.size(5, 3);
             const double sigmaX = r.d(1.2);
             const double sigmaY = r.d(0.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::GaussianBlur(a, d, k, sigmaX, sigmaY, borderType);
             return {};
         }},
        {"F/cv::bilateralFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             const int diameter = r.i(5);
             const double sigmaColor = r.d(30.0);
             const double sigmaSpace = r.d(4.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::bilateralFilter(a, d, diameter, sigmaColor, sigmaSpace, borderType);
             return {};
         }},
        {"F/cv::boxFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::Size_<int>],[cv::Point_<int>],[bool],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const int ddepth = r.i(-1);
             const cv::Size k = r.size(3, 5);
             const cv::Point anchor = r.point(-1, -1);
             const bool normalize = r.b(true);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::boxFilter(a, d, ddepth, k, anchor, normalize, borderType);
             return {};
         }},
        {"F/cv::sqrBoxFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::Size_<int>],[cv::Point_<int>],[bool],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const int ddepth = r.i(CV_32F);
             const cv::Size k = r.size(3, 3);
             const cv::Point anchor = r.point(-1, -1);
             const bool normalize = r.b(true);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::sqrBoxFilter(a, d, ddepth, k, anchor, normalize, borderType);
             return {};
         }},
        {"F/cv::blur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[cv::Point_<int>],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             const cv::Size k = r.size(3, 3);
             const cv::Point anchor = r.point(-1, -1);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::blur(a, d, k, anchor, borderType);
             return {};
         }},
        {"F/cv::filter2D@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::Point_<int>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const int ddepth = r.i(CV_32F);
             const cv::Mat& k = r.in(f32(3, 3, 1, 2));
             const cv::Point anchor = r.point(-1, -1);
             const double delta = r.d(0.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::filter2D(a, d, ddepth, k, anchor, delta, borderType);
             return {};
         }},
        {"F/cv::sepFilter2D@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const int ddepth = r.i(CV_32F);
             const cv::Mat &kx = r.in(f32(1, 3, 1, 2)), &ky = r.in(f32(5, 1, 1, 3));
             const cv::Point anchor = r.point(-1, -1);
             const double delta = r.d(0.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::sepFilter2D(a, d, ddepth, kx, ky, anchor, delta, borderType);
             return {};
         }},
        // ---- derivatives, edges, corners, Hough transforms, morphology ----
        {"F/cv::Sobel@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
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
             const cv::Mat& a = r.in(scene());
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
             const double threshold1 = r.d(40.0);
             const double threshold2 = r.d(120.0);
             const int apertureSize = r.i(3);
             const bool L2gradient = r.b(false);
             cv::Canny(a, d, threshold1, threshold2, apertureSize, L2gradient);
             return {};
         }},
        {"F/cv::Canny@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[bool]#[void]",
         [](Run& r) -> Vals {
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
             cv::Mat& corners = r.io(cv::Mat((cv::Mat_<float>(2, 2) << 7, 7, 15, 16)));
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
             cv::setRNGSeed(7);
             return {};
         }},
        {"F/cv::HoughLinesPointSet@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[double],[double],[double],[double],[double],[double]#[void]",
         [](Run& r) -> Vals {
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
             const int maxRadius = r.i(0);
             cv::HoughCircles(a, d, method, dp, minDist, param1, param2, minRadius, maxRadius);
             return {};
         }},
        {"F/cv::erode@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
             const MorphologyDefaults m = morphologyDefaults(r);
             cv::erode(a, d, k, m.anchor, m.iterations, m.borderType, m.borderValue);
             return {};
         }},
        {"F/cv::dilate@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_CROSS, {3, 3}));
             const MorphologyDefaults m = morphologyDefaults(r);
             cv::dilate(a, d, k, m.anchor, m.iterations, m.borderType, m.borderValue);
             return {};
         }},
        {"F/cv::morphologyEx@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const int op = r.i(cv::MORPH_GRADIENT);
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
             const MorphologyDefaults m = morphologyDefaults(r);
             cv::morphologyEx(a, d, op, k, m.anchor, m.iterations, m.borderType, m.borderValue);
             return {};
         }},
        // ---- geometric transforms, integral images, accumulation ----
        {"F/cv::resize@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             const cv::Size s = r.size(9, 17);
             const double fx = r.d(0.0);
             const double fy = r.d(0.0);
             const int interpolation = r.i(cv::INTER_LINEAR);
             cv::resize(a, d, s, fx, fy, interpolation);
             return {};
         }},
        {"F/cv::warpAffine@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const cv::Mat& m = r.in(cv::Mat((cv::Mat_<double>(2, 3) << 0.9, 0.1, 1.5, -0.1, 1.1, -0.5)));
             const cv::Size s = r.size(14, 12);
             const int flags = r.i(cv::INTER_LINEAR);
             const int borderMode = r.i(cv::BORDER_CONSTANT);
             const cv::Scalar borderValue = r.scalar(0);
             cv::warpAffine(a, d, m, s, flags, borderMode, borderValue);
             return {};
         }},
        {"F/cv::warpPerspective@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const cv::Mat& m = r.in(cv::Mat((cv::Mat_<double>(3, 3) << 1, 0.05, 1, 0.02, 1, 0.5, 0.001, 0.002, 1)));
             const cv::Size s = r.size(14, 12);
             const int flags = r.i(cv::INTER_LINEAR);
             const int borderMode = r.i(cv::BORDER_CONSTANT);
             const cv::Scalar borderValue = r.scalar(0);
             cv::warpPerspective(a, d, m, s, flags, borderMode, borderValue);
             return {};
         }},
        {"F/cv::remap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             const cv::Mat &mx = r.in(filled(10, 11, CV_32FC1, 2, 0, 13)), &my = r.in(filled(10, 11, CV_32FC1, 3, 0, 11));
             const int interpolation = r.i(cv::INTER_LINEAR);
             const int borderMode = r.i(cv::BORDER_CONSTANT);
             const cv::Scalar borderValue = r.scalar(0);
             cv::remap(a, d, mx, my, interpolation, borderMode, borderValue);
             return {};
         }},
        {"F/cv::convertMaps@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &mx = r.in(filled(10, 11, CV_32FC1, 2, 0, 13)), &my = r.in(filled(10, 11, CV_32FC1, 3, 0, 11));
             cv::Mat &d1 = r.out(), &d2 = r.out();
             const int dstmap1type = r.i(CV_16SC2);
             const bool nninterpolation = r.b(false);
             cv::convertMaps(mx, my, d1, d2, dstmap1type, nninterpolation);
             return {};
         }},
        {"F/cv::getRotationMatrix2D@[cv::Point_<float>],[double],[double]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Point2f c = r.point2f(5.5f, 4.0f);
             const double angle = r.d(30.0);
             const double scale = r.d(1.5);
             return {cv::getRotationMatrix2D(c, angle, scale)};
         }},
        {"F/cv::invertAffineTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& m = r.in(cv::Mat((cv::Mat_<double>(2, 3) << 0.9, 0.1, 1.5, -0.1, 1.1, -0.5)));
             cv::invertAffineTransform(m, r.out());
             return {};
         }},
        {"F/cv::getPerspectiveTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 0, 0, 10, 0, 10, 10, 0, 10)).reshape(2));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 1, 1, 11, 0, 12, 12, 0, 9)).reshape(2));
             const int solveMethod = r.i(cv::DECOMP_LU);
             return {cv::getPerspectiveTransform(a, b, solveMethod)};
         }},
        {"F/cv::getAffineTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 0, 0, 10, 0, 10, 10)).reshape(2));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 1, 1, 11, 0, 12, 12)).reshape(2));
             return {cv::getAffineTransform(a, b)};
         }},
        {"F/cv::getRectSubPix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::Point_<float>],[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             const cv::Size s = r.size(4, 3);
             const cv::Point2f c = r.point2f(6.3f, 5.7f);
             cv::Mat& d = r.out();
             const int patchType = r.i(-1);
             cv::getRectSubPix(a, s, c, d, patchType);
             return {};
         }},
        {"F/cv::logPolar@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<float>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             cv::Mat& d = r.out();
             const cv::Point2f c = r.point2f(8, 8);
             const double M = r.d(5.0);
             const int flags = r.i(cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS);  // every pixel written
             cv::logPolar(a, d, c, M, flags);
             return {};
         }},
        {"F/cv::linearPolar@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<float>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             cv::Mat& d = r.out();
             const cv::Point2f c = r.point2f(8, 8);
             const double maxRadius = r.d(8.0);
             const int flags = r.i(cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS);  // every pixel written
             cv::linearPolar(a, d, c, maxRadius, flags);
             return {};
         }},
        {"F/cv::warpPolar@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[cv::Point_<float>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             // Without WARP_FILL_OUTLIERS the pixels the map sends outside
             // the image are left as they were.
             cv::Mat& d = r.outOver(u8(20, 12, 1, 2));
             const cv::Size s = r.size(12, 20);
             const cv::Point2f c = r.point2f(8, 8);
             const double maxRadius = r.d(8.0);
             const int flags = r.i(cv::INTER_LINEAR);
             cv::warpPolar(a, d, s, c, maxRadius, flags);
             return {};
         }},
        {"F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             cv::Mat& d = r.out();
             const int sdepth = r.i(-1);
             cv::integral(a, d, sdepth);
             return {};
         }},
        {"F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             cv::Mat &s = r.out(), &sq = r.out();
             const int sdepth = r.i(-1);
             const int sqdepth = r.i(-1);
             cv::integral(a, s, sq, sdepth, sqdepth);
             return {};
         }},
        {"F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             cv::Mat &s = r.out(), &sq = r.out(), &t = r.out();
             const int sdepth = r.i(-1);
             const int sqdepth = r.i(-1);
             cv::integral(a, s, sq, t, sdepth, sqdepth);
             return {};
         }},
        {"F/cv::accumulate@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             cv::Mat& acc = r.io(f32(5, 6, 1, 2));
             r.none();
             cv::accumulate(a, acc, cv::noArray());
             return {};
         }},
        {"F/cv::accumulateSquare@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             cv::Mat& acc = r.io(f32(5, 6, 1, 2));
             r.none();
             cv::accumulateSquare(a, acc, cv::noArray());
             return {};
         }},
        {"F/cv::accumulateProduct@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(5, 6, 1, 1)), &b = r.in(u8(5, 6, 1, 3));
             cv::Mat& acc = r.io(f32(5, 6, 1, 2));
             r.none();
             cv::accumulateProduct(a, b, acc, cv::noArray());
             return {};
         }},
        {"F/cv::accumulateWeighted@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[double],[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             cv::Mat& acc = r.io(f32(5, 6, 1, 2));
             const double alpha = r.d(0.25);
             r.none();
             cv::accumulateWeighted(a, acc, alpha, cv::noArray());
             return {};
         }},
        {"F/cv::createHanningWindow@[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& d = r.out();
             const cv::Size s = r.size(7, 5);
             const int type = r.i(CV_32F);
             cv::createHanningWindow(d, s, type);
             return {};
         }},
        // ---- thresholds, pyramids, histograms, segmentation, flood fill ----
        {"F/cv::threshold@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const double thresh = r.d(0.0);
             const double maxval = r.d(255.0);
             const int type = r.i(cv::THRESH_BINARY | cv::THRESH_OTSU);
             return {cv::threshold(a, d, thresh, maxval, type)};
         }},
        {"F/cv::adaptiveThreshold@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[int],[int],[int],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const double maxValue = r.d(255.0);
             const int adaptiveMethod = r.i(cv::ADAPTIVE_THRESH_MEAN_C);
             const int thresholdType = r.i(cv::THRESH_BINARY);
             const int blockSize = r.i(5);
             const double C = r.d(2.0);
             cv::adaptiveThreshold(a, d, maxValue, adaptiveMethod, thresholdType, blockSize, C);
             return {};
         }},
        {"F/cv::pyrDown@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             const cv::Size dstsize = r.size(0, 0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::pyrDown(a, d, dstsize, borderType);
             return {};
         }},
        {"F/cv::pyrUp@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(6, 7, 1, 1));
             cv::Mat& d = r.out();
             const cv::Size dstsize = r.size(0, 0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::pyrUp(a, d, dstsize, borderType);
             return {};
         }},
        {"F/cv::buildPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             std::vector<cv::Mat>& d = r.outVec();
             const int maxlevel = r.i(2);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::buildPyramid(a, d, maxlevel, borderType);
             return {};
         }},
        {"F/cv::compareHist@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(cv::abs(f32(16, 1, 1, 1))), &b = r.in(cv::abs(f32(16, 1, 1, 2)));
             const int method = r.i(cv::HISTCMP_CHISQR);
             return {cv::compareHist(a, b, method)};
         }},
        {"F/cv::equalizeHist@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::equalizeHist(a, r.out());
             return {};
         }},
        {"F/cv::createCLAHE@[double],[cv::Size_<int>]#[cv::Ptr<cv::CLAHE>]",
         [](Run& r) -> Vals {
             const double clipLimit = r.d(40.0);
             const cv::Size tileGridSize = r.size(8, 8);
             return {Custom{"cv::Ptr<cv::CLAHE>",
                            [=](const HArray& h) { return sameClahe(h, clipLimit, tileGridSize); }}};
         }},
        {"F/cv::watershed@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat colour;
             cv::cvtColor(scene(), colour, cv::COLOR_GRAY2BGR);
             const cv::Mat& a = r.in(colour);
             cv::Mat markers = cv::Mat::zeros(32, 32, CV_32SC1);
             markers.at<int>(2, 2) = 1;
             markers.at<int>(10, 10) = 2;
             cv::Mat& m = r.io(markers);
             cv::watershed(a, m);
             return {};
         }},
        {"F/cv::pyrMeanShiftFiltering@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[cv::TermCriteria]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             const double sp = r.d(3.0);
             const double sr = r.d(20.0);
             const int maxLevel = r.i(1);
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::MAX_ITER + cv::TermCriteria::EPS, 5, 1);
             cv::pyrMeanShiftFiltering(a, d, sp, sr, maxLevel, tc);
             return {};
         }},
        {"F/cv::distanceTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(255 - blobs());
             cv::Mat &d = r.out(), &labels = r.out();
             const int distanceType = r.i(cv::DIST_L2);
             const int maskSize = r.i(3);
             const int labelType = r.i(cv::DIST_LABEL_CCOMP);
             cv::distanceTransform(a, d, labels, distanceType, maskSize, labelType);
             return {};
         }},
        {"F/cv::distanceTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(255 - blobs());
             cv::Mat& d = r.out();
             const int distanceType = r.i(cv::DIST_L2);
             const int maskSize = r.i(3);
             const int dstType = r.i(CV_32F);
             cv::distanceTransform(a, d, distanceType, maskSize, dstType);
             return {};
         }},
        {"F/cv::floodFill@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>],[cv::Rect_<int>]Ptr,[cv::Scalar_<double>],[cv::Scalar_<double>],[int]#[int]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(blobs());
             const cv::Point seed = r.point(5, 5);
             const cv::Scalar v = r.scalar(77);
             cv::Rect& rect = r.twin(cv::Rect());
             const cv::Scalar loDiff = r.scalar(0);
             const cv::Scalar upDiff = r.scalar(0);
             const int flags = r.i(4);
             // Without the rectangle the library fills nothing in its place.
             const int area = cv::floodFill(img, seed, v, r.count() >= 4 ? &rect : nullptr, loDiff, upDiff, flags);
             return {static_cast<long long>(area)};
         }},
        {"F/cv::floodFill@[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>],[cv::Rect_<int>]Ptr,[cv::Scalar_<double>],[cv::Scalar_<double>],[int]#[int]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(blobs());
             cv::Mat& mask = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const cv::Point seed = r.point(5, 5);
             const cv::Scalar v = r.scalar(77);
             cv::Rect& rect = r.twin(cv::Rect());
             const cv::Scalar loDiff = r.scalar(0);
             const cv::Scalar upDiff = r.scalar(0);
             const int flags = r.i(4);
             const int area =
                 cv::floodFill(img, mask, seed, v, r.count() >= 5 ? &rect : nullptr, loDiff, upDiff, flags);
             return {static_cast<long long>(area)};
         }},
        {"F/cv::blendLinear@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(5, 6, 3, 1)), &b = r.in(u8(5, 6, 3, 2));
             const cv::Mat &w1 = r.in(cv::abs(f32(5, 6, 1, 3)) / 50), &w2 = r.in(cv::abs(f32(5, 6, 1, 4)) / 50);
             cv::blendLinear(a, b, w1, w2, r.out());
             return {};
         }},
        // ---- colour, moments, components, contours, shapes ----
        {"F/cv::cvtColor@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 3, 1));
             cv::Mat& d = r.out();
             const int code = r.i(cv::COLOR_BGR2HSV);
             const int dstCn = r.i(0);
             cv::cvtColor(a, d, code, dstCn);
             return {};
         }},
        {"F/cv::cvtColorTwoPlane@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &y = r.in(u8(4, 6, 1, 1)), &uv = r.in(u8(2, 3, 2, 2));
             cv::Mat& d = r.out();
             const int code = r.i(cv::COLOR_YUV2BGR_NV12);
             cv::cvtColorTwoPlane(y, uv, d, code);
             return {};
         }},
        {"F/cv::demosaicing@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(6, 8, 1, 1));
             cv::Mat& d = r.out();
             const int code = r.i(cv::COLOR_BayerBG2BGR);
             const int dstCn = r.i(0);
             cv::demosaicing(a, d, code, dstCn);
             return {};
         }},
        {"F/cv::moments@[cv::_InputArray]ConstRef,[bool]#[cv::Moments]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             const bool binaryImage = r.b(false);
             return {cv::moments(a, binaryImage)};
         }},
        {"F/cv::HuMoments@[cv::Moments]ConstRef,[double]Arr7#[void]",
         [](Run& r) -> Vals {
             const cv::Moments& m = r.obj(cv::moments(blobs()));
             std::vector<double>& hu = r.vecTwin<double>("double", std::vector<double>(7, 0.0));
             cv::HuMoments(m, hu.data());
             return {};
         }},
        {"F/cv::HuMoments@[cv::Moments]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Moments& m = r.obj(cv::moments(blobs()));
             cv::HuMoments(m, r.out());
             return {};
         }},
        {"F/cv::matchTemplate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(scene()), &t = r.in(scene()(cv::Rect(4, 4, 8, 6)).clone());
             cv::Mat& d = r.out();
             const int method = r.i(cv::TM_CCOEFF_NORMED);
             r.none();
             cv::matchTemplate(a, t, d, method, cv::noArray());
             return {};
         }},
        {"F/cv::connectedComponents@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat& d = r.out();
             const int connectivity = r.i(8);
             const int ltype = r.i(CV_32S);
             const int ccltype = r.i(cv::CCL_DEFAULT);
             return {static_cast<long long>(cv::connectedComponents(a, d, connectivity, ltype, ccltype))};
         }},
        {"F/cv::connectedComponents@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat& d = r.out();
             const int connectivity = r.i(8);
             const int ltype = r.i(CV_32S);
             return {static_cast<long long>(cv::connectedComponents(a, d, connectivity, ltype))};
         }},
        {"F/cv::connectedComponentsWithStats@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat &l = r.out(), &s = r.out(), &c = r.out();
             const int connectivity = r.i(8);
             const int ltype = r.i(CV_32S);
             const int ccltype = r.i(cv::CCL_DEFAULT);
             return {static_cast<long long>(cv::connectedComponentsWithStats(a, l, s, c, connectivity, ltype,
                                                                             ccltype))};
         }},
        {"F/cv::connectedComponentsWithStats@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat &l = r.out(), &s = r.out(), &c = r.out();
             const int connectivity = r.i(8);
             const int ltype = r.i(CV_32S);
             return {static_cast<long long>(cv::connectedComponentsWithStats(a, l, s, c, connectivity, ltype))};
         }},
        {"F/cv::findContours@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             std::vector<cv::Mat>& contours = r.outVec();
             cv::Mat& hierarchy = r.out();
             const int mode = r.i(cv::RETR_TREE);
             const int method = r.i(cv::CHAIN_APPROX_SIMPLE);
             const cv::Point offset = r.point(0, 0);
             cv::findContours(a, contours, hierarchy, mode, method, offset);
             return {};
         }},
        {"F/cv::findContours@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             std::vector<cv::Mat>& contours = r.outVec();
             const int mode = r.i(cv::RETR_LIST);
             const int method = r.i(cv::CHAIN_APPROX_NONE);
             const cv::Point offset = r.point(0, 0);
             cv::findContours(a, contours, mode, method, offset);
             return {};
         }},
        {"F/cv::approxPolyDP@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contour());
             cv::Mat& d = r.out();
             const double epsilon = r.d(3.0);
             const bool closed = r.b(true);
             cv::approxPolyDP(a, d, epsilon, closed);
             return {};
         }},
        {"F/cv::arcLength@[cv::_InputArray]ConstRef,[bool]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contour());
             const bool closed = r.b(true);
             return {cv::arcLength(a, closed)};
         }},
        {"F/cv::boundingRect@[cv::_InputArray]ConstRef#[cv::Rect_<int>]",
         [](Run& r) -> Vals { return {cv::boundingRect(r.in(contour()))}; }},
        {"F/cv::contourArea@[cv::_InputArray]ConstRef,[bool]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             const bool oriented = r.b(false);
             return {cv::contourArea(a, oriented)};
         }},
        {"F/cv::minAreaRect@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::minAreaRect(r.in(contourF()))}; }},
        {"F/cv::boxPoints@[cv::RotatedRect],[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::RotatedRect box = r.rotatedRect({5, 6}, {4, 3}, 30);
             cv::boxPoints(box, r.out());
             return {};
         }},
        {"F/cv::minEnclosingCircle@[cv::_InputArray]ConstRef,[cv::Point_<float>]Ref,[float]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             cv::Point2f& centre = r.twin(cv::Point2f());
             float radius = r.d(0.0f);
             cv::minEnclosingCircle(a, centre, radius);
             return {static_cast<double>(radius)};
         }},
        {"F/cv::minEnclosingTriangle@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             return {cv::minEnclosingTriangle(a, r.out())};
         }},
        {"F/cv::matchShapes@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[double]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(contourF()), &b = r.in(ellipsePoints());
             const int method = r.i(cv::CONTOURS_MATCH_I2);
             const double parameter = r.d(0.0);
             return {cv::matchShapes(a, b, method, parameter)};
         }},
        {"F/cv::convexHull@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(ellipsePoints());
             cv::Mat& d = r.out();
             const bool clockwise = r.b(false);
             const bool returnPoints = r.b(true);
             cv::convexHull(a, d, clockwise, returnPoints);
             return {};
         }},
        {"F/cv::convexityDefects@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat pts = cv::Mat((cv::Mat_<int>(6, 2) << 0, 0, 10, 0, 10, 10, 5, 4, 0, 10, 2, 5)).reshape(2);
             cv::Mat hull;
             cv::convexHull(pts, hull, false, false);
             const cv::Mat &a = r.in(pts), &h = r.in(hull);
             cv::convexityDefects(a, h, r.out());
             return {};
         }},
        {"F/cv::isContourConvex@[cv::_InputArray]ConstRef#[bool]",
         [](Run& r) -> Vals { return {static_cast<long long>(cv::isContourConvex(r.in(contour())))}; }},
        {"F/cv::intersectConvexConvex@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool]#[float]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 0, 0, 10, 0, 10, 10, 0, 10)).reshape(2));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 5, 5, 15, 5, 5, 15)).reshape(2));
             cv::Mat& d = r.out();
             const bool handleNested = r.b(true);
             return {static_cast<double>(cv::intersectConvexConvex(a, b, d, handleNested))};
         }},
        {"F/cv::fitEllipse@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::fitEllipse(r.in(ellipsePoints()))}; }},
        {"F/cv::fitEllipseAMS@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::fitEllipseAMS(r.in(ellipsePoints()))}; }},
        {"F/cv::fitEllipseDirect@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::fitEllipseDirect(r.in(ellipsePoints()))}; }},
        {"F/cv::fitLine@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(ellipsePoints());
             cv::Mat& d = r.out();
             const int distType = r.i(cv::DIST_L2);
             const double param = r.d(0.0);
             const double reps = r.d(0.01);
             const double aeps = r.d(0.01);
             cv::fitLine(a, d, distType, param, reps, aeps);
             return {};
         }},
        {"F/cv::pointPolygonTest@[cv::_InputArray]ConstRef,[cv::Point_<float>],[bool]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             const cv::Point2f p = r.point2f(10, 10);
             const bool measureDist = r.b(true);
             return {cv::pointPolygonTest(a, p, measureDist)};
         }},
        {"F/cv::rotatedRectangleIntersection@[cv::RotatedRect]ConstRef,[cv::RotatedRect]ConstRef,[cv::_OutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             const cv::RotatedRect a = r.rotatedRect({5, 5}, {6, 4}, 0), b = r.rotatedRect({7, 6}, {6, 4}, 30);
             return {static_cast<long long>(cv::rotatedRectangleIntersection(a, b, r.out()))};
         }},
        {"F/cv::applyColorMap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int colormap = r.i(cv::COLORMAP_JET);
             cv::applyColorMap(a, d, colormap);
             return {};
         }},
        {"F/cv::applyColorMap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const cv::Mat& map = r.in(u8(256, 1, 3, 5));
             cv::applyColorMap(a, d, map);
             return {};
         }},
        {"F/cv::calcHist@[cv::_InputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[bool]#[void]",
         [](Run& r) -> Vals {
             const auto& imgs = r.inVec({u8(12, 14, 3, 1)});
             const auto& channels = r.vec<int>("int", {0, 2});
             r.none();
             cv::Mat& hist = r.out();
             const auto& sizes = r.vec<int>("int", {8, 4});
             const auto& ranges = r.vec<float>("float", {0, 256, 0, 256});
             const bool accumulate = r.b(false);
             cv::calcHist(imgs, channels, cv::noArray(), hist, sizes, ranges, accumulate);
             return {};
         }},
        {"F/cv::calcBackProject@[cv::_InputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat img = u8(12, 14, 1, 1);
             cv::Mat h;
             cv::calcHist(std::vector<cv::Mat>{img}, {0}, cv::noArray(), h, {16}, {0, 256});
             const auto& imgs = r.inVec({img});
             const auto& channels = r.vec<int>("int", {0});
             const cv::Mat& hist = r.in(h);
             cv::Mat& d = r.out();
             const auto& ranges = r.vec<float>("float", {0, 256});
             const double scale = r.d(1.0);
             cv::calcBackProject(imgs, channels, hist, d, ranges, scale);
             return {};
         }},
        {"F/cv::compareHist@[cv::SparseMat]ConstRef,[cv::SparseMat]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             const int sizes[] = {4, 4};
             cv::SparseMat a(2, sizes, CV_32F), b(2, sizes, CV_32F);
             a.ref<float>(1, 1) = 2;
             a.ref<float>(2, 3) = 1;
             b.ref<float>(1, 1) = 1;
             b.ref<float>(0, 3) = 4;
             const cv::SparseMat &x = r.obj(a), &y = r.obj(b);
             const int method = r.i(cv::HISTCMP_INTERSECT);
             return {cv::compareHist(x, y, method)};
         }},
        {"F/cv::wrapperEMD@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::Ptr<float>],[cv::_OutputArray]ConstRef#[float]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(3, 3) << 0.5, 0, 0, 0.3, 1, 0, 0.2, 0, 1)));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(2, 3) << 0.6, 0.5, 0.5, 0.4, 1, 1)));
             const int distType = r.i(cv::DIST_L2);
             r.none();
             const cv::Ptr<float>& lowerBound = r.obj(cv::Ptr<float>());
             r.none();
             return {static_cast<double>(cv::wrapperEMD(a, b, distType, cv::noArray(), lowerBound, cv::noArray()))};
         }},
        {"F/cv::grabCut@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Rect_<int>],[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(u8(24, 24, 3, 1));
             cv::Mat init(24, 24, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
             init(cv::Rect(6, 6, 10, 10)) = cv::GC_PR_FGD;
             init(cv::Rect(0, 0, 4, 4)) = cv::GC_BGD;
             init(cv::Rect(9, 9, 3, 3)) = cv::GC_FGD;
             // Models learnt once beforehand; the key then evaluates with them (the default mode).
             cv::Mat bgdInit, fgdInit, learnt = init.clone();
             cv::setRNGSeed(31);
             cv::grabCut(img, learnt, cv::Rect(), bgdInit, fgdInit, 1, cv::GC_INIT_WITH_MASK);
             cv::Mat& mask = r.io(init);
             const cv::Rect box = r.rect(4, 4, 14, 14);
             cv::Mat &bgd = r.io(bgdInit), &fgd = r.io(fgdInit);
             const int iterCount = r.i(1);
             const int mode = r.i(cv::GC_EVAL);
             cv::grabCut(img, mask, box, bgd, fgd, iterCount, mode);
             return {};
         }},
        {"F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[bool],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int maxCorners = r.i(10);
             const double qualityLevel = r.d(0.01);
             const double minDistance = r.d(2.0);
             const cv::Mat& mask = r.in(cv::Mat(32, 32, CV_8UC1, cv::Scalar(255)));
             cv::Mat& quality = r.out();
             const int blockSize = r.i(3);
             const int gradientSize = r.i(3);
             const bool useHarrisDetector = r.b(false);
             const double k = r.d(0.04);
             cv::goodFeaturesToTrack(a, d, maxCorners, qualityLevel, minDistance, mask, quality, blockSize,
                                     gradientSize, useHarrisDetector, k);
             return {};
         }},
        {"F/cv::createGeneralizedHoughBallard#[cv::Ptr<cv::GeneralizedHoughBallard>]",
         [](Run&) -> Vals {
             const auto want = cv::createGeneralizedHoughBallard();
             return {Custom{"cv::Ptr<cv::GeneralizedHoughBallard>", [want](const HArray& h) {
                                const auto& p = objectOf<cv::Ptr<cv::GeneralizedHoughBallard>>(h);
                                return p && p != want && p->getLevels() == want->getLevels() &&
                                       p->getVotesThreshold() == want->getVotesThreshold() && p->getDp() == want->getDp();
                            }}};
         }},
        {"F/cv::createGeneralizedHoughGuil#[cv::Ptr<cv::GeneralizedHoughGuil>]",
         [](Run&) -> Vals {
             const auto want = cv::createGeneralizedHoughGuil();
             return {Custom{"cv::Ptr<cv::GeneralizedHoughGuil>", [want](const HArray& h) {
                                const auto& p = objectOf<cv::Ptr<cv::GeneralizedHoughGuil>>(h);
                                return p && p != want && p->getLevels() == want->getLevels() &&
                                       p->getAngleThresh() == want->getAngleThresh() && p->getMaxScale() == want->getMaxScale();
                            }}};
         }},
        // ---- drawing ----
        {"F/cv::line@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC3));
             const cv::Point a = r.point(1, 2), b = r.point(14, 11);
             const cv::Scalar c = r.scalar(10, 20, 30);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::line(img, a, b, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::arrowedLine@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int],[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point a = r.point(1, 2), b = r.point(14, 11);
             const cv::Scalar c = r.scalar(200);
             const int thickness = r.i(1);
             const int line_type = r.i(8);
             const int shift = r.i(0);
             const double tipLength = r.d(0.1);
             cv::arrowedLine(img, a, b, c, thickness, line_type, shift, tipLength);
             return {};
         }},
        {"F/cv::rectangle@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point a = r.point(2, 3), b = r.point(12, 9);
             const cv::Scalar c = r.scalar(99);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::rectangle(img, a, b, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::rectangle@[cv::_InputOutputArray]ConstRef,[cv::Rect_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Rect box = r.rect(2, 3, 9, 6);
             const cv::Scalar c = r.scalar(99);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::rectangle(img, box, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::circle@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[int],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point p = r.point(8, 7);
             const int radius = r.i(5);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::circle(img, p, radius, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::ellipse@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Size_<int>],[double],[double],[double],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point p = r.point(8, 7);
             const cv::Size axes = r.size(6, 3);
             const double angle = r.d(20.0);
             const double startAngle = r.d(0.0);
             const double endAngle = r.d(270.0);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::ellipse(img, p, axes, angle, startAngle, endAngle, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::ellipse@[cv::_InputOutputArray]ConstRef,[cv::RotatedRect]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::RotatedRect box = r.rotatedRect({8, 8}, {10, 6}, 25);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             cv::ellipse(img, box, c, thickness, lineType);
             return {};
         }},
        {"F/cv::drawMarker@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(32, 32, CV_8UC1));
             const cv::Point p = r.point(16, 15);
             const cv::Scalar c = r.scalar(150);
             const int markerType = r.i(cv::MARKER_CROSS);
             const int markerSize = r.i(20);
             const int thickness = r.i(1);
             const int line_type = r.i(8);
             cv::drawMarker(img, p, c, markerType, markerSize, thickness, line_type);
             return {};
         }},
        {"F/cv::fillConvexPoly@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const cv::Mat& pts = r.in(contour());
             const cv::Scalar c = r.scalar(150);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::fillConvexPoly(img, pts, c, lineType, shift);
             return {};
         }},
        {"F/cv::fillPoly@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const auto& pts = r.inVec({contour()});
             const cv::Scalar c = r.scalar(150);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             const cv::Point offset = r.point(0, 0);
             cv::fillPoly(img, pts, c, lineType, shift, offset);
             return {};
         }},
        {"F/cv::polylines@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[bool],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const auto& pts = r.inVec({contour()});
             const bool isClosed = r.b(true);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::polylines(img, pts, isClosed, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::drawContours@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[cv::Scalar_<double>]ConstRef,[int],[int],[cv::_InputArray]ConstRef,[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const auto& pts = r.inVec({contour()});
             const int contourIdx = r.i(-1);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             r.none();
             const int maxLevel = r.i(INT_MAX);
             const cv::Point offset = r.point(0, 0);
             cv::drawContours(img, pts, contourIdx, c, thickness, lineType, cv::noArray(), maxLevel, offset);
             return {};
         }},
        {"F/cv::clipLine@[cv::Size_<int>],[cv::Point_<int>]Ref,[cv::Point_<int>]Ref#[bool]",
         [](Run& r) -> Vals {
             const cv::Size s = r.size(10, 8);
             cv::Point &a = r.twin(cv::Point(-5, 3)), &b = r.twin(cv::Point(20, 6));
             return {static_cast<long long>(cv::clipLine(s, a, b))};
         }},
        {"F/cv::clipLine@[cv::Rect_<int>],[cv::Point_<int>]Ref,[cv::Point_<int>]Ref#[bool]",
         [](Run& r) -> Vals {
             const cv::Rect box = r.rect(2, 2, 10, 8);
             cv::Point &a = r.twin(cv::Point(-5, 3)), &b = r.twin(cv::Point(20, 6));
             return {static_cast<long long>(cv::clipLine(box, a, b))};
         }},
        {"F/cv::ellipse2Poly@[cv::Point_<int>],[cv::Size_<int>],[int],[int],[int],[int],[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Point c = r.point(10, 8);
             const cv::Size axes = r.size(6, 4);
             const int angle = r.i(15);
             const int arcStart = r.i(0);
             const int arcEnd = r.i(300);
             const int delta = r.i(10);
             std::vector<cv::Point>& pts = r.classVecTwin<cv::Point>("cv::Point_<int>", {});
             cv::ellipse2Poly(c, axes, angle, arcStart, arcEnd, delta, pts);
             return {};
         }},
        {"F/cv::ellipse2Poly@[cv::Point_<double>],[cv::Size_<double>],[int],[int],[int],[int],[std::__1::vector<cv::Point_<double>, std::__1::allocator<cv::Point_<double>>>]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Point2d c = r.point2d(10.5, 8.25);
             const cv::Size2d axes = r.size2d(6.5, 4);
             const int angle = r.i(15);
             const int arcStart = r.i(0);
             const int arcEnd = r.i(300);
             const int delta = r.i(10);
             std::vector<cv::Point2d>& pts = r.classVecTwin<cv::Point2d>("cv::Point_<double>", {});
             cv::ellipse2Poly(c, axes, angle, arcStart, arcEnd, delta, pts);
             return {};
         }},
        {"F/cv::putText@[cv::_InputOutputArray]ConstRef,[std::string]ConstRef,[cv::Point_<int>],[int],[double],[cv::Scalar_<double>],[int],[int],[bool]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(24, 64, CV_8UC1));
             const std::string text = r.s("Ab1");
             const cv::Point p = r.point(2, 18);
             const int fontFace = r.i(cv::FONT_HERSHEY_SIMPLEX);
             const double fontScale = r.d(0.6);
             const cv::Scalar c = r.scalar(255);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const bool bottomLeftOrigin = r.b(false);
             cv::putText(img, text, p, fontFace, fontScale, c, thickness, lineType, bottomLeftOrigin);
             return {};
         }},
        {"F/cv::getFontScaleFromHeight@[int]Const,[int]Const,[int]Const#[double]",
         [](Run& r) -> Vals {
             const int fontFace = r.i(cv::FONT_HERSHEY_PLAIN);
             const int pixelHeight = r.i(20);
             const int thickness = r.i(1);
             return {cv::getFontScaleFromHeight(fontFace, pixelHeight, thickness)};
         }},
    };
    return cases;
}

class FreeImgprocConformance : public libtest::LibraryTest {};

TEST_F(FreeImgprocConformance, KeysMatchTheLibrary) { runCases(imgprocCases()); }

}  // namespace QX_UNIT
}  // namespace
