// The objects of the matrix headers' table (headerscene.hpp) that keep an
// input viewing host storage, shared by the families from n. on: matchers
// and trainers given a view by add, the ways an array's own operations copy
// an object, stitchers over views of host bytes, extractors, and the kit of
// the rows of u. (matchers made and given views, models trained on a few
// samples).
#pragma once

#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/stitching.hpp>
#include <string>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/stitchscenes.hpp"
#include "common/vectors.hpp"
#include "records/headerscene.hpp"
#include "records/referrertable.hpp"

namespace records_headers {

using namespace records_table;

// ---- matchers and trainers that keep an input (n.) ----------------------------------------

// Four descriptors of 8 floats (descriptors(4, 1)) as a 4x8 view over a host-side vector.
inline const HArray& descriptorView(Scene& s) {
    const cv::Mat d = descriptors(4, 1);
    return viewOver<float>(s, std::vector<float>(d.begin<float>(), d.end<float>()), 4);
}
inline std::string matchesText(const std::vector<cv::DMatch>& v) {
    return listText(v, [](const cv::DMatch& m) {
        return num(m.queryIdx) + " " + num(m.trainIdx) + " " + num(m.imgIdx) + " " + num(m.distance);
    });
}

inline const std::string kAdd = "MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]";
inline const std::string kTrainerAdd = "MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]";
inline const std::string kGetTrain = "MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef";
inline const std::string kMatch = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[" + vectors::kVecDMatch +
                           "]Ref,[cv::_InputArray]ConstRef#[void]";

// The matcher `matcher` gives (by default the referrer) matching `query`,
// held to the matches of the OpenCV matcher `direct` makes.
using DirectMatcher = std::function<cv::Ptr<cv::DescriptorMatcher>(const Scene&)>;
inline Use matchUse(DirectMatcher direct, cv::Mat query = descriptors(2, 3),
             std::function<const HArray&(const Scene&)> matcher = [](const Scene& s) -> const HArray& { return s.referrer; }) {
    return {"match", kMatch, 0,
            [query, matcher](Scene& s) {
                Owned o;
                const HArray& q = o.keep("cv::Mat", hostimages::matrixOf(query));
                const HArray& matches = o.keepArray("cv::DMatch", hostarrays::newArray("cv::DMatch"));
                return effect(s, call(kMatch, {&matcher(s), &o.make("cv::_InputArray", kMatInput, {&q}), &matches}),
                              [&] { return matchesText(hostarrays::vectorOf<cv::DMatch>(matches)); });
            },
            [direct, query](Scene& s) {
                std::vector<cv::DMatch> matches;
                direct(s)->match(query, matches);
                return matchesText(matches);
            }};
}
// OpenCV's matcher of `make`, given the equal matrix as its descriptors.
inline DirectMatcher givenEqual(std::function<cv::Ptr<cv::DescriptorMatcher>()> make) {
    return [make](const Scene& s) {
        cv::Ptr<cv::DescriptorMatcher> m = make();
        m->add(s.equal);
        return m;
    };
}
inline cv::Ptr<cv::DescriptorMatcher> bruteForceL2() { return cv::makePtr<cv::BFMatcher>(cv::NORM_L2, false); }
// The referrer's train descriptors, their element 0 cloned.
inline Use trainUse() {
    return {"getTrainDescriptors, element 0 cloned", kGetTrain, 0,
            [](Scene& s) {
                const CallResult r = call(kGetTrain, {&s.referrer});
                if (!r.ok()) return Answer{r, reportText(r)};
                return Answer{r, s.lives ? cloneText(make("V/cv::Mat/getElem", {&r.outputs[0], lit(i64(0))})) : "served"};
            },
            [](Scene& s) { return matText(s.equal.clone()); }};
}

// OpenCV's trainer of newTrainer's parameters.
inline cv::BOWKMeansTrainer directTrainer() {
    return cv::BOWKMeansTrainer(2, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0), 1, cv::KMEANS_PP_CENTERS);
}
// A bag-of-words trainer's count and clustering (which draws from OpenCV's
// generator, seeded alike on both sides), held to OpenCV's trainer given the
// equal matrix.
inline std::vector<Use> trainerUses() {
    const std::string count = "MF/cv::BOWTrainer/descriptorsCount#[int]",
                      cluster = "MF/cv::BOWTrainer/cluster#[cv::Mat]";
    const auto trainer = [](const Scene& s) {
        cv::BOWKMeansTrainer t = directTrainer();
        t.add(s.equal);
        return t;
    };
    // The count is the trainer's own: it reads nothing of what the trainer kept.
    return {{"descriptorsCount", count, 0, [count](Scene& s) { return single(s, call(count, {&s.referrer}), numberOf); },
             [trainer](Scene& s) { return num(trainer(s).descriptorsCount()); }, false},
            {"cluster", cluster, 0,
             [cluster](Scene& s) {
                 cv::theRNG().state = 7;
                 return single(s, call(cluster, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf));
             },
             [trainer](Scene& s) {
                 cv::BOWKMeansTrainer t = trainer(s);
                 cv::theRNG().state = 7;
                 return matText(t.cluster());
             }}};
}
// A bag-of-words trainer of two clusters (five iterations, one attempt,
// k-means++ centres) made through its constructor key, OpenCV on one
// thread: its owning handle.
inline HArray newTrainer() {
    cv::setNumThreads(1);
    Owned o;
    return make("A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]",
                {lit(i64(2)),
                 &o.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]",
                         {lit(i64(cv::TermCriteria::COUNT)), lit(i64(5)), lit(f64(0))}),
                 lit(i64(1)), lit(i64(cv::KMEANS_PP_CENTERS))});
}
// That trainer as the referrer.
inline void trainerReferrer(Scene& s) {
    s.referrerClass = "cv::BOWKMeansTrainer";
    s.referrer = newTrainer();
}
// The scene's referrer: that trainer, whose add was given a view of the
// scene's vector.
inline void trainerAddedAView(Scene& s) {
    const HArray& view = descriptorView(s);
    trainerReferrer(s);
    expectSilent(call(kTrainerAdd, {&s.referrer, &view}));
}

// ---- copies an array's own operations make (q., u3., u7.) --------------------------------

// The ways a host-side array's own operations copy an object of `cls` from
// `source`: the referrer is the copy, as the element it lies in or as the
// owning copy removeLast hands out.
struct ArrayCopy {
    std::string name;
    std::function<void(Scene&, const std::string& cls, const HArray& source)> copy;
};
inline const std::vector<ArrayCopy>& arrayCopies() {
    static const std::vector<ArrayCopy> all = {
        {"setElem into an array of one, getElem",
         [](Scene& s, const std::string& cls, const HArray& source) {
             const HArray& a = s.o.keepArray(cls, hostarrays::newArray(cls, {1}));
             expectSilent(call("V/" + cls + "/setElem", {&a, lit(i64(0)), &source}));
             s.referrer = make("V/" + cls + "/getElem", {&a, lit(i64(0))});
             s.borrowed = true;
         }},
        {"append to an empty array, getElem",
         [](Scene& s, const std::string& cls, const HArray& source) {
             const HArray& a = s.o.keepArray(cls, hostarrays::newArray(cls));
             expectSilent(call("V/" + cls + "/append", {&a, &source}));
             s.referrer = make("V/" + cls + "/getElem", {&a, lit(i64(0))});
             s.borrowed = true;
         }},
        {"removeLast's owning copy of the element setElem set",
         [](Scene& s, const std::string& cls, const HArray& source) {
             const HArray& a = s.o.keepArray(cls, hostarrays::newArray(cls, {1}));
             expectSilent(call("V/" + cls + "/setElem", {&a, lit(i64(0)), &source}));
             s.referrer = make("V/" + cls + "/removeLast", {&a});
         }},
    };
    return all;
}

// ---- stitchers over views of host bytes (q., s., t., u.) ----------------------------------

// Two overlapping views of a textured scene (common/stitchscenes.hpp),
// stacked into one 320x200 RGB image, each byte raised by `lighter`.
inline cv::Mat stackedViews(int lighter) {
    const std::vector<cv::Mat> v = stitchtest::views();
    cv::Mat stacked;
    cv::vconcat(v[0], v[1], stacked);
    return stacked + cv::Scalar::all(lighter);
}
inline std::vector<cv::Mat> halvesOf(const cv::Mat& stacked) {
    return {stacked.rowRange(0, stacked.rows / 2), stacked.rowRange(stacked.rows / 2, stacked.rows)};
}
// A digest of a large matrix: its header and a hash of its elements' bytes.
inline std::string digestText(const cv::Mat& m) {
    const cv::Mat c = m.isContinuous() ? m : m.clone();
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < c.total() * c.elemSize(); ++i) h = (h ^ c.data[i]) * 1099511628211ull;
    return matText(m, false) + reasons::text(" fnv %016llx", static_cast<unsigned long long>(h));
}

inline const std::string kTypedBytes =
    "A/cv::Mat_<unsigned char>@[std::__1::vector<unsigned char, std::__1::allocator<unsigned char>>]ConstRef,[bool]";
inline const std::string kStitcherCreate = "MF/static/cv::Stitcher/create@[cv::Stitcher::Mode]#[cv::Ptr<cv::Stitcher>]";
inline const std::string kStitcherBase = "MF/static/BasePtr<cv::Stitcher>/getBasePtr@[cv::Ptr<cv::Stitcher>]#[cv::Stitcher]Ptr";
using stitchtest::kCompose;
using stitchtest::kComposeImages;
using stitchtest::kEstimate;

// stackedViews(lighter) in a fresh host-side vector of bytes, kept by the
// scene: its container, and an input proxy over an array of its two halves,
// 160x200 RGB views over the vector.
struct Images {
    const HArray* vector;
    const HArray* proxy;
};
inline Images imagesOver(Scene& s, int lighter) {
    const cv::Mat stacked = stackedViews(lighter);
    const std::vector<unsigned char> bytes(stacked.datastart, stacked.dataend);
    const HArray& v = s.o.keepArray(
        "unsigned char", make("V/unsigned char/createByData", {lit(HArray::numeric<unsigned char>(bytes, {1, bytes.size()}))}));
    const HArray& typed = s.o.keep("cv::Mat_<unsigned char>", make(kTypedBytes, {&v, lit(i64(0))}));
    const HArray& whole =
        s.o.keep("cv::Mat", make("MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {&typed, lit(i64(3)), lit(i64(stacked.rows))}));
    const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {2}));
    for (int i : {0, 1}) {
        const HArray half = make("MF/cv::Mat/rowRange@[int],[int]#[cv::Mat]",
                                 {&whole, lit(i64(i * stacked.rows / 2)), lit(i64((i + 1) * stacked.rows / 2))});
        expectSilent(call("V/cv::Mat/setElem", {&mats, lit(i64(i)), &half}));
        libtest::release("cv::Mat", half);
    }
    return {&v, &s.o.make("cv::_InputArray", kMatsInput, {&mats})};
}
// A stitcher made by its factory: the pointer, which the scene keeps, and
// the stitcher's handle from the adaptor.
struct MadeStitcher {
    const HArray* ptr;
    HArray stitcher;
};
inline MadeStitcher stitcherMade(Scene& s) {
    const HArray& ptr = s.o.make("cv::Ptr<cv::Stitcher>", kStitcherCreate, {lit(i64(cv::Stitcher::PANORAMA))});
    return {&ptr, make(kStitcherBase, {&ptr})};
}
inline void estimated(const HArray& stitcher, const Images& images) {
    cv::theRNG().state = 5;
    const CallResult r = call(kEstimate, {&stitcher, images.proxy});
    ASSERT_TRUE(r.ok()) << reportText(r);
    ASSERT_EQ(numberOf(r.outputs[0]), num(static_cast<int>(cv::Stitcher::OK)));
}
// The status `key` answered and the panorama it composed into `pano`.
inline std::string composedText(const CallResult& r, const HArray& pano) {
    return !r.ok() ? reportText(r) : numberOf(r.outputs[0]) + " " + digestText(objectOf<cv::Mat>(pano));
}
inline std::string okAnd(const cv::Mat& pano) { return num(static_cast<int>(cv::Stitcher::OK)) + " " + digestText(pano); }
// OpenCV's compose releases the seam images it composes from, so that a
// stitcher composes its output alone once after each estimate: each use
// composes a copy of the referrer (A/cv::Stitcher@[cv::Stitcher]ConstRef),
// held to what `direct` composes.
inline Use composeCopyUse(std::function<cv::Mat()> direct) {
    const std::string copyKey = "A/cv::Stitcher@[cv::Stitcher]ConstRef";
    return {"composePanorama of the output alone by a copy of it", copyKey, 0,
            [copyKey](Scene& s) {
                const CallResult c = call(copyKey, {&s.referrer});
                if (!c.ok()) return Answer{c, reportText(c)};
                Owned o;
                const HArray& copy = o.keep("cv::Stitcher", c.outputs[0]);
                const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
                const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
                const CallResult r = call(kCompose, {&copy, &out});
                return Answer{c, s.lives ? composedText(r, pano) : served(r) ? "served" : reportText(r)};
            },
            [direct](Scene&) { return okAnd(direct()); }};
}
// The referrer's composePanorama given the images of the scene's second
// target, an input proxy, held to what `direct` composes.
inline Use composeImagesUse(std::function<cv::Mat()> direct) {
    return {"composePanorama of images given anew", kComposeImages, 0,
            [](Scene& s) {
                Owned o;
                const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
                const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
                const CallResult r = call(kComposeImages, {&s.referrer, s.second, &out});
                return Answer{r, s.lives ? composedText(r, pano) : served(r) ? "served" : reportText(r)};
            },
            [direct](Scene&) { return okAnd(direct()); }};
}
// The referrer's work scale and result mask, held to OpenCV's stitcher `direct`.
inline std::vector<Use> stitcherQueries(std::function<cv::Ptr<cv::Stitcher>()> direct) {
    const std::string scale = "MF/cv::Stitcher/workScale#[double]", mask = "MF/cv::Stitcher/resultMask#[cv::UMat]";
    // Both are the stitcher's own: they read nothing of the images it kept.
    return {{"workScale", scale, 0, [scale](Scene& s) { return single(s, call(scale, {&s.referrer}), numberOf); },
             [direct](Scene&) { return num(direct()->workScale()); }, false},
            {"resultMask", mask, 0,
             [mask](Scene& s) {
                 return single(s, call(mask, {&s.referrer}), [](const HArray& m) {
                     std::string text = digestText(objectOf<cv::UMat>(m).getMat(cv::ACCESS_READ));
                     libtest::release("cv::UMat", m);
                     return text;
                 });
             },
             [direct](Scene&) { return digestText(direct()->resultMask().getMat(cv::ACCESS_READ)); }, false}};
}
// OpenCV's stitcher, its transform estimated over stackedViews(0), then
// given stackedViews(lighter) to compose `given` times; where `alone`, a
// compose of its output alone follows.
inline cv::Ptr<cv::Stitcher> directStitcher(int given, int lighter, bool alone, cv::Mat* pano = nullptr) {
    cv::Ptr<cv::Stitcher> d = cv::Stitcher::create(cv::Stitcher::PANORAMA);
    cv::theRNG().state = 5;
    CV_Assert(d->estimateTransform(halvesOf(stackedViews(0))) == cv::Stitcher::OK);
    cv::Mat p;
    for (int i = 0; i < given; ++i) CV_Assert(d->composePanorama(halvesOf(stackedViews(lighter)), p) == cv::Stitcher::OK);
    if (alone) CV_Assert(d->composePanorama(p) == cv::Stitcher::OK);
    if (pano) *pano = p;
    return d;
}
inline cv::Mat directPanorama(int given, int lighter, bool alone) {
    cv::Mat pano;
    (void)directStitcher(given, lighter, alone, &pano);
    return pano;
}
inline std::vector<std::size_t> freedOfImages() {
    const std::size_t bytes = stackedViews(0).total() * 3;
    return {bytes, bytes + 1, 2 * bytes, sizeof(std::vector<unsigned char>), sizeof(cv::Mat), sizeof(cv::UMat),
            sizeof(cv::UMatData), sizeof(cv::Stitcher)};
}

// A stitcher, the referrer (borrowed from its factory's pointer), whose
// transform was estimated over views of V1 = stackedViews(0); where
// `anew`, then composed with views of V2 = stackedViews(40), the scene's
// second target; where `alone`, then composed given no images. The
// scene's target is the vector `target` names (1 or 2). Answers the
// stitcher and its factory's pointer.
inline MadeStitcher composedAnew(Scene& s, bool anew, bool alone, int target) {
    const Images v1 = imagesOver(s, 0), v2 = imagesOver(s, 40);
    const MadeStitcher m = stitcherMade(s);
    estimated(m.stitcher, v1);
    if (::testing::Test::HasFatalFailure()) return m;
    Owned o;
    const HArray& pano = o.make("cv::Mat", "A/cv::Mat");
    const HArray& out = o.make("cv::_OutputArray", "A/cv::_OutputArray@[cv::Mat]Ref", {&pano});
    const std::string ok = num(static_cast<int>(cv::Stitcher::OK));
    if (anew) {
        EXPECT_EQ(numberOf(make(kComposeImages, {&m.stitcher, v2.proxy, &out})), ok);
    }
    if (alone) {
        EXPECT_EQ(numberOf(make(kCompose, {&m.stitcher, &out})), ok);
    }
    s.target = target == 1 ? v1.vector : v2.vector;
    s.second = v2.proxy;
    s.referrerClass = "cv::Stitcher";
    s.referrer = m.stitcher;
    s.borrowed = true;
    return m;
}

// ---- extractors over an ORB (s., u5.) ----------------------------------------------------

inline const std::string kCompute2 = "MF/cv::BOWImgDescriptorExtractor/compute2@[cv::Mat]ConstRef,[" + vectors::kVecKeyPoint +
                              "]Ref,[cv::Mat]Ref#[void]";
inline const std::string kSetVocabulary = "MF/cv::BOWImgDescriptorExtractor/setVocabulary@[cv::Mat]ConstRef#[void]";

// An image with corners for ORB, its keypoints, an 8-bit vocabulary of two
// words and a query of two 32-byte descriptors.
inline cv::Mat textured() {
    cv::Mat m(100, 100, CV_8U);
    cv::RNG rng(11);
    rng.fill(m, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(m, m, cv::Size(5, 5), 1.5);
    return m;
}
inline std::vector<cv::KeyPoint> texturedKeypoints() {
    return {cv::KeyPoint(50, 50, 31), cv::KeyPoint(42, 57, 31), cv::KeyPoint(58, 44, 31)};
}
inline cv::Mat bytesOf(int rows, int seed) {
    cv::Mat m(rows, 32, CV_8U);
    for (int k = 0; k < rows * 32; ++k) m.at<unsigned char>(k / 32, k % 32) = static_cast<unsigned char>((seed * 53 + k * 29) % 256);
    return m;
}

// compute2 of the referrer, an extractor, on textured(): the histogram,
// held to OpenCV's extractor that `direct` makes.
inline Use compute2Use(std::function<cv::Ptr<cv::BOWImgDescriptorExtractor>(const Scene&)> direct) {
    return {"compute2", kCompute2, 0,
            [](Scene& s) {
                Owned o;
                const HArray& image = o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(textured()));
                const HArray& keypoints = o.keepArray("cv::KeyPoint", hostarrays::newArray("cv::KeyPoint", {3}));
                hostarrays::vectorOf<cv::KeyPoint>(keypoints) = texturedKeypoints();
                const HArray& histogram = o.make("cv::Mat", "A/cv::Mat");
                return effect(s, call(kCompute2, {&s.referrer, &image, &keypoints, &histogram}),
                              [&] { return matText(objectOf<cv::Mat>(histogram)); });
            },
            [direct](Scene& s) {
                std::vector<cv::KeyPoint> keypoints = texturedKeypoints();
                cv::Mat histogram;
                direct(s)->compute2(textured(), keypoints, histogram);
                return matText(histogram);
            }};
}

// ---- u. a host's ways to what an object keeps or lays out, beyond the rows above ------

// Each of `ends`, then `then` where the end failed nothing fatally: every
// use after it answers as after the end alone.
inline std::vector<End> endsThen(const std::vector<End>& ends, const std::string& name, std::function<void(Scene&)> then) {
    std::vector<End> out;
    for (const End& e : ends)
        out.push_back({e.name + ", then " + name,
                       [e, then](Scene& s) {
                           e.act(s);
                           if (!::testing::Test::HasFatalFailure()) then(s);
                       },
                       e.after, e.gone});
    return out;
}
// Each of `ends`, then `then`: every use after it answers as OpenCV does on
// the objects as they are then.
inline std::vector<End> thenServed(const std::vector<End>& ends, const std::string& name, std::function<void(Scene&)> then) {
    std::vector<End> out = endsThen(ends, name, std::move(then));
    for (End& e : out) {
        e.after = After::AsNow;
        e.gone = {};
    }
    return out;
}

inline const std::string kClear = "MF/cv::DescriptorMatcher/clear#[void]";
inline const std::string kBruteForce = "A/cv::BFMatcher@[int],[bool]";
inline const std::string kFlann =
    "A/cv::FlannBasedMatcher@[cv::Ptr<cv::flann::IndexParams>]ConstRef,[cv::Ptr<cv::flann::SearchParams>]ConstRef";
inline const std::string kFlannTrain = "MF/cv::FlannBasedMatcher/train#[void]";
inline const std::string kMatcherBase =
    "MF/static/BasePtr<cv::DescriptorMatcher>/getBasePtr@[cv::Ptr<cv::DescriptorMatcher>]#[cv::DescriptorMatcher]Ptr";
inline const std::string kMatcherFactory =
    "MF/static/cv::DescriptorMatcher/create@[std::string]ConstRef#[cv::Ptr<cv::DescriptorMatcher>]";
inline const std::string kSharedMatcher =
    "A/cv::Ptr<cv::DescriptorMatcher>@[std::__1::shared_ptr<cv::DescriptorMatcher>]ConstRef";
inline const std::string kExtractorOver =
    "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::Feature2D>]ConstRef,[cv::Ptr<cv::DescriptorMatcher>]ConstRef";
inline const std::string kExtractorCopy = "A/cv::BOWImgDescriptorExtractor@[cv::BOWImgDescriptorExtractor]ConstRef";

inline HArray bruteForce(int norm = cv::NORM_L2) { return make(kBruteForce, {lit(i64(norm)), lit(i64(0))}); }
// The add of `matcher` given an input proxy over the matrix `m`.
inline void addTo(const HArray& matcher, const HArray& m) {
    Owned o;
    expectSilent(call(kAdd, {&matcher, &o.make("cv::_InputArray", kMatInput, {&m})}));
}
// An owned matrix of `d`, kept by the scene, added to `matcher`: the
// scene's equal matrix is then `d`.
inline void addOwned(Scene& s, const HArray& matcher, const cv::Mat& d) {
    addTo(matcher, s.o.keep("cv::Mat", hostimages::matrixOf(d)));
    s.equal = d;
}
// The scene's referrer: a brute-force matcher whose add was given a view of
// the scene's vector.
inline void matcherAddedAView(Scene& s) {
    const HArray& view = descriptorView(s);
    s.referrerClass = "cv::BFMatcher";
    s.referrer = bruteForce();
    addTo(s.referrer, view);
}
// The scene's referrer: a FLANN matcher whose add was given a view of the
// scene's vector, then trained.
inline void flannTrainedOverAView(Scene& s) {
    const HArray& view = descriptorView(s);
    s.referrerClass = "cv::FlannBasedMatcher";
    s.referrer = make(kFlann, {});
    addTo(s.referrer, view);
    expectSilent(call(kFlannTrain, {&s.referrer}));
}
// The scene's referrer: the brute-force matcher an extractor was made with,
// whose vocabulary was set to a view of the scene's vector (the matcher keeps
// it too); the extractor, kept by the scene.
inline const HArray& extractorOverAView(Scene& s) {
    const HArray& view = descriptorView(s);
    s.referrerClass = "cv::BFMatcher";
    s.referrer = bruteForce();
    const HArray& dm = s.o.make("cv::Ptr<cv::DescriptorMatcher>", kSharedMatcher, {&s.referrer});
    const HArray& extractor = s.o.make("cv::BOWImgDescriptorExtractor",
                                       "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::DescriptorMatcher>]ConstRef", {&dm});
    expectSilent(call(kSetVocabulary, {&extractor, &view}));
    return extractor;
}
inline cv::Ptr<cv::DescriptorMatcher> flannMatcher() { return cv::makePtr<cv::FlannBasedMatcher>(); }
// OpenCV's matcher of `make` without descriptors.
inline DirectMatcher emptyOf(std::function<cv::Ptr<cv::DescriptorMatcher>()> make) {
    return [make](const Scene&) { return make(); };
}
inline std::vector<std::size_t> matcherFreed() {
    std::vector<std::size_t> freed = freedOf<float>(32);
    for (std::size_t size : {sizeof(cv::BFMatcher), sizeof(cv::FlannBasedMatcher), 2 * sizeof(cv::Mat)}) freed.push_back(size);
    return freed;
}
inline std::vector<unsigned char> bytesIn(const cv::Mat& m) { return std::vector<unsigned char>(m.datastart, m.dataend); }

// ---- extractors over an ORB and a Hamming matcher (u5., v.) -------------------------------

// An ORB (the stitcher's feature finder, as in s.) and a Hamming matcher
// from its factory: the finder's and the matcher's pointers, kept by the scene.
struct ExtractorParts {
    const HArray* finder;
    const HArray* matcher;
};
inline ExtractorParts extractorParts(Scene& s) {
    const HArray& stitcher = s.o.make("cv::Ptr<cv::Stitcher>", kStitcherCreate, {lit(i64(cv::Stitcher::PANORAMA))});
    const HArray stitcherObject = make(kStitcherBase, {&stitcher});
    const HArray& finder =
        s.o.make("cv::Ptr<cv::Feature2D>", "MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]", {&stitcherObject});
    const HArray& matcher = s.o.make("cv::Ptr<cv::DescriptorMatcher>", kMatcherFactory, {lit(HArray::str("BruteForce-Hamming"))});
    return {&finder, &matcher};
}
inline void vocabularyOf(const HArray& extractor, const cv::Mat& words) {
    Owned o;
    expectSilent(call(kSetVocabulary, {&extractor, &o.keep("cv::Mat", hostimages::matrixOf<unsigned char>(words))}));
}

// ---- models trained on a few samples (u2., u18., u21.) ---------------------------------

inline const cv::Mat kModelSamples = (cv::Mat_<float>(6, 2) << 0, 0, 1, 0, 0, 1, 5, 5, 6, 5, 5, 6);
inline const cv::Mat kModelLabels = (cv::Mat_<int>(6, 1) << 0, 0, 0, 1, 1, 1);
inline const cv::Mat kModelQuery = (cv::Mat_<float>(1, 2) << 4, 4.5f);
inline const std::string kModelTrain =
    "MF/cv::ml::StatModel/train@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[bool]";
inline const std::string kModelPredict =
    "MF/cv::ml::StatModel/predict@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[float]";

// A model whose setter is given a 1x2 view of doubles, then trained on the
// samples above: its class, factory, setter and getter of what it keeps,
// the settings its keys are given (setter keys and their values), OpenCV's
// model set and trained alike, and what that answers of what it kept.
struct KeptModel {
    std::string name, cls, create, set, get;
    std::vector<std::pair<std::string, HArray>> settings;
    std::function<cv::Ptr<cv::ml::StatModel>(const cv::Mat& view)> direct;
    std::function<cv::Mat(const cv::ml::StatModel&)> got;
};
// A linear SVM of `type` (a C-SVC or a nu-SVC), its class weights the view.
inline KeptModel svmModel(int type) {
    std::vector<std::pair<std::string, HArray>> settings = {{"MF/cv::ml::SVM/setType@[int]#[void]", i64(type)},
                                                            {"MF/cv::ml::SVM/setKernel@[int]#[void]", i64(cv::ml::SVM::LINEAR)}};
    if (type == cv::ml::SVM::NU_SVC) settings.emplace_back("MF/cv::ml::SVM/setNu@[double]#[void]", f64(0.5));
    return {type == cv::ml::SVM::C_SVC ? "a C-SVC" : "a nu-SVC", "cv::ml::SVM",
            "MF/static/cv::ml::SVM/create#[cv::Ptr<cv::ml::SVM>]", "MF/cv::ml::SVM/setClassWeights@[cv::Mat]ConstRef#[void]",
            "MF/cv::ml::SVM/getClassWeights#[cv::Mat]", std::move(settings),
            [type](const cv::Mat& w) {
                cv::Ptr<cv::ml::SVM> m = cv::ml::SVM::create();
                m->setType(type);
                m->setKernel(cv::ml::SVM::LINEAR);
                if (type == cv::ml::SVM::NU_SVC) m->setNu(0.5);
                m->setClassWeights(w);
                m->train(kModelSamples, cv::ml::ROW_SAMPLE, kModelLabels);
                return cv::Ptr<cv::ml::StatModel>(m);
            },
            [](const cv::ml::StatModel& m) { return dynamic_cast<const cv::ml::SVM&>(m).getClassWeights(); }};
}
// A tree of depth 3, its priors the view.
inline KeptModel treeModel() {
    return {"a tree", "cv::ml::DTrees", "MF/static/cv::ml::DTrees/create#[cv::Ptr<cv::ml::DTrees>]",
            "MF/cv::ml::DTrees/setPriors@[cv::Mat]ConstRef#[void]", "MF/cv::ml::DTrees/getPriors#[cv::Mat]",
            {{"MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", i64(3)},
             {"MF/cv::ml::DTrees/setMinSampleCount@[int]#[void]", i64(1)},
             {"MF/cv::ml::DTrees/setCVFolds@[int]#[void]", i64(0)}},
            [](const cv::Mat& p) {
                cv::Ptr<cv::ml::DTrees> m = cv::ml::DTrees::create();
                m->setMaxDepth(3);
                m->setMinSampleCount(1);
                m->setCVFolds(0);
                m->setPriors(p);
                m->train(kModelSamples, cv::ml::ROW_SAMPLE, kModelLabels);
                return cv::Ptr<cv::ml::StatModel>(m);
            },
            [](const cv::ml::StatModel& m) { return dynamic_cast<const cv::ml::DTrees&>(m).getPriors(); }};
}
// The referrer (borrowed from its factory's pointer, which the scene keeps):
// such a model given its settings and the view by its setter, then trained.
inline void trainedOverView(Scene& s, const KeptModel& m) {
    const HArray& view = viewOver<double>(s, {1, 2}, 1);
    const HArray& ptr = s.o.make("cv::Ptr<" + m.cls + ">", m.create);
    s.referrerClass = m.cls;
    s.referrer = make("MF/static/BasePtr<" + m.cls + ">/getBasePtr@[cv::Ptr<" + m.cls + ">]#[" + m.cls + "]Ptr", {&ptr});
    s.borrowed = true;
    for (const auto& [key, value] : m.settings) expectSilent(call(key, {&s.referrer, &value}));
    expectSilent(call(m.set, {&s.referrer, &view}));
    Owned o;
    const auto in = [&o](const cv::Mat& v) -> const HArray& {
        return o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf(v))});
    };
    const CallResult r = call(kModelTrain, {&s.referrer, &in(kModelSamples), lit(i64(cv::ml::ROW_SAMPLE)), &in(kModelLabels)});
    ASSERT_TRUE(r.ok()) << reportText(r);
    EXPECT_EQ(numberOf(r.outputs[0]), "1");
}
// Its getter of what it kept, and a prediction (which reads neither class
// weights nor priors), held to OpenCV's model.
inline std::vector<Use> keptModelUses(const KeptModel& m) {
    return {{m.get, m.get, 0,
             [m](Scene& s) { return single(s, call(m.get, {&s.referrer}), readAndRelease<cv::Mat>("cv::Mat", matOf)); },
             [m](Scene& s) { return matText(m.got(*m.direct(s.equal))); }},
            {"predict", kModelPredict, 0,
             [](Scene& s) {
                 Owned o;
                 const HArray& q = o.make("cv::_InputArray", kMatInput, {&o.keep("cv::Mat", hostimages::matrixOf(kModelQuery))});
                 return single(s, call(kModelPredict, {&s.referrer, &q}), numberOf);
             },
             [m](Scene& s) { return num(m.direct(s.equal)->predict(kModelQuery)); }, false}};
}

}  // namespace records_headers
