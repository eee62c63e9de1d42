// Every block a process allocates (new, new[] and the malloc family) served
// from fenced pages once fenceEveryBlock has been called: what makes a
// direct call's end in a child process certain, wherever the heap lay and
// whatever it held before (common/fencedheap.hpp).
//
// The fenced heap is one reservation of inaccessible memory cut into slots
// of kSlot bytes. A block takes the pages it needs at the start of the next
// free slot (a large one, several slots), and ends where the slot's
// inaccessible rest begins, at least kFence bytes of it: a read or write
// past the block faults at once. Freed blocks go back to inaccessible
// memory and their slots are never used again, so that the same sequence of
// allocations makes the same layout, and a use after a free faults too.
// Fresh pages hold zeros; arrays (new[]) start filled with what is not 0
// (each float and double about 0.5), as a heap that is used again may hold.
//
// Each live fenced block parts the reservation into two more mappings, and
// a process has only so many (vm.max_map_count): past a fixed number of
// live blocks, which leaves a fixed share of the mappings to everything
// else, blocks are packed one after another, unfenced but as fresh, in a
// second reservation of the heap's own. Once the heap serves, every block
// comes from it or fails as the system's allocator would fail it: which
// blocks are fenced and where each lies never depends on what the process
// had mapped before, nor on the allocator behind it.
//
// Until then, and for the blocks allocated before, the next definitions
// serve: glibc's allocator in the plain build, the sanitizer's under
// AddressSanitizer, so that each block goes back to where it came from.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/fencedheap.hpp"

// The allocator the fenced heap stands in front of.
extern "C" {
#if defined(QX_NEXT_ALLOCATOR_SANITIZED)
void* __interceptor_malloc(std::size_t);
void* __interceptor_calloc(std::size_t, std::size_t);
void* __interceptor_realloc(void*, std::size_t);
void __interceptor_free(void*);
void* __interceptor_memalign(std::size_t, std::size_t);
std::size_t __interceptor_malloc_usable_size(void*);
#define QX_NEXT(name) __interceptor_##name
#else
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
#define QX_NEXT(name) __libc_##name
#endif
}

namespace {

using guardpages::kFence;

constexpr std::size_t kSlot = 2 * kFence;                     // a block of up to kFence bytes and its fence
constexpr std::size_t kReservation = std::size_t{4} << 40;    // 2 Mi slots
constexpr std::size_t kSlots = kReservation / kSlot;
constexpr std::size_t kPackedReservation = std::size_t{1} << 40;  // the packed blocks' address space

std::size_t next_usable_size(void* p) {
#if defined(QX_NEXT_ALLOCATOR_SANITIZED)
    return __interceptor_malloc_usable_size(p);
#else
    static const auto next = reinterpret_cast<std::size_t (*)(void*)>(dlsym(RTLD_NEXT, "malloc_usable_size"));
    return next ? next(p) : 0;
#endif
}

// What a slot holds: the block that starts in it (null where none does) and
// the pages it took.
struct Slot {
    unsigned char* block;
    std::size_t bytes;
    std::size_t pages;  // bytes of the pages, from the slot's start
};

// How many mappings the process may have (vm.max_map_count): a setting of
// the system, the same for every process of a run.
std::size_t mappingLimit() {
    char text[32] = {};
    const int fd = open("/proc/sys/vm/max_map_count", O_RDONLY);
    const ssize_t n = fd >= 0 ? read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) close(fd);
    return n > 0 ? std::strtoul(text, nullptr, 10) : 65530;
}

// A packed block's header, just before it: its size, and whether it is live.
struct Packed {
    std::size_t bytes;
    std::size_t live;
};
constexpr std::size_t kLivePacked = 0x9acced;

class FencedHeap {
public:
    bool active() const { return active_.load(std::memory_order_acquire); }

    // Reserves the heap, `shiftPages` pages further on than the reservation
    // starts, and serves every block from here on. The reservations are
    // inaccessible memory, which costs nothing until a block's pages are
    // made accessible; they are then counted against the system's memory as
    // any allocator's are, so that a block no allocator could give fails
    // here too.
    void start(std::size_t shiftPages) {
        if (active()) return;
        const std::size_t page = guardpages::pageBytes();
        // A slot of inaccessible memory before the first, and the shift's pages.
        void* r = mmap(nullptr, kReservation + 2 * kSlot, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        void* s = mmap(nullptr, kSlots * sizeof(Slot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
        void* p = mmap(nullptr, kPackedReservation, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (r == MAP_FAILED || s == MAP_FAILED || p == MAP_FAILED) return;  // the next allocator serves; the layouts show any difference
        base_ = static_cast<unsigned char*>(r) + kSlot + (shiftPages * page) % kSlot;
        slots_ = static_cast<Slot*>(s);
        packed_ = packedNext_ = packedOpen_ = static_cast<unsigned char*>(p);
        budget_ = fencedBlockBudget();
        active_.store(true, std::memory_order_release);
    }

    // As many live fenced blocks as leave kOtherMappings of the process's
    // mappings to everything else: each takes two (a full count fails every
    // mmap and brk).
    static std::size_t fencedBlockBudget() {
        const std::size_t limit = mappingLimit();
        return limit > kOtherMappings ? (limit - kOtherMappings) / 2 : 0;
    }

    // A block of `bytes` starting at a multiple of `align` (at most kFence),
    // ending as close to the fence after it as that allows, or starting just
    // after the fence before it (`behind`); past the budget of live fenced
    // blocks or the slots, packed where `mayPack` allows. Null where the
    // system has no memory for its pages, or the heap no room for it.
    void* allocate(std::size_t bytes, std::size_t align, bool behind, bool mayPack) {
        const std::size_t page = guardpages::pageBytes();
        if (align > kFence || bytes > kReservation / 2) return nullptr;
        const std::size_t pages = std::max(page, guardpages::wholePages(bytes + (align > page ? align : 0)));
        const std::size_t slots = (pages + kFence + kSlot - 1) / kSlot;
        Lock lock(busy_);
        if (next_ + slots > kSlots || live_ >= budget_) return mayPack ? packed(bytes, align) : nullptr;
        unsigned char* start = base_ + next_ * kSlot;
        if (mprotect(start, pages, PROT_READ | PROT_WRITE) != 0) return nullptr;
        const auto end = reinterpret_cast<std::uintptr_t>(start + pages - bytes);
        unsigned char* block = behind ? start : reinterpret_cast<unsigned char*>(end / align * align);
        slots_[next_] = {block, bytes, pages};
        next_ += slots;
        ++live_;
        return block;
    }

    // Whether `p` lies in either of the heap's reservations.
    bool holds(const void* p) const {
        const auto* b = static_cast<const unsigned char*>(p);
        return active() && ((b >= base_ && b < base_ + kReservation) || (b >= packed_ && b < packedNext_));
    }

    // The slot of a fenced block this heap served, or null.
    Slot* find(void* p) {
        if (!active() || p < base_ || p >= base_ + kReservation) return nullptr;
        Slot& s = slots_[(static_cast<unsigned char*>(p) - base_) / kSlot];
        return s.block == p ? &s : nullptr;
    }
    // The header of a live packed block this heap served, or null.
    Packed* findPacked(void* p) {
        auto* b = static_cast<unsigned char*>(p);
        if (!active() || b < packed_ + sizeof(Packed) || b >= packedNext_) return nullptr;
        auto* h = reinterpret_cast<Packed*>(b - sizeof(Packed));
        return h->live == kLivePacked || h->live == ~kLivePacked ? h : nullptr;
    }

    // Gives a block's pages back to inaccessible memory, which joins the
    // mappings around it again; a block freed twice ends the process, as
    // glibc's check of its heap does.
    void release(Slot& s) {
        Lock lock(busy_);
        if (s.pages == 0) std::abort();
        unsigned char* start = base_ + (s.block - base_) / kSlot * kSlot;
        mmap(start, s.pages, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        s.pages = 0;
        --live_;
    }
    // A packed block: its whole pages go back to the system (its space is
    // never used again), its header says it is freed.
    void release(Packed& h) {
        Lock lock(busy_);
        if (h.live != kLivePacked) std::abort();
        h.live = ~kLivePacked;
        const std::size_t page = guardpages::pageBytes();
        const auto first = (reinterpret_cast<std::uintptr_t>(&h + 1) + page - 1) / page * page;
        const auto last = (reinterpret_cast<std::uintptr_t>(&h + 1) + h.bytes) / page * page;
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }

private:
    // Mappings left to the libraries, the next allocator, the matrices of
    // the GuardPageAllocator past the budget and the rest of the process:
    // many times what a suite's process has (a few hundred, a sanitized one
    // up to a few thousand).
    static constexpr std::size_t kOtherMappings = 16384;

    struct Lock {
        explicit Lock(std::atomic_flag& f) : flag(f) {
            while (flag.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~Lock() { flag.clear(std::memory_order_release); }
        std::atomic_flag& flag;
    };

    // A block packed after the last, on its own header, in pages made
    // accessible as the blocks reach them (one mapping however many there
    // are). Said once: from then on, blocks are not fenced.
    void* packed(std::size_t bytes, std::size_t align) {
        if (!full_) {
            full_ = true;
            static const char text[] =
                "fenced heap: as many blocks live as the process's mappings allow fenced; further blocks are packed "
                "unfenced\n";
            (void)!write(STDERR_FILENO, text, sizeof text - 1);
        }
        align = std::max(align, alignof(std::max_align_t));
        const auto at = (reinterpret_cast<std::uintptr_t>(packedNext_) + sizeof(Packed) + align - 1) / align * align;
        auto* block = reinterpret_cast<unsigned char*>(at);
        if (bytes > kPackedReservation - static_cast<std::size_t>(block - packed_)) return nullptr;
        unsigned char* end = block + bytes;
        if (end > packedOpen_) {
            const std::size_t grow = std::max(kFence, guardpages::wholePages(static_cast<std::size_t>(end - packedOpen_)));
            if (grow > kPackedReservation - static_cast<std::size_t>(packedOpen_ - packed_) ||
                mprotect(packedOpen_, grow, PROT_READ | PROT_WRITE) != 0)
                return nullptr;
            packedOpen_ += grow;
        }
        *reinterpret_cast<Packed*>(block - sizeof(Packed)) = {bytes, kLivePacked};
        packedNext_ = end;
        return block;
    }

    std::atomic<bool> active_{false};
    std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    unsigned char* base_ = nullptr;
    Slot* slots_ = nullptr;
    unsigned char *packed_ = nullptr, *packedNext_ = nullptr, *packedOpen_ = nullptr;
    std::size_t next_ = 0, live_ = 0, budget_ = 0;
    bool full_ = false;
};

FencedHeap heap;

// The alignment a block of `bytes` needs at most: the largest power of two
// up to 16 that divides its size (an object's alignment divides its size,
// and so does an array's with the count new[] puts before it), so that it
// ends right at the fence.
std::size_t objectAlignment(std::size_t bytes) {
    return bytes % 16 == 0 ? 16 : bytes % 8 == 0 ? 8 : bytes % 4 == 0 ? 4 : bytes % 2 == 0 ? 2 : 1;
}

// A block of the heap, null where it has none to give; for malloc, new and
// the rest, which the heap serves whole once it is active.
void* fenced(std::size_t bytes, std::size_t align, bool behind) { return heap.allocate(bytes, align, behind, true); }

bool behindFence(std::size_t bytes) { return bytes >= guardpages::blocksBehindFenceFrom; }

// A fresh single block as guardpages::unsetBlockWord says.
void* unset(void* p, std::size_t bytes) {
    if (p != nullptr && guardpages::unsetBlockWord != 0)
        for (std::size_t i = 0; i + sizeof(unsigned) <= bytes; i += sizeof(unsigned))
            std::memcpy(static_cast<unsigned char*>(p) + i, &guardpages::unsetBlockWord, sizeof(unsigned));
    return p;
}

// malloc's blocks, or null with errno set where the heap has none to give.
void* fencedBlock(std::size_t bytes, std::size_t align = 1) {
    void* p = unset(fenced(bytes, std::max(align, objectAlignment(bytes)), behindFence(bytes)), bytes);
    if (p == nullptr) errno = ENOMEM;
    return p;
}
// The size of a block the heap served, or -1.
std::size_t servedBytes(void* p) {
    if (Slot* s = heap.find(p)) return s->bytes;
    if (Packed* h = heap.findPacked(p)) return h->bytes;
    return static_cast<std::size_t>(-1);
}
bool releasedBlock(void* p) {
    if (Slot* s = heap.find(p)) {
        heap.release(*s);
        return true;
    }
    if (Packed* h = heap.findPacked(p)) {
        heap.release(*h);
        return true;
    }
    return false;
}

// new's and new[]'s blocks, as new gives them: the new-handler called while
// the heap has none, std::bad_alloc thrown where there is no handler.
template <typename F>
F nextDefinition(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
void* fencedNew(std::size_t bytes, std::size_t align, bool array) {
    for (;;) {
        void* p = fenced(bytes, std::max(align, objectAlignment(bytes)), behindFence(bytes));
        if (p != nullptr) {
            if (array && guardpages::unsetBlockWord == 0) std::memset(p, 0x3f, bytes);
            return unset(p, bytes);
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

namespace guardpages {
void fenceEveryBlock(std::size_t shiftPages, std::size_t firstBlock) {
    heap.start(shiftPages);
    if (heap.active()) (void)fencedBlock(firstBlock);  // kept: the blocks after it one slot further on
}
bool everyBlockFenced() { return heap.active(); }
bool fromFencedHeap(const void* p) { return heap.holds(p); }
bool fencedAtItsEnd(const void* p) { return heap.find(const_cast<void*>(p)) != nullptr; }
std::size_t fencedBlockBudget() { return FencedHeap::fencedBlockBudget(); }
void* fencedStorage(std::size_t bytes, bool behind) {
    return heap.active() ? heap.allocate(bytes, 1, behind, false) : nullptr;
}
void releaseFencedStorage(void* p) {
    if (Slot* s = heap.find(p)) heap.release(*s);
}
}  // namespace guardpages

// Once the fenced heap serves, every block comes from it, or fails as the
// system's allocator fails it. Before, each function hands the block to the
// next one in a tail call, so that the sanitizer sees the caller it would
// have seen (its leak check leaves the dynamic loader's blocks alone); the
// blocks taken then go back to it.
extern "C" {
void* malloc(std::size_t bytes) {
    if (heap.active()) return fencedBlock(bytes);
    return QX_NEXT(malloc)(bytes);
}
void free(void* p) {
    if (releasedBlock(p)) return;
    QX_NEXT(free)(p);
}
void* calloc(std::size_t n, std::size_t size) {
    if (!heap.active()) return QX_NEXT(calloc)(n, size);
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(n, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    // fresh pages hold zeros
    void* p = fenced(bytes, objectAlignment(bytes), behindFence(bytes));
    if (p == nullptr) errno = ENOMEM;
    return p;
}
void* realloc(void* p, std::size_t bytes) {
    if (!heap.active()) return QX_NEXT(realloc)(p, bytes);
    if (p == nullptr) return malloc(bytes);
    const std::size_t served = servedBytes(p);
    const std::size_t had = served != static_cast<std::size_t>(-1) ? served : next_usable_size(p);
    void* q = fencedBlock(bytes);
    if (q == nullptr) return nullptr;
    std::memcpy(q, p, std::min(had, bytes));
    free(p);
    return q;
}
void* memalign(std::size_t align, std::size_t bytes) {
    if (heap.active()) return fencedBlock(bytes, align);
    return QX_NEXT(memalign)(align, bytes);
}
void* aligned_alloc(std::size_t align, std::size_t bytes) { return memalign(align, bytes); }
void* valloc(std::size_t bytes) { return memalign(guardpages::pageBytes(), bytes); }
void* pvalloc(std::size_t bytes) {
    return memalign(guardpages::pageBytes(), guardpages::wholePages(std::max<std::size_t>(bytes, 1)));
}
int posix_memalign(void** out, std::size_t align, std::size_t bytes) {
    if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
    void* p = memalign(align, bytes);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
std::size_t malloc_usable_size(void* p) {
    const std::size_t served = servedBytes(p);
    return served != static_cast<std::size_t>(-1) ? served : next_usable_size(p);
}
}

// Each replaceable form: the fenced heap's once it serves, else the next
// definition of the same form.
#define QX_NEXT_NEW(form, type) static const auto next = nextDefinition<type>(form)

void* operator new(std::size_t bytes) {
    if (heap.active()) return fencedNew(bytes, 1, false);
    QX_NEXT_NEW("_Znwm", void* (*)(std::size_t));
    return next(bytes);
}
void* operator new[](std::size_t bytes) {
    if (heap.active()) return fencedNew(bytes, 1, true);
    QX_NEXT_NEW("_Znam", void* (*)(std::size_t));
    return next(bytes);
}
void* operator new(std::size_t bytes, std::align_val_t align) {
    if (heap.active()) return fencedNew(bytes, static_cast<std::size_t>(align), false);
    QX_NEXT_NEW("_ZnwmSt11align_val_t", void* (*)(std::size_t, std::align_val_t));
    return next(bytes, align);
}
void* operator new[](std::size_t bytes, std::align_val_t align) {
    if (heap.active()) return fencedNew(bytes, static_cast<std::size_t>(align), true);
    QX_NEXT_NEW("_ZnamSt11align_val_t", void* (*)(std::size_t, std::align_val_t));
    return next(bytes, align);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return operator new(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return operator new[](bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t bytes, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return operator new(bytes, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return operator new[](bytes, align);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept {
    if (releasedBlock(p)) return;
    QX_NEXT_NEW("_ZdlPv", void (*)(void*));
    next(p);
}
void operator delete[](void* p) noexcept {
    if (releasedBlock(p)) return;
    QX_NEXT_NEW("_ZdaPv", void (*)(void*));
    next(p);
}
void operator delete(void* p, std::size_t bytes) noexcept {
    if (releasedBlock(p)) return;
    QX_NEXT_NEW("_ZdlPvm", void (*)(void*, std::size_t));
    next(p, bytes);
}
void operator delete[](void* p, std::size_t bytes) noexcept {
    if (releasedBlock(p)) return;
    QX_NEXT_NEW("_ZdaPvm", void (*)(void*, std::size_t));
    next(p, bytes);
}
void operator delete(void* p, std::align_val_t align) noexcept {
    if (releasedBlock(p)) return;
    QX_NEXT_NEW("_ZdlPvSt11align_val_t", void (*)(void*, std::align_val_t));
    next(p, align);
}
void operator delete[](void* p, std::align_val_t align) noexcept {
    if (releasedBlock(p)) return;
    QX_NEXT_NEW("_ZdaPvSt11align_val_t", void (*)(void*, std::align_val_t));
    next(p, align);
}
void operator delete(void* p, std::size_t bytes, std::align_val_t align) noexcept {
    if (releasedBlock(p)) return;
    QX_NEXT_NEW("_ZdlPvmSt11align_val_t", void (*)(void*, std::size_t, std::align_val_t));
    next(p, bytes, align);
}
void operator delete[](void* p, std::size_t bytes, std::align_val_t align) noexcept {
    if (releasedBlock(p)) return;
    QX_NEXT_NEW("_ZdaPvmSt11align_val_t", void (*)(void*, std::size_t, std::align_val_t));
    next(p, bytes, align);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete[](p); }
void operator delete(void* p, std::align_val_t align, const std::nothrow_t&) noexcept { operator delete(p, align); }
void operator delete[](void* p, std::align_val_t align, const std::nothrow_t&) noexcept { operator delete[](p, align); }
