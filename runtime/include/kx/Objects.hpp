// Library objects across the boundary: handle structs, class identifiers,
// holders, borrowed records and the object-key sets.
//
// An owning handle carries the address of a heap std::shared_ptr (the holder)
// besides the object's address. Every holder the library hands out is
// recorded with its class, constness and object, so a release deletes only a
// holder this library made, once, as the type it was made with.
//
// A handle without a holder (a member, a reference or pointer result, an
// element of a host-side array) is borrowed: it is recorded where it is made,
// with its class, constness and the owner it depends on (the holder or the
// host-owned storage of the object it was taken from, inherited along chains
// of borrowed handles; none for objects that live as long as the process).
// Reading a handle admits a nonzero address only when a live holder or a
// live borrowed record says what object lives there, and the handle's class
// is that object's recorded class or a bound base of it whose part lies at
// the address; anything else is refused ("UnknownHandle") before the object
// is touched. Releasing an owner drops the records that depend on it; the
// borrowed handles of an object a shared pointer holds follow that object's
// shared ownership instead. Handle reading and handle creation each pass
// through one function here.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "kx/Errors.hpp"
#include "kx/Policy.hpp"
#include "kx/Reasons.hpp"
#include "kx/Registry.hpp"
#include "quilix/data/ArrayFactory.hpp"

namespace kx {

using quilix::data::Array;

// Class identifiers of the bound classes. Each bound class T specialises
// ClassInfo<T> with `static constexpr std::uint32_t id`, `static constexpr
// const char* name` (the class as keys spell it, which reasons name it by)
// and `using Derived = Types<...>`: the bound classes derived from T, whose
// handles T accepts.
template <typename... T>
struct Types {};

template <typename T>
struct ClassInfo;
template <typename T>
struct ClassInfo<const T> : ClassInfo<T> {};

template <typename T>
concept BoundClass = requires { ClassInfo<std::remove_const_t<T>>::id; };

// The name of a bound class as keys spell it ("cv::Ptr<cv::ORB>"), for the
// reasons of refusals: other rooms name a parameter's class through it.
template <typename T>
constexpr const char* classNameOf() noexcept {
    return ClassInfo<std::remove_const_t<T>>::name;
}

// The four fields of a handle struct.
struct HandleFields {
    std::uint64_t address = 0;
    std::uint32_t classId = 0;
    std::uint64_t holder = 0;
    std::uint32_t holderId = 0;
};

// Reads a handle struct: element 0's "address" and "classID", then
// "sharedPtrAddress" and "sharedPtrClassID". A handle with a holder must name
// a live holder of this library over the same object, else "UnknownHandle".
HandleFields readHandle(const Array& handle);
// Reads only "sharedPtrAddress" and "sharedPtrClassID" (releases and the
// std::shared_ptr constructors of shared pointers look at these first).
HandleFields readHolderFields(const Array& handle);
// Reads only "address" and "classID".
HandleFields readObjectFields(const Array& handle);
// What a release reads: "sharedPtrAddress" and "sharedPtrClassID", then, for
// a handle without a holder, "address" and "classID".
HandleFields readReleaseFields(const Array& handle);
// Makes a 1-by-1 handle struct with the four fields in order.
Array makeHandle(const HandleFields& fields);

// Entry of the object-key sets: ordered by address alone; the identifier is
// stored and never read back.
struct kxCppObjKey {
    const void* address;
    std::uint32_t classId;
    bool operator<(const kxCppObjKey& other) const noexcept {
        return reinterpret_cast<std::uintptr_t>(address) < reinterpret_cast<std::uintptr_t>(other.address);
    }
};
extern std::set<kxCppObjKey> kxCppSharedPtrObjQDASet;
extern std::set<kxCppObjKey> kxCppSharedPtrConstObjQDASet;

// Whether a holder's object is a referrer (it keeps an address of another
// object or vector it does not own), and what a use of it checks: nothing
// but its records, its target's own state as well (a vector's elements
// that may move, a size block that may be replaced), or nothing more,
// since its target went (every use is refused; its release still frees it).
enum class Refers : std::uint8_t { No, Yes, Checked, Gone };

// What the library knows of a holder it made.
struct HolderRecord {
    std::uint32_t classId = 0;
    bool isConst = false;
    const void* object = nullptr;
    void (*destroy)(void* holder) = nullptr;
    // A share of the object the holder keeps.
    std::shared_ptr<const void> (*share)(const void* holder) = nullptr;
    // The class's name (classNameOf), for reasons.
    const char* className = nullptr;
    Refers refers = Refers::No;
    std::size_t extent = 0;  // bytes of the object
};

// What the records know of a bound class's layout, defined for every class
// in kx/Layouts.hpp and kx/Headers.hpp, which every unit that makes or
// reads handles includes (through kx/Watch.hpp): a unit without them does
// not build, so no unit takes a class for another layout than its own.
// - ObjectBytes<T>: the bytes an object's record covers;
// - SharesFirstWord<T>: whether a referrer of T holds at its start the
//   pointer its target holds (a copied size record), and refers to its
//   target only while the two agree;
// - Headers<T>: the matrix headers an object lays out (below).
template <typename T>
struct ObjectBytes;
template <typename T>
struct SharesFirstWord;

// Matrix headers. A header whose data OpenCV does not count views storage it
// does not own (a vector's elements, a point, a row of another's buffer):
// whatever key made or reached it, the records hold it to the storage that
// held those bytes when it was met, and a use is refused once that storage
// went or moved. A header that takes data of its own depends on nothing.
namespace detail {
// The storage the header at `header` views without owning it, as it is now;
// an empty span where it owns its data or has none.
using HeaderViewFn = Span (*)(const void* header) noexcept;
struct HeaderAt {
    const void* at;
    HeaderViewFn view;
};
// The most headers one object lays out (a Kalman filter has 15), and the
// most vectors of them it holds.
constexpr std::size_t kMaxHeaders = 16;
constexpr std::size_t kMaxRuns = 2;
// The elements of a vector (or of a run of objects given by pointer and
// count) whose objects lay out headers alike: each element's headers lie at
// `offsets` from its start, of the kinds `views` read. A use finds the
// headers recorded there by where they lie: one search of the views by
// address over `elements`.
struct HeaderRun {
    std::uint64_t vector;  // the vector object (0: a run no vector object holds)
    std::size_t elementSize;
    Span elements;
    std::uint8_t count;  // headers per element
    std::uint16_t offsets[kMaxHeaders];
    HeaderViewFn views[kMaxHeaders];
    // Whether `header` lies where a header of an element lies now, and its kind.
    HeaderViewFn viewAt(std::uint64_t header) const noexcept {
        if (!elements.holds(header) || elementSize == 0) return nullptr;
        const std::uint64_t offset = (header - elements.first) % elementSize;
        for (std::uint8_t k = 0; k < count; ++k)
            if (offsets[k] == offset) return views[k];
        return nullptr;
    }
    // Calls `f(at, view)` for each header of each element, in order, until
    // one answers true; whether one did.
    template <typename F>
    bool anyHeader(F&& f) const {
        for (std::uint64_t e = elements.first; e < elements.last; e += elementSize)
            for (std::uint8_t j = 0; j < count; ++j)
                if (f(e + offsets[j], views[j])) return true;
        return false;
    }
    // Calls `f(at, view)` for each header of each element, in order.
    template <typename F>
    void eachHeader(F&& f) const {
        (void)anyHeader([&](std::uint64_t at, HeaderViewFn view) {
            f(at, view);
            return false;
        });
    }
};
// The headers an object lays out where they lie: itself (a matrix), its
// operands (an expression), its header members, a proxy's target; and the
// vectors of headers (or of objects that lay out headers) it holds or
// designates, whose elements a use checks by where they lie.
struct HeaderList {
    HeaderAt headers[kMaxHeaders];
    HeaderRun runs[kMaxRuns];
    std::uint8_t count = 0;
    std::uint8_t runCount = 0;
    bool any() const noexcept { return count > 0 || runCount > 0; }
};
}  // namespace detail
template <typename T>
struct Headers;
// Whether T's layout names objects it reaches through shared pointers
// (Headers<T>::held, kx/Headers.hpp).
template <typename T>
concept HoldsObjects = requires(const T& t) { Headers<T>::held(t); };

namespace detail {
// Records a new holder and its object's key; an address already recorded
// means the old key is stale and is replaced. The running passthrough's
// kept input (Policy::refersTo) makes the object a referrer of that target;
// the views of the headers the object lays out (`headers`) are recorded
// with it.
void recordHolder(void* holder, const HolderRecord& record, bool firstWord = false, const HeaderList& headers = {});
// The holder of an owning handle the running call made (of a result it
// will hand out): where the call fails before the host has it, the holder
// and its object go with the call (discardHolder).
void noteMadeHolder(void* holder) noexcept;
// A holder the host never received goes, as a release would take it.
void discardHolder(void* holder) noexcept;
// The share a new holder's object keeps of the objects its headers view (a
// point a typed matrix views, what a referrer it was made from keeps): the
// holder or referrer that keeps each. Empty where they view none.
std::shared_ptr<const void> keepViewed(const HeaderList& headers);
// A use of an object whose headers `headers` lays out, named by `input` as
// of class `className`, that may read (or, with Access::Write, also write)
// what they view: every header it lays out, and every header recorded in
// the elements of the vectors or runs it holds or designates (found by where
// they lie: one search of the views by address), views storage that is
// still where it was; a header whose storage went or moved is refused with
// its reason, and so is one whose bytes no live record holds, one in a run
// whose notes the records could not make for want of memory, and, to be
// written, one over storage a library object lends for reading only.
// The headers laid out by the object at `object` (0: none, a vector's or a
// run's elements), whose runs are refused too where the records could not
// note their headers for want of memory.
void admitHeaders(const HeaderList& headers, const InputName& input, const char* className, Access access,
                  std::uint64_t object = 0);
// How the library meets headers it notes: where a handle is made or an
// element read (met), or where a call or a copy may have given them a view
// (given: a header given the view of new storage at a gone view's address
// views that storage).
enum class Noted : std::uint8_t { Met, Given };
// After a call that may have given `headers` a view (a parameter it may
// change, a member assigned, an element set, a handle made): each one's
// record follows what it views now. Where a record cannot be made for want
// of memory, the recorded storage that holds the header says so: a use of
// the run it lies in is refused until it is noted again.
void noteHeaders(const HeaderList& headers, Noted how = Noted::Met) noexcept;
// Whose layout a run lies in: a vector's (its elements), or an object's.
enum class RunsOf : std::uint8_t { Vector, Object };
// The same for the headers of the elements of the runs `headers` lays out
// (a walk of them: after a call or a copy that filled them, as given; after
// a call through a proxy that only refers to a vector, as met), all under
// one taking of the records' lock; `whole` where they are every element of
// each run (not only those a call appended). `owner` is the vector or the
// object whose layout they are, and `life` its shared ownership where
// known: where a record cannot be made for want of memory, the recorded
// storage that holds a run's elements says so, or, where none does, the
// object's entry (made before the call: reserveNotes), which goes with it.
void noteRunHeaders(const HeaderList& headers, const void* owner, RunsOf of, Noted how = Noted::Given,
                    const std::weak_ptr<const void>& life = {}, bool whole = true) noexcept;

// The headers of an input the running call keeps (Policy::keeps), as they
// view when its argument is read: what the keeping object will depend on.
void noteKeptViews(const HeaderList& headers) noexcept;
// What the state of a keeping object shares of its inputs' storage once a
// call has returned or thrown, as its class says (kx/Headers.hpp): the views
// its headers and state hold (`views`); nothing, where its class does not
// say (every input noted is kept); or not known, for want of room (every
// input noted is kept, and nothing it kept before goes).
struct SharedState {
    enum class Said : std::uint8_t { Nothing, Views, NoRoom };
    Said said = Said::Nothing;
    std::vector<Span> views;
};
// Reads what the state of the object at `object` shares now, where its
// class says (kx/Headers.hpp).
using StateReader = void (*)(const void* object, std::vector<Span>& out);
// What a call keeps in its object: what it does to what the object kept
// before (`mode`), what the object's state shares now, how that state is
// read again (null where its class does not say: a change to a vector the
// object lent revisits what it keeps through it), and whether that state is
// all the object holds of its inputs (`whole`: on the way to a refusal, a
// state that shares nothing now means the object depends on none of the
// views that went).
struct Keeping {
    Kept mode = Kept::Adds;
    SharedState state;
    StateReader reader = nullptr;
    bool whole = false;
};
// After the call: the object at `object` keeps the views noted that its
// state shares now (all of them where it is not said), and depends on what
// holds their bytes; `life` is its shared ownership, where the records
// follow it (empty: its record's drop drops what it kept). Where the mode
// says so, what it kept before goes first: all of it, or what calls that
// replace kept where its state no longer shares it or this call kept its
// bytes anew. Where the records have no room for what it keeps, the object
// entry says so: its next use is refused (the records ran short).
void keepViewsIn(const void* object, std::weak_ptr<const void> life, Keeping keeping) noexcept;
// After a call that keeps inputs in `object` (its result's object), which
// OpenCV has just made: it keeps what its state shares (kx/Headers.hpp).
template <typename T>
void keepIn(const T& object, std::weak_ptr<const void> life) noexcept;
// A copy of the object at `from` made at `to` keeps what it kept (what went
// for the source went for the copy); without room, the copy's entry says
// so, as keepViewsIn's does.
void inheritKept(const void* from, const void* to) noexcept;
// The object at `object` keeps nothing any more (it was assigned another's state).
void forgetKept(const void* object) noexcept;
// The vector an object lent (the object at `lender`) changed through the
// host's own operations or a call that wrote it: what the object kept is
// revisited, as a call that replaces does: a view its state no longer
// shares goes (looked at where a use would otherwise be refused, so that
// the change costs one lookup). Nothing for 0 (storage no object lent).
void revisitKept(std::uint64_t lender) noexcept;
// Whether any object keeps views (read without the records' lock).
bool anyKept() noexcept;
// A use of the object at `object` (named by `input` as of `className`):
// refused, with its reason, where storage a view it kept viewed went, or
// where the records ran short of room for what it keeps. One lookup: how
// many of its views went, and the few a use alone can check. On the way to
// a refusal, an object whose state says all it holds and shares nothing now
// (a train or a read since released what it kept, or gave it data of its
// own) depends on none of the views that went.
void admitKept(std::uint64_t object, const InputName& input, const char* className);
// An object made as a copy of `from`, or assigned from it (`to`): the
// headers it lays out are noted where they lie, those of its runs too, and
// it keeps what its source kept (kx/Headers.hpp).
template <typename T>
void noteCopied(const T& from, const T& to) noexcept;
// Refuses `handle` (of class `className`), whose holder's object is a
// referrer whose target went.
[[noreturn]] void refuseGoneReferrer(const Array& handle, const char* className, std::uint64_t holder);
// Undoes recordHolder for a handle that could not be built.
void forgetHolder(void* holder) noexcept;
// The record of a live holder, or false.
bool findHolder(std::uint64_t holder, HolderRecord* out);
// Erases a holder's record and its object's key; returns its destroy
// function. A holder that is gone meanwhile is refused as `handle`'s.
void (*takeHolder(std::uint64_t holder, const Array& handle, const char* className))(void*);
}  // namespace detail

// Number of live holders (for tests).
std::size_t liveHolderCount();
// Number of live borrowed records (for tests).
std::size_t liveBorrowedCount();

namespace detail {
// Whether a handle labelled with class `label` designates the object that a
// record of class `recorded` holds at `address`: `label` is a bound base of
// `recorded` whose part lies at that address. The reader of each class
// supplies it (see labelFits).
using LabelFits = bool (*)(std::uint32_t label, std::uint32_t recorded, std::uint64_t address);

// Admits a handle of nonzero address whose class the reader accepts, by what
// the records say lives at the address: a holder must be live and over this
// object; a handle without one must name a live holder's object or a live
// borrowed record (one whose constness it does not deny). The object's
// recorded class must be the handle's class, or one that `fits` says the
// handle's class is a base of at this address. Answers the recorded class,
// from which the object is converted. With `checkAddress` false (classes
// without data, which are never read) only a holder is checked and the
// handle's class is answered. The first object a passthrough reads becomes
// the owner of the borrowed handles that passthrough makes. A refusal names
// the handle as an input of class `className`, whose objects are of
// `extent` bytes.
std::uint32_t admitObject(const HandleFields& h, const Array& handle, bool checkAddress, LabelFits fits,
                          const char* className, std::size_t extent);
// Refuses `handle` (of class `className`, null where the reader does not
// know it) for a holder address this library did not issue or has released.
[[noreturn]] void refuseUnknownHolder(const Array& handle, const char* className, std::uint64_t holder);
// Borrowed handles the running passthrough makes of the object a shared
// pointer argument holds depend on that object's shared ownership, not on
// the owner of the pointer they were read through: they stay valid while any
// pointer shares the object, and are refused once the last one lets go.
void noteSharedObject(const void* object, std::weak_ptr<const void> life);
// The shared ownership that the records follow for the object at `object`
// (empty where no borrowed handle of it was made through a shared pointer,
// or its object is gone): lets a binding keep what it knows of an object
// for that object's life only.
std::weak_ptr<const void> sharedLifeOf(const void* object);
// Records a borrowed handle of `extent` bytes made by the running
// passthrough; the same (address, class, owner) is one record.
void recordBorrowed(const void* address, std::uint32_t classId, bool isConst, std::size_t extent);
// Drops the records of objects reached through pointers from the object at
// [object, object + extent): records taken from it or its members that lie
// outside it, and every record taken from those. Records the running
// passthrough made are kept. Used when the object's internal pointers change
// (a shared pointer reset or assigned, a matrix released or reallocated).
void invalidateOutside(const void* object, std::size_t extent) noexcept;
// Drops the records of objects that lie in [first, first + bytes) (elements
// that are gone) and every record taken from them.
void invalidateRange(const void* first, std::size_t bytes) noexcept;
// The elements of `count` elements of `size` bytes from `first` that a
// record was taken from (a handle of a member, a container an element lent),
// in order, into `out`: the elements whose pointers a call that may assign
// them is to compare, since only what was taken from an element goes when
// its pointers change. One ordered search of each index.
void elementsTakenFrom(const void* first, std::size_t count, std::size_t size, std::vector<std::size_t>& out);
// Start and end of a passthrough call (the frame calls them).
void beginCall() noexcept;
void endCall() noexcept;
}  // namespace detail

namespace detail {
// Bytes of an object of T (1 for a class the library only knows by name).
template <typename T>
constexpr std::size_t extentOf() {
    if constexpr (requires { sizeof(T); })
        return sizeof(T);
    else
        return 1;
}
// Whether T is a class without data (a tag), whose object is never read.
template <typename T>
constexpr bool isTag() {
    if constexpr (requires { sizeof(T); })
        return std::is_empty_v<T>;
    else
        return false;
}

template <typename T, typename... D>
T* castFromDerived([[maybe_unused]] std::uint32_t id, [[maybe_unused]] std::uint64_t address, Types<D...>) {
    T* result = nullptr;
    if constexpr (sizeof...(D) > 0)
        (void)((id == ClassInfo<D>::id ? (result = static_cast<T*>(reinterpret_cast<D*>(address)), true) : false) ||
               ...);
    return result;
}
// Whether `label` (one of T and the bound classes derived from T) is a bound
// base of the class `recorded` whose part lies at `address`. The object at
// the address is live and of class `recorded` (its record says so), so a
// conversion through a virtual base reads a valid table.
template <typename L, typename... E>
bool partAt([[maybe_unused]] std::uint32_t recorded, [[maybe_unused]] std::uint64_t address, Types<E...>) {
    return (false || ... ||
            (recorded == ClassInfo<E>::id &&
             static_cast<const void*>(static_cast<L*>(reinterpret_cast<E*>(address))) ==
                 reinterpret_cast<const void*>(address)));
}
template <typename T, typename... D>
bool labelFitsIn([[maybe_unused]] std::uint32_t label, [[maybe_unused]] std::uint32_t recorded,
                 [[maybe_unused]] std::uint64_t address, Types<D...>) {
    return (false || ... ||
            (label == ClassInfo<D>::id && partAt<D>(recorded, address, typename ClassInfo<D>::Derived{})));
}
template <typename T>
bool labelFits(std::uint32_t label, std::uint32_t recorded, std::uint64_t address);

template <typename T, typename... D>
bool acceptsDerived([[maybe_unused]] std::uint32_t id, Types<D...>) {
    return (false || ... || (id == ClassInfo<D>::id));
}
template <typename T, typename... D>
bool acceptsHolderOfDerived([[maybe_unused]] std::uint32_t holderId, Types<D...>) {
    return (false || ... || (holderId == ClassInfo<D>::id + 1));
}
}  // namespace detail

// Whether a handle of class identifier `id` is accepted where T is expected.
template <typename T>
bool kxCppAccepts(std::uint32_t id) {
    using C = std::remove_const_t<T>;
    return id == ClassInfo<C>::id || detail::acceptsDerived<C>(id, typename ClassInfo<C>::Derived{});
}

namespace detail {
template <typename T>
bool labelFits(std::uint32_t label, std::uint32_t recorded, std::uint64_t address) {
    if (!kxCppAccepts<T>(recorded)) return false;
    return labelFitsIn<T>(label, recorded, address, Types<T>{}) ||
           labelFitsIn<T>(label, recorded, address, typename ClassInfo<T>::Derived{});
}
}  // namespace detail

namespace detail {
// Whether T is a shared pointer (cv::Ptr is one), whose object a use reaches.
template <typename T>
concept SharedPointer = requires { typename T::element_type; } &&
                        std::is_base_of_v<std::shared_ptr<typename T::element_type>, T>;
// A use of `object` of class C read from `input`: what it, or the object it
// points to, kept still lives.
template <typename C>
void admitKeptOf(std::uint64_t address, const C& object, const InputName& input, const char* className) {
    admitKept(address, input, className);
    if constexpr (SharedPointer<C>)
        if (const void* p = object.get()) admitKept(reinterpret_cast<std::uint64_t>(p), input, className);
}
// The one admission of a use of `object` of class C, lying at `address`,
// named by `input` as of class `className`, which may do `access` with what
// its headers view: its headers, what it kept, and what it reaches through
// shared pointers (kx/Headers.hpp).
template <typename C>
void admitUse(const C& object, std::uint64_t address, const InputName& input, const char* className, Access access);
}  // namespace detail

// The object a handle designates, as T*: null for address 0 (whatever the
// identifier); AccessViolation for an identifier T does not accept;
// "UnknownHandle" for an address that names no live object of the handle's
// class or of a class derived from it whose part of that class lies at the
// address (see admitObject). The object is converted to T from the class it
// was recorded as, through a virtual base where needed. A class without data
// (a tag) is checked by its identifier only: its object is never read.
// `read` gets the fields the read took (the holder too, where the address
// is not 0), for a caller that needs more of the handle than its object.
// The object is admitted as a use (detail::admitUse) that reads what its
// headers view, or, where `use` is Access::Write (a non-const object, an
// output proxy), may write it too, as the running call's policy has it for
// this input (Policy::accessOf).
template <typename T>
T* kxCppGetPointer(const Array& handle, HandleFields& read, Access use = Access::Read) {
    using C = std::remove_const_t<T>;
    const HandleFields& h = read = readHandle(handle);
    if (h.address == 0) return nullptr;
    if (!kxCppAccepts<C>(h.classId)) throw kxCppInterfaceExceptionAccessViolation();
    const std::uint32_t recorded =
        detail::admitObject(h, handle, !detail::isTag<C>(), &detail::labelFits<C>, classNameOf<C>(), detail::extentOf<C>());
    C* object = recorded == ClassInfo<C>::id
                    ? reinterpret_cast<C*>(h.address)
                    : detail::castFromDerived<C>(recorded, h.address, typename ClassInfo<C>::Derived{});
    if constexpr (!detail::isTag<C>())
        if (object != nullptr) {
            const InputName input(handle);
            detail::admitUse(*object, h.address, input, classNameOf<C>(),
                             activePolicy().accessOf(input.position(), use == Access::Write));
        }
    return object;
}

template <typename T>
T* kxCppGetPointer(const Array& handle, Access use = Access::Read) {
    HandleFields read;
    return kxCppGetPointer<T>(handle, read, use);
}

// Refuses a handle of address 0 (of class `className`) where the object
// itself is needed, with the running policy's report.
[[noreturn]] void refuseNullHandle(const Array& handle, const char* className);

// The object a handle designates where the object itself is needed; a
// handle of address 0 gets the running policy's report.
template <typename T>
T& kxCppGetObject(const Array& handle, HandleFields& read, Access use = Access::Read) {
    T* p = kxCppGetPointer<T>(handle, read, use);
    if (p == nullptr) refuseNullHandle(handle, classNameOf<T>());
    return *p;
}
template <typename T>
T& kxCppGetObject(const Array& handle) {
    HandleFields read;
    return kxCppGetObject<T>(handle, read);
}


// Handle without a holder over an object owned elsewhere (pointer results,
// adaptor results, elements of host-side arrays): n and n+1, n+2 for a
// pointer to a const object.
// A header met as a handle of its own is recorded where it views storage it
// does not own, while what the call read is known to live.
template <BoundClass T>
Array kxCppCreateStructFromPointer(T* object) {
    constexpr std::uint32_t n = ClassInfo<T>::id;
    if (object != nullptr) {
        detail::recordBorrowed(object, n, std::is_const_v<T>, ObjectBytes<T>::takingLock(object));
        detail::noteHeaders(Headers<std::remove_const_t<T>>::of(*object));
    }
    return makeHandle({reinterpret_cast<std::uint64_t>(object), n, 0, std::is_const_v<T> ? n + 2 : n + 1});
}

// Reference form: a handle without a holder over a referenced object (a
// reference result, a class-typed data member), always n+1.
template <BoundClass T>
Array kxCppCreateStructFromReference(T& object) {
    constexpr std::uint32_t n = ClassInfo<T>::id;
    detail::recordBorrowed(std::addressof(object), n, false, ObjectBytes<T>::takingLock(std::addressof(object)));
    detail::noteHeaders(Headers<std::remove_const_t<T>>::of(object));
    return makeHandle({reinterpret_cast<std::uint64_t>(std::addressof(object)), n, 0, n + 1});
}

namespace detail {
// `object` kept together with `owner`, which goes after it.
template <typename T>
std::shared_ptr<T> keptWith(std::shared_ptr<T> object, const std::shared_ptr<const void>& owner) {
    struct Kept {
        std::shared_ptr<const void> owner;
        std::shared_ptr<T> object;
    };
    auto kept = std::make_shared<Kept>(Kept{owner, std::move(object)});
    T* const address = kept->object.get();
    return std::shared_ptr<T>(std::move(kept), address);
}
}  // namespace detail

// Owning handle: the object is given a heap holder of its own, recorded in
// the object-key set of its constness (n+1, or n+2 for a const object). Where
// the running passthrough's policy keeps an input's owner alive
// (Policy::refersTo), the holder keeps that owner too.
template <BoundClass T>
Array kxCppCreateStructFromPointer(std::shared_ptr<T> object) {
    constexpr std::uint32_t n = ClassInfo<T>::id;
    const detail::HeaderList headers = Headers<std::remove_const_t<T>>::of(*object);
    if (const std::shared_ptr<const void>* owner = detail::keptOwner())
        object = detail::keptWith(std::move(object), *owner);
    if (headers.count > 0)
        if (std::shared_ptr<const void> viewed = detail::keepViewed(headers)) object = detail::keptWith(std::move(object), viewed);
    auto holder = std::make_unique<std::shared_ptr<T>>(std::move(object));
    const void* address = static_cast<const void*>(holder->get());
    detail::recordHolder(holder.get(),
                         {n, std::is_const_v<T>, address, [](void* h) { delete static_cast<std::shared_ptr<T>*>(h); },
                          [](const void* h) -> std::shared_ptr<const void> {
                              return *static_cast<const std::shared_ptr<T>*>(h);
                          },
                          classNameOf<T>(), Refers::No, detail::extentOf<std::remove_const_t<T>>()},
                         SharesFirstWord<std::remove_const_t<T>>::value, headers);
    try {
        Array result = makeHandle({reinterpret_cast<std::uint64_t>(address), n,
                                   reinterpret_cast<std::uint64_t>(holder.get()), std::is_const_v<T> ? n + 2 : n + 1});
        // A result that keeps the call's inputs (a training set made over
        // them): it, or the object it points to, depends on what they view.
        if (activePolicy().keptByResult) {
            if constexpr (detail::SharedPointer<std::remove_const_t<T>>) {
                const auto& pointer =
                    static_cast<const std::shared_ptr<typename std::remove_const_t<T>::element_type>&>(**holder);
                if (pointer) detail::keepIn(*pointer, std::weak_ptr<const void>(pointer));
            } else {
                detail::keepIn(**holder, {});
            }
        }
        detail::noteMadeHolder(holder.release());  // the handle owns it now, until the call hands it out
        return result;
    } catch (...) {
        detail::forgetHolder(holder.get());
        throw;
    }
}

// Whether a copy of a T is made by assigning into a default-constructed T
// rather than by T's copy constructor: for classes whose copy constructor
// leaves the copy unusable. Every copy the library makes of such an object
// (copy constructor keys, array elements copied in or handed out, elements a
// growing array relocates) is made this way. A class's specialisation lives
// with its module's bindings, in a header that the unit of the class's keys
// includes, where every such copy is instantiated.
template <typename T>
inline constexpr bool kCopyByAssignment = false;
template <typename T>
inline constexpr bool kCopyByAssignment<const T> = kCopyByAssignment<T>;

// A new T copied from `source`.
template <typename T>
std::shared_ptr<T> copyOf(const T& source) {
    if constexpr (kCopyByAssignment<T>) {
        auto copy = std::make_shared<T>();
        *copy = source;
        return copy;
    } else {
        return std::make_shared<T>(source);
    }
}

// A new object owned by a new handle.
template <BoundClass T, typename... Args>
Array kxCppCreateOwned(Args&&... args) {
    if constexpr (sizeof...(Args) == 1 && (std::is_same_v<std::remove_cvref_t<Args>, T> && ...)) {
        std::shared_ptr<T> copy = copyOf<T>(args...);
        const T& made = *copy;
        Array handle = kxCppCreateStructFromPointer<T>(std::move(copy));
        (detail::noteCopied<std::remove_const_t<T>>(args, made), ...);
        return handle;
    }
    else
        return kxCppCreateStructFromPointer<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

// The std::shared_ptr of T that a handle's holder designates: empty for a
// handle without a holder; the holder must be of T or of a bound class derived
// from T, and not of a const object.
template <typename T>
std::shared_ptr<T> kxCppSharedFromHolder(const Array& handle);

// A share of the object that `handle` owns through its holder, whatever its
// constness: empty for a handle without a holder (the object belongs to
// something the library cannot hold). Read after the handle's object, which
// has checked the holder against the object and its class.
std::shared_ptr<const void> kxCppHolderShare(const Array& handle);
// The same for the holder address `holder` already read from `handle`.
std::shared_ptr<const void> kxCppHolderShare(const Array& handle, std::uint64_t holder);

// The release of an owning handle of class T.
template <BoundClass T>
void kxCppRelease(const Array& handle);

namespace detail {
template <typename T, typename D>
bool sharedFromOne(std::uint32_t holderId, void* holder, std::shared_ptr<T>& out) {
    if (holderId != ClassInfo<D>::id + 1) return false;
    out = *static_cast<std::shared_ptr<D>*>(holder);
    return true;
}
template <typename T, typename... D>
bool sharedFromDerived([[maybe_unused]] std::uint32_t holderId, [[maybe_unused]] void* holder,
                       [[maybe_unused]] std::shared_ptr<T>& out, Types<D...>) {
    return (false || ... || sharedFromOne<T, D>(holderId, holder, out));
}
}  // namespace detail

template <typename T>
std::shared_ptr<T> kxCppSharedFromHolder(const Array& handle) {
    const HandleFields h = readHolderFields(handle);
    if (h.holder == 0) return {};
    constexpr std::uint32_t n = ClassInfo<T>::id;
    if (h.holderId != n + 1 && !detail::acceptsHolderOfDerived<T>(h.holderId, typename ClassInfo<T>::Derived{}))
        throw kxCppInterfaceExceptionAccessViolation();
    HolderRecord rec;
    if (!detail::findHolder(h.holder, &rec)) detail::refuseUnknownHolder(handle, classNameOf<T>(), h.holder);
    if (rec.refers == Refers::Gone) detail::refuseGoneReferrer(handle, classNameOf<T>(), h.holder);
    if (rec.isConst || rec.classId + 1 != h.holderId)
        refuse(refusal::kUnknownHandle,
               "%s (%s) carries holder class identifier %u, but its holder 0x%llx keeps a %s%s, whose holder class "
               "identifier is %u",
               InputName(handle).c_str(), classNameOf<T>(), h.holderId, static_cast<unsigned long long>(h.holder),
               rec.isConst ? "const " : "", rec.className, rec.classId + (rec.isConst ? 2 : 1));
    std::shared_ptr<T> out;
    void* holder = reinterpret_cast<void*>(h.holder);
    if (!detail::sharedFromOne<T, T>(h.holderId, holder, out))
        detail::sharedFromDerived<T>(h.holderId, holder, out, typename ClassInfo<T>::Derived{});
    return out;
}

template <BoundClass T>
void kxCppRelease(const Array& handle) {
    constexpr std::uint32_t n = ClassInfo<T>::id;
    const HandleFields h = readReleaseFields(handle);
    if (h.holder != 0) {
        if (h.holderId != n + 2 && h.holderId != n + 1) throw kxCppInterfaceExceptionAccessViolation();
        HolderRecord rec;
        if (!detail::findHolder(h.holder, &rec)) detail::refuseUnknownHolder(handle, classNameOf<T>(), h.holder);
        if (rec.classId != n)
            refuse(refusal::kUnknownHandle, "%s (%s) holds holder address 0x%llx of a %s, which the release of a %s does not free",
                   InputName(handle).c_str(), classNameOf<T>(), static_cast<unsigned long long>(h.holder), rec.className,
                   classNameOf<T>());
        // Destroying the holder may destroy the object; do it after the records go.
        detail::takeHolder(h.holder, handle, classNameOf<T>())(reinterpret_cast<void*>(h.holder));
        return;
    }
    if (h.address != 0 && !kxCppAccepts<T>(h.classId)) throw kxCppInterfaceExceptionAccessViolation();
}

}  // namespace kx
