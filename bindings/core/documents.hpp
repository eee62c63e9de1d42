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
// bindings/core/matrixread.hpp. A load parses its document once, after its
// text check, as the load opens it (LoadedDocument); its file is read by the
// check and by the storage, which reads it itself, and by nothing else.
#pragma once

#include <fstream>
#include <string>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/documentcheck.hpp"
#include "bindings/core/matrixread.hpp"
#include "bindings/core/replay.hpp"
#include "bindings/core/storage.hpp"

namespace bindings::core {

// Refuses (nameOrText, flags) where opening it as the storage does would
// parse into a fault; what the check found of the file.
inline detail::DocumentFile requireParsableDocument(const std::string& nameOrText, int flags) {
    return detail::checkDocument(nameOrText.c_str(), flags).file;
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

// ---- the document a load opens ----------------------------------------------

// Opens `storage` on `filename` to read, as the library's loads open theirs
// (FileStorage::open(filename, READ), which the storage's constructor calls
// too), where the storage finds a file there: false where it finds none or
// the storage is not opened, and the load is then the library's own to make
// (its storage logs the name it cannot open once, as the load's own does).
// The storage's errors are the load's: they pass through.
inline bool openToRead(cv::FileStorage& storage, const std::string& filename) {
    return storageFindsFile(filename) && storage.open(filename, cv::FileStorage::READ);
}
// The same after the text check, which found the file or found none there
// where it could tell: the file is opened once more, by the storage only.
inline bool openToRead(cv::FileStorage& storage, const std::string& filename, detail::DocumentFile checked) {
    if (checked == detail::DocumentFile::Missing) return false;
    if (checked == detail::DocumentFile::Unknown && !storageFindsFile(filename)) return false;
    return storage.open(filename, cv::FileStorage::READ);
}

// A load's document, opened as the load opens it: the text check of the
// document the storage parses first (refused where the parse would fault),
// then the storage (openToRead), and the node the load reads: the first
// top-level node (SVM::load, KNearest::load, ANN_MLP::load,
// CascadeClassifierImpl::load), or the node a name gives and the first where
// the name is empty (Algorithm::load in core.hpp). Where the storage is not
// opened the load is left to the library (opened() is false). The storage
// stays where it is made: its nodes point into it.
class LoadedDocument {
public:
    explicit LoadedDocument(const std::string& filename) {
        if (open(filename)) node_ = storage_.getFirstTopLevelNode();
    }
    LoadedDocument(const std::string& filename, const std::string& objname) {
        if (open(filename)) node_ = objname.empty() ? storage_.getFirstTopLevelNode() : storage_[objname];
    }
    LoadedDocument(const LoadedDocument&) = delete;
    LoadedDocument& operator=(const LoadedDocument&) = delete;

    bool opened() const { return opened_; }
    const cv::FileStorage& storage() const { return storage_; }
    const cv::FileNode& node() const { return node_; }

private:
    bool open(const std::string& filename) {
        opened_ = openToRead(storage_, filename, requireParsableDocument(filename, cv::FileStorage::READ));
        return opened_;
    }

    cv::FileStorage storage_;
    cv::FileNode node_;
    bool opened_ = false;
};

}  // namespace bindings::core
