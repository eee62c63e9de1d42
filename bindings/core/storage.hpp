// Storages and nodes of the library's persistence layer, as every binding
// that takes or makes them needs them (the persistence and solver bindings,
// and the feature bindings that write into a storage).
//
// A storage reaches its implementation object through its member `p`, which
// the host can empty; every member of the storage then dereferences null. A
// node refers to the implementation object by a plain pointer: the library
// would read freed memory once the last storage sharing it is gone, and
// garbage once the node's position no longer starts a node (also when the
// storage is opened anew on other contents). Four records close these holes:
// - every implementation object that a binding has seen is kept as a weak
//   reference, so that a node's pointer can be turned into a share of the
//   object, or found dead;
// - every node handle this library makes holds such a share, so the object
//   lives as long as the nodes read from it;
// - the nodes made over each object, so that opening the storage anew turns
//   them into nodes without storage;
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

#include "bindings/runtime.hpp"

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
    static std::size_t pruneAt = 64;
    if (all.size() >= pruneAt) {  // drop the records of dead objects now and then
        for (auto i = all.begin(); i != all.end();) i = i->second.impl.expired() ? all.erase(i) : std::next(i);
        pruneAt = 2 * all.size() + 64;
    }
    StorageState& s = all[impl.get()];
    s = StorageState{impl, 0, {}};
    return s;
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
    std::lock_guard<std::mutex> lock(registryMutex());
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
    std::lock_guard<std::mutex> lock(registryMutex());
    return detail::stateOf(fs.p).openStructs;
}
inline void setOpenStructs(const cv::FileStorage& fs, int n) {
    std::lock_guard<std::mutex> lock(registryMutex());
    detail::stateOf(fs.p).openStructs = n;
}

// A share of a recorded implementation object that is still alive; empty
// for null, for an object never recorded, and for one that is gone.
inline cv::Ptr<Impl> liveImpl(const Impl* impl) {
    if (impl == nullptr) return {};
    std::shared_ptr<Impl> share;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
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
        std::lock_guard<std::mutex> lock(registryMutex());
        auto& nodes = detail::stateOf(t->keep).nodes;
        std::erase_if(nodes, [](const std::weak_ptr<TiedNode>& w) { return w.expired(); });
        nodes.push_back(t);
    }
    return kxCppCreateStructFromPointer<Node>(std::shared_ptr<Node>(t, &t->node));
}

// Before the storage's implementation object is opened anew, its nodes
// become nodes without storage: their positions would designate other
// contents, or none.
inline void detachNodes(const cv::FileStorage& fs) {
    std::vector<std::shared_ptr<TiedNode>> live;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto& nodes = detail::stateOf(fs.p).nodes;
        for (const auto& w : nodes)
            if (auto t = w.lock()) live.push_back(std::move(t));
        nodes.clear();
    }
    for (const auto& t : live) {
        t->node.fs = nullptr;
        t->keep.reset();
    }
}

// Whether (blockIdx, ofs) is where a node of the implementation object
// starts: a node of some stream's tree.
inline bool holdsNode(const cv::Ptr<Impl>& impl, std::size_t blockIdx, std::size_t ofs) {
    cv::FileStorage view;  // a second storage over the same object; its end leaves the object open
    view.p = impl;
    for (int s = 0;; ++s) {
        const cv::FileNode root = view.root(s);
        if (root.empty()) return false;
        std::vector<cv::FileNode> todo{root};
        while (!todo.empty()) {
            const cv::FileNode n = todo.back();
            todo.pop_back();
            if (n.blockIdx == blockIdx && n.ofs == ofs) return true;
            if (n.isMap() || n.isSeq())
                for (cv::FileNodeIterator it = n.begin(), end = n.end(); it != end; ++it) todo.push_back(*it);
        }
    }
}

// Refuses a node position of a live implementation object that starts no
// node ("IndexOutOfRange"); a node without storage may hold any position.
inline void checkNodePosition(const cv::Ptr<Impl>& impl, std::size_t blockIdx, std::size_t ofs) {
    if (impl.get() != nullptr && !holdsNode(impl, blockIdx, ofs))
        refuse(refusal::kIndexOutOfRange,
               "blockIdx %zu and ofs %zu are where no node of the storage starts; a node position must be one of the "
               "storage's nodes",
               blockIdx, ofs);
}

}  // namespace bindings::core
