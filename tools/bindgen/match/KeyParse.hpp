// The parts of a passthrough key, and the C++ spelling of its types.
#pragma once

#include <string>
#include <vector>

#include "match/KeyTable.hpp"

namespace bindgen {

// One "[type]word" element of a key.
struct Element {
    std::string type;  // the written form between the brackets
    std::string word;  // the qualifier word after them ("", "ConstRef", "Arr7", ...)
};

struct ParsedKey {
    std::string scope;          // the class (D, A, MF, DM, V) or the function's namespace path (F)
    std::string name;           // method, member, function or V operation; empty for D and A
    bool hasParams = false;     // "@" present
    std::vector<Element> params;
    bool hasResult = false;     // "#" present
    Element result;
};

ParsedKey parseKey(const Key& k);

// The C++ spelling of a written type on this platform: the standard
// library's inline namespace dropped, 64-bit integers as the image library's
// own typedefs.
std::string cxxTypeName(const std::string& written);
// The C++ type an element declares: its type under its qualifier word.
std::string cxxDeclaredType(const Element& e);
// The array extent of an "ArrN" element, or -1.
int arrayExtent(const Element& e);

}  // namespace bindgen
