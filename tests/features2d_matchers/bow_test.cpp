// The bag-of-words trainers and image descriptor extractor, compared with
// OpenCV's on the same descriptors, images and random state.
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/classids.hpp"
#include "common/documents.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"
#include "features2d_matchers/matchers.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mtest;

// The class identities the tests expect in a handle's classID field after a constructor key has
// made the object.
inline constexpr std::uint32_t kTrainer = classid::of<cv::BOWKMeansTrainer>,
                               kExtractor = classid::of<cv::BOWImgDescriptorExtractor>;
// A key spells out the parameter types after "@" and, for methods, the result type after "#". The
// trainer's constructor has one key whatever the number of inputs: the tests call it with one to
// four of them.
const std::string kTrainerNew = "A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]";
const std::string kExtractorNew = "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::Feature2D>]ConstRef,[cv::Ptr<cv::DescriptorMatcher>]ConstRef";
const std::string kExtractorFromMatcher = "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::DescriptorMatcher>]ConstRef";
const std::string kSetVocabulary = "MF/cv::BOWImgDescriptorExtractor/setVocabulary@[cv::Mat]ConstRef#[void]";
// The method's result type is void: what it computes comes back through the two Ref parameters, so
// callers pass a keypoint array and a matrix and read those same handles afterwards.
const std::string kCompute2 = "MF/cv::BOWImgDescriptorExtractor/compute2@[cv::Mat]ConstRef,[" + kVecKeyPoint + "]Ref,[cv::Mat]Ref#[void]";

// Shares the test image and the reference computation, so that each comparison with OpenCV runs on
// the same pixels.
class BagOfWords : public libtest::OneThreadTest {
protected:
    const cv::Mat image = testImage();

    // The descriptor OpenCV's own extractor over `extractor` and the matcher
    // named `matcher` gives for `keypoints` of the image; compute2 leaves the
    // keypoints it used in `keypoints`.
    cv::Mat referenceDescriptor(const cv::Ptr<cv::Feature2D>& extractor, const std::string& matcher, const cv::Mat& vocabulary,
                                std::vector<cv::KeyPoint>& keypoints) const {
        cv::BOWImgDescriptorExtractor ref(extractor, cv::DescriptorMatcher::create(matcher));
        // The vocabulary has to be set before compute2: this call hands its rows to the matcher as
        // train descriptors, and the histogram gets one bin per row.
        ref.setVocabulary(vocabulary);
        cv::Mat descriptor;
        ref.compute2(image, keypoints, descriptor);
        return descriptor;
    }
};

// Builds a trainer with one to four inputs, feeds it two matrices and compares its clusterings
// with those of a library trainer built from the same arguments.
TEST_F(BagOfWords, KMeansTrainerClustersAsOpenCV) {
    // Both have 16 columns, because a trainer merges what it holds into one matrix. Their 60 and
    // 40 rows give the count of 100 checked below.
    const cv::Mat a = descriptors(60, 16, CV_32F, 21), b = descriptors(40, 16, CV_32F, 22);
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.01);
    // A case passes the first `inputs` of the four constructor arguments; `reference` is built
    // with the same ones, so the arguments left out must fall back to the library's defaults.
    struct Case {
        const char* name;
        std::size_t inputs;
        cv::BOWKMeansTrainer reference;
    };
    const std::vector<Case> cases = {
        {"one input", 1, cv::BOWKMeansTrainer(6)},
        {"criteria", 2, cv::BOWKMeansTrainer(6, criteria)},
        {"attempts", 3, cv::BOWKMeansTrainer(6, criteria, 2)},
        {"random centres", 4, cv::BOWKMeansTrainer(6, criteria, 2, cv::KMEANS_RANDOM_CENTERS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owned o;
        // The one-element vectors are temporaries that live until the end of this statement, so
        // the pointers into them are good for this call and must not be kept beyond it.
        const HArray& crit = o.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]",
                                    {&*std::vector<HArray>{i64(criteria.type)}.begin(), &*std::vector<HArray>{i64(20)}.begin(),
                                     &*std::vector<HArray>{f64(0.01)}.begin()});
        // The input list holds pointers into this vector, so it must not grow or be reassigned
        // before the constructor has been called.
        const std::vector<HArray> all = {i64(6), crit, i64(2), i64(cv::KMEANS_RANDOM_CENTERS)};
        std::vector<const HArray*> in;
        for (std::size_t i = 0; i < c.inputs; ++i) in.push_back(&all[i]);
        const HArray& t = o.make("cv::BOWKMeansTrainer", kTrainerNew, in);
        EXPECT_EQ(readHandle(t).classID, kTrainer);
        // Taken before anything is added, so that the checks below can tell the size recorded in
        // the handle from the size of the trainer's own vector.
        const HArray descs = make("MF/cv::BOWTrainer/getDescriptors#[" + kVecMat + "]ConstRef", {&t});
        EXPECT_EQ(readContainer(descs).dimensions, (std::vector<std::int64_t>{0}));
        for (const cv::Mat* m : {&a, &b}) expectSilent(call("MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]", {&t, &o.mat(*m)}));
        // The recorded dimensions do not follow the adds: the vector now holds two matrices, yet
        // the handle still reads 0 until updateQDA makes one with the current size.
        EXPECT_EQ(readContainer(descs).dimensions, (std::vector<std::int64_t>{0}));
        EXPECT_EQ(readContainer(make("V/cv::Mat/updateQDA", {&descs})).dimensions, (std::vector<std::int64_t>{2}));
        EXPECT_EQ(make("MF/cv::BOWTrainer/descriptorsCount#[int]", {&t}).scalarValue<long long>(), 100);
        // The case is const and add is not, so the reference works on a copy.
        cv::BOWKMeansTrainer ref = c.reference;
        ref.add(a);
        ref.add(b);
        // The same clustering reached through the base class's key and the derived class's. It
        // leaves the collected descriptors in place, so it can run twice on one trainer.
        for (const std::string key : {"MF/cv::BOWTrainer/cluster#[cv::Mat]", "MF/cv::BOWKMeansTrainer/cluster#[cv::Mat]"}) {
            // kmeans draws its starting centres from OpenCV's random generator and advances it.
            // The seed is therefore set again before the reference run; otherwise the two would
            // start from different centres and could differ.
            cv::setRNGSeed(5);
            const HArray& vocabulary = o.make("cv::Mat", key, {&t});
            cv::setRNGSeed(5);
            EXPECT_TRUE(sameMat(objectOf<cv::Mat>(vocabulary), ref.cluster()));
        }
        // Clustering given descriptors.
        const HArray& given = o.mat(a);
        cv::setRNGSeed(6);
        const HArray& ofGiven = o.make("cv::Mat", "MF/cv::BOWKMeansTrainer/cluster@[cv::Mat]ConstRef#[cv::Mat]", {&t, &given});
        cv::setRNGSeed(6);
        // Only the 60 rows of `a` are clustered here, not the 100 rows the trainer has collected.
        EXPECT_TRUE(sameMat(objectOf<cv::Mat>(ofGiven), ref.cluster(a)));
    }
    // A copy has a collection of its own; the vocabulary outlives the trainer.
    Owned o;
    const HArray six = i64(6);
    const HArray& t = o.make("cv::BOWKMeansTrainer", kTrainerNew, {&six});
    const HArray& ah = o.mat(a);
    expectSilent(call("MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]", {&t, &ah}));
    const HArray& copy = o.make("cv::BOWKMeansTrainer", "A/cv::BOWKMeansTrainer@[cv::BOWKMeansTrainer]ConstRef", {&t});
    // Clearing the copy must leave the source's 60 rows counted, which shows that the two do not
    // share one vector.
    expectSilent(call("MF/cv::BOWTrainer/clear#[void]", {&copy}));
    EXPECT_EQ(make("MF/cv::BOWTrainer/descriptorsCount#[int]", {&copy}).scalarValue<long long>(), 0);
    EXPECT_EQ(make("MF/cv::BOWTrainer/descriptorsCount#[int]", {&t}).scalarValue<long long>(), 60);
    const HArray& vocabulary = o.make("cv::Mat", "MF/cv::BOWTrainer/cluster#[cv::Mat]", {&t});
    // The base class's delete key refuses this handle, and the trainer stays alive: the next line
    // still releases it.
    expectError(call("D/cv::BOWTrainer", {&t}), kInterface, kAccessViolation);
    // Released ahead of the other objects so that the vocabulary is read when its trainer is gone.
    // It still has its 6 rows, one per cluster.
    o.releaseNow(t);
    EXPECT_EQ(objectOf<cv::Mat>(vocabulary).rows, 6);
    // A wrong number of inputs, none here and five on the next line where the constructor takes at
    // most four, is expected to pass without an error.
    expectSilent(call(kTrainerNew, {}));
    expectSilent(call(kTrainerNew, {&six, &six, &six, &six, &six}));
    // The handle still points at a k-means trainer, but its classID now names the base class. The
    // derived class's method goes by that field and refuses it.
    const HArray asBase = withFields(copy, [](HandleFields& f) { f.classID = classid::of<cv::BOWTrainer>; });
    expectError(call("MF/cv::BOWKMeansTrainer/cluster#[cv::Mat]", {&asBase}), kInterface, kAccessViolation);
}

// An image's bag-of-words descriptor: SIFT describes the keypoints and a
// brute-force matcher assigns them to the words of a k-means vocabulary.
TEST_F(BagOfWords, ExtractorDescribesAsOpenCV) {
    Owned o;
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat siftDescriptors;
    cv::SIFT::create()->detectAndCompute(image, cv::noArray(), keypoints, siftDescriptors);
    // kmeans needs at least as many samples as clusters, and the vocabulary below asks for 10.
    ASSERT_GT(keypoints.size(), 20u);
    // Fixes the starting centres, so that the vocabulary does not depend on what drew random
    // numbers before.
    cv::setRNGSeed(9);
    cv::BOWKMeansTrainer trainer(10);
    const cv::Mat vocabulary = trainer.cluster(siftDescriptors);
    cv::Ptr<cv::Feature2D> sift = cv::SIFT::create();
    cv::Ptr<cv::DescriptorMatcher> matcher = cv::DescriptorMatcher::create("BruteForce");
    // Lending shares ownership instead of copying the extractor. The local `sift` and the lent
    // pointer make two owners, the bag-of-words extractor the third, and its copy further down the
    // fourth.
    const HArray& sp = o.lend("cv::Ptr<cv::Feature2D>", sift);
    const HArray& mp = o.lend("cv::Ptr<cv::DescriptorMatcher>", matcher);
    const HArray& e = o.make("cv::BOWImgDescriptorExtractor", kExtractorNew, {&sp, &mp});
    EXPECT_EQ(readHandle(e).classID, kExtractor);
    EXPECT_EQ(sift.use_count(), 3);  // the lent pointer and the extractor share the feature extractor
    const HArray& voc = o.mat(vocabulary);
    expectSilent(call(kSetVocabulary, {&e, &voc}));
    const HArray got = make("MF/cv::BOWImgDescriptorExtractor/getVocabulary#[cv::Mat]ConstRef", {&e});
    EXPECT_EQ(readHandle(got).classID, kMat);
    // No shared pointer of its own: the handle refers to the matrix inside the extractor, so it is
    // usable only while `e` lives.
    EXPECT_EQ(readHandle(got).sharedPtrAddress, 0u);
    EXPECT_TRUE(sameMat(objectOf<cv::Mat>(got), vocabulary));
    // The size is the number of vocabulary words, 10, and not the 128 columns of a SIFT
    // descriptor.
    EXPECT_EQ(make("MF/cv::BOWImgDescriptorExtractor/descriptorSize#[int]", {&e}).scalarValue<long long>(), 10);
    EXPECT_EQ(make("MF/cv::BOWImgDescriptorExtractor/descriptorType#[int]", {&e}).scalarValue<long long>(), CV_32F);

    // compute2 changes the keypoints it is given, so the reference gets a copy and the call under
    // test starts from the untouched list.
    std::vector<cv::KeyPoint> refKeypoints = keypoints;
    const cv::Mat expected = referenceDescriptor(cv::SIFT::create(), "BruteForce", vocabulary, refKeypoints);
    const HArray& kp = keypointArray(o, keypoints);
    const HArray& img = o.mat(image);
    const HArray& out = o.mat(cv::Mat());
    expectSilent(call(kCompute2, {&e, &img, &kp, &out}));
    EXPECT_TRUE(sameMat(objectOf<cv::Mat>(out), expected));
    // The array passed in was changed by the call, so it is compared with the keypoints the
    // reference was left with, not with the detected ones.
    EXPECT_TRUE(sameKeypoints(keypointsIn(kp), refKeypoints));
    // A copy shares what the source holds and describes the same.
    const HArray& copy = o.make("cv::BOWImgDescriptorExtractor", "A/cv::BOWImgDescriptorExtractor@[cv::BOWImgDescriptorExtractor]ConstRef", {&e});
    EXPECT_EQ(sift.use_count(), 4);
    const HArray& out2 = o.mat(cv::Mat());
    // Bound once to the matrix behind `out2`. Later calls write into that same object, so this
    // reference shows each new result.
    const cv::Mat& again = objectOf<cv::Mat>(out2);
    expectSilent(call(kCompute2, {&copy, &img, &kp, &out2}));
    EXPECT_TRUE(sameMat(again, expected));
    // No keypoints: an empty descriptor, as the library answers.
    const HArray& none = o.array("cv::KeyPoint");
    // `out2` still holds the copy's descriptor at this point, so finding it empty shows that the
    // call cleared it and did not merely leave it alone.
    expectSilent(call(kCompute2, {&e, &img, &none, &out2}));
    EXPECT_TRUE(again.empty());
    // One input short, the output matrix: again no error is expected.
    expectSilent(call(kCompute2, {&e, &img, &kp}));
    // The two pointers in the wrong order: each has the other parameter's type, and the call is
    // refused.
    expectError(call(kExtractorNew, {&mp, &sp}), kInterface, kAccessViolation);
}

// The host's own paths to the extractor's parts: a stitcher's feature finder
// (an ORB) and a matcher made by name, over a vocabulary of ORB descriptors.
TEST_F(BagOfWords, ExtractorFromTheHostsPointers) {
    // Here the parts come from other calls of the interface and not from pointers the test lends.
    // The reference is built from a default ORB and a matcher of the same name.
    Owned o;
    const HArray mode = i64(0);
    const HArray& stitcherPtr = o.make("cv::Ptr<cv::Stitcher>", "MF/static/cv::Stitcher/create@[cv::Stitcher::Mode]#[cv::Ptr<cv::Stitcher>]", {&mode});
    // The plain object behind the shared pointer, which featuresFinder is called on. `stitcherPtr`
    // has to stay alive while this handle is used.
    const HArray stitcher = make("MF/static/BasePtr<cv::Stitcher>/getBasePtr@[cv::Ptr<cv::Stitcher>]#[cv::Stitcher]Ptr", {&stitcherPtr});
    const HArray& finder = o.make("cv::Ptr<cv::Feature2D>", "MF/cv::Stitcher/featuresFinder#[cv::Ptr<cv::Feature2D>]", {&stitcher});
    // ORB descriptors are binary strings, which are compared by Hamming distance.
    const HArray name = HArray::str("BruteForce-Hamming");
    const HArray& matcher = o.make("cv::Ptr<cv::DescriptorMatcher>", kCreateByName, {&name});
    const HArray& e = o.make("cv::BOWImgDescriptorExtractor", kExtractorNew, {&finder, &matcher});
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat orbDescriptors;
    cv::ORB::create()->detectAndCompute(image, cv::noArray(), keypoints, orbDescriptors);
    ASSERT_GT(orbDescriptors.rows, 12);
    // kmeans works on float samples and ORB descriptors are bytes, so twelve of the descriptors
    // serve as the words themselves. The clone gives the vocabulary storage of its own, apart from
    // the full matrix.
    const cv::Mat vocabulary = orbDescriptors.rowRange(0, 12).clone();
    expectSilent(call(kSetVocabulary, {&e, &o.mat(vocabulary)}));
    std::vector<cv::KeyPoint> refKeypoints = keypoints;
    const cv::Mat expected = referenceDescriptor(cv::ORB::create(), "BruteForce-Hamming", vocabulary, refKeypoints);
    const HArray& kp = keypointArray(o, keypoints);
    const HArray& out = o.mat(cv::Mat());
    expectSilent(call(kCompute2, {&e, &o.mat(image), &kp, &out}));
    EXPECT_TRUE(sameMat(objectOf<cv::Mat>(out), expected));
    o.releaseNow(matcher);  // the extractor keeps its matcher
    // Runs on the keypoints the first call left in `kp` and must give the same descriptor without
    // the test's own matcher pointer.
    expectSilent(call(kCompute2, {&e, &o.mat(image), &kp, &out}));
    EXPECT_TRUE(sameMat(objectOf<cv::Mat>(out), expected));
}

// The extractor uses its feature extractor and matcher through their
// pointers unchecked, and fills one histogram bin per vocabulary row by the
// matched train row.
TEST_F(BagOfWords, ExtractorRefusesWhatTheLibraryWouldFaultOn) {
    // Shows first that the library itself dies, in setVocabulary for a missing matcher and in
    // compute2 for a missing feature extractor, so that the refusals tested below stand for real
    // faults.
    EXPECT_TRUE(outcomes::killsTheProcess([&] {
        cv::BOWImgDescriptorExtractor b{cv::Ptr<cv::DescriptorMatcher>()};
        b.setVocabulary(cv::Mat::ones(2, 2, CV_32F));
    }));
    EXPECT_TRUE(outcomes::killsTheProcess([&] {
        cv::BOWImgDescriptorExtractor b{cv::DescriptorMatcher::create("BruteForce")};
        // Setting the vocabulary uses only the matcher, so this step succeeds and the death comes
        // from compute2.
        b.setVocabulary(cv::Mat::ones(2, 128, CV_32F));
        std::vector<cv::KeyPoint> k = {cv::KeyPoint(50, 50, 10)};
        cv::Mat d;
        b.compute2(image, k, d);
    }));
    // In the last part the order matters. setVocabulary clears the shared matcher and gives it the
    // 4 words, so compute2 first succeeds with 4 bins. Only then are 30 rows added to the matcher
    // as a second matrix. A match in it can have any train row from 0 to 29, and rows 4 and up
    // have no bin. Setting the vocabulary again would clear the added rows and undo the case.
    IN_CHILD_PROCESS({
        Owned o;
        const cv::Mat vocabulary = descriptors(4, 128, CV_32F, 30);
        const HArray& voc = o.mat(vocabulary);
        const HArray& img = o.mat(image);
        const HArray& out = o.mat(cv::Mat());
        const cv::Mat& histogram = objectOf<cv::Mat>(out);
        const HArray& kp = keypointArray(o, {cv::KeyPoint(100, 100, 12), cv::KeyPoint(150, 120, 16)});
        // Without a matcher (an empty pointer reaches the constructor as it is).
        const HArray& nm = o.make("cv::Ptr<cv::DescriptorMatcher>", "A/cv::Ptr<cv::DescriptorMatcher>");
        const HArray& sp = o.lend("cv::Ptr<cv::Feature2D>", cv::Ptr<cv::Feature2D>(cv::SIFT::create()));
        const HArray& hollow = o.make("cv::BOWImgDescriptorExtractor", kExtractorNew, {&sp, &nm});
        expectError(call(kSetVocabulary, {&hollow, &voc}), kInterface, kInvalidArgument);
        expectError(call(kCompute2, {&hollow, &img, &kp, &out}), kInterface, kInvalidArgument);
        // Without a feature extractor.
        cv::Ptr<cv::DescriptorMatcher> matcher = cv::DescriptorMatcher::create("BruteForce");
        const HArray& mp = o.lend("cv::Ptr<cv::DescriptorMatcher>", matcher);
        const HArray& matcherOnly = o.make("cv::BOWImgDescriptorExtractor", kExtractorFromMatcher, {&mp});
        expectSilent(call(kSetVocabulary, {&matcherOnly, &voc}));
        expectError(call(kCompute2, {&matcherOnly, &img, &kp, &out}), kInterface, kInvalidArgument);
        // Train rows past the vocabulary: descriptors added to the shared matcher since.
        const HArray& full = o.make("cv::BOWImgDescriptorExtractor", kExtractorNew, {&sp, &mp});
        expectSilent(call(kSetVocabulary, {&full, &voc}));
        expectSilent(call(kCompute2, {&full, &img, &kp, &out}));
        EXPECT_EQ(histogram.cols, 4);
        matcher->add(descriptors(30, 128, CV_32F, 31));
        expectError(call(kCompute2, {&full, &img, &kp, &out}), kInterface, kInvalidArgument);
        reasontable::expectExactly({
            {kSetVocabulary,
             {&hollow, &voc},
             "InvalidArgument: the extractor's matcher (made with an empty one) is an empty pointer, which the library "
             "dereferences unchecked"},
            {kCompute2,
             {&matcherOnly, &img, &kp, &out},
             "InvalidArgument: the extractor's feature extractor (made from a matcher alone) is an empty pointer, "
             "which the library dereferences unchecked"},
            {kCompute2,
             {&full, &img, &kp, &out},
             "InvalidArgument: a matrix of the matcher's train descriptors has 30 rows, past the vocabulary's 4 words "
             "(a histogram bin each): descriptors added to the shared matcher, or a vocabulary changed in place, "
             "index past the histogram"},
        });
        // A keypoint container over a raw buffer is reported as a handle without an object.
        const HArray sizes = i64row({1, 2});
        const HArray& buffer = o.keepArray("cv::KeyPoint", make("V/cv::KeyPoint/createBySize", {&sizes}));
        expectError(call(kCompute2, {&full, &img, &buffer, &out}), kInterface, errors::kNullObject);
    });
}

// The extractor's nearest-neighbour matcher builds its index from the settings
// it read (a single k-d tree of leaves of no descriptors splits without
// end) the first time the extractor matches with it; leaves of one build.
TEST_F(BagOfWords, ExtractorMatchersBuildTheIndicesTheirSettingsAllow) {
    const cv::Mat vocabulary = descriptors(4, 128, CV_32F, 32);
    const std::vector<cv::KeyPoint> keypoints = {cv::KeyPoint(100, 100, 12), cv::KeyPoint(150, 120, 16)};
    // Gives the text of a matcher with the wanted leaf size. A range of descriptors becomes a leaf
    // once it holds no more than that many: with 1, a single descriptor ends the splitting; with
    // 0, even a range of one is split again.
    const auto settings = [](int leaf) {
        auto p = cv::makePtr<cv::flann::IndexParams>();
        p->setAlgorithm(cvflann::FLANN_INDEX_KDTREE_SINGLE);
        p->setInt("leaf_max_size", leaf);
        return documents::writtenBy(cv::FlannBasedMatcher(p, cv::makePtr<cv::flann::SearchParams>()));
    };
    // The library's side: reads the settings into a matcher and computes the histogram with no
    // interface between. The index is built inside compute2, so that is where a leaf size of 0
    // takes effect.
    const auto direct = [&](const std::string& text, cv::Mat& histogram) {
        auto matcher = cv::makePtr<cv::FlannBasedMatcher>();
        documents::readDirectly(*matcher, text);
        cv::BOWImgDescriptorExtractor b(cv::SIFT::create(), matcher);
        b.setVocabulary(vocabulary);
        // The shared keypoints are const and compute2 writes to its list, so each run takes a
        // copy.
        std::vector<cv::KeyPoint> k = keypoints;
        b.compute2(image, k, histogram);
    };
    // The same steps through the interface. The result of compute2 is returned unchecked, because
    // one caller expects a refusal and the other a histogram.
    const auto keys = [&](Owned& o, const std::string& text, const HArray& out) {
        auto matcher = cv::makePtr<cv::FlannBasedMatcher>();
        // One matcher is lent under two types: the extractor's constructor takes the base pointer,
        // and read is called on the FlannBasedMatcher. Both share the object, so settings read
        // through one are those the extractor matches with.
        const HArray& mp = o.lend("cv::Ptr<cv::DescriptorMatcher>", cv::Ptr<cv::DescriptorMatcher>(matcher));
        const HArray& m = o.lend("cv::Ptr<cv::FlannBasedMatcher>", matcher);
        const HArray object = make(pointers::basePtrKey("cv::FlannBasedMatcher"), {&m});
        // The settings must be in place before compute2, whose first match builds the index from
        // them.
        expectSilent(call("MF/cv::FlannBasedMatcher/read@[cv::FileNode]ConstRef#[void]", {&object, &o.readBack(text)}));
        const HArray& sp = o.lend("cv::Ptr<cv::Feature2D>", cv::Ptr<cv::Feature2D>(cv::SIFT::create()));
        const HArray& e = o.make("cv::BOWImgDescriptorExtractor", kExtractorNew, {&sp, &mp});
        expectSilent(call(kSetVocabulary, {&e, &o.mat(vocabulary)}));
        return call(kCompute2, {&e, &o.mat(image), &keypointArray(o, keypoints), &out});
    };
    EXPECT_EQ(outcomes::directEnd(
                  [&] {
                      cv::Mat histogram;
                      direct(settings(0), histogram);
                  },
                  outcomes::kDeathSeconds),
              outcomes::End::Dies);
    // Runs in a child, so that if the call were not refused, the endless splitting would end the
    // child and fail this check without taking the other tests down.
    EXPECT_TRUE(checks::survivesInChild(
        [&] {
            Owned o;
            return checks::refusedWith(keys(o, settings(0), o.mat(cv::Mat())), kInvalidArgument);
        },
        30));
    Owned o;
    const HArray& out = o.mat(cv::Mat());
    expectSilent(keys(o, settings(1), out));
    cv::Mat expected;
    // The matcher is a new one read from the same text, so the two histograms come from separately
    // built indices.
    direct(settings(1), expected);
    EXPECT_TRUE(sameMat(objectOf<cv::Mat>(out), expected));
}

// The trainer clusters with kmeans under the criteria it was made with, which
// it cannot tell back: an epsilon whose square reaches DBL_MAX makes kmeans
// end its first iteration before it labels a sample and then index the
// centres by the labels nothing set (the direct call over storage filled as
// reused memory may hold it: the index lands gigabytes away). Refused where
// the trainer is made; epsilons below, criteria without one, and initial
// labels (which the trainer cannot give: the library's error once it
// clusters) make trainers that cluster as the library's.
TEST_F(BagOfWords, KMeansTrainerRefusesCriteriaThatLeaveTheLabelsUnset) {
    const cv::Mat a = descriptors(60, 16, CV_32F, 21);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(outcomes::endsAs(outcomes::directEnd([&] {
                                     // With every byte 0xa5, an unset int label reads as
                                     // -1515870811. Times a centre row of 16 floats, 64 bytes,
                                     // that points about 97 GB before the centres, so the access
                                     // faults instead of hitting mapped memory by chance.
                                     guardpages::unsetElementsByte = 0xa5;
                                     cv::BOWKMeansTrainer(6, cv::TermCriteria(cv::TermCriteria::EPS, 10, inf), 1).cluster(a);
                                 }),
                                 outcomes::End::DiesFarAway));
    // The object belongs to `o`, and the returned reference must not outlive it. The explicit
    // return type matters: without it the lambda would return a copy of the handle.
    const auto criteria = [](Owned& o, int type, double eps) -> const HArray& {
        const std::vector<HArray> in = {i64(type), i64(10), f64(eps)};
        return o.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]", {&in[0], &in[1], &in[2]});
    };
    // DBL_MAX is about 1.798e308, so the limit for epsilon is near 1.34e154. 1.4e154 squared would
    // be 1.96e308, just past it. The second case shows that an iteration count beside the epsilon
    // does not help.
    for (const auto& [type, eps] : std::vector<std::pair<int, double>>{
             {cv::TermCriteria::EPS, inf}, {cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 1e300}, {cv::TermCriteria::EPS, 1.4e154}}) {
        SCOPED_TRACE(eps);
        Owned o;
        const HArray six = i64(6), one = i64(1), pp = i64(cv::KMEANS_PP_CENTERS);
        const HArray& c = criteria(o, type, eps);
        expectError(call(kTrainerNew, {&six, &c}), kInterface, kInvalidArgument);
        // Refused with all four inputs as well: neither the number of attempts nor the way of
        // choosing centres makes such criteria usable.
        expectError(call(kTrainerNew, {&six, &c, &one, &pp}), kInterface, kInvalidArgument);
    }
    // The accepted side: 1e150 squared is 1e300, still below DBL_MAX; with COUNT alone the epsilon
    // is not used; and with initial labels the trainer can be made, but clustering fails with the
    // library's own error.
    for (const auto& [type, eps, flags] : std::vector<std::tuple<int, double, int>>{
             {cv::TermCriteria::EPS, 1e150, cv::KMEANS_PP_CENTERS}, {cv::TermCriteria::COUNT, inf, cv::KMEANS_PP_CENTERS},
             {cv::TermCriteria::EPS, inf, cv::KMEANS_USE_INITIAL_LABELS}}) {
        SCOPED_TRACE(testing::Message() << type << " " << eps << " " << flags);
        Owned o;
        const HArray six = i64(6), one = i64(1), f = i64(flags);
        const HArray& t = o.make("cv::BOWKMeansTrainer", kTrainerNew, {&six, &criteria(o, type, eps), &one, &f});
        const HArray& given = o.mat(a);
        cv::BOWKMeansTrainer ref(6, cv::TermCriteria(type, 10, eps), 1, flags);
        std::string error;
        cv::Mat expected;
        cv::setRNGSeed(8);
        // The reference decides what to expect: an exception text means the call must fail too, an
        // empty one means it must return the same centres.
        try {
            expected = ref.cluster(a);
        } catch (const cv::Exception& e) {
            error = e.what();
        }
        // Set again whether the reference returned or threw, since it may have drawn random
        // numbers before either.
        cv::setRNGSeed(8);
        const testhost::CallResult r = call("MF/cv::BOWKMeansTrainer/cluster@[cv::Mat]ConstRef#[cv::Mat]", {&t, &given});
        if (!error.empty()) {
            expectError(r, kStd, "labels");
            continue;
        }
        // Stops the test here if there is no output, as the next line reads the first one.
        ASSERT_EQ(r.outputs.size(), 1u);
        EXPECT_TRUE(sameMat(objectOf<cv::Mat>(o.keep("cv::Mat", r.outputs[0])), expected));
    }
}

// A trainer merges its descriptors into the rows its count says, which its
// adds alone keep: descriptors the host changed through the vector the
// trainer lends (a header taken out, one of another width) are refused
// before clustering, with the counts; put back to what the count says, they
// cluster as OpenCV's trainer given the same descriptors does.
TEST_F(BagOfWords, KMeansTrainerRefusesDescriptorsItsCountNoLongerDescribes) {
    // `c` has the shape of `b` but is a separate matrix, so it can take the place of `b` later
    // without upsetting the count.
    const cv::Mat a = descriptors(60, 16, CV_32F, 21), b = descriptors(40, 16, CV_32F, 22), c = descriptors(40, 16, CV_32F, 23);
    Owned o;
    const HArray six = i64(6);
    const HArray& t = o.make("cv::BOWKMeansTrainer", kTrainerNew, {&six});
    for (const cv::Mat* m : {&a, &b}) expectSilent(call("MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]", {&t, &o.mat(*m)}));
    // Refers to the trainer's own vector, so the changes made through it below reach the trainer
    // while its count stays at 100.
    const HArray lent = make("MF/cv::BOWTrainer/getDescriptors#[" + kVecMat + "]ConstRef", {&t});
    const auto clusterings = [&](const std::string& expected) {
        for (const std::string key : {"MF/cv::BOWTrainer/cluster#[cv::Mat]", "MF/cv::BOWKMeansTrainer/cluster#[cv::Mat]"}) {
            SCOPED_TRACE(key);
            // Cuts the class name out of the key, from after "MF/" up to the next slash:
            // "MF/cv::BOWTrainer/cluster#[cv::Mat]" gives "cv::BOWTrainer", which the message must
            // name.
            const std::string cls = key.substr(3, key.find('/', 3) - 3);
            const testhost::CallResult r = call(key, {&t});
            expectError(r, kInterface, kInvalidArgument);
            EXPECT_EQ(r.errorMessage, "InvalidArgument: input 0 (" + cls + ") " + expected);
        }
    };
    // Takes out `b`, leaving 60 rows against a count of 100. removeLast returns the removed
    // matrix, which is released at once because nothing else here uses it.
    release("cv::Mat", make("V/cv::Mat/removeLast", {&lent}));
    clusterings("holds descriptors of 60 rows where its count of them says 100 (its descriptors were changed since its "
                "adds): its clustering would merge rows it never filled");
    const cv::Mat narrow = descriptors(40, 8, CV_32F, 24);
    // The 40 narrow rows bring the total back to 100, so the row count agrees again and only the
    // differing width is left to be refused.
    expectSilent(call("V/cv::Mat/append", {&lent, &o.mat(narrow)}));
    clusterings("holds a descriptor 1 of 8 columns of type 5, where its first is of 16 columns of type 5: its clustering "
                "would merge none of its rows");
    const HArray one = i64(1);
    // Positions start at 0, so this replaces the narrow matrix and keeps `a` in front. The vector
    // again holds 60 and 40 rows of 16 columns.
    expectSilent(call("V/cv::Mat/setElem", {&lent, &one, &o.mat(c)}));
    EXPECT_EQ(make("MF/cv::BOWTrainer/descriptorsCount#[int]", {&t}).scalarValue<long long>(), 100);
    // The reference is given `a` and `c`, what the vector holds now, and not `b`, which was added
    // through the trainer.
    cv::BOWKMeansTrainer ref(6);
    ref.add(a);
    ref.add(c);
    cv::setRNGSeed(5);
    const HArray& vocabulary = o.make("cv::Mat", "MF/cv::BOWKMeansTrainer/cluster#[cv::Mat]", {&t});
    cv::setRNGSeed(5);
    EXPECT_TRUE(sameMat(objectOf<cv::Mat>(vocabulary), ref.cluster()));
}

}  // namespace QX_UNIT
}  // namespace
