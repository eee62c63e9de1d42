// Cascade documents, each changed one way from a sound one, read through the
// classifier's loads and reads and used once as a user would: compared with
// the library called directly on the same document. Where the library dies
// or never ends the key is refused; where it returns or reports its own
// error the key gives the same.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/objdetect.hpp>

#include "common/borrowed.hpp"
#include "common/documents.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/inchild.hpp"
#include "common/made.hpp"
#include "common/outcomes.hpp"
#include "common/pooltest.hpp"
#include "common/scratch.hpp"
#include "common/vectors.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace vectors;
using namespace kxt;
using libtest::intOf;
using outcomes::End;

const std::string kLbpFile = "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml";
const std::string kFromFile = "A/cv::CascadeClassifier@[std::string]ConstRef";
const std::string kLoad = "MF/cv::CascadeClassifier/load@[std::string]ConstRef#[bool]";
const std::string kBaseLoad = "MF/cv::BaseCascadeClassifier/load@[std::string]ConstRef#[bool]";
const std::string kRead = "MF/cv::CascadeClassifier/read@[cv::FileNode]ConstRef#[bool]";
const std::string kAlgorithmRead = "MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]";
const std::string kEmpty = "MF/cv::CascadeClassifier/empty#[bool]";
const std::string kBaseEmpty = "MF/cv::BaseCascadeClassifier/empty#[bool]";
const std::string kConvert = "MF/static/cv::CascadeClassifier/convert@[std::string]ConstRef,[std::string]ConstRef#[bool]";
const std::string kDetect = "MF/cv::CascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" + kVecRect +
                            "]Ref,[" + kVecInt + "]Ref,[" + kVecDouble +
                            "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>],[bool]#[void]";
const std::string kBaseDetect = "MF/cv::BaseCascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" +
                                kVecRect + "]Ref,[" + kVecInt + "]Ref,[" + kVecDouble +
                                "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>],[bool]#[void]";
const std::string kBaseGetPtr =
    "MF/static/BasePtr<cv::BaseCascadeClassifier>/getBasePtr@[cv::Ptr<cv::BaseCascadeClassifier>]#[cv::BaseCascadeClassifier]Ptr";

// A cascade of one stage in the new format, written as YAML: its trees (the
// internal nodes and the leaves of each) and its features.
const std::string kHaarFeature = "rects: [ [ 6, 4, 12, 9, -1. ], [ 6, 7, 12, 3, 3. ] ]";
struct Cascade {
    std::vector<std::pair<std::string, std::string>> trees = {{"0, -1, 0, 0.1", "-1., 1."}};
    std::vector<std::string> features = {kHaarFeature};
    std::string type = "HAAR";
    int width = 24, height = 24, categories = 0;
    std::string categoriesText;  // stated in place of the count where given
    bool withFeatures = true;

    std::string text() const {
        std::ostringstream t;
        t << "%YAML:1.0\n---\ncascade:\n   stageType: BOOST\n   featureType: " << type << "\n   height: " << height
          << "\n   width: " << width << "\n   featureParams:\n      maxCatCount: "
          << (categoriesText.empty() ? std::to_string(categories) : categoriesText)
          << "\n   stages:\n      - { stageThreshold: -0.5, weakClassifiers: [ ";
        for (std::size_t i = 0; i < trees.size(); ++i)
            t << (i ? ", " : "") << "{ internalNodes: [ " << trees[i].first << " ], leafValues: [ " << trees[i].second
              << " ] }";
        t << " ] }\n";
        if (withFeatures && features.empty()) t << "   features: []\n";
        if (withFeatures && !features.empty()) {
            t << "   features:\n";
            for (const std::string& f : features) t << "      - { " << f << " }\n";
        }
        return t.str();
    }
};

// An LBP cascade whose one node takes its left leaf for every code.
Cascade lbp(const std::string& rect, int categories = 256) {
    Cascade c;
    c.type = "LBP";
    c.categories = categories;
    c.trees = {{categories > 0 ? "0, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1" : "0, -1, 0, 0.1", "-1., 1."}};
    c.features = {"rect: [ " + rect + " ]"};
    return c;
}
Cascade haar(std::vector<std::pair<std::string, std::string>> trees, std::vector<std::string> features = {kHaarFeature}) {
    Cascade c;
    c.trees = std::move(trees);
    c.features = std::move(features);
    return c;
}
// A Haar cascade of `trees` that states `categories`: the library's subset
// size, (categories + 31) / 32, overflows past INT_MAX - 31, and the library
// as built then reads each node three values apart, so that a node's
// feature index is the next node's child (-2 here): the detection reads
// the features before the first. A stump, and a tree whose values read
// three apart stay within its nodes, leaves and features, detect soundly.
const std::pair<std::string, std::string> kTree = {"1, -1, 0, .Inf, 0, -2, 0, .Inf", "-1., 1., 0.5"},
                                          kStump = {"0, -1, 0, 0.1", "-1., 1."},
                                          kThreeApart = {"1, -1, 0, 0, -2, 0", "-1., 1., 0.5"};
Cascade categorised(const std::pair<std::string, std::string>& tree, int categories) {
    Cascade c = haar({tree});
    c.categories = categories;
    return c;
}
// A cascade whose category count is bytes that are not UTF-8: a word, which
// the library reads as the count INT_MAX.
const std::string kNotUtf8 = "caf\xe9\xff";
Cascade worded(Cascade c) {
    c.categoriesText = kNotUtf8;
    return c;
}
Cascade wide(const std::string& tilted) {
    Cascade c = haar({{"0, -1, 0, 0.1", "-1., 1."}}, {"rects: [ " + tilted + " ], tilted: 1"});
    c.width = 60;
    c.height = 12;
    return c;
}

// The detections of the library called directly, as the key gives them.
struct Found {
    std::vector<cv::Rect> objects;
    std::vector<int> levels;
    std::vector<double> weights;
    bool operator==(const Found&) const = default;
};
template <typename C>
Found detect(C& classifier, const cv::Mat& image) {
    Found f;
    classifier.detectMultiScale(image, f.objects, f.levels, f.weights, 1.1, 0, 0, cv::Size(), cv::Size(), true);
    return f;
}

// Fills the blocks the allocator hands out next, up to 3200 bytes, with the
// int `value`: memory the library reads before it sets it then holds it.
void fillFreedBlocks(int value) {
    std::vector<void*> blocks;
    for (std::size_t size = 16; size <= 3200; size += 16)
        for (int i = 0; i < 7; ++i) {  // as many as a size's cache of freed blocks keeps
            int* b = static_cast<int*>(std::malloc(size));
            std::fill(b, b + size / sizeof(int), value);
            blocks.push_back(b);
        }
    for (void* b : blocks) std::free(b);
}

class CascadeDocuments : public made::PoolTest {
protected:
    // The detections of a classifier (or its interface) through the key.
    Found keyDetect(const HArray& self, const cv::Mat& image, bool viaBase = false) {
        cv::_InputArray in(image);
        HArray hin = o.in(in), objects = newArray("cv::Rect_<int>"), levels = newArray("int"),
               weights = newArray("double"), scale = f64(1.1), zero = i64(0), none = o.value(cv::Size()), yes = i64(1);
        expectSilent(call(viaBase ? kBaseDetect : kDetect,
                          {&self, &hin, &objects, &levels, &weights, &scale, &zero, &zero, &none, &none, &yes}));
        Found f{vectorOf<cv::Rect>(objects), vectorOf<int>(levels), vectorOf<double>(weights)};
        deleteArray("cv::Rect_<int>", objects);
        deleteArray("int", levels);
        deleteArray("double", weights);
        return f;
    }
    // The interface of a classifier, through its cc member.
    HArray interfaceOf(const HArray& classifier) {
        HArray member = one(call("DM/?get/cv::CascadeClassifier/cc", {&classifier}));
        return one(call(kBaseGetPtr, {&member}));
    }
};

// ---- documents whose detection dies ---------------------------------------------

struct Case {
    std::string what;
    Cascade cascade;
    End end;  // how the library's load and detection end
    cv::Size image = {48, 48};
    bool readsBefore = false;  // the detection reads before a block of its own: every block begins at a fence
    std::string reason = {};   // of the refusal where the library dies, where the case names it
};

// The refusal of a case that dies: its reason where it names one.
std::string refusalOf(const Case& k) { return k.reason.empty() ? kInvalidArgument : kInvalidArgument + (": " + k.reason); }

// Each document loaded by the classifier's constructor from a file and used
// once. The library uses node, leaf and feature indices as they stand, walks
// a tree's children wherever they lead, and reads each point of a feature's
// rectangles in its integral images: a rectangle whose width wraps past its
// check of the window, a tilted one (which the check does not compute) and an
// LBP one (three by three blocks of its size) read outside the buffers that
// hold them, where a height that wraps comes back to a row inside. The
// detections of every sound neighbour are the library's, bit for bit.
TEST_F(CascadeDocuments, DetectionWithWhatTheDocumentStatesFollowsTheLibrary) {
    const std::string inf = ".Inf", noInf = "-.Inf";
    const std::vector<Case> cases = {
        {"a stump", haar({{"0, -1, 0, 0.1", "-1., 1."}}), End::Returns},
        {"a stump's feature past the features", haar({{"0, -1, 1073741824, 0.1", "-1., 1."}}), End::DiesFarAway, {48, 48},
         false, "the stump at 0 uses feature 1073741824, outside the 1 features read"},
        {"a stump's feature the last one", haar({{"0, -1, 1, 0.1", "-1., 1."}}, {kHaarFeature, kHaarFeature}),
         End::Returns},
        {"a tree", haar({{"1, -1, 0, .Inf, 0, -2, 0, .Inf", "-1., 1., 0.5"}}), End::Returns},
        {"a tree's child past its nodes", haar({{"1073741824, -1, 0, .Inf, 0, -2, 0, .Inf", "-1., 1., 0.5"}}),
         End::DiesFarAway, {48, 48}, false, "tree 0 of the cascade leads to node 1073741824, outside the 2 nodes read"},
        {"a tree's child in the next tree", haar({{"2, -1, 0, .Inf", "-1., 1."}, {"1, -1, 0, .Inf, 0, -2, 0, .Inf", "-1., 1., 0.5"}}),
         End::Returns},
        {"a tree's leaf past its leaves", haar({{"1, -1073741824, 0, -.Inf, 0, -2, 0, .Inf", "-1., 1., 0.5"}}),
         End::DiesFarAway, {48, 48}, false, "tree 0 of the cascade leads to leaf 1073741824, outside the 3 leaves read"},
        {"a tree that leads round", haar({{"1, -1, 0, .Inf, 1, -2, 0, .Inf", "-1., 1., 0.5"}}), End::Hangs, {48, 48}, false,
         "tree 0 of the cascade leads from node 1 back to node 1 of its own walk, which detection never ends"},
        {"a width that wraps past the window", haar({{"0, -1, 0, 0.1", "-1., 1."}}, {"rects: [ [ 6, 4, 2147483647, 9, -1. ], [ 6, 7, 12, 3, 3. ] ]"}),
         End::DiesFarAway, {48, 48}, false,
         "feature 0 reads the point (-2147483643, 4) of its window, outside the integral images of a 24 by 24 window"},
        {"a height that wraps to a row inside", haar({{"0, -1, 0, 0.1", "-1., 1."}}, {"rects: [ [ 6, 4, 12, 2147483647, -1. ], [ 6, 7, 12, 3, 3. ] ]"}),
         End::Returns},
        {"a rectangle outside the window", haar({{"0, -1, 0, 0.1", "-1., 1."}}, {"rects: [ [ 30, 0, 2, 2, 1. ] ]"}),
         End::Throws},
        {"a tilted rectangle past the squared sums", wide("[ 30, 0, 30, 12, -1. ], [ 30, 0, 15, 6, 2. ]"), End::Dies, {60, 12}},
        {"a tilted rectangle into the squared sums", wide("[ 13, 0, 12, 12, -1. ], [ 13, 0, 6, 6, 2. ]"), End::Returns, {60, 12}},
        {"an LBP grid below the sums", lbp("0, 20, 2, 4"), End::Dies, {24, 24}, false,
         "feature 0 reads the point (0, 28) of its window, outside the integral images of a 24 by 24 window"},
        {"an LBP grid in the window", lbp("0, 15, 2, 3"), End::Returns, {24, 24}},
        {"an LBP cascade without categories", lbp("0, 0, 4, 4", 0), End::Dies, {48, 48}, false,
         "the category subset of the LBP stump at 0 ends past the 0 subset words read (maxCatCount 0)"},
        {"a Haar tree of INT_MAX categories", categorised(kTree, INT_MAX), End::Dies, {48, 48}, true,
         "maxCatCount 2147483647 in the cascade's featureParams exceeds 2147483616, the most a category subset can be "
         "sized for"},
        {"a Haar tree of INT_MAX - 30 categories", categorised(kTree, INT_MAX - 30), End::Dies, {48, 48}, true,
         "maxCatCount 2147483617 in the cascade's featureParams exceeds 2147483616, the most a category subset can be "
         "sized for"},
        {"a Haar tree of a category count not UTF-8", worded(categorised(kTree, 0)), End::Dies, {48, 48}, true,
         "maxCatCount 2147483647 in the cascade's featureParams exceeds 2147483616, the most a category subset can be "
         "sized for"},
        {"a Haar stump of INT_MAX categories", categorised(kStump, INT_MAX), End::Returns},
        {"a Haar stump of INT_MAX - 30 categories", categorised(kStump, INT_MAX - 30), End::Returns},
        {"a Haar stump of a category count not UTF-8", worded(categorised(kStump, 0)), End::Returns},
        {"a Haar tree of INT_MAX categories within its nodes", categorised(kThreeApart, INT_MAX), End::Returns},
        {"an LBP cascade of a category count not UTF-8", worded(lbp("0, 0, 4, 4")), End::Dies, {48, 48}, false,
         "maxCatCount 2147483647 in the cascade's featureParams exceeds 2147483616, the most a category subset can be "
         "sized for"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const scratch::File file("cascade.yml", k.cascade.text());
        const cv::Mat image = noise(k.image.height, k.image.width, CV_8UC1, 3);
        const auto direct = [&] {
            if (k.readsBefore) guardpages::blocksBehindFenceFrom = 0;
            cv::CascadeClassifier c(file.path);
            ASSERT_FALSE(c.empty());
            detect(c, image);
        };
        const End found = outcomes::directEnd(direct);
        ASSERT_TRUE(outcomes::endsAs(found, k.end)) << "the library " << outcomes::nameOf(found);
        HArray name = file.str();
        if (outcomes::ends(k.end)) {
            expectSurvives([&] { return refusedAs(call(kFromFile, {&name}), refusalOf(k)); });
        } else if (k.end == End::Throws) {
            expectError(call(kFromFile, {&name}), kStd, checks::opencvError([&] { cv::CascadeClassifier c(file.path); }));
        } else {
            HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&name});
            cv::CascadeClassifier d(file.path);
            const Found expected = detect(d, image);
            EXPECT_EQ(keyDetect(c, image), expected);
        }
    }
}

// Edits that the library reads and detects with soundly: a Haar rectangle's
// weight is a factor of its sum, whatever its size (past the float range it
// is infinite), not a number, or a word (read as FLT_MAX); bytes that are not
// UTF-8 are text the storage keeps (a comment, a string, an attribute, a key,
// the root's name). Each document, of the installed cascades cut to their
// first stage (which a small image passes here and there; the old format's
// converted as it loads) and of the library's format, loads through the key
// and detects as the library's, bit for bit, and the library's load and
// detection return with every block fenced.
TEST_F(CascadeDocuments, WeightsAndBytesReadSoundlyDetectAsTheLibrary) {
    // The installed cascade's text up to the end of its first stage, `after`,
    // and from the end of its stages on.
    const auto firstStage = [](const std::string& f, const std::string& after) {
        const std::string t = (std::ostringstream() << std::ifstream(f, std::ios::binary).rdbuf()).str();
        const std::size_t end = t.find(after), stages = t.find("</stages>");
        EXPECT_LT(end, stages) << f;
        return t.substr(0, end + after.size()) + t.substr(stages);
    };
    const std::string haarText =
                          firstStage("/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
                                     "</weakClassifiers></_>"),
                      oldText = firstStage("/usr/share/opencv4/haarcascades/haarcascade_licence_plate_rus_16stages.xml",
                                           "<next>-1</next></_>"),
                      lbpText = firstStage(kLbpFile, "</weakClassifiers></_>");
    const auto weighted = [](const std::string& w) {
        return haar({kStump}, {"rects: [ [ 6, 4, 12, 9, " + w + " ], [ 6, 7, 12, 3, 3. ] ]"}).text();
    };
    const std::string yaml = haar({kStump}).text();
    using documents::edited;
    struct Edit {
        std::string what, text, name;
    };
    const std::vector<Edit> edits = {
        {"a weight of 1e30", weighted("1e30"), "cascade.yml"},
        {"a weight past the float range", weighted("1e39"), "cascade.yml"},
        {"a weight of -1e300", weighted("-1e300"), "cascade.yml"},
        {"an infinite weight", weighted(".Inf"), "cascade.yml"},
        {"a weight not a number", weighted(".NaN"), "cascade.yml"},
        {"a weight that is a word", weighted("heavy"), "cascade.yml"},
        {"an installed cascade's weight not a number", edited(haarText, "6 4 12 9 -1.</_>", "6 4 12 9 .nan</_>"),
         "cascade.xml"},
        {"an installed cascade's weight past the float range", edited(haarText, "6 4 12 9 -1.</_>", "6 4 12 9 1e39</_>"),
         "cascade.xml"},
        {"an old-format cascade's weight not a number", edited(oldText, "32 2 8 6 -1.</_>", "32 2 8 6 .nan</_>"),
         "cascade.xml"},
        {"a comment not UTF-8", edited(haarText, "Created by Rainer Lienhart.", "Cr\xe9\xe9 par Rainer Lienhart \xff."),
         "cascade.xml"},
        {"an LBP cascade's comment not UTF-8", edited(lbpText, "<opencv_storage>", "<opencv_storage>\n<!-- caf\xe9 \xff -->"),
         "cascade.xml"},
        {"a string element not UTF-8",
         edited(haarText, "<stageType>BOOST</stageType>", "<stageType>BOOST</stageType><note>\xe9\xff\x80</note>"),
         "cascade.xml"},
        {"an attribute not UTF-8",
         edited(haarText, "<cascade type_id=\"opencv-cascade-classifier\">",
                "<cascade type_id=\"opencv-cascade-classifier\" note=\"\xe9\xff\">"),
         "cascade.xml"},
        {"a YAML comment not UTF-8", edited(yaml, "---\n", "---\n# caf\xe9 \xff\n"), "cascade.yml"},
        {"a YAML key and its value not UTF-8", edited(yaml, "   stageType:", "   n\xe9: caf\xe9\xff\n   stageType:"),
         "cascade.yml"},
        {"a YAML root name not UTF-8", edited(yaml, "cascade:", "c\xe9\xffscade:"), "cascade.yml"},
    };
    const cv::Mat image = noise(96, 96, CV_8UC1, 8);
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        const scratch::File file(e.name, e.text);
        const End found = outcomes::directEnd([&] {
            cv::CascadeClassifier c(file.path);
            ASSERT_FALSE(c.empty());
            detect(c, image);
        });
        ASSERT_TRUE(outcomes::endsAs(found, End::Returns)) << "the library " << outcomes::nameOf(found);
        HArray name = file.str();
        HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&name});
        cv::CascadeClassifier d(file.path);
        EXPECT_EQ(keyDetect(c, image), detect(d, image));
    }
}

// Every key that reads a cascade refuses a document whose detection dies
// (a stump's feature past the features), and leaves the classifier it reads
// into as it was; a sound document reads as the library reads it. The node
// comes from a storage opened on the text in memory.
TEST_F(CascadeDocuments, EveryReadingKeyRefusesAndKeepsWhatItHeld) {
    const Cascade bad = haar({{"0, -1, 1073741824, 0.1", "-1., 1."}}), good = haar({{"0, -1, 0, 0.1", "-1., 1."}});
    const scratch::File badFile("bad.yml", bad.text()), goodFile("good.yml", good.text());
    const cv::Mat image = noise(48, 48, CV_8UC1, 4);
    cv::CascadeClassifier lbpDirect(kLbpFile), goodDirect(goodFile.path);
    const Found heldBefore = detect(lbpDirect, image), read = detect(goodDirect, image);
    HArray lbpName = HArray::str(kLbpFile), badName = badFile.str(), goodName = goodFile.str(),
           missing = HArray::str(badFile.dir + "/missing.yml"), memory = i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
    const auto node = [&](const Cascade& c) {
        HArray text = HArray::str(c.text());
        HArray fs = o.construct("cv::FileStorage", "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef",
                                {&text, &memory});
        return o.make<cv::FileNode>("cv::FileNode", made::at<cv::FileStorage>(fs).getFirstTopLevelNode());
    };
    HArray badNode = node(bad), goodNode = node(good);
    expectSurvives([&] { return refusedAs(call(kFromFile, {&badName}), kInvalidArgument); });
    for (const std::string& key : {kLoad, kRead}) {
        SCOPED_TRACE(key);
        HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
        HArray& in = key == kLoad ? badName : badNode;
        expectSurvives([&] {
            return refusedAs(call(key, {&c, &in}), kInvalidArgument) && keyDetect(c, image) == heldBefore;
        });
        EXPECT_EQ(intOf(call(key, {&c, key == kLoad ? &goodName : &goodNode})), 1);
        EXPECT_EQ(keyDetect(c, image), read);
    }
    // The interface of a classifier, loaded in place and read in place once emptied.
    HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
    HArray base = interfaceOf(c);
    expectSurvives([&] {
        return refusedAs(call(kBaseLoad, {&base, &badName}), kInvalidArgument) && keyDetect(base, image, true) == heldBefore;
    });
    EXPECT_EQ(intOf(call(kBaseLoad, {&base, &missing})), 0);
    EXPECT_EQ(intOf(call(kBaseEmpty, {&base})), 1);
    expectSurvives([&] { return refusedAs(call(kAlgorithmRead, {&base, &badNode}), kInvalidArgument); });
    expectSilent(call(kAlgorithmRead, {&base, &goodNode}));
    EXPECT_EQ(keyDetect(base, image, true), read);
}

// ---- reads that fault themselves ---------------------------------------------

// The read fills each Haar feature, a vector of exactly as many as the
// document lists, with as many rectangles as its own list holds, three fitting:
// from the last feature a fourth is written past the vector (from another,
// into the next feature, whose read starts it afresh). A cascade whose trees
// are all of one node takes each tree's first node and two leaves for its
// stumps, counted over the trees: a tree without nodes makes it read past the
// nodes. Shown in a child where every block ends at a fence.
TEST_F(CascadeDocuments, ReadsThatWriteOrReadPastTheirBlocksAreRefused) {
    const std::string four = "rects: [ [ 0, 0, 2, 2, 1. ], [ 0, 0, 2, 2, 1. ], [ 0, 0, 2, 2, 1. ], [ 0, 0, 2, 2, 1. ] ]";
    const cv::Mat image = noise(48, 48, CV_8UC1, 5);
    const std::vector<Case> cases = {
        {"four rectangles in the last feature", haar({{"0, -1, 0, 0.1", "-1., 1."}}, {four}), End::Dies, {48, 48}, false,
         "Haar feature 0 of the 1 read lists 4 rectangles, the last past the features' vector"},
        {"four rectangles in the first feature", haar({{"0, -1, 1, 0.1", "-1., 1."}}, {four, kHaarFeature}), End::Returns},
        {"a tree without nodes", haar({{"0, -1, 0, 0.1", "-1., 1."}, {"", "-1., 1."}}), End::Dies, {48, 48}, false,
         "the cascade's stump 1 takes node 1 and leaves 2 and 3, past the 1 nodes and 4 leaves read"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string text = k.cascade.text();
        const End found = outcomes::directEnd([&] {
            cv::FileStorage fs(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
            const cv::FileNode root = fs.getFirstTopLevelNode();
            cv::CascadeClassifier c;
            ASSERT_TRUE(c.read(root));
        });
        ASSERT_TRUE(outcomes::endsAs(found, k.end)) << "the library " << outcomes::nameOf(found);
        const scratch::File file("cascade.yml", text);
        HArray name = file.str();
        if (outcomes::ends(k.end)) {
            expectSurvives([&] { return refusedAs(call(kFromFile, {&name}), refusalOf(k)); });
        } else {
            HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&name});
            cv::CascadeClassifier d(file.path);
            EXPECT_EQ(keyDetect(c, image), detect(d, image));
        }
    }
}

// The old format's conversion fills each feature in a local of three
// rectangles with as many as the document lists: a fourth is written into
// the stack. Refused by the load and by the conversion; three convert and
// detect as the library's.
TEST_F(CascadeDocuments, OldFormatConversionHoldsThreeRectangles) {
    const auto old = [](int rectangles) {
        std::string rects;
        for (int i = 0; i < rectangles; ++i) rects += std::string(i ? ", " : "") + "[ 0, 0, 2, 2, 1. ]";
        return "%YAML:1.0\n---\nold:\n   size: [ 24, 24 ]\n   stages:\n      - { stage_threshold: -0.5, trees: [ [ { "
               "feature: { rects: [ " + rects + " ] }, threshold: 0.1, left_val: -1., right_val: 1. } ] ] }\n";
    };
    const scratch::File four("four.yml", old(4)), three("three.yml", old(3));
    const End found = outcomes::directEnd([&] { cv::CascadeClassifier c(four.path); });
    ASSERT_TRUE(outcomes::endsAs(found, End::Dies)) << "the library " << outcomes::nameOf(found);
    HArray fourName = four.str(), threeName = three.str(), out = HArray::str(four.dir + "/converted.xml");
    const std::string refusal = kInvalidArgument + std::string(": the feature of node 0 of tree 0 in stage 0 lists 4 "
                                                               "rectangles, past the three the old format's conversion holds");
    expectSurvives([&] { return refusedAs(call(kFromFile, {&fourName}), refusal); });
    expectSurvives([&] { return refusedAs(call(kConvert, {&fourName, &out}), refusal); });
    EXPECT_FALSE(std::filesystem::exists(four.dir + "/converted.xml"));

    const cv::Mat image = noise(48, 48, CV_8UC1, 6);
    HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&threeName});
    cv::CascadeClassifier d(three.path);
    EXPECT_EQ(keyDetect(c, image), detect(d, image));
    const std::string converted = three.dir + "/converted.xml", expected = three.dir + "/expected.xml";
    HArray hconverted = HArray::str(converted);
    EXPECT_EQ(intOf(call(kConvert, {&threeName, &hconverted})), 1);
    ASSERT_TRUE(cv::CascadeClassifier::convert(three.path, expected));
    const auto bytes = [](const std::string& f) { return (std::ostringstream() << std::ifstream(f).rdbuf()).str(); };
    EXPECT_EQ(bytes(converted), bytes(expected));
}

// ---- reads that end halfway ----------------------------------------------------

// A load into the interface's cascade that returns false once stages are
// read leaves them with a feature evaluator it did not make or did not
// read, on which the next detection dies; so does the classifier's load that
// the library's error ends before the features. Once the call ended such a
// cascade is emptied: the load gives the library's result or error, and the
// cascade detects nothing (the interface) or reports it is empty (the
// classifier); so is an LBP cascade that an error among its features ends.
// An error among a Haar cascade's features leaves an evaluator without
// buffers, whose detection reports the library's error: kept as it is.
TEST_F(CascadeDocuments, LoadsThatEndHalfwayLeaveNoUnusableCascade) {
    Cascade noFeatures = haar({{"0, -1, 0, 0.1", "-1., 1."}}), noFeatureList = noFeatures, badFeature = noFeatures;
    noFeatures.withFeatures = false;
    noFeatureList.features.clear();  // features: [] has no feature to read
    badFeature.features.push_back("rects: [ [ 30, 0, 2, 2, 1. ] ]");
    const scratch::File none("none.yml", noFeatures.text()), empty("empty.yml", noFeatureList.text()),
        bad("bad.yml", badFeature.text());
    const cv::Mat image = noise(48, 48, CV_8UC1, 7);
    HArray lbpName = HArray::str(kLbpFile), noneName = none.str(), emptyName = empty.str(), badName = bad.str();

    // The interface's own load returns false.
    const auto intoInterface = [&] {
        cv::CascadeClassifier c(kLbpFile);
        EXPECT_FALSE(c.cc->load(none.path));
        EXPECT_FALSE(c.cc->empty());
        detect(*c.cc, image);
    };
    ASSERT_TRUE(outcomes::endsAs(outcomes::directEnd(intoInterface), End::Dies));
    {
        HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
        HArray base = interfaceOf(c);
        IN_CHILD_PROCESS(EXPECT_EQ(intOf(call(kBaseLoad, {&base, &noneName})), 0);
                         EXPECT_EQ(intOf(call(kBaseEmpty, {&base})), 1);
                         EXPECT_EQ(keyDetect(base, image, true), Found());
                         expectError(call("MF/cv::BaseCascadeClassifier/getFeatureType#[int]", {&base}), kInterface,
                                     kInvalidArgument));
    }
    // The classifier's load that the library's error ends.
    const auto intoClassifier = [&] {
        cv::CascadeClassifier c(kLbpFile);
        EXPECT_THROW(c.load(empty.path), cv::Exception);
        EXPECT_FALSE(c.empty());
        detect(c, image);
    };
    ASSERT_TRUE(outcomes::endsAs(outcomes::directEnd(intoClassifier), End::Dies));
    {
        HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
        cv::CascadeClassifier d;
        const std::string message = checks::opencvError([&] { d.load(empty.path); });
        cv::_InputArray in(image);
        HArray hin = o.in(in), objects = newArray("cv::Rect_<int>");
        IN_CHILD_PROCESS(expectError(call(kLoad, {&c, &emptyName}), kStd, message);
                         EXPECT_EQ(intOf(call(kEmpty, {&c})), 1);
                         expectError(call("MF/cv::CascadeClassifier/detectMultiScale@[cv::_InputArray]ConstRef,[" +
                                              kVecRect + "]Ref,[double],[int],[int],[cv::Size_<int>],[cv::Size_<int>]#[void]",
                                          {&c, &hin, &objects}),
                                     kStd, "!empty()"));
        deleteArray("cv::Rect_<int>", objects);
    }
    // An error among an LBP cascade's features keeps the rectangle that
    // failed its check, and the evaluator's channel count, which the library
    // never sets, is what its block held: 1 as a heap used again may hold
    // (0 would make the detection report a missing buffer instead), in the
    // direct call's fresh blocks and, for the key, in the freed blocks it is
    // made from.
    const Cascade lbpBad = [] {
        Cascade c = lbp("0, 0, 4, 4");
        c.features.push_back("rect: [ -2147483648, 7, 4, 4 ]");
        c.trees.push_back({"0, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1", "-1., 1."});
        return c;
    }();
    const scratch::File lbpFile("lbp.yml", lbpBad.text());
    const auto lbpIntoClassifier = [&] {
        cv::CascadeClassifier c(kLbpFile);
        guardpages::unsetBlockWord = 1;
        EXPECT_THROW(c.load(lbpFile.path), cv::Exception);
        detect(c, image);
    };
    ASSERT_TRUE(outcomes::endsAs(outcomes::directEnd(lbpIntoClassifier), End::Dies));
    {
        HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName}), name = lbpFile.str();
        cv::CascadeClassifier d;
        const std::string message = checks::opencvError([&] { d.load(lbpFile.path); });
        IN_CHILD_PROCESS(fillFreedBlocks(1); expectError(call(kLoad, {&c, &name}), kStd, message);
                         EXPECT_EQ(intOf(call(kEmpty, {&c})), 1));
    }
    // An error among a Haar cascade's features: the library's detection
    // reports the buffer it lacks, and so does the key's.
    {
        cv::CascadeClassifier d(kLbpFile);
        EXPECT_THROW(d.load(bad.path), cv::Exception);
        const std::string message = checks::opencvError([&] { detect(d, image); });
        EXPECT_FALSE(message.empty());
        HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
        EXPECT_EQ(call(kLoad, {&c, &badName}).errorCalls, 1);
        EXPECT_EQ(intOf(call(kEmpty, {&c})), 0);
        cv::_InputArray in(image);
        HArray hin = o.in(in), objects = newArray("cv::Rect_<int>"), levels = newArray("int"), weights = newArray("double"),
               scale = f64(1.1), zero = i64(0), size = o.value(cv::Size()), yes = i64(1);
        expectError(call(kDetect, {&c, &hin, &objects, &levels, &weights, &scale, &zero, &zero, &size, &size, &yes}), kStd,
                    message);
        deleteArray("cv::Rect_<int>", objects);
        deleteArray("int", levels);
        deleteArray("double", weights);
    }
}

// Algorithm::read of a cascade reads into the cascade itself, without the
// load's fresh start: into one that holds stages it adds those read and
// replaces the trees they refer to, and the next detection dies. Refused,
// the cascade detects as before; a document the read stops on before it
// changes anything reads as the library's (nothing). Into an emptied one, a
// read that returns false with stages leaves them unusable: emptied.
TEST_F(CascadeDocuments, ReadingIntoTheCascadeItselfKeepsItUsable) {
    const Cascade good = haar({{"0, -1, 0, 0.1", "-1., 1."}});
    Cascade other = good, noFeatures = good;
    other.type = "HOGS";  // a feature type the read refuses before it takes anything
    noFeatures.withFeatures = false;
    const cv::Mat image = noise(48, 48, CV_8UC1, 8);
    const auto direct = [&](const Cascade& c) {
        cv::FileStorage fs(c.text(), cv::FileStorage::READ | cv::FileStorage::MEMORY);
        cv::CascadeClassifier held(kLbpFile);
        held.cc->read(fs.getFirstTopLevelNode());
        detect(*held.cc, image);
    };
    ASSERT_TRUE(outcomes::endsAs(outcomes::directEnd([&] { direct(good); }), End::Dies));
    ASSERT_TRUE(outcomes::endsAs(outcomes::directEnd([&] { direct(other); }), End::Returns));
    cv::CascadeClassifier lbpDirect(kLbpFile);
    const Found before = detect(lbpDirect, image);
    HArray lbpName = HArray::str(kLbpFile), memory = i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
    const auto node = [&](const Cascade& c) {
        HArray text = HArray::str(c.text());
        HArray fs = o.construct("cv::FileStorage", "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef",
                                {&text, &memory});
        return o.make<cv::FileNode>("cv::FileNode", made::at<cv::FileStorage>(fs).getFirstTopLevelNode());
    };
    HArray goodNode = node(good), otherNode = node(other), noFeaturesNode = node(noFeatures);
    HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
    HArray base = interfaceOf(c);
    expectSurvives([&] {
        return refusedAs(call(kAlgorithmRead, {&base, &goodNode}), kInvalidArgument) &&
               keyDetect(base, image, true) == before;
    });
    expectSilent(call(kAlgorithmRead, {&base, &otherNode}));
    EXPECT_EQ(keyDetect(base, image, true), before);

    const auto intoEmptied = [&] {
        cv::FileStorage fs(noFeatures.text(), cv::FileStorage::READ | cv::FileStorage::MEMORY);
        cv::CascadeClassifier held(kLbpFile);
        EXPECT_FALSE(held.cc->load(std::string(kLbpFile) + ".missing"));
        held.cc->read(fs.getFirstTopLevelNode());
        EXPECT_FALSE(held.cc->empty());
        detect(*held.cc, image);
    };
    ASSERT_TRUE(outcomes::endsAs(outcomes::directEnd(intoEmptied), End::Dies));
    HArray missing = HArray::str(std::string(kLbpFile) + ".missing");
    EXPECT_EQ(intOf(call(kBaseLoad, {&base, &missing})), 0);
    IN_CHILD_PROCESS(expectSilent(call(kAlgorithmRead, {&base, &noFeaturesNode}));
                     EXPECT_EQ(intOf(call(kBaseEmpty, {&base})), 1);
                     EXPECT_EQ(keyDetect(base, image, true), Found()));
}

// ---- how a load starts and falls back ------------------------------------------------

// A load makes its new cascade (the classifier's) or starts its own afresh
// (the interface's) before its storage opens the file: a document the
// storage reports an error for leaves the classifier with an empty cascade,
// and the constructor unmade, as the library's own load does.
TEST_F(CascadeDocuments, ALoadWhoseStorageReportsAnErrorStartsAfresh) {
    const scratch::File broken("broken.yml", "%YAML:1.0\n---\ncascade: { stageType: BOOST, featureType: [ HAAR\n");
    const std::string error = checks::opencvError([&] { cv::CascadeClassifier c(broken.path); });
    ASSERT_FALSE(error.empty());
    HArray lbpName = HArray::str(kLbpFile), name = broken.str();
    expectError(call(kFromFile, {&name}), kStd, error);
    cv::CascadeClassifier direct(kLbpFile), interface(kLbpFile);
    EXPECT_EQ(checks::opencvError([&] { direct.load(broken.path); }), error);
    EXPECT_EQ(checks::opencvError([&] { interface.cc->load(broken.path); }), error);
    HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
    expectError(call(kLoad, {&c, &name}), kStd, error);
    EXPECT_EQ(intOf(call(kEmpty, {&c})), direct.empty() ? 1 : 0);
    HArray held = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
    HArray base = interfaceOf(held);
    expectError(call(kBaseLoad, {&base, &name}), kStd, error);
    EXPECT_EQ(intOf(call(kBaseEmpty, {&base})), interface.cc->empty() ? 1 : 0);
}

// Where the new format does not read, the load converts the document from
// the old format and reads the conversion into what the first read left:
// here the first read keeps a stage of no trees (whose threshold no window
// passes) before it finds no features, and the conversion's stage follows
// it, so the library's cascade detects nothing where the conversion read
// alone detects. Every load detects as the library's.
TEST_F(CascadeDocuments, AConversionReadsIntoWhatTheFirstReadLeft) {
    const std::string oldTree =
        "trees: [ [ { feature: { rects: [ [ 6, 4, 12, 9, -1. ], [ 6, 7, 12, 3, 3. ] ] }, threshold: 0.1, "
        "left_val: -1., right_val: 1. } ] ]";
    const std::string text = "%YAML:1.0\n---\ncascade:\n   stageType: BOOST\n   featureType: HAAR\n   height: 24\n"
                             "   width: 24\n   featureParams: { maxCatCount: 0 }\n   size: [ 24, 24 ]\n   stages:\n"
                             "      - { stageThreshold: 0.5, weakClassifiers: [], stage_threshold: -0.5, " +
                             oldTree + " }\n";
    const scratch::File file("hybrid.yml", text);
    const cv::Mat image = noise(48, 48, CV_8UC1, 10);
    cv::CascadeClassifier direct(file.path);
    ASSERT_FALSE(direct.empty());
    const Found expected = detect(direct, image);
    // The conversion read by a cascade of its own.
    const std::string converted = file.dir + "/converted.yml";
    ASSERT_TRUE(cv::CascadeClassifier::convert(file.path, converted));
    cv::CascadeClassifier alone(converted);
    ASSERT_FALSE(alone.empty());
    EXPECT_NE(detect(alone, image), expected);

    HArray name = file.str(), lbpName = HArray::str(kLbpFile);
    HArray fromFile = o.construct("cv::CascadeClassifier", kFromFile, {&name});
    EXPECT_EQ(keyDetect(fromFile, image), expected);
    HArray loaded = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
    EXPECT_EQ(intOf(call(kLoad, {&loaded, &name})), 1);
    EXPECT_EQ(keyDetect(loaded, image), expected);
    HArray held = o.construct("cv::CascadeClassifier", kFromFile, {&lbpName});
    HArray base = interfaceOf(held);
    cv::CascadeClassifier interface(kLbpFile);
    EXPECT_EQ(intOf(call(kBaseLoad, {&base, &name})), interface.cc->load(file.path) ? 1 : 0);
    EXPECT_EQ(keyDetect(base, image, true), detect(*interface.cc, image));
}

// ---- the cascades the library ships ---------------------------------------------

// A node written back by the library as it reads it.
void writeNode(cv::FileStorage& fs, const cv::FileNode& node) {
    if (node.isMap() || node.isSeq()) {
        fs << (node.isMap() ? "{" : "[");
        for (const cv::FileNode item : node) {
            if (node.isMap()) fs << item.name();
            writeNode(fs, item);
        }
        fs << (node.isMap() ? "}" : "]");
    } else if (node.isInt()) {
        fs << (int)node;
    } else if (node.isReal()) {
        fs << (double)node;
    } else {
        fs << (std::string)node;
    }
}

// Every cascade of the data package loads through the key and detects as
// the library's, and so do some rewritten by the library in YAML and JSON.
TEST_F(CascadeDocuments, EveryShippedCascadeLoadsAsTheLibraryReadsIt) {
    std::vector<std::string> files;
    for (const char* dir : {"/usr/share/opencv4/haarcascades", "/usr/share/opencv4/lbpcascades"})
        for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 20u);
    const scratch::File scratchDir("rewritten.yml");
    for (const std::string& name : {std::string("haarcascades/haarcascade_eye_tree_eyeglasses.xml"),
                                    std::string("haarcascades/haarcascade_licence_plate_rus_16stages.xml"),
                                    std::string("lbpcascades/lbpcascade_frontalface.xml")}) {
        cv::FileStorage in("/usr/share/opencv4/" + name, cv::FileStorage::READ);
        const cv::FileNode root = in.getFirstTopLevelNode();
        for (const char* ext : {".yml", ".json"}) {
            const std::string out = scratchDir.dir + "/" + root.name() + ext;
            cv::FileStorage fs(out, cv::FileStorage::WRITE);
            fs << root.name();
            writeNode(fs, root);
            fs.release();
            files.push_back(out);
        }
    }
    const cv::Mat image = noise(100, 100, CV_8UC1, 9);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        HArray name = HArray::str(f);
        HArray c = o.construct("cv::CascadeClassifier", kFromFile, {&name});
        cv::CascadeClassifier d(f);
        ASSERT_FALSE(d.empty());
        EXPECT_EQ(intOf(call(kEmpty, {&c})), 0);
        EXPECT_EQ(keyDetect(c, image), detect(d, image));
    }
}

}  // namespace QX_UNIT
}  // namespace
