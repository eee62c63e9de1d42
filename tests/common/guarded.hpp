// Tables of cases that hold a key to what the image library does called
// directly on copies of the same inputs, in a child process where every
// matrix ends where inaccessible memory begins, so that a read or write past
// any of them faults at once, under a time limit (common/outcomes.hpp): the
// key refused where the call dies, hangs or exits, the library's results
// where it returns, its error where it throws.
#pragma once

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/outcomes.hpp"

namespace freetest {

using outcomes::End;

// One call of a key and the library's own call of the same function: `direct`
// takes the inputs and writes the results, returning the function's value
// (0 for none); the key's result proxies write to `Table::results`, and a
// key whose result is an object gives its results through `unpack`.
struct Case {
    std::string what;
    std::string key;
    std::vector<const HArray*> in;
    std::vector<cv::Mat> inputs;
    std::function<double(const std::vector<cv::Mat>&, std::vector<cv::Mat>&)> direct;
    std::optional<End> end = std::nullopt;  // how the library ends; unset: whichever, the key following it
    bool refusedAnyway = false;  // returns, but of a family whose ends cannot be told apart before the call
    bool sameElements = true;    // false where the library leaves the results' elements unset
};

struct Table {
    explicit Table(Objects& o, int outputs) : results(outputs) {
        for (cv::Mat& r : results) outs.push_back(o.out(r));
    }
    const HArray* out(int i) const { return &outs[i]; }
    std::vector<cv::Mat> results;
    std::vector<HArray> outs;
    // The key's result object as matrices, for keys that make one.
    std::function<std::vector<cv::Mat>(const HArray&)> unpack;
    std::function<void(const HArray&)> releaseResult;
};

// Whether a key's result is a number rather than an object's handle.
inline bool numeric(const HArray& v) {
    const int t = v.type();
    return t == testhost::typeCode<bool>() || (t >= testhost::typeCode<double>() && t <= testhost::typeCode<unsigned long long>());
}
// A key's scalar result as a double.
inline double scalarOf(const HArray& v) {
    if (v.type() == testhost::typeCode<double>()) return v.scalarValue<double>();
    if (v.type() == testhost::typeCode<bool>()) return v.scalarValue<bool>() ? 1 : 0;
    return static_cast<double>(v.scalarValue<long long>());
}

// Runs each case against the library; returns how many ended the process.
inline int expectLikeTheLibrary(const std::vector<Case>& cases, Table& t) {
    int endings = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const End end = outcomes::directEnd(
            [&] {
                std::vector<cv::Mat> in, out(t.results.size());
                for (const cv::Mat& m : k.inputs) in.push_back(guardpages::copyOf(m));
                k.direct(in, out);
            },
            k.end ? outcomes::limitFor(*k.end) : outcomes::kHangSeconds);
        if (k.end) {
            EXPECT_EQ(end, *k.end) << "the library " << outcomes::nameOf(end);
            if (end != *k.end) continue;
        }
        if (outcomes::ends(end) || k.refusedAnyway) {
            ++endings;
            SCOPED_TRACE(std::string("the library ") + outcomes::nameOf(end));
            expectRefusedInChild(k.key, k.in);
            continue;
        }
        for (cv::Mat& r : t.results) r = cv::Mat();
        std::vector<cv::Mat> expected(t.results.size());
        if (end == End::Throws) {
            const std::string message = opencvError([&] { k.direct(k.inputs, expected); });
            expectError(call(k.key, k.in), errors::kStd, message);
            continue;
        }
        const double value = k.direct(k.inputs, expected);
        const testhost::CallResult r = call(k.key, k.in);
        EXPECT_TRUE(r.errorCalls == 0 && r.outputCalls <= 1 && r.inputsReleased) << r.errorId << ": " << r.errorMessage;
        if (r.errorCalls != 0) continue;
        std::vector<cv::Mat> got = t.results;
        if (r.outputs.size() == 1 && !numeric(r.outputs[0])) {
            got = t.unpack(r.outputs[0]);
            t.releaseResult(r.outputs[0]);
        } else if (r.outputs.size() == 1) {
            const double v = scalarOf(r.outputs[0]);
            EXPECT_TRUE(v == value || (std::isnan(v) && std::isnan(value))) << v << " vs " << value;
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (k.sameElements) {
                EXPECT_TRUE(sameMat(got[i], expected[i])) << "result " << i;
            } else {
                EXPECT_EQ(got[i].size(), expected[i].size()) << "result " << i;
                EXPECT_EQ(got[i].type(), expected[i].type()) << "result " << i;
            }
        }
    }
    return endings;
}

inline cv::Mat randomMat(int rows, int cols, int type, int seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, -1, 1);
    return m;
}
inline cv::Mat withElement(cv::Mat m, int row, int col, double v) {
    if (m.depth() == CV_32F)
        m.at<float>(row, col) = static_cast<float>(v);
    else
        m.at<double>(row, col) = v;
    return m;
}

}  // namespace freetest
