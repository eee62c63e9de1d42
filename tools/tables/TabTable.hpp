// The tab-separated tables read beside the key table (the generator's
// refusal-policy table, guard and override tables and bound lists): one row a
// line, fields separated by tabs, and a selector that names the keys a row is
// about.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tables/KeyTable.hpp"

namespace quilix::tables {

// A table file: where it is read from, and the name the generated sources
// cite it by (relative to the repository, so that they do not depend on
// where the checkout lies).
struct TableFile {
    std::string path;
    std::string name;
};

// One row: where it stands and its fields, each trimmed of blanks.
struct TabRow {
    std::string file;  // the table's name
    int line;          // from 1
    std::vector<std::string> fields;

    // "name:line", as the generated sources and the generator's errors cite it.
    std::string where() const;
};

// The rows of a table in file order. Blank lines and lines whose first
// non-blank character is '#' are comments. A row has from `minFields` to
// `maxFields` fields, none of them empty; `columns` names them for the error
// that says otherwise.
std::vector<TabRow> readTabTable(const TableFile& file, std::size_t minFields, std::size_t maxFields, const std::string& columns);

// `s` without the blanks (spaces, tabs, carriage returns) at its ends, as
// the tables' readers take a field.
std::string trimmed(const std::string& s);

// A comment line of a table: where it stands and its text after the '#',
// trimmed.
struct Comment {
    int line;  // from 1
    std::string text;
};
// The comment lines of a table in file order (those readTabTable passes over
// but the blank ones).
std::vector<Comment> readComments(const TableFile& file);

// Whether `text` matches `pattern`, in which '*' stands for any run of
// characters (a selector's key pattern).
bool patternMatches(const std::string& pattern, const std::string& text);

// The keys a row names. "class C" names every key of the class C as keys
// spell it (D/, A/, MF/, DM/ and V/ keys whose class is C; free functions
// have none); any other text is a key pattern, in which '*' stands for any
// run of characters, so that a pattern without '*' names one key.
class Selector {
public:
    // The kinds in the order their rows apply where order matters (the
    // policies): the class first, then patterns, then single keys.
    enum class Kind { Class, Pattern, Key };

    explicit Selector(std::string text);

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }  // as written
    bool selects(const Key& k) const;

private:
    std::string text_;
    Kind kind_;
    std::string what_;  // the class, the pattern or the key
};

}  // namespace quilix::tables
