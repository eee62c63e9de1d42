// The document check's fast path, in every way of classing bytes the
// processor runs, decides each document as the reference does: the same
// refusal, byte for byte, or none, and the same file found. The documents
// are the probe's seeds with each of their changes (tools/probe, document
// mode) and large documents written here with OpenCV (matrices, models,
// nestings at and past the limit), each read from memory and from a file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "Documents.hpp"
#include "Seeds.hpp"
#include "Tables.hpp"
#include "bindings/core/documentcheck.hpp"
#include "common/inchild.hpp"
#include "common/libtest.hpp"
#include "common/scratch.hpp"

namespace {
namespace QX_UNIT {

using namespace bindings::core::detail;

// What the check decides of a document: refused, with which text, or not,
// with what it found of the file.
struct Decision {
    bool refused = false;
    std::string refusal;
    DocumentFile file = DocumentFile::Unknown;
};
Decision decide(const std::string& nameOrText, int flags, CheckPath path) {
    try {
        return {false, {}, checkDocument(nameOrText.c_str(), flags, kMaxDocumentDepth, path).file};
    } catch (const kx::kxCppRefusal& r) {
        return {true, r.what(), DocumentFile::Unknown};
    }
}

// Each way of classing bytes the processor runs.
std::vector<Classing> classings() {
    std::vector<Classing> all{Classing::Portable, Classing::Sse2};
    if (processorClassing() == Classing::Halves) all.push_back(Classing::Halves);
    return all;
}
const char* nameOf(Classing c) {
    switch (c) {
        case Classing::Portable: return "plain 16-byte tests";
        case Classing::Sse2: return "SSE2";
        case Classing::Halves: return "halves of 32 bytes";
    }
    return "?";
}

// The documents a test decided, and the time it took.
class Tally {
public:
    explicit Tally(const char* what) : what_(what), start_(std::chrono::steady_clock::now()) {}
    ~Tally() {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::printf("%s: %zu documents (%zu refused) decided by the reference and %zu classings in %.1f s\n", what_,
                    documents_, refused_, classings().size(), s);
    }
    // Every classing's decision on (nameOrText, flags) is the reference's.
    void expectSame(const std::string& what, const std::string& nameOrText, int flags) {
        const Decision reference = decide(nameOrText, flags, {false, Classing::Portable});
        for (const Classing c : classings()) {
            const Decision fast = decide(nameOrText, flags, {true, c});
            EXPECT_EQ(fast.refused, reference.refused) << what << ", " << nameOf(c) << ": " << fast.refusal << reference.refusal;
            EXPECT_EQ(fast.refusal, reference.refusal) << what << ", " << nameOf(c);
            EXPECT_EQ(fast.file, reference.file) << what << ", " << nameOf(c);
        }
        ++documents_;
        refused_ += reference.refused;
    }
    // The same of `bytes` stored as `file` in `dir`, and of `text` in memory.
    void expectSameBothWays(const std::string& what, const std::string& dir, const std::string& file,
                            const std::string& bytes, const std::string* text) {
        const std::string path = dir + "/" + file;
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        expectSame(what + ", from a file", path, cv::FileStorage::READ);
        if (text != nullptr) expectSame(what + ", in memory", *text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
    }

private:
    const char* what_;
    std::chrono::steady_clock::time_point start_;
    std::size_t documents_ = 0, refused_ = 0;
};

// The share of the probe's documents decided: every kStride-th change of
// each seed (from a place that moves with the seed), which keeps the suite
// within seconds; a run with QX_DOCUMENT_STRIDE=1 decides them all.
constexpr std::size_t kStride = 4;

// The probe's seeds, made in a child process: the probe's trial that makes
// them leaves its objects for the end of its process, as the probe's
// children do. The child hands them over in `file`: of each seed, its
// name, file name and text (each its length, then its bytes) and whether
// it is stored compressed and changed.
std::vector<probe::detail::Seed> probeSeeds(const std::string& file) {
    const int status = checks::childStatus([&] {
        const probe::Tables tables = probe::readTables(libtest::lib(), QX_KEY_TABLE, QX_CLASSES_PATH);
        std::ofstream out(file, std::ios::binary);
        const auto put = [&](const std::string& s) { out << s.size() << ' ' << s; };
        for (const probe::detail::Seed& seed : probe::detail::makeSeeds(tables)) {
            put(seed.name);
            put(seed.file);
            put(seed.text);
            out << seed.compressed << seed.mutated;
        }
        return bool(out.flush());
    });
    EXPECT_TRUE(checks::childPassed(status)) << "making the probe's seeds";
    std::ifstream in(file, std::ios::binary);
    const auto get = [&] {
        std::size_t n = 0;
        in >> n;
        in.get();
        std::string s(n, '\0');
        in.read(s.data(), static_cast<std::streamsize>(n));
        return s;
    };
    std::vector<probe::detail::Seed> seeds;
    while (in.peek() != EOF) {
        std::string name = get(), file = get(), text = get();
        probe::detail::Seed seed{probe::detail::Seed::Storage, std::move(name), std::move(file), std::move(text)};
        seed.compressed = in.get() == '1';
        seed.mutated = in.get() == '1';
        if (!in) break;
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

TEST(DocumentCheckPaths, TheProbesDocumentsAreDecidedAsTheReferenceDecidesThem) {
    const char* given = std::getenv("QX_DOCUMENT_STRIDE");
    const std::size_t stride = given != nullptr && std::atoi(given) > 0 ? static_cast<std::size_t>(std::atoi(given)) : kStride;
    const scratch::File dir("documents");
    const std::vector<probe::detail::Seed> seeds = probeSeeds(dir.dir + "/seeds");
    ASSERT_GT(seeds.size(), 100u);
    Tally tally("the probe's seeds and their changes");
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        const std::vector<probe::detail::Mutation> changes = probe::detail::changesOf(seeds[s], s, 1);
        for (std::size_t k = s % stride; k < changes.size(); k += stride) {
            const probe::detail::Mutation& change = changes[k];
            const probe::detail::StoredDocument doc = probe::detail::stored(seeds[s], change);
            // A change of the stored bytes or name leaves the text in memory as written.
            const bool ownText = change.kind == probe::detail::Mutation::None || change.kind == probe::detail::Mutation::Replace;
            tally.expectSameBothWays(seeds[s].name + ", " + change.what, dir.dir, doc.file, doc.bytes, ownText ? &doc.text : nullptr);
            if (HasFailure()) return;
        }
    }
}

cv::Mat uniform(int rows, int cols, int type, double low, double high, int seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, low, high);
    return m;
}
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}
std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Large documents: what each writes, in each format the storage writes.
TEST(DocumentCheckPaths, LargeDocumentsAreDecidedAsTheReferenceDecidesThem) {
    const scratch::File dir("large");
    Tally tally("large documents");
    const auto each = [&](const std::string& what, const std::function<void(const std::string&)>& write) {
        for (const char* ext : {".yml", ".xml", ".json"}) {
            const std::string path = dir.dir + "/written" + ext;
            write(path);
            const std::string text = textOf(path);
            tally.expectSameBothWays(what + " (" + ext + ")", dir.dir, std::string("doc") + ext, text, &text);
        }
    };
    for (const int flags : {0, int(cv::FileStorage::BASE64)})
        each(flags ? "a 400x400 float64 matrix in base64" : "a 400x400 float64 matrix", [&](const std::string& path) {
            cv::FileStorage fs(path, cv::FileStorage::WRITE | flags);
            fs << "m" << uniform(400, 400, CV_64F, -1, 1, 1) << "n" << uniform(300, 40, CV_8UC3, 0, 255, 2);
        });
    cv::setNumThreads(1);
    auto forest = cv::ml::RTrees::create();
    forest->setMaxDepth(8);
    forest->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER, 40, 0));
    forest->train(uniform(500, 10, CV_32F, 0, 1, 3), cv::ml::ROW_SAMPLE, uniform(500, 1, CV_32S, 0, 3, 4));
    each("random trees of 40 trees", [&](const std::string& path) { forest->save(path); });
    auto mlp = cv::ml::ANN_MLP::create();
    mlp->setLayerSizes(std::vector<int>{128, 100, 10});
    mlp->setTermCriteria(cv::TermCriteria(cv::TermCriteria::MAX_ITER, 1, 0));
    mlp->train(uniform(100, 128, CV_32F, 0, 1, 5), cv::ml::ROW_SAMPLE, uniform(100, 10, CV_32F, 0, 1, 6));
    each("a perceptron of 128-100-10", [&](const std::string& path) { mlp->save(path); });
    each("a storage of 20,000 keys", [&](const std::string& path) {
        cv::FileStorage fs(path, cv::FileStorage::WRITE);
        for (int i = 0; i < 20000; ++i) fs << "k" + std::to_string(i) << (i % 3 ? cv::String("text") : cv::String("1"));
    });
    // Nestings at the limit and one past it, each construct the parsers
    // recurse on.
    for (const int depth : {kMaxDocumentDepth, kMaxDocumentDepth + 1}) {
        const std::string d = std::to_string(depth);
        std::string blockMaps = "%YAML:1.0\n";
        for (int i = 0; i < depth - 2; ++i) blockMaps += std::string(static_cast<std::size_t>(i), ' ') + "a:\n";
        blockMaps += std::string(static_cast<std::size_t>(depth - 2), ' ') + "a: 1\n";
        for (const auto& [what, file, text] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"XML elements", "deep.xml",
                  "<?xml version=\"1.0\"?>\n<opencv_storage>" + repeat("<a>", depth - 1) + repeat("</a>", depth - 1) + "</opencv_storage>\n"},
                 {"YAML flow sequences", "deep.yml", "%YAML:1.0\na: " + repeat("[", depth - 1) + repeat("]", depth - 1) + "\n"},
                 {"YAML flow maps", "deep.yml", "%YAML:1.0\na: " + repeat("{a: ", depth - 2) + "1" + repeat("}", depth - 2) + "\n"},
                 {"YAML block maps", "deep.yaml", blockMaps},
                 {"YAML block sequences", "deep.yml", "%YAML:1.0\n" + repeat("- ", depth - 1) + "1\n"},
                 {"JSON sequences", "deep.json", "{\"a\": " + repeat("[", depth - 1) + repeat("]", depth - 1) + "}"},
                 {"JSON maps", "deep.json", "{" + repeat("\"a\": {", depth - 1) + repeat("}", depth - 1) + "}"}})
            tally.expectSameBothWays(what + " " + d + " deep", dir.dir, file, text, &text);
    }
}

}  // namespace QX_UNIT
}  // namespace
