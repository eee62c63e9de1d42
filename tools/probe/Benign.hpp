// What a careful user gives in the structured value mode, the same in every
// trial of a run: the benign value of each parameter (the declaration's
// default, else a small sensible value for the parameter's name: values.tsv,
// Knowledge.hpp), the array a parameter's name asks for, and the value
// classes (made from numbers alone, or from other such classes) with their
// number constructors.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Arrays.hpp"
#include "Knowledge.hpp"
#include "Scenes.hpp"
#include "Tables.hpp"

namespace probe::detail {

bool startsWith(const std::string& s, const char* prefix);

// A value object's components as the case text writes them: "(16, INT_MAX)".
std::string componentsText(const std::vector<double>& v);

// A value class's number constructor: its key, and per parameter a number
// (empty) or the value class it takes (made the same way); the numbers in
// order, nested ones flattened, are its components.
struct Component {
    Type type;
    std::string name;
};
struct Composite {
    std::size_t key = 0;
    std::vector<std::string> parts;
    std::vector<Component> components;
};

class Benign {
public:
    // Finds the number constructors of the value classes of `t`.
    Benign(const Tables& t, const Knowledge& known);

    const Tables& tables() const { return t_; }
    const Knowledge& knowledge() const { return known_; }
    // The number constructor of a value class; null for other classes.
    const Composite* composite(const std::string& cls) const;

    // The benign value of parameter `param` of `key` where it is a number:
    // the declaration's default where there is one, else by its name.
    double number(const Key& key, std::size_t param) const;
    // A number a careful user passes where the declaration has no default,
    // by the parameter's name (values.tsv), for a parameter of type `t`.
    double byName(const Key& key, const Type& t, const std::string& name) const;
    // The text a careful user passes for a string parameter, by its name.
    std::string text(const Key& key, const std::string& name) const;
    // A value object's benign components (n of them) for a parameter of
    // `key` named `name`: a small image-sized rectangle, a point inside the
    // image, a small kernel size.
    std::vector<double> components(const Key& key, const std::string& cls, const std::string& name, std::size_t n) const;
    // What an input array parameter named `name` of `key` (a method of an
    // object of class `owner`, or none) gets where its name asks for a
    // particular array (values.tsv's array rows); nothing where the scene's
    // frames serve. Masks are the library's no-array.
    std::optional<ArrayValue> namedArray(const Key& key, const std::string& owner, const std::string& cls,
                                         const std::string& name, bool input, bool ofArrays, const Scene& scene) const;

private:
    const Tables& t_;
    const Knowledge& known_;
    std::map<std::string, Composite> composites_;
};

}  // namespace probe::detail
