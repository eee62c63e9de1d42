// The matrix headers each bound class lays out, and what storage a header
// views that it does not own (kx/Objects.hpp: Headers<T>). A header views
// storage of its own where OpenCV counts its data: a buffer record `u` that
// OpenCV allocated, or one that keeps the storage it was made over (a
// matrix taken out of a proxy, kept with what it addresses: Retained). A
// header over user memory (a vector's elements, a point, a number, a row
// of another buffer, made without a copy) has no such record, or one marked
// as user memory that nothing counts: the records hold it to the storage
// that held its bytes when they met it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "kx/Containers.hpp"
#include "kx/Objects.hpp"

namespace kx {

// ---- headers that keep their storage ------------------------------------------------

// What a matrix handed out over another's storage keeps (a matrix taken out
// of a proxy or mapped from a device-side matrix): the owner of the objects
// its storage belongs to, a device-side matrix header (so that its buffer is
// never released while mapped), a header of the dense matrix it addresses,
// and the matrix it was made from; and whether those keep the storage it
// views (they do not where that storage is a view itself: the header is
// then held to what holds its bytes, as any view). Destroyed in reverse
// order, the mapped matrix first.
struct Retained {
    std::shared_ptr<const void> owner;
    cv::UMat device;
    cv::Mat source;
    cv::Mat inner;
    bool keepsStorage = true;
};

// Allocator of the records of retained matrices. A record is released when
// no dense or device-side header refers to it any more; with it go what it
// keeps. New storage is never allocated through it.
class RetainingAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        return cv::Mat::getDefaultAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr || u->urefcount != 0 || u->refcount != 0) return;
        delete static_cast<Retained*>(u->userdata);
        u->userdata = nullptr;
        delete u;
    }
};

inline const RetainingAllocator& retainingAllocator() {
    static const RetainingAllocator* a = new RetainingAllocator();  // outlives every record
    return *a;
}

// A header over the elements of `keep.inner` whose record keeps `keep`
// alive while any header refers to it. A matrix without elements comes back
// as it is.
inline cv::Mat retainStorage(Retained keep) {
    if (keep.inner.data == nullptr) return std::move(keep.inner);
    auto kept = std::make_unique<Retained>(std::move(keep));
    const cv::Mat& in = kept->inner;
    cv::Mat hdr(in.dims, in.size.p, in.type(), in.data, in.step.p);
    hdr.flags = in.flags;  // continuity and submatrix marks as they are
    auto* u = new cv::UMatData(&retainingAllocator());
    u->data = u->origdata = const_cast<uchar*>(in.datastart);
    u->size = static_cast<std::size_t>(in.datalimit - in.datastart);
    u->flags = cv::UMatData::USER_ALLOCATED;
    u->userdata = kept.release();
    u->refcount = 1;
    hdr.u = u;
    hdr.datastart = in.datastart;
    hdr.dataend = in.dataend;
    hdr.datalimit = in.datalimit;
    return hdr;
}

// Whether the buffer record `u` counts the storage it describes: OpenCV
// allocated it, or it keeps what it was made over (a retained matrix that
// keeps its storage, a device-side header of a counted matrix).
inline bool countsItsData(const cv::UMatData* u) noexcept {
    for (int depth = 0; u != nullptr && depth < 16; ++depth) {
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) return true;
        if (u->currAllocator == &retainingAllocator()) return static_cast<const Retained*>(u->userdata)->keepsStorage;
        u = u->originalUMatData;  // a device-side header made over a dense one counts it
    }
    return false;
}

// ---- what a header views ------------------------------------------------------------

namespace detail {
// A dense header views the whole buffer it was made over: any region of it
// may be reached again (adjustROI).
inline Span matView(const void* header) noexcept {
    const auto& m = *static_cast<const cv::Mat*>(header);
    if (m.data == nullptr || m.datalimit <= m.datastart || countsItsData(m.u)) return {};
    return {reinterpret_cast<std::uint64_t>(m.datastart), reinterpret_cast<std::uint64_t>(m.datalimit)};
}
inline Span umatView(const void* header) noexcept {
    const auto& m = *static_cast<const cv::UMat*>(header);
    if (m.u == nullptr || m.u->data == nullptr || m.u->size == 0 || countsItsData(m.u)) return {};
    return {reinterpret_cast<std::uint64_t>(m.u->data), reinterpret_cast<std::uint64_t>(m.u->data) + m.u->size};
}
inline void addHeader(HeaderList& l, const cv::Mat& m) noexcept { l.headers[l.count++] = {&m, &matView}; }
inline void addHeader(HeaderList& l, const cv::UMat& m) noexcept { l.headers[l.count++] = {&m, &umatView}; }

// Whether `e` is one of OpenCV's initializer expressions (zeros, ones, eye):
// its first operand is a placeholder over an address OpenCV never reads.
inline bool isInitializer(const cv::MatExpr& e) noexcept {
    static const cv::MatOp* const initializer = cv::Mat::zeros(1, 1, CV_8U).op;
    return e.op != nullptr && e.op == initializer;
}
// An expression waiting to be computed keeps headers of its operands (an
// initializer's placeholder is none).
inline void addHeader(HeaderList& l, const cv::MatExpr& e) noexcept {
    if (!isInitializer(e)) addHeader(l, e.a);
    addHeader(l, e.b);
    addHeader(l, e.c);
}
}  // namespace detail

// A class lays out no header unless it says where its headers lie: every
// bound class that holds matrix headers specialises Headers<T> (the
// generator fails the build of one that does not: kLaysOutHeaders).
template <typename T>
struct Headers {
    static detail::HeaderList of(const T&) noexcept { return detail::HeaderList(); }
};
template <typename T>
concept LaysOutHeaders = requires { Headers<T>::kLaysOut; };
template <typename T>
constexpr bool kLaysOutHeaders = LaysOutHeaders<T>;

// Besides `of` (the headers a use checks), a layout names every other member
// path the generator finds in its class (tests/records/layouts_test.cpp holds
// each layout to them), and what its object reaches through shared pointers:
// - kOwn: paths ("features_[].descriptors") of headers that only the class's
//   own methods fill, always with data of their own;
// - kUnread: paths of headers a call keeps that no later bound call reads;
// - held(const T&): a std::tuple of `const std::shared_ptr<X>*`, the shared
//   pointers whose objects (of a class that lays out headers or keeps inputs)
//   a use of the object reaches: each such object is checked as a use of it
//   would be;
// - alsoKeptBy(const T&) and kAlsoKept: an object it shares (one of `held`)
//   that its keeping calls give their inputs too, and what they do to what
//   that object kept before (an extractor's setVocabulary clears its matcher
//   first).
namespace detail {
template <typename X, typename Held>
struct NamesPointerTo : std::false_type {};
template <typename X, typename... P>
struct NamesPointerTo<X, std::tuple<P...>> : std::bool_constant<(std::is_same_v<P, const std::shared_ptr<X>*> || ...)> {};
}  // namespace detail
template <typename T, typename X>
concept HoldsThrough =
    HoldsObjects<T> && detail::NamesPointerTo<X, decltype(Headers<T>::held(std::declval<const T&>()))>::value;

// What an object's state shares of its inputs' storage once a call that
// keeps them has returned or thrown: the call kept an input only where this
// state views its bytes (OpenCV stored nothing where it threw first; an
// input it converted or copied is its own). A class whose layout shows what
// its calls keep (a matcher's collections) is read through its layout; a
// class whose state lies behind an interface says where in
// bindings/layouts.hpp: KeptState<T>::of(const T&, std::vector<detail::Span>&)
// adds the views of the headers its state holds.
template <typename T>
struct KeptState {};
template <typename T>
concept SaysKeptState = requires(const T& t, std::vector<detail::Span>& out) { KeptState<T>::of(t, out); };

namespace detail {
// The headers of one matrix or expression.
template <typename M>
struct HeadersOf {
    static constexpr bool kLaysOut = true;
    static HeaderList of(const M& m) noexcept {
        HeaderList l;
        addHeader(l, m);
        return l;
    }
};
// A class whose header members only its own methods fill, always with data
// of their own (no bound call gives them a view of another's storage).
struct OwnHeadersOnly {
    static constexpr bool kLaysOut = true;
    template <typename T>
    static HeaderList of(const T&) noexcept {
        return HeaderList();
    }
};
// The run of `n` objects of E from `first` (held by the vector object at
// `vector`, 0 for none): where each one's headers lie, as the first one
// lays them out.
template <typename E>
void addRun(HeaderList& l, const E* first, std::size_t n, std::uint64_t vector) noexcept {
    if (n == 0 || l.runCount == kMaxRuns) return;
    const HeaderList one = Headers<E>::of(*first);
    if (one.count == 0) return;
    HeaderRun& r = l.runs[l.runCount++];
    r.vector = vector;
    r.elementSize = sizeof(E);
    r.elements = {reinterpret_cast<std::uint64_t>(first), reinterpret_cast<std::uint64_t>(first + n)};
    r.count = one.count;
    for (std::uint8_t k = 0; k < one.count; ++k) {
        r.offsets[k] = static_cast<std::uint16_t>(static_cast<const char*>(one.headers[k].at) -
                                                  reinterpret_cast<const char*>(first));
        r.views[k] = one.headers[k].view;
    }
}
template <typename E>
void addRun(HeaderList& l, const std::vector<E>& v) noexcept {
    addRun(l, v.data(), v.size(), reinterpret_cast<std::uint64_t>(&v));
}
}  // namespace detail

template <>
struct Headers<cv::Mat> : detail::HeadersOf<cv::Mat> {};
template <typename T>
struct Headers<cv::Mat_<T>> : Headers<cv::Mat> {};
template <>
struct Headers<cv::UMat> : detail::HeadersOf<cv::UMat> {};
template <>
struct Headers<cv::MatExpr> : detail::HeadersOf<cv::MatExpr> {};
// A proxy lays out the headers of its target: a matrix, a device-side
// matrix, an expression, or a vector of them. The proxy's own records have
// been checked before its target is read.
template <>
struct Headers<cv::_InputArray> {
    static constexpr bool kLaysOut = true;
    static detail::HeaderList of(const cv::_InputArray& p) noexcept {
        detail::HeaderList l;
        const void* obj = p.getObj();
        if (obj == nullptr) return l;
        switch (p.kind()) {
            case cv::_InputArray::MAT: detail::addHeader(l, *static_cast<const cv::Mat*>(obj)); break;
            case cv::_InputArray::UMAT: detail::addHeader(l, *static_cast<const cv::UMat*>(obj)); break;
            case cv::_InputArray::EXPR: detail::addHeader(l, *static_cast<const cv::MatExpr*>(obj)); break;
            case cv::_InputArray::STD_VECTOR_MAT: detail::addRun(l, *static_cast<const std::vector<cv::Mat>*>(obj)); break;
            case cv::_InputArray::STD_VECTOR_UMAT:
                detail::addRun(l, *static_cast<const std::vector<cv::UMat>*>(obj));
                break;
            default: break;
        }
        return l;
    }
};
template <>
struct Headers<cv::_OutputArray> : Headers<cv::_InputArray> {};
template <>
struct Headers<cv::_InputOutputArray> : Headers<cv::_InputArray> {};

// The classes whose objects are matrix headers, or hold them as operands.
template <typename C>
constexpr bool kHeaderClass = false;
template <>
inline constexpr bool kHeaderClass<cv::Mat> = true;
template <typename T>
constexpr bool kHeaderClass<cv::Mat_<T>> = true;
template <>
inline constexpr bool kHeaderClass<cv::UMat> = true;
template <>
inline constexpr bool kHeaderClass<cv::MatExpr> = true;

// The classes whose objects hold headers that a call or a copy may read:
// the header classes and every class that says where its headers lie (but
// the proxies, which designate their targets' headers).
namespace detail {
template <typename C>
constexpr bool holdsHeaders() noexcept {
    if constexpr (kHeaderClass<C>)
        return true;
    else if constexpr (LaysOutHeaders<C>)
        return !std::is_base_of_v<OwnHeadersOnly, Headers<C>> && !std::is_base_of_v<cv::_InputArray, C>;
    else
        return false;
}
}  // namespace detail
template <typename C>
constexpr bool kHoldsHeaders = detail::holdsHeaders<C>();
// The classes whose copy reads what their headers view (it clones them), so
// that a vector that relocates its elements reads it too.
template <typename C>
constexpr bool kCopyReadsViews = requires { requires Headers<C>::kCopyReads; };

namespace detail {
// No headers to watch.
struct NoHeaders {
    explicit NoHeaders(const void*) noexcept {}
    void check() const noexcept {}
};
}  // namespace detail

// After a call that may have changed the elements of `v` (a vector the call
// wrote into, an element set or appended): the views of the headers its
// elements lay out are noted where they lie, as given (or as met, by a call
// that only refers to the vector), under one taking of the records' lock.
template <typename E>
void noteElementHeaders(const std::vector<E>& v, detail::Noted how = detail::Noted::Given) noexcept {
    if constexpr (kHoldsHeaders<E>) {
        detail::HeaderList l;
        detail::addRun(l, v.data(), v.size(), 0);
        detail::noteRunHeaders(l, &v, detail::RunsOf::Vector, how);
    }
}
namespace detail {
template <typename T>
void noteCopied(const T& from, const T& to) noexcept {
    if constexpr (kHoldsHeaders<T>) {
        const HeaderList l = Headers<T>::of(to);
        noteHeaders(l, Noted::Given);
        noteRunHeaders(l, std::addressof(to), RunsOf::Object);
    }
    if (anyKept()) inheritKept(std::addressof(from), std::addressof(to));
}

// The views of the headers `l` lays out, those of its runs' elements too.
inline void viewsOf(const HeaderList& l, std::vector<Span>& out) {
    for (std::uint8_t i = 0; i < l.count; ++i) out.push_back(l.headers[i].view(l.headers[i].at));
    for (std::uint8_t k = 0; k < l.runCount; ++k)
        l.runs[k].eachHeader([&](std::uint64_t at, HeaderViewFn view) { out.push_back(view(reinterpret_cast<const void*>(at))); });
}

// The classes that say what their state shares of what their calls keep:
// through their layout (a matcher's collections), or KeptState<T> (a
// training set behind its interface).
template <typename T>
concept SaysWhatItKeeps = kHoldsHeaders<T> || SaysKeptState<T>;
// A class whose state reader says all its state holds of its inputs'
// storage (kWhole): whether such an object's state shares anything later is
// read again on the way to a refusal. A layout is not read so: a device-side
// header in it may view nothing it can see while the records follow what it
// kept.
template <typename T>
concept SaysWholeState = requires { requires KeptState<T>::kWhole; };

// What the state of `object` (laid out as `l`, with its runs' elements as
// far as a call may have changed them) shares now, as its class says.
template <typename T>
SharedState stateOf(const T& object, const HeaderList& l) noexcept {
    SharedState s;
    if constexpr (SaysWhatItKeeps<T>) {
        try {
            viewsOf(l, s.views);
            if constexpr (SaysKeptState<T>) KeptState<T>::of(object, s.views);
            s.said = SharedState::Said::Views;
        } catch (...) {
            s.views.clear();
            s.said = SharedState::Said::NoRoom;
        }
    } else {
        (void)object;
        (void)l;
    }
    return s;
}
// Reads what the state of an object of T shares now: its layout's headers
// and runs, and its KeptState.
template <typename T>
void readState(const void* object, std::vector<Span>& out) {
    const T& o = *static_cast<const T*>(object);
    if constexpr (kHoldsHeaders<T>) viewsOf(Headers<T>::of(o), out);
    if constexpr (SaysKeptState<T>) KeptState<T>::of(o, out);
}
// What a call that keeps inputs in `object` (laid out as `l` as far as the
// call may have changed it) keeps, in `mode`.
template <typename T>
Keeping keepingOf(const T& object, const HeaderList& l, Kept mode) noexcept {
    Keeping k{mode, stateOf(object, l), nullptr, SaysWholeState<T>};
    if constexpr (SaysWhatItKeeps<T>) k.reader = &readState<T>;
    return k;
}

template <typename T>
void keepIn(const T& object, std::weak_ptr<const void> life) noexcept {
    HeaderList l;
    if constexpr (kHoldsHeaders<T>) l = Headers<T>::of(object);
    keepViewsIn(&object, std::move(life), keepingOf(object, l, Kept::Adds));
}

// A class whose own calls only read what its headers view (what it keeps: a
// matcher's collections, a stitcher's images): a call that may change the
// object writes none of it.
template <typename T>
concept OnlyReadsViews = requires { requires Headers<T>::kOnlyReads; };

// What a call reads of an object that `object` reaches through a shared
// pointer, which it reaches only through its object's state: as much as it
// reads of that state (nothing, for a call that leaves its object
// untouched), and, where it may write through its object's headers, that
// object's are checked for writing too; a call that clears what its object
// keeps clears the object its keeping calls give their inputs too, and
// touches nothing of it.
template <typename C, typename X>
void admitHeld(const C& object, const std::shared_ptr<X>* p, const InputName& input, const char* className, Access access) {
    if (p == nullptr || !*p || access == Access::None) return;
    if constexpr (requires { Headers<C>::alsoKeptBy(object); })
        if (Headers<C>::kAlsoKept == Kept::Forgets && activePolicy().clearsKeptOf(input.position()) &&
            p->get() == Headers<C>::alsoKeptBy(object).get())
            return;
    admitUse(**p, reinterpret_cast<std::uint64_t>(p->get()), input, className,
             access == Access::WriteOnly ? Access::WriteOnly : Access::Read);
}

// The one admission of a use of `object`: a handle read (kxCppGetPointer), a
// copy an array hands out of its element, a guard that reads its object as
// a use, and each object it reaches through shared pointers. Unless the
// call touches nothing of it (Access::None: its policy says so), its headers
// view storage that lives where they lie (to be written, storage not lent
// for reading only), and, unless it reads nothing of it (WriteOnly: its
// headers are checked for writing alone), what it kept lives; what it
// reaches through shared pointers is checked as a use of it would be
// (admitHeld).
template <typename C>
void admitUse(const C& object, std::uint64_t address, const InputName& input, const char* className, Access access) {
    if (access != Access::None) {
        if constexpr (LaysOutHeaders<C>) {
            const HeaderList l = Headers<C>::of(object);
            const Access headers = !OnlyReadsViews<C> ? access : access == Access::WriteOnly ? Access::None : Access::Read;
            if (l.any()) admitHeaders(l, input, className, headers, address);
        }
        if (access != Access::WriteOnly && anyKept()) admitKeptOf(address, object, input, className);
    }
    if constexpr (HoldsObjects<C>)
        std::apply([&](const auto*... pointers) { (admitHeld(object, pointers, input, className, access), ...); },
                   Headers<C>::held(object));
}
}  // namespace detail

// A guard's object read as a use of it reads it (its headers, what it kept,
// what it reaches): for a call whose policy leaves the object untouched but
// that, given some inputs or in some states, reads what it holds. An object
// reached through another (a matcher an extractor holds) is named as that
// other's input and class (`input`, `className`).
template <typename T>
void kxCppAdmitAsUse(const T& object, const InputName& input, const char* className) {
    detail::admitUse(object, reinterpret_cast<std::uint64_t>(std::addressof(object)), input, className, Access::Read);
}
template <typename T>
void kxCppAdmitAsUse(const T& object) {
    kxCppAdmitAsUse(object, InputName::of(object), classNameOf<T>());
}
// A guard's object read as a use that may write through its headers: for a
// call whose policy says it writes nothing through them (`unwritten`) but
// that, given some inputs or targets, does.
template <typename T>
void kxCppAdmitAsWrite(const T& object) {
    detail::admitUse(object, reinterpret_cast<std::uint64_t>(std::addressof(object)), InputName::of(object),
                     classNameOf<T>(), Access::Write);
}

// "a vector of E", as a reason names a vector parameter of elements of E.
template <typename E>
struct VectorNamed {
    static constexpr std::string_view kPrefix = "a vector of ";
    static constexpr std::size_t kLength = std::char_traits<char>::length(ContainerId<E>::name);
    static constexpr std::array<char, kPrefix.size() + kLength + 1> kText = [] {
        std::array<char, kPrefix.size() + kLength + 1> t{};
        for (std::size_t i = 0; i < kPrefix.size(); ++i) t[i] = kPrefix[i];
        for (std::size_t i = 0; i < kLength; ++i) t[kPrefix.size() + i] = ContainerId<E>::name[i];
        return t;
    }();
};

// A use of the `n` elements from `first` (a vector parameter a call reads or
// writes, the elements a growing vector copies, a run of objects): every
// header recorded among them views storage that is still where it was (and,
// to be written, storage not lent for reading only), else refused as
// admitHeaders refuses.
template <typename E>
void admitElementHeaders(const E* first, std::size_t n, const InputName& input, const char* className,
                         Access access = Access::Read) {
    if constexpr (kHoldsHeaders<E>) {
        detail::HeaderList l;
        detail::addRun(l, first, n, 0);
        if (l.any()) detail::admitHeaders(l, input, className, detail::OnlyReadsViews<E> ? Access::Read : access);
    }
}

}  // namespace kx
