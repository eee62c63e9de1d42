#include "kx/Frame.hpp"

#include <cstdarg>
#include <exception>
#include <memory>
#include <utility>

#include "ThreadFrame.hpp"
#include "kx/Errors.hpp"
#include "kx/Objects.hpp"

namespace kx {

thread_local detail::ThreadFrame detail::tFrame;

const Policy& activePolicy() noexcept { return *detail::tFrame.policy; }

// The scope of a passthrough's policy is the scope of its call: it holds the
// kept input's owner until the call's handles are made.
detail::FrameScope::FrameScope(const Policy& policy) noexcept
    : thread_(&tFrame), previous_(thread_->policy), previousKept_(thread_->kept) {
    thread_->policy = &policy;
    thread_->kept = &kept_;
    beginCall(thread_->call);
}
detail::FrameScope::~FrameScope() {
    if (thread_->call.depth > 0) --thread_->call.depth;  // endCall
    thread_->kept = previousKept_;
    thread_->policy = previous_;
}

void detail::keepOwner(std::shared_ptr<const void> owner) noexcept {
    std::shared_ptr<const void>* kept = tFrame.kept;
    if (kept != nullptr) *kept = std::move(owner);
}

const std::shared_ptr<const void>* detail::keptOwner() noexcept {
    std::shared_ptr<const void>* kept = tFrame.kept;
    return kept != nullptr && *kept ? kept : nullptr;
}

namespace {
// The refusal word of a report other than "AccessViolation", which is
// raised as it is.
const char* wordOf(Report report) {
    switch (report) {
        case Report::AccessViolation:
            throw kxCppInterfaceExceptionAccessViolation();
        case Report::ContainerMismatch:
            return refusal::kContainerMismatch;
        case Report::NullObject:
            break;
    }
    return refusal::kNullObject;
}
}  // namespace

// The running policy's report, with its reason formed in the exception.
void refuseNullObject(const char* format, ...) {
    const char* word = wordOf(activePolicy().nullObject);
    std::va_list reason;
    va_start(reason, format);
    throwRefusal(word, format, reason);
}
void refuseForeignContainer(const char* format, ...) {
    const char* word = wordOf(activePolicy().foreignContainer);
    std::va_list reason;
    va_start(reason, format);
    throwRefusal(word, format, reason);
}
void refuseRawBuffer(const char* format, ...) {
    const char* word = wordOf(activePolicy().rawBuffer);
    std::va_list reason;
    va_start(reason, format);
    throwRefusal(word, format, reason);
}

namespace {
// kxCppcreateprhs into `inputs`, an empty list whose room it reuses.
std::vector<Array> wrapInputs(int count, ArrayImpl** handles, std::vector<Array> inputs) {
    int i = 0;
    bool reserved = false;
    try {
        inputs.reserve(count < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(count));
        reserved = true;
        for (; i < count; ++i) inputs.emplace_back(handles[i]);
    } catch (...) {
        // The handle being adopted went back to the host with its failed
        // holder; give back the ones not reached yet as well (every one
        // where the vector could not be made).
        for (int j = reserved ? i + 1 : 0; j < count; ++j) quilix::data::detail::ArrayDeleter{}(handles[j]);
        throw;
    }
    return inputs;
}

// Gives an ended call's list, emptied, to the next call on the thread: only
// where the spare is free (a call made inside another's output took it) and
// the room is a passthrough's usual, not a count a host once passed.
void recycle(std::vector<Array>& list, std::vector<Array>& spare) noexcept {
    constexpr std::size_t kKeptRoom = 64;
    list.clear();
    if (spare.capacity() == 0 && list.capacity() <= kKeptRoom) spare = std::move(list);
}
}  // namespace

std::vector<Array> kxCppcreateprhs(int count, ArrayImpl** handles) { return wrapInputs(count, handles, {}); }

void Call::made(void* holder) noexcept {
    if (madeCount_ < kMadeRoom) {
        made_[madeCount_++] = holder;
        return;
    }
    try {
        moreMade_.push_back(holder);
    } catch (...) {
        // Without room to note it, the holder stays its handle's.
    }
}

void detail::noteMadeHolder(void* holder) noexcept {
    if (Call* c = tFrame.running) c->made(holder);
}

Call::Call(const detail::FrameScope& scope, int count, ArrayImpl** handles, const Policy& policy)
    : thread_(&scope.thread()),
      inputs_(wrapInputs(count, handles, std::move(thread_->spareInputs))),
      named_(*thread_, inputs_),
      policy_(&policy),
      results_(std::move(thread_->spareResults)),
      outer_(thread_->running) {
    // Room for a passthrough's usual results before any is made: a result
    // handed over to the host (a vector it owns) is never left behind by a
    // list that could not take it.
    constexpr std::size_t kResultRoom = 8;
    if (results_.capacity() < kResultRoom) results_.reserve(kResultRoom);
    thread_->running = this;
}

// Results go before inputs, as members would; those the host never received
// take the holders this call made for them.
Call::~Call() {
    thread_->running = outer_;
    if (!handedOut_) {
        for (std::size_t i = 0; i < madeCount_; ++i) detail::discardHolder(made_[i]);
        for (void* h : moreMade_) detail::discardHolder(h);
    }
    recycle(results_, thread_->spareResults);
    recycle(inputs_, thread_->spareInputs);
}

void handleOutput(void* context, OutputFn output, std::vector<Array>& results) {
    // The buffer lives for the callback only: on the stack for the few
    // results a passthrough has.
    constexpr std::size_t kOnStack = 16;
    ArrayImpl* onStack[kOnStack];
    std::unique_ptr<ArrayImpl*[]> onHeap;
    ArrayImpl** buffer = nullptr;
    if (!results.empty()) {
        if (results.size() > kOnStack) onHeap.reset(new ArrayImpl*[results.size()]);
        buffer = onHeap ? onHeap.get() : onStack;
        for (std::size_t i = 0; i < results.size(); ++i) buffer[i] = results[i].handle();
    }
    output(context, static_cast<int>(results.size()), buffer);
}

void kxCpphandleError(void* context, ErrorFn error) noexcept {
    try {
        throw;
    } catch (const kxCppInterfaceExceptionForFunctionType& e) {
        error(context, "kxCppInterfaceExceptionForFunctionType", e.what());
    } catch (const kxCppInterfaceException& e) {
        error(context, "kxCppInterfaceException", e.what());
    } catch (const quilix::Exception& e) {
        error(context, "quilix::Exception", e.what());
    } catch (const std::exception& e) {
        error(context, "std::exception", e.what());
    } catch (...) {
        error(context, "...", "");
    }
}

}  // namespace kx
