// Write-if-changed for the build's large products.
#pragma once

#include <string>

namespace quilix::defdoc {

// Moves `temporary` over `path` when their contents differ; otherwise removes
// `temporary` and leaves `path`, and its time stamp, untouched, so that what
// depends on it is not rebuilt. Returns whether `path` changed. Compares in
// chunks: neither file is held in memory.
bool replaceIfChanged(const std::string& temporary, const std::string& path);

}  // namespace quilix::defdoc
