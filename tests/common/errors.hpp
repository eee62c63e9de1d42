// Identifiers and messages of the reports the suites expect from the
// library, byte for byte, written once for every suite.
#pragma once

#include <string>

namespace errors {

// The identifier of each kind of report.
inline constexpr const char* kFunctionType = "kxCppInterfaceExceptionForFunctionType";
inline constexpr const char* kInterface = "kxCppInterfaceException";  // the library's own refusals
inline constexpr const char* kHostError = "quilix::Exception";        // the host array layer
inline constexpr const char* kStd = "std::exception";                 // OpenCV's and the standard library's errors

// The messages of the library's own refusals.
inline constexpr const char* kAccessViolation = "AccessViolation";
inline constexpr const char* kNullObject = "NullObject";
inline constexpr const char* kUnknownHandle = "UnknownHandle";
inline constexpr const char* kContainerMismatch = "ContainerMismatch";
inline constexpr const char* kIndexOutOfRange = "IndexOutOfRange";
inline constexpr const char* kEmptyArray = "EmptyArray";
inline constexpr const char* kInvalidSize = "InvalidSize";
inline constexpr const char* kDivisionByZero = "DivisionByZero";
inline constexpr const char* kInvalidArgument = "InvalidArgument";

// Whether `message` is refusal `word` with its reason: the word, ": " and a
// reason that is not empty.
inline bool isReasonedRefusal(const std::string& message, const std::string& word) {
    return message.size() > word.size() + 2 && message.compare(0, word.size() + 2, word + ": ") == 0;
}

// The host array layer's messages for a value read as another type.
inline constexpr const char* kWrongType = "Can't convert the Array to this TypedArray";
inline constexpr const char* kWrongElement = "Can't convert this element";

}  // namespace errors
