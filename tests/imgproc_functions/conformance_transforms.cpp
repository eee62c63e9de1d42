// The image-processing conformance table (conformance_test.cpp): geometric
// transforms, integral images, accumulation.
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"
#include "imgproc_functions/conformancecases.hpp"

namespace imgproc_conformance {

// Gives the rows for geometric transforms, integral images and accumulation. A lambda takes
// images, maps and matrices from the Run in the order of its key, even where an output stands
// between inputs, and then makes the OpenCV call itself. New results go to out() matrices, the
// accumulators are io() arrays that start with content, and functions that return a matrix hand it
// back in Vals. Sizes are width by height while the matrix helpers take rows first, so a result of
// size (12, 20) matches a matrix made with 20, 12.
std::vector<Case> transformCases() {
    return {
        // ---- geometric transforms, integral images, accumulation ----
        {"F/cv::resize@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             // The image shrinks from 14 to 9 columns and grows from 12 to 17 rows. Because the
             // size is given, the library works out the zero scale factors below as 9/14 and
             // 17/12.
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
             // The comma initialiser builds a typed matrix, which the outer cv::Mat turns into a
             // plain one. The map goes from source to result, so (0, 0) lands on (1.5, -0.5);
             // without WARP_INVERSE_MAP the library inverts it before it samples.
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
             // The last row makes the divisor vary over the image, unlike an affine map. The
             // source point (10, 10) has the divisor 0.01 + 0.02 + 1 = 1.03 and lands on about
             // (11.17, 10.39).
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
             // The bounds 0 to 13 and 0 to 11 are the first and last column and row of the 12x14
             // source. The result takes the maps' extent, 10 rows and 11 columns, not the
             // source's.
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
             // With this type the first output holds whole coordinates and the second an index of
             // the fraction in steps of 1/32. The point (3.5, 2.25) becomes (3, 2) with the index
             // 8 * 32 + 16 = 272.
             const int dstmap1type = r.i(CV_16SC2);
             const bool nninterpolation = r.b(false);
             cv::convertMaps(mx, my, d1, d2, dstmap1type, nninterpolation);
             return {};
         }},
        {"F/cv::getRotationMatrix2D@[cv::Point_<float>],[double],[double]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Point2f c = r.point2f(5.5f, 4.0f);
             // The angle is in degrees. Scaled by 1.5 it gives 1.299 for the cosine and 0.75 for
             // the sine, and the last column moves the result so that the centre (5.5, 4) stays in
             // place.
             const double angle = r.d(30.0);
             const double scale = r.d(1.5);
             return {cv::getRotationMatrix2D(c, angle, scale)};
         }},
        {"F/cv::invertAffineTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The determinant is 0.9 * 1.1 + 0.1 * 0.1 = 1, so the map has an inverse: its rows
             // are 1.1, -0.1, -1.7 and 0.1, 0.9, 0.3.
             const cv::Mat& m = r.in(cv::Mat((cv::Mat_<double>(2, 3) << 0.9, 0.1, 1.5, -0.1, 1.1, -0.5)));
             cv::invertAffineTransform(m, r.out());
             return {};
         }},
        {"F/cv::getPerspectiveTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             // reshape(2) joins the two columns into one of two channels, so four rows of x and y
             // become four float points. No three of them lie on a line, which the solution needs.
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 0, 0, 10, 0, 10, 10, 0, 10)).reshape(2));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 1, 1, 11, 0, 12, 12, 0, 9)).reshape(2));
             const int solveMethod = r.i(cv::DECOMP_LU);
             return {cv::getPerspectiveTransform(a, b, solveMethod)};
         }},
        {"F/cv::getAffineTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]",
         [](Run& r) -> Vals {
             // Three pairs of points fix an affine map, as long as the points are not on one line.
             // These give the rows 1, 0.1, 1 and -0.1, 1.2, 1: (10, 0) goes to (11, 0).
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 0, 0, 10, 0, 10, 10)).reshape(2));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 1, 1, 11, 0, 12, 12)).reshape(2));
             return {cv::getAffineTransform(a, b)};
         }},
        {"F/cv::getRectSubPix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::Point_<float>],[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 1, 1));
             const cv::Size s = r.size(4, 3);
             const cv::Point2f c = r.point2f(6.3f, 5.7f);
             // The output is the fourth parameter of this function, so it is taken after the size
             // and the centre. Taking it first would break the match with the key.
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
             // The column grows as 5 times the logarithm of the radius, so the last of 16 columns
             // stands for a radius near 20. That is outside the image from its centre, and the
             // flag below fills such pixels with zeros.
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
             // The 16 columns share a radius of 8, so one column is half a pixel of radius.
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
             // Twelve columns of radius and twenty rows of angle, 18 degrees apart. The starting
             // matrix has this very size and the source's type, so the library keeps its memory;
             // another shape would be allocated anew and lose the known starting pixels.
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
             // A depth of -1 gives 32-bit integer sums for an 8-bit source. The result is one row
             // and one column larger, 6x7, with zeros in the first of both.
             const int sdepth = r.i(-1);
             cv::integral(a, d, sdepth);
             return {};
         }},
        {"F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             cv::Mat &s = r.out(), &sq = r.out();
             const int sdepth = r.i(-1);
             // The squares have a depth of their own, and -1 makes them doubles.
             const int sqdepth = r.i(-1);
             cv::integral(a, s, sq, sdepth, sqdepth);
             return {};
         }},
        {"F/cv::integral@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             // The third output holds the sums over areas turned by 45 degrees. All three are
             // taken in key order, since they could be confused otherwise.
             cv::Mat &s = r.out(), &sq = r.out(), &t = r.out();
             const int sdepth = r.i(-1);
             const int sqdepth = r.i(-1);
             cv::integral(a, s, sq, t, sdepth, sqdepth);
             return {};
         }},
        {"F/cv::accumulate@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 1, 1));
             // The accumulator must be floating point and of the image's size. It starts with
             // values, so a call that overwrote it rather than added to it would show.
             cv::Mat& acc = r.io(f32(5, 6, 1, 2));
             // This takes the mask's place in the inputs, and the direct call passes noArray() to
             // match: the whole image is added.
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
             // The two factors differ in their last argument, so using one of them twice would
             // give another result.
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
             // The weight comes before the mask in the key. The new value is 0.75 of the old plus
             // 0.25 of the image: 8 and 20 give 11.
             const double alpha = r.d(0.25);
             r.none();
             cv::accumulateWeighted(a, acc, alpha, cv::noArray());
             return {};
         }},
        {"F/cv::createHanningWindow@[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& d = r.out();
             // Both sides must be greater than 1. The window has 5 rows and 7 columns and peaks at
             // its centre, row 2 and column 3.
             const cv::Size s = r.size(7, 5);
             const int type = r.i(CV_32F);
             cv::createHanningWindow(d, s, type);
             return {};
         }},
    };
}

}  // namespace imgproc_conformance
