// A library suite's fixture whose objects live in a pool (common/made.hpp).
#pragma once

#include <opencv2/core.hpp>

#include "common/libtest.hpp"
#include "common/made.hpp"

namespace made {

// OpenCV runs on one thread (results bit for bit as a direct call gives
// them), and the pool is released before the fixture checks that the host's
// handles are as it found them.
class PoolTest : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        cv::setNumThreads(1);
    }
    void TearDown() override {
        o.clear();
        LibraryTest::TearDown();
    }
    // The objects the test hands the library.
    Pool o;
};

}  // namespace made
