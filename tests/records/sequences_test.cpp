// The records' indexes held to a scan of every record, in the library built
// with the reference beside every index: seeded sequences of what a host
// does (host-side arrays of several element types made, appended to, cut,
// set and deleted; element and member handles taken; proxies over host
// vectors filled by library calls; runs of matrices read from their
// elements; a matcher's lent train descriptors added to and cleared; sparse
// pools grown and cut, nodes removed, iterators advanced; owners released;
// host-side vectors of double viewed without a copy by typed matrices, whose
// headers are reached again, given to matrices the library owns, copied
// into arrays of matrices and given data of their own; typed matrices over a
// sparse pool; matchers and bag-of-words trainers given those views, rows of
// them or vectors of them, which they keep: used, cleared, copied, and held in
// host-side arrays of matchers that appends move), over a background of
// thousands of live objects, each test case under a heap layout of its own (a
// run of blocks made and every other one freed before each sequence). The library holds every lookup its calls
// make to the scan, and every drop to what a scan drops; after each step
// every record is checked against its indexes and every handle and array
// the sequence holds is asked for again both ways. The handles the sequence
// holds are also held to what they designate: one whose object is still
// there is served and reads what the object holds, one whose object went is
// refused; a matrix header (and a proxy over a vector holding one) whose
// storage went, moved or shrank since it took its view is refused with the
// reason of that end, one that took data of its own is served, and a proxy
// over a deleted array is refused naming it; an object that kept views (and
// every call that reads it, a copy's among them) is served while each storage
// it kept lives, and refused naming the first of them, in the order kept, that
// went. Some comparisons are left out, and counted: a handle whose object went where a live one of its class is
// now (it designates that object), a refused member of an object that only
// proxies vouched for (it goes with the proxy whose record the library met
// first); a proxy over an array holding several headers whose views went may
// name any of them. A layout whose sequences leave a kind of step untaken,
// or make no comparison of a kind the library counts, fails. The first
// difference fails the case and prints the sequence that reproduces it
// (with what the library found different on the way):
//
//   QX_RECORDS_SEQUENCE=<seed> build/bin/records_reference_tests --gtest_filter=<case>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/errors.hpp"
#include "common/hostarrays.hpp"
#include "common/hostimages.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/reasons.hpp"
#include "common/vectors.hpp"

namespace {
namespace QX_UNIT {

using libtest::call;
using libtest::i64;
using libtest::i64row;
using testhost::HArray;
using testhost::readContainer;
using testhost::readHandle;

// ---- the reference's calls -------------------------------------------------------------

struct Reference {
    std::size_t (*take)(char*, std::size_t);
    void (*counts)(char*, std::size_t);
    void (*audit)();
    std::size_t (*held)(std::uint32_t, std::size_t, std::uint64_t);
    int (*node)(std::uint64_t);

    Reference() {
        void* h = libtest::lib().handle();
        take = reinterpret_cast<decltype(take)>(dlsym(h, "qxReferenceTake"));
        counts = reinterpret_cast<decltype(counts)>(dlsym(h, "qxReferenceCounts"));
        audit = reinterpret_cast<decltype(audit)>(dlsym(h, "qxReferenceAudit"));
        held = reinterpret_cast<decltype(held)>(dlsym(h, "qxReferenceHeld"));
        node = reinterpret_cast<decltype(node)>(dlsym(h, "qxReferenceNode"));
    }
    bool loaded() const { return take && counts && audit && held && node; }
    // The differences kept since the last take, a line each ("" for none).
    std::string differences() const {
        std::vector<char> text(16384);
        const std::size_t n = take(text.data(), text.size());
        return n == 0 ? std::string() : std::to_string(n) + " difference(s):\n" + text.data();
    }
    // The comparisons made so far, by kind.
    std::map<std::string, unsigned long long> compared() const {
        std::vector<char> text(4096);
        counts(text.data(), text.size());
        std::map<std::string, unsigned long long> out;
        const std::string all = text.data();
        for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
            end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            const std::size_t colon = all.rfind(": ", end);
            if (colon != std::string::npos && colon > at)
                out[all.substr(at, colon - at)] = std::strtoull(all.c_str() + colon + 2, nullptr, 10);
        }
        return out;
    }
};

// The kinds of comparison the library counts, each of which every layout's
// sequences are to make: a library whose runtime answers without its
// reference (or whose sequences reach less of it) makes fewer kinds.
const char* const kComparisons[] = {
    "a known sparse header",
    "a referrer whose target goes",
    "a use of views that stayed as a use found them",
    "the views that lie in a run of elements",
    "a dropped sparse note",
    "an audit of every record",
    "an invalidation",
    "the holder of an object",
    "the release of an owner",
    "the release of what an owner lent",
    "the elements a record was taken from",
    "the referrers of a record that goes",
    "the storage that holds a node",
    "the storage that holds an element",
    "the storage that holds a header's bytes",
    "what a subject's target holds",
    "what a use finds of the views an object kept",
};

const Reference& reference() {
    static const Reference r;
    return r;
}

const std::string kSplit = "F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
const std::string kRuns[] = {"F/cv::merge@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]",
                             "F/cv::hconcat@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]",
                             "F/cv::vconcat@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]"};
const std::string kNodeOf = "MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr";
const std::string kMatcherAdd = "MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]";
const std::string kMatcherNew = "A/cv::BFMatcher@[int],[bool]";
const std::string kTotal = "MF/cv::_InputArray/total@[int]#[unsigned long]";
const std::string kTypedOverPoint = "A/cv::Mat_<float>@[cv::Point_<float>]ConstRef,[bool]";
const std::string kSum = "F/cv::sum@[cv::_InputArray]ConstRef#[cv::Scalar_<double>]";
const std::string kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";
const std::string kMatOutput = "A/cv::_OutputArray@[cv::Mat]Ref";
const std::string kGetMatRef = "MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref";
const std::string kCopy = "A/cv::Mat@[cv::Mat]ConstRef";
const std::string kTypedOverDoubles = "A/cv::Mat_<double>@[" + vectors::kVecDouble + "]ConstRef,[bool]";
const std::string kTypedOverPool =
    "A/cv::Mat_<unsigned char>@[std::__1::vector<unsigned char, std::__1::allocator<unsigned char>>]ConstRef,[bool]";
const std::string kTrainDescriptors =
    "MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef";
const std::string kMatsInput = "A/cv::_InputArray@[" + vectors::kVecMat + "]ConstRef";
const std::string kMatcherEmpty = "MF/cv::DescriptorMatcher/empty#[bool]";
const std::string kMatcherCopy = "A/cv::BFMatcher@[cv::BFMatcher]ConstRef";
const std::string kTrainerNew = "A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]";
const std::string kTrainerAdd = "MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]";
const std::string kTrainerCount = "MF/cv::BOWTrainer/descriptorsCount#[int]";

template <typename T>
T& objectAt(std::uint64_t address) {
    return *reinterpret_cast<T*>(address);
}

// How the storage a matrix header views went, as a refusal of a use says.
enum class End { Deleted, Moved, Released, PointersChanged };

// The refusal of a use of what refers to `storage` at `at` (input `input`,
// of class `cls` there), gone for `why`.
std::string goneText(int input, const std::string& cls, const std::string& storage, std::uint64_t at, End why) {
    static const char* const kWhy[] = {"its host-side array was deleted", "the vector's elements moved or shrank",
                                       "its owner was released", "the object it was reached through changed its pointers"};
    return "UnknownHandle: input " + std::to_string(input) + " (" + cls + ") refers to " +
           (why == End::Moved ? "storage of the " : "the ") + storage + " at " + reasons::hex(at) +
           ", which is gone: " + kWhy[static_cast<int>(why)];
}

// ---- what a sequence holds ---------------------------------------------------------------

// The element classes of the host-side arrays, with the key that reads a
// number of an element and that number read here.
struct ElementClass {
    std::string name;
    std::uint32_t containerId;
    std::size_t size;
    std::string read;
    long long (*direct)(std::uint64_t element);
    void (*fill)(std::uint64_t element, int value);
};
const std::vector<ElementClass>& elementClasses() {
    static const std::vector<ElementClass> classes = {
        {"cv::Mat", classid::array<cv::Mat>, sizeof(cv::Mat), "DM/?get/cv::Mat/rows",
         [](std::uint64_t e) { return static_cast<long long>(objectAt<cv::Mat>(e).rows); },
         [](std::uint64_t e, int v) { objectAt<cv::Mat>(e) = cv::Mat(1 + v % 3, 2, CV_8UC1, cv::Scalar(v)); }},
        {"cv::KeyPoint", classid::array<cv::KeyPoint>, sizeof(cv::KeyPoint), "DM/?get/cv::KeyPoint/octave",
         [](std::uint64_t e) { return static_cast<long long>(objectAt<cv::KeyPoint>(e).octave); },
         [](std::uint64_t e, int v) { objectAt<cv::KeyPoint>(e).octave = v; }},
        {"cv::Point_<float>", classid::array<cv::Point_<float>>, sizeof(cv::Point2f), "DM/?get/cv::Point_<float>/x",
         [](std::uint64_t e) { return static_cast<long long>(objectAt<cv::Point2f>(e).x); },
         [](std::uint64_t e, int v) { objectAt<cv::Point2f>(e).x = static_cast<float>(v); }},
    };
    return classes;
}

// A host-side array: the host's own (a vector or a buffer) or the train
// descriptors a matcher lends.
struct Array {
    HArray container;
    const ElementClass* cls;
    bool vector;
    int matcher = -1;  // the lender
    bool live = true;
    // Where its elements were after the last step, and how many.
    std::uint64_t data = 0;
    std::size_t count = 0;
    // An array of matrices: the headers of its elements that view storage
    // they do not own, by position.
    std::map<std::size_t, int> views{};
};

// A host-side vector of double, which typed matrices view without a copy.
struct Doubles {
    HArray container;
    bool live = true;
    std::uint64_t data = 0;  // where its elements were after the last step, and how many
    std::size_t count = 0;
};

// A matrix header whose data OpenCV does not count: the storage it views (a
// vector of double, a sparse matrix's pool, a point of an array) and the
// bytes it took its view of; or one with data of its own. Once that storage
// went or moved, how: the first end a use meets is the one its refusals name.
struct MatrixHeader {
    enum Over { Own, Doubles, Pool, Points } over = Own;
    int source = -1;  // the vector of double, the sparse matrix or the array
    std::uint64_t data = 0, end = 0;
    const void* hdr = nullptr;  // a pool's: the sparse header that lent it
    std::string storage;        // as refusals name it ("vector of double"), and its address
    std::uint64_t at = 0;
    bool went = false;
    End why = End::Deleted;
    bool unmet = false;  // its storage moved in the step, and no use has met it since
};

// What a handle designates, and so how it is read and what makes it go.
// Besides proxies, three referrers: a typed matrix over a point made without
// a copy (of an element, or of a lone point it keeps alive), a copy of a
// matrix's sizes, and an iterator (which keeps its matrix alive). And matrix
// headers over storage they do not own: a typed matrix over a vector of
// double or a pool, a header reached again through a key (the same header,
// or an expression's operand), a matrix the library owns given a view.
enum class Kind { Element, MatRef, Lone, MatSize, Storage, Point, Node, Header, Iterator, Typed, SizeCopy, Over, Reached, Given };
struct Handle {
    HArray handle;
    Kind kind;
    const ElementClass* cls = nullptr;
    int array = -1;          // the array an element (or the parent of a member) lies in
    std::size_t index = 0;   // its position there
    int parent = -1;         // a member's element, a header's or node's matrix
    int proxy = -1;          // a matrix's proxy (MatRef)
    int iterator = -1;       // a node's iterator, whose release it goes with
    std::uint64_t was = 0;   // a storage record's address where it was taken, and its elements' then
    std::uint64_t wasData = 0;
    bool live = true;
    // A member taken from an object that an element's record vouched for
    // depends on the array, whatever handle it was taken through; one that
    // only the records of several proxies vouched for depends on the one the
    // library met first: it may go with that proxy.
    bool ofArray = false;
    bool withAnyOwner = false;
    bool released = false;  // a referrer the sequence released (its handle read no more)
    int header = -1;               // the header a matrix or typed matrix designates (an element's: its array's views)
    const char* holder = nullptr;  // a matrix holder's class, as its release names it
};

// A proxy over a host vector (or a copy of one, which keeps its source): it
// refers to the vector, and is refused once the array is deleted.
struct Proxy {
    HArray handle;
    std::string cls;
    int array;
    bool live = true;  // not released
};
// A matcher, and the headers of its train collection in order: each one's
// view where it views storage it does not own (which the matcher keeps),
// -1 where it has data of its own.
struct Matcher {
    HArray handle;
    int lent = -1;  // its train descriptors' array
    bool live = true;
    std::vector<int> kept{};
};
// A bag-of-words trainer, and the headers of its descriptors, as a matcher's.
struct Trainer {
    HArray handle;
    std::vector<int> kept{};
    bool live = true;
};
// A host-side array of matchers: the headers of each element's train collection.
struct MatcherArray {
    HArray container;
    std::vector<std::vector<int>> elements{};
    bool live = true;
};
// An object that keeps what it is given: a matcher the sequence holds, an
// element of an array of matchers (read through a handle taken at each use)
// or a trainer.
struct Keeper {
    enum Of { Held, Element, Trainer } of;
    int at;                 // in the matchers, the arrays of matchers or the trainers
    std::size_t index = 0;  // an element's
};
struct Sparse {
    HArray handle;
    int header = -1, pool = -1;  // their handles, the pool's container among `pools`
    bool live = true;
    std::uint64_t poolData = 0;  // where its pool was after the last step, and its bytes
    std::size_t poolBytes = 0;
    const void* hdr = nullptr;
    End headerEnd = End::Released;  // how a view of its pool ends where the step replaces its header
};

std::uint64_t addressOf(const HArray& h) { return readHandle(h).address; }

// ---- a sequence ---------------------------------------------------------------------------

class Sequence {
public:
    Sequence(std::uint64_t seed, int steps) : rng_(seed), steps_(steps) {}
    Sequence(const Sequence&) = delete;
    ~Sequence() { releaseAll(); }

    // Runs the steps; false at the first difference, with `failure` saying
    // what and the steps made so far in `trace`.
    bool run() {
        const auto& kinds = stepKinds();
        for (int s = 0; s < steps_ && failure_.empty(); ++s) {
            try {
                const Kind_& k = kinds[static_cast<std::size_t>(pick(static_cast<int>(kinds.size())))];
                if (!take(k, 3) && failure_.empty()) (void)take(kinds[0], 0);
            } catch (const std::exception& e) {
                fail(std::string("the step threw: ") + e.what());
            }
        }
        return failure_.empty();
    }
    const std::string& failure() const { return failure_; }
    const std::vector<std::string>& trace() const { return trace_; }
    const std::map<std::string, int>& kinds() const { return kinds_; }
    const std::map<std::string, int>& corners() const { return corners_; }
    static std::vector<std::string> stepNames() {
        std::vector<std::string> names;
        for (const Kind_& k : stepKinds())
            if (k.ways.empty())
                names.push_back(k.name);
            else
                names.insert(names.end(), k.ways.begin(), k.ways.end());
        return names;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    void fail(const std::string& what) {
        if (!failure_.empty()) return;
        failure_ = what;
        // The differences the library found on the way, which may be why.
        const std::string differences = reference().differences();
        if (!differences.empty()) failure_ += "\nand the library found " + differences;
    }
    // A call that must be served.
    HArray served(const std::string& key, std::vector<const HArray*> in) {
        const testhost::CallResult r = call(key, std::move(in));
        if (r.errorCalls != 0) fail(key + " refused: " + r.errorMessage);
        return r.outputs.empty() ? HArray() : r.outputs[0];
    }
    void silent(const std::string& key, std::vector<const HArray*> in) { (void)served(key, std::move(in)); }

    template <typename T>
    int any(const std::vector<T>& all) {
        std::vector<int> live;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].live) live.push_back(static_cast<int>(i));
        return live.empty() ? -1 : live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
    }
    int anyArray(bool vectorOnly, bool hostOnly, const ElementClass* of = nullptr) {
        std::vector<int> live;
        for (std::size_t i = 0; i < arrays_.size(); ++i)
            if (arrays_[i].live && (!vectorOnly || arrays_[i].vector) && (!hostOnly || arrays_[i].matcher < 0) &&
                (of == nullptr || arrays_[i].cls == of))
                live.push_back(static_cast<int>(i));
        return live.empty() ? -1 : live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
    }
    int anyHandle(std::function<bool(const Handle&)> which) {
        std::vector<int> live;
        for (std::size_t i = 0; i < handles_.size(); ++i)
            if (handles_[i].live && which(handles_[i])) live.push_back(static_cast<int>(i));
        return live.empty() ? -1 : live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
    }

    // Where an array's elements lie now.
    static std::uint64_t dataOf(const Array& a) {
        const testhost::ContainerFields f = readContainer(a.container);
        return a.vector ? *reinterpret_cast<const std::uint64_t*>(f.address) : f.address;
    }
    static std::size_t countOf(const Array& a) {
        const testhost::ContainerFields f = readContainer(a.container);
        if (!a.vector) return static_cast<std::size_t>(f.dimensions[0] * f.dimensions[1]);
        const auto* rep = reinterpret_cast<const std::uint64_t*>(f.address);
        return static_cast<std::size_t>((rep[1] - rep[0]) / a.cls->size);
    }
    int addArray(Array a) {
        a.data = dataOf(a);
        a.count = countOf(a);
        for (std::size_t i = 0; i < a.count; ++i) a.cls->fill(a.data + i * a.cls->size, pick(1000));
        arrays_.push_back(std::move(a));
        return static_cast<int>(arrays_.size()) - 1;
    }
    int addHandle(Handle h) {
        handles_.push_back(std::move(h));
        if (!trace_.empty()) trace_.back() += " -> handle " + std::to_string(handles_.size() - 1);
        return static_cast<int>(handles_.size()) - 1;
    }
    std::string describe(std::size_t i) const {
        static const char* const kinds[] = {"element",      "matrix through a proxy", "lone object",   "sizes",
                                            "storage record", "point",                "node",          "header",
                                            "iterator",     "typed matrix",           "copy of sizes", "typed matrix over storage",
                                            "header reached again", "matrix given a view"};
        const Handle& h = handles_[i];
        const int k = headerOf(h);
        return "handle " + std::to_string(i) + " (" + kinds[static_cast<int>(h.kind)] +
               (h.array >= 0 ? ", array " + std::to_string(h.array) + "[" + std::to_string(h.index) + "]" : "") +
               (h.parent >= 0 ? ", of " + std::to_string(h.parent) : "") +
               (k >= 0 ? ", header " + std::to_string(k) +
                             (headers_[static_cast<std::size_t>(k)].over == MatrixHeader::Own
                                  ? " with data of its own"
                                  : " over the " + headers_[static_cast<std::size_t>(k)].storage + " " +
                                        std::to_string(headers_[static_cast<std::size_t>(k)].source))
                       : "") +
               (h.kind == Kind::Storage ? ", taken at " + std::to_string(h.was) + ", its matrix's now at " +
                                              std::to_string(reinterpret_cast<std::uint64_t>(
                                                  objectAt<cv::Mat>(addressOf(handles_[static_cast<std::size_t>(h.parent)].handle)).u))
                                        : "") +
               ")";
    }

    // ---- the steps ---------------------------------------------------------------
    //
    // Each kind of step is taken as often as the others; one that finds
    // nothing to act on (no array, no proxy) makes way for another.

    using Step = bool (Sequence::*)();
    struct Kind_ {
        const char* name;
        Step step;
        const char* needs;  // the kind that makes what it acts on
        // A kind taken one of several ways, each counted as a kind of its own.
        std::vector<std::string> ways = {};
    };
    static const std::vector<Kind_>& stepKinds() {
        static const std::vector<Kind_> kinds = {
            {"array made", &Sequence::makeArray, nullptr},
            {"cv::Mat vector made", &Sequence::makeMatVector, nullptr},
            {"append", &Sequence::append, "array made"},
            {"removeLast", &Sequence::removeLast, "append"},
            {"setElem", &Sequence::setElem, "getElem"},
            {"array deleted", &Sequence::deleteArray, "array made"},
            {"getElem", &Sequence::getElem, "array made"},
            {"member taken", &Sequence::member, "getElem"},
            {"proxy made", &Sequence::proxy, "cv::Mat vector made"},
            {"split through a proxy", &Sequence::fillThroughProxy, "proxy made"},
            {"getMatRef", &Sequence::matRef, "split through a proxy"},
            {"run", &Sequence::runOfMatrices, "getMatRef"},
            {"proxy released", &Sequence::releaseProxyStep, "proxy made"},
            {"proxy copied", &Sequence::copyProxy, "proxy made"},
            {"typed matrix made", &Sequence::makeTyped, "lone object made"},
            {"sizes copied", &Sequence::copySizes, "member taken"},
            {"referrer released", &Sequence::releaseReferrer, "typed matrix made"},
            {"matcher made", &Sequence::makeMatcher, nullptr},
            {"train descriptors lent", &Sequence::lendTrainDescriptors, "matcher made"},
            {"matcher adds", &Sequence::matcherAdds, "matcher made"},
            {"matcher cleared", &Sequence::matcherCleared, "matcher made"},
            {"matcher released", &Sequence::releaseMatcher, "matcher made"},
            {"sparse made", &Sequence::makeSparse, nullptr},
            {"header and pool lent", &Sequence::lendHeader, "sparse made"},
            {"pool grown", &Sequence::growPool, "header and pool lent"},
            {"pool cut", &Sequence::cutPool, "pool grown"},
            {"sparse cleared", &Sequence::clearSparse, "sparse made"},
            {"sparse copied into another", &Sequence::copySparse, "sparse made"},
            {"node taken", &Sequence::takeNode, "sparse made"},
            {"removeNode", &Sequence::removeNode, "sparse made"},
            {"iterator made", &Sequence::makeIterator, "sparse made"},
            {"iterator's node", &Sequence::iteratorNode, "iterator made"},
            {"iterator past the end", &Sequence::iteratorPastEnd, "iterator made"},
            {"iterator released", &Sequence::releaseIterator, "iterator made"},
            {"sparse released by its own release", &Sequence::releaseSparseItself, "sparse made"},
            {"sparse released", &Sequence::releaseSparse, "sparse made"},
            {"lone object made", &Sequence::lone, nullptr},
            {"lone object released", &Sequence::releaseLone, "lone object made"},
            {"double vector made", &Sequence::makeDoubles, nullptr},
            {"doubles appended", &Sequence::appendDoubles, "double vector made"},
            {"doubles cut", &Sequence::cutDoubles, "double vector made"},
            {"double vector deleted", &Sequence::deleteDoubles, "double vector made"},
            {"typed matrix over doubles made", &Sequence::viewDoubles, "double vector made"},
            {"typed matrix over a pool made", &Sequence::viewPool, "sparse made"},
            {"header reached again", &Sequence::reach, "typed matrix over doubles made", kReachWays},
            {"view given to a matrix the library owns", &Sequence::give, "typed matrix over doubles made", kGiveWays},
            {"view put in an array of matrices", &Sequence::putInArray, "typed matrix over doubles made"},
            {"header given data of its own", &Sequence::ownData, "typed matrix over doubles made"},
            {"matcher keeps a view", &Sequence::matcherKeeps, "typed matrix over doubles made", kKeepWays},
            {"trainer made", &Sequence::makeTrainer, nullptr},
            {"trainer keeps a view", &Sequence::trainerKeeps, "trainer made"},
            {"keeping object used", &Sequence::useKeeper, "matcher keeps a view", kUseWays},
            {"matcher copied", &Sequence::copyMatcher, "matcher made"},
            {"array of matchers made", &Sequence::makeMatchers, nullptr},
            {"array of matchers changed", &Sequence::changeMatchers, "array of matchers made", kMatchersWays},
        };
        return kinds;
    }

    // A step of kind `k`; where it finds nothing to act on (no array, no
    // proxy), what it needs is made first, up to `depth` steps back. Each
    // step that acts is followed by the checks.
    bool take(const Kind_& k, int depth) {
        if (attempt(k)) return true;
        if (depth == 0 || k.needs == nullptr || !failure_.empty()) return false;
        for (const Kind_& need : stepKinds())
            if (std::string(need.name) == k.needs) (void)take(need, depth - 1);
        return failure_.empty() && attempt(k);
    }
    bool attempt(const Kind_& k) {
        kind_ = k.name;
        if (!(this->*k.step)()) return false;
        if (failure_.empty()) settle();
        if (failure_.empty()) ask();
        if (failure_.empty()) check();
        return true;
    }
    // The step taken, with what it acted on.
    void note(const std::string& what) {
        ++kinds_[kind_];
        trace_.push_back(kind_ + ": " + what);
    }
    // The same, for a step taken the way `way` of its kind.
    void noteWay(const std::string& way, const std::string& what) {
        kind_ = way;
        note(what);
    }

    bool makeArray() { return makeArrayOf(elementClasses()[static_cast<std::size_t>(pick(3))], chance(70)); }
    bool makeMatVector() { return makeArrayOf(elementClasses()[0], true); }
    bool makeArrayOf(const ElementClass& cls, bool vector) {
        HArray sizes = vector ? i64row({pick(5)}) : i64row({1 + pick(3), 1 + pick(4)});
        note(cls.name + (vector ? " vector" : " buffer"));
        Array a{served("V/" + cls.name + "/createBySize", {&sizes}), &cls, vector};
        if (a.container) (void)addArray(std::move(a));
        return true;
    }

    bool append() {
        const int i = anyArray(true, true);
        if (i < 0) return false;
        Array& a = arrays_[static_cast<std::size_t>(i)];
        const int value = anyHandle([&](const Handle& h) { return h.kind == Kind::Element && h.cls == a.cls; });
        note(std::to_string(i) + (value >= 0 ? " a copy of handle " + std::to_string(value) : ""));
        const std::size_t at = countOf(a);
        if (value >= 0)
            copiedIn(call("V/" + a.cls->name + "/append", {&a.container, &handles_[static_cast<std::size_t>(value)].handle}),
                     value, i, at, 1);
        else
            silent("V/" + a.cls->name + "/append", {&a.container});
        return true;
    }

    bool removeLast() {
        const int i = anyArray(true, true);
        if (i < 0 || countOf(arrays_[static_cast<std::size_t>(i)]) == 0) return false;
        Array& a = arrays_[static_cast<std::size_t>(i)];
        note(std::to_string(i));
        // A last element whose view went is not copied out: refused, and the
        // array keeps it.
        if (const int k = slotOf(i, countOf(a) - 1); gone(k))
            return expectGone(call("V/" + a.cls->name + "/removeLast", {&a.container}), {goneOf(k, 0, "cv::Mat")},
                              "removeLast of array " + std::to_string(i)),
                   true;
        HArray copy = served("V/" + a.cls->name + "/removeLast", {&a.container});
        if (copy) silent("D/" + a.cls->name, {&copy});
        return true;
    }

    bool setElem() {
        const int i = anyArray(false, true);
        if (i < 0 || countOf(arrays_[static_cast<std::size_t>(i)]) == 0) return false;
        Array& a = arrays_[static_cast<std::size_t>(i)];
        const int value = anyHandle([&](const Handle& h) { return (h.kind == Kind::Element || h.kind == Kind::Lone) && h.cls == a.cls; });
        if (value < 0) return false;
        const long long at = pick(static_cast<int>(countOf(a)));
        HArray index = i64(at);
        note(std::to_string(i) + "[" + std::to_string(at) + "] from handle " + std::to_string(value));
        copiedIn(call("V/" + a.cls->name + "/setElem", {&a.container, &index, &handles_[static_cast<std::size_t>(value)].handle}),
                 value, i, static_cast<std::size_t>(at), 2);
        return true;
    }
    // What a copy of handle `v` into array `i` at `at` answered (`input` the
    // handle's there): the refusal of a matrix whose view went; else the
    // element holds what `v` holds, and what the replaced one reached
    // through its pointers goes.
    void copiedIn(const testhost::CallResult& r, int v, int i, std::size_t at, int input) {
        const int k = headerOf(handles_[static_cast<std::size_t>(v)]);
        if (gone(k)) return expectGone(r, {goneOf(k, input, "cv::Mat")}, "a copy of " + describe(static_cast<std::size_t>(v)));
        if (r.errorCalls != 0) return fail("a copy into array " + std::to_string(i) + " refused: " + r.errorMessage);
        for (Handle& h : handles_)
            if (h.kind == Kind::Storage && h.array == i && h.index == at) h.live = false;
        Array& a = arrays_[static_cast<std::size_t>(i)];
        a.views.erase(at);
        if (viewing(k)) a.views[at] = copyOf(k);
    }

    bool deleteArray() {
        const int i = anyArray(false, true);
        if (i < 0) return false;
        note(std::to_string(i));
        // Its proxies first, or left to be refused: a proxy refers to its
        // vector without keeping it.
        if (chance(50))
            for (std::size_t p = 0; p < proxies_.size(); ++p)
                if (proxies_[p].live && proxies_[p].array == i) releaseProxy(static_cast<int>(p));
        silent("V/" + arrays_[static_cast<std::size_t>(i)].cls->name + "/delete", {&arrays_[static_cast<std::size_t>(i)].container});
        arrays_[static_cast<std::size_t>(i)].live = false;
        return true;
    }

    bool getElem() {
        const int i = anyArray(false, false);
        if (i < 0) return false;
        Array& a = arrays_[static_cast<std::size_t>(i)];
        const std::size_t n = countOf(a);
        const long long at = pick(static_cast<int>(n) + 1);
        HArray index = i64(at);
        note(std::to_string(i) + "[" + std::to_string(at) + "] of " + std::to_string(n));
        const testhost::CallResult r = call("V/" + a.cls->name + "/getElem", {&a.container, &index});
        if (static_cast<std::size_t>(at) == n) {
            if (!checks::refusedWith(r, errors::kIndexOutOfRange)) fail("getElem past the end served: " + r.errorMessage);
            return true;
        }
        if (!r.ok()) {
            fail("getElem refused: " + r.errorMessage);
            return true;
        }
        (void)addHandle({r.outputs[0], Kind::Element, a.cls, i, static_cast<std::size_t>(at)});
        return true;
    }

    // A member of an element: a matrix's sizes or storage record, a
    // keypoint's point.
    bool member() {
        const int e = anyHandle([](const Handle& h) {
            return (h.kind == Kind::Element || h.kind == Kind::MatRef) && h.cls->name != "cv::Point_<float>";
        });
        if (e < 0) return false;
        Handle& parent = handles_[static_cast<std::size_t>(e)];
        if (const int k = headerOf(parent); gone(k)) {
            note("size of handle " + std::to_string(e) + ", whose view went");
            expectGone(call("DM/?get/cv::Mat/size", {&parent.handle}), {goneOf(k, 0, "cv::Mat")}, describe(static_cast<std::size_t>(e)));
            return true;
        }
        Handle m;
        m.parent = e;
        std::set<int> owners;  // the array (-2) or the proxies the object's handles were taken through
        for (const Handle& h : handles_)
            if (h.live && (h.kind == Kind::Element || h.kind == Kind::MatRef) && addressOf(h.handle) == addressOf(parent.handle) &&
                h.cls == parent.cls)
                owners.insert(h.kind == Kind::Element ? -2 : h.proxy);
        // An element's record decides where there is one (the array
        // outlives every other owner of what it holds); else the first
        // proxy's.
        m.ofArray = owners.count(-2) > 0;
        m.withAnyOwner = owners.size() > 1 && !m.ofArray;
        m.array = parent.array;
        m.index = parent.index;
        if (parent.cls->name == "cv::KeyPoint") {
            note("pt of handle " + std::to_string(e));
            m.handle = served("DM/?get/cv::KeyPoint/pt", {&parent.handle});
            m.kind = Kind::Point;
        } else if (chance(50) && objectAt<cv::Mat>(addressOf(parent.handle)).u != nullptr) {
            note("u of handle " + std::to_string(e));
            m.handle = served("DM/?get/cv::Mat/u", {&parent.handle});
            m.kind = Kind::Storage;
            m.was = addressOf(m.handle);
            m.wasData = reinterpret_cast<std::uint64_t>(objectAt<cv::Mat>(addressOf(parent.handle)).data);
        } else {
            note("size of handle " + std::to_string(e));
            m.handle = served("DM/?get/cv::Mat/size", {&parent.handle});
            m.kind = Kind::MatSize;
        }
        if (m.handle) (void)addHandle(std::move(m));
        return true;
    }

    bool proxy() {
        const int i = anyArray(true, true, &elementClasses()[0]);
        if (i < 0) return false;
        const std::string cls = chance(50) ? "cv::_OutputArray" : "cv::_InputOutputArray";
        note(cls + " over " + std::to_string(i));
        HArray p = served("A/" + cls + "@[" + vectors::kVecMat + "]Ref", {&arrays_[static_cast<std::size_t>(i)].container});
        if (p) proxies_.push_back({p, cls, i});
        return true;
    }

    // A proxy not released whose array lives and holds no header whose view went.
    int anyServedProxy() {
        std::vector<int> served;
        for (std::size_t p = 0; p < proxies_.size(); ++p)
            if (proxies_[p].live && arrays_[static_cast<std::size_t>(proxies_[p].array)].live &&
                goneViews(arrays_[static_cast<std::size_t>(proxies_[p].array)], 0, "").empty())
                served.push_back(static_cast<int>(p));
        return served.empty() ? -1 : served[static_cast<std::size_t>(pick(static_cast<int>(served.size())))];
    }

    // A split of an image of 1 to 4 channels through a proxy over a vector:
    // the vector becomes that many planes, each with data of its own.
    bool fillThroughProxy() {
        const int p = anyServedProxy();
        if (p < 0) return false;
        const int channels = 1 + pick(4);
        const cv::Mat image(2 + pick(3), 3, CV_8UC(channels), cv::Scalar(pick(200), 1, 2, 3));
        HArray m = hostimages::matrixOf<unsigned char>(image);
        HArray in = served(kMatInput, {&m});
        note(std::to_string(p) + ", " + std::to_string(channels) + " channels");
        silent(kSplit, {&in, &proxies_[static_cast<std::size_t>(p)].handle});
        arrays_[static_cast<std::size_t>(proxies_[static_cast<std::size_t>(p)].array)].views.clear();
        silent("D/cv::_InputArray", {&in});
        silent("D/cv::Mat", {&m});
        return true;
    }

    bool matRef() {
        const int p = anyServedProxy();
        if (p < 0) return false;
        const Array& a = arrays_[static_cast<std::size_t>(proxies_[static_cast<std::size_t>(p)].array)];
        const std::size_t n = countOf(a);
        if (n == 0) return false;
        const long long at = pick(static_cast<int>(n));
        HArray index = i64(at);
        note(std::to_string(p) + "[" + std::to_string(at) + "]");
        HArray h = served(kGetMatRef, {&proxies_[static_cast<std::size_t>(p)].handle, &index});
        if (h) {
            Handle r{h, Kind::MatRef, a.cls, proxies_[static_cast<std::size_t>(p)].array, static_cast<std::size_t>(at)};
            r.proxy = p;
            (void)addHandle(std::move(r));
        }
        return true;
    }

    // merge, hconcat or vconcat of a run from a matrix handle: served where
    // the run holds the count, with OpenCV's result; refused past it.
    bool runOfMatrices() {
        const int e = anyHandle([](const Handle& h) {
            return (h.kind == Kind::Element || h.kind == Kind::MatRef || h.kind == Kind::Lone) && h.cls->name == "cv::Mat";
        });
        if (e < 0) return false;
        const Handle& h = handles_[static_cast<std::size_t>(e)];
        std::size_t held = 1;
        if (h.kind != Kind::Lone) held = countOf(arrays_[static_cast<std::size_t>(h.array)]) - h.index;
        const std::size_t count = 1 + static_cast<std::size_t>(pick(static_cast<int>(held) + 1));
        const int which = pick(3);
        HArray n = i64(static_cast<long long>(count));
        const std::string called = kRuns[which].substr(2, kRuns[which].find('@') - 2);
        // The run refused for the header `k` whose view went, named as the
        // handle's input.
        const auto refusedFor = [&](int k, const std::string& what, const std::string& whose) {
            note(called + what);
            HArray dst = served("A/cv::Mat", {});
            HArray out = served(kMatOutput, {&dst});
            expectGone(call(kRuns[which], {&h.handle, &n, &out}), {goneOf(k, 0, "cv::Mat")}, whose);
            silent("D/cv::_OutputArray", {&out});
            silent("D/cv::Mat", {&dst});
            return true;
        };
        if (const int k = headerOf(h); gone(k))
            return refusedFor(k, " from handle " + std::to_string(e) + ", whose view went", describe(static_cast<std::size_t>(e)));
        // A later element whose view went: the run is refused, naming the
        // first such element's storage as the handle's input.
        for (std::size_t j = 1; h.kind != Kind::Lone && count <= held && j < count; ++j)
            if (const int later = slotOf(h.array, h.index + j); gone(later))
                return refusedFor(later,
                                  " of " + std::to_string(count) + " from handle " + std::to_string(e) + ", whose element " +
                                      std::to_string(j) + "'s view went",
                                  "a run from " + describe(static_cast<std::size_t>(e)));
        const cv::Mat* first = &objectAt<cv::Mat>(addressOf(h.handle));
        // The run's matrices as the three functions take them: of one type,
        // of one size for merge, of one height or width for the others.
        bool sameShape = true;
        for (std::size_t k = 1; k < std::min(count, held); ++k)
            sameShape = sameShape && first[k].type() == first[0].type() &&
                        (which == 0 ? first[k].size() == first[0].size()
                                    : which == 1 ? first[k].rows == first[0].rows : first[k].cols == first[0].cols);
        if (!sameShape || first[0].empty() || first[0].channels() != 1) return false;
        HArray dst = served("A/cv::Mat", {});
        HArray out = served(kMatOutput, {&dst});
        note(kRuns[which].substr(2, kRuns[which].find('@') - 2) + " of " + std::to_string(count) + " from handle " +
             std::to_string(e) + " holding " + std::to_string(held));
        const testhost::CallResult r = call(kRuns[which], {&h.handle, &n, &out});
        if (count > held) {
            if (!checks::refusedWith(r, errors::kIndexOutOfRange)) fail("a run past its array served: " + r.errorMessage);
        } else if (r.errorCalls != 0) {
            fail("a run the array holds refused: " + r.errorMessage);
        } else {
            cv::Mat expected;
            if (which == 0) cv::merge(first, count, expected);
            if (which == 1) cv::hconcat(first, count, expected);
            if (which == 2) cv::vconcat(first, count, expected);
            if (!checks::sameMat(objectAt<cv::Mat>(addressOf(dst)), expected)) fail("a run's result differs from OpenCV's");
        }
        silent("D/cv::_OutputArray", {&out});
        silent("D/cv::Mat", {&dst});
        return true;
    }

    bool releaseProxyStep() {
        const int p = any(proxies_);
        if (p < 0) return false;
        note(std::to_string(p));
        releaseProxy(p);
        return true;
    }

    bool copyProxy() {
        const int p = any(proxies_);
        if (p < 0) return false;
        const Proxy source = proxies_[static_cast<std::size_t>(p)];
        note(std::to_string(p));
        const testhost::CallResult r = call("A/" + source.cls + "@[" + source.cls + "]ConstRef", {&source.handle});
        const Array& a = arrays_[static_cast<std::size_t>(source.array)];
        if (!a.live) return expectGone(r, {arrayGoneText(a, 0, source.cls)}, "a copy of proxy " + std::to_string(p)), true;
        if (const std::vector<std::string> gones = goneViews(a, 0, source.cls); !gones.empty())
            return expectGone(r, gones, "a copy of proxy " + std::to_string(p)), true;
        if (!r.ok()) return fail("a proxy's copy refused: " + r.errorMessage), true;
        proxies_.push_back({r.outputs[0], source.cls, source.array});
        // Released at once now and then: the copy keeps its source.
        if (chance(30)) releaseProxy(p);
        return true;
    }

    // A typed matrix over a point without a copy: an element of a point
    // array (which it depends on) or a lone point (which it keeps alive).
    bool makeTyped() {
        const int e = anyHandle([](const Handle& h) {
            return (h.kind == Kind::Element || h.kind == Kind::Lone) && h.cls->name == "cv::Point_<float>";
        });
        if (e < 0) return false;
        const Handle& point = handles_[static_cast<std::size_t>(e)];
        HArray noCopy = i64(0);  // copyData false
        note("over handle " + std::to_string(e));
        HArray t = served(kTypedOverPoint, {&point.handle, &noCopy});
        if (!t) return true;
        Handle typed{t, Kind::Typed};
        typed.parent = e;
        typed.array = point.array;
        typed.index = point.index;
        if (point.kind == Kind::Element) {
            // It views the element, and is refused once the array went or its
            // elements moved or shrank past it.
            const Array& a = arrays_[static_cast<std::size_t>(point.array)];
            MatrixHeader k;
            k.over = MatrixHeader::Points;
            k.source = point.array;
            k.storage = (a.vector ? "vector of " : "buffer of ") + a.cls->name;
            k.at = readContainer(a.container).address;
            typed.header = addHeader(std::move(k));
        }
        (void)addHandle(std::move(typed));
        return true;
    }

    // A copy of a matrix's sizes: it depends on the member it was copied from.
    bool copySizes() {
        const int m = anyHandle([](const Handle& h) { return h.kind == Kind::MatSize || h.kind == Kind::SizeCopy; });
        if (m < 0) return false;
        const Handle source = handles_[static_cast<std::size_t>(m)];
        note("of handle " + std::to_string(m));
        const testhost::CallResult r = call("A/cv::MatSize@[cv::MatSize]ConstRef", {&source.handle});
        if (!r.ok()) {
            // A member only proxies vouched for may have gone with one of them.
            if (!source.withAnyOwner) fail("a copy of sizes refused: " + r.errorMessage);
            ++corners_["a member of an object several proxies vouched for, refused"];
            return true;
        }
        HArray c = r.outputs[0];
        Handle copy{c, Kind::SizeCopy};
        copy.parent = source.kind == Kind::SizeCopy ? source.parent : m;  // the member, which a copy's copy keeps too
        copy.withAnyOwner = source.withAnyOwner;
        (void)addHandle(std::move(copy));
        return true;
    }

    bool releaseReferrer() {
        std::vector<int> held;
        for (std::size_t i = 0; i < handles_.size(); ++i)
            if ((handles_[i].kind == Kind::Typed || handles_[i].kind == Kind::SizeCopy) && !handles_[i].released)
                held.push_back(static_cast<int>(i));
        if (held.empty()) return false;
        const int h = held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))];
        note(std::to_string(h));
        releaseHandle(handles_[static_cast<std::size_t>(h)]);
        return true;
    }
    // Its own release frees a referrer, whether or not its target went.
    void releaseHandle(Handle& h) {
        silent(h.kind == Kind::Typed ? "D/cv::Mat_<float>" : "D/cv::MatSize", {&h.handle});
        h.live = false;
        h.released = true;
    }

    bool makeMatcher() {
        note(std::to_string(matchers_.size()));
        HArray made = served(kMatcherNew, {});
        if (made) matchers_.push_back({made, -1});
        return true;
    }
    bool lendTrainDescriptors() {
        const int m = any(matchers_);
        if (m < 0) return false;
        note(std::to_string(m));
        const testhost::CallResult r = call(kTrainDescriptors, {&matchers_[static_cast<std::size_t>(m)].handle});
        if (!admitted(r, matchers_[static_cast<std::size_t>(m)].kept, 0, "cv::DescriptorMatcher",
                      "the train descriptors of matcher " + std::to_string(m)) ||
            r.outputs.empty())
            return true;
        Array a{r.outputs[0], &elementClasses()[0], true, m};
        a.data = dataOf(a);
        a.count = countOf(a);
        arrays_.push_back(std::move(a));
        matchers_[static_cast<std::size_t>(m)].lent = static_cast<int>(arrays_.size()) - 1;
        return true;
    }
    bool matcherAdds() {
        const int m = any(matchers_);
        if (m < 0) return false;
        const cv::Mat descriptors(1 + pick(3), 4, CV_32F, cv::Scalar(pick(9)));
        HArray d = hostimages::matrixOf<float>(descriptors);
        HArray in = served(kMatInput, {&d});
        note(std::to_string(m));
        Matcher& x = matchers_[static_cast<std::size_t>(m)];
        if (admitted(call(kMatcherAdd, {&x.handle, &in}), x.kept, 0, "cv::DescriptorMatcher",
                     "an add to matcher " + std::to_string(m)))
            x.kept.push_back(-1);
        silent("D/cv::_InputArray", {&in});
        silent("D/cv::Mat", {&d});
        return true;
    }
    // A clear forgets what the adds kept and reads none of it: it is served
    // whatever went, and the matcher depends on nothing after it.
    bool matcherCleared() {
        const int m = any(matchers_);
        if (m < 0) return false;
        note(std::to_string(m));
        Matcher& x = matchers_[static_cast<std::size_t>(m)];
        const testhost::CallResult r = call("MF/cv::DescriptorMatcher/clear#[void]", {&x.handle});
        if (r.errorCalls != 0) return fail("a clear of matcher " + std::to_string(m) + " refused: " + r.errorMessage), true;
        x.kept.clear();
        return true;
    }
    bool releaseMatcher() {
        const int m = any(matchers_);
        if (m < 0) return false;
        note(std::to_string(m));
        silent("D/cv::BFMatcher", {&matchers_[static_cast<std::size_t>(m)].handle});
        matchers_[static_cast<std::size_t>(m)].live = false;
        for (Array& a : arrays_)
            if (a.matcher == m) a.live = false;
        return true;
    }

    // ---- objects that keep their inputs -------------------------------------------------

    // What object `k` keeps: the headers of its collection.
    std::vector<int>& keptBy(const Keeper& k) {
        if (k.of == Keeper::Held) return matchers_[static_cast<std::size_t>(k.at)].kept;
        if (k.of == Keeper::Trainer) return trainers_[static_cast<std::size_t>(k.at)].kept;
        return matcherArrays_[static_cast<std::size_t>(k.at)].elements[k.index];
    }
    std::string nameOf(const Keeper& k) const {
        if (k.of == Keeper::Held) return "matcher " + std::to_string(k.at);
        if (k.of == Keeper::Trainer) return "trainer " + std::to_string(k.at);
        return "matcher " + std::to_string(k.index) + " of array of matchers " + std::to_string(k.at);
    }
    // The handle a use of it reads: its own, or one of the element taken now.
    HArray handleOf(const Keeper& k) {
        if (k.of == Keeper::Held) return matchers_[static_cast<std::size_t>(k.at)].handle;
        if (k.of == Keeper::Trainer) return trainers_[static_cast<std::size_t>(k.at)].handle;
        HArray index = i64(static_cast<long long>(k.index));
        return served("V/cv::BFMatcher/getElem", {&matcherArrays_[static_cast<std::size_t>(k.at)].container, &index});
    }
    // Every object that keeps what it is given, live.
    std::vector<Keeper> keepers() const {
        std::vector<Keeper> all;
        for (std::size_t m = 0; m < matchers_.size(); ++m)
            if (matchers_[m].live) all.push_back({Keeper::Held, static_cast<int>(m)});
        for (std::size_t a = 0; a < matcherArrays_.size(); ++a)
            if (matcherArrays_[a].live)
                for (std::size_t i = 0; i < matcherArrays_[a].elements.size(); ++i)
                    all.push_back({Keeper::Element, static_cast<int>(a), i});
        for (std::size_t t = 0; t < trainers_.size(); ++t)
            if (trainers_[t].live) all.push_back({Keeper::Trainer, static_cast<int>(t)});
        return all;
    }
    // A matcher, held or an element of an array of matchers.
    bool anyMatcherKeeper(Keeper& k) {
        std::vector<Keeper> all;
        for (const Keeper& x : keepers())
            if (x.of != Keeper::Trainer) all.push_back(x);
        if (all.empty()) return false;
        k = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
        return true;
    }
    // The first header whose view went among `kept`, or -1.
    int firstGone(const std::vector<int>& kept) const {
        for (int k : kept)
            if (gone(k)) return k;
        return -1;
    }
    // Headers of their own over the views of `kept`, as a copy of their object holds.
    std::vector<int> copiesOf(const std::vector<int>& kept) {
        std::vector<int> copies;
        for (int k : kept) copies.push_back(k < 0 ? -1 : copyOf(k));
        return copies;
    }
    // What a call that reads an object holding the headers `kept` (as input
    // `input` of class `cls`) answered: served while every view it kept lives
    // (true), refused naming the first that went, which the call meets.
    bool admitted(const testhost::CallResult& r, const std::vector<int>& kept, int input, const std::string& cls,
                  const std::string& what) {
        for (int k : kept) {
            if (k < 0) continue;
            headers_[static_cast<std::size_t>(k)].unmet = false;
            if (gone(k)) return expectGone(r, {goneOf(k, input, cls)}, what), false;
        }
        if (r.errorCalls != 0) return fail(what + " refused: " + r.errorMessage), false;
        return true;
    }
    // A use of object `k`: a matcher's empty, a trainer's count of descriptors,
    // served with OpenCV's answer while what it kept lives.
    void use(const Keeper& k) {
        const HArray h = handleOf(k);
        if (!h) return;
        const bool trainer = k.of == Keeper::Trainer;
        const testhost::CallResult r = call(trainer ? kTrainerCount : kMatcherEmpty, {&h});
        if (!admitted(r, keptBy(k), 0, trainer ? "cv::BOWTrainer" : "cv::DescriptorMatcher", "a use of " + nameOf(k))) return;
        if (r.outputs.empty()) return fail("a use of " + nameOf(k) + " answers nothing");
        const long long direct = trainer ? objectAt<cv::BOWTrainer>(addressOf(h)).descriptorsCount()
                                         : objectAt<cv::DescriptorMatcher>(addressOf(h)).empty();
        if (r.outputs[0].scalarValue<long long>() != direct)
            fail("a use of " + nameOf(k) + " answers " + std::to_string(r.outputs[0].scalarValue<long long>()) + ", not " +
                 std::to_string(direct));
    }

    // A matcher's add of a proxy over a view: of a matrix handle, of a row of
    // one, or of a host-side vector of matrices (whose elements' views it
    // keeps). The matcher is read first, then the proxy: a view of either
    // that went refuses the add.
    enum class Keep { Typed, Row, Vector };
    inline static const std::vector<std::string> kKeepWays = {"matcher adds a matrix", "matcher adds a row of a matrix",
                                                              "matcher adds a vector of matrices"};
    bool matcherKeeps() {
        const auto way = static_cast<Keep>(pick(3));
        Keeper target{};
        if (!anyMatcherKeeper(target)) return false;
        const int m = way == Keep::Vector ? -1 : anyMatrix();
        int i = -1;
        if (way == Keep::Vector) {
            // One with views three times in four where there is one.
            std::vector<int> arrays, viewing;
            for (std::size_t j = 0; j < arrays_.size(); ++j)
                if (arrays_[j].live && arrays_[j].vector && arrays_[j].matcher < 0 && arrays_[j].cls == &elementClasses()[0]) {
                    arrays.push_back(static_cast<int>(j));
                    if (!arrays_[j].views.empty()) viewing.push_back(static_cast<int>(j));
                }
            const std::vector<int>& from = !viewing.empty() && chance(75) ? viewing : arrays;
            if (from.empty()) return false;
            i = from[static_cast<std::size_t>(pick(static_cast<int>(from.size())))];
        } else if (m < 0) {
            return false;
        }
        const int k = m >= 0 ? handles_[static_cast<std::size_t>(m)].header : -1;
        const cv::Mat* matrix = m >= 0 ? &objectAt<cv::Mat>(addressOf(handles_[static_cast<std::size_t>(m)].handle)) : nullptr;
        if (way == Keep::Row && matrix->rows == 0) return false;
        const int row = way == Keep::Row ? pick(matrix->rows) : 0;
        const std::string of = way == Keep::Vector ? "array " + std::to_string(i)
                               : way == Keep::Row  ? "row " + std::to_string(row) + " of handle " + std::to_string(m)
                                                   : "handle " + std::to_string(m);
        noteWay(kKeepWays[static_cast<std::size_t>(way)], of + " to " + nameOf(target));
        // The proxy, over the handle, a row of it or the array.
        HArray rowHandle;
        std::vector<int> given;
        testhost::CallResult in;
        if (way == Keep::Vector) {
            const Array& a = arrays_[static_cast<std::size_t>(i)];
            in = call(kMatsInput, {&a.container});
            for (std::size_t j = 0; j < countOf(a); ++j) given.push_back(slotOf(i, j));
        } else {
            const HArray& source = handles_[static_cast<std::size_t>(m)].handle;
            if (way == Keep::Row) {
                HArray at = i64(row);
                const testhost::CallResult r = call("MF/cv::Mat/row@[int]#[cv::Mat]", {&source, &at});
                const std::string what = "a row of " + describe(static_cast<std::size_t>(m));
                if (gone(k)) return expectGone(r, {goneOf(k, 0, "cv::Mat")}, what), true;
                if (!r.ok()) return fail(what + " refused: " + r.errorMessage), true;
                rowHandle = r.outputs[0];
                in = call(kMatInput, {&rowHandle});
            } else {
                in = call(kMatInput, {&source});
                if (gone(k))
                    return expectGone(in, {goneOf(k, 0, "cv::Mat")}, "a proxy over " + describe(static_cast<std::size_t>(m))), true;
            }
            given.push_back(k);
        }
        if (!in.ok()) {
            if (rowHandle) silent("D/cv::Mat", {&rowHandle});
            return fail("a proxy to add refused: " + in.errorMessage), true;
        }
        HArray self = handleOf(target);
        const testhost::CallResult r = call(kMatcherAdd, {&self, &in.outputs[0]});
        std::vector<int>& kept = keptBy(target);
        const std::vector<std::string> gones =
            way == Keep::Vector ? goneViews(arrays_[static_cast<std::size_t>(i)], 1, "cv::_InputArray") : std::vector<std::string>();
        if (firstGone(kept) < 0 && !gones.empty()) {
            expectGone(r, gones, "an add of array " + std::to_string(i));
        } else if (admitted(r, kept, 0, "cv::DescriptorMatcher", "an add to " + nameOf(target))) {
            // A row views the whole buffer its matrix was made over, as its matrix does.
            for (int g : given) kept.push_back(viewing(g) ? copyOf(g) : -1);
        }
        silent("D/cv::_InputArray", {&in.outputs[0]});
        if (rowHandle) silent("D/cv::Mat", {&rowHandle});
        return true;
    }

    bool makeTrainer() {
        note(std::to_string(trainers_.size()));
        HArray type = i64(cv::TermCriteria::COUNT), count = i64(5), epsilon = libtest::f64(0);
        HArray criteria = served("A/cv::TermCriteria@[int],[int],[double]", {&type, &count, &epsilon});
        if (!criteria) return true;
        HArray clusters = i64(2), attempts = i64(1), flags = i64(cv::KMEANS_PP_CENTERS);
        HArray made = served(kTrainerNew, {&clusters, &criteria, &attempts, &flags});
        if (made) trainers_.push_back({made});
        silent("D/cv::TermCriteria", {&criteria});
        return true;
    }
    // A trainer's add of a matrix handle: one OpenCV takes (not empty, of the
    // first's columns and type), whose view lives three times in four where
    // there is one. The trainer is read first, then the matrix.
    bool trainerKeeps() {
        const int t = any(trainers_);
        if (t < 0) return false;
        const std::vector<cv::Mat>& has =
            objectAt<cv::BOWTrainer>(addressOf(trainers_[static_cast<std::size_t>(t)].handle)).getDescriptors();
        const auto fits = [&](const Handle& h) {
            if (h.kind != Kind::Over && h.kind != Kind::Reached && h.kind != Kind::Given) return false;
            const cv::Mat& m = objectAt<cv::Mat>(addressOf(h.handle));
            return !m.empty() && (has.empty() || (m.cols == has[0].cols && m.type() == has[0].type()));
        };
        const int live = anyHandle([&](const Handle& h) { return fits(h) && !gone(h.header); });
        const int m = live >= 0 && chance(75) ? live : anyHandle(fits);
        if (m < 0) return false;
        note("handle " + std::to_string(m) + " to " + std::to_string(t));
        const int k = handles_[static_cast<std::size_t>(m)].header;
        Trainer& x = trainers_[static_cast<std::size_t>(t)];
        const testhost::CallResult r = call(kTrainerAdd, {&x.handle, &handles_[static_cast<std::size_t>(m)].handle});
        if (firstGone(x.kept) < 0 && gone(k))
            return expectGone(r, {goneOf(k, 1, "cv::Mat")}, describe(static_cast<std::size_t>(m))), true;
        if (admitted(r, x.kept, 0, "cv::BOWTrainer", "an add to trainer " + std::to_string(t)))
            x.kept.push_back(viewing(k) ? copyOf(k) : -1);
        return true;
    }

    // A use of a matcher, held or an element of an array of matchers, or of a trainer.
    inline static const std::vector<std::string> kUseWays = {"matcher's empty", "empty of an element of an array of matchers",
                                                             "trainer's descriptorsCount"};
    bool useKeeper() {
        const auto of = static_cast<Keeper::Of>(pick(3));
        std::vector<Keeper> all;
        for (const Keeper& k : keepers())
            if (k.of == of) all.push_back(k);
        if (all.empty()) return false;
        const Keeper k = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
        noteWay(kUseWays[static_cast<std::size_t>(of)], nameOf(k));
        use(k);
        return true;
    }

    // A copy of a matcher keeps what its source kept; a source whose view
    // went is refused.
    bool copyMatcher() {
        const int m = any(matchers_);
        if (m < 0) return false;
        note(std::to_string(m));
        const testhost::CallResult r = call(kMatcherCopy, {&matchers_[static_cast<std::size_t>(m)].handle});
        if (!admitted(r, matchers_[static_cast<std::size_t>(m)].kept, 0, "cv::BFMatcher", "a copy of matcher " + std::to_string(m)))
            return true;
        Matcher copy{r.outputs[0]};
        copy.kept = copiesOf(matchers_[static_cast<std::size_t>(m)].kept);
        matchers_.push_back(std::move(copy));
        return true;
    }

    bool makeMatchers() {
        const std::size_t n = 1 + static_cast<std::size_t>(pick(2));
        note(std::to_string(n) + " matchers");
        HArray sizes = i64row({static_cast<long long>(n)});
        HArray made = served("V/cv::BFMatcher/createBySize", {&sizes});
        if (made) matcherArrays_.push_back({made, std::vector<std::vector<int>>(n)});
        return true;
    }
    // An array of matchers given a copy of a matcher (appended, which moves a
    // full array's elements and what they kept with them, or set), or its
    // last element taken out as a matcher of its own. A copy keeps what its
    // source kept.
    enum class Change { Append, Set, Take };
    inline static const std::vector<std::string> kMatchersWays = {"matcher appended to an array of matchers",
                                                                  "matcher set in an array of matchers",
                                                                  "matcher taken out of an array of matchers"};
    bool changeMatchers() {
        const auto way = static_cast<Change>(pick(3));
        const int a = any(matcherArrays_);
        if (a < 0) return false;
        MatcherArray& x = matcherArrays_[static_cast<std::size_t>(a)];
        const int m = any(matchers_);
        const std::size_t n = x.elements.size();
        if ((way == Change::Set && (m < 0 || n == 0)) || (way == Change::Take && n == 0)) return false;
        const std::size_t at = way == Change::Set ? static_cast<std::size_t>(pick(static_cast<int>(n))) : n;
        noteWay(kMatchersWays[static_cast<std::size_t>(way)],
                std::to_string(a) + (way == Change::Take ? "" : (m >= 0 ? " from matcher " + std::to_string(m) : " a default one")) +
                    (way == Change::Set ? " at " + std::to_string(at) : ""));
        if (way == Change::Take) {
            // A last element whose view went is not copied out (as an array of
            // matrices refuses one): refused, and the array keeps it.
            const testhost::CallResult r = call("V/cv::BFMatcher/removeLast", {&x.container});
            if (!admitted(r, x.elements.back(), 0, "cv::BFMatcher", "removeLast of array of matchers " + std::to_string(a)) ||
                r.outputs.empty())
                return true;
            const HArray copy = r.outputs[0];
            Matcher taken{copy};
            taken.kept = copiesOf(x.elements.back());
            x.elements.pop_back();
            matchers_.push_back(std::move(taken));
            return true;
        }
        if (m < 0) {
            silent("V/cv::BFMatcher/append", {&x.container});
            x.elements.emplace_back();
            return true;
        }
        const Matcher& source = matchers_[static_cast<std::size_t>(m)];
        HArray index = i64(static_cast<long long>(at));
        const testhost::CallResult r = way == Change::Append
                                           ? call("V/cv::BFMatcher/append", {&x.container, &source.handle})
                                           : call("V/cv::BFMatcher/setElem", {&x.container, &index, &source.handle});
        if (!admitted(r, source.kept, way == Change::Append ? 1 : 2, "cv::BFMatcher", "a copy of matcher " + std::to_string(m)))
            return true;
        std::vector<int> copies = copiesOf(source.kept);
        if (way == Change::Append)
            x.elements.push_back(std::move(copies));
        else
            x.elements[at] = std::move(copies);
        return true;
    }

    bool makeSparse() {
        const int rows = 2 + pick(5), cols = 2 + pick(5);
        cv::Mat dense = cv::Mat::zeros(rows, cols, CV_32F);
        for (int k = 0; k < rows * cols / 2; ++k) dense.at<float>(pick(rows), pick(cols)) = static_cast<float>(1 + pick(9));
        HArray d = hostimages::matrixOf<float>(dense);
        note(std::to_string(rows) + "x" + std::to_string(cols));
        HArray made = served("A/cv::SparseMat@[cv::Mat]ConstRef", {&d});
        if (made) sparse_.push_back({made});
        silent("D/cv::Mat", {&d});
        return true;
    }
    const cv::SparseMat& sparseAt(int s) const { return objectAt<cv::SparseMat>(addressOf(sparse_[static_cast<std::size_t>(s)].handle)); }
    bool lendHeader() {
        const int s = any(sparse_);
        if (s < 0) return false;
        note(std::to_string(s));
        lendHeaderOf(s);
        return true;
    }
    // Sparse matrix s's header and pool, taken anew.
    void lendHeaderOf(int s) {
        Sparse& m = sparse_[static_cast<std::size_t>(s)];
        HArray h = served("DM/?get/cv::SparseMat/hdr", {&m.handle});
        if (!h || addressOf(h) == 0) return;
        Handle header{h, Kind::Header};
        header.parent = s;
        m.header = addHandle(std::move(header));
        pools_.push_back(served("DM/?get/cv::SparseMat::Hdr/pool", {&handles_[static_cast<std::size_t>(m.header)].handle}));
        m.pool = static_cast<int>(pools_.size()) - 1;
    }
    // A matrix's pool lent through its header's handle, which still holds.
    int lentPool() {
        std::vector<int> ready;
        for (std::size_t s = 0; s < sparse_.size(); ++s)
            if (sparse_[s].live && sparse_[s].pool >= 0 && handles_[static_cast<std::size_t>(sparse_[s].header)].live &&
                sparseAt(static_cast<int>(s)).hdr != nullptr)
                ready.push_back(static_cast<int>(s));
        return ready.empty() ? -1 : ready[static_cast<std::size_t>(pick(static_cast<int>(ready.size())))];
    }
    bool growPool() {
        const int s = lentPool();
        if (s < 0) return false;
        const cv::SparseMat& sm = sparseAt(s);
        note(std::to_string(s) + " by a node");
        HArray zero = i64(0);
        for (std::size_t k = 0; k < sm.hdr->nodeSize; ++k)
            silent("V/unsigned char/append", {&pools_[static_cast<std::size_t>(sparse_[static_cast<std::size_t>(s)].pool)], &zero});
        return true;
    }
    // Cut back to whole nodes, one node at least: the nodes past its end go.
    bool cutPool() {
        const int s = lentPool();
        if (s < 0 || sparseAt(s).hdr->pool.size() <= sparseAt(s).hdr->nodeSize) return false;
        const cv::SparseMat& sm = sparseAt(s);
        const std::size_t nodes = sm.hdr->pool.size() / sm.hdr->nodeSize;
        const std::size_t keep = (1 + static_cast<std::size_t>(pick(static_cast<int>(nodes)))) * sm.hdr->nodeSize;
        note(std::to_string(s) + " to " + std::to_string(keep) + " bytes");
        while (sm.hdr->pool.size() > keep)
            silent("V/unsigned char/removeLast", {&pools_[static_cast<std::size_t>(sparse_[static_cast<std::size_t>(s)].pool)]});
        return true;
    }
    bool clearSparse() {
        const int s = any(sparse_);
        if (s < 0) return false;
        note(std::to_string(s));
        silent("MF/cv::SparseMat/clear#[void]", {&sparse_[static_cast<std::size_t>(s)].handle});
        return true;
    }
    bool copySparse() {
        const int s = any(sparse_), other = any(sparse_);
        if (s < 0 || other == s) return false;
        note(std::to_string(other) + " into " + std::to_string(s));
        sparse_[static_cast<std::size_t>(s)].headerEnd = End::PointersChanged;
        // A header whose pool the host cut may be one the library cannot walk: refused.
        (void)call("MF/cv::SparseMat/copyTo@[cv::SparseMat]Ref#[void]",
                   {&sparse_[static_cast<std::size_t>(other)].handle, &sparse_[static_cast<std::size_t>(s)].handle});
        return true;
    }
    // A matrix with a node past its pool's first.
    int withNodes() {
        const int s = any(sparse_);
        if (s < 0) return -1;
        const cv::SparseMat& sm = sparseAt(s);
        return sm.hdr != nullptr && sm.hdr->pool.size() >= 2 * sm.hdr->nodeSize ? s : -1;
    }
    bool takeNode() {
        const int s = withNodes();
        if (s < 0) return false;
        const cv::SparseMat& sm = sparseAt(s);
        const std::size_t nodes = sm.hdr->pool.size() / sm.hdr->nodeSize;
        HArray at = i64(static_cast<long long>((1 + static_cast<std::size_t>(pick(static_cast<int>(nodes) - 1))) * sm.hdr->nodeSize));
        note(std::to_string(s) + " at " + std::to_string(at.scalarValue<long long>()));
        HArray n = served(kNodeOf, {&sparse_[static_cast<std::size_t>(s)].handle, &at});
        if (n) {
            Handle node{n, Kind::Node};
            node.parent = s;
            (void)addHandle(std::move(node));
        }
        return true;
    }
    bool removeNode() {
        const int s = withNodes();
        if (s < 0) return false;
        const cv::SparseMat& sm = sparseAt(s);
        for (std::size_t b = 0; b < sm.hdr->hashtab.size(); ++b)
            if (sm.hdr->hashtab[b] != 0) {
                HArray hidx = i64(static_cast<long long>(b)), nidx = i64(static_cast<long long>(sm.hdr->hashtab[b])), prev = i64(0);
                note(std::to_string(s) + " bucket " + std::to_string(b));
                // A cut pool's chains may leave it: refused.
                (void)call("MF/cv::SparseMat/removeNode@[unsigned long],[unsigned long],[unsigned long]#[void]",
                           {&sparse_[static_cast<std::size_t>(s)].handle, &hidx, &nidx, &prev});
                return true;
            }
        return false;
    }
    bool makeIterator() {
        const int s = any(sparse_);
        if (s < 0) return false;
        note(std::to_string(s));
        // A header whose pool the host cut may be one the library cannot walk: refused.
        const testhost::CallResult r = call("MF/cv::SparseMat/begin#[cv::SparseMatIterator]", {&sparse_[static_cast<std::size_t>(s)].handle});
        if (!r.ok()) return true;
        Handle iterator{r.outputs[0], Kind::Iterator};
        iterator.parent = s;
        (void)addHandle(std::move(iterator));
        return true;
    }
    int anyIterator() {
        return anyHandle([](const Handle& h) { return h.kind == Kind::Iterator; });
    }
    bool iteratorNode() {
        const int it = anyIterator();
        if (it < 0) return false;
        note(std::to_string(it));
        const testhost::CallResult r = call("MF/cv::SparseMatIterator/node#[cv::SparseMat::Node]Ptr", {&handles_[static_cast<std::size_t>(it)].handle});
        if (r.ok() && addressOf(r.outputs[0]) != 0) {
            Handle n{r.outputs[0], Kind::Node};
            n.parent = handles_[static_cast<std::size_t>(it)].parent;
            n.iterator = it;
            (void)addHandle(std::move(n));
        }
        return true;
    }
    bool iteratorPastEnd() {
        const int it = anyIterator();
        if (it < 0) return false;
        note(std::to_string(it));
        silent("MF/cv::SparseMatConstIterator/seekEnd#[void]", {&handles_[static_cast<std::size_t>(it)].handle});
        return true;
    }
    void releaseIteratorAt(int it) {
        silent("D/cv::SparseMatIterator", {&handles_[static_cast<std::size_t>(it)].handle});
        handles_[static_cast<std::size_t>(it)].live = false;
        for (Handle& n : handles_)
            if (n.iterator == it) n.live = false;
    }
    bool releaseIterator() {
        const int it = anyIterator();
        if (it < 0) return false;
        note(std::to_string(it));
        releaseIteratorAt(it);
        return true;
    }
    void headerAndNodesGo(int s) {
        for (Handle& x : handles_)
            if ((x.kind == Kind::Node || x.kind == Kind::Header) && x.parent == s) x.live = false;
    }
    bool releaseSparseItself() {
        const int s = any(sparse_);
        if (s < 0) return false;
        note(std::to_string(s));
        sparse_[static_cast<std::size_t>(s)].headerEnd = End::Released;
        silent("MF/cv::SparseMat/release#[void]", {&sparse_[static_cast<std::size_t>(s)].handle});
        headerAndNodesGo(s);
        return true;
    }
    bool releaseSparse() {
        const int s = any(sparse_);
        if (s < 0) return false;
        note(std::to_string(s));
        // Its iterators first, or left: an iterator keeps its matrix alive,
        // and the nodes taken through it with it.
        if (chance(50))
            for (std::size_t k = 0; k < handles_.size(); ++k)
                if (handles_[k].kind == Kind::Iterator && handles_[k].parent == s && handles_[k].live)
                    releaseIteratorAt(static_cast<int>(k));
        silent("D/cv::SparseMat", {&sparse_[static_cast<std::size_t>(s)].handle});
        sparse_[static_cast<std::size_t>(s)].live = false;
        for (Handle& x : handles_)
            if ((x.kind == Kind::Node || x.kind == Kind::Header) && x.parent == s && x.iterator < 0) x.live = false;
        return true;
    }

    bool lone() {
        const ElementClass& cls = elementClasses()[static_cast<std::size_t>(pick(3))];
        note(cls.name);
        HArray h = served("A/" + cls.name, {});
        if (!h) return true;
        cls.fill(addressOf(h), pick(1000));
        (void)addHandle({h, Kind::Lone, &cls});
        return true;
    }
    bool releaseLone() {
        const int h = anyHandle([](const Handle& x) { return x.kind == Kind::Lone; });
        if (h < 0) return false;
        note(std::to_string(h));
        silent("D/" + handles_[static_cast<std::size_t>(h)].cls->name, {&handles_[static_cast<std::size_t>(h)].handle});
        handles_[static_cast<std::size_t>(h)].live = false;
        return true;
    }

    void releaseProxy(int p) {
        silent("D/" + proxies_[static_cast<std::size_t>(p)].cls, {&proxies_[static_cast<std::size_t>(p)].handle});
        proxies_[static_cast<std::size_t>(p)].live = false;
        for (Handle& x : handles_)
            if (x.kind == Kind::MatRef && x.proxy == p) x.live = false;
    }

    // ---- matrix headers over storage they do not own -------------------------------------

    static void refresh(Doubles& d) {
        const auto* rep = reinterpret_cast<const std::uint64_t*>(readContainer(d.container).address);
        d.data = rep[0];
        d.count = static_cast<std::size_t>((rep[1] - rep[0]) / sizeof(double));
    }
    int addHeader(MatrixHeader k) {
        headers_.push_back(std::move(k));
        return static_cast<int>(headers_.size()) - 1;
    }
    // A header of its own over the view of header `k`, as a copy of it takes.
    int copyOf(int k) { return addHeader(headers_[static_cast<std::size_t>(k)]); }
    bool viewing(int k) const { return k >= 0 && headers_[static_cast<std::size_t>(k)].over != MatrixHeader::Own; }
    bool gone(int k) const { return k >= 0 && headers_[static_cast<std::size_t>(k)].went; }
    // The header of element `index` of array `array` where it views storage it does not own.
    int slotOf(int array, std::size_t index) const {
        const auto& views = arrays_[static_cast<std::size_t>(array)].views;
        const auto it = views.find(index);
        return it == views.end() ? -1 : it->second;
    }
    // The header a handle designates, where it is one the model follows.
    int headerOf(const Handle& h) const {
        if (h.header >= 0) return h.header;
        if ((h.kind == Kind::Element || h.kind == Kind::MatRef) && h.cls == &elementClasses()[0] && h.live)
            return slotOf(h.array, h.index);
        return -1;
    }
    void addMatrix(const HArray& handle, Kind kind, const char* holder, int header) {
        Handle m{handle, kind};
        m.holder = holder;
        m.header = header;
        summed(addHandle(std::move(m)));
    }
    // Matrix handle `m` read whole once it was made or given data of its
    // own (the steps after read its rows): the sum of what it views, or of
    // its own data, as OpenCV sums the same header.
    void summed(int m) {
        const HArray& h = handles_[static_cast<std::size_t>(m)].handle;
        const testhost::CallResult r = sumOf(h);
        if (!r.ok()) return fail(describe(static_cast<std::size_t>(m)) + " not summed: " + r.errorMessage);
        const double got = r.outputs[0].scalarValue<double>(), sum = cv::sum(objectAt<cv::Mat>(addressOf(h)))[0];
        if (got != sum) fail(describe(static_cast<std::size_t>(m)) + " sums to " + std::to_string(got) + ", not " + std::to_string(sum));
    }

    // The refusal of a use of header `k`, as input `input` of class `cls`.
    std::string goneOf(int k, int input, const std::string& cls) const {
        const MatrixHeader& h = headers_[static_cast<std::size_t>(k)];
        return goneText(input, cls, h.storage, h.at, h.why);
    }
    // Those a proxy over array `a` may answer where headers of its elements saw their view go.
    std::vector<std::string> goneViews(const Array& a, int input, const std::string& cls) const {
        std::vector<std::string> texts;
        for (const auto& [at, k] : a.views) {
            if (!gone(k)) continue;
            const std::string t = goneOf(k, input, cls);
            if (std::find(texts.begin(), texts.end(), t) == texts.end()) texts.push_back(t);
        }
        return texts;
    }
    static std::string arrayGoneText(const Array& a, int input, const std::string& cls) {
        return goneText(input, cls, "vector of " + a.cls->name, readContainer(a.container).address, End::Deleted);
    }
    // `r` is one of the refusals `texts` (where more than one may be, counted).
    void expectGone(const testhost::CallResult& r, const std::vector<std::string>& texts, const std::string& what) {
        if (r.errorCalls == 1 && r.outputCalls == 0 && r.errorId == errors::kInterface &&
            std::find(texts.begin(), texts.end(), r.errorMessage) != texts.end()) {
            if (texts.size() > 1) ++corners_["a proxy over headers whose views went, naming one of them"];
            return;
        }
        fail(what + ", whose storage went, is " + (r.errorCalls == 0 ? "served" : "refused otherwise: " + r.errorMessage) +
             "; expected " + texts.front() + (texts.size() > 1 ? " (or " + texts.back() + ")" : ""));
    }
    // Header `k`'s storage ended with `e` (a deletion or release is met at
    // once, a move or a cut at the next use of the header, which the checks
    // make in the same step).
    void ended(MatrixHeader& k, End e) {
        if (k.went) return;
        k.went = true;
        k.why = e;
        k.unmet = e == End::Moved;
    }

    bool makeDoubles() {
        std::vector<double> values(static_cast<std::size_t>(1 + pick(6)));
        for (double& v : values) v = pick(64) / 4.0;
        const HArray from = HArray::numeric<double>(values, {1, values.size()});
        note(std::to_string(values.size()) + " values");
        Doubles d{served("V/double/createByData", {&from})};
        if (!d.container) return true;
        refresh(d);
        doubles_.push_back(std::move(d));
        return true;
    }
    bool appendDoubles() {
        const int d = any(doubles_);
        if (d < 0) return false;
        const int n = 1 + pick(4);
        note(std::to_string(d) + " by " + std::to_string(n));
        for (int k = 0; k < n; ++k) {
            const HArray v = libtest::f64(pick(64) / 4.0);
            silent("V/double/append", {&doubles_[static_cast<std::size_t>(d)].container, &v});
        }
        return true;
    }
    bool cutDoubles() {
        const int d = any(doubles_);
        if (d < 0 || doubles_[static_cast<std::size_t>(d)].count == 0) return false;
        note(std::to_string(d));
        (void)served("V/double/removeLast", {&doubles_[static_cast<std::size_t>(d)].container});
        return true;
    }
    bool deleteDoubles() {
        const int d = any(doubles_);
        if (d < 0) return false;
        note(std::to_string(d));
        silent("V/double/delete", {&doubles_[static_cast<std::size_t>(d)].container});
        doubles_[static_cast<std::size_t>(d)].live = false;
        return true;
    }

    // A typed matrix over a vector of double without a copy: it views the
    // vector's elements (none where it has none).
    bool viewDoubles() {
        const int d = any(doubles_);
        if (d < 0) return false;
        const Doubles& v = doubles_[static_cast<std::size_t>(d)];
        HArray noCopy = i64(0);
        note("over " + std::to_string(d));
        HArray t = served(kTypedOverDoubles, {&v.container, &noCopy});
        if (!t) return true;
        MatrixHeader k;
        if (v.count > 0) {
            k.over = MatrixHeader::Doubles;
            k.source = d;
            k.data = v.data;
            k.end = v.data + v.count * sizeof(double);
            k.storage = "vector of double";
            k.at = readContainer(v.container).address;
        }
        addMatrix(t, Kind::Over, "cv::Mat_<double>", addHeader(std::move(k)));
        return true;
    }
    // A typed matrix over the pool a sparse matrix's header lends: the pool
    // lent before, wherever its elements are now (the matrix's own calls may
    // have moved them), or the header and the pool taken anew.
    bool viewPool() {
        const int s = any(sparse_);
        if (s < 0 || sparseAt(s).hdr == nullptr) return false;
        note("over the pool of " + std::to_string(s));
        const Sparse& m = sparse_[static_cast<std::size_t>(s)];
        if (m.pool < 0 || !handles_[static_cast<std::size_t>(m.header)].live || chance(25)) lendHeaderOf(s);
        const HArray& pool = pools_[static_cast<std::size_t>(sparse_[static_cast<std::size_t>(s)].pool)];
        const std::vector<uchar>& bytes = sparseAt(s).hdr->pool;
        HArray noCopy = i64(0);
        HArray t = served(kTypedOverPool, {&pool, &noCopy});
        if (!t) return true;
        MatrixHeader k;
        k.over = MatrixHeader::Pool;
        k.source = s;
        k.data = reinterpret_cast<std::uint64_t>(bytes.data());
        k.end = k.data + bytes.size();
        k.hdr = sparseAt(s).hdr;
        k.storage = "vector of unsigned char";
        k.at = readContainer(pool).address;
        addMatrix(t, Kind::Over, "cv::Mat_<unsigned char>", addHeader(std::move(k)));
        return true;
    }

    // A matrix handle, one whose view lives three times in four where there is one.
    int anyMatrix() {
        const auto matrix = [](const Handle& h) { return h.kind == Kind::Over || h.kind == Kind::Reached || h.kind == Kind::Given; };
        const int live = anyHandle([&](const Handle& h) { return matrix(h) && !gone(h.header); });
        return live >= 0 && chance(75) ? live : anyHandle(matrix);
    }
    // The header of a matrix handle reached again: by adjustROI (0, 0, 0, 0),
    // by getMatRef of an output proxy over it (kept), or as the operand of
    // its transpose (the expression kept), a header of its own over the
    // same view. OpenCV asserts elements for a region or an operand.
    enum class Reach { Region, Proxy, Operand };
    inline static const std::vector<std::string> kReachWays = {"header reached by adjustROI", "header reached by getMatRef",
                                                               "operand of a transpose taken"};
    bool reach() {
        const auto way = static_cast<Reach>(pick(3));
        const int m = anyMatrix();
        if (m < 0 || (way != Reach::Proxy && objectAt<cv::Mat>(addressOf(handles_[static_cast<std::size_t>(m)].handle)).empty()))
            return false;
        noteWay(kReachWays[static_cast<std::size_t>(way)], "of handle " + std::to_string(m));
        const int k = handles_[static_cast<std::size_t>(m)].header;
        const HArray& source = handles_[static_cast<std::size_t>(m)].handle;
        testhost::CallResult r;
        if (way == Reach::Region) {
            HArray zero = i64(0);
            r = call("MF/cv::Mat/adjustROI@[int],[int],[int],[int]#[cv::Mat]Ref", {&source, &zero, &zero, &zero, &zero});
        } else {
            r = way == Reach::Proxy ? call(kMatOutput, {&source}) : call("MF/cv::Mat/t#[cv::MatExpr]", {&source});
            if (r.ok()) {
                kept_.push_back({way == Reach::Proxy ? "cv::_OutputArray" : "cv::MatExpr", r.outputs[0]});
                HArray whole = i64(-1);
                r = way == Reach::Proxy ? call(kGetMatRef, {&kept_.back().second, &whole})
                                        : call("DM/?get/cv::MatExpr/a", {&kept_.back().second});
            }
        }
        if (gone(k)) return expectGone(r, {goneOf(k, 0, "cv::Mat")}, describe(static_cast<std::size_t>(m))), true;
        if (!r.ok()) return fail(describe(static_cast<std::size_t>(m)) + " not reached: " + r.errorMessage), true;
        addMatrix(r.outputs[0], Kind::Reached, nullptr, way == Reach::Operand ? copyOf(k) : k);
        return true;
    }

    // A matrix handle's view given to a 2x3 matrix of doubles the library
    // owns: by assignTo, by a swap with a copy of it (the copy holds the
    // target's own data then), or by assign through an output proxy over the
    // target. Where the view went, the key that takes the handle refuses it,
    // and the target is released.
    enum class Give { AssignTo, Swap, Assign };
    inline static const std::vector<std::string> kGiveWays = {"view given by assignTo", "view given by swap with a copy",
                                                              "view given by an output proxy"};
    bool give() {
        const auto way = static_cast<Give>(pick(3));
        const int m = anyMatrix();
        if (m < 0) return false;
        noteWay(kGiveWays[static_cast<std::size_t>(way)], "of handle " + std::to_string(m));
        const int k = handles_[static_cast<std::size_t>(m)].header;
        const HArray source = handles_[static_cast<std::size_t>(m)].handle;
        HArray rows = i64(2), cols = i64(3), type = i64(CV_64F);
        HArray target = served("A/cv::Mat@[int],[int],[int]", {&rows, &cols, &type});
        if (!target) return true;
        objectAt<cv::Mat>(addressOf(target)).setTo(pick(64) / 4.0);
        testhost::CallResult r;
        if (way == Give::AssignTo) {
            HArray sameType = i64(-1);
            r = call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {&source, &target, &sameType});
        } else if (way == Give::Swap) {
            r = call(kCopy, {&source});
            if (r.ok()) {
                silent("F/cv::swap@[cv::Mat]Ref,[cv::Mat]Ref#[void]", {&target, &r.outputs[0]});
                addMatrix(r.outputs[0], Kind::Given, "cv::Mat", addHeader({}));
            }
        } else {
            HArray out = served(kMatOutput, {&target});
            r = call("MF/cv::_OutputArray/assign@[cv::Mat]ConstRef#[void]", {&out, &source});
            silent("D/cv::_OutputArray", {&out});
        }
        if (gone(k)) {
            expectGone(r, {goneOf(k, way == Give::Assign ? 1 : 0, "cv::Mat")}, describe(static_cast<std::size_t>(m)));
            silent("D/cv::Mat", {&target});
            return true;
        }
        if (r.errorCalls != 0) return fail(describe(static_cast<std::size_t>(m)) + "'s view not given: " + r.errorMessage), true;
        addMatrix(target, Kind::Given, "cv::Mat", copyOf(k));
        return true;
    }
    // Set as an element of a host-side array of matrices, or appended to one.
    bool putInArray() {
        const int m = anyMatrix(), i = anyArray(false, true, &elementClasses()[0]);
        if (m < 0 || i < 0) return false;
        const Array& a = arrays_[static_cast<std::size_t>(i)];
        const std::size_t n = countOf(a);
        const bool append = a.vector && (n == 0 || chance(50));
        if (!append && n == 0) return false;
        const std::size_t at = append ? n : static_cast<std::size_t>(pick(static_cast<int>(n)));
        note("handle " + std::to_string(m) + (append ? " appended to " : " set as ") + std::to_string(i) + "[" + std::to_string(at) + "]");
        const HArray& h = handles_[static_cast<std::size_t>(m)].handle;
        HArray index = i64(static_cast<long long>(at));
        copiedIn(append ? call("V/cv::Mat/append", {&a.container, &h}) : call("V/cv::Mat/setElem", {&a.container, &index, &h}), m, i,
                 at, append ? 1 : 2);
        return true;
    }
    // Created with other sizes, or released: it depends on nothing then,
    // whether its storage lives or went (neither reads what it views).
    bool ownData() {
        const int m = anyHandle([&](const Handle& h) {
            const int k = headerOf(h);
            return viewing(k) && headers_[static_cast<std::size_t>(k)].over != MatrixHeader::Points &&
                   (h.kind != Kind::Element || arrays_[static_cast<std::size_t>(h.array)].matcher < 0);
        });
        if (m < 0) return false;
        const Handle& h = handles_[static_cast<std::size_t>(m)];
        const int k = headerOf(h);
        const bool create = chance(70);
        note((create ? "create of handle " : "release of handle ") + std::to_string(m));
        HArray rows = i64(1 + pick(3)), cols = i64(2 + pick(2)), type = i64(objectAt<cv::Mat>(addressOf(h.handle)).type());
        const testhost::CallResult r = create ? call("MF/cv::Mat/create@[int],[int],[int]#[void]", {&h.handle, &rows, &cols, &type})
                                              : call("MF/cv::Mat/release#[void]", {&h.handle});
        if (r.errorCalls != 0) return fail(describe(static_cast<std::size_t>(m)) + " not given data of its own: " + r.errorMessage), true;
        if (create) objectAt<cv::Mat>(addressOf(h.handle)).setTo(pick(64) / 4.0);
        if (h.header >= 0)
            headers_[static_cast<std::size_t>(k)] = {};
        else
            arrays_[static_cast<std::size_t>(h.array)].views.erase(h.index);
        summed(m);
        return true;
    }

    // ---- after each step ---------------------------------------------------------------

    // What the step made go: the elements an array gave up (it moved, or was
    // cut, or deleted, or its lender went), and what was taken from them;
    // the nodes of a pool that moved or was cut, or of a matrix whose header
    // changed; the views of headers whose storage went, moved or shrank.
    void settle() {
        // The train descriptors a matcher lends are the headers of its
        // collection; the model of each keeping object holds as many as it does.
        for (Array& a : arrays_) {
            if (!a.live || a.matcher < 0) continue;
            const std::vector<int>& kept = matchers_[static_cast<std::size_t>(a.matcher)].kept;
            a.views.clear();
            for (std::size_t i = 0; i < kept.size(); ++i)
                if (viewing(kept[i])) a.views[i] = kept[i];
        }
        for (const Matcher& m : matchers_)
            if (m.live && objectAt<cv::DescriptorMatcher>(addressOf(m.handle)).getTrainDescriptors().size() != m.kept.size())
                return fail("the sequence's model of a matcher's collection is off");
        for (const Trainer& t : trainers_)
            if (t.live && objectAt<cv::BOWTrainer>(addressOf(t.handle)).getDescriptors().size() != t.kept.size())
                return fail("the sequence's model of a trainer's descriptors is off");
        for (const MatcherArray& x : matcherArrays_) {
            if (!x.live) continue;
            const std::vector<cv::BFMatcher>& v = hostarrays::vectorOf<cv::BFMatcher>(x.container);
            bool same = v.size() == x.elements.size();
            for (std::size_t i = 0; same && i < v.size(); ++i) same = v[i].getTrainDescriptors().size() == x.elements[i].size();
            if (!same) return fail("the sequence's model of an array of matchers is off");
        }
        // A typed matrix over a point goes with the point's array at once,
        // and is met at the next use where the elements moved or shrank.
        const auto goes = [&](Handle& h, End e) {
            if (h.live && h.header >= 0) ended(headers_[static_cast<std::size_t>(h.header)], e);
            h.live = false;
        };
        for (std::size_t i = 0; i < arrays_.size(); ++i) {
            Array& a = arrays_[i];
            if (!a.live) {
                for (Handle& h : handles_)
                    if (h.array == static_cast<int>(i) && h.kind != Kind::Lone && !h.released) goes(h, End::Deleted);
                a.views.clear();
                continue;
            }
            const std::uint64_t data = dataOf(a);
            const std::size_t count = countOf(a);
            for (Handle& h : handles_) {
                if (h.array != static_cast<int>(i) || h.kind == Kind::Lone || h.released) continue;
                if (data != a.data || h.index >= count) goes(h, End::Moved);
            }
            a.data = data;
            a.count = count;
            a.views.erase(a.views.lower_bound(count), a.views.end());
        }
        for (Doubles& d : doubles_)
            if (d.live) refresh(d);
        for (MatrixHeader& k : headers_) {
            if (k.over == MatrixHeader::Doubles) {
                const Doubles& d = doubles_[static_cast<std::size_t>(k.source)];
                if (!d.live)
                    ended(k, End::Deleted);
                else if (d.data != k.data || d.data + d.count * sizeof(double) < k.end)
                    ended(k, End::Moved);
            } else if (k.over == MatrixHeader::Pool) {
                const Sparse& m = sparse_[static_cast<std::size_t>(k.source)];
                const cv::SparseMat::Hdr* hdr = m.live ? sparseAt(k.source).hdr : nullptr;
                if (hdr == nullptr || hdr != k.hdr)
                    ended(k, m.live ? m.headerEnd : End::Released);
                else if (reinterpret_cast<std::uint64_t>(hdr->pool.data()) != k.data ||
                         reinterpret_cast<std::uint64_t>(hdr->pool.data()) + hdr->pool.size() < k.end)
                    ended(k, End::Moved);
            }
        }
        for (Handle& h : handles_) {  // members go with their elements
            if (h.parent < 0 || !h.live || (h.kind != Kind::MatSize && h.kind != Kind::Storage && h.kind != Kind::Point &&
                                            h.kind != Kind::SizeCopy))
                continue;
            if (h.kind == Kind::SizeCopy) continue;  // below, once the members are settled
            const Handle& parent = handles_[static_cast<std::size_t>(h.parent)];
            // A proxy going leaves the member of an object the array holds,
            // and may leave one another proxy still vouches for.
            const bool held = parent.live || ((h.ofArray || h.withAnyOwner) && stillHeld(parent));
            // A storage record goes once its matrix has another (one at the
            // same address over other elements is another).
            const cv::Mat* m = h.kind == Kind::Storage && held ? &objectAt<cv::Mat>(addressOf(parent.handle)) : nullptr;
            if (!held || (m != nullptr && (reinterpret_cast<std::uint64_t>(m->u) != h.was ||
                                           reinterpret_cast<std::uint64_t>(m->data) != h.wasData)))
                h.live = false;
        }
        // A copy of sizes designates the member it was copied from: it lives
        // while a handle of that member would be served (one of the member's
        // records lives), and is refused once none would. Once only handles
        // that may have gone with a proxy vouched for it, it may have gone
        // with that proxy, whatever vouches for the member later.
        for (Handle& h : handles_) {
            if (h.kind != Kind::SizeCopy || !h.live) continue;
            const std::uint64_t member = addressOf(handles_[static_cast<std::size_t>(h.parent)].handle);
            bool vouched = false, certain = false;
            for (const Handle& x : handles_)
                if (x.kind == Kind::MatSize && x.live && addressOf(x.handle) == member) {
                    vouched = true;
                    certain = certain || !x.withAnyOwner;
                }
            h.live = vouched;
            h.withAnyOwner = vouched && (h.withAnyOwner || !certain);
        }
        for (std::size_t s = 0; s < sparse_.size(); ++s) {
            Sparse& m = sparse_[s];
            if (!m.live) continue;
            const cv::SparseMat& sm = objectAt<cv::SparseMat>(addressOf(m.handle));
            const std::uint64_t data = sm.hdr ? reinterpret_cast<std::uint64_t>(sm.hdr->pool.data()) : 0;
            const std::size_t bytes = sm.hdr ? sm.hdr->pool.size() : 0;
            for (Handle& h : handles_) {
                if (h.parent != static_cast<int>(s)) continue;
                if (h.kind == Kind::Node &&
                    (sm.hdr != m.hdr || data != m.poolData || addressOf(h.handle) - data >= bytes))
                    h.live = false;
                if (h.kind == Kind::Header && sm.hdr != m.hdr) h.live = false;
            }
            m.hdr = sm.hdr;
            m.poolData = data;
            m.poolBytes = bytes;
        }
    }

    // Whether a live handle of the sequence still designates the object of
    // `parent`: the same element of the same array.
    bool stillHeld(const Handle& parent) const {
        for (const Handle& h : handles_)
            if (h.live && (h.kind == Kind::Element || h.kind == Kind::MatRef) && h.cls == parent.cls &&
                h.array == parent.array && h.index == parent.index && addressOf(h.handle) == addressOf(parent.handle))
                return true;
        return false;
    }

    // Every handle and array the sequence holds asked for again, both ways.
    void ask() {
        const Reference& ref = reference();
        for (const Handle& h : handles_) {
            if (!h.live) continue;
            if (h.cls != nullptr) (void)ref.held(h.cls->containerId, h.cls->size, addressOf(h.handle));
            if (h.kind == Kind::Node) (void)ref.node(addressOf(h.handle));
        }
        for (const Array& a : arrays_) {
            if (!a.live) continue;
            for (std::uint64_t at : {a.data, a.data + a.count * a.cls->size, a.data + a.cls->size / 2})
                (void)ref.held(a.cls->containerId, a.cls->size, at);
        }
        ref.audit();
    }

    // The differences the library found, and what every handle held reads.
    void check() {
        const std::string differences = reference().differences();
        if (!differences.empty()) return fail(differences);
        // Now and then a proxy is the first use to meet the views of its
        // array that went in the step, before any handle of theirs.
        const bool proxiesFirst = chance(50);
        if (proxiesFirst) checkProxies();
        // A handle whose object went, at an address where a handle of an
        // object of its class was taken since, designates that object.
        std::set<std::pair<std::uint64_t, std::uint32_t>> live;
        for (const Handle& h : handles_)
            if (h.live) live.insert({addressOf(h.handle), readHandle(h.handle).classID});
        for (std::size_t i = 0; i < handles_.size() && failure_.empty(); ++i) {
            const Handle& h = handles_[i];
            if (h.released || (h.kind == Kind::Iterator && !h.live) || (!h.live && h.kind == Kind::Lone)) continue;
            if (!h.live && live.count({addressOf(h.handle), readHandle(h.handle).classID}) > 0) {
                ++corners_["a handle whose object went, where a live one of its class is now (not read)"];
                continue;
            }
            const testhost::CallResult r = read(h);
            const int k = headerOf(h);
            if (k >= 0) headers_[static_cast<std::size_t>(k)].unmet = false;
            if (gone(k)) {
                expectGone(r, {goneOf(k, 0, "cv::Mat")}, describe(i));
                continue;
            }
            if (!h.live && h.kind == Kind::SizeCopy) {
                // It names the member it was copied from, and one of the
                // ways that member's record goes.
                const std::string start = "UnknownHandle: input 0 (cv::MatSize) refers to the cv::MatSize at " +
                                          reasons::hex(addressOf(handles_[static_cast<std::size_t>(h.parent)].handle)) +
                                          ", which is gone: ";
                static const char* const kWhy[] = {"its owner was released", "its host-side array was deleted",
                                                   "the storage that held it moved, shrank or was deleted",
                                                   "the object it was reached through changed its pointers",
                                                   "what it was taken from went", "it is no longer an element of its vector",
                                                   "what it pointed into was replaced"};
                const bool whole = std::any_of(std::begin(kWhy), std::end(kWhy),
                                               [&](const char* why) { return r.errorMessage == start + why; });
                if (r.errorCalls != 1 || !whole)
                    fail(describe(i) + ", whose member went, is not refused as such: " + r.errorMessage);
                continue;
            }
            if (!h.live) {
                if (!checks::refusedWith(r, errors::kUnknownHandle) && !checks::refusedWith(r, errors::kIndexOutOfRange))
                    fail(describe(i) + ", whose object went, is served");
                continue;
            }
            if (!r.ok()) {
                if (!h.withAnyOwner) fail(describe(i) + " refused: " + r.errorMessage);
                ++corners_["a member of an object several proxies vouched for, refused"];
                continue;
            }
            const long long got = r.outputs[0].type() == 3 ? static_cast<long long>(r.outputs[0].scalarValue<double>())
                                                            : r.outputs[0].scalarValue<long long>();
            if (got != direct(h)) fail(describe(i) + " reads " + std::to_string(got) + ", not " + std::to_string(direct(h)));
        }
        // An element whose view moved or shrank in the step, and no handle
        // read: read through a handle taken now (and held from now on), so
        // that the move is what its refusals name.
        std::vector<std::pair<int, std::size_t>> unmet;
        for (std::size_t i = 0; i < arrays_.size(); ++i)
            for (const auto& [at, k] : arrays_[i].views)
                if (headers_[static_cast<std::size_t>(k)].unmet) unmet.push_back({static_cast<int>(i), at});
        for (const auto& [i, at] : unmet) {
            if (!failure_.empty()) return;
            const int k = slotOf(i, at);
            headers_[static_cast<std::size_t>(k)].unmet = false;
            HArray index = i64(static_cast<long long>(at));
            const HArray element = served("V/cv::Mat/getElem", {&arrays_[static_cast<std::size_t>(i)].container, &index});
            if (!element) return;
            (void)addHandle({element, Kind::Element, &elementClasses()[0], i, at});
            expectGone(call("DM/?get/cv::Mat/rows", {&element}), {goneOf(k, 0, "cv::Mat")},
                       "element " + std::to_string(at) + " of array " + std::to_string(i));
        }
        if (!proxiesFirst) checkProxies();
        // An object that kept a view that moved or shrank in the step, and
        // that no call met since: used now, so that the move is what its
        // refusals name (a use meets its headers up to the first that went).
        for (const Keeper& k : keepers()) {
            if (!failure_.empty()) return;
            bool unmet = false;
            for (int h : keptBy(k)) {
                if (h < 0) continue;
                unmet = unmet || headers_[static_cast<std::size_t>(h)].unmet;
                if (gone(h)) break;
            }
            if (unmet) use(k);
        }
    }
    // Proxies: served while their array lives, with the vector's length;
    // refused once it went, or while it holds a header whose view went.
    void checkProxies() {
        for (std::size_t p = 0; p < proxies_.size() && failure_.empty(); ++p) {
            const Proxy& x = proxies_[p];
            if (!x.live) continue;
            HArray all = i64(-1);
            const testhost::CallResult r = call(kTotal, {&x.handle, &all});
            const Array& a = arrays_[static_cast<std::size_t>(x.array)];
            const std::vector<std::string> gones = a.live ? goneViews(a, 0, "cv::_InputArray") : std::vector<std::string>();
            if (!a.live) {
                expectGone(r, {arrayGoneText(a, 0, "cv::_InputArray")}, "proxy " + std::to_string(p));
            } else if (!gones.empty()) {
                expectGone(r, gones, "proxy " + std::to_string(p) + " over array " + std::to_string(x.array));
            } else if (!r.ok() || static_cast<std::size_t>(r.outputs[0].scalarValue<long long>()) != countOf(a)) {
                fail("proxy " + std::to_string(p) + " over array " + std::to_string(x.array) + " reads otherwise than its vector: " +
                     r.errorMessage);
            }
        }
    }

    testhost::CallResult read(const Handle& h) {
        switch (h.kind) {
            case Kind::Element:
            case Kind::MatRef:
            case Kind::Lone: return call(h.cls->read, {&h.handle});
            case Kind::MatSize: return call("MF/cv::MatSize/dims#[int]", {&h.handle});
            case Kind::Storage: return call("DM/?get/cv::UMatData/refcount", {&h.handle});
            case Kind::Point: return call("DM/?get/cv::Point_<float>/x", {&h.handle});
            case Kind::Node: return call("DM/?get/cv::SparseMat::Node/hashval", {&h.handle});
            case Kind::Header: return call("DM/?get/cv::SparseMat::Hdr/nodeCount", {&h.handle});
            case Kind::Iterator: return call("DM/?get/cv::SparseMatConstIterator/hashidx", {&h.handle});
            case Kind::SizeCopy: return call("MF/cv::MatSize/dims#[int]", {&h.handle});
            case Kind::Typed: return sumOf(h.handle);
            case Kind::Over:
            case Kind::Reached:
            case Kind::Given: return call("DM/?get/cv::Mat/rows", {&h.handle});
        }
        return {};
    }
    // The sum of a matrix's elements, through a proxy over it.
    static testhost::CallResult sumOf(const HArray& matrix) {
        const testhost::CallResult in = call(kMatInput, {&matrix});
        if (!in.ok()) return in;
        testhost::CallResult r = call(kSum, {&in.outputs[0]});
        (void)call("D/cv::_InputArray", {&in.outputs[0]});
        if (r.ok()) {
            const double first = objectAt<cv::Scalar>(addressOf(r.outputs[0]))[0];
            (void)call("D/cv::Scalar_<double>", {&r.outputs[0]});
            r.outputs[0] = HArray::numeric<double>({first}, {1, 1});
        }
        return r;
    }
    long long direct(const Handle& h) {
        const std::uint64_t at = addressOf(h.handle);
        switch (h.kind) {
            case Kind::Element:
            case Kind::MatRef:
            case Kind::Lone: return h.cls->direct(at);
            case Kind::MatSize: return objectAt<cv::MatSize>(at).dims();
            case Kind::Storage: return objectAt<cv::UMatData>(at).refcount;
            case Kind::Point: return static_cast<long long>(objectAt<cv::Point2f>(at).x);
            case Kind::Node: return static_cast<long long>(objectAt<cv::SparseMat::Node>(at).hashval);
            case Kind::Header: return static_cast<long long>(objectAt<cv::SparseMat::Hdr>(at).nodeCount);
            case Kind::Iterator: return static_cast<long long>(objectAt<cv::SparseMatConstIterator>(at).hashidx);
            case Kind::SizeCopy: return objectAt<cv::MatSize>(at).dims();
            case Kind::Typed: return static_cast<long long>(cv::sum(objectAt<cv::Mat>(at))[0]);
            case Kind::Over:
            case Kind::Reached:
            case Kind::Given: return objectAt<cv::Mat>(at).rows;
        }
        return 0;
    }

    void releaseAll() {
        for (const auto& [cls, kept] : kept_) (void)call("D/" + cls, {&kept});
        for (Handle& h : handles_) {
            if (h.holder != nullptr) (void)call(std::string("D/") + h.holder, {&h.handle});
            if (h.kind == Kind::Lone && h.live) (void)call("D/" + h.cls->name, {&h.handle});
            if (h.kind == Kind::Iterator && h.live) (void)call("D/cv::SparseMatIterator", {&h.handle});
            if ((h.kind == Kind::Typed || h.kind == Kind::SizeCopy) && !h.released) releaseHandle(h);
        }
        for (Proxy& p : proxies_)
            if (p.live) (void)call("D/" + p.cls, {&p.handle});
        for (Array& a : arrays_)
            if (a.live && a.matcher < 0) (void)call("V/" + a.cls->name + "/delete", {&a.container});
        for (Matcher& m : matchers_)
            if (m.live) (void)call("D/cv::BFMatcher", {&m.handle});
        for (Trainer& t : trainers_)
            if (t.live) (void)call("D/cv::BOWKMeansTrainer", {&t.handle});
        for (MatcherArray& x : matcherArrays_)
            if (x.live) (void)call("V/cv::BFMatcher/delete", {&x.container});
        for (Sparse& s : sparse_)
            if (s.live) (void)call("D/cv::SparseMat", {&s.handle});
        for (Doubles& d : doubles_)
            if (d.live) (void)call("V/double/delete", {&d.container});
        (void)reference().differences();
    }

    std::mt19937_64 rng_;
    int steps_;
    std::vector<Array> arrays_;
    std::vector<Handle> handles_;
    std::vector<Proxy> proxies_;
    std::vector<Matcher> matchers_;
    std::vector<Trainer> trainers_;
    std::vector<MatcherArray> matcherArrays_;
    std::vector<Sparse> sparse_;
    std::vector<HArray> pools_;
    std::vector<Doubles> doubles_;
    std::vector<MatrixHeader> headers_;
    std::vector<std::pair<std::string, HArray>> kept_;  // what headers were reached through, released at the end
    std::map<std::string, int> kinds_;
    std::map<std::string, int> corners_;  // the comparisons left out, by why
    std::string kind_;  // the kind of the step being taken
    std::vector<std::string> trace_;
    std::string failure_;
};

// ---- the background -----------------------------------------------------------------------

// Thousands of live objects a host holds besides: keypoints, arrays of one
// matrix with a handle of its element and of the element's sizes, sparse
// matrices with a handle of their header and of a node, matchers with their
// train descriptors lent; released when the case ends.
class Background {
public:
    explicit Background(int objects) {
        const HArray one = i64row({1}), zero = i64(0);
        for (int i = 0; i < objects; ++i) keyPoints_.push_back(libtest::make("A/cv::KeyPoint"));
        for (int i = 0; i < objects / 10; ++i) {
            arrays_.push_back(libtest::make("V/cv::Mat/createBySize", {&one}));
            hostarrays::vectorOf<cv::Mat>(arrays_.back())[0] = cv::Mat(2, 2, CV_8UC1, cv::Scalar(i % 200));
            handles_.push_back(libtest::make("V/cv::Mat/getElem", {&arrays_.back(), &zero}));
            handles_.push_back(libtest::make("DM/?get/cv::Mat/size", {&handles_.back()}));
        }
        const cv::Mat dense = cv::Mat::eye(4, 5, CV_32F);
        const HArray d = hostimages::matrixOf<float>(dense);
        for (int i = 0; i < objects / 40; ++i) {
            sparse_.push_back(libtest::make("A/cv::SparseMat@[cv::Mat]ConstRef", {&d}));
            handles_.push_back(libtest::make("DM/?get/cv::SparseMat/hdr", {&sparse_.back()}));
            const HArray at = i64(static_cast<long long>(objectAt<cv::SparseMat>(addressOf(sparse_.back())).hdr->nodeSize));
            handles_.push_back(libtest::make(kNodeOf, {&sparse_.back(), &at}));
            matchers_.push_back(libtest::make(kMatcherNew));
            const HArray in = libtest::make("A/cv::_InputArray@[cv::Mat]ConstRef", {&d});
            libtest::expectSilent(call(kMatcherAdd, {&matchers_.back(), &in}));
            libtest::release("cv::_InputArray", in);
            const HArray train = libtest::make(kTrainDescriptors, {&matchers_.back()});
            handles_.push_back(libtest::make("V/cv::Mat/getElem", {&train, &zero}));
        }
        libtest::release("cv::Mat", d);
    }
    Background(const Background&) = delete;
    ~Background() {
        for (const HArray& k : keyPoints_) libtest::release("cv::KeyPoint", k);
        for (const HArray& a : arrays_) libtest::expectSilent(call("V/cv::Mat/delete", {&a}));
        for (const HArray& s : sparse_) libtest::release("cv::SparseMat", s);
        for (const HArray& m : matchers_) libtest::release("cv::BFMatcher", m);
    }

private:
    std::vector<HArray> keyPoints_, arrays_, handles_, sparse_, matchers_;
};

// ---- the cases ------------------------------------------------------------------------------

// Sequences a heap layout runs: enough that each kind of step is taken over a
// thousand times over the layouts under the sanitizers, whose checks make each
// step tens of times slower, and thousands of times in the plain build (this
// code is the plain build's in both: the sanitizers' runtime is looked for in
// the process).
int sequences() { return checks::sanitized() ? 60 : 100; }

class RecordsReference : public libtest::LibraryTest, public testing::WithParamInterface<int> {};

TEST_P(RecordsReference, EveryIndexAnswersAsAScanOfEveryRecord) {
    ASSERT_TRUE(reference().loaded()) << "the library " << libtest::libraryPath() << " has no reference";
    const int layout = GetParam();
    const Background background(2000);
    ASSERT_EQ(reference().differences(), "");
    std::vector<std::uint64_t> seeds;
    if (const char* one = std::getenv("QX_RECORDS_SEQUENCE"))
        seeds.push_back(std::strtoull(one, nullptr, 10));
    else
        for (int s = 0, n = sequences(); s < n; ++s) seeds.push_back(static_cast<std::uint64_t>(layout) * 1000 + static_cast<std::uint64_t>(s));
    std::map<std::string, int> kinds, corners;
    const std::map<std::string, unsigned long long> before = reference().compared();
    bool failed = false;
    for (std::uint64_t seed : seeds) {
        // The heap laid out anew: a run of blocks made, every other one freed.
        std::vector<void*> blocks;
        for (std::size_t i = 0; i < static_cast<std::size_t>(layout) + seed % 17; ++i)
            blocks.push_back(std::malloc(16 + (i * 37 + seed) % 400));
        for (std::size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
        {
            Sequence sequence(seed, 200);
            if (!sequence.run()) {
                std::string steps;
                for (std::size_t i = 0; i < sequence.trace().size(); ++i)
                    steps += "  " + std::to_string(i) + " " + sequence.trace()[i] + "\n";
                ADD_FAILURE() << sequence.failure() << "\nreproduce: QX_RECORDS_SEQUENCE=" << seed << " "
                              << testing::UnitTest::GetInstance()->current_test_info()->name() << "\nsteps:\n"
                              << steps;
                failed = true;
                break;
            }
            for (const auto& [kind, n] : sequence.kinds()) kinds[kind] += n;
            for (const auto& [corner, n] : sequence.corners()) corners[corner] += n;
        }
        for (std::size_t i = 1; i < blocks.size(); i += 2) std::free(blocks[i]);
    }
    std::string table, left;
    for (const auto& [kind, n] : kinds) table += "  " + kind + ": " + std::to_string(n) + "\n";
    for (const auto& [corner, n] : corners) left += "  " + corner + ": " + std::to_string(n) + "\n";
    std::vector<char> counts(4096);
    reference().counts(counts.data(), counts.size());
    std::printf("steps of each kind:\n%scomparisons of each kind:\n%sleft out:\n%s", table.c_str(), counts.data(),
                left.c_str());
    // The layout's sequences met every kind of step and made every kind of
    // comparison, those the library has made before and those it is to make
    // (one sequence alone, run to reproduce a difference, need not).
    if (failed || std::getenv("QX_RECORDS_SEQUENCE") != nullptr) return;
    for (const std::string& kind : Sequence::stepNames()) EXPECT_GT(kinds[kind], 0) << "no step of kind " << kind;
    std::map<std::string, unsigned long long> after = reference().compared();
    for (const char* kind : kComparisons) (void)after[kind];
    for (const auto& [kind, n] : after) {
        const auto was = before.find(kind);
        EXPECT_GT(n, was == before.end() ? 0 : was->second) << "no comparison of kind " << kind << " in this layout";
    }
}

INSTANTIATE_TEST_SUITE_P(HeapLayouts, RecordsReference, testing::Values(0, 13, 55, 144, 377));

}  // namespace QX_UNIT
}  // namespace
