// Checks shared by the library suites: matrix equality, the library's own
// refusals, OpenCV's own errors, and (common/inchild.hpp) calls run in a
// child process where a crash must not take the suite down.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "common/inchild.hpp"
#include "common/libtest.hpp"
#include "testhost/testhost.hpp"

namespace checks {

// Bitwise equality of two matrices: dimensions, sizes, types and every
// byte (NaNs included); a failure says what differs.
inline ::testing::AssertionResult sameMat(const cv::Mat& a, const cv::Mat& b) {
    if (a.dims != b.dims) return ::testing::AssertionFailure() << "dims " << a.dims << " vs " << b.dims;
    for (int i = 0; i < a.dims; ++i)
        if (a.size[i] != b.size[i])
            return ::testing::AssertionFailure() << "size[" << i << "] " << a.size[i] << " vs " << b.size[i];
    if (a.type() != b.type()) return ::testing::AssertionFailure() << "type " << a.type() << " vs " << b.type();
    if (a.empty() != b.empty()) return ::testing::AssertionFailure() << "emptiness differs";
    if (a.empty()) return ::testing::AssertionSuccess();
    const cv::Mat ca = a.isContinuous() ? a : a.clone(), cb = b.isContinuous() ? b : b.clone();
    const std::size_t n = ca.total() * ca.elemSize();
    if (std::memcmp(ca.data, cb.data, n) != 0) return ::testing::AssertionFailure() << "elements differ";
    return ::testing::AssertionSuccess();
}

// Equality of the values of two matrices of one size and type: no element
// differs (signed zeros are equal, a NaN differs from everything).
inline bool sameValues(const cv::Mat& a, const cv::Mat& b) {
    if (a.size != b.size || a.type() != b.type()) return false;
    return a.empty() || cv::norm(a, b, cv::NORM_INF) == 0;
}

// Bitwise equality of two floats (also for NaN).
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether `message` is the library's refusal `word`: the word, and after
// ": " a reason that is not empty; "AccessViolation" is its word alone. A
// whole "word: reason" is that message exactly.
inline bool isRefusal(const std::string& message, const std::string& word) {
    if (word == errors::kAccessViolation) return message == word;
    if (word.find(": ") != std::string::npos) return message == word;
    return errors::isReasonedRefusal(message, word);
}
// A refusal of the library's own kind: one error report with this identifier
// and word, nothing else.
inline bool refusedWith(const testhost::CallResult& r, const std::string& word) {
    return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == errors::kInterface && isRefusal(r.errorMessage, word) &&
           r.inputsReleased;
}
// Expects that refusal.
inline void expectRefused(const testhost::CallResult& r, const std::string& word) {
    libtest::expectError(r, errors::kInterface, word);
    EXPECT_TRUE(isRefusal(r.errorMessage, word)) << r.errorMessage;
}
// Expects the crash guards' refusal, "InvalidArgument".
inline void expectInvalid(const testhost::CallResult& r) {
    libtest::expectError(r, errors::kInterface, errors::kInvalidArgument);
}

// One error report with identifier `id` and a message containing `part`,
// and nothing else (for a check in a child process); a refusal of the
// library's own given by its word alone is that word with its reason.
inline bool refused(const testhost::CallResult& r, const std::string& id, const std::string& part) {
    const bool word = id == errors::kInterface && (part == errors::kAccessViolation || libtest::isRefusalWord(part));
    return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == id &&
           (word ? isRefusal(r.errorMessage, part) : r.errorMessage.find(part) != std::string::npos);
}
// The same for a refusal of the library's own kind.
inline bool refusedAs(const testhost::CallResult& r, const std::string& part) {
    return refused(r, errors::kInterface, part);
}

// Runs `body` in a child process (within `seconds`, where given), which
// must survive (no crash, no abort, no hang) and see body return true.
inline void expectSurvives(const std::function<bool()>& body, unsigned seconds = 0) {
    EXPECT_TRUE(childPassed(childStatus(body, {.seconds = seconds})));
}

// The text of OpenCV's own error for a call made directly (empty when the
// call does not throw).
template <typename F>
std::string opencvError(F&& f) {
    try {
        f();
    } catch (const cv::Exception& e) {
        return e.err;
    } catch (const std::exception& e) {  // a failed allocation of the library's own buffers
        return e.what();
    }
    return {};
}

}  // namespace checks
