// The documents the document mode starts from, written through the
// library's own keys: storage documents of every kind the storage writes
// (matrices of every depth, plain and base64, scalars, strings, sequences
// and maps, comments; YAML, XML and JSON, compressed too), every learner's
// saved model, the settings of every algorithm that writes any, gradient
// histogram settings, decompositions, matchers, blob detector parameters,
// optical flow files, the cascades of the installed data package (whole, and
// cut to their first stages and written anew in every format), CSV for the
// training data loader, and generated documents (deep nesting, long strings
// and keys, empty and near-empty documents).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "Tables.hpp"

namespace probe::detail {

struct Seed {
    // What reads it: a plain storage document, a learner's model, an
    // algorithm's settings, a cascade, gradient histogram settings, a
    // decomposition, a matcher, blob detector parameters, CSV, an optical
    // flow file, or a generated document (every reader).
    enum Kind { Storage, Model, Settings, Cascade, Hog, Pca, Lda, Matcher, BlobParams, Csv, Flow, Generated } kind = Storage;
    Seed(Kind k, std::string n, std::string f, std::string t)
        : kind(k), name(std::move(n)), file(std::move(f)), text(std::move(t)) {}
    std::string name;  // in one line
    std::string file;  // its name in the trial's scratch directory
    std::string text;  // the document (decompressed where it is stored compressed)
    bool compressed = false;  // stored gzip-compressed (the name ends in .gz)
    bool mutated = true;      // false: read as it is only (large or generated)
    std::string cls;          // the class whose reads take it
    bool topLevel = false;    // reads of a node take the first top-level node (else the root)
    // CSV: the loader's arguments.
    int headerLines = 0, responseStart = -1, responseEnd = -1;
    std::string varTypes;
    char delimiter = ',', missing = '?';
};

// Makes every seed through the library's keys (in this process; the
// library's scratch files go to a directory of its own, removed after).
std::vector<Seed> makeSeeds(const Tables& t);

// gzip bytes of `text`, and the text of gzip bytes (empty where they are
// not whole).
std::string gzipped(const std::string& text);
std::string gunzipped(const std::string& bytes);

}  // namespace probe::detail
