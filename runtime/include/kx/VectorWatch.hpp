// Watches of vectors a call may change, of any element type (no image
// library header is needed): when a vector's elements moved or shrank, its
// record is filed where they are now, the views of headers among them move
// with them, and the records of what lay in the storage it gave up go
// (vectorChanged, the one place that decides what a move or a shrink gives
// up).
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "kx/Objects.hpp"

namespace kx::detail {

// The storage a vector's elements gave up between two looks at them (each
// where they start and how many bytes they take): all of it where they
// moved, the part past their new end where they shrank in place, none where
// they stayed or grew in place.
inline Span storageGivenUp(const void* before, std::size_t bytesBefore, const void* now, std::size_t bytesNow) noexcept {
    const auto at = reinterpret_cast<std::uint64_t>(before);
    if (now != before) return {at, at + bytesBefore};
    if (bytesNow < bytesBefore) return {at + bytesNow, at + bytesBefore};
    return {};
}

// After a change to the vector at `vector` (null: a vector the records do
// not file) whose elements were `bytesBefore` bytes at `before` and are
// `bytesNow` at `now`: its record is filed where its elements are now, the
// views of the headers among them move with them (those that stay), and the
// records of what lay in the storage it gave up (storageGivenUp) go.
void vectorChanged(const void* vector, const void* before, std::size_t bytesBefore, const void* now,
                   std::size_t bytesNow) noexcept;

// A vector the call may change, as it is before the call. A vector of bool
// has no storage of elements.
template <typename E>
class VectorWatch {
    static constexpr bool kElements = !std::is_same_v<E, bool>;

public:
    explicit VectorWatch(std::vector<E>* v) noexcept : v_(v) {
        if constexpr (kElements) {
            data_ = v->data();
            size_ = v->size();
        }
    }
    VectorWatch(const VectorWatch&) = delete;
    VectorWatch& operator=(const VectorWatch&) = delete;
    void check() const noexcept {
        if constexpr (kElements) vectorChanged(v_, data_, size_ * sizeof(E), v_->data(), v_->size() * sizeof(E));
    }

private:
    std::vector<E>* v_;
    const E* data_ = nullptr;
    std::size_t size_ = 0;
};

// The byte storage of an object's parts (a sparse matrix's node pool,
// kx/Watch.hpp's HeldParts) as it is before the call: where the same
// storage moved or shrank after it, what lay in the part it gave up goes.
class HeldWatch {
public:
    explicit HeldWatch(const std::vector<unsigned char>* held) noexcept
        : held_(held), data_(held ? held->data() : nullptr), size_(held ? held->size() : 0) {}
    void check(const std::vector<unsigned char>* now) const noexcept {
        if (held_ == nullptr || now != held_ || data_ == nullptr) return;  // another storage: the pointers' watch's
        vectorChanged(now, data_, size_, now->data(), now->size());
    }

private:
    const std::vector<unsigned char>* held_;
    const unsigned char* data_;
    std::size_t size_;
};

}  // namespace kx::detail
