// What objects kept of their calls' inputs (Policy::keeps): one entry per
// keeping object, listing each view it kept as a subject that depends on
// what held that view's bytes when it was kept, with the count of those
// that went and the few a use alone can check. A use of the object asks its
// entry once (admitKept); a keeping call adds to it, replaces or forgets
// what it holds (keepViewsIn), a copy takes it over (inheritKept), a change
// to a vector the object lent revisits it (revisitKept). Where there is no
// room for a view, the object's entry says so (an entry itself comes from
// the thread's spare ones where the heap has none): its next use is
// refused, never served over storage that may have gone.
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "Records.hpp"
#include "ReferenceHooks.hpp"
#include "ThreadFrame.hpp"
#include "kx/Errors.hpp"
#include "kx/Reasons.hpp"

namespace kx::detail {
namespace {

ObjectTables& tables() { return objectTables(); }

// Whether any object keeps views, read without the lock: written with it held.
std::atomic<bool> gKept{false};

void eraseKeptLocked(ObjectTables& t, std::uint64_t key) noexcept {
    auto it = t.subjects.find(key);
    if (it == t.subjects.end()) return;
    unlinkLocked(t, it->second);
    t.subjects.erase(it);
}

}  // namespace

void countKept(const ObjectTables& t) noexcept { gKept.store(!t.keptBy.empty(), std::memory_order_relaxed); }

// The object at `it` keeps nothing any more.
std::map<std::uint64_t, ObjectTables::KeptObject>::iterator dropKeptLocked(
    ObjectTables& t, std::map<std::uint64_t, ObjectTables::KeptObject>::iterator it) noexcept {
    for (const ObjectTables::KeptView& v : it->second.views) eraseKeptLocked(t, v.key);
    t.keptViews -= it->second.views.size();
    return t.keptBy.erase(it);
}

namespace {

// The views of `o` that `drop` selects go; the rest stay in their order.
template <typename Drop>
void dropKeptViewsLocked(ObjectTables& t, ObjectTables::KeptObject& o, Drop drop) noexcept {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < o.views.size(); ++i) {
        const ObjectTables::KeptView v = o.views[i];
        const auto st = t.subjects.find(v.key);
        if (!drop(v, st == t.subjects.end() ? nullptr : &st->second)) {
            o.views[kept++] = v;
            continue;
        }
        if (st != t.subjects.end() && st->second.went != Went::No) --o.gone;
        std::erase(o.atUse, v.key);
        eraseKeptLocked(t, v.key);
        --t.keptViews;
    }
    o.views.resize(kept);
}

// The thread's spare entries (reserveNotes): taken where the heap has no
// room for an object's entry, so that what the records could not note always
// has a record to lie on.
using KeptNode = std::map<std::uint64_t, ObjectTables::KeptObject>::node_type;
constexpr std::size_t kSpareEntries = 3;
thread_local KeptNode tSpare[kSpareEntries];

}  // namespace

void reserveNotes() {
    for (KeptNode& n : tSpare)
        if (n.empty()) {
            std::map<std::uint64_t, ObjectTables::KeptObject> made;
            made.emplace(0, ObjectTables::KeptObject{});
            n = made.extract(made.begin());
        }
}

ObjectTables::KeptObject* notesOfLocked(ObjectTables& t, std::uint64_t object, const std::weak_ptr<const void>& life) noexcept {
    auto it = t.keptBy.find(object);
    if (it != t.keptBy.end() && it->second.followsLife && it->second.life.expired()) {  // another object lies here now
        dropKeptLocked(t, it);
        it = t.keptBy.end();
    }
    if (it == t.keptBy.end()) {
        if (t.keptBy.size() >= t.sweepKeptAt) {
            // A sweep: the entries of objects whose shared life ended go, which frees their blocks.
            for (auto e = t.keptBy.begin(); e != t.keptBy.end();)
                e = e->second.followsLife && e->second.life.expired() ? dropKeptLocked(t, e) : std::next(e);
            t.sweepKeptAt = std::max<std::size_t>(64, 2 * t.keptBy.size());
        }
        try {
            it = t.keptBy.emplace(object, ObjectTables::KeptObject{}).first;
        } catch (...) {
            for (KeptNode& n : tSpare)
                if (!n.empty()) {
                    n.key() = object;
                    n.mapped() = ObjectTables::KeptObject{};
                    it = t.keptBy.insert(std::move(n)).position;
                    n = KeptNode();
                    break;
                }
            if (it == t.keptBy.end()) return nullptr;
        }
    }
    ObjectTables::KeptObject& o = it->second;
    if (!o.followsLife && !life.expired()) {
        o.life = life;
        o.followsLife = true;
    }
    return &o;
}

namespace {

// The entry at `object` holds nothing any more: it goes.
void dropIfEmptyLocked(ObjectTables& t, std::uint64_t object) noexcept {
    if (auto it = t.keptBy.find(object); it != t.keptBy.end() && it->second.empty()) t.keptBy.erase(it);
}

// The object `o` at `object` keeps a view of `s`, which depends on `dep`
// (a copy of a view that went, where `went` says why).
void keepLocked(ObjectTables& t, std::uint64_t object, ObjectTables::KeptObject& o, const Dependency& dep, Span s,
                bool replaceable, Went went = Went::No) {
    const std::uint64_t key = viewKey(kKeptBit | (t.nextKept++ & (kKeptBit - 1)));
    SubjectState state;
    state.view = s;
    state.keeper = object;
    state.deps.push_back(dep);
    state.went = went;
    auto it = t.subjects.emplace(key, std::move(state)).first;
    try {
        if (went == Went::No) it->second.links.push_back(t.subjectsAt.emplace(linkOf(dep.target.address, key), key));
        o.views.push_back({key, replaceable});
        if (went == Went::No && checkedAtUse(it->second)) o.atUse.push_back(key);
    } catch (...) {
        if (!o.views.empty() && o.views.back().key == key) o.views.pop_back();
        eraseKeptLocked(t, key);
        throw;
    }
    ++t.keptViews;
    if (went != Went::No) ++o.gone;
}
}  // namespace

void noteKeptViews(const HeaderList& headers) noexcept {
    std::vector<Span>& kept = tFrame.call.keptViews;
    const auto note = [&](Span s) {
        if (s.last > s.first) kept.push_back(s);
    };
    try {
        for (std::uint8_t i = 0; i < headers.count; ++i) note(headers.headers[i].view(headers.headers[i].at));
        for (std::uint8_t k = 0; k < headers.runCount; ++k)
            headers.runs[k].eachHeader([&](std::uint64_t at, HeaderViewFn view) { note(view(reinterpret_cast<const void*>(at))); });
    } catch (...) {
        // Without room the object keeps what was noted, and its entry says so after the call.
        tFrame.call.keptShort = true;
    }
}

void keptWentLocked(std::uint64_t keeper) noexcept {
    if (auto it = tables().keptBy.find(keeper); it != tables().keptBy.end()) ++it->second.gone;
}

void keptAtUseLocked(std::uint64_t keeper, std::uint64_t key) noexcept {
    auto it = tables().keptBy.find(keeper);
    if (it == tables().keptBy.end() || std::find(it->second.atUse.begin(), it->second.atUse.end(), key) != it->second.atUse.end())
        return;
    try {
        it->second.atUse.push_back(key);
    } catch (...) {
        // Without room its use cannot check it: it goes, and the object is refused.
        if (auto st = tables().subjects.find(key); st != tables().subjects.end() && st->second.went == Went::No) {
            st->second.went = Went::LenderGone;
            unlinkLocked(tables(), st->second);
            ++it->second.gone;
        }
    }
}

namespace {
// Spans in order of their starts, each with the furthest end of those up to
// it: whether any overlaps a span is one search.
class SpanSet {
public:
    explicit SpanSet(const std::vector<Span>& spans) {
        for (const Span& s : spans)
            if (s.last > s.first) sorted_.push_back(s);
        std::sort(sorted_.begin(), sorted_.end(), [](Span a, Span b) { return a.first < b.first; });
        reach_.reserve(sorted_.size());
        for (const Span& s : sorted_) reach_.push_back(reach_.empty() ? s.last : std::max(reach_.back(), s.last));
    }
    bool overlaps(Span s) const noexcept {
        if (s.last <= s.first) return false;
        const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), s.last,
                                         [](Span a, std::uint64_t end) { return a.first < end; });
        const std::size_t before = static_cast<std::size_t>(at - sorted_.begin());
        return before > 0 && reach_[before - 1] > s.first;
    }

private:
    std::vector<Span> sorted_;
    std::vector<std::uint64_t> reach_;
};
}  // namespace

void keepViewsIn(const void* object, std::weak_ptr<const void> life, Keeping keeping) noexcept {
    const std::vector<Span>& noted = tFrame.call.keptViews;
    const bool notedShort = tFrame.call.keptShort;
    if (object == nullptr) return;
    const auto at = reinterpret_cast<std::uint64_t>(object);
    const Kept mode = keeping.mode;
    if (noted.empty() && !notedShort && (mode == Kept::Adds || !anyKept())) return;
    const SharedState::Said said = keeping.state.said;
    std::lock_guard<RecordsMutex> lock(registryMutex());
    ObjectTables& t = tables();
    if (mode == Kept::Forgets && noted.empty() && !notedShort && t.keptBy.find(at) == t.keptBy.end()) return;
    // The object's entry (made before the call where it had none: reserveNotes) says that what
    // the call kept could not be noted until it is, in full.
    ObjectTables::KeptObject* o = notesOfLocked(t, at, life);
    if (o == nullptr) return;  // only where no spare entry was reserved before the call
    const bool wasUnnoted = o->keptUnnoted && mode != Kept::Forgets;
    o->keptUnnoted = true;
    try {
        // What OpenCV kept of what the call was given: where the object's state shares its
        // storage now (all of it, where the state is not said or not known).
        const SpanSet shared(said == SharedState::Said::Views ? keeping.state.views : std::vector<Span>());
        std::vector<Span> kept;
        for (const Span& s : noted)
            if (s.last > s.first && (said != SharedState::Said::Views || shared.overlaps(s))) kept.push_back(s);
        const SpanSet given(kept);
        if (mode == Kept::Forgets) {
            // It keeps nothing now, and its runs are emptied: nothing is left that the records could not note.
            dropKeptViewsLocked(t, *o, [](const ObjectTables::KeptView&, const SubjectState*) { return true; });
            o->runs.clear();
        } else if (mode == Kept::Replaces && said != SharedState::Said::NoRoom) {
            // What the last such call kept goes where the state no longer shares it, or
            // this call kept a view of its bytes anew (all of it, where the state is not said).
            dropKeptViewsLocked(t, *o, [&](const ObjectTables::KeptView& v, const SubjectState* st) {
                if (!v.replaceable) return false;
                return said == SharedState::Said::Nothing || st == nullptr || !shared.overlaps(st->view) ||
                       given.overlaps(st->view);
            });
        }
        for (const Span& s : kept) {
            const Holding h = holdingLocked(s);
            if (!h.found) continue;  // the call's read of the input found it held: nothing here to follow
            keepLocked(t, at, *o, h.dep, s, mode != Kept::Adds);
        }
        if (!o->views.empty() && keeping.reader != nullptr) {
            o->reader = keeping.reader;
            o->whole = keeping.whole;
        }
        o->keptUnnoted = wasUnnoted || notedShort;
        if (o->keptUnnoted) noteUnnotedLocked();
    } catch (...) {
        // Without room for what it keeps, its entry says so: its next use is refused.
        noteUnnotedLocked();
    }
    dropIfEmptyLocked(t, at);
    countKept(t);
}

void forgetKept(const void* object) noexcept {
    if (!anyKept()) return;
    std::lock_guard<RecordsMutex> lock(registryMutex());
    ObjectTables& t = tables();
    const auto at = reinterpret_cast<std::uint64_t>(object);
    if (auto it = t.keptBy.find(at); it != t.keptBy.end()) dropKeptLocked(t, it);
    countKept(t);
}

void inheritKept(const void* from, const void* to) noexcept {
    if (!anyKept() || from == to) return;
    const auto at = reinterpret_cast<std::uint64_t>(to);
    std::lock_guard<RecordsMutex> lock(registryMutex());
    ObjectTables& t = tables();
    const auto source = t.keptBy.find(reinterpret_cast<std::uint64_t>(from));
    if (source == t.keptBy.end() || (source->second.views.empty() && !source->second.keptUnnoted)) return;
    // The copy's entry (made before the copy where it has none: reserveNotes) says that what it
    // keeps could not be noted until it is.
    ObjectTables::KeptObject* o = notesOfLocked(t, at, {});
    if (o == nullptr) return;  // only where no spare entry was reserved before the copy
    o->keptUnnoted = true;
    try {
        struct Copied {
            Dependency dep;
            Span view;
            bool replaceable;
            Went went;
        };
        std::vector<Copied> copied;
        for (const ObjectTables::KeptView& v : source->second.views) {
            const auto st = t.subjects.find(v.key);
            if (st != t.subjects.end() && !st->second.deps.empty())
                copied.push_back({st->second.deps.front(), st->second.view, v.replaceable, st->second.went});
        }
        // The copy depends on what its source's views depend on; one that went went for it too.
        if (source->second.reader != nullptr) {
            o->reader = source->second.reader;
            o->whole = source->second.whole;
            o->revisit = o->revisit || source->second.revisit;
        }
        for (const Copied& c : copied) keepLocked(t, at, *o, c.dep, c.view, c.replaceable, c.went);
        // Where the records could not note what the source keeps, they cannot for the copy either.
        o->keptUnnoted = source->second.keptUnnoted;
    } catch (...) {
        // Without room for what the copy keeps, its entry says so: its next use is refused.
        noteUnnotedLocked();
    }
    dropIfEmptyLocked(t, at);
    countKept(t);
}

void revisitKeptLocked(ObjectTables& t, std::uint64_t lender) noexcept {
    // One lookup: the object's state is read again where a use would otherwise be refused
    // (admitKept), so that a change costs nothing however much the object kept.
    if (const auto it = t.keptBy.find(lender); it != t.keptBy.end() && it->second.reader != nullptr) it->second.revisit = true;
}

void revisitKept(std::uint64_t lender) noexcept {
    if (!anyKept() || lender == 0) return;
    std::lock_guard<RecordsMutex> lock(registryMutex());
    revisitKeptLocked(tables(), lender);
}

bool anyKept() noexcept { return gKept.load(std::memory_order_relaxed); }

void admitKept(std::uint64_t object, const InputName& input, const char* className) {
    std::uint64_t gone = 0;
    bool isShort = false;
    for (bool reread = false;; reread = true) {
        StateReader reader = nullptr;
        bool whole = false, revisit = false;
        {
            std::lock_guard<RecordsMutex> lock(registryMutex());
            ObjectTables& t = tables();
            auto it = t.keptBy.find(object);
            if (it != t.keptBy.end() && it->second.followsLife && it->second.life.expired()) {  // another object lies here now
                dropKeptLocked(t, it);
                countKept(t);
                it = t.keptBy.end();
            }
            if (it == t.keptBy.end()) return;
            isShort = it->second.keptUnnoted;
            {
#ifdef KX_RECORDS_REFERENCE
                // Whether a view it kept went, as a scan of every record finds.
                bool scanned = false;
                for (const auto& [key, state] : t.subjects)
                    if (isKept(key) && state.keeper == object && !subjectStaysLocked(key)) scanned = true;
#endif
                // The views only a use can check are checked now (a mark counts them); then the
                // first that went, in the order kept, names the reason.
                const std::vector<std::uint64_t> atUse = it->second.atUse;
                for (std::uint64_t key : atUse) (void)subjectLiveLocked(key);
                it = t.keptBy.find(object);
                if (it != t.keptBy.end() && it->second.gone > 0)
                    for (const ObjectTables::KeptView& v : it->second.views)
                        if (!subjectLiveLocked(v.key)) {
                            gone = v.key;
                            break;
                        }
                if (it != t.keptBy.end()) {
                    reader = it->second.reader;
                    whole = it->second.whole;
                    revisit = it->second.revisit;
                }
#ifdef KX_RECORDS_REFERENCE
                reference::checkKept(object, gone != 0, scanned);
#endif
            }
        }
        if ((gone == 0 && !isShort) || reader == nullptr || !(whole || revisit) || reread) break;
        // On the way to a refusal: what the object's state shares now.
        std::vector<Span> state;
        try {
            reader(reinterpret_cast<const void*>(object), state);
        } catch (...) {
            break;  // without room, what it kept stands
        }
        // A call since the keep may have released what it kept or given it data of its own (a
        // train, a read): an object whose state is all it holds and shares nothing now depends on
        // none of the views that went, nor on what the records could not note. (A view of an
        // element follows the element's place, so its span says nothing of what a header still
        // views: such a state that shares anything keeps all it kept.) A vector the object lent
        // changed since (its layout's runs: a header taken out of a trainer's descriptors): a view
        // that went which no header there views any more is no longer read; the headers that lie
        // there are checked where they lie.
        if (whole && std::any_of(state.begin(), state.end(), [](Span v) { return v.last > v.first; })) break;
        const SpanSet shared(state);
        std::lock_guard<RecordsMutex> lock(registryMutex());
        ObjectTables& t = tables();
        if (auto it = t.keptBy.find(object); it != t.keptBy.end()) {
            it->second.revisit = false;
            if (whole) it->second.keptUnnoted = false;
            dropKeptViewsLocked(t, it->second, [&](const ObjectTables::KeptView&, const SubjectState* st) {
                return st != nullptr && st->went != Went::No && !shared.overlaps(st->view);
            });
            if (it->second.empty()) t.keptBy.erase(it);
        }
        countKept(t);
        gone = 0;
        isShort = false;
    }
    if (gone != 0) refuseGone(input, className, gone);
    if (isShort)
        refuse(refusal::kUnknownHandle,
               "%s (%s) keeps views of its inputs that the records could not note for want of memory: what they view may "
               "be gone",
               input.c_str(), className);
}

}  // namespace kx::detail
