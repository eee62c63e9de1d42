// The document mode's readers: every key that reads a document (a storage
// opened on a file or on the text in memory, the learners' loads, the reads
// of a node into an object, the loads of cascades, gradient histograms and
// decompositions, the CSV loader, the optical flow reader), each followed by
// one use of what it read, as a user would: every node read through the
// node keys, a prediction on a small sample of the model's own width, a
// detection on a small image, the object's main methods, its getters.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Seeds.hpp"
#include "Tables.hpp"
#include "Trial.hpp"
#include "Values.hpp"

namespace probe::detail {

struct Reader {
    // A storage on the file, on the text in memory, or opened by its open
    // member; a static load (of `cls`); a constructor that loads; a member
    // that loads a file; a read of a node; a read of a file; a load from a
    // storage; the CSV loader; the optical flow reader.
    enum How { StorageFile, StorageMemory, StorageOpen, StaticLoad, Construct, LoadFile, ReadNode, ReadFile, LoadStorage, Csv, Flow } how;
    std::size_t key = 0;  // the reading key
    std::string cls;      // the class read into or loaded; empty: the seed's own
    bool fileOnly = false;  // takes a file name (so it reads any document)
    // The seeds of its kind it reads: of these kinds, and of any class, of
    // its own class, or of the key's class or one derived from it.
    std::vector<Seed::Kind> documents;
    enum Whose { Any, OwnClass, Derived } whose = Any;
};

// The readers of the registry's list (registry/readers.tsv, at `path`)
// whose keys are served and take their inputs, in table order (a row's keys
// in key order), but the rows of no documents. Throws where a row is dead or
// does not read (README.md says how a row reads).
std::vector<Reader> readReaders(const std::string& path, const std::string& keysPath, const Tables& t);

// The readers of a seed of its kind and class (indices into `all`), and
// those that read any file (for documents of another kind).
std::vector<std::size_t> readersOf(const Tables& t, const std::vector<Reader>& all, const Seed& seed);
std::vector<std::size_t> fileReaders(const std::vector<Reader>& all);

// Reads the document (stored at `path`; `text` is its text, for the
// readers that take it in memory) through `r`, then uses what it read.
void readAndUse(Trial& trial, const Values& values, const Reader& r, const Seed& seed, const std::string& path,
                const std::string& text);

}  // namespace probe::detail
