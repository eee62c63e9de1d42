// The input counts every free-function key accepts, as data
// (common/counts.tsv, QX_FREE_COUNTS): the fewest and the most inputs of
// each key, in key-table order, read once per process.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace inputcounts {

struct KeyCounts {
    std::string key;
    int fewest = 0, most = 0;
};

// Every row of the table. A table that cannot be read fails the running test.
inline const std::vector<KeyCounts>& rows() {
    static const std::vector<KeyCounts>* table = [] {
        auto* out = new std::vector<KeyCounts>;
        std::ifstream in(QX_FREE_COUNTS);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            KeyCounts k;
            std::getline(fields, k.key, '\t');
            fields >> k.fewest >> k.most;
            out->push_back(k);
        }
        return out;
    }();
    EXPECT_FALSE(table->empty()) << QX_FREE_COUNTS << " cannot be read";
    return *table;
}

// The fewest and most inputs of each key.
inline const std::map<std::string, std::pair<int, int>>& byKey() {
    static const auto* counts = [] {
        auto* m = new std::map<std::string, std::pair<int, int>>;
        for (const KeyCounts& k : rows()) (*m)[k.key] = {k.fewest, k.most};
        return m;
    }();
    return *counts;
}

}  // namespace inputcounts
