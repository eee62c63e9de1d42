#include "quilix/data/Exception.hpp"

#include <array>
#include <utility>

namespace quilix::data::detail {
namespace {

// Message of each host error code, indexed by code (entries 4 and 20 are the
// system error; 28 and 29 carry the caller's extra text instead).
constexpr std::array<const char*, 48> kMessages = {
    "",
    "Array index is invalid.",
    "String index must be last.",
    "String index not valid for this array.",
    "System Error.",
    "Not enough indices provided.",
    "Too many indices provided.",
    "Can only provide one string index.",
    "Data type mismatch.",
    "Array type mismatch.",
    "Field does not exist in this struct.",
    "Failed to load data.",
    "Failed to resolve symbol.",
    "Must specify a class name.",
    "Wrong number of enums supplied.",
    "Input data can only contain ASCII characters.",
    "Can't create a std::string from this data.",
    "Sparse Array can only have two dimensions.",
    "Duplicate field names not allowed.",
    "Not enough memory available to support the request.",
    "System Error.",
    "Can't index into an empty array.",
    "The specified feature is not supported.",
    "Memory layout mismatch.",
    "Memory layout mismatch.",
    "Memory layout mismatch.",
    "Number of elements exceeds max.",
    "ObjectArray not created. Elements must belong to the same class, or to classes that are part of a "
    "heterogeneous hierarchy.",
    "",
    "",
    "Object not found.",
    "Vector size is wrong for the struct.",
    "The property already exists.",
    "Failed to execute class constructor.",
    "Handle Object not found.",
    "ObjectArray not created. Elements must belong to the same class, or to classes that are part of a "
    "heterogeneous hierarchy.",
    "Invalid object type.",
    "Requested class was not found.",
    "Recursion limit exceeded.",
    "Property not found.",
    "Invalid property value.",
    "Failed to serialize object.",
    "Invalid enumeration.",
    "Missing string encountered.",
    "Unsupported operation.",
    "Object serialization failed.",
    "Java not supported.",
    "Field name is not a valid QUILIX identifier.",
};

using Thrower = void (*)(std::string);

template <int N>
[[noreturn]] void throwType(std::string message) {
    throw HostException<static_cast<ExceptionType>(N)>(std::move(message));
}

template <int... N>
constexpr std::array<Thrower, sizeof...(N) + 1> makeThrowers(std::integer_sequence<int, N...>) {
    // Index 0 is never used; code 4 reports as the system error (type 20).
    return {nullptr, &throwType<(N + 1 == 4 ? 20 : N + 1)>...};
}

constexpr auto kThrowers = makeThrowers(std::make_integer_sequence<int, 47>{});

}  // namespace

void throwIfError(int code, const std::string& extra) {
    if (code == 0) return;
    if (code < 0 || code > 47) throwType<20>(kMessages[20]);
    if (code == 28 || code == 29) kThrowers[code](extra);
    kThrowers[code](kMessages[code]);
    __builtin_unreachable();
}

}  // namespace quilix::data::detail
