// Helpers of the machine-learning suites: keys of the learners' factories and
// adaptors, learners held through their shared-pointer handles
// (common/pointers.hpp), training data made through the library,
// deterministic samples, scratch files for the models a learner saves, and a
// guard check that runs a call in a child process, saved models' texts
// changed and read through the read key.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <opencv2/ml.hpp>

#include "common/algorithms.hpp"
#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/madeobjects.hpp"
#include "common/onethread.hpp"
#include "common/pointers.hpp"
#include "common/scratch.hpp"

namespace mlt {

using namespace algotest;
using libtest::LibraryTest;
using testhost::makeContainer;
using testhost::makeHandle;
using hostarrays::arrayLength;
using hostarrays::deleteArray;
using hostarrays::newArray;

inline constexpr std::uint32_t kTrainData = classid::of<cv::ml::TrainData>, kParamGrid = classid::of<cv::ml::ParamGrid>,
                               kStatModel = classid::of<cv::ml::StatModel>, kSvm = classid::of<cv::ml::SVM>,
                               kKernel = classid::of<cv::ml::SVM::Kernel>, kNode = classid::of<cv::ml::DTrees::Node>,
                               kSplit = classid::of<cv::ml::DTrees::Split>,
                               kPtrTrainData = classid::of<cv::Ptr<cv::ml::TrainData>>,
                               kPtrParamGrid = classid::of<cv::Ptr<cv::ml::ParamGrid>>;

using pointers::basePtrKey;
using pointers::createKey;
using pointers::ptrOf;

// The object a shared-pointer handle's cv::Ptr holds (same process).
template <typename T>
cv::Ptr<T>& sharedOf(const HArray& h) {
    return objectOf<cv::Ptr<T>>(h);
}

// A learner made by its create key (or taken over from a key's pointer)
// and opened through its adaptor; l(key, inputs) calls a method key on it.
using Learner = pointers::Held;

// Sets a learner's training criteria through its class's setter key, e.g.
// setCriteria(l, "cv::ml::SVM", cv::TermCriteria::EPS, 0, 1e-3).
inline void setCriteria(Learner& l, const std::string& klass, int type, int count, double epsilon) {
    HArray t = i64(type), c = i64(count), e = f64(epsilon);
    const HArray criteria = one(call("A/cv::TermCriteria@[int],[int],[double]", {&t, &c, &e}));
    expectSilent(l("MF/" + klass + "/setTermCriteria@[cv::TermCriteria]ConstRef#[void]", {&criteria}));
    release("cv::TermCriteria", criteria);
}

inline const char* const kCreateData =
    "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_InputArray]"
    "ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Ptr<cv::ml::TrainData>]";
inline const char* const kLoadCsv =
    "MF/static/cv::ml::TrainData/loadFromCSV@[std::string]ConstRef,[int],[int],[int],[std::string]ConstRef,[char],[char]#"
    "[cv::Ptr<cv::ml::TrainData>]";
inline const char* const kTrainOnData = "MF/cv::ml::StatModel/train@[cv::Ptr<cv::ml::TrainData>]ConstRef,[int]#[bool]";
inline const char* const kTrainOnArrays = "MF/cv::ml::StatModel/train@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[bool]";
inline const char* const kPredict = "MF/cv::ml::StatModel/predict@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[float]";
inline const char* const kCalcError =
    "MF/cv::ml::StatModel/calcError@[cv::Ptr<cv::ml::TrainData>]ConstRef,[bool],[cv::_OutputArray]ConstRef#[float]";
inline const char* const kSave = "MF/cv::Algorithm/save@[std::string]ConstRef#[void]";

// Training data made through the create key over library matrices holding
// the test's: the owning shared-pointer handle and the borrowed object handle.
struct Data {
    made::Objects proxies;
    HArray ptr, object;
    Data(const cv::Mat& samples, const cv::Mat& responses, int layout = cv::ml::ROW_SAMPLE) {
        HArray s = proxies.in(samples), r = proxies.in(responses), l = libtest::i64(layout);
        ptr = one(call(kCreateData, {&s, &l, &r}));
        object = one(call(basePtrKey("cv::ml::TrainData"), {&ptr}));
    }
    ~Data() { release(ptrOf("cv::ml::TrainData"), ptr); }
    const cv::Ptr<cv::ml::TrainData>& shared() const { return sharedOf<cv::ml::TrainData>(ptr); }
};

// Two classes of samples around two centres, deterministic for a seed.
inline cv::Mat blobSamples(int n, int dims, unsigned seed = 7) {
    cv::Mat m(n, dims, CV_32F);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::NORMAL, 0, 1);
    for (int i = 0; i < n; ++i)
        if (i % 2) m.row(i) += 3.0;
    return m;
}
inline cv::Mat blobLabels(int n) {
    cv::Mat m(n, 1, CV_32S);
    for (int i = 0; i < n; ++i) m.at<int>(i) = i % 2;
    return m;
}
inline cv::Mat floatLabels(int n) {
    cv::Mat m;
    blobLabels(n).convertTo(m, CV_32F);
    return m;
}

// A file in a fresh scratch directory, removed with it.
using TempFile = scratch::File;

// A model's document as the keys that read it take it: a file of a fresh
// scratch directory for the loads, and the text itself, which a storage
// opened in memory reads for a read into an existing learner.
struct Document {
    std::string text;
    TempFile file;
    explicit Document(const std::string& content, const std::string& name = "model.yml") : text(content), file(name, content) {}
    HArray path() const { return file.str(); }
    // Algorithm::read of the storage's first node into the algorithm behind
    // `object`, through the keys (the storage and node handles released).
    testhost::CallResult readInto(const HArray& object) const {
        HArray t = HArray::str(text), flags = libtest::i64(cv::FileStorage::READ | cv::FileStorage::MEMORY);
        const HArray fs = one(call("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&t, &flags}));
        const HArray node = one(call("MF/cv::FileStorage/getFirstTopLevelNode#[cv::FileNode]", {&fs}));
        testhost::CallResult r = call("MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]", {&object, &node});
        release("cv::FileNode", node);
        release("cv::FileStorage", fs);
        return r;
    }
    // The same read made directly.
    void readDirectly(cv::Algorithm& a) const {
        cv::FileStorage fs(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        a.read(fs.getFirstTopLevelNode());
    }
};

// The text with its first `from` (which it holds) replaced by `to`.
inline std::string edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Runs `body` in a child process, which passes when the call it makes is
// refused with one error report of this identifier and message and the
// process lives on to report it.
inline void expectRefusedInChild(const std::function<testhost::CallResult()>& body, const std::string& id,
                                 const std::string& message) {
    expectSurvives([&] { return refused(body(), id, message); });
}
inline void expectGuarded(const std::function<testhost::CallResult()>& body,
                          const std::string& message = errors::kInvalidArgument) {
    expectRefusedInChild(body, errors::kInterface, message);
}

// An array argument given or the library's empty proxy.
inline const cv::_InputArray& inputOrNone(bool given, const cv::_InputArray& a) { return given ? a : cv::noArray(); }
inline const cv::_OutputArray& outputOrNone(bool given, const cv::_OutputArray& a) { return given ? a : cv::noArray(); }

// A matrix result: its value, the owning handle released.
inline cv::Mat takeMat(const testhost::CallResult& r) {
    const HArray h = one(r);
    if (!h) return {};
    EXPECT_EQ(readHandle(h).classID, kMat);
    EXPECT_NE(readHandle(h).sharedPtrAddress, 0u);
    cv::Mat m = objectOf<cv::Mat>(h).clone();
    release("cv::Mat", h);
    return m;
}

// A saved model's text read into the learner `l` through the algorithm
// base's read key, from the first top-level node of a storage opened on the
// text in memory; the storage and node handles are released.
inline testhost::CallResult readThroughKey(const Learner& l, const std::string& text) {
    HArray t = HArray::str(text), flags = libtest::i64(cv::FileStorage::READ | cv::FileStorage::MEMORY),
           none = HArray::str("");
    const HArray fs =
        one(call("A/cv::FileStorage@[std::string]ConstRef,[int],[std::string]ConstRef", {&t, &flags, &none}));
    const HArray node = one(call("MF/cv::FileStorage/getFirstTopLevelNode#[cv::FileNode]", {&fs}));
    testhost::CallResult r = l("MF/cv::Algorithm/read@[cv::FileNode]ConstRef#[void]", {&node});
    release("cv::FileNode", node);
    release("cv::FileStorage", fs);
    return r;
}

// The fixture of the suites: one thread, so that results are the library's
// single-threaded ones, bit for bit.
using MlTest = libtest::OneThreadTest;

using checks::sameBits;

}  // namespace mlt
