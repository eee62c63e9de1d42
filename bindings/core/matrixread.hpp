// Matrices read from a node (cv::read of a node into a Mat, FileNode::mat,
// persistence.cpp and persistence_types.cpp), and the element format
// decoder they and the base64 blocks share (fs::decodeFormat).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/documentreader.hpp"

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

// The matrix reader (cv::read of a node into a Mat, FileNode::mat) decodes
// the node's "dt" into an array of CV_FS_MAX_FMT_PAIRS ints through a
// decoder that writes up to twice as many, and reads the extents of a matrix
// without "rows" from "sizes" into an array of CV_MAX_DIM ints, one element
// of "sizes" after the other until the first that is no number, however many
// it has: past either array it writes over the stack. Whether the reader
// gets there is decided on the node as the reader itself decides it;
// anything it reports an error for first stays its own.
constexpr int kMaxMatrixDims = 32;  // CV_MAX_DIM, the reader's extents
inline bool readsPastItsArrays(const cv::FileNode& node) {
    try {
        if (node.empty() || !node.isMap()) return false;  // default, or the reader's error
        std::string dt;
        cv::read(node["dt"], dt, std::string());
        if (dt.empty()) return false;
        const detail::DecodedFormat f = detail::decodeFormat(dt.c_str());
        if (f.highest >= detail::kMaxFmtPairs) return true;
        if (f.error || f.pairs != 1 || f.counts[0] >= CV_CN_MAX) return false;
        int rows = -1;
        cv::read(node["rows"], rows, -1);
        if (rows >= 0) return false;
        const cv::FileNode sizes = node["sizes"];
        if (sizes.empty() || sizes.size() <= static_cast<std::size_t>(kMaxMatrixDims)) return false;
        cv::FileNodeIterator it = sizes.begin();
        for (int k = 0; k <= kMaxMatrixDims; ++k, ++it) {
            const cv::FileNode n = *it;
            if (!n.isInt() && !n.isReal()) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;  // the reader reports the same error
    }
}
inline void requireReadableMatrix(const cv::FileNode& node) {
    if (readsPastItsArrays(node)) refuse(refusal::kInvalidArgument);
}

// A check that replays a read of the library's reads a matrix the way that
// read does (cv::read of the node into a Mat), and so refuses the node where
// the library's read would write past its arrays, before either reads it.
inline void readMatrix(const cv::FileNode& node, cv::Mat& m) {
    requireReadableMatrix(node);
    node >> m;
}

// A read that takes matrices from `nodes` one after the other, replayed: the
// first node the matrix read would write past its arrays for is refused; an
// error the read reports at a node ends the check there, as it ends the read.
inline void requireReadableMatrices(std::initializer_list<cv::FileNode> nodes) {
    for (const cv::FileNode& node : nodes) {
        cv::Mat m;
        try {
            readMatrix(node, m);
        } catch (const std::exception&) {
            return;
        }
    }
}

}  // namespace bindings::core
