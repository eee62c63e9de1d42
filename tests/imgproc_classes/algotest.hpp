// Helpers of the suites that drive the image-processing, stereo and
// optical-flow class keys: handles over objects this process owns, array
// proxies over matrices, key coverage and crash-guard checks in a child
// process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/libtest.hpp"
#include "common/made.hpp"
#include "common/owned.hpp"

namespace algotest {

using libtest::call;
using libtest::expectError;
using libtest::expectSilent;
using libtest::f64;
using libtest::i64;
using libtest::one;
using testhost::HandleFields;
using testhost::HArray;
using testhost::readHandle;

// Class identifiers of the argument classes.
inline constexpr std::uint32_t kMat = classid::of<cv::Mat>, kInputArray = classid::of<cv::_InputArray>,
                               kOutputArray = classid::of<cv::_OutputArray>,
                               kInputOutputArray = classid::of<cv::_InputOutputArray>,
                               kPoint2i = classid::of<cv::Point_<int>>, kPoint2f = classid::of<cv::Point_<float>>,
                               kSize2i = classid::of<cv::Size_<int>>, kSize2f = classid::of<cv::Size_<float>>,
                               kRect2i = classid::of<cv::Rect_<int>>, kTermCriteria = classid::of<cv::TermCriteria>;

// A handle without a holder over an object of this process (the library runs
// in the same address space): {address, id, 0, id + 1}.
inline HArray borrowed(const void* object, std::uint32_t id) {
    return testhost::makeHandle({reinterpret_cast<std::uint64_t>(object), id, 0, id + 1});
}

// Array proxies made by the library, set in process to view arrays of the
// test, released with the Proxies.
using Proxies = made::Pool;

inline long long intOf(const testhost::CallResult& r) { return one(r).scalarValue<long long>(); }
inline double realOf(const testhost::CallResult& r) { return one(r).scalarValue<double>(); }
using libtest::objectOf;
using libtest::release;

// The class a key belongs to: the text between its family prefix and the
// next '/' or '@'.
inline std::string scopeOf(const std::string& key) {
    for (const char* prefix : {"MF/static/", "DM/static/?get/", "DM/?get/", "DM/?set/", "MF/", "D/", "A/", "V/"}) {
        const std::string p = prefix;
        if (key.compare(0, p.size(), p) == 0) {
            const std::string rest = key.substr(p.size());
            return rest.substr(0, rest.find_first_of("/@"));
        }
    }
    return "";
}

// Every key of the table whose class is one of `classes` has a passthrough;
// returns how many keys that is.
inline std::size_t expectAllKeysServed(const std::vector<std::string>& classes) {
    std::ifstream in(QX_KEY_TABLE);
    EXPECT_TRUE(in) << QX_KEY_TABLE;
    std::size_t count = 0;
    std::string line, missing;
    while (std::getline(in, line)) {
        if (line.rfind("F/", 0) == 0) continue;
        const std::string scope = scopeOf(line);
        bool ours = false;
        for (const auto& c : classes) ours = ours || c == scope;
        if (!ours) continue;
        ++count;
        if (libtest::lib().lookup(line.c_str()) == nullptr) missing += "\n  " + line;
    }
    EXPECT_EQ(missing, "") << "keys without a passthrough:" << missing;
    return count;
}

struct PointerIds {
    std::uint32_t pointer, object, adaptor;
};
// Those of cv::Ptr<T>, T and BasePtr<T>.
template <typename T>
constexpr PointerIds pointerIdsOf() {
    return {classid::of<cv::Ptr<T>>, classid::of<T>, classid::of<BasePtr<T>>};
}

// The shared-pointer and adaptor keys of class T (spelled `cls` in keys),
// over `held`, a library pointer (handle `heldHandle`) holding an object:
// an empty pointer and its null object handle, a copy that shares the
// object, reset and release of the copy only, the object handle through the
// adaptor, a new adaptor holding nothing and its copy, and every release
// but that of `heldHandle`.
template <typename T>
void expectPointerKeysOver(const std::string& cls, const PointerIds& ids, const HArray& heldHandle,
                           const cv::Ptr<T>& held) {
    const std::string ptr = "cv::Ptr<" + cls + ">", base = "BasePtr<" + cls + ">";
    const std::string emptyKey = "MF/" + ptr + "/empty#[bool]";
    const std::string getBase = "MF/static/" + base + "/getBasePtr@[" + ptr + "]#[" + cls + "]Ptr";
    HArray empty = one(call("A/" + ptr, {}));
    EXPECT_EQ(readHandle(empty).classID, ids.pointer);
    EXPECT_EQ(readHandle(empty).sharedPtrClassID, ids.pointer + 1);
    EXPECT_EQ(intOf(call(emptyKey, {&empty})), 1);
    EXPECT_EQ(readHandle(one(call(getBase, {&empty}))), (HandleFields{0, ids.object, 0, ids.object + 1}));

    HArray copy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&heldHandle}));
    EXPECT_EQ(objectOf<cv::Ptr<T>>(copy).get(), held.get());
    EXPECT_EQ(held.use_count(), 2);
    EXPECT_EQ(intOf(call(emptyKey, {&copy})), 0);
    EXPECT_EQ(readHandle(one(call(getBase, {&copy}))),
              (HandleFields{reinterpret_cast<std::uint64_t>(held.get()), ids.object, 0, ids.object + 1}));
    expectSilent(call("MF/" + ptr + "/reset#[void]", {&copy}));
    EXPECT_EQ(intOf(call(emptyKey, {&copy})), 1);
    EXPECT_EQ(held.use_count(), 1);
    HArray second = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&heldHandle}));
    expectSilent(call("MF/" + ptr + "/release#[void]", {&second}));
    EXPECT_EQ(intOf(call(emptyKey, {&second})), 1);
    EXPECT_FALSE(held.empty());
    expectSilent(call(emptyKey, {&copy, &copy}));

    HArray adaptor = one(call("A/" + base, {}));
    EXPECT_EQ(readHandle(adaptor).classID, ids.adaptor);
    EXPECT_EQ(readHandle(one(call("DM/?get/" + base + "/basePtr", {&adaptor}))), (HandleFields{0, ids.object, 0, ids.object + 1}));
    HArray adaptorCopy = one(call("A/" + base + "@[" + base + "]ConstRef", {&adaptor}));
    EXPECT_EQ(readHandle(adaptorCopy).classID, ids.adaptor);
    // The adaptor is not a pointer.
    expectError(call(getBase, {&adaptor}), errors::kInterface, errors::kAccessViolation);
    for (HArray* h : {&empty, &copy, &second}) release(ptr, *h);
    for (HArray* h : {&adaptor, &adaptorCopy}) release(base, *h);
    EXPECT_EQ(held.use_count(), 1);
}

// The same keys over `factory`, a pointer the library's factory gave (moved
// into a pointer the library makes).
template <typename T>
void expectPointerKeys(const std::string& cls, const PointerIds& ids, cv::Ptr<T> factory) {
    SCOPED_TRACE(cls);
    made::Pool o;
    auto [heldHandle, held] = o.object<cv::Ptr<T>>("cv::Ptr<" + cls + ">", factory);
    factory.reset();
    expectPointerKeysOver<T>(cls, ids, heldHandle, held);
}

// Runs `body` in a child process (within `seconds`, where given), which
// must survive (no crash, no abort, no hang) and see body return true.
inline void expectSurvives(const std::function<bool()>& body, unsigned seconds = 0) {
    EXPECT_TRUE(checks::childPassed(checks::childStatus(body, {.seconds = seconds})));
}

// A call that reported exactly one error with this identifier and message
// part, and nothing else (for use inside expectSurvives).
inline bool refused(const testhost::CallResult& r, const std::string& id, const std::string& message) {
    return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == id &&
           r.errorMessage.find(message) != std::string::npos;
}
inline bool refusedAs(const testhost::CallResult& r, const std::string& message) {
    return refused(r, errors::kInterface, message);
}

// A smooth 8-bit test image from a seed.
inline cv::Mat texture(int rows, int cols, int seed = 1) {
    cv::Mat m(rows, cols, CV_8UC1);
    cv::RNG rng(static_cast<std::uint64_t>(seed));
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    cv::Mat blurred;
    cv::GaussianBlur(m, blurred, cv::Size(5, 5), 1.5);
    return blurred;
}

// The image shifted right by dx (and down by dy) pixels, edges replicated.
inline cv::Mat shifted(const cv::Mat& m, double dx, double dy) {
    cv::Mat out;
    const cv::Mat t = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::warpAffine(m, out, t, m.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

// Bit-for-bit equality of two matrices (sizes, types and element bytes).
inline bool same(const cv::Mat& a, const cv::Mat& b) {
    if (a.size != b.size || a.type() != b.type()) return false;
    const cv::Mat x = a.clone(), y = b.clone();
    if (x.empty()) return true;
    return std::memcmp(x.data, y.data, x.total() * x.elemSize()) == 0;
}

}  // namespace algotest
