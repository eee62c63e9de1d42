// The matrix headers' table (records/headerscene.hpp), its rows over
// objects that keep an input viewing host storage (n.): matchers, their
// train descriptors, trainers, training data and the matcher an extractor
// holds; and objects a call made forget the view again.
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <string>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/vectors.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- n. objects that keep an input viewing host storage -------------------------------------

// A matcher's add keeps the header it was given: the matcher, its train
// descriptors' element and a proxy over them read the view where it lies.
std::vector<Row> keptInputRows() {
    const std::string getTrain = kGetTrain;
    // The matcher, its add given a proxy over the view; kept by the scene
    // where it is not the referrer.
    const auto matcherAdded = [](Scene& s) {
        const HArray& view = descriptorView(s);
        HArray matcher = make("A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))});
        Owned o;
        expectSilent(call("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]",
                          {&matcher, &o.make("cv::_InputArray", kMatInput, {&view})}));
        return matcher;
    };
    const auto train = [getTrain](const HArray& matcher) { return make(getTrain, {&matcher}); };

    // Each use in a row of its own: a use that reads the train descriptors
    // while the vector lives meets the header there, which a match alone
    // never does.
    const std::string added = "A/cv::BFMatcher its add was given a view";
    Row matcher;
    matcher.name = added + ", matching";
    matcher.make = [matcherAdded](Scene& s) {
        s.referrerClass = "cv::BFMatcher";
        s.referrer = matcherAdded(s);
    };
    matcher.uses = {matchUse(givenEqual(bruteForceL2))};
    Row read = matcher;
    read.name = added + ", its train descriptors read";
    read.uses = {trainUse()};

    Row element;
    element.name = "V/cv::Mat/getElem of the train descriptors of " + added;
    element.make = [matcherAdded, train](Scene& s) {
        const HArray& m = s.o.keep("cv::BFMatcher", matcherAdded(s));
        const HArray lent = train(m);
        s.referrerClass = "cv::Mat";
        s.referrer = make("V/cv::Mat/getElem", {&lent, lit(i64(0))});
        s.borrowed = true;
    };
    element.uses = {cloned(), sumThrough(kMatInput)};

    Row proxy;
    proxy.name = kMatsInput + " over the train descriptors of " + added;
    proxy.make = [matcherAdded, train](Scene& s) {
        const HArray& m = s.o.keep("cv::BFMatcher", matcherAdded(s));
        const HArray lent = train(m);
        s.object = vectorIn(lent);
        s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
        s.referrerClass = "cv::_InputArray";
        s.referrer = make(kMatsInput, {&lent});
    };
    proxy.uses = {proxyGetMat(0), getMatSummed(0)};

    // A bag-of-words trainer's add keeps the header too.
    Row bow;
    bow.name = "A/cv::BOWKMeansTrainer its add was given a view";
    bow.make = trainerAddedAView;
    bow.uses = trainerUses();

    // Training data made over samples keeps their header; the referrer is
    // the data's base pointer, its shared pointer kept by the scene.
    const std::string samples = "MF/cv::ml::TrainData/getSamples#[cv::Mat]";
    const cv::Mat responses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
    Row data;
    data.name = "MF/static/cv::ml::TrainData/create over samples that are a view";
    data.make = [responses](Scene& s) {
        const HArray& view = descriptorView(s);
        Owned o;
        const HArray& r = o.keep("cv::Mat", hostimages::matrixOf<float>(responses));
        const HArray& ptr =
            s.o.make("cv::Ptr<cv::ml::TrainData>",
                     "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
                     "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
                     "ConstRef#[cv::Ptr<cv::ml::TrainData>]",
                     {&o.make("cv::_InputArray", kMatInput, {&view}), lit(i64(cv::ml::ROW_SAMPLE)),
                      &o.make("cv::_InputArray", kMatInput, {&r})});
        s.referrerClass = "cv::ml::TrainData";
        s.referrer = make(
            "MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::"
            "TrainData]Ptr",
            {&ptr});
        s.borrowed = true;
    };
    data.uses = {{"getSamples, cloned", samples, 0,
                  [samples](Scene& s) { return single(s, call(samples, {&s.referrer}), thenReleased(cloneText)); },
                  [responses](Scene& s) {
                      return matText(
                          cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, responses)->getSamples().clone());
                  }}};

    // An extractor's vocabulary joins the matcher it was made with, which
    // the host holds too: that matcher keeps the header as well.
    Row shared;
    shared.name = "the A/cv::BFMatcher an extractor was made with, its vocabulary set to a view, matching";
    shared.make = [](Scene& s) { (void)extractorOverAView(s); };
    shared.uses = matcher.uses;

    // A matcher that is an element of a host-side array keeps the view where
    // the element lies, and after appends move the array's elements.
    Row inArray;
    inArray.name = "V/cv::BFMatcher/getElem of an array whose element's add was given a view, after appends that move it";
    inArray.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        const HArray& matchers = s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
        {
            Owned o;
            const HArray first = make("V/cv::BFMatcher/getElem", {&matchers, lit(i64(0))});
            expectSilent(call("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]",
                              {&first, &o.make("cv::_InputArray", kMatInput, {&view})}));
            const HArray& another = o.make("cv::BFMatcher", "A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))});
            const void* storage = storageOf(vectorIn(matchers));
            for (int i = 0; i < 64 && storageOf(vectorIn(matchers)) == storage; ++i)
                expectSilent(call("V/cv::BFMatcher/append", {&matchers, &another}));
            EXPECT_NE(storageOf(vectorIn(matchers)), storage) << "the array did not move";
        }
        s.referrerClass = "cv::BFMatcher";
        s.referrer = make("V/cv::BFMatcher/getElem", {&matchers, lit(i64(0))});
        s.borrowed = true;
    };
    inArray.uses = matcher.uses;

    std::vector<Row> rows = {matcher, read, element, proxy, bow, data, shared, inArray};
    for (Row& row : rows) {
        row.ends = viewEnds<float>(After::Refused);
        row.freed = freedOf<float>(32);
        for (std::size_t size : {sizeof(cv::BFMatcher), sizeof(cv::BOWKMeansTrainer), 2 * sizeof(cv::Mat)})
            row.freed.push_back(size);
    }
    return rows;
}

// What no longer keeps the view once a call replaced or forgot it: a
// matcher cleared after its add, a machine whose class weights were set
// anew to an owned matrix. Every use is served after the vector went, as
// OpenCV answers.
std::vector<Row> keptThenGoneRows() {
    // A matcher's clear, and the algorithm interface's, which is the matcher's own.
    std::vector<Row> rows;
    for (const std::string clear : {"MF/cv::DescriptorMatcher/clear#[void]", "MF/cv::Algorithm/clear#[void]"}) {
        Row cleared;
        cleared.name = "A/cv::BFMatcher its add was given a view, then " + clear;
        cleared.make = [clear](Scene& s) {
            const HArray& view = descriptorView(s);
            s.referrerClass = "cv::BFMatcher";
            s.referrer = make("A/cv::BFMatcher@[int],[bool]", {lit(i64(cv::NORM_L2)), lit(i64(0))});
            Owned o;
            expectSilent(call("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]",
                              {&s.referrer, &o.make("cv::_InputArray", kMatInput, {&view})}));
            expectSilent(call(clear, {&s.referrer}));
        };
        const std::string empty = "MF/cv::DescriptorMatcher/empty#[bool]";
        const std::string train = "MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef";
        const auto openCV = [](Scene& s) {
            cv::BFMatcher m(cv::NORM_L2, false);
            m.add(s.equal);
            m.clear();
            return m;
        };
        cleared.uses = {
            {"empty", empty, 0, [empty](Scene& s) { return single(s, call(empty, {&s.referrer}), numberOf); },
             [openCV](Scene& s) { return num(openCV(s).empty()); }},
            {"getTrainDescriptors", train, 0,
             [train](Scene& s) {
                 return single(s, call(train, {&s.referrer}),
                               [](const HArray& v) { return num(hostarrays::vectorOf<cv::Mat>(v).size()); });
             },
             [openCV](Scene& s) { return num(openCV(s).getTrainDescriptors().size()); }}};
        rows.push_back(cleared);
    }

    const cv::Mat weights = (cv::Mat_<double>(1, 2) << 0.25, 4);
    Row reset;
    reset.name = "MF/cv::ml::SVM/setClassWeights given a view, then an owned matrix";
    reset.make = [weights](Scene& s) {
        const HArray& view = viewOver<double>(s, {1, 2}, 1);
        const HArray& svm = s.o.make("cv::Ptr<cv::ml::SVM>", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]");
        s.referrerClass = "cv::ml::SVM";
        s.referrer = make("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&svm});
        s.borrowed = true;
        const std::string set = "MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]";
        expectSilent(call(set, {&s.referrer, &view}));
        Owned o;
        expectSilent(call(set, {&s.referrer, &o.keep("cv::Mat", hostimages::matrixOf<double>(weights))}));
    };
    const std::string get = "MF/cv::ml::SVM/getClassWeights#[cv::Mat]";
    reset.uses = {{"getClassWeights", get, 0,
                   [get](Scene& s) { return single(s, call(get, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
                   [weights](Scene&) { return matText(weights); }}};

    rows.push_back(reset);
    for (Row& row : rows) {
        row.ends = viewEnds<float>(After::AsNow);
        row.freed = freedOf<double>(32);
    }
    rows.back().ends = viewEnds<double>(After::AsNow);
    return rows;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, ObjectsThatKeepAnInputViewingTheVectorAnswerAsOpenCVWhileItLives) { run(keptInputRows(), false); }
TEST_F(MatrixHeaders, ObjectsThatKeepAnInputViewingTheVectorAreRefusedOnceItGoes) { run(keptInputRows(), true); }

TEST_F(MatrixHeaders, ObjectsThatNoLongerKeepTheViewAnswerAsOpenCVWhileTheVectorLives) { run(keptThenGoneRows(), false); }
TEST_F(MatrixHeaders, ObjectsThatNoLongerKeepTheViewAreServedOnceTheVectorGoes) { run(keptThenGoneRows(), true); }

}  // namespace QX_UNIT
}  // namespace
