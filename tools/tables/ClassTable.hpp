// The class-identifier table (registry/classes.tsv): each bound class's
// identifier, the identifiers of the bound classes derived from it and of
// those among them for which it is a virtual base, and its container
// identifier; and the containers of the fundamental element types.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quilix::tables {

struct ClassRow {
    std::string name;                   // as the class's keys write it
    std::uint32_t id = 0;               // its identifier n (its holders n+1 and n+2)
    std::vector<std::uint32_t> derived;  // ascending
    std::uint32_t container = 0;        // its host-side array's identifier; 0: none
    std::vector<std::uint32_t> virtualDerived;  // among `derived`, ascending
};

// A fundamental element type (as keys write it) and its host-side array's identifier.
struct ElementRow {
    std::string name;
    std::uint32_t container = 0;
};

struct ClassTable {
    std::vector<ClassRow> rows;  // table order
    std::vector<ElementRow> elements;
    std::map<std::string, std::size_t> byName;
    std::map<std::uint32_t, std::size_t> byId;

    const ClassRow* find(const std::string& name) const;
    const ClassRow* find(std::uint32_t id) const;
};

// Reads the table. Throws, naming the file and line, on a row without its
// five columns, an identifier that is not a number, or a class or
// identifier listed twice.
ClassTable readClassTable(const std::string& path);

}  // namespace quilix::tables
