// Helpers of the dense matrix suites: owned library objects that release
// themselves through their "D/" keys, matrices built from OpenCV references
// through the host-image keys (common/hostimages.hpp), handles of the small
// argument classes, host-side arrays, and matrix and refusal checks
// (common/checks.hpp).
//
// The interface library and these tests share one process and one OpenCV, so
// a test reads a result object through its handle's address and compares it
// with what OpenCV computes directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/errors.hpp"
#include "common/hostimages.hpp"
#include "common/inchild.hpp"
#include "common/libtest.hpp"
#include "common/prelude.hpp"
#include "common/vectors.hpp"

namespace mattest {

using namespace prelude;
using libtest::intOf;
using libtest::LibraryTest;
using libtest::realOf;
using testhost::ContainerFields;
using testhost::makeContainer;
using testhost::makeHandle;

using namespace vectors;

// An object the test owns through a handle; released through "D/<class>"
// (which must report nothing) when it goes.
class Obj {
public:
    Obj() = default;
    Obj(std::string cls, HArray h) : cls_(std::move(cls)), h_(std::move(h)) {}
    Obj(Obj&& o) noexcept : cls_(std::move(o.cls_)), h_(std::move(o.h_)) {}
    Obj& operator=(Obj&& o) noexcept {
        if (this != &o) {
            reset();
            cls_ = std::move(o.cls_);
            h_ = std::move(o.h_);
        }
        return *this;
    }
    ~Obj() { reset(); }
    void reset() {
        if (h_) expectSilent(call("D/" + cls_, {&h_}));
        h_ = HArray();
    }
    explicit operator bool() const { return static_cast<bool>(h_); }
    const HArray& h() const { return h_; }
    const HArray* p() const { return &h_; }
    HandleFields fields() const { return readHandle(h_); }
    // The object itself (this process shares the library's OpenCV).
    template <typename T>
    T& as() const {
        if (!h_) throw std::runtime_error("no handle");
        const auto a = fields().address;
        if (a == 0) throw std::runtime_error("handle of address 0");
        return *reinterpret_cast<T*>(a);
    }

private:
    std::string cls_;
    HArray h_;
};

inline Obj make(const std::string& cls, const std::string& key, std::vector<const HArray*> inputs) {
    return Obj(cls, one(call(key, std::move(inputs))));
}
inline Obj makeMat(const std::string& key, std::vector<const HArray*> inputs) {
    return make("cv::Mat", key, std::move(inputs));
}

// The object a borrowed or owning handle designates.
template <typename T>
T& objectOf(const HArray& h) {
    const auto a = readHandle(h).address;
    if (a == 0) throw std::runtime_error("handle of address 0");
    return *reinterpret_cast<T*>(a);
}

// A host-side array the test owns; deleted through "V/<type>/delete".
class Vec {
public:
    Vec(std::string type, HArray c) : type_(std::move(type)), c_(std::move(c)) {}
    Vec(Vec&&) = default;
    ~Vec() {
        if (c_) expectSilent(call("V/" + type_ + "/delete", {&c_}));
    }
    const HArray& h() const { return c_; }
    const HArray* p() const { return &c_; }

private:
    std::string type_;
    HArray c_;
};

inline Vec intVector(const std::vector<int>& values) {
    HArray v = HArray::numeric<int>(values, {1, values.size()});
    return Vec("int", one(call("V/int/createByData", {&v})));
}

// Handles of the argument classes.
inline Obj sizeOf(int width, int height) {
    HArray w = i64(width), h = i64(height);
    return make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {&w, &h});
}
inline Obj rangeOf(int start, int end) {
    HArray s = i64(start), e = i64(end);
    return make("cv::Range", "A/cv::Range@[int],[int]", {&s, &e});
}
inline Obj scalarOf(double a, double b = 0, double c = 0, double d = 0) {
    HArray x = f64(a), y = f64(b), z = f64(c), w = f64(d);
    return make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double],[double],[double],[double]", {&x, &y, &z, &w});
}
inline Obj pointOf(int x, int y) {
    HArray a = i64(x), b = i64(y);
    return make("cv::Point_<int>", "A/cv::Point_<int>@[int],[int]", {&a, &b});
}
inline Obj rectOf(int x, int y, int w, int h) {
    HArray a = i64(x), b = i64(y), c = i64(w), d = i64(h);
    return make("cv::Rect_<int>", "A/cv::Rect_<int>@[int],[int],[int],[int]", {&a, &b, &c, &d});
}
inline Obj outputOf(const Obj& m) { return make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {m.p()}); }
inline Obj inputOf(const Obj& m) { return make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {m.p()}); }

// A host-side array of ranges holding the given ranges.
inline Vec rangeVector(const std::vector<cv::Range>& ranges) {
    HArray n = i64row({static_cast<long long>(ranges.size())});
    Vec v("cv::Range", one(call("V/cv::Range/createBySize", {&n})));
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        Obj r = rangeOf(ranges[i].start, ranges[i].end);
        HArray idx = i64(static_cast<long long>(i));
        expectSilent(call("V/cv::Range/setElem", {v.p(), &idx, r.p()}));
    }
    return v;
}

// Spelling of an element type in keys.
using hostimages::Elem;

// A library matrix with the size, type and elements of `ref` (two
// dimensions), built from a host array through the host-image keys.
template <typename T>
Obj hostMatrixOf(const cv::Mat& ref) {
    return Obj("cv::Mat", hostimages::matrixOf<T>(ref));
}
inline Obj hostMatrix(const cv::Mat& ref) { return Obj("cv::Mat", hostimages::matrixOf(ref)); }

// A reproducible matrix of the given size and type.
inline cv::Mat sampleMatrix(int rows, int cols, int type, unsigned seed = 7) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, -100, 100);
    return m;
}

// Same dimensions, sizes, type and bytes.
using checks::sameMat;

// One refusal of the library's own kind.
using checks::expectRefused;
using checks::refusedWith;

// A crafted handle: {address, classID, sharedPtrAddress, sharedPtrClassID}.
inline HArray handle(std::uint64_t address, std::uint32_t id, std::uint64_t holder = 0, std::uint32_t holderId = 0) {
    return makeHandle({address, id, holder, holderId ? holderId : id + 1});
}

}  // namespace mattest
