// The key and class tables as the probe reads them: what each served key
// takes and gives, by the categories of the calling convention, and which
// keys make an object of each class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testhost/testhost.hpp"

namespace probe {

enum class Family { Constructor, Release, Get, Set, StaticGet, Function, Method, StaticMethod, Array };

// How a parameter or result crosses: a number (element 0 of an int64 or a
// double array), an enumeration word, an int8 string, a handle, a host-side
// array of elements, a host-side array of at least `fixed` elements, or the
// holder of a handle that owns an object.
enum class Kind { Integer, Floating, Boolean, Enumeration, String, Object, Vector, Fixed, Shared, Void };

struct Type {
    Kind kind = Kind::Void;
    std::string name;       // the class, or the element of a vector
    bool pointer = false;   // by pointer: address 0 is a null pointer
    bool reference = false; // by non-const reference (a vector the call fills)
    std::size_t fixed = 0;  // Kind::Fixed: elements needed
};

struct Key {
    std::string text;
    Family family = Family::Function;
    std::string scope;   // the class (A, D, DM, MF, V); empty for F
    std::string member;  // method, member or host-side array operation
    std::vector<Type> params;
    Type result;
    testhost::PassThroughFn fn = nullptr;
    std::vector<int> counts;  // accepted input counts, found by trying
    // From the definition document, per parameter (empty where the document
    // does not describe the key): its name, and whether the declaration
    // takes an array of arrays there (cv::InputArrayOfArrays and the like).
    std::vector<std::string> names;
    std::vector<bool> ofArrays;
    // Each parameter's default as the declaration writes it (a number; empty
    // where it has none), and for a data member's keys the member's type
    // (Kind::Void where the document does not describe it).
    std::vector<std::string> defaults;
    Type memberType;
    // Inputs when every argument is given: the object first where there is
    // one.
    int fullCount() const;
};

struct ClassRow {
    std::uint32_t id = 0, container = 0;
    std::vector<std::uint32_t> derived;
};

// A key that makes an object of a class: a constructor, a factory (static
// method or function whose result is the class, or a cv::Ptr to it), the
// shared-pointer adaptor, or a method of another object that gives one.
struct Producer {
    enum Way { Construct, Factory, Adaptor, Method } way;
    std::size_t key;
};

struct Tables {
    std::vector<Key> keys;  // served keys, table order
    std::map<std::string, ClassRow> classes;
    std::map<std::uint32_t, std::string> nameOfId, elementOfContainer;
    std::map<std::string, std::vector<Producer>> producers;  // by the class they make
    std::map<std::string, std::size_t> byText;
    std::map<std::string, std::vector<std::size_t>> methodsOf;  // non-static MF keys by class

    const Key* find(const std::string& text) const {
        auto it = byText.find(text);
        return it == byText.end() ? nullptr : &keys[it->second];
    }
};

// The class table: each class's identifiers, by its name as keys spell it.
std::map<std::string, ClassRow> readClasses(const std::string& classesPath);

// Reads both tables and keeps the keys `lib` serves.
Tables readTables(const testhost::Library& lib, const std::string& keysPath, const std::string& classesPath);

// Reads the parameter names (and array-of-arrays parameters) of the keys
// the interface definition document describes; returns how many keys it
// named.
std::size_t readDefinition(Tables& t, const std::string& documentPath);

}  // namespace probe
