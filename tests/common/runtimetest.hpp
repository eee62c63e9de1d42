// Fixture of the suites that link the runtime itself (the runtime and the
// wrapper unit suites): host handles and the runtime's own records must be
// as they were when a test ends.
#pragma once

#include <gtest/gtest.h>

#include "kx/Containers.hpp"
#include "kx/Objects.hpp"
#include "testhost/testhost.hpp"

using testhost::HArray;

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        qdaTestReset();
        guard_.rebase();
        holders_ = kx::liveHolderCount();
        containers_ = kx::liveContainerCount();
        keys_ = kx::kxCppSharedPtrObjQDASet.size() + kx::kxCppSharedPtrConstObjQDASet.size();
        borrowed_ = kx::liveBorrowedCount();
    }
    void TearDown() override {
        EXPECT_EQ(guard_.check(), "");
        EXPECT_EQ(kx::liveHolderCount(), holders_);
        EXPECT_EQ(kx::liveContainerCount(), containers_);
        EXPECT_EQ(kx::kxCppSharedPtrObjQDASet.size() + kx::kxCppSharedPtrConstObjQDASet.size(), keys_);
        EXPECT_EQ(kx::liveBorrowedCount(), borrowed_);
    }

private:
    testhost::LeakGuard guard_;
    std::size_t holders_ = 0, containers_ = 0, keys_ = 0, borrowed_ = 0;
};

// Handles a test makes of its own objects directly, outside any passthrough,
// are recorded the way the runtime records what a passthrough that read no
// object hands out (static objects): for the life of the process. A test's
// object is not static, so its records must go with it, as a passthrough
// drops the records of storage that goes; otherwise a later object at the
// same address (the next test's local, a new heap object) is admitted
// through them. Declared right after the object, so it runs first.
class RecordsGoWith {
public:
    template <typename T>
    explicit RecordsGoWith(const T& object) : first_(&object), bytes_(sizeof(T)) {}
    RecordsGoWith(const RecordsGoWith&) = delete;
    RecordsGoWith& operator=(const RecordsGoWith&) = delete;
    ~RecordsGoWith() {
        kx::detail::beginCall();
        kx::detail::invalidateRange(first_, bytes_);
        kx::detail::endCall();
    }

private:
    const void* first_;
    std::size_t bytes_;
};

// A library-side Array over a new handle to a host array.
inline quilix::data::Array wrap(const HArray& a) { return quilix::data::Array(qdaHostRetain(a.get())); }
// A host array over a library-side result.
inline HArray unwrap(const quilix::data::Array& a) { return HArray::retain(a.handle()); }
