// The C++ spelling of the types a key writes.
#pragma once

#include <string>

#include "match/Tables.hpp"

namespace bindgen {

// The C++ spelling of a written type on this platform: the standard
// library's inline namespace dropped, 64-bit integers as the image library's
// own typedefs.
std::string cxxTypeName(const std::string& written);
// The C++ type an element declares: its type under its qualifier word.
std::string cxxDeclaredType(const Element& e);
// The array extent of an "ArrN" element, or -1.
int arrayExtent(const Element& e);

}  // namespace bindgen
