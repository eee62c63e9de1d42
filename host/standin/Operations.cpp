// The numbered host operations and get_function_ptr.
#include <cstdlib>
#include <cstring>
#include <new>

#include "State.hpp"

namespace qda {
namespace {

using Op = quilix::data::detail::FunctionType;

// Turns operation numbers into function pointers and carries out the work behind them on
// factories, arrays, references, iterators, name lists and buffers. An operation takes the lock,
// builds a Call that records it and may bring an injected code, checks its handles and then works
// on the Data they point to. Array handles share a Data as owners, while references and iterators
// place a hold on it and give that up when destroyed. New handles are tracked per kind, which lets
// the destroy operations tell a live handle from a bad release.
constexpr int op(Op o) { return static_cast<int>(o); }

// Every operation body runs with the state lock held, and lets nothing out:
// an operation that answers a code answers kAllocation (or the system
// error) for what its work threw, one that answers a handle answers null,
// and the others do nothing more. A failed operation changes nothing.

// ---- factory ----

int createFactory(ArrayFactoryImpl** out) noexcept try {
    // The output is cleared before the lock is taken, so an injected code, a failed check or an
    // exception leaves the caller with null and not with an old value. Other operations with
    // output pointers open the same way.
    if (out) *out = nullptr;
    Lock lock;
    Call c(op(Op::CREATE_FACTORY), nullptr);
    if (c.injected) return c.injected;
    if (!out) return kBadHandle;
    auto* f = new (std::nothrow) ArrayFactoryImpl{};
    if (!f) return kAllocation;
    // Tracking can throw. The factory is then deleted here, as no caller has seen it yet, and the
    // rethrow reaches the outer handler, which turns it into a code.
    try {
        track(QDA_KIND_FACTORY, f);
    } catch (...) {
        delete f;
        throw;
    }
    *out = f;
    return kOk;
} catch (...) {
    return caughtCode();
}

void destroyFactory(ArrayFactoryImpl* f) noexcept try {
    Lock lock;
    Call c(op(Op::DESTROY_FACTORY), f);
    // Releasing null is allowed and is not a bad release, but it comes after the Call, so it still
    // passes through the recording.
    if (!f) return;
    if (!isLive(QDA_KIND_FACTORY, f)) {
        ++st().badReleases;
        return;
    }
    retire(QDA_KIND_FACTORY, f);
} catch (...) {
}

int createArray(ArrayFactoryImpl* f, int type, std::size_t* dims, std::size_t ndims, ArrayImpl** out) noexcept try {
    if (out) *out = nullptr;
    Lock lock;
    Call c(op(Op::CREATE_ARRAY), f, type, static_cast<std::int64_t>(ndims));
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_FACTORY, f)) return kBadHandle;
    // Structs are refused here because they need field names; createStructArray makes those.
    if (!isNumeric(type) && type != kCell) return kTypeMismatch;
    std::vector<std::size_t> d;
    std::size_t numel = 0;
    if (int rc = normaliseDims(dims, ndims, d, numel); rc != kOk) return rc;
    Data* data = nullptr;
    // Numeric types get element storage, while a cell gets a container of slots with an empty list
    // of field names.
    int rc = isNumeric(type) ? newNumeric(type, std::move(d), numel, data)
                             : newContainer(kCell, std::move(d), numel, {}, data);
    if (rc != kOk) return rc;
    ArrayImpl* h = handOut(data);
    if (out) *out = h;
    return kOk;
} catch (...) {
    return caughtCode();
}

int createScalar(ArrayFactoryImpl* f, int type, const void* value, ArrayImpl** out) noexcept try {
    if (out) *out = nullptr;
    Lock lock;
    Call c(op(Op::CREATE_SCALAR), f, type);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_FACTORY, f)) return kBadHandle;
    if (!isNumeric(type)) return kTypeMismatch;
    Data* data = nullptr;
    // A scalar is an ordinary 1-by-1 array, so later operations need no special case for it. With
    // a null value the storage stays as newNumeric made it.
    if (int rc = newNumeric(type, {1, 1}, 1, data); rc != kOk) return rc;
    if (value) std::memcpy(data->storage, value, elementSize(type));
    ArrayImpl* h = handOut(data);
    if (out) *out = h;
    return kOk;
} catch (...) {
    return caughtCode();
}

int createBuffer(ArrayFactoryImpl* f, void** buffer, fn::BufferRelease* release, int type,
                 std::size_t count) noexcept try {
    if (buffer) *buffer = nullptr;
    if (release) *release = nullptr;
    Lock lock;
    Call c(op(Op::CREATE_BUFFER), f, type, static_cast<std::int64_t>(count));
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_FACTORY, f)) return kBadHandle;
    if (!isNumeric(type)) return kTypeMismatch;
    // The element limit and the byte limit answer different codes, and the order matters: a count
    // over kMaxElements reports kTooLarge even if its byte size would be too large as well.
    if (count > kMaxElements) return kTooLarge;
    const std::size_t size = elementSize(type);
    // Dividing the limit instead of multiplying the count keeps the test itself from overflowing,
    // and makes count * size below fit.
    if (count > kMaxBytes / size) return kAllocation;
    // An empty buffer still asks for one byte, since malloc(0) may answer null and would then look
    // like a failed allocation.
    void* p = std::malloc(count ? count * size : 1);
    if (!p) return kAllocation;
    // The buffer is tracked as a live handle until an array takes it over or it is released. If
    // tracking throws, it is freed here because the caller has not received it.
    try {
        track(QDA_KIND_BUFFER, p);
    } catch (...) {
        std::free(p);
        throw;
    }
    if (buffer) *buffer = p;
    if (release) *release = &bufferRelease;
    return kOk;
} catch (...) {
    return caughtCode();
}

// Column-major copy of a row-major buffer (last index fastest).
void rowToColumnMajor(const unsigned char* src, unsigned char* dst, const std::vector<std::size_t>& dims,
                      std::size_t numel, std::size_t size) {
    // Needs at least one dimension, as nd - 1 would wrap around at zero.
    const std::size_t nd = dims.size();
    std::vector<std::size_t> rowStride(nd, 1);
    // Builds the step of each subscript in the row-major source, from the last dimension
    // backwards. Dimensions {2, 3} give steps {3, 1}.
    for (std::size_t k = nd - 1; k > 0; --k) rowStride[k - 1] = rowStride[k] * dims[k];
    std::vector<std::size_t> sub(nd, 0);
    // Walks the destination in order and looks up the source offset. With dimensions {2, 3},
    // position 1 has subscripts (1, 0) and reads source element 3, so the row-major a b c d e f
    // becomes a d b e c f.
    for (std::size_t lin = 0; lin < numel; ++lin) {
        std::size_t off = 0;
        for (std::size_t k = 0; k < nd; ++k) off += sub[k] * rowStride[k];
        std::memcpy(dst + lin * size, src + off * size, size);
        // Advances the subscripts like an odometer with the first one fastest, which is
        // column-major order. One that reaches its dimension returns to 0 and carries into the
        // next; otherwise the loop stops.
        for (std::size_t k = 0; k < nd && ++sub[k] == dims[k]; ++k) sub[k] = 0;
    }
}

// Shared body of 11 and 110. The buffer belongs to this call: it is either
// taken over by the new array or released once the lock is dropped (`after`).
int fromBuffer(const Call& c, ArrayFactoryImpl* f, int type, std::size_t* dims, std::size_t ndims, void* buffer,
               fn::BufferRelease release, ArrayImpl** out, int layout, ReleaseAfter& after) {
    // From here each early return or exception leaves the buffer with `after`, which releases it.
    // Ownership changes hands only at the end of the column-major path.
    after.set(release, buffer);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_FACTORY, f)) return kBadHandle;
    if (!isNumeric(type)) return kTypeMismatch;
    if (layout != 0 && layout != 1) return kBadLayout;
    std::vector<std::size_t> d;
    std::size_t numel = 0;
    if (int rc = normaliseDims(dims, ndims, d, numel); rc != kOk) return rc;
    // Stands behind the type, layout and dimension checks, so their codes win over a null buffer.
    // It applies to an empty array too.
    if (!buffer) return kAllocation;

    // A row-major buffer is copied into storage of its own, so the array does not keep the
    // caller's buffer and `after` still releases it.
    if (layout == 1) {
        Data* data = nullptr;
        if (int rc = newNumeric(type, d, numel, data); rc != kOk) return rc;
        try {
            rowToColumnMajor(static_cast<const unsigned char*>(buffer), static_cast<unsigned char*>(data->storage),
                             data->dims, numel, elementSize(type));
        } catch (...) {
            // No handle refers to the new data yet, so it is destroyed directly and not through a
            // handle release.
            destroy(data);
            throw;
        }
        ArrayImpl* h = handOut(data);
        if (out) *out = h;
        return kOk;  // the original buffer is no longer needed
    }
    State& s = st();
    // Tells a buffer made by createBuffer, and still tracked, from memory the caller brought
    // along. The adopted mark and the live entry are kept for the first kind alone. The mark is
    // set first, because inserting it can throw while nothing else has changed yet.
    const bool fromHost = s.live[QDA_KIND_BUFFER].count(buffer) != 0;
    if (fromHost) s.adoptedBuffers.insert(buffer);
    Data* data = nullptr;
    try {
        // The release the data will owe its buffer has its room now.
        if (release) oweRelease();
        try {
            data = new Data{type, std::move(d), numel, buffer, release, {}, {}, 0, 0};
        } catch (...) {
            // Takes back the release promised just above, since no data exists that would owe it.
            if (release) --s.owedReleases;
            throw;
        }
    } catch (...) {
        // Undoes the adoption mark for a failure in either inner step, so the buffer is again a
        // plain live buffer when `after` releases it.
        if (fromHost) s.adoptedBuffers.erase(buffer);
        throw;
    }
    ArrayImpl* h = nullptr;
    try {
        h = newHandle(data);
    } catch (...) {
        // The buffer stays this call's, to be released with the lock dropped.
        if (release) --s.owedReleases;
        // Clears the mark as the earlier handler does. The storage pointer is then set to null
        // before destroy, so that the data does not release a buffer that `after` still holds,
        // which would release it twice.
        if (fromHost) s.adoptedBuffers.erase(buffer);
        data->storage = nullptr;
        destroy(data);
        throw;
    }
    // The array now owns the buffer, so it leaves the live buffer count. This waits until the
    // handle exists, because the failure paths above expect the entry to be there.
    if (fromHost) s.live[QDA_KIND_BUFFER].erase(buffer);
    // Disarms the deferred release as the last step of the takeover. Doing it earlier would lose
    // the buffer if a later step threw.
    after.set(nullptr, nullptr);
    if (out) *out = h;
    return kOk;
}

int createArrayFromBuffer(ArrayFactoryImpl* f, int type, std::size_t* dims, std::size_t ndims, void* buffer,
                          fn::BufferRelease release, ArrayImpl** out) noexcept {
    if (out) *out = nullptr;
    // Declared outside the try block and thus before the lock, so it is destroyed after the lock
    // is gone. A release function that calls back into the library then does not run under this
    // lock.
    ReleaseAfter after;
    // Set before the lock and the Call are built, so the buffer is released even if one of those
    // throws.
    after.set(release, buffer);
    try {
        Lock lock;
        Call c(op(Op::CREATE_ARRAY_FROM_BUFFER), f, type, static_cast<std::int64_t>(ndims));
        return fromBuffer(c, f, type, dims, ndims, buffer, release, out, 0, after);
    } catch (...) {
        return caughtCode();
    }
}

int createArrayFromBufferWithLayout(ArrayFactoryImpl* f, int type, std::size_t* dims, std::size_t ndims,
                                    void* buffer, fn::BufferRelease release, ArrayImpl** out, int layout) noexcept {
    if (out) *out = nullptr;
    ReleaseAfter after;
    // Armed ahead of the lock for the same reason as in createArrayFromBuffer. The two operations
    // differ in the layout they pass on, which is 0 there, and in what they record.
    after.set(release, buffer);
    try {
        Lock lock;
        Call c(op(Op::CREATE_ARRAY_FROM_BUFFER_WITH_LAYOUT), f, type, layout);
        return fromBuffer(c, f, type, dims, ndims, buffer, release, out, layout, after);
    } catch (...) {
        return caughtCode();
    }
}

// ---- name lists and structs ----

NameListImpl* createNameList(std::size_t count) noexcept try {
    Lock lock;
    Call c(op(Op::CREATE_NAME_LIST), nullptr, static_cast<std::int64_t>(count));
    auto* l = new (std::nothrow) NameListImpl{};
    if (!l) return nullptr;
    try {
        // The count is a hint and is capped, so a huge value cannot ask for huge memory: 3
        // reserves 3 names, 5000 reserves 1024. Running short here is ignored, as the list can
        // still grow when names are added.
        l->names.reserve(count < 1024 ? count : 1024);
    } catch (const std::bad_alloc&) {
    }
    try {
        track(QDA_KIND_NAME_LIST, l);
    } catch (...) {
        delete l;
        throw;
    }
    return l;
} catch (...) {
    return nullptr;
}

// A name that cannot be added leaves the list incomplete, which makes no struct.
void addFieldName(NameListImpl* l, const char* name, std::size_t length) noexcept try {
    Lock lock;
    Call c(op(Op::ADD_FIELD_NAME), l, 0, 0, name, name ? length : 0);
    if (!checkLive(QDA_KIND_NAME_LIST, l)) return;
    try {
        // The name is taken by length, so it needs no terminator; a null name becomes an empty
        // one. Validity and duplicates are not judged here but when a struct is made from the
        // list, since this operation has no code to answer.
        l->names.emplace_back(name ? name : "", name ? length : 0);
    } catch (...) {
        l->incomplete = true;
    }
} catch (...) {
}

void destroyNameList(NameListImpl* l) noexcept try {
    Lock lock;
    Call c(op(Op::DESTROY_NAME_LIST), l);
    if (!l) return;
    if (!isLive(QDA_KIND_NAME_LIST, l)) {
        ++st().badReleases;
        return;
    }
    l->names.clear();
    retire(QDA_KIND_NAME_LIST, l);
} catch (...) {
}

int createStructArray(ArrayFactoryImpl* f, std::size_t* dims, std::size_t ndims, NameListImpl* l,
                      ArrayImpl** out) noexcept try {
    if (out) *out = nullptr;
    Lock lock;
    Call c(op(Op::CREATE_STRUCT_ARRAY), f, static_cast<std::int64_t>(ndims));
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_FACTORY, f) || !checkLive(QDA_KIND_NAME_LIST, l)) return kBadHandle;
    // A name was lost in addFieldName for want of memory. That operation could not report it, so
    // the failure surfaces here.
    if (l->incomplete) return kAllocation;
    const auto& names = l->names;
    // Compares each name with those before it. For x, y, x the third meets the first and answers
    // kDuplicateField; an invalid name is reported before its duplicates are looked for.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!validFieldName(names[i])) return kBadFieldName;
        for (std::size_t j = 0; j < i; ++j)
            if (names[j] == names[i]) return kDuplicateField;
    }
    std::vector<std::size_t> d;
    std::size_t numel = 0;
    if (int rc = normaliseDims(dims, ndims, d, numel); rc != kOk) return rc;
    Data* data = nullptr;
    // The names are passed on without being moved out of the list, so the same list can serve for
    // another struct and still has to be destroyed by its owner.
    if (int rc = newContainer(kStruct, std::move(d), numel, names, data); rc != kOk) return rc;
    ArrayImpl* h = handOut(data);
    if (out) *out = h;
    return kOk;
} catch (...) {
    return caughtCode();
}

// ---- arrays ----

void destroyArray(ArrayImpl* a) noexcept try {
    Lock lock;
    Call c(op(Op::DESTROY_ARRAY), a);
    if (!a) return;
    if (!isLive(QDA_KIND_ARRAY, a)) {
        ++st().badReleases;
        return;
    }
    releaseHandle(a);
} catch (...) {
}

void getDimensions(ArrayImpl* a, std::size_t* count, std::size_t** dims) noexcept try {
    if (count) *count = 0;
    if (dims) *dims = nullptr;
    Lock lock;
    Call c(op(Op::GET_DIMENSIONS), a);
    const bool ok = checkLive(QDA_KIND_ARRAY, a);
    if (count) *count = ok ? a->data->dims.size() : 0;
    // Points into the array's own dimension vector and makes no copy, so the caller must not free
    // it or use it after the data is gone.
    if (dims) *dims = ok ? a->data->dims.data() : nullptr;
} catch (...) {
}

std::size_t getNumberOfElements(ArrayImpl* a) noexcept try {
    Lock lock;
    Call c(op(Op::GET_NUMBER_OF_ELEMENTS), a);
    // A dead handle answers 0, the same as an empty array; the difference shows in the bad handle
    // count.
    return checkLive(QDA_KIND_ARRAY, a) ? a->data->numel : 0;
} catch (...) {
    return 0;
}

int getType(ArrayImpl* a, int* type) noexcept try {
    Lock lock;
    Call c(op(Op::GET_TYPE), a);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_ARRAY, a)) return kBadHandle;
    if (type) *type = a->data->type;
    return kOk;
} catch (...) {
    return caughtCode();
}

// A copy that cannot be made answers true without one: the caller must not
// write into what it holds.
bool unshare(ArrayImpl* a, bool soleHolder, ArrayImpl** copy) noexcept try {
    if (copy) *copy = nullptr;
    Lock lock;
    Call c(op(Op::UNSHARE), a, soleHolder, 0);
    if (!checkLive(QDA_KIND_ARRAY, a)) return false;
    const int mode = st().unshareMode;
    // In mode 0 a copy is due if the caller is not the sole holder or the data has a second owner.
    // A sole holder with owners == 2 gets true, with owners == 1 false. Mode 1 forces true, and
    // mode 2 matches neither part and gives false.
    bool answer = mode == 1 || (mode == 0 && (!soleHolder || a->data->owners > 1));
    if (answer && copy) {
        if (Data* d = shallowCopy(a->data)) {
            try {
                *copy = handOut(d);
            } catch (...) {
            }
        }
    } else {
        // Reached when no copy is due, but also when the caller gave no place for one; the answer
        // is then false whatever the rule said.
        answer = false;
    }
    // Stores the final answer in the call's second value, as it was not known when the Call was
    // built.
    c.setB(answer);
    return answer;
} catch (...) {
    return true;
}

int isValidConversion(int target, int actual, bool* ok) noexcept try {
    Lock lock;
    Call c(op(Op::IS_VALID_CONVERSION), nullptr, target, actual);
    if (c.injected) return c.injected;
    // Types convert to themselves and to nothing else: target 3 with actual 4 stores false. That
    // is an answer and not an error, so the code is still kOk.
    if (ok) *ok = target == actual;
    return kOk;
} catch (...) {
    return caughtCode();
}

// ---- references ----

ReferenceImpl* newReference(Data* d, std::size_t index) {
    // Starts with a single linear index and no field chosen. referenceAddIndex and
    // referenceAddField refine it later.
    auto* r = new ReferenceImpl{d, {index}, false, 0};
    try {
        track(QDA_KIND_REFERENCE, r);
    } catch (...) {
        delete r;
        throw;
    }
    // The hold is placed after the last step that can throw, so the handler above has no hold to
    // give back.
    addHold(d);
    return r;
}

int createReference(ArrayImpl* a, std::size_t index, ReferenceImpl** out) noexcept try {
    if (out) *out = nullptr;
    Lock lock;
    Call c(op(Op::CREATE_REFERENCE), a, static_cast<std::int64_t>(index));
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_ARRAY, a)) return kBadHandle;
    // Tested before the range, because index 0 of an empty array would otherwise be reported as
    // out of range and not as empty.
    if (a->data->numel == 0) return kEmptyArray;
    if (index >= a->data->numel) return kIndexOutOfRange;
    // The reference is made only when there is somewhere to put it, so a call with a null out
    // merely checks the index.
    if (out) *out = newReference(a->data, index);
    return kOk;
} catch (...) {
    return caughtCode();
}

void destroyReference(ReferenceImpl* r) noexcept try {
    Lock lock;
    Call c(op(Op::DESTROY_REFERENCE), r);
    if (!r) return;
    if (!isLive(QDA_KIND_REFERENCE, r)) {
        ++st().badReleases;
        return;
    }
    // The data pointer is read out and cleared before retire, since r is not used after that. The
    // hold goes last, because d may not survive it.
    Data* d = r->data;
    r->data = nullptr;
    retire(QDA_KIND_REFERENCE, r);
    dropHold(d);
} catch (...) {
}

int referenceAddIndex(ReferenceImpl* r, std::size_t index) noexcept try {
    Lock lock;
    Call c(op(Op::REFERENCE_ADD_INDEX), r, static_cast<std::int64_t>(index));
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_REFERENCE, r)) return kBadHandle;
    // Indices have to come before the field: once a field is chosen, the reference stands for that
    // field's slot.
    if (r->narrowed) return kIndexAfterField;
    const auto& dims = r->data->dims;
    const std::size_t k = r->indices.size();  // subscript position of the new index
    // k counts the indices held so far, starting at 1 from createReference. A 3-by-4 array has two
    // dimensions, so a second index is accepted and a third answers kTooManyIndices.
    if (k + 1 > dims.size()) return kTooManyIndices;
    // The first index was linear until now; it becomes subscript 0.
    if (k == 1 && r->indices[0] >= dims[0]) return kIndexOutOfRange;
    // In a 3-by-4 array, a reference made with linear index 5 is refused on the line above since 5
    // >= 3. One made with 2 may add 0 to 3 here. The index is stored after the checks, so a
    // refused call leaves the reference as it was.
    if (index >= dims[k]) return kIndexOutOfRange;
    r->indices.push_back(index);
    return kOk;
} catch (...) {
    return caughtCode();
}

int referenceAddField(ReferenceImpl* r, const char* name, std::size_t length) noexcept try {
    Lock lock;
    Call c(op(Op::REFERENCE_ADD_FIELD), r, 0, 0, name, name ? length : 0);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_REFERENCE, r)) return kBadHandle;
    if (r->narrowed) return kSecondField;
    std::size_t linear = 0;
    // The position is resolved first, so a bad index is reported ahead of a wrong array type or an
    // unknown field.
    if (int rc = resolve(r, linear); rc != kOk) return rc;
    if (r->data->type != kStruct) return kNotStruct;
    const char* key = name ? name : "";
    const std::size_t keyLength = name ? length : 0;
    const auto& fields = r->data->fields;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        // Lengths are compared before the bytes, so "ab" does not match "abc" and memcmp stays
        // within both names.
        if (fields[f].size() == keyLength && std::memcmp(fields[f].data(), key, keyLength) == 0) {
            // Set on a match alone, so a failed lookup leaves the reference usable and another
            // field can be tried.
            r->narrowed = true;
            r->field = f;
            return kOk;
        }
    }
    return kNoSuchField;
} catch (...) {
    return caughtCode();
}

void referenceGetArray(ReferenceImpl* r, ArrayImpl** out) noexcept try {
    if (out) *out = nullptr;
    Lock lock;
    Call c(op(Op::REFERENCE_GET_ARRAY), r);
    if (!out) return;
    if (!checkLive(QDA_KIND_REFERENCE, r)) return;
    std::size_t linear = 0;
    if (resolve(r, linear) != kOk) return;
    // Gives a new handle to the Data in the slot, not a copy, and the caller has to release it.
    // With no error code to answer, failures show as null in out; a numeric element has no slot
    // and ends the same way.
    if (Data** slot = slotOf(r, linear)) *out = newHandle(*slot);
} catch (...) {
}

int referenceSetArray(ReferenceImpl* r, ArrayImpl* value) noexcept try {
    Lock lock;
    Call c(op(Op::REFERENCE_SET_ARRAY), r);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_REFERENCE, r)) return kBadHandle;
    std::size_t linear = 0;
    if (int rc = resolve(r, linear); rc != kOk) return rc;
    Data** slot = slotOf(r, linear);
    if (!slot) return kNotSlot;
    // The value is checked after the position and the slot, so errors of the target are reported
    // first. Its handle stays with the caller; the slot becomes one more owner of the Data behind
    // it.
    if (!checkLive(QDA_KIND_ARRAY, value)) return kBadHandle;
    Data* v = value->data;
    // Storing an array into itself (at any depth) stores its value as it
    // was, so that no array ever holds itself.
    if (reaches(v, r->data)) {
        // Example: cell c is stored into its own element 0. The data of c reaches itself, so a
        // detached copy goes into the slot in its place. Without this the owners would form a ring
        // and the count could not fall to zero.
        v = detachedCopy(v, r->data);
        if (!v) return kAllocation;
    }
    // Adding before dropping matters when the slot already holds v: dropping first could remove
    // its last owner. The write goes into the shared Data, so other handles to it see the new
    // element.
    addOwner(v);
    dropOwner(*slot);
    *slot = v;
    return kOk;
} catch (...) {
    return caughtCode();
}

int referenceCheckArrayType(ReferenceImpl* r, int type, bool flag) noexcept try {
    Lock lock;
    Call c(op(Op::REFERENCE_CHECK_ARRAY_TYPE), r, type, flag);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_REFERENCE, r)) return kBadHandle;
    std::size_t linear = 0;
    if (int rc = resolve(r, linear); rc != kOk) return rc;
    Data** slot = slotOf(r, linear);
    if (!slot) return kNotSlot;
    // Looks at the type of the array inside the slot, whereas referenceElementType reports the
    // type of the array the reference points into.
    return (*slot)->type == type ? kOk : kTypeMismatch;
} catch (...) {
    return caughtCode();
}

int referenceElement(ReferenceImpl* r, void** element) noexcept try {
    if (element) *element = nullptr;
    Lock lock;
    Call c(op(Op::REFERENCE_ELEMENT), r);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_REFERENCE, r)) return kBadHandle;
    std::size_t linear = 0;
    if (int rc = resolve(r, linear); rc != kOk) return rc;
    // A reference narrowed to a field is refused: this operation gives the address of a whole
    // element, and a field's array is reached through referenceGetArray.
    if (r->narrowed) return kNotSlot;
    Data* d = r->data;
    // Numeric elements are found by byte offset, so element 2 of a double array lies 16 bytes in.
    // Otherwise the address is that of the element's first slot: with 3 fields, struct element 2
    // starts at slot 6, while a cell has one slot per element. The pointer goes into the live
    // data.
    void* p = isNumeric(d->type)
                  ? static_cast<void*>(static_cast<unsigned char*>(d->storage) + linear * elementSize(d->type))
                  : static_cast<void*>(&d->slots[linear * (d->type == kStruct ? d->fields.size() : 1)]);
    if (element) *element = p;
    return kOk;
} catch (...) {
    return caughtCode();
}

int referenceElementType(ReferenceImpl* r, int* type) noexcept try {
    Lock lock;
    Call c(op(Op::REFERENCE_ELEMENT_TYPE), r);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_REFERENCE, r)) return kBadHandle;
    std::size_t linear = 0;
    if (int rc = resolve(r, linear); rc != kOk) return rc;
    if (r->narrowed) return kNotSlot;
    if (type) *type = r->data->type;
    return kOk;
} catch (...) {
    return caughtCode();
}

int referenceSetScalar(ReferenceImpl* r, int type, void* value) noexcept try {
    Lock lock;
    Call c(op(Op::REFERENCE_SET_SCALAR), r, type);
    if (c.injected) return c.injected;
    if (!checkLive(QDA_KIND_REFERENCE, r)) return kBadHandle;
    std::size_t linear = 0;
    if (int rc = resolve(r, linear); rc != kOk) return rc;
    Data* d = r->data;
    if (r->narrowed || !isNumeric(d->type)) return kNotSlot;
    // The types must be equal, as the bytes are copied without conversion.
    if (type != d->type) return kTypeMismatch;
    const std::size_t size = elementSize(type);
    // A null value passes the same checks and answers kOk but leaves the element unchanged.
    if (value) std::memcpy(static_cast<unsigned char*>(d->storage) + linear * size, value, size);
    return kOk;
} catch (...) {
    return caughtCode();
}

// ---- iterators ----

IteratorImpl* newIterator(Data* d, std::size_t pos, bool writable) {
    auto* it = new IteratorImpl{d, pos, writable};
    try {
        track(QDA_KIND_ITERATOR, it);
    } catch (...) {
        delete it;
        throw;
    }
    // As with references, the hold follows tracking, so a failure leaves no hold behind.
    addHold(d);
    return it;
}

IteratorImpl* createIterator(int which, ArrayImpl* a, bool writable, bool atEnd) noexcept try {
    Lock lock;
    // Four operations share this body, so the number comes in as `which` and the call is recorded
    // under the one that was asked for.
    Call c(which, a, writable);
    if (!checkLive(QDA_KIND_ARRAY, a)) return nullptr;
    // Positions run from 0 to numel, with numel as the end. An empty array therefore gives equal
    // begin and end iterators.
    return newIterator(a->data, atEnd ? a->data->numel : 0, writable);
} catch (...) {
    return nullptr;
}

IteratorImpl* begin(ArrayImpl* a, bool w) noexcept { return createIterator(op(Op::BEGIN), a, w, false); }
IteratorImpl* end(ArrayImpl* a, bool w) noexcept { return createIterator(op(Op::END), a, w, true); }
IteratorImpl* beginV2(ArrayImpl* a, bool w) noexcept { return createIterator(op(Op::BEGIN_V2), a, w, false); }
IteratorImpl* endV2(ArrayImpl* a, bool w) noexcept { return createIterator(op(Op::END_V2), a, w, true); }

IteratorImpl* cloneIterator(IteratorImpl* it) noexcept try {
    Lock lock;
    Call c(op(Op::CLONE_ITERATOR), it);
    if (!checkLive(QDA_KIND_ITERATOR, it)) return nullptr;
    // The clone starts at the same place with its own hold, so the two can be advanced and
    // destroyed independently.
    return newIterator(it->data, it->pos, it->writable);
} catch (...) {
    return nullptr;
}

void destroyIterator(IteratorImpl* it) noexcept try {
    Lock lock;
    Call c(op(Op::DESTROY_ITERATOR), it);
    if (!it) return;
    if (!isLive(QDA_KIND_ITERATOR, it)) {
        ++st().badReleases;
        return;
    }
    Data* d = it->data;
    // Same order as in destroyReference: detach the data, retire the handle, then drop the hold.
    it->data = nullptr;
    retire(QDA_KIND_ITERATOR, it);
    dropHold(d);
} catch (...) {
}

void incrementIterator(IteratorImpl* it) noexcept try {
    Lock lock;
    Call c(op(Op::INCREMENT_ITERATOR), it);
    if (!checkLive(QDA_KIND_ITERATOR, it)) return;
    // Stops at the end: with 3 elements the position goes 0, 1, 2, 3 and further calls leave it at
    // 3.
    if (it->pos < it->data->numel) ++it->pos;
} catch (...) {
}

bool iteratorsEqual(IteratorImpl* x, IteratorImpl* y) noexcept try {
    Lock lock;
    Call c(op(Op::ITERATORS_EQUAL), x);
    // Both checks run before they are combined, so a dead y is noticed even when x is dead too; a
    // short-circuited && would skip it.
    const bool lx = checkLive(QDA_KIND_ITERATOR, x);
    const bool ly = checkLive(QDA_KIND_ITERATOR, y);
    // Compares the Data and not the array handle, so iterators made from two handles to the same
    // data can be equal.
    return lx && ly && x->data == y->data && x->pos == y->pos;
} catch (...) {
    return false;
}

void iteratorElement(IteratorImpl* it, void** element) noexcept try {
    if (element) *element = nullptr;
    Lock lock;
    Call c(op(Op::ITERATOR_ELEMENT), it);
    if (!element) return;
    if (!checkLive(QDA_KIND_ITERATOR, it)) return;
    Data* d = it->data;
    if (isNumeric(d->type)) {
        *element = static_cast<unsigned char*>(d->storage) + it->pos * elementSize(d->type);
    } else {
        // Pointer arithmetic is used instead of indexing because the position may be the end,
        // where there is no slot to index. A struct moves on by its field count: position 2 with 3
        // fields is slot 6.
        const std::size_t per = d->type == kStruct ? d->fields.size() : 1;
        *element = d->slots.data() + it->pos * per;
    }
} catch (...) {
}

void iteratorReference(IteratorImpl* it, ReferenceImpl** out) noexcept try {
    if (out) *out = nullptr;
    Lock lock;
    Call c(op(Op::ITERATOR_REFERENCE), it);
    if (!out) return;
    if (!checkLive(QDA_KIND_ITERATOR, it)) return;
    // The end position has no element, so it leaves out null. The new reference holds the data
    // itself and can outlast the iterator.
    if (it->pos < it->data->numel) *out = newReference(it->data, it->pos);
} catch (...) {
}

// ---- lookup ----

template <class F>
void* asVoid(F f) {
    // Callers name the expected pointer type as F, so a function whose signature does not fit it
    // fails to compile here and not at run time, after the type has been lost in void*. The caller
    // has to cast back to that same type before calling.
    return reinterpret_cast<void*>(f);
}

void* lookupOperation(int operation) noexcept {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out an operation that was added to the enum but not here.
    switch (static_cast<Op>(operation)) {
    case Op::CREATE_ARRAY: return asVoid<fn::CreateArray>(&createArray);
    case Op::CREATE_SCALAR: return asVoid<fn::CreateScalar>(&createScalar);
    case Op::ADD_FIELD_NAME: return asVoid<fn::AddFieldName>(&addFieldName);
    case Op::CREATE_STRUCT_ARRAY: return asVoid<fn::CreateStructArray>(&createStructArray);
    case Op::CREATE_ARRAY_FROM_BUFFER: return asVoid<fn::CreateArrayFromBuffer>(&createArrayFromBuffer);
    case Op::CREATE_BUFFER: return asVoid<fn::CreateBuffer>(&createBuffer);
    case Op::CREATE_FACTORY: return asVoid<fn::CreateFactory>(&createFactory);
    case Op::DESTROY_FACTORY: return asVoid<fn::DestroyFactory>(&destroyFactory);
    case Op::REFERENCE_ADD_INDEX: return asVoid<fn::ReferenceAddIndex>(&referenceAddIndex);
    case Op::CREATE_NAME_LIST: return asVoid<fn::CreateNameList>(&createNameList);
    case Op::DESTROY_NAME_LIST: return asVoid<fn::DestroyNameList>(&destroyNameList);
    case Op::REFERENCE_ADD_FIELD: return asVoid<fn::ReferenceAddField>(&referenceAddField);
    case Op::DESTROY_REFERENCE: return asVoid<fn::DestroyReference>(&destroyReference);
    case Op::DESTROY_ARRAY: return asVoid<fn::DestroyArray>(&destroyArray);
    case Op::GET_DIMENSIONS: return asVoid<fn::GetDimensions>(&getDimensions);
    case Op::GET_NUMBER_OF_ELEMENTS: return asVoid<fn::GetNumberOfElements>(&getNumberOfElements);
    case Op::GET_TYPE: return asVoid<fn::GetType>(&getType);
    case Op::UNSHARE: return asVoid<fn::Unshare>(&unshare);
    case Op::CREATE_REFERENCE: return asVoid<fn::CreateReference>(&createReference);
    case Op::BEGIN: return asVoid<fn::CreateIterator>(&begin);
    case Op::END: return asVoid<fn::CreateIterator>(&end);
    case Op::IS_VALID_CONVERSION: return asVoid<fn::IsValidConversion>(&isValidConversion);
    case Op::CLONE_ITERATOR: return asVoid<fn::CloneIterator>(&cloneIterator);
    case Op::DESTROY_ITERATOR: return asVoid<fn::IteratorOp>(&destroyIterator);
    case Op::INCREMENT_ITERATOR: return asVoid<fn::IteratorOp>(&incrementIterator);
    case Op::ITERATORS_EQUAL: return asVoid<fn::IteratorsEqual>(&iteratorsEqual);
    case Op::ITERATOR_ELEMENT: return asVoid<fn::IteratorElement>(&iteratorElement);
    case Op::ITERATOR_REFERENCE: return asVoid<fn::IteratorReference>(&iteratorReference);
    case Op::REFERENCE_CHECK_ARRAY_TYPE: return asVoid<fn::ReferenceCheckArrayType>(&referenceCheckArrayType);
    case Op::REFERENCE_ELEMENT: return asVoid<fn::ReferenceElement>(&referenceElement);
    case Op::REFERENCE_SET_SCALAR: return asVoid<fn::ReferenceSetScalar>(&referenceSetScalar);
    case Op::REFERENCE_GET_ARRAY: return asVoid<fn::ReferenceGetArray>(&referenceGetArray);
    case Op::REFERENCE_ELEMENT_TYPE: return asVoid<fn::ReferenceElementType>(&referenceElementType);
    case Op::REFERENCE_SET_ARRAY: return asVoid<fn::ReferenceSetArray>(&referenceSetArray);
    case Op::CREATE_ARRAY_FROM_BUFFER_WITH_LAYOUT:
        return asVoid<fn::CreateArrayFromBufferWithLayout>(&createArrayFromBufferWithLayout);
    case Op::BEGIN_V2: return asVoid<fn::CreateIterator>(&beginV2);
    case Op::END_V2: return asVoid<fn::CreateIterator>(&endV2);
    }
    // Numbers that match no case end here, and the caller sees them as an operation the host does
    // not have.
    return nullptr;
}

}  // namespace
}  // namespace qda

// A lookup of a number outside the counts' table that cannot be counted is
// answered all the same.
extern "C" __attribute__((visibility("default"))) void* get_function_ptr(int operation) try {
    qda::Lock lock;
    qda::State& s = qda::st();
    // Both bounds are tested because the number comes from the caller and may be negative. Numbers
    // outside the table are counted in a separate container, where a new entry can need memory.
    if (operation >= 0 && operation < qda::kOperations) {
        ++s.lookups[operation];
    } else {
        try {
            ++s.otherLookups[operation];
        } catch (...) {
        }
    }
    // Comes after the counting, so a lookup of an operation made absent is counted as well
    // although it answers null.
    if (s.absent.count(operation)) return nullptr;
    return qda::lookupOperation(operation);
} catch (...) {
    return nullptr;
}
