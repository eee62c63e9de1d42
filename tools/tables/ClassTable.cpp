#include "tables/ClassTable.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quilix::tables {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string f; std::getline(ss, f, separator);) out.push_back(f);
    return out;
}

// A table line being read, for its messages.
struct Line {
    const std::string& path;
    std::size_t number;

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(path + ":" + std::to_string(number) + ": " + what);
    }
    std::uint32_t id(const std::string& field) const {
        std::size_t used = 0;
        unsigned long v = 0;
        try {
            v = std::stoul(field, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (field.empty() || used != field.size() || field[0] == '-' || field[0] == '+' || v > UINT32_MAX)
            fail("not an identifier: '" + field + "'");
        return static_cast<std::uint32_t>(v);
    }
    // "-" for none.
    std::uint32_t optionalId(const std::string& field) const { return field == "-" ? 0 : id(field); }
    // Comma-separated identifiers, "-" for none.
    std::vector<std::uint32_t> ids(const std::string& field) const {
        std::vector<std::uint32_t> out;
        if (field == "-") return out;
        for (const std::string& f : split(field, ',')) out.push_back(id(f));
        return out;
    }
};

}  // namespace

const ClassRow* ClassTable::find(const std::string& name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : &rows[it->second];
}

const ClassRow* ClassTable::find(std::uint32_t id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : &rows[it->second];
}

ClassTable readClassTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read class table " + path);
    ClassTable t;
    std::string text;
    for (Line line{path, 1}; std::getline(in, text); ++line.number) {
        if (text.empty() || text[0] == '#') continue;
        const std::vector<std::string> f = split(text, '\t');
        if (f.size() != 5) line.fail("a row has five columns (class, id, derived, container, virtual)");
        if (f[1] == "-") {  // a fundamental element type: its container alone
            if (f[2] != "-" || f[4] != "-") line.fail("a fundamental element type derives nothing");
            t.elements.push_back({f[0], line.id(f[3])});
            continue;
        }
        ClassRow r{f[0], line.id(f[1]), line.ids(f[2]), line.optionalId(f[3]), line.ids(f[4])};
        if (!t.byName.emplace(r.name, t.rows.size()).second) line.fail("class listed twice: " + r.name);
        if (!t.byId.emplace(r.id, t.rows.size()).second) line.fail("identifier listed twice: " + f[1]);
        t.rows.push_back(std::move(r));
    }
    return t;
}

}  // namespace quilix::tables
