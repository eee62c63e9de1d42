// The array factory: the only way the library creates host arrays.
//
// A factory holds one host factory handle and nothing else. Each routine that
// makes host arrays constructs its own factory and drops it when it returns.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "quilix/data/Array.hpp"

namespace quilix::data {

// Element storage allocated by the host, with the host's release function.
template <typename T>
using buffer_ptr_t = std::unique_ptr<T[], void (*)(void*)>;

class ArrayFactory {
public:
    ArrayFactory();

    template <typename T>
    TypedArray<T> createArray(std::vector<std::size_t> dims) {
        QX_HOST_FN(fcn, CreateArray, CREATE_ARRAY);
        impl::ArrayImpl* a = nullptr;
        detail::throwIfError(fcn(impl_.get(), detail::typeCode<T>, dims.data(), dims.size(), &a), {});
        return TypedArray<T>(detail::AdoptTag{}, a);
    }

    template <typename T>
    TypedArray<T> createScalar(T value) {
        static_assert(std::is_arithmetic_v<T>);
        QX_HOST_FN(fcn, CreateScalar, CREATE_SCALAR);
        impl::ArrayImpl* a = nullptr;
        detail::throwIfError(fcn(impl_.get(), detail::typeCode<T>, &value, &a), {});
        return TypedArray<T>(detail::AdoptTag{}, a);
    }

    StructArray createStructArray(std::vector<std::size_t> dims, std::vector<std::string> fieldNames);

    // A 1-by-1 struct array whose fields, named in order, hold `values`
    // (the host takes its own reference to each; the caller keeps its
    // arrays). The array is new and held by this call alone, so its fields
    // are stored without the unshare step of a writable access, each through
    // one reference to element 0 narrowed to the field: host operations 56,
    // 19 and 102, and 23 when the reference goes.
    StructArray createStruct(std::vector<std::string> fieldNames, const std::vector<Array>& values);

    // A new array of T with `dims` whose elements, in the host's column-major
    // order, are written by fill(T* elements), from storage the host
    // allocates and then takes over (host operations 13, and 110 or 11):
    // nothing is zeroed first and no unshare step is needed.
    template <typename T, typename Fill>
    TypedArray<T> createFilledArray(std::vector<std::size_t> dims, Fill&& fill) {
        std::size_t count = 1;
        for (std::size_t d : dims)
            if (__builtin_mul_overflow(count, d, &count)) count = static_cast<std::size_t>(-1);
        buffer_ptr_t<T> buffer = createBuffer<T>(count);
        fill(buffer.get());
        return createArrayFromBuffer<T>(std::move(dims), std::move(buffer), MemoryLayout::COLUMN_MAJOR);
    }

    template <typename T>
    buffer_ptr_t<T> createBuffer(std::size_t count) {
        QX_HOST_FN(fcn, CreateBuffer, CREATE_BUFFER);
        void* buffer = nullptr;
        detail::fn::BufferRelease release = nullptr;
        detail::throwIfError(fcn(impl_.get(), &buffer, &release, detail::typeCode<T>, count), {});
        return buffer_ptr_t<T>(static_cast<T*>(buffer), release);
    }

    // An array over the buffer's storage, laid out as `layout` says. The host
    // takes the storage over just before the call that makes the array; a
    // failure before that point leaves it with the buffer holder.
    template <typename T>
    TypedArray<T> createArrayFromBuffer(std::vector<std::size_t> dims, buffer_ptr_t<T> buffer,
                                        MemoryLayout layout = MemoryLayout::COLUMN_MAJOR) {
        const detail::fn::BufferRelease release = buffer.get_deleter();
        static const detail::fn::CreateArrayFromBufferWithLayout fcn =
            detail::probeFunction<detail::fn::CreateArrayFromBufferWithLayout>(
                detail::FunctionType::CREATE_ARRAY_FROM_BUFFER_WITH_LAYOUT);
        impl::ArrayImpl* a = nullptr;
        if (fcn) {
            detail::throwIfError(fcn(impl_.get(), detail::typeCode<T>, dims.data(), dims.size(), buffer.release(),
                                     release, &a, static_cast<int>(layout)),
                                 {});
        } else {
            if (layout == MemoryLayout::ROW_MAJOR) throwRowMajorUnsupported();
            QX_HOST_FN(fcn2, CreateArrayFromBuffer, CREATE_ARRAY_FROM_BUFFER);
            detail::throwIfError(
                fcn2(impl_.get(), detail::typeCode<T>, dims.data(), dims.size(), buffer.release(), release, &a), {});
        }
        return TypedArray<T>(detail::AdoptTag{}, a);
    }

    impl::ArrayFactoryImpl* handle() const noexcept { return impl_.get(); }

    // Holder of a host field-name list for the duration of one struct creation.
    class NameList {
    public:
        explicit NameList(detail::NameListImpl* h) : impl_(h, detail::NameListDeleter{}) {}
        detail::NameListImpl* handle() const noexcept { return impl_.get(); }

    private:
        std::shared_ptr<detail::NameListImpl> impl_;
    };

private:
    [[noreturn]] static void throwRowMajorUnsupported();

    std::shared_ptr<impl::ArrayFactoryImpl> impl_;
};

}  // namespace quilix::data
