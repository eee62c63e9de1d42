// Matching keys to declarations with clang's front end.
#pragma once

#include <string>
#include <vector>

#include "KeyParse.hpp"
#include "KeyTable.hpp"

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
};

struct FrontendInput {
    std::vector<const Key*> keys;        // the keys to match
    std::vector<std::string> includes;   // headers to read
    std::vector<std::string> args;       // compiler arguments
};

// Parses the headers once and matches every key. Throws when the front end
// cannot run at all.
std::vector<Match> matchKeys(const FrontendInput& in);

}  // namespace bindgen
