// The library's channel mixer copies through a table of functions by depth
// whose half-float entry is empty: mixing, extracting or inserting
// half-float channels, and merging half-float matrices that are not all of
// one channel, call through a null address once there are elements to copy.
// Each case runs the library directly in a child process first: where it
// dies the key is refused with one report (in a child too); where it returns
// the key's result is the library's; where it throws the key reports the
// library's message. Splits and merges of one-channel planes have tables of
// their own, which hold half floats.
#include <functional>
#include <string>
#include <vector>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"
#include "common/guardpages.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;
using guardpages::copyOf;

class HalfFloatChannels : public libtest::LibraryTest {};

const std::string kMix =
    "F/cv::mixChannels@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[std::__1::vector<int, "
    "std::__1::allocator<int>>]ConstRef#[void]";
const std::string kExtract = "F/cv::extractChannel@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
const std::string kInsert = "F/cv::insertChannel@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int]#[void]";
const std::string kMerge = "F/cv::merge@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const std::string kMergeRun = "F/cv::merge@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";

// A matrix of `rows` by `cols` of half floats (or of `depth`) with `cn`
// channels and reproducible elements.
cv::Mat elements(int rows, int cols, int cn, int seed, int depth = CV_16F) {
    if (rows == 0 || cols == 0) return cv::Mat(rows, cols, CV_MAKETYPE(depth, cn));
    cv::Mat m;
    filled(rows, cols, CV_MAKETYPE(CV_8U, cn), seed).convertTo(m, depth);
    return m;
}

// Copies that keep the type of matrices without elements too (a clone of one
// has none).
std::vector<cv::Mat> clones(const std::vector<cv::Mat>& v) {
    std::vector<cv::Mat> out;
    for (const cv::Mat& m : v) out.push_back(copyOf(m));
    return out;
}

// mixChannels into destinations that the call fills in place: the key works
// on copies of `dst` made here, the library on copies of its own.
TEST_F(HalfFloatChannels, MixingHalfFloatChannels) {
    struct Mix {
        std::string what;
        std::vector<cv::Mat> src, dst;
        std::vector<int> pairs;
        End end;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    };
    const cv::Mat halves2 = elements(4, 5, 2, 1), halves1 = elements(4, 5, 1, 2), bytes2 = elements(4, 5, 2, 3, CV_8U);
    const char* const mixed =
        "InvalidArgument: every pair of fromTo copies half floats (CV_16F) through the library's channel mixer, which "
        "has no copy for them and calls through address 0; half floats are mixed only as one-channel planes (split, "
        "merge), or once converted";
    const std::vector<Mix> cases = {
        {"channels swapped", {halves2}, {elements(4, 5, 2, 4)}, {0, 1, 1, 0}, End::Dies, mixed},
        {"one element", {elements(1, 1, 1, 5)}, {elements(1, 1, 1, 6)}, {0, 0}, End::Dies},
        {"into the second destination", {halves2}, {halves1.clone(), halves1.clone()}, {0, 1}, End::Dies},
        {"zeros filled in", {halves2}, {halves1.clone()}, {-1, 0}, End::Dies, mixed},
        {"sources and destinations of no rows", {elements(0, 5, 2, 7)}, {elements(0, 5, 2, 8)}, {0, 1}, End::Returns},
        {"bytes", {bytes2}, {elements(4, 5, 2, 9, CV_8U)}, {0, 1, 1, 0}, End::Returns},
        {"half floats into bytes", {halves2}, {bytes2.clone()}, {0, 1}, End::Throws},
        {"a byte destination first", {halves2}, {elements(4, 5, 1, 10, CV_8U), halves1.clone()}, {0, 1}, End::Throws},
        {"a pair past the channels", {halves2}, {halves1.clone()}, {2, 0}, End::Throws},
    };
    for (const Mix& k : cases) {
        SCOPED_TRACE(k.what);
        Objects o;
        std::vector<cv::Mat>& src = o.make<std::vector<cv::Mat>>(k.src);
        std::vector<cv::Mat>& dst = o.make<std::vector<cv::Mat>>(clones(k.dst));
        HostVector<int> pairs("int", k.pairs);
        const HArray s = o.inVec(src), d = o.ioVec(dst);
        expectFollows(
            kMix, {&s, &d, &pairs.container()}, k.end,
            [&] {
                std::vector<cv::Mat> out = clones(k.dst);
                cv::mixChannels(k.src, out, k.pairs);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                std::vector<cv::Mat> expected = clones(k.dst);
                cv::mixChannels(k.src, expected, k.pairs);
                for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(sameMat(dst[i], expected[i])) << i;
            });
        if (k.message != nullptr) reasontable::expectExactly({{kMix, {&s, &d, &pairs.container()}, k.message}});
    }
}

// extractChannel makes a one-channel result of the source's depth;
// insertChannel writes a one-channel source into a channel of its
// destination in place.
TEST_F(HalfFloatChannels, ExtractingAndInsertingHalfFloatChannels) {
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    struct Extract {
        std::string what;
        cv::Mat src;
        int coi;
        End end;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    };
    const std::vector<Extract> extractions = {
        {"the second of two channels", elements(4, 5, 2, 11), 1, End::Dies,
         "InvalidArgument: extracting channel coi of src copies half floats (CV_16F) through the library's channel "
         "mixer, which has no copy for them and calls through address 0; half floats are mixed only as one-channel "
         "planes (split, merge), or once converted"},
        {"the first of three channels", elements(3, 3, 3, 12), 0, End::Dies},
        {"a source of no rows", elements(0, 3, 2, 13), 1, End::Returns},
        {"floats", elements(4, 5, 2, 14, CV_32F), 1, End::Returns},
        {"a channel past the source's", elements(4, 5, 2, 15), 2, End::Throws},
    };
    for (const Extract& k : extractions) {
        SCOPED_TRACE(k.what);
        result = cv::Mat();
        const HArray s = o.in(k.src), coi = i64(k.coi);
        expectFollows(
            kExtract, {&s, &out, &coi}, k.end,
            [&] {
                cv::Mat d;
                cv::extractChannel(k.src, d, k.coi);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat expected;
                cv::extractChannel(k.src, expected, k.coi);
                EXPECT_TRUE(sameMat(result, expected));
            });
        if (k.message != nullptr) reasontable::expectExactly({{kExtract, {&s, &out, &coi}, k.message}});
    }

    struct Insert {
        std::string what;
        cv::Mat src, dst;
        int coi;
        End end;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    };
    const std::vector<Insert> insertions = {
        {"into the second of two channels", elements(4, 5, 1, 16), elements(4, 5, 2, 17), 1, End::Dies,
         "InvalidArgument: inserting src into channel coi of dst copies half floats (CV_16F) through the library's "
         "channel mixer, which has no copy for them and calls through address 0; half floats are mixed only as "
         "one-channel planes (split, merge), or once converted"},
        {"floats", elements(4, 5, 1, 18, CV_32F), elements(4, 5, 2, 19, CV_32F), 1, End::Returns},
        {"no rows", elements(0, 5, 1, 20), elements(0, 5, 2, 21), 1, End::Returns},
        {"a channel past the destination's", elements(4, 5, 1, 22), elements(4, 5, 3, 23), 3, End::Throws},
        {"half floats into bytes", elements(4, 5, 1, 24), elements(4, 5, 2, 25, CV_8U), 0, End::Throws},
    };
    for (const Insert& k : insertions) {
        SCOPED_TRACE(k.what);
        cv::Mat& dst = o.make<cv::Mat>(copyOf(k.dst));
        const HArray s = o.in(k.src), d = o.io(dst), coi = i64(k.coi);
        expectFollows(
            kInsert, {&s, &d, &coi}, k.end,
            [&] {
                cv::Mat into = copyOf(k.dst);
                cv::insertChannel(k.src, into, k.coi);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat expected = copyOf(k.dst);
                cv::insertChannel(k.src, expected, k.coi);
                EXPECT_TRUE(sameMat(dst, expected));
            });
        if (k.message != nullptr) reasontable::expectExactly({{kInsert, {&s, &d, &coi}, k.message}});
    }
}

// merge mixes the channels of planes that are not all of one channel (a
// matrix given as the planes gives its rows), and takes one-channel planes
// to its own table; both keys, the one over a proxy and the one over a run.
TEST_F(HalfFloatChannels, MergingHalfFloatPlanes) {
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    struct Merge {
        std::string what;
        std::vector<cv::Mat> planes;
        End end;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    };
    const std::vector<Merge> cases = {
        {"two channels and one",
         {elements(4, 5, 2, 31), elements(4, 5, 1, 32)},
         End::Dies,
         "InvalidArgument: merging mv's planes, not all of one channel, copies half floats (CV_16F) through the "
         "library's channel mixer, which has no copy for them and calls through address 0; half floats are mixed only "
         "as one-channel planes (split, merge), or once converted"},
        {"one channel each", {elements(4, 5, 1, 33), elements(4, 5, 1, 34), elements(4, 5, 1, 35)}, End::Returns},
        {"a lone plane of two channels", {elements(4, 5, 2, 36)}, End::Returns},
        {"planes of no rows", {elements(0, 5, 2, 37), elements(0, 5, 1, 38)}, End::Returns},
        {"floats", {elements(4, 5, 2, 39, CV_32F), elements(4, 5, 1, 40, CV_32F)}, End::Returns},
        {"half floats beside floats", {elements(4, 5, 2, 41), elements(4, 5, 1, 42, CV_32F)}, End::Throws},
    };
    for (const Merge& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<cv::Mat>& planes = o.make<std::vector<cv::Mat>>(k.planes);
        const HArray p = o.inVec(planes);
        const auto returned = [&](const testhost::CallResult& r) {
            expectSilent(r);
            cv::Mat expected;
            cv::merge(k.planes, expected);
            EXPECT_TRUE(sameMat(result, expected));
        };
        result = cv::Mat();
        expectFollows(
            kMerge, {&p, &out}, k.end,
            [&] {
                cv::Mat d;
                cv::merge(k.planes, d);
            },
            returned);
        SCOPED_TRACE("over a run");
        result = cv::Mat();
        ClassVector<cv::Mat> run("cv::Mat", k.planes.size());
        for (std::size_t i = 0; i < k.planes.size(); ++i) run.vector()[i] = k.planes[i];
        const HArray first = run.element(0), count = i64(static_cast<long long>(k.planes.size()));
        expectFollows(
            kMergeRun, {&first, &count, &out}, k.end,
            [&] {
                cv::Mat d;
                cv::merge(k.planes.data(), k.planes.size(), d);
            },
            returned);
        if (k.message != nullptr)
            reasontable::expectExactly(
                {{kMerge, {&p, &out}, k.message}, {kMergeRun, {&first, &count, &out}, k.message}});
    }
    // A matrix of four rows of two channels is merged as four planes.
    const cv::Mat rows = elements(4, 5, 2, 43);
    const HArray m = o.in(rows);
    result = cv::Mat();
    expectFollows(
        kMerge, {&m, &out}, End::Dies,
        [&] {
            cv::Mat d;
            cv::merge(rows, d);
        },
        {});
    const cv::Mat floatRows = elements(4, 5, 2, 44, CV_32F);
    const HArray f = o.in(floatRows);
    expectFollows(
        kMerge, {&f, &out}, End::Returns,
        [&] {
            cv::Mat d;
            cv::merge(floatRows, d);
        },
        [&](const testhost::CallResult& r) {
            expectSilent(r);
            cv::Mat expected;
            cv::merge(floatRows, expected);
            EXPECT_TRUE(sameMat(result, expected));
        });
}

}  // namespace QX_UNIT
}  // namespace
