// Helpers of the decomposition, random-number and solver suites: matrices,
// array proxies and criteria made through the library's own constructor
// keys, set up and read in place through the addresses their handles carry
// (the library runs in this process), and released through their destructor
// keys when the test is done with them.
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

// Matrices, proxies and criteria made by the library for one test; each is
// released, proxies before the matrices they refer to, when the test is done.
class Objects {
public:
    Objects() = default;
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;
    ~Objects() {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) release(it->first, it->second);
    }

    // A matrix of the library holding `init`'s header (its elements shared);
    // the test reads and writes it in place.
    cv::Mat& matrix(const cv::Mat& init = cv::Mat()) {
        HArray h = make("cv::Mat", "A/cv::Mat", {});
        objectOf<cv::Mat>(h) = init;
        return objectOf<cv::Mat>(h);
    }
    // The handle of a library matrix sharing `m`'s elements, or of `m` itself
    // when it is one of the matrices made here.
    HArray mat(const cv::Mat& m) {
        if (const HArray* h = find(m)) return *h;
        cv::Mat& made = matrix(m);
        return *find(made);
    }

    // Proxies made by the library over a library matrix. An input takes a
    // matrix sharing `m`'s elements; an output or input-output proxy refers
    // to `m` itself, which must be a matrix made here (matrix()), so that the
    // test sees what the library writes.
    HArray in(const cv::Mat& m) {
        HArray src = mat(m);
        return make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&src});
    }
    HArray out(cv::Mat& m) { return proxy("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", m); }
    HArray io(cv::Mat& m) { return proxy("cv::_InputOutputArray", "A/cv::_InputOutputArray@[cv::Mat]Ref", m); }

    HArray criteria(int type, int count, double eps) {
        HArray t = i64(type), c = i64(count), e = f64(eps);
        return make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]", {&t, &c, &e});
    }

    // The library's empty array, as the noArray key hands it out.
    HArray noArray() { return one(call("F/cv::noArray#[cv::_InputOutputArray]ConstRef", {})); }

private:
    HArray make(const std::string& klass, const std::string& key, std::vector<const HArray*> inputs) {
        HArray h = one(call(key, std::move(inputs)));
        owned_.emplace_back(klass, h);
        return h;
    }
    HArray proxy(const std::string& klass, const std::string& key, cv::Mat& m) {
        const HArray* target = find(m);
        if (target == nullptr) {
            ADD_FAILURE() << "an output proxy needs a matrix made through Objects::matrix()";
            return HArray();
        }
        const HArray src = *target;
        return make(klass, key, {&src});
    }
    const HArray* find(const cv::Mat& m) const {
        for (const auto& [klass, h] : owned_)
            if (klass == "cv::Mat" && readHandle(h).address == reinterpret_cast<std::uint64_t>(&m)) return &h;
        return nullptr;
    }
    std::vector<std::pair<std::string, HArray>> owned_;
};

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
