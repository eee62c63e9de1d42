// The cascade classifier's loads (bindings/objdetect/cascade.overrides), the
// checks that its reads and conversion make of the document before the call
// (rows in bindings/objdetect/cascade.guards and, for Algorithm::read, in
// bindings/core/persistence.guards), and what both do with the cascade once
// the call ended.
//
// The library's cascade read (CascadeClassifierImpl::load, read_ and
// Data::read in OpenCV 4.6.0's modules/objdetect/src/cascadedetect.cpp, with
// the features' reads of HaarEvaluator and LBPEvaluator there, and the old
// format through haar_cvt::convert in cascadedetect_convert.cpp) takes trees,
// leaves and features as the document states them and checks little of what
// detection relies on: node, leaf and feature indices are used as they are, a
// tree's children may lead round in a circle, a Haar feature may list more
// rectangles than it holds, and a rectangle with a negative or wrapping
// extent, or a tilted one, passes its check of the window and reads outside
// the integral images. The cascade it reads into is not public, so the
// document is read here first, with the same FileNode calls in the same
// order, into the values detection depends on; a document whose read would
// write or read outside what the library allocated, or whose cascade a
// detection would read outside its buffers with or walk without end, is
// refused before the call. A load opens its document once: the replay and
// then the cascade's own read take the nodes of the same storage. A load or
// read into the cascade itself that the library ends halfway leaves it with
// the stages read so far and a feature evaluator it did not make or did not
// read (or, for LBP, did not finish), which detection and the feature type
// use: such a cascade is emptied once the call ended, the library's result
// or error unchanged.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "bindings/runtime.hpp"
#include "bindings/arrays/arrays.hpp"
#include "bindings/core/documents.hpp"
#include "bindings/core/nodewalk.hpp"
#include "bindings/core/replay.hpp"

namespace bindings::objdetect {

namespace detail {

// What the library's read makes of a cascade document, as far as detection
// depends on it: the fields of CascadeClassifierImpl::Data and of its feature
// evaluator. Each member function follows the library function it names,
// statement by statement, and returns what it returns; where the library's
// own checks end the read with its error it stops (core::readStops), and
// where the read faults the document is refused.
class CascadeDocument {
public:
    enum { kHaar = 0, kLbp = 1, kHog = 2 };  // FeatureEvaluator's types

    // CascadeClassifierImpl::load after its fresh start, on the first
    // top-level node of the storage it opened: that node and, where the new
    // format does not read, its conversion from the old format, read into
    // what the first read left.
    bool load(const cv::FileNode& root) {
        firstReads_ = read(root);
        if (firstReads_) return true;
        cv::FileStorage& converted = converted_.emplace(".yml", cv::FileStorage::WRITE + cv::FileStorage::MEMORY);
        convert(root, converted);
        const std::string text = converted.releaseAndGetString();
        converted.open(text, cv::FileStorage::READ + cv::FileStorage::MEMORY);
        convertedRoot_ = converted.getFirstTopLevelNode();
        convertedReads_ = read(convertedRoot_);
        return convertedReads_;
    }
    // What the load's reads return, and the converted document the second
    // reads; a load that stopped before converts nothing.
    bool firstReads() const { return firstReads_; }
    bool converts() const { return converted_.has_value() && converted_->isOpened(); }
    const cv::FileNode& converted() const { return convertedRoot_; }
    bool convertedReads() const { return convertedReads_; }

    // CascadeClassifierImpl::read_.
    bool read(const cv::FileNode& root) {
        if (!readData(root)) return false;
        haar_ = featureType_ == kHaar;  // the evaluator made for the type read
        evaluator_ = Evaluator::Unread;
        const cv::FileNode fn = root["features"];
        if (fn.empty()) return false;
        if (haar_)
            readHaarFeatures(fn);
        else
            readLbpFeatures(fn);
        evaluator_ = Evaluator::Read;
        return true;
    }

    // Whether the read leaves the cascade with stages but a feature evaluator
    // that it did not make, or did not start to read: its detection and its
    // feature type dereference what the evaluator lacks. An LBP evaluator
    // whose read the library's error ended among the features keeps the
    // rectangle that failed its check and a channel count it never set, with
    // which its detection may run. (A Haar one has its count of 0: its
    // detection reports the buffer it lacks.)
    bool leavesUnusable() const {
        return !stages_.empty() && (evaluator_ == Evaluator::None || evaluator_ == Evaluator::Unread ||
                                    (evaluator_ == Evaluator::Partly && !haar_));
    }

    // haar_cvt::convert: an old-format cascade into the new format. Each
    // feature is a local of three rectangles that it fills with as many as
    // the document lists: a fourth is written past it, into the stack.
    bool convert(const cv::FileNode& oldroot, cv::FileStorage& newfs) {
        struct OldRect { cv::Rect r; float weight = 0.f; };
        struct OldFeature { bool tilted = false; OldRect rect[3]; };
        struct OldNode { int f = 0, left = 0, right = 0; float threshold = 0.f; };
        struct OldWeak { std::vector<OldNode> nodes; std::vector<float> leaves; };
        struct OldStage { double threshold = 0; std::vector<OldWeak> weaks; };
        cv::FileNode sznode = oldroot["size"];
        if (sznode.empty()) return false;
        cv::Size cascadesize;
        cascadesize.width = (int)sznode[0];
        cascadesize.height = (int)sznode[1];
        std::vector<OldFeature> features;
        cv::FileNode stages_seq = oldroot["stages"];
        const int nstages = (int)stages_seq.size();
        std::vector<OldStage> stages(static_cast<std::size_t>(nstages));
        for (int i = 0; i < nstages; i++) {
            cv::FileNode stagenode = stages_seq[i];
            OldStage& stage = stages[i];
            stage.threshold = (double)stagenode["stage_threshold"];
            cv::FileNode weaks_seq = stagenode["trees"];
            const int nweaks = (int)weaks_seq.size();
            stage.weaks.resize(static_cast<std::size_t>(nweaks));
            for (int j = 0; j < nweaks; j++) {
                OldWeak& weak = stage.weaks[j];
                cv::FileNode weaknode = weaks_seq[j];
                const int nnodes = (int)weaknode.size();
                for (int n = 0; n < nnodes; n++) {
                    cv::FileNode nnode = weaknode[n];
                    cv::FileNode fnode = nnode["feature"];
                    OldFeature f;
                    OldNode node;
                    node.f = (int)features.size();
                    f.tilted = (int)fnode["tilted"] != 0;
                    cv::FileNode rects_seq = fnode["rects"];
                    const int nrects = (int)rects_seq.size();
                    for (int k = 0; k < nrects; k++) {
                        cv::FileNode rnode = rects_seq[k];
                        const int x = (int)rnode[0];
                        if (k >= 3)
                            core::refuseDocument("the feature of node %d of tree %d in stage %d lists %d rectangles, past "
                                                 "the three the old format's conversion holds",
                                                 n, j, i, nrects);
                        f.rect[k].r.x = x;
                        f.rect[k].r.y = (int)rnode[1];
                        f.rect[k].r.width = (int)rnode[2];
                        f.rect[k].r.height = (int)rnode[3];
                        f.rect[k].weight = (float)rnode[4];
                    }
                    features.push_back(f);
                    node.threshold = nnode["threshold"];
                    cv::FileNode leftValNode = nnode["left_val"];
                    if (!leftValNode.empty()) {
                        node.left = -(int)weak.leaves.size();
                        weak.leaves.push_back((float)leftValNode);
                    } else {
                        node.left = (int)nnode["left_node"];
                    }
                    cv::FileNode rightValNode = nnode["right_val"];
                    if (!rightValNode.empty()) {
                        node.right = -(int)weak.leaves.size();
                        weak.leaves.push_back((float)rightValNode);
                    } else {
                        node.right = (int)nnode["right_node"];
                    }
                    weak.nodes.push_back(node);
                }
            }
        }
        int maxWeakCount = 0;
        const int nfeatures = (int)features.size();
        for (int i = 0; i < nstages; i++) maxWeakCount = std::max(maxWeakCount, (int)stages[i].weaks.size());
        newfs << "cascade" << "{:opencv-cascade-classifier" << "stageType" << "BOOST" << "featureType" << "HAAR"
              << "width" << cascadesize.width << "height" << cascadesize.height << "stageParams" << "{"
              << "maxWeakCount" << (int)maxWeakCount << "}" << "featureParams" << "{" << "maxCatCount" << 0 << "}"
              << "stageNum" << (int)nstages << "stages" << "[";
        for (int i = 0; i < nstages; i++) {
            const int nweaks = (int)stages[i].weaks.size();
            newfs << "{" << "maxWeakCount" << (int)nweaks << "stageThreshold" << stages[i].threshold
                  << "weakClassifiers" << "[";
            for (int j = 0; j < nweaks; j++) {
                const OldWeak& c = stages[i].weaks[j];
                newfs << "{" << "internalNodes" << "[:";
                const int nnodes = (int)c.nodes.size(), nleaves = (int)c.leaves.size();
                for (int k = 0; k < nnodes; k++)
                    newfs << c.nodes[k].left << c.nodes[k].right << c.nodes[k].f << c.nodes[k].threshold;
                newfs << "]" << "leafValues" << "[:";
                for (int k = 0; k < nleaves; k++) newfs << c.leaves[k];
                newfs << "]" << "}";
            }
            newfs << "]" << "}";
        }
        newfs << "]" << "features" << "[";
        for (int i = 0; i < nfeatures; i++) {
            const OldFeature& f = features[i];
            newfs << "{" << "rects" << "[";
            for (int j = 0; j < 3; j++) {
                if (j >= 2 && std::fabs(f.rect[j].weight) < FLT_EPSILON) break;
                newfs << "[:" << f.rect[j].r.x << f.rect[j].r.y << f.rect[j].r.width << f.rect[j].r.height
                      << f.rect[j].weight << "]";
            }
            newfs << "]";
            if (f.tilted) newfs << "tilted" << 1;
            newfs << "}";
        }
        newfs << "]" << "}";
        return true;
    }

    // Whether a read into a cascade that holds stages of `type` and `window`
    // changes it: Data::read takes the feature type and the window before
    // anything else, the category count (which an LBP cascade indexes its
    // subsets by) once the feature parameters are there, and, once the stages
    // are, drops the trees the stages it keeps refer to. Where it ends before,
    // it has assigned the values the cascade had.
    bool changesLoaded(const cv::FileNode& root, int type, cv::Size window) {
        bool changes = false;
        core::replayRead([&] {
            if ((std::string)root["stageType"] != "BOOST") return;
            const std::string featureTypeStr = (std::string)root["featureType"];
            const int t = featureTypeStr == "HAAR" ? kHaar : featureTypeStr == "LBP" ? kLbp : -1;
            if (t < 0) return;  // a type the read refuses (HOG is kept only by its evaluator's type)
            if (t != type || cv::Size((int)root["width"], (int)root["height"]) != window) {
                changes = true;
                return;
            }
            cv::FileNode fn = root["featureParams"];
            if (fn.empty()) return;
            if (type == kLbp) {
                changes = true;
                return;
            }
            (void)(int)fn["maxCatCount"];
            changes = !root["stages"].empty();
        });
        return changes;
    }

    // That every detection with the cascade read stays inside the library's
    // buffers and ends. The library walks each tree from its root (the
    // predict functions of cascadedetect.hpp), taking a node's left or right
    // child by the feature's value, which depends on the image: every node,
    // leaf, category subset and feature a walk can reach must be where the
    // cascade has one, and no walk may come back to a node it passed. A
    // cascade whose every tree is one node uses the stumps the read made
    // instead, each with its feature (and, for LBP, its tree's subset). A
    // Haar cascade whose category count overflows the subset size is walked
    // as its read makes it, and refused for that count where a walk faults.
    void requireDetection() const {
        if (!overflowedCategories()) return checkDetection();
        try {
            checkDetection();
        } catch (const kx::kxCppRefusal&) {
            refuseOverflowedCategories();
        }
    }

    bool empty() const { return stages_.empty(); }

private:
    // The walks of requireDetection, each refused with what it reaches.
    void checkDetection() const {
        if (stages_.empty()) return;
        std::vector<bool> used(features_.size(), false);
        const auto feature = [&](int i, const char* of, long long at) {
            if (i < 0 || static_cast<std::size_t>(i) >= features_.size())
                core::refuseDocument("the %s at %lld uses feature %d, outside the %zu features read", of, at, i,
                                     features_.size());
            used[static_cast<std::size_t>(i)] = true;
        };
        // A node of an LBP cascade reads the word c >> 5 of its subset for a
        // code c of 0 to 255: words 0 to 7 of those its position starts, at
        // the library's subset size (an int, made a size_t).
        const int subsetSize = arrays::wrapped(ncategories_ + 31LL) / 32;
        const auto subset = [&](long long position, const char* of) {
            if (!haar_ && !(subsetSize > 0 && position * subsetSize + 7 < static_cast<long long>(subsets_)))
                core::refuseDocument("the category subset of the LBP %s at %lld ends past the %zu subset words read "
                                     "(maxCatCount %d)",
                                     of, position, subsets_, ncategories_);
        };
        const auto node = [&](long long position, long long tree) {
            if (position < 0 || position >= static_cast<long long>(nodes_.size()))
                core::refuseDocument("tree %lld of the cascade leads to node %lld, outside the %zu nodes read", tree,
                                     position, nodes_.size());
            feature(nodes_[static_cast<std::size_t>(position)].featureIdx, "node", position);
            subset(position, "node");
        };
        if (maxNodesPerTree_ == 1) {
            for (std::size_t k = 0; k < stumps_.size(); ++k) {
                feature(stumps_[k], "stump", static_cast<long long>(k));
                subset(static_cast<long long>(k), "stump");
            }
        } else {
            // A node's mark: 2t while on the walk of tree t, 2t + 1 once left.
            std::vector<long long> mark(nodes_.size(), -1);
            std::vector<std::pair<long long, int>> walk;  // a node's position and its next child
            long long nodeOfs = 0, leafOfs = 0, tree = 0;
            for (const Stage& stage : stages_) {
                for (int wi = 0; wi < stage.ntrees; ++wi, ++tree) {
                    const long long w = static_cast<long long>(stage.first) + wi, root = nodeOfs;
                    if (w < 0 || w >= static_cast<long long>(trees_.size()))
                        core::refuseDocument("a stage refers to tree %lld, outside the %zu trees read", w, trees_.size());
                    node(root, tree);
                    mark[static_cast<std::size_t>(root)] = 2 * tree;
                    walk.assign(1, {root, 0});
                    while (!walk.empty()) {
                        const long long position = walk.back().first;
                        const int next = walk.back().second++;
                        if (next == 2) {
                            mark[static_cast<std::size_t>(position)] = 2 * tree + 1;
                            walk.pop_back();
                            continue;
                        }
                        const Node& n = nodes_[static_cast<std::size_t>(position)];
                        const int child = next == 0 ? n.left : n.right;
                        if (child <= 0) {
                            const long long leaf = leafOfs - child;
                            if (leaf < 0 || leaf >= static_cast<long long>(leaves_))
                                core::refuseDocument("tree %lld of the cascade leads to leaf %lld, outside the %zu "
                                                     "leaves read",
                                                     tree, leaf, leaves_);
                            continue;
                        }
                        const long long p = root + child;
                        node(p, tree);
                        long long& m = mark[static_cast<std::size_t>(p)];
                        if (m == 2 * tree)
                            core::refuseDocument("tree %lld of the cascade leads from node %lld back to node %lld of its "
                                                 "own walk, which detection never ends",
                                                 tree, position, p);
                        if (m == 2 * tree + 1) continue;
                        m = 2 * tree;
                        walk.push_back({p, 0});
                    }
                    const int count = trees_[static_cast<std::size_t>(w)];
                    nodeOfs += count;
                    leafOfs += static_cast<long long>(count) + 1;
                }
            }
        }
        for (std::size_t i = 0; i < features_.size(); ++i)
            if (used[i]) requireInsideSums(features_[i], i);
    }

    struct Stage { int first, ntrees; };
    struct Node { int featureIdx, left, right; };
    // The points of the integral images a feature reads, relative to its
    // window's corner (those from `first` in points_, none where all lie in
    // the window), and the plane it reads them in (0: the sums, 1: the
    // tilted sums).
    struct Feature {
        std::size_t first = 0, count = 0;
        int plane = 0;
    };
    // HaarEvaluator::Feature as the library lays it out.
    struct HaarFeatureLayout {
        bool tilted;
        struct RectWeigth { cv::Rect r; float weight; } rect[3];
    };

    enum class Evaluator { None, Unread, Partly, Read };
    Evaluator evaluator_ = Evaluator::None;
    int featureType_ = 0, ncategories_ = 0, minNodesPerTree_ = 0, maxNodesPerTree_ = 0;
    cv::Size origWinSize_;
    std::vector<Stage> stages_;
    std::vector<int> trees_;  // each tree's node count
    std::vector<Node> nodes_;
    std::size_t leaves_ = 0, subsets_ = 0;
    std::vector<int> stumps_;  // each stump's feature
    bool haar_ = true, tilted_ = false;
    std::vector<Feature> features_;
    std::vector<std::pair<long long, long long>> points_;
    // The names the hot loops look up, by their place in keys_.
    enum { kStageThreshold, kWeakClassifiers, kInternalNodes, kLeafValues, kRects, kTilted, kRect };
    core::NodeKeys keys_{"stageThreshold", "weakClassifiers", "internalNodes", "leafValues", "rects", "tilted", "rect"};
    // The load's conversion from the old format, and what its reads return.
    std::optional<cv::FileStorage> converted_;  // made only where the load converts
    cv::FileNode convertedRoot_;
    bool firstReads_ = false, convertedReads_ = false;

    // Whether the category count overflows the library's subset size; its
    // refusal where what the read makes of it would fault.
    bool overflowedCategories() const { return ncategories_ > INT_MAX - 31; }
    [[noreturn]] void refuseOverflowedCategories() const {
        core::refuseDocument("maxCatCount %d in the cascade's featureParams exceeds %d, the most a category subset can be "
                             "sized for",
                             ncategories_, INT_MAX - 31);
    }

    // Data::read. The stages, leaves and subsets a read before left stay:
    // the library clears only the trees, nodes and stumps.
    bool readData(const cv::FileNode& root) {
        std::string stageTypeStr = (std::string)root["stageType"];
        if (stageTypeStr != "BOOST") return false;
        std::string featureTypeStr = (std::string)root["featureType"];
        if (featureTypeStr == "HAAR") {
            featureType_ = kHaar;
        } else if (featureTypeStr == "LBP") {
            featureType_ = kLbp;
        } else if (featureTypeStr == "HOG") {
            featureType_ = kHog;
            core::readStops();
        } else {
            return false;
        }
        origWinSize_.width = (int)root["width"];
        origWinSize_.height = (int)root["height"];
        if (!(origWinSize_.height > 0 && origWinSize_.width > 0) || origWinSize_.width > 1000000 ||
            origWinSize_.height > 1000000)
            core::readStops();
        cv::FileNode fn = root["featureParams"];
        if (fn.empty()) return false;
        ncategories_ = fn["maxCatCount"];
        // The library's subset size, (ncategories + 31) / 32, overflows int
        // past INT_MAX - 31 (a count that is no number reads as INT_MAX): as
        // built it then takes the subset branch, whose loop over the negative
        // size reads no word, so that each node is read three values apart
        // with a threshold of 0, and its negative node step counts no nodes
        // in a tree of fewer values than the step. A Haar cascade's detection
        // walks what that read makes (requireDetection checks it); an LBP
        // cascade's indexes the subsets, of which the read makes none, by the
        // overflowed size.
        const bool overflowed = overflowedCategories();
        if (overflowed && featureType_ == kLbp) refuseOverflowedCategories();
        const int subsetSize = arrays::wrapped(ncategories_ + 31LL) / 32,
                  nodeStep = 3 + (ncategories_ > 0 ? subsetSize : 1);
        fn = root["stages"];
        if (fn.empty()) return false;
        trees_.clear();
        nodes_.clear();
        stumps_.clear();
        minNodesPerTree_ = INT_MAX;
        maxNodesPerTree_ = 0;
        for (core::NodeCursor it(fn); !it.atEnd(); it.next()) {
            keys_.find(it, kStageThreshold);
            const core::NodeCursor fns = keys_.find(it, kWeakClassifiers);
            if (fns.atEnd()) return false;
            stages_.push_back({(int)trees_.size(), (int)fns.size()});
            for (core::NodeCursor it1 = fns.children(); !it1.atEnd(); it1.next()) {
                const core::NodeCursor internalNodes = keys_.find(it1, kInternalNodes);
                const core::NodeCursor leafValues = keys_.find(it1, kLeafValues);
                if (internalNodes.atEnd() || leafValues.atEnd()) return false;
                const int nodeCount = (int)internalNodes.size() / nodeStep;
                // A tree that counts nodes at the overflowed step has the read
                // reserve its subsets by the negative size, which is not
                // followed here.
                if (overflowed && nodeCount != 0) refuseOverflowedCategories();
                minNodesPerTree_ = std::min(minNodesPerTree_, nodeCount);
                maxNodesPerTree_ = std::max(maxNodesPerTree_, nodeCount);
                trees_.push_back(nodeCount);
                // A reserve below the size held asks for more than a vector
                // can hold (its length error).
                if (nodeCount < 0 && nodes_.size() < static_cast<std::size_t>(-static_cast<long long>(nodeCount)))
                    core::readStops();
                if (subsetSize > 0) {
                    const int words = nodeCount * subsetSize;
                    if (words < 0 && subsets_ < static_cast<std::size_t>(-static_cast<long long>(words)))
                        core::readStops();
                }
                for (core::NodeCursor n = internalNodes.children(); !n.atEnd();) {
                    Node node;
                    if (n.ints(3)) {  // as written: read at once
                        node = {.featureIdx = n.intOfRun(2), .left = n.intOfRun(0), .right = n.intOfRun(1)};
                        n.skip(3);
                    } else {
                        node.left = n.toInt();
                        n.next();
                        node.right = n.toInt();
                        n.next();
                        node.featureIdx = n.toInt();
                        n.next();
                    }
                    if (subsetSize > 0) {
                        // Each word is read in turn, past the list's end as 0.
                        n.skip(std::min<std::size_t>(n.remaining(), static_cast<std::size_t>(subsetSize)));
                        subsets_ += static_cast<std::size_t>(subsetSize);
                    } else if (!overflowed) {
                        n.next();  // the threshold
                    }
                    nodes_.push_back(node);
                }
                leaves_ += leafValues.size();  // as many as the read iterates
            }
        }
        if (maxNodesPerTree_ == 1) {
            // Each stump takes its tree's first node and two leaves, counted
            // over every stage: past the nodes or leaves read, the read itself
            // reads outside them.
            std::size_t nodeOfs = 0, leafOfs = 0;
            for (const Stage& stage : stages_)
                for (int i = 0; i < stage.ntrees; i++, nodeOfs++, leafOfs += 2) {
                    if (nodeOfs >= nodes_.size() || leafOfs + 1 >= leaves_)
                        core::refuseDocument("the cascade's stump %zu takes node %zu and leaves %zu and %zu, past the "
                                             "%zu nodes and %zu leaves read",
                                             nodeOfs, nodeOfs, leafOfs, leafOfs + 1, nodes_.size(), leaves_);
                    stumps_.push_back(nodes_[nodeOfs].featureIdx);
                }
        }
        return true;
    }

    // r >> rect.x >> rect.y >> rect.width >> rect.height, with r past them;
    // at once where they are ints as written.
    static cv::Rect readRect(core::NodeCursor&& r) { return readRect(r); }
    static cv::Rect readRect(core::NodeCursor& r) {
        cv::Rect rect;
        if (r.ints(4)) {
            rect = {r.intOfRun(0), r.intOfRun(1), r.intOfRun(2), r.intOfRun(3)};
            r.skip(4);
            return rect;
        }
        for (int* field : {&rect.x, &rect.y, &rect.width, &rect.height}) {
            *field = r.toInt();
            r.next();
        }
        return rect;
    }

    // HaarEvaluator::read with Feature::read. The features are a vector of
    // exactly as many as the document lists, each filled with as many
    // rectangles as its own list holds: those past its three are written
    // into the next feature (whose read starts it afresh) and, from the last
    // ones, past the vector.
    void readHaarFeatures(const cv::FileNode& node) {
        const std::size_t n = node.size();
        if (n == 0) core::readStops();  // before the features are made
        evaluator_ = Evaluator::Partly;
        features_.assign(n, Feature());
        points_.clear();
        tilted_ = false;
        const long long W = origWinSize_.width, H = origWinSize_.height;
        constexpr std::size_t kFeature = sizeof(HaarFeatureLayout), kRect = sizeof(HaarFeatureLayout::RectWeigth);
        core::NodeCursor it(node);
        for (std::size_t i = 0; i < n; i++, it.next()) {
            const core::NodeCursor rnode = keys_.find(it, kRects);
            cv::Rect r[3];
            float weight[3] = {0.f, 0.f, 0.f};
            std::size_t ri = 0;
            for (core::NodeCursor rit = rnode.children(); !rit.atEnd(); rit.next(), ri++) {
                core::NodeCursor it2 = rit.children();  // it2 >> rect.x >> rect.y >> rect.width >> rect.height >> w
                const cv::Rect rect = readRect(it2);
                const float w = it2.toFloat();
                if (ri >= 3 && i * kFeature + offsetof(HaarFeatureLayout, rect) + (ri + 1) * kRect > n * kFeature)
                    core::refuseDocument("Haar feature %zu of the %zu read lists %zu rectangles, the last past the "
                                         "features' vector",
                                         i, n, rnode.size());
                if (rect.x < 0 || rect.y < 0 || rect.x >= W || rect.y >= H || rect.x + rect.width > W ||
                    rect.y + rect.height > H)
                    core::readStops();
                if (ri < 3) r[ri] = rect, weight[ri] = w;
            }
            const bool tilted = keys_.find(it, kTilted).toInt() != 0;
            tilted_ = tilted_ || tilted;
            Feature& feature = features_[i];
            feature.plane = tilted ? 1 : 0;
            feature.first = points_.size();
            // calc reads the third rectangle only where it has a weight.
            for (int k = 0; k < 3; ++k) {
                if (k == 2 && weight[2] == 0.0f) break;
                const long long x = r[k].x, y = r[k].y, w = r[k].width, h = r[k].height;
                const auto corner = [&](long long px, long long py) { points_.emplace_back(px, py); };
                corner(x, y);
                if (tilted) {
                    corner(x - h, y + h);
                    corner(x + w, y + w);
                    corner(x + w - h, y + w + h);
                } else {
                    corner(x + w, y);
                    corner(x, y + h);
                    corner(x + w, y + h);
                }
            }
            keepOutsidePoints(feature);
        }
    }

    // LBPEvaluator::read with Feature::read: a feature reads the corners of
    // three by three blocks of its rectangle's size.
    void readLbpFeatures(const cv::FileNode& node) {
        evaluator_ = Evaluator::Partly;  // its features are made with it
        features_.assign(node.size(), Feature());
        points_.clear();
        const long long W = origWinSize_.width, H = origWinSize_.height;
        std::size_t i = 0;
        for (core::NodeCursor it(node); !it.atEnd(); it.next(), i++) {
            const cv::Rect rect = readRect(keys_.find(it, kRect).children());
            if (rect.x < 0 || rect.y < 0 || rect.x >= W || rect.y >= H || rect.x + rect.width > W ||
                rect.y + rect.height > H)
                core::readStops();
            // The corners span the rectangle's x and three widths, its y
            // and three heights: kept where they reach outside the window.
            const long long x = rect.x, y = rect.y, x3 = x + 3LL * rect.width, y3 = y + 3LL * rect.height;
            features_[i].first = points_.size();
            if (!inWindow(std::min(x, x3), std::min(y, y3)) || !inWindow(std::max(x, x3), std::max(y, y3)))
                for (long long a = 0; a < 4; ++a)
                    for (long long b = 0; b < 4; ++b) points_.push_back({x + a * rect.width, y + b * rect.height});
            features_[i].count = points_.size() - features_[i].first;
        }
    }

    // Whether a point lies in the window, its edges included: such a point
    // lies inside the integral images of every image (see
    // requireInsideSums), and most features read no other.
    bool inWindow(long long x, long long y) const {
        return 0 <= x && x <= origWinSize_.width && 0 <= y && y <= origWinSize_.height;
    }
    // The feature's points, those appended from its `first` on, kept only
    // where one of them lies outside the window.
    void keepOutsidePoints(Feature& feature) {
        const auto begin = points_.begin() + static_cast<std::ptrdiff_t>(feature.first);
        if (std::all_of(begin, points_.end(), [&](const auto& point) { return inWindow(point.first, point.second); }))
            points_.erase(begin, points_.end());
        feature.count = points_.size() - feature.first;
    }

    // The integral images of a detection are planes one after another in one
    // buffer (FeatureEvaluator::setImage, computeChannels): the sums, the
    // tilted sums where a feature is tilted, and the squared sums, or the sums
    // alone for LBP. Each plane is as tall as the tallest scaled image, at
    // least one row more than the window, and its rows hold a multiple of 32
    // values, at least alignSize(W + 31, 32) (the image's W + 1 and more, as
    // the library rounds). The first window starts the buffer, and a window
    // of a scaled image as tall as the plane may end on its last row, at its
    // end where scaled images of that height fill the row. A point outside
    // the window is inside the buffer for every image only where it is so at
    // those extremes: from the first window, with rows of the least length
    // and of any length; from a window on the last row, with the least rows
    // after it (those of the planes that follow). The library computes a
    // point's offset in int, the row times the row length wrapping: with a
    // length that is a multiple of 32, rows that differ by a multiple of 2^27
    // are the same offset, so the row is taken as the one of those nearest
    // the window.
    void requireInsideSums(const Feature& f, std::size_t index) const {
        const long long W = origWinSize_.width, H = origWinSize_.height;
        const long long planes = haar_ ? (tilted_ ? 3 : 2) : 1, p = f.plane;
        const long long step = (W + 31 + 31) & ~31LL;
        constexpr long long kRows = 1LL << 27;
        for (std::size_t k = f.first; k < f.first + f.count; ++k) {
            const auto [x, y] = points_[k];
            // The row nearest the window (a row within half of 2^27 of it
            // is itself, with no division).
            const long long dx = arrays::wrapped(x), wy = arrays::wrapped(y);
            const long long dy = -kRows / 2 <= wy && wy < kRows / 2 ? wy : ((wy % kRows) + kRows + kRows / 2) % kRows - kRows / 2;
            // Before the first window: at row p(H + 1) + dy of the buffer.
            const long long e = p * (H + 1) + dy;
            // Past the end: d rows below the last row of the buffer, from a
            // window that ends the last row.
            const long long d = dy - H - (planes - p - 1) * (H + 1);
            if (e < 0 || (e == 0 && dx < 0) || (e > 0 && e * step + dx < 0) || d > 0 || (d == 0 && dx > W) ||
                (d < 0 && dx > W - d * step))
                core::refuseDocument("feature %zu reads the point (%lld, %lld) of its window, outside the integral images "
                                     "of a %lld by %lld window",
                                     index, dx, dy, W, H);
        }
    }
};

// Empties a cascade in place: its load starts by dropping what it holds and,
// given no file name, then stops (the library reports the empty name).
inline void emptyCascade(cv::BaseCascadeClassifier& cascade) {
    onTheLibrarysPath([&] { cascade.load(std::string()); });
}

// A new cascade as the classifier's load makes one (CascadeClassifierImpl,
// which is not public): the load of a classifier given no file name makes it
// and then stops at the name.
inline cv::Ptr<cv::BaseCascadeClassifier> newCascade() {
    cv::CascadeClassifier classifier;
    onTheLibrarysPath([&] { classifier.load(std::string()); });
    return classifier.cc;
}

}  // namespace detail

// What the loads and reads leave once the call ended: a cascade that the
// document leaves with stages and no usable feature evaluator (see
// CascadeDocument::leavesUnusable) is emptied, as the classifier's load drops
// a cascade it did not load.
template <typename Empty>
struct [[nodiscard]] CascadeRead {
    static constexpr bool kDestructorOnly = true;  // the destructor acts, whether or not the call returned
    Empty empty;
    bool unusable;
    CascadeRead(Empty e, bool u) : empty(std::move(e)), unusable(u) {}
    CascadeRead(const CascadeRead&) = delete;
    ~CascadeRead() {
        if (unusable) empty();
    }
};

namespace detail {
// The classifier drops its cascade; the interface is emptied in place.
inline auto emptying(cv::CascadeClassifier& classifier) {
    return [&classifier] {
        if (!classifier.cc.empty() && !classifier.cc->empty()) classifier.cc.release();
    };
}
inline auto emptying(cv::BaseCascadeClassifier& cascade) {
    return [&cascade] {
        if (!cascade.empty()) emptyCascade(cascade);
    };
}

// The read of a load's document replayed: refused where the read faults or
// its cascade would not detect safely; Stops where the library's own error
// ends the load.
inline core::ReadEnd replayLoad(CascadeDocument& doc, const cv::FileNode& root) {
    return core::replayRead([&] {
        if (doc.load(root)) doc.requireDetection();
    });
}

// CascadeClassifierImpl::load on a cascade after its fresh start, given the
// node of the storage it opened, which the replay read first: the cascade's
// own read of the node and, where it returns false, of the replay's
// conversion of it; what the load returns.
inline bool readLoaded(cv::BaseCascadeClassifier& cascade, const cv::FileNode& root, const CascadeDocument& doc) {
    cascade.read(root);
    if (doc.firstReads()) return true;
    cascade.read(doc.converted());
    return doc.convertedReads();
}

// What a load does to its cascade before it opens the file: the
// classifier's makes a new cascade (CascadeClassifier::load), the
// interface's starts its own afresh (CascadeClassifierImpl::load); the
// cascade then read into.
inline cv::BaseCascadeClassifier& startAfresh(cv::CascadeClassifier& classifier) {
    classifier.cc = newCascade();
    return *classifier.cc;
}
inline cv::BaseCascadeClassifier& startAfresh(cv::BaseCascadeClassifier& cascade) {
    emptyCascade(cascade);
    return cascade;
}
// What the load returns once its cascade read: the classifier drops a
// cascade that did not load, and answers whether it holds one.
inline bool loaded(cv::CascadeClassifier& classifier, bool read) {
    if (!read) classifier.cc.release();
    return !classifier.empty();
}
inline bool loaded(cv::BaseCascadeClassifier&, bool read) { return read; }

// The cascade a load makes or starts afresh, read from the document's root.
// Where the root reads as it is, the classifier's read makes the new cascade
// and reads it in one step (CascadeClassifier::read: a new
// CascadeClassifierImpl, then its read_), as the load would, without the
// error of an empty name that newCascade is made by.
inline bool readAfresh(cv::CascadeClassifier& classifier, const cv::FileNode& root, const CascadeDocument& doc) {
    if (doc.firstReads()) return classifier.read(root);
    return readLoaded(startAfresh(classifier), root, doc);
}
inline bool readAfresh(cv::BaseCascadeClassifier& cascade, const cv::FileNode& root, const CascadeDocument& doc) {
    return readLoaded(startAfresh(cascade), root, doc);
}

}  // namespace detail

// load(filename) of the classifier and of its interface: the document opened
// once, as the load opens it (its text checked first), its read replayed
// (a refused document leaves the cascade as it was), then the cascade started
// afresh as the load starts it and the same nodes read into it. Where no
// storage opens, or the replay stops where the library's error ends the
// load, the library's own load makes it (and parses the document again only
// then). A cascade the load leaves halfway and unusable is emptied once it
// ended.
template <class C>
bool loadCascade(C& cascade, const std::string& filename) {
    std::optional<core::LoadedDocument> document;
    try {
        document.emplace(filename);
    } catch (const std::exception&) {
        detail::startAfresh(cascade);  // before the storage reports its error
        throw;
    }
    if (!document->opened()) return cascade.load(filename);
    detail::CascadeDocument doc;
    const core::ReadEnd end = detail::replayLoad(doc, document->node());
    const CascadeRead unusable(detail::emptying(cascade), doc.leavesUnusable());
    if (end == core::ReadEnd::Stops) return cascade.load(filename);
    return detail::loaded(cascade, detail::readAfresh(cascade, document->node(), doc));
}

// The overrides of the loads: CascadeClassifier(filename) loads a new
// classifier (the library's error leaves it unmade), load(filename) the
// classifier or its interface (the cascade itself).
inline void constructFromFile(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<const std::string&> filename(c, 0);
    auto classifier = std::make_shared<cv::CascadeClassifier>();
    loadCascade(*classifier, filename.get());
    c.push(kxCppCreateStructFromPointer<cv::CascadeClassifier>(std::move(classifier)));
}
template <class C>
void loadFromFile(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<C&> self(c, 0);
    Arg<const std::string&> filename(c, 1);
    return ret(c, KX_CALL(loadCascade(self.get(), filename.get())));
}

// CascadeClassifier::read(node) reads a new cascade, which replaces the one
// held only where the read returns true.
inline void requireReadableCascade(cv::CascadeClassifier&, const cv::FileNode& node) {
    detail::CascadeDocument doc;
    core::replayRead([&] {
        if (doc.read(node)) doc.requireDetection();
    });
}

// CascadeClassifier::convert(oldcascade, newcascade) converts an old-format
// document, whose features it fills in a local of three rectangles.
inline void requireConvertibleCascade(const std::string& oldcascade, const std::string&) {
    detail::CascadeDocument doc;
    cv::FileStorage fs;
    core::replayRead([&] {
        if (!core::openToRead(fs, oldcascade)) return;
        cv::FileStorage converted(".yml", cv::FileStorage::WRITE + cv::FileStorage::MEMORY);
        doc.convert(fs.getFirstTopLevelNode(), converted);
    });
}

// Algorithm::read(node) of a cascade reads into the cascade itself, without
// the load's fresh start. Into one without stages it reads as the
// classifier's read into a new one. Into one that holds stages it adds the
// stages read to them and replaces the trees they refer to: a read that gets
// that far, or changes the feature type, the window or an LBP cascade's
// category count before it stops, is refused. Other algorithms are not
// concerned.
inline auto cascadeReadInPlace(cv::Algorithm& algorithm, const cv::FileNode& node) {
    auto* cascade = dynamic_cast<cv::BaseCascadeClassifier*>(&algorithm);
    const auto none = [] {};
    using Step = CascadeRead<std::function<void()>>;
    if (cascade == nullptr) return Step(none, false);
    detail::CascadeDocument doc;
    if (!cascade->empty()) {
        if (doc.changesLoaded(node, cascade->getFeatureType(), cascade->getOriginalWindowSize()))
            core::refuseDocument("the node would change the feature type, window or stages of the cascade it is read "
                                 "into, which holds stages of its own");
        return Step(none, false);
    }
    core::replayRead([&] {
        if (doc.read(node)) doc.requireDetection();
    });
    return Step(detail::emptying(*cascade), doc.leavesUnusable());
}

}  // namespace bindings::objdetect
