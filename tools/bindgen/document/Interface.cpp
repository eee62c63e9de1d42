/*
 * Derives the interface from the matched keys and answers what the class annotations ask about it.
 * The constructor gathers the classes, their spellings and the functions, then adds the incomplete
 * classes these refer to, so the class set is complete before record() can consult it for a
 * status. typedefDeclared() and record() then take in typedefs and classes one at a time. The
 * lookup tables are keyed by canonical declaration, so callers must pass that form.
 */
#include "document/Interface.hpp"

#include <clang/AST/DeclTemplate.h>
#include <clang/Basic/SourceManager.h>

#include <functional>
#include <stdexcept>

#include "document/BuiltinNames.hpp"

namespace bindgen::annotation {

using namespace clang;

namespace {

// The incomplete classes the interface refers to. The rule that finds them
// runs on the headers; this list makes a change of its outcome fail the
// build, so that it is seen.
const std::set<std::string> kIncompleteInterfaceClasses = {
    "CvHaarClassifierCascade", "cv::FileStorage::Impl", "cv::cuda::Event::Impl", "cv::cuda::Stream::Impl",
    "cv::ogl::Buffer"};

}  // namespace

bool stdLike(const DeclContext* dc) {
    for (; dc; dc = dc->getParent())
        if (auto* ns = dyn_cast<NamespaceDecl>(dc)) {
            if (ns->isStdNamespace()) return true;
            const DeclContext* p = ns->getParent();
            while (p && isa<LinkageSpecDecl>(p)) p = p->getParent();
            // The name counts only for an outermost namespace, linkage blocks aside: a namespace
            // std nested in another library's namespace does not match here.
            if (p && isa<TranslationUnitDecl>(p) &&
                (ns->getName() == "std" || ns->getName() == "__gnu_cxx" || ns->getName() == "__gnu_debug" ||
                 ns->getName() == "__pstl"))
                return true;
        }
    return false;
}

const DeclContext* enclosing(const DeclContext* dc) {
    while (dc && (isa<LinkageSpecDecl>(dc) || isa<ExportDecl>(dc))) dc = dc->getParent();
    return dc;
}

bool hiddenAccess(const Decl* d) {
    // Climbs from the declaration through its enclosing classes and stops at the first context
    // that is not one. A public struct inside a private nested class is therefore hidden too.
    for (; d; d = dyn_cast<Decl>(d->getDeclContext())) {
        if (d->getAccess() == AS_private || d->getAccess() == AS_protected) return true;
        if (!isa<RecordDecl>(d->getDeclContext())) break;
    }
    return false;
}

bool assignable(const CXXRecordDecl* def) {
    for (const CXXMethodDecl* m : def->methods())
        if (m->isCopyAssignmentOperator() && m->getAccess() == AS_public && !m->isDeleted()) return true;
    return false;
}

bool destructible(const CXXRecordDecl* def) {
    const CXXDestructorDecl* d = def->getDestructor();
    // Without a declared destructor the answer comes from the implicit one still to be declared:
    // it counts unless the compiler would define it as deleted.
    if (!d) return !def->needsImplicitDestructor() || !def->defaultedDestructorIsDeleted();
    return d->getAccess() == AS_public && !d->isDeleted();
}

bool isStdRecord(const CXXRecordDecl* rd, llvm::StringRef name) {
    return rd && rd->getName() == name && rd->isInStdNamespace();
}

std::string fundamentalName(QualType t) {
    // Peels one typedef at a time and tests each name on the way, because the canonical type no
    // longer tells which name was written. For a typedef T of int64, T does not match, its
    // underlying int64 does, and the result is "long long".
    for (QualType s = t; !s.isNull();) {
        if (auto* tt = s->getAs<TypedefType>()) {
            const std::string n = tt->getDecl()->getName().str();
            if (n == "int64" || n == "int64_t") return "long long";
            if (n == "uint64" || n == "uint64_t") return "unsigned long long";
            s = tt->getDecl()->getUnderlyingType();
            continue;
        }
        break;
    }
    const auto* bt = t.getCanonicalType()->getAs<BuiltinType>();
    if (!bt) return {};
    // The class keys have no word for these builtins.
    switch (bt->getKind()) {
        case BuiltinType::Void:
        case BuiltinType::LongDouble:
        case BuiltinType::WChar_S:
        case BuiltinType::WChar_U:
        case BuiltinType::Char16:
        case BuiltinType::Char32:
        case BuiltinType::NullPtr: return {};
        default: break;
    }
    const char* n = builtinName(bt);
    // A builtin without a name gives the empty string, the same answer as a type that is not
    // fundamental.
    return n ? n : std::string();
}

Id writeStatus(DocumentView& doc, Id annotation, std::string_view definition, bool inInterface) {
    const Id st = doc.make("kxAnnotation.IntegrationStatus");
    if (!definition.empty()) doc.word(st, "definitionStatus", definition);
    if (inInterface) doc.flag(st, "inInterface");
    doc.own(annotation, "integrationStatus", st);
    return st;
}

// The matches and the table are held by reference, so both must outlive this object.
Interface::Interface(ASTContext& ctx, DocumentView& doc, const std::vector<Match>& matches,
                     const std::vector<std::string>& table)
    : ctx_(ctx), doc_(doc), matches_(matches), table_(table) {
    for (const Match& x : matches) {
        if (!x.matched) continue;
        if (x.record) {
            classes_.insert(x.record->getCanonicalDecl());
            // When several keys name one class, the spelling of the first match stays, since
            // emplace does not overwrite.
            text_.emplace(x.record->getCanonicalDecl(), x.parsed.scope);
        }
        const Family f = x.key->family;
        if (x.decl && (f == Family::A || f == Family::MF || f == Family::F)) {
            functions_.insert(x.decl->getCanonicalDecl());
            if (f == Family::F) functionNamespaces_.insert(enclosing(x.decl->getDeclContext()));
        }
    }
    // A model built without keys (of a header alone) has no interface.
    if (!matches.empty()) incompleteClasses();
}

// An incomplete class belongs to the interface when a constructor, method
// or function of the interface names it in a parameter or result, when it
// is a template argument of an interface class, or when it is a public
// nested class of one.
void Interface::incompleteClasses() {
    // Kept apart from classes_ until both loops are done, so the loop over classes_ does not grow
    // the set it walks.
    std::set<const CXXRecordDecl*> found;
    std::function<void(QualType)> visitType = [&](QualType t) {
        if (t.isNull()) return;
        // Pointers and references are stripped at every level, then template arguments are visited
        // in turn: for const Ptr<Impl>&, the reference goes, Ptr<Impl> is examined, and its
        // argument Impl is reached by the recursive call.
        t = t.getCanonicalType();
        while (t->isPointerType() || t->isReferenceType()) t = t->getPointeeType().getCanonicalType();
        const auto* rd = t->getAsCXXRecordDecl();
        if (!rd) return;
        // Standard-library instances the headers name but never use stay unannotated.
        if (!rd->hasDefinition() && !stdLike(rd->getDeclContext()))
            found.insert(cast<CXXRecordDecl>(rd->getCanonicalDecl()));
        if (auto* spec = dyn_cast<ClassTemplateSpecializationDecl>(rd))
            for (const TemplateArgument& a : spec->getTemplateArgs().asArray())
                if (a.getKind() == TemplateArgument::Type) visitType(a.getAsType());
    };
    for (const Match& m : matches_) {
        if (!m.matched || !m.decl) continue;
        if (auto* fd = dyn_cast<FunctionDecl>(m.decl)) {
            for (const ParmVarDecl* p : fd->parameters()) visitType(p->getType());
            visitType(fd->getReturnType());
        }
    }
    for (const Decl* d : classes_) {
        const auto* rd = cast<CXXRecordDecl>(d);
        // Visiting the class's own type reaches its template arguments, and also the class itself
        // if it has no definition.
        visitType(ctx_.getRecordType(rd));
        if (const CXXRecordDecl* def = rd->getDefinition())
            for (const Decl* n : def->decls())
                if (auto* nested = dyn_cast<CXXRecordDecl>(n);
                    nested && !nested->isInjectedClassName() && n->getAccess() == AS_public && !nested->hasDefinition())
                    found.insert(cast<CXXRecordDecl>(nested->getCanonicalDecl()));
    }
    std::set<std::string> names;
    for (const CXXRecordDecl* rd : found) {
        names.insert(rd->getQualifiedNameAsString());
        // A class that a key already names is unaffected here: the insert changes nothing and its
        // text remains the key's.
        classes_.insert(rd);
        text_.emplace(rd, rd->getQualifiedNameAsString());
    }
    // Both directions count: a new incomplete class and one that has disappeared each stop the
    // run. The message lists the names found, in sorted order.
    if (names != kIncompleteInterfaceClasses) {
        std::string got;
        for (const std::string& n : names) got += " " + n;
        throw std::runtime_error("the incomplete classes of the interface are not the expected five:" + got);
    }
}

std::string Interface::enclosingText(const DeclContext* dc) const {
    dc = enclosing(dc);
    if (auto* rd = dyn_cast<RecordDecl>(dc)) {
        // The key's spelling is preferred; the qualified name serves classes that have no text.
        auto it = text_.find(rd->getCanonicalDecl());
        return it == text_.end() ? rd->getQualifiedNameAsString() : it->second;
    }
    if (auto* ns = dyn_cast<NamespaceDecl>(dc)) return ns->getQualifiedNameAsString();
    return "";
}

// Only a typedef of the class itself, not through another typedef.
void Interface::typedefDeclared(const TypedefNameDecl* td) {
    const DeclContext* dc = td->getDeclContext();
    while (isa<LinkageSpecDecl>(dc)) dc = dc->getParent();
    if (!dc->isFileContext()) return;
    QualType u = td->getUnderlyingType();
    // Strips the written form, such as "struct X", down to the type it names. A qualifier at any
    // step rejects the typedef, so one for const X gives X no name.
    while (auto* e = dyn_cast<ElaboratedType>(u.getTypePtr())) {
        if (u.hasLocalQualifiers()) return;
        u = e->getNamedType();
    }
    if (u.hasLocalQualifiers()) return;
    const RecordDecl* rd = nullptr;
    if (auto* rt = dyn_cast<RecordType>(u.getTypePtr())) rd = rt->getDecl();
    else if (auto* ts = dyn_cast<TemplateSpecializationType>(u.getTypePtr()); ts && !ts->isTypeAlias())
        rd = ts->getAsCXXRecordDecl();
    // The first typedef stays. With "typedef Size_<int> Size2i; typedef Size2i Size;" the class
    // gets Size2i, and the second declaration finds no record type to name.
    if (rd) typedefNames_.emplace(rd->getCanonicalDecl(), td->getName().str());
}

const std::string* Interface::typedefName(const Decl* canonical) const {
    auto it = typedefNames_.find(canonical);
    return it == typedefNames_.end() ? nullptr : &it->second;
}

// Those of the standard library and of other libraries' namespaces carry none.
void Interface::record(Id o, const RecordDecl* rdIn) {
    const auto* rd = dyn_cast<CXXRecordDecl>(rdIn);
    if (!rd || rd->isUnion()) return;
    const NamespaceDecl* outermost = nullptr;
    // Runs to the top without stopping, so the last namespace assigned is the outermost: cv for
    // cv::ogl::Buffer. A class of the global namespace leaves it null and passes the next test.
    for (const DeclContext* dc = rd->getDeclContext(); dc; dc = dc->getParent())
        if (auto* ns = dyn_cast<NamespaceDecl>(dc)) outermost = ns;
    if (outermost && outermost->getName() != "cv" && outermost->getName() != "cvflann") return;
    rd = cast<CXXRecordDecl>(rd->getCanonicalDecl());
    // Redeclarations share a canonical declaration, so a class met again gets no second
    // annotation.
    if (recordIndex_.count(rd)) return;
    Record r{o, doc_.make("kxAnnotation.ClassAnnotation"), rd, {}};
    const bool in = contains(rd);
    if (!in) r.status = classStatus(rd);
    writeStatus(doc_, r.annotation, r.status, in);
    doc_.own(o, "Annotations", r.annotation);
    // The index is taken before the push, which makes it the position of the record about to be
    // added.
    recordIndex_.emplace(rd, records_.size());
    records_.push_back(std::move(r));
}

const Interface::Record* Interface::recordOf(const Decl* canonical) const {
    auto it = recordIndex_.find(canonical);
    // Points into a vector, so the result must not be kept across a later record() call that adds
    // a class.
    return it == recordIndex_.end() ? nullptr : &records_[it->second];
}

// Why a class outside the interface is: it cannot be reached (not public,
// or in a class that is not), it comes from a system header (the C
// library's structs), or the interface does not offer it.
std::string Interface::classStatus(const CXXRecordDecl* rd) const {
    // Access is tested first, so a private class in a system header is "Inaccessible", not
    // "OutOfScope".
    if (hiddenAccess(rd)) return "Inaccessible";
    if (rd->getLocation().isValid() && sourceManager().isInSystemHeader(rd->getLocation())) return "OutOfScope";
    return "Unsupported";
}

}  // namespace bindgen::annotation
