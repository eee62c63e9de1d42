// Products the library hands to BLAS, for the guards of the core functions and
// classes that compute them (gemm, mulTransposed, covariances, the normal
// equations, the analyses' projections).
//
// From 100 rows of its first operand (as stored) on, the library's gemm of
// float or double matrices (real or complex) calls BLAS, taking each matrix's
// leading dimension from its row step: a matrix of no columns that the
// library made has a step of 0, which BLAS refuses, and BLAS's error handler
// then ends the process with status 0. Each check refuses with the reason,
// naming the matrix whose row step BLAS refuses.
#pragma once

#include <cstddef>
#include <initializer_list>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"

namespace bindings::core::detail {

inline constexpr int kBlasProductRows = 100;

// A matrix of a product the library may hand to BLAS: its row step, and its
// name for the reason.
struct BlasOperand {
    std::size_t step;
    const char* name;
};

// Refuses a product of `type` whose first operand (named `first`) has `rows`
// rows where BLAS gets it and refuses the leading dimension the row step of
// one of `operands` gives.
inline void requireBlasLeadingDimensions(int type, int rows, const char* first,
                                         std::initializer_list<BlasOperand> operands) {
    if ((type != CV_32FC1 && type != CV_64FC1 && type != CV_32FC2 && type != CV_64FC2) || rows < kBlasProductRows)
        return;
    const std::size_t esz = CV_ELEM_SIZE(type);
    for (const BlasOperand& op : operands) {
        const int leading = arrays::wrapped(static_cast<long long>(op.step / esz));
        if (leading < 1)
            refuse(refusal::kInvalidArgument,
                   "%s has %d rows, so the library hands the product to BLAS (from %d rows on), which ends the process "
                   "on the leading dimension of %s, %d elements (a row step of %zu bytes); every matrix of such a "
                   "product needs columns",
                   first, rows, kBlasProductRows, op.name, leading, op.step);
    }
}

// The row step a result of `size` and `type` has once the library made it in
// `out`: the output's own where it holds a matrix of that size and type
// (other than `a` and `b`, which the library would not overwrite), else a new
// one's.
inline std::size_t madeStep(const cv::_OutputArray* out, cv::Size size, int type, const cv::Mat& a, const cv::Mat& b) {
    if (out != nullptr && out->kind() == cv::_InputArray::MAT) {
        const cv::Mat& m = out->getMatRef();
        if (m.dims <= 2 && m.size() == size && m.type() == type && m.data != a.data && m.data != b.data) return m.step[0];
    }
    return static_cast<std::size_t>(size.width) * CV_ELEM_SIZE(type);
}

// gemm(src1, src2, alpha, src3, beta, dst, flags) into `out` (null: a result
// the library makes itself), where the library accepts the operands.
inline void checkGemm(const cv::Mat& a, const cv::Mat& b, const cv::_OutputArray* out, int flags) {
    if (a.dims > 2 || b.dims > 2 || a.type() != b.type()) return;
    const bool ta = (flags & cv::GEMM_1_T) != 0, tb = (flags & cv::GEMM_2_T) != 0;
    const int inner = ta ? a.rows : a.cols;
    if ((tb ? b.cols : b.rows) != inner) return;  // the library's error
    const cv::Size d(tb ? b.rows : b.cols, ta ? a.cols : a.rows);
    requireBlasLeadingDimensions(a.type(), a.rows, "src1",
                                 {{a.step[0], "src1"}, {b.step[0], "src2"}, {madeStep(out, d, a.type(), a, b), "dst"}});
}

// mulTransposed(src, dst, aTa, delta, scale, dtype) multiplies src (named
// `name`) by itself through gemm where its result shares src's data: src
// without elements (no data) beside a result of no rows, which aTa makes of
// src's no columns. The library's checks of the channels and of delta come
// first, and a delta of another type than src's fails its subtraction.
inline void checkSelfProduct(const cv::Mat& src, const char* name, bool aTa, const cv::Mat& delta, int dtype) {
    if (src.channels() != 1 || !aTa || src.cols != 0 || src.data != nullptr) return;
    dtype = std::max(std::max(CV_MAT_DEPTH(dtype >= 0 ? dtype : src.type()), delta.depth()), CV_32F);
    if (!delta.empty()) {
        if (delta.channels() != 1 || (delta.rows != src.rows && delta.rows != 1) || (delta.cols != 0 && delta.cols != 1))
            return;
        if (src.type() != dtype) return;
    }
    requireBlasLeadingDimensions(src.type(), src.rows, name, {{0, name}});
}

// calcCovarMatrix(samples, covar, mean, flags, ctype) of samples (named
// `name`) as rows or columns: the product of the samples less their mean
// (given, or reduced), by itself, in the order the flags take.
inline void checkCovariance(const cv::Mat& samples, const char* name, const cv::Mat& mean, int flags, int ctype) {
    const bool rows = (flags & cv::COVAR_ROWS) != 0;
    if (rows == ((flags & cv::COVAR_COLS) != 0) || (rows ? samples.rows : samples.cols) <= 0) return;
    if ((flags & cv::COVAR_USE_AVG) == 0) ctype = std::max(CV_MAT_DEPTH(ctype >= 0 ? ctype : samples.type()), CV_32F);
    const bool aTa = ((flags & cv::COVAR_NORMAL) == 0) != rows;
    checkSelfProduct(samples, name, aTa, (flags & cv::COVAR_USE_AVG) != 0 ? mean : cv::Mat(), ctype);
}

// calcCovarMatrix over `count` samples like `first`, which the library lays
// out as the rows of one matrix of first's type, as many columns as first
// has values (the samples' own checks the library makes as it copies them).
inline void checkRowsCovariance(int count, const cv::Mat& first, const cv::Mat& mean, int flags) {
    if (count <= 0 || first.total() != 0) return;  // rows of values reach no product without columns
    if ((flags & cv::COVAR_USE_AVG) != 0 && mean.total() != 0)
        return;  // a mean of the samples' size, the library checks
    const cv::Mat rows(count, 0, first.type());
    checkCovariance(rows, "the matrix of the samples' rows", cv::Mat(),
                    (flags & ~(cv::COVAR_ROWS | cv::COVAR_COLS)) | cv::COVAR_ROWS, -1);
}

}  // namespace bindings::core::detail
