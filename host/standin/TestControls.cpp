// Test controls: absent operations, injected errors, the unshare mode,
// counters and the call log. A control that runs short of memory does
// nothing (a query answers 0).
#include "State.hpp"

// Exported C functions read and change the one shared State behind the array operations. Each
// takes the Lock first, so a control waits for work in other threads and must not be called by a
// thread that already holds the mutex. Leaving a control drops the mutex and then runs buffer
// releases that are due. Every body is a function try block, so a failed allocation cannot cross
// the C boundary.
#define QDA_EXPORT extern "C" __attribute__((visibility("default")))

using namespace qda;

namespace {
// Operations that answer an error code, the only ones errors can be injected into.
bool answersCode(int operation) {
    switch (operation) {
    case 1: case 3: case 10: case 11: case 13: case 14: case 16: case 19: case 53: case 56:
    case 59: case 90: case 93: case 95: case 101: case 102: case 110:
        return true;
    default:
        return false;
    }
}
}  // namespace

QDA_EXPORT void qdaTestSetAbsent(int operation, int absent) try {
    Lock lock;
    if (absent)
        st().absent.insert(operation);
    else
        st().absent.erase(operation);
} catch (...) {
}

QDA_EXPORT void qdaTestInjectError(int operation, int k, int code) try {
    Lock lock;
    // Requests pile up: a second injection for the same operation is kept beside the first. A k
    // below 1, or an operation that answers no code, is dropped without notice.
    if (k < 1 || !answersCode(operation)) return;
    st().injections[operation].push_back({k, code});
} catch (...) {
}

QDA_EXPORT void qdaTestSetUnshareMode(int mode) try {
    Lock lock;
    st().unshareMode = mode;
} catch (...) {
}

QDA_EXPORT void qdaTestReset(void) try {
    Lock lock;
    State& s = st();
    // Live and retired handles and the log ring stay as they are, so qdaTestLive still counts what
    // was alive before the reset.
    s.absent.clear();
    s.injections.clear();
    s.unshareMode = 0;
    s.badReleases = 0;
    s.badHandles = 0;
    s.lookups.fill(0);
    s.otherLookups.clear();
    s.calls.fill(0);
    s.logOn = false;
    s.logCount = 0;
} catch (...) {
}

QDA_EXPORT size_t qdaTestLive(int kind) try {
    Lock lock;
    return kind >= 0 && kind < QDA_KIND_COUNT ? st().live[kind].size() : 0;
} catch (...) {
    return 0;
}

QDA_EXPORT int qdaTestIsLive(int kind, const void* handle) try {
    Lock lock;
    return isLive(kind, handle);
} catch (...) {
    return 0;
}

QDA_EXPORT size_t qdaTestBadReleases(void) try {
    Lock lock;
    return st().badReleases;
} catch (...) {
    return 0;
}

QDA_EXPORT size_t qdaTestBadHandles(void) try {
    Lock lock;
    return st().badHandles;
} catch (...) {
    return 0;
}

QDA_EXPORT size_t qdaTestLookups(int operation) try {
    Lock lock;
    const State& s = st();
    if (operation >= 0 && operation < kOperations) return s.lookups[operation];
    auto it = s.otherLookups.find(operation);
    return it == s.otherLookups.end() ? 0 : it->second;
} catch (...) {
    return 0;
}

QDA_EXPORT size_t qdaTestCalls(int operation) try {
    Lock lock;
    return operation >= 0 && operation < kOperations ? st().calls[operation] : 0;
} catch (...) {
    return 0;
}

QDA_EXPORT void qdaTestLogEnable(int on) try {
    Lock lock;
    State& s = st();
    // The ring is made when logging is first switched on.
    if (on != 0 && !s.log) s.log.reset(new QdaLogEntry[kLogKept]);
    // Set after the ring exists: if making it throws, logOn keeps its old value.
    s.logOn = on != 0;
} catch (...) {
}

QDA_EXPORT size_t qdaTestLogSize(void) try {
    Lock lock;
    return logKept();
} catch (...) {
    return 0;
}

QDA_EXPORT int qdaTestLogEntry(size_t i, QdaLogEntry* out) try {
    Lock lock;
    // After 65546 entries the ring holds numbers 10 to 65545, so i = 0 reads number 10.
    const QdaLogEntry* e = logEntry(logFirst() + i);
    if (e == nullptr || out == nullptr) return 0;
    *out = *e;
    return 1;
} catch (...) {
    return 0;
}

QDA_EXPORT void qdaTestLogClear(void) try {
    Lock lock;
    st().logCount = 0;
} catch (...) {
}
