// The point, size and rectangle classes over their element types, driven
// through the interface library. Every computed value is compared bit for bit
// with what the image library's own classes give for the same converted
// inputs.
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/prelude.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace prelude;
using libtest::borrowed;
using libtest::changed;
using libtest::intResult;
using libtest::make;
using libtest::Owned;
using libtest::realResult;
using libtest::withClass;

// These feed the floating-point sample list, where they check that infinities and NaN come through
// the constructors, field writes and methods as the library's own classes handle them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// An element type: its spelling in keys, how host values become elements,
// and the identifiers of its classes (0 where the class is not bound).
template <typename T>
struct Elem;
// int elements travel as 64-bit integers, so a host value can be wider than the element and conv()
// has to narrow it. The identifiers are compile-time constants, which the tests use to check
// handles and to relabel them.
template <>
struct Elem<int> {
    using Host = long long;
    static constexpr const char* name = "int";
    static constexpr std::uint32_t point = classid::of<cv::Point_<int>>, size = classid::of<cv::Size_<int>>,
                                   rect = classid::of<cv::Rect_<int>>, point3 = classid::of<cv::Point3_<int>>,
                                   vec2 = classid::of<cv::Vec<int, 2>>, vec3 = classid::of<cv::Vec<int, 3>>,
                                   matx2 = classid::of<cv::Matx<int, 2, 1>>, matx3 = classid::of<cv::Matx<int, 3, 1>>;
};
// float elements have double as their host type, so every input is rounded on its way to the
// element and every result is widened again on its way back.
template <>
struct Elem<float> {
    using Host = double;
    static constexpr const char* name = "float";
    static constexpr std::uint32_t point = classid::of<cv::Point_<float>>, size = classid::of<cv::Size_<float>>,
                                   rect = classid::of<cv::Rect_<float>>, point3 = classid::of<cv::Point3_<float>>,
                                   vec2 = classid::of<cv::Vec<float, 2>>, vec3 = classid::of<cv::Vec<float, 3>>,
                                   matx2 = classid::of<cv::Matx<float, 2, 1>>,
                                   matx3 = classid::of<cv::Matx<float, 3, 1>>;
};
template <>
struct Elem<double> {
    using Host = double;
    static constexpr const char* name = "double";
    static constexpr std::uint32_t point = classid::of<cv::Point_<double>>, size = classid::of<cv::Size_<double>>,
                                   rect = classid::of<cv::Rect_<double>>, point3 = classid::of<cv::Point3_<double>>,
                                   vec2 = classid::of<cv::Vec<double, 2>>, vec3 = classid::of<cv::Vec<double, 3>>,
                                   matx2 = classid::of<cv::Matx<double, 2, 1>>,
                                   matx3 = classid::of<cv::Matx<double, 3, 1>>;
};
// The three-dimensional classes have identifier 0 here, which is why this element type is absent
// from Element3Types. A test that used point3, vec3 or matx3 for it would compare against 0.
template <>
struct Elem<unsigned char> {
    using Host = long long;
    static constexpr const char* name = "unsigned char";
    static constexpr std::uint32_t point = classid::of<cv::Point_<unsigned char>>,
                                   size = classid::of<cv::Size_<unsigned char>>,
                                   rect = classid::of<cv::Rect_<unsigned char>>, point3 = 0,
                                   vec2 = classid::of<cv::Vec<unsigned char, 2>>, vec3 = 0,
                                   matx2 = classid::of<cv::Matx<unsigned char, 2, 1>>, matx3 = 0;
};

template <typename T>
using Host = typename Elem<T>::Host;

// A host input of the element type's transport type.
template <typename T>
HArray in(Host<T> v) {
    // The choice depends only on whether T is floating point, so float inputs are sent as doubles
    // and unsigned char inputs as 64-bit integers. The narrowing is left to the interface under
    // test, and conv() predicts its outcome.
    if constexpr (std::is_floating_point_v<T>)
        return f64(v);
    else
        return i64(v);
}

// The element a host value becomes: its low bits for the integral types,
// the nearest value for float.
template <typename T>
T conv(Host<T> v) {
    // Going through unsigned long long makes the integral case a plain reduction modulo the
    // element's range. For int, 2^32 + 5 becomes 5 and 2^31 becomes -2147483648; for unsigned
    // char, 300 becomes 44 and -1 becomes 255.
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(v);
    else
        return static_cast<T>(static_cast<unsigned long long>(v));
}

// A result as the host receives it: an int64 or a double scalar.
template <typename R>
void expectSame(const HArray& got, R expected) {
    // The type assertion comes first in both branches because ASSERT_EQ returns from this function
    // on a mismatch, so scalarValue is not asked for a type the array does not hold. The calling
    // test still goes on with its next check.
    if constexpr (std::is_floating_point_v<R>) {
        ASSERT_EQ(got.type(), 3);
        // Comparing bit patterns lets a NaN match an identical NaN and tells -0.0 from 0.0,
        // neither of which == would do. Widening a float expectation to double is exact, so no
        // difference is hidden by it.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.scalarValue<double>()),
                  std::bit_cast<std::uint64_t>(static_cast<double>(expected)))
            << got.scalarValue<double>() << " vs " << static_cast<double>(expected);
    } else {
        // Integral results of any width arrive as int64, including unsigned char elements and bool
        // predicates, so the expectation is widened to long long before the comparison.
        ASSERT_EQ(got.type(), 11);
        EXPECT_EQ(got.scalarValue<long long>(), static_cast<long long>(expected));
    }
}

// Builds the class spelling used inside keys, for example "cv::Point_<int>" from the family
// "Point_". The text must match the key exactly, including the space in "unsigned char".
template <typename T>
std::string cls(const char* family) {
    return std::string("cv::") + family + "<" + Elem<T>::name + ">";
}
// The bracketed spelling marks an argument or result type in a key, for example
// "[cv::Size_<float>]". A caller appends "ConstRef" itself when the parameter is a const
// reference.
template <typename T>
std::string b(const char* family) {
    return "[" + cls<T>(family) + "]";
}
// Bracketed element type, for example "[unsigned char]". It names scalar parameters after "@" and
// scalar results after "#".
template <typename T>
std::string e() {
    return std::string("[") + Elem<T>::name + "]";
}
// Spells the vector class with a space after the comma, as in "cv::Vec<int, 2>". Inside a
// parameter list the caller has to add the brackets.
template <typename T>
std::string vecCls(int n) {
    return std::string("cv::Vec<") + Elem<T>::name + ", " + std::to_string(n) + ">";
}

// Each TYPED_TEST on this fixture is instantiated once per element type, with TypeParam selecting
// the Elem specialization that supplies spellings, host type and identifiers.
template <typename T>
class PointsTyped : public libtest::LibraryTest {};
using ElementTypes = ::testing::Types<int, float, double, unsigned char>;
TYPED_TEST_SUITE(PointsTyped, ElementTypes);

// Separate from PointsTyped because Elem<unsigned char> has no three-dimensional point or
// three-element vector identifiers.
template <typename T>
class Points3Typed : public libtest::LibraryTest {};
using Element3Types = ::testing::Types<int, float, double>;
TYPED_TEST_SUITE(Points3Typed, Element3Types);

// For tests that name their element types in the keys themselves and so run once.
class Points : public libtest::LibraryTest {};

// ---- construction helpers -------------------------------------------------------------

template <typename T>
const HArray& point(Owned& o, Host<T> x, Host<T> y) {
    // The input arrays only have to live through the make call. The returned reference belongs to
    // the Owned object, and tests keep using it after further make calls on the same object, so
    // Owned must not move earlier handles when it grows.
    const HArray hx = in<T>(x), hy = in<T>(y);
    return o.make(cls<T>("Point_"), "A/" + cls<T>("Point_") + "@" + e<T>() + "," + e<T>(), {&hx, &hy});
}
template <typename T>
const HArray& point3(Owned& o, Host<T> x, Host<T> y, Host<T> z) {
    // The key repeats the element spelling once per coordinate, for example
    // "A/cv::Point3_<int>@[int],[int],[int]". The order of the inputs is the order of the
    // parameters.
    const HArray hx = in<T>(x), hy = in<T>(y), hz = in<T>(z);
    return o.make(cls<T>("Point3_"), "A/" + cls<T>("Point3_") + "@" + e<T>() + "," + e<T>() + "," + e<T>(),
                  {&hx, &hy, &hz});
}
template <typename T>
const HArray& size(Owned& o, Host<T> w, Host<T> h) {
    const HArray hw = in<T>(w), hh = in<T>(h);
    return o.make(cls<T>("Size_"), "A/" + cls<T>("Size_") + "@" + e<T>() + "," + e<T>(), {&hw, &hh});
}
template <typename T>
const HArray& rect(Owned& o, Host<T> x, Host<T> y, Host<T> w, Host<T> h) {
    const HArray hx = in<T>(x), hy = in<T>(y), hw = in<T>(w), hh = in<T>(h);
    return o.make(cls<T>("Rect_"), "A/" + cls<T>("Rect_") + "@" + e<T>() + "," + e<T>() + "," + e<T>() + "," + e<T>(),
                  {&hx, &hy, &hw, &hh});
}
template <typename T>
HArray field(const char* family, const char* name, const HArray& h) {
    // Getter keys have the form "DM/?get/cv::Rect_<int>/width". The free make is used instead of
    // Owned because a field of these classes comes back as a scalar, so there is no object to
    // release.
    return make("DM/?get/" + cls<T>(family) + "/" + name, {&h});
}
template <typename T>
void expectPoint(const HArray& h, const cv::Point_<T>& p) {
    // The stored values are read back through the getter keys, not from memory, so a failure here
    // can come from the getter as well as from the constructor or method that produced the handle.
    expectSame(field<T>("Point_", "x", h), p.x);
    expectSame(field<T>("Point_", "y", h), p.y);
}
template <typename T>
void expectPoint3(const HArray& h, const cv::Point3_<T>& p) {
    expectSame(field<T>("Point3_", "x", h), p.x);
    expectSame(field<T>("Point3_", "y", h), p.y);
    expectSame(field<T>("Point3_", "z", h), p.z);
}
template <typename T>
void expectSize(const HArray& h, const cv::Size_<T>& s) {
    expectSame(field<T>("Size_", "width", h), s.width);
    expectSame(field<T>("Size_", "height", h), s.height);
}
template <typename T>
void expectRect(const HArray& h, const cv::Rect_<T>& r) {
    expectSame(field<T>("Rect_", "x", h), r.x);
    expectSame(field<T>("Rect_", "y", h), r.y);
    expectSame(field<T>("Rect_", "width", h), r.width);
    expectSame(field<T>("Rect_", "height", h), r.height);
}
// An owning handle as every constructor key makes it.
void expectOwning(const HArray& h, std::uint32_t id) {
    // The holder identifier is expected to be the class identifier plus one, and both addresses
    // must be set. A borrowed handle differs in having a zero holder address.
    const auto f = readHandle(h);
    EXPECT_EQ(f.classID, id);
    EXPECT_EQ(f.sharedPtrClassID, id + 1);
    EXPECT_NE(f.sharedPtrAddress, 0u);
    EXPECT_NE(f.address, 0u);
}

// Host values that exercise the conversions of every element type.
template <typename T>
std::vector<Host<T>> sampleValues() {
    // The values sit at conversion and overflow limits. 1e40 is beyond the range of float, 4097
    // squared is 16785409 and rounds to 16785408 in float, and 46341 squared is 2147488281, just
    // above the largest int. For unsigned char, 256 becomes 0. Tests pick entries by position,
    // such as [2], [3] and [7], so reordering the lists changes what they cover.
    if constexpr (std::is_floating_point_v<T>)
        return {0.0, -0.0, 3.0, -2.5, 0.1, 1e20, 1e40, -1e40, kInf, kNaN, 4097.0, 46341.0};
    else
        return {0, 3, -4, 5, 255, 256, 300, -1, 46341, (1LL << 32) + 5, 1LL << 31, -(1LL << 31), 65536, 50000};
}

// ---- every key ----------------------------------------------------------------------

TEST_F(Points, EveryKeyOfTheFifteenClassesIsServed) {
    // The names are spelled out instead of built with cls(), so the list is independent of the
    // helpers that the other tests use. It holds four point, three 3D point, four size and four
    // rectangle classes.
    const served::Coverage c = served::coverage({
        "cv::Point_<int>",  "cv::Point_<float>", "cv::Point_<double>", "cv::Point_<unsigned char>",
        "cv::Point3_<int>", "cv::Point3_<float>", "cv::Point3_<double>", "cv::Size_<int>",
        "cv::Size_<float>", "cv::Size_<double>", "cv::Size_<unsigned char>", "cv::Rect_<int>",
        "cv::Rect_<float>", "cv::Rect_<double>", "cv::Rect_<unsigned char>"});
    // The class keys add up to 229, and the 35 array keys bring the total to 264. Adding or
    // removing a key for one of these classes means changing this number.
    EXPECT_EQ(c.keys, 264u);  // 56 + 45 + 48 + 80 keys of the classes, 35 of their host-side arrays
    // Comparing the text with an empty string, instead of testing a flag, puts the listed entries
    // into the failure message.
    EXPECT_EQ(c.list(), "");
}

// ---- two-dimensional points -----------------------------------------------------------

TYPED_TEST(PointsTyped, PointConstructorsStoreTheConvertedValues) {
    using T = TypeParam;
    Owned o;
    // The default constructor is called without inputs and must give the same coordinates as a
    // default-constructed library point.
    const HArray& zero = o.make(cls<T>("Point_"), "A/" + cls<T>("Point_"));
    expectOwning(zero, Elem<T>::point);
    expectPoint(zero, cv::Point_<T>());
    // The first coordinate runs through all samples, while the second takes just two of them: 3.0
    // and -1e40 for the floating types, -4 and -1 for the integral ones. This keeps the number of
    // combinations small.
    for (Host<T> x : sampleValues<T>())
        for (Host<T> y : {sampleValues<T>()[2], sampleValues<T>()[7]}) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const cv::Point_<T> expected(conv<T>(x), conv<T>(y));
            const HArray& p = point<T>(o, x, y);
            expectOwning(p, Elem<T>::point);
            expectPoint(p, expected);
            const HArray& copy = o.make(cls<T>("Point_"), "A/" + cls<T>("Point_") + "@" + b<T>("Point_") + "ConstRef", {&p});
            // Equal coordinates alone would not show that a copy was made; the differing addresses
            // show that the new handle refers to an object of its own.
            EXPECT_NE(readHandle(copy).address, readHandle(p).address);
            expectPoint(copy, expected);
            const HArray& s = size<T>(o, x, y);
            // Width becomes x and height becomes y. The expectation is built through the library's
            // own conversion from a size, so the mapping is not restated in the test.
            const HArray& fromSize =
                o.make(cls<T>("Point_"), "A/" + cls<T>("Point_") + "@" + b<T>("Size_") + "ConstRef", {&s});
            expectPoint(fromSize, cv::Point_<T>(cv::Size_<T>(conv<T>(x), conv<T>(y))));
        }
}

TYPED_TEST(PointsTyped, PointFromTwoElementVector) {
    using T = TypeParam;
    Owned o;
    const HArray hx = in<T>(sampleValues<T>()[2]), hy = in<T>(sampleValues<T>()[3]);
    // The vector is built through its own constructor key first, so the point constructor receives
    // a real handle of the vector class and not a relabelled one.
    const HArray& v = o.make(vecCls<T>(2), "A/" + vecCls<T>(2) + "@" + e<T>() + "," + e<T>(), {&hx, &hy});
    const HArray& p =
        o.make(cls<T>("Point_"), "A/" + cls<T>("Point_") + "@[" + vecCls<T>(2) + "]ConstRef", {&v});
    expectPoint(p, cv::Point_<T>(cv::Vec<T, 2>(conv<T>(sampleValues<T>()[2]), conv<T>(sampleValues<T>()[3]))));
    // The fixed-size matrix the vector derives from is not a vector.
    const HArray matx = withClass(v, Elem<T>::matx2);
    expectError(call("A/" + cls<T>("Point_") + "@[" + vecCls<T>(2) + "]ConstRef", {&matx}), kInterface,
                kAccessViolation);
}

TYPED_TEST(PointsTyped, PointMethodsGiveWhatTheLibraryComputes) {
    using T = TypeParam;
    Owned o;
    const std::string P = cls<T>("Point_");
    const auto values = sampleValues<T>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The fixed offsets pair unlike samples, and the modulo wraps at the end of the list. For
        // int and i = 0, p is (0, 5) and q is (256, 3), so dot and ddot give 15 and cross gives
        // 0*3 - 5*256 = -1280. For unsigned char the 256 becomes 0, which makes cross 0.
        const Host<T> px = values[i], py = values[(i + 3) % values.size()];
        const Host<T> qx = values[(i + 5) % values.size()], qy = values[(i + 1) % values.size()];
        SCOPED_TRACE(testing::Message() << "(" << px << ", " << py << ") . (" << qx << ", " << qy << ")");
        const cv::Point_<T> p(conv<T>(px), conv<T>(py)), q(conv<T>(qx), conv<T>(qy));
        const HArray& hp = point<T>(o, px, py);
        const HArray& hq = point<T>(o, qx, qy);
        // dot returns the element type, so its key ends in e<T>(), while ddot and cross return
        // double for every element type. A wrong result type in the key would name a different
        // function.
        expectSame(make("MF/" + P + "/dot@[" + P + "]ConstRef#" + e<T>(), {&hp, &hq}), p.dot(q));
        expectSame(make("MF/" + P + "/ddot@[" + P + "]ConstRef#[double]", {&hp, &hq}), p.ddot(q));
        expectSame(make("MF/" + P + "/cross@[" + P + "]ConstRef#[double]", {&hp, &hq}), p.cross(q));
        // The rectangle takes q as its corner and p as its width and height, so the samples also
        // produce rectangles with zero, negative, infinite or NaN extents, depending on the
        // element type.
        const cv::Rect_<T> r(conv<T>(qx), conv<T>(qy), conv<T>(px), conv<T>(py));
        const HArray& hr = rect<T>(o, qx, qy, px, py);
        expectSame(make("MF/" + P + "/inside@" + b<T>("Rect_") + "ConstRef#[bool]", {&hp, &hr}),
                   static_cast<long long>(p.inside(r)));
    }
}

TYPED_TEST(PointsTyped, InsideTakesTheLeftAndTopEdgesOnly) {
    using T = TypeParam;
    Owned o;
    const HArray& r = rect<T>(o, 0, 0, 10, 10);
    // With width 0 the left and right edges coincide, so no point can be inside, not even the
    // corner (0, 0).
    const HArray& empty = rect<T>(o, 0, 0, 0, 10);
    const std::string key = "MF/" + cls<T>("Point_") + "/inside@" + b<T>("Rect_") + "ConstRef#[bool]";
    // The rectangle spans 0 to 10 on both axes. (0, 0) and (9, 9) are inside, while (10, 5) lies
    // on the right edge and (5, 10) on the bottom edge, which are excluded.
    const std::vector<std::pair<std::pair<Host<T>, Host<T>>, long long>> cases = {
        {{0, 0}, 1}, {{9, 9}, 1}, {{10, 5}, 0}, {{5, 10}, 0}};
    for (const auto& [pt, inside] : cases) {
        const HArray& p = point<T>(o, pt.first, pt.second);
        EXPECT_EQ(intResult(key, {&p, &r}), inside);
        EXPECT_EQ(intResult(key, {&p, &empty}), 0);
    }
    // If the right edge were reduced to unsigned char, 200 + 100 would become 44 and the point at
    // x = 250 would fall outside. The expected 1 therefore pins the sum to int.
    if constexpr (std::is_same_v<T, unsigned char>) {
        const HArray& wide = rect<T>(o, 200, 0, 100, 10);  // right edge 300, formed in int
        const HArray& p = point<T>(o, 250, 5);
        EXPECT_EQ(intResult(key, {&p, &wide}), 1);
    }
}

TYPED_TEST(PointsTyped, PointFieldWritesChangeOnlyTheirObject) {
    using T = TypeParam;
    Owned o;
    const std::string P = cls<T>("Point_");
    const HArray& p = point<T>(o, 1, 2);
    // The copy is made before any write. After that x is written only in the original and y only
    // in the copy, so storage shared by the two would show up as a changed 2 or 1.
    const HArray& copy = o.make(P, "A/" + P + "@[" + P + "]ConstRef", {&p});
    for (Host<T> v : sampleValues<T>()) {
        const HArray hv = in<T>(v);
        expectSilent(call("DM/?set/" + P + "/x", {&p, &hv}));
        expectSilent(call("DM/?set/" + P + "/y", {&copy, &hv}));
        // The coordinate that was not written is checked too, which catches a setter that writes
        // to the wrong field or writes past the element's size.
        expectPoint(p, cv::Point_<T>(conv<T>(v), T(2)));
        expectPoint(copy, cv::Point_<T>(T(1), conv<T>(v)));
    }
    // Through a handle without a holder the same object is written.
    const HArray alias = borrowed(p);
    // The value is written through the alias but read back through p, which shows that both
    // handles reach the same object.
    const HArray seven = in<T>(7);
    expectSilent(call("DM/?set/" + P + "/y", {&alias, &seven}));
    expectSame(field<T>("Point_", "y", p), T(7));
    // Other input counts do nothing.
    expectSilent(call("DM/?set/" + P + "/x", {&p}));
    expectSilent(call("DM/?set/" + P + "/x", {&p, &seven, &seven}));
    expectSilent(call("DM/?get/" + P + "/x", {&p, &seven}));
    expectSilent(call("A/" + P + "@" + e<T>() + "," + e<T>(), {&seven}));
    expectSilent(call("A/" + P, {&seven}));
    expectSilent(call("MF/" + P + "/dot@[" + P + "]ConstRef#" + e<T>(), {&p}));
}

// ---- three-dimensional points ---------------------------------------------------------

TYPED_TEST(Points3Typed, Point3ConstructorsAndMethods) {
    using T = TypeParam;
    Owned o;
    const std::string P = cls<T>("Point3_");
    expectPoint3(o.make(P, "A/" + P), cv::Point3_<T>());
    const auto values = sampleValues<T>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The offsets 4 and 7 give three different list positions. For int and i = 0 the values
        // are 0, 255 and -1.
        const Host<T> a = values[i], bb = values[(i + 4) % values.size()], cc = values[(i + 7) % values.size()];
        SCOPED_TRACE(testing::Message() << a << ", " << bb << ", " << cc);
        const cv::Point3_<T> p(conv<T>(a), conv<T>(bb), conv<T>(cc));
        // q is p with its coordinates rotated. For int and i = 0, p = (0, 255, -1) and q = (-1, 0,
        // 255), so dot is -255 and the cross product is (65025, 1, 255).
        const cv::Point3_<T> q(conv<T>(cc), conv<T>(a), conv<T>(bb));
        const HArray& hp = point3<T>(o, a, bb, cc);
        const HArray& hq = point3<T>(o, cc, a, bb);
        expectOwning(hp, Elem<T>::point3);
        expectPoint3(hp, p);
        expectSame(make("MF/" + P + "/dot@[" + P + "]ConstRef#" + e<T>(), {&hp, &hq}), p.dot(q));
        expectSame(make("MF/" + P + "/ddot@[" + P + "]ConstRef#[double]", {&hp, &hq}), p.ddot(q));
        // Unlike the two-dimensional cross, which gives a double, this one returns a new point, so
        // the result goes through Owned and must be an owning handle.
        const HArray& cross = o.make(P, "MF/" + P + "/cross@[" + P + "]ConstRef#[" + P + "]", {&hp, &hq});
        expectOwning(cross, Elem<T>::point3);
        expectPoint3(cross, p.cross(q));
        expectPoint3(o.make(P, "A/" + P + "@[" + P + "]ConstRef", {&hp}), p);
        const HArray& p2 = point<T>(o, a, bb);
        // A two-dimensional point supplies x and y only. The third coordinate is whatever the
        // library's own conversion gives, which is zero.
        expectPoint3(o.make(P, "A/" + P + "@" + b<T>("Point_") + "ConstRef", {&p2}),
                     cv::Point3_<T>(cv::Point_<T>(conv<T>(a), conv<T>(bb))));
        const HArray ha = in<T>(a), hb = in<T>(bb), hc = in<T>(cc);
        const HArray& v = o.make(vecCls<T>(3), "A/" + vecCls<T>(3) + "@" + e<T>() + "," + e<T>() + "," + e<T>(),
                                 {&ha, &hb, &hc});
        expectPoint3(o.make(P, "A/" + P + "@[" + vecCls<T>(3) + "]ConstRef", {&v}), p);
    }
}

TYPED_TEST(Points3Typed, Point3RefusesOtherFamiliesAndWrites) {
    using T = TypeParam;
    Owned o;
    const std::string P = cls<T>("Point3_");
    const HArray& p3 = point3<T>(o, 1, 2, 3);
    const HArray& p2 = point<T>(o, 1, 2);
    // The 2D and 3D classes are not interchangeable in either direction: first a 3D point is given
    // where a 2D one is required, then the reverse.
    expectError(call("A/" + P + "@" + b<T>("Point_") + "ConstRef", {&p3}), kInterface, kAccessViolation);
    expectError(call("A/" + P + "@[" + P + "]ConstRef", {&p2}), kInterface, kAccessViolation);
    // Only the class identifier in the handle is replaced. The vector constructor must refuse the
    // matrix identifier, although the library's vector class derives from that matrix class.
    const HArray matx = withClass(p3, Elem<T>::matx3);
    expectError(call("A/" + P + "@[" + vecCls<T>(3) + "]ConstRef", {&matx}), kInterface, kAccessViolation);
    const HArray v = in<T>(9);
    expectSilent(call("DM/?set/" + P + "/z", {&p3, &v}));
    expectPoint3(p3, cv::Point3_<T>(T(1), T(2), T(9)));
}

// ---- sizes ---------------------------------------------------------------------------

TYPED_TEST(PointsTyped, SizesGiveWhatTheLibraryComputes) {
    using T = TypeParam;
    Owned o;
    const std::string S = cls<T>("Size_");
    const HArray& zero = o.make(S, "A/" + S);
    expectOwning(zero, Elem<T>::size);
    expectSize(zero, cv::Size_<T>());
    // A default size has zero width and height, and the ratio is a division in double, so the
    // result is a NaN. It can be compared only because expectSame looks at the bits.
    expectSame(make("MF/" + S + "/aspectRatio#[double]", {&zero}), cv::Size_<T>().aspectRatio());
    const auto values = sampleValues<T>();
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j : {i, (i + 1) % values.size(), (i + 6) % values.size()}) {
            SCOPED_TRACE(testing::Message() << values[i] << " x " << values[j]);
            const cv::Size_<T> s(conv<T>(values[i]), conv<T>(values[j]));
            const HArray& h = size<T>(o, values[i], values[j]);
            expectSize(h, s);
            expectSame(make("MF/" + S + "/area#" + e<T>(), {&h}), s.area());
            expectSame(make("MF/" + S + "/aspectRatio#[double]", {&h}), s.aspectRatio());
            expectSame(make("MF/" + S + "/empty#[bool]", {&h}), static_cast<long long>(s.empty()));
            expectSize(o.make(S, "A/" + S + "@[" + S + "]ConstRef", {&h}), s);
            const HArray& p = point<T>(o, values[i], values[j]);
            // The reverse of the point-from-size conversion: x becomes the width and y the height.
            expectSize(o.make(S, "A/" + S + "@" + b<T>("Point_") + "ConstRef", {&p}),
                       cv::Size_<T>(cv::Point_<T>(conv<T>(values[i]), conv<T>(values[j]))));
        }
}

TEST_F(Points, SizeArithmeticInTheElementType) {
    Owned o;
    struct Case {
        long long w, h, area;
    };
    // The expected areas are the low 32 bits of the product read as int. 65536 * 65536 is 2^32,
    // which leaves 0, and 50000 * 50000 is 2500000000, from which subtracting 2^32 gives
    // -1794967296.
    for (const Case& c : std::vector<Case>{{65536, 65536, 0}, {-2, 5, -10}, {50000, 50000, -1794967296}}) {
        const HArray& s = size<int>(o, c.w, c.h);
        EXPECT_EQ(intResult("MF/cv::Size_<int>/area#[int]", {&s}), c.area);
    }
    // The same reduction in 8 bits: 15 * 17 = 255 still fits, 16 * 16 = 256 leaves 0, and 20 * 13
    // = 260 leaves 4.
    for (const Case& c : std::vector<Case>{{15, 17, 255}, {16, 16, 0}, {20, 13, 4}}) {
        const HArray& s = size<unsigned char>(o, c.w, c.h);
        EXPECT_EQ(intResult("MF/cv::Size_<unsigned char>/area#[unsigned char]", {&s}), c.area);
    }
    // 0.1 is rounded to float when it is stored, and the product is rounded to float again. The
    // long decimals are those float values written as doubles, so computing the area in double
    // would not match.
    const HArray& tenth = size<float>(o, 0.1, 0.1);
    EXPECT_EQ(realResult("MF/cv::Size_<float>/area#[float]", {&tenth}), 0.010000000707805157);
    EXPECT_EQ(realResult("DM/?get/cv::Size_<float>/width", {&tenth}), 0.10000000149011612);
    // 1e40 is beyond the range of float, so this result shows that the area of a double size is
    // not narrowed on the way.
    const HArray& huge = size<double>(o, 1e20, 1e20);
    EXPECT_EQ(realResult("MF/cv::Size_<double>/area#[double]", {&huge}), 1e40);
}

// ---- rectangles -----------------------------------------------------------------------

TYPED_TEST(PointsTyped, RectanglesGiveWhatTheLibraryComputes) {
    using T = TypeParam;
    Owned o;
    const std::string R = cls<T>("Rect_");
    const HArray& zero = o.make(R, "A/" + R);
    expectOwning(zero, Elem<T>::rect);
    expectRect(zero, cv::Rect_<T>());
    const auto values = sampleValues<T>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // For int and i = 0 the rectangle is x = 0, y = -4, width 5, height 256. Its top-left is
        // (0, -4), its bottom-right (5, 252) and its area 1280.
        const Host<T> x = values[i], y = values[(i + 2) % values.size()], w = values[(i + 3) % values.size()],
                      h = values[(i + 5) % values.size()];
        SCOPED_TRACE(testing::Message() << x << ", " << y << ", " << w << ", " << h);
        const cv::Rect_<T> r(conv<T>(x), conv<T>(y), conv<T>(w), conv<T>(h));
        const HArray& hr = rect<T>(o, x, y, w, h);
        expectRect(hr, r);
        expectRect(o.make(R, "A/" + R + "@[" + R + "]ConstRef", {&hr}), r);
        // Corners and size come back as new objects of their own classes, so each is made under
        // the class name of the result and not that of the rectangle.
        const HArray& tl = o.make(cls<T>("Point_"), "MF/" + R + "/tl#" + b<T>("Point_"), {&hr});
        expectOwning(tl, Elem<T>::point);
        expectPoint(tl, r.tl());
        expectPoint(o.make(cls<T>("Point_"), "MF/" + R + "/br#" + b<T>("Point_"), {&hr}), r.br());
        const HArray& sz = o.make(cls<T>("Size_"), "MF/" + R + "/size#" + b<T>("Size_"), {&hr});
        expectOwning(sz, Elem<T>::size);
        expectSize(sz, r.size());
        expectSame(make("MF/" + R + "/area#" + e<T>(), {&hr}), r.area());
        expectSame(make("MF/" + R + "/empty#[bool]", {&hr}), static_cast<long long>(r.empty()));
        // This point has the width and height as coordinates. It serves first as the point to look
        // for and later as the second corner. In the int example (5, 256) lies on the excluded
        // right edge, so contains gives 0.
        const HArray& p = point<T>(o, w, h);
        expectSame(make("MF/" + R + "/contains@" + b<T>("Point_") + "ConstRef#[bool]", {&hr, &p}),
                   static_cast<long long>(r.contains(cv::Point_<T>(conv<T>(w), conv<T>(h)))));
        const HArray& q = point<T>(o, x, y);
        const HArray& s = size<T>(o, w, h);
        expectRect(o.make(R, "A/" + R + "@" + b<T>("Point_") + "ConstRef," + b<T>("Size_") + "ConstRef", {&q, &s}), r);
        const cv::Point_<T> c1(conv<T>(x), conv<T>(y)), c2(conv<T>(w), conv<T>(h));
        // Two corners are given in both orders, and the expectation swaps them as well. With
        // ordinary numbers both orders give the same rectangle, but with a NaN the minimum and
        // maximum can depend on the order of their arguments.
        expectRect(o.make(R, "A/" + R + "@" + b<T>("Point_") + "ConstRef," + b<T>("Point_") + "ConstRef", {&q, &p}),
                   cv::Rect_<T>(c1, c2));
        expectRect(o.make(R, "A/" + R + "@" + b<T>("Point_") + "ConstRef," + b<T>("Point_") + "ConstRef", {&p, &q}),
                   cv::Rect_<T>(c2, c1));
    }
}

TEST_F(Points, RectangleCornersAndWrapping) {
    Owned o;
    // The corners (5, 1) and (2, 7) are neither top-left nor bottom-right. The smaller coordinates
    // give the origin (2, 1) and the differences the size 3 x 6, whichever corner comes first.
    const HArray& a = point<int>(o, 5, 1);
    const HArray& bb = point<int>(o, 2, 7);
    const std::string two = "A/cv::Rect_<int>@[cv::Point_<int>]ConstRef,[cv::Point_<int>]ConstRef";
    for (const HArray* r : {&o.make("cv::Rect_<int>", two, {&a, &bb}), &o.make("cv::Rect_<int>", two, {&bb, &a})})
        expectRect(*r, cv::Rect(2, 1, 3, 6));
    // The right edge 2147483647 + 1 wraps to the smallest int. The expectation is written as
    // -2147483647 - 1 because the literal 2147483648 does not fit in an int.
    const HArray& edge = rect<int>(o, 2147483647, 0, 1, 1);
    expectPoint(o.make("cv::Point_<int>", "MF/cv::Rect_<int>/br#[cv::Point_<int>]", {&edge}),
                cv::Point(-2147483647 - 1, 1));
    // Here br stores its result as unsigned char, so 200 + 100 = 300 becomes 44.
    const HArray& u = rect<unsigned char>(o, 200, 0, 100, 10);
    expectPoint(o.make("cv::Point_<unsigned char>", "MF/cv::Rect_<unsigned char>/br#[cv::Point_<unsigned char>]", {&u}),
                cv::Point_<unsigned char>(44, 10));
    const HArray& in250 = point<unsigned char>(o, 250, 5);
    const HArray& in44 = point<unsigned char>(o, 44, 5);
    const std::string contains = "MF/cv::Rect_<unsigned char>/contains@[cv::Point_<unsigned char>]ConstRef#[bool]";
    // contains compares against the unwrapped edge 300, so 250 is inside and 44 is not. The right
    // edge it uses therefore differs from the x that br reports for the same rectangle.
    EXPECT_EQ(intResult(contains, {&u, &in250}), 1);
    EXPECT_EQ(intResult(contains, {&u, &in44}), 0);
    // A point taken with tl keeps its value when the rectangle changes.
    const HArray& r = rect<int>(o, 3, 4, 5, 6);
    // tl must return a copy. After the rectangle's x is set to 9, the point still has to read (3,
    // 4).
    const HArray& tl = o.make("cv::Point_<int>", "MF/cv::Rect_<int>/tl#[cv::Point_<int>]", {&r});
    const HArray nine = i64(9);
    expectSilent(call("DM/?set/cv::Rect_<int>/x", {&r, &nine}));
    expectPoint(tl, cv::Point(3, 4));
    expectSilent(call("DM/?set/cv::Point_<int>/x", {&tl, &nine}));
    expectRect(r, cv::Rect(9, 4, 5, 6));
}

// ---- handles ----------------------------------------------------------------------------

TYPED_TEST(PointsTyped, HandlesOfOtherClassesAreAccessViolations) {
    using T = TypeParam;
    Owned o;
    const HArray& p = point<T>(o, 1, 2);
    const HArray& s = size<T>(o, 1, 2);
    const HArray& r = rect<T>(o, 1, 2, 3, 4);
    const std::string P = cls<T>("Point_"), S = cls<T>("Size_"), R = cls<T>("Rect_");
    // Another family, the class's own holder identifier, and the same family
    // over another element type.
    const std::uint32_t otherPoint = std::is_same_v<T, int> ? Elem<float>::point : Elem<int>::point;
    // The handles are stored by value, so the relabelled temporaries from withClass live as long
    // as the list. The relabelled ones keep the object's address and holder and differ in the
    // class identifier alone, so the refusal must come from checking that identifier.
    const std::vector<std::pair<std::string, HArray>> cases = {
        {"A/" + P + "@[" + P + "]ConstRef", s},
        {"A/" + P + "@[" + P + "]ConstRef", withClass(p, Elem<T>::point + 1)},
        {"A/" + P + "@[" + P + "]ConstRef", withClass(p, otherPoint)},
        {"A/" + S + "@[" + S + "]ConstRef", p},
        {"A/" + S + "@" + b<T>("Point_") + "ConstRef", s},
        {"A/" + R + "@[" + R + "]ConstRef", p},
        {"DM/?get/" + R + "/x", s},
        {"DM/?get/" + S + "/width", withClass(s, Elem<T>::size + 3)},
    };
    for (const auto& [key, h] : cases) {
        SCOPED_TRACE(key);
        expectError(call(key, {&h}), kInterface, kAccessViolation);
    }
    const HArray& q = point<T>(o, 3, 4);
    // In these two calls the object itself is of the right class and just the argument is wrong,
    // so the check has to cover every handle input and not only the first.
    expectError(call("MF/" + R + "/contains@" + b<T>("Point_") + "ConstRef#[bool]", {&r, &s}), kInterface,
                kAccessViolation);
    expectError(call("MF/" + P + "/inside@" + b<T>("Rect_") + "ConstRef#[bool]", {&q, &p}), kInterface,
                kAccessViolation);
}

TYPED_TEST(PointsTyped, HandlesWithoutAnObjectAreRefused) {
    using T = TypeParam;
    Owned o;
    const std::string P = cls<T>("Point_"), S = cls<T>("Size_"), R = cls<T>("Rect_");
    const HArray& p = point<T>(o, 1, 2);
    const HArray& r = rect<T>(o, 1, 2, 3, 4);
    // One and the same null handle is used for points, sizes and rectangles, and each key must
    // report the missing object, not a class mismatch.
    const HArray none = nullHandle(0);
    const HArray v = in<T>(1);
    // The null handle appears as the object of a method or field access, as the source of a copy,
    // and as a second input behind a valid one. The list stores pointers to the arrays above,
    // which therefore have to outlive the loop.
    for (const auto& [key, inputs] : std::vector<std::pair<std::string, std::vector<const HArray*>>>{
             {"A/" + P + "@[" + P + "]ConstRef", {&none}},
             {"DM/?get/" + P + "/x", {&none}},
             {"DM/?set/" + P + "/x", {&none, &v}},
             {"MF/" + P + "/dot@[" + P + "]ConstRef#" + e<T>(), {&p, &none}},
             {"MF/" + S + "/area#" + e<T>(), {&none}},
             {"A/" + R + "@" + b<T>("Point_") + "ConstRef," + b<T>("Size_") + "ConstRef", {&p, &none}},
             {"MF/" + R + "/contains@" + b<T>("Point_") + "ConstRef#[bool]", {&r, &none}},
         }) {
        SCOPED_TRACE(key);
        expectError(call(key, inputs), kInterface, errors::kNullObject);
    }
    // The release of a handle without an object frees nothing.
    expectSilent(call("D/" + P, {&none}));
}

TYPED_TEST(PointsTyped, ValuesOfTheWrongHostTypeAreRefused) {
    using T = TypeParam;
    Owned o;
    const std::string P = cls<T>("Point_");
    const HArray& p = point<T>(o, 1, 2);
    // The wrong type is the other transport type: an int64 for floating elements and a double for
    // integral ones. The value 3 would convert exactly, so the refusal depends on the type alone.
    const HArray wrong = std::is_floating_point_v<T> ? i64(3) : f64(3.0);
    // Refused even when the element type is unsigned char, because integral elements are accepted
    // only as int64.
    const HArray uint8 = HArray::scalar<std::uint8_t>(3);
    // This array has the accepted type but no elements, so it passes the type check and fails
    // later, when its first element is read. That is why its message differs from the wrong-type
    // one.
    const HArray empty = HArray::numeric<typename std::conditional_t<std::is_floating_point_v<T>, double, long long>>(
        {}, {0, 0});
    for (const HArray* bad : {&wrong, &uint8}) {
        expectError(call("DM/?set/" + P + "/x", {&p, bad}), kHostError, kWrongType);
        expectError(call("A/" + P + "@" + e<T>() + "," + e<T>(), {bad, bad}), kHostError, kWrongType);
    }
    expectError(call("DM/?set/" + P + "/x", {&p, &empty}), kHostError, "Can't index into an empty array.");
    expectPoint(p, cv::Point_<T>(T(1), T(2)));  // nothing stored
    // An ordinary double passed where a handle is expected is reported as a host type error,
    // before any class identifier could be compared.
    const HArray numeric = f64(1.0);
    expectError(call("DM/?get/" + P + "/x", {&numeric}), kHostError, kWrongType);
}

TYPED_TEST(PointsTyped, ReleaseChecksTheHolderAndFreesOnlyOwnedObjects) {
    using T = TypeParam;
    Owned o;
    const std::string P = cls<T>("Point_");
    const HArray& p = point<T>(o, 4, 5);
    // A holder identifier that is the class identifier itself.
    const HArray wrongHolder = changed(p, [](testhost::HandleFields& f) { f.sharedPtrClassID = f.classID; });
    expectError(call("D/" + P, {&wrongHolder}), kInterface, kAccessViolation);
    // A handle without a holder frees nothing; the point stays readable.
    const HArray alias = borrowed(p);
    expectSilent(call("D/" + P, {&alias}));
    expectPoint(p, cv::Point_<T>(T(4), T(5)));
    // Even with no holder, and so nothing to free, a handle of another class is refused: the class
    // check applies before the absence of a holder makes the call do nothing.
    const HArray otherAlias = withClass(alias, Elem<T>::size);
    expectError(call("D/" + P, {&otherAlias}), kInterface, kAccessViolation);
    expectSilent(call("D/" + P, {}));
}

TEST_F(Points, ReleasedHandlesAreUnknown) {
    HArray p;
    {
        const HArray x = i64(1);
        // Made with the free function and not through an Owned object, because this test performs
        // the release itself and then keeps using the stale handle.
        p = make("A/cv::Point_<int>@[int],[int]", {&x, &x});
    }
    release("cv::Point_<int>", p);
    // The holder is gone: neither a second release nor a read goes through it.
    expectError(call("D/cv::Point_<int>", {&p}), kInterface, errors::kUnknownHandle);
    // The copy in p still carries the old addresses after the release. A read must be stopped by
    // recognising that the handle is unknown, not by following its address.
    expectError(call("DM/?get/cv::Point_<int>/x", {&p}), kInterface, errors::kUnknownHandle);
}

// A field of another object read as a point: writes through the borrowed
// handle change that object.
TEST_F(Points, BorrowedFieldHandlesWriteTheirOwner) {
    Owned o;
    const HArray x = f64(1.5), y = f64(2.5), sz = f64(3.0);
    // The key names all seven constructor parameters, but only x, y and size are passed, so the
    // remaining four take their defaults.
    const HArray& kp = o.make("cv::KeyPoint", "A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", {&x, &y, &sz});
    // The result refers to the point inside the key point and owns nothing, so it is usable only
    // while o keeps kp alive.
    const HArray pt = make("DM/?get/cv::KeyPoint/pt", {&kp});
    const auto f = readHandle(pt);
    EXPECT_EQ(f.classID, classid::of<cv::Point_<float>>);
    // A zero holder address is what marks the handle as borrowed. The holder identifier is filled
    // in all the same.
    EXPECT_EQ(f.sharedPtrAddress, 0u);
    EXPECT_EQ(f.sharedPtrClassID, classid::of<cv::Point_<float>> + 1);
    const HArray v = f64(7.25);
    expectSilent(call("DM/?set/cv::Point_<float>/x", {&pt, &v}));
    // Fetching the field a second time gives a fresh handle to the same address, so the 7.25 read
    // through it must have been stored in the key point itself. 7.25 and 2.5 are exact in float,
    // so they compare equal without rounding.
    const HArray again = make("DM/?get/cv::KeyPoint/pt", {&kp});
    EXPECT_EQ(readHandle(again).address, f.address);
    EXPECT_EQ(realResult("DM/?get/cv::Point_<float>/x", {&again}), 7.25);
    expectSilent(call("D/cv::Point_<float>", {&pt}));  // frees nothing
    // Reading y after the release shows that the key point is still alive and that writing x left
    // its neighbour alone.
    EXPECT_EQ(realResult("DM/?get/cv::Point_<float>/y", {&again}), 2.5);
}

}  // namespace QX_UNIT
}  // namespace
