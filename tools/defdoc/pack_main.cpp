// qx_defpack ARCHIVE DOCUMENT: packs the manifest, the folder entry and the
// definition document into the definition archive. The archive goes to
// ARCHIVE.tmp and replaces ARCHIVE only once complete, and only if it differs.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "defdoc/files.hpp"
#include "defdoc/manifest.hpp"
#include "defdoc/zip_writer.hpp"

namespace {

// Every entry carries this fixed time, so the same inputs give the same bytes.
const quilix::defdoc::DosDateTime kStamp = quilix::defdoc::DosDateTime::of(2024, 1, 1, 0, 0, 0);

}  // namespace

int main(int argc, char** argv) {
    using namespace quilix::defdoc;
    if (argc != 3) {
        std::cerr << "usage: qx_defpack ARCHIVE DOCUMENT\n";
        return 2;
    }
    const std::string archive = argv[1], temporary = archive + ".tmp", document = argv[2];
    try {
        std::ifstream in(document, std::ios::binary);
        if (!in) throw DefdocError("cannot open " + document);
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            if (!out) throw DefdocError("cannot create " + temporary);
            ZipWriter zip(out, kStamp);
            zip.addFile(kManifestEntry, manifestJson());
            zip.addFolder(kArchiveFolder);
            zip.addFile(kDocumentEntry, in);
            zip.finish();
            out.close();
            if (!out) throw DefdocError("writing " + temporary + " failed");
        }
        // An unchanged archive keeps its time stamp: the library is not linked again.
        replaceIfChanged(temporary, archive);
    } catch (const std::exception& e) {
        std::remove(temporary.c_str());
        std::cerr << "qx_defpack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
