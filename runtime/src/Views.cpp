// The records of views: matrix headers whose data OpenCV does not count, so
// that they view storage they do not own (a vector's elements, a point, the
// pool a sparse header lends). What a header depends on follows from what it
// views now, not from the key that made it: wherever the library meets such
// a header (a handle made or read, a parameter a call may change, a member
// assigned, an element set), the records find the storage that holds its
// bytes, and the header depends on that storage's record as a referrer does
// on its target. A use of the header (or of an object it lies in, or of a
// proxy over it) is refused with its reason once that storage went or moved;
// a header that takes data of its own depends on nothing from then on.
//
// What holds a header's bytes, in this order: recorded storage (a host-side
// array, a vector or buffer an object lends); a holder's object, or one a
// referrer keeps alive (a new holder's header keeps it in turn); a borrowed
// object's bytes. A header met in a call whose inputs the records vouched for
// views live storage: where no record holds it, it is recorded as held by
// none and served. One met at a use, unrecorded, whose bytes no record holds
// is refused.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Records.hpp"
#include "ReferenceHooks.hpp"
#include "ThreadFrame.hpp"
#include "kx/Containers.hpp"
#include "kx/Errors.hpp"
#include "kx/Reasons.hpp"

namespace kx::detail {
namespace {

ObjectTables& tables() { return objectTables(); }

// The number of views, read without the lock by the fast paths.
std::atomic<std::size_t> gViews{0};
void countViews(const ObjectTables& t) noexcept { gViews.store(t.viewsAt.size(), std::memory_order_relaxed); }

bool covers(Span outer, Span inner) noexcept { return outer.first <= inner.first && inner.last <= outer.last; }
bool sameSpan(Span a, Span b) noexcept { return a.first == b.first && a.last == b.last; }
bool meets(Span a, Span b) noexcept { return a.first < b.last && b.first < a.last; }

// Whether the records ever ran short of room for a note, read without the
// lock: written with it held.
std::atomic<bool> gEverUnnoted{false};

}  // namespace

// ---- where the records ran short of memory --------------------------------------------

bool everUnnoted() noexcept { return gEverUnnoted.load(std::memory_order_relaxed); }
void noteUnnotedLocked() noexcept { gEverUnnoted.store(true, std::memory_order_relaxed); }

namespace {
// The header at `header` is noted now (or views nothing to note): the
// storage that holds it no longer says it could not be.
void notedAtLocked(std::uint64_t header) noexcept {
    if (!everUnnoted()) return;
    if (ContainerEntry* e = entryHoldingLocked(header)) e->unnoted.noted(header);
}
}  // namespace

// ---- what holds a header's bytes ------------------------------------------------------

namespace {

// Recorded storage of any element type whose elements hold `s` now.
Holding inStorageLocked(Span s) {
    Holding h;
    for (auto& [elementId, starts] : containerIndex().starts) {
        (void)starts;
        const StorageNow at = storageFromLocked(elementId, s.first);
        if (!at.found || !covers({at.first, at.end}, s)) continue;
        const ContainerRecord& r = at.ref->second.record;
        Admitted a{Admitted::Container, undisguise(at.ref->first), r.elementId, r.owned ? 0 : r.owner};
        a.storage = r.kind;
        a.bytes = {at.first, at.end};
        a.name = r.elementName;
        a.stillLent = r.stillLent;
        a.count = r.count;
        a.readOnly = r.readOnly;
        std::uint8_t checks = kRecord;
        if (r.kind == Storage::Vector) checks |= kCovered;
        if (r.stillLent != nullptr) checks |= kLent;
        if (!r.owned && ownerGoneLocked(r.owner)) continue;
        if (!r.owned && isSharedOwner(r.owner)) checks |= kOwnerLives;
        h.found = true;
        h.dep = {a, checks, s, nullptr};
        return h;
    }
    return h;
}

// A holder's object, one a referrer keeps alive, or a borrowed object, that
// starts where `s` does and holds it: a header made over an object views it
// from its start (a region of it keeps the start it was made from).
Holding inObjectLocked(Span s) {
    ObjectTables& t = tables();
    Holding h;
    if (auto own = t.owned.find(s.first); own != t.owned.end())
        for (const Owned& o : own->second) {
            const auto rec = t.holders.find(o.holder);
            if (rec == t.holders.end() || !covers({s.first, s.first + rec->second.extent}, s)) continue;
            h.found = true;
            Admitted a{Admitted::Holder, s.first, o.classId};
            a.bytes = {s.first, s.first + rec->second.extent};
            a.name = rec->second.className;
            h.dep = {a, kObjectLives, s, nullptr};
            h.keeper = o.holder;
            return h;
        }
    auto [first, last] = t.subjectsAt.equal_range(s.first);
    for (auto l = first; l != last; ++l) {
        const auto st = t.subjects.find(l->second);
        if (st == t.subjects.end() || st->second.went != Went::No) continue;
        for (const Dependency& d : st->second.deps)
            if (d.target.kind == Admitted::Holder && d.target.address == s.first && covers(d.target.bytes, s)) {
                h.found = true;
                h.dep = {d.target, kObjectLives, s, nullptr};
                h.keeper = l->second;
                return h;
            }
    }
    if (auto slot = t.borrowed.find(s.first); slot != t.borrowed.end())
        for (const Borrowed& b : slot->second) {
            if (!covers({s.first, s.first + b.extent}, s) || !elementLive(b, s.first) || ownerGoneLocked(b.owner)) continue;
            std::uint8_t checks = b.vector != 0 ? kElement : kRecord;
            if (isSharedOwner(b.owner)) checks |= kOwnerLives;
            h.found = true;
            Admitted a{Admitted::Borrowed, s.first, b.classId, b.owner, b.vector};
            a.bytes = {s.first, s.first + b.extent};
            h.dep = {a, checks, s, nullptr};
            return h;
        }
    return h;
}

}  // namespace

Holding holdingLocked(Span s) {
    Holding h = inStorageLocked(s);
    if (!h.found) h = inObjectLocked(s);
#ifdef KX_RECORDS_REFERENCE
    reference::checkHolding(s, h.found, h.dep.target);
#endif
    return h;
}

// ---- the records of views -------------------------------------------------------------

namespace {


// Answers whether the header had a record.
bool eraseViewLocked(ObjectTables& t, std::uint64_t header) noexcept {
    auto it = t.subjects.find(viewKey(header));
    if (it == t.subjects.end()) return false;
    unserveAtLocked(t, header);
    unlinkLocked(t, it->second);
    t.viewsAt.erase(header);
    t.subjects.erase(it);
    countViews(t);
    return true;
}

// Records the header at `header` as viewing `s`, held by `h` (none where
// `h` found nothing). A record it had goes.
void recordViewLocked(ObjectTables& t, std::uint64_t header, HeaderViewFn viewFn, Span s, const Holding& h) {
    eraseViewLocked(t, header);
    unserveAtLocked(t, header);
    SubjectState state;
    state.view = s;
    state.viewFn = viewFn;
    state.heldByNone = !h.found;
    if (h.found) state.deps.push_back(h.dep);
    const std::uint64_t key = viewKey(header);
    auto it = t.subjects.emplace(key, std::move(state)).first;
    try {
        t.viewsAt.insert(header);
        for (const Dependency& d : it->second.deps) it->second.links.push_back(t.subjectsAt.emplace(linkOf(d.target.address, key), key));
    } catch (...) {
        unlinkLocked(t, it->second);
        t.viewsAt.erase(header);
        t.subjects.erase(it);
        countViews(t);
        throw;
    }
    countViews(t);
    notedAtLocked(header);
}

// What a use of the header at `header`, which views `s` now, finds: served;
// what it viewed went; nothing holds it; to be written, it views storage lent
// for reading only (`lent`); or the records ran short where it lies (`view`:
// the run it lies in).
enum class Verdict : std::uint8_t { Served, Gone, HeldByNone, ReadOnly, Short };
struct Checked {
    Verdict verdict = Verdict::Served;
    std::uint64_t header = 0;
    Span view;
    Admitted lent;
};

// Whether the recorded view of the header at `header` depends on storage
// lent for reading only.
bool viewsReadOnlyLocked(const ObjectTables& t, std::uint64_t header) noexcept {
    const auto it = t.subjects.find(viewKey(header));
    return it != t.subjects.end() && !it->second.deps.empty() && it->second.deps.front().target.readOnly;
}

// A served use of the header at `header` (viewing `s`) that may `access` it:
// one that may write is refused where its view depends on storage lent for
// reading only.
Checked writableLocked(const ObjectTables& t, std::uint64_t header, Span s, Access access) noexcept {
    if (!writes(access) || !viewsReadOnlyLocked(t, header)) return {};
    return {Verdict::ReadOnly, header, s, t.subjects.find(viewKey(header))->second.deps.front().target};
}

// A use of the header at `header` viewing `s` now (not empty): held to its
// record where it views what was recorded and something held it; resolved
// anew where it has none, views other bytes since, or nothing held it.
Checked useViewLocked(ObjectTables& t, std::uint64_t header, HeaderViewFn viewFn, Span s, Access access) {
    if (auto it = t.subjects.find(viewKey(header));
        it != t.subjects.end() && !it->second.heldByNone && sameSpan(it->second.view, s)) {
        if (!subjectLiveLocked(viewKey(header))) return {Verdict::Gone, header, s, {}};
        return writableLocked(t, header, s, access);
    }
    const Holding h = holdingLocked(s);
    if (!h.found) return {Verdict::HeldByNone, header, s, {}};
    recordViewLocked(t, header, viewFn, s, h);
    return writableLocked(t, header, s, access);
}

// The header at `header` may have taken a view, or changed it, in the call
// that is returning: its record follows what it views now (`s`; empty: it
// owns its data). A header given a view (`how`) of the bytes its record
// names, where that record went or nothing held them, views what holds them
// now: new storage at a gone view's address is resolved anew (where nothing
// holds them still, the record keeps saying why). Answers whether the header
// views other bytes than its record said (or no longer views any).
bool noteViewLocked(ObjectTables& t, std::uint64_t header, HeaderViewFn viewFn, Span s, Noted how) {
    if (s.last <= s.first) {
        const bool had = eraseViewLocked(t, header);
        notedAtLocked(header);  // nothing to note
        return had;
    }
    if (auto it = t.subjects.find(viewKey(header)); it != t.subjects.end() && sameSpan(it->second.view, s)) {
        if (how == Noted::Met || (!it->second.heldByNone && subjectLiveLocked(viewKey(header)))) return false;
        const Holding h = holdingLocked(s);
        if (h.found) recordViewLocked(t, header, viewFn, s, h);
        return false;
    }
    recordViewLocked(t, header, viewFn, s, holdingLocked(s));
    return true;
}

// A header that lies at `at` took another view: where it lies in storage an
// object lends (an element of a matcher's train descriptors, written through
// an element's handle, an output proxy or a swap), that object's state is
// read again where a use would otherwise be refused, as after a change
// through the lent vector's own operations.
void revisitLenderAtLocked(ObjectTables& t, std::uint64_t at) noexcept {
    if (t.keptBy.empty()) return;
    if (const std::uint64_t lender = lenderHoldingLocked(at); lender != 0) revisitKeptLocked(t, lender);
}

[[noreturn]] void refuseView(const Checked& c, const InputName& input, const char* className) {
    if (c.verdict == Verdict::Gone) refuseGone(input, className, viewKey(c.header));
    if (c.verdict == Verdict::ReadOnly) {
        const Lender l = lenderOf(c.lent.address, c.lent.storage, c.lent.id);
        if (l.object != 0)
            refuse(refusal::kInvalidArgument,
                   "%s (%s) views the %s of %s at 0x%llx, which the %s at 0x%llx lends for reading only: this call may "
                   "write through it",
                   input.c_str(), className, kindName(c.lent.storage), c.lent.name, static_cast<unsigned long long>(c.lent.address),
                   l.name != nullptr ? l.name : "object", static_cast<unsigned long long>(l.object));
        refuse(refusal::kInvalidArgument,
               "%s (%s) views the %s of %s at 0x%llx, which is lent for reading only: this call may write through it",
               input.c_str(), className, kindName(c.lent.storage), c.lent.name, static_cast<unsigned long long>(c.lent.address));
    }
    if (c.verdict == Verdict::Short)
        refuse(refusal::kUnknownHandle,
               "%s (%s) lays out headers among the %llu bytes at 0x%llx whose views the records could not note for want "
               "of memory: what they view may be gone",
               input.c_str(), className, static_cast<unsigned long long>(c.view.last - c.view.first),
               static_cast<unsigned long long>(c.view.first));
    refuse(refusal::kUnknownHandle, "%s (%s) refers to %llu bytes at 0x%llx, which are gone: no storage this library records holds them",
           input.c_str(), className, static_cast<unsigned long long>(c.view.last - c.view.first),
           static_cast<unsigned long long>(c.view.first));
}

// The headers recorded in the run `r`, where a header of an element lies
// now (read as the kind that lies there), in address order.
std::vector<std::uint64_t> recordedInLocked(const ObjectTables& t, const HeaderRun& r) {
    std::vector<std::uint64_t> met;
    for (auto it = t.viewsAt.lower_bound(r.elements.first); it != t.viewsAt.end() && *it < r.elements.last; ++it)
        if (r.viewAt(*it) != nullptr) met.push_back(*it);
    return met;
}

// A use of the recorded headers `met` of the run `r`, read where they lie:
// served, or what refuses the first that is not.
Checked useRecordedLocked(ObjectTables& t, const HeaderRun& r, const std::vector<std::uint64_t>& met, Access access) {
    for (std::uint64_t header : met) {
        const HeaderViewFn viewFn = r.viewAt(header);
        const Span s = viewFn(reinterpret_cast<const void*>(header));
        if (s.last <= s.first) {
            eraseViewLocked(t, header);
            continue;
        }
        const Checked c = useViewLocked(t, header, viewFn, s, access);
        if (c.verdict != Verdict::Served) return c;
    }
    return {};
}

// The views `met` in the run `r`, all served just now: the run is marked
// served where none of them is checked only at a use (and says whether any
// views storage lent for reading only).
void markServedLocked(ObjectTables& t, const HeaderRun& r, const std::vector<std::uint64_t>& met) noexcept {
    if (met.empty()) return;  // nothing recorded there: the walk is one search
    bool readOnly = false;
    for (std::uint64_t header : met) {
        const auto st = t.subjects.find(viewKey(header));
        if (st != t.subjects.end() && checkedAtUse(st->second)) return;
        readOnly = readOnly || viewsReadOnlyLocked(t, header);
    }
    try {
        // The runs it overlaps were of storage that moved or went.
        auto it = t.served.upper_bound(r.elements.first);
        if (it != t.served.begin() && std::prev(it)->second.last > r.elements.first) --it;
        while (it != t.served.end() && it->first < r.elements.last) it = t.served.erase(it);
        t.served.emplace(r.elements.first, ObjectTables::ServedRun{r.elements.last, t.viewsEpoch, {}, readOnly});
    } catch (...) {
        // Without room they are walked again at their next use.
    }
}

// The entry of the run `r` where a use found it served, or none.
// A run that grew at its end since (a matcher's collection after an add)
// takes its new elements in: the views recorded among them count as changed.
std::map<std::uint64_t, ObjectTables::ServedRun>::iterator servedRunLocked(ObjectTables& t, const HeaderRun& r) noexcept {
    const auto it = t.served.find(r.elements.first);
    if (it == t.served.end() || it->second.epoch != t.viewsEpoch || it->second.last > r.elements.last) return t.served.end();
    if (it->second.last == r.elements.last) return it;
    HeaderRun tail = r;
    tail.elements.first = it->second.last;
    if ((tail.elements.first - r.elements.first) % r.elementSize != 0) return t.served.end();
    std::vector<std::uint64_t>& changed = it->second.changed;
    try {
        for (auto v = t.viewsAt.lower_bound(tail.elements.first); v != t.viewsAt.end() && *v < tail.elements.last; ++v) {
            if (tail.viewAt(*v) == nullptr) continue;
            if (changed.size() == ObjectTables::kMostChanged) {
                t.served.erase(it);
                return t.served.end();
            }
            changed.push_back(*v);
        }
    } catch (...) {
        t.served.erase(it);
        return t.served.end();
    }
    // The runs the new elements overlap were of storage that went.
    for (auto next = std::next(it); next != t.served.end() && next->first < r.elements.last;) next = t.served.erase(next);
    it->second.last = r.elements.last;
    return it;
}

// A use of a run a use found served: the headers there whose view changed
// since are checked where they lie; the run stays served where none of them
// is checked only at a use.
Checked useChangedLocked(ObjectTables& t, const HeaderRun& r, std::vector<std::uint64_t> changed,
                         std::vector<std::uint64_t>& met, Access access) {
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    for (std::uint64_t header : changed)
        if (r.viewAt(header) != nullptr) met.push_back(header);
    const Checked c = useRecordedLocked(t, r, met, access);
    const auto it = servedRunLocked(t, r);
    if (it == t.served.end()) return c;
    bool stays = c.verdict == Verdict::Served;
    for (std::uint64_t header : met) {
        const auto st = t.subjects.find(viewKey(header));
        stays = stays && (st == t.subjects.end() || !checkedAtUse(st->second));
        it->second.readOnly = it->second.readOnly || viewsReadOnlyLocked(t, header);
    }
    if (stays)
        it->second.changed.clear();
    else
        t.served.erase(it);
    return c;
}

#ifdef KX_RECORDS_REFERENCE
// Whether a walk of the views `met` would serve them all, without marking
// or filing anything anew; a view not among those the use just `checked`
// that is checked only at a use would not have been served without a walk.
bool servedAsRecordedLocked(ObjectTables& t, const HeaderRun& r, const std::vector<std::uint64_t>& met, Access access,
                            const std::vector<std::uint64_t>& checked = {}) {
    for (std::uint64_t header : met) {
        const auto st = t.subjects.find(viewKey(header));
        if (st == t.subjects.end()) continue;
        if (checkedAtUse(st->second) && !std::binary_search(checked.begin(), checked.end(), header)) return false;
        const Span s = r.viewAt(header)(reinterpret_cast<const void*>(header));
        if (s.last <= s.first) continue;
        if (st->second.heldByNone || !sameSpan(st->second.view, s)) {
            const Holding h = holdingLocked(s);
            if (!h.found || (writes(access) && h.dep.target.readOnly)) return false;
            continue;
        }
        if (!subjectStaysLocked(viewKey(header))) return false;
        if (writes(access) && viewsReadOnlyLocked(t, header)) return false;
    }
    return true;
}
#endif

// Whether the records could not note a header of the run `r`: the storage
// that holds its elements says so, or the object that lends that storage
// says so of its runs.
bool unnotedRunLocked(ObjectTables& t, const HeaderRun& r) noexcept {
    const ContainerEntry* e = entryHoldingLocked(r.elements.first);
    if (e == nullptr) return false;
    if (e->unnoted.meets(r.elements)) return true;
    const std::uint64_t lender = e->record.lender();
    if (lender == 0) return false;
    const auto o = t.keptBy.find(lender);
    return o != t.keptBy.end() && o->second.runs.any();
}

// A use of the run `r` that may `access` what its headers view: the views
// recorded where its elements' headers lie. Where a use found them served
// and nothing of theirs changed since, they are served without a walk (but
// for a use that may write through a run some of whose views view storage
// lent for reading only). A run where the records ran short is refused.
Checked useRunLocked(ObjectTables& t, const HeaderRun& r, Access access) {
    if (r.elements.last <= r.elements.first) return {};
    if (everUnnoted() && unnotedRunLocked(t, r)) return {Verdict::Short, 0, r.elements, {}};
    if (t.viewsAt.empty()) return {};
    if (const auto served = servedRunLocked(t, r);
        served != t.served.end() && !(writes(access) && served->second.readOnly)) {
        std::vector<std::uint64_t> checked;
        const Checked c = useChangedLocked(t, r, served->second.changed, checked, access);
#ifdef KX_RECORDS_REFERENCE
        // A walk of the views a scan of every record finds there serves them too.
        std::vector<std::uint64_t> scanned;
        for (const auto& [key, state] : t.subjects)
            if (isView(key) && !isKept(key) && r.viewAt(headerOf(key)) != nullptr) scanned.push_back(headerOf(key));
        if (c.verdict == Verdict::Served)
            reference::checkServed(r.elements.first, servedAsRecordedLocked(t, r, scanned, access, checked));
#endif
        return c;
    }
    const std::vector<std::uint64_t> met = recordedInLocked(t, r);
#ifdef KX_RECORDS_REFERENCE
    // The views that lie in the run, as a scan of every record finds them.
    std::vector<std::uint64_t> scanned;
    for (const auto& [key, state] : t.subjects)
        if (isView(key) && !isKept(key) && r.viewAt(headerOf(key)) != nullptr) scanned.push_back(headerOf(key));
    std::sort(scanned.begin(), scanned.end());
    reference::checkRun(r.elements, met == scanned);
#endif
    const Checked c = useRecordedLocked(t, r, met, access);
    if (c.verdict == Verdict::Served) markServedLocked(t, r, met);
    return c;
}

}  // namespace

void viewedVectorChanged(const void* vector, bool movedOrCut) noexcept {
    if ((!anyViews() && !anyKept()) || !movedOrCut) return;  // kept views over its elements go too
    const auto at = reinterpret_cast<std::uint64_t>(vector);
    std::lock_guard<RecordsMutex> lock(registryMutex());
    ObjectTables& t = tables();
    if (at == 0) {  // storage no vector object holds: which views it held is not known
        ++t.viewsEpoch;
        return;
    }
    // The runs where headers view its elements are walked at their next use.
    auto [first, last] = t.subjectsAt.equal_range(at | kViewLinkTag);
    for (auto l = first; l != last && !t.served.empty(); ++l) unserveAtLocked(t, headerOf(l->second));
    // The views objects kept of its elements that this change ends go now,
    // so that a use of their keeper finds them counted.
    if (t.keptBy.empty()) return;
    std::vector<std::uint64_t> kept;
    try {
        for (auto [k, end] = t.subjectsAt.equal_range(at | kKeptLinkTag); k != end; ++k) kept.push_back(k->second);
    } catch (...) {
        // Without room, every kept view over it is marked gone: a use is then refused, never served over gone storage.
        for (auto [k, end] = t.subjectsAt.equal_range(at | kKeptLinkTag); k != end;) {
            const std::uint64_t key = (k++)->second;
            if (auto st = t.subjects.find(key); st != t.subjects.end()) {
                st->second.went = Went::ElementsMoved;
                unlinkLocked(t, st->second);
                keptWentLocked(st->second.keeper);
            }
        }
        return;
    }
    for (std::uint64_t key : kept) (void)subjectLiveLocked(key);
}

// Views may be recorded, or the records ran short where some would be.
bool anyViews() noexcept { return gViews.load(std::memory_order_relaxed) != 0 || everUnnoted(); }

void admitHeaders(const HeaderList& headers, const InputName& input, const char* className, Access access,
                  std::uint64_t object) {
    if (access == Access::None) return;
    Span now[kMaxHeaders];
    bool viewing = false;
    for (std::uint8_t i = 0; i < headers.count; ++i) {
        now[i] = headers.headers[i].view(headers.headers[i].at);
        viewing = viewing || now[i].last > now[i].first;
    }
    // Headers that view nothing they do not own need no record (the calls
    // that gave them data of their own dropped the ones they had), and a run
    // needs a walk only where some view is recorded (or the records ran short).
    if (!viewing && (headers.runCount == 0 || !anyViews())) return;
    Checked bad;
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        ObjectTables& t = tables();
        // The object's entry says the records could not note headers of its runs: a use of
        // any run of it with elements is refused.
        if (object != 0 && headers.runCount != 0 && everUnnoted())
            if (const auto o = t.keptBy.find(object); o != t.keptBy.end() && o->second.runs.any())
                for (std::uint8_t k = 0; k < headers.runCount && bad.verdict == Verdict::Served; ++k)
                    if (headers.runs[k].elements.last > headers.runs[k].elements.first)
                        bad = {Verdict::Short, 0, headers.runs[k].elements, {}};
        for (std::uint8_t i = 0; i < headers.count && bad.verdict == Verdict::Served; ++i) {
            if (now[i].last <= now[i].first) continue;
            bad = useViewLocked(t, reinterpret_cast<std::uint64_t>(headers.headers[i].at), headers.headers[i].view, now[i],
                                access);
        }
        for (std::uint8_t k = 0; k < headers.runCount && bad.verdict == Verdict::Served; ++k)
            bad = useRunLocked(t, headers.runs[k], access);
    }
    if (bad.verdict != Verdict::Served) refuseView(bad, input, className);
}

void noteHeaders(const HeaderList& headers, Noted how) noexcept {
    Span now[kMaxHeaders];
    bool viewing = false;
    for (std::uint8_t i = 0; i < headers.count; ++i) {
        now[i] = headers.headers[i].view(headers.headers[i].at);
        viewing = viewing || now[i].last > now[i].first;
    }
    if (!viewing && !anyViews()) return;
    try {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        ObjectTables& t = tables();
        for (std::uint8_t i = 0; i < headers.count; ++i) {
            const auto at = reinterpret_cast<std::uint64_t>(headers.headers[i].at);
            if (noteViewLocked(t, at, headers.headers[i].view, now[i], how)) revisitLenderAtLocked(t, at);
        }
    } catch (...) {
        // Without room for a record, a use of a run the headers lie in (which
        // checks only the headers recorded there) is refused until they are
        // noted again: the storage that holds each says so. A header no
        // recorded storage holds lies in no run but an object's own, whose
        // use resolves it anew.
        std::lock_guard<RecordsMutex> lock(registryMutex());
        noteUnnotedLocked();
        for (std::uint8_t i = 0; i < headers.count; ++i) {
            const auto at = reinterpret_cast<std::uint64_t>(headers.headers[i].at);
            if (ContainerEntry* e = entryHoldingLocked(at)) e->unnoted.add(at);
        }
    }
}

void noteRunHeaders(const HeaderList& headers, const void* owner, RunsOf of, Noted how, const std::weak_ptr<const void>& life,
                    bool whole) noexcept {
    if (headers.runCount == 0) return;
    if (!anyViews()) {
        // Nothing recorded to follow: only headers that view something are noted.
        bool viewing = false;
        for (std::uint8_t k = 0; k < headers.runCount && !viewing; ++k)
            viewing = headers.runs[k].anyHeader([](std::uint64_t at, HeaderViewFn view) {
                const Span v = view(reinterpret_cast<const void*>(at));
                return v.last > v.first;
            });
        if (!viewing) return;
    }
    const auto object = reinterpret_cast<std::uint64_t>(owner);
    try {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        ObjectTables& t = tables();
        for (std::uint8_t k = 0; k < headers.runCount; ++k) {
            const HeaderRun& r = headers.runs[k];
            bool changed = false;
            r.eachHeader([&](std::uint64_t at, HeaderViewFn view) {
                changed = noteViewLocked(t, at, view, view(reinterpret_cast<const void*>(at)), how) || changed;
            });
            if (changed) revisitLenderAtLocked(t, r.elements.first);
            // Every header there is noted: where the records said they could not note one, they
            // no longer do (a call that appended notes only what it appended).
            if (!everUnnoted() || r.elements.last <= r.elements.first) continue;
            if (ContainerEntry* e = entryHoldingLocked(r.elements.first)) {
                if (whole)
                    e->unnoted.clear();
                else if (!e->unnoted.all && r.elements.holds(e->unnoted.at))
                    e->unnoted.at = 0;
            }
        }
        if (of == RunsOf::Object && whole && everUnnoted())
            if (auto o = t.keptBy.find(object); o != t.keptBy.end()) {
                o->second.runs.clear();
                if (o->second.empty()) t.keptBy.erase(o);
                countKept(t);
            }
    } catch (...) {
        // Without room for a record, a use of these runs (which checks only
        // the headers recorded there) is refused until they are noted again:
        // the storage that holds a run's elements says so, or, for a run no
        // recorded storage holds, the object whose layout it is (the entry
        // made for it before the call), which goes with that object.
        std::lock_guard<RecordsMutex> lock(registryMutex());
        ObjectTables& t = tables();
        noteUnnotedLocked();
        for (std::uint8_t k = 0; k < headers.runCount; ++k) {
            const HeaderRun& r = headers.runs[k];
            if (r.elements.last <= r.elements.first) continue;
            if (ContainerEntry* e = entryHoldingLocked(r.elements.first))
                e->unnoted.allOf();
            else if (of == RunsOf::Object)
                if (ObjectTables::KeptObject* o = notesOfLocked(t, object, life)) o->runs.allOf();
        }
        countKept(t);
    }
}

std::shared_ptr<const void> keepViewed(const HeaderList& headers) {
    std::vector<std::shared_ptr<const void>> shares;
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        ObjectTables& t = tables();
        for (std::uint8_t i = 0; i < headers.count; ++i) {
            const Span s = headers.headers[i].view(headers.headers[i].at);
            if (s.last <= s.first) continue;
            const Holding h = holdingLocked(s);
            if (!h.found || h.keeper == 0) continue;
            const auto keeper = t.holders.find(h.keeper);
            if (keeper != t.holders.end())
                shares.push_back(keeper->second.share(reinterpret_cast<const void*>(undisguise(h.keeper))));
        }
    }
    if (shares.size() < 2) return shares.empty() ? std::shared_ptr<const void>() : std::move(shares[0]);
    return std::make_shared<const std::vector<std::shared_ptr<const void>>>(std::move(shares));
}

void attachHeadersLocked(std::uint64_t holder, const HeaderList& headers, std::vector<Dependency>& keeps) {
    ObjectTables& t = tables();
    for (std::uint8_t i = 0; i < headers.count; ++i) {
        const auto at = reinterpret_cast<std::uint64_t>(headers.headers[i].at);
        const Span s = headers.headers[i].view(headers.headers[i].at);
        if (s.last <= s.first) continue;
        const Holding h = holdingLocked(s);
        // The new holder took a share of the object its header views
        // (keepViewed): it keeps that object alive.
        if (h.found && h.keeper != 0 && h.keeper != holder &&
            std::none_of(keeps.begin(), keeps.end(), [&](const Dependency& d) {
                return d.target.kind == Admitted::Holder && d.target.address == h.dep.target.address &&
                       d.target.id == h.dep.target.id;
            }))
            keeps.push_back({h.dep.target, kRecord, {}, nullptr});
        recordViewLocked(t, at, headers.headers[i].view, s, h);
    }
}

void dropViewsInLocked(Span bytes) noexcept {
    ObjectTables& t = tables();
    for (auto it = t.keptBy.lower_bound(bytes.first); it != t.keptBy.end() && it->first < bytes.last;)
        it = dropKeptLocked(t, it);
    countKept(t);
    // Each view there goes (its erase takes only its own entry of the index).
    for (auto it = t.viewsAt.lower_bound(bytes.first); it != t.viewsAt.end() && *it < bytes.last;) {
        const std::uint64_t header = *it++;
        eraseViewLocked(t, header);
    }
}


void moveViews(const void* from, std::size_t bytes, const void* to) noexcept {
    if ((!anyViews() && !anyKept()) || bytes == 0 || from == to) return;
    const auto first = reinterpret_cast<std::uint64_t>(from), target = reinterpret_cast<std::uint64_t>(to);
    const Span source{first, first + bytes}, dest{target, target + bytes};
    const auto movedTo = [&](std::uint64_t a) { return a - first + target; };
    std::lock_guard<RecordsMutex> lock(registryMutex());
    ObjectTables& t = tables();
    // The entries of objects that lay where they move before them go (a view that lay where
    // one moves goes as that one moves in: storage given by a swap still holds its own).
    for (auto it = t.keptBy.lower_bound(target); it != t.keptBy.end() && it->first < dest.last;)
        it = source.holds(it->first) ? std::next(it) : dropKeptLocked(t, it);
    // Each record's nodes are keyed anew where they lie now, which allocates
    // nothing: a move never runs short of room, and what the records hold of
    // each object (what it kept, what they could not note) moves with it.
    // They are taken from the end they move away from, so that none lands
    // on one yet to move.
    const bool up = target > first;
    const auto each = [&](auto& index, auto keyOf, auto rekey) {
        std::uint64_t bound = up ? source.last : first;
        for (;;) {
            auto it = index.lower_bound(bound);
            if (up) {
                if (it == index.begin()) break;
                --it;
                if (keyOf(*it) < first) break;
            } else if (it == index.end() || keyOf(*it) >= source.last) {
                break;
            }
            const std::uint64_t at = keyOf(*it);
            bound = up ? at : at + 1;
            rekey(at);
        }
    };
    each(
        t.keptBy, [](const auto& e) { return e.first; },
        [&](std::uint64_t at) {
            auto node = t.keptBy.extract(at);
            node.key() = movedTo(at);
            for (const ObjectTables::KeptView& v : node.mapped().views)
                if (auto st = t.subjects.find(v.key); st != t.subjects.end()) st->second.keeper = node.key();
            t.keptBy.insert(std::move(node));
        });
    each(
        t.viewsAt, [](std::uint64_t header) { return header; },
        [&](std::uint64_t header) {
            const std::uint64_t moved = movedTo(header);
            eraseViewLocked(t, moved);
            unserveAtLocked(t, header);
            unserveAtLocked(t, moved);
            auto at = t.viewsAt.extract(header);
            at.value() = moved;
            t.viewsAt.insert(std::move(at));
            auto node = t.subjects.extract(viewKey(header));
            if (node.empty()) return;
            node.key() = viewKey(moved);
            for (const SubjectsAt::iterator& l : node.mapped().links) l->second = node.key();
            t.subjects.insert(std::move(node));
        });
    countViews(t);
    countKept(t);
}

}  // namespace kx::detail
