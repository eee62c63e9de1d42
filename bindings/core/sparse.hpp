// Passthrough bodies of the sparse-matrix keys that the uniform binding rules
// do not cover (listed in bindings/core/sparse.overrides). Each runs inside
// kx::runPassThrough and tests its own input count.
//
// Every call below that walks or extends a sparse matrix's header first
// checks that the library can walk it (kx/Sparse.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/Sparse.hpp"

namespace kx::sparse {

// ---- matrix -----------------------------------------------------------------

// size(i): the extent of dimension i, 0 for a matrix without header. The
// library reads the header's 32-entry array without a bound, so an index
// outside it is refused.
inline void size(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::SparseMat&> self(c, 0);
    Arg<int> i(c, 1);
    const cv::SparseMat& m = self.get();
    if (m.hdr != nullptr && (i.get() < 0 || i.get() >= static_cast<int>(cv::SparseMat::MAX_DIM))) refuse(refusal::kIndexOutOfRange);
    ret(c, KX_CALL(m.size(i.get())));
}

// node(nidx): the node that starts nidx bytes into the pool, as a borrowed
// handle. A matrix without header has no pool; the node's links must lie
// inside the pool.
inline void node(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::SparseMat&> self(c, 0);
    Arg<unsigned long> nidx(c, 1);
    cv::SparseMat& m = self.get();
    if (m.hdr == nullptr) refuse(refusal::kEmptyArray);
    const std::size_t pool = m.hdr->pool.size();
    if (nidx.get() >= pool || pool - nidx.get() < kNodeHead) refuse(refusal::kIndexOutOfRange);
    ret(c, KX_CALL(m.node(nidx.get())));
}

// removeNode(hidx, nidx, previdx): unlinks node nidx from bucket hidx. The
// library follows the arguments blindly, so they must describe a link that
// exists: nidx in the chain of bucket hidx, previdx its predecessor there (0
// when nidx heads the chain).
inline void removeNode(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::SparseMat&> self(c, 0);
    Arg<unsigned long> hidx(c, 1);
    Arg<unsigned long> nidx(c, 2);
    Arg<unsigned long> previdx(c, 3);
    cv::SparseMat& m = self.get();
    if (m.hdr == nullptr) refuse(refusal::kEmptyArray);
    checkWalkable(m);
    const Hdr& h = *m.hdr;
    if (hidx.get() >= h.hashtab.size()) refuse(refusal::kIndexOutOfRange);
    std::size_t prev = 0, at = h.hashtab[hidx.get()];
    while (at != 0 && at != nidx.get()) {
        prev = at;
        at = detail::nodeAt(h, at).next;
    }
    if (at == 0 || prev != previdx.get()) refuse(refusal::kInvalidArgument);
    ret(c, KX_CALL(m.removeNode(hidx.get(), nidx.get(), previdx.get())));
}

// resizeHashTab(newsize): rehashes every node, so the header must be walkable.
inline void resizeHashTab(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::SparseMat&> self(c, 0);
    Arg<unsigned long> newsize(c, 1);
    cv::SparseMat& m = self.get();
    if (m.hdr == nullptr) refuse(refusal::kEmptyArray);
    checkWalkable(m);
    ret(c, KX_CALL(m.resizeHashTab(newsize.get())));
}

// clone: a new matrix, default-constructed, that the source copies itself into.
inline void clone(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::SparseMat&> self(c, 0);
    checkWalkable(self.get());
    ret(c, KX_CALL(self.get().clone()));
}

// copyTo into a sparse or a dense matrix: walks the source.
template <typename Target>
void copyTo(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::SparseMat&> self(c, 0);
    Arg<Target&> target(c, 1);
    checkWalkable(self.get());
    ret(c, KX_CALL(self.get().copyTo(target.get())));
}

// convertTo a sparse matrix (alpha 1 when omitted). A source without header
// converting into a target without header would make the library recurse
// until the stack is gone, so that pair is refused.
inline void convertToSparse(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<cv::SparseMat&> self(c, 0);
    Arg<cv::SparseMat&> target(c, 1);
    Arg<int> rtype(c, 2);
    if (self.get().hdr == nullptr && target.get().hdr == nullptr) refuse(refusal::kEmptyArray);
    checkWalkable(self.get());
    if (c.count() == 3) return ret(c, KX_CALL(self.get().convertTo(target.get(), rtype.get())));
    Arg<double> alpha(c, 3);
    ret(c, KX_CALL(self.get().convertTo(target.get(), rtype.get(), alpha.get())));
}

// convertTo a dense matrix (alpha 1, beta 0 when omitted).
inline void convertToDense(Call& c) {
    if (!counts(c, 3, 5)) return;
    Arg<cv::SparseMat&> self(c, 0);
    Arg<cv::Mat&> target(c, 1);
    Arg<int> rtype(c, 2);
    checkWalkable(self.get());
    if (c.count() == 3) return ret(c, KX_CALL(self.get().convertTo(target.get(), rtype.get())));
    Arg<double> alpha(c, 3);
    if (c.count() == 4) return ret(c, KX_CALL(self.get().convertTo(target.get(), rtype.get(), alpha.get())));
    Arg<double> beta(c, 4);
    ret(c, KX_CALL(self.get().convertTo(target.get(), rtype.get(), alpha.get(), beta.get())));
}

// assignTo (type -1 when omitted): a type of 0 or more converts, which the
// same pair of matrices without header would turn into endless recursion.
inline void assignTo(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<cv::SparseMat&> self(c, 0);
    Arg<cv::SparseMat&> target(c, 1);
    if (c.count() == 2) return ret(c, KX_CALL(self.get().assignTo(target.get())));
    Arg<int> type(c, 2);
    if (type.get() >= 0) {
        if (self.get().hdr == nullptr && target.get().hdr == nullptr) refuse(refusal::kEmptyArray);
        checkWalkable(self.get());
    }
    ret(c, KX_CALL(self.get().assignTo(target.get(), type.get())));
}

// begin and end: the iterator's element pointer is taken from the hash table,
// so the header is checked first.
inline void begin(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::SparseMat&> self(c, 0);
    checkWalkable(self.get());
    ret(c, KX_CALL(self.get().begin()));
}
inline void end(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::SparseMat&> self(c, 0);
    checkWalkable(self.get());
    ret(c, KX_CALL(self.get().end()));
}

// ---- releases -------------------------------------------------------------------
//
// A header dies with the last matrix that refers to it, a standalone header
// or node with its last holder. Containers over their members may have been
// lent to the host; their records go with them.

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

// ---- iterators ----------------------------------------------------------------

// Iterator from a matrix (a null matrix passes to the library, which makes an
// iterator without matrix).
template <typename It, typename MatPtr>
void iteratorOver(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<MatPtr> m(c, 0);
    if (m.get() != nullptr) checkWalkable(*m.get());
    construct<It>(c, m.get());
}

// node() of an iterator: the node before the element pointer, which must be a
// node of the matrix's pool (the header may have changed since the iterator
// was made). An iterator past the end or without matrix gives address 0.
template <typename It>
void iteratorNode(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<It&> self(c, 0);
    const cv::SparseMatConstIterator& it = self.get();
    if (it.ptr != nullptr && it.m != nullptr && it.m->hdr != nullptr) {
        checkWalkable(*it.m);
        const Hdr& h = *it.m->hdr;
        const auto at = reinterpret_cast<std::uintptr_t>(it.ptr);
        const auto base = reinterpret_cast<std::uintptr_t>(h.pool.data());
        const auto offset = static_cast<std::uintptr_t>(h.valueOffset);
        if (at < base + offset || !detail::isNode(h, at - offset - base)) refuse(refusal::kIndexOutOfRange);
    }
    ret(c, KX_CALL(self.get().node()));
}

}  // namespace kx::sparse
