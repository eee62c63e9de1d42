// The runtime's own exceptions.
//
// kxCppInterfaceException is deliberately not a std::exception: the error
// protocol reports it under its own identifier, before host array errors and
// standard exceptions are tried.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace kx {

class kxCppInterfaceException {
public:
    virtual const char* what() const noexcept = 0;
    virtual ~kxCppInterfaceException() = default;
};

// A handle whose class identifier the parameter does not accept, or a holder
// identifier the class does not accept.
class kxCppInterfaceExceptionAccessViolation : public kxCppInterfaceException {
public:
    const char* what() const noexcept override { return "AccessViolation"; }
};

// Recognised by the error protocol first of all kinds; nothing raises it.
class kxCppInterfaceExceptionForFunctionType : public kxCppInterfaceException {
public:
    const char* what() const noexcept override { return "kxCppInterfaceExceptionForFunctionType"; }
};

// Refusal of outside input that would otherwise crash, corrupt or free the
// wrong thing; reported under "kxCppInterfaceException" with its word (one
// of refusal::) and, after ": ", the reason: one sentence that names the
// input and the rule it broke, with the values involved. The text lives in
// the exception itself, so that a refusal raised while memory is short
// still reports (a reason too long for it is cut, and ends in "...").
class kxCppRefusal : public kxCppInterfaceException {
public:
    static constexpr std::size_t kTextBytes = 640;

    kxCppRefusal(const char* word, const char* format, std::va_list reason) noexcept {
        const int used = std::snprintf(text_, sizeof text_, "%s: ", word);
        if (used < 0 || static_cast<std::size_t>(used) >= sizeof text_) return;
        const int more = std::vsnprintf(text_ + used, sizeof text_ - static_cast<std::size_t>(used), format, reason);
        if (more >= 0 && static_cast<std::size_t>(used + more) >= sizeof text_)
            std::memcpy(text_ + sizeof text_ - 4, "...", 4);
    }
    const char* what() const noexcept override { return text_; }

private:
    char text_[kTextBytes];
};

namespace refusal {
inline constexpr const char* kNullObject = "NullObject";
inline constexpr const char* kUnknownHandle = "UnknownHandle";
inline constexpr const char* kContainerMismatch = "ContainerMismatch";
inline constexpr const char* kIndexOutOfRange = "IndexOutOfRange";
inline constexpr const char* kEmptyArray = "EmptyArray";
inline constexpr const char* kInvalidSize = "InvalidSize";
inline constexpr const char* kDivisionByZero = "DivisionByZero";
inline constexpr const char* kInvalidArgument = "InvalidArgument";
}  // namespace refusal

// Raises the refusal of `word` with the reason `format` says of the
// arguments `reason` holds, as vprintf formats them: the one place a
// refusal is formed and thrown, for every variadic refusal of the runtime
// and the bindings. The caller's va_start is left by the throw; va_end
// releases nothing on the compilers the library builds with (GCC, clang).
[[noreturn]] [[gnu::format(printf, 2, 0)]] inline void throwRefusal(const char* word, const char* format,
                                                                    std::va_list reason) {
    throw kxCppRefusal(word, format, reason);
}

// Refuses with `word` and the reason `format` says, as printf formats it;
// every refusal gives its reason (there is no form without one).
[[noreturn]] [[gnu::format(printf, 2, 3)]] inline void refuse(const char* word, const char* format, ...) {
    std::va_list reason;
    va_start(reason, format);
    throwRefusal(word, format, reason);
}

}  // namespace kx
