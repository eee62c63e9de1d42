// Where the runtime's lookups and drops are held to the records' reference
// (kx/Reference.hpp), in a build for the tests alone.
#pragma once

#ifdef KX_RECORDS_REFERENCE

#include <cstdint>
#include <tuple>
#include <vector>

#include "Records.hpp"
#include "kx/Reference.hpp"
#include "kx/Registry.hpp"

namespace kx::reference {

// One record: a borrowed one (kind 0: its address, class, owner and vector)
// or a container's (kind 1: its address, element type and kind).
struct RecordId {
    int kind;
    std::uint64_t address;
    std::uint32_t id;
    std::uint64_t owner;
    std::uint64_t extra;
    bool operator<(const RecordId& o) const noexcept {
        return std::tie(kind, address, id, owner, extra) < std::tie(o.kind, o.address, o.id, o.owner, o.extra);
    }
    bool operator==(const RecordId&) const = default;
};

// The records a drop is to take, by a scan of every record, and those there
// were before it; once it is done, held to the records it took. With
// registryMutex() held.
struct DropCheck {
    std::vector<RecordId> expected;  // in order
    std::vector<RecordId> before;    // put in order only to say what differs
};
DropCheck expectOwnerDrop(std::uint64_t owner);
DropCheck expectLentOwnerDrop(std::uint64_t owner);
DropCheck expectCascade(detail::Span span, detail::LentMatch match, std::uint64_t start);
void checkDrop(const DropCheck& check, const char* what);

// Holds an index's answer to the scan's: the referrers that depend on a
// record that goes (disguised holders, in any order); the elements of
// `storage` (of `size` bytes) that records were taken from, in order.
void checkReferrers(const detail::Admitted& gone, const std::vector<std::uint64_t>& index);
void checkTakenFrom(detail::Span storage, std::size_t size, const std::vector<std::size_t>& index);
void checkHeld(std::uint32_t elementId, std::size_t size, std::uint64_t address, const detail::HeldElements& index);
void checkHolds(std::uint64_t address, std::uint32_t classId, bool index);
// Holds what the index found holding the bytes `s` a header views (a
// record of `target` where `found`) to what a scan of every record finds.
void checkHolding(detail::Span s, bool found, const detail::Admitted& target);
// Holds why a subject's dependency no longer holds (`why`; No: it holds),
// as the index's records decide, to what a scan of every record finds of
// its target: its record still there, the vector holding the element, the
// elements still where they were.
void checkStays(const detail::Dependency& d, detail::Went why);
// Holds a use that served the views met in `within` without a walk, since
// nothing of theirs changed, to what a walk of them finds (`walkServes`).
void checkServed(std::uint64_t within, bool walkServes);
// The views the index finds in the run of elements `run` are those a scan of
// every record finds there.
void checkRun(detail::Span run, bool same);
// Holds whether a use of the object at `object` finds a view it kept gone
// (`index`: by its counts and the views a use checks) to what a scan of
// every record finds (`scan`).
void checkKept(std::uint64_t object, bool index, bool scan);

}  // namespace kx::reference

#endif
