// nuImage3D: a multi-channel image built from a row-major pixel buffer whose
// channels lie innermost.
//
// The object holds one dense matrix, OCVMat, of height rows, width columns
// and `channels` channels of T's depth; getVal hands out independent copies
// of it. Copies of the object share OCVMat's pixels, as copies of a cv::Mat do.
#pragma once

#include <cstddef>
#include <cstring>

#include <opencv2/core.hpp>

template <typename T>
class nuImage3D {
public:
    // Copies height x width x channels elements of `data` into OCVMat. A
    // channel count the type code cannot carry is refused before anything
    // is allocated.
    nuImage3D(const T* data, int height, int width, int channels) {
        CV_Assert(channels >= 1 && channels <= CV_CN_MAX);
        OCVMat.create(height, width, CV_MAKETYPE(cv::traits::Depth<T>::value, channels));
        const std::size_t count = static_cast<std::size_t>(height) * static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(channels);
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
