// What the running passthrough keeps per thread (runtime sources only), in
// one record so that the frame reaches it once per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Records.hpp"
#include "kx/Policy.hpp"
#include "kx/Registry.hpp"
#include "quilix/data/Array.hpp"

namespace kx {
class Call;
}

namespace kx::detail {

// What the running passthrough has read: the owner and object of the first
// object (or container) it read decide what its borrowed handles depend on.
struct CallState {
    int depth = 0;
    bool noted = false;
    std::uint64_t owner = 0;
    std::uint64_t via = 0;
    ViaKind viaKind = ViaKind::Object;
    std::uint64_t start = 0;
    // The object a shared pointer argument holds, and its shared ownership.
    const void* sharedObject = nullptr;
    std::weak_ptr<const void> sharedLife;
    // The class of the object read first (or the element type of the
    // storage): what the headers a call leaves in that object were met in.
    std::uint32_t viaClass = 0;
    // What the latest read admitted, and what the kept input's read admitted
    // (Policy::refersTo), which the referrers the call makes depend on.
    Admitted admitted;
    Admitted kept;
    // The storage the headers of the inputs the call keeps view
    // (Policy::keeps), which the keeping object depends on after the call.
    std::vector<Span> keptViews;
    // Whether noting them ran out of room (the keeping object's next use is refused).
    bool keptShort = false;
};

struct ThreadFrame {
    const Policy* policy = &kDefaultPolicy;           // the running passthrough's (the default outside any)
    std::shared_ptr<const void>* kept = nullptr;      // the running scope's kept owner
    const quilix::data::Array* firstInput = nullptr;  // the running passthrough's inputs
    std::size_t inputCount = 0;
    CallState call;
    Call* running = nullptr;  // the innermost passthrough call running on the thread
    // The input and result lists of an ended call, emptied: the next call
    // reuses their room instead of allocating its own.
    std::vector<quilix::data::Array> spareInputs, spareResults;
};

extern thread_local ThreadFrame tFrame;

// Starts a call on the thread whose record `call` is (beginCall's work).
void beginCall(CallState& call) noexcept;

}  // namespace kx::detail
