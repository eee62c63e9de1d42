// Helpers of the suites over the fixed-size matrices, vectors and value
// classes: owned handles released at the end of a scope, handles with changed
// fields, element reads through "val" containers, and child-process runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core/matx.hpp>

#include "common/errors.hpp"
#include "common/inchild.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"

namespace fixedtest {

using libtest::call;
using libtest::expectError;
using libtest::expectSilent;
using libtest::f64;
using libtest::HArray;
using libtest::i64;
using libtest::one;
using testhost::readHandle;

using namespace errors;

// The single result of a key that must succeed.
inline HArray make(const std::string& key, std::vector<const HArray*> inputs = {}) { return one(call(key, inputs)); }

using libtest::release;

using libtest::Owned;

using libtest::changed;
// A handle without a holder over the same object.
inline HArray borrowed(const HArray& h) {
    return changed(h, [](testhost::HandleFields& f) { f.sharedPtrAddress = 0; });
}
// A handle naming no object, with the given class identifier.
using libtest::nullHandle;

// Element types as keys spell them, with the host types through which their
// values cross.
template <typename T>
struct Elem;
template <>
struct Elem<float> {
    static constexpr const char* name = "float";
    using Host = float;  // "V/float/convert" gives single
    static HArray in(double v) { return f64(v); }
};
template <>
struct Elem<double> {
    static constexpr const char* name = "double";
    using Host = double;
    static HArray in(double v) { return f64(v); }
};
template <>
struct Elem<int> {
    static constexpr const char* name = "int";
    using Host = std::int32_t;
    static HArray in(long long v) { return i64(v); }
};
template <>
struct Elem<unsigned char> {
    static constexpr const char* name = "unsigned char";
    using Host = std::uint8_t;
    static HArray in(long long v) { return i64(v); }
};

// The value a host input becomes for element type T, as the runtime converts
// it: floating values through double, integral ones by their low bits.
template <typename T, typename V>
T asElement(V v) {
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(static_cast<double>(v));
    else
        return static_cast<T>(static_cast<unsigned long long>(static_cast<long long>(v)));
}

// What the constructor of X with J element arguments makes of the first J
// of `values`, as the library's constructor key with J inputs should.
template <typename X, typename T, std::size_t J, typename V>
X constructedFrom(const std::vector<V>& values) {
    T v[J + 1] = {};
    for (std::size_t i = 0; i < J; ++i) v[i] = asElement<T>(values[i]);
    return [&]<std::size_t... I>(std::index_sequence<I...>) { return X(v[I]...); }(std::make_index_sequence<J>{});
}
// The first j of `values` as the host inputs of class C's constructor key.
template <typename C, typename V>
std::vector<HArray> hostInputs(const std::vector<V>& values, int j) {
    std::vector<HArray> args;
    for (int i = 0; i < j; ++i) args.push_back(C::in(values[static_cast<std::size_t>(i)]));
    return args;
}

// The elements of a fixed-size matrix (or of a derived vector or scalar) read
// through the "val" container of class `matxCls`, by "V/<elem>/convert".
template <typename T>
std::vector<T> elements(const std::string& matxCls, const HArray& h) {
    HArray container = make("DM/?get/" + matxCls + "/val", {&h});
    HArray all = make(std::string("V/") + Elem<T>::name + "/convert", {&container});
    std::vector<T> out;
    for (auto v : all.values<typename Elem<T>::Host>()) out.push_back(static_cast<T>(v));
    return out;
}

// Bit-for-bit equality of element lists (NaN and signed zeros included).
template <typename T>
::testing::AssertionResult sameBits(const std::vector<T>& got, const T* expected, std::size_t n) {
    if (got.size() != n) return ::testing::AssertionFailure() << got.size() << " elements, expected " << n;
    for (std::size_t i = 0; i < n; ++i)
        if (std::memcmp(&got[i], &expected[i], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << "element " << i << ": " << +got[i] << ", expected " << +expected[i];
    return ::testing::AssertionSuccess();
}
template <typename T, int m, int n>
::testing::AssertionResult sameBits(const std::vector<T>& got, const cv::Matx<T, m, n>& expected) {
    return sameBits(got, expected.val, m * n);
}

// A host scalar result as a double (double results) or as int64 (integral ones).
inline double hostDouble(const HArray& a) { return a.scalarValue<double>(); }
inline long long hostInt(const HArray& a) { return a.scalarValue<long long>(); }

// The class a key belongs to: the scope after its family prefix.
inline std::string scopeOf(const std::string& key) {
    for (const char* prefix : {"MF/static/", "DM/static/?get/", "DM/?get/", "DM/?set/", "MF/", "D/", "A/", "V/"}) {
        const std::string p = prefix;
        if (key.compare(0, p.size(), p) != 0) continue;
        const std::size_t end = key.find_first_of(p == "A/" ? "@" : "/@", p.size());
        return key.substr(p.size(), end == std::string::npos ? std::string::npos : end - p.size());
    }
    return "";
}

// The keys of the key table that belong to `classes`, and those among them
// that the library does not serve.
struct KeyCoverage {
    std::size_t keys = 0;
    std::vector<std::string> missing;
};
inline KeyCoverage coverage(const std::set<std::string>& classes) {
    KeyCoverage out;
    std::ifstream in(QX_KEY_TABLE);
    EXPECT_TRUE(in) << QX_KEY_TABLE;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 2, "F/") == 0 || !classes.count(scopeOf(line))) continue;
        ++out.keys;
        if (libtest::lib().lookup(line.c_str()) == nullptr) out.missing.push_back(line);
    }
    return out;
}

}  // namespace fixedtest
