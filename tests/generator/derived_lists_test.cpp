// The generator holds each bound class's derived and virtual lists of the
// class table against the bases the front end sees: run in its check mode
// on a small header of its own, in a scratch folder, with the table as the
// bases give it and with one row changed for each way a list can be wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "generator/command.hpp"

namespace {
namespace QX_UNIT {

// Leaf derives from Base through Mid, whose base Base is virtual; Hidden's
// base Other is private, so a handle of Other never designates a Hidden.
const char* const kHeader = R"(namespace fx {
struct Base { virtual ~Base(); };
struct Mid : virtual Base { ~Mid() override; };
struct Leaf : Mid { ~Leaf() override; };
struct Other { virtual ~Other(); };
struct Hidden : private Other { ~Hidden() override; };
}  // namespace fx
)";
const char* const kKeys = "D/fx::Base\nD/fx::Mid\nD/fx::Leaf\nD/fx::Other\nD/fx::Hidden\n";
// The rows as the bases give them.
const std::vector<std::string> kRows = {
    "fx::Base\t3\t6,9\t-\t6,9", "fx::Mid\t6\t9\t-\t-", "fx::Leaf\t9\t-\t-\t-",
    "fx::Other\t12\t-\t-\t-",   "fx::Hidden\t15\t-\t-\t-",
};

struct Case {
    const char* what;
    std::string row;      // replaces the row of its class; empty: the table as the bases give it
    std::string refusal;  // the line the generator refuses the table with; empty: accepted
};

const Case kCases[] = {
    {"the lists the bases give", "", ""},
    {"a derived class missing and one listed that is not derived", "fx::Base\t3\t6,12\t-\t6,9",
     "fx::Base (3): derived: missing 9 (fx::Leaf), extra 12 (fx::Other)"},
    {"a class derived through a private base listed", "fx::Other\t12\t15\t-\t-", "fx::Other (12): derived: extra 15 (fx::Hidden)"},
    {"a derived list out of order", "fx::Base\t3\t9,6\t-\t6,9", "fx::Base (3): derived: not ascending without repeats"},
    {"a virtual base through a class between missing", "fx::Base\t3\t6,9\t-\t6", "fx::Base (3): virtual: missing 9 (fx::Leaf)"},
    {"a virtual base listed where the base is not virtual", "fx::Mid\t6\t9\t-\t9", "fx::Mid (6): virtual: extra 9 (fx::Leaf)"},
};

// Runs the generator's check over the tables written to `dir`.
command::Outcome check(const std::filesystem::path& dir) {
    return command::bindgen({"--keys", (dir / "keys.txt").string(), "--classes", (dir / "classes.tsv").string(), "--headers",
                             "fixture.hpp", "--check"},
                            dir);
}

TEST(DerivedLists, TheGeneratorRefusesListsTheBasesDoNotGive) {
    const command::Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    const std::filesystem::path& dir = scratch.dir;
    std::ofstream(dir / "fixture.hpp") << kHeader;
    std::ofstream(dir / "keys.txt") << kKeys;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream table(dir / "classes.tsv");
            table << "# class\tid\tderived\tcontainer\tvirtual\n";
            for (const std::string& row : kRows)
                table << (!c.row.empty() && row.substr(0, row.find('\t')) == c.row.substr(0, c.row.find('\t')) ? c.row : row)
                      << "\n";
        }
        const auto [status, out] = check(dir);
        if (c.refusal.empty()) {
            EXPECT_EQ(status, 0) << out;
            EXPECT_NE(out.find("matched 5 of 5 keys"), std::string::npos) << out;
        } else {
            EXPECT_EQ(status, 1) << out;
            EXPECT_NE(out.find("the class table's derived lists do not follow from the bases of the headers:\n  " +
                               c.refusal + "\n"),
                      std::string::npos)
                << out;
        }
    }
}

}  // namespace QX_UNIT
}  // namespace
