#include "kx/Registry.hpp"

namespace kx {
std::mutex& registryMutex() {
    static std::mutex* m = new std::mutex();  // never destroyed: usable until the process ends
    return *m;
}
}  // namespace kx
