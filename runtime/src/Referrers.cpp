// The records of referrers: library objects that keep the address of another
// object or of a vector without owning it (an array proxy, an iterator, a
// matrix header over another's elements, a copied size record). A referrer
// over what has an owner keeps that owner alive (the holder share of its
// kept input); one over what has none depends on the record of its target,
// as that record was when the referrer was made: when the record goes, or a
// use finds the target no longer where the referrer points, the referrer is
// refused from then on, and what was taken from it goes; its own release
// still frees it.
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

// Whether one of the view's spans lies in `bytes`.
bool viewLiesIn(const ObjectView& view, Span bytes) noexcept {
    for (std::uint8_t i = 0; i < view.count; ++i)
        if (holds(bytes, view.spans[i])) return true;
    return false;
}

constexpr std::uint64_t kVectorKind = static_cast<std::uint64_t>(Storage::Vector);

// What a use of a referrer over `target` checks besides the record.
Stay stayOf(const Admitted& target, const ObjectView& view) noexcept {
    if (view.firstWord) return Stay::FirstWord;
    if (target.kind == Admitted::Borrowed && target.extra != 0) return Stay::Element;
    if (target.kind == Admitted::Container) {
        if (target.element) return target.extra == kVectorKind ? Stay::Element : Stay::Record;
        if (target.stillLent != nullptr) return Stay::Lent;
        if (view.conditional && target.extra == kVectorKind) return Stay::Elements;
    }
    return Stay::Record;
}

// Why a dependency's target is no longer what the referrer designates (No:
// it still is). The target's record lives, so what it names may be read.
Went stays(const Dependency& d) noexcept {
    const Admitted& t = d.target;
    switch (d.stay) {
        case Stay::Record:
            return Went::No;
        case Stay::Element: {
            // An element's record names its vector; an element of a
            // container, the container.
            const std::uint64_t element = t.bytes.first;
            const VectorRep v = vectorAt(t.kind == Admitted::Container ? t.address : undisguise(t.extra));
            const auto lo = reinterpret_cast<std::uint64_t>(v.first), hi = reinterpret_cast<std::uint64_t>(v.last);
            const std::size_t size = t.bytes.last - t.bytes.first;
            return element >= lo && element < hi && size != 0 && (element - lo) % size == 0 ? Went::No
                                                                                           : Went::ElementGone;
        }
        case Stay::Lent:
            return t.stillLent(t.address, t.extra == kVectorKind ? 0 : t.count) ? Went::No : Went::LenderGone;
        case Stay::Elements: {
            const VectorRep v = vectorAt(t.address);
            return reinterpret_cast<std::uint64_t>(v.first) == t.bytes.first &&
                           reinterpret_cast<std::uint64_t>(v.last) >= t.bytes.last
                       ? Went::No
                       : Went::ElementsMoved;
        }
        case Stay::FirstWord:
            return *static_cast<const void* const*>(d.subject) ==
                           *reinterpret_cast<const void* const*>(t.address)
                       ? Went::No
                       : Went::Replaced;
    }
    return Went::No;
}

bool sameRecord(const Admitted& t, Admitted::Kind kind, std::uint64_t address, std::uint32_t id, std::uint64_t owner,
                std::uint64_t extra) noexcept {
    if (t.kind != kind || t.address != address || t.id != id || t.extra != extra) return false;
    return kind != Admitted::Borrowed || t.owner == owner;
}
bool sameTarget(const Admitted& a, const Admitted& b) noexcept {
    return sameRecord(a, b.kind, b.address, b.id, b.owner, b.extra) && a.element == b.element;
}

void unlinkLocked(ObjectTables& t, ReferrerState& s) noexcept {
    for (const ReferrersAt::iterator& l : s.links) t.referrersAt.erase(l);
    s.links.clear();
}

// The referrer `holder` goes: its dependency `dep` went, for `why`. Its
// object is vouched for no more; what was taken from it goes once the drop
// in progress is done.
void goLocked(ObjectTables& t, std::uint64_t holder, ReferrerState& s, std::size_t dep, Went why) noexcept {
    if (s.went != Went::No) return;
    s.went = why;
    s.wentDep = dep;
    unlinkLocked(t, s);
    auto h = t.holders.find(holder);
    if (h != t.holders.end()) {
        h->second.refers = Refers::Gone;
        if (auto own = t.owned.find(reinterpret_cast<std::uint64_t>(h->second.object)); own != t.owned.end()) {
            std::erase_if(own->second, [&](const Owned& o) { return o.holder == holder; });
            if (own->second.empty()) t.owned.erase(own);
        }
    }
    try {
        t.wentReferrers.push_back(holder);
    } catch (...) {
        // Without room to defer it, what was taken from it stays until its
        // release; it is refused all the same.
    }
}

}  // namespace

void noteAdmitted(const Admitted& a) noexcept {
    CallState& call = callNow();
    if (call.depth > 0) call.admitted = a;
}

void keepAdmitted(std::uint32_t elementId, std::size_t size) {
    CallState& call = callNow();
    if (call.depth == 0) return;
    Admitted a = call.admitted;
    if (a.kind == Admitted::Borrowed && elementId != 0) {
        std::lock_guard<std::mutex> lock(registryMutex());
        const HeldElements held = elementsHoldingLocked(elementId, size, a.address);
        if (held.count > 0) {
            a.kind = Admitted::Container;
            a.bytes = {a.address, a.address + size};
            a.address = held.storage;
            a.id = elementId;
            a.owner = 0;
            a.extra = held.vector ? kVectorKind : static_cast<std::uint64_t>(Storage::Buffer);
            a.element = true;
        }
    }
    if (a.kind == Admitted::Container && a.extra == kVectorKind && !a.element && !a.bits) {
        // The storage's own check has passed: its elements may be read now
        // (a vector of bool keeps no end pointer: its elements span nothing).
        const VectorRep v = vectorAt(a.address);
        a.bytes = {reinterpret_cast<std::uint64_t>(v.first), reinterpret_cast<std::uint64_t>(v.last)};
    }
    if (a.kind == Admitted::Holder && keptOwner() == nullptr) {
        std::shared_ptr<const void> share;
        {
            std::lock_guard<std::mutex> lock(registryMutex());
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

void attachTargetsLocked(std::uint64_t holder, HolderRecord& record, const ObjectView& view) {
    ObjectTables& t = tables();
    const CallState& call = callNow();
    if (call.depth == 0) return;
    std::vector<Dependency> deps;
    const Admitted& kept = call.kept;
    if (kept.kind == Admitted::Holder) {
        // It keeps that holder's object alive (the maker took its share),
        // and refers to what that object refers to; a header made from it
        // over the kept object keeps it in turn.
        if (auto it = t.referrers.find(kept.owner); it != t.referrers.end()) deps = it->second.deps;
        if (std::none_of(deps.begin(), deps.end(), [&](const Dependency& d) { return sameTarget(d.target, kept); }))
            deps.push_back({kept, Stay::Record, nullptr});
    } else if (kept.kind != Admitted::None) {
        if (!view.conditional || viewLiesIn(view, kept.bytes))
            deps.push_back({kept, stayOf(kept, view), view.firstWord ? record.object : nullptr});
    } else if (view.conditional) {
        // A header over storage the referrers the call read refer to (the
        // maker took their shares, for the storage they keep).
        for (std::uint8_t r = 0; r < call.referrerCount; ++r)
            if (auto it = t.referrers.find(call.referrers[r]); it != t.referrers.end())
                for (Dependency d : it->second.deps)
                    if (viewLiesIn(view, d.target.bytes) &&
                        std::none_of(deps.begin(), deps.end(), [&](const Dependency& x) { return sameTarget(x.target, d.target); })) {
                        if (d.stay == Stay::Record && d.target.kind == Admitted::Container && d.target.extra == kVectorKind)
                            d.stay = Stay::Elements;
                        deps.push_back(d);
                    }
    }
    if (deps.empty()) return;
    const bool checked = std::any_of(deps.begin(), deps.end(), [](const Dependency& d) { return d.stay != Stay::Record; });
    auto it = t.referrers.insert_or_assign(holder, ReferrerState{std::move(deps), {}, Went::No, 0}).first;
    ReferrerState& s = it->second;
    try {
        s.links.reserve(s.deps.size());
        for (const Dependency& d : s.deps) s.links.push_back(t.referrersAt.emplace(d.target.address, holder));
    } catch (...) {
        unlinkLocked(t, s);
        t.referrers.erase(it);
        throw;
    }
    record.refers = checked ? Refers::Checked : Refers::Yes;
}

std::shared_ptr<const void> viewedShare(const ObjectView& view) {
    const CallState& call = callNow();
    if (call.depth == 0 || call.referrerCount == 0 || call.kept.kind != Admitted::None) return {};
    std::vector<std::shared_ptr<const void>> shares;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        ObjectTables& t = tables();
        for (std::uint8_t r = 0; r < call.referrerCount; ++r) {
            const std::uint64_t holder = call.referrers[r];
            auto it = t.referrers.find(holder);
            auto h = t.holders.find(holder);
            if (it == t.referrers.end() || h == t.holders.end()) continue;
            if (std::any_of(it->second.deps.begin(), it->second.deps.end(),
                            [&](const Dependency& d) { return viewLiesIn(view, d.target.bytes); }))
                shares.push_back(h->second.share(reinterpret_cast<const void*>(undisguise(holder))));
        }
    }
    if (shares.size() < 2) return shares.empty() ? std::shared_ptr<const void>() : std::move(shares[0]);
    return std::make_shared<const std::vector<std::shared_ptr<const void>>>(std::move(shares));
}

bool referrerLiveLocked(std::uint64_t holder, HolderRecord& record) noexcept {
    if (record.refers == Refers::Yes) return true;
    if (record.refers == Refers::Gone) return false;
    ObjectTables& t = tables();
    auto it = t.referrers.find(holder);
    if (it == t.referrers.end()) return true;
    ReferrerState& s = it->second;
    for (std::size_t i = 0; i < s.deps.size(); ++i)
        if (const Went why = stays(s.deps[i]); why != Went::No) {
            goLocked(t, holder, s, i, why);
            settleReferrersLocked();
            return false;
        }
    return true;
}

bool keptByReferrerLocked(std::uint64_t address, std::uint32_t classId) noexcept {
    ObjectTables& t = tables();
    if (t.referrersAt.empty()) return false;
    auto [first, last] = t.referrersAt.equal_range(address);
    for (auto l = first; l != last; ++l)
        if (auto s = t.referrers.find(l->second); s != t.referrers.end())
            for (const Dependency& d : s->second.deps)
                if (d.target.kind == Admitted::Holder && d.target.address == address && d.target.id == classId) return true;
    return false;
}

void forgetReferrerLocked(std::uint64_t holder, const HolderRecord& record) noexcept {
    if (record.refers == Refers::No) return;
    ObjectTables& t = tables();
    auto it = t.referrers.find(holder);
    if (it == t.referrers.end()) return;
    unlinkLocked(t, it->second);
    t.referrers.erase(it);
}

void referrersGoLocked(Admitted::Kind kind, std::uint64_t address, std::uint32_t id, std::uint64_t owner,
                       std::uint64_t extra) noexcept {
    ObjectTables& t = tables();
#ifndef KX_RECORDS_REFERENCE
    if (t.referrersAt.empty()) return;
#endif
    // The referrers that depend on this record, and on which of its
    // dependencies each does; marked once the search is done, since a mark
    // takes a referrer's entries out of the index.
    struct Going {
        std::uint64_t holder;
        std::size_t dep;
    };
    std::vector<Going> going;
    auto [first, last] = t.referrersAt.equal_range(address);
    for (auto l = first; l != last; ++l) {
        auto s = t.referrers.find(l->second);
        if (s == t.referrers.end()) continue;
        const auto& deps = s->second.deps;
        for (std::size_t i = 0; i < deps.size(); ++i)
            if (sameRecord(deps[i].target, kind, address, id, owner, extra)) {
                try {
                    going.push_back({l->second, i});
                } catch (...) {
                    // Without room for the list: marked where it is met (which takes its
                    // entries out of the index), and the search begins again.
                    goLocked(t, l->second, s->second, i, t.why == Went::No ? Went::Released : t.why);
                    return referrersGoLocked(kind, address, id, owner, extra);
                }
                break;
            }
    }
#ifdef KX_RECORDS_REFERENCE
    {
        std::vector<std::uint64_t> found;
        for (const Going& g : going) found.push_back(g.holder);
        reference::checkReferrers(kind, address, id, owner, extra, found);
    }
#endif
    // Another record that vouches for the same object (the object reached
    // through another owner) takes the place of the one that goes: a handle
    // of the object is still admitted, and so is the referrer.
    const Borrowed* other = nullptr;
    if (kind == Admitted::Borrowed && !going.empty())
        if (auto slot = t.borrowed.find(address); slot != t.borrowed.end())
            for (const Borrowed& b : slot->second)
                if (b.classId == id && !(b.owner == owner && b.vector == extra) && elementLive(b, address)) {
                    other = &b;
                    break;
                }
    const Went why = t.why == Went::No ? Went::Released : t.why;
    for (const Going& g : going) {
        auto s = t.referrers.find(g.holder);
        if (s == t.referrers.end()) continue;
        if (other == nullptr) {
            goLocked(t, g.holder, s->second, g.dep, why);
            continue;
        }
        Dependency& d = s->second.deps[g.dep];
        d.target.owner = other->owner;
        d.target.extra = other->vector;
        if (d.stay == Stay::Record || d.stay == Stay::Element) d.stay = other->vector != 0 ? Stay::Element : Stay::Record;
        if (d.stay == Stay::Element) t.holders.find(g.holder)->second.refers = Refers::Checked;
    }
}

void settleReferrersLocked() noexcept {
    ObjectTables& t = tables();
    if (t.settling || t.wentReferrers.empty()) return;
    t.settling = true;
    const Went outer = t.why;
    t.why = Went::SourceWent;  // what depended on what they lent went with them
    while (!t.wentReferrers.empty()) {
        const std::uint64_t holder = t.wentReferrers.back();
        t.wentReferrers.pop_back();
        dropOwnerLocked(holder);
    }
    t.why = outer;
    t.settling = false;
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
    Admitted target;
    Went why = Went::Released;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = tables().referrers.find(disguise(holder));
        if (it != tables().referrers.end() && it->second.wentDep < it->second.deps.size()) {
            target = it->second.deps[it->second.wentDep].target;
            why = it->second.went;
        }
    }
    const auto at = static_cast<unsigned long long>(target.address);
    const char* name = target.name != nullptr ? target.name : "object";
    if (target.kind != Admitted::Container)
        refuse(refusal::kUnknownHandle, "%s (%s) refers to the %s at 0x%llx, which is gone: %s", InputName(handle).c_str(),
               className, name, at, wentText(why));
    const char* storage = target.extra == kVectorKind ? "vector" : "buffer";
    if (target.element)
        refuse(refusal::kUnknownHandle, "%s (%s) refers to an element of the %s of %s at 0x%llx, which is gone: %s",
               InputName(handle).c_str(), className, storage, name, at, wentText(why));
    if (why == Went::ElementsMoved)
        refuse(refusal::kUnknownHandle, "%s (%s) refers to storage of the %s of %s at 0x%llx, which is gone: %s",
               InputName(handle).c_str(), className, storage, name, at, wentText(why));
    refuse(refusal::kUnknownHandle, "%s (%s) refers to the %s of %s at 0x%llx, which is gone: %s",
           InputName(handle).c_str(), className, storage, name, at, wentText(why));
}

}  // namespace detail
}  // namespace kx
