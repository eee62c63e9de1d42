// Fixture of the wrapper unit suites: host handles, holders and containers
// must be as they were when a test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kx/Containers.hpp"
#include "kx/Objects.hpp"
#include "testhost/testhost.hpp"

using testhost::HArray;

class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdaTestReset();
        guard_.rebase();
        holders_ = kx::liveHolderCount();
        containers_ = kx::liveContainerCount();
        keys_ = kx::kxCppSharedPtrObjQDASet.size() + kx::kxCppSharedPtrConstObjQDASet.size();
    }
    void TearDown() override {
        EXPECT_EQ(guard_.check(), "");
        EXPECT_EQ(kx::liveHolderCount(), holders_);
        EXPECT_EQ(kx::liveContainerCount(), containers_);
        EXPECT_EQ(kx::kxCppSharedPtrObjQDASet.size() + kx::kxCppSharedPtrConstObjQDASet.size(), keys_);
    }

private:
    testhost::LeakGuard guard_;
    std::size_t holders_ = 0, containers_ = 0, keys_ = 0;
};

// A library-side Array over a new handle to a host array.
inline quilix::data::Array wrap(const HArray& a) { return quilix::data::Array(qdaHostRetain(a.get())); }
// A host array over a library-side result.
inline HArray unwrap(const quilix::data::Array& a) { return HArray::retain(a.handle()); }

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
