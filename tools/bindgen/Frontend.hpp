// Matching keys to declarations with clang's front end.
#pragma once

#include <string>
#include <vector>

#include "match/KeyParse.hpp"
#include "match/KeyTable.hpp"

namespace clang {
class Decl;
class CXXRecordDecl;
}  // namespace clang

namespace bindgen {

enum class DeclKind { Destructor, Constructor, Method, StaticMethod, Field, StaticField, Function, None };

// What the emitter needs of the one declaration a key names.
struct Match {
    const Key* key = nullptr;
    ParsedKey parsed;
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
    // The front end's declarations, for the definition document written in
    // the same run (valid only while the front end runs).
    const clang::CXXRecordDecl* record = nullptr;  // the key's class
    const clang::Decl* decl = nullptr;             // what the key calls
};

struct FrontendInput {
    std::vector<const Key*> keys;        // the keys to match
    std::vector<std::string> includes;   // headers to read
    std::vector<std::string> args;       // compiler arguments
    // Where to write the definition document from the same front-end run;
    // empty: no document.
    std::string documentPath;
    // The key table in its order, to which the document is tied.
    std::vector<std::string> tableKeys;
};

// Parses the headers once and matches every key. Throws when the front end
// cannot run at all.
std::vector<Match> matchKeys(const FrontendInput& in);

}  // namespace bindgen
