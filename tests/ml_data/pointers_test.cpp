// The shared pointers and adaptors of every machine-learning class: one table
// of the thirteen classes, each row run through the same cases.
#include <map>
#include <memory>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/ml.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mlt;

// Drives a keyed library interface to check how handles to OpenCV machine-learning objects share,
// lend and release what they point to. The table supplies each class's name, from which keys are
// built, and its identifiers, against which returned handles are compared. The two table-driven
// tests make an object through its factory, watch its life through a weak pointer or its address,
// then feed in forged handles to see them refused. The other two tests cover what is particular to
// grids and tree classes. Handles made along the way are released by hand, so the order of release
// within a test matters.
struct Bound {
    // Spliced into key strings and compared with literals in holding and shareOf, so the spelling
    // must match theirs exactly.
    const char* cls;
    // Identifiers of the cv::Ptr, of the BasePtr adaptor and of the class itself. The tests derive
    // holder identifiers from each: n + 1 for a holder and n + 2 for its const form.
    std::uint32_t ptr, adaptor, object;
};
// A new row also needs an entry in the map inside shareOf, and a branch in holding if its factory
// cannot be called without inputs.
const std::vector<Bound> kBound = {
    {"cv::ml::ParamGrid", classid::of<cv::Ptr<cv::ml::ParamGrid>>, classid::of<BasePtr<cv::ml::ParamGrid>>,
     classid::of<cv::ml::ParamGrid>},
    {"cv::ml::TrainData", classid::of<cv::Ptr<cv::ml::TrainData>>, classid::of<BasePtr<cv::ml::TrainData>>,
     classid::of<cv::ml::TrainData>},
    {"cv::ml::SVM", classid::of<cv::Ptr<cv::ml::SVM>>, classid::of<BasePtr<cv::ml::SVM>>, classid::of<cv::ml::SVM>},
    {"cv::ml::SVM::Kernel", classid::of<cv::Ptr<cv::ml::SVM::Kernel>>, classid::of<BasePtr<cv::ml::SVM::Kernel>>,
     classid::of<cv::ml::SVM::Kernel>},
    {"cv::ml::SVMSGD", classid::of<cv::Ptr<cv::ml::SVMSGD>>, classid::of<BasePtr<cv::ml::SVMSGD>>,
     classid::of<cv::ml::SVMSGD>},
    {"cv::ml::NormalBayesClassifier", classid::of<cv::Ptr<cv::ml::NormalBayesClassifier>>,
     classid::of<BasePtr<cv::ml::NormalBayesClassifier>>, classid::of<cv::ml::NormalBayesClassifier>},
    {"cv::ml::LogisticRegression", classid::of<cv::Ptr<cv::ml::LogisticRegression>>,
     classid::of<BasePtr<cv::ml::LogisticRegression>>, classid::of<cv::ml::LogisticRegression>},
    {"cv::ml::KNearest", classid::of<cv::Ptr<cv::ml::KNearest>>, classid::of<BasePtr<cv::ml::KNearest>>,
     classid::of<cv::ml::KNearest>},
    {"cv::ml::EM", classid::of<cv::Ptr<cv::ml::EM>>, classid::of<BasePtr<cv::ml::EM>>, classid::of<cv::ml::EM>},
    {"cv::ml::Boost", classid::of<cv::Ptr<cv::ml::Boost>>, classid::of<BasePtr<cv::ml::Boost>>,
     classid::of<cv::ml::Boost>},
    {"cv::ml::ANN_MLP", classid::of<cv::Ptr<cv::ml::ANN_MLP>>, classid::of<BasePtr<cv::ml::ANN_MLP>>,
     classid::of<cv::ml::ANN_MLP>},
    {"cv::ml::DTrees", classid::of<cv::Ptr<cv::ml::DTrees>>, classid::of<BasePtr<cv::ml::DTrees>>,
     classid::of<cv::ml::DTrees>},
    {"cv::ml::RTrees", classid::of<cv::Ptr<cv::ml::RTrees>>, classid::of<BasePtr<cv::ml::RTrees>>,
     classid::of<cv::ml::RTrees>},
};

// A shared pointer that holds an object of the class, made by its factory key
// (none for the kernel, which no key makes).
HArray holding(const Bound& b, made::Objects& p) {
    // Copied into a std::string so that the comparisons below compare text and not pointers.
    const std::string cls = b.cls;
    // An empty HArray tests false, so callers wrap the result in an if and skip the cases that
    // need a live object.
    if (cls == "cv::ml::SVM::Kernel") return {};
    if (cls == "cv::ml::ParamGrid")
        return one(call("MF/static/cv::ml::ParamGrid/create@[double],[double],[double]#[cv::Ptr<cv::ml::ParamGrid>]", {}));
    // Training data cannot come from the generic call at the end, because its factory is given
    // samples, an integer and responses, in that order.
    if (cls == "cv::ml::TrainData") {
        // Static, so the matrices are built once, on the first request for training data, and
        // outlive this call. The input handles are made through p, which belongs to the caller and
        // so outlives the call too.
        static const cv::Mat samples = blobSamples(6, 2), responses = blobLabels(6);
        HArray s = p.in(samples), r = p.in(responses), l = i64(0);
        return one(call(kCreateData, {&s, &l, &r}));
    }
    // The remaining ten classes are made by a factory key called with no inputs.
    return one(call(createKey(cls), {}));
}

// A share of the object a shared-pointer handle holds, for watching its life.
template <typename T>
std::shared_ptr<void> shareOf(const HArray& h) {
    // Converting to shared_ptr<void> drops the type but keeps the same control block, so use
    // counts and expiry seen through it are those of the real object.
    return sharedOf<T>(h);
}
// Picks the template instance from a class name known only at run time. The result is a counted
// share, so callers turn it into a weak_ptr in the same statement; keeping it would add one to
// every count and stop the object from expiring.
std::shared_ptr<void> shareOf(const std::string& cls, const HArray& h) {
    static const std::map<std::string, std::shared_ptr<void> (*)(const HArray&)> shares = {
        {"cv::ml::ParamGrid", &shareOf<cv::ml::ParamGrid>},
        {"cv::ml::TrainData", &shareOf<cv::ml::TrainData>},
        {"cv::ml::SVM", &shareOf<cv::ml::SVM>},
        {"cv::ml::SVM::Kernel", &shareOf<cv::ml::SVM::Kernel>},
        {"cv::ml::SVMSGD", &shareOf<cv::ml::SVMSGD>},
        {"cv::ml::NormalBayesClassifier", &shareOf<cv::ml::NormalBayesClassifier>},
        {"cv::ml::LogisticRegression", &shareOf<cv::ml::LogisticRegression>},
        {"cv::ml::KNearest", &shareOf<cv::ml::KNearest>},
        {"cv::ml::EM", &shareOf<cv::ml::EM>},
        {"cv::ml::Boost", &shareOf<cv::ml::Boost>},
        {"cv::ml::ANN_MLP", &shareOf<cv::ml::ANN_MLP>},
        {"cv::ml::DTrees", &shareOf<cv::ml::DTrees>},
        {"cv::ml::RTrees", &shareOf<cv::ml::RTrees>},
    };
    // A name missing from the map throws std::out_of_range here, which fails the test instead of
    // passing unnoticed.
    return shares.at(cls)(h);
}

// Asks the library's own empty key, so it reports on the pointer inside the handle. A handle can
// have a non-zero address and still hold an empty pointer.
bool isEmpty(const std::string& cls, const HArray& ptr) {
    return intOf(call("MF/" + ptrOf(cls) + "/empty#[bool]", {&ptr})) == 1;
}

// The object a shared pointer holds, reached as the host reaches it.
std::uint64_t heldAddress(const std::string& cls, const HArray& ptr) {
    // Goes through the getBasePtr key and reads the address in the handle it returns. That handle
    // owns nothing, so it is not released.
    return readHandle(one(call(basePtrKey(cls), {&ptr}))).address;
}

using PointerKeys = LibraryTest;

TEST_F(PointerKeys, SharedPointersAreMadeCopiedTestedAndReleased) {
    // Every row makes and frees its own handles, so no state passes from one class to the next.
    for (const Bound& b : kBound) {
        SCOPED_TRACE(b.cls);
        const std::string cls = b.cls, ptr = ptrOf(cls);
        const HArray empty = one(call("A/" + ptr, {}));
        EXPECT_EQ(readHandle(empty).classID, b.ptr);
        EXPECT_EQ(readHandle(empty).sharedPtrClassID, b.ptr + 1);
        EXPECT_NE(readHandle(empty).sharedPtrAddress, 0u);
        EXPECT_TRUE(isEmpty(cls, empty));
        const HArray emptyCopy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&empty}));
        EXPECT_TRUE(isEmpty(cls, emptyCopy));
        // Differing addresses show that the copy is a new pointer object and not a second handle
        // to the first one.
        EXPECT_NE(readHandle(emptyCopy).address, readHandle(empty).address);
        // A handle without a holder gives an empty pointer, whatever its holder identifier.
        HArray borrowedObject = makeHandle({0x1000, b.object, 0, 12345});
        const HArray fromNothing = one(call("A/" + ptr + "@[std::__1::shared_ptr<" + cls + ">]ConstRef", {&borrowedObject}));
        EXPECT_TRUE(isEmpty(cls, fromNothing));
        made::Objects p;
        if (const HArray full = holding(b, p)) {
            EXPECT_FALSE(isEmpty(cls, full));
            // The temporary share dies at the end of this statement, leaving a weak watch that
            // does not count itself.
            std::weak_ptr<void> watch = shareOf(cls, full);
            const HArray copy = one(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&full}));
            const long useCount = watch.use_count();
            // One share sits in full and one in copy; the watch adds none.
            EXPECT_EQ(useCount, 2);
            EXPECT_EQ(heldAddress(cls, full), heldAddress(cls, copy));
            EXPECT_EQ(watch.use_count(), useCount);  // getBasePtr keeps no share
            // Resetting full drops the count from 2 to 1, so the object must live on through copy.
            // Releasing copy then takes it to 0 and the watch expires.
            expectSilent(call("MF/" + ptr + "/reset#[void]", {&full}));
            EXPECT_TRUE(isEmpty(cls, full));
            EXPECT_FALSE(isEmpty(cls, copy));
            EXPECT_FALSE(watch.expired());
            expectSilent(call("MF/" + ptr + "/release#[void]", {&copy}));
            EXPECT_TRUE(watch.expired());
            // The reset and release keys emptied the pointers but left the pointer objects
            // themselves in place, so both handles still have to be released.
            release(ptr, copy);
            release(ptr, full);
        }
        // Counts, classes and holders.
        HArray extra = i64(0);
        // A wrong number of inputs is expected to pass silently, unlike a handle of the wrong
        // class, which must give an error.
        expectSilent(call("A/" + ptr, {&extra}));
        expectSilent(call("MF/" + ptr + "/empty#[bool]", {}));
        expectSilent(call("MF/" + ptr + "/empty#[bool]", {&empty, &extra}));
        expectSilent(call("MF/" + ptr + "/reset#[void]", {&empty, &extra}));
        // The address is that of a real pointer and only the class identifier is wrong, so a
        // refusal can come only from the identifier check. The ParamGrid row borrows TrainData's
        // identifier and other rows borrow ParamGrid's, so it never matches the row's own.
        HArray other =
            makeHandle({readHandle(empty).address,
                        b.ptr == classid::of<cv::Ptr<cv::ml::ParamGrid>> ? classid::of<cv::Ptr<cv::ml::TrainData>>
                                                                         : classid::of<cv::Ptr<cv::ml::ParamGrid>>,
                        0, 0});
        expectError(call("MF/" + ptr + "/empty#[bool]", {&other}), kInterface, kAccessViolation);
        expectError(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&other}), kInterface, kAccessViolation);
        // The class is right but the address is zero. Methods must report a null object, while the
        // destructor key further down accepts the same handle silently.
        HArray null = makeHandle({0, b.ptr, 0, b.ptr + 1});
        expectError(call("MF/" + ptr + "/release#[void]", {&null}), kInterface, errors::kNullObject);
        // The holder identifier is the const form, n + 2, which this constructor refuses although
        // the destructor accepts it. The holder address belongs to a holder of another type, so
        // the refusal has to come before it is used.
        HArray constObjectHolder = makeHandle({0x1000, b.object, readHandle(empty).sharedPtrAddress, b.object + 2});
        expectError(call("A/" + ptr + "@[std::__1::shared_ptr<" + cls + ">]ConstRef", {&constObjectHolder}), kInterface,
                    kAccessViolation);
        // Here the object's class is right and the holder carries n where n + 1 is needed, so the
        // destructor must check the holder identifier as well.
        HArray wrongHolder = makeHandle({readHandle(empty).address, b.ptr, readHandle(empty).sharedPtrAddress, b.ptr});
        expectError(call("D/" + ptr, {&wrongHolder}), kInterface, kAccessViolation);
        expectError(call("D/" + ptr, {&other}), kInterface, kAccessViolation);
        expectSilent(call("D/" + ptr, {&null}));
        expectSilent(call("D/" + ptr, {}));
        // The destructor takes n+2 as it takes n+1, and ignores further inputs.
        testhost::HandleFields f = readHandle(emptyCopy);
        // Only the holder identifier changes; the addresses are still those of emptyCopy. The
        // destructor call below therefore uses up emptyCopy, which is why it is not released again
        // at the end.
        f.sharedPtrClassID = b.ptr + 2;
        HArray asConst = makeHandle(f);
        expectSilent(call("D/" + ptr, {&asConst, &extra}));
        release(ptr, fromNothing);
        release(ptr, empty);
    }
}

TEST_F(PointerKeys, GridPointersShareTheGridOfAnOwningHandle) {
    // The grid runs from 1 to 9 with step 3, and the 9 is read back later to show that the object
    // is still intact.
    HArray a = f64(1), b = f64(9), s = f64(3);
    const HArray grid = one(call("A/cv::ml::ParamGrid@[double],[double],[double]", {&a, &b, &s}));
    const std::string ptr = "cv::Ptr<cv::ml::ParamGrid>";
    const HArray shared = one(call("A/" + ptr + "@[std::__1::shared_ptr<cv::ml::ParamGrid>]ConstRef", {&grid}));
    EXPECT_FALSE(isEmpty("cv::ml::ParamGrid", shared));
    // Equal addresses show that the pointer shares the existing grid and has not copied it.
    EXPECT_EQ(heldAddress("cv::ml::ParamGrid", shared), readHandle(grid).address);
    std::weak_ptr<cv::ml::ParamGrid> watch = sharedOf<cv::ml::ParamGrid>(shared);
    // The original handle goes first on purpose: from here the shared pointer alone keeps the grid
    // alive, so reading maxVal proves that it holds a real share.
    release("cv::ml::ParamGrid", grid);
    const HArray object = one(call(basePtrKey("cv::ml::ParamGrid"), {&shared}));
    EXPECT_EQ(realOf(call("DM/?get/cv::ml::ParamGrid/maxVal", {&object})), 9);
    release(ptr, shared);
    EXPECT_TRUE(watch.expired());
    // An element of a grid array has no holder: the pointer is empty.
    const HArray array = newArray("cv::ml::ParamGrid", {1});
    HArray zero = i64(0);
    const HArray elem = one(call("V/cv::ml::ParamGrid/getElem", {&array, &zero}));
    const HArray fromElem = one(call("A/" + ptr + "@[std::__1::shared_ptr<cv::ml::ParamGrid>]ConstRef", {&elem}));
    EXPECT_TRUE(isEmpty("cv::ml::ParamGrid", fromElem));
    release(ptr, fromElem);
    // The element handle only refers into the array, so the array is deleted last and the element
    // is not released by itself.
    deleteArray("cv::ml::ParamGrid", array);
}

// The decision tree's pointer takes the holders of the forests derived from
// it (then looks the holder up); the boosting pointer takes none but its own.
TEST_F(PointerKeys, TreePointersTakeTheHoldersOfDerivedTrees) {
    // The addresses are invented, so the error code tells how far a call got: an unknown handle
    // means that the class was accepted and the lookup failed, an access violation that the class
    // itself was refused.
    HArray boostHolder = makeHandle({0x1000, classid::of<cv::ml::Boost>, 0x2000, classid::of<cv::ml::Boost> + 1}),
           forestHolder = makeHandle({0x1000, classid::of<cv::ml::RTrees>, 0x2000, classid::of<cv::ml::RTrees> + 1}),
           treeHolder = makeHandle({0x1000, classid::of<cv::ml::DTrees>, 0x2000, classid::of<cv::ml::DTrees> + 1});
    const std::string fromShared = "A/cv::Ptr<cv::ml::DTrees>@[std::__1::shared_ptr<cv::ml::DTrees>]ConstRef";
    expectError(call(fromShared, {&boostHolder}), kInterface, errors::kUnknownHandle);
    expectError(call(fromShared, {&forestHolder}), kInterface, errors::kUnknownHandle);
    expectError(call(fromShared, {&treeHolder}), kInterface, errors::kUnknownHandle);
    expectError(call("A/cv::Ptr<cv::ml::Boost>@[std::__1::shared_ptr<cv::ml::Boost>]ConstRef", {&treeHolder}),
                kInterface, kAccessViolation);
    // Handle fields of any numeric host type are read as numbers.
    HArray a = f64(1), b = f64(9), s = f64(3);
    const HArray grid = one(call("A/cv::ml::ParamGrid@[double],[double],[double]", {&a, &b, &s}));
    // A double holds whole numbers exactly only up to 2^53; 2^53 + 1, for example, would round to
    // 2^53 and name another address.
    HArray address = HArray::scalar<double>(static_cast<double>(readHandle(grid).address)),
           id = HArray::scalar<double>(classid::of<cv::ml::ParamGrid>), zero = HArray::scalar<double>(0),
           holderId = HArray::scalar<double>(classid::of<cv::ml::ParamGrid> + 1);
    // The case runs only if the address survives the trip to double and back. The holder address
    // is zero, so the rebuilt handle merely borrows the grid, and the original handle still
    // releases it.
    if (static_cast<std::uint64_t>(static_cast<double>(readHandle(grid).address)) == readHandle(grid).address) {
        HArray asDoubles = HArray::structure({1, 1}, {"address", "classID", "sharedPtrAddress", "sharedPtrClassID"},
                                             {&address, &id, &zero, &holderId});
        EXPECT_EQ(realOf(call("DM/?get/cv::ml::ParamGrid/maxVal", {&asDoubles})), 9);
    }
    release("cv::ml::ParamGrid", grid);
}

TEST_F(PointerKeys, AdaptorsLendTheObjectAndOwnNothing) {
    for (const Bound& b : kBound) {
        SCOPED_TRACE(b.cls);
        const std::string cls = b.cls, adaptor = "BasePtr<" + cls + ">";
        const HArray a = one(call("A/" + adaptor, {}));
        EXPECT_EQ(readHandle(a).classID, b.adaptor);
        EXPECT_EQ(readHandle(a).sharedPtrClassID, b.adaptor + 1);
        EXPECT_NE(readHandle(a).sharedPtrAddress, 0u);
        // The form of a handle to no object: both addresses are zero, yet the object and holder
        // identifiers are still filled in.
        const testhost::HandleFields nothing{0, b.object, 0, b.object + 1};
        EXPECT_EQ(readHandle(one(call("DM/?get/" + adaptor + "/basePtr", {&a}))), nothing);
        const HArray copy = one(call("A/" + adaptor + "@[" + adaptor + "]ConstRef", {&a}));
        EXPECT_NE(readHandle(copy).address, readHandle(a).address);
        // Each adaptor has a holder of its own, so the copy can be released without touching the
        // first.
        EXPECT_NE(readHandle(copy).sharedPtrAddress, readHandle(a).sharedPtrAddress);
        EXPECT_EQ(readHandle(one(call("DM/?get/" + adaptor + "/basePtr", {&copy}))), nothing);
        // No key exists for setting basePtr, so the field can only be read.
        EXPECT_EQ(libtest::lib().lookup(("DM/?set/" + adaptor + "/basePtr").c_str()), nullptr);
        // getBasePtr: the object of a holding pointer, twice the same, none for an empty one.
        made::Objects p;
        if (const HArray full = holding(b, p)) {
            // Two separate calls must give the same address, since each lends the object already
            // held and makes no new one.
            const HArray first = one(call(basePtrKey(cls), {&full})), second = one(call(basePtrKey(cls), {&full}));
            EXPECT_EQ(readHandle(first).address, readHandle(second).address);
            EXPECT_NE(readHandle(first).address, 0u);
            EXPECT_EQ(readHandle(first).classID, b.object);
            EXPECT_EQ(readHandle(first).sharedPtrAddress, 0u);
            EXPECT_EQ(readHandle(first).sharedPtrClassID, b.object + 1);
            // The object's own destructor key releases nothing for it; the adaptor's refuses it.
            expectSilent(call("D/" + cls, {&first}));
            expectError(call("D/" + adaptor, {&first}), kInterface, kAccessViolation);
            // Run after both destructor calls to show that the borrowed handle did not destroy the
            // object: the pointer still holds it at the same address.
            EXPECT_EQ(heldAddress(cls, full), readHandle(first).address);
            release(ptrOf(cls), full);
        }
        const HArray emptyPtr = one(call("A/" + ptrOf(cls), {}));
        EXPECT_EQ(readHandle(one(call(basePtrKey(cls), {&emptyPtr}))), nothing);
        // Refusals and counts.
        HArray otherPtr =
            makeHandle({readHandle(emptyPtr).address,
                        b.ptr == classid::of<cv::Ptr<cv::ml::SVM>> ? classid::of<cv::Ptr<cv::ml::ParamGrid>>
                                                                   : classid::of<cv::Ptr<cv::ml::SVM>>,
                        0, 0});
        expectError(call(basePtrKey(cls), {&otherPtr}), kInterface, kAccessViolation);
        // An adaptor is not a shared pointer, so passing one where the pointer belongs is refused
        // by class, although its address is valid.
        expectError(call(basePtrKey(cls), {&a}), kInterface, kAccessViolation);
        // Both have the right class and a zero address, so the class check passes and the null
        // check is the one that answers.
        HArray nullPtr = makeHandle({0, b.ptr, 0, 0}), nullAdaptor = makeHandle({0, b.adaptor, 0, 0});
        expectError(call(basePtrKey(cls), {&nullPtr}), kInterface, errors::kNullObject);
        expectError(call("A/" + adaptor + "@[" + adaptor + "]ConstRef", {&nullAdaptor}), kInterface, errors::kNullObject);
        expectError(call("DM/?get/" + adaptor + "/basePtr", {&nullAdaptor}), kInterface, errors::kNullObject);
        expectSilent(call(basePtrKey(cls), {}));
        expectSilent(call(basePtrKey(cls), {&emptyPtr, &emptyPtr}));
        expectSilent(call("A/" + adaptor, {&a}));
        expectSilent(call("DM/?get/" + adaptor + "/basePtr", {}));
        HArray wrongHolder = makeHandle({readHandle(a).address, b.adaptor, readHandle(a).sharedPtrAddress, b.adaptor});
        expectError(call("D/" + adaptor, {&wrongHolder}), kInterface, kAccessViolation);
        testhost::HandleFields f = readHandle(copy);
        f.sharedPtrClassID = b.adaptor + 2;
        HArray asConst = makeHandle(f);
        // Releases copy through its const holder identifier, so copy itself must not be released
        // again.
        release(adaptor, asConst);
        // Reading a after its copy is gone confirms that the two share no storage.
        EXPECT_EQ(readHandle(one(call("DM/?get/" + adaptor + "/basePtr", {&a}))), nothing);
        release(adaptor, a);
        release(ptrOf(cls), emptyPtr);
    }
}

}  // namespace QX_UNIT
}  // namespace
