// Calls whose cost must not grow with what the host holds, nor, for the
// guards of one node or link of a sparse matrix, with the matrix.
//
// Part 1: each call timed beside 0, 1,000, 10,000 and 100,000 live objects
// (default KeyPoints), a tenth as many host-side arrays of one matrix each,
// whose element the host holds a handle of, and a hundredth as many sparse
// matrices, whose header the host holds a handle of, and background
// subtractors, whose object it holds a handle of.
// Part 2: removeNode of a chain's head and an iterator's node() on matrices
// of 1,000, 10,000 and 100,000 nonzeros.
// Part 3: an append that moves a host-side array of 1,000 to 100,000
// KeyPoints whose every element the host holds a handle of, in microseconds
// an element handle dropped.
// Part 4: a DIS calc on small images beside 0, 1,000 and 10,000 live DIS
// objects.
// Part 5: calls through proxies over a host-side vector of 1, 1,000, 10,000
// and 100,000 empty matrices that touch one element or none.
// Part 6: a call through an output proxy that writes every element of a
// vector of 1,000 and 100,000 matrices, in microseconds an element written.
// Part 7: calls that make or use a referrer (a proxy over a host-side
// vector or a borrowed matrix, a typed matrix over a vector, an iterator, a
// copied size record), in microseconds a call: figures to hold against an
// earlier build's, run in the same process.
// Part 8: a header given the view of a point that only a typed matrix over
// it keeps alive, and a use of that header, beside 1 to 10,000 headers
// viewing the same point; a call through a proxy over those headers.
// Part 9: 10 to 100,000 headers over one host vector, each use after a
// change the records follow (another viewed vector grown and shrunk, one
// element's view moved and back, an element set), and the delete of a
// second array of as many views, per element.
// Part 10: calls on a brute-force matcher and a bag-of-words trainer that
// keep 10 to 100,000 views of one host vector (rows of a typed matrix over
// it), each use checking what the object kept: uses, adds of one more view
// or of an owned row, and the building of each point, per view.
//
// Each figure is the median of nine rounds, in microseconds a call (the
// test host's own cost included); "growth" is the largest figure of a row
// over its figure at the smallest point, and the target is 1.5 at most.
//
//   build/bin/records_bench build/lib/libquilix_opencv.so [OTHER.so ...]
//
// With several libraries (a build before and after a change), each in turn;
// the library that runs second in a process runs on a heap the first has
// used, so a comparison runs each order, or each library in a process of its
// own. RECORDS_BENCH_PARTS=17 runs Parts 1 and 7 alone (the digits of the
// parts to run, "a" for Part 10: RECORDS_BENCH_PARTS=a runs Part 10 alone),
// RECORDS_BENCH_REFERRER_RUNS=N runs Part 7 N times, for the median of its
// tables, and RECORDS_BENCH_KEPT_MAX=N makes N the largest point of Part 10
// (100,000 by default), whose building is slow where an add's cost grows
// with what the object kept.
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video.hpp>

#include "calls.hpp"

namespace {

using bench::Caller;
using testhost::HArray;

constexpr int kRounds = 9;

using Clock = std::chrono::steady_clock;

// Calls in a round of `f`: about 10 ms of calls (one at least), as a first
// call takes.
int callsPerRound(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    const double first = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return static_cast<int>(std::clamp(10000.0 / std::max(first, 0.01), 1.0, 4000.0));
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Row {
    std::string what;
    std::function<void()> call;
    std::vector<double> figures;
    // One untimed call before each round, so that a round of a few slow calls
    // does not pay for the long vector the other rows' rounds pushed out of
    // the caches.
    bool warmed = false;
    // Where set, the calls the row may make before its object must be put
    // back (`restore`, untimed), for calls that grow what they measure.
    std::function<int()> room{};
    std::function<void()> restore{};
};

// Puts the row's object back where it has no room for another call.
void makeRoom(const Row& r) {
    if (r.room && r.room() <= 0) r.restore();
}

// One round of `n` calls of the row, in microseconds a call: timed in runs
// that fit the row's room, its object put back between them.
double round(const Row& r, int n) {
    double us = 0;
    for (int done = 0; done < n;) {
        int run = n - done;
        if (r.room) {
            makeRoom(r);
            run = std::clamp(r.room(), 1, run);
        }
        const auto t0 = Clock::now();
        for (int i = 0; i < run; ++i) r.call();
        us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        done += run;
    }
    return us / n;
}

// Each figure with `decimals` digits after the point; a growth over 1.5 is
// marked where the rows have that target.
void printRows(const char* title, const std::vector<std::string>& points, const std::vector<Row>& rows,
               int decimals = 1, bool growthTarget = true) {
    const bool growth = points.size() > 1;  // a single point has none
    std::printf("\n%-62s", title);
    for (const std::string& p : points) std::printf(" %9s", p.c_str());
    std::printf(growth ? " %7s\n" : "\n", "growth");
    for (const Row& r : rows) {
        std::printf("%-62s", r.what.c_str());
        for (double f : r.figures) std::printf(" %9.*f", decimals, f);
        const double top = *std::max_element(r.figures.begin(), r.figures.end());
        if (growth)
            std::printf(" %6.2fx%s", top / r.figures.front(), growthTarget && top > 1.5 * r.figures.front() ? "  MISSED" : "");
        std::printf("\n");
    }
}

// Each row's figure at this point: the median of its rounds, the rows taking
// turns round by round so that each sees the machine as the others do, after
// a round of each that warms the caches.
void measure(std::vector<Row>& rows) {
    std::vector<int> calls;
    for (Row& r : rows) {
        makeRoom(r);
        if (r.warmed) r.call();
        makeRoom(r);
        calls.push_back(callsPerRound(r.call));
    }
    std::vector<std::vector<double>> rounds(rows.size());
    for (int k = 0; k <= kRounds; ++k)
        for (std::size_t i = 0; i < rows.size(); ++i) {
            makeRoom(rows[i]);
            if (rows[i].warmed) rows[i].call();
            const double t = round(rows[i], calls[i]);
            if (k > 0) rounds[i].push_back(t);
        }
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].figures.push_back(median(rounds[i]));
}

const char* const kMakeSubtractor = "F/cv::createBackgroundSubtractorMOG2@[int],[double],[bool]#[cv::Ptr<cv::BackgroundSubtractorMOG2>]";
const char* const kSubtractorObject =
    "MF/static/BasePtr<cv::BackgroundSubtractorMOG2>/getBasePtr@[cv::Ptr<cv::BackgroundSubtractorMOG2>]#[cv::BackgroundSubtractorMOG2]Ptr";

// The objects a host holds besides those a row uses. The host keeps only
// their handles' and containers' fields, not the host arrays themselves (made
// again for the releases at the end): the stand-in host's own registry of
// live arrays would otherwise grow with them and slow every host operation
// of every call, which says nothing of the library's records.
class Population {
public:
    explicit Population(Caller& c) : c_(c) {}
    Population(const Population&) = delete;
    Population& operator=(const Population&) = delete;
    ~Population() {
        release("D/cv::KeyPoint", keyPoints_);
        release("V/cv::Mat/delete", arrays_);
        release("D/cv::SparseMat", sparse_);
        release("D/cv::Ptr<cv::BackgroundSubtractorMOG2>", subtractors_);
    }

    // Grows to `objects` KeyPoints, a tenth as many arrays of one matrix
    // with a handle of each one's element, and a hundredth as many sparse
    // matrices with a handle of each one's header and background subtractors
    // with a handle of each one's object.
    void growTo(std::size_t objects, const HArray& dense) {
        const HArray one = HArray::numeric<long long>({1}, {1, 1}), zero = HArray::scalar<long long>(0);
        while (keyPoints_.size() < objects) keyPoints_.push_back(testhost::readHandle(c_.one("A/cv::KeyPoint", {})));
        while (arrays_.size() < objects / 10) {
            const HArray a = c_.one("V/cv::Mat/createBySize", {&one});
            (void)c_.one("V/cv::Mat/getElem", {&a, &zero});
            arrays_.push_back(testhost::readContainer(a));
        }
        while (sparse_.size() < objects / 100) {
            const HArray m = c_.one("A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
            (void)c_.one("DM/?get/cv::SparseMat/hdr", {&m});
            sparse_.push_back(testhost::readHandle(m));
            const HArray p = c_.one(kMakeSubtractor, {});
            (void)c_.one(kSubtractorObject, {&p});
            subtractors_.push_back(testhost::readHandle(p));
        }
    }

private:
    // Releases what `fields` name, each through a host array made again.
    template <typename Fields>
    void release(const char* key, const std::vector<Fields>& fields) {
        for (const Fields& f : fields) {
            HArray h;
            if constexpr (std::is_same_v<Fields, testhost::HandleFields>)
                h = testhost::makeHandle(f);
            else
                h = testhost::makeContainer(f);
            c_.run(key, {&h});
        }
    }

    Caller& c_;
    std::vector<testhost::HandleFields> keyPoints_, sparse_, subtractors_;
    std::vector<testhost::ContainerFields> arrays_;
};

const std::string kVecMat = "std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>";
const char* const kMerge = "F/cv::merge@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";

// A matrix of rows x cols of `type`, every element 1.
HArray matrixOf(Caller& c, int rows, int cols, int type) {
    const HArray r = HArray::scalar<long long>(rows), k = HArray::scalar<long long>(cols),
                 t = HArray::scalar<long long>(type), v = HArray::scalar<double>(1);
    HArray s = c.one("A/cv::Scalar_<double>@[double]", {&v});
    HArray m = c.one("A/cv::Mat@[int],[int],[int],[cv::Scalar_<double>]ConstRef", {&r, &k, &t, &s});
    c.run("D/cv::Scalar_<double>", {&s});
    return m;
}

HArray denseMatrix(Caller& c, int rows, int cols) { return matrixOf(c, rows, cols, CV_32F); }

template <typename T>
T* objectOf(const HArray& handle) {
    return reinterpret_cast<T*>(testhost::readHandle(handle).address);
}

void besideObjects(Caller& c) {
    const std::vector<std::size_t> levels = {0, 1000, 10000, 100000};
    HArray dense = denseMatrix(c, 3, 4);
    HArray sparse = c.one("A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
    const std::size_t nodeSize = objectOf<cv::SparseMat>(sparse)->hdr->nodeSize;
    const HArray nidx = HArray::scalar<long long>(static_cast<long long>(nodeSize));
    HArray node = c.one("MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr", {&sparse, &nidx});
    const HArray next = HArray::scalar<long long>(static_cast<long long>(objectOf<cv::SparseMat::Node>(node)->next));
    HArray hdr = c.one("DM/?get/cv::SparseMat/hdr", {&sparse});
    HArray table = c.one("DM/?get/cv::SparseMat::Hdr/hashtab", {&hdr});
    const HArray zero = HArray::scalar<long long>(0), count = HArray::scalar<long long>(1),
                 length = HArray::scalar<long long>(1000);
    HArray source = denseMatrix(c, 3, 4), target = c.one("A/cv::Mat", {});
    HArray out = c.one("A/cv::_OutputArray@[cv::Mat]Ref", {&target});
    HArray keyPoint = c.one("A/cv::KeyPoint", {});
    const HArray intData = HArray::numeric<int>({1, 2, 3}, {1, 3});
    HArray ints = c.one("V/int/createByData", {&intData});
    const HArray oneSize = HArray::numeric<long long>({1}, {1, 1});
    HArray mats = c.one("V/cv::Mat/createBySize", {&oneSize});
    // A host-side array of one matrix that a split through an output proxy
    // grew to three planes, and a handle of its first plane.
    HArray grown = c.one("V/cv::Mat/createBySize", {&oneSize});
    HArray grownOut = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&grown});
    HArray colour = matrixOf(c, 3, 4, CV_8UC3), colourIn = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&colour});
    c.run("F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&colourIn, &grownOut});
    HArray plane = c.one("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&grownOut, &zero});
    const HArray three = HArray::scalar<long long>(3), four = HArray::scalar<long long>(4);

    std::vector<Row> rows = {
        {"DM/?get/cv::SparseMat::Node/hashval of a node in a pool", [&] { c.run("DM/?get/cv::SparseMat::Node/hashval", {&node}); }, {}},
        {"DM/?set/cv::SparseMat::Node/next", [&] { c.run("DM/?set/cv::SparseMat::Node/next", {&node, &next}); }, {}},
        {"V/unsigned long/getElem of a lent hash table", [&] { c.run("V/unsigned long/getElem", {&table, &zero}); }, {}},
        {"F/cv::merge@[cv::Mat]ConstPtr,... of one matrix", [&] { c.run(kMerge, {&source, &count, &out}); }, {}},
        {"a sparse matrix made, its hash table lent, the matrix released",
         [&] {
             HArray s = c.one("A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
             HArray h = c.one("DM/?get/cv::SparseMat/hdr", {&s});
             HArray t = c.one("DM/?get/cv::SparseMat::Hdr/hashtab", {&h});
             c.run("V/unsigned long/getElem", {&t, &zero});
             c.run("D/cv::SparseMat", {&s});
         }, {}},
        {"F/cv::merge of a run of 3 from an array a proxy grew",
         [&] { c.run(kMerge, {&plane, &three, &out}); }, {}},
        {"F/cv::merge of a run one past that array, refused",
         [&] { c.refused(kMerge, {&plane, &four, &out}); }, {}},
        {"V/cv::Mat/setElem of a matrix into a host-side array", [&] { c.run("V/cv::Mat/setElem", {&mats, &zero, &source}); }, {}},
        {"V/cv::Mat/append, then V/cv::Mat/removeLast",
         [&] {
             c.run("V/cv::Mat/append", {&mats});
             HArray last = c.one("V/cv::Mat/removeLast", {&mats});
             c.run("D/cv::Mat", {&last});
         }, {}},
        {"a background subtractor made, its object reached, released",
         [&] {
             HArray p = c.one(kMakeSubtractor, {});
             (void)c.one(kSubtractorObject, {&p});
             c.run("D/cv::Ptr<cv::BackgroundSubtractorMOG2>", {&p});
         }, {}},
        {"for comparison: F/cv::getOptimalDFTSize, which reads no record",
         [&] { c.run("F/cv::getOptimalDFTSize@[int]#[int]", {&length}); }, {}},
        {"for comparison: DM/?get/cv::KeyPoint/size", [&] { c.run("DM/?get/cv::KeyPoint/size", {&keyPoint}); }, {}},
        {"for comparison: A/cv::Mat, then D/cv::Mat",
         [&] {
             HArray m = c.one("A/cv::Mat", {});
             c.run("D/cv::Mat", {&m});
         }, {}},
        {"for comparison: V/int/getElem", [&] { c.run("V/int/getElem", {&ints, &zero}); }, {}},
        {"for comparison: an input proxy made and released",
         [&] {
             HArray p = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&source});
             c.run("D/cv::_InputArray", {&p});
         }, {}},
    };
    // Every point runs on a heap that has held the largest population: the
    // allocations of a fresh heap are faster than any a working host sees,
    // which would make the smallest point a machine of its own.
    {
        Population aged(c);
        aged.growTo(levels.back(), dense);
    }
    {
        Population population(c);
        for (std::size_t level : levels) {
            population.growTo(level, dense);
            measure(rows);
        }
    }
    std::vector<std::string> points;
    for (std::size_t level : levels) points.push_back(std::to_string(level));
    printRows("beside live objects (us a call)", points, rows);

    c.run("V/cv::Mat/delete", {&mats});
    c.run("V/int/delete", {&ints});
    for (HArray* h : {&out, &grownOut}) c.run("D/cv::_OutputArray", {h});
    c.run("D/cv::_InputArray", {&colourIn});
    c.run("V/cv::Mat/delete", {&grown});
    for (HArray* h : {&source, &target, &dense, &colour}) c.run("D/cv::Mat", {h});
    c.run("D/cv::KeyPoint", {&keyPoint});
    c.run("D/cv::SparseMat", {&sparse});
}

// removeNode of the heads of chains, each given its own bucket and node
// (the heads are read from OpenCV's matrix in this process), and the
// matrix restored after each round.
void onLargeMatrices(Caller& c) {
    const std::vector<int> nonzeros = {1000, 10000, 100000};
    Row remove{"MF/cv::SparseMat/removeNode of a chain's head", {}, {}};
    Row node{"MF/cv::SparseMatIterator/node", {}, {}};
    for (int nz : nonzeros) {
        HArray dense = denseMatrix(c, nz / 100, 100);
        HArray sparse = c.one("A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
        cv::SparseMat& m = *objectOf<cv::SparseMat>(sparse);
        // The heads of nonempty chains, as (hidx, nidx) inputs.
        std::vector<std::pair<HArray, HArray>> heads;
        std::vector<std::vector<int>> removed;
        for (std::size_t b = 0; b < m.hdr->hashtab.size() && heads.size() < 256; ++b)
            if (m.hdr->hashtab[b] != 0)
                heads.emplace_back(HArray::scalar<long long>(static_cast<long long>(b)),
                                   HArray::scalar<long long>(static_cast<long long>(m.hdr->hashtab[b])));
        const HArray none = HArray::scalar<long long>(0);
        std::size_t at = 0;
        std::vector<Row> one = {{remove.what, [&] {
            if (at == heads.size()) {  // put the removed elements back: the heads are the heads again
                for (auto it = removed.rbegin(); it != removed.rend(); ++it) m.ref<float>(it->data()) = 1;
                removed.clear();
                at = 0;
            }
            const cv::SparseMat::Node* n = m.node(static_cast<std::size_t>(heads[at].second.scalarValue<long long>()));
            removed.emplace_back(n->idx, n->idx + m.dims());
            c.run("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]",
                  {&sparse, &heads[at].first, &heads[at].second, &none});
            ++at;
        }, {}}};
        measure(one);
        remove.figures.push_back(one[0].figures[0]);
        for (auto it = removed.rbegin(); it != removed.rend(); ++it) m.ref<float>(it->data()) = 1;
        HArray it = c.one("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&sparse});
        one = {{node.what, [&] { c.run("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&it}); }, {}}};
        measure(one);
        node.figures.push_back(one[0].figures[0]);
        c.run("D/cv::SparseMatIterator", {&it});
        c.run("D/cv::SparseMat", {&sparse});
        c.run("D/cv::Mat", {&dense});
    }
    std::vector<std::string> points;
    for (int nz : nonzeros) points.push_back(std::to_string(nz));
    printRows("on a matrix of nonzeros (us a call)", points, {remove, node});
}

// Appends that move an array of n KeyPoints, each element's handle held: the
// records of the n elements go, each found by the storage it lay in.
void movedArrays(Caller& c) {
    const std::vector<long long> sizes = {1000, 10000, 100000};
    Row moved{"V/cv::KeyPoint/append that moves the array (per element)", {}, {}};
    // The sizes take turns round by round, as the rows of the other parts do.
    std::vector<std::vector<double>> rounds(sizes.size());
    for (int r = 0; r < kRounds; ++r)
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            const long long n = sizes[k];
            const HArray size = HArray::numeric<long long>({n}, {1, 1});
            HArray array = c.one("V/cv::KeyPoint/createBySize", {&size});
            for (long long i = 0; i < n; ++i) {
                const HArray at = HArray::scalar<long long>(i);
                (void)c.one("V/cv::KeyPoint/getElem", {&array, &at});
            }
            const auto t0 = Clock::now();
            c.run("V/cv::KeyPoint/append", {&array});
            rounds[k].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / static_cast<double>(n));
            c.run("V/cv::KeyPoint/delete", {&array});
        }
    for (const std::vector<double>& r : rounds) moved.figures.push_back(median(r));
    std::vector<std::string> points;
    for (long long n : sizes) points.push_back(std::to_string(n));
    printRows("on an array of element handles (us an element)", points, {moved});
}

// A DIS calc on 16 x 16 images beside 0, 1,000 and 10,000 live DIS objects
// that each made one calc (each holds about 70 KB).
void besideDisObjects(Caller& c) {
    const char* const create = "MF/static/cv::DISOpticalFlow/create@[int]#[cv::Ptr<cv::DISOpticalFlow>]";
    const char* const base =
        "MF/static/BasePtr<cv::DISOpticalFlow>/getBasePtr@[cv::Ptr<cv::DISOpticalFlow>]#[cv::DISOpticalFlow]Ptr";
    const char* const calc =
        "MF/cv::DenseOpticalFlow/calc@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef#[void]";
    const std::vector<std::size_t> levels = {0, 1000, 10000};
    HArray first = matrixOf(c, 16, 16, CV_8UC1), second = matrixOf(c, 16, 16, CV_8UC1), flow = c.one("A/cv::Mat", {});
    cv::Mat& a = *objectOf<cv::Mat>(first);
    cv::Mat& b = *objectOf<cv::Mat>(second);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            a.at<uchar>(y, x) = static_cast<uchar>((x * 37 + y * 11) % 251);
            b.at<uchar>(y, x) = static_cast<uchar>(((x + 1) * 37 + y * 11) % 251);
        }
    HArray in0 = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&first}), in1 = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&second});
    HArray io = c.one("A/cv::_InputOutputArray@[cv::Mat]Ref", {&flow});
    const HArray preset = HArray::scalar<long long>(cv::DISOpticalFlow::PRESET_ULTRAFAST);
    // A DIS object made, reached, and its one calc made.
    auto make = [&](std::vector<testhost::HandleFields>& into) {
        HArray p = c.one(create, {&preset});
        HArray dis = c.one(base, {&p});
        c.run(calc, {&dis, &in0, &in1, &io});
        into.push_back(testhost::readHandle(p));
        return dis;
    };
    std::vector<testhost::HandleFields> own, others;
    HArray dis = make(own);
    std::vector<Row> rows = {{"MF/cv::DenseOpticalFlow/calc of a DIS object, 16 x 16 images",
                              [&] { c.run(calc, {&dis, &in0, &in1, &io}); }, {}}};
    for (std::size_t level : levels) {
        while (others.size() < level) (void)make(others);
        measure(rows);
    }
    std::vector<std::string> points;
    for (std::size_t level : levels) points.push_back(std::to_string(level));
    printRows("beside live DIS objects (us a call)", points, rows);
    for (const std::vector<testhost::HandleFields>* all : {&own, &others})
        for (const testhost::HandleFields& f : *all) {
            const HArray h = testhost::makeHandle(f);
            c.run("D/cv::Ptr<cv::DISOpticalFlow>", {&h});
        }
    c.run("D/cv::_InputOutputArray", {&io});
    for (HArray* h : {&in0, &in1}) c.run("D/cv::_InputArray", {h});
    for (HArray* h : {&first, &second, &flow}) c.run("D/cv::Mat", {h});
}

// Calls over a target of each size, one row a call: the rows of all sizes
// measured together, taking turns round by round, and printed under `title`
// with a figure a size.
template <typename Target>
struct SizedCall {
    const char* what;
    std::function<void(const Target&)> call;
    // Where the call grows its target: the calls it may make before the
    // target is put back, and how it is put back (see Row).
    std::function<int(const Target&)> room{};
    std::function<void(const Target&)> restore{};
};
template <typename Target>
void measureBySize(const char* title, const std::vector<long long>& sizes, const std::vector<Target>& over,
                   const std::vector<SizedCall<Target>>& calls) {
    std::vector<Row> timed;
    for (const Target& v : over)
        for (const SizedCall<Target>& k : calls) {
            timed.push_back({k.what, [&k, &v] { k.call(v); }, {}, true});
            if (k.room) {
                timed.back().room = [&k, &v] { return k.room(v); };
                timed.back().restore = [&k, &v] { k.restore(v); };
            }
        }
    measure(timed);
    std::vector<Row> rows;
    for (std::size_t j = 0; j < calls.size(); ++j) {
        rows.push_back({calls[j].what, {}, {}});
        for (std::size_t k = 0; k < sizes.size(); ++k) rows.back().figures.push_back(timed[k * calls.size() + j].figures[0]);
    }
    std::vector<std::string> points;
    for (long long n : sizes) points.push_back(std::to_string(n));
    printRows(title, points, rows);
}

// The proxies over one host-side vector of empty matrices.
struct OverVector {
    HArray mats, out, io, in;
};

// Calls through proxies over host-side vectors of 1 to 100,000 empty
// matrices, none of which touches more than one element: an output proxy's
// fixedSize and needed, its getMatRef of element 0 (the handle released), an
// input-output proxy's fixedType and an input proxy's kind. Every vector is
// live throughout, and the rows of all sizes take turns round by round.
void overVectors(Caller& c) {
    const std::vector<long long> sizes = {1, 1000, 10000, 100000};
    const HArray zero = HArray::scalar<long long>(0);
    std::vector<OverVector> over(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const HArray size = HArray::numeric<long long>({sizes[k]}, {1, 1});
        OverVector& v = over[k];
        v.mats = c.one("V/cv::Mat/createBySize", {&size});
        v.out = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&v.mats});
        v.io = c.one("A/cv::_InputOutputArray@[" + kVecMat + "]Ref", {&v.mats});
        v.in = c.one("A/cv::_InputArray@[" + kVecMat + "]ConstRef", {&v.mats});
    }
    measureBySize<OverVector>("over a host-side vector of empty matrices (us a call)", sizes, over, {
        {"MF/cv::_OutputArray/fixedSize", [&](const OverVector& v) { c.run("MF/cv::_OutputArray/fixedSize#[bool]", {&v.out}); }},
        {"MF/cv::_OutputArray/needed", [&](const OverVector& v) { c.run("MF/cv::_OutputArray/needed#[bool]", {&v.out}); }},
        {"MF/cv::_OutputArray/getMatRef of element 0, released",
         [&](const OverVector& v) {
             HArray m = c.one("MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref", {&v.out, &zero});
             c.run("D/cv::Mat", {&m});
         }},
        {"MF/cv::_OutputArray/fixedType of an input-output proxy",
         [&](const OverVector& v) { c.run("MF/cv::_OutputArray/fixedType#[bool]", {&v.io}); }},
        {"for comparison: MF/cv::_InputArray/kind of an input proxy",
         [&](const OverVector& v) { c.run("MF/cv::_InputArray/kind#[cv::_InputArray::KindFlag]", {&v.in}); }},
    });
    for (OverVector& v : over) {
        c.run("D/cv::_OutputArray", {&v.out});
        c.run("D/cv::_InputOutputArray", {&v.io});
        c.run("D/cv::_InputArray", {&v.in});
        c.run("V/cv::Mat/delete", {&v.mats});
    }
}

// MF/cv::_OutputArray/assign of a host-side vector of n 1 x 1 matrices
// through an output proxy over another vector of n matrices: OpenCV copies
// each element into the target's own (copyTo), so the call writes every
// element of the vector, as a split into it does. A split cannot fill these
// vectors: it writes as many elements as its input has channels, and a
// matrix has CV_CN_MAX (512) at most. The first call gives each target
// element its storage, the others copy into it. Both sizes are live
// throughout and take turns round by round. The row's target is an earlier
// build's figure an element, not its growth.
void writtenVectors(Caller& c) {
    const std::string assign = "MF/cv::_OutputArray/assign@[" + kVecMat + "]ConstRef#[void]";
    const std::vector<long long> sizes = {1000, 100000};
    HArray one = matrixOf(c, 1, 1, CV_8UC1);
    std::vector<HArray> sources, targets, outs;
    std::vector<Row> timed;
    for (long long n : sizes) {
        const HArray size = HArray::numeric<long long>({n}, {1, 1});
        sources.push_back(c.one("V/cv::Mat/createBySize", {&size}));
        for (long long i = 0; i < n; ++i) {
            const HArray at = HArray::scalar<long long>(i);
            c.run("V/cv::Mat/setElem", {&sources.back(), &at, &one});
        }
        targets.push_back(c.one("V/cv::Mat/createBySize", {&size}));
        outs.push_back(c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&targets.back()}));
    }
    for (std::size_t k = 0; k < sizes.size(); ++k)
        timed.push_back({"", [&c, &outs, &sources, &assign, k] { c.run(assign, {&outs[k], &sources[k]}); }, {}, true});
    measure(timed);
    // Every element of each target holds the source's matrix.
    Row written{"MF/cv::_OutputArray/assign of n 1 x 1 matrices (per element)", {}, {}};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const auto& t = *reinterpret_cast<const std::vector<cv::Mat>*>(testhost::readContainer(targets[k]).address);
        for (const cv::Mat& m : t)
            if (m.rows != 1 || m.cols != 1 || m.at<uchar>(0, 0) != 1)
                throw std::runtime_error("the assign left an element of the vector unwritten");
        written.figures.push_back(timed[k].figures[0] / static_cast<double>(sizes[k]));
    }
    std::vector<std::string> points;
    for (long long n : sizes) points.push_back(std::to_string(n));
    printRows("written through an output proxy (us an element)", points, {written}, 3, false);
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        c.run("D/cv::_OutputArray", {&outs[k]});
        c.run("V/cv::Mat/delete", {&targets[k]});
        c.run("V/cv::Mat/delete", {&sources[k]});
    }
    c.run("D/cv::Mat", {&one});
}


// For each size, a point whose only keeper is a typed matrix over it (the
// point's own handle released), `n` elements of a host-side array given the
// typed matrix (each a header over the point's bytes), an output proxy over
// that array, and an array of one matrix to give it once more. The rows set
// that one element (its view is resolved to the point the typed matrix
// keeps) and read it back (the view checked), beside the n other headers
// over the point, and ask the proxy over the n headers a question that reads
// none of them; all sizes are live throughout and take turns round by round.
void besideViews(Caller& c) {
    const std::vector<long long> sizes = {1, 1000, 10000};
    const HArray zero = HArray::scalar<long long>(0), noCopy = HArray::scalar<long long>(0),
                 one = HArray::numeric<long long>({1}, {1, 1}), x = HArray::scalar<double>(1), y = HArray::scalar<double>(2);
    struct OverPoint {
        HArray typed, many, single, out;
    };
    std::vector<OverPoint> over(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        OverPoint& v = over[k];
        HArray point = c.one("A/cv::Point_<float>@[float],[float]", {&x, &y});
        v.typed = c.one("A/cv::Mat_<float>@[cv::Point_<float>]ConstRef,[bool]", {&point, &noCopy});
        c.run("D/cv::Point_<float>", {&point});
        const HArray size = HArray::numeric<long long>({sizes[k]}, {1, 1});
        v.many = c.one("V/cv::Mat/createBySize", {&size});
        for (long long i = 0; i < sizes[k]; ++i) {
            const HArray at = HArray::scalar<long long>(i);
            c.run("V/cv::Mat/setElem", {&v.many, &at, &v.typed});
        }
        v.single = c.one("V/cv::Mat/createBySize", {&one});
        v.out = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&v.many});
    }
    measureBySize<OverPoint>("beside headers viewing one kept point (us a call)", sizes, over, {
        {"V/cv::Mat/setElem of the typed matrix",
         [&](const OverPoint& v) { c.run("V/cv::Mat/setElem", {&v.single, &zero, &v.typed}); }},
        {"V/cv::Mat/getElem of that element, released",
         [&](const OverPoint& v) {
             HArray m = c.one("V/cv::Mat/getElem", {&v.single, &zero});
             c.run("D/cv::Mat", {&m});
         }},
        {"MF/cv::_OutputArray/fixedSize of a proxy over the n headers",
         [&](const OverPoint& v) { c.run("MF/cv::_OutputArray/fixedSize#[bool]", {&v.out}); }},
    });
    for (OverPoint& v : over) {
        c.run("D/cv::_OutputArray", {&v.out});
        c.run("V/cv::Mat/delete", {&v.single});
        c.run("V/cv::Mat/delete", {&v.many});
        c.run("D/cv::Mat_<float>", {&v.typed});
    }
}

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
}  // namespace

// Calls that make or use a referrer, each over a target that lives.
void referrerCalls(Caller& c) {
    const std::string vecDouble = "std::__1::vector<double, std::__1::allocator<double>>";
    const HArray zero = HArray::scalar<long long>(0), noCopy = HArray::scalar<long long>(0),
                 three = HArray::numeric<long long>({3}, {1, 1});
    HArray mats = c.one("V/cv::Mat/createBySize", {&three});
    HArray out = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&mats});
    HArray element = c.one("V/cv::Mat/getElem", {&mats, &zero});
    const HArray data = HArray::numeric<double>({1, 2, 3, 4}, {1, 4});
    HArray doubles = c.one("V/double/createByData", {&data});
    HArray typed = c.one("A/cv::Mat_<double>@[" + vecDouble + "]ConstRef,[bool]", {&doubles, &noCopy});
    HArray dense = denseMatrix(c, 3, 4);
    HArray sparse = c.one("A/cv::SparseMat@[cv::Mat]ConstRef", {&dense});
    HArray iterator = c.one("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&sparse});
    HArray size = c.one("DM/?get/cv::Mat/size", {&dense});
    HArray sizeCopy = c.one("A/cv::MatSize@[cv::MatSize]ConstRef", {&size});
    const char* const sum = "F/cv::sum@[cv::_InputArray]ConstRef#[cv::Scalar_<double>]";
    std::vector<Row> rows = {
        {"an output proxy over a host-side vector made, released",
         [&] {
             HArray p = c.one("A/cv::_OutputArray@[" + kVecMat + "]Ref", {&mats});
             c.run("D/cv::_OutputArray", {&p});
         }, {}},
        {"MF/cv::_OutputArray/fixedSize of that proxy", [&] { c.run("MF/cv::_OutputArray/fixedSize#[bool]", {&out}); }, {}},
        {"an input proxy over its element made, F/cv::sum, released",
         [&] {
             HArray p = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&element});
             c.run(sum, {&p});
             c.run("D/cv::_InputArray", {&p});
         }, {}},
        {"A/cv::Mat_<double> over a vector without copying, released",
         [&] {
             HArray m = c.one("A/cv::Mat_<double>@[" + vecDouble + "]ConstRef,[bool]", {&doubles, &noCopy});
             c.run("D/cv::Mat_<double>", {&m});
         }, {}},
        {"an input proxy over the typed matrix made, F/cv::sum, released",
         [&] {
             HArray p = c.one("A/cv::_InputArray@[cv::Mat]ConstRef", {&typed});
             c.run(sum, {&p});
             c.run("D/cv::_InputArray", {&p});
         }, {}},
        {"MF/cv::SparseMat/begin, released",
         [&] {
             HArray it = c.one("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&sparse});
             c.run("D/cv::SparseMatIterator", {&it});
         }, {}},
        {"MF/cv::SparseMatIterator/node", [&] { c.run("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&iterator}); }, {}},
        {"A/cv::MatConstIterator over a matrix, released",
         [&] {
             HArray it = c.one("A/cv::MatConstIterator@[cv::Mat]ConstPtr", {&dense});
             c.run("D/cv::MatConstIterator", {&it});
         }, {}},
        {"A/cv::MatSize copy of a matrix's size, released",
         [&] {
             HArray s = c.one("A/cv::MatSize@[cv::MatSize]ConstRef", {&size});
             c.run("D/cv::MatSize", {&s});
         }, {}},
        {"MF/cv::MatSize/dims of that copy", [&] { c.run("MF/cv::MatSize/dims#[int]", {&sizeCopy}); }, {}},
    };
    measure(rows);
    printRows("making or using a referrer (us a call)", {"call"}, rows, 1, false);
    c.run("D/cv::MatSize", {&sizeCopy});
    c.run("D/cv::SparseMatIterator", {&iterator});
    c.run("D/cv::SparseMat", {&sparse});
    c.run("D/cv::Mat", {&dense});
    c.run("D/cv::Mat_<double>", {&typed});
    c.run("V/double/delete", {&doubles});
    c.run("D/cv::_OutputArray", {&out});
    c.run("V/cv::Mat/delete", {&mats});
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: records_bench LIBRARY [LIBRARY...]\n");
        return 2;
    }
    cv::setNumThreads(1);
    const char* only = std::getenv("RECORDS_BENCH_PARTS");
    const std::string parts = only != nullptr ? only : "123456789a";
    const char* runs = std::getenv("RECORDS_BENCH_REFERRER_RUNS");
    const int referrerRuns = runs != nullptr ? std::max(1, std::atoi(runs)) : 1;
    for (int i = 1; i < argc; ++i) {
        std::printf("%slibrary %d: %s\n", i > 1 ? "\n" : "", i, argv[i]);
        testhost::Library lib(argv[i]);
        Caller c(lib);
        const auto part = [&](char p) { return parts.find(p) != std::string::npos; };
        if (part('1')) besideObjects(c);
        if (part('2')) onLargeMatrices(c);
        if (part('3')) movedArrays(c);
        if (part('4')) besideDisObjects(c);
        if (part('5')) overVectors(c);
        if (part('6')) writtenVectors(c);
        if (part('7'))
            for (int r = 0; r < referrerRuns; ++r) referrerCalls(c);
        if (part('8')) besideViews(c);
        if (part('9')) overOneStorage(c);
        if (part('a')) keptByObjects(c);
    }
    return 0;
}
