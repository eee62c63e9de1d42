// The tests a guard or override group cites: lines
//   # test: <suite>/<file>.cpp Suite.Name [Suite.Other ...] [(<class>, ...)]
// in the comment above the group's rows (a group is the rows under one
// comment block), each file named relative to the tests folder. The classes
// in parentheses, where given, are those whose keys the tests exercise
// through the rows: the keys a refused-through line reaches cite the line's
// rows' tests of their own class only.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "match/Tables.hpp"

namespace bindgen {

// The tests folder the citations name files under, each file read once.
class TestFolder {
public:
    // No folder: a table that cites tests, or has a group, is refused.
    TestFolder() = default;
    explicit TestFolder(TableFile folder) : folder_(std::move(folder)) {}

    // Throws (naming `where` and `citation`) unless `file` is a file of the
    // folder that declares each of `tests` ("Suite.Name": a TEST, TEST_F,
    // TEST_P, TYPED_TEST or TYPED_TEST_P, with the names as the source
    // writes them).
    void check(const std::string& file, const std::vector<std::string>& tests, const std::string& where,
               const std::string& citation);
    // The folder as the generated sources cite it.
    const std::string& name(const std::string& where) const;

private:
    std::optional<TableFile> folder_;
    std::map<std::string, std::set<std::string>> declared_;  // file -> "Suite.Name" of its tests
};

// A citation: its text as the generated sources cite it, "<tests
// folder>/<file> Suite.Name ...", the classes it is for (none: every class)
// and where it stands.
struct Citation {
    std::string text;
    std::vector<std::string> classes;
    std::string where;

    // Whether it concerns the keys of `cls` reached through its rows.
    bool concerns(const std::string& cls) const;
};

// Whether every group of a table must cite a test: those of the guard and
// override tables must; in the list of readers only the groups whose rows
// have a text check (the list's reader says which).
enum class Uncited { Refused, Allowed };

// The citations of every row of a guard or override table (or the list of
// readers), by the row's line: its group's. Throws where a group cites no test (unless `uncited`
// allows it), a citation stands outside a group's comment, or one names a
// file or test the folder does not hold.
std::map<int, std::vector<Citation>> readCitations(const TableFile& table, TestFolder& tests,
                                                      Uncited uncited = Uncited::Refused);

}  // namespace bindgen
