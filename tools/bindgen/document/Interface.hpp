// What every part of the class annotations (ClassAnnotations.hpp) shares:
// the interface the matched keys give (its classes as the keys write them,
// its free functions and their namespaces, the incomplete classes it refers
// to), the class annotations the model's walk made, and the rules of
// declarations that several parts apply.
#pragma once

#include <clang/AST/ASTContext.h>
#include <clang/AST/DeclCXX.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/DocumentView.hpp"
#include "match/KeyMatcher.hpp"

namespace bindgen::annotation {

using Id = DocumentView::Id;

// The namespaces of the standard library and its implementation: nothing in
// them is annotated as a class, scope or enumeration.
bool stdLike(const clang::DeclContext* dc);
// The context a declaration stands in, past linkage specifications and exports.
const clang::DeclContext* enclosing(const clang::DeclContext* dc);
// Private or protected, itself or in a class that is.
bool hiddenAccess(const clang::Decl* d);
// A public copy assignment that is not deleted.
bool assignable(const clang::CXXRecordDecl* def);
// A public destructor that is not deleted.
bool destructible(const clang::CXXRecordDecl* def);
bool isStdRecord(const clang::CXXRecordDecl* rd, llvm::StringRef name);
// A fundamental type as the keys write it; empty for another type. The
// image library's 64-bit integer typedefs keep their "long long" words.
std::string fundamentalName(clang::QualType t);
// Gives `annotation` its integration status; returns the status object.
Id writeStatus(DocumentView& doc, Id annotation, std::string_view definition, bool inInterface);

class Interface {
public:
    // A class annotation the walk made: its class's object, the annotation
    // and the class (canonical); `status` outside the interface.
    struct Record {
        Id object, annotation;
        const clang::CXXRecordDecl* rd;
        std::string status;
    };

    Interface(clang::ASTContext& ctx, DocumentView& doc, const std::vector<Match>& matches,
              const std::vector<std::string>& table);

    clang::ASTContext& ctx() const { return ctx_; }
    clang::SourceManager& sourceManager() const { return ctx_.getSourceManager(); }
    DocumentView& doc() const { return doc_; }
    const std::vector<Match>& matches() const { return matches_; }
    const std::vector<std::string>& table() const { return table_; }

    // The interface's classes (canonical records): those the keys name and
    // the incomplete classes they refer to.
    const std::set<const clang::Decl*>& classes() const { return classes_; }
    bool contains(const clang::Decl* canonical) const { return classes_.count(canonical) > 0; }
    // A class of the interface as its keys write it.
    const std::string& text(const clang::Decl* canonical) const { return text_.at(canonical); }
    const std::map<const clang::Decl*, std::string>& texts() const { return text_; }
    // The C++ name of what encloses a declaration, as the keys write it.
    std::string enclosingText(const clang::DeclContext* dc) const;
    // The constructors, methods and free functions the keys call.
    const std::set<const clang::Decl*>& functions() const { return functions_; }
    // The namespaces that hold a free function of the interface.
    const std::set<const clang::DeclContext*>& functionNamespaces() const { return functionNamespaces_; }

    // A typedef declared directly in a namespace that names a class itself:
    // the first one met may name the class for the host.
    void typedefDeclared(const clang::TypedefNameDecl* td);
    const std::string* typedefName(const clang::Decl* canonical) const;

    // The class annotation of a class or struct of the namespaces cv and
    // cvflann or of the global namespace, with its status.
    void record(Id o, const clang::RecordDecl* rd);
    const std::vector<Record>& records() const { return records_; }
    // The class annotation of a class, or null.
    const Record* recordOf(const clang::Decl* canonical) const;

private:
    void incompleteClasses();
    std::string classStatus(const clang::CXXRecordDecl* rd) const;

    clang::ASTContext& ctx_;
    DocumentView& doc_;
    const std::vector<Match>& matches_;
    const std::vector<std::string>& table_;

    std::set<const clang::Decl*> classes_;
    std::map<const clang::Decl*, std::string> text_;
    std::set<const clang::Decl*> functions_;
    std::set<const clang::DeclContext*> functionNamespaces_;
    std::map<const clang::Decl*, std::string> typedefNames_;
    std::vector<Record> records_;
    std::map<const clang::Decl*, std::size_t> recordIndex_;
};

}  // namespace bindgen::annotation
