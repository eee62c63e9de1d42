/*
 * Forms dotted host names from C++ names by string rules alone. Qualified names are split into
 * components, template instances are flattened, and the results are joined under one of two
 * prefixes. Class names come first in the chain: constructor, class-array, nested enumeration and
 * function-type names are derived from a finished class host name.
 */
#include "defdoc/host_names.hpp"

#include <cctype>

namespace quilix::defdoc {

std::vector<std::string> splitQualifiedName(std::string_view q) {
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        const char c = q[i];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        // A "::" splits only outside angle brackets: "cv::Ptr<cv::Mat>" gives "cv" and
        // "Ptr<cv::Mat>".
        if (depth == 0 && c == ':' && i + 1 < q.size() && q[i + 1] == ':') {
            out.push_back(current);
            current.clear();
            ++i;
            continue;
        }
        current.push_back(c);
    }
    // The last component is added even when empty, so the result has at least one entry and
    // callers may use back().
    out.push_back(current);
    return out;
}

std::string hostComponent(std::string_view component) {
    std::string out;
    // Only a component with a template argument list is flattened and cut; a plain one keeps its
    // full length.
    if (component.find('<') != std::string_view::npos) {
        bool upper = false;
        for (std::size_t i = 0; i < component.size(); ++i) {
            const char c = component[i];
            if (c == ':' && i + 1 < component.size() && component[i + 1] == ':') {
                out += "__";
                ++i;
            } else if (c == '<' || c == '>' || c == ',') {
                out.push_back('_');
            } else if (c == ' ') {
                upper = true;
                // Skipping the reset below keeps the flag for the next character: "vector<unsigned
                // char>" becomes "vector_unsignedChar_".
                continue;
            } else {
                out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
            }
            upper = false;
        }
        if (out.size() > kFlatLength) out.resize(kFlatLength);
    } else {
        out = std::string(component);
    }
    // This follows the cut, so a flattened component with the added "x" can have 59 characters.
    if (!out.empty() && out[0] == '_') out.insert(out.begin(), 'x');
    return out;
}

std::string chosenTypedef(const std::vector<TypedefCandidate>& candidates) {
    for (const TypedefCandidate& c : candidates)
        if (c.inNamespace && c.namesClass) return c.name;
    return {};
}

std::string classHostName(const std::vector<NameComponent>& components) {
    std::string out(kHostPrefix);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i) out.push_back('.');
        const NameComponent& c = components[i];
        // A chosen typedef replaces the text but still goes through the same component rules.
        out += hostComponent(c.typedefName.empty() ? c.text : c.typedefName);
    }
    return out;
}

std::string classHostName(std::string_view qualified, std::string_view typedefName) {
    std::vector<NameComponent> components;
    for (std::string& part : splitQualifiedName(qualified)) components.push_back({std::move(part), {}});
    components.back().typedefName = std::string(typedefName);
    return classHostName(components);
}

std::string enumHostName(std::string_view enclosingHostName, std::string_view name) {
    std::string out(enclosingHostName);
    // The bare prefix already ends in a dot, while a longer name needs one. The enclosing name
    // must not be empty, because back() is read.
    if (out.size() > kHostPrefix.size() || out.back() != '.') out.push_back('.');
    return out + hostComponent(name);
}

std::string functionHostName(std::string_view qualified) {
    std::string out(kHostPrefix);
    const std::vector<std::string> parts = splitQualifiedName(qualified);
    // Components are joined as written, without flattening template arguments.
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + parts[i];
    return out;
}

std::string methodHostName(std::string_view name) {
    if (name == "size") return "xSize";
    if (name == "end") return "xEnd";
    return std::string(name);
}

std::string constructorHostName(std::string_view classHostName) {
    const auto dot = classHostName.rfind('.');
    return std::string(dot == std::string_view::npos ? classHostName : classHostName.substr(dot + 1));
}

std::string classArrayHostName(std::string_view classHostName) {
    std::string_view rest = classHostName;
    // A name without the package prefix is kept whole.
    if (rest.substr(0, kHostPrefix.size()) == kHostPrefix) rest.remove_prefix(kHostPrefix.size());
    return std::string(kArrayPrefix) + std::string(rest);
}

std::string fundamentalArrayHostName(std::string_view elementType) {
    std::vector<std::string> parts = splitQualifiedName(elementType);
    std::string out(kArrayPrefix);
    // All components but the last are namespaces and keep their case; "std::string" yields "std."
    // here and "String" below.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) out += parts[i] + ".";
    bool start = true;
    for (const char c : parts.back()) {
        if (c == ' ') {
            start = true;
            continue;
        }
        out.push_back(start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        start = false;
    }
    return out;
}

std::string functionTypeHostName(std::string_view enclosingHostName, std::string_view name) {
    return std::string(enclosingHostName) + "." + hostComponent(name);
}

}  // namespace quilix::defdoc
