// The matrix headers' table (records/headerscene.hpp), rows of u. that
// combine its ways as a host does, by the calls made on what an object
// kept: u1. a call that replaces or forgets it, once it went; u2. a
// model's setter given a view, then its train; u6. a FLANN matcher's
// train; u8. training data made over views, then split; u19. a stitcher's
// call that threw; u21. training data reached through its shared pointer.
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/stitching.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- u1. a call that replaces or forgets what an object kept, once that went ---------------

// A matcher or a trainer cleared, a setter given an owned matrix, a
// stitcher given images anew, each after the storage its object kept went:
// the call reads nothing of what went, so it and every use after it are
// served as OpenCV answers.
std::vector<Row> replacedOnceGoneRows() {
    const cv::Mat owned = descriptors(3, 5);
    const auto clearedAndAdded = [owned](const std::string& clear) {
        return [owned, clear](Scene& s) {
            expectSilent(call(clear, {&s.referrer}));
            addOwned(s, s.referrer, owned);
        };
    };
    std::vector<Row> rows;
    {
        Row row;
        row.name = "A/cv::BFMatcher its add was given a view";
        row.make = matcherAddedAView;
        row.ends = thenServed(viewEnds<float>(After::AsNow), "MF/cv::DescriptorMatcher/clear and an add of an owned matrix",
                              clearedAndAdded(kClear));
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "A/cv::FlannBasedMatcher its add was given a view, trained";
        row.make = flannTrainedOverAView;
        row.ends = thenServed(viewEnds<float>(After::AsNow), "MF/cv::FlannBasedMatcher/clear and an add of an owned matrix",
                              clearedAndAdded("MF/cv::FlannBasedMatcher/clear#[void]"));
        row.uses = {matchUse(givenEqual(flannMatcher))};
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "A/cv::BOWKMeansTrainer its add was given a view";
        row.make = trainerAddedAView;
        row.ends = thenServed(viewEnds<float>(After::AsNow), "MF/cv::BOWTrainer/clear and an add of an owned matrix",
                              [owned](Scene& s) {
                                  expectSilent(call("MF/cv::BOWTrainer/clear#[void]", {&s.referrer}));
                                  expectSilent(call(kTrainerAdd, {&s.referrer, &s.o.keep("cv::Mat", hostimages::matrixOf(owned))}));
                                  s.equal = owned;
                              });
        row.uses = trainerUses();
        rows.push_back(std::move(row));
    }
    // A model's setter given a 1x2 view of doubles, then, once it went, an owned matrix.
    struct Setter {
        std::string cls, create, set, get;
    };
    const cv::Mat weights = (cv::Mat_<double>(1, 2) << 0.25, 4);
    for (const Setter& m : {Setter{"cv::ml::SVM", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]",
                                   "MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]", "MF/cv::ml::SVM/getClassWeights#[cv::Mat]"},
                            Setter{"cv::ml::DTrees", "MF/static/cv::ml::DTrees/create#[cv::Ptr<cv::ml::DTrees>]",
                                   "MF/cv::ml::DTrees/setPriors@[cv::Mat]ConstRef#[void]", "MF/cv::ml::DTrees/getPriors#[cv::Mat]"}}) {
        Row row;
        row.name = m.set + " given a view";
        row.make = [m](Scene& s) {
            const HArray& view = viewOver<double>(s, {1, 2}, 1);
            const HArray& ptr = s.o.make("cv::Ptr<" + m.cls + ">", m.create);
            s.referrerClass = m.cls;
            s.referrer = make("MF/static/BasePtr<" + m.cls + ">/getBasePtr@[cv::Ptr<" + m.cls + ">]#[" + m.cls + "]Ptr", {&ptr});
            s.borrowed = true;
            expectSilent(call(m.set, {&s.referrer, &view}));
        };
        row.ends = thenServed(viewEnds<double>(After::AsNow), m.set + " of an owned matrix", [m, weights](Scene& s) {
            expectSilent(call(m.set, {&s.referrer, &s.o.keep("cv::Mat", hostimages::matrixOf<double>(weights))}));
            s.equal = weights;
        });
        row.uses = {{m.get, m.get, 0,
                     [m](Scene& s) { return single(s, call(m.get, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
                     [](Scene& s) { return matText(s.equal); }}};
        rows.push_back(std::move(row));
        if (m.cls != "cv::ml::SVM") continue;
        // Once the view went, the setter given a view of new storage at its
        // elements' old address.
        Row landed = rows.back();
        landed.name = m.set + " given a view; new storage at its old address";
        landed.ends = landingEnds<double>({3, 0.5}, 2, [m](Scene& s, const HArray& typed) {
            expectSilent(call(m.set, {&s.referrer, &typed}));
        });
        rows.push_back(std::move(landed));
    }
    {
        // An extractor's vocabulary set to a view (its matcher keeps it too),
        // then, once the view went, to owned words: the matcher the host
        // holds matches them alone.
        const cv::Mat words = descriptors(3, 5);
        Row row;
        row.name = "the A/cv::BFMatcher an extractor was made with, its vocabulary set to a view";
        row.make = [](Scene& s) { s.second = &extractorOverAView(s); };
        row.ends = thenServed(viewEnds<float>(After::AsNow), "setVocabulary of an owned matrix", [words](Scene& s) {
            expectSilent(call(kSetVocabulary, {s.second, &s.o.keep("cv::Mat", hostimages::matrixOf<float>(words))}));
            s.equal = words;
        });
        row.uses = {matchUse(givenEqual(bruteForceL2))};
        rows.push_back(std::move(row));
    }
    {
        // A stitcher estimated over views of V1, composed once V1 went with
        // views of V2 (the scene's flags count those composes).
        Row row;
        row.name = "a stitcher whose estimateTransform was given views of V1";
        row.make = [](Scene& s) { composedAnew(s, false, false, 1); };
        row.ends = thenServed(viewEnds<unsigned char>(After::AsNow), "composePanorama given views of V2", [](Scene& s) {
            Owned o;
            const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
            const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
            const CallResult r = call(kComposeImages, {&s.referrer, s.second, &out});
            EXPECT_TRUE(r.ok()) << reportText(r);
            s.flags = 1;
        });
        row.uses = stitcherQueries([] { return directStitcher(0, 0, false); });
        for (Use& u : row.uses) {
            const std::string name = u.name;
            u.direct = [name](Scene& s) {
                const cv::Ptr<cv::Stitcher> d = directStitcher(s.flags, 40, false);
                return name == "workScale" ? num(d->workScale()) : digestText(d->resultMask().getMat(cv::ACCESS_READ));
            };
        }
        row.freed = freedOfImages();
        rows.push_back(std::move(row));
    }
    for (Row& row : rows)
        if (row.freed.empty()) row.freed = matcherFreed();
    return rows;
}

// A stitcher estimated over views of V1, estimated anew over views of V2
// once V1 went: the estimate reads only the images it is given, and it and
// every use after it answer as OpenCV's stitcher estimated over V2. A
// composePanorama given no images once V1 went composes V1's: refused (a
// row of the ends alone: OpenCV releases the seam images it composes from,
// so while V1 lives a copy of the stitcher composes).
std::vector<Row> stitcherAnewRows(bool composingNone) {
    Row anew;
    anew.name = "a stitcher whose estimateTransform was given views of V1";
    anew.make = [](Scene& s) {
        const Images v1 = imagesOver(s, 0), v2 = imagesOver(s, 40);
        const MadeStitcher m = stitcherMade(s);
        estimated(m.stitcher, v1);
        s.target = v1.vector;
        s.second = v2.proxy;
        s.referrerClass = "cv::Stitcher";
        s.referrer = m.stitcher;
        s.borrowed = true;
    };
    anew.ends = thenServed(viewEnds<unsigned char>(After::AsNow), "estimateTransform given views of V2", [](Scene& s) {
        estimated(s.referrer, {nullptr, s.second});
        s.flags = 1;
    });
    anew.uses = stitcherQueries([] { return directStitcher(0, 0, false); });
    for (Use& u : anew.uses) {
        const std::string name = u.name;
        u.direct = [name](Scene& s) {
            cv::Ptr<cv::Stitcher> d = cv::Stitcher::create(cv::Stitcher::PANORAMA);
            cv::theRNG().state = 5;
            CV_Assert(d->estimateTransform(halvesOf(stackedViews(s.flags == 1 ? 40 : 0))) == cv::Stitcher::OK);
            return name == "workScale" ? num(d->workScale()) : digestText(d->resultMask().getMat(cv::ACCESS_READ));
        };
    }
    anew.freed = freedOfImages();
    Row none = anew;
    none.name = "a stitcher whose estimateTransform was given views of V1, composed given an empty array of images";
    none.ends = viewEnds<unsigned char>(After::Refused);
    none.uses = {{"composePanorama given an empty array of images", kComposeImages, 0,
                  [](Scene& s) {
                      Owned o;
                      const HArray& mats = o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {0}));
                      const HArray& images = o.make("cv::_InputArray", kMatsInput, {&mats});
                      const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
                      const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
                      // While V1 lives a copy composes, so that the referrer keeps its seam images.
                      HArray self = s.referrer;
                      if (s.lives) {
                          const CallResult c = call("A/cv::Stitcher@[cv::Stitcher]ConstRef", {&s.referrer});
                          if (!c.ok()) return Answer{c, reportText(c)};
                          self = o.keep("cv::Stitcher", c.outputs[0]);
                      }
                      const CallResult r = call(kComposeImages, {&self, &images, &out});
                      return Answer{r, s.lives ? composedText(r, pano) : served(r) ? "served" : reportText(r)};
                  },
                  [](Scene&) { return okAnd(directPanorama(0, 0, true)); }}};
    if (!composingNone) return {anew};
    return {anew, none};
}

// ---- u2. a model's setter given a view, then its train --------------------------------------

// A linear SVM's class weights are a 1x2 view of doubles: a C-SVC's train
// reads them and keeps them, so its uses are refused once they went; a
// nu-SVC's train releases them (only a C-SVC weighs classes), so its uses
// are served as OpenCV answers. A tree's priors, a view too, stay after its
// train.

std::vector<Row> trainedAfterASetterRows() {
    const std::vector<std::pair<KeptModel, After>> models = {
        {svmModel(cv::ml::SVM::C_SVC), After::Refused}, {svmModel(cv::ml::SVM::NU_SVC), After::AsNow}, {treeModel(), After::Refused}};
    std::vector<Row> rows;
    for (const auto& [m, after] : models) {
        Row row;
        row.name = m.name + " whose " + m.set + " was given a view, trained";
        row.make = [m = m](Scene& s) { trainedOverView(s, m); };
        row.uses = keptModelUses(m);
        row.ends = viewEnds<double>(after);
        row.freed = freedOf<double>(2);
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- u6. a FLANN matcher's train ---------------------------------------------------------

// A FLANN matcher whose add was given a view trains on what it kept, while
// the view lives; its index is then built over all it holds, so a train and
// a match read that index alone: served once the view went, as OpenCV
// answers (v. holds the matcher given more since to what went).
std::vector<Row> flannTrainRows() {
    Row row;
    row.name = "A/cv::FlannBasedMatcher its add was given a view; train, then match";
    row.make = [](Scene& s) {
        const HArray& view = descriptorView(s);
        s.referrerClass = "cv::FlannBasedMatcher";
        s.referrer = make(kFlann, {});
        addTo(s.referrer, view);
    };
    const Use match = matchUse(givenEqual(flannMatcher));
    row.uses = {{"train, then match", kFlannTrain, 0,
                 [match](Scene& s) {
                     const CallResult r = call(kFlannTrain, {&s.referrer});
                     if (!served(r)) return Answer{r, reportText(r)};
                     return Answer{r, match.library(s).text};
                 },
                 [](Scene& s) {
                     cv::Ptr<cv::DescriptorMatcher> m = flannMatcher();
                     m->add(s.equal);
                     m->train();
                     std::vector<cv::DMatch> matches;
                     m->match(descriptors(2, 3), matches);
                     return matchesText(matches);
                 }}};
    row.uses.back().readsWhatWent = false;  // trained while the view lived
    row.ends = viewEnds<float>(After::Refused);
    row.freed = matcherFreed();
    return {row};
}

// ---- u8. training data made over views, then split ------------------------------------------

// Training data over samples that are a 4x8 view, or over owned samples
// and an index of samples that is a view of host ints, then split into a
// training and a test part: the samples, and the index, are still what the
// data holds, so its uses are refused once the view went.
std::vector<Row> splitTrainDataRows() {
    const std::string create =
        "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
        "ConstRef#[cv::Ptr<cv::ml::TrainData>]";
    const std::string base = "MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::TrainData]Ptr";
    const std::string split = "MF/cv::ml::TrainData/setTrainTestSplit@[int],[bool]#[void]";
    const std::string nTrain = "MF/cv::ml::TrainData/getNTrainSamples#[int]",
                      trainSamples = "MF/cv::ml::TrainData/getTrainSamples@[int],[bool],[bool]#[cv::Mat]";
    const cv::Mat responses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
    const cv::Mat samples = (cv::Mat_<float>(4, 2) << 1, 2, 3, 4, 5, 6, 7, 8);
    const std::vector<int> index = {0, 2, 3};
    // The data's base pointer as the referrer; `inputs` are create's matrices (null: no array).
    const auto dataOver = [=](Scene& s, const std::vector<const HArray*>& matrices, int count) {
        Owned o;
        const HArray layout = i64(cv::ml::ROW_SAMPLE);
        std::vector<const HArray*> inputs;
        for (std::size_t i = 0; i < matrices.size(); ++i) {
            if (i == 1) inputs.push_back(&layout);
            inputs.push_back(matrices[i] ? &o.make("cv::_InputArray", kMatInput, {matrices[i]}) : &o.make("cv::_InputArray", "A/cv::_InputArray"));
        }
        const HArray& ptr = s.o.make("cv::Ptr<cv::ml::TrainData>", create, inputs);
        s.referrerClass = "cv::ml::TrainData";
        s.referrer = make(base, {&ptr});
        s.borrowed = true;
        expectSilent(call(split, {&s.referrer, lit(i64(count)), lit(i64(0))}));
    };
    const auto uses = [=](std::function<cv::Ptr<cv::ml::TrainData>(const Scene&)> direct) {
        return std::vector<Use>{
            {"getNTrainSamples", nTrain, 0, [nTrain](Scene& s) { return single(s, call(nTrain, {&s.referrer}), numberOf); },
             [direct](Scene& s) { return num(direct(s)->getNTrainSamples()); }, false},  // a count of the split's own
            {"getTrainSamples", trainSamples, 0,
             [trainSamples](Scene& s) {
                 return single(s, call(trainSamples, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
             },
             [direct](Scene& s) { return matText(direct(s)->getTrainSamples()); }}};
    };
    Row viewed;
    viewed.name = "MF/static/cv::ml::TrainData/create over samples that are a view, then setTrainTestSplit of 2";
    viewed.make = [=](Scene& s) {
        const HArray& view = descriptorView(s);
        Owned o;
        dataOver(s, {&view, &o.keep("cv::Mat", hostimages::matrixOf<float>(responses))}, 2);
    };
    viewed.uses = uses([=](const Scene& s) {
        cv::Ptr<cv::ml::TrainData> d = cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, responses);
        d->setTrainTestSplit(2, false);
        return d;
    });
    viewed.ends = viewEnds<float>(After::Refused);
    viewed.freed = freedOf<float>(32);

    Row indexed;
    indexed.name = "MF/static/cv::ml::TrainData/create whose sampleIdx is a view of host ints, then setTrainTestSplit of 1";
    indexed.make = [=](Scene& s) {
        const HArray& idx = viewOver<int>(s, index, 1);
        Owned o;
        dataOver(s, {&o.keep("cv::Mat", hostimages::matrixOf<float>(samples)), &o.keep("cv::Mat", hostimages::matrixOf<float>(responses)),
                     nullptr, &idx},
                 1);
    };
    indexed.uses = uses([=](const Scene& s) {
        cv::Ptr<cv::ml::TrainData> d =
            cv::ml::TrainData::create(samples, cv::ml::ROW_SAMPLE, responses, cv::noArray(), s.equal.clone());
        d->setTrainTestSplit(1, false);
        return d;
    });
    indexed.ends = viewEnds<int>(After::Refused);
    indexed.freed = freedOf<int>(index.size());
    return {viewed, indexed};
}

// ---- u19. a stitcher's call that threw ---------------------------------------------------

// A stitcher estimated over views of V1 is given views of V2 by a call that
// throws: an estimate of two-channel images (OpenCV takes the images, then
// its feature finder's conversion to grey asserts), whose state then shares
// V2 alone; or a compose of one image (OpenCV asserts the count first),
// whose state still shares V1 alone. Its uses are refused once what it
// shares went, and served once the other went.
std::vector<Row> stitcherCallThatThrewRows() {
    // The halves of the vector's bytes as images of two channels (ORB's
    // conversion to grey asserts three or four).
    const auto twoChannelHalvesOf = [](Scene& s, const HArray& vector) -> const HArray& {
        const HArray& typed = s.o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {&vector, lit(i64(0))}));
        const HArray& whole = s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(2)), lit(i64(200))}));
        const HArray& halves = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
        for (int i : {0, 1}) {
            const HArray half = make("MF/cv::Mat/rowRange@[int],[int]#[cv::Mat]", {&whole, lit(i64(i * 100)), lit(i64((i + 1) * 100))});
            expectSilent(call("V/cv::Mat/setElem", {&halves, lit(i64(i)), &half}));
            libtest::release("cv::Mat", half);
        }
        return s.o.make("cv::_InputArray", kMatsInput, {&halves});
    };
    const auto oneImageOf = [](Scene& s, const HArray& vector) -> const HArray& {
        const HArray& typed = s.o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {&vector, lit(i64(0))}));
        const HArray& whole = s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(3)), lit(i64(200))}));
        const HArray& one = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
        const HArray half = make("MF/cv::Mat/rowRange@[int],[int]#[cv::Mat]", {&whole, lit(i64(0)), lit(i64(100))});
        expectSilent(call("V/cv::Mat/setElem", {&one, lit(i64(0)), &half}));
        libtest::release("cv::Mat", half);
        return s.o.make("cv::_InputArray", kMatsInput, {&one});
    };
    const auto throwing = [](const CallResult& r) {
        EXPECT_EQ(r.errorCalls, 1) << "the call was served";
        EXPECT_EQ(r.outputCalls, 0);
    };
    struct Way {
        std::string name;
        std::function<void(Scene&, const HArray& stitcher, const Images& v2)> call;
        std::function<void(cv::Stitcher&)> direct;
        int shares;  // the vector its state shares after it
    };
    const std::vector<Way> ways = {
        {"MF/cv::Stitcher/estimateTransform given two-channel views of V2, which threw",
         [=](Scene& s, const HArray& stitcher, const Images& v2) {
             throwing(call(kEstimate, {&stitcher, &twoChannelHalvesOf(s, *v2.vector)}));
         },
         [](cv::Stitcher& d) {
             const cv::Mat two = stackedViews(40).reshape(2, 200);
             try {
                 (void)d.estimateTransform(std::vector<cv::Mat>{two.rowRange(0, 100), two.rowRange(100, 200)});
             } catch (const cv::Exception&) {
             }
         },
         2},
        {"MF/cv::Stitcher/composePanorama given one view of V2, which threw",
         [=](Scene& s, const HArray& stitcher, const Images& v2) {
             (void)v2;
             Owned o;
             const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
             const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
             throwing(call(kComposeImages, {&stitcher, &oneImageOf(s, *v2.vector), &out}));
         },
         [](cv::Stitcher& d) {
             cv::Mat pano;
             try {
                 (void)d.composePanorama(std::vector<cv::Mat>{halvesOf(stackedViews(40))[0]}, pano);
             } catch (const cv::Exception&) {
             }
         },
         1},
    };
    std::vector<Row> rows;
    for (const Way& w : ways)
        for (int target : {1, 2}) {
            Row row;
            row.name = "a stitcher estimated over views of V1, then " + w.name + "; V" + num(target) + " ends";
            row.make = [w, target](Scene& s) {
                const Images v1 = imagesOver(s, 0), v2 = imagesOver(s, 40);
                const MadeStitcher m = stitcherMade(s);
                estimated(m.stitcher, v1);
                if (::testing::Test::HasFatalFailure()) return;
                w.call(s, m.stitcher, v2);
                s.target = target == 1 ? v1.vector : v2.vector;
                s.referrerClass = "cv::Stitcher";
                s.referrer = m.stitcher;
                s.borrowed = true;
            };
            row.uses = stitcherQueries([w] {
                cv::Ptr<cv::Stitcher> d = directStitcher(0, 0, false);
                w.direct(*d);
                return d;
            });
            row.ends = viewEnds<unsigned char>(target == w.shares ? After::Refused : After::AsNow);
            row.freed = freedOfImages();
            rows.push_back(std::move(row));
        }
    return rows;
}

// ---- u21. training data reached through its shared pointer -----------------------------------

// Training data over samples that are a 4x8 view, given by its pointer to
// an SVM's train: the train reads the samples, and is refused once they went.
std::vector<Row> trainDataByPointerRows() {
    const std::string train = "MF/cv::ml::StatModel/train@[cv::Ptr<cv::ml::TrainData>]ConstRef,[int]#[bool]";
    const cv::Mat labels = (cv::Mat_<int>(4, 1) << 0, 1, 0, 1);
    Row row;
    row.name = "the cv::Ptr<cv::ml::TrainData> MF/static/cv::ml::TrainData/create made over samples that are a view";
    row.make = [labels](Scene& s) {
        const HArray& view = descriptorView(s);
        Owned o;
        s.referrerClass = "cv::Ptr<cv::ml::TrainData>";
        s.referrer = make("MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
                          "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
                          "ConstRef#[cv::Ptr<cv::ml::TrainData>]",
                          {&o.make("cv::_InputArray", kMatInput, {&view}), lit(i64(cv::ml::ROW_SAMPLE)),
                           &o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf(labels))})});
    };
    row.uses = {{"an SVM's train on it", train, 1,
                 [train](Scene& s) {
                     Owned o;
                     const HArray& svm = o.make("cv::Ptr<cv::ml::SVM>", "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]");
                     const HArray model =
                         make("MF/static/BasePtr<cv::ml::SVM>/getBasePtr@[cv::Ptr<cv::ml::SVM>]#[cv::ml::SVM]Ptr", {&svm});
                     expectSilent(call("MF/cv::ml::SVM/setKernel@[int]#[void]", {&model, lit(i64(cv::ml::SVM::LINEAR))}));
                     const CallResult r = call(train, {&model, &s.referrer});
                     if (!r.ok()) return Answer{r, reportText(r)};
                     const cv::Mat q = descriptors(1, 1);
                     const std::string trained = numberOf(r.outputs[0]);
                     return Answer{r, trained + " " + numberOf(make(kModelPredict, {&model, &o.make("cv::_InputArray", kMatInput,
                                                                                                   {&o.keep("cv::Mat", hostimages::matrixOf(q))})}))};
                 },
                 [labels](Scene& s) {
                     cv::Ptr<cv::ml::SVM> m = cv::ml::SVM::create();
                     m->setKernel(cv::ml::SVM::LINEAR);
                     const std::string trained = num(m->train(cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, labels)));
                     return trained + " " + num(m->predict(descriptors(1, 1)));
                 }}};
    row.ends = viewEnds<float>(After::Refused);
    row.freed = freedOf<float>(32);
    return {row};
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, CallsThatReplaceWhatAnObjectKeptAnswerAsOpenCVWhileTheVectorLives) { run(replacedOnceGoneRows(), false); }
TEST_F(MatrixHeaders, CallsThatReplaceWhatAnObjectKeptAreServedOnceTheVectorWent) { run(replacedOnceGoneRows(), true); }
TEST_F(MatrixHeaders, StitchersGivenImagesAnewAnswerAsOpenCVWhileTheVectorLives) { run(stitcherAnewRows(false), false); }
TEST_F(MatrixHeaders, StitchersGivenImagesAnewAreServedAndComposingNoneIsRefusedOnceTheVectorWent) {
    run(stitcherAnewRows(true), true);
}

TEST_F(MatrixHeaders, ModelsTrainedAfterASetterGivenAViewAnswerAsOpenCVWhileTheVectorLives) {
    run(trainedAfterASetterRows(), false);
}
TEST_F(MatrixHeaders, ModelsTrainedAfterASetterGivenAViewFollowWhatTheirStateSharesOnceTheVectorGoes) {
    run(trainedAfterASetterRows(), true);
}

TEST_F(MatrixHeaders, AFlannMatchersTrainAnswersAsOpenCVWhileTheVectorLives) { run(flannTrainRows(), false); }
TEST_F(MatrixHeaders, AFlannMatchersTrainAndMatchOverItsOwnIndexAreServedOnceTheVectorGoes) { run(flannTrainRows(), true); }

TEST_F(MatrixHeaders, TrainingDataSplitAfterItWasMadeOverViewsAnswersAsOpenCVWhileTheVectorLives) {
    run(splitTrainDataRows(), false);
}
TEST_F(MatrixHeaders, TrainingDataSplitAfterItWasMadeOverViewsIsRefusedOnceTheVectorGoes) { run(splitTrainDataRows(), true); }

TEST_F(MatrixHeaders, StitchersWhoseCallThrewAnswerAsOpenCVWhileTheVectorsLive) { run(stitcherCallThatThrewRows(), false); }
TEST_F(MatrixHeaders, StitchersWhoseCallThrewFollowWhatTheirStateShares) { run(stitcherCallThatThrewRows(), true); }

TEST_F(MatrixHeaders, TrainingDataGivenByItsPointerAnswersAsOpenCVWhileTheVectorLives) { run(trainDataByPointerRows(), false); }
TEST_F(MatrixHeaders, TrainingDataGivenByItsPointerIsRefusedOnceTheVectorGoes) { run(trainDataByPointerRows(), true); }

}  // namespace QX_UNIT
}  // namespace
