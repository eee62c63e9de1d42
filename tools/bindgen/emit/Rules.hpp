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
// cited as "<what>: <file>:<line> <selector>" (the bound list's line, then the
// rows of the readers' list whose text check it calls first, then the
// override or guard rows, then the policy rows in the order they apply, then
// the rows its class is refused through), then the tests the groups of those
// rows cite (but the policies'), each as "test: <file> Suite.Name ...".
struct Binding {
    const Key* key;
    std::string group;                // passthroughs of one group share a translation unit
    std::vector<std::string> headers;
    std::string body;
    std::vector<std::string> provenance = {};
    std::vector<std::string> tests = {};  // the cited rows' citations, each once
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
    // The rows each class is refused through (refusedThroughRows).
    const std::map<std::string, std::vector<const Row*>>& refusedThrough;
    const std::vector<Match>& matches;
};

// The passthroughs of the keys the rules bind, in key-table order. Throws
// where a bound key cannot be bound, or a list or table names what is not
// there.
std::vector<Binding> bindKeys(const EmissionInput& in);

// The groups a unit is written for: one per bound list, in order, and the
// fundamental arrays' own.
std::vector<std::string> unitGroups(const BoundList& bound);

}  // namespace bindgen
