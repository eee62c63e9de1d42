// Exceptions of the host array access layer.
//
// Host operations that can fail return an int error code; the layer turns each
// code into an exception at once (throwIfError), so nothing above it sees
// codes. Every exception raised here is an ArrayException: both a
// quilix::Exception and a std::exception, with the same what() through either.
#pragma once

#include <exception>
#include <string>

namespace quilix {

class Exception {
public:
    virtual ~Exception() = default;
    virtual const char* what() const noexcept = 0;
};

namespace data {

// Host exception kinds; the numbers equal the host error codes.
enum class ExceptionType : int {
    InvalidArrayIndex = 1,
    StringIndexMustBeLast = 2,
    StringIndexNotValid = 3,
    // 4 has no exception class of its own (it reports as SystemError).
    NotEnoughIndicesProvided = 5,
    TooManyIndicesProvided = 6,
    OnlyOneStringIndex = 7,
    InvalidDataType = 8,
    InvalidArrayType = 9,
    InvalidFieldName = 10,
    FailedToLoadLibrary = 11,
    FailedToResolveSymbol = 12,
    MustSpecifyClassName = 13,
    WrongNumberOfEnums = 14,
    NonAscii = 15,
    CantCreateString = 16,
    InvalidSparseDimensions = 17,
    DuplicateFieldName = 18,
    OutOfMemory = 19,
    SystemError = 20,
    IndexIntoEmptyArray = 21,
    FeatureNotSupported = 22,
    InvalidMemoryLayout = 23,
    InvalidDimensionsInRowMajor = 24,
    InvalidDimensionsInColumnMajor = 25,
    NumberOfElementsExceedsMaximum = 26,
    ObjectArrayHeterogeneous = 27,
    HostError = 28,
    HostErrorWithDetail = 29,
    ObjectNotFound = 30,
    WrongVectorSize = 31,
    PropertyExists = 32,
    ClassConstructorFailed = 33,
    HandleObjectNotFound = 34,
    ObjectArrayNotHomogeneous = 35,
    InvalidObjectType = 36,
    ClassNotFound = 37,
    RecursionLimitExceeded = 38,
    PropertyNotFound = 39,
    InvalidPropertyValue = 40,
    SerializationFailed = 41,
    InvalidEnumeration = 42,
    MissingStringEncountered = 43,
    UnsupportedOperation = 44,
    ObjectSerializationFailed = 45,
    JavaNotSupported = 46,
    InvalidHostIdentifier = 47,
};

namespace detail {

template <typename Base, ExceptionType N>
class ArrayException : public Base, public std::exception {
public:
    explicit ArrayException(std::string message) : message_(std::move(message)) {}
    ~ArrayException() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

template <ExceptionType N>
using HostException = ArrayException<quilix::Exception, N>;

// Returns on 0; otherwise throws the exception of the code. Codes 28 and 29
// take `extra` as their whole message.
void throwIfError(int code, const std::string& extra);

// Messages of the three exceptions the layer raises without a host code.
inline constexpr const char* kCantConvertElement = "Can't convert this element";
inline constexpr const char* kCantConvertArray = "Can't convert the Array to this TypedArray";

}  // namespace detail
}  // namespace data
}  // namespace quilix
