// The headers of sparse matrices that this library knows, and the node pools
// they hold, found by address: the keys of a node or of a container lent over
// a header's members ask whether their storage is still a known one, at the
// cost of one search whatever the host holds.
//
// A header is known while a holder of this library keeps it (a standalone
// copy), an element of a host-side array of headers is it, or a matrix that a
// holder keeps or a host-side array holds refers to it. The library hands out
// a handle into a matrix's header (the header itself, a node of its pool) only
// through a matrix, and notes that matrix with the header then; a later
// question about the header asks whether one of the matrices noted with it is
// still known and still refers to it. Pools are filed where their bytes
// started when last seen: a search that meets a pool that has moved since
// files it anew and searches again. Notes that no longer hold are dropped
// where a search meets them, and all at once when the notes have doubled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/core/sparsewalk.hpp"

namespace bindings::core {

// The storage behind a node's address.
struct NodeExtent {
    std::size_t bytes = 0;    // bytes from the node's address to the end of its storage
    std::size_t entries = 0;  // index entries the node holds
    std::size_t own = 0;      // bytes of the node itself: its pool's node size at most
};

namespace detail {

using kx::detail::disguise;
using kx::detail::undisguise;

// Addresses are kept disguised, as the runtime's records keep theirs.
struct SparseIndex {
    // (header, matrix): the matrices noted with each header.
    std::set<std::pair<std::uint64_t, std::uint64_t>> notes;
    // Pools by where their bytes started when last seen, one a header, and
    // each header's entry.
    using Pools = std::map<std::uint64_t, std::uint64_t, kx::detail::ByAddress>;
    Pools pools;
    std::unordered_map<std::uint64_t, Pools::iterator> poolOf;
    std::size_t sweepAt = 64;
};

inline SparseIndex& sparseIndex() {
    static auto* x = new SparseIndex();  // outlives every static user
    return *x;
}

// With the records' mutex held, as every function below.

// Whether a holder keeps the matrix at `m`, or a host-side array the host
// owns holds it.
inline bool knownMatrixLocked(std::uint64_t m) {
    if (kx::detail::holdsObjectLocked(m, ClassInfo<cv::SparseMat>::id)) return true;
    return kx::detail::elementsHoldingLocked(ContainerId<cv::SparseMat>::value, sizeof(cv::SparseMat), m).owned;
}

// Whether the header at `h` (disguised) is known; the matrices noted with it
// that no longer refer to it are dropped on the way.
inline bool knownHeaderLocked(std::uint64_t h) {
    const std::uint64_t at = undisguise(h);
    if (kx::detail::holdsObjectLocked(at, ClassInfo<Hdr>::id) ||
        kx::detail::elementsHoldingLocked(ContainerId<Hdr>::value, sizeof(Hdr), at).owned)
        return true;
    auto& notes = sparseIndex().notes;
    for (auto it = notes.lower_bound({h, 0}); it != notes.end() && it->first == h;) {
        const std::uint64_t m = undisguise(it->second);
        if (knownMatrixLocked(m) && reinterpret_cast<const cv::SparseMat*>(m)->hdr == reinterpret_cast<const Hdr*>(at))
            return true;
        it = notes.erase(it);
    }
    return false;
}

inline void unfilePoolLocked(SparseIndex::Pools::iterator entry) {
    SparseIndex& x = sparseIndex();
    x.poolOf.erase(entry->second);
    x.pools.erase(entry);
}

// Files the pool of the header at `h` (disguised) where its bytes start now.
inline void filePoolLocked(std::uint64_t h, const Hdr& header) {
    SparseIndex& x = sparseIndex();
    const std::uint64_t start = disguise(reinterpret_cast<std::uint64_t>(header.pool.data()));
    if (auto at = x.poolOf.find(h); at != x.poolOf.end()) {
        if (at->second->first == start) return;
        unfilePoolLocked(at->second);
    }
    if (start == 0) return;  // no storage, no node
    // A pool filed there before has moved or gone since.
    if (auto there = x.pools.find(start); there != x.pools.end()) unfilePoolLocked(there);
    const auto entry = x.pools.emplace(start, h).first;
    try {
        x.poolOf.emplace(h, entry);
    } catch (...) {
        x.pools.erase(entry);
        throw;
    }
}

// Drops the notes that no longer hold: paid for by as many notes made.
inline void sweepLocked() {
    SparseIndex& x = sparseIndex();
    for (auto it = x.notes.begin(); it != x.notes.end();) {
        const std::uint64_t m = undisguise(it->second);
        const bool holds = knownMatrixLocked(m) &&
                           reinterpret_cast<const cv::SparseMat*>(m)->hdr == reinterpret_cast<const Hdr*>(undisguise(it->first));
        it = holds ? std::next(it) : x.notes.erase(it);
    }
    for (auto it = x.pools.begin(); it != x.pools.end();) {
        const auto entry = it++;
        if (!knownHeaderLocked(entry->second)) unfilePoolLocked(entry);
    }
    x.sweepAt = 2 * (x.notes.size() + x.pools.size()) + 64;
}

// Notes `m` with its header, and files the header's pool.
inline void noteHeaderLocked(const cv::SparseMat& m) {
    if (m.hdr == nullptr) return;
    SparseIndex& x = sparseIndex();
    const std::uint64_t h = disguise(reinterpret_cast<std::uint64_t>(m.hdr));
    x.notes.emplace(h, disguise(reinterpret_cast<std::uint64_t>(&m)));
    filePoolLocked(h, *m.hdr);
    if (x.notes.size() + x.pools.size() >= x.sweepAt) sweepLocked();
}

// Whether `at` lies in the pool of a known header, and how much of a node
// the pool holds from there: to the pool's end, with the header's dims
// entries. Live pools never overlap, so the known pool filed latest at or
// before `at`, where it is now, decides.
inline bool inKnownPoolLocked(std::uintptr_t at, NodeExtent* out) {
    SparseIndex& x = sparseIndex();
    auto it = x.pools.upper_bound(disguise(at));
    while (it != x.pools.begin()) {
        const auto entry = std::prev(it);
        const std::uint64_t h = entry->second;
        if (!knownHeaderLocked(h)) {  // nothing of it is read; a known pool may lie below
            unfilePoolLocked(entry);
            it = x.pools.upper_bound(disguise(at));
            continue;
        }
        const Hdr& header = *reinterpret_cast<const Hdr*>(undisguise(h));
        const auto base = reinterpret_cast<std::uintptr_t>(header.pool.data());
        if (disguise(base) != entry->first) {  // moved since it was filed
            filePoolLocked(h, header);
            it = x.pools.upper_bound(disguise(at));
            continue;
        }
        if (at < base || at - base >= header.pool.size()) return false;
        const std::size_t bytes = header.pool.size() - (at - base);
        const std::size_t room = bytes > kNodeHead ? (bytes - kNodeHead) / sizeof(int) : 0;
        const std::size_t dims = header.dims > 0 ? std::min<std::size_t>(header.dims, cv::SparseMat::MAX_DIM) : 0;
        *out = {bytes, std::min(dims, room), std::max<std::size_t>(std::min(header.nodeSize, bytes), 1)};
        return true;
    }
    return false;
}

}  // namespace detail

// The guard of the keys that hand out a handle into a matrix's header (the
// header itself, a node of its pool): the matrix is noted with its header.
inline void noteHeader(const cv::SparseMat& m, const auto&...) {
    std::lock_guard<std::mutex> lock(registryMutex());
    detail::noteHeaderLocked(m);
}

// Whether the header at `h` is one this library knows.
inline bool knownHeader(const Hdr* h) {
    std::lock_guard<std::mutex> lock(registryMutex());
    return detail::knownHeaderLocked(detail::disguise(reinterpret_cast<std::uint64_t>(h)));
}

// Finds a node among the storage this library knows: standalone nodes (a
// holder's, an element of a host-side node array), whole records of 32 index
// entries, and the pools of the known headers.
inline bool findNode(std::uintptr_t at, NodeExtent* out) {
    std::lock_guard<std::mutex> lock(registryMutex());
    if (kx::detail::holdsObjectLocked(at, ClassInfo<Node>::id) ||
        kx::detail::elementsHoldingLocked(ContainerId<Node>::value, sizeof(Node), at).count > 0) {
        *out = {sizeof(Node), cv::SparseMat::MAX_DIM, sizeof(Node)};
        return true;
    }
    return detail::inKnownPoolLocked(at, out);
}

}  // namespace bindings::core

namespace kx {
// A node handle's record covers the node's own bytes: a whole record for a
// standalone node, the pool's node size (to the pool's end at most) for a
// node in a pool; its head where no storage this library knows holds it.
template <>
struct ObjectBytes<cv::SparseMat::Node> {
    static std::size_t of(const cv::SparseMat::Node* n) noexcept {
        bindings::core::NodeExtent e;
        return bindings::core::findNode(reinterpret_cast<std::uintptr_t>(n), &e) ? e.own : bindings::core::kNodeHead;
    }
};
}  // namespace kx
