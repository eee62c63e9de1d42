// Every bound instance of the wrapper class templates, instantiated
// explicitly so that a front end reading the headers sees each class with
// all its members.
//
// All members are defined in the class templates, so each translation unit
// that includes this header emits them as inline (COMDAT) definitions; binding
// code that only uses the classes includes the class headers themselves.
#pragma once

#include "getType.hpp"
#include "imageFromMat.hpp"
#include "imageFromMat3D.hpp"
#include "imageFromMat4D.hpp"
#include "nuImage2D.hpp"
#include "nuImage3D.hpp"


template class nuImage2D<int>;
template class nuImage2D<double>;
template class nuImage2D<float>;
template class nuImage2D<unsigned char>;
template class nuImage2D<unsigned short>;
template class nuImage2D<signed char>;
template class nuImage2D<short>;

template class nuImage3D<int>;
template class nuImage3D<double>;
template class nuImage3D<float>;
template class nuImage3D<unsigned char>;
template class nuImage3D<unsigned short>;
template class nuImage3D<signed char>;
template class nuImage3D<short>;

template class imageFromMat<int>;
template class imageFromMat<double>;
template class imageFromMat<float>;
template class imageFromMat<unsigned char>;
template class imageFromMat<unsigned short>;
template class imageFromMat<signed char>;
template class imageFromMat<short>;

template class imageFromMat3D<int>;
template class imageFromMat3D<double>;
template class imageFromMat3D<float>;
template class imageFromMat3D<unsigned char>;
template class imageFromMat3D<unsigned short>;
template class imageFromMat3D<signed char>;
template class imageFromMat3D<short>;

template class imageFromMat4D<int>;
template class imageFromMat4D<double>;
template class imageFromMat4D<float>;
template class imageFromMat4D<unsigned char>;
template class imageFromMat4D<unsigned short>;
template class imageFromMat4D<signed char>;
template class imageFromMat4D<short>;
