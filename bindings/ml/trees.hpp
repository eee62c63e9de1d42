// Passthrough bodies of the tree keys that the uniform binding rules do not
// cover (listed in bindings/ml/trees.overrides).
//
// A trained tree model lends its roots, nodes, splits and category subsets as
// its own vectors, and walks them by the indexes they hold without checking
// them: a root, child, split, variable or class index out of range, a cycle of
// children, or a vector shorter than the indexes into it makes prediction and
// writing read past the vectors or loop without end. So the vectors are lent
// for reading only: their containers refuse delete, append, removeLast and
// setElem, their elements are lent as const records, and the fields of a const
// record that index the model's arrays refuse writes. The fields that hold
// values (a node's value and default direction, a split's threshold, quality
// and inversion) stay writable, so a model's values can still be tuned.
#pragma once

#include <opencv2/ml.hpp>

#include "kx/Binding.hpp"
#include "ml/guards.hpp"

namespace kx::ml {

// getRoots, getNodes, getSplits, getSubsets: a container over the model's own
// vector, lent for reading only.
template <auto Getter>
void lendTreeVector(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::ml::DTrees&> self(c, 0);
    const auto& vector = (self.get().*Getter)();
    c.push(kxCppLendVector(vector, Lend::ReadOnly));
}

// A field of a node or split record that holds an index into the model's
// arrays: refused on a const record (an element of a model's vector).
template <typename Record, int Record::*Field>
void setIndexField(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<Record&> self(c, 0);
    if (readHolderFields(c.input(0)).holderId == ClassInfo<Record>::id + 2)
        throw kxCppInterfaceExceptionAccessViolation();
    Arg<int> value(c, 1);
    self.get().*Field = value.get();
}

// MF/cv::ml::RTrees/getVotes: exactly 4 inputs. The forest checks the width
// of the samples it predicts but not of those it counts votes for.
inline void getVotes(Call& c) {
    if (!counts(c, 4, 4)) return;
    Arg<cv::ml::RTrees&> self(c, 0);
    Arg<const cv::_InputArray&> samples(c, 1);
    Arg<const cv::_OutputArray&> results(c, 2);
    Arg<int> flags(c, 3);
    checkTreeInput(self.get(), samples.get(), flags.get(), true);
    self.get().getVotes(samples.get(), results.get(), flags.get());
}

}  // namespace kx::ml
