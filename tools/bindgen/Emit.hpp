// The body of each generated passthrough, over the runtime's interface.
#pragma once

#include <string>

#include "ClassTable.hpp"
#include "Frontend.hpp"

namespace bindgen {

// Statements of the passthrough of a matched key (inside its function).
std::string emitBody(const Match& m);
// Statements of a passthrough whose key has a named override.
std::string emitOverride(const std::string& function);
// The ClassInfo specialisations of every class of the table.
std::string emitClassInfo(const ClassTable& classes);

}  // namespace bindgen
