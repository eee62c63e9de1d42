// The records' reference: scans of every record, the way the lookups were
// made before the records had indexes. Only a build for the tests compiles
// it (KX_RECORDS_REFERENCE): there every answer of an index is held to the
// scan's answer as it is given, and every drop to the records a scan would
// drop, and each difference is kept for the test to take. Nothing of it is
// in the library the host loads.
#pragma once

#ifdef KX_RECORDS_REFERENCE

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kx/Registry.hpp"

namespace kx::reference {

// Keeps the text of a difference between an index and its scan.
void mismatch(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Counts one comparison of kind `what` (a literal).
void compared(const char* what) noexcept;

// With registryMutex() held:
// the objects that live holders of class `classId` keep, or that referrers
// keep alive;
std::vector<std::uint64_t> holderObjectsLocked(std::uint32_t classId);
// the elements (of `size` bytes) of every recorded storage of element type
// `elementId` whose object is not gone, the host's own storage only where
// `ownedOnly`;
std::vector<std::uint64_t> storageElementsLocked(std::uint32_t elementId, std::size_t size, bool ownedOnly);
// what a scan of every record answers for the storage of element type
// `elementId` that holds an element at `address`.
detail::HeldElements elementsHoldingScanLocked(std::uint32_t elementId, std::size_t size, std::uint64_t address);

}  // namespace kx::reference

#endif
