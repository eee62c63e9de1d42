// Binary interface between this library and the host's array library.
//
// The host's array library exports one C function, get_function_ptr, which
// hands out the function behind each numbered operation (or null when the
// host does not offer it). The handle types are opaque: only the host knows
// their layout. This header fixes the operation numbers and the signature of
// every operation used here; it is shared by the access layer and by our
// stand-in host so that both sides agree on one definition.
#pragma once

#include <cstddef>

namespace quilix::data {

namespace impl {
struct ArrayImpl;
struct ArrayFactoryImpl;
}  // namespace impl

namespace detail {
struct ReferenceImpl;
struct IteratorImpl;
struct NameListImpl;

// Host operation numbers, as passed to get_function_ptr.
enum class FunctionType : int {
    CREATE_ARRAY = 1,
    CREATE_SCALAR = 3,
    ADD_FIELD_NAME = 8,
    CREATE_STRUCT_ARRAY = 10,
    CREATE_ARRAY_FROM_BUFFER = 11,
    CREATE_BUFFER = 13,
    CREATE_FACTORY = 14,
    DESTROY_FACTORY = 15,
    REFERENCE_ADD_INDEX = 16,
    CREATE_NAME_LIST = 17,
    DESTROY_NAME_LIST = 18,
    REFERENCE_ADD_FIELD = 19,
    DESTROY_REFERENCE = 23,
    DESTROY_ARRAY = 50,
    GET_DIMENSIONS = 51,
    GET_NUMBER_OF_ELEMENTS = 52,
    GET_TYPE = 53,
    UNSHARE = 55,
    CREATE_REFERENCE = 56,
    BEGIN = 57,
    END = 58,
    IS_VALID_CONVERSION = 59,
    CLONE_ITERATOR = 63,
    DESTROY_ITERATOR = 64,
    INCREMENT_ITERATOR = 65,
    ITERATORS_EQUAL = 69,
    ITERATOR_ELEMENT = 71,
    ITERATOR_REFERENCE = 72,
    REFERENCE_CHECK_ARRAY_TYPE = 90,
    REFERENCE_ELEMENT = 93,
    REFERENCE_SET_SCALAR = 95,
    REFERENCE_GET_ARRAY = 97,
    REFERENCE_ELEMENT_TYPE = 101,
    REFERENCE_SET_ARRAY = 102,
    CREATE_ARRAY_FROM_BUFFER_WITH_LAYOUT = 110,  // optional
    BEGIN_V2 = 114,                              // optional
    END_V2 = 115,                                // optional
};

// Signatures of the host operations, by number.
namespace fn {
using impl::ArrayFactoryImpl;
using impl::ArrayImpl;
using BufferRelease = void (*)(void*);

using CreateArray = int (*)(ArrayFactoryImpl*, int type, std::size_t* dims, std::size_t ndims,
                            ArrayImpl** out);                                            // 1
using CreateScalar = int (*)(ArrayFactoryImpl*, int type, const void* value, ArrayImpl** out);  // 3
using AddFieldName = void (*)(NameListImpl*, const char* name, std::size_t length);       // 8
using CreateStructArray = int (*)(ArrayFactoryImpl*, std::size_t* dims, std::size_t ndims,
                                  NameListImpl*, ArrayImpl** out);                       // 10
using CreateArrayFromBuffer = int (*)(ArrayFactoryImpl*, int type, std::size_t* dims, std::size_t ndims,
                                      void* buffer, BufferRelease release, ArrayImpl** out);  // 11
using CreateBuffer = int (*)(ArrayFactoryImpl*, void** buffer, BufferRelease* release, int type,
                             std::size_t count);                                         // 13
using CreateFactory = int (*)(ArrayFactoryImpl** out);                                   // 14
using DestroyFactory = void (*)(ArrayFactoryImpl*);                                      // 15
using ReferenceAddIndex = int (*)(ReferenceImpl*, std::size_t index);                    // 16
using CreateNameList = NameListImpl* (*)(std::size_t count);                             // 17
using DestroyNameList = void (*)(NameListImpl*);                                         // 18
using ReferenceAddField = int (*)(ReferenceImpl*, const char* name, std::size_t length);  // 19
using DestroyReference = void (*)(ReferenceImpl*);                                       // 23
using DestroyArray = void (*)(ArrayImpl*);                                               // 50
using GetDimensions = void (*)(ArrayImpl*, std::size_t* count, std::size_t** dims);      // 51
using GetNumberOfElements = std::size_t (*)(ArrayImpl*);                                 // 52
using GetType = int (*)(ArrayImpl*, int* type);                                          // 53
using Unshare = bool (*)(ArrayImpl*, bool soleHolder, ArrayImpl** copy);                 // 55
using CreateReference = int (*)(ArrayImpl*, std::size_t index, ReferenceImpl** out);     // 56
using CreateIterator = IteratorImpl* (*)(ArrayImpl*, bool writable);                     // 57, 58, 114, 115
using IsValidConversion = int (*)(int target, int actual, bool* ok);                     // 59
using CloneIterator = IteratorImpl* (*)(IteratorImpl*);                                  // 63
using IteratorOp = void (*)(IteratorImpl*);                                              // 64, 65
using IteratorsEqual = bool (*)(IteratorImpl*, IteratorImpl*);                           // 69
using IteratorElement = void (*)(IteratorImpl*, void** element);                         // 71
using IteratorReference = void (*)(IteratorImpl*, ReferenceImpl** out);                  // 72
using ReferenceCheckArrayType = int (*)(ReferenceImpl*, int type, bool flag);            // 90
using ReferenceElement = int (*)(ReferenceImpl*, void** element);                        // 93
using ReferenceSetScalar = int (*)(ReferenceImpl*, int type, void* value);               // 95
using ReferenceGetArray = void (*)(ReferenceImpl*, ArrayImpl** out);                     // 97
using ReferenceElementType = int (*)(ReferenceImpl*, int* type);                         // 101
using ReferenceSetArray = int (*)(ReferenceImpl*, ArrayImpl* value);                     // 102
using CreateArrayFromBufferWithLayout = int (*)(ArrayFactoryImpl*, int type, std::size_t* dims,
                                                std::size_t ndims, void* buffer, BufferRelease release,
                                                ArrayImpl** out, int layout);            // 110
}  // namespace fn
}  // namespace detail

// Host element type codes.
enum class ArrayType : int {
    LOGICAL = 0,
    DOUBLE = 3,
    SINGLE = 4,
    INT8 = 5,
    UINT8 = 6,
    INT16 = 7,
    UINT16 = 8,
    INT32 = 9,
    UINT32 = 10,
    INT64 = 11,
    UINT64 = 12,
    CELL = 23,
    STRUCT = 24,
};

// Element order of a buffer handed to the host.
enum class MemoryLayout : int {
    COLUMN_MAJOR = 0,
    ROW_MAJOR = 1,
};

}  // namespace quilix::data

extern "C" void* get_function_ptr(int operation);
