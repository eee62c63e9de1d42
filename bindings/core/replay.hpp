// What every replay of one of OpenCV's reads assumes. A replay follows a
// read of the library's (a parser over a document's text, a learner's or a
// cascade's read of its nodes) statement by statement before the call, with
// what the read keeps reduced to what its checks need, and ends one of three
// ways, as the read itself would:
// - the read stops with OpenCV's own error (or its false result): the
//   replay stops there too (readStops), and the call reports what OpenCV
//   reports;
// - the read would fault, or leave what the object's use faults on: the
//   document is refused (refuseDocument), before anything is read;
// - the read reads it: the call goes on.
//
// A load of the library's opens its document itself: the keys that load
// open it once, as the load opens it (LoadedDocument, in
// bindings/core/documents.hpp), replay the read on the
// nodes of that storage and then hand the same node to the object's own
// read, so that the document is parsed once.
#pragma once

#include <cfloat>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"

namespace bindings::core {

// Where OpenCV's read stops with its own error: thrown by a replay, caught
// by replayRead.
struct ReadStops {};
[[noreturn]] inline void readStops() { throw ReadStops{}; }

// Where OpenCV's read would fault: the one refusal of a faulty document,
// "InvalidArgument" and the reason, which names the node and the rule it
// breaks with the values involved.
[[noreturn]] [[gnu::format(printf, 1, 2)]] inline void refuseDocument(const char* format, ...) {
    std::va_list reason;
    va_start(reason, format);
    kx::kxCppRefusal thrown(refusal::kInvalidArgument, format, reason);
    va_end(reason);
    throw thrown;
}

// How a replay ended, where it did not refuse.
enum class ReadEnd { Reads, Stops };

// Runs a replay on the library's path (onTheLibrarysPath): Stops where it
// stopped at OpenCV's own error (readStops, or an error OpenCV's node
// reading reports while the replay reads), Reads where it ran to its end; a
// refusal passes through.
template <typename F>
ReadEnd replayRead(F&& replay) {
    try {
        return onTheLibrarysPath(std::forward<F>(replay)) ? ReadEnd::Reads : ReadEnd::Stops;
    } catch (const ReadStops&) {
        return ReadEnd::Stops;
    }
}

// ---- the elements of a node, as FileNode reads them ---------------------------
//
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
    void next() {
        if (atEnd()) return;
        const std::size_t size = rawSize();
        if (ofs_ + size < blockSize_) {
            ofs_ += size;
            ++idx_;
        } else {
            Iterator it(*this);
            ++it;
            take(it);
        }
    }
    // FileNodeIterator::operator+=.
    void skip(std::size_t count) {
        for (; count > 0 && !atEnd(); --count) next();
    }
    // A walk over the element's own elements, as a cursor made of node()
    // walks them; within the block from the element's bytes.
    NodeCursor children() const {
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
// storage's index of its name, whose name is asked where the index is not
// among those known (a few slots, by the index's low bits).
class NodeKeys {
public:
    NodeKeys(std::initializer_list<const char*> names) : names_(names.begin(), names.end()) {}

    NodeCursor find(const NodeCursor& at, std::size_t which) {
        if (at.atEnd()) return NodeCursor();
        if (at.type() != cv::FileNode::MAP) return NodeCursor(at.node()[names_[which]]);
        for (NodeCursor e = at.children(); !e.atEnd(); e.next())
            if (nameOf(e) == static_cast<int>(which)) return e;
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
        if (slot.storage != e.storage() || slot.index != index) {
            const std::string name = e.node().name();
            slot = {e.storage(), index, -1};
            for (std::size_t i = 0; i < names_.size(); ++i)
                if (name == names_[i]) slot.name = static_cast<int>(i);
        }
        return slot.name;
    }

    std::vector<std::string> names_;
    Slot slots_[kSlots];
};

}  // namespace bindings::core
