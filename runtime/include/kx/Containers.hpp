// Library-side vectors and buffers across the boundary: container structs.
//
// A container struct {address, addressType, dimensions, classID} designates a
// std::vector (addressType 0) or a raw element buffer (any other value) that
// lives in the library. Every container the library hands out is recorded
// with its element type, kind, element count and whether the host owns the
// storage; a container that comes back is used only when it names recorded
// storage of the expected element type and kind. The host-edited
// "dimensions" never decide how much memory is read, written or destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kx/Copy.hpp"
#include "kx/Errors.hpp"
#include "kx/Objects.hpp"
#include "kx/Registry.hpp"
#include "quilix/data/ArrayFactory.hpp"

namespace kx {

using quilix::data::StructArray;
using quilix::data::TypedArray;

// Container identifier of an element type, and its name as keys spell it
// (for reasons): constants for the eleven fundamental types, the class's own
// container identifier and name for bound classes.
template <typename T>
struct ContainerId;
#define KX_FUNDAMENTAL_CONTAINER(T, id)                   \
    template <>                                           \
    struct ContainerId<T> {                               \
        static constexpr std::uint32_t value = id;        \
        static constexpr const char* name = #T;           \
    }
KX_FUNDAMENTAL_CONTAINER(bool, 1406);
KX_FUNDAMENTAL_CONTAINER(char, 1407);
KX_FUNDAMENTAL_CONTAINER(double, 1408);
KX_FUNDAMENTAL_CONTAINER(float, 1409);
KX_FUNDAMENTAL_CONTAINER(int, 1410);
KX_FUNDAMENTAL_CONTAINER(short, 1411);
KX_FUNDAMENTAL_CONTAINER(signed char, 1412);
KX_FUNDAMENTAL_CONTAINER(unsigned char, 1413);
KX_FUNDAMENTAL_CONTAINER(unsigned long, 1414);
KX_FUNDAMENTAL_CONTAINER(unsigned short, 1415);
KX_FUNDAMENTAL_CONTAINER(std::string, 1416);
#undef KX_FUNDAMENTAL_CONTAINER
template <typename T>
    requires requires { ClassInfo<T>::container; }
struct ContainerId<T> {
    static constexpr std::uint32_t value = ClassInfo<T>::container;
    static constexpr const char* name = ClassInfo<T>::name;
};

enum class Storage : std::uint8_t { Vector = 0, Buffer = 1 };

// "vector" or "buffer", for reasons.
constexpr const char* kindName(Storage kind) noexcept { return kind == Storage::Vector ? "vector" : "buffer"; }

struct ContainerRecord {
    std::uint32_t elementId = 0;
    Storage kind = Storage::Vector;
    bool owned = false;                              // the host releases it with "delete"
    std::size_t count = 0;                           // elements of a buffer
    std::size_t elementSize = 0;                     // bytes of an element (0: a vector of bool)
    void (*destroy)(void*, std::size_t) = nullptr;   // owned storage only
    bool readOnly = false;                           // a library object's storage the host only reads
    // Lent storage only: its bytes (the vector object, or the buffer's
    // elements), the owner it depends on (0: none), the object it was taken
    // from, and the call that lent it. Set by recordLentContainer.
    std::size_t extent = 0;
    std::uint64_t owner = 0;
    std::uint64_t via = 0;
    bool viaBuffer = false;  // `via` is a buffer, not an object at its address
    std::uint64_t serial = 0;
    // Lent storage that can move or go without this library seeing it (a
    // field of a record inside another object's storage): tells whether the
    // storage at the address is still there (a buffer with `count`
    // elements), asked with the records' lock held; null when the record
    // alone decides.
    StillLentFn stillLent = nullptr;
    // The element type's name (ContainerId<T>::name), for reasons, and the
    // class of the object that lends it, where its lend says (lent storage).
    const char* elementName = nullptr;
    const char* lenderName = nullptr;
    // The object that lent the storage (0: the host's own, or a buffer's).
    std::uint64_t lender() const noexcept { return owned || viaBuffer ? 0 : detail::undisguise(via); }
};

namespace detail {
// Bytes of an element of a std::vector<T>: 0 for a vector of bool, whose
// elements are bits.
template <typename T>
constexpr std::size_t elementSizeOf() noexcept {
    return std::is_same_v<T, bool> ? 0 : sizeof(T);
}
void recordContainer(const void* address, const ContainerRecord& record);
void forgetContainer(const void* address, Storage kind, std::uint32_t elementId) noexcept;
// The record of recorded storage of this kind and element type; refuses
// unknown storage ("UnknownHandle") and storage of another element type
// ("ContainerMismatch"), naming `input` and the element type `elementName`
// (ContainerId<T>::name; without it, "the parameter's element type").
ContainerRecord findContainer(std::uint64_t address, Storage kind, std::uint32_t elementId,
                              const InputName& input = InputName(), const char* elementName = nullptr);
// Removes the record of host-owned storage and returns it, for "delete".
ContainerRecord takeOwnedContainer(std::uint64_t address, Storage kind, std::uint32_t elementId,
                                   const InputName& input, const char* elementName);
// Records storage lent by a library object, depending on the owner of the
// object the running passthrough read first (dropped with it); storage the
// host owns keeps its record (a vector of a host-side array stays the host's
// to delete).
void recordLentContainer(const void* address, const ContainerRecord& record);
// The elements from `address` to the end of the recorded storage of element
// type `elementId` (elements of `size` bytes) that holds it: one ordered
// search of that type's records (see elementsHoldingLocked).
HeldElements elementsHolding(std::uint32_t elementId, std::size_t size, std::uint64_t address);
// Files the elements of the recorded vector at `vector` where they are now,
// after a change that may have moved them.
void vectorMoved(const void* vector) noexcept;
// The vectors lent to the host that lie inside the object at [object,
// object + bytes) and were taken from it, as they are now: where their
// elements lie. All of them (nothing is allocated for an object that lent
// none).
struct LentVectors {
    struct One {
        const void* vector;
        const char* data;
        std::size_t bytes;
    };
    std::vector<One> ones;
};
LentVectors lentVectorsOf(const void* object, std::size_t bytes);
// After a call that may have changed that object: each of those vectors
// that moved or shrank is filed where its elements are now, and the records
// of what lay in the storage it gave up go (the object's own methods move
// its vectors behind the records).
void followLentVectors(const LentVectors& before) noexcept;

}  // namespace detail

// Recorded containers (for tests).
std::size_t liveContainerCount();

struct ContainerFields {
    std::uint64_t addressType = 0;
    std::uint64_t address = 0;
};
// "addressType", then "address" of element 0, as unsigned 64-bit integers.
ContainerFields readContainerFields(const StructArray& container);
// "addressType" alone, and "address" alone, of element 0.
std::uint64_t readContainerAddressType(const StructArray& container);
std::uint64_t readContainerAddress(const StructArray& container);
// "classID" of element 0: another element type's identifier gets the running
// policy's report for a foreign container; under a policy that does not read
// "classID" nothing is read. The reason names `input` and the expected
// element type.
void checkContainerId(const StructArray& container, std::uint32_t expected, const InputName& input,
                      const char* elementName);
template <typename T>
void checkContainerId(const StructArray& container, const InputName& input) {
    checkContainerId(container, ContainerId<T>::value, input, ContainerId<T>::name);
}
// "dimensions" of element 0 as extents.
std::vector<std::size_t> readContainerDimensions(const StructArray& container);

// ---- creation -----------------------------------------------------------------

// A container over a vector (when `vector` is not null) or over `data`;
// `dims` becomes its "dimensions" as it is.
template <typename T>
Array kxCppCreateContainer(const std::vector<T>* vector, const T* data, TypedArray<long long>& dims) {
    quilix::data::ArrayFactory f;
    const bool isVector = vector != nullptr;
    const auto address = isVector ? reinterpret_cast<std::uint64_t>(vector) : reinterpret_cast<std::uint64_t>(data);
    return f.createStruct({"address", "addressType", "dimensions", "classID"},
                          {f.createScalar<unsigned long long>(address),
                           f.createScalar<unsigned long long>(isVector ? 0 : 1), dims,
                           f.createScalar<unsigned int>(ContainerId<T>::value)});
}

// 1-by-k int64 array of the extents.
TypedArray<long long> makeDimensions(const std::vector<std::size_t>& extents);

// A container over a vector with "dimensions" [size()].
template <typename T>
Array kxCppCreateVectorContainer(const std::vector<T>* vector) {
    TypedArray<long long> dims = makeDimensions({vector->size()});
    return kxCppCreateContainer<T>(vector, nullptr, dims);
}

// A container over a raw buffer with the given extents.
template <typename T>
Array kxCppCreatePointerContainer(const T* data, const std::vector<std::size_t>& extents) {
    TypedArray<long long> dims = makeDimensions(extents);
    return kxCppCreateContainer<T>(nullptr, data, dims);
}

// Hands a new heap vector to the host: recorded as host-owned, released only
// by "delete". Without `dims` the container's "dimensions" is [size()].
template <typename T>
Array kxCppHandOverVector(std::unique_ptr<std::vector<T>> vector, TypedArray<long long>* dims = nullptr) {
    detail::recordContainer(vector.get(), {.elementId = ContainerId<T>::value,
                                           .kind = Storage::Vector,
                                           .owned = true,
                                           .elementSize = detail::elementSizeOf<T>(),
                                           .destroy = [](void* p, std::size_t) { delete static_cast<std::vector<T>*>(p); },
                                           .elementName = ContainerId<T>::name});
    try {
        Array c = dims ? kxCppCreateContainer<T>(vector.get(), nullptr, *dims) : kxCppCreateVectorContainer<T>(vector.get());
        vector.release();
        return c;
    } catch (...) {
        detail::forgetContainer(vector.get(), Storage::Vector, ContainerId<T>::value);
        throw;
    }
}

// Hands a new buffer of `count` elements to the host, likewise.
template <typename T>
Array kxCppHandOverBuffer(std::unique_ptr<T[]> buffer, std::size_t count, TypedArray<long long>& dims) {
    detail::recordContainer(buffer.get(), {.elementId = ContainerId<T>::value,
                                           .kind = Storage::Buffer,
                                           .owned = true,
                                           .count = count,
                                           .elementSize = sizeof(T),
                                           .destroy = [](void* p, std::size_t) { delete[] static_cast<T*>(p); },
                                           .elementName = ContainerId<T>::name});
    try {
        Array c = kxCppCreateContainer<T>(nullptr, buffer.get(), dims);
        buffer.release();
        return c;
    } catch (...) {
        detail::forgetContainer(buffer.get(), Storage::Buffer, ContainerId<T>::value);
        throw;
    }
}

// Lends storage owned by a library object (a vector returned by reference, a
// vector or fixed-size array data member): recorded, never deleted by the host.
// Storage that is recorded already (the vector of a host-side array that a
// library object refers to) keeps its record: the container is a lent
// reference, and the array stays the host's to delete. Read-only storage (a
// library object's structure that it indexes without checks) is never written,
// grown or shrunk through its container either, and its elements are lent as
// const objects; no header made over it is written through (kx/Headers.hpp),
// and a refusal names the lender as `lender` (its class, as keys spell it).
enum class Lend : std::uint8_t { Writable, ReadOnly };
template <typename T>
Array kxCppLendVector(const std::vector<T>& vector, Lend access = Lend::Writable,
                      StillLentFn stillLent = nullptr, const char* lender = nullptr) {
    detail::recordLentContainer(&vector, {.elementId = ContainerId<T>::value,
                                          .kind = Storage::Vector,
                                          .elementSize = detail::elementSizeOf<T>(),
                                          .readOnly = access == Lend::ReadOnly,
                                          .extent = sizeof(std::vector<T>),
                                          .stillLent = stillLent,
                                          .elementName = ContainerId<T>::name,
                                          .lenderName = lender});
    return kxCppCreateVectorContainer<T>(&vector);
}
template <typename T>
Array kxCppLendBuffer(const T* data, const std::vector<std::size_t>& extents,
                      StillLentFn stillLent = nullptr) {
    std::size_t count = 1;
    for (std::size_t e : extents) count *= e;
    detail::recordLentContainer(data, {.elementId = ContainerId<T>::value,
                                       .kind = Storage::Buffer,
                                       .count = count,
                                       .elementSize = sizeof(T),
                                       .extent = count * sizeof(T),
                                       .stillLent = stillLent,
                                       .elementName = ContainerId<T>::name});
    return kxCppCreatePointerContainer<T>(data, extents);
}

// How many elements of recorded storage of T (a vector or a buffer) lie from
// `element` to the end of that storage; 0 when no recorded storage of T holds
// it. A handle of an element of a host-side array designates it in place, so
// this tells how many elements follow it. `readOnly`, when given, tells
// whether that storage is lent for reading only.
template <typename T>
std::size_t kxCppRecordedElementsFrom(const T* element, bool* readOnly = nullptr) {
    const detail::HeldElements held =
        detail::elementsHolding(ContainerId<T>::value, sizeof(T), reinterpret_cast<std::uint64_t>(element));
    if (readOnly != nullptr) *readOnly = held.readOnly;
    return held.count;
}

// ---- reading ------------------------------------------------------------------

// The recorded storage a container designates, and the input that
// designated it (which reasons name).
template <typename T>
struct ContainerStorage {
    Storage kind = Storage::Vector;
    std::vector<T>* vector = nullptr;  // vector form
    T* buffer = nullptr;               // buffer form
    std::size_t count = 0;             // elements now held
    bool readOnly = false;             // lent for reading only
    std::uint64_t lender = 0;          // the object that lent it (0: the host's own, or a buffer's)
    InputName input;

    static ContainerStorage resolve(const ContainerFields& f, const InputName& input) {
        constexpr const char* element = ContainerId<T>::name;
        const auto address = static_cast<unsigned long long>(f.address);
        ContainerStorage s;
        s.input = input;
        s.kind = f.addressType == 0 ? Storage::Vector : Storage::Buffer;
        if (f.address == 0) {
            if (s.kind == Storage::Vector)
                refuseForeignContainer("%s is a vector container of address 0 where a vector of %s is needed",
                                       input.c_str(), element);
            refuseNullObject("%s is a buffer container of address 0 where %s elements are needed", input.c_str(), element);
        }
        const ContainerRecord r = detail::findContainer(f.address, s.kind, ContainerId<T>::value, input, element);
        s.readOnly = r.readOnly;
        s.lender = r.lender();
        if (s.kind == Storage::Vector) {
            s.vector = reinterpret_cast<std::vector<T>*>(f.address);
            s.count = s.vector->size();
        } else {
            s.count = r.count;
            s.buffer = reinterpret_cast<T*>(f.address);
        }
        return s;
    }

    // Refuses storage the host may only read, before a write into it.
    void checkWritable() const {
        if (readOnly)
            refuse(refusal::kContainerMismatch, "%s designates a %s of %s lent for reading only, which this call would change",
                   input.c_str(), kindName(kind), ContainerId<T>::name);
    }
};

template <typename V>
class KxCppContainer;

// Reader of a container for a std::vector<T> parameter, a fixed-size array
// parameter or "convert": the vector itself, the first element and the extents.
template <typename T>
class KxCppContainer<std::vector<T>> {
public:
    using Element = std::conditional_t<std::is_same_v<T, bool>, bool, T>;

    explicit KxCppContainer(const Array& container) {
        const InputName input(container);
        const StructArray s(container);
        const ContainerFields f = readContainerFields(s);
        checkContainerId<T>(s, input);
        storage_ = ContainerStorage<T>::resolve(f, input);
        if (storage_.kind == Storage::Vector) {
            vectorPtr = storage_.vector;
            if constexpr (!std::is_same_v<T, bool>) dataPtr = vectorPtr->data();
            shape.push_back(vectorPtr->size());
        } else {
            dataPtr = storage_.buffer;
            shape = readContainerDimensions(s);
            std::size_t product = 0;
            if (!checkedProduct(shape, &product))
                refuse(refusal::kInvalidSize,
                       "%s's dimensions %s describe more elements than the address range, where its buffer holds %zu",
                       input.c_str(), ExtentsText(shape).c_str(), storage_.count);
            if (product != storage_.count)
                refuse(refusal::kInvalidSize, "%s's dimensions %s describe %zu elements, where its buffer holds %zu",
                       input.c_str(), ExtentsText(shape).c_str(), product, storage_.count);
        }
    }
    KxCppContainer(const KxCppContainer&) = delete;
    KxCppContainer& operator=(const KxCppContainer&) = delete;
    ~KxCppContainer() {
        if constexpr (std::is_same_v<T, bool>) {
            if (vectorPtr && dataPtr) {
                const std::size_t n = std::min(vectorPtr->size(), unpacked_);
                for (std::size_t i = 0; i < n; ++i) (*vectorPtr)[i] = dataPtr[i];
                delete[] dataPtr;
            }
        }
    }

    // The designated vector, where a vector is needed.
    std::vector<T>& vector() const {
        if (vectorPtr == nullptr)
            refuseRawBuffer("%s is a buffer container where a vector of %s is needed", storage_.input.c_str(),
                            ContainerId<T>::name);
        return *vectorPtr;
    }
    // The elements; for a vector of Booleans an unpacked copy, written back
    // when the reader goes.
    Element* getData() {
        if constexpr (std::is_same_v<T, bool>) {
            if (vectorPtr && !dataPtr) {
                unpacked_ = vectorPtr->size();
                dataPtr = new bool[unpacked_];
                for (std::size_t i = 0; i < unpacked_; ++i) dataPtr[i] = (*vectorPtr)[i];
            }
        }
        return dataPtr;
    }
    // Elements the storage holds.
    std::size_t count() const noexcept { return storage_.count; }
    // The input the container is.
    const InputName& input() const noexcept { return storage_.input; }
    // Refuses storage the host may only read (where the library writes into it).
    void checkWritable() const { storage_.checkWritable(); }
    // The object that lent the storage (0: none).
    std::uint64_t lender() const noexcept { return storage_.lender; }

    std::vector<T>* vectorPtr = nullptr;
    Element* dataPtr = nullptr;
    std::vector<std::size_t> shape;

private:
    ContainerStorage<T> storage_;
    std::size_t unpacked_ = 0;
};

// Reader of a container for the vector parameters of bound class elements.
template <typename V>
using KxCppContainerForVector = KxCppContainer<V>;

// Reader of "addressType" and "address" alone, for element access.
template <typename T>
class kxCppContainerWrapper {
public:
    explicit kxCppContainerWrapper(const Array& container) : input(container) {
        const StructArray s(container);
        const ContainerFields f = readContainerFields(s);
        addressType = f.addressType;
        address = f.address;
        checkContainerId<T>(s, input);
    }
    ContainerStorage<T> storage() const { return ContainerStorage<T>::resolve({addressType, address}, input); }

    std::uint64_t addressType = 0;
    std::uint64_t address = 0;
    InputName input;
};

}  // namespace kx
