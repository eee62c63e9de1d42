// The matrix headers' table (records/headerscene.hpp), its rows over the
// calls of objects that keep an input viewing host storage that read none of
// what they kept (v.): a count, a parameter, what the object computed or
// cloned itself, a pointer's own calls. Once the storage went, each is served
// as OpenCV answers while a call that reads what was kept (each row's
// control) is refused; and the calls that read it only in some states or
// given some values (a FLANN matcher's match and train, a matcher's clone, an
// extractor's compute, a training set's test part and split), refused in
// those alone.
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
#include "common/ml.hpp"
#include "common/vectors.hpp"
#include "records/headerkeepers.hpp"

namespace {
namespace QX_UNIT {

using namespace records_table;
using namespace records_headers;

// ---- v. calls that read nothing an object kept --------------------------------------------

// A use of the referrer by `key`, whose one result `read` writes, held to
// `direct`; it reads nothing of what went.
Use unread(const std::string& name, const std::string& key, std::function<std::string(const HArray&)> read,
           std::function<std::string(Scene&)> direct) {
    return {name, key, 0, [key, read](Scene& s) { return single(s, call(key, {&s.referrer}), read); }, std::move(direct), false};
}
Use unreadNumber(const std::string& key, std::function<std::string(Scene&)> direct) {
    return unread(key, key, numberOf, std::move(direct));
}
// The same use as one that reads what went (a row's control, or a call in a
// state where it reads).
Use readsIt(Use u) {
    u.readsWhatWent = true;
    return u;
}
Use readsNothingGone(Use u) {
    u.readsWhatWent = false;
    return u;
}
std::string textOf(const HArray& s) { return s.string(); }

const std::string kEmpty = "MF/cv::DescriptorMatcher/empty#[bool]";
const std::string kMatchGiven = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[" +
                                vectors::kVecDMatch + "]Ref,[cv::_InputArray]ConstRef#[void]";
const std::string kClone = "MF/cv::DescriptorMatcher/clone@[bool]#[cv::Ptr<cv::DescriptorMatcher>]";
const std::string kPtrEmpty = "MF/cv::Ptr<cv::DescriptorMatcher>/empty#[bool]";

// match(query, train descriptors of its own): OpenCV matches them with an
// empty clone of the matcher.
Use matchGiven(DirectMatcher direct) {
    const cv::Mat query = descriptors(2, 3), train = descriptors(3, 7);
    return {"match given train descriptors of its own", kMatchGiven, 0,
            [query, train](Scene& s) {
                Owned o;
                const HArray& q = o.keep("cv::Mat", hostimages::matrixOf(query));
                const HArray& t = o.keep("cv::Mat", hostimages::matrixOf(train));
                const HArray& matches = o.keepArray("cv::DMatch", hostarrays::newArray("cv::DMatch"));
                return effect(s,
                              call(kMatchGiven, {&s.referrer, &o.make("cv::_InputArray", kMatInput, {&q}),
                                                 &o.make("cv::_InputArray", kMatInput, {&t}), &matches}),
                              [&] { return matchesText(hostarrays::vectorOf<cv::DMatch>(matches)); });
            },
            [direct, query, train](Scene& s) {
                std::vector<cv::DMatch> matches;
                direct(s)->match(query, train, matches);
                return matchesText(matches);
            },
            false};
}
// clone(emptyTrainData): whether the clone holds a matcher, and its emptiness.
Use cloneOf(bool emptyTrainData, DirectMatcher direct) {
    return {emptyTrainData ? "clone(true), its emptiness" : "clone(false), its emptiness", kClone, 0,
            [emptyTrainData](Scene& s) {
                const CallResult r = call(kClone, {&s.referrer, lit(i64(emptyTrainData ? 1 : 0))});
                if (!r.ok()) return Answer{r, reportText(r)};
                Owned o;
                const HArray& ptr = o.keep("cv::Ptr<cv::DescriptorMatcher>", r.outputs[0]);
                const HArray pointee = make(kMatcherBase, {&ptr});
                return Answer{r, numberOf(make(kPtrEmpty, {&ptr})) + " " + numberOf(make(kEmpty, {&pointee}))};
            },
            [emptyTrainData, direct](Scene& s) {
                const cv::Ptr<cv::DescriptorMatcher> c = direct(s)->clone(emptyTrainData);
                return num(c.empty()) + " " + num(c->empty());
            },
            !emptyTrainData};
}
// Training data made over samples that are descriptorView(s) and owned
// `responses`, as the referrer (borrowed from its pointer, which the scene
// keeps).
void dataOverView(Scene& s, const cv::Mat& responses) {
    const HArray& view = descriptorView(s);
    Owned o;
    const HArray& r = o.keep("cv::Mat", hostimages::matrixOf<float>(responses));
    const HArray& ptr = s.o.make("cv::Ptr<cv::ml::TrainData>", mlt::kCreateData,
                                 {&o.make("cv::_InputArray", kMatInput, {&view}), lit(i64(cv::ml::ROW_SAMPLE)),
                                  &o.make("cv::_InputArray", kMatInput, {&r})});
    s.referrerClass = "cv::ml::TrainData";
    s.referrer = make(mlt::basePtrKey("cv::ml::TrainData"), {&ptr});
    s.borrowed = true;
}

// match of an empty query: nothing is matched, nothing read.
Use matchOfNothing() {
    Use u = matchUse(givenEqual(bruteForceL2), cv::Mat(0, 8, CV_32F));
    u.name = "match of an empty query";
    u.readsWhatWent = false;
    return u;
}

// A brute-force matcher, a trainer, training data, a machine, a tree and a
// stitcher, each kept a view; every use but the control reads none of it.
std::vector<Row> unreadUseRows() {
    std::vector<Row> rows;
    {
        Row row;
        row.name = "A/cv::BFMatcher its add was given a view";
        row.make = matcherAddedAView;
        const auto direct = givenEqual(bruteForceL2);
        row.uses = {unreadNumber(kEmpty, [direct](Scene& s) { return num(direct(s)->empty()); }),
                    unreadNumber("MF/cv::BFMatcher/isMaskSupported#[bool]",
                                 [direct](Scene& s) { return num(direct(s)->isMaskSupported()); }),
                    unreadNumber("MF/cv::Algorithm/empty#[bool]",
                                 [direct](Scene& s) { return num(static_cast<cv::Algorithm&>(*direct(s)).empty()); }),
                    unread("MF/cv::Algorithm/getDefaultName#[std::string]", "MF/cv::Algorithm/getDefaultName#[std::string]",
                           textOf, [direct](Scene& s) { return std::string(direct(s)->getDefaultName()); }),
                    matchGiven(direct),
                    cloneOf(true, direct),
                    matchOfNothing(),
                    matchUse(direct)};
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "A/cv::BOWKMeansTrainer its add was given a view";
        row.make = trainerAddedAView;
        // cluster(descriptors of its own) clusters them alone, with OpenCV's generator seeded alike.
        const std::string clusterOf = "MF/cv::BOWTrainer/cluster@[cv::Mat]ConstRef#[cv::Mat]";
        const cv::Mat own = descriptors(6, 9);
        Use given{"cluster of descriptors of its own", clusterOf, 0,
                  [clusterOf, own](Scene& s) {
                      Owned o;
                      const HArray& d = o.keep("cv::Mat", hostimages::matrixOf(own));
                      cv::theRNG().state = 7;
                      return single(s, call(clusterOf, {&s.referrer, &d}), readAndRelease<cv::Mat>("cv::Mat", matOf));
                  },
                  [own](Scene&) {
                      cv::BOWKMeansTrainer t(2, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0), 1, cv::KMEANS_PP_CENTERS);
                      cv::theRNG().state = 7;
                      return matText(t.cluster(own));
                  },
                  false};
        row.uses = trainerUses();  // descriptorsCount, which reads nothing kept, and cluster, which reads it
        row.uses.push_back(given);
        rows.push_back(std::move(row));
    }
    {
        Row row;
        const cv::Mat responses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
        row.name = "MF/static/cv::ml::TrainData/create over samples that are a view";
        row.make = [responses](Scene& s) { dataOverView(s, responses); };
        const auto direct = [responses](const Scene& s) { return cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, responses); };
        const auto number = [direct](const std::string& method, std::function<double(const cv::ml::TrainData&)> f) {
            return unreadNumber("MF/cv::ml::TrainData/" + method, [direct, f](Scene& s) { return num(f(*direct(s))); });
        };
        const std::string samples = "MF/cv::ml::TrainData/getSamples#[cv::Mat]";
        const std::string testSamples = "MF/cv::ml::TrainData/getTestSamples#[cv::Mat]";
        row.uses = {number("getNSamples#[int]", [](const cv::ml::TrainData& d) { return d.getNSamples(); }),
                    number("getNVars#[int]", [](const cv::ml::TrainData& d) { return d.getNVars(); }),
                    number("getLayout#[int]", [](const cv::ml::TrainData& d) { return d.getLayout(); }),
                    number("getResponseType#[int]", [](const cv::ml::TrainData& d) { return d.getResponseType(); }),
                    unread("getTestSamples without a split", testSamples, readAndRelease<cv::Mat>("cv::Mat", matOf),
                           [direct](Scene& s) { return matText(direct(s)->getTestSamples()); }),
                    {"getSamples, cloned", samples, 0,
                     [samples](Scene& s) { return single(s, call(samples, {&s.referrer}), thenReleased(cloneText)); },
                     [direct](Scene& s) { return matText(direct(s)->getSamples().clone()); }}};
        rows.push_back(std::move(row));
    }
    // A C-SVC and a tree whose setter was given a view, trained on it: their
    // predictions read neither class weights nor priors, nor do their
    // counts, flags and parameters.
    const std::vector<std::pair<KeptModel, std::string>> models = {{svmModel(cv::ml::SVM::C_SVC), "MF/cv::ml::SVM/getC#[double]"},
                                                                   {treeModel(), "MF/cv::ml::DTrees/getMaxDepth#[int]"}};
    const auto parameterOf = [](const cv::ml::StatModel& m) {
        if (const auto* svm = dynamic_cast<const cv::ml::SVM*>(&m)) return svm->getC();
        return static_cast<double>(dynamic_cast<const cv::ml::DTrees&>(m).getMaxDepth());
    };
    for (const auto& [m, parameter] : models) {
        Row row;
        row.name = m.cls + " whose " + m.set + " was given a view, trained";
        row.make = [m = m](Scene& s) { trainedOverView(s, m); };
        const std::string trained = "MF/cv::ml::StatModel/isTrained#[bool]", vars = "MF/cv::ml::StatModel/getVarCount#[int]";
        const std::vector<Use> kept = keptModelUses(m);  // its getter, the control, and a prediction
        row.uses = {kept[1],
                    unreadNumber(trained, [m = m](Scene& s) { return num(m.direct(s.equal)->isTrained()); }),
                    unreadNumber(vars, [m = m](Scene& s) { return num(m.direct(s.equal)->getVarCount()); }),
                    unreadNumber(parameter, [m = m, parameterOf](Scene& s) { return num(parameterOf(*m.direct(s.equal))); }),
                    kept[0]};
        row.ends = viewEnds<double>(After::Refused);
        row.freed = freedOf<double>(2);
        rows.push_back(std::move(row));
    }
    {
        // A stitcher whose transform was estimated over views of host bytes:
        // its parameters and what it computed are its own.
        Row row;
        row.name = "a stitcher whose transform was estimated over views of host bytes";
        row.make = [](Scene& s) { composedAnew(s, false, false, 1); };
        const auto direct = [] { return directStitcher(0, 0, false); };
        const std::string resol = "MF/cv::Stitcher/registrationResol#[double]",
                          component = "MF/cv::Stitcher/component#[" + vectors::kVecInt + "]";
        Use indices = unread("component", component,
                             [](const HArray& c) {
                                 std::string text = listText(hostarrays::vectorOf<int>(c), [](int i) { return num(i); });
                                 hostarrays::deleteArray("int", c);
                                 return text;
                             },
                             [direct](Scene&) { return listText(direct()->component(), [](int i) { return num(i); }); });
        row.uses = stitcherQueries(direct);
        row.uses.push_back(unreadNumber(resol, [direct](Scene&) { return num(direct()->registrationResol()); }));
        row.uses.push_back(indices);
        row.uses.push_back(composeCopyUse([] { return directPanorama(0, 0, true); }));
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOfImages();
        rows.push_back(std::move(row));
    }
    {
        // The pointer a matcher's factory made, its object given a view by
        // add: the pointer's own calls, its copy and its adaptor read nothing
        // of the object.
        Row row;
        row.name = "the pointer of a matcher its factory made, whose add was given a view";
        row.make = [](Scene& s) {
            const HArray& view = descriptorView(s);
            s.referrerClass = "cv::Ptr<cv::DescriptorMatcher>";
            s.referrer = make(kMatcherFactory, {lit(HArray::str("BruteForce"))});
            s.second = &s.o.keep("cv::DescriptorMatcher", make(kMatcherBase, {&s.referrer}));
            addTo(*s.second, view);
        };
        const std::string copy = "A/cv::Ptr<cv::DescriptorMatcher>@[cv::Ptr<cv::DescriptorMatcher>]ConstRef";
        Use copied = unread("its copy, emptiness", copy,
                            [](const HArray& p) {
                                std::string text = numberOf(make(kPtrEmpty, {&p}));
                                libtest::release("cv::Ptr<cv::DescriptorMatcher>", p);
                                return text;
                            },
                            [](Scene&) { return num(false); });
        Use base = unread("its adaptor's object", kMatcherBase, [](const HArray&) { return std::string("an object"); },
                          [](Scene&) { return std::string("an object"); });
        Use match = matchUse(givenEqual(bruteForceL2), descriptors(2, 3),
                             [](const Scene& s) -> const HArray& { return *s.second; });
        match.name = "match of its adaptor's object";
        row.uses = {unreadNumber(kPtrEmpty, [](Scene&) { return num(false); }), copied, base, match};
        rows.push_back(std::move(row));
    }
    for (Row& row : rows)
        if (row.ends.empty()) {
            row.ends = viewEnds<float>(After::Refused);
            row.freed = matcherFreed();
            row.freed.push_back(sizeof(cv::BOWKMeansTrainer));
        }
    return rows;
}

// ---- v. calls that read what an object kept in some states alone ---------------------------

// A FLANN matcher trained over what it kept searches its own index: its
// match and a second train read nothing kept; untrained, or given more since,
// they read it. A brute-force matcher's empty clone reads nothing, its full
// one clones what it kept. An extractor computes nothing of no keypoints; of
// keypoints, its brute-force matcher reads the vocabulary. A training set's
// test part reads what it kept only where a split made one, and a split of a
// count between none and all reads its kept index, where it has one.
std::vector<Row> stateDecidesRows() {
    std::vector<Row> rows;
    const DirectMatcher flannGiven = givenEqual(flannMatcher);
    // The matcher's train, which answers nothing.
    const Use trained{"train", kFlannTrain, 0,
                      [](Scene& s) { return effect(s, call(kFlannTrain, {&s.referrer}), [] { return std::string("trained"); }); },
                      [](Scene&) { return std::string("trained"); }};
    {
        Row row;
        row.name = "A/cv::FlannBasedMatcher its add was given a view, trained";
        row.make = flannTrainedOverAView;
        // The control: its train descriptors, the kept headers.
        row.uses = {readsNothingGone(trained), readsNothingGone(matchUse(flannGiven)), trainUse()};
        rows.push_back(std::move(row));
    }
    {
        // Given an owned matrix once the view went, its index is no longer
        // built over all it holds: its next train reads what went.
        Row row;
        row.name = "A/cv::FlannBasedMatcher its add was given a view, trained";
        row.make = flannTrainedOverAView;
        row.uses = {readsIt(trained), readsIt(matchUse(flannGiven))};
        row.ends = endsThen(viewEnds<float>(After::Refused), "an add of an owned matrix", [](Scene& s) {
            addTo(s.referrer, s.o.keep("cv::Mat", hostimages::matrixOf(descriptors(2, 8))));
        });
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "A/cv::BFMatcher its add was given a view, cloned";
        row.make = matcherAddedAView;
        row.uses = {cloneOf(true, givenEqual(bruteForceL2)), cloneOf(false, givenEqual(bruteForceL2))};
        rows.push_back(std::move(row));
    }
    {
        // An extractor whose vocabulary is a view, which its matcher keeps
        // too: of no keypoints it computes nothing, and its descriptor size
        // is the vocabulary's row count; of keypoints, its matcher reads the
        // vocabulary.
        Row row;
        row.name = "A/cv::BOWImgDescriptorExtractor over an ORB and a Hamming matcher, its vocabulary set to a view";
        row.make = [](Scene& s) {
            const HArray& view = viewOver<unsigned char>(s, bytesIn(bytesOf(2, 7)), 2);
            const ExtractorParts p = extractorParts(s);
            s.referrerClass = "cv::BOWImgDescriptorExtractor";
            s.referrer = make(kExtractorOver, {p.finder, p.matcher});
            expectSilent(call(kSetVocabulary, {&s.referrer, &view}));
        };
        const auto direct = [](const Scene& s) {
            auto e = cv::makePtr<cv::BOWImgDescriptorExtractor>(cv::ORB::create(),
                                                                cv::DescriptorMatcher::create("BruteForce-Hamming"));
            e->setVocabulary(s.equal);
            return e;
        };
        Use nothing{"compute2 of no keypoints", kCompute2, 0,
                    [](Scene& s) {
                        Owned o;
                        const HArray& image = o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(textured()));
                        const HArray& keypoints = o.keepArray("cv::KeyPoint", hostarrays::newArray("cv::KeyPoint"));
                        const HArray& histogram = o.make("cv::Mat", "A/cv::Mat");
                        return effect(s, call(kCompute2, {&s.referrer, &image, &keypoints, &histogram}),
                                      [&] { return matText(objectOf<cv::Mat>(histogram)); });
                    },
                    [direct](Scene& s) {
                        std::vector<cv::KeyPoint> none;
                        cv::Mat histogram;
                        direct(s)->compute2(textured(), none, histogram);
                        return matText(histogram);
                    },
                    false};
        row.uses = {nothing,
                    unreadNumber("MF/cv::BOWImgDescriptorExtractor/descriptorSize#[int]",
                                 [direct](Scene& s) { return num(direct(s)->descriptorSize()); }),
                    compute2Use(direct)};
        row.ends = viewEnds<unsigned char>(After::Refused);
        row.freed = freedOf<unsigned char>(64);
        row.freed.push_back(sizeof(cv::BOWImgDescriptorExtractor));
        rows.push_back(std::move(row));
    }
    // Training data over samples that are a view, without a sample index:
    // without a split its test part is empty, and reads nothing; a split of
    // two reads no index, none having been given; split, its test part
    // copies out of the samples.
    const cv::Mat responses = (cv::Mat_<float>(4, 1) << 0, 1, 0, 1);
    const std::string split = "MF/cv::ml::TrainData/setTrainTestSplit@[int],[bool]#[void]";
    const auto dataMade = [responses, split](bool splitOfTwo) {
        return [responses, split, splitOfTwo](Scene& s) {
            dataOverView(s, responses);
            if (splitOfTwo) expectSilent(call(split, {&s.referrer, lit(i64(2)), lit(i64(0))}));
        };
    };
    const auto directData = [responses](bool splitOfTwo) {
        return [responses, splitOfTwo](const Scene& s) {
            cv::Ptr<cv::ml::TrainData> d = cv::ml::TrainData::create(s.equal, cv::ml::ROW_SAMPLE, responses);
            if (splitOfTwo) d->setTrainTestSplit(2, false);
            return d;
        };
    };
    const auto testPart = [](const std::string& method, std::function<cv::Ptr<cv::ml::TrainData>(const Scene&)> direct,
                             std::function<cv::Mat(const cv::ml::TrainData&)> part) {
        const std::string key = "MF/cv::ml::TrainData/" + method + "#[cv::Mat]";
        return Use{method, key, 0,
                   [key](Scene& s) { return single(s, call(key, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
                   [direct, part](Scene& s) { return matText(part(*direct(s))); }};
    };
    const auto testSamples = [](const cv::ml::TrainData& d) { return d.getTestSamples(); };
    const auto testResponses = [](const cv::ml::TrainData& d) { return d.getTestResponses(); };
    {
        Row row;
        row.name = "MF/static/cv::ml::TrainData/create over samples that are a view, unsplit";
        row.make = dataMade(false);
        row.uses = {readsNothingGone(testPart("getTestSamples", directData(false), testSamples)),
                    readsNothingGone(testPart("getTestResponses", directData(false), testResponses))};
        rows.push_back(std::move(row));
    }
    {
        Row row;
        row.name = "MF/static/cv::ml::TrainData/create over samples that are a view, split of two";
        row.make = dataMade(true);
        row.uses = {testPart("getTestSamples", directData(true), testSamples),
                    testPart("getTestResponses", directData(true), testResponses)};
        rows.push_back(std::move(row));
    }
    {
        // Split once the view went: served, reading no index; its test part is then refused.
        Row row;
        row.name = "MF/static/cv::ml::TrainData/create over samples that are a view, split once they went";
        row.make = dataMade(false);
        row.uses = {testPart("getTestSamples", directData(false), testSamples)};
        row.ends = endsThen(viewEnds<float>(After::Refused), "a served setTrainTestSplit of two",
                            [split](Scene& s) { expectSilent(call(split, {&s.referrer, lit(i64(2)), lit(i64(0))})); });
        rows.push_back(std::move(row));
    }
    for (Row& row : rows) {
        if (row.ends.empty()) row.ends = viewEnds<float>(After::Refused);
        row.freed = matcherFreed();
    }
    return rows;
}

// ---- v. a header taken out of the vector a keeping object lends ----------------------------

// A trainer given an owned matrix O and a view V by add lends its
// descriptors (MF/cv::BOWTrainer/getDescriptors); the host takes V's header
// out of them (V/cv::Mat/removeLast, then an append of another owned matrix
// of its rows, or setElem of O's header over it), keeping the rows the
// trainer counts: the trainer no longer holds V's storage, so its clustering,
// once V went, is served as OpenCV clusters what it holds. Where O's header
// is taken out instead, V's stays, and the clustering is refused.
std::vector<Row> takenOutOfLentRows() {
    const cv::Mat owned = descriptors(4, 6), another = descriptors(4, 9);
    const std::string lend = "MF/cv::BOWTrainer/getDescriptors#[" + vectors::kVecMat + "]ConstRef";
    struct Way {
        std::string name;
        bool takesLast;  // it takes the last header out, else the first, which the second's copy replaces
        std::function<void(const HArray& lent)> take;
    };
    const std::vector<Way> ways = {
        {"V/cv::Mat/removeLast, then an append of an owned matrix of its rows,", true,
         [another](const HArray& lent) {
             libtest::release("cv::Mat", make("V/cv::Mat/removeLast", {&lent}));
             Owned o;
             expectSilent(call("V/cv::Mat/append", {&lent, &o.keep("cv::Mat", hostimages::matrixOf(another))}));
         }},
        {"V/cv::Mat/setElem of the other header over it", false,
         [](const HArray& lent) {
             const HArray other = make("V/cv::Mat/getElem", {&lent, lit(i64(1))});
             expectSilent(call("V/cv::Mat/setElem", {&lent, lit(i64(0)), &other}));
         }},
    };
    std::vector<Row> rows;
    for (const Way& w : ways)
        for (bool takeView : {true, false}) {
            Row row;
            row.name = "A/cv::BOWKMeansTrainer given an owned matrix and a view by add, " + w.name + " of " +
                       (takeView ? "the view's" : "the owned matrix's") + " header in the descriptors it lends";
            row.make = [w, takeView, owned, another, lend](Scene& s) {
                trainerReferrer(s);
                const HArray& view = descriptorView(s);
                const cv::Mat viewed = s.equal;
                const HArray& o = s.o.keep("cv::Mat", hostimages::matrixOf(owned));
                const bool viewFirst = w.takesLast ? !takeView : takeView;
                for (const HArray* m : viewFirst ? std::vector<const HArray*>{&view, &o} : std::vector<const HArray*>{&o, &view})
                    expectSilent(call(kTrainerAdd, {&s.referrer, m}));
                w.take(make(lend, {&s.referrer}));
                // What the trainer holds then, merged as its clustering merges it.
                const cv::Mat& left = takeView ? owned : viewed;
                cv::vconcat(left, w.takesLast ? another : left, s.equal);
            };
            Use clustered = trainerUses()[1];
            clustered.readsWhatWent = !takeView;
            row.uses = {clustered};
            row.ends = viewEnds<float>(After::Refused);
            row.freed = matcherFreed();
            row.freed.push_back(sizeof(cv::BOWKMeansTrainer));
            rows.push_back(std::move(row));
        }
    return rows;
}

// ---- the cases ---------------------------------------------------------------------------

TEST_F(MatrixHeaders, UsesThatReadNothingAnObjectKeptAnswerAsOpenCVWhileItLives) { run(unreadUseRows(), false); }
TEST_F(MatrixHeaders, UsesThatReadNothingAnObjectKeptAreServedOnceItWent) { run(unreadUseRows(), true); }

TEST_F(MatrixHeaders, CallsThatReadWhatAnObjectKeptInSomeStatesAnswerAsOpenCVWhileItLives) { run(stateDecidesRows(), false); }
TEST_F(MatrixHeaders, CallsThatReadWhatAnObjectKeptInSomeStatesAreRefusedOnlyThere) { run(stateDecidesRows(), true); }

TEST_F(MatrixHeaders, TrainersWhoseLentDescriptorsLostAHeaderAnswerAsOpenCVWhileTheVectorLives) {
    run(takenOutOfLentRows(), false);
}
TEST_F(MatrixHeaders, TrainersWhoseLentDescriptorsLostAViewsHeaderAreServedOnceItWent) { run(takenOutOfLentRows(), true); }

}  // namespace QX_UNIT
}  // namespace
