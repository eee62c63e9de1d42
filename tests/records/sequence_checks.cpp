// The sequence's checks after each step (sequence.hpp): what the step made
// go, every handle and array asked for again both ways, every handle held to
// what it designates, and the release of all it holds.
#include "records/sequence.hpp"

namespace records_sequences {

// What the step made go: the elements an array gave up (it moved, or was
// cut, or deleted, or its lender went), and what was taken from them;
// the nodes of a pool that moved or was cut, or of a matrix whose header
// changed; the views of headers whose storage went, moved or shrank.
void Sequence::settle() {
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
bool Sequence::stillHeld(const Handle& parent) const {
    for (const Handle& h : handles_)
        if (h.live && (h.kind == Kind::Element || h.kind == Kind::MatRef) && h.cls == parent.cls &&
            h.array == parent.array && h.index == parent.index && addressOf(h.handle) == addressOf(parent.handle))
            return true;
    return false;
}

// Every handle and array the sequence holds asked for again, both ways.
void Sequence::ask() {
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
void Sequence::check() {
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
void Sequence::checkProxies() {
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

testhost::CallResult Sequence::read(const Handle& h) {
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
testhost::CallResult Sequence::sumOf(const HArray& matrix) {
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

long long Sequence::direct(const Handle& h) {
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

void Sequence::releaseAll() {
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

}  // namespace records_sequences
