// Every free-function key resolves and accepts exactly its input counts:
// counts outside them return without output or report, and each accepted
// count converts its inputs (so inputs that no parameter can read are
// reported once). The counts are data: common/counts.tsv.
#include "common/boundobjects.hpp"
#include "common/counts.hpp"

namespace {
namespace QX_UNIT {

using namespace freetest;

// The class whose destructor key releases a result handle of this key.
std::string resultClass(const std::string& key) {
    const std::size_t hash = key.rfind("#[");
    const std::size_t end = key.rfind(']');
    return key.substr(hash + 2, end - hash - 2);
}

class FreeCounts : public libtest::LibraryTest {};

TEST_F(FreeCounts, EveryKeyAcceptsExactlyItsCounts) {
    const std::vector<inputcounts::KeyCounts>& rows = inputcounts::rows();
    ASSERT_EQ(rows.size(), 392u);
    const HArray unreadable = HArray::numeric<double>({}, {0, 0});
    for (const inputcounts::KeyCounts& k : rows) {
        SCOPED_TRACE(k.key);
        ASSERT_NE(libtest::lib().lookup(k.key.c_str()), nullptr);
        for (int n = k.fewest - 1; n <= k.most + 1; ++n) {
            if (n < 0) continue;
            std::vector<const HArray*> inputs(static_cast<std::size_t>(n), &unreadable);
            const testhost::CallResult r = call(k.key, inputs);
            EXPECT_TRUE(r.inputsReleased);
            if (n < k.fewest || n > k.most) {
                EXPECT_EQ(r.outputCalls + r.errorCalls, 0) << n << " inputs: " << r.errorMessage;
            } else if (n > 0) {
                EXPECT_EQ(r.errorCalls, 1) << n << " inputs";
                EXPECT_EQ(r.outputCalls, 0) << n << " inputs";
            } else {
                // No input to convert: the function runs with its defaults.
                EXPECT_EQ(r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
                for (const HArray& out : r.outputs)
                    if (out.type() == 24 && readHandle(out).sharedPtrAddress != 0) release(resultClass(k.key), out);
            }
        }
    }
}

}  // namespace QX_UNIT
}  // namespace
