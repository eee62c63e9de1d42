// Class identifiers of the classes these unit tests bind by hand, as the
// generator does for every bound class from registry/classes.tsv.
#pragma once

#include <opencv2/core.hpp>

#include "kx/Binding.hpp"
#include "tests/runtime/matclasses.hpp"
#include "wrappers/getType.hpp"
#include "wrappers/imageFromMat.hpp"
#include "wrappers/imageFromMat3D.hpp"
#include "wrappers/imageFromMat4D.hpp"
#include "wrappers/nuImage2D.hpp"
#include "wrappers/nuImage3D.hpp"

namespace kx {
// clang-format off
template <> struct ClassInfo<getType> { static constexpr std::uint32_t id = 327; using Derived = Types<>; };
// Identifiers go up in steps of 3, in the element order int, double, float, unsigned char,
// unsigned short, signed char, short, so one template takes up 21 numbers. An entry can be checked
// as 3 + 21 * template + 3 * element, both counted from 0 in the order of this list:
// nuImage2D<float> is 3 + 21 * 0 + 3 * 2 = 9. The step keeps id + 1 free, the number the library
// tests expect as the identifier of a class's shared holder.
template <> struct ClassInfo<nuImage2D<int>> { static constexpr std::uint32_t id = 3; using Derived = Types<>; };
template <> struct ClassInfo<nuImage2D<double>> { static constexpr std::uint32_t id = 6; using Derived = Types<>; };
template <> struct ClassInfo<nuImage2D<float>> { static constexpr std::uint32_t id = 9; using Derived = Types<>; };
template <> struct ClassInfo<nuImage2D<unsigned char>> { static constexpr std::uint32_t id = 12; using Derived = Types<>; };
template <> struct ClassInfo<nuImage2D<unsigned short>> { static constexpr std::uint32_t id = 15; using Derived = Types<>; };
template <> struct ClassInfo<nuImage2D<signed char>> { static constexpr std::uint32_t id = 18; using Derived = Types<>; };
template <> struct ClassInfo<nuImage2D<short>> { static constexpr std::uint32_t id = 21; using Derived = Types<>; };
// The second template goes on at 3 + 21 = 24. An explicit specialisation has to be declared before
// the first use that would instantiate ClassInfo for the same type, and a translation unit can
// define it once, so this header cannot be combined with another one that specialises the same
// classes.
template <> struct ClassInfo<nuImage3D<int>> { static constexpr std::uint32_t id = 24; using Derived = Types<>; };
template <> struct ClassInfo<nuImage3D<double>> { static constexpr std::uint32_t id = 27; using Derived = Types<>; };
template <> struct ClassInfo<nuImage3D<float>> { static constexpr std::uint32_t id = 30; using Derived = Types<>; };
template <> struct ClassInfo<nuImage3D<unsigned char>> { static constexpr std::uint32_t id = 33; using Derived = Types<>; };
template <> struct ClassInfo<nuImage3D<unsigned short>> { static constexpr std::uint32_t id = 36; using Derived = Types<>; };
template <> struct ClassInfo<nuImage3D<signed char>> { static constexpr std::uint32_t id = 39; using Derived = Types<>; };
template <> struct ClassInfo<nuImage3D<short>> { static constexpr std::uint32_t id = 42; using Derived = Types<>; };
// Third template, from 45. Derived is the empty list Types<> here as in the other entries, so no
// class is declared as derived from these.
template <> struct ClassInfo<imageFromMat<int>> { static constexpr std::uint32_t id = 45; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat<double>> { static constexpr std::uint32_t id = 48; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat<float>> { static constexpr std::uint32_t id = 51; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat<unsigned char>> { static constexpr std::uint32_t id = 54; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat<unsigned short>> { static constexpr std::uint32_t id = 57; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat<signed char>> { static constexpr std::uint32_t id = 60; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat<short>> { static constexpr std::uint32_t id = 63; using Derived = Types<>; };
// The 3-D variant is a template of its own and not a form of imageFromMat, so equal element types
// still give different identifiers: 45 for imageFromMat<int>, 66 for imageFromMat3D<int>.
template <> struct ClassInfo<imageFromMat3D<int>> { static constexpr std::uint32_t id = 66; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat3D<double>> { static constexpr std::uint32_t id = 69; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat3D<float>> { static constexpr std::uint32_t id = 72; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat3D<unsigned char>> { static constexpr std::uint32_t id = 75; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat3D<unsigned short>> { static constexpr std::uint32_t id = 78; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat3D<signed char>> { static constexpr std::uint32_t id = 81; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat3D<short>> { static constexpr std::uint32_t id = 84; using Derived = Types<>; };
// The library tests walk the identifiers from nuImage2D<int> to two past imageFromMat4D<short>, by
// these numbers 3 to 107. The walk covers the image classes as long as those two stay the lowest
// and the highest.
template <> struct ClassInfo<imageFromMat4D<int>> { static constexpr std::uint32_t id = 87; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat4D<double>> { static constexpr std::uint32_t id = 90; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat4D<float>> { static constexpr std::uint32_t id = 93; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat4D<unsigned char>> { static constexpr std::uint32_t id = 96; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat4D<unsigned short>> { static constexpr std::uint32_t id = 99; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat4D<signed char>> { static constexpr std::uint32_t id = 102; using Derived = Types<>; };
template <> struct ClassInfo<imageFromMat4D<short>> { static constexpr std::uint32_t id = 105; using Derived = Types<>; };
// clang-format on
}  // namespace kx
