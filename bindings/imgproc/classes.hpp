// Passthrough bodies of the image-processing class keys that the uniform
// binding rules do not cover (listed in bindings/imgproc/classes.overrides).
// Each runs inside kx::runPassThrough, tests its own input count and refuses,
// before the call, the inputs on which the image library would crash.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include <opencv2/imgproc.hpp>

#include "kx/Binding.hpp"

namespace kx::classes {

// ---- guards -------------------------------------------------------------------------

// cv::CLAHE::apply divides the image size by the tile grid: a grid with a
// zero extent is a division by zero inside the library. It also sizes its
// table of per-tile lookup rows with the 32-bit product of the extents: a
// product past INT_MAX wraps, and the tiles then index rows the table lacks.
// (Negative extents are the library's own error.)
inline void checkTileGrid(const cv::Size& tiles) {
    if (tiles.width == 0 || tiles.height == 0) refuse(refusal::kInvalidArgument);
    if (static_cast<long long>(tiles.width) * tiles.height > INT_MAX) refuse(refusal::kInvalidArgument);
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

// The quad-edge and vertex tables of a subdivision are protected; a member
// pointer formed in a derived class reads their sizes without a cast.
struct Subdiv2DTables : cv::Subdiv2D {
    static std::size_t edgeCount(const cv::Subdiv2D& s) { return (s.*(&Subdiv2DTables::qedges)).size(); }
    static std::size_t vertexCount(const cv::Subdiv2D& s) { return (s.*(&Subdiv2DTables::vtx)).size(); }
};

// Edge navigation indexes the quad-edge table with edge >> 2 unchecked.
inline void checkEdge(const cv::Subdiv2D& s, int edge) {
    if (edge < 0 || static_cast<std::size_t>(edge >> 2) >= Subdiv2DTables::edgeCount(s))
        refuse(refusal::kIndexOutOfRange);
}

// edgeOrg and edgeDst copy the vertex an edge names into the result point.
inline void checkVertex(const cv::Subdiv2D& s, int vertex) {
    if (vertex < 0 || static_cast<std::size_t>(vertex) >= Subdiv2DTables::vertexCount(s))
        refuse(refusal::kIndexOutOfRange);
}

// In image mode pos() divides the pixel offset by step and elemSize, which
// the host can write (and which an iterator over an empty or clipped-away
// line leaves at 0).
inline void checkPositionDivisors(const cv::LineIterator& it) {
    if (!it.ptmode && (it.step == 0 || it.elemSize == 0)) refuse(refusal::kDivisionByZero);
}

// ---- passthrough bodies -------------------------------------------------------------

// "MF/cv::CLAHE/apply@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]"
inline void claheApply(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::CLAHE&> self(c, 0);
    Arg<const cv::_InputArray&> src(c, 1);
    Arg<const cv::_OutputArray&> dst(c, 2);
    checkTileGrid(self.get().getTilesGridSize());
    self.get().apply(src.get(), dst.get());
}

// "MF/cv::GeneralizedHough/setTemplate@[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]"
inline void houghSetTemplate(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<cv::GeneralizedHough&> self(c, 0);
    Arg<const cv::_InputArray&> templ(c, 1);
    if (c.count() == 2) {
        checkXi(self.get());
        return self.get().setTemplate(templ.get());
    }
    Arg<cv::Point> center(c, 2);
    checkXi(self.get());
    self.get().setTemplate(templ.get(), center.get());
}

// "MF/cv::GeneralizedHough/setTemplate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>]#[void]"
inline void houghSetTemplateEdges(Call& c) {
    if (!counts(c, 4, 5)) return;
    Arg<cv::GeneralizedHough&> self(c, 0);
    Arg<const cv::_InputArray&> edges(c, 1);
    Arg<const cv::_InputArray&> dx(c, 2);
    Arg<const cv::_InputArray&> dy(c, 3);
    if (c.count() == 4) {
        checkXi(self.get());
        return self.get().setTemplate(edges.get(), dx.get(), dy.get());
    }
    Arg<cv::Point> center(c, 4);
    checkXi(self.get());
    self.get().setTemplate(edges.get(), dx.get(), dy.get(), center.get());
}

// "MF/cv::GeneralizedHough/detect@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]"
inline void houghDetect(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<cv::GeneralizedHough&> self(c, 0);
    Arg<const cv::_InputArray&> image(c, 1);
    Arg<const cv::_OutputArray&> positions(c, 2);
    auto check = [&] {
        checkXi(self.get());
        checkMinDist(self.get(), image.get().size());
    };
    if (c.count() == 3) {
        check();
        return self.get().detect(image.get(), positions.get());
    }
    Arg<const cv::_OutputArray&> votes(c, 3);
    check();
    self.get().detect(image.get(), positions.get(), votes.get());
}

// "MF/cv::GeneralizedHough/detect@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]"
inline void houghDetectEdges(Call& c) {
    if (!counts(c, 5, 6)) return;
    Arg<cv::GeneralizedHough&> self(c, 0);
    Arg<const cv::_InputArray&> edges(c, 1);
    Arg<const cv::_InputArray&> dx(c, 2);
    Arg<const cv::_InputArray&> dy(c, 3);
    Arg<const cv::_OutputArray&> positions(c, 4);
    auto check = [&] {
        checkXi(self.get());
        checkMinDist(self.get(), edges.get().size());
    };
    if (c.count() == 5) {
        check();
        return self.get().detect(edges.get(), dx.get(), dy.get(), positions.get());
    }
    Arg<const cv::_OutputArray&> votes(c, 5);
    check();
    self.get().detect(edges.get(), dx.get(), dy.get(), positions.get(), votes.get());
}

// "MF/cv::Subdiv2D/getEdge@[int],[int]#[int]"
inline void subdivGetEdge(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::Subdiv2D&> self(c, 0);
    Arg<int> edge(c, 1);
    Arg<int> nextEdgeType(c, 2);
    checkEdge(self.get(), edge.get());
    ret(c, KX_CALL(self.get().getEdge(edge.get(), nextEdgeType.get())));
}

// "MF/cv::Subdiv2D/nextEdge@[int]#[int]"
inline void subdivNextEdge(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::Subdiv2D&> self(c, 0);
    Arg<int> edge(c, 1);
    checkEdge(self.get(), edge.get());
    ret(c, KX_CALL(self.get().nextEdge(edge.get())));
}

// "MF/cv::Subdiv2D/edgeOrg@[int],[cv::Point_<float>]Ptr#[int]" and
// "MF/cv::Subdiv2D/edgeDst@[int],[cv::Point_<float>]Ptr#[int]": the result
// point is optional (2 inputs: none; a point handle of address 0: none).
template <bool Destination>
void subdivEdgeEnd(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<cv::Subdiv2D&> self(c, 0);
    Arg<int> edge(c, 1);
    const cv::Subdiv2D& s = self.get();
    auto end = [&](cv::Point2f* p) { return Destination ? s.edgeDst(edge.get(), p) : s.edgeOrg(edge.get(), p); };
    if (c.count() == 2) {
        checkEdge(s, edge.get());
        return ret(c, KX_CALL(end(nullptr)));
    }
    Arg<cv::Point2f*> point(c, 2);
    checkEdge(s, edge.get());
    if (point.get() != nullptr) checkVertex(s, end(nullptr));
    ret(c, KX_CALL(end(point.get())));
}

// "MF/cv::LineIterator/pos#[cv::Point_<int>]"
inline void lineIteratorPos(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::LineIterator&> self(c, 0);
    checkPositionDivisors(self.get());
    ret(c, KX_CALL(self.get().pos()));
}

}  // namespace kx::classes
