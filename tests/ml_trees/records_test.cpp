// Tree node and split records and the host-side arrays of them.
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/ml.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mlt;

// These names serve twice: they are pasted into the keys and compared with Field::cls to pick a
// record's rows, so their text must match the table's exactly.
const std::string kNodeCls = "cv::ml::DTrees::Node", kSplitCls = "cv::ml::DTrees::Split";

// One field of a record. cls and name are pasted into the get and set keys, while type decides
// whether a value crosses as a 64-bit integer or as a double.
struct Field {
    const char* cls;
    const char* name;
    char type;  // d double, i int, b bool, f float
};
// Both records share this flat table, and loops over it skip the rows of the other class. A field
// added here also needs its own arm in the chain of defaults in the first test, whose last arm
// (split or subsetOfs) takes any name not matched before it.
const std::vector<Field> kFields = {
    {"cv::ml::DTrees::Node", "value", 'd'},     {"cv::ml::DTrees::Node", "classIdx", 'i'}, {"cv::ml::DTrees::Node", "parent", 'i'},
    {"cv::ml::DTrees::Node", "left", 'i'},      {"cv::ml::DTrees::Node", "right", 'i'},    {"cv::ml::DTrees::Node", "defaultDir", 'i'},
    {"cv::ml::DTrees::Node", "split", 'i'},     {"cv::ml::DTrees::Split", "varIdx", 'i'},  {"cv::ml::DTrees::Split", "inversed", 'b'},
    {"cv::ml::DTrees::Split", "quality", 'f'},  {"cv::ml::DTrees::Split", "next", 'i'},    {"cv::ml::DTrees::Split", "c", 'f'},
    {"cv::ml::DTrees::Split", "subsetOfs", 'i'},
};

HArray read(const Field& f, const HArray& h) { return one(call(std::string("DM/?get/") + f.cls + "/" + f.name, {&h})); }
// Hands back the whole call result, so that a caller can expect silence or an error from the same
// write.
testhost::CallResult write(const Field& f, const HArray& h, const HArray& v) {
    return call(std::string("DM/?set/") + f.cls + "/" + f.name, {&h, &v});
}
// A Boolean crosses as an integer too: it is written with i64 and read back as 0 or 1.
bool integral(const Field& f) { return f.type == 'i' || f.type == 'b'; }

using Records = LibraryTest;

// Each record goes through one life: made, compared with the defaults, written, copied, refused
// under wrong handles, released. The refusals come before the releases because they borrow the
// live record's address.
TEST_F(Records, RecordsAreMadeCopiedAndReadAsTheLibraryMakesThem) {
    // Default-constructed library records are the reference, so no default value is spelled out
    // here.
    const cv::ml::DTrees::Node node;
    const cv::ml::DTrees::Split split;
    for (const std::string& cls : {kNodeCls, kSplitCls}) {
        SCOPED_TRACE(cls);
        // The IDs around a record are consecutive: id is the record itself and id + 1 the holder a
        // new handle carries. Further down, id + 2 is accepted as a holder and id + 3 is refused.
        const std::uint32_t id = cls == kNodeCls ? kNode : kSplit;
        const HArray r = one(call("A/" + cls, {}));
        EXPECT_EQ(readHandle(r).classID, id);
        EXPECT_EQ(readHandle(r).sharedPtrClassID, id + 1);
        // A non-zero holder address marks a handle that owns its record; an element lent by an
        // array has zero here.
        EXPECT_NE(readHandle(r).sharedPtrAddress, 0u);
        // Defaults are the library's.
        for (const Field& f : kFields) {
            if (f.cls != cls) continue;
            SCOPED_TRACE(f.name);
            const HArray v = read(f, r);
            const std::string n = f.name;
            // A double holds every 32-bit integer, Boolean and float exactly, so one variable
            // serves all the field types without rounding.
            double expected = 0;
            if (cls == kNodeCls)
                expected = n == "value" ? node.value : n == "classIdx" ? node.classIdx : n == "parent" ? node.parent
                         : n == "left" ? node.left : n == "right" ? node.right : n == "defaultDir" ? node.defaultDir : node.split;
            else
                expected = n == "varIdx" ? split.varIdx : n == "inversed" ? split.inversed : n == "quality" ? split.quality
                         : n == "next" ? split.next : n == "c" ? split.c : split.subsetOfs;
            if (integral(f)) EXPECT_EQ(v.scalarValue<long long>(), static_cast<long long>(expected));
            else EXPECT_EQ(v.scalarValue<double>(), expected);
        }
        // Every field written, then copied whole.
        for (const Field& f : kFields) {
            if (f.cls != cls) continue;
            // 2.5 is exact in single precision as well, so float and double fields can both be
            // compared for equality after the copy.
            HArray v = integral(f) ? i64(3) : f64(2.5);
            expectSilent(write(f, r, v));
        }
        // The copy is taken between two rounds of writes. The source then gets 9 and 7, while the
        // copy must still read 3 and 2.5, or 1 for the Boolean, which stored 3 as true.
        const HArray copy = one(call("A/" + cls + "@[" + cls + "]ConstRef", {&r}));
        for (const Field& f : kFields) {
            if (f.cls != cls) continue;
            HArray v = integral(f) ? i64(9) : f64(7);
            expectSilent(write(f, r, v));
            if (integral(f)) EXPECT_EQ(read(f, copy).scalarValue<long long>(), f.type == 'b' ? 1 : 3) << f.name;
            else EXPECT_EQ(read(f, copy).scalarValue<double>(), 2.5) << f.name;
        }
        // Counts, classes and holders.
        HArray extra = i64(0), other = makeHandle({readHandle(r).address, cls == kNodeCls ? kSplit : kNode, 0, 0});
        // A surplus argument to the plain constructor and a missing one to the copy constructor
        // are both passed over without an error.
        expectSilent(call("A/" + cls, {&extra}));
        expectSilent(call("A/" + cls + "@[" + cls + "]ConstRef", {}));
        // The address is that of a live record, so the class ID alone causes this refusal.
        expectError(call("A/" + cls + "@[" + cls + "]ConstRef", {&other}), kInterface, kAccessViolation);
        // With the right class but a zero address the report is a different one, kNullObject.
        HArray null = makeHandle({0, id, 0, id + 1});
        expectError(call("A/" + cls + "@[" + cls + "]ConstRef", {&null}), kInterface, errors::kNullObject);
        HArray wrongHolder = makeHandle({readHandle(r).address, id, readHandle(r).sharedPtrAddress, id + 3});
        // The refused delete must leave the holder untouched, since r is released through its
        // proper handle at the end of the loop.
        expectError(call("D/" + cls, {&wrongHolder}), kInterface, kAccessViolation);
        // The copy's own holder is relabelled id + 2 and released under that label. Both handles
        // name the same holder, so copy itself must not be released again.
        testhost::HandleFields f = readHandle(copy);
        f.sharedPtrClassID = id + 2;
        HArray asConst = makeHandle(f);
        release(cls, asConst);
        release(cls, r);
    }
}

// Fields cross in their declared types: 32-bit integers keep their low bits,
// floats round to single precision, any non-zero Boolean is true.
TEST_F(Records, FieldsCrossInTheirTypes) {
    // One node and one split serve all the cases, and the values the cases leave behind are what
    // the refused writes below are checked against.
    const HArray node = one(call("A/" + kNodeCls, {})), split = one(call("A/" + kSplitCls, {}));
    struct Case {
        const char* name;
        bool isNode;
        HArray value;
        double expected;
    };
    std::vector<Case> cases;
    // 4294967301 is 2^32 + 5, so its low 32 bits give 5; in the same way 4294967303 below gives 7.
    cases.push_back({"classIdx", true, i64(4294967301LL), 5});
    cases.push_back({"left", true, i64(-1), -1});
    cases.push_back({"value", true, f64(0.1), 0.1});
    cases.push_back({"varIdx", false, i64(4294967303LL), 7});
    cases.push_back({"subsetOfs", false, i64(-1), -1});
    cases.push_back({"inversed", false, i64(5), 1});
    cases.push_back({"inversed", false, i64(0), 0});
    // The expected value is the float nearest to 0.1, widened back to double.
    cases.push_back({"quality", false, f64(0.1), 0.10000000149011612});
    cases.push_back({"c", false, f64(-2.5), -2.5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type letter can stay 0 because read and write use just the class and the name; the
        // type of the value read back picks the comparison.
        const Field f{c.isNode ? "cv::ml::DTrees::Node" : "cv::ml::DTrees::Split", c.name, 0};
        const HArray& h = c.isNode ? node : split;
        expectSilent(write(f, h, c.value));
        const HArray v = read(f, h);
        if (v.type() == 11) EXPECT_EQ(v.scalarValue<long long>(), static_cast<long long>(c.expected));
        else EXPECT_EQ(v.scalarValue<double>(), c.expected);
    }
    // A value of the wrong host type changes nothing.
    HArray wrongReal = i64(3), wrongInt = f64(3);
    expectError(call("DM/?set/cv::ml::DTrees::Node/value", {&node, &wrongReal}), kHostError, kWrongType);
    // 0.1 is what the "value" case stored, so finding it again shows that the refused write left
    // the field alone.
    EXPECT_EQ(read({"cv::ml::DTrees::Node", "value", 'd'}, node).scalarValue<double>(), 0.1);
    expectError(call("DM/?set/cv::ml::DTrees::Split/c", {&split, &wrongReal}), kHostError, "Can't convert");
    EXPECT_EQ(read({"cv::ml::DTrees::Split", "c", 'f'}, split).scalarValue<double>(), -2.5);
    expectError(call("DM/?set/cv::ml::DTrees::Split/inversed", {&split, &wrongInt}), kHostError, "Can't convert");
    // The other record's handle, and counts.
    expectError(call("DM/?get/cv::ml::DTrees::Split/c", {&node}), kInterface, kAccessViolation);
    // An integer is a valid value for left, despite the variable's name, so the split's handle is
    // the one thing wrong in this call.
    expectError(call("DM/?set/cv::ml::DTrees::Node/left", {&split, &wrongReal}), kInterface, kAccessViolation);
    expectSilent(call("DM/?get/cv::ml::DTrees::Node/left", {&node, &node}));
    expectSilent(call("DM/?set/cv::ml::DTrees::Node/left", {&node}));
    release(kNodeCls, node);
    release(kSplitCls, split);
}

TEST_F(Records, ArraysOfRecordsAreKeptOnTheLibrarySide) {
    for (const std::string& cls : {kNodeCls, kSplitCls}) {
        SCOPED_TRACE(cls);
        const std::uint32_t id = cls == kNodeCls ? kNode : kSplit;
        const std::uint32_t container =
            cls == kNodeCls ? classid::array<cv::ml::DTrees::Node> : classid::array<cv::ml::DTrees::Split>;
        // One integer field per record is enough to tell elements apart: default, 7 or 8.
        const Field probe = cls == kNodeCls ? Field{"cv::ml::DTrees::Node", "classIdx", 'i'} : Field{"cv::ml::DTrees::Split", "varIdx", 'i'};
        const std::string v = "V/" + cls + "/";
        const HArray empty = newArray(cls);
        // Arrays from newArray have address type 0 and can grow; those from createBySize have 1,
        // and append and removeLast refuse them below.
        EXPECT_EQ(readContainer(empty).addressType, 0u);
        EXPECT_EQ(readContainer(empty).classID, container);
        EXPECT_EQ(arrayLength(cls, empty), 0);
        const HArray vec = newArray(cls, {3});
        EXPECT_EQ(readContainer(vec).dimensions, std::vector<std::int64_t>{3});
        HArray sizes = i64row({2, 3});
        const HArray buffer = one(call(v + "createBySize", {&sizes}));
        EXPECT_EQ(readContainer(buffer).addressType, 1u);
        EXPECT_EQ(readContainer(buffer).dimensions, (std::vector<std::int64_t>{2, 3}));
        // A single index runs over both dimensions: 2 by 3 gives the elements 0 to 5, each a
        // default record.
        for (long long i = 0; i < 6; ++i) {
            HArray idx = i64(i);
            EXPECT_EQ(read(probe, one(call(v + "getElem", {&buffer, &idx}))).scalarValue<long long>(),
                      cls == kNodeCls ? cv::ml::DTrees::Node().classIdx : cv::ml::DTrees::Split().varIdx);
        }
        EXPECT_EQ(readContainer(one(call(v + "updateQDA", {&buffer}))), readContainer(buffer));
        // append: a default record, a copy; later writes to the source stay out.
        const HArray record = one(call("A/" + cls, {}));
        HArray seven = i64(7), eight = i64(8);
        expectSilent(write(probe, record, seven));
        expectSilent(call(v + "append", {&vec}));
        expectSilent(call(v + "append", {&vec, &record}));
        // Two records at once are passed over: the length goes from 3 to 4 with the default
        // record, to 5 with the copy, and stays at 5 here.
        expectSilent(call(v + "append", {&vec, &record, &record}));
        EXPECT_EQ(arrayLength(cls, vec), 5);
        // The source changes to 8 after it was appended, so element 4 must still read 7.
        expectSilent(write(probe, record, eight));
        HArray four = i64(4), zero = i64(0), five = i64(5);
        EXPECT_EQ(read(probe, one(call(v + "getElem", {&vec, &four}))).scalarValue<long long>(), 7);
        // getElem lends the element in place; setElem copies a record in.
        const HArray elem = one(call(v + "getElem", {&vec, &zero}));
        EXPECT_EQ(readHandle(elem).sharedPtrAddress, 0u);
        EXPECT_EQ(readHandle(elem).sharedPtrClassID, id + 1);
        expectSilent(write(probe, elem, seven));
        // The lent handle has no holder, so releasing it leaves the element in the array, as the
        // next read shows.
        release(cls, elem);
        EXPECT_EQ(read(probe, one(call(v + "getElem", {&vec, &zero}))).scalarValue<long long>(), 7);
        expectSilent(call(v + "setElem", {&vec, &zero, &record}));
        EXPECT_EQ(read(probe, one(call(v + "getElem", {&vec, &zero}))).scalarValue<long long>(), 8);
        // The array holds 5 elements, so index 5 is the first one past the end.
        expectError(call(v + "getElem", {&vec, &five}), kInterface, kIndexOutOfRange);
        expectError(call(v + "setElem", {&vec, &five, &record}), kInterface, kIndexOutOfRange);
        expectSilent(call(v + "setElem", {&vec, &zero}));
        // removeLast: an owning copy, the array one shorter.
        const HArray last = one(call(v + "removeLast", {&vec}));
        EXPECT_NE(readHandle(last).sharedPtrAddress, 0u);
        EXPECT_EQ(arrayLength(cls, vec), 4);
        // The array goes first and the removed record is read afterwards, which shows that it does
        // not live in the array's storage.
        deleteArray(cls, vec);
        EXPECT_EQ(read(probe, last).scalarValue<long long>(), 7);
        release(cls, last);
        expectError(call(v + "removeLast", {&empty}), kInterface, kEmptyArray);
        expectError(call(v + "append", {&buffer}), kInterface, errors::kContainerMismatch);
        expectError(call(v + "removeLast", {&buffer}), kInterface, errors::kContainerMismatch);
        HArray other = makeHandle({readHandle(record).address, cls == kNodeCls ? kSplit : kNode, 0, 0});
        expectError(call(v + "append", {&empty, &other}), kInterface, kAccessViolation);
        HArray negative = i64(-1);
        expectError(call(v + "createBySize", {&negative}), kStd, "");
        HArray huge = i64row({1LL << 40, 1LL << 40});
        // The product is 2^80, which wraps to 0 in 64-bit arithmetic, so the size has to be
        // refused before it is multiplied out unchecked.
        expectError(call(v + "createBySize", {&huge}), kInterface, kInvalidSize);
        // "classID" is not read: the storage's record alone tells the element type.
        testhost::ContainerFields relabelled = readContainer(empty);
        relabelled.classID = 7;
        HArray anyId = makeContainer(relabelled);
        // The relabelled container points at the same storage as empty, so it is not deleted
        // separately.
        EXPECT_EQ(arrayLength(cls, anyId), 0);
        const std::string otherCls = cls == kNodeCls ? kSplitCls : kNodeCls;
        // The storage records its element type, so a key of the other record refuses it even
        // though the array is empty.
        expectError(call("V/" + otherCls + "/updateQDA", {&empty}), kInterface, errors::kContainerMismatch);
        deleteArray(cls, empty);
        deleteArray(cls, buffer);
        release(cls, record);
    }
}

}  // namespace QX_UNIT
}  // namespace
