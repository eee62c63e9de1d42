// A refusal raised while memory is short still reports, with its word and
// its reason: the reason is formatted into the exception itself, and nothing
// from the refusal to the host's error callback allocates. Every allocation
// through operator new fails from a chosen one on; a program of its own, so
// that the failing allocator stands in front of the sanitizer's for these
// tests alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/reasons.hpp"
#include "common/runtimetest.hpp"
#include "kx/Binding.hpp"
#include "kx/FreeRuns.hpp"
#include "kx/Fundamental.hpp"

// Allocations through operator new, counted; from the gFailFrom-th on (once
// armed) each fails, the stand-in host's own among them: it answers its
// allocation failure as a host's C interface does. The replacements pair
// malloc with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
namespace QX_UNIT {
long gAllocations = 0;
long gFailFrom = -1;

void* allocate(std::size_t n, void*) {
    if (gFailFrom >= 0 && gAllocations++ >= gFailFrom) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void release(void* p) noexcept { std::free(p); }
}  // namespace QX_UNIT
}  // namespace
#include "common/replacednew.hpp"

namespace {
namespace QX_UNIT {

// Every allocation fails from the `from`-th on, counted from now, until the
// passthrough being run has made its report (run() ends it).
void failAllocationsFrom(long from) noexcept {
    gAllocations = 0;
    gFailFrom = from;
}

// What a passthrough reported, kept without allocating.
struct Report {
    int errors = 0;
    int outputs = 0;
    char id[64] = {};
    char message[kx::kxCppRefusal::kTextBytes] = {};
};
void onError(void* context, const char* id, const char* message) {
    auto* r = static_cast<Report*>(context);
    ++r->errors;
    std::snprintf(r->id, sizeof r->id, "%s", id);
    std::snprintf(r->message, sizeof r->message, "%s", message);
}
void onOutput(void* context, int count, kx::ArrayImpl** results) {
    ++static_cast<Report*>(context)->outputs;
    for (int i = 0; i < count; ++i) qdaHostRelease(results[i]);
}

// Calls a passthrough with new references to `inputs`, as a host does (the
// passthrough takes them over); with `failFrom` set, its allocations fail from
// that one on, its inputs' adoption included. Allocations fail until it has
// returned, its report included.
Report run(kx::PassThroughFn fn, const std::vector<const HArray*>& inputs, long failFrom = -1) {
    kx::ArrayImpl* given[4] = {};
    int n = 0;
    for (const HArray* a : inputs) given[n++] = qdaHostRetain(a->get());
    Report r;
    if (failFrom >= 0) failAllocationsFrom(failFrom);
    fn(&r, &onOutput, n, given, &onError);
    gFailFrom = -1;
    return r;
}

// The refusals of each family, each decided by the runtime's own function
// once the inputs have been read, with every allocation failing from then on
// to the report.
void nullObject(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        const kx::HandleFields h = kx::readHandle(c.input(1));
        failAllocationsFrom(0);
        if (h.address == 0) kx::refuseNullHandle(c.input(1), kx::classNameOf<cv::Mat>());
    });
}
void unknownHolder(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        const kx::HandleFields h = kx::readHolderFields(c.input(0));
        failAllocationsFrom(0);
        kx::detail::refuseUnknownHolder(c.input(0), kx::classNameOf<cv::Mat>(), h.holder);
    });
}
void bufferForVector(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        const kx::KxCppContainer<std::vector<int>> container(c.input(0));
        failAllocationsFrom(0);
        (void)container.vector();
    });
}
void indexPastTheEnd(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        const auto index = kx::kxCppGetScalarValue<unsigned long long>(c.input(1));
        const kx::ContainerStorage<double> s = kx::kxCppContainerWrapper<double>(c.input(0)).storage();
        failAllocationsFrom(0);
        kx::hostarrays::requireIndex(s, index, kx::InputName(c.input(1)));
    });
}
void emptyVector(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        std::vector<double>& v = kx::hostarrays::vectorOf<double>(c.input(0));
        failAllocationsFrom(0);
        kx::hostarrays::requireLast(v, kx::InputName(c.input(0)));
    });
}
void runTooShort(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        const kx::ObjectRun<cv::Mat> run(c, 0);
        failAllocationsFrom(0);
        run.requireCount(-3);
    });
}

class ShortMemoryRefusals : public RuntimeTest {
protected:
    using Ints = kx::FundamentalArray<int>;
    using Doubles = kx::FundamentalArray<double>;
    // A host-side array made of `data` through its element type's createByData.
    static HArray made(kx::PassThroughFn createByData, const HArray& data) {
        const testhost::CallResult r = testhost::call(reinterpret_cast<testhost::PassThroughFn>(createByData), {&data});
        EXPECT_TRUE(r.ok()) << r.errorMessage;
        return r.outputs.empty() ? HArray() : r.outputs[0];
    }
    static void release(kx::PassThroughFn deleteArray, const HArray& container) {
        EXPECT_EQ(run(deleteArray, {&container}).errors, 0);
    }
};

TEST_F(ShortMemoryRefusals, EachFamilyReportsItsWordAndReasonWithNoMemoryLeft) {
    cv::Mat m(2, 2, CV_8U);
    const RecordsGoWith records(m);
    const HArray matrix = unwrap(kx::kxCppCreateStructFromReference(m));
    const HArray nullMat = testhost::makeHandle({0, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1});
    const HArray forged = testhost::makeHandle({0x1000, classid::of<cv::Mat>, 0x1230, classid::of<cv::Mat> + 1});
    const HArray buffer = made(&Ints::createByData, HArray::numeric<std::int32_t>({1, 2, 3, 4}, {2, 2}));
    const HArray pair = made(&Doubles::createByData, HArray::numeric<double>({1, 2}, {1, 2}));
    const HArray empty = made(&Doubles::createByData, HArray::numeric<double>({}, {1, 0}));
    const HArray five = HArray::scalar<long long>(5);
    const struct {
        kx::PassThroughFn fn;
        std::vector<const HArray*> inputs;
        std::string message;
    } cases[] = {
        {&nullObject, {&matrix, &nullMat}, "NullObject: input 1 (cv::Mat) is a handle of address 0"},
        {&unknownHolder, {&forged},
         "UnknownHandle: input 0 (cv::Mat) holds holder address 0x1230 that this library did not issue or has "
         "released"},
        {&bufferForVector, {&buffer}, "ContainerMismatch: input 0 is a buffer container where a vector of int is needed"},
        {&indexPastTheEnd, {&pair, &five},
         "IndexOutOfRange: index 5 (input 1) is past the end of the vector of 2 elements in input 0"},
        {&emptyVector, {&empty}, "EmptyArray: input 0 is an empty vector, which has no last element"},
        {&runTooShort, {&matrix}, "InvalidSize: the count -3 of objects in the run input 0 (cv::Mat) starts is negative"},
    };
    for (const auto& k : cases) {
        const Report r = run(k.fn, k.inputs);
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(r.outputs, 0);
        EXPECT_STREQ(r.id, "kxCppInterfaceException");
        EXPECT_EQ(r.message, k.message);
    }
    release(&Ints::deleteArray, buffer);
    release(&Doubles::deleteArray, pair);
    release(&Doubles::deleteArray, empty);
}

// A whole refused call with its allocations failing from each one on: one
// report each time, the allocation's failure or the refusal with its whole
// reason, never a bare word; once the reading has had what it needs, the
// refusal with no memory left; and the inputs always go back to the host.
TEST_F(ShortMemoryRefusals, AFailedAllocationAnywhereGivesOneWholeReport) {
    const HArray pair = made(&Doubles::createByData, HArray::numeric<double>({1, 2}, {1, 2}));
    const HArray five = HArray::scalar<long long>(5);
    const std::string refusal = "IndexOutOfRange: index 5 (input 1) is past the end of the vector of 2 elements in input 0";
    EXPECT_EQ(run(&Doubles::getElem, {&pair, &five}, std::numeric_limits<long>::max()).message, refusal);
    const long needed = gAllocations;
    bool refusedSince = false;
    for (long k = 0; k <= needed; ++k) {
        const std::size_t live = qdaTestLive(QDA_KIND_ARRAY);
        const Report r = run(&Doubles::getElem, {&pair, &five}, k);
        SCOPED_TRACE(k);
        // The inputs went back to the host, even where the vector that takes
        // them over could not be made.
        EXPECT_EQ(qdaTestLive(QDA_KIND_ARRAY), live);
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(r.outputs, 0);
        if (r.message == refusal) {
            refusedSince = true;
        } else {
            EXPECT_FALSE(refusedSince) << "a refusal, then an allocation failure, then: " << r.message;
            EXPECT_TRUE(std::string(r.id) == "std::exception" || std::string(r.id) == "quilix::Exception") << r.id;
            EXPECT_EQ(std::string(r.message).rfind("IndexOutOfRange", 0), std::string::npos) << r.message;
        }
    }
    EXPECT_TRUE(refusedSince);
    release(&Doubles::deleteArray, pair);
}

}  // namespace QX_UNIT
}  // namespace
