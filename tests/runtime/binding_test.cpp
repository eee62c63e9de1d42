// The interface of generated passthroughs, proven with hand-written ones over
// real OpenCV classes, the way the generator writes them.
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/reasons.hpp"
#include "common/runtimetest.hpp"
#include "kx/Fundamental.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using testhost::call;
using testhost::readHandle;
using PT = testhost::PassThroughFn;

// The cast checks nothing, so both function types must describe the same call signature. The
// static functions of kx::FundamentalArray are cast the same way, inline, further down.
PT pt(kx::PassThroughFn f) { return reinterpret_cast<PT>(f); }

// F/cv::createCLAHE@[double],[cv::Size_<int>]#[cv::Ptr<cv::CLAHE>]
void createCLAHE(KX_PT_PARAMS) {
    // The body is a lambda without captures: all it knows of the call comes through c, and every
    // result or refusal goes back through c as well.
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        // The two numbers are the fewest and the most inputs accepted. Outside that range the body
        // returns at once with nothing converted or called; the locate test shows such a call
        // ending with neither an output nor an error.
        if (!kx::counts(c, 0, 2)) return;
        // Each accepted count has a C++ call of its own, so omitted arguments take the defaults
        // declared in OpenCV. An Arg is built only after the count shows that its input exists,
        // which is why the conversions stand between the returns.
        if (c.count() == 0) return kx::ret(c, KX_CALL(cv::createCLAHE()));
        kx::Arg<double> a0(c, 0);
        if (c.count() == 1) return kx::ret(c, KX_CALL(cv::createCLAHE(a0.get())));
        kx::Arg<cv::Size_<int>> a1(c, 1);
        return kx::ret(c, KX_CALL(cv::createCLAHE(a0.get(), a1.get())));
    });
}
// MF/static/BasePtr<cv::CLAHE>/getBasePtr@[cv::Ptr<cv::CLAHE>]#[cv::CLAHE]Ptr
void getBasePtr(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 1)) return;
        kx::Arg<cv::Ptr<cv::CLAHE>> a0(c, 0);
        // The result is a raw pointer into the object the shared pointer holds, so ret hands out a
        // borrowed handle: it has an address but no holder, and it keeps nothing alive.
        return kx::ret(c, KX_CALL(BasePtr<cv::CLAHE>::getBasePtr(a0.get())));
    });
}
// MF/cv::CLAHE/setClipLimit@[double]#[void], MF/cv::CLAHE/getClipLimit#[double]
void setClipLimit(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        // The object is input 0 and the new limit input 1, so a method with one parameter needs
        // exactly two inputs. The method returns void, so a successful call outputs nothing.
        if (!kx::counts(c, 2, 2)) return;
        kx::Arg<cv::CLAHE&> self(c, 0);
        kx::Arg<double> a1(c, 1);
        return kx::ret(c, KX_CALL(self.get().setClipLimit(a1.get())));
    });
}
void getClipLimit(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 1)) return;
        kx::Arg<cv::CLAHE&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().getClipLimit()));
    });
}
// The shared pointer's own passthroughs.
void ptrDefault(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 0, 0)) return;
        kx::construct<cv::Ptr<cv::CLAHE>>(c);
    });
}
void ptrCopy(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 1)) return;
        kx::Arg<const cv::Ptr<cv::CLAHE>&> a0(c, 0);
        // Builds a second shared pointer from the first, in a holder of its own. Both refer to one
        // CLAHE, yet resetting or deleting one leaves the other as it was.
        kx::construct<cv::Ptr<cv::CLAHE>>(c, a0.get());
    });
}
void ptrFromShared(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 1)) return;
        // The conversion asks for the owner behind a cv::CLAHE handle, not for a cv::Ptr object. A
        // handle with an owner gives a share of it, a borrowed one gives an empty pointer, and the
        // handle of a cv::Ptr is refused.
        kx::Arg<const std::shared_ptr<cv::CLAHE>&> a0(c, 0);
        kx::construct<cv::Ptr<cv::CLAHE>>(c, a0.get());
    });
}
void ptrEmpty(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 1)) return;
        kx::Arg<cv::Ptr<cv::CLAHE>&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().empty()));
    });
}
void ptrReset(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 1)) return;
        kx::Arg<cv::Ptr<cv::CLAHE>&> self(c, 0);
        // Works through a reference to the stored pointer, so the same handle reads as empty
        // afterwards; the handle itself stays live and still has to be deleted.
        return kx::ret(c, KX_CALL(self.get().reset()));
    });
}
void ptrDelete(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        // A delete without inputs returns silently, and inputs past the first are ignored. The
        // input is passed on unconverted, because releasing works on the handle's holder and not
        // on the object it points to.
        if (c.count() < 1) return;
        kx::kxCppRelease<cv::Ptr<cv::CLAHE>>(c.input(0));
    });
}
void basePtrDefault(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 0, 0)) return;
        kx::construct<BasePtr<cv::CLAHE>>(c);
    });
}
void basePtrGet(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 1)) return;
        kx::Arg<BasePtr<cv::CLAHE>&> self(c, 0);
        // The member is a pointer, so what comes out is a handle of the pointee. For an adaptor
        // made by basePtrDefault the pointer is null and the handle has address 0, which is a
        // result and not an error.
        kx::getMember(c, self.get().basePtr);
    });
}
void basePtrDelete(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (c.count() < 1) return;
        kx::kxCppRelease<BasePtr<cv::CLAHE>>(c.input(0));
    });
}

// The fixture sorts a finished call into three outcomes: ok for a success whose first output is
// wanted, silent for a call that reports nothing at all, and error for exactly one refusal without
// output.
class Binding : public RuntimeTest {
protected:
    // The default argument is evaluated where ok is called, so the trace names the line of the
    // test and not this one. That matters because ok is often nested inside other expectations.
    static HArray ok(const testhost::CallResult& r, int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(r.ok()) << r.errorId << ": " << r.errorMessage;
        EXPECT_TRUE(r.inputsReleased);
        // Hands back the first output alone, or a default HArray when there is none. A test of
        // several outputs has to read r.outputs itself, as the one for locate does.
        return r.outputs.empty() ? HArray() : r.outputs[0];
    }
    static void silent(const testhost::CallResult& r) {
        // Demands that neither an output nor an error was reported. This fits void methods and
        // deletes, and also a call turned away for its input count, so silence by itself does not
        // prove that the method ran.
        EXPECT_EQ(r.outputCalls + r.errorCalls, 0) << r.errorId << ": " << r.errorMessage;
    }
    // One error report with this identifier and exactly this message (a
    // refusal's word and its reason).
    static void error(const testhost::CallResult& r, const char* id, const std::string& message) {
        EXPECT_EQ(r.errorCalls, 1);
        EXPECT_EQ(r.outputCalls, 0);
        EXPECT_EQ(r.errorId, id);
        EXPECT_EQ(r.errorMessage, message);
    }
};

TEST_F(Binding, SharedPointerAndAdaptorPattern) {
    HArray limit = HArray::scalar<double>(7.5);
    HArray ptr = ok(call(pt(createCLAHE), {&limit}));
    EXPECT_EQ(readHandle(ptr).classID, classid::of<cv::Ptr<cv::CLAHE>>);
    // A handle carries two identifiers, one for the object and one for its holder. The holder's is
    // the class identifier plus 1 for a mutable object and plus 2 for a const one, as the cv::Mat
    // results further down show.
    EXPECT_EQ(readHandle(ptr).sharedPtrClassID, classid::of<cv::Ptr<cv::CLAHE>> + 1);

    HArray object = ok(call(pt(getBasePtr), {&ptr}));
    const auto of = readHandle(object);
    EXPECT_EQ(of.classID, classid::of<cv::CLAHE>);
    EXPECT_EQ(of.sharedPtrAddress, 0u);
    EXPECT_EQ(of.sharedPtrClassID, classid::of<cv::CLAHE> + 1);
    // Asking twice gives the same address, since both handles point at the one object and no copy
    // is made.
    EXPECT_EQ(readHandle(ok(call(pt(getBasePtr), {&ptr}))).address, of.address);
    // The pointee's methods run on the object the shared pointer holds.
    EXPECT_EQ(ok(call(pt(getClipLimit), {&object})).scalarValue<double>(), 7.5);
    HArray two = HArray::scalar<double>(2);
    silent(call(pt(setClipLimit), {&object, &two}));
    EXPECT_EQ(ok(call(pt(getClipLimit), {&object})).scalarValue<double>(), 2.0);

    // Copies share the object; empty and reset.
    HArray copy = ok(call(pt(ptrCopy), {&ptr}));
    EXPECT_EQ(ok(call(pt(ptrEmpty), {&copy})).scalarValue<long long>(), 0);
    // Only the copy lets go of the CLAHE. The handle named object stays usable because ptr still
    // shares it, which the later read of 2.0 confirms.
    silent(call(pt(ptrReset), {&copy}));
    EXPECT_EQ(ok(call(pt(ptrEmpty), {&copy})).scalarValue<long long>(), 1);
    HArray emptyObject = ok(call(pt(getBasePtr), {&copy}));
    // A null pointer still gives a fully typed handle: address and holder are 0, while both class
    // identifiers are filled in.
    EXPECT_EQ(readHandle(emptyObject),
              (testhost::HandleFields{0, classid::of<cv::CLAHE>, 0, classid::of<cv::CLAHE> + 1}));
    EXPECT_EQ(ok(call(pt(getClipLimit), {&object})).scalarValue<double>(), 2.0);

    // A handle of the pointee is no shared pointer.
    error(call(pt(getBasePtr), {&object}), kInterface, kAccessViolation);
    // A handle of address 0 may be passed around, but it is refused once a passthrough needs a
    // reference to the object, before the method is called on it.
    error(call(pt(getClipLimit), {&emptyObject}), kInterface, "NullObject: input 0 (cv::CLAHE) is a handle of address 0");

    // The constructor from a std::shared_ptr shares the object of a handle
    // that owns a cv::CLAHE; a shared pointer's own handle owns no cv::CLAHE.
    cv::Ptr<cv::CLAHE> direct = cv::createCLAHE(3.0);
    // The handle gets a share of its own in the CLAHE, next to the one direct keeps. The object
    // therefore outlives the release of owner below.
    HArray owner = unwrap(kx::kxCppCreateStructFromPointer<cv::CLAHE>(std::shared_ptr<cv::CLAHE>(direct)));
    HArray fromHolder = ok(call(pt(ptrFromShared), {&owner}));
    HArray shared = ok(call(pt(getBasePtr), {&fromHolder}));
    // The address equals direct.get(), so the object was shared all the way through the holder,
    // the new cv::Ptr and getBasePtr, and never cloned.
    EXPECT_EQ(readHandle(shared).address, reinterpret_cast<std::uint64_t>(direct.get()));
    error(call(pt(ptrFromShared), {&ptr}), kInterface, kAccessViolation);
    kx::kxCppRelease<cv::CLAHE>(wrap(owner));
    // The handle named object has holder address 0, so there is no ownership to share. The
    // constructor succeeds all the same and yields an empty pointer.
    HArray fromBorrowed = ok(call(pt(ptrFromShared), {&object}));
    EXPECT_EQ(ok(call(pt(ptrEmpty), {&fromBorrowed})).scalarValue<long long>(), 1);

    HArray adaptor = ok(call(pt(basePtrDefault), {}));
    EXPECT_EQ(readHandle(adaptor).classID, classid::of<BasePtr<cv::CLAHE>>);
    EXPECT_EQ(readHandle(ok(call(pt(basePtrGet), {&adaptor}))).address, 0u);
    silent(call(pt(basePtrDelete), {&adaptor}));
    // The first delete leaves the host's array unchanged, so it still carries the old holder
    // address. The second delete is refused because that address is no longer registered, and the
    // expected text is built from the same stale handle.
    error(call(pt(basePtrDelete), {&adaptor}), kInterface,
          "UnknownHandle: input 0 (BasePtr<cv::CLAHE>) holds holder address " +
              reasons::hex(readHandle(adaptor).sharedPtrAddress) + " that this library did not issue or has released");

    // Only handles that own something are deleted: fromBorrowed wraps an empty pointer but is
    // still an object with a holder, whereas object and shared are borrowed and are left alone.
    for (HArray* h : {&ptr, &copy, &fromHolder, &fromBorrowed}) silent(call(pt(ptrDelete), {h}));
    HArray fresh = ok(call(pt(ptrDefault), {}));
    EXPECT_EQ(ok(call(pt(ptrEmpty), {&fresh})).scalarValue<long long>(), 1);
    silent(call(pt(ptrDelete), {&fresh}));
}

// ---- fundamental by-reference outputs, defaults and pinned overloads ----

int locateLike(int x, int& edge, double& scale, int offset = 100) {
    // With x = 6 and no offset this gives edge = 7, scale = 3.0 (2.0 makes the division a floating
    // one) and a result of 6 + 100 = 106. All three differ, so outputs in the wrong order would
    // show.
    edge = x + 1;
    scale = x / 2.0;
    return x + offset;
}
void locate(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 3, 4)) return;
        kx::Arg<int> a0(c, 0);
        // The reference parameters must be given as inputs even though locateLike overwrites them
        // without reading. Their new values come back as further outputs after the return value,
        // in parameter order.
        kx::Arg<int&> a1(c, 1);
        kx::Arg<double&> a2(c, 2);
        // Leaving out the fourth argument lets the C++ default of 100 apply. The binding does not
        // repeat that number, so it cannot drift from the declaration.
        if (c.count() == 3) return kx::ret(c, KX_CALL(locateLike(a0.get(), a1.get(), a2.get())));
        kx::Arg<int> a3(c, 3);
        return kx::ret(c, KX_CALL(locateLike(a0.get(), a1.get(), a2.get(), a3.get())));
    });
}

TEST_F(Binding, ReturnValueComesFirstThenReferenceParameters) {
    HArray x = HArray::scalar<long long>(6), e = HArray::scalar<long long>(0), s = HArray::scalar<double>(0);
    auto r = call(pt(locate), {&x, &e, &s});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.outputs.size(), 3u);
    EXPECT_EQ(r.outputs[0].scalarValue<long long>(), 106);
    EXPECT_EQ(r.outputs[1].scalarValue<long long>(), 7);
    EXPECT_EQ(r.outputs[2].scalarValue<double>(), 3.0);
    HArray off = HArray::scalar<long long>(1);
    // The result is 6 + 1 = 7, read from output 0. The edge value in output 1 happens to be 7 here
    // too, so the index matters when this line is changed.
    EXPECT_EQ(call(pt(locate), {&x, &e, &s, &off}).outputs[0].scalarValue<long long>(), 7);
    silent(call(pt(locate), {&x, &e}));
    // The first failing conversion decides the report.
    HArray bad = HArray::scalar<double>(1);
    // The same double array suits the double& parameter but not the int& one, although its value
    // is a whole number. Input 1 is converted first and its failure alone is reported.
    auto f = call(pt(locate), {&x, &bad, &bad});
    error(f, kHostError, kWrongType);
}

// MF/cv::Mat/diag@[int]#[cv::Mat] and a const result.
void matDiag(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 2)) return;
        kx::Arg<cv::Mat&> self(c, 0);
        if (c.count() == 1) return kx::ret(c, KX_CALL(self.get().diag()));
        kx::Arg<int> a1(c, 1);
        return kx::ret(c, KX_CALL(self.get().diag(a1.get())));
    });
}
void matConstCopy(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<const cv::Mat&> self(c, 0);
        // ConstValue marks the result as const: the handle owns its matrix like any other value,
        // but its holder identifier is the class identifier plus 2 instead of plus 1.
        return kx::ret<kx::ConstValue>(c, KX_CALL(self.get().clone()));
    });
}
void matRows(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        kx::getMember(c, self.get().rows);
    });
}
void matDelete(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (c.count() < 1) return;
        kx::kxCppRelease<cv::Mat>(c.input(0));
    });
}

TEST_F(Binding, ResultsByValueOwnAndDefaultsFillOmittedArguments) {
    cv::Mat_<double> m(3, 3);
    // Declared after the matrix, so it is destroyed first, while the matrix still exists. Keep
    // this order wherever a test makes handles over its own locals.
    const RecordsGoWith records(m);
    // Fills the rows 0 1 2, 3 4 5 and 6 7 8. The main diagonal is then 0, 4, 8 and the one above
    // it 1, 5, so a lost or defaulted argument gives a visibly different matrix.
    for (int i = 0; i < 9; ++i) m(i / 3, i % 3) = i;
    HArray self = unwrap(kx::kxCppCreateStructFromReference(m));  // a typed matrix where a cv::Mat is expected
    HArray d0 = ok(call(pt(matDiag), {&self}));
    HArray one = HArray::scalar<long long>(1);
    HArray d1 = ok(call(pt(matDiag), {&self, &one}));
    // The tests run in the process of the library, so the address in a handle can be used as a
    // pointer. It is valid until matDelete releases the holder.
    auto* diag0 = reinterpret_cast<cv::Mat*>(readHandle(d0).address);
    auto* diag1 = reinterpret_cast<cv::Mat*>(readHandle(d1).address);
    // A largest absolute difference of 0 means that every element agrees. Both sides are headers
    // over the data of m, so m has to outlive them.
    EXPECT_EQ(cv::norm(*diag0, m.diag(0), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(*diag1, m.diag(1), cv::NORM_INF), 0.0);
    EXPECT_EQ(readHandle(d0).sharedPtrClassID, classid::of<cv::Mat> + 1);
    HArray constant = ok(call(pt(matConstCopy), {&self}));
    EXPECT_EQ(readHandle(constant).sharedPtrClassID, classid::of<cv::Mat> + 2);
    // A diagonal is returned as a single column, so three elements mean three rows.
    EXPECT_EQ(ok(call(pt(matRows), {&d0})).scalarValue<long long>(), 3);
    // The handle named self is left out because it was made from a reference: it borrows m and has
    // nothing to release.
    for (HArray* h : {&d0, &d1, &constant}) silent(call(pt(matDelete), {h}));
}

// ---- vectors ----

long long sumOf(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0LL); }
// Replaces the contents with the squares of 0 to n - 1, so n = 5 gives 0, 1, 4, 9, 16, and n of 0
// or less leaves the vector empty. Growing may move the elements, but the vector object stays
// where it is.
void fillTo(std::vector<int>& v, int n) {
    v.clear();
    for (int i = 0; i < n; ++i) v.push_back(i * i);
}
// The cast suits counts from 0 up: a negative n would turn into a huge size, for which the vector
// constructor throws.
std::vector<float> makeFloats(int n) { return std::vector<float>(static_cast<std::size_t>(n), 0.5f); }
std::vector<float>& lentFloats() {
    // Static, so that the reference stays valid after the call and each call lends the same
    // vector; the test compares the container's address with it.
    static std::vector<float> v{1, 2, 3};
    return v;
}

void sum(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<const std::vector<int>&> a0(c, 0);
        return kx::ret(c, KX_CALL(sumOf(a0.get())));
    });
}
void fill(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<std::vector<int>&> a0(c, 0);
        kx::Arg<int> a1(c, 1);
        // Unlike the int& and double& of locate, a vector taken by reference is not output again.
        // The host already holds its container and sees the change through it.
        return kx::ret(c, KX_CALL(fillTo(a0.get(), a1.get())));
    });
}
void floats(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<int> a0(c, 0);
        return kx::ret(c, KX_CALL(makeFloats(a0.get())));
    });
}
void lent(KX_PT_PARAMS) {
    // The function returns a reference, so ret gives the host a container over the library's own
    // vector. The makeFloats result above is a value, and there the host gets a new vector that it
    // must delete.
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) { return kx::ret(c, KX_CALL(lentFloats())); });
}
void huMoments(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        // Stands for a C array parameter of seven doubles. The element count is checked during
        // conversion, before cv::HuMoments could write past a shorter container.
        kx::Arg<kx::FixedArray<double, 7>> a0(c, 0);
        return kx::ret(c, KX_CALL(cv::HuMoments(cv::moments(cv::Mat::eye(4, 4, CV_8U) * 255), a0.get())));
    });
}

TEST_F(Binding, VectorsAreUsedInPlaceAndHandedOverOrLent) {
    using Ints = kx::FundamentalArray<int>;
    // The shape decides the storage: one row of four becomes a vector container, while the same
    // four numbers as 2 by 2 become a buffer container further down.
    HArray data = HArray::numeric<std::int32_t>({1, 2, 3, 4}, {1, 4});
    HArray vec = ok(call(reinterpret_cast<PT>(&Ints::createByData), {&data}));
    EXPECT_EQ(ok(call(pt(sum), {&vec})).scalarValue<long long>(), 10);
    HArray five = HArray::scalar<long long>(5);
    silent(call(pt(fill), {&vec, &five}));  // filled in place, nothing output
    // The host's container still carries the size from its creation, 4, although the vector now
    // has 5 elements. updateQDA reads the vector again and outputs a container with the current
    // size; vec stays usable and is the one deleted below.
    HArray fresh = ok(call(reinterpret_cast<PT>(&Ints::updateQDA), {&vec}));
    EXPECT_EQ(testhost::readContainer(fresh).dimensions, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(ok(call(reinterpret_cast<PT>(&Ints::convert), {&vec})).values<std::int32_t>(),
              (std::vector<std::int32_t>{0, 1, 4, 9, 16}));
    // A buffer is no vector.
    HArray square = HArray::numeric<std::int32_t>({1, 2, 3, 4}, {2, 2});
    HArray buf = ok(call(reinterpret_cast<PT>(&Ints::createByData), {&square}));
    // The element type is right but the storage is not: a buffer has no std::vector object behind
    // it that could be bound to the reference.
    error(call(pt(sum), {&buf}), kInterface, "ContainerMismatch: input 0 is a buffer container where a vector of int is needed");
    silent(call(reinterpret_cast<PT>(&Ints::deleteArray), {&vec}));
    silent(call(reinterpret_cast<PT>(&Ints::deleteArray), {&buf}));

    // By value: the host owns the new vector; by reference: the library does.
    using Floats = kx::FundamentalArray<float>;
    HArray three = HArray::scalar<long long>(3);
    HArray owned = ok(call(pt(floats), {&three}));
    EXPECT_EQ(testhost::readContainer(owned).classID, classid::array<float>);
    EXPECT_EQ(ok(call(reinterpret_cast<PT>(&Floats::convert), {&owned})).values<float>(), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    silent(call(reinterpret_cast<PT>(&Floats::deleteArray), {&owned}));
    HArray borrowed = ok(call(pt(lent), {}));
    EXPECT_EQ(testhost::readContainer(borrowed).address, reinterpret_cast<std::uint64_t>(&lentFloats()));
    // Deleting would free a vector the host does not own, so the call is refused, and the three
    // elements are still there afterwards.
    error(call(reinterpret_cast<PT>(&Floats::deleteArray), {&borrowed}), kInterface,
          "ContainerMismatch: input 0 designates a vector of float at " + reasons::hex(&lentFloats()) +
              " that a library object lends, which delete does not free");
    EXPECT_EQ(lentFloats().size(), 3u);
    // The refused delete leaves the lent vector on record, and a static vector has no
    // RecordsGoWith here, so the test drops the record itself, naming address, storage kind and
    // class.
    kx::detail::forgetContainer(&lentFloats(), kx::Storage::Vector, classid::array<float>);

    // A fixed-length array needs room for all its elements.
    using Doubles = kx::FundamentalArray<double>;
    HArray seven = HArray::numeric<long long>({7}, {1, 1});
    HArray six = HArray::numeric<long long>({6}, {1, 1});
    HArray room = ok(call(reinterpret_cast<PT>(&Doubles::createBySize), {&seven}));
    HArray small = ok(call(reinterpret_cast<PT>(&Doubles::createBySize), {&six}));
    silent(call(pt(huMoments), {&room}));
    // The expected moments come from a direct OpenCV call on the same image, so the test checks
    // the passing of the array and not the mathematics.
    double expected[7];
    cv::HuMoments(cv::moments(cv::Mat::eye(4, 4, CV_8U) * 255), expected);
    EXPECT_EQ(ok(call(reinterpret_cast<PT>(&Doubles::convert), {&room})).values<double>(),
              std::vector<double>(expected, expected + 7));
    error(call(pt(huMoments), {&small}), kInterface, "InvalidSize: input 0 holds 6 elements of double where 7 are needed");
    silent(call(reinterpret_cast<PT>(&Doubles::deleteArray), {&room}));
    silent(call(reinterpret_cast<PT>(&Doubles::deleteArray), {&small}));
}

TEST_F(Binding, IsSameArrayOfALentBufferOverAVector) {
    static std::vector<double> storage{1, 2, 3};
    // A vector container holds the address of the vector object, a buffer container that of its
    // first element. The two addresses differ although the elements are the same, so isSameArray
    // has to compare where the elements start.
    quilix::data::Array vectorSide = kx::kxCppLendVector(storage);
    quilix::data::Array bufferSide = kx::kxCppLendBuffer(storage.data(), {3});
    quilix::data::Array later = kx::kxCppLendBuffer(storage.data() + 1, {2});
    HArray v = unwrap(vectorSide), b = unwrap(bufferSide), l = unwrap(later);
    using Doubles = kx::FundamentalArray<double>;
    EXPECT_EQ(ok(call(reinterpret_cast<PT>(&Doubles::isSameArray), {&v, &b})).values<bool>(), std::vector<bool>{true});
    EXPECT_EQ(ok(call(reinterpret_cast<PT>(&Doubles::isSameArray), {&b, &v})).values<bool>(), std::vector<bool>{true});
    // The later buffer starts one element further on. It overlaps the vector but begins elsewhere,
    // and so does not count as the same array.
    EXPECT_EQ(ok(call(reinterpret_cast<PT>(&Doubles::isSameArray), {&v, &l})).values<bool>(), std::vector<bool>{false});
    // Writing through the buffer container shows in the vector.
    HArray i0 = HArray::scalar<long long>(0), nine = HArray::scalar<double>(9);
    silent(call(reinterpret_cast<PT>(&Doubles::setElem), {&b, &i0, &nine}));
    EXPECT_EQ(storage[0], 9.0);
    // Three containers were lent, each under its own address, so three records are dropped. The
    // two buffers need separate calls because they start at different elements.
    kx::detail::forgetContainer(&storage, kx::Storage::Vector, classid::array<double>);
    kx::detail::forgetContainer(storage.data(), kx::Storage::Buffer, classid::array<double>);
    kx::detail::forgetContainer(storage.data() + 1, kx::Storage::Buffer, classid::array<double>);
}

// ---- data members ----

void rangeStart(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 1, 1)) return;
        kx::Arg<cv::Range&> self(c, 0);
        // What getMember outputs follows the member's type: a plain number comes out as a scalar,
        // a class member such as pt as a borrowed handle into the object, and a C array such as
        // val as a lent buffer container.
        kx::getMember(c, self.get().start);
    });
}
void setRangeStart(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        if (!kx::counts(c, 2, 2)) return;
        kx::Arg<cv::Range&> self(c, 0);
        // The new value is not named here: setMember takes it from the input after the object,
        // which is why two inputs are required.
        kx::setMember(c, self.get().start);
    });
}
void keyPointPt(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::KeyPoint&> self(c, 0);
        kx::getMember(c, self.get().pt);
    });
}
void setKeyPointPt(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::KeyPoint&> self(c, 0);
        kx::setMember(c, self.get().pt);
    });
}
void matxVal(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Matx<float, 1, 2>&> self(c, 0);
        kx::getMember(c, self.get().val);
    });
}

TEST_F(Binding, DataMembersAreReadAndWrittenInPlace) {
    cv::Range r(3, 9);
    const RecordsGoWith rRecords(r);
    HArray rh = unwrap(kx::kxCppCreateStructFromReference(r));
    EXPECT_EQ(ok(call(pt(rangeStart), {&rh})).scalarValue<long long>(), 3);
    HArray v = HArray::scalar<long long>(-4);
    silent(call(pt(setRangeStart), {&rh, &v}));
    EXPECT_EQ(r.start, -4);

    cv::KeyPoint kp(1.5f, 2.5f, 3.0f);
    const RecordsGoWith kpRecords(kp);
    HArray kh = unwrap(kx::kxCppCreateStructFromReference(kp));
    HArray ptHandle = ok(call(pt(keyPointPt), {&kh}));
    // The handle points at the member inside kp and has no holder, so it is valid only as long as
    // kp is.
    EXPECT_EQ(readHandle(ptHandle).address, reinterpret_cast<std::uint64_t>(&kp.pt));
    EXPECT_EQ(readHandle(ptHandle).sharedPtrAddress, 0u);
    cv::Point2f other(7, 8);
    const RecordsGoWith otherRecords(other);
    HArray oh = unwrap(kx::kxCppCreateStructFromReference(other));
    // The point is assigned by value into kp.pt. The member keeps its place, and later changes to
    // other do not reach it.
    silent(call(pt(setKeyPointPt), {&kh, &oh}));
    EXPECT_EQ(kp.pt, other);

    cv::Matx<float, 1, 2> mx(0.25f, 0.75f);
    const RecordsGoWith mxRecords(mx);  // its member array's lent container too
    HArray mh = unwrap(kx::kxCppCreateStructFromReference(mx));
    HArray val = ok(call(pt(matxVal), {&mh}));
    const auto cf = testhost::readContainer(val);
    EXPECT_EQ(cf.addressType, 1u);
    EXPECT_EQ(cf.dimensions, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(cf.classID, classid::array<float>);
    HArray i0 = HArray::scalar<long long>(0), x = HArray::scalar<double>(5);
    using Floats = kx::FundamentalArray<float>;
    // The host passes a double, which is stored as a float in element 0, counted from 0. Reading
    // mx directly shows that the container covers the matrix's own array.
    silent(call(reinterpret_cast<PT>(&Floats::setElem), {&val, &i0, &x}));
    EXPECT_EQ(mx(0, 0), 5.0f);
}

// ---- after-steps ----

// What the after-steps of the passthroughs below saw, in order.
std::vector<std::string>& seen() {
    // One log shared by the steps below. It outlives a test's calls, so it has to be cleared
    // before each call whose entries are compared.
    static std::vector<std::string> s;
    return s;
}
// Steps as guards return them: one that takes the result, one that does not,
// one that refuses, and one that acts when the call has ended, however.
struct RowsSeen {
    const cv::Mat* self;
    void after(const cv::Mat& m) const {
        // Comparing addresses tells the two kinds of result apart: a returned reference is the
        // object itself, a returned value lives elsewhere. The parameter is a const reference
        // because a copy would have its own address and never match.
        seen().push_back((&m == self ? "self " : "copy ") + std::to_string(m.rows));
    }
};
struct Returned {
    void after() const { seen().push_back("returned"); }
};
struct Refusing {
    void after() const { kx::refuse(kx::refusal::kInvalidArgument, "the after-step refuses what the call did"); }
};
struct Ended {
    // Tells ret that this guard has no after method to run. It acts through its destructor alone,
    // and so also when the call or an after-step fails.
    static constexpr bool kDestructorOnly = true;
    Ended() = default;
    // Without copies, one guard logs exactly one entry. It also means that ret has to take its
    // steps by reference.
    Ended(const Ended&) = delete;
    ~Ended() { seen().push_back("ended"); }
};

// MF/cv::Mat/row@[int]#[cv::Mat] (a value), MF/cv::Mat/adjustROI@...#[cv::Mat]Ref
// (a reference) and MF/cv::Mat/resize@[unsigned long]#[void] (none), each with
// the steps generated code would keep.
void rowSeen(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        kx::Arg<int> a0(c, 1);
        RowsSeen g0{&self.get()};
        Returned g1;
        Ended g2;
        // The steps run in the order in which they are passed. The guard g2 logs only when the
        // lambda's scope ends, so its entry comes last.
        return kx::ret(c, KX_CALL(self.get().row(a0.get())), g0, g1, g2);
    });
}
void rowRefused(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        kx::Arg<int> a0(c, 1);
        Refusing g0;
        Ended g1;
        return kx::ret(c, KX_CALL(self.get().row(a0.get())), g0, g1);
    });
}
void adjustSeen(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        kx::Arg<int> a0(c, 1);
        RowsSeen g0{&self.get()};
        // Four zeros leave the matrix's bounds alone. What matters is that adjustROI returns a
        // reference to the matrix itself, so the step should see the object and not a copy.
        return kx::ret(c, KX_CALL(self.get().adjustROI(a0.get(), a0.get(), a0.get(), a0.get())), g0);
    });
}
void resizeSeen(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        kx::Arg<unsigned long> a0(c, 1);
        Returned g0;
        return kx::ret(c, KX_CALL(self.get().resize(a0.get())), g0);
    });
}

TEST_F(Binding, AfterStepsRunOnceTheCallReturnedBeforeTheResultIsConverted) {
    cv::Mat m = cv::Mat::zeros(3, 2, CV_8U);
    const RecordsGoWith records(m);
    HArray self = unwrap(kx::kxCppCreateStructFromReference(m));
    HArray one = HArray::scalar<long long>(1), five = HArray::scalar<long long>(5);
    // Taken before any owning result is made, as the base for the count near the end of the test.
    const std::size_t holders = kx::liveHolderCount();

    // In order, the result (a value, then a reference to the object itself)
    // as the call returned it, and the result handed over after.
    seen().clear();
    HArray row = ok(call(pt(rowSeen), {&self, &one}));
    // row(1) returns a new header of one row, hence "copy 1", followed by the step without a
    // parameter and then the destructor.
    EXPECT_EQ(seen(), (std::vector<std::string>{"copy 1", "returned", "ended"}));
    EXPECT_EQ(reinterpret_cast<cv::Mat*>(readHandle(row).address)->data, m.ptr(1));
    seen().clear();
    HArray zero = HArray::scalar<long long>(0);
    HArray same = ok(call(pt(adjustSeen), {&self, &zero}));
    EXPECT_EQ(seen(), (std::vector<std::string>{"self 3"}));
    EXPECT_EQ(readHandle(same).address, reinterpret_cast<std::uint64_t>(&m));
    seen().clear();
    silent(call(pt(resizeSeen), {&self, &five}));
    EXPECT_EQ(seen(), (std::vector<std::string>{"returned"}));
    EXPECT_EQ(m.rows, 5);

    // A call that fails runs no after-step (an object's destructor still
    // acts); a failing after-step is reported like the call's own failure,
    // and no result is made.
    seen().clear();
    // Row 9 does not exist in a matrix that now has 5 rows, so OpenCV throws, and the exception is
    // reported under kStd and not as a refusal of the library.
    HArray past = HArray::scalar<long long>(9);
    const auto failed = call(pt(rowSeen), {&self, &past});
    EXPECT_EQ(failed.errorCalls, 1);
    EXPECT_EQ(failed.outputCalls, 0);
    EXPECT_EQ(failed.errorId, kStd);
    EXPECT_EQ(seen(), (std::vector<std::string>{"ended"}));
    seen().clear();
    error(call(pt(rowRefused), {&self, &one}), kInterface, "InvalidArgument: the after-step refuses what the call did");
    EXPECT_EQ(seen(), (std::vector<std::string>{"ended"}));
    // One holder more than at the start, and it belongs to row: adjustROI gave a borrowed handle,
    // and neither the failed nor the refused call left a result behind.
    EXPECT_EQ(kx::liveHolderCount(), holders + 1);
    silent(call(pt(matDelete), {&row}));
}

// ---- kept owners ----

// A/cv::Mat@[cv::Mat]ConstRef under a policy that keeps input 1's owner, and
// without one.
constexpr kx::Policy kKeepFirst{.refersTo = 1};
void matCopyKeeping(KX_PT_PARAMS) {
    // The policy counts inputs from 1, while c counts them from 0: refersTo = 1 means the input
    // that a0 reads. The new handle then also holds that input's owner.
    kx::runPassThrough(KX_PT_ARGS, kKeepFirst, [](kx::Call& c) {
        kx::Arg<const cv::Mat&> a0(c, 0);
        return kx::construct<cv::Mat>(c, a0.get());
    });
}
void matCopyPlain(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<const cv::Mat&> a0(c, 0);
        return kx::construct<cv::Mat>(c, a0.get());
    });
}

TEST_F(Binding, AKeptInputsOwnerLivesAsLongAsTheHandlesMadeOverIt) {
    auto source = std::make_shared<cv::Mat>(2, 2, CV_8U);
    // A weak pointer watches the source without keeping it alive, so expired() tells exactly when
    // the last owner is gone.
    const std::weak_ptr<cv::Mat> alive = source;
    // Moving the pointer leaves the handle as the sole owner. If the test kept a share, the matrix
    // could not expire at the end.
    HArray in = unwrap(kx::kxCppCreateStructFromPointer<cv::Mat>(std::move(source)));
    HArray kept = ok(call(pt(matCopyKeeping), {&in}));
    HArray plain = ok(call(pt(matCopyPlain), {&in}));
    EXPECT_EQ(readHandle(kept).sharedPtrClassID, classid::of<cv::Mat> + 1);
    // Deletes the input first, then the plain copy, then the kept one. The source must survive the
    // first two steps and go with the third, which shows that kept alone was holding it.
    silent(call(pt(matDelete), {&in}));
    EXPECT_FALSE(alive.expired());
    silent(call(pt(matDelete), {&plain}));
    EXPECT_FALSE(alive.expired());
    silent(call(pt(matDelete), {&kept}));
    EXPECT_TRUE(alive.expired());

    // Without the policy nothing is kept; a borrowed input owns nothing to keep.
    auto other = std::make_shared<cv::Mat>(1, 1, CV_8U);
    const std::weak_ptr<cv::Mat> gone = other;
    HArray in2 = unwrap(kx::kxCppCreateStructFromPointer<cv::Mat>(std::move(other)));
    HArray plain2 = ok(call(pt(matCopyPlain), {&in2}));
    silent(call(pt(matDelete), {&in2}));
    // Here the source is gone although plain2 is still live: a copied matrix header shares the
    // pixel data but not the cv::Mat object it was copied from.
    EXPECT_TRUE(gone.expired());
    cv::Mat local(1, 3, CV_8U);
    const RecordsGoWith records(local);
    HArray borrowed = unwrap(kx::kxCppCreateStructFromReference(local));
    // A borrowed handle has no owner to keep. The policy must accept that and still build the
    // copy, whose 3 columns are checked next.
    HArray fromBorrowed = ok(call(pt(matCopyKeeping), {&borrowed}));
    EXPECT_EQ(reinterpret_cast<cv::Mat*>(readHandle(fromBorrowed).address)->cols, 3);
    for (HArray* h : {&plain2, &fromBorrowed}) silent(call(pt(matDelete), {h}));
}

// ---- calls that read nothing of their object ----

// A/cv::Mat_<float>@[std::vector<float>]ConstRef,[bool] without a copy: a
// header over the host vector's elements.
void floatsViewed(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, [](kx::Call& c) {
        kx::Arg<const std::vector<float>&> a0(c, 0);
        // The false argument makes the matrix point at the vector's elements instead of copying
        // them. Such a header does not keep the vector alive, and four elements become a matrix of
        // 4 rows and 1 column.
        return kx::ret(c, KX_CALL(cv::Mat(cv::Mat_<float>(a0.get(), false))));
    });
}
// Calls of a matrix that read nothing of what it views, under an untouched
// row: one that writes through it (a fill), one whose row says it writes
// nothing either (a release), and a const one (its size).
constexpr kx::Policy kUntouched{.untouched = 1};
constexpr kx::Policy kUntouchedUnwritten{.untouched = 1, .unwritten = 2};
void untouchedFill(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, kUntouched, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        // setTo returns a reference to the matrix. The cast to void drops it, so a successful fill
        // outputs nothing and the test can expect silence.
        return kx::ret(c, KX_CALL((void)self.get().setTo(cv::Scalar(7))));
    });
}
void untouchedRelease(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, kUntouchedUnwritten, [](kx::Call& c) {
        kx::Arg<cv::Mat&> self(c, 0);
        return kx::ret(c, KX_CALL(self.get().release()));
    });
}
void untouchedRows(KX_PT_PARAMS) {
    kx::runPassThrough(KX_PT_ARGS, kUntouched, [](kx::Call& c) {
        // Read states that the call does not write through the matrix. Together with the untouched
        // row this leaves no access to check, and the row count is served even after the viewed
        // vector is gone.
        kx::Arg<cv::Mat&> self(c, 0, kx::Access::Read);
        return kx::ret(c, KX_CALL(self.get().rows));
    });
}

// A call whose row says it reads nothing of its object still has the
// headers it may write through checked for writing: a fill of a header
// whose host vector went is refused, while a const call and a release,
// whose row says it writes nothing through them, are served.
TEST_F(Binding, AnUntouchedCallThatMayWriteThroughItsHeadersHasThemChecked) {
    // The second argument says whether the call may write. An untouched input then needs a check
    // for writing only, or none if it is not written; an unwritten row removes that check too.
    // Input 1 is not covered by the row and keeps full write access.
    EXPECT_EQ(kUntouched.accessOf(0, true), kx::Access::WriteOnly);
    EXPECT_EQ(kUntouched.accessOf(0, false), kx::Access::None);
    EXPECT_EQ(kUntouchedUnwritten.accessOf(0, true), kx::Access::None);
    EXPECT_EQ(kUntouched.accessOf(1, true), kx::Access::Write);
    using Floats = kx::FundamentalArray<float>;
    HArray data = HArray::numeric<float>({1, 2, 3, 4}, {1, 4});
    HArray vec = ok(call(reinterpret_cast<PT>(&Floats::createByData), {&data}));
    // Noted while the container is live, because the refusal expected later names the address of
    // the vector after it has been deleted.
    const std::uint64_t at = testhost::readContainer(vec).address;
    HArray view = ok(call(pt(floatsViewed), {&vec}));
    silent(call(pt(untouchedFill), {&view}));
    EXPECT_EQ(ok(call(reinterpret_cast<PT>(&Floats::convert), {&vec})).values<float>(), (std::vector<float>{7, 7, 7, 7}));
    // From here on the view's data pointer refers to freed elements. The calls that follow must
    // either be refused or keep to the header's own fields.
    silent(call(reinterpret_cast<PT>(&Floats::deleteArray), {&vec}));
    error(call(pt(untouchedFill), {&view}), kInterface,
          "UnknownHandle: input 0 (cv::Mat) refers to the vector of float at " + reasons::hex(at) +
              ", which is gone: its host-side array was deleted");
    // The row count is stored in the header, so reading it does not touch the elements that went
    // with the vector.
    EXPECT_EQ(ok(call(pt(untouchedRows), {&view})).scalarValue<long long>(), 4);
    silent(call(pt(untouchedRelease), {&view}));
    silent(call(pt(untouchedFill), {&view}));  // its own (no) data now
    silent(call(pt(matDelete), {&view}));
}

}  // namespace QX_UNIT
}  // namespace
