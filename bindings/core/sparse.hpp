// The sparse-matrix bindings (listed in bindings/core/sparse.overrides and
// sparse.guards). Each passthrough body runs inside kx::runPassThrough and
// tests its own input count.
//
// Every call that walks or extends a sparse matrix's header first checks that
// the library can walk it (bindings/core/sparsewalk.hpp).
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
// names no node, and the record there could not be read).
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
}

// removeNode(hidx, nidx, previdx) unlinks node nidx from bucket hidx, and
// resizeHashTab(newsize) rehashes every node: the header must be there and
// walkable. removeNode follows its arguments blindly, so they must describe a
// link that exists: nidx in the chain of bucket hidx, previdx its predecessor
// there (0 when nidx heads the chain).
inline void requireHeader(const cv::SparseMat& m, const auto&...) {
    if (m.hdr == nullptr)
        refuse(refusal::kEmptyArray, "the sparse matrix (%s) has no header, whose hash chains the call follows",
               InputName::of(m).c_str());
    checkWalkable(m, Named("the sparse matrix", InputName::of(m)));
}
inline void requireLink(const cv::SparseMat& m, std::size_t hidx, std::size_t nidx, std::size_t previdx) {
    requireHeader(m);
    const Hdr& h = *m.hdr;
    if (hidx >= h.hashtab.size())
        refuse(refusal::kIndexOutOfRange, "hidx %zu is outside the hash table's %zu buckets", hidx, h.hashtab.size());
    std::size_t prev = 0, at = h.hashtab[hidx];
    while (at != 0 && at != nidx) {
        prev = at;
        at = detail::nodeAt(h, at).next;
    }
    if (at == 0)
        refuse(refusal::kInvalidArgument,
               "nidx %zu is no node of the chain of bucket hidx %zu, which removeNode unlinks", nidx, hidx);
    if (prev != previdx)
        refuse(refusal::kInvalidArgument,
               "previdx %zu is not the node before nidx %zu in the chain of bucket %zu, which is %zu (0: none)",
               previdx, nidx, hidx, prev);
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
// header's members (its pool, hash table and extents) or a node's indices.
// Taken while the object lives; their records are dropped once it is gone,
// so that a container the host keeps names nothing instead of freed memory.
struct LentMembers {
    const void* pool = nullptr;
    const void* hashtab = nullptr;
    const void* indices = nullptr;  // the extents of a header, the indices of a node

    static LentMembers of(const Hdr* h) {
        return h == nullptr ? LentMembers{} : LentMembers{&h->pool, &h->hashtab, &h->size[0]};
    }
    static LentMembers of(const Node* n) { return n == nullptr ? LentMembers{} : LentMembers{nullptr, nullptr, &n->idx[0]}; }

    void forget() const noexcept {
        if (pool) kx::detail::forgetContainer(pool, Storage::Vector, ContainerId<unsigned char>::value);
        if (hashtab) kx::detail::forgetContainer(hashtab, Storage::Vector, ContainerId<unsigned long>::value);
        if (indices) kx::detail::forgetContainer(indices, Storage::Buffer, ContainerId<int>::value);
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
// only the storage the node really has.

// The storage behind a node's address.
struct NodeExtent {
    std::size_t bytes = 0;    // bytes from the node's address to the end of its storage
    std::size_t entries = 0;  // index entries the node holds
};

namespace detail {

// Whether f holds for an element of a host-side array of E. Only arrays the
// host owns are looked at: they live until their "delete".
template <typename E, typename F>
bool anyElement(std::uint64_t address, const ContainerRecord& r, F& f) {
    if (!r.owned) return false;
    const auto [first, count] = kx::detail::recordedElements<E>(address, r);
    for (std::size_t i = 0; i < count; ++i)
        if (f(first[i])) return true;
    return false;
}

}  // namespace detail

// Whether f(header) holds for a header this library knows: the header of a
// matrix that a handle owns or a host-side array holds, a standalone header,
// or a header of a host-side array. Stops at the first that answers true.
template <typename F>
bool anyKnownHeader(F&& f) {
    struct Context {
        std::remove_reference_t<F>* f;
        bool hit;
    } ctx{&f, false};
    auto onMatrix = [](const void* c, const HolderRecord& r) {
        auto& x = *static_cast<Context*>(const_cast<void*>(c));
        const Hdr* h = static_cast<const cv::SparseMat*>(r.object)->hdr;
        return x.hit = h != nullptr && (*x.f)(*h);
    };
    auto onHeader = [](const void* c, const HolderRecord& r) {
        auto& x = *static_cast<Context*>(const_cast<void*>(c));
        return x.hit = (*x.f)(*static_cast<const Hdr*>(r.object));
    };
    auto onMatrices = [](const void* c, std::uint64_t address, const ContainerRecord& r) {
        auto& x = *static_cast<Context*>(const_cast<void*>(c));
        auto viaMatrix = [&](const cv::SparseMat& m) { return m.hdr != nullptr && (*x.f)(*m.hdr); };
        return x.hit = detail::anyElement<cv::SparseMat>(address, r, viaMatrix);
    };
    auto onHeaders = [](const void* c, std::uint64_t address, const ContainerRecord& r) {
        auto& x = *static_cast<Context*>(const_cast<void*>(c));
        return x.hit = detail::anyElement<Hdr>(address, r, *x.f);
    };
    kx::detail::visitHolders(ClassInfo<cv::SparseMat>::id, &ctx, onMatrix);
    if (!ctx.hit) kx::detail::visitHolders(ClassInfo<Hdr>::id, &ctx, onHeader);
    if (!ctx.hit) kx::detail::visitContainers(ContainerId<cv::SparseMat>::value, &ctx, onMatrices);
    if (!ctx.hit) kx::detail::visitContainers(ContainerId<Hdr>::value, &ctx, onHeaders);
    return ctx.hit;
}

// Finds a node among the storage this library knows: standalone nodes, and
// the pools of the known headers.
inline bool findNode(std::uintptr_t at, NodeExtent* out) {
    struct Query {
        std::uintptr_t at;
        bool hit;
    } q{at, false};
    kx::detail::visitHolders(ClassInfo<Node>::id, &q, [](const void* ctx, const HolderRecord& r) {
        auto& query = *static_cast<Query*>(const_cast<void*>(ctx));
        return query.hit = reinterpret_cast<std::uintptr_t>(r.object) == query.at;
    });
    if (q.hit || kxCppRecordedElementsFrom<Node>(reinterpret_cast<const Node*>(at)) > 0) {
        *out = {sizeof(Node), cv::SparseMat::MAX_DIM};
        return true;
    }
    // In a pool: up to the pool's end, with the header's dims entries.
    return anyKnownHeader([&](const Hdr& h) {
        const auto base = reinterpret_cast<std::uintptr_t>(h.pool.data());
        if (h.pool.empty() || at < base || at - base >= h.pool.size()) return false;
        const std::size_t bytes = h.pool.size() - (at - base);
        const std::size_t room = bytes > kNodeHead ? (bytes - kNodeHead) / sizeof(int) : 0;
        const std::size_t dims = h.dims > 0 ? std::min<std::size_t>(h.dims, cv::SparseMat::MAX_DIM) : 0;
        *out = {bytes, std::min(dims, room)};
        return true;
    });
}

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
// array, so every use of it locates the node again.
inline bool indicesStillLent(std::uint64_t address, std::size_t count) {
    NodeExtent e;
    return findNode(static_cast<std::uintptr_t>(address) - kNodeHead, &e) && e.entries >= count;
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

template <typename M, M Hdr::*Member>
bool memberStillLent(std::uint64_t address, std::size_t) {
    return anyKnownHeader([&](const Hdr& h) { return reinterpret_cast<std::uint64_t>(&(h.*Member)) == address; });
}

// "DM/?get/cv::SparseMat::Hdr/pool", ".../hashtab": the member vector in place.
template <auto Member>
void getHeaderVector(Call& c) {
    using V = std::remove_reference_t<decltype(std::declval<Hdr&>().*Member)>;
    if (!counts(c, 1, 1)) return;
    Arg<Hdr&> self(c, 0);
    c.push(kxCppLendVector<typename V::value_type>(self.get().*Member, Lend::Writable, &memberStillLent<V, Member>));
}

// "DM/?get/cv::SparseMat::Hdr/size": the 32 extents in place.
inline void getHeaderExtents(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<Hdr&> self(c, 0);
    c.push(kxCppLendBuffer<int>(&self.get().size[0], {cv::SparseMat::MAX_DIM},
                                &memberStillLent<int[cv::SparseMat::MAX_DIM], &Hdr::size>));
}

// ---- iterators ----------------------------------------------------------------

// node() of an iterator: the node before the element pointer, which must be a
// node of the matrix's pool (the header may have changed since the iterator
// was made). An iterator past the end or without matrix gives address 0.
inline void requireIteratorNode(const cv::SparseMatConstIterator& it) {
    if (it.ptr != nullptr && it.m != nullptr && it.m->hdr != nullptr) {
        checkWalkable(*it.m, "the iterator's matrix");
        const Hdr& h = *it.m->hdr;
        const auto at = reinterpret_cast<std::uintptr_t>(it.ptr);
        const auto base = reinterpret_cast<std::uintptr_t>(h.pool.data());
        const auto offset = static_cast<std::uintptr_t>(h.valueOffset);
        if (at < base + offset || !detail::isNode(h, at - offset - base))
            refuse(refusal::kIndexOutOfRange,
                   "the iterator's element (%s) is no longer the value of a node in its matrix's pool (the header "
                   "changed since the iterator was made)",
                   InputName::of(it).c_str());
    }
}

}  // namespace bindings::core
