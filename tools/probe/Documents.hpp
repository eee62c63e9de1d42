// The document mode of the probe: the contents of documents a host hands
// over, a file name given to a load or the text itself given to a storage
// in memory. Seeds written through the library's own keys (Seeds.hpp), each
// changed one way at a time (Mutations.hpp), are stored in the trial's
// scratch directory and read through every reading key of their kind, then
// used once as a user would (Readers.hpp); every seed as written is also
// read by every reader that takes a file (a document from elsewhere), and
// the generated documents (deep nesting, long strings and keys, empty ones)
// by every one of them. Trial n is a fixed case: one document, one reader;
// the seed draws the places of the cuts and of the bytes changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Cases.hpp"
#include "Mutations.hpp"
#include "Readers.hpp"
#include "Seeds.hpp"
#include "Tables.hpp"
#include "Values.hpp"

namespace probe::detail {

// The changes the document mode makes to seed number `index` of a run of
// seed `runSeed`: the seed as written, or each of its mutations; for a seed
// stored compressed, the changes of its compressed bytes, and for another
// the seed stored under a compressed file's name.
std::vector<Mutation> changesOf(const Seed& seed, std::size_t index, std::uint64_t runSeed);

// A seed with one change as a trial stores it: its file's name and bytes,
// and the text a storage on memory reads (the seed as written where the
// change is to the stored bytes or name).
struct StoredDocument {
    std::string file, bytes, text;
};
StoredDocument stored(const Seed& seed, const Mutation& change);

class Documents : public Cases {
public:
    // `readers`: readers.tsv's (readReaders); `known`: the benign inputs of
    // the main methods of what was read.
    Documents(const Tables& t, const Knowledge& known, std::vector<Reader> readers, const std::vector<std::size_t>& probed,
              std::uint64_t seed);

    std::size_t trials() const override { return cases_.size(); }
    std::size_t keys() const override { return keys_; }
    const Key& keyOf(std::size_t n) const override;
    void run(Trial& trial, std::size_t n) const override;
    std::string describe(std::size_t n) const override;
    // A number that counts work (iterations, levels, octaves, layers,
    // thresholds, windows...) edited to a huge value: the document asks
    // for that much work.
    bool countsWork(std::size_t n) const override;

private:
    struct Document {
        std::size_t seed = 0;
        Mutation change;
    };
    struct Case {
        std::size_t document = 0, reader = 0;
    };

    const Tables& t_;
    Values values_;  // benign inputs for the main methods of what was read
    std::vector<Seed> seeds_;
    std::vector<Reader> readers_;
    std::vector<Document> documents_;
    std::vector<Case> cases_;
    std::size_t keys_ = 0;
};

}  // namespace probe::detail
