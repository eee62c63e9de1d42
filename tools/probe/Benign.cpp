#include "Benign.hpp"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace probe::detail {
namespace {

// v0 .. v15: the elements of a fixed-size vector or matrix.
bool elementName(const std::string& name) {
    return name.size() >= 2 && name[0] == 'v' && std::isdigit(static_cast<unsigned char>(name[1]));
}

bool isNumber(const Type& t) { return t.kind == Kind::Integer || t.kind == Kind::Floating; }

}  // namespace

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string componentsText(const std::vector<double>& v) {
    std::string s = "(";
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double x = v[i];
        std::string t;
        if (x == INT_MAX) t = "INT_MAX";
        else if (x == INT_MIN) t = "INT_MIN";
        else if (x == 2147483648.0) t = "2^31";
        else t = realText(x);
        s += (i ? ", " : "") + t;
    }
    return s + ")";
}

Benign::Benign(const Tables& t, const Knowledge& known) : t_(t), known_(known) {
    // The number constructors of the value classes: the one with the most
    // components, numbers rather than nested objects where both give as
    // many.
    std::function<bool(const std::string&, int)> build = [&](const std::string& cls, int depth) {
        if (composites_.count(cls)) return true;
        if (depth > 2 || !known_.valueClass(cls)) return false;
        const auto it = t.producers.find(cls);
        if (it == t.producers.end()) return false;
        std::optional<Composite> best;
        std::size_t bestNested = 0;
        for (const Producer& p : it->second) {
            const Key& k = t.keys[p.key];
            if (p.way != Producer::Construct || k.scope != cls || k.params.empty() || k.counts.empty() ||
                k.counts.back() != static_cast<int>(k.params.size()))
                continue;
            Composite c;
            c.key = p.key;
            std::size_t nested = 0;
            bool ok = true;
            for (std::size_t i = 0; i < k.params.size() && ok; ++i) {
                const Type& pt = k.params[i];
                if (isNumber(pt)) {
                    c.parts.push_back("");
                    c.components.push_back({pt, nameOf(k, i)});
                } else if (pt.kind == Kind::Object && !pt.pointer && pt.name != cls && build(pt.name, depth + 1)) {
                    c.parts.push_back(pt.name);
                    for (const Component& inner : composites_.at(pt.name).components)
                        c.components.push_back({inner.type, nameOf(k, i) + "." + stripped(inner.name)});
                    ++nested;
                } else {
                    ok = false;
                }
            }
            if (!ok) continue;
            if (!best || c.components.size() > best->components.size() ||
                (c.components.size() == best->components.size() && nested < bestNested)) {
                best = c;
                bestNested = nested;
            }
        }
        if (!best) return false;
        composites_[cls] = *best;
        return true;
    };
    for (const auto& [cls, row] : t.classes) build(cls, 0);
}

const Composite* Benign::composite(const std::string& cls) const {
    const auto it = composites_.find(cls);
    return it == composites_.end() ? nullptr : &it->second;
}

// The parameter's default where the declaration has one, else by its name.
double Benign::number(const Key& key, std::size_t param) const {
    if (param < key.defaults.size() && !key.defaults[param].empty()) {
        const char* text = key.defaults[param].c_str();
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end != text) return v;
    }
    return byName(key, key.params[param], stripped(nameOf(key, param)));
}

// Elements of fixed-size vectors and matrices get 1, other integers 3 (odd,
// as apertures need), enumerations 0, reals 1.
double Benign::byName(const Key& key, const Type& t, const std::string& name) const {
    if (t.kind == Kind::Boolean) return 0;
    if (const std::optional<double> v = t.kind == Kind::Floating ? known_.real(key, name) : known_.integer(key, name)) return *v;
    if (elementName(name)) return 1;
    return t.kind == Kind::Floating ? 1 : t.kind == Kind::Enumeration ? 0 : 3;
}

std::string Benign::text(const Key& key, const std::string& name) const { return known_.text(key, name).value_or("probe"); }

// A value object's benign components: its row in values.tsv, else (a
// square fixed-size matrix) the identity; ones for the rest.
std::vector<double> Benign::components(const Key& key, const std::string& cls, const std::string& name, std::size_t n) const {
    std::vector<double> v;
    if (const auto row = known_.components(key, cls, stripped(name))) {
        v = *row;
    } else if (startsWith(cls, "cv::Matx<")) {
        // The identity where it is square, ones in a row or column.
        int rows = 0, cols = 0;
        if (std::sscanf(cls.c_str() + cls.rfind(',', cls.rfind(',') - 1) + 1, " %d, %d", &rows, &cols) == 2 && rows > 1 &&
            cols > 1) {
            for (int i = 0; i < rows * cols; ++i) v.push_back(i / cols == i % cols ? 1 : 0);
        }
    }
    v.resize(n, 1);
    return v;
}

std::optional<ArrayValue> Benign::namedArray(const Key& key, const std::string& owner, const std::string& cls,
                                             const std::string& rawName, bool input, bool ofArrays, const Scene& scene) const {
    if (!input) return std::nullopt;
    const std::string name = stripped(rawName);
    if (name.find("mask") != std::string::npos || name.find("Mask") != std::string::npos)
        return ArrayValue{ArrayValue::Default, "no-array (A/" + cls + ")", true, {}};
    const std::optional<std::string> word = known_.array(key, name, ofArrays);
    if (!word) return std::nullopt;
    return detail::namedArray(*word, owner, scene);
}

}  // namespace probe::detail
