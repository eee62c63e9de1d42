// Calls whose cost must not grow with what the host holds, nor, for the
// guards of one node or link of a sparse matrix, with the matrix.
//
// Part 1: each call timed beside 0, 1,000, 10,000 and 100,000 live objects
// (default KeyPoints), a tenth as many host-side arrays of one matrix each,
// whose element the host holds a handle of, and a hundredth as many sparse
// matrices, whose header the host holds a handle of, and background
// subtractors, whose object it holds a handle of.
// Part 2: removeNode of a chain's head and an iterator's node() on matrices
// of 1,000, 10,000 and 100,000 nonzeros.
// Part 3: an append that moves a host-side array of 1,000 to 100,000
// KeyPoints whose every element the host holds a handle of, in microseconds
// an element handle dropped.
// Part 4: a DIS calc on small images beside 0, 1,000 and 10,000 live DIS
// objects.
// Part 5: calls through proxies over a host-side vector of 1, 1,000, 10,000
// and 100,000 empty matrices that touch one element or none.
// Part 6: a call through an output proxy that writes every element of a
// vector of 1,000 and 100,000 matrices, in microseconds an element written.
// Part 7: calls that make or use a referrer (a proxy over a host-side
// vector or a borrowed matrix, a typed matrix over a vector, an iterator, a
// copied size record), in microseconds a call: figures to hold against an
// earlier build's, run in the same process.
// Part 8: a header given the view of a point that only a typed matrix over
// it keeps alive, and a use of that header, beside 1 to 10,000 headers
// viewing the same point; a call through a proxy over those headers.
// Part 9: 10 to 100,000 headers over one host vector, each use after a
// change the records follow (another viewed vector grown and shrunk, one
// element's view moved and back, an element set), and the delete of a
// second array of as many views, per element.
// Part 10: calls on a brute-force matcher and a bag-of-words trainer that
// keep 10 to 100,000 views of one host vector (rows of a typed matrix over
// it), each use checking what the object kept: uses, adds of one more view
// or of an owned row, and the building of each point, per view.
// Part 11: a call through an input-output proxy over a host-side vector of 1,
// 1,000, 10,000 and 100,000 matrices that writes one element and leaves the
// vector at its size, after which the library notes every element's headers
// (F/cv::mixChannels into element 0), in microseconds a call.
//
// Each figure is the median of nine rounds, in microseconds a call (the
// test host's own cost included); "growth" is the largest figure of a row
// over its figure at the smallest point, and the target is 1.5 at most.
//
//   build/bin/records_bench build/lib/libquilix_opencv.so [OTHER.so ...]
//
// With several libraries (a build before and after a change), each in turn;
// the library that runs second in a process runs on a heap the first has
// used, so a comparison runs each order, or each library in a process of its
// own. RECORDS_BENCH_PARTS=17 runs Parts 1 and 7 alone (the digits of the
// parts to run, "a" for Part 10 and "b" for Part 11: RECORDS_BENCH_PARTS=a
// runs Part 10 alone),
// RECORDS_BENCH_REFERRER_RUNS=N runs Part 7 N times, for the median of its
// tables, and RECORDS_BENCH_KEPT_MAX=N makes N the largest point of Part 10
// (100,000 by default), whose building is slow where an add's cost grows
// with what the object kept.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/core.hpp>

#include "recordsbench.hpp"

using namespace recordsbench;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: records_bench LIBRARY [LIBRARY...]\n");
        return 2;
    }
    cv::setNumThreads(1);
    const char* only = std::getenv("RECORDS_BENCH_PARTS");
    const std::string parts = only != nullptr ? only : "123456789ab";
    const char* runs = std::getenv("RECORDS_BENCH_REFERRER_RUNS");
    const int referrerRuns = runs != nullptr ? std::max(1, std::atoi(runs)) : 1;
    for (int i = 1; i < argc; ++i) {
        std::printf("%slibrary %d: %s\n", i > 1 ? "\n" : "", i, argv[i]);
        testhost::Library lib(argv[i]);
        Caller c(lib);
        const auto part = [&](char p) { return parts.find(p) != std::string::npos; };
        if (part('1')) besideObjects(c);
        if (part('2')) onLargeMatrices(c);
        if (part('3')) movedArrays(c);
        if (part('4')) besideDisObjects(c);
        if (part('5')) overVectors(c);
        if (part('6')) writtenVectors(c);
        if (part('7'))
            for (int r = 0; r < referrerRuns; ++r) referrerCalls(c);
        if (part('8')) besideViews(c);
        if (part('9')) overOneStorage(c);
        if (part('a')) keptByObjects(c);
        if (part('b')) notedVectors(c);
    }
    return 0;
}
