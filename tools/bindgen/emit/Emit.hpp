// The body of each generated passthrough, over the runtime's interface.
#pragma once

#include <string>
#include <vector>

#include "match/HeaderMembers.hpp"
#include "match/KeyMatcher.hpp"
#include "match/Policies.hpp"
#include "tables/ClassTable.hpp"

namespace bindgen {

// A guard a passthrough calls: its function, and whether it returns an
// after-step for the call's result.
struct GuardCall {
    std::string function;
    bool after = false;
};

// Statements of the passthrough of a matched key (inside its function).
// With `withPolicy` the frame runs under the constant kPolicy defined before.
// Each of `guards` is called with the object and the converted arguments
// after they are converted and before the call; what a guard with an
// after-step returns is kept and handed to ret() with the call.
std::string emitBody(const Match& m, bool withPolicy, const std::vector<GuardCall>& guards = {});
// Statements of a passthrough whose key has a named override.
std::string emitOverride(const std::string& function, bool withPolicy);
// Statements of a host-side array operation of a bound class.
std::string emitClassArray(const std::string& cls, const std::string& op, bool withPolicy);
// Statements of a host-side array operation of a fundamental element type.
std::string emitFundamentalArray(const std::string& type, const std::string& op);
// The ClassInfo specialisations of every class of the table, then, in table
// order, static assertions for each class of `headerMembers` that the
// runtime is told where its matrix headers lie (kx::kLaysOutHeaders) and
// that its layout names each object it holds through a shared pointer that
// a use checks (kx::HoldsThrough).
std::string emitClassInfo(const quilix::tables::ClassTable& classes, const HeaderMembers& headerMembers);
// The table of every header member path and checked shared-pointer member
// of the classes of `headerMembers`, with the byte offsets of their steps,
// for a test to find them in an object (namespace kx::gen, over
// classinfo.hpp).
std::string emitHeaderPaths(const quilix::tables::ClassTable& classes, const HeaderMembers& headerMembers);
// The definition of a passthrough's policy constant `kPolicy` (before its
// frame), or "" for the default policy.
std::string emitPolicy(const kx::Policy& p);

}  // namespace bindgen
