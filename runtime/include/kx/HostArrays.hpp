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

// The vector a container designates, for the operations that change its
// length; a buffer and storage lent for reading only are refused.
template <typename T>
std::vector<T>& vectorOf(const Array& container) {
    const StructArray s(container);
    const ContainerFields f = readContainerFields(s);
    checkContainerId(s, ContainerId<T>::value);
    if (f.addressType != 0) refuse(refusal::kContainerMismatch);
    const ContainerStorage<T> storage = ContainerStorage<T>::resolve(f);
    storage.checkWritable();
    return *storage.vector;
}

// "delete": releases host-owned storage, once, with its recorded count; an
// address of 0 releases nothing.
template <typename T>
void deleteStorage(Call& c) {
    if (!fixedInputs(c, 1)) return;
    const StructArray s(c.input(0));
    const ContainerFields f = readContainerFields(s);
    if (f.address == 0) return;
    checkContainerId(s, ContainerId<T>::value);
    const Storage kind = f.addressType == 0 ? Storage::Vector : Storage::Buffer;
    const ContainerRecord r = detail::takeOwnedContainer(f.address, kind, ContainerId<T>::value);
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
    detail::recordContainer(block, {ContainerId<T>::value, Storage::Buffer, true, count, &destroyBuffer<T>});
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
    // is built whose "dimensions" would differ from what it holds.
    auto describesNoBuffer = [&c] {
        if (c.policy().badSizesFailAllocation) throw std::bad_array_new_length();
        refuse(refusal::kInvalidSize);
    };
    std::vector<std::size_t> extents;
    for (auto it = std::as_const(sizes).begin(), end = std::as_const(sizes).end(); it != end; ++it) {
        if (*it < 0) describesNoBuffer();
        extents.push_back(static_cast<std::size_t>(*it));
    }
    std::size_t count = 0;
    if (!checkedProduct(extents, &count)) describesNoBuffer();
    c.push(handOverBuffer<T>(count, sizes));
}

// "updateQDA": a vector container with the present element count; a buffer
// container comes back as it is, after only its "addressType" was read
// (and its "classID" where the policy checks it).
template <typename T>
void updateQDA(Call& c) {
    if (!fixedInputs(c, 1)) return;
    const StructArray s(c.input(0));
    if (readContainerAddressType(s) != 0) {
        if (c.policy().refreshChecksBufferId) checkContainerId(s, ContainerId<T>::value);
        c.push(c.input(0));
        return;
    }
    const std::uint64_t address = readContainerAddress(s);
    checkContainerId(s, ContainerId<T>::value);
    c.push(kxCppCreateVectorContainer<T>(ContainerStorage<T>::resolve({0, address}).vector));
}

}  // namespace kx::hostarrays
