// The records' indexes held to a scan of every record, in the library built
// with the reference beside every index: seeded sequences of what a host
// does (host-side arrays of several element types made, appended to, cut,
// set and deleted; element and member handles taken; proxies over host
// vectors filled by library calls; runs of matrices read from their
// elements; a matcher's lent train descriptors added to and cleared; sparse
// pools grown and cut, nodes removed, iterators advanced; owners released;
// host-side vectors of double viewed without a copy by typed matrices, whose
// headers are reached again, given to matrices the library owns, copied
// into arrays of matrices and given data of their own; typed matrices over a
// sparse pool; matchers and bag-of-words trainers given those views, rows of
// them or vectors of them, which they keep: used, cleared, copied, and held in
// host-side arrays of matchers that appends move), over a background of
// thousands of live objects, each test case under a heap layout of its own (a
// run of blocks made and every other one freed before each sequence). The library holds every lookup its calls
// make to the scan, and every drop to what a scan drops; after each step
// every record is checked against its indexes and every handle and array
// the sequence holds is asked for again both ways. The handles the sequence
// holds are also held to what they designate: one whose object is still
// there is served and reads what the object holds, one whose object went is
// refused; a matrix header (and a proxy over a vector holding one) whose
// storage went, moved or shrank since it took its view is refused with the
// reason of that end, one that took data of its own is served, and a proxy
// over a deleted array is refused naming it; an object that kept views (and
// every call that reads it, a copy's among them) is served while each storage
// it kept lives, and refused naming the first of them, in the order kept, that
// went. Some comparisons are left out, and counted: a handle whose object went where a live one of its class is
// now (it designates that object), a refused member of an object that only
// proxies vouched for (it goes with the proxy whose record the library met
// first); a proxy over an array holding several headers whose views went may
// name any of them. A layout whose sequences leave a kind of step untaken,
// or make no comparison of a kind the library counts, fails. The first
// difference fails the case and prints the sequence that reproduces it
// (with what the library found different on the way):
//
//   QX_RECORDS_SEQUENCE=<seed> build/bin/records_reference_tests --gtest_filter=<case>
//
// The sequence is records/sequence.hpp's, its steps and checks defined in
// sequence_steps.cpp, sequence_keepers.cpp, sequence_sparse.cpp,
// sequence_headers.cpp and sequence_checks.cpp.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/reasons.hpp"
#include "common/vectors.hpp"

#include "records/sequence.hpp"

namespace {
namespace QX_UNIT {

using namespace records_sequences;

// ---- the background -----------------------------------------------------------------------

// Thousands of live objects a host holds besides: keypoints, arrays of one
// matrix with a handle of its element and of the element's sizes, sparse
// matrices with a handle of their header and of a node, matchers with their
// train descriptors lent; released when the case ends.
class Background {
public:
    explicit Background(int objects) {
        const HArray one = i64row({1}), zero = i64(0);
        for (int i = 0; i < objects; ++i) keyPoints_.push_back(libtest::make("A/cv::KeyPoint"));
        for (int i = 0; i < objects / 10; ++i) {
            arrays_.push_back(libtest::make("V/cv::Mat/createBySize", {&one}));
            hostarrays::vectorOf<cv::Mat>(arrays_.back())[0] = cv::Mat(2, 2, CV_8UC1, cv::Scalar(i % 200));
            handles_.push_back(libtest::make("V/cv::Mat/getElem", {&arrays_.back(), &zero}));
            handles_.push_back(libtest::make("DM/?get/cv::Mat/size", {&handles_.back()}));
        }
        const cv::Mat dense = cv::Mat::eye(4, 5, CV_32F);
        const HArray d = hostimages::matrixOf<float>(dense);
        for (int i = 0; i < objects / 40; ++i) {
            sparse_.push_back(libtest::make("A/cv::SparseMat@[cv::Mat]ConstRef", {&d}));
            handles_.push_back(libtest::make("DM/?get/cv::SparseMat/hdr", {&sparse_.back()}));
            const HArray at = i64(static_cast<long long>(objectAt<cv::SparseMat>(addressOf(sparse_.back())).hdr->nodeSize));
            handles_.push_back(libtest::make(kNodeOf, {&sparse_.back(), &at}));
            matchers_.push_back(libtest::make(kMatcherNew));
            const HArray in = libtest::make("A/cv::_InputArray@[cv::Mat]ConstRef", {&d});
            libtest::expectSilent(call(kMatcherAdd, {&matchers_.back(), &in}));
            libtest::release("cv::_InputArray", in);
            const HArray train = libtest::make(kTrainDescriptors, {&matchers_.back()});
            handles_.push_back(libtest::make("V/cv::Mat/getElem", {&train, &zero}));
        }
        libtest::release("cv::Mat", d);
    }
    Background(const Background&) = delete;
    ~Background() {
        for (const HArray& k : keyPoints_) libtest::release("cv::KeyPoint", k);
        for (const HArray& a : arrays_) libtest::expectSilent(call("V/cv::Mat/delete", {&a}));
        for (const HArray& s : sparse_) libtest::release("cv::SparseMat", s);
        for (const HArray& m : matchers_) libtest::release("cv::BFMatcher", m);
    }

private:
    std::vector<HArray> keyPoints_, arrays_, handles_, sparse_, matchers_;
};

// ---- the cases ------------------------------------------------------------------------------

// Sequences a heap layout runs: enough that each kind of step is taken over a
// thousand times over the layouts under the sanitizers, whose checks make each
// step tens of times slower, and thousands of times in the plain build (this
// code is the plain build's in both: the sanitizers' runtime is looked for in
// the process).
int sequences() { return checks::sanitized() ? 60 : 100; }

class RecordsReference : public libtest::LibraryTest, public testing::WithParamInterface<int> {};

TEST_P(RecordsReference, EveryIndexAnswersAsAScanOfEveryRecord) {
    ASSERT_TRUE(reference().loaded()) << "the library " << libtest::libraryPath() << " has no reference";
    const int layout = GetParam();
    const Background background(2000);
    ASSERT_EQ(reference().differences(), "");
    std::vector<std::uint64_t> seeds;
    if (const char* one = std::getenv("QX_RECORDS_SEQUENCE"))
        seeds.push_back(std::strtoull(one, nullptr, 10));
    else
        for (int s = 0, n = sequences(); s < n; ++s) seeds.push_back(static_cast<std::uint64_t>(layout) * 1000 + static_cast<std::uint64_t>(s));
    std::map<std::string, int> kinds, corners;
    const std::map<std::string, unsigned long long> before = reference().compared();
    bool failed = false;
    for (std::uint64_t seed : seeds) {
        // The heap laid out anew: a run of blocks made, every other one freed.
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < static_cast<std::size_t>(layout) + seed % 17; ++i)
            blocks.push_back(std::malloc(16 + (i * 37 + seed) % 400));
        for (std::size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
        {
            Sequence sequence(seed, 200);
            if (!sequence.run()) {
                std::string steps;
                for (std::size_t i = 0; i < sequence.trace().size(); ++i)
                    steps += "  " + std::to_string(i) + " " + sequence.trace()[i] + "\n";
                ADD_FAILURE() << sequence.failure() << "\nreproduce: QX_RECORDS_SEQUENCE=" << seed << " "
                              << testing::UnitTest::GetInstance()->current_test_info()->name() << "\nsteps:\n"
                              << steps;
                failed = true;
                break;
            }
            for (const auto& [kind, n] : sequence.kinds()) kinds[kind] += n;
            for (const auto& [corner, n] : sequence.corners()) corners[corner] += n;
        }
        for (std::size_t i = 1; i < blocks.size(); i += 2) std::free(blocks[i]);
    }
    std::string table, left;
    for (const auto& [kind, n] : kinds) table += "  " + kind + ": " + std::to_string(n) + "\n";
    for (const auto& [corner, n] : corners) left += "  " + corner + ": " + std::to_string(n) + "\n";
    std::vector<char> counts(4096);
    reference().counts(counts.data(), counts.size());
    std::printf("steps of each kind:\n%scomparisons of each kind:\n%sleft out:\n%s", table.c_str(), counts.data(),
                left.c_str());
    // The layout's sequences met every kind of step and made every kind of
    // comparison, those the library has made before and those it is to make
    // (one sequence alone, run to reproduce a difference, need not).
    if (failed || std::getenv("QX_RECORDS_SEQUENCE") != nullptr) return;
    for (const std::string& kind : Sequence::stepNames()) EXPECT_GT(kinds[kind], 0) << "no step of kind " << kind;
    std::map<std::string, unsigned long long> after = reference().compared();
    for (const char* kind : kComparisons) (void)after[kind];
    for (const auto& [kind, n] : after) {
        const auto was = before.find(kind);
        EXPECT_GT(n, was == before.end() ? 0 : was->second) << "no comparison of kind " << kind << " in this layout";
    }
}

INSTANTIATE_TEST_SUITE_P(HeapLayouts, RecordsReference, testing::Values(0, 13, 55, 144, 377));

}  // namespace QX_UNIT
}  // namespace
