// Guards of the keys that read a document: every key whose call opens a
// storage on a name or a text the host gives (the storage itself, and each
// load and read of a file in every room), and the node reads whose content
// the library trusts.
//
// A document is checked before the library parses it
// (bindings/core/documentcheck.hpp): one light pass over the text the parser
// will read, which refuses exactly the documents whose parse would end the
// process or leave nodes whose reading would (nesting past
// kMaxDocumentDepth levels, a base64 block whose header names no element
// type, an XML attribute cut off at its value, a later YAML stream that
// starts with a dash, an empty XML element of type "str"), each with its
// reason, and leaves every other document, with the library's own errors,
// to the library. Matrices read from a node are checked by
// bindings/core/matrixread.hpp.
#pragma once

#include <fstream>
#include <string>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/documentcheck.hpp"
#include "bindings/core/matrixread.hpp"
#include "bindings/core/storage.hpp"

namespace bindings::core {

// Refuses (nameOrText, flags) where opening it as the storage does would
// parse into a fault.
inline void requireParsableDocument(const std::string& nameOrText, int flags) {
    (void)detail::checkDocument(nameOrText.c_str(), flags);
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

}  // namespace bindings::core
