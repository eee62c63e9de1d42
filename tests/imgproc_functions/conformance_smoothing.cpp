// The image-processing conformance table (conformance_test.cpp): kernels, factories and smoothing.
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"
#include "imgproc_functions/conformancecases.hpp"

namespace imgproc_conformance {

// Gives the rows for kernels, factories and smoothing filters: a key string with a lambda that
// makes the same OpenCV call directly. The lambda takes its inputs from the Run in the order of
// the key's parameters, then passes them to the library; results come back in the returned Vals
// or, for a void function, in the matrices taken with out(). The takes stand before the call
// because C++ does not fix the order in which call arguments are evaluated. Optional parameters
// get the library's own defaults, so the direct call still agrees with a key given fewer inputs.
std::vector<Case> smoothingCases() {
    return {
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
             // The check is returned and so runs after this lambda has ended: it captures the
             // image and the eight parameters by value, since references to these locals would
             // dangle.
             return {Custom{"cv::Ptr<cv::LineSegmentDetector>", [=](const HArray& h) {
                                cv::Mat got, want;
                                objectOf<cv::Ptr<cv::LineSegmentDetector>>(h)->detect(img, got);
                                // A second detector made from the same eight values gives the
                                // reference, so both results come from the same image and
                                // settings.
                                cv::createLineSegmentDetector(refine, scale, sigma_scale, quant, ang_th, log_eps,
                                                              density_th, n_bins)
                                    ->detect(img, want);
                                return bool(sameMat(got, want));
                            }}};
         }},
        {"F/cv::getGaussianKernel@[int],[double],[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             // The size must be odd and positive. A positive sigma is used as given; one of 0 or
             // less would be derived from the size, 0.3 * ((7 - 1) * 0.5 - 1) + 0.8 = 1.4 here.
             const int ksize = r.i(7);
             const double sigma = r.d(1.3);
             const int ktype = r.i(CV_64F);
             return {cv::getGaussianKernel(ksize, sigma, ktype)};
         }},
        {"F/cv::getDerivKernels@[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[bool],[int]#[void]",
         [](Run& r) -> Vals {
             // The outputs lead the parameter list, so they are taken first; initialisers in one
             // declaration run left to right, which puts kx before ky.
             cv::Mat &kx = r.out(), &ky = r.out();
             const int dx = r.i(1);
             // The orders differ, 1 in x and 2 in y, so exchanged orders or exchanged outputs
             // would show in the kernels.
             const int dy = r.i(2);
             const int ksize = r.i(5);
             const bool normalize = r.b(false);
             const int ktype = r.i(CV_32F);
             cv::getDerivKernels(kx, ky, dx, dy, ksize, normalize, ktype);
             return {};
         }},
        {"F/cv::getGaborKernel@[cv::Size_<int>],[double],[double],[double],[double],[double],[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             // Width comes first: the kernel has 5 rows and 7 columns, and the unequal sides would
             // show a swap.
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
             // An anchor of (-1, -1) stands for the centre, which is (3, 2) in a 7x5 element.
             const cv::Point anchor = r.point(-1, -1);
             return {cv::getStructuringElement(shape, s, anchor)};
         }},
        {"F/cv::medianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             // The aperture must be odd and greater than 1.
             const int ksize = r.i(3);
             cv::medianBlur(a, d, ksize);
             return {};
         }},
        {"F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // Both sides must be odd when given, but they may differ: this kernel is 5 wide and 3
             // high.
             const cv::Size k = r.size(5, 3);
             const double sigmaX = r.d(1.2);
             // A sigmaY of 0 makes the library use sigmaX, so both directions blur with 1.2.
             const double sigmaY = r.d(0.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::GaussianBlur(a, d, k, sigmaX, sigmaY, borderType);
             return {};
         }},
        {"F/cv::bilateralFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             // A positive diameter is used as given. With 0 or less the library would take it from
             // sigmaSpace: a radius of 4.0 * 1.5 = 6, so 13 pixels across.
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
             // A depth of -1 keeps that of the source, so the averages are rounded back to 8 bits.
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
             // Squares of 8-bit values reach 255 * 255 = 65025, too much for the source's own
             // depth, so the result is asked for in floats.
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
             // There is no depth or normalize parameter to take here: blur is the normalized box
             // filter at the source's depth.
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
             // The kernel is an input array too, but it is taken only after the depth, where the
             // key lists it.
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
             // A row of 3 coefficients filters along x and a column of 5 along y. The different
             // lengths make an exchange of the two kernels change the result.
             const cv::Mat &kx = r.in(f32(1, 3, 1, 2)), &ky = r.in(f32(5, 1, 1, 3));
             const cv::Point anchor = r.point(-1, -1);
             const double delta = r.d(0.0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::sepFilter2D(a, d, ddepth, kx, ky, anchor, delta, borderType);
             return {};
         }},
    };
}

}  // namespace imgproc_conformance
