// Host operations are resolved on first use, cached, and reported by release
// when missing; optional operations fall back silently.
#include "hostarray/fixture.hpp"

namespace {
namespace QX_UNIT {

using qd::detail::FunctionType;

TEST(ReleaseLabels, EveryOperationNumberFindsItsRelease) {
    // The ranges are inclusive and follow one another without a gap, so a new host operation has
    // to shift a boundary here together with the one in releaseLabel.
    const struct {
        int first, last;
        const char* label;
    } table[] = {
        {0, 108, "array library 1.0"}, {109, 109, "array library 1.1"}, {110, 117, "array library 1.2"},
        {118, 122, "array library 1.3"}, {123, 123, "array library 1.4"}, {124, 1000, "FUTURE"},
    };
    // Checks both ends and the middle of each range, where an off-by-one at a boundary would show:
    // 118, 120 and 122 for the fourth row. For a range of one number, such as 109, the three are
    // the same.
    for (const auto& row : table)
        for (int op : {row.first, (row.first + row.last) / 2, row.last})
            EXPECT_EQ(qd::detail::releaseLabel(static_cast<FunctionType>(op)), row.label) << op;
}

class Resolution : public HostArrayTest {};

TEST_F(Resolution, MissingMandatoryOperationIsReportedAndRetried) {
    // Resolved operations stay cached for the whole process, so an earlier test that used
    // operation 53 would hide its absence; hence the fresh process. The array is made before 53 is
    // withdrawn. The two failing calls each look it up, the first successful one makes the third
    // lookup, and the fourth call uses the cache.
    IN_FRESH_PROCESS({
        qdaTestReset();
        qd::Array a = hostScalar(1.5);
        qdaTestSetAbsent(53, 1);
        EXPECT_HOST_ERROR(a.getType(), 22, "This feature requires array library 1.0");
        EXPECT_HOST_ERROR(a.getType(), 22, "This feature requires array library 1.0");
        EXPECT_EQ(qdaTestLookups(53), 2u);  // asked again each time
        qdaTestSetAbsent(53, 0);
        EXPECT_EQ(a.getType(), qd::ArrayType::DOUBLE);
        EXPECT_EQ(a.getType(), qd::ArrayType::DOUBLE);
        EXPECT_EQ(qdaTestLookups(53), 3u);  // cached once found
    });
}

TEST_F(Resolution, ResolvedOperationIsCachedForTheProcess) {
    qd::Array a = hostScalar(2.0);
    (void)a.getType();
    // Read after the first call, which has resolved the operation by then, so the five further
    // calls must leave the number as it is.
    const size_t lookups = qdaTestLookups(53);
    for (int i = 0; i < 5; ++i) (void)a.getType();
    EXPECT_EQ(qdaTestLookups(53), lookups);
    // The count is 0 when an earlier test in this process had already resolved the operation, and
    // 1 when this test is the first to use it.
    EXPECT_LE(lookups, 1u);
}

TEST_F(Resolution, IteratorsFallBackToTheFirstOperationsWithoutReport) {
    // With 114 and 115 withdrawn, begin and end go through 57 and 58, one of each per walk, so the
    // two walks log two of both. Unlike a missing mandatory operation, a missing optional one is
    // remembered: the last loop over t looks nothing up again. That memory would spoil later
    // tests, which is another reason for the separate process.
    IN_FRESH_PROCESS({
        qdaTestReset();
        qdaTestSetAbsent(114, 1);
        qdaTestSetAbsent(115, 1);
        qd::TypedArray<double> t(hostNumeric<double>({1, 2, 3}, {1, 3}));
        qdaTestLogEnable(1);
        double sum = 0;
        for (double v : t) sum += v;
        const qd::TypedArray<long long> c(hostNumeric<long long>({4, 5}, {2, 1}));
        long long s2 = 0;
        for (auto it = c.begin(), end = c.end(); it != end; ++it) s2 += *it;
        EXPECT_EQ(sum, 6.0);
        EXPECT_EQ(s2, 9);
        EXPECT_EQ(logOf(57).size(), 2u);
        EXPECT_EQ(logOf(58).size(), 2u);
        EXPECT_EQ(logOf(114).size(), 0u);
        // The optional operations were probed once per use and never again.
        for (double v : t) sum += v;
        EXPECT_EQ(qdaTestLookups(114), 2u);  // begin of double and of const long long
    });
}

TEST_F(Resolution, IteratorsPreferTheOptionalOperations) {
    qd::TypedArray<int> t(hostNumeric<int>({7, 8}, {1, 2}));
    qdaTestLogEnable(1);
    int sum = 0;
    for (int v : t) sum += v;
    EXPECT_EQ(sum, 15);
    // A range-based for calls begin and end once each, however many elements follow.
    EXPECT_EQ(logOf(114).size(), 1u);
    EXPECT_EQ(logOf(115).size(), 1u);
    // Both sizes are unsigned, so a sum of 0 means that neither fallback ran.
    EXPECT_EQ(logOf(57).size() + logOf(58).size(), 0u);
}

TEST_F(Resolution, BufferArraysWithoutTheLayoutOperation) {
    // Without operation 110, a column-major buffer can still go through operation 11, which takes
    // no layout and reads the values as they lie: index 1 holds 1.5. A row-major buffer has no
    // such way and is refused with error 22, and its storage, already moved into the call, is
    // released by the library. The inner block closes before the last check, so that check also
    // covers the destructors of the array and the factory.
    IN_FRESH_PROCESS({
        qdaTestReset();
        qdaTestSetAbsent(110, 1);
        {
            qd::ArrayFactory f;
            auto buf = f.createBuffer<double>(4);
            for (int i = 0; i < 4; ++i) buf[i] = i + 0.5;
            qdaTestLogEnable(1);
            auto a = f.createArrayFromBuffer<double>({2, 2}, std::move(buf), qd::MemoryLayout::COLUMN_MAJOR);
            EXPECT_EQ(logOf(11).size(), 1u);
            const double* d = static_cast<const double*>(qdaHostData(a.handle()));
            EXPECT_EQ(d[1], 1.5);  // taken in column-major order as given
            EXPECT_EQ(qdaTestLive(QDA_KIND_BUFFER), 0u);

            auto buf2 = f.createBuffer<double>(4);
            qdaTestLogClear();
            EXPECT_HOST_ERROR(f.createArrayFromBuffer<double>({2, 2}, std::move(buf2), qd::MemoryLayout::ROW_MAJOR), 22,
                              "Row-major buffers require array library 1.2");
            EXPECT_TRUE(log().empty());  // refused before any host call
            EXPECT_EQ(qdaTestLive(QDA_KIND_BUFFER), 0u);  // and the storage released once
        }
        EXPECT_EQ(qdaTestBadReleases(), 0u);
    });
}

TEST_F(Resolution, BufferArraysUseTheLayoutOperationWhenOffered) {
    qd::ArrayFactory f;
    qdaTestLogEnable(1);
    for (auto layout : {qd::MemoryLayout::COLUMN_MAJOR, qd::MemoryLayout::ROW_MAJOR}) {
        auto buf = f.createBuffer<int>(6);
        // Both rounds use the same contents, 0 to 5, so a difference in the result comes from the
        // layout alone.
        for (int i = 0; i < 6; ++i) buf[i] = i;
        auto a = f.createArrayFromBuffer<int>({2, 3}, std::move(buf), layout);
        const int* d = static_cast<const int*>(qdaHostData(a.handle()));
        // Element (1, 0): offset 1 column-major, offset 3 row-major.
        EXPECT_EQ(d[1], layout == qd::MemoryLayout::ROW_MAJOR ? 3 : 1);
    }
    auto calls = logOf(110);
    ASSERT_EQ(calls.size(), 2u);
    // b carries the layout to the host: 0 for column-major, 1 for row-major, in the order of the
    // loop above.
    EXPECT_EQ(calls[0].b, 0);
    EXPECT_EQ(calls[1].b, 1);
    // The older operation is not even looked up when the one with a layout is available.
    EXPECT_EQ(qdaTestLookups(11), 0u);
}

}  // namespace QX_UNIT
}  // namespace
