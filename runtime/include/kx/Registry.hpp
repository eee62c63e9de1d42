// The one mutex that guards the runtime's process-wide records: the
// object-key sets, the holder records, the borrowed records and the
// container records; and what the records of objects and of containers tell
// each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kx {
std::mutex& registryMutex();

namespace detail {
// Addresses of holders and of host-side storage are kept in the records
// disguised, so that the records do not keep what they describe reachable:
// a holder or a container the host never releases is then a leak that the
// leak checker of the sanitizer pass reports. 0 stays 0.
inline std::uint64_t disguise(std::uint64_t address) noexcept {
    return address == 0 ? 0 : address ^ 0xa5a5000000000000ull;
}
inline std::uint64_t undisguise(std::uint64_t value) noexcept { return disguise(value); }

// The owner and the object (or container) that the running passthrough read
// first: the borrowed handles and lent containers it makes depend on them.
// Later reads change nothing. Owners and objects are given disguised.
void noteOwner(std::uint64_t owner, std::uint64_t via, bool viaVector) noexcept;
struct CallOwner {
    bool known = false;        // inside a passthrough that has read an object
    std::uint64_t owner = 0;   // 0: nothing that is ever released
    std::uint64_t via = 0;
    std::uint64_t serial = 0;  // the call's number
};
CallOwner callOwner() noexcept;

// With registryMutex() held:
// whether `owner` is an object's shared ownership whose object is gone (its
// records are then dropped at their next use, never read);
bool ownerGoneLocked(std::uint64_t owner) noexcept;
// drops every borrowed record and lent container that depends on `owner`;
void dropOwnerLocked(std::uint64_t owner);
// drops the lent containers that depend on `owner`;
void dropLentOfOwnerLocked(std::uint64_t owner);
// whether any lent container is recorded;
bool anyLentLocked() noexcept;
// drops the lent containers made before call `serial` that `select(context,
// address, via)` chooses, telling `dropped(context, address, extent)` of each;
// answers whether it dropped any.
bool dropLentLocked(std::uint64_t serial, const void* context,
                    bool (*select)(const void* context, std::uint64_t address, std::uint64_t via),
                    void (*dropped)(const void* context, std::uint64_t address, std::size_t extent));
}  // namespace detail
}  // namespace kx
