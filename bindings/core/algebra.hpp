// The checks that the passthroughs of core's free functions of linear algebra,
// discrete transforms and clustering make before the call (listed in
// bindings/core/algebra.guards), and the body of the covariance over a run of
// matrices (listed in bindings/core/algebra.overrides), which runs inside
// kx::runPassThrough, tests its own input count, converts its inputs in
// parameter order and checks their values only then, before the library is
// called.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/blas.hpp"
#include "bindings/core/reasons.hpp"
#include "bindings/core/decomposable.hpp"

namespace bindings::core {

// ---- discrete transforms --------------------------------------------------------------

// The length and number of the one-dimensional transforms of a single-stage
// transform, as the library lays them out: a column (without DFT_ROWS) is one
// transform down it, anything else one per row.
inline std::pair<int, int> rowTransforms(cv::Size s, int flags) {
    if (s.width == 1 && !(flags & cv::DFT_ROWS)) return {s.height, 1};
    return {s.width, s.height};
}

// Transforms of length 0 (rows without columns, or one column without rows)
// run over elements that do not exist: the cosine transforms always, the
// Fourier transforms of a real signal where they unpack or pack its halves
// (its inverse, its complex output). A complex signal of length 0 leaves the
// transform's factor table unset (the library factorises a length only when
// it differs from the last one, and a new transform's last length is 0), so
// the butterflies run as long as the heap's leftover bytes say, for some
// forever. Element types the library refuses itself.
inline void requireTransformLength(const cv::_InputArray& src, int flags, bool cosine) {
    const int type = src.type();
    if (src.dims() > 2) return;
    if (cosine ? (type != CV_32FC1 && type != CV_64FC1)
               : (type != CV_32FC1 && type != CV_32FC2 && type != CV_64FC1 && type != CV_64FC2))
        return;
    const cv::Size s = src.size();
    const auto [len, count] = rowTransforms(s, flags);
    if (len != 0 || count == 0) return;
    const bool real = CV_MAT_CN(type) == 1, inverse = (flags & cv::DFT_INVERSE) != 0;
    const char* transform = cosine                             ? "a cosine transform"
                            : !real                            ? "a Fourier transform of a complex signal"
                            : inverse                          ? "an inverse Fourier transform of a real signal"
                            : (flags & cv::DFT_COMPLEX_OUTPUT) ? "a Fourier transform with DFT_COMPLEX_OUTPUT"
                                                               : nullptr;
    if (transform != nullptr)
        refuse(refusal::kInvalidArgument,
               "src of %d row%s and %d column%s under flags %d makes %d transform%s of length 0, and %s needs at least "
               "one element in each",
               s.height, plural(s.height), s.width, plural(s.width), flags, count, plural(count), transform);
}
// dft(src, dst[, flags[, nonzeroRows]]), idft, dct(src, dst[, flags]), idct.
// Where the flags are omitted the declaration's (none) hold: the forward
// Fourier transform then unpacks nothing, but the inverse one (idft is dft
// with DFT_INVERSE added) and the cosine transforms crash on them as on any
// other, so those are checked without flags.
inline void requireFourierLength(const cv::_InputArray&, const cv::_OutputArray&) {}
inline void requireFourierLength(const cv::_InputArray& src, const cv::_OutputArray&, int flags, const auto&...) {
    requireTransformLength(src, flags, false);
}
inline void requireInverseFourierLength(const cv::_InputArray& src, const cv::_OutputArray&) {
    requireTransformLength(src, cv::DFT_INVERSE, false);
}
inline void requireInverseFourierLength(const cv::_InputArray& src, const cv::_OutputArray&, int flags, const auto&...) {
    requireTransformLength(src, flags | cv::DFT_INVERSE, false);
}
inline void requireCosineLength(const cv::_InputArray& src, const cv::_OutputArray&, int flags) {
    requireTransformLength(src, flags, true);
}
inline void requireCosineLength(const cv::_InputArray& src, const cv::_OutputArray& dst) {
    requireCosineLength(src, dst, 0);
}

// mulSpectrums(a, b, dst, flags[, conjB]) checks the spectra's types and
// sizes but not that they have elements: single-channel (packed) spectra
// start each column and each row with an element it reads and writes, through
// null where there are none; only rows of their own (DFT_ROWS) without rows
// reach none. Two-channel spectra of no elements read nothing.
inline void requireSpectraElements(const cv::_InputArray& a, const cv::_InputArray& b, const cv::_OutputArray&,
                                   int flags, const auto&...) {
    const cv::Mat A = a.getMat(), B = b.getMat();
    const int type = A.type();
    if (type != B.type() || A.size() != B.size() || A.dims > 2) return;  // the library's errors
    if (type != CV_32FC1 && type != CV_64FC1) return;
    if ((A.rows > 0 && A.cols > 0) || ((flags & cv::DFT_ROWS) && A.rows == 0)) return;
    refuse(refusal::kInvalidArgument,
           "a and b are packed (single-channel) spectra of %d row%s and %d column%s under flags %d, without the first "
           "element of each row and column that the product reads and writes; such spectra need elements (or, under "
           "DFT_ROWS, no rows)",
           A.rows, plural(A.rows), A.cols, plural(A.cols), flags);
}

// ---- linear systems ------------------------------------------------------------------

// invert(src, dst[, flags]) by SVD decomposes the matrix as SVD::compute does
// (see bindings/core/decomposable.hpp); the declaration's LU does not.
inline void requireInvertibleValues(const cv::_InputArray&, const cv::_OutputArray&) {}
inline void requireInvertibleValues(const cv::_InputArray& src, const cv::_OutputArray&, int flags) {
    if (flags == cv::DECOMP_SVD) requireDecomposable(src.getMat(), "src");
}

// solve(src1, src2, dst[, flags]) follows the system's rows into the
// right-hand side without comparing them with its own (only the normal
// equations, which multiply it by the transposed system first, check them)
// and takes a right-hand side without elements for none. Each method then
// reads or writes outside an array wherever it goes on to touch those rows:
// - LU or Cholesky of one equation of one to three unknowns reads them in the
//   right-hand side where the determinant is not 0;
// - otherwise LU and Cholesky copy the right-hand side into a result of its
//   own rows and eliminate over the system's rows there: LU from its first
//   step on unless the first column has no pivot, Cholesky once the system
//   has factored; LAPACK's (from 100 rows) moves more than one column
//   through the system's rows in any case, and solves one only where the
//   system factors;
// - QR does the same over the system's rows, a system without unknowns only
//   with LAPACK (from 30 rows), which also writes the factorization through
//   the null address of a right-hand side without elements;
// - SVD and EIG read them in the right-hand side wherever the system has a
//   singular value or eigenvalue to use (one over its share of their sum), and
//   for a right-hand side without elements write the pseudo-inverse
//   (unknowns by the system's rows) into a result of its columns;
// - EIG without the normal equations of more rows than unknowns reads each
//   eigenvector as if it had as many elements as the system has rows, past
//   the end of the library's buffer for tall enough systems.
// The SVD itself stops on what bindings/core/decomposable.hpp refuses. Types,
// methods and shapes the library refuses stay its own errors.
namespace detail {
constexpr int kLapackLuRows = 100;  // cv::hal hands elimination to LAPACK from these rows
constexpr int kLapackQrRows = 30;
constexpr std::size_t kSolveStackBytes = 1024 + 8;  // cv::AutoBuffer<uchar>'s own storage

template <typename T>
double determinantOf(const cv::Mat& a) {  // as the library computes it
    const auto m = [&](int i, int j) { return static_cast<double>(a.at<T>(i, j)); };
    if (a.rows == 1) return m(0, 0);
    if (a.rows == 2) return m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}
// Whether the library's first elimination step finds a pivot in the first column.
template <typename T>
bool firstPivot(const cv::Mat& a, T eps) {
    int k = 0;
    for (int j = 1; j < a.rows; ++j)
        if (std::abs(a.at<T>(j, 0)) > std::abs(a.at<T>(k, 0))) k = j;
    return !(std::abs(a.at<T>(k, 0)) < eps);
}
// Whether the library's factorization of a copy of `a` succeeds.
inline bool factors(const cv::Mat& a, bool cholesky) {
    cv::Mat c = a.clone();
    if (a.type() == CV_32F)
        return cholesky ? cv::hal::Cholesky32f(c.ptr<float>(), c.step, c.rows, nullptr, 0, 0)
                        : cv::hal::LU32f(c.ptr<float>(), c.step, c.rows, nullptr, 0, 0) != 0;
    return cholesky ? cv::hal::Cholesky64f(c.ptr<double>(), c.step, c.rows, nullptr, 0, 0)
                    : cv::hal::LU64f(c.ptr<double>(), c.step, c.rows, nullptr, 0, 0) != 0;
}
// Whether elimination touches the rows of a right-hand side of `nb` columns.
inline bool eliminates(const cv::Mat& a, int nb, bool cholesky) {
    if (a.rows >= kLapackLuRows && nb > 1) return true;
    if (cholesky || a.rows >= kLapackLuRows) return factors(a, cholesky);
    return a.type() == CV_32F ? firstPivot<float>(a, FLT_EPSILON * 10) : firstPivot<double>(a, DBL_EPSILON * 100);
}
// Whether the back substitution uses one of the values w (singular values or
// eigenvalues, in the library's order): it skips each whose magnitude is at
// most their sum times its epsilon, comparing NaN as never at most.
template <typename T>
bool usesAValue(const std::vector<T>& w) {
    const T eps = static_cast<T>(DBL_EPSILON * 2);
    double threshold = 0;
    for (T v : w) threshold += v;
    threshold *= eps;
    for (T v : w)
        if (!(static_cast<double>(std::abs(v)) <= threshold)) return true;
    return false;
}
// Whether the system has an element that is not 0 (NaN included).
template <typename T>
bool anyNonZero(const cv::Mat& a) {
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < a.cols; ++j)
            if (a.at<T>(i, j) != 0) return true;
    return false;
}
// Whether SVD's or EIG's back substitution uses a value of the system. Below
// LAPACK's size the library's SVD is the Jacobi method SVD::compute runs for
// values only, with the same values, which are taken from it. LAPACK's (from
// 25 rows) has a value that is not 0 wherever the system has an element that
// is not 0; of a system that is not finite it can leave the values unwritten.
// EIG's Jacobi method decomposes the first rows (as symmetric) as it does
// for that square alone: solved so with a right-hand side of NaN, it leaves a
// solution of zeros where it uses no value and NaN where it uses one.
template <typename T>
bool usesValues(const cv::Mat& a, bool eig) {
    if (eig) {
        const cv::Mat top = a.rowRange(0, a.cols).clone();
        cv::Mat x;
        cv::solve(top, cv::Mat(a.cols, 1, a.type(), cv::Scalar::all(std::numeric_limits<T>::quiet_NaN())), x,
                  cv::DECOMP_EIG);
        return !cv::checkRange(x);
    }
    if (a.rows >= kLapackSvdSide) return !cv::checkRange(a) || anyNonZero<T>(a);
    cv::Mat w;
    cv::SVD::compute(a, w, cv::SVD::NO_UV);
    return usesAValue<T>(std::vector<T>(w.begin<T>(), w.end<T>()));
}
// Whether EIG reads its last eigenvector (each one whose eigenvalue it uses,
// which are all of them but for a system of lower rank) past the end of its
// buffer, for a system of m rows, n unknowns and nb right-hand columns. The
// buffer holds the system's copy and then the eigenvectors, eigenvalues and
// scratch; one small enough lives on the stack, where a read past it stays
// in the caller's frames.
inline bool eigenvectorsPastBuffer(std::size_t m, std::size_t n, std::size_t nb, std::size_t esz) {
    const std::size_t vstep = cv::alignSize(n * esz, 16), system = vstep * m;
    const std::size_t rest = 64 + 5 * n * esz + n * vstep + nb * sizeof(double);
    return system + rest > kSolveStackBytes && (n - 1) * vstep + m * esz > rest;
}
// The method's name in flags, for the reasons.
inline const char* methodName(int method) {
    switch (method) {
        case cv::DECOMP_LU: return "DECOMP_LU";
        case cv::DECOMP_SVD: return "DECOMP_SVD";
        case cv::DECOMP_EIG: return "DECOMP_EIG";
        case cv::DECOMP_CHOLESKY: return "DECOMP_CHOLESKY";
        default: return "DECOMP_QR";
    }
}
// src2 of fewer rows than the system src1 has, whose rows of it `method`
// goes past as `how` says.
[[noreturn]] inline void refuseShortRightHandSide(const cv::Mat& a, const cv::Mat& b, int method, const char* how) {
    refuse(refusal::kInvalidArgument,
           "src2 of %d row%s is shorter than the system src1 of %d rows, and %s %s; src2 needs src1's %d rows", b.rows,
           plural(b.rows), a.rows, methodName(method), how, a.rows);
}
inline void checkSystem(const cv::Mat& a, const cv::Mat& b, int flags) {
    const int type = a.type();
    if (a.dims > 2 || b.dims > 2 || type != b.type() || (type != CV_32F && type != CV_64F)) return;
    bool normal = (flags & cv::DECOMP_NORMAL) != 0;
    int method = flags & ~cv::DECOMP_NORMAL;
    if (method != cv::DECOMP_LU && method != cv::DECOMP_SVD && method != cv::DECOMP_EIG &&
        method != cv::DECOMP_CHOLESKY && method != cv::DECOMP_QR)
        return;
    const bool elimination = method == cv::DECOMP_LU || method == cv::DECOMP_CHOLESKY;
    const int m = a.rows, n = a.cols, nb = b.cols;
    if (elimination && !normal && m != n) return;
    if (elimination && !normal && m <= 3 && nb == 1) {
        if (m == 0) return;  // the library's assertion
        const double d = type == CV_32F ? determinantOf<float>(a) : determinantOf<double>(a);
        if (b.rows < m && d != 0.)
            refuseShortRightHandSide(a, b, method, "reads those rows where the determinant is not 0");
        return;
    }
    if (m < n) return;  // under-determined: the library's error
    if (m == n) normal = false;
    if (normal) {
        // b.rows must be m (the library's product checks it). The product
        // goes to BLAS from m = 100 on (blas.hpp), into the result (its
        // columns those of b) for the eliminations and into a buffer of its
        // own for the others; QR then solves the normal equations with their
        // product as the right-hand side.
        if (b.rows != m) return;
        requireBlasLeadingDimensions(
            type, m, "src1",
            {{a.step[0], "src1"},
             {b.step[0], "src2"},
             {static_cast<std::size_t>(nb) * CV_ELEM_SIZE(type), "the normal equations' product"}});
        if (method == cv::DECOMP_QR && nb == 0 && n >= kLapackQrRows)
            refuse(refusal::kInvalidArgument,
                   "src2 of no columns under DECOMP_QR | DECOMP_NORMAL has no elements, through whose address 0 "
                   "LAPACK's factorization of the %d unknowns (from %d on) writes; src2 needs a column",
                   n, kLapackQrRows);
        return;
    }
    if (method == cv::DECOMP_SVD) requireDecomposable(a, "src1");
    if (elimination) {
        if (!b.empty() && b.rows < n && eliminates(a, nb, method == cv::DECOMP_CHOLESKY))
            refuseShortRightHandSide(a, b, method, "eliminates over those rows of a copy of it");
        return;
    }
    if (method == cv::DECOMP_QR) {
        const bool factorsWithLapack = m >= kLapackQrRows;
        if (b.empty() && factorsWithLapack && n > 0)
            refuse(refusal::kInvalidArgument,
                   "src2 of %d row%s and %d column%s has no elements, through whose address 0 LAPACK's DECOMP_QR of "
                   "the system src1 of %d rows (from %d on) writes; src2 needs elements",
                   b.rows, plural(b.rows), nb, plural(nb), m, kLapackQrRows);
        if (!b.empty() && b.rows < m && (n > 0 || factorsWithLapack))
            refuseShortRightHandSide(a, b, method, "solves over those rows");
        return;
    }
    // SVD and EIG: what is decomposed, the system or its upper triangle (EIG
    // treats the first n rows as symmetric).
    if (n == 0) return;  // nothing to decompose or write
    if (b.empty()) {
        if (nb < m)
            refuse(refusal::kInvalidArgument,
                   "src2 has no elements and %d column%s, fewer than the system src1's %d rows, and %s writes the "
                   "pseudo-inverse of src1 (%d unknown%s by %d rows) into a result of src2's columns; src2 without "
                   "elements needs at least %d columns",
                   nb, plural(nb), m, methodName(method), n, plural(n), m, m);
        return;
    }
    const bool eig = method == cv::DECOMP_EIG;
    const bool pastBuffer = eig && m > n && eigenvectorsPastBuffer(m, n, nb, CV_ELEM_SIZE(type));
    if (b.rows >= m && !pastBuffer) return;
    if (!(type == CV_32F ? usesValues<float>(a, eig) : usesValues<double>(a, eig))) return;  // only then decomposed
    if (b.rows < m)
        refuseShortRightHandSide(a, b, method,
                                 "reads those rows wherever it uses a singular value or eigenvalue of src1");
    refuse(refusal::kInvalidArgument,
           "DECOMP_EIG reads each eigenvector of the system src1 of %d rows and %d unknown%s as if it had %d elements, "
           "past the end of the library's buffer; a system of more rows than unknowns needs DECOMP_NORMAL or another "
           "method",
           m, n, plural(n), m);
}
}  // namespace detail
inline void requireSolvableSystem(const cv::_InputArray& src1, const cv::_InputArray& src2, const cv::_OutputArray&,
                                  int flags) {
    onTheLibrarysPath([&] { detail::checkSystem(src1.getMat(), src2.getMat(), flags); });
}
inline void requireSolvableSystem(const cv::_InputArray& src1, const cv::_InputArray& src2, const cv::_OutputArray& dst) {
    requireSolvableSystem(src1, src2, dst, cv::DECOMP_LU);
}

// ---- clustering ------------------------------------------------------------------------

// With a value that is not finite no sample is nearest to any centre, and the
// library then indexes its per-cluster tables with an unassigned label.
// kmeans(data, K, bestLabels, criteria, attempts, flags[, centers])
inline void requireFiniteSamples(const cv::_InputArray& data, const auto&...) {
    const cv::Mat m = data.getMat();
    const int depth = m.depth();
    cv::Point at;
    if (!m.empty() && (depth == CV_32F || depth == CV_64F) && !cv::checkRange(m, true, &at))
        refuse(refusal::kInvalidArgument,
               "data's element at row %d and column %d is not finite, and a sample no centre is nearest to leaves its "
               "label unassigned; kmeans needs finite samples",
               at.y, at.x);
}

// Each attempt's first iteration draws its centres and counts them as moved
// by DBL_MAX, and the attempt ends once no centre moved more than the
// criteria's epsilon squared: with an epsilon whose square reaches DBL_MAX
// (from about 1.34e154 on, and infinity) it ends there, and its last
// labelling indexes the centres by each sample's label, which nothing has set
// where the host gives no initial labels (KMEANS_USE_INITIAL_LABELS). Also the
// bag-of-words trainer's criteria, with which it clusters. Refuses such
// criteria (named `name`).
inline void requireLabellingCriteria(const cv::TermCriteria& criteria, int flags, const char* name = "criteria") {
    if ((criteria.type & cv::TermCriteria::EPS) == 0 || (flags & cv::KMEANS_USE_INITIAL_LABELS) != 0) return;
    const double epsilon = std::max(criteria.epsilon, 0.);
    if (epsilon * epsilon >= DBL_MAX)
        refuse(refusal::kInvalidArgument,
               "%s's epsilon %g squares to DBL_MAX or more, so each attempt ends before it labels a sample and its "
               "labels are read unset; without KMEANS_USE_INITIAL_LABELS the epsilon must be below %g",
               name, criteria.epsilon, std::sqrt(DBL_MAX));
}
// The data the library clusters at all: float samples of at most two
// dimensions, at least K of them (the library's own errors otherwise).
inline void requireLabelledSamples(const cv::_InputArray& data, int K, const cv::_InputOutputArray&,
                                   const cv::TermCriteria& criteria, int, int flags, const auto&...) {
    const cv::Mat m = data.getMat();
    const int samples = m.rows == 1 ? m.cols : m.rows;
    if (m.dims > 2 || m.depth() != CV_32F || K <= 0 || samples < K) return;
    requireLabellingCriteria(criteria, flags);
}

// ---- products handed to BLAS (bindings/core/blas.hpp) ----------------------------------

// gemm(src1, src2, alpha, src3, beta, dst[, flags]) past the library's own
// checks of the types and sizes (src3's among them, where beta is not 0).
inline void requireBlasProduct(const cv::_InputArray& src1, const cv::_InputArray& src2, double, const cv::_InputArray& src3,
                               double beta, const cv::_OutputArray& dst, int flags = 0) {
    onTheLibrarysPath([&] {
        const cv::Mat a = src1.getMat(), b = src2.getMat(), c = beta != 0 ? src3.getMat() : cv::Mat();
        const bool ta = (flags & cv::GEMM_1_T) != 0, tb = (flags & cv::GEMM_2_T) != 0;
        const cv::Size d(tb ? b.rows : b.cols, ta ? a.cols : a.rows);
        if (!c.empty() && (c.type() != a.type() || c.size() != ((flags & cv::GEMM_3_T) != 0 ? cv::Size(d.height, d.width) : d)))
            return;
        detail::checkGemm(a, b, &dst, flags);
    });
}

// mulTransposed(src, dst, aTa[, delta[, scale[, dtype]]]).
inline void requireBlasSelfProduct(const cv::_InputArray& src, const cv::_OutputArray&, bool aTa,
                                   const cv::_InputArray& delta = cv::noArray(), double = 1, int dtype = -1) {
    onTheLibrarysPath([&] { detail::checkSelfProduct(src.getMat(), "src", aTa, delta.getMat(), dtype); });
}

// calcCovarMatrix(samples, covar, mean, flags[, ctype]) over one matrix of
// samples, or over a vector of them, which the library lays out as the rows
// of one matrix (of the first's size and type) first. (The type of the
// covariance matters only beside a mean of values, which samples without
// values do not have.)
inline void requireBlasCovariance(const cv::_InputArray& samples, const cv::_OutputArray&, const cv::_InputOutputArray& mean,
                                  int flags, const auto&...) {
    onTheLibrarysPath([&] {
        const cv::_InputArray::KindFlag k = samples.kind();
        if (k != cv::_InputArray::STD_VECTOR_MAT && k != cv::_InputArray::STD_ARRAY_MAT)
            return detail::checkCovariance(samples.getMat(), "samples", mean.getMat(), flags, -1);
        std::vector<cv::Mat> list;
        samples.getMatVector(list);
        if (!list.empty()) detail::checkRowsCovariance(static_cast<int>(list.size()), list[0], mean.getMat(), flags);
    });
}

// ---- runs of objects --------------------------------------------------------------

// The library reads as many matrices as the count from the run's first one
// on, with no bound of its own: a count beyond the run, a negative count and
// a null run are refused before the call (see kx/FreeRuns.hpp). The
// covariance of `nsamples` matrices read from the run.
// The library lays the samples out as the rows of one matrix (of the
// first's size and type) and takes their covariance as over that matrix
// (requireBlasCovariance).
inline void calcCovarMatrixRun(Call& c) {
    if (!counts(c, 5, 6)) return;
    const ObjectRun<cv::Mat> run(c, 0);
    Arg<int> nsamples(c, 1);
    Arg<cv::Mat&> covar(c, 2);
    Arg<cv::Mat&> mean(c, 3);
    Arg<int> flags(c, 4);
    const auto requireProduct = [&] {
        detail::checkRowsCovariance(nsamples.get(), *run.first(), mean.get(), flags.get());
    };
    if (c.count() == 5) {
        run.requireCount(nsamples.get());
        requireProduct();
        return cv::calcCovarMatrix(run.first(), nsamples.get(), covar.get(), mean.get(), flags.get());
    }
    Arg<int> ctype(c, 5);
    run.requireCount(nsamples.get());
    requireProduct();
    cv::calcCovarMatrix(run.first(), nsamples.get(), covar.get(), mean.get(), flags.get(), ctype.get());
}

}  // namespace bindings::core
