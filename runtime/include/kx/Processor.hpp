// The instruction sets the library's vector code is compiled for, and the
// run-time choice of that code. Each set is written once, as the text of
// the target attribute its code is compiled with (KX_TARGET_...), and that
// code is chosen only where the processor has every feature the text names
// (featuresOf, runs): no choice runs an instruction its test did not find.
// A text names every feature the compiler enables for it, the ones it
// implies too (GCC's AVX brings XSAVE and SSE4.2, which brings POPCNT); a
// test holds each text to the compiler's own list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define KX_X86_FEATURES 1
#endif

// Three-channel byte shuffles (kx/Copy.hpp).
#define KX_TARGET_SSSE3 "ssse3,sse3"
// 32-byte byte vectors with the bit instructions that read their masks
// (the document check's halves, bindings/core/documentcheck_bytes.hpp).
#define KX_TARGET_AVX2 "avx2,avx,xsave,sse4.2,popcnt,sse4.1,ssse3,sse3,bmi,bmi2,lzcnt"

namespace kx::processor {

// A set of features, a bit each: bit k is kFeatureNames[k]. SSE2 and what
// comes before it are every x86-64 processor's and name no bit.
using Features = std::uint32_t;
inline constexpr std::string_view kFeatureNames[] = {"sse3", "ssse3", "sse4.1", "sse4.2", "popcnt", "avx",
                                                     "xsave", "avx2",  "bmi",    "bmi2",   "lzcnt"};

// The features a target attribute's text names ("ssse3,sse3"). A name that
// is not one of kFeatureNames has no run-time test: it throws, which stops
// the compile of a set made constant.
constexpr Features featuresOf(std::string_view text) {
    Features set = 0;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        std::size_t k = 0;
        while (k < std::size(kFeatureNames) && kFeatureNames[k] != name) ++k;
        if (k == std::size(kFeatureNames)) throw "a target names a feature that has no run-time test";
        set |= Features{1} << k;
        if (comma == std::string_view::npos) return set;
        text.remove_prefix(comma + 1);
    }
}

// Whether a processor of the features `processor` runs code compiled for
// the features `target`.
constexpr bool runs(Features processor, Features target) { return (target & ~processor) == 0; }

// This processor's features, read once: each by the compiler's own test
// where it has one for it, LZCNT and XSAVE from the processor's
// identification bits (the test of some compilers lacks them).
inline Features features() {
    static const Features found = [] {
        Features f = 0;
#if defined(KX_X86_FEATURES)
        const auto add = [&f](std::string_view name, bool present) {
            if (present) f |= featuresOf(name);
        };
        add("sse3", __builtin_cpu_supports("sse3"));
        add("ssse3", __builtin_cpu_supports("ssse3"));
        add("sse4.1", __builtin_cpu_supports("sse4.1"));
        add("sse4.2", __builtin_cpu_supports("sse4.2"));
        add("popcnt", __builtin_cpu_supports("popcnt"));
        add("avx", __builtin_cpu_supports("avx"));
        add("avx2", __builtin_cpu_supports("avx2"));
        add("bmi", __builtin_cpu_supports("bmi"));
        add("bmi2", __builtin_cpu_supports("bmi2"));
        unsigned a = 0, b = 0, c = 0, d = 0;
        add("xsave", __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_XSAVE) != 0);
        add("lzcnt", __get_cpuid(0x80000001, &a, &b, &c, &d) != 0 && (c & bit_LZCNT) != 0);
#endif
        return f;
    }();
    return found;
}

}  // namespace kx::processor
