// Decision trees, random trees and boosted trees trained and used through the
// keys, their tree structure read in place, compared with the same learners
// trained directly from the same data and generator state.
#include <limits>
#include <memory>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/ml.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mlt;

using Trees = MlTest;

// In a key, "@[...]" lists the argument types and "#[...]" gives the result type, with ConstRef or
// Ref after a type passed or returned by reference. Container types are spelled out in full,
// std::__1 being the inline namespace of libc++, so the text has to match character for character.
const char* const kGetNodes =
    "MF/cv::ml::DTrees/getNodes#[std::__1::vector<cv::ml::DTrees::Node, std::__1::allocator<cv::ml::DTrees::Node>>]ConstRef";
const char* const kGetSplits =
    "MF/cv::ml::DTrees/getSplits#[std::__1::vector<cv::ml::DTrees::Split, std::__1::allocator<cv::ml::DTrees::Split>>]ConstRef";
const char* const kGetRoots = "MF/cv::ml::DTrees/getRoots#[std::__1::vector<int, std::__1::allocator<int>>]ConstRef";
const char* const kGetSubsets = "MF/cv::ml::DTrees/getSubsets#[std::__1::vector<int, std::__1::allocator<int>>]ConstRef";
// Takes samples, an output array and flags; the flags may be left off, as the two-input call in
// TreesLearnAndPredictAsTheLibraryDoes shows.
const char* const kVotes = "MF/cv::ml::RTrees/getVotes@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";


// Turns a lent vector<int> into a plain one through the int container's convert key, so that it
// can be compared with the library's vector by ==. An empty conversion gives an empty vector
// without asking the host array for values, which matters for getSubsets on a tree with ordered
// splits alone.
std::vector<int> intsOf(const HArray& container) {
    const HArray values = one(call("V/int/convert", {&container}));
    return values.numel() ? values.values<std::int32_t>() : std::vector<int>{};
}

// Reads a field of a lent record through its "?get" key as a 64-bit integer. Int fields fit as
// they are, and the bool field "inversed" comes back as 1 or 0 through the same path.
long long intField(const std::string& cls, const char* name, const HArray& h) {
    return one(call("DM/?get/" + cls + "/" + name, {&h})).scalarValue<long long>();
}
// Reads a field as double. Float fields such as a split's quality and c arrive widened; widening a
// float is exact, so callers cast the library's float to double and compare with plain equality.
double realField(const std::string& cls, const char* name, const HArray& h) {
    return one(call("DM/?get/" + cls + "/" + name, {&h})).scalarValue<double>();
}

// The tree structure read through the lent containers is the library's.
void expectSameStructure(const Learner& l, const cv::ml::DTrees& direct) {
    EXPECT_EQ(intsOf(one(l(kGetRoots))), direct.getRoots());
    EXPECT_EQ(intsOf(one(l(kGetSubsets))), direct.getSubsets());
    const HArray nodes = one(l(kGetNodes));
    const auto& en = direct.getNodes();
    // The count has to agree before the loop, which indexes both the lent vector and the library's
    // with the same i. A failed ASSERT leaves this helper but not the test that called it, so the
    // caller goes on to its next check.
    ASSERT_EQ(readContainer(nodes).dimensions, std::vector<std::int64_t>{static_cast<std::int64_t>(en.size())});
    const std::string nc = "cv::ml::DTrees::Node", sc = "cv::ml::DTrees::Split";
    for (std::size_t i = 0; i < en.size(); ++i) {
        HArray idx = i64(static_cast<long long>(i));
        const HArray n = one(call("V/cv::ml::DTrees::Node/getElem", {&nodes, &idx}));
        // Equality is exact here, with no tolerance: both trees come from the same data and
        // settings, so a value that differs in the last bit counts as a difference.
        EXPECT_EQ(realField(nc, "value", n), en[i].value) << i;
        EXPECT_EQ(intField(nc, "classIdx", n), en[i].classIdx) << i;
        EXPECT_EQ(intField(nc, "parent", n), en[i].parent) << i;
        EXPECT_EQ(intField(nc, "left", n), en[i].left) << i;
        EXPECT_EQ(intField(nc, "right", n), en[i].right) << i;
        EXPECT_EQ(intField(nc, "defaultDir", n), en[i].defaultDir) << i;
        // The field is an index into the splits vector compared further down, and a negative one
        // marks a leaf. Nodes and splits therefore have to agree together for the two trees to be
        // the same.
        EXPECT_EQ(intField(nc, "split", n), en[i].split) << i;
    }
    const HArray splits = one(l(kGetSplits));
    const auto& es = direct.getSplits();
    ASSERT_EQ(readContainer(splits).dimensions, std::vector<std::int64_t>{static_cast<std::int64_t>(es.size())});
    for (std::size_t i = 0; i < es.size(); ++i) {
        HArray idx = i64(static_cast<long long>(i));
        const HArray s = one(call("V/cv::ml::DTrees::Split/getElem", {&splits, &idx}));
        EXPECT_EQ(intField(sc, "varIdx", s), es[i].varIdx) << i;
        EXPECT_EQ(intField(sc, "inversed", s), es[i].inversed ? 1 : 0) << i;
        EXPECT_EQ(realField(sc, "quality", s), static_cast<double>(es[i].quality)) << i;
        EXPECT_EQ(intField(sc, "next", s), es[i].next) << i;
        EXPECT_EQ(realField(sc, "c", s), static_cast<double>(es[i].c)) << i;
        EXPECT_EQ(intField(sc, "subsetOfs", s), es[i].subsetOfs) << i;
    }
}

// Predicts through the keys and directly, and compares both the returned number and the output
// matrix. The first call passes samples alone, the loop adds results and flags, so the short and
// the full argument lists are both covered. The number from the keys is narrowed to float because
// that is what the library's predict returns.
void expectSamePredictions(const Learner& l, const cv::ml::StatModel& direct, const cv::Mat& queries) {
    made::Objects p;
    HArray q = p.in(queries);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q}))), direct.predict(queries)));
    for (int flags : {0, int(cv::ml::StatModel::RAW_OUTPUT), int(cv::ml::DTrees::PREDICT_SUM)}) {
        cv::Mat& results = p.matrix();
        // Declared inside the loop so that the library starts from an empty matrix for each flag
        // value; output left from the previous flags cannot satisfy the comparison.
        cv::Mat expected;
        HArray r = p.out(results), f = i64(flags);
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q, &r, &f}))), direct.predict(queries, expected, flags)));
        EXPECT_TRUE(sameMat(results, expected)) << flags;
    }
}

// A tree learner configured through the decision-tree keys and directly.
struct TreeCase {
    // The class name goes into the keys and the Learner, and the tests also compare it as text to
    // choose the settings that belong to one class.
    const char* cls;
    int depth;
    // A plain function pointer, which the captureless lambdas in treeCases convert to. It returns
    // the DTrees base pointer so that one loop can drive the three classes; settings of a derived
    // class need a dynamic_cast back.
    cv::Ptr<cv::ml::DTrees> (*make)();
};
const std::vector<TreeCase>& treeCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the loops that use it.
    static const std::vector<TreeCase> cases = {
        {"cv::ml::DTrees", 3, [] { return cv::ml::DTrees::create(); }},
        {"cv::ml::RTrees", 4, [] { return cv::Ptr<cv::ml::DTrees>(cv::ml::RTrees::create()); }},
        {"cv::ml::Boost", 2, [] { return cv::Ptr<cv::ml::DTrees>(cv::ml::Boost::create()); }},
    };
    return cases;
}

// Gives the keys' learner and the direct tree the same depth, fold count and minimum sample count;
// it has to run before training, since the tree is grown from these values. Folds are set to 0
// because a plain tree cannot be trained with its default of 10. Tests that need the settings on
// the keys' side alone pass a throwaway tree as direct.
void configure(const Learner& l, cv::ml::DTrees& direct, int depth) {
    HArray d = i64(depth), folds = i64(0), minCount = i64(2);
    expectSilent(l("MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", {&d}));
    expectSilent(l("MF/cv::ml::DTrees/setCVFolds@[int]#[void]", {&folds}));
    expectSilent(l("MF/cv::ml::DTrees/setMinSampleCount@[int]#[void]", {&minCount}));
    direct.setMaxDepth(depth);
    direct.setCVFolds(0);
    direct.setMinSampleCount(2);
}

TEST_F(Trees, TreesLearnAndPredictAsTheLibraryDoes) {
    const cv::Mat samples = blobSamples(40, 3), responses = blobLabels(40), queries = blobSamples(8, 3, 31);
    for (const TreeCase& c : treeCases()) {
        SCOPED_TRACE(c.cls);
        Learner l(c.cls);
        const cv::Ptr<cv::ml::DTrees> direct = c.make();
        configure(l, *direct, c.depth);
        if (std::string(c.cls) == "cv::ml::RTrees") {
            HArray yes = i64(1), active = i64(2);
            // Variable importance is gathered while the forest grows, so it has to be switched on
            // before training for getVarImportance to have something to compare later in this
            // test.
            expectSilent(l("MF/cv::ml::RTrees/setCalculateVarImportance@[bool]#[void]", {&yes}));
            expectSilent(l("MF/cv::ml::RTrees/setActiveVarCount@[int]#[void]", {&active}));
            // The type is MAX_ITER alone, so growth stops by count, at 12 trees, and the epsilon
            // of 0 plays no part.
            const cv::TermCriteria criteria(cv::TermCriteria::MAX_ITER, 12, 0);
            made::Objects o;
            HArray hc = o.value("cv::TermCriteria", criteria);
            expectSilent(l("MF/cv::ml::RTrees/setTermCriteria@[cv::TermCriteria]ConstRef#[void]", {&hc}));
            // The cast is dereferenced without a null check because the class name tested above is
            // the one whose make function creates an RTrees. The Boost branch relies on the same
            // pairing.
            auto* rt = dynamic_cast<cv::ml::RTrees*>(direct.get());
            rt->setCalculateVarImportance(true);
            rt->setActiveVarCount(2);
            rt->setTermCriteria(criteria);
        }
        if (std::string(c.cls) == "cv::ml::Boost") {
            HArray weak = i64(6), real = i64(cv::ml::Boost::REAL);
            expectSilent(l("MF/cv::ml::Boost/setWeakCount@[int]#[void]", {&weak}));
            expectSilent(l("MF/cv::ml::Boost/setBoostType@[int]#[void]", {&real}));
            auto* b = dynamic_cast<cv::ml::Boost*>(direct.get());
            b->setWeakCount(6);
            b->setBoostType(cv::ml::Boost::REAL);
        }
        Data d(samples, responses);
        // Training may draw from OpenCV's default generator. The state is put back before the
        // second training too; otherwise the direct learner would carry on where the first one
        // stopped and could grow different trees from the same data.
        cv::theRNG().state = 4242;
        EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
        cv::theRNG().state = 4242;
        // Both learners train on the one TrainData held by d, through its handle above and as a
        // shared pointer here. ASSERT stops the test on failure, because the comparisons below
        // would otherwise read an untrained model.
        ASSERT_TRUE(direct->train(d.shared()));
        expectSameStructure(l, *direct);
        expectSamePredictions(l, *direct, queries);
        // Used as a test of the type: the cast gives null for the plain tree and the boosted one,
        // which have no votes, importance or out-of-bag error, and the block is skipped.
        if (auto* rt = dynamic_cast<cv::ml::RTrees*>(direct.get())) {
            EXPECT_TRUE(sameMat(takeMat(l("MF/cv::ml::RTrees/getVarImportance#[cv::Mat]")), rt->getVarImportance()));
            EXPECT_EQ(realOf(l("MF/cv::ml::RTrees/getOOBError#[double]")), rt->getOOBError());
            made::Objects p;
            cv::Mat& votes = p.matrix();
            cv::Mat expected;
            HArray q = p.in(queries), v = p.out(votes), flags = i64(0);
            expectSilent(l(kVotes, {&q, &v, &flags}));
            rt->getVotes(queries, expected, 0);
            EXPECT_TRUE(sameMat(votes, expected));
            // The same call with the flags left off. Its success is checked, not its matrix, which
            // the full call before it has already compared.
            expectSilent(l(kVotes, {&q, &v}));
        }
    }
}

TEST_F(Trees, CategoricalTreesLendTheirSubsets) {
    cv::Mat samples(40, 3, CV_32F);
    cv::RNG rng(12);
    for (int i = 0; i < 40; ++i) {
        // The upper bound of an integer uniform is exclusive, so this column holds categories 0 to
        // 4.
        samples.at<float>(i, 0) = static_cast<float>(rng.uniform(0, 5));
        // Odd rows get category 7 and draw nothing; even rows draw 0 to 3. The category values
        // thus have a gap between 3 and 7, so a value and its position among the categories
        // differ: 7 can be at most the fifth category.
        samples.at<float>(i, 1) = static_cast<float>(i % 2 ? 7 : rng.uniform(0, 4));
        samples.at<float>(i, 2) = rng.uniform(0.f, 1.f);
    }
    // One entry per variable and a last one for the response: 3 variables make 4 entries. The
    // categorical response makes this a classification.
    const cv::Mat responses = blobLabels(40), types = (cv::Mat_<uchar>(1, 4) << cv::ml::VAR_CATEGORICAL, cv::ml::VAR_CATEGORICAL,
                                                       cv::ml::VAR_ORDERED, cv::ml::VAR_CATEGORICAL),
                  empty;
    made::Objects p;
    HArray s = p.in(samples), r = p.in(responses), layout = i64(0), none = p.in(empty), t = p.in(types);
    // The arguments follow TrainData::create: samples, layout, responses, variable indexes, sample
    // indexes, sample weights, variable types. The empty matrix stands for the three left at their
    // defaults, so that the types can be given.
    const HArray data = one(call(kCreateData, {&s, &layout, &r, &none, &none, &none, &t}));
    Learner l("cv::ml::DTrees");
    auto direct = cv::ml::DTrees::create();
    configure(l, *direct, 3);
    EXPECT_EQ(intOf(l(kTrainOnData, {&data})), 1);
    ASSERT_TRUE(direct->train(sharedOf<cv::ml::TrainData>(data)));
    // Without a categorical split the subsets would be empty on both sides and the comparison
    // below would pass without testing them.
    EXPECT_FALSE(direct->getSubsets().empty());
    expectSameStructure(l, *direct);
    // The queries are six of the training rows, so the categories in them are ones the tree has
    // seen.
    expectSamePredictions(l, *direct, samples.rowRange(0, 6));
    release(ptrOf("cv::ml::TrainData"), data);
}

TEST_F(Trees, ParametersCrossInTheirTypes) {
    struct Case {
        const char* cls;   // the class whose keys are called
        const char* name;
        char type;
        // The number sent and the number read back. They differ where the parameter's type changes
        // it: 4294967306 is 2^32 + 10 and keeps its low 32 bits, 10; 4294967299 gives 3; a bool
        // turns 5 or 2 into 1; and 0.1 becomes the nearest float, 0.10000000149011612 once widened
        // again.
        double value, expected;
    };
    const std::vector<Case> cases = {
        {"cv::ml::DTrees", "MaxCategories", 'i', 12, 12},
        {"cv::ml::DTrees", "MaxDepth", 'i', 4294967306.0, 10},
        {"cv::ml::DTrees", "MinSampleCount", 'i', 3, 3},
        {"cv::ml::DTrees", "CVFolds", 'i', 1, 0},  // the library keeps one fold as none
        {"cv::ml::DTrees", "UseSurrogates", 'b', 5, 1},
        {"cv::ml::DTrees", "Use1SERule", 'b', 0, 0},
        {"cv::ml::DTrees", "TruncatePrunedTree", 'b', 1, 1},
        {"cv::ml::DTrees", "RegressionAccuracy", 'f', 0.1, 0.10000000149011612},
        {"cv::ml::RTrees", "CalculateVarImportance", 'b', 2, 1},
        {"cv::ml::RTrees", "ActiveVarCount", 'i', 4294967299.0, 3},
        {"cv::ml::Boost", "BoostType", 'i', 3, 3},
        {"cv::ml::Boost", "WeakCount", 'i', 7, 7},
        {"cv::ml::Boost", "WeightTrimRate", 'd', 0.25, 0.25},
    };
    for (const TreeCase& t : treeCases()) {
        Learner l(t.cls);
        for (const Case& c : cases) {
            // A learner accepts keys of its own class and those of the DTrees base. For the RTrees
            // learner, MaxDepth and ActiveVarCount are its own while WeakCount, a Boost key, has
            // to be refused.
            const bool own = std::string(c.cls) == "cv::ml::DTrees" || std::string(c.cls) == t.cls;
            SCOPED_TRACE(std::string(t.cls) + " " + c.name);
            const std::string type = c.type == 'i' ? "int" : c.type == 'b' ? "bool" : c.type == 'f' ? "float" : "double";
            const std::string prefix = "MF/" + std::string(c.cls) + "/";
            // Int and bool parameters are sent as 64-bit integers, float and double ones as
            // doubles. This is the pairing the setter accepts; the swapped pairing is tried
            // further down.
            HArray v = c.type == 'i' || c.type == 'b' ? i64(static_cast<long long>(c.value)) : f64(c.value);
            const testhost::CallResult set = l(prefix + "set" + c.name + "@[" + type + "]#[void]", {&v});
            if (!own) {
                // The object's class is checked before the setter runs, so a key of a sibling
                // class is an access violation and not a call on the wrong type. The getter is
                // skipped, since there is no stored value to read back.
                expectError(set, kInterface, kAccessViolation);
                continue;
            }
            expectSilent(set);
            const HArray r = one(l(prefix + "get" + c.name + "#[" + type + "]"));
            if (c.type == 'i' || c.type == 'b') EXPECT_EQ(r.scalarValue<long long>(), static_cast<long long>(c.expected));
            else EXPECT_EQ(r.scalarValue<double>(), c.expected);
            // The other kind of scalar: a double where an integer or bool is due, an integer where
            // a float or double is due. There is no silent conversion between the two kinds, even
            // for 1, which both can hold exactly.
            HArray wrong = c.type == 'i' || c.type == 'b' ? f64(1) : i64(1);
            expectError(l(prefix + "set" + c.name + "@[" + type + "]#[void]", {&wrong}), kHostError, "Can't convert");
            // One input more than the getter takes. The call goes through the same check as a void
            // setter: it neither fails nor yields a value to read.
            expectSilent(l(prefix + "get" + c.name + "#[" + type + "]", {&v}));
        }
        // Priors: a matrix in, a new matrix out.
        const cv::Mat priors = (cv::Mat_<double>(1, 2) << 0.25, 0.75);
        made::Objects o;
        HArray hp = o.mat(priors);
        expectSilent(l("MF/cv::ml::DTrees/setPriors@[cv::Mat]ConstRef#[void]", {&hp}));
        const HArray a = one(l("MF/cv::ml::DTrees/getPriors#[cv::Mat]")), b = one(l("MF/cv::ml::DTrees/getPriors#[cv::Mat]"));
        // Two reads give two matrices at different addresses, so the caller owns both and releases
        // both.
        EXPECT_NE(readHandle(a).address, readHandle(b).address);
        EXPECT_TRUE(sameMat(objectOf<cv::Mat>(a), priors));
        release("cv::Mat", a);
        release("cv::Mat", b);
        // The same matrix wrapped as an input array. The key asks for a cv::Mat, and the handle's
        // class decides, not what it wraps.
        HArray notMat = o.in(priors);
        expectError(l("MF/cv::ml::DTrees/setPriors@[cv::Mat]ConstRef#[void]", {&notMat}), kInterface, kAccessViolation);
        // The address is that of the live learner each time and the class id alone is wrong: the
        // id of the array of the class, the id next to the class's own, and the id of its cv::Ptr.
        // The refusal therefore has to come from the id.
        for (std::uint32_t id :
             {classid::array<cv::ml::DTrees>, classid::of<cv::ml::DTrees> + 1, classid::of<cv::Ptr<cv::ml::DTrees>>}) {
            HArray h = makeHandle({readHandle(l.object).address, id, 0, 0});
            expectError(call("MF/cv::ml::DTrees/getMaxDepth#[int]", {&h}), kInterface, kAccessViolation);
        }
    }
}

// The model's vectors are lent for reading only: the containers refuse every
// change of length or element, their records are const, and a const record's
// index fields refuse writes while its values may be tuned.
TEST_F(Trees, TreeStorageIsLentForReadingOnly) {
    const cv::Mat samples = blobSamples(30, 2), responses = blobLabels(30), queries = blobSamples(6, 2, 3);
    Learner l("cv::ml::DTrees");
    auto direct = cv::ml::DTrees::create();
    // An untrained model lends empty vectors, at their own addresses.
    const HArray unborn = one(l(kGetNodes));
    EXPECT_NE(readContainer(unborn).address, 0u);
    EXPECT_EQ(readContainer(unborn).dimensions, std::vector<std::int64_t>{0});
    configure(l, *direct, 3);
    Data d(samples, responses);
    ASSERT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
    ASSERT_TRUE(direct->train(d.shared()));
    const HArray nodes = one(l(kGetNodes)), splits = one(l(kGetSplits)), roots = one(l(kGetRoots)), subsets = one(l(kGetSubsets));
    // Asking twice gives the same address: the container is the model's own vector and not a copy,
    // which is why the values tuned below take effect in the model.
    EXPECT_EQ(readContainer(nodes).address, readContainer(one(l(kGetNodes))).address);
    EXPECT_EQ(readContainer(nodes).classID, classid::array<cv::ml::DTrees::Node>);
    EXPECT_EQ(readContainer(splits).classID, classid::array<cv::ml::DTrees::Split>);
    EXPECT_EQ(readContainer(roots).classID, classid::array<int>);
    HArray zero = i64(0), seven = i64(7);
    const HArray node = one(call("V/cv::ml::DTrees::Node/getElem", {&nodes, &zero}));
    const HArray split = one(call("V/cv::ml::DTrees::Split/getElem", {&splits, &zero}));
    // The shared-pointer field of a record's handle tells how it may be used. A record from a lent
    // vector carries the class's id + 2, the const mark; one from an array the host made carries +
    // 1, as checked at the end of this test.
    EXPECT_EQ(readHandle(node).sharedPtrClassID, kNode + 2);
    EXPECT_EQ(readHandle(split).sharedPtrClassID, kSplit + 2);
    // A record of the host's own, to hand to setElem below. The element is a valid one, so the
    // refusal there is about the container.
    const HArray record = one(call("A/cv::ml::DTrees::Node", {}));
    for (const auto& [cls, container] : {std::pair<std::string, const HArray*>{"cv::ml::DTrees::Node", &nodes},
                                         {"cv::ml::DTrees::Split", &splits}, {"int", &roots}, {"int", &subsets}}) {
        SCOPED_TRACE(cls);
        const std::string v = "V/" + cls + "/";
        expectError(call(v + "delete", {container}), kInterface, errors::kContainerMismatch);
        expectError(call(v + "append", {container}), kInterface, errors::kContainerMismatch);
        expectError(call(v + "removeLast", {container}), kInterface, errors::kContainerMismatch);
        // The int containers alone are tried here because setElem takes an element of the
        // container's type and seven is an int. The node container gets its turn after the loop,
        // with a real record.
        if (cls == "int") expectError(call(v + "setElem", {container, &zero, &seven}), kInterface, errors::kContainerMismatch);
    }
    expectError(call("V/cv::ml::DTrees::Node/setElem", {&nodes, &zero, &record}), kInterface, errors::kContainerMismatch);
    // These fields are indexes that prediction follows through the model's vectors, or a class
    // index. Writing 7 into one could send the walk to the wrong element or past the end.
    for (const char* f : {"classIdx", "parent", "left", "right", "split"})
        expectError(call(std::string("DM/?set/cv::ml::DTrees::Node/") + f, {&node, &seven}), kInterface,
                    kAccessViolation);
    for (const char* f : {"varIdx", "next", "subsetOfs"})
        expectError(call(std::string("DM/?set/cv::ml::DTrees::Split/") + f, {&split, &seven}), kInterface,
                    kAccessViolation);
    // A refusal has to leave the model untouched, not just report an error: the tree still equals
    // the one trained directly, which nothing has tried to change.
    expectSameStructure(l, *direct);
    // Values are tuned in place: the leaf values and the first threshold.
    const auto& en = direct->getNodes();
    for (std::size_t i = 0; i < en.size(); ++i) {
        // Nodes with a split index are inner nodes and keep their value. A leaf at index i gets
        // 0.5 + i, so a leaf at 2 becomes 2.5; as the values are all different, a write landing on
        // another leaf would show.
        if (en[i].split >= 0) continue;
        HArray idx = i64(static_cast<long long>(i)), value = f64(0.5 + static_cast<double>(i));
        const HArray leaf = one(call("V/cv::ml::DTrees::Node/getElem", {&nodes, &idx}));
        expectSilent(call("DM/?set/cv::ml::DTrees::Node/value", {&leaf, &value}));
        // The library's getter returns a const reference, so the same change on the direct tree
        // goes through a const_cast. Both trees have to be edited alike for the comparison below
        // to hold.
        const_cast<cv::ml::DTrees::Node&>(en[i]).value = 0.5 + static_cast<double>(i);
    }
    // 1.25 is exact as a float, so the double sent here and the 1.25f given to the direct tree
    // store the same threshold.
    HArray threshold = f64(1.25);
    expectSilent(call("DM/?set/cv::ml::DTrees::Split/c", {&split, &threshold}));
    const_cast<cv::ml::DTrees::Split&>(direct->getSplits()[0]).c = 1.25f;
    expectSameStructure(l, *direct);
    made::Objects p;
    cv::Mat& results = p.matrix();
    cv::Mat expected;
    // PREDICT_SUM adds up leaf values instead of voting on class indexes, so the tuned leaves
    // reach the output and the prediction shows that the model itself was changed.
    HArray q = p.in(queries), r = p.out(results), sum = i64(cv::ml::DTrees::PREDICT_SUM);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q, &r, &sum}))), direct->predict(queries, expected, cv::ml::DTrees::PREDICT_SUM)));
    EXPECT_TRUE(sameMat(results, expected));
    // A node array the host made stays the host's to change.
    const HArray own = newArray("cv::ml::DTrees::Node", {1});
    const HArray mine = one(call("V/cv::ml::DTrees::Node/getElem", {&own, &zero}));
    EXPECT_EQ(readHandle(mine).sharedPtrClassID, kNode + 1);
    // The very field refused on a lent record is accepted here, because the array belongs to the
    // host.
    expectSilent(call("DM/?set/cv::ml::DTrees::Node/left", {&mine, &seven}));
    // A const record may still serve as a source. The next call names the element by index and
    // does not go back to mine, since growing a vector can move its elements.
    expectSilent(call("V/cv::ml::DTrees::Node/append", {&own, &node}));
    expectSilent(call("V/cv::ml::DTrees::Node/setElem", {&own, &zero, &node}));
    // The array and the record made by this test are given back. The lent containers and their
    // records are not, since their storage belongs to the model.
    deleteArray("cv::ml::DTrees::Node", own);
    release("cv::ml::DTrees::Node", record);
}

// A model's node rewired through its records would make prediction read past
// its vectors: the write is refused, and the model still predicts.
TEST_F(Trees, RewiringAModelIsRefusedAndPredictionLivesOn) {
    const cv::Mat samples = blobSamples(30, 2), responses = blobLabels(30), queries = blobSamples(4, 2, 8);
    expectSurvives([&] {
        Learner l("cv::ml::DTrees");
        auto unused = cv::ml::DTrees::create();
        configure(l, *unused, 3);
        Data d(samples, responses);
        // Failures leave by returning false: the lambda returns a bool, and gtest's ASSERT macros
        // can only be used where the function returns void.
        if (intOf(l(kTrainOnData, {&d.ptr})) != 1) return false;
        const HArray nodes = one(l(kGetNodes));
        // Far beyond the vector: a tree of depth 3 has at most 1 + 2 + 4 + 8 = 15 nodes.
        HArray zero = i64(0), far = i64(100000);
        const HArray root = one(call("V/cv::ml::DTrees::Node/getElem", {&nodes, &zero}));
        const bool refusedWrite = refusedAs(call("DM/?set/cv::ml::DTrees::Node/left", {&root, &far}), kAccessViolation);
        const bool refusedShrink = refusedAs(call("V/cv::ml::DTrees::Node/removeLast", {&nodes}), errors::kContainerMismatch);
        made::Objects p;
        HArray q = p.in(queries);
        // The prediction comes last on purpose. Had either write gone through, this is the call
        // that would follow the bad index or read the removed node.
        return refusedWrite && refusedShrink && l(kPredict, {&q}).ok();
    });
}

TEST_F(Trees, SavedTreesLoadBack) {
    const cv::Mat samples = blobSamples(30, 3), responses = blobLabels(30), queries = blobSamples(6, 3, 61);
    for (const TreeCase& c : treeCases()) {
        SCOPED_TRACE(c.cls);
        Learner l(c.cls);
        // The direct tree is a throwaway that lives until the end of this statement, which is
        // enough because configure keeps no reference to it.
        configure(l, *c.make(), c.depth);
        Data d(samples, responses);
        cv::theRNG().state = 17;
        ASSERT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
        // Drops the 8 characters of "cv::ml::", so cv::ml::DTrees writes DTrees.yml. The extension
        // makes the library store YAML.
        TempFile file(std::string(c.cls).substr(8) + ".yml");
        HArray path = file.str(), node = HArray::str("");
        expectSilent(l(kSave, {&path}));
        const std::string load = std::string("MF/static/") + c.cls + "/load@[std::string]ConstRef,[std::string]ConstRef#[cv::Ptr<" + c.cls + ">]";
        const std::string cls = c.cls;
        // The reference is read from the same file as the learner under test and is not the model
        // in memory. Rounding in the written numbers then affects both sides alike, and exact
        // comparison stays possible.
        const cv::Ptr<cv::ml::DTrees> direct =
            cls == "cv::ml::DTrees"   ? cv::ml::DTrees::load(file.path)
            : cls == "cv::ml::RTrees" ? cv::Ptr<cv::ml::DTrees>(cv::ml::RTrees::load(file.path))
                                      : cv::Ptr<cv::ml::DTrees>(cv::ml::Boost::load(file.path));
        const auto& original = *direct;
        // Loaded with the path alone here, and with the optional second argument, the node name,
        // just below; both ways have to give the library's model.
        Learner loaded(c.cls, one(call(load, {&path})));
        expectSameStructure(loaded, original);
        expectSamePredictions(loaded, original, queries);
        Learner named(c.cls, one(call(load, {&path, &node})));
        expectSamePredictions(named, original, queries);
        // One argument more than load takes, and then a create key given a path it has no
        // parameter for. Both go through the check used for calls without a result.
        expectSilent(call(load, {&path, &node, &node}));
        expectSilent(call(createKey(c.cls), {&path}));
    }
}

// ---- crash guards, each in a child process ------------------------------------------

TEST_F(Trees, PlainTreesRefuseWhatTheyWouldCrashOn) {
    const cv::Mat samples = blobSamples(30, 3), responses = blobLabels(30);
    // Training with the default of 10 folds.
    expectGuarded([&] {
        Learner l("cv::ml::DTrees");
        HArray depth = i64(3);
        expectSilent(l("MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", {&depth}));
        Data d(samples, responses);
        return l(kTrainOnData, {&d.ptr});
    });
    // Training over arrays is a second way to the same tree, and this learner is left entirely at
    // its defaults. The guard has to cover this way as well as training data.
    expectGuarded([&] {
        Learner l("cv::ml::DTrees");
        made::Objects p;
        HArray s = p.in(samples), r = p.in(responses), layout = i64(0);
        return l(kTrainOnArrays, {&s, &layout, &r});
    });
    // Samples narrower than the model's variables, predicted or measured.
    auto trained = [&](Learner& l) {
        // A separate learner is trained inside the lambda for each guarded call, so one case
        // cannot leave anything behind for the next. The direct tree is there because configure
        // takes one.
        auto unused = cv::ml::DTrees::create();
        configure(l, *unused, 3);
        Data d(samples, responses);
        EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
    };
    // The first is two samples of one variable where the tree was trained on three. The second is
    // the training matrix turned on its side, 3 rows by 30 columns.
    const cv::Mat narrow = blobSamples(2, 1), column = samples.t();
    for (std::size_t given = 1; given <= 3; ++given) {  // samples[, results[, flags]]
        SCOPED_TRACE(given);
        expectGuarded([&] {
            Learner l("cv::ml::DTrees");
            trained(l);
            made::Objects p;
            cv::Mat& results = p.matrix();
            HArray q = p.in(narrow), r = p.out(results), flags = i64(cv::ml::StatModel::RAW_OUTPUT);
            std::vector<const HArray*> inputs{&q, &r, &flags};
            // Cuts the list to its first entries: 1 leaves the samples, 2 adds the results, 3 adds
            // the flags. The guard has to hold for each of these argument counts.
            inputs.resize(given);
            return l(kPredict, inputs);
        });
    }
    expectGuarded([&] {
        Learner l("cv::ml::DTrees");
        trained(l);
        // Laid out by columns this is still 30 samples of 3 variables, matching the responses. But
        // one sample taken out as a column is 3x1, and read by rows that is three samples of a
        // single variable, narrower than the tree expects.
        Data byColumns(column, responses, cv::ml::COL_SAMPLE);
        made::Objects p;
        cv::Mat& resp = p.matrix();
        HArray test = i64(0), r = p.out(resp);
        return l(kCalcError, {&byColumns.ptr, &test, &r});
    });
    // Writing a tree that has no tree, in each of the three ways.
    for (int way = 0; way < 3; ++way) {
        expectGuarded([&] {
            Learner l("cv::ml::DTrees");
            TempFile file("unborn.yml");
            HArray path = file.str();
            // Way 0 saves to a path, way 1 writes to a storage object and way 2 writes under a
            // name to a shared storage. They are separate keys, and each has to refuse the
            // untrained tree.
            if (way == 0) return l(kSave, {&path});
            made::Objects o;
            HArray fsPath = file.str(), writing = i64(cv::FileStorage::WRITE), noEncoding = HArray::str("");
            HArray hfs = o.make("cv::FileStorage", "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef",
                                {&fsPath, &writing, &noEncoding});
            if (way == 1) return l("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]", {&hfs});
            const HArray shared = one(call("A/cv::Ptr<cv::FileStorage>", {}));
            // The key makes an empty cv::Ptr; the storage is then assigned into the pointer that
            // the handle refers to, so the write key below finds an open file.
            objectOf<cv::Ptr<cv::FileStorage>>(shared) = cv::makePtr<cv::FileStorage>(file.path, cv::FileStorage::WRITE);
            HArray name = HArray::str("model");
            return l("MF/cv::Algorithm/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]", {&shared, &name});
        });
    }
    // The forests refuse what they cannot write themselves.
    Learner forest("cv::ml::RTrees");
    TempFile file("forest.yml");
    HArray path = file.str();
    expectError(forest(kSave, {&path}), kStd, "");
    // Narrow samples predicted by a forest: the library's own check.
    Learner rt("cv::ml::RTrees");
    Data d(samples, responses);
    ASSERT_EQ(intOf(rt(kTrainOnData, {&d.ptr})), 1);
    made::Objects p;
    HArray q = p.in(narrow);
    expectError(rt(kPredict, {&q}), kStd, "");
}

// Every tree model reads the response of each training sample as it grows
// its trees: data with samples but no responses (a no-array, 0x0 or 0x7
// given to train over arrays, or training data made without them) is read
// through an empty response vector, and the library called directly ends the
// process. With responses each model trains as the library does; the other
// learners report or train on the same data as the library (SVM, logistic
// regression, the perceptron and the SGD machine refuse it themselves,
// k-nearest neighbours and the mixture train on it), and samples-less
// training stays the library's error.
TEST_F(Trees, TreeModelsNeedResponsesToTrain) {
    const cv::Mat samples = blobSamples(64, 64), responses = blobLabels(64), queries = blobSamples(6, 64, 41);
    struct Model {
        const char* cls;
        // Returns the StatModel base, so that the same struct can hold the learners that are not
        // trees further down.
        cv::Ptr<cv::ml::StatModel> (*make)();
    };
    const auto plainTree = [] {
        auto t = cv::ml::DTrees::create();
        // These two settings are repeated in the learner lambda below. They have to stay the same
        // in both places, or the comparison with responses would set two different trees against
        // each other.
        t->setCVFolds(0);
        t->setMaxDepth(5);
        return cv::Ptr<cv::ml::StatModel>(t);
    };
    const std::vector<Model> trees = {
        {"cv::ml::DTrees", plainTree},
        {"cv::ml::RTrees", [] { return cv::Ptr<cv::ml::StatModel>(cv::ml::RTrees::create()); }},
        {"cv::ml::Boost", [] { return cv::Ptr<cv::ml::StatModel>(cv::ml::Boost::create()); }},
    };
    // The keys' learner set up as the direct one.
    const auto learner = [](const Model& m) {
        auto l = std::make_unique<Learner>(m.cls);
        if (std::string(m.cls) == "cv::ml::DTrees") {
            HArray folds = i64(0), depth = i64(5);
            expectSilent((*l)("MF/cv::ml::DTrees/setCVFolds@[int]#[void]", {&folds}));
            expectSilent((*l)("MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", {&depth}));
        }
        return l;
    };
    const cv::Mat none0x0, none0x7(0, 7, CV_32F);
    for (const Model& m : trees) {
        SCOPED_TRACE(m.cls);
        // First shows that the library called directly does end the process, over arrays here and
        // with training data in the next line. Without that, the guarded calls below could pass
        // while refusing something harmless.
        EXPECT_TRUE(outcomes::killsTheProcess([&] { m.make()->train(samples, cv::ml::ROW_SAMPLE, cv::noArray()); }));
        EXPECT_TRUE(outcomes::killsTheProcess([&] { m.make()->train(cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, cv::noArray())); }));
        // Null stands for the library's no-array, made through its key; the other two are real
        // matrices without elements. The 0x7 one has a width and a type, so a check for zero
        // columns alone would miss it.
        for (const cv::Mat* missing : {static_cast<const cv::Mat*>(nullptr), &none0x0, &none0x7}) {
            expectGuarded([&] {
                const auto l = learner(m);
                made::Objects p;
                HArray s = p.in(samples), layout = i64(cv::ml::ROW_SAMPLE),
                       r = missing ? p.in(*missing) : one(call("F/cv::noArray#[cv::_InputOutputArray]ConstRef", {}));
                return (*l)(kTrainOnArrays, {&s, &layout, &r});
            });
        }
        expectGuarded([&] {
            const auto l = learner(m);
            Data d(samples, cv::Mat());
            return (*l)(kTrainOnData, {&d.ptr});
        });
        // With responses: the library's model.
        const auto l = learner(m);
        made::Objects p;
        HArray s = p.in(samples), layout = i64(cv::ml::ROW_SAMPLE), r = p.in(responses);
        cv::theRNG().state = 99;
        EXPECT_EQ(intOf((*l)(kTrainOnArrays, {&s, &layout, &r})), 1);
        const cv::Ptr<cv::ml::StatModel> direct = m.make();
        cv::theRNG().state = 99;
        ASSERT_TRUE(direct->train(samples, cv::ml::ROW_SAMPLE, responses));
        cv::Mat& results = p.matrix();
        cv::Mat expected;
        HArray q = p.in(queries), out = p.out(results), flags = i64(0);
        (*l)(kPredict, {&q, &out, &flags});
        direct->predict(queries, expected, 0);
        EXPECT_TRUE(sameMat(results, expected));
        // Without samples: the library's error.
        const cv::Mat noSamples;
        HArray empty = p.in(noSamples), noResponses = p.in(none0x0);
        // Samples and responses are both missing here. The library's own complaint about the
        // samples has to come through, so the check for responses must not answer first.
        expectError((*l)(kTrainOnArrays, {&empty, &layout, &noResponses}), kStd, "!samples.empty()");
    }
    // The other learners on the same arrays without responses, as the library.
    const std::vector<Model> others = {
        {"cv::ml::SVM", [] { return cv::Ptr<cv::ml::StatModel>(cv::ml::SVM::create()); }},
        {"cv::ml::LogisticRegression", [] { return cv::Ptr<cv::ml::StatModel>(cv::ml::LogisticRegression::create()); }},
        {"cv::ml::ANN_MLP", [] { return cv::Ptr<cv::ml::StatModel>(cv::ml::ANN_MLP::create()); }},
        {"cv::ml::SVMSGD", [] { return cv::Ptr<cv::ml::StatModel>(cv::ml::SVMSGD::create()); }},
        {"cv::ml::KNearest", [] { return cv::Ptr<cv::ml::StatModel>(cv::ml::KNearest::create()); }},
        {"cv::ml::EM", [] { return cv::Ptr<cv::ml::StatModel>(cv::ml::EM::create()); }},
    };
    for (const Model& m : others) {
        SCOPED_TRACE(m.cls);
        // Records what the library does on its own: an exception leaves its text here, otherwise
        // the text stays empty and trained holds the returned bool. The learner is then held to
        // that outcome, whichever it is, so no list of who refuses is written down.
        std::string message;
        bool trained = false;
        cv::theRNG().state = 5;
        try {
            trained = m.make()->train(samples, cv::ml::ROW_SAMPLE, cv::noArray());
        } catch (const cv::Exception& e) {
            // The err member is the bare description; what() would add the file and line of the
            // library's source.
            message = e.err;
        }
        Learner l(m.cls);
        made::Objects p;
        HArray s = p.in(samples), layout = i64(cv::ml::ROW_SAMPLE), r = one(call("F/cv::noArray#[cv::_InputOutputArray]ConstRef", {}));
        // The direct run above may have used the generator, so its state is put back for a learner
        // that draws from it while training.
        cv::theRNG().state = 5;
        const testhost::CallResult result = l(kTrainOnArrays, {&s, &layout, &r});
        if (message.empty()) {
            EXPECT_EQ(intOf(result), trained ? 1 : 0);
        } else {
            expectError(result, kStd, message);
        }
    }
}

TEST_F(Trees, VotesAndPreprocessedInputAreChecked) {
    // The narrow samples have 2 variables and the forest is trained on 3.
    const cv::Mat samples = blobSamples(30, 3), responses = blobLabels(30), narrow = blobSamples(2, 2);
    // Votes for samples narrower than the forest's variables.
    expectGuarded([&] {
        Learner l("cv::ml::RTrees");
        Data d(samples, responses);
        EXPECT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
        made::Objects p;
        cv::Mat& votes = p.matrix();
        HArray q = p.in(narrow), v = p.out(votes), flags = i64(0);
        return l(kVotes, {&q, &v, &flags});
    });
    // Preprocessed categorical values are indexes the library does not check.
    cv::Mat categories(30, 2, CV_32F);
    // Column 0 cycles through categories 0 to 3 and column 1 through 0 to 2, so valid indexes stay
    // below 4 and 3.
    for (int i = 0; i < 30; ++i) categories.at<float>(i, 0) = static_cast<float>(i % 4), categories.at<float>(i, 1) = static_cast<float>(i % 3);
    const cv::Mat types = (cv::Mat_<uchar>(1, 3) << cv::ml::VAR_CATEGORICAL, cv::ml::VAR_CATEGORICAL, cv::ml::VAR_CATEGORICAL), empty;
    // With the preprocessed flag the value is taken as a category index without a lookup, so 1e9
    // would reach far past the few bits of a split over at most 4 categories.
    const cv::Mat huge(1, 2, CV_32F, cv::Scalar(1e9));
    for (const char* cls : {"cv::ml::DTrees", "cv::ml::RTrees", "cv::ml::Boost"}) {
        for (bool votes : {false, true}) {
            // Votes exist for the random forest alone; the other two classes run the prediction
            // case and skip this one.
            if (votes && std::string(cls) != "cv::ml::RTrees") continue;
            SCOPED_TRACE(std::string(cls) + (votes ? " votes" : ""));
            expectGuarded([&] {
                Learner l(cls);
                auto unused = cv::ml::DTrees::create();
                configure(l, *unused, 3);
                made::Objects p;
                HArray s = p.in(categories), r = p.in(responses), layout = i64(0), none = p.in(empty), t = p.in(types);
                const HArray data = one(call(kCreateData, {&s, &layout, &r, &none, &none, &none, &t}));
                EXPECT_EQ(intOf(l(kTrainOnData, {&data})), 1);
                cv::Mat& out = p.matrix();
                HArray q = p.in(huge), o = p.out(out), pre = i64(cv::ml::StatModel::PREPROCESSED_INPUT);
                return votes ? l(kVotes, {&q, &o, &pre}) : l(kPredict, {&q, &o, &pre});
            });
        }
    }
    // Ordered trees take preprocessed input as the library does.
    Learner l("cv::ml::DTrees");
    auto direct = cv::ml::DTrees::create();
    configure(l, *direct, 3);
    Data d(samples, responses);
    ASSERT_EQ(intOf(l(kTrainOnData, {&d.ptr})), 1);
    ASSERT_TRUE(direct->train(d.shared()));
    made::Objects p;
    cv::Mat& out = p.matrix();
    cv::Mat expected;
    // With ordered variables there is no category to look up, so the same flag has nothing to
    // index and the call must go through. The guard has to depend on the tree's variables and not
    // on the flag alone.
    HArray q = p.in(samples), o = p.out(out), pre = i64(cv::ml::StatModel::PREPROCESSED_INPUT);
    EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q, &o, &pre}))),
                         direct->predict(samples, expected, cv::ml::StatModel::PREPROCESSED_INPUT)));
    EXPECT_TRUE(sameMat(out, expected));
}

// Leaves the stack below the caller holding `value` in every int: the next
// calls' frames, and the locals they leave unset, lie there.
[[gnu::noinline]] void fillStack(int value) {
    // With 4-byte ints this covers 256 KiB. It is volatile so that the writes to an array nobody
    // reads are kept, and the function is not inlined so that the area is its own frame, given up
    // on return and reused by the next call.
    volatile int area[64 * 1024];
    for (std::size_t i = 0; i < sizeof area / sizeof area[0]; ++i) area[i] = value;
}

// With compressed input a tree takes a categorical split's variable, an index
// among all the variables, as an index into its cache of the categories of
// the variables it uses: a tree trained on a subset of the variables whose
// split is on a categorical variable at the subset's end reads its cache past
// the end, and the category it finds there indexes the split's bits (shown
// over a stack left full of a large one). Refused; the same tree with other
// flags, and a tree of all its variables with compressed input, predict as
// the library does.
TEST_F(Trees, CompressedInputIsCheckedAgainstTheVariablesUsed) {
    cv::Mat samples(40, 3, CV_32F), responses(40, 1, CV_32S);
    for (int i = 0; i < 40; ++i) {
        samples.at<float>(i, 0) = static_cast<float>((i * 7) % 5);
        samples.at<float>(i, 1) = static_cast<float>(i % 3);
        // Rows 0 to 3 give 0, 2, 1, 3 with classes 0, 1, 0, 1: categories 0 and 1 belong to class
        // 0, and 2 and 3 to class 1. One split on this variable separates the classes, which is
        // what makes the tree choose a categorical split.
        samples.at<float>(i, 2) = static_cast<float>((i % 2) * 2 + (i / 2) % 2);  // its high bit is the class
        responses.at<int>(i) = i % 2;
    }
    const cv::Mat types = (cv::Mat_<uchar>(1, 4) << cv::ml::VAR_ORDERED, cv::ml::VAR_ORDERED, cv::ml::VAR_CATEGORICAL,
                           cv::ml::VAR_CATEGORICAL);
    // Variables 0 and 2 are used, so the cache has 2 entries, at 0 and 1, while the categorical
    // variable's own index is 2, one past the end. The empty matrix means no selection: the tree
    // uses all 3 variables and index 2 is then inside.
    const cv::Mat subset = (cv::Mat_<int>(1, 2) << 0, 2), all, queries = samples.rowRange(0, 4).clone();
    const int compressed = cv::ml::StatModel::COMPRESSED_INPUT;
    auto trained = [&](Learner& l, const cv::Mat& vars) {
        auto direct = cv::ml::DTrees::create();
        configure(l, *direct, 3);
        made::Objects p;
        HArray s = p.in(samples), r = p.in(responses), layout = i64(cv::ml::ROW_SAMPLE), v = p.in(vars), none = p.in(cv::Mat()),
               t = p.in(types);
        const HArray data = one(call(kCreateData, {&s, &layout, &r, &v, &none, &none, &t}));
        EXPECT_EQ(intOf(l(kTrainOnData, {&data})), 1);
        release(ptrOf("cv::ml::TrainData"), data);
        // The direct tree gets training data of its own, built from the same matrices and
        // selection, since the handle's data has been released by now.
        EXPECT_TRUE(direct->train(cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses, vars, cv::noArray(),
                                                            cv::noArray(), types)));
        return direct;
    };
    auto predicted = [&](const Learner& l, const cv::ml::DTrees& direct, int flags) {
        made::Objects p;
        cv::Mat& out = p.matrix();
        cv::Mat expected;
        HArray q = p.in(queries), o = p.out(out), f = i64(flags);
        EXPECT_TRUE(sameBits(static_cast<float>(realOf(l(kPredict, {&q, &o, &f}))), direct.predict(queries, expected, flags)));
        EXPECT_TRUE(sameMat(out, expected)) << flags;
    };
    {
        Learner l("cv::ml::DTrees");
        const auto direct = trained(l, subset);
        // A tree without a categorical split would not touch the cache, and the crash and the
        // refusal below would have nothing to show.
        ASSERT_FALSE(direct->getSubsets().empty());
        // The output has the size the prediction writes, so that no allocation
        // between the fill and the read writes over the stack the read finds.
        EXPECT_TRUE(outcomes::killsTheProcess([&] {
            cv::Mat out(queries.rows, 1, CV_32F);
            // Has to come right before the prediction: a call in between could overwrite the
            // filled area. The largest int makes the category read past the cache an index far
            // outside the split's bits.
            fillStack(std::numeric_limits<int>::max());
            direct->predict(queries, out, compressed);
        }));
        expectGuarded([&] {
            made::Objects p;
            cv::Mat& out = p.matrix();
            HArray q = p.in(queries), o = p.out(out), f = i64(compressed);
            return l(kPredict, {&q, &o, &f});
        });
        // The same tree on the same samples: without the compressed flag the refusal must not
        // apply, and the results have to equal the library's.
        for (int flags : {0, int(cv::ml::StatModel::RAW_OUTPUT)}) predicted(l, *direct, flags);
    }
    Learner l("cv::ml::DTrees");
    const auto direct = trained(l, all);
    // Here a variable's index and its place in the cache coincide, so compressed input is valid
    // and must be let through. A guard that refused the flag for each categorical tree would fail
    // on this line.
    predicted(l, *direct, compressed);
}

}  // namespace QX_UNIT
}  // namespace
