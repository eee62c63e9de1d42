// The operation tags and the eleven fixed-size matrices, driven through the
// interface library. Every computed value is compared bit for bit with what
// the image library's own cv::Matx gives for the same converted inputs.
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/fixedsize.hpp"
#include "common/reasontable.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace fixedtest;
using checks::expectRefused;
using testhost::HandleFields;

// The identifier of the vector class derived from cv::Matx<T, M, N>: the
// columns have one, cv::Vec<T, M>; 0 for the rows.
template <typename T, int M, int N>
constexpr std::uint32_t vectorIdOf() {
    // The branch not taken is never instantiated, so a row class does not ask classid for a vector
    // identifier. The 0 returned for rows is what VectorHandlesStandForTheirColumn tests to skip
    // them at compile time.
    if constexpr (N == 1)
        return classid::of<cv::Vec<T, M>>;
    else
        return 0;
}

// One bound matrix class: element type, shape, class identifier and the
// identifier of its derived vector.
template <typename T, int M, int N>
struct MatxClass {
    using E = T;
    using Mx = cv::Matx<T, M, N>;
    using HostIn = std::conditional_t<std::is_floating_point_v<T>, double, long long>;
    // k is the element count and also the largest number of values a constructor key takes. One of
    // m and n is 1 in each of the eleven classes, so k is the length of the row or column and val
    // can be walked as a flat list.
    static constexpr int m = M, n = N, k = M * N;
    // The identifiers next to id matter too: the tests expect id + 1 as the holder identifier of a
    // newly made object and accept id + 2 in its place on release.
    static constexpr std::uint32_t id = classid::of<Mx>, vecId = vectorIdOf<T, M, N>();
    static std::string elem() { return Elem<T>::name; }
    // The result is pasted into lookup keys, so its spelling counts to the character, including
    // the single space after each comma: Matx12f gives "cv::Matx<float, 1, 2>".
    static std::string cls() {
        return "cv::Matx<" + elem() + ", " + std::to_string(M) + ", " + std::to_string(N) + ">";
    }
    static std::string vecCls() { return "cv::Vec<" + elem() + ", " + std::to_string(k) + ">"; }
    static std::string b(const std::string& c) { return "[" + c + "]"; }
    // The "@" opens the argument list and appears only when there is one. For Matx12f, ctorKey(0)
    // is "A/cv::Matx<float, 1, 2>" and ctorKey(2) is "A/cv::Matx<float, 1, 2>@[float],[float]".
    static std::string ctorKey(int values) {
        std::string key = "A/" + cls();
        for (int i = 0; i < values; ++i) key += (i == 0 ? "@" : ",") + b(elem());
        return key;
    }
    // Works like ctorKey, with the result class after "#". For Matx12f, staticKey("all", 1) is
    // "MF/static/cv::Matx<float, 1, 2>/all@[float]#[cv::Matx<float, 1, 2>]", and a factory without
    // arguments goes straight from its name to "#".
    static std::string staticKey(const std::string& name, int values) {
        std::string key = "MF/static/" + cls() + "/" + name;
        for (int i = 0; i < values; ++i) key += (i == 0 ? "@" : ",") + b(elem());
        return key + "#" + b(cls());
    }
    // The key lists only the operand after the receiver, yet the call passes both, receiver first:
    // "dot" is called with {&a, &b} though one ConstRef is written. Only methods taking one matrix
    // of the same class fit this form.
    static std::string methodKey(const std::string& name, const std::string& result) {
        return "MF/" + cls() + "/" + name + "@" + b(cls()) + "ConstRef#" + b(result);
    }
    // A row class is sliced by row and a column class by column, so the slice has the shape of the
    // matrix itself and the result class can be cls(). The other direction would give a single
    // element, which is none of the classes here.
    static std::string sliceKey() {
        return "MF/" + cls() + (m == 1 ? "/row" : "/col") + "@[int]#" + b(cls());
    }
    // The two operands are written as ConstRef and the tag as a bare class name. The tag's class
    // is therefore part of the key, and it selects which operation the constructor performs.
    static std::string taggedKey(const std::string& tag) {
        return "A/" + cls() + "@" + b(cls()) + "ConstRef," + b(cls()) + "ConstRef," + b(tag);
    }
    static std::string copyKey() { return "A/" + cls() + "@" + b(cls()) + "ConstRef"; }
    // Builds the host array for one value. HostIn is double for floating elements and long long
    // for integral ones, so values outside the element's range can still be passed and the
    // conversion is left to the code under test.
    static HArray in(HostIn v) { return Elem<T>::in(v); }
    static std::vector<T> read(const HArray& h) { return elements<T>(cls(), h); }
    // A new matrix made from the first k values through the k-value constructor.
    static const HArray& from(Owned& owned, const std::vector<HostIn>& values) {
        // args is filled completely before any address is taken from it. Merging the two loops
        // would leave dangling pointers in p as soon as push_back reallocates args. values must
        // hold at least k entries; the sample lists have four, the largest k.
        std::vector<HArray> args;
        for (int i = 0; i < k; ++i) args.push_back(in(values[static_cast<std::size_t>(i)]));
        std::vector<const HArray*> p;
        for (const HArray& a : args) p.push_back(&a);
        // Returns a reference to the handle kept by owned. Tests hold several of these while
        // making further objects, so Owned has to keep earlier handles in place.
        return owned.make(cls(), ctorKey(k), p);
    }
    // The same matrix built by the library's constructor directly.
    static Mx expected(const std::vector<HostIn>& values) {
        // Each element goes through asElement, so the expected matrix starts from converted
        // values, not from the raw host numbers. Extra entries in values are ignored, which lets
        // one four-value list serve every shape.
        Mx r;
        for (int i = 0; i < k; ++i) r.val[i] = asElement<T>(values[static_cast<std::size_t>(i)]);
        return r;
    }
};

using Matx12f = MatxClass<float, 1, 2>;
using Matx21f = MatxClass<float, 2, 1>;
using Matx12d = MatxClass<double, 1, 2>;
using Matx21d = MatxClass<double, 2, 1>;
using Matx21i = MatxClass<int, 2, 1>;
using Matx31d = MatxClass<double, 3, 1>;
using Matx41d = MatxClass<double, 4, 1>;
using Matx21b = MatxClass<unsigned char, 2, 1>;
using Matx31f = MatxClass<float, 3, 1>;
using Matx31i = MatxClass<int, 3, 1>;
using Matx41f = MatxClass<float, 4, 1>;
using AllMatx = ::testing::Types<Matx12f, Matx21f, Matx12d, Matx21d, Matx21i, Matx31d, Matx41d, Matx21b, Matx31f,
                                 Matx31i, Matx41f>;

// Sample inputs per element type: values that the conversions change (a
// float beyond range, 0.1, int64 values beyond 32 or 8 bits), and operand
// pairs whose exact results stay in range.
template <typename T>
struct Samples;
template <>
struct Samples<float> {
    static std::vector<double> values() { return {2.5, 0.1, 1e39, -3.0}; }
    static std::vector<double> a() { return {1.5, -2.25, 16777216.0, 3.0}; }
    // The fourth pair is reached only by Matx41f. There 3.0 * -0.0 is -0.0 and 3.0 / -0.0 is minus
    // infinity, so the sign of the zero has to survive the conversion.
    static std::vector<double> b() { return {0.5, 4.0, 1.0, -0.0}; }
    static std::pair<double, double> range() { return {-1.0, 1.0}; }
};
template <>
struct Samples<double> {
    static std::vector<double> values() { return {2.5, 0.1, 1e39, -3.0}; }
    // Only Matx41d reaches the fourth pair, where 1e200 * 1e200 overflows a double to infinity
    // while 1e200 / 1e200 is 1.
    static std::vector<double> a() { return {1.5, -2.25, 16777216.0, 1e200}; }
    static std::vector<double> b() { return {0.1, 4.0, 1.0, 1e200}; }
    static std::pair<double, double> range() { return {-1.0, 1.0}; }
};
template <>
struct Samples<int> {
    // 4294967303 is 2^32 + 7, so its low 32 bits are 7. 2147483647 is the largest int and needs no
    // change.
    static std::vector<long long> values() { return {4294967303LL, -5, 2147483647, 9}; }
    static std::vector<long long> a() { return {7, -7, 100000, 9}; }
    // No divisor here may be 0, because ElementwiseOperationsMatchTheLibrary expects quotients for
    // these pairs and not refusals. With a() they give 7 / 2 = 3, -7 / 2 = -3 and 100000 / 3 =
    // 33333.
    static std::vector<long long> b() { return {2, 2, 3, -4}; }
    static std::pair<long long, long long> range() { return {-5, 20}; }
};
template <>
struct Samples<unsigned char> {
    static std::vector<long long> values() { return {300, -1, 7, 255}; }
    // Matx21b uses the first two pairs, chosen so that results leave 0 to 255: 200 + 100 is 300
    // and 100 - 200 is -100, which the library's saturating cast turns into 255 and 0. The
    // quotients are 2 and 0.
    static std::vector<long long> a() { return {200, 100, 20, 7}; }
    static std::vector<long long> b() { return {100, 200, 20, 2}; }
    static std::pair<long long, long long> range() { return {0, 200}; }
};

// The type parameter is a MatxClass, not a cv::Matx, so each test gets its keys, identifiers and
// conversions from the same place as its expected values.
template <typename C>
class MatxKeys : public libtest::LibraryTest {};
TYPED_TEST_SUITE(MatxKeys, AllMatx);

// ---- construction -------------------------------------------------------------------

TYPED_TEST(MatxKeys, ValueConstructorsSetTheGivenValuesAndZeroTheRest) {
    using C = TypeParam;
    using T = typename C::E;
    const auto values = Samples<T>::values();
    // The number of arguments of a C++ constructor is fixed at compile time, so the counts 0 to k
    // are unfolded from an index sequence and not looped over. The fold runs the inner lambda once
    // per count: for k = 2 it covers 0, 1 and 2 values.
    [&]<std::size_t... J>(std::index_sequence<J...>) {
        (
            [&] {
                constexpr int j = static_cast<int>(J);
                SCOPED_TRACE(C::ctorKey(j));
                // The library's constructor with exactly j values.
                const auto expected = constructedFrom<typename C::Mx, T, J>(values);
                // args must be complete before the loop below takes addresses from it, since
                // growing the vector would move its elements.
                const std::vector<HArray> args = hostInputs<C>(values, j);
                std::vector<const HArray*> p;
                for (const HArray& a : args) p.push_back(&a);
                Owned owned;
                const HArray& h = owned.make(C::cls(), C::ctorKey(j), p);
                const HandleFields f = readHandle(h);
                EXPECT_EQ(f.classID, C::id);
                EXPECT_EQ(f.sharedPtrClassID, C::id + 1);
                // A non-zero holder address means that the handle owns its object; handles that
                // merely refer to one carry 0 here, as the hand-built structure in a later test
                // does.
                EXPECT_NE(f.sharedPtrAddress, 0u);
                EXPECT_TRUE(sameBits(C::read(h), expected));
                // Any other count is answered with silence.
                p.push_back(p.empty() ? &h : p.back());
                // p now has one input more than the key names. The extra is a repeat of the last
                // value or, for j = 0 where there is nothing to repeat, the new matrix's own
                // handle.
                expectSilent(call(C::ctorKey(j), p));
            }(),
            ...);
    }(std::make_index_sequence<C::k + 1>{});
}

TYPED_TEST(MatxKeys, ValuesOfTheWrongHostTypeAreRefused) {
    using C = TypeParam;
    // float and double values arrive as double arrays, integral ones as int64.
    const HArray wrong = std::is_floating_point_v<typename C::E> ? i64(1) : f64(1.0);
    // The input count is right here, so the call gets past the count check, which answers with
    // silence, and fails on the type of the array.
    expectError(call(C::ctorKey(1), {&wrong}), kHostError, kWrongType);
    expectError(call(C::staticKey("all", 1), {&wrong}), kHostError, kWrongType);
    // This array has the element type the class wants but holds no value, so the failure comes
    // from its size and not from its type.
    const HArray empty = std::is_floating_point_v<typename C::E> ? HArray::numeric<double>({}, {0, 0})
                                                                   : HArray::numeric<long long>({}, {0, 0});
    expectError(call(C::ctorKey(1), {&empty}), kHostError, "");
}

TYPED_TEST(MatxKeys, FactoriesMatchTheLibrary) {
    using C = TypeParam;
    using T = typename C::E;
    Owned owned;
    // The first sample does not fit the integral types: it is 4294967303 for int and 300 for
    // unsigned char. The factory must therefore convert its argument just as asElement does for
    // the expected matrix.
    const auto alpha = Samples<T>::values()[0];
    const HArray a = C::in(alpha);
    EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::staticKey("all", 1), {&a})), C::Mx::all(asElement<T>(alpha))));
    EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::staticKey("zeros", 0))), C::Mx::zeros()));
    EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::staticKey("ones", 0))), C::Mx::ones()));
    // With a single row or column the diagonal has one element, so eye gives 1 followed by zeros,
    // such as {1, 0, 0} for a three-element column.
    const HArray& eye = owned.make(C::cls(), C::staticKey("eye", 0));
    EXPECT_TRUE(sameBits(C::read(eye), C::Mx::eye()));
    EXPECT_EQ(readHandle(eye).classID, C::id);
    // A factory with one input too many, or lacking the one it needs, returns nothing and raises
    // no error, like the constructors.
    expectSilent(call(C::staticKey("zeros", 0), {&a}));
    expectSilent(call(C::staticKey("all", 1), {}));
}

TYPED_TEST(MatxKeys, RandomFactoriesDrawFromTheLibrarysGenerator) {
    using C = TypeParam;
    using T = typename C::E;
    // randu reads the pair as lower and upper bound, while randn reads it as mean and standard
    // deviation. For int that is -5 to 20 in one case and mean -5 with deviation 20 in the other.
    const auto [lo, hi] = Samples<T>::range();
    const HArray a = C::in(lo), b = C::in(hi);
    for (const char* name : {"randu", "randn"}) {
        SCOPED_TRACE(name);
        Owned owned;
        for (int seed : {1, 12345}) {
            cv::setRNGSeed(seed);
            const HArray& h = owned.make(C::cls(), C::staticKey(name, 2), {&a, &b});
            // The generator is reset to the same seed before each of the two draws. Without this
            // second reset the library call would continue the sequence and give other numbers.
            // OpenCV keeps one default generator per thread, so both draws must also happen in the
            // same thread.
            cv::setRNGSeed(seed);
            const typename C::Mx expected = std::string(name) == "randu" ? C::Mx::randu(asElement<T>(lo), asElement<T>(hi))
                                                                          : C::Mx::randn(asElement<T>(lo), asElement<T>(hi));
            EXPECT_TRUE(sameBits(C::read(h), expected));
        }
        expectSilent(call(C::staticKey(name, 2), {&a, &b, &b}));
    }
}

TYPED_TEST(MatxKeys, CopiesAreNewObjects) {
    using C = TypeParam;
    using T = typename C::E;
    Owned owned;
    const HArray& source = C::from(owned, Samples<T>::a());
    const HArray& copy = owned.make(C::cls(), C::copyKey(), {&source});
    // Differing addresses show that the copy is a separate object; equal values alone would also
    // hold for a second handle to the source.
    EXPECT_NE(readHandle(copy).address, readHandle(source).address);
    EXPECT_EQ(readHandle(copy).classID, C::id);
    EXPECT_TRUE(sameBits(C::read(copy), C::expected(Samples<T>::a())));
    // A copy of a handle without a holder owns its object.
    const HArray view = borrowed(source);
    const HArray& copy2 = owned.make(C::cls(), C::copyKey(), {&view});
    // view has no holder, so a constructor that carried the source's holder fields over would
    // leave this at 0.
    EXPECT_NE(readHandle(copy2).sharedPtrAddress, 0u);
}

// ---- products and element-wise operations -------------------------------------------

TYPED_TEST(MatxKeys, DotProductsMatchTheLibrary) {
    using C = TypeParam;
    using T = typename C::E;
    Owned owned;
    // The last two pairs separate dot from ddot. In a two-element byte matrix 16 * 16 + 16 * 16 is
    // 512, which wraps to 0 in dot but stays 512 in ddot. In float 16777216 + 1 rounds back to
    // 16777216, while ddot keeps 16777217.
    const std::vector<std::pair<std::vector<typename C::HostIn>, std::vector<typename C::HostIn>>> pairs = {
        {Samples<T>::a(), Samples<T>::b()},
        {Samples<T>::a(), Samples<T>::a()},
        {{16, 16, 16, 16}, {16, 16, 16, 16}},          // 8-bit sums wrap
        {{16777216, 1, 1, 1}, {1, 1, 1, 1}},            // single-precision sums lose the ones
    };
    for (const auto& [x, y] : pairs) {
        const HArray& a = C::from(owned, x);
        const HArray& b = C::from(owned, y);
        const typename C::Mx ea = C::expected(x), eb = C::expected(y);
        // dot accumulates and returns in the element type, ddot in double, so only the first key's
        // result type follows the class.
        const HArray dot = make(C::methodKey("dot", C::elem()), {&a, &b});
        const HArray ddot = make(C::methodKey("ddot", "double"), {&a, &b});
        if constexpr (std::is_floating_point_v<T>) {
            // Widening a float to double is exact, so comparing the doubles' bytes loses nothing.
            // The byte comparison also tells -0.0 from 0.0, which == would not.
            const double expectedDot = static_cast<double>(ea.dot(eb)), got = hostDouble(dot);
            EXPECT_EQ(std::memcmp(&expectedDot, &got, sizeof(double)), 0) << got << " vs " << expectedDot;
        } else {
            EXPECT_EQ(hostInt(dot), static_cast<long long>(ea.dot(eb)));
        }
        EXPECT_EQ(hostDouble(ddot), ea.ddot(eb));
    }
    const HArray& a = C::from(owned, Samples<T>::a());
    // The receiver counts as an input, so one handle is one too few for dot and three are one too
    // many for ddot.
    expectSilent(call(C::methodKey("dot", C::elem()), {&a}));
    expectSilent(call(C::methodKey("ddot", "double"), {&a, &a, &a}));
}

TYPED_TEST(MatxKeys, ElementwiseOperationsMatchTheLibrary) {
    using C = TypeParam;
    using T = typename C::E;
    using Mx = typename C::Mx;
    Owned owned;
    const HArray& a = C::from(owned, Samples<T>::a());
    const HArray& b = C::from(owned, Samples<T>::b());
    const Mx ea = C::expected(Samples<T>::a()), eb = C::expected(Samples<T>::b());
    // The tags are ordinary objects with handles of their own, released through owned like the
    // matrices.
    const HArray& add = owned.make("cv::Matx_AddOp", "A/cv::Matx_AddOp");
    const HArray& sub = owned.make("cv::Matx_SubOp", "A/cv::Matx_SubOp");
    const HArray& mulTag = owned.make("cv::Matx_MulOp", "A/cv::Matx_MulOp");
    const HArray& divTag = owned.make("cv::Matx_DivOp", "A/cv::Matx_DivOp");
    struct Case {
        std::string key;
        std::vector<const HArray*> inputs;
        Mx expected;
    };
    // Each operation but addition and subtraction is reached by two routes, the method and the
    // tagged constructor, and both must agree with the library. The expected matrices are computed
    // before any call is made, so they cannot be affected by one.
    const std::vector<Case> cases = {
        {C::methodKey("mul", C::cls()), {&a, &b}, ea.mul(eb)},
        {C::methodKey("div", C::cls()), {&a, &b}, ea.div(eb)},
        {C::taggedKey("cv::Matx_AddOp"), {&a, &b, &add}, Mx(ea, eb, cv::Matx_AddOp())},
        {C::taggedKey("cv::Matx_SubOp"), {&a, &b, &sub}, Mx(ea, eb, cv::Matx_SubOp())},
        {C::taggedKey("cv::Matx_MulOp"), {&a, &b, &mulTag}, Mx(ea, eb, cv::Matx_MulOp())},
        {C::taggedKey("cv::Matx_DivOp"), {&a, &b, &divTag}, Mx(ea, eb, cv::Matx_DivOp())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const HArray& r = owned.make(C::cls(), c.key, c.inputs);
        EXPECT_EQ(readHandle(r).classID, C::id);
        EXPECT_TRUE(sameBits(C::read(r), c.expected));
        // The inputs are only read.
        EXPECT_TRUE(sameBits(C::read(a), ea));
    }
    // The tag is never read: a tag handle naming no object selects as well.
    const HArray nullAdd = nullHandle(classid::of<cv::Matx_AddOp>);
    EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::taggedKey("cv::Matx_AddOp"), {&a, &b, &nullAdd})),
                         Mx(ea, eb, cv::Matx_AddOp())));
    // A tag of another class is refused, whichever position it takes.
    expectError(call(C::taggedKey("cv::Matx_AddOp"), {&a, &b, &sub}), kInterface, kAccessViolation);
    // The class of the tag input is checked even though its object is not read: a matrix in the
    // tag's place is refused, and on the next line so is a tag in a matrix's place.
    expectError(call(C::taggedKey("cv::Matx_DivOp"), {&a, &b, &a}), kInterface, kAccessViolation);
    expectError(call(C::taggedKey("cv::Matx_AddOp"), {&add, &b, &add}), kInterface, kAccessViolation);
    expectSilent(call(C::taggedKey("cv::Matx_AddOp"), {&a, &b}));
}

TYPED_TEST(MatxKeys, SlicesCopyTheOneRowOrColumnAndRefuseOtherIndices) {
    using C = TypeParam;
    using T = typename C::E;
    Owned owned;
    const HArray& a = C::from(owned, Samples<T>::a());
    const typename C::Mx ea = C::expected(Samples<T>::a());
    for (long long i : {0LL, 4294967296LL}) {  // 2^32 keeps its low 32 bits, 0
        const HArray index = i64(i);
        const HArray& s = owned.make(C::cls(), C::sliceKey(), {&a, &index});
        // A slice has the same shape and values as its source, so only the address shows that it
        // is a new object and not a view.
        EXPECT_NE(readHandle(s).address, readHandle(a).address);
        if constexpr (C::m == 1)
            EXPECT_TRUE(sameBits(C::read(s), ea.row(0)));
        else
            EXPECT_TRUE(sameBits(C::read(s), ea.col(0)));
    }
    // The index counts rows of a row matrix or columns of a column matrix, so 0 is the only valid
    // one. Even 1 is refused, although each matrix has an element 1. The low 32 bits of 4294967295
    // are -1, so it fails as a negative index.
    for (long long i : {1LL, -1LL, static_cast<long long>(C::k), 2147483647LL, 4294967295LL}) {
        const HArray index = i64(i);
        expectRefused(call(C::sliceKey(), {&a, &index}), kIndexOutOfRange);
    }
    const HArray wrong = f64(0);
    expectError(call(C::sliceKey(), {&a, &wrong}), kHostError, kWrongType);
}

// ---- element container --------------------------------------------------------------

TYPED_TEST(MatxKeys, ValContainerIsAViewOfTheElements) {
    using C = TypeParam;
    using T = typename C::E;
    Owned owned;
    const HArray& h = C::from(owned, Samples<T>::a());
    const HArray container = make("DM/?get/" + C::cls() + "/val", {&h});
    const testhost::ContainerFields f = testhost::readContainer(container);
    // The container points at the matrix's own storage: val is where a cv::Matx begins, so the two
    // addresses are equal. A differing address would mean that the elements had been copied.
    EXPECT_EQ(f.address, readHandle(h).address);
    EXPECT_EQ(f.addressType, 1u);
    // The container is one-dimensional with k entries, whatever the shape, so a row and a column
    // of two look the same through it.
    EXPECT_EQ(f.dimensions, std::vector<std::int64_t>{C::k});
    EXPECT_EQ(f.classID, classid::array<T>);
    // A write through the container changes the matrix in place.
    const HArray last = i64(C::k - 1), five = C::in(5);
    expectSilent(call(std::string("V/") + C::elem() + "/setElem", {&container, &last, &five}));
    typename C::Mx expected = C::expected(Samples<T>::a());
    expected.val[C::k - 1] = 5;
    EXPECT_TRUE(sameBits(C::read(h), expected));
    // unit becomes all zeros with a 1 in the last place, which makes ddot pick out the last
    // element of h. For k = 2 and floating elements that is 1.5 * 0 + 5 * 1 = 5, so the library's
    // arithmetic sees both writes made through containers.
    const HArray& unit = owned.make(C::cls(), C::ctorKey(0));
    const HArray unitContainer = make("DM/?get/" + C::cls() + "/val", {&unit});
    const HArray one = C::in(1);
    expectSilent(call(std::string("V/") + C::elem() + "/setElem", {&unitContainer, &last, &one}));
    EXPECT_EQ(hostDouble(make(C::methodKey("ddot", "double"), {&h, &unit})), 5.0);
    // The container owns nothing: its delete is refused and the matrix stays.
    expectError(call(std::string("V/") + C::elem() + "/delete", {&container}), kInterface, errors::kContainerMismatch);
    EXPECT_TRUE(sameBits(C::read(h), expected));
    // Reads past its elements are refused.
    const HArray past = i64(C::k);
    // The valid indices are 0 to k - 1, so k is the first one past the end.
    expectRefused(call(std::string("V/") + C::elem() + "/getElem", {&container, &past}), kIndexOutOfRange);
    expectSilent(call("DM/?get/" + C::cls() + "/val", {&h, &h}));
}

TYPED_TEST(MatxKeys, AContainerKeptAfterItsMatrixIsReleasedNamesNothing) {
    using C = TypeParam;
    // Made without an Owned because the test releases the matrix itself in the middle; an Owned
    // would try to release the same handle again.
    HArray h = make(C::ctorKey(0));
    const HArray container = make("DM/?get/" + C::cls() + "/val", {&h});
    release(C::cls(), h);
    const HArray zero = i64(0);
    // The container still carries the old address, so it has to be recognised as retired before
    // anything is read; otherwise this would touch freed memory. Index 0 was valid before the
    // release, so the refusal is due to the matrix being gone.
    expectError(call(std::string("V/") + C::elem() + "/getElem", {&container, &zero}), kInterface, errors::kUnknownHandle);
    const HArray one = C::in(1);
    expectError(call(std::string("V/") + C::elem() + "/setElem", {&container, &zero, &one}), kInterface,
                errors::kUnknownHandle);
    // A live matrix read again lends its elements again.
    HArray g = make(C::ctorKey(0));
    // The allocator may give g the address that h had, so retiring a container must not stop the
    // same address from being lent out again.
    const HArray again = make("DM/?get/" + C::cls() + "/val", {&g});
    EXPECT_EQ(elements<typename C::E>(C::cls(), g).size(), static_cast<std::size_t>(C::k));
    (void)again;
    release(C::cls(), g);
}

// ---- handles ------------------------------------------------------------------------

TYPED_TEST(MatxKeys, HandlesOfOtherClassesAndHandlesNamingNoObject) {
    using C = TypeParam;
    using T = typename C::E;
    Owned owned;
    const HArray& a = C::from(owned, Samples<T>::a());
    const HArray& tag = owned.make("cv::Matx_AddOp", "A/cv::Matx_AddOp");
    // Another shape with the same element count, and a holder identifier.
    const HArray wrongShape = changed(a, [](HandleFields& f) {
        // Only the identifier changes; the address still names a live object, so the refusal has
        // to come from classID. A row class gets the identifier of a float column and a column
        // class that of a float row, so it never equals the class under test.
        f.classID = C::m == 1 ? classid::of<cv::Matx<float, 2, 1>> : classid::of<cv::Matx<float, 1, 2>>;
    });
    const HArray holderId = changed(a, [](HandleFields& f) { f.classID = C::id + 1; });
    // Each bad handle is tried as copy source, as second operand and as owner of val, because each
    // of these places reads a matrix handle.
    for (const HArray* bad : {&tag, &wrongShape, &holderId}) {
        expectError(call(C::copyKey(), {bad}), kInterface, kAccessViolation);
        expectError(call(C::methodKey("mul", C::cls()), {&a, bad}), kInterface, kAccessViolation);
        expectError(call("DM/?get/" + C::cls() + "/val", {bad}), kInterface, kAccessViolation);
    }
    // A classID sent as a double is truncated toward zero.
    const HArray address = HArray::scalar<std::uint64_t>(readHandle(a).address), id = f64(C::id + 0.9),
                 holder = HArray::scalar<std::uint64_t>(0), holderId2 = HArray::scalar<std::uint32_t>(C::id + 1);
    // Rounding id + 0.9 to the nearest integer would give id + 1, the holder identifier that was
    // just refused, so a successful read proves truncation. The holder address is 0, so this
    // handle borrows the matrix and owns nothing.
    const HArray asDouble = HArray::structure(
        {1, 1}, {"address", "classID", "sharedPtrAddress", "sharedPtrClassID"}, {&address, &id, &holder, &holderId2});
    EXPECT_TRUE(sameBits(C::read(asDouble), C::expected(Samples<T>::a())));
    // A handle naming no object is refused where the object is needed.
    const HArray none = nullHandle(C::id);
    expectError(call(C::copyKey(), {&none}), kInterface, errors::kNullObject);
    expectError(call(C::methodKey("dot", C::elem()), {&a, &none}), kInterface, errors::kNullObject);
    // The tag is a Matx_AddOp while the key wants Matx_SubOp, so this call has two faults. The
    // expected error is the one for the first operand: inputs are judged in order, and the null
    // matrix is reported before the tag's class.
    expectError(call(C::taggedKey("cv::Matx_SubOp"), {&none, &a, &tag}), kInterface, errors::kNullObject);
    expectError(call("DM/?get/" + C::cls() + "/val", {&none}), kInterface, errors::kNullObject);
    const HArray notStruct = f64(1);
    expectError(call(C::copyKey(), {&notStruct}), kHostError, kWrongType);
}

TYPED_TEST(MatxKeys, VectorHandlesStandForTheirColumn) {
    using C = TypeParam;
    using T = typename C::E;
    // The two row classes have no derived vector, so for them the test has an empty body.
    if constexpr (C::vecId != 0) {
        Owned owned;
        std::vector<HArray> args;
        for (int i = 0; i < C::k; ++i) args.push_back(C::in(Samples<T>::a()[static_cast<std::size_t>(i)]));
        std::vector<const HArray*> p;
        for (const HArray& x : args) p.push_back(&x);
        std::string key = "A/" + C::vecCls();
        // The vector's constructor key is put together here because ctorKey starts from the
        // matrix's class name. For two floats it becomes "A/cv::Vec<float, 2>@[float],[float]".
        for (int i = 0; i < C::k; ++i) key += (i == 0 ? "@[" : ",[") + C::elem() + "]";
        const HArray& v = owned.make(C::vecCls(), key, p);
        EXPECT_EQ(readHandle(v).classID, C::vecId);
        const HArray& b = C::from(owned, Samples<T>::b());
        const typename C::Mx ea = C::expected(Samples<T>::a()), eb = C::expected(Samples<T>::b());
        // Read as the column, at the vector's own address.
        EXPECT_TRUE(sameBits(C::read(v), ea));
        const HArray container = make("DM/?get/" + C::cls() + "/val", {&v});
        // cv::Vec derives from cv::Matx and adds no members, so its elements can be lent out as
        // those of the column without a conversion or a copy.
        EXPECT_EQ(testhost::readContainer(container).address, readHandle(v).address);
        // Results are columns, never vectors.
        const HArray& copy = owned.make(C::cls(), C::copyKey(), {&v});
        EXPECT_EQ(readHandle(copy).classID, C::id);
        const HArray& product = owned.make(C::cls(), C::methodKey("mul", C::cls()), {&v, &b});
        EXPECT_EQ(readHandle(product).classID, C::id);
        EXPECT_TRUE(sameBits(C::read(product), ea.mul(eb)));
        // The vector's own release rule does not take a column's holder.
        const HArray& col = C::from(owned, Samples<T>::a());
        // Both identifiers are changed together, so the handle is a consistent vector handle by
        // its fields. Only the address of the holder betrays that a column is behind it, which is
        // why the next line expects an unknown handle and not a class mismatch.
        const HArray asVector = changed(col, [](HandleFields& f) { f.classID = C::vecId; f.sharedPtrClassID = C::vecId + 1; });
        expectError(call("D/" + C::vecCls(), {&asVector}), kInterface, errors::kUnknownHandle);
        // The reverse is refused earlier: reading a column accepts a vector handle, but releasing
        // a column does not, since the holder would be of the other class.
        expectError(call("D/" + C::cls(), {&v}), kInterface, kAccessViolation);
    }
}

TYPED_TEST(MatxKeys, ReleaseRule) {
    using C = TypeParam;
    // An owning handle goes once; a holder identifier of the const form is taken.
    HArray h = make(C::ctorKey(0));
    // asConst and wrong are altered copies of the same handle; h itself is unchanged, so it can
    // still be used to see whether the object lives.
    const HArray asConst = changed(h, [](HandleFields& f) { f.sharedPtrClassID = C::id + 2; });
    const HArray wrong = changed(h, [](HandleFields& f) { f.sharedPtrClassID = C::id; });
    // This refusal has to come before the real release below, because afterwards any handle to
    // this matrix would fail as unknown and the check of the holder identifier would no longer be
    // what is tested.
    expectError(call("D/" + C::cls(), {&wrong}), kInterface, kAccessViolation);
    EXPECT_EQ(C::read(h).size(), static_cast<std::size_t>(C::k));  // still alive
    expectSilent(call("D/" + C::cls(), {&asConst}));
    // h still holds its old fields after the release through asConst. A second release is noticed
    // from the holder address, which no longer belongs to a live object, and not from anything
    // cleared in the handle.
    expectError(call("D/" + C::cls(), {&h}), kInterface, errors::kUnknownHandle);
    expectError(call(C::copyKey(), {&h}), kInterface, errors::kUnknownHandle);
    // Borrowed handles release nothing; a foreign identifier is still refused.
    Owned owned;
    const HArray& live = owned.make(C::cls(), C::ctorKey(0));
    const HArray view = borrowed(live);
    expectSilent(call("D/" + C::cls(), {&view}));
    EXPECT_EQ(C::read(live).size(), static_cast<std::size_t>(C::k));
    // The handle borrows its object, so a release would have nothing to free, but its class is
    // checked all the same. The null handle below with the same foreign identifier passes
    // silently, because without an object there is no class to check.
    const HArray foreign = changed(view, [](HandleFields& f) { f.classID = classid::of<cv::Matx_AddOp>; });
    expectError(call("D/" + C::cls(), {&foreign}), kInterface, kAccessViolation);
    const HArray none = nullHandle(classid::of<cv::Matx_AddOp>);
    expectSilent(call("D/" + C::cls(), {&none}));
    expectSilent(call("D/" + C::cls(), {}));
    // With two inputs only the first is released.
    HArray first = make(C::ctorKey(0));
    // The surplus input is ignored here and does not silence the call as it does for the other
    // keys: first is gone afterwards and live is untouched.
    expectSilent(call("D/" + C::cls(), {&first, &live}));
    EXPECT_EQ(C::read(live).size(), static_cast<std::size_t>(C::k));
}

// ---- transposition --------------------------------------------------------------------

template <typename Row, typename Col>
void checkTransposition() {
    using T = typename Row::E;
    // Row and Col must share one element type, since T is taken from Row and used for both, and
    // both must have two elements, because the vector key and the two-value constructor below are
    // written for two.
    SCOPED_TRACE(Row::cls());
    Owned owned;
    const HArray& row = Row::from(owned, Samples<T>::a());
    // The column gets other values than the row, so a result built from the wrong operand would
    // show.
    const HArray& col = Col::from(owned, Samples<T>::b());
    const typename Row::Mx er = Row::expected(Samples<T>::a());
    const typename Col::Mx ec = Col::expected(Samples<T>::b());
    // t has no arguments besides its receiver, so the key goes from the name straight to "#". The
    // class given to owned is the result's, since the new object has the other shape and is
    // released as such.
    const HArray& rt = owned.make(Col::cls(), "MF/" + Row::cls() + "/t#[" + Col::cls() + "]", {&row});
    EXPECT_EQ(readHandle(rt).classID, Col::id);
    EXPECT_EQ(readHandle(rt).sharedPtrClassID, Col::id + 1);
    EXPECT_TRUE(sameBits(Col::read(rt), er.t()));
    const HArray& ct = owned.make(Row::cls(), "MF/" + Col::cls() + "/t#[" + Row::cls() + "]", {&col});
    EXPECT_EQ(readHandle(ct).classID, Row::id);
    EXPECT_TRUE(sameBits(Row::read(ct), ec.t()));
    const HArray& tag = owned.make("cv::Matx_TOp", "A/cv::Matx_TOp");
    // The key is named after the class being built and takes the opposite shape as its source:
    // toRow reads a column and toCol reads a row.
    const std::string toRow = "A/" + Row::cls() + "@[" + Col::cls() + "]ConstRef,[cv::Matx_TOp]";
    const std::string toCol = "A/" + Col::cls() + "@[" + Row::cls() + "]ConstRef,[cv::Matx_TOp]";
    EXPECT_TRUE(sameBits(Row::read(owned.make(Row::cls(), toRow, {&col, &tag})), typename Row::Mx(ec, cv::Matx_TOp())));
    EXPECT_TRUE(sameBits(Col::read(owned.make(Col::cls(), toCol, {&row, &tag})), typename Col::Mx(er, cv::Matx_TOp())));
    // The column's vector is a column; a tag naming no object still selects.
    const std::string vecKey = "A/cv::Vec<" + Row::elem() + ", 2>@[" + Row::elem() + "],[" + Row::elem() + "]";
    const HArray five = Elem<T>::in(5), six = Elem<T>::in(6);
    const HArray& vec = owned.make("cv::Vec<" + Row::elem() + ", 2>", vecKey, {&five, &six});
    const HArray nullTag = nullHandle(classid::of<cv::Matx_TOp>);
    // The transposed vector is the row {5, 6}, written out directly from the values, so the
    // expectation does not depend on the library's transposition.
    const typename Row::Mx fromVec = typename Row::Mx(T(5), T(6));
    EXPECT_TRUE(sameBits(Row::read(owned.make(Row::cls(), toRow, {&vec, &nullTag})), fromVec));
    // A row where the column is read, or a tag of another class, is refused.
    const HArray& add = owned.make("cv::Matx_AddOp", "A/cv::Matx_AddOp");
    expectError(call(toRow, {&row, &tag}), kInterface, kAccessViolation);
    expectError(call(toRow, {&col, &add}), kInterface, kAccessViolation);
    // The key names the row's method, so a column as receiver is refused even though the column
    // has a t of its own under another key.
    expectError(call("MF/" + Row::cls() + "/t#[" + Col::cls() + "]", {&col}), kInterface, kAccessViolation);
    expectSilent(call(toRow, {&col}));
    expectSilent(call("MF/" + Row::cls() + "/t#[" + Col::cls() + "]", {&row, &row}));
}

class MatxTransposition : public libtest::LibraryTest {};

// Among the eleven classes only the two-element float and double ones exist both as row and as
// column, so these are the only pairs that can transpose into each other.
TEST_F(MatxTransposition, RowsAndColumnsOfTwoTransposeIntoEachOther) {
    checkTransposition<Matx12f, Matx21f>();
    checkTransposition<Matx12d, Matx21d>();
}

// ---- integer division ---------------------------------------------------------------

class IntegerDivision : public libtest::LibraryTest {};

template <typename C>
void checkQuotients() {
    using T = typename C::E;
    SCOPED_TRACE(C::cls());
    Owned owned;
    const HArray& tag = owned.make("cv::Matx_DivOp", "A/cv::Matx_DivOp");
    // Each case has four values per operand so that it fits every shape; a class reads the first
    // k. Values that must cause a refusal therefore sit in the first two places, which two- and
    // three-element columns both reach.
    struct Case {
        std::vector<long long> a, b;
        const char* refusal;  // nullptr: the library's quotient
    };
    const bool isInt = std::is_same_v<T, int>;
    std::vector<Case> cases = {
        {{7, -7, 9, 1}, {2, 2, -4, 1}, nullptr},
        {{200, 9, 9, 1}, {3, 0, 2, 1}, kDivisionByZero},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, kDivisionByZero},
    };
    // The INT_MIN cases apply to int only. Bytes are promoted to int before dividing, so their
    // quotients cannot overflow and zero is the only divisor to refuse.
    if (isInt) {
        // INT_MIN / -1 would be 2147483648, one more than INT_MAX. The refusal uses the same code
        // as division by zero.
        cases.push_back({{INT_MIN, 4, 4, 4}, {-1, 2, 2, 2}, kDivisionByZero});
        cases.push_back({{4, INT_MIN, 4, 4}, {2, 1, 2, 2}, nullptr});  // INT_MIN by 1 is fine
        // With the operands swapped, -1 / INT_MIN is simply 0. The guard must look for INT_MIN in
        // the dividend and -1 in the divisor, not for the two values in either place.
        cases.push_back({{4, -1, 4, 4}, {2, INT_MIN, 2, 2}, nullptr});
    }
    for (const Case& c : cases) {
        const HArray& a = C::from(owned, c.a);
        const HArray& b = C::from(owned, c.b);
        const std::string div = C::methodKey("div", C::cls());
        const std::string ctor = C::taggedKey("cv::Matx_DivOp");
        // The method and the tagged constructor are separate keys that divide, so each case is run
        // through both and must end the same way.
        if (c.refusal) {
            expectError(call(div, {&a, &b}), kInterface, c.refusal);
            expectError(call(ctor, {&a, &b, &tag}), kInterface, c.refusal);
        } else {
            // The library's quotients are computed only in this branch. For a refused case the
            // same call made here by the test would itself raise the divide fault.
            const typename C::Mx ea = C::expected(c.a), eb = C::expected(c.b);
            EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), div, {&a, &b})), ea.div(eb)));
            EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), ctor, {&a, &b, &tag})),
                                 typename C::Mx(ea, eb, cv::Matx_DivOp())));
        }
    }
}

// Integer quotients by zero, and the smallest int by -1, would raise a divide
// fault in the process; they are refused, and the process lives on.
TEST_F(IntegerDivision, QuotientsThatWouldFaultAreRefused) {
    IN_CHILD_PROCESS({
        checkQuotients<Matx21i>();
        checkQuotients<Matx31i>();
        checkQuotients<Matx21b>();
    });
}

TEST_F(IntegerDivision, TruncationTowardZeroAndFloatingQuotientsByZero) {
    Owned owned;
    // -7 / 2 is -3.5, so truncation gives -3 where rounding down would give -4. The expected
    // values are written out as numbers to fix the rule independently of the library.
    const HArray& a = Matx21i::from(owned, {7, -7});
    const HArray& b = Matx21i::from(owned, {2, 2});
    EXPECT_EQ(Matx21i::read(owned.make(Matx21i::cls(), Matx21i::methodKey("div", Matx21i::cls()), {&a, &b})),
              (std::vector<int>{3, -3}));
    // Floating quotients by zero follow IEEE arithmetic and report nothing.
    const HArray& x = Matx31f::from(owned, {1.0, -1.0, 0.0});
    const HArray& zero = Matx31f::from(owned, {0.0, 0.0, 0.0});
    const std::vector<float> q =
        Matx31f::read(owned.make(Matx31f::cls(), Matx31f::methodKey("div", Matx31f::cls()), {&x, &zero}));
    EXPECT_TRUE(std::isinf(q[0]) && q[0] > 0);
    EXPECT_TRUE(std::isinf(q[1]) && q[1] < 0);
    // NaN is unequal to everything, itself included, so 0.0 / 0.0 can only be recognised with
    // isnan.
    EXPECT_TRUE(std::isnan(q[2]));
}

// The refusals' whole text for a few of the guards' cases: the slice index
// and the matrix's rows or columns, the element of the divisor (named as
// div and the tagged constructor name it) that is 0 or -1 under INT_MIN.
TEST_F(IntegerDivision, RefusalsNameTheIndexOrElementAndTheMatrix) {
    Owned owned;
    const HArray& tag = owned.make("cv::Matx_DivOp", "A/cv::Matx_DivOp");
    // The pairs pick out which element is reported. In a / b both elements are bad, INT_MIN by -1
    // and 7 by 0, and the first one is named. In c / b element 0 is 3 / -1, which is fine, so the
    // text moves on to element 1 with its zero divisor.
    const HArray &a = Matx21i::from(owned, {INT_MIN, 7}), &b = Matx21i::from(owned, {-1, 0}),
                 &c = Matx21i::from(owned, {3, 0});
    // The same zero check on bytes: 9 / 1 passes and 9 / 0 is refused, so element 1 is named.
    const HArray &bytes = Matx21b::from(owned, {9, 9}), &noBytes = Matx21b::from(owned, {1, 0});
    const HArray &row = Matx12f::from(owned, {1, 2}), &column = Matx31d::from(owned, {1, 2, 3});
    const HArray one_ = i64(1), three = i64(3), minusOne = i64(-1);
    // The operands are named after the C++ parameters. div has a single parameter a, the divisor,
    // so the receiver is called input 0; the tagged constructor has a and b, and there a is the
    // dividend.
    reasontable::expectExactly({
        {Matx21i::methodKey("div", Matx21i::cls()),
         {&a, &b},
         "DivisionByZero: element 0 is INT_MIN in the dividend matrix (input 0) and -1 in the divisor a, a quotient "
         "past INT_MAX that the processor faults on"},
        {Matx21i::taggedKey("cv::Matx_DivOp"),
         {&c, &b, &tag},
         "DivisionByZero: element 1 of the divisor b, a cv::Matx<int, 2, 1>, is 0; an integer quotient needs a divisor "
         "without zeros"},
        {Matx21i::taggedKey("cv::Matx_DivOp"),
         {&a, &b, &tag},
         "DivisionByZero: element 0 is INT_MIN in the dividend a and -1 in the divisor b, a quotient past INT_MAX that "
         "the processor faults on"},
        {Matx21b::methodKey("div", Matx21b::cls()),
         {&bytes, &noBytes},
         "DivisionByZero: element 1 of the divisor a, a cv::Matx<unsigned char, 2, 1>, is 0; an integer quotient needs "
         "a divisor without zeros"},
        {Matx12f::sliceKey(),
         {&row, &one_},
         "IndexOutOfRange: row i 1 of a cv::Matx<float, 1, 2> is outside its 1 row (0 to 0)"},
        {Matx31d::sliceKey(),
         {&column, &three},
         "IndexOutOfRange: column i 3 of a cv::Matx<double, 3, 1> is outside its 1 column (0 to 0)"},
        {Matx31d::sliceKey(),
         {&column, &minusOne},
         "IndexOutOfRange: column i -1 of a cv::Matx<double, 3, 1> is outside its 1 column (0 to 0)"},
    });
}

// ---- scalars as four-element columns ----------------------------------------------------

class ScalarAsColumn : public libtest::LibraryTest {};

TEST_F(ScalarAsColumn, ScalarHandlesAreReadAsTheirColumnBase) {
    Owned owned;
    const HArray v0 = f64(1), v1 = f64(2), v2 = f64(3), v3 = f64(4);
    const HArray& s = owned.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double],[double],[double],[double]",
                                 {&v0, &v1, &v2, &v3});
    // cv::Scalar_<double> derives from a four-element cv::Vec, which derives from the 4 by 1
    // matrix, so the column's val key accepts the scalar and finds the elements at its own
    // address.
    const HArray container = make("DM/?get/cv::Matx<double, 4, 1>/val", {&s});
    EXPECT_EQ(testhost::readContainer(container).address, readHandle(s).address);
    EXPECT_EQ(testhost::readContainer(container).dimensions, std::vector<std::int64_t>{4});
    const HArray three = i64(3), nine = f64(9);
    expectSilent(call("V/double/setElem", {&container, &three, &nine}));
    // The scalar's fourth value was 4 and is now 9: the write through the column's container
    // reached the scalar itself.
    EXPECT_EQ(Matx41d::read(s), (std::vector<double>{1, 2, 3, 9}));
    const HArray& copy = owned.make(Matx41d::cls(), Matx41d::copyKey(), {&s});
    EXPECT_EQ(readHandle(copy).classID, (classid::of<cv::Matx<double, 4, 1>>));
    const HArray two = f64(2);
    const HArray& twos = owned.make(Matx41d::cls(), Matx41d::staticKey("all", 1), {&two});
    // The product is taken after that write, so the last element is 9 * 2 = 18 and not 4 * 2 = 8.
    const HArray& product = owned.make(Matx41d::cls(), Matx41d::methodKey("mul", Matx41d::cls()), {&s, &twos});
    EXPECT_EQ(Matx41d::read(product), (std::vector<double>{2, 4, 6, 18}));
    // Not where a three-element column is read, and not released as a column.
    expectError(call(Matx31d::copyKey(), {&s}), kInterface, kAccessViolation);
    // A scalar may be read as its column base but must be released under its own class, the same
    // rule as for vectors.
    expectError(call("D/" + Matx41d::cls(), {&s}), kInterface, kAccessViolation);
    // Releasing the scalar retires the container over its values.
    HArray t = make("A/cv::Scalar_<double>@[double]", {&v0});
    const HArray kept = make("DM/?get/cv::Matx<double, 4, 1>/val", {&t});
    release("cv::Scalar_<double>", t);
    // Index 3 is valid for four elements, so the error can only come from the release of the
    // scalar, although it went through another class's key than the one that made the container.
    expectError(call("V/double/getElem", {&kept, &three}), kInterface, errors::kUnknownHandle);
}

// ---- operation tags -----------------------------------------------------------------

class OperationTags : public libtest::LibraryTest {};

TEST_F(OperationTags, ConstructCopyAndRelease) {
    const std::vector<std::pair<std::string, std::uint32_t>> tags = {{"cv::Matx_AddOp", classid::of<cv::Matx_AddOp>},
                                                                     {"cv::Matx_SubOp", classid::of<cv::Matx_SubOp>},
                                                                     {"cv::Matx_MulOp", classid::of<cv::Matx_MulOp>},
                                                                     {"cv::Matx_DivOp", classid::of<cv::Matx_DivOp>},
                                                                     {"cv::Matx_TOp", classid::of<cv::Matx_TOp>}};
    // The loop runs by index because each tag class also needs a different one to be refused: the
    // next in the list, with the last wrapping round to the first.
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const auto& [cls, id] = tags[t];
        SCOPED_TRACE(cls);
        const std::string copyKey = "A/" + cls + "@[" + cls + "]ConstRef";
        HArray a = make("A/" + cls);
        HArray b = make("A/" + cls);
        EXPECT_EQ(readHandle(a).classID, id);
        EXPECT_EQ(readHandle(a).sharedPtrClassID, id + 1);
        // Tags have no members, yet each construction must yield its own object and its own
        // holder. Sharing one would make the separate releases below fail on the second.
        EXPECT_NE(readHandle(a).address, readHandle(b).address);
        EXPECT_NE(readHandle(a).sharedPtrAddress, readHandle(b).sharedPtrAddress);
        HArray copy = make(copyKey, {&a});
        EXPECT_NE(readHandle(copy).address, readHandle(a).address);
        release(cls, a);
        // The copy stays usable after its source is released, and so does b.
        release(cls, make(copyKey, {&copy}));
        // A tag naming no object is never read, so its copy is made all the same.
        const HArray none = nullHandle(id);
        // Matrices behave differently here: copying a null matrix handle is refused, since its
        // elements would have to be read.
        release(cls, make(copyKey, {&none}));
        // Another tag class, a holder identifier in "classID", or a matrix is refused.
        const auto& other = tags[(t + 1) % tags.size()];
        HArray foreign = make("A/" + other.first);
        expectError(call(copyKey, {&foreign}), kInterface, kAccessViolation);
        // The address in this handle is that of the live tag b, so only the identifier can cause
        // the refusal.
        const HArray holderInClassId = changed(b, [&](HandleFields& f) { f.classID = id + 1; });
        expectError(call(copyKey, {&holderInClassId}), kInterface, kAccessViolation);
        expectError(call("D/" + cls, {&foreign}), kInterface, kAccessViolation);
        release(other.first, foreign);
        expectSilent(call("A/" + cls, {&b}));
        expectSilent(call(copyKey, {}));
        // All releases of this round happen here or above by hand; copy and b come last because
        // the checks in between still use b.
        release(cls, copy);
        release(cls, b);
    }
}

TEST_F(OperationTags, OneTagServesManyConstructors) {
    Owned owned;
    const HArray& add = owned.make("cv::Matx_AddOp", "A/cv::Matx_AddOp");
    const HArray& f2a = Matx21f::from(owned, {1.0, 2.0});
    const HArray& d3a = Matx31d::from(owned, {1.0, 2.0, 3.0});
    const HArray& i3a = Matx31i::from(owned, {1, 2, 3});
    // The same tag handle goes through nine constructor calls over three element types. If a
    // constructor consumed or released it, a later round would fail.
    for (int round = 0; round < 3; ++round) {
        // The same handle is passed for both operands, so each element is doubled: {1, 2} becomes
        // {2, 4}.
        EXPECT_EQ(Matx21f::read(owned.make(Matx21f::cls(), Matx21f::taggedKey("cv::Matx_AddOp"), {&f2a, &f2a, &add})),
                  (std::vector<float>{2, 4}));
        EXPECT_EQ(Matx31d::read(owned.make(Matx31d::cls(), Matx31d::taggedKey("cv::Matx_AddOp"), {&d3a, &d3a, &add})),
                  (std::vector<double>{2, 4, 6}));
        EXPECT_EQ(Matx31i::read(owned.make(Matx31i::cls(), Matx31i::taggedKey("cv::Matx_AddOp"), {&i3a, &i3a, &add})),
                  (std::vector<int>{2, 4, 6}));
    }
}

// ---- keys without a passthrough -----------------------------------------------------------

class MatxKeyTable : public libtest::LibraryTest {};

TEST_F(MatxKeyTable, UnboundMembersHaveNoPassthrough) {
    // These keys are spelled like bound ones but name members left out: more values than the shape
    // holds, construction from a pointer, assignment to val, and inversion. The lookup itself must
    // return null, so nothing is called.
    for (const char* key : {"A/cv::Matx<double, 1, 2>@[double],[double],[double]", "A/cv::Matx<double, 3, 1>@[double]ConstPtr",
                            "DM/?set/cv::Matx<double, 4, 1>/val", "A/cv::Matx<int, 2, 1>@[int],[int],[int]",
                            "MF/cv::Matx<double, 2, 1>/inv@[int],[bool]Ptr#[cv::Matx<double, 1, 2>]"})
        EXPECT_EQ(libtest::lib().lookup(key), nullptr) << key;
}

TEST_F(MatxKeyTable, EveryKeyOfTheseClassesIsServed) {
    const served::Coverage c = served::coverage({
        "cv::Matx_AddOp", "cv::Matx_SubOp", "cv::Matx_MulOp", "cv::Matx_DivOp", "cv::Matx_TOp", Matx12f::cls(),
        Matx21f::cls(), Matx12d::cls(), Matx21d::cls(), Matx21i::cls(), Matx31d::cls(), Matx41d::cls(), Matx21b::cls(),
        Matx31f::cls(), Matx31i::cls(), Matx41f::cls()});
    // The keys used in these tests add up to this. Each tag has 3, which makes 15. Each matrix
    // class has 18 plus k + 1 value constructors: six classes with 21, three with 22 and two with
    // 23 make 238. The four classes that transpose have 2 more each, which is 8. Binding another
    // member of these classes changes the number.
    EXPECT_EQ(c.keys, 261u);
    // An empty list alone would also hold if no key had been looked at, so it is meaningful only
    // together with the count above.
    EXPECT_TRUE(c.missing.empty()) << c.missing.size() << " keys not served:" << c.list();
}

}  // namespace QX_UNIT
}  // namespace
