// What the host-side arrays of every element type share: creation by size,
// release, refresh, and the vector that a container designates.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "kx/Containers.hpp"
#include "kx/Frame.hpp"

namespace kx::hostarrays {

// The storage of the vector a container designates, for the operations
// that change its length; a buffer and storage lent for reading only are
// refused.
template <typename T>
ContainerStorage<T> vectorStorageOf(const Array& container) {
    const InputName input(container);
    const StructArray s(container);
    const ContainerFields f = readContainerFields(s);
    checkContainerId<T>(s, input);
    if (f.addressType != 0)
        refuse(refusal::kContainerMismatch, "%s is a buffer container, whose length is fixed, where a vector of %s is needed",
               input.c_str(), ContainerId<T>::name);
    const ContainerStorage<T> storage = ContainerStorage<T>::resolve(f, input);
    storage.checkWritable();
    return storage;
}
template <typename T>
std::vector<T>& vectorOf(const Array& container) {
    return *vectorStorageOf<T>(container).vector;
}

// Refuses an index (the value of input `indexInput`) past the elements of a
// container's storage.
template <typename T>
void requireIndex(const ContainerStorage<T>& s, unsigned long long index, const InputName& indexInput) {
    if (index >= s.count)
        refuse(refusal::kIndexOutOfRange, "index %llu (%s) is past the end of the %s of %zu elements in %s", index,
               indexInput.c_str(), kindName(s.kind), s.count, s.input.c_str());
}

// Refuses an empty vector (`input`) where its last element is needed.
template <typename T>
void requireLast(const std::vector<T>& v, const InputName& input) {
    if (v.empty()) refuse(refusal::kEmptyArray, "%s is an empty vector, which has no last element", input.c_str());
}

// "delete": releases host-owned storage, once, with its recorded count; an
// address of 0 releases nothing.
template <typename T>
void deleteStorage(Call& c) {
    if (!fixedInputs(c, 1)) return;
    const StructArray s(c.input(0));
    const ContainerFields f = readContainerFields(s);
    if (f.address == 0) return;
    const InputName input(c.input(0));
    checkContainerId<T>(s, input);
    const Storage kind = f.addressType == 0 ? Storage::Vector : Storage::Buffer;
    const ContainerRecord r = detail::takeOwnedContainer(f.address, kind, ContainerId<T>::value, input, ContainerId<T>::name);
    // What was taken from its elements goes with them, whatever it depends on.
    if constexpr (!std::is_same_v<T, bool>) {
        if (kind == Storage::Vector) {
            const auto& v = *reinterpret_cast<const std::vector<T>*>(f.address);
            detail::invalidateRange(v.data(), v.size() * sizeof(T));
        } else {
            detail::invalidateRange(reinterpret_cast<const void*>(f.address), r.count * sizeof(T));
        }
    }
    r.destroy(reinterpret_cast<void*>(f.address), r.count);
}

template <typename T>
void destroyBuffer(void* block, std::size_t count) {
    T* elements = static_cast<T*>(block);
    for (std::size_t i = 0; i < count; ++i) elements[i].~T();
    ::operator delete[](block);
}

// A buffer of `count` value-initialised elements in one block, handed to the
// host as a container with `dims` as its "dimensions".
template <typename T>
Array handOverBuffer(std::size_t count, TypedArray<long long>& dims) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* block = ::operator new[](count * sizeof(T));
    T* elements = static_cast<T*>(block);
    std::size_t built = 0;
    try {
        for (; built < count; ++built) ::new (static_cast<void*>(elements + built)) T();
    } catch (...) {
        destroyBuffer<T>(block, built);
        throw;
    }
    detail::recordContainer(block, {.elementId = ContainerId<T>::value,
                                    .kind = Storage::Buffer,
                                    .owned = true,
                                    .count = count,
                                    .elementSize = sizeof(T),
                                    .destroy = &destroyBuffer<T>,
                                    .elementName = ContainerId<T>::name});
    try {
        return kxCppCreateContainer<T>(nullptr, elements, dims);
    } catch (...) {
        detail::forgetContainer(block, Storage::Buffer, ContainerId<T>::value);
        destroyBuffer<T>(block, count);
        throw;
    }
}

// "createBySize": input 0 the sizes (int64). No or one column: a vector of
// that many value-initialised elements; more: a buffer of their product. The
// sizes array itself becomes the container's "dimensions".
template <typename T>
void createBySize(Call& c) {
    if (!fixedInputs(c, 1)) return;
    TypedArray<long long> sizes(c.input(0));
    const auto dims = sizes.getDimensions();
    const std::size_t k = dims.size() > 1 ? dims[1] : 1;
    if (k <= 1) {
        std::size_t n = 0;
        if (k == 1) n = static_cast<std::size_t>(static_cast<long long>(std::as_const(sizes)[0]));
        c.push(kxCppHandOverVector<T>(std::make_unique<std::vector<T>>(n), &sizes));
        return;
    }
    // Negative sizes or a product beyond size_t describe no buffer: nothing
    // is built whose "dimensions" would differ from what it holds. The
    // policy reports them as an allocation failure or refuses them.
    const bool asAllocationFailure = c.policy().badSizesFailAllocation;
    std::vector<std::size_t> extents;
    for (auto it = std::as_const(sizes).begin(), end = std::as_const(sizes).end(); it != end; ++it) {
        const long long size = *it;
        if (size < 0) {
            if (asAllocationFailure) throw std::bad_array_new_length();
            refuse(refusal::kInvalidSize, "%s's size %lld (entry %zu) is negative", InputName(c.input(0)).c_str(), size,
                   extents.size());
        }
        extents.push_back(static_cast<std::size_t>(size));
    }
    std::size_t count = 0;
    if (!checkedProduct(extents, &count)) {
        if (asAllocationFailure) throw std::bad_array_new_length();
        refuse(refusal::kInvalidSize, "%s's sizes %s multiply past the address range", InputName(c.input(0)).c_str(),
               ExtentsText(extents).c_str());
    }
    c.push(handOverBuffer<T>(count, sizes));
}

// "updateQDA": a vector container with the present element count; a buffer
// container comes back as it is, after only its "addressType" was read
// (and its "classID" where the policy checks it).
template <typename T>
void updateQDA(Call& c) {
    if (!fixedInputs(c, 1)) return;
    const StructArray s(c.input(0));
    const InputName input(c.input(0));
    if (readContainerAddressType(s) != 0) {
        if (c.policy().refreshChecksBufferId) checkContainerId<T>(s, input);
        c.push(c.input(0));
        return;
    }
    const std::uint64_t address = readContainerAddress(s);
    checkContainerId<T>(s, input);
    c.push(kxCppCreateVectorContainer<T>(ContainerStorage<T>::resolve({0, address}, input).vector));
}

}  // namespace kx::hostarrays
