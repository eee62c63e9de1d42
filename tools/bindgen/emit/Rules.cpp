#include "emit/Rules.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "emit/Emit.hpp"
#include "match/TypeSpelling.hpp"

namespace bindgen {
namespace {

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
// The operations of a host-side array, and the runtime's function of each.
const std::map<std::string, std::string> kArrayOps = {
    {"createBySize", "createBySize"}, {"delete", "deleteArray"}, {"createByData", "createByData"},
    {"convert", "convert"},           {"append", "append"},      {"removeLast", "removeLast"},
    {"getElem", "getElem"},           {"setElem", "setElem"},    {"updateQDA", "updateQDA"},
    {"isSameArray", "isSameArray"},
};

// A provenance line: what shaped a passthrough, the file and line, and what
// the row says (a bound list's line, a policy's selector).
std::string cite(const char* what, const std::string& where, const std::string& text) {
    return std::string(what) + ": " + where + " " + text;
}

// A row whose function the passthrough calls, or its class's faults are
// refused through: the row's line, naming its function and its selector,
// and under it the tests of its group (those of `cls` where given).
void citeRow(Binding& b, const char* what, const std::string& where, const std::string& function, const Selector& selector,
             const std::vector<Citation>& tests, const std::string* cls = nullptr) {
    b.provenance.push_back(cite(what, where, function + " (" + selector.text() + ")"));
    for (const Citation& t : tests)
        if (!cls || t.concerns(*cls)) b.provenance.push_back("  test: " + t.text);
}

// What the rules read beyond the key itself.
struct Context {
    const EmissionInput& in;
    std::map<std::string, const Match*> matchOf;  // by key

    // The line of a bound list that binds a key: its class's, else the one
    // that names the key; null where no list binds it.
    const BoundLine* boundLineOf(const Key& k) const {
        if (k.family != Family::F) {
            if (auto it = in.bound.classes.find(parseKey(k).scope); it != in.bound.classes.end()) return &it->second;
        }
        if (auto it = in.bound.keys.find(k.text); it != in.bound.keys.end()) return &it->second;
        return nullptr;
    }
    // The group of a key: that of the list whose line binds it; empty where
    // no list binds it.
    std::string groupOf(const Key& k) const {
        const BoundLine* line = boundLineOf(k);
        return line ? line->group : "";
    }
    // The passthrough's refusal policy, defined in it where it is not the default.
    std::string policyOf(const Key& k) const { return emitPolicy(in.policies.settingsOf(k)); }
};

// A rule binds a key (of `group`, empty where no list binds it) or leaves it
// to the next; it throws where the key is its own but cannot be bound.
using Bind = std::optional<Binding> (*)(const Key& k, const std::string& group, Context& c);

// Host-side arrays of the fundamental element types: one template over the
// element type, in a unit of their own, whether or not a list names them.
std::optional<Binding> fundamentalArray(const Key& k, const std::string&, Context&) {
    if (k.family != Family::V) return std::nullopt;
    const KeyParts p = parseKey(k);
    auto type = kFundamentalTypes.find(p.scope);
    auto op = kArrayOps.find(p.member);
    if (type == kFundamentalTypes.end() || op == kArrayOps.end()) return std::nullopt;
    return Binding{&k, "fundamental", {"kx/Fundamental.hpp"}, emitFundamentalArray(type->second, op->second)};
}

// Host-side arrays of a bound class: one template over the class.
std::optional<Binding> classArray(const Key& k, const std::string& group, Context& c) {
    if (k.family != Family::V) return std::nullopt;
    if (const std::vector<Row*> checks = rowsOf(c.in.guards, k); !checks.empty())
        throw std::runtime_error(checks[0]->where + ": guard of a host-side array key: " + k.text);
    if (const std::vector<ReaderRow*> readers = rowsOf(c.in.readers, k); !readers.empty())
        throw std::runtime_error(readers[0]->where + ": reader of a host-side array key: " + k.text);
    const KeyParts p = parseKey(k);
    auto op = kArrayOps.find(p.member);
    const quilix::tables::ClassRow* cls = c.in.classes.find(p.scope);
    if (op == kArrayOps.end() || !cls || !cls->container)
        throw std::runtime_error("host-side array key of no class array: " + k.text);
    const std::string policy = c.policyOf(k);
    return Binding{&k, group, {"classinfo.hpp", "kx/ClassArrays.hpp"},
                   policy + emitClassArray(cxxTypeName(p.scope), op->second, !policy.empty())};
}

// The header of a guard, after those the passthrough includes already.
void include(Binding& b, const std::string& header) {
    if (std::find(b.headers.begin(), b.headers.end(), header) == b.headers.end()) b.headers.push_back(header);
}

// The text check that a key's rows of the readers' list give it, called
// once whatever the number of its rows (the storage's constructor reads a
// file and a text), before its other guards: the document is checked before
// anything else the call does.
void readerGuard(const Key& k, Context& c, Binding& b, std::vector<GuardCall>& calls) {
    std::string function;
    for (const ReaderRow* r : rowsOf(c.in.readers, k)) {
        const std::string f = readerFunction(r->parse);
        if (f.empty()) continue;
        if (!function.empty() && f != function)
            throw std::runtime_error(r->where + ": a reader that another row of the list checks otherwise: " + k.text);
        function = f;
        citeRow(b, "reader", r->where, f, r->selector, r->tests);
    }
    if (function.empty()) return;
    calls.push_back({function, false});
    include(b, kReaderHeader);
}

// The passthrough of a key that names a declaration, generated from its
// match, with a call of its text check where it reads a document and of
// each guard its rows name, before the call.
Binding declared(const Key& k, const std::string& group, Context& c) {
    const std::vector<Row*> checks = rowsOf(c.in.guards, k);
    auto it = c.matchOf.find(k.text);
    const Match* m = it == c.matchOf.end() ? nullptr : it->second;
    if (!m || !m->matched)
        throw std::runtime_error("bound key without a declaration: " + k.text + (m ? " (" + m->reason + ")" : ""));
    Binding b{&k, group, {"classinfo.hpp"}, ""};
    std::vector<GuardCall> calls;
    readerGuard(k, c, b, calls);
    for (const Row* g : checks) {
        calls.push_back({functionFor(*g, k), g->after});
        citeRow(b, "guard", g->where, g->function, g->selector, g->tests);
        include(b, g->header);
    }
    const std::string policy = c.policyOf(k);
    b.body = policy + emitBody(*m, !policy.empty(), calls);
    return b;
}

// A destructor, constructor, method or data-member key of a class, bound
// with its class or alone.
std::optional<Binding> boundClass(const Key& k, const std::string& group, Context& c) {
    if (k.family == Family::F || k.family == Family::V) return std::nullopt;
    return declared(k, group, c);
}

// A free-function key, bound alone.
std::optional<Binding> freeFunction(const Key& k, const std::string& group, Context& c) {
    if (k.family != Family::F) return std::nullopt;
    return declared(k, group, c);
}

// A key with an override row: the row's function is the whole body (it
// checks what it needs itself, so the key has no guard, and a reader's body
// checks the document's text itself: its rows of the readers' list give it
// none).
std::optional<Binding> overridden(const Key& k, const std::string& group, Context& c) {
    const std::vector<Row*> body = rowsOf(c.in.overrides, k);
    if (body.size() > 1)
        throw std::runtime_error("several overrides of " + k.text + ": " + body[0]->where + ", " + body[1]->where);
    if (body.empty()) return std::nullopt;
    if (body[0]->after) throw std::runtime_error(body[0]->where + ": an override row with an after-step: " + k.text);
    if (const std::vector<Row*> checks = rowsOf(c.in.guards, k); !checks.empty())
        throw std::runtime_error(checks[0]->where + ": guard of a key with an override (the override checks): " + k.text);
    rowsOf(c.in.readers, k);  // its rows stand, checked by the body
    const std::string policy = c.policyOf(k);
    Binding b{&k, group, {"classinfo.hpp", body[0]->header}, policy + emitOverride(functionFor(*body[0], k), !policy.empty())};
    citeRow(b, "override", body[0]->where, body[0]->function, body[0]->selector, body[0]->tests);
    return b;
}

struct Rule {
    Bind bind;
    bool listedOnly;  // binds only the keys of a bound list
};

// The rules in the order a key is offered to them; the first that binds it
// wins. An override stands before the generated rules, since it names a key
// whose call differs from what they generate.
const Rule kRules[] = {
    {fundamentalArray, false},
    {overridden, true},
    {classArray, true},
    {boundClass, true},
    {freeFunction, true},
};

// Every row used, every bound key in the key table, every bound class in
// the class table.
void checkLists(const EmissionInput& in, const std::set<std::string>& listed) {
    for (const Row& r : in.overrides)
        if (!r.used) throw std::runtime_error(r.where + ": override of no bound key: " + r.selector.text());
    for (const Row& r : in.guards)
        if (!r.used) throw std::runtime_error(r.where + ": guard of no bound key: " + r.selector.text());
    for (const ReaderRow& r : in.readers)
        if (!r.used) throw std::runtime_error(r.where + ": reader of no bound key: " + r.selector.text());
    for (const auto& [key, line] : in.bound.keys)
        if (!listed.count(key)) throw std::runtime_error("bound key not in the key table: " + key);
    for (const auto& [cls, line] : in.bound.classes)
        if (!in.classes.find(cls)) throw std::runtime_error("bound class not in the class table: " + cls);
}

}  // namespace

std::vector<Binding> bindKeys(const EmissionInput& in) {
    Context c{in, {}};
    for (const Match& m : in.matches) c.matchOf[m.key->text] = &m;
    std::vector<Binding> out;
    std::set<std::string> listed;  // keys bound by the lists
    for (const Key& k : in.keys) {
        const std::string group = c.groupOf(k);
        bool bound = false;
        for (const Rule& r : kRules) {
            if (r.listedOnly && group.empty()) continue;
            if (std::optional<Binding> b = r.bind(k, group, c)) {
                if (r.listedOnly) {
                    // The rules of the lists' keys cite their reader,
                    // override or guard rows with those rows' tests; every
                    // one of them defines the key's policy; a key that a
                    // refused-through line of its list reaches cites the
                    // line's rows too, with their tests for its class.
                    listed.insert(k.text);
                    const BoundLine* line = c.boundLineOf(k);
                    b->provenance.insert(b->provenance.begin(), cite("bound", line->where, line->text));
                    for (const PolicyRow* p : in.policies.rowsOf(k))
                        b->provenance.push_back(cite("policy", p->where, p->selector.text()));
                    if (k.family != Family::F) {
                        const std::string cls = parseKey(k).scope;
                        std::vector<const Row*> cited;
                        for (const RefusedThroughRows& through : in.refusedThrough)
                            if (through.reaches(k))
                                for (const Row* r : through.rows)
                                    if (std::find(cited.begin(), cited.end(), r) == cited.end()) {
                                        if (std::none_of(r->tests.begin(), r->tests.end(),
                                                         [&](const Citation& t) { return t.concerns(cls); }))
                                            throw std::runtime_error(through.where + ": refused through: " + r->where +
                                                                     " cites no test for " + cls + " (" + k.text + ")");
                                        cited.push_back(r);
                                        citeRow(*b, "refused through", r->where, r->function, r->selector, r->tests, &cls);
                                    }
                    }
                }
                out.push_back(std::move(*b));
                bound = true;
                break;
            }
        }
        if (!bound && !group.empty()) throw std::logic_error("no rule binds " + k.text);
    }
    checkLists(in, listed);
    std::vector<const Key*> bound;
    for (const Binding& b : out) bound.push_back(b.key);
    checkUntouchedRows(in.policies, bound);
    return out;
}

std::vector<std::string> unitGroups(const BoundList& bound) {
    std::vector<std::string> groups = bound.groups;
    groups.push_back("fundamental");
    return groups;
}

}  // namespace bindgen
