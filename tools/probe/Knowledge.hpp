// What the probe knows of the library's keys and of their parameters' names,
// read at start from its tables (values.tsv, readers.tsv; README.md says how
// a row reads). A row's first field selects keys as in the guard and policy
// tables (bindings/README.md, read by the generator's own TabTable); a row
// that matches no key of the key table, or whose names no parameter of the
// keys it selects bears, stops the probe with the row's place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Tables.hpp"

namespace probe::detail {

// A row of one of the probe's tables: where it stands, the served keys its
// selector chooses, and its fields after the selector (the reason dropped).
struct KnownRow {
    std::string where;  // "path:line"
    std::string selector;
    std::vector<std::string> fields;
    bool every = false;                    // "*": every key
    std::unordered_set<std::string> keys;  // else the texts of the served keys it selects

    bool selects(const Key& k) const { return every || keys.count(k.text) > 0; }
    // A failure of this row, with its place.
    [[noreturn]] void fail(const std::string& why) const;
};

// Every dead or unreadable row of a table, reported at once: a row's
// failure is added, and raise() throws them all.
class RowFailures {
public:
    void add(const std::string& what);
    void raise() const;

private:
    std::string text_;
};

// The rows of the table at `path`: from `minFields` to `maxFields` fields
// each, the last its reason, and a selector that matches a key of the key
// table at `keysPath`; a row whose selector matches none is left out and
// added to `failures`.
std::vector<KnownRow> readKnownRows(const std::string& path, std::size_t minFields, std::size_t maxFields,
                                    const std::string& columns, const std::string& keysPath, const Tables& t,
                                    RowFailures& failures);

// A comma-separated list of a row's field ("-": none).
std::vector<std::string> listOf(const std::string& field);

// A row of values.tsv as the lookups take it.
struct ValueRow {
    KnownRow row;
    std::string cls;                 // object rows: the class, a pattern
    std::vector<std::string> names;  // the parameters' names ("*": every other), or the words of path, size and count rows
    std::vector<double> numbers;     // integer and real rows: the value; numbers and object rows: the elements
    std::string text;                // text, path and array rows
};

// The structured value mode's knowledge (values.tsv): benign values and
// arrays by parameter name, value classes, main methods, settings made
// before them, and the names that count or size work. Every lookup is for
// a parameter of `key`, by its name without a leading '_'.
class Knowledge {
public:
    std::optional<double> integer(const Key& key, const std::string& name) const;
    std::optional<double> real(const Key& key, const std::string& name) const;
    std::optional<std::string> text(const Key& key, const std::string& name) const;
    std::optional<std::vector<double>> numbers(const Key& key, const std::string& name) const;
    // The array (a word of Scenes.hpp's namedArray) an input array parameter
    // asks for by its name; `ofArrays`: an array of arrays.
    std::optional<std::string> array(const Key& key, const std::string& name, bool ofArrays) const;
    // A value object's components: a row naming the parameter, else one for
    // every name ("*") of its class.
    std::optional<std::vector<double>> components(const Key& key, const std::string& cls, const std::string& name) const;

    // A class made from numbers alone (or from other such classes): one
    // whose number constructors a "value" row selects.
    bool valueClass(const std::string& cls) const { return valueClasses_.count(cls) > 0; }

    // The main methods in the order a user calls them, and whether one
    // prepares its object (train, init, setTemplate) rather than uses it.
    const std::vector<std::string>& mains() const { return mains_; }
    bool isMain(const std::string& member) const;
    bool prepares(const std::string& member) const { return preparing_.count(member) > 0; }
    // The scene's frames a main method is called with, one call each, in
    // order.
    const std::vector<int>& framesOf(const std::string& member) const;

    // The setters a careful user calls before a class's main methods.
    const std::vector<ValueRow>& settings() const { return settings_; }

    // Whether a huge special value at a position of `key` whose names (in
    // lower case) are `lowerName` is a size of work ("size" rows), or names
    // a count of work ("count" rows).
    bool sizesWork(const Key& key, const std::string& lowerName) const;
    bool countsWork(const Key& key, const std::string& lowerName) const;

private:
    friend Knowledge readKnowledge(const std::string&, const std::string&, const Tables&);
    std::vector<ValueRow> integers_, reals_, texts_, paths_, numbers_, arrays_, arraysOfArrays_, objects_, sizes_, counts_,
        settings_;
    std::unordered_set<std::string> valueClasses_, preparing_;
    std::vector<std::string> mains_;
    std::vector<std::vector<int>> frames_;  // per main method
};

// Reads values.tsv (at `path`) for the served keys of `t`, whose
// parameters' names the definition document has given.
Knowledge readKnowledge(const std::string& path, const std::string& keysPath, const Tables& t);

}  // namespace probe::detail
