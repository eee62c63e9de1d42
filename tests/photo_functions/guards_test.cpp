// Refusals before the photo module's faults in its free functions, each
// shown with the process alive: denoising windows that reach before a
// sequence, hold no pixel or sum past the int range, cloning and
// stylisation over channel counts and regions the library cannot take, and
// total-variation denoising of observations it cannot read.
#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/photo.hpp>

#include "common/boundobjects.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/follows.hpp"
#include "common/images.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using images::filled;

class FreeGuards : public libtest::LibraryTest {};

// The multi-frame denoisers take frames from index - window / 2 on: a
// negative window reaches before the sequence's start. A window of 1 is the
// library's own result.
TEST_F(FreeGuards, MultiFrameDenoisingNeedsAWindowOfZeroOrMore) {
    const std::string vecF = "[std::__1::vector<float, std::__1::allocator<float>>]ConstRef";
    const std::string head = "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],";
    const struct {
        std::string key;
        bool perChannel;
        void (*direct)(const std::vector<cv::Mat>&, cv::Mat&, int);
    } kinds[] = {
        {"F/cv::fastNlMeansDenoisingMulti" + head + "[float],[int],[int]#[void]", false,
         [](const std::vector<cv::Mat>& v, cv::Mat& d, int w) { cv::fastNlMeansDenoisingMulti(v, d, 1, w); }},
        {"F/cv::fastNlMeansDenoisingMulti" + head + vecF + ",[int],[int],[int]#[void]", true,
         [](const std::vector<cv::Mat>& v, cv::Mat& d, int w) {
             cv::fastNlMeansDenoisingMulti(v, d, 1, w, std::vector<float>{3.0f});
         }},
        {"F/cv::fastNlMeansDenoisingColoredMulti" + head + "[float],[float],[int],[int]#[void]", false,
         [](const std::vector<cv::Mat>& v, cv::Mat& d, int w) { cv::fastNlMeansDenoisingColoredMulti(v, d, 1, w); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.key);
        const int channels = kind.key.find("Colored") != std::string::npos ? 3 : 1;
        std::vector<cv::Mat> frames;
        for (int i = 0; i < 3; ++i) frames.push_back(filled(12, 10, CV_8UC(channels), i + 3));
        for (long long window : {-1LL, 1LL}) {
            Objects o;
            std::vector<cv::Mat> input = frames;
            cv::Mat& got = o.make<cv::Mat>();
            HArray src = o.inVec(input), dst = o.out(got), index = i64(1), w = i64(window);
            HostVector<float> h("float", {3.0f});
            std::vector<const HArray*> inputs{&src, &dst, &index, &w};
            if (kind.perChannel) inputs.push_back(&h.container());
            if (window < 0) {
                EXPECT_TRUE(refusedWith(call(kind.key, inputs),
                                        "InvalidArgument: temporalWindowSize -1 is negative: the denoising would take "
                                        "images from before the sequence's start"));
                continue;
            }
            expectSilent(call(kind.key, inputs));
            cv::Mat expected;
            kind.direct(frames, expected, static_cast<int>(window));
            EXPECT_TRUE(sameMat(got, expected));
        }
    }
}

// The denoisers divide by the weights of a pixel's search window: a size
// below -1 halves to a negative radius, a window of no pixels. A window of one
// pixel (-1) and of five give the library's own results.
TEST_F(FreeGuards, DenoisingNeedsASearchWindowOfAPixelOrMore) {
    const cv::Mat gray = filled(12, 10, CV_8UC1, 8);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat out;
        cv::fastNlMeansDenoising(gray, out, 3.0f, 3, -2);
    }));
    const std::string io = "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,";
    const std::string vecF = "[std::__1::vector<float, std::__1::allocator<float>>]ConstRef";
    // How the key's inputs after the output are made, and the call made directly.
    enum Inputs { H, Hs, HAndColour, MultiH, MultiHs, MultiHAndColour };
    const struct {
        std::string key;
        Inputs inputs;
        void (*direct)(const cv::Mat&, cv::Mat&, int);
    } kinds[] = {
        {"F/cv::fastNlMeansDenoising" + io + "[float],[int],[int]#[void]", H,
         [](const cv::Mat& s, cv::Mat& d, int w) { cv::fastNlMeansDenoising(s, d, 3.0f, 3, w); }},
        {"F/cv::fastNlMeansDenoising" + io + vecF + ",[int],[int],[int]#[void]", Hs,
         [](const cv::Mat& s, cv::Mat& d, int w) { cv::fastNlMeansDenoising(s, d, std::vector<float>{3.0f}, 3, w); }},
        {"F/cv::fastNlMeansDenoisingColored" + io + "[float],[float],[int],[int]#[void]", HAndColour,
         [](const cv::Mat& s, cv::Mat& d, int w) { cv::fastNlMeansDenoisingColored(s, d, 3.0f, 3.0f, 3, w); }},
        {"F/cv::fastNlMeansDenoisingMulti" + io + "[int],[int],[float],[int],[int]#[void]", MultiH,
         [](const cv::Mat& s, cv::Mat& d, int w) { cv::fastNlMeansDenoisingMulti(std::vector<cv::Mat>(3, s), d, 1, 1, 3.0f, 3, w); }},
        {"F/cv::fastNlMeansDenoisingMulti" + io + "[int],[int]," + vecF + ",[int],[int],[int]#[void]", MultiHs,
         [](const cv::Mat& s, cv::Mat& d, int w) {
             cv::fastNlMeansDenoisingMulti(std::vector<cv::Mat>(3, s), d, 1, 1, std::vector<float>{3.0f}, 3, w);
         }},
        {"F/cv::fastNlMeansDenoisingColoredMulti" + io + "[int],[int],[float],[float],[int],[int]#[void]", MultiHAndColour,
         [](const cv::Mat& s, cv::Mat& d, int w) {
             cv::fastNlMeansDenoisingColoredMulti(std::vector<cv::Mat>(3, s), d, 1, 1, 3.0f, 3.0f, 3, w);
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.key);
        const bool colour = kind.inputs == HAndColour || kind.inputs == MultiHAndColour;
        const bool multi = kind.inputs >= MultiH;
        const cv::Mat image = colour ? filled(12, 10, CV_8UC3, 9) : gray;
        for (long long window : {-2LL, -1LL, 5LL}) {
            Objects o;
            std::vector<cv::Mat>& frames = o.make<std::vector<cv::Mat>>(3, image);
            cv::Mat& got = o.make<cv::Mat>();
            HostVector<float> hs("float", {3.0f});
            const HArray src = multi ? o.inVec(frames) : o.in(image), dst = o.out(got), index = i64(1), temporal = i64(1),
                         h = f64(3), templateSize = i64(3), search = i64(window);
            std::vector<const HArray*> in{&src, &dst};
            if (multi) in.insert(in.end(), {&index, &temporal});
            in.push_back(kind.inputs == Hs || kind.inputs == MultiHs ? &hs.container() : &h);
            if (colour) in.push_back(&h);
            in.insert(in.end(), {&templateSize, &search});
            if (window < -1) {
                EXPECT_TRUE(survivesInChild([&] {
                    return refusedWith(call(kind.key, in),
                                       "InvalidArgument: searchWindowSize -2 halves to a negative radius: a search "
                                       "window of no pixels leaves weights that sum to 0, which the denoising divides "
                                       "by; give -1 or more");
                }));
                continue;
            }
            expectSilent(call(kind.key, in));
            cv::Mat expected;
            kind.direct(image, expected, static_cast<int>(window));
            EXPECT_TRUE(sameMat(got, expected)) << "search window " << window;
        }
    }
}

// The denoisers sum in int: the bound of their weighted estimates (search
// window squared, times the temporal window, times 255) wraps past 2901 and
// the weights divide by 0; the patch distances summed over a template window
// wrap negative (here a checkerboard of 0 and 255 shifted by one pixel: 121
// squared times 3 * 255 squared) and index before the weight table; and the
// multi-frame window check wraps for an index near INT_MAX, taking frames
// past the sequence. Refused, as are template windows whose sums can pass the
// int range for the image's values; an image of one value, a search window
// of 2901 and the window check's own error stay the library's.
TEST_F(FreeGuards, DenoisingSumsStayWithinTheIntRange) {
    using outcomes::End;
    const std::string io = "@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,";
    const std::string vecF = "[std::__1::vector<float, std::__1::allocator<float>>]ConstRef";
    const std::string one = "F/cv::fastNlMeansDenoising" + io + "[float],[int],[int]#[void]";
    const std::string perChannel = "F/cv::fastNlMeansDenoising" + io + vecF + ",[int],[int],[int]#[void]";
    const std::string coloured = "F/cv::fastNlMeansDenoisingColored" + io + "[float],[float],[int],[int]#[void]";
    const std::string multi = "F/cv::fastNlMeansDenoisingMulti" + io + "[int],[int],[float],[int],[int]#[void]";
    const std::string colouredMulti =
        "F/cv::fastNlMeansDenoisingColoredMulti" + io + "[int],[int],[float],[float],[int],[int]#[void]";
    cv::Mat board(8, 8, CV_8UC3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) board.at<cv::Vec3b>(y, x) = cv::Vec3b::all((x + y) % 2 ? 255 : 0);
    const cv::Mat gray = filled(2, 2, CV_8UC1, 11), flat(8, 8, CV_8UC3, cv::Scalar::all(90));
    const cv::Mat colour = filled(12, 10, CV_8UC3, 12);
    Objects o;
    std::vector<cv::Mat>& grays = o.make<std::vector<cv::Mat>>(5, filled(2, 2, CV_8UC1, 13));
    std::vector<cv::Mat>& colours = o.make<std::vector<cv::Mat>>(5, colour);
    cv::Mat& result = o.make<cv::Mat>();
    HostVector<float> hs("float", {3.0f});
    const HArray out = o.out(result), h = f64(3), seven = i64(7), three = i64(3), oneWindow = i64(1), dot = i64(1),
                 wraps = i64(2903), largest = i64(2901), wide = i64(121), last = i64(INT_MAX), inside = i64(INT_MAX - 3),
                 hgray = o.in(gray), hboard = o.in(board), hflat = o.in(flat), hcolour = o.in(colour),
                 hgrays = o.inVec(grays), hcolours = o.inVec(colours);
    struct Case {
        std::string what, key;
        std::vector<const HArray*> in;
        std::function<void(cv::Mat&)> direct;
        End end;
    };
    const std::vector<Case> cases = {
        {"search window 2903", one, {&hgray, &out, &h, &dot, &wraps},
         [&](cv::Mat& d) { cv::fastNlMeansDenoising(gray, d, 3.0f, 1, 2903); }, End::Dies},
        {"frames from index INT_MAX", multi, {&hgrays, &out, &last, &seven},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingMulti(grays, d, INT_MAX, 7); }, End::Dies},
        {"coloured frames from index INT_MAX", colouredMulti, {&hcolours, &out, &last, &seven},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingColoredMulti(colours, d, INT_MAX, 7); }, End::Dies},
        {"frames, search window 2903", multi, {&hgrays, &out, &three, &oneWindow, &h, &dot, &wraps},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingMulti(grays, d, 3, 1, 3.0f, 1, 2903); }, End::Dies},
        // The neighbours.
        {"search window 2901", one, {&hgray, &out, &h, &dot, &largest},
         [&](cv::Mat& d) { cv::fastNlMeansDenoising(gray, d, 3.0f, 1, 2901); }, End::Returns},
        {"template window 121 over one value", perChannel, {&hflat, &out, &hs.container(), &wide, &three},
         [&](cv::Mat& d) { cv::fastNlMeansDenoising(flat, d, std::vector<float>{3.0f}, 121, 3); }, End::Returns},
        {"coloured, template window 7", coloured, {&hcolour, &out, &h, &h, &seven, &three},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingColored(colour, d, 3.0f, 3.0f, 7, 3); }, End::Returns},
        {"frames from index INT_MAX - 3", multi, {&hgrays, &out, &inside, &seven},
         [&](cv::Mat& d) { cv::fastNlMeansDenoisingMulti(grays, d, INT_MAX - 3, 7); }, End::Throws},
    };
    // The widest search windows take about a second of the direct call
    // (and its deaths half of one), far from the two of a call of
    // milliseconds: these run under a limit of their own, which no case of
    // the table (none of which hangs) comes near.
    constexpr unsigned kWindowSeconds = 60;
    // The wrapped distance indexes at most 512 KiB before the weight table,
    // which the library maps last: it faults where nothing is mapped there,
    // as in a process of its own (the probe's children), but not reliably in
    // a test process whose earlier mappings may lie below it; the refusal is
    // shown alone.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(perChannel, {&hboard, &out, &hs.container(), &wide, &three}),
                           "InvalidArgument: templateWindowSize 121, whose 14641 elements times 195075, the largest "
                           "distance of two pixels of src under normType 4, pass the int range: the patch distance sums "
                           "wrap and index before the weight table");
    }, 30));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        result = cv::Mat();
        follows::expectFollows(
            k.key, k.in, k.end,
            [&] {
                cv::Mat d;
                k.direct(d);
            },
            [&](const testhost::CallResult& r) {
                expectSilent(r);
                cv::Mat expected;
                k.direct(expected);
                EXPECT_TRUE(sameMat(result, expected));
            },
            false, kWindowSeconds);
    }
    // Two of the reasons, exactly.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(one, {&hgray, &out, &h, &dot, &wraps}),
                           "InvalidArgument: searchWindowSize 2903 bounds the 8-bit weighted estimates by 2148989295 (the "
                           "search window squared, times 1 frames, times 255), past the int range: the bound wraps and "
                           "the weights then divide by 0");
    }, kWindowSeconds));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(multi, {&hgrays, &out, &last, &seven}),
                           "InvalidArgument: imgToDenoiseIndex 2147483647 and temporalWindowSize 7 put the temporal window "
                           "outside the 5 images of srcImgs: the denoising's int check of the window wraps, and it would "
                           "take images from outside the sequence");
    }));
}

TEST_F(FreeGuards, CloningAndStylisationTakeTheirChannelCounts) {
    Objects o;
    const cv::Mat src4 = filled(32, 32, CV_8UC4, 7), dst4 = filled(64, 64, CV_8UC4, 8);
    const cv::Mat src3 = filled(32, 32, CV_8UC3, 9), dst3 = filled(64, 64, CV_8UC3, 10);
    const cv::Mat src1 = filled(32, 32, CV_8UC1, 11);
    cv::Mat mask(32, 32, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(8, 8, 16, 16)) = 255;
    const std::string clone =
        "F/cv::seamlessClone@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::Point_<int>],[cv::_OutputArray]ConstRef,[int]#[void]";
    const std::string colour =
        "F/cv::colorChange@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],"
        "[float],[float]#[void]";
    const std::string edge =
        "F/cv::edgePreservingFilter@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[float],[float]#[void]";
    const std::string pencil =
        "F/cv::pencilSketch@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],"
        "[float],[float]#[void]";
    const std::string style = "F/cv::stylization@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[float],[float]#[void]";
    cv::Mat &out1 = o.make<cv::Mat>(), &out2 = o.make<cv::Mat>();
    HArray d1 = o.out(out1), d2 = o.out(out2), maskH = o.in(mask), at = o.point(32, 32), mixed = i64(cv::MIXED_CLONE);
    HArray s4 = o.in(src4), s3 = o.in(src3), s1 = o.in(src1), big4 = o.in(dst4), big3 = o.in(dst3);
    const std::string fourChannels =
        "InvalidArgument: src has four channels: the stylisation filters take it for an image of three and corrupt the "
        "heap; give a three-channel image";
    const std::vector<std::tuple<std::string, std::vector<const HArray*>, std::string>> refused = {
        {clone, {&s4, &big4, &maskH, &at, &d1, &mixed},
         "InvalidArgument: flags MIXED_CLONE with src of 4 channels and dst of 4: mixed cloning of four channels corrupts "
         "the heap; give three"},
        {clone, {&s3, &big4, &maskH, &at, &d1, &mixed},
         "InvalidArgument: flags MIXED_CLONE with src of 3 channels and dst of 4: mixed cloning of four channels corrupts "
         "the heap; give three"},
        {colour, {&s4, &maskH, &d1},
         "InvalidArgument: src has 4 channels: colorChange reads three channels of every pixel; give a three-channel image"},
        {colour, {&s1, &maskH, &d1},
         "InvalidArgument: src has 1 channels: colorChange reads three channels of every pixel; give a three-channel image"},
        {edge, {&s4, &d1}, fourChannels},
        {pencil, {&s4, &d1, &d2}, fourChannels},
        {style, {&s4, &d1}, fourChannels},
    };
    for (const auto& [key, in, reason] : refused)
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), reason); })) << key;
    // Three-channel sources run as the library runs them.
    cv::setNumThreads(1);
    expectSilent(call(clone, {&s3, &big3, &maskH, &at, &d1, &mixed}));
    cv::Mat expected;
    cv::seamlessClone(src3, dst3, mask, {32, 32}, expected, cv::MIXED_CLONE);
    EXPECT_TRUE(sameMat(out1, expected));
    expectSilent(call(colour, {&s3, &maskH, &d1}));
    cv::colorChange(src3, mask, expected);
    EXPECT_TRUE(sameMat(out1, expected));
}

// The cloning solver solves the first three channel planes of the image it
// clones into and reads past the planes of one of one or two channels (the
// read lands on whatever follows, so the direct call dies only at times).
// The source of seamless cloning may have any channel count. (Images of four
// channels are not refused: the solver takes their gradients from storage it
// never writes, so their results are not compared.)
TEST_F(FreeGuards, CloningSolvesThreeChannelPlanes) {
    const std::string in3 = "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef";
    const std::string clone =
        "F/cv::seamlessClone@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::Point_<int>],[cv::_OutputArray]ConstRef,[int]#[void]";
    const std::string texture = "F/cv::textureFlattening@" + in3 + ",[float],[float],[int]#[void]";
    const std::string illumination = "F/cv::illuminationChange@" + in3 + ",[float],[float]#[void]";
    Objects o;
    const cv::Mat gray = filled(24, 32, CV_8UC1, 12), two = filled(24, 32, CV_8UC2, 13),
                  colour = filled(24, 32, CV_8UC3, 14),
                  grayScene = filled(40, 48, CV_8UC1, 16), colourScene = filled(40, 48, CV_8UC3, 17);
    cv::Mat mask(24, 32, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(4, 4, 16, 12)) = 255;
    cv::Mat& got = o.make<cv::Mat>();
    const HArray out = o.out(got), m = o.in(mask), at = o.point(24, 20), normal = i64(cv::NORMAL_CLONE);
    const HArray g = o.in(gray), t = o.in(two), c = o.in(colour), gs = o.in(grayScene),
                 cs = o.in(colourScene);
    for (const auto& [key, in, reason] : std::vector<std::tuple<std::string, std::vector<const HArray*>, std::string>>{
             {texture, {&g, &m, &out},
              "InvalidArgument: src has 1 channels: the cloning solver solves three channel planes of it, past the planes "
              "it has"},
             {illumination, {&t, &m, &out},
              "InvalidArgument: src has 2 channels: the cloning solver solves three channel planes of it, past the planes "
              "it has"},
             {clone, {&c, &gs, &m, &at, &out, &normal},
              "InvalidArgument: dst has 1 channels: the cloning solver solves three channel planes of it, past the planes "
              "it has"},
         }) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), reason); }));
    }
    cv::setNumThreads(1);
    cv::Mat expected;
    expectSilent(call(texture, {&c, &m, &out}));
    cv::textureFlattening(colour, mask, expected);
    EXPECT_TRUE(sameMat(got, expected));
    expectSilent(call(illumination, {&c, &m, &out}));
    cv::illuminationChange(colour, mask, expected);
    EXPECT_TRUE(sameMat(got, expected));
    expectSilent(call(clone, {&g, &cs, &m, &at, &out, &normal}));
    cv::seamlessClone(gray, colourScene, mask, {24, 20}, expected, cv::NORMAL_CLONE);
    EXPECT_TRUE(sameMat(got, expected));
}

// Seamless cloning centres the region it clones into on its point in int
// arithmetic: a point near either end of the int range wraps it to a region
// whose own check against the image wraps too, and the copy reads outside
// the image. Such points are refused, whatever the image it clones into; a
// point whose region merely leaves the image gets the library's error.
TEST_F(FreeGuards, CloningRegionsWithinTheIntRange) {
    const std::string clone =
        "F/cv::seamlessClone@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::Point_<int>],[cv::_OutputArray]ConstRef,[int]#[void]";
    const cv::Mat src = filled(32, 32, CV_8UC3, 9), dst = filled(64, 64, CV_8UC3, 10);
    cv::Mat mask(32, 32, CV_8UC1, cv::Scalar(0));
    mask(cv::Rect(8, 8, 16, 16)) = 255;
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat out;
                  cv::seamlessClone(src, dst, mask, {INT_MIN, INT_MIN}, out, cv::NORMAL_CLONE);
              }),
              outcomes::End::Dies);
    Objects o;
    cv::Mat& got = o.make<cv::Mat>();
    const HArray out = o.out(got), s = o.in(src), d = o.in(dst), m = o.in(mask), none = o.noArray(),
                 normal = i64(cv::NORMAL_CLONE);
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {INT_MIN, INT_MIN}, {INT_MIN, 32}, {32, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN + 7, 32}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const HArray at = o.point(x, y);
        expectRefusedInChild(clone, {&s, &d, &m, &at, &out, &normal});
        expectRefusedInChild(clone, {&s, &d, &none, &at, &out, &normal});
    }
    // The reason, exactly.
    const HArray lowest = o.point(INT_MIN, INT_MIN);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(clone, {&s, &d, &m, &lowest, &out, &normal}),
                           "InvalidArgument: p (-2147483648, -2147483648) centres the mask's 16x16 region at (2147483640, "
                           "2147483640) in int arithmetic, which wraps: the region's view lies outside the 64x64 dst, and "
                           "seamlessClone reads there");
    }));
    // Far points that do not wrap leave the image and get the library's error.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1000, 32}, {32, -1000}, {INT_MAX - 100, 32}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const HArray at = o.point(x, y);
        expectError(call(clone, {&s, &d, &m, &at, &out, &normal}), "std::exception", "");
    }
    cv::setNumThreads(1);
    const HArray at = o.point(32, 32);
    expectSilent(call(clone, {&s, &d, &m, &at, &out, &normal}));
    cv::Mat expected;
    cv::seamlessClone(src, dst, mask, {32, 32}, expected, cv::NORMAL_CLONE);
    EXPECT_TRUE(sameMat(got, expected));
}

TEST_F(FreeGuards, TotalVariationResultMustHoldEightBitElements) {
    const std::string key =
        "F/cv::denoise_TVL1@[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]ConstRef,[cv::Mat]Ref,[double],"
        "[int]#[void]";
    Objects o;
    ClassVector<cv::Mat> observations("cv::Mat", 2);
    observations.vector()[0] = filled(12, 10, CV_8UC1, 12);
    observations.vector()[1] = filled(12, 10, CV_8UC1, 13);
    cv::Mat_<float>& typed = o.make<cv::Mat_<float>>(12, 10);
    HArray typedH = o.handle(typed), iters = i64(5), lambda = f64(1.0);
    EXPECT_TRUE(refusedWith(call(key, {&observations.container(), &typedH}),
                            "InvalidArgument: result (input 1) is a typed matrix of class identifier " +
                                std::to_string(classid::of<cv::Mat_<float>>) +
                                ": denoise_TVL1 makes it an 8-bit matrix, which only a cv::Mat or a cv::Mat_<unsigned "
                                "char> holds"));
    EXPECT_EQ(typed.type(), CV_32FC1);
    cv::Mat_<double>& typedD = o.make<cv::Mat_<double>>(12, 10);
    HArray typedDH = o.handle(typedD);
    EXPECT_TRUE(refusedWith(call(key, {&observations.container(), &typedDH, &lambda, &iters}), kInvalidArgument));
    // A plain matrix and an 8-bit typed matrix take the library's result.
    cv::Mat expected;
    cv::denoise_TVL1(observations.vector(), expected, 1.0, 5);
    cv::Mat& plain = o.make<cv::Mat>(cv::Mat::zeros(3, 3, CV_32F));
    HArray plainH = o.mat(plain);
    expectSilent(call(key, {&observations.container(), &plainH, &lambda, &iters}));
    EXPECT_TRUE(sameMat(plain, expected));
    cv::Mat_<unsigned char>& bytes = o.make<cv::Mat_<unsigned char>>();
    HArray bytesH = o.handle(bytes);
    expectSilent(call(key, {&observations.container(), &bytesH, &lambda, &iters}));
    EXPECT_TRUE(sameMat(bytes, expected));
}

// The library writes the last column's gradient of each row of the first
// observation, which rows without columns do not have. Observations without
// rows are the library's own error; those with pixels its result.
TEST_F(FreeGuards, TotalVariationNeedsColumnsInItsRows) {
    const std::string key =
        "F/cv::denoise_TVL1@[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]ConstRef,[cv::Mat]Ref,[double],"
        "[int]#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat result;
        cv::denoise_TVL1({cv::Mat(5, 0, CV_32FC1)}, result, 1.0, 3);
    }));
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    HArray resultH = o.mat(result), iters = i64(3), lambda = f64(1.0);
    for (const cv::Size size : {cv::Size(0, 5), cv::Size(0, 1), cv::Size(0, 0), cv::Size(5, 0), cv::Size(4, 3)}) {
        SCOPED_TRACE(testing::Message() << size);
        ClassVector<cv::Mat> observations("cv::Mat", 2);
        for (int i = 0; i < 2; ++i)
            observations.vector()[i] = size.area() ? filled(size.height, size.width, CV_8UC1, 14 + i) : cv::Mat(size, CV_8UC1);
        const std::vector<const HArray*> in = {&observations.container(), &resultH, &lambda, &iters};
        if (size.width == 0 && size.height > 0) {
            const std::string reason = "InvalidArgument: observations[0] has " + std::to_string(size.height) +
                                       " rows and no columns: denoise_TVL1 writes the last column's gradient of each row, "
                                       "which such a row does not have";
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), reason); }));
        } else if (size.height == 0) {
            expectError(call(key, in), "std::exception", "");
        } else {
            expectSilent(call(key, in));
            cv::Mat expected;
            cv::denoise_TVL1(observations.vector(), expected, 1.0, 3);
            EXPECT_TRUE(sameMat(result, expected));
        }
    }
}

}  // namespace QX_UNIT
}  // namespace
