// The definition document the build produced, read once per test process
// and shared by every test file of the process: the read is what takes the
// time.
#pragma once

#include <fstream>
#include <stdexcept>

#include "defdoc/kv0_reader.hpp"
#include "defdoc/model.hpp"

namespace definition_test {

inline const quilix::defdoc::Document& builtDocument() {
    static const quilix::defdoc::Document* const document = [] {
        std::ifstream in(QX_DOCUMENT_PATH, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " QX_DOCUMENT_PATH);
        return new quilix::defdoc::Document(quilix::defdoc::readDocument(in));
    }();
    return *document;
}

}  // namespace definition_test
