// The refusal-policy table: per class, key prefix or key, the settings under
// which a passthrough reports and reads the input cases where bindings
// differ (see kx/Policy.hpp for their meaning).
#pragma once

#include <string>
#include <vector>

#include "match/KeyTable.hpp"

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

    bool isDefault() const;
};

struct PolicyRow {
    enum class Kind { Class, Prefix, Key } kind;
    std::string selector;  // class name, key prefix (without the '*') or key
    std::vector<std::pair<std::string, std::string>> settings;
    int line = 0;
};

struct PolicyTable {
    std::vector<PolicyRow> rows;  // file order

    // The settings of a key: its class's rows, then the prefix rows that
    // match it, then its own rows, each overriding the earlier ones.
    PolicySettings settingsOf(const Key& k) const;
};

// Reads the table; every row must select at least one key of `keys`.
PolicyTable readPolicyTable(const std::string& path, const std::vector<Key>& keys);

// The C++ definition of a passthrough's policy constant `kPolicy`, or "" for
// the default policy.
std::string emitPolicy(const PolicySettings& s);

}  // namespace bindgen
