// The checks of the value-class keys (listed in bindings/core/values.guards).
#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core/types.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::core {

// KeyPoint::convert from keypoints to points with an index list: the library
// reads keypoints[i] for every non-negative index i without a bounds check,
// so an index at or past the end is refused before the call. A negative
// index is left to the library, which reports it.
inline void requireKeypointIndexes(const std::vector<cv::KeyPoint>& keypoints, const std::vector<cv::Point2f>&,
                                   const std::vector<int>& indexes) {
    for (std::size_t k = 0; k < indexes.size(); ++k)
        if (indexes[k] >= 0 && static_cast<std::size_t>(indexes[k]) >= keypoints.size())
            refuse(refusal::kIndexOutOfRange,
                   "keypointIndexes' element %zu, %d, is past the %zu element%s of keypoints, which convert reads at "
                   "every index that is not negative",
                   k, indexes[k], keypoints.size(), plural(static_cast<long long>(keypoints.size())));
}
inline void requireKeypointIndexes(const std::vector<cv::KeyPoint>&, const std::vector<cv::Point2f>&) {}

}  // namespace bindings::core
