// The optical-flow free functions beside the flow classes: refusals before
// the library's faults (pyramidal tracking without both images or with a
// pyramid too small for the settings given, Farneback windows and
// neighbourhoods, pyramids of images without pixels or with borders that
// wrap the int range), each shown with the process alive; and the flow
// files written and read through their keys.
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>

#include <opencv2/video.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/files.hpp"
#include "common/follows.hpp"
#include "common/images.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"
#include "common/scratch.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using namespace follows;
using namespace outcomes;

class FreeGuards : public libtest::LibraryTest {};

const std::string kPyrLK =
    "F/cv::calcOpticalFlowPyrLK@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
    "[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int],"
    "[cv::TermCriteria],[int],[double]#[void]";

TEST_F(FreeGuards, PyramidalFlowNeedsBothImages) {
    const std::string& key = kPyrLK;
    Objects o;
    const cv::Mat img = filled(24, 24, CV_8UC1, 5);
    const cv::Mat pts = cv::Mat((cv::Mat_<float>(2, 2) << 8, 8, 12, 14));
    for (int emptyOne = 0; emptyOne < 3; ++emptyOne) {
        SCOPED_TRACE(emptyOne);
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        std::vector<cv::Mat>& noLevels = o.make<std::vector<cv::Mat>>();
        HArray prevH = emptyOne == 0 ? o.in(cv::Mat()) : o.in(img);
        HArray nextH = emptyOne == 1 ? o.in(cv::Mat()) : emptyOne == 2 ? o.inVec(noLevels) : o.in(img);
        HArray ptsH = o.in(pts), nextPts = o.io(next), st = o.out(status), er = o.out(err);
        const std::string reason = std::string("EmptyArray: ") + (emptyOne == 0 ? "prevImg" : "nextImg") +
                                   " has no elements (or is a pyramid whose first level has none): the tracker's pyramid "
                                   "loop never ends";
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, {&prevH, &nextH, &ptsH, &nextPts, &st, &er}), reason);
        }));
    }
    // A pyramid whose level lacks the window-sized border the tracker reads
    // past its edges (a plain matrix as its only level) is refused.
    {
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        std::vector<cv::Mat>& bare = o.make<std::vector<cv::Mat>>();
        bare = {img.clone()};
        HArray prevH = o.inVec(bare), nextH = o.in(img), ptsH = o.in(pts), nextPts = o.io(next), st = o.out(status),
               er = o.out(err);
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, {&prevH, &nextH, &ptsH, &nextPts, &st, &er}),
                               "InvalidArgument: level 0 of the pyramid prevImg, 24x24, lacks a border of winSize 21x21, "
                               "which the tracker reads past its edges");
        }));
    }
    // The library's own pyramids track as the library does.
    {
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        std::vector<cv::Mat>& pyramid = o.make<std::vector<cv::Mat>>();
        cv::buildOpticalFlowPyramid(img, pyramid, cv::Size(21, 21), 3);
        HArray prevH = o.inVec(pyramid), nextH = o.in(img), ptsH = o.in(pts), nextPts = o.io(next),
               st = o.out(status), er = o.out(err);
        expectSilent(call(key, {&prevH, &nextH, &ptsH, &nextPts, &st, &er}));
        cv::Mat en, es, ee;
        cv::calcOpticalFlowPyrLK(pyramid, img, pts, en, es, ee);
        EXPECT_TRUE(sameMat(next, en));
        EXPECT_TRUE(sameMat(status, es));
    }
    // With both images the flow is the library's.
    cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
    HArray prevH = o.in(img), nextH = o.in(img), ptsH = o.in(pts), nextPts = o.io(next), st = o.out(status),
           er = o.out(err);
    expectSilent(call(key, {&prevH, &nextH, &ptsH, &nextPts, &st, &er}));
    cv::Mat en, es, ee;
    cv::calcOpticalFlowPyrLK(img, img, pts, en, es, ee);
    EXPECT_TRUE(sameMat(next, en));
    EXPECT_TRUE(sameMat(status, es));
    EXPECT_TRUE(sameMat(err, ee));
}

// The pyramid is checked against the window and highest level given (the
// declaration's where omitted): the library's pyramid for a 21-pixel window
// has no border for a 31-pixel one at any level; with its own window it
// tracks as the library does.
TEST_F(FreeGuards, PyramidalFlowChecksThePyramidAgainstTheSettingsGiven) {
    const std::string& key = kPyrLK;
    Objects o;
    const cv::Mat img = filled(48, 48, CV_8UC1, 26);
    const cv::Mat pts = cv::Mat((cv::Mat_<float>(2, 2) << 16, 16, 24, 28));
    std::vector<cv::Mat>& pyramid = o.make<std::vector<cv::Mat>>();
    cv::buildOpticalFlowPyramid(img, pyramid, cv::Size(21, 21), 3);
    const struct {
        int window, maxLevel;
        bool givesLevel, refused;
    } cases[] = {{31, 3, false, true}, {31, 1, true, true}, {21, 3, false, false}, {21, 2, true, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.window << (k.givesLevel ? ", level given" : ""));
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        HArray prevH = o.inVec(pyramid), nextH = o.in(img), ptsH = o.in(pts), nextPts = o.io(next), st = o.out(status),
               er = o.out(err), win = o.size(k.window, k.window), level = i64(k.maxLevel);
        std::vector<const HArray*> in{&prevH, &nextH, &ptsH, &nextPts, &st, &er, &win};
        if (k.givesLevel) in.push_back(&level);
        if (k.refused) {
            EXPECT_TRUE(survivesInChild([&] {
                return refusedWith(call(key, in),
                                   "InvalidArgument: level 0 of the pyramid prevImg, 48x48, lacks a border of winSize "
                                   "31x31, which the tracker reads past its edges");
            }));
            continue;
        }
        expectSilent(call(key, in));
        cv::Mat en, es, ee;
        cv::calcOpticalFlowPyrLK(pyramid, img, pts, en, es, ee, cv::Size(k.window, k.window), k.maxLevel);
        EXPECT_TRUE(sameMat(next, en));
        EXPECT_TRUE(sameMat(status, es));
        EXPECT_TRUE(sameMat(err, ee));
    }
}

TEST_F(FreeGuards, DenseFlowNeedsAWindowOfOneOrMore) {
    const std::string key =
        "F/cv::calcOpticalFlowFarneback@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]"
        "ConstRef,[double],[int],[int],[int],[int],[double],[int]#[void]";
    Objects o;
    const cv::Mat img = filled(100, 103, CV_8UC1, 6);
    for (long long win : {0LL, -2LL}) {
        for (long long flags : {0LL, 256LL}) {
            cv::Mat& flow = o.make<cv::Mat>();
            HArray a = o.in(img), b = o.in(img), f = o.io(flow), scale = f64(0.5), levels = i64(1), w = i64(win),
                   it = i64(2), polyN = i64(5), sigma = f64(1.1), fl = i64(flags);
            const std::string reason = "InvalidArgument: winsize " + std::to_string(win) +
                                       " is below 1: the averaging divides by a window area of 0";
            EXPECT_TRUE(survivesInChild([&] {
                return refusedWith(call(key, {&a, &b, &f, &scale, &levels, &w, &it, &polyN, &sigma, &fl}), reason);
            })) << win
                << " " << flags;
        }
    }
}

// Farneback's polynomial expansion sizes its buffers with int arithmetic on
// the neighbourhood polyN (6 * polyN + 3 and 3 * (width + 2 * polyN)): where
// that wraps to a small size the buffers are overrun, where it wraps negative
// the allocation fails, and both are refused. Its weights square offsets up to
// polyN in int, which overflows past 46340 (NaN flows, after minutes):
// refused too. Negative sizes that do not wrap stay the library's failed
// allocation; a neighbourhood of 0 or 5 its flow.
// (The window refusals of DenseFlowNeedsAWindowOfOneOrMore stay.)
TEST_F(FreeGuards, DenseFlowSizesItsBuffersWithinTheIntRange) {
    const std::string key =
        "F/cv::calcOpticalFlowFarneback@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]"
        "ConstRef,[double],[int],[int],[int],[int],[double],[int]#[void]";
    const cv::Mat first = filled(1, 1, CV_8UC1, 6), second = filled(1, 1, CV_8UC1, 9);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat flow;
        cv::calcOpticalFlowFarneback(first, second, flow, 0.5, 1, 4, 1, 715827883, 1.1, 0);
    }));
    Objects o;
    const HArray a = o.in(first), b = o.in(second), scale = f64(0.5), levels = i64(1), w = i64(4), it = i64(1),
                 sigma = f64(1.1), fl = i64(0);
    // Two of the reasons, exactly.
    const std::map<long long, std::string> reasons = {
        {46341,
         "InvalidArgument: poly_n 46341 exceeds 46340: Farneback's Gaussian weights square the neighbourhood's offsets in "
         "int, which overflow"},
        {-715827882,
         "InvalidArgument: poly_n -715827882 and winsize 4 over images 1 wide pass the int range of Farneback's row buffer "
         "sizes, which then come out too small"},
    };
    for (long long n : {715827883LL, -715827882LL, 357913941LL, 2147483647LL, -2147483648LL, 46341LL, 65536LL}) {
        cv::Mat& flow = o.make<cv::Mat>();
        const HArray f = o.io(flow), polyN = i64(n);
        const std::string reason = reasons.count(n) ? reasons.at(n) : kInvalidArgument;
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(call(key, {&a, &b, &f, &scale, &levels, &w, &it, &polyN, &sigma, &fl}), reason);
        })) << n;
    }
    cv::Mat& flow = o.make<cv::Mat>();
    const HArray f = o.io(flow), negative = i64(-100);
    expectError(call(key, {&a, &b, &f, &scale, &levels, &w, &it, &negative, &sigma, &fl}), "std::exception", "");
    const cv::Mat wide = filled(40, 48, CV_8UC1, 3), shifted = filled(40, 48, CV_8UC1, 5);
    const HArray wa = o.in(wide), wb = o.in(shifted);
    for (long long n : {0LL, 5LL}) {
        cv::Mat& got = o.make<cv::Mat>();
        const HArray g = o.io(got), polyN = i64(n);
        expectSilent(call(key, {&wa, &wb, &g, &scale, &levels, &w, &it, &polyN, &sigma, &fl}));
        cv::Mat expected;
        cv::calcOpticalFlowFarneback(wide, shifted, expected, 0.5, 1, 4, 1, static_cast<int>(n), 1.1, 0);
        EXPECT_TRUE(sameMat(got, expected)) << n;
    }
}

// ---- pyramids of images without pixels ------------------------------------------

const std::string kPyramid =
    "F/cv::buildOpticalFlowPyramid@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int],[bool],"
    "[int],[int],[bool]#[int]";

class EmptyExtents : public libtest::LibraryTest {};

// The optical-flow pyramid borders its first level by the window with its
// pyramid border, and the level's derivatives with its derivative border: an
// 8-bit image without rows or columns never finishes reflecting, and its
// rows are read outside by replication at the sides. Replication at both
// ends, constant borders, other depths and windows the library refuses stay
// its own.
TEST_F(EmptyExtents, OpticalFlowPyramidsNeedImagesWithPixels) {
    const std::string& key = kPyramid;
    Objects o;
    cv::Mat& unused = o.make<cv::Mat>();
    std::vector<cv::Mat> levels;
    const cv::Mat empty(0, 0, CV_8UC1), noRows(0, 7, CV_8UC1), noColumns(7, 0, CV_8UC1), floats(7, 0, CV_32FC1);
    const HArray pyramid = o.outVec(levels), win = o.size(5, 5), small = o.size(2, 5), two = i64(2), yes = i64(1),
                 no = i64(0), replicate = i64(cv::BORDER_REPLICATE), reflect = i64(cv::BORDER_REFLECT_101),
                 constant = i64(cv::BORDER_CONSTANT), e = o.in(empty), r = o.in(noRows), c = o.in(noColumns),
                 f = o.in(floats);
    const auto build = [](const cv::Mat& image, cv::Size w, bool derivatives, int pyrBorder, int derivBorder) {
        return [=](cv::Mat&) {
            std::vector<cv::Mat> v;
            cv::buildOpticalFlowPyramid(image, v, w, 2, derivatives, pyrBorder, derivBorder);
        };
    };
    const cv::Size w5(5, 5);
    const std::vector<Case> cases = {
        {"0x0, as declared", key, {&e, &pyramid, &win, &two}, build(empty, w5, true, cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT),
         End::Hangs},
        {"7x0, replicated, no derivatives", key, {&c, &pyramid, &win, &two, &no, &replicate},
         build(noColumns, w5, false, cv::BORDER_REPLICATE, cv::BORDER_CONSTANT), End::Dies},
        {"0x7, replicated, derivatives reflected", key, {&r, &pyramid, &win, &two, &yes, &replicate, &reflect},
         build(noRows, w5, true, cv::BORDER_REPLICATE, cv::BORDER_REFLECT_101), End::Hangs},
        // The neighbours the library refuses.
        {"7x0 floats", key, {&f, &pyramid, &win, &two}, build(floats, w5, true, cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT),
         End::Throws},
        {"0x0, a window of 2", key, {&e, &pyramid, &small, &two},
         build(empty, {2, 5}, true, cv::BORDER_REFLECT_101, cv::BORDER_CONSTANT), End::Throws},
    };
    expectLikeTheLibrary(cases, unused);
    // Two of the reasons, exactly.
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&c, &pyramid, &win, &two, &no, &replicate}),
                           "InvalidArgument: img of 7 rows and 0 columns has no pixels: bordering the first pyramid level "
                           "by winSize 5x5 with pyrBorder 1 never ends (reflection) or reads outside it (replication)");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&r, &pyramid, &win, &two, &yes, &replicate, &reflect}),
                           "InvalidArgument: img of 0 rows and 7 columns has no pixels: bordering the derivatives of its "
                           "first pyramid level by winSize 5x5 with derivBorder 4 never ends (reflection) or reads outside "
                           "them (replication)");
    }));
    // Replication at both ends and constant borders: the library's levels.
    for (const auto& [image, handle, pyrBorder, derivBorder] :
         {std::tuple{noRows, &r, &replicate, &constant}, std::tuple{empty, &e, &constant, &constant}}) {
        SCOPED_TRACE(testing::Message() << image.rows << "x" << image.cols);
        levels.clear();
        const HArray count = one(call(key, {handle, &pyramid, &win, &two, &yes, pyrBorder, derivBorder}));
        std::vector<cv::Mat> expected;
        const int direct = cv::buildOpticalFlowPyramid(image, expected, w5, 2, true,
                                                       static_cast<int>(pyrBorder->scalarValue<long long>()),
                                                       static_cast<int>(derivBorder->scalarValue<long long>()));
        EXPECT_EQ(count.scalarValue<long long>(), direct);
        ASSERT_EQ(levels.size(), expected.size());
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].size(), expected[i].size()) << i;
            EXPECT_EQ(levels[i].type(), expected[i].type()) << i;
        }
    }
}

// ---- pyramids whose borders wrap the int range ----------------------------------

class WrappedSizes : public libtest::LibraryTest {};

// The pyramid's first level is the image with the window on each side: past
// INT_MAX it is made in its wrapped size and bordered as copyMakeBorder
// borders, or without a border copied into a view of it at the window's
// offset. The pyramidal tracker builds its images' pyramids so, with the
// declaration's reflection. Where a wrapped level dies, the library reaches
// gigabytes away from it.
TEST_F(WrappedSizes, PyramidLevelsWithinTheIntRange) {
    const std::string& key = kPyramid;
    Objects o;
    cv::Mat& unused = o.make<cv::Mat>();
    std::vector<cv::Mat> levels;
    const cv::Mat image = filled(24, 32, CV_8UC1, 7);
    Inputs in(o);
    const HArray pyramid = o.outVec(levels), imageH = o.in(image), one = i64(1), yes = i64(1), constant = i64(cv::BORDER_CONSTANT);
    const auto build = [&](std::string what, cv::Size win, int pyrBorder, End end) {
        return Case{std::move(what), key, {&imageH, &pyramid, in.size(win.width, win.height), &one, &yes, in.num(pyrBorder), &constant},
                    [=](cv::Mat&) {
                        std::vector<cv::Mat> v;
                        cv::buildOpticalFlowPyramid(image, v, win, 1, true, pyrBorder, cv::BORDER_CONSTANT);
                    },
                    end};
    };
    const std::vector<Case> cases = {
        build("rows wrap, reflected", {3, INT_MAX - 1}, cv::BORDER_REFLECT_101, End::DiesFarAway),
        build("columns wrap, constant", {INT_MAX - 1, 3}, cv::BORDER_CONSTANT, End::DiesFarAway),
        build("columns wrap, no border", {INT_MAX - 1, 3}, cv::BORDER_TRANSPARENT, End::DiesFarAway),
        build("columns wrap, reflected", {INT_MAX - 1, 3}, cv::BORDER_REFLECT_101, End::Throws),
        build("rows wrap negative", {3, INT_MAX - 100}, cv::BORDER_CONSTANT, End::Throws),
    };
    expectLikeTheLibrary(cases, unused);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(cases[0].key, cases[0].in),
                           "InvalidArgument: img of 32x24 bordered by winSize 3x2147483646 on each side makes a first "
                           "pyramid level of 38x4294967316, past the int range, whose wrapped size the pyramid then writes "
                           "outside");
    }));
    levels.clear();
    const HArray win = o.size(5, 5), reflect = i64(cv::BORDER_REFLECT_101);
    const HArray count = freetest::one(call(key, {&imageH, &pyramid, &win, &one, &yes, &reflect, &constant}));
    std::vector<cv::Mat> expected;
    EXPECT_EQ(count.scalarValue<long long>(), cv::buildOpticalFlowPyramid(image, expected, {5, 5}, 1, true));
    ASSERT_EQ(levels.size(), expected.size());
    for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_TRUE(sameMat(levels[i], expected[i])) << i;

    const std::string track =
        "F/cv::calcOpticalFlowPyrLK@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[int],"
        "[cv::TermCriteria],[int],[double]#[void]";
    const cv::Mat points = (cv::Mat_<float>(2, 2) << 10, 10, 20, 12);
    const cv::Mat shifted = filled(24, 32, CV_8UC1, 8);
    for (const cv::Size w : {cv::Size(3, INT_MAX - 1), cv::Size(INT_MAX - 1, 3), cv::Size(5, 5)}) {
        SCOPED_TRACE(testing::Message() << w);
        cv::Mat &next = o.make<cv::Mat>(), &status = o.make<cv::Mat>(), &err = o.make<cv::Mat>();
        const HArray prevH = o.in(image), nextImg = o.in(shifted), pts = o.in(points.reshape(2)), nextH = o.io(next),
                     statusH = o.out(status), errH = o.out(err), winH = o.size(w.width, w.height), zero = i64(0);
        const std::vector<const HArray*> in = {&prevH, &nextImg, &pts, &nextH, &statusH, &errH, &winH, &zero};
        const End end = directEnd([&] {
            cv::Mat n, s, e;
            cv::calcOpticalFlowPyrLK(image, shifted, points.reshape(2), n, s, e, w, 0);
        });
        if (w.width == 5) {
            ASSERT_EQ(end, End::Returns);
            expectSilent(call(track, in));
            cv::Mat n, s, e;
            cv::calcOpticalFlowPyrLK(image, shifted, points.reshape(2), n, s, e, w, 0);
            EXPECT_TRUE(sameMat(next, n) && sameMat(status, s) && sameMat(err, e));
        } else if (w.height == 3) {  // columns wrap: the reflected border's table throws
            ASSERT_EQ(end, End::Throws) << nameOf(end);
            expectError(call(track, in), kStd, "");
        } else {
            ASSERT_TRUE(endsAs(end, End::DiesFarAway)) << nameOf(end);
            EXPECT_TRUE(survivesInChild([&] {
                return refusedWith(call(track, in),
                                   "InvalidArgument: prevImg of 32x24 bordered by winSize 3x2147483646 on each side makes "
                                   "a first pyramid level of 38x4294967316, past the int range, whose wrapped size the "
                                   "pyramid then writes outside");
            }));
        }
    }
}

// ---- flow files ----------------------------------------------------------------------
//
// "F/cv::readOpticalFlow@...", "F/cv::writeOpticalFlow@...": file I/O, not
// compared with a direct call; a round trip through a file, against the
// library's own writer and reader.

class FreeUncompared : public libtest::LibraryTest {};

TEST_F(FreeUncompared, OpticalFlowFilesRoundTrip) {
    const scratch::File oursFile("key.flo"), theirsFile("library.flo");
    const std::string &ours = oursFile.path, &theirs = theirsFile.path;
    Objects o;
    const cv::Mat flow = filled(6, 7, CV_32FC2, 3, -50, 50);
    HArray path = HArray::str(ours), in = o.in(flow);
    EXPECT_EQ(one(call("F/cv::writeOpticalFlow@[std::string]ConstRef,[cv::_InputArray]ConstRef#[bool]", {&path, &in}))
                  .scalarValue<long long>(),
              1);
    ASSERT_TRUE(cv::writeOpticalFlow(theirs, flow));
    EXPECT_EQ(files::contents(ours), files::contents(theirs));
    HArray read = one(call("F/cv::readOpticalFlow@[std::string]ConstRef#[cv::Mat]", {&path}));
    EXPECT_TRUE(sameMat(objectOf<cv::Mat>(read), cv::readOpticalFlow(theirs)));
    EXPECT_TRUE(sameMat(objectOf<cv::Mat>(read), flow));
    release("cv::Mat", read);
    // A path the library cannot write is its false, not an error report.
    HArray bad = HArray::str(oursFile.dir + "/no/such/dir/flow.flo");
    EXPECT_EQ(one(call("F/cv::writeOpticalFlow@[std::string]ConstRef,[cv::_InputArray]ConstRef#[bool]", {&bad, &in}))
                  .scalarValue<long long>(),
              0);
}

// A flow file states its height and width, and the reader fills a matrix of
// that size pair by pair until the file ends. Near INT_MAX by INT_MAX the
// matrix's byte count wraps in 64 bits: 2147352580 by 1073807362 pairs have
// 64 bytes of storage, and a ninth pair in the file is written past them. The
// files beside it stay the library's: the same header over the eight pairs
// that fit (an empty matrix, as for any file cut short), a count that wraps
// to more than any machine allocates (its failed allocation), a negative
// width (its assertion), and a file written by the library and cut short or
// given a width of 0.
TEST_F(FreeGuards, FlowFilesHoldNoMorePairsThanTheirStorage) {
    const std::string key = "F/cv::readOpticalFlow@[std::string]ConstRef#[cv::Mat]";
    const scratch::File written("written.flo");
    ASSERT_TRUE(cv::writeOpticalFlow(written.path, filled(2, 3, CV_32FC2, 4, -20, 20)));
    const std::string seed = files::contents(written.path);
    const auto header = [](std::int32_t width, std::int32_t height) {
        const float tag = 202021.25f;
        std::string h(12, '\0');
        std::memcpy(h.data(), &tag, 4);
        std::memcpy(h.data() + 4, &width, 4);
        std::memcpy(h.data() + 8, &height, 4);
        return h;
    };
    const auto pairs = [](std::size_t n) { return std::string(8 * n, '\x3f'); };
    struct FlowCase {
        const char* what;
        std::string content;
        End end;
    };
    const std::vector<FlowCase> cases = {
        {"nine pairs over 64 bytes", header(2147352580, 1073807362) + pairs(9), End::Dies},
        {"a thousand pairs over 64 bytes", header(2147352580, 1073807362) + pairs(1000), End::Dies},
        {"eight pairs over 64 bytes", header(2147352580, 1073807362) + pairs(8), End::Returns},
        {"INT_MAX by INT_MAX", header(INT_MAX, INT_MAX) + pairs(4), End::Throws},
        {"a negative width", header(-1, 3) + pairs(4), End::Throws},
        {"written", seed, End::Returns},
        {"written, cut short", seed.substr(0, seed.size() - 3), End::Returns},
        {"written, of width 0", header(0, 2) + seed.substr(12), End::Returns},
    };
    for (const FlowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const scratch::File file("case.flo", c.content);
        const HArray path = HArray::str(file.path);
        expectFollows(
            key, {&path}, c.end, [&] { (void)cv::readOpticalFlow(file.path); },
            [&](const testhost::CallResult& r) {
                HArray read = one(r);
                EXPECT_TRUE(sameMat(objectOf<cv::Mat>(read), cv::readOpticalFlow(file.path)));
                release("cv::Mat", read);
            });
    }
    // The reason, exactly.
    const scratch::File file("nine.flo", cases[0].content);
    const HArray path = HArray::str(file.path);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&path}),
                           "InvalidArgument: the flow file states a matrix of 1073807362 rows and 2147352580 columns, "
                           "whose 8 * rows * columns bytes wrap in 64 bits to 64, and holds 9 pairs, more than that "
                           "storage: readOpticalFlow would write them past it");
    }));
}

// A flow file that ends inside its header has the reader compare a tag it
// never read (fewer than the tag's 4 bytes), or size its matrix by a width
// and a height it never read (the flow tag and fewer than 12 bytes): refused,
// with the file's length. A file of another tag and 4 to 11 bytes, and files
// of a whole header, are read as the library reads them.
TEST_F(FreeGuards, FlowFilesThatEndInTheirHeaderAreRefused) {
    const std::string key = "F/cv::readOpticalFlow@[std::string]ConstRef#[cv::Mat]";
    const float tag = 202021.25f;
    const std::int32_t width = 3, height = 2;
    std::string header(12, '\0');
    std::memcpy(header.data(), &tag, 4);
    std::memcpy(header.data() + 4, &width, 4);
    std::memcpy(header.data() + 8, &height, 4);
    std::deque<scratch::File> files;  // each case's file, alive while the table runs
    std::deque<HArray> paths;
    const auto pathOf = [&](const std::string& content) {
        files.emplace_back("case.flo");
        std::ofstream(files.back().path, std::ios::binary) << content;  // a file of 0 bytes too
        return &paths.emplace_back(files.back().str());
    };
    std::vector<reasontable::Case> refusals;
    for (std::size_t length = 0; length < 4; ++length)
        refusals.push_back({key, {pathOf(header.substr(0, length))},
                            "InvalidArgument: the flow file holds " + std::to_string(length) +
                                " bytes, fewer than the 4 of its tag: readOpticalFlow would compare a tag it never read"});
    for (std::size_t length = 4; length < 12; ++length)
        refusals.push_back({key, {pathOf(header.substr(0, length))},
                            "InvalidArgument: the flow file holds " + std::to_string(length) +
                                " bytes, the flow tag and fewer than the 8 of its width and height: readOpticalFlow "
                                "would size its matrix by a width and a height it never read"});
    reasontable::expectExactly(refusals);
    std::vector<std::string> read;
    for (std::size_t length = 4; length < 12; ++length) read.push_back("QIEH" + header.substr(4, length - 4));
    read.push_back(header);                                  // no pairs: an empty matrix
    read.push_back(header + std::string(8 * 6, '\x3f'));     // 2 by 3 pairs
    read.push_back(header + std::string(8 * 6 + 5, '\x3f'));  // and a part of one past them
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        const HArray* path = pathOf(read[i]);
        HArray result = one(call(key, {path}));
        const cv::Mat direct = cv::readOpticalFlow(files.back().path);
        EXPECT_EQ(direct.empty(), i + 2 < read.size());
        EXPECT_TRUE(sameMat(objectOf<cv::Mat>(result), direct));
        release("cv::Mat", result);
    }
}

}  // namespace QX_UNIT
}  // namespace
