// Every allocation a call makes on the calling thread failing in turn, alone
// and from it on, through the interface library as a host drives it: the
// host array library's, OpenCV's and the library's own (operator new, and
// in the plain build malloc and its kin too), over sequences that note
// views or keep inputs, and over the cleanups that drop what the records
// follow. No trial may end the process: each case runs its trials in
// forked children, and a child's death is one failing trial (the next
// child goes on after it). A call that runs short ends with exactly one
// error report and no output, or is served whole; its inputs are
// released; once the host storage its view was of is deleted, a use of what
// the call made or changed is refused with a reason unless what it holds
// views nothing of that storage; and once the scene is released no host
// handle is left. A
// program of its own, whose allocation functions fail on demand.
//
// The sweep runs every k-th failure point, k from QX_SHORT_CALLS_EVERY (1,
// every point, by default): on one core the whole program takes about a
// second in the plain build and ten in the sanitizer build, so CI runs
// every point.
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/video/tracking.hpp>
#include <string>
#include <vector>

#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/inchild.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/vectors.hpp"

// While armed, every allocation on the thread that makes the call is
// counted and fails as the trial says (common/shortheap.hpp); the host's
// callbacks are its own work and pause the count.
#include "common/shortheap.hpp"

namespace {
namespace QX_UNIT {
using shortheap::Paused;
// Where a malloc that failed was called from OpenCV code that uses the
// block without testing it (cvflann::PooledAllocator::allocateMemory and
// cvflann::allocate, which FLANN's indexes write through at once): set in
// memory the test shares, since the process then dies of OpenCV's fault.
bool* gFailedUnchecked = nullptr;
void noteFailedMalloc(void* caller) noexcept {
    Dl_info info{};
    if (gFailedUnchecked != nullptr && dladdr(caller, &info) != 0 && info.dli_fname != nullptr &&
        std::strstr(info.dli_fname, "libopencv_flann") != nullptr)
        *gFailedUnchecked = true;
}

using libtest::call;
using libtest::expectSilent;
using libtest::i64;
using libtest::make;
using libtest::Owned;
using testhost::ArrayImpl;
using testhost::CallResult;
using testhost::HArray;

// ---- a call as the host makes it, its allocations failing --------------------------------

// What a call reported, kept without allocating, with the results the host
// retained from its output call.
struct Report {
    int errors = 0;
    int outputs = 0;
    char id[64] = {};
    char message[1024] = {};
    static constexpr int kMostResults = 4;
    ArrayImpl* results[kMostResults] = {};
    int resultCount = 0;
    int inputsLeft = 0;  // input handles the passthrough did not release
    long seen = 0;       // allocations counted
    long failed = 0;     // and failed
};
void copyText(char* to, std::size_t room, const char* from) noexcept {
    std::size_t i = 0;
    for (; from != nullptr && from[i] != '\0' && i + 1 < room; ++i) to[i] = from[i];
    to[i] = '\0';
}
void onOutput(void* context, int count, ArrayImpl** results) {
    const Paused paused;
    auto* r = static_cast<Report*>(context);
    ++r->outputs;
    for (int i = 0; i < count && r->resultCount < Report::kMostResults; ++i)
        r->results[r->resultCount++] = results[i] != nullptr ? qdaHostRetain(results[i]) : nullptr;
}
void onError(void* context, const char* id, const char* message) {
    const Paused paused;
    auto* r = static_cast<Report*>(context);
    ++r->errors;
    copyText(r->id, sizeof r->id, id);
    copyText(r->message, sizeof r->message, message);
}

// Calls `fn` with new handles of `inputs`, as a host does, its allocations
// failing from the `at`-th as `on` says (none where `at` is negative).
Report callFailing(testhost::PassThroughFn fn, const std::vector<const HArray*>& inputs, long at, bool on) {
    constexpr std::size_t kMostInputs = 8;
    EXPECT_LE(inputs.size(), kMostInputs);
    ArrayImpl* given[kMostInputs] = {};
    ArrayImpl* args[kMostInputs] = {};
    const int n = static_cast<int>(std::min(inputs.size(), kMostInputs));
    for (int i = 0; i < n; ++i) args[i] = given[i] = inputs[i] != nullptr ? qdaHostRetain(inputs[i]->get()) : nullptr;
    Report r;
    shortheap::arm(at, on);
    fn(&r, &onOutput, n, args, &onError);
    shortheap::disarm();
    r.seen = shortheap::seen();
    r.failed = shortheap::failed();
    for (int i = 0; i < n; ++i)
        if (given[i] != nullptr && qdaTestIsLive(QDA_KIND_ARRAY, given[i])) {
            ++r.inputsLeft;
            qdaHostRelease(given[i]);
        }
    return r;
}

// ---- the scenes ---------------------------------------------------------------------------

const std::string kTyped = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
const std::string kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";
const std::string kMatsInput = "A/cv::_InputArray@[" + vectors::kVecMat + "]ConstRef";
const std::string kMatsInOut = "A/cv::_InputOutputArray@[" + vectors::kVecMat + "]Ref";
const std::string kMatOutput = "A/cv::_OutputArray@[cv::Mat]Ref";
const std::string kBruteForce = "A/cv::BFMatcher@[int],[bool]";
const std::string kFlann =
    "A/cv::FlannBasedMatcher@[cv::Ptr<cv::flann::IndexParams>]ConstRef,[cv::Ptr<cv::flann::SearchParams>]ConstRef";
const std::string kAdd = "MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]";
const std::string kSharedMatcher = "A/cv::Ptr<cv::DescriptorMatcher>@[std::__1::shared_ptr<cv::DescriptorMatcher>]ConstRef";
const std::string kExtractor = "A/cv::BOWImgDescriptorExtractor@[cv::Ptr<cv::DescriptorMatcher>]ConstRef";
const std::string kSetVocabulary = "MF/cv::BOWImgDescriptorExtractor/setVocabulary@[cv::Mat]ConstRef#[void]";
const std::string kTrainer = "A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]";
const std::string kTrainerAdd = "MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]";
const std::string kKalman = "A/cv::KalmanFilter@[int],[int],[int],[int]";
const std::string kDataCreate =
    "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_InputArray]"
    "ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Ptr<cv::ml::TrainData>]";
const std::string kMix = "F/cv::mixChannels@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[" + vectors::kVecInt +
                         "]ConstRef#[void]";
const std::string kVconcat = "F/cv::vconcat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const std::string kMatch = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[" + vectors::kVecDMatch +
                           "]Ref,[cv::_InputArray]ConstRef#[void]";

// What a sequence made before its call: the objects and arrays it releases
// when it ends (the last made first), the values it gave, and the inputs
// of its call.
struct Scene {
    Owned o;
    std::deque<HArray> values;
    std::vector<const HArray*> inputs;
    const HArray* value(HArray v) { return &values.emplace_back(std::move(v)); }
    // The host vector the last view is of, and its elements' bytes; the
    // call's result, where it kept one.
    const HArray* floats = nullptr;
    std::uintptr_t viewedFirst = 0, viewedLast = 0;
    const HArray* result = nullptr;
    bool viewing(const void* p) const {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        return a >= viewedFirst && a < viewedLast;
    }
};

// A typed matrix over a fresh host-side vector of n floats: a view of the
// host's storage, n descriptors of one float.
const HArray& view(Scene& s, std::size_t n = 32) {
    std::vector<float> values(n);
    for (std::size_t k = 0; k < n; ++k) values[k] = 0.25f * static_cast<float>(k);
    const HArray& floats =
        s.o.keepArray("float", make("V/float/createByData", {s.value(HArray::numeric<float>(values, {1, n}))}));
    const std::vector<float>& elements = hostarrays::vectorOf<float>(floats);
    s.floats = &floats;
    s.viewedFirst = reinterpret_cast<std::uintptr_t>(elements.data());
    s.viewedLast = s.viewedFirst + elements.size() * sizeof(float);
    return s.o.keep("cv::Mat_<float>", make(kTyped, {&floats, s.value(i64(0))}));
}
const HArray& proxyOf(Scene& s, const HArray& m) { return s.o.make("cv::_InputArray", kMatInput, {&m}); }
const HArray& bruteForce(Scene& s) {
    return s.o.make("cv::BFMatcher", kBruteForce, {s.value(i64(cv::NORM_L2)), s.value(i64(0))});
}
// A host-side array of `n` matrices, element 0 set to `first`.
const HArray& matrices(Scene& s, long long n, const HArray& first) {
    const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {n}));
    expectSilent(call("V/cv::Mat/setElem", {&mats, s.value(i64(0)), &first}));
    return mats;
}
const HArray& matrix(Scene& s, const cv::Mat& m) { return s.o.keep("cv::Mat", hostimages::matrixOf(m)); }

// The matcher `m`, its add given a proxy over a view.
const HArray& keptAView(Scene& s, const HArray& m) {
    expectSilent(call(kAdd, {&m, &proxyOf(s, view(s))}));
    return m;
}
// An extractor whose vocabulary is a view (its brute-force matcher keeps it too).
const HArray& extractorOverAView(Scene& s) {
    const HArray& typed = view(s);
    const HArray& matcher = s.o.make("cv::Ptr<cv::DescriptorMatcher>", kSharedMatcher, {&bruteForce(s)});
    const HArray& e = s.o.make("cv::BOWImgDescriptorExtractor", kExtractor, {&matcher});
    expectSilent(call(kSetVocabulary, {&e, &typed}));
    return e;
}

// A sequence: its setup, the key whose call fails, and the class of its
// one result, which the scene releases (none: a call without results).
// With `again`, a call that ran short is made once more, unfailed, and is
// then served: what it was to release can still be released.
struct Sequence {
    std::string name;
    std::function<void(Scene&)> setup;
    std::string key;
    std::string resultClass;
    bool again = false;
};

const std::vector<Sequence>& sequences() {
    static const std::vector<Sequence> all = {
        {"TrainDataOverAView",
         [](Scene& s) {
             const HArray& samples = proxyOf(s, view(s));
             const HArray& responses = proxyOf(s, matrix(s, cv::Mat(32, 1, CV_32F, cv::Scalar(1))));
             s.inputs = {&samples, s.value(i64(cv::ml::ROW_SAMPLE)), &responses};
         },
         kDataCreate, "cv::Ptr<cv::ml::TrainData>"},
        {"MixChannelsIntoAnInputOutputProxyOverMatrices",
         [](Scene& s) {
             const HArray& source = proxyOf(s, matrix(s, cv::Mat(1, 1, CV_8UC1, cv::Scalar(7))));
             const HArray& mats = matrices(s, 3, matrix(s, cv::Mat(1, 1, CV_8UC1, cv::Scalar(0))));
             const HArray& io = s.o.make("cv::_InputOutputArray", kMatsInOut, {&mats});
             const HArray& pairs =
                 s.o.keepArray("int", make("V/int/createByData", {s.value(HArray::numeric<int>({0, 0}, {1, 2}))}));
             s.inputs = {&source, &io, &pairs};
         },
         kMix, ""},
        {"KalmanFilterCopyOfAStateOverAView",
         [](Scene& s) {
             const HArray& kf = s.o.make("cv::KalmanFilter", kKalman,
                                         {s.value(i64(6)), s.value(i64(1)), s.value(i64(0)), s.value(i64(CV_32F))});
             expectSilent(call("DM/?set/cv::KalmanFilter/statePost", {&kf, &view(s, 6)}));
             s.inputs = {&kf};
         },
         "A/cv::KalmanFilter@[cv::KalmanFilter]ConstRef", "cv::KalmanFilter"},
        {"MatSetElemOfAView",
         [](Scene& s) {
             const HArray& typed = view(s);
             const HArray& mats = s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
             s.inputs = {&mats, s.value(i64(0)), &typed};
         },
         "V/cv::Mat/setElem", ""},
        {"BFMatcherAddOfAView",
         [](Scene& s) {
             const HArray& typed = view(s);
             s.inputs = {&bruteForce(s), &proxyOf(s, typed)};
         },
         kAdd, ""},
        {"FlannBasedMatcherAddOfAView",
         [](Scene& s) {
             const HArray& typed = view(s);
             s.inputs = {&s.o.make("cv::FlannBasedMatcher", kFlann), &proxyOf(s, typed)};
         },
         kAdd, ""},
        {"VconcatOfAnInputProxyOverMatrices",
         [](Scene& s) {
             const HArray& mats = matrices(s, 2, view(s));
             expectSilent(call("V/cv::Mat/setElem", {&mats, s.value(i64(1)), &matrix(s, cv::Mat(2, 1, CV_32F, cv::Scalar(3)))}));
             const HArray& in = s.o.make("cv::_InputArray", kMatsInput, {&mats});
             const HArray& out = s.o.make("cv::_OutputArray", kMatOutput, {&s.o.make("cv::Mat", "A/cv::Mat")});
             s.inputs = {&in, &out};
         },
         kVconcat, ""},
        {"ExtractorSetVocabularyOfAView",
         [](Scene& s) {
             const HArray& typed = view(s);
             const HArray& matcher = s.o.make("cv::Ptr<cv::DescriptorMatcher>", kSharedMatcher, {&bruteForce(s)});
             s.inputs = {&s.o.make("cv::BOWImgDescriptorExtractor", kExtractor, {&matcher}), &typed};
         },
         kSetVocabulary, ""},
        {"TrainerAddOfAView",
         [](Scene& s) {
             const HArray& typed = view(s);
             const HArray& criteria = s.o.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]",
                                               {s.value(i64(cv::TermCriteria::COUNT)), s.value(i64(5)), s.value(libtest::f64(0))});
             s.inputs = {&s.o.make("cv::BOWKMeansTrainer", kTrainer,
                                   {s.value(i64(2)), &criteria, s.value(i64(1)), s.value(i64(cv::KMEANS_PP_CENTERS))}),
                         &typed};
         },
         kTrainerAdd, ""},
        {"BFMatcherCopyOfAMatcherThatKeptAView", [](Scene& s) { s.inputs = {&keptAView(s, bruteForce(s))}; },
         "A/cv::BFMatcher@[cv::BFMatcher]ConstRef", "cv::BFMatcher"},
        {"BFMatcherAppendOfAMatcherThatKeptAView",
         [](Scene& s) {
             const HArray& m = keptAView(s, bruteForce(s));
             s.inputs = {&s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher")), &m};
         },
         "V/cv::BFMatcher/append", ""},
        {"FlannBasedMatcherCopyOfAMatcherThatKeptAView",
         [](Scene& s) { s.inputs = {&keptAView(s, s.o.make("cv::FlannBasedMatcher", kFlann))}; },
         "A/cv::FlannBasedMatcher@[cv::FlannBasedMatcher]ConstRef", "cv::FlannBasedMatcher"},
        {"FlannBasedMatcherTrainOverAView",
         [](Scene& s) { s.inputs = {&keptAView(s, s.o.make("cv::FlannBasedMatcher", kFlann))}; },
         "MF/cv::FlannBasedMatcher/train#[void]", ""},
        {"BFMatcherMatchOverAView",
         [](Scene& s) {
             const HArray& m = keptAView(s, bruteForce(s));
             const HArray& query = proxyOf(s, matrix(s, (cv::Mat_<float>(2, 1) << 1.5f, 6.f)));
             s.inputs = {&m, &query, &s.o.keepArray("cv::DMatch", hostarrays::newArray("cv::DMatch"))};
         },
         kMatch, ""},
        {"BFMatcherSetElemOfAMatcherThatKeptAView",
         [](Scene& s) {
             const HArray& m = keptAView(s, bruteForce(s));
             s.inputs = {&s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1})), s.value(i64(0)), &m};
         },
         "V/cv::BFMatcher/setElem", ""},
        {"BFMatcherAddOfAProxyOverMatricesWithAView",
         [](Scene& s) {
             const HArray& mats = matrices(s, 2, view(s));
             s.inputs = {&bruteForce(s), &s.o.make("cv::_InputArray", kMatsInput, {&mats})};
         },
         kAdd, ""},
        {"ExtractorCopyOfAViewVocabulary", [](Scene& s) { s.inputs = {&extractorOverAView(s)}; },
         "A/cv::BOWImgDescriptorExtractor@[cv::BOWImgDescriptorExtractor]ConstRef", "cv::BOWImgDescriptorExtractor"},
        // mixChannels writes element 0, a view of the host's floats.
        {"MixChannelsIntoAViewAmongMatrices",
         [](Scene& s) {
             const HArray& source = proxyOf(s, matrix(s, cv::Mat(32, 1, CV_32F, cv::Scalar(2))));
             const HArray& mats = matrices(s, 2, view(s));
             const HArray& io = s.o.make("cv::_InputOutputArray", kMatsInOut, {&mats});
             const HArray& pairs =
                 s.o.keepArray("int", make("V/int/createByData", {s.value(HArray::numeric<int>({0, 0}, {1, 2}))}));
             s.inputs = {&source, &io, &pairs};
         },
         kMix, ""},
        {"KalmanFilterCopyOfATransitionOverAView",
         [](Scene& s) {
             const HArray& kf = s.o.make("cv::KalmanFilter", kKalman,
                                         {s.value(i64(1)), s.value(i64(1)), s.value(i64(0)), s.value(i64(CV_32F))});
             expectSilent(call("DM/?set/cv::KalmanFilter/transitionMatrix", {&kf, &view(s, 1)}));
             s.inputs = {&kf};
         },
         "A/cv::KalmanFilter@[cv::KalmanFilter]ConstRef", "cv::KalmanFilter"},
        // What goes: deletes, releases, a clear, a reset and assignments over
        // what the records follow, whose drops run as the call ends.
        {"DeleteOfMatricesWithLentElements",
         [](Scene& s) {
             HArray mats = hostarrays::newArray("cv::Mat", {3});
             const HArray* m = s.value(std::move(mats));
             for (long long i = 0; i < 3; ++i) s.value(make("V/cv::Mat/getElem", {m, s.value(i64(i))}));
             s.inputs = {m};
         },
         "V/cv::Mat/delete", "", true},
        {"SetElemOverALentMatrixWithARow",
         [](Scene& s) {
             const HArray& mats = matrices(s, 2, view(s));
             const HArray* e = s.value(make("V/cv::Mat/getElem", {&mats, s.value(i64(0))}));
             s.value(make("MF/cv::Mat/row@[int]#[cv::Mat]", {e, s.value(i64(0))}));
             s.inputs = {&mats, s.value(i64(0)), &matrix(s, cv::Mat(1, 1, CV_8UC1, cv::Scalar(1)))};
         },
         "V/cv::Mat/setElem", ""},
        {"ResetOfAPointerWhoseObjectWasLent",
         [](Scene& s) {
             const HArray& ptr = s.o.make("cv::Ptr<cv::DescriptorMatcher>",
                                          "MF/static/cv::DescriptorMatcher/create@[std::string]ConstRef#[cv::Ptr<cv::DescriptorMatcher>]",
                                          {s.value(HArray::str("BruteForce"))});
             for (int i = 0; i < 3; ++i)
                 s.value(make("MF/static/BasePtr<cv::DescriptorMatcher>/getBasePtr@[cv::Ptr<cv::DescriptorMatcher>]#[cv::DescriptorMatcher]Ptr",
                              {&ptr}));
             s.inputs = {&ptr};
         },
         "MF/cv::Ptr<cv::DescriptorMatcher>/reset#[void]", ""},
        {"DeleteOfFloatsAViewIsOf",
         [](Scene& s) {
             std::vector<float> values(32, 1.f);
             HArray floats = make("V/float/createByData", {s.value(HArray::numeric<float>(values, {1, 32}))});
             const HArray* f = s.value(std::move(floats));
             s.o.keep("cv::Mat_<float>", make(kTyped, {f, s.value(i64(0))}));
             s.inputs = {f};
         },
         "V/float/delete", "", true},
        {"RemoveLastOfAView",
         [](Scene& s) {
             const HArray& mats = matrices(s, 1, view(s));
             s.inputs = {&mats};
         },
         "V/cv::Mat/removeLast", "cv::Mat"},
        {"ReleaseOfAMatcherThatKeptAView",
         [](Scene& s) { s.inputs = {&keptAView(s, *s.value(make(kBruteForce, {s.value(i64(cv::NORM_L2)), s.value(i64(0))})))}; },
         "D/cv::BFMatcher", "", true},
        {"ClearOfAMatcherThatKeptAView",
         [](Scene& s) { s.inputs = {&keptAView(s, bruteForce(s))}; },
         "MF/cv::DescriptorMatcher/clear#[void]", ""},
        {"SetStatePostToAView",
         [](Scene& s) {
             const HArray& kf = s.o.make("cv::KalmanFilter", kKalman,
                                         {s.value(i64(6)), s.value(i64(1)), s.value(i64(0)), s.value(i64(CV_32F))});
             s.inputs = {&kf, &view(s, 6)};
         },
         "DM/?set/cv::KalmanFilter/statePost", ""},
        {"ReleaseOfATypedView",
         [](Scene& s) {
             std::vector<float> values(32, 1.f);
             const HArray& floats =
                 s.o.keepArray("float", make("V/float/createByData", {s.value(HArray::numeric<float>(values, {1, 32}))}));
             s.inputs = {s.value(make(kTyped, {&floats, s.value(i64(0))}))};
         },
         "D/cv::Mat_<float>", "", true},
        // The array is full: the append moves the matrices, element 0 a view.
        {"MatAppendThatMovesAView",
         [](Scene& s) {
             const HArray& mats = matrices(s, 1, view(s));
             const HArray& empty = s.o.make("cv::Mat", "A/cv::Mat");
             const std::vector<cv::Mat>& m = hostarrays::vectorOf<cv::Mat>(mats);
             while (m.size() < m.capacity()) expectSilent(call("V/cv::Mat/append", {&mats, &empty}));
             s.inputs = {&mats, &empty};
         },
         "V/cv::Mat/append", ""},
    };
    return all;
}

// The collection a matcher lent, its element 0 lent in turn.
void lendCollectionOf(Scene& s, const HArray& matcher) {
    const HArray* lent = s.value(make("MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef", {&matcher}));
    s.value(make("V/cv::Mat/getElem", {lent, s.value(i64(0))}));
}

// A call that changes the vector a matcher lent drops what was taken from
// its elements as its object's watch ends (~Arg, LentWatch::check,
// followLentVectors, invalidateRange): the drop, which may not throw,
// follows what it drops without room where it has none to list it.
const std::vector<Sequence>& droppingSequences() {
    static const std::vector<Sequence> all = {
        {"ClearOfAMatcherWhoseCollectionWasLent",
         [](Scene& s) {
             const HArray& m = keptAView(s, bruteForce(s));
             lendCollectionOf(s, m);
             s.inputs = {&m};
         },
         "MF/cv::DescriptorMatcher/clear#[void]", ""},
        {"AddToAMatcherWhoseCollectionWasLent",
         [](Scene& s) {
             const HArray& m = keptAView(s, bruteForce(s));
             lendCollectionOf(s, m);
             s.inputs = {&m, &proxyOf(s, view(s))};
         },
         kAdd, ""},
    };
    return all;
}

// ---- a use once the viewed storage went ---------------------------------------------------

// What a sequence's object is asked once the host vector its view is of was
// deleted: a use that reads what the object holds, and whether the object
// (as OpenCV left it) holds a header over the deleted elements. Such a use
// is refused with a reason, never served; one over an object that holds
// nothing of them (a call that ran short before OpenCV kept the view) gives
// OpenCV's answer.
struct After {
    std::function<CallResult(Scene&)> use;
    std::function<bool(Scene&)> holds;
};
// A call whose one result, where it has one, is a matrix the scene releases.
CallResult usingMat(const std::string& key, std::vector<const HArray*> inputs) {
    CallResult r = call(key, std::move(inputs));
    if (r.ok() && !r.outputs.empty()) libtest::release("cv::Mat", r.outputs[0]);
    return r;
}
// `key` of the handle `first` answers (a lent or borrowed one), where it answers one.
CallResult usingMatOf(const CallResult& first, const std::string& key) {
    if (!first.ok() || first.outputs.empty()) return first;
    return usingMat(key, {&first.outputs[0]});
}
bool anyViewed(const Scene& s, const std::vector<cv::Mat>& v) {
    return std::any_of(v.begin(), v.end(), [&](const cv::Mat& m) { return s.viewing(m.data); });
}
After matchOfTheMatcher() {
    return {[](Scene& s) {
                Owned o;
                const HArray& query = matrix(s, cv::Mat(2, 1, CV_32F, cv::Scalar(1.5f)));
                const HArray& matches = o.keepArray("cv::DMatch", hostarrays::newArray("cv::DMatch"));
                return call(kMatch, {s.inputs[0], &proxyOf(s, query), &matches});
            },
            [](Scene& s) { return anyViewed(s, libtest::objectOf<cv::DescriptorMatcher>(*s.inputs[0]).getTrainDescriptors()); }};
}
const After* afterOf(const std::string& name) {
    static const std::map<std::string, After> all = {
        {"TrainDataOverAView",
         {[](Scene& s) {
              return usingMatOf(
                  call("MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::TrainData]Ptr",
                       {s.result}),
                  "MF/cv::ml::TrainData/getSamples#[cv::Mat]");
          },
          [](Scene& s) { return s.viewing(libtest::objectOf<cv::Ptr<cv::ml::TrainData>>(*s.result)->getSamples().data); }}},
        {"KalmanFilterCopyOfAStateOverAView",
         {[](Scene& s) { return call("MF/cv::KalmanFilter/predict@[cv::Mat]ConstRef#[cv::Mat]ConstRef", {s.result}); },
          [](Scene& s) { return s.viewing(libtest::objectOf<cv::KalmanFilter>(*s.result).statePost.data); }}},
        {"MatSetElemOfAView",
         {[](Scene& s) { return usingMatOf(call("V/cv::Mat/getElem", {s.inputs[0], s.value(i64(0))}), "MF/cv::Mat/clone#[cv::Mat]"); },
          [](Scene& s) { return anyViewed(s, hostarrays::vectorOf<cv::Mat>(*s.inputs[0])); }}},
        {"BFMatcherAddOfAView", matchOfTheMatcher()},
        {"FlannBasedMatcherAddOfAView", matchOfTheMatcher()},
        {"ExtractorSetVocabularyOfAView",
         {[](Scene& s) {
              return usingMatOf(call("MF/cv::BOWImgDescriptorExtractor/getVocabulary#[cv::Mat]ConstRef", {s.inputs[0]}),
                                "MF/cv::Mat/clone#[cv::Mat]");
          },
          [](Scene& s) {
              return s.viewing(libtest::objectOf<cv::BOWImgDescriptorExtractor>(*s.inputs[0]).getVocabulary().data);
          }}},
        {"TrainerAddOfAView",
         {[](Scene& s) {
              cv::theRNG().state = 7;
              return usingMat("MF/cv::BOWTrainer/cluster#[cv::Mat]", {s.inputs[0]});
          },
          [](Scene& s) { return anyViewed(s, libtest::objectOf<cv::BOWTrainer>(*s.inputs[0]).getDescriptors()); }}},
    };
    const auto it = all.find(name);
    return it != all.end() ? &it->second : nullptr;
}
// The sequence's use once its viewed storage went, unfailed.
void expectUseAfterTheEnd(const Sequence& seq, Scene& s) {
    const After* after = afterOf(seq.name);
    if (after == nullptr || s.floats == nullptr || (!seq.resultClass.empty() && s.result == nullptr)) return;
    s.o.releaseNow(*s.floats);
    const CallResult r = after->use(s);
    if (r.errorCalls == 0) {
        EXPECT_FALSE(after->holds(s)) << "served over storage that went";
    } else if (r.errorId == "kxCppInterfaceException") {
        EXPECT_FALSE(r.errorMessage.empty()) << "refused without a reason";
    } else {
        EXPECT_FALSE(after->holds(s)) << "OpenCV ran over storage that went: " << r.errorId << ": " << r.errorMessage;
    }
}

// ---- one trial ----------------------------------------------------------------------------

// The reports a call that ran short may make: the standard allocation
// failure, OpenCV's own error for memory it could not have, or the host
// array layer's for the host's.
bool shortOfMemory(const Report& r) {
    const std::string id = r.id, message = r.message;
    if (id == "std::exception")
        return message == "std::bad_alloc" || message == "std::bad_array_new_length" ||
               message.find("(-4:Insufficient memory)") != std::string::npos;
    return id == "quilix::Exception" && message == "Not enough memory available to support the request.";
}

// One run of `seq`, its call failing as `at` and `on` say, then the scene
// released: how many allocations the call made, and how many failed.
Report trial(const Sequence& seq, long at, bool on) {
    const testhost::LeakGuard guard;
    Report r;
    {
        Scene s;
        seq.setup(s);
        r = callFailing(libtest::lib().lookup(seq.key.c_str()), s.inputs, at, on);
        for (int i = 0; i < r.resultCount; ++i) {
            HArray result = HArray::adopt(r.results[i]);
            if (!seq.resultClass.empty()) s.result = &s.o.keep(seq.resultClass, std::move(result));
        }
        EXPECT_EQ(r.inputsLeft, 0) << "input handles the passthrough did not release";
        EXPECT_LE(r.errors + r.outputs, 1) << "more than one report";
        if (r.errors > 0) {
            EXPECT_GT(r.failed, 0) << "an unfailed call reported " << r.id << ": " << r.message;
            EXPECT_TRUE(shortOfMemory(r)) << "reported " << r.id << ": " << r.message;
            if (seq.again) expectSilent(call(seq.key, s.inputs));
        } else {
            EXPECT_EQ(r.outputs, seq.resultClass.empty() ? 0 : 1) << "served without its result";
            EXPECT_EQ(r.resultCount, seq.resultClass.empty() ? 0 : 1);
        }
        expectUseAfterTheEnd(seq, s);
    }
    EXPECT_EQ(guard.check(), "") << "after the scene was released";
    return r;
}

// ---- the sweep ----------------------------------------------------------------------------

// Where a case's children stand, in memory they share with the test: the
// trial to run next (its mode, 0 alone and 1 from it on, and failure point),
// whether the warm-up ran, and the trials finished.
struct Cursor {
    int mode = 0;
    long at = 0;
    bool warmed = false;
    long finished = 0;
    long needed = 0;  // allocations of an unfailed call
    bool checkFailed = false;
    bool failedUnchecked = false;  // the running trial failed a malloc OpenCV does not test
};

long every() {
    const char* e = std::getenv("QX_SHORT_CALLS_EVERY");
    const long k = e != nullptr ? std::atol(e) : 1;
    return k > 0 ? k : 1;
}

// The last failure point a sweep tries: past every allocation an unfailed
// call makes, with room for calls that make a few more.
long lastPoint(const Cursor& c) { return 2 * c.needed + 64; }

// Runs trials from where the cursor stands: true once every failure point
// of both modes ran without a failed check.
bool runFromCursor(const Sequence& seq, Cursor& c) {
    const int inherited = checks::failuresSoFar();
    gFailedUnchecked = &c.failedUnchecked;
    shortheap::gMallocFailed = &noteFailedMalloc;
    // Twice unfailed: the first makes each key's first calls, the second counts.
    (void)trial(seq, -1, false);
    c.needed = trial(seq, -1, false).seen;
    c.warmed = true;
    if (checks::failuresSoFar() != inherited) {
        c.checkFailed = true;
        return false;
    }
    EXPECT_GT(c.needed, 0);
    for (; c.mode < 2; ++c.mode, c.at = 0) {
        for (;; c.at += every()) {
            if (c.at > lastPoint(c)) {
                ADD_FAILURE() << "failures past every allocation an unfailed call makes";
                c.checkFailed = true;
                return false;
            }
            c.failedUnchecked = false;
            const Report r = trial(seq, c.at, c.mode == 1);
            ++c.finished;
            if (checks::failuresSoFar() != inherited) {
                c.checkFailed = true;
                return false;
            }
            if (r.failed == 0) break;
        }
    }
    return true;
}

std::string trialText(const Cursor& c) {
    return std::string(c.mode == 0 ? "allocation " : "allocations from ") + std::to_string(c.at) + (c.mode == 0 ? " alone" : " on");
}

// OpenCV on one thread, the one that makes the call.
class ShortCallsTest : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        cv::setNumThreads(1);
    }
};
class ShortCalls : public ShortCallsTest, public ::testing::WithParamInterface<const Sequence*> {};

// Each trial's children: where one dies, or fails a check, the next goes on
// after that trial, so that the case counts every trial that ended the
// process or failed. A death of OpenCV's own fault, a segmentation fault
// after a malloc failed that OpenCV uses untested, is counted apart and
// fails nothing: the library cannot stand between OpenCV and its own
// allocations.
TEST_P(ShortCalls, EveryAllocationFailedEndsTheCallWithOneReport) {
    const Sequence& seq = *GetParam();
    void* shared = mmap(nullptr, sizeof(Cursor), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    Cursor& c = *new (shared) Cursor;
    long trials = 0, deaths = 0, failedChecks = 0, openCVDeaths = 0;
    for (;;) {
        c.warmed = false;
        c.finished = 0;
        c.checkFailed = false;
        const int status = checks::childStatus([&] { return runFromCursor(seq, c); }, {.seconds = 600});
        trials += c.finished;
        if (checks::childPassed(status)) break;
        if (!c.warmed) {
            ADD_FAILURE() << "the unfailed runs ended: " << checks::childPassed(status).message();
            break;
        }
        ++trials;
        if (c.checkFailed) {
            ++failedChecks;
            ADD_FAILURE() << trialText(c) << " failed a check (the child's failures above)";
        } else if (c.failedUnchecked && WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) {
            ++openCVDeaths;
            std::printf("[ sweep    ] %s: %s ended the process inside OpenCV, which wrote through a block malloc "
                        "did not give\n",
                        seq.name.c_str(), trialText(c).c_str());
        } else {
            ++deaths;
            if (deaths <= 5) ADD_FAILURE() << trialText(c) << " ended the process: " << checks::childPassed(status).message();
        }
        c.at += every();
        if (c.at > lastPoint(c)) {
            c.at = 0;
            if (++c.mode == 2) break;
        }
    }
    std::printf("[ sweep    ] %s: %ld trials (every %ld), %ld deaths, %ld failed checks, %ld deaths of OpenCV's own, "
                "%ld allocations unfailed\n",
                seq.name.c_str(), trials, every(), deaths, failedChecks, openCVDeaths, c.needed);
    EXPECT_EQ(deaths, 0) << "trials that ended the process";
    munmap(shared, sizeof(Cursor));
}
// ---- the host running short in a field read ---------------------------------------------

// The host's allocation failure (19) answered by each call of each
// operation that reads a handle's or a container's fields (a reference to
// element 0, the field, its element and its type): the call reports it,
// whichever field it was reading; a field the host could not read for want
// of memory is never taken for one the struct lacks (a two-field handle,
// which owns nothing). The key makes its result through the same
// operations, which fail alike.
TEST_F(ShortCallsTest, AShortageInAFieldReadIsReported) {
    Scene s;
    const HArray& mat = matrix(s, cv::Mat(2, 2, CV_8UC1, cv::Scalar(5)));
    const HArray& floats =
        s.o.keepArray("float", make("V/float/createByData", {s.value(HArray::numeric<float>({1, 2}, {1, 2}))}));
    const struct {
        std::string key;
        std::vector<const HArray*> inputs;
        std::string resultClass;
    } calls[] = {{"MF/cv::Mat/clone#[cv::Mat]", {&mat}, "cv::Mat"}, {"V/float/getElem", {&floats, s.value(i64(1))}, ""}};
    for (const auto& c : calls) {
        for (const int op : {56, 19, 93, 101}) {
            SCOPED_TRACE(c.key + ", operation " + std::to_string(op));
            for (int k = 1;; ++k) {
                SCOPED_TRACE(k);
                ASSERT_LT(k, 100);
                const std::size_t before = qdaTestCalls(op);
                qdaTestInjectError(op, k, 19);
                CallResult r = call(c.key, c.inputs);
                const bool reached = qdaTestCalls(op) - before >= static_cast<std::size_t>(k);
                qdaTestReset();
                if (r.ok() && !c.resultClass.empty()) libtest::release(c.resultClass, r.outputs[0]);
                if (!reached) {
                    EXPECT_TRUE(r.ok()) << r.errorId << ": " << r.errorMessage;
                    break;
                }
                EXPECT_EQ(r.errorCalls, 1) << "served though the host could not read a field";
                EXPECT_EQ(r.outputCalls, 0);
                EXPECT_TRUE((r.errorId == "std::exception" && r.errorMessage == "std::bad_alloc") ||
                            (r.errorId == "quilix::Exception" &&
                             r.errorMessage == "Not enough memory available to support the request."))
                    << r.errorId << ": " << r.errorMessage;
                if (HasFailure()) return;
            }
        }
    }
}

std::vector<const Sequence*> casesOf(const std::vector<Sequence>& all) {
    std::vector<const Sequence*> out;
    for (const Sequence& s : all) out.push_back(&s);
    return out;
}
std::string nameOf(const ::testing::TestParamInfo<const Sequence*>& i) { return i.param->name; }
void PrintTo(const Sequence* s, std::ostream* os) { *os << s->name; }
INSTANTIATE_TEST_SUITE_P(Sequences, ShortCalls, ::testing::ValuesIn(casesOf(sequences())), nameOf);
INSTANTIATE_TEST_SUITE_P(DropsThatRunShort, ShortCalls, ::testing::ValuesIn(casesOf(droppingSequences())), nameOf);

}  // namespace QX_UNIT
}  // namespace
