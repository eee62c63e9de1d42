// The library's one exported function: passthrough lookup by key.
//
// The build list is a constant array of (key, passthrough) sorted by bytewise
// key order, placed in read-only data by the generated table source. The
// first lookup builds a hash index over it in static storage (a fixed array
// of entry numbers, no heap, nothing to destroy at exit; the thread-safe
// initialisation of a function-local static guards the build); every lookup
// is then one hash of the key, a short probe and one comparison. Concurrent
// callers share nothing mutable after the build. Only exact matches answer.
#include <cstdint>
#include <cstring>

#include "registry/table.hpp"

namespace {

using quilix::registry::Entry;
using quilix::registry::kEntries;
using quilix::registry::kEntryCount;

// Open addressing with linear probing; at most half the slots are used, so
// probes stay short. Slot values are entry numbers plus one (0: empty).
constexpr std::size_t kSlots = 1u << 14;
constexpr std::size_t kMask = kSlots - 1;

// Mixes the key eight bytes at a time.
std::uint64_t hashKey(const char* key, std::size_t length) noexcept {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    for (; length >= 8; key += 8, length -= 8) {
        std::uint64_t w;
        std::memcpy(&w, key, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, key, length);
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

struct Index {
    bool usable = false;  // false: the table is too large for the index; search it instead
    std::uint16_t slot[kSlots] = {};
};

Index buildIndex() noexcept {
    Index index;
    if (kEntryCount > kSlots / 2) return index;
    for (std::size_t e = 0; e < kEntryCount; ++e) {
        std::size_t s = hashKey(kEntries[e].key, kEntries[e].length) & kMask;
        while (index.slot[s] != 0) s = (s + 1) & kMask;
        index.slot[s] = static_cast<std::uint16_t>(e + 1);
    }
    index.usable = true;
    return index;
}

int compareKey(const Entry& e, const char* key, std::size_t length) noexcept {
    const std::size_t n = e.length < length ? e.length : length;
    if (int c = std::memcmp(e.key, key, n)) return c;
    return e.length < length ? -1 : (e.length > length ? 1 : 0);
}

void* search(const char* key, std::size_t length) noexcept {
    const Entry* lo = kEntries;
    const Entry* hi = lo + kEntryCount;
    while (lo < hi) {
        const Entry* mid = lo + (hi - lo) / 2;
        const int c = compareKey(*mid, key, length);
        if (c == 0) return reinterpret_cast<void*>(mid->fn);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* cppGetPassThrough(const char* key) {
    if (key == nullptr) return nullptr;
    static const Index index = buildIndex();
    const std::size_t length = std::strlen(key);
    if (!index.usable) return search(key, length);
    for (std::size_t s = hashKey(key, length) & kMask;; s = (s + 1) & kMask) {
        const std::uint16_t n = index.slot[s];
        if (n == 0) return nullptr;
        const Entry& e = kEntries[n - 1];
        if (e.length == length && std::memcmp(e.key, key, length) == 0) return reinterpret_cast<void*>(e.fn);
    }
}
