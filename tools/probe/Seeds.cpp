#include "Seeds.hpp"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/objdetect.hpp>

#include "Recipes.hpp"
#include "Trial.hpp"

namespace probe::detail {
namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The library's keys as the seeds need them: calls that must succeed, and
// the objects, matrices and proxies they take.
class Writer {
public:
    explicit Writer(const Tables& t) : t_(t), trial_(t, pool_, 1, 0) {
        char pattern[] = "/tmp/qx_probe_seeds_XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch directory for the seeds");
        dir_ = pattern;
    }
    ~Writer() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    const Tables& tables() const { return t_; }
    Trial& trial() { return trial_; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    bool has(const std::string& key) const { return t_.find(key) != nullptr; }
    // Calls `key`; false where the key is not served or the call fails.
    bool tryCall(const std::string& key, const std::vector<Input>& in, CallResult* r = nullptr) {
        const Key* k = t_.find(key);
        if (k == nullptr) return false;
        CallResult got = trial_.call(*k, in);
        const bool ok = got.errorCalls == 0;
        if (r != nullptr) *r = std::move(got);
        return ok;
    }
    CallResult call(const std::string& key, const std::vector<Input>& in) {
        CallResult r;
        if (!tryCall(key, in, &r)) throw std::runtime_error("seed: " + key + " failed: " + r.errorMessage);
        return r;
    }

    static Input integer(long long v) { return {HArray::scalar<long long>(v), "int64 " + std::to_string(v)}; }
    static Input real(double v) { return {HArray::scalar<double>(v), "double " + realText(v)}; }
    static Input text(const std::string& s) { return {HArray::str(s), "string \"" + printable(s) + "\""}; }
    Input matrix(const cv::Mat& m) { return trial_.matrix(m.clone(), "seed matrix"); }
    Input in(const cv::Mat& m) {
        const Input mat = matrix(m);
        return trial_.proxyOver("cv::_InputArray", "cv::Mat", &mat);
    }
    Input out(const cv::Mat& m) {
        const Input mat = matrix(m);
        return trial_.proxyOver("cv::_OutputArray", "cv::Mat", &mat);
    }
    Input noArray() { return trial_.proxyOver("cv::_InputArray", "", nullptr); }

    bool object(const std::string& cls, Input* made) { return makeWithDefaults(trial_, t_, cls, made); }

private:
    const Tables& t_;
    std::vector<PoolMatrix> pool_;
    Trial trial_;
    std::filesystem::path dir_;
};

const char* const kOpen = "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef";

// A storage written through the keys, in memory or into a file.
class Storage {
public:
    Storage(Writer& w, const std::string& name, int flags) : w_(w) {
        self_ = {w.call(kOpen, {Writer::text(name), Writer::integer(flags)}).outputs.at(0), "storage"};
    }
    const Input& self() const { return self_; }
    void write(const std::string& key, int v) {
        w_.call("MF/cv::FileStorage/write@[std::string]ConstRef,[int]#[void]", {self_, Writer::text(key), Writer::integer(v)});
    }
    void write(const std::string& key, double v) {
        w_.call("MF/cv::FileStorage/write@[std::string]ConstRef,[double]#[void]", {self_, Writer::text(key), Writer::real(v)});
    }
    void write(const std::string& key, const std::string& v) {
        w_.call("MF/cv::FileStorage/write@[std::string]ConstRef,[std::string]ConstRef#[void]",
                {self_, Writer::text(key), Writer::text(v)});
    }
    void write(const std::string& key, const cv::Mat& m) {
        w_.call("MF/cv::FileStorage/write@[std::string]ConstRef,[cv::Mat]ConstRef#[void]", {self_, Writer::text(key), w_.matrix(m)});
    }
    void start(const std::string& key, int flags) {
        w_.call("MF/cv::FileStorage/startWriteStruct@[std::string]ConstRef,[int],[std::string]ConstRef#[void]",
                {self_, Writer::text(key), Writer::integer(flags)});
    }
    void end() { w_.call("MF/cv::FileStorage/endWriteStruct#[void]", {self_}); }
    void comment(const std::string& c) {
        w_.call("MF/cv::FileStorage/writeComment@[std::string]ConstRef,[bool]#[void]", {self_, Writer::text(c)});
    }
    std::string text() { return w_.call("MF/cv::FileStorage/releaseAndGetString#[std::string]", {self_}).outputs.at(0).string(); }
    void release() { w_.call("MF/cv::FileStorage/release#[void]", {self_}); }

private:
    Writer& w_;
    Input self_;
};

struct FormatName {
    int flag;
    const char* extension;
    const char* name;
};
const FormatName kFormats[] = {{cv::FileStorage::FORMAT_YAML, ".yml", "YAML"},
                               {cv::FileStorage::FORMAT_XML, ".xml", "XML"},
                               {cv::FileStorage::FORMAT_JSON, ".json", "JSON"}};

// ---- storage documents ----

void storageSeeds(Writer& w, std::vector<Seed>& out) {
    cv::RNG rng(7);
    for (const FormatName& f : kFormats)
        for (bool base64 : {false, true}) {
            const int flags = cv::FileStorage::WRITE | cv::FileStorage::MEMORY | f.flag | (base64 ? cv::FileStorage::BASE64 : 0);
            Storage st(w, std::string("matrices") + f.extension, flags);
            for (int depth : {CV_8U, CV_8S, CV_16U, CV_16S, CV_32S, CV_32F, CV_64F, CV_16F})
                for (int cn : {1, 3}) {
                    if (base64 && depth == CV_16F) continue;  // base64 writes no half floats
                    cv::Mat m(3, 4, CV_MAKETYPE(depth, cn));
                    rng.fill(m, cv::RNG::UNIFORM, 0, 100);
                    st.write("m" + std::to_string(depth) + "c" + std::to_string(cn), m);
                }
            st.write("empty", cv::Mat());
            const int sizes[] = {2, 3, 4};
            cv::Mat cube(3, sizes, CV_32FC1);
            rng.fill(cube, cv::RNG::UNIFORM, 0, 1);
            st.write("cube", cube);
            out.push_back({Seed::Storage, std::string("matrices of every depth, ") + f.name + (base64 ? ", base64" : ""),
                           std::string("matrices") + f.extension, st.text()});
        }
    for (const FormatName& f : kFormats) {
        Storage st(w, std::string("values") + f.extension, cv::FileStorage::WRITE | cv::FileStorage::MEMORY | f.flag);
        st.write("count", 3);
        st.write("negative", -7);
        st.write("ratio", 0.25);
        st.write("nan", std::nan(""));
        st.write("infinity", std::numeric_limits<double>::infinity());
        st.write("name", std::string("probe \"quoted\" <text> & more"));
        st.write("empty_text", std::string());
        st.comment("a comment");
        st.start("sequence", cv::FileNode::SEQ);
        for (int i = 0; i < 4; ++i) st.write("", i * 10);
        st.write("", std::string("word"));
        st.start("", cv::FileNode::MAP);
        st.write("inner", 1.5);
        st.end();
        st.end();
        st.start("flow", cv::FileNode::SEQ | cv::FileNode::FLOW);
        for (double x : {1.0, 2.5, -3.0}) st.write("", x);
        st.end();
        st.start("map", cv::FileNode::MAP);
        st.write("a", 1);
        st.start("nested", cv::FileNode::MAP | cv::FileNode::FLOW);
        st.write("b", 2);
        st.write("c", std::string("three"));
        st.end();
        st.start("list", cv::FileNode::SEQ);
        st.start("", cv::FileNode::SEQ | cv::FileNode::FLOW);
        st.write("", 1);
        st.write("", 2);
        st.end();
        st.end();
        st.end();
        st.write("matrix", cv::Mat::eye(2, 2, CV_64F));
        out.push_back({Seed::Storage, std::string("scalars, strings, sequences and maps, ") + f.name,
                       std::string("values") + f.extension, st.text()});
    }
    // The same documents compressed, as a file storage writes them.
    for (const char* ext : {".yml.gz", ".xml.gz"}) {
        Storage st(w, w.path(std::string("compressed") + ext), cv::FileStorage::WRITE);
        cv::Mat m(4, 4, CV_32FC1);
        rng.fill(m, cv::RNG::UNIFORM, 0, 1);
        st.write("matrix", m);
        st.write("count", 4);
        st.start("list", cv::FileNode::SEQ);
        st.write("", std::string("x"));
        st.end();
        st.release();
        Seed s{Seed::Storage, std::string("a matrix and values, compressed ") + ext, std::string("compressed") + ext,
               gunzipped(readFile(w.path(std::string("compressed") + ext)))};
        s.compressed = true;
        out.push_back(s);
    }
}

// ---- learners ----

// Samples in three blobs (two in `two`), two columns, 12 each.
cv::Mat blobs(int classes, int columns = 2) {
    cv::Mat s(12 * classes, columns, CV_32F);
    cv::RNG rng(11);
    for (int i = 0; i < s.rows; ++i)
        for (int j = 0; j < columns; ++j) s.at<float>(i, j) = static_cast<float>(4 * (i / 12) + rng.uniform(-1.0, 1.0));
    return s;
}
cv::Mat labels(int classes, int type, double low = 0) {
    cv::Mat l(12 * classes, 1, type);
    for (int i = 0; i < l.rows; ++i) {
        const double v = classes == 2 && low < 0 ? (i / 12 ? 1 : -1) : i / 12;
        if (type == CV_32S) l.at<int>(i) = static_cast<int>(v);
        else l.at<float>(i) = static_cast<float>(v);
    }
    return l;
}

struct Learner {
    const char* cls;
    const char* what;
    int classes;
    std::function<void(Writer&, const Input&)> set;  // settings before training
    std::function<cv::Mat()> responses;
    bool categorical = false;  // a third, categorical variable
};

void setting(Writer& w, const Input& self, const std::string& key, const std::vector<Input>& in) {
    std::vector<Input> all{self};
    all.insert(all.end(), in.begin(), in.end());
    w.call(key, all);
}

void learnerSeeds(Writer& w, std::vector<Seed>& out) {
    const auto none = [](Writer&, const Input&) {};
    const auto trees = [](Writer& w, const Input& self) {
        setting(w, self, "MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", {Writer::integer(4)});
        setting(w, self, "MF/cv::ml::DTrees/setCVFolds@[int]#[void]", {Writer::integer(0)});
    };
    const std::vector<Learner> learners{
        {"cv::ml::SVM", "classifier, radial kernel", 3, none, [] { return labels(3, CV_32S); }},
        {"cv::ml::SVM", "classifier, linear kernel", 3,
         [](Writer& w, const Input& self) { setting(w, self, "MF/cv::ml::SVM/setKernel@[int]#[void]", {Writer::integer(0)}); },
         [] { return labels(3, CV_32S); }},
        {"cv::ml::SVM", "regression", 2,
         [](Writer& w, const Input& self) {
             setting(w, self, "MF/cv::ml::SVM/setType@[int]#[void]", {Writer::integer(cv::ml::SVM::EPS_SVR)});
             setting(w, self, "MF/cv::ml::SVM/setP@[double]#[void]", {Writer::real(0.1)});
         },
         [] { return labels(2, CV_32F); }},
        {"cv::ml::SVMSGD", "classifier", 2, none, [] { return labels(2, CV_32F, -1); }},
        {"cv::ml::LogisticRegression", "classifier", 2, none, [] { return labels(2, CV_32F); }},
        {"cv::ml::NormalBayesClassifier", "classifier", 3, none, [] { return labels(3, CV_32S); }},
        {"cv::ml::KNearest", "classifier", 3, none, [] { return labels(3, CV_32F); }},
        {"cv::ml::KNearest", "regression", 3,
         [](Writer& w, const Input& self) {
             setting(w, self, "MF/cv::ml::KNearest/setIsClassifier@[bool]#[void]", {Writer::integer(0)});
         },
         [] { return labels(3, CV_32F); }},
        {"cv::ml::DTrees", "classifier", 3, trees, [] { return labels(3, CV_32S); }},
        {"cv::ml::DTrees", "regression", 3, trees, [] { return labels(3, CV_32F); }},
        {"cv::ml::DTrees", "classifier, a categorical variable", 2, trees, [] { return labels(2, CV_32S); }, true},
        {"cv::ml::RTrees", "classifier", 3, trees, [] { return labels(3, CV_32S); }},
        {"cv::ml::RTrees", "classifier, a categorical variable", 2, trees, [] { return labels(2, CV_32S); }, true},
        {"cv::ml::Boost", "classifier", 2,
         [](Writer& w, const Input& self) { setting(w, self, "MF/cv::ml::Boost/setWeakCount@[int]#[void]", {Writer::integer(8)}); },
         [] { return labels(2, CV_32S); }},
        {"cv::ml::Boost", "classifier, a categorical variable", 2,
         [](Writer& w, const Input& self) { setting(w, self, "MF/cv::ml::Boost/setWeakCount@[int]#[void]", {Writer::integer(8)}); },
         [] { return labels(2, CV_32S); }, true},
        {"cv::ml::EM", "mixture of three", 3,
         [](Writer& w, const Input& self) {
             setting(w, self, "MF/cv::ml::EM/setClustersNumber@[int]#[void]", {Writer::integer(3)});
         },
         [] { return cv::Mat(); }},
        {"cv::ml::ANN_MLP", "perceptron of three layers", 3,
         [](Writer& w, const Input& self) {
             setting(w, self, "MF/cv::ml::ANN_MLP/setLayerSizes@[cv::_InputArray]ConstRef#[void]",
                     {w.in((cv::Mat_<int>(1, 3) << 2, 5, 3))});
             setting(w, self, "MF/cv::ml::ANN_MLP/setActivationFunction@[int],[double],[double]#[void]",
                     {Writer::integer(1), Writer::real(1), Writer::real(1)});
         },
         [] {
             cv::Mat hot = cv::Mat::zeros(36, 3, CV_32F);
             for (int i = 0; i < 36; ++i) hot.at<float>(i, i / 12) = 1;
             return hot;
         }},
    };
    for (const Learner& l : learners) {
        Input self;
        if (!w.object(l.cls, &self)) continue;
        l.set(w, self);
        cv::Mat samples = blobs(l.classes, l.categorical ? 3 : 2);
        bool trained = false;
        if (l.categorical) {
            for (int i = 0; i < samples.rows; ++i) samples.at<float>(i, 2) = static_cast<float>(i % 4);
            cv::Mat types(1, 4, CV_8U, cv::Scalar(cv::ml::VAR_ORDERED));
            types.at<uchar>(2) = cv::ml::VAR_CATEGORICAL;
            types.at<uchar>(3) = cv::ml::VAR_CATEGORICAL;
            CallResult data;
            if (w.tryCall("MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,"
                          "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]"
                          "ConstRef#[cv::Ptr<cv::ml::TrainData>]",
                          {w.in(samples), Writer::integer(cv::ml::ROW_SAMPLE), w.in(l.responses()), w.noArray(), w.noArray(),
                           w.noArray(), w.in(types)},
                          &data)) {
                CallResult r;
                trained = w.tryCall("MF/cv::ml::StatModel/train@[cv::Ptr<cv::ml::TrainData>]ConstRef,[int]#[bool]",
                                    {self, {data.outputs.at(0), "training data"}}, &r) &&
                          r.outputs.at(0).scalarValue<long long>() != 0;
            }
        } else {
            const cv::Mat responses = l.responses();
            CallResult r;
            trained = w.tryCall("MF/cv::ml::StatModel/train@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[bool]",
                                {self, w.in(samples), Writer::integer(cv::ml::ROW_SAMPLE),
                                 responses.empty() ? w.noArray() : w.in(responses)},
                                &r) &&
                      r.outputs.at(0).scalarValue<long long>() != 0;
        }
        if (!trained) continue;
        for (const FormatName& f : kFormats) {
            const std::string file = std::string("model") + f.extension;
            w.call("MF/cv::Algorithm/save@[std::string]ConstRef#[void]", {self, Writer::text(w.path(file))});
            Seed s{Seed::Model, std::string(l.cls) + " " + l.what + ", saved as " + f.name, file, readFile(w.path(file))};
            s.cls = l.cls;
            s.topLevel = true;
            out.push_back(s);
        }
        // The first of each learner also with its matrices in base64, and
        // compressed.
        if (std::any_of(out.begin(), out.end() - 3, [&](const Seed& s) { return s.cls == l.cls; })) continue;
        w.call("MF/cv::Algorithm/save@[std::string]ConstRef#[void]", {self, Writer::text(w.path("model.yml?base64"))});
        Seed b{Seed::Model, std::string(l.cls) + " " + l.what + ", saved as YAML with base64", "model.yml", readFile(w.path("model.yml"))};
        b.cls = l.cls;
        b.topLevel = true;
        out.push_back(b);
        w.call("MF/cv::Algorithm/save@[std::string]ConstRef#[void]", {self, Writer::text(w.path("model.xml.gz"))});
        Seed z{Seed::Model, std::string(l.cls) + " " + l.what + ", saved as compressed XML", "model.xml.gz",
               gunzipped(readFile(w.path("model.xml.gz")))};
        z.cls = l.cls;
        z.topLevel = true;
        z.compressed = true;
        out.push_back(z);
    }
}

// ---- settings of the other algorithms ----

// The first key a storage document holds past its header; empty where it
// holds none.
std::string formatOfText(const std::string& text) {
    for (const char* mark : {"\n---\n", "<opencv_storage>", "{"}) {
        const std::size_t at = text.find(mark);
        if (at == std::string::npos) continue;
        const std::string rest = text.substr(at + std::strlen(mark));
        const std::size_t key = rest.find_first_not_of(" \t\r\n");
        if (key == std::string::npos || rest[key] == '}' || rest.compare(key, 2, "</") == 0) return {};
        return rest.substr(key, 16);
    }
    return {};
}

bool derives(const Tables& t, const std::string& cls, const std::string& base) {
    if (cls == base) return true;
    const auto b = t.classes.find(base), c = t.classes.find(cls);
    if (b == t.classes.end() || c == t.classes.end()) return false;
    return std::find(b->second.derived.begin(), b->second.derived.end(), c->second.id) != b->second.derived.end();
}

void settingsSeeds(Writer& w, std::vector<Seed>& out) {
    const Tables& t = w.tables();
    const auto algorithm = t.classes.find("cv::Algorithm");
    if (algorithm == t.classes.end()) return;
    for (std::uint32_t id : algorithm->second.derived) {
        const auto name = t.nameOfId.find(id);
        if (name == t.nameOfId.end() || name->second.rfind("cv::ml::", 0) == 0) continue;
        const std::string& cls = name->second;
        Input self;
        if (!w.object(cls, &self)) continue;
        const bool several = cls == "cv::ORB" || cls == "cv::SIFT" || cls == "cv::FlannBasedMatcher" ||
                             cls == "cv::SimpleBlobDetector" || cls == "cv::BackgroundSubtractorMOG2";
        for (const FormatName& f : kFormats) {
            if (f.flag != cv::FileStorage::FORMAT_YAML && !several) continue;
            // At the root, as a feature writes itself into a file and reads
            // itself from one.
            Storage st(w, std::string("settings") + f.extension, cv::FileStorage::WRITE | cv::FileStorage::MEMORY | f.flag);
            if (!w.tryCall("MF/cv::Algorithm/write@[cv::FileStorage]Ref#[void]", {self, st.self()})) continue;
            const std::string text = st.text();
            if (formatOfText(text).empty()) continue;  // nothing the class reads
            Seed s(derives(t, cls, "cv::DescriptorMatcher") ? Seed::Matcher : Seed::Settings, cls + " settings, written as " + f.name,
                   std::string("settings") + f.extension, text);
            s.cls = cls;
            out.push_back(s);
        }
    }
}

// Gradient histograms, decompositions, matchers with descriptors, blob
// detector parameters and optical flow.
void otherSeeds(Writer& w, std::vector<Seed>& out) {
    for (bool detector : {false, true}) {
        Input hog;
        if (!w.object("cv::HOGDescriptor", &hog)) break;
        if (detector) {
            const std::vector<float> people = cv::HOGDescriptor::getDefaultPeopleDetector();
            w.call("MF/cv::HOGDescriptor/setSVMDetector@[cv::_InputArray]ConstRef#[void]", {hog, w.in(cv::Mat(people).t())});
        }
        for (const FormatName& f : kFormats) {
            const std::string file = std::string("hog") + f.extension;
            w.call("MF/cv::HOGDescriptor/save@[std::string]ConstRef,[std::string]ConstRef#[void]", {hog, Writer::text(w.path(file))});
            Seed s{Seed::Hog, std::string("gradient histogram settings") + (detector ? " with the people detector" : "") +
                                  ", saved as " + f.name,
                   file, readFile(w.path(file))};
            s.cls = "cv::HOGDescriptor";
            s.topLevel = true;
            out.push_back(s);
        }
    }
    const cv::Mat samples = blobs(3, 4);
    for (const FormatName& f : kFormats) {
        CallResult pca;
        if (w.tryCall("A/cv::PCA@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[int]",
                      {w.in(samples), w.noArray(), Writer::integer(0), Writer::integer(2)}, &pca)) {
            Storage st(w, std::string("pca") + f.extension, cv::FileStorage::WRITE | cv::FileStorage::MEMORY | f.flag);
            w.call("MF/cv::PCA/write@[cv::FileStorage]Ref#[void]", {{pca.outputs.at(0), "pca"}, st.self()});
            Seed s{Seed::Pca, std::string("principal components, ") + f.name, std::string("pca") + f.extension, st.text()};
            s.cls = "cv::PCA";
            out.push_back(s);
        }
        CallResult lda;
        if (w.tryCall("A/cv::LDA@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int]",
                      {w.in(samples), w.in(labels(3, CV_32S)), Writer::integer(2)}, &lda)) {
            const std::string file = std::string("lda") + f.extension;
            w.call("MF/cv::LDA/save@[std::string]ConstRef#[void]", {{lda.outputs.at(0), "lda"}, Writer::text(w.path(file))});
            Seed s{Seed::Lda, std::string("linear discriminant, ") + f.name, file, readFile(w.path(file))};
            s.cls = "cv::LDA";
            out.push_back(s);
        }
        CallResult params;
        if (w.tryCall("A/cv::SimpleBlobDetector::Params", {}, &params)) {
            Storage st(w, std::string("blobs") + f.extension, cv::FileStorage::WRITE | cv::FileStorage::MEMORY | f.flag);
            w.call("MF/cv::SimpleBlobDetector::Params/write@[cv::FileStorage]Ref#[void]", {{params.outputs.at(0), "params"}, st.self()});
            Seed s{Seed::BlobParams, std::string("blob detector parameters, ") + f.name, std::string("blobs") + f.extension, st.text()};
            s.cls = "cv::SimpleBlobDetector::Params";
            out.push_back(s);
        }
    }
    // Matchers holding descriptors, written through the matcher's own write.
    for (const char* cls : {"cv::BFMatcher", "cv::FlannBasedMatcher"}) {
        Input m;
        if (!w.object(cls, &m)) continue;
        cv::Mat descriptors(6, 8, CV_32F);
        cv::randu(descriptors, 0, 1);
        Input list = w.trial().matrices({descriptors}, "descriptors");
        if (!w.tryCall("MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]",
                       {m, w.trial().proxyOver("cv::_InputArray", "std::__1::vector<cv::Mat, std::__1::allocator<cv::Mat>>", &list)}))
            continue;
        w.tryCall("MF/cv::DescriptorMatcher/train#[void]", {m});
        const std::string file = "matcher.yml";
        if (!w.tryCall("MF/cv::DescriptorMatcher/write@[std::string]ConstRef#[void]", {m, Writer::text(w.path(file))})) continue;
        Seed s{Seed::Matcher, std::string(cls) + " with descriptors, written by the matcher", file, readFile(w.path(file))};
        s.cls = cls;
        out.push_back(s);
    }
    cv::Mat flow(6, 8, CV_32FC2);
    cv::randu(flow, -2, 2);
    CallResult written;
    if (w.tryCall("F/cv::writeOpticalFlow@[std::string]ConstRef,[cv::_InputArray]ConstRef#[bool]",
                  {Writer::text(w.path("flow.flo")), w.in(flow)}, &written)) {
        Seed s{Seed::Flow, "optical flow 8x6", "flow.flo", readFile(w.path("flow.flo"))};
        out.push_back(s);
    }
}

// ---- cascades ----

// What a cut cascade keeps: its first stages, and the features they use
// (a prefix of the feature list, so that the indices stay as they are).
struct Kept {
    int stages = 2;
    int features = -1;  // -1: all
};

// Writes node `n` (named `name`, empty in a sequence) through the storage
// keys, keeping what `keep` says of a cascade.
void writeTree(Storage& st, const std::string& name, const cv::FileNode& n, const Kept& keep) {
    if (n.isMap()) {
        st.start(name, cv::FileNode::MAP);
        for (const cv::FileNode& child : n) {
            if (child.name() == "stageNum") st.write("stageNum", keep.stages);
            else writeTree(st, child.name(), child, keep);
        }
        st.end();
    } else if (n.isSeq()) {
        bool numbers = true;
        for (const cv::FileNode& child : n) numbers = numbers && (child.isInt() || child.isReal());
        st.start(name, cv::FileNode::SEQ | (numbers ? cv::FileNode::FLOW : 0));
        int i = 0;
        for (const cv::FileNode& child : n) {
            if (name == "stages" && i >= keep.stages) break;
            if (name == "features" && keep.features >= 0 && i >= keep.features) break;
            ++i;
            writeTree(st, "", child, keep);
        }
        st.end();
    } else if (n.isInt()) {
        st.write(name, static_cast<int>(n));
    } else if (n.isReal()) {
        st.write(name, static_cast<double>(n));
    } else if (n.isString()) {
        st.write(name, static_cast<std::string>(n));
    }
}

// The features the first stages of a cascade use: each node of a weak
// classifier is its two children, its feature's index and a threshold (or
// the eight words of a local binary pattern's subset).
Kept keptOf(const cv::FileNode& cascade, int stages) {
    Kept k;
    k.stages = stages;
    const std::string type = cascade["featureType"].isString() ? static_cast<std::string>(cascade["featureType"]) : "";
    const int stride = type == "LBP" ? 11 : type == "HAAR" || type == "HOG" ? 4 : 0;
    if (stride == 0 || !cascade["features"].isSeq()) return k;
    int most = -1, s = 0;
    for (const cv::FileNode& stage : cascade["stages"]) {
        if (s++ >= stages) break;
        for (const cv::FileNode& weak : stage["weakClassifiers"]) {
            const cv::FileNode nodes = weak["internalNodes"];
            for (int i = 2; i < static_cast<int>(nodes.size()); i += stride) most = std::max(most, static_cast<int>(nodes[i]));
        }
    }
    k.features = most + 1;
    return k;
}

void cascadeSeeds(Writer& w, std::vector<Seed>& out) {
    const std::filesystem::path data = "/usr/share/opencv4";
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"haarcascades", "lbpcascades"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(data / folder, ec))
            if (e.path().extension() == ".xml") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string text = readFile(file);
        Seed whole{Seed::Cascade, "cascade " + file.filename().string() + " as installed", "cascade.xml", text};
        whole.cls = "cv::CascadeClassifier";
        whole.topLevel = true;
        whole.mutated = false;
        out.push_back(whole);
        // Its first two stages, written anew through the storage keys.
        cv::FileStorage original(file.string(), cv::FileStorage::READ);
        const cv::FileNode top = original.getFirstTopLevelNode();
        if (top.empty() || !top.isMap()) continue;
        const bool several = file.filename() == "haarcascade_frontalface_default.xml" ||
                             file.filename() == "lbpcascade_frontalface_improved.xml" ||
                             file.filename() == "haarcascade_licence_plate_rus_16stages.xml";
        for (const FormatName& f : kFormats) {
            if (f.flag != cv::FileStorage::FORMAT_XML && !several) continue;
            Storage st(w, std::string("cascade") + f.extension, cv::FileStorage::WRITE | cv::FileStorage::MEMORY | f.flag);
            writeTree(st, top.name(), top, keptOf(top, 2));
            Seed s{Seed::Cascade, "the first two stages of " + file.filename().string() + ", written as " + f.name,
                   std::string("cascade") + f.extension, st.text()};
            s.cls = "cv::CascadeClassifier";
            s.topLevel = true;
            out.push_back(s);
        }
    }
}

// ---- CSV ----

void csvSeeds(std::vector<Seed>& out) {
    std::string numbers = "a,b,c,label\n", words, missing;
    for (int i = 0; i < 12; ++i) {
        numbers += std::to_string(i % 4) + "," + std::to_string(i * 0.5) + "," + std::to_string(10 - i) + "," + std::to_string(i % 3) + "\n";
        words += std::string(i % 2 ? "red" : "blue") + ";" + std::to_string(i) + ";" + std::to_string(i % 3 == 0 ? 1 : 2) + "\n";
        missing += (i % 5 == 0 ? std::string("?") : std::to_string(i)) + "," + std::to_string(2 * i) + ",class" + std::to_string(i % 2) + "\n";
    }
    Seed a{Seed::Csv, "CSV of numbers with a header line", "data.csv", numbers};
    a.headerLines = 1;
    out.push_back(a);
    Seed b{Seed::Csv, "CSV with a categorical first column and ';'", "data.csv", words};
    b.responseStart = 0;
    b.varTypes = "cat[0],ord[1-2]";
    b.delimiter = ';';
    out.push_back(b);
    Seed c{Seed::Csv, "CSV with missing values and word responses", "data.csv", missing};
    out.push_back(c);
}

// ---- generated documents ----

void generatedSeeds(std::vector<Seed>& out) {
    auto add = [&](const std::string& name, const std::string& file, std::string text) {
        Seed s{Seed::Generated, name, file, std::move(text)};
        s.mutated = false;
        out.push_back(std::move(s));
    };
    auto repeat = [](const std::string& piece, std::size_t n) {
        std::string s;
        s.reserve(piece.size() * n);
        for (std::size_t i = 0; i < n; ++i) s += piece;
        return s;
    };
    for (std::size_t depth : {1000u, 10000u, 100000u, 1000000u}) {
        const std::string d = std::to_string(depth);
        add("YAML sequences nested " + d + " deep", "deep.yml", "%YAML:1.0\n---\na: " + repeat("[", depth) + "1" + repeat("]", depth) + "\n");
        add("YAML maps nested " + d + " deep", "deep.yml", "%YAML:1.0\n---\na: " + repeat("{a: ", depth) + "1" + repeat("}", depth) + "\n");
        add("JSON arrays nested " + d + " deep", "deep.json", "{\"a\": " + repeat("[", depth) + "1" + repeat("]", depth) + "}\n");
        add("JSON objects nested " + d + " deep", "deep.json", "{\"a\": " + repeat("{\"a\": ", depth) + "1" + repeat("}", depth) + "}\n");
        add("XML elements nested " + d + " deep", "deep.xml",
            "<?xml version=\"1.0\"?>\n<opencv_storage>\n" + repeat("<a>", depth) + "1" + repeat("</a>", depth) + "\n</opencv_storage>\n");
    }
    for (std::size_t depth : {1000u, 3000u}) {
        std::string s = "%YAML:1.0\n---\n";
        for (std::size_t i = 0; i < depth; ++i) s += std::string(i, ' ') + "a:\n";
        add("YAML block maps nested " + std::to_string(depth) + " deep", "deep.yml", s + std::string(depth, ' ') + "1\n");
    }
    const std::string big(1 << 20, 'x'), key(1 << 17, 'k');
    add("YAML string of 1 MiB", "long.yml", "%YAML:1.0\n---\na: \"" + big + "\"\n");
    add("XML string of 1 MiB", "long.xml", "<?xml version=\"1.0\"?>\n<opencv_storage>\n<a>" + big + "</a>\n</opencv_storage>\n");
    add("JSON string of 1 MiB", "long.json", "{\"a\": \"" + big + "\"}\n");
    add("YAML key of 128 KiB", "long.yml", "%YAML:1.0\n---\n" + key + ": 1\n");
    add("XML element name of 128 KiB", "long.xml", "<?xml version=\"1.0\"?>\n<opencv_storage>\n<" + key + ">1</" + key + ">\n</opencv_storage>\n");
    add("JSON key of 128 KiB", "long.json", "{\"" + key + "\": 1}\n");
    add("a document of 100,000 keys", "many.yml", [&] {
        std::string s = "%YAML:1.0\n---\n";
        for (int i = 0; i < 100000; ++i) s += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
        return s;
    }());
    for (const auto& [text, name] : std::vector<std::pair<std::string, const char*>>{
             {"", "an empty document"},
             {"\xef\xbb\xbf", "a byte-order mark alone"},
             {"%YAML:1.0", "the YAML directive alone"},
             {"%YAML:1.0\n---\n", "a YAML document without content"},
             {"{", "an opening brace alone"},
             {"{}", "an empty JSON object"},
             {"<?xml", "the start of an XML declaration"},
             {"<?xml version=\"1.0\"?>", "an XML declaration alone"},
             {"<?xml version=\"1.0\"?>\n<opencv_storage>", "an XML root that never closes"},
             {"   \n\n\t", "white space"},
             {std::string("%YAML:1.0\n---\na: 1\0b: 2\n", 24), "YAML with a NUL"},
             {"%YAML:1.0\n---\n\xff\xfe: \xc3\x28\n", "YAML with bytes that are not UTF-8"}})
        for (const char* ext : {".yml", ".xml", ".json"}) add(std::string(name) + " named " + ext, std::string("doc") + ext, text);
}

}  // namespace

std::string gzipped(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string gunzipped(const std::string& bytes) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
    std::string out;
    char buffer[1 << 14];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

std::vector<Seed> makeSeeds(const Tables& t) {
    Writer w(t);
    std::vector<Seed> out;
    storageSeeds(w, out);
    learnerSeeds(w, out);
    settingsSeeds(w, out);
    otherSeeds(w, out);
    cascadeSeeds(w, out);
    csvSeeds(out);
    generatedSeeds(out);
    return out;
}

}  // namespace probe::detail
