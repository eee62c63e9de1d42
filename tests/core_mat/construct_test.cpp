// Dense matrix construction and release.
#include "common/classids.hpp"
#include "common/densematrix.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;

// Drives the host's string keys for making and releasing cv::Mat and holds each outcome against
// what the library does when called directly. A key spells a constructor with its parameter types,
// call takes it with handles or numbers as inputs, and makeMat keeps the returned handle in an Obj
// whose fields and matrix the test can read. The tests keep three outcomes apart: a result, a
// silent return, as for an input count the key does not take, and an error or refusal with a
// particular identifier.
class MatConstruct : public LibraryTest {};

// An owned handle shows in its holder fields: sharedPtrAddress is nonzero and sharedPtrClassID is
// the class identifier plus 1. The release test further down relies on the same two fields to tell
// owned handles from borrowed ones.
TEST_F(MatConstruct, DefaultConstructorMakesAnOwnedEmptyMatrix) {
    Obj m = makeMat("A/cv::Mat", {});
    const HandleFields h = m.fields();
    EXPECT_EQ(h.classID, classid::of<cv::Mat>);
    EXPECT_EQ(h.sharedPtrClassID, classid::of<cv::Mat> + 1);
    EXPECT_NE(h.sharedPtrAddress, 0u);
    // A default cv::Mat has 0 in these three members, unlike a matrix of three dimensions, whose
    // rows and cols read -1.
    for (const char* member : {"dims", "rows", "cols"})
        EXPECT_EQ(intOf(call(std::string("DM/?get/cv::Mat/") + member, {m.p()})), 0) << member;
    // The key takes no inputs, so a single one is already a wrong count, which has to end silently
    // and not in an error.
    HArray extra = i64(1);
    expectSilent(call("A/cv::Mat", {&extra}));
}

// Every constructor from sizes, against the same constructor called directly.
TEST_F(MatConstruct, SizeConstructorsMatchTheLibrary) {
    // cv::Size is width first, so 4 by 3 here means 3 rows and 4 columns, the same shape as rows
    // and cols below. A swap of the two would show in the rows and cols checks.
    Obj size = sizeOf(4, 3);
    // The values are chosen to need conversion: in CV_8UC3 they become 2, 0 and 255 by rounding
    // and saturation and the fourth is unused, in CV_32SC4 they become 2, -2, 300 and 7, and
    // CV_64FC2 keeps 1.5 and -2 as they are.
    Obj fill = scalarOf(1.5, -2, 300, 7);
    Vec sizes = intVector({2, 3, 4});
    HArray rows = i64(3), cols = i64(4), t8 = i64(CV_8UC3), t64 = i64(CV_64FC2), t32 = i64(CV_32SC4);
    const int dims3[] = {2, 3, 4};
    struct Case {
        const char* key;
        std::vector<const HArray*> in;
        cv::Mat expected;  // empty where the elements are not initialised
        int dims, type;
    };
    const std::vector<Case> cases = {
        {"A/cv::Mat@[int],[int],[int]", {&rows, &cols, &t8}, {}, 2, CV_8UC3},
        {"A/cv::Mat@[cv::Size_<int>],[int]", {size.p(), &t64}, {}, 2, CV_64FC2},
        {"A/cv::Mat@[int],[int],[int],[cv::Scalar_<double>]ConstRef", {&rows, &cols, &t8, fill.p()},
         cv::Mat(3, 4, CV_8UC3, cv::Scalar(1.5, -2, 300, 7)), 2, CV_8UC3},
        {"A/cv::Mat@[cv::Size_<int>],[int],[cv::Scalar_<double>]ConstRef", {size.p(), &t32, fill.p()},
         cv::Mat(cv::Size(4, 3), CV_32SC4, cv::Scalar(1.5, -2, 300, 7)), 2, CV_32SC4},
        {"A/cv::Mat@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int]", {sizes.p(), &t8}, {}, 3, CV_8UC3},
        {"A/cv::Mat@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int],[cv::Scalar_<double>]ConstRef",
         {sizes.p(), &t64, fill.p()}, cv::Mat(3, dims3, CV_64FC2, cv::Scalar(1.5, -2, 300, 7)), 3, CV_64FC2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Obj m = makeMat(c.key, c.in);
        ASSERT_TRUE(m);
        const cv::Mat& got = m.as<cv::Mat>();
        EXPECT_EQ(got.dims, c.dims);
        EXPECT_EQ(got.type(), c.type);
        // Beyond two dimensions OpenCV sets rows and cols to -1 and keeps the extents in size, so
        // the two kinds of matrix need different checks.
        if (c.dims == 2) {
            EXPECT_EQ(got.rows, 3);
            EXPECT_EQ(got.cols, 4);
            EXPECT_EQ(intOf(call("DM/?get/cv::Mat/rows", {m.p()})), 3);
        } else {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(got.size[i], dims3[i]);
            EXPECT_EQ(intOf(call("DM/?get/cv::Mat/rows", {m.p()})), -1);
        }
        // Without a fill value the elements hold whatever the allocation held, so comparing them
        // would give a random result; those cases stop at shape and type.
        if (!c.expected.empty()) {
            EXPECT_TRUE(sameMat(got, c.expected));
        }
        // every count but the key's own is silent
        std::vector<const HArray*> fewer(c.in.begin(), c.in.end() - 1);
        // Dropping the last input gives, for example, three inputs to the key that takes rows,
        // columns, type and fill. It must not fall back to the shorter constructor, which has a
        // key of its own.
        expectSilent(call(c.key, fewer));
    }
}

// The copy constructor copies the header and shares the reference-counted elements. The test
// proves it in three steps: equal data pointers, a write through the copy that the source shows,
// and elements that stay readable through the copy once the source is released.
TEST_F(MatConstruct, CopySharesElementsAndOutlivesItsSource) {
    const cv::Mat ref = sampleMatrix(3, 4, CV_32FC1);
    Obj source = hostMatrix(ref);
    Obj copy = makeMat("A/cv::Mat@[cv::Mat]ConstRef", {source.p()});
    EXPECT_EQ(copy.as<cv::Mat>().data, source.as<cv::Mat>().data);
    // setTo takes its value as an array, so the 9 travels as a matrix of one element wrapped by
    // inputOf, which setTo spreads over the 3 by 4 elements.
    Obj value = hostMatrix(cv::Mat(1, 1, CV_64F, cv::Scalar(9)));
    Obj in = inputOf(value);
    HArray self = one(call("MF/cv::Mat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]Ref",
                           {copy.p(), in.p()}));
    // setTo returns a reference to the matrix it was called on, so the returned handle must carry
    // the copy's own address and not that of a new matrix.
    EXPECT_EQ(readHandle(self).address, copy.fields().address);
    EXPECT_TRUE(sameMat(source.as<cv::Mat>(), cv::Mat(3, 4, CV_32FC1, cv::Scalar(9))));
    // This has to come after the write and the check of the source. It drops one reference to the
    // elements, and the copy's reference must keep them alive for the last comparison.
    source.reset();
    EXPECT_TRUE(sameMat(copy.as<cv::Mat>(), cv::Mat(3, 4, CV_32FC1, cv::Scalar(9))));
}

TEST_F(MatConstruct, ViewsOverRangesRectanglesAndRangeArrays) {
    const cv::Mat ref = sampleMatrix(4, 5, CV_16SC2);
    Obj m = hostMatrix(ref);
    Obj rows = rangeOf(1, 3), cols = rangeOf(2, 5);
    // The rectangle is x 1, y 2, width 3, height 2, which selects rows 2 and 3 and columns 1 to 3
    // of the 4 by 5 matrix.
    Obj rect = rectOf(1, 2, 3, 2);
    Vec both = rangeVector({cv::Range(1, 3), cv::Range(2, 5)});
    struct Case {
        const char* key;
        std::vector<const HArray*> in;
        cv::Mat expected;
    };
    // Range ends are exclusive, so 1 to 3 with 2 to 5 is a view of 2 rows and 3 columns. The first
    // case leaves out the column range, which then defaults to all columns.
    const std::vector<Case> cases = {
        {"A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstRef,[cv::Range]ConstRef", {m.p(), rows.p()},
         ref(cv::Range(1, 3), cv::Range::all())},
        {"A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstRef,[cv::Range]ConstRef", {m.p(), rows.p(), cols.p()},
         ref(cv::Range(1, 3), cv::Range(2, 5))},
        {"A/cv::Mat@[cv::Mat]ConstRef,[cv::Rect_<int>]ConstRef", {m.p(), rect.p()}, ref(cv::Rect(1, 2, 3, 2))},
        {"A/cv::Mat@[cv::Mat]ConstRef,[std::__1::vector<cv::Range, std::__1::allocator<cv::Range>>]ConstRef",
         {m.p(), both.p()}, ref(cv::Range(1, 3), cv::Range(2, 5))},
        // a pointer to ranges: the host-side array holds one per dimension
        {"A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstPtr", {m.p(), both.p()}, ref(cv::Range(1, 3), cv::Range(2, 5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Obj view = makeMat(c.key, c.in);
        ASSERT_TRUE(view);
        EXPECT_TRUE(sameMat(view.as<cv::Mat>(), c.expected));
        EXPECT_TRUE(view.as<cv::Mat>().isSubmatrix());
        // datastart marks the beginning of the whole allocation, not of the view, so it stays
        // equal even where the view's first element lies further in. A key that copied the
        // elements would fail here.
        EXPECT_EQ(view.as<cv::Mat>().datastart, m.as<cv::Mat>().datastart) << "a view shares the elements";
    }
    // the whole span is start INT_MIN, end INT_MAX
    Obj all = rangeOf(INT_MIN, INT_MAX);
    Obj whole = makeMat("A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstRef,[cv::Range]ConstRef", {m.p(), all.p(), all.p()});
    EXPECT_TRUE(sameMat(whole.as<cv::Mat>(), ref));
}

// The constructor gets a bare pointer and reads one range per dimension of the source, with no
// length to stop it. The key therefore has to work out how many ranges lie behind the handle and
// refuse too few before the library reads: a 4 by 5 source needs two.
TEST_F(MatConstruct, RangePointerNeverReadsPastTheRangesGiven) {
    HArray four = i64(4), five = i64(5), t = i64(CV_8U);
    Obj m2 = makeMat("A/cv::Mat@[int],[int],[int]", {&four, &five, &t});
    Obj empty = makeMat("A/cv::Mat", {});
    // This local name hides the helper one, which is why the calls below spell out libtest::one.
    Obj one = rangeOf(1, 3);
    Vec short1 = rangeVector({cv::Range(1, 3)});
    const char* key = "A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstPtr";
    // a single range serves a source without dimensions only
    expectRefused(call(key, {m2.p(), one.p()}), kInvalidArgument);
    expectRefused(call(key, {m2.p(), short1.p()}), kInvalidArgument);
    Obj fromEmpty = makeMat(key, {empty.p(), one.p()});
    EXPECT_TRUE(fromEmpty.as<cv::Mat>().empty());
    // an element of a host-side array of ranges with one more after it serves
    // two dimensions; the last element does not
    Vec pair = rangeVector({cv::Range(1, 3), cv::Range(0, 4)});
    HArray i0 = i64(0), i1 = i64(1);
    // Element 0 of the pair has element 1 behind it in the same storage, so its address serves two
    // dimensions. Element 1 is the end of the storage and serves one.
    const HArray first = libtest::one(call("V/cv::Range/getElem", {pair.p(), &i0}));
    const HArray last = libtest::one(call("V/cv::Range/getElem", {pair.p(), &i1}));
    Obj view = makeMat(key, {m2.p(), &first});
    // Rows 1 to 3 leave 2 rows and columns 0 to 4 leave 4 of the 5; the view begins at row 1,
    // column 0, hence the pointer to row 1 of the source.
    EXPECT_EQ(view.as<cv::Mat>().rows, 2);
    EXPECT_EQ(view.as<cv::Mat>().cols, 4);
    EXPECT_EQ(view.as<cv::Mat>().data, m2.as<cv::Mat>().ptr(1));
    expectRefused(call(key, {m2.p(), &last}), kInvalidArgument);
    // a container of another element type, and a range handle of address 0
    Vec ints = intVector({1, 3, 0, 5});
    expectError(call(key, {m2.p(), ints.p()}), kInterface, kAccessViolation);
    HArray none = handle(0, classid::of<cv::Range>);
    expectRefused(call(key, {m2.p(), &none}), errors::kNullObject);
    // The full texts matter here because they tell a lone range or last element, which ends its
    // storage, from an array that is too short, although the three calls are refused with the same
    // identifier.
    reasontable::expectExactly({
        {key,
         {m2.p(), one.p()},
         "InvalidArgument: ranges (input 1) designates 1 range up to the end of its storage, and the view reads one "
         "per dimension of the source, 2; it needs an element of a host-side array of ranges with enough after it"},
        {key,
         {m2.p(), short1.p()},
         "InvalidArgument: ranges (input 1) is a host-side array of 1 range, and the view reads one per dimension of "
         "the source, 2; the array needs as many"},
        {key,
         {m2.p(), &last},
         "InvalidArgument: ranges (input 1) designates 1 range up to the end of its storage, and the view reads one "
         "per dimension of the source, 2; it needs an element of a host-side array of ranges with enough after it"},
    });
}

// This constructor fills the matrix by downloading the accelerator matrix, which here was made
// without elements. The library's exception must come back as an error of the call.
TEST_F(MatConstruct, AcceleratorMatrixDownloadReportsTheLibrarysError) {
    Obj g = make("cv::cuda::GpuMat", "A/cv::cuda::GpuMat@[cv::cuda::GpuMat::Allocator]Ptr", {});
    const auto r = call("A/cv::Mat@[cv::cuda::GpuMat]ConstRef", {g.p()});
    expectError(r, kStd, "");
}

TEST_F(MatConstruct, ArgumentsAreCheckedInInputOrderBeforeAnythingIsMade) {
    // The 3 is passed as a double. Its value would fit an int, but an [int] parameter goes by the
    // type of the input, so the call must fail before a matrix is made.
    HArray rows = f64(3), cols = i64(4), type = i64(CV_8U);
    expectError(call("A/cv::Mat@[int],[int],[int]", {&rows, &cols, &type}), kHostError, kWrongType);
    // A zero address of the right class passes the class check and has to be caught as a null
    // object instead.
    HArray zero = handle(0, classid::of<cv::Mat>);
    Obj r = rangeOf(0, 1);
    expectRefused(call("A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstRef,[cv::Range]ConstRef", {&zero, r.p()}),
                  errors::kNullObject);
    // a holder identifier is no class identifier
    Obj m = makeMat("A/cv::Mat", {});
    HArray asHolder = handle(m.fields().address, classid::of<cv::Mat> + 1);
    expectError(call("A/cv::Mat@[cv::Mat]ConstRef", {&asHolder}), kInterface, kAccessViolation);
    // handle fields of any numeric type are read as integers
    const HArray a = HArray::scalar<double>(static_cast<double>(m.fields().address)),
                 id = HArray::scalar<double>(classid::of<cv::Mat>), holder = HArray::scalar<double>(0),
                 holderId = HArray::scalar<std::int32_t>(classid::of<cv::Mat> + 1);
    HArray doubles = HArray::structure({1, 1}, {"address", "classID", "sharedPtrAddress", "sharedPtrClassID"},
                                       {&a, &id, &holder, &holderId});
    Obj copy = makeMat("A/cv::Mat@[cv::Mat]ConstRef", {&doubles});
    EXPECT_TRUE(copy);
    // library errors reach the host as the library's text
    HArray neg = i64(-1);
    expectError(call("A/cv::Mat@[int],[int],[int]", {&neg, &cols, &type}), kStd, "Assertion failed");
}

TEST_F(MatConstruct, ReleaseAcceptsOnlyItsOwnHoldersAndFreesNothingBorrowed) {
    Obj m = makeMat("A/cv::Mat", {});
    Obj typed = make("cv::Mat_<double>", "A/cv::Mat_<double>", {});
    // an owning typed matrix is released through its own class only
    expectError(call("D/cv::Mat", {typed.p()}), kInterface, kAccessViolation);
    // a borrowed handle: nothing released, the matrix stays
    HArray borrowed = handle(m.fields().address, classid::of<cv::Mat>);
    expectSilent(call("D/cv::Mat", {&borrowed}));
    // A typed matrix derives from cv::Mat, so its borrowed handle is accepted, while its owning
    // handle was turned down above.
    HArray borrowedTyped = handle(typed.fields().address, classid::of<cv::Mat_<double>>);
    expectSilent(call("D/cv::Mat", {&borrowedTyped}));
    // The class is checked even when there is no holder to release: the address is valid, but an
    // expression is no matrix.
    HArray foreign = handle(m.fields().address, classid::of<cv::MatExpr>);
    expectError(call("D/cv::Mat", {&foreign}), kInterface, kAccessViolation);
    EXPECT_EQ(intOf(call("DM/?get/cv::Mat/dims", {m.p()})), 0);
    // no input: nothing; a container: no holder field
    expectSilent(call("D/cv::Mat", {}));
    HArray container = makeContainer({0, 0, {0}, classid::array<cv::Mat>});
    expectError(call("D/cv::Mat", {&container}), kHostError, "");
    // a second release of the same holder is refused
    HArray again = m.h();
    m.reset();
    expectRefused(call("D/cv::Mat", {&again}), errors::kUnknownHandle);
}

}  // namespace QX_UNIT
}  // namespace
