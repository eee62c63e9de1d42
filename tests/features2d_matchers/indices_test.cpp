// Nearest-neighbour matchers whose index settings come from a document (a
// matcher's own write of its parameters, read back through the matcher's
// read keys): the index they build over the train descriptors, through
// train and both forms of match, against OpenCV's matcher reading the same
// text.
#include <functional>
#include <string>
#include <vector>

#include "common/documents.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"
#include "common/scratch.hpp"
#include "features2d_matchers/matchers.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mtest;
using outcomes::End;

// What a nearest-neighbour matcher of these parameters writes.
std::string documentOf(const cv::Ptr<cv::flann::IndexParams>& index) {
    return documents::writtenBy(cv::FlannBasedMatcher(index, cv::makePtr<cv::flann::SearchParams>()));
}
cv::Ptr<cv::flann::IndexParams> autotuned(float target, float fraction) {
    return cv::makePtr<cv::flann::AutotunedIndexParams>(target, 0.01f, 0.f, fraction);
}
// The single k-d tree, which no parameter class of the library makes.
cv::Ptr<cv::flann::IndexParams> singleTree(int leaf, int dim) {
    auto p = cv::makePtr<cv::flann::IndexParams>();
    p->setAlgorithm(cvflann::FLANN_INDEX_KDTREE_SINGLE);
    p->setInt("leaf_max_size", leaf);
    p->setInt("dim", dim);
    return p;
}

struct IndexCase {
    const char* what;
    std::string text;
    int rows;  // of 32 float columns
    End end;   // of OpenCV's matcher that read the text, trained and matched
    bool behindFence = false;  // the direct call reads before a matrix it makes
};

class IndexDocuments : public libtest::OneThreadTest {};

// The autotuned index samples int(sample_fraction * rows) descriptors where
// it tunes (a tenth of them, at most 1000, is 10 or more): more than it has
// read before them. It doubles its checks while the precision it finds (at
// most 1) is below its target, there and, from 10 descriptors on, for its
// search: a target above 1 never ends. The single k-d tree splits until its
// leaves hold leaf_max_size descriptors (of 0 without end, until the stack
// overflows) and reads descriptors over "dim" values. The neighbours: a
// target above 1 over 9 descriptors, 3 as a sample fraction of 30 (which do
// not tune), a leaf of 1, "dim" of the descriptors' columns, and of fewer
// (the search's error).
TEST_F(IndexDocuments, IndicesBuildWithinTheirDescriptors) {
    const std::vector<IndexCase> cases = {
        {"autotuned, precision 1.5", documentOf(autotuned(1.5f, 0.1f)), 40, End::Hangs},
        {"autotuned, fraction 3", documentOf(autotuned(0.8f, 3.f)), 40, End::Dies, true},
        {"single tree, leaves of 0", documentOf(singleTree(0, -1)), 40, End::Dies},
        {"single tree, 64 dimensions", documentOf(singleTree(10, 64)), 40, End::Dies},
        {"autotuned, precision 1.5 over 9", documentOf(autotuned(1.5f, 0.1f)), 9, End::Returns},
        {"autotuned, fraction 3 over 30", documentOf(autotuned(0.8f, 3.f)), 30, End::Returns},
        {"single tree, leaves of 1", documentOf(singleTree(1, 32)), 40, End::Returns},
        {"single tree, 16 dimensions", documentOf(singleTree(10, 16)), 40, End::Throws},
    };
    const scratch::File file("matcher.yml");
    const cv::Mat query = descriptors(6, 32, CV_32F, 71);
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat train = descriptors(c.rows, 32, CV_32F, 70);
        const auto direct = [&](std::vector<cv::DMatch>& found) {
            cv::FlannBasedMatcher m;
            documents::readDirectly(m, c.text);
            m.add(std::vector<cv::Mat>{train});
            m.match(query, found);
        };
        ASSERT_EQ(outcomes::directEnd(
                      [&] {
                          guardpages::matricesBehindFence = c.behindFence;
                          std::vector<cv::DMatch> found;
                          direct(found);
                      },
                      outcomes::limitFor(c.end)),
                  c.end);
        { std::ofstream(file.path, std::ios::trunc) << c.text; }
        // A default matcher of the library reading the text, by node or by file.
        const auto reading = [&](Owned& o, bool fromFile) -> const HArray& {
            const HArray& m = o.make("cv::FlannBasedMatcher", kFlannNew);
            if (fromFile) {
                const HArray path = file.str();
                expectSilent(call("MF/cv::DescriptorMatcher/read@[std::string]ConstRef#[void]", {&m, &path}));
            } else {
                expectSilent(call("MF/cv::FlannBasedMatcher/read@[cv::FileNode]ConstRef#[void]", {&m, &o.readBack(c.text)}));
            }
            return m;
        };
        if (outcomes::ends(c.end)) {
            EXPECT_TRUE(checks::survivesInChild(
                [&] {
                    bool refused = true;
                    for (const bool fromFile : {false, true}) {
                        Owned o;
                        const HArray& m = reading(o, fromFile);
                        const HArray &q = o.input(query), &t = o.input(train);
                        const HArray& found = o.array("cv::DMatch");
                        refused = refused && checks::refusedWith(call(kMatchPair, {&m, &q, &t, &found}), kInvalidArgument);
                        expectSilent(call(kAdd, {&m, &inputOfMats(o, {train})}));
                        refused = refused && checks::refusedWith(call(kTrain, {&m}), kInvalidArgument) &&
                                  checks::refusedWith(call("MF/cv::FlannBasedMatcher/train#[void]", {&m}), kInvalidArgument) &&
                                  checks::refusedWith(call(kMatchCollection, {&m, &q, &found}), kInvalidArgument) &&
                                  vectorIn<cv::DMatch>(found).empty();
                    }
                    return refused;
                },
                30));
            continue;
        }
        Owned o;
        const HArray& m = reading(o, false);
        expectSilent(call(kAdd, {&m, &inputOfMats(o, {train})}));
        const HArray& q = o.input(query);
        const HArray& found = o.array("cv::DMatch");
        const auto r = call(kMatchCollection, {&m, &q, &found});
        std::vector<cv::DMatch> expected;
        if (c.end == End::Throws) {
            expectError(r, kStd, checks::opencvError([&] { direct(expected); }));
        } else {
            expectSilent(r);
            direct(expected);
            EXPECT_TRUE(sameMatches(vectorIn<cv::DMatch>(found), expected));
        }
    }
}

// A read releases the matcher's index, so that its next match builds one
// from the settings read, also where it was trained before.
TEST_F(IndexDocuments, ReadsOverATrainedIndexBuildANewOne) {
    const cv::Mat train = descriptors(40, 32, CV_32F, 72), query = descriptors(6, 32, CV_32F, 73);
    const std::string text = documentOf(singleTree(0, -1));
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::FlannBasedMatcher ref;
                  ref.add(std::vector<cv::Mat>{train});
                  ref.train();
                  documents::readDirectly(ref, text);
                  std::vector<cv::DMatch> found;
                  ref.match(query, found);
              }, outcomes::kDeathSeconds),
              End::Dies);
    EXPECT_TRUE(checks::survivesInChild(
        [&] {
            Owned o;
            const HArray& m = o.make("cv::FlannBasedMatcher", kFlannNew);
            expectSilent(call(kAdd, {&m, &inputOfMats(o, {train})}));
            expectSilent(call(kTrain, {&m}));
            expectSilent(call("MF/cv::FlannBasedMatcher/read@[cv::FileNode]ConstRef#[void]", {&m, &o.readBack(text)}));
            const HArray& q = o.input(query);
            const HArray& found = o.array("cv::DMatch");
            return checks::refusedWith(call(kMatchCollection, {&m, &q, &found}), kInvalidArgument);
        },
        30));
}

}  // namespace QX_UNIT
}  // namespace
