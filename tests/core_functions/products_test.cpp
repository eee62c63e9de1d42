// Products the library hands to BLAS: from 100 rows of the first operand on,
// float and double products (real or complex) take each matrix's leading
// dimension from its row step, and a matrix of no columns the library made
// has a step of 0, which BLAS refuses: its error handler ends the process
// with status 0. gemm, mulTransposed (through gemm where its result has no
// data, as src has none), the covariances built on it and the principal
// components analysed from them are refused there; the neighbours (fewer
// rows, products of values, orders that reach no product) are the library's.
#include <deque>
#include <vector>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;
using follows::Case;  // the one of this file, where the suite is one unit

class BlasProducts : public libtest::LibraryTest {};

const std::string kGemm =
    "F/cv::gemm@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double],[cv::_InputArray]ConstRef,[double],"
    "[cv::_OutputArray]ConstRef,[int]#[void]";
const std::string kMulTransposed =
    "F/cv::mulTransposed@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[cv::_InputArray]ConstRef,[double],"
    "[int]#[void]";
const std::string kCovariance =
    "F/cv::calcCovarMatrix@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int],"
    "[int]#[void]";
const std::string kCovarianceOfRun = "F/cv::calcCovarMatrix@[cv::Mat]ConstPtr,[int],[cv::Mat]Ref,[cv::Mat]Ref,[int],[int]#[void]";
const std::string kAnalysis =
    "F/cv::PCACompute@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";

TEST_F(BlasProducts, GemmNeedsColumnsFromAHundredRows) {
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    Inputs in(o);
    const HArray out = o.out(result), none = o.noArray(), one = f64(1), zero = f64(0);
    const auto product = [&](std::string what, const cv::Mat& a, const cv::Mat& b, int flags, End end) {
        return Case{std::move(what), kGemm, {in.in(a), in.in(b), &one, &none, &zero, &out, in.num(flags)},
                    [=](cv::Mat& r) { cv::gemm(a, b, 1, cv::noArray(), 0, r, flags); }, end};
    };
    const cv::Mat a = filled(100, 10, CV_64FC1, 1), floats = filled(100, 10, CV_32FC1, 2), pairs = filled(100, 10, CV_64FC2, 3),
                  fewer = filled(99, 10, CV_64FC1, 4), wide = filled(10, 20, CV_64FC1, 5);
    const cv::Mat noColumns(10, 0, CV_64FC1), noRows(0, 10, CV_64FC1), tall(100, 0, CV_64FC1);
    const std::vector<Case> cases = {
        product("100x10 by 10x0", a, noColumns, 0, End::Exits),
        product("100x10 by 0x10 transposed (a result of no columns)", a, noRows, cv::GEMM_2_T, End::Exits),
        product("100x0 by 0x10", tall, noRows, 0, End::Exits),
        product("floats, 100x10 by 10x0", floats, cv::Mat(10, 0, CV_32FC1), 0, End::Exits),
        product("complex, 100x10 by 10x0", pairs, cv::Mat(10, 0, CV_64FC2), 0, End::Exits),
        // The neighbours.
        product("99x10 by 10x0", fewer, noColumns, 0, End::Returns),
        product("100x10 by 10x20", a, wide, 0, End::Returns),
        product("100x10 by 10x0 of floats", a, cv::Mat(10, 0, CV_32FC1), 0, End::Throws),
    };
    expectLikeTheLibrary(cases, result);
    reasontable::expectExactly({{cases[0].key, cases[0].in,
                                 "InvalidArgument: src1 has 100 rows, so the library hands the product to BLAS (from "
                                 "100 rows on), which ends the process on the leading dimension of src2, 0 elements (a "
                                 "row step of 0 bytes); every matrix of such a product needs columns"},
                                {cases[2].key, cases[2].in,
                                 "InvalidArgument: src1 has 100 rows, so the library hands the product to BLAS (from "
                                 "100 rows on), which ends the process on the leading dimension of src1, 0 elements (a "
                                 "row step of 0 bytes); every matrix of such a product needs columns"}});
}

// mulTransposed reaches gemm where its result shares the source's data:
// neither has any (a source of no columns, multiplied as aTa), from 100 rows
// on. A result of rows (aaT), fewer rows and sources of values are the
// library's.
TEST_F(BlasProducts, SelfProductsNeedColumnsFromAHundredRows) {
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    Inputs in(o);
    const HArray out = o.out(result), none = o.noArray(), one = f64(1);
    const auto self = [&](std::string what, const cv::Mat& src, bool aTa, End end) {
        return Case{std::move(what), kMulTransposed, {in.in(src), &out, in.num(aTa ? 1 : 0)},
                    [=](cv::Mat& r) { cv::mulTransposed(src, r, aTa); }, end};
    };
    const cv::Mat parent = filled(100, 5, CV_64FC1, 6);
    const std::vector<Case> cases = {
        self("100x0, aTa", cv::Mat(100, 0, CV_64FC1), true, End::Exits),
        self("floats 100x0, aTa", cv::Mat(100, 0, CV_32FC1), true, End::Exits),
        {"floats 100x0, aTa, into doubles", kMulTransposed,
         {in.in(cv::Mat(100, 0, CV_32FC1)), &out, in.num(1), &none, &one, in.num(CV_64F)},
         [](cv::Mat& r) { cv::mulTransposed(cv::Mat(100, 0, CV_32FC1), r, true, cv::noArray(), 1, CV_64F); }, End::Exits},
        // The neighbours.
        self("100x0, aaT", cv::Mat(100, 0, CV_64FC1), false, End::Returns),
        self("99x0, aTa (the library's own product refuses it)", cv::Mat(99, 0, CV_64FC1), true, End::Throws),
        self("100x5, aTa", parent, true, End::Returns),
    };
    expectLikeTheLibrary(cases, result);
    reasontable::expectExactly({{cases[0].key, cases[0].in,
                                 "InvalidArgument: src has 100 rows, so the library hands the product to BLAS (from "
                                 "100 rows on), which ends the process on the leading dimension of src, 0 elements (a "
                                 "row step of 0 bytes); every matrix of such a product needs columns"}});
}

// A covariance is the samples less their mean multiplied by themselves: as
// rows, normal (aTa) for samples of no values; a vector of samples, and a
// run of them, the library lays out as the rows of one matrix first. The
// principal components of rows start from that covariance. Scrambled, as
// columns, fewer samples, and samples of values are the library's.
TEST_F(BlasProducts, CovariancesNeedValuesFromAHundredSamples) {
    Objects o;
    cv::Mat& covar = o.make<cv::Mat>();
    cv::Mat& mean = o.make<cv::Mat>();
    Inputs in(o);
    const HArray out = o.out(covar), meanIo = o.io(mean), ctype = i64(CV_64F);
    const cv::Mat rows(120, 0, CV_64FC1), fewer(99, 0, CV_64FC1), values = filled(120, 3, CV_64FC1, 7);
    constexpr int kNormalRows = cv::COVAR_NORMAL | cv::COVAR_ROWS;
    const auto covariance = [&](std::string what, const cv::Mat& samples, int f, End end) {
        return Case{std::move(what), kCovariance, {in.in(samples), &out, &meanIo, in.num(f), &ctype},
                    [=](cv::Mat& r) {
                        cv::Mat m;
                        cv::calcCovarMatrix(samples, r, m, f, CV_64F);
                    },
                    end};
    };
    std::vector<cv::Mat> empties(120, cv::Mat(1, 0, CV_64FC1));
    const std::vector<Case> cases = {
        covariance("120x0 as rows, normal", rows, kNormalRows, End::Exits),
        covariance("120x0 as rows, normal and scaled", rows, kNormalRows | cv::COVAR_SCALE, End::Exits),
        {"120 samples of no values, normal", kCovariance, {in.keep(o.inVec(empties)), &out, &meanIo, in.num(cv::COVAR_NORMAL), &ctype},
         [&](cv::Mat& r) {
             cv::Mat m;
             cv::calcCovarMatrix(empties, r, m, cv::COVAR_NORMAL, CV_64F);
         },
         End::Exits},
        {"120x0 rows analysed", kAnalysis, {in.in(rows), &meanIo, &out, in.num(0)},
         [&](cv::Mat& r) {
             cv::Mat m;
             cv::PCACompute(rows, m, r, 0);
         },
         End::Exits},
        // The neighbours.
        covariance("120x0 as rows, scrambled", rows, cv::COVAR_SCRAMBLED | cv::COVAR_ROWS, End::Returns),
        covariance("99x0 as rows, normal (the library's own product refuses it)", fewer, kNormalRows, End::Throws),
        covariance("120x3 as rows, normal", values, kNormalRows, End::Returns),
    };
    expectLikeTheLibrary(cases, covar);
    mean = cv::Mat();  // as the analysis's case starts
    reasontable::expectExactly(
        {{cases[0].key, cases[0].in,
          "InvalidArgument: samples has 120 rows, so the library hands the product to BLAS (from 100 rows on), which "
          "ends the process on the leading dimension of samples, 0 elements (a row step of 0 bytes); every matrix of "
          "such a product needs columns"},
         {cases[2].key, cases[2].in,
          "InvalidArgument: the matrix of the samples' rows has 120 rows, so the library hands the product to BLAS "
          "(from 100 rows on), which ends the process on the leading dimension of the matrix of the samples' rows, 0 "
          "elements (a row step of 0 bytes); every matrix of such a product needs columns"},
         {cases[3].key, cases[3].in,
          "InvalidArgument: data has 120 rows, so the library hands the product to BLAS (from 100 rows on), which ends "
          "the process on the leading dimension of data, 0 elements (a row step of 0 bytes); every matrix of such a "
          "product needs columns"}});

    // A run of samples of no values, and of values.
    for (const auto& [size, end] : std::vector<std::pair<cv::Size, End>>{{{0, 1}, End::Exits}, {{3, 1}, End::Returns}}) {
        SCOPED_TRACE(size);
        ClassVector<cv::Mat> run("cv::Mat", 120);
        for (cv::Mat& m : run.vector()) m = size.area() ? filled(size.height, size.width, CV_64FC1, 8) : cv::Mat(size, CV_64FC1);
        cv::Mat &c = o.make<cv::Mat>(), &m = o.make<cv::Mat>();
        const HArray first = run.element(0), n = i64(120), cH = o.mat(c), mH = o.mat(m), f = i64(kNormalRows);
        if (end == End::Exits)
            reasontable::expectExactly(
                {{kCovarianceOfRun,
                  {&first, &n, &cH, &mH, &f},
                  "InvalidArgument: the matrix of the samples' rows has 120 rows, so the library hands the product to "
                  "BLAS (from 100 rows on), which ends the process on the leading dimension of the matrix of the "
                  "samples' rows, 0 elements (a row step of 0 bytes); every matrix of such a product needs columns"}});
        expectFollows(
            kCovarianceOfRun, {&first, &n, &cH, &mH, &f}, end,
            [&] {
                cv::Mat ec, em;
                cv::calcCovarMatrix(run.vector().data(), 120, ec, em, kNormalRows);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat ec, em;
                cv::calcCovarMatrix(run.vector().data(), 120, ec, em, kNormalRows);
                EXPECT_TRUE(sameMat(c, ec));
            });
    }
}

}  // namespace QX_UNIT
}  // namespace
