// Test host: plays the numerical computing host against a loaded interface
// library. Loads the library, looks up passthrough entry points, builds input
// arrays, calls a passthrough the way the host does and collects what it
// reports, and checks that no handle of any kind is left behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "qda_test.h"

namespace testhost {

using quilix::data::impl::ArrayImpl;

// A passthrough entry point: (context, output callback, input count, input
// handles, error callback). The passthrough owns the input handles and must
// release each exactly once; it reports results through the output callback
// (keeping its own handles) or a failure through the error callback
// (context, identifier, message).
using PassThroughFn = void (*)(void*, void (*)(void*, int, ArrayImpl**), int, ArrayImpl**,
                               void (*)(void*, const char*, const char*));

// A loaded interface library exporting `void* cppGetPassThrough(const char* key)`.
class Library {
public:
    // dlopen with RTLD_NOW | RTLD_LOCAL; throws std::runtime_error with the
    // dlerror text when loading fails or cppGetPassThrough is missing.
    explicit Library(const std::string& path);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The passthrough for `key`, or null when the library has none.
    PassThroughFn lookup(const char* key) const;
    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
    void* (*getPassThrough_)(const char*) = nullptr;
};

// Host type code of a C++ element type.
template <class T>
constexpr int typeCode() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>) return 0;
    else if constexpr (std::is_same_v<U, double>) return 3;
    else if constexpr (std::is_same_v<U, float>) return 4;
    else if constexpr (std::is_same_v<U, std::int8_t>) return 5;
    else if constexpr (std::is_same_v<U, std::uint8_t>) return 6;
    else if constexpr (std::is_same_v<U, std::int16_t>) return 7;
    else if constexpr (std::is_same_v<U, std::uint16_t>) return 8;
    else if constexpr (std::is_same_v<U, std::int32_t>) return 9;
    else if constexpr (std::is_same_v<U, std::uint32_t>) return 10;
    else if constexpr (std::is_same_v<U, std::int64_t> || std::is_same_v<U, long long>) return 11;
    else if constexpr (std::is_same_v<U, std::uint64_t> || std::is_same_v<U, unsigned long long>) return 12;
    else static_assert(sizeof(U) == 0, "no host type for this C++ type");
}

// Owner of one host array handle. Copying takes a new handle to the same
// array (qdaHostRetain), as the host shares values; moving transfers the
// handle. The destructor releases it. A default-constructed HArray holds none.
class HArray {
public:
    HArray() noexcept = default;
    HArray(const HArray& other);
    HArray(HArray&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
    HArray& operator=(const HArray& other);
    HArray& operator=(HArray&& other) noexcept;
    ~HArray();

    // Takes over `handle` (no retain). Null gives an empty HArray.
    static HArray adopt(ArrayImpl* handle) noexcept;
    // A new handle to the array `handle` designates; throws if it is not live.
    static HArray retain(ArrayImpl* handle);

    ArrayImpl* get() const noexcept { return h_; }
    // Gives up the handle without releasing it.
    ArrayImpl* release() noexcept;
    explicit operator bool() const noexcept { return h_ != nullptr; }

    // ---- builders (throw std::invalid_argument on a size mismatch) ----
    // Elements given column-major; their count must match the dimensions.
    template <class T>
    static HArray numeric(std::vector<T> columnMajor, std::vector<std::size_t> dims);
    template <class T>
    static HArray scalar(T value) {
        return numeric<T>(std::vector<T>{value}, {1, 1});
    }
    // int8 1-by-n holding the bytes.
    static HArray str(const std::string& bytes);
    // Elements column-major, shared (not taken). An empty vector or a null
    // entry gives empty 0-by-0 double elements.
    static HArray cell(std::vector<std::size_t> dims, std::vector<const HArray*> elements);
    // `values` element-major (element 0's fields first), numel*names.size()
    // entries, shared; empty or null entries give empty 0-by-0 doubles.
    static HArray structure(std::vector<std::size_t> dims, std::vector<std::string> names,
                            std::vector<const HArray*> values);

    // ---- readers (throw std::runtime_error on a wrong type or shape) ----
    int type() const;
    std::vector<std::size_t> dims() const;
    std::size_t numel() const;
    // Column-major copy of the elements; the type code must be T's.
    template <class T>
    std::vector<T> values() const;
    // The one element of a 1-element array of T's type.
    template <class T>
    T scalarValue() const;
    // Bytes of an int8 array.
    std::string string() const;
    HArray cellAt(std::size_t i) const;
    HArray field(std::size_t i, const std::string& name) const;
    std::vector<std::string> fieldNames() const;
    // Whether both designate the same element storage.
    bool sameData(const HArray& other) const;

private:
    static HArray fromValues(int type, const void* data, std::size_t count, const std::vector<std::size_t>& dims);
    // Element storage after checking the type code.
    const void* dataOf(int type) const;
    ArrayImpl* h_ = nullptr;
};

template <class T>
HArray HArray::numeric(std::vector<T> columnMajor, std::vector<std::size_t> dims) {
    if constexpr (std::is_same_v<T, bool>) {
        std::vector<std::uint8_t> bytes(columnMajor.begin(), columnMajor.end());
        return fromValues(typeCode<T>(), bytes.data(), bytes.size(), dims);
    } else {
        return fromValues(typeCode<T>(), columnMajor.data(), columnMajor.size(), dims);
    }
}

template <class T>
std::vector<T> HArray::values() const {
    const void* p = dataOf(typeCode<T>());
    const std::size_t n = numel();
    if constexpr (std::is_same_v<T, bool>) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return std::vector<bool>(b, b + n);
    } else {
        const T* t = static_cast<const T*>(p);
        return std::vector<T>(t, t + n);
    }
}

template <class T>
T HArray::scalarValue() const {
    auto v = values<T>();
    if (v.size() != 1) throw std::runtime_error("not a 1-element array: " + std::to_string(v.size()) + " elements");
    return v[0];
}

// ---- object handle and container structs ----

// A 1-by-1 struct with fields, in this order: address (uint64), classID
// (uint32), sharedPtrAddress (uint64), sharedPtrClassID (uint32).
struct HandleFields {
    std::uint64_t address = 0;
    std::uint32_t classID = 0;
    std::uint64_t sharedPtrAddress = 0;
    std::uint32_t sharedPtrClassID = 0;
    bool operator==(const HandleFields&) const = default;
};
HArray makeHandle(const HandleFields& fields);
// Throws std::runtime_error unless `a` is a 1-by-1 struct with exactly these
// fields, in this order, each a 1-element array of its type.
HandleFields readHandle(const HArray& a);

// A 1-by-1 struct with fields, in this order: address (uint64), addressType
// (uint64), dimensions (1-by-k int64), classID (uint32).
struct ContainerFields {
    std::uint64_t address = 0;
    std::uint64_t addressType = 0;
    std::vector<std::int64_t> dimensions;
    std::uint32_t classID = 0;
    bool operator==(const ContainerFields&) const = default;
};
HArray makeContainer(const ContainerFields& fields);
// As readHandle; `dimensions` must be 1-by-k int64.
ContainerFields readContainer(const HArray& a);

// ---- calling a passthrough ----

struct CallResult {
    int outputCalls = 0;
    int errorCalls = 0;
    // Every handle passed to the output callback, retained, in order.
    std::vector<HArray> outputs;
    // Texts of the last error callback.
    std::string errorId;
    std::string errorMessage;
    // Whether the passthrough released every input handle it was given.
    bool inputsReleased = true;
    // Exactly one output callback and no error callback.
    bool ok() const { return outputCalls == 1 && errorCalls == 0; }
};

// Calls `fn` as the host does: each input gets a fresh handle (a null entry
// passes a null handle) that the passthrough owns. Input handles it left
// live are recorded in inputsReleased and then released here, so one fault
// does not show up again as a leak.
CallResult call(PassThroughFn fn, std::vector<const HArray*> inputs);
// The same with the passthrough `key` of `lib`; throws std::runtime_error if
// the library has no such key.
CallResult call(const Library& lib, const char* key, std::vector<const HArray*> inputs);

// ---- leak checks ----

struct LiveCounts {
    std::array<std::size_t, QDA_KIND_COUNT> live{};
    std::size_t badReleases = 0;
    std::size_t badHandles = 0;
    static LiveCounts now();
    bool operator==(const LiveCounts&) const = default;
};

// Snapshot of the live handles of every kind and of the misuse counters;
// check() tells what differs now. In a fixture: construct (or rebase()) in
// SetUp, `EXPECT_EQ(guard.check(), "")` in TearDown.
class LeakGuard {
public:
    LeakGuard() : start_(LiveCounts::now()) {}
    void rebase() { start_ = LiveCounts::now(); }
    const LiveCounts& start() const { return start_; }
    // Empty when everything is back to the snapshot, else e.g.
    // "arrays: 2 -> 3; bad releases: 0 -> 1".
    std::string check() const;

private:
    LiveCounts start_;
};

}  // namespace testhost
