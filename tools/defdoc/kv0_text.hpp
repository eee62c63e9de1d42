// Value text rules shared by the KV0 writer and reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "defdoc/schema.hpp"

namespace quilix::defdoc {

// Decimal digits, a leading minus sign when negative, no leading zeros, no
// plus sign, within 64 bits.
bool isCanonicalInteger(std::string_view text);

// Empty when the text may stand as a value of the property; otherwise why not.
std::string checkScalar(const Property& p, std::string_view text);

// Empty when the characters can be carried in a value; otherwise why not.
std::string checkCharacters(std::string_view text);

}  // namespace quilix::defdoc
