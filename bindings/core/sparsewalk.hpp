// The walk check of sparse matrices that the host could have made unsafe for
// the library: the guard of every binding that hands a sparse matrix to it
// (the sparse-matrix keys, and the free functions over sparse matrices).
//
// A sparse matrix keeps its elements in a header of public fields that the
// host can rewrite (pool, hash table, node layout, node links). The library
// trusts that header completely: a link outside the node pool, a cycle, a
// node count that disagrees with the links or an element index outside the
// extents makes it read and write outside its storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"

namespace bindings::core {

using Hdr = cv::SparseMat::Hdr;
using Node = cv::SparseMat::Node;

// Bytes of a node before its element index: hashval and next.
inline constexpr std::size_t kNodeHead = offsetof(Node, idx);

namespace detail {

// Whether a node of `nodeSize` bytes starts at byte `nidx` of the pool: node
// offsets are whole multiples of the node size, and offset 0 ends a chain.
inline bool isNode(const Hdr& h, std::size_t nidx) {
    return nidx != 0 && nidx % h.nodeSize == 0 && nidx <= h.pool.size() && h.nodeSize <= h.pool.size() - nidx;
}

inline const Node& nodeAt(const Hdr& h, std::size_t nidx) {
    return *reinterpret_cast<const Node*>(static_cast<const void*>(h.pool.data() + nidx));
}

// The refusal of a header that breaks `rule`.
[[noreturn]] inline void refuseUnwalkable(const char* name, const char* rule) {
    refuse(refusal::kInvalidArgument, "%s has a header the library cannot walk within its storage: %s", name, rule);
}

}  // namespace detail

namespace detail {

// The refusal of a link of the chain of `bucket` (the free list: -1) to pool
// offset `nidx`, where no node starts or to a node met before.
[[noreturn]] inline void refuseLink(const char* name, long long bucket, std::size_t nidx, bool metBefore) {
    char rule[400];
    const char* what = metBefore ? "a node met before" : "where no node of the pool starts";
    if (bucket < 0)
        std::snprintf(rule, sizeof rule, "the free list links to pool offset %zu, %s", nidx, what);
    else
        std::snprintf(rule, sizeof rule, "the chain of bucket %lld links to pool offset %zu, %s", bucket, nidx, what);
    refuseUnwalkable(name, rule);
}

}  // namespace detail

// Refuses ("InvalidArgument") a header (of the matrix named `name`) whose
// layout the library could not walk within its storage: extents, node layout
// and element size must agree, and the hash table must have a power-of-two
// length. Its own work is the header's fields, whatever the matrix holds.
inline void checkLayout(const cv::SparseMat& m, const Hdr& h, const Named& name) {
    // The rule broken, with the values involved, formatted into a buffer of the call's own.
    char rule[400];
    if (h.dims < 1 || h.dims > static_cast<int>(cv::SparseMat::MAX_DIM)) {
        std::snprintf(rule, sizeof rule, "dims %d is outside 1 to %d", h.dims,
                      static_cast<int>(cv::SparseMat::MAX_DIM));
        detail::refuseUnwalkable(name.c_str(), rule);
    }
    for (int i = 0; i < h.dims; ++i)
        if (h.size[i] <= 0) {
            std::snprintf(rule, sizeof rule, "the size of dimension %d is %d, where every size must be positive", i,
                          h.size[i]);
            detail::refuseUnwalkable(name.c_str(), rule);
        }
    const std::size_t buckets = h.hashtab.size();
    if (buckets == 0 || (buckets & (buckets - 1)) != 0) {
        std::snprintf(rule, sizeof rule, "its hash table of %zu buckets is no power of two", buckets);
        detail::refuseUnwalkable(name.c_str(), rule);
    }
    const std::size_t head = kNodeHead + static_cast<std::size_t>(h.dims) * sizeof(int);
    if (h.valueOffset < 0 || static_cast<std::size_t>(h.valueOffset) < head) {
        std::snprintf(rule, sizeof rule, "valueOffset %d leaves no room for a node's link and %d indices (%zu bytes)",
                      h.valueOffset, h.dims, head);
        detail::refuseUnwalkable(name.c_str(), rule);
    }
    const std::size_t valueOffset = static_cast<std::size_t>(h.valueOffset);
    if (h.nodeSize % sizeof(std::size_t) != 0) {
        std::snprintf(rule, sizeof rule, "nodeSize %zu is no multiple of %zu", h.nodeSize, sizeof(std::size_t));
        detail::refuseUnwalkable(name.c_str(), rule);
    }
    if (h.nodeSize < valueOffset || h.nodeSize - valueOffset < m.elemSize()) {
        std::snprintf(rule, sizeof rule,
                      "a node of nodeSize %zu ends before its element of %zu bytes at valueOffset %zu", h.nodeSize,
                      m.elemSize(), valueOffset);
        detail::refuseUnwalkable(name.c_str(), rule);
    }
    const std::size_t poolSize = h.pool.size();
    if (poolSize < h.nodeSize || poolSize % h.nodeSize != 0) {
        std::snprintf(rule, sizeof rule, "its pool of %zu bytes holds no whole number of nodes of %zu bytes", poolSize,
                      h.nodeSize);
        detail::refuseUnwalkable(name.c_str(), rule);
    }
}

// Where a walk of one chain stopped: whether it met the node it looked for,
// and the node before that one (0: the chain's head).
struct ChainStop {
    bool met = false;
    std::size_t previous = 0;
};

// Walks the chain of `bucket` of a header whose layout passed checkLayout, as
// far as node `target` (to its end where the chain does not hold it), and
// refuses ("InvalidArgument") a link on the way to an offset where no node
// of the pool starts, or back to a node the walk met before, as the whole
// walk names them. Its work is the chain's nodes up to the target: a chain
// that returns to itself is known once it runs longer than the pool has
// nodes, and its first node met again is then found in as many steps again.
inline ChainStop walkChain(const Hdr& h, std::size_t bucket, std::size_t target, const Named& name) {
    const std::size_t nodes = h.pool.size() / h.nodeSize;
    const auto next = [&](std::size_t nidx) { return detail::nodeAt(h, nidx).next; };
    ChainStop stop;
    std::size_t steps = 0;
    for (std::size_t nidx = h.hashtab[bucket]; nidx != 0; nidx = next(nidx)) {
        if (!detail::isNode(h, nidx)) detail::refuseLink(name.c_str(), static_cast<long long>(bucket), nidx, false);
        if (nidx == target) {
            stop.met = true;
            return stop;
        }
        if (++steps > nodes) {
            // A cycle: every link on it is a node. Its first node, met again
            // from the head as far from the meeting point as from the head.
            std::size_t slow = h.hashtab[bucket], fast = slow;
            do {
                slow = next(slow);
                fast = next(next(fast));
            } while (slow != fast);
            for (slow = h.hashtab[bucket]; slow != fast;) {
                slow = next(slow);
                fast = next(fast);
            }
            detail::refuseLink(name.c_str(), static_cast<long long>(bucket), slow, true);
        }
        stop.previous = nidx;
    }
    return stop;
}

// Refuses ("InvalidArgument") a matrix (named `name`) whose header the
// library could not walk within its storage: its layout must pass
// checkLayout, every chain and the free list must stay inside the pool,
// meet every node at most once and hold exactly `nodeCount` elements, each
// with indices inside the extents. A matrix without header passes.
inline void checkWalkable(const cv::SparseMat& m, const Named& name = "the sparse matrix") {
    const Hdr* hp = m.hdr;
    if (hp == nullptr) return;
    const Hdr& h = *hp;
    checkLayout(m, h, name);
    char rule[400];
    const std::size_t buckets = h.hashtab.size();
    std::vector<bool> seen(h.pool.size() / h.nodeSize, false);
    // Node nidx, reached from the chain of `bucket` (the free list: -1).
    auto visit = [&](std::size_t nidx, long long bucket) -> const Node& {
        const bool node = detail::isNode(h, nidx);
        if (!node || seen[nidx / h.nodeSize]) detail::refuseLink(name.c_str(), bucket, nidx, node);
        seen[nidx / h.nodeSize] = true;
        return detail::nodeAt(h, nidx);
    };
    std::size_t count = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        for (std::size_t nidx = h.hashtab[b]; nidx != 0;) {
            const Node& n = visit(nidx, static_cast<long long>(b));
            for (int k = 0; k < h.dims; ++k)
                if (n.idx[k] < 0 || n.idx[k] >= h.size[k]) {
                    std::snprintf(rule, sizeof rule,
                                  "the node at pool offset %zu has index %d in dimension %d, outside its size %d", nidx,
                                  n.idx[k], k, h.size[k]);
                    detail::refuseUnwalkable(name.c_str(), rule);
                }
            ++count;
            nidx = n.next;
        }
    }
    if (count != h.nodeCount) {
        std::snprintf(rule, sizeof rule, "its hash chains hold %zu nodes and nodeCount says %zu", count, h.nodeCount);
        detail::refuseUnwalkable(name.c_str(), rule);
    }
    for (std::size_t nidx = h.freeList; nidx != 0;) nidx = visit(nidx, -1).next;
}

}  // namespace bindings::core
