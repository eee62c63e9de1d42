// The persistence bindings (listed in
// bindings/core/persistence.overrides and persistence.guards). Each
// passthrough body runs inside kx::runPassThrough and tests its own input
// count.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "classinfo.hpp"
#include "kx/Binding.hpp"
#include "bindings/core/storage.hpp"

namespace kx::persistence {

// ---- storage members ----------------------------------------------------------
//
// Every member of a storage dereferences its implementation object, so each
// key converts its inputs and then refuses a storage whose `p` is empty (the
// members that need nothing else are guard rows). The bodies below keep the
// storage's records in step with the call.

// open(filename, flags[, encoding]). Opening starts the object afresh,
// whether or not it succeeds: the nodes read from it before no longer
// designate anything in it, and no structure is open any more.
inline void open(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<cv::FileStorage&> self(c, 0);
    Arg<const std::string&> filename(c, 1);
    Arg<int> flags(c, 2);
    auto reopen = [&](const auto&... encoding) {
        cv::FileStorage& fs = usableStorage(self.get());
        detachNodes(fs);
        struct Reset {
            const cv::FileStorage& fs;
            ~Reset() { setOpenStructs(fs, 0); }
        } reset{fs};
        ret(c, KX_CALL(fs.open(filename.get(), flags.get(), encoding...)));
    };
    if (c.count() == 3) return reopen();
    Arg<const std::string&> encoding(c, 3);
    reopen(encoding.get());
}

inline void release(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::FileStorage&> self(c, 0);
    cv::FileStorage& fs = usableStorage(self.get());
    fs.release();
    setOpenStructs(fs, 0);
}

inline void releaseAndGetString(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::FileStorage&> self(c, 0);
    cv::FileStorage& fs = usableStorage(self.get());
    const std::string text = fs.releaseAndGetString();
    setOpenStructs(fs, 0);
    c.push(kxCppCreateArray(text));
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

// startWriteStruct and endWriteStruct: the library ends a structure without
// looking whether one is open, and ending the writer's own root destroys it;
// so only the structures opened here can be ended here.
inline void startWriteStruct(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<cv::FileStorage&> self(c, 0);
    Arg<const std::string&> name(c, 1);
    Arg<int> flags(c, 2);
    auto start = [&](const auto&... typeName) {
        cv::FileStorage& fs = usableStorage(self.get());
        fs.startWriteStruct(name.get(), flags.get(), typeName...);
        setOpenStructs(fs, openStructs(fs) + 1);
    };
    if (c.count() == 3) return start();
    Arg<const std::string&> typeName(c, 3);
    start(typeName.get());
}

inline void endWriteStruct(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::FileStorage&> self(c, 0);
    cv::FileStorage& fs = usableStorage(self.get());
    const int open = openStructs(fs);
    if (open <= 0) refuse(refusal::kInvalidArgument);
    fs.endWriteStruct();
    setOpenStructs(fs, open - 1);
}

// ---- nodes --------------------------------------------------------------------
//
// Every node handle keeps a share of its storage's implementation object, and
// a node position given by the host must be where a node of that storage
// starts: the library parses whatever bytes a position designates.

inline void constructNode(Call& c) {
    if (!counts(c, 0, 0)) return;
    c.push(tiedNodeHandle(cv::FileNode(), {}));
}

// The library reads the storage's `p` through the pointer unchecked (a
// segfault for address 0), so the storage is needed here; a storage whose `p`
// is empty gives a node without storage.
inline void constructNodeInStorage(Call& c) {
    if (!counts(c, 3, 3)) return;
    Arg<const cv::FileStorage*> fs(c, 0);
    Arg<unsigned long> blockIdx(c, 1);
    Arg<unsigned long> ofs(c, 2);
    if (fs.get() == nullptr) refuseNullObject();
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
    if (impl.get() != nullptr && keep.get() == nullptr) refuse(refusal::kUnknownHandle);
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

}  // namespace kx::persistence
