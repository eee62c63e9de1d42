// Test controls: absent operations, injected errors, the unshare mode,
// counters and the call log.
#include "State.hpp"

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

QDA_EXPORT void qdaTestSetAbsent(int operation, int absent) {
    Lock lock;
    if (absent)
        st().absent.insert(operation);
    else
        st().absent.erase(operation);
}

QDA_EXPORT void qdaTestInjectError(int operation, int k, int code) {
    Lock lock;
    if (k < 1 || !answersCode(operation)) return;
    st().injections[operation].push_back({k, code});
}

QDA_EXPORT void qdaTestSetUnshareMode(int mode) {
    Lock lock;
    st().unshareMode = mode;
}

QDA_EXPORT void qdaTestReset(void) {
    Lock lock;
    State& s = st();
    s.absent.clear();
    s.injections.clear();
    s.unshareMode = 0;
    s.badReleases = 0;
    s.badHandles = 0;
    s.lookups.clear();
    s.calls.clear();
    s.logOn = false;
    s.log.clear();
}

QDA_EXPORT size_t qdaTestLive(int kind) {
    Lock lock;
    return kind >= 0 && kind < QDA_KIND_COUNT ? st().live[kind].size() : 0;
}

QDA_EXPORT int qdaTestIsLive(int kind, const void* handle) {
    Lock lock;
    return isLive(kind, handle);
}

QDA_EXPORT size_t qdaTestBadReleases(void) {
    Lock lock;
    return st().badReleases;
}

QDA_EXPORT size_t qdaTestBadHandles(void) {
    Lock lock;
    return st().badHandles;
}

QDA_EXPORT size_t qdaTestLookups(int operation) {
    Lock lock;
    auto it = st().lookups.find(operation);
    return it == st().lookups.end() ? 0 : it->second;
}

QDA_EXPORT size_t qdaTestCalls(int operation) {
    Lock lock;
    auto it = st().calls.find(operation);
    return it == st().calls.end() ? 0 : it->second;
}

QDA_EXPORT void qdaTestLogEnable(int on) {
    Lock lock;
    st().logOn = on != 0;
}

QDA_EXPORT size_t qdaTestLogSize(void) {
    Lock lock;
    return st().log.size();
}

QDA_EXPORT int qdaTestLogEntry(size_t i, QdaLogEntry* out) {
    Lock lock;
    if (i >= st().log.size() || !out) return 0;
    *out = st().log[i];
    return 1;
}

QDA_EXPORT void qdaTestLogClear(void) {
    Lock lock;
    st().log.clear();
}
