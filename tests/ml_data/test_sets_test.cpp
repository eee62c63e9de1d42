// The test-set generators of the machine-learning module: sample and class
// counts whose products wrap the int range are refused, shown with the
// process alive; counts within it give the library's sets.
#include <algorithm>

#include <opencv2/ml.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/reasons.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;

class FreeGuards : public libtest::LibraryTest {};

// The concentric spheres test set finds each class's last sample at
// samples * (class + 1) / classes - 1, the product in int over classes up to
// min(samples, classes): past INT_MAX it wraps and the index reads outside the
// samples' distances. Products within the range give the library's sets
// under the same seed; counts below one stay its errors.
TEST_F(FreeGuards, ConcentricSpheresLabelWithinTheIntRange) {
    const std::string key =
        "F/cv::ml::createConcentricSpheresTestSet@[int],[int],[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]"
        "ConstRef#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        guardpages::blocksBehindFenceFrom = guardpages::kLargeBlocks;  // the read lands half a megabyte before the distances
        cv::Mat samples, responses;
        cv::ml::createConcentricSpheresTestSet(65535, 5, 100000, samples, responses);
    }));
    struct Counts {
        int samples, features, classes;
    };
    const auto run = [&](const Counts& k, Objects& o, cv::Mat& samples, cv::Mat& responses) {
        const HArray n = i64(k.samples), f = i64(k.features), c = i64(k.classes), s = o.out(samples), r = o.out(responses);
        return call(key, {&n, &f, &c, &s, &r});
    };
    for (const Counts& k : {Counts{65535, 5, 100000}, Counts{46341, 1, 46341}, Counts{50000, 1, 50000}}) {
        SCOPED_TRACE(testing::Message() << k.samples << " " << k.classes);
        Objects o;
        cv::Mat &samples = o.make<cv::Mat>(), &responses = o.make<cv::Mat>();
        const std::string refusal =
            reasons::text("InvalidArgument: num_samples %d by min(num_samples, num_classes) %d passes INT_MAX: the last "
                          "class's sample index wraps in int and reads outside the samples' distances",
                          k.samples, std::min(k.samples, k.classes));
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(run(k, o, samples, responses), refusal); }));
    }
    for (const Counts& k : {Counts{46340, 1, 46340}, Counts{65535, 5, 3}, Counts{100, 5, 100000}, Counts{7, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << k.samples << " " << k.classes);
        Objects o;
        cv::Mat &samples = o.make<cv::Mat>(), &responses = o.make<cv::Mat>();
        cv::setRNGSeed(611);
        expectSilent(run(k, o, samples, responses));
        cv::Mat expectedSamples, expectedResponses;
        cv::setRNGSeed(611);
        cv::ml::createConcentricSpheresTestSet(k.samples, k.features, k.classes, expectedSamples, expectedResponses);
        EXPECT_TRUE(sameMat(samples, expectedSamples));
        EXPECT_TRUE(sameMat(responses, expectedResponses));
    }
    Objects o;
    cv::Mat &samples = o.make<cv::Mat>(), &responses = o.make<cv::Mat>();
    expectError(run(Counts{0, 5, 3}, o, samples, responses), "std::exception", "");
}

}  // namespace QX_UNIT
}  // namespace
