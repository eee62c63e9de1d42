// The accelerator-memory bindings (listed in bindings/core/cuda.overrides and
// cuda.guards). Each passthrough body runs inside kx::runPassThrough and
// tests its own input count.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/core/reasons.hpp"

namespace bindings::core {

using cv::cuda::GpuMat;
using cv::cuda::HostMem;
using Allocator = cv::cuda::GpuMat::Allocator;

// ---- shared checks ----------------------------------------------------------

// The product of two ints as the library computes it (wrapping).
inline int wrapMul(int a, int b) {
    return static_cast<int>(static_cast<unsigned int>(a) * static_cast<unsigned int>(b));
}

// reshape(cn[, rows]) of a device matrix or page-locked memory: with cn -1
// the library divides the row width (cols times channels) or the element
// total by cn, and the smallest int divided by -1 ends the process.
template <typename M>
void requireReshape(const M& m, int cn, const auto&...) {
    if (cn != -1) return;
    const int width = wrapMul(m.cols, m.channels());
    if (width == INT_MIN || wrapMul(m.rows, width) == INT_MIN)
        refuse(refusal::kInvalidArgument,
               "cn -1 divides the %s of the matrix (%s), %d column%s of %d channel%s over %d row%s, by -1, and "
               "the quotient of INT_MIN by -1 ends the process; cn must differ from -1 here",
               width == INT_MIN ? "row width" : "element total", InputName::of(m).c_str(), m.cols, plural(m.cols), m.channels(),
               plural(m.channels()), m.rows, plural(m.rows));
}

// ---- device matrix ----------------------------------------------------------

// Every allocator argument that is given must name an allocator: a matrix
// made with a null allocator cannot free what it allocates, and a null
// default allocator would become every later matrix's.
inline void checkAllocator(Allocator* a) {
    if (a == nullptr)
        refuse(refusal::kNullObject,
               "allocator is a pointer of address 0, and a matrix with it could not free its memory; a given allocator "
               "must be one");
}
inline void checkAllocator(const auto&) {}
inline void requireAllocators(const auto&... args) { (checkAllocator(args), ...); }

// locateROI and adjustROI divide by the row step: an empty matrix (no data,
// step 0) is refused, and so is a matrix whose step was set to 0.
inline void requireRegion(const GpuMat& m, const auto&...) {
    if (m.empty())
        refuse(refusal::kEmptyArray,
               "the device matrix (%s) is empty, without the data and row step that locateROI and adjustROI "
               "divide by",
               InputName::of(m).c_str());
    if (m.step == 0)
        refuse(refusal::kDivisionByZero,
               "the device matrix (%s) has a row step of 0, by which locateROI and adjustROI divide",
               InputName::of(m).c_str());
}

// allocate and free through an allocator: the device matrix is needed.
inline void requireMatrix(const Allocator&, GpuMat* m, const auto&...) {
    if (m == nullptr)
        refuse(refusal::kNullObject,
               "mat is a pointer of address 0; the allocator needs the device matrix it works on");
}

// Data member writes of the layout fields (flags, rows, cols, step) store the
// value alone. An object that holds a buffer would then describe memory it
// does not have (more rows, a larger element, another step), and the views,
// copies, transfers and headers made from it would read and write past the
// buffer: there a write that changes the field is refused. An object without
// a buffer takes any value.
template <typename M>
bool holdsBuffer(const M& m) {
    return m.data != nullptr || m.refcount != nullptr || m.datastart != nullptr;
}

// The name of a layout field of M, for the reasons.
template <typename M, auto Field>
constexpr const char* layoutFieldName() {
    if constexpr (std::is_same_v<decltype(Field), decltype(&M::step)>) return "step";
    else if (Field == &M::flags) return "flags";
    else if (Field == &M::rows) return "rows";
    else return "cols";
}
template <auto Field>
void requireLayoutKept(const auto& m, const auto& value) {
    using M = std::decay_t<decltype(m)>;
    if (holdsBuffer(m) && value != m.*Field)
        refuse(refusal::kInvalidArgument,
               "%s %lld differs from the %lld of the object (%s), which holds a buffer the field describes; a "
               "layout field of an object with a buffer keeps its value",
               layoutFieldName<M, Field>(), static_cast<long long>(value), static_cast<long long>(m.*Field),
               InputName::of(m).c_str());
}

// ---- page-locked memory -----------------------------------------------------
//
// The allocation type is stored as the 32 bits the host gives. The library's
// enumeration only spans 0 to 7, so a value outside that range must never be
// read as an enumeration value: the field is copied as bits, and the header
// functions that read it as an enumeration (the constructors, the copy, swap
// and clone) are carried out here field by field.

using AllocBits = std::underlying_type_t<HostMem::AllocType>;

inline AllocBits allocBits(const HostMem& m) {
    AllocBits bits;
    std::memcpy(&bits, &m.alloc_type, sizeof bits);
    return bits;
}
inline void setAllocBits(HostMem& m, AllocBits bits) { std::memcpy(&m.alloc_type, &bits, sizeof bits); }

// The allocation type argument at input i, as the low 32 bits of an int64.
inline AllocBits allocArg(Call& c, int i) { return static_cast<AllocBits>(Arg<int>(c, i).get()); }

// An empty object with the allocation type of input i, or the library's
// default type when the input is omitted; the constructors then call the
// library's create when both extents are positive, as the library's do.
inline std::shared_ptr<HostMem> emptyHostMem(Call& c, int i) {
    auto m = std::make_shared<HostMem>();
    if (c.count() > i) setAllocBits(*m, allocArg(c, i));
    return m;
}

// "A/cv::cuda::HostMem@[cv::cuda::HostMem::AllocType]"
inline void constructHostMem(Call& c) {
    if (!counts(c, 0, 1)) return;
    c.push(kxCppCreateStructFromPointer<HostMem>(emptyHostMem(c, 0)));
}

// "A/cv::cuda::HostMem@[int],[int],[int],[cv::cuda::HostMem::AllocType]"
inline void constructHostMemSized(Call& c) {
    if (!counts(c, 3, 4)) return;
    Arg<int> rows(c, 0);
    Arg<int> cols(c, 1);
    Arg<int> type(c, 2);
    auto m = emptyHostMem(c, 3);
    if (rows.get() > 0 && cols.get() > 0) m->create(rows.get(), cols.get(), type.get());
    c.push(kxCppCreateStructFromPointer<HostMem>(std::move(m)));
}

// "A/cv::cuda::HostMem@[cv::Size_<int>],[int],[cv::cuda::HostMem::AllocType]"
inline void constructHostMemOfSize(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<cv::Size> size(c, 0);
    Arg<int> type(c, 1);
    auto m = emptyHostMem(c, 2);
    if (size.get().height > 0 && size.get().width > 0) m->create(size.get().height, size.get().width, type.get());
    c.push(kxCppCreateStructFromPointer<HostMem>(std::move(m)));
}

// "A/cv::cuda::HostMem@[cv::_InputArray]ConstRef,[cv::cuda::HostMem::AllocType]":
// the proxy's matrix is copied into the new object.
inline void constructHostMemFrom(Call& c) {
    if (!counts(c, 1, 2)) return;
    Arg<const cv::_InputArray&> arr(c, 0);
    auto m = emptyHostMem(c, 1);
    arr.get().getMat().copyTo(*m);
    c.push(kxCppCreateStructFromPointer<HostMem>(std::move(m)));
}

// Copy: all nine fields, sharing the buffer (its counter one higher).
inline void copyHostMem(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<const HostMem&> src(c, 0);
    const HostMem& s = src.get();
    auto m = std::make_shared<HostMem>();
    m->flags = s.flags;
    m->rows = s.rows;
    m->cols = s.cols;
    m->step = s.step;
    m->data = s.data;
    m->refcount = s.refcount;
    m->datastart = s.datastart;
    m->dataend = s.dataend;
    setAllocBits(*m, allocBits(s));
    if (m->refcount) CV_XADD(m->refcount, 1);
    c.push(kxCppCreateStructFromPointer<HostMem>(std::move(m)));
}

// swap: the nine fields are exchanged; no counter changes.
inline void swapHostMem(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<HostMem&> self(c, 0);
    Arg<HostMem&> other(c, 1);
    HostMem& a = self.get();
    HostMem& b = other.get();
    if (&a == &b) return;
    std::swap(a.flags, b.flags);
    std::swap(a.rows, b.rows);
    std::swap(a.cols, b.cols);
    std::swap(a.step, b.step);
    std::swap(a.data, b.data);
    std::swap(a.datastart, b.datastart);
    std::swap(a.dataend, b.dataend);
    std::swap(a.refcount, b.refcount);
    const AllocBits t = allocBits(a);
    setAllocBits(a, allocBits(b));
    setAllocBits(b, t);
}

// clone: a new object of the same size, type and allocation type, filled
// through a matrix header over the source.
inline void cloneHostMem(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<HostMem&> self(c, 0);
    const HostMem& s = self.get();
    auto m = std::make_shared<HostMem>();
    setAllocBits(*m, allocBits(s));
    if (s.rows > 0 && s.cols > 0) m->create(s.rows, s.cols, s.type());
    s.createMatHeader().copyTo(*m);
    c.push(kxCppCreateStructFromPointer<HostMem>(std::move(m)));
}

// reshape(cn[, rows]): the library's result is built in place in the new
// object.
inline void reshapeHostMem(Call& c) {
    if (!counts(c, 2, 3)) return;
    Arg<HostMem&> self(c, 0);
    Arg<int> cn(c, 1);
    auto reshaped = [&](const auto&... rows) {
        requireReshape(self.get(), cn.get());
        std::shared_ptr<HostMem> m(new HostMem(self.get().reshape(cn.get(), rows...)));
        c.push(kxCppCreateStructFromPointer<HostMem>(std::move(m)));
    };
    if (c.count() == 2) return reshaped();
    Arg<int> rows(c, 2);
    reshaped(rows.get());
}

// The guard of alloc_type's write (the value as the low 32 bits the write
// stores): the allocation type of an object that holds a buffer tells how
// that buffer was obtained (and may be mapped), so like its layout fields it
// keeps its value there.
inline void requireAllocTypeKept(const HostMem& m, AllocBits bits) {
    if (holdsBuffer(m) && bits != allocBits(m))
        refuse(refusal::kInvalidArgument,
               "alloc_type %lld differs from the %lld of the page-locked memory (%s), which holds a buffer "
               "obtained that way; the allocation type of an object with a buffer keeps its value",
               static_cast<long long>(bits), static_cast<long long>(allocBits(m)), InputName::of(m).c_str());
}

}  // namespace bindings::core
