// Guards of the descriptor algorithm keys (bindings/features2d/descriptors.guards):
// each is called with the converted arguments before the call.
#pragma once

#include <vector>

#include "bindings/features2d/features.hpp"

namespace bindings::features2d {

// BRISK::create(radiusList, numberList[, dMax[, dMin[, indexChange]]]): the
// rings as given; the distances matter only with an index change list,
// which the host then gives with them.
inline void requireBriskPattern(const std::vector<float>& radiusList, const std::vector<int>& numberList,
                                const auto&...) {
    checkBriskRings(radiusList, numberList);
}
inline void requireBriskPattern(const std::vector<float>& radiusList, const std::vector<int>& numberList, float dMax,
                                float dMin, const std::vector<int>& indexChange) {
    checkBriskIndexChange(radiusList, numberList, dMax, dMin, indexChange);
}

// BRISK::create(thresh, octaves, radiusList, numberList, ...): the pattern as above.
inline void requireThresholdedBriskPattern(int, int, const auto&... pattern) { requireBriskPattern(pattern...); }

}  // namespace bindings::features2d
