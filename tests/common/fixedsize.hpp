// Helpers of the suites over the fixed-size matrices, vectors and value
// classes: the prelude, owned handles and handles with changed fields
// (common/owned.hpp), element types with the host types their values cross
// as, what a constructor key with J inputs makes, and element reads through
// "val" containers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core/matx.hpp>

#include "common/errors.hpp"
#include "common/inchild.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/prelude.hpp"

namespace fixedtest {

using namespace prelude;
using namespace errors;

using libtest::borrowed;
using libtest::changed;
using libtest::make;
using libtest::Owned;
using libtest::pointersTo;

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

}  // namespace fixedtest
