/*
 * Reads the rows and comments of binding tables into records and checks them against each other.
 * The bound lists fill one shared BoundList, and the guard and override tables append to vectors
 * of rows. Only when all of these are loaded can refusedThroughRows run, since it resolves the
 * names in the refused-through lines against those classes, rows and keys. A malformed or
 * unresolved line throws a runtime_error that starts with the place of the line, so nothing is
 * skipped silently.
 */
#include "emit/BindingTables.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "match/TypeSpelling.hpp"

namespace bindgen {
namespace {

// "<module>_<topic>" of bindings/<module>/<topic>.<kind>.
std::string groupOf(const std::string& path) {
    // For bindings/core/mat.ops.guards the directory part is bindings/core and the result is
    // "core_mat.ops", since only the last extension is dropped. A path without a slash has an
    // empty module, and the result then starts with the underscore.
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
    // The split is at the first underscore, so a topic may hold more of them: "core_mat_ops" gives
    // bindings/core/mat_ops.hpp.
    const std::string group = groupOf(path);
    const auto sep = group.find('_');
    return "bindings/" + group.substr(0, sep) + "/" + group.substr(sep + 1) + ".hpp";
}

const std::string kRefusedThrough = "refused through:";

// A reach of a refused-through line that is a key pattern, not a class: a
// key names its family before a '/', which no class name holds.
bool isPattern(const std::string& reach) { return reach.find('/') != std::string::npos; }

// The refused-through lines of a list's comments.
std::vector<RefusedThrough> readRefusedThrough(const TableFile& file) {
    std::vector<RefusedThrough> out;
    for (const Comment& c : readComments(file)) {
        if (c.text.compare(0, kRefusedThrough.size(), kRefusedThrough) != 0) continue;
        const std::string where = file.name + ":" + std::to_string(c.line);
        const std::string rest = c.text.substr(kRefusedThrough.size());
        // The first '(' and the last ')' bound the reach, so a reach may hold brackets of its own,
        // while the words before it may not.
        const auto open = rest.find('('), close = rest.rfind(')');
        RefusedThrough r{where, "", {}, {}};
        // A line that fails this test leaves the table, entries and reach empty, and the check
        // below reports it along with the other malformed lines.
        if (open != std::string::npos && close != std::string::npos && open < close && trimmed(rest.substr(close + 1)).empty()) {
            std::istringstream words(rest.substr(0, open));
            if (words >> r.table)
                for (std::string w; words >> w;) r.entries.push_back(w);
            std::istringstream reach(rest.substr(open + 1, close - open - 1));
            for (std::string each; std::getline(reach, each, ',');) r.reach.push_back(trimmed(each));
        }
        // "()" yields no reach at all and "(A, , B)" yields an empty one in the middle; both are
        // refused.
        bool emptyReach = r.reach.empty();
        for (const std::string& each : r.reach) emptyReach = emptyReach || each.empty();
        if (r.table.empty() || r.entries.empty() || emptyReach)
            throw std::runtime_error(where + ": expected '# refused through: <table> <selector or function> ... (<class or key "
                                     "pattern>, ...)': # " + c.text);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

// Called once for each list with the same `out`, so a class or key bound in two different lists is
// refused just like one repeated within a list.
void readBound(const TableFile& file, BoundList& out) {
    const std::string group = groupOf(file.path);
    out.groups.push_back(group);
    // The header is optional: the group gets an entry in `headers` only if a .hpp file beside the
    // list can be opened.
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
    // This must follow the loop over the rows, because a reach may name a class bound anywhere in
    // this list. A class of another group is refused too. Key patterns are left for
    // refusedThroughRows, which has the keys to try them on.
    for (RefusedThrough& r : readRefusedThrough(file)) {
        for (const std::string& c : r.reach)
            if (!isPattern(c))
                if (auto it = out.classes.find(c); it == out.classes.end() || it->second.group != group)
                    throw std::runtime_error(r.where + ": refused through: " + c + " is not a class this list binds");
        out.refusedThrough.push_back(std::move(r));
    }
}

void readTable(const TableFile& file, std::vector<Row>& out, TestFolder& tests) {
    const std::map<int, std::vector<Citation>> cited = readCitations(file, tests);
    for (TabRow& row : readTabTable(file, 2, 4, "selector, function, header and 'after'")) {
        // A last field "after": the function returns an after-step.
        const bool after = row.fields.size() > 2 && row.fields.back() == "after";
        if (after) row.fields.pop_back();
        // Four fields are valid only if the last was "after"; otherwise three would not be left
        // here.
        if (row.fields.size() > 3) throw std::runtime_error(row.where() + ": expected selector, function, header and 'after'");
        // `at` throws if the citations have no entry for this row's line, so readCitations has to
        // supply one for each row, even an empty one.
        out.push_back(Row{Selector(row.fields[0]), row.fields[1], row.fields.size() == 3 ? row.fields[2] : ownHeaderOf(file.path),
                          row.where(), false, after, cited.at(row.line), file.name});
    }
}

// Fills the marks in a row's function from the key: "wrap<{class}>::{member}" takes the class
// spelling of the key's scope and then its member. A function without marks is returned unchanged.
std::string functionFor(const Row& r, const Key& k) {
    const KeyParts p = parseKey(k);
    std::string f = r.function;
    for (const auto& [mark, text] : {std::pair<std::string, std::string>{"{class}", cxxTypeName(p.scope)}, {"{member}", p.member}})
        for (auto at = f.find(mark); at != std::string::npos; at = f.find(mark, at)) f.replace(at, mark.size(), text);
    return f;
}

bool RefusedThroughRows::reaches(const Key& k) const {
    return std::any_of(reach.begin(), reach.end(), [&](const Selector& s) { return s.selects(k); });
}

// The result holds pointers to elements of `guards` and `overrides`, so both vectors must outlive
// it and must not grow or be reordered while it is in use.
std::vector<RefusedThroughRows> refusedThroughRows(const BoundList& bound, const std::set<std::string>& tables,
                                                   const std::vector<Row>& guards, const std::vector<Row>& overrides,
                                                   const std::vector<Key>& keys) {
    for (const std::vector<Row>* table : {&guards, &overrides})
        for (const Row& row : *table)
            for (const Citation& t : row.tests)
                for (const std::string& c : t.classes)
                    if (!bound.classes.count(c))
                        throw std::runtime_error(t.where + ": test citation '" + t.text + "': " + c + " is not a bound class");
    std::vector<RefusedThroughRows> out;
    for (const RefusedThrough& r : bound.refusedThrough) {
        if (!tables.count(r.table))
            throw std::runtime_error(r.where + ": refused through: " + r.table + " is no guard or override table");
        RefusedThroughRows line{r.where, {}, {}};
        for (const std::string& entry : r.entries) {
            bool found = false;
            // An entry may match several rows, for instance when they share a function, and all of
            // them are taken.
            for (const std::vector<Row>* table : {&guards, &overrides})
                for (const Row& row : *table)
                    if (row.table == r.table && (row.selector.text() == entry || row.function == entry)) {
                        found = true;
                        // Two entries can name the same row, one by selector and one by function;
                        // it is listed once.
                        if (std::find(line.rows.begin(), line.rows.end(), &row) == line.rows.end()) line.rows.push_back(&row);
                    }
            if (!found)
                throw std::runtime_error(r.where + ": refused through: no row of " + r.table + " has the selector or function " +
                                         entry);
        }
        // The file of the line's list, as its classes' lines name it.
        const std::string list = r.where.substr(0, r.where.rfind(':'));
        for (const std::string& each : r.reach) {
            if (!isPattern(each)) {
                // A class needs no further check here, as readBound has already confirmed that
                // this list binds it.
                line.reach.emplace_back("class " + each);
                continue;
            }
            const Selector pattern(each);
            std::size_t selected = 0;
            for (const Key& k : keys) {
                if (!pattern.selects(k)) continue;
                ++selected;
                // A key of family F is not looked up by scope and counts as having no class, so a
                // pattern that selects one is refused.
                const auto cls = k.family == Family::F ? bound.classes.end() : bound.classes.find(parseKey(k).scope);
                // Cutting at the last ':' drops the line number, so "core.list:12" and
                // "core.list:40" compare as the same list.
                if (cls == bound.classes.end() || cls->second.where.substr(0, cls->second.where.rfind(':')) != list)
                    throw std::runtime_error(r.where + ": refused through: " + each + " selects " + k.text +
                                             ", a key of no class this list binds");
            }
            // A pattern that matches nothing is an error, which exposes a misspelt pattern or one
            // whose keys are gone.
            if (selected == 0) throw std::runtime_error(r.where + ": refused through: " + each + " selects no key");
            line.reach.push_back(pattern);
        }
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace bindgen
