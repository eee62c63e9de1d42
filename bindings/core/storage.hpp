// Storages and nodes of the library's persistence layer, as every binding
// that takes or makes them needs them (the persistence and solver bindings,
// and the feature bindings that write into a storage).
//
// A storage reaches its implementation object through its member `p`, which
// the host can empty; every member of the storage then dereferences null. A
// node refers to the implementation object by a plain pointer: the library
// would read freed memory once the last storage sharing it is gone, and
// garbage once the node's position no longer starts a node (also when the
// storage is opened anew on other contents). Five records close these holes:
// - every implementation object that a binding has seen is kept as a weak
//   reference, so that a node's pointer can be turned into a share of the
//   object, or found dead;
// - every node handle this library makes holds such a share, so the object
//   lives as long as the nodes read from it;
// - the nodes made over each object, so that opening the storage anew turns
//   them into nodes without storage;
// - where each object's nodes start, gathered the first time a position of
//   it is checked and kept until it is opened anew or released, so that a
//   check costs the same in a large document as in a small one;
// - the nesting depth of the structures the host has opened through
//   startWriteStruct, since ending one more than were opened destroys the
//   writer's root.
#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

#include "bindings/core/nodestarts.hpp"
#include "bindings/runtime.hpp"
#include "bindings/sweep.hpp"

namespace bindings::core {

using Impl = cv::FileStorage::Impl;

// A node together with the share of its implementation object that keeps it
// readable.
struct TiedNode {
    cv::Ptr<Impl> keep;
    cv::FileNode node;
};

namespace detail {

struct StorageState {
    std::weak_ptr<Impl> impl;
    int openStructs = 0;                  // structures the host opened and has not ended
    std::vector<std::weak_ptr<TiedNode>> nodes;  // node handles made over the object
    DoublingSweep sweepNodes;             // the dead entries of `nodes` go once it has doubled
    KeptNodeStarts starts;                // where the object's nodes start, once a position was checked
};

inline std::map<const Impl*, StorageState>& storages() {
    static auto* m = new std::map<const Impl*, StorageState>();  // outlives every static user
    return *m;
}

inline bool sameObject(const std::weak_ptr<Impl>& w, const cv::Ptr<Impl>& p) {
    return !w.owner_before(p) && !p.owner_before(w) && !w.expired();
}

// The record of an implementation object, made anew when the one at that
// address is another (or a dead) object. Call under the lock.
inline StorageState& stateOf(const cv::Ptr<Impl>& impl) {
    auto& all = storages();
    auto it = all.find(impl.get());
    if (it != all.end() && sameObject(it->second.impl, impl)) return it->second;
    static DoublingSweep sweep;  // drop the records of dead objects now and then
    sweep(all, [](const auto& e) { return e.second.impl.expired(); });
    StorageState& s = all[impl.get()];
    s = StorageState{};
    s.impl = impl;
    return s;
}

// The node starts of dead objects are freed by a sweep of the records once
// the sets made since the last sweep hold more bytes than the live ones held
// then, and 1 MiB: what dead sets keep stays within what live ones hold (and
// 1 MiB), and a sweep's walk is paid for by as many bytes of sets made.
struct StartsSweep {
    std::size_t madeSince = 0;
    std::size_t liveAtLast = 0;
};
inline StartsSweep& startsSweep() {
    static StartsSweep sweep;
    return sweep;
}
inline void keptStarts(std::size_t bytes) {
    StartsSweep& sweep = startsSweep();
    sweep.madeSince += bytes;
    if (sweep.madeSince <= sweep.liveAtLast + (std::size_t{1} << 20)) return;
    sweep.madeSince = sweep.liveAtLast = 0;
    for (auto& [address, state] : storages()) {
        if (state.impl.expired())
            state.starts.drop();
        else
            sweep.liveAtLast += state.starts.bytes();
    }
}

}  // namespace detail

// A storage is refused ("NullObject") when its implementation object is
// gone; a usable one's object is recorded.
inline void requireUsable(const cv::FileStorage& fs) {
    if (fs.p.empty())
        refuse(refusal::kNullObject,
               "the storage (%s) has no implementation object (its p is empty), which every member of a storage reads "
               "through; a storage needs the one its constructor or open made",
               InputName::of(fs).c_str());
    std::lock_guard<RecordsMutex> lock(registryMutex());
    (void)detail::stateOf(fs.p);
}
inline cv::FileStorage& usableStorage(cv::FileStorage& fs) {
    requireUsable(fs);
    return fs;
}

// Guards of the calls that go through a storage's implementation object: a
// member of the storage (the storage first), and a member of another object
// that takes the storage as its first argument.
inline void requireUsableStorage(const cv::FileStorage& fs, const auto&...) { requireUsable(fs); }
inline void requireStorageArgument(const auto&, const cv::FileStorage& fs, const auto&...) { requireUsable(fs); }

// Structures the host has opened on the storage and not yet ended.
inline int openStructs(const cv::FileStorage& fs) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    return detail::stateOf(fs.p).openStructs;
}
inline void setOpenStructs(const cv::FileStorage& fs, int n) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    detail::stateOf(fs.p).openStructs = n;
}

// A share of a recorded implementation object that is still alive; empty
// for null, for an object never recorded, and for one that is gone.
inline cv::Ptr<Impl> liveImpl(const Impl* impl) {
    if (impl == nullptr) return {};
    std::shared_ptr<Impl> share;
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        auto it = detail::storages().find(impl);
        if (it != detail::storages().end()) share = it->second.impl.lock();
    }
    if (share.get() != impl) return {};
    return cv::Ptr<Impl>(std::move(share));
}

// A node's implementation object must be alive to be read.
inline cv::Ptr<Impl> liveImplOf(const cv::FileNode& node) {
    cv::Ptr<Impl> keep = liveImpl(node.fs);
    if (node.fs != nullptr && keep.get() == nullptr)
        refuse(refusal::kUnknownHandle,
               "the node (%s) refers to a storage implementation object that is gone or that this library never "
               "saw; a node is read only while its storage lives",
               InputName::of(node).c_str());
    return keep;
}

// The owning handle of a new node tied to `keep` (a template only so that the
// node's class identifier is needed where it is used).
template <typename Node = cv::FileNode>
Array tiedNodeHandle(const Node& node, cv::Ptr<Impl> keep) {
    auto t = std::make_shared<TiedNode>();
    t->keep = std::move(keep);
    t->node = node;
    if (t->keep.get() != nullptr) {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        // The dead entries go once the list has doubled since they last went,
        // so that a node costs the same however many the host holds.
        auto& state = detail::stateOf(t->keep);
        state.sweepNodes(state.nodes, [](const std::weak_ptr<TiedNode>& w) { return w.expired(); });
        state.nodes.push_back(t);
    }
    return kxCppCreateStructFromPointer<Node>(std::shared_ptr<Node>(t, &t->node));
}

// Before the storage's implementation object is released, its node starts
// go: the next position checked finds them in what it then holds.
inline void dropNodeStarts(const cv::FileStorage& fs) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    detail::stateOf(fs.p).starts.drop();
}

// Before the storage's implementation object is opened anew, its nodes
// become nodes without storage: their positions would designate other
// contents, or none; and its node starts go.
inline void detachNodes(const cv::FileStorage& fs) {
    std::vector<std::shared_ptr<TiedNode>> live;
    {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        auto& state = detail::stateOf(fs.p);
        for (const auto& w : state.nodes)
            if (auto t = w.lock()) live.push_back(std::move(t));
        state.nodes.clear();
        state.sweepNodes = {};
        state.starts.drop();
    }
    for (const auto& t : live) {
        t->node.fs = nullptr;
        t->keep.reset();
    }
}

// Refuses a node position of a live implementation object that starts no
// node ("IndexOutOfRange"); a node without storage may hold any position.
// The object's node starts are gathered at its first position checked and
// kept with its record. They change only where the object is opened anew or
// released: a storage open for reading refuses every write before it changes
// anything, and one open for writing has no trees.
inline void checkNodePosition(const cv::Ptr<Impl>& impl, std::size_t blockIdx, std::size_t ofs) {
    const auto withRecord = [&](const auto& f) {
        std::lock_guard<RecordsMutex> lock(registryMutex());
        detail::StorageState& state = detail::stateOf(impl);
        const std::size_t before = state.starts.made();
        f(state.starts);
        if (state.starts.made() != before) detail::keptStarts(state.starts.bytes());
    };
    if (impl.get() != nullptr && !startsNode(impl, blockIdx, ofs, withRecord))
        refuse(refusal::kIndexOutOfRange,
               "blockIdx %zu and ofs %zu are where no node of the storage starts; a node position must be one of the "
               "storage's nodes",
               blockIdx, ofs);
}

}  // namespace bindings::core
