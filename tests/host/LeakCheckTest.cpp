// The sanitizer pass's leak check must run to its end whatever the heap
// layout: each child process places the dynamic TLS block of a freshly loaded
// module at another offset within a page (by allocating blocks of its size
// first), then leaves through std::exit, which runs the leak scan. A child
// whose scan faults exits with an error.
#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "common/inchild.hpp"

namespace {
namespace QX_UNIT {

bool loadAfterBlocks(int blocks) {
    std::vector<void*> held;
    for (int i = 0; i < blocks; ++i) held.push_back(std::malloc(40));
    void* module = dlopen(QX_TLS_BLOCK_MODULE, RTLD_NOW);
    if (!module) return false;
    reinterpret_cast<void (*)()>(dlsym(module, "touchTlsBlock"))();
    for (void* p : held) std::free(p);
    return true;
}

TEST(LeakCheck, RunsWhereverADynamicTlsBlockLies) {
    // Chunks of this size class return to the same page offset within 256
    // allocations.
    for (int blocks = 0; blocks < 256; ++blocks) {
        const int status = checks::childStatus([&] { return loadAfterBlocks(blocks); }, {.exitHandlers = true});
        ASSERT_TRUE(checks::childPassed(status)) << "after " << blocks << " blocks, status " << status;
    }
}

}  // namespace QX_UNIT
}  // namespace
