// The tests a guard or override group cites: the generator checks each
// citation against the tests folder when it reads the tables, refusing a
// table whose citation names a file or test that is not there, whose group
// cites none, whose citation stands outside a group, or whose citation is
// for classes that are not there; and a generated passthrough carries each
// row's citations under the row. Run over tables and a
// header of the test's own, in a scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/command.hpp"

namespace {
namespace QX_UNIT {

namespace fs = std::filesystem;

const char* const kHeader = "namespace fx {\nint twice(int);\nint thrice(int);\n}  // namespace fx\n";
const char* const kKeys = "F/fx::twice@[int]#[int]\nF/fx::thrice@[int]#[int]\n";
const char* const kBound = "# The fixture's functions.\nkey F/fx::twice@[int]#[int]\nkey F/fx::thrice@[int]#[int]\n";
// The cited file: each test macro, a parameterised test by the name the
// source writes, and a declaration over two lines.
const char* const kTests =
    "TEST(Fx, Twice) {}\nTEST_P(FxParam, Thrice) {}\nTYPED_TEST(FxTyped, Both) {}\nTEST_F(Fx,\n       Wrapped) {}\n";
// A guard group of two rows, both selecting twice, and its citations.
const char* const kGuards =
    "# Twice refuses what it cannot double.\n"
    "# test: fx_calls/calls_test.cpp Fx.Twice FxParam.Thrice\n"
    "# test: fx_calls/calls_test.cpp FxTyped.Both Fx.Wrapped\n"
    "F/fx::twice@*\tfx::requireSmall\n"
    "F/fx::twice@[int]*\tfx::requireOdd\n";
const char* const kOverrides =
    "# Thrice's body.\n# test: fx_calls/calls_test.cpp Fx.Twice\nF/fx::thrice@[int]#[int]\tfx::thriceBody\n";

class Citations : public testing::Test {
protected:
    void SetUp() override {
        char scratch[] = "/tmp/qx-citations-XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        dir = scratch;
        fs::create_directories(dir / "bindings/fx");
        fs::create_directories(dir / "tests/fx_calls");
        std::ofstream(dir / "fixture.hpp") << kHeader;
        std::ofstream(dir / "keys.txt") << kKeys;
        std::ofstream(dir / "classes.tsv") << "# class\tid\tderived\tcontainer\tvirtual\n";
        std::ofstream(dir / "bindings/fx/calls.bound") << kBound;
        std::ofstream(dir / "tests/fx_calls/calls_test.cpp") << kTests;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The generator over the tables given (their text), checking or writing
    // the sources to `out`.
    command::Outcome generate(const std::string& guards, const std::string& overrides, const std::string& out = "") {
        std::ofstream(dir / "bindings/fx/calls.guards") << guards;
        std::ofstream(dir / "bindings/fx/calls.overrides") << overrides;
        std::vector<std::string> args = command::fixtureTables(dir);
        if (out.empty()) {
            args.push_back("--check");
        } else {
            args.push_back("--out");
            args.push_back(out);
        }
        return command::bindgen(args, dir);
    }

    fs::path dir;
};

TEST_F(Citations, TablesWhoseCitationsFailAreRefusedNamingTableLineAndCitation) {
    const struct {
        const char* what;
        std::string guards, overrides;
        std::string refusal;  // what the generator prints; empty: accepted
    } cases[] = {
        {"every citation holds", kGuards, kOverrides, ""},
        {"a file the tests folder does not hold",
         "# Twice.\n# test: fx_calls/gone_test.cpp Fx.Twice\nF/fx::twice@*\tf\n", kOverrides,
         "bindings/fx/calls.guards:2: test citation 'fx_calls/gone_test.cpp Fx.Twice': no file tests/fx_calls/gone_test.cpp"},
        {"a test the file does not declare (another suite's name)",
         "# Twice.\n# test: fx_calls/calls_test.cpp Fx.Twice Fx.Thrice\nF/fx::twice@*\tf\n", kOverrides,
         "bindings/fx/calls.guards:2: test citation 'fx_calls/calls_test.cpp Fx.Twice Fx.Thrice': no test Fx.Thrice in "
         "tests/fx_calls/calls_test.cpp"},
        {"a group without a citation", "# Twice.\nF/fx::twice@*\tf\n", kOverrides,
         "bindings/fx/calls.guards:1: a group of rows that cites no test"},
        {"a later group without a citation, beside one with",
         "# Twice.\n# test: fx_calls/calls_test.cpp Fx.Twice\nF/fx::twice@*\tf\n# Also.\nF/fx::twice@[int]*\tg\n", kOverrides,
         "bindings/fx/calls.guards:4: a group of rows that cites no test"},
        {"an override group without a citation", kGuards, "# Thrice's body.\nF/fx::thrice@[int]#[int]\tfx::thriceBody\n",
         "bindings/fx/calls.overrides:1: a group of rows that cites no test"},
        {"a citation in a comment above no rows",
         "# The table.\n# test: fx_calls/calls_test.cpp Fx.Twice\n\n# Twice.\n# test: fx_calls/calls_test.cpp Fx.Twice\n"
         "F/fx::twice@*\tf\n",
         kOverrides, "bindings/fx/calls.guards:1: test citation outside a group's comment"},
        {"a citation for an empty list of classes", "# Twice.\n# test: fx_calls/calls_test.cpp Fx.Twice ()\nF/fx::twice@*\tf\n",
         kOverrides, "bindings/fx/calls.guards:2: test citation 'fx_calls/calls_test.cpp Fx.Twice ()': expected (<class>, ...) after the tests"},
        {"a citation for a class left empty",
         "# Twice.\n# test: fx_calls/calls_test.cpp Fx.Twice (fx::A, )\nF/fx::twice@*\tf\n", kOverrides,
         "bindings/fx/calls.guards:2: test citation 'fx_calls/calls_test.cpp Fx.Twice (fx::A, )': expected (<class>, ...) after "
         "the tests"},
        {"a citation for a class no list binds",
         "# Twice.\n# test: fx_calls/calls_test.cpp Fx.Twice (fx::Gone)\nF/fx::twice@*\tf\n", kOverrides,
         "bindings/fx/calls.guards:2: test citation 'tests/fx_calls/calls_test.cpp Fx.Twice': fx::Gone is not a bound class"},
        {"a citation without a test", "# Twice.\n# test: fx_calls/calls_test.cpp\nF/fx::twice@*\tf\n", kOverrides,
         "bindings/fx/calls.guards:2: test citation 'fx_calls/calls_test.cpp': expected <suite>/<file>.cpp Suite.Name"},
        {"a test named without its suite", "# Twice.\n# test: fx_calls/calls_test.cpp Twice\nF/fx::twice@*\tf\n", kOverrides,
         "bindings/fx/calls.guards:2: test citation 'fx_calls/calls_test.cpp Twice': Twice is not Suite.Name"},
        {"a file outside the tests folder", "# Twice.\n# test: ../fixture.hpp Fx.Twice\nF/fx::twice@*\tf\n", kOverrides,
         "bindings/fx/calls.guards:2: test citation '../fixture.hpp Fx.Twice': the file is not named relative to the tests "
         "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [status, out] = generate(c.guards, c.overrides);
        if (c.refusal.empty()) {
            EXPECT_EQ(status, 0) << out;
            EXPECT_NE(out.find("matched 2 of 2 keys"), std::string::npos) << out;
        } else {
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("bindgen: " + c.refusal), std::string::npos) << out;
        }
    }
}

// The passthrough of a key cites each row's function and selector, and the
// row's tests under it: both rows of one group that select it, each with the
// group's tests.
TEST_F(Citations, PassthroughsCiteEachRowsTestsUnderIt) {
    const fs::path out = dir / "gen";
    fs::create_directories(out);
    const auto [status, printed] = generate(kGuards, kOverrides, out.string());
    ASSERT_EQ(status, 0) << printed;
    std::stringstream unit;
    unit << std::ifstream(out / "pt_fx_calls.cpp").rdbuf();
    const std::string text = unit.str();
    for (const std::string& comment : {
             std::string("// F/fx::twice@[int]#[int]\n"
                         "// bound: bindings/fx/calls.bound:2 key F/fx::twice@[int]#[int]\n"
                         "// guard: bindings/fx/calls.guards:4 fx::requireSmall (F/fx::twice@*)\n"
                         "//   test: tests/fx_calls/calls_test.cpp Fx.Twice FxParam.Thrice\n"
                         "//   test: tests/fx_calls/calls_test.cpp FxTyped.Both Fx.Wrapped\n"
                         "// guard: bindings/fx/calls.guards:5 fx::requireOdd (F/fx::twice@[int]*)\n"
                         "//   test: tests/fx_calls/calls_test.cpp Fx.Twice FxParam.Thrice\n"
                         "//   test: tests/fx_calls/calls_test.cpp FxTyped.Both Fx.Wrapped\n"
                         "void FPassThrough"),
             std::string("// F/fx::thrice@[int]#[int]\n"
                         "// bound: bindings/fx/calls.bound:3 key F/fx::thrice@[int]#[int]\n"
                         "// override: bindings/fx/calls.overrides:3 fx::thriceBody (F/fx::thrice@[int]#[int])\n"
                         "//   test: tests/fx_calls/calls_test.cpp Fx.Twice\n"
                         "void FPassThrough"),
         })
        EXPECT_NE(text.find(comment), std::string::npos) << comment << "\nin:\n" << text;
}

}  // namespace QX_UNIT
}  // namespace
