// A module with a thread-local block, so that the first access from a
// thread allocates that thread's dynamic TLS block for it on the heap.
#include <cstring>

namespace {
thread_local char block[40];
}

extern "C" __attribute__((visibility("default"))) void touchTlsBlock() {
    std::memset(block, 1, sizeof block);
}
