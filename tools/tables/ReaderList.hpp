// The list of the keys that read a document (registry/readers.tsv): a row
// per reading key or key pattern, how it reads, and what the document mode
// of the probe gives it to read. The generator gives every reader the text
// check its way of reading needs, the probe reads its documents through each
// one, and the persistence tests hold each load of a file to OpenCV's own.
#pragma once

#include <string>
#include <vector>

#include "tables/TabTable.hpp"

namespace quilix::tables {

// What a reader has the storage parse, which decides the text check before
// its call: a storage on a name or a text, a storage opened again, a file
// named first (a constructor, a static load or conversion), a file named
// after the object a member is called on; none where the reader takes what a
// storage already parsed (a node, a storage) or no storage document at all
// (CSV, a flow file).
enum class Parse { None, Storage, Reopen, FileFirst, FileOf };

// The parse of a row's `how`; throws for a word the list does not use.
Parse parseOf(const std::string& how);

// A row: selector, how, class, documents, whose, reason (the last four are
// the probe's; the list's head says what each holds).
struct ReaderRow {
    TabRow row;
    Selector selector;
    Parse parse;
};

// The rows in file order. Throws, naming the row, where a row lacks a column
// or names a `how` the list does not use.
std::vector<ReaderRow> readReaderList(const TableFile& file);

}  // namespace quilix::tables
