// Internal pointers whose change means that objects reached through them may
// be gone: a shared pointer's object, a matrix's storage record, a sparse
// matrix's header and node pool. A parameter of such a class that the bound
// operation may change is watched: when the pointers differ after the call,
// the borrowed records of what was reached through them are dropped (a
// handle the host took of the old object is refused from then on, instead
// of reading freed memory). So are the vectors the call may change (a vector
// parameter, the vectors an output proxy designates, the vectors an object
// the call may change lent to the host), whose records of what lay in the
// storage they gave up go, and the byte storage inside which handles of an
// object's parts lie (a sparse matrix's node pool), whose records go with
// the part of it that moved or was cut.
//
// Matrices the call may change, by reference or through an output proxy,
// are also emptied after it where a failed allocation left them with sizes
// over no storage (emptyUnallocated).
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <cstddef>
#include <exception>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

#include "kx/Containers.hpp"
#include "kx/Headers.hpp"
#include "kx/Layouts.hpp"
#include "kx/Objects.hpp"
#include "kx/VectorWatch.hpp"

namespace kx {

template <typename T>
struct InternalPointers {
    static constexpr bool watched = false;
};
template <typename T>
struct InternalPointers<cv::Ptr<T>> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const cv::Ptr<T>& p) noexcept { return {p.get(), nullptr}; }
};
template <>
struct InternalPointers<cv::Mat> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const cv::Mat& m) noexcept { return {m.u, m.data}; }
};
template <typename T>
struct InternalPointers<cv::Mat_<T>> : InternalPointers<cv::Mat> {};
template <>
struct InternalPointers<cv::UMat> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const cv::UMat& m) noexcept { return {m.u, nullptr}; }
};
// A sparse matrix's header.
template <>
struct InternalPointers<cv::SparseMat> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const cv::SparseMat& m) noexcept { return {m.hdr, nullptr}; }
};

// The byte storage of the parts that handles designate (a sparse header's
// node pool), whose part that moves or is cut loses what lay in it, whatever
// else stays: a matrix's through its header, a header's own.
template <typename T>
struct HeldParts {};
template <>
struct HeldParts<cv::SparseMat> {
    static const std::vector<uchar>* of(const cv::SparseMat& m) noexcept { return m.hdr != nullptr ? &m.hdr->pool : nullptr; }
};
template <>
struct HeldParts<cv::SparseMat::Hdr> {
    static const std::vector<uchar>* of(const cv::SparseMat::Hdr& h) noexcept { return &h.pool; }
};

// A failed allocation leaves a matrix with sizes over no storage: the
// library sets the new sizes before it allocates and keeps them when the
// allocation throws. Views of such a header start at null plus their offset,
// and loops that take it for a matrix with elements read through it. After
// the call such a matrix is emptied (sizes 0; type and dimension count
// kept), as the library leaves a matrix it could not make.
inline void emptyUnallocated(cv::Mat& m) noexcept {
    if (m.data == nullptr && m.u == nullptr && m.dims > 0 && m.total() > 0) m.release();
}
inline void emptyUnallocated(cv::UMat& m) noexcept {
    if (m.u == nullptr && m.dims > 0 && m.total() > 0) m.release();
}
template <typename C>
constexpr bool kEmptiedUnallocated = std::is_same_v<C, cv::Mat> || std::is_same_v<C, cv::UMat>;
template <typename T>
constexpr bool kEmptiedUnallocated<cv::Mat_<T>> = true;
template <typename C>
constexpr bool kOutputProxy = std::is_same_v<C, cv::_OutputArray> || std::is_same_v<C, cv::_InputOutputArray>;

// The matrices an output proxy designates, emptied after the call where
// they have sizes over no storage.
inline void emptyUnallocatedTargets(const cv::_OutputArray& a) noexcept {
    void* obj = a.getObj();
    switch (a.kind()) {
        case cv::_InputArray::MAT:
            emptyUnallocated(*static_cast<cv::Mat*>(obj));
            break;
        case cv::_InputArray::UMAT:
            emptyUnallocated(*static_cast<cv::UMat*>(obj));
            break;
        case cv::_InputArray::STD_VECTOR_MAT:
            for (cv::Mat& m : *static_cast<std::vector<cv::Mat>*>(obj)) emptyUnallocated(m);
            break;
        case cv::_InputArray::STD_VECTOR_UMAT:
            for (cv::UMat& m : *static_cast<std::vector<cv::UMat>*>(obj)) emptyUnallocated(m);
            break;
        case cv::_InputArray::STD_ARRAY_MAT:
            for (int i = 0; i < a.getSz().height; ++i) emptyUnallocated(static_cast<cv::Mat*>(obj)[i]);
            break;
        default:
            break;
    }
}

namespace detail {
// A vector whose elements the call may also assign: watched as above, and
// each element that something was taken from compared with what it was, so
// that an element whose pointers changed loses what was reached through
// them (and only such an element: a call that reads the vector changes
// nothing; an element nothing was taken from has nothing to lose). Matrix
// elements are emptied (emptyUnallocated) where the call ended in an exception,
// the only way out of a failed allocation: a call costs what it touches, not
// what the vector holds.
template <typename E>
class ElementsWatch {
public:
    explicit ElementsWatch(std::vector<E>* v) : v_(v), vector_(v), exceptions_(std::uncaught_exceptions()) {
        if constexpr (InternalPointers<E>::watched) {
            data_ = v->data();
            elementsTakenFrom(v->data(), v->size(), sizeof(E), taken_);
            before_.reserve(taken_.size());
            for (std::size_t k : taken_) before_.push_back(InternalPointers<E>::of((*v)[k]));
        }
    }
    ElementsWatch(const ElementsWatch&) = delete;
    ElementsWatch& operator=(const ElementsWatch&) = delete;
    void check() const noexcept {
        vector_.check();
        if constexpr (InternalPointers<E>::watched)
            if (v_->data() == data_)
                for (std::size_t i = 0; i < taken_.size(); ++i) {
                    const std::size_t k = taken_[i];
                    if (k < v_->size() && InternalPointers<E>::of((*v_)[k]) != before_[i])
                        invalidateOutside(&(*v_)[k], sizeof(E));
                }
        if constexpr (kEmptiedUnallocated<E>)
            if (std::uncaught_exceptions() > exceptions_)
                for (E& m : *v_) emptyUnallocated(m);
    }

private:
    std::vector<E>* v_;
    VectorWatch<E> vector_;
    int exceptions_;
    const E* data_ = nullptr;
    std::vector<std::size_t> taken_;
    std::vector<std::array<const void*, 2>> before_;
};

template <typename C>
concept HoldsParts = requires(const C& c) { HeldParts<C>::of(c); };
}  // namespace detail

namespace detail {
// The headers of an object the call may change, as they view before the
// call: those whose view the call changed are noted after it (noteHeaders),
// where they take a view, view other storage or take data of their own.
template <typename C>
class HeaderWatch {
public:
    explicit HeaderWatch(const C* object) noexcept : object_(object) {
        if (object_ == nullptr) return;
        const HeaderList l = Headers<C>::of(*object_);
        for (std::uint8_t i = 0; i < l.count; ++i) before_[i] = l.headers[i].view(l.headers[i].at);
    }
    HeaderWatch(const HeaderWatch&) = delete;
    HeaderWatch& operator=(const HeaderWatch&) = delete;
    void check() const noexcept {
        if (object_ == nullptr) return;
        const HeaderList l = Headers<C>::of(*object_);
        for (std::uint8_t i = 0; i < l.count; ++i) {
            const Span now = l.headers[i].view(l.headers[i].at);
            if (now.first != before_[i].first || now.last != before_[i].last) return noteHeaders(l);
        }
    }

private:
    const C* object_;
    Span before_[kMaxHeaders];
};
}  // namespace detail

// Watches the object of a parameter the call may change (nothing for classes
// without watched pointers or parts, or a null object).
template <typename C, bool = InternalPointers<C>::watched || detail::HoldsParts<C>>
class Watch {
public:
    explicit Watch(const C*) noexcept {}
    void check() const noexcept {}
};
template <typename C>
class Watch<C, true> {
public:
    explicit Watch(C* object) noexcept : object_(object), held_(heldOf(object)), headers_(object) {
        if constexpr (InternalPointers<C>::watched)
            if (object_ != nullptr) before_ = InternalPointers<C>::of(*object_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // After the call: drops what was reached through pointers that changed,
    // and what lay in the part of its parts' storage that moved or was cut,
    // and empties a matrix left with sizes over no storage.
    void check() const noexcept {
        if (object_ == nullptr) return;
        if constexpr (InternalPointers<C>::watched)
            if (InternalPointers<C>::of(*object_) != before_) detail::invalidateOutside(object_, sizeof(C));
        held_.check(heldOf(object_));
        if constexpr (kEmptiedUnallocated<C>) emptyUnallocated(*object_);
        if constexpr (kHeaderClass<C>) headers_.check();
    }

private:
    static const std::vector<uchar>* heldOf(const C* object) noexcept {
        if constexpr (detail::HoldsParts<C>)
            return object != nullptr ? HeldParts<C>::of(*object) : nullptr;
        else
            return nullptr;
    }
    C* object_;
    std::array<const void*, 2> before_{};
    detail::HeldWatch held_;
    [[no_unique_address]] std::conditional_t<kHeaderClass<C>, detail::HeaderWatch<C>, detail::NoHeaders> headers_;
};

namespace detail {
// The objects an output proxy designates, watched as a parameter the call
// may change is: a matrix as a matrix by reference, a vector of matrices as
// a vector whose elements the call may assign. The rest are emptied where
// they have sizes over no storage.
class TargetWatch {
public:
    explicit TargetWatch(const cv::_OutputArray& a) : a_(&a), kind_(a.kind()) {
        void* obj = a.getObj();
        if (obj == nullptr) return;
        switch (kind_) {
            case cv::_InputArray::MAT: mat_.emplace(static_cast<cv::Mat*>(obj)); break;
            case cv::_InputArray::UMAT: umat_.emplace(static_cast<cv::UMat*>(obj)); break;
            case cv::_InputArray::STD_VECTOR_MAT: mats_.emplace(static_cast<std::vector<cv::Mat>*>(obj)); break;
            case cv::_InputArray::STD_VECTOR_UMAT: umats_.emplace(static_cast<std::vector<cv::UMat>*>(obj)); break;
            case cv::_InputArray::STD_VECTOR_CUDA_GPU_MAT:
                gpumats_.emplace(static_cast<std::vector<cv::cuda::GpuMat>*>(obj));
                break;
            default: break;
        }
    }
    TargetWatch(const TargetWatch&) = delete;
    TargetWatch& operator=(const TargetWatch&) = delete;
    void check() const noexcept {
        if (mat_) mat_->check();
        if (umat_) umat_->check();
        if (mats_) mats_->check();
        if (umats_) umats_->check();
        if (gpumats_) gpumats_->check();
        if (kind_ == cv::_InputArray::STD_ARRAY_MAT) emptyUnallocatedTargets(*a_);
        // The headers the call may have written into a vector of matrices,
        // where they lie now (a level that is the input itself views its storage).
        if (!activePolicy().fillsTargets) return;
        if (mats_) noteElementHeaders(*static_cast<const std::vector<cv::Mat>*>(a_->getObj()));
        if (umats_) noteElementHeaders(*static_cast<const std::vector<cv::UMat>*>(a_->getObj()));
    }

private:
    const cv::_OutputArray* a_;
    int kind_;
    std::optional<Watch<cv::Mat>> mat_;
    std::optional<Watch<cv::UMat>> umat_;
    std::optional<ElementsWatch<cv::Mat>> mats_;
    std::optional<ElementsWatch<cv::UMat>> umats_;
    std::optional<ElementsWatch<cv::cuda::GpuMat>> gpumats_;
};

// The runs of headers an object lays out (its vectors of headers), as they
// are before a call that keeps inputs in it or a growth that relocates it.
struct RunsBefore {
    struct One {
        std::uint64_t vector;
        std::uint64_t first;
        std::size_t count;
        std::size_t elementSize;
    };
    One runs[kMaxRuns];
    std::uint8_t count = 0;
};
template <typename K>
RunsBefore runsOf(const K& object) noexcept {
    RunsBefore b;
    if constexpr (kHoldsHeaders<K>) {
        const HeaderList l = Headers<K>::of(object);
        for (std::uint8_t k = 0; k < l.runCount; ++k) {
            const HeaderRun& r = l.runs[k];
            b.runs[b.count++] = {r.vector, r.elements.first, (r.elements.last - r.elements.first) / r.elementSize, r.elementSize};
        }
    } else {
        (void)object;
    }
    return b;
}

// The one step for "the runs an object lays out may have moved": after a
// call that keeps inputs in the object, or a growth that relocated it by
// `shift` bytes (its vectors' objects with it), each run of `before` is read
// where its vector now lies; one whose elements moved or shrank takes the
// views recorded there along, and what lay past its end goes
// (vectorChanged). Answers, run by run, how many of its elements were there
// before and still are.
inline std::array<std::size_t, kMaxRuns> runsMoved(const RunsBefore& before, std::ptrdiff_t shift = 0) noexcept {
    std::array<std::size_t, kMaxRuns> stayed{};
    for (std::uint8_t j = 0; j < before.count; ++j) {
        const RunsBefore::One& was = before.runs[j];
        const std::uint64_t vector = was.vector + static_cast<std::uint64_t>(shift);
        const VectorRep v = vectorAt(vector);
        const auto first = reinterpret_cast<std::uint64_t>(v.first);
        const std::size_t now = static_cast<std::size_t>(reinterpret_cast<std::uint64_t>(v.last) - first) / was.elementSize;
        if (was.first != first || now < was.count)
            vectorChanged(reinterpret_cast<const void*>(vector), reinterpret_cast<const void*>(was.first),
                          was.count * was.elementSize, v.first, now * was.elementSize);
        stayed[j] = std::min(was.count, now);
    }
    return stayed;
}

// After a call that keeps inputs in `object` (or forgets what it kept),
// whose runs were `before`, whether it returned or threw: its runs that
// moved take their views along (runsMoved); the object keeps what its state
// shares now of what the call was given, as far as the call may have
// changed that state (what a call that adds appended to its runs; all of
// them for one that replaces or forgets); and the headers the call may have
// added are noted where they lie. A call that adds costs what it added, not
// what the object holds.
template <typename K>
void keepAfterCall(const K& object, const RunsBefore& before, std::weak_ptr<const void> life, Kept mode) noexcept {
    HeaderList l;
    if constexpr (kHoldsHeaders<K>) l = Headers<K>::of(object);
    HeaderList changed = l;
    const std::array<std::size_t, kMaxRuns> stayed = runsMoved(before);
    bool whole = true;
    if (mode == Kept::Adds)
        for (std::uint8_t j = 0; j < before.count; ++j)
            for (std::uint8_t k = 0; k < changed.runCount; ++k)
                if (changed.runs[k].vector == before.runs[j].vector && stayed[j] != 0) {
                    changed.runs[k].elements.first += stayed[j] * before.runs[j].elementSize;
                    whole = false;
                }
    keepViewsIn(&object, life, keepingOf(object, changed, mode));
    noteHeaders(l, Noted::Given);
    noteRunHeaders(changed, &object, RunsOf::Object, Noted::Given, life, whole);
}

// The object of a method that keeps inputs (or forgets what it kept), and
// an object its layout says its keeping calls give them too (an extractor's
// matcher), as they are before the call (nothing for a null object: a call
// that keeps nothing in it). A class that says nothing of its state keeps
// every input noted.
class PlainKeeper {
public:
    explicit PlainKeeper(const void* object) noexcept : object_(object) {}
    void check(Kept mode) const noexcept {
        if (object_ != nullptr) keepViewsIn(object_, sharedLifeOf(object_), Keeping{mode});
    }

private:
    const void* object_;
};
template <typename C>
class StateKeeper {
public:
    explicit StateKeeper(const C* object) noexcept : object_(object) {
        if (object == nullptr) return;
        runs_ = runsOf(*object);
        if constexpr (requires { Headers<C>::alsoKeptBy(*object); }) {
            const auto* also = Headers<C>::alsoKeptBy(*object).get();
            also_ = also;
            if (also != nullptr) alsoRuns_ = runsOf(*also);
        }
    }
    StateKeeper(const StateKeeper&) = delete;
    StateKeeper& operator=(const StateKeeper&) = delete;
    void check(Kept mode) const noexcept {
        if (object_ == nullptr) return;
        keepAfterCall(*object_, runs_, sharedLifeOf(object_), mode);
        if constexpr (requires { Headers<C>::alsoKeptBy(*object_); })
            if (const auto& other = Headers<C>::alsoKeptBy(*object_))
                keepAfterCall(*other, other.get() == also_ ? alsoRuns_ : RunsBefore{}, std::weak_ptr<const void>(other),
                              Headers<C>::kAlsoKept);
    }

private:
    const C* object_;
    RunsBefore runs_;
    const void* also_ = nullptr;
    RunsBefore alsoRuns_;
};
template <typename C>
using KeeperWatch = std::conditional_t<SaysWhatItKeeps<C>, StateKeeper<C>, PlainKeeper>;

// The vectors an object the call may change lent to the host and keeps
// inside itself, as they are before the call: its own methods may move them
// behind the records. After the call each one that moved or shrank is
// watched as a vector parameter is.
class LentWatch {
public:
    explicit LentWatch(const void* object, std::size_t bytes)
        : lent_(object != nullptr ? lentVectorsOf(object, bytes) : LentVectors{}) {}
    LentWatch(const LentWatch&) = delete;
    LentWatch& operator=(const LentWatch&) = delete;
    void check() const noexcept {
        if (!lent_.ones.empty()) followLentVectors(lent_);
    }

private:
    LentVectors lent_;
};
}  // namespace detail

}  // namespace kx
