// Headers and keeping objects driven as a host drives them, by ways the
// other files of the table do not take. A header over a tree's lent roots
// reached as a region, a column, a diagonal, a camera's member, the owning
// copy removeLast hands out, an output proxy's getMatRef or a device-side
// matrix's getMat, or kept over them by a create of its own sizes, a reserve
// or a type of the same size: never written through, its reads served. The
// header refused once a train moved the roots, a clear emptied them or the
// tree went, and where lent roots now lie over a host vector that went. No
// header given sizes past its host storage. Views set into the vectors a
// matcher or a trainer lends (setElem, append, a getMatVector into them) read
// and then refused; copies of a matcher and a trainer keep what their source
// kept, a full clone owns it; a FLANN matcher given more after its index
// reads what it was first given. Writes and reads of storage that read
// nothing kept are served (a matcher's parameters, a nu-SVC's), a model's
// write of what it kept is refused; an extractor's setVocabulary forgets what
// its matcher kept before. Each answer is held to OpenCV's on the same input.
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/stitching/detail/camera.hpp>
#include <string>
#include <vector>

#include "common/checks.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/ml.hpp"
#include "common/owned.hpp"
#include "common/scratch.hpp"
#include "common/vectors.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

class TriedAsAHost : public libtest::LibraryTest {};

const std::string kRoots = "MF/cv::ml::DTrees/getRoots#[" + vectors::kVecInt + "]ConstRef";
const std::string kTypedInts = "A/cv::Mat_<int>@[" + vectors::kVecInt + "]ConstRef,[bool]";
const std::string kTypedFloats = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
const std::string kExprAssign = "MF/cv::MatOp/assign@[cv::MatExpr]ConstRef,[cv::Mat]Ref,[int]#[void]";
const std::string kTrainerDescriptors = "MF/cv::BOWTrainer/getDescriptors#[" + vectors::kVecMat + "]ConstRef";

// A model of `cls` (a tree or a forest of `trees` trees) trained on 40
// samples of two blobs through the keys.
struct Model {
    mlt::Learner library;
    Model(const std::string& cls, int trees) : library(cls) {
        expectSilent(library("MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", {lit(i64(3))}));
        expectSilent(library("MF/cv::ml::DTrees/setMinSampleCount@[int]#[void]", {lit(i64(2))}));
        if (cls == "cv::ml::DTrees") expectSilent(library("MF/cv::ml::DTrees/setCVFolds@[int]#[void]", {lit(i64(0))}));
        if (cls == "cv::ml::RTrees") setTrees(trees);
        train();
    }
    void setTrees(int trees) { mlt::setCriteria(library, "cv::ml::RTrees", cv::TermCriteria::COUNT, trees, 0); }
    void train() {
        const mlt::Data data(mlt::blobSamples(40, 3), mlt::blobLabels(40));
        EXPECT_EQ(numberOf(libtest::one(library(mlt::kTrainOnData, {&data.ptr, lit(i64(0))}))), "1");
    }
};

// Owned handles, and borrowed ones (reference results), which need no release.
struct Held : Owned {
    std::deque<HArray> borrowed;
    const HArray& borrow(HArray h) {
        borrowed.push_back(std::move(h));
        return borrowed.back();
    }
};

// A call that writes through a header over lent storage: refused as the
// lend's, whatever word the row expects.
void expectLentRefusal(const CallResult& r) {
    EXPECT_TRUE(checks::refusedWith(r, errors::kInvalidArgument)) << reportText(r);
    EXPECT_NE(r.errorMessage.find("lends for reading only: this call may write through it"), std::string::npos)
        << reportText(r);
}
std::vector<int> intsIn(const HArray& container) { return libtest::one(call("V/int/convert", {&container})).values<std::int32_t>(); }
std::string cloned(Owned& o, const HArray& h) {
    const CallResult r = call(kClone, {&h});
    if (!r.ok()) return reportText(r);
    return matText(objectOf<cv::Mat>(o.keep("cv::Mat", r.outputs[0])));
}

// ---- headers over a tree's lent roots made or kept by other ways ---------------------------

// The ways a header over the roots (`typed`, a typed matrix of them without
// a copy, `n` rows) is reached here: the handle of class Mat that a write
// then takes, kept in `o`.
struct LentWay {
    std::string name;
    std::function<const HArray&(Held& o, const HArray& typed, int n)> header;
};
const std::vector<LentWay>& lentWays() {
    static const std::vector<LentWay> all = {
        {"MF/cv::Mat/create of its own sizes and type, which keeps the view",
         [](Held&, const HArray& t, int n) -> const HArray& {
             expectSilent(call("MF/cv::Mat/create@[int],[int],[int]#[void]", {&t, lit(i64(n)), lit(i64(1)), lit(i64(CV_32S))}));
             return t;
         }},
        {"MF/cv::Mat_<int>/create of its own sizes, which keeps the view",
         [](Held&, const HArray& t, int n) -> const HArray& {
             expectSilent(call("MF/cv::Mat_<int>/create@[int],[int]#[void]", {&t, lit(i64(n)), lit(i64(1))}));
             return t;
         }},
        {"a region of it (A/cv::Mat over a Rect)",
         [](Held& o, const HArray& t, int n) -> const HArray& {
             const HArray& rect = o.make("cv::Rect_<int>", "A/cv::Rect_<int>@[int],[int],[int],[int]",
                                         {lit(i64(0)), lit(i64(0)), lit(i64(1)), lit(i64(n))});
             return o.make("cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef,[cv::Rect_<int>]ConstRef", {&t, &rect});
         }},
        {"its column 0", [](Held& o, const HArray& t, int) -> const HArray& {
             return o.make("cv::Mat", "MF/cv::Mat/col@[int]#[cv::Mat]", {&t, lit(i64(0))});
         }},
        {"its diagonal", [](Held& o, const HArray& t, int) -> const HArray& {
             return o.make("cv::Mat", "MF/cv::Mat/diag@[int]#[cv::Mat]", {&t, lit(i64(0))});
         }},
        {"a camera's R set to it, read back as a member",
         [](Held& o, const HArray& t, int) -> const HArray& {
             const HArray& camera = o.make("cv::detail::CameraParams", "A/cv::detail::CameraParams");
             expectSilent(call("DM/?set/cv::detail::CameraParams/R", {&camera, &t}));
             return o.keep("cv::Mat", make("DM/?get/cv::detail::CameraParams/R", {&camera}));
         }},
        {"the owning copy removeLast hands out of an array of matrices it was appended to",
         [](Held& o, const HArray& t, int) -> const HArray& {
             const HArray& a = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {0}));
             expectSilent(call("V/cv::Mat/append", {&a, &t}));
             return o.keep("cv::Mat", make("V/cv::Mat/removeLast", {&a}));
         }},
        {"getMatRef of an output proxy over it",
         [](Held& o, const HArray& t, int) -> const HArray& {
             const HArray& p = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&t});
             return o.borrow(make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&p, lit(i64(-1))}));
         }},
        {"getMat for writing of a device-side matrix over it",
         [](Held& o, const HArray& t, int) -> const HArray& {
             const HArray& u = o.make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                                      {&t, lit(i64(cv::ACCESS_RW)), lit(i64(cv::USAGE_DEFAULT))});
             return o.make("cv::Mat", "MF/cv::UMat/getMat@[cv::AccessFlag]#[cv::Mat]", {&u, lit(i64(cv::ACCESS_WRITE))});
         }},
        {"its type set to floats of the same size through its flags",
         [](Held&, const HArray& t, int) -> const HArray& {
             expectSilent(call("DM/?set/cv::Mat/flags",
                               {&t, lit(i64((objectOf<cv::Mat>(t).flags & ~CV_MAT_TYPE_MASK) | CV_32F))}));
             return t;
         }},
        {"reserve within its rows, which keeps the view",
         [](Held&, const HArray& t, int n) -> const HArray& {
             expectSilent(call("MF/cv::Mat/reserve@[unsigned long]#[void]", {&t, lit(i64(n))}));
             return t;
         }},
    };
    return all;
}

// Every way keeps the header over the roots: a setTo and an expression
// assigned into it are refused with the lend's reason, a clone reads the
// roots, and the roots stay the tree's.
TEST_F(TriedAsAHost, AHeaderOverLentRootsReachedByOtherWaysIsNeverWrittenThrough) {
    const Model t("cv::ml::RTrees", 4);
    const HArray roots = libtest::one(t.library(kRoots));
    const std::vector<int> before = intsIn(roots);
    ASSERT_EQ(before.size(), 4u);
    const int n = static_cast<int>(before.size());
    for (const LentWay& w : lentWays()) {
        SCOPED_TRACE(w.name);
        Held o;
        const HArray& typed = o.make("cv::Mat_<int>", kTypedInts, {&roots, lit(i64(0))});
        const HArray& h = w.header(o, typed, n);
        ASSERT_EQ(objectOf<cv::Mat>(h).data, reinterpret_cast<const uchar*>(storageOf(vectorIn(roots))))
            << "OpenCV's header views the roots";
        expectLentRefusal(call(kSetTo, {&h, &o.make("cv::_InputArray", kNumberInput, {lit(f64(-7))})}));
        const cv::Mat& hm = objectOf<cv::Mat>(h);
        const HArray& own = o.keep("cv::Mat", hostimages::matrixOf(cv::Mat(hm.rows, hm.cols, hm.type(), cv::Scalar(-9))));
        const HArray& e = o.make("cv::MatExpr", "A/cv::MatExpr@[cv::Mat]ConstRef", {&own});
        expectLentRefusal(call(kExprAssign, {lit(make("DM/?get/cv::MatExpr/op", {&e})), &e, &h, lit(i64(-1))}));
        EXPECT_EQ(cloned(o, h), matText(objectOf<cv::Mat>(h).clone()));
        EXPECT_EQ(intsIn(roots), before);
    }
}

// The forest's roots move when a train makes more trees than their storage
// holds: a header left over the old storage is refused, never read.
TEST_F(TriedAsAHost, AHeaderOverAForestsRootsIsRefusedOnceATrainMovedThem) {
    Model t("cv::ml::RTrees", 2);
    const HArray roots = libtest::one(t.library(kRoots));
    Owned o;
    const HArray& typed = o.make("cv::Mat_<int>", kTypedInts, {&roots, lit(i64(0))});
    const void* old = objectOf<cv::Mat>(typed).data;
    EXPECT_EQ(cloned(o, typed), matText(cv::Mat(intsIn(roots), true)));
    t.setTrees(64);
    t.train();
    const HArray again = libtest::one(t.library(kRoots));
    ASSERT_NE(storageOf(vectorIn(again)), old) << "the roots did not move";
    const CallResult r = call(kClone, {&typed});
    EXPECT_FALSE(served(r)) << "a clone over the roots' old storage was served";
    EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
}

// A tree's clear empties its roots, which keep their storage: a header over
// them, past their end now, is refused for reads and writes alike. A
// forest's clear is the algorithm's own, which does nothing: the header still
// reads its roots as OpenCV's.
TEST_F(TriedAsAHost, AHeaderOverAModelsRootsFollowsWhatItsClearDid) {
    for (const auto& [cls, trees] : std::vector<std::pair<std::string, int>>{{"cv::ml::DTrees", 1}, {"cv::ml::RTrees", 4}}) {
        SCOPED_TRACE(cls);
        Model t(cls, trees);
        const HArray roots = libtest::one(t.library(kRoots));
        const std::vector<int> before = intsIn(roots);
        Owned o;
        const HArray& typed = o.make("cv::Mat_<int>", kTypedInts, {&roots, lit(i64(0))});
        expectSilent(t.library("MF/cv::Algorithm/clear#[void]"));
        const cv::Ptr<cv::ml::DTrees> direct =
            cls == "cv::ml::DTrees" ? cv::ml::DTrees::create() : cv::Ptr<cv::ml::DTrees>(cv::ml::RTrees::create());
        direct->setMaxDepth(3);
        direct->setMinSampleCount(2);
        direct->setCVFolds(0);
        if (auto forest = direct.dynamicCast<cv::ml::RTrees>()) forest->setTermCriteria(cv::TermCriteria(cv::TermCriteria::COUNT, trees, 0));
        direct->train(mlt::blobSamples(40, 3), cv::ml::ROW_SAMPLE, mlt::blobLabels(40));
        direct->clear();
        const CallResult r = call(kClone, {&typed});
        if (direct->getRoots().empty()) {
            EXPECT_TRUE(intsIn(roots).empty());
            EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
        } else {
            EXPECT_EQ(intsIn(roots), before);
            EXPECT_EQ(served(r) ? matText(objectOf<cv::Mat>(r.outputs[0])) : reportText(r), matText(cv::Mat(before, true)));
        }
        if (served(r)) libtest::release("cv::Mat", r.outputs[0]);
        EXPECT_FALSE(served(call(kSetTo, {&typed, &o.make("cv::_InputArray", kNumberInput, {lit(f64(-7))})})));
    }
}

// The tree released: a header over its roots is refused.
TEST_F(TriedAsAHost, AHeaderOverARootsOfAReleasedTreeIsRefused) {
    Owned o;
    const HArray* typed = nullptr;
    {
        const Model t("cv::ml::DTrees", 1);
        const HArray roots = libtest::one(t.library(kRoots));
        typed = &o.make("cv::Mat_<int>", kTypedInts, {&roots, lit(i64(0))});
    }
    const CallResult r = call(kClone, {typed});
    EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
}

// A header over a host-side vector of ints that was deleted, where the
// roots of a forest trained afterwards were laid at the same address (fresh
// forests are trained until one's are): the header views storage lent for
// reading only now, so its setTo is refused and the roots stay the forest's;
// where none landed there, the header's use is refused as gone.
TEST_F(TriedAsAHost, AHeaderOverGoneHostStorageWhereLentRootsNowLieIsNeverWrittenThrough) {
    for (const int trees : {3, 6, 12, 24, 48, 100, 200}) {
        int capacity = 1;
        while (capacity < trees) capacity *= 2;
        Owned o;
        const HArray& v = o.keepArray(
            "int", make("V/int/createByData", {lit(HArray::numeric<int>(std::vector<int>(capacity, 7), {1, static_cast<std::size_t>(capacity)}))}));
        const HArray& typed = o.make("cv::Mat_<int>", kTypedInts, {&v, lit(i64(0))});
        const void* old = storageOf(vectorIn(v));
        o.releaseNow(v);
        std::deque<Model> models;
        const Model* landed = nullptr;
        for (int i = 0; i < 8 && !landed; ++i) {
            models.emplace_back("cv::ml::RTrees", trees);
            const HArray roots = libtest::one(models.back().library(kRoots));
            if (storageOf(vectorIn(roots)) == old) landed = &models.back();
        }
        const CallResult r = call(kSetTo, {&typed, &o.make("cv::_InputArray", kNumberInput, {lit(f64(-7))})});
        EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle) || (landed && checks::refusedWith(r, errors::kInvalidArgument)))
            << trees << " trees, " << (landed ? "landed: " : "elsewhere: ") << reportText(r);
        if (landed) {
            const HArray roots = libtest::one(landed->library(kRoots));
            for (const int root : intsIn(roots)) EXPECT_NE(root, -7);
        }
    }
}

// ---- a header given other sizes through its members ----------------------------------------

// A typed view over a host-side vector of six floats as one column.
const HArray& floatsView(Owned& o, const std::vector<float>& values) {
    const HArray& v = o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
    return o.make("cv::Mat_<float>", kTypedFloats, {&v, lit(i64(0))});
}

// The members and calls that give a header over six host floats sizes past
// them: a read through it then is refused or reads only what lies there.
struct Resize {
    std::string name;
    std::function<CallResult(Owned& o, const HArray& h)> call;
};
const std::vector<Resize>& resizes() {
    static const std::vector<Resize> all = {
        {"DM/?set/cv::Mat/rows to 100000", [](Owned&, const HArray& h) { return call("DM/?set/cv::Mat/rows", {&h, lit(i64(100000))}); }},
        {"DM/?set/cv::Mat/cols to 100000", [](Owned&, const HArray& h) { return call("DM/?set/cv::Mat/cols", {&h, lit(i64(100000))}); }},
        {"DM/?set/cv::Mat/flags to doubles of 4 channels",
         [](Owned&, const HArray& h) {
             return call("DM/?set/cv::Mat/flags", {&h, lit(i64(cv::Mat::MAGIC_VAL | cv::Mat::CONTINUOUS_FLAG | CV_64FC4))});
         }},
        {"MF/cv::Mat/copySize of a matrix of 1000x1000",
         [](Owned& o, const HArray& h) {
             return call("MF/cv::Mat/copySize@[cv::Mat]ConstRef#[void]",
                         {&h, &o.keep("cv::Mat", hostimages::matrixOf<float>(cv::Mat(1000, 1000, CV_32F, cv::Scalar(1))))});
         }},
    };
    return all;
}

// Each is refused: the header stays within the 24 bytes it views, and a
// sum through it still reads them alone, as OpenCV's.
TEST_F(TriedAsAHost, AHeaderIsNeverGivenSizesPastItsHostStorage) {
    const std::vector<float> values = {1, 2, 3, 4, 5, 6};
    for (const Resize& x : resizes()) {
        SCOPED_TRACE(x.name);
        Owned o;
        const HArray& h = floatsView(o, values);
        EXPECT_TRUE(checks::refusedWith(x.call(o, h), errors::kInvalidArgument));
        const cv::Mat& m = objectOf<cv::Mat>(h);
        EXPECT_EQ(m.total() * m.elemSize(), values.size() * sizeof(float));
        EXPECT_EQ(scalarText(objectOf<cv::Scalar>(o.make("cv::Scalar_<double>", kSum, {&o.make("cv::_InputArray", kMatInput, {&h})}))),
                  scalarText(cv::sum(cv::Mat(values))));
    }
}

// ---- views set into the vectors keeping objects lend ---------------------------------------

// A 4x8 view over a host-side vector of floats, with OpenCV's equal matrix.
struct HostView {
    cv::Mat equal;
    const HArray* vector = nullptr;
    const HArray* header = nullptr;
    HostView(Owned& o, int seed) : equal(descriptors(4, seed)) {
        const std::vector<float> values(equal.begin<float>(), equal.end<float>());
        vector = &o.keepArray("float", make("V/float/createByData", {lit(HArray::numeric<float>(values, {1, values.size()}))}));
        const HArray& typed = o.make("cv::Mat_<float>", kTypedFloats, {vector, lit(i64(0))});
        header = &o.make("cv::Mat", "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(1)), lit(i64(4))});
    }
    void remove(Owned& o) { o.releaseNow(*vector); }
};
std::string matchesOf(const HArray& matcher, const cv::Mat& query, CallResult* out = nullptr) {
    Owned o;
    const HArray& q = o.keep("cv::Mat", hostimages::matrixOf(query));
    const HArray& matches = o.keepArray("cv::DMatch", hostarrays::newArray("cv::DMatch"));
    const CallResult r = call(kMatch, {&matcher, &o.make("cv::_InputArray", kMatInput, {&q}), &matches});
    if (out) *out = r;
    return served(r) ? matchesText(hostarrays::vectorOf<cv::DMatch>(matches)) : reportText(r);
}
std::string directMatches(cv::DescriptorMatcher& m, const cv::Mat& query) {
    std::vector<cv::DMatch> v;
    m.match(query, v);
    return matchesText(v);
}

// The ways a view is put into the vector of matrices a keeping object lends
// (its train descriptors or its descriptors), beside an owned matrix its
// add gave it first.
struct IntoLent {
    std::string name;
    std::function<CallResult(const HArray& lent, const HArray& view)> put;
};
const std::vector<IntoLent>& intoLent() {
    static const std::vector<IntoLent> all = {
        {"V/cv::Mat/setElem of element 0", [](const HArray& l, const HArray& v) { return call("V/cv::Mat/setElem", {&l, lit(i64(0)), &v}); }},
        {"V/cv::Mat/append", [](const HArray& l, const HArray& v) { return call("V/cv::Mat/append", {&l, &v}); }},
        {"MF/cv::_InputArray/getMatVector of a proxy over an array holding it, into the vector as a parameter",
         [](const HArray& l, const HArray& v) {
             Owned o;
             const HArray& a = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
             expectSilent(call("V/cv::Mat/setElem", {&a, lit(i64(0)), &v}));
             const HArray& p = o.make("cv::_InputArray", kMatsInput, {&a});
             return call("MF/cv::_InputArray/getMatVector@[" + vectors::kVecMat + "]Ref#[void]", {&p, &l});
         }},
    };
    return all;
}

// A brute-force matcher whose lent train descriptors took a view: its match
// reads it as OpenCV's does, and once the view's vector went its match is
// refused (or its vector refused the view).
TEST_F(TriedAsAHost, AViewSetIntoAMatchersLentTrainDescriptorsIsReadAndThenRefused) {
    const cv::Mat query = descriptors(2, 3), own = descriptors(4, 5);
    for (const IntoLent& w : intoLent()) {
        SCOPED_TRACE(w.name);
        Owned o;
        HostView v(o, 1);
        const HArray& m = o.keep("cv::BFMatcher", bruteForce());
        addTo(m, o.keep("cv::Mat", hostimages::matrixOf(own)));
        const HArray train = make(kGetTrain, {&m});
        const CallResult put = w.put(train, *v.header);
        ASSERT_TRUE(served(put)) << reportText(put);
        cv::BFMatcher direct(cv::NORM_L2);
        direct.add(w.name.find("append") != std::string::npos ? std::vector<cv::Mat>{own, v.equal} : std::vector<cv::Mat>{v.equal});
        EXPECT_EQ(matchesOf(m, query), directMatches(direct, query));
        v.remove(o);
        CallResult r;
        matchesOf(m, query, &r);
        EXPECT_FALSE(served(r)) << "a match over a view whose vector went was served";
    }
}

// The same for a bag-of-words trainer's lent descriptors and its cluster.
TEST_F(TriedAsAHost, AViewSetIntoATrainersLentDescriptorsIsReadAndThenRefused) {
    const cv::Mat own = descriptors(4, 5);
    for (const IntoLent& w : intoLent()) {
        SCOPED_TRACE(w.name);
        Owned o;
        HostView v(o, 1);
        const HArray& t = o.keep("cv::BOWKMeansTrainer", newTrainer());
        expectSilent(call(kTrainerAdd, {&t, &o.keep("cv::Mat", hostimages::matrixOf(own))}));
        const HArray lent = make(kTrainerDescriptors, {&t});
        const CallResult put = w.put(lent, *v.header);
        ASSERT_TRUE(served(put)) << reportText(put);
        const bool appended = w.name.find("append") != std::string::npos;
        if (appended) {
            // The count no longer describes the descriptors: OpenCV's cluster would merge rows it never filled.
            EXPECT_FALSE(served(call("MF/cv::BOWTrainer/cluster#[cv::Mat]", {&t})));
        } else {
            cv::BOWKMeansTrainer direct = directTrainer();
            direct.add(v.equal);
            cv::theRNG().state = 7;
            const std::string expected = matText(direct.cluster());
            cv::theRNG().state = 7;
            EXPECT_EQ(matText(objectOf<cv::Mat>(o.make("cv::Mat", "MF/cv::BOWTrainer/cluster#[cv::Mat]", {&t}))), expected);
        }
        v.remove(o);
        const CallResult r = call("MF/cv::BOWTrainer/cluster#[cv::Mat]", {&t});
        EXPECT_FALSE(served(r)) << "a cluster over a view whose vector went was served";
        if (served(r)) libtest::release("cv::Mat", r.outputs[0]);
    }
}

// ---- copies of a keeping object and a FLANN index given more ------------------------------

// A matcher's copy constructor shares the headers its add kept: the copy
// matches as OpenCV's copy does, and is refused once the view's vector went.
TEST_F(TriedAsAHost, AMatchersCopyKeepsWhatItsSourceKept) {
    const cv::Mat query = descriptors(2, 3);
    Owned o;
    HostView v(o, 1);
    const HArray& m = o.keep("cv::BFMatcher", bruteForce());
    addTo(m, *v.header);
    const HArray& copy = o.make("cv::BFMatcher", "A/cv::BFMatcher@[cv::BFMatcher]ConstRef", {&m});
    o.releaseNow(m);
    cv::BFMatcher direct(cv::NORM_L2);
    direct.add(v.equal);
    cv::BFMatcher directCopy(direct);
    EXPECT_EQ(matchesOf(copy, query), directMatches(directCopy, query));
    v.remove(o);
    CallResult r;
    matchesOf(copy, query, &r);
    EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
}

// A trainer's copy shares the headers its source's add kept: once the
// view's vector went and the source was released, the copy's count is
// served as OpenCV's and its cluster refused.
TEST_F(TriedAsAHost, ATrainersCopyKeepsWhatItsSourceKept) {
    Owned o;
    HostView v(o, 1);
    const HArray& t = o.keep("cv::BOWKMeansTrainer", newTrainer());
    expectSilent(call(kTrainerAdd, {&t, v.header}));
    const HArray& copy = o.make("cv::BOWKMeansTrainer", "A/cv::BOWKMeansTrainer@[cv::BOWKMeansTrainer]ConstRef", {&t});
    o.releaseNow(t);
    v.remove(o);
    cv::BOWKMeansTrainer direct = directTrainer();
    direct.add(v.equal);
    EXPECT_EQ(numberOf(libtest::one(call("MF/cv::BOWTrainer/descriptorsCount#[int]", {&copy}))), num(cv::BOWKMeansTrainer(direct).descriptorsCount()));
    const CallResult r = call("MF/cv::BOWTrainer/cluster#[cv::Mat]", {&copy});
    EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
    if (served(r)) libtest::release("cv::Mat", r.outputs[0]);
}

// A full clone of a brute-force matcher copies the descriptors its add kept:
// it matches as OpenCV's clone once the view's vector went, while the source
// is refused.
TEST_F(TriedAsAHost, AMatchersFullCloneOwnsWhatItsSourceKept) {
    const cv::Mat query = descriptors(2, 3);
    Owned o;
    HostView v(o, 1);
    const HArray& m = o.keep("cv::BFMatcher", bruteForce());
    addTo(m, *v.header);
    const HArray& ptr = o.make("cv::Ptr<cv::DescriptorMatcher>", "MF/cv::DescriptorMatcher/clone@[bool]#[cv::Ptr<cv::DescriptorMatcher>]",
                               {&m, lit(i64(0))});
    const HArray clone = make(kMatcherBase, {&ptr});
    const cv::Ptr<cv::DescriptorMatcher> direct = bruteForceL2();
    direct->add(v.equal);
    const cv::Ptr<cv::DescriptorMatcher> directClone = direct->clone(false);
    v.remove(o);
    EXPECT_EQ(matchesOf(clone, query), directMatches(*directClone, query));
    CallResult r;
    matchesOf(m, query, &r);
    EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
}

// A FLANN matcher trained over a view, then given an owned matrix: its next
// match builds its index over both, so once the view's vector went it is
// refused; a clear and an add of owned descriptors serve it again.
TEST_F(TriedAsAHost, AFlannMatcherGivenMoreAfterItsIndexReadsWhatItWasGivenFirst) {
    const cv::Mat query = descriptors(2, 3), own = descriptors(4, 5), other = descriptors(4, 6);
    Owned o;
    HostView v(o, 1);
    const HArray& m = o.make("cv::FlannBasedMatcher", kFlann, {});
    addTo(m, *v.header);
    expectSilent(call(kFlannTrain, {&m}));
    addTo(m, o.keep("cv::Mat", hostimages::matrixOf(own)));
    v.remove(o);
    CallResult r;
    matchesOf(m, query, &r);
    EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
    expectSilent(call(kClear, {&m}));
    addTo(m, o.keep("cv::Mat", hostimages::matrixOf(other)));
    cv::FlannBasedMatcher direct;
    direct.add(other);
    EXPECT_EQ(matchesOf(m, query), directMatches(direct, query));
}


// ---- calls that read nothing of what went --------------------------------------------------

// An empty storage in memory, written by `write`, as text.
std::string writtenToMemory(const std::function<CallResult(const HArray& fs)>& write, CallResult* out) {
    Owned o;
    const HArray& fs = o.make("cv::FileStorage", "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef",
                              {lit(HArray::str(".yml")), lit(i64(cv::FileStorage::WRITE | cv::FileStorage::MEMORY)), lit(HArray::str(""))});
    *out = write(fs);
    if (!served(*out)) return reportText(*out);
    return libtest::one(call("MF/cv::FileStorage/releaseAndGetString#[std::string]", {&fs})).string();
}
std::string writtenDirectly(const cv::Algorithm& a, const std::string& name = "") {
    cv::FileStorage fs(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
    if (!name.empty()) fs << name << "{";
    a.write(fs);
    if (!name.empty()) fs << "}";
    return fs.releaseAndGetString();
}

// The ways a matcher's parameters are written: into a storage in memory,
// or to a file of a fresh scratch directory, read back as text.
struct MatcherWrite {
    std::string key;
    std::function<std::string(const HArray& m, CallResult* r)> write;
};
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
MatcherWrite intoMemory(const std::string& key) {
    return {key, [key](const HArray& m, CallResult* r) {
                return writtenToMemory([&](const HArray& fs) { return call(key, {&m, &fs}); }, r);
            }};
}
// Into a storage in memory through a pointer made from its handle, under a
// node named "m".
MatcherWrite intoMemoryNamed(const std::string& key) {
    return {key, [key](const HArray& m, CallResult* r) {
                return writtenToMemory(
                    [&](const HArray& fs) {
                        Owned o;
                        const HArray& ptr = o.make("cv::Ptr<cv::FileStorage>",
                                                   "A/cv::Ptr<cv::FileStorage>@[std::__1::shared_ptr<cv::FileStorage>]ConstRef", {&fs});
                        return call(key, {&m, &ptr, lit(HArray::str("m"))});
                    },
                    r);
            }};
}
MatcherWrite toFile(const std::string& key) {
    return {key, [key](const HArray& m, CallResult* r) {
                const scratch::File f("matcher.yml");
                *r = call(key, {&m, lit(f.str())});
                return served(*r) ? fileText(f.path) : reportText(*r);
            }};
}
// OpenCV's matcher written to a file of a fresh scratch directory by its
// save (under the algorithm's node) or by its write of a file name.
std::string savedDirectly(const cv::DescriptorMatcher& a, bool save) {
    const scratch::File f("matcher.yml");
    if (save)
        a.save(f.path);
    else
        a.write(f.path);
    return fileText(f.path);
}
// A brute-force and a FLANN matcher whose add was given a view, then
// trained, each written by `writes` once the view's vector went: OpenCV
// writes their parameters alone, so each is served as OpenCV's.
void expectWrittenOnceTheViewWent(const std::vector<MatcherWrite>& writes) {
    for (const bool flann : {false, true}) {
        SCOPED_TRACE(flann ? "A/cv::FlannBasedMatcher" : "A/cv::BFMatcher");
        Owned o;
        HostView v(o, 1);
        const HArray& m = flann ? o.make("cv::FlannBasedMatcher", kFlann, {}) : o.keep("cv::BFMatcher", bruteForce());
        addTo(m, *v.header);
        if (flann) expectSilent(call(kFlannTrain, {&m}));
        const cv::Ptr<cv::DescriptorMatcher> direct = flann ? flannMatcher() : bruteForceL2();
        direct->add(v.equal);
        if (flann) direct->train();
        v.remove(o);
        for (const MatcherWrite& w : writes) {
            SCOPED_TRACE(w.key);
            CallResult r;
            const std::string text = w.write(m, &r);
            EXPECT_TRUE(served(r)) << reportText(r);
            const bool named = w.key.find("cv::Ptr<cv::FileStorage>") != std::string::npos;
            const bool toFile = !named && w.key.find("[std::string]") != std::string::npos;
            EXPECT_EQ(text, named    ? writtenDirectly(*direct, "m")
                            : toFile ? savedDirectly(*direct, w.key.find("/save@") != std::string::npos)
                                     : writtenDirectly(*direct));
        }
    }
}
TEST_F(TriedAsAHost, AMatchersWriteReadsNothingItsAddKept) {
    expectWrittenOnceTheViewWent({intoMemory("MF/cv::DescriptorMatcher/write@[cv::FileStorage]Ref#[void]"),
                                  intoMemoryNamed("MF/cv::DescriptorMatcher/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]"),
                                  toFile("MF/cv::DescriptorMatcher/write@[std::string]ConstRef#[void]")});
}
// The same writes through the algorithm interface, which OpenCV dispatches to the matcher's own.
TEST_F(TriedAsAHost, AMatchersWriteThroughTheAlgorithmKeysReadsNothingItsAddKept) {
    expectWrittenOnceTheViewWent({intoMemory("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]"),
                                  intoMemoryNamed("MF/cv::Algorithm/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]"),
                                  toFile("MF/cv::Algorithm/save@[std::string]ConstRef#[void]")});
}

// A model whose setter was given a view, trained: a tree writes its priors
// and a C-SVC its class weights, so each write is served as OpenCV's while
// the view lives and refused once it went; a nu-SVC's train released its
// weights, so its write reads nothing gone and is served as OpenCV's.
TEST_F(TriedAsAHost, AModelsWriteIsRefusedOnlyWhereItWritesWhatItKept) {
    const std::string key = "MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]";
    for (const auto& [model, reads] : std::vector<std::pair<KeptModel, bool>>{
             {treeModel(), true}, {svmModel(cv::ml::SVM::C_SVC), true}, {svmModel(cv::ml::SVM::NU_SVC), false}}) {
        SCOPED_TRACE(model.name);
        Scene s;
        trainedOverView(s, model);
        const std::string expected = writtenDirectly(*model.direct(s.equal));
        CallResult r;
        EXPECT_EQ(writtenToMemory([&](const HArray& fs) { return call(key, {&s.referrer, &fs}); }, &r), expected);
        s.o.releaseNow(*s.target);
        const std::string after = writtenToMemory([&](const HArray& fs) { return call(key, {&s.referrer, &fs}); }, &r);
        if (reads) {
            EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
        } else {
            EXPECT_EQ(after, expected);
        }
    }
}

// A matcher's read of a storage node reads nothing its add kept (OpenCV's
// brute-force matcher reads nothing, a FLANN matcher its parameters): served
// once the view's vector went, and the FLANN matcher then writes the
// parameters it read as OpenCV's.
TEST_F(TriedAsAHost, AMatchersReadOfAStorageNodeReadsNothingItsAddKept) {
    for (const bool flann : {false, true}) {
        SCOPED_TRACE(flann ? "A/cv::FlannBasedMatcher" : "A/cv::BFMatcher");
        Owned o;
        HostView v(o, 1);
        const HArray& m = flann ? o.make("cv::FlannBasedMatcher", kFlann, {}) : o.keep("cv::BFMatcher", bruteForce());
        addTo(m, *v.header);
        const cv::Ptr<cv::DescriptorMatcher> direct = flann ? flannMatcher() : bruteForceL2();
        const std::string document = writtenDirectly(*direct, "m");
        v.remove(o);
        const HArray& fs = o.make("cv::FileStorage", "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef",
                                  {lit(HArray::str(document)), lit(i64(cv::FileStorage::READ | cv::FileStorage::MEMORY)), lit(HArray::str(""))});
        const HArray& node = o.make("cv::FileNode", "MF/cv::FileStorage/getFirstTopLevelNode#[cv::FileNode]", {&fs});
        for (const std::string& key : {std::string("MF/cv::DescriptorMatcher/read@[cv::FileNode]ConstRef#[void]"),
                                       std::string("MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]")}) {
            SCOPED_TRACE(key);
            const CallResult r = call(key, {&m, &node});
            EXPECT_TRUE(served(r)) << reportText(r);
        }
        CallResult r;
        EXPECT_EQ(writtenToMemory([&](const HArray& s) { return call("MF/cv::DescriptorMatcher/write@[cv::FileStorage]Ref#[void]", {&m, &s}); }, &r),
                  writtenDirectly(*direct));
    }
}

// An extractor's setVocabulary clears its matcher first: what the matcher's
// own add kept before goes from what the extractor reads, so its compute2 is
// served as OpenCV's once that view's vector went; a view the host adds to
// the matcher afterwards is read, and refused once it went.
TEST_F(TriedAsAHost, AnExtractorsVocabularyClearsWhatItsMatcherKeptBefore) {
    for (const bool addedAfter : {false, true}) {
        SCOPED_TRACE(addedAfter ? "a view added after the vocabulary" : "a view added before the vocabulary");
        Scene s;
        const ExtractorParts parts = extractorParts(s);
        const HArray matcher = make(kMatcherBase, {parts.matcher});
        const cv::Mat words = bytesOf(2, 9), added = bytesOf(2, 4);
        const HArray& view = viewOver<unsigned char>(s, bytesIn(added), 2);
        if (!addedAfter) addTo(matcher, view);
        const HArray& extractor = s.o.make("cv::BOWImgDescriptorExtractor", kExtractorOver, {parts.finder, parts.matcher});
        vocabularyOf(extractor, words);
        if (addedAfter) addTo(matcher, view);
        const auto direct = [&](const Scene&) {
            cv::Ptr<cv::DescriptorMatcher> dm = cv::DescriptorMatcher::create("BruteForce-Hamming");
            auto e = cv::makePtr<cv::BOWImgDescriptorExtractor>(cv::ORB::create(), dm);
            e->setVocabulary(words);
            if (addedAfter) dm->add(added);
            return e;
        };
        s.referrer = extractor;
        s.referrerClass = "cv::BOWImgDescriptorExtractor";
        s.borrowed = true;
        const Use u = compute2Use(direct);
        EXPECT_EQ(u.library(s).text, u.direct(s));
        s.o.releaseNow(*s.target);
        s.lives = false;
        const Answer a = u.library(s);
        if (addedAfter)
            EXPECT_TRUE(checks::refusedWith(a.call, errors::kUnknownHandle)) << a.text;
        else
            EXPECT_TRUE(served(a.call)) << a.text;
    }
}

// ---- a view written over another in a vector a keeping object lends ---------------------

// The ways a host writes the header `view` over element 0 of the vector of
// matrices a keeping object lends (`lent`), replacing the view it held: the
// object then holds the new view and nothing of the old one.
struct OverLent {
    std::string name;
    std::function<void(Held& o, const HArray& lent, const HArray& view)> write;
};
const std::string kAssignTo = "MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]";
const std::string kProxyAssign = "MF/cv::_OutputArray/assign@[cv::Mat]ConstRef#[void]";
const std::string kMatOutputOf = "A/cv::_OutputArray@[cv::Mat]Ref";
const std::string kMatsOutputOf = "A/cv::_OutputArray@[" + vectors::kVecMat + "]Ref";
const std::vector<OverLent>& overLent() {
    const auto element = [](Held& o, const HArray& l) -> const HArray& {
        return o.borrow(make("V/cv::Mat/getElem", {&l, lit(i64(0))}));
    };
    const auto proxyElement = [](Held& o, const HArray& l) -> const HArray& {
        const HArray& p = o.make("cv::_OutputArray", kMatsOutputOf, {&l});
        return o.borrow(make("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&p, lit(i64(0))}));
    };
    static const std::vector<OverLent> all = {
        {"assignTo into getMatRef of an output proxy over the vector",
         [proxyElement](Held& o, const HArray& l, const HArray& v) { expectSilent(call(kAssignTo, {&v, &proxyElement(o, l)})); }},
        {"assignTo into the vector's element from getElem",
         [element](Held& o, const HArray& l, const HArray& v) { expectSilent(call(kAssignTo, {&v, &element(o, l)})); }},
        {"a swap of the vector's element with a copy of the view",
         [element](Held& o, const HArray& l, const HArray& v) {
             const HArray& copy = o.make("cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef", {&v});
             expectSilent(call("F/cv::swap@[cv::Mat]Ref,[cv::Mat]Ref#[void]", {&element(o, l), &copy}));
         }},
        {"an output proxy's assign over the vector's element",
         [element](Held& o, const HArray& l, const HArray& v) {
             const HArray& p = o.make("cv::_OutputArray", kMatOutputOf, {&element(o, l)});
             expectSilent(call(kProxyAssign, {&p, &v}));
         }},
        {"an output proxy's assign over getMatRef of an output proxy over the vector",
         [proxyElement](Held& o, const HArray& l, const HArray& v) {
             const HArray& p = o.make("cv::_OutputArray", kMatOutputOf, {&proxyElement(o, l)});
             expectSilent(call(kProxyAssign, {&p, &v}));
         }},
    };
    return all;
}

// A brute-force matcher given a view by add, whose lent train descriptors
// then take another view over it by each way: it matches as OpenCV's
// matcher given the second view alone, is served once the first view's
// vector went, and refused once the second's went.
TEST_F(TriedAsAHost, AViewWrittenOverAnotherInAMatchersLentTrainDescriptorsReplacesIt) {
    const cv::Mat query = descriptors(2, 3);
    for (const OverLent& w : overLent()) {
        SCOPED_TRACE(w.name);
        Held o;
        HostView first(o, 1), second(o, 2);
        const HArray& m = o.keep("cv::BFMatcher", bruteForce());
        addTo(m, *first.header);
        w.write(o, make(kGetTrain, {&m}), *second.header);
        cv::BFMatcher direct(cv::NORM_L2);
        direct.add(std::vector<cv::Mat>{second.equal});
        const std::string expected = directMatches(direct, query);
        EXPECT_EQ(matchesOf(m, query), expected);
        first.remove(o);
        EXPECT_EQ(matchesOf(m, query), expected) << "the matcher holds nothing of the view whose vector went";
        second.remove(o);
        CallResult r;
        matchesOf(m, query, &r);
        EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
    }
}

// The same for a bag-of-words trainer's lent descriptors and its cluster.
TEST_F(TriedAsAHost, AViewWrittenOverAnotherInATrainersLentDescriptorsReplacesIt) {
    const std::string cluster = "MF/cv::BOWTrainer/cluster#[cv::Mat]";
    for (const OverLent& w : overLent()) {
        SCOPED_TRACE(w.name);
        Held o;
        HostView first(o, 1), second(o, 2);
        cv::setNumThreads(1);
        const HArray& t = o.make("cv::BOWKMeansTrainer", "A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]",
                                 {lit(i64(2)),
                                  &o.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]",
                                          {lit(i64(cv::TermCriteria::COUNT)), lit(i64(5)), lit(f64(0))}),
                                  lit(i64(1)), lit(i64(cv::KMEANS_PP_CENTERS))});
        expectSilent(call(kTrainerAdd, {&t, first.header}));
        w.write(o, make(kTrainerDescriptors, {&t}), *second.header);
        cv::BOWKMeansTrainer direct(2, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0), 1, cv::KMEANS_PP_CENTERS);
        direct.add(second.equal);
        cv::theRNG().state = 7;
        const std::string expected = matText(direct.cluster());
        first.remove(o);
        cv::theRNG().state = 7;
        const CallResult clustered = call(cluster, {&t});
        ASSERT_TRUE(served(clustered)) << reportText(clustered);
        EXPECT_EQ(matText(objectOf<cv::Mat>(o.keep("cv::Mat", clustered.outputs[0]))), expected);
        second.remove(o);
        const CallResult r = call(cluster, {&t});
        EXPECT_TRUE(checks::refusedWith(r, errors::kUnknownHandle)) << reportText(r);
        if (r.ok()) libtest::release("cv::Mat", r.outputs[0]);
    }
}

// An output proxy's assign of a matrix over a dense target replaces the
// target's header and writes nothing through it (OpenCV's assign is
// `*(Mat*)obj = m`): over a copy of a typed matrix over a tree's lent roots
// it is served, the target then holding the assigned matrix and the roots
// unchanged. Over a device-side matrix over the roots the same assign copies
// into the roots' storage, and a device-side matrix's assign copies into a
// dense target: both are refused with the lend's reason.
TEST_F(TriedAsAHost, AnOutputProxysAssignOverLentRootsReplacesOnlyAMatrixTarget) {
    const Model t("cv::ml::RTrees", 4);
    const HArray roots = libtest::one(t.library(kRoots));
    const std::vector<int> before = intsIn(roots);
    Held o;
    const HArray& typed = o.make("cv::Mat_<int>", kTypedInts, {&roots, lit(i64(0))});
    const HArray& copy = o.make("cv::Mat", "A/cv::Mat@[cv::Mat]ConstRef", {&typed});
    const cv::Mat given = (cv::Mat_<int>(4, 1) << 5, 6, 7, 8);
    const HArray& source = o.keep("cv::Mat", hostimages::matrixOf(given));
    const HArray& dense = o.make("cv::_OutputArray", kMatOutputOf, {&copy});
    expectSilent(call(kProxyAssign, {&dense, &source}));
    std::vector<int> alike = before;
    cv::Mat direct = cv::Mat_<int>(alike, false);
    cv::_OutputArray(direct).assign(given);
    EXPECT_EQ(matText(objectOf<cv::Mat>(copy)), matText(direct));
    EXPECT_EQ(alike, before);
    EXPECT_EQ(intsIn(roots), before);
    const HArray& device = o.make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                                  {&typed, lit(i64(cv::ACCESS_RW)), lit(i64(cv::USAGE_DEFAULT))});
    expectLentRefusal(call(kProxyAssign, {&o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::UMat]Ref", {&device}), &source}));
    const HArray& deviceSource = o.make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]",
                                        {&source, lit(i64(cv::ACCESS_READ)), lit(i64(cv::USAGE_DEFAULT))});
    const HArray& overRoots = o.make("cv::_OutputArray", kMatOutputOf, {&typed});
    expectLentRefusal(call("MF/cv::_OutputArray/assign@[cv::UMat]ConstRef#[void]", {&overRoots, &deviceSource}));
    EXPECT_EQ(intsIn(roots), before);
}

}  // namespace QX_UNIT
}  // namespace
