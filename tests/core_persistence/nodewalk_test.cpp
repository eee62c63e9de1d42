// The replays' walk over a node's elements (NodeCursor), which steps over
// runs of ints at once, against the storage's own iterator and FileNode
// reads, over collections that span several of the storage's blocks; and
// its finding of map entries by name (NodeKeys).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <opencv2/core.hpp>

#include "bindings/core/nodewalk.hpp"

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

}  // namespace QX_UNIT
}  // namespace
