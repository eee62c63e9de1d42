// Conformance of the test-set generators of the machine-learning module,
// each compared with the library called directly, from the same seed on both
// sides, at every accepted input count (see common/conformance.hpp).
#include <opencv2/ml.hpp>

#include "common/conformance.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

const std::vector<Case>& testSetCases() {
    static const std::vector<Case> cases = {
        {"F/cv::ml::randMVNormal@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &mean = r.in(cv::Mat((cv::Mat_<float>(1, 2) << 1, 2))), &cov = r.in(cv::Mat((cv::Mat_<float>(2, 2) << 1, 0.2, 0.2, 0.5)));
             const int nsamples = r.i(6);
             cv::Mat& out = r.out();
             seeded([&] { cv::ml::randMVNormal(mean, cov, nsamples, out); });
             return {};
         }},
        {"F/cv::ml::createConcentricSpheresTestSet@[int],[int],[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const int nsamples = r.i(10);
             const int nfeatures = r.i(3);
             const int nclasses = r.i(2);
             cv::Mat &samples = r.out(), &responses = r.out();
             seeded([&] { cv::ml::createConcentricSpheresTestSet(nsamples, nfeatures, nclasses, samples, responses); });
             return {};
         }},
    };
    return cases;
}

class FreeMlDataConformance : public libtest::LibraryTest {};

TEST_F(FreeMlDataConformance, KeysMatchTheLibrary) { runCases(testSetCases()); }

}  // namespace QX_UNIT
}  // namespace
