// Whether the library serves keys of the table: one key, or every key of a
// set of classes (common/keytable.hpp says which class a key is bound under).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "common/keytable.hpp"
#include "common/libtest.hpp"

namespace served {

// Whether the library has a passthrough for `key`.
inline bool isServed(const std::string& key) { return libtest::lib().lookup(key.c_str()) != nullptr; }

// How many keys of the table a set of classes has, and those of them the
// library does not serve, in table order.
struct Coverage {
    std::size_t keys = 0;
    std::vector<std::string> missing;
    // The missing keys, one a line, for a failure message.
    std::string list() const {
        std::string out;
        for (const std::string& k : missing) out += "\n  " + k;
        return out;
    }
};
inline Coverage coverageWhere(const std::function<bool(const std::string& scope)>& inScope) {
    Coverage c;
    for (const std::string& k : keytable::keysWhere(inScope)) {
        ++c.keys;
        if (!isServed(k)) c.missing.push_back(k);
    }
    return c;
}
inline Coverage coverage(const std::set<std::string>& classes) {
    return coverageWhere([&](const std::string& scope) { return classes.count(scope) > 0; });
}

// `classes` and, for each class of `held`, its shared pointer cv::Ptr<C>
// and its adaptor BasePtr<C> with it.
inline std::set<std::string> withPointers(std::set<std::string> classes, std::initializer_list<const char*> held) {
    for (const std::string c : held) {
        classes.insert(c);
        classes.insert("cv::Ptr<" + c + ">");
        classes.insert("BasePtr<" + c + ">");
    }
    return classes;
}

// Expects every key of the table bound under one of `classes` to be served;
// answers how many keys that is.
inline std::size_t expectServed(const std::set<std::string>& classes) {
    const Coverage c = coverage(classes);
    EXPECT_TRUE(c.missing.empty()) << c.missing.size() << " keys without a passthrough:" << c.list();
    return c.keys;
}

}  // namespace served

// Skips the test while a key of another subsystem that it builds its inputs
// with is not bound yet.
#define REQUIRE_KEYS(...)                       \
    for (const char* needed_ : {__VA_ARGS__}) \
        if (!::served::isServed(needed_)) GTEST_SKIP() << "needs " << needed_
