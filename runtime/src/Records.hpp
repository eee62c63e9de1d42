// The records' tables and their indexes (runtime sources only): the container
// records of Containers.cpp and the holder and borrowed records of
// Objects.cpp. Every table is read and written with registryMutex() held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "kx/Containers.hpp"
#include "kx/Objects.hpp"
#include "kx/Registry.hpp"

namespace kx::detail {

// ---- what the records of objects and of containers tell each other ----------------

// Which records a span selects: those whose address or whose object lies in
// it (a range of storage that is gone); those whose object lies in it and
// whose address does not (an object whose pointers changed); those whose
// object lies in it (an object that is gone); those whose object or
// container lies in it (a container that is gone). Only a range and a
// container select what was taken from a buffer that starts in them: an
// object at a buffer's address is the buffer's first element, not the
// buffer.
enum class LentMatch : std::uint8_t { AddressOrVia, ViaOutside, Via, ViaStorage };

// With registryMutex() held:
// whether `owner` is an object's shared ownership whose object is gone (its
// records are then dropped at their next use, never read);
bool ownerGoneLocked(std::uint64_t owner) noexcept;
// drops the lent containers that depend on `owner`;
void dropLentOfOwnerLocked(std::uint64_t owner) noexcept;
// whether any lent container is recorded;
bool anyLentLocked() noexcept;
// drops the lent containers made before call `serial` that `span` selects
// by `match`, telling `dropped(context, span)` the storage of each; answers
// whether it dropped any;
bool dropLentLocked(std::uint64_t serial, Span span, LentMatch match, void* context,
                    void (*dropped)(void* context, Span storage)) noexcept;
// the objects in `span` that lent containers were taken from (none taken
// from a buffer), into `vias`.
void lentTakenFromLocked(Span span, std::vector<std::uint64_t>& vias);

// Whether any header is recorded as a view (read without the records' lock:
// a use of an object without one needs none of the records' work).
bool anyViews() noexcept;
// The headers among `bytes` bytes of elements at `from` moved to `to` (a
// vector's storage moved): their views move with them.
void moveViews(const void* from, std::size_t bytes, const void* to) noexcept;
// Refuses the input `input` names (of class `className`) for the subject
// `subject` (a view's or a kept view's key, or a disguised holder), whose
// target went: what it referred to, and why it went.
[[noreturn]] void refuseGone(const InputName& input, const char* className, std::uint64_t subject);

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

// What the records could not note, for want of memory, of the headers that
// lie in a record's storage or in the runs an object lays out: one header
// (`at`), or more than one (`all`: every header there). Set, met and cleared
// without allocating; it lives on the record it concerns and goes with it.
struct Unnoted {
    std::uint64_t at = 0;
    bool all = false;
    bool any() const noexcept { return all || at != 0; }
    // Whether it concerns a header among `elements`.
    bool meets(Span elements) const noexcept { return all || (at != 0 && elements.holds(at)); }
    void add(std::uint64_t header) noexcept {
        if (at == 0 && !all)
            at = header;
        else if (at != header)
            all = true;
    }
    void allOf() noexcept { all = true; }
    // The header at `header` is noted now.
    void noted(std::uint64_t header) noexcept {
        if (!all && at == header) at = 0;
    }
    void clear() noexcept { *this = {}; }
};

struct ContainerEntry {
    ContainerRecord record;
    ContainerLinks links;
    Unnoted unnoted;  // of the headers that lie in its elements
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
// The object that lends the storage at `address` of this kind and element
// type, and its class's name where its lend gave it (0 and null where no
// object lends it), for reasons: takes the records' lock.
struct Lender {
    std::uint64_t object = 0;
    const char* name = nullptr;
};
Lender lenderOf(std::uint64_t address, Storage kind, std::uint32_t elementId) noexcept;
// The object that lends the recorded storage whose elements hold `address`
// now, of any element type (0: none). With registryMutex() held.
std::uint64_t lenderHoldingLocked(std::uint64_t address) noexcept;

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

// ---- what a read admitted ------------------------------------------------------------
//
// What a read admitted (a holder's object, a borrowed record, a container
// record) is noted, so that a referrer made of it depends on that record,
// and a view on the record that holds its bytes.
struct Admitted {
    enum Kind : std::uint8_t { None, Holder, Borrowed, Container };
    Kind kind = None;
    std::uint64_t address = 0;  // the object, or the vector or buffer
    std::uint32_t id = 0;       // its class, or its element type
    // Holder: the holder; Borrowed: the record's owner; Container: the owner
    // of storage an object lends (0: the host's own) (disguised).
    std::uint64_t owner = 0;
    std::uint64_t vector = 0;   // Borrowed: the vector the record's element lies in (disguised; 0: none)
    Storage storage = Storage::Vector;  // Container: a vector or a buffer
    Span bytes;                 // the object's bytes, or the storage's elements, as they were
    const char* name = nullptr; // the class or the element type, for reasons
    // Container: storage that can go without this library seeing it (a
    // field inside another object's storage) tells whether it is still there
    // (asked with the records' lock held).
    StillLentFn stillLent = nullptr;
    std::size_t count = 0;      // Container: a buffer's elements
    bool element = false;       // Container: an element of it, at `bytes`, not the storage itself
    bool bits = false;          // Container: a vector of bool, whose elements are bits no object lies in
    bool readOnly = false;      // Container: storage a library object lends for reading only
};
// Notes what a read of the running passthrough admitted.
void noteAdmitted(const Admitted& a) noexcept;
// The record `gone` names (its kind, address, class or element type, and a
// borrowed record's owner and vector, or a container's kind) goes, and with
// it every subject that depends on it (a referrer's own records go once the
// drop in progress is done); a referrer over an object another record still
// vouches for depends on that one from then on. With registryMutex() held.
void subjectsGoLocked(const Admitted& gone) noexcept;
// Why the records that go in a drop go, as the refusal of a subject that
// depended on one of them says; the outermost scope of a drop decides.
enum class Went : std::uint8_t {
    No,
    Released,         // its owner was released
    Deleted,          // its host-side array was deleted
    StorageWent,      // the storage that held it moved, shrank or was deleted
    PointersChanged,  // the object it was reached through changed its pointers
    SourceWent,       // what it was taken from went
    ElementsMoved,    // the vector's elements moved or shrank
    ElementGone,      // the element is no longer in its vector
    LenderGone,       // the object that lent it is gone
    Replaced,         // what it pointed into was replaced
};
class WentScope {
public:
    explicit WentScope(Went why) noexcept;
    ~WentScope();
    WentScope(const WentScope&) = delete;
    WentScope& operator=(const WentScope&) = delete;

private:
    bool outer_;
};

// ---- subjects: referrers, views and kept views ---------------------------------------
//
// A subject depends on records: a referrer (a holder's object that keeps an
// address it does not own: a proxy, an iterator, a copied size record), a
// matrix header that views storage it does not own, recorded by the
// header's address (a view: see Views.cpp), or what an object kept of a
// call's input (a kept view). What a subject depends on is the record of
// what it refers to as it was when the dependency was made (see Admitted),
// and what a use checks of that target besides its record (UseCheck).
enum UseCheck : std::uint8_t {
    kRecord = 0,       // the record alone decides
    kElement = 1,      // an element of a vector: still one of the vector's elements
    kCovered = 2,      // a vector's elements: still start where they did and reach past `viewed`
    kLent = 4,         // storage that can go unseen: its own check still finds it
    kFirstWord = 8,    // the pointer at the referrer's start is still the one at the target's
    kOwnerLives = 16,  // a record whose owner is an object's shared ownership: that object still lives
    kObjectLives = 32, // a holder's object: a holder still holds it or a referrer still keeps it
};
struct Dependency {
    Admitted target;
    std::uint8_t checks = kRecord;
    Span viewed;                    // kCovered: the bytes viewed in the target
    const void* subject = nullptr;  // kFirstWord: the referrer whose pointer is compared
};
// Subjects (a disguised holder, or a view's key) by the address of the
// record they depend on, in order, so that each entry is erased in constant
// time however many subjects depend on one record (a hash's equal keys
// share a bucket, which an erase walks).
using SubjectsAt = std::multimap<std::uint64_t, std::uint64_t>;
struct SubjectState {
    std::vector<Dependency> deps;
    std::vector<SubjectsAt::iterator> links;  // one per dependency, while it lives
    Went went = Went::No;
    std::size_t wentDep = 0;  // the dependency that went
    // A view's: the storage the header views, as last resolved, and how its
    // kind of header is read; and whether no record held what it views when
    // it was recorded (it is resolved again at each use, and refused while
    // nothing holds it).
    Span view;
    HeaderViewFn viewFn = nullptr;
    bool heldByNone = false;
    // A kept view's: the object that kept it (its entry in keptBy).
    std::uint64_t keeper = 0;
};
// Whether an owner is an object's shared ownership (followed through a weak
// reference: Objects.cpp), whose object may go without this library seeing.
inline bool isSharedOwner(std::uint64_t owner) noexcept { return (owner & 0xffff000000000000ull) == 0x5a5a000000000000ull; }
// The keys of views: a header's address with a tag no disguised holder has.
constexpr std::uint64_t kViewTag = 0x3c3c000000000000ull;
inline std::uint64_t viewKey(std::uint64_t header) noexcept { return header | kViewTag; }
inline bool isView(std::uint64_t subject) noexcept { return (subject & 0xffff000000000000ull) == kViewTag; }
inline std::uint64_t headerOf(std::uint64_t view) noexcept { return view & ~0xffff000000000000ull; }
// The keys of kept views (an object that kept a call's input depends on what
// held its bytes): view keys of no address a header has.
constexpr std::uint64_t kKeptBit = 1ull << 47;
inline bool isKept(std::uint64_t subject) noexcept { return isView(subject) && (subject & kKeptBit) != 0; }
// Where a subject's dependency on the record at `address` is filed among the
// subjects by what they depend on: a view's apart from a referrer's, and a
// kept view's apart from both (the address tagged), so that a search for the
// referrers that keep an object meets no view of it, however many headers
// view it, and a vector's change finds the kept views over it without
// meeting its other views.
constexpr std::uint64_t kViewLinkTag = 0x8000000000000000ull;
constexpr std::uint64_t kKeptLinkTag = 0x4000000000000000ull;
inline std::uint64_t linkOf(std::uint64_t address, std::uint64_t subject) noexcept {
    return isKept(subject) ? address | kKeptLinkTag : isView(subject) ? address | kViewLinkTag : address;
}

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
    // Subjects by their keys (a referrer's disguised holder, a view's or a
    // kept view's key), and by what they depend on; the referrers whose
    // target went in the drop in progress, whose own records go once it is
    // done; and why the records of that drop go.
    std::unordered_map<std::uint64_t, SubjectState> subjects;
    SubjectsAt subjectsAt;
    std::vector<std::uint64_t> wentReferrers;
    bool droppingTaken = false;
    Went why = Went::No;
    // Views by their headers' addresses, in order: the headers of an object,
    // a vector or a run are those that lie there, one range of it.
    std::set<std::uint64_t> viewsAt;
    // The runs of elements (by where they start) whose views a use found
    // served, none of them checked only at a use, with where the run ends
    // and the epoch of that use: a later use of the same run (or of the run
    // grown at its end, whose new elements' views count as changed) serves
    // them without a walk, checking only the headers there whose view was
    // recorded, erased, moved or went since (`changed`; past a few, the
    // entry goes and the next use walks), until storage no vector object
    // holds moves (the epoch advances). A run some of whose views view
    // storage lent for reading only says so: a use that may write through
    // it walks it. Entries never overlap.
    struct ServedRun {
        std::uint64_t last;
        std::uint64_t epoch;
        std::vector<std::uint64_t> changed;
        bool readOnly = false;
    };
    static constexpr std::size_t kMostChanged = 16;
    std::map<std::uint64_t, ServedRun> served;
    std::uint64_t viewsEpoch = 0;
    // The views objects kept (Policy::keeps), by the keeping object's
    // address, in order: each view a subject under its key, in the order it
    // was kept. Where the object's life is followed through its shared
    // ownership, its entry goes at its next lookup once that object is gone.
    // A use asks one entry: how many of its views went (counted where a drop
    // or a vector's change marks them), and the few whose dependency only a
    // use can check (storage that can go unseen, a lender's life, an
    // element's place).
    struct KeptView {
        std::uint64_t key;
        bool replaceable;  // kept by a call that replaces what such calls kept (Kept::Replaces)
    };
    struct KeptObject {
        std::vector<KeptView> views;
        std::weak_ptr<const void> life;
        bool followsLife = false;
        std::size_t gone = 0;
        std::vector<std::uint64_t> atUse;
        StateReader reader = nullptr;  // what the object's state shares, where its class says
        bool whole = false;            // that state is all it holds: read again on the way to a refusal
        bool revisit = false;          // a vector it lent changed since: its state is read again there too
        // What the records could not note for want of memory: what the object
        // keeps (its uses are refused until it keeps nothing), and the headers
        // of the runs it lays out that no recorded storage holds (a use of it
        // is refused until they are noted again).
        bool keptUnnoted = false;
        Unnoted runs;
        // Whether the entry holds nothing and can go.
        bool empty() const noexcept { return views.empty() && !keptUnnoted && !runs.any(); }
    };
    std::map<std::uint64_t, KeptObject> keptBy;
    std::size_t keptViews = 0;
    // The entries are swept for those whose object's shared life ended once
    // their number has doubled since the last sweep (an entry's weak
    // reference keeps the block its object lay in).
    std::size_t sweepKeptAt = 64;
    std::uint64_t nextKept = 1;
};
ObjectTables& objectTables();
// A view that lies at `header` changed: the next use of the run it lies in
// checks it (and walks the run, past a few such changes).
inline void unserveAtLocked(ObjectTables& t, std::uint64_t header) noexcept {
    if (t.served.empty()) return;
    auto it = t.served.upper_bound(header);
    if (it == t.served.begin()) return;
    --it;
    if (header >= it->second.last) return;
    std::vector<std::uint64_t>& changed = it->second.changed;
    if (changed.size() == ObjectTables::kMostChanged) return (void)t.served.erase(it);
    try {
        changed.push_back(header);
    } catch (...) {
        t.served.erase(it);
    }
}

// Whether a borrowed record still names an element of its vector (the
// vector may have moved or dropped its elements since); true for a record
// of no vector.
bool elementLive(const Borrowed& b, std::uint64_t address) noexcept;

// The recorded storage of element type `elementId` that starts at or before
// `address`, the latest that lives, and where its elements lie now (a
// vector that moved since it was filed is filed anew; the records of an
// object that is gone are dropped; storage that can go unseen is read only
// once its own check finds it there). With registryMutex() held.
struct StorageNow {
    bool found = false;
    ContainerRef ref;
    std::uint64_t first = 0;  // its elements, [first, end)
    std::uint64_t end = 0;
};
StorageNow storageFromLocked(std::uint32_t elementId, std::uint64_t address) noexcept;
// Whether storage that can go unseen is still there, asked with the
// records' lock held (ContainerRecord::stillLent).
bool stillLentLocked(const ContainerRecord& r, std::uint64_t address) noexcept;

// ---- what the records of views (Views.cpp) and of what objects kept (Kept.cpp) share ----

// What holds the bytes `s` a header views: recorded storage of any element
// type, else a holder's object or one a referrer keeps alive, else a
// borrowed object's bytes (its dependency, and the holder or referrer whose
// share keeps a holder's object). With registryMutex() held.
struct Holding {
    bool found = false;
    Dependency dep;
    std::uint64_t keeper = 0;
};
Holding holdingLocked(Span s);
// The subject `s` is filed under what it depends on no more.
void unlinkLocked(ObjectTables& t, SubjectState& s) noexcept;

// Where the records ran short of memory: the state lies on the record it
// concerns (a container's entry, an object's kept entry), set without
// allocating. Whether any was ever set, read without the lock (the fast
// paths that skip the records where no view is recorded take none then).
bool everUnnoted() noexcept;
void noteUnnotedLocked() noexcept;
// The entry of what the records hold of the object at `object` (`life`: its
// shared ownership where the records follow it), made where it has none:
// from the heap, else from the thread's spare entries (reserveNotes, before
// the call); null only where neither has room. An entry whose object is gone
// (another object lies there now) is emptied first.
ObjectTables::KeptObject* notesOfLocked(ObjectTables& t, std::uint64_t object, const std::weak_ptr<const void>& life) noexcept;
// The entry of the recorded storage whose elements hold `address` now, of
// any element type (null: none), and the one recorded at `address` itself (a
// vector object's). With registryMutex() held.
ContainerEntry* entryHoldingLocked(std::uint64_t address) noexcept;
ContainerEntry* entryAtLocked(std::uint64_t address) noexcept;

// The flag of whether any object keeps views, written with the lock held
// after the kept entries changed; and the drop of everything the object of
// entry `it` kept (the next entry).
void countKept(const ObjectTables& t) noexcept;
std::map<std::uint64_t, ObjectTables::KeptObject>::iterator dropKeptLocked(
    ObjectTables& t, std::map<std::uint64_t, ObjectTables::KeptObject>::iterator it) noexcept;

// With registryMutex() held, for the records of views (Views.cpp):
// records the views of a new holder's headers; the objects they view that
// the holder keeps alive (it took their share: keepViewed) are added to
// `keeps`;
void attachHeadersLocked(std::uint64_t holder, const HeaderList& headers, std::vector<Dependency>& keeps);
// the views whose headers lie in `bytes` go, and what the objects that lay
// there kept (that storage is gone);
void dropViewsInLocked(Span bytes) noexcept;
// a vector the object `lender` lent changed: its state is read again where a
// use would otherwise be refused (revisitKept, with the lock held);
void revisitKeptLocked(ObjectTables& t, std::uint64_t lender) noexcept;
// a kept view of the object `keeper` went: that object's count of gone views
// grows;
void keptWentLocked(std::uint64_t keeper) noexcept;
// the kept view `key` of `keeper` is checked at each use of it from now on.
void keptAtUseLocked(std::uint64_t keeper, std::uint64_t key) noexcept;
// Without the lock: the vector at `vector` (null: storage that is not a
// vector object) changed its elements, moving or cutting them where
// `movedOrCut`: every run where headers view its elements is walked at its
// next use.
void viewedVectorChanged(const void* vector, bool movedOrCut) noexcept;

// With registryMutex() held, for the records of referrers (Referrers.cpp):
// whether the subject `key` (a referrer's disguised holder, or a view's key)
// still has what it depends on (its checked targets are checked now, and it
// goes where one is not there); true for none;
bool subjectLiveLocked(std::uint64_t key) noexcept;
// whether a use checks the subject's targets by what the records cannot see
// go (storage that can go unseen, a lender's life, an element's place, a
// first word), or it went: its use is then never served without a check;
bool checkedAtUse(const SubjectState& s) noexcept;
#ifdef KX_RECORDS_REFERENCE
// as subjectLiveLocked, without marking what went;
bool subjectStaysLocked(std::uint64_t key) noexcept;
#endif
// the object at `address` of class `classId` (of `extent` bytes) is no
// longer held or kept by anything of this library's: what depends on it
// goes, and so do the views that lie in it and what it kept;
void objectMayBeGoneLocked(std::uint64_t address, std::uint32_t classId, std::size_t extent) noexcept;
// makes the holder just recorded a referrer where the running call keeps a
// target for it (and of what that target refers to, keeps or views), and
// records the views of the headers it lays out;
void attachTargetsLocked(std::uint64_t holder, HolderRecord& record, bool firstWord, const HeaderList& headers);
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
void dropTakenFromWentLocked() noexcept;

}  // namespace kx::detail
