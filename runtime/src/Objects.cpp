#include "kx/Objects.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Fields.hpp"
#include "Records.hpp"
#include "ReferenceHooks.hpp"
#include "ThreadFrame.hpp"
#include "kx/Frame.hpp"
#include "kx/Registry.hpp"

namespace kx {
using detail::readField;

std::set<kxCppObjKey> kxCppSharedPtrObjQDASet;
std::set<kxCppObjKey> kxCppSharedPtrConstObjQDASet;

namespace {

using detail::Borrowed;
using detail::ObjectTables;
using detail::Owned;
using detail::RecordKey;
using detail::SharedLife;

// Owners that are an object's shared ownership rather than something the
// library releases: the object a shared pointer argument held, followed
// through a weak reference. Their identifiers carry a tag no disguised
// address has.
constexpr std::uint64_t kSharedTag = 0x5a5a000000000000ull;
bool isShared(std::uint64_t owner) noexcept { return detail::isSharedOwner(owner); }

ObjectTables& tables() { return detail::objectTables(); }

// Numbers calls, so that an invalidation can keep the records its own call made.
std::atomic<std::uint64_t> gSerial{1};

// The running call's state, in this thread's frame record.
detail::CallState& callNow() noexcept { return detail::tFrame.call; }

void note(std::uint64_t owner, std::uint64_t via, detail::ViaKind kind, std::uint32_t viaClass) noexcept {
    detail::CallState& call = callNow();
    if (call.depth == 0 || call.noted) return;
    call.noted = true;
    call.owner = owner;
    call.via = via;
    call.viaKind = kind;
    call.viaClass = viaClass;
}

using Slot = std::unordered_map<std::uint64_t, std::vector<Borrowed>>::iterator;

// The index of what a record was taken from: its buffer's, or its object's
// (or vector's).
detail::BorrowedByVia& viaIndexOf(ObjectTables& t, bool viaBuffer) noexcept { return viaBuffer ? t.byBuffer : t.byVia; }

// Erases record i of the records at `slot`, with its index entries (lock held).
void eraseBorrowed(ObjectTables& t, Slot slot, std::size_t i) noexcept {
    auto& entries = slot->second;
    detail::subjectsGoLocked({detail::Admitted::Borrowed, slot->first, entries[i].classId, entries[i].owner,
                               entries[i].vector});
    t.byOwner.erase(entries[i].byOwner);
    viaIndexOf(t, entries[i].viaBuffer).erase(entries[i].byVia);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    --t.borrowedCount;
    if (entries.empty()) {
        t.borrowedAt.erase(slot->first);
        t.borrowed.erase(slot);
    }
}

// Where the record `key` names lies: its address's records and its position
// among them. The indexes name live records only, so a key always finds its
// record; a key that found none would name nothing to drop.
struct Found {
    Slot slot;
    std::size_t i;
};
bool findRecord(ObjectTables& t, const RecordKey& key, Found* out) noexcept {
    const Slot slot = t.borrowed.find(key.address);
    if (slot == t.borrowed.end()) return false;
    const auto& entries = slot->second;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].classId == key.classId && entries[i].owner == key.owner && entries[i].vector == key.vector) {
            *out = {slot, i};
            return true;
        }
    return false;
}

// Drops every borrowed record that depends on `owner` (lock held).
void dropBorrowedOfLocked(ObjectTables& t, std::uint64_t owner) noexcept {
    auto [first, last] = t.byOwner.equal_range(owner);
    while (first != last) {
        const RecordKey key = (first++)->second;  // its entry goes with the record
        Found f;
        if (findRecord(t, key, &f)) eraseBorrowed(t, f.slot, f.i);
    }
}

using detail::LentMatch;
using detail::Span;

// Drops the records made before the running call that `span` selects by
// `match` (as dropLentLocked selects lent containers), then every record
// taken from a dropped one, borrowed objects and lent containers alike (lock
// held). Each step is a search of the records the span holds: a dropped
// object's span selects what was taken from that object (or its members), a
// dropped container's what was taken from the container.
// The records an invalidation drops, and what was taken from each in turn.
// What each dropped record held is noted to be followed after the first
// pass; where there is no room to note one, it is followed at once, so that
// a drop never runs out of memory (a depth that only a host without memory
// and with chains of records taken from records reaches).
class Cascade {
public:
    Cascade(ObjectTables& t, std::uint64_t start) noexcept : t_(t), start_(start) {}
    Cascade(const Cascade&) = delete;
    Cascade& operator=(const Cascade&) = delete;

    // The storage of a dropped record, and whether it is a container's.
    struct Dropped {
        Span span;
        bool storage;
    };
    // Drops record i at `slot` when the call did not make it.
    void dropIfOlder(Slot slot, std::size_t i) noexcept {
        const Borrowed& b = slot->second[i];
        if (b.serial >= start_) return;
        const Dropped d{{slot->first, slot->first + std::max<std::size_t>(b.extent, 1)}, false};
        eraseBorrowed(t_, slot, i);
        note(d);
    }
    static void noteDropped(void* context, Span storage) noexcept { static_cast<Cascade*>(context)->note({storage, true}); }
    // The records taken from an object or container in `s`, and from a
    // buffer that starts there where `buffers`; with `outsideOnly`, only
    // those that lie outside it.
    void dropTakenFrom(Span s, bool outsideOnly, bool buffers) noexcept {
        for (detail::BorrowedByVia* index : {&t_.byVia, buffers ? &t_.byBuffer : nullptr}) {
            if (index == nullptr) continue;
            auto v = index->lower_bound(detail::disguise(s.first));
            while (v != index->end() && detail::undisguise(v->first) < s.last) {
                const RecordKey key = (v++)->second;  // its entry may go with the record
                if (outsideOnly && s.holds(key.address)) continue;
                Found f;
                if (findRecord(t_, key, &f)) dropIfOlder(f.slot, f.i);
            }
        }
    }
    // Records taken from the dropped objects or containers go with them
    // (what was taken from an object inside `within` has gone with it).
    void follow(std::optional<Span> within) noexcept {
        within_ = within;
        for (std::size_t done = 0; done < pending_.size(); ++done) {
            const Dropped d = pending_[done];  // a copy: following it may note more
            take(d);
        }
    }

private:
    void note(const Dropped& d) noexcept {
        try {
            pending_.push_back(d);
        } catch (...) {
            take(d);  // no room to note it: followed now
        }
    }
    void take(Dropped d) noexcept {
        if (within_ && within_->first <= d.span.first && d.span.last <= within_->last) return;
        dropTakenFrom(d.span, false, d.storage);
        (void)detail::dropLentLocked(start_, d.span, d.storage ? LentMatch::ViaStorage : LentMatch::Via, this, noteDropped);
    }

    ObjectTables& t_;
    std::uint64_t start_;
    std::vector<Dropped> pending_;
    std::optional<Span> within_;
};

void dropCascade(Span span, LentMatch match) noexcept {
    ObjectTables& t = tables();
    const detail::CallState& call = callNow();
    const std::uint64_t start = call.depth > 0 ? call.start : gSerial.load();
#ifdef KX_RECORDS_REFERENCE
    const reference::DropCheck check = reference::expectCascade(span, match, start);
#endif
    Cascade cascade(t, start);
    if (match == LentMatch::AddressOrVia) {
        detail::dropViewsInLocked(span);  // headers that lay there
        auto a = t.borrowedAt.lower_bound(span.first);
        while (a != t.borrowedAt.end() && *a < span.last) {
            const Slot slot = t.borrowed.find(*a++);  // the address may go with its records
            for (std::size_t i = slot->second.size(); i-- > 0;) cascade.dropIfOlder(slot, i);
        }
    }
    cascade.dropTakenFrom(span, match == LentMatch::ViaOutside,
                          match == LentMatch::AddressOrVia || match == LentMatch::ViaStorage);
    (void)detail::dropLentLocked(start, span, match, &cascade, Cascade::noteDropped);
    // Records taken from a dropped object or container go with it. What was
    // taken from an object inside a range has gone with the range already.
    cascade.follow(match == LentMatch::AddressOrVia ? std::optional<Span>(span) : std::nullopt);
#ifdef KX_RECORDS_REFERENCE
    reference::checkDrop(check, "an invalidation");
#endif
    detail::dropTakenFromWentLocked();
}

// ---- shared owners -------------------------------------------------------------

bool sameOwnership(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) noexcept {
    return !a.owner_before(b) && !b.owner_before(a);
}

// Whether a shared owner's object is gone (lock held); other owners are
// released through the library, which drops their records then.
bool goneLocked(const ObjectTables& t, std::uint64_t owner) noexcept {
    if (!isShared(owner)) return false;
    auto it = t.lives.find(owner);
    return it == t.lives.end() || it->second.life.expired();
}

// Drops a shared owner whose object is gone, with every record that depends
// on it (lock held).
void dropSharedLocked(ObjectTables& t, std::uint64_t owner) {
    if (auto it = t.lives.find(owner); it != t.lives.end()) {
        if (auto at = t.sharedAt.find(it->second.object); at != t.sharedAt.end() && at->second == owner)
            t.sharedAt.erase(at);
        t.lives.erase(it);
    }
    detail::dropOwnerLocked(owner);
}

// Drops the shared owners whose objects are gone (lock held).
void pruneLivesLocked(ObjectTables& t) {
    std::vector<std::uint64_t> gone;
    for (const auto& [owner, life] : t.lives)
        if (life.life.expired()) gone.push_back(owner);
    for (std::uint64_t owner : gone) dropSharedLocked(t, owner);
}

// Drops the records at `address` whose shared owner's object is gone, so
// that nothing of a dead object is read (lock held).
void dropGoneAtLocked(ObjectTables& t, std::uint64_t address) {
    auto slot = t.borrowed.find(address);
    if (slot == t.borrowed.end()) return;
    std::vector<std::uint64_t> gone;
    for (const Borrowed& b : slot->second)
        if (goneLocked(t, b.owner)) gone.push_back(b.owner);
    for (std::uint64_t owner : gone) dropSharedLocked(t, owner);
}

// The shared owner of the object at `object` that `life` follows (lock held).
std::uint64_t sharedOwnerLocked(ObjectTables& t, std::uint64_t object, const std::weak_ptr<const void>& life) {
    if (auto at = t.sharedAt.find(object); at != t.sharedAt.end()) {
        auto it = t.lives.find(at->second);
        if (it != t.lives.end() && !it->second.life.expired() && sameOwnership(it->second.life, life)) return at->second;
    }
    if (t.lives.size() >= t.pruneLivesAt) {
        pruneLivesLocked(t);
        t.pruneLivesAt = std::max<std::size_t>(64, 2 * t.lives.size());
    }
    const std::uint64_t owner = kSharedTag | t.nextShared++;
    t.lives.emplace(owner, SharedLife{life, object});
    try {
        t.sharedAt[object] = owner;
    } catch (...) {
        t.lives.erase(owner);
        throw;
    }
    return owner;
}

}  // namespace

// Every reader of a handle struct views it once and reads each field it
// needs once, through that view.
HandleFields readObjectFields(const Array& handle) {
    const quilix::data::StructArray s(handle);
    return {readField<unsigned long long>(s, "address"), readField<unsigned int>(s, "classID"), 0, 0};
}

HandleFields readHolderFields(const Array& handle) {
    const quilix::data::StructArray s(handle);
    return {0, 0, readField<unsigned long long>(s, "sharedPtrAddress"), readField<unsigned int>(s, "sharedPtrClassID")};
}

std::shared_ptr<const void> kxCppHolderShare(const Array& handle) {
    HandleFields h;
    try {
        h = readHolderFields(handle);
    } catch (const quilix::Exception&) {
        return {};  // a handle without holder fields owns nothing
    }
    return kxCppHolderShare(handle, h.holder);
}

std::shared_ptr<const void> kxCppHolderShare(const Array& handle, std::uint64_t holder) {
    if (holder == 0) return {};
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        auto it = tables().holders.find(detail::disguise(holder));
        if (it != tables().holders.end()) return it->second.share(reinterpret_cast<const void*>(holder));
    }
    detail::refuseUnknownHolder(handle, nullptr, holder);
}

HandleFields readReleaseFields(const Array& handle) {
    const quilix::data::StructArray s(handle);
    HandleFields h{0, 0, readField<unsigned long long>(s, "sharedPtrAddress"),
                   readField<unsigned int>(s, "sharedPtrClassID")};
    if (h.holder == 0) {
        h.address = readField<unsigned long long>(s, "address");
        h.classId = readField<unsigned int>(s, "classID");
    }
    return h;
}

HandleFields readHandle(const Array& handle) {
    const quilix::data::StructArray s(handle);
    HandleFields h{readField<unsigned long long>(s, "address"), readField<unsigned int>(s, "classID"), 0, 0};
    if (h.address == 0) return h;
    try {
        h.holder = readField<unsigned long long>(s, "sharedPtrAddress");
    } catch (const quilix::Exception&) {
        return h;  // a two-field handle owns nothing
    }
    return h;
}

Array makeHandle(const HandleFields& f) {
    quilix::data::ArrayFactory factory;
    return factory.createStruct({"address", "classID", "sharedPtrAddress", "sharedPtrClassID"},
                                {factory.createScalar<unsigned long long>(f.address),
                                 factory.createScalar<unsigned int>(f.classId),
                                 factory.createScalar<unsigned long long>(f.holder),
                                 factory.createScalar<unsigned int>(f.holderId)});
}

void refuseNullHandle(const Array& handle, const char* className) {
    refuseNullObject("%s (%s) is a handle of address 0", InputName(handle).c_str(), className);
}

namespace detail {
ObjectTables& objectTables() {
    static auto* t = new ObjectTables();  // outlives every static user
    return *t;
}

bool elementLive(const Borrowed& b, std::uint64_t address) noexcept {
    if (b.vector == 0) return true;
    const VectorRep rep = vectorAt(undisguise(b.vector));
    const auto lo = reinterpret_cast<std::uint64_t>(rep.first), hi = reinterpret_cast<std::uint64_t>(rep.last);
    return address >= lo && address < hi && b.extent != 0 && (address - lo) % b.extent == 0;
}
}  // namespace detail

std::size_t liveHolderCount() {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    return tables().holders.size();
}

std::size_t liveBorrowedCount() {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    pruneLivesLocked(tables());
    return tables().borrowedCount;
}

namespace detail {

void beginCall(CallState& call) noexcept {
    if (call.depth++ > 0) return;
    call.noted = false;
    call.owner = call.via = 0;
    call.viaKind = ViaKind::Object;
    call.admitted = call.kept = {};
    call.keptViews.clear();
    call.keptShort = false;
    call.viaClass = 0;
    call.start = gSerial.fetch_add(1) + 1;
    if (call.sharedObject != nullptr) {
        call.sharedObject = nullptr;
        call.sharedLife.reset();
    }
}

void beginCall() noexcept { beginCall(callNow()); }

void noteSharedObject(const void* object, std::weak_ptr<const void> life) {
    CallState& call = callNow();
    if (call.depth == 0 || call.sharedObject != nullptr || object == nullptr) return;
    call.sharedObject = object;
    call.sharedLife = std::move(life);
}

bool ownerGoneLocked(std::uint64_t owner) noexcept { return goneLocked(tables(), owner); }

std::weak_ptr<const void> sharedLifeOf(const void* object) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    const ObjectTables& t = tables();
    auto at = t.sharedAt.find(reinterpret_cast<std::uint64_t>(object));
    if (at == t.sharedAt.end()) return {};
    auto it = t.lives.find(at->second);
    if (it == t.lives.end() || it->second.life.expired()) return {};
    return it->second.life;
}

void endCall() noexcept {
    CallState& call = callNow();
    if (call.depth > 0) --call.depth;
}

void noteOwner(std::uint64_t owner, std::uint64_t via, ViaKind kind, std::uint32_t viaClass) noexcept {
    note(owner, via, kind, viaClass);
}

void noteTakenFrom(std::uint64_t object) noexcept {
    CallState& call = callNow();
    if (call.depth == 0 || !call.noted) return;
    call.via = object;
    call.viaKind = ViaKind::Object;
}

CallOwner callOwner() noexcept {
    const CallState& call = callNow();
    CallOwner c;
    c.known = call.depth > 0 && call.noted;
    if (c.known) {
        c.owner = call.owner;
        c.via = call.via;
        c.viaBuffer = call.viaKind == ViaKind::Buffer;
        c.viaClass = call.viaClass;
    }
    c.serial = call.depth > 0 ? call.start : gSerial.load();
    return c;
}

void refuseUnknownHolder(const Array& handle, const char* className, std::uint64_t holder) {
    const auto address = static_cast<unsigned long long>(holder);
    if (className == nullptr)
        refuse(refusal::kUnknownHandle, "%s holds holder address 0x%llx that this library did not issue or has released",
               InputName(handle).c_str(), address);
    refuse(refusal::kUnknownHandle, "%s (%s) holds holder address 0x%llx that this library did not issue or has released",
           InputName(handle).c_str(), className, address);
}

namespace {
// A holder's object is admitted (lock held): a referrer only while its
// target is there; what the read admitted is noted. False for a referrer
// whose target went.
bool admitHolderLocked(std::uint64_t holder, HolderRecord& record, std::uint64_t address, std::size_t extent) noexcept {
    if (record.refers != Refers::No && !referrerLiveLocked(holder, record)) return false;
    Admitted a{Admitted::Holder, address, record.classId, holder};
    a.bytes = {address, address + extent};
    a.name = record.className;
    noteAdmitted(a);
    return true;
}
}  // namespace

std::uint32_t admitObject(const HandleFields& h, const Array& handle, bool checkAddress, LabelFits fits,
                          const char* className, std::size_t extent) {
    ObjectTables& t = tables();
    const auto address = static_cast<unsigned long long>(h.address);
    noteAdmitted({});
    // The handle's class is the recorded one, or a base of it that `fits` admits.
    const auto names = [&](std::uint32_t recorded) {
        return recorded == h.classId || (fits != nullptr && fits(h.classId, recorded, h.address));
    };
    if (h.holder != 0) {
        HolderRecord record;
        bool known = false, gone = false;
        {
            std::lock_guard<RecordsMutex> lock(registryMutex());
            auto it = t.holders.find(disguise(h.holder));
            if (it != t.holders.end() && reinterpret_cast<std::uint64_t>(it->second.object) == h.address &&
                (!checkAddress || names(it->second.classId))) {
                if (admitHolderLocked(it->first, it->second, h.address, extent)) {
                    note(disguise(h.holder), disguise(h.address), ViaKind::Object,
                         checkAddress ? it->second.classId : h.classId);
                    return checkAddress ? it->second.classId : h.classId;
                }
                gone = true;
            } else if (it != t.holders.end()) {
                record = it->second;
                known = true;
            }
        }
        if (gone) refuseGoneReferrer(handle, className, h.holder);
        if (!known) refuseUnknownHolder(handle, className, h.holder);
        const auto holder = static_cast<unsigned long long>(h.holder);
        if (reinterpret_cast<std::uint64_t>(record.object) != h.address)
            refuse(refusal::kUnknownHandle,
                   "%s (%s) holds holder address 0x%llx, whose object lies at 0x%llx, not at the handle's address 0x%llx",
                   InputName(handle).c_str(), className, holder,
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(record.object)), address);
        refuse(refusal::kUnknownHandle,
               "%s (%s) is labelled with class identifier %u, but the object its holder 0x%llx keeps is a %s (%u)",
               InputName(handle).c_str(), className, h.classId, holder, record.className, record.classId);
    }
    if (!checkAddress) return h.classId;
    std::uint32_t recorded = 0;
    bool onlyConst = false;
    std::uint64_t goneHolder = 0;  // a referrer whose target went, met through its object
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        auto slot = t.borrowed.find(h.address);
        if (slot != t.borrowed.end() &&
            std::any_of(slot->second.begin(), slot->second.end(), [](const Borrowed& b) { return isShared(b.owner); })) {
            dropGoneAtLocked(t, h.address);
            slot = t.borrowed.find(h.address);
        }
        // A record of the handle's own class first, a writable one before a
        // const one; then one of a class the handle's class is a base of.
        // Among those, an element's record (taken from the storage that
        // holds the object) before any other: no record of an object in
        // storage outlives the storage's own, so what the call takes from the
        // object depends on the longest-lived owner.
        const Borrowed* found = nullptr;
        const auto ofStorage = [](const Borrowed& b) { return b.vector != 0 || b.viaBuffer; };
        if (slot != t.borrowed.end()) {
            for (int pass = 0; pass < 2 && (found == nullptr || found->isConst); ++pass)
                for (const Borrowed& b : slot->second) {
                    if ((pass == 0 ? b.classId != h.classId : b.classId == h.classId || !names(b.classId)) ||
                        !detail::elementLive(b, h.address))
                        continue;
                    if (found == nullptr || (found->isConst && !b.isConst) ||
                        (found->isConst == b.isConst && !ofStorage(*found) && ofStorage(b)))
                        found = &b;
                }
        }
        const auto admitFound = [&] {
            note(found->owner, disguise(h.address), ViaKind::Object, found->classId);
            Admitted a{Admitted::Borrowed, h.address, found->classId, found->owner, found->vector};
            a.bytes = {h.address, h.address + std::max<std::size_t>(found->extent, 1)};
            a.name = className;
            noteAdmitted(a);
        };
        if (found != nullptr && !found->isConst) {
            admitFound();
            return found->classId;
        }
        if (auto own = t.owned.find(h.address); own != t.owned.end()) {
            // The latest holder of the handle's class, else the first of a
            // class the handle's class is a base of.
            const auto& holders = own->second;
            const Owned* match = nullptr;
            for (auto o = holders.rbegin(); o != holders.rend() && match == nullptr; ++o)
                if (o->classId == h.classId) match = &*o;
            for (auto o = holders.begin(); o != holders.end() && match == nullptr; ++o)
                if (names(o->classId)) match = &*o;
            if (match != nullptr) {
                const Owned o = *match;  // a referrer whose target went leaves the list
                if (admitHolderLocked(o.holder, t.holders.find(o.holder)->second, h.address, extent)) {
                    note(o.holder, disguise(h.address), ViaKind::Object, o.classId);
                    return o.classId;
                }
                goneHolder = undisguise(o.holder);
            }
        }
        if (goneHolder == 0) {
            if (found == nullptr)
                refuse(refusal::kUnknownHandle,
                       "%s (%s) names address 0x%llx, where no object of class identifier %u that this library handed "
                       "out lives",
                       InputName(handle).c_str(), className, address, h.classId);
            admitFound();
            recorded = found->classId;
            onlyConst = true;
        }
    }
    if (goneHolder != 0) refuseGoneReferrer(handle, className, goneHolder);
    // A const object: the handle must not claim it is writable.
    std::uint32_t holderId = 0;
    const quilix::data::StructArray fields(handle);  // outside the catch: a host short of memory is no missing field
    try {
        holderId = readField<unsigned int>(fields, "sharedPtrClassID");
    } catch (const quilix::Exception&) {
        return recorded;  // a two-field handle says nothing of constness
    }
    if (onlyConst && holderId != h.classId + 2)
        refuse(refusal::kUnknownHandle,
               "%s (%s) carries holder class identifier %u at address 0x%llx, where this library lent a const object, "
               "whose handles carry %u",
               InputName(handle).c_str(), className, holderId, address, h.classId + 2);
    return recorded;
}

void recordBorrowed(const void* address, std::uint32_t classId, bool isConst, std::size_t extent) {
    ObjectTables& t = tables();
    const std::uint64_t at = reinterpret_cast<std::uint64_t>(address);
    const CallState& call = callNow();
    const bool inCall = call.depth > 0 && call.noted;
    std::uint64_t owner = inCall ? call.owner : 0;
    std::uint64_t via = inCall ? call.via : 0;
    std::uint64_t vector = inCall && call.viaKind == ViaKind::Vector ? call.via : 0;
    bool viaBuffer = inCall && call.viaKind == ViaKind::Buffer;
    const std::uint64_t serial = call.depth > 0 ? call.start : gSerial.load();
    // The object a shared pointer argument holds lives as long as its shared
    // ownership, whatever happens to the pointer it was read through.
    const bool shared = call.depth > 0 && call.sharedObject == address;
    std::lock_guard<RecordsMutex> lock(registryMutex());
    if (shared) {
        owner = sharedOwnerLocked(t, at, call.sharedLife);
        via = vector = 0;
        viaBuffer = false;
    } else if (auto own = t.owned.find(at); own != t.owned.end()) {
        for (const Owned& o : own->second)
            if (o.classId == classId) return;  // its holder admits it
    }
    const bool fresh = t.borrowed.find(at) == t.borrowed.end();
    auto& entries = t.borrowed[at];
    for (Borrowed& b : entries)
        if (b.classId == classId && b.owner == owner && b.vector == vector) {  // the same record again
            b.isConst = b.isConst && isConst;
            if (b.via != via || b.viaBuffer != viaBuffer) {  // filed anew under what it was taken from now
                auto node = viaIndexOf(t, b.viaBuffer).extract(b.byVia);
                node.key() = via;
                b.byVia = viaIndexOf(t, viaBuffer).insert(std::move(node));
                b.via = via;
                b.viaBuffer = viaBuffer;
            }
            b.extent = extent;
            b.serial = std::max(b.serial, serial);
            return;
        }
    try {
        if (fresh) t.borrowedAt.insert(at);
        entries.push_back({classId, owner, via, vector, serial, extent, isConst, viaBuffer, {}, {}});
        const RecordKey key{at, classId, owner, vector};
        try {
            entries.back().byOwner = t.byOwner.emplace(owner, key);
            try {
                entries.back().byVia = viaIndexOf(t, viaBuffer).emplace(via, key);
            } catch (...) {
                t.byOwner.erase(entries.back().byOwner);
                throw;
            }
        } catch (...) {
            entries.pop_back();
            throw;
        }
    } catch (...) {
        if (entries.empty()) {
            t.borrowed.erase(at);
            t.borrowedAt.erase(at);
        }
        throw;
    }
    ++t.borrowedCount;
}

void dropOwnerLocked(std::uint64_t owner) noexcept {
    if (owner == 0) return;
    const WentScope why(Went::Released);
#ifdef KX_RECORDS_REFERENCE
    const reference::DropCheck check = reference::expectOwnerDrop(owner);
#endif
    dropBorrowedOfLocked(tables(), owner);
    dropLentOfOwnerLocked(owner);
#ifdef KX_RECORDS_REFERENCE
    reference::checkDrop(check, "the release of an owner");
#endif
    dropTakenFromWentLocked();
}

void invalidateOutside(const void* object, std::size_t extent) noexcept {
    const Span self{reinterpret_cast<std::uint64_t>(object), reinterpret_cast<std::uint64_t>(object) + extent};
    std::lock_guard<RecordsMutex> lock(registryMutex());
    if (tables().borrowedCount == 0 && !anyLentLocked()) return;
    const WentScope why(Went::PointersChanged);
    dropCascade(self, LentMatch::ViaOutside);
}

void invalidateRange(const void* first, std::size_t bytes) noexcept {
    if (bytes == 0) return;
    const Span gone{reinterpret_cast<std::uint64_t>(first), reinterpret_cast<std::uint64_t>(first) + bytes};
    std::lock_guard<RecordsMutex> lock(registryMutex());
    if (tables().borrowedCount == 0 && !anyLentLocked() && !anyViews() && !anyKept()) return;
    const WentScope why(Went::StorageWent);
    dropCascade(gone, LentMatch::AddressOrVia);
}

void elementsTakenFrom(const void* first, std::size_t count, std::size_t size, std::vector<std::size_t>& out) {
    if (count == 0 || size == 0) return;
    const std::uint64_t at = reinterpret_cast<std::uint64_t>(first);
    const Span storage{at, at + count * size};
    std::vector<std::uint64_t> vias;
    std::lock_guard<RecordsMutex> lock(registryMutex());
    ObjectTables& t = tables();
    if (t.borrowedCount == 0 && !anyLentLocked()) return;
    for (auto v = t.byVia.lower_bound(disguise(storage.first)); v != t.byVia.end() && undisguise(v->first) < storage.last; ++v)
        vias.push_back(undisguise(v->first));
    lentTakenFromLocked(storage, vias);
    for (std::uint64_t via : vias) out.push_back((via - at) / size);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
#ifdef KX_RECORDS_REFERENCE
    reference::checkTakenFrom(storage, size, out);
#endif
}

bool holdsObjectLocked(std::uint64_t address, std::uint32_t classId) noexcept {
    const ObjectTables& t = tables();
    const auto own = t.owned.find(address);
    const bool holds = (own != t.owned.end() && std::any_of(own->second.begin(), own->second.end(),
                                                            [&](const Owned& o) { return o.classId == classId; })) ||
                       keptByReferrerLocked(address, classId);
#ifdef KX_RECORDS_REFERENCE
    reference::checkHolds(address, classId, holds);
#endif
    return holds;
}

void recordHolder(void* holder, const HolderRecord& record, bool firstWord, const HeaderList& headers) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    ObjectTables& t = tables();
    auto& set = record.isConst ? kxCppSharedPtrConstObjQDASet : kxCppSharedPtrObjQDASet;
    const std::uint64_t hidden = disguise(reinterpret_cast<std::uint64_t>(holder));
    HolderRecord& made = t.holders.insert_or_assign(hidden, record).first->second;  // may throw: nothing changed yet
    const std::uint64_t key = reinterpret_cast<std::uint64_t>(record.object);
    try {
        t.owned[key].push_back({record.classId, hidden});
        try {
            const kxCppObjKey objKey{record.object, record.classId};
            auto [it, inserted] = set.insert(objKey);
            if (!inserted) {  // a stale key from an object that is gone
                set.erase(it);
                set.insert(objKey);
            }
            attachTargetsLocked(hidden, made, firstWord, headers);
        } catch (...) {
            auto& hs = t.owned[key];
            std::erase_if(hs, [&](const Owned& o) { return o.holder == hidden; });
            if (hs.empty()) t.owned.erase(key);
            throw;
        }
    } catch (...) {
        t.holders.erase(hidden);
        throw;
    }
}

namespace {
// Erases a holder's records (lock held); returns its destroy function.
void (*eraseHolderLocked(std::unordered_map<std::uint64_t, HolderRecord>::iterator it))(void*) {
    ObjectTables& t = tables();
    const std::uint64_t holder = it->first;  // disguised
    const kxCppObjKey key{it->second.object, 0};
    if (kxCppSharedPtrObjQDASet.erase(key) == 0) kxCppSharedPtrConstObjQDASet.erase(key);
    if (auto own = t.owned.find(reinterpret_cast<std::uint64_t>(it->second.object)); own != t.owned.end()) {
        // The latest holders of an object are the likeliest to go first.
        auto& holders = own->second;
        const auto o = std::find_if(holders.rbegin(), holders.rend(), [&](const Owned& x) { return x.holder == holder; });
        if (o != holders.rend()) holders.erase(std::next(o).base());
        if (holders.empty()) t.owned.erase(own);
    }
    auto destroy = it->second.destroy;
    const WentScope why(Went::Released);
    const HolderRecord record = it->second;
    forgetReferrerLocked(holder, record);
    t.holders.erase(it);
    dropOwnerLocked(holder);
    // What depended on its object goes where nothing else holds or keeps it.
    objectMayBeGoneLocked(reinterpret_cast<std::uint64_t>(record.object), record.classId, record.extent);
    return destroy;
}
}  // namespace

void forgetHolder(void* holder) noexcept {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    auto it = tables().holders.find(disguise(reinterpret_cast<std::uint64_t>(holder)));
    if (it == tables().holders.end()) return;
    (void)eraseHolderLocked(it);
}

bool findHolder(std::uint64_t holder, HolderRecord* out) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    auto it = tables().holders.find(disguise(holder));
    if (it == tables().holders.end()) return false;
    *out = it->second;
    return true;
}

void discardHolder(void* holder) noexcept {
    void (*destroy)(void*) = nullptr;
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        auto it = tables().holders.find(disguise(reinterpret_cast<std::uint64_t>(holder)));
        if (it == tables().holders.end()) return;
        destroy = eraseHolderLocked(it);
    }
    destroy(holder);
}

void (*takeHolder(std::uint64_t holder, const Array& handle, const char* className))(void*) {
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        auto it = tables().holders.find(disguise(holder));
        if (it != tables().holders.end()) return eraseHolderLocked(it);
    }
    refuseUnknownHolder(handle, className, holder);
}

}  // namespace detail
}  // namespace kx
