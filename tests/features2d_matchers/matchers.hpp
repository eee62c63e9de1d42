// Helpers of the matcher suite: descriptor sets, the matcher keys, and
// proxies over collections of matrices.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/flann.hpp>

#include "common/classids.hpp"
#include "common/features2d.hpp"

namespace mtest {

using namespace ftest;

// Class identifiers as handles carry them. They are derived from the C++ types, and the tests
// compare them with the classID field of the handles they read.
inline constexpr std::uint32_t kPtrIndexParams = classid::of<cv::Ptr<cv::flann::IndexParams>>,
                               kPtrSearchParams = classid::of<cv::Ptr<cv::flann::SearchParams>>,
                               kMatcher = classid::of<cv::DescriptorMatcher>, kBF = classid::of<cv::BFMatcher>,
                               kFlann = classid::of<cv::FlannBasedMatcher>, kOrb = classid::of<cv::ORB>;

// Keys spell the class, the method, the argument types after "@" and the result after "#". The
// last argument, the mask, may be left out: the tests call this key with four or with five inputs,
// the matcher being the first.
inline const std::string kMatchPair = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[" +
                                      kVecDMatch + "]Ref,[cv::_InputArray]ConstRef#[void]";
inline const std::string kMatchCollection =
    "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[" + kVecDMatch + "]Ref,[cv::_InputArray]ConstRef#[void]";
inline const std::string kAdd = "MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]";
inline const std::string kTrain = "MF/cv::DescriptorMatcher/train#[void]";
// Both arguments may be left out, and then OpenCV's defaults apply: the L2 norm without cross
// check.
inline const std::string kBFNew = "A/cv::BFMatcher@[int],[bool]";
inline const std::string kFlannNew =
    "A/cv::FlannBasedMatcher@[cv::Ptr<cv::flann::IndexParams>]ConstRef,[cv::Ptr<cv::flann::SearchParams>]ConstRef";
inline const std::string kFlannCopy = "A/cv::FlannBasedMatcher@[cv::FlannBasedMatcher]ConstRef";
inline const std::string kCreateByName = "MF/static/cv::DescriptorMatcher/create@[std::string]ConstRef#[cv::Ptr<cv::DescriptorMatcher>]";

// Random descriptors: floats in [0, 1) or bytes.
inline cv::Mat descriptors(int rows, int cols, int type, std::uint64_t seed) {
    cv::Mat m(rows, cols, type);
    // A local generator makes the matrix depend on the seed alone and leaves OpenCV's global
    // generator, which the index tests seed, untouched.
    cv::RNG rng(seed);
    // The upper bound is exclusive, so bytes span 0 to 255. A type other than CV_8U takes the
    // floating-point range.
    if (type == CV_8U)
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    else
        rng.fill(m, cv::RNG::UNIFORM, 0.f, 1.f);
    return m;
}

// A host-side array of matrices holding `mats`, and an input proxy over it.
inline const HArray& matArray(Owned& o, const std::vector<cv::Mat>& mats) {
    const HArray n = i64row({static_cast<long long>(mats.size())});
    const HArray& a = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {&n}));
    // The assignment replaces the elements made by size. Copied cv::Mat headers share their pixels
    // with `mats`.
    vectorIn<cv::Mat>(a) = mats;
    return a;
}
inline const HArray& inputOfMats(Owned& o, const std::vector<cv::Mat>& mats) {
    // The proxy refers to the vector without copying it, so the array is kept in `o` beside it.
    const HArray& a = matArray(o, mats);
    return o.make("cv::_InputArray", "A/cv::_InputArray@[" + kVecMat + "]ConstRef", {&a});
}

// Matches the matcher `m` finds for `query` against its own collection.
inline std::vector<cv::DMatch> matchesOf(Owned& o, const HArray& m, const HArray& query) {
    // A new result array for each call keeps the matches of several matchers apart; the caller
    // gets a copy of them.
    const HArray& out = o.array("cv::DMatch");
    expectSilent(call(kMatchCollection, {&m, &query, &out}));
    return vectorIn<cv::DMatch>(out);
}

}  // namespace mtest
