// Conformance of the photo module's free-function keys of inpainting,
// denoising, cloning and stylisation, each compared with the library called
// directly at every accepted input count (see common/conformance.hpp). The
// factories are beside their classes (photo_tonemap, photo_hdr).
#include <opencv2/photo.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

const std::vector<Case>& photoCases() {
    static const std::vector<Case> cases = {
        {"F/cv::inpaint@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(scene());
             cv::Mat mask = cv::Mat::zeros(32, 32, CV_8UC1);
             mask(cv::Rect(10, 10, 4, 3)) = 255;
             const cv::Mat& m = r.in(mask);
             cv::Mat& d = r.out();
             const double inpaintRadius = r.d(3.0);
             const int flags = r.i(cv::INPAINT_TELEA);
             cv::inpaint(src, m, d, inpaintRadius, flags);
             return {};
         }},
        {"F/cv::fastNlMeansDenoising@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(8, 8, 1, 1));
             cv::Mat& d = r.out();
             const float h = r.d(3.0);
             const int templateWindowSize = r.i(7);
             const int searchWindowSize = r.i(21);
             cv::fastNlMeansDenoising(src, d, h, templateWindowSize, searchWindowSize);
             return {};
         }},
        {"F/cv::fastNlMeansDenoising@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(8, 8, 1, 1));
             cv::Mat& d = r.out();
             const auto& h = r.vec<float>("float", {5.0f});
             const int templateWindowSize = r.i(7);
             const int searchWindowSize = r.i(21);
             const int normType = r.i(cv::NORM_L2);
             cv::fastNlMeansDenoising(src, d, h, templateWindowSize, searchWindowSize, normType);
             return {};
         }},
        {"F/cv::fastNlMeansDenoisingColored@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(6, 6, 3, 1));
             cv::Mat& d = r.out();
             const float h = r.d(3.0);
             const float hColor = r.d(3.0);
             const int templateWindowSize = r.i(7);
             const int searchWindowSize = r.i(21);
             cv::fastNlMeansDenoisingColored(src, d, h, hColor, templateWindowSize, searchWindowSize);
             return {};
         }},
        {"F/cv::fastNlMeansDenoisingMulti@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[float],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const auto& imgs = r.inVec({u8(8, 8, 1, 1), u8(8, 8, 1, 2), u8(8, 8, 1, 3)});
             cv::Mat& d = r.out();
             const int imgToDenoiseIndex = r.i(1);
             const int temporalWindowSize = r.i(3);
             const float h = r.d(3.0);
             const int templateWindowSize = r.i(7);
             const int searchWindowSize = r.i(21);
             cv::fastNlMeansDenoisingMulti(imgs, d, imgToDenoiseIndex, temporalWindowSize, h, templateWindowSize,
                                           searchWindowSize);
             return {};
         }},
        {"F/cv::denoise_TVL1@[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]ConstRef,[cv::Mat]Ref,[double],[int]#[void]",
         [](Run& r) -> Vals {
             const auto& obs = r.classVec<cv::Mat>("cv::Mat", {u8(10, 9, 1, 1), u8(10, 9, 1, 2)});
             cv::Mat& res = r.matRef(cv::Mat());
             const double lambda = r.d(1.0);
             const int niters = r.i(30);
             cv::denoise_TVL1(obs, res, lambda, niters);
             return {};
         }},
        {"F/cv::decolor@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(12, 12, 3, 1));
             cv::Mat &g = r.out(), &c = r.out();
             cv::decolor(src, g, c);
             return {};
         }},
        {"F/cv::illuminationChange@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(16, 16, 3, 1));
             cv::Mat mask = cv::Mat::zeros(16, 16, CV_8UC1);
             mask(cv::Rect(4, 4, 8, 8)) = 255;
             const cv::Mat& m = r.in(mask);
             cv::Mat& d = r.out();
             const float alpha = r.d(0.2);
             const float beta = r.d(0.4);
             cv::illuminationChange(src, m, d, alpha, beta);
             return {};
         }},
        {"F/cv::textureFlattening@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(16, 16, 3, 1));
             cv::Mat mask = cv::Mat::zeros(16, 16, CV_8UC1);
             mask(cv::Rect(4, 4, 8, 8)) = 255;
             const cv::Mat& m = r.in(mask);
             cv::Mat& d = r.out();
             const float low_threshold = r.d(30.0);
             const float high_threshold = r.d(45.0);
             const int kernel_size = r.i(3);
             cv::textureFlattening(src, m, d, low_threshold, high_threshold, kernel_size);
             return {};
         }},
        {"F/cv::edgePreservingFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[float],[float]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(16, 16, 3, 1));
             cv::Mat& d = r.out();
             const int flags = r.i(1);
             const float sigma_s = r.d(60.0);
             const float sigma_r = r.d(0.4);
             cv::edgePreservingFilter(src, d, flags, sigma_s, sigma_r);
             return {};
         }},
        {"F/cv::detailEnhance@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(16, 16, 3, 1));
             cv::Mat& d = r.out();
             const float sigma_s = r.d(10.0);
             const float sigma_r = r.d(0.15);
             cv::detailEnhance(src, d, sigma_s, sigma_r);
             return {};
         }},
        {"F/cv::pencilSketch@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float],[float]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(16, 16, 3, 1));
             cv::Mat &d1 = r.out(), &d2 = r.out();
             const float sigma_s = r.d(60.0);
             const float sigma_r = r.d(0.07);
             const float shade_factor = r.d(0.02);
             cv::pencilSketch(src, d1, d2, sigma_s, sigma_r, shade_factor);
             return {};
         }},
        {"F/cv::stylization@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(16, 16, 3, 1));
             cv::Mat& d = r.out();
             const float sigma_s = r.d(60.0);
             const float sigma_r = r.d(0.45);
             cv::stylization(src, d, sigma_s, sigma_r);
             return {};
         }},
        {"F/cv::fastNlMeansDenoisingMulti@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const auto& imgs = r.inVec({u8(8, 8, 1, 1), u8(8, 8, 1, 2), u8(8, 8, 1, 3)});
             cv::Mat& d = r.out();
             const int imgToDenoiseIndex = r.i(1);
             const int temporalWindowSize = r.i(3);
             const auto& h = r.vec<float>("float", {4.0f});
             const int templateWindowSize = r.i(7);
             const int searchWindowSize = r.i(21);
             const int normType = r.i(cv::NORM_L2);
             cv::fastNlMeansDenoisingMulti(imgs, d, imgToDenoiseIndex, temporalWindowSize, h, templateWindowSize,
                                           searchWindowSize, normType);
             return {};
         }},
        {"F/cv::fastNlMeansDenoisingColoredMulti@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[float],[float],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const auto& imgs = r.inVec({u8(6, 6, 3, 1), u8(6, 6, 3, 2), u8(6, 6, 3, 3)});
             cv::Mat& d = r.out();
             const int imgToDenoiseIndex = r.i(1);
             const int temporalWindowSize = r.i(3);
             const float h = r.d(3.0);
             const float hColor = r.d(3.0);
             const int templateWindowSize = r.i(7);
             const int searchWindowSize = r.i(21);
             cv::fastNlMeansDenoisingColoredMulti(imgs, d, imgToDenoiseIndex, temporalWindowSize, h, hColor,
                                                  templateWindowSize, searchWindowSize);
             return {};
         }},
        {"F/cv::colorChange@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float],[float]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(16, 16, 3, 1));
             cv::Mat mask = cv::Mat::zeros(16, 16, CV_8UC1);
             mask(cv::Rect(4, 4, 8, 8)) = 255;
             const cv::Mat& m = r.in(mask);
             cv::Mat& d = r.out();
             const float red_mul = r.d(1.0);
             const float green_mul = r.d(1.0);
             const float blue_mul = r.d(1.0);
             cv::colorChange(src, m, d, red_mul, green_mul, blue_mul);
             return {};
         }},
        {"F/cv::seamlessClone@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &src = r.in(u8(16, 16, 3, 1)), &dst = r.in(u8(32, 32, 3, 2));
             cv::Mat mask = cv::Mat::zeros(16, 16, CV_8UC1);
             mask(cv::Rect(4, 4, 8, 8)) = 255;
             const cv::Mat& m = r.in(mask);
             const cv::Point p = r.point(16, 16);
             cv::Mat& d = r.out();
             const int flags = r.i(cv::NORMAL_CLONE);
             cv::seamlessClone(src, dst, m, p, d, flags);
             return {};
         }},
    };
    return cases;
}

class FreePhotoConformance : public libtest::LibraryTest {};

TEST_F(FreePhotoConformance, KeysMatchTheLibrary) { runCases(photoCases()); }

}  // namespace QX_UNIT
}  // namespace
