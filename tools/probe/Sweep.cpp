#include "Sweep.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace probe::detail {
namespace {

using Value = Sweep::Value;

// Integer parameters swept over kSweepValues: those whose names say one of
// these words.
const char* const kSweptWords[] = {"depth", "type", "flags", "code", "mode", "method", "norm", "interpolation",
                                   "border", "colormap"};
const long long kSweepValues[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, INT_MAX};

// The ordinary images: single-channel float and 8-bit one- and
// three-channel, square so that functions wanting a square matrix take them.
const int kOrdinary[] = {CV_32FC1, CV_8UC1, CV_8UC3};
constexpr int kOrdinarySide = 64;

bool sweptName(const std::string& name) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : kSweptWords)
        if (lower.find(w) != std::string::npos) return true;
    return false;
}

// A filled matrix with `v` in every third element.
cv::Mat holding(double v, int rows, int cols, int type) {
    cv::Mat m = filled(rows, cols, type);
    cv::Mat flat = m.reshape(1, 1);
    for (int i = 0; i < flat.cols; i += 3) {
        if (CV_MAT_DEPTH(type) == CV_32F) flat.at<float>(i) = static_cast<float>(v);
        else flat.at<double>(i) = v;
    }
    return m;
}

Value matrix(std::string what, bool cheap, std::function<cv::Mat()> make) {
    return matrixValue(std::move(what), cheap, std::move(make));
}
Value matrices(std::string what, bool cheap, std::function<std::vector<cv::Mat>()> make) {
    return matricesValue(std::move(what), cheap, std::move(make));
}
Value image(int type) {
    return matrix(sizeText(kOrdinarySide, kOrdinarySide) + " " + typeText(type), false, [type] { return filled(kOrdinarySide, kOrdinarySide, type); });
}
Value noArray(const std::string& cls) { return noArrayValue(cls); }
// Numbers with an integer value and with a fraction: the library picks the
// working depth from the value.
const double kNumbers[] = {2.0, 2.5};
Value number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "number %g", x);
    return {Value::Number, text, true, {}, x};
}

// What a careful user gives a proxy position: an image to read, three
// images for an array of arrays, an empty matrix for the call to fill.
Value ordinary(const std::string& cls, bool ofArrays, int type) {
    if (cls == "cv::_OutputArray")
        return ofArrays ? matrices("no matrices (to fill)", false, [] { return std::vector<cv::Mat>{}; })
                        : matrix("empty (to fill)", false, [] { return cv::Mat(); });
    if (ofArrays)
        return matrices("3 of " + sizeText(kOrdinarySide, kOrdinarySide) + " " + typeText(type), false, [type] {
            return std::vector<cv::Mat>{filled(kOrdinarySide, kOrdinarySide, type), filled(kOrdinarySide, kOrdinarySide, type), filled(kOrdinarySide, kOrdinarySide, type)};
        });
    return image(type);
}

// The special values of one proxy position, for ordinary images of `type`.
// Their number depends on the position alone.
std::vector<Value> specials(const std::string& cls, bool ofArrays, int type) {
    std::vector<Value> v;
    const int cn = CV_MAT_CN(type);
    v.push_back(noArray(cls));
    v.push_back({Value::NoArray, "no-array (F/cv::noArray)", true, {}});
    if (cls == "cv::_InputArray")
        for (double x : kNumbers) v.push_back(number(x));
    for (int depth : {CV_8U, CV_32F, CV_64F}) {
        const int t = CV_MAKETYPE(depth, cn);
        for (const auto& [rows, cols] : {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}, std::pair{1, 0}})
            v.push_back(matrix(sizeText(rows, cols) + " " + typeText(t), true, [=] { return cv::Mat(rows, cols, t); }));
        v.push_back(matrix("1x1 " + typeText(t), true, [=] { return filled(1, 1, t); }));
    }
    for (int t : {CV_8UC3, CV_8UC2, CV_32FC2, CV_8UC4, CV_32FC4}) v.push_back(image(t));
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [name, x] : {std::pair{"NaN", std::nan("")}, std::pair{"+inf", inf}, std::pair{"-inf", -inf}})
        for (const auto& [rows, cols, t] : {std::tuple{kOrdinarySide, kOrdinarySide, CV_32FC1}, std::tuple{kOrdinarySide, kOrdinarySide, CV_64FC1},
                                            std::tuple{16, 1, CV_32FC2}})
            v.push_back(matrix(sizeText(rows, cols) + " " + typeText(t) + " holding " + name + " in every third element",
                               false, [=] { return holding(x, rows, cols, t); }));
    v.push_back(matrix("2x3x4x5 " + typeText(type), false, [type] {
        const int sizes[] = {2, 3, 4, 5};
        return filled(4, sizes, type);
    }));
    v.push_back(matrix(sizeText(kOrdinarySide, kOrdinarySide) + " view of 80x96 " + typeText(type) + " (not continuous)", false,
                       [type] { return filled(80, 96, type)(cv::Rect(16, 8, kOrdinarySide, kOrdinarySide)); }));
    v.push_back(matrices("no matrices (empty vector)", true, [] { return std::vector<cv::Mat>{}; }));
    if (ofArrays) {
        v.push_back(matrices("64x64, 7x0 and 64x64 " + typeText(type), false, [type] {
            return std::vector<cv::Mat>{filled(kOrdinarySide, kOrdinarySide, type), cv::Mat(7, 0, type), filled(kOrdinarySide, kOrdinarySide, type)};
        }));
        v.push_back(matrices("64x64 and 32x48 " + typeText(type), false, [type] {
            return std::vector<cv::Mat>{filled(kOrdinarySide, kOrdinarySide, type), filled(32, 48, type)};
        }));
    }
    return v;
}

// The pairs of the first two array inputs: no-array next to a number,
// images that differ in depth, in size or in channels, and two matrices of
// one shape without elements (or of one element) and the ordinary type,
// which pass a check that only compares them. Their number depends on the
// positions alone.
std::vector<std::pair<Value, Value>> pairs(const std::string& a, const std::string& b, int type) {
    std::vector<std::pair<Value, Value>> p;
    const int depth = CV_MAT_DEPTH(type), cn = CV_MAT_CN(type);
    const int other = CV_MAKETYPE(depth == CV_8U ? CV_32F : CV_8U, cn);
    for (double x : kNumbers) {
        if (b == "cv::_InputArray") p.push_back({noArray(a), number(x)});
        if (a == "cv::_InputArray") p.push_back({number(x), noArray(b)});
    }
    const Value smaller = matrix("32x48 " + typeText(type), false, [type] { return filled(32, 48, type); });
    p.push_back({image(type), image(other)});
    p.push_back({image(other), image(type)});
    p.push_back({image(type), smaller});
    p.push_back({smaller, image(type)});
    p.push_back({image(CV_MAKETYPE(depth, 1)), image(CV_MAKETYPE(depth, 3))});
    p.push_back({image(CV_MAKETYPE(depth, 3)), image(CV_MAKETYPE(depth, 1))});
    for (const auto& [rows, cols] :
         {std::pair{0, 0}, std::pair{0, 7}, std::pair{7, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        const Value v = matrix(sizeText(rows, cols) + " " + typeText(type), true, [=] {
            return rows * cols > 0 ? filled(rows, cols, type) : cv::Mat(rows, cols, type);
        });
        p.push_back({v, v});
    }
    return p;
}

}  // namespace

Sweep::Sweep(const Tables& t, const std::vector<std::size_t>& probed) : t_(t) {
    std::size_t total = 0;
    for (std::size_t k : probed) {
        const Key& key = t.keys[k];
        if (key.counts.empty()) continue;
        if (key.family != Family::Function && key.family != Family::StaticMethod && key.family != Family::Method &&
            key.family != Family::Constructor)
            continue;
        Plan p;
        p.key = k;
        p.self = key.family == Family::Method ? 1 : 0;
        for (std::size_t i = 0; i < key.params.size(); ++i) {
            const Type& type = key.params[i];
            if (type.kind == Kind::Object && !type.pointer && isProxy(type.name)) {
                p.proxies.push_back(i);
                if (type.name != "cv::_OutputArray" && p.second < 0)
                    (p.first < 0 ? p.first : p.second) = static_cast<std::ptrdiff_t>(i);
            } else if ((type.kind == Kind::Integer || type.kind == Kind::Enumeration) && i < key.names.size() &&
                       sweptName(key.names[i])) {
                p.sweeps.push_back(i);
            }
        }
        if (p.proxies.empty()) continue;
        if (p.self) p.recipes = recipesFor(t, key.scope);
        p.cases = cases(p);
        if (p.cases.empty()) continue;
        total += p.cases.size();
        plans_.push_back(std::move(p));
        ends_.push_back(total);
    }
}

std::vector<Sweep::Case> Sweep::cases(const Plan& p) const {
    const Key& key = t_.keys[p.key];
    // A parameter the largest accepted count does not reach is never given.
    auto reached = [&](std::size_t param) { return static_cast<int>(p.self + param) < key.counts.back(); };
    std::vector<Case> out;
    const int recipes = std::max<int>(1, static_cast<int>(p.recipes.size()));
    for (int r = 0; r < recipes; ++r) {
        for (int o = 0; o < static_cast<int>(std::size(kOrdinary)); ++o) {
            const Case base{o, r};
            out.push_back(base);
            std::vector<Case> structural;
            std::vector<bool> cheap;
            for (std::size_t j = 0; j < p.proxies.size(); ++j) {
                const std::size_t param = p.proxies[j];
                if (!reached(param)) continue;
                const std::vector<Value> s = specials(key.params[param].name, ofArrays(key, param), kOrdinary[o]);
                for (std::size_t k = 0; k < s.size(); ++k) {
                    Case c = base;
                    c.position = static_cast<int>(j);
                    c.special = static_cast<int>(k);
                    structural.push_back(c);
                    cheap.push_back(s[k].cheap);
                }
            }
            if (p.second >= 0 && reached(static_cast<std::size_t>(p.second))) {
                const std::size_t n = pairs(key.params[static_cast<std::size_t>(p.first)].name,
                                            key.params[static_cast<std::size_t>(p.second)].name, kOrdinary[o]).size();
                for (std::size_t k = 0; k < n; ++k) {
                    Case c = base;
                    c.pair = static_cast<int>(k);
                    structural.push_back(c);
                    cheap.push_back(true);
                }
            }
            if (!optionalInputs(p).empty()) {
                const std::size_t n = structural.size();
                for (std::size_t k = 0; k < n; ++k)
                    if (cheap[k] && structural[k].position >= 0) {
                        Case c = structural[k];
                        c.optionals = true;
                        structural.push_back(c);
                        cheap.push_back(false);
                    }
            }
            const std::size_t aliased = aliases(p).size();
            for (std::size_t k = 0; k < aliased; ++k) {
                Case c = base;
                c.alias = static_cast<int>(k);
                structural.push_back(c);
                cheap.push_back(false);
            }
            out.insert(out.end(), structural.begin(), structural.end());
            // Each named integer over its values, alone, and (for the first
            // image and object) with each fast-failing special value or pair.
            for (std::size_t j = 0; j < p.sweeps.size(); ++j) {
                if (!reached(p.sweeps[j])) continue;
                auto sweep = [&](Case c) {
                    for (long long v : kSweepValues) {
                        c.sweep = static_cast<int>(j);
                        c.value = v;
                        out.push_back(c);
                    }
                };
                sweep(base);
                if (o == 0 && r == 0)
                    for (std::size_t k = 0; k < structural.size(); ++k)
                        if (cheap[k]) sweep(structural[k]);
            }
        }
    }
    return out;
}

// The pairs of proxy positions (parameter indices) that can be given one
// matrix: single arrays, both reached by the largest accepted count.
std::vector<std::pair<std::size_t, std::size_t>> Sweep::aliases(const Plan& p) const {
    const Key& key = t_.keys[p.key];
    auto single = [&](std::size_t param) {
        return !ofArrays(key, param) && static_cast<int>(p.self + param) < key.counts.back();
    };
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t a = 0; a < p.proxies.size(); ++a)
        for (std::size_t b = a + 1; b < p.proxies.size(); ++b)
            if (single(p.proxies[a]) && single(p.proxies[b])) out.push_back({p.proxies[a], p.proxies[b]});
    return out;
}

// The input proxies (parameter indices) that a call may omit and the
// largest accepted count reaches: masks and other optional arrays.
std::vector<std::size_t> Sweep::optionalInputs(const Plan& p) const {
    const Key& key = t_.keys[p.key];
    std::vector<std::size_t> out;
    for (std::size_t param : p.proxies) {
        const int at = static_cast<int>(p.self + param);
        if (at >= key.counts.front() && at < key.counts.back() && key.params[param].name != "cv::_OutputArray")
            out.push_back(param);
    }
    return out;
}

const Sweep::Plan& Sweep::planOf(std::size_t n, std::size_t* index) const {
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), n) - ends_.begin());
    *index = n - (i == 0 ? 0 : ends_[i - 1]);
    return plans_.at(i);
}

const Key& Sweep::keyOf(std::size_t n) const {
    std::size_t index = 0;
    return t_.keys[planOf(n, &index).key];
}

// Trial n's case as the child builds it: the values it sets by parameter,
// the input count, and its description.
struct Sweep::Setup {
    const Plan* plan = nullptr;
    Case c;
    std::map<std::size_t, Value> set;
    std::pair<std::size_t, std::size_t> aliased{SIZE_MAX, SIZE_MAX};  // parameters over one matrix
    int count = -1;  // -1: no accepted count reaches the parameters the case sets
    std::string what;
};

Sweep::Setup Sweep::setup(std::size_t n) const {
    Setup u;
    std::size_t index = 0;
    u.plan = &planOf(n, &index);
    const Plan& p = *u.plan;
    const Key& key = t_.keys[p.key];
    const Case c = u.c = p.cases.at(index);
    const int type = kOrdinary[c.ordinary];
    if (c.position >= 0) {
        const std::size_t param = p.proxies[static_cast<std::size_t>(c.position)];
        u.set[param] = specials(key.params[param].name, ofArrays(key, param), type).at(static_cast<std::size_t>(c.special));
    }
    if (c.pair >= 0) {
        const std::size_t a = static_cast<std::size_t>(p.first), b = static_cast<std::size_t>(p.second);
        auto pr = pairs(key.params[a].name, key.params[b].name, type).at(static_cast<std::size_t>(c.pair));
        u.set[a] = pr.first;
        u.set[b] = pr.second;
    }
    if (c.alias >= 0) u.aliased = aliases(p).at(static_cast<std::size_t>(c.alias));
    std::size_t needed = p.self;
    for (const auto& [param, v] : u.set) needed = std::max(needed, p.self + param + 1);
    if (c.alias >= 0) needed = std::max(needed, p.self + u.aliased.second + 1);
    if (c.optionals)
        for (std::size_t param : optionalInputs(p)) needed = std::max(needed, p.self + param + 1);
    if (c.sweep >= 0) needed = std::max(needed, p.self + p.sweeps[static_cast<std::size_t>(c.sweep)] + 1);
    for (int accepted : key.counts)
        if (static_cast<std::size_t>(accepted) >= needed) {
            u.count = accepted;
            break;
        }
    u.what = "ordinary " + sizeText(kOrdinarySide, kOrdinarySide) + " " + typeText(type);
    if (!p.recipes.empty()) u.what += "; object " + p.recipes[static_cast<std::size_t>(c.recipe)].cls;
    for (const auto& [param, v] : u.set) u.what += "; " + nameOf(key, param) + ": " + v.what;
    if (c.optionals) u.what += "; optional array inputs given";
    if (c.alias >= 0)
        u.what += "; " + nameOf(key, u.aliased.first) + " and " + nameOf(key, u.aliased.second) + ": one matrix";
    if (c.sweep >= 0)
        u.what += "; " + nameOf(key, p.sweeps[static_cast<std::size_t>(c.sweep)]) + " = " + std::to_string(c.value);
    u.what += "; " + std::to_string(u.count) + " inputs";
    return u;
}

std::string Sweep::describe(std::size_t n) const { return setup(n).what; }

void Sweep::run(Trial& trial, std::size_t n) const {
    const Setup u = setup(n);
    const Plan& p = *u.plan;
    const Case& c = u.c;
    const Key& key = t_.keys[p.key];
    const int type = kOrdinary[c.ordinary];
    describeCase(u.what);
    note("case %s", u.what.c_str());
    if (u.count < 0) return;

    std::vector<Input> inputs;
    if (p.self) inputs.push_back(object(trial, p, c, type));
    std::optional<Input> shared;  // the one matrix behind two aliased proxies
    for (std::size_t i = 0; inputs.size() < static_cast<std::size_t>(u.count); ++i) {
        const Type& t = key.params[i];
        const bool proxy = std::find(p.proxies.begin(), p.proxies.end(), i) != p.proxies.end();
        if (proxy && (i == u.aliased.first || i == u.aliased.second)) {
            if (!shared) shared = trial.matrix(filled(kOrdinarySide, kOrdinarySide, type), sizeText(kOrdinarySide, kOrdinarySide) + " " + typeText(type));
            inputs.push_back(trial.proxyOver(t.name, "cv::Mat", &*shared));
        } else if (proxy) {
            auto it = u.set.find(i);
            const bool required = static_cast<int>(p.self + i) < key.counts.front() ||
                                  (c.optionals && t.name != "cv::_OutputArray");
            const Value v = it != u.set.end() ? it->second : required ? ordinary(t.name, ofArrays(key, i), type) : noArray(t.name);
            inputs.push_back(proxyInput(trial, t_, t.name, v));
        } else if (c.sweep >= 0 && p.sweeps[static_cast<std::size_t>(c.sweep)] == i) {
            inputs.push_back({HArray::scalar<long long>(c.value), "int64 " + std::to_string(c.value) + " (" + nameOf(key, i) + ")"});
        } else {
            inputs.push_back(trial.argument(t, false, 1));
        }
    }
    trial.call(key, inputs);
}

Input Sweep::object(Trial& trial, const Plan& p, const Case& c, int type) const {
    const Key& key = t_.keys[p.key];
    if (!p.recipes.empty()) {
        const Recipe& r = p.recipes[static_cast<std::size_t>(c.recipe)];
        if (r.key == kOrdinaryImage) return trial.matrix(filled(kOrdinarySide, kOrdinarySide, type), sizeText(kOrdinarySide, kOrdinarySide) + " " + typeText(type));
        Input made;
        const MakeThrough plain = [&](const std::string& cls, const Key& k, Input* out) {
            return trial.make(cls, k, k.counts[0], false, 0, out);
        };
        if (makeByRecipe(trial, t_, r, plain, &made)) return made;
        note("the recipe for %s made nothing: any %s instead", r.cls.c_str(), key.scope.c_str());
    }
    return trial.object(key.scope, 0, false);
}

}  // namespace probe::detail
