// The exact text of a refusal's reason in a test's expectations: formatted
// as the library formats it (printf), with the case's own values and
// addresses.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace reasons
