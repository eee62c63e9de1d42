// Pixel arrays across the boundary.
//
// In: a host numeric array becomes an owned row-major element buffer with its
// sizes adapted to the number the receiving parameter expects
// (KxCppArrayForArgument, kxCppConvertDimsFromNUtoCPP). Out: a row-major (or
// otherwise strided) element buffer becomes a new column-major host array in
// which every element keeps its multi-index (kxCppCreateArray).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "kx/Copy.hpp"
#include "kx/Errors.hpp"
#include "kx/Reasons.hpp"
#include "quilix/data/ArrayFactory.hpp"

namespace kx {

using quilix::data::Array;

// Sizes of a host array adapted to exactly n entries without moving any
// element's row-major position: fewer entries are led by ones, more lose
// their first surplus entries equal to 1. Sizes with more than n entries
// other than 1 cannot be adapted and are refused ("InvalidSize") as the
// sizes of `source`.
template <bool Reverse>
std::vector<std::size_t> kxCppConvertDimsFromNUtoCPP(const std::vector<std::size_t>& dims, std::size_t n,
                                                     const InputName& source);
template <>
std::vector<std::size_t> kxCppConvertDimsFromNUtoCPP<false>(const std::vector<std::size_t>& dims, std::size_t n,
                                                            const InputName& source);

// The elements of a host array of T's host type, in row-major order, with
// the array's sizes (nuDims) and their adaptation to n entries (cppDims).
// Lives for one passthrough call; the host array is only read.
template <typename T, typename H, bool Reverse>
class KxCppArrayForArgument {
    static_assert(std::is_same_v<T, H> && !Reverse, "only same-type copies from the host are used");

public:
    KxCppArrayForArgument(const Array& array, std::size_t n)
        : nuDims(array.getDimensions()), cppDims(kxCppConvertDimsFromNUtoCPP<false>(nuDims, n, InputName(array))) {
        // The element type is checked before anything is allocated.
        const quilix::data::TypedArray<T> typed(array);
        std::size_t count = 0;
        if (!checkedProduct(nuDims, &count) || count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        buffer.reset(new T[count]);
        kxCppCopyArrayFromNU(typed.begin().operator->(), buffer.get(), nuDims);
    }
    KxCppArrayForArgument(const KxCppArrayForArgument&) = delete;
    KxCppArrayForArgument& operator=(const KxCppArrayForArgument&) = delete;

    std::unique_ptr<T[]> buffer;
    std::vector<std::size_t> nuDims;
    std::vector<std::size_t> cppDims;
};

// A new host array of T's host type with exactly `extents` as its
// dimensions, host element (i0, ..., ik) taken from buffer element
// sum(ij * strides[j]), one stride per extent. A null buffer gives an empty
// 0-by-0 double array; an extent of 0 gives an empty array of that shape and
// reads nothing. The buffer must hold every element the strides reach. The
// elements are written once, into storage the host then takes over.
template <typename T, typename S>
Array kxCppCreateArray(const S* buffer, const std::vector<std::size_t>& extents,
                       const std::vector<std::size_t>& strides) {
    if (strides.size() != extents.size())
        refuse(refusal::kInvalidArgument, "a result of extents %s needs one stride per extent, but the count of strides "
               "given is %zu", ExtentsText(extents).c_str(), strides.size());
    quilix::data::ArrayFactory factory;
    if (buffer == nullptr) return factory.createArray<double>({0, 0});
    std::size_t count = 0;
    if (!checkedProduct(extents, &count))
        refuse(refusal::kInvalidSize, "a result of extents %s holds more elements than the address range",
               ExtentsText(extents).c_str());
    if (count == 0) return factory.createArray<T>(extents);
    return factory.createFilledArray<T>(extents, [&](T* destination) {
        detail::copyToColumnMajor(buffer, destination, extents, strides);
    });
}

// The same for a row-major buffer (last index fastest), which must hold the
// product of the extents.
template <typename T, typename S>
Array kxCppCreateArray(const S* buffer, const std::vector<std::size_t>& extents) {
    return kxCppCreateArray<T>(buffer, extents, detail::rowMajorStrides(extents));
}

}  // namespace kx
