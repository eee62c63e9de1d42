// Passthrough bodies of the descriptor algorithm keys that the uniform
// binding rules do not cover (listed in bindings/features2d/descriptors.overrides).
// Each runs inside kx::runPassThrough, tests its own input count and
// converts its inputs in input order before any check of their values.
#pragma once

#include <vector>

#include <opencv2/features2d.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/FeaturesGuards.hpp"

namespace kx::descriptors {

// BRISK::create(radiusList, numberList, dMax = 5.85f, dMin = 8.2f,
// indexChange = {}): the sampling pattern is checked before it is built.
inline void createBriskFromPattern(Call& c) {
    if (!counts(c, 2, 5)) return;
    Arg<const std::vector<float>&> radii(c, 0);
    Arg<const std::vector<int>&> numbers(c, 1);
    const std::vector<int> noChange;
    const auto make = [&](const std::vector<int>& indexChange, float dMax, float dMin, auto&&... rest) {
        features::checkBriskPattern(radii.get(), numbers.get(), dMax, dMin, indexChange);
        return ret(c, KX_CALL(cv::BRISK::create(radii.get(), numbers.get(), rest...)));
    };
    if (c.count() == 2) return make(noChange, 5.85f, 8.2f);
    Arg<float> dMax(c, 2);
    if (c.count() == 3) return make(noChange, dMax.get(), 8.2f, dMax.get());
    Arg<float> dMin(c, 3);
    if (c.count() == 4) return make(noChange, dMax.get(), dMin.get(), dMax.get(), dMin.get());
    Arg<const std::vector<int>&> indexChange(c, 4);
    return make(indexChange.get(), dMax.get(), dMin.get(), dMax.get(), dMin.get(), indexChange.get());
}

// BRISK::create(thresh, octaves, radiusList, numberList, dMax = 5.85f,
// dMin = 8.2f, indexChange = {}), checked as above.
inline void createBriskFromThresholdAndPattern(Call& c) {
    if (!counts(c, 4, 7)) return;
    Arg<int> thresh(c, 0);
    Arg<int> octaves(c, 1);
    Arg<const std::vector<float>&> radii(c, 2);
    Arg<const std::vector<int>&> numbers(c, 3);
    const std::vector<int> noChange;
    const auto make = [&](const std::vector<int>& indexChange, float dMax, float dMin, auto&&... rest) {
        features::checkBriskPattern(radii.get(), numbers.get(), dMax, dMin, indexChange);
        return ret(c, KX_CALL(cv::BRISK::create(thresh.get(), octaves.get(), radii.get(), numbers.get(), rest...)));
    };
    if (c.count() == 4) return make(noChange, 5.85f, 8.2f);
    Arg<float> dMax(c, 4);
    if (c.count() == 5) return make(noChange, dMax.get(), 8.2f, dMax.get());
    Arg<float> dMin(c, 5);
    if (c.count() == 6) return make(noChange, dMax.get(), dMin.get(), dMax.get(), dMin.get());
    Arg<const std::vector<int>&> indexChange(c, 6);
    return make(indexChange.get(), dMax.get(), dMin.get(), dMax.get(), dMin.get(), indexChange.get());
}

}  // namespace kx::descriptors
