// The definition statuses of the function annotations: which parts of a
// declaration can cross, and why a function outside the interface is not
// offered.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "document/Interface.hpp"

namespace bindgen::annotation {

class HostNames;
class Scopes;

class FunctionStatuses {
public:
    // A function annotation's status object the walk made.
    struct Function {
        Id status;
        const clang::FunctionDecl* fd;
        bool inInterface;
    };

    FunctionStatuses(const Interface& in, const Scopes& scopes, const HostNames& names)
        : in_(in), scopes_(scopes), names_(names) {}

    // Hooks of the model's walk.
    void function(Id status, const clang::FunctionDecl* fd, bool inInterface) { functions_.push_back({status, fd, inInterface}); }
    void repeatsInterfaceKey(const clang::FunctionDecl* fd) { repeatingKeys_.insert(fd->getCanonicalDecl()); }

    const std::vector<Function>& functions() const { return functions_; }

    // A function's definition status (see ClassAnnotator::function), once
    // the scopes and host names are settled.
    std::string status(const clang::FunctionDecl* fd, bool inInterface) const;
    // Last: every status the walk met.
    void write() const;

private:
    enum class Form { Whole, Partial, None };
    static Form worst(Form a, Form b);
    Form typeForm(clang::QualType t, bool result) const;
    Form valueForm(clang::QualType t) const;

    const Interface& in_;
    const Scopes& scopes_;
    const HostNames& names_;
    std::vector<Function> functions_;
    // Functions outside the interface whose key is that of one inside it.
    std::set<const clang::Decl*> repeatingKeys_;
};

}  // namespace bindgen::annotation
