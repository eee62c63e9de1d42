// Lifetimes around the array proxies and the device-side matrix.
//
// An array proxy designates its target by address and owns nothing of it,
// and a dense matrix taken out of a proxy or of a device-side matrix may
// address storage that nothing counts (a fixed-size vector, the number a
// proxy keeps, a row of another matrix) or storage whose device-side owner
// must outlive it. The helpers here let the objects the library hands out
// hold a share of what they address, wherever the library holds one:
//
// - ownerOf: a share of the object an owning handle's holder keeps;
// - retainStorage: a dense matrix over the storage of another whose record
//   keeps, for as long as any matrix header refers to it, the objects that
//   storage belongs to.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include <opencv2/core.hpp>

#include "kx/Binding.hpp"

namespace kx::proxies {

namespace detail {

template <typename D>
bool shareHolder(const HolderRecord& rec, void* holder, std::shared_ptr<const void>& out) {
    if (rec.classId != ClassInfo<D>::id) return false;
    if (rec.isConst)
        out = *static_cast<std::shared_ptr<const D>*>(holder);
    else
        out = *static_cast<std::shared_ptr<D>*>(holder);
    return true;
}

template <typename T, typename... D>
std::shared_ptr<const void> shareHolderOf(const HolderRecord& rec, void* holder, Types<D...>) {
    std::shared_ptr<const void> out;
    if (!shareHolder<T>(rec, holder, out)) (void)(false || ... || shareHolder<D>(rec, holder, out));
    return out;
}

}  // namespace detail

// A share of the object that `handle` owns through its holder: empty for a
// handle without a holder (the object belongs to something the library
// cannot hold), or for a holder of a class other than T and the classes
// derived from it. Read after the handle's object, which has checked the
// holder against the object.
template <BoundClass T>
std::shared_ptr<const void> ownerOf(const Array& handle) {
    HandleFields h;
    try {
        h = readHolderFields(handle);
    } catch (const quilix::Exception&) {
        return {};  // a handle without holder fields owns nothing
    }
    if (h.holder == 0) return {};
    HolderRecord rec;
    if (!kx::detail::findHolder(h.holder, &rec)) refuse(refusal::kUnknownHandle);
    return detail::shareHolderOf<T>(rec, reinterpret_cast<void*>(h.holder), typename ClassInfo<T>::Derived{});
}

// What a retained matrix keeps: the owner of the objects its storage belongs
// to, a device-side matrix header (so that its buffer is never released while
// mapped), a header of the dense matrix it addresses, and the matrix it was
// made from. Destroyed in reverse order, the mapped matrix first.
struct Retained {
    std::shared_ptr<const void> owner;
    cv::UMat device;
    cv::Mat source;
    cv::Mat inner;
};

// Allocator of the records of retained matrices. A record is released when
// no dense or device-side header refers to it any more; with it go what it
// keeps. New storage is never allocated through it.
class RetainingAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        return cv::Mat::getDefaultAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
    }
    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }
    void deallocate(cv::UMatData* u) const override {
        if (u == nullptr || u->urefcount != 0 || u->refcount != 0) return;
        delete static_cast<Retained*>(u->userdata);
        u->userdata = nullptr;
        delete u;
    }
};

inline const RetainingAllocator& retainingAllocator() {
    static const RetainingAllocator* a = new RetainingAllocator();  // outlives every record
    return *a;
}

// A header over the elements of `keep.inner` whose record keeps `keep`
// alive while any header refers to it. A matrix without elements comes back
// as it is.
inline cv::Mat retainStorage(Retained keep) {
    if (keep.inner.data == nullptr) return std::move(keep.inner);
    auto kept = std::make_unique<Retained>(std::move(keep));
    const cv::Mat& in = kept->inner;
    cv::Mat hdr(in.dims, in.size.p, in.type(), in.data, in.step.p);
    hdr.flags = in.flags;  // continuity and submatrix marks as they are
    auto* u = new cv::UMatData(&retainingAllocator());
    u->data = u->origdata = const_cast<uchar*>(in.datastart);
    u->size = static_cast<std::size_t>(in.datalimit - in.datastart);
    u->flags = cv::UMatData::USER_ALLOCATED;
    u->userdata = kept.release();
    u->refcount = 1;
    hdr.u = u;
    hdr.datastart = in.datastart;
    hdr.dataend = in.dataend;
    hdr.datalimit = in.datalimit;
    return hdr;
}

}  // namespace kx::proxies
