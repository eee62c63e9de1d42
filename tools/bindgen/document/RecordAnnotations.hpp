// The class, base-class and data-member annotations of the interface's
// classes, and their tie to the destructor and data-member keys.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/Interface.hpp"

namespace bindgen::annotation {

class ClassComments;
class HostNames;

class RecordAnnotations {
public:
    // A data-member annotation the walk made: the member's object, the
    // annotation, its status, and the member's position in its class.
    struct Member {
        Id object, annotation, status;
        const clang::ValueDecl* d;
        std::size_t position;
    };

    RecordAnnotations(const Interface& in, const HostNames& names, const ClassComments& comments)
        : in_(in), names_(names), comments_(comments) {}

    // Hooks of the model's walk.
    void baseEntry(Id entry, const clang::RecordDecl* owner, const clang::RecordDecl* base, bool direct);
    void member(Id m, const clang::ValueDecl* d, std::size_t position);

    const std::vector<Member>& members() const { return members_; }

    // Last: the annotations' contents. Throws where the destructor or
    // data-member keys they give are not the key table's.
    void annotateClasses();
    void annotateMembers();
    void annotateBases();

private:
    // How a data member crosses.
    struct Form {
        bool supported = false, partial = false, inInterface = false;
        std::string cppType, kxType, storage, shape;
        std::vector<std::string> validTypes;
        bool isConstData = false;
        std::int64_t fixed = -1;
        std::vector<std::string> lengths;  // variable dimensions, by data member
    };
    Form memberForm(const clang::ValueDecl* d) const;
    Form fixedArrayForm(const clang::ConstantArrayType* a) const;
    Form pointerForm(const clang::ValueDecl* d, clang::QualType t, clang::QualType p) const;
    Form fundamentalPointerForm(const clang::ValueDecl* d, clang::QualType p, const std::string& e,
                                const std::string& word) const;
    Form vectorForm(const clang::CXXRecordDecl* rd, clang::QualType c) const;
    Form byValueForm(clang::QualType t) const;
    const Form& memberFormCached(const clang::ValueDecl* d);
    bool settable(const clang::ValueDecl* d, const Form& f, const std::set<std::string>& lengths) const;
    void annotateMember(const Member& m, std::set<std::string>& derivedGet, std::set<std::string>& derivedSet);

    struct Base {
        Id entry;
        const clang::Decl *owner, *base;
        bool direct;
    };

    const Interface& in_;
    const HostNames& names_;
    const ClassComments& comments_;
    std::vector<Base> bases_;
    std::vector<Member> members_;
    std::map<const clang::ValueDecl*, Form> formCache_;
};

}  // namespace bindgen::annotation
