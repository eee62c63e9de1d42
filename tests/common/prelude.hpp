// The names of the test host and of common/libtest.hpp that the library
// suites use unqualified, written once: a suite's helper namespace (or a
// test file) takes them all with `using namespace prelude;`.
#pragma once

#include "common/libtest.hpp"
#include "common/owned.hpp"

namespace prelude {

using libtest::call;
using libtest::expectError;
using libtest::expectSilent;
using libtest::f64;
using libtest::i64;
using libtest::i64row;
using libtest::lib;
using libtest::nullHandle;
using libtest::one;
using libtest::release;
using testhost::HandleFields;
using testhost::HArray;
using testhost::readContainer;
using testhost::readHandle;

}  // namespace prelude
