// KAZE and AKAZE over inputs on which their nonlinear scale spaces, AKAZE's
// keypoint search or its upright descriptor leave their buffers (found by a
// structured sweep): float images holding values that are not numbers or
// overflow the gradients, AKAZE descriptor types outside its four, and the
// full upright descriptor over fewer than three channels. Each case runs the
// library directly in a child process first: where it dies the key is
// refused with one report; where it returns the key gives its keypoints and
// descriptors, compared with the library's; where it throws, the library's
// error.
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/checks.hpp"
#include "common/features2d.hpp"
#include "common/guardpages.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace ftest;
using namespace outcomes;
using guardpages::BeforeGuardPage;

const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();

class NonlinearScaleSpaces : public libtest::OneThreadTest {};

// A detector as the factory key makes it (every setting given) and as the
// library makes it.
struct Detector {
    std::string name, cls, factory;
    std::vector<HArray> settings;
    std::function<cv::Ptr<cv::Feature2D>()> reference;
};
Detector kaze(float threshold = 0.001f, int octaves = 4, int sublevels = 4, int diffusivity = cv::KAZE::DIFF_PM_G2) {
    return {"KAZE",
            "cv::KAZE",
            "MF/static/cv::KAZE/create@[bool],[bool],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::KAZE>]",
            {i64(0), i64(0), f64(threshold), i64(octaves), i64(sublevels), i64(diffusivity)},
            [=] {
                return cv::KAZE::create(false, false, threshold, octaves, sublevels,
                                        static_cast<cv::KAZE::DiffusivityType>(diffusivity));
            }};
}
Detector akaze(int type = cv::AKAZE::DESCRIPTOR_MLDB, int size = 0, int channels = 3, int octaves = 4,
               int sublevels = 4, int diffusivity = cv::KAZE::DIFF_PM_G2) {
    return {"AKAZE",
            "cv::AKAZE",
            "MF/static/cv::AKAZE/create@[cv::AKAZE::DescriptorType],[int],[int],[float],[int],[int],[cv::KAZE::DiffusivityType]#[cv::Ptr<cv::AKAZE>]",
            {i64(type), i64(size), i64(channels), f64(0.001f), i64(octaves), i64(sublevels), i64(diffusivity)},
            [=] {
                return cv::AKAZE::create(static_cast<cv::AKAZE::DescriptorType>(type), size, channels, 0.001f,
                                         octaves, sublevels, static_cast<cv::KAZE::DiffusivityType>(diffusivity));
            }};
}

enum class Op { Detect, Compute, DetectAndCompute, DescribeGiven };

struct Case {
    Case(std::string w, Detector d, cv::Mat i, Op o, std::vector<cv::KeyPoint> g, End e, cv::Size guard = {},
         bool withoutDescriptors = false)
        : what(std::move(w)), detector(std::move(d)), image(std::move(i)), op(o), given(std::move(g)), end(e),
          guarded(guard), noDescriptors(withoutDescriptors) {}
    std::string what;
    Detector detector;
    cv::Mat image;
    Op op;
    std::vector<cv::KeyPoint> given;
    End end;
    // The descriptors' rows and bytes per row where the output designates a
    // matrix before a guard page (else an empty matrix, or no output at all).
    cv::Size guarded;
    bool noDescriptors;
};

// Runs the library's call of a case; `descriptors` is the output's matrix.
void direct(const Case& k, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) {
    const cv::Ptr<cv::Feature2D> d = k.detector.reference();
    keypoints = k.given;
    const cv::_OutputArray out = k.noDescriptors ? cv::_OutputArray(cv::noArray()) : cv::_OutputArray(descriptors);
    switch (k.op) {
        case Op::Detect: d->detect(k.image, keypoints); break;
        case Op::Compute: d->compute(k.image, keypoints, out); break;
        case Op::DetectAndCompute: d->detectAndCompute(k.image, cv::noArray(), keypoints, out); break;
        case Op::DescribeGiven: d->detectAndCompute(k.image, cv::noArray(), keypoints, out, true); break;
    }
}

// The key's call of a case on the output `descriptors`.
testhost::CallResult viaKey(const Case& k, Owned& o, const HArray& keypoints, cv::Mat& descriptors) {
    std::vector<const HArray*> settings;
    for (const HArray& s : k.detector.settings) settings.push_back(&s);
    const Made made = create(o, k.detector.cls, k.detector.factory, settings);
    const HArray& in = o.input(k.image);
    const HArray none = noArray(), yes = i64(1);
    const HArray& out = k.noDescriptors ? none : o.output(descriptors);
    switch (k.op) {
        case Op::Detect: return call(kDetect, {&made.object, &in, &keypoints});
        case Op::Compute: return call(kCompute, {&made.object, &in, &keypoints, &out});
        case Op::DetectAndCompute: return call(kDetectAndCompute, {&made.object, &in, &none, &keypoints, &out});
        case Op::DescribeGiven: return call(kDetectAndCompute, {&made.object, &in, &none, &keypoints, &out, &yes});
    }
    return {};
}

// The descriptors' matrix of a case (before a guard page where it asks).
struct Descriptors {
    explicit Descriptors(const Case& k) {
        if (k.guarded.area() > 0) page = std::make_unique<BeforeGuardPage>(k.guarded.height, k.guarded.width, CV_8U);
    }
    cv::Mat get() const { return page ? page->matrix : cv::Mat(); }
    std::unique_ptr<BeforeGuardPage> page;
};

void expectLikeTheLibrary(const std::vector<Case>& cases) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.detector.name + ": " + k.what);
        const End end = directEnd(
            [&] {
                Descriptors d(k);
                cv::Mat descriptors = d.get();
                std::vector<cv::KeyPoint> keypoints;
                direct(k, keypoints, descriptors);
            },
            60);
        ASSERT_TRUE(endsAs(end, k.end)) << "the library " << nameOf(end);
        if (ends(k.end)) {
            EXPECT_TRUE(checks::survivesInChild([&] {
                alarm(60);
                Owned o;
                Descriptors d(k);
                cv::Mat descriptors = d.get();
                const HArray& kp = keypointArray(o, k.given);
                return checks::refusedWith(viaKey(k, o, kp, descriptors), kInvalidArgument) &&
                       keypointsIn(kp).size() == k.given.size();
            }));
            continue;
        }
        Owned o;
        cv::Mat descriptors;
        const HArray& kp = keypointArray(o, k.given);
        const testhost::CallResult r = viaKey(k, o, kp, descriptors);
        std::vector<cv::KeyPoint> expected;
        cv::Mat expectedDescriptors;
        std::string error;
        try {
            direct(k, expected, expectedDescriptors);
        } catch (const cv::Exception& e) {
            error = e.what();
        }
        if (end == End::Returns) {
            expectSilent(r);
            EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
            EXPECT_TRUE(sameMat(descriptors, expectedDescriptors));
        } else {
            expectError(r, kStd, "");
            EXPECT_EQ(r.errorMessage, error);
        }
    }
}

// ---- images -----------------------------------------------------------------------------

// The sweep's image: uniform values in [0, 255) from its seed.
cv::Mat sweepImage(int rows, int cols, int type) {
    unsigned seed = 0x5eed + static_cast<unsigned>(type);
    seed = (seed * 1009 + static_cast<unsigned>(rows)) * 1009 + static_cast<unsigned>(cols);
    cv::Mat m(rows, cols, type);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 255);
    return m;
}
// `image` with `v` at the given element (of a single-channel float image).
cv::Mat with(cv::Mat image, int row, int col, float v) {
    image.at<float>(row, col) = v;
    return image;
}
// The sweep's float image with `v` in every third element (of every channel).
cv::Mat everyThird(int rows, int cols, int type, double v) {
    cv::Mat m = sweepImage(rows, cols, type);
    cv::Mat flat = m.reshape(1, 1);
    for (int i = 0; i < flat.cols; i += 3) {
        if (m.depth() == CV_32F) flat.at<float>(i) = static_cast<float>(v);
        else flat.at<double>(i) = v;
    }
    return m;
}
cv::Mat constant(int rows, int cols, float value) { return cv::Mat(rows, cols, CV_32F, cv::Scalar(value)); }

// KAZE builds its contrast factor from the histogram of the gradients of the
// smoothed image, binned by an int of the gradient over the largest one: a
// gradient that is not a number (a NaN, an infinity, or a sum that overflows)
// writes the histogram at INT_MIN. It does so for detection and description.
// Only 32F images reach it as they are: 8-bit and 16-bit ones are scaled into
// [0, 1] first, and 64F ones the library refuses.
TEST_F(NonlinearScaleSpaces, KazeRefusesImagesWhoseGradientsAreNotNumbers) {
    const cv::Mat noise16 = sweepImage(16, 16, CV_32F);
    const std::vector<cv::KeyPoint> centre = {cv::KeyPoint(8, 8, 4)};
    cv::Mat colour = everyThird(16, 16, CV_32FC3, kNaN);
    cv::Mat reading;
    testImage(96, 96).convertTo(reading, CV_32F, 1 / 255.0);
    expectLikeTheLibrary({
        {"one NaN", kaze(), with(noise16.clone(), 8, 8, kNaN), Op::Detect, {}, End::DiesFarAway},
        {"one infinity", kaze(), with(noise16.clone(), 3, 12, kInf), Op::Detect, {}, End::DiesFarAway},
        {"one negative infinity, described", kaze(), with(noise16.clone(), 8, 8, -kInf), Op::Compute, centre, End::DiesFarAway},
        {"one NaN, given keypoints described", kaze(), with(noise16.clone(), 8, 8, kNaN), Op::DescribeGiven, centre,
         End::DiesFarAway},
        {"NaN every third element", kaze(), everyThird(64, 64, CV_32F, kNaN), Op::DetectAndCompute, {}, End::DiesFarAway},
        {"NaN in a colour image", kaze(), colour, Op::Detect, {}, End::DiesFarAway},
        {"a finite value whose gradient overflows", kaze(), with(noise16.clone(), 0, 0, 3e38f), Op::Detect, {},
         End::DiesFarAway},
        {"one octave of one sublevel", kaze(0.001f, 1, 1), with(noise16.clone(), 8, 8, kNaN), Op::Detect, {},
         End::DiesFarAway},
        // The neighbours: finite images, an 8-bit one, large finite values, images too small to smooth.
        {"an 8-bit image", kaze(), testImage(96, 96), Op::DetectAndCompute, {}, End::Returns},
        {"a float image", kaze(), reading, Op::DetectAndCompute, {}, End::Returns},
        {"a large finite value", kaze(), with(noise16.clone(), 8, 8, 1e18f), Op::Detect, {}, End::Returns},
        {"NaN in 2 by 2", kaze(), with(constant(2, 2, 1), 1, 1, kNaN), Op::Detect, {}, End::Returns},
        {"NaN in a 64F image", kaze(), everyThird(16, 16, CV_64F, kNaN), Op::Detect, {}, End::Throws},
        {"no octave", kaze(0.001f, 0), with(noise16.clone(), 8, 8, kNaN), Op::Detect, {}, End::Throws},
    });
}

// AKAZE builds its contrast factor the same way over a scale space of more
// than one level. On the first level its search for keypoints compares
// determinants, and a keypoint refined from one that is not a number gets a
// position that is not a number, at which its orientation samples the level
// at INT_MIN: that is what dies over one level (one octave of one
// sublevel), where no contrast factor is built.
TEST_F(NonlinearScaleSpaces, AkazeRefusesImagesWhoseGradientsAreNotNumbers) {
    const cv::Mat noise64 = sweepImage(64, 64, CV_32F);
    cv::Mat reading;
    testImage(96, 96).convertTo(reading, CV_32F, 1 / 255.0);
    std::vector<cv::KeyPoint> found;
    cv::AKAZE::create()->detect(testImage(96, 96), found);
    ASSERT_FALSE(found.empty());
    const std::vector<cv::KeyPoint> given = {found.front()};
    expectLikeTheLibrary({
        {"NaN every third element", akaze(), everyThird(64, 64, CV_32F, kNaN), Op::Detect, {}, End::DiesFarAway},
        {"one NaN", akaze(), with(noise64.clone(), 30, 30, kNaN), Op::Detect, {}, End::DiesFarAway},
        {"one NaN, described", akaze(), with(noise64.clone(), 30, 30, kNaN), Op::Compute, given, End::DiesFarAway},
        {"one infinity", akaze(), with(noise64.clone(), 5, 40, kInf), Op::DetectAndCompute, {}, End::DiesFarAway},
        {"a finite value whose gradient overflows", akaze(), with(sweepImage(16, 16, CV_32F), 0, 0, 5e18f),
         Op::Detect, {}, End::DiesFarAway},
        {"one level, NaN keypoint", akaze(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 1, 1), with(constant(100, 100, 0.5f), 50, 50, kNaN),
         Op::Detect, {}, End::DiesFarAway},
        // The neighbours.
        {"an 8-bit image", akaze(), testImage(96, 96), Op::DetectAndCompute, {}, End::Returns},
        {"a float image", akaze(), reading, Op::DetectAndCompute, {}, End::Returns},
        {"one level, a finite image", akaze(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 1, 1), with(constant(100, 100, 0.5f), 50, 50, 2),
         Op::DetectAndCompute, {}, End::Returns},
        {"NaN at the centre of 48 by 48", akaze(), with(constant(48, 48, 0.5f), 24, 24, kNaN), Op::Detect, {},
         End::Returns},
        {"NaN in 8 by 8", akaze(), with(constant(8, 8, 0.5f), 4, 4, kNaN), Op::Detect, {}, End::Returns},
        {"NaN in a 64F image", akaze(), everyThird(64, 64, CV_64F, kNaN), Op::Detect, {}, End::Throws},
        {"an unknown diffusivity", akaze(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 4, 4, 7), with(constant(100, 100, 0.5f), 50, 50, kNaN),
         Op::Detect, {}, End::Throws},
        {"no octave", akaze(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 0), everyThird(64, 64, CV_32F, kNaN), Op::Detect, {},
         End::Throws},
    });
}

// AKAZE sizes the border of its keypoint search by the sampling radius of
// its four descriptor types: for any other type the border is one pixel, and
// the search for neighbouring keypoints and the orientation's sampling read
// and clear marks outside the level's buffers (corrupting the heap on the
// sweep's image). Describing with such a type the library refuses itself.
TEST_F(NonlinearScaleSpaces, AkazeRefusesDetectionWithDescriptorTypesItSizesNoBorderFor) {
    const cv::Mat noise64 = sweepImage(64, 64, CV_32F);
    std::vector<Case> cases;
    for (int type : {0, 1, 6, -1, 7})
        cases.push_back({"type " + std::to_string(type), akaze(type), noise64, Op::Detect, {}, End::Dies});
    cases.push_back({"type 6, detected and described", akaze(6), noise64, Op::DetectAndCompute, {}, End::Dies});
    const std::vector<Case> neighbours = {
        {"type 0, given keypoints described", akaze(0), noise64, Op::Compute, {cv::KeyPoint(30, 30, 8, -1, 0, 0, 0)},
         End::Throws},
        {"type 1, no keypoints described", akaze(1), noise64, Op::Compute, {}, End::Returns},
        {"type 6, an image of 2 by 2", akaze(6), constant(2, 2, 0.5f), Op::Detect, {}, End::Returns},
        {"type 0, a 64F image", akaze(0), sweepImage(64, 64, CV_64F), Op::Detect, {}, End::Throws},
    };
    cases.insert(cases.end(), neighbours.begin(), neighbours.end());
    expectLikeTheLibrary(cases);
}

// AKAZE's full upright binary descriptor (DESCRIPTOR_MLDB_UPRIGHT, size 0)
// sets the bits of 486 comparisons, over three channels whatever its channel
// count, from the start of each keypoint's row in rows sized for the
// channels it has (no data at all for none), then throws. One thread
// describes the first keypoint only: its bits run past the matrix (shown
// here with the matrix before a guard page) where it has too few rows for
// them. Detection alone, descriptions whose bits stay in the matrix or that
// set none (a flat image), and other channel counts are the library's.
TEST_F(NonlinearScaleSpaces, AkazeRefusesFullUprightDescriptorsOverFewerThanThreeChannels) {
    const cv::Mat image = testImage(96, 96);
    std::vector<cv::KeyPoint> found;
    cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT)->detect(image, found);
    ASSERT_GT(found.size(), 2u);
    const std::vector<cv::KeyPoint> first = {found[0]}, two = {found[0], found[1]};
    const std::vector<cv::KeyPoint> flat = {cv::KeyPoint(30, 30, 8, -1, 0, 0, 0), cv::KeyPoint(50, 40, 8, -1, 0, 0, 0)};
    const auto upright = [](int channels) { return akaze(cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, 0, channels); };
    expectLikeTheLibrary({
        {"0 channels", upright(0), image, Op::Compute, found, End::Dies},
        {"1 channel, one keypoint", upright(1), image, Op::Compute, first, End::Dies, cv::Size(21, 1)},
        {"1 channel, two keypoints", upright(1), image, Op::Compute, two, End::Dies, cv::Size(21, 2)},
        {"2 channels, one keypoint", upright(2), image, Op::Compute, first, End::Dies, cv::Size(41, 1)},
        {"1 channel, one given keypoint described", upright(1), image, Op::DescribeGiven, first, End::Dies,
         cv::Size(21, 1)},
        // The neighbours.
        {"1 channel, every keypoint", upright(1), image, Op::Compute, found, End::Throws,
         cv::Size(21, static_cast<int>(found.size()))},
        {"2 channels, two keypoints", upright(2), image, Op::Compute, two, End::Throws, cv::Size(41, 2)},
        {"1 channel, detected and described", upright(1), image, Op::DetectAndCompute, {}, End::Throws},
        {"0 channels, a flat image", upright(0), constant(96, 96, 0.5f), Op::Compute, flat, End::Throws},
        {"3 channels", upright(3), image, Op::Compute, found, End::Returns},
        {"1 channel, detected", upright(1), image, Op::Detect, {}, End::Returns},
        {"1 channel, detected without descriptors", upright(1), image, Op::DetectAndCompute, {}, End::Returns, {},
         true},
        {"1 channel, no keypoints", upright(1), image, Op::Compute, {}, End::Returns},
        {"4 channels", upright(4), image, Op::Compute, found, End::Throws},
        {"-1 channels", upright(-1), image, Op::Compute, found, End::Throws},
        {"rotated, 1 channel", akaze(cv::AKAZE::DESCRIPTOR_MLDB, 0, 1), image, Op::Compute, found, End::Throws},
    });
}

// More than one thread describes every keypoint, each on its own to the
// end: the last row's bits run past the matrix. (In fresh processes, at
// each layout of a direct call: the library's threads do not survive a
// fork.)
TEST_F(NonlinearScaleSpaces, AkazeRefusesFullUprightDescriptorsOverFewerThanThreeChannelsInThreads) {
    const cv::Mat image = testImage(96, 96);
    std::vector<cv::KeyPoint> found;
    cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT)->detect(image, found);
    ASSERT_GT(found.size(), 2u);
    const cv::Size rows(21, static_cast<int>(found.size()));
    const std::vector<Case> dies = {
        {"every keypoint", akaze(cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, 0, 1), image, Op::Compute, found, End::Dies, rows},
        {"detected and described", akaze(cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, 0, 1), image, Op::DetectAndCompute, {},
         End::Dies, rows},
    };
    for (const Case& k : dies) {
        SCOPED_TRACE(k.what);
        EXPECT_TRUE(outcomes::endsOnThreads([&] {
            Descriptors d(k);
            cv::Mat descriptors = d.get();
            std::vector<cv::KeyPoint> keypoints;
            direct(k, keypoints, descriptors);
        }, {.workers = 4}, End::Dies));
    }
    const std::vector<cv::KeyPoint> flat = {cv::KeyPoint(30, 30, 8, -1, 0, 0, 0), cv::KeyPoint(50, 40, 8, -1, 0, 0, 0)};
    const Case flatCase("a flat image", akaze(cv::AKAZE::DESCRIPTOR_MLDB_UPRIGHT, 0, 1), constant(96, 96, 0.5f),
                        Op::Compute, flat, End::Throws);
    IN_FRESH_PROCESS({
        cv::setNumThreads(4);
        for (const Case& k : dies) {
            SCOPED_TRACE(k.what);
            Owned o;
            Descriptors d(k);
            cv::Mat descriptors = d.get();
            const HArray& kp = keypointArray(o, k.given);
            EXPECT_TRUE(checks::refusedWith(viaKey(k, o, kp, descriptors), kInvalidArgument));
        }
        // No bit is set over a flat image: the library throws.
        Owned o;
        cv::Mat descriptors, expected;
        const HArray& kp = keypointArray(o, flat);
        const testhost::CallResult r = viaKey(flatCase, o, kp, descriptors);
        std::vector<cv::KeyPoint> keypoints;
        std::string error;
        try {
            direct(flatCase, keypoints, expected);
        } catch (const cv::Exception& e) {
            error = e.what();
        }
        EXPECT_FALSE(error.empty());
        expectError(r, kStd, "");
        EXPECT_EQ(r.errorMessage, error);
    });
}

// Given keypoints described through a mask: both filter them by the mask's
// value at their rounded positions without a bounds check (shown with the
// mask before a guard page and a keypoint rounded to the row past it).
TEST_F(NonlinearScaleSpaces, GivenKeypointsOutsideTheMaskAreRefused) {
    const cv::Mat image = testImage(96, 96);
    for (const Detector& d : {kaze(), akaze()}) {
        SCOPED_TRACE(d.name);
        const auto describe = [&](const cv::Mat& mask, float y, std::vector<cv::KeyPoint>& keypoints, cv::Mat& out) {
            keypoints = {cv::KeyPoint(10, 20, 8, -1, 0, 0, 0), cv::KeyPoint(10, y, 8, -1, 0, 0, 0)};
            d.reference()->detectAndCompute(image, mask, keypoints, out, true);
        };
        EXPECT_TRUE(outcomes::killsTheProcess([&] {
            BeforeGuardPage mask(96, 96, CV_8U);
            mask.matrix.setTo(255);
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat out;
            describe(mask.matrix, 95.6f, keypoints, out);
        }));
        std::vector<const HArray*> settings;
        for (const HArray& s : d.settings) settings.push_back(&s);
        for (const float y : {95.6f, -1.6f}) {
            EXPECT_TRUE(checks::survivesInChild([&] {
                Owned o;
                const Made made = create(o, d.cls, d.factory, settings);
                BeforeGuardPage mask(96, 96, CV_8U);
                mask.matrix.setTo(255);
                const HArray& in = o.input(image);
                const HArray& m = o.input(mask.matrix);
                const HArray& kp = keypointArray(o, {cv::KeyPoint(10, 20, 8, -1, 0, 0, 0), cv::KeyPoint(10, y, 8, -1, 0, 0, 0)});
                cv::Mat out;
                const HArray& described = o.output(out);
                const HArray yes = i64(1);
                return checks::refusedWith(call(kDetectAndCompute, {&made.object, &in, &m, &kp, &described, &yes}), kInvalidArgument);
            }));
        }
        // Rounded into the mask, they are kept where it is set.
        cv::Mat mask(96, 96, CV_8U, cv::Scalar(255));
        mask.row(95).setTo(0);
        for (const float y : {95.4f, 94.4f, -1.4f}) {
            SCOPED_TRACE(y);
            Owned o;
            const Made made = create(o, d.cls, d.factory, settings);
            const HArray& in = o.input(image);
            const HArray& m = o.input(mask);
            const HArray& kp = keypointArray(o, {cv::KeyPoint(10, 20, 8, -1, 0, 0, 0), cv::KeyPoint(10, y, 8, -1, 0, 0, 0)});
            cv::Mat out, expectedOut;
            const HArray& described = o.output(out);
            const HArray yes = i64(1);
            expectSilent(call(kDetectAndCompute, {&made.object, &in, &m, &kp, &described, &yes}));
            std::vector<cv::KeyPoint> expected;
            describe(mask, y, expected, expectedOut);
            EXPECT_TRUE(sameKeypoints(keypointsIn(kp), expected));
            EXPECT_TRUE(sameMat(out, expectedOut));
        }
    }
}

}  // namespace QX_UNIT
}  // namespace
