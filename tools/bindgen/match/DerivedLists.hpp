// The class table's derived and virtual lists held against the bases the
// front end sees.
#pragma once

#include <vector>

#include "match/KeyMatcher.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {

// For every bound class (a row of `classes` whose class a key of `matches`
// resolves to a C++ record), its derived list must be the bound classes that
// derive from it, directly or transitively, through a public and unambiguous
// base (those whose objects a handle of it designates, converted to it), and
// its virtual list those of them for which it is a virtual base. Throws naming each class whose lists
// differ and the identifiers missing or extra. Runs while the front end's
// records live.
void checkDerivedLists(const quilix::tables::ClassTable& classes, const std::vector<Match>& matches);

}  // namespace bindgen
