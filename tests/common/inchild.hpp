// Runs a scenario in a child process, which must end normally with no failed
// expectation: the scenario cannot bring the test process down, and what it
// changes in the process (host operations made absent, operations the
// library caches for the life of a process) does not reach other tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define IN_CHILD_PROCESS(body)                                \
    EXPECT_EXIT(                                              \
        {                                                     \
            body;                                             \
            std::exit(::testing::Test::HasFailure() ? 1 : 0); \
        },                                                    \
        ::testing::ExitedWithCode(0), "")
