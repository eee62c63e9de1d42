#include "match/Policies.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "match/KeyParse.hpp"

namespace bindgen {
namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    const auto e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Class rows apply to the keys whose scope is the class; free functions
// have none.
std::string classOf(const Key& k) { return k.family == Family::F ? std::string() : parseKey(k).scope; }

bool selects(const PolicyRow& r, const Key& k) {
    switch (r.kind) {
        case PolicyRow::Kind::Class:
            return classOf(k) == r.selector;
        case PolicyRow::Kind::Prefix:
            return k.text.compare(0, r.selector.size(), r.selector) == 0;
        case PolicyRow::Kind::Key:
            return k.text == r.selector;
    }
    return false;
}

void apply(PolicySettings& s, const PolicyRow& r) {
    for (const auto& [name, value] : r.settings) {
        auto fail = [&] {
            throw std::runtime_error("policy table line " + std::to_string(r.line) + ": bad setting " + name + "=" + value);
        };
        auto flag = [&](const char* yes, const char* no) {
            if (value == yes) return true;
            if (value != no) fail();
            return false;
        };
        // A setting that names one of two report words, kept as written.
        auto word = [&](const char* a, const char* b) {
            if (value != a && value != b) fail();
            return value;
        };
        if (name == "null") {
            s.nullObject = word("NullObject", "AccessViolation");
        } else if (name == "tags") {
            s.tagsByIdentifier = flag("by-id", "needed");
        } else if (name == "classID") {
            s.readContainerId = flag("read", "ignore");
        } else if (name == "foreign") {
            s.foreignContainer = word("ContainerMismatch", "AccessViolation");
        } else if (name == "refresh") {
            s.refreshChecksBufferId = flag("check-id", "type-only");
        } else if (name == "append") {
            s.appendReadsAddressFirst = flag("address-first", "count-first");
        } else if (name == "inputs") {
            s.exactInputs = flag("exact", "at-least");
        } else if (name == "buffer") {
            s.rawBuffer = word("ContainerMismatch", "NullObject");
        } else if (name == "sizes") {
            s.badSizesFailAllocation = flag("alloc-failure", "refuse");
        } else {
            fail();
        }
    }
}

}  // namespace

bool PolicySettings::isDefault() const {
    const PolicySettings d;
    return nullObject == d.nullObject && tagsByIdentifier == d.tagsByIdentifier && readContainerId == d.readContainerId &&
           foreignContainer == d.foreignContainer && refreshChecksBufferId == d.refreshChecksBufferId &&
           appendReadsAddressFirst == d.appendReadsAddressFirst && exactInputs == d.exactInputs &&
           badSizesFailAllocation == d.badSizesFailAllocation && rawBuffer == d.rawBuffer;
}

PolicySettings PolicyTable::settingsOf(const Key& k) const {
    PolicySettings s;
    for (auto kind : {PolicyRow::Kind::Class, PolicyRow::Kind::Prefix, PolicyRow::Kind::Key})
        for (const PolicyRow& r : rows)
            if (r.kind == kind && selects(r, k)) apply(s, r);
    return s;
}

PolicyTable readPolicyTable(const std::string& path, const std::vector<Key>& keys) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read policy table " + path);
    PolicyTable t;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (trim(line).empty() || trim(line)[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) f.push_back(trim(x));
        if (f.size() != 3 || f[0].empty() || f[1].empty() || f[2].empty())
            throw std::runtime_error(path + ":" + std::to_string(number) + ": expected selector, settings and why");
        PolicyRow r;
        r.line = number;
        r.selector = f[0];
        if (r.selector.back() == '*') {
            r.kind = PolicyRow::Kind::Prefix;
            r.selector.pop_back();
        } else {
            r.kind = r.selector.find('/') == std::string::npos ? PolicyRow::Kind::Class : PolicyRow::Kind::Key;
        }
        std::stringstream settings(f[1]);
        for (std::string item; std::getline(settings, item, ',');) {
            item = trim(item);
            const auto eq = item.find('=');
            if (eq == std::string::npos) throw std::runtime_error(path + ":" + std::to_string(number) + ": setting without '='");
            r.settings.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        }
        PolicySettings check;
        apply(check, r);  // rejects unknown settings and values
        bool any = false;
        for (const Key& k : keys)
            if (selects(r, k)) {
                any = true;
                break;
            }
        if (!any) throw std::runtime_error(path + ":" + std::to_string(number) + ": selects no key: " + f[0]);
        t.rows.push_back(std::move(r));
    }
    return t;
}

std::string emitPolicy(const PolicySettings& s) {
    if (s.isDefault()) return "";
    const PolicySettings d;
    std::vector<std::string> fields;
    if (s.nullObject != d.nullObject) fields.push_back(".nullObject = kx::Report::" + s.nullObject);
    if (s.tagsByIdentifier != d.tagsByIdentifier)
        fields.push_back(std::string(".tagsByIdentifier = ") + (s.tagsByIdentifier ? "true" : "false"));
    if (s.readContainerId != d.readContainerId) fields.push_back(std::string(".readContainerId = ") + (s.readContainerId ? "true" : "false"));
    if (s.foreignContainer != d.foreignContainer) fields.push_back(".foreignContainer = kx::Report::" + s.foreignContainer);
    if (s.refreshChecksBufferId != d.refreshChecksBufferId)
        fields.push_back(std::string(".refreshChecksBufferId = ") + (s.refreshChecksBufferId ? "true" : "false"));
    if (s.appendReadsAddressFirst != d.appendReadsAddressFirst)
        fields.push_back(std::string(".appendReadsAddressFirst = ") + (s.appendReadsAddressFirst ? "true" : "false"));
    if (s.exactInputs != d.exactInputs) fields.push_back(std::string(".exactInputs = ") + (s.exactInputs ? "true" : "false"));
    if (s.badSizesFailAllocation != d.badSizesFailAllocation)
        fields.push_back(std::string(".badSizesFailAllocation = ") + (s.badSizesFailAllocation ? "true" : "false"));
    if (s.rawBuffer != d.rawBuffer) fields.push_back(".rawBuffer = kx::Report::" + s.rawBuffer);
    std::string out = "    static constexpr kx::Policy kPolicy{";
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ", " : "") + fields[i];
    return out + "};\n";
}

}  // namespace bindgen
