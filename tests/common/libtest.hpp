// Shared helpers of the suites that drive the interface library through the
// test host.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "testhost/testhost.hpp"

namespace libtest {

using testhost::HArray;

// The interface library's path in this build (common/librarypath.cpp).
const char* libraryPath();

// The interface library, loaded once per process.
inline const testhost::Library& lib() {
    static testhost::Library* l = new testhost::Library(libraryPath());
    return *l;
}

inline testhost::CallResult call(const std::string& key, std::vector<const HArray*> inputs) {
    return testhost::call(lib(), key.c_str(), std::move(inputs));
}

// The single output of a successful call.
inline HArray one(const testhost::CallResult& r) {
    EXPECT_TRUE(r.ok()) << r.errorId << ": " << r.errorMessage;
    EXPECT_EQ(r.outputs.size(), 1u);
    EXPECT_TRUE(r.inputsReleased);
    return r.outputs.empty() ? HArray() : r.outputs[0];
}

// Whether `part` is one of the library's refusal words alone.
inline bool isRefusalWord(const std::string& part) {
    for (const char* word : {errors::kNullObject, errors::kUnknownHandle, errors::kContainerMismatch,
                             errors::kIndexOutOfRange, errors::kEmptyArray, errors::kInvalidSize,
                             errors::kDivisionByZero, errors::kInvalidArgument})
        if (part == word) return true;
    return false;
}

// A call that reported exactly one error and nothing else, whose message
// contains `messagePart`. A refusal of the library's own expected by its
// word alone is that word, then ": " and a reason that is not empty
// ("AccessViolation" is its word exactly).
inline void expectError(const testhost::CallResult& r, const std::string& id, const std::string& messagePart) {
    EXPECT_EQ(r.errorCalls, 1);
    EXPECT_EQ(r.outputCalls, 0);
    EXPECT_EQ(r.errorId, id);
    if (id == errors::kInterface && messagePart == errors::kAccessViolation)
        EXPECT_EQ(r.errorMessage, messagePart);
    else if (id == errors::kInterface && isRefusalWord(messagePart))
        EXPECT_TRUE(errors::isReasonedRefusal(r.errorMessage, messagePart))
            << "a refusal " << messagePart << " with its reason, message: " << r.errorMessage;
    else
        EXPECT_NE(r.errorMessage.find(messagePart), std::string::npos) << "message: " << r.errorMessage;
    EXPECT_TRUE(r.inputsReleased);
}

// A call that reported nothing at all.
inline void expectSilent(const testhost::CallResult& r) {
    EXPECT_EQ(r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
    EXPECT_EQ(r.outputCalls, 0);
    EXPECT_TRUE(r.inputsReleased);
}

// Every test ends with the host's handles as it found them.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)lib();
        guard_.rebase();
    }
    void TearDown() override { EXPECT_EQ(guard_.check(), ""); }

private:
    testhost::LeakGuard guard_;
};

// The single integral or floating result of a successful call.
inline long long intOf(const testhost::CallResult& r) { return one(r).scalarValue<long long>(); }
inline double realOf(const testhost::CallResult& r) { return one(r).scalarValue<double>(); }

// The single result of a key that must succeed: a handle, or an int64,
// double or text value.
inline HArray make(const std::string& key, std::vector<const HArray*> inputs = {}) {
    return one(call(key, std::move(inputs)));
}
inline long long intResult(const std::string& key, std::vector<const HArray*> inputs) {
    return make(key, std::move(inputs)).scalarValue<long long>();
}
inline double realResult(const std::string& key, std::vector<const HArray*> inputs) {
    return make(key, std::move(inputs)).scalarValue<double>();
}
inline std::string textResult(const std::string& key, std::vector<const HArray*> inputs) {
    return make(key, std::move(inputs)).string();
}

// The inputs of a call: each of `v`, in order.
inline std::vector<const HArray*> pointersTo(const std::vector<HArray>& v) {
    std::vector<const HArray*> p;
    for (const HArray& a : v) p.push_back(&a);
    return p;
}

inline HArray i64(long long v) { return HArray::scalar<long long>(v); }
inline HArray f64(double v) { return HArray::scalar<double>(v); }
inline HArray i64row(std::vector<long long> v) {
    const std::size_t n = v.size();
    return HArray::numeric<long long>(std::move(v), {1, n});
}

}  // namespace libtest
