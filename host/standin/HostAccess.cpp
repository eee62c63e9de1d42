// Host-side array access: what the host does with its own arrays. Not
// reachable through get_function_ptr, so not counted, logged, made absent or
// injected; the handles made here are live arrays like any other. A
// function that runs short answers null (or nothing) and changes nothing.
#include <cstring>
#include <new>

#include "State.hpp"

// Gives a test host direct use of arrays, outside the numbered operations. The create functions
// check their arguments, build one Data from normalised dimensions, fill it and return a handle to
// it through handOut. Readers turn a handle into its Data with dataOf and answer a neutral value
// such as null, 0 or -1 when that fails. Handles share Data instead of copying it, so element,
// field and retain calls return further handles that need their own release. The work runs under
// the state lock, and a function-level catch turns an exception into the same neutral answer.
#define QDA_EXPORT extern "C" __attribute__((visibility("default")))

namespace qda {
namespace {

// Handle checks for host access: a dead handle counts as a bad handle.
Data* dataOf(QdaArray* a) { return checkLive(QDA_KIND_ARRAY, a) ? a->data : nullptr; }

// Checks that every non-null handle in `handles[0..n)` is live.
bool allLive(QdaArray* const* handles, std::size_t n) {
    // A null table passes, because the caller then wants the container's default elements.
    if (!handles) return true;
    for (std::size_t i = 0; i < n; ++i)
        if (handles[i] && !checkLive(QDA_KIND_ARRAY, handles[i])) return false;
    return true;
}

// Fills the slots of a new container from caller handles (null: keep the
// default). Never allocates.
void fillSlots(Data* d, QdaArray* const* values) {
    // Without a table the slots keep what newContainer put there.
    if (!values) return;
    // Reads one handle per slot, so the table must be as long as the container: numel for a cell,
    // numel times the field count for a struct.
    for (std::size_t i = 0; i < d->slots.size(); ++i) {
        if (!values[i]) continue;
        // The new owner is added before the old one is dropped, so a Data that is already in the
        // slot does not lose its last owner in between.
        addOwner(values[i]->data);
        dropOwner(d->slots[i]);
        d->slots[i] = values[i]->data;
    }
}

}  // namespace
}  // namespace qda

using namespace qda;

QDA_EXPORT QdaArray* qdaHostCreateNumeric(int type, const size_t* dims, size_t ndims, const void* columnMajor) try {
    Lock lock;
    if (!isNumeric(type)) return nullptr;
    std::vector<std::size_t> d;
    std::size_t numel = 0;
    if (normaliseDims(dims, ndims, d, numel) != kOk) return nullptr;
    Data* data = nullptr;
    if (newNumeric(type, std::move(d), numel, data) != kOk) return nullptr;
    // The byte count follows from the type: a 2-by-3 double array copies 6 * 8 = 48 bytes. The
    // test on numel keeps memcpy away from empty arrays.
    if (columnMajor && numel) std::memcpy(data->storage, columnMajor, numel * elementSize(type));
    return handOut(data);
} catch (...) {
    return nullptr;
}

QDA_EXPORT QdaArray* qdaHostCreateString(const char* bytes, size_t n) try {
    const std::size_t dims[2] = {1, n};
    // Takes no lock of its own, since the callee does. The bytes are counted by n, so "abc" with n
    // = 3 gives a 1-by-3 array without a terminator.
    return qdaHostCreateNumeric(kInt8, dims, 2, bytes);
} catch (...) {
    return nullptr;
}

QDA_EXPORT QdaArray* qdaHostCreateCell(const size_t* dims, size_t ndims, QdaArray* const* elements) try {
    Lock lock;
    std::vector<std::size_t> d;
    std::size_t numel = 0;
    if (normaliseDims(dims, ndims, d, numel) != kOk) return nullptr;
    // Handles are checked before the container exists, so a dead one leaves nothing to undo and
    // fillSlots can read the handles without checks.
    if (!allLive(elements, numel)) return nullptr;
    Data* data = nullptr;
    if (newContainer(kCell, std::move(d), numel, {}, data) != kOk) return nullptr;
    fillSlots(data, elements);
    return handOut(data);
} catch (...) {
    return nullptr;
}

QDA_EXPORT QdaArray* qdaHostCreateStruct(const size_t* dims, size_t ndims, const char* const* fieldNames,
                                         size_t nfields, QdaArray* const* values) try {
    Lock lock;
    std::vector<std::string> names;
    for (std::size_t f = 0; f < nfields; ++f) {
        if (!fieldNames || !fieldNames[f]) return nullptr;
        std::string n = fieldNames[f];
        if (!validFieldName(n)) return nullptr;
        // Pairwise search through the names accepted so far: for a, b, a the third matches the
        // first and no struct is made.
        for (const auto& earlier : names)
            if (earlier == n) return nullptr;
        names.push_back(std::move(n));
    }
    std::vector<std::size_t> d;
    std::size_t numel = 0;
    if (normaliseDims(dims, ndims, d, numel) != kOk) return nullptr;
    // Guards the product used next as the table length. The test on nfields also avoids a division
    // by zero for a struct without fields.
    if (nfields && numel > SIZE_MAX / nfields) return nullptr;
    if (!allLive(values, numel * nfields)) return nullptr;
    Data* data = nullptr;
    if (newContainer(kStruct, std::move(d), numel, std::move(names), data) != kOk) return nullptr;
    fillSlots(data, values);
    return handOut(data);
} catch (...) {
    return nullptr;
}

QDA_EXPORT QdaArray* qdaHostRetain(QdaArray* array) try {
    Lock lock;
    Data* d = dataOf(array);
    return d ? newHandle(d) : nullptr;
} catch (...) {
    return nullptr;
}

QDA_EXPORT void qdaHostRelease(QdaArray* array) try {
    Lock lock;
    if (!array) return;
    // Uses isLive and not checkLive, so a dead handle here counts as a bad release and not as a
    // bad handle.
    if (!isLive(QDA_KIND_ARRAY, array)) {
        ++st().badReleases;
        return;
    }
    releaseHandle(array);
} catch (...) {
}

QDA_EXPORT int qdaHostType(QdaArray* array) try {
    Lock lock;
    Data* d = dataOf(array);
    // A dead handle answers -1 because 0 is itself a type code.
    return d ? d->type : -1;
} catch (...) {
    return -1;
}

QDA_EXPORT size_t qdaHostNumDims(QdaArray* array) try {
    Lock lock;
    Data* d = dataOf(array);
    return d ? d->dims.size() : 0;
} catch (...) {
    return 0;
}

QDA_EXPORT size_t qdaHostDim(QdaArray* array, size_t i) try {
    Lock lock;
    Data* d = dataOf(array);
    if (!d) return 0;
    // Dimensions past the stored ones read as 1: asking a 4-by-5 array for index 2 gives 1.
    return i < d->dims.size() ? d->dims[i] : 1;
} catch (...) {
    return 0;
}

QDA_EXPORT size_t qdaHostNumel(QdaArray* array) try {
    Lock lock;
    Data* d = dataOf(array);
    return d ? d->numel : 0;
} catch (...) {
    return 0;
}

QDA_EXPORT const void* qdaHostData(QdaArray* array) try {
    Lock lock;
    Data* d = dataOf(array);
    // The pointer goes straight into the array's storage, so it must not be used once that Data is
    // gone.
    return d && isNumeric(d->type) ? d->storage : nullptr;
} catch (...) {
    return nullptr;
}

QDA_EXPORT QdaArray* qdaHostCellElement(QdaArray* array, size_t i) try {
    Lock lock;
    Data* d = dataOf(array);
    if (!d || d->type != kCell || i >= d->numel) return nullptr;
    return newHandle(d->slots[i]);
} catch (...) {
    return nullptr;
}

QDA_EXPORT size_t qdaHostNumFields(QdaArray* array) try {
    Lock lock;
    Data* d = dataOf(array);
    return d && d->type == kStruct ? d->fields.size() : 0;
} catch (...) {
    return 0;
}

QDA_EXPORT const char* qdaHostFieldName(QdaArray* array, size_t f, size_t* length) try {
    Lock lock;
    Data* d = dataOf(array);
    // Decided once so that length and pointer agree: a failed lookup writes 0 and answers null.
    const bool ok = d && d->type == kStruct && f < d->fields.size();
    if (length) *length = ok ? d->fields[f].size() : 0;
    return ok ? d->fields[f].c_str() : nullptr;
} catch (...) {
    return nullptr;
}

QDA_EXPORT QdaArray* qdaHostField(QdaArray* array, size_t i, const char* name) try {
    Lock lock;
    Data* d = dataOf(array);
    if (!d || d->type != kStruct || i >= d->numel || !name) return nullptr;
    // Slots lie element by element: with 3 fields, field 1 of element 2 is slot 2 * 3 + 1 = 7.
    for (std::size_t f = 0; f < d->fields.size(); ++f)
        if (d->fields[f] == name) return newHandle(d->slots[i * d->fields.size() + f]);
    return nullptr;
} catch (...) {
    return nullptr;
}

QDA_EXPORT int qdaHostSameData(QdaArray* a, QdaArray* b) try {
    Lock lock;
    Data* da = dataOf(a);
    Data* db = dataOf(b);
    // Testing da first keeps two dead handles, both null here, from counting as the same data.
    return da && da == db;
} catch (...) {
    return 0;
}
