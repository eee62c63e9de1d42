// How a direct call's end is found (common/outcomes.hpp over the fenced heap
// of common/fencedheap.hpp): every block of the child fenced and fresh, the
// stack below the call zeroed, the call run at more than one layout, and an
// end that depends on the layout reported as the test's failure.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using outcomes::End;

// Reads element `i` of `p` through a volatile access the compiler keeps.
template <typename T>
T readAt(const T* p, std::ptrdiff_t i) {
    return static_cast<const volatile T*>(p)[i];
}

// Blocks of every allocation function, each n ints long: an element just
// past the last, or just before the first where blocks begin at a fence,
// faults; the last one is read.
struct Block {
    const char* what;
    int* (*make)(int n);
};
const std::vector<Block> kBlocks = {
    {"new[]", [](int n) { return new int[n]; }},
    {"a vector of new", [](int n) { return (new std::vector<int>(n))->data(); }},
    {"malloc", [](int n) { return static_cast<int*>(std::malloc(n * sizeof(int))); }},
    {"calloc", [](int n) { return static_cast<int*>(std::calloc(n, sizeof(int))); }},
    {"realloc", [](int n) { return static_cast<int*>(std::realloc(std::malloc(1), n * sizeof(int))); }},
    {"a matrix", [](int n) { return (new cv::Mat(1, n, CV_32S))->ptr<int>(); }},
};

TEST(DirectEnds, AReadJustPastOrBeforeAnyBlockFaults) {
    for (const Block& b : kBlocks) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(outcomes::directEnd([&] { readAt(b.make(3), 2); }), End::Returns);
        EXPECT_EQ(outcomes::directEnd([&] { readAt(b.make(3), 3); }), End::Dies);
        EXPECT_EQ(outcomes::directEnd([&] {
                      guardpages::blocksBehindFenceFrom = 0;
                      guardpages::matricesBehindFence = true;
                      readAt(b.make(3), -1);
                  }),
                  End::Dies);
    }
}

// Fills the stack below the caller and the blocks the process's own heap
// hands out next with what a test run before may have left there.
[[gnu::noinline]] void dirtyTheStack() {
    volatile unsigned char bytes[256 << 10];
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = 0xab;
}
void dirtyTheHeap() {
    std::vector<void*> blocks;
    for (std::size_t size = 16; size <= 4096; size += 16) {
        void* b = std::malloc(size);
        std::memset(b, 0xab, size);
        blocks.push_back(b);
    }
    for (void* b : blocks) std::free(b);
}
// What the call reads without setting it.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// A word of a frame the call never set.
[[gnu::noinline]] unsigned unsetWordOfAFrame() {
    volatile unsigned words[4096];
    return words[1000];
}

TEST(DirectEnds, WhatTheCallNeverSetIsTheSameWhateverMemoryHeld) {
    dirtyTheStack();
    dirtyTheHeap();
    const auto holds = [](unsigned expected, const std::function<unsigned()>& read) {
        return outcomes::directEnd([&] {
                   if (read() != expected) throw std::runtime_error("another value");
               }) == End::Returns;
    };
    EXPECT_TRUE(holds(0, [] { return unsetWordOfAFrame(); }));
    EXPECT_TRUE(holds(0, [] { return readAt(static_cast<unsigned*>(std::malloc(64)), 3); }));
    EXPECT_TRUE(holds(0, [] { return readAt(new unsigned, 0); }));
    EXPECT_TRUE(holds(0x3f3f3f3f, [] { return readAt(new unsigned[16], 3); }));
    EXPECT_TRUE(holds(1, [] {
        guardpages::unsetBlockWord = 1;
        return readAt(new unsigned, 0);
    }));
}

// A call that dies where its block lies on a page of odd number: the
// layouts' heaps lie an odd number of pages apart.
TEST(DirectEnds, AnEndThatDependsOnTheLayoutFailsNamingBoth) {
    const auto onOddPage = [] {
        const auto page = reinterpret_cast<std::uintptr_t>(new int) / guardpages::pageBytes();
        if (page % 2 == 1) std::raise(SIGSEGV);
    };
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        outcomes::directEnd(onOddPage);
    }
    ASSERT_EQ(failures.size(), 1);
    const std::string message = failures.GetTestPartResult(0).message();
    for (const char* part : {"depends on where its memory lies", "dies", "returns", "the heap 37 pages on"})
        EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
}

// Mappings the process has.
std::size_t mappings() {
    std::ifstream maps("/proc/self/maps");
    std::size_t n = 0;
    for (std::string line; std::getline(maps, line);) ++n;
    return n;
}

// Blocks taken and freed one at a time, each a few system calls: calls of
// their own work, given the room for it on a slow and busy machine.
constexpr unsigned kBlocksSeconds = 60;

// More live blocks than the process's mappings allow fenced are packed in
// the fenced heap itself, whatever the allocator behind it; freed blocks
// give their mappings back, so that as many again are fenced; a block no
// allocator can give fails as it would anywhere, without asking the
// allocator behind it.
TEST(DirectEnds, TheFencedHeapServesWhatTheProcessCanHold) {
    const std::size_t budget = guardpages::fencedBlockBudget();
    ASSERT_GT(budget, 1000u);
    EXPECT_EQ(outcomes::directEnd(
                  [&] {
                      std::vector<int*> live;
                      for (std::size_t i = 0; i < budget + 1000; ++i) live.push_back(new int(static_cast<int>(i)));
                      // The first blocks fenced, as many as the budget leaves beside the few
                      // others live (the layout's first block, the vector's), the rest packed.
                      std::size_t fenced = 0;
                      while (guardpages::fencedAtItsEnd(live[fenced])) ++fenced;
                      if (fenced >= budget || fenced + 8 < budget) throw std::runtime_error("fenced other than the budget");
                      for (std::size_t i = 0; i < live.size(); ++i) {
                          if (*live[i] != static_cast<int>(i)) throw std::runtime_error("a block lost its value");
                          if (!guardpages::fromFencedHeap(live[i])) throw std::runtime_error("a block from elsewhere");
                          if (i > fenced && guardpages::fencedAtItsEnd(live[i])) throw std::runtime_error("fenced when full");
                      }
                  },
                  kBlocksSeconds),
              End::Returns);
    EXPECT_EQ(outcomes::directEnd(
                  [&] {
                      const std::size_t before = mappings();
                      for (std::size_t i = 0; i < budget + 1000; ++i) {
                          int* volatile block = new int(static_cast<int>(i));  // kept, as a call's blocks are
                          if (!guardpages::fencedAtItsEnd(block)) throw std::runtime_error("a block not fenced");
                          delete block;
                      }
                      if (mappings() > before + 16) throw std::runtime_error("freed blocks kept their mappings");
                  },
                  kBlocksSeconds),
              End::Returns);
    EXPECT_EQ(outcomes::directEnd([] {
                  if (std::malloc(std::size_t{1} << 46) != nullptr) throw std::runtime_error("64 TiB given");
                  [[maybe_unused]] char* volatile array = nullptr;  // kept, as a call's blocks are
                  EXPECT_THROW(array = new char[std::size_t{1} << 46], std::bad_alloc);
                  EXPECT_THROW(cv::Mat(1 << 20, 1 << 20, CV_32F), cv::Exception);
              }),
              End::Returns);
}

TEST(DirectEnds, DeathsAndHangsAreFoundAtEveryLayout) {
    EXPECT_TRUE(outcomes::killsTheProcess([] { std::raise(SIGSEGV); }));
    EXPECT_TRUE(outcomes::killsTheProcess([] { std::raise(SIGFPE); }, SIGFPE));
    EXPECT_FALSE(outcomes::killsTheProcess([] {}));
    EXPECT_TRUE(outcomes::hangsTheProcess([] {
        for (;;) asm volatile("");
    }, 1));
    EXPECT_EQ(outcomes::directEnd([] { throw std::runtime_error("thrown"); }), End::Throws);
    EXPECT_EQ(outcomes::directEnd([] { std::_Exit(0); }), End::Exits);
}

// Frames of 4 KiB each, `depth` of them, which the compiler keeps.
[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth == 0 ? frame[0] : recurse(depth - 1) + frame[0];
}

// On a thread of its own the call has the stack it was given: 64 frames of
// 4 KiB fit in 512 KiB and 128 overrun 256 KiB. What it throws there is a
// throw, as on the child's main thread, not the death of an exception that
// left a thread.
TEST(DirectEnds, ACallOnAThreadOfItsOwnHasTheStackItWasGiven) {
    const outcomes::Threads small{.stackBytes = 256 << 10}, large{.stackBytes = 512 << 10};
    EXPECT_TRUE(outcomes::endsOnThreads([] {
        pthread_attr_t attr;
        std::size_t bytes = 0;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &bytes);
        pthread_attr_destroy(&attr);
        if (bytes != (256 << 10)) throw std::runtime_error("a stack of " + std::to_string(bytes));
    }, small, End::Returns));
    EXPECT_TRUE(outcomes::endsOnThreads([] { recurse(64); }, large, End::Returns));
    EXPECT_TRUE(outcomes::endsOnThreads([] { recurse(128); }, small, End::Dies));
    EXPECT_TRUE(outcomes::endsOnThreads([] { throw std::runtime_error("thrown"); }, small, End::Throws));
    EXPECT_FALSE(outcomes::endsOnThreads([] {}, small, End::Dies));
    EXPECT_TRUE(outcomes::endsOnThreads([] {
        for (;;) asm volatile("");
    }, small, End::Hangs, 1));
}

// On OpenCV's workers the call runs in a fresh process at each layout, where
// OpenCV has the threads it was given, after this process ran a loop on
// workers of its own; a fault on any thread is a death, and an end of the
// process with status 0 inside the call an exit (not a process that never
// reached the call).
TEST(DirectEnds, ACallOnOpenCVsWorkersEndsInAFreshProcess) {
    cv::setNumThreads(4);
    cv::parallel_for_(cv::Range(0, 64), [](const cv::Range& r) { recurse(r.start % 4); });
    const outcomes::Threads workers{.workers = 3};
    EXPECT_TRUE(outcomes::endsOnThreads([] {
        if (cv::getNumThreads() != 3) throw std::runtime_error("OpenCV on " + std::to_string(cv::getNumThreads()));
        cv::parallel_for_(cv::Range(0, 64), [](const cv::Range& r) { recurse(r.start % 4); });
    }, workers, End::Returns));
    EXPECT_TRUE(outcomes::endsOnThreads([] {
        cv::parallel_for_(cv::Range(0, 64), [](const cv::Range& r) {
            if (r.end == 64) std::raise(SIGSEGV);
        });
    }, workers, End::Dies));
    EXPECT_TRUE(outcomes::endsOnThreads([] { throw std::runtime_error("thrown"); }, workers, End::Throws));
    EXPECT_TRUE(outcomes::endsOnThreads([] { std::_Exit(0); }, workers, End::Exits));
    EXPECT_FALSE(outcomes::endsOnThreads([] {}, workers, End::Dies));
}

}  // namespace QX_UNIT
}  // namespace
