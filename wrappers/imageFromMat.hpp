// imageFromMat: copies a dense matrix's elements into a pixel buffer of its
// own, which the host reads back through Ptr as a height x width x channels
// array.
//
// The buffer holds the matrix's elements in its logical row-major order, the
// channels of one element side by side. It is owned jointly by the object
// and its copies and freed with the last of them; Ptr designates it.
//
// Where the buffer comes from is the pixel store's business: the default
// store (imageFromMatDetail::RowMajorStore) allocates it on the heap and
// copies the elements in that order. An object made with another store
// keeps its pixels the way that store says (the objects the host builds
// keep them as a host array in the host's order, bindings/wrappers), and
// only readers that know the store look at them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include <opencv2/core.hpp>

namespace imageFromMatDetail {

// A buffer of `count` elements of T, never null (an empty buffer has room
// for one element).
template <typename T>
std::shared_ptr<T[]> allocate(std::size_t count) {
    return std::shared_ptr<T[]>(new T[count == 0 ? 1 : count]);
}

// Copies the first `count` scalar elements of `m`, in its logical row-major
// order, to `destination`. The caller guarantees that `m` holds at least
// `count` scalars of T's size; rows or planes apart from each other in
// memory are copied one by one.
template <typename T>
void copyElements(const cv::Mat& m, T* destination, std::size_t count) {
    if (count == 0) return;
    CV_Assert(m.data != nullptr && m.elemSize1() == sizeof(T));
    if (m.isContinuous()) {
        std::memcpy(destination, m.data, count * sizeof(T));
        return;
    }
    const cv::Mat* arrays[] = {&m, nullptr};
    uchar* plane[1] = {nullptr};
    cv::NAryMatIterator it(arrays, plane, 1);
    const std::size_t perPlane = it.size * static_cast<std::size_t>(m.channels());
    for (std::size_t p = 0; p < it.nplanes && count > 0; ++p, ++it) {
        const std::size_t n = std::min(perPlane, count);
        std::memcpy(destination, plane[0], n * sizeof(T));
        destination += n;
        count -= n;
    }
}

// The default pixel store: store(matrix, object, count) answers a new heap
// buffer of `count` elements holding the matrix's first `count` scalars in
// its logical row-major order.
struct RowMajorStore {
    template <typename Image>
    auto operator()(const cv::Mat& m, const Image&, std::size_t count) const {
        using T = std::remove_pointer_t<decltype(Image::Ptr)>;
        std::shared_ptr<T[]> buffer = allocate<T>(count);
        copyElements(m, buffer.get(), count);
        return buffer;
    }
};

}  // namespace imageFromMatDetail

template <typename T>
class imageFromMat {
public:
    // Records the matrix's sizes of dimensions 0 and 1, its channel count and
    // its dimension count, and copies height x width x channels elements.
    // A matrix with elements must be of T's depth; one of more than two
    // dimensions contributes its first height x width elements.
    imageFromMat(const cv::Mat OCVMat) : imageFromMat(OCVMat, imageFromMatDetail::RowMajorStore{}) {}

    // The same with the buffer made by `store`, called as store(OCVMat,
    // *this, count) once the sizes are set: it answers the std::shared_ptr
    // of T[] that owns the buffer, which no longer depends on the matrix.
    template <typename Store>
    imageFromMat(const cv::Mat& OCVMat, Store&& store) {
        dims = OCVMat.dims;
        // The size record has at least two entries (rows and cols for a
        // matrix of up to two dimensions, 0 for an empty one).
        height = OCVMat.size.p[0];
        width = OCVMat.size.p[1];
        channels = OCVMat.channels();
        const int imgDepth = OCVMat.depth();
        constexpr int depth = cv::traits::Depth<T>::value;
        CV_Assert(OCVMat.empty() || imgDepth == depth);
        // With more than two dimensions, a size of 0 further on leaves fewer
        // elements than height x width.
        const std::size_t pixels = static_cast<std::size_t>(height) * static_cast<std::size_t>(width);
        CV_Assert(pixels <= OCVMat.total());
        const std::size_t count = pixels * static_cast<std::size_t>(channels);
        buffer_ = store(OCVMat, *this, count);
        Ptr = buffer_.get();
    }

    T* getPtr() { return Ptr; }
    // The owner of the buffer that the constructor made.
    const std::shared_ptr<T[]>& buffer() const noexcept { return buffer_; }

    int height = 0;
    int width = 0;
    int channels = 0;
    int dims = 0;
    T* Ptr = nullptr;

private:
    std::shared_ptr<T[]> buffer_;  // what Ptr designates
};
