// Handle creation, reading, class-identifier acceptance and release.
#include <map>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/reasons.hpp"
#include "common/runtimetest.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using reasons::hex;
using testhost::HandleFields;
using testhost::readHandle;

// A holder this library did not issue or has released, as a reader of
// handles given outside a passthrough (whose inputs have no position) words
// it.
std::string unknownHolder(const char* className, std::uint64_t holder) {
    return std::string(kUnknownHandle) + ": an input (" + className + ") holds holder address " + hex(holder) +
           " that this library did not issue or has released";
}

class Handles : public RuntimeTest {
protected:
    template <typename T>
    static void expectRefused(const quilix::data::Array& h, const std::string& message) {
        try {
            (void)kx::kxCppGetPointer<T>(h);
            ADD_FAILURE() << "accepted";
        } catch (const kx::kxCppInterfaceException& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    template <typename T>
    static void expectReleaseRefused(const quilix::data::Array& h, const std::string& message) {
        try {
            kx::kxCppRelease<T>(h);
            ADD_FAILURE() << "released";
        } catch (const kx::kxCppInterfaceException& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
};

TEST_F(Handles, OwningHandleRecordsItsHolderUntilReleased) {
    auto mat = std::make_shared<cv::Mat>(3, 4, CV_8UC1, cv::Scalar(7));
    std::weak_ptr<cv::Mat> alive = mat;
    cv::Mat* raw = mat.get();
    quilix::data::Array h = kx::kxCppCreateStructFromPointer<cv::Mat>(std::move(mat));
    const HandleFields f = readHandle(unwrap(h));
    EXPECT_EQ(f.address, reinterpret_cast<std::uint64_t>(raw));
    EXPECT_EQ(f.classID, classid::of<cv::Mat>);
    EXPECT_NE(f.sharedPtrAddress, 0u);
    EXPECT_EQ(f.sharedPtrClassID, classid::of<cv::Mat> + 1);
    EXPECT_EQ(kx::kxCppSharedPtrObjQDASet.count({raw, 0}), 1u);
    EXPECT_EQ(kx::kxCppGetPointer<cv::Mat>(h), raw);
    kx::kxCppRelease<cv::Mat>(h);
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(kx::kxCppSharedPtrObjQDASet.count({raw, 0}), 0u);
    // A released handle is refused from then on, for reading and for release.
    expectRefused<cv::Mat>(h, unknownHolder("cv::Mat", f.sharedPtrAddress));
    expectReleaseRefused<cv::Mat>(h, unknownHolder("cv::Mat", f.sharedPtrAddress));
}

// Handle structs are only read, and a new one is held by its maker alone:
// neither asks the host to unshare (which would copy the fields), each
// reader views the struct once and reads each field it needs once.
TEST_F(Handles, HandlesAreMadeAndReadWithoutCopiesOrRepeatedReads) {
    auto mat = std::make_shared<cv::Mat>(2, 2, CV_8UC1);
    qdaTestLogClear();
    qdaTestLogEnable(1);
    quilix::data::Array h = kx::kxCppCreateStructFromPointer<cv::Mat>(std::move(mat));
    (void)kx::kxCppGetPointer<cv::Mat>(h);  // address, classID, sharedPtrAddress
    kx::kxCppRelease<cv::Mat>(h);            // sharedPtrAddress, sharedPtrClassID
    qdaTestLogEnable(0);
    std::map<int, int> calls;
    for (std::size_t i = 0; i < qdaTestLogSize(); ++i) {
        QdaLogEntry e;
        qdaTestLogEntry(i, &e);
        ++calls[e.operation];
    }
    qdaTestLogClear();
    EXPECT_EQ(calls[55], 0);  // no unshare step
    EXPECT_EQ(calls[16], 0);
    EXPECT_EQ(calls[59], 2);      // one view per reader
    EXPECT_EQ(calls[19], 4 + 5);  // four fields stored, five read
    EXPECT_EQ(calls[102], 4);
}

TEST_F(Handles, ConstObjectsGoToTheirOwnSet) {
    auto value = std::make_shared<const cv::Mat>(cv::Mat::eye(2, 2, CV_32F));
    const void* raw = value.get();
    quilix::data::Array h = kx::kxCppCreateStructFromPointer<const cv::Mat>(value);
    EXPECT_EQ(readHandle(unwrap(h)).sharedPtrClassID, classid::of<cv::Mat> + 2);
    EXPECT_EQ(kx::kxCppSharedPtrConstObjQDASet.count({raw, 0}), 1u);
    EXPECT_EQ(kx::kxCppSharedPtrObjQDASet.count({raw, 0}), 0u);
    EXPECT_EQ(kx::kxCppGetPointer<cv::Mat>(h), raw);  // a const object's handle reads like any other
    kx::kxCppRelease<cv::Mat>(h);
    EXPECT_EQ(value.use_count(), 1);
}

TEST_F(Handles, BorrowedHandlesOwnNothing) {
    cv::Mat m(2, 2, CV_8U);
    const RecordsGoWith records(m);
    const cv::Mat& cm = m;
    const HandleFields byRef = readHandle(unwrap(kx::kxCppCreateStructFromReference(m)));
    EXPECT_EQ(byRef,
              (HandleFields{reinterpret_cast<std::uint64_t>(&m), classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1}));
    EXPECT_EQ(readHandle(unwrap(kx::kxCppCreateStructFromReference(cm))).sharedPtrClassID, classid::of<cv::Mat> + 1);
    EXPECT_EQ(readHandle(unwrap(kx::kxCppCreateStructFromPointer(&cm))).sharedPtrClassID, classid::of<cv::Mat> + 2);
    EXPECT_EQ(readHandle(unwrap(kx::kxCppCreateStructFromPointer<cv::Mat>(static_cast<cv::Mat*>(nullptr)))),
              (HandleFields{0, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1}));
    // Releasing a borrowed handle leaves the object alone.
    quilix::data::Array h = kx::kxCppCreateStructFromReference(m);
    kx::kxCppRelease<cv::Mat>(h);
    EXPECT_EQ(m.rows, 2);
}

TEST_F(Handles, AddressZeroIsANullPointerWhateverTheIdentifier) {
    for (std::uint32_t id : {classid::of<cv::Mat>, classid::of<cv::CLAHE>, 0u, 999999u}) {
        quilix::data::Array h = wrap(testhost::makeHandle({0, id, 0, id + 1}));
        EXPECT_EQ(kx::kxCppGetPointer<cv::Mat>(h), nullptr);
        try {
            (void)kx::kxCppGetObject<cv::Mat>(h);
            ADD_FAILURE();
        } catch (const kx::kxCppInterfaceException& e) {
            EXPECT_STREQ(e.what(), "NullObject: an input (cv::Mat) is a handle of address 0");
        }
        kx::kxCppRelease<cv::Mat>(h);  // nothing to do
    }
    // The identifier is read before the address is tested.
    HArray zero = HArray::scalar<std::uint64_t>(0);
    HArray noId = HArray::structure({1, 1}, {"address"}, {&zero});
    try {
        (void)kx::kxCppGetPointer<cv::Mat>(wrap(noId));
        ADD_FAILURE();
    } catch (const quilix::Exception& e) {
        EXPECT_STREQ(e.what(), "Field does not exist in this struct.");
    }
}

TEST_F(Handles, DerivedClassesAreAcceptedAndConverted) {
    cv::Mat_<double> md(2, 2, 1.5);
    const RecordsGoWith mdRecords(md);
    quilix::data::Array h = kx::kxCppCreateStructFromReference(md);
    EXPECT_EQ(kx::kxCppGetPointer<cv::Mat>(h), static_cast<cv::Mat*>(&md));
    expectRefused<cv::Mat_<float>>(h, kAccessViolation);

    // cv::Algorithm is a virtual base of cv::ORB: the conversion goes through it.
    cv::Ptr<cv::ORB> orb = cv::ORB::create(123);
    const RecordsGoWith orbRecords(*orb);
    quilix::data::Array oh = kx::kxCppCreateStructFromPointer<cv::ORB>(orb.get());
    cv::Algorithm* algo = kx::kxCppGetPointer<cv::Algorithm>(oh);
    EXPECT_EQ(algo, static_cast<cv::Algorithm*>(orb.get()));
    EXPECT_EQ(algo->getDefaultName(), orb->getDefaultName());
    EXPECT_EQ(kx::kxCppGetPointer<cv::Feature2D>(oh)->descriptorSize(), 32);
}

TEST_F(Handles, UnrelatedIdentifiersAreAccessViolations) {
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE();
    const RecordsGoWith claheRecords(*clahe);
    quilix::data::Array claheHandle = kx::kxCppCreateStructFromPointer<cv::CLAHE>(clahe.get());
    expectRefused<cv::Mat>(claheHandle, kAccessViolation);
    expectRefused<cv::Ptr<cv::CLAHE>>(claheHandle, kAccessViolation);
    cv::Mat m;
    const RecordsGoWith mRecords(m);
    quilix::data::Array holderId = wrap(testhost::makeHandle(
        {reinterpret_cast<std::uint64_t>(&m), classid::of<cv::Mat> + 1, 0, classid::of<cv::Mat> + 2}));
    expectRefused<cv::Mat>(holderId, kAccessViolation);
    quilix::data::Array base = wrap(testhost::makeHandle(
        {reinterpret_cast<std::uint64_t>(&m), classid::of<cv::Algorithm>, 0, classid::of<cv::Algorithm> + 1}));
    expectRefused<cv::Mat>(base, kAccessViolation);
    // Field values of any numeric type are converted.
    (void)kx::kxCppCreateStructFromReference(m);  // a borrowed handle of m is recorded
    HArray addr = HArray::scalar<double>(static_cast<double>(reinterpret_cast<std::uint64_t>(&m)));
    HArray id = HArray::scalar<double>(classid::of<cv::Mat>);
    HArray zero = HArray::scalar<double>(0);
    HArray asDoubles = HArray::structure({1, 1}, {"address", "classID", "sharedPtrAddress", "sharedPtrClassID"},
                                         {&addr, &id, &zero, &id});
    if (static_cast<std::uint64_t>(static_cast<double>(reinterpret_cast<std::uint64_t>(&m))) ==
        reinterpret_cast<std::uint64_t>(&m)) {
        EXPECT_EQ(kx::kxCppGetPointer<cv::Mat>(wrap(asDoubles)), &m);
    }
}

TEST_F(Handles, ReleaseAcceptsOnlyItsClassHoldersAndRecordedOnes) {
    quilix::data::Array h = kx::kxCppCreateOwned<cv::Mat>(2, 2, CV_8U);
    HandleFields f = readHandle(unwrap(h));
    // Holder identifier of the class itself, of nothing, of a derived class.
    for (std::uint32_t wrong : {classid::of<cv::Mat>, 0u, classid::of<cv::Mat_<double>> + 1}) {
        HandleFields g = f;
        g.sharedPtrClassID = wrong;
        expectReleaseRefused<cv::Mat>(wrap(testhost::makeHandle(g)), kAccessViolation);
    }
    // A holder address this library never made.
    HandleFields forged = f;
    forged.sharedPtrAddress += 16;
    expectReleaseRefused<cv::Mat>(wrap(testhost::makeHandle(forged)), unknownHolder("cv::Mat", forged.sharedPtrAddress));
    expectRefused<cv::Mat>(wrap(testhost::makeHandle(forged)), unknownHolder("cv::Mat", forged.sharedPtrAddress));
    // A holder of another class under this class's identifiers.
    quilix::data::Array other = kx::kxCppCreateOwned<cv::Range>(1, 2);
    HandleFields o = readHandle(unwrap(other));
    o.sharedPtrClassID = classid::of<cv::Mat> + 1;
    expectReleaseRefused<cv::Mat>(wrap(testhost::makeHandle(o)),
                                  "UnknownHandle: an input (cv::Mat) holds holder address " + hex(o.sharedPtrAddress) +
                                      " of a cv::Range, which the release of a cv::Mat does not free");
    // Read as a matrix, the same handle names the range's holder over the
    // range: its label is not the class of what the holder keeps.
    o.classID = classid::of<cv::Mat>;
    expectRefused<cv::Mat>(wrap(testhost::makeHandle(o)),
                           reasons::text("UnknownHandle: an input (cv::Mat) is labelled with class identifier %u, but "
                                         "the object its holder %s keeps is a cv::Range (%u)",
                                         classid::of<cv::Mat>, hex(o.sharedPtrAddress).c_str(), classid::of<cv::Range>));
    // A holder over another object than the handle's address.
    HandleFields moved = f;
    moved.address += 8;
    expectRefused<cv::Mat>(wrap(testhost::makeHandle(moved)),
                           "UnknownHandle: an input (cv::Mat) holds holder address " + hex(f.sharedPtrAddress) +
                               ", whose object lies at " + hex(f.address) + ", not at the handle's address " +
                               hex(moved.address));
    // Borrowed: an accepted identifier does nothing; another is refused.
    cv::Mat m;
    kx::kxCppRelease<cv::Mat>(wrap(testhost::makeHandle(
        {reinterpret_cast<std::uint64_t>(&m), classid::of<cv::Mat_<double>>, 0, classid::of<cv::Mat_<double>> + 1})));
    expectReleaseRefused<cv::Mat>(wrap(testhost::makeHandle({reinterpret_cast<std::uint64_t>(&m),
                                                             classid::of<cv::CLAHE>, 0, classid::of<cv::CLAHE> + 1})),
                                  kAccessViolation);
    kx::kxCppRelease<cv::Mat>(h);
    kx::kxCppRelease<cv::Range>(other);
}

TEST_F(Handles, StaleKeyIsReplacedAndTheNewHandleOwns) {
    auto obj = std::make_shared<cv::Range>(3, 4);
    const void* raw = obj.get();
    kx::kxCppSharedPtrObjQDASet.insert({raw, classid::of<cv::Range>});  // a key left over from an object that is gone
    quilix::data::Array h = kx::kxCppCreateStructFromPointer<cv::Range>(obj);
    EXPECT_NE(readHandle(unwrap(h)).sharedPtrAddress, 0u);
    EXPECT_EQ(kx::kxCppSharedPtrObjQDASet.count({raw, 0}), 1u);
    kx::kxCppRelease<cv::Range>(h);
    EXPECT_EQ(kx::kxCppSharedPtrObjQDASet.count({raw, 0}), 0u);
}

TEST_F(Handles, SharedPointersFromHolders) {
    cv::Ptr<cv::ORB> orb = cv::ORB::create();
    quilix::data::Array owning = kx::kxCppCreateStructFromPointer<cv::ORB>(std::shared_ptr<cv::ORB>(orb));
    const long before = orb.use_count();
    {
        std::shared_ptr<cv::Feature2D> viaBase = kx::kxCppSharedFromHolder<cv::Feature2D>(owning);
        EXPECT_EQ(viaBase.get(), static_cast<cv::Feature2D*>(orb.get()));
        EXPECT_EQ(orb.use_count(), before + 1);
    }
    EXPECT_EQ(kx::kxCppSharedFromHolder<cv::ORB>(owning).get(), orb.get());
    // No holder: an empty pointer, whatever the identifiers.
    quilix::data::Array borrowed = kx::kxCppCreateStructFromPointer<cv::ORB>(orb.get());
    EXPECT_EQ(kx::kxCppSharedFromHolder<cv::Feature2D>(borrowed), nullptr);
    // A const holder, or a holder of an unrelated class, is refused.
    quilix::data::Array constOwner = kx::kxCppCreateStructFromPointer<const cv::Mat>(std::make_shared<const cv::Mat>());
    try {
        (void)kx::kxCppSharedFromHolder<cv::Mat>(constOwner);
        ADD_FAILURE();
    } catch (const kx::kxCppInterfaceException& e) {
        EXPECT_STREQ(e.what(), kAccessViolation);
    }
    try {
        (void)kx::kxCppSharedFromHolder<cv::CLAHE>(owning);
        ADD_FAILURE();
    } catch (const kx::kxCppInterfaceException& e) {
        EXPECT_STREQ(e.what(), kAccessViolation);
    }
    // A const object's holder labelled as a writable one's.
    HandleFields relabelled = readHandle(unwrap(constOwner));
    relabelled.sharedPtrClassID = classid::of<cv::Mat> + 1;
    try {
        (void)kx::kxCppSharedFromHolder<cv::Mat>(wrap(testhost::makeHandle(relabelled)));
        ADD_FAILURE();
    } catch (const kx::kxCppInterfaceException& e) {
        EXPECT_EQ(e.what(), reasons::text("UnknownHandle: an input (cv::Mat) carries holder class identifier %u, but "
                                          "its holder %s keeps a const cv::Mat, whose holder class identifier is %u",
                                          classid::of<cv::Mat> + 1, hex(relabelled.sharedPtrAddress).c_str(),
                                          classid::of<cv::Mat> + 2));
    }
    kx::kxCppRelease<cv::ORB>(owning);
    kx::kxCppRelease<cv::Mat>(constOwner);
    EXPECT_EQ(orb.use_count(), 1);
}

}  // namespace QX_UNIT
}  // namespace
