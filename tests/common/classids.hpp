// Class identifiers as the generated class table gives them (classinfo.hpp,
// made from registry/classes.tsv): a test names the class, not the number.
#pragma once

#include <cstdint>

#include "classinfo.hpp"

namespace classid {

// The identifier n of bound class T. An owning handle of a T carries n + 1
// as its "sharedPtrClassID", n + 2 when the object is const.
template <class T>
inline constexpr std::uint32_t of = kx::ClassInfo<T>::id;

// The identifier of the host-side array of T: a bound class that has one,
// or one of the fundamental element types.
template <class T>
inline constexpr std::uint32_t array = kx::ContainerId<T>::value;

}  // namespace classid
