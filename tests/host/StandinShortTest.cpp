// The stand-in as a host's C interface while memory runs short: each
// allocation an operation makes fails in turn, alone and from it on, and the
// operation answers its error code (19), null or nothing, leaving every
// count as it found it; the releases allocate nothing, whatever they
// release; the test controls go on counting and logging. A program of its
// own, whose allocation functions fail on demand (common/shortheap.hpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/shortheap.hpp"
#include "host/standinops.hpp"
#include "qda_test.h"
#include "testhost/testhost.hpp"

namespace {
namespace QX_UNIT {

using quilix::data::detail::IteratorImpl;
using quilix::data::detail::NameListImpl;
using quilix::data::detail::ReferenceImpl;
using quilix::data::impl::ArrayFactoryImpl;
using quilix::data::impl::ArrayImpl;
using standinops::Host;
namespace fn = quilix::data::detail::fn;

constexpr int kAllocation = 19;

int gReleased = 0;
void countingRelease(void* p) {
    ++gReleased;
    std::free(p);
}

// What one attempt of an operation made: whether it was served, and the
// handles it made, which the case releases once unarmed. Kept without
// allocating, since the attempt runs armed.
template <typename H>
struct Handles {
    static constexpr int kMost = 8;
    H* at[kMost] = {};
    int n = 0;
    void add(H* h) {
        if (h != nullptr && n < kMost) at[n++] = h;
    }
};
struct Made {
    bool served = false;
    Handles<ArrayImpl> arrays;
    Handles<ReferenceImpl> references;
    Handles<IteratorImpl> iterators;
};
Made served(bool ok, ArrayImpl* a = nullptr) {
    Made m;
    m.served = ok;
    m.arrays.add(a);
    return m;
}

class StandinShort : public ::testing::Test {
protected:
    void SetUp() override {
        qdaTestReset();
        guard_.rebase();
        ASSERT_EQ(h.createFactory(&factory), 0);
    }
    void TearDown() override {
        h.destroyFactory(factory);
        EXPECT_EQ(guard_.check(), "");
        qdaTestReset();
    }

    void release(const Made& m) {
        for (int i = 0; i < m.iterators.n; ++i) h.destroyIterator(m.iterators.at[i]);
        for (int i = 0; i < m.references.n; ++i) h.destroyReference(m.references.at[i]);
        for (int i = 0; i < m.arrays.n; ++i) h.destroyArray(m.arrays.at[i]);
    }
    ArrayImpl* scalar(double v) {
        ArrayImpl* a = nullptr;
        EXPECT_EQ(h.createScalar(factory, 3, &v, &a), 0);
        return a;
    }

    // Runs `attempt` with its allocations failing at each point, alone and
    // from it on, until one fails none: once what it made is released,
    // every handle count is as it was (an operation that failed made
    // nothing), and an attempt that fails none is served.
    void sweep(const std::function<Made()>& attempt) {
        for (const bool on : {false, true}) {
            for (long at = 0;; ++at) {
                SCOPED_TRACE((on ? "allocations from " : "allocation ") + std::to_string(at));
                ASSERT_LT(at, 1000);
                const testhost::LeakGuard guard;
                shortheap::arm(at, on);
                const Made m = attempt();
                shortheap::disarm();
                const long failed = shortheap::failed();
                if (!m.served) EXPECT_GT(failed, 0) << "refused without a failure";
                release(m);
                EXPECT_EQ(guard.check(), "");
                if (HasFailure() || failed == 0) {
                    EXPECT_TRUE(m.served);
                    break;
                }
            }
        }
    }

    Host h;
    ArrayFactoryImpl* factory = nullptr;

private:
    testhost::LeakGuard guard_;
};

// Each operation that makes something answers the allocation failure, null
// or no handle, and makes nothing, wherever it runs short.
TEST_F(StandinShort, EveryOperationThatRunsShortAnswersSoAndMakesNothing) {
    ArrayImpl* cell = nullptr;
    std::size_t one[] = {1, 1};
    ASSERT_EQ(h.createArray(factory, 23, one, 2, &cell), 0);
    ArrayImpl* value = scalar(2.5);
    const struct {
        const char* name;
        std::function<Made()> attempt;
    } cases[] = {
        {"createFactory",
         [&] {
             ArrayFactoryImpl* f = nullptr;
             const int rc = h.createFactory(&f);
             EXPECT_TRUE(rc == 0 || (rc == kAllocation && f == nullptr)) << rc;
             if (rc == 0) h.destroyFactory(f);
             return served(rc == 0);
         }},
        {"createArray of doubles and of cells",
         [&] {
             Made m = served(true);
             for (int type : {3, 23}) {
                 std::size_t dims[] = {2, 3};
                 ArrayImpl* a = nullptr;
                 const int rc = h.createArray(factory, type, dims, 2, &a);
                 EXPECT_TRUE(rc == 0 || (rc == kAllocation && a == nullptr)) << rc;
                 m.arrays.add(a);
                 m.served = m.served && rc == 0;
             }
             return m;
         }},
        {"createScalar",
         [&] {
             const double v = 4;
             ArrayImpl* a = nullptr;
             const int rc = h.createScalar(factory, 3, &v, &a);
             EXPECT_TRUE(rc == 0 || (rc == kAllocation && a == nullptr)) << rc;
             return served(rc == 0, a);
         }},
        // The host's buffer, taken over column-major or converted from
        // row-major: released once, whatever ran short.
        {"createBuffer, then an array of it in either layout",
         [&] {
             Made m = served(true);
             for (int layout : {0, 1}) {
                 void* buffer = nullptr;
                 fn::BufferRelease release = nullptr;
                 if (h.createBuffer(factory, &buffer, &release, 3, 6) != 0) {
                     EXPECT_EQ(buffer, nullptr);
                     m.served = false;
                     continue;
                 }
                 std::size_t dims[] = {2, 3};
                 ArrayImpl* a = nullptr;
                 const int rc = h.fromBufferLayout(factory, 3, dims, 2, buffer, release, &a, layout);
                 EXPECT_TRUE(rc == 0 || (rc == kAllocation && a == nullptr)) << rc;
                 m.arrays.add(a);
                 m.served = m.served && rc == 0;
             }
             return m;
         }},
        {"createArrayFromBuffer of the caller's buffer",
         [&] {
             gReleased = 0;
             void* buffer = std::malloc(6 * sizeof(double));
             if (buffer == nullptr) return served(false);
             std::size_t dims[] = {2, 3};
             ArrayImpl* a = nullptr;
             const int rc = h.fromBuffer(factory, 3, dims, 2, buffer, countingRelease, &a);
             EXPECT_TRUE(rc == 0 || (rc == kAllocation && a == nullptr)) << rc;
             EXPECT_EQ(gReleased, rc == 0 ? 0 : 1) << "the buffer's release, where no array took it";
             return served(rc == 0, a);
         }},
        // A name that could not be added makes no struct.
        {"a name list, two names and a struct array of them",
         [&] {
             NameListImpl* l = h.createNameList(2);
             if (l == nullptr) return served(false);
             h.addFieldName(l, "alpha", 5);
             h.addFieldName(l, "a_rather_long_field_name", 24);
             std::size_t dims[] = {1, 1};
             ArrayImpl* a = nullptr;
             const int rc = h.createStruct(factory, dims, 2, l, &a);
             h.destroyNameList(l);
             EXPECT_TRUE(rc == 0 || (rc == kAllocation && a == nullptr)) << rc;
             if (rc == 0) EXPECT_EQ(qdaHostNumFields(a), 2u);
             return served(rc == 0, a);
         }},
        // The cell's array through a reference narrowed by index.
        {"createReference, addIndex and getArray",
         [&] {
             ReferenceImpl* r = nullptr;
             const int rc = h.createReference(cell, 0, &r);
             EXPECT_TRUE(rc == 0 || (rc == kAllocation && r == nullptr)) << rc;
             if (rc != 0) return served(false);
             const int added = h.addIndex(r, 0);
             EXPECT_TRUE(added == 0 || added == kAllocation) << added;
             ArrayImpl* a = nullptr;
             h.getArray(r, &a);
             Made m = served(added == 0 && a != nullptr, a);
             m.references.add(r);
             return m;
         }},
        {"storing a cell into itself",
         [&] {
             ReferenceImpl* r = nullptr;
             if (h.createReference(cell, 0, &r) != 0) return served(false);
             const int rc = h.setArray(r, cell);
             EXPECT_TRUE(rc == 0 || rc == kAllocation) << rc;
             Made m = served(rc == 0);
             m.references.add(r);
             return m;
         }},
        {"iterators: begin, end, a clone and a reference",
         [&] {
             Made m = served(true);
             IteratorImpl* first = h.beginV2(cell, false);
             IteratorImpl* last = h.end(cell, false);
             m.iterators.add(first);
             m.iterators.add(last);
             if (first == nullptr || last == nullptr) {
                 m.served = false;
                 return m;
             }
             IteratorImpl* copy = h.cloneIterator(first);
             m.iterators.add(copy);
             ReferenceImpl* r = nullptr;
             h.iteratorReference(first, &r);
             m.references.add(r);
             m.served = copy != nullptr && r != nullptr;
             return m;
         }},
        // A copy that cannot be made is asked for all the same: the caller
        // must not write into what it shares.
        {"unshare of a shared array",
         [&] {
             ArrayImpl* copy = nullptr;
             EXPECT_TRUE(h.unshare(value, false, &copy));
             return served(copy != nullptr, copy);
         }},
        {"the host's own arrays and retains",
         [&] {
             Made m = served(true);
             const double values[] = {1, 2};
             const std::size_t dims[] = {1, 2};
             const char* names[] = {"f"};
             QdaArray* elements[] = {value};
             m.arrays.add(qdaHostCreateNumeric(3, dims, 2, values));
             m.arrays.add(qdaHostCreateString("abc", 3));
             m.arrays.add(qdaHostCreateCell(one, 2, elements));
             m.arrays.add(qdaHostCreateStruct(one, 2, names, 1, elements));
             m.arrays.add(qdaHostRetain(value));
             m.arrays.add(qdaHostCellElement(cell, 0));
             m.served = m.arrays.n == 6;
             return m;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sweep(c.attempt);
    }
    h.destroyArray(value);
    h.destroyArray(cell);
}

// Every release, of every kind, with logging on and every allocation
// failing: none allocates, each handle goes, and each taken-over buffer's
// release runs once.
TEST_F(StandinShort, ReleasesMakeNoAllocation) {
    qdaTestLogEnable(1);
    gReleased = 0;
    ArrayImpl* a = scalar(1);
    ArrayImpl* b = qdaHostRetain(a);
    ReferenceImpl* r = nullptr;
    ASSERT_EQ(h.createReference(a, 0, &r), 0);
    IteratorImpl* it = h.begin(a, false);
    ASSERT_NE(it, nullptr);
    ArrayFactoryImpl* f2 = nullptr;
    ASSERT_EQ(h.createFactory(&f2), 0);
    NameListImpl* l = h.createNameList(1);
    h.addFieldName(l, "x", 1);
    void* buffer = nullptr;
    fn::BufferRelease releaseBuffer = nullptr;
    ASSERT_EQ(h.createBuffer(factory, &buffer, &releaseBuffer, 6, 5), 0);
    // Arrays that own buffers with the caller's release, the last one inside a cell.
    std::vector<ArrayImpl*> taken;
    for (int i = 0; i < 20; ++i) {
        void* p = std::malloc(8);
        std::size_t dims[] = {1, 1};
        ArrayImpl* t = nullptr;
        ASSERT_EQ(h.fromBuffer(factory, 3, dims, 2, p, countingRelease, &t), 0);
        taken.push_back(t);
    }
    QdaArray* holder = qdaHostCreateCell(nullptr, 0, &taken.back());
    ASSERT_NE(holder, nullptr);
    const std::size_t logged = qdaTestLogSize();

    shortheap::arm(0, true);
    h.destroyIterator(it);
    h.destroyReference(r);
    h.destroyArray(a);
    qdaHostRelease(b);
    h.destroyFactory(f2);
    h.destroyNameList(l);
    releaseBuffer(buffer);
    for (ArrayImpl* t : taken) h.destroyArray(t);
    qdaHostRelease(holder);
    shortheap::disarm();

    EXPECT_EQ(shortheap::seen(), 0) << "allocations made by releases";
    EXPECT_EQ(gReleased, 20);
    EXPECT_EQ(qdaTestLogSize(), logged + 5 + taken.size()) << "each release of an operation logged";
    EXPECT_EQ(qdaTestCalls(50), taken.size() + 1);
}

// Operations that allocate nothing are served, counted and logged while
// every allocation fails, and so are the controls' queries.
TEST_F(StandinShort, QueriesAndTheControlsGoOnWhileEveryAllocationFails) {
    const std::size_t arrays = qdaTestLive(QDA_KIND_ARRAY);
    ArrayImpl* a = scalar(7);
    ReferenceImpl* r = nullptr;
    ASSERT_EQ(h.createReference(a, 0, &r), 0);
    qdaTestLogEnable(1);
    qdaTestLogClear();
    shortheap::arm(0, true);
    int type = -1;
    EXPECT_EQ(h.getType(a, &type), 0);
    EXPECT_EQ(h.numel(a), 1u);
    std::size_t n = 0, *dims = nullptr;
    h.getDimensions(a, &n, &dims);
    void* element = nullptr;
    EXPECT_EQ(h.element(r, &element), 0);
    double seven = 0;
    std::memcpy(&seven, element, sizeof seven);
    bool ok = false;
    EXPECT_EQ(h.isValidConversion(3, 3, &ok), 0);
    const std::size_t live = qdaTestLive(QDA_KIND_ARRAY), calls = qdaTestCalls(53), logged = qdaTestLogSize();
    EXPECT_NE(get_function_ptr(static_cast<int>(standinops::FT::GET_TYPE)), nullptr);
    shortheap::disarm();
    EXPECT_EQ(shortheap::seen(), 0);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(seven, 7);
    EXPECT_TRUE(ok);
    EXPECT_EQ(live, arrays + 1);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(logged, 5u);
    h.destroyReference(r);
    h.destroyArray(a);
}

}  // namespace QX_UNIT
}  // namespace
