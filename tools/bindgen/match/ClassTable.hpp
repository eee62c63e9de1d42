// The class-identifier table: each bound class's identifier, the identifiers
// of the bound classes derived from it, and its container identifier.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bindgen {

struct ClassRow {
    std::string name;                  // as the class's "D/" key writes it
    std::uint32_t id = 0;
    std::vector<std::uint32_t> derived;
    std::uint32_t container = 0;       // 0: no host-side array
};

struct ClassTable {
    std::vector<ClassRow> rows;        // table order
    std::map<std::string, std::size_t> byName;
    std::map<std::uint32_t, std::size_t> byId;

    const ClassRow* find(const std::string& name) const;
};

ClassTable readClassTable(const std::string& path);

}  // namespace bindgen
