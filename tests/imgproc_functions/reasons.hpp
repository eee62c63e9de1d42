// The exact reasons of a few cases of a guard test's table, for the suite's
// tables of cases held to the library called directly (common/follows.hpp,
// common/guarded.hpp): the table checks each refusal's word, this its reason.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/boundobjects.hpp"

namespace reasons {

// Each case that `reasons` names by its description is refused with that
// reason (in a child process, so that a missing guard fails the test and not
// the suite); every reason names a case of the table.
template <typename Case>
void expectReasons(const std::vector<Case>& cases, const std::map<std::string, std::string>& reasons) {
    std::size_t named = 0;
    for (const Case& k : cases) {
        const auto reason = reasons.find(k.what);
        if (reason == reasons.end()) continue;
        ++named;
        EXPECT_TRUE(freetest::survivesInChild([&] { return freetest::refusedWith(freetest::call(k.key, k.in), reason->second); }))
            << k.what;
    }
    EXPECT_EQ(named, reasons.size()) << "a reason names no case of the table";
}

}  // namespace reasons
