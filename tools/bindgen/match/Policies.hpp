// The refusal-policy table: per class, key pattern or key, the settings under
// which a passthrough reports and reads the input cases where bindings
// differ (see kx/Policy.hpp for their meaning).
#pragma once

#include <string>
#include <vector>

#include "match/KeyTable.hpp"
#include "match/TabTable.hpp"

namespace bindgen {

// The settings of one passthrough, as the runtime's kx::Policy holds them.
struct PolicySettings {
    std::string nullObject = "NullObject";
    bool tagsByIdentifier = true;
    bool readContainerId = true;
    std::string foreignContainer = "ContainerMismatch";
    bool refreshChecksBufferId = false;
    bool appendReadsAddressFirst = false;
    bool exactInputs = false;
    bool badSizesFailAllocation = false;
    std::string rawBuffer = "ContainerMismatch";
    int keepAlive = 0;  // the input (from 1) whose owner the new handles keep; 0 for none

    bool isDefault() const;
};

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
    // The settings of a key: those of its rows, each overriding the earlier ones.
    PolicySettings settingsOf(const Key& k) const;
};

// Reads the table; every row must select at least one key of `keys`.
PolicyTable readPolicyTable(const TableFile& file, const std::vector<Key>& keys);

}  // namespace bindgen
