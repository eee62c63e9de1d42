// Reading the headers once with clang's front end, for the key matching and
// the definition document.
#pragma once

#include <string>
#include <vector>

#include "match/KeyMatcher.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {

class DefinitionDocument;

// Reads the matcher's source once, matches its keys in what the front end
// read, checks the class table's derived lists against the bases of the
// classes the keys resolve, and then, where given, builds and writes the
// document from the same reading. Throws when the front end cannot run at
// all, the matching or the check fails or the document cannot be written.
std::vector<Match> readHeaders(const KeyMatcher& matcher, const quilix::tables::ClassTable& classes,
                               DefinitionDocument* document,
                               const std::vector<std::string>& args);

}  // namespace bindgen
