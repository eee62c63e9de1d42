// Parts 1 to 4 of the records bench (records_bench.cpp): calls beside what
// the host holds (live objects, arrays whose element the host holds a
// handle of, sparse matrices, background subtractors), the guards of one
// node of a large sparse matrix, an append that moves an array of element
// handles, and a DIS calc beside live DIS objects.
#include <chrono>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video.hpp>

#include "recordsbench.hpp"

namespace recordsbench {
namespace {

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

const char* const kMerge = "F/cv::merge@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]";

}  // namespace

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

}  // namespace recordsbench
