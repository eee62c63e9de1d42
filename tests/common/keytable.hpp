// The key table the library is built from (registry/keys.txt, QX_KEY_TABLE):
// its keys in table order, read once per process through the tables library
// (tools/tables), their parts, and the class each key is bound under.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tables/KeyGrammar.hpp"
#include "tables/KeyTable.hpp"

namespace keytable {

// Every key of the table, in table order. A table that cannot be read, or
// holds a line that is not a key, fails the running test.
inline const std::vector<std::string>& keys() {
    static const std::vector<std::string>* table = [] {
        auto* out = new std::vector<std::string>;
        try {
            for (const quilix::tables::Key& k : quilix::tables::readKeyTable(QX_KEY_TABLE)) out->push_back(k.text);
        } catch (const std::runtime_error& e) {
            ADD_FAILURE() << e.what();
            out->clear();
        }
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

// `key`, which the running test needs: a table without it fails the test,
// naming the key.
inline const std::string& needed(const std::string& key) {
    EXPECT_TRUE(has(key)) << "the key table has no " << key;
    return key;
}

// The class a key is bound under, its scope in the key grammar; "" for the
// key of a free function ("F/"), which has none. Throws on a text that is not
// a key.
inline std::string scopeOf(const std::string& key) {
    const quilix::tables::KeyParts p = quilix::tables::parseKey(key);
    return p.family == quilix::tables::Family::F ? "" : p.scope;
}

// The parts of every key of the table, in table order.
inline const std::vector<quilix::tables::KeyParts>& parts() {
    static const std::vector<quilix::tables::KeyParts>* table = [] {
        auto* out = new std::vector<quilix::tables::KeyParts>;
        for (const std::string& k : keys()) out->push_back(quilix::tables::parseKey(k));
        return out;
    }();
    return *table;
}

// The keys of the table whose class `inScope` takes, in table order.
inline std::vector<std::string> keysWhere(const std::function<bool(const std::string& scope)>& inScope) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < parts().size(); ++i) {
        const quilix::tables::KeyParts& p = parts()[i];
        if (p.family != quilix::tables::Family::F && inScope(p.scope)) out.push_back(keys()[i]);
    }
    return out;
}
// The keys of the table bound under one of `classes`, in table order.
inline std::vector<std::string> keysOf(const std::set<std::string>& classes) {
    return keysWhere([&](const std::string& scope) { return classes.count(scope) > 0; });
}

}  // namespace keytable
