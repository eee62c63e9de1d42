// The scope and enumeration annotations: which enumerations and scopes the
// interface offers, and the annotations of every enumeration, class scope
// and namespace the walk met.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "document/Interface.hpp"

namespace bindgen::annotation {

class ClassComments;
class HostNames;

class Scopes {
public:
    // An enumeration annotation the walk made: the enumeration's object,
    // the annotation and its status.
    struct Enum {
        Id object, annotation, status;
        const clang::EnumDecl* ed;
    };

    explicit Scopes(const Interface& in) : in_(in) {}

    // Hooks of the model's walk.
    void scope(Id scope, const clang::RecordDecl* rd);
    void namespaceDeclared(Id o, const clang::NamespaceDecl* ns);
    void enumeration(Id o, const clang::EnumDecl* ed);

    // After the walk: the interface's enumerations, then the scopes that
    // hold what the interface offers.
    void settle();

    const std::vector<Enum>& enums() const { return enums_; }
    bool interfaceEnum(const clang::Decl* canonical) const { return interfaceEnums_.count(canonical) > 0; }
    // Whether a scope directly holds an interface class, enumeration or free function.
    bool holds(const clang::DeclContext* dc) const { return holding_.count(dc) > 0; }

    // Last: the enumeration annotations' contents and the scope annotations.
    void annotateEnums(const HostNames& names, const ClassComments& comments);
    void annotateScopes();

private:
    void enumStatuses();
    void holdingScopes();

    const Interface& in_;
    std::vector<std::pair<Id, const clang::RecordDecl*>> classScopes_;
    std::vector<std::pair<Id, const clang::NamespaceDecl*>> namespaces_;
    std::vector<Enum> enums_;
    std::set<const clang::Decl*> interfaceEnums_;
    std::set<const clang::DeclContext*> holding_;
};

}  // namespace bindgen::annotation
