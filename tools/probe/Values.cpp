#include "Values.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "Arrays.hpp"
#include "Extremes.hpp"
#include "Maker.hpp"
#include "Scenes.hpp"

namespace probe::detail {
namespace {

// The smallest accepted count that reaches input `at` (0-based); -1 where
// none does.
int countReaching(const Key& key, std::size_t at) {
    for (int c : key.counts)
        if (static_cast<std::size_t>(c) > at) return c;
    return -1;
}

}  // namespace

// ---- planning -----------------------------------------------------------------------------------

Values::Values(const Tables& t, const Knowledge& known, const std::vector<std::size_t>& probed)
    : t_(t), known_(known), benign_(t, known) {
    probed_.insert(probed.begin(), probed.end());
    for (std::size_t k : probed) planCall(k);
    // Settings: each class with main methods that a recipe makes, where a
    // probed key is among its setters, members, factories or mains.
    for (const auto& [cls, row] : t.classes) {
        if (row.id == 0 || mainsOf(cls).empty()) continue;
        for (const Recipe& r : recipesFor(t, cls))
            if (r.cls == cls && r.key != kOrdinaryImage) {
                planSettings(cls, r);
                break;
            }
    }
    std::set<std::size_t> planned;
    for (const Plan& p : plans_) planned.insert(p.key);
    keys_ = planned.size();
}

std::vector<std::string> Values::basesOf(const std::string& cls) const {
    std::vector<std::string> out;
    const auto row = t_.classes.find(cls);
    if (row == t_.classes.end()) return out;
    for (const auto& [name, r] : t_.classes)
        if (std::find(r.derived.begin(), r.derived.end(), row->second.id) != r.derived.end()) out.push_back(name);
    return out;
}

// The main methods of a class (its own and its bases'), one overload each
// in the order of values.tsv: the one that needs no objects but arrays and values, then
// the fewest arrays of arrays, then the fewest parameters.
std::vector<std::size_t> Values::mainsOf(const std::string& cls) const {
    std::vector<std::string> owners = basesOf(cls);
    owners.insert(owners.begin(), cls);
    std::vector<std::size_t> out;
    for (const std::string& main : known_.mains()) {
        std::ptrdiff_t best = -1;
        std::tuple<int, int, std::size_t> bestRank{};
        for (const std::string& owner : owners) {
            const auto it = t_.methodsOf.find(owner);
            if (it == t_.methodsOf.end()) continue;
            for (std::size_t k : it->second) {
                const Key& key = t_.keys[k];
                if (key.member != main || key.counts.empty()) continue;
                int objects = 0, arrays = 0;
                for (std::size_t i = 0; i < key.params.size(); ++i) {
                    const Type& p = key.params[i];
                    if (p.kind == Kind::Object && !isArray(p) && benign_.composite(p.name) == nullptr) ++objects;
                    if (ofArrays(key, i)) ++arrays;
                }
                const std::tuple<int, int, std::size_t> rank{objects, arrays, key.params.size()};
                if (best < 0 || rank < bestRank) {
                    best = static_cast<std::ptrdiff_t>(k);
                    bestRank = rank;
                }
            }
        }
        if (best >= 0) out.push_back(static_cast<std::size_t>(best));
    }
    return out;
}

std::vector<Special> Values::specialsAt(const Position& p) const { return detail::specialsAt(benign_, t_.keys[p.key], p.param); }

std::size_t Values::specialCount(const Position& p) const { return specialsAt(p).size(); }

bool Values::isSetter(const std::string& member) const {
    return member.size() > 3 && member.compare(0, 3, "set") == 0 && std::isupper(static_cast<unsigned char>(member[3])) &&
           !known_.isMain(member);
}

void Values::callBenignly(Trial& trial, const Key& k, const Input& self, const std::string& owner) const {
    Maker m(trial, benign_, scenes().front());
    m.owner = owner;
    m.callMain(k, self);
}

namespace {

// Whether a key's arrays (up to the largest accepted count) take the
// scene: then its cases are crossed with every scene.
bool takesScene(const Benign& benign, const Key& key, std::size_t self) {
    const int most = key.counts.empty() ? 0 : key.counts.back();
    for (std::size_t i = 0; i < key.params.size() && static_cast<int>(self + i) < most; ++i) {
        const Type& p = key.params[i];
        if (!isArray(p)) continue;
        const bool input = p.kind == Kind::Vector ? !p.reference : isProxy(p.name) ? p.name != "cv::_OutputArray" : !p.reference;
        if (!input) continue;
        // A named array the same in every scene does not.
        const std::string cls = isProxy(p.name) ? p.name : "cv::_InputArray";
        const bool arrays = ofArrays(key, i) || p.kind == Kind::Vector;
        std::set<std::string> seen;
        for (const Scene& s : scenes()) {
            const auto named = benign.namedArray(key, "", cls, nameOf(key, i), true, arrays, s);
            seen.insert(named ? named->what : "the scene");
        }
        if (seen.size() > 1 || seen.count("the scene")) return true;
    }
    return false;
}

}  // namespace

void Values::addPlan(Plan p) {
    if (!probed_.count(p.key)) return;  // a settings plan goes with its target key
    const int recipes = std::max<int>(1, static_cast<int>(p.recipes.size()));
    for (int r = 0; r < recipes; ++r)
        for (int s = 0; s < p.scenes; ++s) {
            // The call with every input benign, then each special value.
            if (p.kind == Plan::Call || p.positions.empty()) p.cases.push_back({s, r, -1, -1});
            for (std::size_t j = 0; j < p.positions.size(); ++j) {
                const std::size_t n = specialCount(p.positions[j]);
                for (std::size_t k = 0; k < n; ++k) p.cases.push_back({s, r, static_cast<int>(j), static_cast<int>(k)});
            }
        }
    if (p.cases.empty()) return;
    ends_.push_back((ends_.empty() ? 0 : ends_.back()) + p.cases.size());
    plans_.push_back(std::move(p));
}

void Values::planCall(std::size_t k) {
    const Key& key = t_.keys[k];
    if (key.counts.empty()) return;
    if (key.family != Family::Function && key.family != Family::StaticMethod && key.family != Family::Method &&
        key.family != Family::Constructor)
        return;
    Plan p;
    p.kind = Plan::Call;
    p.key = k;
    p.self = key.family == Family::Method ? 1 : 0;
    for (std::size_t i = 0; i < key.params.size(); ++i)
        if (static_cast<int>(p.self + i) < key.counts.back() && specialCount({k, static_cast<std::ptrdiff_t>(i)}) > 0)
            p.positions.push_back({k, static_cast<std::ptrdiff_t>(i)});
    bool scene = takesScene(benign_, key, p.self);
    if (p.self) {
        p.recipes = recipesFor(t_, key.scope);
        for (const Recipe& r : p.recipes) {
            if (r.key == kOrdinaryImage) scene = true;
            // A main method runs after the ones that prepare its object.
            std::vector<std::size_t> first;
            if (known_.isMain(key.member) && !known_.prepares(key.member))
                for (std::size_t m : mainsOf(r.cls))
                    if (known_.prepares(t_.keys[m].member)) first.push_back(m);
            p.prerequisites.push_back(first);
        }
    }
    p.scenes = scene ? static_cast<int>(scenes().size()) : 1;
    addPlan(std::move(p));
}

void Values::planSettings(const std::string& cls, const Recipe& recipe) {
    const std::vector<std::size_t> mains = mainsOf(cls);
    bool scene = false;
    for (std::size_t m : mains) scene |= takesScene(benign_, t_.keys[m], 1);
    const int sceneCount = scene ? static_cast<int>(scenes().size()) : 1;
    auto plan = [&](Plan::Kind kind, std::size_t key) {
        Plan p;
        p.kind = kind;
        p.key = key;
        p.cls = cls;
        p.recipes = {recipe};
        p.mains = mains;
        p.scenes = sceneCount;
        return p;
    };
    // The main methods alone, about the key that makes the object.
    addPlan(plan(Plan::Setter, recipe.factory >= 0 ? static_cast<std::size_t>(recipe.factory) : recipe.key));

    std::vector<std::string> owners = basesOf(cls);
    owners.insert(owners.begin(), cls);
    // Setters and data member writes.
    for (const std::string& owner : owners) {
        if (const auto it = t_.methodsOf.find(owner); it != t_.methodsOf.end())
            for (std::size_t k : it->second) {
                const Key& key = t_.keys[k];
                if (!isSetter(key.member) || key.counts.empty()) continue;
                Plan p = plan(Plan::Setter, k);
                for (std::size_t i = 0; i < key.params.size(); ++i)
                    if (static_cast<int>(1 + i) < key.counts.back() && specialCount({k, static_cast<std::ptrdiff_t>(i)}) > 0)
                        p.positions.push_back({k, static_cast<std::ptrdiff_t>(i)});
                if (!p.positions.empty()) addPlan(std::move(p));
            }
        for (std::size_t k = 0; k < t_.keys.size(); ++k) {
            const Key& key = t_.keys[k];
            if (key.family != Family::Set || key.scope != owner || key.counts.empty()) continue;
            if (specialCount({k, -1}) == 0) continue;
            Plan p = plan(Plan::Member, k);
            p.positions.push_back({k, -1});
            addPlan(std::move(p));
        }
    }
    // Factory arguments, and the members of parameter structs one at a time.
    std::vector<std::pair<std::size_t, std::ptrdiff_t>> factories;  // key, adaptor
    auto direct = [&](const std::string& c, std::ptrdiff_t adaptor) {
        const auto it = t_.producers.find(c);
        if (it == t_.producers.end()) return;
        for (const Producer& p : it->second) {
            const Key& k = t_.keys[p.key];
            const bool emptyPointer = p.way == Producer::Construct && k.scope.rfind("cv::Ptr<", 0) == 0;
            if ((p.way == Producer::Construct && !emptyPointer) || p.way == Producer::Factory)
                if (!k.counts.empty()) factories.push_back({p.key, adaptor});
        }
    };
    direct(cls, -1);
    if (const auto it = t_.producers.find(cls); it != t_.producers.end())
        for (const Producer& p : it->second)
            if (p.way == Producer::Adaptor && !t_.keys[p.key].params.empty())
                direct(t_.keys[p.key].params[0].name, static_cast<std::ptrdiff_t>(p.key));
    for (const auto& [f, adaptor] : factories) {
        const Key& key = t_.keys[f];
        Plan p = plan(Plan::FactoryArgument, f);
        p.factory = static_cast<std::ptrdiff_t>(f);
        p.adaptor = adaptor;
        for (std::size_t i = 0; i < key.params.size(); ++i) {
            if (static_cast<int>(i) >= key.counts.back()) continue;
            if (specialCount({f, static_cast<std::ptrdiff_t>(i)}) > 0) {
                p.positions.push_back({f, static_cast<std::ptrdiff_t>(i)});
                continue;
            }
            const Type& s = key.params[i];
            if (s.kind != Kind::Object || isArray(s) || benign_.composite(s.name) != nullptr) continue;
            // A parameter struct: made by its own recipe, one member set.
            std::optional<Recipe> made;
            for (const Recipe& r : recipesFor(t_, s.name))
                if (r.cls == s.name && r.key != kOrdinaryImage) {
                    made = r;
                    break;
                }
            if (!made) continue;
            for (std::size_t m = 0; m < t_.keys.size(); ++m) {
                const Key& member = t_.keys[m];
                if (member.family != Family::Set || member.scope != s.name || member.counts.empty()) continue;
                if (specialCount({m, -1}) == 0) continue;
                Plan q = plan(Plan::StructMember, m);
                q.factory = static_cast<std::ptrdiff_t>(f);
                q.adaptor = adaptor;
                q.structParam = static_cast<std::ptrdiff_t>(i);
                q.recipes = {*made};
                q.positions.push_back({m, -1});
                addPlan(std::move(q));
            }
        }
        if (!p.positions.empty()) addPlan(std::move(p));
    }
}

const Values::Plan& Values::planOf(std::size_t n, std::size_t* index) const {
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), n) - ends_.begin());
    *index = n - (i == 0 ? 0 : ends_[i - 1]);
    return plans_.at(i);
}

const Key& Values::keyOf(std::size_t n) const {
    std::size_t index = 0;
    return t_.keys[planOf(n, &index).key];
}

// ---- one trial ----------------------------------------------------------------------------------


std::string Values::describe(std::size_t n) const {
    std::size_t index = 0;
    const Plan& p = planOf(n, &index);
    const Case& c = p.cases.at(index);
    const Key& key = t_.keys[p.key];
    std::string what = scenes()[static_cast<std::size_t>(c.scene)].what;
    if (p.scenes == 1) what = "no scene";
    if (p.kind != Plan::Call) what += "; object " + p.cls;
    else if (!p.recipes.empty()) what += "; object " + p.recipes[static_cast<std::size_t>(c.recipe)].cls;
    if (c.position >= 0) {
        const Position& pos = p.positions[static_cast<std::size_t>(c.position)];
        const std::vector<Special> s = specialsAt(pos);
        const std::string where = pos.param < 0 ? key.member : nameOf(key, static_cast<std::size_t>(pos.param));
        switch (p.kind) {
            case Plan::Call: what += "; " + where; break;
            case Plan::Setter: what += "; set " + key.member + " " + where; break;
            case Plan::Member: what += "; member " + key.member; break;
            case Plan::FactoryArgument: what += "; factory " + key.text + " " + where; break;
            case Plan::StructMember:
                what += "; " + key.scope + " member " + key.member + " to " + t_.keys[static_cast<std::size_t>(p.factory)].text;
                break;
        }
        what += ": " + s.at(static_cast<std::size_t>(c.special)).what;
    } else if (p.kind != Plan::Call) {
        what += "; the main methods alone";
    } else {
        what += "; every input benign";
    }
    if (p.kind != Plan::Call) {
        std::string mains;
        for (std::size_t m : p.mains) mains += (mains.empty() ? "" : ", ") + t_.keys[m].member;
        what += "; then " + mains;
    }
    return what;
}

// Counts of work (iterations, attempts, levels, octaves, a radius) and sizes
// of work (a warper's source, a circle grid, a range of thresholds) are the
// names and keys of values.tsv's count and size rows.
bool Values::countsWork(std::size_t n) const {
    std::size_t index = 0;
    const Plan& p = planOf(n, &index);
    const Case& c = p.cases.at(index);
    if (c.position < 0) return false;
    const Position& pos = p.positions[static_cast<std::size_t>(c.position)];
    const Key& key = t_.keys[pos.key];
    const std::string what = specialsAt(pos).at(static_cast<std::size_t>(c.special)).what;
    std::string name = (pos.param < 0 ? key.member : nameOf(key, static_cast<std::size_t>(pos.param))) + " " + key.member;
    // A value object's huge component names itself ("maxCount huge").
    const std::size_t colon = what.rfind(": ");
    if (colon != std::string::npos && what.find(" huge", colon) != std::string::npos) name += " " + what.substr(colon);
    std::string lower;
    for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Criteria of every type bit, COUNT among them, that stop at INT_MAX.
    if (startsWith(what, "cv::TermCriteria (INT_MAX, INT_MAX,")) return true;
    static const char* const kHuge[] = {" huge", "2^3", "inf", "1e3", "INT_MAX", "65536"};
    const bool huge = std::any_of(std::begin(kHuge), std::end(kHuge), [&](const char* h) { return what.find(h) != std::string::npos; });
    if (huge && known_.sizesWork(key, lower)) return true;
    if (!known_.countsWork(key, lower)) return false;
    // Counts of 31 and more; of criteria, a count of INT_MAX they stop at.
    if (startsWith(what, "cv::TermCriteria (1, INT_MAX,") || startsWith(what, "cv::TermCriteria (3, INT_MAX,")) return true;
    if (what.find(" huge") != std::string::npos) return !startsWith(what, "cv::TermCriteria");
    for (const Named& i : specialIntegers())
        if (i.v >= 31 && what.size() >= std::strlen(i.name) && what.compare(what.size() - std::strlen(i.name), std::string::npos, i.name) == 0 &&
            what.find(std::string("-") + i.name) == std::string::npos)
            return true;
    return false;
}

void Values::run(Trial& trial, std::size_t n) const {
    std::size_t index = 0;
    const Plan& p = planOf(n, &index);
    const Case& c = p.cases.at(index);
    const Key& key = t_.keys[p.key];
    const std::string what = describe(n);
    describeCase(what);
    note("case %s", what.c_str());

    std::optional<Special> special;
    std::ptrdiff_t param = -1;
    if (c.position >= 0) {
        const Position& pos = p.positions[static_cast<std::size_t>(c.position)];
        param = pos.param;
        special = specialsAt(pos).at(static_cast<std::size_t>(c.special));
    }
    Maker m(trial, benign_, scenes()[static_cast<std::size_t>(c.scene)]);
    const MakeInput* s = special ? &special->make : nullptr;

    // The count of `k` that reaches parameter `at` after `self` inputs.
    auto count = [&](const Key& k, std::size_t self, std::ptrdiff_t at) {
        return at < 0 ? k.counts.front() : countReaching(k, self + static_cast<std::size_t>(at));
    };
    auto mains = [&](const Input& self) {
        for (std::size_t k : p.mains) {
            const Key& main = t_.keys[k];
            // Frames follow one another (values.tsv): apply learns from the
            // first and then meets the second, update tracks into the second.
            for (int f : known_.framesOf(main.member)) {
                m.frameOffset = f;
                m.callMain(main, self);
            }
            m.frameOffset = 0;
        }
    };
    auto made = [&](const CallResult& r, Input* object) {
        if (!r.ok() || !isHandle(r.outputs[0])) return false;
        *object = {r.outputs[0], "the object made"};
        if (p.adaptor >= 0) {
            const CallResult got = trial.call(t_.keys[static_cast<std::size_t>(p.adaptor)], {*object});
            if (!got.ok() || !isHandle(got.outputs[0])) return false;
            *object = {got.outputs[0], p.cls + " made by the factory"};
        }
        m.prepare(*object, p.cls, -1);
        return true;
    };

    switch (p.kind) {
        case Plan::Call: {
            std::vector<Input> in;
            if (p.self) {
                Input self;
                if (!p.recipes.empty()) m.owner = p.recipes[static_cast<std::size_t>(c.recipe)].cls;
                if (!p.recipes.empty() && m.byRecipe(p.recipes[static_cast<std::size_t>(c.recipe)], &self)) {
                    m.prepare(self, m.owner, -1);
                    for (std::size_t k : p.prerequisites[static_cast<std::size_t>(c.recipe)]) m.callMain(t_.keys[k], self);
                } else {
                    if (!p.recipes.empty()) note("the recipe made nothing: any %s instead", key.scope.c_str());
                    self = trial.object(key.scope, 0, false);
                }
                in.push_back(self);
            }
            const int n = count(key, p.self, param);
            if (n < 0) return;
            const std::vector<Input> rest = m.inputs(key, n, p.self, param, s);
            in.insert(in.end(), rest.begin(), rest.end());
            trial.call(key, in);
            return;
        }
        case Plan::Setter:
        case Plan::Member: {
            Input self;
            m.owner = p.cls;
            if (!m.byRecipe(p.recipes.front(), &self)) {
                note("no %s made: no main method to call", p.cls.c_str());
                return;
            }
            m.prepare(self, p.cls, static_cast<std::ptrdiff_t>(p.key));
            if (s != nullptr && p.kind == Plan::Member) {
                trial.call(key, {self, (*s)(m)});
            } else if (s != nullptr) {
                const int n = count(key, 1, param);
                if (n < 0) return;
                std::vector<Input> in{self};
                const std::vector<Input> rest = m.inputs(key, n, 1, param, s);
                in.insert(in.end(), rest.begin(), rest.end());
                trial.call(key, in);
            }
            mains(self);
            return;
        }
        case Plan::FactoryArgument: {
            m.owner = p.cls;
            const int n = count(key, 0, param);
            if (n < 0) return;
            Input object;
            if (!made(trial.call(key, m.inputs(key, n, 0, param, s)), &object)) {
                note("the factory made nothing: no main method to call");
                return;
            }
            mains(object);
            return;
        }
        case Plan::StructMember: {
            m.owner = p.cls;
            Input params;
            if (!m.byRecipe(p.recipes.front(), &params)) {
                note("no %s made", key.scope.c_str());
                return;
            }
            if (s != nullptr) trial.call(key, {params, (*s)(m)});
            const Key& factory = t_.keys[static_cast<std::size_t>(p.factory)];
            const int n = count(factory, 0, p.structParam);
            if (n < 0) return;
            const MakeInput theStruct = [params](Maker&) { return params; };
            Input object;
            if (!made(trial.call(factory, m.inputs(factory, n, 0, p.structParam, &theStruct)), &object)) {
                note("the factory made nothing: no main method to call");
                return;
            }
            mains(object);
            return;
        }
    }
}

}  // namespace probe::detail
