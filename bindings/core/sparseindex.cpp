// The headers of sparse matrices that this library knows, and the node pools
// they hold, found by address (see sparseindex.hpp). One unit holds the
// index, under the records' mutex, so that what the keys ask of it is one
// search whatever the host holds.
#include "bindings/core/sparseindex.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

#include "classinfo.hpp"
#include "kx/Reference.hpp"

namespace bindings::core {

namespace detail {
namespace {

using kx::detail::disguise;
using kx::detail::undisguise;

// Addresses are kept disguised, as the runtime's records keep theirs.
struct SparseIndex {
    // (header, matrix): the matrices noted with each header.
    using Notes = std::set<std::pair<std::uint64_t, std::uint64_t>>;
    Notes notes;
    // Pools by where their bytes started when last seen, one a header, and
    // each header's entry.
    using Pools = std::map<std::uint64_t, std::uint64_t, kx::detail::ByAddress>;
    Pools pools;
    std::unordered_map<std::uint64_t, Pools::iterator> poolOf;
    std::size_t sweepAt = 64;
};

SparseIndex& sparseIndex() {
    static auto* x = new SparseIndex();  // outlives every static user
    return *x;
}

#ifdef KX_RECORDS_REFERENCE
// The reference's own copy of the notes, (header, matrix) by plain address:
// every note the index made, less those it dropped that no longer held, so
// that the scans read every note the index saw, whatever it dropped since.
SparseIndex::Notes& referenceNotes() {
    static auto* n = new SparseIndex::Notes();
    return *n;
}
void noteDroppedLocked(std::uint64_t header, std::uint64_t matrix);
#endif

// With the records' mutex held, as every function below.

// Drops a note the index found no longer holding (in the reference's build,
// held to its scan: noteDroppedLocked).
SparseIndex::Notes::iterator dropNoteLocked(SparseIndex::Notes::iterator it) {
#ifdef KX_RECORDS_REFERENCE
    noteDroppedLocked(undisguise(it->first), undisguise(it->second));
#endif
    return sparseIndex().notes.erase(it);
}

// Whether a holder keeps the matrix at `m`, or a host-side array the host
// owns holds it.
bool knownMatrixLocked(std::uint64_t m) {
    if (kx::detail::holdsObjectLocked(m, ClassInfo<cv::SparseMat>::id)) return true;
    return kx::detail::elementsHoldingLocked(ContainerId<cv::SparseMat>::value, sizeof(cv::SparseMat), m).owned;
}

// Whether the header at `h` (disguised) is known; the matrices noted with it
// that no longer refer to it are dropped on the way.
bool knownHeaderLocked(std::uint64_t h) {
    const std::uint64_t at = undisguise(h);
    if (kx::detail::holdsObjectLocked(at, ClassInfo<Hdr>::id) ||
        kx::detail::elementsHoldingLocked(ContainerId<Hdr>::value, sizeof(Hdr), at).owned)
        return true;
    auto& notes = sparseIndex().notes;
    for (auto it = notes.lower_bound({h, 0}); it != notes.end() && it->first == h;) {
        const std::uint64_t m = undisguise(it->second);
        if (knownMatrixLocked(m) && reinterpret_cast<const cv::SparseMat*>(m)->hdr == reinterpret_cast<const Hdr*>(at))
            return true;
        it = dropNoteLocked(it);
    }
    return false;
}

void unfilePoolLocked(SparseIndex::Pools::iterator entry) {
    SparseIndex& x = sparseIndex();
    x.poolOf.erase(entry->second);
    x.pools.erase(entry);
}

// Files the pool of the header at `h` (disguised) where its bytes start now.
void filePoolLocked(std::uint64_t h, const Hdr& header) {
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
void sweepLocked() {
    SparseIndex& x = sparseIndex();
    for (auto it = x.notes.begin(); it != x.notes.end();) {
        const std::uint64_t m = undisguise(it->second);
        const bool holds = knownMatrixLocked(m) &&
                           reinterpret_cast<const cv::SparseMat*>(m)->hdr == reinterpret_cast<const Hdr*>(undisguise(it->first));
        it = holds ? std::next(it) : dropNoteLocked(it);
    }
    for (auto it = x.pools.begin(); it != x.pools.end();) {
        const auto entry = it++;
        if (!knownHeaderLocked(entry->second)) unfilePoolLocked(entry);
    }
    x.sweepAt = 2 * (x.notes.size() + x.pools.size()) + 64;
}

// Notes `m` with its header, and files the header's pool.
void noteHeaderLocked(const cv::SparseMat& m) {
    if (m.hdr == nullptr) return;
    SparseIndex& x = sparseIndex();
    const std::uint64_t h = disguise(reinterpret_cast<std::uint64_t>(m.hdr));
    x.notes.emplace(h, disguise(reinterpret_cast<std::uint64_t>(&m)));
#ifdef KX_RECORDS_REFERENCE
    referenceNotes().emplace(reinterpret_cast<std::uint64_t>(m.hdr), reinterpret_cast<std::uint64_t>(&m));
#endif
    filePoolLocked(h, *m.hdr);
    if (x.notes.size() + x.pools.size() >= x.sweepAt) sweepLocked();
}

// Whether `at` lies in the pool of a known header, and how much of a node
// the pool holds from there: to the pool's end, with the header's dims
// entries. Live pools never overlap, so the known pool filed latest at or
// before `at`, where it is now, decides.
bool inKnownPoolLocked(std::uintptr_t at, NodeExtent* out) {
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

#ifdef KX_RECORDS_REFERENCE
// The scans the index is held to: a header is known where a holder or one of
// the host's arrays of headers keeps it, or a matrix noted with it that a
// holder or one of the host's arrays of matrices keeps refers to it; a node
// is a standalone one, or lies in the pool of a known header. The notes they
// read are the reference's own (referenceNotes).
template <typename T>
std::vector<std::uint64_t> keptLocked() {
    std::vector<std::uint64_t> all = kx::reference::holderObjectsLocked(ClassInfo<T>::id);
    const std::vector<std::uint64_t> owned = kx::reference::storageElementsLocked(ContainerId<T>::value, sizeof(T), true);
    all.insert(all.end(), owned.begin(), owned.end());
    std::sort(all.begin(), all.end());
    return all;
}
bool has(const std::vector<std::uint64_t>& inOrder, std::uint64_t a) {
    return std::binary_search(inOrder.begin(), inOrder.end(), a);
}
// The headers and matrices that holders and the host's arrays keep.
struct Kept {
    std::vector<std::uint64_t> headers = keptLocked<Hdr>();
    std::vector<std::uint64_t> matrices = keptLocked<cv::SparseMat>();
};

// Whether the note of the matrix at `m` with the header at `h` holds.
bool noteHoldsScanLocked(std::uint64_t h, std::uint64_t m, const std::vector<std::uint64_t>& matrices) {
    return has(matrices, m) && reinterpret_cast<const cv::SparseMat*>(m)->hdr == reinterpret_cast<const Hdr*>(h);
}

bool knownHeaderScanLocked(std::uint64_t at, const Kept& kept) {
    if (has(kept.headers, at)) return true;
    for (const auto& [h, m] : referenceNotes())
        if (h == at && noteHoldsScanLocked(h, m, kept.matrices)) return true;
    return false;
}

// A note the index dropped leaves the reference's copy only where it no
// longer holds; one that holds is a difference, and stays.
void noteDroppedLocked(std::uint64_t header, std::uint64_t matrix) {
    kx::reference::compared("a dropped sparse note");
    if (!noteHoldsScanLocked(header, matrix, keptLocked<cv::SparseMat>())) {
        referenceNotes().erase({header, matrix});
        return;
    }
    kx::reference::mismatch("the sparse index dropped the note of the header at 0x%llx with the matrix at 0x%llx, "
                            "which a scan of every record finds known and referring to it",
                            static_cast<unsigned long long>(header), static_cast<unsigned long long>(matrix));
}

bool findNodeScanLocked(std::uintptr_t at, NodeExtent* out) {
    const std::vector<std::uint64_t> nodes = kx::reference::holderObjectsLocked(ClassInfo<Node>::id),
                                      elements = kx::reference::storageElementsLocked(ContainerId<Node>::value, sizeof(Node), false);
    if (std::find(nodes.begin(), nodes.end(), at) != nodes.end() ||
        std::find(elements.begin(), elements.end(), at) != elements.end()) {
        *out = {sizeof(Node), cv::SparseMat::MAX_DIM, sizeof(Node)};
        return true;
    }
    const Kept kept;
    std::vector<std::uint64_t> headers = kept.headers;
    for (const auto& [h, m] : referenceNotes()) headers.push_back(h);
    std::sort(headers.begin(), headers.end());
    headers.erase(std::unique(headers.begin(), headers.end()), headers.end());
    for (std::uint64_t h : headers) {
        if (!knownHeaderScanLocked(h, kept)) continue;
        const Hdr& header = *reinterpret_cast<const Hdr*>(h);
        const auto base = reinterpret_cast<std::uintptr_t>(header.pool.data());
        if (base == 0 || at < base || at - base >= header.pool.size()) continue;
        const std::size_t bytes = header.pool.size() - (at - base);
        const std::size_t room = bytes > kNodeHead ? (bytes - kNodeHead) / sizeof(int) : 0;
        const std::size_t dims = header.dims > 0 ? std::min<std::size_t>(header.dims, cv::SparseMat::MAX_DIM) : 0;
        *out = {bytes, std::min(dims, room), std::max<std::size_t>(std::min(header.nodeSize, bytes), 1)};
        return true;
    }
    return false;
}
#endif

}  // namespace
}  // namespace detail

void noteHeaderOf(const cv::SparseMat& m) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    detail::noteHeaderLocked(m);
}

bool knownHeaderLocked(const RecordsLocked&, const Hdr* h) {
    const bool known = detail::knownHeaderLocked(detail::disguise(reinterpret_cast<std::uint64_t>(h)));
#ifdef KX_RECORDS_REFERENCE
    kx::reference::compared("a known sparse header");
    if (known != detail::knownHeaderScanLocked(reinterpret_cast<std::uint64_t>(h), detail::Kept{}))
        kx::reference::mismatch("the sparse header at %p: the index answers %s, a scan of every record %s", static_cast<const void*>(h),
                                known ? "known" : "unknown", known ? "unknown" : "known");
#endif
    return known;
}

namespace {
bool findNodeIndexedLocked(std::uintptr_t at, NodeExtent* out) {
    if (kx::detail::holdsObjectLocked(at, ClassInfo<Node>::id) ||
        kx::detail::elementsHoldingLocked(ContainerId<Node>::value, sizeof(Node), at).count > 0) {
        *out = {sizeof(Node), cv::SparseMat::MAX_DIM, sizeof(Node)};
        return true;
    }
    return detail::inKnownPoolLocked(at, out);
}
}  // namespace

bool findNode(std::uintptr_t at, NodeExtent* out) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    return findNodeLocked(RecordsLocked::held(), at, out);
}

bool findNodeLocked(const RecordsLocked&, std::uintptr_t at, NodeExtent* out) {
    const bool found = findNodeIndexedLocked(at, out);
#ifdef KX_RECORDS_REFERENCE
    kx::reference::compared("the storage that holds a node");
    NodeExtent scan;
    const bool scanned = detail::findNodeScanLocked(at, &scan);
    if (found != scanned || (found && (out->bytes != scan.bytes || out->entries != scan.entries || out->own != scan.own)))
        kx::reference::mismatch("the node at 0x%llx: the index finds %s (%zu bytes, %zu entries, %zu its own), a scan of "
                                "every record %s (%zu bytes, %zu entries, %zu its own)",
                                static_cast<unsigned long long>(at), found ? "it" : "none", found ? out->bytes : 0,
                                found ? out->entries : 0, found ? out->own : 0, scanned ? "it" : "none",
                                scanned ? scan.bytes : 0, scanned ? scan.entries : 0, scanned ? scan.own : 0);
#endif
    return found;
}

#ifdef KX_RECORDS_REFERENCE
// What the tests call, by name, in the library built with the reference:
// the node at `address` looked for in the storage this library knows (and
// so held to the scan).
extern "C" __attribute__((visibility("default"))) int qxReferenceNode(std::uint64_t address) {
    NodeExtent e;
    return findNode(static_cast<std::uintptr_t>(address), &e) ? 1 : 0;
}
#endif

}  // namespace bindings::core


// A node handle's record covers the node's own bytes: a whole record for a
// standalone node, the pool's node size (to the pool's end at most) for a
// node in a pool; its head where no storage this library knows holds it.
std::size_t kx::ObjectBytes<cv::SparseMat::Node>::takingLock(const cv::SparseMat::Node* n) noexcept {
    bindings::core::NodeExtent e;
    return bindings::core::findNode(reinterpret_cast<std::uintptr_t>(n), &e) ? e.own : bindings::core::kNodeHead;
}
