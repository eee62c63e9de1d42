// Inputs on which the image library itself would crash, read or write
// outside a matrix's storage, or free what a handle owns. Each case runs in a
// child process: the child must report the refusal, go on using the objects
// involved, and end normally.
#include <climits>
#include <csignal>
#include <functional>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/densematrix.hpp"
#include "common/errors.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;

// A suite of its own on the shared fixture. It adds no state, so the tests share only what
// LibraryTest provides and build their own matrices and handles.
class MatGuards : public LibraryTest {};

// Runs each case in a child; a case answers whether the child saw what it should.
void runCases(const std::vector<std::pair<std::string, std::function<bool()>>>& cases) {
    // The trace puts the case's name on a failure. The body runs in a child, so what a case
    // releases or overwrites there leaves the parent's objects as they were, and later cases and
    // the reason tables can use the same handles.
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        EXPECT_IN_CHILD(body());
    }
}

// Shows that a matrix is still usable after a refusal: clone has to walk its sizes and steps and
// read its elements, so a header left half changed would show here. The clone's handle is held by
// no Obj, so it is given to the D key by hand, and that call must be free of errors too.
bool cloneWorks(const Obj& m) {
    const auto r = call("MF/cv::Mat/clone#[cv::Mat]", {m.p()});
    if (!r.ok()) return false;
    HArray h = r.outputs[0];
    return call("D/cv::Mat", {&h}).errorCalls == 0;
}

TEST_F(MatGuards, IteratorsOverEmptyMatricesOrWithoutOne) {
    Obj empty = makeMat("A/cv::Mat", {});
    Obj parent = hostMatrix(sampleMatrix(3, 4, CV_8U));
    HArray one_ = i64(1), two = i64(2), zero = i64(0), three = i64(3);
    // A column range excludes its end, so 1 to 1 selects no columns of the 3 by 4 parent, while 1
    // to 3 below selects two. Rows of two elements in a parent four wide leave gaps, so twoColumns
    // is not continuous.
    Obj noColumns = makeMat("MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {parent.p(), &one_, &one_});
    Obj twoColumns = makeMat("MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {parent.p(), &one_, &three});
    // The default constructor attaches no matrix, so this iterator's matrix pointer is null, which
    // is what the seek case needs.
    Obj none = make("cv::MatConstIterator", "A/cv::MatConstIterator", {});
    Obj pt = pointOf(0, 0);
    runCases({
        {"over an empty matrix",
         [&] { return refusedWith(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {empty.p()}), kEmptyArray); }},
        {"positioned over a matrix without columns",
         [&] {
             // The key lists a row and a column but gets only the row. Trailing arguments with a
             // default in the library may be left out, so the column is 0 here, and seek below
             // likewise runs without its relative flag.
             return refusedWith(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr,[int],[int]", {noColumns.p(), &zero}),
                            kEmptyArray);
         }},
        {"at a point over an empty matrix",
         [&] {
             return refusedWith(call("A/cv::MatConstIterator@[cv::Mat]ConstPtr,[cv::Point_<int>]", {empty.p(), pt.p()}),
                            kEmptyArray);
         }},
        {"seek without a matrix",
         [&] {
             return refusedWith(call("MF/cv::MatConstIterator/seek@[long],[bool]#[void]", {none.p(), &two}), kNullObject);
         }},
        {"positions with element size 0",
         [&] {
             Obj it = make("cv::MatConstIterator", "A/cv::MatConstIterator@[cv::Mat]ConstPtr", {parent.p()});
             // The overwrite itself must be accepted in silence. The refusals have to come later,
             // from the calls that divide by this field: pos, lpos, and seek with its relative
             // flag set.
             expectSilent(call("DM/?set/cv::MatConstIterator/elemSize", {it.p(), &zero}));
             return refusedWith(call("MF/cv::MatConstIterator/pos#[cv::Point_<int>]", {it.p()}), kDivisionByZero) &&
                    refusedWith(call("MF/cv::MatConstIterator/lpos#[long]", {it.p()}), kDivisionByZero) &&
                    refusedWith(call("MF/cv::MatConstIterator/seek@[long],[bool]#[void]", {it.p(), &two, &one_}),
                            kDivisionByZero);
         }},
        {"seek after the matrix lost its elements",
         [&] {
             // The iterator refers to the matrix object and not to a copy of its elements, so
             // releasing the matrix afterwards leaves the iterator over nothing. The order
             // matters: an iterator made after the release would be refused at construction and
             // seek would not be reached.
             Obj it = make("cv::MatConstIterator", "A/cv::MatConstIterator@[cv::Mat]ConstPtr", {twoColumns.p()});
             expectSilent(call("MF/cv::Mat/release#[void]", {twoColumns.p()}));
             return refusedWith(call("MF/cv::MatConstIterator/seek@[long],[bool]#[void]", {it.p(), &two}), kEmptyArray);
         }},
    });
    // Built again outside the children, because an iterator changed in a child does not exist
    // here, and the reason table needs one whose element size is 0.
    Obj zeroSized = make("cv::MatConstIterator", "A/cv::MatConstIterator@[cv::Mat]ConstPtr", {parent.p()});
    expectSilent(call("DM/?set/cv::MatConstIterator/elemSize", {zeroSized.p(), &zero}));
    // A handle with the right class but address 0, so the class check has nothing to object to and
    // the refusal must come from the address.
    HArray nullMatrix = handle(0, classid::of<cv::Mat>);
    // The cases above compare just the error identifier. This table holds the full text for some
    // of the same calls: key, inputs, then the exact message, so a change of wording in a guard
    // has to be made here as well.
    reasontable::expectExactly({
        {"A/cv::MatConstIterator@[cv::Mat]ConstPtr",
         {empty.p()},
         "EmptyArray: _m is an empty matrix of 0 dimensions that is not continuous, and the library divides by its "
         "sizes to position the iterator; a matrix that is not continuous needs elements"},
        {"A/cv::MatConstIterator@[cv::Mat]ConstPtr",
         {&nullMatrix},
         "NullObject: _m is a pointer of address 0; an iterator needs a matrix"},
        {"MF/cv::MatConstIterator/seek@[long],[bool]#[void]",
         {none.p(), &two},
         "NullObject: the iterator (input 0) has no matrix (address 0) to seek over"},
        {"MF/cv::MatConstIterator/pos#[cv::Point_<int>]",
         {zeroSized.p()},
         "DivisionByZero: the iterator (input 0) has an element size of 0, by which the library divides to find its "
         "position"},
    });
}

TEST_F(MatGuards, ExpressionsWithoutOperationOrWithAStoragelessOperand) {
    // A default expression has a null operation pointer. Evaluating an expression goes through
    // that object, so both taking a row of this one and appending it to a matrix must be refused
    // first.
    Obj none = make("cv::MatExpr", "A/cv::MatExpr", {});
    Obj m = makeMat("A/cv::Mat", {});
    HArray r = i64(2), c = i64(3), t = i64(CV_8U), zero = i64(0);
    // zeros is lazy: it yields an expression that records the size and type, 2 by 3 of CV_8U, and
    // allocates no elements. Its operand a is therefore a header that must not be handed out as a
    // matrix.
    Obj zeros = make("cv::MatExpr", "MF/static/cv::Mat/zeros@[int],[int],[int]#[cv::MatExpr]", {&r, &c, &t});
    Obj filled = hostMatrix(sampleMatrix(2, 3, CV_8U));
    // An expression made from a real matrix carries a different operation object than an
    // initializer does. The test borrows that object below to pair it with an expression it does
    // not belong to.
    Obj identity = make("cv::MatExpr", "A/cv::MatExpr@[cv::Mat]ConstRef", {filled.p()});
    runCases({
        {"row of an expression without operation",
         [&] {
             return refusedWith(call("MF/cv::MatExpr/row@[int]#[cv::MatExpr]", {none.p(), &zero}), kInvalidArgument);
         }},
        {"append of an expression without operation",
         [&] {
             return refusedWith(call("MF/cv::Mat/push_back@[cv::MatExpr]ConstRef#[void]", {m.p(), none.p()}),
                            kInvalidArgument);
         }},
        {"operand of an initializer as a matrix",
         [&] { return refusedWith(call("DM/?get/cv::MatExpr/a", {zeros.p()}), kInvalidArgument); }},
        {"another kind's operation on an initializer",
         [&] {
             // The operation taken from the matrix expression would treat operand a of zeros as an
             // ordinary matrix and assign that storageless header to the target. Cloning the
             // target afterwards shows that it did not receive the header.
             HArray op = one(call("DM/?get/cv::MatExpr/op", {identity.p()}));
             Obj target = makeMat("A/cv::Mat", {});
             return refusedWith(call("MF/cv::MatOp/assign@[cv::MatExpr]ConstRef,[cv::Mat]Ref,[int]#[void]",
                                 {&op, zeros.p(), target.p()}),
                            kInvalidArgument) &&
                    cloneWorks(target);
         }},
    });
    HArray op = one(call("DM/?get/cv::MatExpr/op", {identity.p()}));
    Obj target = makeMat("A/cv::Mat", {});
    reasontable::expectExactly({
        {"MF/cv::MatExpr/row@[int]#[cv::MatExpr]",
         {none.p(), &zero},
         "InvalidArgument: input 0 (cv::MatExpr) is an expression without an operation object (as the default "
         "constructor makes it), through which it would evaluate itself; an expression needs one, as the library's "
         "operations make it"},
        {"MF/cv::Mat/push_back@[cv::MatExpr]ConstRef#[void]",
         {m.p(), none.p()},
         "InvalidArgument: elem is an expression without an operation object (as the default constructor makes it), "
         "through which it would evaluate itself; an expression needs one, as the library's operations make it"},
        {"DM/?get/cv::MatExpr/a",
         {zeros.p()},
         "InvalidArgument: operand a of the expression (input 0) is the marker header of an initializer expression "
         "(zeros, ones or eye), without storage; it never leaves as a matrix"},
        {"MF/cv::MatOp/assign@[cv::MatExpr]ConstRef,[cv::Mat]Ref,[int]#[void]",
         {&op, zeros.p(), target.p()},
         "InvalidArgument: expr is an expression of another operation object than the one it is given to (input 0); an "
         "operation object applies only to its own expressions"},
    });
}

// A fill steps an int over each plane in blocks of 1 KiB, of one channel's
// elements under a mask of several channels: a mask of more channels than a
// block holds (129 of doubles) leaves the block empty and the library filling
// for ever. 128 channels still fill as the library fills.
TEST_F(MatGuards, FillsWhoseBlocksHoldNoElement) {
    const std::string kSetTo = "MF/cv::Mat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]Ref";
    // A block of 1024 bytes holds 1024 / 8 = 128 doubles and is cut down to whole pixels. With 129
    // channels that leaves 0 elements, so the loop makes no progress; with 128 it leaves one pixel
    // per block, and the 2 by 2 matrix takes four. The two counts are the values on either side of
    // the limit.
    for (const int channels : {129, 128}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        Obj m = makeMat("A/cv::Mat", {}), mask = makeMat("A/cv::Mat", {}), value = makeMat("A/cv::Mat", {});
        // (a fill constructor takes at most four channels)
        m.as<cv::Mat>().create(2, 2, CV_64FC(channels));
        // create leaves the elements undefined, and the comparison further down includes one the
        // mask excludes, so all must start from a known value. The single-channel view shares the
        // storage and lets a plain fill reach all channels.
        m.as<cv::Mat>().reshape(1).setTo(0);
        mask.as<cv::Mat>().create(2, 2, CV_8UC(channels));
        // Sets the mask for all channels through the single-channel view. The next line then
        // clears its first element, so channel 0 of the first pixel is the one place the fill must
        // leave at 0.
        mask.as<cv::Mat>().reshape(1).setTo(1);
        mask.as<cv::Mat>().at<uchar>(0) = 0;
        // A Scalar holds four values at most, so the fill value for this many channels is passed
        // as a column of doubles with one entry per channel, all 2.5.
        value.as<cv::Mat>() = cv::Mat(channels, 1, CV_64F, cv::Scalar(2.5));
        Obj in = inputOf(value), maskIn = inputOf(mask);
        // The refused count ends its round with continue. The comparison after this block runs
        // setTo in the test process itself, which would not return for 129 channels.
        if (channels == 129) {
            runCases({{"fill under the mask", [&] { return refusedWith(call(kSetTo, {m.p(), in.p(), maskIn.p()}), "InvalidSize"); }}});
            reasontable::expectExactly(
                {{kSetTo,
                  {m.p(), in.p(), maskIn.p()},
                  "InvalidSize: mask has 129 channels, more than a fill block of 128 elements of 8 bytes holds, so "
                  "setTo's loop over the blocks never ends; a mask needs one channel or the matrix's"}});
            continue;
        }
        // The copy is taken before the keyed call, while the matrix is still all zeros, and then
        // filled by the library directly. Taken afterwards it would already hold the result and
        // the comparison would prove nothing.
        cv::Mat expected = m.as<cv::Mat>().clone();
        expected.setTo(value.as<cv::Mat>(), mask.as<cv::Mat>());
        one(call(kSetTo, {m.p(), in.p(), maskIn.p()}));
        EXPECT_EQ(cv::norm(m.as<cv::Mat>(), expected, cv::NORM_INF), 0);
        // A norm of 0 would also come out if neither fill had written anything, so one value is
        // checked by itself. Row 0, column 1, channel 5 is flat element 128 + 5 = 133, which the
        // mask lets through.
        EXPECT_EQ(m.as<cv::Mat>().ptr<double>(0, 1)[5], 2.5);
    }
}

// Growing a matrix reallocates it when its row step (which release keeps) or
// its parent says its storage is too small; the library then divides by the
// bytes of the rows asked for, none where a row holds no element.
TEST_F(MatGuards, GrowingRowsThatHoldNoElement) {
    const std::string kResize = "MF/cv::Mat/resize@[unsigned long]#[void]";
    const std::string kResizeFill = "MF/cv::Mat/resize@[unsigned long],[cv::Scalar_<double>]ConstRef#[void]";
    const std::string kReserve = "MF/cv::Mat/reserve@[unsigned long]#[void]";
    // Shows that the hazard is real. Three rows of one double have a step of 8, so five rows ask
    // for 40 bytes and the released matrix has none, which forces a reallocation. Its column count
    // is now 0, so the five rows come to 5 * 0 * 8 = 0 bytes, and the integer division by that
    // raises SIGFPE.
    EXPECT_TRUE(outcomes::killsTheProcess(
        [] {
            cv::Mat m(3, 1, CV_64F);
            m.release();
            m.resize(5);
        },
        SIGFPE));
    HArray r = i64(3), c = i64(1), t = i64(CV_64F), five = i64(5), zero = i64(0), two = f64(2);
    Obj fill = make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double]", {&two});
    Obj released = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    expectSilent(call("MF/cv::Mat/release#[void]", {released.p()}));
    Obj parent = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &r, &t}), noColumns = makeMat("A/cv::Mat", {});
    // An empty column range drops the view's storage and its row count as well as its columns,
    // which is why the message below speaks of 0 rows although the parent has three. The parent's
    // row step stays, and that is what leads into the reallocation.
    noColumns.as<cv::Mat>() = parent.as<cv::Mat>().colRange(0, 0);
    runCases({
        {"a released matrix", [&] { return refusedWith(call(kResize, {released.p(), &five}), "InvalidArgument"); }},
        {"a released matrix, filled",
         [&] { return refusedWith(call(kResizeFill, {released.p(), &five, fill.p()}), "InvalidArgument"); }},
        {"room in a released matrix", [&] { return refusedWith(call(kReserve, {released.p(), &five}), "InvalidArgument"); }},
        {"a view of no columns", [&] { return refusedWith(call(kResize, {noColumns.p(), &five}), "InvalidArgument"); }},
    });
    // Rows it keeps, rows of elements, and a matrix without a step: the
    // library's own sizes and values.
    expectSilent(call(kResize, {released.p(), &zero}));
    // Two matrices that may grow. One has rows of one element, so its byte count is not 0. The
    // other is default constructed with a row step of 0, so five rows ask for 5 * 0 = 0 bytes and
    // no reallocation is called for.
    Obj rows = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t}), none = makeMat("A/cv::Mat", {});
    rows.as<cv::Mat>().setTo(1);
    cv::Mat expected = rows.as<cv::Mat>().clone();
    expectSilent(call(kResizeFill, {rows.p(), &five, fill.p()}));
    // Rows already present keep their value and just the added ones take the fill: after growing
    // from 3 to 5 the column reads 1, 1, 1, 2, 2.
    expected.resize(5, cv::Scalar(2));
    EXPECT_TRUE(sameMat(rows.as<cv::Mat>(), expected));
    // reserve makes room without changing the row count. The matrix already has five rows, so the
    // count checked next must still be 5.
    expectSilent(call(kReserve, {rows.p(), &five}));
    EXPECT_EQ(rows.as<cv::Mat>().rows, 5);
    expectSilent(call(kResize, {none.p(), &five}));
    cv::Mat plain;
    plain.resize(5);
    EXPECT_EQ(none.as<cv::Mat>().size(), plain.size());
    Obj releasedAgain = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    expectSilent(call("MF/cv::Mat/release#[void]", {releasedAgain.p()}));
    reasontable::expectExactly({
        {kResize,
         {releasedAgain.p(), &five},
         "InvalidArgument: sz 5 rows reallocates the matrix (input 0) of 0 rows, whose rows of 2 dimensions hold no "
         "element, and the library divides by their byte count, 0; such a matrix grows only within its storage"},
        {kReserve,
         {noColumns.p(), &five},
         "InvalidArgument: sz 5 rows reallocates the matrix (input 0) of 0 rows, whose rows of 2 dimensions hold no "
         "element, and the library divides by their byte count, 0; such a matrix grows only within its storage"},
    });
}

// checkVector(elemChannels[, depth[, requireContinuous]]) divides the element
// count by the channels asked for where the matrix has a vector's shape and
// data: for 0 channels a single-channel matrix of no columns that keeps its
// data (a region of interest narrowed to none, which is not continuous) has
// it where continuity is not required, and the division ends the process.
// Such calls are refused; matrices without data, continuity required, other
// depths and other channel counts get the library's answers.
TEST_F(MatGuards, VectorsOfNoChannels) {
    const std::string kCheck = "MF/cv::Mat/checkVector@[int],[int],[bool]#[int]";
    const std::string kAdjust = "MF/cv::Mat/adjustROI@[int],[int],[int],[int]#[cv::Mat]Ref";
    cv::Mat view(16, 8, CV_8U, cv::Scalar(1));
    // Moves the right edge in by 8 of 8 columns, which leaves 16 rows of no columns while the data
    // pointer and the row step of 8 stay. An empty colRange would not do here, because it drops
    // the data and checkVector would then answer before dividing.
    view.adjustROI(0, 0, 0, -8);
    // The single-channel matrix has 0 columns and 0 channels are asked for, so the two counts
    // match and the shape passes as a vector. What follows is 16 * 0 / 0, an integer division by
    // zero.
    EXPECT_TRUE(outcomes::killsTheProcess([&] { (void)view.checkVector(0, -1, false); }, SIGFPE));
    HArray rows = i64(16), cols = i64(8), u8 = i64(CV_8U), zero = i64(0), narrower = i64(-8), any = i64(-1),
           f32 = i64(CV_32F), no = i64(0), yes = i64(1), eight = i64(8);
    Obj noColumns = makeMat("A/cv::Mat@[int],[int],[int]", {&rows, &cols, &u8}), empty = makeMat("A/cv::Mat", {});
    one(call(kAdjust, {noColumns.p(), &zero, &zero, &zero, &narrower}));  // the matrix itself
    // These two facts are the precondition of the refusals below. If adjustROI had left a column
    // or dropped the data, checkVector would not reach its division and the cases would test
    // something else.
    ASSERT_EQ(noColumns.as<cv::Mat>().cols, 0);
    ASSERT_NE(noColumns.as<cv::Mat>().data, nullptr);
    runCases({
        {"any depth", [&] { return refusedWith(call(kCheck, {noColumns.p(), &zero, &any, &no}), "InvalidArgument"); }},
        {"8-bit", [&] { return refusedWith(call(kCheck, {noColumns.p(), &zero, &u8, &no}), "InvalidArgument"); }},
    });
    // The optional arguments are left out, so any depth is accepted and continuity is required.
    // The view is not continuous, so the library answers before it gets to the division, and the
    // key must pass on the same answer.
    EXPECT_EQ(intOf(call(kCheck, {noColumns.p(), &zero})), view.checkVector(0));
    EXPECT_EQ(intOf(call(kCheck, {noColumns.p(), &zero, &any, &yes})), view.checkVector(0, -1, true));
    // Here the depth differs from the matrix's, and in the next line the 8 channels differ from
    // its 0 columns. Either mismatch ends the check early, so a guard that refused these calls
    // would be too strict.
    EXPECT_EQ(intOf(call(kCheck, {noColumns.p(), &zero, &f32, &no})), view.checkVector(0, CV_32F, false));
    EXPECT_EQ(intOf(call(kCheck, {noColumns.p(), &eight, &any, &no})), view.checkVector(8, -1, false));
    EXPECT_EQ(intOf(call(kCheck, {empty.p(), &zero, &any, &no})), cv::Mat().checkVector(0, -1, false));
    Obj whole = makeMat("A/cv::Mat@[int],[int],[int]", {&rows, &cols, &u8});
    // An ordinary answer for comparison: 16 rows of 8 single-channel columns are 16 * 8 / 8 = 16
    // vectors of 8 channels. The elements are left undefined, which does no harm because
    // checkVector reads just the header.
    EXPECT_EQ(intOf(call(kCheck, {whole.p(), &eight})), cv::Mat(16, 8, CV_8U).checkVector(8));
    reasontable::expectExactly({{kCheck,
                                 {noColumns.p(), &zero, &any, &no},
                                 "InvalidArgument: elemChannels 0 for the single-channel matrix (input 0) of 2 "
                                 "dimensions and no elements in its last one, which has a vector's shape: checkVector "
                                 "divides its element count by elemChannels, which must be at least 1"}});
}

TEST_F(MatGuards, HeadersThatWouldDescribeMoreThanTheirStorage) {
    HArray r = i64(2), c = i64(3), t = i64(CV_8U), big = i64(1000);
    // Two rows of three bytes give a storage of 6 bytes, the figure quoted in the copySize
    // message. The cases below try to make this header claim more than that, and the clone after a
    // refused change shows that the header was not partly rewritten.
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    Obj large = makeMat("A/cv::Mat@[int],[int],[int]", {&big, &big, &t});
    Obj range = rangeOf(0, 1);
    HArray index = i64(100000), three = i64(3);
    runCases({
        {"rows beyond the storage",
         [&] {
             return refusedWith(call("DM/?set/cv::Mat/rows", {m.p(), &big}), kInvalidArgument) && cloneWorks(m);
         }},
        {"a third dimension without sizes",
         [&] {
             return refusedWith(call("DM/?set/cv::Mat/dims", {m.p(), &three}), kInvalidArgument) && cloneWorks(m);
         }},
        {"flags of a wider element",
         [&] {
             // Only the type bits are replaced and the other flags are kept, so the element width
             // is the single thing wrong. Four doubles take 32 bytes, so six elements would span
             // 192 bytes over a storage of 6.
             HArray f = i64((m.as<cv::Mat>().flags & ~CV_MAT_TYPE_MASK) | CV_64FC4);
             return refusedWith(call("DM/?set/cv::Mat/flags", {m.p(), &f}), kInvalidArgument) && cloneWorks(m);
         }},
        {"the shape of a larger matrix",
         [&] {
             return refusedWith(call("MF/cv::Mat/copySize@[cv::Mat]ConstRef#[void]", {m.p(), large.p()}),
                            kInvalidArgument) &&
                    cloneWorks(m);
         }},
        {"a step past the step array",
         [&] {
             return refusedWith(call("MF/cv::Mat/step1@[int]#[unsigned long]", {m.p(), &index}), kIndexOutOfRange);
         }},
        {"one range for two dimensions",
         [&] {
             // This constructor takes a bare pointer to ranges and reads one per dimension of the
             // source. The handle holds a single range and the matrix has two dimensions, so the
             // second read would go past it.
             return refusedWith(call("A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstPtr", {m.p(), range.p()}),
                            kInvalidArgument);
         }},
        {"a rewritten step of a matrix",
         [&] {
             // Reaches the row step through two member reads and overwrites the first entry with
             // 2^30. The write is accepted in silence, but it must not reach the matrix, whose
             // step has to stay at 3 bytes per row.
             HArray step = one(call("DM/?get/cv::Mat/step", {m.p()}));
             Vec buf("unsigned long", one(call("DM/?get/cv::MatStep/buf", {&step})));
             HArray i0 = i64(0), huge = i64(1LL << 30);
             expectSilent(call("V/unsigned long/setElem", {buf.p(), &i0, &huge}));
             return m.as<cv::Mat>().step[0] == 3 && cloneWorks(m);
         }},
    });
    // The whole text of a few (the member writes' are held in members_test.cpp).
    reasontable::expectExactly({
        {"MF/cv::Mat/copySize@[cv::Mat]ConstRef#[void]",
         {m.p(), large.p()},
         "InvalidArgument: the 2 dimensions of m (input 1) give the matrix (input 0) a header that reaches past its "
         "storage; its storage holds 6 bytes"},
        {"MF/cv::Mat/step1@[int]#[unsigned long]",
         {m.p(), &index},
         "IndexOutOfRange: i 100000 names no dimension of the matrix (input 0), which has 2 dimensions"},
        {"A/cv::Mat@[cv::Mat]ConstRef,[cv::Range]ConstPtr",
         {m.p(), range.p()},
         "InvalidArgument: ranges (input 1) designates 1 range up to the end of its storage, and the view reads one "
         "per dimension of the source, 2; it needs an element of a host-side array of ranges with enough after it"},
    });
}

// A size copied from an empty matrix leaves a header of no dimensions that
// keeps its row step (the library copies no sizes and clears none), and
// locateROI and adjustROI divide by the element size the last step gives:
// none. Dense matrices get there with no rows, device-side ones with any
// sizes (a typed matrix made of such a header is empty). Each is refused; a
// matrix without dimensions or step, and one with its dimensions, stay the
// library's.
TEST_F(MatGuards, RegionsOfHeadersWithoutDimensions) {
    // Takes its argument by value and works for both Mat and UMat: the size is copied from a
    // default-constructed matrix of the same class, and the altered header is returned while the
    // caller's stays as it was.
    const auto dimensionless = [](auto m) {
        m.copySize(decltype(m)());
        return m;
    };
    cv::Size whole;
    cv::Point ofs;
    // 32 columns of 4-byte floats give a row step of 128, which passes the library's check for a
    // positive step. With no dimensions left the element size comes out as 0, and the width of the
    // whole region is found by dividing by it.
    EXPECT_TRUE(outcomes::killsTheProcess([&] { dimensionless(cv::Mat(0, 32, CV_32F)).locateROI(whole, ofs); }));
    EXPECT_TRUE(outcomes::killsTheProcess([&] { (void)dimensionless(cv::Mat(0, 32, CV_32F)).adjustROI(1, 1, 1, 1); }));
    EXPECT_TRUE(outcomes::killsTheProcess([&] { dimensionless(cv::UMat::zeros(3, 1, CV_8S)).locateROI(whole, ofs); }));
    EXPECT_TRUE(outcomes::killsTheProcess([&] { (void)dimensionless(cv::UMat::zeros(3, 1, CV_8S)).adjustROI(1, 1, 1, 1); }));

    HArray zero = i64(0), cols = i64(32), three = i64(3), one_ = i64(1), f32 = i64(CV_32F), s8 = i64(CV_8S);
    HArray usage = i64(cv::USAGE_DEFAULT);
    Obj empty = makeMat("A/cv::Mat", {});
    Obj dense = makeMat("A/cv::Mat@[int],[int],[int]", {&zero, &cols, &f32});
    // The same shape as dense, but it does not go through copySize. It keeps its two dimensions
    // and serves as the counterpart that must still work.
    Obj withDims = makeMat("A/cv::Mat@[int],[int],[int]", {&zero, &cols, &f32});
    expectSilent(call("MF/cv::Mat/copySize@[cv::Mat]ConstRef#[void]", {dense.p(), empty.p()}));
    ASSERT_EQ(dense.as<cv::Mat>().dims, 0);
    Obj emptyDevice = make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]", {&usage});
    Obj device = make("cv::UMat", "MF/static/cv::UMat/zeros@[int],[int],[int]#[cv::UMat]", {&three, &one_, &s8});
    expectSilent(call("MF/cv::UMat/copySize@[cv::UMat]ConstRef#[void]", {device.p(), emptyDevice.p()}));
    ASSERT_EQ(device.as<cv::UMat>().dims, 0);
    Obj size = sizeOf(0, 0), at = pointOf(0, 0);
    // The part of the key that both classes share, completed by putting the class in front.
    // adjustROI returns a reference to its own class, so its key names the class twice and is
    // built by the lambda below.
    const std::string locate = "/locateROI@[cv::Size_<int>]Ref,[cv::Point_<int>]Ref#[void]";
    const auto adjust = [](const std::string& cls) { return "MF/" + cls + "/adjustROI@[int],[int],[int],[int]#[" + cls + "]Ref"; };
    runCases({
        {"a dense matrix", [&] { return refusedWith(call("MF/cv::Mat" + locate, {dense.p(), size.p(), at.p()}), kEmptyArray) &&
                                    refusedWith(call(adjust("cv::Mat"), {dense.p(), &one_, &one_, &one_, &one_}), kEmptyArray); }},
        {"a device-side matrix", [&] { return refusedWith(call("MF/cv::UMat" + locate, {device.p(), size.p(), at.p()}), kEmptyArray) &&
                                        refusedWith(call(adjust("cv::UMat"), {device.p(), &one_, &one_, &one_, &one_}), kEmptyArray); }},
    });
    // The library's own check stops a matrix without a row step; with its
    // dimensions, the region is the library's.
    EXPECT_EQ(call("MF/cv::Mat" + locate, {empty.p(), size.p(), at.p()}).errorCalls, 1);
    // This call writes its results into the objects behind size and at, which both start at zero.
    // The direct library call after it fills whole and ofs for the same shape, and the two pairs
    // must agree.
    expectSilent(call("MF/cv::Mat" + locate, {withDims.p(), size.p(), at.p()}));
    cv::Mat(0, 32, CV_32F).locateROI(whole, ofs);
    EXPECT_EQ(size.as<cv::Size>(), whole);
    EXPECT_EQ(at.as<cv::Point>(), ofs);
    reasontable::expectExactly({
        {"MF/cv::Mat" + locate,
         {dense.p(), size.p(), at.p()},
         "EmptyArray: the matrix (input 0) has 0 dimensions and a row step of 128, so its last step gives an element "
         "size of 0, by which the region's offsets are divided; a header without dimensions needs a row step of 0"},
        {adjust("cv::UMat"),
         {device.p(), &one_, &one_, &one_, &one_},
         "EmptyArray: the matrix (input 0) has 0 dimensions and a row step of 1, so its last step gives an element "
         "size of 0, by which the region's offsets are divided; a header without dimensions needs a row step of 0"},
    });
}

TEST_F(MatGuards, AllocatorsAndTheDefaultAllocator) {
    // The standard allocator is one object that belongs to the library, so a plain handle is
    // enough here. The cases below share it.
    const HArray alloc = one(call("MF/static/cv::Mat/getStdAllocator#[cv::MatAllocator]Ptr", {}));
    HArray nullRecord = handle(0, classid::of<cv::UMatData>), nullAllocator = handle(0, classid::of<cv::MatAllocator>);
    runCases({
        {"unmap of no record",
         [&] {
             return refusedWith(call("MF/cv::MatAllocator/unmap@[cv::UMatData]Ptr#[void]", {&alloc, &nullRecord}),
                            kNullObject);
         }},
        {"unmap and deallocate of a record a handle owns",
         [&] {
             // A new record has both reference counts at 0, and the standard allocator's unmap
             // frees a record in that state. The Obj would then free it a second time at the end
             // of the case, so a clean end of the child is part of the proof.
             Obj record = make("cv::UMatData", "A/cv::UMatData@[cv::MatAllocator]ConstPtr", {&alloc});
             return refusedWith(call("MF/cv::MatAllocator/unmap@[cv::UMatData]Ptr#[void]", {&alloc, record.p()}),
                            kInvalidArgument) &&
                    refusedWith(call("MF/cv::MatAllocator/deallocate@[cv::UMatData]Ptr#[void]", {&alloc, record.p()}),
                            kInvalidArgument);
         }},
        {"no default allocator",
         [&] {
             // The default allocator is process-wide state, so accepting a null one would break
             // later matrices that have nothing to do with this call. The 2 by 2 matrix made after
             // the refusal must still receive storage.
             HArray two = i64(2), type = i64(CV_8U);
             if (!refusedWith(call("MF/static/cv::Mat/setDefaultAllocator@[cv::MatAllocator]Ptr#[void]", {&nullAllocator}),
                          kNullObject))
                 return false;
             Obj after = makeMat("A/cv::Mat@[int],[int],[int]", {&two, &two, &type});
             return !after.as<cv::Mat>().empty();
         }},
    });
    Obj record = make("cv::UMatData", "A/cv::UMatData@[cv::MatAllocator]ConstPtr", {&alloc});
    reasontable::expectExactly({
        {"MF/cv::MatAllocator/unmap@[cv::UMatData]Ptr#[void]",
         {&alloc, &nullRecord},
         "NullObject: data is a pointer of address 0; unmap needs a buffer record"},
        {"MF/cv::MatAllocator/deallocate@[cv::UMatData]Ptr#[void]",
         {&alloc, record.p()},
         "InvalidArgument: data is a record no matrix refers to (refcount and urefcount 0), which the allocator would "
         "free while a host handle or another matrix owns it; the allocator takes only records that matrices refer to"},
        {"MF/static/cv::Mat/setDefaultAllocator@[cv::MatAllocator]Ptr#[void]",
         {&nullAllocator},
         "NullObject: allocator is a pointer of address 0, which would allocate every later matrix; the default "
         "allocator must be an allocator"},
    });
}

// The library takes a diagonal outside the matrix as a header of negative
// size over storage outside it: every diagonal key refuses the index, and
// the outermost existing diagonals are empty.
TEST_F(MatGuards, DiagonalsOutsideTheMatrix) {
    const cv::Mat ref = sampleMatrix(3, 4, CV_32F);
    Obj m = hostMatrix(ref);
    // The same 3 by 4 matrix in the further forms that have a diagonal key: a typed matrix, an
    // expression, and the operation object behind that expression, which writes into res. The
    // elements are CV_32F, so the typed form matches them.
    Obj typed = make("cv::Mat_<float>", "A/cv::Mat_<float>@[cv::Mat]ConstRef", {m.p()});
    Obj in = make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {m.p()});
    Obj expr = make("cv::MatExpr", "MF/cv::Mat/mul@[cv::_InputArray]ConstRef,[double]#[cv::MatExpr]", {m.p(), in.p()});
    HArray op = one(call("DM/?get/cv::MatExpr/op", {expr.p()}));
    Obj res = make("cv::MatExpr", "A/cv::MatExpr", {});
    // 5 and -4 are the first indices beyond the two ends. The int limits catch range checks that
    // compute before they compare: INT_MIN has no positive counterpart in an int, and adding a
    // size to INT_MAX overflows.
    for (long long d : {5LL, -4LL, static_cast<long long>(INT_MIN), static_cast<long long>(INT_MAX)}) {
        SCOPED_TRACE(d);
        HArray dd = i64(d);
        expectRefused(call("MF/cv::Mat/diag@[int]#[cv::Mat]", {m.p(), &dd}), kIndexOutOfRange);
        expectRefused(call("MF/cv::Mat_<float>/diag@[int]#[cv::Mat_<float>]", {typed.p(), &dd}), kIndexOutOfRange);
        expectRefused(call("MF/cv::MatExpr/diag@[int]#[cv::MatExpr]", {expr.p(), &dd}), kIndexOutOfRange);
        expectRefused(call("MF/cv::MatOp/diag@[cv::MatExpr]ConstRef,[int],[cv::MatExpr]Ref#[void]",
                           {&op, expr.p(), &dd, res.p()}),
                      kIndexOutOfRange);
    }
    // For 3 rows and 4 columns, diagonal 4 starts after the last column and has min(4 - 4, 3) = 0
    // elements; diagonal -3 starts below the last row and has min(3 - 3, 4) = 0. Both are valid
    // and empty, so the range check must include its two ends.
    for (long long d : {4LL, -3LL}) {
        HArray dd = i64(d);
        Obj edge = makeMat("MF/cv::Mat/diag@[int]#[cv::Mat]", {m.p(), &dd});
        EXPECT_TRUE(sameMat(edge.as<cv::Mat>(), ref.diag(static_cast<int>(d))));
        EXPECT_TRUE(edge.as<cv::Mat>().empty());
    }
    EXPECT_TRUE(cloneWorks(m));
    HArray five = i64(5), minusFour = i64(-4);
    reasontable::expectExactly({
        {"MF/cv::Mat/diag@[int]#[cv::Mat]",
         {m.p(), &five},
         "IndexOutOfRange: diagonal d 5 lies outside a matrix of 3 rows and 4 columns, whose diagonals are -3 to 4"},
        {"MF/cv::MatOp/diag@[cv::MatExpr]ConstRef,[int],[cv::MatExpr]Ref#[void]",
         {&op, expr.p(), &minusFour, res.p()},
         "IndexOutOfRange: diagonal d -4 lies outside a matrix of 3 rows and 4 columns, whose diagonals are -3 to 4"},
    });
}


// A failed allocation: the library sets a matrix's new sizes before it
// allocates their storage and keeps them when the allocation throws, so the
// header says elements over no storage. A view at an offset then points at
// null plus the offset, and a reduction takes the header for a matrix with
// elements: both read through it. Each way a key can fail an allocation for
// the host's matrix reports the failure and leaves the matrix empty, with
// its type; it goes on working.
TEST_F(MatGuards, FailedAllocationsLeaveAnEmptyMatrix) {
    constexpr int kHuge = 1 << 20;  // 2^40 four-byte elements: no allocator gives that
    // Gives back a matrix in the state the library leaves behind: the exception is swallowed, and
    // the header keeps 2^20 rows and columns with no storage.
    const auto failed = [] {
        cv::Mat m(2, 3, CV_8U);
        try {
            m.create(kHuge, kHuge, CV_32F);
        } catch (const cv::Exception&) {
        }
        return m;
    };
    // A row of 2^20 floats takes 4 MiB, so row 3 starts 12 MiB past a null pointer. That is no
    // longer null, so the clone takes it for real data and reads through it.
    EXPECT_TRUE(outcomes::killsTheProcess([&] { (void)failed().row(3).clone(); }));
    EXPECT_TRUE(outcomes::killsTheProcess([&] {
        cv::Mat sums;
        cv::reduce(failed(), sums, 1, cv::REDUCE_SUM);
    }));

    HArray huge = i64(kHuge), type = i64(CV_32F), three = i64(3), hugeBytes = i64(int64_t{1} << 44);
    Obj hugeSize = sizeOf(kHuge, kHuge);
    // Each entry makes an allocation fail by a different route and returns the call's result, so
    // one loop can check what is left of the matrix. reserveBuffer is asked for 2^44 bytes
    // directly, the others through sizes that multiply up.
    const std::vector<std::pair<std::string, std::function<testhost::CallResult(const Obj&)>>> ways = {
        {"create", [&](const Obj& m) { return call("MF/cv::Mat/create@[int],[int],[int]#[void]", {m.p(), &huge, &huge, &type}); }},
        {"create of a size",
         [&](const Obj& m) { return call("MF/cv::Mat/create@[cv::Size_<int>],[int]#[void]", {m.p(), hugeSize.p(), &type}); }},
        {"reserveBuffer", [&](const Obj& m) { return call("MF/cv::Mat/reserveBuffer@[unsigned long]#[void]", {m.p(), &hugeBytes}); }},
        {"an output proxy",
         [&](const Obj& m) {
             // repeat allocates its destination itself, through the proxy. A 2 by 2 source
             // repeated 2^20 times both ways needs 2^21 by 2^21 floats, which is 2^44 bytes, so
             // the failure happens inside the library function and not in a create key.
             Obj src = hostMatrix(sampleMatrix(2, 2, CV_32F));
             Obj in = inputOf(src), out = outputOf(m);
             return call("F/cv::repeat@[cv::_InputArray]ConstRef,[int],[int],[cv::_OutputArray]ConstRef#[void]",
                         {in.p(), &huge, &huge, out.p()});
         }},
    };
    for (const auto& [how, fail] : ways) {
        SCOPED_TRACE(how);
        // A new matrix for each way, so that one failure cannot hide behind another. It starts as
        // CV_32F because reserveBuffer is given no type, and the check below expects that type
        // after all four.
        Obj m = hostMatrix(sampleMatrix(2, 3, CV_32F));
        const testhost::CallResult r = fail(m);
        EXPECT_EQ(r.errorCalls, 1);
        const cv::Mat& mat = m.as<cv::Mat>();
        EXPECT_EQ(mat.rows, 0);
        EXPECT_EQ(mat.cols, 0);
        EXPECT_EQ(mat.type(), CV_32F);
        EXPECT_TRUE(mat.empty());
        // Runs in a child because a header that still claimed rows would crash these calls. The
        // lambda is wrapped in parentheses since the commas in its body would otherwise split the
        // macro's argument, and the last pair of brackets calls it.
        EXPECT_IN_CHILD(([&] {
            Obj sums = makeMat("A/cv::Mat", {});
            Obj in = inputOf(m), out = outputOf(sums);
            // Dimension 1 sums along the rows, and a depth of -1 lets the output take the source's
            // type.
            HArray dim = i64(1), op = i64(cv::REDUCE_SUM), depth = i64(-1);
            // as the library has them for an empty matrix: a row is out of
            // range, and the sums of no rows are empty
            return call("MF/cv::Mat/row@[int]#[cv::Mat]", {m.p(), &three}).errorCalls == 1 &&
                   call("F/cv::reduce@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
                        {in.p(), out.p(), &dim, &op, &depth})
                           .errorCalls == 0 &&
                   sums.as<cv::Mat>().empty();
        }()));
        // Creating a small matrix through the same handle shows that the failure left nothing
        // behind that stops a later allocation. The clone then reads the new storage.
        HArray two = i64(2);
        expectSilent(call("MF/cv::Mat/create@[int],[int],[int]#[void]", {m.p(), &two, &two, &type}));
        EXPECT_TRUE(cloneWorks(m));
    }

    // A device-side matrix the same way.
    Obj um = make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]", {});
    HArray usage = i64(cv::USAGE_DEFAULT);
    EXPECT_EQ(call("MF/cv::UMat/create@[int],[int],[int],[cv::UMatUsageFlags]#[void]", {um.p(), &huge, &huge, &type, &usage})
                  .errorCalls,
              1);
    // The matrix was empty before the call, so rows of 0 mean that the sizes set ahead of the
    // allocation were taken back. The type does come from the failed create, since a default
    // matrix is CV_8U.
    EXPECT_EQ(um.as<cv::UMat>().rows, 0);
    EXPECT_EQ(um.as<cv::UMat>().type(), CV_32F);
}
}  // namespace QX_UNIT
}  // namespace
