// The tree models (the plain decision tree, random trees, boosted trees):
// the passthrough bodies the uniform rules do not cover and the static loads
// (bindings/ml/trees.overrides), the checks of the votes key
// (bindings/ml/trees.guards) and of the model base's keys (through
// statmodel.hpp), and the replay of their reads of a saved model.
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

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "bindings/arrays/arrays.hpp"
#include "bindings/core/documents.hpp"
#include "bindings/core/nodewalk.hpp"
#include "bindings/core/replay.hpp"
#include "bindings/ml/learner.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {

// getRoots, getNodes, getSplits, getSubsets: a container over the model's own
// vector, lent for reading only.
template <auto Getter>
void lendTreeVector(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::ml::DTrees&> self(c, 0);
    const auto& vector = (self.get().*Getter)();
    c.push(kxCppLendVector(vector, Lend::ReadOnly, nullptr, classNameOf<cv::ml::DTrees>()));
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

// ---- prediction and training ------------------------------------------------------------

namespace detail {

// A tree reads each sample's variables by index without checking the sample's
// width (the forests check it in predict, not in getVotes), and with
// preprocessed input takes a categorical value as an index into a split's
// category bits, looping or reading far past them for values out of range.
// A plain tree or a forest that is no classifier has no class labels (its
// training makes none), and counting votes (PREDICT_MAX_VOTE) answers, unless
// RAW_OUTPUT asks for the class index, with the winning class's label read
// from the empty labels; boosting predicts sums whatever the flags.
// All pass an untrained tree (no roots), which the library refuses itself.
//
// With compressed input (and not preprocessed) a tree takes a categorical
// split's variable, an index among all the variables, as an index into its
// cache of the categories of the variables it uses, which holds as many as
// the subset of variables its training chose, where it chose one: past the
// cache for a variable at the subset's end or later. The model shows the
// subset and which variables are categorical only in what it writes
// (var_idx, var_type); a model without category bits has no categorical split.
inline const cv::ml::DTrees::Split* splitPastItsCategoryCache(const cv::ml::DTrees& t, int& used) {
    if (t.getSubsets().empty()) return nullptr;
    cv::FileStorage out(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    t.write(out);
    const cv::FileStorage in(out.releaseAndGetString(), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    const cv::FileNode subset = in["var_idx"];
    if (subset.empty()) return nullptr;  // a cache of every variable
    std::vector<int> types;
    in["var_type"] >> types;
    used = static_cast<int>(subset.size());
    for (const cv::ml::DTrees::Split& split : t.getSplits())
        if (split.varIdx >= used && split.varIdx < static_cast<int>(types.size()) && types[split.varIdx] == cv::ml::VAR_CATEGORICAL)
            return &split;
    return nullptr;
}
// `boosted`: whether the model predicts sums whatever the flags.
inline void checkTreeFlags(const cv::ml::DTrees& t, int flags, bool boosted) {
    if (t.getRoots().empty()) return;
    if ((flags & cv::ml::StatModel::PREPROCESSED_INPUT) != 0 && !t.getSubsets().empty())
        refuse(refusal::kInvalidArgument,
               "PREPROCESSED_INPUT makes the tree take categorical values as indices into the category bits of its "
               "splits, unchecked");
    if (!boosted && !t.isClassifier() && (flags & cv::ml::DTrees::PREDICT_MASK) == cv::ml::DTrees::PREDICT_MAX_VOTE &&
        (flags & cv::ml::StatModel::RAW_OUTPUT) == 0)
        refuse(refusal::kInvalidArgument,
               "PREDICT_MAX_VOTE without RAW_OUTPUT answers with a class label, which a tree trained for regression "
               "does not have");
    int used = 0;
    if ((flags & (cv::ml::StatModel::COMPRESSED_INPUT | cv::ml::StatModel::PREPROCESSED_INPUT)) ==
        cv::ml::StatModel::COMPRESSED_INPUT) {
        if (const cv::ml::DTrees::Split* split = splitPastItsCategoryCache(t, used))
            refuse(refusal::kInvalidArgument,
                   "COMPRESSED_INPUT makes the tree look up the categorical variable %d of a split in its cache of the "
                   "%d variables it uses",
                   split->varIdx, used);
    }
}
inline void checkTreeWidth(const cv::ml::DTrees& t, const cv::_InputArray& samples) {
    if (t.getRoots().empty()) return;
    const cv::Mat s = samples.getMat();
    if (!s.empty() && (s.dims > 2 || s.cols < t.getVarCount()))
        refuse(refusal::kInvalidArgument, "samples of %d columns are narrower than the tree's %d variables, read by index",
               s.dims > 2 ? -1 : s.cols, t.getVarCount());
}

// Every tree model reads the response of each training sample as it grows
// its trees: training data with samples but without responses is read
// through an empty response vector.
inline void checkTreeResponses(const cv::ml::TrainData* data) {
    if (data != nullptr && data->getNSamples() > 0 && data->getResponses().empty())
        refuse(refusal::kInvalidArgument,
               "the training data's %d samples have no responses, which the tree reads for each sample", data->getNSamples());
}
// train(samples, layout, responses) makes its training data of the arrays
// once it has checked that there are samples; data it cannot make it
// refuses itself.
inline void requireTreeResponses(const cv::_InputArray& samples, int layout, const cv::_InputArray& responses) {
    if (samples.empty() || !responses.empty()) return;
    cv::Ptr<cv::ml::TrainData> data;
    if (!onTheLibrarysPath([&] { data = cv::ml::TrainData::create(samples, layout, responses); })) return;
    checkTreeResponses(data.get());
}

}  // namespace detail

// getVotes(samples, results, flags): the forest checks the width of the
// samples it predicts but not of those it counts votes for.
inline void requireVoteInput(const cv::ml::RTrees& t, const cv::_InputArray& samples, const cv::_OutputArray&,
                             int flags) {
    detail::checkTreeFlags(t, flags, false);
    detail::checkTreeWidth(t, samples);
}

// ---- saved tree models --------------------------------------------------------------
//
// The library reads a tree model's parameters, then its trees node by node,
// and takes the indexes the document states (variables, category offsets and
// values, class indexes, the nodes a tree has) without checking them against
// the counts it read beside them. A split on a categorical variable sets the
// bits of the values it lists in the category subset it has just made, which
// values past that subset write outside it (the heap is damaged); older
// documents are widened by indexes and counts of categories that are read
// the same way. Prediction, the votes, the error on data and writing then
// walk what was read: a split node whose children the document cut off, a
// tree without nodes, a variable past the sample's or outside the model's
// variable subset, category bits past the subsets made, a categorical split
// in a model without category bits (which preprocessed input never leaves),
// category offsets past the category map, a leaf's class index past the
// class labels, fewer class labels than the two a boosted model answers with.
//
// The replay follows DTreesImpl's read (readParams, readTree, readNode,
// readSplit in OpenCV 4.6.0's modules/ml/src/tree.cpp, with the forest's read
// in rtrees.cpp and boosting's in boost.cpp) step by step over the same
// nodes, with the same conversions and in the same order (leaving out the
// values that cannot fail to read). Its work follows the document's nodes,
// never a count the document states (the categories of a subset, the
// variables of an older document are counted, never walked).

namespace detail {

// A model's variable types: the document's list, or for an older document a
// list of var_all + 1 types of which only those that are not 0 are kept.
struct VarTypes {
    std::size_t count = 0;
    std::map<std::size_t, uchar> set;  // the types that are not 0, by index
    uchar operator[](std::size_t i) const {
        const auto it = set.find(i);
        return it == set.end() ? 0 : it->second;
    }
    void assign(std::size_t i, uchar t) {
        if (t)
            set[i] = t;
        else
            set.erase(i);
    }
};

// The offsets of each variable's categories in the category map: the
// document's list, or for an older document those it makes of the category
// counts (the variables not categorical have none).
struct CategoryOffsets {
    std::size_t count = 0;
    std::vector<cv::Vec2i> listed;
    std::map<std::size_t, cv::Vec2i> made;
    bool older = false;
    cv::Vec2i operator[](std::size_t i) const {
        if (!older) return listed[i];
        const auto it = made.find(i);
        return it == made.end() ? cv::Vec2i(0, 0) : it->second;
    }
};

struct ReadNode {
    int classIdx = 0, left = -1, right = -1, parent = -1, split = -1;
};
struct ReadSplit {
    int varIdx = 0, subsetOfs = 0;  // as DTrees::Split starts
};

// What the library's read of a tree model makes, as far as the checks need it.
class TreeRead {
public:
    TreeRead(core::NodeReads& reads, bool boosted) : reads_(reads), boosted_(boosted) {}

    // DTreesImpl::read, and the forest's and boosting's reads over it.
    void readModel(const cv::FileNode& fn, bool forest) {
        if (!forest && !boosted_) {
            readParams(fn);
            const core::NodeCursor nodes = keys_.find(fn, kNodes);
            if (nodes.atEnd()) core::readStops();
            readTree(nodes);
            return;
        }
        const int ntrees = static_cast<int>(fn["ntrees"]);
        if (forest) {
            std::vector<float> importance;
            readVectorOrMat(reads_, fn["var_importance"], importance);
        }
        readParams(fn);
        if (boosted_) readBoostKind(fn);
        const cv::FileNode trees = fn["trees"];
        core::NodeCursor it(trees);
        if (ntrees != static_cast<int>(trees.size())) core::readStops();
        for (int t = 0; t < ntrees; ++t, it.next()) readTree(keys_.find(it, kNodes));
    }

    // What prediction, the votes, the error on data and writing walk: every
    // tree from its root, each split node on to both children, the split
    // each node tests, and the leaf it ends at.
    void checkUses() const {
        if (roots_.empty()) return;  // an untrained model: the library refuses its uses itself
        const std::size_t varCount = varType_.count ? varType_.count - 1 : 0;
        // Boosting answers with the label of its sum's sign.
        if (boosted_ && classLabels_ < 2)
            core::refuseDocument("the boosted model has %d class labels, fewer than the two its prediction answers with",
                                 classLabels_);
        std::vector<int> stack;
        for (std::size_t tree = 0; tree < roots_.size(); ++tree) {
            if (roots_[tree] < 0) core::refuseDocument("tree %zu of the model has no nodes to walk from", tree);
            stack.assign(1, roots_[tree]);
            while (!stack.empty()) {
                const ReadNode& node = nodes_[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                if (node.split < 0) {
                    // The votes of a classifier count the leaf's class.
                    if (classifier_ && !boosted_ && (node.classIdx < 0 || node.classIdx >= classLabels_))
                        core::refuseDocument("a leaf of tree %zu has the norm_class_idx %d, outside the %d class labels "
                                             "its votes count",
                                             tree, node.classIdx, classLabels_);
                    continue;
                }
                if (node.left < 0 || node.right < 0)
                    core::refuseDocument("a split node of tree %zu lacks its %s child, cut off by the end of the nodes",
                                         tree, node.left < 0 ? "left" : "right");
                checkTestedSplit(splits_[static_cast<std::size_t>(node.split)], varCount);
                stack.push_back(node.left);
                stack.push_back(node.right);
            }
        }
    }

private:
    void readParams(const cv::FileNode& fn) {
        classifier_ = static_cast<int>(fn["is_classifier"]) != 0;
        const int varAll = static_cast<int>(fn["var_all"]);
        const int varCount = static_cast<int>(fn["var_count"]);
        if (varAll <= 0) core::readStops();
        const cv::FileNode tparams = fn["training_params"];
        if (!tparams.empty()) {
            // The tree parameters' own setters refuse what they cannot hold.
            const cv::Ptr<cv::ml::DTrees> params = cv::ml::DTrees::create();
            params->setMaxCategories(
                static_cast<int>(tparams["max_categories"].empty() ? 16 : tparams["max_categories"]));
            params->setRegressionAccuracy(static_cast<float>(tparams["regression_accuracy"]));
            params->setMaxDepth(static_cast<int>(tparams["max_depth"]));
            params->setMinSampleCount(static_cast<int>(tparams["min_sample_count"]));
            params->setCVFolds(static_cast<int>(tparams["cross_validation_folds"]));
            reads_.shape(tparams["priors"]);
        }
        readVectorOrMat(reads_, fn["var_idx"], varIdx_);
        std::vector<uchar> listedTypes;
        fn["var_type"] >> listedTypes;
        varType_.count = listedTypes.size();
        for (std::size_t i = 0; i < listedTypes.size(); ++i) varType_.assign(i, listedTypes[i]);

        bool older = false;
        if (fn["format"].empty()) {
            if (!fn["cat_ofs"].empty() || !fn["missing_subst"].empty() || !fn["class_labels"].empty())
                older = false;
            else if (static_cast<int>(listedTypes.size()) != varAll)
                older = true;
            else if (varCount == varAll)
                older = true;
            else
                older = !(varCount + 1 == varAll);
        } else {
            int format = 0;
            fn["format"] >> format;
            if (!(format > 0)) core::readStops();
            older = format < 3;
        }
        if (older && static_cast<int>(listedTypes.size()) <= varAll) widenTypes(listedTypes, varAll);

        std::vector<int> catMap;
        readVectorOrMat(reads_, fn["cat_map"], catMap);
        catMap_ = catMap.size();
        if (older) {
            makeOffsets(fn);
        } else {
            fn["cat_ofs"] >> catOfs_.listed;
            catOfs_.count = catOfs_.listed.size();
            std::vector<float> missing;
            fn["missing_subst"] >> missing;
            missingSubst_ = missing.size();
            std::vector<int> labels;
            fn["class_labels"] >> labels;
            classLabels_ = static_cast<int>(labels.size());
        }
        bool globalVarIdx = false;
        fn["global_var_idx"] >> globalVarIdx;
        identityMapping_ = globalVarIdx || varIdx_.empty();
        // initCompVarIdx: the subset's variables ascend within the types.
        int previous = -1;
        for (int vi : varIdx_) {
            if (!(0 <= vi && vi < static_cast<int>(varType_.count) && vi > previous)) core::readStops();
            previous = vi;
        }
    }

    // Boosting's kind: only its discrete kind reads class indexes.
    void readBoostKind(const cv::FileNode& fn) {
        const cv::FileNode kind =
            fn["boosting_type"].empty() ? fn["training_params"]["boosting_type"] : fn["boosting_type"];
        classifier_ = static_cast<std::string>(kind) == "DiscreteAdaboost";
    }

    // An older document's types are widened to var_all + 1: each listed type
    // at its subset variable's index (or its own), the response's last.
    void widenTypes(const std::vector<uchar>& listed, int varAll) {
        const int widened = arrays::wrapped(static_cast<long long>(varAll) + 1);
        if (widened < 0) core::readStops();  // a length past what a vector holds
        VarTypes types;
        types.count = static_cast<std::size_t>(widened);
        if (!varIdx_.empty()) {
            for (std::size_t i = 0; i < varIdx_.size(); ++i) {
                const int var = varIdx_[i];
                if (var < 0 || var >= widened)
                    core::refuseDocument("the var_idx entry %d of the older document is outside the %d variable types it "
                                         "widens to",
                                         var, widened);
                if (i >= listed.size())
                    core::refuseDocument("the older document's var_type lists %zu types for the %zu variables of its "
                                         "var_idx",
                                         listed.size(), varIdx_.size());
                types.assign(static_cast<std::size_t>(var), listed[i]);
            }
        } else {
            for (std::size_t i = 0; i < listed.size(); ++i) types.assign(i, listed[i]);
        }
        types.assign(static_cast<std::size_t>(varAll), classifier_ ? cv::ml::VAR_CATEGORICAL : cv::ml::VAR_ORDERED);
        varType_ = types;
    }

    // An older document's category offsets, made of its category counts one
    // categorical variable after the other; the map's entries past them are
    // the class labels.
    void makeOffsets(const cv::FileNode& fn) {
        std::vector<int> counts;
        readVectorOrMat(reads_, fn["cat_count"], counts);
        catOfs_ = CategoryOffsets{};
        catOfs_.older = true;
        catOfs_.count = static_cast<unsigned>(static_cast<int>(varType_.count) - 1);
        unsigned shift = 0;
        std::size_t j = 0;
        for (const auto& [i, t] : varType_.set) {
            if (i >= catOfs_.count) break;
            if (t != cv::ml::VAR_CATEGORICAL) continue;
            if (j >= counts.size())
                core::refuseDocument("the older document's cat_count lists %zu counts, fewer than its categorical "
                                     "variables",
                                     counts.size());
            const int first = static_cast<int>(shift);
            shift += static_cast<unsigned>(counts[j++]);
            catOfs_.made[i] = cv::Vec2i(first, static_cast<int>(shift));
        }
        classLabels_ = shift < catMap_ ? static_cast<int>(catMap_ - shift) : 0;
        if (shift < catMap_) catMap_ = shift;
        missingSubst_ = 0;
    }

    // readSplit: the category bits of a categorical split are set in the
    // subset made for it, of (count + 31) / 32 words.
    int readSplit(const core::NodeCursor& fn) {
        ReadSplit split;
        int vi = keys_.find(fn, kVar).toInt();
        if (!(0 <= vi && vi <= static_cast<int>(varType_.count))) core::readStops();
        const std::size_t mapped = identityMapping_ ? varType_.count : varIdx_.size();
        if (static_cast<std::size_t>(vi) >= mapped)
            core::refuseDocument("the split variable %d is past the %zu variables the model maps", vi, mapped);
        if (!identityMapping_) vi = varIdx_[static_cast<std::size_t>(vi)];
        split.varIdx = vi;
        if (varType_[static_cast<std::size_t>(vi)] == cv::ml::VAR_CATEGORICAL) {
            if (static_cast<std::size_t>(vi) >= catOfs_.count)
                core::refuseDocument("the categorical split variable %d has no category offsets among the %zu read", vi,
                                     catOfs_.count);
            const cv::Vec2i ofs = catOfs_[static_cast<std::size_t>(vi)];
            const int count = arrays::wrapped(static_cast<long long>(ofs[1]) - ofs[0]);
            const int words = arrays::wrapped(static_cast<long long>(count) + 31) / 32;
            split.subsetOfs = static_cast<int>(subsets_);
            if (words > 0) subsets_ += static_cast<std::size_t>(words);
            core::NodeCursor values = keys_.find(fn, kIn);
            if (values.atEnd()) values = keys_.find(fn, kNotIn);
            const auto setBit = [&](int value) {
                const int word = value >> 5;
                if (word < 0 || word >= words)
                    core::refuseDocument("the category value %d of a split on variable %d is outside the %d categories "
                                         "of its subset",
                                         value, vi, count);
            };
            if (values.type() == cv::FileNode::INT) {
                setBit(values.toInt());
            } else {
                core::NodeCursor it = values.children();
                const int n = static_cast<int>(values.size());
                for (int i = 0; i < n; ++i, it.next()) setBit(it.toInt());
            }
        }
        splits_.push_back(split);
        return static_cast<int>(splits_.size() - 1);
    }

    int readNode(const core::NodeCursor& fn) {
        ReadNode node;
        if (classifier_) node.classIdx = keys_.find(fn, kNormClassIdx).toInt();
        const core::NodeCursor sfn = keys_.find(fn, kSplits);
        if (!sfn.atEnd()) {
            const int n = static_cast<int>(sfn.size());
            core::NodeCursor it = sfn.children();
            for (int i = 0; i < n; ++i, it.next()) {
                const int s = readSplit(it);
                if (node.split < 0) node.split = s;
            }
        }
        nodes_.push_back(node);
        return static_cast<int>(nodes_.size() - 1);
    }

    // readTree: each node is the next child of the last split node that lacks one.
    void readTree(const core::NodeCursor& fn) {
        const int n = static_cast<int>(fn.size());
        int root = -1, pidx = -1;
        core::NodeCursor it = fn.children();
        for (int i = 0; i < n; ++i, it.next()) {
            const int nidx = readNode(it);
            nodes_[static_cast<std::size_t>(nidx)].parent = pidx;
            if (pidx < 0) {
                root = nidx;
            } else {
                ReadNode& parent = nodes_[static_cast<std::size_t>(pidx)];
                (parent.left < 0 ? parent.left : parent.right) = nidx;
            }
            if (nodes_[static_cast<std::size_t>(nidx)].split >= 0) {
                pidx = nidx;
            } else {
                while (pidx >= 0 && nodes_[static_cast<std::size_t>(pidx)].right >= 0)
                    pidx = nodes_[static_cast<std::size_t>(pidx)].parent;
            }
        }
        roots_.push_back(root);
    }

    // predictTrees on the split a node tests, for any sample: the variable's
    // value is read from the sample (through the subset's positions where the
    // model has one), replaced by the model's substitute where it is missing,
    // and a categorical one (any type but the ordered one) is looked up in the
    // variable's categories and taken as a bit of the split's subset, at its
    // offset (a split on a variable read as ordered has offset 0). Taken as
    // preprocessed input, a categorical value never leaves its split: the
    // prediction guards refuse such input for a model with category bits, and
    // a model without any has no categorical split.
    void checkTestedSplit(const ReadSplit& s, std::size_t varCount) const {
        const auto vi = static_cast<std::size_t>(s.varIdx);
        if (vi >= varCount)
            core::refuseDocument("a split tests variable %zu, past the %zu variables of the samples", vi, varCount);
        if (!varIdx_.empty() && !std::binary_search(varIdx_.begin(), varIdx_.end(), s.varIdx))
            core::refuseDocument("a split tests variable %zu, outside the model's var_idx", vi);
        if (missingSubst_ != 0 && vi >= missingSubst_)
            core::refuseDocument("a split tests variable %zu, past the %zu values of missing_subst", vi, missingSubst_);
        if (varType_[vi] == cv::ml::VAR_ORDERED) return;
        if (subsets_ == 0 || catOfs_.count == 0 || vi >= catOfs_.count)
            core::refuseDocument("a split tests the categorical variable %zu, of which the model holds no category bits "
                                 "or offsets",
                                 vi);
        if (catMap_ == 0) return;  // the library asserts a category map
        const cv::Vec2i ofs = catOfs_[vi];
        const long long a = ofs[0], b = ofs[1];
        long long lastWord = 0;
        if (a < b) {
            if (a < 0 || b > static_cast<long long>(catMap_))
                core::refuseDocument("the categories [%lld, %lld) of variable %zu are outside the %zu entries of cat_map",
                                     a, b, vi, catMap_);
            lastWord = (b - a - 1) >> 5;
        } else {
            if (a < 0) return;  // the library asserts the category it found
            if (a >= static_cast<long long>(catMap_))
                core::refuseDocument("the categories of variable %zu start at %lld, past the %zu entries of cat_map", vi,
                                     a, catMap_);
        }
        if (s.subsetOfs < 0 || s.subsetOfs + lastWord >= static_cast<long long>(subsets_))
            core::refuseDocument("the category bits of a split on variable %zu end past the %zu words of the subsets read",
                                 vi, subsets_);
    }

    // The names the reads of trees, nodes and splits look up, by their place
    // in keys_.
    enum { kNodes, kNormClassIdx, kSplits, kVar, kIn, kNotIn };
    core::NodeKeys keys_{"nodes", "norm_class_idx", "splits", "var", "in", "not_in"};
    core::NodeReads& reads_;
    bool boosted_;
    bool classifier_ = false, identityMapping_ = true;
    VarTypes varType_;
    std::vector<int> varIdx_;
    CategoryOffsets catOfs_;
    std::size_t catMap_ = 0, missingSubst_ = 0, subsets_ = 0;
    int classLabels_ = 0;
    std::vector<int> roots_;
    std::vector<ReadNode> nodes_;
    std::vector<ReadSplit> splits_;
};

// What the three tree models share of their description: the read of T
// (cv::ml::DTrees, RTrees or Boost) replayed, the responses every tree
// reads, and the flags every tree's prediction takes.
template <class T>
struct TreeChecks : Checks<T> {
    static constexpr Load kLoad = Load::Algorithm;
    static void replay(const cv::FileNode& fn, core::NodeReads& reads) {
        TreeRead read(reads, std::is_same_v<T, cv::ml::Boost>);
        read.readModel(fn, std::is_same_v<T, cv::ml::RTrees>);
        read.checkUses();
    }
    static void checkTraining(const T&, const cv::ml::TrainData* data) { checkTreeResponses(data); }
    static void checkTrainingArrays(const T& t, const cv::_InputArray& samples, int layout, const cv::_InputArray& responses) {
        requireTreeResponses(samples, layout, responses);
        Learner<T>::checkTraining(t, nullptr);
    }
    static void checkPrediction(const T& t, const cv::_InputArray&, const cv::_OutputArray&, std::optional<int> flags) {
        if (flags) checkTreeFlags(t, *flags, std::is_same_v<T, cv::ml::Boost>);
    }
};

}  // namespace detail

template <>
struct Learner<cv::ml::RTrees> : detail::TreeChecks<cv::ml::RTrees> {};
template <>
struct Learner<cv::ml::Boost> : detail::TreeChecks<cv::ml::Boost> {};

// The plain decision tree checks what the forests check themselves: the
// samples' width, its cross-validation folds (its training crashes with its
// default of 10, which its own setter refuses: more than 1), and its first
// tree, which it writes without checking that it has one.
template <>
struct Learner<cv::ml::DTrees> : detail::TreeChecks<cv::ml::DTrees> {
    static void checkTraining(const cv::ml::DTrees& t, const cv::ml::TrainData* data) {
        detail::checkTreeResponses(data);
        if (t.getCVFolds() > 1)
            refuse(refusal::kInvalidArgument,
                   "the plain decision tree trains with %d cross-validation folds, which crash its training; it takes 0 "
                   "or 1",
                   t.getCVFolds());
    }
    static void checkPrediction(const cv::ml::DTrees& t, const cv::_InputArray& samples, const cv::_OutputArray& results,
                                std::optional<int> flags) {
        TreeChecks::checkPrediction(t, samples, results, flags);
        detail::checkTreeWidth(t, samples);
    }
    static void checkErrorData(const cv::ml::DTrees& t, const cv::ml::TrainData& data) {
        const cv::Mat samples = data.getSamples();
        const int width = data.getLayout() == cv::ml::ROW_SAMPLE ? samples.cols : 1;
        if (!t.getRoots().empty() && data.getNSamples() > 0 && width < t.getVarCount())
            refuse(refusal::kInvalidArgument,
                   "the training data's samples of %d variables are narrower than the tree's %d, read by index", width,
                   t.getVarCount());
    }
    static void checkWritable(const cv::ml::DTrees& t) {
        if (t.getRoots().empty())
            refuse(refusal::kInvalidArgument, "the plain decision tree writes its first tree, and it has none");
    }
};

}  // namespace bindings::ml
