#include "Readers.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include "Benign.hpp"
#include "Knowledge.hpp"
#include "Recipes.hpp"

namespace probe::detail {
namespace {

const char* const kStorage = "A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef";
const char* const kPredict = "MF/cv::ml::StatModel/predict@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[float]";
// Nodes read through the keys, at most, per storage: the first ones of the
// document, depth first.
constexpr std::size_t kNodes = 200;

// The key the child is in, where the probe itself reads the library's
// objects in process (a death there is the probe's reading, named as such).
void inProbe(const char* what) {
    note("probe: %s", what);
    if (gSlot == nullptr) return;
    std::strncpy(gSlot->key, what, sizeof gSlot->key - 1);
}

Input integer(long long v) { return {HArray::scalar<long long>(v), "int64 " + std::to_string(v)}; }
Input text(const std::string& s) { return {HArray::str(s), "string \"" + printable(s) + "\""}; }

Input in(Trial& trial, const cv::Mat& m, const std::string& what) {
    const Input mat = trial.matrix(m, what);
    return trial.proxyOver("cv::_InputArray", "cv::Mat", &mat);
}
Input out(Trial& trial) {
    const Input mat = trial.matrix(cv::Mat(), "empty (to fill)");
    return trial.proxyOver("cv::_OutputArray", "cv::Mat", &mat);
}
Input emptyVector(Trial& trial, const Tables& t, const std::string& element) {
    const Key* bySize = t.find("V/" + element + "/createBySize");
    if (bySize == nullptr) return trial.nullHandle(element, "no array of them");
    const CallResult r = trial.call(*bySize, {integer(0)});
    if (!r.ok() || !isContainer(r.outputs[0])) return trial.nullHandle(element, "createBySize failed");
    return {r.outputs[0], element + " array, empty"};
}

// The object behind a handle the library made, read in this process.
template <class T>
const T* behind(const Input& h) {
    testhost::HandleFields f;
    if (!isHandle(h.array, &f) || f.address == 0) return nullptr;
    return reinterpret_cast<const T*>(f.address);
}

// An image for the detectors: a light square on a dark ground with a
// gradient, `rows` by `cols`, 8-bit grey.
cv::Mat image(int rows, int cols) {
    cv::Mat m(rows, cols, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) m.at<unsigned char>(y, x) = static_cast<unsigned char>((x * 3 + y * 2) % 97);
    m(cv::Rect(cols / 4, rows / 4, cols / 2, rows / 2)).setTo(220);
    return m;
}

// The classes whose keys an object of `cls` takes: its own and its bases'.
std::vector<std::string> ownersOf(const Tables& t, const std::string& cls) {
    std::vector<std::string> out{cls};
    const auto row = t.classes.find(cls);
    if (row == t.classes.end()) return out;
    for (const auto& [name, r] : t.classes)
        if (std::find(r.derived.begin(), r.derived.end(), row->second.id) != r.derived.end()) out.push_back(name);
    return out;
}

// Calls `k` on `self` with the fewest inputs it takes: `picture` for an
// input array, an empty matrix for an output, empty arrays, 0 for numbers
// (`index` for the first integer); false where it takes another kind.
bool callFewest(Trial& trial, const Tables& t, const Key& k, const Input& self, const cv::Mat& picture, long long index = 0) {
    if (k.counts.empty() || k.counts.front() < 1) return false;
    std::vector<Input> inputs{self};
    bool first = true;
    for (std::size_t i = 0; static_cast<int>(inputs.size()) < k.counts.front() && i < k.params.size(); ++i) {
        const Type& p = k.params[i];
        if (p.kind == Kind::Integer || p.kind == Kind::Enumeration) {
            inputs.push_back(integer(first ? index : 0));
            first = false;
        } else if (p.kind == Kind::Boolean) {
            inputs.push_back(integer(0));
        } else if (p.kind == Kind::Floating) {
            inputs.push_back({HArray::scalar<double>(0), "double 0"});
        } else if (p.kind == Kind::Object && p.name == "cv::_InputArray") {
            inputs.push_back(in(trial, picture, "the image"));
        } else if (p.kind == Kind::Object && (p.name == "cv::_OutputArray" || p.name == "cv::_InputOutputArray")) {
            inputs.push_back(out(trial));
        } else if (p.kind == Kind::Vector) {
            inputs.push_back(emptyVector(trial, t, p.name));
        } else {
            return false;
        }
    }
    trial.call(k, inputs);
    return true;
}

// Every getter of the object (its own and its bases'), and its data members'
// reads; getters that take an index with 0, 1 and 2.
void getters(Trial& trial, const Tables& t, const std::string& cls, const Input& self) {
    for (const std::string& owner : ownersOf(t, cls)) {
        if (const auto it = t.methodsOf.find(owner); it != t.methodsOf.end())
            for (std::size_t k : it->second) {
                const Key& key = t.keys[k];
                if (!(startsWith(key.member, "get") || startsWith(key.member, "is") || key.member == "empty" ||
                      startsWith(key.member, "check")))
                    continue;
                const bool indexed = !key.params.empty() && key.params[0].kind == Kind::Integer;
                for (long long i = 0; i < (indexed ? 3 : 1); ++i)
                    if (!callFewest(trial, t, key, self, cv::Mat(), i)) break;
            }
        for (const Key& key : t.keys)
            if (key.family == Family::Get && key.scope == owner && !key.counts.empty() && key.counts.front() == 1)
                trial.call(key, {self});
    }
}

// ---- uses ----

void useLearner(Trial& trial, const Tables& t, const std::string& cls, const Input& self) {
    int width = 2;
    if (const Key* vars = t.find("MF/cv::ml::StatModel/getVarCount#[int]")) {
        const CallResult r = trial.call(*vars, {self});
        if (r.ok()) width = static_cast<int>(std::clamp<long long>(r.outputs[0].scalarValue<long long>(), 1, 64));
    }
    cv::Mat sample(3, width, CV_32F);
    for (int i = 0; i < sample.rows; ++i)
        for (int j = 0; j < width; ++j) sample.at<float>(i, j) = static_cast<float>(4 * i + j % 3);
    if (const Key* predict = t.find(kPredict)) {
        const bool trees = cls == "cv::ml::DTrees" || cls == "cv::ml::RTrees" || cls == "cv::ml::Boost";
        std::vector<long long> flags{0, cv::ml::StatModel::RAW_OUTPUT};
        if (trees) flags.insert(flags.end(), {cv::ml::DTrees::PREDICT_SUM, cv::ml::DTrees::PREDICT_MAX_VOTE});
        for (long long f : flags)
            trial.call(*predict, {self, in(trial, sample, "3 samples of the model's width"), out(trial), integer(f)});
    }
    if (const Key* predict2 = t.find("MF/cv::ml::EM/predict2@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[cv::Vec<double, 2>]");
        predict2 && cls == "cv::ml::EM")
        trial.call(*predict2, {self, in(trial, sample.row(0).clone(), "1 sample of the model's width"), out(trial)});
    getters(trial, t, cls, self);
}

void useCascade(Trial& trial, const Tables& t, const std::string& cls, const Input& self) {
    const cv::Mat picture = image(96, 96);
    for (const std::string& owner : ownersOf(t, cls))
        if (const auto it = t.methodsOf.find(owner); it != t.methodsOf.end())
            for (std::size_t k : it->second)
                if (t.keys[k].member == "detectMultiScale") callFewest(trial, t, t.keys[k], self, picture);
    getters(trial, t, cls, self);
}

void useHog(Trial& trial, const Tables& t, const std::string& cls, const Input& self) {
    const cv::Mat picture = image(128, 64);
    if (const auto it = t.methodsOf.find(cls); it != t.methodsOf.end())
        for (std::size_t k : it->second) {
            const std::string& m = t.keys[k].member;
            if (m == "compute" || m == "detect" || m == "detectMultiScale" || m == "computeGradient" || m == "detectROI" ||
                m == "detectMultiScaleROI")
                callFewest(trial, t, t.keys[k], self, picture);
        }
    getters(trial, t, cls, self);
}

// A decomposition's projections, on samples as wide as what it read.
void useDecomposition(Trial& trial, const Tables& t, const std::string& cls, const Input& self) {
    int width = 4, components = 2;
    if (cls == "cv::PCA") {
        if (const auto* p = behind<cv::PCA>(self)) {
            width = std::clamp(p->mean.cols, 1, 64);
            components = std::clamp(p->eigenvectors.rows, 1, 64);
        }
    } else if (const auto* l = behind<cv::LDA>(self)) {
        const cv::Mat v = l->eigenvectors();
        width = std::clamp(v.rows, 1, 64);
        components = std::clamp(v.cols, 1, 64);
    }
    inProbe("read the decomposition's sizes");
    const cv::Mat samples = cv::Mat::ones(2, width, CV_64F), projected = cv::Mat::ones(2, components, CV_64F);
    for (const std::string& method : cls == "cv::PCA" ? std::vector<std::string>{"project", "backProject"}
                                                      : std::vector<std::string>{"project", "reconstruct"})
        if (const Key* k = t.find("MF/" + cls + "/" + method + "@[cv::_InputArray]ConstRef#[cv::Mat]"))
            trial.call(*k, {self, in(trial, method == "project" ? samples : projected, "2 samples")});
    getters(trial, t, cls, self);
}

// What a storage holds: every stream's root and the first top-level node,
// and the nodes under them (the first kNodes, depth first), each through
// every node key; a node's children are found by reading the node in
// process and made through the node constructor at their positions.
void useStorage(Trial& trial, const Tables& t, const Input& storage) {
    std::vector<const Key*> nodeKeys;
    if (const auto it = t.methodsOf.find("cv::FileNode"); it != t.methodsOf.end())
        for (std::size_t k : it->second)
            if (!t.keys[k].counts.empty() && t.keys[k].counts.front() == 1) nodeKeys.push_back(&t.keys[k]);
    const Key* at = t.find("A/cv::FileNode@[cv::FileStorage]ConstPtr,[unsigned long],[unsigned long]");
    const Key* remaining = t.find("MF/cv::FileNodeIterator/remaining#[unsigned long]");
    auto readNode = [&](const Input& node) {
        for (const Key* k : nodeKeys) {
            const CallResult r = trial.call(*k, {node});
            if (remaining != nullptr && k->member == "begin" && r.ok()) trial.call(*remaining, {{r.outputs[0], "its iterator"}});
        }
    };
    std::vector<Input> roots;
    if (const Key* root = t.find("MF/cv::FileStorage/root@[int]#[cv::FileNode]"))
        for (long long s = 0; s < 3; ++s) {
            const CallResult r = trial.call(*root, {storage, integer(s)});
            if (r.ok()) roots.push_back({r.outputs[0], "root " + std::to_string(s)});
        }
    if (const Key* first = t.find("MF/cv::FileStorage/getFirstTopLevelNode#[cv::FileNode]")) {
        const CallResult r = trial.call(*first, {storage});
        if (r.ok()) readNode({r.outputs[0], "the first top-level node"});
    }
    std::size_t visited = 0;
    for (const Input& root : roots) {
        std::vector<std::pair<std::size_t, std::size_t>> positions;
        inProbe("walk the nodes of the storage in process");
        if (const auto* n = behind<cv::FileNode>(root)) {
            std::vector<cv::FileNode> todo{*n};
            while (!todo.empty() && visited + positions.size() < kNodes) {
                const cv::FileNode node = todo.back();
                todo.pop_back();
                positions.push_back({node.blockIdx, node.ofs});
                if (node.isMap() || node.isSeq()) {
                    std::vector<cv::FileNode> children;
                    for (cv::FileNodeIterator it = node.begin(), end = node.end(); it != end && children.size() < kNodes; ++it)
                        children.push_back(*it);
                    todo.insert(todo.end(), children.rbegin(), children.rend());
                }
            }
        }
        for (const auto& [block, ofs] : positions) {
            ++visited;
            if (at == nullptr) {
                readNode(root);
                break;
            }
            const CallResult r =
                trial.call(*at, {storage, {HArray::scalar<long long>(static_cast<long long>(block)), "block " + std::to_string(block)},
                                 {HArray::scalar<long long>(static_cast<long long>(ofs)), "offset " + std::to_string(ofs)}});
            if (r.ok()) readNode({r.outputs[0], "the node at " + std::to_string(block) + "/" + std::to_string(ofs)});
        }
    }
}

void useTrainData(Trial& trial, const Tables& t, const Input& data) {
    getters(trial, t, "cv::ml::TrainData", data);
    // A small tree trained on it.
    const Key* create = t.find("MF/static/cv::ml::DTrees/create#[cv::Ptr<cv::ml::DTrees>]");
    const Key* adaptor = t.find("MF/static/BasePtr<cv::ml::DTrees>/getBasePtr@[cv::Ptr<cv::ml::DTrees>]#[cv::ml::DTrees]Ptr");
    const Key* train = t.find("MF/cv::ml::StatModel/train@[cv::Ptr<cv::ml::TrainData>]ConstRef,[int]#[bool]");
    if (!create || !adaptor || !train) return;
    const CallResult p = trial.call(*create, {});
    if (!p.ok()) return;
    const CallResult tree = trial.call(*adaptor, {{p.outputs[0], "a tree's pointer"}});
    if (!tree.ok()) return;
    const Input self{tree.outputs[0], "a tree"};
    for (const auto& [setter, v] : {std::pair<const char*, long long>{"MF/cv::ml::DTrees/setMaxDepth@[int]#[void]", 3},
                                    {"MF/cv::ml::DTrees/setCVFolds@[int]#[void]", 0}})
        if (const Key* k = t.find(setter)) trial.call(*k, {self, integer(v)});
    const CallResult trained = trial.call(*train, {self, data});
    if (trained.ok()) useLearner(trial, t, "cv::ml::DTrees", self);
}

// The use of an object of `cls` that a reader made or filled.
void use(Trial& trial, const Values& values, const std::string& cls, const Input& self) {
    const Tables& t = values.tables();
    if (startsWith(cls, "cv::ml::") && cls != "cv::ml::TrainData") return useLearner(trial, t, cls, self);
    if (cls == "cv::CascadeClassifier" || cls == "cv::BaseCascadeClassifier") return useCascade(trial, t, cls, self);
    if (cls == "cv::HOGDescriptor") return useHog(trial, t, cls, self);
    if (cls == "cv::PCA" || cls == "cv::LDA") return useDecomposition(trial, t, cls, self);
    if (cls == "cv::SimpleBlobDetector::Params") {
        const Key* create = t.find("MF/static/cv::SimpleBlobDetector/create@[cv::SimpleBlobDetector::Params]ConstRef#[cv::Ptr<cv::SimpleBlobDetector>]");
        if (create == nullptr) return;
        const CallResult p = trial.call(*create, {self});
        if (!p.ok()) return;
        for (const Recipe& r : recipesFor(t, "cv::SimpleBlobDetector"))
            if (r.factory >= 0) {
                const CallResult d = trial.call(t.keys[r.key], {{p.outputs[0], "the detector's pointer"}});
                if (d.ok()) use(trial, values, "cv::SimpleBlobDetector", {d.outputs[0], "the detector"});
                return;
            }
        return;
    }
    for (std::size_t k : values.mainsOf(cls)) values.callBenignly(trial, t.keys[k], self, cls);
    getters(trial, t, cls, self);
}

// The object a static load gave, through the adaptor over its pointer.
bool adapted(Trial& trial, const Tables& t, const std::string& cls, const CallResult& r, Input* object) {
    if (!r.ok() || !isHandle(r.outputs[0])) return false;
    const Key* adaptor = t.find("MF/static/BasePtr<" + cls + ">/getBasePtr@[cv::Ptr<" + cls + ">]#[" + cls + "]Ptr");
    if (adaptor == nullptr) return false;
    const CallResult got = trial.call(*adaptor, {{r.outputs[0], "the loaded pointer"}});
    if (!got.ok() || !isHandle(got.outputs[0])) return false;
    *object = {got.outputs[0], "the " + cls + " loaded"};
    // An empty pointer adapts to address 0.
    testhost::HandleFields f;
    return isHandle(got.outputs[0], &f) && f.address != 0;
}

std::vector<Input> withDefaults(const Key& k, std::vector<Input> given) {
    if (!k.counts.empty() && static_cast<int>(given.size()) < k.counts.front())
        while (static_cast<int>(given.size()) < k.counts.front()) given.push_back(text(""));
    return given;
}

}  // namespace

std::vector<Reader> readReaders(const std::string& path, const std::string& keysPath, const Tables& t) {
    static const std::map<std::string, Reader::How> kHows = {
        {"storage-file", Reader::StorageFile}, {"storage-memory", Reader::StorageMemory}, {"storage-open", Reader::StorageOpen},
        {"static-load", Reader::StaticLoad},   {"construct", Reader::Construct},          {"load-file", Reader::LoadFile},
        {"read-node", Reader::ReadNode},       {"read-file", Reader::ReadFile},           {"load-storage", Reader::LoadStorage},
        {"csv", Reader::Csv},                  {"flow", Reader::Flow}};
    static const std::map<std::string, Seed::Kind> kDocuments = {
        {"storage", Seed::Storage}, {"model", Seed::Model}, {"settings", Seed::Settings}, {"matcher", Seed::Matcher},
        {"cascade", Seed::Cascade}, {"hog", Seed::Hog},     {"pca", Seed::Pca},           {"lda", Seed::Lda},
        {"blob", Seed::BlobParams}, {"csv", Seed::Csv},     {"flow", Seed::Flow}};
    static const std::map<std::string, Reader::Whose> kWhose = {
        {"any", Reader::Any}, {"class", Reader::OwnClass}, {"derived", Reader::Derived}};
    std::vector<Reader> out;
    auto take = [&](const KnownRow& row) {
        // A row of no documents is the generator's and the tests' alone.
        if (row.fields[2] == "-") return;
        const auto how = kHows.find(row.fields[0]);
        if (how == kHows.end()) row.fail("no reader reads as " + row.fields[0]);
        Reader r{how->second, 0, row.fields[1] == "-" ? "" : row.fields[1], false, {}, Reader::Any};
        // The readers of a document's text or of a node read only what a
        // storage holds; the others take a file name.
        r.fileOnly = r.how != Reader::StorageMemory && r.how != Reader::ReadNode && r.how != Reader::LoadStorage;
        for (const std::string& d : listOf(row.fields[2])) {
            const auto kind = kDocuments.find(d);
            if (kind == kDocuments.end()) row.fail("no seeds are " + d);
            r.documents.push_back(kind->second);
        }
        const auto whose = kWhose.find(row.fields[3]);
        if (whose == kWhose.end()) row.fail("documents are of any class, its class or derived: " + row.fields[3]);
        r.whose = whose->second;
        for (std::size_t k = 0; k < t.keys.size(); ++k)
            if (row.selects(t.keys[k]) && !t.keys[k].counts.empty()) {
                Reader each = r;
                each.key = k;
                if (each.cls == "{class}") each.cls = t.keys[k].scope;
                out.push_back(std::move(each));
            }
    };
    RowFailures failures;
    for (const KnownRow& row : readKnownRows(path, 6, 6, "selector, how, class, documents, whose, reason", keysPath, t, failures)) {
        try {
            take(row);
        } catch (const std::runtime_error& e) {
            failures.add(e.what());
        }
    }
    failures.raise();
    return out;
}

std::vector<std::size_t> fileReaders(const std::vector<Reader>& all) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].fileOnly || all[i].how == Reader::StorageMemory) out.push_back(i);
    return out;
}

std::vector<std::size_t> readersOf(const Tables& t, const std::vector<Reader>& all, const Seed& seed) {
    if (seed.kind == Seed::Generated) return fileReaders(all);
    std::vector<std::size_t> out;
    auto derives = [&](const std::string& base) {
        if (seed.cls == base) return true;
        const auto b = t.classes.find(base), c = t.classes.find(seed.cls);
        return b != t.classes.end() && c != t.classes.end() &&
               std::find(b->second.derived.begin(), b->second.derived.end(), c->second.id) != b->second.derived.end();
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Reader& r = all[i];
        if (std::find(r.documents.begin(), r.documents.end(), seed.kind) == r.documents.end()) continue;
        const bool take = r.whose == Reader::Any || (r.whose == Reader::OwnClass && r.cls == seed.cls) ||
                          (r.whose == Reader::Derived && derives(t.keys[r.key].scope));
        if (take) out.push_back(i);
    }
    // Learners' and settings' documents are also read as plain storage.
    if (seed.kind != Seed::Storage && seed.kind != Seed::Csv && seed.kind != Seed::Flow)
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].how == Reader::StorageMemory) out.push_back(i);
    return out;
}

void readAndUse(Trial& trial, const Values& values, const Reader& r, const Seed& seed, const std::string& path,
                const std::string& docText) {
    const Tables& t = values.tables();
    const Key& key = t.keys[r.key];
    const std::string cls = r.cls.empty() ? seed.cls : r.cls;
    auto storageOn = [&](const std::string& what, int flags, Input* storage) {
        const Key* open = t.find(kStorage);
        if (open == nullptr) return false;
        const CallResult got = trial.call(*open, {text(what), integer(flags)});
        if (!got.ok()) return false;
        *storage = {got.outputs[0], "the storage"};
        return true;
    };
    switch (r.how) {
        case Reader::StorageFile:
        case Reader::StorageMemory: {
            Input storage;
            if (storageOn(r.how == Reader::StorageFile ? path : docText,
                          r.how == Reader::StorageFile ? cv::FileStorage::READ : cv::FileStorage::READ | cv::FileStorage::MEMORY, &storage))
                useStorage(trial, t, storage);
            return;
        }
        case Reader::StorageOpen: {
            const Key* make = t.find("A/cv::FileStorage");
            if (make == nullptr) return;
            const CallResult s = trial.call(*make, {});
            if (!s.ok()) return;
            const Input storage{s.outputs[0], "a storage"};
            const CallResult opened = trial.call(key, {storage, text(path), integer(cv::FileStorage::READ)});
            if (opened.ok() && opened.outputs[0].scalarValue<long long>() != 0) useStorage(trial, t, storage);
            return;
        }
        case Reader::StaticLoad: {
            Input object;
            if (adapted(trial, t, cls, trial.call(key, {text(path)}), &object)) use(trial, values, cls, object);
            return;
        }
        case Reader::Construct: {
            const CallResult made = trial.call(key, {text(path)});
            if (made.ok() && isHandle(made.outputs[0])) use(trial, values, cls, {made.outputs[0], "the " + cls + " made"});
            return;
        }
        case Reader::LoadFile:
        case Reader::ReadFile: {
            Input object;
            if (!makeWithDefaults(trial, t, cls, &object)) return;
            const CallResult loaded = trial.call(key, withDefaults(key, {object, text(path)}));
            if (loaded.errorCalls == 0) use(trial, values, cls, object);
            return;
        }
        case Reader::ReadNode:
        case Reader::LoadStorage: {
            if (cls.empty()) return;
            Input object, storage;
            if (!makeWithDefaults(trial, t, cls, &object)) return;
            if (r.how == Reader::LoadStorage) {
                if (!storageOn(path, cv::FileStorage::READ, &storage)) return;
                if (trial.call(key, {object, storage}).errorCalls == 0) use(trial, values, cls, object);
                return;
            }
            if (!storageOn(docText, cv::FileStorage::READ | cv::FileStorage::MEMORY, &storage)) return;
            const Key* node = t.find(seed.topLevel ? "MF/cv::FileStorage/getFirstTopLevelNode#[cv::FileNode]"
                                                   : "MF/cv::FileStorage/root@[int]#[cv::FileNode]");
            if (node == nullptr) return;
            const CallResult n = trial.call(*node, {storage});
            if (!n.ok()) return;
            if (trial.call(key, {object, {n.outputs[0], "the node"}}).errorCalls == 0) use(trial, values, cls, object);
            return;
        }
        case Reader::Csv: {
            std::vector<Input> in{text(path), integer(seed.headerLines), integer(seed.responseStart), integer(seed.responseEnd),
                                  text(seed.varTypes), integer(seed.delimiter), integer(seed.missing)};
            const int most = key.counts.empty() ? 0 : key.counts.back();
            in.resize(std::min<std::size_t>(in.size(), static_cast<std::size_t>(most)));
            Input data;
            const CallResult loaded = trial.call(key, in);
            if (adapted(trial, t, "cv::ml::TrainData", loaded, &data)) useTrainData(trial, t, data);
            return;
        }
        case Reader::Flow: {
            const CallResult flow = trial.call(key, {text(path)});
            if (!flow.ok()) return;
            const Input m{flow.outputs[0], "the flow read"};
            if (const Key* norm = t.find("F/cv::norm@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[double]"))
                trial.call(*norm, {trial.proxyOver("cv::_InputArray", "cv::Mat", &m)});
            return;
        }
    }
}

}  // namespace probe::detail
