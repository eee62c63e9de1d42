// Passthrough bodies of the decomposition, random-number, accumulator and
// solver keys that the uniform binding rules do not cover (listed in
// bindings/core/solvers.overrides). Each runs inside kx::runPassThrough,
// tests its own input count and converts its inputs in input order before any
// check of their values.
#pragma once

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"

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
// whatever the array's element type: elements narrower than an int would be
// read past the array's end.
inline void requireIntWideLabels(const cv::_InputArray& labels) {
    const cv::Mat m = labels.getMat();
    if (!m.empty() && m.elemSize() < sizeof(int)) refuse(refusal::kInvalidArgument);
}

inline void constructLdaFromData(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<const cv::_InputArray&> src(c, 0);
    Arg<const cv::_InputArray&> labels(c, 1);
    if (c.count() == 2) {
        requireIntWideLabels(labels.get());
        return construct<cv::LDA>(c, src.get(), labels.get());
    }
    Arg<int> components(c, 2);
    requireIntWideLabels(labels.get());
    construct<cv::LDA>(c, src.get(), labels.get(), components.get());
}

inline void ldaCompute(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<cv::LDA&> self(c, 0);
    Arg<const cv::_InputArray&> src(c, 1);
    Arg<const cv::_InputArray&> labels(c, 2);
    requireIntWideLabels(labels.get());
    self.get().compute(src.get(), labels.get());
}

// ---- accumulator traits ------------------------------------------------------------

// A trait object holds nothing, so its copy reads nothing of the source: the
// source handle's class is checked, and address 0 is no failure.
template <typename T>
void copyTrait(Call& c) {
    if (!counts(c, 1, 1)) return;
    (void)kxCppGetPointer<T>(c.input(0));
    construct<T>(c);
}

}  // namespace kx::solvers
