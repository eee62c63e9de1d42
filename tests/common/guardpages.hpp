// Memory fenced by pages that cannot be touched, so that a read or write the
// image library makes just past (or before) an array faults at once instead
// of landing in other data, wherever the heap happens to lie: what makes a
// direct call's death in a child process certain. Arrays placed before or
// after a fence, fenced copies of matrices, and an allocator that fences
// every matrix the library makes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

namespace guardpages {

// How much inaccessible memory fences an array by default: a read or write
// that far past it faults too.
constexpr std::size_t kFence = std::size_t{1} << 20;

inline std::size_t pageBytes() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
inline std::size_t wholePages(std::size_t bytes) { return (bytes + pageBytes() - 1) / pageBytes() * pageBytes(); }

// Read-write pages for `bytes` with `before` bytes of inaccessible memory in
// front of them and `after` behind (each in whole pages); unmapped when it
// goes, unless kept. Throws std::bad_alloc where nothing can be mapped.
class FencedPages {
public:
    FencedPages(std::size_t bytes, std::size_t after, std::size_t before = 0)
        : front_(wholePages(before)), open_(wholePages(bytes)), size_(front_ + open_ + wholePages(after)) {
        if (size_ == 0) size_ = pageBytes();
        void* base = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<unsigned char*>(base);
        if (open_ > 0 && mprotect(base_ + front_, open_, PROT_READ | PROT_WRITE) != 0) {
            munmap(base_, size_);
            throw std::bad_alloc();
        }
    }
    FencedPages(const FencedPages&) = delete;
    FencedPages& operator=(const FencedPages&) = delete;
    ~FencedPages() {
        if (!kept_) munmap(base_, size_);
    }
    // The first byte after the fence in front.
    unsigned char* first() const { return base_ + front_; }
    // The start of `bytes` that end where the fence behind begins.
    unsigned char* last(std::size_t bytes) const { return base_ + front_ + open_ - bytes; }
    // Leaves the pages mapped for the life of the process.
    void keep() { kept_ = true; }

private:
    unsigned char* base_ = nullptr;
    std::size_t front_, open_, size_;
    bool kept_ = false;
};

// `bytes` of storage, its start a multiple of `align` (which may place its
// end up to align - 1 bytes earlier), that ends where an inaccessible page
// begins; mapped for the life of the process.
inline unsigned char* placeBeforeGuardPage(std::size_t bytes, std::size_t align = 1) {
    const std::size_t span = (bytes + align - 1) / align * align;
    FencedPages pages(span, pageBytes());
    pages.keep();
    return pages.last(span);
}

// A continuous copy of `content` (of any dimensions) whose last element
// ends where `after` bytes of inaccessible memory begin, with `before` bytes
// of it in front; mapped for the life of the process.
inline cv::Mat fencedCopy(const cv::Mat& content, std::size_t after = kFence, std::size_t before = kFence) {
    const std::size_t bytes = content.total() * content.elemSize();
    FencedPages pages(bytes, after, before);
    pages.keep();
    cv::Mat m(content.dims, content.size.p, content.type(), pages.last(bytes));
    content.copyTo(m);
    return m;
}

// A continuous matrix whose last element ends where inaccessible memory
// begins: a read or write just past it faults at once (a new matrix of the
// allocator may have other heap data there). Unmapped when it goes.
class BeforeGuardPage {
public:
    // A copy of `content`.
    explicit BeforeGuardPage(const cv::Mat& content) : pages_(content.total() * content.elemSize(), kFence) {
        matrix = cv::Mat(content.dims, content.size.p, content.type(), pages_.last(content.total() * content.elemSize()));
        content.copyTo(matrix);
    }
    // A matrix of `rows` by `cols` elements of `type`, its elements unset.
    BeforeGuardPage(int rows, int cols, int type)
        : pages_(static_cast<std::size_t>(rows) * cols * CV_ELEM_SIZE(type), kFence) {
        matrix = cv::Mat(rows, cols, type, pages_.last(static_cast<std::size_t>(rows) * cols * CV_ELEM_SIZE(type)));
    }
    cv::Mat matrix;

private:
    FencedPages pages_;
};

// A one-row matrix at the start of pages that follow an inaccessible page:
// a read or write before its first element faults at once, wherever the
// allocator would have placed a new matrix (for which such an access may or
// may not fault). Unmapped when it goes.
class AfterGuardPage {
public:
    AfterGuardPage(int cols, int type) : pages_(static_cast<std::size_t>(cols) * CV_ELEM_SIZE(type), 0, pageBytes()) {
        row = cv::Mat(1, cols, type, pages_.first());
    }
    cv::Mat row;

private:
    FencedPages pages_;
};

// The byte that new matrix storage of the GuardPageAllocator is filled with
// where it is not 0: set in a child whose direct call reads elements nothing
// set, which fresh pages hold as zeros (valid labels and counts) where reused
// heap memory holds what was there before.
inline unsigned char unsetElementsByte = 0;

// Whether new matrix storage of the GuardPageAllocator begins where kFence
// bytes of inaccessible memory end, instead of ending where they begin: set
// in a child whose direct call reads before a matrix the library makes.
inline bool matricesBehindFence = false;

// Matrix storage that ends where kFence bytes of inaccessible memory begin
// (or begins where they end, above): a read or write past a matrix (within
// the fence) faults at once, where the heap would be read or corrupted
// silently. Storage given by the caller stays the caller's. Installed as the
// default allocator, it serves every matrix the library makes (copies and
// results included).
class GuardPageAllocator : public cv::MatAllocator {
    static constexpr std::size_t kAutoStep = 0x7fffffff;  // a step left to the allocator (core_c.h's CV_AUTOSTEP)

public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step, cv::AccessFlag,
                           cv::UMatUsageFlags) const override {
        std::size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; i--) {
            if (step) {
                if (data && step[i] != kAutoStep)
                    total = step[i];
                else
                    step[i] = total;
            }
            total *= sizes[i];
        }
        auto* u = new cv::UMatData(this);
        if (data) {
            u->data = u->origdata = static_cast<uchar*>(data);
            u->flags |= cv::UMatData::USER_ALLOCATED;
        } else {
            auto* pages = matricesBehindFence ? new FencedPages(total, 0, kFence) : new FencedPages(total, kFence);
            u->userdata = pages;
            u->data = u->origdata = matricesBehindFence ? pages->first() : pages->last(total);
            if (unsetElementsByte != 0) std::memset(u->data, unsetElementsByte, total);
        }
        u->size = total;
        return u;
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) return;
        delete static_cast<FencedPages*>(u->userdata);
        delete u;
    }

    // The one instance, which outlives every matrix it made.
    static GuardPageAllocator& instance() {
        static GuardPageAllocator* a = new GuardPageAllocator;
        return *a;
    }
};

// Whether the library's own arrays (new[]) are placed before a guard page
// too: set in a child process that fences everything (outcomes::directEnd),
// where a test unit replaces new[] to honour it (see
// common/fenced_blocks.cpp). They are never freed there, the child
// ending with the call.
inline bool libraryArrays = false;

// Whether the library's large single objects (new, 64 KiB or more) begin
// where kFence bytes of inaccessible memory end: set in a child process by a
// test whose direct call reads before a block the library allocates for
// itself (a std::vector), where a test unit replaces new to honour it (see
// common/fenced_blocks.cpp). They are never freed there, the child
// ending with the call.
inline bool libraryBlocksBehindFence = false;

// Whether the library's single objects (new) of every size end where an
// inaccessible page begins: set in a child process by a test whose direct
// call reads or writes just past a small block the library allocates for
// itself (a std::vector), only around a call that makes few blocks, where a
// test unit replaces new to honour it (see common/fenced_blocks.cpp). Each
// block starts at the alignment its size allows (the largest power of two,
// up to 16, that divides it), so that it ends at the page. They are never
// freed there, the child ending with the call.
inline bool libraryObjectsBeforeFence = false;

// A copy made by the running allocator (the GuardPageAllocator where
// matrices are fenced), of the same extents and type even without elements.
inline cv::Mat copyOf(const cv::Mat& m) {
    if (!m.empty()) return m.clone();
    return m.dims > 2 ? cv::Mat(m.dims, m.size.p, m.type()) : cv::Mat(m.rows, m.cols, m.type());
}

}  // namespace guardpages
