// Decompositions, linear systems and integral images on which the image
// library itself hangs, ends the process or reads and writes past a matrix:
// the SVD of infinities that it hands to LAPACK, full factors of a matrix
// with no rows or no columns in SVDecomp, solve with a right-hand side of
// other rows than the system (or none), and the tilted sums of an image of
// no pixels. Each case runs the library directly in a child process whose
// matrices each end where an inaccessible page begins, so that a read or
// write past any of them faults at once, and whose time is limited: where it
// dies, hangs or exits inside the call, the key is refused with one report
// (in a child too); where it returns the key gives its results, compared
// with the library's; where it throws, the library's own error.
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "common/errors.hpp"
#include "common/guarded.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;

class LinearAlgebraFaults : public libtest::LibraryTest {};

constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- singular value decomposition --------------------------------------------------------

const std::string kSvdOf = "A/cv::SVD@[cv::_InputArray]ConstRef,[int]";
const std::string kSvdCompute =
    "MF/static/cv::SVD/compute@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,"
    "[cv::_OutputArray]ConstRef,[int]#[void]";
const std::string kSvdValues = "MF/static/cv::SVD/compute@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
const std::string kSolveZ = "MF/static/cv::SVD/solveZ@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const std::string kSvdecomp =
    "F/cv::SVDecomp@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,"
    "[cv::_OutputArray]ConstRef,[int]#[void]";
const std::string kInvert = "F/cv::invert@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[double]";
const std::string kSolve =
    "F/cv::solve@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[bool]";

// From 25 elements on the long side the library hands the SVD to LAPACK,
// which scales infinities to NaN and then loops without end or ends the
// process through its error handler, as the infinities' places decide (and
// returns NaN for some): every key that decomposes so refuses any infinity
// there. Below 25 the library rotates the matrix itself, a short side of one
// or two converges at once, and a NaN anywhere makes LAPACK return first:
// those stay the library's, and so do finite values however large and types
// the library refuses.
TEST_F(LinearAlgebraFaults, LapackSingularValuesOfInfinitiesAreRefused) {
    Objects o;
    Table t(o, 3);
    t.unpack = [](const HArray& svd) {
        std::vector<cv::Mat> m;
        for (const char* member : {"u", "w", "vt"})
            m.push_back(objectOf<cv::Mat>(one(call(std::string("DM/?get/cv::SVD/") + member, {&svd}))));
        return m;
    };
    t.releaseResult = [](const HArray& svd) { release("cv::SVD", svd); };
    const cv::Mat square = withElement(randomMat(25, 25, CV_64F, 1), 0, 0, kInf), tall = withElement(randomMat(25, 3, CV_64F, 2), 0, 0, kInf),
                  wide = withElement(randomMat(3, 25, CV_64F, 3), 0, 0, kInf), large = withElement(randomMat(30, 30, CV_64F, 4), 0, 0, kInf),
                  largeFloat = withElement(randomMat(30, 30, CV_32F, 5), 0, 0, -kInf), system = withElement(randomMat(40, 30, CV_64F, 6), 0, 0, kInf),
                  allInfinite(25, 25, CV_64F, cv::Scalar(kInf)), small = withElement(randomMat(24, 24, CV_64F, 7), 0, 0, kInf),
                  narrow = withElement(randomMat(25, 2, CV_64F, 8), 0, 0, kInf), withNaN = withElement(square.clone(), 24, 24, std::nan("")),
                  huge = withElement(randomMat(30, 30, CV_64F, 9), 3, 4, 1e300), pairs = cv::Mat(30, 30, CV_64FC2, cv::Scalar(kInf, 1)),
                  ones40(40, 1, CV_64F, cv::Scalar(1)), ones25(25, 1, CV_64F, cv::Scalar(1));
    const HArray sq = o.in(square), ta = o.in(tall), wi = o.in(wide), la = o.in(large), lf = o.in(largeFloat),
                 sy = o.in(system), ai = o.in(allInfinite), sm = o.in(small), na = o.in(narrow), wn = o.in(withNaN),
                 hu = o.in(huge), pa = o.in(pairs), b40 = o.in(ones40), b25 = o.in(ones25), none = i64(0),
                 full = i64(cv::SVD::FULL_UV), noUV = i64(cv::SVD::NO_UV), svd = i64(cv::DECOMP_SVD),
                 svdNormal = i64(cv::DECOMP_SVD | cv::DECOMP_NORMAL), lu = i64(cv::DECOMP_LU);
    using Mats = std::vector<cv::Mat>;
    const auto object = [](int flags) {
        return [=](const Mats& in, Mats& out) {
            const cv::SVD s(in[0], flags);
            out = {s.u, s.w, s.vt};
            return 0.0;
        };
    };
    const auto compute = [](int flags) {
        return [=](const Mats& in, Mats& out) {
            cv::SVD::compute(in[0], out[0], out[1], out[2], flags);
            return 0.0;
        };
    };
    const auto values = [](int flags) {
        return [=](const Mats& in, Mats& out) {
            cv::SVD::compute(in[0], out[0], flags);
            return 0.0;
        };
    };
    const auto solveZ = [](const Mats& in, Mats& out) {
        cv::SVD::solveZ(in[0], out[0]);
        return 0.0;
    };
    const auto decomp = [](int flags) {
        return [=](const Mats& in, Mats& out) {
            cv::SVDecomp(in[0], out[0], out[1], out[2], flags);
            return 0.0;
        };
    };
    const auto invert = [](int method) {
        return [=](const Mats& in, Mats& out) { return cv::invert(in[0], out[0], method); };
    };
    const auto solve = [](int method) {
        return [=](const Mats& in, Mats& out) { return cv::solve(in[0], in[1], out[0], method) ? 1.0 : 0.0; };
    };
    const HArray *w = t.out(0), *u = t.out(1), *vt = t.out(2);
    const std::vector<Case> cases = {
        {"an SVD of 25x25, +inf at (0,0)", kSvdOf, {&sq}, {square}, object(0), End::Hangs},
        {"an SVD of 25x3 with full factors", kSvdOf, {&ta, &full}, {tall}, object(cv::SVD::FULL_UV), End::Hangs},
        {"the factors of 30x30", kSvdCompute, {&la, w, u, vt, &none}, {large}, compute(0), End::Exits},
        {"the values of 25x25 all +inf", kSvdValues, {&ai, w, &none}, {allInfinite}, values(0), End::Exits},
        {"the values of 30x30 floats, -inf at (0,0), without factors", kSvdCompute, {&lf, w, u, vt, &noUV},
         {largeFloat}, compute(cv::SVD::NO_UV), End::Returns, true},
        {"the null space of 3x25 (full factors)", kSolveZ, {&wi, w}, {wide}, solveZ, End::Hangs},
        {"SVDecomp of 30x30 floats", kSvdecomp, {&lf, w, u, vt}, {largeFloat}, decomp(0), End::Exits},
        {"an inverse of 25x3 by SVD", kInvert, {&ta, w, &svd}, {tall}, invert(cv::DECOMP_SVD), End::Hangs},
        {"a 40x30 system by SVD", kSolve, {&sy, &b40, w, &svd}, {system, ones40}, solve(cv::DECOMP_SVD), End::Exits},
        {"a square system by SVD of the normal equations (the SVD itself)", kSolve, {&sq, &b25, w, &svdNormal},
         {square, ones25}, solve(cv::DECOMP_SVD | cv::DECOMP_NORMAL), End::Hangs},
        // Infinities the library itself returns on, still refused: which
        // patterns do cannot be told before LAPACK iterates.
        {"an SVD of 25x25 all +inf", kSvdOf, {&ai}, {allInfinite}, object(0), End::Returns, true},
        // The neighbours.
        {"an SVD of 24x24, +inf at (0,0)", kSvdOf, {&sm}, {small}, object(0), End::Returns},
        {"SVDecomp of 25x2, +inf at (0,0)", kSvdecomp, {&na, w, u, vt, &full}, {narrow}, decomp(cv::SVD::FULL_UV),
         End::Returns},
        {"the factors of 25x25 with +inf and NaN (LAPACK leaves them unset)", kSvdCompute, {&wn, w, u, vt, &none},
         {withNaN}, compute(0), End::Returns, false, false},
        {"the factors of 30x30 with 1e300", kSvdCompute, {&hu, w, u, vt, &none}, {huge}, compute(0), End::Returns},
        {"an inverse of 30x30 by LU", kInvert, {&la, w, &lu}, {large}, invert(cv::DECOMP_LU), End::Returns},
        {"an inverse of 30x30 as declared (LU)", kInvert, {&la, w}, {large}, invert(cv::DECOMP_LU), End::Returns},
        {"a 40x30 system by the normal equations (EIG)", kSolve, {&sy, &b40, w, &svdNormal}, {system, ones40},
         solve(cv::DECOMP_SVD | cv::DECOMP_NORMAL), End::Returns},
        {"an SVD of 30x30 pairs", kSvdOf, {&pa}, {pairs}, object(0), End::Throws},
    };
    expectLikeTheLibrary(cases, t);
    reasontable::expectExactly({{cases[0].key, cases[0].in,
                                 "InvalidArgument: src of 25 rows and 25 columns holds an infinity and no NaN, on "
                                 "which LAPACK's singular value decomposition (from 25 elements on the long side) "
                                 "never ends or ends the process; it needs finite values"},
                                {cases[7].key, cases[7].in,
                                 "InvalidArgument: src of 25 rows and 3 columns holds an infinity and no NaN, on which "
                                 "LAPACK's singular value decomposition (from 25 elements on the long side) never ends "
                                 "or ends the process; it needs finite values"},
                                {cases[8].key, cases[8].in,
                                 "InvalidArgument: src1 of 40 rows and 30 columns holds an infinity and no NaN, on "
                                 "which LAPACK's singular value decomposition (from 25 elements on the long side) "
                                 "never ends or ends the process; it needs finite values"}});
}

// SVDecomp asks for full factors as the SVD's other keys do: of a matrix
// with zero rows or zero columns (not both) the library writes their padding
// through a null pointer. No factors, neither extent and values only stay
// the library's.
TEST_F(LinearAlgebraFaults, SvdecompOfDegenerateShapesWithFullFactorsIsRefused) {
    Objects o;
    Table t(o, 3);
    const cv::Mat noRows(0, 7, CV_64F), noColumns(7, 0, CV_32F), oneRow(1, 0, CV_64F), none(0, 0, CV_64F);
    const HArray r0 = o.in(noRows), c0 = o.in(noColumns), r1 = o.in(oneRow), n0 = o.in(none), no = o.noArray(),
                 full = i64(cv::SVD::FULL_UV), fullModify = i64(cv::SVD::FULL_UV | cv::SVD::MODIFY_A),
                 fullNoUV = i64(cv::SVD::FULL_UV | cv::SVD::NO_UV);
    const HArray *w = t.out(0), *u = t.out(1), *vt = t.out(2);
    using Mats = std::vector<cv::Mat>;
    const auto decomp = [](int flags, bool factors = true) {
        return [=](const Mats& in, Mats& out) {
            if (factors)
                cv::SVDecomp(in[0], out[0], out[1], out[2], flags);
            else
                cv::SVDecomp(in[0], out[0], cv::noArray(), cv::noArray(), flags);
            return 0.0;
        };
    };
    const std::vector<Case> cases = {
        {"0x7, full", kSvdecomp, {&r0, w, u, vt, &full}, {noRows}, decomp(cv::SVD::FULL_UV), End::Dies},
        {"7x0, full", kSvdecomp, {&c0, w, u, vt, &full}, {noColumns}, decomp(cv::SVD::FULL_UV), End::Dies},
        {"1x0, full and modifying", kSvdecomp, {&r1, w, u, vt, &fullModify}, {oneRow},
         decomp(cv::SVD::FULL_UV | cv::SVD::MODIFY_A), End::Dies},
        // The neighbours.
        {"0x7, as declared", kSvdecomp, {&r0, w, u, vt}, {noRows}, decomp(0), End::Returns},
        {"0x7, full without factors", kSvdecomp, {&r0, w, u, vt, &fullNoUV}, {noRows},
         decomp(cv::SVD::FULL_UV | cv::SVD::NO_UV), End::Returns},
        {"0x7, full, values only", kSvdecomp, {&r0, w, &no, &no, &full}, {noRows}, decomp(cv::SVD::FULL_UV, false),
         End::Returns},
        {"0x0, full", kSvdecomp, {&n0, w, u, vt, &full}, {none}, decomp(cv::SVD::FULL_UV), End::Returns},
    };
    expectLikeTheLibrary(cases, t);
    reasontable::expectExactly({{cases[2].key, cases[2].in,
                                 "InvalidArgument: src of 1 row and 0 columns has one extent 0 but not the other, and "
                                 "the library fills the padding of its full U and V (FULL_UV) through a null pointer; "
                                 "full factors need a matrix with rows and columns"}});
}

// ---- linear systems -------------------------------------------------------------------------

// solve never compares the right-hand side's rows with the system's, and
// takes one without elements for none: LU and Cholesky of up to three
// unknowns read the system's rows of it, larger ones and QR eliminate over
// the system's rows of a copy of it (of its own rows), SVD and EIG read them
// and, without elements, write the pseudo-inverse into a result of its
// columns, and LAPACK's QR writes through the null address of an empty one.
// Where the elimination never touches them (no pivot, no factorization, no
// value to use) the library returns; the normal equations and the shapes
// the library checks stay its own. LU, Cholesky and square QR copy the
// right-hand side into the result they made, which a side of other rows
// (or none) makes anew: they solve in that matrix of their own and leave
// the result's elements unset, as a singular system of two unknowns does;
// only its extents and the returned value are the library's there.
TEST_F(LinearAlgebraFaults, RightHandSidesOfOtherRowsAreRefusedWhereTheLibraryGoesPastThem) {
    Objects o;
    Table t(o, 1);
    const cv::Mat a2 = randomMat(2, 2, CV_64F, 1), a16 = randomMat(16, 16, CV_64F, 2) + cv::Mat::eye(16, 16, CV_64F) * 4,
                  spd16 = a16 * a16.t(), a64 = randomMat(64, 64, CV_64F, 3), a40 = randomMat(40, 20, CV_64F, 4),
                  a128 = randomMat(128, 128, CV_64F, 5), singular2 = cv::Mat::ones(2, 2, CV_64F), zero16 = cv::Mat::zeros(16, 16, CV_64F),
                  noPivot16 = withElement(cv::Mat::zeros(16, 16, CV_64F), 3, 5, 1), floats16 = randomMat(16, 16, CV_32F, 6),
                  b1(1, 1, CV_64F, cv::Scalar(1)), b0x1(0, 1, CV_64F), b8 = randomMat(8, 1, CV_64F, 7),
                  b15x3 = randomMat(15, 3, CV_64F, 8), b16x3 = randomMat(16, 3, CV_64F, 9), b17x3 = randomMat(17, 3, CV_64F, 10),
                  b32x48 = randomMat(32, 48, CV_64F, 11), b30 = randomMat(30, 2, CV_64F, 12), b40 = randomMat(40, 2, CV_64F, 13),
                  b64x1 = randomMat(64, 1, CV_64F, 14), b0x0(0, 0, CV_64F), b0x7(0, 7, CV_64F), b0x64(0, 64, CV_64F),
                  b16x0(16, 0, CV_64F), b40x0(40, 0, CV_64F), b0x3(0, 3, CV_64F), f8 = randomMat(8, 1, CV_32F, 15),
                  b3(3, 1, CV_64F, cv::Scalar(2)), a40x30 = randomMat(40, 30, CV_64F, 16),
                  a200 = randomMat(200, 1, CV_64F, 17), b200 = randomMat(200, 1, CV_64F, 18), a40x2 = randomMat(40, 2, CV_64F, 19),
                  b40x1 = randomMat(40, 1, CV_64F, 20);
    const auto in = [&](const cv::Mat& m) { return o.in(m); };
    const HArray A2 = in(a2), A16 = in(a16), S16 = in(spd16), A64 = in(a64), A40 = in(a40), A128 = in(a128),
                 Z2 = in(singular2), Z16 = in(zero16), P16 = in(noPivot16), F16 = in(floats16), B1 = in(b1),
                 B0x1 = in(b0x1), B8 = in(b8), B15x3 = in(b15x3), B16x3 = in(b16x3), B17x3 = in(b17x3),
                 B32x48 = in(b32x48), B30 = in(b30), B40 = in(b40), B64x1 = in(b64x1), B0x0 = in(b0x0), B0x7 = in(b0x7),
                 B0x64 = in(b0x64), B16x0 = in(b16x0), B40x0 = in(b40x0), B0x3 = in(b0x3), BF8 = in(f8), B3 = in(b3),
                 A40x30 = in(a40x30), T200 = in(a200), B200 = in(b200), T40 = in(a40x2), B40x1 = in(b40x1);
    const HArray lu = i64(cv::DECOMP_LU), chol = i64(cv::DECOMP_CHOLESKY), qr = i64(cv::DECOMP_QR),
                 svd = i64(cv::DECOMP_SVD), eig = i64(cv::DECOMP_EIG), luNormal = i64(cv::DECOMP_LU | cv::DECOMP_NORMAL),
                 qrNormal = i64(cv::DECOMP_QR | cv::DECOMP_NORMAL), bogus = i64(7);
    const HArray* x = t.out(0);
    const auto solve = [](int method) {
        return [=](const std::vector<cv::Mat>& m, std::vector<cv::Mat>& out) {
            return cv::solve(m[0], m[1], out[0], method) ? 1.0 : 0.0;
        };
    };
    const std::vector<Case> cases = {
        {"LU of 2x2 with b 0x1 (read through null)", kSolve, {&A2, &B0x1, x}, {a2, b0x1}, solve(cv::DECOMP_LU), End::Dies},
        {"LU of 2x2 with b 1x1 (read past b)", kSolve, {&A2, &B1, x, &lu}, {a2, b1}, solve(cv::DECOMP_LU), End::Dies},
        {"Cholesky of 2x2 with b 1x1", kSolve, {&A2, &B1, x, &chol}, {a2, b1}, solve(cv::DECOMP_CHOLESKY), End::Dies},
        {"LU of 16x16 with b 8x1", kSolve, {&A16, &B8, x}, {a16, b8}, solve(cv::DECOMP_LU), End::Dies},
        {"LU of 16x16 floats with b 8x1", kSolve, {&F16, &BF8, x}, {floats16, f8}, solve(cv::DECOMP_LU), End::Dies},
        {"LU of 16x16 with b 15x3", kSolve, {&A16, &B15x3, x, &lu}, {a16, b15x3}, solve(cv::DECOMP_LU), End::Dies},
        {"LU of 64x64 with b 32x48", kSolve, {&A64, &B32x48, x, &lu}, {a64, b32x48}, solve(cv::DECOMP_LU), End::Dies},
        {"LU of 128x128 (LAPACK) with b 64x1", kSolve, {&A128, &B64x1, x, &lu}, {a128, b64x1}, solve(cv::DECOMP_LU),
         End::Dies},
        {"Cholesky of a positive 16x16 with b 8x1", kSolve, {&S16, &B8, x, &chol}, {spd16, b8},
         solve(cv::DECOMP_CHOLESKY), End::Dies},
        {"QR of 16x16 with b 15x3", kSolve, {&A16, &B15x3, x, &qr}, {a16, b15x3}, solve(cv::DECOMP_QR), End::Dies},
        {"QR of 40x20 with b 30x2", kSolve, {&A40, &B30, x, &qr}, {a40, b30}, solve(cv::DECOMP_QR), End::Dies},
        {"QR of 64x64 (LAPACK) with b 0x7", kSolve, {&A64, &B0x7, x, &qr}, {a64, b0x7}, solve(cv::DECOMP_QR), End::Dies},
        {"QR of 40x20 (LAPACK) with b 40x0", kSolve, {&A40, &B40x0, x, &qr}, {a40, b40x0}, solve(cv::DECOMP_QR), End::Dies},
        {"SVD of 2x2 with b 0x0", kSolve, {&A2, &B0x0, x, &svd}, {a2, b0x0}, solve(cv::DECOMP_SVD), End::Dies},
        {"SVD of 64x64 with b 0x7", kSolve, {&A64, &B0x7, x, &svd}, {a64, b0x7}, solve(cv::DECOMP_SVD), End::Dies},
        {"SVD of 16x16 with b 16x0", kSolve, {&A16, &B16x0, x, &svd}, {a16, b16x0}, solve(cv::DECOMP_SVD), End::Dies},
        {"SVD of 16x16 with b 8x1 (read past b)", kSolve, {&A16, &B8, x, &svd}, {a16, b8}, solve(cv::DECOMP_SVD), End::Dies},
        {"EIG of 200x1 (eigenvectors read past the library's buffer)", kSolve, {&T200, &B200, x, &eig}, {a200, b200},
         solve(cv::DECOMP_EIG), End::Dies},
        {"EIG of 16x16 with b 15x3", kSolve, {&S16, &B15x3, x, &eig}, {spd16, b15x3}, solve(cv::DECOMP_EIG), End::Dies},
        {"QR of the normal equations of 40x30 (LAPACK) with b 40x0", kSolve, {&A40x30, &B40x0, x, &qrNormal},
         {a40x30, b40x0}, solve(cv::DECOMP_QR | cv::DECOMP_NORMAL), End::Dies},
        // The neighbours: rows to spare, none touched, none read, checked by the library.
        {"LU of 2x2 with b 3x1", kSolve, {&A2, &B3, x}, {a2, b3}, solve(cv::DECOMP_LU), End::Returns},
        {"LU of a singular 2x2 with b 1x1 (no solution written)", kSolve, {&Z2, &B1, x}, {singular2, b1},
         solve(cv::DECOMP_LU), End::Returns, false, false},
        {"LU of 16x16 with b 16x3", kSolve, {&A16, &B16x3, x}, {a16, b16x3}, solve(cv::DECOMP_LU), End::Returns},
        {"LU of 16x16 with b 17x3 (solved in a matrix of its own, no solution written)", kSolve, {&A16, &B17x3, x},
         {a16, b17x3}, solve(cv::DECOMP_LU), End::Returns, false, false},
        {"LU of 16x16 with b 0x3 (no solution written)", kSolve, {&A16, &B0x3, x}, {a16, b0x3}, solve(cv::DECOMP_LU),
         End::Returns, false, false},
        {"LU of 16x16 with b 16x0", kSolve, {&A16, &B16x0, x}, {a16, b16x0}, solve(cv::DECOMP_LU), End::Returns},
        {"LU of 16x16 without a first pivot, b 8x1 (no solution written)", kSolve, {&P16, &B8, x}, {noPivot16, b8},
         solve(cv::DECOMP_LU), End::Returns, false, false},
        {"Cholesky of an indefinite 16x16 with b 8x1 (no solution written)", kSolve, {&A16, &B8, x, &chol}, {a16, b8},
         solve(cv::DECOMP_CHOLESKY), End::Returns, false, false},
        {"EIG of 40x2 (read past the eigenvectors, inside the buffer: what it solves is the stack's)", kSolve,
         {&T40, &B40x1, x, &eig}, {a40x2, b40x1}, solve(cv::DECOMP_EIG), End::Returns, false, false},
        {"QR of 40x20 with b 40x2", kSolve, {&A40, &B40, x, &qr}, {a40, b40}, solve(cv::DECOMP_QR), End::Returns},
        {"QR of 16x16 with b 0x3 (no solution written)", kSolve, {&A16, &B0x3, x, &qr}, {a16, b0x3},
         solve(cv::DECOMP_QR), End::Returns, false, false},
        {"SVD of 64x64 with b 0x64", kSolve, {&A64, &B0x64, x, &svd}, {a64, b0x64}, solve(cv::DECOMP_SVD), End::Returns},
        {"SVD of a zero 16x16 with b 8x1", kSolve, {&Z16, &B8, x, &svd}, {zero16, b8}, solve(cv::DECOMP_SVD), End::Returns},
        {"LU of the normal equations of 40x20 with b 30x2", kSolve, {&A40, &B30, x, &luNormal}, {a40, b30},
         solve(cv::DECOMP_LU | cv::DECOMP_NORMAL), End::Throws},
        {"QR of the normal equations of 40x20 with b 40x0", kSolve, {&A40, &B40x0, x, &qrNormal}, {a40, b40x0},
         solve(cv::DECOMP_QR | cv::DECOMP_NORMAL), End::Returns},
        {"LU of 40x20", kSolve, {&A40, &B40, x, &lu}, {a40, b40}, solve(cv::DECOMP_LU), End::Throws},
        {"method 7", kSolve, {&A16, &B8, x, &bogus}, {a16, b8}, solve(7), End::Throws},
        {"floats with b of doubles", kSolve, {&F16, &B8, x}, {floats16, b8}, solve(cv::DECOMP_LU), End::Throws},
    };
    expectLikeTheLibrary(cases, t);
    reasontable::expectExactly({
        {cases[1].key, cases[1].in,
         "InvalidArgument: src2 of 1 row is shorter than the system src1 of 2 rows, and DECOMP_LU reads those rows "
         "where the determinant is not 0; src2 needs src1's 2 rows"},
        {cases[3].key, cases[3].in,
         "InvalidArgument: src2 of 8 rows is shorter than the system src1 of 16 rows, and DECOMP_LU eliminates over "
         "those rows of a copy of it; src2 needs src1's 16 rows"},
        {cases[9].key, cases[9].in,
         "InvalidArgument: src2 of 15 rows is shorter than the system src1 of 16 rows, and DECOMP_QR solves over those "
         "rows; src2 needs src1's 16 rows"},
        {cases[12].key, cases[12].in,
         "InvalidArgument: src2 of 40 rows and 0 columns has no elements, through whose address 0 LAPACK's DECOMP_QR "
         "of the system src1 of 40 rows (from 30 on) writes; src2 needs elements"},
        {cases[13].key, cases[13].in,
         "InvalidArgument: src2 has no elements and 0 columns, fewer than the system src1's 2 rows, and DECOMP_SVD "
         "writes the pseudo-inverse of src1 (2 unknowns by 2 rows) into a result of src2's columns; src2 without "
         "elements needs at least 2 columns"},
        {cases[16].key, cases[16].in,
         "InvalidArgument: src2 of 8 rows is shorter than the system src1 of 16 rows, and DECOMP_SVD reads those rows "
         "wherever it uses a singular value or eigenvalue of src1; src2 needs src1's 16 rows"},
        {cases[17].key, cases[17].in,
         "InvalidArgument: DECOMP_EIG reads each eigenvector of the system src1 of 200 rows and 1 unknown as if it had "
         "200 elements, past the end of the library's buffer; a system of more rows than unknowns needs DECOMP_NORMAL "
         "or another method"},
        {cases[19].key, cases[19].in,
         "InvalidArgument: src2 of no columns under DECOMP_QR | DECOMP_NORMAL has no elements, through whose address 0 "
         "LAPACK's factorization of the 30 unknowns (from 30 on) writes; src2 needs a column"},
    });
}


// Every method, with and without the normal equations, over systems of each
// path the library takes (one to three unknowns, its own elimination, QR
// and SVD, LAPACK's from 30 and 100 rows, more rows than unknowns), with
// elements and without, with an infinity or a NaN among them, and
// right-hand sides of no, fewer, the same and more rows, of no, one and
// three columns: the key is refused exactly where the library called
// directly dies, and otherwise does what it does. LAPACK's SVD of
// infinities in three columns or more is tested by
// LapackSingularValuesOfInfinitiesAreRefused; of a system with NaN it leaves
// the singular values unwritten, and the back substitution reads the
// right-hand side as far as what was in their place says: with the test's
// arrays of about 0.5 it dies, with what was on the stack (a system of one
// unknown) it may return, and the key is refused where the right-hand side
// is of fewer rows either way. One test per method, with and without the
// normal equations, so that they run side by side.
class EveryMethod : public LinearAlgebraFaults, public testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(EveryMethod, EverySystemIsRefusedExactlyWhereTheLibraryGoesPastItsRightHandSide) {
    const auto [method, normal] = GetParam();
    Objects o;
    Table t(o, 1);
    std::vector<cv::Mat> systems;
    for (const cv::Size s : {cv::Size(2, 2), cv::Size(3, 3), cv::Size(8, 8), cv::Size(30, 30), cv::Size(100, 100),
                             cv::Size(5, 12), cv::Size(20, 40), cv::Size(30, 40), cv::Size(1, 56), cv::Size(1, 57),
                             cv::Size(10, 100)}) {
        cv::Mat a = randomMat(s.height, s.width, CV_64F, s.area());
        if (s.width == s.height) {
            systems.push_back(a * a.t() + cv::Mat::eye(s, CV_64F));  // every method factors it
            systems.push_back(cv::Mat::zeros(s, CV_64F));           // none does
        } else {
            systems.push_back(a);
        }
        systems.push_back(withElement(a.clone(), 0, 0, kInf));
        systems.push_back(withElement(a.clone(), a.rows - 1, 0, std::nan("")));
    }
    std::vector<Case> cases;
    std::deque<HArray> handles;  // the cases point into it
    const auto keep = [&](HArray h) -> const HArray* { return &handles.emplace_back(std::move(h)); };
    for (const cv::Mat& a : systems) {
        const HArray* system = keep(o.in(a));
        const bool withNaN = cv::countNonZero(a != a) > 0;
        const bool infinite = !withNaN && !cv::checkRange(a);
        for (const int rows : {0, 1, a.rows - 1, a.rows, a.rows + 1}) {
            for (const int cols : {0, 1, 3}) {
                const cv::Mat b = rows > 0 && cols > 0 ? randomMat(rows, cols, CV_64F, rows * 7 + cols) : cv::Mat(rows, cols, CV_64F);
                const HArray* side = keep(o.in(b));
                {
                    {
                        const int flags = method | normal;
                        const bool lapackSvd = method == cv::DECOMP_SVD && (normal == 0 || a.rows == a.cols) && a.rows >= 25;
                        if (lapackSvd && infinite && a.cols >= 3) continue;
                        Case k{testing::PrintToString(a.size()) + (cv::countNonZero(a) ? "" : " of zeros") +
                                   (withNaN ? " with NaN" : infinite ? " with an infinity" : "") + ", b " +
                                   testing::PrintToString(b.size()) + ", flags " + std::to_string(flags),
                               kSolve,
                               {system, side, t.out(0), keep(i64(flags))},
                               {a, b},
                               [=](const std::vector<cv::Mat>& m, std::vector<cv::Mat>& out) {
                                   return cv::solve(m[0], m[1], out[0], flags) ? 1.0 : 0.0;
                               }};
                        k.sameElements = false;  // what a solution the library leaves unwritten holds is its own
                        k.refusedAnyway = lapackSvd && withNaN && !b.empty() && b.rows < a.rows;
                        cases.push_back(std::move(k));
                    }
                }
            }
        }
    }
    const int endings = expectLikeTheLibrary(cases, t);
    EXPECT_GT(endings, 30);                                    // refused (33 to 394 of each's)
    EXPECT_GT(static_cast<int>(cases.size()) - endings, 150);  // and served (156 to 528)
}

INSTANTIATE_TEST_SUITE_P(
    LinearAlgebraFaults, EveryMethod,
    testing::Combine(testing::Values(int(cv::DECOMP_LU), int(cv::DECOMP_CHOLESKY), int(cv::DECOMP_QR),
                                     int(cv::DECOMP_SVD), int(cv::DECOMP_EIG)),
                     testing::Values(0, int(cv::DECOMP_NORMAL))),
    [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
        const int method = std::get<0>(info.param);
        const std::string name = method == cv::DECOMP_LU         ? "LU"
                                 : method == cv::DECOMP_CHOLESKY ? "Cholesky"
                                 : method == cv::DECOMP_QR       ? "QR"
                                 : method == cv::DECOMP_SVD      ? "SVD"
                                                                 : "EIG";
        return name + (std::get<1>(info.param) ? "Normal" : "");
    });

}  // namespace QX_UNIT
}  // namespace
