// The key table (registry/keys.txt): every passthrough key in table order,
// with the family and number that name its passthrough.
#pragma once

#include <string>
#include <vector>

#include "tables/KeyGrammar.hpp"

namespace quilix::tables {

struct Key {
    std::string text;
    Family family;
    int number;       // position within the family; a write key takes its read key's number
    bool isStatic;    // "MF/static/" and "DM/static/?get/"
};

const char* familyName(Family f);
// The passthrough's name, e.g. "MFPassThrough186".
std::string passThroughName(const Key& k);

// The parts of a table key.
inline KeyParts parseKey(const Key& k) { return parseKey(k.text); }

// Reads the table (one key a line). Throws std::runtime_error, naming the
// line, on a line that is not a key (parseKey), a duplicate, or a write key
// that does not follow its read key.
std::vector<Key> readKeyTable(const std::string& path);

}  // namespace quilix::tables
