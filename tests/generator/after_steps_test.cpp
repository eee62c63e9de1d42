// A guard row whose step cannot do what the row asks stops the build: a
// small fixture (two calls, the guards' steps and a guard table) generated
// in a scratch folder and its unit compiled as the binding units are. An
// after-step that cannot take what its call returns (or, for a void call,
// that needs a result) fails the runtime's static assertion (kx/Binding.hpp,
// where kx::ret runs the after-steps), and a row without "after" that names
// a guard returning a step discards it, which the [[nodiscard]] step and
// the units' -Werror=unused-result refuse; with steps that can run, the
// same fixture compiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/command.hpp"

namespace {
namespace QX_UNIT {

const char* const kHeader = R"(#pragma once
namespace fx {
inline int answer(int x) { return x; }
inline void touch(int) {}
}  // namespace fx
)";
const char* const kKeys = "F/fx::answer@[int]#[int]\nF/fx::touch@[int]#[void]\n";
const char* const kBound = "key F/fx::answer@[int]#[int]\nkey F/fx::touch@[int]#[void]\n";
// The guards' steps: after(result) of an int result, after() of any call,
// and after(result) of a text, which neither call returns.
const char* const kSteps = R"(#pragma once
#include <string>
namespace bindings::fx {
struct [[nodiscard]] Counted { void after(int) {} };
inline Counted counted(int) { return {}; }
struct [[nodiscard]] Touched { void after() {} };
inline Touched touched(int) { return {}; }
struct [[nodiscard]] Texted { void after(const std::string&) {} };
inline Texted texted(int) { return {}; }
}  // namespace bindings::fx
)";

struct Built {
    command::Outcome generated, compiled;
};

// The fixture's unit generated with `guards` as the rows of its guard table
// (one group, which cites the fixture's own test) and compiled, as the
// binding units are, to an object file; the compiler's messages in the C
// locale (plain quotes).
Built build(const std::string& guards) {
    using command::shellWord;
    const command::Scratch scratch;
    if (scratch.dir.empty()) return {{-1, "no scratch folder"}, {-1, ""}};
    const std::filesystem::path& dir = scratch.dir;
    std::filesystem::create_directories(dir / "bindings/fx");
    std::filesystem::create_directories(dir / "gen");
    std::filesystem::create_directories(dir / "tests/fx_steps");
    std::ofstream(dir / "tests/fx_steps/steps_test.cpp") << "TEST(Fx, Steps) {}\n";
    std::ofstream(dir / "fixture.hpp") << kHeader;
    std::ofstream(dir / "keys.txt") << kKeys;
    std::ofstream(dir / "classes.tsv") << "# class\tid\tderived\tcontainer\tvirtual\n";
    std::ofstream(dir / "bindings/fx/steps.bound") << kBound;
    std::ofstream(dir / "bindings/fx/steps.hpp") << kSteps;
    std::ofstream(dir / "bindings/layouts.hpp") << "#pragma once\n";
    std::ofstream(dir / "bindings/fx/steps.guards") << "# The steps.\n# test: fx_steps/steps_test.cpp Fx.Steps\n" << guards;
    Built b;
    b.generated = command::bindgen({"--keys", (dir / "keys.txt").string(), "--classes", (dir / "classes.tsv").string(),
                                    "--headers", "fixture.hpp", "--bound", (dir / "bindings/fx/steps.bound").string(),
                                    "--guards", (dir / "bindings/fx/steps.guards").string(), "--root", dir.string(),
                                    "--tests", (dir / "tests").string(), "--out", (dir / "gen").string()},
                                   dir);
    if (b.generated.status != 0) return b;
    b.compiled = command::run("LC_ALL=C " + shellWord(QX_CXX) + command::shellWords(QX_BINDING_COMPILE) + " " +
                              shellWord("-I" + dir.string()) + " " + shellWord("-I" + (dir / "gen").string()) +
                              " -c " + shellWord((dir / "gen/pt_fx_steps.cpp").string()) + " -o " +
                              shellWord((dir / "pt_fx_steps.o").string()));
    return b;
}

// The compiler's errors, each as it words it after "error: ", in order.
std::vector<std::string> errorsOf(const std::string& output) {
    std::vector<std::string> out;
    std::stringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (const auto at = line.find(" error: "); at != std::string::npos) out.push_back(line.substr(at + 8));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AfterSteps, StepsThatCanRunBuild) {
    const Built b = build("F/fx::answer@*\tbindings::fx::counted\tafter\nF/fx::touch@*\tbindings::fx::touched\tafter\n");
    ASSERT_EQ(b.generated.status, 0) << b.generated.output;
    EXPECT_EQ(b.compiled.status, 0) << b.compiled.output;
    EXPECT_EQ(errorsOf(b.compiled.output), std::vector<std::string>{});
}

TEST(AfterSteps, AnAfterStepThatCannotRunStopsTheBuild) {
    const Built b = build("F/fx::answer@*\tbindings::fx::texted\tafter\nF/fx::touch@*\tbindings::fx::counted\tafter\n");
    ASSERT_EQ(b.generated.status, 0) << b.generated.output;
    EXPECT_NE(b.compiled.status, 0) << b.compiled.output;
    EXPECT_EQ(errorsOf(b.compiled.output),
              (std::vector<std::string>{
                  "static assertion failed: an after-step needs after(result), after() or kDestructorOnly",
                  "static assertion failed: an after-step of a void call needs after() or kDestructorOnly"}))
        << b.compiled.output;
}

TEST(AfterSteps, AStepLeftUnusedStopsTheBuild) {
    const Built b = build("F/fx::answer@*\tbindings::fx::counted\n");
    ASSERT_EQ(b.generated.status, 0) << b.generated.output;
    EXPECT_NE(b.compiled.status, 0) << b.compiled.output;
    EXPECT_EQ(errorsOf(b.compiled.output),
              std::vector<std::string>{"ignoring returned value of type 'bindings::fx::Counted', declared with attribute "
                                       "'nodiscard' [-Werror=unused-result]"})
        << b.compiled.output;
}

}  // namespace QX_UNIT
}  // namespace
