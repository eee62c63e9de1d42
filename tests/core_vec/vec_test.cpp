// The nine fixed-size vectors, the host-side arrays of four-element float
// vectors and the affine transform, driven through the interface library.
// Results are compared bit for bit with the image library's own cv::Vec and
// cv::Affine3d computed from the same converted inputs.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/affine.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/fixedsize.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace fixedtest;
using testhost::HandleFields;


// One bound vector class: element type, length, and which of conj and cross
// it has.
template <typename T, int N, bool Conj, bool Cross>
struct VecClass {
    using E = T;
    using V = cv::Vec<T, N>;
    using HostIn = std::conditional_t<std::is_floating_point_v<T>, double, long long>;
    static constexpr int n = N;
    // The tests build on this identifier by arithmetic: id + 1 is expected as the
    // "sharedPtrClassID" of an owning handle, id + 2 is also taken at release, while id itself and
    // id + 3 are refused there.
    static constexpr std::uint32_t id = classid::of<V>;
    // These flags choose between two checks, not between a check and nothing. Where a flag is
    // false, the products test requires that looking up the conj or cross key gives a null
    // pointer, so a flag set wrongly fails either way.
    static constexpr bool hasConj = Conj, hasCross = Cross;
    static std::string elem() { return Elem<T>::name; }
    static std::string cls() { return "cv::Vec<" + elem() + ", " + std::to_string(N) + ">"; }
    // Elements are read under the column's name because cv::Vec<T, N> derives from cv::Matx<T, N,
    // 1>, whose member `val` holds them. The same name types the operands of the tagged
    // constructors.
    static std::string col() { return "cv::Matx<" + elem() + ", " + std::to_string(N) + ", 1>"; }
    // The column base's identifier.
    static std::uint32_t colId() { return classid::of<cv::Matx<T, N, 1>>; }
    // Builds the key of the constructor taking `values` elements. For Vec3d and 3 it gives
    // "A/cv::Vec<double, 3>@[double],[double],[double]". For 0 the loop adds nothing, so the key
    // ends after the class name, without an "@".
    static std::string ctorKey(int values) {
        std::string key = "A/" + cls();
        for (int i = 0; i < values; ++i) key += (i == 0 ? "@[" : ",[") + elem() + "]";
        return key;
    }
    static std::string copyKey() { return "A/" + cls() + "@[" + cls() + "]ConstRef"; }
    // A static function's key has "static/" before the class name, and the result's class follows
    // "#". Constructor keys, which start with "A/", carry no "#" part.
    static std::string allKey() { return "MF/static/" + cls() + "/all@[" + elem() + "]#[" + cls() + "]"; }
    static std::string binaryKey(const std::string& name) {
        return "MF/" + cls() + "/" + name + "@[" + cls() + "]ConstRef#[" + cls() + "]";
    }
    static std::string conjKey() { return "MF/" + cls() + "/conj#[" + cls() + "]"; }
    // Both operands are spelled as the column base, so one key serves columns and vectors alike.
    // The third argument is a tag object whose class, cv::Matx_AddOp or cv::Matx_SubOp, picks the
    // operation.
    static std::string taggedKey(const std::string& tag) {
        return "A/" + cls() + "@[" + col() + "]ConstRef,[" + col() + "]ConstRef,[" + tag + "]";
    }
    // HostIn is wider than most element types (long long for the integer ones, double for the
    // floating ones), so a sample can lie outside the element's range and the conversion itself
    // gets tested.
    static HArray in(HostIn v) { return Elem<T>::in(v); }
    static std::vector<T> read(const HArray& h) { return elements<T>(col(), h); }
    // Takes the first N of `values`, so the vector must hold at least N; the index is not checked.
    // The four-value samples therefore serve lengths 2, 3 and 4. The reference belongs to `owned`
    // and must not outlive it.
    static const HArray& from(Owned& owned, const std::vector<HostIn>& values) {
        std::vector<HArray> args;
        for (int i = 0; i < N; ++i) args.push_back(in(values[static_cast<std::size_t>(i)]));
        return owned.make(cls(), ctorKey(N), pointersTo(args));
    }
    // The comparison value is built from the same samples through asElement, so a difference from
    // the served result comes from the operation under test and not from a different rounding of
    // the inputs.
    static V expected(const std::vector<HostIn>& values) {
        V r;
        for (int i = 0; i < N; ++i) r.val[i] = asElement<T>(values[static_cast<std::size_t>(i)]);
        return r;
    }
};

using Vec2f = VecClass<float, 2, true, false>;
using Vec2i = VecClass<int, 2, false, false>;
using Vec4d = VecClass<double, 4, true, false>;
using Vec2d = VecClass<double, 2, true, false>;
using Vec3d = VecClass<double, 3, false, true>;
using Vec2b = VecClass<unsigned char, 2, false, false>;
using Vec3f = VecClass<float, 3, false, true>;
using Vec3i = VecClass<int, 3, false, false>;
using Vec4f = VecClass<float, 4, true, false>;
using AllVec = ::testing::Types<Vec2f, Vec2i, Vec4d, Vec2d, Vec3d, Vec2b, Vec3f, Vec3i, Vec4f>;

// Declared without a body on purpose of the type system: an element type that has no
// specialization below fails to compile instead of running with empty samples. Each list needs
// four values, the longest vector length tested.
template <typename T>
struct Samples;
template <>
struct Samples<float> {
    // 0.1 has no exact binary form and 1e39 is above the largest float, about 3.4e38, so both show
    // how a host double is narrowed to the element type.
    static std::vector<double> values() { return {1.5, -2.0, 0.1, 1e39}; }
    // The zeros are there for their signs. For length 3, a x b is (0, -3, 1) but b x a is (-0, 3,
    // -1), and conj of the four values is (1, -0, 0, -2.5). A comparison by value would miss a
    // wrong sign of zero; one by bits does not.
    static std::vector<double> a() { return {1.0, 0.0, -0.0, 2.5}; }
    static std::vector<double> b() { return {0.0, 1.0, 3.0, -4.0}; }
};
template <>
struct Samples<double> {
    static std::vector<double> values() { return {7.0, -2.0, 0.1, 1e39}; }
    static std::vector<double> a() { return {1.0, 0.0, -0.0, 2.5}; }
    static std::vector<double> b() { return {0.0, 1.0, 3.0, -4.0}; }
};
template <>
struct Samples<int> {
    // 4294967298 is 2^32 + 2 and does not fit an int; the last two values are the limits of int.
    // The integer vectors have at most three elements, so the fourth value is reached just through
    // the fill function `all`.
    static std::vector<long long> values() { return {4294967298LL, -1, 2147483647, -2147483648LL}; }
    static std::vector<long long> a() { return {-3, 4, 7, 100000}; }
    static std::vector<long long> b() { return {5, -6, 0, -3}; }
};
template <>
struct Samples<unsigned char> {
    static std::vector<long long> values() { return {300, -1, 256, 9}; }
    // The first product is 16 * 16 = 256, one above the range of unsigned char, and cv::Vec::mul
    // saturates it to 255. The second pair gives 3 - 5 = -2, which the subtracting constructor
    // saturates to 0.
    static std::vector<long long> a() { return {16, 3, 50, 9}; }
    static std::vector<long long> b() { return {16, 5, 100, 4}; }
};

// One suite instantiated for the nine classes in AllVec. Code that depends on conj or cross must
// sit behind `if constexpr`, since not each of these classes has them and the bodies are compiled
// for all nine.
template <typename C>
class VecKeys : public libtest::LibraryTest {};
TYPED_TEST_SUITE(VecKeys, AllVec);

TYPED_TEST(VecKeys, ConstructorsCopiesAndFill) {
    using C = TypeParam;
    using T = typename C::E;
    const auto values = Samples<T>::values();
    // The number of constructor arguments must be a compile-time constant for constructedFrom, so
    // the loop over 0 to n is a fold over an index sequence. For Vec2f it runs with J = 0, 1 and
    // 2, each in its own lambda call with its own `owned`.
    [&]<std::size_t... J>(std::index_sequence<J...>) {
        (
            [&] {
                constexpr int j = static_cast<int>(J);
                SCOPED_TRACE(C::ctorKey(j));
                // With fewer arguments than elements, OpenCV sets the remaining ones to zero. For
                // Vec3d and J = 1 the expected vector is (7, 0, 0), so the served constructor must
                // clear the rest too.
                const auto expected = constructedFrom<typename C::V, T, J>(values);
                const std::vector<HArray> args = hostInputs<C>(values, j);
                Owned owned;
                const HArray& h = owned.make(C::cls(), C::ctorKey(j), pointersTo(args));
                EXPECT_EQ(readHandle(h).classID, C::id);
                // A constructed object comes with an owning handle: the holder's identifier is the
                // class's plus one and the holder's address is not zero. Borrowed handles differ
                // in that address, which is 0.
                EXPECT_EQ(readHandle(h).sharedPtrClassID, C::id + 1);
                EXPECT_NE(readHandle(h).sharedPtrAddress, 0u);
                EXPECT_TRUE(sameBits(C::read(h), expected.val, C::n));
                // One argument more than the signature names. The call is expected to stay silent,
                // so a surplus input is not an error here; the handle `h` merely serves as a value
                // to pass.
                std::vector<const HArray*> more = pointersTo(args);
                more.push_back(&h);
                expectSilent(call(C::ctorKey(j), more));
            }(),
            ...);
    }(std::make_index_sequence<C::n + 1>{});
    Owned owned;
    // The fill function gets each of the four samples in turn, so even the length 2 classes see
    // the out-of-range and limit values that their constructors above do not reach.
    for (auto alpha : values) {
        const HArray a = C::in(alpha);
        const typename C::V expected = C::V::all(asElement<T>(alpha));
        EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::allKey(), {&a})), expected.val, C::n));
    }
    // A copy is an owning handle of a new vector, also from a borrowed source.
    const HArray& source = C::from(owned, Samples<T>::a());
    // The source is passed as a borrowed view to show that copying needs no ownership of it. The
    // copy must have its own address and its own holder, otherwise releasing one of the two would
    // take the other along.
    const HArray view = borrowed(source);
    const HArray& copy = owned.make(C::cls(), C::copyKey(), {&view});
    EXPECT_NE(readHandle(copy).address, readHandle(source).address);
    EXPECT_NE(readHandle(copy).sharedPtrAddress, 0u);
    EXPECT_TRUE(sameBits(C::read(copy), C::expected(Samples<T>::a()).val, C::n));
    expectSilent(call(C::copyKey(), {}));
    expectSilent(call(C::allKey(), {}));
    // The host type is the opposite of the one expected: an int64 for floating elements and a
    // double for integer ones. The number 1 fits both, so the refusal comes from the type and not
    // from the value.
    const HArray wrong = std::is_floating_point_v<T> ? i64(1) : f64(1);
    expectError(call(C::ctorKey(1), {&wrong}), kHostError, kWrongType);
}

TYPED_TEST(VecKeys, ProductsConjugatesAndCrossProducts) {
    using C = TypeParam;
    using T = typename C::E;
    using V = typename C::V;
    Owned owned;
    const HArray& a = C::from(owned, Samples<T>::a());
    const HArray& b = C::from(owned, Samples<T>::b());
    // These are computed by the image library from the samples and never read back through a
    // handle, so they also serve at the end as the reference for unchanged operands.
    const V ea = C::expected(Samples<T>::a()), eb = C::expected(Samples<T>::b());
    const HArray& product = owned.make(C::cls(), C::binaryKey("mul"), {&a, &b});
    EXPECT_EQ(readHandle(product).classID, C::id);
    EXPECT_TRUE(sameBits(C::read(product), ea.mul(eb).val, C::n));
    // Too few and too many arguments are both expected to be silent. Errors are reserved for
    // arguments that are present but have the wrong class or name no object.
    expectSilent(call(C::binaryKey("mul"), {&a}));
    expectSilent(call(C::binaryKey("mul"), {&a, &b, &b}));
    if constexpr (C::hasConj) {
        EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::conjKey(), {&a})), ea.conj().val, C::n));
        EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::conjKey(), {&b})), eb.conj().val, C::n));
        expectSilent(call(C::conjKey(), {&a, &b}));
    } else {
        // The key must not exist at all for a class without conj. Calling it would not tell this
        // apart from a key that exists and fails, hence the direct lookup.
        EXPECT_EQ(libtest::lib().lookup(C::conjKey().c_str()), nullptr);
    }
    if constexpr (C::hasCross) {
        // Both orders are compared because the cross product changes sign when its operands are
        // swapped; a binding that exchanged them would pass a single check on symmetric data.
        EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::binaryKey("cross"), {&a, &b})), ea.cross(eb).val, C::n));
        EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::binaryKey("cross"), {&b, &a})), eb.cross(ea).val, C::n));
    } else {
        EXPECT_EQ(libtest::lib().lookup(C::binaryKey("cross").c_str()), nullptr);
    }
    EXPECT_TRUE(sameBits(C::read(a), ea.val, C::n));  // operands only read
}

TYPED_TEST(VecKeys, SumsAndDifferencesUnderATag) {
    using C = TypeParam;
    using T = typename C::E;
    using V = typename C::V;
    using M = cv::Matx<T, C::n, 1>;
    Owned owned;
    // a is a column, b a vector standing for its column.
    std::vector<HArray> args;
    // The column is built from its own constructor key, as C::from would make a vector. That gives
    // the first operand exactly the class the signature names, while `b` tests that a derived
    // vector is accepted in its place.
    for (int i = 0; i < C::n; ++i) args.push_back(C::in(Samples<T>::a()[static_cast<std::size_t>(i)]));
    std::string colKey = "A/" + C::col();
    for (int i = 0; i < C::n; ++i) colKey += (i == 0 ? "@[" : ",[") + C::elem() + "]";
    const HArray& a = owned.make(C::col(), colKey, pointersTo(args));
    const HArray& b = C::from(owned, Samples<T>::b());
    // C::expected returns a vector, and the assignment keeps its Matx base. The expected results
    // below then go through the same tagged cv::Vec constructors that the keys stand for.
    const M ea = C::expected(Samples<T>::a()), eb = C::expected(Samples<T>::b());
    const HArray& add = owned.make("cv::Matx_AddOp", "A/cv::Matx_AddOp");
    const HArray& sub = owned.make("cv::Matx_SubOp", "A/cv::Matx_SubOp");
    const HArray& sum = owned.make(C::cls(), C::taggedKey("cv::Matx_AddOp"), {&a, &b, &add});
    EXPECT_EQ(readHandle(sum).classID, C::id);
    EXPECT_EQ(readHandle(sum).sharedPtrClassID, C::id + 1);
    EXPECT_TRUE(sameBits(C::read(sum), V(ea, eb, cv::Matx_AddOp()).val, C::n));
    // Subtraction is checked in both orders, here and in the next check, with the column and the
    // vector changing places. For Vec2b, (16, 3) - (16, 5) saturates to (0, 0) while the reverse
    // gives (0, 2).
    EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::taggedKey("cv::Matx_SubOp"), {&a, &b, &sub})),
                         V(ea, eb, cv::Matx_SubOp()).val, C::n));
    EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::taggedKey("cv::Matx_SubOp"), {&b, &a, &sub})),
                         V(eb, ea, cv::Matx_SubOp()).val, C::n));
    // A tag naming no object selects like any; a tag of the other class does not.
    const HArray nullSub = nullHandle(classid::of<cv::Matx_SubOp>);
    EXPECT_TRUE(sameBits(C::read(owned.make(C::cls(), C::taggedKey("cv::Matx_SubOp"), {&a, &b, &nullSub})),
                         V(ea, eb, cv::Matx_SubOp()).val, C::n));
    // The tag's class has to match the one in the key. A mismatch is refused instead of quietly
    // running the other operation, even though tag objects carry no data.
    expectError(call(C::taggedKey("cv::Matx_AddOp"), {&a, &b, &sub}), kInterface, kAccessViolation);
    expectError(call(C::taggedKey("cv::Matx_SubOp"), {&a, &b, &add}), kInterface, kAccessViolation);
    // Operands of another element type or length are refused.
    const HArray& other = owned.make("cv::Matx<double, 3, 1>", "A/cv::Matx<double, 3, 1>");
    const HArray& otherFloat = owned.make("cv::Matx<float, 2, 1>", "A/cv::Matx<float, 2, 1>");
    // The foreign operand must differ from the class's own column. For Vec3d the double column of
    // length 3 is its own and would be accepted, so the float column of length 2 takes its place
    // there.
    const HArray& foreign = C::col() == "cv::Matx<double, 3, 1>" ? otherFloat : other;
    expectError(call(C::taggedKey("cv::Matx_AddOp"), {&a, &foreign, &add}), kInterface, kAccessViolation);
    // Unlike the tag, an operand is read, so a handle of the right class that names no object is
    // an error and gets a message of its own, separate from the wrong-class one.
    const HArray none = nullHandle(C::colId());
    expectError(call(C::taggedKey("cv::Matx_AddOp"), {&none, &b, &add}), kInterface, errors::kNullObject);
    expectSilent(call(C::taggedKey("cv::Matx_AddOp"), {&a, &b}));
}

TYPED_TEST(VecKeys, HandlesAndTheReleaseRule) {
    using C = TypeParam;
    using T = typename C::E;
    Owned owned;
    const HArray& v = C::from(owned, Samples<T>::a());
    // The column, another vector class, and the holder identifier are not this vector.
    const HArray& column = owned.make(C::col(), "A/" + C::col());
    // Keeps the address of `v` and changes just the class label, so a refusal must come from
    // comparing identifiers. The label is Vec<int, 2>, except for that class itself, where
    // Vec<float, 2> is used to keep it foreign.
    const HArray otherVec = changed(v, [](HandleFields& f) {
        f.classID =
            C::id == classid::of<cv::Vec<int, 2>> ? classid::of<cv::Vec<float, 2>> : classid::of<cv::Vec<int, 2>>;
    });
    const HArray holderId = changed(v, [](HandleFields& f) { f.classID = C::id + 1; });
    // Each bad handle is tried as the sole argument of a copy and as the second operand of mul,
    // since a check on the first argument alone would let the second case through.
    for (const HArray* bad : {&column, &otherVec, &holderId}) {
        expectError(call(C::copyKey(), {bad}), kInterface, kAccessViolation);
        expectError(call(C::binaryKey("mul"), {&v, bad}), kInterface, kAccessViolation);
    }
    const HArray none = nullHandle(C::id);
    expectError(call(C::binaryKey("mul"), {&none, &v}), kInterface, errors::kNullObject);
    expectError(call(C::copyKey(), {&none}), kInterface, errors::kNullObject);
    // Release: n+1 and n+2 are taken, other holder identifiers refused.
    for (std::uint32_t holder : {C::id + 1, C::id + 2}) {
        // A new object is made for each holder identifier because the accepted release at the end
        // of the round destroys it. It is kept out of `owned`, which would otherwise release it a
        // second time.
        HArray h = make(C::ctorKey(0));
        // These are the neighbours on both sides of the accepted pair. With the class at n,
        // holders n and n + 3 are refused and n + 1 and n + 2 accepted, which pins both ends of
        // the range.
        for (std::uint32_t wrong : {C::id, C::id + 3}) {
            const HArray bad = changed(h, [&](HandleFields& f) { f.sharedPtrClassID = wrong; });
            expectError(call("D/" + C::cls(), {&bad}), kInterface, kAccessViolation);
        }
        // The read comes after the two refused releases and before the accepted one; it shows that
        // a refusal leaves the object usable.
        EXPECT_EQ(C::read(h).size(), static_cast<std::size_t>(C::n));  // alive
        const HArray ok = changed(h, [&](HandleFields& f) { f.sharedPtrClassID = holder; });
        expectSilent(call("D/" + C::cls(), {&ok}));
    }
    // Borrowed handles release nothing; a column's identifier there is refused.
    const HArray view = borrowed(v);
    expectSilent(call("D/" + C::cls(), {&view}));
    EXPECT_TRUE(sameBits(C::read(v), C::expected(Samples<T>::a()).val, C::n));
    // The label is tested even though a borrowed handle has nothing to release: the column is the
    // vector's base class, and delete does not accept a base in place of the class itself.
    const HArray asColumn = changed(view, [](HandleFields& f) { f.classID = C::colId(); });
    expectError(call("D/" + C::cls(), {&asColumn}), kInterface, kAccessViolation);
    expectSilent(call("D/" + C::cls(), {}));
    // A container over a released vector's elements names nothing.
    HArray gone = make(C::ctorKey(0));
    // The container must be taken while the vector lives, as it points at the vector's own
    // elements. After the release it still holds the old address, and getElem must answer with an
    // error instead of reading there.
    const HArray container = make("DM/?get/" + C::col() + "/val", {&gone});
    release(C::cls(), gone);
    const HArray zero = i64(0);
    expectError(call(std::string("V/") + C::elem() + "/getElem", {&container, &zero}), kInterface, errors::kUnknownHandle);
}

// cv::Scalar_<double> derives from cv::Vec<double, 4>, so a scalar's handle is valid where that
// vector is expected. The reverse does not hold, and ownership is not interchangeable either.
class Vec4dAndScalar : public libtest::LibraryTest {};

TEST_F(Vec4dAndScalar, ScalarHandlesAreFourElementVectors) {
    Owned owned;
    const std::vector<HArray> in = {f64(1), f64(2), f64(3), f64(4)};
    const HArray& s = owned.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double],[double],[double],[double]", pointersTo(in));
    const HArray& copy = owned.make(Vec4d::cls(), Vec4d::copyKey(), {&s});
    EXPECT_EQ(readHandle(copy).classID, (classid::of<cv::Vec<double, 4>>));
    EXPECT_EQ(Vec4d::read(copy), (std::vector<double>{1, 2, 3, 4}));
    // Mixes a scalar with a vector operand: 1 * 1, 2 * 2, 3 * 3 and 4 * 4 give 1, 4, 9 and 16. The
    // result is labelled as a vector, whatever the class of the first operand.
    const HArray& product = owned.make(Vec4d::cls(), Vec4d::binaryKey("mul"), {&s, &copy});
    EXPECT_EQ(readHandle(product).classID, (classid::of<cv::Vec<double, 4>>));
    EXPECT_EQ(Vec4d::read(product), (std::vector<double>{1, 4, 9, 16}));
    // A borrowed scalar handle is taken by the vector's release and left alive.
    const HArray view = borrowed(s);
    expectSilent(call("D/" + Vec4d::cls(), {&view}));
    EXPECT_EQ(Vec4d::read(s), (std::vector<double>{1, 2, 3, 4}));
    // The column is not a vector, and a vector is not a scalar.
    const HArray& column = owned.make("cv::Matx<double, 4, 1>", "A/cv::Matx<double, 4, 1>");
    // The two refusals mark the limits of the conversion: neither the base column nor the derived
    // scalar may be made from a handle that stands on the wrong side of the vector in the class
    // chain.
    expectError(call(Vec4d::copyKey(), {&column}), kInterface, kAccessViolation);
    expectError(call("A/cv::Scalar_<double>@[cv::Scalar_<double>]ConstRef", {&copy}), kInterface, kAccessViolation);
    // The owning scalar handle is not released as a vector.
    expectError(call("D/" + Vec4d::cls(), {&s}), kInterface, kAccessViolation);
}

// ---- host-side arrays of four-element float vectors ---------------------------------------

class Vec4fArrays : public libtest::LibraryTest {};

TEST_F(Vec4fArrays, CreateFillReadAndRelease) {
    const std::string v = "V/cv::Vec<float, 4>/";
    Owned owned;
    struct Case {
        std::vector<long long> sizes;
        std::vector<std::size_t> dims;
        std::uint64_t addressType;
        std::size_t count;
    };
    // The shape of the size array picks the kind of storage, not just its values. {2, 3} as a 1x2
    // row gives a buffer (addressType 1) of 2 * 3 = 6 elements, but as a 2x1 column it gives a
    // vector (addressType 0) of 2, the 3 being unused. An empty row gives an empty vector.
    for (const Case& c : std::vector<Case>{{{}, {1, 0}, 0, 0}, {{3}, {1, 1}, 0, 3}, {{2, 3}, {1, 2}, 1, 6},
                                           {{2, 3}, {2, 1}, 0, 2}}) {
        SCOPED_TRACE(c.count);
        const HArray sizes = HArray::numeric<long long>(c.sizes, c.dims);
        const HArray& container = owned.keepArray("cv::Vec<float, 4>", make(v + "createBySize", {&sizes}));
        EXPECT_EQ(container.field(0, "addressType").scalarValue<std::uint64_t>(), c.addressType);
        EXPECT_EQ(container.field(0, "classID").scalarValue<std::uint32_t>(), (classid::array<cv::Vec<float, 4>>));
        EXPECT_EQ(container.field(0, "dimensions").dims(), c.dims);
        // For a vector the refreshed "dimensions" is the single element count, for example 3. A
        // buffer comes back unchanged in all fields, so its {2, 3} shape survives.
        const HArray updated = make(v + "updateQDA", {&container});
        if (c.addressType == 0)
            EXPECT_EQ(testhost::readContainer(updated).dimensions, std::vector<std::int64_t>{static_cast<std::int64_t>(c.count)});
        else
            EXPECT_EQ(testhost::readContainer(updated), testhost::readContainer(container));
        for (std::size_t i = 0; i < c.count; ++i) {
            const HArray index = i64(static_cast<long long>(i));
            const HArray e = make(v + "getElem", {&container, &index});
            EXPECT_EQ(readHandle(e).classID, (classid::of<cv::Vec<float, 4>>));
            // An element handle borrows from the array: the holder's address is 0, though the
            // holder's identifier is still filled in. It therefore stays meaningful just as long
            // as the array keeps that element in place.
            EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
            EXPECT_EQ(readHandle(e).sharedPtrClassID, (classid::of<cv::Vec<float, 4>> + 1));
            EXPECT_EQ(Vec4f::read(e), (std::vector<float>{0, 0, 0, 0}));
        }
        // Indices start at 0, so the count itself is the first invalid one. For the empty array
        // this means index 0 is already refused.
        const HArray past = i64(static_cast<long long>(c.count));
        expectRefused(call(v + "getElem", {&container, &past}), kIndexOutOfRange);
    }
    const HArray doubles = HArray::numeric<double>({3}, {1, 1});
    expectError(call(v + "createBySize", {&doubles}), kHostError, kWrongType);

    const HArray empty = HArray::numeric<long long>({}, {1, 0});
    const HArray& vec = owned.keepArray("cv::Vec<float, 4>", make(v + "createBySize", {&empty}));
    const std::vector<HArray> values = {f64(1), f64(2), f64(3), f64(4)};
    // Made outside `owned`, so this test has to release it itself, which it does near the end. The
    // same goes for `value` below.
    HArray source = make(Vec4f::ctorKey(4), pointersTo(values));
    expectSilent(call(v + "append", {&vec}));
    expectSilent(call(v + "append", {&vec, &source}));
    // The three append calls name three sources between them (none, one and two) and yet leave two
    // elements, as the check on "dimensions" below confirms. Sources beyond the first are
    // therefore not a way to add several at once.
    expectSilent(call(v + "append", {&vec, &source, &source}));
    // The element is a copy: changing the source later leaves it.
    const HArray sourceValues = make("DM/?get/cv::Matx<float, 4, 1>/val", {&source});
    const HArray zero = i64(0), one = i64(1), nine = f64(9);
    expectSilent(call("V/float/setElem", {&sourceValues, &zero, &nine}));
    EXPECT_EQ(testhost::readContainer(make(v + "updateQDA", {&vec})).dimensions, std::vector<std::int64_t>{2});
    // This handle points into the array's storage and is reused after setElem to observe the
    // change. That works because nothing is appended in between, which could move the elements of
    // a vector.
    const HArray second = make(v + "getElem", {&vec, &one});
    EXPECT_EQ(Vec4f::read(second), (std::vector<float>{1, 2, 3, 4}));
    // setElem copies in, and an earlier element handle sees the new values.
    const std::vector<HArray> v5678 = {f64(5), f64(6), f64(7), f64(8)};
    HArray value = make(Vec4f::ctorKey(4), pointersTo(v5678));
    expectSilent(call(v + "setElem", {&vec, &one, &value}));
    EXPECT_EQ(Vec4f::read(second), (std::vector<float>{5, 6, 7, 8}));
    // An element handle released through the class's delete stays in place.
    expectSilent(call("D/cv::Vec<float, 4>", {&second}));
    EXPECT_EQ(Vec4f::read(make(v + "getElem", {&vec, &one})), (std::vector<float>{5, 6, 7, 8}));
    // removeLast hands out a handle that stays valid after the removal.
    HArray last = make(v + "removeLast", {&vec});
    EXPECT_EQ(Vec4f::read(last), (std::vector<float>{5, 6, 7, 8}));
    // The count has dropped from 2 to 1, so `last` no longer refers to an element of the array. It
    // is released explicitly on the next line, unlike the element handles from getElem.
    EXPECT_EQ(testhost::readContainer(make(v + "updateQDA", {&vec})).dimensions, std::vector<std::int64_t>{1});
    release("cv::Vec<float, 4>", last);
    // Elements of another class are refused and change nothing.
    const HArray& column = owned.make("cv::Matx<float, 4, 1>", "A/cv::Matx<float, 4, 1>");
    const HArray& vec4d = owned.make("cv::Vec<double, 4>", "A/cv::Vec<double, 4>");
    // The column has the same four floats as an element but is its base class, and the double
    // vector has another element type. Neither is accepted by append or setElem, and the count of
    // 1 checked below shows that nothing was added.
    for (const HArray* bad : {&column, &vec4d}) {
        expectError(call(v + "append", {&vec, bad}), kInterface, kAccessViolation);
        expectError(call(v + "setElem", {&vec, &zero, bad}), kInterface, kAccessViolation);
    }
    const HArray none = nullHandle(classid::of<cv::Vec<float, 4>>);
    expectError(call(v + "append", {&vec, &none}), kInterface, errors::kNullObject);
    EXPECT_EQ(testhost::readContainer(make(v + "updateQDA", {&vec})).dimensions, std::vector<std::int64_t>{1});
    release("cv::Vec<float, 4>", source);
    release("cv::Vec<float, 4>", value);
    // A container whose address is 0 names no storage. Deleting it is expected to be silent, so a
    // caller may delete without testing for that case first.
    const HArray nowhere = testhost::makeContainer({0, 0, {0}, classid::array<cv::Vec<float, 4>>});
    expectSilent(call(v + "delete", {&nowhere}));
}

// No operation of these arrays reads "classID": a container labelled with any
// identifier works, while the record of its storage still decides its element
// type. A buffer's delete reads "dimensions" before it frees anything, and
// frees what the library recorded, whatever "dimensions" says.
TEST_F(Vec4fArrays, ClassIdIsNeverReadAndDeleteReadsDimensionsFirst) {
    const std::string v = "V/cv::Vec<float, 4>/";
    Owned owned;
    const HArray sizes = libtest::i64row({2, 3});
    // Kept out of `owned` because this test frees the buffer itself, through an edited container.
    // It has 2 * 3 = 6 elements, so the index 5 used throughout is the last one.
    const HArray buffer = make(v + "createBySize", {&sizes});
    testhost::ContainerFields f = testhost::readContainer(buffer);
    f.classID = classid::array<cv::Point_<int>>;
    const HArray relabelled = testhost::makeContainer(f);
    const HArray five = i64(5);
    const std::vector<HArray> values = {f64(1), f64(2), f64(3), f64(4)};
    const HArray& item = owned.make("cv::Vec<float, 4>", Vec4f::ctorKey(4), pointersTo(values));
    expectSilent(call(v + "setElem", {&relabelled, &five, &item}));
    EXPECT_EQ(Vec4f::read(make(v + "getElem", {&relabelled, &five})), (std::vector<float>{1, 2, 3, 4}));
    // The refreshed container carries the caller's label on, rather than putting back the one that
    // belongs to the element type.
    EXPECT_EQ(testhost::readContainer(make(v + "updateQDA", {&relabelled})).classID, classid::array<cv::Point_<int>>);
    // A vector of another element type labelled 1004 is still not one of these.
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& points = owned.keepArray("cv::Point_<int>", make("V/cv::Point_<int>/createBySize", {&none}));
    testhost::ContainerFields p = testhost::readContainer(points);
    p.classID = classid::array<cv::Vec<float, 4>>;
    const HArray disguised = testhost::makeContainer(p);
    // Even with no element to add, append checks the container against the recorded type. The same
    // message from updateQDA and delete shows that the three do not trust the label.
    expectError(call(v + "append", {&disguised}), kInterface, errors::kContainerMismatch);
    expectError(call(v + "updateQDA", {&disguised}), kInterface, errors::kContainerMismatch);
    expectError(call(v + "delete", {&disguised}), kInterface, errors::kContainerMismatch);
    // "dimensions" missing, or not int64: reported, and nothing is freed.
    const HArray address = HArray::scalar<std::uint64_t>(f.address), type = HArray::scalar<std::uint64_t>(1),
                 id = HArray::scalar<std::uint32_t>(classid::array<cv::Vec<float, 4>>),
                 doubleDims = HArray::numeric<double>({2, 3}, {1, 2});
    // Has the right address, type and label but no "dimensions" field at all, whereas `mistyped`
    // has the field with doubles in it. Both point at the live buffer, so an early free would show
    // in the read that follows.
    const HArray noDims = HArray::structure({1, 1}, {"address", "addressType", "classID"}, {&address, &type, &id});
    const HArray mistyped =
        HArray::structure({1, 1}, {"address", "addressType", "dimensions", "classID"}, {&address, &type, &doubleDims, &id});
    const testhost::CallResult missing = call(v + "delete", {&noDims});
    EXPECT_EQ(missing.errorCalls, 1);
    EXPECT_EQ(missing.errorId, kHostError);
    expectError(call(v + "delete", {&mistyped}), kHostError, "");
    // Reading through the original container proves the buffer outlived both failed deletes. This
    // check has to come before the successful delete below.
    EXPECT_EQ(Vec4f::read(make(v + "getElem", {&buffer, &five})), (std::vector<float>{1, 2, 3, 4}));
    // Edited "dimensions" change neither what is reachable nor what is freed.
    f.classID = classid::array<cv::Vec<float, 4>>;
    // {1, 1} describes one element, yet index 5 stays readable, so the bounds come from the
    // library's record of six elements and not from this field.
    f.dimensions = {1, 1};
    const HArray shrunk = testhost::makeContainer(f);
    EXPECT_EQ(Vec4f::read(make(v + "getElem", {&shrunk, &five})), (std::vector<float>{1, 2, 3, 4}));
    expectSilent(call(v + "delete", {&shrunk}));
    // The buffer was freed through `shrunk`, and `buffer` holds the same address. The second
    // delete must be reported as an unknown handle instead of freeing the memory twice.
    expectError(call(v + "delete", {&buffer}), kInterface, errors::kUnknownHandle);
}

// ---- affine transforms --------------------------------------------------------------------

const std::string kAffine = "cv::Affine3<double>";
// The key lists two arguments but the tests also call it with the rotation alone; the translation
// then takes the C++ default, zero. The same holds for the matrix form below.
const std::string kRvecT = "A/cv::Affine3<double>@[cv::Vec<double, 3>]ConstRef,[cv::Vec<double, 3>]ConstRef";
const std::string kMatT = "A/cv::Affine3<double>@[cv::Mat]ConstRef,[cv::Vec<double, 3>]ConstRef";

// Reads the object straight from the address in the handle, with no check of class or lifetime. It
// must be given a handle of a live cv::Affine3<double> and works because the library runs in the
// same process as the test.
const cv::Affine3d& affineAt(const HArray& h) { return *reinterpret_cast<const cv::Affine3d*>(readHandle(h).address); }
::testing::AssertionResult sameAffine(const HArray& h, const cv::Affine3d& expected) {
    // Compares all 16 numbers of the 4x4 matrix, not just rotation and translation, so a wrong
    // bottom row is found as well.
    return sameBits(std::vector<double>(affineAt(h).matrix.val, affineAt(h).matrix.val + 16), expected.matrix);
}

// Callers hold several of these references at once, as in {&vec3(...), &vec3(...)}. This relies on
// `owned` keeping earlier handles in place while it makes new ones.
const HArray& vec3(Owned& owned, double x, double y, double z) {
    const HArray a = f64(x), b = f64(y), c = f64(z);
    return owned.make("cv::Vec<double, 3>", "A/cv::Vec<double, 3>@[double],[double],[double]", {&a, &b, &c});
}
// A dense matrix holding `m`, made through the host-image class of its depth.
const HArray& matrix(Owned& owned, const cv::Mat& m) {
    // Host arrays are stored column by column and cv::Mat row by row, so the loops below run over
    // rows inside columns. For [0 -1 0; 1 0 0; 0 0 1] the list is 0, 1, 0, -1, 0, 0, 0, 0, 1. A
    // depth other than CV_64F is read as float, so `m` must be one of the two.
    HArray pixels;
    if (m.depth() == CV_64F) {
        std::vector<double> col;
        for (int c = 0; c < m.cols; ++c)
            for (int r = 0; r < m.rows; ++r) col.push_back(m.at<double>(r, c));
        pixels = HArray::numeric<double>(col, {static_cast<std::size_t>(m.rows), static_cast<std::size_t>(m.cols)});
    } else {
        std::vector<float> col;
        for (int c = 0; c < m.cols; ++c)
            for (int r = 0; r < m.rows; ++r) col.push_back(m.at<float>(r, c));
        pixels = HArray::numeric<float>(col, {static_cast<std::size_t>(m.rows), static_cast<std::size_t>(m.cols)});
    }
    const std::string image = m.depth() == CV_64F ? "nuImage2D<double>" : "nuImage2D<float>";
    const std::string elem = m.depth() == CV_64F ? "double" : "float";
    HArray img = make("A/" + image + "@[" + elem + "]ConstPtr,[int],[int]", {&pixels});
    const HArray& mat = owned.make("cv::Mat", "MF/" + image + "/getVal#[cv::Mat]", {&img});
    // The image is released before the matrix is handed back, so the callers' later use of `mat`
    // depends on it not needing the image any more.
    release(image, img);
    return mat;
}

class AffineTransforms : public libtest::LibraryTest {};

TEST_F(AffineTransforms, ConstructionFromRotationVectorsAndMatrices) {
    Owned owned;
    EXPECT_TRUE(sameAffine(owned.make(kAffine, "A/" + kAffine), cv::Affine3d()));
    const HArray& id = owned.make(kAffine, "MF/static/cv::Affine3<double>/Identity#[cv::Affine3<double>]");
    EXPECT_EQ(readHandle(id).classID, classid::of<cv::Affine3<double>>);
    EXPECT_EQ(readHandle(id).sharedPtrClassID, classid::of<cv::Affine3<double>> + 1);
    EXPECT_TRUE(sameAffine(id, cv::Affine3d::Identity()));
    expectSilent(call("A/" + kAffine, {&id}));
    expectSilent(call("MF/static/cv::Affine3<double>/Identity#[cv::Affine3<double>]", {&id}));
    // A quarter turn about z. It is far from the identity, so a rotation that was dropped or
    // replaced by the default would be noticed.
    const double q = CV_PI / 2;
    const HArray& r = vec3(owned, 0, 0, q);
    const HArray& t = vec3(owned, 1, 2, 3);
    EXPECT_TRUE(sameAffine(owned.make(kAffine, kRvecT, {&vec3(owned, 0, 0, 0)}), cv::Affine3d(cv::Vec3d(0, 0, 0))));
    EXPECT_TRUE(sameAffine(owned.make(kAffine, kRvecT, {&r}), cv::Affine3d(cv::Vec3d(0, 0, q))));
    EXPECT_TRUE(sameAffine(owned.make(kAffine, kRvecT, {&r, &t}), cv::Affine3d(cv::Vec3d(0, 0, q), cv::Vec3d(1, 2, 3))));
    // From matrices: 4x4 whole, 3x4 (t ignored), 3x3 and rotation vectors with t.
    cv::Mat m44 = (cv::Mat_<double>(4, 4) << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 1, 1, 1);
    // With 3 rows and 4 columns the last column is the translation, here (4, 8, 12). OpenCV
    // supplies 0, 0, 0, 1 as the fourth row, unlike the 4x4 case.
    cv::Mat m34 = m44.rowRange(0, 3).clone();
    cv::Mat m33 = (cv::Mat_<double>(3, 3) << 0, -1, 0, 1, 0, 0, 0, 0, 1);
    cv::Mat r13 = (cv::Mat_<double>(1, 3) << 0.1, 0.2, 0.3);
    // The list covers each shape the constructor tells apart, including the rotation vector as a
    // row and as a column. The transpose is a matrix expression, so it is turned into a cv::Mat to
    // fit the list.
    for (const cv::Mat& m : {m44, m34, m33, r13, cv::Mat(r13.t())}) {
        SCOPED_TRACE(testing::Message() << m.rows << "x" << m.cols);
        const HArray& mat = matrix(owned, m);
        EXPECT_TRUE(sameAffine(owned.make(kAffine, kMatT, {&mat}), cv::Affine3d(m)));
        // For the 4x4 and 3x4 inputs this must give the same transform as the call without `t`;
        // for the other three shapes `t` becomes the translation.
        EXPECT_TRUE(sameAffine(owned.make(kAffine, kMatT, {&mat, &t}), cv::Affine3d(m, cv::Vec3d(1, 2, 3))));
    }
    // The bottom row of m44 is all ones instead of the usual 0, 0, 0, 1. Finding 1 at (3, 0) shows
    // that a 4x4 input is copied unchanged and not normalized.
    EXPECT_EQ(affineAt(owned.make(kAffine, kMatT, {&matrix(owned, m44)})).matrix(3, 0), 1.0);
    // A typed matrix of doubles stands for a dense matrix.
    const HArray three = i64(3), zero = f64(0);
    const HArray& typed = owned.make("cv::Mat_<double>", "A/cv::Mat_<double>@[int],[int],[double]ConstRef", {&three, &three, &zero});
    EXPECT_TRUE(sameAffine(owned.make(kAffine, kMatT, {&typed, &t}), cv::Affine3d(cv::Mat::zeros(3, 3, CV_64F), cv::Vec3d(1, 2, 3))));
    // The library's own checks.
    expectError(call(kMatT, {&matrix(owned, cv::Mat::eye(3, 3, CV_32F))}), kStd, "data.type() == cv::traits::Type<T>::value");
    expectError(call(kMatT, {&matrix(owned, cv::Mat::eye(2, 2, CV_64F)), &t}), kStd, "Input matrix can only be 3x3, 1x3 or 3x1");
    // Handles of other classes.
    const HArray& column = owned.make("cv::Matx<double, 3, 1>", "A/cv::Matx<double, 3, 1>");
    expectError(call(kRvecT, {&column}), kInterface, kAccessViolation);
    expectError(call(kRvecT, {&r, &column}), kInterface, kAccessViolation);
    expectError(call(kMatT, {&r}), kInterface, kAccessViolation);
    expectError(call("A/cv::Affine3<double>@[cv::Affine3<double>]ConstRef", {&r}), kInterface, kAccessViolation);
    const HArray none = nullHandle(classid::of<cv::Vec<double, 3>>);
    expectError(call(kRvecT, {&none}), kInterface, errors::kNullObject);
    // As with the vectors, a copy must live at another address. Otherwise the setters, which work
    // in place, would change the original too.
    const HArray& copy = owned.make(kAffine, "A/cv::Affine3<double>@[cv::Affine3<double>]ConstRef", {&id});
    EXPECT_NE(readHandle(copy).address, readHandle(id).address);
    EXPECT_TRUE(sameAffine(copy, cv::Affine3d::Identity()));
}

TEST_F(AffineTransforms, SettersGettersAndProducts) {
    Owned owned;
    const double q = CV_PI / 2;
    // None of the three components is zero, so the rotation mixes all axes and an exchanged row or
    // column cannot hide behind a symmetric matrix.
    const cv::Vec3d rv(0.3, -0.2, 0.9), tv(1, 2, 3);
    const HArray& r = vec3(owned, rv[0], rv[1], rv[2]);
    const HArray& t = vec3(owned, tv[0], tv[1], tv[2]);
    const HArray& a = owned.make(kAffine, kRvecT, {&r, &t});
    const cv::Affine3d ea(rv, tv);
    // Getters give new vectors.
    const HArray& translation = owned.make("cv::Vec<double, 3>", "MF/cv::Affine3<double>/translation#[cv::Vec<double, 3>]", {&a});
    EXPECT_EQ(readHandle(translation).classID, (classid::of<cv::Vec<double, 3>>));
    EXPECT_EQ(readHandle(translation).sharedPtrClassID, (classid::of<cv::Vec<double, 3>> + 1));
    EXPECT_TRUE(sameBits(elements<double>("cv::Matx<double, 3, 1>", translation), ea.translation().val, 3));
    const HArray& rvec = owned.make("cv::Vec<double, 3>", "MF/cv::Affine3<double>/rvec#[cv::Vec<double, 3>]", {&a});
    EXPECT_TRUE(sameBits(elements<double>("cv::Matx<double, 3, 1>", rvec), ea.rvec().val, 3));
    // Products are new transforms; the source stays.
    struct Case {
        std::string key;
        std::vector<const HArray*> inputs;
        cv::Affine3d expected;
    };
    const HArray& z = vec3(owned, 0, 0, q);
    // A shift along x and a quarter turn about z do not commute: one order leaves the translation
    // (1, 0, 0), the other turns it into (0, 1, 0). The concatenate case built from them therefore
    // detects swapped operands.
    const HArray& shift = owned.make(kAffine, kRvecT, {&vec3(owned, 0, 0, 0), &vec3(owned, 1, 0, 0)});
    const HArray& turn = owned.make(kAffine, kRvecT, {&z});
    const cv::Affine3d eShift(cv::Vec3d(0, 0, 0), cv::Vec3d(1, 0, 0)), eTurn(cv::Vec3d(0, 0, q));
    // These are the numeric values of cv::DECOMP_LU, cv::DECOMP_SVD and cv::DECOMP_CHOLESKY, as
    // the case list spells out. The methods round differently, so each is compared with the
    // library's result for the same method.
    const HArray m0 = i64(0), m1 = i64(1), m3 = i64(3);
    const std::string inv = "MF/cv::Affine3<double>/inv@[int]#[cv::Affine3<double>]";
    const std::vector<Case> cases = {
        {inv, {&a}, ea.inv()},
        {inv, {&a, &m0}, ea.inv(cv::DECOMP_LU)},
        {inv, {&a, &m1}, ea.inv(cv::DECOMP_SVD)},
        {inv, {&a, &m3}, ea.inv(cv::DECOMP_CHOLESKY)},
        {"MF/cv::Affine3<double>/rotate@[cv::Vec<double, 3>]ConstRef#[cv::Affine3<double>]", {&a, &z}, ea.rotate(cv::Vec3d(0, 0, q))},
        {"MF/cv::Affine3<double>/translate@[cv::Vec<double, 3>]ConstRef#[cv::Affine3<double>]", {&a, &t}, ea.translate(tv)},
        {"MF/cv::Affine3<double>/concatenate@[cv::Affine3<double>]ConstRef#[cv::Affine3<double>]", {&shift, &turn},
         eShift.concatenate(eTurn)},
        {"MF/cv::Affine3<double>/concatenate@[cv::Affine3<double>]ConstRef#[cv::Affine3<double>]", {&a, &a}, ea.concatenate(ea)},
    };
    // Besides the result, each round compares `a` with its original value, so an operation that
    // changed its source in place would fail at its own key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const HArray& result = owned.make(kAffine, c.key, c.inputs);
        EXPECT_EQ(readHandle(result).classID, classid::of<cv::Affine3<double>>);
        EXPECT_TRUE(sameAffine(result, c.expected));
        EXPECT_TRUE(sameAffine(a, ea));
    }
    // A singular transform inverted by LU gives sixteen zeros.
    const HArray three = i64(3), zero = f64(0);
    const HArray& zeros = owned.make("cv::Mat_<double>", "A/cv::Mat_<double>@[int],[int],[double]ConstRef", {&three, &three, &zero});
    // The 3x3 part is zero, which leaves the matrix without an inverse. LU does not raise an error
    // for that, so a caller has to recognize the zero matrix.
    const HArray& singular = owned.make(kAffine, kMatT, {&zeros});
    EXPECT_TRUE(sameAffine(owned.make(kAffine, inv, {&singular, &m0}), cv::Affine3d(cv::Matx44d::zeros())));
    // 4 is cv::DECOMP_QR, which the library's inversion refuses with an exception. The double 1
    // has the value of a valid method but the wrong host type, and is turned away before the
    // library sees it.
    const HArray badMethod = i64(4), doubleMethod = f64(1);
    expectError(call(inv, {&a, &badMethod}), kStd, "");
    expectError(call(inv, {&a, &doubleMethod}), kHostError, kWrongType);
    // Setters change the transform in place.
    cv::Affine3d e = ea;
    const HArray& w = vec3(owned, -0.5, 0.25, 0.125);
    expectSilent(call("MF/cv::Affine3<double>/rotation@[cv::Vec<double, 3>]ConstRef#[void]", {&a, &w}));
    e.rotation(cv::Vec3d(-0.5, 0.25, 0.125));
    EXPECT_TRUE(sameAffine(a, e));
    cv::Mat m33 = (cv::Mat_<double>(3, 3) << 0, -1, 0, 1, 0, 0, 0, 0, 1);
    expectSilent(call("MF/cv::Affine3<double>/rotation@[cv::Mat]ConstRef#[void]", {&a, &matrix(owned, m33)}));
    e.rotation(m33);
    EXPECT_TRUE(sameAffine(a, e));
    expectError(call("MF/cv::Affine3<double>/rotation@[cv::Mat]ConstRef#[void]", {&a, &matrix(owned, cv::Mat::eye(2, 2, CV_64F))}),
                kStd, "Input matrix can only be 3x3, 1x3 or 3x1");
    EXPECT_TRUE(sameAffine(a, e));  // unchanged by the failure
    expectSilent(call("MF/cv::Affine3<double>/translation@[cv::Vec<double, 3>]ConstRef#[void]", {&a, &w}));
    e.translation(cv::Vec3d(-0.5, 0.25, 0.125));
    EXPECT_TRUE(sameAffine(a, e));
    // The change shows through every handle of the transform.
    const HArray sameA = a;
    EXPECT_TRUE(sameAffine(sameA, e));
    expectSilent(call("MF/cv::Affine3<double>/translation#[cv::Vec<double, 3>]", {&a, &a}));
    const HArray& column = owned.make("cv::Matx<double, 3, 1>", "A/cv::Matx<double, 3, 1>");
    expectError(
        call("MF/cv::Affine3<double>/translate@[cv::Vec<double, 3>]ConstRef#[cv::Affine3<double>]", {&a, &column}),
        kInterface, kAccessViolation);
    expectError(call("MF/cv::Affine3<double>/rvec#[cv::Vec<double, 3>]", {&r}), kInterface, kAccessViolation);
}

TEST_F(AffineTransforms, ReleaseRule) {
    HArray h = make("A/" + kAffine);
    // The class's own identifier in the holder field is refused, while `asConst` below, with the
    // identifier plus two, is accepted. This is the rule the vector classes follow as well.
    const HArray wrong = changed(h, [](HandleFields& f) { f.sharedPtrClassID = classid::of<cv::Affine3<double>>; });
    expectError(call("D/" + kAffine, {&wrong}), kInterface, kAccessViolation);
    EXPECT_TRUE(sameAffine(h, cv::Affine3d()));
    const HArray asConst =
        changed(h, [](HandleFields& f) { f.sharedPtrClassID = classid::of<cv::Affine3<double>> + 2; });
    HArray other = make("A/" + kAffine);
    const HArray view = borrowed(other);
    expectSilent(call("D/" + kAffine, {&view}));
    // Two handles are passed but just the first is released: `h` becomes unknown afterwards, and
    // `other` can still be read. The first is the edited copy, so it frees the object that `h`
    // names.
    expectSilent(call("D/" + kAffine, {&asConst, &other}));
    expectError(call("MF/cv::Affine3<double>/rvec#[cv::Vec<double, 3>]", {&h}), kInterface, errors::kUnknownHandle);
    EXPECT_TRUE(sameAffine(other, cv::Affine3d()));
    const HArray foreign = changed(view, [](HandleFields& f) { f.classID = classid::of<cv::Vec<double, 3>>; });
    expectError(call("D/" + kAffine, {&foreign}), kInterface, kAccessViolation);
    expectSilent(call("D/" + kAffine, {}));
    release(kAffine, other);
}

// ---- every key -------------------------------------------------------------------------

class VecKeyTable : public libtest::LibraryTest {};

// Guards against keys that no test mentions by name.
TEST_F(VecKeyTable, EveryKeyOfTheseClassesIsServed) {
    const served::Coverage c = served::coverage({
        Vec2f::cls(), Vec2i::cls(), Vec4d::cls(), Vec2d::cls(), Vec3d::cls(), Vec2b::cls(), Vec3f::cls(), Vec3i::cls(),
        Vec4f::cls(), kAffine});
    // The count is fixed so that a shrinking key table cannot pass unnoticed. It agrees with the
    // keys used above: 94 for the nine vectors (Vec2f has 10: three constructors, copy, all, mul,
    // conj, two tagged forms and delete), 7 for the arrays and 15 for the transform. Adding or
    // removing a key means changing this number.
    EXPECT_EQ(c.keys, 116u);
    EXPECT_TRUE(c.missing.empty()) << c.missing.size() << " keys not served:" << c.list();
}

}  // namespace QX_UNIT
}  // namespace
