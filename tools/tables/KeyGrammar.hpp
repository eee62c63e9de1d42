// The grammar of a passthrough key (registry/keys.txt): its family, the
// class or namespace it is bound under, its member, and the "[type]word"
// elements of its parameters and result.
//
//   D/C                         the destructor of C
//   A/C@P,...                   a constructor of C (no "@" without parameters)
//   MF/C/m@P,...#R              a method (MF/static/ for a static one)
//   DM/?get/C/m, DM/?set/C/m    a data member's read and write (DM/static/?get/)
//   V/T/op                      an operation of the host-side array of T
//   F/ns::f@P,...#R             a free function
//
// A class name ends at the first '/', '@' or '#' outside its template
// brackets; a member or function name at the first '@' or '#'. Parameters
// are separated by the commas that a '[' follows; the result is what follows
// the last '#'.
#pragma once

#include <string>
#include <vector>

namespace quilix::tables {

enum class Family { D, A, MF, DMG, DMS, V, F };

// One "[type]word" element of a key.
struct Element {
    std::string type;  // the written form between the brackets
    std::string word;  // the qualifier word after them ("", "ConstRef", "Arr7", ...)

    // As the key writes it.
    std::string text() const { return "[" + type + "]" + word; }
};

struct KeyParts {
    Family family = Family::D;
    bool isStatic = false;     // "MF/static/" and "DM/static/?get/"
    std::string scope;         // the class (D, A, MF, DM, V) or the function's namespace path (F, "" at global scope)
    std::string member;        // method, data member, function or V operation; empty for D and A
    bool hasParams = false;    // "@" present
    std::vector<Element> params;
    bool hasResult = false;    // "#" present
    Element result;
};

// The parts of a key. Throws std::runtime_error, naming the key, on a text
// that is not one: an unknown family, an empty or unbalanced class name, a
// missing member, parameters or a result where the family has none, or an
// element that is not "[type]word".
KeyParts parseKey(const std::string& text);

// One "[type]word" element (a key's parameter or result, or a type as the
// definition document writes it). Throws std::runtime_error otherwise.
Element parseElement(const std::string& text);

}  // namespace quilix::tables
