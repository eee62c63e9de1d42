// How both structured modes make the object a method runs on: one recipe per
// class the method can run on (its own class and the classes derived from
// it), through the library's constructor, factory and adaptor keys.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Tables.hpp"
#include "Trial.hpp"

namespace probe::detail {

// An object of a class: made by `key`, or by the adaptor `key` over a
// pointer that `factory` makes; a cv::Mat is the trial's ordinary image
// (key kOrdinaryImage).
struct Recipe {
    std::string cls;
    std::size_t key = 0;
    std::ptrdiff_t factory = -1;
};
constexpr std::size_t kOrdinaryImage = std::numeric_limits<std::size_t>::max();

// A constructor or factory with the fewest inputs for each class, else the
// shared-pointer adaptor over a factory's pointer.
std::vector<Recipe> recipesFor(const Tables& t, const std::string& scope);

// Makes an object of class `cls` through key `k` (the caller chooses the
// inputs).
using MakeThrough = std::function<bool(const std::string& cls, const Key& k, Input* made)>;

// Makes r's object: through its key, or through its factory and then the
// adaptor. False where a call failed.
bool makeByRecipe(Trial& trial, const Tables& t, const Recipe& r, const MakeThrough& make, Input* made);

// An object of class `cls` (not a matrix) made as a user makes one with
// every setting at its default: through a recipe whose key needs no inputs,
// or only objects made so in turn.
bool makeWithDefaults(Trial& trial, const Tables& t, const std::string& cls, Input* made, int depth = 0);

}  // namespace probe::detail
