// Helpers of the decomposition, random-number and solver suites: objects
// made through the library's own constructor keys (common/madeobjects.hpp),
// matrix comparison, OpenCV's own errors and child-process runs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/libtest.hpp"
#include "common/madeobjects.hpp"
#include "core_sparse/support.hpp"

namespace solvertest {

using libtest::call;
using libtest::expectError;
using libtest::expectSilent;
using libtest::f64;
using libtest::i64;
using libtest::one;
using testhost::HArray;
using testhost::readHandle;

namespace id {
inline constexpr std::uint32_t kTermCriteria = 524;
}  // namespace id

inline HArray nullHandle(std::uint32_t classId) { return testhost::makeHandle({0, classId, 0, classId + 1}); }

// The object a library-made handle designates.
template <class T>
T& objectOf(const HArray& handle) {
    return *reinterpret_cast<T*>(readHandle(handle).address);
}

// Releases an owning handle through its class's destructor key.
inline void release(const std::string& klass, const HArray& handle) {
    expectSilent(call("D/" + klass, {&handle}));
}

// Matrices, proxies and criteria made by the library for one test.
using made::Objects;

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

// The text of OpenCV's own error for a call made directly.
using support::opencvError;

// Runs `body` in a child process; true when it returned true and the child
// exited normally. A crash of the child shows as false.
inline bool survivesInChild(const std::function<bool()>& body) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A refusal of the library's own kind: one error report with this identifier
// and message, nothing else.
inline bool refusedWith(const testhost::CallResult& r, const std::string& message) {
    return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == "kxCppInterfaceException" &&
           r.errorMessage == message && r.inputsReleased;
}

}  // namespace solvertest
