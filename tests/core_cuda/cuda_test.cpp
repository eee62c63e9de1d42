// Device matrices, their allocators, page-locked memory, streams and events,
// driven through the interface library. OpenCV is built here without CUDA:
// every call that needs a device reports the library's own error, which is
// compared with the error OpenCV raises for the same call made directly.
#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/cuda.hpp>

#include "common/classids.hpp"
#include "common/coreobjects.hpp"
#include "common/errors.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace coretest;
using cv::cuda::GpuMat;
using cv::cuda::HostMem;

// These names do double duty: they are spliced into keys, as in "DM/?get/" + cls + "/" + name, and
// handed to release as the class of the object to give up. Their spelling must therefore match the
// key table's to the letter.
const std::string kGpu = "cv::cuda::GpuMat";
const std::string kHost = "cv::cuda::HostMem";
// Taken once, while the program starts, from a direct 2x2 construction, which has to allocate and
// so fails in a build without CUDA. Later tests hold quite different device calls (create, clone,
// upload, streams, page-locked memory) to this one text. If the direct call raised nothing the
// string would be empty, which the constructor test asserts against.
const std::string kNoCuda = opencvError([] { GpuMat m(2, 2, CV_8U); });

// No state of its own. The base fixture compares the host's handles at the end of a test with
// those it found, so the tests release the objects they are given; handles that merely borrow an
// object have nothing to give up.
class CudaKeys : public libtest::LibraryTest {};

// An empty device matrix, made by the constructor key with its allocator argument left out, so
// nothing is allocated and no device is needed. The handle owns the object: the caller ends with
// release(kGpu, ...).
HArray gpu() { return one(call("A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr", {})); }
// Width comes first, as in cv::Size, while matrix constructors take rows first; a caller with rows
// and columns has to turn them round. The callers check that the key is served before they come
// here, and they release the result as "cv::Size_<int>".
HArray sizeOf(int w, int h) {
    HArray a = i64(w), b = i64(h);
    return one(call("A/cv::Size_<int>@[int],[int]", {&a, &b}));
}
// Just the first of the four components is given; cv::Scalar_ sets the other three to 0. The
// result is an owned object that the caller releases.
HArray scalarOf(double v) {
    HArray a = f64(v);
    return one(call("A/cv::Scalar_<double>@[double]", {&a}));
}
// Writes through the library's setter key and expects no error or output, so it suits accepted
// writes; a test of a refused write calls the key itself. `obj` can be const because the handle
// stays the same and the C++ object behind it changes. The value travels as 64 bits and is
// narrowed to the field's own width on the library's side.
void setField(const std::string& cls, const char* field, const HArray& obj, long long v) {
    HArray x = i64(v);
    expectSilent(call("DM/?set/" + cls + "/" + field, {&obj, &x}));
}
// Reads through the getter key, not through the object's address, so that a setField followed by
// field checks both directions of the conversion. The result is widened to 64 bits: a negative int
// stays negative.
long long field(const std::string& cls, const char* name, const HArray& obj) {
    return intResult("DM/?get/" + cls + "/" + name, {&obj});
}

// ---- every key ----------------------------------------------------------------------

TEST_F(CudaKeys, EveryKeyOfTheAcceleratorClassesIsServed) {
    // Coverage compares a key's class with these names exactly, so the nested Allocator and the
    // cv::Ptr to it need entries of their own; naming GpuMat does not bring them in.
    const std::set<std::string> classes = {kGpu, "cv::cuda::GpuMat::Allocator", "cv::Ptr<cv::cuda::GpuMat::Allocator>",
                                              kHost, "cv::cuda::Stream", "cv::cuda::Event"};
    // The count matters as much as the empty list of missing keys. A misspelled class would match
    // no key, miss none and pass; it would, however, lower the total below 132.
    const std::size_t served = served::expectServed(classes);
    EXPECT_EQ(served, 132u);
    // There is no key to write this field, which is why the allocator tests below store their
    // allocator straight into the matrix through the address in its handle.
    EXPECT_FALSE(served::isServed("DM/?set/cv::cuda::GpuMat/allocator"));
}

// ---- device matrices ----------------------------------------------------------------

TEST_F(CudaKeys, AnEmptyDeviceMatrixMatchesOpenCVs) {
    // A default matrix built directly with OpenCV supplies the expected header values, so the test
    // follows the library's defaults instead of repeating them as constants.
    const GpuMat ref;
    HArray m = gpu();
    const auto h = readHandle(m);
    // An owned object's handle has the pattern checked here: the class id, that id plus one for
    // the shared pointer, and a shared pointer address that is not 0. A borrowed handle keeps both
    // ids but has 0 for the shared pointer address, as the allocator's does below.
    EXPECT_EQ(h.classID, classid::of<cv::cuda::GpuMat>);
    EXPECT_EQ(h.sharedPtrClassID, classid::of<cv::cuda::GpuMat> + 1);
    EXPECT_NE(h.sharedPtrAddress, 0u);
    EXPECT_EQ(field(kGpu, "flags", m), ref.flags);
    EXPECT_EQ(field(kGpu, "rows", m), ref.rows);
    EXPECT_EQ(field(kGpu, "cols", m), ref.cols);
    EXPECT_EQ(field(kGpu, "step", m), static_cast<long long>(ref.step));
    // The getter hands out the raw pointer in the field. Even when that pointer is null the handle
    // names its class, so a null allocator can be told from an object of another class.
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::cuda::GpuMat/allocator", {&m}))),
              (testhost::HandleFields{reinterpret_cast<std::uint64_t>(ref.allocator),
                                      classid::of<cv::cuda::GpuMat::Allocator>, 0,
                                      classid::of<cv::cuda::GpuMat::Allocator> + 1}));
    EXPECT_EQ(readHandle(one(call("MF/static/cv::cuda::GpuMat/defaultAllocator#[cv::cuda::GpuMat::Allocator]Ptr", {}))),
              (testhost::HandleFields{reinterpret_cast<std::uint64_t>(GpuMat::defaultAllocator()),
                                      classid::of<cv::cuda::GpuMat::Allocator>, 0,
                                      classid::of<cv::cuda::GpuMat::Allocator> + 1}));
    // These follow from the zero header: no data makes it empty, the continuity bit is not set in
    // flags, and step1 is the step over the size of one channel, 0 / 1 = 0.
    EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/empty#[bool]", {&m}), 1);
    EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/isContinuous#[bool]", {&m}), 0);
    EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/step1#[unsigned long]", {&m}), 0);
    // The member function drops the matrix's buffer, of which there is none, and leaves the object
    // alive, so it can be called on. The release helper at the end is what gives up the object
    // itself.
    expectSilent(call("MF/cv::cuda::GpuMat/release#[void]", {&m}));
    expectSilent(call("MF/cv::cuda::GpuMat/updateContinuityFlag#[void]", {&m}));
    release(kGpu, m);
}

TEST_F(CudaKeys, TypeQueriesFollowTheHeaderFields) {
    struct Case {
        int flags, rows, cols;
        long long step;
    };
    // The type is packed in the low 12 bits of flags: depth in the lowest 3, channels minus one
    // above. 22 is depth 6 and 2 + 1 = 3 channels, so 8-byte doubles, 24 bytes an element, and
    // step1 is 480 / 8 = 60. Bit 16384 marks continuity; isContinuous reads that bit and not the
    // extents, so 3x20 with a step of exactly 480 still answers no, and the second case answers
    // yes although its step exceeds its row of 8 bytes.
    const std::vector<Case> cases = {{22, 3, 20, 480}, {16384 | 5, 2, 2, 16}, {4095, 1, 1, 4096}, {-1, 5, 5, 7}, {7, 0, 0, 6}};
    HArray m = gpu();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        GpuMat ref;
        // The reference gets the same header written directly. It never has data or a reference
        // count, so its destructor finds nothing to free whatever extents it claims.
        ref.flags = k.flags, ref.rows = k.rows, ref.cols = k.cols, ref.step = static_cast<std::size_t>(k.step);
        setField(kGpu, "flags", m, k.flags);
        setField(kGpu, "rows", m, k.rows);
        setField(kGpu, "cols", m, k.cols);
        setField(kGpu, "step", m, k.step);
        EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/isContinuous#[bool]", {&m}), ref.isContinuous());
        EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/elemSize#[unsigned long]", {&m}), static_cast<long long>(ref.elemSize()));
        EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/elemSize1#[unsigned long]", {&m}), static_cast<long long>(ref.elemSize1()));
        EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/type#[int]", {&m}), ref.type());
        EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/depth#[int]", {&m}), ref.depth());
        EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/channels#[int]", {&m}), ref.channels());
        EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/step1#[unsigned long]", {&m}), static_cast<long long>(ref.step1()));
        // Emptiness depends on the data pointer, not on rows and cols: 3x20 without data is still
        // empty.
        EXPECT_EQ(intResult("MF/cv::cuda::GpuMat/empty#[bool]", {&m}), 1);
        // Size comes back by value, as a new object owned by its handle, which is released within
        // the round. The check is left out while the keys for reading a Size are not served.
        if (served::isServed("DM/?get/cv::Size_<int>/width")) {
            HArray size = one(call("MF/cv::cuda::GpuMat/size#[cv::Size_<int>]", {&m}));
            EXPECT_EQ(readHandle(size).classID, classid::of<cv::Size_<int>>);
            EXPECT_NE(readHandle(size).sharedPtrAddress, 0u);
            EXPECT_EQ(intResult("DM/?get/cv::Size_<int>/width", {&size}), ref.size().width);
            EXPECT_EQ(intResult("DM/?get/cv::Size_<int>/height", {&size}), ref.size().height);
            release("cv::Size_<int>", size);
        }
    }
    // The fields keep the low 32 bits and read back sign-extended; step its 64 bits.
    setField(kGpu, "rows", m, (1LL << 32) - 1);
    // 4294967295 has 32 one bits, which an int field holds as -1, and -1 is what comes back. The
    // step is 64 bits wide, so -8 goes in as 2^64 - 8 and returns as -8 with nothing cut off.
    EXPECT_EQ(field(kGpu, "rows", m), -1);
    setField(kGpu, "step", m, -8);
    EXPECT_EQ(field(kGpu, "step", m), -8);
    release(kGpu, m);
}

TEST_F(CudaKeys, ConstructorsAllocateOnlyForPositiveExtentsAndReportTheLibrarysError) {
    // Without an error text from OpenCV the comparisons below would have nothing to hold the
    // library to, so the test stops here.
    ASSERT_FALSE(kNoCuda.empty());
    struct Case {
        int rows, cols;
        bool allocates;
    };
    // Both extents must be above 0 before the constructor tries to allocate. A zero or a negative
    // in either place gives an empty matrix and no error, and just 2x3 gets as far as the missing
    // device.
    for (const Case& k : std::vector<Case>{{0, 5, false}, {-1, 5, false}, {5, 0, false}, {3, -2, false}, {2, 3, true}}) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols);
        HArray r = i64(k.rows), cl = i64(k.cols), t = i64(CV_8UC3);
        // The key names four parameters and gets three: the trailing allocator may be left out,
        // and the library's default is used.
        auto res = call("A/cv::cuda::GpuMat@[int],[int],[int],[cv::cuda::GpuMat::Allocator]Ptr", {&r, &cl, &t});
        if (k.allocates) {
            expectError(res, kStd, kNoCuda);
        } else {
            HArray m = one(res);
            // The constructor does not keep what it was asked for when it allocates nothing: rows
            // is 0 even for -1x5, and flags is 0 although CV_8UC3, which is 16, was passed.
            EXPECT_EQ(field(kGpu, "rows", m), 0);
            EXPECT_EQ(field(kGpu, "flags", m), 0);
            release(kGpu, m);
        }
        if (served::isServed("A/cv::Scalar_<double>@[double]")) {
            // With a fill value the outcome must be the same: an unallocated matrix is not filled,
            // so no device work follows, and 2x3 fails at the allocation, before any filling.
            HArray v = scalarOf(3);
            auto filled = call("A/cv::cuda::GpuMat@[int],[int],[int],[cv::Scalar_<double>],[cv::cuda::GpuMat::Allocator]Ptr",
                               {&r, &cl, &t, &v});
            if (k.allocates)
                expectError(filled, kStd, kNoCuda);
            else release(kGpu, one(filled));
            if (served::isServed("A/cv::Size_<int>@[int],[int]")) {
                // Columns go first here, since a Size is width by height. Swapped arguments would
                // go unnoticed in these cases, whose outcome depends on both extents being
                // positive.
                HArray s = sizeOf(k.cols, k.rows);
                auto sized = call("A/cv::cuda::GpuMat@[cv::Size_<int>],[int],[cv::cuda::GpuMat::Allocator]Ptr", {&s, &t});
                auto sizedFilled =
                    call("A/cv::cuda::GpuMat@[cv::Size_<int>],[int],[cv::Scalar_<double>],[cv::cuda::GpuMat::Allocator]Ptr",
                         {&s, &t, &v});
                // Both sized forms share the expectation. Where no allocation happens each gives
                // an object of its own, so both results are unpacked and released.
                for (auto* x : {&sized, &sizedFilled}) {
                    if (k.allocates)
                        expectError(*x, kStd, kNoCuda);
                    else release(kGpu, one(*x));
                }
                release("cv::Size_<int>", s);
            }
            release("cv::Scalar_<double>", v);
        }
    }
}

TEST_F(CudaKeys, AGivenAllocatorMustNameAnAllocator) {
    HArray none = one(call("MF/static/cv::cuda::GpuMat/defaultAllocator#[cv::cuda::GpuMat::Allocator]Ptr", {}));
    ASSERT_EQ(readHandle(none).address, 0u);  // no device allocator in this build
    HArray r = i64(2), t = i64(CV_8U);
    // A null allocator that is given is treated unlike one that is left out: omitting it means the
    // library's default, while a handle of the right class with address 0 is refused as
    // NullObject.
    EXPECT_IN_CHILD(refusedWith(call("A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr", {&none}), kNullObject));
    EXPECT_IN_CHILD(refusedWith(
        call("MF/static/cv::cuda::GpuMat/setDefaultAllocator@[cv::cuda::GpuMat::Allocator]Ptr#[void]", {&none}),
        kNullObject));
    // The 2x2 extents would take this call to the allocation and its CUDA error. Getting
    // NullObject instead shows that the allocator is checked before the constructor runs.
    expectRefused(call("A/cv::cuda::GpuMat@[int],[int],[int],[cv::cuda::GpuMat::Allocator]Ptr", {&r, &r, &t, &none}),
                  kNullObject);
    HArray m = gpu();
    // A live device matrix passed as an allocator fails on its class id, reported as
    // AccessViolation. NullObject is for a handle of the right class that names no object.
    expectError(call("A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr", {&m}), kInterface, kAccessViolation);
    // With one argument too many the key does nothing and reports nothing. The null allocator,
    // refused just above, is not even looked at, so the count is checked before the values.
    expectSilent(call("A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr", {&none, &none}));
    // The allocator's own keys need an allocator; the counts are exact.
    HArray c = i64(1), e = i64(4);
    // With its five inputs complete (allocator, matrix, rows, columns, element size) the key gets
    // as far as the null allocator and refuses it. The calls after it with an input short or one
    // too many are silent.
    expectRefused(
        call("MF/cv::cuda::GpuMat::Allocator/allocate@[cv::cuda::GpuMat]Ptr,[int],[int],[unsigned long]#[bool]",
             {&none, &m, &c, &c, &e}),
        errors::kNullObject);
    expectRefused(call("MF/cv::cuda::GpuMat::Allocator/free@[cv::cuda::GpuMat]Ptr#[void]", {&none, &m}), errors::kNullObject);
    expectSilent(call("MF/cv::cuda::GpuMat::Allocator/allocate@[cv::cuda::GpuMat]Ptr,[int],[int],[unsigned long]#[bool]",
                      {&none, &m, &c, &c}));
    expectSilent(call("MF/cv::cuda::GpuMat::Allocator/free@[cv::cuda::GpuMat]Ptr#[void]", {&none}));
    expectSilent(call("MF/cv::cuda::GpuMat::Allocator/free@[cv::cuda::GpuMat]Ptr#[void]", {&none, &m, &m}));
    release("cv::cuda::GpuMat::Allocator", none);  // borrowed: nothing to release
    release(kGpu, m);
    HArray again = gpu();
    // The checks above name just the word of the refusal. Here the reports must equal these texts
    // in full, reason included, and the two keys give the same reason.
    reasontable::expectExactly({
        {"A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr",
         {&none},
         "NullObject: allocator is a pointer of address 0, and a matrix with it could not free its memory; a given "
         "allocator must be one"},
        {"MF/static/cv::cuda::GpuMat/setDefaultAllocator@[cv::cuda::GpuMat::Allocator]Ptr#[void]",
         {&none},
         "NullObject: allocator is a pointer of address 0, and a matrix with it could not free its memory; a given "
         "allocator must be one"},
    });
    release(kGpu, again);
}

// An allocator of this test, reached through a borrowed handle as the
// library's own allocators are: its keys call it through its virtual table.
struct CountingAllocator : GpuMat::Allocator {
    // The counters tell whether a call reached this object at all, and `answer` is what allocate
    // returns, so a test can see the result travel back to the host.
    int allocated = 0, freed = 0;
    bool answer = true;
    // Fills in the header but gives no data and no reference count, so the matrix stays empty and
    // its destructor has nothing to hand back. The fields are written whatever `answer` is. The
    // matrix is used without a check, so a null `m` ends the process after the counter has gone
    // up; a later test relies on that.
    bool allocate(GpuMat* m, int rows, int cols, std::size_t elemSize) override {
        ++allocated;
        m->rows = rows, m->cols = cols, m->step = static_cast<std::size_t>(cols) * elemSize;
        return answer;
    }
    // Undoes the header that allocate wrote. There is no storage to return, since allocate
    // obtained none.
    void free(GpuMat* m) override {
        ++freed;
        m->rows = m->cols = 0, m->step = 0;
    }
};

TEST_F(CudaKeys, AnAllocatorIsCalledThroughItsVirtualTable) {
    CountingAllocator a;
    // Without CUDA there is no allocator to be had from the library: a matrix
    // it made is given this one in place, and the host reads it from there.
    HArray carrier = gpu();
    // The handle's address is that of the C++ object, so the field can be set directly; no key
    // sets it. `a` lives on the stack and must outlast the matrices that point to it, which are
    // released before the test ends.
    reinterpret_cast<GpuMat*>(readHandle(carrier).address)->allocator = &a;
    HArray alloc = one(call("DM/?get/cv::cuda::GpuMat/allocator", {&carrier}));
    ASSERT_EQ(readHandle(alloc),
              (testhost::HandleFields{reinterpret_cast<std::uint64_t>(&a), classid::of<cv::cuda::GpuMat::Allocator>, 0,
                                      classid::of<cv::cuda::GpuMat::Allocator> + 1}));
    HArray m = gpu();
    HArray r = i64(3), c = i64(5), e = i64(4);
    const std::string allocate = "MF/cv::cuda::GpuMat::Allocator/allocate@[cv::cuda::GpuMat]Ptr,[int],[int],[unsigned long]#[bool]";
    // The arguments arrive in order: rows 3, columns 5 and element size 4 make a step of 5 * 4 =
    // 20, read back from the matrix through its own keys.
    EXPECT_EQ(intResult(allocate, {&alloc, &m, &r, &c, &e}), 1);
    EXPECT_EQ(field(kGpu, "rows", m), 3);
    EXPECT_EQ(field(kGpu, "step", m), 20);
    // Only the answer changes. The 0 that the host now sees can come from nowhere but this
    // allocator's return value.
    a.answer = false;
    EXPECT_EQ(intResult(allocate, {&alloc, &m, &r, &c, &e}), 0);
    expectSilent(call("MF/cv::cuda::GpuMat::Allocator/free@[cv::cuda::GpuMat]Ptr#[void]", {&alloc, &m}));
    EXPECT_EQ(field(kGpu, "rows", m), 0);
    // Two allocations and one free, exactly: the keys call the allocator once for each request and
    // make no extra calls.
    EXPECT_EQ(a.allocated, 2);
    EXPECT_EQ(a.freed, 1);
    // A matrix made with it keeps it; sized ones fail in the library before it is asked.
    HArray withIt = one(call("A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr", {&alloc}));
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::cuda::GpuMat/allocator", {&withIt}))),
              (testhost::HandleFields{reinterpret_cast<std::uint64_t>(&a), classid::of<cv::cuda::GpuMat::Allocator>, 0,
                                      classid::of<cv::cuda::GpuMat::Allocator> + 1}));
    HArray t = i64(CV_8U);
    // The failure comes from OpenCV's own CUDA check, before the virtual call. The count below,
    // still 2, shows that this allocator was not asked.
    expectError(call("A/cv::cuda::GpuMat@[int],[int],[int],[cv::cuda::GpuMat::Allocator]Ptr", {&r, &c, &t, &alloc}),
                kStd, kNoCuda);
    EXPECT_EQ(a.allocated, 2);
    // Installing it as the default is the library's work, which needs CUDA; the default stays null.
    expectError(
        call("MF/static/cv::cuda::GpuMat/setDefaultAllocator@[cv::cuda::GpuMat::Allocator]Ptr#[void]", {&alloc}), kStd,
        kNoCuda);
    // The failed installation left no trace. Had the default become `a`, matrices made by later
    // tests would point to an object on this test's stack.
    EXPECT_EQ(readHandle(one(call("MF/static/cv::cuda::GpuMat/defaultAllocator#[cv::cuda::GpuMat::Allocator]Ptr", {}))).address,
              0u);
    // This order gives up the borrowed handle first, then the matrices. Two of those still point
    // to `a`, yet its free is not called: they have no reference count to bring to zero, so the
    // count of frees stays 1.
    release("cv::cuda::GpuMat::Allocator", alloc);  // borrowed: deletes nothing
    release(kGpu, withIt);
    release(kGpu, m);
    release(kGpu, carrier);
    EXPECT_EQ(a.freed, 1);
}

// The allocator's keys work on the device matrix they are given: without one
// (address 0) an allocator that fills the matrix in, as this test's does,
// writes through null. The keys refuse it before the allocator is called.
TEST_F(CudaKeys, AnAllocatorIsCalledOnlyWithAMatrix) {
    CountingAllocator a;
    GpuMat::Allocator& base = a;
    // First the need for the refusal is shown: the same calls made directly, through the base
    // class as the library makes them, end the process at the write through null.
    EXPECT_TRUE(outcomes::killsTheProcess([&] { (void)base.allocate(nullptr, 3, 5, 4); }));
    EXPECT_TRUE(outcomes::killsTheProcess([&] { base.free(nullptr); }));
    HArray carrier = gpu();
    reinterpret_cast<GpuMat*>(readHandle(carrier).address)->allocator = &a;
    HArray alloc = one(call("DM/?get/cv::cuda::GpuMat/allocator", {&carrier}));
    // A handle of the right class with address 0, so it passes the class check and it is the null
    // itself that must be refused.
    HArray none = handle(0, classid::of<GpuMat>), r = i64(3), c = i64(5), e = i64(4);
    const std::string allocate = "MF/cv::cuda::GpuMat::Allocator/allocate@[cv::cuda::GpuMat]Ptr,[int],[int],[unsigned long]#[bool]";
    const std::string free = "MF/cv::cuda::GpuMat::Allocator/free@[cv::cuda::GpuMat]Ptr#[void]";
    EXPECT_IN_CHILD(refusedWith(call(allocate, {&alloc, &none, &r, &c, &e}), kNullObject));
    EXPECT_IN_CHILD(refusedWith(call(free, {&alloc, &none}), kNullObject));
    expectRefused(call(allocate, {&alloc, &none, &r, &c, &e}), kNullObject);
    expectRefused(call(free, {&alloc, &none}), kNullObject);
    // allocate counts before it touches the matrix, so 0 shows that the refusals came before the
    // virtual call. The direct calls above do not show here either: they counted in a process that
    // ended.
    EXPECT_EQ(a.allocated, 0);
    EXPECT_EQ(a.freed, 0);
    release("cv::cuda::GpuMat::Allocator", alloc);
    release(kGpu, carrier);
    // The first carrier and the handle read from it have been released, so the check of the exact
    // text starts from a new matrix with the same allocator.
    HArray kept = gpu();
    reinterpret_cast<GpuMat*>(readHandle(kept).address)->allocator = &a;
    HArray keptAlloc = one(call("DM/?get/cv::cuda::GpuMat/allocator", {&kept}));
    reasontable::expectExactly({
        {allocate,
         {&keptAlloc, &none, &r, &c, &e},
         "NullObject: mat is a pointer of address 0; the allocator needs the device matrix it works on"},
        {free,
         {&keptAlloc, &none},
         "NullObject: mat is a pointer of address 0; the allocator needs the device matrix it works on"},
    });
    release("cv::cuda::GpuMat::Allocator", keptAlloc);
    release(kGpu, kept);
}

TEST_F(CudaKeys, RegionQueriesOfAnEmptyMatrixAreRefused) {
    // The two queries need a Size and a Point to write their answers into. Where those
    // constructors are not served the test is skipped rather than failed.
    REQUIRE_KEYS("A/cv::Size_<int>", "A/cv::Point_<int>");
    HArray m = gpu();
    HArray s = one(call("A/cv::Size_<int>", {})), p = one(call("A/cv::Point_<int>", {}));
    HArray z = i64(0), one_ = i64(1);
    const std::string locate = "MF/cv::cuda::GpuMat/locateROI@[cv::Size_<int>]Ref,[cv::Point_<int>]Ref#[void]";
    const std::string adjust = "MF/cv::cuda::GpuMat/adjustROI@[int],[int],[int],[int]#[cv::cuda::GpuMat]Ref";
    EXPECT_IN_CHILD(refusedWith(call(locate, {&m, &s, &p}), kEmptyArray));
    // The one nonzero amount is the third, the left edge. It does not matter which edge is asked
    // to move: the matrix is refused for having no data before the amounts are used.
    EXPECT_IN_CHILD(refusedWith(call(adjust, {&m, &z, &z, &one_, &z}), kEmptyArray));
    setField(kGpu, "step", m, 64);  // a step alone does not give the matrix data
    EXPECT_IN_CHILD(refusedWith(call(locate, {&m, &s, &p}), kEmptyArray));
    reasontable::expectExactly({{locate,
                                 {&m, &s, &p},
                                 "EmptyArray: the device matrix (input 0) is empty, without the data and row step that "
                                 "locateROI and adjustROI divide by"}});
    // Both calls are one argument short, and the silence shows again that the number of arguments
    // is checked first: the empty matrix would otherwise be refused.
    expectSilent(call(locate, {&m, &s}));
    expectSilent(call(adjust, {&m, &z, &z, &z}));
    release("cv::Size_<int>", s);
    release("cv::Point_<int>", p);
    release(kGpu, m);
}

// The layout fields of an object that holds a buffer must keep describing
// it (views, copies and headers made from it trust them): a write that changes
// one is refused there. Without CUDA the library gives no object a buffer, so
// this test hands objects the library made a buffer of its own, in place.
TEST_F(CudaKeys, LayoutFieldsOfAnObjectWithABufferKeepTheirValues) {
    // Static, so the storage stays valid however the test ends. The counter stands for a single
    // reference, as if these objects owned the buffer.
    alignas(16) static unsigned char buffer[64];
    static int counter = 1;
    HArray gh = gpu();
    HArray hh = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]", {}));
    // References to the very objects that the library made, not to copies: what is written here is
    // what the keys see.
    GpuMat& g = *reinterpret_cast<GpuMat*>(readHandle(gh).address);
    HostMem& h = *reinterpret_cast<HostMem*>(readHandle(hh).address);
    // A layout that fits the buffer: 2 rows of 8 one-byte elements with a step of 32 span 2 * 32 =
    // 64 bytes, its whole size. The lambda is generic because GpuMat and HostMem have the same
    // field names but no common base.
    auto give = [&](auto& m) {
        m.flags = 0x4000 | CV_8UC1, m.rows = 2, m.cols = 8, m.step = 32;
        m.data = m.datastart = buffer, m.dataend = buffer + 64, m.refcount = &counter;
    };
    // This must run on both objects before they are released. With the counter still attached, a
    // destructor would bring it from 1 to 0 and go on to free a static buffer that no allocator
    // handed out.
    auto takeBack = [](auto& m) {
        m.data = m.datastart = nullptr, m.dataend = nullptr, m.refcount = nullptr;
    };
    give(g);
    give(h);
    struct Obj {
        std::string cls;
        const HArray* handle;
    };
    const std::vector<Obj> objs = {{kGpu, &gh}, {kHost, &hh}};
    // The whole text of a few of the refusals below.
    const std::map<std::pair<std::string, std::string>, const char*> messages = {
        {{kGpu, "rows"},
         "InvalidArgument: rows 10 differs from the 2 of the object (input 0), which holds a buffer the field "
         "describes; a layout field of an object with a buffer keeps its value"},
        {{kHost, "step"},
         "InvalidArgument: step 40 differs from the 32 of the object (input 0), which holds a buffer the field "
         "describes; a layout field of an object with a buffer keeps its value"},
    };
    for (const Obj& o : objs) {
        SCOPED_TRACE(o.cls);
        for (const char* f : {"flags", "rows", "cols", "step"}) {
            SCOPED_TRACE(f);
            // Adding 8 to the present value makes a sure difference and gives the numbers in the
            // texts above: rows 2 becomes 10, and step 32 becomes 40.
            const long long now = field(o.cls, f, *o.handle);
            HArray other = i64(now + 8);
            EXPECT_IN_CHILD(refusedWith(call("DM/?set/" + o.cls + "/" + f, {o.handle, &other}), kInvalidArgument));
            expectRefused(call("DM/?set/" + o.cls + "/" + f, {o.handle, &other}), kInvalidArgument);
            // Two of the eight combinations of class and field have their whole text in the map;
            // the others are held to the word InvalidArgument alone.
            if (const auto text = messages.find({o.cls, f}); text != messages.end())
                reasontable::expectExactly({{"DM/?set/" + o.cls + "/" + f, {o.handle, &other}, text->second}});
            setField(o.cls, f, *o.handle, now);  // the same value describes the same buffer
            EXPECT_EQ(field(o.cls, f, *o.handle), now);
        }
        // Now that the data pointer is set the object is no longer empty, the opposite of what the
        // header-only tests see.
        EXPECT_EQ(intResult("MF/" + o.cls + "/empty#[bool]", {o.handle}), 0);
    }
    // The allocation type says how the buffer was obtained and so how it must be given back, which
    // is why it is held fixed with the layout. The default, 1, is in force here, and SHARED is 2.
    const long long type = field(kHost, "alloc_type", hh);
    HArray shared = i64(HostMem::SHARED);
    expectRefused(call("DM/?set/cv::cuda::HostMem/alloc_type", {&hh, &shared}), kInvalidArgument);
    reasontable::expectExactly(
        {{"DM/?set/cv::cuda::HostMem/alloc_type",
          {&hh, &shared},
          "InvalidArgument: alloc_type 2 differs from the 1 of the page-locked memory (input 0), which holds a buffer "
          "obtained that way; the allocation type of an object with a buffer keeps its value"}});
    EXPECT_EQ(field(kHost, "alloc_type", hh), type);
    // Read from the objects themselves, past the getter keys: the refused writes changed nothing
    // in memory.
    EXPECT_EQ(g.rows, 2);
    EXPECT_EQ(h.step, 32u);
    // Without its buffer the object takes any value again.
    takeBack(g);
    takeBack(h);
    for (const Obj& o : objs) {
        // 7 would have been refused while the buffer was there. Rows then goes back to 0, so the
        // object does not keep an extent without data.
        setField(o.cls, "rows", *o.handle, 7);
        EXPECT_EQ(field(o.cls, "rows", *o.handle), 7);
        setField(o.cls, "rows", *o.handle, 0);
    }
    setField(kHost, "alloc_type", hh, HostMem::SHARED);
    // Giving and taking back the buffer bypassed the reference count, and nothing in between may
    // have copied the object and kept the copy.
    EXPECT_EQ(counter, 1);
    release(kGpu, gh);
    release(kHost, hh);
}

TEST_F(CudaKeys, ReshapeRefusesOnlyTheQuotientThatWouldEndTheProcess) {
    // newRows uses -1 as a mark for leaving the argument out, since 0 or more is passed on as it
    // is. A null `message` means that the refusal is checked by its word and not by its whole
    // text.
    struct Case {
        int rows, cols, flags, cn;
        long long newRows;  // -1: omitted
        bool refused;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    };
    // INT_MIN / -1 is 2147483648, one more than an int holds. Reshape can meet it in two places:
    // in the row width, 1 x INT_MIN, and in the element total, 2 * (INT_MIN / 2). A cn of -1 is
    // not refused in itself: 4 / -1 is an ordinary quotient and goes to the library. 1x6 with cn 2
    // becomes 3 columns of 2 channels, and 3x4 with cn 0 keeps its channels and spreads 12
    // elements over 2 rows of 6.
    const std::vector<Case> cases = {
        {1, INT_MIN, 0, -1, -1, true,
         "InvalidArgument: cn -1 divides the row width of the matrix (input 0), -2147483648 columns of 1 channel over "
         "1 row, by -1, and the quotient of INT_MIN by -1 ends the process; cn must differ from -1 here"},
        {2, INT_MIN / 2, 0, -1, -1, true,
         "InvalidArgument: cn -1 divides the element total of the matrix (input 0), -1073741824 columns of 1 channel "
         "over 2 rows, by -1, and the quotient of INT_MIN by -1 ends the process; cn must differ from -1 here"},
        {1, 4, 0, -1, -1, false},
        {0, 0, 0, 1, -1, false},
        {0, 0, 0, 2, 3, false},
        {1, 6, 16384, 2, -1, false},
        {1, INT_MIN, 16384, -1, 5, true},
        {3, 4, 16384, 0, 2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols << " cn " << k.cn << " rows " << k.newRows);
        HArray m = gpu();
        setField(kGpu, "rows", m, k.rows);
        setField(kGpu, "cols", m, k.cols);
        setField(kGpu, "flags", m, k.flags);
        HArray cn = i64(k.cn), nr = i64(k.newRows);
        std::vector<const HArray*> in = {&m, &cn};
        if (k.newRows >= 0) in.push_back(&nr);
        if (k.refused) {
            EXPECT_IN_CHILD(
                refusedWith(call("MF/cv::cuda::GpuMat/reshape@[int],[int]#[cv::cuda::GpuMat]", in), kInvalidArgument));
            // The refused case with 5 new rows has no text of its own and ends with the check of
            // the word.
            if (k.message != nullptr)
                reasontable::expectExactly(
                    {{"MF/cv::cuda::GpuMat/reshape@[int],[int]#[cv::cuda::GpuMat]", in, k.message}});
        } else {
            GpuMat ref;
            ref.rows = k.rows, ref.cols = k.cols, ref.flags = k.flags;
            GpuMat want;
            // An omitted row count is 0 for OpenCV, which means that the rows are kept unless the
            // new channel count forces otherwise. The direct call decides what is expected: either
            // its error text or its resulting header.
            const std::string err = opencvError([&] { want = ref.reshape(k.cn, k.newRows < 0 ? 0 : static_cast<int>(k.newRows)); });
            auto res = call("MF/cv::cuda::GpuMat/reshape@[int],[int]#[cv::cuda::GpuMat]", in);
            if (!err.empty()) {
                expectError(res, kStd, err);
            } else {
                HArray r = one(res);
                EXPECT_EQ(field(kGpu, "rows", r), want.rows);
                EXPECT_EQ(field(kGpu, "cols", r), want.cols);
                EXPECT_EQ(field(kGpu, "flags", r), want.flags);
                EXPECT_EQ(field(kGpu, "step", r), static_cast<long long>(want.step));
                release(kGpu, r);
            }
        }
        release(kGpu, m);
    }
}

TEST_F(CudaKeys, CopiesSwapsAndAssignmentsMoveHeaderFields) {
    HArray a = gpu(), b = gpu();
    // A header that agrees with itself: flags 21 is three 4-byte floats, 12 bytes an element, and
    // 4 columns of 12 make the step of 48. No data is attached, so copying and swapping are pure
    // header work and need no device.
    setField(kGpu, "rows", a, 3);
    setField(kGpu, "cols", a, 4);
    setField(kGpu, "flags", a, 21);
    setField(kGpu, "step", a, 48);
    HArray c = one(call("A/cv::cuda::GpuMat@[cv::cuda::GpuMat]ConstRef", {&a}));
    for (const char* f : {"rows", "cols", "flags", "step"}) EXPECT_EQ(field(kGpu, f, c), field(kGpu, f, a)) << f;
    // The values moved, the handles did not: `a` now names the empty matrix and `b` the one with 3
    // rows. The tests below use `b` for that reason.
    expectSilent(call("MF/cv::cuda::GpuMat/swap@[cv::cuda::GpuMat]Ref#[void]", {&a, &b}));
    EXPECT_EQ(field(kGpu, "rows", a), 0);
    EXPECT_EQ(field(kGpu, "rows", b), 3);
    // Swapping a matrix with itself is accepted and must leave its fields as they were.
    expectSilent(call("MF/cv::cuda::GpuMat/swap@[cv::cuda::GpuMat]Ref#[void]", {&b, &b}));
    EXPECT_EQ(field(kGpu, "cols", b), 4);
    // assignTo with no type or a negative one shares; a type of 0 or more converts.
    for (long long t : {-1LL, -5LL}) {
        HArray target = gpu(), type = i64(t);
        std::vector<const HArray*> in = {&b, &target};
        // -1 is OpenCV's default for the type, so that round leaves the argument out; -5 is passed
        // and must count as negative too.
        if (t != -1) in.push_back(&type);
        expectSilent(call("MF/cv::cuda::GpuMat/assignTo@[cv::cuda::GpuMat]Ref,[int]#[void]", in));
        EXPECT_EQ(field(kGpu, "flags", target), 21);
        release(kGpu, target);
    }
    HArray target = gpu(), zero = i64(0);
    // Type 0 is CV_8U, a real type, so the library has to convert. The expected text comes from
    // the same call on empty matrices, since the conversion fails before the contents matter.
    const std::string convertErr = opencvError([] { GpuMat s, d; s.assignTo(d, 0); });
    ASSERT_FALSE(convertErr.empty());
    expectError(call("MF/cv::cuda::GpuMat/assignTo@[cv::cuda::GpuMat]Ref,[int]#[void]", {&b, &target, &zero}), kStd,
                convertErr);
    HArray null = handle(0, classid::of<cv::cuda::GpuMat>);
    expectRefused(call("MF/cv::cuda::GpuMat/swap@[cv::cuda::GpuMat]Ref#[void]", {&a, &null}), errors::kNullObject);
    expectRefused(call("A/cv::cuda::GpuMat@[cv::cuda::GpuMat]ConstRef", {&null}), errors::kNullObject);
    // The address is that of a live matrix, but the class id says array of matrices. The id
    // decides, so the key refuses to take it for a single one.
    HArray container = handle(readHandle(a).address, classid::array<cv::cuda::GpuMat>);
    expectError(call("MF/cv::cuda::GpuMat/empty#[bool]", {&container}), kInterface, kAccessViolation);
    // The shared pointer's id should be the class id plus one; here it repeats the class id. The
    // delete key must refuse before it deletes, which leaves `c` intact for its proper release
    // below.
    HArray wrongHolder = withIds(c, classid::of<cv::cuda::GpuMat>, classid::of<cv::cuda::GpuMat>);
    expectError(call("D/cv::cuda::GpuMat", {&wrongHolder}), kInterface, kAccessViolation);
    for (const HArray* h : {&target, &c, &b, &a}) release(kGpu, *h);
}

TEST_F(CudaKeys, DeviceWorkReportsTheLibrarysError) {
    HArray m = gpu(), other = gpu();
    HArray r = i64(2), t = i64(CV_32F), alpha = f64(2), beta = f64(1);
    expectError(call("MF/cv::cuda::GpuMat/create@[int],[int],[int]#[void]", {&m, &r, &r, &t}), kStd, kNoCuda);
    // Even an empty matrix cannot be cloned without a device.
    expectError(call("MF/cv::cuda::GpuMat/clone#[cv::cuda::GpuMat]", {&m}), kStd, kNoCuda);
    if (served::isServed("A/cv::Size_<int>@[int],[int]")) {
        HArray s = sizeOf(3, 2);
        expectError(call("MF/cv::cuda::GpuMat/create@[cv::Size_<int>],[int]#[void]", {&m, &s, &t}), kStd, kNoCuda);
        release("cv::Size_<int>", s);
    }
    if (served::isServed("A/cv::Scalar_<double>@[double]")) {
        HArray v = scalarOf(1);
        expectError(call("MF/cv::cuda::GpuMat/setTo@[cv::Scalar_<double>]#[cv::cuda::GpuMat]Ref", {&m, &v}), kStd,
                    kNoCuda);
        release("cv::Scalar_<double>", v);
    }
    if (served::isServed("A/cv::_OutputArray@[cv::cuda::GpuMat]Ref") && served::isServed("A/cv::_InputArray@[cv::Mat]ConstRef")) {
        // The proxies refer to the matrices they are made from and do not own them. Hence the
        // order at the end: the proxies are released first, then `dense` and `other`.
        HArray out = one(call("A/cv::_OutputArray@[cv::cuda::GpuMat]Ref", {&other}));
        HArray dense = matrixOf<float>(cv::Mat(2, 2, CV_32F, cv::Scalar(1)));
        HArray in = one(call("A/cv::_InputArray@[cv::Mat]ConstRef", {&dense}));
        expectError(call("MF/cv::cuda::GpuMat/upload@[cv::_InputArray]ConstRef#[void]", {&m, &in}), kStd, kNoCuda);
        expectError(call("A/cv::cuda::GpuMat@[cv::_InputArray]ConstRef,[cv::cuda::GpuMat::Allocator]Ptr", {&in}), kStd,
                    kNoCuda);
        expectError(call("MF/cv::cuda::GpuMat/download@[cv::_OutputArray]ConstRef#[void]", {&m, &out}), kStd, kNoCuda);
        expectError(call("MF/cv::cuda::GpuMat/copyTo@[cv::_OutputArray]ConstRef#[void]", {&m, &out}), kStd, kNoCuda);
        expectError(call("MF/cv::cuda::GpuMat/convertTo@[cv::_OutputArray]ConstRef,[int]#[void]", {&m, &out, &t}), kStd,
                    kNoCuda);
        // alpha is given and beta left out, which the key accepts since beta has a default. alpha
        // has none: the last call of this group, without both, is silent instead of reaching the
        // library.
        expectError(call("MF/cv::cuda::GpuMat/convertTo@[cv::_OutputArray]ConstRef,[int],[double],[double]#[void]",
                         {&m, &out, &t, &alpha}),
                    kStd, kNoCuda);
        expectError(call("MF/cv::cuda::GpuMat/convertTo@[cv::_OutputArray]ConstRef,[int],[double],[double]#[void]",
                         {&m, &out, &t, &alpha, &beta}),
                    kStd, kNoCuda);
        expectSilent(call("MF/cv::cuda::GpuMat/convertTo@[cv::_OutputArray]ConstRef,[int],[double],[double]#[void]",
                          {&m, &out, &t}));
        release("cv::_InputArray", in);
        release("cv::_OutputArray", out);
        release("cv::Mat", dense);
    }
    // A null stream, proxy or matrix is refused before the library is called.
    HArray nullStream = handle(0, classid::of<cv::cuda::Stream>), nullOut = handle(0, classid::of<cv::_OutputArray>);
    expectRefused(call("MF/cv::cuda::GpuMat/copyTo@[cv::_OutputArray]ConstRef,[cv::cuda::Stream]Ref#[void]",
                       {&m, &nullOut, &nullStream}),
                  errors::kNullObject);
    release(kGpu, other);
    release(kGpu, m);
}

TEST_F(CudaKeys, ViewsOfAnEmptyMatrixFollowTheLibrary) {
    HArray m = gpu();
    // Each row pairs a key with the direct call whose error it must repeat. row(0) asks for rows 0
    // to 1 of a matrix that has 0, so OpenCV's range check fails without any device.
    for (auto [key, arg, fn] : std::vector<std::tuple<std::string, int, std::function<void()>>>{
             {"MF/cv::cuda::GpuMat/row@[int]#[cv::cuda::GpuMat]", 0, [] { GpuMat().row(0); }},
             {"MF/cv::cuda::GpuMat/col@[int]#[cv::cuda::GpuMat]", 0, [] { GpuMat().col(0); }}}) {
        SCOPED_TRACE(key);
        HArray a = i64(arg);
        const std::string err = opencvError(fn);
        ASSERT_FALSE(err.empty());
        expectError(call(key, {&m, &a}), kStd, err);
    }
    HArray z = i64(0);
    // The range from 0 to 0 lies within a matrix of 0 rows, so this is an ordinary view. It is an
    // object of its own and is released apart from `m`.
    HArray v = one(call("MF/cv::cuda::GpuMat/rowRange@[int],[int]#[cv::cuda::GpuMat]", {&m, &z, &z}));
    EXPECT_EQ(field(kGpu, "rows", v), 0);
    release(kGpu, v);
    if (served::isServed("A/cv::Range@[int],[int]")) {
        HArray r = one(call("A/cv::Range@[int],[int]", {&z, &z}));
        // The same Range serves for rows and columns: the key takes ranges by value and leaves the
        // host's object to be released here.
        HArray w = one(call("A/cv::cuda::GpuMat@[cv::cuda::GpuMat]ConstRef,[cv::Range],[cv::Range]", {&m, &r, &r}));
        EXPECT_EQ(field(kGpu, "cols", w), 0);
        release(kGpu, w);
        release("cv::Range", r);
    }
    release(kGpu, m);
}

// ---- host-side arrays of device matrices and allocators ------------------------------

TEST_F(CudaKeys, ArraysOfDeviceMatrices) {
    // The array starts with two default matrices. The appended one takes index 2, counted from 0,
    // and its 7 rows tell it from the others.
    HArray sizes = i64row({2});
    HArray arr = one(call("V/cv::cuda::GpuMat/createBySize", {&sizes}));
    EXPECT_EQ(readContainer(arr).classID, classid::array<cv::cuda::GpuMat>);
    HArray m = gpu();
    setField(kGpu, "rows", m, 7);
    expectSilent(call("V/cv::cuda::GpuMat/append", {&arr, &m}));
    HArray two = i64(2), zero = i64(0);
    HArray e = one(call("V/cv::cuda::GpuMat/getElem", {&arr, &two}));
    // An element is lent, not copied: its handle has no shared pointer, and it is valid as long as
    // the element stays in the array. `e` is not read again after removeLast takes that element
    // out.
    EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
    EXPECT_EQ(field(kGpu, "rows", e), 7);
    expectSilent(call("V/cv::cuda::GpuMat/setElem", {&arr, &zero, &m}));
    HArray e0 = one(call("V/cv::cuda::GpuMat/getElem", {&arr, &zero}));
    EXPECT_EQ(field(kGpu, "rows", e0), 7);
    release(kGpu, e0);  // borrowed: the element stays
    EXPECT_EQ(field(kGpu, "rows", e0), 7);
    HArray last = one(call("V/cv::cuda::GpuMat/removeLast", {&arr}));
    // A removed element has no array to live in any more, so it comes back owned. It outlives the
    // deletion of the array and is released on its own.
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    // Two at the start, one appended and one removed: the array reports 2 again.
    EXPECT_EQ(readContainer(one(call("V/cv::cuda::GpuMat/updateQDA", {&arr}))).dimensions, std::vector<std::int64_t>{2});
    expectSilent(call("V/cv::cuda::GpuMat/delete", {&arr}));
    release(kGpu, last);
    release(kGpu, m);
    // Allocators: only delete and updateQDA, on containers of this library.
    std::vector<int> local;
    // The address is that of a vector on this test's stack, which the library never made. It must
    // be refused without being read or deleted. The second container differs in its second field
    // alone, 1 instead of 0, and updateQDA hands it back unchanged.
    HArray forged = testhost::makeContainer(
        {reinterpret_cast<std::uint64_t>(&local), 0, {0}, classid::array<cv::cuda::GpuMat::Allocator>});
    expectRefused(call("V/cv::cuda::GpuMat::Allocator/updateQDA", {&forged}), errors::kUnknownHandle);
    expectRefused(call("V/cv::cuda::GpuMat::Allocator/delete", {&forged}), errors::kUnknownHandle);
    HArray buffer = testhost::makeContainer(
        {reinterpret_cast<std::uint64_t>(&local), 1, {0}, classid::array<cv::cuda::GpuMat::Allocator>});
    EXPECT_EQ(readContainer(one(call("V/cv::cuda::GpuMat::Allocator/updateQDA", {&buffer}))), readContainer(buffer));
    EXPECT_FALSE(served::isServed("V/cv::cuda::GpuMat::Allocator/append"));
}

// ---- shared pointers to allocators ------------------------------------------------------

TEST_F(CudaKeys, SharedPointersToAllocatorsFollowThePattern) {
    const std::string cls = "cv::Ptr<cv::cuda::GpuMat::Allocator>";
    // Made without arguments, the shared pointer is empty, but the handle itself names a real
    // cv::Ptr object. Emptying it again with reset or release is accepted, and the object still
    // has to be released at the end.
    HArray p = one(call("A/" + cls, {}));
    EXPECT_EQ(readHandle(p).classID, classid::of<cv::Ptr<cv::cuda::GpuMat::Allocator>>);
    EXPECT_EQ(readHandle(p).sharedPtrClassID, classid::of<cv::Ptr<cv::cuda::GpuMat::Allocator>> + 1);
    EXPECT_EQ(intResult("MF/" + cls + "/empty#[bool]", {&p}), 1);
    expectSilent(call("MF/" + cls + "/reset#[void]", {&p}));
    expectSilent(call("MF/" + cls + "/release#[void]", {&p}));
    HArray copy = one(call("A/" + cls + "@[" + cls + "]ConstRef", {&p}));
    EXPECT_EQ(intResult("MF/" + cls + "/empty#[bool]", {&copy}), 1);
    HArray def = one(call("MF/static/cv::cuda::GpuMat/defaultAllocator#[cv::cuda::GpuMat::Allocator]Ptr", {}));
    // The default allocator's handle is borrowed and has no shared pointer behind it, which gives
    // an empty cv::Ptr and not an error.
    HArray fromHolder = one(call("A/" + cls + "@[std::__1::shared_ptr<cv::cuda::GpuMat::Allocator>]ConstRef", {&def}));
    EXPECT_EQ(intResult("MF/" + cls + "/empty#[bool]", {&fromHolder}), 1);
    // The shared pointer's id is the class id plus 2 where plus 1 is expected. The addresses 1 and
    // 0x1000 are made up, so the refusal has to come from the ids before either is followed.
    HArray forged =
        handle(1, classid::of<cv::cuda::GpuMat::Allocator>, 0x1000, classid::of<cv::cuda::GpuMat::Allocator> + 2);
    expectError(call("A/" + cls + "@[std::__1::shared_ptr<cv::cuda::GpuMat::Allocator>]ConstRef", {&forged}),
                kInterface, kAccessViolation);
    HArray allocator =
        handle(readHandle(p).address,
               classid::of<cv::cuda::GpuMat::Allocator>);  // an allocator where its shared pointer is expected
    expectError(call("MF/" + cls + "/empty#[bool]", {&allocator}), kInterface, kAccessViolation);
    HArray null = handle(0, classid::of<cv::Ptr<cv::cuda::GpuMat::Allocator>>);
    expectRefused(call("MF/" + cls + "/empty#[bool]", {&null}), errors::kNullObject);
    // The constructor without parameters is given one: a wrong count, so it is silent and makes
    // nothing that would need a release.
    expectSilent(call("A/" + cls, {&p}));
    for (const HArray* h : {&fromHolder, &copy, &p}) release(cls, *h);
}

// ---- streams and events -------------------------------------------------------------------

TEST_F(CudaKeys, StreamsAndEventsReportTheLibrarysError) {
    const std::string stream = "cv::cuda::Stream", event = "cv::cuda::Event";
    expectError(call("A/" + stream, {}), kStd, kNoCuda);
    HArray flags = i64(1);
    expectError(call("A/cv::cuda::Stream@[unsigned long]Const", {&flags}), kStd, kNoCuda);
    expectError(call("MF/static/cv::cuda::Stream/Null#[cv::cuda::Stream]Ref", {}), kStd, kNoCuda);
    // The same key as in the line before, with an argument it does not take: the library is not
    // called, so its CUDA error does not appear.
    expectSilent(call("MF/static/cv::cuda::Stream/Null#[cv::cuda::Stream]Ref", {&flags}));
    HArray emptyPtr = one(call("A/cv::Ptr<cv::cuda::GpuMat::Allocator>", {}));
    // The text is taken from the matching direct call with an empty allocator pointer, so the test
    // does not depend on this constructor failing in the same way as the others.
    const std::string allocErr = opencvError([] { cv::Ptr<GpuMat::Allocator> a; cv::cuda::Stream s(a); });
    expectError(call("A/cv::cuda::Stream@[cv::Ptr<cv::cuda::GpuMat::Allocator>]ConstRef", {&emptyPtr}), kStd, allocErr);
    HArray def = one(call("MF/static/cv::cuda::GpuMat/defaultAllocator#[cv::cuda::GpuMat::Allocator]Ptr", {}));
    // The address of a real cv::Ptr under the id of the allocator it would hold. Taking one for
    // the other would misread the object, so the id is refused.
    HArray asAlloc = handle(readHandle(emptyPtr).address, classid::of<cv::cuda::GpuMat::Allocator>);
    expectError(call("A/cv::cuda::Stream@[cv::Ptr<cv::cuda::GpuMat::Allocator>]ConstRef", {&asAlloc}), kInterface,
                kAccessViolation);
    release("cv::Ptr<cv::cuda::GpuMat::Allocator>", emptyPtr);
    // Events: flags 0 when omitted; the low 32 bits of the given value.
    expectError(call("A/" + event + "@[cv::cuda::Event::CreateFlags]", {}), kStd, kNoCuda);
    // 2^32 + 2 keeps the low 32 bits, 2; -1 and 100 are passed on as well. What is checked is that
    // the error is the library's own and not a refusal by the interface.
    for (long long f : {(1LL << 32) + 2, -1LL, 100LL}) {
        HArray v = i64(f);
        EXPECT_IN_CHILD(call("A/" + event + "@[cv::cuda::Event::CreateFlags]", {&v}).errorId == kStd);
    }
    // Objects the host names but does not have.
    HArray nullEvent = handle(0, classid::of<cv::cuda::Event>), nullStream = handle(0, classid::of<cv::cuda::Stream>);
    // The stream is missing as well, and the null event is still what gets reported: the object
    // the method is called on cannot be left out or null.
    expectRefused(call("MF/cv::cuda::Event/record@[cv::cuda::Stream]Ref#[void]", {&nullEvent}), errors::kNullObject);
    expectRefused(call("MF/cv::cuda::Event/queryIfComplete#[bool]", {&nullEvent}), errors::kNullObject);
    expectRefused(
        call("MF/static/cv::cuda::Event/elapsedTime@[cv::cuda::Event]ConstRef,[cv::cuda::Event]ConstRef#[float]",
             {&nullEvent, &nullEvent}),
        errors::kNullObject);
    expectRefused(call("MF/cv::cuda::Stream/waitEvent@[cv::cuda::Event]ConstRef#[void]", {&nullStream, &nullEvent}),
                  errors::kNullObject);
    expectRefused(call("A/cv::cuda::Stream@[cv::cuda::Stream]ConstRef", {&nullStream}), errors::kNullObject);
    expectRefused(call("A/cv::cuda::Event@[cv::cuda::Event]ConstRef", {&nullEvent}), errors::kNullObject);
    // Address 1 names no object. The class id is wrong for a stream, so the key must answer before
    // it uses the address.
    HArray eventAsStream = handle(1, classid::of<cv::cuda::Event>);
    expectError(call("MF/cv::cuda::Stream/queryIfComplete#[bool]", {&eventAsStream}), kInterface, kAccessViolation);
    expectSilent(call("MF/static/cv::cuda::Event/elapsedTime@[cv::cuda::Event]ConstRef,[cv::cuda::Event]ConstRef#[float]",
                      {&nullEvent}));
    expectSilent(call("MF/cv::cuda::Stream/waitEvent@[cv::cuda::Event]ConstRef#[void]", {&nullStream}));
    // Handles with address 0 and no shared pointer have nothing to delete, and releasing them is
    // accepted.
    release(stream, nullStream);
    release(event, nullEvent);
    (void)def;
}

// ---- page-locked memory ---------------------------------------------------------------------

TEST_F(CudaKeys, PageLockedMemoryKeepsTheAllocationTypeItIsGiven) {
    HArray d = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]", {}));
    EXPECT_EQ(readHandle(d).classID, classid::of<cv::cuda::HostMem>);
    EXPECT_EQ(readHandle(d).sharedPtrClassID, classid::of<cv::cuda::HostMem> + 1);
    EXPECT_EQ(field(kHost, "alloc_type", d), HostMem::PAGE_LOCKED);
    struct Case {
        long long given, back;
    };
    // The type is stored as 32 unsigned bits and not checked against the enumerators: 7 stays 7,
    // -1 reads back as 4294967295, and 2^32 + 3 loses its high bit and gives 3. `back` is expected
    // alike from the constructor and from the setter.
    for (const Case& k : std::vector<Case>{{4, 4}, {2, 2}, {7, 7}, {-1, 4294967295LL}, {(1LL << 32) + 3, 3}}) {
        SCOPED_TRACE(k.given);
        HArray v = i64(k.given);
        HArray m = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]", {&v}));
        EXPECT_EQ(field(kHost, "alloc_type", m), k.back);
        setField(kHost, "alloc_type", d, k.given);
        EXPECT_EQ(field(kHost, "alloc_type", d), k.back);
        // Copies, swaps and clones carry the value as it is.
        HArray c = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem]ConstRef", {&m}));
        EXPECT_EQ(field(kHost, "alloc_type", c), k.back);
        HArray other = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]", {}));
        // `other` starts with the default type, so after the swap the two values must have changed
        // places; a swap that left this field out would show at once.
        expectSilent(call("MF/cv::cuda::HostMem/swap@[cv::cuda::HostMem]Ref#[void]", {&c, &other}));
        EXPECT_EQ(field(kHost, "alloc_type", other), k.back);
        EXPECT_EQ(field(kHost, "alloc_type", c), HostMem::PAGE_LOCKED);
        HArray cn = i64(1);
        // Reshaping to 1 channel changes nothing in an empty object but still makes a new one,
        // whose type must come from the original and not from the default.
        HArray r = one(call("MF/cv::cuda::HostMem/reshape@[int],[int]#[cv::cuda::HostMem]", {&other, &cn}));
        EXPECT_EQ(field(kHost, "alloc_type", r), k.back);
        for (const HArray* h : {&r, &other, &c, &m}) release(kHost, *h);
    }
    release(kHost, d);
}

TEST_F(CudaKeys, PageLockedMemoryQueriesAndFieldsMatchOpenCV) {
    struct Case {
        int flags, rows, cols;
        long long step;
    };
    HArray m = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]", {}));
    // 16 is three 1-byte channels, so 3 columns fill the step of 9 exactly, yet without bit 16384
    // it does not count as continuous. 16390 is that bit plus 6, one double: 100 * 8 = 800, and
    // step1 is 800 / 8 = 100. The row of -1 sets every bit and gives negative extents.
    for (const Case& k : std::vector<Case>{{16, 2, 3, 9}, {16390, 1, 100, 800}, {23, 4, 4, 64}, {-1, -1, -1, -8}}) {
        SCOPED_TRACE(k.flags);
        HostMem ref;
        ref.flags = k.flags, ref.rows = k.rows, ref.cols = k.cols, ref.step = static_cast<std::size_t>(k.step);
        setField(kHost, "flags", m, k.flags);
        setField(kHost, "rows", m, k.rows);
        setField(kHost, "cols", m, k.cols);
        setField(kHost, "step", m, k.step);
        EXPECT_EQ(field(kHost, "flags", m), k.flags);
        EXPECT_EQ(field(kHost, "rows", m), k.rows);
        EXPECT_EQ(field(kHost, "step", m), k.step);
        EXPECT_EQ(intResult("MF/cv::cuda::HostMem/isContinuous#[bool]", {&m}), ref.isContinuous());
        EXPECT_EQ(intResult("MF/cv::cuda::HostMem/elemSize#[unsigned long]", {&m}), static_cast<long long>(ref.elemSize()));
        EXPECT_EQ(intResult("MF/cv::cuda::HostMem/elemSize1#[unsigned long]", {&m}), static_cast<long long>(ref.elemSize1()));
        EXPECT_EQ(intResult("MF/cv::cuda::HostMem/type#[int]", {&m}), ref.type());
        EXPECT_EQ(intResult("MF/cv::cuda::HostMem/depth#[int]", {&m}), ref.depth());
        EXPECT_EQ(intResult("MF/cv::cuda::HostMem/channels#[int]", {&m}), ref.channels());
        EXPECT_EQ(intResult("MF/cv::cuda::HostMem/step1#[unsigned long]", {&m}), static_cast<long long>(ref.step1()));
        EXPECT_EQ(intResult("MF/cv::cuda::HostMem/empty#[bool]", {&m}), 1);
        // A matrix header over no data but a non-empty size: the library's error.
        const std::string err = opencvError([&] { ref.createMatHeader(); });
        auto res = call("MF/cv::cuda::HostMem/createMatHeader#[cv::Mat]", {&m});
        // Whether a header can be made is left to the direct call on the same fields: if OpenCV
        // succeeds, the key must give a cv::Mat to release, and otherwise the same error.
        if (err.empty()) release("cv::Mat", one(res));
        else
            expectError(res, kStd, err);
        ref.rows = ref.cols = 0;  // (so that its destructor has nothing to do)
    }
    release(kHost, m);
}

TEST_F(CudaKeys, PageLockedMemoryAllocatesOnlyForPositiveExtents) {
    for (auto [rows, cols] : std::vector<std::pair<int, int>>{{0, 5}, {3, -3}, {2, 2}}) {
        SCOPED_TRACE(testing::Message() << rows << "x" << cols);
        HArray r = i64(rows), c = i64(cols), t = i64(CV_8UC3), a = i64(2);
        // Three inputs leave the allocation type out and four give 2, so the type is seen both as
        // the default, 1, and as given.
        for (std::size_t n : {3u, 4u}) {
            std::vector<const HArray*> in = {&r, &c, &t};
            if (n == 4) in.push_back(&a);
            auto res = call("A/cv::cuda::HostMem@[int],[int],[int],[cv::cuda::HostMem::AllocType]", in);
            if (rows > 0 && cols > 0) {
                expectError(res, kStd, kNoCuda);
            } else {
                HArray m = one(res);
                EXPECT_EQ(intResult("MF/cv::cuda::HostMem/empty#[bool]", {&m}), 1);
                // As with device matrices, an object that allocates nothing does not keep the
                // element type it was asked for. The allocation type is different: it is stored in
                // either case.
                EXPECT_EQ(intResult("MF/cv::cuda::HostMem/type#[int]", {&m}), 0);
                EXPECT_EQ(field(kHost, "rows", m), 0);
                EXPECT_EQ(field(kHost, "alloc_type", m), n == 4 ? 2 : 1);
                release(kHost, m);
            }
        }
    }
    HArray m = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]", {}));
    HArray r = i64(4), t = i64(CV_8U);
    expectError(call("MF/cv::cuda::HostMem/create@[int],[int],[int]#[void]", {&m, &r, &r, &t}), kStd, kNoCuda);
    expectError(call("MF/cv::cuda::HostMem/createGpuMatHeader#[cv::cuda::GpuMat]", {&m}), kStd, kNoCuda);
    expectError(
        call("MF/static/cv::cuda::HostMem/getAllocator@[cv::cuda::HostMem::AllocType]#[cv::MatAllocator]Ptr", {}), kStd,
        kNoCuda);
    HArray seven = i64(7);
    expectError(
        call("MF/static/cv::cuda::HostMem/getAllocator@[cv::cuda::HostMem::AllocType]#[cv::MatAllocator]Ptr", {&seven}),
        kStd, kNoCuda);
    // A clone of page-locked memory has its expected text taken from a direct clone of an empty
    // object rather than from the shared CUDA text.
    const std::string cloneErr = opencvError([] { HostMem().clone(); });
    expectError(call("MF/cv::cuda::HostMem/clone#[cv::cuda::HostMem]", {&m}), kStd, cloneErr);
    // An empty object has no size to need data for, so the header is made without an error, and it
    // is a cv::Mat owned by its handle.
    HArray header = one(call("MF/cv::cuda::HostMem/createMatHeader#[cv::Mat]", {&m}));
    EXPECT_EQ(readHandle(header).classID, classid::of<cv::Mat>);
    EXPECT_NE(readHandle(header).sharedPtrAddress, 0u);
    release("cv::Mat", header);
    expectSilent(call("MF/cv::cuda::HostMem/release#[void]", {&m}));
    // A surplus argument makes release and, below, swap do nothing at all; with the right count,
    // swapping the object with itself is accepted.
    expectSilent(call("MF/cv::cuda::HostMem/release#[void]", {&m, &m}));
    expectSilent(call("MF/cv::cuda::HostMem/swap@[cv::cuda::HostMem]Ref#[void]", {&m, &m, &m}));
    expectSilent(call("MF/cv::cuda::HostMem/swap@[cv::cuda::HostMem]Ref#[void]", {&m, &m}));
    if (served::isServed("A/cv::_InputArray@[cv::Mat]ConstRef")) {
        HArray dense = matrixOf<float>(cv::Mat(2, 2, CV_32F, cv::Scalar(1)));
        HArray in = one(call("A/cv::_InputArray@[cv::Mat]ConstRef", {&dense}));
        // The direct matrix is not filled: its values play no part in an error that comes before
        // any copying. Size and type match those of `dense`.
        const std::string err = opencvError([] { HostMem h(cv::Mat(2, 2, CV_32F)); });
        expectError(call("A/cv::cuda::HostMem@[cv::_InputArray]ConstRef,[cv::cuda::HostMem::AllocType]", {&in}), kStd,
                    err);
        release("cv::_InputArray", in);
        release("cv::Mat", dense);
    }
    HArray null = handle(0, classid::of<cv::cuda::HostMem>);
    expectRefused(call("MF/cv::cuda::HostMem/swap@[cv::cuda::HostMem]Ref#[void]", {&m, &null}), errors::kNullObject);
    expectRefused(call("A/cv::cuda::HostMem@[cv::cuda::HostMem]ConstRef", {&null}), errors::kNullObject);
    // The object is alive, but it is a HostMem and the id says GpuMat. The two classes share many
    // field names, yet one is not accepted for the other.
    HArray asGpu = handle(readHandle(m).address, classid::of<cv::cuda::GpuMat>);
    expectError(call("MF/cv::cuda::HostMem/empty#[bool]", {&asGpu}), kInterface, kAccessViolation);
    release(kHost, m);
}

TEST_F(CudaKeys, PageLockedReshapeRefusesTheQuotientThatWouldEndTheProcess) {
    HArray m = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]", {}));
    // One row of INT_MIN columns of one channel: divided by a cn of -1 the row width would give
    // 2147483648, which an int cannot hold.
    setField(kHost, "rows", m, 1);
    setField(kHost, "cols", m, INT_MIN);
    HArray cn = i64(-1);
    EXPECT_IN_CHILD(
        refusedWith(call("MF/cv::cuda::HostMem/reshape@[int],[int]#[cv::cuda::HostMem]", {&m, &cn}), kInvalidArgument));
    // The refused call left the object usable. With 6 columns and cn 2 the result is 6 / 2 = 3
    // columns, and the channel bits of flags become (2 - 1) << 3 = 8.
    setField(kHost, "cols", m, 6);
    HostMem ref;
    ref.rows = 1, ref.cols = 6;
    HostMem want = ref.reshape(2);
    HArray two = i64(2);
    HArray r = one(call("MF/cv::cuda::HostMem/reshape@[int],[int]#[cv::cuda::HostMem]", {&m, &two}));
    EXPECT_EQ(field(kHost, "cols", r), want.cols);
    EXPECT_EQ(field(kHost, "flags", r), want.flags);
    release(kHost, r);
    release(kHost, m);
    // A second object is brought to the same state for the check of the whole text, which names
    // the row width and the one row.
    HArray wide = one(call("A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]", {}));
    setField(kHost, "rows", wide, 1);
    setField(kHost, "cols", wide, INT_MIN);
    reasontable::expectExactly(
        {{"MF/cv::cuda::HostMem/reshape@[int],[int]#[cv::cuda::HostMem]",
          {&wide, &cn},
          "InvalidArgument: cn -1 divides the row width of the matrix (input 0), -2147483648 columns of 1 channel over "
          "1 row, by -1, and the quotient of INT_MIN by -1 ends the process; cn must differ from -1 here"}});
    setField(kHost, "cols", wide, 0);
    release(kHost, wide);
}

}  // namespace QX_UNIT
}  // namespace
