// Internal pointers whose change means that objects reached through them may
// be gone: a shared pointer's object, a matrix's storage record, a sparse
// matrix's header and node pool. A parameter of such a class that the bound
// operation may change is watched: when the pointers differ after the call,
// the borrowed records of what was reached through them are dropped (a
// handle the host took of the old object is refused from then on, instead
// of reading freed memory).
//
// Matrices the call may change, by reference or through an output proxy,
// are also settled after it (settleStorage).
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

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

// A failed allocation leaves a matrix with sizes over no storage: the
// library sets the new sizes before it allocates and keeps them when the
// allocation throws. Views of such a header start at null plus their offset,
// and loops that take it for a matrix with elements read through it. After
// the call such a matrix is emptied (sizes 0; type and dimension count
// kept), as the library leaves a matrix it could not make.
inline void settleStorage(cv::Mat& m) noexcept {
    if (m.data == nullptr && m.u == nullptr && m.dims > 0 && m.total() > 0) m.release();
}
inline void settleStorage(cv::UMat& m) noexcept {
    if (m.u == nullptr && m.dims > 0 && m.total() > 0) m.release();
}
template <typename C>
constexpr bool kSettled = std::is_same_v<C, cv::Mat> || std::is_same_v<C, cv::UMat>;
template <typename T>
constexpr bool kSettled<cv::Mat_<T>> = true;
template <typename C>
constexpr bool kOutputProxy = std::is_same_v<C, cv::_OutputArray> || std::is_same_v<C, cv::_InputOutputArray>;

// The matrices an output proxy designates, settled after the call.
inline void settleTargets(const cv::_OutputArray& a) noexcept {
    void* obj = a.getObj();
    switch (a.kind()) {
        case cv::_InputArray::MAT:
            settleStorage(*static_cast<cv::Mat*>(obj));
            break;
        case cv::_InputArray::UMAT:
            settleStorage(*static_cast<cv::UMat*>(obj));
            break;
        case cv::_InputArray::STD_VECTOR_MAT:
            for (cv::Mat& m : *static_cast<std::vector<cv::Mat>*>(obj)) settleStorage(m);
            break;
        case cv::_InputArray::STD_VECTOR_UMAT:
            for (cv::UMat& m : *static_cast<std::vector<cv::UMat>*>(obj)) settleStorage(m);
            break;
        case cv::_InputArray::STD_ARRAY_MAT:
            for (int i = 0; i < a.getSz().height; ++i) settleStorage(static_cast<cv::Mat*>(obj)[i]);
            break;
        default:
            break;
    }
}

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
    explicit Watch(C* object) noexcept : object_(object) {
        if (object_ != nullptr) before_ = InternalPointers<C>::of(*object_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // After the call: drops what was reached through pointers that changed,
    // and settles a matrix.
    void check() const noexcept {
        if (object_ == nullptr) return;
        if (InternalPointers<C>::of(*object_) != before_) detail::invalidateOutside(object_, sizeof(C));
        if constexpr (kSettled<C>) settleStorage(*object_);
    }

private:
    C* object_;
    std::array<const void*, 2> before_{};
};

}  // namespace kx
