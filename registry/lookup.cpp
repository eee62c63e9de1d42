// The library's one exported function: passthrough lookup by key.
//
// The build list is a constant array of (key, passthrough) sorted by bytewise
// key order, placed in read-only data by the generated table source; a lookup
// is one binary search over it. Nothing is built at run time, so the first
// call needs no initialisation, no call allocates, and concurrent callers
// share nothing mutable.
#include <cstring>

#include "registry/table.hpp"

namespace {

int compareKey(const quilix::registry::Entry& e, const char* key, std::size_t length) noexcept {
    const std::size_t n = e.length < length ? e.length : length;
    if (int c = std::memcmp(e.key, key, n)) return c;
    return e.length < length ? -1 : (e.length > length ? 1 : 0);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* cppGetPassThrough(const char* key) {
    if (key == nullptr) return nullptr;
    const std::size_t length = std::strlen(key);
    const quilix::registry::Entry* lo = quilix::registry::kEntries;
    const quilix::registry::Entry* hi = lo + quilix::registry::kEntryCount;
    while (lo < hi) {
        const quilix::registry::Entry* mid = lo + (hi - lo) / 2;
        const int c = compareKey(*mid, key, length);
        if (c == 0) return reinterpret_cast<void*>(mid->fn);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}
