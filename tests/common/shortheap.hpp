// Every allocation of an armed thread counted, and the chosen ones failing:
// the replaced allocation functions of a program of its own (a library
// suite declared OWN_ALLOCATOR, or a program that links no fenced heap).
// While a thread is armed (`arm`), its allocations are numbered from 0; the
// one numbered `at` fails, and with `on` every later one too. Replaced are
// operator new and new[] (common/replacednew.hpp) and, outside
// AddressSanitizer (whose allocator stays in charge of malloc there),
// malloc and its kin, over glibc's own functions, which also serve the
// blocks of the replaced operator new. Included once, in the program's one
// unit, before any other use of the allocation functions.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#if defined(__SANITIZE_ADDRESS__)
#define QX_SHORT_MALLOC 0
#else
#define QX_SHORT_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t n);
void __libc_free(void* p);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t n);
void* __libc_memalign(std::size_t alignment, std::size_t n);
void* __libc_valloc(std::size_t n);
void* __libc_pvalloc(std::size_t n);
}
#endif

namespace {
namespace QX_UNIT {
namespace shortheap {

thread_local bool tArmed = false;
long gSeen = 0;
long gFailAt = -1;
bool gFailOn = false;
long gFailed = 0;
// Called with the caller of each malloc (or kin) that fails, where set.
void (*gMallocFailed)(void* caller) noexcept = nullptr;

// Counts an allocation of the armed thread: whether it fails. `caller`,
// for malloc and its kin: where it was called from.
bool failsNow(void* caller = nullptr) noexcept {
    if (!tArmed) return false;
    const long k = gSeen++;
    if (gFailAt < 0 || (k != gFailAt && !(gFailOn && k > gFailAt))) return false;
    ++gFailed;
    if (caller != nullptr && gMallocFailed != nullptr) gMallocFailed(caller);
    return true;
}

// Arms the calling thread: its allocations from now are counted, the
// `at`-th failing, and with `on` every later one (none where `at` is
// negative).
inline void arm(long at, bool on) noexcept {
    gSeen = 0;
    gFailed = 0;
    gFailAt = at;
    gFailOn = on;
    tArmed = true;
}
inline void disarm() noexcept {
    tArmed = false;
    gFailAt = -1;
}
inline long seen() noexcept { return gSeen; }
inline long failed() noexcept { return gFailed; }

// The count stands still while other work runs on the armed thread (a
// host's own callbacks).
class Paused {
public:
    Paused() noexcept : was_(tArmed) { tArmed = false; }
    ~Paused() { tArmed = was_; }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

private:
    bool was_;
};

inline void* rawAllocate(std::size_t n) noexcept {
#if QX_SHORT_MALLOC
    return __libc_malloc(n);
#else
    return std::malloc(n);
#endif
}
inline void rawRelease(void* p) noexcept {
#if QX_SHORT_MALLOC
    __libc_free(p);
#else
    std::free(p);
#endif
}

}  // namespace shortheap

void* allocate(std::size_t n, void*) {
    if (shortheap::failsNow()) throw std::bad_alloc();
    if (void* p = shortheap::rawAllocate(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void release(void* p) noexcept { shortheap::rawRelease(p); }

}  // namespace QX_UNIT
}  // namespace
#include "common/replacednew.hpp"

#if QX_SHORT_MALLOC
#define QX_SHORT_FAILS() QX_UNIT::shortheap::failsNow(__builtin_return_address(0))
extern "C" {
void* malloc(std::size_t n) noexcept {
    if (QX_SHORT_FAILS()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(n);
}
void free(void* p) noexcept { __libc_free(p); }
void* calloc(std::size_t n, std::size_t size) noexcept {
    if (QX_SHORT_FAILS()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) noexcept {
    // A realloc to no bytes frees; any other may fail.
    if ((p == nullptr || n != 0) && QX_SHORT_FAILS()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n) noexcept {
    if (QX_SHORT_FAILS()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) noexcept {
    if (QX_SHORT_FAILS()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    if (QX_SHORT_FAILS()) return ENOMEM;
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t n) noexcept {
    if (QX_SHORT_FAILS()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_valloc(n);
}
void* pvalloc(std::size_t n) noexcept {
    if (QX_SHORT_FAILS()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_pvalloc(n);
}
}
#undef QX_SHORT_FAILS
#endif
