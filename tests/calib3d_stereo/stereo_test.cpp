// The stereo matcher, robust-estimation parameter, circles-grid parameter and
// Levenberg-Marquardt solver keys, driven through the interface library and
// compared with the image library called directly.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "common/algorithms.hpp"
#include "common/classids.hpp"
#include "common/documents.hpp"
#include "common/errors.hpp"
#include "common/madeobjects.hpp"
#include "common/onethread.hpp"
#include "common/outcomes.hpp"
#include "common/served.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace algotest;
using Proxies = made::Objects;

// The names are spelled as the keys spell them, the `BasePtr<...>` adaptors and the nested
// callback included. The whole set goes to `served::expectServed`, whose total the first test
// pins, so a name added or dropped here changes that number too.
const std::set<std::string> kClasses = {
    "cv::StereoMatcher", "cv::StereoSGBM", "cv::Ptr<cv::StereoSGBM>", "BasePtr<cv::StereoSGBM>",
    "cv::StereoBM", "cv::Ptr<cv::StereoBM>", "BasePtr<cv::StereoBM>", "cv::UsacParams",
    "cv::CirclesGridFinderParameters", "cv::LMSolver", "cv::LMSolver::Callback", "cv::Ptr<cv::LMSolver>",
    "BasePtr<cv::LMSolver>"};

// The text after `@` lists the inputs and the text after `#` the output. The factory takes up to
// eleven integers, and the tests also call it with none, two or three, leaving the rest to the
// library's defaults.
const char* const kSgbmCreate =
    "MF/static/cv::StereoSGBM/create@[int],[int],[int],[int],[int],[int],[int],[int],[int],[int],[int]#[cv::Ptr<cv::StereoSGBM>]";
const char* const kBmCreate = "MF/static/cv::StereoBM/create@[int],[int]#[cv::Ptr<cv::StereoBM>]";
// The factory gives a handle to a `cv::Ptr`, which the matcher's own keys refuse. This adaptor
// turns it into a handle to the matcher itself, so it has to run between the factory and a getter,
// setter or `compute`.
const char* const kSgbmBase =
    "MF/static/BasePtr<cv::StereoSGBM>/getBasePtr@[cv::Ptr<cv::StereoSGBM>]#[cv::StereoSGBM]Ptr";
const char* const kBmBase = "MF/static/BasePtr<cv::StereoBM>/getBasePtr@[cv::Ptr<cv::StereoBM>]#[cv::StereoBM]Ptr";
// The key belongs to the base class, so it drives both the semi-global and the block matcher. It
// needs four inputs: the matcher, then the two images and the output proxy.
const char* const kCompute =
    "MF/cv::StereoMatcher/compute@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";

class Stereo : public libtest::OneThreadTest {};

// A factory call with int64 inputs.
HArray created(const char* key, const std::vector<long long>& args) {
    std::vector<HArray> values;
    for (long long a : args) values.push_back(i64(a));
    // The addresses are taken in a second loop, once `values` is full. A `push_back` may move the
    // elements, so pointers collected while it was still growing could dangle.
    std::vector<const HArray*> inputs;
    for (const HArray& v : values) inputs.push_back(&v);
    return one(call(key, inputs));
}

// 152 is the sum over the whole set, not a count per class. A key added to or taken from one of
// these classes has to be matched by a new number.
TEST_F(Stereo, EveryKeyOfTheseClassesIsServed) { EXPECT_EQ(served::expectServed(kClasses), 152u); }

TEST_F(Stereo, SemiGlobalMatcherFactoryAndParameters) {
    struct Case {
        std::vector<long long> args;
        std::vector<int> expected;  // minD, numD, block, P1, P2, disp12, cap, uniq, speckleWin, speckleRange, mode
    };
    // A shorter row checks the defaults of what it omits: `{5, 32}` must read back as 5, 32, block
    // size 3 and eight zeros. The last row gives all eleven arguments and expects them back
    // unchanged.
    const std::vector<Case> cases = {
        {{}, {0, 16, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{5, 32}, {5, 32, 3, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{-3, 48, 7, 8, 32, 1, 31, 10, 100, 2, 2}, {-3, 48, 7, 8, 32, 1, 31, 10, 100, 2, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args.size());
        HArray ptr = created(kSgbmCreate, k.args);
        EXPECT_EQ(readHandle(ptr).classID, classid::of<cv::Ptr<cv::StereoSGBM>>);
        // In a handle made by a factory, the shared pointer's class ID is the pointer's class ID
        // plus one; the parameter records below follow the same rule.
        EXPECT_EQ(readHandle(ptr).sharedPtrClassID, classid::of<cv::Ptr<cv::StereoSGBM>> + 1);
        EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::StereoSGBM>/empty#[bool]", {&ptr})), 0);
        HArray m = one(call(kSgbmBase, {&ptr}));
        EXPECT_EQ(readHandle(m).classID, classid::of<cv::StereoSGBM>);
        // A zero shared-pointer address means that the handle has no share in the matcher. It is
        // borrowed from `ptr`, which therefore has to stay unreleased until the last getter has
        // run.
        EXPECT_EQ(readHandle(m).sharedPtrAddress, 0u);
        // The position in this list selects the value in `expected`, so the getters must stay in
        // the order of the factory's parameters. Inserting one means inserting a value at the same
        // place in the rows above.
        const std::vector<std::string> getters = {
            "MF/cv::StereoMatcher/getMinDisparity#[int]", "MF/cv::StereoMatcher/getNumDisparities#[int]",
            "MF/cv::StereoMatcher/getBlockSize#[int]",    "MF/cv::StereoSGBM/getP1#[int]",
            "MF/cv::StereoSGBM/getP2#[int]",             "MF/cv::StereoMatcher/getDisp12MaxDiff#[int]",
            "MF/cv::StereoSGBM/getPreFilterCap#[int]",   "MF/cv::StereoSGBM/getUniquenessRatio#[int]",
            "MF/cv::StereoMatcher/getSpeckleWindowSize#[int]", "MF/cv::StereoMatcher/getSpeckleRange#[int]",
            "MF/cv::StereoSGBM/getMode#[int]"};
        for (std::size_t i = 0; i < getters.size(); ++i) EXPECT_EQ(intOf(call(getters[i], {&m})), k.expected[i]) << getters[i];
        release("cv::Ptr<cv::StereoSGBM>", ptr);
    }
    // Twelve inputs are one more than the factory has parameters. A wrong number of inputs is not
    // an error in this interface, so the call is expected to stay silent.
    std::vector<HArray> values(12, i64(1));
    std::vector<const HArray*> inputs;
    for (const HArray& v : values) inputs.push_back(&v);
    expectSilent(call(kSgbmCreate, inputs));

    // Setters keep the low 32 bits; the own keys refuse a block matcher.
    HArray ptr = created(kSgbmCreate, {});
    HArray m = one(call(kSgbmBase, {&ptr}));
    struct Setter {
        const char* set;
        const char* get;
    };
    const std::vector<Setter> setters = {
        {"MF/cv::StereoMatcher/setNumDisparities@[int]#[void]", "MF/cv::StereoMatcher/getNumDisparities#[int]"},
        {"MF/cv::StereoMatcher/setMinDisparity@[int]#[void]", "MF/cv::StereoMatcher/getMinDisparity#[int]"},
        {"MF/cv::StereoSGBM/setMode@[int]#[void]", "MF/cv::StereoSGBM/getMode#[int]"},
        {"MF/cv::StereoSGBM/setP2@[int]#[void]", "MF/cv::StereoSGBM/getP2#[int]"},
        {"MF/cv::StereoSGBM/setUniquenessRatio@[int]#[void]", "MF/cv::StereoSGBM/getUniquenessRatio#[int]"},
    };
    for (const Setter& s : setters) {
        // 2^32 + 16 must read back as 16, because only the low 32 bits survive, and -1 stays -1.
        // The same cast on the expected side does this truncation. The setters check no range: 3
        // and -1 are stored even as a number of disparities.
        for (long long v : {16LL, (1LL << 32) + 16, -1LL, 3LL}) {
            HArray value = i64(v);
            expectSilent(call(s.set, {&m, &value}));
            EXPECT_EQ(intOf(call(s.get, {&m})), static_cast<int>(v)) << s.set;
        }
        // An integer parameter takes no double, not even one with a whole value such as 4: the
        // type of the input is checked and nothing is converted.
        HArray wrong = f64(4);
        expectError(call(s.set, {&m, &wrong}), kHostError, kWrongType);
        // One input too many makes the getter end silently, like the factory call with twelve.
        expectSilent(call(s.get, {&m, &m}));
    }
    HArray bmPtr = created(kBmCreate, {});
    HArray bm = one(call(kBmBase, {&bmPtr}));
    // Both calls pass a live object of the wrong class: first a block matcher, then the pointer
    // that holds a semi-global one. The key compares classes and does not look through the
    // pointer.
    expectError(call("MF/cv::StereoSGBM/getMode#[int]", {&bm}), kInterface, kAccessViolation);
    expectError(call("MF/cv::StereoSGBM/getMode#[int]", {&ptr}), kInterface, kAccessViolation);
    // The handle just refused works here, since this key belongs to the shared base class. 21 is
    // the block size that `StereoBM::create` uses when none is given.
    EXPECT_EQ(intOf(call("MF/cv::StereoMatcher/getBlockSize#[int]", {&bm})), 21);
    release("cv::Ptr<cv::StereoBM>", bmPtr);
    release("cv::Ptr<cv::StereoSGBM>", ptr);
}

TEST_F(Stereo, DisparityMapsMatchTheLibrary) {
    const cv::Mat left = texture(60, 96, 4), right = shifted(left, -5, 0);
    struct Case {
        const char* what;
        bool semiGlobal;
        std::vector<long long> args;
        int mode;
    };
    // `mode` counts only for the semi-global rows, where it overwrites the eleventh argument. The
    // block matcher's factory takes two arguments and has no mode.
    const std::vector<Case> cases = {{"block matcher", false, {32, 9}, 0},
                                     {"semi-global", true, {0, 32, 5, 200, 800, 1, 31, 10, 50, 2, 0}, 0},
                                     {"semi-global, full", true, {0, 16, 3}, 1},
                                     {"semi-global, three-way", true, {0, 16, 3}, 2},
                                     {"semi-global, four paths", true, {-4, 16, 5}, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<long long> args = k.args;
        // Padding with zeros changes no setting, because the defaults from the fourth parameter on
        // are zero: `{0, 16, 3}` with mode 2 becomes 0, 16, 3, seven zeros and 2. The direct
        // `create` below reads `args[10]`, so the vector must have eleven elements by then.
        if (k.semiGlobal) {
            args.resize(11, 0);
            args[10] = k.mode;
        }
        HArray ptr = created(k.semiGlobal ? kSgbmCreate : kBmCreate, args);
        HArray m = one(call(k.semiGlobal ? kSgbmBase : kBmBase, {&ptr}));
        Proxies p;
        // The matrix belongs to `p`, and the proxy made from it refers to it, so `p` must outlive
        // the call. References handed out earlier have to stay valid when `p` makes further
        // matrices, as happens below with `untouched`.
        cv::Mat& disparity = p.matrix();
        cv::Mat reference;
        HArray l = p.in(left), r = p.in(right), d = p.out(disparity);
        expectSilent(call(kCompute, {&m, &l, &r, &d}));
        // The base-class pointer lets one `compute` call serve both kinds of matcher. Built from
        // the same `args` and run on the same images, it must give a map identical to the key's.
        cv::Ptr<cv::StereoMatcher> direct;
        if (k.semiGlobal)
            direct = cv::StereoSGBM::create(int(args[0]), int(args[1]), int(args[2]), int(args[3]), int(args[4]),
                                            int(args[5]), int(args[6]), int(args[7]), int(args[8]), int(args[9]),
                                            int(args[10]));
        else
            direct = cv::StereoBM::create(int(args[0]), int(args[1]));
        direct->compute(left, right, reference);
        EXPECT_TRUE(sameMat(disparity, reference));
        cv::Mat& untouched = p.matrix();
        HArray u = p.out(untouched);
        // Three inputs and then five, where four are needed: both calls stay silent and must do no
        // work, which the empty `untouched` matrix shows afterwards.
        expectSilent(call(kCompute, {&m, &l, &r}));
        expectSilent(call(kCompute, {&m, &l, &r, &u, &u}));
        EXPECT_TRUE(untouched.empty());
        // The first refusal is for the pointer in place of the matcher, the second for an input
        // proxy in place of the output one. An image wrapped for reading can thus not be written
        // through this key.
        expectError(call(kCompute, {&ptr, &l, &r, &u}), kInterface, kAccessViolation);
        expectError(call(kCompute, {&m, &l, &r, &l}), kInterface, kAccessViolation);
        release(k.semiGlobal ? "cv::Ptr<cv::StereoSGBM>" : "cv::Ptr<cv::StereoBM>", ptr);
    }
}

TEST_F(Stereo, SemiGlobalMatchingThatWouldTerminateIsRefused) {
    struct Case {
        const char* what;
        std::vector<long long> args;  // create arguments
        // `cv::Size` is width first, so `{80, 60}` is an image of 80 columns and 60 rows.
        // `texture` takes rows first, hence the swapped order where the images are made.
        cv::Size size;
        const char* message;
    };
    // The columns left are (width + min(minDisparity, 0)) - max(minDisparity + numDisparities, 0).
    // For 80 columns with 200 and 16 that is 80 - 216 = -136; for 96 columns with -200 it is (96 -
    // 200) - 0 = -104. The window row counts blockSize / 2 + 1 = 1073741824 pixels, times 16
    // disparities, times 2 bytes, which gives 34359738368. The messages are compared with these
    // numbers in them, so a changed argument or size needs a new text.
    const std::vector<Case> cases = {
        {"three-way without a column to match", {200, 16, 3, 0, 0, 0, 0, 0, 0, 0, 2}, {80, 60},
         "InvalidArgument: the images' 80 columns leave -136 to match between minDisparity 200 and "
         "numDisparities 16: the three-way StereoSGBM sizes its buffers by them, which must not be negative"},
        {"three-way on an image narrower than the disparities", {0, 16, 3, 0, 0, 0, 0, 0, 0, 0, 2}, {8, 6},
         "InvalidArgument: the images' 8 columns leave -8 to match between minDisparity 0 and numDisparities "
         "16: the three-way StereoSGBM sizes its buffers by them, which must not be negative"},
        {"three-way on a single pixel", {0, 16, 3, 0, 0, 0, 0, 0, 0, 0, 2}, {1, 1},
         "InvalidArgument: the images' 1 columns leave -15 to match between minDisparity 0 and numDisparities "
         "16: the three-way StereoSGBM sizes its buffers by them, which must not be negative"},
        {"three-way with disparities past the image", {90, 16, 3, 0, 0, 0, 0, 0, 0, 0, 2}, {96, 20},
         "InvalidArgument: the images' 96 columns leave -10 to match between minDisparity 90 and "
         "numDisparities 16: the three-way StereoSGBM sizes its buffers by them, which must not be negative"},
        {"three-way with a negative range past the image", {-200, 16, 3, 0, 0, 0, 0, 0, 0, 0, 2}, {96, 20},
         "InvalidArgument: the images' 96 columns leave -104 to match between minDisparity -200 and "
         "numDisparities 16: the three-way StereoSGBM sizes its buffers by them, which must not be negative"},
        {"three-way with the most negative minimum", {INT_MIN, 16, 3, 0, 0, 0, 0, 0, 0, 0, 2}, {96, 20},
         "InvalidArgument: the images' 96 columns leave -2147483552 to match between minDisparity -2147483648 "
         "and numDisparities 16: the three-way StereoSGBM sizes its buffers by them, which must not be "
         "negative"},
        {"negative disparity count", {0, -16, 3}, {80, 60}, "InvalidArgument: numDisparities -16 of StereoSGBM is negative"},
        {"disparity range overflowing", {INT_MAX, 16, 3}, {80, 60},
         "InvalidArgument: minDisparity 2147483647 plus numDisparities 16 of StereoSGBM is 2147483663, past the int range "
         "of its disparity arithmetic"},
        {"window overflowing", {0, 16, INT_MAX}, {80, 60},
         "InvalidArgument: blockSize 2147483647 makes StereoSGBM's window sums read 34359738368 bytes of costs from the "
         "start of its one cost row, past the 32352 bytes of buffers that follow it in their allocation: give a smaller "
         "blockSize"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The lambda holds its own copy of the case and builds images, matcher and proxies itself,
        // so it depends on nothing outside. Its result tells whether the call was refused with
        // exactly this message; merely coming back is not enough.
        expectSurvives([k] {
            const cv::Mat left = texture(k.size.height, k.size.width, 2), right = shifted(left, -3, 0);
            HArray ptr = created(kSgbmCreate, k.args);
            HArray m = one(call(kSgbmBase, {&ptr}));
            Proxies p;
            cv::Mat& disparity = p.matrix();
            HArray l = p.in(left), r = p.in(right), d = p.out(disparity);
            return checks::refusedWith(call(kCompute, {&m, &l, &r, &d}), k.message);
        });
    }
    // Parameter sets the library handles itself are not refused: an empty
    // disparity range is its own error, a range beyond the image its early exit.
    const cv::Mat left = texture(60, 80, 2), right = shifted(left, -3, 0);
    // `{200, 16, 3}` leaves the same -136 columns as the first case above, but with the default
    // mode 0 instead of the three-way 2. The refusal therefore has to depend on the mode and not
    // on the disparity range alone.
    for (const auto& args : std::vector<std::vector<long long>>{{0, 0, 3}, {200, 16, 3}}) {
        HArray ptr = created(kSgbmCreate, args);
        HArray m = one(call(kSgbmBase, {&ptr}));
        Proxies p;
        cv::Mat& disparity = p.matrix();
        cv::Mat reference;
        HArray l = p.in(left), r = p.in(right), d = p.out(disparity);
        const testhost::CallResult viaKey = call(kCompute, {&m, &l, &r, &d});
        bool threw = false;
        // The library itself decides what is expected: if the direct call throws, the key must
        // report one error of kind `kStd`, otherwise none and the same map. The test does not fix
        // in advance which of the two argument sets throws.
        try {
            cv::StereoSGBM::create(int(args[0]), int(args[1]), int(args[2]))->compute(left, right, reference);
        } catch (const cv::Exception&) {
            threw = true;
        }
        EXPECT_EQ(viaKey.errorCalls, threw ? 1 : 0);
        if (threw)
            EXPECT_EQ(viaKey.errorId, kStd);
        else EXPECT_TRUE(sameMat(disparity, reference));
        release("cv::Ptr<cv::StereoSGBM>", ptr);
    }
}

// Settings read from a document (the matcher's own write, one value edited)
// through the algorithm's read key are those the factory and setters give:
// the checks of compute refuse the ones the semi-global matcher dies on (a
// negative disparity count terminates it, a window or a minimum disparity
// past its buffers overruns them). The document as written, and a count of
// 0 (the library's error), are the library's.
TEST_F(Stereo, SemiGlobalSettingsReadFromDocumentsMeetTheComputeChecks) {
    // The `from` texts below are searched for in this document, so they must match the default
    // settings as the library writes them. If a default changed, 16 disparities or block size 3
    // for example, the edits would have to follow.
    const std::string written = documents::writtenBy(*cv::StereoSGBM::create());
    struct ReadCase {
        const char* from;
        const char* to;
        outcomes::End end;
    };
    // `end` states how the library alone ends with the edited settings, and it also selects what
    // is expected of the keys: a refusal, the library's own error, or an equal result.
    const std::vector<ReadCase> cases = {
        {"numDisparities: 16", "numDisparities: -16", outcomes::End::Dies},
        {"blockSize: 3", "blockSize: 1000001", outcomes::End::Dies},
        {"minDisparity: 0", "minDisparity: 2147483647", outcomes::End::DiesFarAway},
        {"", "", outcomes::End::Returns},
        {"numDisparities: 16", "numDisparities: 0", outcomes::End::Throws},
    };
    const cv::Mat left = texture(60, 80, 2), right = shifted(left, -3, 0);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const std::string text = documents::edited(written, c.from, c.to);
        // This route uses no keys. It serves three times: to confirm how the library ends, to
        // obtain the text of its error, and to compute the expected map.
        const auto direct = [&](cv::Mat& disparity) {
            cv::Ptr<cv::StereoSGBM> m = cv::StereoSGBM::create();
            documents::readDirectly(*m, text);
            m->compute(left, right, disparity);
        };
        // The premise is tested before the keys are: a row that claims the library dies must
        // really see it die, or the refusal expected below would prove nothing. `ASSERT_TRUE`
        // leaves the whole test when it fails, so the rows after it do not run either.
        ASSERT_TRUE(outcomes::endsAs(outcomes::directEnd([&] {
                                         cv::Mat d;
                                         direct(d);
                                     }),
                                     c.end));
        // `check` is called while the matcher, the proxies and the output still exist, because
        // `disparity` belongs to the local `p` and is gone once this helper returns. The pointer
        // is released only after that.
        const auto keys = [&](const std::function<void(const testhost::CallResult&, const cv::Mat&)>& check) {
            HArray ptr = created(kSgbmCreate, {});
            HArray m = one(call(kSgbmBase, {&ptr}));
            // The matcher starts with the factory's defaults, and the document then replaces them.
            // The bad value thus never passes through the factory or a setter, which leaves
            // `compute` as the place that has to catch it.
            documents::readInto(m, text);
            Proxies p;
            cv::Mat& disparity = p.matrix();
            HArray l = p.in(left), r = p.in(right), d = p.out(disparity);
            check(call(kCompute, {&m, &l, &r, &d}), disparity);
            release("cv::Ptr<cv::StereoSGBM>", ptr);
        };
        if (outcomes::ends(c.end)) {
            expectSurvives([&] {
                // Starting from false means that a run which never reaches the check counts as not
                // refused.
                bool refused = false;
                keys([&](const testhost::CallResult& r, const cv::Mat&) { refused = checks::refusedWith(r, kInvalidArgument); });
                return refused;
            });
        } else if (c.end == outcomes::End::Throws) {
            keys([&](const testhost::CallResult& r, const cv::Mat&) {
                // The expected text is taken from the exception the direct route throws, so the
                // key has to pass on the library's own message rather than one of its own.
                expectError(r, kStd, checks::opencvError([&] {
                                cv::Mat d;
                                direct(d);
                            }));
            });
        } else {
            keys([&](const testhost::CallResult& r, const cv::Mat& disparity) {
                expectSilent(r);
                cv::Mat expected;
                direct(expected);
                EXPECT_TRUE(sameMat(disparity, expected));
            });
        }
    }
}

TEST_F(Stereo, BlockMatcherParametersAndRegions) {
    HArray ptr = created(kBmCreate, {48});
    // Only the number of disparities is given, so the block size read back below is the default
    // 21.
    HArray m = one(call(kBmBase, {&ptr}));
    EXPECT_EQ(readHandle(m).classID, classid::of<cv::StereoBM>);
    EXPECT_EQ(intOf(call("MF/cv::StereoMatcher/getNumDisparities#[int]", {&m})), 48);
    EXPECT_EQ(intOf(call("MF/cv::StereoMatcher/getBlockSize#[int]", {&m})), 21);
    // Three inputs are too many for a factory of two parameters. That they are matcher handles
    // instead of integers raises no error either.
    expectSilent(call(kBmCreate, {&m, &m, &m}));
    const std::vector<std::string> names = {"PreFilterType", "PreFilterSize", "PreFilterCap", "TextureThreshold",
                                            "UniquenessRatio", "SmallerBlockSize"};
    // `direct` is the very object behind the handle, so reading it shows what the keys stored
    // without going through a getter key. `reference` is a separate matcher that no setter
    // touches.
    cv::StereoBM& direct = objectOf<cv::StereoBM>(m);
    cv::Ptr<cv::StereoBM> reference = cv::StereoBM::create(48);
    for (const std::string& n : names) {
        // 4294967297 is 2^32 + 1 and must read back as 1. The last value, 11, stays in the matcher
        // when the loop ends, and the check after the loop and the `compute` call further down
        // both build on that.
        for (long long v : {1LL, 4294967297LL, -1LL, 11LL}) {
            HArray value = i64(v);
            expectSilent(call("MF/cv::StereoBM/set" + n + "@[int]#[void]", {&m, &value}));
            const long long got = intOf(call("MF/cv::StereoBM/get" + n + "#[int]", {&m}));
            // The library keeps no smaller block size: its getter answers 0.
            EXPECT_EQ(got, n == "SmallerBlockSize" ? reference->getSmallerBlockSize() : static_cast<int>(v)) << n;
        }
    }
    EXPECT_EQ(direct.getUniquenessRatio(), 11);
    // Regions cross by value, both ways.
    Proxies p;
    HArray rh = p.value("cv::Rect_<int>", cv::Rect(3, 4, 50, 40));
    expectSilent(call("MF/cv::StereoBM/setROI1@[cv::Rect_<int>]#[void]", {&m, &rh}));
    // The caller's rectangle is changed after the setter has run. The matcher must still hold x =
    // 3, so the setter has to copy and not keep a reference.
    objectOf<cv::Rect>(rh).x = 99;
    EXPECT_EQ(direct.getROI1(), cv::Rect(3, 4, 50, 40));
    HArray a = one(call("MF/cv::StereoBM/getROI1#[cv::Rect_<int>]", {&m}));
    // Two reads give two objects at different addresses, each released on its own. `b` is read
    // again after `a` is gone to show that they share no storage.
    HArray b = one(call("MF/cv::StereoBM/getROI1#[cv::Rect_<int>]", {&m}));
    EXPECT_EQ(readHandle(a).classID, kRect2i);
    EXPECT_NE(readHandle(a).address, readHandle(b).address);
    EXPECT_EQ(objectOf<cv::Rect>(a), cv::Rect(3, 4, 50, 40));
    release("cv::Rect_<int>", a);
    EXPECT_EQ(objectOf<cv::Rect>(b), cv::Rect(3, 4, 50, 40));
    release("cv::Rect_<int>", b);
    HArray sh = p.value("cv::Size_<int>", cv::Size(1, 2));
    // A size is not accepted as a rectangle. The region read next must agree with the matcher's
    // own, whatever it held before.
    expectError(call("MF/cv::StereoBM/setROI2@[cv::Rect_<int>]#[void]", {&m, &sh}), kInterface, kAccessViolation);
    HArray r2 = one(call("MF/cv::StereoBM/getROI2#[cv::Rect_<int>]", {&m}));
    EXPECT_EQ(objectOf<cv::Rect>(r2), direct.getROI2());
    release("cv::Rect_<int>", r2);
    // The library's own checks of the parameters arrive as its errors.
    const cv::Mat left = texture(60, 96, 4), right = shifted(left, -5, 0);
    // The loop above left 11 in the prefilter type, size and cap and in the texture threshold.
    // They are put back to usable values first, so that the even block size of 10 is the one
    // setting left for the library to reject; otherwise another of its checks could answer first.
    HArray even = i64(10), zero = i64(0), nine = i64(9), cap = i64(31);
    expectSilent(call("MF/cv::StereoBM/setPreFilterType@[int]#[void]", {&m, &zero}));
    expectSilent(call("MF/cv::StereoBM/setPreFilterSize@[int]#[void]", {&m, &nine}));
    expectSilent(call("MF/cv::StereoBM/setPreFilterCap@[int]#[void]", {&m, &cap}));
    expectSilent(call("MF/cv::StereoBM/setTextureThreshold@[int]#[void]", {&m, &zero}));
    expectSilent(call("MF/cv::StereoMatcher/setBlockSize@[int]#[void]", {&m, &even}));
    cv::Mat& disparity = p.matrix();
    HArray l = p.in(left), r = p.in(right), d = p.out(disparity);
    expectError(call(kCompute, {&m, &l, &r, &d}), kStd, "SADWindowSize must be odd");
    // Destroying the borrowed matcher handle leaves the matcher alive.
    release("cv::StereoBM", m);
    release("cv::StereoMatcher", m);
    // `m` is still used after two releases, once under its own class name and once under that of
    // its base. The answer 10 is the block size set just before, which shows that the same matcher
    // is still there, kept by `ptr`.
    EXPECT_EQ(intOf(call("MF/cv::StereoMatcher/getBlockSize#[int]", {&m})), 10);
    // `m` carries no shared pointer, so building a `cv::Ptr` from it succeeds but gives an empty
    // one: it does not adopt the bare matcher address. The handle `ptr` has a shared pointer of
    // another class and is refused.
    HArray fromShared = one(call("A/cv::Ptr<cv::StereoBM>@[std::__1::shared_ptr<cv::StereoBM>]ConstRef", {&m}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::StereoBM>/empty#[bool]", {&fromShared})), 1);
    expectError(call("A/cv::Ptr<cv::StereoBM>@[std::__1::shared_ptr<cv::StereoBM>]ConstRef", {&ptr}), kInterface,
                kAccessViolation);
    release("cv::Ptr<cv::StereoBM>", fromShared);
    release("cv::Ptr<cv::StereoBM>", ptr);
}

// The shared-pointer and adaptor keys of class T (spelled `cls` in keys),
// over a pointer the library's factory key gave (algotest.hpp).
template <typename T>
void expectPointerKeysOfFactory(const std::string& cls, const PointerIds& ids, const std::string& factory) {
    SCOPED_TRACE(cls);
    // The factory is called without inputs, so this helper suits only factories whose parameters
    // all have defaults. The handle is released last, because the helper called next works on the
    // pointer inside it.
    HArray madeHandle = one(call(factory, {}));
    expectPointerKeysOver<T>(cls, ids, madeHandle, objectOf<cv::Ptr<T>>(madeHandle));
    release("cv::Ptr<" + cls + ">", madeHandle);
}

TEST_F(Stereo, PointerAndAdaptorKeysOfEachMatcher) {
    expectPointerKeysOfFactory<cv::StereoSGBM>("cv::StereoSGBM", pointerIdsOf<cv::StereoSGBM>(), kSgbmCreate);
    expectPointerKeysOfFactory<cv::StereoBM>("cv::StereoBM", pointerIdsOf<cv::StereoBM>(), kBmCreate);
}

// ---- parameter records -----------------------------------------------------------------------

TEST_F(Stereo, RobustEstimationParameters) {
    HArray rec = one(call("A/cv::UsacParams", {}));
    EXPECT_EQ(readHandle(rec).classID, classid::of<cv::UsacParams>);
    EXPECT_EQ(readHandle(rec).sharedPtrClassID, classid::of<cv::UsacParams> + 1);
    // The expected values come from a record that the library builds here, so the test holds no
    // copies of its defaults.
    const cv::UsacParams defaults;
    // `live` refers to the record inside the handle. It shows later writes at once and may not be
    // used after `rec` is released.
    const cv::UsacParams& live = objectOf<cv::UsacParams>(rec);
    EXPECT_EQ(realOf(call("DM/?get/cv::UsacParams/confidence", {&rec})), defaults.confidence);
    EXPECT_EQ(realOf(call("DM/?get/cv::UsacParams/threshold", {&rec})), defaults.threshold);
    EXPECT_EQ(intOf(call("DM/?get/cv::UsacParams/isParallel", {&rec})), defaults.isParallel ? 1 : 0);
    EXPECT_EQ(intOf(call("DM/?get/cv::UsacParams/maxIterations", {&rec})), defaults.maxIterations);
    EXPECT_EQ(intOf(call("DM/?get/cv::UsacParams/sampler", {&rec})), static_cast<long long>(defaults.sampler));
    expectSilent(call("A/cv::UsacParams", {&rec}));
    struct Case {
        const char* field;
        long long in, out;
    };
    // Plain integers keep their sign, so -1 reads back as -1. Enum fields read back as unsigned
    // 32-bit values, so -1 becomes 2^32 - 1 = 4294967295. The boolean field stores 2 as true and
    // answers 1. The order matters for `maxIterations`: its last write is -1, which the check on
    // the copy below expects to find.
    const std::vector<Case> ints = {{"maxIterations", 4294967297LL, 1},    {"maxIterations", -1, -1},
                                    {"loIterations", 7, 7},                {"loSampleSize", 14, 14},
                                    {"randomGeneratorState", -5, -5},      {"sampler", 7, 7},
                                    {"sampler", -1, 4294967295LL},         {"score", 2, 2},
                                    {"loMethod", -1, 4294967295LL},        {"neighborsSearch", 1, 1},
                                    {"isParallel", 2, 1},                  {"isParallel", 0, 0}};
    for (const Case& k : ints) {
        HArray v = i64(k.in);
        expectSilent(call(std::string("DM/?set/cv::UsacParams/") + k.field, {&rec, &v}));
        EXPECT_EQ(intOf(call(std::string("DM/?get/cv::UsacParams/") + k.field, {&rec})), k.out) << k.field << " " << k.in;
    }
    // A real field refuses an integer, and the boolean field refuses a logical value: it is set
    // with an int64, as in the rows above.
    HArray c = f64(0.75), bad = i64(1), logical = HArray::scalar<bool>(true);
    expectSilent(call("DM/?set/cv::UsacParams/confidence", {&rec, &c}));
    EXPECT_EQ(live.confidence, 0.75);
    expectError(call("DM/?set/cv::UsacParams/confidence", {&rec, &bad}), kHostError, kWrongType);
    expectError(call("DM/?set/cv::UsacParams/isParallel", {&rec, &logical}), kHostError, kWrongType);
    // A copy is independent.
    HArray copy = one(call("A/cv::UsacParams@[cv::UsacParams]ConstRef", {&rec}));
    // 123 is written to the copy only, so the original must still answer -1. The confidence of
    // 0.75 was set before copying and has to have come along.
    HArray m = i64(123);
    expectSilent(call("DM/?set/cv::UsacParams/maxIterations", {&copy, &m}));
    EXPECT_EQ(intOf(call("DM/?get/cv::UsacParams/maxIterations", {&rec})), -1);
    EXPECT_EQ(realOf(call("DM/?get/cv::UsacParams/confidence", {&copy})), 0.75);
    // The first field of a handle is the address, and zero there is reported as a null object. The
    // live record of another class tried next gets a different error, so the two mistakes can be
    // told apart.
    HArray null = testhost::makeHandle({0, 12345, 0, 0});
    expectError(call("DM/?get/cv::UsacParams/score", {&null}), kInterface, errors::kNullObject);
    HArray grid = one(call("A/cv::CirclesGridFinderParameters", {}));
    expectError(call("DM/?get/cv::UsacParams/score", {&grid}), kInterface, kAccessViolation);
    release("cv::CirclesGridFinderParameters", grid);
    release("cv::UsacParams", copy);
    release("cv::UsacParams", rec);
}

TEST_F(Stereo, CirclesGridFinderParameters) {
    HArray rec = one(call("A/cv::CirclesGridFinderParameters", {}));
    EXPECT_EQ(readHandle(rec).classID, classid::of<cv::CirclesGridFinderParameters>);
    const cv::CirclesGridFinderParameters defaults;
    // The field is a float and the key answers with a double, so the default is widened before
    // comparing.
    EXPECT_EQ(realOf(call("DM/?get/cv::CirclesGridFinderParameters/minDensity", {&rec})), double(defaults.minDensity));
    EXPECT_EQ(intOf(call("DM/?get/cv::CirclesGridFinderParameters/kmeansAttempts", {&rec})), defaults.kmeansAttempts);
    EXPECT_EQ(realOf(call("DM/?get/cv::CirclesGridFinderParameters/maxRectifiedDistance", {&rec})), double(defaults.maxRectifiedDistance));
    HArray tenth = f64(0.1);
    expectSilent(call("DM/?set/cv::CirclesGridFinderParameters/minDensity", {&rec, &tenth}));
    // 0.1 has no exact float. The setter narrows it to the nearest one, and widening that gives
    // 0.10000000149011612, so comparing with 0.1 would fail.
    EXPECT_EQ(realOf(call("DM/?get/cv::CirclesGridFinderParameters/minDensity", {&rec})), 0.10000000149011612);
    // 4294967297 is cut to its low 32 bits, 1. `gridType` is an enum, so its -1 comes back as
    // 4294967295, as with the enum fields of `cv::UsacParams`.
    HArray big = i64(4294967297LL), two = i64(2), minus = i64(-1);
    expectSilent(call("DM/?set/cv::CirclesGridFinderParameters/kmeansAttempts", {&rec, &big}));
    EXPECT_EQ(intOf(call("DM/?get/cv::CirclesGridFinderParameters/kmeansAttempts", {&rec})), 1);
    expectSilent(call("DM/?set/cv::CirclesGridFinderParameters/gridType", {&rec, &two}));
    EXPECT_EQ(intOf(call("DM/?get/cv::CirclesGridFinderParameters/gridType", {&rec})), 2);
    expectSilent(call("DM/?set/cv::CirclesGridFinderParameters/gridType", {&rec, &minus}));
    EXPECT_EQ(intOf(call("DM/?get/cv::CirclesGridFinderParameters/gridType", {&rec})), 4294967295LL);
    // The size field is reached in place; the setter copies.
    HArray s1 = one(call("DM/?get/cv::CirclesGridFinderParameters/densityNeighborhoodSize", {&rec}));
    HArray s2 = one(call("DM/?get/cv::CirclesGridFinderParameters/densityNeighborhoodSize", {&rec}));
    // Unlike the region getters of the block matcher, which make a new object per call, this one
    // gives the same address twice. Both handles point into `rec` without owning anything, so they
    // are valid only while it lives.
    EXPECT_EQ(readHandle(s1), readHandle(s2));
    EXPECT_EQ(readHandle(s1).classID, kSize2f);
    EXPECT_EQ(readHandle(s1).sharedPtrAddress, 0u);
    objectOf<cv::Size2f>(s1).width = 3.5f;
    EXPECT_EQ(objectOf<cv::CirclesGridFinderParameters>(rec).densityNeighborhoodSize.width, 3.5f);
    made::Objects o;
    HArray g = o.value("cv::Size_<float>", cv::Size2f(7.25f, 8.5f));
    // The copy is taken after the width was set to 3.5, and then gets its own size of 7.25 by 8.5.
    // Changing `g` afterwards must not reach it, and `s2` must still show 3.5 in the original.
    HArray copy = one(call("A/cv::CirclesGridFinderParameters@[cv::CirclesGridFinderParameters]ConstRef", {&rec}));
    expectSilent(call("DM/?set/cv::CirclesGridFinderParameters/densityNeighborhoodSize", {&copy, &g}));
    objectOf<cv::Size2f>(g).width = 1;
    EXPECT_EQ(objectOf<cv::CirclesGridFinderParameters>(copy).densityNeighborhoodSize, cv::Size2f(7.25f, 8.5f));
    EXPECT_EQ(objectOf<cv::Size2f>(s2).width, 3.5f);
    // `s1` points into a record of the right class, but the handle itself says size, and that is
    // what the key goes by.
    expectError(call("DM/?get/cv::CirclesGridFinderParameters/minDensity", {&s1}), kInterface, kAccessViolation);
    // This handle is borrowed, so its release must not free memory inside `rec`, which is itself
    // released two lines further down.
    release("cv::Size_<float>", s1);
    release("cv::CirclesGridFinderParameters", copy);
    release("cv::CirclesGridFinderParameters", rec);
}

// ---- Levenberg-Marquardt solver -----------------------------------------------------------------

// Fits y = a x + b to four points.
struct LineFit : cv::LMSolver::Callback {
    // The parameters arrive as a column of two doubles, a then b. The errors are predicted minus
    // observed: from the start a = b = 0 they are -1, -3, -5 and -7.5. The method keeps no state,
    // so two solvers built on separate instances take the same steps, which the comparison with a
    // direct run needs.
    bool compute(cv::InputArray param, cv::OutputArray err, cv::OutputArray J) const override {
        const cv::Mat p = param.getMat();
        const double a = p.at<double>(0), b = p.at<double>(1);
        // The last point is 7.5, where the line through the other three, y = 2x + 1, gives 7. No
        // line meets the four points, so some error is left at the best fit.
        const double xs[] = {0, 1, 2, 3}, ys[] = {1, 3, 5, 7.5};
        cv::Mat e(4, 1, CV_64F);
        for (int i = 0; i < 4; ++i) e.at<double>(i) = a * xs[i] + b - ys[i];
        e.copyTo(err);
        // The solver may ask for the errors alone, so the derivatives are made only on request.
        // Each row holds the derivative by a, which is x, and by b, which is 1, in the order of
        // the parameters.
        if (J.needed()) {
            cv::Mat j(4, 2, CV_64F);
            for (int i = 0; i < 4; ++i) j.at<double>(i, 0) = xs[i], j.at<double>(i, 1) = 1;
            j.copyTo(J);
        }
        return true;
    }
};

TEST_F(Stereo, LevenbergMarquardtSolverKeys) {
    // What the host can build: empty pointers, whose solver handle is null.
    HArray ptr = one(call("A/cv::Ptr<cv::LMSolver>", {}));
    EXPECT_EQ(intOf(call("MF/cv::Ptr<cv::LMSolver>/empty#[bool]", {&ptr})), 1);
    HArray solver = one(call("MF/static/BasePtr<cv::LMSolver>/getBasePtr@[cv::Ptr<cv::LMSolver>]#[cv::LMSolver]Ptr", {&ptr}));
    // An empty pointer still gives a complete handle: the address is zero, but both class IDs are
    // filled in. The keys can therefore report a null object instead of a wrong class.
    EXPECT_EQ(readHandle(solver), (HandleFields{0, classid::of<cv::LMSolver>, 0, classid::of<cv::LMSolver> + 1}));
    expectError(call("MF/cv::LMSolver/getMaxIters#[int]", {&solver}), kInterface, errors::kNullObject);
    release("cv::LMSolver", solver);
    expectError(call("A/cv::Ptr<cv::LMSolver>@[std::__1::shared_ptr<cv::LMSolver>]ConstRef", {&ptr}), kInterface,
                kAccessViolation);

    // A solver made by the library itself runs through the keys.
    // The host has no factory of solvers: one made here is put in a pointer
    // the library made, and the host reaches it through the adaptor.
    HArray lmPtr = one(call("A/cv::Ptr<cv::LMSolver>", {}));
    // The assignment goes into the pointer object behind `lmPtr`, which from then on owns the
    // solver. `lm` below is a reference to that same pointer and not a second owner, so it must
    // not be used once `lmPtr` is released.
    objectOf<cv::Ptr<cv::LMSolver>>(lmPtr) = cv::LMSolver::create(cv::makePtr<LineFit>(), 50);
    const cv::Ptr<cv::LMSolver>& lm = objectOf<cv::Ptr<cv::LMSolver>>(lmPtr);
    HArray lmHandle = one(call("MF/static/BasePtr<cv::LMSolver>/getBasePtr@[cv::Ptr<cv::LMSolver>]#[cv::LMSolver]Ptr", {&lmPtr}));
    EXPECT_EQ(readHandle(lmHandle), (HandleFields{reinterpret_cast<std::uint64_t>(lm.get()), classid::of<cv::LMSolver>,
                                                  0, classid::of<cv::LMSolver> + 1}));
    EXPECT_EQ(intOf(call("MF/cv::LMSolver/getMaxIters#[int]", {&lmHandle})), 50);
    HArray iters = i64(80);
    expectSilent(call("MF/cv::LMSolver/setMaxIters@[int]#[void]", {&lmHandle, &iters}));
    EXPECT_EQ(lm->getMaxIters(), 80);
    Proxies p;
    cv::Mat& param = p.matrix((cv::Mat_<double>(2, 1) << 0, 0));
    // `run` overwrites the parameters in place, so the starting point is cloned before the key is
    // called. A clone taken later would start the direct solver from the finished fit.
    cv::Mat reference = param.clone();
    HArray io = p.io(param), in = p.in(param);
    const long long used = intOf(call("MF/cv::LMSolver/run@[cv::_InputOutputArray]ConstRef#[int]", {&lmHandle, &io}));
    // The direct solver gets 80 iterations, the value set through the key, and not the 50 of the
    // factory call. The count returned and the fitted parameters must both agree.
    EXPECT_EQ(used, cv::LMSolver::create(cv::makePtr<LineFit>(), 80)->run(reference));
    EXPECT_TRUE(sameMat(param, reference));
    // `in` wraps the same matrix as `io`, but as an input only, so the key refuses to write
    // through it. The call after it leaves out the array altogether and stays silent, as other
    // calls with too few inputs do.
    expectError(call("MF/cv::LMSolver/run@[cv::_InputOutputArray]ConstRef#[int]", {&lmHandle, &in}), kInterface,
                kAccessViolation);
    expectSilent(call("MF/cv::LMSolver/run@[cv::_InputOutputArray]ConstRef#[int]", {&lmHandle}));

    // The callback's compute: no key hands out a callback, so the host
    // has none to call it on; a callback of this process is refused before
    // it is touched, and a null one is refused as such.
    LineFit fit;
    // The cast to the base class comes first, so that the address stored is that of the class the
    // ID names. `fit` lives on the stack and is only lent, so these handles are never released.
    HArray cb = borrowed(static_cast<cv::LMSolver::Callback*>(&fit), classid::of<cv::LMSolver::Callback>),
           noCallback = borrowed(nullptr, classid::of<cv::LMSolver::Callback>);
    cv::Mat &err = p.matrix(), &jac = p.matrix();
    HArray e = p.out(err), j = p.io(jac);
    const std::string kCallbackCompute =
        "MF/cv::LMSolver::Callback/compute@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]";
    expectError(call(kCallbackCompute, {&cb, &in, &e, &j}), kInterface, errors::kUnknownHandle);
    expectError(call(kCallbackCompute, {&noCallback, &in, &e, &j}), kInterface, errors::kNullObject);
    // Both refusals have to come before any work: had `compute` run, `err` would hold four values.
    EXPECT_TRUE(err.empty());
    EXPECT_TRUE(jac.empty());
    release("cv::LMSolver", lmHandle);  // borrowed: the solver stays
    EXPECT_EQ(lm->getMaxIters(), 80);
    release("cv::Ptr<cv::LMSolver>", lmPtr);
    release("cv::Ptr<cv::LMSolver>", ptr);
}

}  // namespace QX_UNIT
}  // namespace
