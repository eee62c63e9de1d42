#include "match/Policies.hpp"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace bindgen {
namespace {

using kx::Report;

// A field's value as a generated policy constant writes it.
std::string spelledValue(bool v) { return v ? "true" : "false"; }
std::string spelledValue(std::uint8_t v) { return std::to_string(v); }
std::string spelledValue(std::uint16_t v) { return std::to_string(v) + "u"; }
std::string spelledValue(kx::Kept v) {
    switch (v) {
        case kx::Kept::Adds: return "kx::Kept::Adds";
        case kx::Kept::Replaces: return "kx::Kept::Replaces";
        case kx::Kept::Forgets: return "kx::Kept::Forgets";
    }
    throw std::logic_error("a kept mode without a name");
}
std::string spelledValue(Report v) {
    switch (v) {
        case Report::NullObject: return "kx::Report::NullObject";
        case Report::ContainerMismatch: return "kx::Report::ContainerMismatch";
        case Report::AccessViolation: return "kx::Report::AccessViolation";
    }
    throw std::logic_error("a report without a name");
}

// The setting `name` of the field `member` (spelled `field`), with the words
// it accepts and the value each gives the field.
template <class T>
PolicySetting setting(std::string_view name, std::string_view field, T kx::Policy::*member,
                      std::vector<std::pair<std::string_view, T>> words) {
    PolicySetting s{name, field, {}, {}, {}, {}};
    std::vector<T> values;
    for (const auto& [word, value] : words) {
        s.words.push_back(word);
        values.push_back(value);
    }
    s.set = [member, values](kx::Policy& p, std::size_t word) { p.*member = values.at(word); };
    s.same = [member](const kx::Policy& a, const kx::Policy& b) { return a.*member == b.*member; };
    s.spelled = [member](const kx::Policy& p) { return spelledValue(p.*member); };
    return s;
}

// The input numbers a setting may name: 0 (none) to 9.
std::vector<std::pair<std::string_view, std::uint8_t>> inputNumbers() {
    static constexpr std::string_view kDigits = "0123456789";
    std::vector<std::pair<std::string_view, std::uint8_t>> out;
    for (std::uint8_t i = 0; i < kDigits.size(); ++i) out.emplace_back(kDigits.substr(i, 1), i);
    return out;
}

// The sets of inputs a setting may name: none ("0"), or input numbers from
// 1 to 9 in increasing order joined by '+' ("2", "1+3+5"), each as the mask
// with bit n for input n.
std::vector<std::pair<std::string_view, std::uint16_t>> inputSets() {
    static const std::vector<std::string> kWords = [] {
        std::vector<std::string> words{"0"};
        for (unsigned mask = 1; mask < (1u << 9); ++mask) {
            std::string w;
            for (unsigned n = 1; n <= 9; ++n)
                if (mask & (1u << (n - 1))) w += (w.empty() ? "" : "+") + std::to_string(n);
            words.push_back(w);
        }
        return words;
    }();
    std::vector<std::pair<std::string_view, std::uint16_t>> out;
    out.emplace_back(kWords[0], std::uint16_t{0});
    for (unsigned mask = 1; mask < (1u << 9); ++mask) out.emplace_back(kWords[mask], static_cast<std::uint16_t>(mask << 1));
    return out;
}

// A field of kx::Policy by its name and its member, spelled once.
#define QX_POLICY_FIELD(f) #f, &kx::Policy::f

// One entry a setting, in the order of kx::Policy's fields.
const std::vector<PolicySetting> kSettings = {
    setting("null", QX_POLICY_FIELD(nullObject),
            {{"NullObject", Report::NullObject}, {"AccessViolation", Report::AccessViolation}}),
    setting("tags", QX_POLICY_FIELD(tagsByIdentifier), {{"by-id", true}, {"needed", false}}),
    setting("classID", QX_POLICY_FIELD(readContainerId), {{"read", true}, {"ignore", false}}),
    setting("foreign", QX_POLICY_FIELD(foreignContainer),
            {{"ContainerMismatch", Report::ContainerMismatch}, {"AccessViolation", Report::AccessViolation}}),
    setting("refresh", QX_POLICY_FIELD(refreshChecksBufferId), {{"check-id", true}, {"type-only", false}}),
    setting("append", QX_POLICY_FIELD(appendReadsAddressFirst), {{"address-first", true}, {"count-first", false}}),
    setting("inputs", QX_POLICY_FIELD(exactInputs), {{"exact", true}, {"at-least", false}}),
    setting("sizes", QX_POLICY_FIELD(badSizesFailAllocation), {{"alloc-failure", true}, {"refuse", false}}),
    setting("buffer", QX_POLICY_FIELD(rawBuffer),
            {{"ContainerMismatch", Report::ContainerMismatch}, {"NullObject", Report::NullObject}}),
    setting("refersTo", QX_POLICY_FIELD(refersTo), inputNumbers()),
    setting("untouched", QX_POLICY_FIELD(untouched), inputNumbers()),
    setting("unwritten", QX_POLICY_FIELD(unwritten), inputSets()),
    setting("keeps", QX_POLICY_FIELD(keeps), inputSets()),
    setting("keptBy", QX_POLICY_FIELD(keptByResult), {{"result", true}, {"object", false}}),
    setting("kept", QX_POLICY_FIELD(kept),
            {{"adds", kx::Kept::Adds}, {"replaces", kx::Kept::Replaces}, {"forgets", kx::Kept::Forgets}}),
    setting("targets", QX_POLICY_FIELD(fillsTargets), {{"filled", true}, {"copied", false}}),
};

#undef QX_POLICY_FIELD

// A setting as the table's header describes it: "name=word|word".
std::string described(const PolicySetting& s) {
    std::string out = std::string(s.name) + "=";
    for (std::size_t i = 0; i < s.words.size(); ++i) out += (i ? "|" : "") + std::string(s.words[i]);
    return out;
}

void apply(kx::Policy& p, const PolicyRow& r) {
    const std::vector<PolicySetting>& all = kSettings;
    for (const auto& [name, value] : r.settings) {
        const std::string bad = r.where + ": bad setting " + name + "=" + value;
        const auto s = std::find_if(all.begin(), all.end(), [&](const PolicySetting& x) { return x.name == name; });
        if (s == all.end()) {
            std::string names;
            for (const PolicySetting& x : all) names += (names.empty() ? "" : ", ") + std::string(x.name);
            throw std::runtime_error(bad + " (the settings are " + names + ")");
        }
        const auto w = std::find(s->words.begin(), s->words.end(), value);
        if (w == s->words.end()) throw std::runtime_error(bad + " (" + described(*s) + ")");
        s->set(p, static_cast<std::size_t>(w - s->words.begin()));
    }
}

}  // namespace

const std::vector<PolicySetting>& policySettings() { return kSettings; }

std::vector<const PolicyRow*> PolicyTable::rowsOf(const Key& k) const {
    std::vector<const PolicyRow*> out;
    for (const PolicyRow& r : rows)
        if (r.selector.selects(k)) out.push_back(&r);
    std::stable_sort(out.begin(), out.end(),
                     [](const PolicyRow* a, const PolicyRow* b) { return a->selector.kind() < b->selector.kind(); });
    return out;
}

kx::Policy PolicyTable::settingsOf(const Key& k) const {
    kx::Policy p;
    for (const PolicyRow* r : rowsOf(k)) apply(p, *r);
    return p;
}

PolicyTable readPolicyTable(const TableFile& file, const std::vector<Key>& keys) {
    PolicyTable t;
    for (const TabRow& row : readTabTable(file, 3, 3, "selector, settings and why")) {
        PolicyRow r{Selector(row.fields[0]), {}, row.where()};
        std::stringstream settings(row.fields[1]);
        for (std::string item; std::getline(settings, item, ',');) {
            const auto eq = item.find('=');
            if (eq == std::string::npos) throw std::runtime_error(r.where + ": setting without '='");
            r.settings.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        }
        kx::Policy check;
        apply(check, r);  // rejects unknown settings and values
        if (std::none_of(keys.begin(), keys.end(), [&](const Key& k) { return r.selector.selects(k); }))
            throw std::runtime_error(r.where + ": selects no key: " + row.fields[0]);
        t.rows.push_back(std::move(r));
    }
    return t;
}

void checkUntouchedRows(const PolicyTable& t, const std::vector<const Key*>& bound) {
    for (const PolicyRow& r : t.rows) {
        if (r.selector.kind() == Selector::Kind::Key) continue;
        kx::Policy p;
        apply(p, r);
        if (p.untouched == 0) continue;
        std::string covered;
        for (const Key* k : bound)
            if (r.selector.selects(*k)) covered += (covered.empty() ? "" : ", ") + k->text;
        const char* by = r.selector.kind() == Selector::Kind::Class ? "a class" : "a pattern";
        throw std::runtime_error(r.where + ": untouched=" + std::to_string(p.untouched) + " selected by " + by + ": " +
                                 r.selector.text() + " (a row with untouched names one key; this one covers " +
                                 (covered.empty() ? "no bound key" : "the bound keys " + covered) + ")");
    }
}

}  // namespace bindgen
