#include "match/HeaderMembers.hpp"

#include <clang/AST/ASTContext.h>
#include <clang/AST/DeclCXX.h>
#include <clang/AST/DeclTemplate.h>
#include <clang/AST/QualTypeNames.h>
#include <clang/AST/RecordLayout.h>

#include <algorithm>
#include <set>

#include "match/TypeSpelling.hpp"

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
HeaderKind kindOf(const CXXRecordDecl* rd) {
    if (isClass(rd, "cv", "UMat")) return HeaderKind::UMat;
    if (isClass(rd, "cv", "MatExpr")) return HeaderKind::MatExpr;
    return HeaderKind::Mat;
}
bool isSharedPointer(const CXXRecordDecl* rd) { return isClass(rd, "cv", "Ptr") || isClass(rd, "std", "shared_ptr"); }

// The first template argument of a specialisation, as a type (null where
// there is none).
QualType firstArgument(const CXXRecordDecl* rd) {
    if (const auto* s = dyn_cast<ClassTemplateSpecializationDecl>(rd))
        if (s->getTemplateArgs().size() > 0 && s->getTemplateArgs()[0].getKind() == TemplateArgument::Type)
            return s->getTemplateArgs()[0].getAsType();
    return QualType();
}

std::string join(const std::string& outer, const std::string& inner) {
    return outer.empty() ? inner : inner.empty() ? outer : outer + "." + inner;
}

// A shared-pointer member as found in a class: where, and of what.
struct PointerMember {
    std::string path;
    std::uint64_t offset;
    const CXXRecordDecl* pointee;
};
// What an object of a class holds, with offsets from its start.
struct Found {
    std::vector<HeaderPath> paths;
    std::vector<PointerMember> pointers;
};

class Finder {
public:
    explicit Finder(const ASTContext& ctx) : ctx_(ctx) {}

    // What a complete object of `rd` holds. A class met again within itself
    // (a vector of its own kind) adds nothing there; what was found under
    // such a cut is not kept, being incomplete for its class.
    Found within(const CXXRecordDecl* rd) {
        rd = rd->getDefinition();
        if (!rd || rd->isInvalidDecl() || rd->isDependentType()) return {};
        if (open_.count(rd)) {
            ++cuts_;
            return {};
        }
        if (auto it = done_.find(rd); it != done_.end()) return it->second;
        const int cuts = cuts_;
        open_.insert(rd);
        Found out;
        std::set<const CXXRecordDecl*> virtuals;
        subobject(rd, rd, 0, virtuals, out);
        open_.erase(rd);
        if (cuts_ == cuts) done_[rd] = out;
        return out;
    }

private:
    // Adds what the part of class `rd` at `at` in a complete object of
    // `complete` holds: its bases (a virtual one once, where the complete
    // class's layout puts it), then its own fields.
    void subobject(const CXXRecordDecl* rd, const CXXRecordDecl* complete, std::uint64_t at,
                   std::set<const CXXRecordDecl*>& virtuals, Found& out) {
        const ASTRecordLayout& layout = ctx_.getASTRecordLayout(rd);
        for (const CXXBaseSpecifier& b : rd->bases()) {
            const CXXRecordDecl* base = b.getType()->getAsCXXRecordDecl();
            if (!base || !(base = base->getDefinition())) continue;
            std::uint64_t offset = at + (b.isVirtual() ? 0 : layout.getBaseClassOffset(base).getQuantity());
            if (b.isVirtual()) {
                if (!virtuals.insert(base->getCanonicalDecl()).second) continue;
                offset = ctx_.getASTRecordLayout(complete).getVBaseClassOffset(base).getQuantity();
            }
            if (isHeaderClass(base)) {
                const std::string name = base->getQualifiedNameAsString();
                out.paths.push_back({name, kindOf(base), {{name, offset}}});
            } else {
                subobject(base, complete, offset, virtuals, out);
            }
        }
        for (const FieldDecl* f : rd->fields()) {
            const std::uint64_t offset = at + ctx_.toCharUnitsFromBits(layout.getFieldOffset(f->getFieldIndex())).getQuantity();
            member(f->getType(), f->getName().str(), {{f->getName().str(), offset}}, false, out);
        }
    }

    // The elements of a container of `element`s (`extent` of them) that
    // `lead`'s last step reached: that step's container, or a step of its
    // own within the elements of the one before. False where the element
    // type has no layout (incomplete or dependent), which holds no headers.
    bool descend(std::vector<PathSegment>& lead, Container container, QualType element, std::uint64_t extent) {
        if (element.isNull() || element->isIncompleteType() || element->isDependentType()) return false;
        const std::uint64_t size = ctx_.getTypeSizeInChars(element).getQuantity();
        if (lead.back().container != Container::None) lead.push_back({});
        lead.back().container = container;
        PrintingPolicy policy(ctx_.getLangOpts());
        policy.FullyQualifiedName = true;
        lead.back().elementType = TypeName::getFullyQualifiedName(element.getCanonicalType(), ctx_, policy);
        lead.back().elementSize = size;
        lead.back().extent = extent;
        return true;
    }

    // The headers and shared pointers of a member (or, with `element`, of an
    // element of one) named `name` of type `t`, which `lead`'s steps reach.
    void member(QualType t, const std::string& name, std::vector<PathSegment> lead, bool element, Found& out) {
        t = t.getCanonicalType();
        if (const ArrayType* a = t->getAsArrayTypeUnsafe()) {
            const auto* fixed = dyn_cast<ConstantArrayType>(a);
            if (!descend(lead, Container::Array, a->getElementType(), fixed ? fixed->getSize().getZExtValue() : 0)) return;
            return member(a->getElementType(), name, std::move(lead), true, out);
        }
        const CXXRecordDecl* rd = t->getAsCXXRecordDecl();
        if (!rd) return;  // a number, pointer or reference
        if (isHeaderClass(rd)) return out.paths.push_back({name, kindOf(rd), std::move(lead)});
        const bool vector = isClass(rd, "std", "vector");
        if (vector || isClass(rd, "std", "array")) {
            const QualType e = firstArgument(rd);
            std::uint64_t extent = 0;
            if (!vector)
                if (const auto* s = dyn_cast<ClassTemplateSpecializationDecl>(rd); s && s->getTemplateArgs().size() > 1)
                    extent = s->getTemplateArgs()[1].getAsIntegral().getZExtValue();
            if (e.isNull() || !descend(lead, vector ? Container::Vector : Container::Array, e, extent)) return;
            return member(e, name, std::move(lead), true, out);
        }
        if (isSharedPointer(rd)) {
            // What a pointer in a container holds is reached through the
            // elements, not through the object.
            const QualType p = firstArgument(rd);
            if (!element && !p.isNull())
                if (const CXXRecordDecl* pointee = p->getAsCXXRecordDecl())
                    out.pointers.push_back({name, lead.front().offset, pointee});
            return;
        }
        const Found inner = within(rd);
        const std::string outer = element ? name + "[]" : name;
        for (const HeaderPath& p : inner.paths) {
            HeaderPath q{join(outer, p.path), p.kind, lead};
            q.segments.insert(q.segments.end(), p.segments.begin(), p.segments.end());
            out.paths.push_back(std::move(q));
        }
        if (!element)
            for (const PointerMember& m : inner.pointers)
                out.pointers.push_back({join(name, m.path), lead.front().offset + m.offset, m.pointee});
    }

    const ASTContext& ctx_;
    std::map<const CXXRecordDecl*, Found> done_;
    std::set<const CXXRecordDecl*> open_;
    int cuts_ = 0;
};

// The class a key's result designates: the pointee of a shared pointer, or
// the class returned.
const CXXRecordDecl* resultClass(const Match& m) {
    const auto* f = m.decl ? dyn_cast<FunctionDecl>(m.decl) : nullptr;
    if (!f) return nullptr;
    const CXXRecordDecl* rd = f->getReturnType().getNonReferenceType().getCanonicalType()->getAsCXXRecordDecl();
    if (rd && isSharedPointer(rd)) {
        const QualType p = firstArgument(rd);
        rd = p.isNull() ? nullptr : p->getAsCXXRecordDecl();
    }
    return rd;
}

const CXXRecordDecl* canonical(const CXXRecordDecl* rd) {
    const CXXRecordDecl* d = rd->getDefinition();
    return (d ? d : rd)->getCanonicalDecl();
}

}  // namespace

HeaderMembers findHeaderMembers(const quilix::tables::ClassTable& classes, const std::vector<Match>& matches,
                                const KeepingKeys& keeping) {
    std::map<std::uint32_t, const CXXRecordDecl*> bound;
    std::map<const CXXRecordDecl*, std::string> boundNames;
    for (const Match& m : matches)
        if (m.record)
            if (const quilix::tables::ClassRow* r = classes.find(m.parsed.scope)) {
                bound.emplace(r->id, m.record);
                boundNames.emplace(canonical(m.record), cxxTypeName(r->name));
            }
    HeaderMembers out;
    if (bound.empty()) return out;
    const ASTContext& ctx = bound.begin()->second->getASTContext();
    Finder finder(ctx);
    std::map<std::uint32_t, Found> found;
    for (const auto& [id, rd] : bound)
        if (!isHeaderClass(rd)) found[id] = finder.within(rd);

    // The classes a use checks through a shared pointer to them: the bound
    // classes that hold headers or keep inputs.
    std::set<const CXXRecordDecl*> checked;
    for (const auto& [id, f] : found)
        if (!f.paths.empty()) checked.insert(canonical(bound.at(id)));
    for (const Match& m : matches) {
        if (!m.key) continue;
        if (keeping.byObject.count(m.key->text) && m.record) checked.insert(canonical(m.record));
        if (keeping.byResult.count(m.key->text))
            if (const CXXRecordDecl* rd = resultClass(m)) checked.insert(canonical(rd));
    }
    // A shared pointer to X reaches a checked object where X is one, or a
    // base of one (the object may be of that class).
    const auto reaches = [&](const CXXRecordDecl* x) {
        x = canonical(x);
        if (checked.count(x)) return true;
        const CXXRecordDecl* def = x->getDefinition();
        return def && std::any_of(checked.begin(), checked.end(), [&](const CXXRecordDecl* c) {
                   const CXXRecordDecl* d = c->getDefinition();
                   return d && d->isDerivedFrom(def);
               });
    };
    PrintingPolicy policy(ctx.getLangOpts());
    policy.FullyQualifiedName = true;
    for (auto& [id, f] : found) {
        ClassHeaders c;
        c.paths = std::move(f.paths);
        for (const PointerMember& p : f.pointers) {
            if (!reaches(p.pointee)) continue;
            auto name = boundNames.find(canonical(p.pointee));
            c.held.push_back({p.path, p.offset,
                              name != boundNames.end()
                                  ? name->second
                                  : TypeName::getFullyQualifiedName(ctx.getRecordType(p.pointee), ctx, policy)});
        }
        if (!c.paths.empty() || !c.held.empty()) out[id] = std::move(c);
    }
    return out;
}

}  // namespace bindgen
