// The class, base-class, data-member, enumeration and scope annotations of
// the definition document, the build information's lists, the order of the
// interface's items, and the tie of all of them to the key table: one
// annotator over parts of their own for each kind (ClassAnnotations.cpp
// lists them).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/DocumentView.hpp"
#include "match/KeyMatcher.hpp"

namespace clang {
class ASTContext;
class Decl;
class EnumDecl;
class FunctionDecl;
class NamespaceDecl;
class RecordDecl;
class TypedefNameDecl;
class ValueDecl;
}  // namespace clang

namespace bindgen {

class ClassAnnotator {
public:
    using Id = DocumentView::Id;
    ClassAnnotator(clang::ASTContext& ctx, DocumentView& doc, const std::vector<Match>& matches,
                   const std::vector<std::string>& tableKeys);
    ~ClassAnnotator();

    // The classes of the interface: those the key table names, and the
    // incomplete classes the interface refers to.
    bool interfaceClass(const clang::Decl* record) const;

    // Hooks of the model's walk.
    void typedefDeclared(const clang::TypedefNameDecl* td);
    void record(Id o, const clang::RecordDecl* rd);
    void scope(Id record, Id scope, const clang::RecordDecl* rd);
    void namespaceDeclared(Id o, const clang::NamespaceDecl* ns);
    void baseEntry(Id entry, const clang::RecordDecl* owner, const clang::RecordDecl* base, bool direct);
    void member(Id m, const clang::ValueDecl* d, std::size_t position);
    void enumeration(Id o, const clang::EnumDecl* ed);

    // The definition status of a function annotation. In the interface: "PartiallySpecified"
    // where a parameter is a pointer to fundamental data, whose length the
    // host gives through hidden inputs; else empty. Outside it (past the
    // model's OutOfScope and Inaccessible rules): "Unsupported" where some
    // part of the declaration cannot cross, "PartiallySpecified" where
    // some pointer or array argument can be described only in part, and
    // empty where everything could cross and the interface does not offer it.
    // Written at the end, into the function annotation's status object.
    void function(Id status, const clang::FunctionDecl* fd, bool inInterface);

    // After the walk, first: host names, host-side arrays and statuses, and
    // the interface's items in the order of the key table.
    void prepare();
    // Then, for the function annotations: the host names of the interface
    // classes, the classes with host-side arrays, and a function's
    // definition status.
    const std::map<const clang::Decl*, std::string>& hostNames() const;
    const std::set<const clang::Decl*>& needArray() const;
    std::string functionStatus(const clang::FunctionDecl* fd) const;
    // A function outside the interface whose annotation carries the key of
    // one inside it: it is Unsupported.
    void repeatsInterfaceKey(const clang::FunctionDecl* fd);

    // Last: every annotation's content, the build information's
    // lists (`headers`: the compilation's headers, as "include/opencv2/core"
    // or "wrappers/getPtr"), the interface's items in the table's order, and
    // the tie to the key table. Throws on any mismatch.
    void finish(Id buildInfo, const std::vector<std::string>& headers);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bindgen
