#include "kx/Objects.hpp"

#include <mutex>
#include <unordered_map>

#include "kx/Registry.hpp"

namespace kx {

std::set<kxCppObjKey> kxCppSharedPtrObjQDASet;
std::set<kxCppObjKey> kxCppSharedPtrConstObjQDASet;

namespace {

std::unordered_map<const void*, HolderRecord>& holders() {
    static auto* map = new std::unordered_map<const void*, HolderRecord>();  // outlives every static user
    return *map;
}

// Element 0 of field `name` of struct element 0, converted to T.
template <typename T>
T readField(const quilix::data::StructArray& s, const char* name) {
    Array value = s[0][name];
    return quilix::data::detail::castTo<T, false>(value[0]);
}

}  // namespace

HandleFields readObjectFields(const Array& handle) {
    const quilix::data::StructArray s(handle);
    return {readField<unsigned long long>(s, "address"), readField<unsigned int>(s, "classID"), 0, 0};
}

HandleFields readHolderFields(const Array& handle) {
    const quilix::data::StructArray s(handle);
    return {0, 0, readField<unsigned long long>(s, "sharedPtrAddress"), readField<unsigned int>(s, "sharedPtrClassID")};
}

HandleFields readHandle(const Array& handle) {
    HandleFields h = readObjectFields(handle);
    if (h.address == 0) return h;
    // Handles this library makes carry their holder; one that names a holder
    // must name a live one over the same object.
    try {
        h.holder = readField<unsigned long long>(quilix::data::StructArray(handle), "sharedPtrAddress");
    } catch (const quilix::Exception&) {
        return h;  // a two-field handle owns nothing
    }
    if (h.holder != 0) {
        HolderRecord rec;
        if (!detail::findHolder(h.holder, &rec) || reinterpret_cast<std::uint64_t>(rec.object) != h.address)
            refuse(refusal::kUnknownHandle);
    }
    return h;
}

Array makeHandle(const HandleFields& f) {
    quilix::data::ArrayFactory factory;
    quilix::data::StructArray s =
        factory.createStructArray({1, 1}, {"address", "classID", "sharedPtrAddress", "sharedPtrClassID"});
    s[0][0]["address"] = factory.createScalar<unsigned long long>(f.address);
    s[0][0]["classID"] = factory.createScalar<unsigned int>(f.classId);
    s[0][0]["sharedPtrAddress"] = factory.createScalar<unsigned long long>(f.holder);
    s[0][0]["sharedPtrClassID"] = factory.createScalar<unsigned int>(f.holderId);
    return s;
}

std::size_t liveHolderCount() {
    std::lock_guard<std::mutex> lock(registryMutex());
    return holders().size();
}

namespace detail {

void recordHolder(void* holder, const HolderRecord& record) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& set = record.isConst ? kxCppSharedPtrConstObjQDASet : kxCppSharedPtrObjQDASet;
    holders().emplace(holder, record);  // may throw: nothing changed yet
    try {
        const kxCppObjKey key{record.object, record.classId};
        auto [it, inserted] = set.insert(key);
        if (!inserted) {  // a stale key from an object that is gone
            set.erase(it);
            set.insert(key);
        }
    } catch (...) {
        holders().erase(holder);
        throw;
    }
}

void forgetHolder(void* holder) noexcept {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = holders().find(holder);
    if (it == holders().end()) return;
    auto& set = it->second.isConst ? kxCppSharedPtrConstObjQDASet : kxCppSharedPtrObjQDASet;
    set.erase(kxCppObjKey{it->second.object, 0});
    holders().erase(it);
}

bool findHolder(std::uint64_t holder, HolderRecord* out) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = holders().find(reinterpret_cast<const void*>(holder));
    if (it == holders().end()) return false;
    *out = it->second;
    return true;
}

void (*takeHolder(std::uint64_t holder))(void*) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = holders().find(reinterpret_cast<const void*>(holder));
    if (it == holders().end()) refuse(refusal::kUnknownHandle);
    const kxCppObjKey key{it->second.object, 0};
    if (kxCppSharedPtrObjQDASet.erase(key) == 0) kxCppSharedPtrConstObjQDASet.erase(key);
    auto destroy = it->second.destroy;
    holders().erase(it);
    return destroy;
}

void visitHolders(std::uint32_t classId, const void* context,
                  bool (*visit)(const void* context, const HolderRecord& record)) {
    std::lock_guard<std::mutex> lock(registryMutex());
    for (const auto& [holder, record] : holders())
        if (record.classId == classId && visit(context, record)) return;
}

}  // namespace detail
}  // namespace kx
