// The rule of the library's singular value decomposition on infinities,
// which every key that decomposes a matrix so shares: the decompositions and
// solvers (bindings/core/solvers.hpp), the inversions and solutions of the
// matrix algebra (bindings/core/algebra.hpp) and of matrices and their
// expressions (bindings/core/mat.hpp).
#pragma once

#include <algorithm>
#include <cmath>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"

namespace bindings::core {

// From 25 elements on its long side the library hands a single-channel
// float matrix's SVD to LAPACK's gesdd (below that it rotates the matrix
// itself). gesdd scales a matrix whose largest magnitude is infinite by 0,
// which leaves NaN where the infinities were and zeros elsewhere, and then
// iterates on it: with singular vectors and 26 or more on the short side its
// divide-and-conquer step meets the NaN in LAPACK's scaling, whose error
// handler prints and ends the process; otherwise its QR or qd iteration
// either never converges (a hang) or returns NaN, as the infinities' places
// decide, which no check short of that iteration tells apart: any infinity
// there is refused. A short side of one or two converges at once, and a NaN
// anywhere makes gesdd return before it scales: those stay the library's.
constexpr int kLapackSvdSide = 25;
template <typename T>
bool infiniteWithoutNaN(const cv::Mat& m) {
    bool infinite = false;
    for (int i = 0; i < m.rows; ++i) {
        const T* row = m.ptr<T>(i);
        for (int j = 0; j < m.cols; ++j) {
            if (std::isnan(row[j])) return false;
            infinite = infinite || std::isinf(row[j]);
        }
    }
    return infinite;
}
// Refuses such a matrix, named `name`.
inline void requireDecomposable(const cv::Mat& m, const Named& name) {
    if (m.dims > 2 || (m.type() != CV_32FC1 && m.type() != CV_64FC1)) return;
    if (std::max(m.rows, m.cols) < kLapackSvdSide || std::min(m.rows, m.cols) < 3) return;
    if (m.type() == CV_32FC1 ? infiniteWithoutNaN<float>(m) : infiniteWithoutNaN<double>(m))
        refuse(refusal::kInvalidArgument,
               "%s of %d rows and %d columns holds an infinity and no NaN, on which LAPACK's singular value "
               "decomposition (from %d elements on the long side) never ends or ends the process; it needs finite "
               "values",
               name.c_str(), m.rows, m.cols, kLapackSvdSide);
}

}  // namespace bindings::core
