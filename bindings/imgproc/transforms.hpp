// The checks that the passthroughs of imgproc's geometric transforms make
// before the call (listed in bindings/imgproc/transforms.guards): sub-pixel
// patches and corners, remapping and map conversion.
//
// A check that follows the library's own path, making its calls, runs inside
// onTheLibrarysPath, which leaves an error of those calls to the
// call itself; the check refuses with its reason where it finds the fault.
#pragma once

#include <algorithm>
#include <climits>
#include <tuple>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::imgproc {

// ---- geometric transforms ------------------------------------------------------------------

// getRectSubPix(image, patchSize, center, patch[, patchType]) reads the
// patch's pixels from an origin it takes by cvFloor of the centre, moved by
// half the patch; where the patch does not lie inside the image it clips the
// rows and columns it reads in int arithmetic (adjustRect). A centre that is
// not finite or lies beyond the int range gives the origin INT_MIN (or
// INT_MAX: the floor of a value below the range steps down from INT_MIN and
// wraps), and the clipping then wraps and reads far outside the image; an
// image without pixels is read for every row of a patch that has rows. How
// far a centre may lie depends on the path: the x origin's bytes wrap for
// float images first. The model follows the library's int arithmetic, as it
// wraps in its x86 build, and checks the bytes it reads against the storage
// the image lies in (its parent's, for a submatrix). Element types and
// channel counts it has no function for, and patches of negative size, the
// library refuses itself.
namespace detail {
using arrays::wrapped;
// cvFloor of a float as the library computes it: the conversion to int gives
// INT_MIN for a value that is not finite or lies beyond the int range, and
// the step down for a value below it wraps.
inline int libraryFloor(float v) {
    const int i = v >= -2147483648.0f && v < 2147483648.0f ? static_cast<int>(v) : INT_MIN;
    return static_cast<float>(i) > v ? wrapped(i - 1LL) : i;
}
// The bytes a matrix's elements lie in, from its first element on: the
// whole allocation it shares (none for a matrix without data).
struct Extent {
    long long begin = 0, end = 0;
    explicit Extent(const cv::Mat& m) {
        if (m.data != nullptr) begin = m.datastart - m.data, end = m.datalimit - m.data;
    }
    bool holds(long long from, long long to) const { return from >= to || (from >= begin && to <= end); }
};
// Whether the patch of `win` pixels at `center`, of depth `ddepth`, reads
// bytes of the image outside its storage.
inline bool patchReadsOutside(const cv::Mat& image, cv::Size win, cv::Point2f center, int ddepth) {
    const int depth = image.depth(), cn = image.channels();
    if ((cn != 1 && cn != 3) || win.width < 0 || win.height < 0) return false;
    if (!(depth == CV_8U && (ddepth == CV_8U || ddepth == CV_32F)) && !(depth == CV_32F && ddepth == CV_32F)) return false;
    if (win.height == 0) return false;  // no rows read
    const Extent storage(image);
    const cv::Size size = image.size();
    const long long step = static_cast<long long>(image.step[0]), esz = static_cast<long long>(image.elemSize1());
    const int ix = libraryFloor(center.x - (win.width - 1) * 0.5f), iy = libraryFloor(center.y - (win.height - 1) * 0.5f);
    // One channel of bytes into floats: the patch and one row and column
    // more, read directly where the library's (wrapping) bounds admit it.
    if (depth == CV_8U && ddepth == CV_32F && cn == 1 && 0 <= ix && wrapped(0LL + ix + win.width) < size.width &&
        0 <= iy && wrapped(0LL + iy + win.height) < size.height && win.width > 0) {
        const long long origin = iy * step + ix;
        return !storage.holds(origin, origin + win.height * step + win.width + 1);
    }
    if (0 <= ix && ix < size.width - win.width && 0 <= iy && iy < size.height - win.height) return false;  // inside
    // adjustRect: the first row's start (in bytes from the image's first
    // element) and the columns and rows it reads directly.
    const int pix = static_cast<int>(esz) * cn;
    long long origin = 0;
    int left = 0, right = win.width, top = 0, bottom = win.height;
    if (ix >= 0) origin += wrapped(1LL * ix * pix);
    else left = std::min(wrapped(-1LL * ix), win.width);
    if (ix >= size.width - win.width) {
        right = wrapped(0LL + size.width - ix - 1);
        if (right < 0) origin += wrapped(1LL * right * pix), right = 0;
        if (right > win.width) return false;  // its assertion
    }
    if (iy >= 0) origin += iy * step;
    else top = wrapped(-1LL * iy);
    if (iy >= size.height - win.height) {
        bottom = wrapped(0LL + size.height - iy - 1);
        if (bottom < 0) origin += bottom * step, bottom = 0;
    }
    origin -= wrapped(1LL * left * pix);
    // Each row of the patch reads the elements at the clipped columns (the
    // edge values) and those between, in two rows of the image.
    const int first = wrapped(1LL * left * cn), last = wrapped(1LL * right * cn);
    const auto readsRow = [&](long long row) {
        const auto holds = [&](long long from, long long count) {
            return storage.holds(row + from * esz, row + (from + count) * esz);
        };
        for (int c = 0; c < cn; ++c)
            if (!holds(wrapped(0LL + first + c), 1) || !holds(wrapped(0LL + last + c), 1)) return false;
        return first >= last || holds(first, 0LL + last + cn - first);
    };
    // Row i of the patch reads the image row it stands on and the next one
    // where top <= i < bottom, and then stands on that next one; elsewhere it
    // reads its own row twice. The rows read are those from the first to one
    // past it for each such i: since each read lies at a fixed offset from
    // its row, all of them lie within the storage when the first and the last
    // row's do (a closed form: a patch may have up to INT_MAX rows).
    const long long advances = std::max(0LL, std::min<long long>(bottom, win.height) - std::max(top, 0));
    return !readsRow(origin) || !readsRow(origin + advances * step);
}
// The library makes the patch before it reads the image: a patch it cannot
// allocate (one the output does not already hold) is its own error first.
inline bool makesPatch(const cv::_OutputArray& patch, cv::Size size, int type) {
    if (patch.kind() == cv::_InputArray::MAT && patch.size() == size && patch.type() == type) return true;
    return onTheLibrarysPath([&] { const cv::Mat made(size, type); });
}
}  // namespace detail
inline void requireSubPixelPatch(const cv::_InputArray& image, const cv::Size& patchSize, const cv::Point2f& center,
                                 const cv::_OutputArray& patch, const auto&... rest) {
    int patchType = -1;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) patchType = std::get<0>(std::forward_as_tuple(rest...));
    onTheLibrarysPath([&] {
        const cv::Mat m = image.getMat();
        const int ddepth = patchType < 0 ? m.depth() : CV_MAT_DEPTH(patchType);
        if (arrays::takesMatrix(patch) && detail::patchReadsOutside(m, patchSize, center, ddepth) &&
            detail::makesPatch(patch, patchSize, CV_MAKETYPE(ddepth, m.channels())))
            refuse(refusal::kInvalidArgument,
                   "the %dx%d patch at center (%g, %g) is read outside the %dx%d image's storage: getRectSubPix's "
                   "clipping wraps in int for a centre that is not finite or lies near or beyond the int range, and "
                   "an image without pixels has none to read",
                   patchSize.width, patchSize.height, static_cast<double>(center.x), static_cast<double>(center.y),
                   m.cols, m.rows);
    });
}
// cornerSubPix(image, corners, winSize, zeroZone, criteria) reads a float
// patch two pixels wider than its window around each corner, from the
// corner as given: the first patch of a corner is the one getRectSubPix
// would read. It moves on only to points inside the image (a step that
// leaves it, or is not finite, ends the corner). Corners, windows and
// images the library refuses stay its own errors.
inline void requireSubPixelCorners(const cv::_InputArray& image, const cv::_InputOutputArray& corners,
                                   const cv::Size& win, const auto&...) {
    onTheLibrarysPath([&] {
        const cv::Mat src = image.getMat(), points = corners.getMat();
        const int count = points.checkVector(2, CV_32F);
        if (count <= 0 || win.width <= 0 || win.height <= 0 || src.channels() != 1) return;
        if (src.cols < arrays::wrapped(2LL * win.width + 5) || src.rows < arrays::wrapped(2LL * win.height + 5)) return;
        const cv::Size patch(arrays::wrapped(2LL * win.width + 3), arrays::wrapped(2LL * win.height + 3));
        if (patch.width < 2 || patch.height < 2) return;  // its window, which it cannot make
        const cv::Point2f* p = points.ptr<cv::Point2f>();
        const cv::Point2f* outside =
            std::find_if(p, p + count, [&](const cv::Point2f& c) { return detail::patchReadsOutside(src, patch, c, CV_32F); });
        if (outside != p + count)
            refuse(refusal::kInvalidArgument,
                   "corner %td of corners, (%g, %g), has its %dx%d patch read outside the %dx%d image's storage: "
                   "cornerSubPix's clipping wraps in int for a corner that is not finite or lies near or beyond the "
                   "int range",
                   outside - p, static_cast<double>(outside->x), static_cast<double>(outside->y), patch.width,
                   patch.height, src.cols, src.rows);
    });
}

// remap(src, dst, map1, map2, interpolation[, borderMode[, borderValue]])
// follows its invoker's reads. A second map without elements passes the
// size check (an empty map means none), but one whose type makes it a plane
// of y coordinates or of interpolation weights is then read row by row as if
// it had the first map's extents, through its null address: y coordinates
// (both maps 32FC1) with any interpolation; weights (a 16SC2 first map, a
// 16UC1 or 16SC1 second one) with any but nearest-neighbour interpolation,
// which takes the points alone; and points in the second map (16SC2, then
// empty) beside weights in the first with nearest-neighbour interpolation
// only (the others take a region of the empty map first, which the library
// refuses). Points alone (16SC2, no weights) with any but nearest-neighbour
// interpolation are read as float pairs, twice their bytes, so the last
// rows are read past the map's end. A source without pixels puts every point outside it, and
// nearest-neighbour, cubic and Lanczos interpolation border each one:
// replication reads index -1 of the empty source, reflection never ends
// (bilinear interpolation refuses such a source itself). Interpolations,
// maps and element types the library has no function for it refuses.
inline void requireReadableRemap(const cv::_InputArray& src, const cv::_OutputArray& dst, const cv::_InputArray& map1,
                                 const cv::_InputArray& map2, int interpolation, const auto&... rest) {
    int borderMode = cv::BORDER_CONSTANT;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) borderMode = std::get<0>(std::forward_as_tuple(rest...));
    onTheLibrarysPath([&] {
        if (map1.empty() || !(map2.empty() || map2.size() == map1.size())) return;
        const cv::Mat image = src.getMat(), m1 = map1.getMat(), m2 = map2.getMat();
        if (!arrays::takesMatrix(dst)) return;
        const cv::Size out = m1.size();
        if (!(out.width < SHRT_MAX && out.height < SHRT_MAX && image.cols < SHRT_MAX && image.rows < SHRT_MAX))
            return;
        const int depth = image.depth();
        if (interpolation == cv::INTER_AREA) interpolation = cv::INTER_LINEAR;
        const bool nearest = interpolation == cv::INTER_NEAREST;
        const bool interpolated = depth == CV_8U || depth == CV_16U || depth == CV_16S || depth == CV_32F || depth == CV_64F;
        if (nearest ? depth == CV_16F : !interpolated) return;
        if (interpolation == cv::INTER_CUBIC || interpolation == cv::INTER_LANCZOS4) {
            if (src.channels() > 4) return;
        } else if (!nearest && interpolation != cv::INTER_LINEAR) {
            return;
        }
        const auto isWeights = [](const cv::Mat& m) { return m.type() == CV_16UC1 || m.type() == CV_16SC1; };
        const cv::Mat *points = &m1, *second = &m2;
        bool planar = false;
        if ((m1.type() == CV_16SC2 && (isWeights(m2) || m2.empty())) || (m2.type() == CV_16SC2 && (isWeights(m1) || m1.empty()))) {
            if (m1.type() != CV_16SC2) std::swap(points, second);
        } else if (((m1.type() == CV_32FC2 || m1.type() == CV_16SC2) && m2.empty()) ||
                   (m1.type() == CV_32FC1 && m2.type() == CV_32FC1)) {
            planar = m1.channels() == 1;
        } else {
            return;  // the library's assertion
        }
        const bool bordersEverything = image.size().empty() && interpolation != cv::INTER_LINEAR &&
                                       (borderMode == cv::BORDER_REPLICATE || borderMode == cv::BORDER_REFLECT ||
                                        borderMode == cv::BORDER_REFLECT_101);
        bool readsEmptyMap;
        if (nearest) {
            if (points->type() == CV_16SC2 && second->empty()) readsEmptyMap = false;  // the points alone
            else if (points->depth() != CV_32F) readsEmptyMap = points->empty() || second->empty();
            else readsEmptyMap = planar && second->empty();
        } else if (points->type() == CV_16SC2 && isWeights(*second)) {
            readsEmptyMap = !points->empty() && second->empty();
        } else if (points->type() == CV_16SC2) {
            refuse(refusal::kInvalidArgument,
                   "map1 holds 16-bit point pairs without interpolation weights, which remap with interpolation %d "
                   "reads as float pairs, twice their bytes, past the map's end: give the weights in map2, or "
                   "INTER_NEAREST",
                   interpolation);
        } else {
            readsEmptyMap = planar && second->empty();
        }
        if (readsEmptyMap)  // the empty map is the second: the first has elements
            refuse(refusal::kInvalidArgument,
                   "map2 has no elements, but its type makes it the %s beside map1, which remap reads over map1's "
                   "%dx%d extent through a null address",
                   m2.type() == CV_32FC1 ? "y coordinates" : isWeights(m2) ? "interpolation weights" : "point pairs",
                   out.width, out.height);
        if (bordersEverything)
            refuse(refusal::kInvalidArgument,
                   "src has no pixels (%dx%d): every point of the maps lies outside it, and interpolation %d with "
                   "borderMode %d borders each one, replication reading before it and reflection never ending",
                   image.cols, image.rows, interpolation, borderMode);
    });
}

// convertMaps(map1, map2, dstmap1, dstmap2, dstmap1type[, nninterpolate])
// accepts two float planes, or points beside interpolation weights (in
// either order: the points are then taken first), without comparing their
// sizes, and converts element by element over the first map's extent: a
// second plane with fewer elements, and points given second with fewer than
// the first map, are read outside their storage (an empty one of the type
// through its null address). An empty 16SC2 map beside a 32FC2 one passes
// as no second map and is then taken as the points. Weights are read only
// where their row has an address (the library skips a null one). Points
// converted to one float plane with nearest-neighbour interpolation leave
// the second result unmade, which the conversion then writes through its
// null address. Conversions without the loops (copies, merges, splits) and
// combinations the library refuses stay its own.
namespace detail {
inline void requireMapsToConvert(const cv::_InputArray& map1, const cv::_InputArray& map2, const cv::_OutputArray& dstmap1,
                                 const cv::_OutputArray& dstmap2, int dstType, bool nearest) {
    const cv::Mat a = map1.getMat(), b = map2.getMat();
    const cv::Size size = a.size();
    const cv::Mat *m1 = &a, *m2 = &b;
    const char *name1 = "map1", *name2 = "map2";
    int t1 = a.type(), t2 = b.type();
    const auto isWeights = [](int t) { return t == CV_16UC1 || t == CV_16SC1; };
    if (!((t1 == CV_16SC2 && (nearest || isWeights(t2))) || (t2 == CV_16SC2 && (nearest || isWeights(t1))) ||
          (t1 == CV_32FC1 && t2 == CV_32FC1) || (t1 == CV_32FC2 && b.empty())))
        return;  // its assertion
    if (t2 == CV_16SC2) std::swap(m1, m2), std::swap(t1, t2), std::swap(name1, name2);
    if (dstType <= 0) dstType = t1 == CV_16SC2 ? CV_32FC2 : CV_16SC2;
    if (dstType != CV_16SC2 && dstType != CV_32FC1 && dstType != CV_32FC2) return;
    const bool second = !nearest && dstType != CV_32FC2;
    const int secondType = dstType == CV_16SC2 ? CV_16UC1 : CV_32FC1;
    if (!arrays::takesMatrix(dstmap1) || (second && !arrays::takesMatrix(dstmap2))) return;
    if (t1 == dstType || (nearest && ((t1 == CV_16SC2 && dstType == CV_32FC2) || (t1 == CV_32FC2 && dstType == CV_16SC2))))
        return;  // converted or copied whole
    const bool planes = t1 == CV_32FC1 && dstType == CV_16SC2, points = t1 == CV_16SC2 && dstType != CV_16SC2;
    if ((!planes && !points) || size.width <= 0 || size.height <= 0) return;  // merged, split, or nothing to convert
    if (points && dstType == CV_32FC1 && !second)
        refuse(refusal::kInvalidArgument,
               "dstmap1type CV_32FC1 with nninterpolation converts the point pairs of %s into one float plane and "
               "leaves dstmap2 unmade, which convertMaps then writes through a null address: give CV_32FC2, or "
               "nninterpolation false",
               name1);
    // The library runs over one row where the maps and results are continuous
    // (a result is made anew unless it already has the size and type).
    const auto continuous = [&](const cv::_OutputArray& d, int type) {
        const cv::Mat m = d.getMat();
        return !(m.dims <= 2 && m.size() == size && m.type() == type) || m.isContinuous();
    };
    const bool flat = m1->isContinuous() && (m2->empty() || m2->isContinuous()) && continuous(dstmap1, dstType) &&
                      (!second || continuous(dstmap2, secondType));
    const int rows = flat ? 1 : size.height;
    const long long width = flat ? 1LL * size.width * size.height : size.width;
    // Whether rows of `width` elements of `esz` bytes, read from each row's
    // address, leave the map's storage.
    const auto readsOutside = [&](const cv::Mat& m, long long esz, bool skipsNull) {
        const Extent storage(m);
        for (int y = 0; y < rows; ++y) {
            const long long offset = static_cast<long long>(m.step[0]) * y;
            if (skipsNull && m.data == nullptr && offset == 0) continue;
            if (!storage.holds(offset, offset + width * esz)) return true;
        }
        return false;
    };
    const auto requireHeld = [&](const cv::Mat& m, long long esz, bool skipsNull, const char* name, const char* what) {
        if (readsOutside(m, esz, skipsNull))
            refuse(refusal::kInvalidArgument,
                   "%s, the %s, holds fewer elements (%dx%d) than map1's %dx%d extent, over which convertMaps reads it",
                   name, what, m.cols, m.rows, size.width, size.height);
    };
    if (planes) return requireHeld(*m2, sizeof(float), false, name2, "y coordinates");
    requireHeld(*m1, 2 * sizeof(short), false, name1, "point pairs");
    requireHeld(*m2, sizeof(short), true, name2, "interpolation weights");
}
}  // namespace detail
inline void requireConvertibleMaps(const cv::_InputArray& map1, const cv::_InputArray& map2, const cv::_OutputArray& dstmap1,
                                   const cv::_OutputArray& dstmap2, int dstType, const auto&... rest) {
    bool nearest = false;  // the declaration's, where omitted
    if constexpr (sizeof...(rest) > 0) nearest = std::get<0>(std::forward_as_tuple(rest...));
    onTheLibrarysPath([&] {
        detail::requireMapsToConvert(map1, map2, dstmap1, dstmap2, dstType, nearest);
    });
}

}  // namespace bindings::imgproc
