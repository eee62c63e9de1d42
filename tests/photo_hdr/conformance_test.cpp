// Conformance of the factories of the camera response calibrators and the
// exposure mergers: at every accepted input count (see
// common/conformance.hpp) each makes an object with the parameters it is
// given, or the declaration's defaults.
#include <opencv2/photo.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// Builds the table once, on the first call, and hands out a reference to it. Each entry pairs a
// factory's key with a function that takes the run's arguments and returns the result to expect.
const std::vector<Case>& factoryCases() {
    static const std::vector<Case> cases = {
        {"F/cv::createCalibrateDebevec@[int],[float],[bool]#[cv::Ptr<cv::CalibrateDebevec>]",
         [](Run& r) -> Vals {
             // The arguments are drawn in the order of the key's parameters, and the value passed
             // to each draw is the default used when the run gives none.
             const int samples = r.i(70);
             const float lambda = r.d(10.0);
             const bool random = r.b(false);
             return {madeObject<cv::CalibrateDebevec>("cv::Ptr<cv::CalibrateDebevec>", [=](const auto& c) {
                 return c.getSamples() == samples && c.getLambda() == lambda && c.getRandom() == random;
             })};
         }},
        {"F/cv::createCalibrateRobertson@[int],[float]#[cv::Ptr<cv::CalibrateRobertson>]",
         [](Run& r) -> Vals {
             const int max_iter = r.i(30);
             // Narrowed to float before the comparison because getThreshold returns a float: 0.01
             // becomes about 0.0099999998, which would not equal the double 0.01.
             const float threshold = r.d(0.01);
             return {madeObject<cv::CalibrateRobertson>("cv::Ptr<cv::CalibrateRobertson>", [=](const auto& c) {
                 return c.getMaxIter() == max_iter && c.getThreshold() == threshold;
             })};
         }},
        {"F/cv::createMergeMertens@[float],[float],[float]#[cv::Ptr<cv::MergeMertens>]",
         [](Run& r) -> Vals {
             // Contrast, saturation, exposure is the order of the factory's parameters; the
             // defaults are 1, 1 and 0.
             const float contrast_weight = r.d(1.0);
             const float saturation_weight = r.d(1.0);
             const float exposure_weight = r.d(0.0);
             return {madeObject<cv::MergeMertens>("cv::Ptr<cv::MergeMertens>", [=](const auto& m) {
                 return m.getContrastWeight() == contrast_weight && m.getSaturationWeight() == saturation_weight &&
                        m.getExposureWeight() == exposure_weight;
             })};
         }},
        {"F/cv::createMergeDebevec#[cv::Ptr<cv::MergeDebevec>]",
         [](Run&) -> Vals {
             // This factory takes no parameters, so there is no setting to read back. The check is
             // only that the returned pointer holds an object.
             return {Custom{"cv::Ptr<cv::MergeDebevec>",
                            [](const HArray& h) { return bool(objectOf<cv::Ptr<cv::MergeDebevec>>(h)); }}};
         }},
        {"F/cv::createMergeRobertson#[cv::Ptr<cv::MergeRobertson>]",
         [](Run&) -> Vals {
             return {Custom{"cv::Ptr<cv::MergeRobertson>",
                            [](const HArray& h) { return bool(objectOf<cv::Ptr<cv::MergeRobertson>>(h)); }}};
         }},
    };
    return cases;
}

class FreePhotoHdrConformance : public libtest::LibraryTest {};

TEST_F(FreePhotoHdrConformance, KeysMatchTheLibrary) { runCases(factoryCases()); }

}  // namespace QX_UNIT
}  // namespace
