// bindgen: generates the passthroughs and the registry's build list.
//
//   bindgen --keys registry/keys.txt --classes registry/classes.tsv
//           --headers bindings/headers.hpp
//           --bound bindings/<module>/<topic>.bound ...
//           --overrides bindings/<module>/<topic>.overrides ...
//           --guards bindings/<module>/<topic>.guards ...
//           [--readers registry/readers.tsv] [--policies registry/policies.tsv]
//           [--tests tests] [--root REPOSITORY]
//           --out DIR [--document FILE] [-- compiler arguments]
//
// matches every key to exactly one declaration of the headers, checks each
// bound class's derived and virtual lists in the class table against the
// bases the headers give, and the bound lists' refused-through lines against
// the tables they name, and writes
// DIR/classinfo.hpp (class identifiers, and the check that every bound class
// holding matrix headers has its layout, and that it names the shared
// pointers through which a use reaches objects it checks),
// DIR/headerpaths.hpp (where each such header and pointer lies), one DIR/pt_<module>_<topic>.cpp per
// bound list with the passthroughs of its keys, DIR/pt_fundamental.cpp, and
// DIR/table.cpp (the sorted build list with the declarations it names), and,
// with --document, the definition document from the same reading of the
// headers (FILE, written only when its content changes). A key of the
// readers' list calls the text check its way of reading needs before its
// guards. Each passthrough cites the table rows that shaped it under its key
// (and those a refused-through line reaches it through), each row with the
// tests its group cites under it (each a test of the --tests folder, which
// the generator checks when it reads the tables), by their files' paths
// relative to REPOSITORY (as given without --root). With
// --check instead of --out it reports how many keys match and why the others
// do not, and exits non-zero when any does not.
//
// Its three parts: the key matching (match/), the passthroughs' emission
// (emit/) and the definition document (document/); the front end reads the
// headers once for the matching and the document.
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Frontend.hpp"
#include "document/DefinitionModel.hpp"
#include "emit/BindingTables.hpp"
#include "emit/Readers.hpp"
#include "emit/Rules.hpp"
#include "emit/Sources.hpp"
#include "match/CheckReport.hpp"
#include "match/KeyMatcher.hpp"
#include "match/Policies.hpp"
#include "match/Tables.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {
namespace {

struct Options {
    std::string keys, classes, headers, out, allow, policies, readers, document, root, tests;
    std::vector<std::string> bound, overrides, guards, compilerArgs;
    bool check = false;
};

Options readOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--keys") o.keys = value();
        else if (a == "--classes") o.classes = value();
        else if (a == "--headers") o.headers = value();
        else if (a == "--overrides") o.overrides.push_back(value());
        else if (a == "--bound") o.bound.push_back(value());
        else if (a == "--guards") o.guards.push_back(value());
        else if (a == "--policies") o.policies = value();
        else if (a == "--readers") o.readers = value();
        else if (a == "--root") o.root = value();
        else if (a == "--tests") o.tests = value();
        else if (a == "--out") o.out = value();
        else if (a == "--document") o.document = value();
        else if (a == "--check") o.check = true;
        else if (a == "--allow") o.allow = value();
        else if (a == "--") {
            o.compilerArgs.assign(argv + i + 1, argv + argc);
            break;
        } else throw std::runtime_error("unknown argument " + a);
    }
    if (o.keys.empty() || o.classes.empty() || o.headers.empty() || (o.out.empty() && !o.check))
        throw std::runtime_error("usage: bindgen --keys F --classes F --headers F [--bound F]... [--overrides F]... "
                                 "(--out DIR | --check) [-- compiler args]");
    return o;
}

// The tables read before the headers.
struct Tables {
    std::vector<Key> keys;
    quilix::tables::ClassTable classes;
    PolicyTable policies;
    BoundList bound;
    std::vector<Row> overrides, guards;  // the rows of every module's files
    std::set<std::string> tableNames;    // of the override and guard tables
    std::vector<ReaderRow> readers;
    std::vector<RefusedThroughRows> refusedThrough;
};

// A table as read from `path` and cited by its path relative to `root`, so
// that the generated sources do not depend on where the checkout lies.
TableFile tableFile(const std::string& path, const std::string& root) {
    if (root.empty()) return {path, path};
    namespace fs = std::filesystem;
    const fs::path name = fs::absolute(path).lexically_normal().lexically_relative(fs::absolute(root).lexically_normal());
    if (name.empty() || *name.begin() == "..") throw std::runtime_error(path + " is not under --root " + root);
    return {path, name.generic_string()};
}

Tables readTables(const Options& o) {
    auto file = [&](const std::string& path) { return tableFile(path, o.root); };
    Tables t;
    t.keys = readKeyTable(o.keys);
    t.classes = quilix::tables::readClassTable(o.classes);
    t.policies = o.policies.empty() ? PolicyTable{} : readPolicyTable(file(o.policies), t.keys);
    for (const std::string& b : o.bound) readBound(file(b), t.bound);
    TestFolder tests = o.tests.empty() ? TestFolder() : TestFolder(file(o.tests));
    for (const auto& [paths, rows] : {std::pair{&o.overrides, &t.overrides}, std::pair{&o.guards, &t.guards}})
        for (const std::string& path : *paths) {
            readTable(file(path), *rows, tests);
            t.tableNames.insert(file(path).name);
        }
    if (!o.readers.empty()) t.readers = readReaders(file(o.readers), tests);
    t.refusedThrough = refusedThroughRows(t.bound, t.tableNames, t.guards, t.overrides, t.keys);
    return t;
}

// Every key but the host-side arrays matched to its declaration, the class
// table's derived lists checked against the bases of the classes the keys
// resolve, the matrix headers and shared pointers those classes hold, and with --document (not
// with --check) the document, from one reading of the headers.
// The keys whose calls keep inputs in an object (a `keeps=` or `kept=`
// setting among their policy rows), by the object that keeps them.
KeepingKeys keepingKeys(const Tables& t) {
    KeepingKeys k;
    for (const Key& key : t.keys) {
        const kx::Policy p = t.policies.settingsOf(key);
        if (p.keeps == 0 && p.kept == kx::Kept::Adds) continue;
        (p.keptByResult ? k.byResult : k.byObject).insert(key.text);
    }
    return k;
}

HeadersRead matchKeys(const Options& o, const Tables& t) {
    std::vector<const Key*> toMatch;
    std::vector<std::string> table;
    for (const Key& k : t.keys) {
        if (k.family != Family::V) toMatch.push_back(&k);
        table.push_back(k.text);
    }
    const KeyMatcher matcher(std::move(toMatch), {o.headers});
    std::optional<DefinitionDocument> document;
    if (!o.check && !o.document.empty()) document.emplace(o.document, std::move(table));
    return readHeaders(matcher, t.classes, keepingKeys(t), document ? &*document : nullptr, o.compilerArgs);
}

int run(int argc, char** argv) {
    const Options o = readOptions(argc, argv);
    Tables t = readTables(o);
    const HeadersRead read = matchKeys(o, t);
    if (o.check) return reportMatches(read.matches, readAllowList(o.allow), std::cout);
    const std::vector<Binding> bindings = bindKeys(
        {t.keys, t.classes, t.policies, t.bound, t.overrides, t.guards, t.readers, t.refusedThrough, read.matches});
    writeSources(bindings, unitGroups(t.bound), t.bound.headers, t.classes, read.headerMembers, o.headers, o.out);
    std::cerr << "bindgen: " << bindings.size() << " of " << t.keys.size() << " keys bound\n";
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
