// The names of the suites of the sparse-matrix, accelerator-memory and
// persistence keys: the prelude, the single result of a key as a host value
// (common/libtest.hpp), handles with given fields, dense matrices through
// the host-image classes (common/hostimages.hpp), host-side arrays
// (common/hostarrays.hpp), refusal checks (common/checks.hpp) and where a
// storage's nodes start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/prelude.hpp"

namespace coretest {

using namespace prelude;
using namespace errors;

using libtest::intResult;
using libtest::realResult;
using libtest::textResult;

// A handle struct with the given fields (a forged or edited handle).
inline HArray handle(std::uint64_t address, std::uint32_t classId, std::uint64_t holder = 0, std::uint32_t holderId = 0) {
    return testhost::makeHandle({address, classId, holder, holderId});
}
// The same handle with other identifiers.
inline HArray withIds(const HArray& h, std::uint32_t classId, std::uint32_t holderId) {
    return libtest::changed(h, [&](HandleFields& f) {
        f.classID = classId;
        f.sharedPtrClassID = holderId;
    });
}
using libtest::borrowed;

using hostimages::Elem;
using hostimages::emptyMatrixOf;
using hostimages::matrixOf;
using hostimages::valuesOf;

using hostarrays::elementsOf;

using checks::expectRefused;
using checks::opencvError;
using checks::refusedWith;
using checks::sameValues;

// Where OpenCV's own walk of a storage finds nodes, in document order: every
// node of every stream's tree.
inline std::vector<std::pair<std::size_t, std::size_t>> nodePositions(const cv::FileStorage& fs) {
    std::vector<std::pair<std::size_t, std::size_t>> at;
    const auto walk = [&](const auto& self, const cv::FileNode& n) -> void {
        at.emplace_back(n.blockIdx, n.ofs);
        if (n.isMap() || n.isSeq())
            for (const cv::FileNode& e : n) self(self, e);
    };
    for (int s = 0; !fs.root(s).empty(); ++s) walk(walk, fs.root(s));
    return at;
}

}  // namespace coretest
