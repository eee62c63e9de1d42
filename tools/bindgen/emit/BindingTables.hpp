// What the files of bindings/<module>/ tell the generator: the bound lists
// (which classes and keys each translation unit holds) and the override and
// guard tables (the functions some passthroughs call).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "emit/Citations.hpp"
#include "match/Tables.hpp"

namespace bindgen {

// A line of a bound list: its text, the group of its list and where it stands.
struct BoundLine {
    std::string text;  // "class C" or "key K"
    std::string group;
    std::string where;  // file and line
};

// A line of a bound list's comments that says where the faults of some of
// its classes are refused, since no row names them:
//   # refused through: <table> <entry> ... (<reach>, ...)
// each entry the selector or the function of rows of that guard or override
// table (rows of the classes' bases' keys), each reach a class (every key of
// it) or a key pattern (the keys it selects, each of a class the list binds):
// the keys the rows concern.
struct RefusedThrough {
    std::string where;  // file and line
    std::string table;  // as the generated sources cite it
    std::vector<std::string> entries;
    std::vector<std::string> reach;  // classes bound by `class` in the same list, and key patterns
};

// What the bound lists say: classes bound with all their keys, and single keys.
struct BoundList {
    std::vector<std::string> groups;           // one per list, in order given
    std::map<std::string, BoundLine> classes;  // class -> its line
    std::map<std::string, BoundLine> keys;     // key -> its line
    // group -> the list's own binding header bindings/<module>/<topic>.hpp,
    // where it has one: every passthrough of the group sees it (the traits of
    // the group's classes that the runtime's templates consult live there).
    std::map<std::string, std::string> headers;
    std::vector<RefusedThrough> refusedThrough;  // every list's, in order
};

// Adds the list bindings/<module>/<topic>.bound, whose group is
// "<module>_<topic>". Throws where a refused-through line is not of its form
// or names a class the list does not bind (its patterns are checked against
// the keys by refusedThroughRows).
void readBound(const TableFile& file, BoundList& out);

// A row of an override or guard table: the keys its selector names, the
// function their passthroughs call (an override runs it as the whole body, a
// guard calls it before the call) and the header that declares it.
// "{class}" in the function stands for the key's class, "{member}" for its
// method or data member.
struct Row {
    Selector selector;
    std::string function;
    std::string header;
    std::string where;  // file and line
    bool used = false;
    // A guard that also acts after the call: it returns an object whose
    // after-step the passthrough runs once the call has returned (the row
    // ends in "after").
    bool after = false;
    // The tests its group cites.
    std::vector<Citation> tests = {};
    std::string table = {};  // the table's name, as the sources cite it
};

// Adds the rows of a table; a row without a header names the table's own
// bindings/<module>/<topic>.hpp. Each group's citations are checked against
// `tests`.
void readTable(const TableFile& file, std::vector<Row>& out, TestFolder& tests);

// The rows of a table (of any row type with a selector and a used mark)
// that name a key, each marked as used.
template <class R>
std::vector<R*> rowsOf(std::vector<R>& table, const Key& k) {
    std::vector<R*> out;
    for (R& r : table)
        if (r.selector.selects(k)) {
            r.used = true;
            out.push_back(&r);
        }
    return out;
}
// The function a row names for a key.
std::string functionFor(const Row& r, const Key& k);

// A refused-through line as the passthroughs cite it: the keys it reaches
// and the rows it names, in the order it names them, each once.
struct RefusedThroughRows {
    std::string where;  // the line's file and line
    std::vector<Selector> reach;
    std::vector<const Row*> rows;

    bool reaches(const Key& k) const;
};

// The lists' refused-through lines, in order. Throws, naming the line, where
// a line names a table that is none of `tables` (the names of the guard and
// override tables read), an entry that is neither the selector nor the
// function of a row of it, or a pattern that selects no key of `keys` or a
// key of no class its list binds; and, naming the citation, where a test
// citation of the rows is for a class no list binds.
std::vector<RefusedThroughRows> refusedThroughRows(const BoundList& bound, const std::set<std::string>& tables,
                                                   const std::vector<Row>& guards, const std::vector<Row>& overrides,
                                                   const std::vector<Key>& keys);

}  // namespace bindgen
