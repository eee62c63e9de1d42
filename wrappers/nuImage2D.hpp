// nuImage2D: a single-channel image built from a row-major pixel buffer.
//
// The object holds one dense matrix, OCVMat, of T's depth; getVal hands out
// independent copies of it. Copies of the object share OCVMat's pixels, as
// copies of a cv::Mat do.
#pragma once

#include <cstddef>
#include <cstring>

#include <opencv2/core.hpp>

template <typename T>
class nuImage2D {
public:
    // Copies height x width elements of `data`, row-major, into OCVMat.
    nuImage2D(const T* data, int height, int width) {
        OCVMat.create(height, width, cv::traits::Depth<T>::value);
        const std::size_t count = static_cast<std::size_t>(height) * static_cast<std::size_t>(width);
        if (count == 0) return;
        CV_Assert(data != nullptr);
        std::memcpy(OCVMat.data, data, count * sizeof(T));
    }

    // A deep copy of OCVMat.
    cv::Mat getVal() {
        cv::Mat copy;
        OCVMat.copyTo(copy);
        return copy;
    }

    cv::Mat OCVMat;
};
