// The library's own allocations failing, one at a time or from one on, in
// the calls that note what matrix headers view and what objects keep of
// their inputs, through the interface library as a host drives it: a
// matcher's or a trainer's add, a copy of a matcher, an array's setElem or
// append, training data made over a view. Once the host storage the view was
// of goes (deleted, or moved by appends), the next use that reads it is
// refused, for that it went or for that the records ran short of memory
// where it lies; it is never served over the freed bytes. A program of its
// own, whose operator new fails the library's allocations on demand (and
// no others: the host's, OpenCV's and the test's own go on).
#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/ml.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/reasons.hpp"
#include "common/vectors.hpp"

// The interface library's allocations (a caller in its .so), counted while
// armed on the thread that makes the call; the one numbered gFailAt fails,
// and with gFailOn every later one too. The replacements pair malloc with
// free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
namespace QX_UNIT {
const void* gLibrary = nullptr;  // the library's base, as dladdr gives it
thread_local bool tArmed = false;
long gSeen = 0;
long gFailAt = -1;
bool gFailOn = false;
long gFailed = 0;

bool byTheLibrary(void* caller) noexcept {
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fbase == gLibrary;
}
// Blocks freed while gKeepFreed is set stay taken for the process, zeroed:
// a run's objects never lie where an earlier run's did, so that each run
// meets the records of its own calls alone. (They stay listed, for the leak
// checker, and hold no pointer that would hide a leak from it.)
struct Freed {
    void* block;
    Freed* next;
};
std::atomic<Freed*> gFreed{nullptr};
std::atomic<bool> gKeepFreed{false};
bool keptFreed(void* p) noexcept {
    if (!gKeepFreed.load(std::memory_order_relaxed)) return false;
    auto* f = static_cast<Freed*>(std::malloc(sizeof(Freed)));
    if (f == nullptr) return false;
    std::memset(p, 0, malloc_usable_size(p));
    f->block = p;
    f->next = gFreed.load(std::memory_order_relaxed);
    while (!gFreed.compare_exchange_weak(f->next, f)) {
    }
    return true;
}

// While armed, the blocks of gWatchBytes bytes the library allocates stay
// listed until they are freed: what a call made that outlived it.
std::size_t gWatchBytes = 0;
constexpr int kMostWatched = 16;
void* gWatched[kMostWatched];
int gWatchedCount = 0;

// The block that holds gHoldOver, once freed, is held: with gServing, an
// allocation the library or OpenCV makes of its size (of gServeSize, where
// set) takes it again, past the first gPassOver of them, so that a new
// object lies where the one that went did.
std::uintptr_t gHoldOver = 0;
void* gHeld = nullptr;
std::size_t gHeldBytes = 0;
bool gServing = false;
std::size_t gServeSize = 0;
int gPassOver = 0;

bool byOpenCV(void* caller) noexcept {
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fname != nullptr && std::strstr(info.dli_fname, "libopencv") != nullptr;
}
bool takesHeld(std::size_t n, void* caller) noexcept {
    if (!gServing || gHeld == nullptr) return false;
    if (gServeSize != 0 ? n != gServeSize : n > gHeldBytes || n + 32 <= gHeldBytes) return false;
    return (byTheLibrary(caller) || byOpenCV(caller)) && gPassOver-- <= 0;
}
void* allocate(std::size_t n, void* caller) {
    if (takesHeld(n, caller)) {
        void* p = gHeld;
        gHeld = nullptr;
        return p;
    }
    if (tArmed && byTheLibrary(caller)) {
        const long k = gSeen++;
        if (gFailAt >= 0 && (k == gFailAt || (gFailOn && k > gFailAt))) {
            ++gFailed;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(n ? n : 1)) {
        if (n == gWatchBytes && tArmed && gWatchedCount < kMostWatched && byTheLibrary(caller)) gWatched[gWatchedCount++] = p;
        return p;
    }
    throw std::bad_alloc();
}
void release(void* p) noexcept {
    if (p == nullptr) return;
    for (int i = 0; i < gWatchedCount; ++i)
        if (gWatched[i] == p) {
            gWatched[i] = gWatched[--gWatchedCount];
            break;
        }
    if (gHoldOver != 0) {
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        const std::size_t bytes = malloc_usable_size(p);
        if (at <= gHoldOver && gHoldOver < at + bytes) {
            gHeld = p;
            gHeldBytes = bytes;
            gHoldOver = 0;
            return;
        }
    }
    if (keptFreed(p)) return;
    std::free(p);
}
// The held block goes back to the allocator.
void freeHeld() noexcept {
    gServing = false;
    gServeSize = 0;
    gPassOver = 0;
    gHoldOver = 0;
    std::free(gHeld);
    gHeld = nullptr;
}
}  // namespace QX_UNIT
}  // namespace
#include "common/replacednew.hpp"

namespace {
namespace QX_UNIT {

using libtest::call;
using libtest::expectSilent;
using libtest::i64;
using libtest::make;
using libtest::objectOf;
using libtest::Owned;
using testhost::CallResult;
using testhost::HArray;

// A call of `key` whose library allocations fail: the `at`-th alone, or
// from it on (`on`); none where `at` is negative. On a fresh thread
// (`fresh`), where nothing the library keeps for each thread has room yet
// but its list of results, which an unfailed call with a result gives room
// first (unless `roomForResults` is false: a result made where that room
// cannot be had goes with the call, AResultOfACallThatFailedGoesWithIt).
// How many it made, and how many failed.
struct Failed {
    CallResult r;
    long seen = 0;
    long failed = 0;
    bool succeeded() const { return r.errorCalls == 0; }
};
Failed callFailing(const std::string& key, std::vector<const HArray*> inputs, long at, bool on, bool fresh = false,
                   bool roomForResults = true) {
    const testhost::PassThroughFn fn = libtest::lib().lookup(key.c_str());
    EXPECT_NE(fn, nullptr) << key;
    Failed f;
    CallResult room;
    const auto run = [&] {
        if (fresh && roomForResults) room = call("A/cv::Mat", {});
        gSeen = 0;
        gFailed = 0;
        gFailAt = at;
        gFailOn = on;
        tArmed = true;
        f.r = testhost::call(fn, std::move(inputs));
        tArmed = false;
        gFailAt = -1;
        f.seen = gSeen;
        f.failed = gFailed;
    };
    if (fresh)
        std::thread(run).join();
    else
        run();
    if (room.ok()) libtest::release("cv::Mat", room.outputs[0]);
    return f;
}

// ---- the keys --------------------------------------------------------------------------

const std::string kFloats = "float";
const std::string kTyped = "A/cv::Mat_<float>@[" + vectors::kVecFloat + "]ConstRef,[bool]";
const std::string kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";
const std::string kMatsInput = "A/cv::_InputArray@[" + vectors::kVecMat + "]ConstRef";
const std::string kMatcher = "A/cv::BFMatcher@[int],[bool]";
const std::string kMatcherCopy = "A/cv::BFMatcher@[cv::BFMatcher]ConstRef";
const std::string kAdd = "MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]";
const std::string kMatch = "MF/cv::DescriptorMatcher/match@[cv::_InputArray]ConstRef,[" + vectors::kVecDMatch +
                           "]Ref,[cv::_InputArray]ConstRef#[void]";
const std::string kGetTrain = "MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef";
const std::string kTrainer = "A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]";
const std::string kTrainerAdd = "MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]";
const std::string kCluster = "MF/cv::BOWTrainer/cluster#[cv::Mat]";
const std::string kGetMat = "MF/cv::_InputArray/getMat@[int]#[cv::Mat]";
const std::string kClone = "MF/cv::Mat/clone#[cv::Mat]";
const std::string kDataCreate =
    "MF/static/cv::ml::TrainData/create@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::_InputArray]"
    "ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Ptr<cv::ml::TrainData>]";
const std::string kDataBase =
    "MF/static/BasePtr<cv::ml::TrainData>/getBasePtr@[cv::Ptr<cv::ml::TrainData>]#[cv::ml::TrainData]Ptr";
const std::string kSamples = "MF/cv::ml::TrainData/getSamples#[cv::Mat]";

// ---- one run of a row -------------------------------------------------------------------

struct Span {
    std::uintptr_t first = 0, last = 0;
    bool holds(const void* p) const {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        return a >= first && a < last;
    }
};
template <typename T>
Span spanOf(const std::vector<T>& v) {
    const auto first = reinterpret_cast<std::uintptr_t>(v.data());
    return {first, first + v.size() * sizeof(T)};
}

// What a run made: the host vector the view is of and its typed matrix over
// it, the objects of the row, and the bytes that went.
struct Scene {
    Owned o;
    std::deque<HArray> values;
    const HArray* floats = nullptr;
    const HArray* typed = nullptr;
    const HArray* object = nullptr;  // the row's keeping object, or the array of its headers
    const HArray* source = nullptr;  // a copy's source, an input proxy
    const HArray* other = nullptr;   // another input
    const HArray* ptr = nullptr;     // a shared pointer the row's object is reached through
    std::uint64_t vector = 0;        // the host vector's address
    Span viewed;                     // the bytes the typed matrix views, which go
    // A value input kept for the run.
    const HArray* value(HArray v) { return &values.emplace_back(std::move(v)); }
};

// 32 floats in a fresh host-side vector, and a typed matrix over it: a
// 32x1 column, 32 descriptors of one float.
void viewed(Scene& s) {
    std::vector<float> values(32);
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = 0.25f * static_cast<float>(k);
    s.floats = &s.o.keepArray(kFloats, make("V/float/createByData", {s.value(HArray::numeric<float>(values, {1, values.size()}))}));
    s.vector = testhost::readContainer(*s.floats).address;
    s.viewed = spanOf(hostarrays::vectorOf<float>(*s.floats));
    s.typed = &s.o.keep("cv::Mat_<float>", make(kTyped, {s.floats, s.value(i64(0))}));
}
// A brute-force matcher of the L2 norm, kept by the scene.
const HArray& matcherOf(Scene& s) {
    return s.o.make("cv::BFMatcher", kMatcher, {s.value(i64(cv::NORM_L2)), s.value(i64(0))});
}
// The typed matrix, and a matcher given it by its add, unfailed: the source.
void viewedByAMatcher(Scene& s) {
    viewed(s);
    s.source = &matcherOf(s);
    Owned o;
    expectSilent(call(kAdd, {s.source, &o.make("cv::_InputArray", kMatInput, {s.typed})}));
}
// The typed matrix, and an array of one matrix: the object.
void viewedBesideAnArrayOfOne(Scene& s) {
    viewed(s);
    s.object = &s.o.keepArray("cv::Mat", hostarrays::newArray("cv::Mat", {1}));
}
// The train descriptors of a matcher's handle.
const std::vector<cv::Mat>& collectionOf(const HArray& m) { return objectOf<cv::BFMatcher>(m).getTrainDescriptors(); }

// How the viewed storage goes, and what a refusal says of what went (the
// host vector's address in it).
struct End {
    const char* id;
    std::function<void(Scene&)> run;
    const char* went;
};
const End kDeleted{"Deleted", [](Scene& s) { s.o.releaseNow(*s.floats); },
                   "refers to the vector of float at %s, which is gone: its host-side array was deleted"};
const End kMoved{"MovedByAppends",
                 [](Scene& s) {
                     const std::vector<float>& v = hostarrays::vectorOf<float>(*s.floats);
                     const float* was = v.data();
                     while (v.data() == was) expectSilent(call("V/float/append", {s.floats, s.value(libtest::f64(5))}));
                 },
                 "refers to storage of the vector of float at %s, which is gone: the vector's elements moved or shrank"};

// ---- the uses ---------------------------------------------------------------------------

// What a use answered: its refusal, or its last call served; nothing where
// the row left nothing to use (a copy that was not made).
struct Answer {
    bool made = true;
    CallResult r;
};
struct Use {
    std::string name;
    std::function<Answer(Scene&)> run;
    int input;              // the input a refusal names
    std::string className;  // and its class
    // The run of headers the use reads in that input (empty: none).
    std::function<Span(Scene&)> headers = [](Scene&) { return Span{}; };
};

// A call of `key` whose one result, a matrix, is released where it was
// served: its report.
CallResult callReleasingMat(const std::string& key, std::vector<const HArray*> inputs) {
    CallResult r = call(key, std::move(inputs));
    if (r.ok()) libtest::release("cv::Mat", r.outputs[0]);
    return r;
}

// A use by `use` of the matcher `of` gives (none: nothing to use), which
// reads the headers of its collection.
Use matcherUse(const std::string& name, std::function<const HArray*(Scene&)> of,
               std::function<CallResult(const HArray& matcher)> use) {
    return {name,
            [of, use](Scene& s) {
                const HArray* m = of(s);
                if (m == nullptr) return Answer{false, {}};
                return Answer{true, use(*m)};
            },
            0, "cv::DescriptorMatcher",
            [of](Scene& s) {
                const HArray* m = of(s);
                return m == nullptr ? Span{} : spanOf(collectionOf(*m));
            }};
}
// The matcher `of` gives matching two descriptors.
Use matchOf(const std::string& name, std::function<const HArray*(Scene&)> of) {
    return matcherUse(name, std::move(of), [](const HArray& m) {
        Owned o;
        cv::Mat q = (cv::Mat_<float>(2, 1) << 1.5f, 6.f);
        const HArray& query = o.keep("cv::Mat", hostimages::matrixOf<float>(q));
        const HArray& matches = o.keepArray("cv::DMatch", hostarrays::newArray("cv::DMatch"));
        return call(kMatch, {&m, &o.make("cv::_InputArray", kMatInput, {&query}), &matches});
    });
}
// A matcher's train descriptors.
Use trainOf(std::function<const HArray*(Scene&)> of) {
    return matcherUse("getTrainDescriptors", std::move(of), [](const HArray& m) { return call(kGetTrain, {&m}); });
}
// A trainer's clustering.
Use clusterOf() {
    return {"cluster",
            [](Scene& s) {
                cv::theRNG().state = 7;
                return Answer{true, callReleasingMat(kCluster, {s.object})};
            },
            0, "cv::BOWTrainer",
            [](Scene& s) { return spanOf(objectOf<cv::BOWKMeansTrainer>(*s.object).getDescriptors()); }};
}
// Element 0 of the array of matrices: through an input proxy over the
// array, which reads its elements' headers; as the element getElem lends,
// cloned.
std::vector<Use> matrixElementUses() {
    return {{"getMat(0) of an input proxy over the array",
             [](Scene& s) {
                 Owned o;
                 const HArray& proxy = o.make("cv::_InputArray", kMatsInput, {s.object});
                 return Answer{true, callReleasingMat(kGetMat, {&proxy, s.value(i64(0))})};
             },
             0, "cv::_InputArray", [](Scene& s) { return spanOf(hostarrays::vectorOf<cv::Mat>(*s.object)); }},
            {"getElem(0), cloned",
             [](Scene& s) {
                 const HArray element = make("V/cv::Mat/getElem", {s.object, s.value(i64(0))});
                 return Answer{true, callReleasingMat(kClone, {&element})};
             },
             0, "cv::Mat"}};
}

// ---- the rows ---------------------------------------------------------------------------

// A setup, the call whose allocations fail, what the row keeps of its
// result, whether the row's object holds a header over the viewed bytes
// (read in place), and the uses that read them.
struct Row {
    std::string id;  // its cases' names
    std::string name;
    std::function<void(Scene&)> setup;
    std::string key;
    std::function<std::vector<const HArray*>(Scene&)> inputs;
    std::function<bool(Scene&)> holdsViewed;
    std::vector<Use> uses;
    std::function<void(Scene&, const CallResult&)> took = [](Scene&, const CallResult&) {};
    // Whether the call's notes take room of their own; a move of what the
    // records hold keys it anew where it lies now and takes none, so that no
    // failure of the call's lands in the records.
    bool notesNeedRoom = true;
};

bool anyIn(const std::vector<cv::Mat>& v, const Span& s) {
    for (const cv::Mat& m : v)
        if (s.holds(m.data)) return true;
    return false;
}
const HArray* objectOfScene(Scene& s) { return s.object; }
const HArray* sourceOfScene(Scene& s) { return s.source; }
// Element 0 of the scene's array of matchers, as getElem lends it; none
// where the array is empty.
const HArray* matcherElement(Scene& s) {
    if (hostarrays::vectorOf<cv::BFMatcher>(*s.object).empty()) return nullptr;
    return s.value(make("V/cv::BFMatcher/getElem", {s.object, s.value(i64(0))}));
}
bool elementHolds(Scene& s) {
    const auto& v = hostarrays::vectorOf<cv::BFMatcher>(*s.object);
    return !v.empty() && anyIn(v[0].getTrainDescriptors(), s.viewed);
}
std::vector<const HArray*> objectThenSource(Scene& s) { return {s.object, s.source}; }
bool matsHold(Scene& s) { return anyIn(hostarrays::vectorOf<cv::Mat>(*s.object), s.viewed); }
// A matcher given the typed matrix, put into an array of matchers by `key`.
Row matcherIntoArray(const std::string& id, const std::string& key, std::vector<long long> size) {
    return {.id = id,
            .name = key + " of a matcher that kept a view",
            .setup =
                [size](Scene& s) {
                    viewedByAMatcher(s);
                    s.object = &s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", size));
                },
            .key = key,
            .inputs =
                [key](Scene& s) {
                    if (key == "V/cv::BFMatcher/setElem") return std::vector<const HArray*>{s.object, s.value(i64(0)), s.source};
                    return objectThenSource(s);
                },
            .holdsViewed = elementHolds,
            .uses = {matchOf("match of element 0", matcherElement), matchOf("match of the source", sourceOfScene)}};
}

// The rows the tests of marks start from.
constexpr std::size_t kAddRow = 0, kCopyRow = 2, kDataRow = 7;
const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        {.id = "MatcherAdd",
         .name = "a matcher's add of a proxy over the typed matrix",
         .setup =
             [](Scene& s) {
                 viewed(s);
                 s.object = &matcherOf(s);
                 s.source = &s.o.make("cv::_InputArray", kMatInput, {s.typed});
             },
         .key = kAdd,
         .inputs = objectThenSource,
         .holdsViewed = [](Scene& s) { return anyIn(collectionOf(*s.object), s.viewed); },
         .uses = {matchOf("match", objectOfScene), trainOf(objectOfScene)}},
        {.id = "TrainerAdd",
         .name = "a trainer's add of the typed matrix",
         .setup =
             [](Scene& s) {
                 viewed(s);
                 Owned o;
                 const HArray& criteria = o.make("cv::TermCriteria", "A/cv::TermCriteria@[int],[int],[double]",
                                                 {s.value(i64(cv::TermCriteria::COUNT)), s.value(i64(5)), s.value(libtest::f64(0))});
                 s.object = &s.o.make("cv::BOWKMeansTrainer", kTrainer,
                                      {s.value(i64(2)), &criteria, s.value(i64(1)), s.value(i64(cv::KMEANS_PP_CENTERS))});
             },
         .key = kTrainerAdd,
         .inputs = [](Scene& s) { return std::vector<const HArray*>{s.object, s.typed}; },
         .holdsViewed = [](Scene& s) { return anyIn(objectOf<cv::BOWKMeansTrainer>(*s.object).getDescriptors(), s.viewed); },
         .uses = {clusterOf()}},
        {.id = "MatcherCopy",
         .name = "the copy constructor of a matcher that kept a view",
         .setup = viewedByAMatcher,
         .key = kMatcherCopy,
         .inputs = [](Scene& s) { return std::vector<const HArray*>{s.source}; },
         .holdsViewed = [](Scene& s) { return s.object != nullptr && anyIn(collectionOf(*s.object), s.viewed); },
         .uses = {matchOf("match of the copy", objectOfScene), matchOf("match of the source", sourceOfScene)},
         .took =
             [](Scene& s, const CallResult& r) {
                 if (r.ok()) s.object = &s.o.keep("cv::BFMatcher", r.outputs[0]);
             }},
        matcherIntoArray("MatcherSetElem", "V/cv::BFMatcher/setElem", {1}),
        matcherIntoArray("MatcherAppend", "V/cv::BFMatcher/append", {}),
        {.id = "MatSetElem",
         .name = "V/cv::Mat/setElem of the typed matrix",
         .setup = viewedBesideAnArrayOfOne,
         .key = "V/cv::Mat/setElem",
         .inputs = [](Scene& s) { return std::vector<const HArray*>{s.object, s.value(i64(0)), s.typed}; },
         .holdsViewed = matsHold,
         .uses = matrixElementUses()},
        // The array holds the view in element 0 and is full: the append moves it.
        {.id = "MatAppendThatMoves",
         .name = "V/cv::Mat/append that moves an array whose element 0 views the typed matrix's storage",
         .setup =
             [](Scene& s) {
                 viewedBesideAnArrayOfOne(s);
                 expectSilent(call("V/cv::Mat/setElem", {s.object, s.value(i64(0)), s.typed}));
                 s.source = &s.o.make("cv::Mat", "A/cv::Mat");
                 const std::vector<cv::Mat>& m = hostarrays::vectorOf<cv::Mat>(*s.object);
                 while (m.size() < m.capacity()) expectSilent(call("V/cv::Mat/append", {s.object, s.source}));
             },
         .key = "V/cv::Mat/append",
         .inputs = objectThenSource,
         .holdsViewed = matsHold,
         .uses = matrixElementUses(),
         .notesNeedRoom = false},
        // Training data made over the typed matrix as its samples: what it keeps lies behind its
        // interface, which no layout shows, so that only what it kept follows the samples.
        {.id = "TrainingData",
         .name = "training data made over the typed matrix as its samples",
         .setup =
             [](Scene& s) {
                 viewed(s);
                 const cv::Mat responses(32, 1, CV_32F, cv::Scalar(1));
                 s.source = &s.o.make("cv::_InputArray", kMatInput, {s.typed});
                 const HArray& r = s.o.keep("cv::Mat", hostimages::matrixOf<float>(responses));
                 s.other = &s.o.make("cv::_InputArray", kMatInput, {&r});
             },
         .key = kDataCreate,
         .inputs = [](Scene& s) { return std::vector<const HArray*>{s.source, s.value(i64(cv::ml::ROW_SAMPLE)), s.other}; },
         .holdsViewed =
             [](Scene& s) {
                 return s.ptr != nullptr && s.viewed.holds(objectOf<cv::Ptr<cv::ml::TrainData>>(*s.ptr)->getSamples().data);
             },
         .uses = {{"getSamples",
                   [](Scene& s) {
                       if (s.object == nullptr) return Answer{false, {}};
                       return Answer{true, callReleasingMat(kSamples, {s.object})};
                   },
                   0, "cv::ml::TrainData"}},
         .took =
             [](Scene& s, const CallResult& r) {
                 if (!r.ok()) return;
                 s.ptr = &s.o.keep("cv::Ptr<cv::ml::TrainData>", r.outputs[0]);
                 s.object = s.value(make(kDataBase, {s.ptr}));
             }},
    };
    return all;
}

// ---- the check --------------------------------------------------------------------------

// The refusals a use may answer once the viewed bytes went: that they went
// as `end` ended them (`went`, what an unfailed call leaves), or as a
// record the failure left incomplete finds them gone (the storage's end of
// either kind, or bytes no storage holds now); or that the records ran
// short of memory where the use reads (what it kept, or its run of headers).
struct Refusals {
    std::string went;
    std::vector<std::string> gone;
    std::vector<std::string> ranShort;
};
Refusals refusalsOf(Scene& s, const Use& u, const End& end) {
    const std::string input = reasons::text("UnknownHandle: input %d (%s) ", u.input, u.className.c_str());
    const std::string vector = reasons::hex(s.vector);
    Refusals r;
    r.went = input + reasons::text(end.went, vector.c_str());
    r.gone = {input + reasons::text(kDeleted.went, vector.c_str()), input + reasons::text(kMoved.went, vector.c_str()),
              input + reasons::text("refers to %llu bytes at %s, which are gone: no storage this library records holds them",
                                    static_cast<unsigned long long>(s.viewed.last - s.viewed.first),
                                    reasons::hex(s.viewed.first).c_str())};
    r.ranShort = {input + "keeps views of its inputs that the records could not note for want of memory: what they view "
                          "may be gone"};
    const Span run = u.headers(s);
    if (run.last > run.first)
        r.ranShort.push_back(input + reasons::text("lays out headers among the %llu bytes at %s whose views the records "
                                                   "could not note for want of memory: what they view may be gone",
                                                   static_cast<unsigned long long>(run.last - run.first),
                                                   reasons::hex(run.first).c_str()));
    return r;
}
bool among(const std::string& m, const std::vector<std::string>& texts) {
    return std::find(texts.begin(), texts.end(), m) != texts.end();
}

// One run of `row`: its call failing as `at` and `on` say, the viewed
// storage ending as `end` says, then each use held to the refusals. A use
// is served only after a call that reported its failure, over an object
// that holds no header over what went. Answers how many allocations the
// call made, how many failed, and whether the call succeeded and left a
// use refused for the records' want of memory.
struct Ran {
    long seen = 0, failed = 0;
    bool leftShort = false;
};
// The row's setup in `s`, then its call failing as callFailing says.
Failed rowFailing(const Row& row, Scene& s, long at, bool on, bool fresh = false, bool roomForResults = true) {
    row.setup(s);
    return callFailing(row.key, row.inputs(s), at, on, fresh, roomForResults);
}
Ran runOnce(const Row& row, const End& end, bool fresh, long at, bool on) {
    const testhost::LeakGuard guard;
    Ran ran;
    {
        Scene s;
        Failed f = rowFailing(row, s, at, on, fresh);
        ran.seen = f.seen;
        ran.failed = f.failed;
        EXPECT_TRUE(f.r.inputsReleased);
        EXPECT_TRUE(at >= 0 || f.succeeded()) << f.r.errorMessage;
        if (f.succeeded()) {
            row.took(s, f.r);
        } else {
            // One whole report: the allocation's failure.
            EXPECT_EQ(f.r.errorCalls, 1);
            EXPECT_EQ(f.r.outputCalls, 0);
            EXPECT_EQ(f.r.errorId, errors::kStd) << f.r.errorMessage;
        }
        f.r.outputs.clear();
        end.run(s);
        for (const Use& u : row.uses) {
            SCOPED_TRACE(u.name);
            const Answer a = u.run(s);
            if (!a.made) {
                EXPECT_FALSE(f.succeeded()) << "nothing to use after a call that succeeded";
                continue;
            }
            EXPECT_TRUE(a.r.inputsReleased);
            if (a.r.errorCalls == 0 || a.r.errorId != errors::kInterface) {
                // Served (an error of OpenCV's own is a call served too).
                EXPECT_FALSE(f.succeeded()) << "served over storage that went: " << a.r.errorMessage;
                EXPECT_FALSE(row.holdsViewed(s)) << "served while the object holds a header over storage that went";
                continue;
            }
            const Refusals texts = refusalsOf(s, u, end);
            if (at < 0) {
                EXPECT_EQ(a.r.errorMessage, texts.went);
                continue;
            }
            const bool ranShort = among(a.r.errorMessage, texts.ranShort);
            EXPECT_TRUE(ranShort || among(a.r.errorMessage, texts.gone)) << a.r.errorMessage;
            ran.leftShort = ran.leftShort || (f.succeeded() && ranShort);
        }
    }
    EXPECT_EQ(guard.check(), "");
    return ran;
}

// The library's base, which tells its allocations from the others; OpenCV
// on one thread, the one that makes the call.
class ShortRecordsTest : public libtest::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Dl_info info{};
        ASSERT_NE(dladdr(dlsym(libtest::lib().handle(), "cppGetPassThrough"), &info), 0);
        gLibrary = info.dli_fbase;
        cv::setNumThreads(1);
    }
};
// A case a row, a way its storage ends, and whether its call runs on a
// fresh thread: a process of its own, whose runs leave fewer marks than the
// records' table holds.
struct Way {
    std::size_t row;
    const End* end;
    bool fresh;
};
std::string nameOf(const Way& w) { return rows()[w.row].id + w.end->id + (w.fresh ? "OnAFreshThread" : ""); }
void PrintTo(const Way& w, std::ostream* os) { *os << nameOf(w); }
class ShortRecords : public ShortRecordsTest, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override {
        ShortRecordsTest::SetUp();
        gKeepFreed = true;
    }
};

// Each allocation of the row's call that the library makes, failed alone
// and from it on. An unfailed run first counts them (after one that makes
// each key's first calls); a run past the last fails none. A failure alone
// lands in the records' own catches at least once where the call's notes
// take room: the call succeeds, and its next use is refused for their want
// of memory; where they take none (a move), never.
TEST_P(ShortRecords, EachFailedAllocationLeavesTheNextUseRefused) {
    const Way way = GetParam();
    const Row& row = rows()[way.row];
    SCOPED_TRACE(row.name);
    (void)runOnce(row, *way.end, way.fresh, -1, false);
    const long needed = runOnce(row, *way.end, way.fresh, -1, false).seen;
    ASSERT_GT(needed, 0);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "from the k-th on" : "the k-th alone");
        int leftShort = 0;
        for (long k = 0;; ++k) {
            SCOPED_TRACE(k);
            ASSERT_LE(k, 2 * needed) << "failures past every allocation an unfailed call makes";
            const Ran ran = runOnce(row, *way.end, way.fresh, k, on);
            if (HasFailure()) return;
            if (ran.failed == 0) break;
            leftShort += ran.leftShort;
        }
        if (!on && row.notesNeedRoom) {
            EXPECT_GT(leftShort, 0) << "no failure landed in the records";
        } else if (!on) {
            EXPECT_EQ(leftShort, 0) << "a move of the records' notes ran short of room";
        }
    }
}
std::vector<Way> ways() {
    std::vector<Way> all;
    for (std::size_t r = 0; r < rows().size(); ++r)
        for (const End* end : {&kDeleted, &kMoved})
            for (const bool fresh : {false, true}) all.push_back({r, end, fresh});
    return all;
}
INSTANTIATE_TEST_SUITE_P(Rows, ShortRecords, ::testing::ValuesIn(ways()),
                         [](const ::testing::TestParamInfo<Way>& i) { return nameOf(i.param); });

// A mark goes with what it covers: where a holder's object or a host-side
// array goes, or the place is noted again, and also where storage an
// object owns goes with it (a matcher's collection) and where an object a
// shared pointer holds goes; and only a use of its kind meets it (an
// object that lies within a mark of headers is not one that kept what the
// records could not note).

// A matcher whose add could not note the headers it appended, released: its
// collection goes with it, and so does the mark over the collection's
// storage: a proxy made where the collection lay is served.
TEST_F(ShortRecordsTest, AMarkGoesWithTheStorageOfTheObjectItCovers) {
    const Row& row = rows()[kAddRow];
    const std::string ranShort = "UnknownHandle: input 0 (cv::DescriptorMatcher) lays out headers among the ";
    Span collection;
    for (long k = 0; collection.first == 0; ++k) {
        Scene s;
        Failed f = rowFailing(row, s, k, false);
        ASSERT_GT(f.failed, 0) << "no failure marked the collection";
        if (!f.succeeded()) continue;
        // While the viewed storage lives, a use is refused for the mark alone.
        const CallResult r = call(kGetTrain, {s.object});
        if (r.errorMessage.rfind(ranShort, 0) != 0) continue;
        collection = spanOf(collectionOf(*s.object));
        gHoldOver = collection.first;
    }
    ASSERT_NE(gHeld, nullptr) << "the collection's storage was not freed";
    Scene s;
    viewed(s);
    gServing = true;
    gServeSize = 16 + sizeof(cv::_InputArray);  // the proxy and its count, as make_shared makes them
    const HArray& proxy = s.o.make("cv::_InputArray", kMatInput, {s.typed});
    freeHeld();
    ASSERT_TRUE(collection.holds(reinterpret_cast<const void*>(testhost::readHandle(proxy).address)));
    const CallResult r = callReleasingMat(kGetMat, {&proxy, s.value(i64(-1))});
    EXPECT_TRUE(r.ok()) << r.errorMessage;
}

// A copy of a matcher made on a fresh thread, its key failing from each
// allocation on: where the call reports its failure, the copy it made goes
// with it (the host never had its handle), also where it was made before
// the thread's list of results had room and that room cannot be had.
TEST_F(ShortRecordsTest, AResultOfACallThatFailedGoesWithIt) {
    const Row& row = rows()[kCopyRow];
    gWatchBytes = 16 + sizeof(cv::BFMatcher);  // the copy and its count, as make_shared makes them
    for (long k = 0;; ++k) {
        SCOPED_TRACE(k);
        Scene s;
        gWatchedCount = 0;
        Failed f = rowFailing(row, s, k, true, true, false);
        if (f.succeeded()) {
            row.took(s, f.r);
        } else {
            EXPECT_EQ(gWatchedCount, 0) << "a copy outlived the call that reported its failure: " << f.r.errorMessage;
        }
        f.r.outputs.clear();
        if (f.failed == 0) break;
    }
    gWatchBytes = 0;
}

// Training data whose create could not note what it keeps, released
// through its pointer: a new set made where it lay keeps nothing the
// records could not note, and is served.
TEST_F(ShortRecordsTest, AMarkGoesWithTheObjectASharedPointerHeld) {
    const Row& row = rows()[kDataRow];
    const std::string marked = "UnknownHandle: input 0 (cv::ml::TrainData) keeps views of its inputs that the records "
                               "could not note for want of memory: what they view may be gone";
    // The first failure from which on the create succeeds with the set marked.
    long from = -1;
    for (long k = 0; from < 0; ++k) {
        Scene s;
        Failed f = rowFailing(row, s, k, true);
        ASSERT_GT(f.failed, 0) << "no failure marked the set";
        if (!f.succeeded()) continue;
        row.took(s, f.r);
        f.r.outputs.clear();
        if (callReleasingMat(kSamples, {s.object}).errorMessage == marked) from = k;
    }
    // A set marked so, of which no handle but its pointer's is taken (the
    // records' weak reference of a handle of the set would keep its block):
    // its block is held once freed.
    std::uintptr_t at = 0;
    {
        Scene s;
        Failed f = rowFailing(row, s, from, true);
        ASSERT_TRUE(f.succeeded()) << f.r.errorMessage << " from " << from << " seen " << f.seen << " failed " << f.failed;
        const HArray& ptr = s.o.keep("cv::Ptr<cv::ml::TrainData>", f.r.outputs[0]);
        f.r.outputs.clear();
        at = reinterpret_cast<std::uintptr_t>(objectOf<cv::Ptr<cv::ml::TrainData>>(ptr).get());
        gHoldOver = at;
    }
    // The set's entry follows its shared life, which keeps its block until
    // the records find that life ended: a sweep of the entries, once their
    // number doubled, as other sets are made and used.
    for (int made = 0; gHeld == nullptr && made < 1000; ++made) {
        Scene other;
        row.setup(other);
        const CallResult r = call(row.key, row.inputs(other));
        ASSERT_TRUE(r.ok());
        row.took(other, r);
        const CallResult used = callReleasingMat(kSamples, {other.object});
        EXPECT_TRUE(used.ok()) << used.errorMessage;
    }
    ASSERT_NE(gHeld, nullptr) << "the marked set was not freed";
    Scene s;
    row.setup(s);
    gServing = true;
    const CallResult made = call(row.key, row.inputs(s));
    freeHeld();
    ASSERT_TRUE(made.ok());
    row.took(s, made);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(objectOf<cv::Ptr<cv::ml::TrainData>>(*s.ptr).get()), at);
    const CallResult r = callReleasingMat(kSamples, {s.object});
    EXPECT_TRUE(r.ok()) << r.errorMessage;
}

// A scene in which `call(scene, k)` failed its k-th allocation alone and
// succeeded, after which `refused` answers `reason` (a use refused for the
// records' want of memory): the first such k, tried on a fresh scene each
// (what the records hold from earlier calls moves which allocation is the
// k-th). Null where no failure leaves the use so refused.
using Made = std::unique_ptr<Scene>;
Made shortScene(const std::function<void(Scene&)>& setup, const std::function<Failed(Scene&, long)>& failing,
                const std::function<CallResult(Scene&)>& refused, const std::string& reason) {
    for (long k = 0;; ++k) {
        Made s = std::make_unique<Scene>();
        setup(*s);
        Failed f = failing(*s, k);
        if (f.failed == 0) return nullptr;
        if (!f.succeeded()) continue;
        f.r.outputs.clear();
        if (refused(*s).errorMessage.rfind(reason, 0) == 0) return s;
    }
}
Made shortRow(const Row& row, const std::function<CallResult(Scene&)>& refused, const std::string& reason) {
    return shortScene(
        row.setup,
        [&row](Scene& s, long k) {
            Failed f = callFailing(row.key, row.inputs(s), k, false);
            if (f.succeeded()) row.took(s, f.r);
            return f;
        },
        refused, reason);
}
const std::string kMatcherShort = "UnknownHandle: input 0 (cv::DescriptorMatcher) lays out headers among the ";
CallResult trainOfScene(Scene& s) { return call(kGetTrain, {s.object}); }

// Matchers whose adds could not note the headers they appended, many of
// them and kept alive, then training data whose create could not note what
// the set keeps: what the records could not note lies on each object's own
// record, so the set is refused once its samples went (a tree's train on
// it, its samples), however many objects are short already; and each
// matcher stays refused.
TEST_F(ShortRecordsTest, ManyObjectsShortOfNotesLeaveEachOthersStateAlone) {
    std::vector<Made> matchers;
    for (int i = 0; i < 66; ++i) {
        matchers.push_back(shortRow(rows()[kAddRow], trainOfScene, kMatcherShort));
        ASSERT_NE(matchers.back(), nullptr) << "no failure left a matcher short";
    }
    const std::string setShort = "UnknownHandle: input 0 (cv::ml::TrainData) keeps views of its inputs that the records "
                                 "could not note for want of memory: what they view may be gone";
    const Made s = shortRow(rows()[kDataRow], [](Scene& d) { return callReleasingMat(kSamples, {d.object}); }, setShort);
    ASSERT_NE(s, nullptr) << "no failure left a set short";
    kDeleted.run(*s);
    const HArray& tree = s->o.make("cv::Ptr<cv::ml::DTrees>", "MF/static/cv::ml::DTrees/create#[cv::Ptr<cv::ml::DTrees>]");
    const HArray* model = s->value(
        make("MF/static/BasePtr<cv::ml::DTrees>/getBasePtr@[cv::Ptr<cv::ml::DTrees>]#[cv::ml::DTrees]Ptr", {&tree}));
    const CallResult trained = call("MF/cv::ml::StatModel/train@[cv::Ptr<cv::ml::TrainData>]ConstRef,[int]#[bool]",
                                    {model, s->ptr, s->value(i64(0))});
    EXPECT_EQ(trained.errorId, errors::kInterface) << "a train over samples that went was served";
    EXPECT_NE(trained.errorMessage.find("could not note for want of memory"), std::string::npos) << trained.errorMessage;
    EXPECT_EQ(callReleasingMat(kSamples, {s->object}).errorMessage, setShort);
    for (const Made& m : matchers) EXPECT_EQ(trainOfScene(*m).errorMessage.rfind(kMatcherShort, 0), 0u);
}

// An array of matchers whose element 0's add could not note the headers it
// appended, grown by an append that relocates every element, with each of
// the append's allocations failing in turn: what the records could not note
// of element 0 moves with it, and its use stays refused whether the append
// succeeded or reported its failure.
TEST_F(ShortRecordsTest, WhatCouldNotBeNotedMovesWithItsObject) {
    const auto element = [](Scene& s) { return s.value(make("V/cv::BFMatcher/getElem", {s.object, s.value(i64(0))})); };
    const auto arrayOfOne = [](Scene& s) {
        viewed(s);
        s.object = &s.o.keepArray("cv::BFMatcher", hostarrays::newArray("cv::BFMatcher", {1}));
        s.source = &s.o.make("cv::_InputArray", kMatInput, {s.typed});
    };
    const auto addFailing = [&](Scene& s, long k) { return callFailing(kAdd, {element(s), s.source}, k, false); };
    const auto elementTrain = [&](Scene& s) { return call(kGetTrain, {element(s)}); };
    for (long k = 0;; ++k) {
        SCOPED_TRACE(k);
        const Made s = shortScene(arrayOfOne, addFailing, elementTrain, kMatcherShort);
        ASSERT_NE(s, nullptr) << "no failure left the element short";
        const HArray& other = s->o.make("cv::BFMatcher", kMatcher, {s->value(i64(cv::NORM_L2)), s->value(i64(0))});
        const std::vector<cv::BFMatcher>& v = hostarrays::vectorOf<cv::BFMatcher>(*s->object);
        const cv::BFMatcher* was = v.data();
        ASSERT_EQ(v.size(), v.capacity());
        const Failed f = callFailing("V/cv::BFMatcher/append", {s->object, &other}, k, false);
        EXPECT_TRUE(f.succeeded() || f.r.errorId == errors::kStd) << f.r.errorMessage;
        if (f.succeeded()) EXPECT_NE(v.data(), was) << "the append did not relocate the array";
        const CallResult used = elementTrain(*s);
        EXPECT_EQ(used.errorMessage.rfind(kMatcherShort, 0), 0u) << used.errorMessage;
        if (f.failed == 0) break;
    }
}

}  // namespace QX_UNIT
}  // namespace
