// Typed views, struct fields, element references and element conversion.
#include <cmath>
#include <cstring>
#include <limits>

#include "hostarray/fixture.hpp"

namespace {
namespace QX_UNIT {

using qd::detail::castTo;
using ull = unsigned long long;
using u32 = unsigned int;

// Checks the array layer against the host it wraps: which views accept which element types, how
// elements convert to unsigned integers, and how struct fields and cells are written and read
// back. Arrays are built either straight from host calls or through ArrayFactory, then read
// through the typed layer or the raw host pointer, so that one side verifies the other. Several
// tests also switch on the host's call log, and do so only after their arrays exist, so that the
// log covers just the accesses under test.
class TypedViews : public HostArrayTest {};

// Builds a view of T over an array of host type `code` and reports whether it was accepted.
template <typename T>
bool accepts(int code) {
    // The null data pointer is enough because only the type code decides the outcome; the element
    // is not read.
    size_t dims[2] = {1, 1};
    qd::Array a(qdaHostCreateNumeric(code, dims, 2, nullptr));
    try {
        // On success both `a` and `view` hold the array, hence the count of 2. On refusal the
        // constructor throws, so no view exists and `a` must be the sole holder again.
        T view(a);
        EXPECT_EQ(view.handle(), a.handle());  // shares, copies nothing
        EXPECT_EQ(a.useCount(), 2);
        return true;
    } catch (const qd::detail::HostException<qd::ExceptionType::InvalidArrayType>& e) {
        EXPECT_STREQ(e.what(), "Can't convert the Array to this TypedArray");
        EXPECT_EQ(a.useCount(), 1);  // the view's share was dropped
        return false;
    }
}

template <typename T>
void expectOnlyItsOwnType() {
    // The one code of the loop that must be accepted; the other ten must be refused. For double it
    // is 3, so a view over code 4 has to fail.
    const int own = qd::detail::typeCode<T>;
    for (int code : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        EXPECT_EQ(accepts<qd::TypedArray<T>>(code), code == own) << "view " << own << " over " << code;
}

TEST_F(TypedViews, AViewAcceptsExactlyItsHostType) {
    expectOnlyItsOwnType<bool>();
    expectOnlyItsOwnType<double>();
    expectOnlyItsOwnType<float>();
    expectOnlyItsOwnType<signed char>();
    expectOnlyItsOwnType<unsigned char>();
    expectOnlyItsOwnType<short>();
    expectOnlyItsOwnType<unsigned short>();
    expectOnlyItsOwnType<int>();
    expectOnlyItsOwnType<long long>();
    expectOnlyItsOwnType<unsigned long long>();
}

TEST_F(TypedViews, StructAndCellViewsRefuseNumericArrays) {
    EXPECT_FALSE(accepts<qd::StructArray>(3));
    EXPECT_FALSE(accepts<qd::TypedArray<qd::Array>>(11));
    const char* name = "f";
    qd::Array s(qdaHostCreateStruct(nullptr, 0, &name, 1, nullptr));
    qd::StructArray view(s);
    EXPECT_EQ(view.handle(), s.handle());
    EXPECT_HOST_ERROR(qd::TypedArray<double>(s), 9, "Can't convert the Array to this TypedArray");
}

TEST_F(TypedViews, ScalarsAreReadThroughConstViews) {
    // The const matters: it selects the read-only element access that the empty log below is
    // about.
    const qd::TypedArray<double> d(hostNumeric<double>({2.5, -1}, {2, 1}));
    const qd::TypedArray<long long> i(hostNumeric<long long>({INT64_MIN, 42}, {1, 2}));
    qdaTestLogEnable(1);
    EXPECT_EQ(static_cast<double>(d[1]), -1.0);
    EXPECT_EQ(static_cast<long long>(i[0]), INT64_MIN);
    EXPECT_TRUE(logOf(55).empty());  // read-only access does not unshare
    // The array has two elements, so 2 is the first index past the end.
    EXPECT_HOST_ERROR(static_cast<double>(d[2]), 1, "Array index is invalid.");
}

TEST_F(TypedViews, Int64ElementsAreWrittenThroughWritableReferences) {
    qd::ArrayFactory f;
    auto dims = f.createArray<long long>({1, 3});
    // Writes 1, 11 and 21. The data pointer is fetched only after these writes, so it refers to
    // the storage they ended up in.
    for (size_t k = 0; k < 3; ++k) dims[k] = static_cast<long long>(k * 10 + 1);
    const long long* data = static_cast<const long long*>(qdaHostData(dims.handle()));
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[2], 21);
}

// castTo reads an element of any logical or numeric type.
struct CastRow {
    int code;
    // Its length must match the element size of `code`, since the host fills a 1x1 array from it:
    // 8 bytes for code 3, 4 for code 4.
    std::vector<unsigned char> bytes;  // the element's representation
    ull toU64;
    // In every row this equals the low 32 bits of toU64: 4294967301 is 2^32 + 5, so it gives 5.
    u32 toU32;
};

template <typename T>
std::vector<unsigned char> bytesOf(T v) {
    std::vector<unsigned char> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

TEST_F(TypedViews, CastToConvertsEveryElementTypeAndEdgeValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both powers of two are exact as doubles, so the rows sit precisely on the range limits.
    const double two63 = 9223372036854775808.0, two64 = 18446744073709551616.0;
    const ull max64 = ~0ULL;
    // Fractions are cut toward zero (-2.5f becomes -2, stored as max64 - 1) and negatives wrap
    // modulo 2^64. Values from 2^63 up to below 2^64 convert exactly, while NaN, infinity, 2^64
    // and -1e300 all give 1 << 63. C++ leaves such out-of-range conversions undefined, so the
    // table pins the results down.
    const std::vector<CastRow> rows = {
        {0, bytesOf<unsigned char>(0), 0, 0},
        {0, bytesOf<unsigned char>(1), 1, 1},
        {3, bytesOf(3.9), 3, 3},
        {3, bytesOf(-1.0), max64, 0xFFFFFFFFu},
        {3, bytesOf(-0.5), 0, 0},
        {3, bytesOf(nan), 1ULL << 63, 0},
        {3, bytesOf(4294967301.0), 4294967301ULL, 5},
        {3, bytesOf(-two63), 1ULL << 63, 0},
        {3, bytesOf(two63), 1ULL << 63, 0},
        {3, bytesOf(1.5 * two63), 13835058055282163712ULL, 0},
        {3, bytesOf(two64), 1ULL << 63, 0},
        {3, bytesOf(-1e300), 1ULL << 63, 0},
        {3, bytesOf(std::numeric_limits<double>::infinity()), 1ULL << 63, 0},
        {4, bytesOf(3.9f), 3, 3},
        {4, bytesOf(-2.5f), max64 - 1, 0xFFFFFFFEu},
        {4, bytesOf(std::numeric_limits<float>::quiet_NaN()), 1ULL << 63, 0},
        {5, bytesOf<signed char>(-1), max64, 0xFFFFFFFFu},
        {5, bytesOf<signed char>(127), 127, 127},
        {6, bytesOf<unsigned char>(255), 255, 255},
        {7, bytesOf<short>(-300), max64 - 299, 0xFFFFFFFFu - 299},
        {8, bytesOf<unsigned short>(65535), 65535, 65535},
        {9, bytesOf<int>(-1), max64, 0xFFFFFFFFu},
        {9, bytesOf<int>(INT32_MIN), 0xFFFFFFFF80000000ULL, 0x80000000u},
        {10, bytesOf<u32>(4000000000u), 4000000000ULL, 4000000000u},
        {11, bytesOf<long long>((1LL << 32) + 5), (1ULL << 32) + 5, 5},
        {11, bytesOf<long long>(-1), max64, 0xFFFFFFFFu},
        {12, bytesOf<ull>(max64), max64, 0xFFFFFFFFu},
    };
    for (const CastRow& r : rows) {
        size_t dims[2] = {1, 1};
        qd::Array a(qdaHostCreateNumeric(r.code, dims, 2, r.bytes.data()));
        // The inner parentheses keep the comma of the template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ((castTo<ull, false>(a[0])), r.toU64) << "code " << r.code;
        EXPECT_EQ((castTo<u32, false>(a[0])), r.toU32) << "code " << r.code;
    }
}

TEST_F(TypedViews, CastToRefusesElementsThatAreNotNumbers) {
    // A valid double, so a refusal can only come from the type code.
    const double v = 1;
    for (int code : {1, 2, 13, 17, 22, 23, 24, 25, -1}) {
        EXPECT_HOST_ERROR(qd::detail::castToType<ull>(&v, code), 8, "Can't convert this element");
        EXPECT_HOST_ERROR(qd::detail::castToType<u32>(&v, code), 8, "Can't convert this element");
    }
    // A cell element reaches the same refusal through the host.
    size_t dims[2] = {1, 1};
    qd::Array cell(qdaHostCreateCell(dims, 2, nullptr));
    EXPECT_HOST_ERROR((castTo<ull, false>(cell[0])), 8, "Can't convert this element");
}

class StructFields : public HostArrayTest {};

TEST_F(StructFields, FieldsAreReadByNameThroughAConstElement) {
    qd::Array addr = hostScalar<ull>(0x1234);
    qd::Array id = hostScalar<u32>(936);
    const char* names[] = {"address", "classID"};
    QdaArray* values[] = {addr.handle(), id.handle()};
    // Names and values pair up by position, and the struct has a single element, which is why s[1]
    // fails below.
    const qd::StructArray s(qd::Array(qdaHostCreateStruct(nullptr, 0, names, 2, values)));
    qd::Array field = s[0]["address"];
    EXPECT_EQ((castTo<ull, false>(field[0])), 0x1234u);
    qd::Array field2 = s[0]["classID"];
    EXPECT_EQ((castTo<u32, false>(field2[0])), 936u);
    EXPECT_HOST_ERROR(qd::Array(s[0]["sharedPtrAddress"]), 10, "Field does not exist in this struct.");
    EXPECT_HOST_ERROR(s[1], 1, "Array index is invalid.");
}

TEST_F(StructFields, FieldNamesPassAsExactBytes) {
    const char* names[] = {"a"};
    const qd::StructArray s(qd::Array(qdaHostCreateStruct(nullptr, 0, names, 1, nullptr)));
    qdaTestLogEnable(1);
    EXPECT_HOST_ERROR(qd::Array(s[0][""]), 10, "Field does not exist in this struct.");
    // The explicit length keeps the bytes after the NUL. Field "a" exists, so a lookup that
    // stopped at the NUL would find it instead of failing.
    EXPECT_HOST_ERROR(qd::Array(s[0][std::string("a\0b", 3)]), 10, "Field does not exist in this struct.");
    auto narrows = logOf(19);
    // Fatal on mismatch, because the next lines index both entries.
    ASSERT_EQ(narrows.size(), 2u);
    EXPECT_EQ(narrows[0].textLength, 0u);
    EXPECT_EQ(narrows[1].textLength, 3u);
    EXPECT_EQ(std::string(narrows[1].text, 3), std::string("a\0b", 3));
}

TEST_F(StructFields, StoredFieldKeepsItsValueAfterTheCallerLetsGo) {
    qd::ArrayFactory f;
    qd::StructArray s = f.createStructArray({1, 1}, {"x", "dims"});
    {
        qd::Array v = f.createScalar<double>(6.25);
        s[0][0]["x"] = v;
        qd::Array d = f.createArray<long long>({1, 2});
        s[0][0]["dims"] = d;
    }  // only the caller's handles go here
    QdaArray* x = qdaHostField(s.handle(), 0, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(*static_cast<const double*>(qdaHostData(x)), 6.25);
    // Gives back the handle qdaHostField returned, after the last read through it.
    qdaHostRelease(x);
    // A field narrowed from a writable element can be taken as an int64 array ...
    qd::TypedArray<long long> dims = castTo<qd::TypedArray<long long>, false>(s[0]["dims"]);
    EXPECT_EQ(dims.getNumberOfElements(), 2u);
    // ... and is refused when it holds another type.
    EXPECT_HOST_ERROR((castTo<qd::TypedArray<long long>, false>(s[0]["x"])), 8, "Data type mismatch.");
}

TEST_F(StructFields, CellsAreStoredAndReadAsArrays) {
    qd::ArrayFactory f;
    auto cells = f.createArray<qd::Array>({1, 2});
    cells[1] = f.createScalar<long long>(-3);
    // A compile-time check: this builds only if the factory's result binds to a TypedArray of
    // Array.
    const qd::TypedArray<qd::Array>& view = cells;
    (void)view;
    qd::Array c1 = cells[1];
    EXPECT_EQ(c1.getType(), qd::ArrayType::INT64);
    // Cell 0 was never assigned, and reads as an array without elements rather than failing.
    qd::Array c0 = cells[0];
    EXPECT_EQ(c0.getNumberOfElements(), 0u);
}

}  // namespace QX_UNIT
}  // namespace
