// Checks shared by the library suites: bitwise matrix equality, the library's
// own refusals, and (common/inchild.hpp) calls run in a child process where a
// crash must not take the suite down.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "common/inchild.hpp"
#include "testhost/testhost.hpp"

namespace checks {

// Bitwise equality of two matrices: sizes, types and every byte.
inline ::testing::AssertionResult sameMat(const cv::Mat& a, const cv::Mat& b) {
    if (a.dims != b.dims || a.size != b.size || a.type() != b.type())
        return ::testing::AssertionFailure() << "shape or type differs: " << a.size() << " type " << a.type() << " vs "
                                             << b.size() << " type " << b.type();
    if (a.empty()) return ::testing::AssertionSuccess();
    const cv::Mat ca = a.isContinuous() ? a : a.clone(), cb = b.isContinuous() ? b : b.clone();
    const std::size_t n = ca.total() * ca.elemSize();
    if (std::memcmp(ca.data, cb.data, n) != 0) return ::testing::AssertionFailure() << "elements differ";
    return ::testing::AssertionSuccess();
}

// A refusal of the library's own kind: one error report with this identifier
// and message, nothing else.
inline bool refusedWith(const testhost::CallResult& r, const std::string& message) {
    return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == errors::kInterface && r.errorMessage == message &&
           r.inputsReleased;
}

}  // namespace checks
