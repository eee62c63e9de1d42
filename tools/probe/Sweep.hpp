// The structured mode of the probe: the inputs a careful user would try, one
// at a time. For every key with array-proxy parameters, each proxy position
// in turn gets each special array (no-array, a number, typed matrices with a
// zero or unit side, other channel counts, NaN and infinities, four
// dimensions, a non-continuous view, an empty vector of matrices) while the
// others hold an ordinary image; the first two array inputs also get
// mismatched pairs and matched pairs without elements, every two array
// positions one matrix holding the ordinary image (an output over the input
// it is made from), and the fast-failing special values again with the
// optional array inputs (masks) given the ordinary image; integer
// parameters whose names say depth, type, flags,
// code, mode, method, norm, interpolation, border or colormap are swept over
// -1..7 and INT_MAX. Method keys run on an object of each class that can be
// made through the library's keys. Trial n is a fixed case; the seed draws
// only the plain values of the other parameters and the objects' arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "Arrays.hpp"
#include "Cases.hpp"
#include "Recipes.hpp"
#include "Tables.hpp"
#include "Trial.hpp"

namespace probe::detail {

class Sweep : public Cases {
public:
    // Plans the keys of `probed` (indices into t.keys) that have proxy
    // parameters and accepted input counts.
    Sweep(const Tables& t, const std::vector<std::size_t>& probed);

    std::size_t trials() const override { return ends_.empty() ? 0 : ends_.back(); }
    std::size_t keys() const override { return plans_.size(); }
    const Key& keyOf(std::size_t n) const override;
    void run(Trial& trial, std::size_t n) const override;
    std::string describe(std::size_t n) const override;

    using Value = ArrayValue;
    // One trial's case: the ordinary image, the object's recipe, at most one
    // special value or one pair, and at most one swept integer.
    struct Case {
        int ordinary = 0, recipe = 0;
        int position = -1, special = -1;  // position: index into Plan::proxies
        int pair = -1;
        int alias = -1;                   // index into aliases(plan): two positions over one matrix
        bool optionals = false;           // optional array inputs get the ordinary image, not no-array
        int sweep = -1;                   // index into Plan::sweeps
        long long value = 0;
    };
    struct Plan {
        std::size_t key = 0;
        std::size_t self = 0;              // 1 where the object comes first
        std::vector<std::size_t> proxies;  // parameter indices of the proxies
        std::vector<std::size_t> sweeps;   // parameter indices of the named integers
        std::ptrdiff_t first = -1, second = -1;  // the first two array inputs
        std::vector<Recipe> recipes;       // methods: one per class that can be made
        std::vector<Case> cases;
    };

private:
    struct Setup;
    Setup setup(std::size_t n) const;
    std::vector<Case> cases(const Plan& plan) const;
    std::vector<std::pair<std::size_t, std::size_t>> aliases(const Plan& plan) const;
    std::vector<std::size_t> optionalInputs(const Plan& plan) const;
    const Plan& planOf(std::size_t n, std::size_t* index) const;
    Input object(Trial& trial, const Plan& p, const Case& c, int type) const;

    const Tables& t_;
    std::vector<Plan> plans_;
    std::vector<std::size_t> ends_;  // trials before the end of each plan
};

}  // namespace probe::detail
