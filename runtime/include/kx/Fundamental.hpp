// Host-side arrays of the eleven fundamental element types: the ten "V/"
// operations of each, as passthroughs over one template.
#pragma once

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "kx/Containers.hpp"
#include "kx/Copy.hpp"
#include "kx/Frame.hpp"
#include "kx/HostArrays.hpp"
#include "kx/Scalars.hpp"
#include "kx/VectorWatch.hpp"

namespace kx {

// Host element type through which each element type crosses.
template <typename T> struct HostElement { using type = T; };
template <> struct HostElement<char> { using type = signed char; };
template <> struct HostElement<unsigned long> { using type = unsigned long long; };
template <> struct HostElement<std::string> { using type = Array; };

template <typename T>
struct FundamentalArray {
    using H = typename HostElement<T>::type;

    // "createBySize": value-initialised elements, in a vector or a buffer.
    static void createBySize(KX_PT_PARAMS) { runPassThrough(KX_PT_ARGS, hostarrays::createBySize<T>); }

    // "delete": releases host-owned storage; an address of 0 releases nothing.
    static void deleteArray(KX_PT_PARAMS) { runPassThrough(KX_PT_ARGS, hostarrays::deleteStorage<T>); }

    // "createByData": a row becomes a vector, any other shape a row-major buffer.
    static void createByData(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 1) return;
            if constexpr (std::is_same_v<T, std::string>) {
                const TypedArray<Array> cells(c.input(0));
                auto v = std::make_unique<std::vector<std::string>>();
                v->reserve(cells.getNumberOfElements());
                for (auto it = cells.begin(), end = cells.end(); it != end; ++it) {
                    Array cell = it.getRef();
                    v->push_back(kxCppGetScalarValue<std::string>(cell));
                }
                c.push(kxCppHandOverVector<std::string>(std::move(v)));
            } else {
                const TypedArray<H> data(c.input(0));
                const auto dims = data.getDimensions();
                if (dims.size() == 2 && dims[0] <= 1) {
                    auto v = std::make_unique<std::vector<T>>(data.begin(), data.end());
                    c.push(kxCppHandOverVector<T>(std::move(v)));
                } else {
                    std::size_t m = 1;
                    for (std::size_t d : dims) m *= d;
                    std::unique_ptr<T[]> buffer(new T[m]);
                    kxCppCopyArrayFromNU(data.begin().operator->(), buffer.get(), dims);
                    TypedArray<long long> extents = makeDimensions(dims);
                    c.push(kxCppHandOverBuffer<T>(std::move(buffer), m, extents));
                }
            }
        });
    }

    // "convert": a new host array holding a copy of the elements.
    static void convert(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 1) return;
            KxCppContainer<std::vector<T>> reader(c.input(0));
            const std::size_t m = reader.count();
            if constexpr (std::is_same_v<T, std::string>) {
                ArrayFactory f;
                auto cells = f.createArray<Array>({1, m});
                const std::string* source = reader.dataPtr;
                for (std::size_t i = 0; i < m; ++i) cells[i] = kxCppCreateArray(source[i]);
                c.push(cells);
            } else {
                ArrayFactory f;
                auto buffer = f.createBuffer<H>(m);
                const auto* source = reader.getData();
                // An empty extent list designates one element.
                const std::vector<std::size_t> shape = reader.shape.empty() ? std::vector<std::size_t>{1} : reader.shape;
                kxCppCopyArrayToNU(source, buffer.get(), shape);
                const std::vector<std::size_t> dims =
                    shape.size() == 1 ? std::vector<std::size_t>{1, shape[0]} : shape;
                c.push(f.createArrayFromBuffer<H>(dims, std::move(buffer), quilix::data::MemoryLayout::COLUMN_MAJOR));
            }
        });
    }

    // "append": one value-initialised element (one input) or the given value (two).
    static void append(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() != 1 && c.count() != 2) return;
            std::vector<T>& v = hostarrays::vectorOf<T>(c.input(0));
            T value = c.count() == 2 ? kxCppGetScalarValue<T>(c.input(1)) : T();
            const detail::VectorWatch<T> watch(&v);
            v.push_back(std::move(value));
            watch.check();  // what lay in storage it gave up goes (a node of a pool lent as bytes)
        });
    }

    // "removeLast": drops the last element; an empty vector is refused.
    static void removeLast(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 1) return;
            std::vector<T>& v = hostarrays::vectorOf<T>(c.input(0));
            hostarrays::requireLast(v, InputName(c.input(0)));
            const detail::VectorWatch<T> watch(&v);
            v.pop_back();
            watch.check();
        });
    }

    // "getElem": input 1 the index (read first), input 0 the container.
    static void getElem(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 2) return;
            const auto index = kxCppGetScalarValue<unsigned long long>(c.input(1));
            const ContainerStorage<T> s = kxCppContainerWrapper<T>(c.input(0)).storage();
            hostarrays::requireIndex(s, index, InputName(c.input(1)));
            if constexpr (std::is_same_v<T, std::string>) {
                c.push(kxCppCreateArray(s.vector ? (*s.vector)[index] : s.buffer[index]));
            } else if constexpr (std::is_same_v<T, bool>) {
                c.push(toHostScalar<bool>(s.vector ? static_cast<bool>((*s.vector)[index]) : s.buffer[index]));
            } else {
                c.push(toHostScalar<T>(s.vector ? (*s.vector)[index] : s.buffer[index]));
            }
        });
    }

    // "setElem": input 0 the container, 1 the index, 2 the value.
    static void setElem(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 3) return;
            const kxCppContainerWrapper<T> container(c.input(0));
            const auto index = kxCppGetScalarValue<unsigned long long>(c.input(1));
            T value = kxCppGetScalarValue<T>(c.input(2));
            const ContainerStorage<T> s = container.storage();
            s.checkWritable();
            hostarrays::requireIndex(s, index, InputName(c.input(1)));
            if (s.vector)
                (*s.vector)[index] = std::move(value);
            else
                s.buffer[index] = std::move(value);
        });
    }

    static void updateQDA(KX_PT_PARAMS) { runPassThrough(KX_PT_ARGS, hostarrays::updateQDA<T>); }

    // "isSameArray": whether a buffer container starts at a vector's first
    // element. Input 1's "addressType" assigns the roles.
    static void isSameArray(KX_PT_PARAMS) {
        runPassThrough(KX_PT_ARGS, [](Call& c) {
            if (c.count() < 2) return;
            const StructArray a(c.input(0));
            const StructArray b(c.input(1));
            const bool secondIsBuffer = readContainerFields(b).addressType != 0;
            const StructArray& vectorSide = secondIsBuffer ? a : b;
            const StructArray& bufferSide = secondIsBuffer ? b : a;
            const ContainerFields vf = readContainerFields(vectorSide);
            std::uint64_t storage = 0;
            if constexpr (!std::is_same_v<T, bool>) {
                const InputName vectorInput(c.input(secondIsBuffer ? 0 : 1));
                checkContainerId<T>(vectorSide, vectorInput);
                storage = reinterpret_cast<std::uint64_t>(
                    ContainerStorage<T>::resolve({0, vf.address}, vectorInput).vector->data());
            }
            const std::uint64_t raw = readContainerFields(bufferSide).address;
            ArrayFactory f;
            c.push(f.createScalar<bool>(raw == storage));
        });
    }

};

}  // namespace kx
