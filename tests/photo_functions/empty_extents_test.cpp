// Frames without rows or columns on which the multi-frame denoisers loop
// forever, found by a structured sweep. Each case runs the library directly
// in a child process first: where it hangs the key is refused with one
// report (in a child too); where it returns or throws the key gives its
// result or its error, compared with the library's.
#include <opencv2/photo.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"
#include "common/images.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;
using namespace outcomes;

class EmptyExtents : public libtest::LibraryTest {};

// The multi-frame denoising borders each frame of its temporal window by
// reflection, half a search and half a template window wide: frames without
// rows or columns (a matrix of rows without columns is one frame of no
// columns per row) never finish bordering, with one weight or one per
// channel, either norm. Windows of one pixel border nothing; no frames and
// the coloured form (which converts its frames first) are the library's
// errors; frames with pixels its result.
TEST_F(EmptyExtents, MultiFrameDenoisingNeedsFramesWithPixels) {
    const std::string head = "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],";
    const std::string kOneWeight = "F/cv::fastNlMeansDenoisingMulti" + head + "[float],[int],[int]#[void]";
    const std::string kWeights = "F/cv::fastNlMeansDenoisingMulti" + head +
                                 "[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[int],[int],[int]#[void]";
    const std::string kColoured = "F/cv::fastNlMeansDenoisingColoredMulti" + head + "[float],[float],[int],[int]#[void]";
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const cv::Mat rowsOnly(7, 0, CV_8UC1), columnsOnly(0, 7, CV_8UC1), colourRows(7, 0, CV_8UC3);
    std::vector<cv::Mat> noRowFrames(3, columnsOnly), frames;
    for (int i = 0; i < 3; ++i) frames.push_back(filled(9, 8, CV_8UC1, i + 8));
    HostVector<float> weights("float", {3.0f});
    const HArray out = o.out(result), rows = o.in(rowsOnly), columns = o.in(columnsOnly), colour = o.in(colourRows),
                 noRowVector = o.inVec(noRowFrames), pixels = o.inVec(frames), index = i64(1), window = i64(3),
                 h = f64(3), pixel = i64(1), templ = i64(7), search = i64(21), l1 = i64(cv::NORM_L1);
    const std::vector<Case> cases = {
        {"rows without columns", kOneWeight, {&rows, &out, &index, &window},
         [&](cv::Mat& r) { cv::fastNlMeansDenoisingMulti(rowsOnly, r, 1, 3); }, End::Hangs},
        {"three frames without rows", kOneWeight, {&noRowVector, &out, &index, &window},
         [&](cv::Mat& r) { cv::fastNlMeansDenoisingMulti(noRowFrames, r, 1, 3); }, End::Hangs},
        {"rows without columns, weights per channel, L1", kWeights,
         {&rows, &out, &index, &window, &weights.container(), &templ, &search, &l1},
         [&](cv::Mat& r) { cv::fastNlMeansDenoisingMulti(rowsOnly, r, 1, 3, std::vector<float>{3.0f}, 7, 21, cv::NORM_L1); },
         End::Hangs},
        // The neighbours.
        {"rows without columns, windows of one pixel", kOneWeight, {&rows, &out, &index, &window, &h, &pixel, &pixel},
         [&](cv::Mat& r) { cv::fastNlMeansDenoisingMulti(rowsOnly, r, 1, 3, 3.0f, 1, 1); }, End::Returns},
        {"no frames", kOneWeight, {&columns, &out, &index, &window},
         [&](cv::Mat& r) { cv::fastNlMeansDenoisingMulti(columnsOnly, r, 1, 3); }, End::Throws},
        {"coloured rows without columns", kColoured, {&colour, &out, &index, &window},
         [&](cv::Mat& r) { cv::fastNlMeansDenoisingColoredMulti(colourRows, r, 1, 3); }, End::Throws},
        {"frames with pixels", kOneWeight, {&pixels, &out, &index, &window, &h, &templ, &search},
         [&](cv::Mat& r) { cv::fastNlMeansDenoisingMulti(frames, r, 1, 3, 3.0f, 7, 21); }, End::Returns},
    };
    expectLikeTheLibrary(cases, result);
    // The reason, exactly.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kOneWeight, {&noRowVector, &out, &index, &window}),
                           "InvalidArgument: the images of srcImgs have 0 rows and 7 columns: the denoising borders each one "
                           "of the temporal window by reflection, 13 pixels wide, which never ends for an image without rows "
                           "or columns");
    }));
}

}  // namespace QX_UNIT
}  // namespace
