// bindgen: generates the passthroughs and the registry's build list.
//
//   bindgen --keys registry/keys.txt --classes registry/classes.tsv
//           --headers headers.hpp
//           --bound bindings/<module>/<topic>.bound ...
//           --overrides bindings/<module>/<topic>.overrides ...
//           --guards bindings/<module>/<topic>.guards ...
//           [--policies registry/policies.tsv]
//           --out DIR [--document FILE] [-- compiler arguments]
//
// matches every key to exactly one declaration of the headers and writes
// DIR/classinfo.hpp (class identifiers), one DIR/pt_<module>_<topic>.cpp per
// bound list with the passthroughs of its keys, DIR/pt_fundamental.cpp, and
// DIR/table.cpp (the sorted build list with the declarations it names), and,
// with --document, the definition document from the same reading of the
// headers (FILE, written only when its content changes). With
// --check instead of --out it reports how many keys match and why the others
// do not, and exits non-zero when any does not.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Frontend.hpp"
#include "document/DefinitionModel.hpp"
#include "emit/Emit.hpp"
#include "match/ClassTable.hpp"
#include "match/KeyMatcher.hpp"
#include "match/KeyParse.hpp"
#include "match/KeyTable.hpp"
#include "match/Policies.hpp"

namespace bindgen {
namespace {

// One generated passthrough: its key, the headers it needs and its body
// (statements inside the function).
struct Binding {
    const Key* key;
    std::string group;                // passthroughs of one group share a translation unit
    std::vector<std::string> headers;
    std::string body;
};

// What the bound lists say: classes bound with all their keys, and single keys.
struct BoundList {
    std::vector<std::string> groups;             // one per list, in order given
    std::map<std::string, std::string> classes;  // class -> group
    std::map<std::string, std::string> keys;     // key -> group
};

// "<module>_<topic>" of bindings/<module>/<topic>.bound.
std::string groupOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
    const auto s2 = dir.rfind('/');
    const std::string module = s2 == std::string::npos ? dir : dir.substr(s2 + 1);
    const auto dot = file.rfind('.');
    return module + "_" + file.substr(0, dot);
}

void readBound(const std::string& path, BoundList& out) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string group = groupOf(path);
    out.groups.push_back(group);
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

// The binding header beside a table: bindings/<module>/<topic>.hpp of
// bindings/<module>/<topic>.<kind>.
std::string ownHeaderOf(const std::string& path) {
    const std::string group = groupOf(path);
    const auto sep = group.find('_');
    return "bindings/" + group.substr(0, sep) + "/" + group.substr(sep + 1) + ".hpp";
}

// The tab-separated rows of a table: `columns` fields, the last of which (the
// header) may be left out for the table's own binding header.
std::vector<std::vector<std::string>> readRows(const std::string& path, std::size_t columns, const char* what) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(x);
        if (f.size() == columns - 1) f.push_back(ownHeaderOf(path));
        if (f.size() != columns) throw std::runtime_error(path + ": expected " + what + ": " + line);
        rows.push_back(std::move(f));
    }
    return rows;
}

// A row of an override or guard table: the keys a pattern names (`*` stands
// for any run of characters), the function their passthroughs call (an
// override runs it as the whole body, a guard calls it before the call) and
// the header that declares it. "{class}" in the function stands for the
// key's class.
struct Row {
    std::string pattern;
    std::string function;
    std::string header;
    std::string table;
    bool used = false;
};

void readTable(const std::string& path, std::vector<Row>& out) {
    for (auto& f : readRows(path, 3, "key pattern, function and header")) out.push_back(Row{f[0], f[1], f[2], path});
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

// The rows that name a key, and the function each names for it.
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
    std::string f = r.function;
    const std::string mark = "{class}";
    for (auto at = f.find(mark); at != std::string::npos; at = f.find(mark, at))
        f.replace(at, mark.size(), cxxTypeName(parseKey(k).scope));
    return f;
}

// ---- rule: host-side arrays of the fundamental element types ----------------

const std::map<std::string, std::string> kFundamentalTypes = {
    {"bool", "bool"},
    {"char", "char"},
    {"double", "double"},
    {"float", "float"},
    {"int", "int"},
    {"short", "short"},
    {"signed char", "signed char"},
    {"unsigned char", "unsigned char"},
    {"unsigned long", "unsigned long"},
    {"unsigned short", "unsigned short"},
    {"std::string", "std::string"},
};
const std::map<std::string, std::string> kFundamentalOps = {
    {"createBySize", "createBySize"}, {"delete", "deleteArray"}, {"createByData", "createByData"},
    {"convert", "convert"},           {"append", "append"},      {"removeLast", "removeLast"},
    {"getElem", "getElem"},           {"setElem", "setElem"},    {"updateQDA", "updateQDA"},
    {"isSameArray", "isSameArray"},
};

std::optional<Binding> bindFundamentalArray(const Key& k) {
    if (k.family != Family::V) return std::nullopt;
    const std::string rest = k.text.substr(2);
    const auto slash = rest.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    auto type = kFundamentalTypes.find(rest.substr(0, slash));
    auto op = kFundamentalOps.find(rest.substr(slash + 1));
    if (type == kFundamentalTypes.end() || op == kFundamentalOps.end()) return std::nullopt;
    return Binding{&k, "fundamental", {"kx/Fundamental.hpp"},
                   "    kx::FundamentalArray<" + type->second + ">::" + op->second + "(KX_PT_ARGS);\n"};
}

// ---- output -----------------------------------------------------------------

std::string cppString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void writeFile(const std::string& path, const std::string& text) {
    // Leave an unchanged file alone so the build does not redo its unit.
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream old;
            old << in.rdbuf();
            if (old.str() == text) return;
        }
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

const char* const kBanner = "// Generated by bindgen from the key table. Do not edit.\n";

void emit(const std::vector<Binding>& bindings, const std::vector<std::string>& groups, const std::string& dir) {
    // Definitions: one translation unit per group, so that a change to one
    // bound list rebuilds only its own unit and the table.
    std::map<std::string, std::vector<const Binding*>> byGroup;
    for (const std::string& g : groups) byGroup[g];
    for (const Binding& b : bindings) byGroup[b.group].push_back(&b);
    for (const auto& [group, members] : byGroup) {
        std::vector<std::string> headers;
        for (const Binding* b : members)
            for (const std::string& h : b->headers)
                if (std::find(headers.begin(), headers.end(), h) == headers.end()) headers.push_back(h);
        std::string text = kBanner;
        text += "#include \"kx/Frame.hpp\"\n";
        for (const std::string& h : headers) text += "#include \"" + h + "\"\n";
        text += "namespace qxpt {\n";
        if (members.empty()) text += "// (no keys bound in this group)\n";
        for (const Binding* b : members) {
            text += "\n// " + b->key->text + "\n";
            text += "void " + passThroughName(*b->key) + "(KX_PT_PARAMS) {\n" + b->body + "}\n";
        }
        text += "}  // namespace qxpt\n";
        writeFile(dir + "/pt_" + group + ".cpp", text);
    }

    // The build list, sorted by bytewise key order.
    std::vector<const Binding*> sorted;
    for (const Binding& b : bindings) sorted.push_back(&b);
    std::sort(sorted.begin(), sorted.end(), [](const Binding* a, const Binding* b) {
        return std::lexicographical_compare(a->key->text.begin(), a->key->text.end(), b->key->text.begin(),
                                            b->key->text.end(), [](char x, char y) {
                                                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                            });
    });
    std::string table = std::string(kBanner) + "#include \"registry/table.hpp\"\n#include \"kx/Frame.hpp\"\n";
    table += "namespace qxpt {\n";
    for (const Binding& b : bindings) table += "void " + passThroughName(*b.key) + "(KX_PT_PARAMS);\n";
    table += "}  // namespace qxpt\n";
    table += "namespace quilix::registry {\nconst Entry kEntries[] = {\n";
    for (const Binding* b : sorted)
        table += "    {" + cppString(b->key->text) + ", " + std::to_string(b->key->text.size()) + ", &qxpt::" +
                 passThroughName(*b->key) + "},\n";
    if (sorted.empty()) table += "    {nullptr, 0, nullptr},\n";
    table += "};\nconst std::size_t kEntryCount = " + std::to_string(sorted.size()) + ";\n}  // namespace quilix::registry\n";
    writeFile(dir + "/table.cpp", table);
}

int run(int argc, char** argv) {
    std::string keysPath, classesPath, headersPath, outDir, allowPath, policiesPath, documentPath;
    std::vector<std::string> boundPaths, overridePaths, guardPaths, compilerArgs;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--keys") keysPath = value();
        else if (a == "--classes") classesPath = value();
        else if (a == "--headers") headersPath = value();
        else if (a == "--overrides") overridePaths.push_back(value());
        else if (a == "--bound") boundPaths.push_back(value());
        else if (a == "--guards") guardPaths.push_back(value());
        else if (a == "--policies") policiesPath = value();
        else if (a == "--out") outDir = value();
        else if (a == "--document") documentPath = value();
        else if (a == "--check") check = true;
        else if (a == "--allow") allowPath = value();
        else if (a == "--") {
            compilerArgs.assign(argv + i + 1, argv + argc);
            break;
        } else throw std::runtime_error("unknown argument " + a);
    }
    if (keysPath.empty() || classesPath.empty() || headersPath.empty() || (outDir.empty() && !check))
        throw std::runtime_error("usage: bindgen --keys F --classes F --headers F [--bound F]... [--overrides F]... "
                                 "(--out DIR | --check) [-- compiler args]");
    const std::vector<Key> keys = readKeyTable(keysPath);
    const ClassTable classes = readClassTable(classesPath);
    const PolicyTable policies = policiesPath.empty() ? PolicyTable{} : readPolicyTable(policiesPath, keys);
    BoundList bound;
    for (const std::string& b : boundPaths) readBound(b, bound);
    // The override and guard tables: the rows of every module's files.
    std::vector<Row> overrides, guards;
    for (const std::string& o : overridePaths) readTable(o, overrides);
    for (const std::string& g : guardPaths) readTable(g, guards);

    std::vector<const Key*> toMatch;
    std::vector<std::string> table;
    for (const Key& k : keys) {
        if (k.family != Family::V) toMatch.push_back(&k);
        table.push_back(k.text);
    }
    const KeyMatcher matcher(std::move(toMatch), {headersPath});
    std::optional<DefinitionDocument> document;
    if (!check && !documentPath.empty()) document.emplace(documentPath, std::move(table));
    const std::vector<Match> matches = readHeaders(matcher, document ? &*document : nullptr, compilerArgs);

    if (check) {
        // Keys allowed to stay unmatched, one a line, each with a comment above it.
        std::set<std::string> allowed;
        if (!allowPath.empty()) {
            std::ifstream in(allowPath);
            if (!in) throw std::runtime_error("cannot read " + allowPath);
            for (std::string line; std::getline(in, line);)
                if (!line.empty() && line[0] != '#') allowed.insert(line);
        }
        std::size_t matched = 0, excused = 0;
        std::map<std::string, std::size_t> rules;
        for (const Match& m : matches) {
            if (m.matched) {
                ++matched;
                if (!m.rule.empty()) ++rules[m.rule];
            } else {
                const bool ok = allowed.count(m.key->text) > 0;
                excused += ok;
                std::cout << (ok ? "allowed\t" : "unmatched\t") << m.key->text << "\t" << m.reason << "\n";
            }
        }
        for (const auto& [rule, n] : rules) std::cout << "rule\t" << rule << "\t" << n << "\n";
        std::cout << "matched " << matched << " of " << matches.size() << " keys\n";
        return matched + excused == matches.size() ? 0 : 1;
    }

    std::vector<Binding> bindings;
    std::set<std::string> covered;
    std::map<std::string, const Match*> byKey;
    for (const Match& m : matches) byKey[m.key->text] = &m;
    for (const Key& k : keys) {
        if (auto b = bindFundamentalArray(k)) {
            bindings.push_back(std::move(*b));
            continue;
        }
        std::string group;
        if (auto it = bound.keys.find(k.text); it != bound.keys.end()) group = it->second;
        if (k.family != Family::F) {
            if (auto it = bound.classes.find(parseKey(k).scope); it != bound.classes.end()) group = it->second;
        }
        if (group.empty()) continue;
        covered.insert(k.text);
        // The passthrough's refusal policy, defined in it where it is not the default.
        const std::string policy = emitPolicy(policies.settingsOf(k));
        const bool withPolicy = !policy.empty();
        const std::vector<Row*> body = rowsOf(overrides, k), checks = rowsOf(guards, k);
        if (body.size() > 1)
            throw std::runtime_error("several overrides of " + k.text + ": " + body[0]->table + ", " + body[1]->table);
        if (!body.empty() && !checks.empty())
            throw std::runtime_error(checks[0]->table + ": guard of a key with an override (the override checks): " + k.text);
        if (!body.empty()) {
            bindings.push_back(Binding{&k, group, {"classinfo.hpp", body[0]->header},
                                       policy + emitOverride(functionFor(*body[0], k), withPolicy)});
            continue;
        }
        if (k.family == Family::V) {
            // Host-side arrays of a bound class: one template over the class.
            if (!checks.empty()) throw std::runtime_error(checks[0]->table + ": guard of a host-side array key: " + k.text);
            const ParsedKey p = parseKey(k);
            auto op = kFundamentalOps.find(p.name);
            if (op == kFundamentalOps.end() || !classes.find(p.scope) || !classes.find(p.scope)->container)
                throw std::runtime_error("host-side array key of no class array: " + k.text);
            bindings.push_back(Binding{&k, group, {"classinfo.hpp", "kx/ClassArrays.hpp"},
                                       policy + emitClassArray(cxxTypeName(p.scope), op->second, withPolicy)});
            continue;
        }
        const Match* m = byKey.count(k.text) ? byKey[k.text] : nullptr;
        if (!m || !m->matched)
            throw std::runtime_error("bound key without a declaration: " + k.text + (m ? " (" + m->reason + ")" : ""));
        Binding b{&k, group, {"classinfo.hpp"}, ""};
        std::vector<std::string> calls;
        for (const Row* g : checks) {
            calls.push_back(functionFor(*g, k));
            if (std::find(b.headers.begin(), b.headers.end(), g->header) == b.headers.end()) b.headers.push_back(g->header);
        }
        b.body = policy + emitBody(*m, withPolicy, calls);
        bindings.push_back(std::move(b));
    }
    for (const Row& r : overrides)
        if (!r.used) throw std::runtime_error(r.table + ": override of no bound key: " + r.pattern);
    for (const Row& r : guards)
        if (!r.used) throw std::runtime_error(r.table + ": guard of no bound key: " + r.pattern);
    for (const auto& [key, group] : bound.keys)
        if (!covered.count(key)) throw std::runtime_error("bound key not in the key table: " + key);
    for (const auto& [cls, group] : bound.classes)
        if (!classes.find(cls)) throw std::runtime_error("bound class not in the class table: " + cls);

    writeFile(outDir + "/classinfo.hpp", std::string(kBanner) + "#pragma once\n#include \"" + headersPath +
                                             "\"\n#include \"kx/Binding.hpp\"\n" + emitClassInfo(classes));
    std::vector<std::string> groups = bound.groups;
    groups.push_back("fundamental");
    emit(bindings, groups, outDir);
    std::cerr << "bindgen: " << bindings.size() << " of " << keys.size() << " keys bound\n";
    return 0;
}

}  // namespace
}  // namespace bindgen

int main(int argc, char** argv) {
    try {
        return bindgen::run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "bindgen: " << e.what() << "\n";
        return 1;
    }
}
