// Passthrough bodies of the free functions of the core and imgproc modules
// that the uniform binding rules do not cover (listed in
// bindings/free/core.overrides). Each runs inside kx::runPassThrough, tests
// its own input count, converts its inputs in parameter order and checks
// their values only then, before the library is called.
#pragma once

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/FreeRuns.hpp"
#include "bindings/core/sparsewalk.hpp"

namespace kx::core {

// ---- borders --------------------------------------------------------------------

// Reflection over an empty range never ends: the library mirrors the
// coordinate until it lies inside, which no coordinate does.
inline void borderInterpolate(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<int> p(c, 0);
    Arg<int> len(c, 1);
    Arg<int> borderType(c, 2);
    if (len.get() == 0 && (borderType.get() == cv::BORDER_REFLECT || borderType.get() == cv::BORDER_REFLECT_101))
        refuse(refusal::kInvalidArgument);
    ret(c, KX_CALL(cv::borderInterpolate(p.get(), len.get(), borderType.get())));
}

// ---- runs of objects --------------------------------------------------------------

// The library reads (split writes) as many objects as the count, or the
// source's channels, from the run's first object on, with no bound of its
// own: a count beyond the run, a negative count and a null run are refused
// before the call (see kx/FreeRuns.hpp).

// merge, hconcat and vconcat over a run of `count` matrices.
template <void (*F)(const cv::Mat*, size_t, const cv::_OutputArray&)>
void matrixRunToArray(Call& c) {
    if (!counts(c, 3, 3)) return;
    const ObjectRun<cv::Mat> run(c, 0);
    Arg<unsigned long> count(c, 1);
    Arg<const cv::_OutputArray&> dst(c, 2);
    run.require(count.get());
    F(run.first(), count.get(), dst.get());
}

inline void mergeRun(const cv::Mat* mv, size_t count, const cv::_OutputArray& dst) { cv::merge(mv, count, dst); }
inline void hconcatRun(const cv::Mat* src, size_t count, const cv::_OutputArray& dst) { cv::hconcat(src, count, dst); }
inline void vconcatRun(const cv::Mat* src, size_t count, const cv::_OutputArray& dst) { cv::vconcat(src, count, dst); }

// split writes one matrix per channel of the source, and always at least one,
// from the run's first matrix on.
inline void splitToRun(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const cv::Mat&> src(c, 0);
    const ObjectRun<cv::Mat> run(c, 1, ObjectRun<cv::Mat>::Access::Write);
    run.require(static_cast<std::size_t>(src.get().channels()));
    cv::split(src.get(), run.first());
}

// The covariance of `nsamples` matrices read from the run.
inline void calcCovarMatrixRun(Call& c) {
    if (!counts(c, 5, 6)) return;
    const ObjectRun<cv::Mat> run(c, 0);
    Arg<int> nsamples(c, 1);
    Arg<cv::Mat&> covar(c, 2);
    Arg<cv::Mat&> mean(c, 3);
    Arg<int> flags(c, 4);
    if (c.count() == 5) {
        run.requireCount(nsamples.get());
        return cv::calcCovarMatrix(run.first(), nsamples.get(), covar.get(), mean.get(), flags.get());
    }
    Arg<int> ctype(c, 5);
    run.requireCount(nsamples.get());
    cv::calcCovarMatrix(run.first(), nsamples.get(), covar.get(), mean.get(), flags.get(), ctype.get());
}

// A convex polygon of `npts` points read from the run.
inline void fillConvexPolyRun(Call& c) {
    if (!counts(c, 4, 6)) return;
    Arg<const cv::_InputOutputArray&> img(c, 0);
    const ObjectRun<cv::Point_<int>> run(c, 1);
    Arg<int> npts(c, 2);
    Arg<const cv::Scalar_<double>&> color(c, 3);
    if (c.count() == 4) {
        run.requireCount(npts.get());
        return cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get());
    }
    Arg<int> lineType(c, 4);
    if (c.count() == 5) {
        run.requireCount(npts.get());
        return cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get(), lineType.get());
    }
    Arg<int> shift(c, 5);
    run.requireCount(npts.get());
    cv::fillConvexPoly(img.get(), run.first(), npts.get(), color.get(), lineType.get(), shift.get());
}

// ---- channel mixing -------------------------------------------------------------------

// The library walks all matrices together and copies each index pair's
// channel between them; a matrix without elements among non-empty ones has no
// storage to read or write, and the library would use its null address. This
// follows the library's own walk over the index pairs, so pairs it refuses
// itself are left to it.
inline void requireMixableChannels(const cv::_InputArray& src, const cv::_InputOutputArray& dst,
                                   const std::vector<int>& fromTo) {
    if (fromTo.empty() || fromTo.size() % 2 != 0) return;
    auto isMat = [](const cv::_InputArray& a) {
        const int k = a.kind();
        return k != cv::_InputArray::STD_ARRAY_MAT && k != cv::_InputArray::STD_VECTOR_MAT &&
               k != cv::_InputArray::STD_VECTOR_VECTOR && k != cv::_InputArray::STD_VECTOR_UMAT;
    };
    auto collect = [&](const cv::_InputArray& a) {
        std::vector<cv::Mat> out;
        if (isMat(a)) {
            out.push_back(a.getMat());
        } else {
            const int n = static_cast<int>(a.total());
            for (int i = 0; i < n; ++i) out.push_back(a.getMat(i));
        }
        return out;
    };
    const std::vector<cv::Mat> srcs = collect(src), dsts = collect(dst);
    if (srcs.empty() || dsts.empty()) return;
    bool anyStorage = false;
    for (const cv::Mat& m : srcs) anyStorage = anyStorage || m.data != nullptr;
    for (const cv::Mat& m : dsts) anyStorage = anyStorage || m.data != nullptr;
    if (!anyStorage) return;  // nothing is walked
    // The matrix of `list` that channel index `ch` falls into, or null.
    auto owner = [](const std::vector<cv::Mat>& list, int ch) -> const cv::Mat* {
        if (ch < 0) return nullptr;
        for (const cv::Mat& m : list) {
            if (ch < m.channels()) return &m;
            ch -= m.channels();
        }
        return nullptr;
    };
    for (std::size_t i = 0; i + 1 < fromTo.size(); i += 2) {
        const cv::Mat* s = owner(srcs, fromTo[i]);
        const cv::Mat* d = owner(dsts, fromTo[i + 1]);
        if ((s != nullptr && s->data == nullptr) || (d != nullptr && d->data == nullptr)) refuse(refusal::kEmptyArray);
    }
}

inline void mixChannels(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_InputOutputArray&> dst(c, 1);
    Arg<const std::vector<int>&> fromTo(c, 2);
    requireMixableChannels(src.get(), dst.get(), fromTo.get());
    cv::mixChannels(src.get(), dst.get(), fromTo.get());
}

// ---- clustering ------------------------------------------------------------------------

// With a value that is not finite no sample is nearest to any centre, and the
// library then indexes its per-cluster tables with an unassigned label.
inline void requireFiniteSamples(const cv::_InputArray& data) {
    const cv::Mat m = data.getMat();
    const int depth = m.depth();
    if (!m.empty() && (depth == CV_32F || depth == CV_64F) && !cv::checkRange(m, true)) refuse(refusal::kInvalidArgument);
}

inline void kmeans(Call& c) {
    if (!counts(c, 6, 7)) return;
    Arg<const cv::_InputArray&> data(c, 0);
    Arg<int> k(c, 1);
    Arg<const cv::_InputOutputArray&> bestLabels(c, 2);
    Arg<cv::TermCriteria> criteria(c, 3);
    Arg<int> attempts(c, 4);
    Arg<int> flags(c, 5);
    if (c.count() == 6) {
        requireFiniteSamples(data.get());
        return ret(c, KX_CALL(cv::kmeans(data.get(), k.get(), bestLabels.get(), criteria.get(), attempts.get(), flags.get())));
    }
    Arg<const cv::_OutputArray&> centers(c, 6);
    requireFiniteSamples(data.get());
    ret(c, KX_CALL(cv::kmeans(data.get(), k.get(), bestLabels.get(), criteria.get(), attempts.get(), flags.get(),
                              centers.get())));
}

// ---- geometric transforms ------------------------------------------------------------------

// The patch's integer origin comes from the centre by a float-to-int
// conversion: a centre that is not finite or lies beyond the int range gives
// an origin from which the library reads outside the image.
inline void getRectSubPix(Call& c) {
    if (!counts(c, 4, 5)) return;
    Arg<const cv::_InputArray&> image(c, 0);
    Arg<cv::Size_<int>> patchSize(c, 1);
    Arg<cv::Point_<float>> center(c, 2);
    Arg<const cv::_OutputArray&> patch(c, 3);
    constexpr float kLimit = 1073741824.0f;  // 2^30: the origin and its sums stay ints
    const cv::Point_<float> p = center.get();
    if (!(std::fabs(p.x) <= kLimit && std::fabs(p.y) <= kLimit)) refuse(refusal::kInvalidArgument);
    if (c.count() == 4) return cv::getRectSubPix(image.get(), patchSize.get(), p, patch.get());
    Arg<int> patchType(c, 4);
    cv::getRectSubPix(image.get(), patchSize.get(), p, patch.get(), patchType.get());
}

// ---- sparse matrices ----------------------------------------------------------------

// The library walks a sparse matrix's header (its hash chains and node pool)
// trusting every field the host may have rewritten through the header's
// members: a header it could not walk within its storage is refused before
// the call, as by the sparse-matrix keys (bindings/core/sparsewalk.hpp).
inline void normSparse(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const cv::SparseMat&> src(c, 0);
    Arg<int> normType(c, 1);
    sparse::checkWalkable(src.get());
    ret(c, KX_CALL(cv::norm(src.get(), normType.get())));
}

// normalize also writes into dst, reusing its header when it already has the
// source's type and extents: dst's node layout must be sound as well.
inline void normalizeSparse(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<const cv::SparseMat&> src(c, 0);
    Arg<cv::SparseMat&> dst(c, 1);
    Arg<double> alpha(c, 2);
    Arg<int> normType(c, 3);
    sparse::checkWalkable(src.get());
    sparse::checkWalkable(dst.get());
    cv::normalize(src.get(), dst.get(), alpha.get(), normType.get());
}

// compareHist walks the first histogram and looks each element up in the
// second's hash chains.
inline void compareHistSparse(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<const cv::SparseMat&> h1(c, 0);
    Arg<const cv::SparseMat&> h2(c, 1);
    Arg<int> method(c, 2);
    sparse::checkWalkable(h1.get());
    sparse::checkWalkable(h2.get());
    ret(c, KX_CALL(cv::compareHist(h1.get(), h2.get(), method.get())));
}

// ---- segmentation ------------------------------------------------------------------------

// A mode outside the four of the library skips both the initialisation of the
// models and the check of the mask, which are then used all the same.
inline void grabCut(Call& c) {
    if (!counts(c, 6, 7)) return;
    Arg<const cv::_InputArray&> img(c, 0);
    Arg<const cv::_InputOutputArray&> mask(c, 1);
    Arg<cv::Rect_<int>> rect(c, 2);
    Arg<const cv::_InputOutputArray&> bgdModel(c, 3);
    Arg<const cv::_InputOutputArray&> fgdModel(c, 4);
    Arg<int> iterCount(c, 5);
    if (c.count() == 6) return cv::grabCut(img.get(), mask.get(), rect.get(), bgdModel.get(), fgdModel.get(), iterCount.get());
    Arg<int> mode(c, 6);
    if (mode.get() < cv::GC_INIT_WITH_RECT || mode.get() > cv::GC_EVAL_FREEZE_MODEL) refuse(refusal::kInvalidArgument);
    cv::grabCut(img.get(), mask.get(), rect.get(), bgdModel.get(), fgdModel.get(), iterCount.get(), mode.get());
}

}  // namespace kx::core
