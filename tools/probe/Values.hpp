// The structured value mode of the probe: arrays held ordinary (images with
// structure, Scenes.hpp), and each other parameter position in turn given
// each special value while the others keep benign ones: integers of every
// kind, reals, bools flipped, value objects (sizes, points, rectangles,
// scalars, ranges, rotated rectangles, criteria, fixed-size vectors and
// matrices, keypoints, matches, made through their own constructor keys)
// with components zero, negative, huge, INT_MIN, NaN or infinite one at a
// time and all at once, strings, and host-side arrays of numbers or value
// objects (empty, or one special element). Settings: for every class with a
// main method, each setter, data member write and factory argument (members
// of parameter structs one at a time) given each special value, then the
// main methods with ordinary inputs. Benign values are what a careful user
// passes: the declaration's default where there is one, else a small
// sensible value for the parameter's name (values.tsv, Knowledge.hpp).
// Trial n is a fixed case; the seed draws only objects the case makes no
// recipe for. The special values are Extremes.hpp's, the inputs Maker.hpp's.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "Benign.hpp"
#include "Cases.hpp"
#include "Knowledge.hpp"
#include "Recipes.hpp"
#include "Tables.hpp"
#include "Trial.hpp"

namespace probe::detail {

struct Special;  // Extremes.hpp

class Values : public Cases {
public:
    // Plans the keys of `probed` (indices into t.keys) with accepted input
    // counts, and the settings of the classes whose main methods they are.
    Values(const Tables& t, const Knowledge& known, const std::vector<std::size_t>& probed);

    std::size_t trials() const override { return ends_.empty() ? 0 : ends_.back(); }
    std::size_t keys() const override { return keys_; }
    const Key& keyOf(std::size_t n) const override;
    void run(Trial& trial, std::size_t n) const override;
    std::string describe(std::size_t n) const override;
    bool countsWork(std::size_t n) const override;

    const Tables& tables() const { return t_; }

    // The main methods of a class (its own and its bases'), in the order a
    // user calls them.
    std::vector<std::size_t> mainsOf(const std::string& cls) const;
    // Calls method `k` on `self`, an object of class `owner`, as a careful
    // user would: benign inputs over the first scene, every output asked for.
    void callBenignly(Trial& trial, const Key& k, const Input& self, const std::string& owner) const;

private:
    // A position given special values: parameter `param` of `key`, or the
    // value a data member write takes (param -1).
    struct Position {
        std::size_t key = 0;
        std::ptrdiff_t param = -1;
    };
    struct Case {
        int scene = 0, recipe = 0;
        int position = -1, special = -1;  // position: index into Plan::positions; -1: all benign
    };
    struct Plan {
        enum Kind { Call, Setter, Member, FactoryArgument, StructMember } kind = Call;
        std::size_t key = 0;   // Call: the key called; else the key the special goes through
        std::size_t self = 0;  // Call: 1 for methods
        std::vector<Recipe> recipes;  // Call: one per class a method runs on; settings: the class's own
        std::vector<Position> positions;
        int scenes = 1;  // scenes crossed (1 where no array is given)
        // Settings: the class whose main methods run, the factory that makes
        // the object with the special (FactoryArgument) or with the struct
        // (StructMember: the struct's parameter), the adaptor over its
        // pointer, and the main methods in order. Call on a main method:
        // the main methods that must come first (per recipe).
        std::string cls;
        std::ptrdiff_t factory = -1, adaptor = -1, structParam = -1;
        std::vector<std::size_t> mains;
        std::vector<std::vector<std::size_t>> prerequisites;
        std::vector<Case> cases;
    };

    std::vector<std::string> basesOf(const std::string& cls) const;
    void planCall(std::size_t k);
    void planSettings(const std::string& cls, const Recipe& recipe);
    void addPlan(Plan p);
    const Plan& planOf(std::size_t n, std::size_t* index) const;
    // The special values of a position (Extremes.hpp), and how many.
    std::vector<Special> specialsAt(const Position& p) const;
    std::size_t specialCount(const Position& p) const;

    bool isSetter(const std::string& member) const;

    const Tables& t_;
    const Knowledge& known_;
    const Benign benign_;  // benign values and the value classes' number constructors
    std::vector<Plan> plans_;
    std::vector<std::size_t> ends_;  // trials before the end of each plan
    std::set<std::size_t> probed_;
    std::size_t keys_ = 0;
};

}  // namespace probe::detail
