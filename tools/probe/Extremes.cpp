#include "Extremes.hpp"

#include <climits>
#include <iterator>
#include <limits>
#include <optional>

namespace probe::detail {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The special numbers: integers of every kind, reals.
const Named kIntegers[] = {{-1, "-1"},
                           {0, "0"},
                           {1, "1"},
                           {2, "2"},
                           {3, "3"},
                           {31, "31"},
                           {255, "255"},
                           {256, "256"},
                           {65536, "65536"},
                           {1073741824.0, "2^30"},
                           {INT_MAX, "INT_MAX"},
                           {INT_MIN, "INT_MIN"},
                           {INT_MAX - 1.0, "INT_MAX-1"},
                           {-1073741824.0, "-2^30"}};
const Named kReals[] = {{kNaN, "NaN"},   {kInf, "+inf"},      {-kInf, "-inf"},     {0, "0"},
                        {-0.0, "-0.0"},  {-1, "-1"},          {1e-300, "1e-300"},  {1e300, "1e300"},
                        {1e38, "1e38"},  {5e-324, "5e-324"},  {2147483648.0, "2^31"}, {4294967296.0, "2^32"}};

struct NamedText {
    std::string text;
    const char* what;
};
const std::vector<NamedText>& specialTexts() {
    static const std::vector<NamedText> s = {{"", "empty"},
                                             {std::string(4096, 'x'), "4,096 bytes"},
                                             {"\xff\xfe\x80probe\xc3(", "bytes that are not UTF-8"},
                                             {std::string("pro\0be.yml", 10), "an embedded NUL"}};
    return s;
}


// The special components of a value object: zero, negative, huge, INT_MIN,
// NaN, infinite and just past int (the last three for reals).
struct ComponentSpecial {
    const char* name;
    bool realsOnly;
    double (*value)(const Type&);
};
const ComponentSpecial kComponentSpecials[] = {
    {"zero", false, [](const Type&) { return 0.0; }},
    {"negative", false, [](const Type&) { return -1.0; }},
    {"huge", false,
     [](const Type& t) { return t.kind == Kind::Integer ? double(INT_MAX) : t.name == "float" ? 1e38 : 1e300; }},
    {"INT_MIN", false, [](const Type&) { return double(INT_MIN); }},
    {"NaN", true, [](const Type&) { return kNaN; }},
    {"infinite", true, [](const Type&) { return kInf; }},
    {"2^31", true, [](const Type&) { return 2147483648.0; }},
};

Special numberSpecial(const Type& type, double v, const std::string& what) {
    return {what, [type, v](Maker& m) { return m.number(type, v); }};
}

// The special value objects of class `cls`: each component alone, all at
// once (only these where `wholeOnly`), and the rectangles and criteria of
// their own.
void compositeSpecials(const Benign& benign, const Key& key, const std::string& cls, const std::string& name, bool wholeOnly,
                       std::vector<Special>& out) {
    const Composite* c = benign.composite(cls);
    if (c == nullptr) return;
    const std::vector<double> ordinary = benign.components(key, cls, name, c->components.size());
    auto add = [&](std::vector<double> v, const std::string& what) {
        out.push_back({cls + " " + componentsText(v) + ": " + what,
                       [cls, v, what](Maker& m) { return m.composite(cls, v, what); }});
    };
    if (!wholeOnly)
        for (std::size_t j = 0; j < c->components.size(); ++j)
            for (const ComponentSpecial& s : kComponentSpecials) {
                if (s.realsOnly && c->components[j].type.kind != Kind::Floating) continue;
                std::vector<double> v = ordinary;
                v[j] = s.value(c->components[j].type);
                add(v, stripped(c->components[j].name) + " " + s.name);
            }
    for (const ComponentSpecial& s : kComponentSpecials) {
        std::vector<double> v = ordinary;
        bool any = false;
        for (std::size_t j = 0; j < v.size(); ++j)
            if (!s.realsOnly || c->components[j].type.kind == Kind::Floating) {
                v[j] = s.value(c->components[j].type);
                any = true;
            }
        if (any) add(v, std::string("all ") + s.name);
    }
    if (startsWith(cls, "cv::Rect_<")) {
        add({16, 16, 0, 0}, "empty");
        add({48, 48, 32, 32}, "partly outside the image");
        add({-8, -8, 16, 16}, "partly outside the image, at the origin");
        add({80, 80, 16, 16}, "wholly outside the image");
        add({-40, -40, 16, 16}, "wholly outside the image, before the origin");
    }
    if (cls == "cv::TermCriteria") {
        for (double count : {double(INT_MAX), 0.0, -1.0}) add({cv::TermCriteria::COUNT, count, 0.01}, "count only");
        for (double eps : {kNaN, kInf, 0.0, -1.0}) add({cv::TermCriteria::EPS, 10, eps}, "epsilon only");
    }
}

// The special values of a position of type `type` named `name`; a bool is
// flipped from `benignBool` where that is known, else given both values.
std::vector<Special> specialsOf(const Benign& benign, const Key& key, const Type& type, const std::string& rawName,
                                std::optional<double> benignBool) {
    const std::string name = stripped(rawName);
    std::vector<Special> out;
    switch (type.kind) {
        case Kind::Integer:
        case Kind::Enumeration:
            for (const Named& n : kIntegers) out.push_back(numberSpecial(type, n.v, std::string("int64 ") + n.name));
            return out;
        case Kind::Floating:
            for (const Named& n : kReals) out.push_back(numberSpecial(type, n.v, std::string("double ") + n.name));
            return out;
        case Kind::Boolean:
            if (!benignBool || *benignBool == 0) out.push_back(numberSpecial(type, 1, "logical true"));
            if (!benignBool || *benignBool != 0) out.push_back(numberSpecial(type, 0, "logical false"));
            return out;
        case Kind::String:
            for (const NamedText& s : specialTexts()) {
                const std::string text = s.text;
                out.push_back({std::string("string: ") + s.what,
                               [text](Maker&) { return Input{HArray::str(text), "string \"" + printable(text) + "\""}; }});
            }
            return out;
        default: break;
    }
    if (type.kind == Kind::Object && !type.pointer) {
        compositeSpecials(benign, key, type.name, name, false, out);
        return out;
    }
    if (type.kind != Kind::Vector || isMatrix(type.name)) return out;
    // Host-side arrays: empty, and one special element.
    const std::string e = type.name;
    out.push_back({e + " array, empty", [e](Maker& m) { return m.emptyVector(e); }});
    if (benign.tables().find("V/" + e + "/createByData") != nullptr) {
        if (e == "bool") {
            out.push_back({e + " array of one: true", [e](Maker& m) { return m.numberVector(e, {1}); }});
            return out;
        }
        const bool real = e == "float" || e == "double";
        for (const Named& n : real ? std::vector<Named>(std::begin(kReals), std::end(kReals))
                                   : std::vector<Named>(std::begin(kIntegers), std::end(kIntegers))) {
            const double v = n.v;
            out.push_back({e + " array of one: " + n.name, [e, v](Maker& m) { return m.numberVector(e, {v}); }});
        }
    } else if (e == "std::string") {
        for (const NamedText& s : specialTexts()) {
            const std::string text = s.text;
            out.push_back({std::string("string array of one: ") + s.what, [text](Maker& m) {
                               return m.elementVector("std::string", 1, [&](std::size_t) {
                                   return Input{HArray::str(text), "string \"" + printable(text) + "\""};
                               });
                           }});
        }
    } else {
        std::vector<Special> elements;
        compositeSpecials(benign, key, e, "", true, elements);
        for (const Special& s : elements) {
            const auto make = s.make;
            out.push_back({e + " array of one: " + s.what,
                           [e, make](Maker& m) { return m.elementVector(e, 1, [&](std::size_t) { return make(m); }); }});
        }
    }
    return out;
}

}  // namespace

const std::vector<Named>& specialIntegers() {
    static const std::vector<Named> all(std::begin(kIntegers), std::end(kIntegers));
    return all;
}

std::vector<Special> specialsAt(const Benign& benign, const Key& key, std::ptrdiff_t param) {
    if (param < 0) return specialsOf(benign, key, key.memberType, key.member, std::nullopt);
    const std::size_t i = static_cast<std::size_t>(param);
    std::optional<double> benignBool;
    if (key.params[i].kind == Kind::Boolean) benignBool = benign.number(key, i);
    return specialsOf(benign, key, key.params[i], nameOf(key, i), benignBool);
}

}  // namespace probe::detail
