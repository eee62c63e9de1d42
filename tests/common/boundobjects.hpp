// Helpers of the suites that call free functions: library objects of the
// bound classes made through their classes' constructor keys and handed
// over by their owning handles, results read back through the addresses
// their handles carry, library-side vectors (common/hostarrays.hpp), and
// calls run in a child process where a crash must not take the suite down.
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

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/hostarrays.hpp"
#include "common/libtest.hpp"
#include "common/outcomes.hpp"
#include "common/owned.hpp"
#include "common/prelude.hpp"

namespace freetest {

using namespace prelude;
using libtest::objectOf;

// The bound classes whose objects these suites make through the library: the
// class as its keys spell it and its identifier in the class table.
template <class T>
struct Bound : std::false_type {};
#define FREETEST_BOUND(T_, klass_)                           \
    template <>                                              \
    struct Bound<T_> : std::true_type {                      \
        static constexpr const char* klass = klass_;         \
        static constexpr std::uint32_t id = classid::of<T_>; \
    };
FREETEST_BOUND(cv::Mat, "cv::Mat")
FREETEST_BOUND(cv::Mat_<float>, "cv::Mat_<float>")
FREETEST_BOUND(cv::Mat_<double>, "cv::Mat_<double>")
FREETEST_BOUND(cv::Mat_<unsigned char>, "cv::Mat_<unsigned char>")
FREETEST_BOUND(cv::UMat, "cv::UMat")
FREETEST_BOUND(cv::MatExpr, "cv::MatExpr")
FREETEST_BOUND(cv::SparseMat, "cv::SparseMat")
FREETEST_BOUND(cv::_InputArray, "cv::_InputArray")
FREETEST_BOUND(cv::_OutputArray, "cv::_OutputArray")
FREETEST_BOUND(cv::_InputOutputArray, "cv::_InputOutputArray")
FREETEST_BOUND(cv::Size, "cv::Size_<int>")
FREETEST_BOUND(cv::Size2d, "cv::Size_<double>")
FREETEST_BOUND(cv::Point, "cv::Point_<int>")
FREETEST_BOUND(cv::Point2f, "cv::Point_<float>")
FREETEST_BOUND(cv::Point2d, "cv::Point_<double>")
FREETEST_BOUND(cv::Rect, "cv::Rect_<int>")
FREETEST_BOUND(cv::Scalar, "cv::Scalar_<double>")
FREETEST_BOUND(cv::TermCriteria, "cv::TermCriteria")
FREETEST_BOUND(cv::RotatedRect, "cv::RotatedRect")
FREETEST_BOUND(cv::Moments, "cv::Moments")
FREETEST_BOUND(cv::Affine3d, "cv::Affine3<double>")
FREETEST_BOUND(cv::Exception, "cv::Exception")
FREETEST_BOUND(cv::UsacParams, "cv::UsacParams")
FREETEST_BOUND(cv::CirclesGridFinderParameters, "cv::CirclesGridFinderParameters")
FREETEST_BOUND(cv::Ptr<cv::Feature2D>, "cv::Ptr<cv::Feature2D>")
FREETEST_BOUND(cv::Ptr<float>, "cv::Ptr<float>")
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

    // The owning handle of an object made here; the handle must carry the
    // identifier of the class it was made as.
    template <class T>
    HArray handle(const T& object) const {
        const auto found = index_.find(&object);
        if (found == index_.end()) throw std::logic_error("an object this Objects did not make");
        const HArray& h = made_[found->second].handle;
        if (testhost::readHandle(h).classID != Bound<T>::id)
            throw std::logic_error("an object made as another class than the handle names");
        return h;
    }

    HArray mat(cv::Mat& m) { return handle(m); }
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

using hostarrays::ClassVector;
using hostarrays::HostVector;

using checks::sameMat;

// The text of OpenCV's own error for a call made directly.
using checks::opencvError;

using checks::refusedWith;
using checks::survivesInChild;
using outcomes::killsTheProcess;

// The key refused with one "InvalidArgument" report, in a child process
// that ends within 30 s (a crash or a hang of the call fails the check).
inline void expectRefusedInChild(const std::string& key, const std::vector<const HArray*>& in) {
    EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), errors::kInvalidArgument); }, 30));
}

}  // namespace freetest
