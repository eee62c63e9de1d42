// Host-side arrays of bound class elements: the "V/" operations of a class
// with a container identifier, over one template.
//
// A host-side array is a heap std::vector of the element class (one column of
// sizes or none) or an element buffer (two or more columns), recorded like
// every container the library hands out. Elements never cross as values: the
// host reaches them through handles that designate them in place.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "kx/Binding.hpp"

namespace kx {

template <BoundClass T>
struct ClassArray {
    // "delete": releases host-owned storage; an address of 0 releases nothing.
    static void deleteArray(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 1) return;
            const StructArray s(c.input(0));
            const ContainerFields f = readContainerFields(s);
            if (f.address == 0) return;
            checkContainerId(s, ContainerId<T>::value);
            const Storage kind = f.addressType == 0 ? Storage::Vector : Storage::Buffer;
            const ContainerRecord r = detail::takeOwnedContainer(f.address, kind, ContainerId<T>::value);
            r.destroy(reinterpret_cast<void*>(f.address), r.count);
        });
    }

    // "createBySize": no or one column of sizes, a vector of that many default
    // elements; more, a buffer of their product.
    static void createBySize(KX_PT_PARAMS)
        requires std::is_default_constructible_v<T>
    {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 1) return;
            TypedArray<long long> sizes(c.input(0));
            const auto dims = sizes.getDimensions();
            const std::size_t k = dims.size() > 1 ? dims[1] : 1;
            if (k <= 1) {
                std::size_t n = 0;
                if (k == 1) n = static_cast<std::size_t>(static_cast<long long>(std::as_const(sizes)[0]));
                c.push(kxCppHandOverVector<T>(std::make_unique<std::vector<T>>(n), &sizes));
                return;
            }
            std::vector<std::size_t> extents;
            for (auto it = std::as_const(sizes).begin(), end = std::as_const(sizes).end(); it != end; ++it) {
                if (*it < 0) refuse(refusal::kInvalidSize);
                extents.push_back(static_cast<std::size_t>(*it));
            }
            std::size_t count = 0;
            if (!checkedProduct(extents, &count)) refuse(refusal::kInvalidSize);
            c.push(handOverBuffer(count, sizes));
        });
    }

    // "append": a default element (one input) or a copy of the given object (two).
    static void append(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() == 1) {
                if constexpr (std::is_default_constructible_v<T>) vectorOf(c.input(0)).emplace_back();
            } else if (c.count() == 2) {
                std::vector<T>& v = vectorOf(c.input(0));
                Arg<const T&> value(c, 1);
                v.push_back(value.get());
            }
        });
    }

    // "removeLast": hands out an owning copy of the last element, then drops it.
    static void removeLast(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 1) return;
            std::vector<T>& v = vectorOf(c.input(0));
            if (v.empty()) refuse(refusal::kEmptyArray);
            c.push(kxCppCreateOwned<T>(v.back()));
            v.pop_back();
        });
    }

    // "getElem": input 1 the index (read first), input 0 the container; a
    // handle of the element in place.
    static void getElem(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 2) return;
            const auto index = kxCppGetScalarValue<unsigned long long>(c.input(1));
            T& element = elementAt(kxCppContainerWrapper<T>(c.input(0)), index);
            c.push(kxCppCreateStructFromPointer<T>(&element));
        });
    }

    // "setElem": input 0 the container, 1 the index, 2 the object to copy in.
    static void setElem(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 3) return;
            const kxCppContainerWrapper<T> container(c.input(0));
            const auto index = kxCppGetScalarValue<unsigned long long>(c.input(1));
            Arg<const T&> value(c, 2);
            elementAt(container, index) = value.get();
        });
    }

    // "updateQDA": a vector container with the present element count; a
    // buffer container comes back as it is.
    static void updateQDA(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 1) return;
            const StructArray s(c.input(0));
            const ContainerFields f = readContainerFields(s);
            if (f.addressType != 0) {
                c.push(c.input(0));
                return;
            }
            checkContainerId(s, ContainerId<T>::value);
            c.push(kxCppCreateVectorContainer<T>(ContainerStorage<T>::resolve(f).vector));
        });
    }

private:
    static std::vector<T>& vectorOf(const Array& container) {
        const StructArray s(container);
        const ContainerFields f = readContainerFields(s);
        checkContainerId(s, ContainerId<T>::value);
        if (f.addressType != 0) refuse(refusal::kContainerMismatch);
        return *ContainerStorage<T>::resolve(f).vector;
    }

    static T& elementAt(const kxCppContainerWrapper<T>& container, unsigned long long index) {
        const ContainerStorage<T> s = container.storage();
        if (index >= s.count) refuse(refusal::kIndexOutOfRange);
        return s.vector ? (*s.vector)[index] : s.buffer[index];
    }

    // A buffer of `count` default elements, constructed in place in one block
    // and destroyed with the recorded count.
    static Array handOverBuffer(std::size_t count, TypedArray<long long>& dims)
        requires std::is_default_constructible_v<T>
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* block = ::operator new[](count * sizeof(T));
        T* elements = static_cast<T*>(block);
        std::size_t built = 0;
        try {
            for (; built < count; ++built) ::new (static_cast<void*>(elements + built)) T();
        } catch (...) {
            destroyBuffer(block, built);
            throw;
        }
        detail::recordContainer(block, {ContainerId<T>::value, Storage::Buffer, true, count, &destroyBuffer});
        try {
            return kxCppCreateContainer<T>(nullptr, elements, dims);
        } catch (...) {
            detail::forgetContainer(block, Storage::Buffer, ContainerId<T>::value);
            destroyBuffer(block, count);
            throw;
        }
    }

    static void destroyBuffer(void* block, std::size_t count) {
        T* elements = static_cast<T*>(block);
        for (std::size_t i = 0; i < count; ++i) elements[i].~T();
        ::operator delete[](block);
    }
};

}  // namespace kx
