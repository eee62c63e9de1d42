// Class identifiers of the matrix classes the runtime and wrapper unit tests
// bind by hand, as the generator does for every bound class from
// registry/classes.tsv.
#pragma once

#include <opencv2/core.hpp>

#include "kx/Binding.hpp"

namespace kx {
// clang-format off
template <> struct ClassInfo<cv::Mat_<double>> { static constexpr std::uint32_t id = 953; using Derived = Types<>; };
template <> struct ClassInfo<cv::Mat_<unsigned char>> { static constexpr std::uint32_t id = 971; using Derived = Types<>; };
template <> struct ClassInfo<cv::Mat_<float>> { static constexpr std::uint32_t id = 983; using Derived = Types<>; };
template <> struct ClassInfo<cv::Mat_<int>> { static constexpr std::uint32_t id = 995; using Derived = Types<>; };
template <> struct ClassInfo<cv::Mat> {
    static constexpr std::uint32_t id = 936;
    static constexpr std::uint32_t container = 939;
    using Derived = Types<cv::Mat_<double>, cv::Mat_<unsigned char>, cv::Mat_<float>, cv::Mat_<int>>;
};
// clang-format on
}  // namespace kx
