// The sequence's run (sequence.hpp): the steps it picks and takes, and the
// steps on host-side arrays, element and member handles, proxies over host
// vectors, runs of matrices, typed matrices, copied sizes and matchers.
#include "records/sequence.hpp"

namespace records_sequences {

// Runs the steps; false at the first difference, with `failure` saying
// what and the steps made so far in `trace`.
bool Sequence::run() {
    const auto& kinds = stepKinds();
    for (int s = 0; s < steps_ && failure_.empty(); ++s) {
        try {
            // Each turn draws a kind evenly from the table. If it cannot act even after its needs
            // were tried, the first kind, which needs nothing, is taken instead, so that the turn
            // is not wasted.
            const Kind_& k = kinds[static_cast<std::size_t>(pick(static_cast<int>(kinds.size())))];
            if (!take(k, 3) && failure_.empty()) (void)take(kinds[0], 0);
        } catch (const std::exception& e) {
            // An exception ends the run like any other difference, with the trace up to that step
            // kept.
            fail(std::string("the step threw: ") + e.what());
        }
    }
    return failure_.empty();
}

std::vector<std::string> Sequence::stepNames() {
    std::vector<std::string> names;
    // A kind with ways is listed by its ways and not by its own name, because noteWay counts such
    // steps under the way. The names here thus match the keys that note counts in kinds_.
    for (const Kind_& k : stepKinds())
        if (k.ways.empty())
            names.push_back(k.name);
        else
            names.insert(names.end(), k.ways.begin(), k.ways.end());
    return names;
}

void Sequence::fail(const std::string& what) {
    // The first failure stands. Later ones may only follow from it, and callers may go on for a
    // few lines after failing.
    if (!failure_.empty()) return;
    failure_ = what;
    // The differences the library found on the way, which may be why.
    const std::string differences = reference().differences();
    if (!differences.empty()) failure_ += "\nand the library found " + differences;
}

// A call that must be served.
HArray Sequence::served(const std::string& key, std::vector<const HArray*> in) {
    const testhost::CallResult r = call(key, std::move(in));
    // A refusal fails the run but does not leave the step: the caller gets the first output or an
    // empty handle, and tests it before recording anything.
    if (r.errorCalls != 0) fail(key + " refused: " + r.errorMessage);
    return r.outputs.empty() ? HArray() : r.outputs[0];
}

int Sequence::anyArray(bool vectorOnly, bool hostOnly, const ElementClass* of) {
    // Candidates are gathered first and one is drawn from them, so each match is equally likely.
    // An array with a matcher index was lent by that matcher, and hostOnly leaves it out, which
    // keeps steps from changing or deleting it.
    std::vector<int> live;
    for (std::size_t i = 0; i < arrays_.size(); ++i)
        if (arrays_[i].live && (!vectorOnly || arrays_[i].vector) && (!hostOnly || arrays_[i].matcher < 0) &&
            (of == nullptr || arrays_[i].cls == of))
            live.push_back(static_cast<int>(i));
    return live.empty() ? -1 : live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
}

int Sequence::anyHandle(std::function<bool(const Handle&)> which) {
    // Dead handles are dropped before the caller's test runs, so the test need not look at live. A
    // result of -1 lets the step return false, and take then makes what it needs.
    std::vector<int> live;
    for (std::size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i].live && which(handles_[i])) live.push_back(static_cast<int>(i));
    return live.empty() ? -1 : live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
}

// Where an array's elements lie now.
std::uint64_t Sequence::dataOf(const Array& a) {
    // For a vector the container's address is that of the vector's own record, whose first word
    // points to the elements. For a buffer it is the address of the elements themselves. Reading
    // it anew matters, since an append may move them.
    const testhost::ContainerFields f = readContainer(a.container);
    return a.vector ? *reinterpret_cast<const std::uint64_t*>(f.address) : f.address;
}

std::size_t Sequence::countOf(const Array& a) {
    const testhost::ContainerFields f = readContainer(a.container);
    // A buffer's count is its two dimensions multiplied: 2 by 3 holds 6.
    if (!a.vector) return static_cast<std::size_t>(f.dimensions[0] * f.dimensions[1]);
    const auto* rep = reinterpret_cast<const std::uint64_t*>(f.address);
    // The record's first two words are the begin and end of the elements, in bytes. With a size of
    // 8, a distance of 24 makes 3 elements; an empty vector gives 0.
    return static_cast<std::size_t>((rep[1] - rep[0]) / a.cls->size);
}

// The place and count are read from the container first, as the fill needs both. The fill
// overwrites every element, so this is for arrays the host made; lendTrainDescriptors adds its
// array without it.
int Sequence::addArray(Array a) {
    a.data = dataOf(a);
    a.count = countOf(a);
    for (std::size_t i = 0; i < a.count; ++i) a.cls->fill(a.data + i * a.cls->size, pick(1000));
    arrays_.push_back(std::move(a));
    return static_cast<int>(arrays_.size()) - 1;
}

int Sequence::addHandle(Handle h) {
    // This may move every handle. A reference into handles_ taken before the call must not be used
    // after it; callers keep the index or a copy.
    handles_.push_back(std::move(h));
    // The new index is joined to the last trace line, so a step must call note before it adds a
    // handle, or the index lands on the step before.
    if (!trace_.empty()) trace_.back() += " -> handle " + std::to_string(handles_.size() - 1);
    return static_cast<int>(handles_.size()) - 1;
}

std::string Sequence::describe(std::size_t i) const {
    // Indexed by the value of Kind, so the names must stay in the order of that enumeration, with
    // one for each value.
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

// The table is built once and drives the run. Each entry has a name, the step's method, the name
// of the kind that makes what it needs, or null, and for some the names of its ways. The need is
// matched by its text, so it must repeat another entry's name exactly. The first entry must need
// nothing, since run falls back on it.
const std::vector<Sequence::Kind_>& Sequence::stepKinds() {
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
bool Sequence::take(const Kind_& k, int depth) {
    // Three levels back reach the longest way from getMatRef: it needs the split, which needs a
    // proxy, which needs a cv::Mat vector, tried at depths 3, 2, 1 and 0. The steps made on the
    // way are full steps with their own notes and checks.
    if (attempt(k)) return true;
    if (depth == 0 || k.needs == nullptr || !failure_.empty()) return false;
    for (const Kind_& need : stepKinds())
        if (std::string(need.name) == k.needs) (void)take(need, depth - 1);
    // The second try can still find nothing: an append needs a vector, and the array made for it
    // may be a buffer.
    return failure_.empty() && attempt(k);
}

bool Sequence::attempt(const Kind_& k) {
    // Set before the step runs, because note files the step under it.
    kind_ = k.name;
    // False means that the step found nothing to act on, and the checks are skipped. A step must
    // therefore return false only before it has changed anything.
    if (!(this->*k.step)()) return false;
    // The three run in this order, each only while nothing has failed, so the failure reported is
    // the first one met.
    if (failure_.empty()) settle();
    if (failure_.empty()) ask();
    if (failure_.empty()) check();
    return true;
}

// The step taken, with what it acted on.
void Sequence::note(const std::string& what) {
    ++kinds_[kind_];
    trace_.push_back(kind_ + ": " + what);
}

// The same, for a step taken the way `way` of its kind.
void Sequence::noteWay(const std::string& way, const std::string& what) {
    // The kind stays replaced for the rest of the attempt, so another note in the same step is
    // counted under the way too.
    kind_ = way;
    note(what);
}

bool Sequence::makeArray() { return makeArrayOf(elementClasses()[static_cast<std::size_t>(pick(3))], chance(70)); }

// The first element class is cv::Mat, the one that proxies and runs of matrices work on.
bool Sequence::makeMatVector() { return makeArrayOf(elementClasses()[0], true); }

bool Sequence::makeArrayOf(const ElementClass& cls, bool vector) {
    // A vector gets 0 to 4 elements in one dimension, so empty ones occur. A buffer gets 1 to 3 by
    // 1 to 4 and has at least one element.
    HArray sizes = vector ? i64row({pick(5)}) : i64row({1 + pick(3), 1 + pick(4)});
    note(cls.name + (vector ? " vector" : " buffer"));
    Array a{served("V/" + cls.name + "/createBySize", {&sizes}), &cls, vector};
    if (a.container) (void)addArray(std::move(a));
    return true;
}

bool Sequence::append() {
    const int i = anyArray(true, true);
    if (i < 0) return false;
    Array& a = arrays_[static_cast<std::size_t>(i)];
    // Only an element of the same class can be copied in. It may come from the very vector that is
    // appended to.
    const int value = anyHandle([&](const Handle& h) { return h.kind == Kind::Element && h.cls == a.cls; });
    note(std::to_string(i) + (value >= 0 ? " a copy of handle " + std::to_string(value) : ""));
    // The count before the call is the position the new element will have, which copiedIn needs.
    // Read after the call it would be one too high.
    const std::size_t at = countOf(a);
    if (value >= 0)
        copiedIn(call("V/" + a.cls->name + "/append", {&a.container, &handles_[static_cast<std::size_t>(value)].handle}),
                 value, i, at, 1);
    else
        silent("V/" + a.cls->name + "/append", {&a.container});
    return true;
}

bool Sequence::removeLast() {
    const int i = anyArray(true, true);
    // An empty vector has no last element, and countOf(a) - 1 below would wrap around, so the step
    // stops here.
    if (i < 0 || countOf(arrays_[static_cast<std::size_t>(i)]) == 0) return false;
    Array& a = arrays_[static_cast<std::size_t>(i)];
    note(std::to_string(i));
    // A last element whose view went is not copied out: refused, and the
    // array keeps it.
    if (const int k = slotOf(i, countOf(a) - 1); gone(k))
        return expectGone(call("V/" + a.cls->name + "/removeLast", {&a.container}), {goneOf(k, 0, "cv::Mat")},
                          "removeLast of array " + std::to_string(i)),
               true;
    // The removed element comes back as a copy of its own, which must be released separately from
    // the array.
    HArray copy = served("V/" + a.cls->name + "/removeLast", {&a.container});
    if (copy) silent("D/" + a.cls->name, {&copy});
    return true;
}

bool Sequence::setElem() {
    const int i = anyArray(false, true);
    if (i < 0 || countOf(arrays_[static_cast<std::size_t>(i)]) == 0) return false;
    Array& a = arrays_[static_cast<std::size_t>(i)];
    // Unlike append, this also takes lone objects as the source.
    const int value = anyHandle([&](const Handle& h) { return (h.kind == Kind::Element || h.kind == Kind::Lone) && h.cls == a.cls; });
    if (value < 0) return false;
    const long long at = pick(static_cast<int>(countOf(a)));
    HArray index = i64(at);
    note(std::to_string(i) + "[" + std::to_string(at) + "] from handle " + std::to_string(value));
    // The 2 is the place of the value among the inputs, counted from 0: container, index, value.
    // In append there is no index and it is 1. A refusal names the input by that number.
    copiedIn(call("V/" + a.cls->name + "/setElem", {&a.container, &index, &handles_[static_cast<std::size_t>(value)].handle}),
             value, i, static_cast<std::size_t>(at), 2);
    return true;
}

// What a copy of handle `v` into array `i` at `at` answered (`input` the
// handle's there): the refusal of a matrix whose view went; else the
// element holds what `v` holds, and what the replaced one reached
// through its pointers goes.
void Sequence::copiedIn(const testhost::CallResult& r, int v, int i, std::size_t at, int input) {
    // The source's header is looked up first, because it decides which answer is right: a view
    // that went must be refused, and then nothing in the array has changed.
    const int k = headerOf(handles_[static_cast<std::size_t>(v)]);
    if (gone(k)) return expectGone(r, {goneOf(k, input, "cv::Mat")}, "a copy of " + describe(static_cast<std::size_t>(v)));
    if (r.errorCalls != 0) return fail("a copy into array " + std::to_string(i) + " refused: " + r.errorMessage);
    // Only storage handles at this very position end. The element itself is still there, so
    // handles to it or to its sizes stay live.
    for (Handle& h : handles_)
        if (h.kind == Kind::Storage && h.array == i && h.index == at) h.live = false;
    Array& a = arrays_[static_cast<std::size_t>(i)];
    // The old view is forgotten before the new one is set, so that an element replaced by a matrix
    // with its own data leaves no entry behind.
    a.views.erase(at);
    if (viewing(k)) a.views[at] = copyOf(k);
}

bool Sequence::deleteArray() {
    const int i = anyArray(false, true);
    if (i < 0) return false;
    note(std::to_string(i));
    // Its proxies first, or left to be refused: a proxy refers to its
    // vector without keeping it.
    if (chance(50))
        for (std::size_t p = 0; p < proxies_.size(); ++p)
            if (proxies_[p].live && proxies_[p].array == i) releaseProxy(static_cast<int>(p));
    // Deleting the container leaves its entry in arrays_, only marked as gone. The indices held by
    // handles and proxies stay good, and so do the checks on what they refer to.
    silent("V/" + arrays_[static_cast<std::size_t>(i)].cls->name + "/delete", {&arrays_[static_cast<std::size_t>(i)].container});
    arrays_[static_cast<std::size_t>(i)].live = false;
    return true;
}

bool Sequence::getElem() {
    const int i = anyArray(false, false);
    if (i < 0) return false;
    Array& a = arrays_[static_cast<std::size_t>(i)];
    const std::size_t n = countOf(a);
    // The range runs one past the end on purpose: with 3 elements the index is 0 to 3, and 3 must
    // be refused. An empty array gives index 0, which is past its end as well.
    const long long at = pick(static_cast<int>(n) + 1);
    HArray index = i64(at);
    note(std::to_string(i) + "[" + std::to_string(at) + "] of " + std::to_string(n));
    const testhost::CallResult r = call("V/" + a.cls->name + "/getElem", {&a.container, &index});
    // The call is made before this test, so both outcomes are real answers of the library and not
    // guesses by the host.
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
bool Sequence::member() {
    const int e = anyHandle([](const Handle& h) {
        // Points are left out, as no member of theirs is taken. What remains are matrices and
        // keypoints.
        return (h.kind == Kind::Element || h.kind == Kind::MatRef) && h.cls->name != "cv::Point_<float>";
    });
    if (e < 0) return false;
    Handle& parent = handles_[static_cast<std::size_t>(e)];
    // A matrix whose view went must not lend its members. Here the refusal is the expected answer,
    // and the step ends without a new handle.
    if (const int k = headerOf(parent); gone(k)) {
        note("size of handle " + std::to_string(e) + ", whose view went");
        expectGone(call("DM/?get/cv::Mat/size", {&parent.handle}), {goneOf(k, 0, "cv::Mat")}, describe(static_cast<std::size_t>(e)));
        return true;
    }
    Handle m;
    m.parent = e;
    std::set<int> owners;  // the array (-2) or the proxies the object's handles were taken through
    // Gathers who vouches for the same object, found by address and class. Handles through proxies
    // 4, 4 and 6 give the set {4, 6}, so any of two owners may matter. One element handle adds -2,
    // which cannot be a proxy's index, and the array then decides alone.
    for (const Handle& h : handles_)
        if (h.live && (h.kind == Kind::Element || h.kind == Kind::MatRef) && addressOf(h.handle) == addressOf(parent.handle) &&
            h.cls == parent.cls)
            owners.insert(h.kind == Kind::Element ? -2 : h.proxy);
    // An element's record decides where there is one (the array
    // outlives every other owner of what it holds); else the first
    // proxy's.
    m.ofArray = owners.count(-2) > 0;
    m.withAnyOwner = owners.size() > 1 && !m.ofArray;
    // The position is copied along so that copiedIn can find a storage handle when its element is
    // replaced.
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
        // The record's address and the data pointer are kept as they were when taken. The matrix
        // may get another record later, and describe shows both.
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

bool Sequence::proxy() {
    // Only host-owned vectors of cv::Mat qualify, the type that both proxy constructors are called
    // with here.
    const int i = anyArray(true, true, &elementClasses()[0]);
    if (i < 0) return false;
    const std::string cls = chance(50) ? "cv::_OutputArray" : "cv::_InputOutputArray";
    note(cls + " over " + std::to_string(i));
    HArray p = served("A/" + cls + "@[" + vectors::kVecMat + "]Ref", {&arrays_[static_cast<std::size_t>(i)].container});
    // The index of the vector is kept, since the proxy does not keep the vector alive and its fate
    // must be looked up on each use.
    if (p) proxies_.push_back({p, cls, i});
    return true;
}

// A proxy not released whose array lives and holds no header whose view went.
int Sequence::anyServedProxy() {
    // Stricter than a plain draw from proxies_: the steps using it expect to be served, while
    // copyProxy and releaseProxyStep also take proxies whose array went.
    std::vector<int> served;
    for (std::size_t p = 0; p < proxies_.size(); ++p)
        if (proxies_[p].live && arrays_[static_cast<std::size_t>(proxies_[p].array)].live &&
            goneViews(arrays_[static_cast<std::size_t>(proxies_[p].array)], 0, "").empty())
            served.push_back(static_cast<int>(p));
    return served.empty() ? -1 : served[static_cast<std::size_t>(pick(static_cast<int>(served.size())))];
}

// A split of an image of 1 to 4 channels through a proxy over a vector:
// the vector becomes that many planes, each with data of its own.
bool Sequence::fillThroughProxy() {
    const int p = anyServedProxy();
    if (p < 0) return false;
    const int channels = 1 + pick(4);
    // The image has 2 to 4 rows and 3 columns. With 3 channels, for instance, the vector holds 3
    // single-channel planes afterwards, whatever it held before.
    const cv::Mat image(2 + pick(3), 3, CV_8UC(channels), cv::Scalar(pick(200), 1, 2, 3));
    HArray m = hostimages::matrixOf<unsigned char>(image);
    HArray in = served(kMatInput, {&m});
    note(std::to_string(p) + ", " + std::to_string(channels) + " channels");
    silent(kSplit, {&in, &proxies_[static_cast<std::size_t>(p)].handle});
    // The views recorded for the old elements are dropped, since the planes replaced them. If they
    // stayed, later steps would expect refusals for matrices that have their own data.
    arrays_[static_cast<std::size_t>(proxies_[static_cast<std::size_t>(p)].array)].views.clear();
    // The input proxy goes before the matrix it refers to.
    silent("D/cv::_InputArray", {&in});
    silent("D/cv::Mat", {&m});
    return true;
}

bool Sequence::matRef() {
    const int p = anyServedProxy();
    if (p < 0) return false;
    const Array& a = arrays_[static_cast<std::size_t>(proxies_[static_cast<std::size_t>(p)].array)];
    const std::size_t n = countOf(a);
    // Nothing can be reached in an empty vector, and pick would have no range to draw from.
    if (n == 0) return false;
    const long long at = pick(static_cast<int>(n));
    HArray index = i64(at);
    note(std::to_string(p) + "[" + std::to_string(at) + "]");
    HArray h = served(kGetMatRef, {&proxies_[static_cast<std::size_t>(p)].handle, &index});
    if (h) {
        // It carries the array and index like an element handle, so the run and member steps treat
        // both alike. The proxy is noted besides, because releasing it ends this handle.
        Handle r{h, Kind::MatRef, a.cls, proxies_[static_cast<std::size_t>(p)].array, static_cast<std::size_t>(at)};
        r.proxy = p;
        (void)addHandle(std::move(r));
    }
    return true;
}

// merge, hconcat or vconcat of a run from a matrix handle: served where
// the run holds the count, with OpenCV's result; refused past it.
bool Sequence::runOfMatrices() {
    const int e = anyHandle([](const Handle& h) {
        return (h.kind == Kind::Element || h.kind == Kind::MatRef || h.kind == Kind::Lone) && h.cls->name == "cv::Mat";
    });
    if (e < 0) return false;
    const Handle& h = handles_[static_cast<std::size_t>(e)];
    std::size_t held = 1;
    // A run starts at the handle's element and ends with its array: index 2 in an array of 5
    // leaves 3. A lone matrix holds just itself.
    if (h.kind != Kind::Lone) held = countOf(arrays_[static_cast<std::size_t>(h.array)]) - h.index;
    // Draws from 1 to one more than the run holds. With 3 held the count is 1 to 4, and 4 is the
    // case that must be refused.
    const std::size_t count = 1 + static_cast<std::size_t>(pick(static_cast<int>(held) + 1));
    const int which = pick(3);
    HArray n = i64(static_cast<long long>(count));
    // Cuts the function's name out of the call key: the two leading characters are skipped and the
    // text ends before the @. From "F/x@y" it takes one character at 2, which is "x".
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
    // The elements lie side by side in the array, so first[k] is the k-th matrix of the run, valid
    // for k below held.
    const cv::Mat* first = &objectAt<cv::Mat>(addressOf(h.handle));
    // The run's matrices as the three functions take them: of one type,
    // of one size for merge, of one height or width for the others.
    bool sameShape = true;
    // The smaller of count and held bounds the loop, so a count past the run does not make the
    // host itself read beyond the array.
    for (std::size_t k = 1; k < std::min(count, held); ++k)
        sameShape = sameShape && first[k].type() == first[0].type() &&
                    (which == 0 ? first[k].size() == first[0].size()
                                : which == 1 ? first[k].rows == first[0].rows : first[k].cols == first[0].cols);
    // A run OpenCV could not join, or one of empty or multi-channel matrices, is no step. The test
    // comes before dst is made and before the note, so there is nothing to release.
    if (!sameShape || first[0].empty() || first[0].channels() != 1) return false;
    HArray dst = served("A/cv::Mat", {});
    HArray out = served(kMatOutput, {&dst});
    note(kRuns[which].substr(2, kRuns[which].find('@') - 2) + " of " + std::to_string(count) + " from handle " +
         std::to_string(e) + " holding " + std::to_string(held));
    const testhost::CallResult r = call(kRuns[which], {&h.handle, &n, &out});
    // The count is judged first: past the run only the index error is accepted, and the result is
    // not compared.
    if (count > held) {
        if (!checks::refusedWith(r, errors::kIndexOutOfRange)) fail("a run past its array served: " + r.errorMessage);
    } else if (r.errorCalls != 0) {
        fail("a run the array holds refused: " + r.errorMessage);
    } else {
        // The expected result comes from the host calling OpenCV directly on the same matrices, so
        // the comparison needs no rules of its own.
        cv::Mat expected;
        if (which == 0) cv::merge(first, count, expected);
        if (which == 1) cv::hconcat(first, count, expected);
        if (which == 2) cv::vconcat(first, count, expected);
        if (!checks::sameMat(objectAt<cv::Mat>(addressOf(dst)), expected)) fail("a run's result differs from OpenCV's");
    }
    // Reached on all three outcomes, as both objects exist whether or not the call was served.
    silent("D/cv::_OutputArray", {&out});
    silent("D/cv::Mat", {&dst});
    return true;
}

bool Sequence::releaseProxyStep() {
    // Draws from all proxies not yet released, including those whose array was deleted: such a
    // proxy must still be released without complaint.
    const int p = any(proxies_);
    if (p < 0) return false;
    note(std::to_string(p));
    releaseProxy(p);
    return true;
}

bool Sequence::copyProxy() {
    const int p = any(proxies_);
    if (p < 0) return false;
    // A copy, not a reference, because the push_back below may move proxies_.
    const Proxy source = proxies_[static_cast<std::size_t>(p)];
    note(std::to_string(p));
    const testhost::CallResult r = call("A/" + source.cls + "@[" + source.cls + "]ConstRef", {&source.handle});
    const Array& a = arrays_[static_cast<std::size_t>(source.array)];
    // The order of the tests matters: a deleted array is named as the reason before its elements
    // are looked at, and only when both are in order must the copy be served.
    if (!a.live) return expectGone(r, {arrayGoneText(a, 0, source.cls)}, "a copy of proxy " + std::to_string(p)), true;
    if (const std::vector<std::string> gones = goneViews(a, 0, source.cls); !gones.empty())
        return expectGone(r, gones, "a copy of proxy " + std::to_string(p)), true;
    if (!r.ok()) return fail("a proxy's copy refused: " + r.errorMessage), true;
    // The copy is tied to the same array as its source, not to the source, so releasing either
    // leaves the other usable.
    proxies_.push_back({r.outputs[0], source.cls, source.array});
    // Released at once now and then: the copy keeps its source.
    if (chance(30)) releaseProxy(p);
    return true;
}

// A typed matrix over a point without a copy: an element of a point
// array (which it depends on) or a lone point (which it keeps alive).
bool Sequence::makeTyped() {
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
    // The point's handle, array and position are passed on, so that later checks can find what the
    // matrix lies over.
    typed.parent = e;
    typed.array = point.array;
    typed.index = point.index;
    // A lone point needs no header record, as the matrix keeps it alive. An element depends on an
    // array that can move, shrink or go.
    if (point.kind == Kind::Element) {
        // It views the element, and is refused once the array went or its
        // elements moved or shrank past it.
        const Array& a = arrays_[static_cast<std::size_t>(point.array)];
        MatrixHeader k;
        k.over = MatrixHeader::Points;
        k.source = point.array;
        k.storage = (a.vector ? "vector of " : "buffer of ") + a.cls->name;
        // This is the container's address, which for a vector is that of its record and not of its
        // elements as dataOf gives.
        k.at = readContainer(a.container).address;
        typed.header = addHeader(std::move(k));
    }
    (void)addHandle(std::move(typed));
    return true;
}

// A copy of a matrix's sizes: it depends on the member it was copied from.
bool Sequence::copySizes() {
    const int m = anyHandle([](const Handle& h) { return h.kind == Kind::MatSize || h.kind == Kind::SizeCopy; });
    if (m < 0) return false;
    // Taken by value, as addHandle below may move handles_.
    const Handle source = handles_[static_cast<std::size_t>(m)];
    note("of handle " + std::to_string(m));
    const testhost::CallResult r = call("A/cv::MatSize@[cv::MatSize]ConstRef", {&source.handle});
    // A refusal is accepted only where several proxies vouched for the member and no element
    // handle did. It is counted among the corners met, so that a run can show that this case came
    // up.
    if (!r.ok()) {
        // A member only proxies vouched for may have gone with one of them.
        if (!source.withAnyOwner) fail("a copy of sizes refused: " + r.errorMessage);
        ++corners_["a member of an object several proxies vouched for, refused"];
        return true;
    }
    HArray c = r.outputs[0];
    Handle copy{c, Kind::SizeCopy};
    copy.parent = source.kind == Kind::SizeCopy ? source.parent : m;  // the member, which a copy's copy keeps too
    // Passed on, so that a copy of this copy is judged by the same rule.
    copy.withAnyOwner = source.withAnyOwner;
    (void)addHandle(std::move(copy));
    return true;
}

bool Sequence::releaseReferrer() {
    // Chosen by released and not by live: a referrer whose target went is no longer live, but its
    // own object still exists and has to be freed once.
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
void Sequence::releaseHandle(Handle& h) {
    silent(h.kind == Kind::Typed ? "D/cv::Mat_<float>" : "D/cv::MatSize", {&h.handle});
    h.live = false;
    // Besides ending the handle, this keeps releaseReferrer from drawing it a second time.
    h.released = true;
}

bool Sequence::makeMatcher() {
    note(std::to_string(matchers_.size()));
    HArray made = served(kMatcherNew, {});
    if (made) matchers_.push_back({made, -1});
    return true;
}

bool Sequence::lendTrainDescriptors() {
    const int m = any(matchers_);
    if (m < 0) return false;
    note(std::to_string(m));
    const testhost::CallResult r = call(kTrainDescriptors, {&matchers_[static_cast<std::size_t>(m)].handle});
    // The answer is judged against what the matcher kept. Where it was not admitted, or gave no
    // output, no array is recorded and the step still counts.
    if (!admitted(r, matchers_[static_cast<std::size_t>(m)].kept, 0, "cv::DescriptorMatcher",
                  "the train descriptors of matcher " + std::to_string(m)) ||
        r.outputs.empty())
        return true;
    // The matcher's index marks the array as lent: getElem may read it, while append, removeLast,
    // setElem and deleteArray pass it over.
    Array a{r.outputs[0], &elementClasses()[0], true, m};
    // The place and count are read here because addArray would also fill the elements and so
    // overwrite the matcher's descriptors.
    a.data = dataOf(a);
    a.count = countOf(a);
    arrays_.push_back(std::move(a));
    matchers_[static_cast<std::size_t>(m)].lent = static_cast<int>(arrays_.size()) - 1;
    return true;
}

bool Sequence::matcherAdds() {
    const int m = any(matchers_);
    if (m < 0) return false;
    const cv::Mat descriptors(1 + pick(3), 4, CV_32F, cv::Scalar(pick(9)));
    HArray d = hostimages::matrixOf<float>(descriptors);
    HArray in = served(kMatInput, {&d});
    note(std::to_string(m));
    // The reference stays good through the step, as nothing is added to matchers_ before it ends.
    Matcher& x = matchers_[static_cast<std::size_t>(m)];
    // An add reads nothing the matcher kept: an owned matrix is served whatever went.
    const testhost::CallResult r = call(kMatcherAdd, {&x.handle, &in});
    if (r.errorCalls != 0)
        fail("an add to matcher " + std::to_string(m) + " refused: " + r.errorMessage);
    else
        x.kept.push_back(-1);
    // The proxy and the matrix are released right after the add, so what the matcher holds from
    // here on must not depend on the host's handles.
    silent("D/cv::_InputArray", {&in});
    silent("D/cv::Mat", {&d});
    return true;
}

// A clear forgets what the adds kept and reads none of it: it is served
// whatever went, and the matcher depends on nothing after it.
bool Sequence::matcherCleared() {
    const int m = any(matchers_);
    if (m < 0) return false;
    note(std::to_string(m));
    Matcher& x = matchers_[static_cast<std::size_t>(m)];
    const testhost::CallResult r = call("MF/cv::DescriptorMatcher/clear#[void]", {&x.handle});
    // On a refusal the list of kept matrices stays as it was, since nothing was forgotten.
    if (r.errorCalls != 0) return fail("a clear of matcher " + std::to_string(m) + " refused: " + r.errorMessage), true;
    x.kept.clear();
    return true;
}

bool Sequence::releaseMatcher() {
    const int m = any(matchers_);
    if (m < 0) return false;
    note(std::to_string(m));
    silent("D/cv::BFMatcher", {&matchers_[static_cast<std::size_t>(m)].handle});
    matchers_[static_cast<std::size_t>(m)].live = false;
    // The train descriptors lent from this matcher go with it, so every array marked with its
    // index ends. Arrays of the host carry a negative index and are not touched.
    for (Array& a : arrays_)
        if (a.matcher == m) a.live = false;
    return true;
}

}  // namespace records_sequences
