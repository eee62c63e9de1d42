// Two lists the generator holds against the tables: the bound lists'
// refused-through lines, each naming rows of a guard or override table for
// classes its list binds or keys of them, whose passthroughs then cite those
// rows and their tests for the key's class; and the list of the keys that read a document, whose rows give
// their keys the text check of their way of reading (none to a key with an
// override, whose body checks the text itself) and cite it. Run over tables
// and a header of the test's own, in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "generator/command.hpp"

namespace {
namespace QX_UNIT {

namespace fs = std::filesystem;

const char* const kHeader = R"(#include <string>
namespace fx {
struct Base { virtual ~Base(); int run(int); };
struct Derived : Base { ~Derived() override; int level() const; };
int readText(const std::string&);
int readNode(int);
}  // namespace fx
)";
const char* const kKeys =
    "D/fx::Base\nMF/fx::Base/run@[int]#[int]\nD/fx::Derived\nMF/fx::Derived/level#[int]\n"
    "F/fx::readText@[std::string]ConstRef#[int]\nF/fx::readNode@[int]#[int]\n";
const char* const kClasses = "fx::Base\t3\t6\t-\t-\nfx::Derived\t6\t-\t-\t-\n";
const char* const kTests = "TEST(Fx, Runs) {}\nTEST(Fx, Reads) {}\nTEST(Fx, Loads) {}\n";
// The lines of the bound list after its first, with `refused` as its second.
std::string boundList(const std::string& refused) {
    return "# The fixture's classes and functions.\n" + refused +
           "\nclass fx::Base\nclass fx::Derived\nkey F/fx::readText@[std::string]ConstRef#[int]\n"
           "key F/fx::readNode@[int]#[int]\n";
}
const char* const kRefused = "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* (fx::Derived)";
// Line 3: the base's row that its derived class is refused through; line 6:
// the text's reader's own guard.
const char* const kGuards =
    "# Runs refuses what it cannot run.\n# test: fx_calls/calls_test.cpp Fx.Runs\nMF/fx::Base/run@*\tfx::requireRunnable\n"
    "\n# A text read.\n# test: fx_calls/calls_test.cpp Fx.Runs\nF/fx::readText@*\tfx::requireShort\n";
// Line 3: a load by name; line 4: a read of a node, which has no text check.
const char* const kReaders =
    "# Reads.\n# test: fx_calls/calls_test.cpp Fx.Reads\nF/fx::readText@*\tstatic-load\t-\tmodel\tany\ta load by name\n"
    "F/fx::readNode@*\tread-node\t-\tmodel\tany\ta read of a node\n";

class Lists : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.dir.empty());
        fs::create_directories(dir / "bindings/fx");
        fs::create_directories(dir / "tests/fx_calls");
        fs::create_directories(dir / "registry");
        std::ofstream(dir / "fixture.hpp") << kHeader;
        std::ofstream(dir / "keys.txt") << kKeys;
        std::ofstream(dir / "classes.tsv") << kClasses;
        std::ofstream(dir / "tests/fx_calls/calls_test.cpp") << kTests;
    }

    struct Tables {
        std::string refused = kRefused, guards = kGuards, overrides = "", readers = kReaders;
    };

    // The generator over the tables given (their text), checking them, or
    // writing the sources and returning the fixture's unit.
    command::Outcome generate(const Tables& t, bool write = false) {
        std::ofstream(dir / "bindings/fx/calls.bound") << boundList(t.refused);
        std::ofstream(dir / "bindings/fx/calls.guards") << t.guards;
        std::ofstream(dir / "bindings/fx/calls.overrides") << t.overrides;
        std::ofstream(dir / "registry/readers.tsv") << t.readers;
        std::vector<std::string> args = command::fixtureTables(dir);
        args.push_back("--readers");
        args.push_back((dir / "registry/readers.tsv").string());
        if (!write) {
            args.push_back("--check");
            return command::bindgen(args, dir);
        }
        fs::create_directories(dir / "gen");
        args.push_back("--out");
        args.push_back((dir / "gen").string());
        command::Outcome o = command::bindgen(args, dir);
        if (o.status != 0) return o;
        std::stringstream unit;
        unit << std::ifstream(dir / "gen/pt_fx_calls.cpp").rdbuf();
        return {0, unit.str()};
    }

    // The passthrough of `key` in a unit: its comment lines and its body.
    static std::string passthroughOf(const std::string& unit, const std::string& key) {
        const auto at = unit.find("\n// " + key + "\n");
        if (at == std::string::npos) return "";
        const auto end = unit.find("\n}\n", at);
        return unit.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
    }

    command::Scratch scratch;
    const fs::path& dir = scratch.dir;
};

// Whether `text` holds `part`, printing both where it does not.
testing::AssertionResult holds(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no\n" << part << "\nin:\n" << text;
}

TEST_F(Lists, RefusedThroughLinesThatNameNoRowOfABoundClassAreRefusedWithTheirPlace) {
    const struct {
        const char* what;
        std::string refused;
        std::string refusal;  // what the generator prints; empty: accepted
    } cases[] = {
        {"a row by its selector", kRefused, ""},
        {"a row by its function", "# refused through: bindings/fx/calls.guards fx::requireRunnable (fx::Derived)", ""},
        {"two rows, two classes", "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* F/fx::readText@* (fx::Base, fx::Derived)",
         ""},
        {"a table that is not read", "# refused through: bindings/fx/other.guards MF/fx::Base/run@* (fx::Derived)",
         "bindings/fx/calls.bound:2: refused through: bindings/fx/other.guards is no guard or override table"},
        {"a selector of no row", "# refused through: bindings/fx/calls.guards MF/fx::Base/stop@* (fx::Derived)",
         "bindings/fx/calls.bound:2: refused through: no row of bindings/fx/calls.guards has the selector or function "
         "MF/fx::Base/stop@*"},
        {"a row of another table", "# refused through: bindings/fx/calls.overrides MF/fx::Base/run@* (fx::Derived)",
         "bindings/fx/calls.bound:2: refused through: no row of bindings/fx/calls.overrides has the selector or function "
         "MF/fx::Base/run@*"},
        {"a class the list does not bind", "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* (fx::Derived, fx::Other)",
         "bindings/fx/calls.bound:2: refused through: fx::Other is not a class this list binds"},
        {"no classes", "# refused through: bindings/fx/calls.guards MF/fx::Base/run@*",
         "bindings/fx/calls.bound:2: expected '# refused through: <table> <selector or function> ... (<class or key pattern>, "
         "...)'"},
        {"no rows", "# refused through: bindings/fx/calls.guards (fx::Derived)",
         "bindings/fx/calls.bound:2: expected '# refused through: <table> <selector or function> ... (<class or key pattern>, "
         "...)'"},
        {"an empty class", "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* (fx::Derived, )",
         "bindings/fx/calls.bound:2: expected '# refused through: <table> <selector or function> ... (<class or key pattern>, "
         "...)'"},
        {"a key pattern", "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* (MF/fx::Derived/level#*)", ""},
        {"a key pattern and a class", "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* (D/fx::Derived, fx::Base)", ""},
        {"a key pattern of no key", "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* (MF/fx::Derived/stop@*)",
         "bindings/fx/calls.bound:2: refused through: MF/fx::Derived/stop@* selects no key"},
        {"a key pattern of a free function", "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* (F/fx::readNode@*)",
         "bindings/fx/calls.bound:2: refused through: F/fx::readNode@* selects F/fx::readNode@[int]#[int], a key of no class "
         "this list binds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tables t;
        t.refused = c.refused;
        const auto [status, out] = generate(t);
        if (c.refusal.empty()) {
            EXPECT_EQ(status, 0) << out;
            EXPECT_TRUE(holds(out, "matched 6 of 6 keys"));
        } else {
            EXPECT_EQ(status, 1) << out;
            EXPECT_TRUE(holds(out, "bindgen: " + c.refusal));
        }
    }
}

// Every passthrough of a class refused through its base's row cites the row
// after its own rows, and the row's tests once, beside its own.
TEST_F(Lists, PassthroughsOfAClassRefusedThroughItsBaseCiteTheRowAndItsTests) {
    Tables t;
    t.refused = "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* fx::requireRunnable (fx::Derived)";
    const auto [status, unit] = generate(t, true);
    ASSERT_EQ(status, 0) << unit;
    for (const auto& [key, line] : {std::pair<std::string, std::string>{"D/fx::Derived", "4 class fx::Derived"},
                                    {"MF/fx::Derived/level#[int]", "4 class fx::Derived"}})
        EXPECT_TRUE(holds(passthroughOf(unit, key), "// " + key + "\n// bound: bindings/fx/calls.bound:" + line +
                                                        "\n// refused through: bindings/fx/calls.guards:3 fx::requireRunnable "
                                                        "(MF/fx::Base/run@*)"
                                                        "\n//   test: tests/fx_calls/calls_test.cpp Fx.Runs\nvoid "));
    // The base's own keys cite the row as their guard, never as refused through.
    const std::string run = passthroughOf(unit, "MF/fx::Base/run@[int]#[int]");
    EXPECT_TRUE(holds(run, "// guard: bindings/fx/calls.guards:3 fx::requireRunnable (MF/fx::Base/run@*)\n//   test: "));
    EXPECT_EQ(run.find("refused through"), std::string::npos) << run;
}

// A line whose reach is a key pattern reaches only the keys it selects; under
// the row, those keys cite the group's tests of no class and of their own,
// while the row's own key cites every test of the group. A row that cites no
// test for a class a line reaches stops the generation with the line's place.
TEST_F(Lists, AKeyPatternReachesItsKeysWithTheTestsOfTheirClass) {
    Tables t;
    t.refused = "# refused through: bindings/fx/calls.guards MF/fx::Base/run@* (MF/fx::Derived/level#*)";
    const std::string group = "# Runs refuses what it cannot run.\n# test: fx_calls/calls_test.cpp Fx.Runs (fx::Base)\n";
    const std::string text = "\n# A text read.\n# test: fx_calls/calls_test.cpp Fx.Runs\nF/fx::readText@*\tfx::requireShort\n";
    t.guards = group + "# test: fx_calls/calls_test.cpp Fx.Loads (fx::Derived)\n# test: fx_calls/calls_test.cpp Fx.Reads\n"
                       "MF/fx::Base/run@*\tfx::requireRunnable\n" + text;
    const auto [status, unit] = generate(t, true);
    ASSERT_EQ(status, 0) << unit;
    EXPECT_TRUE(holds(passthroughOf(unit, "MF/fx::Derived/level#[int]"),
                      "// bound: bindings/fx/calls.bound:4 class fx::Derived\n"
                      "// refused through: bindings/fx/calls.guards:5 fx::requireRunnable (MF/fx::Base/run@*)\n"
                      "//   test: tests/fx_calls/calls_test.cpp Fx.Loads\n"
                      "//   test: tests/fx_calls/calls_test.cpp Fx.Reads\nvoid "));
    const std::string destructor = passthroughOf(unit, "D/fx::Derived");
    EXPECT_EQ(destructor.find("refused through"), std::string::npos) << destructor;
    EXPECT_TRUE(holds(passthroughOf(unit, "MF/fx::Base/run@[int]#[int]"),
                      "// guard: bindings/fx/calls.guards:5 fx::requireRunnable (MF/fx::Base/run@*)\n"
                      "//   test: tests/fx_calls/calls_test.cpp Fx.Runs\n"
                      "//   test: tests/fx_calls/calls_test.cpp Fx.Loads\n"
                      "//   test: tests/fx_calls/calls_test.cpp Fx.Reads\nvoid "));

    t.guards = group + "MF/fx::Base/run@*\tfx::requireRunnable\n" + text;
    const auto [refused, out] = generate(t, true);
    EXPECT_EQ(refused, 1) << out;
    EXPECT_TRUE(holds(out, "bindgen: bindings/fx/calls.bound:2: refused through: bindings/fx/calls.guards:3 cites no test for "
                           "fx::Derived (MF/fx::Derived/level#[int])"));
}

TEST_F(Lists, ReaderRowsThatMatchNoKeyOrCannotBeCheckedAreRefusedWithTheirPlace) {
    const std::string group = "# Reads.\n# test: fx_calls/calls_test.cpp Fx.Reads\n";
    const struct {
        const char* what;
        std::string readers, overrides;
        std::string refusal;  // what the generator prints; empty: accepted
    } cases[] = {
        {"a load and a read of a node", kReaders, "", ""},
        {"a group of no text check without a citation", "# Nodes.\nF/fx::readNode@*\tread-node\t-\tmodel\tany\ta read\n", "", ""},
        {"a reader whose key has an override", kReaders,
         "# The load's body.\n# test: fx_calls/calls_test.cpp Fx.Loads\nF/fx::readText@*\tfx::loadBody\n", ""},
        {"a row that matches no key", group + "F/fx::readNothing@*\tstatic-load\t-\tmodel\tany\tno such key\n", "",
         "registry/readers.tsv:3: reader of no bound key: F/fx::readNothing@*"},
        {"a how the list does not use", group + "F/fx::readText@*\tslurp\t-\tmodel\tany\ta load\n", "",
         "registry/readers.tsv:3: no reader reads as slurp"},
        {"a row without its reason", group + "F/fx::readText@*\tstatic-load\t-\tmodel\tany\n", "",
         "registry/readers.tsv:3: expected selector, how, class, documents, whose and reason"},
        {"a text check in a group without a citation", "# Reads.\nF/fx::readText@*\tstatic-load\t-\tmodel\tany\ta load\n", "",
         "registry/readers.tsv:2: a reader whose text is checked, in a group that cites no test"},
        {"two rows of one key that check it otherwise",
         group + "F/fx::readText@*\tstatic-load\t-\tmodel\tany\ta load\nF/fx::readText@*\tread-file\t-\tmodel\tany\ta read\n",
         "", "registry/readers.tsv:4: a reader that another row of the list checks otherwise: F/fx::readText@[std::string]ConstRef#[int]"},
        {"a citation of no test", "# Reads.\n# test: fx_calls/calls_test.cpp Fx.Gone\nF/fx::readText@*\tstatic-load\t-\tmodel\tany\ta load\n",
         "", "registry/readers.tsv:2: test citation 'fx_calls/calls_test.cpp Fx.Gone': no test Fx.Gone in tests/fx_calls/calls_test.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tables t;
        t.readers = c.readers;
        t.overrides = c.overrides;
        if (!c.overrides.empty()) t.guards = "# Runs.\n# test: fx_calls/calls_test.cpp Fx.Runs\nMF/fx::Base/run@*\tfx::requireRunnable\n";
        // The check of a reader's key happens as its passthrough is made.
        const auto [status, out] = generate(t, true);
        if (c.refusal.empty()) {
            EXPECT_EQ(status, 0) << out;
        } else {
            EXPECT_EQ(status, 1) << out;
            EXPECT_TRUE(holds(out, "bindgen: " + c.refusal));
        }
    }
}

// A reader's text check is its passthrough's first call, before its own
// guards, cited before them with its group's tests first; a read of a node
// has none, and a key with an override keeps its override alone.
TEST_F(Lists, AReadersTextCheckComesFirstAndAnOverrideChecksItself) {
    const auto [status, unit] = generate(Tables{}, true);
    ASSERT_EQ(status, 0) << unit;
    const std::string load = passthroughOf(unit, "F/fx::readText@[std::string]ConstRef#[int]");
    EXPECT_TRUE(holds(load, "// bound: bindings/fx/calls.bound:5 key F/fx::readText@[std::string]ConstRef#[int]\n"
                            "// reader: registry/readers.tsv:3 bindings::core::requireParsableFile (F/fx::readText@*)\n"
                            "//   test: tests/fx_calls/calls_test.cpp Fx.Reads\n"
                            "// guard: bindings/fx/calls.guards:7 fx::requireShort (F/fx::readText@*)\n"
                            "//   test: tests/fx_calls/calls_test.cpp Fx.Runs\n"));
    EXPECT_TRUE(holds(load, "bindings::core::requireParsableFile(a0.get());\n"
                            "            fx::requireShort(a0.get());\n"));
    EXPECT_TRUE(holds(unit, "#include \"bindings/core/documents.hpp\"\n"));
    const std::string node = passthroughOf(unit, "F/fx::readNode@[int]#[int]");
    EXPECT_EQ(node.find("reader:"), std::string::npos) << node;
    EXPECT_EQ(node.find("requireParsable"), std::string::npos) << node;

    Tables overridden;
    overridden.guards = "# Runs.\n# test: fx_calls/calls_test.cpp Fx.Runs\nMF/fx::Base/run@*\tfx::requireRunnable\n";
    overridden.overrides = "# The load's body.\n# test: fx_calls/calls_test.cpp Fx.Loads\nF/fx::readText@*\tfx::loadBody\n";
    const auto [again, withOverride] = generate(overridden, true);
    ASSERT_EQ(again, 0) << withOverride;
    const std::string body = passthroughOf(withOverride, "F/fx::readText@[std::string]ConstRef#[int]");
    EXPECT_TRUE(holds(body, "// bound: bindings/fx/calls.bound:5 key F/fx::readText@[std::string]ConstRef#[int]\n"
                            "// override: bindings/fx/calls.overrides:3 fx::loadBody (F/fx::readText@*)\n"
                            "//   test: tests/fx_calls/calls_test.cpp Fx.Loads\nvoid "));
    EXPECT_EQ(body.find("requireParsable"), std::string::npos) << body;
}

}  // namespace QX_UNIT
}  // namespace
