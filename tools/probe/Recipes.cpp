#include "Recipes.hpp"

namespace probe::detail {

std::vector<Recipe> recipesFor(const Tables& t, const std::string& scope) {
    std::vector<std::string> classes{scope};
    if (t.classes.count(scope))
        for (std::uint32_t d : t.classes.at(scope).derived)
            if (t.nameOfId.count(d)) classes.push_back(t.nameOfId.at(d));
    std::vector<Recipe> out;
    for (const std::string& cls : classes) {
        if (cls == "cv::Mat") {  // the ordinary image itself
            out.push_back({cls, kOrdinaryImage, -1});
            continue;
        }
        auto fewest = [&](const std::string& c, bool adaptors) -> std::ptrdiff_t {
            std::ptrdiff_t best = -1;
            auto it = t.producers.find(c);
            if (it == t.producers.end()) return best;
            for (const Producer& p : it->second) {
                const Key& k = t.keys[p.key];
                // An empty shared pointer makes no object.
                const bool emptyPointer = p.way == Producer::Construct && k.scope.rfind("cv::Ptr<", 0) == 0;
                const bool direct = (p.way == Producer::Construct && !emptyPointer) || p.way == Producer::Factory;
                if (k.counts.empty() || (adaptors ? p.way != Producer::Adaptor : !direct)) continue;
                if (best < 0 || k.counts[0] < t.keys[static_cast<std::size_t>(best)].counts[0])
                    best = static_cast<std::ptrdiff_t>(p.key);
            }
            return best;
        };
        if (const std::ptrdiff_t direct = fewest(cls, false); direct >= 0) {
            out.push_back({cls, static_cast<std::size_t>(direct), -1});
            continue;
        }
        const std::ptrdiff_t adaptor = fewest(cls, true);
        if (adaptor < 0) continue;
        const Key& a = t.keys[static_cast<std::size_t>(adaptor)];
        if (a.params.empty()) continue;
        const std::ptrdiff_t factory = fewest(a.params[0].name, false);
        if (factory >= 0) out.push_back({cls, static_cast<std::size_t>(adaptor), factory});
    }
    return out;
}

bool makeByRecipe(Trial& trial, const Tables& t, const Recipe& r, const MakeThrough& make, Input* made) {
    if (r.factory < 0) return make(r.cls, t.keys[r.key], made);
    const Key& f = t.keys[static_cast<std::size_t>(r.factory)];
    const Key& adaptor = t.keys[r.key];
    Input pointer;
    if (!make(f.result.name, f, &pointer)) return false;
    const CallResult got = trial.call(adaptor, {pointer});
    if (!got.ok() || !isHandle(got.outputs[0])) return false;
    *made = {got.outputs[0], r.cls + " made by " + f.text + " and " + adaptor.text};
    return true;
}

bool makeWithDefaults(Trial& trial, const Tables& t, const std::string& cls, Input* made, int depth) {
    if (depth > 2) return false;
    const MakeThrough plain = [&](const std::string& c, const Key& k, Input* out) {
        if (k.counts.empty()) return false;
        std::vector<Input> in;
        for (int i = 0; i < k.counts.front(); ++i) {
            const Type& p = k.params[static_cast<std::size_t>(i)];
            Input part;
            if (p.kind != Kind::Object || !makeWithDefaults(trial, t, p.name, &part, depth + 1)) return false;
            in.push_back(part);
        }
        const CallResult got = trial.call(k, in);
        if (!got.ok() || !isHandle(got.outputs[0])) return false;
        *out = {got.outputs[0], c + " made by " + k.text};
        return true;
    };
    // A factory's object first: a class's own constructor may make only the
    // interface (a detector that detects nothing), its factory the working
    // one.
    std::vector<Recipe> tries;
    if (const auto it = t.producers.find(cls); it != t.producers.end())
        for (const Producer& p : it->second)
            if (p.way == Producer::Adaptor && !t.keys[p.key].params.empty())
                if (const auto f = t.producers.find(t.keys[p.key].params[0].name); f != t.producers.end())
                    for (const Producer& q : f->second)
                        if (q.way == Producer::Factory) tries.push_back({cls, p.key, static_cast<std::ptrdiff_t>(q.key)});
    for (const Recipe& r : recipesFor(t, cls))
        if (r.cls == cls && r.key != kOrdinaryImage) tries.push_back(r);
    for (const Recipe& r : tries)
        if (makeByRecipe(trial, t, r, plain, made)) return true;
    return false;
}

}  // namespace probe::detail
