#include "match/HeaderMembers.hpp"

#include <clang/AST/ASTContext.h>
#include <clang/AST/DeclCXX.h>
#include <clang/AST/DeclTemplate.h>

#include <algorithm>
#include <set>

namespace bindgen {
namespace {

using namespace clang;

// A class of the namespace `ns` (cv or std) named `name`, or a
// specialisation of its template of that name.
bool isClass(const CXXRecordDecl* rd, const char* ns, const char* name) {
    if (rd->getName() != name) return false;
    if (std::string(ns) == "std") return rd->isInStdNamespace();
    const auto* owner = dyn_cast<NamespaceDecl>(rd->getDeclContext()->getRedeclContext());
    return owner && owner->getName() == ns && owner->getDeclContext()->getRedeclContext()->isTranslationUnit();
}

// The classes the runtime lays out as headers itself.
bool isHeaderClass(const CXXRecordDecl* rd) {
    return isClass(rd, "cv", "Mat") || isClass(rd, "cv", "Mat_") || isClass(rd, "cv", "UMat") ||
           isClass(rd, "cv", "MatExpr");
}

std::string join(const std::string& outer, const std::string& inner) {
    return outer.empty() ? inner : inner.empty() ? outer : outer + "." + inner;
}

class Finder {
public:
    // The paths of the headers an object of `rd` holds. A class met again
    // within itself (a vector of its own kind) adds nothing there; what was
    // found under such a cut is not kept, being incomplete for its class.
    std::vector<std::string> within(const CXXRecordDecl* rd) {
        rd = rd->getDefinition();
        if (!rd) return {};
        if (open_.count(rd)) {
            ++cuts_;
            return {};
        }
        if (auto it = done_.find(rd); it != done_.end()) return it->second;
        const int cuts = cuts_;
        open_.insert(rd);
        std::vector<std::string> out;
        for (const CXXBaseSpecifier& b : rd->bases())
            if (const CXXRecordDecl* base = b.getType()->getAsCXXRecordDecl()) {
                if (isHeaderClass(base))
                    out.push_back(base->getQualifiedNameAsString());
                else
                    for (const std::string& p : within(base)) out.push_back(p);
            }
        for (const FieldDecl* f : rd->fields()) member(f->getType(), f->getName().str(), false, out);
        // A virtual base met through two bases is one base.
        std::vector<std::string> unique;
        for (const std::string& p : out)
            if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
        open_.erase(rd);
        if (cuts_ == cuts) done_[rd] = unique;
        return unique;
    }

private:
    // The headers of a member (or, with `element`, of an element of one)
    // named `name` of type `t`.
    void member(QualType t, const std::string& name, bool element, std::vector<std::string>& out) {
        t = t.getCanonicalType();
        if (const ArrayType* a = t->getAsArrayTypeUnsafe()) return member(a->getElementType(), name, true, out);
        const CXXRecordDecl* rd = t->getAsCXXRecordDecl();
        if (!rd) return;  // a number, pointer or reference
        if (isHeaderClass(rd)) return out.push_back(name);
        if (isClass(rd, "std", "vector") || isClass(rd, "std", "array")) {
            if (const auto* s = dyn_cast<ClassTemplateSpecializationDecl>(rd))
                return member(s->getTemplateArgs()[0].getAsType(), name, true, out);
        }
        if (isClass(rd, "cv", "Ptr") || isClass(rd, "std", "shared_ptr")) return;
        for (const std::string& p : within(rd)) out.push_back(join(element ? name + "[]" : name, p));
    }

    std::map<const CXXRecordDecl*, std::vector<std::string>> done_;
    std::set<const CXXRecordDecl*> open_;
    int cuts_ = 0;
};

}  // namespace

HeaderMembers findHeaderMembers(const quilix::tables::ClassTable& classes, const std::vector<Match>& matches) {
    std::map<std::uint32_t, const CXXRecordDecl*> bound;
    for (const Match& m : matches)
        if (m.record)
            if (const quilix::tables::ClassRow* r = classes.find(m.parsed.scope)) bound.emplace(r->id, m.record);
    Finder finder;
    HeaderMembers out;
    for (const auto& [id, rd] : bound)
        if (!isHeaderClass(rd))
            if (std::vector<std::string> paths = finder.within(rd); !paths.empty()) out[id] = std::move(paths);
    return out;
}

}  // namespace bindgen
