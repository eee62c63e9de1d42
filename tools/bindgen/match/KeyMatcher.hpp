// Matching keys to the declarations of the headers: the source the front end
// reads for them, and the one declaration each key names in what it read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "match/Tables.hpp"

namespace clang {
class ASTContext;
class CompilerInstance;
class Decl;
class CXXRecordDecl;
}  // namespace clang

namespace bindgen {

enum class DeclKind { Destructor, Constructor, Method, StaticMethod, Field, StaticField, Function, None };

// What the emitter needs of the one declaration a key names.
struct Match {
    const Key* key = nullptr;
    KeyParts parsed;
    bool matched = false;
    std::string reason;           // why not, when not matched
    std::string rule;             // the relaxation that matched, if any
    DeclKind kind = DeclKind::None;
    std::string callee;           // method, member or qualified function name
    std::string templateArgs;     // "<...>" for an instance of a function template
    int required = 0;             // parameters without a default
    int total = 0;                // parameters the key lists
    bool constResult = false;     // the key's result is "Const" by value
    bool declReturnsReference = false;  // the declaration returns a reference
    bool constMethod = false;     // a method declared const, which writes nothing through its object's headers
    // The front end's declarations, for the definition document written in
    // the same run (valid only while the front end runs).
    const clang::CXXRecordDecl* record = nullptr;  // the key's class
    const clang::Decl* decl = nullptr;             // what the key calls
};

// The source names every class and element type of the keys through a
// typedef, so that the front end resolves the written forms.
struct SourceNames {
    std::map<std::string, std::string> classTypedef;    // class C++ text -> typedef name
    std::map<std::string, std::string> elementTypedef;  // declared C++ type -> typedef name
};

class KeyMatcher {
public:
    // `keys`: the keys to match, `includes`: the headers that declare what
    // they name.
    KeyMatcher(std::vector<const Key*> keys, const std::vector<std::string>& includes);

    // The translation unit for the front end to read.
    const std::string& source() const { return source_; }

    // Every key's match, in the order given, in what the front end read of
    // source(). Throws where the source's own names are missing.
    std::vector<Match> match(clang::CompilerInstance& ci, clang::ASTContext& ctx) const;

private:
    std::vector<const Key*> keys_;
    std::vector<KeyParts> parsed_;
    SourceNames names_;
    std::string source_;
};

}  // namespace bindgen
