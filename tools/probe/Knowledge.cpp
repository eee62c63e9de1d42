#include "Knowledge.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "Arrays.hpp"
#include "Scenes.hpp"
#include "tables/KeyTable.hpp"
#include "tables/TabTable.hpp"

namespace probe::detail {

namespace tables = quilix::tables;
namespace {

std::string lowered(const std::string& s) {
    std::string out;
    for (char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A number of a row, written as C++ writes a literal.
double numberOf(const KnownRow& row, const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) row.fail("not a number: " + text);
    return v;
}
std::vector<double> numbersOf(const KnownRow& row, const std::string& field) {
    std::vector<double> out;
    for (const std::string& n : listOf(field)) out.push_back(numberOf(row, n));
    return out;
}

bool fundamentalVector(const Tables& t, const Type& type) {
    return type.kind == Kind::Vector && t.find("V/" + type.name + "/createByData") != nullptr;
}
bool realElement(const std::string& e) { return e == "float" || e == "double"; }

// The parameters of the served keys by name (without a leading '_'), and
// the data members their writes set.
class Parameters {
public:
    explicit Parameters(const Tables& t) : t_(t) {
        for (const Key& k : t.keys) {
            for (std::size_t i = 0; i < k.names.size() && i < k.params.size(); ++i)
                if (!k.names[i].empty()) byName_[stripped(k.names[i])].push_back({&k, i});
            if (k.family == Family::Set && k.memberType.kind != Kind::Void) byName_[stripped(k.member)].push_back({&k, kMember});
        }
    }

    // Whether a key that `row` selects has a parameter named `name` (or,
    // with `members`, is the write of a data member so named) whose type
    // `fits`.
    bool bears(const KnownRow& row, const std::string& name, bool members, const std::function<bool(const Type&)>& fits) const {
        const auto it = byName_.find(name);
        if (it == byName_.end()) return false;
        return std::any_of(it->second.begin(), it->second.end(), [&](const auto& p) {
            if (p.second == kMember) return members && row.selects(*p.first) && fits(p.first->memberType);
            return row.selects(*p.first) && fits(p.first->params[p.second]);
        });
    }
    // Whether a key that `row` selects holds `word` (in any case) in the name
    // of a parameter whose type `fits`, or (`members`) in its member's name.
    bool holds(const KnownRow& row, const std::string& word, bool members, const std::function<bool(const Type&)>& fits) const {
        for (const Key& k : t_.keys) {
            if (!row.selects(k)) continue;
            if (members && lowered(k.member).find(word) != std::string::npos) return true;
            for (std::size_t i = 0; i < k.names.size() && i < k.params.size(); ++i)
                if (fits(k.params[i]) && lowered(k.names[i]).find(word) != std::string::npos) return true;
        }
        return false;
    }

private:
    static constexpr std::size_t kMember = static_cast<std::size_t>(-1);
    const Tables& t_;
    std::unordered_map<std::string, std::vector<std::pair<const Key*, std::size_t>>> byName_;
};

// The first row of `rows` that gives `name` for `key`, and whose class
// matches `cls` where one is asked for.
const ValueRow* named(const std::vector<ValueRow>& rows, const Key& key, const std::string& name,
                      const std::string* cls = nullptr) {
    for (const ValueRow& r : rows)
        if (contains(r.names, name) && (cls == nullptr || tables::patternMatches(r.cls, *cls)) && r.row.selects(key))
            return &r;
    return nullptr;
}
bool anyWord(const std::vector<ValueRow>& rows, const Key& key, const std::string& lowerName) {
    for (const ValueRow& r : rows)
        if (r.row.selects(key))
            for (const std::string& w : r.names)
                if (lowerName.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

void KnownRow::fail(const std::string& why) const { throw std::runtime_error(where + ": " + why); }

void RowFailures::add(const std::string& what) { text_ += (text_.empty() ? "" : "\n") + what; }

void RowFailures::raise() const {
    if (!text_.empty()) throw std::runtime_error(text_);
}

std::vector<std::string> listOf(const std::string& field) {
    std::vector<std::string> out;
    if (field == "-") return out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = field.find(',', from);
        std::string item = field.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::size_t b = item.find_first_not_of(' '), e = item.find_last_not_of(' ');
        out.push_back(b == std::string::npos ? std::string() : item.substr(b, e - b + 1));
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

std::vector<KnownRow> readKnownRows(const std::string& path, std::size_t minFields, std::size_t maxFields,
                                    const std::string& columns, const std::string& keysPath, const Tables& t,
                                    RowFailures& failures) {
    const std::vector<tables::Key> all = tables::readKeyTable(keysPath);
    std::vector<KnownRow> out;
    for (const tables::TabRow& r : tables::readTabTable({path, path}, minFields, maxFields, columns)) {
        KnownRow row;
        row.where = r.where();
        row.selector = r.fields.front();
        row.fields.assign(r.fields.begin() + 1, r.fields.end() - 1);
        row.every = row.selector == "*";
        const tables::Selector selector(row.selector);
        bool any = row.every && !all.empty();
        if (!row.every)
            for (const tables::Key& k : all)
                if (selector.selects(k)) {
                    any = true;
                    if (t.byText.count(k.text)) row.keys.insert(k.text);
                }
        if (any) out.push_back(std::move(row));
        else failures.add(row.where + ": " + row.selector + " matches no key of " + keysPath);
    }
    return out;
}

std::optional<double> Knowledge::integer(const Key& key, const std::string& name) const {
    const ValueRow* r = named(integers_, key, name);
    return r ? std::optional<double>(r->numbers.front()) : std::nullopt;
}

std::optional<double> Knowledge::real(const Key& key, const std::string& name) const {
    const ValueRow* r = named(reals_, key, name);
    return r ? std::optional<double>(r->numbers.front()) : std::nullopt;
}

std::optional<std::string> Knowledge::text(const Key& key, const std::string& name) const {
    const std::string lower = lowered(name);
    for (const ValueRow& r : paths_)
        if (r.row.selects(key))
            for (const std::string& w : r.names)
                if (lower.find(w) != std::string::npos) return r.text;
    const ValueRow* r = named(texts_, key, name);
    return r ? std::optional<std::string>(r->text) : std::nullopt;
}

std::optional<std::vector<double>> Knowledge::numbers(const Key& key, const std::string& name) const {
    const ValueRow* r = named(numbers_, key, name);
    return r ? std::optional<std::vector<double>>(r->numbers) : std::nullopt;
}

std::optional<std::string> Knowledge::array(const Key& key, const std::string& name, bool ofArrays) const {
    const ValueRow* r = named(ofArrays ? arraysOfArrays_ : arrays_, key, name);
    return r ? std::optional<std::string>(r->text) : std::nullopt;
}

std::optional<std::vector<double>> Knowledge::components(const Key& key, const std::string& cls, const std::string& name) const {
    const ValueRow* r = named(objects_, key, name, &cls);
    if (r == nullptr) r = named(objects_, key, "*", &cls);
    return r ? std::optional<std::vector<double>>(r->numbers) : std::nullopt;
}

bool Knowledge::isMain(const std::string& member) const { return contains(mains_, member); }

const std::vector<int>& Knowledge::framesOf(const std::string& member) const {
    static const std::vector<int> kFirst{0};
    const auto it = std::find(mains_.begin(), mains_.end(), member);
    return it == mains_.end() ? kFirst : frames_[static_cast<std::size_t>(it - mains_.begin())];
}

bool Knowledge::sizesWork(const Key& key, const std::string& lowerName) const { return anyWord(sizes_, key, lowerName); }
bool Knowledge::countsWork(const Key& key, const std::string& lowerName) const { return anyWord(counts_, key, lowerName); }

Knowledge readKnowledge(const std::string& path, const std::string& keysPath, const Tables& t) {
    Knowledge k;
    const Parameters parameters(t);
    const std::function<bool(const Type&)> integerFits = [&](const Type& p) {
        return p.kind == Kind::Integer || p.kind == Kind::Enumeration ||
               (fundamentalVector(t, p) && !realElement(p.name) && p.name != "bool");
    };
    const std::function<bool(const Type&)> realFits = [&](const Type& p) {
        return p.kind == Kind::Floating || (fundamentalVector(t, p) && realElement(p.name));
    };
    const auto textFits = [](const Type& p) {
        return p.kind == Kind::String || (p.kind == Kind::Vector && p.name == "std::string");
    };
    const auto vectorFits = [&](const Type& p) { return fundamentalVector(t, p); };
    const auto arrayFits = [](const Type& p) { return isArray(p); };
    const auto anyType = [](const Type&) { return true; };
    // Each name a row gives once per kind and selector: a second row would
    // never apply.
    std::set<std::string> given;
    auto names = [&](ValueRow& r, const std::string& kind, const std::string& field,
                     const std::function<bool(const Type&)>& fits) {
        r.names = listOf(field);
        for (const std::string& n : r.names) {
            if (!given.insert(kind + "\t" + r.cls + "\t" + r.row.selector + "\t" + n).second) r.row.fail(n + " is given twice");
            if (n == "*") {
                if (kind != "object") r.row.fail("only an object row gives every other name (*)");
            } else if (!parameters.bears(r.row, n, kind == "object", fits)) {
                r.row.fail("no key that " + r.row.selector + " selects has a parameter named " + n + " of a type " + kind +
                           " rows serve");
            }
        }
    };
    auto words = [&](ValueRow& r, const std::string& kind, const std::string& field, bool members,
                     const std::function<bool(const Type&)>& fits) {
        for (const std::string& w : listOf(field)) {
            r.names.push_back(lowered(w));
            if (!parameters.holds(r.row, r.names.back(), members, fits))
                r.row.fail("no key that " + r.row.selector + " selects has " + w + " in a name " + kind + " rows serve");
        }
    };
    auto selectsAny = [&](const ValueRow& r, const std::function<bool(const Key&)>& which, const std::string& what) {
        for (const Key& key : t.keys)
            if (r.row.selects(key) && which(key)) return;
        r.row.fail(r.row.selector + " selects no served " + what);
    };

    static const std::map<std::string, std::pair<std::size_t, const char*>> kShapes = {
        {"integer", {2, "names, value"}}, {"real", {2, "names, value"}},          {"text", {2, "names, text"}},
        {"path", {2, "words, text"}},     {"numbers", {2, "names, values"}},      {"object", {3, "class, names, components"}},
        {"value", {0, ""}},               {"main", {3, "name, prepares or uses, frames"}}, {"setting", {0, ""}},
        {"size", {1, "words"}},           {"count", {1, "words"}},                {"array", {2, "names, array"}},
        {"arrays", {2, "names, array"}}};
    auto take = [&](KnownRow& row) {
        const std::string kind = row.fields.front();
        row.fields.erase(row.fields.begin());
        const auto shape = kShapes.find(kind);
        if (shape == kShapes.end()) row.fail("no kind " + kind);
        if (row.fields.size() != shape->second.first)
            row.fail("a " + kind + " row reads: selector, " + kind + (shape->second.first ? ", " : "") + shape->second.second +
                     ", reason");
        ValueRow r{row, "", {}, {}, ""};
        const std::vector<std::string>& f = row.fields;
        if (kind == "integer" || kind == "real") {
            names(r, kind, f[0], kind == "integer" ? integerFits : realFits);
            r.numbers = {numberOf(row, f[1])};
            (kind == "integer" ? k.integers_ : k.reals_).push_back(std::move(r));
        } else if (kind == "text") {
            names(r, kind, f[0], textFits);
            r.text = f[1];
            k.texts_.push_back(std::move(r));
        } else if (kind == "path") {
            words(r, kind, f[0], false, textFits);
            r.text = f[1];
            k.paths_.push_back(std::move(r));
        } else if (kind == "array" || kind == "arrays") {
            names(r, kind, f[0], arrayFits);
            if (!namesArray(f[1])) row.fail("no array is " + f[1]);
            r.text = f[1];
            (kind == "array" ? k.arrays_ : k.arraysOfArrays_).push_back(std::move(r));
        } else if (kind == "numbers") {
            names(r, kind, f[0], vectorFits);
            r.numbers = numbersOf(row, f[1]);
            k.numbers_.push_back(std::move(r));
        } else if (kind == "object") {
            r.cls = f[0];
            const bool known = std::any_of(t.classes.begin(), t.classes.end(),
                                           [&](const auto& c) { return tables::patternMatches(r.cls, c.first); });
            if (!known) row.fail("no class matches " + r.cls);
            names(r, kind, f[1], [&](const Type& p) { return p.kind == Kind::Object && tables::patternMatches(r.cls, p.name); });
            r.numbers = numbersOf(row, f[2]);
            k.objects_.push_back(std::move(r));
        } else if (kind == "value") {
            selectsAny(r, [](const Key& key) { return key.family == Family::Constructor; }, "constructor");
            for (const Key& key : t.keys)
                if (key.family == Family::Constructor && r.row.selects(key)) k.valueClasses_.insert(key.scope);
        } else if (kind == "main") {
            if (f[1] != "prepares" && f[1] != "uses") row.fail("a main method prepares or uses its object: " + f[1]);
            selectsAny(r, [&](const Key& key) { return key.family == Family::Method && key.member == f[0]; }, "method " + f[0]);
            if (contains(k.mains_, f[0])) row.fail(f[0] + " is given twice");
            std::vector<int> frames;
            for (double frame : numbersOf(row, f[2])) {
                if (frame != static_cast<int>(frame) || frame < 0 || frame >= kFrames) row.fail("no frame " + std::to_string(frame));
                frames.push_back(static_cast<int>(frame));
            }
            if (frames.empty()) row.fail("a main method is called with at least one frame");
            k.mains_.push_back(f[0]);
            k.frames_.push_back(frames);
            if (f[1] == "prepares") k.preparing_.insert(f[0]);
        } else if (kind == "setting") {
            selectsAny(r, [](const Key& key) { return key.family == Family::Method; }, "method");
            k.settings_.push_back(std::move(r));
        } else {
            words(r, kind, f[0], true, anyType);
            (kind == "size" ? k.sizes_ : k.counts_).push_back(std::move(r));
        }
    };
    RowFailures failures;
    for (KnownRow& row : readKnownRows(path, 3, 6, "selector, kind, the kind's fields, reason", keysPath, t, failures)) {
        try {
            take(row);
        } catch (const std::runtime_error& e) {
            failures.add(e.what());
        }
    }
    failures.raise();
    return k;
}

}  // namespace probe::detail
