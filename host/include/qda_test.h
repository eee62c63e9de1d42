// Test-side interface of the stand-in host array library.
//
// Besides get_function_ptr, the stand-in exports two groups of C functions:
//  - host-side array access (what the host itself does with its arrays: build
//    them from values, read them back, take and drop references), used by the
//    test host to make passthrough inputs and read passthrough outputs;
//  - test controls: absent operations, injected error codes, live-handle
//    counts per kind, release misuse counters and a call log.
// None of this is reachable through get_function_ptr. As a host's C
// interface, no function of the library lets an exception out: one that
// runs short of memory answers its error code (19), null or nothing, and
// the releases never allocate.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include "quilix/data/HostAbi.hpp"
using QdaArray = quilix::data::impl::ArrayImpl;
extern "C" {
#else
typedef struct ArrayImpl QdaArray;
#endif

// ---- host-side array access -------------------------------------------------

// A numeric or logical array of host type code `type` (0, 3..12) with the given
// dimensions, its elements copied from `columnMajor` (may be null: zeros).
QdaArray* qdaHostCreateNumeric(int type, const size_t* dims, size_t ndims, const void* columnMajor);
// An int8 1-by-n array holding the bytes of a string (1-by-0 for n == 0).
QdaArray* qdaHostCreateString(const char* bytes, size_t n);
// A cell array; `elements` (column-major, may be null: empty 0-by-0 doubles)
// are shared, not taken: the caller keeps its own handles.
QdaArray* qdaHostCreateCell(const size_t* dims, size_t ndims, QdaArray* const* elements);
// A struct array with `nfields` field names; `values` holds numel*nfields
// handles, element-major (element 0's fields first), shared, or null for
// empty 0-by-0 double fields. Returns null for duplicate or invalid names.
QdaArray* qdaHostCreateStruct(const size_t* dims, size_t ndims, const char* const* fieldNames,
                              size_t nfields, QdaArray* const* values);

// A new handle to the same array (the host taking its own reference).
QdaArray* qdaHostRetain(QdaArray* array);
// Drop one handle (the same as host operation 50).
void qdaHostRelease(QdaArray* array);

int qdaHostType(QdaArray* array);
size_t qdaHostNumDims(QdaArray* array);
size_t qdaHostDim(QdaArray* array, size_t i);
size_t qdaHostNumel(QdaArray* array);
// Column-major element storage of a numeric or logical array (null otherwise).
const void* qdaHostData(QdaArray* array);
// Cell element i as a new handle (null if not a cell array or out of range).
QdaArray* qdaHostCellElement(QdaArray* array, size_t i);
size_t qdaHostNumFields(QdaArray* array);
// Name of field f; its length is written to *length.
const char* qdaHostFieldName(QdaArray* array, size_t f, size_t* length);
// Field `name` of element i as a new handle (null if absent).
QdaArray* qdaHostField(QdaArray* array, size_t i, const char* name);
// Whether two handles designate the same element storage.
int qdaHostSameData(QdaArray* a, QdaArray* b);

// ---- test controls ----------------------------------------------------------

// Handle kinds for the live counters.
enum QdaKind {
    QDA_KIND_ARRAY = 0,
    QDA_KIND_REFERENCE = 1,
    QDA_KIND_ITERATOR = 2,
    QDA_KIND_FACTORY = 3,
    QDA_KIND_NAME_LIST = 4,
    QDA_KIND_BUFFER = 5,  // storage from operation 13 not yet taken over by an array
    QDA_KIND_COUNT = 6
};

// Make get_function_ptr answer null for `operation` (absent != 0) or serve it again.
void qdaTestSetAbsent(int operation, int absent);
// The k-th call (1 = the next one) of `operation` from now returns `code`
// instead of doing its work. Only operations that return an error code.
void qdaTestInjectError(int operation, int k, int code);
// Answer of operation 55: 0 by the host's own rule (copy when the caller is not
// the sole holder or the data is shared), 1 always copy, 2 never copy.
void qdaTestSetUnshareMode(int mode);
// Undo every control above and clear the log and the counters below; live
// handles are not touched.
void qdaTestReset(void);

size_t qdaTestLive(int kind);
int qdaTestIsLive(int kind, const void* handle);
// Releases of a non-null handle that is not live (double or foreign release).
size_t qdaTestBadReleases(void);
// Calls of a handle-taking operation with a handle that is not live.
size_t qdaTestBadHandles(void);

// Calls of get_function_ptr for `operation` since the last reset.
size_t qdaTestLookups(int operation);
// Calls of `operation` since the last reset (counted whether or not logging is on).
size_t qdaTestCalls(int operation);

// Call log. While enabled, every operation call appends one entry; the log
// keeps the latest 65,536 entries (a ring made when it is first enabled, so
// that logging never allocates), entry 0 the oldest kept.
typedef struct QdaLogEntry {
    int operation;
    int64_t a;         // first notable argument (flag, index, type, count, layout)
    int64_t b;         // second notable argument
    const void* handle;  // first handle argument
    size_t textLength;   // for 8 and 19: the name's byte length
    char text[64];       // for 8 and 19: the name's first bytes
} QdaLogEntry;
void qdaTestLogEnable(int on);
size_t qdaTestLogSize(void);
int qdaTestLogEntry(size_t i, QdaLogEntry* out);
void qdaTestLogClear(void);

#ifdef __cplusplus
}
#endif
