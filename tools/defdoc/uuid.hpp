// Version-4 identifiers for definition documents, drawn from a seeded
// generator so that the same build writes the same identifiers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quilix::defdoc {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // 36 characters: lower-case hex in groups of 8-4-4-4-12.
    std::string str() const;
    void appendTo(std::string& out) const;
    // Accepts exactly the written form of a version-4 identifier (lower-case
    // hex, version digit 4, variant digit 8, 9, a or b); anything else is empty.
    static std::optional<Uuid> parse(std::string_view text);

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

struct UuidHash {
    std::size_t operator()(const Uuid& u) const noexcept;
};

// Draws distinct version-4 identifiers. 64 of the 122 free bits are a
// bijective mix of a counter, so no two identifiers of one generator are
// equal (for 2^64 draws); the other bits come from a seeded xoshiro256**.
class UuidGenerator {
public:
    explicit UuidGenerator(std::uint64_t seed);
    Uuid next();

private:
    std::uint64_t counter_;
    std::uint64_t state_[4];
    std::uint64_t nextRandom();
};

}  // namespace quilix::defdoc
