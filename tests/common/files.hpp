// A file's bytes, read whole. Through the stream buffer's own copy, which
// the C++ library runs optimised in every build: a character iterator over
// a large file costs a minute in the sanitizer build.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace files {

// The bytes of the file at `path`; none where it cannot be read.
inline std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    return std::move(bytes).str();
}

}  // namespace files
