// Runs of objects given by pointer (merge, hconcat, vconcat, split,
// calcCovarMatrix) and the refusals that keep host input away from the core
// functions' faults, each shown with the process alive. (Those of the other
// modules' free functions are tested beside their modules.)
#include <climits>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/images.hpp"
#include "common/outcomes.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;

const std::string kMerge = "F/cv::merge@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";
const std::string kHconcat = "F/cv::hconcat@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";
const std::string kVconcat = "F/cv::vconcat@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";
const std::string kSplit = "F/cv::split@[cv::Mat]ConstRef,[cv::Mat]Ptr#[void]";
const std::string kCovar = "F/cv::calcCovarMatrix@[cv::Mat]ConstPtr,[int],[cv::Mat]Ref,[cv::Mat]Ref,[int],[int]#[void]";

class FreeRuns : public libtest::LibraryTest {};

using images::filled;

using RunFn = void (*)(const cv::Mat*, size_t, cv::OutputArray);

// The three runs of matrices, each with the library's own call.
const struct {
    const std::string& key;
    RunFn direct;
} kRunKinds[] = {{kMerge, [](const cv::Mat* m, size_t n, cv::OutputArray d) { cv::merge(m, n, d); }},
                {kHconcat, [](const cv::Mat* m, size_t n, cv::OutputArray d) { cv::hconcat(m, n, d); }},
                {kVconcat, [](const cv::Mat* m, size_t n, cv::OutputArray d) { cv::vconcat(m, n, d); }}};

// merge, hconcat and vconcat: runs from an element of a host-side array and
// of a lone matrix, against the library over the same matrices; counts past
// the run and runs that are no run are refused.
TEST_F(FreeRuns, MatrixRunsReadTheElementsFromTheHandleOn) {
    for (const auto& kind : kRunKinds) {
        SCOPED_TRACE(kind.key);
        Objects o;
        ClassVector<cv::Mat> array("cv::Mat", 3);
        for (int i = 0; i < 3; ++i) array.vector()[i] = filled(4, 5, CV_8UC1, i + 1);
        for (long long first : {0LL, 1LL, 2LL}) {
            for (long long count = 1; count <= 3 - first; ++count) {
                SCOPED_TRACE(testing::Message() << "from " << first << ", " << count);
                HArray run = array.element(first), n = i64(count);
                cv::Mat& got = o.make<cv::Mat>();
                HArray dst = o.out(got);
                expectSilent(call(kind.key, {&run, &n, &dst}));
                cv::Mat expected;
                kind.direct(&array.vector()[first], count, expected);
                EXPECT_TRUE(sameMat(got, expected));
            }
            HArray run = array.element(first), past = i64(4 - first), wrapped = i64(-1);
            cv::Mat& got = o.make<cv::Mat>();
            HArray dst = o.out(got);
            EXPECT_TRUE(refusedWith(call(kind.key, {&run, &past, &dst}), errors::kIndexOutOfRange));
            EXPECT_TRUE(refusedWith(call(kind.key, {&run, &wrapped, &dst}), errors::kIndexOutOfRange));
        }
        // A lone matrix is a run of one.
        cv::Mat& lone = o.make<cv::Mat>(filled(3, 3, CV_8UC1, 9));
        HArray loneHandle = o.mat(lone), one1 = i64(1), two = i64(2);
        cv::Mat& got = o.make<cv::Mat>();
        HArray dst = o.out(got);
        expectSilent(call(kind.key, {&loneHandle, &one1, &dst}));
        cv::Mat expected;
        kind.direct(&lone, 1, expected);
        EXPECT_TRUE(sameMat(got, expected));
        EXPECT_TRUE(refusedWith(call(kind.key, {&loneHandle, &two, &dst}), errors::kIndexOutOfRange));
        // Address 0 is no run; the array's container is not a matrix handle.
        HArray null = nullHandle(classid::of<cv::Mat>);
        EXPECT_TRUE(refusedWith(call(kind.key, {&null, &one1, &dst}), errors::kNullObject));
        expectError(call(kind.key, {&array.container(), &one1, &dst}), kInterface, kAccessViolation);
    }
}

// A run from an element of a host-side array that a call grew through an
// output proxy holds every element the array holds now, wherever its storage
// went: into the freed block of an array deleted before, or a new one. The
// heap is laid out a few ways first (a run of blocks made, every other one
// freed), as a host's heap may be.
TEST_F(FreeRuns, RunsFromAnArrayAProxyGrewHoldWhatTheArrayHolds) {
    const std::string kSplitArray = "F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
    const std::string vectorOfMats = "[std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>]Ref";
    for (const auto& kind : kRunKinds)
        for (const char* proxy : {"cv::_OutputArray", "cv::_InputOutputArray"})
            for (bool intoFreedBlock : {true, false})
                for (std::size_t layout : {0, 8, 21, 55, 144}) {
                    SCOPED_TRACE(testing::Message() << kind.key << ", " << proxy << (intoFreedBlock ? ", into a freed block" : "")
                                                    << ", layout " << layout);
                    std::vector<void*> blocks;
                    for (std::size_t i = 0; i < layout; ++i) blocks.push_back(std::malloc(16 + (i * 37) % 400));
                    for (std::size_t i = 0; i < layout; i += 2) std::free(blocks[i]);
                    Objects o;
                    HArray three = i64row({3}), oneElement = i64row({1});
                    HArray freed = one(call("V/cv::Mat/createBySize", {&three}));
                    HArray grown = one(call("V/cv::Mat/createBySize", {&oneElement}));
                    HArray others[] = {one(call("V/cv::Mat/createBySize", {&oneElement})),
                                       one(call("V/cv::Mat/createBySize", {&oneElement}))};
                    if (intoFreedBlock) expectSilent(call("V/cv::Mat/delete", {&freed}));
                    HArray target = one(call("A/" + std::string(proxy) + "@" + vectorOfMats, {&grown}));
                    cv::Mat& source = o.make<cv::Mat>(filled(4, 5, CV_8UC3, 7));
                    source.at<cv::Vec3b>(1, 2) = cv::Vec3b(1, 2, 3);
                    HArray in = o.in(source);
                    expectSilent(call(kSplitArray, {&in, &target}));
                    const std::vector<cv::Mat>& elements = hostarrays::vectorOf<cv::Mat>(grown);
                    ASSERT_EQ(elements.size(), 3u);
                    HArray zero = i64(0), count = i64(3), past = i64(4);
                    HArray first = one(call("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&target, &zero}));
                    EXPECT_EQ(readHandle(first).address, reinterpret_cast<std::uint64_t>(elements.data()));
                    cv::Mat& got = o.make<cv::Mat>();
                    HArray dst = o.out(got);
                    expectSilent(call(kind.key, {&first, &count, &dst}));
                    cv::Mat expected;
                    kind.direct(elements.data(), 3, expected);
                    EXPECT_TRUE(sameMat(got, expected));
                    // A count past the array is refused, as before the array grew.
                    EXPECT_TRUE(refusedWith(call(kind.key, {&first, &past, &dst}), errors::kIndexOutOfRange));
                    release(proxy, target);
                    for (HArray* a : {&grown, &others[0], &others[1]}) expectSilent(call("V/cv::Mat/delete", {a}));
                    if (!intoFreedBlock) expectSilent(call("V/cv::Mat/delete", {&freed}));
                    for (std::size_t i = 1; i < layout; i += 2) std::free(blocks[i]);
                }
}

TEST_F(FreeRuns, SplitWritesOneMatrixPerChannelIntoTheRun) {
    Objects o;
    cv::Mat& src = o.make<cv::Mat>(filled(4, 6, CV_8UC3, 3));
    HArray srcHandle = o.mat(src);
    ClassVector<cv::Mat> array("cv::Mat", 4);
    HArray first = array.element(0);
    expectSilent(call(kSplit, {&srcHandle, &first}));
    std::vector<cv::Mat> expected;
    cv::split(src, expected);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameMat(array.vector()[i], expected[i])) << i;
    EXPECT_TRUE(array.vector()[3].empty());
    HArray second = array.element(1);  // three of the four elements remain
    expectSilent(call(kSplit, {&srcHandle, &second}));
    HArray last = array.element(2);  // two remain
    EXPECT_TRUE(refusedWith(call(kSplit, {&srcHandle, &last}), errors::kIndexOutOfRange));
    cv::Mat& lone = o.make<cv::Mat>();
    HArray loneHandle = o.mat(lone);
    EXPECT_TRUE(refusedWith(call(kSplit, {&srcHandle, &loneHandle}), errors::kIndexOutOfRange));
    cv::Mat& gray = o.make<cv::Mat>(filled(2, 2, CV_8UC1, 4));
    HArray grayHandle = o.mat(gray);
    expectSilent(call(kSplit, {&grayHandle, &loneHandle}));
    EXPECT_TRUE(sameMat(lone, gray));
    HArray null = nullHandle(classid::of<cv::Mat>);
    EXPECT_TRUE(refusedWith(call(kSplit, {&srcHandle, &null}), errors::kNullObject));
    expectError(call(kSplit, {&srcHandle, &array.container()}), kInterface, kAccessViolation);
}

TEST_F(FreeRuns, CovarianceReadsTheSamplesOfTheRun) {
    Objects o;
    ClassVector<cv::Mat> array("cv::Mat", 3);
    for (int i = 0; i < 3; ++i) array.vector()[i] = filled(1, 4, CV_32FC1, 10 + i);
    cv::Mat &covar = o.make<cv::Mat>(), &mean = o.make<cv::Mat>();
    HArray run = array.element(0), n = i64(3), covarH = o.mat(covar), meanH = o.mat(mean);
    HArray flags = i64(cv::COVAR_NORMAL | cv::COVAR_ROWS), ctype = i64(CV_64F);
    expectSilent(call(kCovar, {&run, &n, &covarH, &meanH, &flags}));
    cv::Mat ec, em;
    cv::calcCovarMatrix(array.vector().data(), 3, ec, em, cv::COVAR_NORMAL | cv::COVAR_ROWS);
    EXPECT_TRUE(sameMat(covar, ec));
    EXPECT_TRUE(sameMat(mean, em));
    HArray four = i64(4), negative = i64(-1), null = nullHandle(classid::of<cv::Mat>);
    EXPECT_TRUE(refusedWith(call(kCovar, {&run, &four, &covarH, &meanH, &flags}), errors::kIndexOutOfRange));
    EXPECT_TRUE(refusedWith(call(kCovar, {&run, &negative, &covarH, &meanH, &flags, &ctype}), errors::kInvalidSize));
    EXPECT_TRUE(refusedWith(call(kCovar, {&null, &n, &covarH, &meanH, &flags}), errors::kNullObject));
}

// ---- refusals before the image library's faults ----------------------------------

class FreeGuards : public libtest::LibraryTest {};

// The sparse matrices of norm, normalize and compareHist: the library walks
// their headers as they stand, so a header the host rewrote through its
// members into one the library could not walk within its storage is refused
// before the call, whichever argument holds it.
TEST_F(FreeGuards, SparseHeadersMustBeWalkable) {
    const std::string norm = "F/cv::norm@[cv::SparseMat]ConstRef,[int]#[double]";
    const std::string normalize = "F/cv::normalize@[cv::SparseMat]ConstRef,[cv::SparseMat]Ref,[double],[int]#[void]";
    const std::string compare = "F/cv::compareHist@[cv::SparseMat]ConstRef,[cv::SparseMat]ConstRef,[int]#[double]";
    const int extents[] = {5, 6};
    cv::SparseMat sample(2, extents, CV_32F);
    sample.ref<float>(1, 2) = 3.5f;
    sample.ref<float>(4, 0) = -2.0f;
    sample.ref<float>(0, 5) = 1.25f;
    auto header = [](const HArray& s) { return one(call("DM/?get/cv::SparseMat/hdr", {&s})); };
    // Every hash chain starts outside the node pool.
    auto chainsOutside = [&](const HArray& s) {
        HArray h = header(s);
        HArray table = one(call("DM/?get/cv::SparseMat::Hdr/hashtab", {&h}));
        const std::size_t buckets = one(call("V/unsigned long/convert", {&table})).numel();
        for (std::size_t b = 0; b < buckets; ++b) {
            HArray at = i64(static_cast<long long>(b)), far = i64(1LL << 40);
            expectSilent(call("V/unsigned long/setElem", {&table, &at, &far}));
        }
    };
    // The element's value lies far past the end of its node.
    auto valueOutside = [&](const HArray& s) {
        HArray h = header(s), far = i64(1 << 20);
        expectSilent(call("DM/?set/cv::SparseMat::Hdr/valueOffset", {&h, &far}));
    };
    const struct {
        const std::string& key;
        int corrupted;  // the input whose header is rewritten
        std::function<void(const HArray&)> corrupt;
        const char* message = nullptr;  // the refusal's whole text, where a case holds it to it
    } cases[] = {{norm, 0, chainsOutside,
                  "InvalidArgument: src has a header the library cannot walk within its storage: the chain of bucket 0 "
                  "links to pool offset 1099511627776, where no node of the pool starts"},
                 {normalize, 0, chainsOutside},
                 {normalize, 1, valueOutside,
                  "InvalidArgument: dst has a header the library cannot walk within its storage: a node of nodeSize 32 "
                  "ends before its element of 4 bytes at valueOffset 1048576"},
                 {compare, 0, chainsOutside},
                 {compare, 1, chainsOutside},
                 {compare, 1, valueOutside}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.key << ", input " << k.corrupted);
        // Two matrices made by the library and set up here.
        HArray a = one(call("A/cv::SparseMat", {})), b = one(call("A/cv::SparseMat", {}));
        objectOf<cv::SparseMat>(a) = sample.clone();
        objectOf<cv::SparseMat>(b) = sample.clone();
        k.corrupt(k.corrupted == 0 ? a : b);
        HArray l2 = i64(cv::NORM_L2), l1 = i64(cv::NORM_L1), alpha = f64(1.0), method = i64(cv::HISTCMP_CORREL);
        std::vector<const HArray*> in;
        if (&k.key == &norm) in = {&a, &l2};
        if (&k.key == &normalize) in = {&a, &b, &alpha, &l1};
        if (&k.key == &compare) in = {&a, &b, &method};
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(k.key, in), kInvalidArgument); }));
        if (k.message != nullptr) reasontable::expectExactly({{k.key, in, k.message}});
        release("cv::SparseMat", a);
        release("cv::SparseMat", b);
    }
}

// Reflection over an empty range mirrors the coordinate forever; the other
// borders, and reflection into one element, are the library's.
TEST_F(FreeGuards, ReflectionNeedsARangeToMirrorInto) {
    const std::string key = "F/cv::borderInterpolate@[int],[int],[int]#[int]";
    const struct {
        int p, len, border;
        bool refused;
    } cases[] = {
        {-3, 0, cv::BORDER_REFLECT, true},     {5, 0, cv::BORDER_REFLECT_101, true}, {-3, 1, cv::BORDER_REFLECT, false},
        {7, 1, cv::BORDER_REFLECT_101, false}, {-3, 0, cv::BORDER_REPLICATE, false}, {4, 0, cv::BORDER_CONSTANT, false},
        {-3, 5, cv::BORDER_REFLECT_101, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.p << ", " << k.len << ", " << k.border);
        HArray p = i64(k.p), len = i64(k.len), border = i64(k.border);
        if (k.refused) {
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&p, &len, &border}), kInvalidArgument); }));
            continue;
        }
        EXPECT_EQ(one(call(key, {&p, &len, &border})).scalarValue<long long>(), cv::borderInterpolate(k.p, k.len, k.border));
    }
    // Wrapping into an empty range is the library's own error.
    HArray p = i64(-3), len = i64(0), wrap = i64(cv::BORDER_WRAP), reflect = i64(cv::BORDER_REFLECT_101);
    expectError(call(key, {&p, &len, &wrap}), kStd, "len > 0");
    reasontable::expectExactly({{key,
                                 {&p, &len, &reflect},
                                 "InvalidArgument: len is 0, and reflection (borderType 4) mirrors p -3 forever in a "
                                 "range without elements; reflection needs len of at least 1"}});
}

// A channel pair that names a matrix without elements, next to matrices with
// elements, would be copied through the empty one's null address.
TEST_F(FreeGuards, MixingNeedsStorageForEveryChannelItNames) {
    const std::string key =
        "F/cv::mixChannels@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[std::__1::vector<int, "
        "std::__1::allocator<int>>]ConstRef#[void]";
    Objects o;
    const cv::Mat src = filled(3, 4, CV_8UC3, 21);
    HostVector<int> pairs("int", {2, 0, 0, 1});
    cv::Mat &none = o.make<cv::Mat>(), &dst = o.make<cv::Mat>(cv::Mat::zeros(3, 4, CV_8UC2));
    HArray s = o.in(src), emptyDst = o.io(none), d = o.io(dst);
    EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&s, &emptyDst, &pairs.container()}), errors::kEmptyArray); }));
    expectSilent(call(key, {&s, &d, &pairs.container()}));
    cv::Mat expected = cv::Mat::zeros(3, 4, CV_8UC2);
    cv::mixChannels(src, expected, pairs.vector());
    EXPECT_TRUE(sameMat(dst, expected));
    reasontable::expectExactly(
        {{key,
          {&s, &emptyDst, &pairs.container()},
          "EmptyArray: fromTo's pair 0 (2 to 0) names a channel of dst matrix 0, which has no elements while others "
          "have, and the library copies through its address 0; every matrix a pair names needs elements"}});
}

// Samples that are not finite are nearest to no centre, and the library then
// indexes its per-cluster tables with the unassigned label; with and without
// the centres asked for.
TEST_F(FreeGuards, ClusteringNeedsFiniteSamples) {
    const std::string key =
        "F/cv::kmeans@[cv::_InputArray]ConstRef,[int],[cv::_InputOutputArray]ConstRef,[cv::TermCriteria],[int],[int],"
        "[cv::_OutputArray]ConstRef#[double]";
    Objects o;
    const cv::Mat finite = filled(12, 2, CV_32FC1, 22);
    cv::Mat notFinite = finite.clone();
    notFinite.at<float>(5, 1) = std::numeric_limits<float>::quiet_NaN();
    cv::Mat &labels = o.make<cv::Mat>(), &centers = o.make<cv::Mat>();
    HArray k = i64(3), l = o.io(labels), tc = o.criteria(cv::TermCriteria::COUNT, 5, 0), attempts = i64(1),
           flags = i64(cv::KMEANS_PP_CENTERS), c = o.out(centers), bad = o.in(notFinite), good = o.in(finite);
    for (bool withCenters : {false, true}) {
        SCOPED_TRACE(withCenters);
        std::vector<const HArray*> in{&bad, &k, &l, &tc, &attempts, &flags};
        if (withCenters) in.push_back(&c);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), kInvalidArgument); }));
        in[0] = &good;
        cv::setRNGSeed(23);
        const double compactness = one(call(key, in)).scalarValue<double>();
        cv::Mat expectedLabels, expectedCenters;
        cv::setRNGSeed(23);
        EXPECT_EQ(compactness, cv::kmeans(finite, 3, expectedLabels, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0), 1,
                                          cv::KMEANS_PP_CENTERS, expectedCenters));
        EXPECT_TRUE(sameMat(labels, expectedLabels));
        if (withCenters) {
            EXPECT_TRUE(sameMat(centers, expectedCenters));
        }
        labels = cv::Mat();
    }
    reasontable::expectExactly({{key,
                                 {&bad, &k, &l, &tc, &attempts, &flags},
                                 "InvalidArgument: data's element at row 5 and column 1 is not finite, and a sample no "
                                 "centre is nearest to leaves its label unassigned; kmeans needs finite samples"}});
}

// kmeans ends an attempt's first iteration once no centre moved more than
// the epsilon squared, counting the centres it has just drawn as moved by
// DBL_MAX: an epsilon whose square reaches DBL_MAX (from about 1.34e154 on,
// and infinity) ends it there, and the last labelling indexes the centres by
// labels nothing set, unless the host gives initial labels. The direct call
// runs over storage filled as reused memory may hold it (fresh pages are
// zeros, which are labels); the index is then gigabytes away. Epsilons whose
// square stays below, NaN, criteria without an epsilon and initial labels
// are the library's.
TEST_F(FreeGuards, ClusteringLabelsEverySampleBeforeItReadsTheLabels) {
    const std::string key =
        "F/cv::kmeans@[cv::_InputArray]ConstRef,[int],[cv::_InputOutputArray]ConstRef,[cv::TermCriteria],[int],[int],"
        "[cv::_OutputArray]ConstRef#[double]";
    constexpr int kEps = cv::TermCriteria::EPS, kBoth = cv::TermCriteria::COUNT + cv::TermCriteria::EPS;
    const double inf = std::numeric_limits<double>::infinity();
    Objects o;
    const cv::Mat data = filled(40, 2, CV_32FC1, 31);
    cv::Mat& labels = o.make<cv::Mat>();
    cv::Mat initial(40, 1, CV_32S);
    for (int i = 0; i < 40; ++i) initial.at<int>(i) = i % 3;
    const HArray samples = o.in(data), k = i64(3), l = o.io(labels), attempts = i64(1), pp = i64(cv::KMEANS_PP_CENTERS),
                 given = i64(cv::KMEANS_USE_INITIAL_LABELS);
    for (const auto& [type, eps] : std::vector<std::pair<int, double>>{{kEps, inf}, {kBoth, 1e300}, {kEps, 1.4e154}}) {
        SCOPED_TRACE(testing::Message() << type << " " << eps);
        EXPECT_TRUE(outcomes::endsAs(outcomes::directEnd([&, type = type, eps = eps] {
                                         guardpages::unsetElementsByte = 0xa5;
                                         cv::Mat unset;
                                         cv::kmeans(data, 3, unset, cv::TermCriteria(type, 10, eps), 1, cv::KMEANS_PP_CENTERS);
                                     }),
                                     outcomes::End::DiesFarAway));
        const HArray tc = o.criteria(type, 10, eps);
        expectRefusedInChild(key, {&samples, &k, &l, &tc, &attempts, &pp});
        if (eps == 1e300)
            reasontable::expectExactly({{key,
                                         {&samples, &k, &l, &tc, &attempts, &pp},
                                         "InvalidArgument: criteria's epsilon 1e+300 squares to DBL_MAX or more, so "
                                         "each attempt ends before it labels a sample and its labels are read unset; "
                                         "without KMEANS_USE_INITIAL_LABELS the epsilon must be below 1.34078e+154"}});
    }
    // The neighbours, drawn from one seed on both sides; initial labels too.
    for (const auto& [type, eps, initialLabels] : std::vector<std::tuple<int, double, bool>>{
             {kEps, 1e150, false}, {kEps, std::nan(""), false}, {cv::TermCriteria::COUNT, inf, false}, {kEps, inf, true}}) {
        SCOPED_TRACE(testing::Message() << type << " " << eps << " " << initialLabels);
        const HArray tc = o.criteria(type, 10, eps);
        labels = initialLabels ? initial.clone() : cv::Mat();
        cv::setRNGSeed(29);
        const double compactness = one(call(key, {&samples, &k, &l, &tc, &attempts, initialLabels ? &given : &pp})).scalarValue<double>();
        cv::Mat expected = initialLabels ? initial.clone() : cv::Mat();
        cv::setRNGSeed(29);
        EXPECT_EQ(compactness, cv::kmeans(data, 3, expected, cv::TermCriteria(type, 10, eps), 1,
                                          initialLabels ? cv::KMEANS_USE_INITIAL_LABELS : cv::KMEANS_PP_CENTERS));
        EXPECT_TRUE(sameMat(labels, expected));
    }
}

}  // namespace QX_UNIT
}  // namespace
