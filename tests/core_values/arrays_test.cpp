// Host-side arrays of ranges, keypoints and matches: what each operation
// refuses before it touches storage, and vectors that the image library fills
// in place, read back through updateQDA and element handles and compared with
// what the library computes directly on the same input.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/fixedsize.hpp"
#include "common/vectors.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace vectors;
using namespace fixedtest;
using testhost::ContainerFields;


// The typed refusal test takes its class-specific parts from here: names for building keys,
// identifiers for editing containers, and a maker of one element. `other` runs in a ring through
// the three traits structs, Range to KeyPoint to DMatch and back to Range, so each class meets
// foreign containers of a class that has vector keys of its own.
struct RangeArray {
    static constexpr const char* cls = "cv::Range";
    static constexpr const char* other = "cv::KeyPoint";
    // `container` and `otherContainer` are what the test writes into a container's classID: the
    // first makes foreign storage look right, the second makes right storage look foreign.
    static constexpr std::uint32_t id = classid::of<cv::Range>, container = classid::array<cv::Range>,
                                   otherContainer = classid::array<cv::KeyPoint>;
    static HArray make() {
        const HArray a = i64(3), b = i64(8);
        return fixedtest::make("A/cv::Range@[int],[int]", {&a, &b});
    }
};
struct KeyPointArray {
    static constexpr const char* cls = "cv::KeyPoint";
    static constexpr const char* other = "cv::DMatch";
    static constexpr std::uint32_t id = classid::of<cv::KeyPoint>, container = classid::array<cv::KeyPoint>,
                                   otherContainer = classid::array<cv::DMatch>;
    // Three of the seven inputs are enough, since angle, response, octave and class_id have
    // defaults in the library's constructor.
    static HArray make() {
        const HArray x = f64(1), y = f64(2), size = f64(3);
        return fixedtest::make("A/cv::KeyPoint@[float],[float],[float],[float],[float],[int],[int]", {&x, &y, &size});
    }
};
struct DMatchArray {
    static constexpr const char* cls = "cv::DMatch";
    static constexpr const char* other = "cv::Range";
    static constexpr std::uint32_t id = classid::of<cv::DMatch>, container = classid::array<cv::DMatch>,
                                   otherContainer = classid::array<cv::Range>;
    static HArray make() {
        const HArray q = i64(1), t = i64(2), d = f64(0.5);
        return fixedtest::make("A/cv::DMatch@[int],[int],[float]", {&q, &t, &d});
    }
};

// The length comes from the container that updateQDA returns, because the one the host holds keeps
// the dimensions it was made with. at(0) throws if the returned dimensions are empty, so a missing
// length fails the test and is not read as a number.
std::int64_t lengthOf(const std::string& element, const HArray& container) {
    return testhost::readContainer(make("V/" + element + "/updateQDA", {&container})).dimensions.at(0);
}
// A 1-by-0 array of sizes asks for a vector of length 0. The reference comes from owned.keepArray,
// so use it no longer than `owned` itself.
const HArray& emptyVector(Owned& owned, const std::string& element) {
    const HArray none = HArray::numeric<long long>({}, {1, 0});
    return owned.keepArray(element, make("V/" + element + "/createBySize", {&none}));
}

template <typename A>
class ClassArrayRefusals : public libtest::LibraryTest {};
using RefusalTypes = ::testing::Types<RangeArray, KeyPointArray, DMatchArray>;
TYPED_TEST_SUITE(ClassArrayRefusals, RefusalTypes);

// The refusals run against one vector of length 2, and the two length checks further down show
// that none of them changed it or the foreign vector. The steps depend on their order: the empty
// case comes first, the removals that shorten the vector last.
TYPED_TEST(ClassArrayRefusals, EveryOperationRefusesBeforeTouchingStorage) {
    using A = TypeParam;
    const std::string v = std::string("V/") + A::cls + "/";
    Owned owned;
    const HArray& vec = emptyVector(owned, A::cls);
    const HArray& element = owned.keep(A::cls, A::make());
    const HArray zero = i64(0), two = i64(2), minus1 = i64(-1);
    // This has to come before the appends, while the vector still has nothing to remove.
    expectError(call(v + "removeLast", {&vec}), kInterface, errors::kEmptyArray);
    expectSilent(call(v + "append", {&vec, &element}));
    // An append without an element adds a default one. The vector now holds two elements, so index
    // 2 is the first past the end.
    expectSilent(call(v + "append", {&vec}));
    // Indexes at or past the end, a negative one counting as a large one.
    for (const HArray* index : {&two, &minus1}) {
        expectError(call(v + "getElem", {&vec, index}), kInterface, errors::kIndexOutOfRange);
        expectError(call(v + "setElem", {&vec, index, &element}), kInterface, errors::kIndexOutOfRange);
    }
    // No object to copy in.
    const HArray none = nullHandle(A::id);
    // The handle carries the right class identifier and only its address is null, so the refusal
    // is about the missing object and not about the class.
    expectError(call(v + "append", {&vec, &none}), kInterface, errors::kNullObject);
    expectError(call(v + "setElem", {&vec, &zero, &none}), kInterface, errors::kNullObject);
    // An element buffer has no vector to grow or shrink.
    const HArray sizes = libtest::i64row({2, 2});
    // Two columns of sizes make an element buffer, here 2 by 2, where a single column would make a
    // vector.
    const HArray& buffer = owned.keepArray(A::cls, make(v + "createBySize", {&sizes}));
    expectError(call(v + "append", {&buffer}), kInterface, errors::kContainerMismatch);
    expectError(call(v + "append", {&buffer, &element}), kInterface, errors::kContainerMismatch);
    expectError(call(v + "removeLast", {&buffer}), kInterface, errors::kContainerMismatch);
    // Containers of another element class, by "classID" or by their storage.
    const HArray& foreignVector = emptyVector(owned, A::other);
    // Three ways to be foreign: foreignVector is another class's vector through and through,
    // relabelledBuffer has this class's storage under the other class's identifier, and
    // disguisedVector has the other class's storage under this class's identifier. The last one
    // passes a comparison of classID, so refusing it takes knowledge of the storage itself.
    ContainerFields f = testhost::readContainer(buffer);
    f.classID = A::otherContainer;
    const HArray relabelledBuffer = testhost::makeContainer(f);
    f = testhost::readContainer(foreignVector);
    f.classID = A::container;
    const HArray disguisedVector = testhost::makeContainer(f);
    for (const HArray* c : {&foreignVector, &relabelledBuffer, &disguisedVector}) {
        expectError(call(v + "getElem", {c, &zero}), kInterface, errors::kContainerMismatch);
        expectError(call(v + "setElem", {c, &zero, &element}), kInterface, errors::kContainerMismatch);
        expectError(call(v + "updateQDA", {c}), kInterface, errors::kContainerMismatch);
        // The refused delete must leave the storage alone: foreignVector's length is read again
        // below, and `owned` still keeps the containers behind all three.
        expectError(call(v + "delete", {c}), kInterface, errors::kContainerMismatch);
    }
    // relabelledBuffer is left out here. append and removeLast refuse an element buffer with this
    // same message even under its right class, so it would show nothing about the identifier.
    for (const HArray* c : {&foreignVector, &disguisedVector}) {
        expectError(call(v + "append", {c}), kInterface, errors::kContainerMismatch);
        expectError(call(v + "removeLast", {c}), kInterface, errors::kContainerMismatch);
    }
    // Buffer sizes that describe no storage.
    for (const std::vector<long long>& bad :
         std::vector<std::vector<long long>>{{-2, 3}, {-2, -3}, {1LL << 32, 1LL << 32}}) {
        // The product of the sizes is not enough to catch these: -2 times -3 is a plausible 6, and
        // 2^32 times 2^32 is 2^64, which wraps to 0 in 64 bits. The factors have to be checked one
        // by one, and the multiplication for overflow.
        const HArray h = libtest::i64row(bad);
        expectError(call(v + "createBySize", {&h}), kInterface, errors::kInvalidSize);
    }
    EXPECT_EQ(lengthOf(A::cls, vec), 2);
    EXPECT_EQ(lengthOf(A::other, foreignVector), 0);
    // removeLast hands out an owned copy, not the element it destroys: the
    // copy outlives the vector.
    const HArray one = i64(1);
    // The address is noted before the removal, and afterwards it is only compared, never followed,
    // because the element there is gone by then. Index 1 is the last of the two elements.
    const std::uint64_t lastElement = readHandle(make(v + "getElem", {&vec, &one})).address;
    const HArray& last = owned.make(A::cls, v + "removeLast", {&vec});
    EXPECT_NE(readHandle(last).address, lastElement);
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    // The second removal empties the vector, so the copy made from `last` on the next line reads
    // an object that no longer has a vector behind it.
    release(A::cls, make(v + "removeLast", {&vec}));
    const HArray& copy = owned.make(A::cls, std::string("A/") + A::cls + "@[" + A::cls + "]ConstRef", {&last});
    EXPECT_NE(readHandle(copy).address, 0u);
}

// ---- vectors the image library fills in place ------------------------------------------

class FilledArrays : public libtest::LibraryTest {};

// A library matrix holding the 8-bit single-channel `m`, made through the
// host-image class, and an input proxy over it.
const HArray& matrixOf(Owned& owned, const cv::Mat& m) {
    // The host stores arrays column by column and cv::Mat row by row, hence the column loop on the
    // outside. A 2-by-3 matrix is pushed as (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
    std::vector<std::uint8_t> columnMajor;
    for (int c = 0; c < m.cols; ++c)
        for (int r = 0; r < m.rows; ++r) columnMajor.push_back(m.at<std::uint8_t>(r, c));
    const HArray pixels = HArray::numeric<std::uint8_t>(
        columnMajor, {static_cast<std::size_t>(m.rows), static_cast<std::size_t>(m.cols)});
    HArray image = make("A/nuImage2D<unsigned char>@[unsigned char]ConstPtr,[int],[int]", {&pixels});
    const HArray& mat = owned.make("cv::Mat", "MF/nuImage2D<unsigned char>/getVal#[cv::Mat]", {&image});
    // The image goes before the matrix is read, so the comparison below also shows that the matrix
    // does not depend on it.
    release("nuImage2D<unsigned char>", image);
    // The handle's address can be followed because the library runs in this process. Checking the
    // pixels here makes a transposed or damaged input fail at once and not later as differing
    // keypoints.
    const cv::Mat& made = *reinterpret_cast<const cv::Mat*>(readHandle(mat).address);
    EXPECT_EQ(cv::norm(made, m, cv::NORM_INF), 0.0);
    return mat;
}
// A cv::_InputArray refers to its matrix and does not copy it, so `mat` has to stay alive as long
// as the proxy is in use. Keeping both in the same `owned` sees to that.
const HArray& inputOf(Owned& owned, const HArray& mat) {
    return owned.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&mat});
}
// The handle points into the container's storage, so it is of no use once the vector reallocates
// or is released.
HArray elementOf(const std::string& cls, const HArray& container, std::size_t i) {
    const HArray index = i64(static_cast<long long>(i));
    return make("V/" + cls + "/getElem", {&container, &index});
}
double getD(const std::string& key, const HArray& h) { return hostDouble(make(key, {&h})); }
long long getI(const std::string& key, const HArray& h) { return hostInt(make(key, {&h})); }

TEST_F(FilledArrays, KeypointsAndMatchesAreReadBackElementByElement) {
    // The two results are compared position by position, so the work is held to one thread and the
    // order of the keypoints cannot depend on scheduling.
    cv::setNumThreads(1);
    cv::Mat image(48, 64, CV_8UC1);
    // The fixed seed gives the same image on each run. The upper bound of a uniform integer fill
    // is exclusive, so 256 lets the pixels take the full range 0 to 255.
    cv::RNG(20261217).fill(image, cv::RNG::UNIFORM, 0, 256);
    Owned owned;
    const HArray& in = inputOf(owned, matrixOf(owned, image));
    const HArray& keypoints = emptyVector(owned, "cv::KeyPoint");
    const HArray threshold = i64(60), noSuppression = i64(0);
    const std::string fast = "F/cv::FAST@[cv::_InputArray]ConstRef,[" + kVecKeyPoint + "]Ref,[int],[bool]#[void]";
    expectSilent(call(fast, {&in, &keypoints, &threshold, &noSuppression}));
    std::vector<cv::KeyPoint> expected;
    cv::FAST(image, expected, 60, false);
    // Without a keypoint the loop below would compare nothing and still pass.
    ASSERT_FALSE(expected.empty());
    // The host's container still shows the length it was made with.
    EXPECT_EQ(testhost::readContainer(keypoints).dimensions, std::vector<std::int64_t>{});
    ASSERT_EQ(lengthOf("cv::KeyPoint", keypoints), static_cast<std::int64_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const HArray k = elementOf("cv::KeyPoint", keypoints, i);
        // pt is an object inside the keypoint, so its coordinates are read in two steps: a handle
        // of the member, then that handle's own fields.
        const HArray pt = make("DM/?get/cv::KeyPoint/pt", {&k});
        EXPECT_EQ(getD("DM/?get/cv::Point_<float>/x", pt), expected[i].pt.x);
        EXPECT_EQ(getD("DM/?get/cv::Point_<float>/y", pt), expected[i].pt.y);
        EXPECT_EQ(getD("DM/?get/cv::KeyPoint/size", k), expected[i].size);
        EXPECT_EQ(getD("DM/?get/cv::KeyPoint/angle", k), expected[i].angle);
        EXPECT_EQ(getD("DM/?get/cv::KeyPoint/response", k), expected[i].response);
        EXPECT_EQ(getI("DM/?get/cv::KeyPoint/octave", k), expected[i].octave);
        EXPECT_EQ(getI("DM/?get/cv::KeyPoint/class_id", k), expected[i].class_id);
    }
    // An element buffer is no vector to fill.
    const HArray sizes = libtest::i64row({1, 4});
    const HArray& buffer = owned.keepArray("cv::KeyPoint", make("V/cv::KeyPoint/createBySize", {&sizes}));
    // The suppression flag is left out, as it has a default; the buffer is what gets refused.
    expectError(call(fast, {&in, &buffer, &threshold}), kInterface, errors::kContainerMismatch);

    // Matches of binary descriptors, filled into a vector that held an element.
    cv::Mat query(12, 32, CV_8UC1), train(20, 32, CV_8UC1);
    // Each row is one descriptor of 32 bytes, that is 256 bits, so there are 12 query and 20 train
    // descriptors for the Hamming norm to compare bit by bit.
    cv::RNG rng(7);
    rng.fill(query, cv::RNG::UNIFORM, 0, 256);
    rng.fill(train, cv::RNG::UNIFORM, 0, 256);
    const HArray& qin = inputOf(owned, matrixOf(owned, query));
    const HArray& tin = inputOf(owned, matrixOf(owned, train));
    const HArray norm = i64(cv::NORM_HAMMING), cross = i64(0);
    const HArray& matcher = owned.make("cv::BFMatcher", "A/cv::BFMatcher@[int],[bool]", {&norm, &cross});
    const HArray& matches = emptyVector(owned, "cv::DMatch");
    // The default element put in first must be gone afterwards. Without cross-checking each of the
    // 12 queries gets one match, so a call that added to the vector would leave 13 elements.
    expectSilent(call("V/cv::DMatch/append", {&matches}));
    const std::string match = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[" +
                              kVecDMatch + "]Ref,[cv::_InputArray]ConstRef#[void]";
    // The matcher's handle is of class cv::BFMatcher while the key belongs to its base
    // cv::DescriptorMatcher, so the call also relies on a derived object being accepted. The mask
    // is left out.
    expectSilent(call(match, {&matcher, &qin, &tin, &matches}));
    std::vector<cv::DMatch> expectedMatches;
    cv::BFMatcher(cv::NORM_HAMMING, false).match(query, train, expectedMatches);
    // This has to stop the test on a mismatch, since the loop indexes both sides by the expected
    // length.
    ASSERT_EQ(lengthOf("cv::DMatch", matches), static_cast<std::int64_t>(expectedMatches.size()));
    for (std::size_t i = 0; i < expectedMatches.size(); ++i) {
        SCOPED_TRACE(i);
        const HArray m = elementOf("cv::DMatch", matches, i);
        EXPECT_EQ(getI("DM/?get/cv::DMatch/queryIdx", m), expectedMatches[i].queryIdx);
        EXPECT_EQ(getI("DM/?get/cv::DMatch/trainIdx", m), expectedMatches[i].trainIdx);
        EXPECT_EQ(getI("DM/?get/cv::DMatch/imgIdx", m), expectedMatches[i].imgIdx);
        EXPECT_EQ(getD("DM/?get/cv::DMatch/distance", m), expectedMatches[i].distance);
    }
}

}  // namespace QX_UNIT
}  // namespace
