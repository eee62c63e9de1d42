// The records of subjects: referrers (library objects that keep the
// address of another object or of a vector without owning it: an array
// proxy, an iterator, a copied size record), the views of matrix headers
// (Views.cpp) and what objects kept of their calls' inputs. A referrer over
// what has an owner keeps that owner alive (the holder share of its kept
// input); a subject over what has none depends on the record of its target,
// as that record was when the dependency was made: when the record goes, or
// a use finds the target no longer where the subject points, the subject is
// refused from then on, and what was taken from a referrer goes; its own
// release still frees it.
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "Records.hpp"
#include "ReferenceHooks.hpp"
#include "ThreadFrame.hpp"
#include "kx/Containers.hpp"
#include "kx/Errors.hpp"
#include "kx/Reasons.hpp"

namespace kx {
namespace detail {
namespace {

ObjectTables& tables() { return objectTables(); }
CallState& callNow() noexcept { return tFrame.call; }

bool holds(Span outer, Span inner) noexcept {
    return inner.first < inner.last && outer.first <= inner.first && inner.last <= outer.last;
}

// What a use of a referrer over `target` checks besides the record.
std::uint8_t checksOf(const Admitted& target, bool firstWord) noexcept {
    if (firstWord) return kFirstWord;
    if (target.kind == Admitted::Borrowed && target.vector != 0) return kElement;
    if (target.kind == Admitted::Container) {
        if (target.element) return target.storage == Storage::Vector ? kElement : kRecord;
        // Storage an object lends lives while its lender does: one whose
        // owner is an object's shared ownership, while that object lives.
        std::uint8_t checks = isSharedOwner(target.owner) ? kOwnerLives : kRecord;
        if (target.stillLent != nullptr) checks |= kLent;
        return checks;
    }
    return kRecord;
}

// Why a dependency's target is no longer what the subject designates (No:
// it still is). The target's record lives, so what it names may be read
// once the checks before have passed: a lender's life before its storage,
// storage that can go unseen before its elements.
Went whyGone(const Dependency& d) noexcept {
    const Admitted& t = d.target;
    if ((d.checks & kOwnerLives) && ownerGoneLocked(t.owner)) return Went::LenderGone;
    if ((d.checks & kLent) && !t.stillLent(RecordsLocked::held(), t.address, t.storage == Storage::Vector ? 0 : t.count)) return Went::LenderGone;
    if (d.checks & kElement) {
        // An element's record names its vector; an element of a container,
        // the container.
        const std::uint64_t element = t.bytes.first;
        const VectorRep v = vectorAt(t.kind == Admitted::Container ? t.address : undisguise(t.vector));
        const auto lo = reinterpret_cast<std::uint64_t>(v.first), hi = reinterpret_cast<std::uint64_t>(v.last);
        const std::size_t size = t.bytes.last - t.bytes.first;
        if (!(element >= lo && element < hi && size != 0 && (element - lo) % size == 0)) return Went::ElementGone;
    }
    if (d.checks & kCovered) {
        const VectorRep v = vectorAt(t.address);
        if (reinterpret_cast<std::uint64_t>(v.first) != t.bytes.first ||
            reinterpret_cast<std::uint64_t>(v.last) < d.viewed.last)
            return Went::ElementsMoved;
    }
    if ((d.checks & kFirstWord) &&
        *static_cast<const void* const*>(d.subject) != *reinterpret_cast<const void* const*>(t.address))
        return Went::Replaced;
    if ((d.checks & kObjectLives) && !holdsObjectLocked(t.address, t.id)) return Went::Released;
    return Went::No;
}

// Whether `t` names the record `r` names: a borrowed record by its owner and
// vector too, a container's by its kind.
bool sameRecord(const Admitted& t, const Admitted& r) noexcept {
    if (t.kind != r.kind || t.address != r.address || t.id != r.id) return false;
    if (r.kind == Admitted::Borrowed) return t.owner == r.owner && t.vector == r.vector;
    return r.kind != Admitted::Container || t.storage == r.storage;
}
bool sameTarget(const Admitted& a, const Admitted& b) noexcept { return sameRecord(a, b) && a.element == b.element; }

// The subject `key` goes: its dependency `dep` went, for `why`. A
// referrer's object is vouched for no more, and what was taken from it goes
// once the drop in progress is done; a view is refused from then on, while
// its header views what it viewed.
void goLocked(ObjectTables& t, std::uint64_t key, SubjectState& s, std::size_t dep, Went why) noexcept {
    if (s.went != Went::No) return;
    s.went = why;
    s.wentDep = dep;
    unlinkLocked(t, s);
    if (isKept(key)) return keptWentLocked(s.keeper);
    if (isView(key)) return unserveAtLocked(t, headerOf(key));
    auto h = t.holders.find(key);
    if (h != t.holders.end()) {
        h->second.refers = Refers::Gone;
        if (auto own = t.owned.find(reinterpret_cast<std::uint64_t>(h->second.object)); own != t.owned.end()) {
            std::erase_if(own->second, [&](const Owned& o) { return o.holder == key; });
            if (own->second.empty()) t.owned.erase(own);
        }
    }
    try {
        t.wentReferrers.push_back(key);
    } catch (...) {
        // Without room to defer it, what was taken from it stays until its
        // release; it is refused all the same.
    }
}

// The objects `s` kept alive that nothing keeps now.
void keptMayBeGoneLocked(const SubjectState& s) noexcept {
    for (const Dependency& d : s.deps)
        if (d.target.kind == Admitted::Holder)
            objectMayBeGoneLocked(d.target.address, d.target.id, d.target.bytes.last - d.target.bytes.first);
}

}  // namespace

void unlinkLocked(ObjectTables& t, SubjectState& s) noexcept {
    for (const SubjectsAt::iterator& l : s.links) t.subjectsAt.erase(l);
    s.links.clear();
}

void noteAdmitted(const Admitted& a) noexcept {
    CallState& call = callNow();
    if (call.depth > 0) call.admitted = a;
}

void keepAdmitted(std::uint32_t elementId, std::size_t size) {
    CallState& call = callNow();
    if (call.depth == 0) return;
    Admitted a = call.admitted;
    if (a.kind == Admitted::Borrowed && elementId != 0) {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        const HeldElements held = elementsHoldingLocked(elementId, size, a.address);
        if (held.count > 0) {
            a.kind = Admitted::Container;
            a.bytes = {a.address, a.address + size};
            a.address = held.storage;
            a.id = elementId;
            a.owner = 0;
            a.vector = 0;
            a.storage = held.vector ? Storage::Vector : Storage::Buffer;
            a.element = true;
        }
    }
    if (a.kind == Admitted::Container && a.storage == Storage::Vector && !a.element && !a.bits) {
        // The storage's own check has passed: its elements may be read now
        // (a vector of bool keeps no end pointer: its elements span nothing).
        const VectorRep v = vectorAt(a.address);
        a.bytes = {reinterpret_cast<std::uint64_t>(v.first), reinterpret_cast<std::uint64_t>(v.last)};
    }
    if (a.kind == Admitted::Holder && keptOwner() == nullptr) {
        std::shared_ptr<const void> share;
        {
            std::lock_guard<RecordsMutex> lock(registryMutex());
            auto it = tables().holders.find(a.owner);
            if (it != tables().holders.end()) share = it->second.share(reinterpret_cast<const void*>(undisguise(a.owner)));
        }
        keepOwner(std::move(share));
    }
    call.kept = a;
}

WentScope::WentScope(Went why) noexcept : outer_(tables().why == Went::No) {
    if (outer_) tables().why = why;
}
WentScope::~WentScope() {
    if (outer_) tables().why = Went::No;
}

namespace {
// Adds to `deps` what the live views of the headers that lie in the `extent`
// bytes at `object` depend on.
void viewedInLocked(std::uint64_t object, std::size_t extent, std::vector<Dependency>& deps) {
    ObjectTables& t = tables();
    for (auto it = t.viewsAt.lower_bound(object); it != t.viewsAt.end() && *it < object + extent; ++it) {
        const auto st = t.subjects.find(viewKey(*it));
        if (st == t.subjects.end() || st->second.went != Went::No) continue;
        for (const Dependency& d : st->second.deps)
            if (std::none_of(deps.begin(), deps.end(), [&](const Dependency& e) { return sameTarget(e.target, d.target); }))
                deps.push_back(d);
    }
}
}  // namespace

void attachTargetsLocked(std::uint64_t holder, HolderRecord& record, bool firstWord, const HeaderList& headers) {
    ObjectTables& t = tables();
    const CallState& call = callNow();
    std::vector<Dependency> deps;
    if (call.depth > 0) {
        const Admitted& kept = call.kept;
        if (kept.kind == Admitted::Holder) {
            // It keeps that holder's object alive (the maker took its share),
            // and refers to what that object refers to or keeps.
            if (auto it = t.subjects.find(kept.owner); it != t.subjects.end()) deps = it->second.deps;
            if (std::none_of(deps.begin(), deps.end(), [&](const Dependency& d) { return sameTarget(d.target, kept); }))
                deps.push_back({kept, kRecord, {}, nullptr});
            // And on what the headers that lie in that object view (an
            // iterator over a typed matrix, on the vector it views), by the
            // rule that holds the headers themselves.
            if (auto h = t.holders.find(kept.owner); h != t.holders.end()) viewedInLocked(kept.address, h->second.extent, deps);
        } else if (kept.kind != Admitted::None) {
            deps.push_back({kept, checksOf(kept, firstWord), {}, firstWord ? record.object : nullptr});
        }
    }
    // The objects its headers view that it keeps alive, and the views of
    // those headers.
    if (headers.count > 0) attachHeadersLocked(holder, headers, deps);
    if (deps.empty()) return;
    const bool checked = std::any_of(deps.begin(), deps.end(), [](const Dependency& d) { return d.checks != kRecord; });
    auto it = t.subjects.insert_or_assign(holder, SubjectState{std::move(deps), {}, Went::No, 0}).first;
    SubjectState& s = it->second;
    try {
        s.links.reserve(s.deps.size());
        for (const Dependency& d : s.deps) s.links.push_back(t.subjectsAt.emplace(linkOf(d.target.address, holder), holder));
    } catch (...) {
        unlinkLocked(t, s);
        t.subjects.erase(it);
        throw;
    }
    record.refers = checked ? Refers::Checked : Refers::Yes;
}

bool subjectLiveLocked(std::uint64_t key) noexcept {
    ObjectTables& t = tables();
    auto it = t.subjects.find(key);
    if (it == t.subjects.end()) return true;
    SubjectState& s = it->second;
    if (s.went != Went::No) return false;
    for (std::size_t i = 0; i < s.deps.size(); ++i) {
        const Went why = whyGone(s.deps[i]);
#ifdef KX_RECORDS_REFERENCE
        reference::checkStays(s.deps[i], why);
#endif
        if (why != Went::No) {
            goLocked(t, key, s, i, why);
            dropTakenFromWentLocked();
            return false;
        }
    }
    return true;
}

bool checkedAtUse(const SubjectState& s) noexcept {
    return s.went != Went::No || std::any_of(s.deps.begin(), s.deps.end(), [](const Dependency& d) {
               return (d.checks & (kLent | kOwnerLives | kElement | kFirstWord)) != 0;
           });
}

#ifdef KX_RECORDS_REFERENCE
bool subjectStaysLocked(std::uint64_t key) noexcept {
    const ObjectTables& t = tables();
    const auto it = t.subjects.find(key);
    if (it == t.subjects.end()) return true;
    return it->second.went == Went::No &&
           std::none_of(it->second.deps.begin(), it->second.deps.end(), [](const Dependency& d) {
               const Went why = whyGone(d);
               reference::checkStays(d, why);
               return why != Went::No;
           });
}
#endif

bool referrerLiveLocked(std::uint64_t holder, HolderRecord& record) noexcept {
    if (record.refers == Refers::Yes) return true;
    if (record.refers == Refers::Gone) return false;
    return subjectLiveLocked(holder);
}

bool keptByReferrerLocked(std::uint64_t address, std::uint32_t classId) noexcept {
    ObjectTables& t = tables();
    if (t.subjectsAt.empty()) return false;
    auto [first, last] = t.subjectsAt.equal_range(address);
    for (auto l = first; l != last; ++l)
        if (auto s = t.subjects.find(l->second); s != t.subjects.end())
            for (const Dependency& d : s->second.deps)
                if (d.target.kind == Admitted::Holder && d.target.address == address && d.target.id == classId) return true;
    return false;
}

void forgetReferrerLocked(std::uint64_t holder, const HolderRecord& record) noexcept {
    if (record.refers == Refers::No) return;
    ObjectTables& t = tables();
    auto it = t.subjects.find(holder);
    if (it == t.subjects.end()) return;
    unlinkLocked(t, it->second);
    const SubjectState gone = std::move(it->second);
    t.subjects.erase(it);
    keptMayBeGoneLocked(gone);
}

void objectMayBeGoneLocked(std::uint64_t address, std::uint32_t classId, std::size_t extent) noexcept {
    ObjectTables& t = tables();
    if (t.owned.count(address) != 0 || keptByReferrerLocked(address, classId)) return;
    subjectsGoLocked({Admitted::Holder, address, classId});
    dropViewsInLocked({address, address + std::max<std::size_t>(extent, 1)});
}

void subjectsGoLocked(const Admitted& gone) noexcept {
    ObjectTables& t = tables();
#ifndef KX_RECORDS_REFERENCE
    if (t.subjectsAt.empty()) return;
#endif
    // The subjects that depend on this record, and on which of their
    // dependencies each does; marked once the search is done, since a mark
    // takes a subject's entries out of the index.
    struct Going {
        std::uint64_t subject;
        std::size_t dep;
    };
    std::vector<Going> going;
    for (const std::uint64_t at : {gone.address, gone.address | kViewLinkTag, gone.address | kKeptLinkTag}) {
        auto [first, last] = t.subjectsAt.equal_range(at);
        for (auto l = first; l != last; ++l) {
            auto s = t.subjects.find(l->second);
            if (s == t.subjects.end()) continue;
            const auto& deps = s->second.deps;
            for (std::size_t i = 0; i < deps.size(); ++i)
                if (sameRecord(deps[i].target, gone)) {
                    try {
                        going.push_back({l->second, i});
                    } catch (...) {
                        // Without room for the list: marked where it is met (which takes its
                        // entries out of the index), and the search begins again.
                        goLocked(t, l->second, s->second, i, t.why == Went::No ? Went::Released : t.why);
                        return subjectsGoLocked(gone);
                    }
                    break;
                }
        }
    }
#ifdef KX_RECORDS_REFERENCE
    {
        std::vector<std::uint64_t> found;
        for (const Going& g : going) found.push_back(g.subject);
        reference::checkReferrers(gone, found);
    }
#endif
    // Another record that vouches for the same object (the object reached
    // through another owner) takes the place of the one that goes: a handle
    // of the object is still admitted, and so is the subject.
    const Borrowed* other = nullptr;
    if (gone.kind == Admitted::Borrowed && !going.empty())
        if (auto slot = t.borrowed.find(gone.address); slot != t.borrowed.end())
            for (const Borrowed& b : slot->second)
                if (b.classId == gone.id && !(b.owner == gone.owner && b.vector == gone.vector) &&
                    elementLive(b, gone.address)) {
                    other = &b;
                    break;
                }
    const Went why = t.why == Went::No ? Went::Released : t.why;
    for (const Going& g : going) {
        auto s = t.subjects.find(g.subject);
        if (s == t.subjects.end()) continue;
        if (other == nullptr) {
            goLocked(t, g.subject, s->second, g.dep, why);
            continue;
        }
        Dependency& d = s->second.deps[g.dep];
        d.target.owner = other->owner;
        d.target.vector = other->vector;
        d.checks = static_cast<std::uint8_t>((d.checks & ~(kElement | kOwnerLives)) | (other->vector != 0 ? kElement : kRecord) |
                                           (isSharedOwner(other->owner) ? kOwnerLives : kRecord));
        if (isKept(g.subject))
            keptAtUseLocked(s->second.keeper, g.subject);  // its new record may be one a use checks
        else if (isView(g.subject))
            unserveAtLocked(t, headerOf(g.subject));
        else if (d.checks & kElement)
            t.holders.find(g.subject)->second.refers = Refers::Checked;
    }
}

void dropTakenFromWentLocked() noexcept {
    ObjectTables& t = tables();
    if (t.droppingTaken || t.wentReferrers.empty()) return;
    t.droppingTaken = true;
    const Went outer = t.why;
    t.why = Went::SourceWent;  // what depended on what they lent went with them
    while (!t.wentReferrers.empty()) {
        const std::uint64_t holder = t.wentReferrers.back();
        t.wentReferrers.pop_back();
        dropOwnerLocked(holder);
        if (auto it = t.subjects.find(holder); it != t.subjects.end()) keptMayBeGoneLocked(it->second);
    }
    t.why = outer;
    t.droppingTaken = false;
}

namespace {
const char* wentText(Went why) noexcept {
    switch (why) {
        case Went::No:
        case Went::Released: return "its owner was released";
        case Went::Deleted: return "its host-side array was deleted";
        case Went::StorageWent: return "the storage that held it moved, shrank or was deleted";
        case Went::PointersChanged: return "the object it was reached through changed its pointers";
        case Went::SourceWent: return "what it was taken from went";
        case Went::ElementsMoved: return "the vector's elements moved or shrank";
        case Went::ElementGone: return "it is no longer an element of its vector";
        case Went::LenderGone: return "the object that lent it is gone";
        case Went::Replaced: return "what it pointed into was replaced";
    }
    return "";
}
}  // namespace

void refuseGoneReferrer(const Array& handle, const char* className, std::uint64_t holder) {
    refuseGone(InputName(handle), className, disguise(holder));
}

void refuseGone(const InputName& input, const char* className, std::uint64_t subject) {
    Admitted target;
    Went why = Went::Released;
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        auto it = tables().subjects.find(subject);
        if (it != tables().subjects.end() && it->second.wentDep < it->second.deps.size()) {
            target = it->second.deps[it->second.wentDep].target;
            why = it->second.went;
        }
    }
    // What it referred to: an object, or storage of an element type (an
    // element of it; or its elements, where they moved).
    const bool storage = target.kind == Admitted::Container;
    const char* whose = !storage          ? "the "
                        : target.element ? "an element of the "
                        : why == Went::ElementsMoved ? "storage of the "
                                                     : "the ";
    const char* kind = !storage ? "" : target.storage == Storage::Vector ? "vector of " : "buffer of ";
    refuse(refusal::kUnknownHandle, "%s (%s) refers to %s%s%s at 0x%llx, which is gone: %s", input.c_str(),
           className, whose, kind, target.name != nullptr ? target.name : "object",
           static_cast<unsigned long long>(target.address), wentText(why));
}

}  // namespace detail
}  // namespace kx
