// Conformance of the factories of the tone mappers and the exposure
// aligner: at every accepted input count (see common/conformance.hpp) each
// makes an object with the parameters it is given, or the declaration's
// defaults.
#include <opencv2/photo.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// Each case pairs a factory key with a function that reads the parameters from the Run in the
// order the key lists them. The value handed to each read is the default the object must show when
// that input is left out. The table is a function-local static, so it is built once, on the first
// call.
const std::vector<Case>& factoryCases() {
    static const std::vector<Case> cases = {
        {"F/cv::createTonemap@[float]#[cv::Ptr<cv::Tonemap>]",
         [](Run& r) -> Vals {
             // The input is narrowed to float before the comparison, because the factory takes a
             // float and the getter returns one.
             const float gamma = r.d(1.0);
             // The predicate captures by value, so it holds its own copy of the parameters and
             // does not depend on the locals of this function, which end with the return.
             return {madeObject<cv::Tonemap>("cv::Ptr<cv::Tonemap>",
                                             [=](const auto& t) { return t.getGamma() == gamma; })};
         }},
        {"F/cv::createTonemapDrago@[float],[float],[float]#[cv::Ptr<cv::TonemapDrago>]",
         [](Run& r) -> Vals {
             const float gamma = r.d(1.0);
             const float saturation = r.d(1.0);
             // 0.85 has no exact binary form: getBias() returns the nearest float, which differs
             // from the double 0.85. Keeping the expected value as a float makes the equality
             // exact; the same holds for the scale of 0.7 below.
             const float bias = r.d(0.85);
             return {madeObject<cv::TonemapDrago>("cv::Ptr<cv::TonemapDrago>", [=](const auto& t) {
                 return t.getGamma() == gamma && t.getSaturation() == saturation && t.getBias() == bias;
             })};
         }},
        {"F/cv::createTonemapReinhard@[float],[float],[float],[float]#[cv::Ptr<cv::TonemapReinhard>]",
         [](Run& r) -> Vals {
             const float gamma = r.d(1.0);
             const float intensity = r.d(0.0);
             const float light_adapt = r.d(1.0);
             const float color_adapt = r.d(0.0);
             return {madeObject<cv::TonemapReinhard>("cv::Ptr<cv::TonemapReinhard>", [=](const auto& t) {
                 return t.getGamma() == gamma && t.getIntensity() == intensity &&
                        t.getLightAdaptation() == light_adapt && t.getColorAdaptation() == color_adapt;
             })};
         }},
        {"F/cv::createTonemapMantiuk@[float],[float],[float]#[cv::Ptr<cv::TonemapMantiuk>]",
         [](Run& r) -> Vals {
             const float gamma = r.d(1.0);
             const float scale = r.d(0.7);
             const float saturation = r.d(1.0);
             return {madeObject<cv::TonemapMantiuk>("cv::Ptr<cv::TonemapMantiuk>", [=](const auto& t) {
                 return t.getGamma() == gamma && t.getScale() == scale && t.getSaturation() == saturation;
             })};
         }},
        {"F/cv::createAlignMTB@[int],[int],[bool]#[cv::Ptr<cv::AlignMTB>]",
         [](Run& r) -> Vals {
             const int max_bits = r.i(6);
             const int exclude_range = r.i(4);
             const bool cut = r.b(true);
             return {madeObject<cv::AlignMTB>("cv::Ptr<cv::AlignMTB>", [=](const auto& a) {
                 return a.getMaxBits() == max_bits && a.getExcludeRange() == exclude_range && a.getCut() == cut;
             })};
         }},
    };
    return cases;
}

class FreePhotoTonemapConformance : public libtest::LibraryTest {};

TEST_F(FreePhotoTonemapConformance, KeysMatchTheLibrary) { runCases(factoryCases()); }

}  // namespace QX_UNIT
}  // namespace
