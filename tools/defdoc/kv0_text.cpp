/*
 * Decides whether a value's text may stand in a document, and hands back the reason as text
 * instead of throwing. checkScalar picks the rule by the property's kind, sending integers to
 * isCanonicalInteger and strings to checkCharacters. The functions keep no state, so they can be
 * called in any order.
 */
#include "defdoc/kv0_text.hpp"

#include <charconv>

namespace quilix::defdoc {

bool isCanonicalInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    if (digits.size() > 1 && digits.front() == '0') return false;
    // The leading-zero test lets this text through, since only one digit is left after the sign.
    if (text == "-0") return false;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Catches numbers beyond 64 bits: 9223372036854775807 passes, 9223372036854775808 sets an
    // error.
    return ec == std::errc() && end == text.data() + text.size();
}

std::string checkCharacters(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n')
                return "control character " + std::to_string(c) + " cannot be written";
            if (c == '\n' && i > 0 && p[i - 1] == ' ') return "a line would end in a blank";
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return "invalid UTF-8";
        }
        // Tested before the continuation bytes are read, so a sequence cut off at the end is not
        // read past the text.
        if (i + len > n) return "invalid UTF-8";
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80) return "invalid UTF-8";
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // Smallest code point for each length, indexed by len, so overlong forms fail: C0 80
        // decodes to 0, below 0x80. E2 82 AC gives 0x20ac and passes.
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff)
            return "invalid UTF-8";
        i += len;
    }
    return {};
}

std::string checkScalar(const Property& p, std::string_view text) {
    switch (p.kind) {
        case Kind::Boolean:
            if (text != "true" && text != "false") return "boolean value must be true or false";
            return {};
        case Kind::Integer:
            if (!isCanonicalInteger(text)) return "integer value is not plain decimal within 64 bits";
            return {};
        case Kind::Enumeration:
            if (!p.allowsWord(text)) return "\"" + std::string(text) + "\" is not an enumerator of this property";
            return {};
        case Kind::String:
            return checkCharacters(text);
        default:
            return "not a scalar property";
    }
}

}  // namespace quilix::defdoc
