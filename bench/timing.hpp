// Timing helper shared by the benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace bench {

// Best of several runs of `n` calls, in nanoseconds per call.
inline double nsPerCall(const std::function<void()>& f, int n, int runs = 7) {
    double best = 1e300;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
    }
    return best;
}

}  // namespace bench
