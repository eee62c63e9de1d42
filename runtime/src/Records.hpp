// The records' tables and their indexes (runtime sources only): the container
// records of Containers.cpp and the holder and borrowed records of
// Objects.cpp. Every table is read and written with registryMutex() held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "kx/Containers.hpp"
#include "kx/Objects.hpp"
#include "kx/Registry.hpp"

namespace kx::detail {

// ---- containers -------------------------------------------------------------------
//
// Records by address (disguised, in address order); one address may carry
// records of several kinds or element types (a member array at the start of
// another member, say). Owners and objects in the records are disguised too.
// Three indexes make every lookup on a call's path one ordered search:
// - each element type's records by where their elements start: a buffer's
//   address; a vector's first element as last seen, filed anew at each use of its container and after each change
//   the runtime watches, and by a search that meets a vector that has moved
//   since;
// - the lent records by the owner they depend on, which a release drops;
// - the lent records by the object they were taken from, which an
//   invalidation drops.
struct ContainerEntry;
using ContainerRecords = std::multimap<std::uint64_t, ContainerEntry, ByAddress>;
using ContainerRef = ContainerRecords::iterator;
using ByStart = std::multimap<std::uint64_t, ContainerRef, ByAddress>;
using LentByOwner = std::multimap<std::uint64_t, ContainerRef>;
using LentByVia = std::multimap<std::uint64_t, ContainerRef, ByAddress>;

struct ContainerLinks {
    ByStart::iterator start;
    LentByOwner::iterator owner;  // lent records only
    LentByVia::iterator via;      // lent records only
};

struct ContainerEntry {
    ContainerRecord record;
    ContainerLinks links;
};

struct ContainerIndex {
    ContainerRecords records;
    std::unordered_map<std::uint32_t, ByStart> starts;  // per element type
    LentByOwner lentByOwner;
    LentByVia lentByVia;
};
ContainerIndex& containerIndex();

// Where the elements of the storage at `address` start now (disguised).
std::uint64_t startOf(std::uint64_t address, const ContainerRecord& r) noexcept;

// ---- holders and borrowed records -------------------------------------------------

// What names one borrowed record: the records at one address differ by class,
// owner and vector.
struct RecordKey {
    std::uint64_t address;
    std::uint32_t classId;
    std::uint64_t owner;
    std::uint64_t vector;
};
// Borrowed records by the (disguised) owner they depend on, and by the
// (disguised) object they were taken from, in address order.
using BorrowedByOwner = std::multimap<std::uint64_t, RecordKey>;
using BorrowedByVia = std::multimap<std::uint64_t, RecordKey, ByAddress>;

// One borrowed record of an object.
struct Borrowed {
    std::uint32_t classId;  // the class the object was handed out as
    // Disguised (see disguise()):
    std::uint64_t owner;   // holder or host-owned storage it depends on; 0: none
    std::uint64_t via;     // the object (or container) it was taken from
    std::uint64_t vector;  // for an element of a vector: that vector, checked at each read
    std::uint64_t serial;  // the call that made it (or made it again)
    std::size_t extent;    // bytes of the object
    bool isConst;
    bool viaBuffer;  // taken from a buffer (filed in byBuffer, not byVia)
    // Its entries in the indexes.
    BorrowedByOwner::iterator byOwner;
    BorrowedByVia::iterator byVia;
};

// A live holder's object: its class and the (disguised) holder that owns it.
struct Owned {
    std::uint32_t classId;
    std::uint64_t holder;
};

// An object's shared ownership, followed through a weak reference.
struct SharedLife {
    std::weak_ptr<const void> life;
    std::uint64_t object;
};

// ---- referrers --------------------------------------------------------------------
//
// What a referrer depends on: the record of what it refers to as it was when
// the referrer was made (see Admitted), and what a use of the referrer
// checks of that target besides its record.
enum class Stay : std::uint8_t {
    Record,     // the record alone decides
    Element,    // an element of a vector: still one of the vector's elements
    Elements,   // a vector's elements: still where they were, as many or more
    Lent,       // storage that can go unseen: its own check still finds it
    FirstWord,  // the pointer at the referrer's start is still the one at the target's
};
struct Dependency {
    Admitted target;
    Stay stay = Stay::Record;
    const void* subject = nullptr;  // FirstWord: the referrer whose pointer is compared
};
// Referrers by the address of the record they depend on (disguised holders).
using ReferrersAt = std::unordered_multimap<std::uint64_t, std::uint64_t>;
struct ReferrerState {
    std::vector<Dependency> deps;
    std::vector<ReferrersAt::iterator> links;  // one per dependency, while it lives
    Went went = Went::No;
    std::size_t wentDep = 0;  // the dependency that went
};

struct ObjectTables {
    // Holders by their disguised address.
    std::unordered_map<std::uint64_t, HolderRecord> holders;
    // Objects of live holders, by address, with their classes and holders.
    std::unordered_map<std::uint64_t, std::vector<Owned>> owned;
    // Borrowed records by address; one per class, owner and vector. The
    // addresses in order, and the records by owner and by what they were
    // taken from (an object or a vector; a buffer), make each drop a search
    // of its own records rather than a walk of all.
    std::unordered_map<std::uint64_t, std::vector<Borrowed>> borrowed;
    std::set<std::uint64_t> borrowedAt;
    BorrowedByOwner byOwner;
    BorrowedByVia byVia;
    BorrowedByVia byBuffer;
    // Shared owners by identifier, and the latest one of each object address.
    std::unordered_map<std::uint64_t, SharedLife> lives;
    std::unordered_map<std::uint64_t, std::uint64_t> sharedAt;
    std::uint64_t nextShared = 1;
    std::size_t pruneLivesAt = 64;
    std::size_t borrowedCount = 0;
    // Referrers by their disguised holder, and by what they depend on; the
    // referrers whose target went in the drop in progress, whose own records
    // go once it is done; and why the records of that drop go.
    std::unordered_map<std::uint64_t, ReferrerState> referrers;
    ReferrersAt referrersAt;
    std::vector<std::uint64_t> wentReferrers;
    bool settling = false;
    Went why = Went::No;
};
ObjectTables& objectTables();

// Whether a borrowed record still names an element of its vector (the
// vector may have moved or dropped its elements since); true for a record
// of no vector.
bool elementLive(const Borrowed& b, std::uint64_t address) noexcept;

// With registryMutex() held, for the records of referrers (Referrers.cpp):
// makes the holder just recorded a referrer where the running call keeps a
// target for it, or read a referrer whose target its view lies in;
void attachTargetsLocked(std::uint64_t holder, HolderRecord& record, const ObjectView& view);
// whether a referrer's target is still there (a Checked one's target is
// checked now, and the referrer goes where it is not); false for one that
// went;
bool referrerLiveLocked(std::uint64_t holder, HolderRecord& record) noexcept;
// whether a referrer keeps alive an object of class `classId` at `address`
// (whatever became of the holder it was kept from);
bool keptByReferrerLocked(std::uint64_t address, std::uint32_t classId) noexcept;
// the records of a referrer that goes with its holder's release;
void forgetReferrerLocked(std::uint64_t holder, const HolderRecord& record) noexcept;
// drops the records taken from the referrers whose target went, once the
// outermost drop is done.
void settleReferrersLocked() noexcept;

}  // namespace kx::detail
