// The sparse-matrix bindings (listed in bindings/core/sparse.overrides and
// sparse.guards). Each passthrough body runs inside kx::runPassThrough and
// tests its own input count.
//
// Every call that walks or extends a sparse matrix's header first checks that
// the library can walk it (bindings/core/sparsewalk.hpp); a call on one node
// or link checks that node and its chain. Nodes and the containers lent over
// a header's members are found among the storage this library knows
// (bindings/core/sparseindex.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/core/sparseindex.hpp"
#include "bindings/core/sparsewalk.hpp"

namespace bindings::core {

// ---- matrix -----------------------------------------------------------------
//
// The guards of the matrix keys: the library walks the header of the matrix
// (and of a target) trusting every field the host may have rewritten.

// A header the library can walk (a matrix without header passes): the guard
// of the keys that walk the object (clone, copyTo, convertTo into a dense
// matrix, begin, end), and of the iterators made over a matrix pointer.
inline void requireWalkable(const cv::SparseMat& m, const auto&...) {
    checkWalkable(m, Named("the sparse matrix", InputName::of(m)));
}
inline void requireWalkable(const cv::SparseMat* m) {
    if (m != nullptr) checkWalkable(*m, "_m");
}

// size(i): the extent of dimension i, 0 for a matrix without header. The
// library reads the header's 32-entry array without a bound, so an index
// outside it is refused.
inline void requireDimension(const cv::SparseMat& m, int i) {
    if (m.hdr != nullptr && (i < 0 || i >= static_cast<int>(cv::SparseMat::MAX_DIM)))
        refuse(refusal::kIndexOutOfRange, "i %d is outside the %d extents (0 to %d) of the sparse matrix's header", i,
               static_cast<int>(cv::SparseMat::MAX_DIM), static_cast<int>(cv::SparseMat::MAX_DIM) - 1);
}

// node(nidx): the node that starts nidx bytes into the pool. A matrix without
// header has no pool; the node's links must lie inside the pool, and the node
// must start on a record's alignment (an offset between two such starts
// names no node, and the record there could not be read). The matrix is noted
// with its header, in whose pool the node handle lies.
inline void requireNodeOffset(const cv::SparseMat& m, std::size_t nidx) {
    if (m.hdr == nullptr)
        refuse(refusal::kEmptyArray, "the sparse matrix (%s) has no header, and so no node pool for nidx %zu",
               InputName::of(m).c_str(), nidx);
    const std::size_t pool = m.hdr->pool.size();
    if (nidx >= pool || pool - nidx < kNodeHead)
        refuse(refusal::kIndexOutOfRange,
               "nidx %zu leaves no room for a node's hash value and link (%zu bytes) in the pool of %zu bytes", nidx,
               kNodeHead, pool);
    if (nidx % alignof(Node) != 0)
        refuse(refusal::kInvalidArgument, "nidx %zu is no multiple of %zu, where a node record could start", nidx,
               alignof(Node));
    noteHeader(m);
}

// resizeHashTab(newsize) rehashes every node: the header must be there and
// walkable.
inline void requireHeader(const cv::SparseMat& m, const auto&...) {
    if (m.hdr == nullptr)
        refuse(refusal::kEmptyArray, "the sparse matrix (%s) has no header, whose hash chains the call follows",
               InputName::of(m).c_str());
    checkWalkable(m, Named("the sparse matrix", InputName::of(m)));
}

// removeNode(hidx, nidx, previdx) unlinks node nidx from bucket hidx: it
// writes the link of nidx and of previdx (or the bucket's head), and the free
// list's head. It follows its arguments blindly, so they must describe a link
// that exists: nidx in the chain of bucket hidx, previdx its predecessor there
// (0 when nidx heads the chain). The header's layout and that one chain, as
// far as nidx, are checked; the rest of the matrix is not the call's.
inline void requireLink(const cv::SparseMat& m, std::size_t hidx, std::size_t nidx, std::size_t previdx) {
    if (m.hdr == nullptr)
        refuse(refusal::kEmptyArray, "the sparse matrix (%s) has no header, whose hash chains the call follows",
               InputName::of(m).c_str());
    const Hdr& h = *m.hdr;
    const Named name("the sparse matrix", InputName::of(m));
    checkLayout(m, h, name);
    if (hidx >= h.hashtab.size())
        refuse(refusal::kIndexOutOfRange, "hidx %zu is outside the hash table's %zu buckets", hidx, h.hashtab.size());
    const ChainStop stop = walkChain(h, hidx, nidx, name);
    if (!stop.met)
        refuse(refusal::kInvalidArgument,
               "nidx %zu is no node of the chain of bucket hidx %zu, which removeNode unlinks", nidx, hidx);
    if (stop.previous != previdx)
        refuse(refusal::kInvalidArgument,
               "previdx %zu is not the node before nidx %zu in the chain of bucket %zu, which is %zu (0: none)",
               previdx, nidx, hidx, stop.previous);
}

// A conversion from a source without header into a target without header
// makes the library recurse until the stack is gone: convertTo into a sparse
// matrix, and assignTo with a type of 0 or more (the declaration's default
// type, -1, converts nothing).
inline void requireConvertible(const cv::SparseMat& m, const cv::SparseMat& target, const auto&...) {
    if (m.hdr == nullptr && target.hdr == nullptr)
        refuse(refusal::kEmptyArray,
               "the sparse matrix (%s) and m both have no header, and the conversion between them recurses "
               "without end; one of them needs a header",
               InputName::of(m).c_str());
    checkWalkable(m, Named("the sparse matrix", InputName::of(m)));
}
inline void requireAssignable(const cv::SparseMat& m, const cv::SparseMat& target, int type) {
    if (type >= 0) requireConvertible(m, target);
}
inline void requireAssignable(const cv::SparseMat&, const cv::SparseMat&) {}

// ---- releases -------------------------------------------------------------------
//
// A header dies with the last matrix that refers to it, a standalone header
// or node with its last holder. Containers over their members may have been
// lent to the host; their records go with them.

// The addresses of the containers that may have been lent to the host over a
// header's members (its pool, hash table and extents) or a node's indices,
// and the bytes of a header's node pool, where node handles lie. Taken while
// the object lives; their records are dropped once it is gone, so that a
// container or node handle the host keeps names nothing instead of freed
// memory.
struct LentMembers {
    const void* pool = nullptr;
    const void* hashtab = nullptr;
    const void* indices = nullptr;  // the extents of a header, the indices of a node
    const uchar* nodes = nullptr;   // the pool's bytes
    std::size_t nodeBytes = 0;

    static LentMembers of(const Hdr* h) {
        return h == nullptr ? LentMembers{}
                            : LentMembers{&h->pool, &h->hashtab, &h->size[0], h->pool.data(), h->pool.size()};
    }
    static LentMembers of(const Node* n) { return n == nullptr ? LentMembers{} : LentMembers{nullptr, nullptr, &n->idx[0]}; }

    void forget() const noexcept {
        if (pool) kx::detail::forgetContainer(pool, Storage::Vector, ContainerId<unsigned char>::value);
        if (hashtab) kx::detail::forgetContainer(hashtab, Storage::Vector, ContainerId<unsigned long>::value);
        if (indices) kx::detail::forgetContainer(indices, Storage::Buffer, ContainerId<int>::value);
        if (nodes) kx::detail::invalidateRange(nodes, nodeBytes);
    }
};

namespace detail {

// The object an owning handle's holder keeps, when that holder is its last
// owner; null otherwise (and for anything the release will refuse).
template <typename T>
const T* lastOwned(const Array& handle) {
    const HandleFields h = readHolderFields(handle);
    HolderRecord rec;
    if (h.holder == 0 || !kx::detail::findHolder(h.holder, &rec) || rec.classId != ClassInfo<T>::id) return nullptr;
    const bool last = rec.isConst ? reinterpret_cast<std::shared_ptr<const T>*>(h.holder)->use_count() == 1
                                  : reinterpret_cast<std::shared_ptr<T>*>(h.holder)->use_count() == 1;
    return last ? static_cast<const T*>(rec.object) : nullptr;
}

// The header a matrix gives up, when it is that header's last reference.
inline const Hdr* dyingHeader(const cv::SparseMat* m) {
    return m != nullptr && m->hdr != nullptr && m->hdr->refcount == 1 ? m->hdr : nullptr;
}

}  // namespace detail

template <typename T>
void releaseRecord(Call& c) {
    if (!fixedInputs(c, 1)) return;
    const LentMembers lent = LentMembers::of(detail::lastOwned<T>(c.input(0)));
    kxCppRelease<T>(c.input(0));
    lent.forget();
}

inline void releaseMatrix(Call& c) {
    if (!fixedInputs(c, 1)) return;
    const LentMembers lent = LentMembers::of(detail::dyingHeader(detail::lastOwned<cv::SparseMat>(c.input(0))));
    kxCppRelease<cv::SparseMat>(c.input(0));
    lent.forget();
}

// "MF/cv::SparseMat/release#[void]"
inline void release(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::SparseMat&> self(c, 0);
    const LentMembers lent = LentMembers::of(detail::dyingHeader(&self.get()));
    self.get().release();
    lent.forget();
}

// ---- nodes ----------------------------------------------------------------------
//
// A node handle designates a record in one of two kinds of storage. A
// standalone node (owned by a handle, or an element of a host-side node
// array) is a whole record of 32 index entries. A node inside a matrix's pool
// is only as long as the header's node layout makes it: its index holds the
// header's `dims` entries, followed by the element's value and the next node,
// and the last node of the pool ends where the pool ends. The node keys reach
// only the storage the node really has (findNode, bindings/core/sparseindex.hpp).

// The storage of a node handle's node. A node in no storage this library
// knows (a node of a pool that has since been cut, reallocated or freed, or an
// address the host made up) is refused.
inline NodeExtent locateNode(const Node& n) {
    NodeExtent e;
    if (!findNode(reinterpret_cast<std::uintptr_t>(&n), &e))
        refuse(refusal::kUnknownHandle,
               "the node handle designates no node of a storage this library knows (a node it made, an element of a "
               "host-side node array, or a node in the pool of a known matrix)");
    return e;
}

// Whether lent index entries still belong to a node that holds them: the
// container of a node's indices names storage that moves with its pool or
// array, so every use of it locates the node again (asked with the records'
// lock held).
inline bool indicesStillLent(const RecordsLocked& locked, std::uint64_t address, std::size_t count) {
    NodeExtent e;
    return findNodeLocked(locked, static_cast<std::uintptr_t>(address) - kNodeHead, &e) && e.entries >= count;
}

// The node's extent, where its hash value and link must lie inside it.
inline NodeExtent checkedNode(const Node& n) {
    const NodeExtent e = locateNode(n);
    if (e.bytes < kNodeHead)
        refuse(refusal::kIndexOutOfRange,
               "the node lies %zu bytes before the end of its pool, too few for its hash value and link (%zu bytes)",
               e.bytes, kNodeHead);
    return e;
}

// A standalone copy of a node: its hash value, its link and the index
// entries it holds; the entries a pooled node does not hold are 0.
inline Node copyOf(const Node& n) {
    const NodeExtent e = checkedNode(n);
    Node out{};
    std::memcpy(static_cast<void*>(&out), static_cast<const void*>(&n), kNodeHead + e.entries * sizeof(int));
    return out;
}

// The guard of the reads and writes of hashval and next: they must lie
// inside the node's storage.
inline void requireNodeHead(const Node& n, const auto&...) { checkedNode(n); }

// "DM/?get/cv::SparseMat::Node/idx": a container over the entries the node
// holds, in place (32 for a standalone node, the header's dims in a pool),
// usable while the node stays where it is.
inline void getNodeIndices(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<Node&> self(c, 0);
    const NodeExtent e = checkedNode(self.get());
    c.push(kxCppLendBuffer<int>(&self.get().idx[0], {e.entries}, &indicesStillLent));
}

// "A/cv::SparseMat::Node@[cv::SparseMat::Node]ConstRef"
inline void copySparseNode(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<const Node&> src(c, 0);
    construct<Node>(c, copyOf(src.get()));
}

// "V/cv::SparseMat::Node/append": a zero node (one input) or a copy of the
// given node (two); the copy is made before the vector may grow.
inline void appendNode(Call& c) {
    if (c.count() < 1) return;
    if (c.policy().appendReadsAddressFirst) (void)readContainerAddress(StructArray(c.input(0)));
    if (c.count() == 1) {
        std::vector<Node>& v = hostarrays::vectorOf<Node>(c.input(0));
        const kx::detail::VectorWatch<Node> watch(&v);
        v.emplace_back();
        watch.check();  // handles of elements that moved are refused from now on
    } else if (c.count() == 2) {
        std::vector<Node>& v = hostarrays::vectorOf<Node>(c.input(0));
        Arg<const Node&> value(c, 1);
        const Node copy = copyOf(value.get());
        const kx::detail::VectorWatch<Node> watch(&v);
        v.push_back(copy);
        watch.check();
    }
}

// "V/cv::SparseMat::Node/setElem": input 0 the container, 1 the index, 2 the
// node copied in.
inline void setNodeElement(Call& c) {
    if (!fixedInputs(c, 3)) return;
    const kxCppContainerWrapper<Node> container(c.input(0));
    const auto index = kxCppGetScalarValue<unsigned long long>(c.input(1));
    Arg<const Node&> value(c, 2);
    const ContainerStorage<Node> s = container.storage();
    s.checkWritable();
    if (index >= s.count)
        refuse(refusal::kIndexOutOfRange, "index %llu (%s) is past the host-side array's %zu nodes", index,
               InputName(c.input(1)).c_str(), s.count);
    const Node copy = copyOf(value.get());
    (s.vector ? (*s.vector)[index] : s.buffer[index]) = copy;
}

// ---- header members ---------------------------------------------------------------
//
// The containers lent over a header's pool, hash table and extents name
// storage inside the header, which moves with the array or matrix that holds
// it: every use of such a container finds the header again among the known
// ones.

// Where each lent member lies in a header.
template <auto Member>
constexpr std::size_t memberOffset();
template <>
constexpr std::size_t memberOffset<&Hdr::pool>() { return offsetof(Hdr, pool); }
template <>
constexpr std::size_t memberOffset<&Hdr::hashtab>() { return offsetof(Hdr, hashtab); }
template <>
constexpr std::size_t memberOffset<&Hdr::size>() { return offsetof(Hdr, size); }

// Asked with the records' lock held: the header is found among the known
// ones without taking it again.
template <auto Member>
bool memberStillLent(const RecordsLocked& locked, std::uint64_t address, std::size_t) {
    return knownHeaderLocked(locked, reinterpret_cast<const Hdr*>(address - memberOffset<Member>()));
}

// "DM/?get/cv::SparseMat::Hdr/pool", ".../hashtab": the member vector in place.
template <auto Member>
void getHeaderVector(Call& c) {
    using V = std::remove_reference_t<decltype(std::declval<Hdr&>().*Member)>;
    if (!counts(c, 1, 1)) return;
    Arg<Hdr&> self(c, 0);
    c.push(kxCppLendVector<typename V::value_type>(self.get().*Member, Lend::Writable, &memberStillLent<Member>));
}

// "DM/?get/cv::SparseMat::Hdr/size": the 32 extents in place.
inline void getHeaderExtents(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<Hdr&> self(c, 0);
    c.push(kxCppLendBuffer<int>(&self.get().size[0], {cv::SparseMat::MAX_DIM},
                                &memberStillLent<&Hdr::size>));
}

// ---- iterators ----------------------------------------------------------------

// node() of an iterator: the node before the element pointer, which must be a
// node of the matrix's pool, in the chain of the iterator's own bucket or of
// the bucket its hash value names (the header may have changed since the
// iterator was made, and the host may have rewritten either since). The
// header's layout and those chains are checked, not the rest of the matrix;
// the matrix is noted with its header, and the node handle, a view into the
// matrix's pool, is taken from the matrix. An iterator past the end or
// without matrix gives address 0.
inline void requireIteratorNode(const cv::SparseMatConstIterator& it) {
    if (it.ptr == nullptr || it.m == nullptr || it.m->hdr == nullptr) return;
    const Hdr& h = *it.m->hdr;
    const Named name("the iterator's matrix");
    checkLayout(*it.m, h, name);
    const auto at = reinterpret_cast<std::uintptr_t>(it.ptr);
    const auto base = reinterpret_cast<std::uintptr_t>(h.pool.data());
    const auto offset = static_cast<std::uintptr_t>(h.valueOffset);
    if (at < base + offset || !detail::isNode(h, at - offset - base))
        refuse(refusal::kIndexOutOfRange,
               "the iterator's element (%s) is no longer the value of a node in its matrix's pool (the header "
               "changed since the iterator was made)",
               InputName::of(it).c_str());
    const std::size_t nidx = at - offset - base;
    const std::size_t buckets = h.hashtab.size();
    const std::size_t named = detail::nodeAt(h, nidx).hashval & (buckets - 1);
    const bool own = it.hashidx < buckets && it.hashidx != named;
    if (!(own && walkChain(h, it.hashidx, nidx, name).met) && !walkChain(h, named, nidx, name).met) {
        if (own)
            refuse(refusal::kIndexOutOfRange,
                   "the iterator's element (%s) is the value of the node at pool offset %zu, which neither the chain "
                   "of bucket %zu that the iterator stands in nor the chain of bucket %zu that its hash value names "
                   "holds: no element of its matrix (the header changed since the iterator was made)",
                   InputName::of(it).c_str(), nidx, it.hashidx, named);
        refuse(refusal::kIndexOutOfRange,
               "the iterator's element (%s) is the value of the node at pool offset %zu, which the chain of bucket %zu "
               "that its hash value names does not hold: no element of its matrix (the header changed since the "
               "iterator was made)",
               InputName::of(it).c_str(), nidx, named);
    }
    noteHeader(*it.m);
    kx::detail::noteTakenFrom(kx::detail::disguise(reinterpret_cast<std::uint64_t>(it.m)));
}

}  // namespace bindings::core
