// Conformance of the image-processing free-function keys: filters,
// derivatives, geometric transforms, thresholds, histograms, colour,
// contours and drawing, each compared with the library called directly at
// every accepted input count (see conformance.hpp).
#include <opencv2/imgproc.hpp>

#include "free_core/conformance.hpp"

namespace {

using namespace conf;

// Five integer points, one per row: (2,2), (20,3), (22,18), (10,24), (1,15). The reshape turns the
// 5x2 one-channel matrix into 5x1 with two channels, the layout the library reads as a list of
// points, without copying data. The polygon is convex and its largest coordinate is 24, so it fits
// the 26x26 canvases used by the polygon drawing cases. Changing a point can break both
// properties.
cv::Mat contour() { return cv::Mat((cv::Mat_<int>(5, 2) << 2, 2, 20, 3, 22, 18, 10, 24, 1, 15)).reshape(2); }
cv::Mat contourF() {
    cv::Mat m;
    // Only a depth is given, so the two channels survive and the result is a list of float points
    // with the same coordinates.
    contour().convertTo(m, CV_32F);
    return m;
}
// Twelve points at 30 degree steps around an ellipse centred on (20, 15) with half axes 9 and 5.
// The term 0.3 * (i % 3) moves x by 0, 0.3 or 0.6, so the points do not lie exactly on one ellipse
// and the fits have something to average. For i = 1 the point is about (28.09, 17.5). The ellipse
// fits need at least five points, so keep the count above that.
cv::Mat ellipsePoints() {
    std::vector<cv::Point2f> p;
    for (int i = 0; i < 12; ++i) {
        const double t = i * CV_PI / 6;
        p.emplace_back(static_cast<float>(20 + 9 * std::cos(t) + 0.3 * (i % 3)), static_cast<float>(15 + 5 * std::sin(t)));
    }
    // The second argument asks for a copy of the points. Without it the matrix would refer to the
    // vector's storage, which is destroyed when the function returns.
    return cv::Mat(p, true);
}
// The library reads (-1, -1) as the kernel's centre. Cases that pass this constant to the direct
// call record the same pair with r.point(-1, -1), and the two must stay equal.
const cv::Point kAnchor(-1, -1);

// The last inputs of the morphology keys, as OpenCV's defaults give them:
// the kernel's centre, one iteration, and a constant border of the value
// morphologyDefaultBorderValue() stands for.
void morphologyDefaults(Run& r) {
    r.point(-1, -1);
    r.i(1);
    r.i(cv::BORDER_CONSTANT);
    // Four DBL_MAX values are what the library's function returns. Erosion and dilation take this
    // exact scalar as a sign that pixels beyond the edge should not influence the minimum or
    // maximum, so another large number would not be equivalent.
    r.scalar(DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX);
}

// Compares a returned CLAHE object through its getters, as two separately created objects can't be
// compared by address. The null test comes first, so an empty pointer gives false instead of a
// crash. Exact comparison of the clip limit works because the value is only stored and read back,
// not computed.
bool sameClahe(const HArray& h, double clip, cv::Size grid) {
    const auto& p = objectOf<cv::Ptr<cv::CLAHE>>(h);
    return p && p->getClipLimit() == clip && p->getTilesGridSize() == grid;
}

// Each entry pairs a key with a lambda. The key names the function, its argument types after @ and
// its result type after #. The lambda records inputs and outputs on the Run in the key's order,
// calls the library with the same values, and returns the expected result, or an empty list when
// only outputs matter. Every value is therefore written twice, and both must be changed together.
// Trailing inputs that have library defaults are given those defaults, so one full direct call
// also answers for a shorter input list.
const std::vector<Case>& imgprocCases() {
    static const std::vector<Case> cases = {
        // ---- kernels, factories and smoothing ----
        {"F/cv::createLineSegmentDetector@[int],[double],[double],[double],[double],[double],[double],[int]#[cv::Ptr<cv::LineSegmentDetector>]",
         [](Run& r) -> Vals {
             // The recorded values are the library's own defaults for this factory: standard
             // refinement, the six doubles in declaration order, then 1024 bins. The same eight
             // values appear again in the predicate below.
             r.i(cv::LSD_REFINE_STD);
             for (double v : {0.8, 0.6, 2.0, 22.5, 0.0, 0.7}) r.d(v);
             r.i(1024);
             // The detector keeps its parameters to itself: compare what it finds.
             const cv::Mat img = scene();
             // An object result is described by its type name and a predicate. The predicate
             // captures the image by value, which shares the pixels by reference count, so it
             // stays usable after this lambda has returned.
             return {Custom{"cv::Ptr<cv::LineSegmentDetector>", [img](const HArray& h) {
                                cv::Mat got, want;
                                // Detects lines with the object under test, then with a detector
                                // built here from the same parameters. Equal line matrices stand
                                // in for equal settings.
                                objectOf<cv::Ptr<cv::LineSegmentDetector>>(h)->detect(img, got);
                                cv::createLineSegmentDetector(cv::LSD_REFINE_STD, 0.8, 0.6, 2.0, 22.5, 0.0, 0.7, 1024)
                                    ->detect(img, want);
                                // The explicit conversion makes the inner lambda return a plain
                                // bool, whatever type sameMat yields.
                                return bool(sameMat(got, want));
                            }}};
         }},
        {"F/cv::getGaussianKernel@[int],[double],[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             // An odd size of 7 gives a 7x1 column of weights that sum to 1. The key returns a
             // matrix, so the expected matrix goes into the returned list instead of being written
             // to an output.
             r.i(7);
             r.d(1.3);
             r.i(CV_64F);
             return {cv::getGaussianKernel(7, 1.3, CV_64F)};
         }},
        {"F/cv::getDerivKernels@[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[bool],[int]#[void]",
         [](Run& r) -> Vals {
             // Two outputs are requested in the key's order. Declarators in one declaration are
             // evaluated left to right, so kx is the first output and ky the second. Two r.out()
             // calls inside one argument list would have no such guarantee.
             cv::Mat &kx = r.out(), &ky = r.out();
             // Derivative orders 1 and 2 differ, so exchanged outputs show up. With size 5 and no
             // normalising, the first kernel is -1, -2, 0, 2, 1 and the second is 1, 0, -2, 0, 1.
             r.i(1);
             r.i(2);
             r.i(5);
             r.b(false);
             r.i(CV_32F);
             cv::getDerivKernels(kx, ky, 1, 2, 5, false, CV_32F);
             return {};
         }},
        {"F/cv::getGaborKernel@[cv::Size_<int>],[double],[double],[double],[double],[double],[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             // The recording call also returns the cv::Size, so the direct call reuses the
             // recorded value. A size is width first: 7 by 5 gives a kernel of 5 rows and 7
             // columns.
             const cv::Size s = r.size(7, 5);
             // Sigma, angle, wavelength, aspect ratio and phase, in that order. CV_PI * 0.5 is
             // written the same way in the direct call, so both sides hold the identical double.
             for (double v : {2.0, 0.5, 4.0, 0.8, CV_PI * 0.5}) r.d(v);
             r.i(CV_64F);
             return {cv::getGaborKernel(s, 2.0, 0.5, 4.0, 0.8, CV_PI * 0.5, CV_64F)};
         }},
        {"F/cv::morphologyDefaultBorderValue#[cv::Scalar_<double>]",
         [](Run&) -> Vals { return {cv::morphologyDefaultBorderValue()}; }},
        {"F/cv::getStructuringElement@[int],[cv::Size_<int>],[cv::Point_<int>]#[cv::Mat]",
         [](Run& r) -> Vals {
             r.i(cv::MORPH_ELLIPSE);
             // Width 7 and height 5 differ, so swapped dimensions would change the shape of the
             // mask. The anchor does not alter an elliptical element; it matters for the cross.
             const cv::Size s = r.size(7, 5);
             r.point(-1, -1);
             return {cv::getStructuringElement(cv::MORPH_ELLIPSE, s, kAnchor)};
         }},
        {"F/cv::medianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             // The aperture must be odd and greater than 1.
             r.i(3);
             cv::medianBlur(a, d, 3);
             return {};
         }},
        {"F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // Both sides of the kernel must be odd. Five wide and three high keeps the two
             // directions distinguishable.
             const cv::Size k = r.size(5, 3);
             r.d(1.2);
             // A vertical sigma of 0 tells the library to use the horizontal one, here 1.2 for
             // both directions.
             r.d(0.0);
             r.i(cv::BORDER_DEFAULT);
             cv::GaussianBlur(a, d, k, 1.2, 0.0, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::bilateralFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             // A positive diameter fixes the neighbourhood at 5 pixels. With zero or less the
             // library would derive it from the spatial sigma, 4.0. The filter can't work in
             // place, so source and destination have to be separate matrices.
             r.i(5);
             r.d(30.0);
             r.d(4.0);
             r.i(cv::BORDER_DEFAULT);
             cv::bilateralFilter(a, d, 5, 30.0, 4.0, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::boxFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::Size_<int>],[cv::Point_<int>],[bool],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // A depth of -1 keeps the depth of the source. With normalising on, each result is
             // the mean of 3 * 5 = 15 pixels.
             r.i(-1);
             const cv::Size k = r.size(3, 5);
             r.point(-1, -1);
             r.b(true);
             r.i(cv::BORDER_DEFAULT);
             cv::boxFilter(a, d, -1, k, kAnchor, true, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::sqrBoxFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::Size_<int>],[cv::Point_<int>],[bool],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // Squares of 8-bit values reach 255 * 255 = 65025, which would saturate in an 8-bit
             // result, so the output is float.
             r.i(CV_32F);
             const cv::Size k = r.size(3, 3);
             r.point(-1, -1);
             r.b(true);
             r.i(cv::BORDER_DEFAULT);
             cv::sqrBoxFilter(a, d, CV_32F, k, kAnchor, true, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::blur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[cv::Point_<int>],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             const cv::Size k = r.size(3, 3);
             r.point(-1, -1);
             r.i(cv::BORDER_DEFAULT);
             cv::blur(a, d, k, kAnchor, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::filter2D@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::Point_<int>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // Float output keeps fractions and values outside 0 to 255 that an 8-bit destination
             // would round and clip.
             r.i(CV_32F);
             // The kernel is an input matrix like the source, but it is recorded after the output
             // and the depth because the key lists it fourth.
             const cv::Mat& k = r.in(f32(3, 3, 1, 2));
             r.point(-1, -1);
             r.d(0.0);
             r.i(cv::BORDER_DEFAULT);
             cv::filter2D(a, d, CV_32F, k, kAnchor, 0.0, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::sepFilter2D@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             r.i(CV_32F);
             // A row of three weights and a column of five. The different lengths make exchanged
             // kernels visible, and the single declaration keeps them recorded in the order x, y.
             const cv::Mat &kx = r.in(f32(1, 3, 1, 2)), &ky = r.in(f32(5, 1, 1, 3));
             r.point(-1, -1);
             r.d(0.0);
             r.i(cv::BORDER_DEFAULT);
             cv::sepFilter2D(a, d, CV_32F, kx, ky, kAnchor, 0.0, cv::BORDER_DEFAULT);
             return {};
         }},
        // ---- derivatives, edges, corners, Hough transforms, morphology ----
        {"F/cv::Sobel@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // A 3x3 Sobel on 8-bit pixels ranges from -4 * 255 to 4 * 255, that is -1020 to 1020,
             // so a signed 16-bit result is needed to keep sign and size.
             r.i(CV_16S);
             r.i(1);
             r.i(0);
             r.i(3);
             r.d(1.0);
             r.d(0.0);
             r.i(cv::BORDER_DEFAULT);
             cv::Sobel(a, d, CV_16S, 1, 0, 3, 1.0, 0.0, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::spatialGradient@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             // This call yields both first derivatives at once, x before y, as signed 16-bit
             // matrices. The library accepts an aperture of 3 here and nothing else.
             cv::Mat &dx = r.out(), &dy = r.out();
             r.i(3);
             r.i(cv::BORDER_DEFAULT);
             cv::spatialGradient(a, dx, dy, 3, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::Scharr@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.i(CV_32F);
             // The two orders must add up to 1 for this operator. Here it is the vertical
             // derivative, where the Sobel case takes the horizontal one.
             r.i(0);
             r.i(1);
             r.d(1.0);
             r.d(0.0);
             r.i(cv::BORDER_DEFAULT);
             cv::Scharr(a, d, CV_32F, 0, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::Laplacian@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.i(CV_16S);
             // An aperture of 1 selects the plain kernel with -4 in the centre and 1 at its four
             // neighbours. Its lowest value on 8-bit pixels is -4 * 255 = -1020, hence the signed
             // 16-bit depth.
             r.i(1);
             r.d(1.0);
             r.d(0.0);
             r.i(cv::BORDER_DEFAULT);
             cv::Laplacian(a, d, CV_16S, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::Canny@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // Hysteresis thresholds: gradients above 120 start an edge, and those between 40 and
             // 120 are kept if connected to one. The final false selects the cheaper sum of
             // absolute gradients over the Euclidean length.
             r.d(40.0);
             r.d(120.0);
             r.i(3);
             r.b(false);
             cv::Canny(a, d, 40.0, 120.0, 3, false);
             return {};
         }},
        {"F/cv::Canny@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[bool]#[void]",
         [](Run& r) -> Vals {
             cv::Mat dx, dy;
             // This overload starts from ready-made gradients and requires them as signed 16-bit,
             // one channel. They are computed up front and recorded as ordinary inputs, so Sobel
             // itself is not under test here.
             cv::Sobel(scene(), dx, CV_16S, 1, 0);
             cv::Sobel(scene(), dy, CV_16S, 0, 1);
             const cv::Mat &x = r.in(dx), &y = r.in(dy);
             cv::Mat& d = r.out();
             r.d(40.0);
             r.d(120.0);
             r.b(false);
             cv::Canny(x, y, d, 40.0, 120.0, false);
             return {};
         }},
        {"F/cv::cornerMinEigenVal@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // First the neighbourhood size, then the Sobel aperture. Both are 3, so this case
             // alone would not reveal the two being exchanged; the Harris case below uses 2 and 3.
             r.i(3);
             r.i(3);
             r.i(cv::BORDER_DEFAULT);
             cv::cornerMinEigenVal(a, d, 3, 3, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::cornerHarris@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.i(2);
             r.i(3);
             // The Harris constant k: the response is the determinant minus k times the squared
             // trace of the gradient matrix.
             r.d(0.04);
             r.i(cv::BORDER_DEFAULT);
             cv::cornerHarris(a, d, 2, 3, 0.04, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::cornerEigenValsAndVecs@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             // The result has six float channels per pixel: two eigenvalues followed by the two
             // components of each eigenvector.
             cv::Mat& d = r.out();
             r.i(3);
             r.i(3);
             r.i(cv::BORDER_DEFAULT);
             cv::cornerEigenValsAndVecs(a, d, 3, 3, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::preCornerDetect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.i(3);
             r.i(cv::BORDER_DEFAULT);
             cv::preCornerDetect(a, d, 3, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::cornerSubPix@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::Size_<int>],[cv::TermCriteria]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             // Starting corners (7,7) and (15,16), one per row. They are read and then overwritten
             // with the refined positions, which is why they are recorded as in-out. The library
             // accepts a one-channel float matrix with two columns as a list of points, so no
             // reshape is needed.
             cv::Mat& corners = r.io(cv::Mat((cv::Mat_<float>(2, 2) << 7, 7, 15, 16)));
             // The window is given as half sizes: 3 means a search area of 3 * 2 + 1 = 7 pixels
             // each way. The pair (-1, -1) means there is no dead zone in the middle.
             const cv::Size win = r.size(3, 3), zero = r.size(-1, -1);
             // Refinement stops after 20 rounds or once a corner moves by less than 0.01,
             // whichever comes first.
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.01);
             cv::cornerSubPix(a, corners, win, zero, tc);
             return {};
         }},
        {"F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[cv::_InputArray]ConstRef,[int],[bool],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.i(10);
             r.d(0.01);
             r.d(2.0);
             // Records an absent mask in the mask's position; the direct call passes cv::noArray()
             // for the same slot. Leaving the line out would shift every later input by one.
             r.none();
             r.i(3);
             r.b(false);
             r.d(0.04);
             cv::goodFeaturesToTrack(a, d, 10, 0.01, 2.0, cv::noArray(), 3, false, 0.04);
             return {};
         }},
        {"F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[cv::_InputArray]ConstRef,[int],[int],[bool],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.i(10);
             r.d(0.01);
             r.d(2.0);
             r.none();
             r.i(3);
             // The gradient aperture is what sets this overload apart. Its 5 differs from the
             // block size of 3 before it, so exchanging the two would change the result.
             r.i(5);
             r.b(false);
             r.d(0.04);
             cv::goodFeaturesToTrack(a, d, 10, 0.01, 2.0, cv::noArray(), 3, 5, false, 0.04);
             return {};
         }},
        {"F/cv::HoughLines@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[double],[double],[double],[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat edges;
             // The line transforms expect an 8-bit edge image, so the scene goes through Canny
             // first. This is preparation only, and the edge map is what gets recorded.
             cv::Canny(scene(), edges, 40, 120);
             const cv::Mat& a = r.in(edges);
             cv::Mat& d = r.out();
             r.d(1.0);
             // Angle step of one degree, with a distance step of one pixel before it and a vote
             // threshold of 8 after it.
             r.d(CV_PI / 180);
             r.i(8);
             // Two zero divisors select the classical transform instead of the multi-scale one.
             // The last two doubles then limit the angle to the range 0 to pi.
             r.d(0.0);
             r.d(0.0);
             r.d(0.0);
             r.d(CV_PI);
             cv::HoughLines(a, d, 1.0, CV_PI / 180, 8, 0.0, 0.0, 0.0, CV_PI);
             return {};
         }},
        {"F/cv::HoughLinesP@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[double],[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat edges;
             cv::Canny(scene(), edges, 40, 120);
             const cv::Mat& a = r.in(edges);
             cv::Mat& d = r.out();
             r.d(1.0);
             r.d(CV_PI / 180);
             r.i(5);
             r.d(0.0);
             r.d(0.0);
             cv::setRNGSeed(7);  // the probabilistic transform draws from the library's generator
             cv::HoughLinesP(a, d, 1.0, CV_PI / 180, 5, 0.0, 0.0);
             // The direct call has advanced the generator. Seeding it again with the same number
             // puts it back at the start of the sequence, so the next transform draws the same
             // values as the one just made.
             cv::setRNGSeed(7);
             return {};
         }},
        {"F/cv::HoughLinesPointSet@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[double],[double],[double],[double],[double],[double]#[void]",
         [](Run& r) -> Vals {
             // Five points on the diagonal y = x, reshaped to a two-channel list. Their common
             // line passes through the origin with its normal at 135 degrees.
             const cv::Mat& pts = r.in(cv::Mat((cv::Mat_<float>(5, 2) << 1, 1, 2, 2, 3, 3, 4, 4, 5, 5)).reshape(2));
             cv::Mat& d = r.out();
             // At most 3 lines are returned, each needing more than 2 votes.
             r.i(3);
             r.i(2);
             // Range and step for distance, then for angle. The angle step is 2 degrees, so 135 is
             // not on the grid, but 134 is: there the point (5,5) has distance 5 * (cos 134 + sin
             // 134), about 0.12, which rounds to 0. All five points therefore vote for the same
             // cell.
             for (double v : {0.0, 10.0, 1.0, 0.0, CV_PI, CV_PI / 90}) r.d(v);
             cv::HoughLinesPointSet(pts, d, 3, 2, 0.0, 10.0, 1.0, 0.0, CV_PI, CV_PI / 90);
             return {};
         }},
        {"F/cv::HoughCircles@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[double],[double],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat img = cv::Mat::zeros(48, 48, CV_8UC1);
             // A ring of radius 10 and thickness 2 is drawn at the centre of a black 48x48 image,
             // which gives the transform a clean edge with a known centre.
             cv::circle(img, {24, 24}, 10, 255, 2);
             const cv::Mat& a = r.in(img);
             cv::Mat& d = r.out();
             r.i(cv::HOUGH_GRADIENT);
             r.d(1.0);
             // Circle centres must be at least 10 pixels apart. The next two values are the upper
             // Canny threshold and the vote threshold for centres.
             r.d(10.0);
             r.d(100.0);
             r.d(100.0);
             // Zero for the smallest and largest radius leaves the range open; the library then
             // bounds it by the image size.
             r.i(0);
             r.i(0);
             cv::HoughCircles(a, d, cv::HOUGH_GRADIENT, 1.0, 10.0, 100.0, 100.0, 0, 0);
             return {};
         }},
        {"F/cv::erode@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // The structuring element sits between the output and the common morphology inputs,
             // so it has to be recorded before morphologyDefaults adds the rest.
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
             morphologyDefaults(r);
             cv::erode(a, d, k, kAnchor, 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
             return {};
         }},
        {"F/cv::dilate@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // A cross uses only the pixel and its four direct neighbours, while the erosion case
             // uses the full 3x3 square.
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_CROSS, {3, 3}));
             morphologyDefaults(r);
             cv::dilate(a, d, k, kAnchor, 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
             return {};
         }},
        {"F/cv::morphologyEx@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // The operation code comes before the kernel in this key. The gradient is the
             // dilation minus the erosion, so both passes run in one call.
             r.i(cv::MORPH_GRADIENT);
             const cv::Mat& k = r.in(cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
             morphologyDefaults(r);
             cv::morphologyEx(a, d, cv::MORPH_GRADIENT, k, kAnchor, 1, cv::BORDER_CONSTANT,
                              cv::morphologyDefaultBorderValue());
             return {};
         }},
        // ---- geometric transforms, integral images, accumulation ----
        {"F/cv::resize@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             // A size that isn't empty takes precedence, and the two zero scale factors are worked
             // out from it. The 14 columns shrink to 9 while the 12 rows grow to 17, so both
             // directions of scaling are exercised.
             const cv::Size s = r.size(9, 17);
             r.d(0.0);
             r.d(0.0);
             r.i(cv::INTER_LINEAR);
             cv::resize(a, d, s, 0.0, 0.0, cv::INTER_LINEAR);
             return {};
         }},
        {"F/cv::warpAffine@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // The 2x3 matrix maps source to destination. As the flags don't include
             // WARP_INVERSE_MAP, the library inverts it before sampling.
             const cv::Mat& m = r.in(cv::Mat((cv::Mat_<double>(2, 3) << 0.9, 0.1, 1.5, -0.1, 1.1, -0.5)));
             const cv::Size s = r.size(14, 12);
             r.i(cv::INTER_LINEAR);
             r.i(cv::BORDER_CONSTANT);
             // Recorded as a single 0, and passed to the library as cv::Scalar(), whose four
             // components are all zero. Destination pixels with no source get this value.
             r.scalar(0);
             cv::warpAffine(a, d, m, s, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
             return {};
         }},
        {"F/cv::warpPerspective@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // The last row makes the divisor 0.001 * x + 0.002 * y + 1. At the far corner (13,
             // 11) it is 1.035, so it stays well away from zero over the whole image.
             const cv::Mat& m = r.in(cv::Mat((cv::Mat_<double>(3, 3) << 1, 0.05, 1, 0.02, 1, 0.5, 0.001, 0.002, 1)));
             const cv::Size s = r.size(14, 12);
             r.i(cv::INTER_LINEAR);
             r.i(cv::BORDER_CONSTANT);
             r.scalar(0);
             cv::warpPerspective(a, d, m, s, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
             return {};
         }},
        {"F/cv::remap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             cv::Mat& d = r.out();
             // The maps decide the size of the result, 10 rows by 11 columns, independently of the
             // 12x14 source. The limits 13 and 11 are the source's last column and last row.
             const cv::Mat &mx = r.in(filled(10, 11, CV_32FC1, 2, 0, 13)), &my = r.in(filled(10, 11, CV_32FC1, 3, 0, 11));
             r.i(cv::INTER_LINEAR);
             r.i(cv::BORDER_CONSTANT);
             r.scalar(0);
             cv::remap(a, d, mx, my, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
             return {};
         }},
        {"F/cv::convertMaps@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &mx = r.in(filled(10, 11, CV_32FC1, 2, 0, 13)), &my = r.in(filled(10, 11, CV_32FC1, 3, 0, 11));
             // The fixed-point form needs two matrices: whole coordinates in the first, and
             // indices into the interpolation table in the second. With the nearest-neighbour flag
             // false, the second one is filled as well.
             cv::Mat &d1 = r.out(), &d2 = r.out();
             r.i(CV_16SC2);
             r.b(false);
             cv::convertMaps(mx, my, d1, d2, CV_16SC2, false);
             return {};
         }},
        {"F/cv::getRotationMatrix2D@[cv::Point_<float>],[double],[double]#[cv::Mat]",
         [](Run& r) -> Vals {
             // With scale 1.5 and 30 degrees, the cosine term is about 1.299 and the sine term
             // 0.75. The first row is then 1.299, 0.75 and (1 - 1.299) * 5.5 - 0.75 * 4, about
             // -4.645. That shift keeps the centre (5.5, 4) fixed.
             const cv::Point2f c = r.point2f(5.5f, 4.0f);
             r.d(30.0);
             r.d(1.5);
             return {cv::getRotationMatrix2D(c, 30.0, 1.5)};
         }},
        {"F/cv::invertAffineTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The determinant is 0.9 * 1.1 + 0.1 * 0.1 = 1, so the inverse is easy to check by
             // hand: rows 1.1, -0.1, -1.7 and 0.1, 0.9, 0.3, up to rounding.
             const cv::Mat& m = r.in(cv::Mat((cv::Mat_<double>(2, 3) << 0.9, 0.1, 1.5, -0.1, 1.1, -0.5)));
             // Requesting the output inside the call is fine here because the input was recorded
             // in the statement before. Two recording calls in one argument list could run in
             // either order.
             cv::invertAffineTransform(m, r.out());
             return {};
         }},
        {"F/cv::getPerspectiveTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             // Exactly four float points per side are required. The first set is a square, and the
             // second moves each corner by a different amount, so the mapping is not merely
             // affine.
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 0, 0, 10, 0, 10, 10, 0, 10)).reshape(2));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 1, 1, 11, 0, 12, 12, 0, 9)).reshape(2));
             r.i(cv::DECOMP_LU);
             return {cv::getPerspectiveTransform(a, b, cv::DECOMP_LU)};
         }},
        {"F/cv::getAffineTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             // Three point pairs fix an affine map, provided the source points are not on one
             // line. These give x' = 1 + x + 0.1y and y' = 1 - 0.1x + 1.2y; for example (10, 10)
             // goes to (12, 12).
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 0, 0, 10, 0, 10, 10)).reshape(2));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 1, 1, 11, 0, 12, 12)).reshape(2));
             return {cv::getAffineTransform(a, b)};
         }},
        {"F/cv::getRectSubPix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::Point_<float>],[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             const cv::Size s = r.size(4, 3);
             // A fractional centre forces interpolation. A patch 4 wide and 3 high around (6.3,
             // 5.7) starts at 6.3 - 1.5 = 4.8 and 5.7 - 1 = 4.7, and lies wholly inside the image.
             const cv::Point2f c = r.point2f(6.3f, 5.7f);
             cv::Mat& d = r.out();
             r.i(-1);
             cv::getRectSubPix(a, s, c, d, -1);
             return {};
         }},
        {"F/cv::logPolar@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<float>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             cv::Mat& d = r.out();
             const cv::Point2f c = r.point2f(8, 8);
             r.d(5.0);
             // Without the fill flag, destination pixels whose source position lies outside the
             // image are left as they were, so the comparison would depend on old buffer contents.
             r.i(cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS);  // every pixel written
             cv::logPolar(a, d, c, 5.0, cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS);
             return {};
         }},
        {"F/cv::linearPolar@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Point_<float>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             cv::Mat& d = r.out();
             const cv::Point2f c = r.point2f(8, 8);
             r.d(8.0);
             // The fill flag matters for the same reason as in the logarithmic case: the circle of
             // radius 8 around (8, 8) reaches past the last row and column, which have index 15.
             r.i(cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS);  // every pixel written
             cv::linearPolar(a, d, c, 8.0, cv::INTER_LINEAR | cv::WARP_FILL_OUTLIERS);
             return {};
         }},
        {"F/cv::warpPolar@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[cv::Point_<float>],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             cv::Mat& d = r.out();
             // Width counts steps along the radius and height counts steps of angle: 12 radii, and
             // 20 angles of 18 degrees each.
             const cv::Size s = r.size(12, 20);
             const cv::Point2f c = r.point2f(8, 8);
             r.d(8.0);
             r.i(cv::INTER_LINEAR);
             cv::warpPolar(a, d, s, c, 8.0, cv::INTER_LINEAR);
             return {};
         }},
        {"F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             cv::Mat& d = r.out();
             // Asks for the library's default sum depth, 32-bit integer for 8-bit input. The
             // result is one row and one column larger than the source, 6x7 here, with a leading
             // row and column of zeros.
             r.i(-1);
             cv::integral(a, d, -1);
             return {};
         }},
        {"F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             // Sum first, squared sum second. Each has its own depth input, and with -1 the
             // squared sums come out as 64-bit floats.
             cv::Mat &s = r.out(), &sq = r.out();
             r.i(-1);
             r.i(-1);
             cv::integral(a, s, sq, -1, -1);
             return {};
         }},
        {"F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             // The third output holds sums over areas rotated by 45 degrees. Only two depth inputs
             // follow, because it shares the depth of the plain sum.
             cv::Mat &s = r.out(), &sq = r.out(), &t = r.out();
             r.i(-1);
             r.i(-1);
             cv::integral(a, s, sq, t, -1, -1);
             return {};
         }},
        {"F/cv::accumulate@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             // The accumulator is recorded as in-out because the library adds to what is already
             // there. It has to be floating point; its starting content is part of the expected
             // result.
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
             // The two sources are filled with different last arguments, so the product is meant
             // to be distinct from the plain square covered above.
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
             // Each accumulator value becomes 0.75 times itself plus 0.25 times the source pixel.
             // For example, 8 and a pixel of 20 give 6 + 5 = 11.
             r.d(0.25);
             r.none();
             cv::accumulateWeighted(a, acc, 0.25, cv::noArray());
             return {};
         }},
        {"F/cv::createHanningWindow@[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int]#[void]",
         [](Run& r) -> Vals {
             // This key lists its output first, so the output is requested before the size. Both
             // dimensions of the window must exceed 1, and the type must be a floating-point one.
             cv::Mat& d = r.out();
             const cv::Size s = r.size(7, 5);
             r.i(CV_32F);
             cv::createHanningWindow(d, s, CV_32F);
             return {};
         }},
        // ---- thresholds, pyramids, histograms, segmentation, flood fill ----
        {"F/cv::threshold@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // With the Otsu flag the threshold passed in is ignored, and the library computes one
             // from the histogram. The computed value is the function's result, so it is compared
             // in addition to the image.
             r.d(0.0);
             r.d(255.0);
             r.i(cv::THRESH_BINARY | cv::THRESH_OTSU);
             return {cv::threshold(a, d, 0.0, 255.0, cv::THRESH_BINARY | cv::THRESH_OTSU)};
         }},
        {"F/cv::adaptiveThreshold@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[int],[int],[int],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.d(255.0);
             r.i(cv::ADAPTIVE_THRESH_MEAN_C);
             r.i(cv::THRESH_BINARY);
             // The neighbourhood must be odd. A pixel turns 255 when it is brighter than the mean
             // of its 5x5 surroundings minus 2.
             r.i(5);
             r.d(2.0);
             cv::adaptiveThreshold(a, d, 255.0, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 5, 2.0);
             return {};
         }},
        {"F/cv::pyrDown@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             // An empty size lets the library choose: half of each side, rounded up. Twelve rows
             // and 14 columns become 6 by 7. The recorded pair (0, 0) equals the cv::Size() in the
             // direct call.
             r.size(0, 0);
             r.i(cv::BORDER_DEFAULT);
             cv::pyrDown(a, d, cv::Size(), cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::pyrUp@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(6, 7, 1, 1));
             cv::Mat& d = r.out();
             // Here the empty size means doubling, so 6 by 7 becomes 12 by 14, the reverse of the
             // previous case.
             r.size(0, 0);
             r.i(cv::BORDER_DEFAULT);
             cv::pyrUp(a, d, cv::Size(), cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::buildPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             // The result is a list of matrices, so a vector output is used. A top level of 2
             // gives three entries of 16x16, 8x8 and 4x4, the first being the source level itself.
             std::vector<cv::Mat>& d = r.outVec();
             r.i(2);
             r.i(cv::BORDER_DEFAULT);
             cv::buildPyramid(a, d, 2, cv::BORDER_DEFAULT);
             return {};
         }},
        {"F/cv::compareHist@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             // The chi-square measure divides by the bins of the first histogram, and the absolute
             // value keeps all bins non-negative, as counts would be.
             const cv::Mat &a = r.in(cv::abs(f32(16, 1, 1, 1))), &b = r.in(cv::abs(f32(16, 1, 1, 2)));
             r.i(cv::HISTCMP_CHISQR);
             return {cv::compareHist(a, b, cv::HISTCMP_CHISQR)};
         }},
        {"F/cv::equalizeHist@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::equalizeHist(a, r.out());
             return {};
         }},
        {"F/cv::createCLAHE@[double],[cv::Size_<int>]#[cv::Ptr<cv::CLAHE>]",
         [](Run& r) -> Vals {
             r.d(40.0);
             r.size(8, 8);
             // There is no direct call here. The predicate checks the two settings on the returned
             // object, and they have to match the values recorded above.
             return {Custom{"cv::Ptr<cv::CLAHE>", [](const HArray& h) { return sameClahe(h, 40.0, {8, 8}); }}};
         }},
        {"F/cv::watershed@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat colour;
             // The segmentation needs an 8-bit image with three channels, so the grey scene is
             // expanded first.
             cv::cvtColor(scene(), colour, cv::COLOR_GRAY2BGR);
             const cv::Mat& a = r.in(colour);
             // Markers must be 32-bit integers and have the size of the image. Zero means
             // undecided; the two positive numbers, set by row and column, are the seeds from
             // which regions grow. The call overwrites the matrix with region numbers and -1 on
             // boundaries, hence in-out.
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
             r.d(3.0);
             r.d(20.0);
             r.i(1);
             // The two flags occupy different bits, so adding them gives the same value as
             // combining them with a bitwise or. The limits are 5 rounds or a shift below 1.
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::MAX_ITER + cv::TermCriteria::EPS, 5, 1);
             cv::pyrMeanShiftFiltering(a, d, 3.0, 20.0, 1, tc);
             return {};
         }},
        {"F/cv::distanceTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             // The transform measures the distance to the nearest zero pixel. Subtracting from 255
             // turns 255 into 0 and 0 into 255, so distances are measured from the background to
             // the blobs.
             const cv::Mat& a = r.in(255 - blobs());
             cv::Mat &d = r.out(), &labels = r.out();
             r.i(cv::DIST_L2);
             r.i(3);
             // Each connected group of zero pixels gets one label, and every other pixel takes the
             // label of the group nearest to it.
             r.i(cv::DIST_LABEL_CCOMP);
             cv::distanceTransform(a, d, labels, cv::DIST_L2, 3, cv::DIST_LABEL_CCOMP);
             return {};
         }},
        {"F/cv::distanceTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(255 - blobs());
             cv::Mat& d = r.out();
             r.i(cv::DIST_L2);
             r.i(3);
             r.i(CV_32F);
             cv::distanceTransform(a, d, cv::DIST_L2, 3, CV_32F);
             return {};
         }},
        {"F/cv::floodFill@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>],[cv::Rect_<int>]Ptr,[cv::Scalar_<double>],[cv::Scalar_<double>],[int]#[int]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(blobs());
             const cv::Point seed = r.point(5, 5);
             const cv::Scalar v = r.scalar(77);
             // The filled area's bounding rectangle is an output passed by pointer. It is the
             // fourth input of this key, which is why the call below passes its address only from
             // a count of four upwards.
             cv::Rect& rect = r.twin(cv::Rect());
             r.scalar(0);
             r.scalar(0);
             r.i(4);
             // Without the rectangle the library fills nothing in its place.
             const int area = cv::floodFill(img, seed, v, r.count() >= 4 ? &rect : nullptr, cv::Scalar(), cv::Scalar(), 4);
             // Integer results are widened to long long, the form in which the list carries whole
             // numbers.
             return {static_cast<long long>(area)};
         }},
        {"F/cv::floodFill@[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>],[cv::Rect_<int>]Ptr,[cv::Scalar_<double>],[cv::Scalar_<double>],[int]#[int]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(blobs());
             // The mask must be two pixels larger than the image each way, so 26x26 goes with a
             // 24x24 image. All zeros means it blocks nothing at the start. The fill marks the
             // pixels it covers, so the mask is in-out too.
             cv::Mat& mask = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const cv::Point seed = r.point(5, 5);
             const cv::Scalar v = r.scalar(77);
             // The added mask makes the rectangle the fifth input here, hence the limit of five in
             // the call below, where the other overload has four.
             cv::Rect& rect = r.twin(cv::Rect());
             r.scalar(0);
             r.scalar(0);
             r.i(4);
             const int area =
                 cv::floodFill(img, mask, seed, v, r.count() >= 5 ? &rect : nullptr, cv::Scalar(), cv::Scalar(), 4);
             return {static_cast<long long>(area)};
         }},
        {"F/cv::blendLinear@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(5, 6, 3, 1)), &b = r.in(u8(5, 6, 3, 2));
             // The weights are single-channel floats. The library divides by their sum at each
             // pixel, so the absolute value keeps two weights of opposite sign from cancelling
             // out.
             const cv::Mat &w1 = r.in(cv::abs(f32(5, 6, 1, 3)) / 50), &w2 = r.in(cv::abs(f32(5, 6, 1, 4)) / 50);
             cv::blendLinear(a, b, w1, w2, r.out());
             return {};
         }},
        // ---- colour, moments, components, contours, shapes ----
        {"F/cv::cvtColor@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 3, 1));
             cv::Mat& d = r.out();
             r.i(cv::COLOR_BGR2HSV);
             // Zero output channels means the number follows from the conversion code.
             r.i(0);
             cv::cvtColor(a, d, cv::COLOR_BGR2HSV, 0);
             return {};
         }},
        {"F/cv::cvtColorTwoPlane@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             // In this layout the brightness plane has full size, 4x6, and the colour plane has
             // half of each side with two interleaved channels, 2x3. One colour pair serves a 2x2
             // block of pixels, so the sizes have to keep this ratio.
             const cv::Mat &y = r.in(u8(4, 6, 1, 1)), &uv = r.in(u8(2, 3, 2, 2));
             cv::Mat& d = r.out();
             r.i(cv::COLOR_YUV2BGR_NV12);
             cv::cvtColorTwoPlane(y, uv, d, cv::COLOR_YUV2BGR_NV12);
             return {};
         }},
        {"F/cv::demosaicing@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(6, 8, 1, 1));
             cv::Mat& d = r.out();
             // The input is a one-channel sensor mosaic, with one colour sample per pixel. The
             // library fills in the other two from neighbours and writes three channels.
             r.i(cv::COLOR_BayerBG2BGR);
             r.i(0);
             cv::demosaicing(a, d, cv::COLOR_BayerBG2BGR, 0);
             return {};
         }},
        {"F/cv::moments@[cv::_InputArray]ConstRef,[bool]#[cv::Moments]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             // False weights each pixel by its value. True would count every non-zero pixel as 1.
             r.b(false);
             return {cv::moments(a, false)};
         }},
        {"F/cv::HuMoments@[cv::Moments]ConstRef,[double]Arr7#[void]",
         [](Run& r) -> Vals {
             const cv::Moments& m = r.obj(cv::moments(blobs()));
             // The key's argument is a plain array of seven doubles, stood in for by a vector of
             // that length. The library writes seven values through the pointer, so a shorter
             // vector would be overrun.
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
             // The template is an 8 by 6 piece of the scene taken at (4, 4), so the position x =
             // 4, y = 4 is an exact match. The clone gives it its own storage instead of a view
             // into the scene. For a 32x32 scene the score map is 25 wide and 27 high.
             const cv::Mat &a = r.in(scene()), &t = r.in(scene()(cv::Rect(4, 4, 8, 6)).clone());
             cv::Mat& d = r.out();
             r.i(cv::TM_CCOEFF_NORMED);
             r.none();
             cv::matchTemplate(a, t, d, cv::TM_CCOEFF_NORMED, cv::noArray());
             return {};
         }},
        {"F/cv::connectedComponents@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat& d = r.out();
             r.i(8);
             r.i(CV_32S);
             r.i(cv::CCL_DEFAULT);
             // The returned count includes the background, which has label 0, so it is one more
             // than the number of blobs.
             return {static_cast<long long>(cv::connectedComponents(a, d, 8, CV_32S, cv::CCL_DEFAULT))};
         }},
        {"F/cv::connectedComponents@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat& d = r.out();
             r.i(8);
             r.i(CV_32S);
             return {static_cast<long long>(cv::connectedComponents(a, d, 8, CV_32S))};
         }},
        {"F/cv::connectedComponentsWithStats@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             // Outputs in the key's order: the label image, a table of box and area for each
             // label, and the centroids. The first two hold integers, the centroids doubles.
             cv::Mat &l = r.out(), &s = r.out(), &c = r.out();
             r.i(8);
             r.i(CV_32S);
             r.i(cv::CCL_DEFAULT);
             return {static_cast<long long>(cv::connectedComponentsWithStats(a, l, s, c, 8, CV_32S, cv::CCL_DEFAULT))};
         }},
        {"F/cv::connectedComponentsWithStats@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat &l = r.out(), &s = r.out(), &c = r.out();
             r.i(8);
             r.i(CV_32S);
             return {static_cast<long long>(cv::connectedComponentsWithStats(a, l, s, c, 8, CV_32S))};
         }},
        {"F/cv::findContours@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             // The number of contours is not known beforehand, so they go into a vector with one
             // point matrix each. The hierarchy is an ordinary matrix with four indices per
             // contour: next, previous, first child and parent.
             std::vector<cv::Mat>& contours = r.outVec();
             cv::Mat& hierarchy = r.out();
             r.i(cv::RETR_TREE);
             r.i(cv::CHAIN_APPROX_SIMPLE);
             r.point(0, 0);
             cv::findContours(a, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE, cv::Point());
             return {};
         }},
        {"F/cv::findContours@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             std::vector<cv::Mat>& contours = r.outVec();
             r.i(cv::RETR_LIST);
             // Keeps every boundary pixel, where the other overload's case stores only the end
             // points of straight runs. Together with the flat list mode, this exercises different
             // settings from the tree case.
             r.i(cv::CHAIN_APPROX_NONE);
             r.point(0, 0);
             cv::findContours(a, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE, cv::Point());
             return {};
         }},
        {"F/cv::approxPolyDP@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contour());
             cv::Mat& d = r.out();
             // Vertices closer than 3 pixels to the simplified outline may be dropped; true treats
             // the last point as joined to the first.
             r.d(3.0);
             r.b(true);
             cv::approxPolyDP(a, d, 3.0, true);
             return {};
         }},
        {"F/cv::arcLength@[cv::_InputArray]ConstRef,[bool]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contour());
             // Closing the curve adds the side from (1,15) back to (2,2), about 13.04 long. The
             // five sides come to about 72.34.
             r.b(true);
             return {cv::arcLength(a, true)};
         }},
        {"F/cv::boundingRect@[cv::_InputArray]ConstRef#[cv::Rect_<int>]",
         [](Run& r) -> Vals { return {cv::boundingRect(r.in(contour()))}; }},
        {"F/cv::contourArea@[cv::_InputArray]ConstRef,[bool]#[double]",
         [](Run& r) -> Vals {
             // The shoelace sum over the five points is 706, so the area is 353. With the
             // orientation flag false, the result is non-negative whichever way round the points
             // run.
             const cv::Mat& a = r.in(contourF());
             r.b(false);
             return {cv::contourArea(a, false)};
         }},
        {"F/cv::minAreaRect@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::minAreaRect(r.in(contourF()))}; }},
        {"F/cv::boxPoints@[cv::RotatedRect],[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // Centre (5, 6), size 4 by 3, turned by 30 degrees. The output is a 4x2 float matrix
             // with one corner per row.
             const cv::RotatedRect box = r.rotatedRect({5, 6}, {4, 3}, 30);
             cv::boxPoints(box, r.out());
             return {};
         }},
        {"F/cv::minEnclosingCircle@[cv::_InputArray]ConstRef,[cv::Point_<float>]Ref,[float]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             cv::Point2f& centre = r.twin(cv::Point2f());
             // The radius is a reference in the key, but it goes in as a plain number. Its new
             // value comes back through the returned list, although the key's own result type is
             // void; only the centre is tracked as a twin.
             r.d(0.0);
             float radius = 0;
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
             // The last double is a method parameter that the library takes but does not use.
             r.i(cv::CONTOURS_MATCH_I2);
             r.d(0.0);
             return {cv::matchShapes(a, b, cv::CONTOURS_MATCH_I2, 0.0)};
         }},
        {"F/cv::convexHull@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(ellipsePoints());
             cv::Mat& d = r.out();
             r.b(false);
             // True asks for the hull's points themselves. With false, the output would be indices
             // into the input, the form the next case needs.
             r.b(true);
             cv::convexHull(a, d, false, true);
             return {};
         }},
        {"F/cv::convexityDefects@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // A polygon with two dents, at (5,4) and (2,5). The hull is the square of points 0,
             // 1, 2 and 4. The dents lie 6 and 2 pixels inside its edges, and the library stores
             // these depths times 256, so 1536 and 512.
             const cv::Mat pts = cv::Mat((cv::Mat_<int>(6, 2) << 0, 0, 10, 0, 10, 10, 5, 4, 0, 10, 2, 5)).reshape(2);
             cv::Mat hull;
             // The defects call needs the hull as indices into the contour, so the last argument
             // must be false here. The hull is computed beforehand and recorded as an input.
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
             // The triangle covers the part of the square with x and y from 5 to 10, as its
             // slanted side, x + y = 20, just touches the corner (10,10). The area returned is 25.
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 5, 5, 15, 5, 5, 15)).reshape(2));
             cv::Mat& d = r.out();
             r.b(true);
             return {static_cast<double>(cv::intersectConvexConvex(a, b, d, true))};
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
             r.i(cv::DIST_L2);
             // Zero lets the library pick the method's constant. The two values of 0.01 are the
             // wanted accuracy for distance and angle. For 2D points the output is a direction
             // followed by a point on the line.
             r.d(0.0);
             r.d(0.01);
             r.d(0.01);
             cv::fitLine(a, d, cv::DIST_L2, 0.0, 0.01, 0.01);
             return {};
         }},
        {"F/cv::pointPolygonTest@[cv::_InputArray]ConstRef,[cv::Point_<float>],[bool]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             const cv::Point2f p = r.point2f(10, 10);
             // True asks for the signed distance to the outline, not just the side. The point
             // (10,10) is inside, so the value is positive: about 7.54, the distance to the side
             // from (2,2) to (20,3).
             r.b(true);
             return {cv::pointPolygonTest(a, p, true)};
         }},
        {"F/cv::rotatedRectangleIntersection@[cv::RotatedRect]ConstRef,[cv::RotatedRect]ConstRef,[cv::_OutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             // One declaration with two declarators records the unturned rectangle first and the
             // one turned by 30 degrees second. The result is a code for the kind of overlap, and
             // the corners of the overlap go to the output.
             const cv::RotatedRect a = r.rotatedRect({5, 5}, {6, 4}, 0), b = r.rotatedRect({7, 6}, {6, 4}, 30);
             return {static_cast<long long>(cv::rotatedRectangleIntersection(a, b, r.out()))};
         }},
        {"F/cv::applyColorMap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.i(cv::COLORMAP_JET);
             cv::applyColorMap(a, d, cv::COLORMAP_JET);
             return {};
         }},
        {"F/cv::applyColorMap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // A user-defined colour table needs 256 entries, one for each grey level from 0 to
             // 255. It is recorded after the output because the key lists it last.
             const cv::Mat& map = r.in(u8(256, 1, 3, 5));
             cv::applyColorMap(a, d, map);
             return {};
         }},
        {"F/cv::calcHist@[cv::_InputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[bool]#[void]",
         [](Run& r) -> Vals {
             // The library takes a list of images, so a list with one entry is recorded. The
             // vector types in this key carry the std::__1 namespace, which is how libc++ names
             // them, so the text depends on that library.
             const auto& imgs = r.inVec({u8(12, 14, 3, 1)});
             // Channels 0 and 2 make a two-dimensional histogram, so two bin counts and two range
             // pairs follow.
             const auto& channels = r.vec<int>("int", {0, 2});
             r.none();
             cv::Mat& hist = r.out();
             const auto& sizes = r.vec<int>("int", {8, 4});
             // One flat list with a lower and upper limit for each dimension. The upper limit is
             // exclusive, so 256 is needed to include the value 255. With 8 and 4 bins the widths
             // are 32 and 64: a pixel with 100 and 200 in the two channels falls into bin 3 of
             // both.
             const auto& ranges = r.vec<float>("float", {0, 256, 0, 256});
             r.b(false);
             cv::calcHist(imgs, channels, cv::noArray(), hist, sizes, ranges, false);
             return {};
         }},
        {"F/cv::calcBackProject@[cv::_InputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat img = u8(12, 14, 1, 1);
             cv::Mat h;
             // The histogram to project back is built from the same image beforehand, with 16 bins
             // of width 16. A pixel of 100 is then replaced by the count in bin 100 / 16 = 6.
             cv::calcHist(std::vector<cv::Mat>{img}, {0}, cv::noArray(), h, {16}, {0, 256});
             const auto& imgs = r.inVec({img});
             const auto& channels = r.vec<int>("int", {0});
             const cv::Mat& hist = r.in(h);
             cv::Mat& d = r.out();
             const auto& ranges = r.vec<float>("float", {0, 256});
             // A scale of 1 writes the counts as they are. The image has 12 * 14 = 168 pixels, so
             // no count can exceed the 8-bit limit of 255.
             r.d(1.0);
             cv::calcBackProject(imgs, channels, hist, d, ranges, 1.0);
             return {};
         }},
        {"F/cv::compareHist@[cv::SparseMat]ConstRef,[cv::SparseMat]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             const int sizes[] = {4, 4};
             cv::SparseMat a(2, sizes, CV_32F), b(2, sizes, CV_32F);
             // ref() creates an element that doesn't exist yet. Only (1,1) is set in both
             // histograms, so the intersection is the smaller of 2 and 1, that is 1; bins present
             // in one histogram alone add nothing.
             a.ref<float>(1, 1) = 2;
             a.ref<float>(2, 3) = 1;
             b.ref<float>(1, 1) = 1;
             b.ref<float>(0, 3) = 4;
             const cv::SparseMat &x = r.obj(a), &y = r.obj(b);
             r.i(cv::HISTCMP_INTERSECT);
             return {cv::compareHist(x, y, cv::HISTCMP_INTERSECT)};
         }},
        {"F/cv::grabCut@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Rect_<int>],[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(u8(24, 24, 3, 1));
             cv::Mat init(24, 24, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
             // The three areas are written over a mask of probable background, and the order
             // matters: the certain foreground at 9 to 11 lies inside the probable foreground at 6
             // to 15, so it has to be written later or it would be covered.
             init(cv::Rect(6, 6, 10, 10)) = cv::GC_PR_FGD;
             init(cv::Rect(0, 0, 4, 4)) = cv::GC_BGD;
             init(cv::Rect(9, 9, 3, 3)) = cv::GC_FGD;
             // Models learnt once beforehand; the key then evaluates with them (the default mode).
             cv::Mat bgdInit, fgdInit, learnt = init.clone();
             // Building the models involves random clustering, so a fixed seed makes the learnt
             // models repeatable from run to run.
             cv::setRNGSeed(31);
             // Works on a copy of the mask, so the starting mask stays as set up above. The
             // rectangle is empty because this mode takes its information from the mask; the two
             // models are filled here.
             cv::grabCut(img, learnt, cv::Rect(), bgdInit, fgdInit, 1, cv::GC_INIT_WITH_MASK);
             cv::Mat& mask = r.io(init);
             // The rectangle matters only when initialising from a rectangle. It is recorded
             // because the key requires it in this position.
             const cv::Rect box = r.rect(4, 4, 14, 14);
             // The models are in-out: evaluation continues from the learnt ones and writes the
             // updated values back, along with the refined mask.
             cv::Mat &bgd = r.io(bgdInit), &fgd = r.io(fgdInit);
             r.i(1);
             r.i(cv::GC_EVAL);
             cv::grabCut(img, mask, box, bgd, fgd, 1, cv::GC_EVAL);
             return {};
         }},
        {"F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[bool],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             r.i(10);
             r.d(0.01);
             r.d(2.0);
             // A mask of 255 everywhere allows each pixel, so this case passes a real mask where
             // the other two overloads record none. It has to match the size of the scene.
             const cv::Mat& mask = r.in(cv::Mat(32, 32, CV_8UC1, cv::Scalar(255)));
             // The second output receives the quality measure of each corner found. It follows the
             // mask in the key, so it is requested at this point and not next to the first output.
             cv::Mat& quality = r.out();
             r.i(3);
             r.i(3);
             r.b(false);
             r.d(0.04);
             cv::goodFeaturesToTrack(a, d, 10, 0.01, 2.0, mask, quality, 3, 3, false, 0.04);
             return {};
         }},
        {"F/cv::createGeneralizedHoughBallard#[cv::Ptr<cv::GeneralizedHoughBallard>]",
         [](Run&) -> Vals {
             const auto want = cv::createGeneralizedHoughBallard();
             // The reference object is captured by value, which keeps it alive for as long as the
             // predicate exists.
             return {Custom{"cv::Ptr<cv::GeneralizedHoughBallard>", [want](const HArray& h) {
                                const auto& p = objectOf<cv::Ptr<cv::GeneralizedHoughBallard>>(h);
                                // Requires a non-null pointer first, then a different object from
                                // the reference, which shows that the key made its own, and lastly
                                // equal default settings as read through the getters.
                                return p && p != want && p->getLevels() == want->getLevels() &&
                                       p->getVotesThreshold() == want->getVotesThreshold() && p->getDp() == want->getDp();
                            }}};
         }},
        {"F/cv::createGeneralizedHoughGuil#[cv::Ptr<cv::GeneralizedHoughGuil>]",
         [](Run&) -> Vals {
             const auto want = cv::createGeneralizedHoughGuil();
             return {Custom{"cv::Ptr<cv::GeneralizedHoughGuil>", [want](const HArray& h) {
                                const auto& p = objectOf<cv::Ptr<cv::GeneralizedHoughGuil>>(h);
                                // The same check as for the other variant, but through getters
                                // particular to this class. Exact comparison of doubles is right
                                // here, as both objects should carry the same untouched defaults.
                                return p && p != want && p->getLevels() == want->getLevels() &&
                                       p->getAngleThresh() == want->getAngleThresh() && p->getMaxScale() == want->getMaxScale();
                            }}};
         }},
        // ---- drawing ----
        {"F/cv::line@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             // The canvas is read and written, so drawing keys record it as in-out, starting from
             // black.
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC3));
             const cv::Point a = r.point(1, 2), b = r.point(14, 11);
             // Three different values on a three-channel canvas, so mixed-up channels would be
             // noticed.
             const cv::Scalar c = r.scalar(10, 20, 30);
             r.i(1);
             r.i(cv::LINE_8);
             // Zero fractional bits, so the coordinates are whole pixels.
             r.i(0);
             cv::line(img, a, b, c, 1, cv::LINE_8, 0);
             return {};
         }},
        {"F/cv::arrowedLine@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int],[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point a = r.point(1, 2), b = r.point(14, 11);
             const cv::Scalar c = r.scalar(200);
             r.i(1);
             r.i(8);
             r.i(0);
             // The arrow tip's length as a fraction of the line. From (1,2) to (14,11) the line is
             // about 15.8 pixels long, so the tip is about 1.6.
             r.d(0.1);
             cv::arrowedLine(img, a, b, c, 1, 8, 0, 0.1);
             return {};
         }},
        {"F/cv::rectangle@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             // Both corners belong to the outline, so it spans 11 columns and 7 rows.
             const cv::Point a = r.point(2, 3), b = r.point(12, 9);
             const cv::Scalar c = r.scalar(99);
             r.i(1);
             r.i(cv::LINE_8);
             r.i(0);
             cv::rectangle(img, a, b, c, 1, cv::LINE_8, 0);
             return {};
         }},
        {"F/cv::rectangle@[cv::_InputOutputArray]ConstRef,[cv::Rect_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             // Here the right and bottom limits are exclusive: starting at (2,3) with size 9 by 6,
             // the last column drawn is 10 and the last row 8.
             const cv::Rect box = r.rect(2, 3, 9, 6);
             const cv::Scalar c = r.scalar(99);
             r.i(1);
             r.i(cv::LINE_8);
             r.i(0);
             cv::rectangle(img, box, c, 1, cv::LINE_8, 0);
             return {};
         }},
        {"F/cv::circle@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[int],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point p = r.point(8, 7);
             // The radius is recorded between the centre and the colour. Five pixels around (8,7)
             // reach from 3 to 13 and from 2 to 12, inside the 16x16 canvas.
             r.i(5);
             const cv::Scalar c = r.scalar(150);
             r.i(1);
             r.i(cv::LINE_8);
             r.i(0);
             cv::circle(img, p, 5, c, 1, cv::LINE_8, 0);
             return {};
         }},
        {"F/cv::ellipse@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Size_<int>],[double],[double],[double],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point p = r.point(8, 7);
             // The size holds half axes. The three angles after it are the rotation, the start and
             // the end of the arc, so an open three-quarter ellipse turned by 20 degrees is drawn.
             const cv::Size axes = r.size(6, 3);
             r.d(20.0);
             r.d(0.0);
             r.d(270.0);
             const cv::Scalar c = r.scalar(150);
             r.i(1);
             r.i(cv::LINE_8);
             r.i(0);
             cv::ellipse(img, p, axes, 20.0, 0.0, 270.0, c, 1, cv::LINE_8, 0);
             return {};
         }},
        {"F/cv::ellipse@[cv::_InputOutputArray]ConstRef,[cv::RotatedRect]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             // A rotated rectangle carries full side lengths, so 10 by 6 means half axes of 5 and
             // 3, unlike the size in the other overload.
             const cv::RotatedRect box = r.rotatedRect({8, 8}, {10, 6}, 25);
             const cv::Scalar c = r.scalar(150);
             r.i(1);
             r.i(cv::LINE_8);
             cv::ellipse(img, box, c, 1, cv::LINE_8);
             return {};
         }},
        {"F/cv::drawMarker@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(32, 32, CV_8UC1));
             const cv::Point p = r.point(16, 15);
             const cv::Scalar c = r.scalar(150);
             r.i(cv::MARKER_CROSS);
             // The marker is 20 pixels long, reaching about 10 pixels to each side of (16,15),
             // which is why this canvas is 32x32.
             r.i(20);
             r.i(1);
             r.i(8);
             cv::drawMarker(img, p, c, cv::MARKER_CROSS, 20, 1, 8);
             return {};
         }},
        {"F/cv::fillConvexPoly@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             // The integer contour is needed here, since drawing functions take whole-number
             // points. It is convex, as this faster fill expects.
             const cv::Mat& pts = r.in(contour());
             const cv::Scalar c = r.scalar(150);
             r.i(cv::LINE_8);
             r.i(0);
             cv::fillConvexPoly(img, pts, c, cv::LINE_8, 0);
             return {};
         }},
        {"F/cv::fillPoly@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             // The function fills several polygons at once, so the single contour is wrapped in a
             // list.
             const auto& pts = r.inVec({contour()});
             const cv::Scalar c = r.scalar(150);
             r.i(cv::LINE_8);
             r.i(0);
             r.point(0, 0);
             cv::fillPoly(img, pts, c, cv::LINE_8, 0, cv::Point());
             return {};
         }},
        {"F/cv::polylines@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[bool],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const auto& pts = r.inVec({contour()});
             // True joins the last point to the first. It comes before the colour in this key.
             r.b(true);
             const cv::Scalar c = r.scalar(150);
             r.i(1);
             r.i(cv::LINE_8);
             r.i(0);
             cv::polylines(img, pts, true, c, 1, cv::LINE_8, 0);
             return {};
         }},
        {"F/cv::drawContours@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[cv::Scalar_<double>]ConstRef,[int],[int],[cv::_InputArray]ConstRef,[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const auto& pts = r.inVec({contour()});
             // A negative index draws all contours in the list.
             r.i(-1);
             const cv::Scalar c = r.scalar(150);
             r.i(1);
             r.i(cv::LINE_8);
             // No hierarchy is given, so the depth limit that follows has no effect; INT_MAX is
             // simply its default.
             r.none();
             r.i(INT_MAX);
             r.point(0, 0);
             cv::drawContours(img, pts, -1, c, 1, cv::LINE_8, cv::noArray(), INT_MAX, cv::Point());
             return {};
         }},
        {"F/cv::clipLine@[cv::Size_<int>],[cv::Point_<int>]Ref,[cv::Point_<int>]Ref#[bool]",
         [](Run& r) -> Vals {
             const cv::Size s = r.size(10, 8);
             // Both end points are references that the library rewrites, so each is a twin and is
             // compared afterwards. The line from (-5,3) to (20,6) sticks out on both sides of the
             // 10 by 8 area and is cut at x = 0 and x = 9, where its exact height is 3.6 and 4.68.
             cv::Point &a = r.twin(cv::Point(-5, 3)), &b = r.twin(cv::Point(20, 6));
             return {static_cast<long long>(cv::clipLine(s, a, b))};
         }},
        {"F/cv::clipLine@[cv::Rect_<int>],[cv::Point_<int>]Ref,[cv::Point_<int>]Ref#[bool]",
         [](Run& r) -> Vals {
             const cv::Rect box = r.rect(2, 2, 10, 8);
             // The same line against a rectangle that doesn't start at the origin: the allowed
             // columns are 2 to 11, so the cuts differ from those in the size overload.
             cv::Point &a = r.twin(cv::Point(-5, 3)), &b = r.twin(cv::Point(20, 6));
             return {static_cast<long long>(cv::clipLine(box, a, b))};
         }},
        {"F/cv::ellipse2Poly@[cv::Point_<int>],[cv::Size_<int>],[int],[int],[int],[int],[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Point c = r.point(10, 8);
             const cv::Size axes = r.size(6, 4);
             // Rotation 15 degrees, arc from 0 to 300, one point for every 10 degrees. That is at
             // most 31 points, and the integer version drops neighbours that round to the same
             // pixel.
             for (int v : {15, 0, 300, 10}) r.i(v);
             // The vector starts empty and is filled by the call. The type name given as text has
             // to match the element type in the key.
             std::vector<cv::Point>& pts = r.classVecTwin<cv::Point>("cv::Point_<int>", {});
             cv::ellipse2Poly(c, axes, 15, 0, 300, 10, pts);
             return {};
         }},
        {"F/cv::ellipse2Poly@[cv::Point_<double>],[cv::Size_<double>],[int],[int],[int],[int],[std::__1::vector<cv::Point_<double>, std::__1::allocator<cv::Point_<double>>>]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Point2d c = r.point2d(10.5, 8.25);
             // Fractional half axes and centre show that this overload keeps doubles throughout
             // instead of rounding to pixels.
             const cv::Size2d axes = r.size2d(6.5, 4);
             for (int v : {15, 0, 300, 10}) r.i(v);
             std::vector<cv::Point2d>& pts = r.classVecTwin<cv::Point2d>("cv::Point_<double>", {});
             cv::ellipse2Poly(c, axes, 15, 0, 300, 10, pts);
             return {};
         }},
        {"F/cv::putText@[cv::_InputOutputArray]ConstRef,[std::string]ConstRef,[cv::Point_<int>],[int],[double],[cv::Scalar_<double>],[int],[int],[bool]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(24, 64, CV_8UC1));
             // The text is recorded here and written again as a literal in the direct call; the
             // two must be the same string.
             r.s("Ab1");
             // The position is the lower left end of the text, not its top. The final false keeps
             // the image origin at the top left.
             const cv::Point p = r.point(2, 18);
             r.i(cv::FONT_HERSHEY_SIMPLEX);
             r.d(0.6);
             const cv::Scalar c = r.scalar(255);
             r.i(1);
             r.i(cv::LINE_8);
             r.b(false);
             cv::putText(img, "Ab1", p, cv::FONT_HERSHEY_SIMPLEX, 0.6, c, 1, cv::LINE_8, false);
             return {};
         }},
        {"F/cv::getFontScaleFromHeight@[int]Const,[int]Const,[int]Const#[double]",
         [](Run& r) -> Vals {
             r.i(cv::FONT_HERSHEY_PLAIN);
             // The wanted height in pixels, followed by the line thickness, which counts towards
             // that height. The result is the scale to hand to putText.
             r.i(20);
             r.i(1);
             return {cv::getFontScaleFromHeight(cv::FONT_HERSHEY_PLAIN, 20, 1)};
         }},
    };
    // The table is a function-level static, so it is built on the first call and the returned
    // reference stays valid for the rest of the program.
    return cases;
}

// An empty fixture: it adds nothing to its base class and serves to give these tests a suite name
// of their own.
class FreeImgprocConformance : public libtest::LibraryTest {};

// One test runs the complete table, so a case added to the list above is picked up without
// touching this line.
TEST_F(FreeImgprocConformance, KeysMatchTheLibrary) { runCases(imgprocCases()); }

}  // namespace
