#include "Maker.hpp"

#include <algorithm>

namespace probe::detail {

// ---- the inputs of a trial ---------------------------------------------------------------------

Input Maker::number(const Type& type, double x) const {
    switch (type.kind) {
        case Kind::Floating: return {HArray::scalar<double>(x), "double " + realText(x)};
        case Kind::Boolean: return {HArray::scalar<bool>(x != 0), x != 0 ? "logical true" : "logical false"};
        default: {
            const long long i = static_cast<long long>(x);
            return {HArray::scalar<long long>(i), "int64 " + std::to_string(i)};
        }
    }
}

Input Maker::composite(const std::string& cls, const std::vector<double>& components, const std::string& what) {
    std::size_t at = 0;
    Input made = compose(cls, components, &at);
    made.what = cls + " " + componentsText(components) + (what.empty() ? "" : ": " + what);
    return made;
}

Input Maker::emptyVector(const std::string& element) {
    const Key* bySize = t_.find("V/" + element + "/createBySize");
    if (bySize == nullptr) return trial_.nullHandle(element, "no array of them");
    CallResult r = trial_.call(*bySize, {{HArray::numeric<long long>({0}, {1, 1}), "int64 0"}});
    if (!r.ok() || !isContainer(r.outputs[0])) return trial_.nullHandle(element, "createBySize failed");
    return {r.outputs[0], element + " array, empty"};
}

Input Maker::numberVector(const std::string& element, const std::vector<double>& v) {
    const Key* byData = t_.find("V/" + element + "/createByData");
    if (v.empty() || byData == nullptr) return emptyVector(element);
    const Input data = Trial::numbersOf(element, v);
    CallResult r = trial_.call(*byData, {data});
    if (!r.ok() || !isContainer(r.outputs[0])) return trial_.nullHandle(element, "createByData failed");
    return {r.outputs[0], element + " array of " + data.what};
}

Input Maker::elementVector(const std::string& element, std::size_t n, const std::function<Input(std::size_t)>& make) {
    const Key* bySize = t_.find("V/" + element + "/createBySize");
    const Key* set = t_.find("V/" + element + "/setElem");
    if (n == 0 || bySize == nullptr || set == nullptr) return emptyVector(element);
    CallResult r = trial_.call(*bySize, {{HArray::numeric<long long>({static_cast<long long>(n)}, {1, 1}),
                                         "int64 " + std::to_string(n)}});
    if (!r.ok() || !isContainer(r.outputs[0])) return trial_.nullHandle(element, "createBySize failed");
    Input v{r.outputs[0], element + " array of " + std::to_string(n)};
    std::string list;
    for (std::size_t i = 0; i < n; ++i) {
        const Input e = make(i);
        trial_.call(*set, {v, {HArray::scalar<long long>(static_cast<long long>(i)), "int64 " + std::to_string(i)}, e});
        list += (i ? ", " : ": ") + e.what;
    }
    v.what += list;
    return v;
}

Input Maker::array(const Key& key, std::size_t param, bool required, int* next) {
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
    } else if (auto named = benign_.namedArray(key, owner, cls.empty() ? "cv::_InputArray" : cls, name, input, arrays, scene_)) {
        v = *named;
    } else if (!input) {
        v = arrays ? matricesValue("no matrices (to fill)", false, [] { return std::vector<cv::Mat>{}; })
                   : matrixValue("empty (to fill)", false, [] { return cv::Mat(); });
    } else if (arrays) {
        const Scene sc = scene_;
        v = matricesValue(std::to_string(kFrames) + " frames of the " + scene_.what, false, [sc] {
            std::vector<cv::Mat> frames;
            for (int f = 0; f < kFrames; ++f) frames.push_back(frame(sc, f));
            return frames;
        });
    } else {
        const Scene sc = scene_;
        const int f = (*next)++;
        v = matrixValue("frame " + std::to_string(f) + " of the " + scene_.what, false, [sc, f] { return frame(sc, f); });
    }
    if (!cls.empty()) return proxyInput(trial_, t_, cls, v);
    if (v.how == ArrayValue::Default) v = matrixValue("empty", false, [] { return cv::Mat(); });
    if (type.kind == Kind::Vector) {
        if (type.name != "cv::Mat") return trial_.argument(type, false, 1);
        return trial_.matrices(v.how == ArrayValue::Matrices ? v.make() : std::vector<cv::Mat>{}, v.what);
    }
    if (type.name == "cv::UMat") return trial_.argument(type, false, 1);
    return trial_.matrix(v.make().at(0), v.what);
}

Input Maker::benign(const Key& key, std::size_t param, bool required, int* next) {
    const Type& type = key.params[param];
    const std::string name = stripped(nameOf(key, param));
    if (isArray(type)) return array(key, param, required, next);
    switch (type.kind) {
        case Kind::Integer:
        case Kind::Enumeration:
        case Kind::Floating:
        case Kind::Boolean: return number(type, benign_.number(key, param));
        case Kind::String: return {HArray::str(benign_.text(key, name)), "string \"" + benign_.text(key, name) + "\""};
        case Kind::Object:
            if (const Composite* c = benign_.composite(type.name))
                return composite(type.name, benign_.components(key, type.name, name, c->components.size()), "");
            return object(type.name, type.pointer);
        case Kind::Vector: {
            const std::string shareAs = name + " " + type.name;
            const auto shared = kept_.find(shareAs);
            if (shared != kept_.end()) return shared->second;
            Input v = benignVector(key, type, name);
            kept_[shareAs] = v;
            return v;
        }
        default: return trial_.argument(type, false, 1);
    }
}

Input Maker::benignVector(const Key& key, const Type& type, const std::string& name) {
    const std::string& e = type.name;
    if (type.reference) return emptyVector(e);  // for the call to fill
    const Type element{e == "float" || e == "double" ? Kind::Floating : e == "bool" ? Kind::Boolean : Kind::Integer, e};
    if (t_.find("V/" + e + "/createByData") != nullptr) {
        if (const auto v = known_.numbers(key, name)) return numberVector(e, *v);
        return numberVector(e, {benign_.byName(key, element, name)});
    }
    if (e == "std::string")
        return elementVector(e, 1, [&](std::size_t) {
            return Input{HArray::str(benign_.text(key, name)), "string \"probe\""};
        });
    if (const Composite* c = benign_.composite(e))
        return elementVector(e, 1, [&](std::size_t) {
            return composite(e, benign_.components(key, e, "", c->components.size()), "");
        });
    return trial_.argument(type, false, 1);
}

Input Maker::object(const std::string& cls, bool pointer) {
    if (depth_ < 3) {
        ++depth_;
        for (const Recipe& r : recipesFor(t_, cls)) {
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
    return trial_.object(cls, 1, pointer);
}

bool Maker::byRecipe(const Recipe& r, Input* made) {
    if (r.key == kOrdinaryImage) {
        const int f = frameOffset;
        *made = trial_.matrix(frame(scene_, f), "frame " + std::to_string(f) + " of the " + scene_.what);
        return true;
    }
    const MakeThrough benignly = [&](const std::string& cls, const Key& k, Input* out) {
        note("make %s through %s", cls.c_str(), k.text.c_str());
        const CallResult got = trial_.call(k, inputs(k, k.counts.front(), 0, -1, nullptr));
        if (!got.ok() || !isHandle(got.outputs[0])) return false;
        *out = {got.outputs[0], cls + " made by " + k.text};
        return true;
    };
    return makeByRecipe(trial_, t_, r, benignly, made);
}

std::vector<Input> Maker::inputs(const Key& key, int count, std::size_t self, std::ptrdiff_t special, const MakeInput* make) {
    std::vector<Input> in;
    int next = frameOffset;  // the frame the next scene input gets
    for (std::size_t i = 0; self + i < static_cast<std::size_t>(count) && i < key.params.size(); ++i) {
        const bool required = static_cast<int>(self + i) < key.counts.front();
        if (static_cast<std::ptrdiff_t>(i) == special && make != nullptr) in.push_back((*make)(*this));
        else in.push_back(benign(key, i, required, &next));
    }
    return in;
}

void Maker::prepare(const Input& self, const std::string& cls, std::ptrdiff_t except) {
    const auto methods = t_.methodsOf.find(cls);
    if (methods == t_.methodsOf.end()) return;
    for (const ValueRow& setting : known_.settings())
        for (std::size_t k : methods->second)
            if (setting.row.selects(t_.keys[k]) && !t_.keys[k].counts.empty()) {
                if (static_cast<std::ptrdiff_t>(k) != except) callMain(t_.keys[k], self);
                break;
            }
}

void Maker::callMain(const Key& k, const Input& self) {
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
    trial_.call(k, in);
}

Input Maker::compose(const std::string& cls, const std::vector<double>& components, std::size_t* at) {
    const Composite* c = benign_.composite(cls);
    if (c == nullptr) return trial_.nullHandle(cls, "no number constructor");
    const Key& k = t_.keys[c->key];
    std::vector<Input> in;
    for (std::size_t i = 0; i < c->parts.size(); ++i)
        in.push_back(c->parts[i].empty() ? number(k.params[i], components.at((*at)++)) : compose(c->parts[i], components, at));
    const CallResult r = trial_.call(k, in);
    if (r.ok() && isHandle(r.outputs[0])) return {r.outputs[0], cls};
    return trial_.nullHandle(cls, "its constructor refused the components");
}

}  // namespace probe::detail
