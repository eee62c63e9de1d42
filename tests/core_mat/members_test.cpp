// Dense matrix data members.
#include "common/classids.hpp"
#include "common/densematrix.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;

// Keys for member access are built here from the bare member name, so a test gives just the name,
// the matrix and the value. A read passes the object as its single input, a write passes the
// object first and the new value second. get unwraps the integer at once, while set hands back the
// raw call result, because some writes are expected to be silent and others to be refused.
class MatMembers : public LibraryTest {
protected:
    // The name is appended to the key prefix as it stands: "rows" gives DM/?get/cv::Mat/rows.
    // intOf then takes the integer out of the result, so this helper suits integer members and not
    // allocator, u, size or step, which come back as handles.
    long long get(const char* member, const Obj& m) {
        return intOf(call(std::string("DM/?get/cv::Mat/") + member, {m.p()}));
    }
    // The value always travels as what i64 makes, so a test that needs another value type, such as
    // f64, has to issue the call itself.
    testhost::CallResult set(const char* member, const Obj& m, long long value) {
        HArray v = i64(value);
        return call(std::string("DM/?set/cv::Mat/") + member, {m.p(), &v});
    }
};

// Integer members are read from the live header: a two-dimensional matrix answers its real rows
// and cols, one with three dimensions answers -1 for both.
TEST_F(MatMembers, IntegerMembersOfTwoAndThreeDimensions) {
    HArray r = i64(2), c = i64(3), t = i64(CV_32FC2);
    Obj m2 = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    EXPECT_EQ(get("dims", m2), 2);
    EXPECT_EQ(get("rows", m2), 2);
    EXPECT_EQ(get("cols", m2), 3);
    EXPECT_EQ(get("flags", m2), static_cast<long long>(m2.as<cv::Mat>().flags));
    // Three sizes make dims 3. OpenCV then keeps the extents in a separate size array and sets
    // rows and cols to -1.
    Vec sizes = intVector({2, 3, 4});
    Obj m3 = makeMat("A/cv::Mat@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int]", {sizes.p(), &t});
    EXPECT_EQ(get("dims", m3), 3);
    EXPECT_EQ(get("rows", m3), -1);
    EXPECT_EQ(get("cols", m3), -1);
    // a typed matrix handle serves as the matrix
    Obj typed = make("cv::Mat_<float>", "A/cv::Mat_<float>@[int],[int]", {&r, &c});
    EXPECT_EQ(get("cols", typed), 3);
    // A getter takes one input. With a second one the call neither answers nor fails.
    expectSilent(call("DM/?get/cv::Mat/rows", {m2.p(), &r}));
}

// Two kinds of member come back as handles here. For the pointers allocator and u the handle
// carries the pointer's own value; for the records size and step it carries the address of the
// member inside the matrix header. In both kinds the shared pointer address is 0, so the matrix
// stays the owner and has to outlive the handle.
TEST_F(MatMembers, PointerAndRecordMembersAreBorrowedHandles) {
    Obj empty = makeMat("A/cv::Mat", {});
    // A default-constructed matrix has null in both pointer members. The getter still answers a
    // handle with the right class IDs and address 0, instead of an error.
    const HandleFields alloc = readHandle(one(call("DM/?get/cv::Mat/allocator", {empty.p()})));
    EXPECT_EQ(alloc, (HandleFields{0, classid::of<cv::MatAllocator>, 0, classid::of<cv::MatAllocator> + 1}));
    const HandleFields u = readHandle(one(call("DM/?get/cv::Mat/u", {empty.p()})));
    EXPECT_EQ(u, (HandleFields{0, classid::of<cv::UMatData>, 0, classid::of<cv::UMatData> + 1}));

    HArray r = i64(2), c = i64(3), t = i64(CV_8U);
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    const cv::Mat& mat = m.as<cv::Mat>();
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::Mat/u", {m.p()}))).address, reinterpret_cast<std::uint64_t>(mat.u));
    // The member is read twice to show that the handle refers to the member itself: two separate
    // copies would have different addresses.
    HArray size1 = one(call("DM/?get/cv::Mat/size", {m.p()})), size2 = one(call("DM/?get/cv::Mat/size", {m.p()}));
    const auto s = reinterpret_cast<std::uint64_t>(&mat.size);
    EXPECT_EQ(readHandle(size1), (HandleFields{s, classid::of<cv::MatSize>, 0, classid::of<cv::MatSize> + 1}));
    EXPECT_EQ(readHandle(size2), readHandle(size1));
    EXPECT_NE(readHandle(size1).address, m.fields().address);
    EXPECT_EQ(readHandle(one(call("DM/?get/cv::Mat/step", {m.p()}))),
              (HandleFields{reinterpret_cast<std::uint64_t>(&mat.step), classid::of<cv::MatStep>, 0,
                            classid::of<cv::MatStep> + 1}));
    // a borrowed record is not released by its class's release
    expectSilent(call("D/cv::MatSize", {&size1}));
    // The handle is used again after the release call, and the 2 read through it shows that the
    // record is still in place.
    EXPECT_EQ(intOf(call("MF/cv::MatSize/dims#[int]", {&size1})), 2);
}

// The matrix holds 2 x 3 elements of 4 bytes, so 24 bytes with a row step of 12. Values that stay
// within those bytes are stored one after another, and later writes build on the header the
// earlier ones left.
TEST_F(MatMembers, SettersStoreValuesThatKeepTheHeaderInsideItsStorage) {
    HArray r = i64(2), c = i64(3), t = i64(CV_8UC4);
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    expectSilent(set("rows", m, 1));
    EXPECT_EQ(get("rows", m), 1);
    EXPECT_EQ(get("cols", m), 3);
    EXPECT_EQ(get("dims", m), 2);
    expectSilent(set("cols", m, 2));
    EXPECT_EQ(m.as<cv::Mat>().size(), cv::Size(2, 1));
    // Growing back is accepted because the limit is the storage, not the present header. With 2
    // cols and the row step still 12, the last row ends at byte 12 + 2 * 4 = 20 of 24.
    expectSilent(set("rows", m, 2));
    // another element type of the same size reinterprets the same bytes
    expectSilent(set("flags", m, (m.as<cv::Mat>().flags & ~CV_MAT_TYPE_MASK) | CV_32FC1));
    EXPECT_EQ(m.as<cv::Mat>().type(), CV_32FC1);
    expectSilent(set("dims", m, 2));
    // an empty matrix takes any flags: they describe no element
    Obj empty = makeMat("A/cv::Mat", {});
    expectSilent(set("flags", empty, -1));
    EXPECT_EQ(get("flags", empty), -1);
    // 5 rows by 0 cols address no element, so the missing storage does not matter.
    expectSilent(set("rows", empty, 5));
    EXPECT_EQ(get("rows", empty), 5);
}

// A refused write must leave the header as it was, so size, dims and type are checked again after
// each case in the loop.
TEST_F(MatMembers, SettersRefuseValuesThatDescribeMoreThanTheStorage) {
    HArray r = i64(2), c = i64(3), t = i64(CV_8U);
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    struct Case {
        const char* member;
        long long value;
    };
    const cv::Mat& mat = m.as<cv::Mat>();
    // The storage is 6 bytes with a row step of 3. 3 rows would need 9 bytes; 4 cols would end the
    // second row at byte 3 + 4 = 7; CV_64FC4 elements take 32 bytes where the last step is 1.
    const std::vector<Case> cases = {
        {"rows", 3},  {"rows", 1000}, {"rows", -1},  {"cols", 4}, {"cols", -5}, {"dims", 3}, {"dims", 1},
        {"dims", 40}, {"flags", (mat.flags & ~CV_MAT_TYPE_MASK) | CV_64FC4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.member << " " << k.value);
        expectRefused(set(k.member, m, k.value), kInvalidArgument);
        EXPECT_EQ(mat.size(), cv::Size(3, 2));
        EXPECT_EQ(mat.dims, 2);
        EXPECT_EQ(mat.type(), CV_8U);
    }
    // the clone of the unchanged header still works
    Obj clone = makeMat("MF/cv::Mat/clone#[cv::Mat]", {m.p()});
    EXPECT_TRUE(sameMat(clone.as<cv::Mat>(), mat));
    // three dimensions keep rows and cols at -1
    Vec sizes = intVector({2, 3, 4});
    Obj m3 = makeMat("A/cv::Mat@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int]", {sizes.p(), &t});
    expectRefused(set("rows", m3, 2), kInvalidArgument);
    // Writing the value the member already has changes nothing and passes, even where other values
    // are refused.
    expectSilent(set("rows", m3, -1));
    // an empty matrix has no storage for elements
    Obj empty = makeMat("A/cv::Mat", {});
    // This write has to come first: with 2 rows in place, cols 3 would describe 6 elements in 0
    // bytes. With rows still 0 the next write would describe no element.
    expectSilent(set("rows", empty, 2));
    expectRefused(set("cols", empty, 3), kInvalidArgument);
    HArray thousand = i64(1000), three = i64(3), wider = i64((mat.flags & ~CV_MAT_TYPE_MASK) | CV_64FC4), two = i64(2);
    // The texts quote the value now in the header, so they depend on the state left above: m
    // unchanged, m3 with rows -1 and empty with cols 0. The flags differ by 30, which is CV_64FC4
    // over CV_8U.
    reasontable::expectExactly({
        {"DM/?set/cv::Mat/rows",
         {m.p(), &thousand},
         "InvalidArgument: rows 1000 (now 2) gives the matrix (input 0) a header that reaches past its storage; a "
         "member takes only a value that keeps the header inside its storage of 6 bytes"},
        {"DM/?set/cv::Mat/dims",
         {m.p(), &three},
         "InvalidArgument: dims 3 (now 2) gives the matrix (input 0) a header that counts other than 0 to 2 dimensions "
         "in its rows and cols; a member takes only a value that keeps the header inside its storage of 6 bytes"},
        {"DM/?set/cv::Mat/flags",
         {m.p(), &wider},
         "InvalidArgument: flags 1124024350 (now 1124024320) gives the matrix (input 0) a header that has a last step "
         "other than its type's element size; a member takes only a value that keeps the header inside its storage of "
         "6 bytes"},
        {"DM/?set/cv::Mat/rows",
         {m3.p(), &two},
         "InvalidArgument: rows 2 (now -1) gives the matrix (input 0) a header that changes the dimension count, rows "
         "or cols beside a size array of its own; a member takes only a value that keeps the header inside its storage "
         "of 24 bytes"},
        {"DM/?set/cv::Mat/cols",
         {empty.p(), &three},
         "InvalidArgument: cols 3 (now 0) gives the matrix (input 0) a header that addresses elements with fewer than "
         "two dimensions; a member takes only a value that keeps the header inside its storage of 0 bytes"},
    });
}

TEST_F(MatMembers, ValueAndHandleFaultsAreReportedInInputOrder) {
    Obj m = makeMat("A/cv::Mat", {});
    HArray asDouble = f64(3);
    // The value 3 is integral, but it arrives as a double, and the type alone decides the refusal.
    expectError(call("DM/?set/cv::Mat/cols", {m.p(), &asDouble}), kHostError, kWrongType);
    // The address is right, but the class ID is the one for the shared pointer instead of the
    // object. Both inputs are now faulty, and the expected error is the one for the matrix, so
    // input 0 is checked before input 1.
    HArray holderId = handle(m.fields().address, classid::of<cv::Mat> + 1);
    expectError(call("DM/?set/cv::Mat/cols", {&holderId, &asDouble}), kInterface, kAccessViolation);
    HArray none = handle(0, classid::of<cv::Mat>);
    HArray three = i64(3);
    expectRefused(call("DM/?set/cv::Mat/cols", {&none, &three}), errors::kNullObject);
    expectSilent(call("DM/?set/cv::Mat/cols", {m.p()}));
}

// big holds 4 x 5 elements of 2 bytes: 40 bytes with a row step of 10. Its step stays at 10 when
// smaller sizes are copied in, and this decides which sizes fit later.
TEST_F(MatMembers, SizeSetterCopiesSizesOfTheSameDimensionCount) {
    HArray r4 = i64(4), c5 = i64(5), r2 = i64(2), c3 = i64(3), r6 = i64(6), t = i64(CV_16U);
    Obj big = makeMat("A/cv::Mat@[int],[int],[int]", {&r4, &c5, &t});
    Obj small = makeMat("A/cv::Mat@[int],[int],[int]", {&r2, &c3, &t});
    Obj taller = makeMat("A/cv::Mat@[int],[int],[int]", {&r6, &c3, &t});
    HArray smallSize = one(call("DM/?get/cv::Mat/size", {small.p()}));
    HArray tallerSize = one(call("DM/?get/cv::Mat/size", {taller.p()}));
    // This record is big's own size member, so the first write below copies the sizes onto
    // themselves and must leave them intact.
    HArray ownSize = one(call("DM/?get/cv::Mat/size", {big.p()}));
    expectSilent(call("DM/?set/cv::Mat/size", {big.p(), &ownSize}));
    EXPECT_EQ(big.as<cv::Mat>().size(), cv::Size(5, 4));
    expectSilent(call("DM/?set/cv::Mat/size", {big.p(), &smallSize}));
    EXPECT_EQ(big.as<cv::Mat>().size(), cv::Size(3, 2));
    // The numbers have to be copied, not the pointer. A copied pointer would make big read its
    // sizes from small's header, and dangle once small is gone.
    EXPECT_EQ(big.as<cv::Mat>().size.p, &big.as<cv::Mat>().rows) << "the matrix keeps its own size storage";
    // more rows than the storage holds, or another dimension count: refused
    expectRefused(call("DM/?set/cv::Mat/size", {big.p(), &tallerSize}), kInvalidArgument);
    Vec sizes = intVector({2, 3, 4});
    Obj m3 = makeMat("A/cv::Mat@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int]", {sizes.p(), &t});
    HArray size3 = one(call("DM/?get/cv::Mat/size", {m3.p()}));
    expectRefused(call("DM/?set/cv::Mat/size", {big.p(), &size3}), kInvalidArgument);
    EXPECT_EQ(big.as<cv::Mat>().size(), cv::Size(3, 2));
    // a size record of an owned copy serves as well
    Obj copy = make("cv::MatSize", "A/cv::MatSize@[cv::MatSize]ConstRef", {&smallSize});
    expectSilent(call("DM/?set/cv::Mat/size", {taller.p(), copy.p()}));
    EXPECT_EQ(taller.as<cv::Mat>().size(), cv::Size(3, 2));
    HArray stepRecord = one(call("DM/?get/cv::Mat/step", {big.p()}));
    expectError(call("DM/?set/cv::Mat/size", {big.p(), &stepRecord}), kInterface, kAccessViolation);
    // tallerSize refers to taller's header, which became 2 x 3 above and would now fit. A new
    // matrix of 6 rows is needed to get the refusal again.
    Obj tallest = makeMat("A/cv::Mat@[int],[int],[int]", {&r6, &c3, &t});
    HArray tallestSize = one(call("DM/?get/cv::Mat/size", {tallest.p()}));
    reasontable::expectExactly({
        {"DM/?set/cv::Mat/size",
         {big.p(), &tallestSize},
         "InvalidArgument: the sizes of the size record (input 1) give the matrix (input 0) a header that reaches past "
         "its storage; its storage holds 40 bytes"},
        {"DM/?set/cv::Mat/size",
         {big.p(), &size3},
         "InvalidArgument: the size record (input 1) counts 3 dimensions and the matrix (input 0) 2; a size record "
         "must count the matrix's dimensions"},
    });
}

}  // namespace QX_UNIT
}  // namespace
