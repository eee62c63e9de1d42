// Iterators over numeric, logical and cell arrays.
#include <numeric>

#include "hostarray/fixture.hpp"

namespace {
namespace QX_UNIT {

class Iterators : public HostArrayTest {};

template <typename T>
void roundTrip(std::vector<T> values) {
    // hostNumeric takes the vector by value, so values keeps the original numbers for the
    // comparisons below.
    qd::TypedArray<T> t(hostNumeric<T>(values, {1, values.size()}));
    std::vector<T> read(t.begin(), t.end());
    EXPECT_EQ(read, values);
    EXPECT_EQ(static_cast<size_t>(t.end() - t.begin()), values.size());
    // The sum is formed in the promoted type and narrowed back, exactly as in the expectation
    // below. For signed char, 127 + 1 is 128 and both sides narrow it alike. The int and long long
    // inputs stay below their maximum, since adding 1 there would be signed overflow.
    for (auto& v : t) v = static_cast<T>(v + 1);  // writes reach the host storage
    // Fetched after the writes, because a writable walk can replace the array's handle with that
    // of a private copy.
    const T* data = static_cast<const T*>(qdaHostData(t.handle()));
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(data[i], static_cast<T>(values[i] + 1));
}

TEST_F(Iterators, NumericWalksReadAndWriteEveryElementType) {
    roundTrip<signed char>({-128, 0, 127});
    roundTrip<unsigned char>({0, 200, 254});
    roundTrip<short>({-32768, 1, 32766});
    roundTrip<unsigned short>({0, 65534});
    roundTrip<int>({INT32_MIN, -1, 5});
    roundTrip<long long>({INT64_MIN, 0, 1LL << 40});
    roundTrip<unsigned long long>({0, ~0ULL - 1});
    roundTrip<float>({-1.5f, 0.25f});
    roundTrip<double>({-1e300, 3.25, 1e-300});
}

TEST_F(Iterators, LogicalWalkAdvancesOneBytePerElement) {
    qd::TypedArray<bool> t(hostLogical({1, 0, 1, 1}, {2, 2}));
    auto b = t.begin();
    auto e = t.end();
    // The char pointers make the difference count bytes: four elements lie 4 bytes apart in total,
    // so the step is one byte.
    EXPECT_EQ(reinterpret_cast<const char*>(&*e) - reinterpret_cast<const char*>(&*b), 4);
    std::vector<bool> read(b, e);
    EXPECT_EQ(read, (std::vector<bool>{true, false, true, true}));
}

TEST_F(Iterators, ElementsComeInColumnMajorOrder) {
    // 2-by-3 matrix [1 2 3; 4 5 6] as the host stores it.
    qd::TypedArray<double> t(hostNumeric<double>({1, 4, 2, 5, 3, 6}, {2, 3}));
    std::vector<double> read(t.begin(), t.end());
    // The second value is 4, from row 1 of column 0. A walk along the rows would have given 2
    // there.
    EXPECT_EQ(read, (std::vector<double>{1, 4, 2, 5, 3, 6}));
}

TEST_F(Iterators, EmptyArrayGivesEqualPositions) {
    qd::TypedArray<double> t(hostNumeric<double>({}, {0, 3}));
    EXPECT_TRUE(t.begin() == t.end());
    size_t visited = 0;
    // Adds 1 for each value visited that is not NaN; the comparison also puts the loop variable to
    // use.
    for (double v : t) visited += v == v;
    EXPECT_EQ(visited, 0u);
}

TEST_F(Iterators, WritableWalkUnsharesAndConstWalkDoesNot) {
    qd::Array source = hostNumeric<long long>({1, 2, 3}, {3, 1});
    qdaTestLogEnable(1);
    {
        // Shared with `source`: the flag is false and the view gets a private copy.
        qd::TypedArray<long long> view(source);
        // begin() makes the private copy and end() then finds a sole holder. If end() were to copy
        // as well, the two positions would lie in different storage and their distance would mean
        // nothing.
        auto b = view.begin();
        auto e = view.end();
        EXPECT_EQ(e - b, 3);
        auto unshares = logOf(55);
        ASSERT_EQ(unshares.size(), 2u);
        EXPECT_EQ(unshares[0].a, 0);
        EXPECT_EQ(unshares[0].b, 1);
        EXPECT_EQ(unshares[1].a, 1);  // now the sole holder of its copy
        EXPECT_EQ(unshares[1].b, 0);  // so both positions lie in one storage
        EXPECT_NE(view.handle(), source.handle());
        *b = 100;
        // The write of 100 went to the view's copy, so the source still starts with 1.
        EXPECT_EQ(static_cast<const long long*>(qdaHostData(source.handle()))[0], 1);
        // Operation 114 carries 1 in a for a writable walk; the const walk further down logs 0.
        for (const auto& it : logOf(114)) EXPECT_EQ(it.a, 1);
    }
    // The first view is gone by now. Clearing the log lets the const walk be counted from zero,
    // with no unshare step expected although its view shares the handle with source.
    qdaTestLogClear();
    const qd::TypedArray<long long> view(source);
    long long sum = std::accumulate(view.begin(), view.end(), 0LL);
    EXPECT_EQ(sum, 6);
    EXPECT_TRUE(logOf(55).empty());
    ASSERT_EQ(logOf(114).size(), 1u);
    EXPECT_EQ(logOf(114)[0].a, 0);
    EXPECT_EQ(logOf(115)[0].a, 0);
}

TEST_F(Iterators, NumericIteratorsHoldNoHostResource) {
    qd::TypedArray<int> t(hostNumeric<int>({1, 2}, {1, 2}));
    auto b = t.begin();
    // Taken while b is still in use: a numeric iterator needs only the storage, so copying,
    // stepping and reading it make no host call either.
    EXPECT_EQ(qdaTestLive(QDA_KIND_ITERATOR), 0u);  // the host iterator went at once
    qdaTestLogEnable(1);
    auto copy = b;
    ++copy;
    EXPECT_EQ(*copy, 2);
    EXPECT_TRUE(log().empty());
}

TEST_F(Iterators, CellWalkCallsTheHostPerStepComparisonAndElement) {
    qd::ArrayFactory f;
    auto cells = f.createArray<qd::Array>({1, 3});
    for (size_t i = 0; i < 3; ++i) cells[i] = f.createScalar<double>(static_cast<double>(i) + 0.5);
    auto b = cells.begin();
    auto e = cells.end();
    // begin() and end() come before logging starts, so the counts cover only the loop.
    qdaTestLogEnable(1);
    double sum = 0;
    for (auto it = b; it != e; ++it) {
        qd::Array a = it.getRef();
        // The const wrapper keeps d[0] from unsharing, even though a holds the same array.
        const qd::TypedArray<double> d(a);
        sum += d[0];
    }
    EXPECT_EQ(sum, 4.5);
    EXPECT_EQ(logOf(63).size(), 1u);  // copying `b` into `it` cloned the host iterator
    EXPECT_EQ(logOf(65).size(), 3u);
    // Three comparisons that continue the loop and a fourth that ends it, against three steps (65)
    // and three element fetches (72).
    EXPECT_EQ(logOf(69).size(), 4u);
    EXPECT_EQ(logOf(72).size(), 3u);
    // The clone in it was released when the loop ended.
    EXPECT_EQ(qdaTestLive(QDA_KIND_ITERATOR), 2u);  // b and e still hold theirs
}

TEST_F(Iterators, CellIteratorsReleaseTheirHandleAndANullReference) {
    qd::ArrayFactory f;
    auto cells = f.createArray<qd::Array>({1, 1});
    qdaTestLogEnable(1);
    { auto b = cells.begin(); }
    auto it64 = logOf(64);
    ASSERT_EQ(it64.size(), 1u);
    bool nullReferenceReleased = false;
    // An iterator never dereferenced still releases its element reference, which is null. Other
    // references may be released in the same stretch, so the log is searched for a null handle
    // instead of counted.
    for (const auto& r : logOf(23)) nullReferenceReleased |= r.handle == nullptr;
    EXPECT_TRUE(nullReferenceReleased);
}

}  // namespace QX_UNIT
}  // namespace
