// The device-side matrix, driven through the interface library: its
// constructors, methods, data members and host-side arrays. Results are
// compared with device-side matrices the image library computes directly.
#include <climits>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"
#include "core_proxies/support.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using checks::expectRefused;
using namespace support;

// Adds nothing to the base fixture and only groups the tests. Each test keeps its handles in an
// Owned of its own, so no handle passes from one test to the next and the tests can run in any
// order.
class DeviceMatrix : public libtest::LibraryTest {};

// The handle checks below pair this with kUMat + 1, the identifier expected in the holder's class
// field. That field is filled even where the handle has no holder, as in the answer of setTo.
constexpr std::uint32_t kUMat = classid::of<cv::UMat>;
// The mask, the last parameter, may be left out. The answer is a handle of the same matrix without
// a holder, so releasing it at once, as the tests do, leaves the matrix and its elements alone.
const std::string kSetTo = "MF/cv::UMat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::UMat]Ref";

// The elements of a device-side matrix of T, read back through a dense
// matrix mapped from it.
template <typename T>
std::vector<T> elementsOfDevice(const HArray& um) {
    // The access flag has no default on this key: with the matrix alone the call makes nothing, so
    // the flag has to be passed here.
    const HArray m = make("MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]", {&um, lit(i64(cv::ACCESS_READ))});
    // The elements are copied into a vector before the mapped matrix is released. The mapping
    // counts the device buffer too, so a mapped matrix left behind would keep the buffer shared in
    // the tests that look at its count.
    const std::vector<T> out = elementsOf<T>(m);
    release("cv::Mat", m);
    return out;
}
template <typename T>
std::vector<T> elementsOfDevice(const cv::UMat& um) {
    // The mapped matrix is a temporary that lives to the end of the full expression, long enough
    // for its elements to be copied out.
    return elementsOf<T>(um.getMat(cv::ACCESS_READ));
}
// Fits the members that come back as a number, such as rows, offset or usageFlags. The members
// allocator, u, size and step come back as handles and are read with make and readHandle instead.
long long member(const HArray& um, const char* name) {
    return intResult(std::string("DM/?get/cv::UMat/") + name, {&um});
}
// A device-side matrix of T holding `values`, made from a dense one.
template <typename T>
const HArray& deviceMatrix(Owned& o, int rows, int cols, const std::vector<T>& values) {
    // Builds the matrix in two steps: a dense matrix takes the values row by row, then a copy
    // through two proxies moves them to an empty device-side matrix. With 4 rows, 6 columns and a
    // ramp, row 2 starts at element 12. All the handles made on the way belong to `o`, as does the
    // returned reference, so it is good only while `o` keeps it. Rows and columns must not be
    // negative, since they are cast to an unsigned type.
    const HArray& m = denseMatrix<T>(o, static_cast<std::size_t>(rows), static_cast<std::size_t>(cols), values);
    const HArray& um = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
    const HArray& in = o.make("cv::_InputArray", "A/cv::_InputArray@[cv::Mat]ConstRef", {&m});
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::UMat]Ref", {&um});
    // This copy gives `um` its size, type and buffer; until here it is an empty header. The buffer
    // is its own and not the dense matrix's, so a test may count its users or write to it without
    // touching `m`.
    expectSilent(call("MF/cv::_InputArray/copyTo@[cv::_OutputArray]ConstRef#[void]", {&in, &out}));
    return um;
}
// The proxy refers to the matrix and holds no elements, so the matrix has to stay alive for as
// long as the proxy is used.
const HArray& proxyOf(Owned& o, const HArray& um) {
    return o.make("cv::_InputArray", "A/cv::_InputArray@[cv::UMat]ConstRef", {&um});
}
// Takes a dense matrix, where proxyOf takes a device-side one. A method that writes through the
// proxy may give the matrix a new size and type, so the target can start out empty.
const HArray& outputOf(Owned& o, const HArray& m) {
    return o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&m});
}
// A scalar made from one number has it in the first place and 0 in the other three. A two-channel
// matrix filled with -1.5 this way holds -1.5 in its first channel and 0 in its second.
const HArray& scalar(Owned& o, double v) {
    return o.make("cv::Scalar_<double>", "A/cv::Scalar_<double>@[double]", {lit(f64(v))});
}
// The start belongs to the range and the end does not: 1 to 3 of the rows takes rows 1 and 2.
const HArray& range(Owned& o, int start, int end) {
    return o.make("cv::Range", "A/cv::Range@[int],[int]", {lit(i64(start)), lit(i64(end))});
}
// A handle that owns its matrix has a holder address; a borrowed one has 0 there with the same two
// class identifiers. The last check is therefore the one that tells a new header from an answer
// such as setTo's.
void expectOwningUMat(const HArray& h) {
    const auto f = readHandle(h);
    EXPECT_EQ(f.classID, kUMat);
    EXPECT_EQ(f.sharedPtrClassID, kUMat + 1);
    EXPECT_NE(f.sharedPtrAddress, 0u);
}

// ---- construction ------------------------------------------------------------------------

TEST_F(DeviceMatrix, ConstructorsMatchTheLibrary) {
    Owned o;
    struct Case {
        int rows, cols, type;
        double fill;
    };
    // The shapes cover a plain plane, two channels, a single element, a matrix of no rows that
    // still has a type and a column count, and whole numbers of four bytes.
    for (const Case& c : std::vector<Case>{{4, 6, CV_8U, 3}, {2, 3, CV_32FC2, -1.5}, {1, 1, CV_64F, 0.25},
                                           {0, 5, CV_16S, 1}, {3, 2, CV_32S, 7}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " type " << c.type);
        // The direct matrix is made with the fill, though two of the four handles below are made
        // without one. For those two only the header is compared, and the fill does not change the
        // header.
        const cv::UMat expected(c.rows, c.cols, c.type, cv::Scalar(c.fill));
        // A size takes the width first, so the columns come before the rows: the 4 by 6 case
        // passes 6, then 4.
        const HArray& sz = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {lit(i64(c.cols)), lit(i64(c.rows))});
        const HArray& fill = scalar(o, c.fill);
        // The order matters to the loop below: the first two are made without a fill and the last
        // two with one. The second passes usage flags of 0 and the others leave them out, and the
        // same flags are expected of all four.
        const std::vector<const HArray*> made = {
            &o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                    {lit(i64(c.rows)), lit(i64(c.cols)), lit(i64(c.type))}),
            &o.make("cv::UMat", "A/cv::UMat@[cv::Size_<int>],[int],[cv::UMatUsageFlags]", {&sz, lit(i64(c.type)), lit(i64(0))}),
            &o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::Scalar_<double>]ConstRef,[cv::UMatUsageFlags]",
                    {lit(i64(c.rows)), lit(i64(c.cols)), lit(i64(c.type)), &fill}),
            &o.make("cv::UMat", "A/cv::UMat@[cv::Size_<int>],[int],[cv::Scalar_<double>]ConstRef,[cv::UMatUsageFlags]",
                    {&sz, lit(i64(c.type)), &fill}),
        };
        for (std::size_t k = 0; k < made.size(); ++k) {
            const HArray& um = *made[k];
            expectOwningUMat(um);
            EXPECT_EQ(member(um, "rows"), expected.rows);
            EXPECT_EQ(member(um, "cols"), expected.cols);
            EXPECT_EQ(member(um, "dims"), expected.dims);
            EXPECT_EQ(member(um, "flags"), expected.flags);
            // A newly made matrix begins at the start of its buffer. Only views have another
            // offset.
            EXPECT_EQ(member(um, "offset"), 0);
            EXPECT_EQ(member(um, "usageFlags"), 0);
            EXPECT_EQ(intResult("MF/cv::UMat/type#[int]", {&um}), expected.type());
            EXPECT_EQ(intResult("MF/cv::UMat/total#[unsigned long]", {&um}), static_cast<long long>(expected.total()));
            // Elements are compared from the third handle on, because the first two hold whatever
            // their new buffers held. The element type of the helper must match the matrix, so
            // only the 8-bit and the double case have their elements read; the other types are
            // checked by their header.
            if (k >= 2 && c.type == CV_8U) {
                EXPECT_EQ(elementsOfDevice<unsigned char>(um), elementsOfDevice<unsigned char>(expected));
            }
            if (k >= 2 && c.type == CV_64F) {
                EXPECT_EQ(elementsOfDevice<double>(um), elementsOfDevice<double>(expected));
            }
        }
    }
}

// A fill steps an int over the elements in blocks of 1 KiB: 2^31-1 rows, or a
// width of 2^31-1, of 8-bit elements make it wrap, and the library writes on
// past the matrix. The fill constructors refuse such a matrix before it is
// made, setTo (of the matrix or an output proxy over it) before it is filled;
// a plane whose last block still ends by INT_MAX is filled as the library
// fills it. zeros and ones make their matrix by the fill constructor.
TEST_F(DeviceMatrix, FillsThatWouldWrapTheLibrarysCounterAreRefused) {
    // The direct calls run in a child process, since what they write past the matrix would damage
    // this one. These two show that the library itself does not come through, which is the ground
    // for the refusals below.
    EXPECT_FALSE(checks::survivesInChild([] {
        const cv::UMat u(INT_MAX, 1, CV_8U, cv::Scalar(1));
        return true;
    }));
    EXPECT_FALSE(checks::survivesInChild([] {
        const cv::UMat u = cv::UMat::zeros(1, INT_MAX, CV_8U);
        return true;
    }));
    const std::string kFillRows = "A/cv::UMat@[int],[int],[int],[cv::Scalar_<double>]ConstRef,[cv::UMatUsageFlags]";
    const std::string kFillSize = "A/cv::UMat@[cv::Size_<int>],[int],[cv::Scalar_<double>]ConstRef,[cv::UMatUsageFlags]";
    Owned o;
    const HArray& fill = scalar(o, 1);
    const HArray one8 = i64(1), big = i64(INT_MAX), u8 = i64(CV_8U), u8c3 = i64(CV_8UC3), usage = i64(0);
    // Width comes first here too: `tall` is 1 wide and INT_MAX high, `wide` the other way round.
    const HArray& tall = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {&one8, &big});
    const HArray& wide = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {&big, &one8});
    // Each entry pairs a key with its inputs. Usage flags are left out in all but the second, so
    // the check has to work with and without them. Entries 0 and 5 are picked by index for the
    // exact reasons below, so an entry put in front of them changes which call is compared.
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> fills = {
        {kFillRows, {&big, &one8, &u8, &fill}},
        {kFillRows, {&one8, &big, &u8, &fill, &usage}},
        {kFillSize, {&tall, &u8, &fill}},
        {kFillSize, {&wide, &u8, &fill}},
        {kFillRows, {&big, &one8, &u8c3, &fill}},
        {"MF/static/cv::UMat/zeros@[int],[int],[int]#[cv::UMat]", {&one8, &big, &u8}},
        {"MF/static/cv::UMat/zeros@[cv::Size_<int>],[int]#[cv::UMat]", {&wide, &u8}},
        {"MF/static/cv::UMat/ones@[int],[int],[int]#[cv::UMat]", {&big, &one8, &u8}},
        {"MF/static/cv::UMat/ones@[cv::Size_<int>],[int]#[cv::UMat]", {&tall, &u8}},
    };
    for (const auto& [key, in] : fills) {
        SCOPED_TRACE(key);
        // Each call runs in a child, because a call that is not refused would run the fill
        // described above. The child answers true only for the expected reason, so a crash, a
        // silent success and another error all fail the check.
        EXPECT_TRUE(checks::survivesInChild([&] { return checks::refusedWith(call(key, in), "InvalidSize"); }));
    }
    // The numbers follow from rounding up to whole blocks: 2147483647 elements need 2097152 blocks
    // of 1024, and these end at 2147483648, one more than INT_MAX.
    reasontable::expectExactly(
        {{fills[0].first, fills[0].second,
          "InvalidSize: a plane of 2147483647 elements ends its last fill block of 1024 elements at 2147483648, past "
          "INT_MAX, where setTo's int counter wraps and the fill writes past the matrix; a plane needs fewer elements"},
         {fills[5].first, fills[5].second,
          "InvalidSize: a plane of 2147483647 elements ends its last fill block of 1024 elements at 2147483648, past "
          "INT_MAX, where setTo's int counter wraps and the fill writes past the matrix; a plane needs fewer "
          "elements"}});
    // setTo of a matrix of 2^31-1 elements (made, not filled), directly and
    // through an output proxy, with and without a mask.
    EXPECT_TRUE(checks::survivesInChild([&] {
        // This Owned lives in the child, so the matrix of nearly 2 GiB is made and let go there
        // and does not burden the test process. It comes from the constructor without a fill,
        // which accepts the size, so the refusal must come from setTo.
        Owned c;
        const HArray& um = c.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]", {&big, &one8, &u8});
        const HArray& value = c.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(1))});
        const HArray& out = c.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::UMat]Ref", {&um});
        // An empty proxy stands for no mask, so passing it must lead to the same refusal as
        // leaving the mask out.
        const HArray& none = c.make("cv::_InputArray", "A/cv::_InputArray");
        return checks::refusedWith(call(kSetTo, {&um, &value}), "InvalidSize") &&
               checks::refusedWith(call(kSetTo, {&um, &value, &none}), "InvalidSize") &&
               checks::refusedWith(
                   call("MF/cv::_OutputArray/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]", {&out, &value}),
                   "InvalidSize");
    }));
    // The largest plane whose last block ends by INT_MAX.
    EXPECT_TRUE(checks::survivesInChild([&] {
        // Integer division rounds down: INT_MAX / 1024 is 2097151, and times 1024 that is
        // 2147482624. The last block ends exactly there, 1023 below INT_MAX, so the counter does
        // not wrap.
        const int rows = INT_MAX / 1024 * 1024;
        Owned c;
        const HArray tallest = i64(rows);
        const HArray& um = c.make("cv::UMat", kFillRows, {&tallest, &one8, &u8, &scalar(c, 7)});
        // The library's own matrix behind the handle is mapped directly. Reading it with
        // elementsOfDevice would copy some 2 GiB into a vector.
        const cv::Mat m = libtest::objectOf<cv::UMat>(um).getMat(cv::ACCESS_READ);
        // Checks the first element, the last one and the whole of the last 4096, which are the
        // final four blocks, where a wrong counter would show. The comparison makes a mask that is
        // non-zero where an element differs from 7, so a count of 0 means that all of them match.
        return m.rows == rows && m.at<uchar>(0) == 7 && m.at<uchar>(rows - 1) == 7 &&
               cv::countNonZero(m.rowRange(rows - 4096, rows) != 7) == 0;
    }));
}

// checkVector(elemChannels[, depth[, requireContinuous]]) divides the element
// count by the channels asked for where the matrix has a vector's shape: for
// 0 channels a single-channel matrix of no columns (or of three dimensions,
// none in the last) has it, and the division ends the process. Such calls are refused; where the shape test fails (the
// depth asked for differs, the matrix has columns or channels), and for other
// channel counts, the library answers.
TEST_F(DeviceMatrix, VectorsOfNoChannelsAreRefused) {
    const std::string kCheck = "MF/cv::UMat/checkVector@[int],[int],[bool]#[int]";
    EXPECT_TRUE(outcomes::killsTheProcess([] { (void)cv::UMat(16, 0, CV_8U).checkVector(0); }, SIGFPE));
    Owned o;
    // A depth of -1 asks for no particular depth. `f32` differs from the depth of the 8-bit
    // matrices, so with it the shape test fails before the division is reached.
    const HArray rows = i64(16), none = i64(0), u8 = i64(CV_8U), u8c3 = i64(CV_8UC3), two = i64(2), any = i64(-1),
                 f32 = i64(CV_32F), no = i64(0);
    const HArray& noColumns = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]", {&rows, &none, &u8});
    const HArray& flat = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
    // A three-dimensional shape needs the form of create that takes a vector of sizes. The last
    // size of 0 is what matches the 0 channels asked for.
    const HArray& shape =
        o.keepArray("int", make("V/int/createByData", {lit(HArray::numeric<int>({1, 4, 0}, {1, 3}))}));
    expectSilent(call("MF/cv::UMat/create@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int],"
                      "[cv::UMatUsageFlags]#[void]",
                      {&flat, &shape, &u8}));
    // An ASSERT stops the test here if the matrix did not get its three dimensions, since the
    // calls on it below would then test another shape.
    ASSERT_EQ(libtest::objectOf<cv::UMat>(flat).dims, 3);
    // The lists cover both defaults, any depth, the matrix's own depth with continuity not
    // required, and the three-dimensional matrix. None of the optional inputs may let the division
    // by 0 through.
    for (const std::vector<const HArray*>& in : {std::vector<const HArray*>{&noColumns, &none},
                                                 std::vector<const HArray*>{&noColumns, &none, &any},
                                                 std::vector<const HArray*>{&noColumns, &none, &u8, &no},
                                                 std::vector<const HArray*>{&flat, &none}}) {
        EXPECT_TRUE(checks::survivesInChild([&] { return checks::refusedWith(call(kCheck, in), "InvalidArgument"); }))
            << in.size() << " inputs";
    }
    reasontable::expectExactly({{kCheck,
                                 {&noColumns, &none},
                                 "InvalidArgument: elemChannels 0 for the single-channel matrix (input 0) of 2 "
                                 "dimensions and no elements in its last one, which has a vector's shape: checkVector "
                                 "divides its element count by elemChannels, which must be at least 1"},
                                {kCheck,
                                 {&flat, &none},
                                 "InvalidArgument: elemChannels 0 for the single-channel matrix (input 0) of 3 "
                                 "dimensions and no elements in its last one, which has a vector's shape: checkVector "
                                 "divides its element count by elemChannels, which must be at least 1"}});
    const HArray& colour = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]", {&rows, &none, &u8c3});
    // For 5 rows of 2 single-channel columns, two channels per element match the column count, and
    // the answer is 10 / 2 = 5 elements.
    const HArray& pairs = deviceMatrix<float>(o, 5, 2, std::vector<float>(10, 1.5f));
    const cv::UMat direct(16, 0, CV_8U), directColour(16, 0, CV_8UC3);
    const cv::UMat directPairs(5, 2, CV_32F);
    // The first three calls have 0 channels or a matrix of no columns, but each fails the shape
    // test: by the depth, by 2 channels against 0 columns, and by the three channels of the
    // matrix. They answer as the library does, which shows that the refusal is no wider than the
    // division by 0.
    EXPECT_EQ(intResult(kCheck, {&noColumns, &none, &f32}), direct.checkVector(0, CV_32F));
    EXPECT_EQ(intResult(kCheck, {&noColumns, &two}), direct.checkVector(2));
    EXPECT_EQ(intResult(kCheck, {&colour, &none}), directColour.checkVector(0));
    EXPECT_EQ(intResult(kCheck, {&pairs, &two}), directPairs.checkVector(2));
}

TEST_F(DeviceMatrix, EmptyMatricesUsageFlagsAndNarrowing) {
    Owned o;
    const HArray& empty = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
    // A matrix made without sizes has no dimensions at all, not two dimensions of size 0.
    for (const char* m : {"usageFlags", "rows", "cols", "dims"}) EXPECT_EQ(member(empty, m), 0) << m;
    const HArray u = make("DM/?get/cv::UMat/u", {&empty});
    // An empty matrix has no buffer record. The member still answers with a handle: address 0 and
    // no holder, but with both class identifiers filled in.
    EXPECT_EQ(readHandle(u), (testhost::HandleFields{0, classid::of<cv::UMatData>, 0, classid::of<cv::UMatData> + 1}));
    EXPECT_EQ(member(o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]", {lit(i64(6))}), "usageFlags"), 6);
    // An int argument keeps its low 32 bits.
    const HArray& um = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                              {lit(i64((1LL << 32) + 3)), lit(i64(2)), lit(i64(0))});
    EXPECT_EQ(member(um, "rows"), 3);
    // The member is stored in 32 bits and read back without a sign, so -1 comes back as 2^32 - 1.
    expectSilent(call("DM/?set/cv::UMat/usageFlags", {&um, lit(i64(-1))}));
    EXPECT_EQ(member(um, "usageFlags"), 4294967295LL);
    // Other input counts make nothing.
    expectSilent(call("A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]", {lit(i64(1)), lit(i64(1))}));
    expectSilent(call("A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                      {lit(i64(1)), lit(i64(1)), lit(i64(0)), lit(i64(0)), lit(i64(0))}));
    // The library's own errors.
    expectError(call("A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]", {lit(i64(-2)), lit(i64(2)), lit(i64(0))}),
                kStd, "");
    // A size of floats has whole values here, but its class identifier is not that of a size of
    // ints. The class is checked and no conversion is made.
    const HArray& fl = o.make("cv::Size_<float>", "A/cv::Size_<float>@[float],[float]", {lit(f64(2)), lit(f64(2))});
    expectError(call("A/cv::UMat@[cv::Size_<int>],[int],[cv::UMatUsageFlags]", {&fl, lit(i64(0))}), kInterface,
                kAccessViolation);
    // A number in double form is refused for an int parameter even where its value is whole, as
    // 1.0 is.
    expectError(call("A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]", {lit(f64(1)), lit(i64(1)), lit(i64(0))}),
                kHostError, kWrongType);
}

TEST_F(DeviceMatrix, ViewsShareTheBufferAndOutliveTheirSource) {
    Owned o;
    // The ramp counts from 0, so the element in row r and column c is 6r + c. The expected values
    // below can be worked out from this.
    const std::vector<unsigned char> values = ramp<unsigned char>(24);
    const HArray& um = deviceMatrix<unsigned char>(o, 4, 6, values);
    // The clone gives the direct side a buffer of its own, apart from the temporary dense matrix.
    // Writes on the handle's side do not reach it, so it keeps the original values.
    const cv::UMat lum = cvMatrix<unsigned char>(4, 6, values).getUMat(cv::ACCESS_RW).clone();
    const HArray& r13 = range(o, 1, 3);
    const HArray& c24 = range(o, 2, 4);
    const HArray& rect = o.make("cv::Rect_<int>", "A/cv::Rect_<int>@[int],[int],[int],[int]",
                                {lit(i64(1)), lit(i64(2)), lit(i64(3)), lit(i64(2))});
    // The array holds rows 1 to 3 and then columns 2 to 4, one range for each dimension. Both the
    // constructor taking a vector and the one taking a pointer read these.
    const HArray& ranges = o.keepArray("cv::Range", make("V/cv::Range/createBySize", {lit(i64row({2}))}));
    expectSilent(call("V/cv::Range/setElem", {&ranges, lit(i64(0)), &r13}));
    expectSilent(call("V/cv::Range/setElem", {&ranges, lit(i64(1)), &c24}));
    // The handle of element 0 points into the array's storage, where the second range follows
    // directly. This is what the pointer constructor needs.
    const HArray firstRange = make("V/cv::Range/getElem", {&ranges, lit(i64(0))});
    const std::string two = "A/cv::UMat@[cv::UMat]ConstRef,[cv::Range]ConstRef,[cv::Range]ConstRef";
    // The view is a reference to a handle kept by `o`, while the expected matrix is a header of
    // its own. The references stay good as long as `o` keeps the handles.
    struct Case {
        std::string name;
        const HArray& view;
        cv::UMat expected;
    };
    // Entries 1, 5 and 6 are used by index after the loop: the view of rows and columns, the copy
    // of the header and row 2. New entries belong at the end, or those indexes must be changed as
    // well.
    const std::vector<Case> cases = {
        {"rows", o.make("cv::UMat", two, {&um, &r13}), cv::UMat(lum, cv::Range(1, 3))},
        {"rows and cols", o.make("cv::UMat", two, {&um, &r13, &c24}), cv::UMat(lum, cv::Range(1, 3), cv::Range(2, 4))},
        {"rectangle", o.make("cv::UMat", "A/cv::UMat@[cv::UMat]ConstRef,[cv::Rect_<int>]ConstRef", {&um, &rect}),
         cv::UMat(lum, cv::Rect(1, 2, 3, 2))},
        {"vector of ranges", o.make("cv::UMat", "A/cv::UMat@[cv::UMat]ConstRef,[" + kVecRange + "]ConstRef", {&um, &ranges}),
         cv::UMat(lum, std::vector<cv::Range>{cv::Range(1, 3), cv::Range(2, 4)})},
        {"ranges from an array element", o.make("cv::UMat", "A/cv::UMat@[cv::UMat]ConstRef,[cv::Range]ConstPtr", {&um, &firstRange}),
         cv::UMat(lum, std::vector<cv::Range>{cv::Range(1, 3), cv::Range(2, 4)})},
        {"copy", o.make("cv::UMat", "A/cv::UMat@[cv::UMat]ConstRef", {&um}), lum},
        {"row", o.make("cv::UMat", "MF/cv::UMat/row@[int]#[cv::UMat]", {&um, lit(i64(2))}), lum.row(2)},
        {"col", o.make("cv::UMat", "MF/cv::UMat/col@[int]#[cv::UMat]", {&um, lit(i64(5))}), lum.col(5)},
        {"rowRange", o.make("cv::UMat", "MF/cv::UMat/rowRange@[int],[int]#[cv::UMat]", {&um, lit(i64(0)), lit(i64(2))}),
         lum.rowRange(0, 2)},
        {"rowRange of a range", o.make("cv::UMat", "MF/cv::UMat/rowRange@[cv::Range]ConstRef#[cv::UMat]", {&um, &r13}),
         lum.rowRange(cv::Range(1, 3))},
        {"colRange", o.make("cv::UMat", "MF/cv::UMat/colRange@[int],[int]#[cv::UMat]", {&um, lit(i64(3)), lit(i64(6))}),
         lum.colRange(3, 6)},
        {"colRange of a range", o.make("cv::UMat", "MF/cv::UMat/colRange@[cv::Range]ConstRef#[cv::UMat]", {&um, &c24}),
         lum.colRange(cv::Range(2, 4))},
        {"diag", o.make("cv::UMat", "MF/cv::UMat/diag@[int]#[cv::UMat]", {&um}), lum.diag()},
        {"diag 2", o.make("cv::UMat", "MF/cv::UMat/diag@[int]#[cv::UMat]", {&um, lit(i64(2))}), lum.diag(2)},
        {"diag -1", o.make("cv::UMat", "MF/cv::UMat/diag@[int]#[cv::UMat]", {&um, lit(i64(-1))}), lum.diag(-1)},
        {"reshape", o.make("cv::UMat", "MF/cv::UMat/reshape@[int],[int]#[cv::UMat]", {&um, lit(i64(1)), lit(i64(8))}),
         lum.reshape(1, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOwningUMat(c.view);
        EXPECT_EQ(member(c.view, "rows"), c.expected.rows);
        EXPECT_EQ(member(c.view, "cols"), c.expected.cols);
        // The offset shows that the view begins at the right place in the shared buffer. For rows
        // 1 to 3 and columns 2 to 4 it is 1 * 6 + 2 = 8 bytes.
        EXPECT_EQ(member(c.view, "offset"), static_cast<long long>(c.expected.offset));
        EXPECT_EQ(intResult("MF/cv::UMat/isSubmatrix#[bool]", {&c.view}), c.expected.isSubmatrix());
        EXPECT_EQ(intResult("MF/cv::UMat/isContinuous#[bool]", {&c.view}), c.expected.isContinuous());
        EXPECT_EQ(elementsOfDevice<unsigned char>(c.view), elementsOfDevice<unsigned char>(c.expected));
    }
    // A diagonal the matrix does not have is refused before the library makes
    // a header of negative size; the last ones on either side are empty.
    for (long long d : {7LL, -5LL, static_cast<long long>(INT_MIN)})
        expectRefused(call("MF/cv::UMat/diag@[int]#[cv::UMat]", {&um, lit(i64(d))}), kIndexOutOfRange);
    reasontable::expectExactly(
        {{"MF/cv::UMat/diag@[int]#[cv::UMat]",
          {&um, lit(i64(7))},
          "IndexOutOfRange: diagonal d 7 lies outside a matrix of 4 rows and 6 columns, whose diagonals are -4 to 6"}});
    // Diagonal 6 would start one column past the last and has min(6 - 6, 4) = 0 elements; diagonal
    // -4 has min(4 - 4, 6) = 0. Both limits are therefore accepted and give a matrix of no rows.
    for (long long d : {6LL, -4LL}) {
        const HArray edge = make("MF/cv::UMat/diag@[int]#[cv::UMat]", {&um, lit(i64(d))});
        EXPECT_EQ(member(edge, "rows"), 0);
        release("cv::UMat", edge);
    }
    // Writes through a view show in the source; views outlive the source.
    const HArray& nine = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(9))});
    // The view of row 2 is filled with 9, which changes elements 12 to 17 of the source. The
    // handle that setTo answers has no holder, so releasing it does not release the view.
    release("cv::UMat", make(kSetTo, {&cases[6].view, &nine}));
    EXPECT_EQ(elementsOfDevice<unsigned char>(um)[12], 9);
    // Only the source's handle goes. The views count the same buffer, which stays alive until the
    // last of them is released.
    o.releaseNow(um);
    // The view held 8, 9, 14 and 15. The last two lie in row 2 and were filled; the 9 in second
    // place comes from the ramp.
    EXPECT_EQ(elementsOfDevice<unsigned char>(cases[1].view), (std::vector<unsigned char>{8, 9, 9, 9}));
    // Regions the source does not have are the library's errors.
    const HArray& far = range(o, 3, 9);
    // The source handle is gone by now, so these calls go through the copy of its header, which
    // has the same 4 rows and 6 columns. A range to 9 reaches past them.
    expectError(call("MF/cv::UMat/rowRange@[cv::Range]ConstRef#[cv::UMat]", {&cases[5].view, &far}), kStd, "");
    expectError(call("MF/cv::UMat/row@[int]#[cv::UMat]", {&cases[5].view, lit(i64(INT_MAX))}), kStd, "");
    // A rectangle in the place of a range is stopped by its class identifier before the library
    // sees it.
    expectError(call("MF/cv::UMat/rowRange@[cv::Range]ConstRef#[cv::UMat]", {&cases[5].view, &rect}), kInterface,
                kAccessViolation);
}

// The library reads one range per dimension of the source through the
// pointer: the range must be an element of a host-side array with enough
// elements after it.
TEST_F(DeviceMatrix, RangesThroughAPointerMustAllExist) {
    Owned o;
    const HArray& um = deviceMatrix<unsigned char>(o, 3, 3, ramp<unsigned char>(9));
    const HArray& r = range(o, 0, 2);
    const std::string key = "A/cv::UMat@[cv::UMat]ConstRef,[cv::Range]ConstPtr";
    expectRefused(call(key, {&um, &r}), kInvalidArgument);  // a lone range
    const HArray& two = o.keepArray("cv::Range", make("V/cv::Range/createBySize", {lit(i64row({2}))}));
    expectSilent(call("V/cv::Range/setElem", {&two, lit(i64(0)), &r}));
    expectSilent(call("V/cv::Range/setElem", {&two, lit(i64(1)), &range(o, 1, 3)}));
    // The last element of the array has no range after it, so it counts as one range, like the
    // lone range above, although its storage holds two.
    const HArray second = make("V/cv::Range/getElem", {&two, lit(i64(1))});
    expectRefused(call(key, {&um, &second}), kInvalidArgument);  // nothing after it
    reasontable::expectExactly(
        {{key,
          {&um, &r},
          "InvalidArgument: ranges (input 1) designates 1 range up to the end of its storage, and the view reads one "
          "per dimension of the source, 2; it needs an element of a host-side array of ranges with enough after it"},
         {key,
          {&um, &second},
          "InvalidArgument: ranges (input 1) designates 1 range up to the end of its storage, and the view reads one "
          "per dimension of the source, 2; it needs an element of a host-side array of ranges with enough after it"}});
    // From element 0 two ranges are left, just enough for a source of two dimensions. They select
    // rows 0 and 1 and columns 1 and 2, which are the elements 1, 2, 4 and 5.
    const HArray first = make("V/cv::Range/getElem", {&two, lit(i64(0))});
    const HArray view = make(key, {&um, &first});
    const cv::UMat lum = cvMatrix<unsigned char>(3, 3, ramp<unsigned char>(9)).getUMat(cv::ACCESS_READ);
    const std::vector<cv::Range> both = {cv::Range(0, 2), cv::Range(1, 3)};
    EXPECT_EQ(elementsOfDevice<unsigned char>(view), elementsOfDevice<unsigned char>(cv::UMat(lum, both)));
    release("cv::UMat", view);
    // The array's container is no range.
    expectError(call(key, {&um, &two}), kInterface, kAccessViolation);
    // A source without dimensions reads none; a handle of address 0 names no range.
    const HArray& empty = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
    release("cv::UMat", make(key, {&empty, &r}));
    expectError(call(key, {&um, lit(nullHandle(classid::of<cv::Range>))}), kInterface, errors::kNullObject);
}

TEST_F(DeviceMatrix, MethodsThatMakeNewMatrices) {
    Owned o;
    // The matrix has the determinant 2 * (3 * 4 - 1) - 1 * 4 = 18, so it can be inverted both by
    // the default method and by SVD. It is also symmetric, so its transpose would look the same;
    // the case for t uses `other` instead.
    const std::vector<float> values = {2, 1, 0, 1, 3, 1, 0, 1, 4};
    const HArray& um = deviceMatrix<float>(o, 3, 3, values);
    const cv::UMat lum = cvMatrix<float>(3, 3, values).getUMat(cv::ACCESS_READ).clone();
    const HArray& other = deviceMatrix<float>(o, 3, 3, ramp<float>(9, 1));
    const cv::UMat lother = cvMatrix<float>(3, 3, ramp<float>(9, 1)).getUMat(cv::ACCESS_READ).clone();
    const HArray& po = proxyOf(o, other);
    // A size of width 3 and height 2 means 2 rows and 3 columns. The eye case by rows and columns
    // asks for 3 rows and 2 columns, so swapped sizes would show between the two forms.
    const HArray& sz = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {lit(i64(3)), lit(i64(2))});
    // The static diag takes a column and makes a square matrix with the column on its diagonal,
    // here 3 by 3. The method of the same name works the other way and makes a view of a diagonal.
    const HArray& column = deviceMatrix<float>(o, 3, 1, {1, 2, 3});
    struct Case {
        std::string name;
        const HArray& made;
        cv::UMat expected;
    };
    // Entry 0, the clone, is written to after the loop and has to stay first.
    const std::vector<Case> cases = {
        {"clone", o.make("cv::UMat", "MF/cv::UMat/clone#[cv::UMat]", {&um}), lum.clone()},
        {"t", o.make("cv::UMat", "MF/cv::UMat/t#[cv::UMat]", {&other}), lother.t()},
        {"inv", o.make("cv::UMat", "MF/cv::UMat/inv@[int]#[cv::UMat]", {&um}), lum.inv()},
        {"inv svd", o.make("cv::UMat", "MF/cv::UMat/inv@[int]#[cv::UMat]", {&um, lit(i64(cv::DECOMP_SVD))}),
         lum.inv(cv::DECOMP_SVD)},
        {"mul", o.make("cv::UMat", "MF/cv::UMat/mul@[cv::_InputArray]ConstRef,[double]#[cv::UMat]", {&um, &po}),
         lum.mul(lother)},
        {"mul 0.5", o.make("cv::UMat", "MF/cv::UMat/mul@[cv::_InputArray]ConstRef,[double]#[cv::UMat]",
                           {&um, &po, lit(f64(0.5))}),
         lum.mul(lother, 0.5)},
        {"static diag", o.make("cv::UMat", "MF/static/cv::UMat/diag@[cv::UMat]ConstRef#[cv::UMat]", {&column}),
         cv::UMat::diag(cvMatrix<float>(3, 1, {1, 2, 3}).getUMat(cv::ACCESS_READ))},
        {"zeros", o.make("cv::UMat", "MF/static/cv::UMat/zeros@[int],[int],[int]#[cv::UMat]",
                         {lit(i64(2)), lit(i64(3)), lit(i64(CV_32F))}),
         cv::UMat::zeros(2, 3, CV_32F)},
        {"zeros of a size", o.make("cv::UMat", "MF/static/cv::UMat/zeros@[cv::Size_<int>],[int]#[cv::UMat]", {&sz, lit(i64(CV_32F))}),
         cv::UMat::zeros(cv::Size(3, 2), CV_32F)},
        {"ones", o.make("cv::UMat", "MF/static/cv::UMat/ones@[int],[int],[int]#[cv::UMat]",
                        {lit(i64(2)), lit(i64(3)), lit(i64(CV_32F))}),
         cv::UMat::ones(2, 3, CV_32F)},
        {"ones of a size", o.make("cv::UMat", "MF/static/cv::UMat/ones@[cv::Size_<int>],[int]#[cv::UMat]", {&sz, lit(i64(CV_32F))}),
         cv::UMat::ones(cv::Size(3, 2), CV_32F)},
        {"eye", o.make("cv::UMat", "MF/static/cv::UMat/eye@[int],[int],[int]#[cv::UMat]",
                       {lit(i64(3)), lit(i64(2)), lit(i64(CV_32F))}),
         cv::UMat::eye(3, 2, CV_32F)},
        {"eye of a size", o.make("cv::UMat", "MF/static/cv::UMat/eye@[cv::Size_<int>],[int]#[cv::UMat]", {&sz, lit(i64(CV_32F))}),
         cv::UMat::eye(cv::Size(3, 2), CV_32F)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectOwningUMat(c.made);
        EXPECT_EQ(member(c.made, "rows"), c.expected.rows);
        EXPECT_EQ(member(c.made, "cols"), c.expected.cols);
        // Floats are compared exactly, also for the inverses, because both sides run the same
        // library code on the same values. A tolerance would only hide a difference in the
        // arguments passed on.
        EXPECT_EQ(elementsOfDevice<float>(c.made), elementsOfDevice<float>(c.expected));
    }
    EXPECT_EQ(doubleOf(make("MF/cv::UMat/dot@[cv::_InputArray]ConstRef#[double]", {&um, &po})), lum.dot(lother));
    // clone, t and the static makers have elements of their own.
    const HArray& seven = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(7))});
    // The clone is filled with 7, and the matrix it was made from must keep its values. If the
    // clone shared the buffer, the next check would read nine sevens.
    release("cv::UMat", make(kSetTo, {&cases[0].made, &seven}));
    EXPECT_EQ(elementsOfDevice<float>(um), values);
}

TEST_F(DeviceMatrix, ScalarAnswersMatchTheLibrary) {
    Owned o;
    const HArray& whole = deviceMatrix<float>(o, 4, 6, ramp<float>(24));
    const cv::UMat lwhole = cvMatrix<float>(4, 6, ramp<float>(24)).getUMat(cv::ACCESS_READ).clone();
    struct Case {
        std::string name;
        const HArray& um;
        cv::UMat expected;
    };
    // The shapes differ in what the questions depend on: one continuous block, two kinds of view
    // with gaps between their rows, two channels per element, and no dimensions at all. The
    // elements of the two-channel matrix are left unset, as only its header is asked about.
    const std::vector<Case> cases = {
        {"whole", whole, lwhole},
        {"view", o.make("cv::UMat", "MF/cv::UMat/colRange@[int],[int]#[cv::UMat]", {&whole, lit(i64(1)), lit(i64(3))}),
         lwhole.colRange(1, 3)},
        {"column", o.make("cv::UMat", "MF/cv::UMat/col@[int]#[cv::UMat]", {&whole, lit(i64(0))}), lwhole.col(0)},
        {"two channels", o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                                {lit(i64(5)), lit(i64(1)), lit(i64(CV_16SC2))}),
         cv::UMat(5, 1, CV_16SC2)},
        {"empty", o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]"), cv::UMat()},
    };
    const std::string k = "MF/cv::UMat/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::UMat& e = c.expected;
        EXPECT_EQ(intResult(k + "isContinuous#[bool]", {&c.um}), e.isContinuous());
        EXPECT_EQ(intResult(k + "isSubmatrix#[bool]", {&c.um}), e.isSubmatrix());
        EXPECT_EQ(intResult(k + "elemSize#[unsigned long]", {&c.um}), static_cast<long long>(e.elemSize()));
        EXPECT_EQ(intResult(k + "elemSize1#[unsigned long]", {&c.um}), static_cast<long long>(e.elemSize1()));
        EXPECT_EQ(intResult(k + "type#[int]", {&c.um}), e.type());
        EXPECT_EQ(intResult(k + "depth#[int]", {&c.um}), e.depth());
        EXPECT_EQ(intResult(k + "channels#[int]", {&c.um}), e.channels());
        EXPECT_EQ(intResult(k + "empty#[bool]", {&c.um}), e.empty());
        EXPECT_EQ(intResult(k + "total#[unsigned long]", {&c.um}), static_cast<long long>(e.total()));
        // Without an index step1 answers for dimension 0. It counts in channel values and not
        // bytes: rows of 6 floats take 24 bytes, and 24 / 4 = 6. Index 1 may be asked of the empty
        // matrix as well, because the step array has two entries there too.
        EXPECT_EQ(intResult(k + "step1@[int]#[unsigned long]", {&c.um}), static_cast<long long>(e.step1()));
        EXPECT_EQ(intResult(k + "step1@[int]#[unsigned long]", {&c.um, lit(i64(1))}), static_cast<long long>(e.step1(1)));
        // The counts 1, 2 and 6 match the single column, the view of two columns or the two
        // channels, and the whole matrix in turn. For the whole, 6 channels give 24 / 6 = 4. The
        // view of two columns is not continuous, so 2 channels give -1 by default and 8 / 2 = 4
        // once continuity is not required.
        for (int cn : {1, 2, 6})
            for (int depth : {-1, CV_32F}) {
                EXPECT_EQ(intResult(k + "checkVector@[int],[int],[bool]#[int]", {&c.um, lit(i64(cn)), lit(i64(depth))}),
                          e.checkVector(cn, depth));
                EXPECT_EQ(intResult(k + "checkVector@[int],[int],[bool]#[int]",
                                    {&c.um, lit(i64(cn)), lit(i64(depth)), lit(i64(0))}),
                          e.checkVector(cn, depth, false));
            }
        EXPECT_EQ(intResult(k + "checkVector@[int],[int],[bool]#[int]", {&c.um, lit(i64(1))}), e.checkVector(1));
    }
    // A step index outside the step array is refused before it is read.
    for (long long i : {2LL, -1LL, 100LL})
        expectRefused(call(k + "step1@[int]#[unsigned long]", {&whole, lit(i64(i))}), kIndexOutOfRange);
    reasontable::expectExactly(
        {{k + "step1@[int]#[unsigned long]",
          {&whole, lit(i64(2))},
          "IndexOutOfRange: i 2 is outside the 2 entries of the device matrix's step array (0 to 1)"}});
}

TEST_F(DeviceMatrix, MethodsThatChangeTheMatrixOrItsTarget) {
    Owned o;
    const std::vector<float> values = {1, 2, 3, 4, 5, 6};
    const HArray& um = deviceMatrix<float>(o, 2, 3, values);
    // The target starts empty. Each copy or conversion through `out` gives it the size and type it
    // needs, so one matrix and one proxy serve for floats and later for doubles.
    const HArray& dst = o.make("cv::Mat", "A/cv::Mat");
    const HArray& out = outputOf(o, dst);
    const std::string k = "MF/cv::UMat/";
    expectSilent(call(k + "copyTo@[cv::_OutputArray]ConstRef#[void]", {&um, &out}));
    EXPECT_EQ(elementsOf<float>(dst), values);
    const HArray& mask = deviceMatrix<unsigned char>(o, 2, 3, {1, 0, 1, 0, 1, 0});
    // The target has the size and type of the source beforehand, so the masked copy writes into
    // its present buffer and -1 stays wherever the mask is 0. A target that had to be allocated
    // anew would hold zeros there.
    const HArray& masked = o.make("cv::Mat", "A/cv::Mat@[int],[int],[int],[cv::Scalar_<double>]ConstRef",
                                  {lit(i64(2)), lit(i64(3)), lit(i64(CV_32F)), &scalar(o, -1)});
    expectSilent(call(k + "copyTo@[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
                      {&um, &outputOf(o, masked), &proxyOf(o, mask)}));
    EXPECT_EQ(elementsOf<float>(masked), (std::vector<float>{1, -1, 3, -1, 5, -1}));
    // The optional last two inputs are a factor and a summand. With 2 and 0.5 the first element
    // becomes 1 * 2 + 0.5 = 2.5. Left out, they count as 1 and 0, so the first call changes only
    // the type.
    const std::string convert = k + "convertTo@[cv::_OutputArray]ConstRef,[int],[double],[double]#[void]";
    expectSilent(call(convert, {&um, &out, lit(i64(CV_64F))}));
    EXPECT_EQ(elementsOf<double>(dst), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    expectSilent(call(convert, {&um, &out, lit(i64(CV_64F)), lit(f64(2))}));
    EXPECT_EQ(elementsOf<double>(dst), (std::vector<double>{2, 4, 6, 8, 10, 12}));
    expectSilent(call(convert, {&um, &out, lit(i64(CV_64F)), lit(f64(2)), lit(f64(0.5))}));
    EXPECT_EQ(elementsOf<double>(dst), (std::vector<double>{2.5, 4.5, 6.5, 8.5, 10.5, 12.5}));
    const HArray& target = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
    // Without a type the target takes the source's floats. The next call turns the same target
    // into whole numbers, so from then on it has to be read as int.
    expectSilent(call(k + "assignTo@[cv::UMat]Ref,[int]#[void]", {&um, &target}));
    EXPECT_EQ(elementsOfDevice<float>(target), values);
    expectSilent(call(k + "assignTo@[cv::UMat]Ref,[int]#[void]", {&um, &target, lit(i64(CV_32S))}));
    EXPECT_EQ(elementsOfDevice<int>(target), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // setTo answers the matrix itself, without a holder.
    const HArray& half = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(0.5))});
    const HArray self = make(kSetTo, {&target, &half});
    // All four fields are compared: the address is that of the target and the holder's address is
    // 0, so this handle does not keep the matrix alive.
    EXPECT_EQ(readHandle(self), (testhost::HandleFields{readHandle(target).address, kUMat, 0, kUMat + 1}));
    release("cv::UMat", self);
    EXPECT_EQ(elementsOfDevice<int>(target), std::vector<int>(6, 0));
    // create in its three forms.
    const HArray& created = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
    // One matrix goes through all the forms of create in turn, each of which replaces its size and
    // type. The results show that a matrix with contents can be made again, as an empty one can.
    expectSilent(call(k + "create@[int],[int],[int],[cv::UMatUsageFlags]#[void]",
                      {&created, lit(i64(3)), lit(i64(4)), lit(i64(CV_8UC3))}));
    EXPECT_EQ(intResult(k + "type#[int]", {&created}), CV_8UC3);
    // Width 5 and height 1, so the matrix gets a single row.
    const HArray& sz = o.make("cv::Size_<int>", "A/cv::Size_<int>@[int],[int]", {lit(i64(5)), lit(i64(1))});
    expectSilent(call(k + "create@[cv::Size_<int>],[int],[cv::UMatUsageFlags]#[void]", {&created, &sz, lit(i64(CV_16U))}));
    EXPECT_EQ(member(created, "rows"), 1);
    const HArray& dimsArray = o.keepArray("int", make("V/int/createByData", {lit(HArray::numeric<int>({2, 3, 4}, {1, 3}))}));
    expectSilent(call(k + "create@[" + kVecInt + "]ConstRef,[int],[cv::UMatUsageFlags]#[void]",
                      {&created, &dimsArray, lit(i64(CV_8U))}));
    EXPECT_EQ(member(created, "dims"), 3);
    // 2 * 3 * 4 = 24 elements. The step array now has three entries: index 2, refused for a matrix
    // of two dimensions, is answered here with the 1 of the last dimension, and index 3 is the
    // first one outside.
    EXPECT_EQ(intResult(k + "total#[unsigned long]", {&created}), 24);
    EXPECT_EQ(intResult(k + "step1@[int]#[unsigned long]", {&created, lit(i64(2))}), 1);
    expectRefused(call(k + "step1@[int]#[unsigned long]", {&created, lit(i64(3))}), kIndexOutOfRange);
    // An array made with two dimensions is a buffer and not a vector, so it cannot stand for the
    // vector of sizes, although it also holds ints.
    const HArray two = i64row({2, 2});
    const HArray& buffer = o.keepArray("int", make("V/int/createBySize", {&two}));
    expectError(call(k + "create@[" + kVecInt + "]ConstRef,[int],[cv::UMatUsageFlags]#[void]",
                     {&created, &buffer, lit(i64(0))}),
                kInterface, errors::kContainerMismatch);
    // release leaves an empty matrix; updateContinuityFlag and addref change no element.
    expectSilent(call(k + "addref#[void]", {&created}));
    expectSilent(call(k + "release#[void]", {&created}));
    EXPECT_EQ(intResult(k + "empty#[bool]", {&created}), 1);
    expectSilent(call(k + "updateContinuityFlag#[void]", {&um}));
    EXPECT_EQ(elementsOfDevice<float>(um), values);
    // Methods without a default for their parameters need them.
    expectSilent(call(k + "getMat@[cv::AccessFlag]#[cv::Mat]", {&um}));
    expectSilent(call(k + "adjustROI@[int],[int],[int],[int]#[cv::UMat]Ref", {&um, lit(i64(0)), lit(i64(0)), lit(i64(0))}));
    // The allocator belongs to the library. The handle therefore has the address the direct call
    // answers and no holder, and nothing is to be released through it.
    const HArray alloc = make("MF/static/cv::UMat/getStdAllocator#[cv::MatAllocator]Ptr");
    const auto f = readHandle(alloc);
    EXPECT_EQ(f.address, reinterpret_cast<std::uint64_t>(cv::UMat::getStdAllocator()));
    EXPECT_EQ(f.classID, classid::of<cv::MatAllocator>);
    EXPECT_EQ(f.sharedPtrAddress, 0u);
    EXPECT_EQ(f.sharedPtrClassID, classid::of<cv::MatAllocator> + 1);
    // A static function takes no matrix, so a surplus input makes the call do nothing, as with the
    // constructors.
    expectSilent(call("MF/static/cv::UMat/getStdAllocator#[cv::MatAllocator]Ptr", {&um}));
}

TEST_F(DeviceMatrix, RegionsOfInterest) {
    Owned o;
    const HArray& um = deviceMatrix<unsigned char>(o, 5, 6, ramp<unsigned char>(30));
    const cv::UMat lum = cvMatrix<unsigned char>(5, 6, ramp<unsigned char>(30)).getUMat(cv::ACCESS_READ).clone();
    // Both objects are output parameters taken by reference. The method writes into them, so the
    // same two handles serve for several calls and must be read before the next one.
    const HArray& whole = o.make("cv::Size_<int>", "A/cv::Size_<int>");
    const HArray& ofs = o.make("cv::Point_<int>", "A/cv::Point_<int>");
    const std::string locate = "MF/cv::UMat/locateROI@[cv::Size_<int>]Ref,[cv::Point_<int>]Ref#[void]";
    expectSilent(call(locate, {&um, &whole, &ofs}));
    EXPECT_EQ(intResult("DM/?get/cv::Size_<int>/width", {&whole}), 6);
    EXPECT_EQ(intResult("DM/?get/cv::Size_<int>/height", {&whole}), 5);
    EXPECT_EQ(intResult("DM/?get/cv::Point_<int>/x", {&ofs}), 0);
    // The rectangle is given as x, y, width and height: columns 2 to 4 of rows 1 and 2. The offset
    // found below is therefore 2 across and 1 down.
    const HArray& view = o.make("cv::UMat", "A/cv::UMat@[cv::UMat]ConstRef,[cv::Rect_<int>]ConstRef",
                                {&um, &o.make("cv::Rect_<int>", "A/cv::Rect_<int>@[int],[int],[int],[int]",
                                              {lit(i64(2)), lit(i64(1)), lit(i64(3)), lit(i64(2))})});
    cv::UMat lview(lum, cv::Rect(2, 1, 3, 2));
    expectSilent(call(locate, {&view, &whole, &ofs}));
    cv::Size lwhole;
    cv::Point lofs;
    lview.locateROI(lwhole, lofs);
    EXPECT_EQ(intResult("DM/?get/cv::Point_<int>/x", {&ofs}), lofs.x);
    EXPECT_EQ(intResult("DM/?get/cv::Point_<int>/y", {&ofs}), lofs.y);
    // The four margins are top, bottom, left and right. One more row above and one more column on
    // either side turn rows 1 and 2, columns 2 to 4, into rows 0 to 2, columns 1 to 5. The view's
    // own header is changed, so the answer has its address and no holder.
    const HArray self = make("MF/cv::UMat/adjustROI@[int],[int],[int],[int]#[cv::UMat]Ref",
                             {&view, lit(i64(1)), lit(i64(0)), lit(i64(1)), lit(i64(1))});
    EXPECT_EQ(readHandle(self).address, readHandle(view).address);
    EXPECT_EQ(readHandle(self).sharedPtrAddress, 0u);
    // The direct view is adjusted in place as well, so both sides are compared after the same
    // change.
    lview.adjustROI(1, 0, 1, 1);
    EXPECT_EQ(elementsOfDevice<unsigned char>(view), elementsOfDevice<unsigned char>(lview));
    // The size and the point are swapped. Each holds two ints, so only the class identifiers can
    // tell them apart.
    expectError(call(locate, {&view, &ofs, &whole}), kInterface, kAccessViolation);
    // copySize takes sizes the matrix's buffer holds, and refuses larger ones.
    const HArray& small = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                                 {lit(i64(2)), lit(i64(3)), lit(i64(CV_8U))});
    // The sizes change in the header alone and no new buffer is made. The matrix had 5 * 6 = 30
    // bytes and needs fewer for 2 rows of 3.
    expectSilent(call("MF/cv::UMat/copySize@[cv::UMat]ConstRef#[void]", {&um, &small}));
    EXPECT_EQ(member(um, "rows"), 2);
    EXPECT_EQ(member(um, "cols"), 3);
    const HArray& big = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                               {lit(i64(20)), lit(i64(30)), lit(i64(CV_8U))});
    // The buffer of `small` has 2 * 3 = 6 bytes, far too few for 20 rows of 30. The header must be
    // unchanged after the refusal, which the last check of this test confirms.
    expectRefused(call("MF/cv::UMat/copySize@[cv::UMat]ConstRef#[void]", {&small, &big}), kInvalidSize);
    reasontable::expectExactly({{"MF/cv::UMat/copySize@[cv::UMat]ConstRef#[void]",
                                 {&small, &big},
                                 "InvalidSize: the 2 dimensions of m (input 1) give the device matrix (input 0) a "
                                 "header that reaches past its buffer; its buffer holds 6 bytes"}});
    EXPECT_EQ(member(small, "rows"), 2);
}

// These read the matrix's buffer record, which the library does not test for.
TEST_F(DeviceMatrix, MatricesWithoutABufferAreRefusedWhereTheRecordIsRead) {
    Owned o;
    const HArray& empty = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
    // This matrix had a buffer and gave it up, while the one above never got one. Both must lead
    // to the same refusal.
    const HArray& released = deviceMatrix<unsigned char>(o, 4, 6, ramp<unsigned char>(24));
    expectSilent(call("MF/cv::UMat/release#[void]", {&released}));
    const HArray& whole = o.make("cv::Size_<int>", "A/cv::Size_<int>");
    const HArray& ofs = o.make("cv::Point_<int>", "A/cv::Point_<int>");
    for (const HArray* um : {&empty, &released}) {
        expectRefused(call("MF/cv::UMat/locateROI@[cv::Size_<int>]Ref,[cv::Point_<int>]Ref#[void]", {um, &whole, &ofs}), kEmptyArray);
        expectRefused(call("MF/cv::UMat/adjustROI@[int],[int],[int],[int]#[cv::UMat]Ref",
                         {um, lit(i64(1)), lit(i64(1)), lit(i64(1)), lit(i64(1))}), kEmptyArray);
        expectRefused(call("MF/cv::UMat/deallocate#[void]", {um}), kEmptyArray);
    }
    reasontable::expectExactly({{"MF/cv::UMat/deallocate#[void]",
                                 {&released},
                                 "EmptyArray: the device matrix (input 0) has no buffer (it is empty, released or "
                                 "deallocated), whose record the call reads"}});
    // deallocate lets go of the buffer before the allocator's check, which
    // stops for a buffer any header counts (this one's own count too): the
    // header is left with its sizes over no buffer, and the next reader
    // follows it through null. Every header with a buffer is refused and
    // keeps working, whether other headers or a mapped dense matrix share
    // its buffer or not.
    const HArray& shared = deviceMatrix<unsigned char>(o, 2, 2, ramp<unsigned char>(4));
    // A second header over the same buffer raises its count to two. It is released further down,
    // so that the mapped matrix is the next one to share the buffer.
    const HArray& view = o.make("cv::UMat", "A/cv::UMat@[cv::UMat]ConstRef", {&shared});
    expectRefused(call("MF/cv::UMat/deallocate#[void]", {&shared}), kInvalidArgument);
    reasontable::expectExactly(
        {{"MF/cv::UMat/deallocate#[void]",
          {&shared},
          "InvalidArgument: deallocate would hand the allocator the buffer the device matrix (input 0) still counts, "
          "and leave the header's sizes over no buffer; release the matrix instead"}});
    o.releaseNow(view);
    const HArray& mapped = o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]", {&shared, lit(i64(cv::ACCESS_READ))});
    expectRefused(call("MF/cv::UMat/deallocate#[void]", {&shared}), kInvalidArgument);
    o.releaseNow(mapped);
    EXPECT_EQ(elementsOfDevice<unsigned char>(shared), ramp<unsigned char>(4));
    // The exception of deallocate is caught so that the end of the child is due to the
    // multiplication after it, which uses the header left without a buffer.
    EXPECT_TRUE(outcomes::killsTheProcess([] {
        cv::UMat u;
        cv::Mat(24, 32, CV_8UC3, cv::Scalar(1, 2, 3)).copyTo(u);
        try {
            u.deallocate();
        } catch (const cv::Exception&) {
        }
        (void)u.mul(2.0);
    }));
    // The view and the mapping are gone, so this header is the only one that counts the buffer.
    // The refusal has to stand here too, and the elements have to be as before.
    expectRefused(call("MF/cv::UMat/deallocate#[void]", {&shared}), kInvalidArgument);
    EXPECT_EQ(elementsOfDevice<unsigned char>(shared), ramp<unsigned char>(4));
    const HArray& two = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(2))});
    // A multiplication, which ends the child above, works on the refused matrix: 0, 1, 2, 3
    // doubled is 0, 2, 4, 6.
    const HArray& twice = o.make("cv::UMat", "MF/cv::UMat/mul@[cv::_InputArray]ConstRef,[double]#[cv::UMat]",
                                 {&shared, &two, lit(f64(1))});
    EXPECT_EQ(elementsOfDevice<unsigned char>(twice), (std::vector<unsigned char>{0, 2, 4, 6}));
}

// ---- data members ------------------------------------------------------------------------

TEST_F(DeviceMatrix, MembersReadAsTheLibraryHasThem) {
    Owned o;
    const HArray& um = deviceMatrix<float>(o, 3, 4, ramp<float>(12));
    const auto self = readHandle(um);
    const HArray alloc = make("DM/?get/cv::UMat/allocator", {&um});
    EXPECT_EQ(readHandle(alloc).classID, classid::of<cv::MatAllocator>);
    EXPECT_EQ(readHandle(alloc).sharedPtrClassID, classid::of<cv::MatAllocator> + 1);
    EXPECT_EQ(readHandle(alloc).sharedPtrAddress, 0u);
    const HArray u = make("DM/?get/cv::UMat/u", {&um});
    EXPECT_NE(readHandle(u).address, 0u);
    EXPECT_EQ(readHandle(u).classID, classid::of<cv::UMatData>);
    // A count of one shows that nothing made along the way in deviceMatrix still shares this
    // buffer.
    EXPECT_EQ(intResult("DM/?get/cv::UMatData/urefcount", {&u}), 1);
    const HArray size = make("DM/?get/cv::UMat/size", {&um});
    const HArray step = make("DM/?get/cv::UMat/step", {&um});
    EXPECT_EQ(readHandle(size).classID, classid::of<cv::MatSize>);
    EXPECT_EQ(readHandle(step).classID, classid::of<cv::MatStep>);
    EXPECT_EQ(readHandle(size).sharedPtrAddress, 0u);
    // The size record is part of the matrix object, so its address lies beyond the matrix's own.
    // Its handle has no holder and is good only while the matrix lives.
    EXPECT_GT(readHandle(size).address, self.address);
    EXPECT_EQ(intResult("MF/cv::MatSize/dims#[int]", {&size}), 2);
    // Members without a write key.
    for (const char* m : {"allocator", "u", "step"})
        EXPECT_EQ(libtest::lib().lookup((std::string("DM/?set/cv::UMat/") + m).c_str()), nullptr) << m;
}

// Header members describe the buffer to every later operation: a value is
// stored only while the header stays inside the buffer.
TEST_F(DeviceMatrix, HeaderWritesKeepTheHeaderInsideItsBuffer) {
    Owned o;
    const HArray& um = deviceMatrix<unsigned char>(o, 4, 6, ramp<unsigned char>(24));
    // The view takes columns 2 to 4, so it has offset 2 and 3 columns, while its rows are still 6
    // bytes apart. It reaches the byte offset + (rows - 1) * 6 + cols, which may be at most 24,
    // and here it is 23.
    const HArray& view = o.make("cv::UMat", "MF/cv::UMat/colRange@[int],[int]#[cv::UMat]", {&um, lit(i64(2)), lit(i64(5))});
    struct Case {
        const char* member;
        long long value;
        bool stored;
    };
    // The writes build on each other, so their order matters. With 4 rows, 4 columns end at 2 + 18
    // + 4 = 24 and are stored, while 5 end at 25 and are refused; in the same way offset 3 fits 3
    // columns and offset 4 does not. Each member ends with the value it began with, so the view is
    // whole again after the loop.
    const std::vector<Case> cases = {
        {"rows", 7, false}, {"rows", 2, true},     {"rows", -1, false}, {"rows", 4, true},
        {"cols", 5, false}, {"cols", 1, true},     {"cols", 4, true},   {"cols", 3, true}, {"offset", 3, true},
        {"offset", 4, false}, {"offset", 2, true}, {"flags", cv::UMat(1, 1, CV_32F).flags, false},
        {"dims", 1, false}, {"dims", 3, false},    {"dims", 40, false}, {"dims", 0, true}, {"dims", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " = " << c.value);
        // The value is read before the write, so that a refused write can be shown to have left it
        // alone.
        const long long before = member(view, c.member);
        const auto r = call(std::string("DM/?set/cv::UMat/") + c.member, {&view, lit(i64(c.value))});
        if (c.stored) {
            expectSilent(r);
            EXPECT_EQ(member(view, c.member), c.value);
        } else {
            expectRefused(r, kInvalidSize);
            EXPECT_EQ(member(view, c.member), before);
        }
    }
    // The view must show columns 2 to 4 of all 4 rows again, which proves that the stored and
    // refused values left no trace.
    EXPECT_EQ(elementsOfDevice<unsigned char>(view), (std::vector<unsigned char>{2, 3, 4, 8, 9, 10, 14, 15, 16, 20, 21, 22}));
    reasontable::expectExactly({
        {"DM/?set/cv::UMat/rows",
         {&view, lit(i64(7))},
         "InvalidSize: rows 7 gives the device matrix (input 0) a header that reaches past its buffer; a member takes "
         "only a value that keeps the header inside its buffer of 24 bytes"},
        {"DM/?set/cv::UMat/offset",
         {&view, lit(i64(4))},
         "InvalidSize: offset 4 gives the device matrix (input 0) a header that reaches past its buffer; a member "
         "takes only a value that keeps the header inside its buffer of 24 bytes"},
        {"DM/?set/cv::UMat/dims",
         {&view, lit(i64(3))},
         "InvalidSize: dims 3 is neither 0 nor 2, the length of the device matrix's size and step arrays, which the "
         "library clears that far on release"},
    });
    // A matrix without a buffer addresses nothing: any sizes are stored.
    const HArray& empty = o.make("cv::UMat", "A/cv::UMat@[cv::UMatUsageFlags]");
    expectSilent(call("DM/?set/cv::UMat/rows", {&empty, lit(i64(7))}));
    EXPECT_EQ(member(empty, "rows"), 7);
    // A write without a value raises no error, like the other calls with an input missing.
    expectSilent(call("DM/?set/cv::UMat/rows", {&empty}));
}

// A header whose last step is not the element size of its type (a size
// copied from a matrix of another element type, flags of one): clone and
// copyTo size the copy's rows by the step and allocate the copy by the type,
// and write past it. Both are refused over a buffer; the same element size
// is taken, and its copy is the library's.
TEST_F(DeviceMatrix, HeadersKeepTheElementSizeOfTheirType) {
    // Every matrix of the direct call's child ends where inaccessible memory begins.
    EXPECT_EQ(outcomes::directEnd([] {
                  // The copied size gives 16 rows of 16 with a last step of 4 bytes, but the type
                  // still has 2. The copy gets 16 * 16 * 2 = 512 bytes, and 16 * 16 * 4 = 1024 are
                  // written to it.
                  cv::UMat wide(16, 16, CV_32S), m = cv::UMat::ones(32, 32, CV_16U);
                  m.copySize(wide);
                  (void)m.clone();
              }),
              outcomes::End::Dies);
    Owned o;
    // The return type is written out because a lambda would otherwise answer a copy of the handle,
    // and the calls below take the address of what it answers.
    const auto made = [&](int rows, int cols, int type) -> const HArray& {
        return o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                      {lit(i64(rows)), lit(i64(cols)), lit(i64(type))});
    };
    const HArray& m = deviceMatrix<int>(o, 4, 6, ramp<int>(24));
    const std::string copySize = "MF/cv::UMat/copySize@[cv::UMat]ConstRef#[void]";
    // Size is not the reason here: 2 by 2 doubles need 32 bytes and 2 by 2 single bytes need 4,
    // both well inside the 96 of the matrix. Only the last step, 8 or 1 in place of 4, is at
    // fault, so both a larger and a smaller element are covered.
    expectRefused(call(copySize, {&m, &made(2, 2, CV_64F)}), kInvalidSize);
    expectRefused(call(copySize, {&m, &made(2, 2, CV_8U)}), kInvalidSize);
    expectRefused(call("DM/?set/cv::UMat/flags", {&m, lit(i64(cv::UMat(1, 1, CV_8U).flags))}), kInvalidSize);
    reasontable::expectExactly({
        {copySize,
         {&m, &made(2, 2, CV_64F)},
         "InvalidSize: the 2 dimensions of m (input 1) give the device matrix (input 0) a header that has a last step "
         "other than its type's element size; its buffer holds 96 bytes"},
        {"DM/?set/cv::UMat/flags",
         {&m, lit(i64(cv::UMat(1, 1, CV_8U).flags))},
         "InvalidSize: flags 1124024320 gives the device matrix (input 0) a header that has a last step other than its "
         "type's element size; a member takes only a value that keeps the header inside its buffer of 96 bytes"},
    });
    // None of the refused writes may have changed a part of the header: the rows and the elements
    // are still those of the start.
    EXPECT_EQ(member(m, "rows"), 4);
    EXPECT_EQ(elementsOfDevice<int>(m), ramp<int>(24));
    // The same element size: a copied size of a float matrix, flags of one.
    expectSilent(call(copySize, {&m, &made(2, 3, CV_32F)}));
    // Whole numbers and floats both take 4 bytes, so the type may change while the bytes stay.
    // From here on the matrix has to be read as float.
    expectSilent(call("DM/?set/cv::UMat/flags", {&m, lit(i64(cv::UMat(1, 1, CV_32F).flags))}));
    cv::UMat direct = cvMatrix<int>(4, 6, ramp<int>(24)).getUMat(cv::ACCESS_READ).clone();
    direct.copySize(cv::UMat(2, 3, CV_32F));
    direct.flags = cv::UMat(1, 1, CV_32F).flags;
    const HArray copy = make("MF/cv::UMat/clone#[cv::UMat]", {&m});
    // The copy holds the bytes of the whole numbers 0 to 5 read as floats. None of these is a NaN,
    // so comparing with == is sound, and the direct matrix went through the same two changes.
    EXPECT_EQ(elementsOfDevice<float>(copy), elementsOfDevice<float>(direct.clone()));
    release("cv::UMat", copy);
}

TEST_F(DeviceMatrix, SizeWritesCopyTheSizes) {
    Owned o;
    const HArray& um = deviceMatrix<unsigned char>(o, 4, 6, ramp<unsigned char>(24));
    const HArray& smaller = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                                   {lit(i64(3)), lit(i64(2)), lit(i64(CV_8U))});
    const HArray& larger = o.make("cv::UMat", "A/cv::UMat@[int],[int],[int],[cv::UMatUsageFlags]",
                                  {lit(i64(5)), lit(i64(6)), lit(i64(CV_8U))});
    // Three dimensions of 2 make only 8 bytes, which would fit into the 24. The refusal below is
    // therefore due to the number of dimensions and not to the extent.
    const HArray& cube = o.make("cv::Mat", "A/cv::Mat@[" + kVecInt + "]ConstRef,[int]",
                                {&o.keepArray("int", make("V/int/createByData", {lit(HArray::numeric<int>({2, 2, 2}, {1, 3}))})),
                                 lit(i64(CV_8U))});
    // Kept from before the write, so that its address can be compared with that of a record taken
    // after it.
    const HArray sizeOfUm = make("DM/?get/cv::UMat/size", {&um});
    // The record given is part of `smaller`, which has to be alive during the call. Its sizes are
    // copied into the matrix's own array.
    expectSilent(call("DM/?set/cv::UMat/size", {&um, lit(make("DM/?get/cv::UMat/size", {&smaller}))}));
    EXPECT_EQ(member(um, "rows"), 3);
    EXPECT_EQ(member(um, "cols"), 2);
    // The size record of the matrix keeps designating its own sizes.
    EXPECT_EQ(readHandle(make("DM/?get/cv::UMat/size", {&um})).address, readHandle(sizeOfUm).address);
    // 5 rows of 6 need 30 bytes, and the buffer has 24.
    expectRefused(call("DM/?set/cv::UMat/size", {&um, lit(make("DM/?get/cv::UMat/size", {&larger}))}),
                kInvalidSize);
    // The size record comes from a dense matrix. Its class is the same as that of a device-side
    // one, so it passes the class check and is refused for its count of dimensions.
    expectRefused(call("DM/?set/cv::UMat/size", {&um, lit(make("DM/?get/cv::Mat/size", {&cube}))}),
                kInvalidSize);
    reasontable::expectExactly({
        {"DM/?set/cv::UMat/size",
         {&um, lit(make("DM/?get/cv::UMat/size", {&larger}))},
         "InvalidSize: the sizes of the size record (input 1) give the device matrix (input 0) a header that reaches "
         "past its buffer; its buffer holds 24 bytes"},
        {"DM/?set/cv::UMat/size",
         {&um, lit(make("DM/?get/cv::Mat/size", {&cube}))},
         "InvalidSize: the size record (input 1) counts 3 dimensions and the device matrix (input 0) 2 (its size array "
         "holds 2); a size record must count the matrix's dimensions"},
    });
    EXPECT_EQ(member(um, "rows"), 3);
    expectError(call("DM/?set/cv::UMat/size", {&um, lit(nullHandle(classid::of<cv::MatSize>))}), kInterface,
                errors::kNullObject);
}

// ---- release ---------------------------------------------------------------------------------

TEST_F(DeviceMatrix, ReleaseChecksTheHolder) {
    Owned o;
    const HArray& um = deviceMatrix<unsigned char>(o, 2, 2, ramp<unsigned char>(4));
    // The holder's class field names the matrix's class instead of kUMat + 1. The release fails
    // without letting go of anything, so `o` can still release the unchanged handle at the end.
    expectError(call("D/cv::UMat", {lit(changed(um, [](testhost::HandleFields& f) { f.sharedPtrClassID = kUMat; }))}),
                kInterface, kAccessViolation);
    // A handle without a holder owns nothing, so releasing it is silent and has no effect. The
    // elements are read afterwards to show that the matrix is still there.
    expectSilent(call("D/cv::UMat", {lit(borrowed(um))}));
    EXPECT_EQ(elementsOfDevice<unsigned char>(um), ramp<unsigned char>(4));
    // The class is checked even when there is no holder to release, so a wrong class is not passed
    // over in silence.
    expectError(call("D/cv::UMat", {lit(withClass(borrowed(um), classid::of<cv::Mat>))}), kInterface, kAccessViolation);
    // A dense matrix, or a holder identifier in the class field, is no device-side matrix.
    const HArray& m = denseMatrix<unsigned char>(o, 1, 1, {1});
    expectError(call("MF/cv::UMat/clone#[cv::UMat]", {&m}), kInterface, kAccessViolation);
    expectError(call("MF/cv::UMat/clone#[cv::UMat]", {lit(withClass(um, kUMat + 1))}), kInterface, kAccessViolation);
    expectError(call("MF/cv::UMat/clone#[cv::UMat]", {lit(nullHandle(kUMat))}), kInterface, errors::kNullObject);
}

// ---- host-side arrays ---------------------------------------------------------------------------

TEST_F(DeviceMatrix, HostSideArraysHoldHeadersThatShareBuffers) {
    Owned o;
    // `shape` is the form of the input array and decides what is made, `sizes` are its values. An
    // `addressType` of 0 marks a vector and 1 a buffer of fixed dimensions.
    struct Case {
        std::vector<long long> sizes;
        std::vector<std::size_t> shape;
        std::uint64_t addressType;
        std::size_t count;
    };
    // An input of one column, or an empty 1 by 0 one, makes a vector: 3 gives three elements, and
    // of the column 4, 5, 6 only the first value counts. An input with two columns makes a buffer:
    // 2 and 3 give 6 elements, and no rows at all give a buffer without dimensions, which holds
    // one element.
    for (const Case& c : std::vector<Case>{{{}, {1, 0}, 0, 0}, {{3}, {1, 1}, 0, 3}, {{4, 5, 6}, {3, 1}, 0, 4},
                                           {{2, 3}, {1, 2}, 1, 6}, {{}, {0, 2}, 1, 1}}) {
        Owned arrays;
        const HArray sizes = HArray::numeric<long long>(c.sizes, c.shape);
        const HArray& a = arrays.keepArray("cv::UMat", make("V/cv::UMat/createBySize", {&sizes}));
        EXPECT_EQ(a.field(0, "addressType").scalarValue<std::uint64_t>(), c.addressType);
        EXPECT_EQ(a.field(0, "classID").scalarValue<std::uint32_t>(), classid::array<cv::UMat>);
        // Only a vector can change its length, so only there is updateQDA asked for the present
        // one. How it answers for a buffer is checked at the end of this test.
        if (c.addressType == 0) {
            EXPECT_EQ(readContainer(make("V/cv::UMat/updateQDA", {&a})).dimensions,
                      std::vector<std::int64_t>{static_cast<std::int64_t>(c.count)});
        }
        for (std::size_t i = 0; i < c.count; ++i) {
            const HArray e = make("V/cv::UMat/getElem", {&a, lit(i64(static_cast<long long>(i)))});
            // An element's handle points into the array's storage and has no holder. It is good
            // only as long as the array keeps that element.
            EXPECT_EQ(readHandle(e).sharedPtrAddress, 0u);
            EXPECT_EQ(intResult("MF/cv::UMat/empty#[bool]", {&e}), 1);
        }
        // Indexes start at 0, so the count itself is the first index outside.
        expectRefused(call("V/cv::UMat/getElem", {&a, lit(i64(static_cast<long long>(c.count)))}),
                    kIndexOutOfRange);
    }
    const HArray& um = deviceMatrix<unsigned char>(o, 2, 3, ramp<unsigned char>(6));
    const HArray& a = o.keepArray("cv::UMat", make("V/cv::UMat/createBySize", {lit(i64row({1}))}));
    expectSilent(call("V/cv::UMat/setElem", {&a, lit(i64(0)), &um}));
    expectSilent(call("V/cv::UMat/append", {&a, &um}));
    expectSilent(call("V/cv::UMat/append", {&a}));
    // Two values at once are too many, and the call adds nothing. The length of 3 below is made up
    // of the first element, the appended matrix and the empty one appended without a value.
    expectSilent(call("V/cv::UMat/append", {&a, &um, &um}));
    EXPECT_EQ(readContainer(make("V/cv::UMat/updateQDA", {&a})).dimensions, std::vector<std::int64_t>{3});
    // Elements share the matrix's buffer and outlive its handle.
    const HArray& nine = o.make("cv::_InputArray", "A/cv::_InputArray@[double]ConstRef", {lit(f64(9))});
    release("cv::UMat", make(kSetTo, {&um, &nine}));
    o.releaseNow(um);
    // Only elements 0 and 1 are headers of the matrix. They show the 9 written after they were
    // stored, so they share its buffer. Element 2 is the empty one.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(elementsOfDevice<unsigned char>(make("V/cv::UMat/getElem", {&a, lit(i64(i))})),
                  std::vector<unsigned char>(6, 9));
    // removeLast hands out an owning copy of the element.
    release("cv::UMat", make("V/cv::UMat/removeLast", {&a}));  // the empty matrix appended last
    const HArray last = make("V/cv::UMat/removeLast", {&a});
    // The array has given this element up, so the handle must own what it designates; an element
    // read with getElem is only borrowed. The caller has to release it.
    expectOwningUMat(last);
    EXPECT_EQ(elementsOfDevice<unsigned char>(last), std::vector<unsigned char>(6, 9));
    release("cv::UMat", last);
    const HArray& buffer = o.keepArray("cv::UMat", make("V/cv::UMat/createBySize", {lit(i64row({2, 3}))}));
    // A buffer has fixed dimensions, so nothing can be appended to it.
    expectError(call("V/cv::UMat/append", {&buffer}), kInterface, errors::kContainerMismatch);
    const HArray same = make("V/cv::UMat/updateQDA", {&buffer});
    EXPECT_TRUE(same.sameData(buffer));
    // Container class identifiers are checked: by "classID", and by the
    // record of the storage when the identifier names this element class.
    const HArray& mats = o.keepArray("cv::Mat", make("V/cv::Mat/createBySize", {lit(i64row({1}))}));
    // Here the storage is right and the identifier wrong. The relabelled container is not given to
    // `o`, since the storage belongs to `a` and would otherwise be released twice.
    const HArray relabelled = testhost::makeContainer({readContainer(a).address, 0, {1}, classid::array<cv::Mat>});
    expectError(call("V/cv::UMat/getElem", {&relabelled, lit(i64(0))}), kInterface, errors::kContainerMismatch);
    // The other way round: the identifier names this element class, but the storage holds dense
    // matrices. The deletion among the calls below must be refused too, as `o` still releases this
    // storage through `mats`.
    const HArray matsAsUMats = testhost::makeContainer({readContainer(mats).address, 0, {1}, classid::array<cv::UMat>});
    for (const char* op : {"updateQDA", "removeLast", "delete"})
        expectError(call(std::string("V/cv::UMat/") + op, {&matsAsUMats}), kInterface, errors::kContainerMismatch);
    // The proxy over a vector of device-side matrices makes the same two checks: the identifier of
    // `mats` names another class, and the next container is given away only by its storage.
    expectError(call("A/cv::_InputArray@[" + kVecUMat + "]ConstRef", {&mats}), kInterface, errors::kContainerMismatch);
    expectError(call("A/cv::_InputArray@[" + kVecUMat + "]ConstRef", {&matsAsUMats}), kInterface, errors::kContainerMismatch);
}

}  // namespace QX_UNIT
}  // namespace
