// imageFromMat3D: copies a three-dimensional dense matrix into a pixel buffer
// of its own, read back by the host through Ptr as a height x width x
// channels x dims3 array. Buffer ownership as for imageFromMat.
#pragma once

#include <cstddef>
#include <memory>

#include <opencv2/core.hpp>

#include "imageFromMat.hpp"

template <typename T>
class imageFromMat3D {
public:
    // Copies every element of a matrix of three dimensions and T's depth (no elements: any
    // depth), in its logical order with the channels innermost; `store` as for imageFromMat.
    imageFromMat3D(const cv::Mat OCVMat) : imageFromMat3D(OCVMat, imageFromMatDetail::RowMajorStore{}) {}
    template <typename Store> imageFromMat3D(const cv::Mat& OCVMat, Store&& store) {
        dims = 3;
        Ptr = nullptr;
        const int imgDims = OCVMat.dims;
        CV_Assert(imgDims == dims);
        height = OCVMat.size[0];
        width = OCVMat.size[1];
        channels = OCVMat.channels();
        // The size record must agree with the header's dimension count.
        const int sizeDims = OCVMat.size.dims();
        CV_Assert(sizeDims == dims);
        dims3 = OCVMat.size[2];
        const int imgDepth = OCVMat.depth();
        constexpr int depth = cv::traits::Depth<T>::value;
        CV_Assert(OCVMat.empty() || imgDepth == depth);
        const std::size_t count = OCVMat.total() * static_cast<std::size_t>(channels);
        buffer_ = store(OCVMat, *this, count);
        Ptr = buffer_.get();
    }

    // The owner of the buffer that the constructor made.
    const std::shared_ptr<T[]>& buffer() const noexcept { return buffer_; }

    int height = 0;
    int width = 0;
    int channels = 0;
    int dims = 3;
    int dims3 = 0;
    T* Ptr = nullptr;

private:
    std::shared_ptr<T[]> buffer_;  // what Ptr designates
};
