// The typed dense matrix bindings (listed in bindings/core/mattyped.overrides
// and mattyped.guards), each a template over the typed matrix class M.
#pragma once

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/core/matguards.hpp"

namespace bindings::core {

// A view over the ranges a pointer designates: one range per dimension of m,
// from an element of a host-side array of ranges; the array's container is
// not a range and is refused by the range getter. (The uniform rule would
// take the pointer to one range.)
template <typename M>
void constructTypedFromRangePointer(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const M&> m(c, 0);
    const RangeSequence ranges(c, 1, m.get().dims, RangeSequence::Containers::Refused);
    construct<M>(c, m.get(), ranges.get());
}

// The element queries answer the constants of the element type; they need
// the handle of a typed matrix of that type but not the object (the uniform
// rule would call the object's member).
enum class Query { ElemSize, ElemSize1, Type, Depth, Channels };

template <typename M, Query Q>
void elementQuery(Call& c) {
    if (!counts(c, 1, 1)) return;
    (void)kxCppGetPointer<M>(c.input(0));
    constexpr int type = cv::traits::Type<typename M::value_type>::value;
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

// step1(i) and stepT(i) read entry i of the step array without a bound: two
// entries for a matrix of at most two dimensions, one per dimension above.
// The declaration's default index, 0, is always an entry.
template <typename T>
void requireStepIndex(const cv::Mat_<T>& m, int i) {
    const int entries = m.dims > 2 ? m.dims : 2;
    if (i < 0 || i >= entries)
        refuse(refusal::kIndexOutOfRange, "i %d is outside the %d entries of the typed matrix's step array (0 to %d)",
               i, entries, entries - 1);
}
template <typename T>
void requireStepIndex(const cv::Mat_<T>&) {}

}  // namespace bindings::core
