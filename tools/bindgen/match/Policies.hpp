// The refusal-policy table: per class, key pattern or key, the settings under
// which a passthrough reports and reads the input cases where bindings
// differ. A passthrough's settings are the runtime's own kx::Policy, whose
// defaults are the only defaults; the settings a row may name are one list
// (policySettings), which the reader, the emitter and the check for the
// default policy all read.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kx/Policy.hpp"
#include "match/Tables.hpp"

namespace bindgen {

// A setting a row may name: its name in the table, the kx::Policy field it
// sets (as a generated policy constant names it), and the words it accepts.
struct PolicySetting {
    std::string_view name;
    std::string_view field;
    std::vector<std::string_view> words;
    // Gives the field the value of words[word].
    std::function<void(kx::Policy&, std::size_t word)> set;
    // Whether two policies hold the same value in the field.
    std::function<bool(const kx::Policy&, const kx::Policy&)> same;
    // The field's value in a policy as C++ writes it.
    std::function<std::string(const kx::Policy&)> spelled;
};

// Every setting, in the order of kx::Policy's fields (the order in which a
// designated initializer names them). A new setting is one entry here and
// its field in kx/Policy.hpp.
const std::vector<PolicySetting>& policySettings();

inline bool isDefault(const kx::Policy& p) { return p == kx::kDefaultPolicy; }

struct PolicyRow {
    Selector selector;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string where;  // file and line
};

struct PolicyTable {
    std::vector<PolicyRow> rows;  // file order

    // The rows of a key in the order they apply: its class's rows, then the
    // patterns that match it, then its own rows, each in file order.
    std::vector<const PolicyRow*> rowsOf(const Key& k) const;
    // The policy of a key: the default with the settings of its rows, each
    // overriding the earlier ones.
    kx::Policy settingsOf(const Key& k) const;
};

// Reads the table; every row must select at least one key of `keys`.
PolicyTable readPolicyTable(const TableFile& file, const std::vector<Key>& keys);

// Throws, naming the row and the keys of `bound` it selects, where a row that
// gives `untouched` a nonzero value selects by a class or a key pattern. Such
// a row names one key: a key bound later under a wider selector would be
// served unchecked once what its object kept went, so it stays a use,
// checked, until a row names it.
void checkUntouchedRows(const PolicyTable& t, const std::vector<const Key*>& bound);

}  // namespace bindgen
