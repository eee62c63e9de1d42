// Passthrough bodies of the wrapper-class keys that the uniform binding rules
// do not cover (listed in bindings/wrappers/images.overrides). Each runs inside
// kx::runPassThrough and tests its own input count.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "bindings/runtime.hpp"
#include "wrappers/imageFromMat.hpp"
#include "wrappers/imageFromMat3D.hpp"
#include "wrappers/imageFromMat4D.hpp"
#include "wrappers/nuImage2D.hpp"
#include "wrappers/nuImage3D.hpp"

namespace bindings::wrappers {

// Host-image construction from the pixel array alone: the constructor's
// sizes are the array's sizes adapted to N entries (height, width and, for
// N = 3, channels), each of which must fit an int. The object is made empty
// by its own constructor (which refuses a channel count out of range), its
// matrix is created at the final size, and the pixels are transposed from
// the host's column-major order straight into the matrix buffer: one pass
// over the pixels and no intermediate row-major copy.
template <typename K>
struct HostImageShape;
template <typename T>
struct HostImageShape<nuImage2D<T>> {
    using Element = T;
    static constexpr std::size_t N = 2;
};
template <typename T>
struct HostImageShape<nuImage3D<T>> {
    using Element = T;
    static constexpr std::size_t N = 3;
};

namespace detail {
// The names of a host image's extents, in the order its pixels are read.
inline constexpr const char* kExtentNames[] = {"height", "width", "channels", "dims3", "dims4"};
}  // namespace detail

template <typename K>
void constructHostImage(Call& c) {
    using T = typename HostImageShape<K>::Element;
    constexpr std::size_t N = HostImageShape<K>::N;
    if (!counts(c, 1, 1)) return;
    const Array& array = c.input(0);
    const std::vector<std::size_t> nuDims = array.getDimensions();
    const std::vector<std::size_t> cppDims = kxCppConvertDimsFromNUtoCPP<false>(nuDims, N, InputName(array));
    // The element type is checked before anything is allocated.
    const quilix::data::TypedArray<T> pixels(array);
    int sizes[N];
    for (std::size_t i = 0; i < N; ++i) {
        if (cppDims[i] > static_cast<std::size_t>(INT_MAX))
            refuse(refusal::kInvalidSize, "%s's %s %zu exceeds 2147483647, the largest extent an image takes",
                   InputName(array).c_str(), detail::kExtentNames[i], cppDims[i]);
        sizes[i] = static_cast<int>(cppDims[i]);
    }
    std::shared_ptr<K> image;
    int channels = 1;
    if constexpr (N == 2) {
        image = std::make_shared<K>(nullptr, 0, 0);
    } else {
        channels = sizes[2];
        image = std::make_shared<K>(nullptr, 0, 0, channels);
    }
    image->OCVMat.create(sizes[0], sizes[1], CV_MAKETYPE(cv::traits::Depth<T>::value, channels));
    // Inserting or dropping sizes of 1 moves no element, so the host's own
    // sizes describe both orders.
    kxCppCopyArrayFromNU(pixels.begin().operator->(), reinterpret_cast<T*>(image->OCVMat.data), nuDims);
    c.push(kxCppCreateStructFromPointer<K>(std::move(image)));
}

namespace detail {

// An extent field of `whose` image (a reason's words for it); a negative one
// is refused.
inline std::size_t extent(int field, std::size_t which, const char* whose) {
    if (field < 0) refuse(refusal::kInvalidSize, "%s's %s %d is negative", whose, kExtentNames[which], field);
    return static_cast<std::size_t>(field);
}

// The extents Ptr is read with: [height, width, channels] and, for the
// three- and four-dimensional classes, dims3 and dims4 after them.
template <typename C>
std::vector<std::size_t> pixelExtents(const C& image, const char* whose) {
    std::vector<std::size_t> e = {extent(image.height, 0, whose), extent(image.width, 1, whose),
                                  extent(image.channels, 2, whose)};
    if constexpr (requires { image.dims3; }) e.push_back(extent(image.dims3, 3, whose));
    if constexpr (requires { image.dims4; }) e.push_back(extent(image.dims4, 4, whose));
    return e;
}

// Where host element (i, j, k, ...) lies in a buffer with the element
// strides of the matrix's dimensions 0 to n-1 (`steps`) and the channels
// adjacent: channel k of matrix element (i, j, ...).
inline std::vector<std::size_t> pixelStrides(const std::vector<std::size_t>& steps) {
    std::vector<std::size_t> s = {steps[0], steps[1], 1};
    s.insert(s.end(), steps.begin() + 2, steps.end());
    return s;
}

// The element strides, for the extents Ptr is read with, of a buffer in
// the matrix's row-major order (what the default store makes): matrix
// dimensions height, width, then dims3 and dims4, the channels innermost.
inline std::vector<std::size_t> matrixOrderStrides(const std::vector<std::size_t>& extents) {
    std::vector<std::size_t> order = {extents[0], extents[1]};
    order.insert(order.end(), extents.begin() + 3, extents.end());
    order.push_back(extents[2]);
    std::vector<std::size_t> steps = kx::detail::rowMajorStrides(order);
    steps.pop_back();
    return pixelStrides(steps);
}

// Pixels kept for the host: a host array of the element type with the
// extents Ptr is read with, in the host's column-major order, made when the
// object is constructed. It is the deleter of the std::shared_ptr over its
// elements, so it is shared by the object and its copies and released with
// the last of them. The first read of Ptr hands out the array itself; the
// host's arrays are copy-on-write, so whatever the host then does to its
// array leaves this one as it is. Every later read hands out a copy, so two
// reads never answer the same storage.
template <typename T>
struct HostPixels {
    Array array;
    bool handedOut = false;
    void operator()(T*) noexcept { array = Array(); }
};

// The store of the objects the construction passthroughs make: the copy of
// the matrix goes straight into a new host array in the host's order (one
// pass over the pixels, one new buffer), which the object keeps and Ptr
// designates. Matrices without elements, and a two-dimensional object over
// a matrix of more dimensions that is not continuous (whose first pixels
// are not a grid of rows), keep the default store.
struct HostOrderStore {
    template <typename Image>
    auto operator()(const cv::Mat& m, const Image& image, std::size_t count) const {
        using T = std::remove_pointer_t<decltype(Image::Ptr)>;
        const std::vector<std::size_t> extents = pixelExtents(image, "the new image");
        std::vector<std::size_t> strides;
        const std::size_t unit = m.elemSize1();
        if (count > 0 && m.data != nullptr && unit == sizeof(T)) {
            if constexpr (requires { image.dims3; }) {
                std::vector<std::size_t> steps;
                for (int d = 0; d < m.dims && m.step[d] % unit == 0; ++d) steps.push_back(m.step[d] / unit);
                if (steps.size() == static_cast<std::size_t>(m.dims)) strides = pixelStrides(steps);
            } else if (m.dims <= 2) {
                if (m.step[0] % unit == 0 && m.step[1] % unit == 0) strides = {m.step[0] / unit, m.step[1] / unit, 1};
            } else if (m.isContinuous()) {
                strides = matrixOrderStrides(extents);
            }
        }
        if (strides.empty()) return imageFromMatDetail::RowMajorStore{}(m, image, count);
        quilix::data::ArrayFactory factory;
        quilix::data::TypedArray<T> pixels = factory.createFilledArray<T>(extents, [&](T* destination) {
            kx::detail::copyToColumnMajor(reinterpret_cast<const T*>(m.data), destination, extents, strides);
        });
        // The elements as the host keeps them; nothing writes to them.
        T* elements = const_cast<T*>(&*std::as_const(pixels).begin());
        return std::shared_ptr<T[]>(elements, HostPixels<T>{pixels, false});
    }
};

}  // namespace detail

// Construction from a matrix for the host: the object keeps its pixels
// through the host-order store, so reading Ptr then needs no further copy.
template <typename C>
void constructImageForHost(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<const cv::Mat> matrix(c, 0);
    c.push(kxCppCreateStructFromPointer<C>(std::make_shared<C>(matrix.get(), detail::HostOrderStore{})));
}

// Read of Ptr: a host array holding the pixels with the dimensions
// [height, width, channels] and, for the three- and four-dimensional
// classes, dims3 and dims4 after them. Every element lands at its logical
// index: host element (i, j, k, ...) is channel k of matrix element
// (i, j, ...). Pixels kept for the host are handed out as they are (first
// read) or copied as they lie; a buffer in the matrix's order is copied
// into a new array.
template <typename C>
void getImagePixels(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<C&> self(c, 0, Access::Read);  // the pixels are read
    const C& image = self.get();
    using T = std::remove_pointer_t<decltype(image.Ptr)>;
    const InputName object(c.input(0));
    const std::vector<std::size_t> extents = detail::pixelExtents(image, object.c_str());
    auto* host = std::get_deleter<detail::HostPixels<T>>(image.buffer());
    if (host != nullptr && image.Ptr != nullptr && image.Ptr == image.buffer().get()) {
        if (!host->handedOut) {
            host->handedOut = true;
            c.push(host->array);
            return;
        }
        std::size_t count = 0;
        if (!checkedProduct(extents, &count))
            refuse(refusal::kInvalidSize, "%s's extents %s hold more elements than the address range", object.c_str(),
                   ExtentsText(extents).c_str());
        quilix::data::ArrayFactory factory;
        c.push(factory.createFilledArray<T>(extents, [&](T* destination) {
            std::memcpy(destination, image.Ptr, count * sizeof(T));
        }));
        return;
    }
    c.push(kxCppCreateArray<T>(image.Ptr, extents, detail::matrixOrderStrides(extents)));
}

}  // namespace bindings::wrappers
