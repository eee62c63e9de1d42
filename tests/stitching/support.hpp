// Helpers of the stitching suite: synthetic overlapping images, the stitcher
// and pointer handles the tests make through the library, and the keys of the
// shared-pointer and adaptor classes.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/stitching.hpp>

#include "common/algorithms.hpp"
#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/hostarrays.hpp"
#include "common/pointers.hpp"

namespace stitchtest {

using namespace algotest;
using hostarrays::arrayLength;
using hostarrays::deleteArray;
using hostarrays::newArray;
using hostarrays::vectorOf;
using libtest::LibraryTest;

inline constexpr std::uint32_t kStitcher = classid::of<cv::Stitcher>, kStitcherPtr = classid::of<cv::Ptr<cv::Stitcher>>,
                               kStitcherAdaptor = classid::of<BasePtr<cv::Stitcher>>, kUMat = classid::of<cv::UMat>,
                               kCameraParams = classid::of<cv::detail::CameraParams>,
                               kBlender = classid::of<cv::detail::Blender>,
                               kSeamFinder = classid::of<cv::detail::SeamFinder>;

// A textured scene and two views of it that overlap by about a third, small
// enough for a fast stitch and rich enough for the feature finder.
inline cv::Mat scene(int seed = 3, int width = 320, int height = 160) {
    cv::Mat m(height, width, CV_8UC3);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(m, m, cv::Size(7, 7), 2);
    for (int i = 0; i < width * height / 1500; ++i)
        cv::circle(m, cv::Point(rng.uniform(0, width), rng.uniform(0, height)), rng.uniform(4, 16),
                   cv::Scalar(rng.uniform(0, 255), rng.uniform(0, 255), rng.uniform(0, 255)), -1);
    return m;
}
inline std::vector<cv::Mat> views(int seed = 3) {
    const cv::Mat s = scene(seed);
    return {s(cv::Rect(0, 0, 200, s.rows)).clone(), s(cv::Rect(s.cols - 200, 0, 200, s.rows)).clone()};
}

// Bit-for-bit equality of two matrices (NaNs included), of two device
// matrices' contents and of two floats.
inline bool sameBits(const cv::Mat& a, const cv::Mat& b) { return checks::sameMat(a, b); }
inline bool sameBits(const cv::UMat& a, const cv::UMat& b) { return sameBits(a.getMat(cv::ACCESS_READ), b.getMat(cv::ACCESS_READ)); }
using checks::sameBits;

using pointers::basePtrKey;
using pointers::ptrOf;
inline std::string fromHolderKey(const std::string& cls) {
    return "A/cv::Ptr<" + cls + ">@[std::__1::shared_ptr<" + cls + ">]ConstRef";
}
inline bool isEmptyPtr(const std::string& cls, const HArray& p) {
    return intOf(call("MF/" + ptrOf(cls) + "/empty#[bool]", {&p})) == 1;
}

// A stitcher made by the factory: the owning pointer handle and the borrowed
// stitcher handle from the adaptor.
struct Factory {
    HArray ptr, stitcher;
    explicit Factory(long long mode = 0) {
        HArray m = i64(mode);
        ptr = one(call("MF/static/cv::Stitcher/create@[cv::Stitcher::Mode]#[cv::Ptr<cv::Stitcher>]", {&m}));
        stitcher = one(call(basePtrKey("cv::Stitcher"), {&ptr}));
    }
    ~Factory() { release(ptrOf("cv::Stitcher"), ptr); }
    cv::Stitcher& object() const { return objectOf<cv::Stitcher>(stitcher); }
};

// Stitcher method keys.
inline std::string stitcherKey(const std::string& rest) { return "MF/cv::Stitcher/" + rest; }
inline const std::string kEstimate =
    stitcherKey("estimateTransform@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kSetTransform3 = stitcherKey(
    "setTransform@[cv::_InputArray]ConstRef,[std::__1::vector<cv::detail::CameraParams, "
    "std::__1::allocator<cv::detail::CameraParams>>]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef"
    "#[cv::Stitcher::Status]");
inline const std::string kSetTransform2 = stitcherKey(
    "setTransform@[cv::_InputArray]ConstRef,[std::__1::vector<cv::detail::CameraParams, "
    "std::__1::allocator<cv::detail::CameraParams>>]ConstRef#[cv::Stitcher::Status]");
inline const std::string kCompose = stitcherKey("composePanorama@[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kComposeImages =
    stitcherKey("composePanorama@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kStitch = stitcherKey("stitch@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kStitchMasks = stitcherKey(
    "stitch@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Stitcher::Status]");
inline const std::string kCameras = stitcherKey(
    "cameras#[std::__1::vector<cv::detail::CameraParams, std::__1::allocator<cv::detail::CameraParams>>]");
inline const std::string kComponent = stitcherKey("component#[std::__1::vector<int, std::__1::allocator<int>>]");

// The stitcher's eight component slots, in the order of its header: the name
// its setter carries and the class of the component.
inline const std::vector<std::pair<std::string, std::string>> kSlots = {
    {"FeaturesFinder", "cv::Feature2D"}, {"FeaturesMatcher", "cv::detail::FeaturesMatcher"},
    {"BundleAdjuster", "cv::detail::BundleAdjusterBase"}, {"Estimator", "cv::detail::Estimator"},
    {"Warper", "cv::WarperCreator"}, {"ExposureCompensator", "cv::detail::ExposureCompensator"},
    {"SeamFinder", "cv::detail::SeamFinder"}, {"Blender", "cv::detail::Blender"}};
inline std::string slotGetter(const std::string& slot, const std::string& cls) {
    std::string name = slot;
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return stitcherKey(name + "#[" + ptrOf(cls) + "]");
}
inline std::string slotSetter(const std::string& slot, const std::string& cls) {
    return stitcherKey("set" + slot + "@[" + ptrOf(cls) + "]#[void]");
}

}  // namespace stitchtest
