// What the records know of each bound class's layout beside its matrix
// headers (kx/Headers.hpp): the bytes an object's record covers, and whether
// a referrer of the class shares its target's first word. The primary
// templates are defined here, so that every unit that makes or reads
// handles (kx/Objects.hpp declares them) sees every class's own.
#pragma once

#include <cstddef>

#include <opencv2/core.hpp>

#include "kx/Objects.hpp"

namespace kx {

// Bytes of the object a borrowed handle designates, which its record
// covers: its class's, unless the class's objects may be views into storage
// of another layout (a node in a sparse matrix's pool, which is as long as
// the pool's node size, and ends where the pool ends). Asked without the
// records' lock, which it may take (a node's asks the sparse index): a
// thread that asked for it with the lock held would end the process.
template <typename T>
struct ObjectBytes {
    static std::size_t takingLock(const T*) noexcept { return detail::extentOf<T>(); }
};
template <typename T>
struct ObjectBytes<const T> : ObjectBytes<T> {};
// A node handle's record covers the node's own bytes, which the sparse
// matrices' index knows (its pool's node size, for a node in a pool):
// defined with that index, which it asks under the records' lock.
template <>
struct ObjectBytes<cv::SparseMat::Node> {
    static std::size_t takingLock(const cv::SparseMat::Node* n) noexcept;
};

// A copied size record designates the sizes its source designates: it holds
// the pointer to them at its start.
template <typename T>
struct SharesFirstWord {
    static constexpr bool value = false;
};
template <>
struct SharesFirstWord<cv::MatSize> {
    static constexpr bool value = true;
};

}  // namespace kx
