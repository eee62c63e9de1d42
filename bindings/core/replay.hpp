// What every replay of one of OpenCV's reads assumes. A replay follows a
// read of the library's (a parser over a document's text, a learner's or a
// cascade's read of its nodes) statement by statement before the call, with
// what the read keeps reduced to what its checks need, and ends one of three
// ways, as the read itself would:
// - the read stops with OpenCV's own error (or its false result): the
//   replay stops there too (readStops), and the call reports what OpenCV
//   reports;
// - the read would fault, or leave what the object's use faults on: the
//   document is refused (refuseDocument), before anything is read;
// - the read reads it: the call goes on.
//
// A load of the library's opens its document itself: the keys that load
// open it once, as the load opens it (LoadedDocument), replay the read on the
// nodes of that storage and then hand the same node to the object's own
// read, so that the document is parsed once.
#pragma once

#include <cstdarg>
#include <exception>
#include <fstream>
#include <string>
#include <type_traits>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/documentcheck.hpp"

namespace bindings::core {

// A replay catches std::exception where OpenCV's own reading of a node
// reports an error (cv::Exception, and what the standard library throws
// under it): the library's refusals must pass through those catches.
static_assert(!std::is_base_of_v<std::exception, kx::kxCppInterfaceException>,
              "the replays' catches of std::exception rely on refusals not being standard exceptions");

// Where OpenCV's read stops with its own error: thrown by a replay, caught
// by replayRead.
struct ReadStops {};
[[noreturn]] inline void readStops() { throw ReadStops{}; }

// Where OpenCV's read would fault: the one refusal of a faulty document,
// "InvalidArgument" and the reason, which names the node and the rule it
// breaks with the values involved.
[[noreturn]] [[gnu::format(printf, 1, 2)]] inline void refuseDocument(const char* format, ...) {
    std::va_list reason;
    va_start(reason, format);
    kx::kxCppRefusal thrown(refusal::kInvalidArgument, format, reason);
    va_end(reason);
    throw thrown;
}

// How a replay ended, where it did not refuse.
enum class ReadEnd { Reads, Stops };

// Runs a replay: Stops where it stopped at OpenCV's own error (readStops, or
// an error OpenCV's node reading reports while the replay reads), Reads
// where it ran to its end; a refusal passes through.
template <typename F>
ReadEnd replayRead(F&& replay) {
    try {
        replay();
        return ReadEnd::Reads;
    } catch (const ReadStops&) {
        return ReadEnd::Stops;
    } catch (const std::exception&) {
        return ReadEnd::Stops;
    }
}

// ---- the document a load opens ----------------------------------------------

// Whether opening (nameOrText, flags) as the storage does would parse into
// a fault.
inline void requireParsableDocument(const std::string& nameOrText, int flags) {
    if (detail::storageOutcome(nameOrText.c_str(), flags).parse == detail::DocumentParse::Faults)
        refuse(refusal::kInvalidArgument);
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

// Opens `storage` on `filename` to read, as the library's loads open theirs
// (FileStorage::open(filename, READ), which the storage's constructor calls
// too), where the storage finds a file there: false where it finds none or
// the storage is not opened, and the load is then the library's own to make
// (its storage logs the name it cannot open once, as the load's own does).
// The storage's errors are the load's: they pass through.
inline bool openToRead(cv::FileStorage& storage, const std::string& filename) {
    return storageFindsFile(filename) && storage.open(filename, cv::FileStorage::READ);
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
        requireParsableDocument(filename, cv::FileStorage::READ);
        opened_ = openToRead(storage_, filename);
        return opened_;
    }

    cv::FileStorage storage_;
    cv::FileNode node_;
    bool opened_ = false;
};

}  // namespace bindings::core
