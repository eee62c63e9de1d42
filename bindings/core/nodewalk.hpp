// The elements of a node, walked and read from the storage's bytes as
// FileNode and FileNodeIterator read them, for the replays that read long
// collections (ml's trees, objdetect's cascades).
//
// What it reads of OpenCV's internals, as release 4.6.0 lays them out
// (modules/core/src/persistence.cpp and opencv2/core/persistence.hpp):
// - FileNodeIterator's protected fields (fs, blockIdx, ofs, blockSize,
//   nodeNElems, idx), which NodeCursor copies by deriving from it;
// - a node's bytes: a tag byte (the type in TYPE_MASK, NAMED), then the
//   name's index (4 bytes) where named, then the value: an int (4 bytes), a
//   double (8), or for a string, a sequence and a map a 4-byte size, and for
//   a collection its element count after it;
// - FileNode::rawSize's sizes, the iterator's block crossing
//   (FileNodeIterator::operator++), and FileNode::ptr for a block's start;
// - the storage's index of a name (the map entries' name field).
// Another release of OpenCV is to be checked against these before use.
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace bindings::core {

// A replay reads the elements its read reads, and each of FileNode's calls
// looks the storage's block up again (FileNode::ptr, Impl::getNodePtr), which
// in a long sequence costs more than the reading itself. NodeCursor walks a
// node's elements as FileNodeIterator walks them (it is one), and reads each
// scalar from its bytes as FileNode's conversions read it (FileNode::type,
// operator int, float and double in OpenCV 4.6.0's
// modules/core/src/persistence.cpp): a tag byte (the type, and NAMED), the
// name's index where named, then an int or a double. Past the last element it
// reads as the iterator's node there, an empty one: 0.
class NodeCursor {
public:
    // An iterator of no node, which walks nothing.
    NodeCursor() = default;
    // FileNode::begin.
    explicit NodeCursor(const cv::FileNode& node) { take(cv::FileNodeIterator(node, false)); }

    bool atEnd() const { return fs_ == nullptr || idx_ >= count_; }
    std::size_t remaining() const { return count_ - idx_; }
    // FileNodeIterator::operator*.
    cv::FileNode node() const { return cv::FileNode(atEnd() ? nullptr : fs_, blockIdx_, ofs_); }
    // FileNodeIterator::operator++: within the block by the element's own
    // size, across blocks as the iterator moves.
    [[gnu::always_inline]] void next() {
        if (atEnd()) return;
        const std::size_t size = rawSize();
        if (ofs_ + size < blockSize_) {
            ofs_ += size;
            ++idx_;
        } else {
            *this = acrossBlocks(*this);
        }
    }
    // FileNodeIterator::operator+=; at once over a run of ints of no name
    // within the block.
    void skip(std::size_t count) {
        if (ints(count)) {
            ofs_ += kIntSize * count;
            idx_ += count;
            return;
        }
        for (; count > 0 && !atEnd(); --count) next();
    }
    // Whether the element and the count - 1 after it are ints of no name,
    // all before the block's last byte (where next() steps over each by its
    // size alone).
    bool ints(std::size_t count) const {
        if (atEnd() || count > remaining() || ofs_ + kIntSize * count >= blockSize_) return false;
        const uchar* p = bytes();
        bool all = true;
        for (std::size_t k = 0; k < count; ++k) all &= p[kIntSize * k] == cv::FileNode::INT;
        return all;
    }
    // The k-th int of such a run.
    int intOfRun(std::size_t k) const { return intAt(bytes() + kIntSize * k + 1); }
    // A walk over the element's own elements, as a cursor made of node()
    // walks them; within the block from the element's bytes.
    [[gnu::always_inline]] NodeCursor children() const {
        if (atEnd()) return NodeCursor();
        NodeCursor c(*this);
        c.idx_ = 0;
        const int t = type();
        if (t == cv::FileNode::SEQ || t == cv::FileNode::MAP) {
            c.count_ = static_cast<unsigned>(intAt(value() + 4));
            c.ofs_ = ofs_ + static_cast<std::size_t>(value() - bytes()) + 8;
            if (c.ofs_ >= blockSize_) return NodeCursor(node());
        } else {
            c.count_ = t == cv::FileNode::NONE ? 0 : 1;
        }
        return c;
    }

    // The element's type, size and value, as FileNode's own reading of it.
    int type() const { return atEnd() ? cv::FileNode::NONE : *bytes() & cv::FileNode::TYPE_MASK; }
    std::size_t size() const {
        const int t = type();
        if (t == cv::FileNode::SEQ || t == cv::FileNode::MAP) return static_cast<unsigned>(intAt(value() + 4));
        return t != cv::FileNode::NONE ? 1 : 0;
    }
    int toInt() const {
        if (atEnd()) return 0;
        return type() == cv::FileNode::INT ? intAt(value()) : type() == cv::FileNode::REAL ? cvRound(realAt(value())) : 0x7fffffff;
    }
    float toFloat() const {
        if (atEnd()) return 0.f;
        return type() == cv::FileNode::INT    ? static_cast<float>(intAt(value()))
               : type() == cv::FileNode::REAL ? static_cast<float>(realAt(value()))
                                              : FLT_MAX;
    }
    // The storage's index of the element's name, where it is an entry of a map.
    unsigned nameIndex() const { return static_cast<unsigned>(intAt(bytes() + 1)); }
    const cv::FileStorage::Impl* storage() const { return fs_; }

private:
    // An int of no name: its tag byte and its value.
    static constexpr std::size_t kIntSize = 5;
    // The iterator's own state, which its derived classes reach.
    struct Iterator : cv::FileNodeIterator {
        Iterator(const cv::FileNodeIterator& it) : cv::FileNodeIterator(it) {}
        explicit Iterator(const NodeCursor& c) {
            fs = c.fs_;
            blockIdx = c.blockIdx_;
            ofs = c.ofs_;
            blockSize = c.blockSize_;
            nodeNElems = c.count_;
            idx = c.idx_;
        }
        void into(NodeCursor& c) const {
            c.fs_ = fs;
            c.blockIdx_ = blockIdx;
            c.ofs_ = ofs;
            c.blockSize_ = blockSize;
            c.count_ = nodeNElems;
            c.idx_ = idx;
        }
    };
    // The iterator's step from the cursor `c`, as a value (so that a walk
    // keeps its cursor in registers).
    [[gnu::noinline]] static NodeCursor acrossBlocks(NodeCursor c) {
        Iterator it(c);
        ++it;
        c.take(it);
        return c;
    }
    void take(const cv::FileNodeIterator& from) {
        Iterator(from).into(*this);
        if (fs_ != nullptr) block_ = cv::FileNode(fs_, blockIdx_, 0).ptr();
    }
    const uchar* bytes() const { return block_ + ofs_; }
    const uchar* value() const { return bytes() + ((*bytes() & cv::FileNode::NAMED) ? 5 : 1); }
    static int intAt(const uchar* p) {
        int v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static double realAt(const uchar* p) {
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // FileNode::rawSize.
    std::size_t rawSize() const {
        const std::size_t head = value() - bytes();
        switch (type()) {
            case cv::FileNode::INT: return head + 4;
            case cv::FileNode::REAL: return head + 8;
            case cv::FileNode::NONE: return head;
            default: return head + 4 + static_cast<std::size_t>(intAt(value()));
        }
    }

    cv::FileStorage::Impl* fs_ = nullptr;
    std::size_t blockIdx_ = 0, ofs_ = 0, blockSize_ = 0, count_ = 0, idx_ = 0;
    const uchar* block_ = nullptr;
};

// The entries of maps found by name as FileNode::operator[] finds them: the
// first entry of the name (a cursor at it, which reads as that node), none
// (an empty cursor) where there is none or the node has no storage, and the
// operator's own error where the node is no map. Each entry is known by the
// storage's index of its name (a storage gives each name one index), whose
// name is asked where the index is not among those known (a few slots, by
// the index's low bits); once a name's index is found, the entries of that
// name are told by the index alone.
class NodeKeys {
public:
    static constexpr std::size_t kNames = 8;
    NodeKeys(std::initializer_list<const char*> names) : count_(names.size()) {
        if (names.size() > kNames) throw std::logic_error("NodeKeys: more names than it holds");
        std::copy(names.begin(), names.end(), names_.begin());
    }

    NodeCursor find(const NodeCursor& at, std::size_t which) {
        if (at.atEnd()) return NodeCursor();
        if (at.type() != cv::FileNode::MAP) return NodeCursor(at.node()[names_[which]]);
        Slot& known = known_[which];
        for (NodeCursor e = at.children(); !e.atEnd(); e.next()) {
            const unsigned index = e.nameIndex();
            if (known.storage == e.storage() ? index == known.index : nameOf(e) == static_cast<int>(which)) {
                known = {e.storage(), index, static_cast<int>(which)};
                return e;
            }
        }
        return NodeCursor();
    }
    NodeCursor find(const cv::FileNode& map, std::size_t which) {
        if (map.empty()) return NodeCursor();
        if (!map.isMap()) return NodeCursor(map[names_[which]]);
        for (NodeCursor e(map); !e.atEnd(); e.next())
            if (nameOf(e) == static_cast<int>(which)) return e;
        return NodeCursor();
    }

private:
    static constexpr std::size_t kSlots = 64;
    struct Slot {
        const cv::FileStorage::Impl* storage = nullptr;
        unsigned index = 0;
        int name = -1;  // its place among names_, or -1
    };
    int nameOf(const NodeCursor& e) {
        const unsigned index = e.nameIndex();
        Slot& slot = slots_[index % kSlots];
        if (slot.storage != e.storage() || slot.index != index) learn(slot, e.storage(), index, e.node());
        return slot.name;
    }
    [[gnu::noinline]] void learn(Slot& slot, const cv::FileStorage::Impl* storage, unsigned index, const cv::FileNode& node) {
        const std::string name = node.name();
        slot = {storage, index, -1};
        for (std::size_t i = 0; i < count_; ++i)
            if (name == names_[i]) slot.name = static_cast<int>(i);
    }

    std::array<const char*, kNames> names_{};
    std::size_t count_;
    Slot slots_[kSlots];
    std::array<Slot, kNames> known_{};  // each name's index, once found
};

}  // namespace bindings::core
