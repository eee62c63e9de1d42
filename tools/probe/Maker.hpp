// The object maker of the structured value mode: a trial's inputs as a
// careful user gives them (the declaration's default, else a benign value for
// the parameter's name; arrays that the parameter's name asks for, else the
// scene's frames), value objects made through their number constructors,
// host-side arrays through the "V/" keys, objects through their recipes, and
// the calls of a class's main methods. A Maker serves one trial; what the
// benign values are is the run's (Benign.hpp).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Benign.hpp"
#include "Knowledge.hpp"
#include "Recipes.hpp"
#include "Scenes.hpp"
#include "Tables.hpp"
#include "Trial.hpp"

namespace probe::detail {

class Maker;
// How a trial makes one input through its maker (a special value, or an
// object made before the call).
using MakeInput = std::function<Input(Maker&)>;

class Maker {
public:
    Maker(Trial& trial, const Benign& benign, const Scene& scene)
        : trial_(trial), benign_(benign), t_(benign.tables()), known_(benign.knowledge()), scene_(scene) {}

    int frameOffset = 0;  // the first frame scene inputs get (main calls after the first frame)
    std::string owner;    // the class of the object the trial's methods run on

    Input number(const Type& type, double x) const;
    // A value object made through its number constructor.
    Input composite(const std::string& cls, const std::vector<double>& components, const std::string& what);

    Input emptyVector(const std::string& element);
    Input numberVector(const std::string& element, const std::vector<double>& v);
    // A host-side array of the elements `make` gives.
    Input elementVector(const std::string& element, std::size_t n, const std::function<Input(std::size_t)>& make);

    // An object made through its recipe with benign inputs. False where a
    // call failed.
    bool byRecipe(const Recipe& r, Input* made);

    // The inputs of `key` after its object (`self` of them): benign, but
    // parameter `special` (if not -1) made by `make`.
    std::vector<Input> inputs(const Key& key, int count, std::size_t self, std::ptrdiff_t special, const MakeInput* make);

    // The settings values.tsv lists for the object's class, with benign
    // values (but `except`, the setting the trial tries).
    void prepare(const Input& self, const std::string& cls, std::ptrdiff_t except);

    // Calls method `k` on `self` with benign inputs: the fewest that give
    // every output (a careful user asks for the results).
    void callMain(const Key& k, const Input& self);

private:
    // The array a careful user gives parameter `param` of `key`: the
    // array its name asks for, the scene's next frame (an input), an empty
    // matrix (an output), or the library's no-array where the parameter
    // is optional.
    Input array(const Key& key, std::size_t param, bool required, int* next);
    // The benign value of parameter `param` of `key`.
    Input benign(const Key& key, std::size_t param, bool required, int* next);
    Input benignVector(const Key& key, const Type& type, const std::string& name);
    // An object of a class made through its recipe with benign inputs;
    // drawn at random where none makes one.
    Input object(const std::string& cls, bool pointer);
    Input compose(const std::string& cls, const std::vector<double>& components, std::size_t* at);

    Trial& trial_;
    const Benign& benign_;
    const Tables& t_;
    const Knowledge& known_;
    const Scene& scene_;
    // Host-side arrays by parameter name, shared by the calls of one trial
    // (the keypoints detect finds are the ones compute describes).
    std::map<std::string, Input> kept_;
    int depth_ = 0;
};

}  // namespace probe::detail
