// Helpers of the suites of the sparse-matrix, accelerator-memory and
// persistence keys: handles and containers in and out, dense matrices
// through the host-image classes, and refusal checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "common/inchild.hpp"
#include "common/libtest.hpp"

namespace support {

using libtest::call;
using libtest::expectError;
using libtest::expectSilent;
using libtest::f64;
using libtest::i64;
using libtest::i64row;
using libtest::one;
using testhost::HArray;
using testhost::readContainer;
using testhost::readHandle;

using namespace errors;

// The refusal message of a call that must be refused.
inline void expectRefused(const testhost::CallResult& r, const std::string& message) {
    expectError(r, kInterface, message);
    EXPECT_EQ(r.errorMessage, message);
}

inline void release(const std::string& klass, const HArray& h) { expectSilent(call("D/" + klass, {&h})); }

// The single int64 / double / text result of a call.
inline long long int64Of(const std::string& key, std::vector<const HArray*> in) {
    return one(call(key, std::move(in))).scalarValue<long long>();
}
inline double doubleOf(const std::string& key, std::vector<const HArray*> in) {
    return one(call(key, std::move(in))).scalarValue<double>();
}
inline std::string textOf(const std::string& key, std::vector<const HArray*> in) {
    return one(call(key, std::move(in))).string();
}

// A handle struct with the given fields (a forged or edited handle).
inline HArray handle(std::uint64_t address, std::uint32_t classId, std::uint64_t holder = 0, std::uint32_t holderId = 0) {
    return testhost::makeHandle({address, classId, holder, holderId});
}

// The same handle with other identifiers.
inline HArray withIds(const HArray& h, std::uint32_t classId, std::uint32_t holderId) {
    auto f = readHandle(h);
    f.classID = classId;
    f.sharedPtrClassID = holderId;
    return testhost::makeHandle(f);
}
// The same handle without its holder (a borrowed view of the same object).
inline HArray borrowed(const HArray& h) {
    auto f = readHandle(h);
    f.sharedPtrAddress = 0;
    return testhost::makeHandle(f);
}

// ---- dense matrices through the host-image classes ----------------------------

template <typename T>
struct Elem;
template <> struct Elem<float> { static constexpr const char* name = "float"; };
template <> struct Elem<double> { static constexpr const char* name = "double"; };
template <> struct Elem<unsigned char> { static constexpr const char* name = "unsigned char"; };
template <> struct Elem<int> { static constexpr const char* name = "int"; };

// A dense matrix handle holding a copy of a one-channel 2-D matrix of T.
template <typename T>
HArray denseOf(const cv::Mat& m) {
    CV_Assert(m.type() == cv::traits::Type<T>::value && m.dims == 2);
    std::vector<T> colMajor;
    for (int j = 0; j < m.cols; ++j)
        for (int i = 0; i < m.rows; ++i) colMajor.push_back(m.at<T>(i, j));
    HArray pixels = HArray::numeric<T>(colMajor, {static_cast<std::size_t>(m.rows), static_cast<std::size_t>(m.cols)});
    const std::string cls = std::string("nuImage2D<") + Elem<T>::name + ">";
    HArray image = one(call("A/" + cls + "@[" + Elem<T>::name + "]ConstPtr,[int],[int]", {&pixels}));
    HArray mat = one(call("MF/" + cls + "/getVal#[cv::Mat]", {&image}));
    release(cls, image);
    return mat;
}

// The elements of a one-channel 2-D dense matrix handle of T.
template <typename T>
cv::Mat matOf(const HArray& mat) {
    const std::string cls = std::string("imageFromMat<") + Elem<T>::name + ">";
    HArray image = one(call("A/" + cls + "@[cv::Mat]Const", {&mat}));
    HArray px = one(call("DM/?get/" + cls + "/Ptr", {&image}));
    release(cls, image);
    const auto dims = px.dims();
    const int rows = static_cast<int>(dims[0]), cols = static_cast<int>(dims.size() > 1 ? dims[1] : 1);
    const std::vector<T> v = px.values<T>();
    cv::Mat out(rows, cols, cv::traits::Type<T>::value);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) out.at<T>(i, j) = v[static_cast<std::size_t>(i + rows * j)];
    return out;
}

// An empty dense matrix handle (a 0-by-0 matrix of T).
template <typename T>
HArray emptyDense() {
    return denseOf<T>(cv::Mat(0, 0, cv::traits::Type<T>::value));
}

inline bool sameMat(const cv::Mat& a, const cv::Mat& b) {
    if (a.size != b.size || a.type() != b.type()) return false;
    return a.total() == 0 || cv::norm(a, b, cv::NORM_INF) == 0;
}

// ---- keys of the table --------------------------------------------------------------

// Expects every key of the table at `path` that names one of `classes` after
// its kind ("D/", "A/", "V/", "MF/", "MF/static/", "DM/?get/", "DM/?set/"),
// followed by '/', '@' or nothing, to have a passthrough; returns how many
// such keys the table holds.
inline std::size_t expectClassKeysServed(const char* path, const std::vector<std::string>& classes) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::size_t served = 0;
    for (std::string line; std::getline(in, line);) {
        for (const std::string& k : classes) {
            for (const char* prefix : {"D/", "A/", "V/", "MF/", "MF/static/", "DM/?get/", "DM/?set/"}) {
                const std::string head = prefix + k;
                if (line.compare(0, head.size(), head) == 0 &&
                    (line.size() == head.size() || line[head.size()] == '/' || line[head.size()] == '@')) {
                    EXPECT_NE(libtest::lib().lookup(line.c_str()), nullptr) << line;
                    ++served;
                }
            }
        }
    }
    return served;
}

// ---- fundamental host-side arrays -------------------------------------------------

// The elements of a fundamental container as a host array ("convert").
inline HArray elementsOf(const std::string& type, const HArray& container) {
    return one(call("V/" + type + "/convert", {&container}));
}

// ---- keys of other subsystems ----------------------------------------------------

inline bool served(const std::string& key) { return libtest::lib().lookup(key.c_str()) != nullptr; }

// Skips the test while a key of another subsystem that it builds its inputs
// with is not bound yet.
#define REQUIRE_KEYS(...)                                                   \
    for (const char* needed_ : {__VA_ARGS__})                              \
        if (!::support::served(needed_)) GTEST_SKIP() << "needs " << needed_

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

// ---- crash guards ------------------------------------------------------------------

// A guard's case runs in a child process (EXPECT_IN_CHILD, common/inchild.hpp).

// Whether a call reported exactly this refusal.
inline bool refusedWith(const testhost::CallResult& r, const std::string& message) {
    return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == kInterface && r.errorMessage == message;
}

}  // namespace support
