// The one mutex that guards the runtime's process-wide records: the
// object-key sets, the holder records, the borrowed records and the
// container records; and what the records of objects and of containers tell
// each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kx {
// The one mutex over every record. A thread that holds it and asks for it
// again would wait on itself for ever: lock() ends the process at once with
// a message instead, so a check made under the lock that takes the lock
// fails every test that reaches it rather than hanging.
class RecordsMutex {
public:
    void lock();
    void unlock() noexcept;
    bool try_lock();
    // Whether the running thread holds it.
    static bool heldHere() noexcept;

private:
    std::mutex mutex_;
};
RecordsMutex& registryMutex();

// What a function that runs with the records' lock held takes first (a
// lender's check of storage that can go unseen): made only where the running
// thread holds the lock, which its making asserts. A function that takes the
// lock has no such parameter, so it cannot be given where one is needed.
class RecordsLocked {
public:
    static RecordsLocked held() noexcept;

private:
    RecordsLocked() = default;
};
// A lender's check that the storage at `address` (a buffer of `count`
// elements; 0 for a vector) is still where it lent it.
using StillLentFn = bool (*)(const RecordsLocked&, std::uint64_t address, std::size_t count);

namespace detail {
// Addresses of holders and of host-side storage are kept in the records
// disguised, so that the records do not keep what they describe reachable:
// a holder or a container the host never releases is then a leak that the
// leak checker of the sanitizer pass reports. 0 stays 0.
inline std::uint64_t disguise(std::uint64_t address) noexcept {
    return address == 0 ? 0 : address ^ 0xa5a5000000000000ull;
}
inline std::uint64_t undisguise(std::uint64_t value) noexcept { return disguise(value); }

// What the running passthrough read first: an object, a vector or a buffer.
// A record taken from a buffer is taken from the buffer as a whole, not from
// its first element, whose address the buffer's is.
enum class ViaKind : std::uint8_t { Object, Vector, Buffer };

// The owner and the object (or container) that the running passthrough read
// first: the borrowed handles and lent containers it makes depend on them.
// Later reads change nothing. Owners and objects are given disguised.
void noteOwner(std::uint64_t owner, std::uint64_t via, ViaKind kind, std::uint32_t viaClass = 0) noexcept;
// The records the running passthrough makes from now on are taken from the
// object at `object` (disguised), which the call reached through what it
// read first: a view into that object's storage, which goes with it. The
// owner stays the one noted first.
void noteTakenFrom(std::uint64_t object) noexcept;
struct CallOwner {
    bool known = false;        // inside a passthrough that has read an object
    std::uint64_t owner = 0;   // 0: nothing that is ever released
    std::uint64_t via = 0;
    bool viaBuffer = false;    // `via` is a buffer
    std::uint32_t viaClass = 0;  // the class of the object at `via`, or the element type of the storage
    std::uint64_t serial = 0;  // the call's number
};
CallOwner callOwner() noexcept;

// A range of addresses, [first, last).
struct Span {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // one past
    bool holds(std::uint64_t a) const noexcept { return a >= first && a < last; }
};

// Orders disguised addresses as the addresses themselves: the records keep
// their indexes in address order without holding a plain address.
struct ByAddress {
    bool operator()(std::uint64_t a, std::uint64_t b) const noexcept { return undisguise(a) < undisguise(b); }
};

// The storage of a std::vector of any element type: its first element, the
// end of its elements and of its capacity (the layout every std::vector of
// this standard library shares; a vector of bool's first word is its storage
// too).
struct VectorRep {
    const char* first;
    const char* last;
    const char* capacity;
};
VectorRep vectorAt(std::uint64_t address) noexcept;

// The elements from an address to the end of the recorded storage that
// holds it (a host-side array, or storage a library object lends), whether
// that storage is lent for reading only, and whether the host owns it.
struct HeldElements {
    std::size_t count = 0;  // 0: no recorded storage of the element type holds the address
    bool readOnly = false;
    bool owned = false;
    std::uint64_t storage = 0;  // the vector or the buffer
    bool vector = false;
};

// With registryMutex() held:
// drops every borrowed record and lent container that depends on `owner`;
void dropOwnerLocked(std::uint64_t owner) noexcept;
// the storage of element type `elementId` (elements of `size` bytes) that
// holds an element at `address`: one ordered search of that type's records;
HeldElements elementsHoldingLocked(std::uint32_t elementId, std::size_t size, std::uint64_t address) noexcept;
// whether a live holder keeps an object of class `classId` at `address`.
bool holdsObjectLocked(std::uint64_t address, std::uint32_t classId) noexcept;
}  // namespace detail
}  // namespace kx
