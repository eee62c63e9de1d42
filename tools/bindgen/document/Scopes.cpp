#include "document/Scopes.hpp"

#include <clang/Basic/SourceManager.h>

#include "document/BuiltinNames.hpp"
#include "document/ClassComments.hpp"
#include "document/HostNames.hpp"

namespace bindgen::annotation {

using namespace clang;

namespace {

// The namespaces whose classes, enumerations and functions the interface
// may offer: cv and those nested in it.
bool interfaceNamespace(const NamespaceDecl* ns) {
    const std::string q = ns->getQualifiedNameAsString();
    return q == "cv" || q.rfind("cv::", 0) == 0;
}

}  // namespace

void Scopes::scope(Id scope, const RecordDecl* rd) {
    const auto* crd = dyn_cast<CXXRecordDecl>(rd);
    if (!crd || !in_.recordOf(crd->getCanonicalDecl())) return;
    classScopes_.emplace_back(scope, crd);
}

void Scopes::namespaceDeclared(Id o, const NamespaceDecl* ns) { namespaces_.emplace_back(o, ns); }

void Scopes::enumeration(Id o, const EnumDecl* ed) {
    if (stdLike(ed->getDeclContext())) return;
    DocumentView& doc = in_.doc();
    const Id a = doc.make("kxAnnotation.EnumAnnotation");
    const Id st = doc.make("kxAnnotation.IntegrationStatus");
    doc.own(a, "integrationStatus", st);
    doc.own(o, "Annotations", a);
    enums_.push_back({o, a, st, ed});
}

void Scopes::settle() {
    enumStatuses();
    holdingScopes();
}

// An enumeration is in the interface when it is named, public and declared
// directly in an interface class or in a namespace of cv that holds
// interface classes or free functions; an unnamed one cannot be reached by
// name, a non-public one not at all; the rest lie outside the interface's
// scope.
void Scopes::enumStatuses() {
    std::set<const NamespaceDecl*> offering;
    for (const Decl* d : in_.classes())
        if (auto* ns = dyn_cast<NamespaceDecl>(enclosing(d->getDeclContext()))) offering.insert(ns->getOriginalNamespace());
    for (const DeclContext* dc : in_.functionNamespaces())
        if (auto* ns = dyn_cast<NamespaceDecl>(dc)) offering.insert(ns->getOriginalNamespace());
    for (const Enum& e : enums_) {
        const EnumDecl* ed = e.ed;
        const DeclContext* dc = enclosing(ed->getDeclContext());
        bool inScope = false;
        if (auto* rd = dyn_cast<RecordDecl>(dc)) inScope = in_.contains(rd->getCanonicalDecl());
        else if (auto* ns = dyn_cast<NamespaceDecl>(dc))
            inScope = interfaceNamespace(ns) && offering.count(ns->getOriginalNamespace());
        if (!ed->getName().empty() && !hiddenAccess(ed) && inScope) interfaceEnums_.insert(ed->getCanonicalDecl());
    }
}

void Scopes::holdingScopes() {
    for (const Decl* d : in_.classes()) holding_.insert(enclosing(d->getDeclContext()));
    for (const Decl* d : interfaceEnums_) holding_.insert(enclosing(d->getDeclContext()));
    for (const DeclContext* dc : in_.functionNamespaces()) holding_.insert(dc);
    // Namespaces by their first declaration, as the document merges them.
    std::set<const DeclContext*> more;
    for (const DeclContext* dc : holding_)
        if (auto* ns = dyn_cast<NamespaceDecl>(dc))
            for (const NamespaceDecl* r : ns->getOriginalNamespace()->redecls()) more.insert(r);
    holding_.insert(more.begin(), more.end());
}

void Scopes::annotateEnums(const HostNames& names, const ClassComments& comments) {
    DocumentView& doc = in_.doc();
    SourceManager& sm = in_.sourceManager();
    for (const Enum& e : enums_) {
        const EnumDecl* ed = e.ed;
        const Id a = e.annotation;
        if (interfaceEnum(ed->getCanonicalDecl())) {
            doc.flag(e.status, "inInterface");
            const EnumDecl* def = ed->getDefinition() ? ed->getDefinition() : ed;
            // The underlying type the enumeration type names ("signed int"
            // where the values fit in an int and no base is written), as
            // the keys write it.
            std::string written = "signed int";
            if (const TypeSourceInfo* base = def->getIntegerTypeSourceInfo()) written = fundamentalName(base->getType());
            else if (const std::vector<Id> st = doc.children(e.object, "StorageType"); !st.empty())
                written = doc.textOf(st[0], "Name");
            const std::string storage = written == "signed int" ? "int" : written;
            const std::string in = in_.enclosingText(ed->getDeclContext());
            const std::string qualified = in.empty() ? ed->getName().str() : in + "::" + ed->getName().str();
            const std::string& name = names.enumHostName(ed->getCanonicalDecl());
            doc.text(a, "cppType", "[" + written + "]");
            comments.describe(a, name + "    Representation of C++ enumeration " + qualified + ".", def);
            bool any = false;
            std::vector<std::string> texts;
            for (const EnumConstantDecl* c : def->enumerators()) {
                const ClassComments::Text t = comments.of(c);
                std::string s = t.brief;
                if (!t.rest.empty()) s += (s.empty() ? "" : "\n\n") + t.rest;
                any = any || !s.empty();
                texts.push_back(s);
            }
            if (any)
                for (const std::string& s : texts) doc.text(a, "enumerantDescriptions", s);
            doc.text(a, "kxUnderlyingType", hostNumericType(storage) ? hostNumericType(storage) : "int32");
            doc.text(a, "name", name);
        } else if (ed->getName().empty()) {
            doc.word(e.status, "definitionStatus", "Inaccessible");
            const DeclContext* dc = enclosing(ed->getDeclContext());
            std::string in = in_.enclosingText(dc);
            doc.text(e.status, "statusDescription", "QUILIX:CPP:UnnamedScope_link");
            doc.text(e.status, "statusDescription", in.empty() ? "#unnamed#" : in + "::#unnamed#");
            const SourceLocation loc = sm.getExpansionLoc(ed->getLocation());
            const std::string path = doc.filePath(ed->getLocation());
            const std::string file = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
            doc.text(e.status, "statusDescription", file);
            doc.text(e.status, "statusDescription", std::to_string(sm.getExpansionLineNumber(loc)));
            doc.text(e.status, "statusDescription", path);
        } else if (hiddenAccess(ed)) {
            doc.word(e.status, "definitionStatus", "Inaccessible");
        } else {
            doc.word(e.status, "definitionStatus", "OutOfScope");
        }
    }
}

// A class scope is in the interface when it holds an interface class or
// enumeration; the scope of another interface class carries an empty
// status, that of a class outside the interface its class's status. A
// namespace is in the interface when it holds an interface class,
// enumeration or free function; another top-level namespace than cv and
// cvflann is not supported, and the others carry an empty status.
void Scopes::annotateScopes() {
    DocumentView& doc = in_.doc();
    for (const auto& [scope, rdIn] : classScopes_) {
        const Id a = doc.make("kxAnnotation.ScopeAnnotation");
        const auto* rd = cast<CXXRecordDecl>(rdIn->getCanonicalDecl());
        if (in_.contains(rd)) {
            const Id st = writeStatus(doc, a, "", false);
            bool holds = false;
            for (const DeclContext* dc : holding_)
                if (auto* h = dyn_cast<RecordDecl>(dc); h && h->getCanonicalDecl() == rd) holds = true;
            if (holds) doc.flag(st, "inInterface");
        } else {
            // The scope of a class outside the interface follows its
            // class's status, except that a system header's class leaves
            // its scope's status empty.
            const std::string& st = in_.recordOf(rd)->status;
            writeStatus(doc, a, st == "OutOfScope" ? "" : st, false);
        }
        doc.own(scope, "Annotations", a);
    }
    for (const auto& [o, ns] : namespaces_) {
        if (stdLike(ns)) continue;
        const Id a = doc.make("kxAnnotation.ScopeAnnotation");
        bool holds = false;
        for (const DeclContext* dc : holding_)
            if (auto* h = dyn_cast<NamespaceDecl>(dc); h && h->getOriginalNamespace() == ns->getOriginalNamespace())
                holds = true;
        const DeclContext* parent = enclosing(ns->getParent());
        const bool topLevel = isa<TranslationUnitDecl>(parent);
        if (holds) writeStatus(doc, a, "", true);
        else if (topLevel && ns->getName() != "cv" && ns->getName() != "cvflann") writeStatus(doc, a, "Unsupported", false);
        else writeStatus(doc, a, "", false);
        doc.own(o, "Annotations", a);
    }
}

}  // namespace bindgen::annotation
