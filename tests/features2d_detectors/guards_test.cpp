// Inputs on which the image library itself faults, refused by the detector
// keys before the call. Each refusal runs in a child process, which must
// survive it; where the direct library call dies reliably, a second child
// shows that it does.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "common/features2d.hpp"
#include "common/outcomes.hpp"
#include "common/onethread.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace ftest;

struct DetectorOf {
    const char* name;
    std::string cls, factory;
    std::function<cv::Ptr<cv::Feature2D>()> reference;
};
std::vector<DetectorOf> detectors() {
    return {
        {"FAST", "cv::FastFeatureDetector",
         "MF/static/cv::FastFeatureDetector/create@[int],[bool],[cv::FastFeatureDetector::DetectorType]#[cv::Ptr<cv::FastFeatureDetector>]",
         [] { return cv::FastFeatureDetector::create(); }},
        {"AGAST", "cv::AgastFeatureDetector",
         "MF/static/cv::AgastFeatureDetector/create@[int],[bool],[cv::AgastFeatureDetector::DetectorType]#[cv::Ptr<cv::AgastFeatureDetector>]",
         [] { return cv::AgastFeatureDetector::create(); }},
        {"MSER", "cv::MSER", "MF/static/cv::MSER/create@[int],[int],[int],[double],[double],[int],[double],[double],[int]#[cv::Ptr<cv::MSER>]",
         [] { return cv::MSER::create(); }},
        {"ORB", "cv::ORB",
         "MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]",
         [] { return cv::ORB::create(); }},
        {"SIFT", "cv::SIFT", "MF/static/cv::SIFT/create@[int],[int],[double],[double],[double]#[cv::Ptr<cv::SIFT>]",
         [] { return cv::SIFT::create(); }},
        {"BRISK", "cv::BRISK", "MF/static/cv::BRISK/create@[int],[int],[float]#[cv::Ptr<cv::BRISK>]", [] { return cv::BRISK::create(); }},
        {"KAZE", "cv::KAZE",
         "MF/static/cv::KAZE/create@[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::KAZE>]",
         [] { return cv::KAZE::create(); }},
        {"AKAZE", "cv::AKAZE",
         "MF/static/cv::AKAZE/create@[cv::AKAZE::DescriptorType],[int],[int],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::AKAZE>]",
         [] { return cv::AKAZE::create(); }},
        {"blobs", "cv::SimpleBlobDetector",
         "MF/static/cv::SimpleBlobDetector/create@[cv::SimpleBlobDetector::Params]ConstRef#[cv::Ptr<cv::SimpleBlobDetector>]",
         [] { return cv::SimpleBlobDetector::create(); }},
    };
}

class DetectorGuards : public libtest::OneThreadTest {
protected:
    const cv::Mat image = testImage();
};

// The detectors filter their keypoints through the mask by position: a mask
// with fewer rows than the image (here two very long rows) is read far
// outside its data.
// (Where those reads land depends on the process's mappings, so the direct
// call does not die reliably and is not shown here.)
TEST_F(DetectorGuards, MaskSmallerThanTheImageIsRefused) {
    for (const DetectorOf& d : detectors()) {
        SCOPED_TRACE(d.name);
        IN_CHILD_PROCESS({
            Owned o;
            const Made made = create(o, d.cls, d.factory);
            const HArray& in = o.input(image);
            cv::Mat small(2, 200000, CV_8U, cv::Scalar(255));
            const HArray& maskIn = o.input(small);
            const HArray& kp = keypointArray(o, {cv::KeyPoint(1, 1, 1)});
            expectError(call(kDetect, {&made.object, &in, &kp, &maskIn}), kInterface, kInvalidArgument);
            cv::Mat desc;
            const HArray& out = o.output(desc);
            expectError(call(kDetectAndCompute, {&made.object, &in, &maskIn, &kp, &out}), kInterface, kInvalidArgument);
            EXPECT_EQ(keypointsIn(kp).size(), 1u);
            EXPECT_TRUE(desc.empty());
            // More than two dimensions.
            const int sizes[] = {240, 320, 2};
            cv::Mat cube(3, sizes, CV_8U, cv::Scalar(255));
            const HArray& cubeIn = o.input(cube);
            expectError(call(kDetect, {&made.object, &in, &kp, &cubeIn}), kInterface, kInvalidArgument);
        });
    }
    // A mask of the image's size, or a larger one, is the library's to use.
    // ORB copies a mask of another size into a matrix of its own that the
    // copy reallocates, and then filters through the part of its mask
    // pyramid that nothing wrote: its keypoints under a larger mask depend
    // on uninitialised memory, so there only the outcome is compared.
    for (const DetectorOf& d : detectors()) {
        SCOPED_TRACE(d.name);
        Owned o;
        const Made made = create(o, d.cls, d.factory);
        const HArray& in = o.input(image);
        for (const cv::Size s : {image.size(), cv::Size(image.cols + 10, image.rows + 5)}) {
            const bool unwrittenMask = std::string(d.name) == "ORB" && s != image.size();
            cv::Mat mask(s, CV_8U, cv::Scalar(0));
            mask(cv::Rect(20, 20, 200, 150)).setTo(255);
            const HArray& maskIn = o.input(mask);
            const HArray& kp = o.array("cv::KeyPoint");
            const auto r = call(kDetect, {&made.object, &in, &kp, &maskIn});
            std::vector<cv::KeyPoint> expected;
            std::string error;
            try {
                d.reference()->detect(image, expected, mask);
            } catch (const cv::Exception& e) {
                error = e.what();
            }
            if (error.empty()) {
                expectSilent(r);
                if (!unwrittenMask) {
                    EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
                }
            } else {
                expectError(r, kStd, "");
                EXPECT_EQ(r.errorMessage, error);
            }
        }
    }
}

// FAST reads a matrix of three dimensions as an image, AGAST the grey image
// of a floating-point colour image as 8-bit pixels.
TEST_F(DetectorGuards, ImagesFASTAndAGASTCannotReadAreRefused) {
    const std::vector<DetectorOf> all = detectors();
    const DetectorOf& fast = all[0];
    const DetectorOf& agast = all[1];
    IN_CHILD_PROCESS({
        Owned o;
        const Made f = create(o, fast.cls, fast.factory);
        const int sizes[] = {40, 50, 6};
        cv::Mat cube(3, sizes, CV_8U, cv::Scalar(3));
        const HArray& in = o.input(cube);
        const HArray& kp = o.array("cv::KeyPoint");
        expectError(call(kDetect, {&f.object, &in, &kp}), kInterface, kInvalidArgument);
        const Made a = create(o, agast.cls, agast.factory);
        for (int type : {CV_32FC3, CV_16UC3, CV_32FC4, CV_64FC3}) {
            SCOPED_TRACE(type);
            cv::Mat colour;
            cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
            colour.convertTo(colour, type);
            const HArray& cin = o.input(colour);
            expectError(call(kDetect, {&a.object, &cin, &kp}), kInterface, kInvalidArgument);
        }
    });
    // An 8-bit colour image is converted by the detector itself.
    Owned o;
    const Made a = create(o, agast.cls, agast.factory);
    cv::Mat colour;
    cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
    const HArray& in = o.input(colour);
    const HArray& kp = o.array("cv::KeyPoint");
    expectSilent(call(kDetect, {&a.object, &in, &kp}));
    std::vector<cv::KeyPoint> expected;
    agast.reference()->detect(colour, expected);
    EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
}

// The pixel-mask filter reads the mask at every keypoint without a bounds check.
TEST_F(DetectorGuards, PixelMaskFilterRefusesKeypointsOutsideTheMask) {
    const std::string key = "MF/static/cv::KeyPointsFilter/runByPixelsMask@[" + kVecKeyPoint + "]Ref,[cv::Mat]ConstRef#[void]";
    IN_CHILD_PROCESS({
        Owned o;
        cv::Mat mask(20, 30, CV_8U, cv::Scalar(1));
        const HArray& m = o.mat(mask);
        for (const cv::KeyPoint& outside :
             {cv::KeyPoint(5, 19.5f, 1), cv::KeyPoint(29.5f, 5, 1), cv::KeyPoint(-1.5f, 5, 1), cv::KeyPoint(5, -1e9f, 1),
              cv::KeyPoint(NAN, 5, 1), cv::KeyPoint(5, INFINITY, 1), cv::KeyPoint(3e9f, 3e9f, 1)}) {
            const HArray& kp = keypointArray(o, {cv::KeyPoint(2, 2, 1), outside});
            expectError(call(key, {&kp, &m}), kInterface, kInvalidArgument);
            EXPECT_EQ(keypointsIn(kp).size(), 2u);
        }
        const int sizes[] = {20, 30, 2};
        cv::Mat cube(3, sizes, CV_8U, cv::Scalar(1));
        const HArray& c = o.mat(cube);
        const HArray& kp = keypointArray(o, {cv::KeyPoint(2, 2, 1)});
        expectError(call(key, {&kp, &c}), kInterface, kInvalidArgument);
    });
    // Positions that round into the mask stay the library's to judge, as does an empty mask.
    Owned o;
    cv::Mat mask(20, 30, CV_8U, cv::Scalar(0));
    mask.at<uchar>(19, 29) = 1;
    mask.at<uchar>(0, 0) = 1;
    const std::vector<cv::KeyPoint> edge = {cv::KeyPoint(29.4f, 19.4f, 1), cv::KeyPoint(-0.9f, -0.9f, 1), cv::KeyPoint(10, 10, 1)};
    std::vector<cv::KeyPoint> expected = edge;
    cv::KeyPointsFilter::runByPixelsMask(expected, mask);
    const HArray& kp = keypointArray(o, edge);
    const HArray& m = o.mat(mask);
    expectSilent(call(key, {&kp, &m}));
    EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
    EXPECT_EQ(expected.size(), 2u);
    cv::Mat none;
    const HArray& far = keypointArray(o, {cv::KeyPoint(1e9f, NAN, 1)});
    const HArray& n = o.mat(none);
    expectSilent(call(key, {&far, &n}));
    EXPECT_EQ(keypointsIn(far).size(), 1u);
}

// The affine wrapper detects and describes through its backend unchecked.
TEST_F(DetectorGuards, AffineWrapperRefusesAnEmptyBackend) {
    EXPECT_TRUE(outcomes::killsTheProcess([&] {
        std::vector<cv::KeyPoint> k;
        cv::AffineFeature::create(cv::Ptr<cv::Feature2D>())->detect(image, k);
    }));
    const std::string key =
        "MF/static/cv::AffineFeature/create@[cv::Ptr<cv::Feature2D>]ConstRef,[int],[int],[float],[float]#[cv::Ptr<cv::AffineFeature>]";
    IN_CHILD_PROCESS({
        Owned o;
        const HArray& empty = o.make("cv::Ptr<cv::Feature2D>", "A/cv::Ptr<cv::Feature2D>");
        const HArray i = i64(3), f = f64(1.5);
        for (std::size_t n = 1; n <= 5; ++n) {
            std::vector<const HArray*> in = {&empty, &i, &i, &f, &f};
            in.resize(n);
            expectError(call(key, in), kInterface, kInvalidArgument);
        }
        // So does one made from a borrowed detector handle.
        const HArray& borrowedEmpty = o.lend("cv::Ptr<cv::Feature2D>", cv::Ptr<cv::Feature2D>());
        expectError(call(key, {&borrowedEmpty}), kInterface, kInvalidArgument);
    });
}

// The address space this process takes now.
std::size_t addressSpace() {
    std::size_t pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%zu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The wrapper lists a view per roll of each tilt from minTilt to maxTilt,
// the rolls growing with the tilt: past INT_MAX views, which it indexes with
// an int, the list outgrows any memory (under an address-space limit, the
// library runs out of it), and a maxTilt of INT_MAX never ends its loop.
// Tilt ranges of fewer views give the library's own.
TEST_F(DetectorGuards, AffineWrapperRefusesMoreViewsThanItCanIndex) {
    // In a child: whether the library runs out of memory under a limit of
    // 256 MiB more address space. (The sanitizer's shadow memory takes no limit.)
    const auto runsOutOfMemory = [] {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = limit.rlim_max = addressSpace() + (std::size_t{1} << 28);
        setrlimit(RLIMIT_AS, &limit);
        setrlimit(RLIMIT_AS, &limit);
        try {
            cv::AffineFeature::create(cv::ORB::create(), INT_MAX);
        } catch (const std::bad_alloc&) {
            return true;
        }
        return false;
    };
    if (!checks::sanitized()) {
        EXPECT_TRUE(checks::survivesInChild(runsOutOfMemory));
    }
    const std::string key =
        "MF/static/cv::AffineFeature/create@[cv::Ptr<cv::Feature2D>]ConstRef,[int],[int],[float],[float]#[cv::Ptr<cv::AffineFeature>]";
    Owned o;
    cv::Ptr<cv::Feature2D> backend = cv::ORB::create(200);
    const HArray& b = o.lend("cv::Ptr<cv::Feature2D>", backend);
    const HArray most = i64(INT_MAX), least = i64(INT_MIN), zero = i64(0), far = i64(1000), shrinking = f64(0.5),
                 doubling = f64(2), rolls = f64(72);
    IN_CHILD_PROCESS({
        for (const std::vector<const HArray*>& in : {std::vector<const HArray*>{&b, &most},
                                                     std::vector<const HArray*>{&b, &most, &far, &doubling},
                                                     std::vector<const HArray*>{&b, &most, &least, &shrinking},
                                                     std::vector<const HArray*>{&b, &most, &zero, &shrinking, &rolls}})
            expectError(call(key, in), kInterface, "InvalidSize");
    });
    // With few views the counter still wraps past a maxTilt of INT_MAX: the
    // tilts grow to infinity at once, every roll count is negative, and the
    // loop never ends.
    EXPECT_TRUE(outcomes::hangsTheProcess([] { cv::AffineFeature::create(cv::ORB::create(), INT_MAX, 100000, 9e18f); }, 5));
    const HArray from = i64(100000), huge = f64(9e18), negative = f64(-1);
    IN_CHILD_PROCESS({
        for (const std::vector<const HArray*>& in : {std::vector<const HArray*>{&b, &most, &from, &huge},
                                                     std::vector<const HArray*>{&b, &most, &zero, &negative}})
            expectError(call(key, in), kInterface, kInvalidArgument);
    });
    const HArray twelve = i64(12), three = i64(3);
    for (const std::vector<const HArray*>& in :
         {std::vector<const HArray*>{&b, &twelve}, std::vector<const HArray*>{&b, &twelve, &three, &doubling, &rolls}}) {
        const Made w = create(o, "cv::AffineFeature", key, in);
        const cv::Ptr<cv::AffineFeature> ref = in.size() == 2 ? cv::AffineFeature::create(backend, 12)
                                                              : cv::AffineFeature::create(backend, 12, 3, 2, 72);
        std::vector<float> tilts, refTilts, r, refRolls;
        objectOf<cv::AffineFeature>(w.object).getViewParams(tilts, r);
        ref->getViewParams(refTilts, refRolls);
        EXPECT_EQ(tilts, refTilts);
        EXPECT_EQ(r, refRolls);
    }
}

// AGAST scores each corner by bisecting in int between its threshold and
// 255, comparing pixels with the pixel plus and minus the threshold: a
// threshold within 255 of INT_MAX, or below INT_MIN / 2 - 1, overflows the
// sums and the bisection never ends (shown for AGAST_7_12s, whose corner test
// fails at some threshold on this image). The free function's keys and
// the detector's detect refuse such thresholds, however the detector got
// them; the thresholds at the edges of the range compute the library's
// corners.
TEST_F(DetectorGuards, AgastRefusesThresholdsItsScoreCannotBisect) {
    const std::string kps = "[" + kVecKeyPoint + "]Ref";
    const std::string kAgast = "F/cv::AGAST@[cv::_InputArray]ConstRef," + kps + ",[int],[bool]#[void]";
    const std::string kAgastType =
        "F/cv::AGAST@[cv::_InputArray]ConstRef," + kps + ",[int],[bool],[cv::AgastFeatureDetector::DetectorType]#[void]";
    const std::string kSetThreshold = "MF/cv::AgastFeatureDetector/setThreshold@[int]#[void]";
    const DetectorOf agast = detectors()[1];
    cv::Mat noise(16, 16, CV_8UC1);
    cv::RNG(0x5eed).fill(noise, cv::RNG::UNIFORM, 0, 255);
    const int below = INT_MIN / 2 - 2, above = INT_MAX - 254;
    for (int threshold : {below, INT_MAX}) {
        SCOPED_TRACE(threshold);
        EXPECT_TRUE(outcomes::hangsTheProcess(
            [&] {
                std::vector<cv::KeyPoint> found;
                cv::AGAST(noise, found, threshold, true, cv::AgastFeatureDetector::AGAST_7_12s);
            },
            2));  // it never ends
    }
    const HArray yes = i64(1), seven = i64(cv::AgastFeatureDetector::AGAST_7_12s);
    EXPECT_TRUE(checks::passesInChild([&] {  // the unguarded thresholds never return
        for (int threshold : {INT_MIN, below, above, INT_MAX}) {
            SCOPED_TRACE(threshold);
            Owned o;
            const HArray& in = o.input(noise);
            const HArray& kp = o.array("cv::KeyPoint");
            const HArray t = i64(threshold);
            expectError(call(kAgast, {&in, &kp, &t, &yes}), kInterface, kInvalidArgument);
            expectError(call(kAgastType, {&in, &kp, &t, &yes, &seven}), kInterface, kInvalidArgument);
            const Made made = create(o, agast.cls, agast.factory, {&t, &yes, &seven});
            expectError(call(kDetect, {&made.object, &in, &kp}), kInterface, kInvalidArgument);
            const Made set = create(o, agast.cls, agast.factory);
            expectSilent(call(kSetThreshold, {&set.object, &t}));
            expectError(call(kDetect, {&set.object, &in, &kp}), kInterface, kInvalidArgument);
        }
    }, 30));
    for (int threshold : {below + 1, above - 1, 10}) {
        SCOPED_TRACE(threshold);
        Owned o;
        const HArray& in = o.input(noise);
        const HArray& kp = o.array("cv::KeyPoint");
        const HArray t = i64(threshold);
        std::vector<cv::KeyPoint> expected;
        cv::AGAST(noise, expected, threshold, true, cv::AgastFeatureDetector::AGAST_7_12s);
        expectSilent(call(kAgastType, {&in, &kp, &t, &yes, &seven}));
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        expected.clear();
        cv::AGAST(noise, expected, threshold, true);
        keypointsIn(kp).clear();
        expectSilent(call(kAgast, {&in, &kp, &t, &yes}));
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        const Made made = create(o, agast.cls, agast.factory, {&t, &yes, &seven});
        expectSilent(call(kDetect, {&made.object, &in, &kp}));
        cv::AgastFeatureDetector::create(threshold, true, cv::AgastFeatureDetector::AGAST_7_12s)->detect(noise, expected);
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
    }
}

// Writing through an empty storage pointer dereferences it.
TEST_F(DetectorGuards, WritingThroughAnEmptyStoragePointerIsRefused) {
    EXPECT_TRUE(outcomes::killsTheProcess([&] { cv::ORB::create()->write(cv::Ptr<cv::FileStorage>(), "x"); }));
    const std::string key = "MF/cv::Feature2D/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]";
    IN_CHILD_PROCESS({
        Owned o;
        const Made orb = create(o, "cv::ORB",
                                "MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]");
        const HArray& storage = o.make("cv::Ptr<cv::FileStorage>", "A/cv::Ptr<cv::FileStorage>");
        const HArray name = HArray::str("orb");
        expectError(call(key, {&orb.object, &storage}), kInterface, kInvalidArgument);
        expectError(call(key, {&orb.object, &storage, &name}), kInterface, kInvalidArgument);
    });
}

}  // namespace QX_UNIT
}  // namespace

namespace {
namespace QX_UNIT {

using namespace ftest;

// AKAZE draws the bits of a shortened binary descriptor writing three rows
// per pick whatever its channel count (past its table for one or two
// channels), and reads such a subset outside its buffers for descriptor
// types above DESCRIPTOR_MLDB; detection draws it too.
TEST_F(DetectorGuards, AkazeRefusesShortenedDescriptorsItCannotDraw) {
    const std::string factory =
        "MF/static/cv::AKAZE/create@[cv::AKAZE::DescriptorType],[int],[int],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::AKAZE>]";
    IN_CHILD_PROCESS({
        for (const auto& [type, size, channels] : std::vector<std::tuple<int, int, int>>{{4, 120, 1}, {5, 120, 2}, {5, 8, 1}, {7, 120, 3}, {6, 8, 3}}) {
            SCOPED_TRACE(testing::Message() << type << " " << size << " " << channels);
            Owned o;
            const std::vector<HArray> settings = {i64(type), i64(size), i64(channels)};
            const Made a = create(o, "cv::AKAZE", factory, {&settings[0], &settings[1], &settings[2]});
            const HArray& in = o.input(image);
            const HArray none = noArray();
            const HArray& kp = keypointArray(o, {cv::KeyPoint(100, 100, 20)});
            cv::Mat desc;
            const HArray& out = o.output(desc);
            expectError(call(kDetect, {&a.object, &in, &kp}), kInterface, kInvalidArgument);
            expectError(call(kCompute, {&a.object, &in, &kp, &out}), kInterface, kInvalidArgument);
            expectError(call(kDetectAndCompute, {&a.object, &in, &none, &kp, &out}), kInterface, kInvalidArgument);
            EXPECT_EQ(keypointsIn(kp).size(), 1u);
        }
    });
    // Three channels draw within the table; below DESCRIPTOR_MLDB_UPRIGHT no subset is drawn.
    for (const auto& [type, size, channels] : std::vector<std::tuple<int, int, int>>{{4, 64, 3}, {3, 120, 1}}) {
        Owned o;
        const std::vector<HArray> settings = {i64(type), i64(size), i64(channels)};
        const Made a = create(o, "cv::AKAZE", factory, {&settings[0], &settings[1], &settings[2]});
        const HArray& in = o.input(image);
        const HArray none = noArray();
        const HArray& kp = o.array("cv::KeyPoint");
        cv::Mat desc;
        const HArray& out = o.output(desc);
        expectSilent(call(kDetectAndCompute, {&a.object, &in, &none, &kp, &out}));
        std::vector<cv::KeyPoint> expected;
        cv::Mat expectedDesc;
        cv::AKAZE::create(static_cast<cv::AKAZE::DescriptorType>(type), size, channels)
            ->detectAndCompute(image, cv::noArray(), expected, expectedDesc);
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        EXPECT_TRUE(sameMat(desc, expectedDesc));
    }
}

}  // namespace QX_UNIT
}  // namespace

namespace {
namespace QX_UNIT {

using namespace ftest;

// The blob detector thresholds from its minimum up to its maximum in its
// steps: a step the sum cannot take, or an infinite end, never finishes.
TEST_F(DetectorGuards, BlobDetectorRefusesThresholdsItCannotStepThrough) {
    const std::string params = "cv::SimpleBlobDetector::Params";
    const std::string blobFactory =
        "MF/static/cv::SimpleBlobDetector/create@[cv::SimpleBlobDetector::Params]ConstRef#[cv::Ptr<cv::SimpleBlobDetector>]";
    const auto detector = [&](Owned& o, double step, double lo, double hi) {
        const HArray& p = o.make(params, "A/" + params);
        const HArray s = f64(step), l = f64(lo), h = f64(hi);
        expectSilent(call("DM/?set/" + params + "/thresholdStep", {&p, &s}));
        expectSilent(call("DM/?set/" + params + "/minThreshold", {&p, &l}));
        expectSilent(call("DM/?set/" + params + "/maxThreshold", {&p, &h}));
        return create(o, "cv::SimpleBlobDetector", blobFactory, {&p});
    };
    IN_CHILD_PROCESS({
        for (const auto& [step, lo, hi] : std::vector<std::tuple<double, double, double>>{
                 {1e-20, 50, 220}, {10, -1e300, 0}, {10, -INFINITY, 220}, {10, 0, INFINITY}}) {
            SCOPED_TRACE(testing::Message() << step << " " << lo << " " << hi);
            Owned o;
            const Made d = detector(o, step, lo, hi);
            const HArray& in = o.input(image);
            const HArray& kp = o.array("cv::KeyPoint");
            expectError(call(kDetect, {&d.object, &in, &kp}), kInterface, kInvalidArgument);
        }
        // Read from a storage too: the settings are those the detector holds.
        Owned o;
        const Made d = detector(o, 10, 50, 220);
        cv::SimpleBlobDetector::Params stalled;
        stalled.thresholdStep = 1e-20f;
        cv::FileStorage out(".yml", cv::FileStorage::WRITE | cv::FileStorage::MEMORY);
        stalled.write(out);
        const HArray& node = o.readBack(out.releaseAndGetString());
        expectSilent(call("MF/cv::Feature2D/read@[cv::FileNode]ConstRef#[void]", {&d.object, &node}));
        const HArray& img = o.input(image);
        const HArray& kp = o.array("cv::KeyPoint");
        expectError(call(kDetect, {&d.object, &img, &kp}), kInterface, kInvalidArgument);
    });
    // Steps the library refuses itself, and ranges it never enters, stay its own.
    for (const auto& [step, lo, hi] : std::vector<std::tuple<double, double, double>>{{0, 50, 220}, {-1, 50, 220}, {10, 220, 50}, {80, 50, 220}}) {
        SCOPED_TRACE(testing::Message() << step << " " << lo << " " << hi);
        Owned o;
        const Made d = detector(o, step, lo, hi);
        cv::SimpleBlobDetector::Params p;
        p.thresholdStep = static_cast<float>(step);
        p.minThreshold = static_cast<float>(lo);
        p.maxThreshold = static_cast<float>(hi);
        std::vector<cv::KeyPoint> expected;
        std::string error;
        try {
            cv::SimpleBlobDetector::create(p)->detect(image, expected);
        } catch (const cv::Exception& e) {
            error = e.what();
        }
        const HArray& in = o.input(image);
        const HArray& kp = o.array("cv::KeyPoint");
        const auto r = call(kDetect, {&d.object, &in, &kp});
        if (error.empty()) {
            expectSilent(r);
            EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        } else {
            expectError(r, kStd, "thresholdStep");
        }
    }
}

// ORB's detection indexes a pyramid of no levels, and sizes its tables from
// negative level or feature counts (which throws where the process
// terminates).
TEST_F(DetectorGuards, OrbRefusesLevelAndFeatureCountsItCannotSize) {
    EXPECT_TRUE(outcomes::killsTheProcess([&] {
        std::vector<cv::KeyPoint> k;
        cv::ORB::create(500, 1.2f, 0)->detect(image, k);
    }));
    const std::string factory =
        "MF/static/cv::ORB/create@[int],[float],[int],[int],[int],[int],[cv::ORB::ScoreType],[int],[int]#[cv::Ptr<cv::ORB>]";
    IN_CHILD_PROCESS({
        for (const auto& [features, levels] : std::vector<std::pair<int, int>>{{500, 0}, {500, -1}, {500, -100}, {-5, 8}, {-1, 8}}) {
            SCOPED_TRACE(testing::Message() << features << " " << levels);
            Owned o;
            const HArray f = i64(features), s = f64(1.2), l = i64(levels);
            const Made orb = create(o, "cv::ORB", factory, {&f, &s, &l});
            const HArray& in = o.input(image);
            const HArray none = noArray();
            const HArray& kp = o.array("cv::KeyPoint");
            cv::Mat desc;
            const HArray& out = o.output(desc);
            expectError(call(kDetect, {&orb.object, &in, &kp}), kInterface, kInvalidArgument);
            expectError(call(kDetectAndCompute, {&orb.object, &in, &none, &kp, &out}), kInterface, kInvalidArgument);
        }
    });
    // Describing given keypoints builds no detection pyramid: the library's to do.
    Owned o;
    const HArray f = i64(500), s = f64(1.2), l = i64(0);
    const Made orb = create(o, "cv::ORB", factory, {&f, &s, &l});
    std::vector<cv::KeyPoint> given;
    cv::ORB::create()->detect(image, given);
    std::vector<cv::KeyPoint> expected = given;
    cv::Mat expectedDesc, desc;
    cv::ORB::create(500, 1.2f, 0)->compute(image, expected, expectedDesc);
    const HArray& in = o.input(image);
    const HArray& kp = keypointArray(o, given);
    const HArray& out = o.output(desc);
    expectSilent(call(kCompute, {&orb.object, &in, &kp, &out}));
    EXPECT_TRUE(sameMat(desc, expectedDesc));
}

// A SIFT of -3 octave layers builds a pyramid of no images and divides by
// their count; one of -2 reads the level before the pyramid's start in every
// octave after the first: each dies in every detection of an image it can
// search, and is refused where it would be made. Other negative counts end
// detection in the library's own errors.
TEST_F(DetectorGuards, SiftRefusesLayerCountsItsPyramidCannotHold) {
    for (int layers : {-3, -2})
        EXPECT_TRUE(outcomes::killsTheProcess([&] {
            std::vector<cv::KeyPoint> k;
            cv::SIFT::create(0, layers)->detect(image, k);
        })) << layers;
    const std::string five = "MF/static/cv::SIFT/create@[int],[int],[double],[double],[double]#[cv::Ptr<cv::SIFT>]";
    const std::string six = "MF/static/cv::SIFT/create@[int],[int],[double],[double],[double],[int]#[cv::Ptr<cv::SIFT>]";
    const HArray features = i64(0), contrast = f64(0.04), edge = f64(10), sigma = f64(1.6), type = i64(CV_32F);
    for (int layers : {-3, -2}) {
        SCOPED_TRACE(layers);
        const HArray l = i64(layers);
        expectError(call(five, {&features, &l}), kInterface, kInvalidArgument);
        expectError(call(six, {&features, &l, &contrast, &edge, &sigma, &type}), kInterface, kInvalidArgument);
    }
    for (int layers : {-4, -1, 0}) {
        SCOPED_TRACE(layers);
        Owned o;
        const HArray l = i64(layers);
        const Made sift = create(o, "cv::SIFT", five, {&features, &l});
        const HArray& in = o.input(image);
        const HArray& kp = o.array("cv::KeyPoint");
        std::string message;
        try {
            std::vector<cv::KeyPoint> k;
            cv::SIFT::create(0, layers)->detect(image, k);
        } catch (const std::exception& e) {
            message = e.what();
        }
        ASSERT_FALSE(message.empty());
        const testhost::CallResult r = call(kDetect, {&sift.object, &in, &kp});
        EXPECT_EQ(r.errorCalls, 1);
        EXPECT_NE(r.errorMessage.find(message.substr(0, 40)), std::string::npos) << r.errorMessage;
    }
}

// KAZE's nonlinear scale space grows its diffusion steps with every octave:
// beyond 15 it overflows its step counts (and takes hours long before).
TEST_F(DetectorGuards, KazeRefusesMoreThanFifteenOctaves) {
    Owned o;
    const Made kaze = create(o, "cv::KAZE",
                             "MF/static/cv::KAZE/create@[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::KAZE>]");
    const HArray sixteen = i64(16);
    expectSilent(call("MF/cv::KAZE/setNOctaves@[int]#[void]", {&kaze.object, &sixteen}));
    const HArray& in = o.input(image);
    const HArray none = noArray();
    const HArray& kp = keypointArray(o, {cv::KeyPoint(100, 100, 10)});
    cv::Mat desc;
    const HArray& out = o.output(desc);
    expectError(call(kDetect, {&kaze.object, &in, &kp}), kInterface, kInvalidArgument);
    expectError(call(kCompute, {&kaze.object, &in, &kp, &out}), kInterface, kInvalidArgument);
    expectError(call(kDetectAndCompute, {&kaze.object, &in, &none, &kp, &out}), kInterface, kInvalidArgument);
    EXPECT_EQ(keypointsIn(kp).size(), 1u);
}

// Writing through a storage without its implementation object dereferences null.
TEST_F(DetectorGuards, WritingWithoutAStorageIsRefused) {
    EXPECT_TRUE(outcomes::killsTheProcess([&] {
        cv::FileStorage fs;
        fs.p.release();
        cv::KAZE::create()->write(fs);
    }));
    IN_CHILD_PROCESS({
        Owned o;
        const Made kaze = create(o, "cv::KAZE",
                                 "MF/static/cv::KAZE/create@[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::KAZE>]");
        const HArray& s = o.hollowStorage();
        expectError(call("MF/cv::Feature2D/write@[cv::FileStorage]Ref#[void]", {&kaze.object, &s}), kInterface,
                    kNullObject);
        const HArray& p = o.make("cv::SimpleBlobDetector::Params", "A/cv::SimpleBlobDetector::Params");
        expectError(call("MF/cv::SimpleBlobDetector::Params/write@[cv::FileStorage]Ref#[void]", {&p, &s}), kInterface,
                    kNullObject);
        auto hollow = cv::makePtr<cv::FileStorage>();
        const auto impl = hollow->p;
        hollow->p.release();
        const HArray& hp = o.lend("cv::Ptr<cv::FileStorage>", hollow);
        expectError(call("MF/cv::Feature2D/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]",
                         {&kaze.object, &hp}),
                    kInterface, kNullObject);
    });
}

// Describing given keypoints: ORB turns a non-finite orientation, BRISK a
// non-finite position and SIFT a non-finite size into indices outside their
// buffers; SIFT's sampling radius under 6 pixels, or an orientation outside
// [-360, 720), overruns its own. Refused through compute and through
// detectAndCompute asked to describe them; detectAndCompute that detects
// (no flag, or flag 0) replaces them, and the same keypoints made sound are
// described as OpenCV does.
TEST_F(DetectorGuards, DescriptionRefusesKeypointsOutsideItsBuffers) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<DetectorOf> all = detectors();
    const auto detector = [&](const std::string& name) {
        return *std::find_if(all.begin(), all.end(), [&](const DetectorOf& d) { return d.name == name; });
    };
    struct Case {
        const char* what;
        std::string detector;
        cv::KeyPoint refused, sound;
    };
    const std::vector<Case> cases = {
        {"ORB NaN orientation", "ORB", cv::KeyPoint(100, 100, 31, nan), cv::KeyPoint(100, 100, 31, 30)},
        {"BRISK infinite position", "BRISK", cv::KeyPoint(inf, 100, 20), cv::KeyPoint(150, 100, 20)},
        {"SIFT NaN size", "SIFT", cv::KeyPoint(100, 100, nan), cv::KeyPoint(100, 100, 10)},
        {"SIFT radius under 6 pixels", "SIFT", cv::KeyPoint(100, 100, 0.5f), cv::KeyPoint(100, 100, 2)},
        {"SIFT orientation 720", "SIFT", cv::KeyPoint(100, 100, 10, 720), cv::KeyPoint(100, 100, 10, 719)},
    };
    IN_CHILD_PROCESS({
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            Owned o;
            const DetectorOf d = detector(k.detector);
            const Made made = create(o, d.cls, d.factory);
            const HArray& in = o.input(image);
            const HArray none = noArray();
            const HArray yes = i64(1), no = i64(0);
            cv::Mat desc;
            const HArray& out = o.output(desc);
            const HArray& kp = keypointArray(o, {k.refused});
            expectError(call(kCompute, {&made.object, &in, &kp, &out}), kInterface, kInvalidArgument);
            expectError(call(kDetectAndCompute, {&made.object, &in, &none, &kp, &out, &yes}), kInterface, kInvalidArgument);
            EXPECT_EQ(keypointsIn(kp).size(), 1u);
            const cv::Ptr<cv::Feature2D> ref = d.reference();
            std::vector<cv::KeyPoint> expected;
            cv::Mat expectedDesc;
            ref->detectAndCompute(image, cv::noArray(), expected, expectedDesc);
            for (const HArray* flag : {static_cast<const HArray*>(nullptr), &no}) {
                const HArray& detected = keypointArray(o, {k.refused});
                if (flag)
                    expectSilent(call(kDetectAndCompute, {&made.object, &in, &none, &detected, &out, flag}));
                else
                    expectSilent(call(kDetectAndCompute, {&made.object, &in, &none, &detected, &out}));
                EXPECT_TRUE(sameKeypoints(keypointsIn(detected), expected));
                EXPECT_TRUE(sameMat(desc, expectedDesc));
            }
            std::vector<cv::KeyPoint> described = {k.sound};
            ref->compute(image, described, expectedDesc);
            const HArray& given = keypointArray(o, {k.sound});
            expectSilent(call(kCompute, {&made.object, &in, &given, &out}));
            EXPECT_TRUE(sameKeypoints(keypointsIn(given), described));
            EXPECT_TRUE(sameMat(desc, expectedDesc));
        }
    });
}

// The corner detector detects by goodFeaturesToTrack with its settings: a
// minimum distance from 2^31 on (or infinity) makes its int grid cell
// INT_MIN, one near INT_MAX wraps the image's side plus the cell, and the
// first corner found is put in a grid of no cells (through null). Refused
// where detection finds a corner, whether the distance came through the
// factory (either form) or the setter, which the detector keeps; detection
// on an image without corners, and distances that fit, are the library's.
TEST_F(DetectorGuards, CornerDetectorRefusesDistancesItsGridCannotCell) {
    const std::string six =
        "MF/static/cv::GFTTDetector/create@[int],[double],[double],[int],[bool],[double]#[cv::Ptr<cv::GFTTDetector>]";
    const std::string seven =
        "MF/static/cv::GFTTDetector/create@[int],[double],[double],[int],[int],[bool],[double]#[cv::Ptr<cv::GFTTDetector>]";
    const std::string setDistance = setter("cv::GFTTDetector", "MinDistance", "double");
    const std::string getDistance = getter("cv::GFTTDetector", "MinDistance", "double");
    const double inf = std::numeric_limits<double>::infinity();
    cv::Mat colour;
    cv::cvtColor(image, colour, cv::COLOR_GRAY2BGR);
    const cv::Mat flat(64, 64, CV_8UC1, cv::Scalar(9));
    EXPECT_EQ(outcomes::directEnd([&] {
                  std::vector<cv::KeyPoint> k;
                  cv::GFTTDetector::create(10, 0.01, 2147483648.0)->detect(image, k);
              }),
              outcomes::End::Dies);
    IN_CHILD_PROCESS({
        for (const double distance : {2147483648.0, inf, 1e38, 1e300, 2147483647.0}) {
            SCOPED_TRACE(distance);
            Owned o;
            const HArray corners = i64(255), quality = f64(0.01), d = f64(distance), block = i64(3), gradient = i64(5),
                         harris = i64(0), k = f64(0.04);
            const Made byFactory = create(o, "cv::GFTTDetector", six, {&corners, &quality, &d});
            const Made byGradient =
                create(o, "cv::GFTTDetector", seven, {&corners, &quality, &d, &block, &gradient, &harris, &k});
            const Made bySetter = create(o, "cv::GFTTDetector", six);
            expectSilent(call(setDistance, {&bySetter.object, &d}));
            for (const Made* m : {&byFactory, &byGradient, &bySetter}) {
                for (const cv::Mat* img : std::vector<const cv::Mat*>{&image, &colour}) {
                    const HArray& in = o.input(*img);
                    const HArray& kp = o.array("cv::KeyPoint");
                    expectError(call(kDetect, {&m->object, &in, &kp}), kInterface, kInvalidArgument);
                }
                EXPECT_EQ(make(getDistance, {&m->object}).scalarValue<double>(), distance);
            }
        }
    });
    // The neighbours: no corners to place, a grid of one cell (-1 by -1 for
    // 2147483450 over 320 by 240 pixels), a distance that fits.
    for (const auto& [img, distance] : std::vector<std::pair<const cv::Mat*, double>>{
             {&flat, inf}, {&flat, 2147483648.0}, {&image, 2147483450.0}, {&image, 1e9}, {&image, 20}}) {
        SCOPED_TRACE(distance);
        Owned o;
        const HArray corners = i64(255), quality = f64(0.01), d = f64(distance);
        const Made g = create(o, "cv::GFTTDetector", six, {&corners, &quality, &d});
        const HArray& in = o.input(*img);
        const HArray& kp = o.array("cv::KeyPoint");
        expectSilent(call(kDetect, {&g.object, &in, &kp}));
        std::vector<cv::KeyPoint> expected;
        cv::GFTTDetector::create(255, 0.01, distance)->detect(*img, expected);
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
    }
}

// AKAZE's full binary descriptors (size 0) have 162 bits a channel, counted
// in int and rounded up in unsigned. The MLDB descriptor stores each
// keypoint's values at steps of the channel count from a buffer on the
// stack: before it for every negative count (the stack guard's abort for -3,
// gigabytes away for INT_MIN, whose bits wrap to a row of no bytes). The
// upright one sets its 486 bits from each row's start, past the matrix where
// the wrapped product leaves rows of none (through null). Refused wherever
// such descriptors are computed: detectAndCompute, and compute of keypoints
// that name levels of the scale space; detection alone, keypoints the
// library refuses first (class_id -1), upright rows whose bits stay within
// the matrix (21 bytes: the library's error once it has set them, as for one
// channel), other channel counts and the other types
// are the library's.
TEST_F(DetectorGuards, AkazeRefusesChannelCountsWhoseBitsWrap) {
    const std::string factory =
        "MF/static/cv::AKAZE/create@[cv::AKAZE::DescriptorType],[int],[int],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::AKAZE>]";
    EXPECT_TRUE(outcomes::endsAs(outcomes::directEnd([&] {
                                     std::vector<cv::KeyPoint> k;
                                     cv::Mat d;
                                     cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, INT_MIN)->detectAndCompute(image, cv::noArray(), k, d);
                                 }, outcomes::kDeathSeconds),
                                 outcomes::End::DiesFarAway));
    std::vector<cv::KeyPoint> found;
    cv::AKAZE::create()->detect(image, found);
    ASSERT_FALSE(found.empty());
    EXPECT_TRUE(outcomes::endsAs(outcomes::directEnd([&] {
                                     std::vector<cv::KeyPoint> one{found.front()};
                                     cv::Mat d;
                                     cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, -3)->compute(image, one, d);
                                 }, outcomes::kDeathSeconds),
                                 outcomes::End::Dies));
    IN_CHILD_PROCESS({
        for (const auto& [type, channels] : std::vector<std::pair<int, int>>{
                 {cv::AKAZE::DESCRIPTOR_MLDB, INT_MIN}, {cv::AKAZE::DESCRIPTOR_MLDB, INT_MIN + 1},
                 {cv::AKAZE::DESCRIPTOR_MLDB, INT_MIN + 3}, {cv::AKAZE::DESCRIPTOR_MLDB, -1},
                 {cv::AKAZE::DESCRIPTOR_MLDB, -3}, {cv::AKAZE::DESCRIPTOR_MLDB, -(1 << 30)},
                 {cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, INT_MIN}}) {
                SCOPED_TRACE(testing::Message() << type << " " << channels);
                Owned o;
                const HArray t = i64(type), size = i64(0), c = i64(channels);
                const Made a = create(o, "cv::AKAZE", factory, {&t, &size, &c});
                const HArray& in = o.input(image);
                const HArray none = noArray();
                cv::Mat desc;
                const HArray& out = o.output(desc);
                const HArray& detected = o.array("cv::KeyPoint");
                expectError(call(kDetectAndCompute, {&a.object, &in, &none, &detected, &out}), kInterface, kInvalidArgument);
                const HArray& given = keypointArray(o, found);
                expectError(call(kCompute, {&a.object, &in, &given, &out}), kInterface, kInvalidArgument);
            }
    });
    struct Setting {
        int type, channels;
        bool given;  // compute of keypoints that name no level, else detectAndCompute
    };
    for (const Setting& k : {Setting{cv::AKAZE::DESCRIPTOR_MLDB, INT_MIN, true}, Setting{cv::AKAZE::DESCRIPTOR_MLDB, 0, false}, Setting{cv::AKAZE::DESCRIPTOR_MLDB, 4, false},
                             Setting{cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, INT_MIN + 1, false},
                             Setting{cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, INT_MIN + 3, false},
                             Setting{cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, INT_MIN + 4, false},
                             Setting{cv::AKAZE::DESCRIPTOR_KAZE, INT_MIN, false}, Setting{cv::AKAZE::DESCRIPTOR_MLDB, 1, false}}) {
        SCOPED_TRACE(testing::Message() << k.type << " " << k.channels << " " << k.given);
        Owned o;
        const HArray t = i64(k.type), size = i64(0), c = i64(k.channels);
        const Made a = create(o, "cv::AKAZE", factory, {&t, &size, &c});
        const HArray& in = o.input(image);
        const HArray none = noArray();
        cv::Mat desc;
        const HArray& out = o.output(desc);
        const cv::Ptr<cv::AKAZE> ref = cv::AKAZE::create(static_cast<cv::AKAZE::DescriptorType>(k.type), 0, k.channels);
        std::vector<cv::KeyPoint> expected = k.given ? std::vector<cv::KeyPoint>{cv::KeyPoint(100, 100, 10)} : std::vector<cv::KeyPoint>{};
        const HArray& kp = keypointArray(o, expected);
        cv::Mat expectedDesc;
        std::string error;
        try {
            if (k.given)
                ref->compute(image, expected, expectedDesc);
            else
                ref->detectAndCompute(image, cv::noArray(), expected, expectedDesc);
        } catch (const cv::Exception& e) {
            error = e.what();
        }
        const testhost::CallResult r =
            k.given ? call(kCompute, {&a.object, &in, &kp, &out}) : call(kDetectAndCompute, {&a.object, &in, &none, &kp, &out});
        if (!error.empty()) {
            EXPECT_EQ(r.errorCalls, 1);
            EXPECT_NE(r.errorMessage.find(error.substr(error.find(')') + 1, 30)), std::string::npos) << r.errorMessage;
            continue;
        }
        expectSilent(r);
        EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
        EXPECT_TRUE(sameMat(desc, expectedDesc));
    }
    // Detection alone describes nothing.
    Owned o;
    const HArray t = i64(cv::AKAZE::DESCRIPTOR_MLDB), size = i64(0), c = i64(INT_MIN);
    const Made a = create(o, "cv::AKAZE", factory, {&t, &size, &c});
    const HArray& in = o.input(image);
    const HArray& kp = o.array("cv::KeyPoint");
    expectSilent(call(kDetect, {&a.object, &in, &kp}));
    EXPECT_TRUE(sameKeypoints(keypointsIn(kp), found));
}

// The guards' reasons name the input and the rule, with the case's values.
TEST_F(DetectorGuards, RefusalsNameTheirRule) {
    const std::vector<DetectorOf> all = detectors();
    Owned o;
    const Made fast = create(o, all[0].cls, all[0].factory), agast = create(o, all[1].cls, all[1].factory);
    const HArray f = i64(500), s = f64(1.2), none = i64(0), layers = i64(-3), t = i64(INT_MAX), yes = i64(1);
    const Made orb = create(o, "cv::ORB", all[3].factory, {&f, &s, &none});
    const HArray& in = o.input(image);
    cv::Mat small(2, 200000, CV_8U, cv::Scalar(255)), colour(40, 50, CV_32FC3, cv::Scalar::all(1)), mask(20, 30, CV_8U);
    const int sizes[] = {40, 50, 6};
    cv::Mat cube(3, sizes, CV_8U, cv::Scalar(3));
    const HArray &smallIn = o.input(small), &cubeIn = o.input(cube), &colourIn = o.input(colour), &maskMat = o.mat(mask);
    const HArray& kp = o.array("cv::KeyPoint");
    const HArray& outside = keypointArray(o, {cv::KeyPoint(2, 2, 1), cv::KeyPoint(5, 19.5f, 1)});
    const HArray& emptyBackend = o.make("cv::Ptr<cv::Feature2D>", "A/cv::Ptr<cv::Feature2D>");
    const HArray& emptyStorage = o.make("cv::Ptr<cv::FileStorage>", "A/cv::Ptr<cv::FileStorage>");
    reasontable::expectExactly({
        {kDetect,
         {&orb.object, &in, &kp, &smallIn},
         "InvalidArgument: mask of 200000x2 is smaller than the 320x240 image: the detectors read it at every pixel "
         "position of the image without checking its size; give a mask at least as large as the image"},
        {kDetect,
         {&orb.object, &in, &kp, &cubeIn},
         "InvalidArgument: mask has 3 dimensions: the detectors read it by pixel position as an image of two"},
        {kDetect,
         {&fast.object, &cubeIn, &kp},
         "InvalidArgument: image has 3 dimensions: FAST indexes it as an image of two and aborts when it frees its "
         "buffers"},
        {kDetect,
         {&agast.object, &colourIn, &kp},
         "InvalidArgument: image of type CV_32FC3: AGAST reads its grey image as 8-bit pixels; give an 8-bit image"},
        {"F/cv::AGAST@[cv::_InputArray]ConstRef,[" + kVecKeyPoint + "]Ref,[int],[bool]#[void]",
         {&in, &kp, &t, &yes},
         "InvalidArgument: threshold 2147483647 lies outside -1073741825 to 2147483392: AGAST's sums of a pixel and "
         "the threshold overflow, and its bisection of each corner's score never ends"},
        {kDetect,
         {&orb.object, &in, &kp},
         "InvalidArgument: ORB's nlevels is 0: its detection indexes a pyramid of no levels at level 0 and sizes its "
         "per-level tables from the count; give 1 or more levels"},
        {"MF/static/cv::KeyPointsFilter/runByPixelsMask@[" + kVecKeyPoint + "]Ref,[cv::Mat]ConstRef#[void]",
         {&outside, &maskMat},
         "InvalidArgument: keypoint 1 at (5, 19.5) lies outside the 30x20 mask, which the pixel-mask filter reads at "
         "each keypoint's rounded position without a bounds check"},
        {"MF/static/cv::AffineFeature/create@[cv::Ptr<cv::Feature2D>]ConstRef,[int],[int],[float],[float]#[cv::Ptr<cv::"
         "AffineFeature>]",
         {&emptyBackend},
         "InvalidArgument: backend (input 0) is an empty pointer, which the library dereferences unchecked"},
        {all[4].factory,
         {&none, &layers},
         "InvalidArgument: nOctaveLayers is -3: every detection of such a SIFT dies (-3 layers give a pyramid level no "
         "images, whose count it divides by; -2 make each octave after the first read before the pyramid); give 1 or "
         "more"},
        {"MF/cv::Feature2D/write@[cv::Ptr<cv::FileStorage>]ConstRef,[std::string]ConstRef#[void]",
         {&fast.object, &emptyStorage},
         "InvalidArgument: fs (input 1) is an empty pointer, which the library dereferences unchecked"},
    });
}

}  // namespace QX_UNIT
}  // namespace
