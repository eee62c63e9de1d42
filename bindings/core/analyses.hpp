// The analyses read from documents: PCA's read of a node and LDA's loads
// (listed in bindings/core/solvers.guards and solvers.overrides), over the
// document check.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "bindings/runtime.hpp"
#include "bindings/core/documents.hpp"

namespace bindings::core {

// PCA::read (modules/core/src/pca.cpp) asserts a node named "PCA", then reads
// its vectors, values and mean through the matrix read; LDA::load (lda.cpp)
// reads its component count, then its eigenvalues and eigenvectors so, from
// the storage's top level (by name, from the storage it opens on the file:
// the load's own body below). A matrix node the read would write past its
// arrays for is refused before the object reads anything.
inline void requireReadableAnalysis(const cv::PCA&, const cv::FileNode& fn) {
    bool named = false;
    if (!onTheLibrarysPath([&] { named = !fn.empty() && static_cast<std::string>(fn["name"]) == "PCA"; }) || !named)
        return;  // the read's assertion, or the library's error before it
    requireReadableMatrices({fn["vectors"], fn["values"], fn["mean"]});
}
inline void requireReadableAnalysis(const cv::LDA&, const cv::FileStorage& fs) {
    if (!onTheLibrarysPath([&] {
            int components = 0;
            fs["num_components"] >> components;
        }))
        return;
    requireReadableMatrices({fs["eigenvalues"], fs["eigenvectors"]});
}
// LDA::load(filename) (modules/core/src/lda.cpp): the document opened once,
// as the load opens it (its text checked first), the analysis's read
// replayed on the storage, then the same storage read by the analysis as the
// load reads it; a file the storage does not open is the library's load to
// report.
inline void loadAnalysisFile(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::LDA&> self(c, 0);
    Arg<const std::string&> filename(c, 1);
    const LoadedDocument document(filename.get());
    if (!document.opened()) return ret(c, KX_CALL(self.get().load(filename.get())));
    requireReadableAnalysis(self.get(), document.storage());
    return ret(c, KX_CALL(self.get().load(document.storage())));
}

}  // namespace bindings::core
