// The persistence bindings (listed in bindings/core/persistence.overrides
// and persistence.guards). Each passthrough body runs inside
// kx::runPassThrough and tests its own input count; each guard is called with
// the converted arguments before the call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/core/storage.hpp"

namespace bindings::core {

// ---- storage members ----------------------------------------------------------
//
// Every member of a storage dereferences its implementation object, so each
// key refuses a storage whose `p` is empty (the guards of
// persistence.guards); the guards below also keep the storage's records in
// step with the call.

// open(filename, flags[, encoding]). Opening starts the object afresh,
// whether or not it succeeds: the nodes read from it before no longer
// designate anything in it, and no structure is open any more (when the
// call has ended, however it ended).
struct [[nodiscard]] Reopened {
    static constexpr bool kDestructorOnly = true;  // the destructor acts, whether or not the call returned
    const cv::FileStorage& fs;
    Reopened(const cv::FileStorage& storage) : fs(storage) {}
    Reopened(const Reopened&) = delete;
    ~Reopened() { setOpenStructs(fs, 0); }
};
inline Reopened reopening(const cv::FileStorage& fs, const auto&...) {
    requireUsable(fs);
    detachNodes(fs);
    return {fs};
}

// release and releaseAndGetString: the object's node starts go with its
// contents, and the writer starts afresh once the call returned.
struct [[nodiscard]] Released {
    const cv::FileStorage& fs;
    void after() const { setOpenStructs(fs, 0); }
};
inline Released releasing(const cv::FileStorage& fs) {
    requireUsable(fs);
    dropNodeStarts(fs);
    return {fs};
}

// startWriteStruct and endWriteStruct: the library ends a structure without
// looking whether one is open, and ending the writer's own root destroys it;
// so only the structures opened here can be ended here.
struct [[nodiscard]] StructStarted {
    const cv::FileStorage& fs;
    void after() const { setOpenStructs(fs, openStructs(fs) + 1); }
};
inline StructStarted startingStruct(const cv::FileStorage& fs, const auto&...) {
    requireUsable(fs);
    return {fs};
}
struct [[nodiscard]] StructEnded {
    const cv::FileStorage& fs;
    int open;
    void after() const { setOpenStructs(fs, open - 1); }
};
inline StructEnded requireOpenStruct(const cv::FileStorage& fs) {
    requireUsable(fs);
    const int open = openStructs(fs);
    if (open <= 0)
        refuse(refusal::kInvalidArgument,
               "the storage (%s) has no structure open that startWriteStruct began, and ending another would "
               "destroy the writer's root; endWriteStruct needs a startWriteStruct before it",
               InputName::of(fs).c_str());
    return {fs, open};
}

// The nodes a storage hands out keep its implementation object alive.
inline void getFirstTopLevelNode(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::FileStorage&> self(c, 0);
    cv::FileStorage& fs = usableStorage(self.get());
    c.push(tiedNodeHandle(fs.getFirstTopLevelNode(), fs.p));
}

// root([streamidx]).
inline void root(Call& c) {
    if (!counts(c, 1, 2)) return;
    Arg<cv::FileStorage&> self(c, 0);
    auto rootOf = [&](const auto&... stream) {
        cv::FileStorage& fs = usableStorage(self.get());
        c.push(tiedNodeHandle(fs.root(stream...), fs.p));
    };
    if (c.count() == 1) return rootOf();
    Arg<int> stream(c, 1);
    rootOf(stream.get());
}

// ---- nodes --------------------------------------------------------------------
//
// Every node handle keeps a share of its storage's implementation object, and
// a node position given by the host must be where a node of that storage
// starts: the library parses whatever bytes a position designates.

// The library reads the storage's `p` through the pointer unchecked (a
// segfault for address 0), so the storage is needed here; a storage whose `p`
// is empty gives a node without storage.
inline void constructNodeInStorage(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<const cv::FileStorage*> fs(c, 0);
    Arg<unsigned long> blockIdx(c, 1);
    Arg<unsigned long> ofs(c, 2);
    if (fs.get() == nullptr)
        refuseNullObject("fs (%s, cv::FileStorage) is a pointer of address 0: the node reads the storage's p "
                         "through it",
                         InputName(c.input(0)).c_str());
    cv::Ptr<Impl> keep;
    if (!fs.get()->p.empty()) {
        usableStorage(const_cast<cv::FileStorage&>(*fs.get()));
        keep = fs.get()->p;
    }
    checkNodePosition(keep, blockIdx.get(), ofs.get());
    c.push(tiedNodeHandle(cv::FileNode(fs.get(), blockIdx.get(), ofs.get()), std::move(keep)));
}

// The implementation handle is checked as every getter checks: address 0 is
// a node without storage; otherwise it must name a live implementation object.
inline void constructNodeInImpl(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<Impl*> impl(c, 0);
    Arg<unsigned long> blockIdx(c, 1);
    Arg<unsigned long> ofs(c, 2);
    cv::Ptr<Impl> keep = liveImpl(impl.get());
    if (impl.get() != nullptr && keep.get() == nullptr)
        refuse(refusal::kUnknownHandle,
               "fs (%s) is no live storage implementation object this library has seen; a node needs one, or "
               "address 0 for a node without storage",
               InputName(c.input(0)).c_str());
    checkNodePosition(keep, blockIdx.get(), ofs.get());
    c.push(tiedNodeHandle(cv::FileNode(impl.get(), blockIdx.get(), ofs.get()), std::move(keep)));
}

inline void copyNode(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<const cv::FileNode&> src(c, 0);
    c.push(tiedNodeHandle(src.get(), liveImplOf(src.get())));
}

// The position fields: the new position must start a node of the node's storage.
template <std::size_t cv::FileNode::*Field>
void requireNodePosition(const cv::FileNode& n, std::size_t value) {
    cv::FileNode moved = n;
    moved.*Field = value;
    checkNodePosition(liveImplOf(n), moved.blockIdx, moved.ofs);
}

}  // namespace bindings::core
