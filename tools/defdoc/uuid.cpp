/*
 * Converts 16-byte identifiers to and from their 36-character text, hashes them, and draws new
 * ones. The seed alone fixes a generator: its constructor derives a counter and four state words,
 * and each draw joins the mixed counter, which gives uniqueness, with one output of the state,
 * which fills the remaining bits. Parsing is strict, so text that is accepted prints back
 * unchanged.
 */
#include "defdoc/uuid.hpp"

namespace quilix::defdoc {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// splitmix64's finaliser: a bijection on 64-bit values.
std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// k must lie in 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

void Uuid::appendTo(std::string& out) const {
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 15]);
    }
}

std::string Uuid::str() const {
    std::string s;
    s.reserve(36);
    appendTo(s);
    return s;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < 36; ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int v = hexValue(text[i]);
        if (v < 0) return std::nullopt;
        // Two digits share a byte, high half first: for "4a" at nibbles 12 and 13, byte 6 becomes
        // 0x40 and then 0x4a. The bytes start at zero, so OR is enough.
        u.bytes[nibble / 2] |= static_cast<std::uint8_t>(nibble % 2 ? v : v << 4);
        ++nibble;
    }
    if (text[14] != '4') return std::nullopt;
    if (text[19] != '8' && text[19] != '9' && text[19] != 'a' && text[19] != 'b') return std::nullopt;
    return u;
}

std::size_t UuidHash::operator()(const Uuid& u) const noexcept {
    std::uint64_t a = 0, b = 0;
    for (int i = 0; i < 8; ++i) a = (a << 8) | u.bytes[i];
    for (int i = 8; i < 16; ++i) b = (b << 8) | u.bytes[i];
    return static_cast<std::size_t>(mix64(a ^ rotl(b, 17)));
}

UuidGenerator::UuidGenerator(std::uint64_t seed) : counter_(mix64(seed ^ 0x6a09e667f3bcc908ULL)) {
    std::uint64_t s = seed;
    // Four distinct inputs to a bijection give four distinct words, so at most one is zero. An
    // all-zero state would make nextRandom return zero for ever.
    for (auto& word : state_) {
        s += 0x9e3779b97f4a7c15ULL;
        word = mix64(s);
    }
}

std::uint64_t UuidGenerator::nextRandom() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

Uuid UuidGenerator::next() {
    // The unique half fills bytes 0-5, 7 and 9, which the version and
    // variant bits (bytes 6 and 8) leave untouched.
    const std::uint64_t unique = mix64(counter_++);
    const std::uint64_t random = nextRandom();
    Uuid u;
    for (int i = 0; i < 6; ++i) u.bytes[i] = static_cast<std::uint8_t>(unique >> (56 - 8 * i));
    u.bytes[7] = static_cast<std::uint8_t>(unique >> 8);
    u.bytes[9] = static_cast<std::uint8_t>(unique);
    u.bytes[6] = static_cast<std::uint8_t>(0x40 | (random & 0x0f));
    u.bytes[8] = static_cast<std::uint8_t>(0x80 | ((random >> 4) & 0x3f));
    // Bytes 6 and 8 took random bits 0 to 9, so these six bytes take bits 10 to 57 and no bit is
    // used twice.
    for (int i = 10; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(random >> (10 + 8 * (i - 10)));
    return u;
}

}  // namespace quilix::defdoc
