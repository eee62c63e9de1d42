// Passthrough bodies of the fixed-size vector keys that the uniform binding
// rules do not cover (listed in bindings/core/vec.overrides). The bodies are
// the shared templates of kx/Matx.hpp; each runs inside kx::runPassThrough
// and tests its own input count.
#pragma once

#include "kx/Matx.hpp"

namespace kx::vec {

using fixedsize::releaseWithElements;

}  // namespace kx::vec
