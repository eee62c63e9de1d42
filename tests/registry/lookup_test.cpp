// The exported lookup and the key table it is built from.
#include <dlfcn.h>

#include <fstream>
#include <set>
#include <thread>

#include "common/keytable.hpp"
#include "common/libtest.hpp"
#include "tables/KeyTable.hpp"

namespace {
namespace QX_UNIT {

namespace tables = quilix::tables;

using libtest::lib;

// Turns the function pointer into a plain address, which can be kept in a set and compared with
// null.
void* look(const char* key) { return reinterpret_cast<void*>(lib().lookup(key)); }

// The seven family counts add up to the 5358 rows, so a key read into the wrong family disturbs
// two of them. A change to the table means updating the counts, the example rows and the last
// numbers together.
TEST(KeyTable, FamiliesNumbersAndOrder) {
    const auto keys = tables::readKeyTable(QX_KEY_TABLE);
    ASSERT_EQ(keys.size(), 5358u);
    std::map<std::string, int> counts;
    for (const auto& k : keys) counts[tables::familyName(k.family)]++;
    EXPECT_EQ(counts["D"], 430);
    EXPECT_EQ(counts["A"], 1106);
    EXPECT_EQ(counts["MF"], 2079);
    EXPECT_EQ(counts["DMG"], 537);
    EXPECT_EQ(counts["DMS"], 315);
    EXPECT_EQ(counts["V"], 499);
    EXPECT_EQ(counts["F"], 392);
    // Rows (1-based) and the passthroughs they name.
    const std::vector<std::pair<std::size_t, std::string>> examples = {
        {1, "DPassThrough1"},          {871, "MFPassThrough186"},  {875, "DMGPassThrough226"},
        {876, "DMSPassThrough226"},    {1832, "DMGPassThrough292"}, {4305, "FPassThrough212"},
        {5358, "VPassThrough499"},
    };
    // Rows count from 1 and the vector from 0, so row 871 is keys[870].
    for (const auto& [row, name] : examples) EXPECT_EQ(tables::passThroughName(keys[row - 1]), name) << row;
    EXPECT_EQ(keys[0].text, "D/nuImage2D<int>");
    EXPECT_EQ(keys[4304].text.rfind("F/cv::GaussianBlur@", 0), 0u);
    EXPECT_EQ(keys[5357].text, "V/std::string/isSameArray");
    // The last numbers of each family, and write keys that follow their read key.
    std::map<std::string, int> last;
    // Keeps the greatest number seen in each family. DMS has 315 keys but ends at 537, because a
    // write key takes the number of its read key instead of counting on its own: rows 875 and 876
    // are both number 226.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        last[tables::familyName(keys[i].family)] = std::max(last[tables::familyName(keys[i].family)], keys[i].number);
        if (keys[i].family == tables::Family::DMS) {
            // Must come before the two checks below, since i - 1 would wrap around for a write key
            // in the first row.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(keys[i - 1].family, tables::Family::DMG);
            EXPECT_EQ(keys[i - 1].number, keys[i].number);
        }
    }
    EXPECT_EQ(last["A"], 1106);
    EXPECT_EQ(last["MF"], 2079);
    EXPECT_EQ(last["DMS"], 537);
    std::set<std::string> unique;
    // The insertion reports false for a text already in the set, which names the duplicate key.
    for (const auto& k : keys) EXPECT_TRUE(unique.insert(k.text).second) << k.text;
}

TEST(Lookup, BoundKeysResolveToDistinctStableAddresses) {
    std::set<void*> seen;
    std::size_t bound = 0;
    for (const std::string& k : keytable::keys()) {
        void* p = look(k.c_str());
        // A key without a function answers null and is skipped, so the nulls do not count as a
        // shared address.
        if (!p) continue;
        ++bound;
        EXPECT_TRUE(seen.insert(p).second) << "shared address: " << k;
        // A second lookup of the same key must give the same address.
        EXPECT_EQ(look(k.c_str()), p);
    }
    // A floor, so that a lookup answering null to everything cannot pass the loop above unnoticed.
    EXPECT_GE(bound, 110u);
    // Three element types with ten operations each: 30 keys that must be bound, whatever the count
    // above says.
    for (const char* t : {"bool", "std::string", "unsigned long"})
        for (const char* op : {"createBySize", "delete", "createByData", "convert", "append", "removeLast",
                                      "getElem", "setElem", "updateQDA", "isSameArray"})
            EXPECT_NE(look((std::string("V/") + t + "/" + op).c_str()), nullptr) << t << "/" << op;
}

TEST(Lookup, OnlyExactKeysMatch) {
    const char* first = "D/nuImage2D<int>";
    const char* last = "V/std::string/isSameArray";
    // The real keys must resolve first, otherwise a null for their near misses would prove
    // nothing.
    ASSERT_NE(look(first), nullptr);
    ASSERT_NE(look(last), nullptr);
    ASSERT_NE(look("D/cv::Mat"), nullptr);
    for (const char* k : {"D/cv::Ma", "D/cv::Mat ", "D/cv::mat", "D/nuImage2D<int", "D/nuImage2D<int >"})
        EXPECT_EQ(look(k), nullptr) << k;
    // A key far longer than the others. The failure message below prints only the first 40
    // characters of a key.
    const std::string longKey(100000, 'V');
    for (const std::string& k : {std::string(""), std::string("V/std::string/isSameArra"), std::string(last) + " ",
                                 std::string(" ") + last, std::string("v/std::string/isSameArray"),
                                 std::string("V/std::String/isSameArray"), std::string("V/std::string/isSameArray/"),
                                 std::string("V/double"), std::string("V/"), longKey, std::string("D/nuImage2D<int> ")})
        EXPECT_EQ(look(k.c_str()), nullptr) << k.substr(0, 40);
    EXPECT_EQ(look(nullptr), nullptr);
    EXPECT_NE(look("V/double/getElem"), look("V/double/setElem"));
    // The lookup still answers after the odd keys.
    EXPECT_NE(look(last), nullptr);
}

TEST(Lookup, ConcurrentFirstCallsAgree) {
    // A fresh load of the library, so these are its first lookups.
    void* h = dlopen(libtest::libraryPath(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    auto fn = reinterpret_cast<void* (*)(const char*)>(dlsym(h, "cppGetPassThrough"));
    ASSERT_NE(fn, nullptr);
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the vector does not move while they run. Each thread
    // writes only its own slot, and so no lock is needed.
    std::vector<void*> answers(16);
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = fn("V/double/convert"); });
    // All threads must have ended before the answers are read and before the library is closed.
    for (auto& t : threads) t.join();
    for (void* a : answers) EXPECT_EQ(a, answers[0]);
    EXPECT_NE(answers[0], nullptr);
    dlclose(h);
}

// Looks up names with dlsym, which finds exported symbols only: the C entry point must be there,
// and the mangled C++ name must not.
TEST(Lookup, TheLibraryExportsOnlyTheLookup) {
    void* h = dlopen(libtest::libraryPath(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(dlsym(h, "cppGetPassThrough"), nullptr);
    EXPECT_EQ(dlsym(h, "_ZN4qxpt15VPassThrough410EPvPFvS0_iPPN6quilix4data4impl9ArrayImplEEiS6_PFvS0_PKcSA_E"), nullptr);
    dlclose(h);
}

}  // namespace QX_UNIT
}  // namespace
