// A table-driven comparison of free-function keys with the image library
// called directly. Each case builds its inputs in a Run (the objects the
// library works on, and twins of those it writes for the direct call), calls
// the library directly with every argument spelled out, and returns the
// expected results; each reader hands back the value it gave the library, so
// a case writes a value once and passes the same to the direct call. The
// runner calls the key once per accepted input count with the first inputs
// of the case, so the trailing inputs a case gives must be the declaration's
// defaults: every count is compared, bit for bit, with the direct call. Each
// module's suite holds the table of its keys (its conformance_test.cpp).
#pragma once

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <type_traits>
#include <variant>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/counts.hpp"
#include "common/images.hpp"

namespace conf {

using namespace freetest;

// A result the key hands out, as the direct call gives it.
struct Custom {
    std::string klass;                             // destructor key of the handle's class
    std::function<bool(const HArray&)> matches;    // compares the object behind the handle
};
struct Expr {
    cv::Mat value;  // a matrix expression, compared as the matrix it makes
};
using Val = std::variant<long long, double, cv::Mat, Expr, cv::Scalar, cv::Rect, cv::RotatedRect, cv::Vec3d,
                         cv::Moments, Custom>;
using Vals = std::vector<Val>;

template <class T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

class Run {
public:
    explicit Run(int count) : count_(count) {}
    int count() const { return count_; }

    // ---- inputs the library reads ----
    const cv::Mat& in(const cv::Mat& m) {
        const cv::Mat& kept = o_.make<cv::Mat>(m);
        push(o_.in(kept));
        return kept;
    }
    const std::vector<cv::Mat>& inVec(const std::vector<cv::Mat>& v) {
        auto& kept = o_.make<std::vector<cv::Mat>>(v);
        push(o_.inVec(kept));
        return kept;
    }
    const cv::Mat& mat(const cv::Mat& m) {
        cv::Mat& kept = o_.make<cv::Mat>(m);
        push(o_.mat(kept));
        return kept;
    }
    void none() { push(o_.noArray()); }
    // Scalars the library reads: each hands back the value it was given, of
    // the type it was given, for the direct call.
    template <class T>
    T i(T v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        push(i64(static_cast<long long>(v)));
        return v;
    }
    template <class T>
    T d(T v) {
        static_assert(std::is_arithmetic_v<T>);
        push(f64(static_cast<double>(v)));
        return v;
    }
    template <class T>
    T b(T v) {
        push(i64(v ? 1 : 0));
        return v;
    }
    std::string s(const std::string& v) {
        push(HArray::str(v));
        return v;
    }
    cv::Size size(int w, int h) { return obj<cv::Size>({w, h}); }
    cv::Point point(int x, int y) { return obj<cv::Point>({x, y}); }
    cv::Point2f point2f(float x, float y) { return obj<cv::Point2f>({x, y}); }
    cv::Point2d point2d(double x, double y) { return obj<cv::Point2d>({x, y}); }
    cv::Size2d size2d(double w, double h) { return obj<cv::Size2d>({w, h}); }
    cv::Rect rect(int x, int y, int w, int h) { return obj<cv::Rect>({x, y, w, h}); }
    cv::Scalar scalar(double a, double b = 0, double c = 0, double d = 0) {
        return obj<cv::Scalar>({a, b, c, d});
    }
    cv::TermCriteria criteria(int type, int count, double eps) {
        return obj<cv::TermCriteria>({type, count, eps});
    }
    cv::RotatedRect rotatedRect(cv::Point2f c, cv::Size2f s, float a) {
        return obj<cv::RotatedRect>({c, s, a});
    }
    // Any object the library only reads, by handle.
    template <class T>
    const T& obj(const T& v) {
        T& kept = o_.make<T>(v);
        push(o_.handle(kept));
        return kept;
    }
    // A library-side vector of a fundamental type, read in place.
    template <class T>
    const std::vector<T>& vec(const std::string& type, const std::vector<T>& values) {
        auto& v = keep<HostVector<T>>(type, values);
        push(v.container());
        return v.vector();
    }
    // A library-side vector of a bound class, read in place.
    template <class T>
    const std::vector<T>& classVec(const std::string& klass, const std::vector<T>& values) {
        auto& v = keep<ClassVector<T>>(klass, values.size());
        v.vector() = values;
        push(v.container());
        return v.vector();
    }

    // ---- what the library writes: a twin for the direct call, compared after ----
    cv::Mat& out() { return matTwin(cv::Mat(), [this](cv::Mat& m) { return o_.out(m); }); }
    cv::Mat& io(const cv::Mat& init) { return matTwin(init, [this](cv::Mat& m) { return o_.io(m); }); }
    std::vector<cv::Mat>& outVec() {
        auto& lib = o_.make<std::vector<cv::Mat>>();
        auto& twin = o_.make<std::vector<cv::Mat>>();
        push(o_.outVec(lib));
        checks_.push_back([&lib, &twin] {
            if (lib.size() != twin.size()) return ::testing::AssertionFailure() << "vector sizes differ";
            for (std::size_t i = 0; i < lib.size(); ++i)
                if (auto r = sameMat(lib[i], twin[i]); !r) return r << " (element " << i << ")";
            return ::testing::AssertionSuccess();
        });
        return twin;
    }
    // An output over a matrix preset on both sides to `preset` (of the size
    // and type the call makes), for calls that leave some pixels unwritten
    // (transparent borders, polar maps that do not fill outliers): those
    // keep the preset, so every pixel is compared. The call must write into
    // the preset storage, and write some pixel of it.
    cv::Mat& outOver(const cv::Mat& preset) {
        cv::Mat& lib = o_.make<cv::Mat>(preset.clone());
        cv::Mat& twin = o_.make<cv::Mat>(preset.clone());
        push(o_.out(lib));
        checks_.push_back([&lib, &twin, preset, libData = lib.data, twinData = twin.data] {
            if (lib.data != libData || twin.data != twinData)
                return ::testing::AssertionFailure() << "the output was reallocated: the preset does not fit";
            if (cv::norm(lib, preset, cv::NORM_INF) == 0) return ::testing::AssertionFailure() << "no pixel written";
            return sameMat(lib, twin);
        });
        return twin;
    }
    // A matrix taken by non-const reference.
    cv::Mat& matRef(const cv::Mat& init) { return matTwin(init, [this](cv::Mat& m) { return o_.mat(m); }); }
    // An object taken by non-const reference.
    template <class T>
    T& twin(const T& v) {
        T& lib = o_.make<T>(v);
        T& twin = o_.make<T>(v);
        push(o_.handle(lib));
        checks_.push_back([&lib, &twin] {
            return sameBytes(lib, twin) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "objects differ";
        });
        return twin;
    }
    // An object taken by non-const reference, compared by `same`.
    template <class T, class Same>
    T& twinBy(const T& libInit, const T& twinInit, Same same) {
        T& lib = o_.make<T>(libInit);
        T& twin = o_.make<T>(twinInit);
        push(o_.handle(lib));
        checks_.push_back([&lib, &twin, same] {
            return same(lib, twin) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "objects differ";
        });
        return twin;
    }
    // A library-side vector the library writes.
    template <class T>
    std::vector<T>& vecTwin(const std::string& type, const std::vector<T>& values) {
        auto& v = keep<HostVector<T>>(type, values);
        push(v.container());
        return twinOf(v.vector());
    }
    template <class T>
    std::vector<T>& classVecTwin(const std::string& klass, const std::vector<T>& values) {
        auto& v = keep<ClassVector<T>>(klass, values.size());
        v.vector() = values;
        push(v.container());
        return twinOf(v.vector());
    }

    const std::vector<HArray>& inputs() const { return inputs_; }
    const std::vector<std::function<::testing::AssertionResult()>>& checks() const { return checks_; }
    Objects& objects() { return o_; }
    void push(HArray h) { inputs_.push_back(std::move(h)); }

private:
    template <class F>
    cv::Mat& matTwin(const cv::Mat& init, F handle) {
        cv::Mat& lib = o_.make<cv::Mat>(init.clone());
        cv::Mat& twin = o_.make<cv::Mat>(init.clone());
        push(handle(lib));
        checks_.push_back([&lib, &twin] { return sameMat(lib, twin); });
        return twin;
    }
    template <class T>
    std::vector<T>& twinOf(std::vector<T>& lib) {
        auto& twin = o_.make<std::vector<T>>(lib);
        checks_.push_back([&lib, &twin] {
            if (lib.size() != twin.size()) return ::testing::AssertionFailure() << "vector sizes differ";
            if constexpr (std::is_trivially_copyable_v<T>) {
                if (!lib.empty() && std::memcmp(lib.data(), twin.data(), lib.size() * sizeof(T)) != 0)
                    return ::testing::AssertionFailure() << "vector elements differ";
            } else {
                if (lib != twin) return ::testing::AssertionFailure() << "vector elements differ";
            }
            return ::testing::AssertionSuccess();
        });
        return twin;
    }
    template <class T, class... A>
    T& keep(A&&... args) {
        auto p = std::make_shared<T>(std::forward<A>(args)...);
        T& ref = *p;
        kept_.push_back(std::move(p));
        return ref;
    }

    int count_;
    std::vector<HArray> inputs_;
    std::vector<std::function<::testing::AssertionResult()>> checks_;
    std::vector<std::shared_ptr<void>> kept_;  // host-side arrays, deleted through their keys
    Objects o_;
};

struct Case {
    std::string key;
    std::function<Vals(Run&)> body;
};

// Fewest and most inputs of every free-function key.
using inputcounts::byKey;

// ---- inputs shared by the case tables ----

// A matrix of uniform noise from a seed.
using images::filled;
inline cv::Mat u8(int rows, int cols, int cn, int seed) { return filled(rows, cols, CV_8UC(cn), seed); }
inline cv::Mat f32(int rows, int cols, int cn, int seed) { return filled(rows, cols, CV_32FC(cn), seed, -50, 50); }
inline cv::Mat f64m(int rows, int cols, int cn, int seed) { return filled(rows, cols, CV_64FC(cn), seed, -50, 50); }
// A smooth 8-bit image with edges: a bright rectangle and disc on a gradient.
inline cv::Mat scene(int size = 32) {
    cv::Mat m(size, size, CV_8UC1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) m.at<uchar>(y, x) = static_cast<uchar>(20 + 2 * x + y);
    cv::rectangle(m, {size / 5, size / 5}, {size / 2, size / 2}, 230, -1);
    cv::circle(m, {2 * size / 3, 2 * size / 3}, size / 6, 10, -1);
    return m;
}
// A binary image with two blobs.
inline cv::Mat blobs() {
    cv::Mat m = cv::Mat::zeros(24, 24, CV_8UC1);
    cv::rectangle(m, {3, 3}, {9, 10}, 255, -1);
    cv::circle(m, {16, 16}, 4, 255, -1);
    return m;
}
// Points in [0, 30) from a seed, and the same points moved by a homography,
// with two outliers.
inline cv::Mat points2(int n, int seed) { return filled(n, 1, CV_32FC2, seed, 0, 30); }
inline cv::Mat moved(const cv::Mat& p) {
    cv::Mat out;
    cv::perspectiveTransform(p, out, cv::Mat((cv::Mat_<double>(3, 3) << 1.1, 0.05, 2, -0.03, 0.95, 1, 0.001, 0.0005, 1)));
    out.at<cv::Vec2f>(1) += cv::Vec2f(5, -4);
    out.at<cv::Vec2f>(4) += cv::Vec2f(-3, 6);
    return out;
}

// Runs a direct call that draws from the library's generator from a fixed
// seed, and leaves the generator at that seed again for the key's call.
inline void seeded(const std::function<void()>& direct) {
    cv::setRNGSeed(20240);
    direct();
    cv::setRNGSeed(20240);
}

template <class T>
bool samePtrObject(const HArray& h, const std::function<bool(const T&)>& same) {
    const auto& p = objectOf<cv::Ptr<T>>(h);
    return p && same(*p);
}
// The result of a factory key: a pointer of class `klass` holding an object
// for which `same` holds.
template <class T>
Custom madeObject(const char* klass, std::function<bool(const T&)> same) {
    return Custom{klass, [same](const HArray& h) { return samePtrObject<T>(h, same); }};
}

// ---- the runner ----

inline ::testing::AssertionResult matches(const HArray& out, const Val& expected) {
    auto handleObject = [&](auto tag, const std::string& klass) -> ::testing::AssertionResult {
        using T = decltype(tag);
        const T& got = objectOf<T>(out);
        const bool same = [&] {
            if constexpr (std::is_same_v<T, cv::Mat>) return bool(sameMat(got, std::get<cv::Mat>(expected)));
            else return sameBytes(got, std::get<T>(expected));
        }();
        release(klass, out);
        return same ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << klass << " result differs";
    };
    switch (expected.index()) {
        case 0: {
            const long long want = std::get<long long>(expected), got = out.scalarValue<long long>();
            if (got == want) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "int64 result " << got << ", expected " << want;
        }
        case 1: {
            const double want = std::get<double>(expected), got = out.scalarValue<double>();
            if (sameBytes(got, want)) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "double result " << got << ", expected " << want;
        }
        case 2: return handleObject(cv::Mat(), "cv::Mat");
        case 3: {
            const cv::Mat got = cv::Mat(objectOf<cv::MatExpr>(out));
            release("cv::MatExpr", out);
            return sameMat(got, std::get<Expr>(expected).value);
        }
        case 4: return handleObject(cv::Scalar(), "cv::Scalar_<double>");
        case 5: return handleObject(cv::Rect(), "cv::Rect_<int>");
        case 6: return handleObject(cv::RotatedRect(), "cv::RotatedRect");
        case 7: return handleObject(cv::Vec3d(), "cv::Vec<double, 3>");
        case 8: return handleObject(cv::Moments(), "cv::Moments");
        default: {
            const Custom& c = std::get<Custom>(expected);
            const bool same = c.matches(out);
            release(c.klass, out);
            return same ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << c.klass << " result differs";
        }
    }
}

// One case at every accepted count; a failed assertion ends this case only.
inline void runCase(const Case& c) {
    SCOPED_TRACE(c.key);
    const auto found = byKey().find(c.key);
    ASSERT_NE(found, byKey().end()) << "not a free-function key";
    const auto [fewest, most] = found->second;
    for (int n = fewest; n <= most; ++n) {
        SCOPED_TRACE(testing::Message() << n << " inputs");
        Run run(n);
        Vals expected;
        try {
            expected = c.body(run);
        } catch (const std::exception& e) {
            FAIL() << "the direct call failed: " << e.what();
        }
        ASSERT_EQ(run.inputs().size(), static_cast<std::size_t>(most)) << "the case gives another input count";
        std::vector<const HArray*> inputs;
        for (int i = 0; i < n; ++i) inputs.push_back(&run.inputs()[i]);
        testhost::CallResult r = call(c.key, inputs);
        ASSERT_EQ(r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
        EXPECT_TRUE(r.inputsReleased);
        EXPECT_EQ(r.outputCalls, expected.empty() ? 0 : 1);
        ASSERT_EQ(r.outputs.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(matches(r.outputs[i], expected[i])) << "output " << i;
        for (const auto& check : run.checks()) EXPECT_TRUE(check());
    }
}

// Runs every case at every accepted count of its key.
inline void runCases(const std::vector<Case>& cases) {
    cv::setNumThreads(1);
    for (const Case& c : cases) runCase(c);
}

}  // namespace conf
