// Helpers of the decomposition, random-number and solver suites: objects
// made through the library's own constructor keys (common/madeobjects.hpp),
// matrix comparison, OpenCV's own errors and child-process runs.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/libtest.hpp"
#include "common/madeobjects.hpp"
#include "common/owned.hpp"
#include "common/prelude.hpp"

namespace solvertest {

using namespace prelude;
using libtest::objectOf;

// Matrices, proxies and criteria made by the library for one test.
using made::Objects;

using checks::sameMat;

// The text of OpenCV's own error for a call made directly.
using checks::opencvError;

using checks::refusedWith;
using checks::survivesInChild;

}  // namespace solvertest
