// The policy table's rows that leave an input untouched: such a row names
// its one key, as the key table writes it, and a row that would give a class
// or a key pattern untouched stops the generation, naming its place and the
// bound keys it covers (a key bound later under it would be served
// unchecked once what its object kept went). Other settings may stay a class
// or a pattern. Run over a header, tables and a bound list of the test's
// own, in a scratch folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "generator/command.hpp"

namespace {
namespace QX_UNIT {

namespace fs = std::filesystem;

// fx::Keeper is bound; fx::Spare is in the key table and the header, but no
// list binds it.
const char* const kHeader = R"(namespace fx {
struct Keeper { int count() const; void reset(int); };
struct Spare { int count() const; };
}  // namespace fx
)";
const char* const kKeys = "D/fx::Keeper\nMF/fx::Keeper/count#[int]\nMF/fx::Keeper/reset@[int]#[void]\n"
                          "D/fx::Spare\nMF/fx::Spare/count#[int]\n";
const char* const kClasses = "fx::Keeper\t3\t-\t-\t-\nfx::Spare\t6\t-\t-\t-\n";
const char* const kCount = "MF/fx::Keeper/count#[int]";

class PolicyRows : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.dir.empty());
        fs::create_directories(dir / "bindings/fx");
        fs::create_directories(dir / "tests");
        fs::create_directories(dir / "registry");
        fs::create_directories(dir / "gen");
        std::ofstream(dir / "fixture.hpp") << kHeader;
        std::ofstream(dir / "keys.txt") << kKeys;
        std::ofstream(dir / "classes.tsv") << kClasses;
        std::ofstream(dir / "bindings/fx/calls.bound") << "# The fixture's kept class.\nclass fx::Keeper\n";
        std::ofstream(dir / "bindings/fx/calls.guards") << "";
        std::ofstream(dir / "bindings/fx/calls.overrides") << "";
    }

    // The generator over a policy table whose only row is `row` (its line
    // 2), writing the sources; on success the fixture's unit.
    command::Outcome generate(const std::string& row) {
        std::ofstream(dir / "registry/policies.tsv") << "# selector\tsettings\twhy\n" << row << "\n";
        std::vector<std::string> args = command::fixtureTables(dir);
        args.insert(args.end(), {"--policies", (dir / "registry/policies.tsv").string(), "--out", (dir / "gen").string()});
        command::Outcome o = command::bindgen(args, dir);
        if (o.status != 0) return o;
        std::stringstream unit;
        unit << std::ifstream(dir / "gen/pt_fx_calls.cpp").rdbuf();
        return {0, unit.str()};
    }

    command::Scratch scratch;
    const fs::path& dir = scratch.dir;
};

// Whether `text` holds `part`, printing both where it does not.
testing::AssertionResult holds(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no\n" << part << "\nin:\n" << text;
}

TEST_F(PolicyRows, AnUntouchedRowNamesOneKeyAndAWiderOneStopsTheGeneration) {
    const struct {
        const char* what;
        std::string row;
        std::string refusal;  // what the generator prints; empty: accepted
        std::string policy;   // the key's kPolicy where accepted; empty: the default
    } cases[] = {
        {"one key", std::string(kCount) + "\tuntouched=1\ta count", "", "{.untouched = 1}"},
        {"one key, with another setting", std::string(kCount) + "\tunwritten=1,untouched=1\ta count", "",
         "{.untouched = 1, .unwritten = 2u}"},
        {"a pattern", "MF/fx::*/count#*\tuntouched=1\ta count",
         "bindgen: registry/policies.tsv:2: untouched=1 selected by a pattern: MF/fx::*/count#* (a row with untouched "
         "names one key; this one covers the bound keys MF/fx::Keeper/count#[int])\n",
         ""},
        {"a pattern with another setting", "MF/fx::Keeper/*\tunwritten=1,untouched=1\tcalls",
         "bindgen: registry/policies.tsv:2: untouched=1 selected by a pattern: MF/fx::Keeper/* (a row with untouched "
         "names one key; this one covers the bound keys MF/fx::Keeper/count#[int], MF/fx::Keeper/reset@[int]#[void])\n", ""},
        {"a class", "class fx::Keeper\tuntouched=1\tthe class",
         "bindgen: registry/policies.tsv:2: untouched=1 selected by a class: class fx::Keeper (a row with untouched "
         "names one key; this one covers the bound keys D/fx::Keeper, MF/fx::Keeper/count#[int], "
         "MF/fx::Keeper/reset@[int]#[void])\n", ""},
        {"a pattern of no bound key", "MF/fx::Spare/*\tuntouched=1\ta count",
         "bindgen: registry/policies.tsv:2: untouched=1 selected by a pattern: MF/fx::Spare/* (a row with untouched "
         "names one key; this one covers no bound key)\n", ""},
        {"a pattern whose last untouched is 0", "MF/fx::Keeper/*\tuntouched=1,untouched=0\tcalls", "", ""},
        {"a pattern with untouched=0", "MF/fx::Keeper/*\tuntouched=0\tcalls", "", ""},
        {"a pattern with another setting alone", "MF/fx::Keeper/*\tunwritten=1\tcalls", "", "{.unwritten = 2u}"},
        {"a class with another setting alone", "class fx::Keeper\tnull=AccessViolation\tthe class", "",
         "{.nullObject = kx::Report::AccessViolation}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [status, out] = generate(c.row);
        if (!c.refusal.empty()) {
            EXPECT_EQ(status, 1) << out;
            EXPECT_TRUE(holds(out, c.refusal));
            continue;
        }
        ASSERT_EQ(status, 0) << out;
        const auto at = out.find("\n// " + std::string(kCount) + "\n");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string passthrough = out.substr(at, out.find("\n}\n", at) - at);
        EXPECT_TRUE(holds(passthrough, "// policy: registry/policies.tsv:2 " + c.row.substr(0, c.row.find('\t')) + "\n"));
        if (c.policy.empty())
            EXPECT_EQ(passthrough.find("kPolicy"), std::string::npos) << passthrough;
        else
            EXPECT_TRUE(holds(passthrough, "static constexpr kx::Policy kPolicy" + c.policy + ";"));
    }
}

}  // namespace QX_UNIT
}  // namespace
