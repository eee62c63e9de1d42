// Passthrough bodies of the tree keys that the uniform binding rules do not
// cover (listed in bindings/ml/trees.overrides), and the check of the votes
// key (bindings/ml/trees.guards).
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

#include "bindings/runtime.hpp"
#include "bindings/ml/guards.hpp"

namespace bindings::ml {

// getRoots, getNodes, getSplits, getSubsets: a container over the model's own
// vector, lent for reading only.
template <auto Getter>
void lendTreeVector(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::ml::DTrees&> self(c, 0);
    const auto& vector = (self.get().*Getter)();
    c.push(kxCppLendVector(vector, Lend::ReadOnly));
}

// The record class of a field pointer.
template <typename M>
struct FieldOf;
template <typename R, typename F>
struct FieldOf<F R::*> {
    using Record = R;
};

// A field of a node or split record that holds an index into the model's
// arrays: refused on a const record (an element of a model's vector).
template <auto Field>
void setIndexField(Call& c) {
    using Record = typename FieldOf<decltype(Field)>::Record;
    if (!counts(c, 2, 2)) return;
    Arg<Record&> self(c, 0);
    if (readHolderFields(c.input(0)).holderId == ClassInfo<Record>::id + 2)
        throw kxCppInterfaceExceptionAccessViolation();
    Arg<int> value(c, 1);
    self.get().*Field = value.get();
}

// getVotes(samples, results, flags): the forest checks the width of the
// samples it predicts but not of those it counts votes for.
inline void requireVoteInput(const cv::ml::RTrees& t, const cv::_InputArray& samples, const cv::_OutputArray&,
                             int flags) {
    checkTreeInput(t, samples, flags, true);
}

}  // namespace bindings::ml
