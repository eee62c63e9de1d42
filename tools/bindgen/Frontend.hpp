// Reading the headers once with clang's front end, for the key matching and
// the definition document.
#pragma once

#include <string>
#include <vector>

#include "match/HeaderMembers.hpp"
#include "match/KeyMatcher.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {

class DefinitionDocument;

// What one reading of the headers gives: every key's match, and where the
// bound classes hold matrix headers and shared pointers to objects that a
// use of theirs checks.
struct HeadersRead {
    std::vector<Match> matches;
    HeaderMembers headerMembers;
};

// Reads the matcher's source once, matches its keys in what the front end
// read, checks the class table's derived lists against the bases of the
// classes the keys resolve, finds the matrix headers those classes hold and
// their shared pointers to classes that hold headers or that `keeping`'s
// keys make keep inputs, and then, where given, builds and writes the document from the same
// reading. Throws when the front end cannot run at all, the matching or the
// check fails or the document cannot be written.
HeadersRead readHeaders(const KeyMatcher& matcher, const quilix::tables::ClassTable& classes,
                        const KeepingKeys& keeping, DefinitionDocument* document, const std::vector<std::string>& args);

}  // namespace bindgen
