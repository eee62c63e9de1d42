// Ranges, keypoints, matches, scalars, termination criteria and rotated
// rectangles, driven through the interface library. Results are compared with
// the image library's own objects built from the same converted inputs; where
// a whole object is compared, it is read at the handle's address (the library
// runs in this process) and compared byte for byte.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/fixedsize.hpp"
#include "common/reasontable.hpp"
#include "common/served.hpp"
#include "common/vectors.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace vectors;
using namespace fixedtest;
using testhost::HandleFields;

// cv::KeyPoint::convert has two overloads, told apart in the keys only by their parameter lists.
// This one goes from keypoints to points and takes an optional list of indexes as its third input.
const std::string kConvertToPoints =
    "MF/static/cv::KeyPoint/convert@[" + kVecKeyPoint + "]ConstRef,[" + kVecPoint2f + "]Ref,[" + kVecInt + "]ConstRef#[void]";
// The opposite direction: points in, keypoints out, followed by the optional size, response,
// octave and class_id given to each new keypoint.
const std::string kConvertToKeyPoints = "MF/static/cv::KeyPoint/convert@[" + kVecPoint2f + "]ConstRef,[" +
                                        kVecKeyPoint + "]Ref,[float],[float],[int],[int]#[void]";

// The object a handle designates, read in place.
template <typename T>
const T& objectAt(const HArray& h) {
    // Nothing compares T with the handle's class, so the caller has to name the right type. The
    // reference is into the library's object: it shows later writes and ends with that object.
    return *reinterpret_cast<const T*>(readHandle(h).address);
}
// Comparing bytes is stricter than == for floating-point members: 0.0 and -0.0 differ, while two
// NaNs with the same bits agree. It suits types without padding, such as those compared here;
// padding bytes could differ between objects whose fields are equal.
template <typename T>
::testing::AssertionResult sameObject(const HArray& h, const T& expected) {
    if (std::memcmp(&objectAt<T>(h), &expected, sizeof(T)) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the object differs from the library's";
}

// Serves field getters and methods without arguments alike, since both take just the object's
// handle. The result arrives as the host's 64-bit integer.
long long getInt(const std::string& key, const HArray& h) { return hostInt(make(key, {&h})); }
double getDouble(const std::string& key, const HArray& h) { return hostDouble(make(key, {&h})); }

class Values : public libtest::LibraryTest {};

// ---- ranges -------------------------------------------------------------------------

TEST_F(Values, RangesAreBuiltMeasuredAndChanged) {
    // The values are 64-bit because that is what the host passes for an int. The narrowing to 32
    // bits is part of what is tested.
    struct Case {
        long long start, end;
    };
    // 4294967297 is 2^32 + 1 and keeps its low 32 bits, so the last case becomes (1, -1) with size
    // -2. (5, 2) has size -3 and is not empty: a range is empty only when start equals end, as in
    // (0, 0) and (3, 3).
    for (const Case& c : std::vector<Case>{{0, 0}, {5, 2}, {3, 3}, {-7, 12}, {4294967297LL, -1}}) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.end);
        Owned owned;
        const HArray s = i64(c.start), e = i64(c.end);
        const HArray& r = owned.make("cv::Range", "A/cv::Range@[int],[int]", {&s, &e});
        const cv::Range expected(asElement<int>(c.start), asElement<int>(c.end));
        EXPECT_TRUE(sameObject(r, expected));
        EXPECT_EQ(getInt("DM/?get/cv::Range/start", r), expected.start);
        EXPECT_EQ(getInt("DM/?get/cv::Range/end", r), expected.end);
        EXPECT_EQ(getInt("MF/cv::Range/size#[int]", r), expected.size());
        const HArray empty = make("MF/cv::Range/empty#[bool]", {&r});
        // A C++ bool reaches the host as an int64 holding 0 or 1, not as a logical value.
        EXPECT_EQ(empty.type(), testhost::typeCode<long long>());
        EXPECT_EQ(hostInt(empty), expected.empty() ? 1 : 0);
        const HArray& copy = owned.make("cv::Range", "A/cv::Range@[cv::Range]ConstRef", {&r});
        EXPECT_NE(readHandle(copy).address, readHandle(r).address);
        EXPECT_TRUE(sameObject(copy, expected));
    }
    Owned owned;
    const HArray& r = owned.make("cv::Range", "A/cv::Range");
    EXPECT_TRUE(sameObject(r, cv::Range()));
    const HArray& copy = owned.make("cv::Range", "A/cv::Range@[cv::Range]ConstRef", {&r});
    // 2^32 has only zeros in its low 32 bits, so writing it to `end` stores 0. That is why the
    // range below is expected to be (-9, 0).
    const HArray big = i64(4294967296LL), neg = i64(-9);
    expectSilent(call("DM/?set/cv::Range/end", {&r, &big}));
    expectSilent(call("DM/?set/cv::Range/start", {&r, &neg}));
    EXPECT_TRUE(sameObject(r, cv::Range(-9, 0)));
    EXPECT_TRUE(sameObject(copy, cv::Range()));  // the copy is its own object
    // The whole-dimension range; its 32-bit size wraps to -1.
    const HArray& all = owned.make("cv::Range", "MF/static/cv::Range/all#[cv::Range]");
    EXPECT_TRUE(sameObject(all, cv::Range::all()));
    EXPECT_EQ(getInt("MF/cv::Range/size#[int]", all), -1);
    // A number of inputs that the key does not take is met with silence, not with an error: one
    // input where none is taken, twice, and then one where two are needed.
    expectSilent(call("MF/static/cv::Range/all#[cv::Range]", {&r}));
    expectSilent(call("A/cv::Range", {&r}));
    expectSilent(call("A/cv::Range@[int],[int]", {&big}));
    const HArray d = f64(1);
    // A double is refused for an int parameter even when its value is whole. The error comes under
    // the host's identifier, unlike the refusals of handles, which come under the interface's.
    expectError(call("A/cv::Range@[int],[int]", {&d, &big}), kHostError, kWrongType);
}

// ---- keypoints ------------------------------------------------------------------------

TEST_F(Values, KeypointConstructorsTakeTheLibrarysDefaults) {
    Owned owned;
    const HArray px = f64(1.25), py = f64(-2.5);
    const HArray& pt = owned.make("cv::Point_<float>", "A/cv::Point_<float>@[float],[float]", {&px, &py});
    // In parameter order: size, angle, response, octave, class_id. The octave 4294967298 is 2^32 +
    // 2 and arrives as 2, while 33.3 and 0.1 are rounded to float.
    const std::vector<HArray> rest = {f64(7.5), f64(33.3), f64(0.1), i64(4294967298LL), i64(-4)};
    const cv::Point2f p(1.25f, -2.5f);
    // n counts the point as well, so n - 1 values come from `rest`. Two is the least, because size
    // has no default.
    for (int n = 2; n <= 6; ++n) {
        SCOPED_TRACE(n);
        std::vector<const HArray*> in = {&pt};
        for (int i = 0; i < n - 1; ++i) in.push_back(&rest[static_cast<std::size_t>(i)]);
        const HArray& k = owned.make("cv::KeyPoint", "A/cv::KeyPoint@[cv::Point_<float>],[float],[float],[float],[int],[int]", in);
        // The expected keypoint is built with the same number of arguments, so the defaults on
        // this side are those the library's own constructor fills in.
        const cv::KeyPoint expected = n == 2   ? cv::KeyPoint(p, 7.5f)
                                      : n == 3 ? cv::KeyPoint(p, 7.5f, 33.3f)
                                      : n == 4 ? cv::KeyPoint(p, 7.5f, 33.3f, 0.1f)
                                      : n == 5 ? cv::KeyPoint(p, 7.5f, 33.3f, 0.1f, 2)
                                               : cv::KeyPoint(p, 7.5f, 33.3f, 0.1f, 2, -4);
        EXPECT_TRUE(sameObject(k, expected));
    }
    // This overload takes the coordinates as two floats, so three inputs are the least: x, y and
    // size. The remaining four can be left off from the end.
    const std::vector<HArray> xs = {f64(3), f64(4), f64(5), f64(90), f64(0.5), i64(1), i64(7)};
    for (int n = 3; n <= 7; ++n) {
        SCOPED_TRACE(n);
        std::vector<const HArray*> in;
        for (int i = 0; i < n; ++i) in.push_back(&xs[static_cast<std::size_t>(i)]);
        const HArray& k = owned.make("cv::KeyPoint", "A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", in);
        const cv::KeyPoint expected = n == 3   ? cv::KeyPoint(3, 4, 5)
                                      : n == 4 ? cv::KeyPoint(3, 4, 5, 90)
                                      : n == 5 ? cv::KeyPoint(3, 4, 5, 90, 0.5f)
                                      : n == 6 ? cv::KeyPoint(3, 4, 5, 90, 0.5f, 1)
                                               : cv::KeyPoint(3, 4, 5, 90, 0.5f, 1, 7);
        EXPECT_TRUE(sameObject(k, expected));
    }
    EXPECT_TRUE(sameObject(owned.make("cv::KeyPoint", "A/cv::KeyPoint"), cv::KeyPoint()));
    // Counts that fit no form of the constructor: a point for the default one, a point without its
    // size, and x and y without a size. All are silent, like the eight inputs below where seven
    // are the most.
    expectSilent(call("A/cv::KeyPoint", {&pt}));
    expectSilent(call("A/cv::KeyPoint@[cv::Point_<float>],[float],[float],[float],[int],[int]", {&pt}));
    expectSilent(call("A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", {&xs[0], &xs[1]}));
    std::vector<const HArray*> eight = pointersTo(xs);
    eight.push_back(&xs[0]);
    expectSilent(call("A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", eight));
    // An int given as a double, and a point of another class, are refused.
    const HArray intAsDouble = f64(1);
    // Only the sixth input, the octave, has the wrong type; the five floats before it are
    // acceptable, so the refusal can come from nothing else.
    expectError(call("A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]",
                     {&xs[0], &xs[1], &xs[2], &xs[3], &xs[4], &intAsDouble}),
                kHostError, kWrongType);
    const HArray ix = i64(1);
    // The integer point is a live object of a class that is merely not the expected one, so the
    // refusal rests on the class identifier. It is reported as an access violation of the
    // interface, not as a host type error.
    const HArray& ipt = owned.make("cv::Point_<int>", "A/cv::Point_<int>@[int],[int]", {&ix, &ix});
    expectError(call("A/cv::KeyPoint@[cv::Point_<float>],[float],[float],[float],[int],[int]", {&ipt, &rest[0]}),
                kInterface, kAccessViolation);
}

TEST_F(Values, KeypointFieldsHashAndOverlap) {
    Owned owned;
    // The float inputs here can be held exactly in a float, so the fields read back must match
    // without rounding.
    const std::vector<HArray> in = {f64(10), f64(20), f64(8), f64(45), f64(0.75), i64(3), i64(9)};
    const HArray& a = owned.make("cv::KeyPoint", "A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", pointersTo(in));
    const cv::KeyPoint ea(10, 20, 8, 45, 0.75f, 3, 9);
    EXPECT_EQ(getDouble("DM/?get/cv::KeyPoint/size", a), ea.size);
    EXPECT_EQ(getDouble("DM/?get/cv::KeyPoint/angle", a), ea.angle);
    EXPECT_EQ(getDouble("DM/?get/cv::KeyPoint/response", a), ea.response);
    EXPECT_EQ(getInt("DM/?get/cv::KeyPoint/octave", a), ea.octave);
    EXPECT_EQ(getInt("DM/?get/cv::KeyPoint/class_id", a), ea.class_id);
    // The hash, bit for bit as an int64.
    const HArray hash = make("MF/cv::KeyPoint/hash#[unsigned long]", {&a});
    // A hash with its top bit set arrives as a negative int64. Casting both sides to unsigned
    // compares the 64 bits themselves.
    EXPECT_EQ(static_cast<std::uint64_t>(hostInt(hash)), static_cast<std::uint64_t>(ea.hash()));
    // Overlap with a neighbour, widened from float.
    const std::vector<HArray> in2 = {f64(13), f64(21), f64(6)};
    const HArray& b = owned.make("cv::KeyPoint", "A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", pointersTo(in2));
    const std::string overlap = "MF/static/cv::KeyPoint/overlap@[cv::KeyPoint]ConstRef,[cv::KeyPoint]ConstRef#[float]";
    // The library computes a float, and widening a float to double is exact, so the results can be
    // compared for equality without a tolerance.
    EXPECT_EQ(hostDouble(make(overlap, {&a, &b})), static_cast<double>(cv::KeyPoint::overlap(ea, cv::KeyPoint(13, 21, 6))));
    // Writes: floats narrowed, ints to their low 32 bits.
    const HArray tenth = f64(0.1), big = i64(4294967297LL), minus3 = i64(-3);
    expectSilent(call("DM/?set/cv::KeyPoint/response", {&a, &tenth}));
    expectSilent(call("DM/?set/cv::KeyPoint/octave", {&a, &big}));
    expectSilent(call("DM/?set/cv::KeyPoint/class_id", {&a, &minus3}));
    EXPECT_EQ(getDouble("DM/?get/cv::KeyPoint/response", a), static_cast<double>(0.1f));
    EXPECT_EQ(getInt("DM/?get/cv::KeyPoint/octave", a), 1);
    EXPECT_EQ(getInt("DM/?get/cv::KeyPoint/class_id", a), -3);
    expectError(call("DM/?set/cv::KeyPoint/octave", {&a, &tenth}), kHostError, kWrongType);
    // pt: a handle of the member itself; writes through it change the keypoint.
    const HArray pt = make("DM/?get/cv::KeyPoint/pt", {&a});
    const HandleFields f = readHandle(pt);
    EXPECT_EQ(f.address, readHandle(a).address + offsetof(cv::KeyPoint, pt));
    EXPECT_EQ(f.classID, classid::of<cv::Point_<float>>);
    EXPECT_EQ(f.sharedPtrAddress, 0u);
    EXPECT_EQ(f.sharedPtrClassID, classid::of<cv::Point_<float>> + 1);
    const HArray x = f64(-1.5);
    expectSilent(call("DM/?set/cv::Point_<float>/x", {&pt, &x}));
    EXPECT_EQ(objectAt<cv::KeyPoint>(a).pt.x, -1.5f);
    // Setting pt copies the point: later changes to the source stay out.
    const HArray p5 = f64(5), p6 = f64(6);
    const HArray& source = owned.make("cv::Point_<float>", "A/cv::Point_<float>@[float],[float]", {&p5, &p6});
    expectSilent(call("DM/?set/cv::KeyPoint/pt", {&a, &source}));
    // `x` is still -1.5. Had the keypoint kept a reference to `source`, this write would turn its
    // point from (5, 6) into (-1.5, 6).
    expectSilent(call("DM/?set/cv::Point_<float>/x", {&source, &x}));
    EXPECT_EQ(objectAt<cv::KeyPoint>(a).pt, cv::Point2f(5, 6));
    // A copy is a new keypoint.
    const HArray& copy = owned.make("cv::KeyPoint", "A/cv::KeyPoint@[cv::KeyPoint]ConstRef", {&a});
    EXPECT_TRUE(sameObject(copy, objectAt<cv::KeyPoint>(a)));
    // Another class where a keypoint is expected.
    const HArray& match = owned.make("cv::DMatch", "A/cv::DMatch");
    expectError(call("MF/cv::KeyPoint/hash#[unsigned long]", {&match}), kInterface, kAccessViolation);
    // The wrong handle is in second place this time, so the class check has to cover the other
    // arguments and not just the first.
    expectError(call(overlap, {&a, &match}), kInterface, kAccessViolation);
    const HArray none = nullHandle(classid::of<cv::KeyPoint>);
    // The class is right and the address is null, which is refused as a missing object and not as
    // an access violation.
    expectError(call("MF/cv::KeyPoint/hash#[unsigned long]", {&none}), kInterface, errors::kNullObject);
}

// A host-side array: an empty vector made by createBySize, then filled.
const HArray& emptyVector(Owned& owned, const std::string& element) {
    const HArray sizes = HArray::numeric<long long>({}, {1, 0});
    return owned.keepArray(element, make("V/" + element + "/createBySize", {&sizes}));
}
// Passes all seven fields through the interface for each keypoint. The floats go out as doubles
// and are narrowed again, which loses nothing, so the vector holds the same values as `kps` and
// can be compared with results computed from it.
const HArray& keypointVector(Owned& owned, const std::vector<cv::KeyPoint>& kps) {
    const HArray& container = emptyVector(owned, "cv::KeyPoint");
    for (const cv::KeyPoint& k : kps) {
        const std::vector<HArray> in = {f64(k.pt.x), f64(k.pt.y), f64(k.size), f64(k.angle), f64(k.response),
                                        i64(k.octave), i64(k.class_id)};
        HArray h = make("A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", pointersTo(in));
        expectSilent(call("V/cv::KeyPoint/append", {&container, &h}));
        // The vector holds its own copy, so the handle can go within the loop.
        release("cv::KeyPoint", h);
    }
    return container;
}
// The vector a vector container designates, read in place.
template <typename T>
const std::vector<T>& vectorAt(const HArray& container) {
    // addressType 0 marks a container whose address is a std::vector; an element buffer has 1, and
    // its address must not be read this way. T has to be the container's element class, as the
    // cast takes it on trust.
    EXPECT_EQ(testhost::readContainer(container).addressType, 0u);
    return *reinterpret_cast<const std::vector<T>*>(testhost::readContainer(container).address);
}
// updateQDA reports the length as it is now, which the host's own container does not after appends
// or fills.
std::int64_t lengthOf(const std::string& element, const HArray& container) {
    return testhost::readContainer(make("V/" + element + "/updateQDA", {&container})).dimensions.at(0);
}

TEST_F(Values, KeypointsConvertToPointsAndBack) {
    const std::vector<cv::KeyPoint> kps = {cv::KeyPoint(1, 2, 3), cv::KeyPoint(4.5f, -5, 6, 7, 0.5f, 1, 2),
                                           cv::KeyPoint(8, 9, 10)};
    Owned owned;
    const HArray& keypoints = keypointVector(owned, kps);
    // Without indexes, and with an index list.
    for (const std::vector<int>& indexes : {std::vector<int>{}, std::vector<int>{2, 0, 2}}) {
        SCOPED_TRACE(indexes.size());
        // Each round gets a fresh output vector, so the length and points checked below come from
        // that round's call alone.
        const HArray& points = emptyVector(owned, "cv::Point_<float>");
        std::vector<cv::Point2f> expected;
        // The empty list stands for leaving the third input out; an empty container of indexes is
        // not passed here.
        if (indexes.empty()) {
            expectSilent(call(kConvertToPoints, {&keypoints, &points}));
            cv::KeyPoint::convert(kps, expected);
        } else {
            const HArray data = HArray::numeric<int>(indexes, {1, indexes.size()});
            const HArray& list = owned.keepArray("int", make("V/int/createByData", {&data}));
            // Indexes may repeat and come in any order: 2, 0, 2 selects (8, 9), (1, 2), (8, 9),
            // three points in the order of the list.
            expectSilent(call(kConvertToPoints, {&keypoints, &points, &list}));
            cv::KeyPoint::convert(kps, expected, indexes);
        }
        EXPECT_EQ(lengthOf("cv::Point_<float>", points), static_cast<std::int64_t>(expected.size()));
        EXPECT_EQ(vectorAt<cv::Point2f>(points), expected);
    }
    // Points to keypoints with 2 to 6 inputs: size 1, response 1, octave 0 and class_id -1 by default.
    const std::vector<cv::Point2f> pts = {{1, 2}, {3, 4}};
    const HArray& points = emptyVector(owned, "cv::Point_<float>");
    for (const cv::Point2f& p : pts) {
        const HArray x = f64(p.x), y = f64(p.y);
        HArray h = make("A/cv::Point_<float>@[float],[float]", {&x, &y});
        expectSilent(call("V/cv::Point_<float>/append", {&points, &h}));
        release("cv::Point_<float>", h);
    }
    // In parameter order: size, response, octave, class_id. They are picked so that none equals
    // its default, which makes a dropped input visible.
    const std::vector<HArray> extra = {f64(2.5), f64(0.25), i64(3), i64(11)};
    // n counts the two vectors too, so n - 2 values come from `extra`, from none at 2 to all four
    // at 6.
    for (int n = 2; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const HArray& out = emptyVector(owned, "cv::KeyPoint");
        std::vector<const HArray*> in = {&points, &out};
        for (int i = 0; i < n - 2; ++i) in.push_back(&extra[static_cast<std::size_t>(i)]);
        expectSilent(call(kConvertToKeyPoints, in));
        std::vector<cv::KeyPoint> expected;
        // Exactly one of these lines runs for a given n. Each passes as many arguments as the call
        // above did, so the library supplies the rest.
        if (n == 2) cv::KeyPoint::convert(pts, expected);
        if (n == 3) cv::KeyPoint::convert(pts, expected, 2.5f);
        if (n == 4) cv::KeyPoint::convert(pts, expected, 2.5f, 0.25f);
        if (n == 5) cv::KeyPoint::convert(pts, expected, 2.5f, 0.25f, 3);
        if (n == 6) cv::KeyPoint::convert(pts, expected, 2.5f, 0.25f, 3, 11);
        const auto& got = vectorAt<cv::KeyPoint>(out);
        // The sizes must agree before the memory is compared, because memcmp reads as many bytes
        // as `got` holds from both sides.
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), sizeof(cv::KeyPoint) * got.size()), 0);
    }
    // A negative index is the library's own error.
    const HArray negativeData = HArray::numeric<int>({0, -1}, {1, 2});
    const HArray& negative = owned.keepArray("int", make("V/int/createByData", {&negativeData}));
    // The text is OpenCV's own and the identifier is that of a library exception: a negative index
    // is passed through and rejected there. An index past the end is refused by the interface
    // instead, as the next test shows.
    expectError(call(kConvertToPoints, {&keypoints, &emptyVector(owned, "cv::Point_<float>"), &negative}), kStd,
                "keypointIndexes has element < 0");
    // A keypoint container where points are expected, or an element buffer.
    expectError(call(kConvertToPoints, {&keypoints, &keypoints}), kInterface, errors::kContainerMismatch);
    const HArray bufferSizes = libtest::i64row({2, 2});
    const HArray& buffer = owned.keepArray("cv::Point_<float>", make("V/cv::Point_<float>/createBySize", {&bufferSizes}));
    expectError(call(kConvertToPoints, {&keypoints, &buffer}), kInterface, errors::kContainerMismatch);
}

// The library reads keypoints[i] for each index without a bounds check;
// indexes past the end are refused before the call, and the process lives on.
TEST_F(Values, KeypointIndexesPastTheEndAreRefused) {
    // If the bounds check were missing, the library would read outside the vector and might bring
    // the process down. In a child process that costs this one test and not the whole run.
    IN_CHILD_PROCESS({
        Owned owned;
        const HArray& keypoints = keypointVector(owned, {cv::KeyPoint(1, 2, 3), cv::KeyPoint(4, 5, 6)});
        for (const std::vector<int>& indexes : {std::vector<int>{2}, std::vector<int>{0, 1, 100000000},
                                                std::vector<int>{INT_MAX, 0}}) {
            // With two keypoints, index 2 is the first past the end. In the second list 0 and 1
            // are valid and the bad index comes last, so a check of the first element alone would
            // miss it; in the third it comes first.
            const HArray data = HArray::numeric<int>(indexes, {1, indexes.size()});
            const HArray& list = owned.keepArray("int", make("V/int/createByData", {&data}));
            const HArray& points = emptyVector(owned, "cv::Point_<float>");
            expectRefused(call(kConvertToPoints, {&keypoints, &points, &list}), kIndexOutOfRange);
            // The output must stay empty even for the list that starts with two valid indexes: the
            // whole list is checked before a point is converted.
            EXPECT_EQ(lengthOf("cv::Point_<float>", points), 0);
            // The full text of the reason is checked for the three-element list only. It counts
            // elements from zero, so the third entry is reported as element 2.
            if (indexes.size() == 3)
                reasontable::expectExactly(
                    {{kConvertToPoints,
                      {&keypoints, &points, &list},
                      "IndexOutOfRange: keypointIndexes' element 2, 100000000, is past the 2 elements of keypoints, "
                      "which convert reads at every index that is not negative"}});
        }
    });
}

// ---- matches --------------------------------------------------------------------------

TEST_F(Values, MatchesAreBuiltReadAndChanged) {
    Owned owned;
    const HArray& d = owned.make("cv::DMatch", "A/cv::DMatch");
    EXPECT_TRUE(sameObject(d, cv::DMatch()));
    // This is the largest finite float, widened to double: an unset match counts as infinitely far
    // for practical purposes, and its three indexes are -1.
    EXPECT_EQ(getDouble("DM/?get/cv::DMatch/distance", d), 3.4028234663852886e38);
    for (const char* f : {"queryIdx", "trainIdx", "imgIdx"}) EXPECT_EQ(getInt(std::string("DM/?get/cv::DMatch/") + f, d), -1);
    // 4294967301 is 2^32 + 5, so trainIdx is expected to be 5.
    const HArray q = i64(3), t = i64(4294967301LL), im = i64(-2), dist = f64(0.1);
    // The three-input form has no imgIdx, which keeps its default of -1; the four-input form below
    // sets it to -2.
    EXPECT_TRUE(sameObject(owned.make("cv::DMatch", "A/cv::DMatch@[int],[int],[float]", {&q, &t, &dist}),
                           cv::DMatch(3, 5, 0.1f)));
    const HArray& m = owned.make("cv::DMatch", "A/cv::DMatch@[int],[int],[int],[float]", {&q, &t, &im, &dist});
    EXPECT_TRUE(sameObject(m, cv::DMatch(3, 5, -2, 0.1f)));
    // Written out, this is the float nearest to 0.1 as a double. Comparing with 0.1 itself would
    // fail.
    EXPECT_EQ(getDouble("DM/?get/cv::DMatch/distance", m), 0.10000000149011612);
    // 2^32 - 1 has all of its low 32 bits set, which reads as -1 in a signed int.
    const HArray maxU32 = i64(4294967295LL);
    expectSilent(call("DM/?set/cv::DMatch/trainIdx", {&m, &maxU32}));
    EXPECT_EQ(getInt("DM/?get/cv::DMatch/trainIdx", m), -1);
    // 1e39 lies above the float maximum of about 3.4e38. It becomes infinity on the way in and
    // raises no error.
    const HArray huge = f64(1e39);
    expectSilent(call("DM/?set/cv::DMatch/distance", {&m, &huge}));
    EXPECT_TRUE(std::isinf(getDouble("DM/?get/cv::DMatch/distance", m)));
    const HArray& copy = owned.make("cv::DMatch", "A/cv::DMatch@[cv::DMatch]ConstRef", {&m});
    // The copy was made before this write, so its queryIdx stays 3 while the original's becomes
    // -2.
    expectSilent(call("DM/?set/cv::DMatch/queryIdx", {&m, &im}));
    EXPECT_EQ(getInt("DM/?get/cv::DMatch/queryIdx", copy), 3);
    // Each constructor key is tied to its own count: two or four inputs do not fit the three-input
    // form, and three do not fit the four-input one. No other overload steps in, and the calls
    // stay silent.
    expectSilent(call("A/cv::DMatch@[int],[int],[float]", {&q, &t}));
    expectSilent(call("A/cv::DMatch@[int],[int],[float]", {&q, &t, &im, &dist}));
    expectSilent(call("A/cv::DMatch@[int],[int],[int],[float]", {&q, &t, &dist}));
    // Types are not converted in the other direction either: an int64 is refused where a float is
    // expected, although 3 could be held exactly.
    expectError(call("A/cv::DMatch@[int],[int],[float]", {&q, &t, &q}), kHostError, kWrongType);
    const HArray& kp = owned.make("cv::KeyPoint", "A/cv::KeyPoint");
    expectError(call("A/cv::DMatch@[cv::DMatch]ConstRef", {&kp}), kInterface, kAccessViolation);
}

// ---- scalars --------------------------------------------------------------------------

TEST_F(Values, ScalarsAreBuiltAndCombined) {
    Owned owned;
    const std::string four = "A/cv::Scalar_<double>@[double],[double],[double],[double]";
    const HArray one = f64(1), two = f64(2), three = f64(3), fourV = f64(4);
    EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", "A/cv::Scalar_<double>"), cv::Scalar()));
    // This key takes two to four values and the library sets the missing ones to 0. One value or
    // five are met with silence, as checked below.
    EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", four, {&one, &two}), cv::Scalar(1, 2)));
    EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", four, {&one, &two, &three}), cv::Scalar(1, 2, 3)));
    const HArray& s = owned.make("cv::Scalar_<double>", four, {&one, &two, &three, &fourV});
    EXPECT_TRUE(sameObject(s, cv::Scalar(1, 2, 3, 4)));
    expectSilent(call(four, {&one}));
    expectSilent(call(four, {&one, &two, &three, &fourV, &one}));
    const HArray seven = f64(7), half = f64(0.5), tenth = f64(0.1);
    // A single value has a key of its own and sets only the first element, giving (7, 0, 0, 0).
    // `all` is the one that repeats its value in all four.
    EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double]", {&seven}), cv::Scalar(7)));
    EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", "MF/static/cv::Scalar_<double>/all@[double]#[cv::Scalar_<double>]",
                                      {&tenth}),
                           cv::Scalar::all(0.1)));
    const std::string mul = "MF/cv::Scalar_<double>/mul@[cv::Scalar_<double>]ConstRef,[double]#[cv::Scalar_<double>]";
    const HArray& twos = owned.make("cv::Scalar_<double>", "MF/static/cv::Scalar_<double>/all@[double]#[cv::Scalar_<double>]", {&two});
    // Without the third input the scale is 1 and the product is (2, 4, 6, 8). With the scale 0.5
    // below it comes back to (1, 2, 3, 4), so an ignored scale would be noticed.
    EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", mul, {&s, &twos}), cv::Scalar(1, 2, 3, 4).mul(cv::Scalar::all(2))));
    EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", mul, {&s, &twos, &half}),
                           cv::Scalar(1, 2, 3, 4).mul(cv::Scalar::all(2), 0.5)));
    EXPECT_TRUE(sameObject(s, cv::Scalar(1, 2, 3, 4)));  // operands unchanged
    // Conjugates keep the signs of zeros and NaNs as the library flips them.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // conj negates the last three elements, so (1, 2, 0, -3) becomes (1, -2, -0.0, 3). isReal
    // needs those three to equal 0: -0.0 passes and a NaN in first place does not matter, but a
    // NaN in second place or a tiny 1e-300 makes the scalar not real.
    const std::vector<cv::Scalar> samples = {{1, 2, 0, -3}, {5, 0, -0.0, 0}, {nan, 0, 0, 0}, {0, nan, 0, 0}, {0, 0, 0, 1e-300}};
    const std::string isReal = "MF/cv::Scalar_<double>/isReal#[bool]";
    for (const cv::Scalar& e : samples) {
        SCOPED_TRACE(testing::Message() << e);
        const std::vector<HArray> in = {f64(e[0]), f64(e[1]), f64(e[2]), f64(e[3])};
        const HArray& h = owned.make("cv::Scalar_<double>", four, pointersTo(in));
        // The byte comparison matters here, since == would take -0.0 for 0.0 and would never match
        // a NaN with itself.
        EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", "MF/cv::Scalar_<double>/conj#[cv::Scalar_<double>]", {&h}), e.conj()));
        EXPECT_EQ(hostInt(make(isReal, {&h})), e.isReal() ? 1 : 0);
    }
    // Only scalars are scalars: a four-element vector or column is refused.
    const HArray& vec = owned.make("cv::Vec<double, 4>", "A/cv::Vec<double, 4>");
    const HArray& col = owned.make("cv::Matx<double, 4, 1>", "A/cv::Matx<double, 4, 1>");
    expectError(call("A/cv::Scalar_<double>@[cv::Scalar_<double>]ConstRef", {&vec}), kInterface, kAccessViolation);
    expectError(call(mul, {&s, &col}), kInterface, kAccessViolation);
    EXPECT_TRUE(sameObject(owned.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[cv::Scalar_<double>]ConstRef", {&s}),
                           cv::Scalar(1, 2, 3, 4)));
    const HArray asInt = i64(1);
    // An integer is not widened to double, even for a constructor that takes nothing else.
    expectError(call("A/cv::Scalar_<double>@[double]", {&asInt}), kHostError, kWrongType);
}

// ---- termination criteria ----------------------------------------------------------------

TEST_F(Values, TerminationCriteriaValidity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        long long type, maxCount;
        double epsilon;
    };
    // Bit 1 of the type asks for a positive maxCount and bit 2 for an epsilon that is not NaN; one
    // satisfied condition is enough. So (1, 0, 0.01) and (2, 100, NaN) are invalid, (3, 1, -1) is
    // valid, and types 4 and 0 set neither bit. 4294967297 narrows to type 1, which 7 iterations
    // satisfy.
    const std::vector<Case> cases = {{1, 0, 0.01}, {1, 5, nan}, {2, 0, 0},   {2, 100, nan}, {3, 0, nan},
                                     {4, 10, 0.5}, {3, 1, -1},  {0, 5, 0.1}, {4294967297LL, 7, 0}};
    Owned owned;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.maxCount << " " << c.epsilon);
        const HArray t = i64(c.type), m = i64(c.maxCount), e = f64(c.epsilon);
        const HArray& h = owned.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]", {&t, &m, &e});
        const cv::TermCriteria expected(asElement<int>(c.type), asElement<int>(c.maxCount), c.epsilon);
        EXPECT_TRUE(sameObject(h, expected));
        EXPECT_EQ(hostInt(make("MF/cv::TermCriteria/isValid#[bool]", {&h})), expected.isValid() ? 1 : 0);
    }
    const HArray& d = owned.make("cv::TermCriteria", "A/cv::TermCriteria");
    EXPECT_TRUE(sameObject(d, cv::TermCriteria()));
    // The default criteria have type 0, so neither condition applies and they are not valid.
    EXPECT_EQ(hostInt(make("MF/cv::TermCriteria/isValid#[bool]", {&d})), 0);
    // Fields are stored unchanged; a copy is independent, a copied handle is not.
    const HArray& copy = owned.make("cv::TermCriteria", "A/cv::TermCriteria@[cv::TermCriteria]ConstRef", {&d});
    // The setters do no checking of sense: a negative count and a negative epsilon are kept as
    // given. Only the type of the input can be refused, as with the integer epsilon below.
    const HArray minus1 = i64(-1), three = i64(3), eps = f64(-2.5), epsInt = i64(1);
    expectSilent(call("DM/?set/cv::TermCriteria/maxCount", {&d, &minus1}));
    expectSilent(call("DM/?set/cv::TermCriteria/type", {&d, &three}));
    expectSilent(call("DM/?set/cv::TermCriteria/epsilon", {&d, &eps}));
    // Copying the HArray copies the handle, not the object, so it shows the new maxCount of -1.
    // The copy made by the constructor still shows 0.
    const HArray sameHandle = d;
    EXPECT_EQ(getInt("DM/?get/cv::TermCriteria/maxCount", sameHandle), -1);
    EXPECT_EQ(getInt("DM/?get/cv::TermCriteria/type", d), 3);
    EXPECT_EQ(getDouble("DM/?get/cv::TermCriteria/epsilon", d), -2.5);
    EXPECT_EQ(getInt("DM/?get/cv::TermCriteria/maxCount", copy), 0);
    expectError(call("DM/?set/cv::TermCriteria/epsilon", {&d, &epsInt}), kHostError, kWrongType);
    // The refused write left the old epsilon in place.
    EXPECT_EQ(getDouble("DM/?get/cv::TermCriteria/epsilon", d), -2.5);
    expectSilent(call("A/cv::TermCriteria@[int],[int],[double]", {&three, &three}));
    const HArray& scalar = owned.make("cv::Scalar_<double>", "A/cv::Scalar_<double>");
    expectError(call("A/cv::TermCriteria@[cv::TermCriteria]ConstRef", {&scalar}), kInterface, kAccessViolation);
    // A "classID" held as a double is accepted; one that is not a number is not.
    const HArray address = HArray::scalar<std::uint64_t>(readHandle(d).address),
                 asDouble = f64(classid::of<cv::TermCriteria>), notANumber = HArray::cell({1, 1}, {&asDouble}),
                 zero = HArray::scalar<std::uint64_t>(0),
                 holder = HArray::scalar<std::uint32_t>(classid::of<cv::TermCriteria> + 1);
    const std::vector<std::string> names = {"address", "classID", "sharedPtrAddress", "sharedPtrClassID"};
    const HArray h1 = HArray::structure({1, 1}, names, {&address, &asDouble, &zero, &holder});
    // The object's type was set to 3 above, so reading 3 shows that the address was really
    // followed.
    EXPECT_EQ(getInt("DM/?get/cv::TermCriteria/type", h1), 3);
    const HArray h2 = HArray::structure({1, 1}, names, {&address, &notANumber, &zero, &holder});
    // A classID that is a cell fails as host data, before there is a number to compare. In the
    // next case the number is well formed but is the holder's identifier and not the object's, and
    // the interface refuses it.
    expectError(call("DM/?get/cv::TermCriteria/type", {&h2}), kHostError, kWrongElement);
    const HArray h3 = changed(d, [](HandleFields& f) { f.classID = classid::of<cv::TermCriteria> + 1; });
    expectError(call("DM/?get/cv::TermCriteria/type", {&h3}), kInterface, kAccessViolation);
    // A 1-by-2 struct array is read from its first element.
    const HArray other = HArray::scalar<std::uint32_t>(classid::of<cv::Scalar_<double>>);
    // The values run element by element, four fields each. The second element has a null address
    // and another class, so reading it would not give 3.
    const HArray h4 = HArray::structure({1, 2}, names, {&address, &asDouble, &zero, &holder, &zero, &other, &zero, &other});
    EXPECT_EQ(getInt("DM/?get/cv::TermCriteria/type", h4), 3);
}

// ---- rotated rectangles -------------------------------------------------------------------

TEST_F(Values, RotatedRectanglesAreBuiltBoundedAndChanged) {
    Owned owned;
    const HArray& d = owned.make("cv::RotatedRect", "A/cv::RotatedRect");
    EXPECT_TRUE(sameObject(d, cv::RotatedRect()));
    EXPECT_EQ(getDouble("DM/?get/cv::RotatedRect/angle", d), 0.0);
    const HArray cx = f64(10), cy = f64(-4), w = f64(6), h = f64(2.5), angle = f64(30.1);
    const HArray& center = owned.make("cv::Point_<float>", "A/cv::Point_<float>@[float],[float]", {&cx, &cy});
    // The members' inputs are doubles that the interface narrows: 6 and 2.5 are exact, while the
    // angle 30.1 is rounded and has to be compared with 30.1f.
    const HArray& size = owned.make("cv::Size_<float>", "A/cv::Size_<float>@[float],[float]", {&w, &h});
    const std::string csa = "A/cv::RotatedRect@[cv::Point_<float>]ConstRef,[cv::Size_<float>]ConstRef,[float]";
    const HArray& r = owned.make("cv::RotatedRect", csa, {&center, &size, &angle});
    const cv::RotatedRect er(cv::Point2f(10, -4), cv::Size2f(6, 2.5f), 30.1f);
    EXPECT_TRUE(sameObject(r, er));
    expectSilent(call(csa, {&center, &size}));
    // Bounding rectangles are new objects of their own classes.
    HArray box = make("MF/cv::RotatedRect/boundingRect#[cv::Rect_<int>]", {&r});
    const HArray& box2f = owned.make("cv::Rect_<float>", "MF/cv::RotatedRect/boundingRect2f#[cv::Rect_<float>]", {&r});
    EXPECT_EQ(readHandle(box).classID, classid::of<cv::Rect_<int>>);
    EXPECT_EQ(readHandle(box).sharedPtrClassID, classid::of<cv::Rect_<int>> + 1);
    EXPECT_EQ(readHandle(box2f).classID, classid::of<cv::Rect_<float>>);
    EXPECT_TRUE(sameObject(box2f, er.boundingRect2f()));
    // The three-point constructor is the library's, errors included.
    const std::string threePoints =
        "A/cv::RotatedRect@[cv::Point_<float>]ConstRef,[cv::Point_<float>]ConstRef,[cv::Point_<float>]ConstRef";
    // Pairs of x and y for four points: (0,0), (4,0), (4,3) and (1,2). The first three are corners
    // of a rectangle, with sides (4,0) and (0,3) at a right angle. From (4,0) to (1,2) the side is
    // (-3,2), whose dot product with (4,0) is -12, so the library throws for p1, p2, p4.
    const std::vector<HArray> coords = {f64(0), f64(0), f64(4), f64(0), f64(4), f64(3), f64(1), f64(2)};
    const HArray& p1 = owned.make("cv::Point_<float>", "A/cv::Point_<float>@[float],[float]", {&coords[0], &coords[1]});
    const HArray& p2 = owned.make("cv::Point_<float>", "A/cv::Point_<float>@[float],[float]", {&coords[2], &coords[3]});
    const HArray& p3 = owned.make("cv::Point_<float>", "A/cv::Point_<float>@[float],[float]", {&coords[4], &coords[5]});
    const HArray& p4 = owned.make("cv::Point_<float>", "A/cv::Point_<float>@[float],[float]", {&coords[6], &coords[7]});
    EXPECT_TRUE(sameObject(owned.make("cv::RotatedRect", threePoints, {&p1, &p2, &p3}),
                           cv::RotatedRect(cv::Point2f(0, 0), cv::Point2f(4, 0), cv::Point2f(4, 3))));
    std::string libraryText;
    // The expected message is taken from a direct call, so the test does not tie itself to the
    // library's wording.
    try {
        cv::RotatedRect(cv::Point2f(0, 0), cv::Point2f(4, 0), cv::Point2f(1, 2));
    } catch (const cv::Exception& e) {
        libraryText = e.err;
    }
    // Makes sure the direct call did throw and gave a text to compare with.
    ASSERT_FALSE(libraryText.empty());
    expectError(call(threePoints, {&p1, &p2, &p4}), kStd, libraryText);
    // Releasing the rectangle first leaves the bounding box valid.
    HArray temp = make(csa, {&center, &size, &angle});
    HArray tempBox = make("MF/cv::RotatedRect/boundingRect#[cv::Rect_<int>]", {&temp});
    // The box is read only after its rectangle is gone, which works because boundingRect returns a
    // new object and not a view of the old one.
    release("cv::RotatedRect", temp);
    const cv::Rect eb = er.boundingRect();
    // `er` can supply the expected numbers because `temp` was built from the same center, size and
    // angle.
    EXPECT_EQ(getInt("DM/?get/cv::Rect_<int>/x", tempBox), eb.x);
    EXPECT_EQ(getInt("DM/?get/cv::Rect_<int>/y", tempBox), eb.y);
    EXPECT_EQ(getInt("DM/?get/cv::Rect_<int>/width", tempBox), eb.width);
    EXPECT_EQ(getInt("DM/?get/cv::Rect_<int>/height", tempBox), eb.height);
    release("cv::Rect_<int>", tempBox);
    release("cv::Rect_<int>", box);
    // center and size: handles of the members themselves.
    const HArray sz = make("DM/?get/cv::RotatedRect/size", {&r});
    EXPECT_EQ(readHandle(sz), (HandleFields{readHandle(r).address + offsetof(cv::RotatedRect, size),
                                            classid::of<cv::Size_<float>>, 0, classid::of<cv::Size_<float>> + 1}));
    // Asking again gives an identical handle, so the getter makes no object and there is nothing
    // to release.
    EXPECT_EQ(readHandle(make("DM/?get/cv::RotatedRect/size", {&r})), readHandle(sz));
    const HArray nine = f64(9);
    // Writes through the member's handle, which makes the width of `r` 9. From here on `r` no
    // longer equals `er`; its size is set back further down.
    expectSilent(call("DM/?set/cv::Size_<float>/width", {&sz, &nine}));
    EXPECT_EQ(objectAt<cv::RotatedRect>(r).size.width, 9.0f);
    const HArray c = make("DM/?get/cv::RotatedRect/center", {&r});
    EXPECT_EQ(readHandle(c), (HandleFields{readHandle(r).address + offsetof(cv::RotatedRect, center),
                                           classid::of<cv::Point_<float>>, 0, classid::of<cv::Point_<float>> + 1}));
    // Writes copy; a point of another class is refused and changes nothing.
    expectSilent(call("DM/?set/cv::RotatedRect/center", {&r, &p3}));
    EXPECT_EQ(objectAt<cv::RotatedRect>(r).center, cv::Point2f(4, 3));
    const HArray one = i64(1);
    const HArray& ipt = owned.make("cv::Point_<int>", "A/cv::Point_<int>@[int],[int]", {&one, &one});
    expectError(call("DM/?set/cv::RotatedRect/center", {&r, &ipt}), kInterface, kAccessViolation);
    // A point and a size of float are both two floats in memory, yet the point is refused: the
    // class counts, not the layout. Only `center` is read back afterwards, as the float point was
    // never meant for it.
    expectError(call("DM/?set/cv::RotatedRect/size", {&r, &center}), kInterface, kAccessViolation);
    EXPECT_EQ(objectAt<cv::RotatedRect>(r).center, cv::Point2f(4, 3));
    expectSilent(call("DM/?set/cv::RotatedRect/size", {&r, &size}));
    const HArray tenth = f64(0.1);
    expectSilent(call("DM/?set/cv::RotatedRect/angle", {&r, &tenth}));
    EXPECT_EQ(getDouble("DM/?get/cv::RotatedRect/angle", r), static_cast<double>(0.1f));
    const HArray& copy = owned.make("cv::RotatedRect", "A/cv::RotatedRect@[cv::RotatedRect]ConstRef", {&r});
    // Compared with `r` as it stands, because the writes above have moved it away from the
    // rectangle it was built as.
    EXPECT_TRUE(sameObject(copy, objectAt<cv::RotatedRect>(r)));
    const HArray none = nullHandle(classid::of<cv::RotatedRect>);
    expectError(call("DM/?get/cv::RotatedRect/size", {&none}), kInterface, errors::kNullObject);
    expectError(call("DM/?set/cv::RotatedRect/angle", {&r, &one}), kHostError, kWrongType);
}

// ---- the release rule, for each class -------------------------------------------------------

TEST_F(Values, ReleaseRule) {
    // Each class here has a default constructor key and a copy constructor key, which the loop
    // puts together from the name. A class added to the list needs both.
    const std::vector<std::pair<std::string, std::uint32_t>> classes = {
        {"cv::Range", classid::of<cv::Range>},
        {"cv::KeyPoint", classid::of<cv::KeyPoint>},
        {"cv::DMatch", classid::of<cv::DMatch>},
        {"cv::Scalar_<double>", classid::of<cv::Scalar_<double>>},
        {"cv::TermCriteria", classid::of<cv::TermCriteria>},
        {"cv::RotatedRect", classid::of<cv::RotatedRect>}};
    for (const auto& [cls, n] : classes) {
        SCOPED_TRACE(cls);
        HArray h = make("A/" + cls);
        EXPECT_EQ(readHandle(h).classID, n);
        // Identifiers come in a run for each class: n for the object, n + 1 for its holder and n +
        // 2 for its const holder.
        EXPECT_EQ(readHandle(h).sharedPtrClassID, n + 1);
        // Another holder identifier: refused, and the object stays alive.
        const HArray wrong = changed(h, [&](HandleFields& f) {
            f.sharedPtrClassID = n == classid::of<cv::Scalar_<double>> ? classid::of<cv::TermCriteria> + 1
                                                                       : classid::of<cv::Scalar_<double>> + 1;
        });
        expectError(call("D/" + cls, {&wrong}), kInterface, kAccessViolation);
        // Copying from `h` works only if the refused release left its object alive.
        HArray copy = make("A/" + cls + "@[" + cls + "]ConstRef", {&h});
        // The const holder identifier n + 2 is taken as well.
        const HArray asConst = changed(h, [&](HandleFields& f) { f.sharedPtrClassID = n + 2; });
        // This releases `h` through a handle with the same holder address. `copy` must survive it,
        // because it is borrowed from and released further down.
        expectSilent(call("D/" + cls, {&asConst, &copy}));  // the second input is ignored
        // `h` still names the holder that was just released. It must be refused as unknown, since
        // freeing it again would corrupt memory.
        expectError(call("D/" + cls, {&h}), kInterface, errors::kUnknownHandle);
        // Borrowed handles release nothing.
        const HArray view = borrowed(copy);
        expectSilent(call("D/" + cls, {&view}));
        const HArray none = nullHandle(classid::of<cv::Matx_AddOp>);
        // A null handle is ignored whatever its class. The next case has the same foreign class
        // but a real address, and there the class is checked even though no holder is present to
        // release.
        expectSilent(call("D/" + cls, {&none}));
        const HArray foreign = changed(view, [](HandleFields& f) { f.classID = classid::of<cv::Matx_AddOp>; });
        expectError(call("D/" + cls, {&foreign}), kInterface, kAccessViolation);
        expectSilent(call("D/" + cls, {}));
        // This still has an object to release, so the calls with the borrowed views did not free
        // it.
        release(cls, copy);
    }
}

// ---- host-side arrays of ranges, keypoints and matches -------------------------------------

template <typename T>
struct ArrayElement;
// make() builds the element through the interface and value() is the same element in C++, so the
// two must be changed together. The value must also differ from a default T, or the test could not
// tell a copied element from a fresh one.
template <>
struct ArrayElement<cv::Range> {
    static constexpr const char* cls = "cv::Range";
    static constexpr std::uint32_t id = classid::of<cv::Range>, container = classid::array<cv::Range>;
    static HArray make() {
        const HArray a = i64(3), b = i64(8);
        return fixedtest::make("A/cv::Range@[int],[int]", {&a, &b});
    }
    static cv::Range value() { return {3, 8}; }
};
template <>
struct ArrayElement<cv::KeyPoint> {
    static constexpr const char* cls = "cv::KeyPoint";
    static constexpr std::uint32_t id = classid::of<cv::KeyPoint>, container = classid::array<cv::KeyPoint>;
    static HArray make() {
        // All seven fields are given and all are different, so two swapped inputs would show up in
        // the byte comparison.
        const std::vector<HArray> in = {f64(1), f64(2), f64(3), f64(4), f64(5), i64(6), i64(7)};
        return fixedtest::make("A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", pointersTo(in));
    }
    static cv::KeyPoint value() { return {1, 2, 3, 4, 5, 6, 7}; }
};
template <>
struct ArrayElement<cv::DMatch> {
    static constexpr const char* cls = "cv::DMatch";
    static constexpr std::uint32_t id = classid::of<cv::DMatch>, container = classid::array<cv::DMatch>;
    static HArray make() {
        // Uses the four-input constructor, so that imgIdx is set to 3 and does not rest on its
        // default.
        const HArray a = i64(1), b = i64(2), c = i64(3), d = f64(0.5);
        return fixedtest::make("A/cv::DMatch@[int],[int],[int],[float]", {&a, &b, &c, &d});
    }
    static cv::DMatch value() { return {1, 2, 3, 0.5f}; }
};

template <typename T>
class ClassElementArrays : public libtest::LibraryTest {};
using ArrayTypes = ::testing::Types<cv::Range, cv::KeyPoint, cv::DMatch>;
TYPED_TEST_SUITE(ClassElementArrays, ArrayTypes);

// First the storage that createBySize makes from arrays of sizes in different shapes, then one
// vector through append, setElem and removeLast. The second half keeps track of the length, so its
// calls cannot be reordered freely.
TYPED_TEST(ClassElementArrays, CreateFillReadAndRelease) {
    using T = TypeParam;
    using A = ArrayElement<T>;
    const std::string v = std::string("V/") + A::cls + "/";
    Owned owned;
    // Sizes of no or one column make vectors, of more columns buffers.
    struct Case {
        // `sizes` are the numbers and `dims` the shape of the host array that carries them; the
        // shape decides between vector and buffer. `count` is how many elements should result.
        std::vector<long long> sizes;
        std::vector<std::size_t> dims;
        std::uint64_t addressType;
        std::size_t count;
    };
    // A vector takes only the first number: the 3-by-1 column 4, 9, 9 gives 4 elements. A buffer
    // multiplies them: 2 and 3 give 6, and 0 and 4 give a buffer without elements.
    for (const Case& c : std::vector<Case>{{{}, {1, 0}, 0, 0}, {{3}, {1, 1}, 0, 3}, {{2, 3}, {1, 2}, 1, 6},
                                           {{0, 4}, {1, 2}, 1, 0}, {{4, 9, 9}, {3, 1}, 0, 4}}) {
        SCOPED_TRACE(c.count);
        const HArray sizes = HArray::numeric<long long>(c.sizes, c.dims);
        const HArray& container = owned.keepArray(A::cls, make(v + "createBySize", {&sizes}));
        EXPECT_EQ(container.field(0, "addressType").scalarValue<std::uint64_t>(), c.addressType);
        EXPECT_EQ(container.field(0, "classID").scalarValue<std::uint32_t>(), A::container);
        // "dimensions" is the sizes array as given.
        EXPECT_EQ(container.field(0, "dimensions").dims(), c.dims);
        EXPECT_EQ(container.field(0, "dimensions").values<long long>(), c.sizes);
        if (c.addressType == 0)
            EXPECT_EQ(lengthOf(A::cls, container), static_cast<std::int64_t>(c.count));
        else  // the same container comes back
            EXPECT_EQ(testhost::readContainer(make(v + "updateQDA", {&container})), testhost::readContainer(container));
        for (std::size_t i = 0; i < c.count; ++i) {
            const HArray index = i64(static_cast<long long>(i));
            const HArray e = make(v + "getElem", {&container, &index});
            EXPECT_EQ(readHandle(e).classID, A::id);
            EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
            EXPECT_EQ(readHandle(e).sharedPtrClassID, A::id + 1);
            // New elements are constructed, not just zeroed: a default KeyPoint has class_id -1
            // and a default DMatch has indexes of -1, which zero bytes would not match.
            EXPECT_TRUE(sameObject(e, T()));
        }
        // The count itself is the first index past the end. For the two cases without elements
        // that is already index 0.
        const HArray past = i64(static_cast<long long>(c.count));
        expectRefused(call(v + "getElem", {&container, &past}), kIndexOutOfRange);
    }
    const HArray minus1 = libtest::i64row({-1});
    // One column means a vector length, and a negative one is reported under the identifier of
    // standard exceptions, not as a refusal by the interface.
    expectError(call(v + "createBySize", {&minus1}), kStd, "");
    const HArray doubles = HArray::numeric<double>({1}, {1, 1});
    expectError(call(v + "createBySize", {&doubles}), kHostError, kWrongType);

    // A vector grows by append, shrinks by removeLast, and shows its length through updateQDA.
    const HArray& vec = emptyVector(owned, A::cls);
    HArray source = A::make();
    // One input appends a default element, two append a copy of the given one, and three fit no
    // form and add nothing, so the length ends at 2.
    expectSilent(call(v + "append", {&vec}));
    expectSilent(call(v + "append", {&vec, &source}));
    expectSilent(call(v + "append", {&vec, &source, &source}));
    EXPECT_EQ(testhost::readContainer(vec).dimensions, std::vector<std::int64_t>{});  // as made
    EXPECT_EQ(lengthOf(A::cls, vec), 2);
    release(A::cls, source);  // the element is a copy
    const HArray zero = i64(0), one = i64(1);
    // This handle is kept across the setElem below. That is possible because nothing is appended
    // in between, which could move the vector's elements.
    const HArray first = make(v + "getElem", {&vec, &zero});
    EXPECT_TRUE(sameObject(first, T()));
    EXPECT_TRUE(sameObject(make(v + "getElem", {&vec, &one}), A::value()));
    // setElem copies into the element; an element handle made before sees it.
    HArray value = A::make();
    expectSilent(call(v + "setElem", {&vec, &zero, &value}));
    release(A::cls, value);
    // Read through the handle made before the write: setElem assigned into the existing element
    // and did not put another in its place.
    EXPECT_TRUE(sameObject(first, A::value()));
    // removeLast hands out an owned copy of the element it removes.
    HArray last = make(v + "removeLast", {&vec});
    // A holder address other than 0 means the caller owns the result and must release it, unlike
    // the element handles from getElem.
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    EXPECT_EQ(lengthOf(A::cls, vec), 1);
    EXPECT_TRUE(sameObject(last, A::value()));
    release(A::cls, last);
    // Element handles of another class, or an index not in int64, are refused.
    const HArray& other = owned.make("cv::TermCriteria", "A/cv::TermCriteria");
    expectError(call(v + "append", {&vec, &other}), kInterface, kAccessViolation);
    expectError(call(v + "setElem", {&vec, &zero, &other}), kInterface, kAccessViolation);
    const HArray dIndex = f64(0);
    expectError(call(v + "getElem", {&vec, &dIndex}), kHostError, kWrongType);
    // Neither the refused append nor the refused setElem changed the length.
    EXPECT_EQ(lengthOf(A::cls, vec), 1);
    // delete with address 0 releases nothing and reports nothing.
    const HArray nowhere = testhost::makeContainer({0, 0, {0}, A::container});
    expectSilent(call(v + "delete", {&nowhere}));
}

// ---- every key -------------------------------------------------------------------------

TEST_F(Values, EveryKeyOfTheseClassesIsServed) {
    const served::Coverage c = served::coverage({
        "cv::Range", "cv::KeyPoint", "cv::DMatch", "cv::Scalar_<double>", "cv::TermCriteria", "cv::RotatedRect"});
    // The count is pinned because an empty list of missing keys would also result if no key were
    // found for these classes. It has to be updated when the table gains or loses a key of one of
    // them.
    EXPECT_EQ(c.keys, 99u);
    EXPECT_TRUE(c.missing.empty()) << c.missing.size() << " keys not served:" << c.list();
}

}  // namespace QX_UNIT
}  // namespace
