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

// Arithmetic over two arrays of more than two dimensions walks them with one
// iterator, which compares the extents of the arrays that have data and
// skips any whose data pointer is null: beside an operand with elements, one
// without data (a released matrix, its extents 0, or one of 0x3x4x5, which
// allocates nothing) is read through a null address and OpenCV dies; the key
// is refused, naming the operand without data. Two operands with elements
// whose extents differ meet the iterator's check and OpenCV throws; two
// without data leave nothing to walk and OpenCV returns an empty result;
// what OpenCV refuses before its walk (channels or types that differ, a
// mask of other extents, half floats) stays its error; an output that is
// src2's own matrix is made again in src1's extents first; arrays of two
// dimensions it compares itself. Each row runs in OpenCV first.
TEST_F(EmptyExtents, ArithmeticOverArraysOfMoreDimensionsNeedsTheirExtentsToMatch) {
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const int extents[] = {2, 3, 4, 5}, noRows[] = {0, 3, 4, 5}, cubic[] = {2, 3, 4}, turned[] = {4, 3, 2},
              longer[] = {2, 3, 5};
    const cv::Mat full(4, extents, CV_32F, cv::Scalar(2)), zeroLead(4, noRows, CV_32F), cube(3, cubic, CV_32F, cv::Scalar(1)),
        cubeTurned(3, turned, CV_32F, cv::Scalar(3)), cubeLonger(3, longer, CV_32F, cv::Scalar(3)),
        threeChannels(4, extents, CV_32FC3, cv::Scalar::all(2)), doubles(4, extents, CV_64F, cv::Scalar(2)),
        mask(4, extents, CV_8U, cv::Scalar(1));
    cv::Mat halfFull;
    full.convertTo(halfFull, CV_16F);
    cv::Mat released = full.clone(), releasedToo = full.clone(), halvesReleased = halfFull.clone(),
            flatReleased(2, 3, CV_32F, cv::Scalar(1));
    released.release();
    releasedToo.release();
    halvesReleased.release();
    flatReleased.release();
    const cv::Mat flat(2, 3, CV_32F, cv::Scalar(2));
    cv::UMat& device = o.make<cv::UMat>();
    cv::UMat& deviceFull = o.make<cv::UMat>();
    full.copyTo(device);
    device.release();
    full.copyTo(deviceFull);
    cv::Mat& host = o.make<cv::Mat>(released);
    cv::Mat& hostFull = o.make<cv::Mat>(full);
    // A matrix that is both src2 and the output (or src1 and the output).
    cv::Mat& both = o.make<cv::Mat>(full.clone());
    const HArray r = o.in(released), r2 = o.in(releasedToo), f = o.in(full), z = o.in(zeroLead), c = o.in(cube),
                 ct = o.in(cubeTurned), cl = o.in(cubeLonger), f3 = o.in(threeChannels), f64s = o.in(doubles),
                 hr = o.in(halvesReleased), hf = o.in(halfFull), m = o.in(mask), flatR = o.in(flatReleased),
                 flatF = o.in(flat), deviceIn = o.handle(o.make<cv::_InputArray>(device)),
                 deviceFullIn = o.handle(o.make<cv::_InputArray>(deviceFull)), deviceH = o.handle(device),
                 deviceFullH = o.handle(deviceFull), hostH = o.mat(host), hostFullH = o.mat(hostFull),
                 bothIn = o.handle(o.make<cv::_InputArray>(both)), bothOut = o.out(both), out = o.out(result),
                 none = o.noArray(), unit = f64(1), zero = f64(0), doubleDepth = i64(CV_64F), floatDepth = i64(CV_32F);
    const std::string kUMatMul = "MF/cv::UMat/mul@[cv::_InputArray]ConstRef,[double]#[cv::UMat]";
    const std::string kMatMul = "MF/cv::Mat/mul@[cv::_InputArray]ConstRef,[double]#[cv::MatExpr]";
    using M = cv::Mat;
    const std::vector<Case> cases = {
        // OpenCV walks the operand with elements and reads the other through
        // a null address: it dies.
        {"a released 2x3x4x5 matrix times one with elements: dies", kMultiply, {&r, &f, &out},
         [&](M& d) { cv::multiply(released, full, d); }, End::Dies},
        {"a 2x3x4x5 matrix times a released one: dies", kMultiply, {&f, &r, &out},
         [&](M& d) { cv::multiply(full, released, d); }, End::Dies},
        {"a released 2x3x4x5 matrix plus one with elements: dies", kAdd, {&r, &f, &out},
         [&](M& d) { cv::add(released, full, d); }, End::Dies},
        {"a 2x3x4x5 matrix plus a released one: dies", kAdd, {&f, &r, &out}, [&](M& d) { cv::add(full, released, d); },
         End::Dies},
        {"a released 2x3x4x5 matrix minus one with elements: dies", kSubtract, {&r, &f, &out},
         [&](M& d) { cv::subtract(released, full, d); }, End::Dies},
        {"a 2x3x4x5 matrix minus a released one: dies", kSubtract, {&f, &r, &out},
         [&](M& d) { cv::subtract(full, released, d); }, End::Dies},
        {"a released 2x3x4x5 matrix by one with elements: dies", kDivide, {&r, &f, &out},
         [&](M& d) { cv::divide(released, full, d); }, End::Dies},
        {"a 2x3x4x5 matrix by a released one: dies", kDivide, {&f, &r, &out}, [&](M& d) { cv::divide(full, released, d); },
         End::Dies},
        {"the difference of a released 2x3x4x5 matrix and one with elements: dies", kAbsdiff, {&r, &f, &out},
         [&](M& d) { cv::absdiff(released, full, d); }, End::Dies},
        {"the difference of a 2x3x4x5 matrix and a released one: dies", kAbsdiff, {&f, &r, &out},
         [&](M& d) { cv::absdiff(full, released, d); }, End::Dies},
        {"the weighted sum of a released 2x3x4x5 matrix and one with elements: dies", kAddWeighted,
         {&r, &unit, &f, &unit, &zero, &out}, [&](M& d) { cv::addWeighted(released, 1, full, 1, 0, d); }, End::Dies},
        {"the weighted sum of a 2x3x4x5 matrix and a released one: dies", kAddWeighted,
         {&f, &unit, &r, &unit, &zero, &out}, [&](M& d) { cv::addWeighted(full, 1, released, 1, 0, d); }, End::Dies},
        {"a released 2x3x4x5 matrix's mul of one with elements, computed: dies", kMatMul, {&hostH, &f},
         [&](M& d) { d = host.mul(full); }, End::Dies},
        {"a 2x3x4x5 matrix's mul of a released one, computed: dies", kMatMul, {&hostFullH, &r},
         [&](M& d) { d = hostFull.mul(released); }, End::Dies},
        {"a released 2x3x4x5 device matrix's mul of a matrix with elements: dies", kUMatMul, {&deviceH, &f},
         [&](M& d) { device.mul(full).copyTo(d); }, End::Dies},
        {"a 2x3x4x5 device matrix's mul of a released matrix: dies", kUMatMul, {&deviceFullH, &r},
         [&](M& d) { deviceFull.mul(released).copyTo(d); }, End::Dies},
        {"a released 2x3x4x5 device matrix plus a matrix with elements: dies", kAdd, {&deviceIn, &f, &out},
         [&](M& d) { cv::add(device, full, d); }, End::Dies},
        {"a 2x3x4x5 device matrix minus a released matrix: dies", kSubtract, {&deviceFullIn, &r, &out},
         [&](M& d) { cv::subtract(deviceFull, released, d); }, End::Dies},
        {"a 0x3x4x5 matrix, without data, plus a 2x3x4x5 one: dies", kAdd, {&z, &f, &out},
         [&](M& d) { cv::add(zeroLead, full, d); }, End::Dies},
        {"a 2x3x4x5 matrix times a 0x3x4x5 one, without data: dies", kMultiply, {&f, &z, &out},
         [&](M& d) { cv::multiply(full, zeroLead, d); }, End::Dies},
        {"a released float 2x3x4x5 matrix plus a double one, as doubles: dies", kAdd, {&r, &f64s, &out, &none, &doubleDepth},
         [&](M& d) { cv::add(released, doubles, d, cv::noArray(), CV_64F); }, End::Dies},
        {"a 2x3x4x5 matrix plus a released one under a mask of its extents: dies", kAdd, {&f, &r, &out, &m},
         [&](M& d) { cv::add(full, released, d, mask); }, End::Dies},
        {"a 2x3x4x5 matrix plus a released one into itself: dies", kAdd, {&bothIn, &r, &bothOut},
         [&](M&) {
             cv::Mat s = full.clone();
             cv::add(s, released, s);
         },
         End::Dies},
        // OpenCV's iterator compares the extents of two operands with data: it throws.
        {"a 2x3x4 float matrix plus a 4x3x2 one: throws", kAdd, {&c, &ct, &out}, [&](M& d) { cv::add(cube, cubeTurned, d); },
         End::Throws},
        {"a 2x3x4 float matrix plus a 2x3x5 one: throws", kAdd, {&c, &cl, &out}, [&](M& d) { cv::add(cube, cubeLonger, d); },
         End::Throws},
        // OpenCV throws before its walk.
        {"a released one-channel 2x3x4x5 matrix plus a three-channel one, as floats: throws", kAdd,
         {&r, &f3, &out, &none, &floatDepth}, [&](M& d) { cv::add(released, threeChannels, d, cv::noArray(), CV_32F); },
         End::Throws},
        {"a released float 2x3x4x5 matrix plus a double one, no output depth: throws", kAdd, {&r, &f64s, &out},
         [&](M& d) { cv::add(released, doubles, d); }, End::Throws},
        {"a released 2x3x4x5 matrix plus one with elements under a mask of other extents: throws", kAdd,
         {&r, &f, &out, &m}, [&](M& d) { cv::add(released, full, d, mask); }, End::Throws},
        {"a released half-float 2x3x4x5 matrix times one with elements: throws", kMultiply, {&hr, &hf, &out},
         [&](M& d) { cv::multiply(halvesReleased, halfFull, d); }, End::Throws},
        // Nothing to walk: OpenCV returns an empty result.
        {"a released 2x3x4x5 matrix plus a 0x3x4x5 one: returns", kAdd, {&r, &z, &out},
         [&](M& d) { cv::add(released, zeroLead, d); }, End::Returns},
        {"two released 2x3x4x5 matrices, multiplied: returns", kMultiply, {&r, &r2, &out},
         [&](M& d) { cv::multiply(released, releasedToo, d); }, End::Returns},
        {"a released 2x3x4x5 matrix times itself: returns", kMultiply, {&r, &r, &out},
         [&](M& d) { cv::multiply(released, released, d); }, End::Returns},
        // Equal extents: OpenCV returns the product.
        {"a 2x3x4x5 matrix times itself: returns", kMultiply, {&f, &f, &out}, [&](M& d) { cv::multiply(full, full, d); },
         End::Returns},
        // Two dimensions OpenCV compares itself: it throws.
        {"a released 2x3 matrix times one with elements: throws", kMultiply, {&flatR, &flatF, &out},
         [&](M& d) { cv::multiply(flatReleased, flat, d); }, End::Throws},
    };
    expectLikeTheLibrary(cases, result);
    // An output that is src2's own matrix is made again in the released
    // src1's extents before src2 is read: nothing is left to walk, and OpenCV
    // returns, src2 emptied.
    const auto intoSource = [&] {
        cv::Mat s = full.clone();
        cv::add(released, s, s);
        return s;
    };
    expectFollows(kAdd, {&r, &bothIn, &bothOut}, End::Returns, [&] { (void)intoSource(); },
                  [&](const testhost::CallResult& served) {
                      expectSilent(served);
                      EXPECT_TRUE(sameMat(both, intoSource()));
                  });
    const std::string tail = " through a null address; beside an operand with elements the other needs elements of the "
                             "same extents";
    reasontable::expectExactly(
        {{kAdd, {&r, &f, &out},
          "InvalidArgument: src1, of extents 0x0x0x0, has no data beside src2, of extents 2x3x4x5, which has elements: "
          "the library walks the elements of src2 and reads those of src1" + tail},
         {kMultiply, {&f, &z, &out},
          "InvalidArgument: src2, of extents 0x3x4x5, has no data beside src1, of extents 2x3x4x5, which has elements: "
          "the library walks the elements of src1 and reads those of src2" + tail},
         {kAddWeighted, {&f, &unit, &r, &unit, &zero, &out},
          "InvalidArgument: src2, of extents 0x0x0x0, has no data beside src1, of extents 2x3x4x5, which has elements: "
          "the library walks the elements of src1 and reads those of src2" + tail},
         {kUMatMul, {&deviceH, &f},
          "InvalidArgument: the matrix (input 0), of extents 0x0x0x0, has no data beside m, of extents 2x3x4x5, which "
          "has elements: the library walks the elements of m and reads those of the matrix (input 0)" + tail},
         {kUMatMul, {&deviceFullH, &r},
          "InvalidArgument: m, of extents 0x0x0x0, has no data beside the matrix (input 0), of extents 2x3x4x5, which "
          "has elements: the library walks the elements of the matrix (input 0) and reads those of m" + tail},
         {kMatMul, {&hostH, &f},
          "InvalidArgument: the matrix (input 0), of extents 0x0x0x0, has no data beside m, of extents 2x3x4x5, which "
          "has elements: the library walks the elements of m and reads those of the matrix (input 0)" + tail},
         {kMatMul, {&hostFullH, &r},
          "InvalidArgument: m, of extents 0x0x0x0, has no data beside the matrix (input 0), of extents 2x3x4x5, which "
          "has elements: the library walks the elements of the matrix (input 0) and reads those of m" + tail}});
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
