// A matrix whose elements are fenced by memory that cannot be touched, so
// that an access the image library makes past them faults at once instead of
// landing in other data, wherever the process's heap happens to lie: what
// makes a direct call's death in a child process certain.
#pragma once

#include <sys/mman.h>

#include <cstddef>

#include <opencv2/core.hpp>

namespace fenced {

// Bytes that cannot be touched on either side of the elements' pages.
constexpr std::size_t kFence = std::size_t{1} << 20;

// A copy of `content` (of any dimensions) whose last element ends where the
// fence after it begins; the pages stay mapped for the life of the process.
inline cv::Mat copyOf(const cv::Mat& content) {
    const std::size_t bytes = content.total() * content.elemSize(), page = 4096;
    const std::size_t span = (bytes + page - 1) / page * page;
    void* base = mmap(nullptr, span + 2 * kFence, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return cv::Mat();
    char* pages = static_cast<char*>(base) + kFence;
    if (span > 0 && mprotect(pages, span, PROT_READ | PROT_WRITE) != 0) return cv::Mat();
    cv::Mat m(content.dims, content.size.p, content.type(), pages + span - bytes);
    content.copyTo(m);
    return m;
}

}  // namespace fenced
