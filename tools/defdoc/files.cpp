/*
 * Compares a freshly written file with its target chunk by chunk and renames it into place only on
 * a difference.
 */
#include "defdoc/files.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "defdoc/error.hpp"

namespace quilix::defdoc {

namespace {

bool sameContents(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    // A target that does not exist yet counts as different, so the first build takes the rename
    // path.
    if (!x || !y) return false;
    std::vector<char> bx(1 << 20), by(1 << 20);
    for (;;) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        const std::streamsize n = x.gcount();
        if (n != y.gcount() || std::memcmp(bx.data(), by.data(), static_cast<std::size_t>(n)) != 0) return false;
        // Two empty reads mean equality only at end of file; a read error counts as different.
        if (n == 0) return x.eof() && y.eof();
    }
}

}  // namespace

bool replaceIfChanged(const std::string& temporary, const std::string& path) {
    if (sameContents(temporary, path)) {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throw DefdocError("cannot rename " + temporary);
    return true;
}

}  // namespace quilix::defdoc
