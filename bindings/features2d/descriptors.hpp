// Guards of the descriptor algorithm keys (bindings/features2d/descriptors.guards):
// each is called with the converted arguments before the call.
#pragma once

#include <vector>

#include "bindings/features2d/features.hpp"

namespace kx::descriptors {

// BRISK::create(radiusList, numberList[, dMax[, dMin[, indexChange]]]): the
// rings as given; the distances matter only with an index change list,
// which the host then gives with them.
inline void requireBriskPattern(const std::vector<float>& radiusList, const std::vector<int>& numberList,
                                const auto&...) {
    features::checkBriskRings(radiusList, numberList);
}
inline void requireBriskPattern(const std::vector<float>& radiusList, const std::vector<int>& numberList, float dMax,
                                float dMin, const std::vector<int>& indexChange) {
    features::checkBriskIndexChange(radiusList, numberList, dMax, dMin, indexChange);
}

// BRISK::create(thresh, octaves, radiusList, numberList, ...): the pattern as above.
inline void requireThresholdedBriskPattern(int, int, const auto&... pattern) { requireBriskPattern(pattern...); }

}  // namespace kx::descriptors
