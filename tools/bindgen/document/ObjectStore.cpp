/*
 * Cleans text in one forward pass over its bytes. ASCII is filtered byte by byte, longer UTF-8
 * sequences are decoded and copied whole when valid, and every byte that starts no valid sequence
 * is replaced.
 */
#include "document/ObjectStore.hpp"

namespace bindgen::model {

std::string normalised(llvm::StringRef in) {
    std::string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            // A carriage return was already dropped, so blanks before a CR LF pair are stripped
            // too.
            if (c == '\n') {
                while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
                out.push_back('\n');
            } else if (c >= 0x20 || c == '\t') {
                out.push_back(static_cast<char>(c));
            }
            ++i;
            continue;
        }
        std::size_t len = (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        bool ok = len != 0 && i + len <= n;
        std::uint32_t cp = len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xc0) == 0x80;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. E2 82 AC gives
        // 0x20AC and passes.
        ok = ok && cp >= kMin[len] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff) && cp != 0xfffe &&
             cp != 0xffff;
        if (ok) {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
        } else {
            out += "\xef\xbf\xbd";
            // Only one byte is skipped, so E2 82 followed by 'A' gives two replacements and keeps
            // the 'A'.
            ++i;
        }
    }
    return out;
}

}  // namespace bindgen::model
