// The frame every passthrough runs in: take the inputs over, test their
// count, convert, call, hand all results to the output callback once, and turn
// every failure into one error report. Nothing escapes into the host.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "kx/Policy.hpp"
#include "kx/Reasons.hpp"
#include "quilix/data/Array.hpp"

namespace kx {

using quilix::data::Array;
using ArrayImpl = quilix::data::impl::ArrayImpl;
using OutputFn = void (*)(void* context, int count, ArrayImpl** results);
using ErrorFn = void (*)(void* context, const char* identifier, const char* message);
using PassThroughFn = void (*)(void* context, OutputFn output, int count, ArrayImpl** inputs, ErrorFn error);

// Wraps the input handles, each owned by its Array from here on. A negative
// count fails with the standard length error.
std::vector<Array> kxCppcreateprhs(int count, ArrayImpl** handles);

// Calls the output callback once with every result handle, in order.
void handleOutput(void* context, OutputFn output, std::vector<Array>& results);

// Reports the exception in flight through the error callback, once. Call only
// from inside a catch handler.
void kxCpphandleError(void* context, ErrorFn error) noexcept;

namespace detail {
// Before each passthrough: the thread's spare entries, on which what the
// records could not note for want of memory lies where the heap has no room
// for an object's entry (runtime/src/Kept.cpp). Throws std::bad_alloc,
// before anything has changed, where they cannot be had.
void reserveNotes();

// A passthrough's hold on its thread while it runs: installs its policy,
// with the share of the kept input's owner (see Policy::refersTo) that its
// owning handles keep, and starts and ends what its borrowed handles will
// depend on. The thread's record is reached once, here.
class FrameScope {
public:
    explicit FrameScope(const Policy& policy) noexcept;
    ~FrameScope();
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;
    ThreadFrame& thread() const noexcept { return *thread_; }

private:
    ThreadFrame* thread_;
    const Policy* previous_;
    std::shared_ptr<const void> kept_;
    std::shared_ptr<const void>* previousKept_;
};
}  // namespace detail

// One passthrough call: the inputs and the results being built. The lists
// take the room an ended call on the thread left (kxCppcreateprhs's work,
// without an allocation per call) and leave theirs to the next.
class Call {
public:
    Call(const detail::FrameScope& scope, int count, ArrayImpl** handles, const Policy& policy);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    int count() const noexcept { return static_cast<int>(inputs_.size()); }
    // The refusal policy of the passthrough being run.
    const Policy& policy() const noexcept { return *policy_; }
    const Array& input(int i) const { return inputs_[static_cast<std::size_t>(i)]; }

    void push(Array result) { results_.push_back(std::move(result)); }
    std::vector<Array>& results() noexcept { return results_; }
    // The results reached the host, which owns them from here on; a call
    // that ends before that (it failed) takes the objects it made for them.
    void handedOut() noexcept { handedOut_ = true; }
    // A holder made for a result (detail::noteMadeHolder).
    void made(void* holder) noexcept;

    // Outputs of by-reference fundamental parameters, emitted after the return
    // value in parameter order.
    struct Deferred {
        virtual void emit(Call& call) const = 0;

    protected:
        ~Deferred() = default;
    };
    void defer(const Deferred* d) { deferred_.push_back(d); }
    void emitDeferred() {
        for (const Deferred* d : deferred_) d->emit(*this);
    }

private:
    detail::ThreadFrame* thread_;
    std::vector<Array> inputs_;
    detail::InputsScope named_;  // reasons name these inputs by position (InputName)
    const Policy* policy_;
    std::vector<Array> results_;
    std::vector<const Deferred*> deferred_;
    // The holders made for results: a few without an allocation, more in a
    // list (a holder that finds no room there is left to its handle).
    static constexpr std::size_t kMadeRoom = 16;
    void* made_[kMadeRoom];
    std::size_t madeCount_ = 0;
    std::vector<void*> moreMade_;
    bool handedOut_ = false;
    Call* outer_;  // the call running on the thread when this one began
};

// Runs `body(call)` inside the frame, under the passthrough's refusal
// policy. The body returns early, without results, for an input count its
// operation does not accept.
template <typename Body>
void runPassThrough(void* context, OutputFn output, int count, ArrayImpl** handles, ErrorFn error,
                    const Policy& policy, Body&& body) noexcept {
    const detail::FrameScope scope(policy);
    try {
        detail::reserveNotes();  // room for what the records could not note, before anything changes
        Call call(scope, count, handles, policy);
        body(call);
        if (!call.results().empty()) {
            handleOutput(context, output, call.results());
            call.handedOut();
        }
    } catch (...) {
        kxCpphandleError(context, error);
    }
}

// The same under the default policy.
template <typename Body>
void runPassThrough(void* context, OutputFn output, int count, ArrayImpl** handles, ErrorFn error,
                    Body&& body) noexcept {
    runPassThrough(context, output, count, handles, error, kDefaultPolicy, std::forward<Body>(body));
}

// Whether a release or a host-side array operation that reads inputs 0 to
// n-1 runs for the given inputs: fewer never; more unless the policy asks
// for exactly n.
inline bool fixedInputs(const Call& c, int n) {
    return c.count() == n || (c.count() > n && !c.policy().exactInputs);
}

}  // namespace kx

// Parameter list and forwarding of a passthrough definition.
#define KX_PT_PARAMS                                                                                  \
    void *kxContext, ::kx::OutputFn kxOutput, int kxCount, ::kx::ArrayImpl **kxInputs, ::kx::ErrorFn \
        kxError
#define KX_PT_ARGS kxContext, kxOutput, kxCount, kxInputs, kxError
