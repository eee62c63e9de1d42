// qx_defdoc_write OUTPUT: writes the definition document. The text goes to
// OUTPUT.tmp and is renamed into place only once complete and verified.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "defdoc/first_document.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qx_defdoc_write OUTPUT\n";
        return 2;
    }
    const std::string output = argv[1], temporary = output + ".tmp";
    try {
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out) throw quilix::defdoc::DefdocError("cannot create " + temporary);
            quilix::defdoc::Kv0Writer w(out);
            quilix::defdoc::writeFirstDocument(w);
            // Closing here flushes the buffered text while the stream can still be tested. The
            // destructor would swallow a late write error, and a truncated file would then be
            // renamed into place.
            out.close();
            if (!out) throw quilix::defdoc::DefdocError("writing " + temporary + " failed");
        }
        if (std::rename(temporary.c_str(), output.c_str()) != 0)
            throw quilix::defdoc::DefdocError("cannot rename " + temporary);
    } catch (const std::exception& e) {
        // The failure may have come before the temporary file existed, so the result of remove is
        // ignored and the message stays that of the original error.
        std::remove(temporary.c_str());
        std::cerr << "qx_defdoc_write: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
