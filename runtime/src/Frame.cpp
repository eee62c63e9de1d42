#include "kx/Frame.hpp"

#include <cstdarg>
#include <exception>
#include <memory>
#include <utility>

#include "kx/Errors.hpp"
#include "kx/Objects.hpp"

namespace kx {

namespace {
thread_local const Policy* tActivePolicy = &kDefaultPolicy;
thread_local std::shared_ptr<const void>* tKept = nullptr;  // the running scope's kept owner
}  // namespace

const Policy& activePolicy() noexcept { return *tActivePolicy; }

// The scope of a passthrough's policy is the scope of its call: it also
// starts and ends what the call's borrowed handles will depend on, and holds
// the kept input's owner until the call's handles are made.
detail::PolicyScope::PolicyScope(const Policy& policy) noexcept : previous_(tActivePolicy), previousKept_(tKept) {
    tActivePolicy = &policy;
    tKept = &kept_;
    detail::beginCall();
}
detail::PolicyScope::~PolicyScope() {
    detail::endCall();
    tKept = previousKept_;
    tActivePolicy = previous_;
}

void detail::keepOwner(std::shared_ptr<const void> owner) noexcept {
    if (tKept != nullptr) *tKept = std::move(owner);
}

const std::shared_ptr<const void>* detail::keptOwner() noexcept {
    return tKept != nullptr && *tKept ? tKept : nullptr;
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
#define KX_REFUSE_BY_POLICY(report)                       \
    const char* word = wordOf(report);                    \
    std::va_list reason;                                  \
    va_start(reason, format);                             \
    const kxCppRefusal refusal(word, format, reason);     \
    va_end(reason);                                       \
    throw refusal

void refuseNullObject(const char* format, ...) { KX_REFUSE_BY_POLICY(activePolicy().nullObject); }
void refuseForeignContainer(const char* format, ...) { KX_REFUSE_BY_POLICY(activePolicy().foreignContainer); }
void refuseRawBuffer(const char* format, ...) { KX_REFUSE_BY_POLICY(activePolicy().rawBuffer); }
#undef KX_REFUSE_BY_POLICY

std::vector<Array> kxCppcreateprhs(int count, ArrayImpl** handles) {
    std::vector<Array> inputs;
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

void handleOutput(void* context, OutputFn output, std::vector<Array>& results) {
    std::unique_ptr<ArrayImpl*[]> buffer;
    if (!results.empty()) {
        buffer.reset(new ArrayImpl*[results.size()]);
        for (std::size_t i = 0; i < results.size(); ++i) buffer[i] = results[i].handle();
    }
    output(context, static_cast<int>(results.size()), buffer.get());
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
