// Helpers of the suites that call free functions and the decomposition,
// random-number and solver keys: library objects built in this process and
// handed to the library through handles without holders, results read back
// through the addresses their handles carry, and calls run in a child
// process where a crash must not take the suite down.
//
// The interface library and this process share the image library, so an
// object made here is an object there: a matrix, an array proxy over it, a
// size or a point given by handle is used by the library in place.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/libtest.hpp"
#include "core_sparse/support.hpp"

namespace freetest {

using libtest::call;
using libtest::expectError;
using libtest::expectSilent;
using libtest::f64;
using libtest::i64;
using libtest::one;
using testhost::HArray;
using testhost::readHandle;

// Class identifiers of the classes these suites hand over or receive.
namespace id {
inline constexpr std::uint32_t kUMat = 412;
inline constexpr std::uint32_t kOutputArray = 416;
inline constexpr std::uint32_t kInputArray = 419;
inline constexpr std::uint32_t kInputOutputArray = 422;
inline constexpr std::uint32_t kPoint2f = 364;
inline constexpr std::uint32_t kRect = 382;
inline constexpr std::uint32_t kPoint = 386;
inline constexpr std::uint32_t kPointContainer = 389;
inline constexpr std::uint32_t kSize = 390;
inline constexpr std::uint32_t kScalar = 400;
inline constexpr std::uint32_t kTermCriteria = 524;
inline constexpr std::uint32_t kRng = 721;
inline constexpr std::uint32_t kMatExpr = 927;
inline constexpr std::uint32_t kVec3d = 933;
inline constexpr std::uint32_t kMat = 936;
inline constexpr std::uint32_t kMatContainer = 939;
inline constexpr std::uint32_t kSize2d = 940;
inline constexpr std::uint32_t kPoint2d = 946;
inline constexpr std::uint32_t kMatDouble = 953;
inline constexpr std::uint32_t kMatFloat = 983;
inline constexpr std::uint32_t kRotatedRect = 1069;
inline constexpr std::uint32_t kMoments = 1072;
inline constexpr std::uint32_t kAffine3d = 1075;
inline constexpr std::uint32_t kSparseMat = 1084;
inline constexpr std::uint32_t kException = 1102;
inline constexpr std::uint32_t kUsacParams = 1177;
}  // namespace id

// A handle without holder over an object of this process.
template <class T>
HArray handleOf(T& object, std::uint32_t classId) {
    return testhost::makeHandle({reinterpret_cast<std::uint64_t>(&object), classId, 0, classId + 1});
}
inline HArray nullHandle(std::uint32_t classId) { return testhost::makeHandle({0, classId, 0, classId + 1}); }

// The object a handle designates.
template <class T>
T& objectOf(const HArray& handle) {
    return *reinterpret_cast<T*>(readHandle(handle).address);
}

// Releases an owning result handle through its class's destructor key.
inline void release(const std::string& klass, const HArray& handle) {
    expectSilent(call("D/" + klass, {&handle}));
}

// Matrices, proxies and values made for one test; their addresses stay put
// until the test ends.
class Objects {
public:
    template <class T, class... A>
    T& make(A&&... args) {
        auto p = std::make_shared<T>(std::forward<A>(args)...);
        T& ref = *p;
        keep_.push_back(std::move(p));
        return ref;
    }

    HArray mat(cv::Mat& m) { return handleOf(m, id::kMat); }
    // Proxies over a matrix kept here.
    HArray in(const cv::Mat& m) { return handleOf(make<cv::_InputArray>(keepMat(m)), id::kInputArray); }
    HArray out(cv::Mat& m) { return handleOf(make<cv::_OutputArray>(m), id::kOutputArray); }
    HArray io(cv::Mat& m) { return handleOf(make<cv::_InputOutputArray>(m), id::kInputOutputArray); }
    // Proxies over a vector of matrices.
    HArray inVec(std::vector<cv::Mat>& v) { return handleOf(make<cv::_InputArray>(v), id::kInputArray); }
    HArray outVec(std::vector<cv::Mat>& v) { return handleOf(make<cv::_OutputArray>(v), id::kOutputArray); }
    HArray ioVec(std::vector<cv::Mat>& v) { return handleOf(make<cv::_InputOutputArray>(v), id::kInputOutputArray); }

    HArray size(int w, int h) { return handleOf(make<cv::Size>(w, h), id::kSize); }
    HArray point(int x, int y) { return handleOf(make<cv::Point>(x, y), id::kPoint); }
    HArray point2f(float x, float y) { return handleOf(make<cv::Point2f>(x, y), id::kPoint2f); }
    HArray point2d(double x, double y) { return handleOf(make<cv::Point2d>(x, y), id::kPoint2d); }
    HArray size2d(double w, double h) { return handleOf(make<cv::Size2d>(w, h), id::kSize2d); }
    HArray rect(int x, int y, int w, int h) { return handleOf(make<cv::Rect>(x, y, w, h), id::kRect); }
    HArray scalar(double a, double b = 0, double c = 0, double d = 0) {
        return handleOf(make<cv::Scalar>(a, b, c, d), id::kScalar);
    }
    HArray criteria(int type, int count, double eps) {
        return handleOf(make<cv::TermCriteria>(type, count, eps), id::kTermCriteria);
    }
    HArray rotatedRect(cv::Point2f c, cv::Size2f s, float angle) {
        return handleOf(make<cv::RotatedRect>(c, s, angle), id::kRotatedRect);
    }

    // The library's empty array, as the noArray key hands it out.
    HArray noArray() { return one(call("F/cv::noArray#[cv::_InputOutputArray]ConstRef", {})); }

private:
    const cv::Mat& keepMat(const cv::Mat& m) { return make<cv::Mat>(m); }
    std::vector<std::shared_ptr<void>> keep_;
};

// A library-side vector of a fundamental element type, made and released
// through the host-side array keys; its elements are read in place.
template <class T>
class HostVector {
public:
    explicit HostVector(const std::string& type, const std::vector<T>& values) : type_(type) {
        using H = std::conditional_t<std::is_same_v<T, char>, std::int8_t, T>;
        std::vector<H> host(values.begin(), values.end());
        HArray data = HArray::numeric<H>(host, {1, host.size()});
        container_ = one(call("V/" + type_ + "/createByData", {&data}));
    }
    HostVector(const HostVector&) = delete;
    ~HostVector() { expectSilent(call("V/" + type_ + "/delete", {&container_})); }
    const HArray& container() const { return container_; }
    std::vector<T>& vector() const {
        return *reinterpret_cast<std::vector<T>*>(testhost::readContainer(container_).address);
    }

private:
    std::string type_;
    HArray container_;
};

// A library-side vector of a bound class, made through "V/<class>/createBySize".
template <class T>
class ClassVector {
public:
    ClassVector(const std::string& klass, std::size_t n) : klass_(klass) {
        HArray sizes = libtest::i64row({static_cast<long long>(n)});
        container_ = one(call("V/" + klass_ + "/createBySize", {&sizes}));
    }
    ClassVector(const ClassVector&) = delete;
    ~ClassVector() { expectSilent(call("V/" + klass_ + "/delete", {&container_})); }
    const HArray& container() const { return container_; }
    std::vector<T>& vector() const {
        return *reinterpret_cast<std::vector<T>*>(testhost::readContainer(container_).address);
    }
    // The borrowed handle of element i, from the array's own element access.
    HArray element(long long i) const {
        HArray index = i64(i);
        return one(call("V/" + klass_ + "/getElem", {&container_, &index}));
    }

private:
    std::string klass_;
    HArray container_;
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

}  // namespace freetest
