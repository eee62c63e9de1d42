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

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/sparsewalk.hpp"

namespace bindings::core {

// The storage behind a node's address.
struct NodeExtent {
    std::size_t bytes = 0;    // bytes from the node's address to the end of its storage
    std::size_t entries = 0;  // index entries the node holds
    std::size_t own = 0;      // bytes of the node itself: its pool's node size at most
};

// Notes `m` with its header, and files the header's pool (bindings/core/sparseindex.cpp).
void noteHeaderOf(const cv::SparseMat& m);

// The guard of the keys that hand out a handle into a matrix's header (the
// header itself, a node of its pool): the matrix is noted with its header.
inline void noteHeader(const cv::SparseMat& m, const auto&...) { noteHeaderOf(m); }

// Whether the header at `h` is one this library knows, asked with the
// records' lock held (the check of a container lent over its members).
bool knownHeaderLocked(const RecordsLocked&, const Hdr* h);

// Finds a node among the storage this library knows: standalone nodes (a
// holder's, an element of a host-side node array), whole records of 32 index
// entries, and the pools of the known headers.
bool findNode(std::uintptr_t at, NodeExtent* out);
// The same, asked with the records' lock held (the check of a container
// lent over a node's indices). findNode takes the lock itself.
bool findNodeLocked(const RecordsLocked&, std::uintptr_t at, NodeExtent* out);

}  // namespace bindings::core
