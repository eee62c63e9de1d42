// Passthrough bodies of the array proxy, device-side matrix and buffer record
// keys that the uniform binding rules do not cover (listed in
// bindings/core/proxies.overrides). Each runs inside kx::runPassThrough, tests
// its own input count and converts its inputs in input order before any
// check of their values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/cuda.hpp>

#include "classinfo.hpp"
#include "bindings/runtime.hpp"
#include "bindings/core/matguards.hpp"

namespace bindings::core {

// ---- lifetimes ----------------------------------------------------------------------
//
// An array proxy designates its target by address and owns nothing of it,
// and a dense matrix taken out of a proxy or of a device-side matrix may
// address storage that nothing counts (a fixed-size vector, the number a
// proxy keeps, a row of another matrix) or storage whose device-side owner
// must outlive it. The proxies built over an object keep that object's owner
// through their policy rows (refersTo in registry/policies.tsv); the helper
// here lets the dense matrices handed out hold a share of what they address,
// wherever the library holds one:
//
// - retainStorage: a dense matrix over the storage of another whose record
//   keeps, for as long as any matrix header refers to it, the objects that
//   storage belongs to (the owner a handle's holder keeps:
//   kxCppHolderShare).

// What a retained matrix keeps, its allocator and retainStorage are the
// runtime's (kx/Headers.hpp), which decides by them whether a header counts
// the storage it views.
using kx::Retained;
using kx::retainStorage;

// ---- proxy construction -----------------------------------------------------------

// The proxy over a number designates a copy of it that lives as long as the
// proxy, in one block with it.
struct NumberBlock {
    explicit NumberBlock(double v) : value(v), proxy(value) {}
    double value;
    cv::_InputArray proxy;
};
inline void constructOverNumber(Call& c) {
    if (!counts(c, 1, 1)) return;
    const Arg<double> value(c, 0);
    auto block = std::make_shared<NumberBlock>(value.get());
    c.push(kxCppCreateStructFromPointer<cv::_InputArray>(std::shared_ptr<cv::_InputArray>(block, &block->proxy)));
}

// ---- matrices taken out of an input proxy -------------------------------------------

// `inner`, taken out of proxy `p` (input handle `handle`) with the index
// arguments `i` of the call that made it (none where the host gave none), as
// a matrix that keeps its storage: a matrix mapped from a device-side matrix
// keeps that matrix's buffer, and one over storage nothing counts (a
// fixed-size vector, the proxy's number, rows of a matrix) keeps the
// proxy's target and that matrix's buffer. A matrix with a counted buffer
// of its own comes back as it is.
inline cv::Mat retainFromProxy(const cv::_InputArray& p, const Array& handle, cv::Mat inner, const auto&... i) {
    Retained keep;
    const int kind = p.kind();
    if (kind == cv::_InputArray::UMAT) {
        keep.device = *static_cast<const cv::UMat*>(p.getObj());
        keep.keepsStorage = kx::countsItsData(keep.device.u);
    } else if (kind == cv::_InputArray::STD_VECTOR_UMAT) {
        keep.device = p.getUMat(i...);  // the element the library mapped
        keep.keepsStorage = kx::countsItsData(keep.device.u);
    } else {
        if (inner.u != nullptr || inner.data == nullptr) return inner;
        // A view of a view (a row of a matrix over a vector's elements, an
        // element of a vector of matrices that views another's storage) is
        // held to what holds its bytes, as any view: the proxy's target does
        // not keep that storage.
        if (kind == cv::_InputArray::STD_VECTOR_MAT) return inner;
        if (kind == cv::_InputArray::MAT) {
            keep.source = *static_cast<const cv::Mat*>(p.getObj());
            if (!kx::countsItsData(keep.source.u)) return inner;
        }
        keep.owner = kxCppHolderShare(handle);
    }
    keep.inner = std::move(inner);
    return retainStorage(std::move(keep));
}

// The extraction keys of one or two inputs: `take` runs with the proxy and
// the index the host gave, or with the proxy alone, so that the library's
// own default index applies.
template <typename Take>
void withIndex(Call& c, const Take& take) {
    if (!counts(c, 1, 2)) return;
    Arg<cv::_InputArray&> self(c, 0, Access::Read);  // OpenCV's extractions are const
    if (c.count() == 1) return take(self.get());
    Arg<int> i(c, 1);
    take(self.get(), i.get());
}

// getMat and getMat_: the library's matrix, retained.
template <bool Underscore>
void getMat(Call& c) {
    withIndex(c, [&c](const cv::_InputArray& p, const auto&... i) {
        cv::Mat m = retainFromProxy(p, c.input(0), Underscore ? p.getMat_(i...) : p.getMat(i...), i...);
        c.push(kxCppCreateOwned<cv::Mat>(std::move(m)));
    });
}

// getUMat: a device-side matrix over the proxy's device-side matrices is a
// header of them; over anything else it is made from the retained matrix,
// whose record it then keeps.
inline void getUMat(Call& c) {
    withIndex(c, [&c](const cv::_InputArray& p, const auto&... i) {
        const int kind = p.kind();
        if (kind == cv::_InputArray::UMAT || kind == cv::_InputArray::STD_VECTOR_UMAT)
            return ret(c, KX_CALL(p.getUMat(i...)));
        const cv::Mat m = retainFromProxy(p, c.input(0), p.getMat(i...), i...);
        const auto access = static_cast<cv::AccessFlag>(p.getFlags() & cv::ACCESS_MASK);
        ret(c, KX_CALL(m.getUMat(access)));
    });
}

// getMatVector: the library fills the vector; each matrix is then retained
// as getMat retains it.
inline void getMatVector(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::_InputArray&> self(c, 0, Access::Read);  // a const extraction
    Arg<std::vector<cv::Mat>&> out(c, 1);
    const cv::_InputArray& p = self.get();
    std::vector<cv::Mat>& v = out.get();
    p.getMatVector(v);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = retainFromProxy(p, c.input(0), v[i], static_cast<int>(i));
}

// getGpuMatVecRef: the vector of the host-side array the proxy was built
// over, as a container that leaves that array its owner. A vector that is no
// longer recorded has been deleted and is not read.
inline void getGpuMatVecRef(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::_OutputArray&> self(c, 0);
    std::vector<cv::cuda::GpuMat>& v = self.get().getGpuMatVecRef();
    kx::detail::findContainer(reinterpret_cast<std::uint64_t>(&v), Storage::Vector,
                              ContainerId<cv::cuda::GpuMat>::value);
    c.push(kxCppCreateVectorContainer<cv::cuda::GpuMat>(&v));
}

// ---- device-side matrix -------------------------------------------------------------

// The fill constructors, zeros and ones (guards of their keys): the new
// matrix of rows by cols, or of the size, is filled through setTo
// (requireFillable).
inline void requireFillableRows(int rows, int cols, int type, const auto&...) { requireFillable(rows, cols, type); }
inline void requireFillableSize(const cv::Size& size, int type, const auto&...) {
    requireFillable(size.height, size.width, type);
}

// Entries of a device-side matrix's size and step arrays: two, held in rows
// and cols (and the step's own buffer), or the count its separate arrays were
// made for.
inline int arrayCapacity(const cv::UMat& m) { return m.size.p == &m.rows ? 2 : m.size.p[-1]; }

// Whether a header of `dims` sizes addresses only a buffer of `bufferSize`
// bytes from byte `offset`, with elements of `esz` bytes laid out as the
// library maps and copies a matrix: byte steps for all but the last
// dimension, whose elements lie next to one another. Both the farthest
// element and a contiguous run of all of them must end inside.
inline bool fitsBuffer(std::size_t bufferSize, std::size_t offset, std::size_t esz, int dims, const int* sizes,
                       const std::size_t* steps) {
    if (offset > bufferSize) return false;
    if (dims <= 0) return true;
    for (int i = 0; i < dims; ++i)
        if (sizes[i] < 0) return false;
    for (int i = 0; i < dims; ++i)
        if (sizes[i] == 0) return true;
    const std::size_t available = bufferSize - offset;
    std::size_t extent = esz, run = esz;
    for (int i = 0; i < dims; ++i) {
        const std::size_t step = i + 1 < dims ? steps[i] : esz;
        std::size_t reach = 0;
        if (__builtin_mul_overflow(static_cast<std::size_t>(sizes[i] - 1), step, &reach) ||
            __builtin_add_overflow(extent, reach, &extent) ||
            __builtin_mul_overflow(run, static_cast<std::size_t>(sizes[i]), &run))
            return false;
    }
    return extent <= available && run <= available;
}

// Whether a header over the buffer `u` stays inside it, and one that
// addresses elements has the element size of its type as its last step: the
// library takes the element size from the last step where it sizes a copy's
// rows, and from the type where it allocates the copy (a copied size or
// flags of another element size make clone and copyTo write past the copy).
// Null where it does, else what breaks the rule, for a reason's "a header
// that %s".
inline const char* bufferHeaderFault(const cv::UMatData* u, std::size_t offset, int flags, int dims, const int* sizes,
                                     const std::size_t* steps) {
    if (u == nullptr) return nullptr;  // no buffer: the library addresses nothing
    if (!fitsBuffer(u->size, offset, CV_ELEM_SIZE(flags), dims, sizes, steps)) return "reaches past its buffer";
    if (dims <= 0 || std::find(sizes, sizes + dims, 0) != sizes + dims) return nullptr;
    if (steps[dims - 1] == static_cast<std::size_t>(CV_ELEM_SIZE(flags))) return nullptr;
    return "has a last step other than its type's element size";
}

inline const char* bufferHeaderFault(const cv::UMat& m) {
    return bufferHeaderFault(m.u, m.offset, m.flags, m.dims, m.size.p, m.step.p);
}
// The bytes of a device-side matrix's buffer, for the reasons.
inline std::size_t bufferBytes(const cv::UMat& m) { return m.u != nullptr ? m.u->size : 0; }

// The view over the ranges a pointer designates: the library reads one range
// per dimension of the source, from an element of a host-side array of ranges
// with enough elements after it; the array's container is not a range and is
// refused by the range getter.
inline void constructOverRangePointer(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<const cv::UMat&> source(c, 0);
    const RangeSequence ranges(c, 1, source.get().dims, RangeSequence::Containers::Refused);
    construct<cv::UMat>(c, source.get(), ranges.get());
}

// Header members that describe the buffer (flags with the element type,
// rows, cols, offset; guards of their writes): a value is stored only while
// the header stays inside the buffer. The value is tried on the header and
// put back; the write itself follows.
template <auto Member>
void requireHeaderInside(cv::UMat& m, const auto& value) {
    auto& field = m.*Member;
    const auto old = field;
    field = value;
    const char* fault = bufferHeaderFault(m);
    field = old;
    if (fault == nullptr) return;
    const char* name = "offset";
    if constexpr (std::is_same_v<decltype(Member), int cv::UMat::*>)
        name = Member == &cv::UMat::flags ? "flags" : Member == &cv::UMat::rows ? "rows" : "cols";
    refuse(refusal::kInvalidSize,
           "%s %lld gives the device matrix (%s) a header that %s; a member takes only a value that keeps the "
           "header inside its buffer of %zu bytes",
           name, static_cast<long long>(value), InputName::of(m).c_str(), fault, bufferBytes(m));
}

// dims is the length of the size and step arrays to the library, which
// clears that many sizes when it releases the matrix: only no dimensions or
// the count the arrays were made for is stored, and only while the header
// stays inside the buffer (guard of its write).
inline void requireArrayLength(const cv::UMat& m, int value) {
    if (value != 0 && value != arrayCapacity(m))
        refuse(refusal::kInvalidSize,
               "dims %d is neither 0 nor %d, the length of the device matrix's size and step arrays, which the library "
               "clears that far on release",
               value, arrayCapacity(m));
    if (const char* fault = bufferHeaderFault(m.u, m.offset, m.flags, value, m.size.p, m.step.p))
        refuse(refusal::kInvalidSize,
               "dims %d gives the device matrix (%s) a header that %s; its buffer holds %zu bytes", value,
               InputName::of(m).c_str(), fault, bufferBytes(m));
}

// The sizes of a size record are copied into the matrix's own size array
// when the dimension counts agree (the record keeps designating the matrix's
// own array); other counts, and sizes the buffer does not hold, are refused.
inline void setDeviceMatrixSize(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::UMat&> self(c, 0);
    Arg<const cv::MatSize&> value(c, 1);
    cv::UMat& m = self.get();
    const cv::MatSize& s = value.get();
    if (s.p == m.size.p) return;
    const int n = s.dims();
    if (n != m.dims || n < 0 || n > arrayCapacity(m))
        refuse(refusal::kInvalidSize,
               "the size record (%s) counts %d dimensions and the device matrix (%s) %d (its size array "
               "holds %d); a size record must count the matrix's dimensions",
               InputName(c.input(1)).c_str(), n, InputName(c.input(0)).c_str(), m.dims, arrayCapacity(m));
    const std::vector<int> sizes(s.p, s.p + n);
    if (const char* fault = bufferHeaderFault(m.u, m.offset, m.flags, n, sizes.data(), m.step.p))
        refuse(refusal::kInvalidSize,
               "the sizes of the size record (%s) give the device matrix (%s) a header that %s; its buffer "
               "holds %zu bytes",
               InputName(c.input(1)).c_str(), InputName(c.input(0)).c_str(), fault, bufferBytes(m));
    std::copy(sizes.begin(), sizes.end(), m.size.p);
}

// step1 reads entry i of the step array: an index given outside it is
// refused.
inline void requireStepIndex(const cv::UMat& m, int i) {
    const int entries = arrayCapacity(m);
    if (i < 0 || i >= entries)
        refuse(refusal::kIndexOutOfRange, "i %d is outside the %d entries of the device matrix's step array (0 to %d)",
               i, entries, entries - 1);
}
inline void requireStepIndex(const cv::UMat&) {}

// locateROI, adjustROI and deallocate go through the matrix's buffer record:
// a matrix without one (empty, released or deallocated) is refused.
inline void requireBuffer(const cv::UMat& m, const auto&...) {
    if (m.u == nullptr)
        refuse(refusal::kEmptyArray,
               "the device matrix (%s) has no buffer (it is empty, released or deallocated), whose record the "
               "call reads",
               InputName::of(m).c_str());
}

// deallocate lets go of the buffer and then hands it to its allocator, which
// frees only a buffer no header counts: this header still counts its own
// reference, so the allocator stops on its check (or, for the library's
// retained records, keeps the buffer), and the header is left with its sizes
// over no buffer, which the next call that reads it follows through null.
// No header can be deallocated so: every call is refused (one without a
// buffer as the record's other readers refuse it), and the header keeps its
// buffer.
inline void refuseDeallocation(const cv::UMat& m) {
    requireBuffer(m);
    refuse(refusal::kInvalidArgument,
           "deallocate would hand the allocator the buffer the device matrix (%s) still counts, and leave the "
           "header's sizes over no buffer; release the matrix instead",
           InputName::of(m).c_str());
}

// copySize gives the matrix the sizes and steps of another over its own
// buffer: refused when the buffer does not hold them.
inline void requireSizesInside(const cv::UMat& m, const cv::UMat& o) {
    if (const char* fault = bufferHeaderFault(m.u, m.offset, m.flags, o.dims, o.size.p, o.step.p))
        refuse(refusal::kInvalidSize,
               "the %d dimensions of m (%s) give the device matrix (%s) a header that %s; its buffer holds "
               "%zu bytes",
               o.dims, InputName::of(o).c_str(), InputName::of(m).c_str(), fault, bufferBytes(m));
}

// getMat: the mapped matrix keeps the device-side buffer, which the library
// must not release while a dense matrix maps it.
inline void getMatOfDeviceMatrix(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::UMat&> self(c, 0, Access::Read);  // a const mapping
    const Arg<cv::AccessFlag> access(c, 1);
    Retained keep;
    keep.device = self.get();
    keep.keepsStorage = kx::countsItsData(keep.device.u);
    keep.inner = self.get().getMat(access.get());
    c.push(kxCppCreateOwned<cv::Mat>(retainStorage(std::move(keep))));
}

// ---- buffer records -----------------------------------------------------------------

// A record the host owns is a record of its own: a copy shares no
// originating record, device handle or user data with its source (the
// library's destructor gives back its counts on the originating record, which
// the source does too).
inline cv::UMatData* detachedCopy(const cv::UMatData& source) {
    auto* u = new cv::UMatData(source);
    u->originalUMatData = nullptr;
    u->handle = nullptr;
    u->userdata = nullptr;
    return u;
}

inline void copyRecord(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<const cv::UMatData&> source(c, 0);
    c.push(kxCppCreateStructFromPointer<cv::UMatData>(std::shared_ptr<cv::UMatData>(detachedCopy(source.get()))));
}

// The library's destructor of a record stops the process on a map count
// other than 0: the release of the record's last owner is refused then, and
// the record and its holder stay.
inline void releaseStorageRecord(Call& c) {
    if (!fixedInputs(c, 1)) return;
    constexpr std::uint32_t n = ClassInfo<cv::UMatData>::id;
    const HandleFields h = readHolderFields(c.input(0));
    HolderRecord rec;
    if (h.holder != 0 && (h.holderId == n + 1 || h.holderId == n + 2) && kx::detail::findHolder(h.holder, &rec) &&
        rec.classId == n) {
        const auto& holder = *reinterpret_cast<const std::shared_ptr<cv::UMatData>*>(h.holder);
        if (holder.use_count() == 1 && holder->mapcount != 0)
            refuse(refusal::kInvalidArgument,
                   "the last owner of a buffer record of map count %d is released, and the library's destructor of the "
                   "record ends the process on a map count other than 0; its mapcount must be 0 first",
                   holder->mapcount);
    }
    kxCppRelease<cv::UMatData>(c.input(0));
}

// ---- memory flags of a record ------------------------------------------------

// The word of memory flags, as the unsigned 32 bits it holds: the host may
// store any pattern, which the enumeration's own operators do not carry.
inline std::uint32_t flagWord(const cv::UMatData& u) {
    static_assert(sizeof(u.flags) == sizeof(std::uint32_t));
    std::uint32_t w;
    std::memcpy(&w, &u.flags, sizeof w);
    return w;
}
inline void setFlagWord(cv::UMatData& u, std::uint32_t w) { std::memcpy(&u.flags, &w, sizeof w); }

// The flag queries: 1 when every bit of the flag is set.
template <std::uint32_t Flag>
void flagQuery(Call& c) {
    if (!counts(c, 1, 1)) return;
    Arg<cv::UMatData&> self(c, 0);
    const bool set = (flagWord(self.get()) & Flag) == Flag;
    ret(c, [set] { return set; });
}

// The flag setters: the flag's bits cleared, and set again when true.
template <std::uint32_t Flag>
void flagMark(Call& c) {
    if (!counts(c, 2, 2)) return;
    Arg<cv::UMatData&> self(c, 0);
    const bool on = Arg<bool>(c, 1).get();
    const std::uint32_t w = (flagWord(self.get()) & ~Flag) | (on ? Flag : 0u);
    setFlagWord(self.get(), w);
}

// Whether the host owns the record at `record` (a record made by a
// constructor key), rather than a matrix whose storage it describes.
inline bool hostOwnsRecord(const cv::UMatData* record) {
    std::lock_guard<RecordsMutex> lock(registryMutex());
    const auto it = kxCppSharedPtrObjQDASet.find(kxCppObjKey{record, 0});
    return it != kxCppSharedPtrObjQDASet.end() && it->classId == ClassInfo<cv::UMatData>::id;
}

// Counts, size and flags of a record are the library's bookkeeping of a
// matrix's buffer (who refers to it, how much it holds, how to free it): they
// are written only in records the host owns (guard of their writes).
inline void requireHostRecord(const cv::UMatData& u, const auto&) {
    if (!hostOwnsRecord(&u))
        refuse(refusal::kInvalidArgument,
               "the buffer record (%s) describes a matrix's buffer, whose counts, size and flags the library "
               "trusts; only records made by a constructor key are written",
               InputName::of(u).c_str());
}

// ---- what an output proxy's assign writes -------------------------------------------
//
// assign of a matrix over a target of its own kind replaces the target's
// header (`*(Mat*)obj = m`) and writes nothing through it; over a target of
// another kind (a device-side matrix for a dense one, and the other way
// round, or a fixed-size matrix) it copies into the target's storage
// (matrix_wrap.cpp:1867-1908). The keys say they write nothing; the copies
// are admitted as writes here.
template <typename M>
void admitAssignWrites(const cv::_OutputArray& target, const M&) {
    constexpr cv::_InputArray::KindFlag kReplaced = std::is_same_v<M, cv::UMat> ? cv::_InputArray::UMAT : cv::_InputArray::MAT;
    if (target.kind() != kReplaced) kx::kxCppAdmitAsWrite(target);
}

}  // namespace bindings::core
