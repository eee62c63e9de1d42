// What the guards of core share to word their reasons (a refusal names the
// input and the rule it broke, with the values involved). Their checks that
// follow the library's own path run in onTheLibrarysPath (bindings/runtime.hpp).
#pragma once

#include <opencv2/core.hpp>

namespace bindings::core {

// The depth of `type` as the library's constants spell it ("CV_32F"), for a
// reason's "%sC%d" with its channels.
inline const char* depthName(int type) {
    static constexpr const char* names[] = {"CV_8U",  "CV_8S",  "CV_16U", "CV_16S",
                                            "CV_32S", "CV_32F", "CV_64F", "CV_16F"};
    return names[CV_MAT_DEPTH(type)];
}

// The plural ending of a count's noun ("%d row%s"), for the reasons.
inline const char* plural(long long count) { return count == 1 ? "" : "s"; }

}  // namespace bindings::core
