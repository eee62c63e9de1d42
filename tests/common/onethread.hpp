// A library suite's fixture that runs OpenCV on one thread: results are the
// library's single-threaded ones, bit for bit, on both sides of a
// comparison, and a child process of the test runs the library's loops
// itself (a forked child has none of the parent's worker threads).
#pragma once

#include <opencv2/core.hpp>

#include "common/libtest.hpp"

namespace libtest {

class OneThreadTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        cv::setNumThreads(1);
    }
};

}  // namespace libtest
