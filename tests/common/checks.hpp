// Checks shared by the library suites: bitwise matrix equality, the library's
// own refusals, and calls run in a child process where a crash must not take
// the suite down.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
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

// Runs `body` in a child process that exits 0 when body returns true and 3
// otherwise (a throw included); the wait status of the child, or -1 when the
// child could not be started or waited for.
inline int childStatus(const std::function<bool()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (...) {
        }
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

// Whether a wait status is that of a process the image library faulted in:
// ended by a signal, or, in the sanitizer build, by the sanitizer's report of
// the fault (which exits with status 1; a child of childStatus otherwise
// exits 0 or 3). `signal`, where given, is the one the plain build dies of.
inline bool endedByFault(int status, int signal = 0) {
    if (status == -1) return false;
    if (WIFSIGNALED(status)) return signal == 0 || WTERMSIG(status) == signal;
#if defined(__SANITIZE_ADDRESS__)
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
#else
    return false;
#endif
}
// The same as a predicate of EXPECT_EXIT.
struct EndedByFault {
    int signal = 0;
    bool operator()(int status) const { return endedByFault(status, signal); }
};

// Whether `direct` (the image library called directly) ends a child process
// with a fault.
inline bool killsTheProcess(const std::function<void()>& direct) {
    return endedByFault(childStatus([&] {
        direct();
        return true;
    }));
}

// True when `body` returned true in a child process that exited normally. A
// crash of the child shows as false.
inline bool survivesInChild(const std::function<bool()>& body) {
    const int status = childStatus(body);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A refusal of the library's own kind: one error report with this identifier
// and message, nothing else.
inline bool refusedWith(const testhost::CallResult& r, const std::string& message) {
    return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == errors::kInterface && r.errorMessage == message &&
           r.inputsReleased;
}

}  // namespace checks
