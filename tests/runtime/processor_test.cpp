// The instruction sets the vector code is compiled for and their run-time
// tests: each target's text names every feature the compiler enables for
// it, this processor's features are those the compiler's own tests find,
// and the three-channel shuffles are chosen by their features alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "kx/Copy.hpp"
#include "kx/Processor.hpp"

namespace {
namespace QX_UNIT {

using kx::processor::Features;
using kx::processor::featuresOf;

// The macros of value 1 the compiler defines with `options` (its feature
// macros among them).
std::set<std::string> definedMacros(const std::string& options) {
    const std::string command = std::string(QX_CXX) + " -x c++ -E -dM" + options + " /dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
    std::set<std::string> macros;
    if (out == nullptr) return macros;
    char line[512];
    while (std::fgets(line, sizeof line, out.get()) != nullptr) {
        char name[256], value[256];
        if (std::sscanf(line, "#define %255s %255s", name, value) == 2 && std::string_view(value) == "1") macros.insert(name);
    }
    return macros;
}
// A feature's macro: "sse4.1" is __SSE4_1__.
std::string macroOf(std::string name) {
    for (char& c : name) c = c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "__" + name + "__";
}

TEST(Processor, EachTargetNamesEveryFeatureTheCompilerEnablesForIt) {
    const std::set<std::string> plain = definedMacros("");
    ASSERT_TRUE(plain.count("__SSE2__")) << "no macros from " << QX_CXX;
    for (const std::string_view target : {std::string_view(KX_TARGET_SSSE3), std::string_view(KX_TARGET_AVX2)}) {
        SCOPED_TRACE(target);
        std::string options;
        std::set<std::string> named;
        for (std::string_view rest = target; !rest.empty();) {
            const std::size_t comma = rest.find(',');
            const std::string name(rest.substr(0, comma));
            options += " -m" + name;
            named.insert(macroOf(name));
            rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
        // SSE4.2's CRC32 instruction has a macro of its own.
        if (named.count("__SSE4_2__")) named.insert("__CRC32__");
        const std::set<std::string> enabled = definedMacros(options);
        for (const std::string& m : named) EXPECT_TRUE(enabled.count(m)) << m << " is not the compiler's";
        for (const std::string& m : enabled)
            if (!plain.count(m)) {
                EXPECT_TRUE(named.count(m)) << "the compiler enables " << m << ", which the target does not name";
            }
    }
}

#if defined(KX_X86_FEATURES)
TEST(Processor, TheFeaturesFoundAreThoseTheCompilersTestsFind) {
    const struct {
        const char* name;
        bool present;
    } tests[] = {{"sse3", __builtin_cpu_supports("sse3") != 0},    {"ssse3", __builtin_cpu_supports("ssse3") != 0},
                 {"sse4.1", __builtin_cpu_supports("sse4.1") != 0}, {"sse4.2", __builtin_cpu_supports("sse4.2") != 0},
                 {"popcnt", __builtin_cpu_supports("popcnt") != 0}, {"avx", __builtin_cpu_supports("avx") != 0},
                 {"xsave", __builtin_cpu_supports("xsave") != 0},   {"avx2", __builtin_cpu_supports("avx2") != 0},
                 {"bmi", __builtin_cpu_supports("bmi") != 0},       {"bmi2", __builtin_cpu_supports("bmi2") != 0},
                 {"lzcnt", __builtin_cpu_supports("lzcnt") != 0}};
    static_assert(std::size(tests) == std::size(kx::processor::kFeatureNames));
    for (const auto& t : tests)
        EXPECT_EQ((kx::processor::features() & featuresOf(t.name)) != 0, t.present) << t.name;
}
#endif

#if defined(__SSE2__)
// The three-channel copy takes the byte shuffles where the processor has
// SSSE3 and what it implies, and only there.
TEST(Processor, TheShufflesAreChosenOnlyWithEveryFeatureTheirCodeUses) {
    using kx::detail::ImageBlocks;
    const struct {
        Features features;
        bool shuffled;
    } cases[] = {{0, false},
                 {featuresOf(KX_TARGET_SSSE3), true},
                 {~Features{0}, true},
                 {featuresOf("ssse3"), false},
                 {featuresOf("sse3"), false},
                 {featuresOf(KX_TARGET_AVX2) & ~featuresOf("ssse3"), false}};
    for (const auto& c : cases) EXPECT_EQ(ImageBlocks::shufflesRunOn(c.features), c.shuffled) << c.features;
}
#endif

}  // namespace QX_UNIT
}  // namespace
