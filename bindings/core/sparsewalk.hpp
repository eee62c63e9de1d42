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
#include <vector>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"

namespace bindings::core {

using Hdr = cv::SparseMat::Hdr;
using Node = cv::SparseMat::Node;

// Bytes of a node before its element index: hashval and next.
inline constexpr std::size_t kNodeHead = offsetof(Node, idx);

namespace detail {

[[noreturn]] inline void inconsistent() { refuse(refusal::kInvalidArgument); }

// Whether a node of `nodeSize` bytes starts at byte `nidx` of the pool: node
// offsets are whole multiples of the node size, and offset 0 ends a chain.
inline bool isNode(const Hdr& h, std::size_t nidx) {
    return nidx != 0 && nidx % h.nodeSize == 0 && nidx <= h.pool.size() && h.nodeSize <= h.pool.size() - nidx;
}

inline const Node& nodeAt(const Hdr& h, std::size_t nidx) {
    return *reinterpret_cast<const Node*>(static_cast<const void*>(h.pool.data() + nidx));
}

}  // namespace detail

// Refuses ("InvalidArgument") a matrix whose header the library could not
// walk within its storage: extents, node layout and element size must agree,
// the hash table must have a power-of-two length, every chain and the free
// list must stay inside the pool, meet every node at most once and hold
// exactly `nodeCount` elements, each with indices inside the extents. A
// matrix without header passes.
inline void checkWalkable(const cv::SparseMat& m) {
    const Hdr* hp = m.hdr;
    if (hp == nullptr) return;
    const Hdr& h = *hp;
    using detail::inconsistent;
    if (h.dims < 1 || h.dims > static_cast<int>(cv::SparseMat::MAX_DIM)) inconsistent();
    for (int i = 0; i < h.dims; ++i)
        if (h.size[i] <= 0) inconsistent();
    const std::size_t buckets = h.hashtab.size();
    if (buckets == 0 || (buckets & (buckets - 1)) != 0) inconsistent();
    if (h.valueOffset < 0) inconsistent();
    const std::size_t valueOffset = static_cast<std::size_t>(h.valueOffset);
    if (valueOffset < kNodeHead + static_cast<std::size_t>(h.dims) * sizeof(int)) inconsistent();
    if (h.nodeSize % sizeof(std::size_t) != 0 || h.nodeSize < valueOffset ||
        h.nodeSize - valueOffset < m.elemSize())
        inconsistent();
    const std::size_t poolSize = h.pool.size();
    if (poolSize < h.nodeSize || poolSize % h.nodeSize != 0) inconsistent();
    std::vector<bool> seen(poolSize / h.nodeSize, false);
    auto visit = [&](std::size_t nidx) -> const Node& {
        if (!detail::isNode(h, nidx) || seen[nidx / h.nodeSize]) inconsistent();
        seen[nidx / h.nodeSize] = true;
        return detail::nodeAt(h, nidx);
    };
    std::size_t count = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        for (std::size_t nidx = h.hashtab[b]; nidx != 0;) {
            const Node& n = visit(nidx);
            for (int k = 0; k < h.dims; ++k)
                if (n.idx[k] < 0 || n.idx[k] >= h.size[k]) inconsistent();
            ++count;
            nidx = n.next;
        }
    }
    if (count != h.nodeCount) inconsistent();
    for (std::size_t nidx = h.freeList; nidx != 0;) nidx = visit(nidx).next;
}

}  // namespace bindings::core
