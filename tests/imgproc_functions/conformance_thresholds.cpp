// The image-processing conformance table (conformance_test.cpp): thresholds,
// pyramids, histograms, segmentation, flood fill.
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"
#include "imgproc_functions/conformancecases.hpp"

namespace imgproc_conformance {

// Gives the rows for thresholds, pyramids, histograms, segmentation and flood fill, whose lambdas
// take inputs from the Run in key order and then call OpenCV directly. Matrices, numbers and the
// flood fill's rectangle are plain values to compare, but a CLAHE object is not, so its row
// returns a Custom check that ends in this helper. The helper tests the pointer before it uses it,
// so an empty one counts as a mismatch, and then compares the clip limit and the grid exactly.
// Arrays that a function changes in place come from io(), and the call must work on the reference
// it returns.
bool sameClahe(const HArray& h, double clip, cv::Size grid) {
    const auto& p = objectOf<cv::Ptr<cv::CLAHE>>(h);
    return p && p->getClipLimit() == clip && p->getTilesGridSize() == grid;
}

std::vector<Case> thresholdCases() {
    return {
        // ---- thresholds, pyramids, histograms, segmentation, flood fill ----
        {"F/cv::threshold@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const double thresh = r.d(0.0);
             const double maxval = r.d(255.0);
             // With THRESH_OTSU the library works the level out from the histogram and ignores the
             // 0 given as thresh. The level it chose is the return value, so the row returns it
             // beside the thresholded image.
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
             // The block size must be odd and greater than 1. With C of 2, a pixel whose 5x5 mean
             // is 100 is compared with 98: 99 becomes 255 and 98 becomes 0.
             const int blockSize = r.i(5);
             const double C = r.d(2.0);
             cv::adaptiveThreshold(a, d, maxValue, adaptiveMethod, thresholdType, blockSize, C);
             return {};
         }},
        {"F/cv::pyrDown@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             // An empty size leaves the choice to the library: half of each side rounded up, so
             // 14x12 pixels give 7x6.
             const cv::Size dstsize = r.size(0, 0);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::pyrDown(a, d, dstsize, borderType);
             return {};
         }},
        {"F/cv::pyrUp@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(6, 7, 1, 1));
             cv::Mat& d = r.out();
             // An empty size means twice each side here, so 7 columns and 6 rows give 14 and 12.
             const cv::Size dstsize = r.size(0, 0);
             // pyrUp accepts no other border mode than this one.
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::pyrUp(a, d, dstsize, borderType);
             return {};
         }},
        {"F/cv::buildPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(16, 16, 1, 1));
             // The output is a list of matrices, hence outVec(). A maxlevel of 2 gives three
             // levels, counting the source: 16x16, 8x8 and 4x4.
             std::vector<cv::Mat>& d = r.outVec();
             const int maxlevel = r.i(2);
             const int borderType = r.i(cv::BORDER_DEFAULT);
             cv::buildPyramid(a, d, maxlevel, borderType);
             return {};
         }},
        {"F/cv::compareHist@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             // Histogram bins are counts, so cv::abs removes negative values. The chi-square
             // measure divides by the first histogram's bins, which makes it depend on the order
             // of the two inputs.
             const cv::Mat &a = r.in(cv::abs(f32(16, 1, 1, 1))), &b = r.in(cv::abs(f32(16, 1, 1, 2)));
             const int method = r.i(cv::HISTCMP_CHISQR);
             return {cv::compareHist(a, b, method)};
         }},
        {"F/cv::equalizeHist@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             // Taking the output inside the call is in order here: it is the only take among the
             // arguments, and the source was taken before.
             cv::equalizeHist(a, r.out());
             return {};
         }},
        {"F/cv::createCLAHE@[double],[cv::Size_<int>]#[cv::Ptr<cv::CLAHE>]",
         [](Run& r) -> Vals {
             const double clipLimit = r.d(40.0);
             const cv::Size tileGridSize = r.size(8, 8);
             // The limit and the grid are captured by value because the check outlives this
             // lambda's locals.
             return {Custom{"cv::Ptr<cv::CLAHE>",
                            [=](const HArray& h) { return sameClahe(h, clipLimit, tileGridSize); }}};
         }},
        {"F/cv::watershed@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat colour;
             // The watershed takes only 8-bit images of three channels, so the grey scene is
             // converted first.
             cv::cvtColor(scene(), colour, cv::COLOR_GRAY2BGR);
             const cv::Mat& a = r.in(colour);
             // Markers must be 32-bit integers of the image's size. Zero means undecided, and the
             // two positive seeds below start one region each.
             cv::Mat markers = cv::Mat::zeros(32, 32, CV_32SC1);
             markers.at<int>(2, 2) = 1;
             markers.at<int>(10, 10) = 2;
             cv::Mat& m = r.io(markers);
             cv::watershed(a, m);
             return {};
         }},
        {"F/cv::pyrMeanShiftFiltering@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double],[int],[cv::TermCriteria]#[void]",
         [](Run& r) -> Vals {
             // Mean shift filtering accepts only 8-bit images of three channels.
             const cv::Mat& a = r.in(u8(12, 14, 3, 1));
             cv::Mat& d = r.out();
             const double sp = r.d(3.0);
             const double sr = r.d(20.0);
             const int maxLevel = r.i(1);
             // The search at a pixel stops after 5 steps or once it moves by less than 1,
             // whichever comes first.
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::MAX_ITER + cv::TermCriteria::EPS, 5, 1);
             cv::pyrMeanShiftFiltering(a, d, sp, sr, maxLevel, tc);
             return {};
         }},
        {"F/cv::distanceTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             // Distances are measured to the nearest zero pixel. Subtracting from 255 turns pixels
             // of 255 into those zeros and pixels of 0 into 255.
             const cv::Mat& a = r.in(255 - blobs());
             cv::Mat &d = r.out(), &labels = r.out();
             const int distanceType = r.i(cv::DIST_L2);
             const int maskSize = r.i(3);
             // With this label type, zero pixels that touch form one component, and a pixel gets
             // the label of the component nearest to it.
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
             // The last integer is the result's depth in this overload, where the one with labels
             // has the label type. The parameter list in the key tells the two apart.
             const int dstType = r.i(CV_32F);
             cv::distanceTransform(a, d, distanceType, maskSize, dstType);
             return {};
         }},
        {"F/cv::floodFill@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>],[cv::Rect_<int>]Ptr,[cv::Scalar_<double>],[cv::Scalar_<double>],[int]#[int]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(blobs());
             const cv::Point seed = r.point(5, 5);
             const cv::Scalar v = r.scalar(77);
             // The library writes the filled region's bounds through a pointer, so this rectangle
             // is an output although it stands among the inputs.
             cv::Rect& rect = r.twin(cv::Rect());
             const cv::Scalar loDiff = r.scalar(0);
             const cv::Scalar upDiff = r.scalar(0);
             // The 4 asks for four-neighbour connectivity. With both differences 0, only pixels
             // equal to a neighbour already in the region join it.
             const int flags = r.i(4);
             // Without the rectangle the library fills nothing in its place.
             const int area = cv::floodFill(img, seed, v, r.count() >= 4 ? &rect : nullptr, loDiff, upDiff, flags);
             return {static_cast<long long>(area)};
         }},
        {"F/cv::floodFill@[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>],[cv::Rect_<int>]Ptr,[cv::Scalar_<double>],[cv::Scalar_<double>],[int]#[int]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(blobs());
             // The mask must be two rows and two columns larger than the image, so 26x26 serves a
             // 24x24 one. The fill marks it as well, hence io().
             cv::Mat& mask = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const cv::Point seed = r.point(5, 5);
             const cv::Scalar v = r.scalar(77);
             cv::Rect& rect = r.twin(cv::Rect());
             const cv::Scalar loDiff = r.scalar(0);
             const cv::Scalar upDiff = r.scalar(0);
             const int flags = r.i(4);
             // The mask moves the rectangle from fourth to fifth place, so the pointer is passed
             // from five inputs on.
             const int area =
                 cv::floodFill(img, mask, seed, v, r.count() >= 5 ? &rect : nullptr, loDiff, upDiff, flags);
             return {static_cast<long long>(area)};
         }},
        {"F/cv::blendLinear@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(5, 6, 3, 1)), &b = r.in(u8(5, 6, 3, 2));
             // The blend is divided by the sum of the weights, so cv::abs keeps that sum from
             // cancelling out. Pixels 100 and 200 with weights 1 and 3 give about 175.
             const cv::Mat &w1 = r.in(cv::abs(f32(5, 6, 1, 3)) / 50), &w2 = r.in(cv::abs(f32(5, 6, 1, 4)) / 50);
             cv::blendLinear(a, b, w1, w2, r.out());
             return {};
         }},
    };
}

}  // namespace imgproc_conformance
