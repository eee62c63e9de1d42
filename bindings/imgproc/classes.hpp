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
    if (tiles.width == 0 || tiles.height == 0) refuse(refusal::kInvalidArgument);
    if (static_cast<long long>(tiles.width) * tiles.height > INT_MAX) refuse(refusal::kInvalidArgument);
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
    try {
        if ((src.type() == CV_8UC1 || src.type() == CV_16UC1) && src.dims() <= 2) {
            const cv::Size s = src.size();
            if (s.width % tiles.width != 0 || s.height % tiles.height != 0)
                refused = arrays::borderFaults(src.getMat(), 0, tiles.height - s.height % tiles.height, 0,
                                                      tiles.width - s.width % tiles.width, cv::BORDER_REFLECT_101);
        }
    } catch (const cv::Exception&) {
    }
    if (refused) refuse(refusal::kInvalidArgument);
}

// Detection with a minimum distance above 1 spreads the found positions over
// a grid of cells of that side, rounded to int: where the side, plus the
// image extent, leaves the int range the grid comes out empty and is indexed
// all the same. NaN and sides up to 1 skip the grid.
inline void checkMinDist(const cv::GeneralizedHough& h, const cv::Size& image) {
    const double d = h.getMinDist();
    if (d > 1 && !(d + std::max(image.width, image.height) < 2147483647.0)) refuse(refusal::kInvalidArgument);
}

// The Guil detector compares point-pair angles with xi by folding their
// difference into [0, 360) one turn per loop: a non-finite xi never folds,
// and a huge one folds for hours on every point pair.
inline constexpr double kGuilXiLimit = 1e6;
inline void checkXi(const cv::GeneralizedHough& h) {
    if (const auto* guil = dynamic_cast<const cv::GeneralizedHoughGuil*>(&h))
        if (!(std::fabs(guil->getXi()) <= kGuilXiLimit)) refuse(refusal::kInvalidArgument);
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
    if (edge < 0 || static_cast<std::size_t>(edge >> 2) >= Subdiv2DTables::edgeCount(s))
        refuse(refusal::kIndexOutOfRange);
}

// edgeOrg and edgeDst copy the vertex an edge names into the result point,
// when they are given one (the point is optional, and may be null).
inline void checkVertex(const cv::Subdiv2D& s, int vertex) {
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= Subdiv2DTables::vertexCount(s))
        refuse(refusal::kIndexOutOfRange);
}
template <bool Destination>
void requireEdgeEnd(const cv::Subdiv2D& s, int edge) {
    requireEdge(s, edge);
}
template <bool Destination>
void requireEdgeEnd(const cv::Subdiv2D& s, int edge, const cv::Point2f* point) {
    requireEdge(s, edge);
    if (point != nullptr) checkVertex(s, Destination ? s.edgeDst(edge) : s.edgeOrg(edge));
}

// In image mode pos() divides the pixel offset by step and elemSize, which
// the host can write (and which an iterator over an empty or clipped-away
// line leaves at 0).
inline void requirePositionDivisors(const cv::LineIterator& it) {
    if (!it.ptmode && (it.step == 0 || it.elemSize == 0)) refuse(refusal::kDivisionByZero);
}

}  // namespace bindings::imgproc
