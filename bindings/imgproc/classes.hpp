// The checks that the image-processing class keys make before the call
// (listed in bindings/imgproc/classes.guards): each refuses the inputs on which
// the image library would crash, and takes the converted arguments (the
// object first) as the passthrough would call the library with them.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include <opencv2/imgproc.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"

namespace bindings::imgproc {

// cv::CLAHE::apply divides the image size by the tile grid: a grid with a
// zero extent is a division by zero inside the library. It also sizes its
// table of per-tile lookup rows with the 32-bit product of the extents: a
// product past INT_MAX wraps, and the tiles then index rows the table lacks.
// (Negative extents are the library's own error.)
inline void requireTileGrid(const cv::CLAHE& clahe, const auto&...) {
    const cv::Size tiles = clahe.getTilesGridSize();
    if (tiles.width == 0 || tiles.height == 0)
        refuse(refusal::kInvalidArgument, "the tile grid %dx%d of CLAHE has no tiles: both its width and height must be at least 1",
               tiles.width, tiles.height);
    const long long count = static_cast<long long>(tiles.width) * tiles.height;
    if (count > INT_MAX)
        refuse(refusal::kInvalidArgument,
               "the tile grid %dx%d of CLAHE has %lld tiles, more than the %d its table of lookup rows can count",
               tiles.width, tiles.height, count, INT_MAX);
}

// cv::CLAHE::apply borders a source whose extents are not multiples of the
// tile grid up to the next multiple, by reflection: at least one row below
// and one column to the right. A source without rows or without columns
// (but not without both, which fits any grid) then loops forever in the
// bordering (see bindings/arrays/arrays.hpp). Element types other than 8- and
// 16-bit single-channel are the library's own error.
inline void requireTileableImage(const cv::CLAHE& clahe, const cv::_InputArray& src, const auto&...) {
    const cv::Size tiles = clahe.getTilesGridSize();
    if (tiles.width <= 0 || tiles.height <= 0) return;  // refused above, or the library's error
    bool refused = false;
    cv::Size s;
    onTheLibrarysPath([&] {
        if ((src.type() == CV_8UC1 || src.type() == CV_16UC1) && src.dims() <= 2) {
            s = src.size();
            if (s.width % tiles.width != 0 || s.height % tiles.height != 0)
                refused = arrays::borderFaults(src.getMat(), 0, tiles.height - s.height % tiles.height, 0,
                                               tiles.width - s.width % tiles.width, cv::BORDER_REFLECT_101);
        }
    });
    if (refused)
        refuse(refusal::kInvalidArgument,
               "src of %d rows and %d columns is bordered by reflection up to the tile grid %dx%d of CLAHE, which never "
               "ends: a source needs both rows and columns, or extents the grid divides",
               s.height, s.width, tiles.width, tiles.height);
}

// Detection with a minimum distance above 1 spreads the found positions over
// a grid of cells of that side, rounded to int: where the side, plus the
// image extent, leaves the int range the grid comes out empty and is indexed
// all the same. NaN and sides up to 1 skip the grid.
inline void checkMinDist(const cv::GeneralizedHough& h, const cv::Size& image) {
    const double d = h.getMinDist();
    const int side = std::max(image.width, image.height);
    if (d > 1 && !(d + side < 2147483647.0))
        refuse(refusal::kInvalidArgument,
               "minDist %.15g of the generalised Hough detector plus the image's side %d is not below 2147483647: its grid "
               "of positions has no cells",
               d, side);
}

// The Guil detector compares point-pair angles with xi by folding their
// difference into [0, 360) one turn per loop: a non-finite xi never folds,
// and a huge one folds for hours on every point pair.
inline constexpr double kGuilXiLimit = 1e6;
inline void checkXi(const cv::GeneralizedHough& h) {
    if (const auto* guil = dynamic_cast<const cv::GeneralizedHoughGuil*>(&h))
        if (const double xi = guil->getXi(); !(std::fabs(xi) <= kGuilXiLimit))
            refuse(refusal::kInvalidArgument,
                   "xi %.15g of the Guil detector lies outside -%.15g to %.15g degrees: folding angles into 0 to 360 degrees with "
                   "it would not end",
                   xi, kGuilXiLimit, kGuilXiLimit);
}

// setTemplate folds angles with xi; detect does too, and spreads its
// positions over the grid of its image (or edge image, the first argument).
inline void requireFoldableXi(const cv::GeneralizedHough& h, const auto&...) { checkXi(h); }
inline void requireDetectable(const cv::GeneralizedHough& h, const cv::_InputArray& image, const auto&...) {
    checkXi(h);
    checkMinDist(h, image.size());
}

// The quad-edge and vertex tables of a subdivision are protected; a member
// pointer formed in a derived class reads their sizes without a cast.
struct Subdiv2DTables : cv::Subdiv2D {
    static std::size_t edgeCount(const cv::Subdiv2D& s) { return (s.*(&Subdiv2DTables::qedges)).size(); }
    static std::size_t vertexCount(const cv::Subdiv2D& s) { return (s.*(&Subdiv2DTables::vtx)).size(); }
};

// Edge navigation indexes the quad-edge table with edge >> 2 unchecked.
inline void requireEdge(const cv::Subdiv2D& s, int edge, const auto&...) {
    const std::size_t quadEdges = Subdiv2DTables::edgeCount(s);
    if (edge >= 0 && static_cast<std::size_t>(edge >> 2) < quadEdges) return;
    if (quadEdges == 0)
        refuse(refusal::kIndexOutOfRange, "edge %d names no edge of the subdivision, which has no edges yet", edge);
    refuse(refusal::kIndexOutOfRange,
           "edge %d names no edge of the subdivision: an edge is 0 or more and below %zu, four for each of its %zu "
           "quad-edges",
           edge, 4 * quadEdges, quadEdges);
}

// edgeOrg and edgeDst copy the vertex an edge names into the result point,
// when they are given one (the point is optional, and may be null).
template <bool Destination>
void requireEdgeEnd(const cv::Subdiv2D& s, int edge) {
    requireEdge(s, edge);
}
template <bool Destination>
void requireEdgeEnd(const cv::Subdiv2D& s, int edge, const cv::Point2f* point) {
    requireEdge(s, edge);
    if (point == nullptr) return;
    const int vertex = Destination ? s.edgeDst(edge) : s.edgeOrg(edge);
    const std::size_t vertices = Subdiv2DTables::vertexCount(s);
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= vertices)
        refuse(refusal::kIndexOutOfRange, "edge %d %s vertex %d, which is not among the subdivision's %zu vertices", edge,
               Destination ? "ends at" : "starts at", vertex, vertices);
}

// In image mode pos() divides the pixel offset by step and elemSize, which
// the host can write (and which an iterator over an empty or clipped-away
// line leaves at 0).
inline void requirePositionDivisors(const cv::LineIterator& it) {
    if (!it.ptmode && (it.step == 0 || it.elemSize == 0))
        refuse(refusal::kDivisionByZero,
               "the line iterator's step %d and elemSize %d: pos() in image mode divides by both, which must not be 0",
               it.step, it.elemSize);
}

}  // namespace bindings::imgproc
