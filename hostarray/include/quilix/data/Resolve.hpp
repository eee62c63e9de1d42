// Resolution of host operations.
//
// Every client operation keeps the resolved function in a function-local
// static of its own, initialised by resolveFunction on first use: a failed
// resolution throws and leaves the static unset, so the next call asks the
// host again. The three optional operations (110, 114, 115) are probed with
// probeFunction instead, whose answer, null included, is kept for good. The
// releases are resolved by releaseFunction, which raises nothing.
#pragma once

#include <atomic>
#include <string>

#include "quilix/data/Exception.hpp"
#include "quilix/data/HostAbi.hpp"

namespace quilix::data::detail {

// Label of the host release that introduced an operation number.
const std::string& releaseLabel(FunctionType operation);
// Short name of the release that introduced the buffer-with-layout operation.
const char* rowMajorReleaseName();

[[noreturn]] void throwMissingOperation(FunctionType operation);

template <typename F>
F resolveFunction(FunctionType operation) {
    if (void* p = get_function_ptr(static_cast<int>(operation))) return reinterpret_cast<F>(p);
    throwMissingOperation(operation);
}

template <typename F>
F probeFunction(FunctionType operation) noexcept {
    return reinterpret_cast<F>(get_function_ptr(static_cast<int>(operation)));
}

// A release operation, for the deleters, which raise nothing: null where the
// host does not offer it, and then asked again at the next release; kept for
// the process once found.
template <typename F, FunctionType Operation>
F releaseFunction() noexcept {
    static std::atomic<F> resolved{nullptr};
    F f = resolved.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = probeFunction<F>(Operation);
        if (f != nullptr) resolved.store(f, std::memory_order_release);
    }
    return f;
}

}  // namespace quilix::data::detail

// Declares `name` as a function-local static holding the host operation `op`
// resolved as signature fn::sig. Expands inside a function body.
#define QX_HOST_FN(name, sig, op)                                                 \
    static const ::quilix::data::detail::fn::sig name =                          \
        ::quilix::data::detail::resolveFunction<::quilix::data::detail::fn::sig>( \
            ::quilix::data::detail::FunctionType::op)
