// Helpers of the suites that call free functions and the decomposition,
// random-number and solver keys: library objects made through their classes'
// constructor keys and handed over by their owning handles, results read back
// through the addresses their handles carry, and calls run in a child process
// where a crash must not take the suite down.
//
// The interface library and this process share the image library, so an
// object the library made is set up here in place, through the address its
// handle carries, as a host would through the object's own keys.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>
#include <opencv2/features2d.hpp>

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

// The bound classes whose objects these suites make through the library: the
// class as its keys spell it and its identifier.
template <class T>
struct Bound : std::false_type {};
#define FREETEST_BOUND(T_, klass_, id_)                      \
    template <>                                              \
    struct Bound<T_> : std::true_type {                      \
        static constexpr const char* klass = klass_;         \
        static constexpr std::uint32_t id = id_;             \
    };
FREETEST_BOUND(cv::Mat, "cv::Mat", id::kMat)
FREETEST_BOUND(cv::Mat_<float>, "cv::Mat_<float>", id::kMatFloat)
FREETEST_BOUND(cv::Mat_<double>, "cv::Mat_<double>", id::kMatDouble)
FREETEST_BOUND(cv::Mat_<unsigned char>, "cv::Mat_<unsigned char>", 971)
FREETEST_BOUND(cv::UMat, "cv::UMat", id::kUMat)
FREETEST_BOUND(cv::MatExpr, "cv::MatExpr", id::kMatExpr)
FREETEST_BOUND(cv::SparseMat, "cv::SparseMat", id::kSparseMat)
FREETEST_BOUND(cv::_InputArray, "cv::_InputArray", id::kInputArray)
FREETEST_BOUND(cv::_OutputArray, "cv::_OutputArray", id::kOutputArray)
FREETEST_BOUND(cv::_InputOutputArray, "cv::_InputOutputArray", id::kInputOutputArray)
FREETEST_BOUND(cv::Size, "cv::Size_<int>", id::kSize)
FREETEST_BOUND(cv::Size2d, "cv::Size_<double>", id::kSize2d)
FREETEST_BOUND(cv::Point, "cv::Point_<int>", id::kPoint)
FREETEST_BOUND(cv::Point2f, "cv::Point_<float>", id::kPoint2f)
FREETEST_BOUND(cv::Point2d, "cv::Point_<double>", id::kPoint2d)
FREETEST_BOUND(cv::Rect, "cv::Rect_<int>", id::kRect)
FREETEST_BOUND(cv::Scalar, "cv::Scalar_<double>", id::kScalar)
FREETEST_BOUND(cv::TermCriteria, "cv::TermCriteria", id::kTermCriteria)
FREETEST_BOUND(cv::RotatedRect, "cv::RotatedRect", id::kRotatedRect)
FREETEST_BOUND(cv::Moments, "cv::Moments", id::kMoments)
FREETEST_BOUND(cv::Affine3d, "cv::Affine3<double>", id::kAffine3d)
FREETEST_BOUND(cv::Exception, "cv::Exception", id::kException)
FREETEST_BOUND(cv::UsacParams, "cv::UsacParams", id::kUsacParams)
FREETEST_BOUND(cv::CirclesGridFinderParameters, "cv::CirclesGridFinderParameters", 1180)
FREETEST_BOUND(cv::Ptr<cv::Feature2D>, "cv::Ptr<cv::Feature2D>", 530)
FREETEST_BOUND(cv::Ptr<float>, "cv::Ptr<float>", 1183)
#undef FREETEST_BOUND

// Matrices, proxies and values made for one test; their addresses stay put
// until the test ends. An object of a bound class is made by the library
// through its class's constructor key, set up here through its address, and
// released through its destructor key when the Objects goes; its owning
// handle is what the keys are given. Objects of other types (the vectors of
// matrices a proxy refers to) live in this process.
class Objects {
public:
    Objects() = default;
    Objects(const Objects&) = delete;
    Objects& operator=(const Objects&) = delete;
    ~Objects() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) release(it->klass, it->handle);
    }

    template <class T, class... A>
    T& make(A&&... args) {
        if constexpr (Bound<T>::value) {
            HArray h = construct(Bound<T>::klass);
            T& object = objectOf<T>(h);
            made_.push_back({Bound<T>::klass, h});
            index_[&object] = made_.size() - 1;
            object = T(std::forward<A>(args)...);
            return object;
        } else {
            auto p = std::make_shared<T>(std::forward<A>(args)...);
            T& ref = *p;
            keep_.push_back(std::move(p));
            return ref;
        }
    }

    // The owning handle of an object made here; the identifier named must be
    // the one of the class it was made as.
    template <class T>
    HArray handle(const T& object, std::uint32_t classId) const {
        const auto found = index_.find(&object);
        if (found == index_.end()) throw std::logic_error("an object this Objects did not make");
        const HArray& h = made_[found->second].handle;
        if (testhost::readHandle(h).classID != classId)
            throw std::logic_error("an object made as another class than the handle names");
        return h;
    }
    template <class T>
    HArray handle(const T& object) const {
        return handle(object, Bound<T>::id);
    }

    HArray mat(cv::Mat& m) { return handle(m, id::kMat); }
    // Proxies over a matrix kept here.
    HArray in(const cv::Mat& m) { return handle(make<cv::_InputArray>(keepMat(m))); }
    HArray out(cv::Mat& m) { return handle(make<cv::_OutputArray>(m)); }
    HArray io(cv::Mat& m) { return handle(make<cv::_InputOutputArray>(m)); }
    // Proxies over a vector of matrices.
    HArray inVec(std::vector<cv::Mat>& v) { return handle(make<cv::_InputArray>(v)); }
    HArray outVec(std::vector<cv::Mat>& v) { return handle(make<cv::_OutputArray>(v)); }
    HArray ioVec(std::vector<cv::Mat>& v) { return handle(make<cv::_InputOutputArray>(v)); }

    HArray size(int w, int h) { return handle(make<cv::Size>(w, h)); }
    HArray point(int x, int y) { return handle(make<cv::Point>(x, y)); }
    HArray point2f(float x, float y) { return handle(make<cv::Point2f>(x, y)); }
    HArray point2d(double x, double y) { return handle(make<cv::Point2d>(x, y)); }
    HArray size2d(double w, double h) { return handle(make<cv::Size2d>(w, h)); }
    HArray rect(int x, int y, int w, int h) { return handle(make<cv::Rect>(x, y, w, h)); }
    HArray scalar(double a, double b = 0, double c = 0, double d = 0) { return handle(make<cv::Scalar>(a, b, c, d)); }
    HArray criteria(int type, int count, double eps) { return handle(make<cv::TermCriteria>(type, count, eps)); }
    HArray rotatedRect(cv::Point2f c, cv::Size2f s, float angle) {
        return handle(make<cv::RotatedRect>(c, s, angle));
    }

    // The library's empty array, as the noArray key hands it out.
    HArray noArray() { return one(call("F/cv::noArray#[cv::_InputOutputArray]ConstRef", {})); }

private:
    struct Made {
        std::string klass;
        HArray handle;
    };
    // A default-constructed object of the class, made by the library.
    static HArray construct(const std::string& klass) {
        HArray usage = i64(0);  // cv::USAGE_DEFAULT
        HArray h = klass == "cv::UMat" ? one(call("A/cv::UMat@[cv::UMatUsageFlags]", {&usage})) : one(call("A/" + klass, {}));
        if (!h || readHandle(h).address == 0 || readHandle(h).sharedPtrAddress == 0)
            throw std::runtime_error("the library made no " + klass);
        return h;
    }
    const cv::Mat& keepMat(const cv::Mat& m) { return make<cv::Mat>(m); }
    std::vector<std::shared_ptr<void>> keep_;
    std::vector<Made> made_;
    std::unordered_map<const void*, std::size_t> index_;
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
