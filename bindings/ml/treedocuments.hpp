// The check of a saved tree model (a plain tree, a forest, boosted trees)
// before the library reads it, which the loads and reads of
// bindings/ml/documents.hpp make.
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
// category offsets past the category map, a leaf's class index past the class labels, fewer class
// labels than the two a boosted model answers with.
//
// The check follows the library's read step by step over the same nodes,
// with the same conversions and in the same order (leaving out the values
// that cannot fail to read): where the library reports its own error first
// the check stops and lets it report; where the
// library would write or read outside what it read, or a later use would, the
// document is refused before any object holds it. Its work follows the
// document's nodes, never a count the document states (the categories of a
// subset, the variables of an older document are counted, never walked).
#pragma once

#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/core/documents.hpp"
#include "bindings/runtime.hpp"

namespace bindings::ml {
namespace detail {

// Where the library's read reports its own error, before any fault.
struct ReadReports {};

[[noreturn]] inline void faultyDocument() { refuse(refusal::kInvalidArgument); }

// The ml module's readVectorOrMat: a matrix (a map) copied into the vector,
// a sequence read as one, anything else leaves it empty.
template <typename T>
void readVectorOrMat(const cv::FileNode& node, std::vector<T>& v) {
    if (node.type() == cv::FileNode::MAP) {
        cv::Mat m;
        core::readMatrix(node, m);
        m.copyTo(v);
    } else if (node.type() == cv::FileNode::SEQ) {
        node >> v;
    }
}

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
    explicit TreeRead(bool boosted) : boosted_(boosted) {}

    // DTreesImpl::read, and the forest's and boosting's reads over it.
    void readModel(const cv::FileNode& fn, bool forest) {
        if (!forest && !boosted_) {
            readParams(fn);
            const cv::FileNode nodes = fn["nodes"];
            if (nodes.empty()) throw ReadReports{};
            readTree(nodes);
            return;
        }
        const int ntrees = static_cast<int>(fn["ntrees"]);
        if (forest) {
            std::vector<float> importance;
            readVectorOrMat(fn["var_importance"], importance);
        }
        readParams(fn);
        if (boosted_) readBoostKind(fn);
        const cv::FileNode trees = fn["trees"];
        cv::FileNodeIterator it = trees.begin();
        if (ntrees != static_cast<int>(trees.size())) throw ReadReports{};
        for (int t = 0; t < ntrees; ++t, ++it) readTree((*it)["nodes"]);
    }

    // What prediction, the votes, the error on data and writing walk: every
    // tree from its root, each split node on to both children, the split
    // each node tests, and the leaf it ends at.
    void checkUses() const {
        if (roots_.empty()) return;  // an untrained model: the library refuses its uses itself
        const std::size_t varCount = varType_.count ? varType_.count - 1 : 0;
        // Boosting answers with the label of its sum's sign.
        if (boosted_ && classLabels_ < 2) faultyDocument();
        std::vector<int> stack;
        for (int root : roots_) {
            if (root < 0) faultyDocument();  // a tree without nodes
            stack.assign(1, root);
            while (!stack.empty()) {
                const ReadNode& node = nodes_[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                if (node.split < 0) {
                    // The votes of a classifier count the leaf's class.
                    if (classifier_ && !boosted_ && (node.classIdx < 0 || node.classIdx >= classLabels_))
                        faultyDocument();
                    continue;
                }
                if (node.left < 0 || node.right < 0) faultyDocument();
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
        if (varAll <= 0) throw ReadReports{};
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
            cv::Mat priors;
            core::readMatrix(tparams["priors"], priors);
        }
        readVectorOrMat(fn["var_idx"], varIdx_);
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
            if (!(format > 0)) throw ReadReports{};
            older = format < 3;
        }
        if (older && static_cast<int>(listedTypes.size()) <= varAll) widenTypes(listedTypes, varAll);

        std::vector<int> catMap;
        readVectorOrMat(fn["cat_map"], catMap);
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
            if (!(0 <= vi && vi < static_cast<int>(varType_.count) && vi > previous)) throw ReadReports{};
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
        const int widened = static_cast<int>(static_cast<unsigned>(varAll) + 1u);
        if (widened < 0) throw ReadReports{};  // a length past what a vector holds
        VarTypes types;
        types.count = static_cast<std::size_t>(widened);
        if (!varIdx_.empty()) {
            for (std::size_t i = 0; i < varIdx_.size(); ++i) {
                const int var = varIdx_[i];
                if (var < 0 || var >= widened || i >= listed.size()) faultyDocument();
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
        readVectorOrMat(fn["cat_count"], counts);
        catOfs_ = CategoryOffsets{};
        catOfs_.older = true;
        catOfs_.count = static_cast<unsigned>(static_cast<int>(varType_.count) - 1);
        unsigned shift = 0;
        std::size_t j = 0;
        for (const auto& [i, t] : varType_.set) {
            if (i >= catOfs_.count) break;
            if (t != cv::ml::VAR_CATEGORICAL) continue;
            if (j >= counts.size()) faultyDocument();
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
    int readSplit(const cv::FileNode& fn) {
        ReadSplit split;
        int vi = static_cast<int>(fn["var"]);
        if (!(0 <= vi && vi <= static_cast<int>(varType_.count))) throw ReadReports{};
        const std::size_t mapped = identityMapping_ ? varType_.count : varIdx_.size();
        if (static_cast<std::size_t>(vi) >= mapped) faultyDocument();  // past the variable mapping
        if (!identityMapping_) vi = varIdx_[static_cast<std::size_t>(vi)];
        split.varIdx = vi;
        if (varType_[static_cast<std::size_t>(vi)] == cv::ml::VAR_CATEGORICAL) {
            if (static_cast<std::size_t>(vi) >= catOfs_.count) faultyDocument();
            const cv::Vec2i ofs = catOfs_[static_cast<std::size_t>(vi)];
            const int count = static_cast<int>(static_cast<unsigned>(ofs[1]) - static_cast<unsigned>(ofs[0]));
            const int words = static_cast<int>(static_cast<unsigned>(count) + 31u) / 32;
            split.subsetOfs = static_cast<int>(subsets_);
            if (words > 0) subsets_ += static_cast<std::size_t>(words);
            cv::FileNode values = fn["in"];
            if (values.empty()) values = fn["not_in"];
            const auto setBit = [&](int value) {
                const int word = value >> 5;
                if (word < 0 || word >= words) faultyDocument();
            };
            if (values.isInt()) {
                setBit(static_cast<int>(values));
            } else {
                cv::FileNodeIterator it = values.begin();
                const int n = static_cast<int>(values.size());
                for (int i = 0; i < n; ++i, ++it) setBit(static_cast<int>(*it));
            }
        }
        splits_.push_back(split);
        return static_cast<int>(splits_.size() - 1);
    }

    int readNode(const cv::FileNode& fn) {
        ReadNode node;
        if (classifier_) node.classIdx = static_cast<int>(fn["norm_class_idx"]);
        const cv::FileNode sfn = fn["splits"];
        if (!sfn.empty()) {
            const int n = static_cast<int>(sfn.size());
            cv::FileNodeIterator it = sfn.begin();
            for (int i = 0; i < n; ++i, ++it) {
                const int s = readSplit(*it);
                if (node.split < 0) node.split = s;
            }
        }
        nodes_.push_back(node);
        return static_cast<int>(nodes_.size() - 1);
    }

    // readTree: each node is the next child of the last split node that lacks one.
    void readTree(const cv::FileNode& fn) {
        const int n = static_cast<int>(fn.size());
        int root = -1, pidx = -1;
        cv::FileNodeIterator it = fn.begin();
        for (int i = 0; i < n; ++i, ++it) {
            const int nidx = readNode(*it);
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
        if (vi >= varCount) faultyDocument();  // past the sample's variables
        if (!varIdx_.empty() && !std::binary_search(varIdx_.begin(), varIdx_.end(), s.varIdx)) faultyDocument();
        if (missingSubst_ != 0 && vi >= missingSubst_) faultyDocument();
        if (varType_[vi] == cv::ml::VAR_ORDERED) return;
        if (subsets_ == 0 || catOfs_.count == 0 || vi >= catOfs_.count) faultyDocument();
        if (catMap_ == 0) return;  // the library asserts a category map
        const cv::Vec2i ofs = catOfs_[vi];
        const long long a = ofs[0], b = ofs[1];
        long long lastWord = 0;
        if (a < b) {
            if (a < 0 || b > static_cast<long long>(catMap_)) faultyDocument();
            lastWord = (b - a - 1) >> 5;
        } else {
            if (a < 0) return;  // the library asserts the category it found
            if (a >= static_cast<long long>(catMap_)) faultyDocument();
        }
        if (s.subsetOfs < 0 || s.subsetOfs + lastWord >= static_cast<long long>(subsets_)) faultyDocument();
    }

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

}  // namespace detail

// A tree model of class T (cv::ml::DTrees, RTrees or Boost) read from `fn`:
// refused where the read or a use of what it read would fault; where the
// library reports its own error first, left to it.
template <class T>
void checkTreeDocument(const cv::FileNode& fn) {
    constexpr bool forest = std::is_same_v<T, cv::ml::RTrees>, boosted = std::is_same_v<T, cv::ml::Boost>;
    detail::TreeRead read(boosted);
    try {
        read.readModel(fn, forest);
    } catch (const detail::ReadReports&) {
        return;
    } catch (const cv::Exception&) {
        return;
    }
    read.checkUses();
}

}  // namespace bindings::ml
