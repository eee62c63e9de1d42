// The host-side arrays of the five point, size and rectangle classes that
// have one, driven through the interface library: storage forms, element
// access in place, growth, refusals, and vectors the image library fills.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/prelude.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace prelude;
using libtest::make;
using libtest::Owned;
using testhost::ContainerFields;

// One element class: identifiers, fields and how its values cross.
template <typename C, typename E>
struct ElementClass {
    using Cv = C;
    using Field = E;
    // Handles are checked against id and containers against container.
    // CreateBySizeMakesVectorsAndBuffers also expects the shared pointer class of an element to be
    // id + 1, so the two identifiers must stay neighbours.
    static constexpr std::uint32_t id = classid::of<C>, container = classid::array<C>;
    // The host type follows the field type: an int field crosses as a 64-bit integer, a float or
    // double field as a double. For an int field the cast drops any fraction, so the tests pass
    // whole numbers to keep one set of expected values valid for all five classes.
    static HArray in(double v) {
        if constexpr (std::is_floating_point_v<E>)
            return f64(v);
        else
            return i64(static_cast<long long>(v));
    }
    // Reads back with the host type that in() writes, then widens to double so that one comparison
    // serves int, float and double fields. The small values used here are exact in each of them,
    // which is why the tests can compare with EXPECT_EQ.
    static double out(const HArray& h) {
        if constexpr (std::is_floating_point_v<E>)
            return h.scalarValue<double>();
        else
            return static_cast<double>(h.scalarValue<long long>());
    }
};

// name and elem are pasted into the operation keys, so their spelling must match the keys exactly.
// The order of fields() must be that of the constructor arguments, because object() passes values
// by position and fieldsOf() reads them back in this order.
struct PointI : ElementClass<cv::Point, int> {
    static constexpr const char* name = "cv::Point_<int>";
    static constexpr const char* elem = "int";
    static std::vector<std::string> fields() { return {"x", "y"}; }
};
struct PointF : ElementClass<cv::Point2f, float> {
    static constexpr const char* name = "cv::Point_<float>";
    static constexpr const char* elem = "float";
    static std::vector<std::string> fields() { return {"x", "y"}; }
};
struct PointD : ElementClass<cv::Point2d, double> {
    static constexpr const char* name = "cv::Point_<double>";
    static constexpr const char* elem = "double";
    static std::vector<std::string> fields() { return {"x", "y"}; }
};
struct SizeI : ElementClass<cv::Size, int> {
    static constexpr const char* name = "cv::Size_<int>";
    static constexpr const char* elem = "int";
    static std::vector<std::string> fields() { return {"width", "height"}; }
};
// The one class here with four fields; helpers and tests take the count from fields().size() and
// must not assume two.
struct RectI : ElementClass<cv::Rect, int> {
    static constexpr const char* name = "cv::Rect_<int>";
    static constexpr const char* elem = "int";
    static std::vector<std::string> fields() { return {"x", "y", "width", "height"}; }
};

template <typename K>
std::string v(const char* op) {
    // For SizeI and "append" this gives "V/cv::Size_<int>/append".
    return std::string("V/") + K::name + "/" + op;
}
// A new object of the class from its field values.
template <typename K>
const HArray& object(Owned& o, const std::vector<double>& values) {
    std::vector<HArray> args;
    // The key grows with the arguments: two values for PointF end as
    // "A/cv::Point_<float>@[float],[float]". The number of values therefore selects the
    // constructor.
    std::string key = std::string("A/") + K::name;
    for (std::size_t i = 0; i < values.size(); ++i) {
        args.push_back(K::in(values[i]));
        key += std::string(i ? "," : "@") + "[" + K::elem + "]";
    }
    // Pointers are taken in a second pass, once args has stopped growing. Taking them in the loop
    // above would leave them dangling whenever push_back moved the elements.
    std::vector<const HArray*> p;
    for (const HArray& a : args) p.push_back(&a);
    return o.make(K::name, key, p);
}
template <typename K>
std::vector<double> fieldsOf(const HArray& h) {
    std::vector<double> out;
    // One getter call per field, for example "DM/?get/cv::Rect_<int>/width", so the result
    // reflects what the object holds at this moment and not a cached copy.
    for (const std::string& f : K::fields()) out.push_back(K::out(make(std::string("DM/?get/") + K::name + "/" + f, {&h})));
    return out;
}
template <typename K>
HArray element(const HArray& container, long long index) {
    // Indexes count from zero and must cross as 64-bit integers; a double is refused, as
    // ForeignContainersAndInputsAreRefused shows.
    const HArray i = i64(index);
    return make(v<K>("getElem"), {&container, &i});
}
template <typename K>
long long lengthOf(const HArray& container) {
    // The length can't be read from the container the caller holds, because append and removeLast
    // leave its "dimensions" as they were at creation. updateQDA answers with a container that
    // carries the current length. Use this for the vector form only, since a buffer fails the two
    // checks below.
    const HArray fresh = make(v<K>("updateQDA"), {&container});
    const ContainerFields f = readContainer(fresh);
    EXPECT_EQ(f.addressType, 0u);
    EXPECT_EQ(f.dimensions.size(), 1u);
    // The checks above don't stop the test, so an empty list must not be indexed. -1 can't equal a
    // real length, so the caller's comparison fails as well.
    return f.dimensions.empty() ? -1 : f.dimensions[0];
}
template <typename K>
std::vector<double> values(std::size_t k, double base) {
    std::vector<double> out;
    // values<RectI>(2, 100) is 102, 103, 104, 105. Fields within one object differ, which exposes
    // swapped fields, and different k give different objects, which exposes mixed-up elements.
    for (std::size_t i = 0; i < K::fields().size(); ++i) out.push_back(base + static_cast<double>(i + k));
    return out;
}

template <typename K>
class ArraysTyped : public libtest::LibraryTest {};
using ElementClasses = ::testing::Types<PointI, PointF, PointD, SizeI, RectI>;
// Each TYPED_TEST below runs once for each of the five classes, with K as the class under test.
TYPED_TEST_SUITE(ArraysTyped, ElementClasses);

class Arrays : public libtest::LibraryTest {};

TYPED_TEST(ArraysTyped, CreateBySizeMakesVectorsAndBuffers) {
    using K = TypeParam;
    const std::uint32_t container = K::container;
    struct Case {
        std::vector<long long> sizes;
        std::vector<std::size_t> shape;
        std::uint64_t addressType;
        std::size_t count;
    };
    // The shape of the sizes array picks the form, not just its contents. A second extent of 0 or
    // 1 gives a vector (form 0) whose length is the first size, so the column 4, 5, 6 makes 4
    // elements. A second extent of 2 gives a buffer (form 1) holding the product, so 2, 3 makes 6
    // and 0, 4 makes none. The 0 by 2 array has no sizes, and its empty product is 1: one element.
    const std::vector<Case> cases = {
        {{}, {1, 0}, 0, 0},        {{3}, {1, 1}, 0, 3},     {{4, 5, 6}, {3, 1}, 0, 4},
        {{2, 3}, {1, 2}, 1, 6},    {{0, 4}, {1, 2}, 1, 0},  {{}, {0, 2}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sizes.size() << " sizes, form " << c.addressType);
        Owned o;
        const HArray sizes = HArray::numeric<long long>(c.sizes, c.shape);
        const HArray& a = o.keepArray(K::name, make(v<K>("createBySize"), {&sizes}));
        EXPECT_EQ(a.field(0, "addressType").scalarValue<std::uint64_t>(), c.addressType);
        EXPECT_EQ(a.field(0, "classID").scalarValue<std::uint32_t>(), container);
        // Holds for the empty vector and the zero-extent buffer too: an array without elements
        // still has an address, since address 0 stands for a container naming nothing.
        EXPECT_NE(a.field(0, "address").scalarValue<std::uint64_t>(), 0u);
        EXPECT_TRUE(a.field(0, "dimensions").sameData(sizes));  // the sizes array itself
        EXPECT_EQ(a.field(0, "dimensions").dims(), c.shape);
        if (c.addressType == 0) {
            EXPECT_EQ(lengthOf<K>(a), static_cast<long long>(c.count));
        } else {
            // A buffer has a fixed extent, so updateQDA has nothing to refresh and hands back the
            // same data. lengthOf would fail here because it expects form 0.
            const HArray same = make(v<K>("updateQDA"), {&a});
            EXPECT_TRUE(same.sameData(a));
        }
        for (std::size_t i = 0; i < c.count; ++i) {
            const HArray e = element<K>(a, static_cast<long long>(i));
            const auto h = readHandle(e);
            EXPECT_EQ(h.classID, K::id);
            // A zero shared pointer address marks a handle that refers into the array and owns
            // nothing. Compare removeLast below, whose result must have a nonzero one.
            EXPECT_EQ(h.sharedPtrAddress, 0u);
            EXPECT_EQ(h.sharedPtrClassID, K::id + 1);
            EXPECT_EQ(fieldsOf<K>(e), std::vector<double>(K::fields().size(), 0.0));
        }
        // The first index past the end is count itself. For the two empty cases that is 0, so even
        // index 0 is refused there.
        const HArray past = i64(static_cast<long long>(c.count)), negative = i64(-1);
        expectError(call(v<K>("getElem"), {&a, &past}), kInterface, errors::kIndexOutOfRange);
        expectError(call(v<K>("getElem"), {&a, &negative}), kInterface, errors::kIndexOutOfRange);
        // Only the vector form can change its length; both calls must be refused before they touch
        // the buffer.
        if (c.addressType == 1) {
            expectError(call(v<K>("append"), {&a}), kInterface, errors::kContainerMismatch);
            expectError(call(v<K>("removeLast"), {&a}), kInterface, errors::kContainerMismatch);
        }
    }
}

TYPED_TEST(ArraysTyped, ElementsAreReachedInPlace) {
    using K = TypeParam;
    Owned o;
    // Two sizes make a buffer of four elements, so index 2 used below runs through the whole
    // buffer and lies beyond either single extent.
    const HArray sizes = i64row({2, 2});
    const HArray& a = o.keepArray(K::name, make(v<K>("createBySize"), {&sizes}));
    const HArray& source = object<K>(o, values<K>(0, 10));
    const HArray two = i64(2);
    expectSilent(call(v<K>("setElem"), {&a, &two, &source}));
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 2)), values<K>(0, 10));
    // A write through the source does not reach the copy in the array ...
    const HArray one = K::in(1);
    expectSilent(call(std::string("DM/?set/") + K::name + "/" + K::fields()[0], {&source, &one}));
    // Still 10, the first of values(0, 10), although the source now holds 1.
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 2))[0], 10.0);
    // ... and a write through an element handle changes the element.
    const HArray e = element<K>(a, 2);
    const HArray five = K::in(5);
    expectSilent(call(std::string("DM/?set/") + K::name + "/" + K::fields()[0], {&e, &five}));
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 2))[0], 5.0);
    // Fetching the same index again must name the same place; a handle to a temporary copy would
    // show a different address here.
    EXPECT_EQ(readHandle(element<K>(a, 2)).address, readHandle(e).address);
    // Releasing an element handle frees nothing.
    expectSilent(call(std::string("D/") + K::name, {&e}));
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 2))[0], 5.0);
}

TYPED_TEST(ArraysTyped, AppendAndRemoveLastKeepElementsApart) {
    using K = TypeParam;
    Owned o;
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& a = o.keepArray(K::name, make(v<K>("createBySize"), {&none}));
    // With the container as its only input, append adds a zeroed element, which the check of
    // element 0 confirms.
    expectSilent(call(v<K>("append"), {&a}));
    EXPECT_EQ(readContainer(a).dimensions, std::vector<std::int64_t>{});  // the host's container is unchanged
    EXPECT_EQ(lengthOf<K>(a), 1);
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 0)), std::vector<double>(K::fields().size(), 0.0));
    // Element 0 is the zeroed one from above. Round k puts its own item at index 2k - 1 and a copy
    // of element 1 at index 2k, so 20 rounds end with 1 + 40 = 41 elements.
    for (std::size_t k = 1; k <= 20; ++k) {
        const HArray& item = object<K>(o, values<K>(k, 100));
        expectSilent(call(v<K>("append"), {&a, &item}));
        // An element of the same array, also while the vector grows.
        const HArray first = element<K>(a, 1);
        // first refers into the storage that this append may have to replace. Its value must be
        // carried over before the old storage goes. It is fetched anew each round because earlier
        // appends may have moved element 1.
        expectSilent(call(v<K>("append"), {&a, &first}));
    }
    EXPECT_EQ(lengthOf<K>(a), 41);
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 1)), values<K>(1, 100));
    // Index 40 is the copy made in round 20, and index 39 is the item of that round, hence
    // values(20, 100) on the next check.
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 40)), values<K>(1, 100));
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 39)), values<K>(20, 100));
    const HArray three = i64(3), extra = i64(3);
    // Three inputs fit neither form of append, so the call does nothing and reports nothing; the
    // length stays at 41.
    expectSilent(call(v<K>("append"), {&a, &three, &extra}));
    EXPECT_EQ(lengthOf<K>(a), 41);
    // removeLast hands out an owning copy that outlives the array.
    const HArray last = make(v<K>("removeLast"), {&a});
    const auto h = readHandle(last);
    EXPECT_EQ(h.classID, K::id);
    // Nonzero here, unlike an element handle from getElem: this object has an owner apart from the
    // array.
    EXPECT_NE(h.sharedPtrAddress, 0u);
    EXPECT_EQ(lengthOf<K>(a), 40);
    // Growing from 40 to 80 elements reuses the slot the removed element had and may move the
    // storage. If last still pointed into the array, the comparison below would read a zeroed
    // element or freed memory.
    for (int i = 0; i < 40; ++i) expectSilent(call(v<K>("append"), {&a}));
    EXPECT_EQ(fieldsOf<K>(last), values<K>(1, 100));
    // The copy isn't held by o, so the test has to release it itself.
    release(K::name, last);
}

TYPED_TEST(ArraysTyped, RemoveLastOnAnEmptyVectorIsRefused) {
    using K = TypeParam;
    Owned o;
    const HArray sizes = i64row({1});
    const HArray& a = o.keepArray(K::name, make(v<K>("createBySize"), {&sizes}));
    // Removing the only element brings the vector to length 0, so the refusal below concerns an
    // emptied array. The removed copy is released at once because the caller owns it.
    release(K::name, make(v<K>("removeLast"), {&a}));
    EXPECT_EQ(lengthOf<K>(a), 0);
    expectError(call(v<K>("removeLast"), {&a}), kInterface, errors::kEmptyArray);
}

TYPED_TEST(ArraysTyped, ForeignContainersAndInputsAreRefused) {
    using K = TypeParam;
    Owned o;
    const HArray sizes = i64row({2});
    const HArray& a = o.keepArray(K::name, make(v<K>("createBySize"), {&sizes}));
    // A host-side array of another element type.
    const bool isPointI = std::string(K::name) == "cv::Point_<int>";
    // The other class has to differ from K on every run, so PointI is paired with rectangles and
    // the remaining four with integer points.
    const char* other = isPointI ? "cv::Rect_<int>" : "cv::Point_<int>";
    const HArray& foreign = o.keepArray(other, make(std::string("V/") + other + "/createBySize", {&sizes}));
    const HArray zero = i64(0);
    // Index 0 is valid in the foreign array, which has two elements, so only the element type can
    // be the reason for the refusal.
    expectError(call(v<K>("getElem"), {&foreign, &zero}), kInterface, errors::kContainerMismatch);
    expectError(call(v<K>("append"), {&foreign}), kInterface, errors::kContainerMismatch);
    expectError(call(v<K>("updateQDA"), {&foreign}), kInterface, errors::kContainerMismatch);
    expectError(call(v<K>("delete"), {&foreign}), kInterface, errors::kContainerMismatch);
    // A container naming storage the library never made.
    ContainerFields forged = readContainer(a);
    // Only the address changes; class and form stay correct. This separates kUnknownHandle, for an
    // address that isn't a known array, from kContainerMismatch, for the wrong kind of array.
    forged.address += 8;
    const HArray made = testhost::makeContainer(forged);
    expectError(call(v<K>("getElem"), {&made, &zero}), kInterface, errors::kUnknownHandle);
    // Indexes of the wrong host type; elements of another class or none.
    const HArray dbl = f64(0), empty = HArray::numeric<long long>({}, {0, 0});
    // A bad index type is reported as a host error, whereas an index of the right type but out of
    // range is an interface error.
    expectError(call(v<K>("getElem"), {&a, &dbl}), kHostError, kWrongType);
    expectError(call(v<K>("getElem"), {&a, &empty}), kHostError, "Can't index into an empty array.");
    // A cv::Range holds two ints, just like cv::Point_<int>, so a matching layout must not be
    // enough: the class of the handle decides.
    const HArray& alien = o.make("cv::Range", "A/cv::Range@[int],[int]", {&zero, &zero});
    expectError(call(v<K>("append"), {&a, &alien}), kInterface, kAccessViolation);
    expectError(call(v<K>("setElem"), {&a, &zero, &alien}), kInterface, kAccessViolation);
    const HArray nothing = nullHandle(K::id);
    // This handle has the right class but names no object, and it gets its own error, distinct
    // from the one for an alien class.
    expectError(call(v<K>("append"), {&a, &nothing}), kInterface, errors::kNullObject);
    // The refused appends must not leave a half-added element behind, so the length is still the 2
    // it was created with.
    EXPECT_EQ(lengthOf<K>(a), 2);
    // Fewer inputs than an operation reads: nothing at all.
    expectSilent(call(v<K>("getElem"), {&a}));
    expectSilent(call(v<K>("setElem"), {&a, &zero}));
    expectSilent(call(v<K>("removeLast"), {}));
    expectSilent(call(v<K>("append"), {}));
    // "delete" of a container naming nothing does nothing.
    ContainerFields zeroAddress = readContainer(a);
    // Address 0 is silently ignored, whereas the nonzero unknown address above is refused.
    zeroAddress.address = 0;
    const HArray nowhere = testhost::makeContainer(zeroAddress);
    expectSilent(call(v<K>("delete"), {&nowhere}));
}

// Sizes that describe no buffer (a negative extent, a product beyond the
// address range) fail as the allocation they ask for; nothing is made whose
// "dimensions" would differ from what it holds.
TYPED_TEST(ArraysTyped, SizesThatDescribeNoStorageFailAsAllocations) {
    using K = TypeParam;
    // Each row defeats a different shortcut. -2 times -3 is a plausible 6, and the 0 in 3, 0, -1
    // hides the negative extent in the product, so extents must be checked one by one. 2^32 times
    // 2^32 and 2^62 times 4 are both 2^64, which wraps to 0 in 64 bits. 2^61 elements can be
    // counted, but at 8 bytes each they need 2^64 bytes, and at 16 bytes twice that.
    for (const std::vector<long long>& sizes :
         std::vector<std::vector<long long>>{{-1}, {-2, 3}, {-2, -3}, {3, 0, -1}, {1LL << 32, 1LL << 32},
                                             {1LL << 62, 4}, {(1LL << 62) / 2, 1}}) {
        SCOPED_TRACE(testing::Message() << sizes.size() << " sizes, first " << sizes[0]);
        const HArray h = i64row(sizes);
        expectError(call(v<K>("createBySize"), {&h}), kStd, "");
    }
}

// A buffer names its element type in "classID" on every path: updateQDA,
// which answers a buffer's own container, refuses one relabelled as another
// element type's, as every other operation does.
TYPED_TEST(ArraysTyped, RelabelledBuffersAreRefusedEverywhere) {
    using K = TypeParam;
    Owned o;
    // Two sizes are needed to get a buffer, the form for which updateQDA returns the container it
    // was given.
    const HArray sizes = i64row({2, 2});
    const HArray& a = o.keepArray(K::name, make(v<K>("createBySize"), {&sizes}));
    ContainerFields f = readContainer(a);
    f.classID =
        std::string(K::name) == "cv::Rect_<int>" ? classid::array<cv::Point_<int>> : classid::array<cv::Rect_<int>>;
    // The address is still that of a real buffer, so a lookup by address alone would succeed; only
    // comparing the class reveals the relabelling.
    const HArray relabelled = testhost::makeContainer(f);
    const HArray zero = i64(0);
    const HArray& item = object<K>(o, values<K>(0, 1));
    expectError(call(v<K>("updateQDA"), {&relabelled}), kInterface, errors::kContainerMismatch);
    expectError(call(v<K>("getElem"), {&relabelled, &zero}), kInterface, errors::kContainerMismatch);
    expectError(call(v<K>("setElem"), {&relabelled, &zero, &item}), kInterface, errors::kContainerMismatch);
    expectError(call(v<K>("delete"), {&relabelled}), kInterface, errors::kContainerMismatch);
    // item holds values starting at 1, so zeros here show that the refused setElem wrote nothing,
    // and a successful read shows that the refused delete freed nothing.
    EXPECT_EQ(fieldsOf<K>(element<K>(a, 0)), std::vector<double>(K::fields().size(), 0.0));
    EXPECT_TRUE(make(v<K>("updateQDA"), {&a}).sameData(a));
}

TYPED_TEST(ArraysTyped, ADeletedArrayIsNotDeletedTwice) {
    using K = TypeParam;
    const HArray sizes = i64row({3});
    // Kept in a plain variable and not passed to an Owned, because the test deletes the array
    // itself.
    const HArray a = make(v<K>("createBySize"), {&sizes});
    expectSilent(call(v<K>("delete"), {&a}));
    // The host's container still carries the old nonzero address, so the second delete is refused
    // like any unknown address and isn't ignored as address 0 would be.
    expectError(call(v<K>("delete"), {&a}), kInterface, errors::kUnknownHandle);
    const HArray zero = i64(0);
    expectError(call(v<K>("getElem"), {&a, &zero}), kInterface, errors::kUnknownHandle);
}

// ---- vectors the image library fills in place -------------------------------------------

TEST_F(Arrays, EllipsePolylinesFillIntegerAndDoublePointArrays) {
    Owned o;
    const HArray ten = i64(10), twenty = i64(20), seven = i64(7), four = i64(4);
    const HArray& centre = o.make("cv::Point_<int>", "A/cv::Point_<int>@[int],[int]", {&ten, &twenty});
    const HArray& axes = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {&seven, &four});
    const HArray angle = i64(30), from = i64(0), to = i64(270), delta = i64(15);
    // The vector starts with two elements, so the call must replace existing contents rather than
    // add to them.
    const HArray sizes = i64row({2});
    const HArray& pts = o.keepArray("cv::Point_<int>", make("V/cv::Point_<int>/createBySize", {&sizes}));
    // The key has to match character for character, including the std::__1 spelling of the vector
    // type. "Ref" marks the vector as passed by reference, which lets the library fill pts itself.
    expectSilent(call("F/cv::ellipse2Poly@[cv::Point_<int>],[cv::Size_<int>],[int],[int],[int],[int],[std::__1::vector<"
                      "cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]Ref#[void]",
                      {&centre, &axes, &angle, &from, &to, &delta, &pts}));
    std::vector<cv::Point> expected;
    cv::ellipse2Poly(cv::Point(10, 20), cv::Size(7, 4), 30, 0, 270, 15, expected);
    // An assertion, because the loop below indexes pts by the expected length and would run into
    // refused reads if pts were shorter.
    ASSERT_EQ(lengthOf<PointI>(pts), static_cast<long long>(expected.size()));
    // The library resized the vector, but the host's container keeps its original size of 2; only
    // a container from updateQDA shows the new length.
    EXPECT_EQ(readContainer(pts).dimensions, std::vector<std::int64_t>{2});
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(fieldsOf<PointI>(element<PointI>(pts, static_cast<long long>(i))),
                  (std::vector<double>{double(expected[i].x), double(expected[i].y)}));

    const HArray cx = f64(1.5), cy = f64(-2.25), ax = f64(3.5), ay = f64(1.25);
    const HArray& dc = o.make("cv::Point_<double>", "A/cv::Point_<double>@[double],[double]", {&cx, &cy});
    const HArray& da = o.make("cv::Size_<double>", "A/cv::Size_<double>@[double],[double]", {&ax, &ay});
    // This time the vector starts empty, so the other starting state is covered as well.
    const HArray empty = HArray::numeric<long long>({}, {1, 0});
    const HArray& dpts = o.keepArray("cv::Point_<double>", make("V/cv::Point_<double>/createBySize", {&empty}));
    expectSilent(call("F/cv::ellipse2Poly@[cv::Point_<double>],[cv::Size_<double>],[int],[int],[int],[int],[std::__1::"
                      "vector<cv::Point_<double>, std::__1::allocator<cv::Point_<double>>>]Ref#[void]",
                      {&dc, &da, &angle, &from, &to, &delta, &dpts}));
    std::vector<cv::Point2d> dexpected;
    // The same arguments go to the library directly, so the points can be compared exactly,
    // without a tolerance.
    cv::ellipse2Poly(cv::Point2d(1.5, -2.25), cv::Size2d(3.5, 1.25), 30, 0, 270, 15, dexpected);
    ASSERT_EQ(lengthOf<PointD>(dpts), static_cast<long long>(dexpected.size()));
    for (std::size_t i = 0; i < dexpected.size(); ++i)
        EXPECT_EQ(fieldsOf<PointD>(element<PointD>(dpts, static_cast<long long>(i))),
                  (std::vector<double>{dexpected[i].x, dexpected[i].y}));
    // A buffer cannot be filled.
    const HArray two = i64row({2, 2});
    // A buffer has no vector behind it that could be resized, so the call must be refused before
    // the library runs.
    const HArray& buffer = o.keepArray("cv::Point_<int>", make("V/cv::Point_<int>/createBySize", {&two}));
    expectRefused(call("F/cv::ellipse2Poly@[cv::Point_<int>],[cv::Size_<int>],[int],[int],[int],[int],[std::__1::vector<"
                     "cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]Ref#[void]",
                     {&centre, &axes, &angle, &from, &to, &delta, &buffer}),
                errors::kContainerMismatch);
}

TEST_F(Arrays, GroupedRectanglesRewriteTheirArray) {
    Owned o;
    // Three near-equal rectangles, two more near-equal ones and a lone one. With a threshold of 1
    // a group needs at least two members, so the lone rectangle is dropped and the array has to
    // shrink from its six elements.
    const std::vector<cv::Rect> input = {{10, 10, 20, 20}, {11, 10, 20, 21}, {10, 12, 19, 20},
                                         {100, 100, 5, 5}, {101, 99, 5, 6},  {300, 300, 8, 8}};
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    const HArray& rects = o.keepArray("cv::Rect_<int>", make("V/cv::Rect_<int>/createBySize", {&none}));
    for (const cv::Rect& r : input) {
        const HArray& h = object<RectI>(o, {double(r.x), double(r.y), double(r.width), double(r.height)});
        expectSilent(call("V/cv::Rect_<int>/append", {&rects, &h}));
    }
    const HArray threshold = i64(1), eps = f64(0.2);
    expectSilent(call("F/cv::groupRectangles@[std::__1::vector<cv::Rect_<int>, std::__1::allocator<cv::Rect_<int>>>]"
                      "Ref,[int],[double]#[void]",
                      {&rects, &threshold, &eps}));
    // groupRectangles rewrites its argument, so the direct call works on a copy of input, in the
    // same order as the appended elements.
    std::vector<cv::Rect> expected = input;
    cv::groupRectangles(expected, 1, 0.2);
    ASSERT_EQ(lengthOf<RectI>(rects), static_cast<long long>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(fieldsOf<RectI>(element<RectI>(rects, static_cast<long long>(i))),
                  (std::vector<double>{double(expected[i].x), double(expected[i].y), double(expected[i].width),
                                       double(expected[i].height)}));
}

}  // namespace QX_UNIT
}  // namespace
