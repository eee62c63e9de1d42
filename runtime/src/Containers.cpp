#include "kx/Containers.hpp"

#include <map>
#include <mutex>
#include <unordered_map>

#include "Fields.hpp"
#include "kx/Registry.hpp"

namespace kx {
using detail::readField;
using detail::disguise;
using detail::undisguise;
namespace {

// Records by disguised address (disguise()); one address may carry records
// of several kinds or element types (a member array at the start of another
// member, say). Owners and objects in the records are disguised too.
std::multimap<std::uint64_t, ContainerRecord>& records() {
    static auto* map = new std::multimap<std::uint64_t, ContainerRecord>();
    return *map;
}


// Lent records per owner, so that a release finds quickly whether it has any.
std::unordered_map<std::uint64_t, std::size_t>& lentOwners() {
    static auto* map = new std::unordered_map<std::uint64_t, std::size_t>();
    return *map;
}
std::size_t gLentCount = 0;

void countLent(const ContainerRecord& r, bool add) {
    if (r.owned) return;
    if (add) {
        ++lentOwners()[r.owner];
        ++gLentCount;
        return;
    }
    auto it = lentOwners().find(r.owner);
    if (it != lentOwners().end() && --it->second == 0) lentOwners().erase(it);
    --gLentCount;
}

// Records storage; an earlier record of the same kind and element type at
// that address is replaced (the storage behind it is gone), unless it is of
// storage the host owns and `keepOwned` is set.
void storeRecord(const void* address, const ContainerRecord& record, bool keepOwned) {
    std::lock_guard<std::mutex> lock(registryMutex());
    const auto key = disguise(reinterpret_cast<std::uint64_t>(address));
    auto [first, last] = records().equal_range(key);
    for (auto it = first; it != last; ++it)
        if (it->second.kind == record.kind && it->second.elementId == record.elementId) {
            if (!(keepOwned && it->second.owned)) {
                countLent(it->second, false);
                it->second = record;
                countLent(it->second, true);
            }
            return;
        }
    records().emplace(key, record);
    countLent(record, true);
}

void eraseRecord(std::multimap<std::uint64_t, ContainerRecord>::iterator it) {
    countLent(it->second, false);
    records().erase(it);
}

}  // namespace

namespace detail {

void recordContainer(const void* address, const ContainerRecord& r) { storeRecord(address, r, false); }

void forgetContainer(const void* address, Storage kind, std::uint32_t elementId) noexcept {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto [first, last] = records().equal_range(disguise(reinterpret_cast<std::uint64_t>(address)));
    for (auto it = first; it != last; ++it)
        if (it->second.kind == kind && it->second.elementId == elementId) {
            eraseRecord(it);
            return;
        }
}

void recordLentContainer(const void* address, const ContainerRecord& r) {
    ContainerRecord lent = r;
    const CallOwner c = callOwner();
    lent.owner = c.owner;
    lent.via = c.via;
    lent.serial = c.serial;
    storeRecord(address, lent, true);
}

void dropLentOfOwnerLocked(std::uint64_t owner) {
    if (owner == 0 || lentOwners().find(owner) == lentOwners().end()) return;
    for (auto it = records().begin(); it != records().end();) {
        auto next = std::next(it);
        if (!it->second.owned && it->second.owner == owner) eraseRecord(it);
        it = next;
    }
}

bool anyLentLocked() noexcept { return gLentCount > 0; }

bool dropLentLocked(std::uint64_t serial, const void* context,
                    bool (*select)(const void* context, std::uint64_t address, std::uint64_t via),
                    void (*dropped)(const void* context, std::uint64_t address, std::size_t extent)) {
    if (gLentCount == 0) return false;
    bool any = false;
    for (auto it = records().begin(); it != records().end();) {
        auto next = std::next(it);
        const ContainerRecord& r = it->second;
        if (!r.owned && r.serial < serial && select(context, undisguise(it->first), undisguise(r.via))) {
            dropped(context, undisguise(it->first), r.extent);
            eraseRecord(it);
            any = true;
        }
        it = next;
    }
    return any;
}

void visitContainers(std::uint32_t elementId, const void* context,
                     bool (*visit)(const void* context, std::uint64_t address, const ContainerRecord& record)) {
    std::lock_guard<std::mutex> lock(registryMutex());
    for (const auto& [address, record] : records())
        if (record.elementId == elementId && (record.owned || !ownerGoneLocked(record.owner)) &&
            visit(context, undisguise(address), record))
            return;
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
    ContainerRecord other;
    bool anyOther = false;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto [first, last] = records().equal_range(disguise(address));
        for (auto it = first; it != last; ++it) {
            if (it->second.kind == kind && it->second.elementId == elementId) return use(it);
            other = it->second;
            anyOther = true;
        }
    }
    refuseUnrecorded(anyOther ? &other : nullptr, address, kind, input, elementName);
}
}  // namespace

ContainerRecord findContainer(std::uint64_t address, Storage kind, std::uint32_t elementId, const InputName& input,
                              const char* elementName) {
    elementName = elementsNamed(elementName);
    return useRecord(address, kind, elementId, input, elementName, [&](auto it) {
        // Storage of an object that is gone.
        if (!it->second.owned && ownerGoneLocked(it->second.owner)) {
            dropOwnerLocked(it->second.owner);
            refuse(refusal::kUnknownHandle, "%s designates a %s of %s at 0x%llx, whose object is gone", input.c_str(),
                   kindName(kind), elementName, static_cast<unsigned long long>(address));
        }
        // Objects taken from this storage depend on what it depends on.
        noteOwner(it->second.owned ? disguise(address) : it->second.owner, disguise(address), kind == Storage::Vector);
        return it->second;
    });
}

ContainerRecord takeOwnedContainer(std::uint64_t address, Storage kind, std::uint32_t elementId,
                                   const InputName& input, const char* elementName) {
    elementName = elementsNamed(elementName);
    return useRecord(address, kind, elementId, input, elementName, [&](auto it) {
        if (!it->second.owned)  // a library object's storage
            refuse(refusal::kContainerMismatch,
                   "%s designates a %s of %s at 0x%llx that a library object lends, which delete does not free",
                   input.c_str(), kindName(kind), elementName, static_cast<unsigned long long>(address));
        ContainerRecord r = it->second;
        eraseRecord(it);
        dropOwnerLocked(disguise(address));  // handles and containers taken from its elements go with it
        return r;
    });
}

}  // namespace detail

std::size_t liveContainerCount() {
    std::lock_guard<std::mutex> lock(registryMutex());
    return records().size();
}

ContainerFields readContainerFields(const StructArray& s) {
    ContainerFields f;
    f.addressType = readField<unsigned long long>(s, "addressType");
    f.address = readField<unsigned long long>(s, "address");
    return f;
}


void checkContainerId(const StructArray& s, std::uint32_t expected, const InputName& input, const char* elementName) {
    if (!activePolicy().readContainerId) return;
    const unsigned int given = readField<unsigned int>(s, "classID");
    if (given != expected)
        refuseForeignContainer("%s has classID %u where a container of %s has %u", input.c_str(), given, elementName,
                               expected);
}

std::uint64_t readContainerAddressType(const StructArray& s) { return readField<unsigned long long>(s, "addressType"); }
std::uint64_t readContainerAddress(const StructArray& s) { return readField<unsigned long long>(s, "address"); }

std::vector<std::size_t> readContainerDimensions(const StructArray& s) {
    const TypedArray<long long> dims = quilix::data::detail::castTo<TypedArray<long long>, false>(s[0]["dimensions"]);
    std::vector<std::size_t> out;
    out.reserve(dims.getNumberOfElements());
    for (auto it = dims.begin(), end = dims.end(); it != end; ++it) out.push_back(static_cast<std::size_t>(*it));
    return out;
}

TypedArray<long long> makeDimensions(const std::vector<std::size_t>& extents) {
    quilix::data::ArrayFactory f;
    return f.createFilledArray<long long>({1, extents.size()}, [&](long long* out) {
        for (std::size_t e : extents) *out++ = static_cast<long long>(e);
    });
}

}  // namespace kx
