// The image library's own allocations (new[] and new), fenced by inaccessible
// memory on request, so that a read or write past or before them faults at
// once, wherever the heap lies:
// - arrays (new[]) end where an inaccessible page begins while
//   guardpages::libraryArrays is set, as fenced matrices do. They start
//   filled with what is not 0 (each float and double about 0.5), as a heap
//   that is used again may hold, not with the zeros of fresh pages;
// - single objects of 64 KiB or more (new: the library's large std::vector
//   buffers) begin where guardpages::kFence bytes of inaccessible memory end
//   while guardpages::libraryBlocksBehindFence is set. Smaller blocks, which
//   its parallel loops make by the thousand, are left alone;
// - single objects of every size end where an inaccessible page begins while
//   guardpages::libraryObjectsBeforeFence is set (around a call that makes
//   few).
// Fenced blocks are never freed: the child that sets a flag ends with the
// call. Otherwise, and for what was allocated before, the next definition
// (the standard library's or the sanitizer's) serves, so that each block
// goes back to where it came from.
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "common/guardpages.hpp"

namespace {
template <typename F>
F nextDefinition(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The blocks of one form handed out fenced, which its delete leaves alone.
template <std::size_t N>
struct Fenced {
    std::array<void*, N> blocks;
    std::size_t count = 0;
    bool full() const { return count == N; }
    void* add(void* p) { return blocks[count++] = p; }
    bool has(void* p) const {
        return std::find(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(count), p) !=
               blocks.begin() + static_cast<std::ptrdiff_t>(count);
    }
};
Fenced<4096> arrays;
Fenced<4096> objects;
constexpr std::size_t kLargeObject = std::size_t{64} << 10;
}  // namespace

void* operator new[](std::size_t bytes) {
    if (guardpages::libraryArrays && !arrays.full()) {
        unsigned char* p = guardpages::placeBeforeGuardPage(bytes, alignof(std::max_align_t));
        std::memset(p, 0x3f, bytes);
        return arrays.add(p);
    }
    static const auto next = nextDefinition<void* (*)(std::size_t)>("_Znam");
    return next(bytes);
}
void operator delete[](void* p) noexcept {
    if (arrays.has(p)) return;
    static const auto next = nextDefinition<void (*)(void*)>("_ZdaPv");
    next(p);
}
void operator delete[](void* p, std::size_t bytes) noexcept {
    if (arrays.has(p)) return;
    static const auto next = nextDefinition<void (*)(void*, std::size_t)>("_ZdaPvm");
    next(p, bytes);
}

void* operator new(std::size_t bytes) {
    if (guardpages::libraryObjectsBeforeFence && !objects.full()) {
        const std::size_t align = bytes % 16 == 0 ? 16 : bytes % 8 == 0 ? 8 : bytes % 4 == 0 ? 4 : bytes % 2 == 0 ? 2 : 1;
        return objects.add(guardpages::placeBeforeGuardPage(bytes, align));
    }
    if (guardpages::libraryBlocksBehindFence && bytes >= kLargeObject && !objects.full()) {
        guardpages::FencedPages pages(bytes, 0, guardpages::kFence);
        pages.keep();
        return objects.add(pages.first());
    }
    static const auto next = nextDefinition<void* (*)(std::size_t)>("_Znwm");
    return next(bytes);
}
void operator delete(void* p) noexcept {
    if (objects.has(p)) return;
    static const auto next = nextDefinition<void (*)(void*)>("_ZdlPv");
    next(p);
}
void operator delete(void* p, std::size_t bytes) noexcept {
    if (objects.has(p)) return;
    static const auto next = nextDefinition<void (*)(void*, std::size_t)>("_ZdlPvm");
    next(p, bytes);
}
