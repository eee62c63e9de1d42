// The replays' walk over a node's elements (NodeCursor), which steps over
// runs of ints at once, against the storage's own iterator and FileNode
// reads, over collections that span several of the storage's blocks; and
// its finding of map entries by name (NodeKeys); and the starts of a
// storage's nodes that the checks of node positions look up (NodeStarts),
// against OpenCV's own walk of the storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "bindings/core/nodestarts.hpp"
#include "bindings/core/nodewalk.hpp"
#include "common/coreobjects.hpp"

namespace {
namespace QX_UNIT {

using bindings::core::NodeCursor;

// A document of one sequence and one map, each of `n` elements: ints in
// runs of random length, amid reals, strings and small collections; the
// map's entries are named, so that none of them is an int of no name.
std::string mixedDocument(int n) {
    std::mt19937 random(11);
    std::string seq, map;
    for (int i = 0; i < n; ++i) {
        std::string value;
        switch (random() % 8) {
            case 0: value = "2.5"; break;
            case 1: value = "\"text\""; break;
            case 2: value = "[ 1, 2 ]"; break;
            case 3: value = "{ a: 1 }"; break;
            default: value = std::to_string(static_cast<int>(random()) - 1000000); break;
        }
        seq += (i ? ", " : "") + value;
        map += (i ? ", " : "") + ("k" + std::to_string(i) + ": ") + value;
    }
    return "%YAML:1.0\n---\nseq: [ " + seq + " ]\nmap: { " + map + " }\n";
}

TEST(NodeWalk, RunsOfIntsStepAsTheIteratorSteps) {
    cv::FileStorage fs(mixedDocument(6000), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    for (const char* name : {"seq", "map"}) {
        SCOPED_TRACE(name);
        const cv::FileNode node = fs[name];
        ASSERT_EQ(node.size(), 6000u);
        std::size_t runs = 0;
        cv::FileNodeIterator at = node.begin();
        NodeCursor cursor(node);
        for (std::size_t i = 0; i < node.size(); ++i, ++at, cursor.next()) {
            ASSERT_EQ(cursor.node().ptr(), (*at).ptr()) << i;
            for (std::size_t count = 1; count <= 12; ++count) {
                NodeCursor skipped = cursor, stepped = cursor;
                cv::FileNodeIterator it = at;
                if (skipped.ints(count)) {
                    ++runs;
                    cv::FileNodeIterator e = at;
                    for (std::size_t k = 0; k < count; ++k, ++e) {
                        ASSERT_EQ((*e).type(), cv::FileNode::INT) << i << " " << k;
                        ASSERT_EQ(skipped.intOfRun(k), (int)*e) << i << " " << k;
                    }
                }
                skipped.skip(count);
                for (std::size_t k = 0; k < count; ++k) stepped.next();
                it += count;
                ASSERT_EQ(skipped.node().ptr(), stepped.node().ptr()) << i << " " << count;
                ASSERT_EQ(skipped.atEnd(), stepped.atEnd()) << i << " " << count;
                ASSERT_EQ(skipped.remaining(), stepped.remaining()) << i << " " << count;
                if (!skipped.atEnd()) {
                    ASSERT_EQ(skipped.node().ptr(), (*it).ptr()) << i << " " << count;
                }
            }
        }
        // The sequence's runs are taken at once; the map's named ints never.
        if (std::string(name) == "seq")
            EXPECT_GT(runs, 1000u);
        else
            EXPECT_EQ(runs, 0u);
    }
}

// NodeKeys finds a map's entry of a name as FileNode::operator[] finds it,
// in maps of the names in every order, with names it does not look for and
// repeated entries, once each name's index is known and before.
TEST(NodeWalk, KeysFindTheEntriesTheNodesFind) {
    const char* names[] = {"internalNodes", "leafValues", "rect", "other"};
    std::mt19937 random(5);
    std::string doc = "%YAML:1.0\n---\nmaps:\n";
    for (int m = 0; m < 300; ++m) {
        doc += "   -\n";
        for (int e = static_cast<int>(random() % 5); e >= 0; --e)
            doc += std::string("      ") + names[random() % 4] + ": " + std::to_string(m * 10 + e) + "\n";
    }
    cv::FileStorage fs(doc, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    bindings::core::NodeKeys keys{"internalNodes", "leafValues", "rect"};
    std::size_t found = 0;
    for (NodeCursor map(fs["maps"]); !map.atEnd(); map.next())
        for (std::size_t which = 0; which < 3; ++which) {
            const NodeCursor e = keys.find(map, which);
            const cv::FileNode expected = map.node()[names[which]];
            ASSERT_EQ(e.atEnd(), expected.empty()) << which;
            if (!e.atEnd()) {
                ASSERT_EQ(e.node().ptr(), expected.ptr()) << which;
                ++found;
            }
        }
    EXPECT_GT(found, 300u);
}

// ---- the starts of a storage's nodes ----------------------------------------------

using bindings::core::KeptNodeStarts;
using bindings::core::NodeStarts;

// Where OpenCV's own walk finds nodes.
std::set<std::pair<std::size_t, std::size_t>> walkedStarts(const cv::FileStorage& fs) {
    const auto at = coretest::nodePositions(fs);
    return {at.begin(), at.end()};
}

// Two streams, the first over several blocks amid nodes of every type, and
// every position of every block up to past its last node: the starts hold
// exactly the nodes OpenCV's walk finds. A node's position with 2^32 added to
// either half, and every position of a storage without trees (open for
// writing, or released), start no node.
TEST(NodeStarts, EveryNodeOfEveryStreamAndNoOtherPosition) {
    cv::FileStorage fs(mixedDocument(3000) + "...\n---\nlast: { a: [ 1, 2.5, \"s\" ], b: {} }\n",
                       cv::FileStorage::READ | cv::FileStorage::MEMORY);
    ASSERT_FALSE(fs.root(1).empty());
    const auto walked = walkedStarts(fs);
    const NodeStarts starts(fs.p);
    EXPECT_EQ(starts.count(), walked.size());
    const std::size_t blocks = walked.rbegin()->first + 1;
    ASSERT_GT(blocks, 3u);
    std::size_t checked = 0;
    for (std::size_t b = 0; b <= blocks; ++b) {
        std::size_t last = 0;
        for (const auto& [wb, wo] : walked)
            if (wb == b) last = std::max(last, wo);
        for (std::size_t o = 0; o <= last + 64; ++o, ++checked)
            ASSERT_EQ(starts.holds(b, o), walked.count({b, o}) == 1) << b << " " << o;
    }
    EXPECT_GT(checked, 3 * 16000u);
    for (const auto& [b, o] : {*walked.begin(), *walked.rbegin()}) {
        EXPECT_FALSE(starts.holds(b, o + (std::size_t{1} << 32)));
        EXPECT_FALSE(starts.holds(b + (std::size_t{1} << 32), o));
    }
    cv::FileStorage writing("x.yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    writing << "a" << 1;
    EXPECT_EQ(NodeStarts(writing.p).count(), 0u);
    fs.release();
    EXPECT_EQ(NodeStarts(fs.p).count(), 0u);
}

// A storage's starts are made at the first position checked and kept for
// every other, however many nodes are checked; once dropped, the next
// position checked makes them anew from what the storage then holds.
TEST(NodeStarts, AStoragesStartsAreMadeOnceHoweverManyNodesAreChecked) {
    cv::FileStorage fs(mixedDocument(3000), cv::FileStorage::READ | cv::FileStorage::MEMORY);
    const auto walked = walkedStarts(fs);
    std::mutex lock;
    KeptNodeStarts kept;
    const auto withRecord = [&](const auto& f) {
        std::lock_guard<std::mutex> held(lock);
        f(kept);
    };
    EXPECT_FALSE(bindings::core::startsNode(fs.p, 0, 1, withRecord));
    for (const auto& [b, o] : walked) ASSERT_TRUE(bindings::core::startsNode(fs.p, b, o, withRecord)) << b << " " << o;
    EXPECT_FALSE(bindings::core::startsNode(fs.p, 0, 1, withRecord));
    EXPECT_EQ(kept.made(), 1u);
    kept.drop();
    fs.release();
    const auto [b, o] = *walked.rbegin();
    EXPECT_FALSE(bindings::core::startsNode(fs.p, b, o, withRecord));
    EXPECT_EQ(kept.made(), 2u);
}

}  // namespace QX_UNIT
}  // namespace
