// Refusal policies: what a passthrough reports, and what it reads, in the
// few input cases where bindings differ from one another.
//
// Every passthrough runs under one Policy. The generator takes it from
// registry/policies.tsv (by class, by key pattern or by key) and hands it to
// runPassThrough; passthroughs without a row run under the default, which
// is the behaviour of every binding that fixes nothing else. The generator
// holds the settings in this struct too: a new field is a setting of the
// table through one entry of its list (tools/bindgen/match/Policies.cpp). The readers of
// handles and containers consult the running passthrough's policy through
// activePolicy(), so a binding never tests for such cases itself.
#pragma once

#include <cstdint>
#include <memory>

namespace kx {

// The reports a policy can choose between.
enum class Report : std::uint8_t {
    NullObject,         // "kxCppInterfaceException" / "NullObject"
    ContainerMismatch,  // "kxCppInterfaceException" / "ContainerMismatch"
    AccessViolation,    // "kxCppInterfaceException" / "AccessViolation"
};

// What a call does to the views its object kept before (Policy::kept).
enum class Kept : std::uint8_t { Adds, Replaces, Forgets };

// What a call may do with the storage an input's matrix headers view that
// they do not own: nothing, read it, or write it too (kx/Headers.hpp); or
// write through them while it reads nothing they view nor what their object
// kept (`WriteOnly`: a call that leaves the input untouched but may write
// through its headers, as a read from a document into same-sized storage).
enum class Access : std::uint8_t { None, Read, Write, WriteOnly };
// Whether a call of this access may write through the headers.
constexpr bool writes(Access a) noexcept { return a == Access::Write || a == Access::WriteOnly; }

struct Policy {
    // A handle of address 0 where the object itself is needed (an object
    // parameter, the object of a method or data member, an element to copy
    // into a host-side array), and a raw-buffer container of address 0.
    Report nullObject = Report::NullObject;
    // Whether an argument of a class without data (a tag) is read by its
    // class identifier alone, so that address 0 passes like any tag of the
    // class; otherwise its object is needed like any other.
    bool tagsByIdentifier = true;
    // Whether a container's "classID" is read and compared with the
    // container identifier of the element type. Without the comparison the
    // record of the storage still decides its element type.
    bool readContainerId = true;
    // A container of another element class (by "classID" or by the record of
    // its storage), and a vector container of address 0.
    Report foreignContainer = Report::ContainerMismatch;
    // Whether "updateQDA" of a raw-buffer container checks "classID" before
    // it answers the container itself (otherwise only "addressType" is read).
    bool refreshChecksBufferId = false;
    // Whether "append" reads input 0's "address" before it looks at the
    // input count (so a malformed container is reported whatever the count).
    bool appendReadsAddressFirst = false;
    // Whether a release ("D/") and the host-side array operations other than
    // "append" accept exactly the inputs they read, rather than ignoring
    // further ones.
    bool exactInputs = false;
    // Whether "createBySize" reports sizes that describe no buffer (a
    // negative extent, a product beyond the address range) as an allocation
    // failure ("std::exception") rather than refusing them ("InvalidSize").
    // Either way nothing is allocated.
    bool badSizesFailAllocation = false;
    // A container over a raw element buffer where a vector parameter needs
    // the vector itself.
    Report rawBuffer = Report::ContainerMismatch;
    // The input (counted from 1; 0 for none) that every owning handle the
    // passthrough makes refers to by address (an array proxy, an iterator, a
    // copied size record), and what that decides: where the input has an
    // owner (what its handle's holder keeps), the handle keeps it alive,
    // whatever the host releases first; where it has none (a borrowed
    // object, a host-side array's vector), the handle depends on the input's
    // record and is refused once that goes. The handle makers honour it. (A
    // matrix header needs no row: what it views decides, kx/Headers.hpp.)
    std::uint8_t refersTo = 0;
    // The input (counted from 1; 0 for none) of whose matrix headers the
    // call reads nothing of the storage they view nor what its object kept:
    // it only gives them data of their own (a release, a create, a member
    // assigned) or reads their sizes alone. What its object kept is not
    // checked when it is read, and its headers only where the call may write
    // through them (their C++ type lets it and `unwritten` does not say
    // otherwise): for writing. What the call leaves them decides what they
    // depend on. A call that replaces or forgets what its object kept
    // leaves its object so by that alone (touchesNothingOf), and the object
    // its object shares that the call clears too (Headers<T>::alsoKeptBy).
    std::uint8_t untouched = 0;
    // The inputs (bit n for input n, counted from 1) through whose matrix
    // headers the call writes nothing, though their C++ type would let it
    // (a matrix's adjustROI or reserve, a proxy's getMatRef, a member's
    // read): it may read what they view, and they may view storage lent for
    // reading only.
    std::uint16_t unwritten = 0;
    // The inputs (bit n for input n, counted from 1) whose matrix headers the
    // call keeps in an object that outlives it, read by that object's later
    // calls (a matcher's added descriptors): after the call, the object
    // depends on what holds the storage those headers view, and every use of
    // it is refused once that went. The object is the call's input 1 (the
    // object of a method), or, where `keptByResult`, the object the result
    // designates.
    std::uint16_t keeps = 0;
    bool keptByResult = false;
    // What the call does to what its object (input 1) kept before: adds to
    // it (a matcher's add), replaces what the calls that replace kept (a
    // setter, a stitcher's images), or forgets it all (a matcher's clear).
    Kept kept = Kept::Adds;
    // Whether the call may leave views of other storage in the elements of a
    // vector an output proxy designates (a pyramid whose first level is the
    // input itself), whose headers are then noted after it; an output
    // proxy's own methods copy into their targets' own storage or hand out
    // references, touching one element or none.
    bool fillsTargets = true;

    // Whether the call touches nothing of what input `position` (counted
    // from 0) views or kept: its row says so, or the call replaces or
    // forgets what its object kept.
    constexpr bool touchesNothingOf(int position) const noexcept {
        return (untouched != 0 && untouched == position + 1) || (position == 0 && kept != Kept::Adds && !keptByResult);
    }
    // What the call may do with the storage input `position`'s headers
    // view, where its C++ type lets the call write through them
    // (`mayWrite`: a non-const object, an output proxy) or only read them.
    constexpr Access accessOf(int position, bool mayWrite) const noexcept {
        const bool written = mayWrite && !(position >= 0 && (unwritten & (1u << (position + 1))) != 0);
        if (touchesNothingOf(position)) return written ? Access::WriteOnly : Access::None;
        return written ? Access::Write : Access::Read;
    }
    // Whether the call clears what the object of input `position` keeps, and
    // what the object it shares with its keeping calls keeps (an extractor's
    // vocabulary call clears its matcher first).
    constexpr bool clearsKeptOf(int position) const noexcept {
        return position == 0 && kept != Kept::Adds && !keptByResult;
    }

    friend constexpr bool operator==(const Policy&, const Policy&) = default;
};

inline constexpr Policy kDefaultPolicy{};

// The policy of the passthrough running on this thread (the default outside
// any passthrough).
const Policy& activePolicy() noexcept;

namespace detail {
// The owner share of the kept input, once the running passthrough has read
// that input (its argument does), and the share every owning handle it makes
// keeps: null where there is none.
void keepOwner(std::shared_ptr<const void> owner) noexcept;
const std::shared_ptr<const void>* keptOwner() noexcept;
// The kept input's read is done: what it admitted is the target of the
// referrers the passthrough makes (and where it admitted a holder's object
// through a handle without holder, that holder's share is kept). A borrowed
// object that lies in recorded storage of its class (`elementId`, elements
// of `size` bytes; 0 for a class without host-side arrays) is that
// storage's element, whatever record admitted it: the referrer depends on
// the storage, and on the element staying in it.
void keepAdmitted(std::uint32_t elementId = 0, std::size_t size = 0);
}  // namespace detail

// The refusals whose report the running policy chooses: "AccessViolation"
// as it is, the others with the reason `format` says, as printf formats it
// (kx/Errors.hpp).
//
// A handle of address 0 where an object is needed; the reason names the
// input and what it needed.
[[noreturn]] [[gnu::format(printf, 1, 2)]] void refuseNullObject(const char* format, ...);
// A container of another element class.
[[noreturn]] [[gnu::format(printf, 1, 2)]] void refuseForeignContainer(const char* format, ...);
// A raw-buffer container where a vector is needed.
[[noreturn]] [[gnu::format(printf, 1, 2)]] void refuseRawBuffer(const char* format, ...);

}  // namespace kx
