// The rules that turn the keys of the bound lists into passthroughs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "emit/BindingTables.hpp"
#include "emit/Readers.hpp"
#include "match/KeyMatcher.hpp"
#include "match/Policies.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {

// One generated passthrough: its key, the headers it needs, its body
// (statements inside the function) and the table rows that shaped it, each
// cited as "<what>: <file>:<line> ..." (the bound list's line, then the rows
// of the readers' list whose text check it calls first, then the override or
// guard rows, then the policy rows in the order they apply, then the rows the
// refused-through lines of its list reach it through); a reader, guard,
// override or refused-through row names its function and its selector,
// "<function> (<selector>)", and has the tests its group cites under it, each
// as "  test: <file> Suite.Name ..." (through a refused-through line, those
// for the key's class).
struct Binding {
    const Key* key;
    std::string group;                // passthroughs of one group share a translation unit
    std::vector<std::string> headers;
    std::string body;
    std::vector<std::string> provenance = {};
};

// What the rules read. The rows of the override and guard tables and of the
// readers' list are marked as used.
struct EmissionInput {
    const std::vector<Key>& keys;
    const quilix::tables::ClassTable& classes;
    const PolicyTable& policies;
    const BoundList& bound;
    std::vector<Row>& overrides;
    std::vector<Row>& guards;
    std::vector<ReaderRow>& readers;
    // The lists' refused-through lines (refusedThroughRows).
    const std::vector<RefusedThroughRows>& refusedThrough;
    const std::vector<Match>& matches;
};

// The passthroughs of the keys the rules bind, in key-table order. Throws
// where a bound key cannot be bound, a list or table names what is not
// there, a row that a refused-through line reaches a key through cites no
// test for the key's class, or a policy row with untouched selects by a
// class or a pattern (checkUntouchedRows, given the keys bound).
std::vector<Binding> bindKeys(const EmissionInput& in);

// The groups a unit is written for: one per bound list, in order, and the
// fundamental arrays' own.
std::vector<std::string> unitGroups(const BoundList& bound);

}  // namespace bindgen
