// The dense-flow objects' guards that keep a call from indexing outside what
// the method holds, refused before the call by one report; the sequences
// around them that the library survives are compared with it.
#include <opencv2/video.hpp>

#include "common/algorithms.hpp"
#include "common/classrows.hpp"
#include "common/inchild.hpp"
#include "common/onethread.hpp"

namespace {
namespace QX_UNIT {

using namespace algotest;

const char* const kCalc =
    "MF/cv::DenseOpticalFlow/calc@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]";
const char* const kCollect = "MF/cv::DenseOpticalFlow/collectGarbage#[void]";
const char* const kDisCreate = "MF/static/cv::DISOpticalFlow/create@[int]#[cv::Ptr<cv::DISOpticalFlow>]";
const char* const kDisBase =
    "MF/static/BasePtr<cv::DISOpticalFlow>/getBasePtr@[cv::Ptr<cv::DISOpticalFlow>]#[cv::DISOpticalFlow]Ptr";

class Guards : public libtest::OneThreadTest {
protected:
    const cv::Mat first = texture(48, 64, 3), second = shifted(first, 1.5, -1);
};

// The DIS method's collectGarbage after a computation releases its buffers;
// on a new object, a second time, or before a computation after it, it (or
// the computation) indexes outside the method's refinement table.
TEST_F(Guards, DisCollectsGarbageAfterAComputation) {
    HArray preset = i64(cv::DISOpticalFlow::PRESET_ULTRAFAST);
    HArray ptr = one(call(kDisCreate, {&preset}));
    HArray dis = one(call(kDisBase, {&ptr}));
    // The dense-flow interface's identifier names the same object.
    HArray asDense = records::labelled(dis, records::idOf("cv::DenseOpticalFlow"), false);
    Proxies p;
    cv::Mat flow, again;
    HArray a = p.in(first), b = p.in(second), f = p.io(flow), g = p.io(again);
    expectSilent(call(kCalc, {&asDense, &a, &b, &f}));
    expectSilent(call(kCollect, {&dis}));
    cv::Ptr<cv::DISOpticalFlow> ref = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_ULTRAFAST);
    cv::Mat want;
    ref->calc(first, second, want);
    ref->collectGarbage();
    EXPECT_TRUE(sameMat(flow, want));
    IN_CHILD_PROCESS({
        checks::expectRefused(call(kCollect, {&dis}),
                              "InvalidArgument: collectGarbage of a DISOpticalFlow a second time reads its emptied "
                              "refinement table: it comes once after a calc");
        checks::expectRefused(call(kCalc, {&dis, &a, &b, &g}),
                              "InvalidArgument: calc of a DISOpticalFlow after its collectGarbage indexes the emptied "
                              "refinement table: make a new object");
    });
    // A new object: before its first computation, and with a negative finest
    // scale after one.
    HArray fresh = one(call(kDisCreate, {&preset}));
    HArray freshDis = one(call(kDisBase, {&fresh}));
    IN_CHILD_PROCESS(checks::expectRefused(call(kCollect, {&freshDis}),
                                           "InvalidArgument: collectGarbage of a DISOpticalFlow before any computation "
                                           "reads past its refinement table: it comes after a calc"));
    expectSilent(call(kCalc, {&freshDis, &a, &b, &g}));
    EXPECT_TRUE(sameMat(again, want));
    HArray negative = i64(-1);
    expectSilent(call("MF/cv::DISOpticalFlow/setFinestScale@[int]#[void]", {&freshDis, &negative}));
    IN_CHILD_PROCESS(checks::expectRefused(call(kCollect, {&freshDis}),
                                           "InvalidArgument: collectGarbage of a DISOpticalFlow with the finest scale -1 "
                                           "reads before its refinement table"));
    release("cv::Ptr<cv::DISOpticalFlow>", fresh);
    release("cv::Ptr<cv::DISOpticalFlow>", ptr);
}

}  // namespace QX_UNIT
}  // namespace
