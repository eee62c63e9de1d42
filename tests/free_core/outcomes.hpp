// The guard tests' comparison of a key with the library called directly on
// the same input: the direct call runs first in a child process with a short
// alarm (it returns, throws, dies or hangs); where it dies or hangs the key
// is refused with one report (in a child too), where it returns or throws the
// key gives its result or its error, compared with the library's. Memory
// that ends at an inaccessible page makes a read or write just past a
// matrix fault at once, wherever the allocator would have placed it.
#pragma once

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/errors.hpp"
#include "free_core/objects.hpp"

namespace outcomes {

using testhost::HArray;

// A call still running after this long counts as one that never ends.
constexpr unsigned kHangSeconds = 2;

// How the library called directly ends in a child process.
enum class End { Returns, Throws, Dies, Hangs };
inline const char* nameOf(End e) {
    switch (e) {
        case End::Returns: return "returns";
        case End::Throws: return "throws";
        case End::Dies: return "dies";
        default: return "hangs";
    }
}
inline End directEnd(const std::function<void()>& direct) {
    const int status = checks::childStatus([&] {
        alarm(kHangSeconds);
        direct();
        return true;
    });
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return End::Hangs;
    if (checks::endedByFault(status)) return End::Dies;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? End::Returns : End::Throws;
}

// The key on one input against `direct`, the library's own call on the same
// objects: it must end as `end` says first; where it dies or hangs the key
// is refused once, where it throws the key reports the library's message
// (compared in a child where the library loses what it allocated when it
// throws, whose end no leak check sees), and where it returns `returned`
// checks the key's call against the library's result.
inline void expectFollows(const std::string& key, const std::vector<const HArray*>& in, End end,
                          const std::function<void()>& direct,
                          const std::function<void(const testhost::CallResult&)>& returned, bool throwsLeaking = false) {
    using namespace freetest;
    const End found = directEnd(direct);
    ASSERT_EQ(found, end) << "the library " << nameOf(found);
    if (end == End::Dies || end == End::Hangs) {
        EXPECT_TRUE(survivesInChild([&] {
            alarm(30);
            return refusedWith(call(key, in), errors::kInvalidArgument);
        }));
    } else if (end == End::Returns) {
        returned(call(key, in));
    } else if (throwsLeaking) {
        EXPECT_TRUE(survivesInChild([&] {
            const std::string message = opencvError(direct);
            const testhost::CallResult r = call(key, in);
            return r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == errors::kStd &&
                   r.errorMessage.find(message) != std::string::npos && r.inputsReleased;
        }));
    } else {
        const std::string message = opencvError(direct);
        expectError(call(key, in), errors::kStd, message);
    }
}

// One input of a key and the library's own call on the same objects, whose
// result (where it returns) goes to `out`, as the key's goes to the test's
// result matrix.
struct Case {
    std::string what;
    std::string key;
    std::vector<const HArray*> in;
    std::function<void(cv::Mat& out)> direct;
    End end;  // how the library ends, checked first
    bool sameElements = true;  // false where the library leaves the result's elements unset
    // true where the library loses what it allocated when it throws: the
    // comparison runs in a child, whose end no leak check sees
    bool throwsLeaking = false;
};

// Each case against the library: `result` is the matrix the cases' output
// proxies write to.
inline void expectLikeTheLibrary(const std::vector<Case>& cases, cv::Mat& result) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        result = cv::Mat();
        expectFollows(
            k.key, k.in, k.end,
            [&] {
                cv::Mat out;
                k.direct(out);
            },
            [&](const testhost::CallResult& r) {
                freetest::expectSilent(r);
                cv::Mat expected;
                k.direct(expected);
                if (k.sameElements) {
                    EXPECT_TRUE(freetest::sameMat(result, expected));
                } else {
                    EXPECT_EQ(result.size(), expected.size());
                    EXPECT_EQ(result.type(), expected.type());
                }
            },
            k.throwsLeaking);
    }
}

// Pages of which the last `fence` bytes are inaccessible, unmapped when it goes.
class FencedPages {
public:
    FencedPages(std::size_t bytes, std::size_t fence) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        open_ = (bytes + page - 1) / page * page;
        size_ = open_ + (fence + page - 1) / page * page;
        void* base = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED || (open_ > 0 && mprotect(base, open_, PROT_READ | PROT_WRITE) != 0))
            throw std::runtime_error("no fenced pages");
        base_ = static_cast<unsigned char*>(base);
    }
    FencedPages(const FencedPages&) = delete;
    FencedPages& operator=(const FencedPages&) = delete;
    ~FencedPages() { munmap(base_, size_); }
    // The address `bytes` before the fence.
    unsigned char* before(std::size_t bytes) const { return base_ + open_ - bytes; }

private:
    unsigned char* base_ = nullptr;
    std::size_t open_ = 0, size_ = 0;
};

// A one-row matrix at the start of pages that follow an inaccessible page:
// a read before its first row faults at once, wherever the allocator would
// have placed a new matrix (for which such a read may or may not fault).
class AfterGuardPage {
public:
    AfterGuardPage(int cols, int type) {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = static_cast<std::size_t>(cols) * CV_ELEM_SIZE(type);
        size_ = page_ + (bytes + page_ - 1) / page_ * page_;
        void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED || mprotect(base, page_, PROT_NONE) != 0) throw std::runtime_error("no guard page");
        base_ = static_cast<unsigned char*>(base);
        row = cv::Mat(1, cols, type, base_ + page_);
    }
    AfterGuardPage(const AfterGuardPage&) = delete;
    AfterGuardPage& operator=(const AfterGuardPage&) = delete;
    ~AfterGuardPage() { munmap(base_, size_); }
    cv::Mat row;

private:
    unsigned char* base_ = nullptr;
    std::size_t page_ = 0, size_ = 0;
};

// A continuous copy of a matrix whose last element ends where an
// inaccessible page begins: a read just past it faults at once.
class BeforeGuardPage {
public:
    explicit BeforeGuardPage(const cv::Mat& m)
        : pages_(m.total() * m.elemSize(), static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        copy = cv::Mat(m.dims, m.size.p, m.type(), pages_.before(m.total() * m.elemSize()));
        m.copyTo(copy);
    }
    cv::Mat copy;

private:
    FencedPages pages_;
};

// While it lives, every matrix the library allocates ends where 1 MiB of
// inaccessible memory begins: a write or read past one (within the MiB)
// faults at once, where the heap would be corrupted or read silently. The
// matrices stay the allocator's to release after it goes.
class FencedMatrices {
public:
    FencedMatrices() : previous_(cv::Mat::getDefaultAllocator()) { cv::Mat::setDefaultAllocator(&fenced()); }
    FencedMatrices(const FencedMatrices&) = delete;
    FencedMatrices& operator=(const FencedMatrices&) = delete;
    ~FencedMatrices() { cv::Mat::setDefaultAllocator(previous_); }

private:
    class Allocator : public cv::MatAllocator {
    public:
        static constexpr std::size_t kFence = std::size_t(1) << 20;
        cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, std::size_t* step, cv::AccessFlag,
                               cv::UMatUsageFlags) const override {
            std::size_t total = CV_ELEM_SIZE(type);
            for (int i = dims - 1; i >= 0; i--) {
                if (step) {
                    if (data && step[i] != cv::Mat::AUTO_STEP) total = step[i];
                    else step[i] = total;
                }
                total *= sizes[i];
            }
            auto* u = new cv::UMatData(this);
            if (data) {
                u->data = u->origdata = static_cast<uchar*>(data);
                u->flags |= cv::UMatData::USER_ALLOCATED;
            } else {
                auto* pages = new FencedPages(total, kFence);
                u->userdata = pages;
                u->data = u->origdata = pages->before(total);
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
    };
    static Allocator& fenced() {
        static Allocator* a = new Allocator;  // outlives the matrices it made
        return *a;
    }
    cv::MatAllocator* previous_;
};

inline cv::Mat filled(int rows, int cols, int type, int seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 200);
    return m;
}

}  // namespace outcomes
