#include "emit/BindingTables.hpp"

#include <fstream>
#include <stdexcept>
#include <utility>

#include "match/TypeSpelling.hpp"

namespace bindgen {
namespace {

// "<module>_<topic>" of bindings/<module>/<topic>.<kind>.
std::string groupOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
    const auto s2 = dir.rfind('/');
    const std::string module = s2 == std::string::npos ? dir : dir.substr(s2 + 1);
    const auto dot = file.rfind('.');
    return module + "_" + file.substr(0, dot);
}

// The binding header beside a table: bindings/<module>/<topic>.hpp of
// bindings/<module>/<topic>.<kind>.
std::string ownHeaderOf(const std::string& path) {
    const std::string group = groupOf(path);
    const auto sep = group.find('_');
    return "bindings/" + group.substr(0, sep) + "/" + group.substr(sep + 1) + ".hpp";
}

}  // namespace

void readBound(const TableFile& file, BoundList& out) {
    const std::string group = groupOf(file.path);
    out.groups.push_back(group);
    if (std::ifstream(file.path.substr(0, file.path.rfind('.')) + ".hpp")) out.headers[group] = ownHeaderOf(file.path);
    for (const TabRow& row : readTabTable(file, 1, 1, "'class' or 'key' line")) {
        const std::string& line = row.fields[0];
        const auto sp = line.find(' ');
        const std::string what = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (what == "class") {
            if (!out.classes.emplace(rest, BoundLine{line, group, row.where()}).second) throw std::runtime_error(row.where() + ": class bound twice: " + rest);
        } else if (what == "key") {
            if (!out.keys.emplace(rest, BoundLine{line, group, row.where()}).second) throw std::runtime_error(row.where() + ": key bound twice: " + rest);
        } else
            throw std::runtime_error(row.where() + ": expected 'class' or 'key': " + line);
    }
}

void readTable(const TableFile& file, std::vector<Row>& out, TestFolder& tests) {
    const std::map<int, std::vector<std::string>> cited = readCitations(file, tests);
    for (TabRow& row : readTabTable(file, 2, 4, "selector, function, header and 'after'")) {
        // A last field "after": the function returns an after-step.
        const bool after = row.fields.size() > 2 && row.fields.back() == "after";
        if (after) row.fields.pop_back();
        if (row.fields.size() > 3) throw std::runtime_error(row.where() + ": expected selector, function, header and 'after'");
        out.push_back(Row{Selector(row.fields[0]), row.fields[1], row.fields.size() == 3 ? row.fields[2] : ownHeaderOf(file.path),
                          row.where(), false, after, cited.at(row.line)});
    }
}

std::vector<Row*> rowsOf(std::vector<Row>& table, const Key& k) {
    std::vector<Row*> out;
    for (Row& r : table)
        if (r.selector.selects(k)) {
            r.used = true;
            out.push_back(&r);
        }
    return out;
}

std::string functionFor(const Row& r, const Key& k) {
    const KeyParts p = parseKey(k);
    std::string f = r.function;
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"{class}", cxxTypeName(p.scope)}, {"{member}", p.member}})
        for (auto at = f.find(mark); at != std::string::npos; at = f.find(mark, at)) f.replace(at, mark.size(), text);
    return f;
}

}  // namespace bindgen
