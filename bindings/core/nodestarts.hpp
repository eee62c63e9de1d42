// Where the nodes of a storage start, for the checks of the node positions
// the host gives (bindings/core/storage.hpp): the positions are gathered by
// one walk of the storage's trees, kept with the storage's record, and each
// check is then a lookup, whatever the document's size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

namespace bindings::core {

// Calls each(node) for every node of the storage's trees, root(s) for s = 0,
// 1, ... up to the first empty one, in document order: each tree walked with
// its open collections' iterators on a stack.
template <class Each>
void forEachNode(const cv::FileStorage& fs, Each&& each) {
    std::vector<std::pair<cv::FileNodeIterator, cv::FileNodeIterator>> open;
    const auto visit = [&](const cv::FileNode& n) {
        each(n);
        if (n.isMap() || n.isSeq()) open.emplace_back(n.begin(), n.end());
    };
    for (int s = 0;; ++s) {
        const cv::FileNode root = fs.root(s);
        if (root.empty()) return;
        visit(root);
        while (!open.empty()) {
            auto& [at, end] = open.back();
            if (at == end) {
                open.pop_back();
                continue;
            }
            const cv::FileNode n = *at;
            ++at;
            visit(n);  // may grow the stack: `at` and `end` are not used after it
        }
    }
}

// The positions (blockIdx, ofs) where the nodes of a storage's
// implementation object start: the nodes of the tree of every stream, root(s)
// for s = 0, 1, ... up to the first empty one.
//
// A document of a few megabytes has millions of nodes, so the positions are
// one sorted array of 64-bit words, blockIdx in the high half and ofs in the
// low, 8 bytes a node and a binary search a lookup; a node-based set would
// take 40 bytes and more a node, each in an allocation of its own. A position
// that does not fit in two halves (a block of 4 GiB or more) is kept as a pair
// in a second sorted array.
class NodeStarts {
public:
    NodeStarts() = default;  // no node: the positions of a storage without trees
    explicit NodeStarts(const cv::Ptr<cv::FileStorage::Impl>& impl) {
        cv::FileStorage view;  // a second storage over the same object; its end leaves the object open
        view.p = impl;
        // In document order, the positions come out mostly sorted.
        forEachNode(view, [&](const cv::FileNode& n) { add(n.blockIdx, n.ofs); });
        sortedOnce(packed_);
        sortedOnce(wide_);
    }

    bool holds(std::size_t blockIdx, std::size_t ofs) const {
        if (packs(blockIdx, ofs)) return std::binary_search(packed_.begin(), packed_.end(), packed(blockIdx, ofs));
        return std::binary_search(wide_.begin(), wide_.end(), std::pair{blockIdx, ofs});
    }
    std::size_t count() const { return packed_.size() + wide_.size(); }
    std::size_t bytes() const { return packed_.capacity() * sizeof packed_[0] + wide_.capacity() * sizeof wide_[0]; }

private:
    static bool packs(std::size_t blockIdx, std::size_t ofs) { return blockIdx <= UINT32_MAX && ofs <= UINT32_MAX; }
    static std::uint64_t packed(std::size_t blockIdx, std::size_t ofs) {
        return static_cast<std::uint64_t>(blockIdx) << 32 | static_cast<std::uint64_t>(ofs);
    }
    void add(std::size_t blockIdx, std::size_t ofs) {
        if (packs(blockIdx, ofs))
            packed_.push_back(packed(blockIdx, ofs));
        else
            wide_.emplace_back(blockIdx, ofs);
    }
    template <class V>
    static void sortedOnce(V& v) {
        if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        v.shrink_to_fit();
    }

    std::vector<std::uint64_t> packed_;
    std::vector<std::pair<std::size_t, std::size_t>> wide_;
};

// A storage's node starts as its record keeps them: made the first time a
// position is checked, kept until dropped where the storage's contents can
// change or end, and counted each time they are made.
class KeptNodeStarts {
public:
    // Under the lock of the record.
    const std::shared_ptr<const NodeStarts>& kept() const { return starts_; }
    // Keeps `made` unless a set was kept meanwhile; the set kept.
    const std::shared_ptr<const NodeStarts>& keep(std::shared_ptr<const NodeStarts> made) {
        ++made_;
        if (starts_ == nullptr) starts_ = std::move(made);
        return starts_;
    }
    void drop() { starts_.reset(); }
    unsigned made() const { return made_; }
    std::size_t bytes() const { return starts_ == nullptr ? 0 : starts_->bytes(); }

private:
    std::shared_ptr<const NodeStarts> starts_;
    unsigned made_ = 0;
};

// Whether (blockIdx, ofs) is where a node of `impl` starts. `withRecord(f)`
// calls f with impl's KeptNodeStarts under the record's lock; the walk that
// makes the set runs outside that lock, so that other calls do not wait for
// it, and the set is read outside it through a share of its own.
template <class WithRecord>
bool startsNode(const cv::Ptr<cv::FileStorage::Impl>& impl, std::size_t blockIdx, std::size_t ofs,
                WithRecord&& withRecord) {
    std::shared_ptr<const NodeStarts> starts;
    withRecord([&](KeptNodeStarts& k) { starts = k.kept(); });
    if (starts == nullptr) {
        auto made = std::make_shared<const NodeStarts>(impl);
        withRecord([&](KeptNodeStarts& k) { starts = k.keep(std::move(made)); });
    }
    return starts->holds(blockIdx, ofs);
}

}  // namespace bindings::core
