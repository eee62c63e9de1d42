#include "match/Policies.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace bindgen {
namespace {

void apply(PolicySettings& s, const PolicyRow& r) {
    for (const auto& [name, value] : r.settings) {
        auto fail = [&] {
            throw std::runtime_error(r.where + ": bad setting " + name + "=" + value);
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
        } else if (name == "keepAlive") {
            if (value.size() != 1 || value[0] < '0' || value[0] > '9') fail();
            s.keepAlive = value[0] - '0';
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
           badSizesFailAllocation == d.badSizesFailAllocation && rawBuffer == d.rawBuffer && keepAlive == d.keepAlive;
}

std::vector<const PolicyRow*> PolicyTable::rowsOf(const Key& k) const {
    std::vector<const PolicyRow*> out;
    for (const PolicyRow& r : rows)
        if (r.selector.selects(k)) out.push_back(&r);
    std::stable_sort(out.begin(), out.end(),
                     [](const PolicyRow* a, const PolicyRow* b) { return a->selector.kind() < b->selector.kind(); });
    return out;
}

PolicySettings PolicyTable::settingsOf(const Key& k) const {
    PolicySettings s;
    for (const PolicyRow* r : rowsOf(k)) apply(s, *r);
    return s;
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
        PolicySettings check;
        apply(check, r);  // rejects unknown settings and values
        if (std::none_of(keys.begin(), keys.end(), [&](const Key& k) { return r.selector.selects(k); }))
            throw std::runtime_error(r.where + ": selects no key: " + row.fields[0]);
        t.rows.push_back(std::move(r));
    }
    return t;
}

}  // namespace bindgen
