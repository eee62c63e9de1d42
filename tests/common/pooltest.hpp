// A library suite's fixture whose objects live in a pool (common/made.hpp).
#pragma once

#include <opencv2/core.hpp>

#include "common/libtest.hpp"
#include "common/made.hpp"
#include "common/onethread.hpp"

namespace made {

// OpenCV runs on one thread (common/onethread.hpp), and the pool is released
// before the fixture checks that the host's handles are as it found them.
class PoolTest : public libtest::OneThreadTest {
protected:
    void TearDown() override {
        o.clear();
        LibraryTest::TearDown();
    }
    // The objects the test hands the library.
    Pool o;
};

}  // namespace made
