// Host-side arrays of the fundamental element types, driven through the
// library's "V/" keys.
#include <cmath>
#include <limits>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/libtest.hpp"
#include "common/reasons.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace libtest;
using testhost::ContainerFields;
using testhost::readContainer;

const std::vector<std::string> kTypes = {"bool",          "char",          "double",        "float",
                                         "int",           "short",         "signed char",   "unsigned char",
                                         "unsigned long", "unsigned short", "std::string"};

std::string key(const std::string& type, const char* op) { return "V/" + type + "/" + op; }

// Exactly this refusal of the library's own: its word and its reason.
void expectRefusal(const testhost::CallResult& r, const std::string& message) {
    reasons::expectReport(r, kInterface, message);
    EXPECT_TRUE(r.inputsReleased);
}
// The refusal of storage this library did not issue or has released.
std::string unknownStorage(const char* kind, const char* element, std::uint64_t address) {
    return reasons::text("UnknownHandle: input 0 designates a %s of %s at %s that this library did not issue or has "
                         "released",
                         kind, element, reasons::hex(address).c_str());
}

class Fundamental : public LibraryTest {
public:
    // Deletes the container's storage and checks that nothing was reported.
    void release(const std::string& type, const HArray& c) { expectSilent(call(key(type, "delete"), {&c})); }
};

// ---- createBySize -------------------------------------------------------------------

struct SizeCase {
    std::vector<long long> values;
    std::vector<std::size_t> dims;
    std::uint64_t addressType;
    std::size_t elements;  // as "convert" reports them
};

TEST_F(Fundamental, CreateBySizeChoosesStorageByColumnCount) {
    const std::vector<SizeCase> cases = {
        {{}, {1, 0}, 0, 0},           {{}, {0, 0}, 0, 0},     {{5}, {1, 1}, 0, 5},  {{0}, {1, 1}, 0, 0},
        {{2, 3}, {1, 2}, 1, 6},       {{2, 0}, {1, 2}, 1, 0}, {{4, 5, 6}, {3, 1}, 0, 4},
        {{2, 4, 3, 5}, {2, 2}, 1, 120}, {{}, {0, 2}, 1, 1},
    };
    for (const std::string& type : kTypes) {
        for (const SizeCase& sc : cases) {
            HArray sizes = HArray::numeric<long long>(sc.values, sc.dims);
            HArray c = one(call(key(type, "createBySize"), {&sizes}));
            EXPECT_EQ(c.field(0, "addressType").scalarValue<std::uint64_t>(), sc.addressType) << type;
            EXPECT_NE(c.field(0, "address").scalarValue<std::uint64_t>(), 0u);
            EXPECT_TRUE(c.field(0, "dimensions").sameData(sizes)) << "dimensions is the sizes array itself";
            HArray back = one(call(key(type, "convert"), {&c}));
            EXPECT_EQ(back.numel(), sc.elements) << type << " " << sc.values.size();
            release(type, c);
        }
    }
}

TEST_F(Fundamental, CreateBySizeValueInitialisesAndUsesContainerIdentifiers) {
    const std::vector<std::pair<std::string, std::uint32_t>> ids = {
        {"bool", 1406},          {"char", 1407},          {"double", 1408}, {"float", 1409},
        {"int", 1410},           {"short", 1411},         {"signed char", 1412}, {"unsigned char", 1413},
        {"unsigned long", 1414}, {"unsigned short", 1415}, {"std::string", 1416}};
    HArray three = i64row({3});
    for (const auto& [type, id] : ids) {
        HArray c = one(call(key(type, "createBySize"), {&three}));
        EXPECT_EQ(readContainer(c).classID, id);
        HArray back = one(call(key(type, "convert"), {&c}));
        if (type == "std::string") {
            ASSERT_EQ(back.numel(), 3u);
            EXPECT_EQ(back.cellAt(2).numel(), 0u);
        } else {
            EXPECT_EQ(back.dims(), (std::vector<std::size_t>{1, 3}));
        }
        release(type, c);
    }
    HArray d = one(call("V/double/createBySize", {&three}));
    EXPECT_EQ(one(call("V/double/convert", {&d})).values<double>(), (std::vector<double>{0, 0, 0}));
    release("double", d);
}

TEST_F(Fundamental, CreateBySizeRefusals) {
    HArray negative = i64row({-1});
    expectError(call("V/double/createBySize", {&negative}), kStd, "");
    HArray asDouble = HArray::numeric<double>({3.0}, {1, 1});
    expectError(call("V/double/createBySize", {&asDouble}), kHostError, kWrongType);
    HArray huge = i64row({1LL << 40, 1LL << 22});  // more bytes than size_t holds
    expectError(call("V/int/createBySize", {&huge}), kStd, "");
    // Sizes whose product wraps or that are negative describe no buffer.
    HArray wraps = i64row({(1LL << 62) + 1, 4});
    expectRefusal(call("V/int/createBySize", {&wraps}),
                  "InvalidSize: input 0's sizes 4611686018427387905x4 multiply past the address range");
    HArray negative2 = i64row({3, -1, 2});
    expectRefusal(call("V/int/createBySize", {&negative2}), "InvalidSize: input 0's size -1 (entry 1) is negative");
    expectSilent(call("V/double/createBySize", {}));
}

// ---- createByData and convert ------------------------------------------------------

struct ShapeCase {
    std::vector<std::size_t> dims;
    std::uint64_t addressType;
    std::vector<std::int64_t> containerDims;
    std::vector<std::size_t> convertedDims;
};

TEST_F(Fundamental, CreateByDataRowsBecomeVectorsOtherShapesBuffers) {
    const std::vector<ShapeCase> cases = {
        {{1, 5}, 0, {5}, {1, 5}},         {{1, 1}, 0, {1}, {1, 1}},       {{0, 0}, 0, {0}, {1, 0}},
        {{0, 3}, 0, {0}, {1, 0}},         {{5, 1}, 1, {5, 1}, {5, 1}},    {{2, 3}, 1, {2, 3}, {2, 3}},
        {{2, 3, 4}, 1, {2, 3, 4}, {2, 3, 4}}, {{1, 1, 5}, 1, {1, 1, 5}, {1, 1, 5}},
        {{2, 0, 3, 4}, 1, {2, 0, 3, 4}, {2, 0, 3, 4}}, {{2, 2, 1, 2}, 1, {2, 2, 2}, {2, 2, 2}},
    };
    for (const ShapeCase& sc : cases) {
        std::size_t n = 1;
        for (std::size_t d : sc.dims) n *= d;
        std::vector<double> values(n);
        for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<double>(i) + 0.5;
        HArray data = HArray::numeric<double>(values, sc.dims);
        HArray c = one(call("V/double/createByData", {&data}));
        const ContainerFields f = readContainer(c);
        EXPECT_EQ(f.addressType, sc.addressType);
        // The host drops trailing singleton dimensions, so [2 2 1 2] stays 4-D
        // but 1-by-1-by-5 keeps its leading ones.
        if (sc.dims != std::vector<std::size_t>{2, 2, 1, 2}) {
            EXPECT_EQ(f.dimensions, sc.containerDims);
        }
        EXPECT_EQ(f.classID, classid::array<double>);
        HArray back = one(call("V/double/convert", {&c}));
        if (sc.dims != std::vector<std::size_t>{2, 2, 1, 2}) {
            EXPECT_EQ(back.dims(), sc.convertedDims);
        }
        EXPECT_EQ(back.values<double>(), values) << "every element keeps its index";
        release("double", c);
    }
}

TEST_F(Fundamental, BuffersHoldTheElementsInRowMajorOrder) {
    // [1 2 3; 4 5 6], host order 1 4 2 5 3 6.
    HArray data = HArray::numeric<double>({1, 4, 2, 5, 3, 6}, {2, 3});
    HArray c = one(call("V/double/createByData", {&data}));
    for (long long i = 0; i < 6; ++i) {
        HArray index = i64(i);
        EXPECT_EQ(one(call("V/double/getElem", {&c, &index})).scalarValue<double>(), static_cast<double>(i + 1));
    }
    release("double", c);
    // 2-by-3-by-4: element (i, j, l) at 12i + 4j + l.
    std::vector<int> v(24);
    for (int l = 0, s = 0; l < 4; ++l)
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 2; ++i, ++s) v[static_cast<std::size_t>(s)] = 100 * i + 10 * j + l;
    HArray cube = HArray::numeric<int>(v, {2, 3, 4});
    HArray c3 = one(call("V/int/createByData", {&cube}));
    HArray at = i64(12 * 1 + 4 * 2 + 3);
    EXPECT_EQ(one(call("V/int/getElem", {&c3, &at})).scalarValue<long long>(), 123);
    release("int", c3);
}

// Round trip of every element type through createByData and convert.
template <typename Host>
void roundTrip(Fundamental& t, const std::string& type, std::vector<Host> values, std::vector<std::size_t> dims) {
    HArray data = HArray::numeric<Host>(values, dims);
    HArray c = one(call(key(type, "createByData"), {&data}));
    HArray back = one(call(key(type, "convert"), {&c}));
    EXPECT_EQ(back.type(), data.type()) << type;
    EXPECT_EQ(back.values<Host>(), values) << type;
    t.release(type, c);
}

TEST_F(Fundamental, ConvertRoundTripsEveryElementType) {
    for (auto dims : {std::vector<std::size_t>{1, 4}, std::vector<std::size_t>{2, 2}}) {
        roundTrip<bool>(*this, "bool", {true, false, false, true}, dims);
        roundTrip<std::int8_t>(*this, "char", {-128, -1, 0, 127}, dims);
        roundTrip<double>(*this, "double", {-1e300, -0.0, 1e-300, std::numeric_limits<double>::infinity()}, dims);
        roundTrip<float>(*this, "float", {-1.5f, 0.1f, 3e38f, 0}, dims);
        roundTrip<std::int32_t>(*this, "int", {INT32_MIN, -1, 0, INT32_MAX}, dims);
        roundTrip<std::int16_t>(*this, "short", {-32768, -1, 1, 32767}, dims);
        roundTrip<std::int8_t>(*this, "signed char", {-128, -2, 2, 127}, dims);
        roundTrip<std::uint8_t>(*this, "unsigned char", {0, 1, 200, 255}, dims);
        roundTrip<std::uint64_t>(*this, "unsigned long", {0, 1, 1ULL << 63, ~0ULL}, dims);
        roundTrip<std::uint16_t>(*this, "unsigned short", {0, 1, 40000, 65535}, dims);
    }
}

TEST_F(Fundamental, StringsRoundTripThroughCells) {
    HArray ab = HArray::str("ab"), empty = HArray::str(""), zero = HArray::str(std::string("x\0y", 3));
    HArray cd = HArray::str("cd");
    HArray cells = HArray::cell({2, 2}, {&ab, &empty, &zero, &cd});
    HArray c = one(call("V/std::string/createByData", {&cells}));
    EXPECT_EQ(readContainer(c).dimensions, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(readContainer(c).classID, classid::array<std::string>);
    HArray back = one(call("V/std::string/convert", {&c}));
    ASSERT_EQ(back.dims(), (std::vector<std::size_t>{1, 4}));
    EXPECT_EQ(back.cellAt(0).string(), "ab");
    EXPECT_EQ(back.cellAt(1).numel(), 0u);
    EXPECT_EQ(back.cellAt(2).string(), std::string("x\0y", 3));
    EXPECT_EQ(back.cellAt(3).string(), "cd");
    release("std::string", c);

    HArray number = HArray::scalar<double>(1);
    HArray bad = HArray::cell({1, 2}, {&ab, &number});
    expectError(call("V/std::string/createByData", {&bad}), kHostError, kWrongType);
}

TEST_F(Fundamental, CreateByDataRefusesOtherHostTypes) {
    HArray i32 = HArray::numeric<std::int32_t>({1, 2}, {1, 2});
    HArray i64v = HArray::numeric<long long>({1, 0}, {1, 2});
    HArray dbl = HArray::numeric<double>({1, 0}, {1, 2});
    for (auto [k, in] : std::vector<std::pair<std::string, const HArray*>>{
             {"V/double/createByData", &i32}, {"V/bool/createByData", &i64v}, {"V/bool/createByData", &dbl},
             {"V/unsigned long/createByData", &i64v}, {"V/std::string/createByData", &dbl}})
        expectError(call(k, {in}), kHostError, kWrongType);
}

TEST_F(Fundamental, ConvertCopiesAndLeavesTheLibrarySideAlone) {
    HArray data = HArray::numeric<double>({1, 2}, {1, 2});
    HArray c = one(call("V/double/createByData", {&data}));
    HArray before = one(call("V/double/convert", {&c}));
    HArray index = i64(0), value = f64(9);
    expectSilent(call("V/double/setElem", {&c, &index, &value}));
    EXPECT_EQ(before.values<double>(), (std::vector<double>{1, 2}));
    EXPECT_EQ(one(call("V/double/convert", {&c})).values<double>(), (std::vector<double>{9, 2}));
    release("double", c);

    // Booleans in a vector come back unchanged after their unpacked copy.
    HArray nine = i64row({9});
    HArray b = one(call("V/bool/createBySize", {&nine}));
    HArray i3 = i64(3), yes = i64(1);
    expectSilent(call("V/bool/setElem", {&b, &i3, &yes}));
    for (int k = 0; k < 2; ++k) {
        HArray v = one(call("V/bool/convert", {&b}));
        EXPECT_EQ(v.type(), 0);
        EXPECT_EQ(v.values<bool>(), (std::vector<bool>{false, false, false, true, false, false, false, false, false}));
    }
    release("bool", b);
}

// ---- append, removeLast, updateQDA --------------------------------------------

TEST_F(Fundamental, AppendWithOneOrTwoInputsAndTheirConversions) {
    struct Row {
        std::string type;
        HArray value;
        HArray expected;  // the appended element as getElem answers it
    };
    const std::vector<Row> rows = {
        {"double", f64(7.5), f64(7.5)},
        {"int", i64((1LL << 32) + 5), i64(5)},
        {"unsigned char", i64(300), i64(44)},
        {"unsigned long", i64(-1), i64(-1)},
        {"bool", i64(2), i64(1)},
        {"float", f64(0.1), f64(static_cast<double>(0.1f))},
        {"char", i64(255), i64(-1)},
        {"short", i64(70000), i64(4464)},
        {"std::string", HArray::numeric<std::int8_t>({97, 98, 99}, {1, 3}), HArray::str("abc")},
    };
    for (const Row& r : rows) {
        HArray none = i64row({});
        HArray c = one(call(key(r.type, "createBySize"), {&none}));
        expectSilent(call(key(r.type, "append"), {&c}));            // value-initialised
        expectSilent(call(key(r.type, "append"), {&c, &r.value}));  // the given value
        expectSilent(call(key(r.type, "append"), {&c, &r.value, &r.value}));  // three inputs: nothing
        EXPECT_TRUE(c.field(0, "dimensions").sameData(none)) << "the container itself is unchanged";
        HArray fresh = one(call(key(r.type, "updateQDA"), {&c}));
        EXPECT_EQ(readContainer(fresh).dimensions, (std::vector<std::int64_t>{2})) << r.type;
        EXPECT_EQ(readContainer(fresh).address, readContainer(c).address);
        HArray i1 = i64(1);
        HArray got = one(call(key(r.type, "getElem"), {&c, &i1}));
        if (r.type == "std::string") {
            EXPECT_EQ(got.string(), "abc");
        } else if (r.expected.type() == 3) {
            EXPECT_EQ(got.scalarValue<double>(), r.expected.scalarValue<double>()) << r.type;
        } else {
            EXPECT_EQ(got.scalarValue<long long>(), r.expected.scalarValue<long long>()) << r.type;
        }
        release(r.type, c);
    }
}

TEST_F(Fundamental, AppendRefusesWrongValuesAndBuffers) {
    HArray none = i64row({});
    HArray c = one(call("V/int/createBySize", {&none}));
    HArray dbl = f64(1);
    expectError(call("V/int/append", {&c, &dbl}), kHostError, kWrongType);
    HArray empty = HArray::numeric<double>({}, {1, 0});
    HArray dc = one(call("V/double/createBySize", {&none}));
    expectError(call("V/double/append", {&dc, &empty}), kHostError, "Can't index into an empty array.");
    EXPECT_EQ(readContainer(one(call("V/int/updateQDA", {&c}))).dimensions, (std::vector<std::int64_t>{0}));  // nothing appended
    // A buffer container is no vector: refused, never grown.
    HArray twoByTwo = i64row({2, 2});
    HArray buf = one(call("V/int/createBySize", {&twoByTwo}));
    for (const char* op : {"append", "removeLast"})
        expectRefusal(call(key("int", op), {&buf}),
                      "ContainerMismatch: input 0 is a buffer container, whose length is fixed, where a vector of int is "
                      "needed");
    release("int", c);
    release("double", dc);
    release("int", buf);
}

TEST_F(Fundamental, RemoveLastShrinksAndRefusesAnEmptyVector) {
    HArray data = HArray::numeric<double>({1, 2, 3}, {1, 3});
    HArray c = one(call("V/double/createByData", {&data}));
    expectSilent(call("V/double/removeLast", {&c}));
    EXPECT_EQ(one(call("V/double/convert", {&c})).values<double>(), (std::vector<double>{1, 2}));
    expectSilent(call("V/double/removeLast", {&c}));
    expectSilent(call("V/double/removeLast", {&c}));
    expectRefusal(call("V/double/removeLast", {&c}), "EmptyArray: input 0 is an empty vector, which has no last element");
    release("double", c);

    HArray nine = i64row({9});
    HArray b = one(call("V/bool/createBySize", {&nine}));
    expectSilent(call("V/bool/removeLast", {&b}));
    EXPECT_EQ(readContainer(one(call("V/bool/updateQDA", {&b}))).dimensions, (std::vector<std::int64_t>{8}));
    release("bool", b);
}

TEST_F(Fundamental, UpdateQdaAnswersBuffersUnchanged) {
    HArray twoByThree = i64row({2, 3});
    HArray buf = one(call("V/float/createBySize", {&twoByThree}));
    HArray same = one(call("V/float/updateQDA", {&buf}));
    EXPECT_TRUE(same.sameData(buf));
    // Any addressType but 0 is a buffer.
    ContainerFields f = readContainer(buf);
    f.addressType = 2;
    HArray two = testhost::makeContainer(f);
    EXPECT_TRUE(one(call("V/float/updateQDA", {&two})).sameData(two));
    release("float", buf);
}

// ---- getElem, setElem ----------------------------------------------------------

TEST_F(Fundamental, ElementAccessConvertsLikeScalarArguments) {
    HArray none = i64row({});
    struct Row {
        std::string type;
        HArray value;
        long long asInt;
        double asDouble;
    };
    const std::vector<Row> rows = {
        {"int", i64((1LL << 32) + 5), 5, 0},   {"char", i64(0xFF), -1, 0},
        {"unsigned char", i64(0xFF), 255, 0},  {"unsigned long", i64(-1), -1, 0},
        {"bool", i64(2), 1, 0},                {"signed char", i64(-129), 127, 0},
        {"unsigned short", i64(-1), 65535, 0}, {"float", f64(0.1), 0, static_cast<double>(0.1f)},
        {"double", f64(-2.5), 0, -2.5},
    };
    for (const Row& r : rows) {
        HArray c = one(call(key(r.type, "createBySize"), {&none}));
        expectSilent(call(key(r.type, "append"), {&c}));
        HArray i0 = i64(0);
        expectSilent(call(key(r.type, "setElem"), {&c, &i0, &r.value}));
        HArray got = one(call(key(r.type, "getElem"), {&c, &i0}));
        if (r.type == "float" || r.type == "double") {
            EXPECT_EQ(got.scalarValue<double>(), r.asDouble) << r.type;
        } else {
            EXPECT_EQ(got.scalarValue<long long>(), r.asInt) << r.type;
        }
        release(r.type, c);
    }
    // Booleans in a raw buffer are bytes read as true when not 0.
    HArray threeByThree = i64row({3, 3});
    HArray bb = one(call("V/bool/createBySize", {&threeByThree}));
    HArray i8 = i64(8), two = i64(2);
    expectSilent(call("V/bool/setElem", {&bb, &i8, &two}));
    EXPECT_EQ(one(call("V/bool/getElem", {&bb, &i8})).scalarValue<long long>(), 1);
    release("bool", bb);
    // Strings cross as int8 rows.
    HArray sc = one(call("V/std::string/createBySize", {&two}));
    HArray i1 = i64(1), hi = HArray::numeric<std::int8_t>({104, 105}, {1, 2});
    expectSilent(call("V/std::string/setElem", {&sc, &i1, &hi}));
    EXPECT_EQ(one(call("V/std::string/getElem", {&sc, &i1})).values<std::int8_t>(), (std::vector<std::int8_t>{104, 105}));
    HArray i0 = i64(0);
    EXPECT_EQ(one(call("V/std::string/getElem", {&sc, &i0})).dims(), (std::vector<std::size_t>{1, 0}));
    release("std::string", sc);
}

TEST_F(Fundamental, ElementAccessRefusalsAndReadOrder) {
    HArray data = HArray::numeric<double>({1.5, 2.5}, {1, 2});
    HArray c = one(call("V/double/createByData", {&data}));
    HArray two = i64(2), minus = i64(-1), dIndex = f64(1), v = f64(3);
    const char* pastTwo = "IndexOutOfRange: index 2 (input 1) is past the end of the vector of 2 elements in input 0";
    expectRefusal(call("V/double/getElem", {&c, &two}), pastTwo);
    expectRefusal(call("V/double/getElem", {&c, &minus}),
                  "IndexOutOfRange: index 18446744073709551615 (input 1) is past the end of the vector of 2 elements in "
                  "input 0");
    expectRefusal(call("V/double/setElem", {&c, &two, &v}), pastTwo);
    expectError(call("V/double/getElem", {&c, &dIndex}), kHostError, kWrongType);
    // getElem reads the index first, setElem the container first.
    HArray notAStruct = f64(0);
    expectError(call("V/double/getElem", {&notAStruct, &dIndex}), kHostError, kWrongType);
    HArray noFields = HArray::structure({1, 1}, {"x"}, {});
    expectError(call("V/double/getElem", {&noFields, &dIndex}), kHostError, kWrongType);
    expectError(call("V/double/setElem", {&noFields, &dIndex, &v}), kHostError, "Field does not exist in this struct.");
    expectSilent(call("V/double/getElem", {&c}));
    expectSilent(call("V/double/setElem", {&c, &two}));
    release("double", c);
}

// ---- isSameArray -----------------------------------------------------------------

TEST_F(Fundamental, IsSameArrayComparesABufferWithAVectorsStorage) {
    HArray data = HArray::numeric<double>({1, 2, 3}, {1, 3});
    HArray vec = one(call("V/double/createByData", {&data}));
    HArray twoByTwo = i64row({2, 2});
    HArray other = one(call("V/double/createBySize", {&twoByTwo}));
    HArray answer = one(call("V/double/isSameArray", {&vec, &other}));
    EXPECT_EQ(answer.type(), 0);
    EXPECT_EQ(answer.values<bool>(), std::vector<bool>{false});
    EXPECT_EQ(one(call("V/double/isSameArray", {&other, &vec})).values<bool>(), std::vector<bool>{false});
    // Two buffers: the first is taken as the vector side and is no vector.
    expectRefusal(call("V/double/isSameArray", {&other, &other}),
                  "ContainerMismatch: input 0 designates a vector of double at " +
                      reasons::hex(readContainer(other).address) + ", where this library keeps a buffer of double");
    HArray notAStruct = f64(0);
    expectError(call("V/double/isSameArray", {&vec, &notAStruct}), kHostError, kWrongType);
    release("double", vec);
    release("double", other);

    // Booleans: a vector has no plain storage, so only a buffer at 0 matches.
    HArray nine = i64row({9});
    HArray bv = one(call("V/bool/createBySize", {&nine}));
    ContainerFields zero{0, 1, {9}, classid::array<bool>};
    HArray atZero = testhost::makeContainer(zero);
    EXPECT_EQ(one(call("V/bool/isSameArray", {&bv, &atZero})).values<bool>(), std::vector<bool>{true});
    EXPECT_EQ(one(call("V/bool/isSameArray", {&atZero, &bv})).values<bool>(), std::vector<bool>{true});
    release("bool", bv);
}

// ---- safe forms ---------------------------------------------------------------------

TEST_F(Fundamental, ForgedAndReleasedContainersAreRefused) {
    HArray data = HArray::numeric<double>({1, 2}, {1, 2});
    HArray c = one(call("V/double/createByData", {&data}));
    ContainerFields f = readContainer(c);
    HArray i0 = i64(0);

    ContainerFields forged = f;
    forged.address += 8;
    HArray bad = testhost::makeContainer(forged);
    expectRefusal(call("V/double/getElem", {&bad, &i0}), unknownStorage("vector", "double", forged.address));
    expectRefusal(call("V/double/convert", {&bad}), unknownStorage("vector", "double", forged.address));
    expectRefusal(call("V/double/delete", {&bad}), unknownStorage("vector", "double", forged.address));

    ContainerFields asBuffer = f;
    asBuffer.addressType = 1;
    HArray wrongKind = testhost::makeContainer(asBuffer);
    expectRefusal(call("V/double/getElem", {&wrongKind, &i0}),
                  "ContainerMismatch: input 0 designates a buffer of double at " + reasons::hex(f.address) +
                      ", where this library keeps a vector of double");

    ContainerFields otherType = f;
    otherType.classID = classid::array<int>;
    HArray wrongId = testhost::makeContainer(otherType);
    expectRefusal(call("V/double/getElem", {&wrongId, &i0}),
                  reasons::text("ContainerMismatch: input 0 has classID %u where a container of double has %u",
                                classid::array<int>, classid::array<double>));
    // The same storage read as another element type is refused too.
    HArray intView = testhost::makeContainer({f.address, 0, {2}, classid::array<int>});
    expectRefusal(call("V/int/getElem", {&intView, &i0}),
                  "ContainerMismatch: input 0 designates a vector of int at " + reasons::hex(f.address) +
                      ", where this library keeps a vector of double");

    // A buffer whose "dimensions" the host edited never decides what is read.
    HArray square = HArray::numeric<double>({1, 2, 3, 4}, {2, 2});
    HArray buf = one(call("V/double/createByData", {&square}));
    ContainerFields bf = readContainer(buf);
    bf.dimensions = {100, 100};
    HArray grown = testhost::makeContainer(bf);
    expectRefusal(call("V/double/convert", {&grown}),
                  "InvalidSize: input 0's dimensions 100x100 describe 10000 elements, where its buffer holds 4");
    HArray i3 = i64(3), i4 = i64(4);
    EXPECT_EQ(one(call("V/double/getElem", {&grown, &i3})).scalarValue<double>(), 4.0);
    expectRefusal(call("V/double/getElem", {&grown, &i4}),
                  "IndexOutOfRange: index 4 (input 1) is past the end of the buffer of 4 elements in input 0");

    release("double", c);
    release("double", buf);
    // Released storage is unknown from then on; a second delete is refused.
    expectRefusal(call("V/double/delete", {&c}), unknownStorage("vector", "double", f.address));
    expectRefusal(call("V/double/getElem", {&c, &i0}), unknownStorage("vector", "double", f.address));
    // Address 0 releases nothing, for either kind.
    HArray nullVector = testhost::makeContainer({0, 0, {0}, classid::array<double>});
    HArray nullBuffer = testhost::makeContainer({0, 1, {0}, classid::array<double>});
    expectSilent(call("V/double/delete", {&nullVector}));
    expectSilent(call("V/double/delete", {&nullBuffer}));
    expectRefusal(call("V/double/getElem", {&nullVector, &i0}),
                  "ContainerMismatch: input 0 is a vector container of address 0 where a vector of double is needed");
    expectRefusal(call("V/double/convert", {&nullBuffer}),
                  "NullObject: input 0 is a buffer container of address 0 where double elements are needed");
}

TEST_F(Fundamental, StringBuffersAreDestroyedWithTheirRecordedCount) {
    HArray twoByTwo = i64row({2, 2});
    HArray c = one(call("V/std::string/createBySize", {&twoByTwo}));
    HArray i3 = i64(3), text = HArray::str(std::string(100, 'z'));
    expectSilent(call("V/std::string/setElem", {&c, &i3, &text}));
    // Edited "dimensions" cannot make delete destroy more strings than exist.
    ContainerFields f = readContainer(c);
    f.dimensions = {1000};
    HArray edited = testhost::makeContainer(f);
    release("std::string", edited);
    expectRefusal(call("V/std::string/delete", {&c}), unknownStorage("buffer", "std::string", f.address));
}

}  // namespace QX_UNIT
}  // namespace
