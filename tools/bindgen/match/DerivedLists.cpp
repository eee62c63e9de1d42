#include "match/DerivedLists.hpp"

#include <clang/AST/ASTContext.h>
#include <clang/AST/CXXInheritance.h>
#include <clang/AST/DeclCXX.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace bindgen {
namespace {

using quilix::tables::ClassRow;
using quilix::tables::ClassTable;

// The identifiers of `ids`, each with its class's name.
std::string named(const ClassTable& classes, const std::vector<std::uint32_t>& ids) {
    std::string out;
    for (std::uint32_t id : ids) {
        const ClassRow* r = classes.find(id);
        out += (out.empty() ? "" : ", ") + std::to_string(id) + " (" + (r ? r->name : "no class") + ")";
    }
    return out;
}

// What a list (`listed`) misses of the identifiers `expected` and holds
// beyond them, and whether it is ascending without repeats: "" where it is
// right, else "derived: missing ..., extra ...".
std::string difference(const ClassTable& classes, const char* list, const std::vector<std::uint32_t>& listed,
                       const std::set<std::uint32_t>& expected) {
    const std::set<std::uint32_t> held(listed.begin(), listed.end());
    std::vector<std::uint32_t> missing, extra;
    std::set_difference(expected.begin(), expected.end(), held.begin(), held.end(), std::back_inserter(missing));
    std::set_difference(held.begin(), held.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    std::string out;
    if (!missing.empty()) out += "missing " + named(classes, missing);
    if (!extra.empty()) out += (out.empty() ? "extra " : ", extra ") + named(classes, extra);
    if (out.empty() && !std::equal(held.begin(), held.end(), listed.begin(), listed.end()))
        out = "not ascending without repeats";
    return out.empty() ? out : std::string(list) + ": " + out;
}

// Whether a handle of `base` can designate an object of `rd`: `rd` derives
// from it, directly or transitively, and converts to it (a public and
// unambiguous base), as the generated code converts it.
bool convertsTo(const clang::CXXRecordDecl* rd, const clang::CXXRecordDecl* base) {
    clang::CXXBasePaths paths(/*FindAmbiguities=*/true, /*RecordPaths=*/true, /*DetectVirtual=*/false);
    if (!rd->isDerivedFrom(base, paths)) return false;
    const clang::ASTContext& ctx = base->getASTContext();
    if (paths.isAmbiguous(ctx.getCanonicalType(ctx.getRecordType(base)))) return false;
    return std::any_of(paths.begin(), paths.end(),
                       [](const clang::CXXBasePath& p) { return p.Access == clang::AS_public; });
}

}  // namespace

void checkDerivedLists(const ClassTable& classes, const std::vector<Match>& matches) {
    // The bound classes' records, by identifier.
    std::map<std::uint32_t, const clang::CXXRecordDecl*> bound;
    for (const Match& m : matches)
        if (m.record)
            if (const ClassRow* r = classes.find(m.parsed.scope)) bound.emplace(r->id, m.record->getDefinition());
    std::string problems;
    for (const auto& [id, base] : bound) {
        std::set<std::uint32_t> derived, virtualDerived;
        for (const auto& [other, rd] : bound) {
            if (other == id || !convertsTo(rd, base)) continue;
            derived.insert(other);
            if (rd->isVirtuallyDerivedFrom(base)) virtualDerived.insert(other);
        }
        const ClassRow& row = *classes.find(id);
        const std::string d = difference(classes, "derived", row.derived, derived);
        const std::string v = difference(classes, "virtual", row.virtualDerived, virtualDerived);
        if (!d.empty() || !v.empty())
            problems += "\n  " + row.name + " (" + std::to_string(id) + "): " + d + (d.empty() || v.empty() ? "" : "; ") + v;
    }
    if (!problems.empty())
        throw std::runtime_error("the class table's derived lists do not follow from the bases of the headers:" + problems);
}

}  // namespace bindgen
