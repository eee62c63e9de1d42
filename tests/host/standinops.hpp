// The stand-in's numbered operations, resolved through get_function_ptr as
// a client of the host resolves them, for the programs that test the
// stand-in itself.
#pragma once

#include "qda_test.h"

namespace standinops {

using quilix::data::detail::FunctionType;
namespace fn = quilix::data::detail::fn;
using FT = FunctionType;

template <class F>
F op(FT t) {
    return reinterpret_cast<F>(get_function_ptr(static_cast<int>(t)));
}

// The operations, resolved through get_function_ptr.
struct Host {
    fn::CreateArray createArray = op<fn::CreateArray>(FT::CREATE_ARRAY);
    fn::CreateScalar createScalar = op<fn::CreateScalar>(FT::CREATE_SCALAR);
    fn::AddFieldName addFieldName = op<fn::AddFieldName>(FT::ADD_FIELD_NAME);
    fn::CreateStructArray createStruct = op<fn::CreateStructArray>(FT::CREATE_STRUCT_ARRAY);
    fn::CreateArrayFromBuffer fromBuffer = op<fn::CreateArrayFromBuffer>(FT::CREATE_ARRAY_FROM_BUFFER);
    fn::CreateBuffer createBuffer = op<fn::CreateBuffer>(FT::CREATE_BUFFER);
    fn::CreateFactory createFactory = op<fn::CreateFactory>(FT::CREATE_FACTORY);
    fn::DestroyFactory destroyFactory = op<fn::DestroyFactory>(FT::DESTROY_FACTORY);
    fn::ReferenceAddIndex addIndex = op<fn::ReferenceAddIndex>(FT::REFERENCE_ADD_INDEX);
    fn::CreateNameList createNameList = op<fn::CreateNameList>(FT::CREATE_NAME_LIST);
    fn::DestroyNameList destroyNameList = op<fn::DestroyNameList>(FT::DESTROY_NAME_LIST);
    fn::ReferenceAddField addField = op<fn::ReferenceAddField>(FT::REFERENCE_ADD_FIELD);
    fn::DestroyReference destroyReference = op<fn::DestroyReference>(FT::DESTROY_REFERENCE);
    fn::DestroyArray destroyArray = op<fn::DestroyArray>(FT::DESTROY_ARRAY);
    fn::GetDimensions getDimensions = op<fn::GetDimensions>(FT::GET_DIMENSIONS);
    fn::GetNumberOfElements numel = op<fn::GetNumberOfElements>(FT::GET_NUMBER_OF_ELEMENTS);
    fn::GetType getType = op<fn::GetType>(FT::GET_TYPE);
    fn::Unshare unshare = op<fn::Unshare>(FT::UNSHARE);
    fn::CreateReference createReference = op<fn::CreateReference>(FT::CREATE_REFERENCE);
    fn::CreateIterator begin = op<fn::CreateIterator>(FT::BEGIN);
    fn::CreateIterator end = op<fn::CreateIterator>(FT::END);
    fn::IsValidConversion isValidConversion = op<fn::IsValidConversion>(FT::IS_VALID_CONVERSION);
    fn::CloneIterator cloneIterator = op<fn::CloneIterator>(FT::CLONE_ITERATOR);
    fn::IteratorOp destroyIterator = op<fn::IteratorOp>(FT::DESTROY_ITERATOR);
    fn::IteratorOp increment = op<fn::IteratorOp>(FT::INCREMENT_ITERATOR);
    fn::IteratorsEqual iteratorsEqual = op<fn::IteratorsEqual>(FT::ITERATORS_EQUAL);
    fn::IteratorElement iteratorElement = op<fn::IteratorElement>(FT::ITERATOR_ELEMENT);
    fn::IteratorReference iteratorReference = op<fn::IteratorReference>(FT::ITERATOR_REFERENCE);
    fn::ReferenceCheckArrayType checkArrayType = op<fn::ReferenceCheckArrayType>(FT::REFERENCE_CHECK_ARRAY_TYPE);
    fn::ReferenceElement element = op<fn::ReferenceElement>(FT::REFERENCE_ELEMENT);
    fn::ReferenceSetScalar setScalar = op<fn::ReferenceSetScalar>(FT::REFERENCE_SET_SCALAR);
    fn::ReferenceGetArray getArray = op<fn::ReferenceGetArray>(FT::REFERENCE_GET_ARRAY);
    fn::ReferenceElementType elementType = op<fn::ReferenceElementType>(FT::REFERENCE_ELEMENT_TYPE);
    fn::ReferenceSetArray setArray = op<fn::ReferenceSetArray>(FT::REFERENCE_SET_ARRAY);
    fn::CreateArrayFromBufferWithLayout fromBufferLayout =
        op<fn::CreateArrayFromBufferWithLayout>(FT::CREATE_ARRAY_FROM_BUFFER_WITH_LAYOUT);
    fn::CreateIterator beginV2 = op<fn::CreateIterator>(FT::BEGIN_V2);
    fn::CreateIterator endV2 = op<fn::CreateIterator>(FT::END_V2);
};

}  // namespace standinops
