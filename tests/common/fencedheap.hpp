// The fenced heap's interface (common/fenced_blocks.cpp, linked into every
// suite): from the call of fenceEveryBlock on, every block the process
// allocates (new, new[], the malloc family) comes from the fenced heap or
// fails as the system's allocator would fail it; up to fencedBlockBudget()
// live blocks each end where at least kFence bytes of inaccessible memory
// begin and start after as many, past that they are packed unfenced; no
// block is placed where another was, and fresh blocks hold zeros (arrays of
// new[] 0x3f bytes, as a heap that is used again may hold): the same calls
// make the same layout and read the same contents wherever the process's
// heap lay, whatever it held before and whichever allocator stands behind
// it. For a child process, which ends with its call: the blocks it takes
// stay taken.
#pragma once

#include <unistd.h>

#include <cstddef>

namespace guardpages {

// How much inaccessible memory fences an array by default: a read or write
// that far past it faults too.
constexpr std::size_t kFence = std::size_t{1} << 20;

inline std::size_t pageBytes() {
    static const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}
inline std::size_t wholePages(std::size_t bytes) { return (bytes + pageBytes() - 1) / pageBytes() * pageBytes(); }

// Serves every block from here on from the fenced heap, placed
// `shiftPages` pages further on and after a first block of `firstBlock`
// bytes: another layout of the same calls.
void fenceEveryBlock(std::size_t shiftPages, std::size_t firstBlock);
// Whether fenceEveryBlock has been called in this process.
bool everyBlockFenced();
// Whether `p` lies in the fenced heap, fenced or packed; whether it is a
// block that ends at a fence (or begins after one).
bool fromFencedHeap(const void* p);
bool fencedAtItsEnd(const void* p);
// How many live blocks the heap fences (a fixed share of the process's
// mappings, vm.max_map_count, which the system sets) before it packs them.
std::size_t fencedBlockBudget();
// Storage of `bytes` from the fenced heap that ends where its fence begins
// (or, `behind`, begins where the fence before it ends), as the matrix
// allocator takes it; null where the heap has no room or is not serving.
// Given back with releaseFencedStorage.
void* fencedStorage(std::size_t bytes, bool behind);
void releaseFencedStorage(void* p);

// The size from which the fenced heap's blocks (new, new[], malloc) begin
// where kFence bytes of inaccessible memory end, instead of ending where
// they begin: set in a child process by a test whose direct call reads
// before a block the library allocates for itself; kLargeBlocks for its
// large std::vector buffers alone, 0 for every block.
constexpr std::size_t kLargeBlocks = std::size_t{64} << 10;
inline std::size_t blocksBehindFenceFrom = static_cast<std::size_t>(-1);

// The 32-bit word that fresh blocks of the fenced heap (new, new[],
// malloc; calloc's stay zero) hold where it is not 0: set in a child
// process by a test whose direct call reads what the library never sets,
// which fresh pages hold as 0 (or 0x3f) where a heap used before holds
// whatever was there.
inline unsigned unsetBlockWord = 0;

}  // namespace guardpages
