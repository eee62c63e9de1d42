// Array handles: sharing, release, queries and the unshare step.
#include <new>

#include "hostarray/fixture.hpp"

// Allocation failure on demand, to show that a handle whose holder cannot be
// allocated still goes back to the host. The replacements pair malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static int gFailAllocations = 0;
// Each throwing allocation uses up one pending failure, so setting the counter to 1 makes exactly
// the next one fail and lets the following ones through.
void* operator new(std::size_t n) {
    if (gFailAllocations > 0) {
        --gFailAllocations;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, while operator new has to return a usable pointer or throw, so a
    // request for zero bytes asks for one.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Goes through the replaced single-object form, so array allocations draw on the same countdown.
void* operator new[](std::size_t n) { return operator new(n); }
// The nothrow forms call malloc directly: they neither consume a pending failure nor throw, and a
// null from malloc goes straight to the caller.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
// Every allocation form above gets its memory from malloc, so every release form, sized or not,
// has to end in free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {
namespace QX_UNIT {

class ArrayHandles : public HostArrayTest {};

TEST_F(ArrayHandles, LastCopyReleasesTheHandleOnce) {
    QdaArray* raw = qdaHostCreateNumeric(3, nullptr, 0, nullptr);
    qdaTestLogEnable(1);
    {
        qd::Array a(raw);
        qd::Array b = a;
        qd::Array c;
        c = b;
        qd::Array d = std::move(b);
        // The holders are a, c and d. The move handed b's share to d without adding one, so the
        // count is 3 and not 4.
        EXPECT_EQ(a.useCount(), 3);
        a = qd::Array();
        c = qd::Array();
        // With a and c reset, d alone keeps the handle alive, so no release (operation 50) may
        // have been logged yet.
        EXPECT_TRUE(logOf(50).empty());
        EXPECT_TRUE(qdaTestIsLive(QDA_KIND_ARRAY, raw));
    }
    auto releases = logOf(50);
    ASSERT_EQ(releases.size(), 1u);  // an empty holder releases nothing
    EXPECT_EQ(releases[0].handle, raw);
    EXPECT_FALSE(qdaTestIsLive(QDA_KIND_ARRAY, raw));
}

// A null pointer given explicitly still gets a holder, and that holder makes one release call with
// null. This differs from a default-constructed or moved-from Array, which has no holder and makes
// no call.
TEST_F(ArrayHandles, NullHandleHolderReleasesNull) {
    qdaTestLogEnable(1);
    { qd::Array a(static_cast<QdaArray*>(nullptr)); }
    auto releases = logOf(50);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].handle, nullptr);
}

TEST_F(ArrayHandles, QueriesReportTypeDimensionsAndCount) {
    qd::Array a = hostNumeric<float>(std::vector<float>(24), {2, 3, 4});
    EXPECT_EQ(a.getType(), qd::ArrayType::SINGLE);
    auto dims = a.getDimensions();
    EXPECT_EQ(dims, (std::vector<size_t>{2, 3, 4}));
    EXPECT_EQ(a.getNumberOfElements(), 24u);
    // The dimensions are a copy: a later change of the array does not show.
    dims[0] = 99;
    EXPECT_EQ(a.getDimensions()[0], 2u);
    qd::Array e = hostNumeric<double>({}, {0, 0});
    EXPECT_EQ(e.getNumberOfElements(), 0u);
    EXPECT_EQ(e.getDimensions(), (std::vector<size_t>{0, 0}));
}

TEST_F(ArrayHandles, SoleOwnerPassesTrueAndKeepsItsHandle) {
    qd::Array a = hostScalar<long long>(7);
    QdaArray* before = a.handle();
    // Logging starts after the array exists, so the log covers just the indexing below. Indexing a
    // non-const Array triggers the unshare step (operation 55) even when the element is then only
    // read.
    qdaTestLogEnable(1);
    (void)qd::detail::castTo<unsigned long long, false>(a[0]);
    auto unshares = logOf(55);
    ASSERT_EQ(unshares.size(), 1u);
    EXPECT_EQ(unshares[0].a, 1);  // sole holder
    EXPECT_EQ(unshares[0].b, 0);  // host made no copy
    EXPECT_EQ(a.handle(), before);
    EXPECT_TRUE(logOf(50).empty());
}

TEST_F(ArrayHandles, SharedObjectGetsAPrivateCopyAndTheOtherKeepsTheOld) {
    qd::Array a = hostScalar<long long>(7);
    qd::Array b = a;
    QdaArray* old = a.handle();
    qdaTestLogEnable(1);
    (void)qd::detail::castTo<unsigned long long, false>(b[0]);
    auto unshares = logOf(55);
    ASSERT_EQ(unshares.size(), 1u);
    // Two holders give the flag 0, and the host answers 1 for a copy made. Only b, the array being
    // indexed, moves to the new handle.
    EXPECT_EQ(unshares[0].a, 0);
    EXPECT_EQ(unshares[0].b, 1);
    EXPECT_NE(b.handle(), old);
    EXPECT_EQ(a.handle(), old);
    EXPECT_TRUE(qdaTestIsLive(QDA_KIND_ARRAY, old));
    EXPECT_TRUE(logOf(50).empty());  // the old handle is still a's
    // b left the shared holder when it took its copy, so the count drops from 2 to 1.
    EXPECT_EQ(a.useCount(), 1);
}

TEST_F(ArrayHandles, HostCopyReplacesTheSoleOwnersHandleAndReleasesTheOld) {
    qd::Array a = hostScalar<long long>(7);
    QdaArray* old = a.handle();
    // In this mode the host hands back a new handle even to a sole holder. No other Array keeps
    // the old one, so it has to be released when the handles are swapped.
    qdaTestSetUnshareMode(1);
    qdaTestLogEnable(1);
    (void)qd::detail::castTo<unsigned long long, false>(a[0]);
    EXPECT_NE(a.handle(), old);
    auto releases = logOf(50);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].handle, old);
}

TEST_F(ArrayHandles, PrivateCopyStaysWhenTheElementAccessFails) {
    qd::Array a = hostNumeric<long long>({}, {0, 0});
    qd::Array b = a;
    EXPECT_HOST_ERROR(b[0], 21, "Can't index into an empty array.");
    // Unsharing comes before the index is checked. b therefore already has its own handle when the
    // access throws, and the failure does not undo that.
    EXPECT_NE(a.handle(), b.handle());
    qd::Array c = hostScalar<long long>(1);
    EXPECT_HOST_ERROR(c[1], 1, "Array index is invalid.");
}

TEST_F(ArrayHandles, HandleIsReleasedWhenItsHolderCannotBeAllocated) {
    QdaArray* raw = qdaHostCreateNumeric(3, nullptr, 0, nullptr);
    // Armed only after the host array exists, so the failure hits the allocation made while the
    // constructor wraps raw.
    gFailAllocations = 1;
    EXPECT_THROW(qd::Array a(raw), std::bad_alloc);
    // Clears the countdown in case the constructor did not consume it; otherwise a later,
    // unrelated allocation would fail.
    gFailAllocations = 0;
    EXPECT_FALSE(qdaTestIsLive(QDA_KIND_ARRAY, raw));
}

}  // namespace QX_UNIT
}  // namespace
