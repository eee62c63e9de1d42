// Passthrough bodies of the operation-tag and fixed-size matrix keys that the
// uniform binding rules do not cover (listed in bindings/core/matx.overrides).
// The bodies are the shared templates of kx/Matx.hpp; each runs inside
// kx::runPassThrough and tests its own input count.
#pragma once

#include "kx/Matx.hpp"

namespace kx::matx {

using fixedsize::checkDivisors;
using fixedsize::col;
using fixedsize::divide;
using fixedsize::releaseWithElements;
using fixedsize::row;

}  // namespace kx::matx
