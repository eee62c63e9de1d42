// The sanitizer pass's leak check must run to its end whatever the heap
// layout: each child process places the dynamic TLS block of a freshly loaded
// module at another offset within a page (by allocating blocks of its size
// first), then leaves through std::exit, which runs the leak scan (the
// suites' child-process helper leaves with _exit, which skips it). A child
// whose scan faults exits with an error.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

[[noreturn]] void loadAfterBlocks(int blocks) {
    std::vector<void*> held;
    for (int i = 0; i < blocks; ++i) held.push_back(std::malloc(40));
    void* module = dlopen(QX_TLS_BLOCK_MODULE, RTLD_NOW);
    if (!module) std::_Exit(2);
    reinterpret_cast<void (*)()>(dlsym(module, "touchTlsBlock"))();
    for (void* p : held) std::free(p);
    std::exit(0);
}

TEST(LeakCheck, RunsWhereverADynamicTlsBlockLies) {
    // Chunks of this size class return to the same page offset within 256
    // allocations.
    for (int blocks = 0; blocks < 256; ++blocks) {
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) loadAfterBlocks(blocks);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "after " << blocks << " blocks, status " << status;
    }
}

}  // namespace
