// The host names of the interface's classes and enumerations, the classes
// with host-side arrays and their operations, the written forms of types
// that name them, and the build information's lists.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/Interface.hpp"

namespace bindgen::annotation {

class Scopes;

class HostNames {
public:
    HostNames(const Interface& in, const Scopes& scopes) : in_(in), scopes_(scopes) {}

    // After the walk, once the scopes are settled: the host names of the
    // interface classes and enumerations, and which classes have host-side
    // arrays.
    void name();
    void arrays();

    const std::map<const clang::Decl*, std::string>& classNames() const { return classNames_; }
    const std::string& classHostName(const clang::Decl* canonical) const { return classNames_.at(canonical); }
    const std::string& enumHostName(const clang::Decl* canonical) const { return enumNames_.at(canonical); }
    const std::set<const clang::Decl*>& withArrays() const { return withArrays_; }
    bool hasArray(const clang::Decl* canonical) const { return withArrays_.count(canonical) > 0; }
    // The operations of a class's host-side array, in the key table's order.
    const std::vector<std::string>& arrayOps(const clang::Decl* canonical) const { return arrayOps_.at(canonical); }

    // A type in the keys' bracket notation, without qualifier word; empty
    // where the interface has no written form for it.
    std::string keyType(clang::QualType t, bool outer = true) const;
    // The host-side array of elements of this type; empty where there is none.
    std::string arrayOfElement(clang::QualType e) const;
    // The host type of a number, Boolean, string, interface enumeration or
    // class; empty for another type.
    std::string hostTypeOf(clang::QualType t) const;

    // Last: the build information's lists (`classOrder`: the class
    // annotations with host-side arrays in the key table's order), then the
    // check that every host name is formed by its rule, given once, and
    // borne by what refers to it.
    void buildInformation(Id build, const std::vector<Id>& classOrder, const std::vector<std::string>& headers) const;
    void checkNames(Id build) const;

private:
    void nameClasses();
    void nameEnums();
    std::string enclosingHostName(const clang::DeclContext* dc) const;
    const clang::CXXRecordDecl* arrayCause(clang::QualType t) const;

    const Interface& in_;
    const Scopes& scopes_;
    std::map<const clang::Decl*, std::string> classNames_, enumNames_;
    std::set<const clang::Decl*> withArrays_;
    std::map<const clang::Decl*, std::vector<std::string>> arrayOps_;
};

}  // namespace bindgen::annotation
