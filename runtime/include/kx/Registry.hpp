// The one mutex that guards the runtime's process-wide records: the
// object-key sets, the holder records and the container records.
#pragma once

#include <mutex>

namespace kx {
std::mutex& registryMutex();
}
