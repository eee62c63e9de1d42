// The exact text of a refusal's reason in a test's expectations: formatted
// as the library formats it (printf), with the case's own values and
// addresses; and the check of a report against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/errors.hpp"
#include "testhost/testhost.hpp"

namespace reasons {

// `format` with `...` as printf formats them.
[[gnu::format(printf, 1, 2)]] inline std::string text(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    std::va_list again;
    va_copy(again, values);
    const int n = std::vsnprintf(nullptr, 0, format, values);
    va_end(values);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// An address as reasons write it: "0x" and lower-case hexadecimal digits.
inline std::string hex(std::uint64_t address) { return text("0x%llx", static_cast<unsigned long long>(address)); }
template <typename T>
std::string hex(const T* address) {
    return hex(reinterpret_cast<std::uint64_t>(address));
}

// One error report with identifier `id` and nothing else: exactly
// `message` where it holds a reason ("word: reason"); where it is a word of
// the library's own refusals (but "AccessViolation", which has none), that
// word followed by a reason; any other text, a message containing it.
inline void expectReport(const testhost::CallResult& r, const std::string& id, const std::string& message) {
    EXPECT_EQ(r.errorCalls, 1);
    EXPECT_EQ(r.outputCalls, 0);
    EXPECT_EQ(r.errorId, id);
    const bool word = id == errors::kInterface && !message.empty() && message != errors::kAccessViolation &&
                      message.find(' ') == std::string::npos;
    if (word) {
        EXPECT_TRUE(errors::isReasonedRefusal(r.errorMessage, message)) << r.errorMessage;
    } else if (message.find(": ") != std::string::npos) {
        EXPECT_EQ(r.errorMessage, message);
    } else {
        EXPECT_NE(r.errorMessage.find(message), std::string::npos) << r.errorMessage;
    }
}

}  // namespace reasons
