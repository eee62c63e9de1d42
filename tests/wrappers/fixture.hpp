// Fixture of the wrapper unit suites: host handles, holders, containers and
// borrowed records must be as they were when a test ends (the runtime
// suite's fixture), and what a library-side call throws.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/runtimetest.hpp"
#include "kx/Containers.hpp"
#include "kx/Objects.hpp"
#include "testhost/testhost.hpp"

// The runtime's own fixture checks what these suites must leave as found.
using WrapperTest = RuntimeTest;

// What a library-side call reports when it throws a runtime refusal.
template <typename F>
std::string refusal(F&& f) {
    try {
        f();
    } catch (const kx::kxCppInterfaceException& e) {
        return e.what();
    }
    return "";
}
template <typename F>
std::string hostError(F&& f) {
    try {
        f();
    } catch (const quilix::Exception& e) {
        return e.what();
    }
    return "";
}
