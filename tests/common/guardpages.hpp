// Memory fenced by pages that cannot be touched, so that a read or write the
// image library makes just past (or before) an array faults at once instead
// of landing in other data, wherever the heap happens to lie: what makes a
// direct call's death in a child process certain. Arrays placed before or
// after a fence, fenced copies of matrices, an allocator that fences every
// matrix the library makes from the fenced heap (common/fencedheap.hpp),
// which serves every other block of a child process too.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

#include "common/fencedheap.hpp"

namespace guardpages {

// Read-write pages for `bytes` with `before` bytes of inaccessible memory in
// front of them and `after` behind (each in whole pages); unmapped when it
// goes, unless kept. Throws std::bad_alloc where nothing can be mapped.
class FencedPages {
public:
    FencedPages(std::size_t bytes, std::size_t after, std::size_t before = 0)
        : front_(wholePages(before)), open_(wholePages(bytes)), size_(front_ + open_ + wholePages(after)) {
        if (size_ == 0) size_ = pageBytes();
        void* base = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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

// The records of fenced matrices: a buffer record that counts the fenced
// pages as the matrix's own storage (as a matrix the library made counts
// its buffer), and frees only itself; the pages stay their owner's. A
// matrix over them placed in a library object is then one over storage of
// its own, as every matrix a host makes through the library's keys is.
class FencedRecords final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        return cv::Mat::getDefaultAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
    void deallocate(cv::UMatData* u) const override { delete u; }
    static const FencedRecords& instance() {
        static const FencedRecords* a = new FencedRecords;  // outlives every record
        return *a;
    }
};

// A continuous matrix of `dims` sizes of `type` over `data`, which it counts
// as its own storage (FencedRecords).
inline cv::Mat countedOver(int dims, const int* sizes, int type, void* data) {
    cv::Mat m(dims, sizes, type, data);
    auto* u = new cv::UMatData(&FencedRecords::instance());
    u->data = u->origdata = static_cast<uchar*>(data);
    u->size = m.total() * m.elemSize();
    u->refcount = 1;
    m.u = u;
    return m;
}
inline cv::Mat countedOver(int rows, int cols, int type, void* data) {
    const int sizes[] = {rows, cols};
    return countedOver(2, sizes, type, data);
}

// A continuous copy of `content` (of any dimensions) whose last element
// ends where `after` bytes of inaccessible memory begin, with `before` bytes
// of it in front; mapped for the life of the process.
inline cv::Mat fencedCopy(const cv::Mat& content, std::size_t after = kFence, std::size_t before = kFence) {
    const std::size_t bytes = content.total() * content.elemSize();
    FencedPages pages(bytes, after, before);
    pages.keep();
    cv::Mat m = countedOver(content.dims, content.size.p, content.type(), pages.last(bytes));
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
        matrix = countedOver(content.dims, content.size.p, content.type(), pages_.last(content.total() * content.elemSize()));
        content.copyTo(matrix);
    }
    // A matrix of `rows` by `cols` elements of `type`, its elements unset.
    BeforeGuardPage(int rows, int cols, int type)
        : pages_(static_cast<std::size_t>(rows) * cols * CV_ELEM_SIZE(type), kFence) {
        matrix = countedOver(rows, cols, type, pages_.last(static_cast<std::size_t>(rows) * cols * CV_ELEM_SIZE(type)));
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
        row = countedOver(1, cols, type, pages_.first());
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
            void* storage = fencedStorage(total, matricesBehindFence);
            if (storage == nullptr) {  // no fenced heap, or no room in it: pages of its own
                try {
                    auto* pages = matricesBehindFence ? new FencedPages(total, 0, kFence) : new FencedPages(total, kFence);
                    u->userdata = pages;
                    storage = matricesBehindFence ? pages->first() : pages->last(total);
                } catch (const std::bad_alloc&) {
                    delete u;
                    // as the library's own allocator reports it
                    CV_Error_(cv::Error::StsNoMem, ("Failed to allocate %llu bytes", static_cast<unsigned long long>(total)));
                }
            }
            u->data = u->origdata = static_cast<uchar*>(storage);
            if (unsetElementsByte != 0) std::memset(u->data, unsetElementsByte, total);
        }
        u->size = total;
        return u;
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr) return;
        if (u->userdata != nullptr)
            delete static_cast<FencedPages*>(u->userdata);
        else if (!(u->flags & cv::UMatData::USER_ALLOCATED))
            releaseFencedStorage(u->origdata);
        delete u;
    }

    // The one instance, which outlives every matrix it made.
    static GuardPageAllocator& instance() {
        static GuardPageAllocator* a = new GuardPageAllocator;
        return *a;
    }
};

// A copy made by the running allocator (the GuardPageAllocator where
// matrices are fenced), of the same extents and type even without elements.
inline cv::Mat copyOf(const cv::Mat& m) {
    if (!m.empty()) return m.clone();
    return m.dims > 2 ? cv::Mat(m.dims, m.size.p, m.type()) : cv::Mat(m.rows, m.cols, m.type());
}

}  // namespace guardpages
