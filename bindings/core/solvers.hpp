// Passthrough bodies of the decomposition, random-number, accumulator and
// solver keys that the uniform binding rules do not cover (listed in
// bindings/core/solvers.overrides). Each runs inside kx::runPassThrough,
// tests its own input count and converts its inputs in input order before any
// check of their values.
#pragma once

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/Persistence.hpp"

namespace kx::solvers {

// ---- random number generators -----------------------------------------------------

// The Mersenne twister draws uniform integers as next() % (b - a) + a: equal
// bounds would divide by zero.
inline void mtUniformInt(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::RNG_MT19937&> self(c, 0);
    Arg<int> a(c, 1);
    Arg<int> b(c, 2);
    if (a.get() == b.get()) refuse(refusal::kDivisionByZero);
    ret(c, KX_CALL(self.get().uniform(a.get(), b.get())));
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

// ---- storages given to the analyses ---------------------------------------------------

// (object, storage) keys: the analysis reads or writes through the storage's
// implementation object, so a storage without one is refused.
template <typename T, typename F>
void withStorage(Call& c, F member) {
    if (!counts(c, 2, 2)) return;
    Arg<T&> self(c, 0);
    Arg<cv::FileStorage&> fs(c, 1);
    member(self.get(), persistence::usableStorage(fs.get()));
}

inline void pcaWrite(Call& c) {
    withStorage<cv::PCA>(c, [](cv::PCA& pca, cv::FileStorage& fs) { pca.write(fs); });
}
inline void ldaSave(Call& c) {
    withStorage<cv::LDA>(c, [](cv::LDA& lda, cv::FileStorage& fs) { lda.save(fs); });
}
inline void ldaLoad(Call& c) {
    withStorage<cv::LDA>(c, [](cv::LDA& lda, const cv::FileStorage& fs) { lda.load(fs); });
}

// ---- singular value decomposition ------------------------------------------------------

// Full U and V of a matrix with zero rows or zero columns, but not both: the
// library fills the padding rows of U or V through a null pointer (a
// segfault). Refused before the call wherever U or V would be computed; other
// types and shapes go to the library, which reports its own errors.
inline void refuseDegenerateFullUV(const cv::Mat& m, int flags, bool uvWanted) {
    if (!uvWanted || (flags & cv::SVD::FULL_UV) == 0 || (flags & cv::SVD::NO_UV) != 0) return;
    if (m.type() != CV_32F && m.type() != CV_64F) return;
    if (m.dims <= 2 && (m.rows == 0) != (m.cols == 0)) refuse(refusal::kInvalidArgument);
}

inline void constructSvd(Call& c) {
    if (!counts(c, 1, 2)) return;
    Arg<const cv::_InputArray&> m(c, 0);
    if (c.count() == 1) return construct<cv::SVD>(c, m.get());
    Arg<int> flags(c, 1);
    refuseDegenerateFullUV(m.get().getMat(), flags.get(), true);
    construct<cv::SVD>(c, m.get(), flags.get());
}

inline void svdCompute(Call& c) {
    if (!counts(c, 4, 5)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_OutputArray&> w(c, 1);
    Arg<const cv::_OutputArray&> u(c, 2);
    Arg<const cv::_OutputArray&> vt(c, 3);
    if (c.count() == 4) return cv::SVD::compute(src.get(), w.get(), u.get(), vt.get());
    Arg<int> flags(c, 4);
    refuseDegenerateFullUV(src.get().getMat(), flags.get(), u.get().needed() || vt.get().needed());
    cv::SVD::compute(src.get(), w.get(), u.get(), vt.get(), flags.get());
}

// solveZ decomposes with full U and V itself when the matrix has fewer rows
// than columns.
inline void svdSolveZ(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_OutputArray&> dst(c, 1);
    const cv::Mat m = src.get().getMat();
    refuseDegenerateFullUV(m, m.rows >= m.cols ? 0 : cv::SVD::FULL_UV, true);
    cv::SVD::solveZ(src.get(), dst.get());
}

}  // namespace kx::solvers
