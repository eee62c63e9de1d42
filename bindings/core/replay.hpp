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
// open it once, as the load opens it (LoadedDocument, in
// bindings/core/documents.hpp), replay the read on the
// nodes of that storage and then hand the same node to the object's own
// read, so that the document is parsed once.
#pragma once

#include <cstdarg>
#include <cstddef>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"

namespace bindings::core {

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
    kx::throwRefusal(refusal::kInvalidArgument, format, reason);
}

// How a replay ended, where it did not refuse.
enum class ReadEnd { Reads, Stops };

// Runs a replay on the library's path (onTheLibrarysPath): Stops where it
// stopped at OpenCV's own error (readStops, or an error OpenCV's node
// reading reports while the replay reads), Reads where it ran to its end; a
// refusal passes through.
template <typename F>
ReadEnd replayRead(F&& replay) {
    try {
        return onTheLibrarysPath(std::forward<F>(replay)) ? ReadEnd::Reads : ReadEnd::Stops;
    } catch (const ReadStops&) {
        return ReadEnd::Stops;
    }
}

}  // namespace bindings::core
