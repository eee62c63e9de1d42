// The keys that read a document as the generator reads their list
// (registry/readers.tsv): the text check each reader's passthrough calls
// first, decided by how it reads, and the tests its group cites.
#pragma once

#include <string>
#include <vector>

#include "emit/Citations.hpp"
#include "match/Tables.hpp"
#include "tables/ReaderList.hpp"

namespace bindgen {

struct ReaderRow {
    Selector selector;
    quilix::tables::Parse parse;
    std::string where;  // file and line
    bool used = false;
    // The tests its group cites (none where it has no text check).
    std::vector<Citation> tests = {};
};

// The text check of a parse, in bindings/core/documents.hpp (kReaderHeader):
// the function its reader's passthrough calls with the converted arguments,
// empty for none.
extern const char* const kReaderHeader;
std::string readerFunction(quilix::tables::Parse p);

// Reads the list. Throws where a row has a text check and its group cites no
// test, or a citation fails (Citations.hpp).
std::vector<ReaderRow> readReaders(const TableFile& file, TestFolder& tests);

}  // namespace bindgen
