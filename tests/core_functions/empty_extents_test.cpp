// Arrays without elements on which the image library's core functions
// overrun their stack or loop forever, found by a structured sweep: a scalar
// beside an operand without elements (arithmetic, bitwise, min and max) and a
// border around an image without rows or columns (copyMakeBorder). Each case
// runs the library directly in a child process first: where it dies or hangs
// the key is refused with one report (in a child too); where it returns or
// throws the key gives its result or its error, compared with the library's.
// (The other modules' cases are tested beside their modules.)
#include <array>
#include <deque>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;
using namespace outcomes;
using follows::Case;  // the one of this file, where the suite is one unit

class EmptyExtents : public libtest::LibraryTest {};

const std::string kIn2 = "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef";
const std::string kAdd = "F/cv::add@" + kIn2 + ",[cv::_InputArray]ConstRef,[int]#[void]";
const std::string kSubtract = "F/cv::subtract@" + kIn2 + ",[cv::_InputArray]ConstRef,[int]#[void]";
const std::string kMultiply = "F/cv::multiply@" + kIn2 + ",[double],[int]#[void]";
const std::string kDivide = "F/cv::divide@" + kIn2 + ",[double],[int]#[void]";
const std::string kAbsdiff = "F/cv::absdiff@" + kIn2 + "#[void]";
const std::string kAddWeighted =
    "F/cv::addWeighted@[cv::_InputArray]ConstRef,[double],[cv::_InputArray]ConstRef,[double],[double],"
    "[cv::_OutputArray]ConstRef,[int]#[void]";
const std::string kBitwiseAnd = "F/cv::bitwise_and@" + kIn2 + ",[cv::_InputArray]ConstRef#[void]";
const std::string kBitwiseXor = "F/cv::bitwise_xor@" + kIn2 + ",[cv::_InputArray]ConstRef#[void]";
const std::string kMin = "F/cv::min@" + kIn2 + "#[void]";
const std::string kMaxOfMatrices = "F/cv::max@[cv::Mat]ConstRef,[cv::Mat]ConstRef,[cv::Mat]Ref#[void]";
const std::string kCompare = "F/cv::compare@" + kIn2 + ",[int]#[void]";

// The operations unroll a scalar operand into one element of the type they
// compute in, in a stack buffer of 1032 bytes sized for the other operand's
// elements: beside no elements a wider element overruns it. A no-array has
// 512 channels of half floats: a number beside it computed as 32-bit
// integers (an integral number, an explicit integer output depth, the depth
// bits of the value counting) writes 2048 bytes; empty matrices of many
// channels do the same in every such operation. The neighbours stay the
// library's: other depths, a fractional or out-of-range number, a number
// the operation takes in another form, a mask, an empty matrix of few
// channels or an element that just fits, and operands with elements.
TEST_F(EmptyExtents, ScalarsBesideOperandsWithoutElementsFitTheBuffer) {
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const auto number = [&](double v) { return o.handle(o.make<cv::_InputArray>(o.make<double>(v))); };
    const cv::Mat wideInts(0, 0, CV_32SC(260)), fittingInts(0, 0, CV_32SC(258)), wideBytes(0, 0, CV_8UC(200)),
        fittingBytes(0, 0, CV_8UC(129)), wideDoubles(0, 0, CV_64FC(130)), oneDouble(1, 1, CV_64F, cv::Scalar(3)),
        oneByte(1, 1, CV_8U, cv::Scalar(3)), mask(2, 2, CV_8U, cv::Scalar(1)), filledInts = filled(2, 2, CV_32SC(260), 1);
    std::vector<cv::Mat> outputs;
    const HArray none = o.noArray(), defaultProxy = o.handle(o.make<cv::_InputArray>()), out = o.out(result),
                 outVector = o.outVec(outputs), three = number(3), minusThree = number(-3), fraction = number(3.5),
                 huge = number(1e10), wide = o.in(wideInts), fits = o.in(fittingInts), wide8 = o.in(wideBytes),
                 fits8 = o.in(fittingBytes), wide64 = o.in(wideDoubles), one64 = o.in(oneDouble), one8 = o.in(oneByte),
                 emptyMatrix = o.in(cv::Mat()), someMask = o.in(mask), withElements = o.in(filledInts),
                 scalar = o.handle(o.make<cv::_InputArray>(o.make<cv::Scalar>(3))), d0 = i64(0), d2 = i64(2),
                 d4 = i64(4), d5 = i64(5), d8 = i64(8), minusOne = i64(-1), d7 = i64(7), unit = f64(1), zero = f64(0),
                 less = i64(cv::CMP_LT);
    cv::Mat& wideMatrix = o.make<cv::Mat>(wideInts);
    cv::Mat& oneMatrix = o.make<cv::Mat>(oneDouble);
    const HArray wideM = o.mat(wideMatrix), oneM = o.mat(oneMatrix), resultM = o.mat(result);
    const cv::_InputArray noProxy;
    using cv::noArray;
    using M = cv::Mat;
    const std::vector<Case> cases = {
        {"a no-array plus 3, depth 0", kAdd, {&none, &three, &out, &none, &d0},
         [](M& r) { cv::add(noArray(), 3.0, r, noArray(), 0); }, End::Dies},
        {"3 minus the default proxy, depth 4", kSubtract, {&three, &defaultProxy, &out, &none, &d4},
         [&](M& r) { cv::subtract(3.0, noProxy, r, noArray(), 4); }, End::Dies},
        {"-3 plus a no-array, depth 8 (depth bits 0)", kAdd, {&minusThree, &none, &out, &none, &d8},
         [](M& r) { cv::add(-3.0, noArray(), r, noArray(), 8); }, End::Dies},
        {"a no-array plus a 1x1 double matrix, depth 2", kAdd, {&none, &one64, &out, &none, &d2},
         [&](M& r) { cv::add(noArray(), oneDouble, r, noArray(), 2); }, End::Dies},
        {"an empty 260-channel int matrix plus 3", kAdd, {&wide, &three, &out}, [&](M& r) { cv::add(wideInts, 3.0, r); },
         End::Dies},
        {"an empty 200-channel byte matrix times 3", kMultiply, {&wide8, &three, &out},
         [&](M& r) { cv::multiply(wideBytes, 3.0, r); }, End::Dies},
        {"an empty 200-channel byte matrix by 3", kDivide, {&wide8, &three, &out},
         [&](M& r) { cv::divide(wideBytes, 3.0, r); }, End::Dies},
        {"weighted sum of an empty 200-channel byte matrix and 3", kAddWeighted, {&wide8, &unit, &three, &unit, &zero, &out},
         [&](M& r) { cv::addWeighted(wideBytes, 1, 3.0, 1, 0, r); }, End::Dies},
        {"difference of an empty 130-channel double matrix and 3", kAbsdiff, {&wide64, &three, &out},
         [&](M& r) { cv::absdiff(wideDoubles, 3.0, r); }, End::Dies},
        {"an empty 260-channel int matrix and a 1x1 byte matrix, bitwise", kBitwiseAnd, {&wide, &one8, &out},
         [&](M& r) { cv::bitwise_and(wideInts, oneByte, r); }, End::Dies},
        {"the minimum of 3 and an empty 260-channel int matrix", kMin, {&three, &wide, &out},
         [&](M& r) { cv::min(3.0, wideInts, r); }, End::Dies},
        {"the maximum of matrices: empty 260 channels and 1x1 double", kMaxOfMatrices, {&wideM, &oneM, &resultM},
         [&](M& r) { cv::max(wideInts, oneDouble, r); }, End::Dies},
        // The neighbours.
        {"a no-array plus 3, depth -1", kAdd, {&none, &three, &out, &none, &minusOne},
         [](M& r) { cv::add(noArray(), 3.0, r, noArray(), -1); }, End::Throws},
        {"a no-array plus 3, depth 5", kAdd, {&none, &three, &out, &none, &d5},
         [](M& r) { cv::add(noArray(), 3.0, r, noArray(), 5); }, End::Throws},
        {"3 minus a no-array, depth 7", kSubtract, {&three, &none, &out, &none, &d7},
         [](M& r) { cv::subtract(3.0, noArray(), r, noArray(), 7); }, End::Throws},
        {"a no-array plus 3.5, depth 0", kAdd, {&none, &fraction, &out, &none, &d0},
         [](M& r) { cv::add(noArray(), 3.5, r, noArray(), 0); }, End::Throws},
        {"a no-array plus 1e10, depth 0", kAdd, {&none, &huge, &out, &none, &d0},
         [](M& r) { cv::add(noArray(), 1e10, r, noArray(), 0); }, End::Throws},
        {"a no-array plus a 1x1 byte matrix, depth 0", kAdd, {&none, &one8, &out, &none, &d0},
         [&](M& r) { cv::add(noArray(), oneByte, r, noArray(), 0); }, End::Throws},
        {"a no-array plus a scalar, depth 0", kAdd, {&none, &scalar, &out, &none, &d0},
         [](M& r) { cv::add(noArray(), cv::Scalar(3), r, noArray(), 0); }, End::Throws},
        {"an empty matrix plus 3, depth 0", kAdd, {&emptyMatrix, &three, &out, &none, &d0},
         [](M& r) { cv::add(M(), 3.0, r, noArray(), 0); }, End::Returns},
        {"a no-array plus 3 under a mask, depth 0", kAdd, {&none, &three, &out, &someMask, &d0},
         [&](M& r) { cv::add(noArray(), 3.0, r, mask, 0); }, End::Throws},
        {"an empty 258-channel int matrix plus 3 (1032 bytes)", kAdd, {&fits, &three, &out},
         [&](M& r) { cv::add(fittingInts, 3.0, r); }, End::Returns},
        {"an empty 260-channel int matrix plus 3 into a vector of matrices", kAdd, {&wide, &three, &outVector},
         [&](M&) {
             std::vector<M> v;
             cv::add(wideInts, 3.0, v);
         },
         End::Throws},
        {"a 260-channel int matrix with elements plus 3", kAdd, {&withElements, &three, &out},
         [&](M& r) { cv::add(filledInts, 3.0, r); }, End::Returns},
        {"an empty 129-channel byte matrix times 3 (1032 bytes)", kMultiply, {&fits8, &three, &out},
         [&](M& r) { cv::multiply(fittingBytes, 3.0, r); }, End::Returns},
        {"a no-array times 3, depth 0", kMultiply, {&none, &three, &out, &unit, &d0},
         [](M& r) { cv::multiply(noArray(), 3.0, r, 1, 0); }, End::Throws},
        {"a no-array and 3, bitwise (1024 bytes)", kBitwiseXor, {&none, &three, &out},
         [](M& r) { cv::bitwise_xor(noArray(), 3.0, r); }, End::Returns},
        {"the minimum of a no-array and 3", kMin, {&none, &three, &out}, [](M& r) { cv::min(noArray(), 3.0, r); },
         End::Throws},
        {"weighted sum of a no-array and 3, depth 0", kAddWeighted, {&none, &unit, &three, &unit, &zero, &out, &d0},
         [](M& r) { cv::addWeighted(noArray(), 1, 3.0, 1, 0, r, 0); }, End::Throws},
        {"a no-array compared with 3", kCompare, {&none, &three, &out, &less},
         [](M& r) { cv::compare(noArray(), 3.0, r, cv::CMP_LT); }, End::Throws},
    };
    expectLikeTheLibrary(cases, result);
    reasontable::expectExactly(
        {{cases[0].key, cases[0].in,
          "InvalidArgument: src2 is a scalar beside src1, which has no elements but 512 channels, and the library "
          "unrolls it into one CV_32SC512 element of 2048 bytes, past its stack buffer of 1032 bytes; beside an "
          "operand without elements a scalar needs fewer channels or a narrower depth"},
         {cases[4].key, cases[4].in,
          "InvalidArgument: src2 is a scalar beside src1, which has no elements but 260 channels, and the library "
          "unrolls it into one CV_32SC260 element of 1040 bytes, past its stack buffer of 1032 bytes; beside an "
          "operand without elements a scalar needs fewer channels or a narrower depth"},
         {cases[9].key, cases[9].in,
          "InvalidArgument: src2 is a scalar beside src1, which has no elements but 260 channels, and the library "
          "unrolls it into one CV_32SC260 element of 1040 bytes, past its stack buffer of 1032 bytes; beside an "
          "operand without elements a scalar needs fewer channels or a narrower depth"}});
}

// Arithmetic compares its operands' extents only where neither has more
// than two dimensions: beside an array of more, a released one of as many
// (its extents 0, its data null) is walked as the other's shape and the
// library dies; so does one of other extents, read past its end. Each is
// refused with both shapes; arrays of the same extents, two released ones
// and arrays of two dimensions stay the library's.
TEST_F(EmptyExtents, ArithmeticOverArraysOfMoreDimensionsNeedsTheirExtentsToMatch) {
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const int extents[] = {2, 3, 4, 5}, longer[] = {2, 3, 4, 6};
    const cv::Mat full(4, extents, CV_32F, cv::Scalar(2)), other(4, longer, CV_32F, cv::Scalar(3));
    cv::Mat released = full.clone(), flatReleased(2, 3, CV_32F, cv::Scalar(1));
    released.release();
    flatReleased.release();
    const cv::Mat flat(2, 3, CV_32F, cv::Scalar(2));
    const HArray r = o.in(released), f = o.in(full), flatR = o.in(flatReleased), flatF = o.in(flat), out = o.out(result),
                 unit = f64(1), zero = f64(0);
    using M = cv::Mat;
    const std::vector<Case> cases = {
        {"a released 2x3x4x5 matrix times one with elements", kMultiply, {&r, &f, &out},
         [&](M& d) { cv::multiply(released, full, d); }, End::Dies},
        {"a 2x3x4x5 matrix times a released one", kMultiply, {&f, &r, &out}, [&](M& d) { cv::multiply(full, released, d); },
         End::Dies},
        {"a released 2x3x4x5 matrix plus one with elements", kAdd, {&r, &f, &out}, [&](M& d) { cv::add(released, full, d); },
         End::Dies},
        {"a released 2x3x4x5 matrix minus one with elements", kSubtract, {&r, &f, &out},
         [&](M& d) { cv::subtract(released, full, d); }, End::Dies},
        {"a released 2x3x4x5 matrix by one with elements", kDivide, {&r, &f, &out},
         [&](M& d) { cv::divide(released, full, d); }, End::Dies},
        {"the difference of a released 2x3x4x5 matrix and one with elements", kAbsdiff, {&r, &f, &out},
         [&](M& d) { cv::absdiff(released, full, d); }, End::Dies},
        {"the weighted sum of a released 2x3x4x5 matrix and one with elements", kAddWeighted,
         {&r, &unit, &f, &unit, &zero, &out}, [&](M& d) { cv::addWeighted(released, 1, full, 1, 0, d); }, End::Dies},
        // The neighbours.
        {"a 2x3x4x5 matrix times itself", kMultiply, {&f, &f, &out}, [&](M& d) { cv::multiply(full, full, d); },
         End::Returns},
        {"a released 2x3x4x5 matrix times itself", kMultiply, {&r, &r, &out}, [&](M& d) { cv::multiply(released, released, d); },
         End::Returns},
        {"a released 2x3 matrix times one with elements", kMultiply, {&flatR, &flatF, &out},
         [&](M& d) { cv::multiply(flatReleased, flat, d); }, End::Throws},
    };
    expectLikeTheLibrary(cases, result);
    // Extents that differ without a release are read past the end, which need not end the process.
    const HArray longerIn = o.in(other);
    cv::UMat& device = o.make<cv::UMat>();
    full.copyTo(device);
    device.release();
    cv::Mat& host = o.make<cv::Mat>(released);
    const HArray deviceH = o.handle(device), hostH = o.mat(host);
    const std::string shapes = ", of extents 2x3x4x5, and src2, of extents 2x3x4x6, are arrays of 4 dimensions";
    const std::string tail = " whose extents differ; the library walks both as one shape, reading past the smaller: the arrays "
                             "need the same extents";
    reasontable::expectExactly(
        {{cases[0].key, cases[0].in,
          "InvalidArgument: src1, of extents 0x0x0x0, and src2, of extents 2x3x4x5, are arrays of 4 dimensions" + tail},
         {kAdd, {&f, &longerIn, &out}, "InvalidArgument: src1" + shapes + tail},
         {"MF/cv::UMat/mul@[cv::_InputArray]ConstRef,[double]#[cv::UMat]", {&deviceH, &f},
          "InvalidArgument: the matrix (input 0), of extents 0x0x0x0, and m, of extents 2x3x4x5, are arrays of 4 "
          "dimensions" + tail},
         {"MF/cv::Mat/mul@[cv::_InputArray]ConstRef,[double]#[cv::MatExpr]", {&hostH, &f},
          "InvalidArgument: the matrix (input 0), of extents 0x0x0x0, and m, of extents 2x3x4x5, are arrays of 4 "
          "dimensions" + tail}});
}

// Bordering by reflection mirrors each coordinate into the image until it
// lies inside, which none does in an image without columns (left or right
// borders) or rows (top or bottom): the library loops forever. Replication
// takes index -1 of such an extent: every row of an image of rows without
// columns is read there for side borders (through a null address), and one
// end of an image without rows is filled from the row just outside the
// result. A submatrix is widened into its parent first (a released one,
// without pixels, gains a row of its parent's extent). Replication at both
// ends or along the extent the image has, constant borders, no border and
// images with pixels stay the library's, as do its errors.
TEST_F(EmptyExtents, ReflectedBordersNeedTheExtentTheyReflect) {
    const std::string key =
        "F/cv::copyMakeBorder@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[int],[int],"
        "[cv::Scalar_<double>]ConstRef#[void]";
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const cv::Mat parent = filled(5, 5, CV_8UC1, 2), released = parent(cv::Rect(2, 2, 0, 3)), image = filled(3, 4, CV_8UC1, 3);
    ASSERT_TRUE(released.isSubmatrix() && released.empty());
    const HArray none = o.noArray(), out = o.out(result);
    std::deque<HArray> kept;  // the inputs of the cases below
    const auto in = [&](const cv::Mat& m) -> const HArray* { return &kept.emplace_back(o.in(m)); };
    const auto num = [&](long long v) -> const HArray* { return &kept.emplace_back(i64(v)); };
    using Borders = std::array<int, 4>;  // top, bottom, left, right
    const auto border = [&](std::string what, const HArray* src, cv::InputArray direct, Borders b, int type, End end) {
        // Replicating or reflecting no pixels leaves a new result's pixels as they were.
        const bool unset = direct.empty() && type != cv::BORDER_CONSTANT && b != Borders{};
        return Case{std::move(what), key, {src, &out, num(b[0]), num(b[1]), num(b[2]), num(b[3]), num(type)},
                    [=](cv::Mat& r) { cv::copyMakeBorder(direct, r, b[0], b[1], b[2], b[3], type); }, end, !unset};
    };
    const cv::Mat empty(0, 0, CV_8UC1), noRows(0, 7, CV_8UC1), noColumns(7, 0, CV_8UC1);
    const std::vector<Case> cases = {
        border("a no-array, every side", &none, cv::noArray(), {1, 1, 1, 1}, cv::BORDER_REFLECT, End::Hangs),
        border("0x0, left", in(empty), empty, {0, 0, 1, 0}, cv::BORDER_REFLECT_101, End::Hangs),
        border("0x7, top", in(noRows), noRows, {1, 0, 0, 0}, cv::BORDER_REFLECT_101, End::Hangs),
        border("7x0, right", in(noColumns), noColumns, {0, 0, 0, 1}, cv::BORDER_REFLECT, End::Hangs),
        border("0x0, isolated", in(empty), empty, {1, 1, 1, 1}, cv::BORDER_REFLECT | cv::BORDER_ISOLATED, End::Hangs),
        border("a released submatrix, left", in(released), released, {0, 0, 1, 0}, cv::BORDER_REFLECT, End::Hangs),
        border("7x0, replicated right", in(noColumns), noColumns, {0, 0, 0, 2}, cv::BORDER_REPLICATE, End::Dies),
        {"0x7, replicated at the bottom only (reads the row before the result)", key,
         {in(noRows), &out, num(0), num(1), num(0), num(0), num(cv::BORDER_REPLICATE)},
         [&](cv::Mat&) {
             guardpages::AfterGuardPage result(7, CV_8UC1);
             cv::copyMakeBorder(noRows, result.row, 0, 1, 0, 0, cv::BORDER_REPLICATE);
         },
         End::Dies},
        // The neighbours.
        border("0x7, left", in(noRows), noRows, {0, 0, 1, 0}, cv::BORDER_REFLECT_101, End::Returns),
        border("7x0, top", in(noColumns), noColumns, {1, 0, 0, 0}, cv::BORDER_REFLECT, End::Returns),
        border("0x0, replicated", in(empty), empty, {1, 1, 1, 1}, cv::BORDER_REPLICATE, End::Returns),
        border("0x7, replicated at both ends", in(noRows), noRows, {1, 2, 0, 0}, cv::BORDER_REPLICATE, End::Returns),
        border("7x0, replicated at the top", in(noColumns), noColumns, {1, 0, 0, 0}, cv::BORDER_REPLICATE, End::Returns),
        border("0x0, constant", in(empty), empty, {1, 1, 1, 1}, cv::BORDER_CONSTANT, End::Returns),
        border("0x0, no border", in(empty), empty, {0, 0, 0, 0}, cv::BORDER_REFLECT, End::Returns),
        border("0x0, wrapped", in(empty), empty, {1, 1, 1, 1}, cv::BORDER_WRAP, End::Throws),
        border("0x0, a negative border", in(empty), empty, {-1, 0, 0, 0}, cv::BORDER_REFLECT, End::Throws),
        border("a released submatrix, bottom", in(released), released, {0, 1, 0, 0}, cv::BORDER_REFLECT, End::Returns),
        border("3x4, every side", in(image), image, {2, 1, 3, 2}, cv::BORDER_REFLECT_101, End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    reasontable::expectExactly(
        {{cases[1].key, cases[1].in,
          "InvalidArgument: borders top 0, bottom 0, left 1 and right 0 of borderType 4 around src of 0 rows and 0 "
          "columns (a result of 0 rows and 1 column) reflect into an extent without elements, which never ends; left "
          "or right borders need columns and top or bottom ones rows, and the result must stay within INT_MAX"},
         {cases[6].key, cases[6].in,
          "InvalidArgument: borders top 0, bottom 0, left 0 and right 2 of borderType 1 around src of 7 rows and 0 "
          "columns (a result of 7 rows and 2 columns) replicate a row or column the image or its result does not have, "
          "read outside them; left or right borders need columns and top or bottom ones rows, and the result must stay "
          "within INT_MAX"}});
}

}  // namespace QX_UNIT
}  // namespace
