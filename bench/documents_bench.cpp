// What reading a document through the keys costs against OpenCV reading the
// same file directly, in the same run: the learners' and a cascade's loads,
// a storage opened on a large matrix document (text and base64) with its
// matrix read, a storage of many small keys, and the fixed cost of small
// documents (settings, a camera calibration), and a walk of a document's nodes
// made from their positions. Rounds are paired (OpenCV, then the key, then the other
// order) on one core; the figure is the ratio of the medians.
//
// A load parses its document once, as OpenCV's load does, after the check
// of its text (bindings/core/documentcheck.hpp): each load's line also gives
// that check alone on the same file, its share of OpenCV's load, and the
// ratio of the key without it. The targets are ratios to OpenCV's own work
// in the same run (every learner's and cascade's load within kLoadTarget, a
// storage's open and matrix read within 1.1 times) and a small document's
// fixed cost (what its open through the key costs past OpenCV's, beyond what
// an empty storage's costs past OpenCV's) under 20 microseconds, and a walk by
// positions of a large document within 1.25 times OpenCV's walk and the
// calls' own cost; each line says whether
// its target is met, and the program ends with status 1 where one is not.
//
//   build/bin/documents_bench [LIBRARY] [--rounds N] [--only TEXT]
//
// The documents are written into a fresh scratch directory, removed at the end.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>

#include "bindings/core/documentcheck.hpp"
#include "bindings/core/nodestarts.hpp"
#include "testhost/testhost.hpp"

namespace {

using testhost::HArray;

// A load through its key takes at most this many times OpenCV's own load.
constexpr double kLoadTarget = 1.12;

double seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One core, so that OpenCV's worker threads and the machine's other work do
// not take part in one side's figure and not in the other's.
void pinToOneCore() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(c, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

class Bench {
public:
    Bench(const char* library, int rounds, std::string only)
        : lib_(library), rounds_(rounds), only_(std::move(only)) {
        char dir[] = "/tmp/documents_bench.XXXXXX";
        if (mkdtemp(dir) == nullptr) throw std::runtime_error("no scratch directory");
        dir_ = dir;
    }
    ~Bench() { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    bool wanted(const std::string& what) const { return only_.empty() || what.find(only_) != std::string::npos; }

    // A key's call, which must give one output; its result released by `release`.
    HArray one(const std::string& key, std::vector<const HArray*> in) const {
        testhost::CallResult r = testhost::call(lib_, key.c_str(), std::move(in));
        if (r.errorCalls != 0 || r.outputs.size() != 1)
            throw std::runtime_error(key + ": " + r.errorId + " " + r.errorMessage);
        return r.outputs[0];
    }
    void release(const std::string& cls, const HArray& h) const {
        const testhost::CallResult r = testhost::call(lib_, ("D/" + cls).c_str(), {&h});
        if (r.errorCalls != 0) throw std::runtime_error("D/" + cls + ": " + r.errorMessage);
    }

    // The medians of `rounds` paired rounds of `direct` and `viaKey` (OpenCV
    // first, then the key, then the other order), each run `repeat` times a
    // round, in seconds a run, after one run of each; `alone`, where given, is
    // timed first in each round, and its median is the third figure.
    struct Medians {
        double direct, viaKey, alone;
    };
    Medians pairedRounds(int rounds, int repeat, const std::function<void()>& direct,
                         const std::function<void()>& viaKey, const std::function<void()>& alone = nullptr) const {
        const auto timed = [&](const std::function<void()>& f) {
            return seconds([&] {
                       for (int i = 0; i < repeat; ++i) f();
                   }) /
                   repeat;
        };
        direct();
        viaKey();
        std::vector<double> d, k, t;
        for (int r = 0; r < rounds; ++r) {
            if (alone) t.push_back(timed(alone));
            if (r % 2 == 0) {
                d.push_back(timed(direct));
                k.push_back(timed(viaKey));
            } else {
                k.push_back(timed(viaKey));
                d.push_back(timed(direct));
            }
        }
        return {median(d), median(k), t.empty() ? 0 : median(t)};
    }

    // Paired rounds of `direct` and `viaKey`, each repeated `repeat` times a
    // round; prints both medians per repetition and their ratio, or their
    // difference where `fixedCost`, and whether that figure is within
    // `target` where one is given (a ratio, or microseconds). Where `textOf`
    // names a file, the text check of that file is timed alone in the same
    // rounds.
    void compare(const std::string& what, const std::function<void()>& direct, const std::function<void()>& viaKey,
                 int repeat = 1, bool fixedCost = false, double target = 0, const std::string& textOf = {},
                 double beyond = 0) {
        if (!wanted(what)) return;
        const std::function<void()> textCheck = [&] {
            (void)bindings::core::detail::checkDocument(textOf.c_str(), cv::FileStorage::READ);
        };
        const auto [md, mk, mt] = pairedRounds(rounds_, repeat, direct, viaKey, textOf.empty() ? nullptr : textCheck);
        const double figure = fixedCost ? (mk - md) * 1e6 - beyond : mk / md;
        lastDifference_ = (mk - md) * 1e6;
        if (fixedCost && beyond != 0)
            std::printf("%-58s OpenCV %9.1f us  key %9.1f us  fixed cost %6.1f us", what.c_str(), md * 1e6, mk * 1e6, figure);
        else if (fixedCost)
            std::printf("%-58s OpenCV %9.1f us  key %9.1f us  key - OpenCV %6.1f us", what.c_str(), md * 1e6, mk * 1e6, figure);
        else
            std::printf("%-58s OpenCV %9.2f ms  key %9.2f ms  ratio %5.2f", what.c_str(), md * 1e3, mk * 1e3, figure);
        if (target > 0) {
            const bool met = figure <= target;
            missed_ = missed_ || !met;
            std::printf("  (target %s %g: %s)", fixedCost ? "under" : "<=", target, met ? "met" : "missed");
        }
        std::printf("\n");
        if (!textOf.empty()) {
            std::printf("%-58s text check alone %7.2f ms (%3.0f%% of OpenCV's load), key without it: ratio %5.2f\n", "",
                        mt * 1e3, 100 * mt / md, (mk - mt) / md);
        }
        std::fflush(stdout);
    }

    // A static load key of a learner against the learner's own load.
    template <class T>
    void learnerLoad(const std::string& what, const cv::Ptr<T>& model, const std::string& cls, bool named) {
        if (!wanted(what)) return;
        const std::string file = path(cls.substr(cls.rfind(':') + 1) + ".yml");
        model->save(file);
        const std::string key = "MF/static/cv::ml::" + cls + "/load@[std::string]ConstRef" +
                                (named ? ",[std::string]ConstRef" : "") + "#[cv::Ptr<cv::ml::" + cls + ">]";
        const HArray name = HArray::str(file);
        compare(
            what, [&] { T::load(file); }, [&] { release("cv::Ptr<cv::ml::" + cls + ">", one(key, {&name})); }, 1, false,
            kLoadTarget, file);
    }

    // A storage opened on `file` through its key, its first node's matrix
    // read; the check of its text and of the matrix node within a tenth of
    // OpenCV's own open and read.
    void storageOpen(const std::string& what, const std::string& file, bool readMatrix) {
        const HArray name = HArray::str(file), flags = HArray::scalar<long long>(cv::FileStorage::READ);
        const auto direct = [&] {
            cv::FileStorage fs(file, cv::FileStorage::READ);
            if (readMatrix) (void)fs.getFirstTopLevelNode().mat();
        };
        const auto viaKey = [&] {
            const HArray fs = one("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags});
            if (readMatrix) {
                const HArray node = one("MF/cv::FileStorage/getFirstTopLevelNode#[cv::FileNode]", {&fs});
                release("cv::Mat", one("MF/cv::FileNode/mat#[cv::Mat]", {&node}));
                release("cv::FileNode", node);
            }
            release("cv::FileStorage", fs);
        };
        compare(what, direct, viaKey, 1, false, 1.1);
    }

    // The nodes of `file` walked as a host walks them by position: the storage
    // opened through its key, each node made from the storage and its position
    // (blockIdx and ofs, as a node before it gives them), its type, size, name
    // (where it has one) and value read, and the node released; against OpenCV
    // opening the file and walking the same nodes with its iterators, reading
    // the same. The positions are those of OpenCV's own parse of the file,
    // which the key's storage parses alike. Gives the medians of a walk in
    // seconds (each round walks `repeat` times) and the key's calls in a walk.
    struct Walk {
        double direct, viaKey;
        std::size_t calls;
    };
    Walk walkByPositions(const std::string& file, int rounds, int repeat) const {
        using bindings::core::forEachNode;
        std::vector<std::pair<std::size_t, std::size_t>> positions;
        forEachNode(cv::FileStorage(file, cv::FileStorage::READ),
                    [&](const cv::FileNode& n) { positions.emplace_back(n.blockIdx, n.ofs); });
        double sink = 0;
        const auto direct = [&] {
            const cv::FileStorage fs(file, cv::FileStorage::READ);
            forEachNode(fs, [&](const cv::FileNode& n) {
                sink += n.type() + static_cast<double>(n.size());
                if (n.isNamed()) sink += static_cast<double>(n.name().size());
                if (n.isInt() || n.isReal()) sink += n.real();
                if (n.isString()) sink += static_cast<double>(n.string().size());
            });
        };
        const HArray name = HArray::str(file), flags = HArray::scalar<long long>(cv::FileStorage::READ);
        std::size_t calls = 0;
        const auto viaKey = [&] {
            calls = 2;  // the storage's making and release
            const HArray fs = one("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags});
            for (const auto& [blockIdx, ofs] : positions) {
                const HArray b = HArray::scalar<long long>(static_cast<long long>(blockIdx));
                const HArray o = HArray::scalar<long long>(static_cast<long long>(ofs));
                const HArray node = one("A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]", {&fs, &b, &o});
                const long long type = one("MF/cv::FileNode/type#[int]", {&node}).scalarValue<long long>();
                sink += static_cast<double>(type + one("MF/cv::FileNode/size#[unsigned long]", {&node}).scalarValue<long long>());
                calls += 5;
                if (one("MF/cv::FileNode/isNamed#[bool]", {&node}).scalarValue<long long>() != 0) {
                    sink += static_cast<double>(one("MF/cv::FileNode/name#[std::string]", {&node}).string().size());
                    ++calls;
                }
                if (type == cv::FileNode::INT || type == cv::FileNode::REAL) {
                    sink += one("MF/cv::FileNode/real#[double]", {&node}).scalarValue<double>();
                    ++calls;
                } else if (type == cv::FileNode::STRING) {
                    sink += static_cast<double>(one("MF/cv::FileNode/string#[std::string]", {&node}).string().size());
                    ++calls;
                }
                release("cv::FileNode", node);
            }
            release("cv::FileStorage", fs);
        };
        const Medians m = pairedRounds(rounds, repeat, direct, viaKey);
        if (sink == 0.5) std::printf(" ");  // the reads are used
        return {m.direct, m.viaKey, calls};
    }

    // The last comparison's key - OpenCV, in microseconds.
    double lastDifference() const { return lastDifference_; }
    const testhost::Library& lib() const { return lib_; }
    int rounds() const { return rounds_; }
    bool missed() const { return missed_; }
    void miss(bool missed) { missed_ = missed_ || missed; }

private:
    testhost::Library lib_;
    int rounds_;
    std::string only_;
    std::string dir_;
    bool missed_ = false;  // a target not met
    double lastDifference_ = 0;
};

cv::Mat uniform(int rows, int cols, int type, double low, double high, int seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, low, high);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const char* library = "build/lib/libquilix_opencv.so";
    int rounds = 9;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            library = argv[i];
    }
    setenv("OPENCV_OPENCL_DEVICE", "disabled", 1);
    pinToOneCore();
    cv::setNumThreads(1);
    Bench b(library, rounds, only);

    // The learners, trained on random data of the sizes a user's models have.
    if (b.wanted("SVM")) {
        auto svm = cv::ml::SVM::create();
        svm->setKernel(cv::ml::SVM::RBF);
        svm->setC(1);
        svm->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER | cv::TermCriteria::EPS, 1000000, 1e-3));
        const cv::Mat samples = uniform(6000, 16, CV_32F, 0, 1, 1), labels = uniform(6000, 1, CV_32S, 0, 2, 2);
        svm->train(samples, cv::ml::ROW_SAMPLE, labels);
        b.learnerLoad("SVM of " + std::to_string(svm->getSupportVectors().rows) + " support vectors", svm, "SVM", false);
    }
    if (b.wanted("KNearest")) {
        auto knn = cv::ml::KNearest::create();
        knn->train(uniform(50000, 16, CV_32F, 0, 1, 3), cv::ml::ROW_SAMPLE, uniform(50000, 1, CV_32F, 0, 10, 4));
        b.learnerLoad("KNearest of 50000 samples", knn, "KNearest", false);
    }
    if (b.wanted("RTrees")) {
        auto forest = cv::ml::RTrees::create();
        forest->setMaxDepth(8);
        forest->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER, 300, 0));
        forest->train(uniform(1000, 10, CV_32F, 0, 1, 5), cv::ml::ROW_SAMPLE, uniform(1000, 1, CV_32S, 0, 3, 6));
        b.learnerLoad("RTrees of 300 trees", forest, "RTrees", true);
    }
    if (b.wanted("ANN_MLP")) {
        auto mlp = cv::ml::ANN_MLP::create();
        mlp->setLayerSizes(std::vector<int>{256, 300, 100, 10});
        mlp->setActivationFunction(cv::ml::ANN_MLP::SIGMOID_SYM);
        mlp->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER, 1, 0));
        mlp->train(uniform(200, 256, CV_32F, 0, 1, 7), cv::ml::ROW_SAMPLE, uniform(200, 10, CV_32F, 0, 1, 8));
        b.learnerLoad("ANN_MLP of 256-300-100-10", mlp, "ANN_MLP", false);
    }

    // The shipped frontal-face cascades, loaded into a classifier: the LBP
    // cascade's load (under a millisecond) timed forty at a time, so that a
    // round spans tens of milliseconds, as the Haar cascade's single load does.
    for (const auto& [what, file, repeat] :
         {std::tuple<std::string, std::string, int>{"Haar cascade (frontal face)",
                                                    "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml", 1},
          {"LBP cascade (frontal face)", "/usr/share/opencv4/lbpcascades/lbpcascade_frontalface.xml", 40}}) {
        const HArray name = HArray::str(file);
        b.compare(
            what, [&] { cv::CascadeClassifier c(file); },
            [&] { b.release("cv::CascadeClassifier", b.one("A/cv::CascadeClassifier@[std::string]ConstRef", {&name})); },
            repeat, false, kLoadTarget, file);
    }

    // A storage of a large matrix, as text and in base64, with its matrix read.
    for (const bool base64 : {false, true}) {
        const std::string what = std::string("storage of a 2000x2000 float64 matrix") + (base64 ? ", base64" : "");
        if (!b.wanted(what)) continue;
        const std::string file = b.path(base64 ? "matrix64.yml" : "matrix.yml");
        {
            cv::FileStorage fs(file, cv::FileStorage::WRITE | (base64 ? cv::FileStorage::BASE64 : 0));
            fs << "m" << uniform(2000, 2000, CV_64F, -1, 1, 9);
        }
        b.storageOpen(what + ", opened", file, false);
        b.storageOpen(what + ", opened and read", file, true);
    }
    // A storage of many small keys.
    if (b.wanted("storage of 200000 keys")) {
        const std::string file = b.path("keys.yml");
        {
            cv::FileStorage fs(file, cv::FileStorage::WRITE);
            for (int i = 0; i < 200000; ++i) fs << "k" + std::to_string(i) << i;
        }
        b.storageOpen("storage of 200000 keys", file, false);
    }
    // The fixed cost of small documents (the blob detector's settings, a
    // camera calibration of a 3x3 matrix, a few strings, ints and small
    // matrices): what opening one through the key costs past OpenCV's open,
    // beyond what an empty storage's making and release through the keys
    // cost past OpenCV's; under 20 microseconds.
    if (b.wanted("document of")) {
        const std::string settings = b.path("settings.yml"), calibration = b.path("calibration.yml");
        {
            cv::FileStorage fs(settings, cv::FileStorage::WRITE);
            cv::SimpleBlobDetector::create()->write(fs);
        }
        {
            cv::FileStorage fs(calibration, cv::FileStorage::WRITE);
            fs << "calibration_time" << "Tue Dec 29 07:00:00 2026" << "nframes" << 25 << "image_width" << 640
               << "image_height" << 480 << "board_width" << 9 << "board_height" << 6 << "square_size" << 0.025
               << "flags" << 0 << "camera_matrix" << (cv::Mat_<double>(3, 3) << 520.5, 0, 319.2, 0, 521.1, 241.7, 0, 0, 1)
               << "distortion_coefficients" << (cv::Mat_<double>(5, 1) << 0.11, -0.25, 0.001, -0.002, 0.09)
               << "avg_reprojection_error" << 0.31 << "per_view_errors" << uniform(25, 1, CV_64F, 0.1, 0.6, 10);
        }
        b.compare(
            "no document of its own: an empty storage made and released", [&] { cv::FileStorage fs; },
            [&] { b.release("cv::FileStorage", b.one("A/cv::FileStorage", {})); }, 200, true);
        const double empty = b.lastDifference();
        const HArray flags = HArray::scalar<long long>(cv::FileStorage::READ);
        for (const std::string& file : {settings, calibration}) {
            const HArray name = HArray::str(file);
            b.compare(
                (file == settings ? "settings document of " : "calibration document of ") +
                    std::to_string(std::filesystem::file_size(file)) + " bytes",
                [&] { cv::FileStorage fs(file, cv::FileStorage::READ); },
                [&] {
                    b.release("cv::FileStorage",
                              b.one("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&name, &flags}));
                },
                200, true, 20, {}, empty);
        }
    }
    // A walk by positions: every node made from the storage and its position
    // costs the same in a large document as in a small one. The walk of a
    // small document (forty walks a round, so that a round spans as long as
    // the large ones' do) gives the calls' own cost, past OpenCV's walk; the
    // walks of about 1 and 4 MB are held within 1.25 times OpenCV's walk and
    // their calls at that cost.
    if (b.wanted("walk by positions")) {
        const auto document = [&](const std::string& file, int items) {
            cv::FileStorage fs(file, cv::FileStorage::WRITE);
            cv::RNG rng(12);
            fs << "items" << "[";
            for (int i = 0; i < items; ++i)
                fs << "{" << "id" << i << "weight" << rng.uniform(0.0, 1.0) << "label" << "item " + std::to_string(i)
                   << "values" << "[:" << rng.uniform(-1.0, 1.0) << rng.uniform(-1.0, 1.0) << rng.uniform(0, 100)
                   << "]" << "}";
            fs << "]";
        };
        const int rounds = std::min(b.rounds(), 5);
        double ownCost = 0;  // the calls' own cost, seconds a call past OpenCV's walk
        for (const auto& [items, repeat] : {std::pair{150, 40}, {6000, 1}, {24000, 1}}) {
            const std::string file = b.path("walk" + std::to_string(items) + ".xml");
            document(file, items);
            const auto [direct, viaKey, calls] = b.walkByPositions(file, rounds, repeat);
            const double perCall = (viaKey - direct) / static_cast<double>(calls);
            std::printf("%-58s OpenCV %9.2f ms  key %9.2f ms  %8zu calls, %6.2f us a call past OpenCV's",
                        ("walk by positions of " + std::to_string(std::filesystem::file_size(file) / 1024) + " KB").c_str(),
                        direct * 1e3, viaKey * 1e3, calls, perCall * 1e6);
            if (ownCost == 0) {
                ownCost = perCall;
                std::printf("  (the calls' own cost)\n");
            } else {
                const double ratio = viaKey / (direct + static_cast<double>(calls) * ownCost);
                const bool met = ratio <= 1.25;
                b.miss(!met);
                std::printf("  ratio to OpenCV and own cost %5.2f  (target <= 1.25: %s)\n", ratio, met ? "met" : "missed");
            }
            std::fflush(stdout);
        }
    }
    return b.missed() ? 1 : 0;
}
