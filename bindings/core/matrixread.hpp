// Matrices read from a node (cv::read of a node into a Mat, FileNode::mat,
// persistence.cpp and persistence_types.cpp), and the element format
// decoder they and the base64 blocks share (fs::decodeFormat).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/documentreader.hpp"
#include "bindings/core/replay.hpp"

namespace bindings::core {

namespace detail {

// The most element types a format string ("dt") may name.
constexpr int kMaxFmtPairs = 128;

// decodeFormat(dt, pairs, kMaxFmtPairs): the pairs (count, depth) of an
// element format string. The library writes them into an array of
// 2 * kMaxFmtPairs ints in some callers and of kMaxFmtPairs in others (the
// matrix reader's, the element size's); `highest` is the highest index it
// writes before it returns or reports an error (`error`). Counts merged
// into one pair add up as the library's ints do, wrapping past INT_MAX.
struct DecodedFormat {
    bool error = false;
    int pairs = 0;
    int highest = -1;
    bool pointerType = false;  // an 'r' element, which no reader of data takes
    std::vector<int> counts, depths;  // of each pair
};
inline DecodedFormat decodeFormat(const char* dt) {
    DecodedFormat out;
    const int len = static_cast<int>(std::strlen(dt));
    if (len == 0) return out;
    static const char symbols[] = "ucwsifdh";
    constexpr int kPointer = 56;  // CV_SEQ_ELTYPE_PTR, the depth of 'r'
    int fmt[2 * kMaxFmtPairs + 2] = {};
    auto put = [&](int idx, int v) {
        out.highest = std::max(out.highest, idx);
        fmt[idx] = v;
    };
    const int maxLen = 2 * kMaxFmtPairs;
    int i = 0;
    put(0, 0);
    for (int k = 0; k < len; k++) {
        const char c = dt[k];
        if (isDigit(c)) {
            int count = c - '0';
            if (isDigit(dt[k + 1])) {
                char* endptr = nullptr;
                count = static_cast<int>(std::strtol(dt + k, &endptr, 10));
                k = static_cast<int>(endptr - dt) - 1;
            }
            if (count <= 0) {
                out.error = true;
                return out;
            }
            put(i, count);
        } else {
            int depth;
            if (c == 'r') {
                depth = kPointer;
                out.pointerType = true;
            } else {
                const char* pos = std::strchr(symbols, c);
                if (pos == nullptr) {
                    out.error = true;
                    return out;
                }
                depth = static_cast<int>(pos - symbols);
            }
            if (fmt[i] == 0) put(i, 1);
            put(i + 1, depth);
            if (i > 0 && fmt[i + 1] == fmt[i - 1]) {
                put(i - 2, static_cast<int>(static_cast<unsigned>(fmt[i - 2]) + static_cast<unsigned>(fmt[i])));
            } else {
                i += 2;
                if (i >= maxLen) {
                    out.error = true;
                    return out;
                }
            }
            put(i, 0);
        }
    }
    out.pairs = i / 2;
    for (int p = 0; p < out.pairs; p++) {
        out.counts.push_back(fmt[2 * p]);
        out.depths.push_back(fmt[2 * p + 1]);
    }
    return out;
}

}  // namespace detail

// The matrix reader (cv::read of a node into a Mat, FileNode::mat, in
// persistence_types.cpp) decodes the node's "dt" into an array of
// CV_FS_MAX_FMT_PAIRS ints through a decoder that writes up to twice as many,
// and reads the extents of a matrix without "rows" from "sizes" into an array
// of CV_MAX_DIM ints, one element of "sizes" after the other until the first
// that is no number, however many it has: past either array it writes over
// the stack. Whether the reader gets there is decided on the node as the
// reader itself decides it; anything it reports an error for first stays its
// own.
constexpr int kMaxMatrixDims = 32;  // CV_MAX_DIM, the reader's extents

// The matrix the reader makes of a node, without its elements: its element
// type and extents as cv::Mat holds them.
struct MatrixShape {
    int type = CV_8UC1;
    int dims = 0;
    int rows = 0, cols = 0;  // -1 both past two dimensions
    std::size_t total = 0;   // elements, as Mat::total wraps their product
    std::size_t step = 0;    // the bytes of the first dimension's step, Mat::step[0]
    std::size_t elemSize() const { return CV_ELEM_SIZE(type); }
    std::int64_t bytes() const { return static_cast<std::int64_t>(total * elemSize()); }
    bool empty() const { return total == 0; }
};

// cv::read(node, Mat) replayed into a new matrix without its elements: the
// reader's two arrays (refused where it writes past one), the matrix it
// creates of the extents (Mat::create and setSize in
// modules/core/src/matrix.cpp) and the count of elements it asserts for
// them. Where the reader reports its error, readStops(). Whether
// each element is a number, which the reader finds only as it converts them,
// is NodeReads' to ask.
inline MatrixShape matrixShape(const cv::FileNode& node) {
    MatrixShape m;
    if (node.empty()) return m;      // the default: an empty matrix
    if (!node.isMap()) readStops();  // no "dt" in it: asserted
    std::string dt;
    cv::read(node["dt"], dt, std::string());
    if (dt.empty()) readStops();
    const detail::DecodedFormat f = detail::decodeFormat(dt.c_str());
    if (f.highest >= detail::kMaxFmtPairs)
        refuseDocument("the dt of %zu characters of the matrix node \"%s\" decodes into %d ints, past the %d of the "
                       "matrix reader's array",
                       dt.size(), node.name().c_str(), f.highest + 1, detail::kMaxFmtPairs);
    if (f.error || f.pairs != 1 || f.counts[0] >= CV_CN_MAX) readStops();  // decodeSimpleFormat's error
    const int type = CV_MAKETYPE(f.depths[0], f.counts[0]);
    int rows = -1;
    cv::read(node["rows"], rows, -1);
    std::vector<int> sizes;
    if (rows >= 0) {
        int cols = -1;
        cv::read(node["cols"], cols, -1);
        sizes = {rows, cols};
    } else {
        // readRaw("i", sizes, dims * sizeof(int)): one int of each element,
        // where it is a number.
        const cv::FileNode extents = node["sizes"];
        if (extents.empty()) readStops();
        const int dims = static_cast<int>(extents.size());
        cv::FileNodeIterator it = extents.begin();
        for (int k = 0; k < dims; ++k, ++it) {
            const cv::FileNode e = *it;
            if (!e.isInt() && !e.isReal()) readStops();
            if (k == kMaxMatrixDims)
                refuseDocument("the sizes of the matrix node \"%s\" list %d numbers, past the %d extents of the matrix reader",
                               node.name().c_str(), dims, kMaxMatrixDims);
            sizes.push_back(e.isInt() ? static_cast<int>(e) : cv::saturate_cast<int>(static_cast<double>(e)));
        }
    }
    // Mat::create: no extents create nothing; a negative one is asserted.
    if (!sizes.empty()) {
        m.type = type;
        m.dims = std::max(static_cast<int>(sizes.size()), 2);
        m.total = 1;
        for (const int s : sizes) {
            if (s < 0) readStops();
            m.total *= static_cast<std::size_t>(s);
        }
        m.step = m.elemSize();
        for (std::size_t i = 1; i < sizes.size(); ++i) m.step *= static_cast<std::size_t>(sizes[i]);
        m.rows = m.dims == 2 ? sizes[0] : -1;
        m.cols = m.dims == 2 ? (sizes.size() == 2 ? sizes[1] : 1) : -1;
    }
    const cv::FileNode data = node["data"];
    if (data.empty() || data.size() != m.total * CV_MAT_CN(m.type)) readStops();
    return m;
}

// The matrix read's guard (FileNode::mat): refused where the reader writes
// past its arrays.
inline void requireReadableMatrix(const cv::FileNode& node) {
    replayRead([&] { matrixShape(node); });
}

// The elements FileNode::readRaw walks in a node: none in a missing or none
// node, the entries of a sequence or a map, the node itself otherwise.
inline std::size_t rawElements(const cv::FileNode& node) {
    if (node.empty() || node.isNone()) return 0;
    return node.isSeq() || node.isMap() ? node.size() : 1;
}

// The nodes a replay reads as the read takes them, without converting the
// elements its checks do not need: a matrix (cv::read of a node into a Mat)
// whose extents a check needs is read by its shape, one whose values it
// needs is read whole, and numbers read raw (FileNode::readRaw) are counted.
// Whether the elements left unconverted are numbers, as the reader requires,
// is asked only where the replay is about to refuse (run): a read that
// reports an error at an element stops before any fault after it.
class NodeReads {
public:
    MatrixShape shape(const cv::FileNode& node) {
        const MatrixShape m = matrixShape(node);
        if (!m.empty()) matrices_.push_back(node);
        return m;
    }
    cv::Mat whole(const cv::FileNode& node) {
        matrixShape(node);
        cv::Mat m;
        node >> m;
        return m;
    }
    // readRaw of `count` numbers from `node` (the entries of a sequence or a
    // map, else the node itself): a node without elements is left alone;
    // false where the read reports its error for the elements it lacks.
    bool numbers(const cv::FileNode& node, std::size_t count) {
        const std::size_t elements = rawElements(node);
        if (elements == 0 || count == 0) return true;
        if (elements < count) return false;
        if (!node.isSeq() && !node.isMap()) return node.isInt() || node.isReal();
        raw_.push_back({node, count});
        return true;
    }

    // replayRead, whose refusal stands only where every element left
    // unconverted before it converts.
    template <typename F>
    ReadEnd run(F&& replay) const {
        try {
            return replayRead(replay);
        } catch (const kx::kxCppRefusal&) {
            if (!converts()) return ReadEnd::Stops;
            throw;
        }
    }

private:
    bool converts() const {
        for (const cv::FileNode& node : matrices_) {
            if (!onTheLibrarysPath([&] {
                    cv::Mat m;
                    node >> m;
                }))
                return false;
        }
        for (const auto& [node, count] : raw_) {
            cv::FileNodeIterator it = node.begin();
            for (std::size_t i = 0; i < count; ++i, ++it) {
                const cv::FileNode e = *it;
                if (!e.isInt() && !e.isReal()) return false;
            }
        }
        return true;
    }

    std::vector<cv::FileNode> matrices_;
    std::vector<std::pair<cv::FileNode, std::size_t>> raw_;
};

// A read that takes matrices from `nodes` one after the other, replayed: the
// first node the matrix read would write past its arrays for is refused; an
// error the read reports at a node ends the check there, as it ends the read.
inline void requireReadableMatrices(std::initializer_list<cv::FileNode> nodes) {
    NodeReads reads;
    reads.run([&] {
        for (const cv::FileNode& node : nodes) reads.shape(node);
    });
}

}  // namespace bindings::core
