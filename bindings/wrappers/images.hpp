// Passthrough bodies of the wrapper-class keys that the uniform binding rules
// do not cover (listed in bindings/wrappers/images.overrides). Each runs inside
// kx::runPassThrough and tests its own input count.
#pragma once

#include <climits>
#include <cstddef>
#include <memory>
#include <vector>

#include "kx/Binding.hpp"
#include "kx/Images.hpp"
#include "wrappers/imageFromMat.hpp"
#include "wrappers/imageFromMat3D.hpp"
#include "wrappers/imageFromMat4D.hpp"
#include "wrappers/nuImage2D.hpp"
#include "wrappers/nuImage3D.hpp"

namespace kx::wrappers {

// Host-image construction from the pixel array alone: the constructor's
// sizes are the array's sizes adapted to N entries (height, width and, for
// N = 3, channels), each of which must fit an int. The object is made empty
// by its own constructor (which refuses a channel count out of range), its
// matrix is created at the final size, and the pixels are transposed from
// the host's column-major order straight into the matrix buffer: one pass
// over the pixels and no intermediate row-major copy.
template <typename K, typename T, std::size_t N>
void constructHostImage(Call& c) {
    static_assert(N == 2 || N == 3);
    if (!counts(c, 1, 1)) return;
    const Array& array = c.input(0);
    const std::vector<std::size_t> nuDims = array.getDimensions();
    const std::vector<std::size_t> cppDims = kxCppConvertDimsFromNUtoCPP<false>(nuDims, N);
    // The element type is checked before anything is allocated.
    const quilix::data::TypedArray<T> pixels(array);
    int sizes[N];
    for (std::size_t i = 0; i < N; ++i) {
        if (cppDims[i] > static_cast<std::size_t>(INT_MAX)) refuse(refusal::kInvalidSize);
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

inline std::size_t extent(int field) {
    if (field < 0) refuse(refusal::kInvalidSize);
    return static_cast<std::size_t>(field);
}

}  // namespace detail

// Read of Ptr: a new host array holding a copy of the pixel buffer, with the
// dimensions [height, width, channels] and, for the three- and
// four-dimensional classes, dims3 and dims4 after them. Every element lands
// at its logical index: host element (i, j, k, ...) is channel k of matrix
// element (i, j, ...).
template <typename C>
void getImagePixels(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<C&> self(c, 0);
    const C& image = self.get();
    const std::size_t h = detail::extent(image.height), w = detail::extent(image.width),
                      ch = detail::extent(image.channels);
    if constexpr (requires { image.dims4; }) {
        const std::size_t d3 = detail::extent(image.dims3), d4 = detail::extent(image.dims4);
        c.push(kxCppCreateArray<std::remove_pointer_t<decltype(image.Ptr)>>(
            image.Ptr, {h, w, ch, d3, d4}, {w * d3 * d4 * ch, d3 * d4 * ch, 1, d4 * ch, ch}));
    } else if constexpr (requires { image.dims3; }) {
        const std::size_t d3 = detail::extent(image.dims3);
        c.push(kxCppCreateArray<std::remove_pointer_t<decltype(image.Ptr)>>(image.Ptr, {h, w, ch, d3},
                                                                             {w * d3 * ch, d3 * ch, 1, ch}));
    } else {
        c.push(kxCppCreateArray<std::remove_pointer_t<decltype(image.Ptr)>>(image.Ptr, {h, w, ch}));
    }
}

}  // namespace kx::wrappers
