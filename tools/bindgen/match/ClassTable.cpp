/*
 * Turns a tab-separated text file into a ClassTable, throwing on the first line it can't accept.
 * Rows keep file order, and the two maps hold positions in that vector, so a lookup goes through
 * an index to the row.
 */
#include "match/ClassTable.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bindgen {
namespace {

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream ss(line);
    for (std::string f; std::getline(ss, f, '\t');) out.push_back(f);
    return out;
}

std::vector<std::uint32_t> ids(const std::string& field) {
    std::vector<std::uint32_t> out;
    if (field == "-") return out;
    std::stringstream ss(field);
    for (std::string f; std::getline(ss, f, ',');) out.push_back(static_cast<std::uint32_t>(std::stoul(f)));
    return out;
}

}  // namespace

const ClassRow* ClassTable::find(const std::string& name) const {
    auto it = byName.find(name);
    // The pointer leads into `rows` and stays valid only until that vector grows or goes away.
    return it == byName.end() ? nullptr : &rows[it->second];
}

ClassTable readClassTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read class table " + path);
    ClassTable t;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = splitTabs(line);
        // Tested before the field count, so such a line may have just two fields.
        if (f.size() >= 2 && f[1] == "-") continue;  // the fundamental element containers
        if (f.size() < 4) throw std::runtime_error("bad class table line: " + line);
        ClassRow r;
        r.name = f[0];
        r.id = static_cast<std::uint32_t>(std::stoul(f[1]));
        r.derived = ids(f[2]);
        r.container = f[3] == "-" ? 0 : static_cast<std::uint32_t>(std::stoul(f[3]));
        // The row's position is taken before the push below, when the size equals the index it
        // will get.
        if (!t.byName.emplace(r.name, t.rows.size()).second) throw std::runtime_error("class listed twice: " + r.name);
        if (!t.byId.emplace(r.id, t.rows.size()).second) throw std::runtime_error("identifier listed twice: " + f[1]);
        t.rows.push_back(std::move(r));
    }
    return t;
}

}  // namespace bindgen
