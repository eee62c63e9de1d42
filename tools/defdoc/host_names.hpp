// Host names: the dotted names under which the definition document presents
// classes, enumerations, functions, methods, constructors and host-side
// arrays, formed from their C++ names by fixed rules. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quilix::defdoc {

inline constexpr std::string_view kHostPrefix = "vorn.opencv.";
inline constexpr std::string_view kArrayPrefix = "vorn.array.opencv.";
// A flat component is cut to this many characters.
inline constexpr std::size_t kFlatLength = 58;

// The components of a qualified name, split at the "::" outside template
// argument lists.
std::vector<std::string> splitQualifiedName(std::string_view qualified);

// A component as the host writes it: a template instance written flat ("::"
// to "__"; "<", ">" and "," to "_"; a blank dropped and the character after it
// upper-cased; cut to 58 characters), then "x" in front of a leading "_".
std::string hostComponent(std::string_view component);

// A typedef that may name a class for the host.
struct TypedefCandidate {
    std::string name;
    bool inNamespace = false;  // declared directly in a namespace, not in a class
    bool namesClass = false;   // names the class itself, not through another typedef
};
// The first candidate, in document order, that is declared in a namespace
// and names the class itself; empty if none.
std::string chosenTypedef(const std::vector<TypedefCandidate>& candidates);

// One component of a class's qualified name; a class component may carry the
// typedef chosen for it, which then stands for the component.
struct NameComponent {
    std::string text;
    std::string typedefName;
};
// The host name of a class (nested classes by their enclosing classes'
// names), or of an enumeration given its enclosing components.
std::string classHostName(const std::vector<NameComponent>& components);
// Convenience: a class whose only typedef, if any, is for its last component.
std::string classHostName(std::string_view qualified, std::string_view typedefName = {});
// An enumeration in an enclosing namespace or class of that host name.
std::string enumHostName(std::string_view enclosingHostName, std::string_view name);
// A free function: the prefix and its qualified name with "." for "::".
std::string functionHostName(std::string_view qualified);
// A method: its C++ name, "size" and "end" given the "x" form.
std::string methodHostName(std::string_view name);
// A constructor: the last component of its class's host name.
std::string constructorHostName(std::string_view classHostName);
// A class's host-side array: the array prefix and the class's host name
// without the package prefix.
std::string classArrayHostName(std::string_view classHostName);
// A fundamental element type's host-side array: the array prefix and the
// type's words run together, each begun with a capital ("unsigned char" to
// "UnsignedChar"); a namespace stays as it is, followed by "." ("std::string"
// to "std.String").
std::string fundamentalArrayHostName(std::string_view elementType);
// A function type declared in a class: the class's host name, ".", its name.
std::string functionTypeHostName(std::string_view enclosingHostName, std::string_view name);

}  // namespace quilix::defdoc
