// A seeded sequence of what a host does, over the library built with the
// records' reference (sequences_test.cpp says what the sequences hold to
// what): the reference's calls, what a sequence holds, and the sequence,
// whose members are defined by concern: running and picking, the steps on
// arrays, handles, proxies and matchers (sequence_steps.cpp); objects that
// keep their inputs (sequence_keepers.cpp); sparse matrices and lone
// objects (sequence_sparse.cpp); matrix headers over storage they do not
// own (sequence_headers.cpp); the checks after each step
// (sequence_checks.cpp).
#pragma once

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

namespace records_sequences {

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
inline const char* const kComparisons[] = {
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

inline const Reference& reference() {
    static const Reference r;
    return r;
}

inline const std::string kSplit = "F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
inline const std::string kRuns[] = {"F/cv::merge@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]",
                             "F/cv::hconcat@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]",
                             "F/cv::vconcat@[cv::Mat]ConstPtr,[unsigned long],[cv::_OutputArray]ConstRef#[void]"};
inline const std::string kNodeOf = "MF/cv::SparseMat/node@[unsigned long]#[cv::SparseMat::Node]Ptr";
inline const std::string kMatcherAdd = "MF/cv::DescriptorMatcher/add@[cv::_InputArray]ConstRef#[void]";
inline const std::string kMatcherNew = "A/cv::BFMatcher@[int],[bool]";
inline const std::string kTotal = "MF/cv::_InputArray/total@[int]#[unsigned long]";
inline const std::string kTypedOverPoint = "A/cv::Mat_<float>@[cv::Point_<float>]ConstRef,[bool]";
inline const std::string kSum = "F/cv::sum@[cv::_InputArray]ConstRef#[cv::Scalar_<double>]";
inline const std::string kMatInput = "A/cv::_InputArray@[cv::Mat]ConstRef";
inline const std::string kMatOutput = "A/cv::_OutputArray@[cv::Mat]Ref";
inline const std::string kGetMatRef = "MF/cv::_OutputArray/getMatRef@[int]#[cv::Mat]Ref";
inline const std::string kCopy = "A/cv::Mat@[cv::Mat]ConstRef";
inline const std::string kTypedOverDoubles = "A/cv::Mat_<double>@[" + vectors::kVecDouble + "]ConstRef,[bool]";
inline const std::string kTypedOverPool =
    "A/cv::Mat_<unsigned char>@[std::__1::vector<unsigned char, std::__1::allocator<unsigned char>>]ConstRef,[bool]";
inline const std::string kTrainDescriptors =
    "MF/cv::DescriptorMatcher/getTrainDescriptors#[" + vectors::kVecMat + "]ConstRef";
inline const std::string kMatsInput = "A/cv::_InputArray@[" + vectors::kVecMat + "]ConstRef";
inline const std::string kMatcherEmpty = "MF/cv::DescriptorMatcher/empty#[bool]";
inline const std::string kMatcherCopy = "A/cv::BFMatcher@[cv::BFMatcher]ConstRef";
inline const std::string kTrainerNew = "A/cv::BOWKMeansTrainer@[int],[cv::TermCriteria]ConstRef,[int],[int]";
inline const std::string kTrainerAdd = "MF/cv::BOWTrainer/add@[cv::Mat]ConstRef#[void]";
inline const std::string kTrainerCount = "MF/cv::BOWTrainer/descriptorsCount#[int]";
inline const std::string kMatcherClone = "MF/cv::DescriptorMatcher/clone@[bool]#[cv::Ptr<cv::DescriptorMatcher>]";
inline const std::string kTrainerDescriptors = "MF/cv::BOWTrainer/getDescriptors#[" + vectors::kVecMat + "]ConstRef";

template <typename T>
T& objectAt(std::uint64_t address) {
    return *reinterpret_cast<T*>(address);
}

// How the storage a matrix header views went, as a refusal of a use says.
enum class End { Deleted, Moved, Released, PointersChanged };

// The refusal of a use of what refers to `storage` at `at` (input `input`,
// of class `cls` there), gone for `why`.
inline std::string goneText(int input, const std::string& cls, const std::string& storage, std::uint64_t at, End why) {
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
inline const std::vector<ElementClass>& elementClasses() {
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

inline std::uint64_t addressOf(const HArray& h) { return readHandle(h).address; }

// ---- a sequence ---------------------------------------------------------------------------

class Sequence {
public:
    Sequence(std::uint64_t seed, int steps) : rng_(seed), steps_(steps) {}
    Sequence(const Sequence&) = delete;
    ~Sequence() { releaseAll(); }

    bool run();
    const std::string& failure() const { return failure_; }
    const std::vector<std::string>& trace() const { return trace_; }
    const std::map<std::string, int>& kinds() const { return kinds_; }
    const std::map<std::string, int>& corners() const { return corners_; }
    static std::vector<std::string> stepNames();

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }
    void fail(const std::string& what);
    HArray served(const std::string& key, std::vector<const HArray*> in);
    void silent(const std::string& key, std::vector<const HArray*> in) { (void)served(key, std::move(in)); }

    template <typename T>
    int any(const std::vector<T>& all) {
        std::vector<int> live;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].live) live.push_back(static_cast<int>(i));
        return live.empty() ? -1 : live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
    }
    int anyArray(bool vectorOnly, bool hostOnly, const ElementClass* of = nullptr);
    int anyHandle(std::function<bool(const Handle&)> which);
    static std::uint64_t dataOf(const Array& a);
    static std::size_t countOf(const Array& a);
    int addArray(Array a);
    int addHandle(Handle h);
    std::string describe(std::size_t i) const;

    // ---- the steps (sequence_steps.cpp) ------------------------------------------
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
    static const std::vector<Kind_>& stepKinds();
    bool take(const Kind_& k, int depth);
    bool attempt(const Kind_& k);
    void note(const std::string& what);
    void noteWay(const std::string& way, const std::string& what);
    bool makeArray();
    bool makeMatVector();
    bool makeArrayOf(const ElementClass& cls, bool vector);
    bool append();
    bool removeLast();
    bool setElem();
    void copiedIn(const testhost::CallResult& r, int v, int i, std::size_t at, int input);
    bool deleteArray();
    bool getElem();
    bool member();
    bool proxy();
    int anyServedProxy();
    bool fillThroughProxy();
    bool matRef();
    bool runOfMatrices();
    bool releaseProxyStep();
    bool copyProxy();
    bool makeTyped();
    bool copySizes();
    bool releaseReferrer();
    void releaseHandle(Handle& h);
    bool makeMatcher();
    bool lendTrainDescriptors();
    bool matcherAdds();
    bool matcherCleared();
    bool releaseMatcher();

    // ---- objects that keep their inputs (sequence_keepers.cpp) --------------------------

    std::vector<int>& keptBy(const Keeper& k);
    std::string nameOf(const Keeper& k) const;
    HArray handleOf(const Keeper& k);
    std::vector<Keeper> keepers() const;
    bool anyMatcherKeeper(Keeper& k);
    int firstGone(const std::vector<int>& kept) const;
    std::vector<int> copiesOf(const std::vector<int>& kept);
    bool admitted(const testhost::CallResult& r, const std::vector<int>& kept, int input, const std::string& cls,
                  const std::string& what);
    void use(const Keeper& k);

    // A matcher's add of a proxy over a view: of a matrix handle, of a row of
    // one, or of a host-side vector of matrices (whose elements' views it
    // keeps). The matcher is read first, then the proxy: a view of either
    // that went refuses the add.
    enum class Keep { Typed, Row, Vector };
    inline static const std::vector<std::string> kKeepWays = {"matcher adds a matrix", "matcher adds a row of a matrix",
                                                              "matcher adds a vector of matrices"};
    bool matcherKeeps();
    bool makeTrainer();
    bool trainerKeeps();

    // A use of a matcher, held or an element of an array of matchers, or of a trainer.
    inline static const std::vector<std::string> kUseWays = {"matcher's empty", "empty of an element of an array of matchers",
                                                             "trainer's descriptorsCount"};
    bool useKeeper();
    bool copyMatcher();
    bool makeMatchers();
    // An array of matchers given a copy of a matcher (appended, which moves a
    // full array's elements and what they kept with them, or set), or its
    // last element taken out as a matcher of its own. A copy keeps what its
    // source kept.
    enum class Change { Append, Set, Take };
    inline static const std::vector<std::string> kMatchersWays = {"matcher appended to an array of matchers",
                                                                  "matcher set in an array of matchers",
                                                                  "matcher taken out of an array of matchers"};
    bool changeMatchers();
    // ---- sparse matrices, their pools, nodes and iterators; lone objects (sequence_sparse.cpp) 

    bool makeSparse();
    const cv::SparseMat& sparseAt(int s) const;
    bool lendHeader();
    void lendHeaderOf(int s);
    int lentPool();
    bool growPool();
    bool cutPool();
    bool clearSparse();
    bool copySparse();
    int withNodes();
    bool takeNode();
    bool removeNode();
    bool makeIterator();
    int anyIterator();
    bool iteratorNode();
    bool iteratorPastEnd();
    void releaseIteratorAt(int it);
    bool releaseIterator();
    void headerAndNodesGo(int s);
    bool releaseSparseItself();
    bool releaseSparse();
    bool lone();
    bool releaseLone();
    void releaseProxy(int p);

    // ---- matrix headers over storage they do not own (sequence_headers.cpp) --------------

    static void refresh(Doubles& d);
    int addHeader(MatrixHeader k);
    int copyOf(int k);
    bool viewing(int k) const;
    bool gone(int k) const;
    int slotOf(int array, std::size_t index) const;
    int headerOf(const Handle& h) const;
    void addMatrix(const HArray& handle, Kind kind, const char* holder, int header);
    void summed(int m);
    std::string goneOf(int k, int input, const std::string& cls) const;
    std::vector<std::string> goneViews(const Array& a, int input, const std::string& cls) const;
    static std::string arrayGoneText(const Array& a, int input, const std::string& cls);
    void expectGone(const testhost::CallResult& r, const std::vector<std::string>& texts, const std::string& what);
    void ended(MatrixHeader& k, End e);
    bool makeDoubles();
    bool appendDoubles();
    bool cutDoubles();
    bool deleteDoubles();
    bool viewDoubles();
    bool viewPool();
    int anyMatrix();
    // The header of a matrix handle reached again: by adjustROI (0, 0, 0, 0),
    // by getMatRef of an output proxy over it (kept), or as the operand of
    // its transpose (the expression kept), a header of its own over the
    // same view. OpenCV asserts elements for a region or an operand.
    enum class Reach { Region, Proxy, Operand };
    inline static const std::vector<std::string> kReachWays = {"header reached by adjustROI", "header reached by getMatRef",
                                                               "operand of a transpose taken"};
    bool reach();

    // A matrix handle's view given to a 2x3 matrix of doubles the library
    // owns: by assignTo, by a swap with a copy of it (the copy holds the
    // target's own data then), or by assign through an output proxy over the
    // target. Where the view went, the key that takes the handle refuses it,
    // and the target is released.
    enum class Give { AssignTo, Swap, Assign };
    inline static const std::vector<std::string> kGiveWays = {"view given by assignTo", "view given by swap with a copy",
                                                              "view given by an output proxy"};
    bool give();
    bool putInArray();
    bool ownData();

    // ---- after each step (sequence_checks.cpp) -----------------------------------------

    void settle();
    bool stillHeld(const Handle& parent) const;
    void ask();
    void check();
    void checkProxies();
    testhost::CallResult read(const Handle& h);
    static testhost::CallResult sumOf(const HArray& matrix);
    long long direct(const Handle& h);
    void releaseAll();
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

}  // namespace records_sequences
