// The replaced global allocation functions of a program that allocates
// through its own functions (a suite with OWN_ALLOCATOR). Included once, in
// the program's one unit, after it defines in its own namespace
// `void* allocate(std::size_t n, void* caller)` (throws std::bad_alloc to
// fail; `caller` is the return address of the operator's caller) and
// `void release(void* p) noexcept`.
#pragma once

#include <cstddef>
#include <new>

namespace {
namespace QX_UNIT {
void* allocateOrNull(std::size_t n, void* caller) noexcept {
    try {
        return allocate(n, caller);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace QX_UNIT
}  // namespace
void* operator new(std::size_t n) { return QX_UNIT::allocate(n, __builtin_return_address(0)); }
void* operator new[](std::size_t n) { return QX_UNIT::allocate(n, __builtin_return_address(0)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return QX_UNIT::allocateOrNull(n, __builtin_return_address(0));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return QX_UNIT::allocateOrNull(n, __builtin_return_address(0));
}
void operator delete(void* p) noexcept { QX_UNIT::release(p); }
void operator delete(void* p, std::size_t) noexcept { QX_UNIT::release(p); }
void operator delete[](void* p) noexcept { QX_UNIT::release(p); }
void operator delete[](void* p, std::size_t) noexcept { QX_UNIT::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { QX_UNIT::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { QX_UNIT::release(p); }
