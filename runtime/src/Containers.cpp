/*
 * Keeps a registry of the vectors and buffers that host handles designate, and answers which
 * storage an address belongs to. Each record sits in one multimap by address and is linked into up
 * to three ordered indexes: where its elements start, the object that owns it, and the place it
 * was taken from. Storing a record links it, and erasing it unlinks it. In between, lookups refile
 * vectors whose elements moved and drop records whose owner is gone. All of this state is guarded
 * by registryMutex(), which the functions with Locked in their names expect the caller to hold.
 * The rest reads and writes the struct fields that carry a handle across the boundary.
 */
#include "kx/Containers.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "Fields.hpp"
#include "Records.hpp"
#include "ReferenceHooks.hpp"
#include "kx/Registry.hpp"
#include "kx/VectorWatch.hpp"

namespace kx {
using detail::ByAddress;
using detail::ContainerEntry;
using detail::ContainerIndex;
using detail::ContainerLinks;
using detail::disguise;
using detail::readField;
using detail::undisguise;
namespace {

using Ref = detail::ContainerRef;
using detail::ByStart;
using detail::Span;

ContainerIndex& index() { return detail::containerIndex(); }

// Files `it`, whose record is `r`, in the indexes; undoes what it did if one
// of them cannot take it.
ContainerLinks linkLocked(Ref it, const ContainerRecord& r) {
    // Owned storage enters the start index alone. Lent storage enters all three, because it must
    // be found when its owner goes and when the place it was taken from changes.
    ContainerIndex& x = index();
    ByStart& starts = x.starts[r.elementId];
    ContainerLinks links;
    // For a vector, startOf reads the vector object itself, so it must be alive when its record is
    // linked. A buffer's start is just its address.
    links.start = starts.emplace(detail::startOf(undisguise(it->first), r), it);
    if (r.owned) return links;
    try {
        links.owner = x.lentByOwner.emplace(r.owner, it);
        try {
            links.via = x.lentByVia.emplace(r.via, it);
        } catch (...) {
            x.lentByOwner.erase(links.owner);
            throw;
        }
    } catch (...) {
        starts.erase(links.start);
        throw;
    }
    return links;
}

// `r` must be the record the links were made for: its `owned` flag says whether the owner and via
// iterators were ever set. The lookup by element type needs no end check, since linkLocked created
// that inner map and erasing a record leaves it in place, even when empty.
void unlinkLocked(const ContainerRecord& r, const ContainerLinks& links) noexcept {
    ContainerIndex& x = index();
    x.starts.find(r.elementId)->second.erase(links.start);
    if (r.owned) return;
    x.lentByOwner.erase(links.owner);
    x.lentByVia.erase(links.via);
}

// The one way a stored record leaves the index. Whatever depends on it is told first, while the
// address, kind and element type can still be read. The map entry goes last because `r` and the
// links live inside it, and both `r` and `it` are dangling after that.
void eraseRecordLocked(Ref it) noexcept {
    const ContainerRecord& r = it->second.record;
    detail::Admitted gone{detail::Admitted::Container, undisguise(it->first), r.elementId};
    gone.storage = r.kind;
    detail::subjectsGoLocked(gone);
    unlinkLocked(it->second.record, it->second.links);
    index().records.erase(it);
}

// Files a vector's record anew where its elements start now.
void refileLocked(Ref it) noexcept {
    // A buffer starts at its own address, so its filing cannot go stale. A vector object stays put
    // while its elements move, which leaves only the start index to correct.
    ContainerEntry& e = it->second;
    if (e.record.kind != Storage::Vector) return;
    const std::uint64_t now = detail::startOf(undisguise(it->first), e.record);
    if (now == e.links.start->first) return;
    ByStart& starts = index().starts.find(e.record.elementId)->second;
    // The map node is taken out, given its new key and put back, so nothing is allocated and the
    // function can be noexcept. Reinsertion gives a new iterator, which the entry must keep for a
    // later unlink.
    auto node = starts.extract(e.links.start);
    node.key() = now;
    e.links.start = starts.insert(std::move(node));
}

// Records storage; an earlier record of the same kind and element type at
// that address is replaced (the storage behind it is gone), unless it is of
// storage the host owns and `keepOwned` is set.
void storeRecord(const void* address, const ContainerRecord& record, bool keepOwned) {
    // Leaves at most one record for each address, kind and element type. Records that differ in
    // kind or element type may share an address, hence the multimap and the loop over all equal
    // keys.
    std::lock_guard<RecordsMutex> lock(registryMutex());
    detail::ContainerRecords& records = index().records;
    const auto key = disguise(reinterpret_cast<std::uint64_t>(address));
    auto [first, last] = records.equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second.record.kind == record.kind && it->second.record.elementId == record.elementId) {
            // Lending a container that the host already owns leaves it owned. Otherwise
            // takeOwnedContainer would refuse to let the host delete it.
            if (keepOwned && it->second.record.owned) return;
            const ContainerLinks links = linkLocked(it, record);  // may throw: nothing changed yet
            // For a moment both sets of links exist. The old ones go only once the new ones are
            // in, so a failed allocation leaves the earlier record fully indexed.
            unlinkLocked(it->second.record, it->second.links);
            it->second = {record, links, {}};
            return;
        }
    // The entry goes in without links because the indexes store the iterator to it. If linking
    // fails, it is taken out again, so no record stays that unlinkLocked could not undo.
    const Ref it = records.emplace(key, ContainerEntry{record, {}, {}});
    try {
        it->second.links = linkLocked(it, record);
    } catch (...) {
        records.erase(it);
        throw;
    }
}

}  // namespace

namespace detail {

ContainerIndex& containerIndex() {
    static auto* x = new ContainerIndex();  // outlives every static user
    return *x;
}

// The key a record is filed under in the start index, disguised like the other keys. A vector
// object at 0x1000 whose elements begin at 0x5000 is filed under 0x5000, while a buffer at 0x1000
// is filed under 0x1000. The range scans in this code need disguised keys to sort as their
// addresses do.
std::uint64_t startOf(std::uint64_t address, const ContainerRecord& r) noexcept {
    if (r.kind == Storage::Buffer) return disguise(address);
    return disguise(reinterpret_cast<std::uint64_t>(vectorAt(address).first));
}

// Reads the pointers of a vector of unknown element type by copying its object's bytes into a
// VectorRep, which relies on the two having the same representation. The address must hold a live
// vector, so callers rule out a dead owner first.
VectorRep vectorAt(std::uint64_t address) noexcept {
    VectorRep rep;
    static_assert(sizeof(rep) == sizeof(std::vector<char>));
    std::memcpy(&rep, reinterpret_cast<const void*>(address), sizeof rep);
    return rep;
}

// Replaces a record of the same kind and element type even if the host owned that storage, unlike
// recordLentContainer.
void recordContainer(const void* address, const ContainerRecord& r) { storeRecord(address, r, false); }

// Gives an empty Lender both when nothing of this kind and element type is recorded at the address
// and when the record names no lender.
Lender lenderOf(std::uint64_t address, Storage kind, std::uint32_t elementId) noexcept {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    auto [first, last] = index().records.equal_range(disguise(address));
    for (auto it = first; it != last; ++it) {
        const ContainerRecord& r = it->second.record;
        if (r.kind == kind && r.elementId == elementId && r.lender() != 0) return {r.lender(), r.lenderName};
    }
    return {};
}

ContainerEntry* entryHoldingLocked(std::uint64_t address) noexcept {
    // The element type is not known here, so each type's storages are searched. A search may drop
    // or refile records, but that leaves the outer map's entries alone and this loop's iterator
    // stays valid.
    for (auto& [elementId, starts] : index().starts) {
        (void)starts;
        const StorageNow at = storageFromLocked(elementId, address);
        if (at.found && at.first <= address && address < at.end) return &at.ref->second;
    }
    return nullptr;
}

// Matches the address of the vector object, not of its elements. A buffer recorded at the same
// address is passed over.
ContainerEntry* entryAtLocked(std::uint64_t address) noexcept {
    auto [first, last] = index().records.equal_range(disguise(address));
    for (auto it = first; it != last; ++it)
        if (it->second.record.kind == Storage::Vector) return &it->second;
    return nullptr;
}

std::uint64_t lenderHoldingLocked(std::uint64_t address) noexcept {
    const ContainerEntry* e = entryHoldingLocked(address);
    return e != nullptr ? e->record.lender() : 0;
}

// Forgetting storage that has no record does nothing. One match is enough, since storeRecord keeps
// no second record of the same kind and element type at an address.
void forgetContainer(const void* address, Storage kind, std::uint32_t elementId) noexcept {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    auto [first, last] = index().records.equal_range(disguise(reinterpret_cast<std::uint64_t>(address)));
    for (auto it = first; it != last; ++it)
        if (it->second.record.kind == kind && it->second.record.elementId == elementId) {
            eraseRecordLocked(it);
            return;
        }
}

// The owner, via and serial come from the running call and overwrite whatever `r` held, so the
// record is tied to the object the call took the storage from.
void recordLentContainer(const void* address, const ContainerRecord& r) {
    ContainerRecord lent = r;
    const CallOwner c = callOwner();
    lent.owner = c.owner;
    lent.via = c.via;
    lent.viaBuffer = c.viaBuffer;
    lent.serial = c.serial;
    storeRecord(address, lent, true);
}

// Every record at the address is refiled, as one may exist for each element type. Refiling touches
// only the start index, so the range walked here stays valid.
void vectorMoved(const void* vector) noexcept {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    auto [first, last] = index().records.equal_range(disguise(reinterpret_cast<std::uint64_t>(vector)));
    for (auto it = first; it != last; ++it) refileLocked(it);
}

// Takes a snapshot before a call, for followLentVectors to compare with afterwards. Building the
// list can throw, but at that point the object has not been changed yet.
LentVectors lentVectorsOf(const void* object, std::size_t bytes) {
    const auto at = reinterpret_cast<std::uint64_t>(object);
    const Span self{at, at + bytes};
    LentVectors out;
    std::lock_guard<RecordsMutex> lock(registryMutex());
    ContainerIndex& x = index();
    if (x.lentByVia.empty()) return out;
    for (auto it = x.lentByVia.lower_bound(disguise(self.first)); it != x.lentByVia.end() && undisguise(it->first) < self.last;
         ++it) {
        const Ref r = it->second;
        const ContainerRecord& rec = r->second.record;
        // The object's own vectors, which live as long as it does: one it
        // reaches through a pointer may be gone by now.
        const std::uint64_t vector = undisguise(r->first);
        // Vectors with element size 0 are left out, because they have no addressable elements
        // whose move could be followed.
        if (rec.kind != Storage::Vector || rec.elementSize == 0 || !self.holds(vector)) continue;
        const VectorRep v = vectorAt(vector);
        out.ones.push_back({reinterpret_cast<const void*>(vector), v.first, static_cast<std::size_t>(v.last - v.first)});
    }
    return out;
}

// Each vector is read again at its old object address, which holds because the snapshot took only
// vectors lying inside the object. One that did not change costs a single comparison in
// vectorChanged.
void followLentVectors(const LentVectors& before) noexcept {
    for (const LentVectors::One& was : before.ones) {
        const VectorRep now = vectorAt(reinterpret_cast<std::uint64_t>(was.vector));
        vectorChanged(was.vector, was.data, was.bytes, now.first, static_cast<std::size_t>(now.last - now.first));
    }
}

void vectorChanged(const void* vector, const void* before, std::size_t bytesBefore, const void* now,
                   std::size_t bytesNow) noexcept {
    // The order below matters: the record is refiled, then views move to the new elements, and
    // only then is the old storage invalidated. Invalidating first would also drop the views that
    // moved along.
    if (now == before && bytesNow == bytesBefore) return;
    if (vector != nullptr) vectorMoved(vector);  // filed where its elements are now
    viewedVectorChanged(vector, now != before || bytesNow < bytesBefore);
    // Only elements present both before and after carry views along. If 384 bytes at 0x1000 become
    // 576 bytes at 0x9000, the views in the first 384 bytes move, and all of 0x1000 to 0x1180 is
    // given up. Had the vector shrunk in place to 192 bytes, no view would move and only 0x10c0 to
    // 0x1180 would go.
    if (now != before) moveViews(before, std::min(bytesBefore, bytesNow), now);
    const Span gone = storageGivenUp(before, bytesBefore, now, bytesNow);
    if (gone.last > gone.first) invalidateRange(reinterpret_cast<const void*>(gone.first), gone.last - gone.first);
}

void dropLentOfOwnerLocked(std::uint64_t owner) noexcept {
    // Zero stands for no owner, so it must not match every lent record that lacks one.
    if (owner == 0) return;
#ifdef KX_RECORDS_REFERENCE
    const reference::DropCheck check = reference::expectLentOwnerDrop(owner);
#endif
    // The iterator is advanced before each erase, because eraseRecordLocked removes the very link
    // it points to.
    auto [first, last] = index().lentByOwner.equal_range(owner);
    while (first != last) eraseRecordLocked((first++)->second);
#ifdef KX_RECORDS_REFERENCE
    reference::checkDrop(check, "the release of what an owner lent");
#endif
}

bool anyLentLocked() noexcept { return !index().lentByVia.empty(); }

// Appends the places inside `span` that something lent was taken from, in address order. A place
// appears once for each record taken from it, so it can repeat, and what `vias` already held is
// kept.
void lentTakenFromLocked(Span span, std::vector<std::uint64_t>& vias) {
    const ContainerIndex& x = index();
    for (auto it = x.lentByVia.lower_bound(disguise(span.first)); it != x.lentByVia.end() && undisguise(it->first) < span.last;
         ++it)
        if (!it->second->second.record.viaBuffer) vias.push_back(undisguise(it->first));
}

// Drops lent records older than `serial` that `match` ties to `span`, and tells whether any went.
// The comparison is strict: with serial 7, a record of serial 6 goes and one of serial 7 stays.
// `dropped` runs under the mutex in mid-walk, so it must not erase records itself.
bool dropLentLocked(std::uint64_t serial, Span span, LentMatch match, void* context,
                    void (*dropped)(void* context, Span storage)) noexcept {
    ContainerIndex& x = index();
    if (x.lentByVia.empty() || span.last <= span.first) return false;
    bool any = false;
    auto drop = [&](Ref r) {
        // The callback comes before the erase, while the record can still be read. An extent of 0
        // is reported as one byte, so the storage's span is never empty.
        dropped(context, {undisguise(r->first), undisguise(r->first) + std::max<std::size_t>(r->second.record.extent, 1)});
        eraseRecordLocked(r);
        any = true;
    };
    // First pass, by where the lent storage itself lies. What it drops also leaves the via index,
    // so the second pass cannot meet a record twice.
    if (match == LentMatch::AddressOrVia) {
        auto it = x.records.lower_bound(disguise(span.first));
        const auto end = x.records.lower_bound(disguise(span.last));
        while (it != end) {
            const Ref r = it++;
            if (!r->second.record.owned && r->second.record.serial < serial) drop(r);
        }
    }
    // An object's span selects nothing taken from a buffer that starts in it:
    // that was taken from the buffer, not from its first element.
    const bool buffers = match == LentMatch::AddressOrVia || match == LentMatch::ViaStorage;
    auto it = x.lentByVia.lower_bound(disguise(span.first));
    while (it != x.lentByVia.end() && undisguise(it->first) < span.last) {
        const Ref r = (it++)->second;
        if (r->second.record.serial >= serial || (r->second.record.viaBuffer && !buffers)) continue;
        // Under ViaOutside, storage lying within the span stays, such as a vector that is a member
        // of the object. Only what was reached outside the object goes.
        if (match == LentMatch::ViaOutside && span.holds(undisguise(r->first))) continue;
        drop(r);
    }
    return any;
}

// A record without a check function counts as still lent. The check is given the element count for
// a buffer and 0 for a vector, whose size is not fixed.
bool stillLentLocked(const ContainerRecord& r, std::uint64_t address) noexcept {
    return r.stillLent == nullptr || r.stillLent(RecordsLocked::held(), address, r.kind == Storage::Vector ? 0 : r.count);
}

// A found storage merely starts at or before the address. It may end before it, so callers must
// compare with `end` themselves.
StorageNow storageFromLocked(std::uint32_t elementId, std::uint64_t address) noexcept {
    ContainerIndex& x = index();
    const auto s = x.starts.find(elementId);
    if (s == x.starts.end()) return {};
    ByStart& starts = s->second;
    const std::uint64_t key = disguise(address);
    // The storages that start at or before the address, the latest first.
    // Live storages of one element type never overlap, so the first live one
    // met decides; a vector that has moved since it was filed is filed anew
    // and the search made again, and the records of an object that is gone
    // are dropped (each once) and the search made again, as nothing of a
    // dead object is read.
    auto it = starts.upper_bound(key);
    while (it != starts.begin()) {
        const Ref r = (--it)->second;
        const ContainerRecord& rec = r->second.record;
        // This test must precede vectorAt, which would otherwise read a vector inside a destroyed
        // object. The drop may erase the entry `it` points to, so the search starts over from the
        // key.
        if (!rec.owned && ownerGoneLocked(rec.owner)) {
            dropOwnerLocked(rec.owner);
            it = starts.upper_bound(key);
            continue;
        }
        const std::uint64_t at = undisguise(r->first);
        // Ends the search rather than trying an earlier storage, since the nearest start is the
        // one that decides.
        if (!stillLentLocked(rec, at)) return {};
        if (rec.kind == Storage::Buffer) return {true, r, at, at + rec.count * rec.elementSize};
        const VectorRep v = vectorAt(at);
        // For example, a vector filed at 0x2000 whose elements now begin at 0x7000 is met when
        // looking for 0x2010. It is refiled, and the repeated search then passes below it.
        if (disguise(reinterpret_cast<std::uint64_t>(v.first)) != it->first) {
            refileLocked(r);
            it = starts.upper_bound(key);
            continue;
        }
        return {true, r, reinterpret_cast<std::uint64_t>(v.first), reinterpret_cast<std::uint64_t>(v.last)};
    }
    return {};
}

namespace {
// Counts the elements from `address` to the end of its storage. In a buffer of 10 elements of 8
// bytes at 0x1000, address 0x1018 is element 3 and gives 7. Address 0x101a is 26 bytes in, not a
// multiple of 8, and gives an empty answer.
HeldElements elementsHoldingIndexedLocked(std::uint32_t elementId, std::size_t size, std::uint64_t address) noexcept {
    if (size == 0) return {};
    const StorageNow at = storageFromLocked(elementId, address);
    // A vector without storage has a null start, which counts as holding nothing.
    if (!at.found || at.first == 0 || address < at.first || address >= at.end || (address - at.first) % size != 0)
        return {};
    const ContainerRecord& rec = at.ref->second.record;
    const std::size_t count = rec.kind == Storage::Vector ? static_cast<std::size_t>(at.end - at.first) / size : rec.count;
    // A buffer's end comes from the recorded element size, but the index here from the caller's
    // `size`. This check keeps the subtraction below from wrapping when the two differ.
    if ((address - at.first) / size >= count) return {};
    return {count - (address - at.first) / size, rec.readOnly, rec.owned, undisguise(at.ref->first),
            rec.kind == Storage::Vector};
}
}  // namespace

HeldElements elementsHoldingLocked(std::uint32_t elementId, std::size_t size, std::uint64_t address) noexcept {
    const HeldElements held = elementsHoldingIndexedLocked(elementId, size, address);
#ifdef KX_RECORDS_REFERENCE
    reference::checkHeld(elementId, size, address, held);
#endif
    return held;
}

HeldElements elementsHolding(std::uint32_t elementId, std::size_t size, std::uint64_t address) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    return elementsHoldingLocked(elementId, size, address);
}

namespace {
// An element type's name for a reason.
const char* elementsNamed(const char* elementName) {
    return elementName != nullptr ? elementName : "the parameter's element type";
}

// Refuses storage that holds no record of the kind and element type a
// container designates: a record of another kind or element type there
// (`other`, by the running policy), or none.
[[noreturn]] void refuseUnrecorded(const ContainerRecord* other, std::uint64_t address, Storage kind,
                                   const InputName& input, const char* elementName) {
    // Where refuseForeignContainer lets the call go on, the general refusal below still applies,
    // so control never returns to the caller.
    const auto at = static_cast<unsigned long long>(address);
    if (other != nullptr)
        refuseForeignContainer("%s designates a %s of %s at 0x%llx, where this library keeps a %s of %s", input.c_str(),
                               kindName(kind), elementName, at, kindName(other->kind), elementsNamed(other->elementName));
    refuse(refusal::kUnknownHandle, "%s designates a %s of %s at 0x%llx that this library did not issue or has released",
           input.c_str(), kindName(kind), elementName, at);
}

// With the records' mutex held, what `use(it)` answers for the record of this
// kind and element type at `address`; without one, the refusal of storage
// that holds no such record.
template <typename Use>
ContainerRecord useRecord(std::uint64_t address, Storage kind, std::uint32_t elementId, const InputName& input,
                          const char* elementName, Use use) {
    // The mismatched record is copied so that the refusal can be worded after the mutex is
    // released. `use`, by contrast, runs with the mutex held, and its result is returned directly.
    ContainerRecord other;
    bool anyOther = false;
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        auto [first, last] = index().records.equal_range(disguise(address));
        for (auto it = first; it != last; ++it) {
            if (it->second.record.kind == kind && it->second.record.elementId == elementId) return use(it);
            other = it->second.record;
            anyOther = true;
        }
    }
    refuseUnrecorded(anyOther ? &other : nullptr, address, kind, input, elementName);
}
}  // namespace

// Admits a container handle for the running call. The lender is checked before anything reads the
// storage; then the record is refiled, the owner noted for objects taken from it, and the
// admission noted. The caller gets a copy of the record, not a reference into the index.
ContainerRecord findContainer(std::uint64_t address, Storage kind, std::uint32_t elementId, const InputName& input,
                              const char* elementName) {
    // Replaces a null name once, so every message below can print it.
    elementName = elementsNamed(elementName);
    return useRecord(address, kind, elementId, input, elementName, [&](Ref it) {
        const ContainerRecord& r = it->second.record;
        // Storage of an object that is gone.
        if (!r.owned && ownerGoneLocked(r.owner)) {
            // Dropping the owner erases this record and leaves `r` dangling, so the refusal uses
            // only the function's own arguments.
            dropOwnerLocked(r.owner);
            refuse(refusal::kUnknownHandle, "%s designates a %s of %s at 0x%llx, whose object is gone", input.c_str(),
                   kindName(kind), elementName, static_cast<unsigned long long>(address));
        }
        if (!stillLentLocked(r, address))
            refuse(refusal::kUnknownHandle, "%s designates a %s of %s at 0x%llx that is gone with the object that lent it",
                   input.c_str(), kindName(kind), elementName, static_cast<unsigned long long>(address));
        // The call is about to use the storage: its elements are filed where
        // they are (storage that can go behind this library's back has been
        // found there by its own check above).
        refileLocked(it);
        // Objects taken from this storage depend on what it depends on; a
        // referrer made of it, on its record.
        noteOwner(r.owned ? disguise(address) : r.owner, disguise(address),
                  kind == Storage::Vector ? ViaKind::Vector : ViaKind::Buffer, elementId);
        // The owner is 0 for storage the host owns, although noteOwner above was given the
        // container's own address, on which things taken from it depend.
        Admitted a{Admitted::Container, address, elementId, r.owned ? 0 : r.owner};
        a.storage = kind;
        a.name = elementName;
        a.stillLent = r.stillLent;
        a.count = r.count;
        a.bits = kind == Storage::Vector && r.elementSize == 0;
        // Only a buffer's byte range is noted. A vector's elements may move during the call, so a
        // range taken now could become wrong.
        if (kind == Storage::Buffer) a.bytes = {address, address + r.count * r.elementSize};
        noteAdmitted(a);
        return r;
    });
}

// Ends the record of storage the host is about to delete and returns a copy of it. It must run
// while the storage still exists, because a vector's pointers are read here to find the headers
// among its elements.
ContainerRecord takeOwnedContainer(std::uint64_t address, Storage kind, std::uint32_t elementId,
                                   const InputName& input, const char* elementName) {
    elementName = elementsNamed(elementName);
    return useRecord(address, kind, elementId, input, elementName, [&](Ref it) {
        if (!it->second.record.owned)  // a library object's storage
            refuse(refusal::kContainerMismatch,
                   "%s designates a %s of %s at 0x%llx that a library object lends, which delete does not free",
                   input.c_str(), kindName(kind), elementName, static_cast<unsigned long long>(address));
        // A copy, because the record is destroyed by eraseRecordLocked and still has to be
        // returned.
        const ContainerRecord r = it->second.record;
        const WentScope why(Went::Deleted);
        if (kind == Storage::Vector) {  // the headers that lie in its elements go with them
            const VectorRep v = vectorAt(address);
            dropViewsInLocked({reinterpret_cast<std::uint64_t>(v.first), reinterpret_cast<std::uint64_t>(v.last)});
        } else {
            dropViewsInLocked({address, address + r.count * r.elementSize});
        }
        eraseRecordLocked(it);
        // Things taken from an owned container carry its disguised address as their owner, as
        // findContainer notes it, so this one key reaches them all.
        dropOwnerLocked(disguise(address));  // handles and containers taken from its elements go with it
        return r;
    });
}

}  // namespace detail

// Counts owned and lent records alike, including those whose owner is gone but which no lookup has
// dropped yet.
std::size_t liveContainerCount() {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    return index().records.size();
}

ContainerFields readContainerFields(const StructArray& s) {
    ContainerFields f;
    f.addressType = readField<unsigned long long>(s, "addressType");
    f.address = readField<unsigned long long>(s, "address");
    return f;
}


void checkContainerId(const StructArray& s, std::uint32_t expected, const InputName& input, const char* elementName) {
    // Under a policy that does not read the ID, the field is not touched, so a struct without
    // classID passes too.
    if (!activePolicy().readContainerId) return;
    const unsigned int given = readField<unsigned int>(s, "classID");
    if (given != expected)
        refuseForeignContainer("%s has classID %u where a container of %s has %u", input.c_str(), given, elementName,
                               expected);
}

std::uint64_t readContainerAddressType(const StructArray& s) { return readField<unsigned long long>(s, "addressType"); }
std::uint64_t readContainerAddress(const StructArray& s) { return readField<unsigned long long>(s, "address"); }

// The extents keep the order of the host array, and an empty array gives an empty vector.
std::vector<std::size_t> readContainerDimensions(const StructArray& s) {
    const TypedArray<long long> dims = quilix::data::detail::castTo<TypedArray<long long>, false>(s[0]["dimensions"]);
    std::vector<std::size_t> out;
    out.reserve(dims.getNumberOfElements());
    for (auto it = dims.begin(), end = dims.end(); it != end; ++it) out.push_back(static_cast<std::size_t>(*it));
    return out;
}

// The reverse of readContainerDimensions: extents 3 and 4 become a 1-by-2 int64 row holding 3 and
// 4, and no extents give a 1-by-0 row. The callback must fill exactly as many values as the row
// was sized for.
TypedArray<long long> makeDimensions(const std::vector<std::size_t>& extents) {
    quilix::data::ArrayFactory f;
    return f.createFilledArray<long long>({1, extents.size()}, [&](long long* out) {
        for (std::size_t e : extents) *out++ = static_cast<long long>(e);
    });
}

}  // namespace kx
