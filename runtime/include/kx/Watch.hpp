// Internal pointers whose change means that objects reached through them may
// be gone: a shared pointer's object, a matrix's storage record, a sparse
// matrix's header and node pool. A parameter of such a class that the bound
// operation may change is watched: when the pointers differ after the call,
// the borrowed records of what was reached through them are dropped (a
// handle the host took of the old object is refused from then on, instead
// of reading freed memory).
#pragma once

#include <array>
#include <cstddef>

#include <opencv2/core/mat.hpp>

#include "kx/Objects.hpp"

namespace kx {

template <typename T>
struct InternalPointers {
    static constexpr bool watched = false;
};
template <typename T>
struct InternalPointers<cv::Ptr<T>> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const cv::Ptr<T>& p) noexcept { return {p.get(), nullptr}; }
};
template <>
struct InternalPointers<cv::Mat> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const cv::Mat& m) noexcept { return {m.u, m.data}; }
};
template <typename T>
struct InternalPointers<cv::Mat_<T>> : InternalPointers<cv::Mat> {};
template <>
struct InternalPointers<cv::UMat> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const cv::UMat& m) noexcept { return {m.u, nullptr}; }
};
template <>
struct InternalPointers<cv::SparseMat> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const cv::SparseMat& m) noexcept {
        return {m.hdr, m.hdr != nullptr ? static_cast<const void*>(m.hdr->pool.data()) : nullptr};
    }
};

// Watches the object of a parameter the call may change (nothing for classes
// without watched pointers, or a null object).
template <typename C, bool = InternalPointers<C>::watched>
class Watch {
public:
    explicit Watch(const C*) noexcept {}
    void check() const noexcept {}
};
template <typename C>
class Watch<C, true> {
public:
    explicit Watch(const C* object) noexcept : object_(object) {
        if (object_ != nullptr) before_ = InternalPointers<C>::of(*object_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // After the call: drops what was reached through pointers that changed.
    void check() const noexcept {
        if (object_ != nullptr && InternalPointers<C>::of(*object_) != before_)
            detail::invalidateOutside(object_, sizeof(C));
    }

private:
    const C* object_;
    std::array<const void*, 2> before_{};
};

}  // namespace kx
