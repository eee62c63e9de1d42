// The catalogue of the structured value mode's special values: integers of
// every kind, reals, bools flipped, strings, value objects made through their
// own constructor keys with components zero, negative, huge, INT_MIN, NaN or
// infinite one at a time and all at once (and the rectangles and criteria of
// their own), and host-side arrays (empty, or one special element).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Maker.hpp"
#include "Tables.hpp"

namespace probe::detail {

// A special number and its name in the case text.
struct Named {
    double v;
    const char* name;
};
// The special integers, in trial order.
const std::vector<Named>& specialIntegers();

// A special value: its text in the case, and how a trial makes it.
struct Special {
    std::string what;
    MakeInput make;
};

// The special values of parameter `param` of `key` (-1: the value its data
// member write takes), in trial order; their other components and a bool's
// benign value are `benign`'s.
std::vector<Special> specialsAt(const Benign& benign, const Key& key, std::ptrdiff_t param);

}  // namespace probe::detail
