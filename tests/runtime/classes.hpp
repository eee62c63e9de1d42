// Class identifiers of the OpenCV classes these unit tests bind by hand, as
// the generator will for every bound class.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/warpers.hpp>

#include "getPtr.hpp"
#include "kx/Binding.hpp"
#include "matclasses.hpp"

namespace kx {
// clang-format off
template <> struct ClassInfo<cv::ORB> { static constexpr std::uint32_t id = 621; static constexpr std::uint32_t container = 624; using Derived = Types<>; };
// Identifiers come in runs: the handle tests use id + 1 for a holder and id + 2 for a holder of a
// const object, and container, where given, is id + 3. Here 372 is followed by 373, 374 and 375,
// so a new class must not take a number inside another's run.
template <> struct ClassInfo<cv::DMatch> { static constexpr std::uint32_t id = 372; static constexpr std::uint32_t container = 375; using Derived = Types<>; };
template <> struct ClassInfo<cv::detail::CylindricalWarper> { static constexpr std::uint32_t id = 1268; static constexpr std::uint32_t container = 1271; using Derived = Types<>; };
// Naming cv::ORB here lets a handle labelled 621 be read as a cv::Feature2D; the handle tests rely
// on it for both plain and shared pointers.
template <> struct ClassInfo<cv::Feature2D> { static constexpr std::uint32_t id = 447; using Derived = Types<cv::ORB>; };
template <> struct ClassInfo<cv::CLAHE> { static constexpr std::uint32_t id = 662; using Derived = Types<>; };
// cv::Algorithm is a virtual base of cv::Feature2D and so of cv::ORB.
template <> struct ClassInfo<cv::Algorithm> { static constexpr std::uint32_t id = 428; using Derived = Types<cv::Feature2D, cv::ORB, cv::CLAHE>; };
// The pointer is a class apart from its target: a handle labelled 662 is refused where a
// cv::Ptr<cv::CLAHE> is wanted.
template <> struct ClassInfo<cv::Ptr<cv::CLAHE>> { static constexpr std::uint32_t id = 1030; using Derived = Types<>; };
// Derived stays empty because cv::Ptr<cv::ORB> does not inherit from this type, though cv::ORB
// does inherit from cv::Feature2D; converting between them makes a new pointer object.
template <> struct ClassInfo<cv::Ptr<cv::Feature2D>> { static constexpr std::uint32_t id = 530; using Derived = Types<>; };
template <> struct ClassInfo<cv::Ptr<cv::ORB>> { static constexpr std::uint32_t id = 618; using Derived = Types<>; };
template <> struct ClassInfo<BasePtr<cv::CLAHE>> { static constexpr std::uint32_t id = 144; using Derived = Types<>; };
// This also covers cv::Size, an alias of the same type; another element type would need its own
// entry.
template <> struct ClassInfo<cv::Size_<int>> { static constexpr std::uint32_t id = 390; using Derived = Types<>; };
template <> struct ClassInfo<cv::Range> { static constexpr std::uint32_t id = 330; static constexpr std::uint32_t container = 333; using Derived = Types<>; };
template <> struct ClassInfo<cv::KeyPoint> { static constexpr std::uint32_t id = 368; static constexpr std::uint32_t container = 371; using Derived = Types<>; };
template <> struct ClassInfo<cv::Point_<float>> { static constexpr std::uint32_t id = 364; static constexpr std::uint32_t container = 367; using Derived = Types<>; };
template <> struct ClassInfo<cv::Matx<float, 1, 2>> { static constexpr std::uint32_t id = 352; using Derived = Types<>; };
template <> struct ClassInfo<cv::MatSize> { static constexpr std::uint32_t id = 406; using Derived = Types<>; };
template <> struct ClassInfo<cv::UMatData> { static constexpr std::uint32_t id = 912; static constexpr std::uint32_t container = 915; using Derived = Types<>; };
template <> struct ClassInfo<cv::BFMatcher> { static constexpr std::uint32_t id = 628; static constexpr std::uint32_t container = 631; using Derived = Types<>; };
// The base lists its derived classes, not the reverse, so a newly bound matcher has to be added
// here to be accepted as a cv::DescriptorMatcher.
template <> struct ClassInfo<cv::DescriptorMatcher> { static constexpr std::uint32_t id = 463; static constexpr std::uint32_t container = 466; using Derived = Types<cv::BFMatcher>; };
// clang-format on
}  // namespace kx
