/*
 * Builds the manifest as a small tree of values and renders it as JSON text with tabs.
 * manifestJson() fills the tree through the helper functions, then block() and line() call each
 * other to walk it. The layout comes from the depth passed down, and nothing is kept between
 * calls.
 */
#include "defdoc/manifest.hpp"

#include <utility>
#include <vector>

#include "defdoc/error.hpp"

namespace quilix::defdoc {
namespace {

// The kind tells which one of the other fields counts; the helpers below leave the rest empty.
struct Json {
    enum class Kind { Literal, Object, Array } kind;
    std::string literal;  // a number, or a string with its quotes
    std::vector<std::pair<std::string, Json>> members;
    std::vector<Json> elements;
};

Json number(int v) { return {Json::Kind::Literal, std::to_string(v), {}, {}}; }
// Refusing quotes, backslashes and bytes outside printable ASCII is what allows the text to be
// quoted as it stands. Member names do not pass through here, so they have to be plain already.
Json string(std::string_view s) {
    for (char c : s)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            throw DefdocError("manifest strings are plain ASCII without escapes");
    return {Json::Kind::Literal, "\"" + std::string(s) + "\"", {}, {}};
}
Json object(std::vector<std::pair<std::string, Json>> members) {
    return {Json::Kind::Object, {}, std::move(members), {}};
}
Json array(std::vector<Json> elements) { return {Json::Kind::Array, {}, {}, std::move(elements)}; }

void block(std::string& out, const Json& v, std::size_t depth);

// Finishes what block() has started on the current line: a literal stays there, while an object or
// array starts a new one. The comma follows the closing bracket, and more is false for the last
// entry.
void line(std::string& out, std::size_t depth, const Json& v, bool more) {
    if (v.kind == Json::Kind::Literal) {
        out += v.literal;
    } else {
        out += '\n';
        block(out, v, depth);
    }
    if (more) out += ',';
    out += '\n';
}

// An object or array whose brackets stand at `depth` tabs.
void block(std::string& out, const Json& v, std::size_t depth) {
    const bool isObject = v.kind == Json::Kind::Object;
    out.append(depth, '\t');
    out += isObject ? "{\n" : "[\n";
    if (isObject) {
        for (std::size_t i = 0; i < v.members.size(); ++i) {
            out.append(depth + 1, '\t');
            out += "\"" + v.members[i].first + "\" : ";
            line(out, depth + 1, v.members[i].second, i + 1 < v.members.size());
        }
    } else {
        for (std::size_t i = 0; i < v.elements.size(); ++i) {
            out.append(depth + 1, '\t');
            line(out, depth + 1, v.elements[i], i + 1 < v.elements.size());
        }
    }
    out.append(depth, '\t');
    out += isObject ? "}" : "]";
}

}  // namespace

std::string manifestJson() {
    // The image-library modules the library links, in load-command
    // (alphabetical) order, under the file names the host expects.
    std::vector<Json> libraries;
    for (const char* module : {"calib3d", "core", "features2d", "flann", "imgproc", "ml", "objdetect", "photo",
                               "stitching", "video"})
        libraries.push_back(string(std::string("libopencv_") + module + ".dylib"));
    // Depth grows by one per level: "kx" stands at one tab, "vorn" at two, "libraries" at three
    // and the file names at four.
    const Json manifest = object({
        {"QUILIX.vornapi", number(1)},
        {"QUILIX.definition", string(kDocumentName)},
        {"bundle.symbolic_name", string("vorn.opencv")},
        {"kx", object({{"vorn", object({
                                    {"vornapi", number(2)},
                                    {"definition", string(kDocumentName)},
                                    {"libraries", array(std::move(libraries))},
                                })}})},
    });
    std::string out;
    // block() ends at the closing bracket, so the last line feed is added separately.
    block(out, manifest, 0);
    out += '\n';
    return out;
}

}  // namespace quilix::defdoc
