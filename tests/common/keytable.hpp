// The key table the library is built from (registry/keys.txt, QX_KEY_TABLE):
// its keys in table order, read once per process, and the class each key is
// bound under.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace keytable {

// Every key of the table, in table order. A table that cannot be read fails
// the running test.
inline const std::vector<std::string>& keys() {
    static const std::vector<std::string>* table = [] {
        auto* out = new std::vector<std::string>;
        std::ifstream in(QX_KEY_TABLE);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out->push_back(line);
        return out;
    }();
    EXPECT_FALSE(table->empty()) << QX_KEY_TABLE << " cannot be read";
    return *table;
}

// Whether the table holds `key`.
inline bool has(const std::string& key) {
    static const std::set<std::string>* all = new std::set<std::string>(keys().begin(), keys().end());
    return all->count(key) > 0;
}

// The class a key is bound under: what follows its family ("A/", "D/",
// "V/", "MF/", "MF/static/", "DM/?get/", "DM/?set/", "DM/static/?get/") up
// to the first '/', '@' or '#' outside template brackets; "" for the key of
// a free function ("F/").
inline std::string scopeOf(const std::string& key) {
    for (const char* family : {"MF/static/", "DM/static/?get/", "DM/?get/", "DM/?set/", "MF/", "D/", "A/", "V/"}) {
        const std::string f = family;
        if (key.compare(0, f.size(), f) != 0) continue;
        int depth = 0;
        std::size_t end = f.size();
        for (; end < key.size(); ++end) {
            const char c = key[end];
            if (c == '<') ++depth;
            if (c == '>') --depth;
            if (depth == 0 && (c == '/' || c == '@' || c == '#')) break;
        }
        return key.substr(f.size(), end - f.size());
    }
    return "";
}

// The keys of the table whose class `inScope` takes, in table order.
inline std::vector<std::string> keysWhere(const std::function<bool(const std::string& scope)>& inScope) {
    std::vector<std::string> out;
    for (const std::string& k : keys()) {
        const std::string scope = scopeOf(k);
        if (!scope.empty() && inScope(scope)) out.push_back(k);
    }
    return out;
}
// The keys of the table bound under one of `classes`, in table order.
inline std::vector<std::string> keysOf(const std::set<std::string>& classes) {
    return keysWhere([&](const std::string& scope) { return classes.count(scope) > 0; });
}

}  // namespace keytable
