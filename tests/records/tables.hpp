// The class and key tables as the library is built from them, read at run
// time: the class identifiers the tests use come from here (the rows
// themselves from common/classrows.hpp).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/classrows.hpp"
#include "common/keytable.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "tables/ClassTable.hpp"
#include "tables/KeyGrammar.hpp"

namespace records {

using libtest::call;
using libtest::one;
using testhost::HandleFields;
using testhost::HArray;
using testhost::readHandle;

inline bool derives(std::uint32_t derived, std::uint32_t base) {
    const ClassRow* b = rowOf(base);
    for (std::uint32_t d : b->derived)
        if (d == derived) return true;
    return false;
}

// A no-argument method key of `cls` that only reads the object and answers a
// number or a text (a getter, a test), else the read of one of its data
// members, or "" where the class has neither.
inline std::string probeKeyOf(const std::string& cls) {
    static const std::vector<std::string> results = {"[int]", "[bool]", "[double]", "[float]", "[unsigned long]",
                                                      "[std::string]"};
    const std::string prefix = "MF/" + cls + "/";
    for (std::size_t i = 0; i < keytable::keys().size(); ++i) {
        const std::string& k = keytable::keys()[i];
        const quilix::tables::KeyParts& p = keytable::parts()[i];
        if (p.family != quilix::tables::Family::MF || p.isStatic || p.scope != cls || p.hasParams || !p.hasResult) continue;
        const std::string& name = p.member;
        const std::string result = p.result.text();
        bool simple = false;
        for (const std::string& r : results) simple = simple || result == r;
        std::string setter = prefix + "set" + name + "@";
        setter[prefix.size() + 3] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        bool settable = false;  // a setting the class also writes
        for (const std::string& w : keytable::keys()) settable = settable || w.rfind(setter, 0) == 0;
        const bool reads = name.rfind("get", 0) == 0 || name.rfind("is", 0) == 0 || name == "empty" ||
                           name == "descriptorsCount" || name == "descriptorSize" || name == "total" || settable;
        if (simple && reads) return k;
    }
    for (const std::string& k : keytable::keys())  // else the read of a data member
        if (k.rfind("DM/?get/" + cls + "/", 0) == 0) return k;
    return "";
}

// The refusal of a handle that names no live object its parameter takes,
// whose reason begins by naming the input: `named` ("input 0 (cv::Feature2D)").
inline void expectUnknownHandle(const testhost::CallResult& r, const std::string& named) {
    libtest::expectError(r, "kxCppInterfaceException", "UnknownHandle");
    const std::string start = "UnknownHandle: " + named;
    EXPECT_EQ(r.errorMessage.compare(0, start.size(), start), 0) << r.errorMessage;
}

// What a call answered, as text: the error report, or each output's type and
// values; two calls on the same object compare equal by it.
inline std::string answer(const testhost::CallResult& r) {
    if (!r.ok()) return "error " + r.errorId + ": " + r.errorMessage;
    std::ostringstream o;
    for (const HArray& a : r.outputs) {
        o << "type " << a.type() << ":";
        switch (a.type()) {
            case 5: o << a.string(); break;
            case 11: for (long long v : a.values<long long>()) o << ' ' << v; break;
            case 3: for (double v : a.values<double>()) o << ' ' << v; break;
            case 0: for (bool v : a.values<bool>()) o << ' ' << v; break;
            default: o << " (" << a.numel() << " elements)";
        }
        o << ';';
    }
    return o.str();
}

}  // namespace records
