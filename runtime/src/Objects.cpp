#include "kx/Objects.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Fields.hpp"
#include "kx/Registry.hpp"

namespace kx {
using detail::readField;

std::set<kxCppObjKey> kxCppSharedPtrObjQDASet;
std::set<kxCppObjKey> kxCppSharedPtrConstObjQDASet;

namespace {

// ---- records --------------------------------------------------------------------

// An object as a handle names it: its address and the class identifier the
// handle carries.
struct ObjectKey {
    std::uint64_t address;
    std::uint32_t classId;
    bool operator==(const ObjectKey&) const = default;
};
struct ObjectKeyHash {
    std::size_t operator()(const ObjectKey& k) const noexcept {
        return std::hash<std::uint64_t>()(k.address * 31u + k.classId);
    }
};

// One borrowed record of an object.
struct Borrowed {
    // Disguised (see disguise()):
    std::uint64_t owner;   // holder or host-owned storage it depends on; 0: none
    std::uint64_t via;     // the object (or container) it was taken from
    std::uint64_t vector;  // for an element of a vector: that vector, checked at each read
    std::uint64_t serial;  // the call that made it (or made it again)
    std::size_t extent;    // bytes of the object
    bool isConst;
};

struct Tables {
    // Holders by their disguised address.
    std::unordered_map<std::uint64_t, HolderRecord> holders;
    // Objects of live holders, by class, with the (disguised) holders that own them.
    std::unordered_map<ObjectKey, std::vector<std::uint64_t>, ObjectKeyHash> owned;
    // Borrowed records by object; one per owner.
    std::unordered_map<ObjectKey, std::vector<Borrowed>, ObjectKeyHash> borrowed;
    // The objects whose records depend on each owner.
    std::unordered_map<std::uint64_t, std::vector<ObjectKey>> byOwner;
    std::size_t borrowedCount = 0;
};

Tables& tables() {
    static auto* t = new Tables();  // outlives every static user
    return *t;
}

// Numbers calls, so that an invalidation can keep the records its own call made.
std::atomic<std::uint64_t> gSerial{1};

// What the running passthrough has read: the owner and object of the first
// object (or container) it read decide what its borrowed handles depend on.
struct CallState {
    int depth = 0;
    bool noted = false;
    std::uint64_t owner = 0;
    std::uint64_t via = 0;
    bool viaVector = false;
    std::uint64_t start = 0;
};
thread_local CallState tCall;

void note(std::uint64_t owner, std::uint64_t via, bool viaVector) noexcept {
    if (tCall.depth == 0 || tCall.noted) return;
    tCall.noted = true;
    tCall.owner = owner;
    tCall.via = via;
    tCall.viaVector = viaVector;
}

// Layout of a std::vector of any element type: first, last, end of storage.
struct VectorRep {
    const char* first;
    const char* last;
    const char* capacity;
};

// Whether a record still names an element of its vector: the vector may have
// moved or dropped its elements since.
bool elementLive(const Borrowed& b, std::uint64_t address) noexcept {
    if (b.vector == 0) return true;
    VectorRep rep;
    static_assert(sizeof(rep) == sizeof(std::vector<char>));
    std::memcpy(&rep, reinterpret_cast<const void*>(detail::undisguise(b.vector)), sizeof rep);
    const auto lo = reinterpret_cast<std::uint64_t>(rep.first), hi = reinterpret_cast<std::uint64_t>(rep.last);
    return address >= lo && address < hi && b.extent != 0 && (address - lo) % b.extent == 0;
}

void removeFromOwner(Tables& t, std::uint64_t owner, const ObjectKey& key) {
    auto it = t.byOwner.find(owner);
    if (it == t.byOwner.end()) return;
    auto& keys = it->second;
    auto k = std::find(keys.begin(), keys.end(), key);
    if (k != keys.end()) keys.erase(k);
    if (keys.empty()) t.byOwner.erase(it);
}

// Drops every borrowed record that depends on `owner` (lock held).
void dropBorrowedOfLocked(Tables& t, std::uint64_t owner) {
    auto it = t.byOwner.find(owner);
    if (it == t.byOwner.end()) return;
    for (const ObjectKey& key : it->second) {
        auto slot = t.borrowed.find(key);
        if (slot == t.borrowed.end()) continue;
        auto& entries = slot->second;
        const auto before = entries.size();
        std::erase_if(entries, [&](const Borrowed& b) { return b.owner == owner; });
        t.borrowedCount -= before - entries.size();
        if (entries.empty()) t.borrowed.erase(slot);
    }
    t.byOwner.erase(it);
}

struct Span {
    std::uint64_t first;
    std::uint64_t last;  // one past
    bool holds(std::uint64_t a) const noexcept { return a >= first && a < last; }
};

// Drops the records `initial` selects, then every record taken from a dropped
// one, borrowed objects and lent containers alike (lock held).
template <typename Initial>
void dropCascade(Initial initial) noexcept {
    Tables& t = tables();
    const std::uint64_t start = tCall.depth > 0 ? tCall.start : gSerial.load();
    std::vector<Span> dropped;
    auto sweep = [&](auto select) {
        bool any = false;
        for (auto slot = t.borrowed.begin(); slot != t.borrowed.end();) {
            auto& entries = slot->second;
            for (std::size_t i = 0; i < entries.size();) {
                const Borrowed& b = entries[i];
                if (b.serial < start && select(slot->first.address, detail::undisguise(b.via))) {
                    dropped.push_back({slot->first.address, slot->first.address + std::max<std::size_t>(b.extent, 1)});
                    removeFromOwner(t, b.owner, slot->first);
                    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
                    --t.borrowedCount;
                    any = true;
                } else {
                    ++i;
                }
            }
            slot = entries.empty() ? t.borrowed.erase(slot) : std::next(slot);
        }
        struct Ctx {
            decltype(select)* choose;
            std::vector<Span>* dropped;
        } ctx{&select, &dropped};
        any |= detail::dropLentLocked(
            start, &ctx,
            [](const void* c, std::uint64_t address, std::uint64_t via) {
                return (*static_cast<const Ctx*>(c)->choose)(address, via);
            },
            [](const void* c, std::uint64_t address, std::size_t extent) {
                static_cast<const Ctx*>(c)->dropped->push_back({address, address + std::max<std::size_t>(extent, 1)});
            });
        return any;
    };
    if (!sweep(initial)) return;
    // Records taken from a dropped object go with it.
    for (std::size_t done = 0; done < dropped.size();) {
        const std::vector<Span> level(dropped.begin() + static_cast<std::ptrdiff_t>(done), dropped.end());
        done = dropped.size();
        sweep([&](std::uint64_t, std::uint64_t via) {
            for (const Span& s : level)
                if (s.holds(via)) return true;
            return false;
        });
    }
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

std::size_t liveHolderCount() {
    std::lock_guard<std::mutex> lock(registryMutex());
    return tables().holders.size();
}

std::size_t liveBorrowedCount() {
    std::lock_guard<std::mutex> lock(registryMutex());
    return tables().borrowedCount;
}

namespace detail {

void beginCall() noexcept {
    if (tCall.depth++ > 0) return;
    tCall.noted = false;
    tCall.owner = tCall.via = 0;
    tCall.viaVector = false;
    tCall.start = gSerial.fetch_add(1) + 1;
}

void endCall() noexcept {
    if (tCall.depth > 0) --tCall.depth;
}

void noteOwner(std::uint64_t owner, std::uint64_t via, bool viaVector) noexcept { note(owner, via, viaVector); }

CallOwner callOwner() noexcept {
    CallOwner c;
    c.known = tCall.depth > 0 && tCall.noted;
    if (c.known) {
        c.owner = tCall.owner;
        c.via = tCall.via;
    }
    c.serial = tCall.depth > 0 ? tCall.start : gSerial.load();
    return c;
}

void admitObject(const HandleFields& h, const Array& handle, bool checkAddress) {
    Tables& t = tables();
    if (h.holder != 0) {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = t.holders.find(disguise(h.holder));
        if (it == t.holders.end() || reinterpret_cast<std::uint64_t>(it->second.object) != h.address ||
            (checkAddress && it->second.classId != h.classId))
            refuse(refusal::kUnknownHandle);
        note(disguise(h.holder), disguise(h.address), false);
        return;
    }
    if (!checkAddress) return;
    bool onlyConst = false;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        const ObjectKey key{h.address, h.classId};
        auto slot = t.borrowed.find(key);
        if (slot != t.borrowed.end()) {
            const Borrowed* found = nullptr;
            for (const Borrowed& b : slot->second)
                if (elementLive(b, h.address) && (found == nullptr || (found->isConst && !b.isConst))) found = &b;
            if (found != nullptr) {
                note(found->owner, disguise(h.address), false);
                if (!found->isConst) return;
                onlyConst = true;
            }
        }
        if (!onlyConst) {
            auto own = t.owned.find(key);
            if (own == t.owned.end() || own->second.empty()) refuse(refusal::kUnknownHandle);
            note(own->second.front(), disguise(h.address), false);
            return;
        }
    }
    // A const object: the handle must not claim it is writable.
    std::uint32_t holderId = 0;
    try {
        holderId = readField<unsigned int>(quilix::data::StructArray(handle), "sharedPtrClassID");
    } catch (const quilix::Exception&) {
        return;  // a two-field handle says nothing of constness
    }
    if (holderId != h.classId + 2) refuse(refusal::kUnknownHandle);
}

void recordBorrowed(const void* address, std::uint32_t classId, bool isConst, std::size_t extent) {
    Tables& t = tables();
    const ObjectKey key{reinterpret_cast<std::uint64_t>(address), classId};
    const bool inCall = tCall.depth > 0 && tCall.noted;
    const std::uint64_t owner = inCall ? tCall.owner : 0;
    const std::uint64_t via = inCall ? tCall.via : 0;
    const std::uint64_t vector = inCall && tCall.viaVector ? tCall.via : 0;
    const std::uint64_t serial = tCall.depth > 0 ? tCall.start : gSerial.load();
    std::lock_guard<std::mutex> lock(registryMutex());
    if (auto own = t.owned.find(key); own != t.owned.end() && !own->second.empty()) return;  // its holder admits it
    auto& entries = t.borrowed[key];
    for (Borrowed& b : entries)
        if (b.owner == owner && b.vector == vector) {  // the same record again
            b.isConst = b.isConst && isConst;
            b.via = via;
            b.extent = extent;
            b.serial = std::max(b.serial, serial);
            return;
        }
    try {
        entries.push_back({owner, via, vector, serial, extent, isConst});
        try {
            t.byOwner[owner].push_back(key);
        } catch (...) {
            entries.pop_back();
            throw;
        }
    } catch (...) {
        if (entries.empty()) t.borrowed.erase(key);
        throw;
    }
    ++t.borrowedCount;
}

void dropOwnerLocked(std::uint64_t owner) {
    if (owner == 0) return;
    dropBorrowedOfLocked(tables(), owner);
    dropLentOfOwnerLocked(owner);
}

void invalidateOutside(const void* object, std::size_t extent) noexcept {
    const Span self{reinterpret_cast<std::uint64_t>(object), reinterpret_cast<std::uint64_t>(object) + extent};
    std::lock_guard<std::mutex> lock(registryMutex());
    if (tables().borrowedCount == 0 && !anyLentLocked()) return;
    dropCascade([&](std::uint64_t address, std::uint64_t via) { return self.holds(via) && !self.holds(address); });
}

void invalidateRange(const void* first, std::size_t bytes) noexcept {
    if (bytes == 0) return;
    const Span gone{reinterpret_cast<std::uint64_t>(first), reinterpret_cast<std::uint64_t>(first) + bytes};
    std::lock_guard<std::mutex> lock(registryMutex());
    if (tables().borrowedCount == 0 && !anyLentLocked()) return;
    dropCascade([&](std::uint64_t address, std::uint64_t via) { return gone.holds(address) || gone.holds(via); });
}

void recordHolder(void* holder, const HolderRecord& record) {
    std::lock_guard<std::mutex> lock(registryMutex());
    Tables& t = tables();
    auto& set = record.isConst ? kxCppSharedPtrConstObjQDASet : kxCppSharedPtrObjQDASet;
    const std::uint64_t hidden = disguise(reinterpret_cast<std::uint64_t>(holder));
    t.holders.emplace(hidden, record);  // may throw: nothing changed yet
    const ObjectKey key{reinterpret_cast<std::uint64_t>(record.object), record.classId};
    try {
        t.owned[key].push_back(hidden);
        try {
            const kxCppObjKey objKey{record.object, record.classId};
            auto [it, inserted] = set.insert(objKey);
            if (!inserted) {  // a stale key from an object that is gone
                set.erase(it);
                set.insert(objKey);
            }
        } catch (...) {
            auto& hs = t.owned[key];
            std::erase(hs, hidden);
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
    Tables& t = tables();
    const std::uint64_t holder = it->first;  // disguised
    const kxCppObjKey key{it->second.object, 0};
    if (kxCppSharedPtrObjQDASet.erase(key) == 0) kxCppSharedPtrConstObjQDASet.erase(key);
    const ObjectKey okey{reinterpret_cast<std::uint64_t>(it->second.object), it->second.classId};
    if (auto own = t.owned.find(okey); own != t.owned.end()) {
        std::erase(own->second, holder);
        if (own->second.empty()) t.owned.erase(own);
    }
    auto destroy = it->second.destroy;
    t.holders.erase(it);
    dropOwnerLocked(holder);
    return destroy;
}
}  // namespace

void forgetHolder(void* holder) noexcept {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = tables().holders.find(disguise(reinterpret_cast<std::uint64_t>(holder)));
    if (it == tables().holders.end()) return;
    (void)eraseHolderLocked(it);
}

bool findHolder(std::uint64_t holder, HolderRecord* out) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = tables().holders.find(disguise(holder));
    if (it == tables().holders.end()) return false;
    *out = it->second;
    return true;
}

void (*takeHolder(std::uint64_t holder))(void*) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = tables().holders.find(disguise(holder));
    if (it == tables().holders.end()) refuse(refusal::kUnknownHandle);
    return eraseHolderLocked(it);
}

void visitHolders(std::uint32_t classId, const void* context,
                  bool (*visit)(const void* context, const HolderRecord& record)) {
    std::lock_guard<std::mutex> lock(registryMutex());
    for (const auto& [holder, record] : tables().holders)
        if (record.classId == classId && visit(context, record)) return;
}

}  // namespace detail
}  // namespace kx
