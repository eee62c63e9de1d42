// Host-side arrays of bound class elements.
#include <cfloat>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/reasons.hpp"
#include "common/runtimetest.hpp"
#include "kx/ClassArrays.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using testhost::call;
using testhost::readContainer;
using testhost::readHandle;
using PT = testhost::PassThroughFn;
using KeyPoints = kx::ClassArray<cv::KeyPoint>;
using Matches = kx::ClassArray<cv::DMatch>;
using Warpers = kx::ClassArray<cv::detail::CylindricalWarper>;
using Orbs = kx::ClassArray<cv::ORB>;

// The cast switches off the compiler's signature check, so the library's function type and the
// harness's must describe the same call; a change to one has to be matched in the other.
PT pt(kx::PassThroughFn f) { return reinterpret_cast<PT>(f); }

// An array operation run under a given policy, as generated code runs it.
template <void (*Op)(KX_PT_PARAMS, const kx::Policy&), const kx::Policy& P>
void under(KX_PT_PARAMS) {
    // P is a reference template argument, so a policy used here must be an object with static
    // storage. That is why the policies below are constants at namespace scope rather than locals
    // of a test.
    Op(KX_PT_ARGS, P);
}
// Designated initializers set just the switches a test is about; members left out keep the
// defaults declared in kx::Policy.
constexpr kx::Policy kAccessViolations{.nullObject = kx::Report::AccessViolation,
                                       .foreignContainer = kx::Report::AccessViolation};
// With the identifier unread, the library's own storage record is what tells one element class
// from another.
constexpr kx::Policy kNoClassId{.readContainerId = false};
// Three independent switches share this policy, so a test using it depends on the one its
// operation consults: the identifier check in updateQDA, the order of reading in append, the input
// count in getElem and deleteArray.
constexpr kx::Policy kStrict{.refreshChecksBufferId = true, .appendReadsAddressFirst = true, .exactInputs = true};
constexpr kx::Policy kAllocationFailure{.badSizesFailAllocation = true};

// The helpers take the line as a default argument, which is evaluated at the call site, so a
// failure inside a helper is traced to the test line that called it.
class ClassArrays : public RuntimeTest {
protected:
    // Hands back the first output, or an empty array when there is none, so a failed call is
    // recorded and the test carries on instead of indexing an empty list.
    static HArray one(const testhost::CallResult& r, int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(r.ok()) << r.errorId << ": " << r.errorMessage;
        EXPECT_TRUE(r.inputsReleased);
        return r.outputs.empty() ? HArray() : r.outputs[0];
    }
    // Passes when the operation neither produced an output nor raised an error; callers use it
    // both for work done without a result and for calls that are ignored.
    static void silent(const testhost::CallResult& r, int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(r.outputCalls + r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
    }
    static void error(const testhost::CallResult& r, const char* id, const std::string& message,
                      int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        reasons::expectReport(r, id, message);
    }
    // The values fill an array of shape dims, so their count must equal its product: {4, 9, 9}
    // goes with {3, 1}, and an empty list with {1, 0}.
    static HArray sizes(std::vector<long long> v, std::vector<std::size_t> dims) {
        return HArray::numeric<long long>(std::move(v), std::move(dims));
    }
    // Reinterprets the address held in the handle without checking the class, so T must be the
    // element's real type. The reference is good only while the storage behind the handle lives.
    template <typename T>
    static T& object(const HArray& handle) {
        return *reinterpret_cast<T*>(readHandle(handle).address);
    }
};

// The shape of the size input decides: no columns gives an empty vector, one column a vector,
// several columns a buffer with one dimension per entry.
TEST_F(ClassArrays, CreateBySizeChoosesVectorOrBufferByColumns) {
    HArray none = sizes({}, {1, 0});
    HArray v0 = one(call(pt(KeyPoints::createBySize), {&none}));
    EXPECT_EQ(v0.field(0, "addressType").scalarValue<std::uint64_t>(), 0u);
    // A new container carries the size input itself as its dimensions, here an empty 1x0 array.
    // The updateQDA call below replaces that with the vector's actual length, a single 0.
    EXPECT_TRUE(v0.field(0, "dimensions").sameData(none));
    EXPECT_EQ(v0.field(0, "classID").scalarValue<std::uint32_t>(), classid::array<cv::KeyPoint>);
    EXPECT_EQ(readContainer(one(call(pt(KeyPoints::updateQDA), {&v0}))).dimensions, (std::vector<std::int64_t>{0}));

    HArray three = sizes({3}, {1, 1});
    HArray v3 = one(call(pt(KeyPoints::createBySize), {&three}));
    HArray i2 = HArray::scalar<long long>(2);
    // Indices count from zero, so 2 is the last of three elements.
    HArray e2 = one(call(pt(KeyPoints::getElem), {&v3, &i2}));
    EXPECT_EQ(readHandle(e2).classID, classid::of<cv::KeyPoint>);
    // A zero shared pointer address marks a handle that owns nothing: the element still belongs to
    // the array. The shared pointer's class identifier is filled in all the same, one above the
    // element's.
    EXPECT_EQ(readHandle(e2).sharedPtrAddress, 0u);
    EXPECT_EQ(readHandle(e2).sharedPtrClassID, classid::of<cv::KeyPoint> + 1);
    EXPECT_EQ(object<cv::KeyPoint>(e2).angle, -1.0f);
    EXPECT_EQ(object<cv::KeyPoint>(e2).class_id, -1);

    // 2x3 makes 6 elements addressed by one linear index, so 5 is the last that works and 6 the
    // first refused.
    HArray twoByThree = sizes({2, 3}, {1, 2});
    HArray buf = one(call(pt(KeyPoints::createBySize), {&twoByThree}));
    EXPECT_EQ(buf.field(0, "addressType").scalarValue<std::uint64_t>(), 1u);
    // A buffer's length is fixed, so there is nothing to refresh and the container comes back
    // unchanged.
    EXPECT_TRUE(one(call(pt(KeyPoints::updateQDA), {&buf})).sameData(buf));
    HArray i5 = HArray::scalar<long long>(5), i6 = HArray::scalar<long long>(6);
    EXPECT_EQ(object<cv::KeyPoint>(one(call(pt(KeyPoints::getElem), {&buf, &i5}))).octave, 0);
    error(call(pt(KeyPoints::getElem), {&buf, &i6}), kInterface,
          "IndexOutOfRange: index 6 (input 1) is past the end of the buffer of 6 elements in input 0");

    // Three rows but one column, so this is a vector whose length is the first entry, 4; both 9s
    // are ignored.
    HArray column = sizes({4, 9, 9}, {3, 1});
    HArray v4 = one(call(pt(KeyPoints::createBySize), {&column}));
    EXPECT_EQ(readContainer(one(call(pt(KeyPoints::updateQDA), {&v4}))).dimensions, (std::vector<std::int64_t>{4}));
    // A zero dimension is accepted and gives a buffer of 0 elements, which is still deleted with
    // the others below.
    HArray emptyBuffer = sizes({0, 4}, {1, 2});
    HArray b0 = one(call(pt(KeyPoints::createBySize), {&emptyBuffer}));

    // A negative length surfaces as a standard library exception for a vector, while the buffer
    // path finds it first and names the offending entry.
    HArray negative = sizes({-1}, {1, 1});
    error(call(pt(KeyPoints::createBySize), {&negative}), kStd, "");
    HArray negative2 = sizes({-1, 2}, {1, 2});
    error(call(pt(KeyPoints::createBySize), {&negative2}), kInterface, "InvalidSize: input 0's size -1 (entry 0) is negative");
    // 2 x 2^62 x 8 is 2^66, more than 64 bits can hold.
    HArray huge = sizes({2, 1LL << 62, 8}, {1, 3});
    error(call(pt(KeyPoints::createBySize), {&huge}), kInterface,
          "InvalidSize: input 0's sizes 2x4611686018427387904x8 multiply past the address range");
    // Under a policy that reports such sizes as the allocation they ask for.
    HArray overflowing = sizes({1LL << 32, 1LL << 32}, {1, 2});
    // 2^32 x 2^32 is 2^64, which wraps to 0 in 64-bit arithmetic, so a plain product would look
    // like an empty buffer.
    for (HArray* bad : {&negative2, &overflowing})
        error(call(pt(under<KeyPoints::createBySize, kAllocationFailure>), {bad}), kStd, "");

    for (HArray* c : {&v0, &v3, &buf, &v4, &b0}) silent(call(pt(KeyPoints::deleteArray), {c}));
    // The host's copy of v3 still holds the old address after deletion; the library's records are
    // what expose the second delete.
    error(call(pt(KeyPoints::deleteArray), {&v3}), kInterface,
          "UnknownHandle: input 0 designates a vector of cv::KeyPoint at " + reasons::hex(readContainer(v3).address) +
              " that this library did not issue or has released");
    // Deleting address 0 does nothing, even though this container claims to be a buffer of two
    // elements.
    HArray zero = testhost::makeContainer({0, 1, {2}, classid::array<cv::KeyPoint>});
    silent(call(pt(KeyPoints::deleteArray), {&zero}));
}

TEST_F(ClassArrays, AppendCopiesAndSetElemAssignsInPlace) {
    HArray none = sizes({}, {1, 0});
    HArray v = one(call(pt(KeyPoints::createBySize), {&none}));
    cv::KeyPoint source(1, 2, 3);
    // Locals are destroyed in reverse order, so this guard, declared after source, ends while
    // source still exists.
    const RecordsGoWith sourceRecords(source);
    HArray sh = unwrap(kx::kxCppCreateStructFromReference(source));
    // With the array as sole input, append adds a default-constructed element. That is element 0
    // below, and the copy of source becomes element 1.
    silent(call(pt(KeyPoints::append), {&v}));
    silent(call(pt(KeyPoints::append), {&v, &sh}));
    silent(call(pt(KeyPoints::append), {&v, &sh, &sh}));  // three inputs: nothing
    source.size = 99;  // the appended element is a copy
    EXPECT_EQ(readContainer(one(call(pt(KeyPoints::updateQDA), {&v}))).dimensions, (std::vector<std::int64_t>{2}));
    HArray i0 = HArray::scalar<long long>(0), i1 = HArray::scalar<long long>(1);
    // This handle points into the vector's storage. No successful append may come between here and
    // its last use, since growth could move the elements.
    HArray earlier = one(call(pt(KeyPoints::getElem), {&v, &i0}));
    EXPECT_EQ(object<cv::KeyPoint>(one(call(pt(KeyPoints::getElem), {&v, &i1}))).size, 3.0f);
    // sh refers to source itself, not to a snapshot, so the size of 99 assigned above is what gets
    // copied.
    silent(call(pt(KeyPoints::setElem), {&v, &i0, &sh}));
    EXPECT_EQ(object<cv::KeyPoint>(earlier).size, 99.0f);  // handles obtained earlier see the new value
    // An element of another class is refused.
    cv::DMatch m;
    const RecordsGoWith mRecords(m);
    HArray mh = unwrap(kx::kxCppCreateStructFromReference(m));
    error(call(pt(KeyPoints::append), {&v, &mh}), kInterface, kAccessViolation);
    // The value 0 would be a valid index; the double type alone gets it refused.
    HArray dIndex = HArray::scalar<double>(0);
    error(call(pt(KeyPoints::getElem), {&v, &dIndex}), kHostError, kWrongType);
    silent(call(pt(KeyPoints::deleteArray), {&v}));
}

TEST_F(ClassArrays, RemoveLastHandsOutAnOwningCopy) {
    HArray two = sizes({2}, {1, 1});
    HArray v = one(call(pt(Matches::createBySize), {&two}));
    HArray i1 = HArray::scalar<long long>(1);
    EXPECT_EQ(object<cv::DMatch>(one(call(pt(Matches::getElem), {&v, &i1}))).distance, FLT_MAX);
    // Writes through the element's handle straight into the vector, so the removal below has a
    // value to recognise.
    object<cv::DMatch>(one(call(pt(Matches::getElem), {&v, &i1}))).queryIdx = 7;
    HArray last = one(call(pt(Matches::removeLast), {&v}));
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    EXPECT_EQ(object<cv::DMatch>(last).queryIdx, 7);  // still readable: it is a copy
    // Each handle from removeLast owns its copy and must be released separately; deleting the
    // array does not cover it. The second removal empties the vector for the check that follows.
    kx::kxCppRelease<cv::DMatch>(wrap(last));
    kx::kxCppRelease<cv::DMatch>(wrap(one(call(pt(Matches::removeLast), {&v}))));
    error(call(pt(Matches::removeLast), {&v}), kInterface, "EmptyArray: input 0 is an empty vector, which has no last element");
    HArray twoByTwo = sizes({2, 2}, {1, 2});
    HArray buf = one(call(pt(Matches::createBySize), {&twoByTwo}));
    error(call(pt(Matches::removeLast), {&buf}), kInterface,
          "ContainerMismatch: input 0 is a buffer container, whose length is fixed, where a vector of cv::DMatch is "
          "needed");
    error(call(pt(Matches::append), {&buf}), kInterface, kContainerMismatch);
    // Removing every element leaves the vector itself allocated, so it still has to be deleted.
    silent(call(pt(Matches::deleteArray), {&v}));
    silent(call(pt(Matches::deleteArray), {&buf}));
}

TEST_F(ClassArrays, KindsWithoutADefaultConstructorOrAbstract) {
    // A vector of warpers comes only from elsewhere; here one is lent.
    static std::vector<cv::detail::CylindricalWarper> warpers;
    warpers.clear();  // what an earlier run appended
    HArray v = unwrap(kx::kxCppLendVector(warpers));
    silent(call(pt(Warpers::append), {&v}));  // one input: nothing for this kind
    EXPECT_TRUE(warpers.empty());
    cv::detail::CylindricalWarper w(2.0f);
    const RecordsGoWith wRecords(w);
    HArray wh = unwrap(kx::kxCppCreateStructFromReference(w));
    silent(call(pt(Warpers::append), {&v, &wh}));
    EXPECT_EQ(warpers.size(), 1u);
    EXPECT_EQ(warpers[0].getScale(), 2.0f);
    error(call(pt(Warpers::deleteArray), {&v}), kInterface, kContainerMismatch);  // not the host's
    // The refused delete left the lending on record, and the static vector outlives this test, so
    // the entry is dropped by hand.
    kx::detail::forgetContainer(&warpers, kx::Storage::Vector, classid::array<cv::detail::CylindricalWarper>);
    // Abstract elements: only delete and updateQDA exist; both refuse storage
    // the library never made.
    HArray forged = testhost::makeContainer({0x1000, 0, {1}, classid::array<cv::ORB>});
    error(call(pt(Orbs::updateQDA), {&forged}), kInterface, kUnknownHandle);
    error(call(pt(Orbs::deleteArray), {&forged}), kInterface, kUnknownHandle);
}

// A library object that hands out, by reference, the vector of a host-side
// array lends it: the array stays the host's to delete.
TEST_F(ClassArrays, LendingAHostArraysVectorLeavesItTheHosts) {
    HArray two = sizes({2}, {1, 1});
    HArray v = one(call(pt(KeyPoints::createBySize), {&two}));
    // For a vector container the address is that of the std::vector object, not of its first
    // element.
    auto* vector = reinterpret_cast<std::vector<cv::KeyPoint>*>(readContainer(v).address);
    HArray lent = unwrap(kx::kxCppLendVector(*vector));
    EXPECT_EQ(readContainer(lent).address, readContainer(v).address);
    // Lending did not take over ownership, so this delete succeeds. The lent container names the
    // same address and becomes unknown with it.
    silent(call(pt(KeyPoints::deleteArray), {&v}));
    error(call(pt(KeyPoints::updateQDA), {&lent}), kInterface, kUnknownHandle);
}

TEST_F(ClassArrays, PoliciesChooseReportsAndWhatIsRead) {
    HArray three = sizes({3}, {1, 1});
    HArray v = one(call(pt(KeyPoints::createBySize), {&three}));
    const testhost::ContainerFields f = readContainer(v);
    // Same address and length as v with only the identifier changed, so any difference in outcome
    // comes from how that identifier is treated.
    HArray relabelled = testhost::makeContainer({f.address, 0, {3}, classid::array<cv::DMatch>});  // holds keypoints
    HArray i1 = HArray::scalar<long long>(1);
    // Another element class's identifier: refused by default, an access
    // violation where the policy says so, and not read at all under a policy
    // that ignores it (the storage record still says keypoints).
    error(call(pt(KeyPoints::getElem), {&relabelled, &i1}), kInterface,
          reasons::text("ContainerMismatch: input 0 has classID %u where a container of cv::KeyPoint has %u",
                        classid::array<cv::DMatch>, classid::array<cv::KeyPoint>));
    error(call(pt(under<KeyPoints::getElem, kAccessViolations>), {&relabelled, &i1}), kInterface,
          kAccessViolation);
    EXPECT_EQ(object<cv::KeyPoint>(one(call(pt(under<KeyPoints::getElem, kNoClassId>), {&relabelled, &i1}))).angle,
              -1.0f);
    // Without "classID" the record decides: keypoints are no matches.
    error(call(pt(under<Matches::getElem, kNoClassId>), {&relabelled, &i1}), kInterface,
          "ContainerMismatch: input 0 designates a vector of cv::DMatch at " + reasons::hex(f.address) +
              ", where this library keeps a vector of cv::KeyPoint");
    HArray noVector = testhost::makeContainer({0, 0, {0}, classid::array<cv::KeyPoint>});
    error(call(pt(under<KeyPoints::removeLast, kAccessViolations>), {&noVector}), kInterface,
          kAccessViolation);

    // A handle of address 0 where the element to copy is needed.
    HArray nothing = testhost::makeHandle({0, classid::of<cv::KeyPoint>, 0, classid::of<cv::KeyPoint> + 1});
    // Both class identifiers in the handle are right, which leaves the zero address as the sole
    // reason for refusal.
    error(call(pt(KeyPoints::append), {&v, &nothing}), kInterface, "NullObject: input 1 (cv::KeyPoint) is a handle of address 0");
    error(call(pt(under<KeyPoints::append, kAccessViolations>), {&v, &nothing}), kInterface,
          kAccessViolation);

    // A raw buffer refreshed: answered as it is unless its identifier is checked.
    HArray twoByTwo = sizes({2, 2}, {1, 2});
    HArray buf = one(call(pt(KeyPoints::createBySize), {&twoByTwo}));
    const testhost::ContainerFields b = readContainer(buf);
    HArray foreignBuffer = testhost::makeContainer({b.address, 1, {2, 2}, classid::array<cv::DMatch>});
    EXPECT_TRUE(one(call(pt(KeyPoints::updateQDA), {&foreignBuffer})).sameData(foreignBuffer));
    error(call(pt(under<KeyPoints::updateQDA, kStrict>), {&foreignBuffer}), kInterface,
          kContainerMismatch);
    // The strict check passes a buffer whose identifier matches, so the refusal above is due to
    // the identifier alone.
    EXPECT_TRUE(one(call(pt(under<KeyPoints::updateQDA, kStrict>), {&buf})).sameData(buf));

    // append with a count it does not take: silent, unless it reads its
    // container first.
    HArray notAContainer = HArray::scalar<double>(1);
    // The count is judged before the first input is opened, so a plain number there goes
    // unnoticed; the strict policy reads the address first and fails on it.
    silent(call(pt(KeyPoints::append), {&notAContainer, &i1, &i1}));
    error(call(pt(under<KeyPoints::append, kStrict>), {&notAContainer, &i1, &i1}), kHostError, "");
    // Further inputs: ignored by default, refused silently under exact counts.
    EXPECT_EQ(readHandle(one(call(pt(KeyPoints::getElem), {&v, &i1, &i1}))).classID, classid::of<cv::KeyPoint>);
    silent(call(pt(under<KeyPoints::getElem, kStrict>), {&v, &i1, &i1}));
    silent(call(pt(under<KeyPoints::deleteArray, kStrict>), {&v, &v}));  // releases nothing
    // Still three elements, which shows that the delete with a surplus input left the array alone;
    // the next call, with exactly one input, releases it.
    EXPECT_EQ(readContainer(one(call(pt(KeyPoints::updateQDA), {&v}))).dimensions, (std::vector<std::int64_t>{3}));
    silent(call(pt(under<KeyPoints::deleteArray, kStrict>), {&v}));
    // foreignBuffer shares this storage, so it is released once, through buf.
    silent(call(pt(KeyPoints::deleteArray), {&buf}));
}

}  // namespace QX_UNIT
}  // namespace
