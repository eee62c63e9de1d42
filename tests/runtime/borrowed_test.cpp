// Borrowed handles: recorded where they are made, refused when forged or when
// what they depend on is gone, in every parameter category that reads a
// handle.
#include <array>
#include <csignal>
#include <mutex>
#include <utility>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/reasons.hpp"
#include "common/runtimetest.hpp"
#include "kx/ClassArrays.hpp"
#include "kx/Registry.hpp"
#include "kx/VectorWatch.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using testhost::call;
using testhost::HandleFields;
using testhost::readHandle;
using PT = testhost::PassThroughFn;

PT pt(kx::PassThroughFn f) { return reinterpret_cast<PT>(f); }

// The passthroughs below are written the way the generator writes them.
void matCreate(KX_PT_PARAMS) {  // A/cv::Mat@[int],[int],[int]
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<int> r(c, 0), k(c, 1), t(c, 2);
        kx::construct<cv::Mat>(c, r.get(), k.get(), t.get());
    });
}
void matDelete(KX_PT_PARAMS) {  // D/cv::Mat
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::kxCppRelease<cv::Mat>(c.input(0)); });
}
void matSize(KX_PT_PARAMS) {  // DM/?get/cv::Mat/size
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        kx::getMember(c, self.get().size);
    });
}
void matSizeDims(KX_PT_PARAMS) {  // MF/cv::MatSize/dims#[int]
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::MatSize&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().dims()));
    });
}
void matU(KX_PT_PARAMS) {  // DM/?get/cv::Mat/u
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        kx::getMember(c, self.get().u);
    });
}
void uRefcount(KX_PT_PARAMS) {  // DM/?get/cv::UMatData/refcount
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::UMatData&> self(c, 0);
        kx::getMember(c, self.get().refcount);
    });
}
void matRelease(KX_PT_PARAMS) {  // MF/cv::Mat/release#[void]
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().release()));
    });
}
void matAssign(KX_PT_PARAMS) {  // MF/cv::Mat/operator=@[cv::Mat]ConstRef#[cv::Mat]Ref
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        kx::Arg<const cv::Mat&> a1(c, 1);
        return kx::ret(c, KX_CALL(self.get() = a1.get()));
    });
}
void keyPointCreate(KX_PT_PARAMS) {  // A/cv::KeyPoint@[cv::Point_<float>],[float]: the point by value
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Point_<float>> a0(c, 0);
        kx::Arg<float> a1(c, 1);
        kx::construct<cv::KeyPoint>(c, a0.get(), a1.get());
    });
}
void keyPointXY(KX_PT_PARAMS) {  // A/cv::KeyPoint@[float],[float],[float]
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<float> x(c, 0), y(c, 1), size(c, 2);
        kx::construct<cv::KeyPoint>(c, x.get(), y.get(), size.get());
    });
}
void keyPointDelete(KX_PT_PARAMS) {  // D/cv::KeyPoint
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::kxCppRelease<cv::KeyPoint>(c.input(0)); });
}
void keyPointPt(KX_PT_PARAMS) {  // DM/?get/cv::KeyPoint/pt
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::KeyPoint&> self(c, 0);
        kx::getMember(c, self.get().pt);
    });
}
void pointX(KX_PT_PARAMS) {  // DM/?get/cv::Point_<float>/x: the data-member object
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Point_<float>&> self(c, 0);
        kx::getMember(c, self.get().x);
    });
}
void pointDot(KX_PT_PARAMS) {  // MF/cv::Point_<float>/dot@[cv::Point_<float>]ConstRef: method object, reference
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Point_<float>&> self(c, 0);
        kx::Arg<const cv::Point_<float>&> a1(c, 1);
        return kx::ret(c, KX_CALL(self.get().dot(a1.get())));
    });
}
void pointStore(KX_PT_PARAMS) {  // a function that writes through a cv::Point_<float> pointer
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Point_<float>*> a0(c, 0);
        if (a0.get() != nullptr) *a0.get() = cv::Point2f(5, 6);
    });
}
void createCLAHE(KX_PT_PARAMS) {  // F/cv::createCLAHE
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { return kx::ret(c, KX_CALL(cv::createCLAHE(2.5))); });
}
void getBasePtr(KX_PT_PARAMS) {  // MF/static/BasePtr<cv::CLAHE>/getBasePtr
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Ptr<cv::CLAHE>> a0(c, 0);
        return kx::ret(c, KX_CALL(BasePtr<cv::CLAHE>::getBasePtr(a0.get())));
    });
}
void getClipLimit(KX_PT_PARAMS) {  // MF/cv::CLAHE/getClipLimit
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::CLAHE&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().getClipLimit()));
    });
}
void ptrReset(KX_PT_PARAMS) {  // MF/cv::Ptr<cv::CLAHE>/reset
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Ptr<cv::CLAHE>&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().reset()));
    });
}
void ptrEmpty(KX_PT_PARAMS) {  // MF/cv::Ptr<cv::CLAHE>/empty
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Ptr<cv::CLAHE>&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().empty()));
    });
}
void ptrDelete(KX_PT_PARAMS) {  // D/cv::Ptr<cv::CLAHE>
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::kxCppRelease<cv::Ptr<cv::CLAHE>>(c.input(0)); });
}
void matcherCreate(KX_PT_PARAMS) {  // A/cv::BFMatcher
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::construct<cv::BFMatcher>(c); });
}
void matcherDelete(KX_PT_PARAMS) {  // D/cv::BFMatcher
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::kxCppRelease<cv::BFMatcher>(c.input(0)); });
}
void matcherAdd(KX_PT_PARAMS) {  // MF/cv::DescriptorMatcher/add of one matrix
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::DescriptorMatcher&> self(c, 0);
        kx::Arg<const cv::Mat&> a1(c, 1);
        return kx::ret(c, KX_CALL(self.get().add(std::vector<cv::Mat>{a1.get()})));
    });
}
void trainDescriptors(KX_PT_PARAMS) {  // MF/cv::DescriptorMatcher/getTrainDescriptors: a lent vector
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::DescriptorMatcher&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().getTrainDescriptors()));
    });
}
void trainDescriptorsReadOnly(KX_PT_PARAMS) {  // the same vector lent for reading only
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::DescriptorMatcher&> self(c, 0);
        c.push(kx::kxCppLendVector(self.get().getTrainDescriptors(), kx::Lend::ReadOnly));
    });
}
// Matrices lent as an object's vector member is, whose storage the test moves
// behind the records' back.
std::vector<cv::Mat> gLent;
void lendVector(KX_PT_PARAMS) {  // a vector returned by reference, by a call that read no object
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { c.push(kx::kxCppLendVector(gLent)); });
}
// A lender's check that asks for the records' lock, which its caller holds.
bool checkTakingTheLock(const kx::RecordsLocked&, std::uint64_t, std::size_t) {
    std::lock_guard<kx::RecordsMutex> lock(kx::registryMutex());
    return true;
}
void lendVectorCheckedBadly(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { c.push(kx::kxCppLendVector(gLent, kx::Lend::Writable, &checkTakingTheLock)); });
}
using KeyPoints = kx::ClassArray<cv::KeyPoint>;
using Mats = kx::ClassArray<cv::Mat>;

// An object that lends more vectors of its own than a few.
struct ManyVectors {
    std::vector<cv::Mat> v[12];
};
// An object that holds matrices in an array member, lent in place as a
// buffer, and one that keeps such an object through a pointer, which its
// method replaces.
struct Plates {
    Plates() {
        for (cv::Mat& p : m) p.create(2, 3, CV_8UC1);
    }
    cv::Mat m[3];
};
struct Rack {
    Rack() : plates(new Plates) {}
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;
    ~Rack() { delete plates; }
    Plates* plates;
};
}  // namespace QX_UNIT
}  // namespace
template <>
struct kx::ClassInfo<QX_UNIT::ManyVectors> {
    static constexpr std::uint32_t id = 4000000000u;
    static constexpr const char* name = "ManyVectors";
    using Derived = Types<>;
};
template <>
struct kx::ClassInfo<QX_UNIT::Plates> {
    static constexpr std::uint32_t id = 4000000010u;
    static constexpr const char* name = "Plates";
    using Derived = Types<>;
};
template <>
struct kx::ClassInfo<QX_UNIT::Rack> {
    static constexpr std::uint32_t id = 4000000020u;
    static constexpr const char* name = "Rack";
    using Derived = Types<>;
};
template <>
struct kx::InternalPointers<QX_UNIT::Rack> {
    static constexpr bool watched = true;
    static std::array<const void*, 2> of(const QX_UNIT::Rack& r) noexcept { return {r.plates, nullptr}; }
};
namespace {
namespace QX_UNIT {
void manyCreate(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::construct<ManyVectors>(c); });
}
void manyDelete(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::kxCppRelease<ManyVectors>(c.input(0)); });
}
void manyLend(KX_PT_PARAMS) {  // vector k of the object, by reference
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<ManyVectors&> self(c, 0);
        kx::Arg<int> k(c, 1);
        c.push(kx::kxCppLendVector(self.get().v[k.get()]));
    });
}
void manyGrow(KX_PT_PARAMS) {  // a method that moves every vector's storage
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<ManyVectors&> self(c, 0);
        return kx::ret(c, KX_CALL([&] {
            for (std::vector<cv::Mat>& v : self.get().v) v.resize(v.capacity() + 64);
        }()));
    });
}

void rackCreate(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::construct<Rack>(c); });
}
void rackDelete(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { kx::kxCppRelease<Rack>(c.input(0)); });
}
void rackPlates(KX_PT_PARAMS) {  // the pointer member
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<Rack&> self(c, 0);
        kx::getMember(c, self.get().plates);
    });
}
void rackReplace(KX_PT_PARAMS) {  // a method that frees its plates for new ones
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<Rack&> self(c, 0);
        return kx::ret(c, KX_CALL([&] {
            delete std::exchange(self.get().plates, new Plates);
        }()));
    });
}
void platesMats(KX_PT_PARAMS) {  // the array member
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<Plates&> self(c, 0);
        kx::getMember(c, self.get().m);
    });
}

class Borrowed : public RuntimeTest {
protected:
    static HArray one(const testhost::CallResult& r, int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(r.ok()) << r.errorId << ": " << r.errorMessage;
        return r.outputs.empty() ? HArray() : r.outputs[0];
    }
    static void ok(const testhost::CallResult& r, int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
    }
    // The refusal of a handle or container that names nothing live, with
    // its reason, which names the input at `position`.
    static void unknown(const testhost::CallResult& r, int position = 0, int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(r.errorCalls, 1);
        EXPECT_EQ(r.outputCalls, 0);
        EXPECT_EQ(r.errorId, kInterface);
        const std::string named = std::string(kUnknownHandle) + ": input " + std::to_string(position) + " ";
        EXPECT_EQ(r.errorMessage.compare(0, named.size(), named), 0) << r.errorMessage;
    }
    // Exactly this refusal.
    static void refused(const testhost::CallResult& r, const std::string& message, int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(r.errorCalls, 1);
        EXPECT_EQ(r.outputCalls, 0);
        EXPECT_EQ(r.errorId, kInterface);
        EXPECT_EQ(r.errorMessage, message);
    }
    static HArray mat(int rows, int cols) {
        HArray r = HArray::scalar<long long>(rows), k = HArray::scalar<long long>(cols),
               t = HArray::scalar<long long>(CV_8UC1);
        return one(call(pt(matCreate), {&r, &k, &t}));
    }
    static HArray keyPoint(float x, float y) {
        HArray hx = HArray::scalar<double>(x), hy = HArray::scalar<double>(y), size = HArray::scalar<double>(3);
        return one(call(pt(keyPointXY), {&hx, &hy, &size}));
    }
    // A handle of `handle`'s class at an address the library never handed out.
    static HArray forged(const HArray& handle, std::uint64_t address) {
        HandleFields f = readHandle(handle);
        f.address = address;
        f.sharedPtrAddress = 0;
        return testhost::makeHandle(f);
    }
    static HArray index(long long i) { return HArray::scalar<long long>(i); }
};

// Every category that reads a handle: the data-member object, the method
// object, a reference, a value and a pointer parameter. A member handle kept
// past its owner's release and a forged address are refused in each, before
// the object is touched (the forged address is not mapped).
TEST_F(Borrowed, MemberHandlesAreRefusedAfterTheirOwnerInEveryCategory) {
    HArray kp = keyPoint(3, 4), other = keyPoint(1, 1);
    HArray pt0 = one(call(pt(keyPointPt), {&kp}));
    HArray pt1 = one(call(pt(keyPointPt), {&other}));
    EXPECT_EQ(readHandle(pt0).sharedPtrAddress, 0u);
    EXPECT_EQ(one(call(pt(pointX), {&pt0})).scalarValue<double>(), 3.0);
    EXPECT_EQ(one(call(pt(pointDot), {&pt0, &pt1})).scalarValue<double>(), 7.0);
    HArray size = HArray::scalar<double>(1);
    HArray copy = one(call(pt(keyPointCreate), {&pt0, &size}));
    ok(call(pt(pointStore), {&pt1}));
    EXPECT_EQ(one(call(pt(pointX), {&pt1})).scalarValue<double>(), 5.0);

    ok(call(pt(keyPointDelete), {&kp}));
    HArray forgedPt = forged(pt0, 0x10);  // the first page is never mapped
    for (const HArray* stale : {&pt0, &forgedPt})
        refused(call(pt(pointDot), {&pt1, stale}),
                reasons::text("UnknownHandle: input 1 (cv::Point_<float>) names address %s, where no object of class "
                              "identifier %u that this library handed out lives",
                              reasons::hex(readHandle(*stale).address).c_str(), classid::of<cv::Point_<float>>));
    for (const HArray* stale : {&pt0, &forgedPt}) {
        unknown(call(pt(pointX), {stale}));
        unknown(call(pt(pointDot), {stale, &pt1}));
        unknown(call(pt(pointDot), {&pt1, stale}), 1);
        unknown(call(pt(keyPointCreate), {stale, &size}));
        unknown(call(pt(pointStore), {stale}));
    }
    // The other owner's member is still good; address 0 keeps its meaning.
    EXPECT_EQ(one(call(pt(pointX), {&pt1})).scalarValue<double>(), 5.0);
    const HArray null = forged(pt0, 0);
    ok(call(pt(pointStore), {&null}));
    refused(call(pt(pointX), {&null}), "NullObject: input 0 (cv::Point_<float>) is a handle of address 0");
    ok(call(pt(keyPointDelete), {&other}));
    ok(call(pt(keyPointDelete), {&copy}));
    unknown(call(pt(pointX), {&pt1}));
}

// A borrowed handle names its record's class: the same address under another
// class identifier that the parameter accepts is not admitted.
TEST_F(Borrowed, ClassAndConstnessMustBeTheRecords) {
    HArray m = mat(2, 3);
    HArray size = one(call(pt(matSize), {&m}));
    EXPECT_EQ(one(call(pt(matSizeDims), {&size})).scalarValue<long long>(), 2);
    HandleFields f = readHandle(m);
    f.sharedPtrAddress = 0;  // the matrix itself, without its holder: its holder is live
    HArray bare = testhost::makeHandle(f);
    EXPECT_TRUE(call(pt(matSize), {&bare}).ok());
    f.classID = classid::of<cv::Mat_<float>>;  // accepted where a cv::Mat is expected
    HArray asTyped = testhost::makeHandle(f);
    unknown(call(pt(matSize), {&asTyped}));
    ok(call(pt(matDelete), {&m}));
    unknown(call(pt(matSizeDims), {&size}));
    unknown(call(pt(matSize), {&bare}));
}

// One record per (address, class, owner): reading the same member again and
// again leaves one record. A thousand whole calls, and a million reads the
// way a call records them (admit the matrix, record its member).
TEST_F(Borrowed, RecordsDoNotGrowWithReads) {
    HArray m = mat(4, 5);
    const std::size_t before = kx::liveBorrowedCount();
    for (int i = 0; i < 1000; ++i) {
        testhost::CallResult r = call(pt(matSize), {&m});
        if (!r.ok()) FAIL() << r.errorMessage;
    }
    EXPECT_EQ(kx::liveBorrowedCount(), before + 1);
    const quilix::data::Array handle = wrap(m);
    const kx::HandleFields fields = kx::readHandle(handle);  // the host's field reads are not what is measured
    cv::Mat& self = *kx::kxCppGetPointer<cv::Mat>(handle);
    for (int i = 0; i < 1000000; ++i) {
        kx::detail::beginCall();
        kx::detail::admitObject(fields, handle, true, nullptr, kx::classNameOf<cv::Mat>(), sizeof(cv::Mat));
        kx::detail::recordBorrowed(&self.size, classid::of<cv::MatSize>, false, sizeof(cv::MatSize));
        kx::detail::endCall();
    }
    EXPECT_EQ(kx::liveBorrowedCount(), before + 1);
    ok(call(pt(matDelete), {&m}));
    EXPECT_EQ(kx::liveBorrowedCount(), before);
}

// A getBasePtr handle depends on the shared pointer it was taken from: it
// goes when that pointer is reset or released, and survives what does not
// change the pointer.
TEST_F(Borrowed, SharedPointerObjectGoesWithResetAndRelease) {
    for (bool reset : {true, false}) {
        HArray p = one(call(pt(createCLAHE), {}));
        HArray object = one(call(pt(getBasePtr), {&p}));
        EXPECT_EQ(one(call(pt(ptrEmpty), {&p})).scalarValue<long long>(), 0);
        EXPECT_EQ(one(call(pt(getClipLimit), {&object})).scalarValue<double>(), 2.5);
        if (reset) {
            ok(call(pt(ptrReset), {&p}));
            unknown(call(pt(getClipLimit), {&object}));
        }
        ok(call(pt(ptrDelete), {&p}));
        unknown(call(pt(getClipLimit), {&object}));
    }
}

// A matrix's storage record goes when the matrix lets it go (release,
// assignment) and with the matrix itself.
TEST_F(Borrowed, MatrixStorageRecordGoesWithRelease) {
    HArray m = mat(2, 2), n = mat(3, 3);
    HArray u = one(call(pt(matU), {&m}));
    EXPECT_EQ(one(call(pt(uRefcount), {&u})).scalarValue<long long>(), 1);
    ok(call(pt(matRelease), {&m}));
    unknown(call(pt(uRefcount), {&u}));
    HArray un = one(call(pt(matU), {&n}));
    ok(call(pt(matAssign), {&n, &m}));
    unknown(call(pt(uRefcount), {&un}));
    ok(call(pt(matDelete), {&m}));
    ok(call(pt(matDelete), {&n}));
}

// Elements of a host-side array: a handle of an element that moved or was
// removed is refused; so is every element handle after "delete".
TEST_F(Borrowed, HostSideArrayElementsFollowTheirArray) {
    HArray two = HArray::numeric<long long>({2}, {1, 1});
    HArray v = one(call(pt(KeyPoints::createBySize), {&two}));
    HArray i0 = index(0), i1 = index(1);
    HArray e0 = one(call(pt(KeyPoints::getElem), {&v, &i0}));
    HArray e1 = one(call(pt(KeyPoints::getElem), {&v, &i1}));
    HArray p0 = one(call(pt(keyPointPt), {&e0}));
    ok(call(pt(pointX), {&p0}));
    HArray last = one(call(pt(KeyPoints::removeLast), {&v}));  // an owning copy
    unknown(call(pt(keyPointPt), {&e1}));
    ok(call(pt(keyPointPt), {&last}));
    ok(call(pt(keyPointDelete), {&last}));
    ok(call(pt(keyPointPt), {&e0}));
    for (int i = 0; i < 64; ++i) ok(call(pt(KeyPoints::append), {&v}));  // the storage moves
    unknown(call(pt(keyPointPt), {&e0}));
    unknown(call(pt(pointX), {&p0}));
    HArray again = one(call(pt(KeyPoints::getElem), {&v, &i0}));
    ok(call(pt(keyPointPt), {&again}));
    ok(call(pt(KeyPoints::deleteArray), {&v}));
    unknown(call(pt(keyPointPt), {&again}));
}

// A lent container depends on the owner of the storage it aliases.
TEST_F(Borrowed, LentContainersGoWithTheirOwner) {
    HArray matcher = one(call(pt(matcherCreate), {})), other = one(call(pt(matcherCreate), {}));
    HArray m = mat(2, 8);
    ok(call(pt(matcherAdd), {&matcher, &m}));
    ok(call(pt(matcherAdd), {&other, &m}));
    HArray train = one(call(pt(trainDescriptors), {&matcher}));
    HArray otherTrain = one(call(pt(trainDescriptors), {&other}));
    HArray i0 = index(0);
    HArray first = one(call(pt(Mats::getElem), {&train, &i0}));
    HArray size = one(call(pt(matSize), {&first}));
    EXPECT_EQ(one(call(pt(matSizeDims), {&size})).scalarValue<long long>(), 2);
    ok(call(pt(matcherDelete), {&matcher}));
    unknown(call(pt(Mats::getElem), {&train, &i0}));
    unknown(call(pt(matSize), {&first}));
    unknown(call(pt(matSizeDims), {&size}));
    // Another owner's lent storage stays.
    HArray otherFirst = one(call(pt(Mats::getElem), {&otherTrain, &i0}));
    ok(call(pt(matSize), {&otherFirst}));
    ok(call(pt(matcherDelete), {&other}));
    unknown(call(pt(Mats::getElem), {&otherTrain, &i0}));
    ok(call(pt(matDelete), {&m}));
}

// Every vector an object lent and keeps inside itself is watched through a
// call on the object, however many there are: a method that moves them all
// drops what was taken from each one's old elements (the sizes of a matrix
// there, which nothing else checks), and each is served where its elements
// are now.
TEST_F(Borrowed, EveryVectorAnObjectLentIsWatchedThroughItsMethods) {
    HArray many = one(call(pt(manyCreate), {}));
    ManyVectors& object = *reinterpret_cast<ManyVectors*>(readHandle(many).address);
    std::vector<HArray> lent, sizes;
    HArray i0 = index(0);
    for (int k = 0; k < 12; ++k) {
        object.v[k].assign(1, cv::Mat(2, 3, CV_8UC1));
        HArray which = HArray::scalar<long long>(k);
        lent.push_back(one(call(pt(manyLend), {&many, &which})));
        HArray first = one(call(pt(Mats::getElem), {&lent.back(), &i0}));
        sizes.push_back(one(call(pt(matSize), {&first})));
    }
    ok(call(pt(manyGrow), {&many}));
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        unknown(call(pt(matSizeDims), {&sizes[static_cast<std::size_t>(k)]}));
        HArray now = one(call(pt(Mats::getElem), {&lent[static_cast<std::size_t>(k)], &i0}));
        EXPECT_EQ(readHandle(now).address, reinterpret_cast<std::uint64_t>(object.v[k].data()));
        HArray size = one(call(pt(matSize), {&now}));
        EXPECT_EQ(one(call(pt(matSizeDims), {&size})).scalarValue<long long>(), 2);
    }
    ok(call(pt(manyDelete), {&many}));
}

// Elements taken from a buffer a borrowed object lent in place go with that
// object: its record goes when the pointer it was reached through changes,
// the buffer with it, and each element taken from the buffer and what was
// taken from those, which lie in the freed object; the new object's are
// served.
TEST_F(Borrowed, ElementsOfABufferAnObjectLentGoWithTheObject) {
    HArray rack = one(call(pt(rackCreate), {}));
    HArray plates = one(call(pt(rackPlates), {&rack}));
    HArray mats = one(call(pt(platesMats), {&plates}));
    HArray i1 = index(1);
    HArray second = one(call(pt(Mats::getElem), {&mats, &i1}));
    HArray size = one(call(pt(matSize), {&second}));
    EXPECT_EQ(one(call(pt(matSizeDims), {&size})).scalarValue<long long>(), 2);
    ok(call(pt(rackReplace), {&rack}));
    unknown(call(pt(platesMats), {&plates}));
    unknown(call(pt(Mats::getElem), {&mats, &i1}));
    unknown(call(pt(matSize), {&second}));
    unknown(call(pt(matSizeDims), {&size}));
    HArray now = one(call(pt(rackPlates), {&rack}));
    HArray nowMats = one(call(pt(platesMats), {&now}));
    HArray nowSecond = one(call(pt(Mats::getElem), {&nowMats, &i1}));
    EXPECT_EQ(readHandle(nowSecond).address,
              reinterpret_cast<std::uint64_t>(&reinterpret_cast<Rack*>(readHandle(rack).address)->plates->m[1]));
    HArray nowSize = one(call(pt(matSize), {&nowSecond}));
    EXPECT_EQ(one(call(pt(matSizeDims), {&nowSize})).scalarValue<long long>(), 2);
    ok(call(pt(rackDelete), {&rack}));
    unknown(call(pt(Mats::getElem), {&nowMats, &i1}));
}

// The storage that holds an element is one ordered search of its element
// type's records, and stays true as the storage changes: a host-side
// array's vector that grows and moves, is cut and deleted, a buffer, storage
// a library object lends that moves behind the records (found anew at the
// next use of its container, to either side of where it was) and is lent
// again, and storage of another element type at nearby addresses.
TEST_F(Borrowed, TheStorageThatHoldsAnElementIsFoundThroughEachChange) {
    auto held = [](const HArray& element) {
        return kx::kxCppRecordedElementsFrom(reinterpret_cast<const cv::KeyPoint*>(readHandle(element).address));
    };
    auto heldMat = [](const HArray& element) {
        return kx::kxCppRecordedElementsFrom(reinterpret_cast<const cv::Mat*>(readHandle(element).address));
    };
    HArray three = HArray::numeric<long long>({3}, {1, 1});
    HArray v = one(call(pt(KeyPoints::createBySize), {&three}));
    HArray mats = one(call(pt(Mats::createBySize), {&three}));
    std::vector<HArray> elements;
    for (long long i = 0; i < 3; ++i) {
        HArray at = index(i);
        elements.push_back(one(call(pt(KeyPoints::getElem), {&v, &at})));
        EXPECT_EQ(held(elements.back()), static_cast<std::size_t>(3 - i));
        EXPECT_EQ(heldMat(elements.back()), 0u);  // no storage of matrices holds it
    }
    const std::uint64_t base = readHandle(elements[0]).address;
    EXPECT_EQ(kx::kxCppRecordedElementsFrom(reinterpret_cast<const cv::KeyPoint*>(base + 4)), 0u);  // inside an element
    EXPECT_EQ(kx::kxCppRecordedElementsFrom(reinterpret_cast<const cv::KeyPoint*>(base) + 3), 0u);  // past the last
    // Grown and moved: the old elements are held by nothing, the new ones where they are.
    for (int i = 0; i < 61; ++i) ok(call(pt(KeyPoints::append), {&v}));
    for (const HArray& e : elements) EXPECT_EQ(held(e), 0u);
    HArray i0 = index(0), i63 = index(63);
    HArray moved = one(call(pt(KeyPoints::getElem), {&v, &i0}));
    EXPECT_EQ(held(moved), 64u);
    EXPECT_EQ(held(one(call(pt(KeyPoints::getElem), {&v, &i63}))), 1u);
    // Cut: the elements left, and the one removed held by nothing.
    HArray last = one(call(pt(KeyPoints::removeLast), {&v}));
    ok(call(pt(keyPointDelete), {&last}));
    EXPECT_EQ(held(moved), 63u);
    EXPECT_EQ(kx::kxCppRecordedElementsFrom(reinterpret_cast<const cv::KeyPoint*>(readHandle(moved).address) + 63), 0u);
    // A buffer of six.
    HArray shape = HArray::numeric<long long>({2, 3}, {1, 2});
    HArray buffer = one(call(pt(KeyPoints::createBySize), {&shape}));
    HArray i4 = index(4);
    EXPECT_EQ(held(one(call(pt(KeyPoints::getElem), {&buffer, &i4}))), 2u);
    // Storage a matcher lends: found, moved by the matcher behind the records
    // and found where it is at the next use of its container, lent again.
    HArray matcher = one(call(pt(matcherCreate), {}));
    HArray m = mat(2, 8);
    ok(call(pt(matcherAdd), {&matcher, &m}));
    HArray train = one(call(pt(trainDescriptors), {&matcher}));
    EXPECT_EQ(heldMat(one(call(pt(Mats::getElem), {&train, &i0}))), 1u);
    for (int i = 0; i < 40; ++i) ok(call(pt(matcherAdd), {&matcher, &m}));
    EXPECT_EQ(heldMat(one(call(pt(Mats::getElem), {&train, &i0}))), 41u);
    HArray again = one(call(pt(trainDescriptors), {&matcher}));
    HArray i40 = index(40);
    EXPECT_EQ(heldMat(one(call(pt(Mats::getElem), {&again, &i40}))), 1u);
    HArray lent = one(call(pt(Mats::getElem), {&again, &i0}));
    ok(call(pt(matcherDelete), {&matcher}));
    EXPECT_EQ(heldMat(lent), 0u);
    // Lent storage moved behind the records to either side of where it was:
    // found where it is at the next use of its container.
    std::vector<cv::Mat> low(5), high(7);
    if (low.data() > high.data()) std::swap(low, high);
    const std::size_t lows = low.size(), highs = high.size();
    gLent.swap(high);
    HArray lentVector = one(call(pt(lendVector), {}));
    EXPECT_EQ(heldMat(one(call(pt(Mats::getElem), {&lentVector, &i0}))), highs);
    gLent.swap(low);  // now `low` holds the former storage
    EXPECT_EQ(heldMat(one(call(pt(Mats::getElem), {&lentVector, &i0}))), lows);
    gLent.swap(low);
    EXPECT_EQ(heldMat(one(call(pt(Mats::getElem), {&lentVector, &i0}))), highs);
    for (const std::vector<cv::Mat>* storage : {&gLent, &low}) {  // what a call that read no object made lives on
        kx::detail::beginCall();
        kx::detail::invalidateRange(storage->data(), storage->size() * sizeof(cv::Mat));
        kx::detail::endCall();
    }
    kx::detail::forgetContainer(&gLent, kx::Storage::Vector, kx::ContainerId<cv::Mat>::value);
    gLent.clear();
    // Deleted.
    ok(call(pt(KeyPoints::deleteArray), {&v}));
    EXPECT_EQ(held(moved), 0u);
    ok(call(pt(KeyPoints::deleteArray), {&buffer}));
    ok(call(pt(Mats::deleteArray), {&mats}));
    ok(call(pt(matDelete), {&m}));
}

// The records taken from an object are found by that object, as they are
// now: a record made again through another object follows it; an
// invalidation drops what lies outside its object and what was taken from
// that, a range what lies in it and what was taken from it, an owner what
// depends on it, each nothing else; the running call's own records stay.
// Whether a handle of a point at `at` is admitted by what the records hold.
bool pointAdmitted(const void* at) {
    const std::uint32_t id = classid::of<cv::Point_<float>>;
    const HArray h = testhost::makeHandle({reinterpret_cast<std::uint64_t>(at), id, 0, id + 1});
    const quilix::data::Array handle = wrap(h);
    kx::detail::beginCall();
    bool in = true;
    try {
        (void)kx::detail::admitObject(kx::readHandle(handle), handle, true, nullptr, "cv::Point_<float>", sizeof(cv::Point2f));
    } catch (const kx::kxCppInterfaceException&) {
        in = false;
    }
    kx::detail::endCall();
    return in;
}

TEST_F(Borrowed, InvalidationsDropWhatTheySelectAndNothingElse) {
    struct Pair {
        cv::Point2f first, second;
    };
    static cv::KeyPoint a, b;  // what records are taken from
    static Pair p, q;          // what they lie at
    const RecordsGoWith ga(a), gb(b), gp(p), gq(q);
    const std::uint32_t id = classid::of<cv::Point_<float>>;
    auto record = [&](const void* at, const void* via, std::uint64_t owner) {
        kx::detail::beginCall();
        kx::detail::noteOwner(kx::detail::disguise(owner), kx::detail::disguise(reinterpret_cast<std::uint64_t>(via)), kx::detail::ViaKind::Object);
        kx::detail::recordBorrowed(at, id, false, sizeof(cv::Point2f));
        kx::detail::endCall();
    };
    auto outside = [](const void* object, std::size_t bytes) {
        kx::detail::beginCall();
        kx::detail::invalidateOutside(object, bytes);
        kx::detail::endCall();
    };
    const std::size_t before = kx::liveBorrowedCount();
    // Made through a, then again through b: it follows b.
    record(&p.first, &a, 0x1000);
    record(&p.first, &b, 0x1000);
    EXPECT_EQ(kx::liveBorrowedCount(), before + 1);
    outside(&a, sizeof a);
    EXPECT_TRUE(pointAdmitted(&p.first));
    outside(&b, sizeof b);
    EXPECT_FALSE(pointAdmitted(&p.first));
    // What is taken from a dropped record goes with it; another object's stays.
    record(&p.first, &a, 0x1000);
    record(&q.first, &p.first, 0x1000);
    record(&q.second, &b, 0x1000);
    outside(&a, sizeof a);
    EXPECT_FALSE(pointAdmitted(&p.first));
    EXPECT_FALSE(pointAdmitted(&q.first));
    EXPECT_TRUE(pointAdmitted(&q.second));
    // A range drops what lies in it and what was taken from it.
    record(&p.first, &a, 0x1000);
    record(&p.second, &b, 0x1000);
    record(&q.first, &p.second, 0x1000);
    kx::detail::beginCall();
    kx::detail::invalidateRange(&p.second, sizeof p.second);
    kx::detail::endCall();
    EXPECT_TRUE(pointAdmitted(&p.first));
    EXPECT_FALSE(pointAdmitted(&p.second));
    EXPECT_FALSE(pointAdmitted(&q.first));
    EXPECT_TRUE(pointAdmitted(&q.second));
    // An owner drops what depends on it.
    record(&p.second, &b, 0x2000);
    {
        const std::lock_guard<kx::RecordsMutex> lock(kx::registryMutex());
        kx::detail::dropOwnerLocked(kx::detail::disguise(0x1000));
    }
    EXPECT_FALSE(pointAdmitted(&p.first));
    EXPECT_FALSE(pointAdmitted(&q.second));
    EXPECT_TRUE(pointAdmitted(&p.second));
    // The running call keeps what it made itself.
    kx::detail::beginCall();
    kx::detail::noteOwner(kx::detail::disguise(0x2000), kx::detail::disguise(reinterpret_cast<std::uint64_t>(&a)), kx::detail::ViaKind::Object);
    kx::detail::recordBorrowed(&q.first, id, false, sizeof(cv::Point2f));
    kx::detail::invalidateOutside(&a, sizeof a);
    kx::detail::endCall();
    EXPECT_TRUE(pointAdmitted(&q.first));
    {
        const std::lock_guard<kx::RecordsMutex> lock(kx::registryMutex());
        kx::detail::dropOwnerLocked(kx::detail::disguise(0x2000));
    }
    EXPECT_EQ(kx::liveBorrowedCount(), before);
}

// What a vector gives up when a call changes it is decided in one place,
// whichever watch sees the change: all its old storage where its elements
// moved, the part past its new end where it shrank in place, nothing where it
// grew in place or stayed; the records of what lay there go, and only those.
TEST_F(Borrowed, AVectorGivesUpWhatItMovedFromOrCut) {
    const std::uint32_t id = classid::of<cv::Point_<float>>;
    static cv::KeyPoint source;  // what the records are taken from
    const RecordsGoWith gone(source);
    using Points = std::vector<cv::Point2f>;
    struct Case {
        const char* what;
        void (*change)(Points&);
        std::size_t givenUpFrom, givenUpTo;  // elements of the old storage given up (a move gives up all 4 it held)
    };
    const Case cases[] = {
        {"unchanged", [](Points&) {}, 0, 0},
        {"grown in place", [](Points& v) { v.push_back({}); }, 0, 0},
        {"shrunk in place", [](Points& v) { v.resize(1); }, 1, 4},
        {"emptied in place", [](Points& v) { v.clear(); }, 0, 4},
        {"moved by growth", [](Points& v) { v.reserve(64); }, 0, 4},
        {"moved by a shrink", [](Points& v) {
             v.resize(2);
             v.shrink_to_fit();
         }, 0, 4},
    };
    const std::size_t before = kx::liveBorrowedCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Points v;
        v.reserve(8);
        v.resize(4);
        const cv::Point2f* data = v.data();
        const std::size_t bytes = v.size() * sizeof(cv::Point2f);
        kx::detail::beginCall();
        kx::detail::noteOwner(kx::detail::disguise(0x3000), kx::detail::disguise(reinterpret_cast<std::uint64_t>(&source)),
                              kx::detail::ViaKind::Object);
        for (const cv::Point2f& e : v) kx::detail::recordBorrowed(&e, id, false, sizeof e);
        kx::detail::endCall();
        {
            kx::detail::beginCall();
            const kx::detail::VectorWatch<cv::Point2f> watch(&v);
            c.change(v);
            watch.check();
            kx::detail::endCall();
        }
        const kx::detail::Span given =
            kx::detail::storageGivenUp(data, bytes, v.data(), v.size() * sizeof(cv::Point2f));
        const auto at = reinterpret_cast<std::uint64_t>(data);
        EXPECT_EQ(given.first, c.givenUpTo > c.givenUpFrom ? at + c.givenUpFrom * sizeof(cv::Point2f) : 0);
        EXPECT_EQ(given.last, c.givenUpTo > c.givenUpFrom ? at + c.givenUpTo * sizeof(cv::Point2f) : 0);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(pointAdmitted(data + i), i < c.givenUpFrom || i >= c.givenUpTo) << "element " << i;
        {
            const std::lock_guard<kx::RecordsMutex> lock(kx::registryMutex());
            kx::detail::dropOwnerLocked(kx::detail::disguise(0x3000));
        }
    }
    EXPECT_EQ(kx::liveBorrowedCount(), before);
}

// An element of storage lent for reading only is a const record: its handle
// cannot be made writable by editing its holder identifier.
// A check that runs under the records' lock and asks for it again would wait
// on itself for ever: the process ends at once, saying why, and the test
// that reaches such a check fails instead of hanging.
TEST_F(Borrowed, ACheckUnderTheLockThatTakesItEndsTheProcess) {
    gLent.assign(2, cv::Mat());
    EXPECT_EXIT(
        {
            HArray lent = one(call(pt(lendVectorCheckedBadly), {}));
            const HArray i0 = testhost::HArray::scalar<long long>(0);
            (void)call(pt(Mats::getElem), {&lent, &i0});
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "the records' lock was asked for by the thread that holds it");
    gLent.clear();
}
// The same for a try of the lock (what std::lock and std::scoped_lock of
// several mutexes do): it neither fails quietly nor waits.
TEST_F(Borrowed, ATryOfTheLockByTheThreadThatHoldsItEndsTheProcess) {
    EXPECT_EXIT(
        {
            const std::lock_guard<kx::RecordsMutex> lock(kx::registryMutex());
            (void)kx::registryMutex().try_lock();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "the records' lock was asked for by the thread that holds it");
}

TEST_F(Borrowed, ConstElementsStayConst) {
    HArray matcher = one(call(pt(matcherCreate), {}));
    HArray m = mat(2, 8);
    ok(call(pt(matcherAdd), {&matcher, &m}));
    HArray fixed = one(call(pt(trainDescriptorsReadOnly), {&matcher}));
    HArray i0 = index(0);
    HArray first = one(call(pt(Mats::getElem), {&fixed, &i0}));
    EXPECT_EQ(readHandle(first).sharedPtrClassID, classid::of<cv::Mat> + 2);
    ok(call(pt(matSize), {&first}));
    HandleFields f = readHandle(first);
    f.sharedPtrClassID = classid::of<cv::Mat> + 1;
    HArray writable = testhost::makeHandle(f);
    refused(call(pt(matSize), {&writable}),
            reasons::text("UnknownHandle: input 0 (cv::Mat) carries holder class identifier %u at address %s, where "
                          "this library lent a const object, whose handles carry %u",
                          classid::of<cv::Mat> + 1, reasons::hex(f.address).c_str(), classid::of<cv::Mat> + 2));
    ok(call(pt(matcherDelete), {&matcher}));
    unknown(call(pt(matSize), {&first}));
    ok(call(pt(matDelete), {&m}));
}

}  // namespace QX_UNIT
}  // namespace
