// The records' reference (kx/Reference.hpp): every lookup and drop of the
// records answered by a scan of every record, as the runtime answered them
// before its indexes, and held to what the indexes answer. Built only into
// the library the tests load to compare the two (KX_RECORDS_REFERENCE).
#include "kx/Reference.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <iterator>
#include <string>
#include <vector>

#include "Records.hpp"
#include "ReferenceHooks.hpp"

namespace kx::reference {
namespace {

using detail::LentMatch;
using detail::Span;
using detail::disguise;
using detail::undisguise;

// ---- what the tests take ----------------------------------------------------------

struct Log {
    // Guards the other three fields. It is the innermost lock: code here that holds it takes no
    // other, while the audit takes it, through mismatch() and compared(), with the registry mutex
    // already held. Taking the registry mutex under this one would reverse that order and could
    // deadlock.
    std::mutex mutex;
    std::vector<std::string> texts;  // the first differences since the last take
    std::size_t count = 0;           // all of them
    // Comparisons made, by the wording given to compared(). Unlike the differences, a take does
    // not clear them, and the map's order makes the printed lines come out sorted by that wording.
    std::map<std::string, unsigned long long> compared;
};
// Made on first use and never destroyed, so a check that still runs while static objects are torn
// down at exit finds a live log.
Log& theLog() {
    static auto* l = new Log();
    return *l;
}

// ---- scans ---------------------------------------------------------------------------

// The elements of a container record's storage now: where they start and
// how many there are; none for storage that is gone with its object, or that
// only its own check may read.
struct Elements {
    // Zero means there are no elements to point at, as for a vector whose first pointer is null.
    // The scans test for it before doing arithmetic on the address.
    std::uint64_t first = 0;
    std::size_t count = 0;
};
// To be asked before elementsOf(), which reads a vector's pointers out of the vector itself. An
// owned container passes without a look at its owner; a lent one needs an owner that is not gone.
// checkHolding() uses a different test, because it also admits records that have a check of their
// own.
bool readable(const ContainerRecord& r) noexcept {
    return (r.owned || !detail::ownerGoneLocked(r.owner)) && r.stillLent == nullptr;
}
// A buffer's count comes from its record, whatever `size` is; a vector's is worked out from its
// pointers as they are now, so growth and shrinking are seen. Pointers 0x1000 and 0x1030 with size
// 16 give 3 elements, and with size 1 give 48, the length in bytes. A size of 0 gives a vector no
// elements instead of a division by zero.
Elements elementsOf(std::uint64_t address, const ContainerRecord& r, std::size_t size) noexcept {
    if (r.kind == Storage::Buffer) return {address, r.count};
    const detail::VectorRep v = detail::vectorAt(address);
    return {reinterpret_cast<std::uint64_t>(v.first), size == 0 ? 0 : static_cast<std::size_t>(v.last - v.first) / size};
}

std::size_t recordCountLocked() {
    return detail::objectTables().borrowedCount + detail::containerIndex().records.size();
}

// Every record, in no order.
std::vector<RecordId> allRecordsLocked() {
    // A borrowed record is named with kind 0, its owner and its vector; a container record with
    // kind 1, owner 0 and its storage kind in the last field. presentLocked() and the expect
    // functions must fill and compare the same fields, or one record would look like two.
    std::vector<RecordId> all;
    all.reserve(recordCountLocked());
    for (const auto& [address, entries] : detail::objectTables().borrowed)
        for (const detail::Borrowed& b : entries) all.push_back({0, address, b.classId, b.owner, b.vector});
    // Container records are keyed by the disguised address and borrowed ones by the plain address,
    // so only this loop has to undo it.
    for (const auto& [address, e] : detail::containerIndex().records)
        all.push_back({1, undisguise(address), e.record.elementId, 0, static_cast<std::uint64_t>(e.record.kind)});
    return all;
}

// Whether the record `r` names is still there.
bool presentLocked(const RecordId& r) {
    // Several borrowed records can share one address, so finding the address is not enough: class,
    // owner and vector must match too.
    if (r.kind == 0) {
        const auto& borrowed = detail::objectTables().borrowed;
        const auto it = borrowed.find(r.address);
        if (it == borrowed.end()) return false;
        for (const detail::Borrowed& b : it->second)
            if (b.classId == r.id && b.owner == r.owner && b.vector == r.extra) return true;
        return false;
    }
    // The key is disguised again for the lookup. Records of other element types or storage kinds
    // may sit at the same address, and each of them has to be told apart.
    auto [first, last] = detail::containerIndex().records.equal_range(disguise(r.address));
    for (auto it = first; it != last; ++it)
        if (it->second.record.elementId == r.id && static_cast<std::uint64_t>(it->second.record.kind) == r.extra) return true;
    return false;
}

// A binary search, so the list must already be sorted by RecordId's own order. Expected lists get
// that from putInOrder(); checkDrop() sorts the others itself.
bool holds(const std::vector<RecordId>& inOrder, const RecordId& r) {
    return std::binary_search(inOrder.begin(), inOrder.end(), r);
}
// Sorting comes first because unique() only removes equal neighbours. The result meets what
// holds() asks for.
void putInOrder(std::vector<RecordId>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

std::string describe(const RecordId& r) {
    char text[200];
    if (r.kind == 0)
        std::snprintf(text, sizeof text, "the borrowed record of class %u at 0x%llx (owner 0x%llx)", r.id,
                      static_cast<unsigned long long>(r.address), static_cast<unsigned long long>(r.owner));
    else
        std::snprintf(text, sizeof text, "the %s record of element type %u at 0x%llx", r.extra == 0 ? "vector" : "buffer",
                      r.id, static_cast<unsigned long long>(r.address));
    return text;
}

// Whether a span selects a record by `match` (as dropLentLocked words it):
// by its address or what it was taken from, what it was taken from, or
// what it was taken from and not its address; an object's span selects
// nothing taken from a buffer.
bool selects(LentMatch match, Span span, std::uint64_t address, std::uint64_t via, bool viaBuffer) noexcept {
    // Take the span [0x100, 0x120). A record at 0x108 taken from 0x500 is selected by AddressOrVia
    // alone. A record at 0x900 taken from 0x110 is selected by all four if 0x110 was an object's,
    // but only by AddressOrVia and ViaStorage if it was a buffer's. ViaOutside differs from Via in
    // sparing records that lie inside the span themselves.
    switch (match) {
        case LentMatch::AddressOrVia: return span.holds(address) || span.holds(via);
        case LentMatch::ViaOutside: return span.holds(via) && !viaBuffer && !span.holds(address);
        case LentMatch::Via: return span.holds(via) && !viaBuffer;
        case LentMatch::ViaStorage: return span.holds(via);
    }
    return false;
}

}  // namespace

// The text is formatted before the lock is taken, so the lock covers only the append. A message
// longer than 511 characters is cut, not overrun.
void mismatch(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Log& l = theLog();
    std::lock_guard<std::mutex> lock(l.mutex);
    // Texts stop at 32 while the count goes on, so a check that fails repeatedly cannot grow the
    // log without bound. After 40 differences a take returns 40 and hands out 32 lines.
    if (l.texts.size() < 32) l.texts.emplace_back(text);
    ++l.count;
}

void compared(const char* what) noexcept {
    Log& l = theLog();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.compared[what];
}

// The result is in no order and may repeat an object, once for each holder over it and once for
// each referrer's dependency on it. A comparison with another list has to allow for both.
std::vector<std::uint64_t> holderObjectsLocked(std::uint32_t classId) {
    std::vector<std::uint64_t> out;
    for (const auto& [holder, r] : detail::objectTables().holders)
        if (r.classId == classId && r.refers != Refers::Gone) out.push_back(reinterpret_cast<std::uint64_t>(r.object));
    // And those referrers keep alive, whatever became of their holders.
    for (const auto& [holder, s] : detail::objectTables().subjects)
        if (s.went == detail::Went::No && !detail::isView(holder))
            for (const detail::Dependency& d : s.deps)
                if (d.target.kind == detail::Admitted::Holder && d.target.id == classId) out.push_back(d.target.address);
    return out;
}

// Gives the address of each element, not of each container, stepping by `size` from the
// container's first element. With `ownedOnly` lent containers are left out; storage that
// readable() refuses is left out either way.
std::vector<std::uint64_t> storageElementsLocked(std::uint32_t elementId, std::size_t size, bool ownedOnly) {
    std::vector<std::uint64_t> out;
    for (const auto& [address, e] : detail::containerIndex().records) {
        const ContainerRecord& r = e.record;
        if (r.elementId != elementId || (ownedOnly && !r.owned) || !readable(r)) continue;
        const Elements el = elementsOf(undisguise(address), r, size);
        for (std::size_t i = 0; el.first != 0 && i < el.count; ++i) out.push_back(el.first + i * size);
    }
    return out;
}

// The count answered runs from `address` to the end of the storage. For 4 elements of 8 bytes at
// 0x1000, address 0x1010 is index 2 and answers 2. Address 0x1014 is refused as the middle of an
// element, and 0x1020 because index 4 is past the last. An empty answer has count 0.
detail::HeldElements elementsHoldingScanLocked(std::uint32_t elementId, std::size_t size, std::uint64_t address) {
    if (size == 0) return {};
    for (const auto& [at, e] : detail::containerIndex().records) {
        const ContainerRecord& r = e.record;
        if (r.elementId != elementId || !readable(r)) continue;
        const Elements el = elementsOf(undisguise(at), r, size);
        // The comparison with the start must come before the subtraction: the addresses are
        // unsigned, and one below the start would wrap to a huge offset.
        if (el.first == 0 || address < el.first || (address - el.first) / size >= el.count ||
            (address - el.first) % size != 0)
            continue;
        return {el.count - (address - el.first) / size, r.readOnly, r.owned, undisguise(at), r.kind == Storage::Vector};
    }
    return {};
}

// Must run before the drop, since it copies all the records as they stand; checkDrop() then
// compares that copy with what is left. Records made or dropped for other reasons in between would
// be reported as differences, so the records have to stay locked across the pair.
DropCheck expectLentOwnerDrop(std::uint64_t owner) {
    DropCheck c{{}, allRecordsLocked()};
    for (const auto& [address, e] : detail::containerIndex().records)
        if (!e.record.owned && e.record.owner == owner)
            c.expected.push_back({1, undisguise(address), e.record.elementId, 0, static_cast<std::uint64_t>(e.record.kind)});
    putInOrder(c.expected);
    return c;
}

// Starts from the lent containers and adds the borrowed records of the same owner. These are
// appended after a list already in order, which is why it is put in order a second time.
DropCheck expectOwnerDrop(std::uint64_t owner) {
    DropCheck c = expectLentOwnerDrop(owner);
    for (const auto& [address, entries] : detail::objectTables().borrowed)
        for (const detail::Borrowed& b : entries)
            if (b.owner == owner) c.expected.push_back({0, address, b.classId, b.owner, b.vector});
    putInOrder(c.expected);
    return c;
}

// The records an invalidation of `span` drops: those `match` selects, made
// before call `start`, then, until nothing more goes, those taken from a
// dropped one (from a dropped object, what nothing took from a buffer; from
// a dropped container, anything).
DropCheck expectCascade(Span span, LentMatch match, std::uint64_t start) {
    // The full copy includes records the cascade cannot touch, because checkDrop() also reports a
    // drop that went too far.
    DropCheck c{{}, allRecordsLocked()};
    struct One {
        RecordId id;
        std::uint64_t address, via;
        bool viaBuffer;
        std::size_t extent;
        bool storage;
        // Set once the record has gone, so it adds its span only once. That is what ends the loop
        // below even when records were taken from each other in a circle.
        bool dropped = false;
    };
    std::vector<One> all;
    // Records made at or after `start` are left out here, before the cascade begins, so they
    // survive even if they were taken from something that drops.
    for (const auto& [address, entries] : detail::objectTables().borrowed)
        for (const detail::Borrowed& b : entries)
            if (b.serial < start)
                all.push_back({{0, address, b.classId, b.owner, b.vector}, address, undisguise(b.via), b.viaBuffer, b.extent, false});
    for (const auto& [at, e] : detail::containerIndex().records) {
        const ContainerRecord& r = e.record;
        if (r.owned || r.serial >= start) continue;
        const std::uint64_t address = undisguise(at);
        all.push_back({{1, address, r.elementId, 0, static_cast<std::uint64_t>(r.kind)}, address, undisguise(r.via),
                       r.viaBuffer, r.extent, true});
    }
    // A worklist of spans whose contents went; the flag says whether a span belongs to a container
    // record. The loop goes by index because it appends to the list it is walking, which would
    // invalidate iterators.
    std::vector<std::pair<Span, bool>> spans = {{span, false}};
    for (std::size_t done = 0; done < spans.size(); ++done) {
        // The caller's `match` holds for the first span alone; later ones go by the kind of the
        // dropped record. If an object of 16 bytes at 0x108 drops, its span [0x108, 0x118) next
        // takes a record that came from an object at 0x110, but not one that came from a buffer
        // there.
        const LentMatch m = done == 0 ? match : spans[done].second ? LentMatch::ViaStorage : LentMatch::Via;
        for (One& o : all) {
            if (o.dropped || !selects(m, spans[done].first, o.address, o.via, o.viaBuffer)) continue;
            o.dropped = true;
            c.expected.push_back(o.id);
            // An extent of 0 still counts as one byte. An empty span would hold no address, and
            // records taken from exactly this address would be missed.
            spans.push_back({{o.address, o.address + std::max<std::size_t>(o.extent, 1)}, o.storage});
        }
    }
    putInOrder(c.expected);
    return c;
}

// To be called after the drop, with what an expect function returned before it. The usual case
// ends after a count and a lookup of each expected record; the sorted comparison of all the
// records is made only to word the differences.
void checkDrop(const DropCheck& check, const char* what) {
    compared(what);
    // As many fewer as the scan drops, none of them left: those are the ones
    // that went (a drop makes no record).
    bool same = recordCountLocked() + check.expected.size() == check.before.size();
    // The count alone would not do. With A, B and C before, A and B expected, and B alone left,
    // the numbers agree (1 + 2 = 3), yet C went in place of B. Finding B still present shows it.
    for (std::size_t i = 0; same && i < check.expected.size(); ++i) same = !presentLocked(check.expected[i]);
    if (same) return;
    // Copies, because the check is const and both set_difference() and holds() need sorted lists.
    // In the example above `gone` becomes A and C: C is reported as dropped wrongly and B as kept
    // wrongly.
    std::vector<RecordId> before = check.before, after = allRecordsLocked();
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<RecordId> gone;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
    for (const RecordId& r : gone)
        if (!holds(check.expected, r)) mismatch("%s dropped %s, which a scan of every record keeps", what, describe(r).c_str());
    for (const RecordId& r : check.expected)
        if (!holds(gone, r)) mismatch("%s kept %s, which a scan of every record drops", what, describe(r).c_str());
    for (const RecordId& r : after)
        if (!holds(before, r)) mismatch("%s made %s", what, describe(r).c_str());
}

// Repeats by scan a question the index has just answered, so the records must not change between
// the two.
void checkHeld(std::uint32_t elementId, std::size_t size, std::uint64_t address, const detail::HeldElements& index) {
    compared("the storage that holds an element");
    const detail::HeldElements scan = elementsHoldingScanLocked(elementId, size, address);
    // The other fields are compared only when the scan found something: with a count of 0 on both
    // sides they describe no storage.
    if (scan.count != index.count || (scan.count > 0 && (scan.readOnly != index.readOnly || scan.owned != index.owned ||
                                                         scan.storage != index.storage || scan.vector != index.vector)))
        mismatch("the storage of element type %u that holds 0x%llx: the index answers %zu elements (%s, %s, the %s at "
                 "0x%llx), a scan of every record %zu (%s, %s, the %s at 0x%llx)",
                 elementId, static_cast<unsigned long long>(address), index.count, index.readOnly ? "read-only" : "writable",
                 index.owned ? "owned" : "lent", index.vector ? "vector" : "buffer",
                 static_cast<unsigned long long>(index.storage), scan.count, scan.readOnly ? "read-only" : "writable",
                 scan.owned ? "owned" : "lent", scan.vector ? "vector" : "buffer",
                 static_cast<unsigned long long>(scan.storage));
}

// Must run before the referrers of the record are marked as gone, since the scan passes over those
// already marked. The index's list may come in any order but must name each referrer once: the
// scan stops at a referrer's first matching dependency, and repeats are not removed before
// comparing.
void checkReferrers(const detail::Admitted& gone, const std::vector<std::uint64_t>& index) {
    compared("the referrers of a record that goes");
    std::vector<std::uint64_t> scan;
    for (const auto& [holder, s] : detail::objectTables().subjects) {
        if (s.went != detail::Went::No) continue;
        for (const detail::Dependency& d : s.deps) {
            const detail::Admitted& t = d.target;
            // What identifies a record depends on its kind. Address and id do for a holder; a
            // borrowed record also needs its owner and vector, and a container its storage kind.
            if (t.kind == gone.kind && t.address == gone.address && t.id == gone.id &&
                (gone.kind != detail::Admitted::Borrowed || (t.owner == gone.owner && t.vector == gone.vector)) &&
                (gone.kind != detail::Admitted::Container || t.storage == gone.storage)) {
                scan.push_back(holder);
                break;
            }
        }
    }
    // Counted apart, so that the counts show how often there was a referrer to find and not merely
    // two empty lists that agreed.
    if (!scan.empty()) compared("a referrer whose target goes");
    std::vector<std::uint64_t> found = index;
    std::sort(scan.begin(), scan.end());
    std::sort(found.begin(), found.end());
    if (scan != found)
        mismatch("the referrers of the %s record at 0x%llx (class or element type %u): the index finds %zu, a scan of "
                 "every referrer %zu",
                 gone.kind == detail::Admitted::Container ? "container" : gone.kind == detail::Admitted::Holder ? "holder"
                                                                                                              : "borrowed",
                 static_cast<unsigned long long>(gone.address), gone.id, found.size(), scan.size());
}

// Works in element indexes, not addresses. For storage at 0x1000 with elements of 16 bytes, a
// record taken from 0x1028 gives 40 / 16 = 2, so one taken from inside an element counts for that
// element. `index` is compared as it comes and must be sorted without repeats. `size` must not be
// 0 when anything was taken from the storage.
void checkTakenFrom(Span storage, std::size_t size, const std::vector<std::size_t>& index) {
    compared("the elements a record was taken from");
    std::vector<std::size_t> scan;
    for (const auto& [address, entries] : detail::objectTables().borrowed)
        for (const detail::Borrowed& b : entries)
            if (!b.viaBuffer && storage.holds(undisguise(b.via))) scan.push_back((undisguise(b.via) - storage.first) / size);
    // Owned containers were not lent from anything, so what they hold as `via` is not looked at.
    for (const auto& [at, e] : detail::containerIndex().records)
        if (!e.record.owned && !e.record.viaBuffer && storage.holds(undisguise(e.record.via)))
            scan.push_back((undisguise(e.record.via) - storage.first) / size);
    std::sort(scan.begin(), scan.end());
    scan.erase(std::unique(scan.begin(), scan.end()), scan.end());
    if (scan != index)
        mismatch("the elements records were taken from in the %zu bytes at 0x%llx: the index finds %zu, a scan of "
                 "every record %zu",
                 static_cast<std::size_t>(storage.last - storage.first), static_cast<unsigned long long>(storage.first),
                 index.size(), scan.size());
}

void checkHolds(std::uint64_t address, std::uint32_t classId, bool index) {
    compared("the holder of an object");
    // A holder's, or one a referrer keeps alive.
    const auto held = [&] {
        // A holder whose object's target went no longer counts, even though its entry is still
        // there.
        for (const auto& [holder, r] : detail::objectTables().holders)
            if (r.refers != Refers::Gone && r.classId == classId && reinterpret_cast<std::uint64_t>(r.object) == address)
                return true;
        for (const auto& [holder, s] : detail::objectTables().subjects) {
            if (s.went != detail::Went::No || detail::isView(holder)) continue;
            for (const detail::Dependency& d : s.deps)
                if (d.target.kind == detail::Admitted::Holder && d.target.address == address && d.target.id == classId)
                    return true;
        }
        return false;
    };
    const bool scan = held();
    if (scan != index)
        mismatch("a holder of class %u over 0x%llx: the index answers %s, a scan of every holder %s", classId,
                 static_cast<unsigned long long>(address), index ? "yes" : "no", scan ? "yes" : "no");
}

// The walk is the caller's; only its outcome comes in. A difference is possible in one direction:
// views served without a walk that the walk would have refused.
void checkServed(std::uint64_t within, bool walkServes) {
    compared("a use of views that stayed as a use found them");
    if (!walkServes)
        mismatch("a use served the views that lie in the run at 0x%llx without a walk, where a walk of every record "
                 "there refuses one",
                 static_cast<unsigned long long>(within));
}

// The caller compares the two sets of views and passes the verdict; this counts the comparison and
// words the difference.
void checkRun(Span run, bool same) {
    compared("the views that lie in a run of elements");
    if (!same)
        mismatch("the views the index finds in the run [0x%llx, 0x%llx) are not those a scan of every record finds there",
                 static_cast<unsigned long long>(run.first), static_cast<unsigned long long>(run.last));
}

void checkKept(std::uint64_t object, bool index, bool scan) {
    compared("what a use finds of the views an object kept");
    if (index != scan)
        mismatch("a use of the object at 0x%llx finds %s of the views it kept gone, where a scan of every record finds %s",
                 static_cast<unsigned long long>(object), index ? "one" : "none", scan ? "one" : "none");
}

// More than one record can cover the same bytes, such as a vector and an object borrowed from it.
// The scan therefore gathers all that qualify, and the index is right if it names one of them,
// whichever it is.
void checkHolding(Span s, bool found, const detail::Admitted& target) {
    compared("the storage that holds a header's bytes");
    struct Candidate {
        detail::Admitted::Kind kind;
        std::uint64_t address;
        std::uint32_t id;
        std::uint64_t vector;
        Storage storage;
    };
    std::vector<Candidate> scan;
    const auto covers = [&](std::uint64_t first, std::uint64_t last) { return first <= s.first && s.last <= last; };
    for (const auto& [at, e] : detail::containerIndex().records) {
        const ContainerRecord& r = e.record;
        const std::uint64_t address = undisguise(at);
        // The lender is asked about first, and stillLentLocked() only if it is not gone.
        // readable() would not serve here, as it turns away each record that has a check of its
        // own.
        if ((!r.owned && detail::ownerGoneLocked(r.owner)) || !detail::stillLentLocked(r, address)) continue;
        // Size 1 makes a vector's count its length in bytes, while a buffer's stays a number of
        // elements. Hence the two ways to the end: 3 elements of 8 bytes reach 24 bytes past the
        // start, as a count of 24 for a vector and as 3 * 8 for a buffer.
        const Elements el = elementsOf(address, r, 1);
        const std::uint64_t end = r.kind == Storage::Buffer ? address + r.count * r.elementSize : el.first + el.count;
        if (el.first != 0 && covers(el.first, end))
            scan.push_back({detail::Admitted::Container, address, r.elementId, 0, r.kind});
    }
    const detail::ObjectTables& t = detail::objectTables();
    // An object has to start exactly where the viewed bytes do, unlike a container, which may
    // start earlier.
    for (const auto& [holder, r] : t.holders)
        if (r.refers != Refers::Gone && reinterpret_cast<std::uint64_t>(r.object) == s.first && covers(s.first, s.first + r.extent))
            scan.push_back({detail::Admitted::Holder, s.first, r.classId, 0, Storage::Vector});
    for (const auto& [key, st] : t.subjects)
        if (!detail::isView(key) && st.went == detail::Went::No)
            for (const detail::Dependency& d : st.deps)
                if (d.target.kind == detail::Admitted::Holder && d.target.address == s.first &&
                    covers(d.target.bytes.first, d.target.bytes.last))
                    scan.push_back({detail::Admitted::Holder, s.first, d.target.id, 0, Storage::Vector});
    for (const auto& [address, entries] : t.borrowed)
        for (const detail::Borrowed& b : entries)
            if (address == s.first && covers(address, address + b.extent) && detail::elementLive(b, address) &&
                !detail::ownerGoneLocked(b.owner))
                scan.push_back({detail::Admitted::Borrowed, address, b.classId, b.vector, Storage::Vector});
    const bool among = std::any_of(scan.begin(), scan.end(), [&](const Candidate& c) {
        return c.kind == target.kind && c.address == target.address && c.id == target.id &&
               (c.kind != detail::Admitted::Borrowed || c.vector == target.vector) &&
               (c.kind != detail::Admitted::Container || c.storage == target.storage);
    });
    // Either the two disagree on whether there is a record at all, or the index named one that the
    // scan did not gather. `target` is looked at only when `found` is true.
    if (found != !scan.empty() || (found && !among))
        mismatch("the %llu bytes a header views at 0x%llx: the index finds %s, a scan of every record %zu record(s)%s",
                 static_cast<unsigned long long>(s.last - s.first), static_cast<unsigned long long>(s.first),
                 found ? "a record" : "none", scan.size(), found && !among ? ", not the index's" : "");
}

// The reasons are compared, not just whether the target went, so the order of the tests matters:
// the first that fails decides. If both the lender and the element are gone, the answer is
// LenderGone. Later tests also read memory that the earlier ones have shown to be still there.
void checkStays(const detail::Dependency& d, detail::Went why) {
    compared("what a subject's target holds");
    const detail::Admitted& t = d.target;
    using detail::Went;
    // The record a dependency names, from the table of records itself (not
    // from the index of subjects, which decided that it still lives): a
    // container's by its address, element type and kind; the vector a
    // borrowed element lies in.
    const auto containerAt = [](std::uint64_t address, std::uint32_t id, Storage kind) -> const ContainerRecord* {
        // An id of 0 matches any element type at the address; the storage kind must match in each
        // case.
        auto [first, last] = detail::containerIndex().records.equal_range(disguise(address));
        for (auto it = first; it != last; ++it)
            if ((id == 0 || it->second.record.elementId == id) && it->second.record.kind == kind) return &it->second.record;
        return nullptr;
    };
    const bool vectorKind = t.storage == Storage::Vector;
    if (t.kind == detail::Admitted::Container && containerAt(t.address, t.id, t.storage) == nullptr) {
        mismatch("a subject depends on the %s of element type %u at 0x%llx, which no record names", vectorKind ? "vector" : "buffer",
                 t.id, static_cast<unsigned long long>(t.address));
        // Without a record nothing vouches for the memory at the address, and the tests below
        // would read it.
        return;
    }
    Went scan = Went::No;
    if ((d.checks & detail::kOwnerLives) && detail::ownerGoneLocked(t.owner)) scan = Went::LenderGone;
    if (scan == Went::No && (d.checks & detail::kLent) && !t.stillLent(RecordsLocked::held(), t.address, vectorKind ? 0 : t.count))
        scan = Went::LenderGone;
    if (scan == Went::No && (d.checks & detail::kElement)) {
        // The element lies in the elements its vector has now, at an element's place.
        const std::uint64_t vector = t.kind == detail::Admitted::Container ? t.address : undisguise(t.vector);
        // The element's size is the length of the bytes the target spans. With elements of 16
        // bytes in [0x1000, 0x1020), one at 0x1010 is live. It is gone once the vector ends at
        // 0x1010, or when its elements move elsewhere, and 0x1008 is refused as no element's
        // place.
        const std::size_t size = t.bytes.last - t.bytes.first;
        const detail::VectorRep v = detail::vectorAt(vector);
        const auto lo = reinterpret_cast<std::uint64_t>(v.first), hi = reinterpret_cast<std::uint64_t>(v.last);
        const std::uint64_t e = t.bytes.first;
        if (size == 0 || e < lo || e + size > hi || (e - lo) % size != 0) scan = Went::ElementGone;
    }
    if (scan == Went::No && (d.checks & detail::kCovered)) {
        // The storage must start where it did and reach the end of what the subject views. A
        // vector that grew in place passes. One that starts at 0x1000 and shrank to end at 0x1010
        // fails a view that reaches 0x1018.
        const ContainerRecord* r = containerAt(t.address, t.id, t.storage);
        const Elements el = r != nullptr ? elementsOf(t.address, *r, 1) : Elements{};
        if (el.first != t.bytes.first || el.first + el.count < d.viewed.last) scan = Went::ElementsMoved;
    }
    // Compares the first pointer-sized word of the subject with the one now at the target's
    // address; a difference means the target has been given other contents since.
    if (scan == Went::No && (d.checks & detail::kFirstWord) &&
        *static_cast<const void* const*>(d.subject) != *reinterpret_cast<const void* const*>(t.address))
        scan = Went::Replaced;
    // Whether a holder or a referrer still holds the object is held to a
    // scan where it is asked (checkHolds).
    if (scan == Went::No && (d.checks & detail::kObjectLives) && !detail::holdsObjectLocked(t.address, t.id))
        scan = Went::Released;
    if (scan != why)
        mismatch("a subject's target at 0x%llx (checks %u): the index finds it %s, the records %s",
                 static_cast<unsigned long long>(t.address), static_cast<unsigned>(d.checks),
                 why == Went::No ? "there" : "gone", scan == Went::No ? "there" : "gone");
}

namespace {

// Every record in its indexes, where they say it is, and nothing else there;
// every vector filed where its elements start now.
void auditLocked() {
    // The audit works in two halves throughout: each record is followed to its index entries, then
    // the sizes of the indexes are compared with the number of records. The first half finds
    // missing or wrong entries, the second entries left behind by records that went.
    compared("an audit of every record");
    const detail::ContainerIndex& x = detail::containerIndex();
    std::size_t lent = 0, filed = 0;
    for (auto it = x.records.begin(); it != x.records.end(); ++it) {
        const ContainerRecord& r = it->second.record;
        const detail::ContainerLinks& l = it->second.links;
        const std::uint64_t address = undisguise(it->first);
        // Record and index entry point at each other. Following the link out and back must end at
        // the same record, otherwise erasing through the link would remove another record's entry.
        if (l.start->second != it)
            mismatch("the %s record at 0x%llx is not its own entry in the index of starts", kindName(r.kind),
                     static_cast<unsigned long long>(address));
        // A vector's start moves when it reallocates, so an entry not refiled since then would be
        // searched for in the wrong place. Storage that may not be read is passed over.
        if (readable(r) && l.start->first != detail::startOf(address, r))
            mismatch("the %s of element type %u at 0x%llx is filed where its elements started at 0x%llx; they start at "
                     "0x%llx",
                     kindName(r.kind), r.elementId, static_cast<unsigned long long>(address),
                     static_cast<unsigned long long>(undisguise(l.start->first)),
                     static_cast<unsigned long long>(undisguise(detail::startOf(address, r))));
        // Only lent records are filed under an owner and an object, so an owned one has no more
        // links to follow.
        if (r.owned) continue;
        ++lent;
        if (l.owner->second != it || l.owner->first != r.owner || l.via->second != it || l.via->first != r.via)
            mismatch("the lent %s record at 0x%llx is not filed under its owner and object", kindName(r.kind),
                     static_cast<unsigned long long>(address));
    }
    // With 5 records, 2 of them lent, there must be 5 starts, 2 owners and 2 objects in the
    // indexes.
    for (const auto& [id, starts] : x.starts) filed += starts.size();
    if (filed != x.records.size() || x.lentByOwner.size() != lent || x.lentByVia.size() != lent)
        mismatch("the container indexes hold %zu starts, %zu owners and %zu objects for %zu records, %zu of them lent",
                 filed, x.lentByOwner.size(), x.lentByVia.size(), x.records.size(), lent);
    const detail::ObjectTables& t = detail::objectTables();
    std::size_t borrowed = 0;
    for (const auto& [address, entries] : t.borrowed) {
        if (t.borrowedAt.count(address) == 0)
            mismatch("borrowed records at 0x%llx, an address not in order", static_cast<unsigned long long>(address));
        for (const detail::Borrowed& b : entries) {
            ++borrowed;
            // These entries hold a copy of the record's identity instead of an iterator to it, so
            // all four of its fields are compared.
            const detail::RecordKey& o = b.byOwner->second;
            const detail::RecordKey& v = b.byVia->second;
            const bool ownKey = o.address == address && o.classId == b.classId && o.owner == b.owner && o.vector == b.vector;
            const bool viaKey = v.address == address && v.classId == b.classId && v.owner == b.owner && v.vector == b.vector;
            if (!ownKey || !viaKey || b.byOwner->first != b.owner || b.byVia->first != b.via)
                mismatch("the borrowed record of class %u at 0x%llx is not filed under its owner and object", b.classId,
                         static_cast<unsigned long long>(address));
        }
    }
    // A record is filed by what it was taken from in one of two indexes, byVia or byBuffer, so
    // only their sum matches the number of records.
    if (borrowed != t.borrowedCount || t.byOwner.size() != borrowed || t.byVia.size() + t.byBuffer.size() != borrowed ||
        t.borrowedAt.size() != t.borrowed.size())
        mismatch("the borrowed indexes hold %zu owners and %zu objects for %zu records (%zu counted)", t.byOwner.size(),
                 t.byVia.size() + t.byBuffer.size(), borrowed, t.borrowedCount);
    // Holders whose object is a referrer whose target went no longer vouch
    // for it; every referrer's dependencies are filed where their targets
    // are, while it lives.
    std::size_t owned = 0, gone = 0, links = 0;
    for (const auto& [address, holders] : t.owned) owned += holders.size();
    for (const auto& [holder, r] : t.holders) {
        if (r.refers == Refers::Gone) ++gone;
        const auto s = t.subjects.find(holder);
        // Two rules: a holder is marked No exactly when it has no subject record, and Gone exactly
        // when that record says its target went. A holder still marked live over a target that
        // went would be found here.
        if ((r.refers == Refers::No) != (s == t.subjects.end()) ||
            (s != t.subjects.end() && (r.refers == Refers::Gone) != (s->second.went != detail::Went::No)))
            mismatch("the holder 0x%llx says its object %s a referrer whose target %s, its records that it %s",
                     static_cast<unsigned long long>(undisguise(holder)), r.refers == Refers::No ? "is not" : "is",
                     r.refers == Refers::Gone ? "went" : "lives",
                     s == t.subjects.end() ? "is none" : s->second.went != detail::Went::No ? "went" : "lives");
    }
    // A holder marked Gone is no longer filed under its object, so the filed ones and the gone
    // ones together make up all the holders.
    if (owned + gone != t.holders.size())
        mismatch("%zu holders, %zu of them by their objects and %zu over targets that went", t.holders.size(), owned, gone);
    std::size_t views = 0;
    for (const auto& [holder, s] : t.subjects) {
        if (detail::isKept(holder)) {
            // A kept view is filed under the object that kept it.
            bool filed = false;
            if (const auto o = t.keptBy.find(s.keeper); o != t.keptBy.end())
                for (const auto& v : o->second.views) filed = filed || v.key == holder;
            // A kept view has exactly one dependency and no view function.
            if (!filed || s.deps.size() != 1 || s.viewFn != nullptr)
                mismatch("the kept view 0x%llx is not filed under the object that kept it", static_cast<unsigned long long>(holder));
        } else if (detail::isView(holder)) {
            // A view is filed by its header's address.
            ++views;
            const std::uint64_t header = detail::headerOf(holder);
            // The viewed bytes must not be empty, and a view without dependencies must be marked
            // as held by none, and only such a view.
            if (t.viewsAt.count(header) == 0 || s.viewFn == nullptr || s.view.last <= s.view.first ||
                s.heldByNone != s.deps.empty())
                mismatch("the view of the header at 0x%llx is not filed by its address",
                         static_cast<unsigned long long>(header));
        } else if (t.holders.count(holder) == 0) {
            mismatch("the referrer of holder 0x%llx outlives its holder", static_cast<unsigned long long>(undisguise(holder)));
        }
        // Filed under each record it depends on and each object it keeps.
        std::vector<std::uint64_t> records;
        for (const detail::Dependency& d : s.deps) records.push_back(detail::linkOf(d.target.address, holder));
        // A subject whose target went keeps its dependencies but must have no links left in the
        // index.
        if (s.went != detail::Went::No) records.clear();
        bool filed = s.links.size() == records.size();
        // Links and dependencies run in parallel: link i is the entry for dependency i, so order
        // matters as well as number.
        for (std::size_t i = 0; filed && i < records.size(); ++i)
            filed = s.links[i]->first == records[i] && s.links[i]->second == holder;
        if (!filed)
            mismatch("the referrer of holder 0x%llx is filed under %zu targets, where it depends on %zu records",
                     static_cast<unsigned long long>(undisguise(holder)), s.links.size(), records.size());
        links += s.links.size();
    }
    if (links != t.subjectsAt.size())
        mismatch("the index of referrers holds %zu entries for %zu dependencies", t.subjectsAt.size(), links);
    if (views != t.viewsAt.size())
        mismatch("the index of views holds %zu headers for %zu views", t.viewsAt.size(), views);
    // What each object kept: every view has its record, under that object; the
    // views that went are counted, and those whose dependency a use alone can
    // check are listed.
    std::size_t keptViews = 0;
    for (const auto& [object, o] : t.keptBy) {
        std::size_t gone = 0;
        keptViews += o.views.size();
        // An object's entry has to go together with its last kept view.
        if (o.views.empty()) mismatch("the object 0x%llx keeps an empty entry", static_cast<unsigned long long>(object));
        for (const auto& v : o.views) {
            const auto st = t.subjects.find(v.key);
            if (st == t.subjects.end() || st->second.keeper != object) {
                mismatch("the object 0x%llx keeps a view that has no record under it", static_cast<unsigned long long>(object));
                continue;
            }
            if (st->second.went != detail::Went::No) {
                ++gone;
                continue;
            }
            // Checked in one direction only: a view that a use must check has to be listed, but a
            // listed view that needs no check is not reported.
            const bool listed = std::find(o.atUse.begin(), o.atUse.end(), v.key) != o.atUse.end();
            if (detail::checkedAtUse(st->second) && !listed)
                mismatch("the object 0x%llx keeps a view a use must check that its use does not list",
                         static_cast<unsigned long long>(object));
        }
        if (gone != o.gone)
            mismatch("the object 0x%llx counts %zu of the views it kept gone, where %zu went",
                     static_cast<unsigned long long>(object), o.gone, gone);
    }
    if (keptViews != t.keptViews)
        mismatch("the objects keep %zu views, counted as %zu", keptViews, t.keptViews);
    // The runs a use found served do not overlap.
    std::uint64_t end = 0;
    for (const auto& [first, run] : t.served) {
        // Runs are walked by their start. One may begin where the last ended, so [0x10, 0x20) and
        // [0x20, 0x30) pass, while a second run from 0x18 would overlap.
        if (first < end || run.last <= first)
            mismatch("the run served from 0x%llx overlaps another or is empty", static_cast<unsigned long long>(first));
        end = run.last;
    }
}

}  // namespace
}  // namespace kx::reference

// What the tests call, by name, in the library built with the reference.
extern "C" {

// The differences kept since the last call: their number; the first ones'
// texts, a line each, into `text`.
__attribute__((visibility("default"))) std::size_t qxReferenceTake(char* text, std::size_t capacity) {
    kx::reference::Log& l = kx::reference::theLog();
    std::lock_guard<std::mutex> lock(l.mutex);
    std::string all;
    for (const std::string& t : l.texts) all += t + "\n";
    // The text is cut to fit with its terminating zero: a capacity of 8 leaves 7 characters. A
    // capacity of 0 leaves `text` untouched, yet the differences are cleared all the same and only
    // their number is returned.
    if (capacity > 0) {
        const std::size_t n = std::min(all.size(), capacity - 1);
        std::memcpy(text, all.data(), n);
        text[n] = 0;
    }
    // Read before the reset. It can be larger than the number of lines written, since only the
    // first texts are kept.
    const std::size_t count = l.count;
    l.texts.clear();
    l.count = 0;
    return count;
}

// The comparisons made so far, a line of kind and count each.
__attribute__((visibility("default"))) void qxReferenceCounts(char* text, std::size_t capacity) {
    // Only reads: the counts run on from one call to the next.
    kx::reference::Log& l = kx::reference::theLog();
    std::lock_guard<std::mutex> lock(l.mutex);
    std::string all;
    for (const auto& [what, n] : l.compared) all += what + ": " + std::to_string(n) + "\n";
    // The test for 0 comes before the subtraction, which would otherwise wrap to the largest size
    // and let the whole text be copied.
    const std::size_t n = capacity > 0 ? std::min(all.size(), capacity - 1) : 0;
    std::memcpy(text, all.data(), n);
    if (capacity > 0) text[n] = 0;
}

// Every record checked against its indexes now.
__attribute__((visibility("default"))) void qxReferenceAudit() {
    // Held for the whole audit, as the records and their indexes agree only between changes.
    std::lock_guard<kx::RecordsMutex> lock(kx::registryMutex());
    kx::reference::auditLocked();
}

// The storage of element type `elementId` that holds an element at
// `address`, asked of the index (and so of the scan): its elements from there.
__attribute__((visibility("default"))) std::size_t qxReferenceHeld(std::uint32_t elementId, std::size_t size,
                                                                  std::uint64_t address) {
    // The lock covers the lookup and the scan that checks it, so both see the same records.
    std::lock_guard<kx::RecordsMutex> lock(kx::registryMutex());
    return kx::detail::elementsHoldingLocked(elementId, size, address).count;
}

}  // extern "C"
