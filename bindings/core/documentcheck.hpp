// The check of a document before the library's storage parses it (text in
// memory or a file, bindings/core/documentreader.hpp), for every key that
// opens one. It follows FileStorage::Impl::open (persistence.cpp), which
// picks the parser by the text's first bytes, and then that parser step by
// step over the same lines (documentcheck_xml.hpp, documentcheck_yaml.hpp,
// documentcheck_json.hpp, the base64 blocks of all three in
// documentcheck_base64.hpp), with what it keeps of each node reduced to its
// kind, and refuses before the parse where the parse would end the process:
// - nesting: each parser recurses once per level of the document (a value
//   inside a collection or an XML element), up to about 400 bytes of stack
//   a level (XML; YAML 256, JSON 160), and overruns the stack of any thread
//   some thousands of levels down;
// - a base64 block whose header names no element type: the decoder loops
//   over no elements for ever;
// - an XML attribute whose value the text ends before: the tag reader reads
//   through the null pointer its space skipping answers at the end;
// - a later YAML stream that starts with '-' but not "---": the parser looks
//   at that '-' for ever;
// - an empty XML element of type "str": the parse ends, but leaves a node
//   whose size the storage's iterators misread, so that walking its
//   collection (FileNode::keys, every reader of a collection) never ends.
// Where the parser itself reports an error first, the check stops there and
// leaves the document to it, so that the library's own error stands; so the
// check refuses exactly the documents whose parse would reach a fault. It
// reads the text once, as the parser does, converts no number and decodes
// no base64 data (only a block's header), reads the lines of numbers that
// fill a matrix whole, and the later elements of a collection whole where
// their bytes can hold nothing it refuses (a YAML block collection's, an
// XML element's children), and nests no deeper than the limit. Those reads
// whole, and its scans of many bytes at a time, are its fast path
// (documentcheck_fast.hpp), beside the step-by-step replay they are held to.
#pragma once

#include "bindings/core/documentcheck_json.hpp"
#include "bindings/core/documentcheck_xml.hpp"
#include "bindings/core/documentcheck_yaml.hpp"
#include "bindings/core/replay.hpp"

namespace bindings::core::detail {

// What the check found of the file a storage opened to read would read:
// a regular file it opened, none to open (no such file, or one it may not
// read), or nothing it can tell (text in memory, a name the storage finds no
// file name in, a file that is not a regular one, a write).
enum class DocumentFile { Unknown, Opened, Missing };

// How the parse of a document ends where it is not refused: it reads, or
// stops at an error of the library's (Stops); the deepest level it reaches
// before, for the tests of the check; and what it found of the file. On the
// fast path the end and the depth are the first pass's, which may read on
// past a line the parser stops at: only its refusals are the reference's.
struct DocumentEnd {
    ReadEnd end = ReadEnd::Reads;
    int deepest = 0;
    DocumentFile file = DocumentFile::Unknown;
};

// Opens `reader` on what the storage's open(nameOrText, flags) reads: the
// text in memory (flags with MEMORY), or the file it names (see
// storageFileName); false where the storage parses nothing (a file that
// cannot be opened), with what was found of the file in `file`.
inline bool openDocument(DocumentReader& reader, const char* nameOrText, int flags, DocumentFile& file) {
    file = DocumentFile::Unknown;
    if ((flags & cv::FileStorage::MEMORY) != 0) {
        reader.openText(nameOrText);
        return true;
    }
    const StorageFile f = storageFileName(nameOrText);
    if (!f.named) return false;
    switch (reader.openFile(f.path, f.gz, f.compression)) {
        case DocumentReader::kOpened: file = DocumentFile::Opened; return true;
        case DocumentReader::kMissing: file = DocumentFile::Missing; return false;
        case DocumentReader::kNotRegular: return false;
    }
    return false;
}

// How the check reads: on the fast path, its bytes classed one way, or by
// the reference alone (`fast` false).
struct CheckPath {
    bool fast;
    Classing classing;
};
// The library's: the fast path where documentFastPath takes it, classed as
// the processor runs fastest.
inline CheckPath libraryCheckPath() { return {documentFastPath(), processorClassing()}; }

// One pass of the check over the document `reader` holds, by the format its
// first bytes choose; `fast`: on the fast path.
template <class Check>
DocumentEnd checkText(DocumentReader& reader, int limit, bool fast, Classing classing) {
    Check check(reader, limit, fast, classing);
    const ReadEnd end = replayRead([&] { check.parse(reader.bufferStart()); });
    return {end, check.nesting.deepest()};
}
inline DocumentEnd checkPass(DocumentReader& reader, int limit, bool fast, Classing classing) {
    DocumentReader::Format format = DocumentReader::kNone;
    if (replayRead([&] { format = reader.start(); }) == ReadEnd::Stops) return {ReadEnd::Stops, 0};
    switch (format) {
        case DocumentReader::kXml: return checkText<XmlCheck>(reader, limit, fast, classing);
        case DocumentReader::kYaml: return checkText<YamlCheck>(reader, limit, fast, classing);
        case DocumentReader::kJson: return checkText<JsonCheck>(reader, limit, fast, classing);
        default: return {ReadEnd::Stops, 0};
    }
}

// Checks the document the storage's open(nameOrText, flags) parses, and
// refuses it where its parse would end the process. A write or an append
// parses nothing. On the fast path the first pass reads lines and elements
// whole: where it refuses nothing, neither would the reference, for every
// line it reads whole is one the parser reads without an error and back to
// where it was, or one the parser stops at (which leaves nothing to
// refuse); where it refuses after reading anything whole, the reference
// decides.
inline DocumentEnd checkDocument(const char* nameOrText, int flags, int limit = kMaxDocumentDepth,
                                 CheckPath path = libraryCheckPath()) {
    if ((flags & (cv::FileStorage::WRITE | cv::FileStorage::APPEND)) != 0) return {};
    const auto pass = [&](bool fast, bool* readWhole) -> DocumentEnd {
        DocumentReader reader;
        DocumentFile file;
        if (!openDocument(reader, nameOrText, flags, file)) return {.file = file};
        reader.noteSkips(readWhole);
        DocumentEnd e = checkPass(reader, limit, fast, path.classing);
        e.file = file;
        return e;
    };
    if (path.fast) {
        bool readWhole = false;
        try {
            return pass(true, &readWhole);
        } catch (const kx::kxCppRefusal&) {
            if (!readWhole) throw;
        }
    }
    return pass(false, nullptr);
}

}  // namespace bindings::core::detail
