// Tables of refusals held to their text exactly: a guard family's few cases,
// each a key, its inputs and the whole report, "word: reason", with the
// case's own values.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <source_location>
#include <string>
#include <vector>

#include "common/checks.hpp"
#include "common/libtest.hpp"

namespace reasontable {

struct Case {
    std::string key;
    std::vector<const testhost::HArray*> in;
    std::string message;  // "word: reason", exactly
};

// Each case's key on its inputs is refused with exactly its message; a
// failure names the table's place and the case's row.
inline void expectExactly(const std::vector<Case>& cases, std::source_location table = std::source_location::current()) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const testing::ScopedTrace trace(table.file_name(), static_cast<int>(table.line()),
                                         testing::Message() << "row " << i << ": " << c.key);
        const testhost::CallResult r = libtest::call(c.key, c.in);
        checks::expectRefused(r, c.message);
        EXPECT_EQ(r.errorMessage, c.message);
    }
}

}  // namespace reasontable
