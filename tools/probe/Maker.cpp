#include "Maker.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <iterator>
#include <utility>

#include "Arrays.hpp"

namespace probe::detail {
namespace {

// v0 .. v15: the elements of a fixed-size vector or matrix.
bool elementName(const std::string& name) {
    return name.size() >= 2 && name[0] == 'v' && std::isdigit(static_cast<unsigned char>(name[1]));
}

// A number a careful user passes where the declaration has no default, by
// the parameter's name (values.tsv); elements of fixed-size vectors and
// matrices get 1, other integers 3 (odd, as apertures need), enumerations
// 0, reals 1.
double benignByName(const Knowledge& known, const Key& key, const Type& t, const std::string& name) {
    if (t.kind == Kind::Boolean) return 0;
    if (const std::optional<double> v = t.kind == Kind::Floating ? known.real(key, name) : known.integer(key, name)) return *v;
    if (elementName(name)) return 1;
    return t.kind == Kind::Floating ? 1 : t.kind == Kind::Enumeration ? 0 : 3;
}

std::string benignText(const Knowledge& known, const Key& key, const std::string& name) {
    return known.text(key, name).value_or("probe");
}

}  // namespace

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool isNumber(const Type& t) { return t.kind == Kind::Integer || t.kind == Kind::Floating; }

// The parameter's default where the declaration has one, else by its name.
double benignNumber(const Knowledge& known, const Key& key, std::size_t param) {
    if (param < key.defaults.size() && !key.defaults[param].empty()) {
        const char* text = key.defaults[param].c_str();
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end != text) return v;
    }
    return benignByName(known, key, key.params[param], stripped(nameOf(key, param)));
}

// A value object's benign components: its row in values.tsv, else (a
// square fixed-size matrix) the identity; ones for the rest.
std::vector<double> benignComponents(const Knowledge& known, const Key& key, const std::string& cls, const std::string& name,
                                     std::size_t n) {
    std::vector<double> v;
    if (const auto row = known.components(key, cls, stripped(name))) {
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

// ---- the inputs of a trial ---------------------------------------------------------------------

Input Values::Maker::number(const Type& type, double x) const {
    switch (type.kind) {
        case Kind::Floating: return {HArray::scalar<double>(x), "double " + realText(x)};
        case Kind::Boolean: return {HArray::scalar<bool>(x != 0), x != 0 ? "logical true" : "logical false"};
        default: {
            const long long i = static_cast<long long>(x);
            return {HArray::scalar<long long>(i), "int64 " + std::to_string(i)};
        }
    }
}

Input Values::Maker::composite(const std::string& cls, const std::vector<double>& components, const std::string& what) {
    std::size_t at = 0;
    Input made = compose(cls, components, &at);
    made.what = cls + " " + componentsText(components) + (what.empty() ? "" : ": " + what);
    return made;
}

Input Values::Maker::emptyVector(const std::string& element) {
    const Key* bySize = t.find("V/" + element + "/createBySize");
    if (bySize == nullptr) return trial.nullHandle(element, "no array of them");
    CallResult r = trial.call(*bySize, {{HArray::numeric<long long>({0}, {1, 1}), "int64 0"}});
    if (!r.ok() || !isContainer(r.outputs[0])) return trial.nullHandle(element, "createBySize failed");
    return {r.outputs[0], element + " array, empty"};
}

Input Values::Maker::numberVector(const std::string& element, const std::vector<double>& v) {
    const Key* byData = t.find("V/" + element + "/createByData");
    if (v.empty() || byData == nullptr) return emptyVector(element);
    const Input data = Trial::numbersOf(element, v);
    CallResult r = trial.call(*byData, {data});
    if (!r.ok() || !isContainer(r.outputs[0])) return trial.nullHandle(element, "createByData failed");
    return {r.outputs[0], element + " array of " + data.what};
}

Input Values::Maker::elementVector(const std::string& element, std::size_t n, const std::function<Input(std::size_t)>& make) {
    const Key* bySize = t.find("V/" + element + "/createBySize");
    const Key* set = t.find("V/" + element + "/setElem");
    if (n == 0 || bySize == nullptr || set == nullptr) return emptyVector(element);
    CallResult r = trial.call(*bySize, {{HArray::numeric<long long>({static_cast<long long>(n)}, {1, 1}),
                                         "int64 " + std::to_string(n)}});
    if (!r.ok() || !isContainer(r.outputs[0])) return trial.nullHandle(element, "createBySize failed");
    Input v{r.outputs[0], element + " array of " + std::to_string(n)};
    std::string list;
    for (std::size_t i = 0; i < n; ++i) {
        const Input e = make(i);
        trial.call(*set, {v, {HArray::scalar<long long>(static_cast<long long>(i)), "int64 " + std::to_string(i)}, e});
        list += (i ? ", " : ": ") + e.what;
    }
    v.what += list;
    return v;
}

Input Values::Maker::array(const Key& key, std::size_t param, bool required, int* next) {
    const Type& type = key.params[param];
    const std::string name = nameOf(key, param);
    const bool arrays = ofArrays(key, param) || type.kind == Kind::Vector;
    const bool input = type.kind == Kind::Vector ? !type.reference
                       : isProxy(type.name)      ? type.name != "cv::_OutputArray"
                                                 : !type.reference;
    const std::string cls = isProxy(type.name) ? type.name : std::string();
    ArrayValue v;
    if (!cls.empty() && !required && input) {
        v = noArrayValue(cls);  // optional inputs (masks and the like) as the declaration's default
    } else if (auto named = namedArray(known, key, owner, cls.empty() ? "cv::_InputArray" : cls, name, input, arrays, scene)) {
        v = *named;
    } else if (!input) {
        v = arrays ? matricesValue("no matrices (to fill)", false, [] { return std::vector<cv::Mat>{}; })
                   : matrixValue("empty (to fill)", false, [] { return cv::Mat(); });
    } else if (arrays) {
        const Scene sc = scene;
        v = matricesValue(std::to_string(kFrames) + " frames of the " + scene.what, false, [sc] {
            std::vector<cv::Mat> frames;
            for (int f = 0; f < kFrames; ++f) frames.push_back(frame(sc, f));
            return frames;
        });
    } else {
        const Scene sc = scene;
        const int f = (*next)++;
        v = matrixValue("frame " + std::to_string(f) + " of the " + scene.what, false, [sc, f] { return frame(sc, f); });
    }
    if (!cls.empty()) return proxyInput(trial, t, cls, v);
    if (v.how == ArrayValue::Default) v = matrixValue("empty", false, [] { return cv::Mat(); });
    if (type.kind == Kind::Vector) {
        if (type.name != "cv::Mat") return trial.argument(type, false, 1);
        return trial.matrices(v.how == ArrayValue::Matrices ? v.make() : std::vector<cv::Mat>{}, v.what);
    }
    if (type.name == "cv::UMat") return trial.argument(type, false, 1);
    return trial.matrix(v.make().at(0), v.what);
}

Input Values::Maker::benign(const Key& key, std::size_t param, bool required, int* next) {
    const Type& type = key.params[param];
    const std::string name = stripped(nameOf(key, param));
    if (isArray(type)) return array(key, param, required, next);
    switch (type.kind) {
        case Kind::Integer:
        case Kind::Enumeration:
        case Kind::Floating:
        case Kind::Boolean: return number(type, benignNumber(known, key, param));
        case Kind::String: return {HArray::str(benignText(known, key, name)), "string \"" + benignText(known, key, name) + "\""};
        case Kind::Object:
            if (const Composite* c = values.composite(type.name))
                return composite(type.name, benignComponents(known, key, type.name, name, c->components.size()), "");
            return object(type.name, type.pointer);
        case Kind::Vector: {
            const std::string shareAs = name + " " + type.name;
            const auto shared = kept.find(shareAs);
            if (shared != kept.end()) return shared->second;
            Input v = benignVector(key, type, name);
            kept[shareAs] = v;
            return v;
        }
        default: return trial.argument(type, false, 1);
    }
}

Input Values::Maker::benignVector(const Key& key, const Type& type, const std::string& name) {
    const std::string& e = type.name;
    if (type.reference) return emptyVector(e);  // for the call to fill
    const Type element{e == "float" || e == "double" ? Kind::Floating : e == "bool" ? Kind::Boolean : Kind::Integer, e};
    if (t.find("V/" + e + "/createByData") != nullptr) {
        if (const auto v = known.numbers(key, name)) return numberVector(e, *v);
        return numberVector(e, {benignByName(known, key, element, name)});
    }
    if (e == "std::string")
        return elementVector(e, 1, [&](std::size_t) {
            return Input{HArray::str(benignText(known, key, name)), "string \"probe\""};
        });
    if (const Composite* c = values.composite(e))
        return elementVector(e, 1, [&](std::size_t) {
            return composite(e, benignComponents(known, key, e, "", c->components.size()), "");
        });
    return trial.argument(type, false, 1);
}

Input Values::Maker::object(const std::string& cls, bool pointer) {
    if (depth_ < 3) {
        ++depth_;
        for (const Recipe& r : recipesFor(t, cls)) {
            if (r.key == kOrdinaryImage) continue;
            Input made;
            if (byRecipe(r, &made)) {
                --depth_;
                return made;
            }
            break;
        }
        --depth_;
    }
    return trial.object(cls, 1, pointer);
}

bool Values::Maker::byRecipe(const Recipe& r, Input* made) {
    if (r.key == kOrdinaryImage) {
        const int f = frameOffset;
        *made = trial.matrix(frame(scene, f), "frame " + std::to_string(f) + " of the " + scene.what);
        return true;
    }
    const MakeThrough benignly = [&](const std::string& cls, const Key& k, Input* out) {
        note("make %s through %s", cls.c_str(), k.text.c_str());
        const CallResult got = trial.call(k, inputs(k, k.counts.front(), 0, -1, nullptr));
        if (!got.ok() || !isHandle(got.outputs[0])) return false;
        *out = {got.outputs[0], cls + " made by " + k.text};
        return true;
    };
    return makeByRecipe(trial, t, r, benignly, made);
}

std::vector<Input> Values::Maker::inputs(const Key& key, int count, std::size_t self, std::ptrdiff_t special, const Special* s) {
    std::vector<Input> in;
    int next = frameOffset;  // the frame the next scene input gets
    for (std::size_t i = 0; self + i < static_cast<std::size_t>(count) && i < key.params.size(); ++i) {
        const bool required = static_cast<int>(self + i) < key.counts.front();
        if (static_cast<std::ptrdiff_t>(i) == special && s != nullptr) in.push_back(s->make(*this));
        else in.push_back(benign(key, i, required, &next));
    }
    return in;
}

void Values::Maker::prepare(const Input& self, const std::string& cls, std::ptrdiff_t except) {
    const auto methods = t.methodsOf.find(cls);
    if (methods == t.methodsOf.end()) return;
    for (const ValueRow& setting : known.settings())
        for (std::size_t k : methods->second)
            if (setting.row.selects(t.keys[k]) && !t.keys[k].counts.empty()) {
                if (static_cast<std::ptrdiff_t>(k) != except) callMain(t.keys[k], self);
                break;
            }
}

void Values::Maker::callMain(const Key& k, const Input& self) {
    int count = k.counts.front();
    for (std::size_t i = 0; i < k.params.size(); ++i)
        if (k.params[i].kind == Kind::Object && k.params[i].name == "cv::_OutputArray")
            for (int c : k.counts)
                if (c > static_cast<int>(1 + i)) {
                    count = std::max(count, c);
                    break;
                }
    std::vector<Input> in{self};
    const std::vector<Input> rest = inputs(k, count, 1, -1, nullptr);
    in.insert(in.end(), rest.begin(), rest.end());
    trial.call(k, in);
}

Input Values::Maker::compose(const std::string& cls, const std::vector<double>& components, std::size_t* at) {
    const Composite* c = values.composite(cls);
    if (c == nullptr) return trial.nullHandle(cls, "no number constructor");
    const Key& k = t.keys[c->key];
    std::vector<Input> in;
    for (std::size_t i = 0; i < c->parts.size(); ++i)
        in.push_back(c->parts[i].empty() ? number(k.params[i], components.at((*at)++)) : compose(c->parts[i], components, at));
    const CallResult r = trial.call(k, in);
    if (r.ok() && isHandle(r.outputs[0])) return {r.outputs[0], cls};
    return trial.nullHandle(cls, "its constructor refused the components");
}

}  // namespace probe::detail
