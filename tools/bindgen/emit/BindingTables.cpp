#include "emit/BindingTables.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "match/KeyParse.hpp"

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

// The tab-separated rows of a table: `columns` fields, the last of which (the
// header) may be left out for the table's own binding header, then the word
// "after" where the row's function returns an after-step (as a last field,
// "after" or empty).
std::vector<std::vector<std::string>> readRows(const std::string& path, std::size_t columns, const char* what) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        std::string after;
        if (f.size() > 2 && f.back() == "after") {
            after = f.back();
            f.pop_back();
        }
        if (f.size() == columns - 1) f.push_back(ownHeaderOf(path));
        if (f.size() != columns) throw std::runtime_error(path + ": expected " + what + ": " + line);
        f.push_back(after);
        rows.push_back(std::move(f));
    }
    return rows;
}

bool patternMatches(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

void readBound(const std::string& path, BoundList& out) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string group = groupOf(path);
    out.groups.push_back(group);
    if (std::ifstream(path.substr(0, path.rfind('.')) + ".hpp")) out.headers[group] = ownHeaderOf(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto sp = line.find(' ');
        const std::string what = line.substr(0, sp), rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (what == "class") {
            if (!out.classes.emplace(rest, group).second) throw std::runtime_error(path + ": class bound twice: " + rest);
        } else if (what == "key") {
            if (!out.keys.emplace(rest, group).second) throw std::runtime_error(path + ": key bound twice: " + rest);
        } else
            throw std::runtime_error(path + ": expected 'class' or 'key': " + line);
    }
}

void readTable(const std::string& path, std::vector<Row>& out) {
    for (auto& f : readRows(path, 3, "key pattern, function and header"))
        out.push_back(Row{f[0], f[1], f[2], path, false, !f[3].empty()});
}

std::vector<Row*> rowsOf(std::vector<Row>& table, const Key& k) {
    std::vector<Row*> out;
    for (Row& r : table)
        if (patternMatches(r.pattern, k.text)) {
            r.used = true;
            out.push_back(&r);
        }
    return out;
}

std::string functionFor(const Row& r, const Key& k) {
    const ParsedKey p = parseKey(k);
    std::string f = r.function;
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"{class}", cxxTypeName(p.scope)}, {"{member}", p.name}})
        for (auto at = f.find(mark); at != std::string::npos; at = f.find(mark, at)) f.replace(at, mark.size(), text);
    return f;
}

}  // namespace bindgen
