// The buffer record of dense and device-side matrices, driven through the
// interface library: its constructors, flag queries and setters, data
// members, release and host-side array operations.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"
#include "core_proxies/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace support;

// The fixture adds no state of its own; the tests build their records in a local Owned, so no
// record passes from one test to the next.
class BufferRecord : public libtest::LibraryTest {};

// Handles of records carry this id in classID, and the id one above it in sharedPtrClassID.
constexpr std::uint32_t kRecord = classid::of<cv::UMatData>;
const std::string R = "cv::UMatData";

// Builds a record over a null allocator and returns a reference into the Owned. Callers keep using
// that reference after further o.make calls, so Owned has to keep earlier references valid as it
// grows.
const HArray& record(Owned& o) {
    return o.make(R, "A/" + R + "@[cv::MatAllocator]ConstPtr", {lit(nullHandle(classid::of<cv::MatAllocator>))});
}
long long get(const HArray& r, const char* m) { return intResult("DM/?get/" + R + "/" + m, {&r}); }
// Requires the write to succeed without output, so a write that should be refused has to go
// through call directly.
void set(const HArray& r, const char* m, long long v) { expectSilent(call("DM/?set/" + R + "/" + m, {&r, lit(i64(v))})); }
// The bool result arrives as an integer, which lets the tests compare it with 0 and 1.
long long query(const HArray& r, const char* q) { return intResult("MF/" + R + "/" + q + "#[bool]", {&r}); }

TEST_F(BufferRecord, ConstructorsMakeOwnedRecords) {
    Owned o;
    const HArray& r = record(o);
    const auto f = readHandle(r);
    EXPECT_EQ(f.classID, kRecord);
    EXPECT_EQ(f.sharedPtrClassID, kRecord + 1);
    EXPECT_NE(f.sharedPtrAddress, 0u);
    // A null pointer member reads back as a handle whose address and holder are 0 but whose class
    // ids are still filled in. The holder id is two above the class id for the allocators, and one
    // above it for originalUMatData below.
    for (const char* m : {"prevAllocator", "currAllocator"})
        EXPECT_EQ(readHandle(make("DM/?get/" + R + "/" + m, {&r})),
                  (testhost::HandleFields{0, classid::of<cv::MatAllocator>, 0, classid::of<cv::MatAllocator> + 2}))
            << m;
    EXPECT_EQ(readHandle(make("DM/?get/" + R + "/originalUMatData", {&r})), (testhost::HandleFields{0, kRecord, 0, kRecord + 1}));
    for (const char* m : {"urefcount", "refcount", "size", "flags", "allocatorFlags_", "mapcount"}) EXPECT_EQ(get(r, m), 0) << m;
    // Over an allocator; a copy is a record of its own with the same members.
    const HArray alloc = make("MF/static/cv::UMat/getStdAllocator#[cv::MatAllocator]Ptr");
    const HArray& withAllocator = o.make(R, "A/" + R + "@[cv::MatAllocator]ConstPtr", {&alloc});
    EXPECT_EQ(readHandle(make("DM/?get/" + R + "/currAllocator", {&withAllocator})).address, readHandle(alloc).address);
    set(withAllocator, "size", 123);
    set(withAllocator, "refcount", 4);
    // The source got size 123 and refcount 4 first, values a fresh record does not have, so
    // finding them in the copy shows they were copied and not just initialised.
    const HArray& copy = o.make(R, "A/" + R + "@[" + R + "]ConstRef", {&withAllocator});
    EXPECT_NE(readHandle(copy).address, readHandle(withAllocator).address);
    EXPECT_NE(readHandle(copy).sharedPtrAddress, 0u);
    EXPECT_EQ(get(copy, "size"), 123);
    EXPECT_EQ(get(copy, "refcount"), 4);
    // The constructor was given one allocator, yet prevAllocator holds it as well as
    // currAllocator, and the copy takes it over.
    EXPECT_EQ(readHandle(make("DM/?get/" + R + "/prevAllocator", {&copy})).address, readHandle(alloc).address);
    expectError(call("A/" + R + "@[" + R + "]ConstRef", {lit(nullHandle(kRecord))}), kInterface, errors::kNullObject);
    // A record's handle in the place of an allocator is caught by its class id; with no input at
    // all, the next call just stays silent.
    expectError(call("A/" + R + "@[cv::MatAllocator]ConstPtr", {&r}), kInterface, kAccessViolation);
    expectSilent(call("A/" + R + "@[cv::MatAllocator]ConstPtr", {}));
}

TEST_F(BufferRecord, FlagQueriesAndSetters) {
    Owned o;
    const HArray& r = record(o);
    struct Query {
        long long flags, tempUMat, tempCopied;
    };
    // tempCopiedUMat needs both bits of 24, while tempUMat looks at bit 8 alone. So 8 answers 1
    // and 0, and 16 by itself answers 0 to both.
    for (const Query& q : std::vector<Query>{{24, 1, 1}, {8, 1, 0}, {16, 0, 0}}) {
        set(r, "flags", q.flags);
        EXPECT_EQ(query(r, "tempUMat"), q.tempUMat);
        EXPECT_EQ(query(r, "tempCopiedUMat"), q.tempCopied);
    }
    for (long long flags : {0LL, 1LL, 2LL, 4LL, 6LL, 64LL, 127LL, 255LL}) {
        set(r, "flags", flags);
        // The expected answers come from a record of the library itself given the same flags, so
        // the loop compares the two sides without repeating the bit values here.
        cv::UMatData expected(nullptr);
        expected.flags = static_cast<cv::UMatData::MemoryFlag>(flags);
        EXPECT_EQ(query(r, "hostCopyObsolete"), expected.hostCopyObsolete());
        EXPECT_EQ(query(r, "deviceCopyObsolete"), expected.deviceCopyObsolete());
        EXPECT_EQ(query(r, "deviceMemMapped"), expected.deviceMemMapped());
        EXPECT_EQ(query(r, "copyOnMap"), expected.copyOnMap());
        EXPECT_EQ(query(r, "tempUMat"), expected.tempUMat());
        EXPECT_EQ(query(r, "tempCopiedUMat"), expected.tempCopiedUMat());
    }
    struct Mark {
        const char* setter;
        long long before, value, after;
    };
    // A setter changes one bit and leaves the others: clearing bit 2 in 7 gives 5, and setting bit
    // 4 in 1 gives 5. The value is read as a bool, so -3 counts as true and sets bit 2.
    for (const Mark& m : std::vector<Mark>{{"markHostCopyObsolete", 7, 0, 5},
                                           {"markHostCopyObsolete", 0, -3, 2},
                                           {"markDeviceMemMapped", 0, 1, 64},
                                           {"markDeviceCopyObsolete", 1, 1, 5},
                                           {"markDeviceCopyObsolete", 5, 0, 1}}) {
        set(r, "flags", m.before);
        expectSilent(call("MF/" + R + "/" + m.setter + "@[bool]#[void]", {&r, lit(i64(m.value))}));
        EXPECT_EQ(get(r, "flags"), m.after) << m.setter;
    }
    // The last row left flags at 1, so bit 4 is clear.
    EXPECT_EQ(query(r, "deviceCopyObsolete"), 0);
    // One input too many, and below one too few, give silence and not an error.
    expectSilent(call("MF/" + R + "/tempUMat#[bool]", {&r, &r}));
    expectSilent(call("MF/" + R + "/markDeviceMemMapped@[bool]#[void]", {&r}));
    expectError(call("MF/" + R + "/tempUMat#[bool]", {lit(withClass(r, classid::of<cv::Mat>))}), kInterface,
                kAccessViolation);
    expectError(call("MF/" + R + "/lock#[void]", {lit(nullHandle(kRecord))}), kInterface, errors::kNullObject);
    // The lock taken here is given back by the next call. The order matters, since unlocking a
    // mutex that is not held is undefined.
    expectSilent(call("MF/" + R + "/lock#[void]", {&r}));
    expectSilent(call("MF/" + R + "/unlock#[void]", {&r}));
}

TEST_F(BufferRecord, MemberWritesStoreTheirConvertedValue) {
    Owned o;
    const HArray& r = record(o);
    struct Case {
        const char* member;
        long long value, readBack;
    };
    // The rows show the width and sign of the members. flags keeps the low 32 bits and reads back
    // unsigned, so 2^32 + 2 becomes 2 and -1 becomes 4294967295. urefcount is a signed 32-bit int,
    // so 2^31 wraps to -2^31. size keeps 2^40 whole. mapcount must end at 0, or the record could
    // not be released afterwards.
    for (const Case& c : std::vector<Case>{{"flags", 6, 6},
                                           {"flags", (1LL << 32) + 2, 2},
                                           {"flags", -1, 4294967295LL},
                                           {"urefcount", -1, -1},
                                           {"urefcount", 1LL << 31, -(1LL << 31)},
                                           {"refcount", 5, 5},
                                           {"size", -1, -1},
                                           {"size", 1LL << 40, 1LL << 40},
                                           {"allocatorFlags_", -7, -7},
                                           {"mapcount", 3, 3},
                                           {"mapcount", 0, 0}}) {
        set(r, c.member, c.value);
        EXPECT_EQ(get(r, c.member), c.readBack) << c.member << " = " << c.value;
    }
    // Nothing is stored from a value of the wrong host type.
    expectError(call("DM/?set/" + R + "/refcount", {&r, lit(f64(1))}), kHostError, kWrongType);
    // The 5 is left from the table above, so the refused write changed nothing.
    EXPECT_EQ(get(r, "refcount"), 5);
    // Writes through a handle without a holder reach the same owned record.
    const HArray alias = borrowed(r);
    set(alias, "refcount", 8);
    EXPECT_EQ(get(r, "refcount"), 8);
    // The pointer members can be read, but the library has no key for writing them.
    for (const char* m : {"prevAllocator", "currAllocator", "originalUMatData"})
        EXPECT_EQ(libtest::lib().lookup(("DM/?set/" + R + "/" + m).c_str()), nullptr) << m;
}

// The library's destructor of a record stops on a map count other than 0,
// which ends the process: the release of such a record is refused, and the
// record and its holder stay. A copy of a record shares no originating
// record with its source: the library's destructor of the copy would give
// back the source's counts on it a second time.
TEST_F(BufferRecord, RecordsThatMapAreNotDestroyedAndCopiesAreRecordsOfTheirOwn) {
    {
        // The inner block keeps this record apart from the matrices below. Its mapcount goes back
        // to 0 before the block ends; urefcount may stay at 3, as the refusal depends on the map
        // count alone.
        Owned o;
        const HArray& r = record(o);
        set(r, "mapcount", 5);
        set(r, "urefcount", 3);
        expectRefused(call("D/" + R, {&r}), kInvalidArgument);
        // The message is compared in full, including the map count 5 set above, so a change of
        // wording in the library has to be made here too.
        reasontable::expectExactly(
            {{"D/" + R,
              {&r},
              "InvalidArgument: the last owner of a buffer record of map count 5 is released, and the library's "
              "destructor of the record ends the process on a map count other than 0; its mapcount must be 0 first"}});
        EXPECT_EQ(get(r, "mapcount"), 5);  // still there, still owned
        set(r, "mapcount", 0);
    }
    // The record of a device-side matrix made from a dense one counts
    // references on the dense matrix's record.
    Owned o;
    const HArray& m = denseMatrix<float>(o, 2, 2, {1, 2, 3, 4});
    const HArray& um = o.make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                              {&m, lit(i64(cv::ACCESS_READ))});
    const HArray u = make("DM/?get/cv::UMat/u", {&um});
    EXPECT_NE(readHandle(make("DM/?get/" + R + "/originalUMatData", {&u})).address, 0u);
    const HArray mu = make("DM/?get/cv::Mat/u", {&m});
    // Read while the device-side matrix exists, so the count already includes the reference it
    // holds on the dense matrix's record.
    const long long before = get(mu, "refcount");
    const HArray& copy = o.make(R, "A/" + R + "@[" + R + "]ConstRef", {&u});
    // Only the link to the originating record is dropped; the next check shows that refcount is
    // still copied.
    EXPECT_EQ(readHandle(make("DM/?get/" + R + "/originalUMatData", {&copy})).address, 0u);
    EXPECT_EQ(get(copy, "refcount"), get(u, "refcount"));
    // Destroying the copy now, and not at the end of the test, lets the next line see whether it
    // took a count from the dense matrix's record.
    o.releaseNow(copy);
    EXPECT_EQ(get(mu, "refcount"), before);
    // With the dense matrix released, its data lives on only through the device-side matrix.
    // Reading 1 to 4 back shows that the buffer was not freed early.
    o.releaseNow(m);
    const HArray back = make("MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]", {&um, lit(i64(cv::ACCESS_READ))});
    EXPECT_EQ(elementsOf<float>(back), (std::vector<float>{1, 2, 3, 4}));
    // This matrix came from make and not from o.make, so it is released by hand, while the
    // device-side matrix it maps is still alive.
    release("cv::Mat", back);
}

// The counts, size and flags of a record that belongs to a matrix are the
// library's bookkeeping of its buffer: a reference count written there makes
// the library stop when the matrix is released, which ends the process.
TEST_F(BufferRecord, RecordsOfMatricesAreNotWritten) {
    Owned o;
    // The usage flags are left out, so the constructor's default applies.
    const HArray& um = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                              {lit(i64(2)), lit(i64(2)), lit(i64(CV_8U))});
    const HArray u = make("DM/?get/cv::UMat/u", {&um});
    for (const char* m : {"urefcount", "refcount", "size", "flags", "allocatorFlags_", "mapcount"}) {
        const long long before = get(u, m);
        // The written value 1 equals the urefcount the record already has, so the refusal is
        // decided by whose record it is and not by whether the value would change.
        expectRefused(call("DM/?set/" + R + "/" + m, {&u, lit(i64(1))}), kInvalidArgument);
        EXPECT_EQ(get(u, m), before) << m;
    }
    EXPECT_EQ(get(u, "urefcount"), 1);
    reasontable::expectExactly(
        {{"DM/?set/" + R + "/refcount",
          {&u, lit(i64(1))},
          "InvalidArgument: the buffer record (input 0) describes a matrix's buffer, whose counts, size and flags the "
          "library trusts; only records made by a constructor key are written"}});
    // The flag setters change only marks of where the data is up to date.
    expectSilent(call("MF/" + R + "/markHostCopyObsolete@[bool]#[void]", {&u, lit(i64(1))}));
    // Takes back the mark set just before, so the matrix is not released with its host copy marked
    // obsolete.
    expectSilent(call("MF/" + R + "/markHostCopyObsolete@[bool]#[void]", {&u, lit(i64(0))}));
    o.releaseNow(um);
}

TEST_F(BufferRecord, ReleaseChecksTheHolderAndFreesOnlyOwnedRecords) {
    Owned o;
    const HArray& r = record(o);
    // The holder's class id is set to that of the record itself, one less than the id expected,
    // and the release is refused before anything is freed.
    expectError(call("D/" + R, {lit(changed(r, [](testhost::HandleFields& f) { f.sharedPtrClassID = kRecord; }))}),
                kInterface, kAccessViolation);
    // A handle without a holder owns nothing, so releasing it does nothing, and the read through r
    // below still finds the record.
    expectSilent(call("D/" + R, {lit(borrowed(r))}));
    EXPECT_EQ(get(r, "refcount"), 0);
    const HArray& um = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                              {lit(i64(1)), lit(i64(1)), lit(i64(CV_8U))});
    const HArray u = make("DM/?get/cv::UMat/u", {&um});
    expectSilent(call("D/" + R, {&u}));  // the matrix's record stays
    EXPECT_EQ(get(u, "urefcount"), 1);
}

// No key makes storage of records: the host-side array operations find none.
TEST_F(BufferRecord, HostSideArraysOfRecordsDesignateNothing) {
    Owned o;
    const HArray& r = record(o);
    // The address is that of a live record, but no array storage was made there, so having a real
    // address is not enough for the operations below.
    const HArray forged = testhost::makeContainer({readHandle(r).address, 0, {1}, classid::array<cv::UMatData>});
    expectError(call("V/" + R + "/getElem", {&forged, lit(i64(0))}), kInterface, errors::kUnknownHandle);
    expectError(call("V/" + R + "/append", {&forged, &r}), kInterface, errors::kUnknownHandle);
    expectError(call("V/" + R + "/updateQDA", {&forged}), kInterface, errors::kUnknownHandle);
    expectError(call("V/" + R + "/delete", {&forged}), kInterface, errors::kUnknownHandle);
    // The address is as unknown as before, yet the error is now the container mismatch, so the
    // class id is checked before the address is looked up.
    const HArray wrongId = testhost::makeContainer({readHandle(r).address, 0, {1}, classid::array<cv::Size_<int>>});
    expectError(call("V/" + R + "/removeLast", {&wrongId}), kInterface, errors::kContainerMismatch);
    // The value to append is missing, and the call stays silent even with the forged container:
    // the number of inputs is looked at first.
    expectSilent(call("V/" + R + "/append", {&forged}));
    // Deleting a container of address 0 is accepted and does nothing.
    expectSilent(call("V/" + R + "/delete", {lit(testhost::makeContainer({0, 0, {1}, classid::array<cv::UMatData>}))}));
    // This differs from the forged container only in the second field, 1 for 0. updateQDA then
    // hands the container back with the same data, where the forged one gave an unknown handle.
    const HArray buffer = testhost::makeContainer({readHandle(r).address, 1, {1}, classid::array<cv::UMatData>});
    EXPECT_TRUE(make("V/" + R + "/updateQDA", {&buffer}).sameData(buffer));
}

}  // namespace QX_UNIT
}  // namespace
