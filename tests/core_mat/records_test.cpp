// Allocators and the buffer-pool controller, host-side arrays of matrices,
// operation objects and allocators, text formatters, size and step records,
// and the shared pointer to a float.
#include "common/classids.hpp"
#include "common/densematrix.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;

// Drives the interface's text keys through `call()` with handles and plain host values, then
// compares the outcome with the library's own state. The outcomes told apart are a returned value,
// a silent call, an error with its identifier, and a refusal with its identifier. A handle carries
// an address and a class identifier, plus a shared pointer's address and class identifier, and
// many cases alter one of these to see which check answers first. Objects stay alive in `Obj` and
// `Vec` locals while borrowed handles point into them, so the order of declarations matters.
class MatRecords : public LibraryTest {};

// ---- allocators --------------------------------------------------------------------------

const char* const kAllocate = "MF/cv::MatAllocator/allocate@[cv::UMatData]Ptr,[cv::AccessFlag],[cv::UMatUsageFlags]#[bool]";
// A member key names the class and method, lists its parameters after `@` and its result after
// `#`. The object itself is not in that list, yet it is the first argument of the call: the one
// parameter here means two arguments.
const char* const kDeallocate = "MF/cv::MatAllocator/deallocate@[cv::UMatData]Ptr#[void]";
const char* const kMap = "MF/cv::MatAllocator/map@[cv::UMatData]Ptr,[cv::AccessFlag]#[void]";
const char* const kUnmap = "MF/cv::MatAllocator/unmap@[cv::UMatData]Ptr#[void]";

// Uses the standard allocator with three kinds of record: none, one in use by a matrix, and a
// handle of the wrong class.
TEST_F(MatRecords, AllocatorMethodsOnRecords) {
    const HArray alloc = one(call("MF/static/cv::Mat/getStdAllocator#[cv::MatAllocator]Ptr", {}));
    HArray nullRecord = handle(0, classid::of<cv::UMatData>);
    HArray read = i64(cv::ACCESS_READ), usage = i64(cv::USAGE_DEFAULT);
    const HArray ok = one(call(kAllocate, {&alloc, &nullRecord, &read, &usage}));
    EXPECT_EQ(ok.type(), 11);
    // The expected answer comes from the library with the same arguments, so the test fixes no
    // value of its own for allocating on a null record.
    EXPECT_EQ(ok.scalarValue<long long>(), cv::Mat::getStdAllocator()->allocate(nullptr, cv::ACCESS_READ, cv::USAGE_DEFAULT));
    // One argument too few, and below one too many, are both dropped without a report, even though
    // `allocate` has a result to return.
    expectSilent(call(kAllocate, {&alloc, &nullRecord, &read}));
    expectSilent(call(kAllocate, {&alloc, &nullRecord, &read, &usage, &usage}));
    Obj m = hostMatrix(sampleMatrix(2, 2, CV_8U));
    // The matrix handle has a valid address but the wrong class identifier for a record, and the
    // class is what is rejected.
    expectError(call(kAllocate, {&alloc, m.p(), &read, &usage}), kInterface, kAccessViolation);
    // a matrix's own record: map does nothing, unmap keeps it (the matrix refers to it)
    HArray u = one(call("DM/?get/cv::Mat/u", {m.p()}));
    expectSilent(call(kMap, {&alloc, &u, &read}));
    expectSilent(call(kUnmap, {&alloc, &u}));
    // The matrix's own reference is still the only one, so the map and unmap pair neither added
    // nor dropped a count.
    EXPECT_EQ(m.as<cv::Mat>().u->refcount, 1);
    // deallocate of a record a matrix refers to: the library's own check
    expectError(call(kDeallocate, {&alloc, &u}), kStd, "refcount");
    // A null record is accepted by `deallocate`, whereas `unmap` refuses one in the next test.
    expectSilent(call(kDeallocate, {&alloc, &nullRecord}));
    // the matrix still works
    Obj clone = makeMat("MF/cv::Mat/clone#[cv::Mat]", {m.p()});
    EXPECT_TRUE(sameMat(clone.as<cv::Mat>(), m.as<cv::Mat>()));
}

// A record built from its constructor has both counts at 0, since no matrix uses it. The library's
// `unmap` frees such a record, and its handle would then free it again, so the key has to refuse
// before the library is reached.
TEST_F(MatRecords, AllocatorNeverFreesARecordThatAHandleOwns) {
    const HArray alloc = one(call("MF/static/cv::Mat/getStdAllocator#[cv::MatAllocator]Ptr", {}));
    Obj record = make("cv::UMatData", "A/cv::UMatData@[cv::MatAllocator]ConstPtr", {&alloc});
    expectRefused(call(kUnmap, {&alloc, record.p()}), kInvalidArgument);
    expectRefused(call(kDeallocate, {&alloc, record.p()}), kInvalidArgument);
    HArray none = handle(0, classid::of<cv::UMatData>);
    expectRefused(call(kUnmap, {&alloc, &none}), kNullObject);
    // the record is released once, by its own handle (under the sanitizers a
    // second free would show here)
    reasontable::expectExactly({{kUnmap,
                                 {&alloc, record.p()},
                                 "InvalidArgument: data is a record no matrix refers to (refcount and urefcount 0), "
                                 "which the allocator would free while a host handle or another matrix owns it; the "
                                 "allocator takes only records that matrices refer to"}});
}

// Separates null, borrowed and wrongly labelled handles of allocators and controllers.
TEST_F(MatRecords, AllocatorAndControllerHandles) {
    Obj m = makeMat("A/cv::Mat", {});
    // A default matrix has no allocator set, so this handle has the right class but a null
    // address.
    HArray member = one(call("DM/?get/cv::Mat/allocator", {m.p()}));
    HArray read = i64(cv::ACCESS_READ);
    HArray record = handle(0, classid::of<cv::UMatData>);
    expectRefused(call(kMap, {&member, &record, &read}), errors::kNullObject);
    const HArray alloc = one(call("MF/static/cv::Mat/getDefaultAllocator#[cv::MatAllocator]Ptr", {}));
    expectSilent(call("D/cv::MatAllocator", {&alloc}));
    // The same null record passes here, which shows that the refusal above was about the null
    // allocator. It also shows that deleting the borrowed handle on the line before left the
    // allocator usable.
    expectSilent(call(kMap, {&alloc, &record, &read}));
    // The address and class are right, but the shared pointer is labelled as one to a `cv::MatOp`.
    // The label has to be rejected before 0x1000 is touched, as no object lives there.
    HArray owning =
        handle(readHandle(alloc).address, classid::of<cv::MatAllocator>, 0x1000, classid::of<cv::MatOp> + 1);
    expectError(call("D/cv::MatAllocator", {&owning}), kInterface, kAccessViolation);
    // an allocator is no controller, and the reverse
    expectError(call("MF/cv::BufferPoolController/getReservedSize#[unsigned long]", {&alloc}), kInterface,
                kAccessViolation);
    // The class check must come before any use of the address, because 0x1000 points to no
    // controller.
    HArray controller = handle(0x1000, classid::of<cv::BufferPoolController>);
    expectError(call(kUnmap, {&controller, &record}), kInterface, kAccessViolation);
    HArray noController = handle(0, classid::of<cv::BufferPoolController>);
    HArray size = i64(10);
    expectRefused(call("MF/cv::BufferPoolController/setMaxReservedSize@[unsigned long]#[void]", {&noController, &size}),
                  errors::kNullObject);
    // Without even the object argument the call is dropped, so no null check is reached.
    expectSilent(call("MF/cv::BufferPoolController/freeAllReservedBuffers#[void]", {}));
}

// ---- host-side arrays -------------------------------------------------------------------

TEST_F(MatRecords, ArraysOfMatricesBySize) {
    // One request for an array: `sizes` are the numbers passed, `dims` the shape of the host array
    // holding them, `addressType` the kind of container expected, and `count` the number of
    // elements. Type 0 is an array that can grow, type 1 a buffer of fixed shape.
    struct Case {
        std::vector<long long> sizes;
        std::vector<std::size_t> dims;
        std::uint64_t addressType;
        std::size_t count;
    };
    // No size or a single size gives a growable array, and two sizes give a buffer. {2, 3} holds 2
    // * 3 = 6 elements, while {2, 0} holds none and is still a buffer.
    const std::vector<Case> cases = {
        {{}, {1, 0}, 0, 0}, {{3}, {1, 1}, 0, 3}, {{2, 3}, {1, 2}, 1, 6}, {{2, 0}, {1, 2}, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes.size());
        HArray sizes = HArray::numeric<long long>(c.sizes, c.dims);
        Vec v("cv::Mat", one(call("V/cv::Mat/createBySize", {&sizes})));
        const ContainerFields f = readContainer(v.h());
        EXPECT_EQ(f.addressType, c.addressType);
        EXPECT_EQ(f.classID, classid::array<cv::Mat>);
        EXPECT_TRUE(v.h().field(0, "dimensions").sameData(sizes));
        for (std::size_t i = 0; i < c.count; ++i) {
            HArray idx = i64(static_cast<long long>(i));
            const HArray e = one(call("V/cv::Mat/getElem", {v.p(), &idx}));
            EXPECT_EQ(readHandle(e).classID, classid::of<cv::Mat>);
            // An element's handle has no shared pointer address, so it does not own the matrix,
            // although the shared pointer's class identifier is filled in all the same.
            EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
            EXPECT_EQ(readHandle(e).sharedPtrClassID, classid::of<cv::Mat> + 1);
            EXPECT_TRUE(objectOf<cv::Mat>(e).empty());
        }
        // The count is the first index past the end, because indexes start at 0. For the two empty
        // cases this tries index 0.
        HArray past = i64(static_cast<long long>(c.count));
        expectRefused(call("V/cv::Mat/getElem", {v.p(), &past}), kIndexOutOfRange);
        if (c.addressType == 1) expectRefused(call("V/cv::Mat/append", {v.p()}), errors::kContainerMismatch);
        const HArray fresh = one(call("V/cv::Mat/updateQDA", {v.p()}));
        // A buffer comes back unchanged with its shape. A growable array reports its current count
        // as a single dimension, so the request without sizes, whose shape was empty, now reads
        // {0}.
        if (c.addressType == 1)
            EXPECT_EQ(readContainer(fresh), readContainer(v.h()));
        else
            EXPECT_EQ(readContainer(fresh).dimensions, std::vector<std::int64_t>{static_cast<std::int64_t>(c.count)});
    }
}

// Follows one matrix through append, read, replace and remove, to show that the array holds
// headers over shared elements and not copies of the data.
TEST_F(MatRecords, ArraysOfMatricesShareElementsWithTheirSources) {
    HArray zero = i64row({0});
    Vec v("cv::Mat", one(call("V/cv::Mat/createBySize", {&zero})));
    Obj m = hostMatrix(sampleMatrix(2, 3, CV_32S));
    // Of the three appends, the first adds a default matrix at index 0, the second adds `m` at
    // index 1, and the third has one argument too many and is dropped. That leaves the two
    // elements expected below.
    expectSilent(call("V/cv::Mat/append", {v.p()}));
    expectSilent(call("V/cv::Mat/append", {v.p(), m.p()}));
    expectSilent(call("V/cv::Mat/append", {v.p(), m.p(), m.p()}));
    EXPECT_EQ(readContainer(one(call("V/cv::Mat/updateQDA", {v.p()}))).dimensions, std::vector<std::int64_t>{2});
    HArray i0 = i64(0), i1 = i64(1);
    const HArray e1 = one(call("V/cv::Mat/getElem", {v.p(), &i1}));
    // The write goes through `m` after the element was fetched, so seeing it through `e1` proves
    // that both headers reach the same memory.
    m.as<cv::Mat>().at<int>(1, 2) = 12345;
    EXPECT_EQ(objectOf<cv::Mat>(e1).at<int>(1, 2), 12345);
    // setElem replaces element 0 by a header over m's elements
    expectSilent(call("V/cv::Mat/setElem", {v.p(), &i0, m.p()}));
    EXPECT_EQ(objectOf<cv::Mat>(one(call("V/cv::Mat/getElem", {v.p(), &i0}))).data, m.as<cv::Mat>().data);
    // removeLast hands out an owning copy that outlives the array
    Obj last = makeMat("V/cv::Mat/removeLast", {v.p()});
    EXPECT_EQ(last.fields().sharedPtrClassID, classid::of<cv::Mat> + 1);
    EXPECT_EQ(readContainer(one(call("V/cv::Mat/updateQDA", {v.p()}))).dimensions, std::vector<std::int64_t>{1});
    Obj first = makeMat("V/cv::Mat/removeLast", {v.p()});
    // Two elements were removed, so the third removal finds the array empty and must be refused.
    // Removing from an empty vector would be undefined behaviour.
    expectRefused(call("V/cv::Mat/removeLast", {v.p()}), kEmptyArray);
    EXPECT_EQ(last.as<cv::Mat>().at<int>(1, 2), 12345);
    // The index has to be a 64-bit integer; a double is rejected as a host error even when its
    // value is a whole number.
    HArray asDouble = f64(0);
    expectError(call("V/cv::Mat/getElem", {v.p(), &asDouble}), kHostError, "");
    HArray none = handle(0, classid::of<cv::Mat>);
    expectRefused(call("V/cv::Mat/append", {v.p(), &none}), errors::kNullObject);
}

// Containers are checked by address and by class identifier, so an array of matrices cannot be
// passed off as another kind, nor the reverse.
TEST_F(MatRecords, ArraysOfOperationObjectsAndAllocatorsTakeOnlyTheirOwnContainers) {
    HArray n = i64row({1});
    Vec mats("cv::Mat", one(call("V/cv::Mat/createBySize", {&n})));
    for (const char* cls : {"cv::MatOp", "cv::MatAllocator"}) {
        SCOPED_TRACE(cls);
        expectRefused(call(std::string("V/") + cls + "/delete", {mats.p()}), errors::kContainerMismatch);
        expectRefused(call(std::string("V/") + cls + "/updateQDA", {mats.p()}), errors::kContainerMismatch);
        // A null container can be deleted without a report, like a null object handle.
        HArray none = makeContainer(
            {0,
             0,
             {0},
             std::string(cls) == "cv::MatOp" ? classid::array<cv::MatOp> : classid::array<cv::MatAllocator>});
        expectSilent(call(std::string("V/") + cls + "/delete", {&none}));
        // The class is right but no array was ever handed out at 0x1000. The refusal as an unknown
        // handle shows that an address is looked up and not simply followed.
        HArray unknown = makeContainer(
            {0x1000,
             0,
             {0},
             std::string(cls) == "cv::MatOp" ? classid::array<cv::MatOp> : classid::array<cv::MatAllocator>});
        expectRefused(call(std::string("V/") + cls + "/delete", {&unknown}), errors::kUnknownHandle);
    }
    // The reverse case: the address of a real array of matrices under another class's identifier.
    // The refusal must leave that array alive, since `mats` is used again below and releases it at
    // the end.
    for (std::uint32_t id : {classid::array<cv::MatOp>, classid::array<cv::MatAllocator>}) {
        HArray other = makeContainer({readContainer(mats.h()).address, 0, {1}, id});
        expectRefused(call("V/cv::Mat/delete", {&other}), errors::kContainerMismatch);
    }
    // updateQDA of a buffer checks its class identifier before it answers it.
    HArray twoByTwo = i64row({2, 2});
    Vec buffer("cv::Mat", one(call("V/cv::Mat/createBySize", {&twoByTwo})));
    const ContainerFields b = readContainer(buffer.h());
    for (const auto& [cls, id] :
         std::vector<std::pair<std::string, std::uint32_t>>{{"cv::Mat", classid::array<cv::Mat>},
                                                            {"cv::MatOp", classid::array<cv::MatOp>},
                                                            {"cv::MatAllocator", classid::array<cv::MatAllocator>}}) {
        SCOPED_TRACE(cls);
        // Only the label changes here, the address stays that of the matrix buffer. It is answered
        // unchanged for all three classes, so for a buffer the identifier decides and not what
        // lies at the address.
        HArray own = makeContainer({b.address, 1, {2, 2}, id});
        EXPECT_TRUE(one(call("V/" + cls + "/updateQDA", {&own})).sameData(own));
        // Gives each class an identifier that is not its own: `cv::Mat` gets the one of
        // `cv::MatOp`, the other two get the one of `cv::Mat`.
        HArray foreign =
            makeContainer({b.address,
                           1,
                           {2, 2},
                           id == classid::array<cv::Mat> ? classid::array<cv::MatOp> : classid::array<cv::Mat>});
        expectRefused(call("V/" + cls + "/updateQDA", {&foreign}), errors::kContainerMismatch);
    }
    // append reads its container before it looks at the count.
    HArray notAContainer = f64(0);
    expectError(call("V/cv::Mat/append", {&notAContainer, &notAContainer, &notAContainer}), kHostError, "");
    // With a valid container in front, the wrong count drops the call before the other arguments
    // are examined. They are containers too and would not pass as matrices.
    expectSilent(call("V/cv::Mat/append", {mats.p(), mats.p(), mats.p()}));
}

// ---- formatters ---------------------------------------------------------------------------

TEST_F(MatRecords, FormattersAreHeldThroughTheirSharedPointers) {
    // The format may be left out, in which case the library's default applies. The result is a
    // handle to the `cv::Ptr`, not to the formatter it holds.
    Obj f = make("cv::Ptr<cv::Formatter>", "MF/static/cv::Formatter/get@[cv::Formatter::FormatType]#[cv::Ptr<cv::Formatter>]", {});
    EXPECT_EQ(f.fields().classID, classid::of<cv::Ptr<cv::Formatter>>);
    EXPECT_EQ(f.fields().sharedPtrClassID, classid::of<cv::Ptr<cv::Formatter>> + 1);
    EXPECT_FALSE(f.as<cv::Ptr<cv::Formatter>>().empty());
    // 7 names no format, yet it is a valid value of the enumeration's type, so it reaches the
    // library, which still returns a formatter.
    HArray seven = i64(7);
    Obj f7 = make("cv::Ptr<cv::Formatter>", "MF/static/cv::Formatter/get@[cv::Formatter::FormatType]#[cv::Ptr<cv::Formatter>]",
                  {&seven});
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::Formatter>/empty#[bool]", {f7.p()})), 0);
    // 7 is the largest number the enumeration's bits hold; beyond, no format
    // type is made of the number.
    for (long long bad : {8LL, -1LL, (1LL << 32) + 9}) {
        // 8 is the first number past the range and -1 lies below it. The third needs more than 32
        // bits, so the number has to be checked at its full 64-bit width before it is narrowed.
        HArray t = i64(bad);
        expectRefused(call("MF/static/cv::Formatter/get@[cv::Formatter::FormatType]#[cv::Ptr<cv::Formatter>]", {&t}),
                      kInvalidArgument);
    }
    // the formatter inside is not reachable: a pointer handle is no formatter
    Obj m = makeMat("A/cv::Mat", {});
    expectError(call("MF/cv::Formatter/format@[cv::Mat]ConstRef#[cv::Ptr<cv::Formatted>]", {f.p(), m.p()}), kInterface,
                kAccessViolation);
    // The flag has a default, so one argument is a complete call and the class check is reached.
    // `format` on the next line needs its matrix, so there one argument is a wrong count and is
    // dropped before the handle is looked at.
    expectError(call("MF/cv::Formatter/setMultiline@[bool]#[void]", {f.p()}), kInterface, kAccessViolation);
    expectSilent(call("MF/cv::Formatter/format@[cv::Mat]ConstRef#[cv::Ptr<cv::Formatted>]", {f.p()}));
    HArray noFormatter = handle(0, classid::of<cv::Formatter>);
    expectRefused(call("MF/cv::Formatter/set32fPrecision@[int]#[void]", {&noFormatter}), errors::kNullObject);
    HArray noText = handle(0, classid::of<cv::Formatted>);
    expectRefused(call("MF/cv::Formatted/reset#[void]", {&noText}), errors::kNullObject);

    // copies share the formatter; reset empties one copy only
    Obj copy = make("cv::Ptr<cv::Formatter>", "A/cv::Ptr<cv::Formatter>@[cv::Ptr<cv::Formatter>]ConstRef", {f.p()});
    EXPECT_EQ(copy.as<cv::Ptr<cv::Formatter>>().get(), f.as<cv::Ptr<cv::Formatter>>().get());
    expectSilent(call("MF/cv::Ptr<cv::Formatter>/reset#[void]", {copy.p()}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::Formatter>/empty#[bool]", {copy.p()})), 1);
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::Formatter>/empty#[bool]", {f.p()})), 0);
    // `release` empties the pointer just as `reset` does, but the handle stays valid and can still
    // be asked whether it is empty.
    expectSilent(call("MF/cv::Ptr<cv::Formatter>/release#[void]", {f7.p()}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::Formatter>/empty#[bool]", {f7.p()})), 1);
    HArray eight = i64(8);
    reasontable::expectExactly({{"MF/static/cv::Formatter/get@[cv::Formatter::FormatType]#[cv::Ptr<cv::Formatter>]",
                                 {&eight},
                                 "InvalidArgument: fmt 8 is no value of cv::Formatter::FormatType, whose bits hold 0 "
                                 "to 7 (its formats are 0 to 5)"}});
}

// Runs the same checks on both pointer classes: default, copy and shared pointer constructors,
// then wrong and null handles.
TEST_F(MatRecords, SharedPointerConstructorsOfTheFormatterClasses) {
    for (const char* cls : {"cv::Formatted", "cv::Formatter"}) {
        SCOPED_TRACE(cls);
        const std::string ptr = std::string("cv::Ptr<") + cls + ">";
        const std::uint32_t n = std::string(cls) == "cv::Formatted" ? classid::of<cv::Ptr<cv::Formatted>>
                                                                    : classid::of<cv::Ptr<cv::Formatter>>;
        Obj e = make(ptr, "A/" + ptr, {});
        EXPECT_EQ(e.fields().classID, n);
        EXPECT_EQ(e.fields().sharedPtrClassID, n + 1);
        EXPECT_EQ(intOf(call("MF/" + ptr + "/empty#[bool]", {e.p()})), 1);
        Obj copy = make(ptr, "A/" + ptr + "@[" + ptr + "]ConstRef", {e.p()});
        // The copy is a `cv::Ptr` object of its own even when both are empty, so each handle
        // releases a different address.
        EXPECT_NE(copy.fields().address, e.fields().address);
        const std::string fromShared = "A/" + ptr + "@[std::__1::shared_ptr<" + cls + ">]ConstRef";
        Obj m = makeMat("A/cv::Mat", {});
        // A size record read from a matrix is borrowed and carries no shared pointer. The
        // constructor takes that as an empty one despite the unrelated class, while `m` below
        // carries a real shared pointer to a `cv::Mat` and is rejected.
        HArray borrowed = one(call("DM/?get/cv::Mat/size", {m.p()}));
        Obj none = make(ptr, fromShared, {&borrowed});
        EXPECT_EQ(intOf(call("MF/" + ptr + "/empty#[bool]", {none.p()})), 1);
        expectError(call(fromShared, {m.p()}), kInterface, kAccessViolation);
        expectError(call("MF/" + ptr + "/empty#[bool]", {m.p()}), kInterface, kAccessViolation);
        HArray nothing = handle(0, n);
        // Copying needs an object and refuses a null handle, while deleting a null handle is
        // silent.
        expectRefused(call("A/" + ptr + "@[" + ptr + "]ConstRef", {&nothing}), errors::kNullObject);
        expectSilent(call("D/" + ptr, {&nothing}));
    }
}

// ---- size and step records ----------------------------------------------------------------

TEST_F(MatRecords, SizeRecordsCountDimensionsAndCopyTheirMatrixsSizes) {
    HArray r = i64(2), c = i64(3), t = i64(CV_8U);
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    Vec sizes = intVector({2, 3, 4});
    Obj m3 = makeMat("A/cv::Mat@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int]", {sizes.p(), &t});
    HArray s2 = one(call("DM/?get/cv::Mat/size", {m.p()})), s3 = one(call("DM/?get/cv::Mat/size", {m3.p()}));
    EXPECT_EQ(intOf(call("MF/cv::MatSize/dims#[int]", {&s2})), 2);
    EXPECT_EQ(intOf(call("MF/cv::MatSize/dims#[int]", {&s3})), 3);
    Obj copy = make("cv::MatSize", "A/cv::MatSize@[cv::MatSize]ConstRef", {&s2});
    EXPECT_EQ(copy.fields().classID, classid::of<cv::MatSize>);
    EXPECT_EQ(copy.fields().sharedPtrClassID, classid::of<cv::MatSize> + 1);
    EXPECT_NE(copy.fields().sharedPtrAddress, 0u);
    // The copy is a separate record, but its pointer still leads to the sizes inside `m`. It may
    // be read only while `m` lives, which the order of the locals guarantees.
    EXPECT_EQ(copy.as<cv::MatSize>().p, m.as<cv::Mat>().size.p);
    EXPECT_EQ(intOf(call("MF/cv::MatSize/dims#[int]", {copy.p()})), 2);
    expectSilent(call("MF/cv::MatSize/dims#[int]", {&s2, &s2}));
    HArray none = handle(0, classid::of<cv::MatSize>);
    expectRefused(call("MF/cv::MatSize/dims#[int]", {&none}), errors::kNullObject);
    expectRefused(call("A/cv::MatSize@[cv::MatSize]ConstRef", {&none}), errors::kNullObject);
    HArray step = one(call("DM/?get/cv::Mat/step", {m.p()}));
    // Size and step records each refuse the other's handle, although both are borrowed from the
    // same matrix.
    expectError(call("A/cv::MatSize@[cv::MatSize]ConstRef", {&step}), kInterface, kAccessViolation);
    expectError(call("A/cv::MatStep@[cv::MatStep]ConstRef", {&s2}), kInterface, kAccessViolation);
}

// A step record holds its two entries in its own array `buf`, so the host sees that memory
// directly and a copied record gets a separate array.
TEST_F(MatRecords, StepRecordsOwnTheirEntries) {
    const auto entries = [](const HArray& container) {
        std::vector<std::uint64_t> out;
        for (long long i = 0; i < 2; ++i) {
            HArray idx = i64(i);
            // The entry arrives as a signed 64-bit number and is cast back, so that values above
            // the signed range compare correctly.
            out.push_back(static_cast<std::uint64_t>(
                one(call("V/unsigned long/getElem", {&container, &idx})).scalarValue<long long>()));
        }
        return out;
    };
    Obj zero = make("cv::MatStep", "A/cv::MatStep", {});
    const HArray b0 = one(call("DM/?get/cv::MatStep/buf", {zero.p()}));
    // The buffer's address is that of `buf` inside the record, so the container is valid only
    // while `zero` is alive.
    EXPECT_EQ(readContainer(b0),
              (ContainerFields{
                  reinterpret_cast<std::uint64_t>(zero.as<cv::MatStep>().buf), 1, {2}, classid::array<unsigned long>}));
    EXPECT_EQ(entries(b0), (std::vector<std::uint64_t>{0, 0}));
    // -1 becomes 2^64 - 1 = 18446744073709551615 as an unsigned long. The constructor puts its
    // value in entry 0 and leaves entry 1 at 0.
    HArray v24 = i64(24), vMinus = i64(-1);
    Obj s24 = make("cv::MatStep", "A/cv::MatStep@[unsigned long]", {&v24});
    Obj sMax = make("cv::MatStep", "A/cv::MatStep@[unsigned long]", {&vMinus});
    const HArray b24 = one(call("DM/?get/cv::MatStep/buf", {s24.p()}));
    EXPECT_EQ(entries(b24), (std::vector<std::uint64_t>{24, 0}));
    EXPECT_EQ(entries(one(call("DM/?get/cv::MatStep/buf", {sMax.p()})))[0], 18446744073709551615ull);
    Obj copy = make("cv::MatStep", "A/cv::MatStep@[cv::MatStep]ConstRef", {s24.p()});
    const HArray bc = one(call("DM/?get/cv::MatStep/buf", {copy.p()}));
    EXPECT_EQ(entries(bc), (std::vector<std::uint64_t>{24, 0}));
    EXPECT_NE(readContainer(bc).address, readContainer(b24).address);
    // an owned record's entries are written in place
    HArray i0 = i64(0), seven = i64(7);
    expectSilent(call("V/unsigned long/setElem", {&b24, &i0, &seven}));
    EXPECT_EQ(entries(one(call("DM/?get/cv::MatStep/buf", {s24.p()}))), (std::vector<std::uint64_t>{7, 0}));
    // Reading the field again gives the same address, so the 7 was written into the record and not
    // into a copy.
    EXPECT_EQ(readContainer(one(call("DM/?get/cv::MatStep/buf", {s24.p()}))).address, readContainer(b24).address);
    expectSilent(call("A/cv::MatStep", {&v24}));
}

// Unlike the record in the previous test, this one belongs to a live matrix, which uses the
// entries to find its rows. The host therefore gets a buffer of its own, held in a `Vec`.
TEST_F(MatRecords, AMatrixsStepsReachTheHostAsACopy) {
    HArray r = i64(2), c = i64(3), t = i64(CV_32F);
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    HArray step = one(call("DM/?get/cv::Mat/step", {m.p()}));
    Vec buf("unsigned long", one(call("DM/?get/cv::MatStep/buf", {&step})));
    const ContainerFields f = readContainer(buf.h());
    EXPECT_EQ(f.addressType, 1u);
    EXPECT_EQ(f.dimensions, std::vector<std::int64_t>{2});
    EXPECT_EQ(f.classID, classid::array<unsigned long>);
    HArray i0 = i64(0), i1 = i64(1);
    // A row has 3 floats of 4 bytes, so entry 0 is 12 bytes from row to row and entry 1 is 4 bytes
    // from element to element.
    EXPECT_EQ(intOf(call("V/unsigned long/getElem", {buf.p(), &i0})), 12);
    EXPECT_EQ(intOf(call("V/unsigned long/getElem", {buf.p(), &i1})), 4);
    // writing the copy leaves the matrix's layout alone
    HArray huge = i64(100000000);
    expectSilent(call("V/unsigned long/setElem", {buf.p(), &i0, &huge}));
    EXPECT_EQ(m.as<cv::Mat>().step[0], 12u);
    // the record itself is borrowed: its release releases nothing
    expectSilent(call("D/cv::MatStep", {&step}));
    // The address is the real record's, so the rejection can only come from the shared pointer
    // fields, which name a `cv::MatSize`.
    HArray owning = handle(readHandle(step).address, classid::of<cv::MatStep>, 0x1000, classid::of<cv::MatSize> + 1);
    expectError(call("D/cv::MatStep", {&owning}), kInterface, kAccessViolation);
}

// ---- shared pointer to a float ----------------------------------------------------------

TEST_F(MatRecords, FloatPointersAreAlwaysEmpty) {
    // The pointers made here come from the default and copy constructors, so there is no float to
    // read and the checks are about the handles themselves.
    Obj p = make("cv::Ptr<float>", "A/cv::Ptr<float>", {});
    EXPECT_EQ(p.fields().classID, classid::of<cv::Ptr<float>>);
    EXPECT_EQ(p.fields().sharedPtrClassID, classid::of<cv::Ptr<float>> + 1);
    Obj copy = make("cv::Ptr<float>", "A/cv::Ptr<float>@[cv::Ptr<float>]ConstRef", {p.p()});
    EXPECT_NE(copy.fields().address, p.fields().address);
    for (const Obj* o : {&p, &copy}) EXPECT_EQ(intOf(call("MF/cv::Ptr<float>/empty#[bool]", {o->p()})), 1);
    expectSilent(call("MF/cv::Ptr<float>/reset#[void]", {p.p()}));
    expectSilent(call("MF/cv::Ptr<float>/release#[void]", {p.p()}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<float>/empty#[bool]", {p.p()})), 1);
    // Releasing the first handle must not affect the copy, which is a separate object with its own
    // lifetime.
    p.reset();
    EXPECT_EQ(intOf(call("MF/cv::Ptr<float>/empty#[bool]", {copy.p()})), 1);
    Obj m = makeMat("A/cv::Mat", {});
    expectError(call("MF/cv::Ptr<float>/empty#[bool]", {m.p()}), kInterface, kAccessViolation);
    // Both addresses are made up, so the wrong shared pointer class has to be noticed before
    // either is used.
    HArray other = handle(0x1000, classid::of<cv::Ptr<float>>, 0x2000, classid::of<cv::MatConstIterator> + 1);
    expectError(call("D/cv::Ptr<float>", {&other}), kInterface, kAccessViolation);
    HArray nothing = handle(0, classid::of<cv::Ptr<float>>);
    expectSilent(call("D/cv::Ptr<float>", {&nothing}));
    expectRefused(call("MF/cv::Ptr<float>/reset#[void]", {&nothing}), errors::kNullObject);
    // Neither no argument nor two arguments fit `empty`, and both calls are dropped without a
    // report.
    expectSilent(call("MF/cv::Ptr<float>/empty#[bool]", {}));
    expectSilent(call("MF/cv::Ptr<float>/empty#[bool]", {copy.p(), copy.p()}));
}

}  // namespace QX_UNIT
}  // namespace
