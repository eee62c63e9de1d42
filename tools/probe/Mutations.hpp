// The changes the document mode makes to a document, one at a time: cuts,
// bytes flipped, inserted and deleted, numbers and words edited (those that
// state sizes, counts, indices and types first), base64 blocks and their
// headers corrupted, entries removed and duplicated. The places come from a
// light scan of the text in its own format (YAML, XML or JSON as the
// library's storage writes them); nothing here parses as the library does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace probe::detail {

enum class Format { Yaml, Xml, Json, Other };

// The format the library's storage would read the text as: by its first
// bytes (after a byte-order mark), as a reader opened on memory decides.
Format formatOf(const std::string& text);

// A number, a word (a quoted or bare string), a key, or a base64 block,
// with the key it stands under and its place among the tokens of its kind
// under that key.
struct Token {
    enum Kind { Number, Word, Key, Base64 } kind = Number;
    std::size_t at = 0, length = 0;
    std::string context;
    std::size_t occurrence = 0;
};
std::vector<Token> scan(const std::string& text, Format f);

// A key's entry (the key with its value) and where it lies.
struct Entry {
    std::string key;
    std::size_t at = 0, length = 0;
};
std::vector<Entry> entries(const std::string& text, Format f);

// One change: bytes [at, at + length) replaced by `with` (a cut, a flip, an
// insertion, a deletion and an edit are all replacements), or the same on
// the compressed bytes of a document stored compressed, or the document
// stored under another file name.
struct Mutation {
    enum Kind { None, Replace, ReplaceCompressed, Rename } kind = None;
    Mutation() = default;
    Mutation(Kind k, std::size_t from, std::size_t n, std::string bytes, std::string text)
        : kind(k), at(from), length(n), with(std::move(bytes)), what(std::move(text)) {}
    std::size_t at = 0, length = 0;
    std::string with;
    std::string what;  // in one line
    // A number edited: the key it stands under, and whether the new value
    // is huge (2^31 and more, an infinity, a long digit string).
    std::string context;
    bool huge = false;
};
std::string applied(const std::string& text, const Mutation& m);

// Whether a key names a size, a count, an index or a type: its numbers and
// words are edited first and most.
bool statesSize(const std::string& key);

// The changes tried on `text`, in order: size-stating numbers and words,
// base64 blocks, entries, the other numbers and words, then cuts and bytes
// at places drawn from `seed`.
std::vector<Mutation> mutationsOf(const std::string& text, std::uint64_t seed);

// Changes of the compressed bytes of a document (cut at places drawn from
// `seed`, bytes flipped), and storing it under the other kind of name.
std::vector<Mutation> compressedMutations(std::size_t compressedSize, std::uint64_t seed);

// The one-line form of a replacement text.
std::string shown(const std::string& bytes);

}  // namespace probe::detail
