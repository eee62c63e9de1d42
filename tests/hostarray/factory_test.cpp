// The array factory: creation operations, struct arrays and buffers.
#include <cstring>

#include "hostarray/fixture.hpp"

namespace {
namespace QX_UNIT {

class Factory : public HostArrayTest {};

TEST_F(Factory, ArraysAndScalarsOfEveryElementType) {
    qd::ArrayFactory f;
    // The template argument alone selects the host type. Each call leaves the elements unset, so
    // only type and shape are checked here; qd::Array as the element type gives a cell array.
    EXPECT_EQ(f.createArray<double>({2, 3}).getType(), qd::ArrayType::DOUBLE);
    EXPECT_EQ(f.createArray<float>({1, 1}).getType(), qd::ArrayType::SINGLE);
    EXPECT_EQ(f.createArray<signed char>({1, 4}).getType(), qd::ArrayType::INT8);
    EXPECT_EQ(f.createArray<unsigned char>({1, 4}).getType(), qd::ArrayType::UINT8);
    EXPECT_EQ(f.createArray<short>({1, 4}).getType(), qd::ArrayType::INT16);
    EXPECT_EQ(f.createArray<unsigned short>({1, 4}).getType(), qd::ArrayType::UINT16);
    EXPECT_EQ(f.createArray<int>({1, 4}).getType(), qd::ArrayType::INT32);
    EXPECT_EQ(f.createArray<long long>({1, 4}).getType(), qd::ArrayType::INT64);
    EXPECT_EQ(f.createArray<qd::Array>({1, 4}).getType(), qd::ArrayType::CELL);
    EXPECT_EQ(f.createArray<double>({2, 3, 4}).getDimensions(), (std::vector<size_t>{2, 3, 4}));

    auto b = f.createScalar<bool>(true);
    // 4000000000 is above INT32_MAX, so a detour through a signed 32-bit value would show.
    // INT64_MIN and ~0ULL below probe the 64-bit limits in the same way.
    auto u = f.createScalar<unsigned int>(4000000000u);
    auto d = f.createScalar<double>(-0.125);
    auto i = f.createScalar<long long>(INT64_MIN);
    auto q = f.createScalar<unsigned long long>(~0ULL);
    // Reads the host's storage directly instead of through the library's element access, so an
    // error in writing cannot be cancelled out by a matching one in reading. A logical element is
    // one byte holding 1.
    EXPECT_EQ(*static_cast<const unsigned char*>(qdaHostData(b.handle())), 1);
    EXPECT_EQ(*static_cast<const unsigned int*>(qdaHostData(u.handle())), 4000000000u);
    EXPECT_EQ(*static_cast<const double*>(qdaHostData(d.handle())), -0.125);
    EXPECT_EQ(*static_cast<const long long*>(qdaHostData(i.handle())), INT64_MIN);
    EXPECT_EQ(*static_cast<const unsigned long long*>(qdaHostData(q.handle())), ~0ULL);
    EXPECT_EQ(q.getType(), qd::ArrayType::UINT64);
    EXPECT_EQ(u.getType(), qd::ArrayType::UINT32);
}

TEST_F(Factory, EmptyDimensionsReachTheHostAsCountZero) {
    qd::ArrayFactory f;
    qdaTestLogEnable(1);
    (void)f.createArray<double>({});
    (void)f.createStructArray({}, {"a"});
    // The number of dimensions is logged as b by operation 1 and as a by operation 10. at(0)
    // throws if the operation was never logged, which fails the test instead of reading past an
    // empty vector.
    EXPECT_EQ(logOf(1).at(0).b, 0);
    EXPECT_EQ(logOf(10).at(0).a, 0);
}

TEST_F(Factory, StructFieldNamesReachTheHostInOrderAndExactly) {
    qd::ArrayFactory f;
    qdaTestLogEnable(1);
    auto s = f.createStructArray({1, 1}, {"address", "classID", "sharedPtrAddress", "sharedPtrClassID"});
    // Operation 8 is logged once for each name added, after operation 17 has opened the list with
    // the number of names, here 4.
    auto names = logOf(8);
    ASSERT_EQ(names.size(), 4u);
    // The string is built from the logged length and not up to a terminator, because a name may
    // contain a zero byte, as one below does.
    EXPECT_EQ(std::string(names[2].text, names[2].textLength), "sharedPtrAddress");
    EXPECT_EQ(logOf(17).at(0).a, 4);
    ASSERT_EQ(qdaHostNumFields(s.handle()), 4u);
    size_t len = 0;
    EXPECT_EQ(std::string(qdaHostFieldName(s.handle(), 3, &len)), "sharedPtrClassID");
    // The name list serves only the creation call. It is already gone here, although s is still
    // alive.
    EXPECT_EQ(qdaTestLive(QDA_KIND_NAME_LIST), 0u);

    // Names the host refuses still reach it byte for byte.
    qdaTestLogClear();
    // The explicit length 3 keeps the zero byte, where the bare literal would end after "a". The
    // second name is two bytes long. Both are logged before the host answers 47, so the library
    // passes names on without judging them.
    EXPECT_HOST_ERROR(f.createStructArray({1, 1}, {std::string("a\0b", 3), "\xc3\xa9"}), 47,
                      "Field name is not a valid QUILIX identifier.");
    names = logOf(8);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].textLength, 3u);
    EXPECT_EQ(names[1].textLength, 2u);
}

TEST_F(Factory, StructWithoutFieldsAndBadNames) {
    qd::ArrayFactory f;
    qdaTestLogEnable(1);
    auto s = f.createStructArray({1, 1}, {});
    // A struct without fields still opens a name list, with a count of 0, and then adds nothing to
    // it.
    EXPECT_EQ(logOf(17).at(0).a, 0);
    EXPECT_TRUE(logOf(8).empty());
    EXPECT_EQ(qdaHostNumFields(s.handle()), 0u);
    // The host judges the names; the name list is released either way.
    EXPECT_HOST_ERROR(f.createStructArray({1, 1}, {"a", "a"}), 18, "Duplicate field names not allowed.");
    EXPECT_HOST_ERROR(f.createStructArray({1, 1}, {"1a"}), 47, "Field name is not a valid QUILIX identifier.");
    EXPECT_HOST_ERROR(f.createStructArray({1, 1}, {""}), 47, "Field name is not a valid QUILIX identifier.");
    // Three refused creations in a row have left no list behind, so the release also happens when
    // the exception passes through.
    EXPECT_EQ(qdaTestLive(QDA_KIND_NAME_LIST), 0u);
}

TEST_F(Factory, HostErrorCodesBecomeExceptionsAndNothingIsWrapped) {
    qd::ArrayFactory f;
    // Each injection names the operation of the call right after it: 1 for an array, 3 for a
    // scalar, 13 for a buffer and 10 for a struct array. A handle left behind by one of these
    // failures would show in the fixture's final count.
    qdaTestInjectError(1, 1, 26);
    EXPECT_HOST_ERROR(f.createArray<double>({2, 2}), 26, "Number of elements exceeds max.");
    qdaTestInjectError(3, 1, 19);
    EXPECT_HOST_ERROR(f.createScalar<double>(1), 19, "Not enough memory available to support the request.");
    qdaTestInjectError(13, 1, 19);
    EXPECT_HOST_ERROR(f.createBuffer<float>(3), 19, "Not enough memory available to support the request.");
    // Operation 10 runs last, when the name list is already filled, so this failure tests that the
    // list is released on the error path.
    qdaTestInjectError(10, 1, 18);
    EXPECT_HOST_ERROR(f.createStructArray({1, 1}, {"a"}), 18, "Duplicate field names not allowed.");
    EXPECT_EQ(qdaTestLive(QDA_KIND_NAME_LIST), 0u);
}

TEST_F(Factory, BufferStorageBecomesTheArrays) {
    qd::ArrayFactory f;
    auto buf = f.createBuffer<unsigned short>(3);
    EXPECT_EQ(qdaTestLive(QDA_KIND_BUFFER), 1u);
    for (int i = 0; i < 3; ++i) buf[i] = static_cast<unsigned short>(100 + i);
    // Ownership moves from buf to the new array. The host adopts the storage, so buf ends up null
    // and no buffer is counted live any more, while the values 100, 101 and 102 stay readable
    // through the array.
    auto a = f.createArrayFromBuffer<unsigned short>({3, 1}, std::move(buf));
    EXPECT_EQ(buf.get(), nullptr);
    EXPECT_EQ(qdaTestLive(QDA_KIND_BUFFER), 0u);
    std::vector<unsigned short> read(a.begin(), a.end());
    EXPECT_EQ(read, (std::vector<unsigned short>{100, 101, 102}));
    // Zero elements are fine too.
    auto none = f.createArrayFromBuffer<double>({0, 0}, f.createBuffer<double>(0));
    EXPECT_EQ(none.getNumberOfElements(), 0u);
}

TEST_F(Factory, BufferPassedToAFailingHostCallIsNotReleasedByTheLibrary) {
    qd::ArrayFactory f;
    auto buf = f.createBuffer<double>(2);
    // Operation 110 is the call that takes over the buffer. The host frees the storage even when
    // it reports an error, so a release by the library as well would be a second one.
    qdaTestInjectError(110, 1, 19);
    EXPECT_HOST_ERROR(f.createArrayFromBuffer<double>({1, 2}, std::move(buf)), 19,
                      "Not enough memory available to support the request.");
    // buf gave up its storage when it was moved into the call, whatever the outcome, so its
    // destructor has nothing to free.
    EXPECT_EQ(buf.get(), nullptr);
    EXPECT_EQ(qdaTestLive(QDA_KIND_BUFFER), 0u);  // the host freed it, once
}

TEST_F(Factory, EachFactoryOwnsOneHostHandle) {
    qdaTestLogEnable(1);
    {
        qd::ArrayFactory a;
        qd::ArrayFactory b = a;
        qd::ArrayFactory c;
        // b shares a's handle and c makes its own: three factories, two host handles.
        EXPECT_EQ(qdaTestLive(QDA_KIND_FACTORY), 2u);
    }
    // One creation (14) and one release (15) per handle. The copy adds neither.
    EXPECT_EQ(logOf(14).size(), 2u);
    EXPECT_EQ(logOf(15).size(), 2u);
}

}  // namespace QX_UNIT
}  // namespace
