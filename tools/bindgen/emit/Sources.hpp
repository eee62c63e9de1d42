// The generated sources: the class identifiers, one translation unit per
// group of passthroughs, and the registry's build list.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "emit/Rules.hpp"
#include "match/HeaderMembers.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {

// Writes DIR/classinfo.hpp (the class identifiers, over the binding headers
// `headers`, and the check that each class of `headerMembers` has its
// layout), DIR/headerpaths.hpp (where those classes hold their headers and
// the shared pointers a use checks, for the tests), DIR/pt_<group>.cpp for each of `groups` with the passthroughs
// of its keys (after the group's own header of `ownHeaders`, where it has
// one), and DIR/table.cpp (the sorted build list with the declarations it
// names). A file whose content is unchanged is left alone.
void writeSources(const std::vector<Binding>& bindings, const std::vector<std::string>& groups,
                  const std::map<std::string, std::string>& ownHeaders, const quilix::tables::ClassTable& classes,
                  const HeaderMembers& headerMembers, const std::string& headers, const std::string& dir);

}  // namespace bindgen
