// Fundamental and string values across the boundary.
//
// Integral, enumeration and Boolean arguments arrive as int64 host arrays and
// float/double ones as double arrays, of which element 0 alone is read;
// strings arrive as int8 arrays of their bytes. Results leave as int64 or
// double scalars and 1-by-n int8 rows.
#pragma once

#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

#include "quilix/data/ArrayFactory.hpp"

namespace kx {

using quilix::data::Array;
using quilix::data::ArrayFactory;
using quilix::data::TypedArray;

template <typename T>
concept Fundamental = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// Enumeration values cross as words of the underlying type, so that a value
// outside the enumerators' range is stored and read back bit for bit, never
// loaded as an enumeration value it cannot be.
template <typename E>
    requires std::is_enum_v<E>
constexpr E enumFromWord(std::underlying_type_t<E> word) noexcept {
    return std::bit_cast<E>(word);
}
template <typename E>
    requires std::is_enum_v<E>
std::underlying_type_t<E> wordOfEnum(const E& e) noexcept {
    std::underlying_type_t<E> word;
    std::memcpy(&word, &e, sizeof word);  // the bytes, not a load of the enumeration
    return word;
}

// An enumeration value on its way through forwarding references (a
// constructor's arguments pass through make_shared): its word, which becomes
// the enumeration only as the by-value parameter that takes it, so no layer
// in between loads a host value as an enumeration.
template <typename E>
    requires std::is_enum_v<E>
struct EnumWord {
    std::underlying_type_t<E> word;
    operator E() const noexcept { return enumFromWord<E>(word); }
};

// An argument as it is forwarded to a constructor: an enumeration as its
// word, anything else as it is.
template <typename A>
decltype(auto) forwardedArgument(A&& a) noexcept {
    if constexpr (std::is_enum_v<std::remove_cvref_t<A>>)
        return EnumWord<std::remove_cvref_t<A>>{wordOfEnum(a)};
    else
        return std::forward<A>(a);
}

template <typename T>
T kxCppGetScalarValue(const Array& a) {
    if constexpr (std::is_same_v<T, std::string>) {
        const TypedArray<signed char> bytes(a);
        std::string s(a.getNumberOfElements(), '\0');
        auto it = bytes.begin();
        for (char& c : s) {
            c = static_cast<char>(*it);
            ++it;
        }
        return s;
    } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
        const TypedArray<double> v(a);
        return static_cast<T>(static_cast<double>(v[0]));
    } else if constexpr (std::is_same_v<T, bool>) {
        const TypedArray<long long> v(a);
        return static_cast<long long>(v[0]) != 0;
    } else if constexpr (std::is_enum_v<T>) {
        return enumFromWord<T>(kxCppGetScalarValue<std::underlying_type_t<T>>(a));
    } else {
        static_assert(std::is_integral_v<T>);
        const TypedArray<long long> v(a);
        // Keeps the low bits of the target width (wrapping, -fwrapv).
        return static_cast<T>(static_cast<unsigned long long>(static_cast<long long>(v[0])));
    }
}

// A 1-by-n int8 array of the string's bytes.
Array kxCppCreateArray(const std::string& s);

// A fundamental result as a host scalar: int64 for integral, enumeration and
// Boolean values, double for floating ones.
template <Fundamental T>
Array toHostScalar(const T& value) {
    ArrayFactory f;
    if constexpr (std::is_floating_point_v<T>) {
        return f.createScalar<double>(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return f.createScalar<long long>(value ? 1 : 0);
    } else if constexpr (std::is_enum_v<T>) {
        // Zero- or sign-extended by the underlying type.
        return f.createScalar<long long>(static_cast<long long>(wordOfEnum(value)));
    } else {
        return f.createScalar<long long>(static_cast<long long>(value));
    }
}

}  // namespace kx
