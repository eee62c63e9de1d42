// The class, base-class, data-member, enumeration and scope annotations of
// the definition document, the build information's lists, the order of the
// interface's items, and the tie of all of them to the key table.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "match/KeyMatcher.hpp"

namespace clang {
class ASTContext;
class Decl;
class EnumDecl;
class FunctionDecl;
class NamespaceDecl;
class RecordDecl;
class SourceLocation;
class TypedefNameDecl;
class ValueDecl;
}  // namespace clang

namespace bindgen {

// The model's object store as the annotations see it: objects by number,
// written in the order of their properties.
class DocumentView {
public:
    using Id = std::uint32_t;
    virtual ~DocumentView() = default;
    virtual Id make(std::string_view type) = 0;
    virtual void text(Id o, std::string_view property, std::string_view value) = 0;
    virtual void flag(Id o, std::string_view property) = 0;
    virtual void integer(Id o, std::string_view property, std::int64_t value) = 0;
    virtual void word(Id o, std::string_view property, std::string_view value) = 0;
    virtual void own(Id o, std::string_view property, Id child) = 0;
    virtual void ref(Id o, std::string_view property, Id target) = 0;

    virtual const std::string& typeName(Id o) const = 0;
    virtual bool has(Id o, std::string_view property) const = 0;
    // The first text of a property, empty if none.
    virtual std::string textOf(Id o, std::string_view property) const = 0;
    // Every text of a property, in order.
    virtual std::vector<std::string> texts(Id o, std::string_view property) const = 0;
    // The objects a property holds, in order.
    virtual std::vector<Id> children(Id o, std::string_view property) const = 0;
    // Puts the objects a property owns in this order (the same objects).
    virtual void reorder(Id o, std::string_view property, const std::vector<Id>& order) = 0;
    // Every object in the order it is written; `leave` after its contents.
    virtual void visit(const std::function<void(Id)>& enter, const std::function<void(Id)>& leave) = 0;
    // The path of the source file a location lies in, as the document lists it.
    virtual std::string filePath(clang::SourceLocation loc) const = 0;
};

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
