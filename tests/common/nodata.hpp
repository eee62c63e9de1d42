// Inputs without data: a key held to the library called directly on the same
// input, with its one result compared where the call returns, and matrices
// of small values. For the suites' no_data tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/boundobjects.hpp"
#include "common/guarded.hpp"
#include "common/outcomes.hpp"

namespace nodata {

using namespace freetest;

// The key against the library called directly on the same input (in a child
// process, where a call that has not returned within a minute never ends:
// the host would never get its answer): where the call ends the process or
// never ends, the key is refused with one "InvalidArgument" report (in a
// child); where it returns, the key returns and `same` checks the result
// (both run in this process); where it throws, the key reports one error
// (the library's, or a refusal of a shape it would fault on had the element
// types been ones it takes).
inline End expectDirectOrRefused(const std::string& key, const std::vector<const HArray*>& in,
                                 const std::function<void()>& direct,
                                 const std::function<void(const testhost::CallResult&)>& same) {
    const End d = outcomes::directEnd(direct, 60);
    if (outcomes::ends(d)) {
        expectRefusedInChild(key, in);
    } else if (d == End::Returns) {
        same(call(key, in));
    } else {
        const testhost::CallResult r = call(key, in);
        EXPECT_EQ(r.errorCalls, 1);
        EXPECT_EQ(r.outputCalls, 0);
    }
    return d;
}

// The same for a call whose one result is the matrix `result` the key
// writes: `into` makes the library's own result in the matrix it is given.
inline End expectSameOrRefused(const std::string& key, const std::vector<const HArray*>& in, const cv::Mat& result,
                               const std::function<void(cv::Mat&)>& into) {
    return expectDirectOrRefused(
        key, in,
        [&] {
            cv::Mat r;
            into(r);
        },
        [&](const testhost::CallResult& r) {
            expectSilent(r);
            cv::Mat expected;
            into(expected);
            EXPECT_TRUE(sameMat(result, expected));
        });
}

// Small values (0 to 4) of any type from a seed.
inline cv::Mat filled(int rows, int cols, int type, int seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 4);
    return m;
}

}  // namespace nodata
