// Reading the numeric fields of handle and container structs (runtime
// sources only).
#pragma once

#include <new>

#include "quilix/data/Array.hpp"

namespace kx::detail {

// Element 0 of field `name` of struct element 0, converted to T from
// whatever numeric host type it has. The field's value is only read, so its
// element is taken without an unshare step (which would have the host copy
// the value, since the struct still holds it): host operations 56, 19 and
// 97 for the field, 56, 93 and 101 for its element. A read the host could
// not serve for want of memory raises std::bad_alloc: its readers take a
// host exception for a field the struct lacks (a two-field handle), which a
// shortage never says.
template <typename T>
T readField(const quilix::data::StructArray& s, const char* name) {
    try {
        const quilix::data::Array value = s[0][name];
        return quilix::data::detail::castTo<T, false>(value[0]);
    } catch (const quilix::data::detail::HostException<quilix::data::ExceptionType::OutOfMemory>&) {
        throw std::bad_alloc();
    }
}

}  // namespace kx::detail
