// Passthrough bodies of the typed dense matrix keys that the uniform binding
// rules do not cover (listed in bindings/core/mattyped.overrides), one
// template over the element type T. Each runs inside kx::runPassThrough and
// tests its own input count.
#pragma once

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "kx/MatGuards.hpp"

namespace kx::mattyped {

// A view over the ranges a pointer designates: one range per dimension of m,
// from an element of a host-side array of ranges; the array's container is
// not a range and is refused by the range getter.
template <typename T>
void constructFromRangePointer(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const cv::Mat_<T>&> m(c, 0);
    const RangeSequence ranges(c, 1, m.get().dims, RangeSequence::Containers::Refused);
    construct<cv::Mat_<T>>(c, m.get(), ranges.get());
}

// The element queries answer the constants of T; they need the handle of a
// typed matrix of T but not the object.
enum class Query { ElemSize, ElemSize1, Type, Depth, Channels };

template <typename T, Query Q>
void elementQuery(Call& c) {
    if (!counts(c, 1, 1)) return;
    (void)kxCppGetPointer<cv::Mat_<T>>(c.input(0));
    constexpr int type = cv::traits::Type<T>::value;
    if constexpr (Q == Query::ElemSize)
        ret(c, [] { return static_cast<std::size_t>(CV_ELEM_SIZE(type)); });
    else if constexpr (Q == Query::ElemSize1)
        ret(c, [] { return static_cast<std::size_t>(CV_ELEM_SIZE1(type)); });
    else if constexpr (Q == Query::Type)
        ret(c, [] { return type; });
    else if constexpr (Q == Query::Depth)
        ret(c, [] { return CV_MAT_DEPTH(type); });
    else
        ret(c, [] { return CV_MAT_CN(type); });
}

// step1(i) and stepT(i) read entry i of the step array: two entries for a
// matrix of at most two dimensions, one per dimension above.
template <typename T, bool ByElement>
void step(Call& c) {
    if (!counts(c, 1, 2)) return;
    Arg<cv::Mat_<T>&> self(c, 0);
    const int i = c.count() == 2 ? Arg<int>(c, 1).get() : 0;
    const int entries = self.get().dims > 2 ? self.get().dims : 2;
    if (i < 0 || i >= entries) refuse(refusal::kIndexOutOfRange);
    if constexpr (ByElement)
        ret(c, KX_CALL(self.get().stepT(i)));
    else
        ret(c, KX_CALL(self.get().step1(i)));
}

}  // namespace kx::mattyped
