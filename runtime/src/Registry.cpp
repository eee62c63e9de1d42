#include "kx/Registry.hpp"

#include <cstdio>
#include <cstdlib>

namespace kx {
namespace {
thread_local bool tHeld = false;

[[noreturn]] void abortWith(const char* what) noexcept {
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
}
}  // namespace

void RecordsMutex::lock() {
    if (tHeld) abortWith("the records' lock was asked for by the thread that holds it");
    mutex_.lock();
    tHeld = true;
}
bool RecordsMutex::try_lock() {
    if (tHeld) abortWith("the records' lock was asked for by the thread that holds it");
    if (!mutex_.try_lock()) return false;
    tHeld = true;
    return true;
}
void RecordsMutex::unlock() noexcept {
    tHeld = false;
    mutex_.unlock();
}
bool RecordsMutex::heldHere() noexcept { return tHeld; }

RecordsMutex& registryMutex() {
    static RecordsMutex* m = new RecordsMutex();  // never destroyed: usable until the process ends
    return *m;
}

RecordsLocked RecordsLocked::held() noexcept {
    if (!tHeld) abortWith("a check that runs under the records' lock was made without it");
    return RecordsLocked();
}
}  // namespace kx
