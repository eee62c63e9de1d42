// Guards of the keys that read a document: every key whose call opens a
// storage on a name or a text the host gives (the storage itself, and each
// load and read of a file in every room), and the node reads whose content
// the library trusts.
//
// A document is checked before the library parses it
// (bindings/core/documentcheck.hpp): one pass over the text the parser will
// read, which refuses exactly the documents whose parse would end the
// process or leave nodes whose reading would (nesting past
// kMaxDocumentDepth levels, a base64 block whose header names no element
// type, an XML attribute cut off at its value, a later YAML stream that
// starts with a dash, an empty XML element of type "str") and leaves every
// other document, with the library's own errors, to the library.
#pragma once

#include <fstream>
#include <initializer_list>
#include <string>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/documentcheck.hpp"
#include "bindings/core/storage.hpp"

namespace bindings::core {

// Whether opening (nameOrText, flags) as the storage does would parse into
// a fault.
inline void requireParsableDocument(const std::string& nameOrText, int flags) {
    if (detail::storageOutcome(nameOrText.c_str(), flags).parse == detail::DocumentParse::Faults)
        refuse(refusal::kInvalidArgument);
}

// The storage's constructor (nameOrText, flags[, encoding]).
inline void requireParsableStorage(const std::string& nameOrText, int flags, const auto&...) {
    requireParsableDocument(nameOrText, flags);
}

// open(nameOrText, flags[, encoding]) on a storage, which must have its
// implementation object, as for every member of a storage; a refused
// document leaves the storage as it was.
inline void requireParsableReopen(const cv::FileStorage& fs, const std::string& nameOrText, int flags,
                                  const auto&...) {
    requireUsable(fs);
    requireParsableDocument(nameOrText, flags);
}

// A load or read of a file by name, which the call opens with a storage to
// read: a constructor, a static load or a free function (the name first),
// or a member of an object (the object, then the name).
inline void requireParsableFile(const std::string& filename, const auto&...) {
    requireParsableDocument(filename, cv::FileStorage::READ);
}
inline void requireParsableFileOf(const auto&, const std::string& filename, const auto&...) {
    requireParsableDocument(filename, cv::FileStorage::READ);
}

// Whether a storage opened on `filename` to read finds a file there. A check
// that reads the document through a storage of its own asks first: the
// storage logs every name it cannot open, and the call's own storage logs it
// once already. A name the storage finds no file name in (empty, or holding
// a newline) is left to the storage, whose error the call reports.
inline bool storageFindsFile(const std::string& filename) {
    const detail::StorageFile f = detail::storageFileName(filename.c_str());
    return !f.named || std::ifstream(f.path).is_open();
}

// ---- matrices read from a node --------------------------------------------
//
// The matrix reader (cv::read of a node into a Mat, FileNode::mat) decodes
// the node's "dt" into an array of CV_FS_MAX_FMT_PAIRS ints through a
// decoder that writes up to twice as many, and reads the extents of a matrix
// without "rows" from "sizes" into an array of CV_MAX_DIM ints, one element
// of "sizes" after the other until the first that is no number, however many
// it has: past either array it writes over the stack. Whether the reader
// gets there is decided on the node as the reader itself decides it;
// anything it reports an error for first stays its own.
constexpr int kMaxMatrixDims = 32;  // CV_MAX_DIM, the reader's extents
inline bool readsPastItsArrays(const cv::FileNode& node) {
    try {
        if (node.empty() || !node.isMap()) return false;  // default, or the reader's error
        std::string dt;
        cv::read(node["dt"], dt, std::string());
        if (dt.empty()) return false;
        const detail::DecodedFormat f = detail::decodeFormat(dt.c_str());
        if (f.highest >= detail::kMaxFmtPairs) return true;
        if (f.error || f.pairs != 1 || f.counts[0] >= CV_CN_MAX) return false;
        int rows = -1;
        cv::read(node["rows"], rows, -1);
        if (rows >= 0) return false;
        const cv::FileNode sizes = node["sizes"];
        if (sizes.empty() || sizes.size() <= static_cast<std::size_t>(kMaxMatrixDims)) return false;
        cv::FileNodeIterator it = sizes.begin();
        for (int k = 0; k <= kMaxMatrixDims; ++k, ++it) {
            const cv::FileNode n = *it;
            if (!n.isInt() && !n.isReal()) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;  // the reader reports the same error
    }
}
inline void requireReadableMatrix(const cv::FileNode& node) {
    if (readsPastItsArrays(node)) refuse(refusal::kInvalidArgument);
}

// A check that replays a read of the library's reads a matrix the way that
// read does (cv::read of the node into a Mat), and so refuses the node where
// the library's read would write past its arrays, before either reads it.
inline void readMatrix(const cv::FileNode& node, cv::Mat& m) {
    requireReadableMatrix(node);
    node >> m;
}

// A read that takes matrices from `nodes` one after the other, replayed: the
// first node the matrix read would write past its arrays for is refused; an
// error the read reports at a node ends the check there, as it ends the read.
inline void requireReadableMatrices(std::initializer_list<cv::FileNode> nodes) {
    for (const cv::FileNode& node : nodes) {
        cv::Mat m;
        try {
            readMatrix(node, m);
        } catch (const std::exception&) {
            return;
        }
    }
}

}  // namespace bindings::core
