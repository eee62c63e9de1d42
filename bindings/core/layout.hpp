// The checks that the passthroughs of core's free functions over the layout
// of arrays make before the call (listed in bindings/core/layout.guards):
// borders, repetition, channel mixing and merging; and the bodies of the keys
// that take runs of matrices by pointer and count (listed in
// bindings/core/layout.overrides). Each body runs inside kx::runPassThrough,
// tests its own input count, converts its inputs in parameter order and
// checks their values only then, before the library is called.
#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::core {

// ---- borders --------------------------------------------------------------------

// Reflection over an empty range never ends: the library mirrors the
// coordinate until it lies inside, which no coordinate does.
// borderInterpolate(p, len, borderType)
inline void requireReflectableRange(int p, int len, int borderType) {
    if (len == 0 && (borderType == cv::BORDER_REFLECT || borderType == cv::BORDER_REFLECT_101))
        refuse(refusal::kInvalidArgument,
               "len is 0, and reflection (borderType %d) mirrors p %d forever in a range without elements; reflection "
               "needs len of at least 1",
               borderType, p);
}

// Bordering an image without columns (left or right borders) or without
// rows (top or bottom) by reflection reaches the same loop, which never ends;
// replication reads outside such an image or its result; and a result whose
// int size wraps past INT_MAX is written far outside (see
// bindings/arrays/arrays.hpp). copyMakeBorder(src, dst, top, bottom, left,
// right, borderType[, value])
inline void requireBorderableImage(const cv::_InputArray& src, const cv::_OutputArray& dst, int top, int bottom,
                                   int left, int right, int borderType, const auto&...) {
    onTheLibrarysPath([&] {
        if (top < 0 || bottom < 0 || left < 0 || right < 0 || src.dims() > 2 || !arrays::takesMatrix(dst)) return;
        const cv::Mat image = src.getMat();
        if (!arrays::borderFaults(image, top, bottom, left, right, borderType)) return;
        // What faults: the result's size past INT_MAX (which the borders of a
        // view widened into its parent do not change), else the border.
        const long long rows = 0LL + image.rows + top + bottom, cols = 0LL + image.cols + left + right;
        const int kind = borderType & ~cv::BORDER_ISOLATED;
        const char* fault = rows > INT_MAX || cols > INT_MAX
                                ? "make a result past INT_MAX, whose wrapped int size the library writes the image far "
                                  "outside of"
                            : kind == cv::BORDER_REPLICATE
                                ? "replicate a row or column the image or its result does not have, read outside them"
                                : "reflect into an extent without elements, which never ends";
        refuse(refusal::kInvalidArgument,
               "borders top %d, bottom %d, left %d and right %d of borderType %d around src of %d row%s and %d "
               "column%s (a result of %lld row%s and %lld column%s) %s; left or right borders need columns and top or "
               "bottom ones rows, and the result must stay within INT_MAX",
               top, bottom, left, right, borderType, image.rows, plural(image.rows), image.cols, plural(image.cols),
               rows, plural(rows), cols, plural(cols), fault);
    });
}

// repeat(src, ny, nx[, dst]) sizes its result in int, the rows times ny and
// the columns times nx (a negative size is its error), copies each source
// row across the result's first rows in steps of the source's row, up to an
// int count of the result's row bytes, then copies those rows down the rest.
// Where a product wraps, the result can have fewer rows than the source, a
// row that the last step overruns, or a negative byte count to copy down.
// Wrapped sizes the copies stay inside return a smaller result, as the
// library does.
namespace detail {
inline bool repetitionFaults(long long h, long long w, long long esz, long long ny, long long nx) {
    const int rows = arrays::wrapped(h * ny), cols = arrays::wrapped(w * nx);
    if (rows < 0 || cols < 0 || h == 0) return false;
    const long long rowBytes = cols * esz;
    const int across = arrays::wrapped(rowBytes), step = arrays::wrapped(w * esz);
    if (across > 0) {
        if (step <= 0 || rows < h) return true;
        if ((across + step - 1LL) / step * step > rowBytes) return true;  // the last step runs past the row
    }
    return rows > h && across < 0;
}
}  // namespace detail
inline void requireRepeatableSize(const cv::_InputArray& src, int ny, int nx, const auto&...) {
    if (src.dims() > 2 || ny <= 0 || nx <= 0) return;  // the library's errors
    const cv::Size size = src.size();
    const int esz = CV_ELEM_SIZE(src.type());
    if (detail::repetitionFaults(size.height, size.width, esz, ny, nx))
        refuse(refusal::kInvalidArgument,
               "ny %d and nx %d repeat src of %d row%s and %d column%s of %d-byte elements into %lld rows and %lld "
               "columns, whose int sizes and row bytes wrap so that the library's copies run outside the result; the "
               "repetition must stay within INT_MAX",
               ny, nx, size.height, plural(size.height), size.width, plural(size.width), esz, 1LL * size.height * ny,
               1LL * size.width * nx);
}

// ---- channel mixing of half floats -----------------------------------------------------

// The library's channel mixer copies through a table of copy functions by the
// depth of the first destination, and the half-float entry (depth 7) is
// empty: once the index pairs pass its checks and the walk over the matrices
// has elements, it calls through a null address. mixChannels,
// extractChannel, insertChannel and merge of matrices that are not all of
// one channel reach it (split and merge of one-channel planes have their own
// tables, which hold half floats). The library's OpenCL paths are not
// modelled: the build runs without an OpenCL device.
namespace detail {
// Refuses a call that `copies` (what it copies, as the call names it) half
// floats through the mixer.
[[noreturn]] inline void refuseHalfFloatMixing(const char* copies) {
    refuse(refusal::kInvalidArgument,
           "%s half floats (CV_16F) through the library's channel mixer, which has no copy for them and calls "
           "through address 0; half floats are mixed only as one-channel planes (split, merge), or once converted",
           copies);
}

// mixChannels(src, nsrcs, dst, ndsts, fromTo, npairs) up to its copy: the
// index pairs checked as the library checks them (an error there is its
// own), then whether the walk over the matrices with data has elements.
inline bool mixesHalfFloats(const cv::Mat* src, std::size_t nsrcs, const cv::Mat* dst, std::size_t ndsts,
                            const int* fromTo, std::size_t npairs) {
    if (npairs == 0 || nsrcs == 0 || ndsts == 0 || dst[0].depth() != CV_16F) return false;
    for (std::size_t i = 0; i < npairs; ++i) {
        int i0 = fromTo[i * 2], i1 = fromTo[i * 2 + 1];
        std::size_t j = 0;
        if (i0 >= 0) {
            for (; j < nsrcs; i0 -= src[j].channels(), j++)
                if (i0 < src[j].channels()) break;
            if (j >= nsrcs || src[j].depth() != CV_16F) return false;
        }
        for (j = 0; j < ndsts; i1 -= dst[j].channels(), j++)
            if (i1 < dst[j].channels()) break;
        if (i1 < 0 || j >= ndsts || dst[j].depth() != CV_16F) return false;
    }
    std::vector<const cv::Mat*> arrays;
    for (std::size_t i = 0; i < nsrcs; ++i) arrays.push_back(&src[i]);
    for (std::size_t i = 0; i < ndsts; ++i) arrays.push_back(&dst[i]);
    std::vector<uchar*> ptrs(arrays.size() + 1);
    const cv::NAryMatIterator it(arrays.data(), ptrs.data(), static_cast<int>(arrays.size()));
    return it.nplanes > 0 && it.size > 0;
}

// The matrices of a mixer's argument as the library takes them: one matrix,
// or each matrix of a vector or array of them.
inline std::vector<cv::Mat> mixedMatrices(const cv::_InputArray& a) {
    const int k = a.kind();
    std::vector<cv::Mat> out;
    if (k != cv::_InputArray::STD_ARRAY_MAT && k != cv::_InputArray::STD_VECTOR_MAT &&
        k != cv::_InputArray::STD_VECTOR_VECTOR && k != cv::_InputArray::STD_VECTOR_UMAT) {
        out.push_back(a.getMat());
    } else {
        const int n = static_cast<int>(a.total());
        for (int i = 0; i < n; ++i) out.push_back(a.getMat(i));
    }
    return out;
}

// Whether the library reads a result of `dims` and `sizes` without elements,
// made by dst.create, back as a matrix of no dimensions: a device matrix
// allocates no buffer for it and reads back as the empty matrix, whose element
// size (its last dimension's step) is 0. A matrix output keeps its
// dimensions. Outputs whose create fails stay the library's error.
inline bool readsBackWithoutDimensions(const cv::_OutputArray& dst, int dims, const int* sizes, int type) {
    return dst.kind() == cv::_InputArray::UMAT && arrays::createsMatrix(dst, dims, sizes, type);
}

// merge(mv, n, dst) up to its copy: the planes checked as the library checks
// them, and the result made as it makes it. A lone plane is copied. Planes
// not all of one channel go to the channel mixer, which has no half-float
// copy. Planes all of one channel go to the merge table, sized by the
// result's element size: planes without elements into a device matrix, which
// reads such a result back without dimensions, divide by 0 (an illegal
// instruction in the library's build).
inline void checkMerge(const cv::Mat* mv, std::size_t n, const cv::_OutputArray& dst) {
    if (mv == nullptr || n < 2) return;
    const int depth = mv[0].depth();
    bool allOne = true;
    int cn = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (mv[i].size != mv[0].size || mv[i].depth() != depth) return;
        allOne = allOne && mv[i].channels() == 1;
        cn += mv[i].channels();
    }
    if (cn > CV_CN_MAX) return;
    const int type = CV_MAKETYPE(depth, cn);
    if (allOne) {
        if (mv[0].total() == 0 && readsBackWithoutDimensions(dst, mv[0].dims, mv[0].size.p, type))
            refuse(refusal::kInvalidArgument,
                   "mv's %zu one-channel planes have no elements, and dst, a device matrix, reads the merged result "
                   "back without dimensions, whose element size of 0 the library divides by; planes without elements "
                   "merge only into a matrix",
                   n);
        return;
    }
    if (depth != CV_16F || !arrays::createsMatrix(dst, mv[0].dims, mv[0].size.p, type)) return;
    if (mv[0].total() > 0) refuseHalfFloatMixing("merging mv's planes, not all of one channel, copies");
}
}  // namespace detail

// mixChannels(src, dst, fromTo)
inline void requireHalfFloatMixer(const cv::_InputArray& src, const cv::_InputOutputArray& dst,
                                  const std::vector<int>& fromTo) {
    onTheLibrarysPath([&] {
        if (fromTo.empty() || fromTo.size() % 2 != 0) return;
        const std::vector<cv::Mat> srcs = detail::mixedMatrices(src), dsts = detail::mixedMatrices(dst);
        if (detail::mixesHalfFloats(srcs.data(), srcs.size(), dsts.data(), dsts.size(), fromTo.data(),
                                    fromTo.size() / 2))
            detail::refuseHalfFloatMixing("every pair of fromTo copies");
    });
}
// extractChannel(src, dst, coi): channel coi into a new one-channel result
// of the source's size and depth.
inline void requireHalfFloatExtraction(const cv::_InputArray& src, const cv::_OutputArray& dst, int coi) {
    onTheLibrarysPath([&] {
        const int type = src.type();
        if (CV_MAT_DEPTH(type) != CV_16F || coi < 0 || coi >= CV_MAT_CN(type)) return;
        const cv::Mat m = src.getMat();
        if (arrays::createsMatrix(dst, m.dims, m.size.p, CV_16F) && m.total() > 0)
            detail::refuseHalfFloatMixing("extracting channel coi of src copies");
    });
}
// insertChannel(src, dst, coi): a one-channel source into channel coi.
inline void requireHalfFloatInsertion(const cv::_InputArray& src, const cv::_InputOutputArray& dst, int coi) {
    onTheLibrarysPath([&] {
        const int stype = src.type(), dtype = dst.type();
        if (!src.sameSize(dst) || CV_MAT_DEPTH(stype) != CV_MAT_DEPTH(dtype)) return;
        if (coi < 0 || coi >= CV_MAT_CN(dtype) || CV_MAT_CN(stype) != 1) return;
        const cv::Mat s = src.getMat(), d = dst.getMat();
        const int pair[] = {0, coi};
        if (detail::mixesHalfFloats(&s, 1, &d, 1, pair, 1))
            detail::refuseHalfFloatMixing("inserting src into channel coi of dst copies");
    });
}
// merge(mv, dst) of the matrices of a vector (a matrix gives its rows).
inline void requireMergeablePlanes(const cv::_InputArray& mv, const cv::_OutputArray& dst) {
    onTheLibrarysPath([&] {
        std::vector<cv::Mat> planes;
        mv.getMatVector(planes);
        detail::checkMerge(planes.data(), planes.size(), dst);
    });
}

// ---- channel mixing -------------------------------------------------------------------

// The library walks all matrices together and copies each index pair's
// channel between them; a matrix without elements among non-empty ones has no
// storage to read or write, and the library would use its null address. This
// follows the library's own walk over the index pairs, so pairs it refuses
// itself are left to it.
// mixChannels(src, dst, fromTo)
inline void requireMixableChannels(const cv::_InputArray& src, const cv::_InputOutputArray& dst,
                                   const std::vector<int>& fromTo) {
    if (fromTo.empty() || fromTo.size() % 2 != 0) return;
    const std::vector<cv::Mat> srcs = detail::mixedMatrices(src), dsts = detail::mixedMatrices(dst);
    if (srcs.empty() || dsts.empty()) return;
    bool anyStorage = false;
    for (const cv::Mat& m : srcs) anyStorage = anyStorage || m.data != nullptr;
    for (const cv::Mat& m : dsts) anyStorage = anyStorage || m.data != nullptr;
    if (!anyStorage) return;  // nothing is walked
    // The index in `list` of the matrix that channel index `ch` falls into, or -1.
    auto owner = [](const std::vector<cv::Mat>& list, int ch) -> int {
        if (ch < 0) return -1;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (ch < list[k].channels()) return static_cast<int>(k);
            ch -= list[k].channels();
        }
        return -1;
    };
    for (std::size_t i = 0; i + 1 < fromTo.size(); i += 2) {
        const int s = owner(srcs, fromTo[i]), d = owner(dsts, fromTo[i + 1]);
        const bool fromEmpty = s >= 0 && srcs[static_cast<std::size_t>(s)].data == nullptr;
        if (fromEmpty || (d >= 0 && dsts[static_cast<std::size_t>(d)].data == nullptr))
            refuse(refusal::kEmptyArray,
                   "fromTo's pair %zu (%d to %d) names a channel of %s matrix %d, which has no elements while others "
                   "have, and the library copies through its address 0; every matrix a pair names needs elements",
                   i / 2, fromTo[i], fromTo[i + 1], fromEmpty ? "src" : "dst", fromEmpty ? s : d);
    }
}

// ---- runs of objects --------------------------------------------------------------

// The library reads (split writes) as many objects as the count, or the
// source's channels, from the run's first object on, with no bound of its
// own: a count beyond the run, a negative count and a null run are refused
// before the call (see kx/FreeRuns.hpp).

// merge, hconcat and vconcat over a run of `count` matrices: F is the
// library's overload that takes the run. A merge the library would fault in
// is refused as the other merge is (see the channel mixing of half floats).
template <void (*F)(const cv::Mat*, size_t, const cv::_OutputArray&)>
void matrixRunToArray(Call& c) {
    if (!counts(c, 3, 3)) return;
    const ObjectRun<cv::Mat> run(c, 0);
    Arg<unsigned long> count(c, 1);
    Arg<const cv::_OutputArray&> dst(c, 2);
    run.require(count.get());
    // Compared at run time: not every compiler takes two functions' addresses as a constant expression.
    if (F == static_cast<void (*)(const cv::Mat*, size_t, const cv::_OutputArray&)>(&cv::merge))
        onTheLibrarysPath([&] { detail::checkMerge(run.first(), count.get(), dst.get()); });
    F(run.first(), count.get(), dst.get());
}

// split writes one matrix per channel of the source, and always at least one,
// from the run's first matrix on.
inline void splitToRun(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const cv::Mat&> src(c, 0);
    const ObjectRun<cv::Mat> run(c, 1, ObjectRun<cv::Mat>::Access::Write);
    run.require(static_cast<std::size_t>(src.get().channels()));
    cv::split(src.get(), run.first());
}

}  // namespace bindings::core
