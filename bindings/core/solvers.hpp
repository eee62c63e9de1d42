// The decomposition, random-number and solver bindings (listed in
// bindings/core/solvers.overrides and solvers.guards; the analyses' reads of
// documents are in bindings/core/analyses.hpp). Each passthrough body
// runs inside kx::runPassThrough, tests its own input count and converts its
// inputs in input order before any check of their values.
#pragma once

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/core/blas.hpp"
#include "bindings/core/decomposable.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::core {

// ---- random number generators -----------------------------------------------------

// The Mersenne twister draws uniform integers as next() % (b - a) + a: equal
// bounds would divide by zero.
inline void requireDistinctBounds(const cv::RNG_MT19937&, int a, int b) {
    if (a == b)
        refuse(refusal::kDivisionByZero,
               "a and b are both %d, and the twister draws next() %% (b - a), a remainder of division by 0; b must "
               "differ from a",
               a);
}

// ---- linear discriminant analysis ----------------------------------------------------

// The analysis reads its labels as one int per element of the label array,
// whatever the array's element type: narrower elements would be read past the
// array's end, wider or real ones as bit patterns. Labels of another depth are
// converted to int first; `converted` keeps them for the call.
inline const cv::_InputArray& intLabels(const cv::_InputArray& labels, cv::Mat& converted, cv::_InputArray& proxy) {
    const cv::Mat m = labels.getMat();
    if (m.empty() || m.depth() == CV_32S) return labels;
    m.convertTo(converted, CV_32S);
    proxy = cv::_InputArray(converted);
    return proxy;
}

inline void constructLdaFromData(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_InputArray&> labels(c, 1);
    cv::Mat converted;
    cv::_InputArray proxy;
    if (c.count() == 2) return construct<cv::LDA>(c, src.get(), intLabels(labels.get(), converted, proxy));
    Arg<int> components(c, 2);
    construct<cv::LDA>(c, src.get(), intLabels(labels.get(), converted, proxy), components.get());
}

inline void ldaCompute(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::LDA&> self(c, 0);
    Arg<const cv::_InputArray&> src(c, 1);
    Arg<const cv::_InputArray&> labels(c, 2);
    cv::Mat converted;
    cv::_InputArray proxy;
    self.get().compute(src.get(), intLabels(labels.get(), converted, proxy));
}

// ---- singular value decomposition ------------------------------------------------------

// Full U and V of a matrix with zero rows or zero columns, but not both: the
// library fills the padding rows of U or V through a null pointer (a
// segfault). Refused before the call wherever U or V would be computed; other
// types and shapes go to the library, which reports its own errors.
inline void refuseDegenerateFullUV(const cv::Mat& m, int flags, bool uvWanted) {
    if (!uvWanted || (flags & cv::SVD::FULL_UV) == 0 || (flags & cv::SVD::NO_UV) != 0) return;
    if (m.type() != CV_32F && m.type() != CV_64F) return;
    if (m.dims <= 2 && (m.rows == 0) != (m.cols == 0))
        refuse(refusal::kInvalidArgument,
               "src of %d row%s and %d column%s has one extent 0 but not the other, and the library fills the padding "
               "of its full U and V (FULL_UV) through a null pointer; full factors need a matrix with rows and columns",
               m.rows, plural(m.rows), m.cols, plural(m.cols));
}

// The guards of the constructor and of compute; without flags the
// declaration's default asks for no full U and V.
inline void requireSvdShape(const cv::_InputArray& m, int flags) {
    refuseDegenerateFullUV(m.getMat(), flags, true);
}
inline void requireSvdShape(const cv::_InputArray&) {}
inline void requireSvdShape(const cv::_InputArray& src, const cv::_OutputArray&, const cv::_OutputArray& u,
                            const cv::_OutputArray& vt, int flags) {
    refuseDegenerateFullUV(src.getMat(), flags, u.needed() || vt.needed());
}
inline void requireSvdShape(const cv::_InputArray&, const cv::_OutputArray&, const cv::_OutputArray&,
                            const cv::_OutputArray&) {}

// solveZ decomposes with full U and V itself when the matrix has fewer rows
// than columns.
inline void requireSolvableShape(const cv::_InputArray& src, const cv::_OutputArray&) {
    const cv::Mat m = src.getMat();
    refuseDegenerateFullUV(m, m.rows >= m.cols ? 0 : cv::SVD::FULL_UV, true);
}

// The keys that decompose their first argument so: the constructor, both
// compute forms, solveZ and SVDecomp.
inline void requireDecomposableValues(const cv::_InputArray& src, const auto&...) {
    requireDecomposable(src.getMat(), "src");
}

// ---- products handed to BLAS (bindings/core/blas.hpp) ----------------------------------

// The principal component analysis takes the covariance of its samples
// (rows, or columns for DATA_AS_COL) through the product of the samples by
// themselves, into a matrix of as many rows as it has components: samples of
// no values, from 100 of them on, reach BLAS with no columns.
// PCA(data, mean, flags, maxComponents | retainedVariance); PCACompute(data,
// mean, ...) analyses rows.
namespace detail {
inline void checkAnalysis(const cv::Mat& data, const cv::Mat& mean, int flags) {
    if (data.channels() != 1) return;  // the library's error
    const bool columns = (flags & cv::PCA::DATA_AS_COL) != 0;
    const int len = columns ? data.rows : data.cols, count = columns ? data.cols : data.rows;
    int covarFlags = cv::COVAR_SCALE | (columns ? cv::COVAR_COLS : cv::COVAR_ROWS) | (len <= count ? cv::COVAR_NORMAL : 0);
    if (!mean.empty()) {
        if (mean.size() != (columns ? cv::Size(1, len) : cv::Size(len, 1))) return;
        covarFlags |= cv::COVAR_USE_AVG;
    }
    checkCovariance(data, "data", mean, covarFlags, std::max(CV_32F, data.depth()));
}
}  // namespace detail
inline void requireAnalysableSamples(const cv::_InputArray& data, const cv::_InputArray& mean, int flags, const auto&...) {
    detail::checkAnalysis(data.getMat(), mean.getMat(), flags);
}
inline void requireAnalysableRows(const cv::_InputArray& data, const cv::_InputOutputArray& mean, const auto&...) {
    detail::checkAnalysis(data.getMat(), mean.getMat(), cv::PCA::DATA_AS_ROW);
}

// The discriminant analysis projects samples by the product of the samples
// (converted to the basis's type) and the basis, and reconstructs them by
// the product of the projections and the basis transposed, into new
// results: a basis without the result's columns (rows, for reconstruction)
// reaches BLAS with a result of no columns from 100 samples on. (Samples of
// no values convert to a matrix of no rows, which BLAS never gets.) The
// library's checks of the shapes and the mean come first.
// subspaceProject(W, mean, src), subspaceReconstruct(W, mean, src), and the
// analysis's project(src) and reconstruct(src) over its eigenvectors, which
// the reason names as `basis`.
namespace detail {
inline void checkSubspace(const cv::Mat& w, const char* basis, const cv::Mat& mean, const cv::Mat& src, bool project) {
    const int d = src.cols;
    if ((project ? w.rows : w.cols) != d || (!mean.empty() && mean.total() != static_cast<std::size_t>(project ? d : w.rows)))
        return;
    if (src.empty() || src.channels() != w.channels()) return;  // no product for BLAS, or the product's error
    const std::size_t esz = CV_ELEM_SIZE(w.type());
    const std::size_t resultColumns = static_cast<std::size_t>(project ? w.cols : w.rows);
    requireBlasLeadingDimensions(
        w.type(), src.rows, "src",
        {{static_cast<std::size_t>(d) * esz, "src"}, {w.step[0], basis}, {resultColumns * esz, "the result"}});
}
}  // namespace detail
inline void requireProjectableSubspace(const cv::_InputArray& w, const cv::_InputArray& mean, const cv::_InputArray& src) {
    onTheLibrarysPath([&] { detail::checkSubspace(w.getMat(), "W", mean.getMat(), src.getMat(), true); });
}
inline void requireReconstructableSubspace(const cv::_InputArray& w, const cv::_InputArray& mean, const cv::_InputArray& src) {
    onTheLibrarysPath([&] { detail::checkSubspace(w.getMat(), "W", mean.getMat(), src.getMat(), false); });
}
inline void requireProjectable(const cv::LDA& lda, const cv::_InputArray& src) {
    onTheLibrarysPath([&] {
        detail::checkSubspace(lda.eigenvectors(), "the analysis's eigenvectors", cv::Mat(), src.getMat(), true);
    });
}
inline void requireReconstructable(const cv::LDA& lda, const cv::_InputArray& src) {
    onTheLibrarysPath([&] {
        detail::checkSubspace(lda.eigenvectors(), "the analysis's eigenvectors", cv::Mat(), src.getMat(), false);
    });
}

// ---- projections through an analysis's mean -------------------------------------------

// The principal component analysis projects samples by subtracting its mean
// (repeated to the samples' size) in the mean's own type: the library has no
// subtraction of half floats and calls through a null function for them.
// The mean is the host's to set, or a document's to give (read). Its
// assertion of the shapes, the repetition's of counts of at least one, and
// the subtraction's of equal channel counts come first.
inline void requireProjectableMean(const cv::PCA& pca, const cv::_InputArray& samples, const auto&...) {
    const cv::Mat& mean = pca.mean;
    if (mean.depth() != CV_16F || mean.empty() || pca.eigenvectors.empty()) return;
    const cv::Mat data = samples.getMat();
    if (!((mean.rows == 1 && mean.cols == data.cols) || (mean.cols == 1 && mean.rows == data.rows))) return;
    if (data.rows / mean.rows < 1 || data.cols / mean.cols < 1) return;
    if (data.channels() == mean.channels())
        refuse(refusal::kInvalidArgument,
               "the analysis's mean (%s) is of half floats (CV_16F), which project subtracts from vec in the "
               "mean's type, and the library has no subtraction of half floats (a call through address 0); the "
               "mean needs another depth",
               InputName::of(pca).c_str());
}

}  // namespace bindings::core
