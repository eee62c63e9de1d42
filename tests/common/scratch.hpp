// A file for a key that writes (a storage, a save, a write): in a fresh
// scratch directory of its own, never a path of the system or of the
// project's sources, removed with everything in it when the file goes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testhost/testhost.hpp"

namespace scratch {

class File {
public:
    // `name` in a new directory, holding `content` where given.
    explicit File(const std::string& name, const std::string& content = "") {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qx_scratch_XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("no scratch directory under " + pattern);
        dir = buffer.data();
        path = dir + "/" + name;
        if (!content.empty()) std::ofstream(path) << content;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // The path as a host string.
    testhost::HArray str() const { return testhost::HArray::str(path); }

    std::string dir, path;
};

}  // namespace scratch
