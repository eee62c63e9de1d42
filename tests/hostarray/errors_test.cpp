// Host error codes become exceptions of fixed type and message.
#include "hostarray/fixture.hpp"

namespace {
namespace QX_UNIT {

using qd::detail::throwIfError;

// Calls throwIfError and returns {type number of the exception, what()};
// {0, ""} when nothing was thrown.
template <int... N>
std::pair<int, std::string> classify(int code, const std::string& extra, std::integer_sequence<int, N...>) {
    // Only exceptions derived from quilix::Exception are sorted here; any other type leaves the
    // function and fails the calling test.
    try {
        throwIfError(code, extra);
    } catch (const quilix::Exception& e) {
        // Stays -1 when no listed instance matches. An unknown type thus differs from 0, which
        // means that nothing was thrown.
        int type = -1;
        // Find which ArrayException instance it is.
        ((dynamic_cast<const qd::detail::HostException<static_cast<qd::ExceptionType>(N)>*>(&e) ? (type = N) : 0),
         ...);
        // what() must agree through both bases.
        const auto* std = dynamic_cast<const std::exception*>(&e);
        // A non-fatal expectation, because the fatal ASSERT forms need a function returning void.
        // Execution goes on after a failure, so the pointer is tested again before it is used.
        EXPECT_NE(std, nullptr);
        if (std) {
            EXPECT_STREQ(std->what(), e.what());
        }
        // The text is copied into a std::string here, while the exception object that owns the
        // characters still exists.
        return {type, e.what()};
    }
    return {0, ""};
}
// Supplies the type numbers to try: 1 to 47 without 4. Code 4 is reported as type 20, so a
// HostException numbered 4 is not among the expected results. A type added to the layer has to be
// added here too, or it comes back as -1.
std::pair<int, std::string> classify(int code, const std::string& extra = {}) {
    return classify(code, extra, std::integer_sequence<int, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                                        18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                                        33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47>{});
}

// Shared by the rows for codes 27 and 35. It has to stand before kTable: objects at namespace
// scope in one source file are initialised in order of definition, and the table copies this
// string while it is being built.
const std::string kHeterogeneous =
    "ObjectArray not created. Elements must belong to the same class, or to classes that are part of a "
    "heterogeneous hierarchy.";

// The table fills rows by position, so the member order matters. Type 0 stands for no exception,
// matching what classify returns in that case.
struct Row {
    int code;
    int type;
    std::string message;
};

// A code from 1 to 47 normally gives the type of the same number; code 4 is the exception and
// joins 20. Codes outside the range, here 48, -1, 1000 and INT32_MIN, also end as type 20 with
// "System Error.". Codes 23 to 25 share one message but keep separate types, which is why type and
// text are both compared.
const std::vector<Row> kTable = {
    {0, 0, ""},
    {1, 1, "Array index is invalid."},
    {2, 2, "String index must be last."},
    {3, 3, "String index not valid for this array."},
    {4, 20, "System Error."},
    {5, 5, "Not enough indices provided."},
    {6, 6, "Too many indices provided."},
    {7, 7, "Can only provide one string index."},
    {8, 8, "Data type mismatch."},
    {9, 9, "Array type mismatch."},
    {10, 10, "Field does not exist in this struct."},
    {11, 11, "Failed to load data."},
    {12, 12, "Failed to resolve symbol."},
    {13, 13, "Must specify a class name."},
    {14, 14, "Wrong number of enums supplied."},
    {15, 15, "Input data can only contain ASCII characters."},
    {16, 16, "Can't create a std::string from this data."},
    {17, 17, "Sparse Array can only have two dimensions."},
    {18, 18, "Duplicate field names not allowed."},
    {19, 19, "Not enough memory available to support the request."},
    {20, 20, "System Error."},
    {21, 21, "Can't index into an empty array."},
    {22, 22, "The specified feature is not supported."},
    {23, 23, "Memory layout mismatch."},
    {24, 24, "Memory layout mismatch."},
    {25, 25, "Memory layout mismatch."},
    {26, 26, "Number of elements exceeds max."},
    {27, 27, kHeterogeneous},
    {28, 28, ""},
    {29, 29, ""},
    {30, 30, "Object not found."},
    {31, 31, "Vector size is wrong for the struct."},
    {32, 32, "The property already exists."},
    {33, 33, "Failed to execute class constructor."},
    {34, 34, "Handle Object not found."},
    {35, 35, kHeterogeneous},
    {36, 36, "Invalid object type."},
    {37, 37, "Requested class was not found."},
    {38, 38, "Recursion limit exceeded."},
    {39, 39, "Property not found."},
    {40, 40, "Invalid property value."},
    {41, 41, "Failed to serialize object."},
    {42, 42, "Invalid enumeration."},
    {43, 43, "Missing string encountered."},
    {44, 44, "Unsupported operation."},
    {45, 45, "Object serialization failed."},
    {46, 46, "Java not supported."},
    {47, 47, "Field name is not a valid QUILIX identifier."},
    {48, 20, "System Error."},
    {-1, 20, "System Error."},
    {1000, 20, "System Error."},
    {INT32_MIN, 20, "System Error."},
};

TEST(ThrowIfError, EveryCodeHasItsTypeAndMessage) {
    for (const Row& r : kTable) {
        // No extra text is passed, so the rows for 28 and 29, whose message is that text, expect
        // an empty string.
        auto [type, message] = classify(r.code);
        // Non-fatal checks let the loop run through the whole table, and the streamed code tells
        // which row failed.
        EXPECT_EQ(type, r.type) << "code " << r.code;
        EXPECT_EQ(message, r.message) << "code " << r.code;
    }
}

// For these two codes the caller's text is the whole message, with nothing put before or after it.
TEST(ThrowIfError, CodesTwentyEightAndTwentyNineCarryTheExtraText) {
    for (int code : {28, 29}) {
        auto [type, message] = classify(code, "host said no");
        EXPECT_EQ(type, code);
        EXPECT_EQ(message, "host said no");
    }
    // The extra text is ignored by every other code.
    EXPECT_EQ(classify(8, "ignored").second, "Data type mismatch.");
}

TEST(ThrowIfError, HostErrorsArriveThroughTheLayer) {
    // A nonzero code injected into a real host operation surfaces with its message.
    qdaTestReset();
    // Operation 14 creates the factory's host handle. The injected code 19 is spent on the first
    // construction, which is why the second one succeeds.
    qdaTestInjectError(14, 1, 19);
    EXPECT_HOST_ERROR(qd::ArrayFactory(), 19, "Not enough memory available to support the request.");
    qd::ArrayFactory f;  // the next call works again
    // f is still in scope and accounts for the one handle; a second would mean the failed
    // construction had left something behind. The number is absolute, so it relies on no other
    // factory being alive in the process.
    EXPECT_EQ(qdaTestLive(QDA_KIND_FACTORY), 1u);
}

}  // namespace QX_UNIT
}  // namespace
