// The records bench's kit (records_bench.cpp): rounds of calls timed and
// their medians, rows of figures printed with their growth, calls over
// targets of each size and the matrices the Parts make through the
// library; and the Parts, one function each (records_bench_live.cpp: Parts
// 1 to 4, records_bench_proxies.cpp: 5 to 8 and 11, records_bench_views.cpp:
// 9 and 10).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "calls.hpp"

namespace recordsbench {

using bench::Caller;
using testhost::HArray;

inline constexpr int kRounds = 9;

using Clock = std::chrono::steady_clock;

// Calls in a round of `f`: about 10 ms of calls (one at least), as a first
// call takes.
inline int callsPerRound(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    const double first = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return static_cast<int>(std::clamp(10000.0 / std::max(first, 0.01), 1.0, 4000.0));
}

inline double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Row {
    std::string what;
    std::function<void()> call;
    std::vector<double> figures;
    // One untimed call before each round, so that a round of a few slow calls
    // does not pay for the long vector the other rows' rounds pushed out of
    // the caches.
    bool warmed = false;
    // Where set, the calls the row may make before its object must be put
    // back (`restore`, untimed), for calls that grow what they measure.
    std::function<int()> room{};
    std::function<void()> restore{};
};

// Puts the row's object back where it has no room for another call.
inline void makeRoom(const Row& r) {
    if (r.room && r.room() <= 0) r.restore();
}

// One round of `n` calls of the row, in microseconds a call: timed in runs
// that fit the row's room, its object put back between them.
inline double round(const Row& r, int n) {
    double us = 0;
    for (int done = 0; done < n;) {
        int run = n - done;
        if (r.room) {
            makeRoom(r);
            run = std::clamp(r.room(), 1, run);
        }
        const auto t0 = Clock::now();
        for (int i = 0; i < run; ++i) r.call();
        us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        done += run;
    }
    return us / n;
}

// Each figure with `decimals` digits after the point; a growth over 1.5 is
// marked where the rows have that target.
inline void printRows(const char* title, const std::vector<std::string>& points, const std::vector<Row>& rows,
               int decimals = 1, bool growthTarget = true) {
    const bool growth = points.size() > 1;  // a single point has none
    std::printf("\n%-62s", title);
    for (const std::string& p : points) std::printf(" %9s", p.c_str());
    std::printf(growth ? " %7s\n" : "\n", "growth");
    for (const Row& r : rows) {
        std::printf("%-62s", r.what.c_str());
        for (double f : r.figures) std::printf(" %9.*f", decimals, f);
        const double top = *std::max_element(r.figures.begin(), r.figures.end());
        if (growth)
            std::printf(" %6.2fx%s", top / r.figures.front(), growthTarget && top > 1.5 * r.figures.front() ? "  MISSED" : "");
        std::printf("\n");
    }
}

// Each row's figure at this point: the median of its rounds, the rows taking
// turns round by round so that each sees the machine as the others do, after
// a round of each that warms the caches.
inline void measure(std::vector<Row>& rows) {
    std::vector<int> calls;
    for (Row& r : rows) {
        makeRoom(r);
        if (r.warmed) r.call();
        makeRoom(r);
        calls.push_back(callsPerRound(r.call));
    }
    std::vector<std::vector<double>> rounds(rows.size());
    for (int k = 0; k <= kRounds; ++k)
        for (std::size_t i = 0; i < rows.size(); ++i) {
            makeRoom(rows[i]);
            if (rows[i].warmed) rows[i].call();
            const double t = round(rows[i], calls[i]);
            if (k > 0) rounds[i].push_back(t);
        }
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].figures.push_back(median(rounds[i]));
}

inline const std::string kVecMat = "std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>";

// A matrix of rows x cols of `type`, every element 1.
inline HArray matrixOf(Caller& c, int rows, int cols, int type) {
    const HArray r = HArray::scalar<long long>(rows), k = HArray::scalar<long long>(cols),
                 t = HArray::scalar<long long>(type), v = HArray::scalar<double>(1);
    HArray s = c.one("A/cv::Scalar_<double>@[double]", {&v});
    HArray m = c.one("A/cv::Mat@[int],[int],[int],[cv::Scalar_<double>]ConstRef", {&r, &k, &t, &s});
    c.run("D/cv::Scalar_<double>", {&s});
    return m;
}

inline HArray denseMatrix(Caller& c, int rows, int cols) { return matrixOf(c, rows, cols, CV_32F); }

template <typename T>
T* objectOf(const HArray& handle) {
    return reinterpret_cast<T*>(testhost::readHandle(handle).address);
}

// Calls over a target of each size, one row a call: the rows of all sizes
// measured together, taking turns round by round, and printed under `title`
// with a figure a size.
template <typename Target>
struct SizedCall {
    const char* what;
    std::function<void(const Target&)> call;
    // Where the call grows its target: the calls it may make before the
    // target is put back, and how it is put back (see Row).
    std::function<int(const Target&)> room{};
    std::function<void(const Target&)> restore{};
};
template <typename Target>
void measureBySize(const char* title, const std::vector<long long>& sizes, const std::vector<Target>& over,
                   const std::vector<SizedCall<Target>>& calls) {
    std::vector<Row> timed;
    for (const Target& v : over)
        for (const SizedCall<Target>& k : calls) {
            timed.push_back({k.what, [&k, &v] { k.call(v); }, {}, true});
            if (k.room) {
                timed.back().room = [&k, &v] { return k.room(v); };
                timed.back().restore = [&k, &v] { k.restore(v); };
            }
        }
    measure(timed);
    std::vector<Row> rows;
    for (std::size_t j = 0; j < calls.size(); ++j) {
        rows.push_back({calls[j].what, {}, {}});
        for (std::size_t k = 0; k < sizes.size(); ++k) rows.back().figures.push_back(timed[k * calls.size() + j].figures[0]);
    }
    std::vector<std::string> points;
    for (long long n : sizes) points.push_back(std::to_string(n));
    printRows(title, points, rows);
}

// The Parts, a function each in the file of its group; the header comment of
// records_bench.cpp says what each measures.
// records_bench_live.cpp
void besideObjects(Caller& c);      // Part 1
void onLargeMatrices(Caller& c);    // Part 2
void movedArrays(Caller& c);        // Part 3
void besideDisObjects(Caller& c);   // Part 4
// records_bench_proxies.cpp
void overVectors(Caller& c);        // Part 5
void writtenVectors(Caller& c);     // Part 6
void referrerCalls(Caller& c);      // Part 7
void besideViews(Caller& c);        // Part 8
void notedVectors(Caller& c);       // Part 11
// records_bench_views.cpp
void overOneStorage(Caller& c);     // Part 9
void keptByObjects(Caller& c);      // Part 10

}  // namespace recordsbench
