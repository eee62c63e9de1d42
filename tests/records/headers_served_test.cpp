// The matrix headers' table (records/headerscene.hpp), its rows whose
// uses are served once the storage went: g. T with data of its own; o.
// a header over gone storage released, created anew or set to an owned
// matrix; t. views of new storage at a gone view's address, and what an
// object's state no longer shares (replaced, never kept by a call that
// threw, copied or transposed).
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <string>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- g. T with data of its own -----------------------------------------------------------

std::vector<Row> ownDataRows() {
    struct Own {
        std::string name;
        std::function<void(Scene&)> change;  // what T is made to do, and its equal matrix with it
        std::vector<Use> uses;
    };
    const std::vector<Own> owns = {
        {"MF/cv::Mat/create of 10x10 on T, then setTo",
         [](Scene& s) {
             expectSilent(call("MF/cv::Mat/create@[int],[int],[int]#[void]",
                               {&s.referrer, lit(i64(10)), lit(i64(10)), lit(i64(CV_64F))}));
             Owned o;
             const HArray& v = o.make("cv::_InputArray", kNumberInput, {lit(f64(1.5))});
             (void)make(kSetTo, {&s.referrer, &v});
             s.equal = cv::Mat(10, 10, CV_64F, cv::Scalar(1.5));
         },
         matrixUses(3)},
        // Empty: no row to take.
        {"MF/cv::Mat/release of T",
         [](Scene& s) {
             expectSilent(call("MF/cv::Mat/release#[void]", {&s.referrer}));
             s.equal.release();
         },
         {cloned(), sumThrough(kMatInput), copySummed(), setToValue(4)}},
    };
    std::vector<Row> rows;
    for (const Own& own : owns) {
        Row row;
        row.name = own.name;
        row.make = [own](Scene& s) {
            vectorOfValues(s);
            s.referrerClass = "cv::Mat_<double>";
            s.referrer = typedOver(s);
            own.change(s);
        };
        row.ends = vectorEnds(After::AsNow);
        row.uses = own.uses;
        row.freed = kFreed;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- o. what a header over gone storage is still served --------------------------------------

// After the vector went, T's release and its create of another size give it
// data of its own, and a filter's statePost set to an owned matrix replaces
// the view it held: each is served, and the uses after it answer as OpenCV.
std::vector<Row> servedAfterTheEndRows() {
    struct Then {
        std::string name;
        std::function<void(Scene&)> act;
    };
    // Each end of the vector, then `then`.
    const auto endsThen = [](const Then& then) {
        std::vector<End> ends;
        for (const End& e : vectorEnds(After::AsNow))
            ends.push_back({e.name + ", then " + then.name,
                            [e, then](Scene& s) {
                                e.act(s);
                                if (!::testing::Test::HasFatalFailure()) then.act(s);
                            },
                            After::AsNow});
        return ends;
    };
    const auto typedReferrer = [](Scene& s) {
        vectorOfValues(s);
        s.referrerClass = "cv::Mat_<double>";
        s.referrer = typedOver(s);
    };

    Row released;
    released.name = "T over the vector";
    released.make = typedReferrer;
    released.ends = endsThen({"MF/cv::Mat/release of T", [](Scene& s) {
                                  expectSilent(call("MF/cv::Mat/release#[void]", {&s.referrer}));
                                  s.equal.release();
                              }});
    released.uses = {cloned(), sumThrough(kMatInput), copySummed(), setToValue(4)};

    Row created;
    created.name = "T over the vector";
    created.make = typedReferrer;
    created.ends = endsThen({"MF/cv::Mat/create of 3x3 on T, then setTo", [](Scene& s) {
                                 expectSilent(call("MF/cv::Mat/create@[int],[int],[int]#[void]",
                                                   {&s.referrer, lit(i64(3)), lit(i64(3)), lit(i64(CV_64F))}));
                                 Owned o;
                                 const HArray& v = o.make("cv::_InputArray", kNumberInput, {lit(f64(1.5))});
                                 const CallResult r = call(kSetTo, {&s.referrer, &v});
                                 EXPECT_TRUE(r.ok()) << reportText(r);
                                 s.equal = cv::Mat(3, 3, CV_64F, cv::Scalar(1.5));
                             }});
    created.uses = matrixUses(1);

    Row filter;
    filter.name = "A/cv::KalmanFilter whose statePost DM/?set/cv::KalmanFilter/statePost set to T";
    filter.make = [](Scene& s) {
        const HArray& t = typedOverVector(s);
        kalmanReferrer(s);
        expectSilent(call(kSetStatePost, {&s.referrer, &t}));
    };
    filter.ends = endsThen({"DM/?set/cv::KalmanFilter/statePost to an owned matrix", [](Scene& s) {
                                const cv::Mat state = (cv::Mat_<double>(6, 1) << 7, -1, 0.5, 2, 0, 3);
                                const HArray& owned = s.o.keep("cv::Mat", hostimages::matrixOf<double>(state));
                                expectSilent(call(kSetStatePost, {&s.referrer, &owned}));
                                s.equal = state;
                            }});
    filter.uses = kalmanUses();

    std::vector<Row> rows = {released, created, filter};
    for (Row& row : rows) row.freed = kFreed;
    return rows;
}

// ---- t. sound uses once the storage went ----------------------------------------------------

// A filter's statePost, and element 0 of a host-side array of matrices,
// given a view of a vector that went and then the view of new storage at
// its elements' old address: every use reads the new storage, and is
// served as OpenCV answers.
std::vector<Row> newStorageRows() {
    Row filter;
    filter.name = "A/cv::KalmanFilter whose statePost was set to T over a vector of 6 doubles";
    filter.make = [](Scene& s) {
        const HArray& t = typedOverVector(s);
        kalmanReferrer(s);
        expectSilent(call(kSetStatePost, {&s.referrer, &t}));
    };
    filter.ends = landingEnds<double>({-3, 8, 0.5, 1, 2, -7}, 6, [](Scene& s, const HArray& typed) {
        expectSilent(call(kSetStatePost, {&s.referrer, &typed}));
    });
    filter.uses = kalmanUses();
    filter.freed = kFreed;

    const auto bytes = [](int seed) {
        std::vector<unsigned char> b(100);
        for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<unsigned char>((k * 13 + seed * 71) % 256);
        return b;
    };
    const std::string reshape = "MF/cv::Mat/reshape@[int],[int]#[cv::Mat]";
    Row element;
    element.name = kMatsInput + " over an array whose element 0 V/cv::Mat/setElem set to a 10x10 view of host bytes";
    element.make = [bytes](Scene& s) {
        const HArray& view = viewOver<unsigned char>(s, bytes(1), 10);
        s.second = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        expectSilent(call("V/cv::Mat/setElem", {s.second, lit(i64(0)), &view}));
        s.object = vectorIn(*s.second);
        s.flags = flagsOver<cv::_InputArray, const std::vector<cv::Mat>>(s.object);
        s.referrerClass = "cv::_InputArray";
        s.referrer = make(kMatsInput, {s.second});
    };
    element.ends = landingEnds<unsigned char>(bytes(2), 10, [reshape](Scene& s, const HArray& typed) {
        const HArray& view = s.o.keep("cv::Mat", make(reshape, {&typed, lit(i64(1)), lit(i64(10))}));
        expectSilent(call("V/cv::Mat/setElem", {s.second, lit(i64(0)), &view}));
    });
    element.uses = {getMatCloned(0), denoiseOf()};
    element.freed = freedOf<unsigned char>(100);

    return {filter, element};
}

// What an object's state no longer shares, or never shared, once a call
// replaced it, threw, or copied it: every use is served after the vector
// went, as OpenCV answers.
std::vector<Row> notSharedRows() {
    // An extractor's vocabulary set to a view, then to an owned matrix:
    // OpenCV's setVocabulary clears the matcher first, so the matcher the
    // extractor was made with, which the host holds, matches the owned words
    // alone.
    const cv::Mat words = descriptors(3, 5);
    Row vocabulary;
    vocabulary.name = "the A/cv::BFMatcher an extractor was made with, its vocabulary set to a view, then to an owned matrix";
    vocabulary.make = [words](Scene& s) {
        const HArray& extractor = extractorOverAView(s);
        expectSilent(call(kSetVocabulary, {&extractor, &s.o.keep("cv::Mat", hostimages::matrixOf<float>(words))}));
    };
    vocabulary.uses = {matchUse([words](const Scene&) {
        cv::Ptr<cv::DescriptorMatcher> m = bruteForceL2();
        m->add(words);
        return m;
    })};
    vocabulary.ends = viewEnds<float>(After::AsNow);
    vocabulary.freed = freedOf<float>(32);

    // A trainer given a 4x8 view by add, whose add of a 4x16 view of another
    // vector then throws (OpenCV asserts the widths agree): the scene's
    // target is that other vector; the first lives on.
    Row threw;
    threw.name = "A/cv::BOWKMeansTrainer given a 4x8 view by add, whose add of a 4x16 view of another vector threw";
    threw.make = [](Scene& s) {
        const HArray& first = descriptorView(s);
        const cv::Mat equal = s.equal;
        std::vector<float> wide(64);
        for (std::size_t k = 0; k < wide.size(); ++k) wide[k] = static_cast<float>(k) * 0.5f;
        const HArray& second = viewOver<float>(s, wide, 4);
        s.equal = equal;
        trainerReferrer(s);
        expectSilent(call(kTrainerAdd, {&s.referrer, &first}));
        const CallResult r = call(kTrainerAdd, {&s.referrer, &second});
        EXPECT_EQ(r.errorCalls, 1) << "the add of a wider view was served";
        EXPECT_EQ(r.outputCalls, 0);
    };
    threw.uses = trainerUses();
    threw.ends = viewEnds<float>(After::AsNow);
    threw.freed = freedOf<float>(64);

    // A training set of seven inputs whose sample index is a mask over host
    // bytes, which OpenCV converts to indices of its own; and one whose
    // responses, two per sample in columns (COL_SAMPLE), OpenCV transposes
    // into storage of its own.
    const std::string create =
        "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
        "ConstRef#[cv::Ptr<cv::ml::TrainData>]";
    const std::string base = "MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::TrainData]Ptr";
    const std::vector<unsigned char> mask = {1, 0, 1, 1};
    const cv::Mat rowSamples = (cv::Mat_<float>(4, 2) << 1, 2, 3, 4, 5, 6, 7, 8);
    const cv::Mat rowResponses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
    const cv::Mat colSamples = (cv::Mat_<float>(2, 4) << 1, 2, 3, 4, 5, 6, 7, 8);
    const std::vector<float> colResponses = {0.5f, 1, 1.5f, 2, -1, -2, -3, -4};
    // The set's base pointer as a borrowed referrer; `inputs` are create's
    // seven, as matrices (an empty one: no array).
    const auto dataOver = [create, base](Scene& s, const std::vector<const HArray*>& matrices, int layout) {
        Owned o;
        const HArray layoutArg = i64(layout);
        std::vector<const HArray*> inputs;
        for (std::size_t i = 0; i < matrices.size(); ++i) {
            if (i == 1) inputs.push_back(&layoutArg);
            inputs.push_back(matrices[i] ? &o.make("cv::_InputArray", kMatInput, {matrices[i]}) : &o.make("cv::_InputArray", "A/cv::_InputArray"));
        }
        const HArray& ptr = s.o.make("cv::Ptr<cv::ml::TrainData>", create, inputs);
        s.referrerClass = "cv::ml::TrainData";
        s.referrer = make(base, {&ptr});
        s.borrowed = true;
    };
    const auto counts = [](std::function<cv::Ptr<cv::ml::TrainData>(const Scene&)> direct) {
        const std::string n = "MF/cv::ml::TrainData/getNSamples#[int]", train = "MF/cv::ml::TrainData/getNTrainSamples#[int]",
                          idx = "MF/cv::ml::TrainData/getTrainSampleIdx#[cv::Mat]",
                          responses = "MF/cv::ml::TrainData/getResponses#[cv::Mat]";
        return std::vector<Use>{
            {"getNSamples", n, 0, [n](Scene& s) { return single(s, call(n, {&s.referrer}), numberOf); },
             [direct](Scene& s) { return num(direct(s)->getNSamples()); }},
            {"getNTrainSamples", train, 0, [train](Scene& s) { return single(s, call(train, {&s.referrer}), numberOf); },
             [direct](Scene& s) { return num(direct(s)->getNTrainSamples()); }},
            {"getTrainSampleIdx", idx, 0,
             [idx](Scene& s) { return single(s, call(idx, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
             [direct](Scene& s) { return matText(direct(s)->getTrainSampleIdx()); }},
            {"getResponses", responses, 0,
             [responses](Scene& s) {
                 return single(s, call(responses, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
             },
             [direct](Scene& s) { return matText(direct(s)->getResponses()); }}};
    };
    Row masked;
    masked.name = "MF/static/cv::ml::TrainData/create whose sampleIdx is a mask over host bytes";
    masked.make = [=](Scene& s) {
        const HArray& m = viewOver<unsigned char>(s, mask, 4);
        Owned o;
        const HArray& samples = o.keep("cv::Mat", hostimages::matrixOf<float>(rowSamples));
        const HArray& responses = o.keep("cv::Mat", hostimages::matrixOf<float>(rowResponses));
        dataOver(s, {&samples, &responses, nullptr, &m, nullptr, nullptr}, cv::ml::ROW_SAMPLE);
    };
    masked.uses = counts([=](const Scene& s) {
        return cv::ml::TrainData::create(rowSamples, cv::ml::ROW_SAMPLE, rowResponses, cv::noArray(), s.equal.clone());
    });
    masked.ends = viewEnds<unsigned char>(After::AsNow);
    masked.freed = freedOf<unsigned char>(mask.size());

    Row transposed;
    transposed.name = "MF/static/cv::ml::TrainData/create, COL_SAMPLE, whose two rows of responses are a view";
    transposed.make = [=](Scene& s) {
        const HArray& r = viewOver<float>(s, colResponses, 2);
        Owned o;
        const HArray& samples = o.keep("cv::Mat", hostimages::matrixOf<float>(colSamples));
        dataOver(s, {&samples, &r, nullptr, nullptr, nullptr, nullptr}, cv::ml::COL_SAMPLE);
    };
    transposed.uses = counts([=](const Scene& s) { return cv::ml::TrainData::create(colSamples, cv::ml::COL_SAMPLE, s.equal.clone()); });
    transposed.ends = viewEnds<float>(After::AsNow);
    transposed.freed = freedOf<float>(colResponses.size());

    // A stitcher's transform estimated over images viewing V1, then composed
    // with images viewing V2 (the same, lighter): once V1 went, its compose
    // of the output alone reads V2's.
    Row stitcher;
    stitcher.name = "a stitcher whose estimateTransform was given views of V1, its composePanorama views of V2; V1 ends";
    stitcher.make = [](Scene& s) { composedAnew(s, true, false, 1); };
    stitcher.uses = {composeImagesUse([] { return directPanorama(2, 40, false); }), stitcherQueries([] {
                         return directStitcher(2, 40, false);
                     })[0]};
    stitcher.ends = viewEnds<unsigned char>(After::AsNow);
    stitcher.freed = freedOfImages();

    return {vocabulary, threw, masked, transposed, stitcher};
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, MatricesWithDataOfTheirOwnAnswerAsOpenCVWhileTheVectorLives) { run(ownDataRows(), false); }
TEST_F(MatrixHeaders, MatricesWithDataOfTheirOwnAreServedOnceTheVectorGoes) { run(ownDataRows(), true); }

TEST_F(MatrixHeaders, HeadersGivenDataOfTheirOwnAfterTheEndAnswerAsOpenCVWhileTheVectorLives) {
    run(servedAfterTheEndRows(), false);
}
TEST_F(MatrixHeaders, ReleaseCreateAndMemberSetOfAHeaderOverGoneStorageAreServed) {
    run(servedAfterTheEndRows(), true);
}

TEST_F(MatrixHeaders, ViewsOfNewStorageAtAGoneViewsAddressAnswerAsOpenCVWhileTheFirstVectorLives) {
    run(newStorageRows(), false);
}
TEST_F(MatrixHeaders, ViewsOfNewStorageAtAGoneViewsAddressAreServedOnceTheFirstVectorGoes) { run(newStorageRows(), true); }

TEST_F(MatrixHeaders, WhatAnObjectsStateNoLongerSharesAnswersAsOpenCVWhileTheVectorLives) { run(notSharedRows(), false); }
TEST_F(MatrixHeaders, WhatAnObjectsStateNoLongerSharesIsServedOnceTheVectorGoes) { run(notSharedRows(), true); }

}  // namespace QX_UNIT
}  // namespace
