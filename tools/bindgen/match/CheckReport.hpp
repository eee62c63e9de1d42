// The generator's check: how many keys match a declaration, and why the
// others do not.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "match/KeyMatcher.hpp"

namespace bindgen {

// The keys that may stay unmatched, one a line of `path` (comment lines
// start with '#'); none for an empty path.
std::set<std::string> readAllowList(const std::string& path);

// Writes a line per unmatched key (allowed or not) with its reason, the count
// of each relaxation that matched, and the number matched. Returns the exit
// status: 0 where every key matched or is allowed, else 1.
int reportMatches(const std::vector<Match>& matches, const std::set<std::string>& allowed, std::ostream& out);

}  // namespace bindgen
