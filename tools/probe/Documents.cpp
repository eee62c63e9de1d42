#include "Documents.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <unistd.h>
#include <utility>

namespace probe::detail {
namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<Mutation> changesOf(const Seed& seed, std::size_t index, std::uint64_t runSeed) {
    std::vector<Mutation> changes{{Mutation::None, 0, 0, "", "as written"}};
    if (seed.mutated) changes = mutationsOf(seed.text, runSeed ^ (0x9e3779b97f4a7c15ULL * (index + 1)));
    if (seed.compressed) {
        const std::vector<Mutation> more = compressedMutations(gzipped(seed.text).size(), runSeed + index);
        changes.insert(changes.end(), more.begin(), more.end());
    } else if (seed.mutated) {
        changes.push_back({Mutation::Rename, 0, 0, "", "stored under a compressed file's name"});
    }
    return changes;
}

StoredDocument stored(const Seed& seed, const Mutation& change) {
    StoredDocument d{seed.file, "", applied(seed.text, change)};
    d.bytes = d.text;
    if (seed.compressed) {
        d.bytes = gzipped(d.text);
        if (change.kind == Mutation::ReplaceCompressed)
            d.bytes = applied(d.bytes, {Mutation::Replace, change.at, change.length, change.with, ""});
        if (change.kind == Mutation::Rename && endsWith(d.file, ".gz")) d.file.resize(d.file.size() - 3);
    } else if (change.kind == Mutation::Rename) {
        d.file += ".gz";
    }
    return d;
}

Documents::Documents(const Tables& t, const Knowledge& known, std::vector<Reader> readers, const std::vector<std::size_t>& probed,
                     std::uint64_t seed)
    : t_(t), values_(t, known, {}), seeds_(makeSeeds(t)), readers_(std::move(readers)) {
    const std::set<std::size_t> wanted(probed.begin(), probed.end());
    const std::vector<std::size_t> anyFile = fileReaders(readers_);
    std::set<std::size_t> keys;
    for (std::size_t s = 0; s < seeds_.size(); ++s) {
        const Seed& sd = seeds_[s];
        const std::vector<std::size_t> own = readersOf(t, readers_, sd);
        for (const Mutation& m : changesOf(sd, s, seed)) {
            const std::size_t d = documents_.size();
            documents_.push_back({s, m});
            // The document as written is also read by every reader of a file.
            std::vector<std::size_t> readers = own;
            if (m.kind == Mutation::None)
                for (std::size_t r : anyFile)
                    if (std::find(readers.begin(), readers.end(), r) == readers.end()) readers.push_back(r);
            for (std::size_t r : readers) {
                if (!wanted.count(readers_[r].key)) continue;
                // A change of the stored bytes or name leaves the text in memory as written.
                if (m.kind != Mutation::None && m.kind != Mutation::Replace && !readers_[r].fileOnly) continue;
                cases_.push_back({d, r});
                keys.insert(readers_[r].key);
            }
        }
    }
    keys_ = keys.size();
}

const Key& Documents::keyOf(std::size_t n) const { return t_.keys[readers_[cases_.at(n).reader].key]; }

std::string Documents::describe(std::size_t n) const {
    const Case& c = cases_.at(n);
    const Document& d = documents_[c.document];
    const Reader& r = readers_[c.reader];
    const Seed& s = seeds_[d.seed];
    static const char* const kHow[] = {"a storage on the file", "a storage on the text in memory", "a storage opened on the file",
                                       "the static load",      "the constructor",                "the load of a new object",
                                       "the read of the node", "the read of the file",            "the load from a storage",
                                       "the CSV loader",       "the flow reader"};
    return s.name + ", " + d.change.what + "; " + kHow[r.how] + (r.cls.empty() || r.cls == s.cls || r.cls == "cv::FileStorage" ? "" : " (" + r.cls + ")");
}

bool Documents::countsWork(std::size_t n) const {
    const Mutation& m = documents_[cases_.at(n).document].change;
    if (!m.huge) return false;
    std::string lower;
    for (char ch : m.context) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    static const char* const kWords[] = {"iter",   "attempt", "level",     "octave",    "radius", "maxcount", "epoch",
                                         "fold",   "weak",    "feature",   "evolution", "window", "threshold", "layer",
                                         "sample", "mixture", "history"};
    return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return lower.find(w) != std::string::npos; });
}

void Documents::run(Trial& trial, std::size_t n) const {
    const Case& c = cases_.at(n);
    const Document& d = documents_[c.document];
    const Seed& s = seeds_[d.seed];
    const std::string what = describe(n);
    describeCase(what);
    note("case %s", what.c_str());
    const StoredDocument doc = stored(s, d.change);
    char cwd[4096];
    const std::string path = (getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string()) + doc.file;
    std::ofstream(path, std::ios::binary).write(doc.bytes.data(), static_cast<std::streamsize>(doc.bytes.size()));
    note("document %s: %zu bytes", doc.file.c_str(), doc.bytes.size());
    readAndUse(trial, values_, readers_[c.reader], s, path, doc.text);
}

}  // namespace probe::detail
