// The blob detector, its parameter record and its host-side arrays,
// compared with OpenCV's blob detector.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/features2d.hpp"
#include "common/onethread.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace ftest;
using Params = cv::SimpleBlobDetector::Params;

// The one key serves two input counts in the tests here: with a record handle as input 0 the
// detector takes that record, and with no input it takes the default parameters.
const std::string kCreate =
    "MF/static/cv::SimpleBlobDetector/create@[cv::SimpleBlobDetector::Params]ConstRef#[cv::Ptr<cv::SimpleBlobDetector>]";
const std::string kParams = "cv::SimpleBlobDetector::Params";

// Builds the key that reads one member: get("minArea") gives
// "DM/?get/cv::SimpleBlobDetector::Params/minArea". Its one input is the record handle; the key
// from set() takes the record handle first and the new value second.
std::string get(const std::string& m) { return "DM/?get/" + kParams + "/" + m; }
std::string set(const std::string& m) { return "DM/?set/" + kParams + "/" + m; }

// GoogleTest builds the fixture anew for each test, so the images are made again every time and no
// test can hand an altered one to the next.
class Blobs : public libtest::OneThreadTest {
protected:
    const cv::Mat image = testImage();
    // Each pixel v becomes 255 - v in a matrix of its own, so a pixel of 200 turns into 55 here
    // while image keeps its 200.
    const cv::Mat inverted = 255 - testImage();  // dark blobs, as the default parameters look for
};

// One row for each parameter: its key name, the host type its getter should answer with, and a
// direct read of the C++ member. The read widens everything to double, so that float, bool, 8-bit
// and size_t members fit in one table.
struct Member {
    const char* name;
    bool floating;  // a float member: double host values
    std::function<double(const Params&)> read;
};
// The floating flag must agree with the host type the getter returns, because the test asserts the
// type before it looks at the value. Widening a float to double is exact, so the values can be
// compared for equality; the size_t member is exact too as long as it stays below 2^53.
std::vector<Member> members() {
    return {
        {"thresholdStep", true, [](const Params& p) { return p.thresholdStep; }},
        {"minThreshold", true, [](const Params& p) { return p.minThreshold; }},
        {"maxThreshold", true, [](const Params& p) { return p.maxThreshold; }},
        {"minRepeatability", false, [](const Params& p) { return static_cast<double>(p.minRepeatability); }},
        {"minDistBetweenBlobs", true, [](const Params& p) { return p.minDistBetweenBlobs; }},
        {"filterByColor", false, [](const Params& p) { return p.filterByColor; }},
        {"blobColor", false, [](const Params& p) { return p.blobColor; }},
        {"filterByArea", false, [](const Params& p) { return p.filterByArea; }},
        {"minArea", true, [](const Params& p) { return p.minArea; }},
        {"maxArea", true, [](const Params& p) { return p.maxArea; }},
        {"filterByCircularity", false, [](const Params& p) { return p.filterByCircularity; }},
        {"minCircularity", true, [](const Params& p) { return p.minCircularity; }},
        {"maxCircularity", true, [](const Params& p) { return p.maxCircularity; }},
        {"filterByInertia", false, [](const Params& p) { return p.filterByInertia; }},
        {"minInertiaRatio", true, [](const Params& p) { return p.minInertiaRatio; }},
        {"maxInertiaRatio", true, [](const Params& p) { return p.maxInertiaRatio; }},
        {"filterByConvexity", false, [](const Params& p) { return p.filterByConvexity; }},
        {"minConvexity", true, [](const Params& p) { return p.minConvexity; }},
        {"maxConvexity", true, [](const Params& p) { return p.maxConvexity; }},
    };
}

TEST_F(Blobs, NewRecordsReadBackTheLibraryDefaults) {
    Owned o;
    const HArray& p = o.make(kParams, "A/" + kParams);
    EXPECT_EQ(readHandle(p).classID, classid::of<cv::SimpleBlobDetector::Params>);
    // The holder identifier is the class identifier plus one, a pattern the checks on the other
    // classes use as well.
    EXPECT_EQ(readHandle(p).sharedPtrClassID, classid::of<cv::SimpleBlobDetector::Params> + 1);
    // The expected values come from a record that the linked OpenCV builds, not from constants, so
    // the test follows the library if its defaults change.
    const Params ref;
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        const HArray v = make(get(m.name), {&p});
        // The type is asserted first, so a getter that answers in the wrong host type ends the
        // test before its value is read as something it is not.
        if (m.floating) {
            ASSERT_EQ(v.type(), testhost::typeCode<double>());
            EXPECT_EQ(v.scalarValue<double>(), m.read(ref));
        } else {
            // Booleans, the 8-bit colour and the size_t count all reach the host as 64-bit
            // integers.
            ASSERT_EQ(v.type(), testhost::typeCode<long long>());
            EXPECT_EQ(static_cast<double>(v.scalarValue<long long>()), m.read(ref));
        }
    }
}

TEST_F(Blobs, MemberWritesConvertAsTheMemberTypes) {
    // The host type of out does double duty: it is the type the getter must return, and it chooses
    // which comparison the loop makes.
    struct Write {
        const char* member;
        HArray in;
        HArray out;
    };
    // The rows run in order on one record, and later checks need what they leave behind:
    // thresholdStep at -2 and minRepeatability at 7. The 8-bit colour keeps the low byte, so 256
    // becomes 0 and -1 becomes 255. Any non-zero Boolean input, such as 2 or -5, reads back as 1.
    // The 0.1 is rounded to the nearest float and comes back as about 0.1000000015.
    const std::vector<Write> writes = {
        {"minArea", f64(0.1), f64(static_cast<double>(0.1f))},
        {"thresholdStep", f64(-2), f64(-2)},
        {"blobColor", i64(256), i64(0)},
        {"blobColor", i64(-1), i64(255)},
        {"filterByArea", i64(2), i64(1)},
        {"filterByArea", i64(-5), i64(1)},
        {"filterByArea", i64(0), i64(0)},
        {"minRepeatability", i64(-1), i64(-1)},
        {"minRepeatability", i64(7), i64(7)},
        {"maxConvexity", f64(3.5), f64(3.5)},
    };
    Owned o;
    const HArray& p = o.make(kParams, "A/" + kParams);
    for (const Write& w : writes) {
        SCOPED_TRACE(w.member);
        expectSilent(call(set(w.member), {&p, &w.in}));
        const HArray v = make(get(w.member), {&p});
        ASSERT_EQ(v.type(), w.out.type());
        if (w.out.type() == testhost::typeCode<double>())
            EXPECT_EQ(v.scalarValue<double>(), w.out.scalarValue<double>());
        else
            EXPECT_EQ(v.scalarValue<long long>(), w.out.scalarValue<long long>());
    }
    // Reads the C++ object behind the handle, so a setter and a getter that were wrong in matching
    // ways could not hide it. The 7 is from the last minRepeatability row of the table.
    EXPECT_EQ(objectOf<Params>(p).minRepeatability, 7u);
    const HArray minusOne = i64(-1);
    expectSilent(call(set("minRepeatability"), {&p, &minusOne}));
    // In the unsigned member, -1 wraps to the largest size_t, yet the getter shows it as -1 again,
    // as the table's row expects. Only the object itself shows which value is stored.
    EXPECT_EQ(objectOf<Params>(p).minRepeatability, SIZE_MAX);
    // A value of the wrong host type changes nothing.
    const HArray d = f64(1), i = i64(1);
    // Host types are not converted into each other: a double is refused for a Boolean member, and
    // on the next line an integer is refused for a float member.
    expectError(call(set("filterByColor"), {&p, &d}), kHostError, kWrongType);
    expectError(call(set("thresholdStep"), {&p, &i}), kHostError, kWrongType);
    // Still the -2 written by the table, so the refused integer 1 did not reach the record.
    EXPECT_EQ(make(get("thresholdStep"), {&p}).scalarValue<double>(), -2.0);
    // Other handles and counts.
    const HArray notParams = withFields(p, [](HandleFields& f) { f.classID = classid::of<cv::SimpleBlobDetector>; });
    // The handle still carries the address of a real record; only its classID differs, so the
    // refusal rests on the identifier alone.
    expectError(call(get("minArea"), {&notParams}), kInterface, kAccessViolation);
    // A getter with one input too many and a setter with one too few both end quietly, without an
    // error.
    expectSilent(call(get("minArea"), {&p, &p}));
    expectSilent(call(set("minArea"), {&p}));
}

TEST_F(Blobs, CopiesAreIndependentAndRecordsPersist) {
    Owned o;
    const HArray& p = o.make(kParams, "A/" + kParams);
    const HArray area = f64(123);
    expectSilent(call(set("minArea"), {&p, &area}));
    // The copy key is the plain constructor key with the argument list added, and its one input is
    // the record to copy.
    const HArray& copy = o.make(kParams, "A/" + kParams + "@[" + kParams + "]ConstRef", {&p});
    EXPECT_EQ(make(get("minArea"), {&copy}).scalarValue<double>(), 123.0);
    const HArray other = f64(7);
    // The copy is changed after it was made, and the original must still answer 123; if the two
    // shared one object it would answer 7.
    expectSilent(call(set("minArea"), {&copy, &other}));
    EXPECT_EQ(make(get("minArea"), {&p}).scalarValue<double>(), 123.0);
    // write into a storage and read back into a fresh record, as OpenCV does.
    const HArray& storage = o.storage(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    expectSilent(call("MF/" + kParams + "/write@[cv::FileStorage]Ref#[void]", {&p, &storage}));
    // releaseAndGetString closes the storage and hands over the text, so this must come after the
    // write and nothing can be written to this storage later.
    const std::string text = objectOf<cv::FileStorage>(storage).releaseAndGetString();
    cv::FileStorage refFs(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    // The same C++ record is written directly by OpenCV, so the two texts can differ only through
    // the path the key took.
    objectOf<Params>(p).write(refFs);
    EXPECT_EQ(text, refFs.releaseAndGetString());
    const HArray& node = o.readBack(text);
    // A new record starts with the library's default minArea, not 123, so the value checked after
    // the read can only have come from the text.
    const HArray& fresh = o.make(kParams, "A/" + kParams);
    expectSilent(call("MF/" + kParams + "/read@[cv::FileNode]ConstRef#[void]", {&fresh, &node}));
    EXPECT_EQ(make(get("minArea"), {&fresh}).scalarValue<double>(), 123.0);
    // Keeps the node's address but labels it as a file storage, which the read key must refuse.
    const HArray notNode = withFields(node, [](HandleFields& f) { f.classID = kFileStorage; });
    expectError(call("MF/" + kParams + "/read@[cv::FileNode]ConstRef#[void]", {&fresh, &notNode}), kInterface,
                kAccessViolation);
}

TEST_F(Blobs, DetectorsFromRecordsDetectAsOpenCV) {
    Owned o;
    const HArray& p = o.make(kParams, "A/" + kParams);
    // Plain integers stand for the colour and the Boolean, and a double for the float member, the
    // host types the setters require.
    const HArray dark = i64(0), on = i64(1), area = f64(30);
    expectSilent(call(set("filterByColor"), {&p, &on}));
    expectSilent(call(set("blobColor"), {&p, &dark}));
    expectSilent(call(set("minArea"), {&p, &area}));
    // create gives back two handles: pointer, which refers to the cv::Ptr handle, and object, the
    // handle of the detector it points to.
    const Made fromRecord = create(o, "cv::SimpleBlobDetector", kCreate, {&p});
    const Made fromDefaults = create(o, "cv::SimpleBlobDetector", kCreate);
    EXPECT_EQ(readHandle(*fromRecord.pointer).classID, classid::of<cv::Ptr<cv::SimpleBlobDetector>>);
    EXPECT_EQ(readHandle(fromRecord.object).classID, classid::of<cv::SimpleBlobDetector>);
    // The object handle is borrowed. It names the detector but has no holder, so the detector
    // lives only as long as the pointer does.
    EXPECT_EQ(readHandle(fromRecord.object).sharedPtrAddress, 0u);
    // The detector kept its own copy: changing the record afterwards changes nothing.
    const HArray light = i64(255);
    // The record now asks for light blobs, while the reference below still asks for dark ones. A
    // detector that read the record only when it ran would therefore find other keypoints than the
    // reference.
    expectSilent(call(set("blobColor"), {&p, &light}));
    Params refParams;
    // These three settings repeat the three writes made to the record before the detector was
    // created, and must change together with them.
    refParams.filterByColor = true;
    refParams.blobColor = 0;
    refParams.minArea = 30;
    const HArray& in = o.input(image);
    // Each library detector is paired with an OpenCV detector of the same settings; the first pair
    // uses the record, the second the defaults.
    for (const auto& [made, ref] : {std::pair{&fromRecord, cv::SimpleBlobDetector::create(refParams)},
                                    std::pair{&fromDefaults, cv::SimpleBlobDetector::create()}}) {
        // A new array in each round keeps the keypoints of the first detector out of the
        // comparison for the second.
        const HArray& kp = o.array("cv::KeyPoint");
        expectSilent(call(kDetect, {&made->object, &in, &kp}));
        std::vector<cv::KeyPoint> expected;
        ref->detect(image, expected);
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
    }
    EXPECT_EQ(make("MF/cv::SimpleBlobDetector/getDefaultName#[std::string]", {&fromRecord.object}).string(),
              cv::SimpleBlobDetector::create()->getDefaultName());
    // Counts and other handles.
    expectSilent(call(kCreate, {&p, &p}));
    // A detector handle is not a parameter record, although both classes belong to the same
    // detector.
    expectError(call(kCreate, {&fromRecord.object}), kInterface, kAccessViolation);
}

// Bare objects (constructor keys, array elements) are the library's class
// itself: named, copied and kept, but with the base class's detection.
TEST_F(Blobs, BareObjectsAndTheirArrays) {
    Owned o;
    const HArray& bare = o.make("cv::SimpleBlobDetector", "A/cv::SimpleBlobDetector");
    EXPECT_EQ(readHandle(bare).classID, classid::of<cv::SimpleBlobDetector>);
    EXPECT_EQ(readHandle(bare).sharedPtrClassID, classid::of<cv::SimpleBlobDetector> + 1);
    // Unlike the object handle that create returns, this one owns its object: its holder address
    // is not zero.
    EXPECT_NE(readHandle(bare).sharedPtrAddress, 0u);
    const HArray& in = o.input(inverted);
    const HArray& kp = o.array("cv::KeyPoint");
    EXPECT_EQ(call(kDetect, {&bare, &in, &kp}).errorId, kStd);
    const Made real = create(o, "cv::SimpleBlobDetector", kCreate);
    // Copying through the class's own copy constructor keeps only the part declared by
    // cv::SimpleBlobDetector. The working implementation behind real is left out, so the copy
    // fails to detect just as the bare object does.
    const HArray& copy = o.make("cv::SimpleBlobDetector", "A/cv::SimpleBlobDetector@[cv::SimpleBlobDetector]ConstRef", {&real.object});
    EXPECT_EQ(call(kDetect, {&copy, &in, &kp}).errorId, kStd);
    // The same image and array work with the real detector, which shows that the two errors above
    // came from the objects and not from the inputs.
    expectSilent(call(kDetect, {&real.object, &in, &kp}));
    EXPECT_FALSE(keypointsIn(kp).empty());
    // The pointer shares a bare object's holder; a borrowed handle gives an empty pointer.
    const std::string fromHolder = "A/cv::Ptr<cv::SimpleBlobDetector>@[std::__1::shared_ptr<cv::SimpleBlobDetector>]ConstRef";
    const HArray& shared = o.make("cv::Ptr<cv::SimpleBlobDetector>", fromHolder, {&bare});
    // The input is the borrowed handle of a live detector. It has no holder to share, so the
    // result is an empty pointer and not a second owner.
    const HArray& none = o.make("cv::Ptr<cv::SimpleBlobDetector>", fromHolder, {&real.object});
    EXPECT_EQ(make("MF/cv::Ptr<cv::SimpleBlobDetector>/empty#[bool]", {&shared}).scalarValue<long long>(), 0);
    EXPECT_EQ(make("MF/cv::Ptr<cv::SimpleBlobDetector>/empty#[bool]", {&none}).scalarValue<long long>(), 1);
    // Host-side arrays of bare objects.
    const HArray three = i64row({3});
    // One size, 3, makes a vector of three default objects that can grow. The two sizes used
    // further down make a raw buffer instead.
    const HArray& v = o.keepArray("cv::SimpleBlobDetector", make("V/cv::SimpleBlobDetector/createBySize", {&three}));
    EXPECT_EQ(readContainer(v).classID, classid::array<cv::SimpleBlobDetector>);
    EXPECT_EQ(readContainer(v).dimensions, (std::vector<std::int64_t>{3}));
    expectSilent(call("V/cv::SimpleBlobDetector/append", {&v, &real.object}));
    // Indices count from zero, so 3 is the element just appended and would have been out of range
    // before the append.
    const HArray idx = i64(3);
    // The container v still carries the size it was made with. updateQDA answers with a container
    // that shows the present size, four.
    const HArray grown = make("V/cv::SimpleBlobDetector/updateQDA", {&v});
    EXPECT_EQ(readContainer(grown).dimensions, (std::vector<std::int64_t>{4}));
    const HArray elem = make("V/cv::SimpleBlobDetector/getElem", {&grown, &idx});
    EXPECT_EQ(readHandle(elem).classID, classid::of<cv::SimpleBlobDetector>);
    // The element stays in the array's storage, so its handle is borrowed and must not be used
    // once the array is gone.
    EXPECT_EQ(readHandle(elem).sharedPtrAddress, 0u);
    EXPECT_EQ(make("MF/cv::SimpleBlobDetector/getDefaultName#[std::string]", {&elem}).string(),
              cv::SimpleBlobDetector().getDefaultName());
    // The container v still states three elements, yet index 3 is accepted: the bound is the live
    // vector's size of four, not the size recorded in the container.
    expectSilent(call("V/cv::SimpleBlobDetector/setElem", {&v, &idx, &bare}));
    // The removed element comes back in an owning handle, so it is handed to o.keep; a borrowed
    // one would refer to an element no longer in the array.
    const HArray last = o.keep("cv::SimpleBlobDetector", make("V/cv::SimpleBlobDetector/removeLast", {&v}));
    EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
    EXPECT_EQ(readContainer(make("V/cv::SimpleBlobDetector/updateQDA", {&v})).dimensions, (std::vector<std::int64_t>{3}));
    // The same index that setElem accepted a few lines earlier is out of range now that removeLast
    // has taken the vector back to three elements.
    const HArray out = i64(3);
    expectError(call("V/cv::SimpleBlobDetector/getElem", {&v, &out}), kInterface, kIndexOutOfRange);
    const HArray grid = i64row({2, 2});
    const HArray& buffer = o.keepArray("cv::SimpleBlobDetector", make("V/cv::SimpleBlobDetector/createBySize", {&grid}));
    // An addressType of 1 marks a raw buffer, where the vectors have 0. There is no vector whose
    // size could be looked up, so updateQDA returns the container as it was, and append is
    // refused.
    EXPECT_EQ(readContainer(buffer).addressType, 1u);
    EXPECT_EQ(readContainer(make("V/cv::SimpleBlobDetector/updateQDA", {&buffer})), readContainer(buffer));
    expectError(call("V/cv::SimpleBlobDetector/append", {&buffer}), kInterface, errors::kContainerMismatch);
}

}  // namespace QX_UNIT
}  // namespace
