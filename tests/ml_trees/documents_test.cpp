// Saved tree models whose documents contradict themselves, read through the
// static loads and through the algorithm base's read into a new model: the
// library called directly reads the indexes such a document states without
// checking them, and its read or the first use of what it read dies; the
// keys refuse the document with one report. Documents it reads soundly (or
// refuses itself) give the library's model or its own error.
#include <opencv2/ml.hpp>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/checks.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/guardpages.hpp"
#include "common/ml.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mlt;
using outcomes::End;

using TreeDocuments = MlTest;

// The smallest saved models: a tree of one split on a variable of two
// categories, the same tree as a forest and as discrete boosting, and a
// regression tree split on an ordered variable.
const std::string kParams = R"(   format: 3
   is_classifier: 1
   var_all: 2
   var_count: 1
   var_type: [ 1, 1 ]
   cat_ofs: [ 0, 2 ]
   cat_map: [ 0, 1 ]
   class_labels: [ 0, 1 ]
)";
// The tree's nodes, indented by `indent` spaces.
std::string treeNodes(int indent) {
    const std::string i(static_cast<std::size_t>(indent), ' ');
    return i + "- { norm_class_idx: 0, splits: [ { var: 0, in: [ 1 ] } ] }\n" + i +
           "- { value: 1., norm_class_idx: 1 }\n" + i + "- { value: 0., norm_class_idx: 0 }\n";
}
const std::string kNodes = treeNodes(6), kTreeNodes = treeNodes(12);
const std::string kTree = "%YAML:1.0\n---\nopencv_ml_dtree:\n" + kParams + "   nodes:\n" + kNodes;
const std::string kForest = "%YAML:1.0\n---\nopencv_ml_rtrees:\n" + kParams +
                            "   ntrees: 1\n   trees:\n      -\n         nodes:\n" + kTreeNodes;
const std::string kBoost = "%YAML:1.0\n---\nopencv_ml_boost:\n   boosting_type: DiscreteAdaboost\n" + kParams +
                           "   ntrees: 1\n   trees:\n      -\n         nodes:\n" + kTreeNodes;
const std::string kOrdered = R"(%YAML:1.0
---
opencv_ml_dtree:
   format: 3
   is_classifier: 0
   var_all: 2
   var_count: 1
   var_type: [ 0, 0 ]
   nodes:
      - { splits: [ { var: 0, le: 0.5 } ] }
      - { value: -1. }
      - { value: 1. }
)";

// A tree of an older format: the types of the variables alone, the counts of
// their categories, and the class labels after the categories.
const std::string kOlderTree = R"(%YAML:1.0
---
opencv_ml_dtree:
   format: 2
   is_classifier: 1
   var_all: 1
   var_count: 1
   var_type: [ 1 ]
   cat_count: [ 2 ]
   cat_map: [ 0, 1, 0, 1 ]
   nodes:
)" + kNodes;

// A tree whose last split node has no children, after enough nodes (1025)
// that the library's node vector is a large block (which a fenced child
// places after inaccessible memory): each split sends category 0 on to the
// next.
std::string cutTree(int splits) {
    std::string nodes;
    for (int i = 0; i < splits; ++i) {
        nodes += "      - { norm_class_idx: 0, splits: [ { var: 0, in: [ 1 ] } ] }\n";
        if (i + 1 < splits) nodes += "      - { value: 1., norm_class_idx: 1 }\n";
    }
    return "%YAML:1.0\n---\nopencv_ml_dtree:\n" + kParams + "   nodes:\n" + nodes;
}

cv::Ptr<cv::ml::DTrees> loadDirectly(const std::string& cls, const std::string& path) {
    if (cls == "cv::ml::RTrees") return cv::ml::RTrees::load(path);
    if (cls == "cv::ml::Boost") return cv::ml::Boost::load(path);
    return cv::ml::DTrees::load(path);
}
std::string loadKey(const std::string& cls) {
    return "MF/static/" + cls + "/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<" + cls + ">]";
}

// A sample of the model's one variable: category 0 (the right branch of
// the documents' splits), in fenced memory where the direct call reads it.
const cv::Mat kSample = (cv::Mat_<float>(1, 1) << 0.f);
enum class Fence { After, Before };  // the sample's fence: just after it, or just before

// The model through the keys predicts `queries` as `direct` does (its first
// answer and every result, bit for bit) and counts its variables.
void expectSamePredictions(const Learner& l, const cv::ml::DTrees& direct, const cv::Mat& queries) {
    cv::Mat expected;
    const float first = direct.predict(queries, expected);
    made::Objects p;
    cv::Mat& results = p.matrix();
    HArray q = p.in(queries), r = p.out(results), flags = i64(0);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q, &r, &flags}))), first));
    EXPECT_TRUE(sameMat(results, expected));
    EXPECT_EQ(intOf(l("MF/cv::ml::StatModel/getVarCount#[int]")), direct.getVarCount());
}

// Case::flags: the flags the direct call predicts with once it loaded, or
// none where it only loads.
constexpr int kLoadOnly = -1;
// Case::blocksBehindFenceFrom: no block, or every block, behind a fence.
constexpr std::size_t kNever = static_cast<std::size_t>(-1), kEveryBlock = 0;

struct Case {
    const char* what;
    std::string cls;
    std::string text;
    int flags;
    End end;
    const char* reason;  // of the refusal, after its word
    // the size from which the library's blocks begin behind inaccessible memory
    // (guardpages::blocksBehindFenceFrom): kLargeBlocks, or 0 for every block
    std::size_t blocksBehindFenceFrom = kNever;
    Fence fence = Fence::After;
};

TEST_F(TreeDocuments, ContradictingDocumentsAreRefusedAtTheRead) {
    const std::string tree = "cv::ml::DTrees";
    const std::vector<Case> cases = {
        // A split's category values set bits in the subset just made for it
        // (a write before it shown where the subset begins at a fence).
        {"a category value before the subset", tree, edited(kTree, "in: [ 1 ]", "in: [ -1 ]"), kLoadOnly, End::Dies,
         "the category value -1 of a split on variable 0 is outside the 2 categories of its subset", kEveryBlock},
        {"a category value far past the subset", tree, edited(kTree, "in: [ 1 ]", "in: [ 1000000000 ]"), kLoadOnly,
         End::DiesFarAway, "the category value 1000000000 of a split on variable 0 is outside the 2 categories of its subset"},
        // An older document is widened by its variable indexes and category counts.
        {"an older document without category counts", tree, edited(kOlderTree, "   cat_count: [ 2 ]\n", ""), kLoadOnly,
         End::Dies, "the older document's cat_count lists 0 counts, fewer than its categorical variables"},
        {"an older document's variable past var_all", tree,
         edited(kOlderTree, "var_type", "var_idx: [ 1000000000 ]\n   var_type"), kLoadOnly, End::DiesFarAway,
         "the var_idx entry 1000000000 of the older document is outside the 2 variable types it widens to"},
        // Prediction walks the nodes read.
        {"a tree without nodes", tree, edited(kTree, "   nodes:\n" + kNodes, "   nodes: []\n"), 0, End::Dies,
         "tree 0 of the model has no nodes to walk from"},
        {"a forest's tree without nodes", "cv::ml::RTrees", edited(kForest, "nodes:\n" + kTreeNodes, "nodes: []\n"), 0,
         End::Dies, "tree 0 of the model has no nodes to walk from"},
        {"a split node without children", tree, cutTree(513), 0, End::Dies,
         "a split node of tree 0 lacks its left child, cut off by the end of the nodes", guardpages::kLargeBlocks},
        // The variable a split tests is read from the sample.
        {"a split variable past the sample's", tree, edited(kOrdered, "var: 0", "var: 1"), 0, End::Dies,
         "a split tests variable 1, past the 1 variables of the samples"},
        {"a split variable outside the model's subset", tree,
         edited(kOrdered, "var_type", "var_idx: [ 1 ]\n   global_var_idx: 1\n   var_type"), 0, End::Dies,
         "a split tests variable 0, outside the model's var_idx", kNever, Fence::Before},
        // A categorical value taken as preprocessed never leaves its split, which
        // the prediction guards refuse only for a model with category bits: here
        // a variable of a type neither ordered nor categorical, which the read
        // takes as ordered and prediction as categorical (without preprocessed
        // input the library asserts a category map).
        {"a categorical split in a model without category bits", tree,
         edited(kOrdered, "var_type: [ 0, 0 ]", "var_type: [ 2, 0 ]\n   cat_ofs: [ 0, 0 ]"),
         cv::ml::StatModel::PREPROCESSED_INPUT, End::Hangs,
         "a split tests the categorical variable 0, of which the model holds no category bits or offsets"},
        // A categorical value is looked up in the variable's categories (here
        // offsets that make its split no subset).
        {"category offsets past the category map", tree,
         edited(edited(kTree, "cat_ofs: [ 0, 2 ]", "cat_ofs: [ 1000000000, 0 ]"), "in: [ 1 ]", "in: []"), 0,
         End::DiesFarAway, "a split tests the categorical variable 0, of which the model holds no category bits or offsets"},
        // Votes count the leaf's class, answered with its label.
        {"a leaf's class index far past the labels", tree,
         edited(kTree, "{ value: 0., norm_class_idx: 0 }", "{ value: 0., norm_class_idx: 1000000000 }"), 0,
         End::DiesFarAway, "a leaf of tree 0 has the norm_class_idx 1000000000, outside the 2 class labels its votes count"},
        {"a classifier without class labels", tree, edited(kTree, "   class_labels: [ 0, 1 ]\n", ""), 0, End::Dies,
         "a leaf of tree 0 has the norm_class_idx 0, outside the 0 class labels its votes count"},
        {"boosting without class labels", "cv::ml::Boost", edited(kBoost, "   class_labels: [ 0, 1 ]\n", ""), 0,
         End::Dies, "the boosted model has 0 class labels, fewer than the two its prediction answers with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file("model.yml", c.text);
        const End found = outcomes::directEnd([&] {
            guardpages::blocksBehindFenceFrom = c.blocksBehindFenceFrom;
            const cv::Ptr<cv::ml::DTrees> m = loadDirectly(c.cls, file.path);
            if (c.flags == kLoadOnly || !m) return;
            if (c.fence == Fence::After) {
                m->predict(guardpages::fencedCopy(kSample), cv::noArray(), c.flags);
            } else {
                guardpages::AfterGuardPage sample(1, CV_32F);
                kSample.copyTo(sample.row);
                m->predict(sample.row, cv::noArray(), c.flags);
            }
        });
        EXPECT_TRUE(outcomes::endsAs(found, c.end)) << "the library " << outcomes::nameOf(found);
        HArray path = file.str();
        const std::string refusal = kInvalidArgument + (std::string(": ") + c.reason);
        expectGuarded([&] { return call(loadKey(c.cls), {&path}); }, refusal);
        expectGuarded(
            [&] {
                Learner l(c.cls);
                return readThroughKey(l, c.text);
            },
            refusal);
    }
}

// The same documents a little changed, which the library reads soundly or
// refuses itself: the keys load and read the library's model (the same
// predictions, bit for bit), or report the library's own error.
TEST_F(TreeDocuments, SoundDocumentsReadAsTheLibraryReadsThem) {
    struct Sound {
        const char* what;
        std::string cls, text;
        const char* error;  // the library's own error, or none
    };
    const std::string tree = "cv::ml::DTrees";
    const std::vector<Sound> cases = {
        {"the tree", tree, kTree, nullptr},
        {"the forest", "cv::ml::RTrees", kForest, nullptr},
        {"boosting", "cv::ml::Boost", kBoost, nullptr},
        {"the regression tree", tree, kOrdered, nullptr},
        {"the other category", tree, edited(kTree, "in: [ 1 ]", "in: [ 0 ]"), nullptr},
        {"both categories", tree, edited(kTree, "in: [ 1 ]", "in: [ 0, 1 ]"), nullptr},
        {"the other class", tree, edited(kTree, "{ value: 0., norm_class_idx: 0 }", "{ value: 0., norm_class_idx: 1 }"),
         nullptr},
        {"an older document", tree, kOlderTree, nullptr},
        {"more nodes than the tree takes", tree, kTree + "      - { value: 5., norm_class_idx: 1 }\n", nullptr},
        {"a variable in the model's subset", tree, edited(kOrdered, "var_type", "var_idx: [ 0 ]\n   var_type"),
         nullptr},
        {"a split variable past the types", tree, edited(kTree, "var: 0", "var: 3"),
         "0 <= vi && vi <= (int)varType.size()"},
        {"no format", tree, edited(kTree, "format: 3", "format: 0"), "format"},
        {"a subset variable out of order", tree, edited(kOrdered, "var_type", "var_idx: [ 0, 0 ]\n   var_type"),
         "vi > prevIdx"},
        {"a forest of another tree count", "cv::ml::RTrees", edited(kForest, "ntrees: 1", "ntrees: 2"), "ntrees =="},
    };
    const cv::Mat queries = (cv::Mat_<float>(3, 1) << 0.f, 1.f, 0.f);
    for (const Sound& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file("model.yml", c.text);
        HArray path = file.str(), name = HArray::str("");
        if (c.error != nullptr) {
            EXPECT_NE(checks::opencvError([&] { loadDirectly(c.cls, file.path); }).find(c.error), std::string::npos);
            expectError(call(loadKey(c.cls), {&path, &name}), kStd, c.error);
            Learner l(c.cls);
            expectError(readThroughKey(l, c.text), kStd, c.error);
            continue;
        }
        const cv::Ptr<cv::ml::DTrees> direct = loadDirectly(c.cls, file.path);
        ASSERT_FALSE(direct.empty());
        expectSamePredictions(Learner(c.cls, one(call(loadKey(c.cls), {&path, &name}))), *direct, queries);
        Learner read(c.cls);
        expectSilent(readThroughKey(read, c.text));
        expectSamePredictions(read, *direct, queries);
    }
}

// Models of many trees over a categorical variable (whose splits list the
// categories they send on) and ordered ones, saved by the library in each of
// its formats, span many of the storage's blocks of nodes: each loads
// through its key as the library loads it (the same predictions and votes,
// bit for bit), with and without a node name, and reads into a new model
// the same.
TEST_F(TreeDocuments, LargeModelsOfCategoriesLoadAsTheLibraryReadsThem) {
    constexpr int kSamples = 400, kCategories = 12;
    cv::Mat samples(kSamples, 3, CV_32F), responses(kSamples, 1, CV_32S);
    cv::RNG rng(41);
    for (int i = 0; i < kSamples; ++i) {
        const int category = rng.uniform(0, kCategories);
        samples.at<float>(i, 0) = static_cast<float>(category);
        samples.at<float>(i, 1) = static_cast<float>(rng.uniform(0.0, 1.0));
        samples.at<float>(i, 2) = static_cast<float>(rng.uniform(0.0, 1.0));
        responses.at<int>(i) = (category % 3 == 0) != (samples.at<float>(i, 1) > 0.5f) ? 1 : 0;
    }
    const cv::Mat types = (cv::Mat_<uchar>(1, 4) << cv::ml::VAR_CATEGORICAL, cv::ml::VAR_ORDERED, cv::ml::VAR_ORDERED,
                           cv::ml::VAR_CATEGORICAL);
    const cv::Ptr<cv::ml::TrainData> data =
        cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses, cv::noArray(), cv::noArray(), cv::noArray(), types);
    const cv::Mat queries = samples.rowRange(0, 40);
    const auto trainedDirectly = [&](const std::string& cls) -> cv::Ptr<cv::ml::DTrees> {
        cv::theRNG().state = 12;
        if (cls == "cv::ml::RTrees") {
            auto forest = cv::ml::RTrees::create();
            forest->setMaxDepth(6);
            forest->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER, 60, 0));
            forest->train(data);
            return forest;
        }
        if (cls == "cv::ml::Boost") {
            auto boost = cv::ml::Boost::create();
            boost->setWeakCount(60);
            boost->setMaxDepth(3);
            boost->train(data);
            return boost;
        }
        auto tree = cv::ml::DTrees::create();
        tree->setCVFolds(0);
        tree->setMaxDepth(12);
        tree->setMinSampleCount(2);
        tree->train(data);
        return tree;
    };
    for (const std::string cls : {"cv::ml::RTrees", "cv::ml::Boost", "cv::ml::DTrees"}) {
        const cv::Ptr<cv::ml::DTrees> trained = trainedDirectly(cls);
        ASSERT_FALSE(trained->getSubsets().empty()) << cls << ": no categorical split";
        for (const char* format : {".yml", ".xml", ".json"}) {
            SCOPED_TRACE(cls + format);
            TempFile file(std::string("model") + format);
            trained->save(file.path);
            const cv::Ptr<cv::ml::DTrees> direct = loadDirectly(cls, file.path);
            ASSERT_FALSE(direct.empty());
            HArray path = file.str(), name = HArray::str(trained->getDefaultName());
            expectSamePredictions(Learner(cls, one(call(loadKey(cls), {&path}))), *direct, queries);
            expectSamePredictions(Learner(cls, one(call(loadKey(cls), {&path, &name}))), *direct, queries);
            const std::string text = files::contents(file.path);
            Learner read(cls);
            expectSilent(readThroughKey(read, text));
            expectSamePredictions(read, *direct, queries);
        }
    }
}

// A read refused leaves the model read into as it was: still the trained
// tree, predicting as before.
TEST_F(TreeDocuments, AModelReadIntoIsKeptWhereTheDocumentIsRefused) {
    TempFile file("model.yml", kTree);
    const cv::Ptr<cv::ml::DTrees> direct = cv::ml::DTrees::load(file.path);
    const cv::Mat queries = (cv::Mat_<float>(2, 1) << 0.f, 1.f);
    cv::Mat expected;
    const float first = direct->predict(queries, expected);
    expectSurvives([&] {
        HArray path = file.str(), name = HArray::str("");
        Learner l("cv::ml::DTrees", one(call(loadKey("cv::ml::DTrees"), {&path, &name})));
        const bool refusedRead =
            refusedAs(readThroughKey(l, edited(kTree, "in: [ 1 ]", "in: [ -1 ]")), kInvalidArgument);
        made::Objects p;
        cv::Mat& results = p.matrix();
        HArray q = p.in(queries), r = p.out(results), flags = i64(0);
        return refusedRead && sameBits(static_cast<float>(realOf(l(kPredict, {&q, &r, &flags}))), first) &&
               sameMat(results, expected);
    });
}

// A plain tree or a forest trained for regression has no class labels: a
// prediction or votes that count classes without RAW_OUTPUT answer with a
// label read from none. Refused; with RAW_OUTPUT, by sums, or for a
// classifier, the library's answers.
TEST_F(TreeDocuments, RegressionTreesCountNoVotes) {
    const cv::Mat samples = blobSamples(30, 2), responses = floatLabels(30) * 2.5, queries = blobSamples(4, 2, 3);
    const int vote = cv::ml::DTrees::PREDICT_MAX_VOTE, raw = cv::ml::StatModel::RAW_OUTPUT;
    const char* const kVotes =
        "MF/cv::ml::RTrees/getVotes@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
    for (const char* cls : {"cv::ml::DTrees", "cv::ml::RTrees"}) {
        SCOPED_TRACE(cls);
        const bool forest = std::string(cls) == "cv::ml::RTrees";
        const auto trainedDirectly = [&] {
            cv::Ptr<cv::ml::DTrees> t =
                forest ? cv::Ptr<cv::ml::DTrees>(cv::ml::RTrees::create()) : cv::ml::DTrees::create();
            t->setCVFolds(0);
            t->setMaxDepth(3);
            cv::theRNG().state = 77;
            t->train(samples, cv::ml::ROW_SAMPLE, responses);
            return t;
        };
        EXPECT_TRUE(outcomes::killsTheProcess([&] { trainedDirectly()->predict(queries, cv::noArray(), vote); }));
        const auto trained = [&](Learner& l) {
            HArray folds = i64(0), depth = i64(3);
            expectSilent(l("MF/cv::ml::DTrees/setCVFolds@[int]#[void]", {&folds}));
            expectSilent(l("MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", {&depth}));
            made::Objects p;
            HArray s = p.in(samples), r = p.in(responses), layout = i64(0);
            cv::theRNG().state = 77;
            EXPECT_EQ(intOf(l(kTrainOnArrays, {&s, &layout, &r})), 1);
        };
        for (bool votes : {false, true}) {
            if (votes && !forest) continue;
            expectGuarded([&] {
                Learner l(cls);
                trained(l);
                made::Objects p;
                cv::Mat& out = p.matrix();
                HArray q = p.in(queries), o = p.out(out), f = i64(vote);
                return votes ? l(kVotes, {&q, &o, &f}) : l(kPredict, {&q, &o, &f});
            });
        }
        Learner l(cls);
        trained(l);
        const cv::Ptr<cv::ml::DTrees> direct = trainedDirectly();
        for (int flags : {vote | raw, int(cv::ml::DTrees::PREDICT_SUM), 0}) {
            SCOPED_TRACE(flags);
            made::Objects p;
            cv::Mat& results = p.matrix();
            cv::Mat expected;
            HArray q = p.in(queries), r = p.out(results), f = i64(flags);
            EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q, &r, &f}))),
                                 direct->predict(queries, expected, flags)));
            EXPECT_TRUE(sameMat(results, expected));
        }
    }
    // A classifier counts votes for its labels.
    Learner l("cv::ml::RTrees");
    Data d(samples, blobLabels(30));
    cv::theRNG().state = 5;
    ASSERT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
    auto direct = cv::ml::RTrees::create();
    cv::theRNG().state = 5;
    ASSERT_TRUE(direct->train(d.shared()));
    made::Objects p;
    cv::Mat& votes = p.matrix();
    cv::Mat expected;
    HArray q = p.in(queries), v = p.out(votes), f = i64(vote);
    expectSilent(l(kVotes, {&q, &v, &f}));
    direct->getVotes(queries, expected, vote);
    EXPECT_TRUE(sameMat(votes, expected));
}

}  // namespace QX_UNIT
}  // namespace
