// The catalogue of the structured value mode's special values: integers of
// every kind, reals, bools flipped, strings, value objects made through their
// own constructor keys with components zero, negative, huge, INT_MIN, NaN or
// infinite one at a time and all at once (and the rectangles and criteria of
// their own), and host-side arrays (empty, or one special element).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Values.hpp"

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
    std::function<Input(Values::Maker&)> make;
};

// A value object's components as the case text writes them: "(16, INT_MAX)".
std::string componentsText(const std::vector<double>& v);

// The special values of a planned position, in trial order.
std::vector<Special> specialsAt(const Values& values, const Values::Position& pos);

}  // namespace probe::detail
