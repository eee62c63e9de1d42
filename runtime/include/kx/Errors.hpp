// The runtime's own exceptions.
//
// kxCppInterfaceException is deliberately not a std::exception: the error
// protocol reports it under its own identifier, before host array errors and
// standard exceptions are tried.
#pragma once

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
// wrong thing; reported under "kxCppInterfaceException" with a fixed message.
class kxCppRefusal : public kxCppInterfaceException {
public:
    explicit kxCppRefusal(const char* message) noexcept : message_(message) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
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

[[noreturn]] inline void refuse(const char* message) { throw kxCppRefusal(message); }

}  // namespace kx
