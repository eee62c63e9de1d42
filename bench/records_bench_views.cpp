// Parts 9 and 10 of the records bench (records_bench.cpp): 10 to 100,000
// headers over one host vector, used after each change the records follow;
// and calls on a matcher and a trainer that keep as many views of one
// host vector.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "recordsbench.hpp"

namespace recordsbench {
namespace {

// n headers over one host vector of doubles: a host-side array of n
// matrices, each element given a typed matrix's view, and an input proxy
// over the array; a second vector with a typed matrix of its own.
struct OverOneVector {
    HArray doubles, typed, mats, in, other, otherTyped, element;
};
OverOneVector viewsOverOneVector(Caller& c, long long n) {
    const std::string vecDouble = "std::__1::vector<double, std::__1::allocator<double>>";
    const HArray data = HArray::numeric<double>({1, 2, 3, 4}, {1, 4}), noCopy = HArray::scalar<long long>(0);
    OverOneVector v;
    v.doubles = c.one("V/double/createByData", {&data});
    v.typed = c.one("A/cv::Mat_<double>@[" + vecDouble + "]ConstRef,[bool]", {&v.doubles, &noCopy});
    // Room for one more element: its append grows it in place.
    const HArray room = HArray::numeric<double>({1, 2, 3, 4, 5, 6, 7, 8}, {1, 8});
    v.other = c.one("V/double/createByData", {&room});
    for (int i = 0; i < 4; ++i) c.run("V/double/removeLast", {&v.other});
    v.otherTyped = c.one("A/cv::Mat_<double>@[" + vecDouble + "]ConstRef,[bool]", {&v.other, &noCopy});
    const HArray size = HArray::numeric<long long>({n}, {1, 1});
    v.mats = c.one("V/cv::Mat/createBySize", {&size});
    for (long long i = 0; i < n; ++i) {
        const HArray at = HArray::scalar<long long>(i);
        c.run("V/cv::Mat/setElem", {&v.mats, &at, &v.typed});
    }
    v.in = c.one("A/cv::_InputArray@[" + kVecMat + "]ConstRef", {&v.mats});
    return v;
}
void releaseViews(Caller& c, OverOneVector& v) {
    c.run("D/cv::_InputArray", {&v.in});
    c.run("V/cv::Mat/delete", {&v.mats});
    c.run("D/cv::Mat_<double>", {&v.otherTyped});
    c.run("D/cv::Mat_<double>", {&v.typed});
    c.run("V/double/delete", {&v.other});
    c.run("V/double/delete", {&v.doubles});
}

}  // namespace

// Part 9: 10 to 100,000 headers over one host vector, each call making the
// change before the use that the records must follow: another viewed vector
// grown and shrunk, one element's view moved to another vector and back, a
// second array of as many views deleted (in microseconds an element).
void overOneStorage(Caller& c) {
    const std::vector<long long> sizes = {10, 1000, 10000, 100000};
    const HArray zero = HArray::scalar<long long>(0), five = HArray::scalar<double>(5), minusOne = HArray::scalar<long long>(-1);
    std::vector<OverOneVector> over;
    for (long long n : sizes) over.push_back(viewsOverOneVector(c, n));
    const std::string vecDouble = "std::__1::vector<double, std::__1::allocator<double>>";
    const HArray noCopy = HArray::scalar<long long>(0);
    measureBySize<OverOneVector>("views over one storage, after a change (us a call)", sizes, over, {
        {"V/double/append and removeLast of another viewed vector, then total",
         [&](const OverOneVector& v) {
             c.run("V/double/append", {&v.other, &five});
             c.run("V/double/removeLast", {&v.other});
             c.run("MF/cv::_InputArray/total@[int]#[unsigned long]", {&v.in, &minusOne});
         }},
        {"V/cv::Mat/setElem of one element to another vector's view and back",
         [&](const OverOneVector& v) {
             c.run("V/cv::Mat/setElem", {&v.mats, &zero, &v.otherTyped});
             c.run("V/cv::Mat/setElem", {&v.mats, &zero, &v.typed});
         }},
        {"the same, each followed by total",
         [&](const OverOneVector& v) {
             c.run("V/cv::Mat/setElem", {&v.mats, &zero, &v.otherTyped});
             c.run("MF/cv::_InputArray/total@[int]#[unsigned long]", {&v.in, &minusOne});
             c.run("V/cv::Mat/setElem", {&v.mats, &zero, &v.typed});
             c.run("MF/cv::_InputArray/total@[int]#[unsigned long]", {&v.in, &minusOne});
         }},
        {"V/cv::Mat/setElem of one element, then total",
         [&](const OverOneVector& v) {
             c.run("V/cv::Mat/setElem", {&v.mats, &zero, &v.typed});
             c.run("MF/cv::_InputArray/total@[int]#[unsigned long]", {&v.in, &minusOne});
         }},
        {"A/cv::Mat_<double> over the vector made, released",
         [&](const OverOneVector& v) {
             HArray m = c.one("A/cv::Mat_<double>@[" + vecDouble + "]ConstRef,[bool]", {&v.doubles, &noCopy});
             c.run("D/cv::Mat_<double>", {&m});
         }},
    });
    // The delete of a second array of as many views, each round's array made
    // untimed.
    Row deleted{"V/cv::Mat/delete of a second such array, per element", {}, {}};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        std::vector<double> rounds;
        for (int r = 0; r < 5; ++r) {
            const HArray size = HArray::numeric<long long>({sizes[k]}, {1, 1});
            HArray second = c.one("V/cv::Mat/createBySize", {&size});
            for (long long i = 0; i < sizes[k]; ++i) {
                const HArray at = HArray::scalar<long long>(i);
                c.run("V/cv::Mat/setElem", {&second, &at, &over[k].typed});
            }
            const auto t0 = Clock::now();
            c.run("V/cv::Mat/delete", {&second});
            rounds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / sizes[k]);
        }
        deleted.figures.push_back(median(rounds));
    }
    std::vector<std::string> points;
    for (long long n : sizes) points.push_back(std::to_string(n));
    printRows("views over one storage, deleted (us an element)", points, {deleted}, 3);
    for (OverOneVector& v : over) releaseViews(c, v);
}

namespace {

// One point of Part 10: a host vector of n floats, a typed matrix over it
// made without a copy, and a brute-force matcher and a bag-of-words trainer
// each given a view of every one of its n rows (the matcher through an input
// proxy), so that each keeps n views of the vector. `matched` and `trained`
// count what each holds now, the rows' adds included; `next` is the row the
// next view is of.
struct KeptViews {
    long long n = 0;
    HArray floats, typed, matcher, trainer;
    mutable long long matched = 0, trained = 0, next = 0;
};

const char* const kMatcherAdd = "MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]";
const char* const kTrainerAdd = "MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]";
const char* const kRowOf = "MF/cv::Mat/row@[int]#[cv::Mat]";
const char* const kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";

// The most an object holds while a row adds to it: a tenth more than its
// point, or one more.
long long keptBound(long long n) { return n + std::max(1LL, n / 10); }

// The matcher given a view of row `i`, through a proxy; the row and the
// proxy released.
void matcherAddsRow(Caller& c, const KeptViews& v, long long i) {
    const HArray at = HArray::scalar<long long>(i);
    HArray row = c.one(kRowOf, {&v.typed, &at});
    HArray in = c.one(kMatInput, {&row});
    c.run(kMatcherAdd, {&v.matcher, &in});
    c.run("D/cv::_InputArray", {&in});
    c.run("D/cv::Mat", {&row});
    ++v.matched;
}
// The trainer given a view of row `i`; the row released.
void trainerAddsRow(Caller& c, const KeptViews& v, long long i) {
    const HArray at = HArray::scalar<long long>(i);
    HArray row = c.one(kRowOf, {&v.typed, &at});
    c.run(kTrainerAdd, {&v.trainer, &row});
    c.run("D/cv::Mat", {&row});
    ++v.trained;
}
// Each object cleared and given its n views again.
void matcherRestored(Caller& c, const KeptViews& v) {
    c.run("MF/cv::DescriptorMatcher/clear#[void]", {&v.matcher});
    v.matched = 0;
    for (long long i = 0; i < v.n; ++i) matcherAddsRow(c, v, i);
}
void trainerRestored(Caller& c, const KeptViews& v) {
    c.run("MF/cv::BOWTrainer/clear#[void]", {&v.trainer});
    v.trained = 0;
    for (long long i = 0; i < v.n; ++i) trainerAddsRow(c, v, i);
}
long long nextRow(const KeptViews& v) {
    const long long i = v.next;
    v.next = (v.next + 1) % v.n;
    return i;
}

}  // namespace

// Part 10: calls on an object that keeps 10 to 100,000 views of one host
// vector (RECORDS_BENCH_KEPT_MAX=N makes N the largest point), each use
// checking what the object kept. All points are live throughout and take
// turns round by round. A row that adds grows what it measures, so its
// object is cleared and given its n views again (untimed) once it holds a
// tenth more than its point (one more at 10): the timed adds see n to
// n + n/10 kept views. The building of each point is timed too, once, in
// microseconds a view.
void keptByObjects(Caller& c) {
    const char* const kept = std::getenv("RECORDS_BENCH_KEPT_MAX");
    const long long most = std::max(1LL, kept != nullptr ? std::atoll(kept) : 100000LL);
    std::vector<long long> sizes;
    for (long long n : {10LL, 1000LL, 10000LL, 100000LL})
        if (n < most) sizes.push_back(n);
    sizes.push_back(most);
    const std::string vecFloat = "std::__1::vector<float, std::__1::allocator<float>>";
    const HArray noCopy = HArray::scalar<long long>(0), zero = HArray::scalar<long long>(0),
                 l2 = HArray::scalar<long long>(cv::NORM_L2), noCrossCheck = HArray::scalar<long long>(0),
                 clusters = HArray::scalar<long long>(2), attempts = HArray::scalar<long long>(1),
                 centers = HArray::scalar<long long>(cv::KMEANS_PP_CENTERS),
                 countType = HArray::scalar<long long>(cv::TermCriteria::COUNT),
                 iterations = HArray::scalar<long long>(5), epsilon = HArray::scalar<double>(0);
    HArray criteria = c.one("A/cv::TermCriteria@[int],[int],[double]", {&countType, &iterations, &epsilon});
    Row builtMatcher{"the matcher's n adds of a view, with row and proxy (per view)", {}, {}};
    Row builtTrainer{"the trainer's n adds of a view, with row (per view)", {}, {}};
    const auto perView = [](Clock::time_point t0, long long n) {
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / static_cast<double>(n);
    };
    std::vector<KeptViews> over(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        KeptViews& v = over[k];
        v.n = sizes[k];
        std::vector<float> values(static_cast<std::size_t>(v.n));
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 251);
        const HArray data = HArray::numeric<float>(std::move(values), {1, static_cast<std::size_t>(v.n)});
        v.floats = c.one("V/float/createByData", {&data});
        v.typed = c.one("A/cv::Mat_<float>@[" + vecFloat + "]ConstRef,[bool]", {&v.floats, &noCopy});
        v.matcher = c.one("A/cv::BFMatcher@[int],[bool]", {&l2, &noCrossCheck});
        v.trainer = c.one("A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]",
                          {&clusters, &criteria, &attempts, &centers});
        auto t0 = Clock::now();
        for (long long i = 0; i < v.n; ++i) matcherAddsRow(c, v, i);
        builtMatcher.figures.push_back(perView(t0, v.n));
        t0 = Clock::now();
        for (long long i = 0; i < v.n; ++i) trainerAddsRow(c, v, i);
        builtTrainer.figures.push_back(perView(t0, v.n));
    }
    c.run("D/cv::TermCriteria", {&criteria});
    const auto matcherRoom = [](const KeptViews& v) { return static_cast<int>(keptBound(v.n) - v.matched); };
    const auto trainerRoom = [](const KeptViews& v) { return static_cast<int>(keptBound(v.n) - v.trained); };
    const auto restoreMatcher = [&c](const KeptViews& v) { matcherRestored(c, v); };
    const auto restoreTrainer = [&c](const KeptViews& v) { trainerRestored(c, v); };
    const std::string getTrain = "MF/cv::DescriptorMatcher/getTrainDescriptors#[" + kVecMat + "]ConstRef";
    measureBySize<KeptViews>("on an object that keeps n views (us a call)", sizes, over, {
        {"MF/cv::DescriptorMatcher/empty of the matcher",
         [&](const KeptViews& v) { c.run("MF/cv::DescriptorMatcher/empty#[bool]", {&v.matcher}); }},
        // The owned row is a clone of a row, made each call: the matcher
        // keeps a counted matrix, which needs no record of a view.
        {"its add of an owned row (a row's clone made per call)",
         [&](const KeptViews& v) {
             const HArray at = HArray::scalar<long long>(nextRow(v));
             HArray row = c.one(kRowOf, {&v.typed, &at});
             HArray owned = c.one("MF/cv::Mat/clone#[cv::Mat]", {&row});
             HArray in = c.one(kMatInput, {&owned});
             c.run(kMatcherAdd, {&v.matcher, &in});
             c.run("D/cv::_InputArray", {&in});
             c.run("D/cv::Mat", {&owned});
             c.run("D/cv::Mat", {&row});
             ++v.matched;
         },
         matcherRoom, restoreMatcher},
        {"its add of one more row view, through a proxy",
         [&](const KeptViews& v) { matcherAddsRow(c, v, nextRow(v)); }, matcherRoom, restoreMatcher},
        // The train descriptors lent and their element 0 read: a use that
        // reads what the matcher kept, through the library's checks of it,
        // where OpenCV's own work is a reference returned and one header
        // copied (a match reads every train descriptor, O(n) in OpenCV).
        {"its getTrainDescriptors, element 0 read, released",
         [&](const KeptViews& v) {
             const HArray train = c.one(getTrain, {&v.matcher});
             HArray element = c.one("V/cv::Mat/getElem", {&train, &zero});
             c.run("D/cv::Mat", {&element});
         }},
        {"MF/cv::BOWTrainer/add of one more row view to the trainer",
         [&](const KeptViews& v) { trainerAddsRow(c, v, nextRow(v)); }, trainerRoom, restoreTrainer},
        {"MF/cv::BOWTrainer/descriptorsCount of the trainer",
         [&](const KeptViews& v) { c.run("MF/cv::BOWTrainer/descriptorsCount#[int]", {&v.trainer}); }},
        {"for comparison: a row and a proxy over it made, released",
         [&](const KeptViews& v) {
             const HArray at = HArray::scalar<long long>(nextRow(v));
             HArray row = c.one(kRowOf, {&v.typed, &at});
             HArray in = c.one(kMatInput, {&row});
             c.run("D/cv::_InputArray", {&in});
             c.run("D/cv::Mat", {&row});
         }},
    });
    std::vector<std::string> points;
    for (long long n : sizes) points.push_back(std::to_string(n));
    printRows("building an object that keeps n views (us a view)", points, {builtMatcher, builtTrainer});
    for (KeptViews& v : over) {
        c.run("D/cv::BFMatcher", {&v.matcher});
        c.run("D/cv::BOWKMeansTrainer", {&v.trainer});
        c.run("D/cv::Mat_<float>", {&v.typed});
        c.run("V/float/delete", {&v.floats});
    }
}

}  // namespace recordsbench
