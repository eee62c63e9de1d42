// The stereo matchers' guards that keep a computation inside the buffers the
// matcher makes, refused before the call by one report; the settings around
// them that the library survives are compared with it.
#include <climits>

#include <opencv2/calib3d.hpp>

#include "common/algorithms.hpp"
#include "common/inchild.hpp"
#include "common/onethread.hpp"

namespace {
namespace QX_UNIT {

using namespace algotest;

const char* const kSgbmCreate =
    "MF/static/cv::StereoSGBM/create@[int],[int],[int],[int],[int],[int],[int],[int],[int],[int],[int]#[cv::Ptr<cv::StereoSGBM>]";
const char* const kSgbmBase = "MF/static/BasePtr<cv::StereoSGBM>/getBasePtr@[cv::Ptr<cv::StereoSGBM>]#[cv::StereoSGBM]Ptr";
const char* const kCompute =
    "MF/cv::StereoMatcher/compute@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";

class Guards : public libtest::OneThreadTest {};

// The semi-global matcher's window sums read blockSize / 2 + 1 pixels of its
// one cost row; a window wider than the buffers behind that row reads past
// its allocation.
TEST_F(Guards, SemiGlobalWindowWiderThanItsBuffersIsRefused) {
    cv::Mat left(40, 80, CV_8U), right(40, 80, CV_8U);
    cv::randu(left, 0, 255);
    cv::randu(right, 0, 255);
    struct Case {
        int block, mode;
        bool refused;
        const char* refusal = errors::kInvalidArgument;
    };
    // 40-by-80 pairs with 16 disparities: the one- and two-pass forms keep
    // some 16,000 16-bit elements behind the row (a window of about 2,020),
    // the three-way form some 3,600 (about 450).
    for (const Case& k : {Case{1 << 20, cv::StereoSGBM::MODE_SGBM, true}, Case{1 << 20, cv::StereoSGBM::MODE_HH, true},
                          Case{1 << 20, cv::StereoSGBM::MODE_SGBM_3WAY, true}, Case{2101, cv::StereoSGBM::MODE_SGBM, true,
                               "InvalidArgument: blockSize 2101 makes StereoSGBM's window sums read 33632 bytes of costs "
                               "from the start of its one cost row, past the 32352 bytes of buffers that follow it in their "
                               "allocation: give a smaller blockSize"},
                          Case{501, cv::StereoSGBM::MODE_SGBM_3WAY, true,
                               "InvalidArgument: blockSize 501 makes StereoSGBM's window sums read 8032 bytes of costs from "
                               "the start of its one cost row, past the 7236 bytes of buffers that follow it in their "
                               "allocation: give a smaller blockSize"}, Case{5, cv::StereoSGBM::MODE_SGBM, false},
                          Case{9, cv::StereoSGBM::MODE_SGBM_3WAY, false}, Case{1001, cv::StereoSGBM::MODE_SGBM, false},
                          Case{301, cv::StereoSGBM::MODE_SGBM_3WAY, false}}) {
        SCOPED_TRACE(std::to_string(k.block) + " mode " + std::to_string(k.mode));
        HArray minD = i64(0), numD = i64(16), block = i64(k.block), mode = i64(k.mode);
        HArray ptr = one(call(kSgbmCreate, {&minD, &numD, &block}));
        HArray sgbm = one(call(kSgbmBase, {&ptr}));
        expectSilent(call("MF/cv::StereoSGBM/setMode@[int]#[void]", {&sgbm, &mode}));
        Proxies p;
        cv::Mat disparity;
        HArray l = p.in(left), r = p.in(right), d = p.out(disparity);
        if (k.refused) {
            IN_CHILD_PROCESS(checks::expectRefused(call(kCompute, {&sgbm, &l, &r, &d}), k.refusal));
        } else {
            expectSilent(call(kCompute, {&sgbm, &l, &r, &d}));
            if (k.block < 100) {  // wider windows read the buffers behind the row: no values to compare
                cv::Ptr<cv::StereoSGBM> ref = cv::StereoSGBM::create(0, 16, k.block);
                ref->setMode(k.mode);
                cv::Mat want;
                ref->compute(left, right, want);
                EXPECT_TRUE(sameMat(disparity, want));
            }
        }
        release("cv::Ptr<cv::StereoSGBM>", ptr);
    }
}

}  // namespace QX_UNIT
}  // namespace
