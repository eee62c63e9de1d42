// Reading the numeric fields of handle and container structs (runtime
// sources only).
#pragma once

#include "quilix/data/Array.hpp"

namespace kx::detail {

// Element 0 of field `name` of struct element 0, converted to T from
// whatever numeric host type it has.
template <typename T>
T readField(const quilix::data::StructArray& s, const char* name) {
    quilix::data::Array value = s[0][name];
    return quilix::data::detail::castTo<T, false>(value[0]);
}

}  // namespace kx::detail
