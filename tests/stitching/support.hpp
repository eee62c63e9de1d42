// Helpers of the stitching suite: the stitcher and pointer handles the tests
// make through the library, the keys of the shared-pointer and adaptor
// classes and of the stitcher's component slots; the scenes and the
// stitcher's method keys it shares with the records suite are
// common/stitchscenes.hpp's.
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
#include "common/stitchscenes.hpp"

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

// Bit-for-bit equality of two matrices (NaNs included), of two device
// matrices' contents and of two floats.
inline bool sameBits(const cv::Mat& a, const cv::Mat& b) { return checks::sameMat(a, b); }
inline bool sameBits(const cv::UMat& a, const cv::UMat& b) { return sameBits(a.getMat(cv::ACCESS_READ), b.getMat(cv::ACCESS_READ)); }
using checks::sameBits;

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
