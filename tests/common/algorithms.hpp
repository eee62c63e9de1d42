// The names of the suites that drive algorithm classes (image processing,
// stereo, optical flow, photo, machine learning, stitching): the prelude,
// the class identifiers of the argument classes, proxies made in a pool
// (common/made.hpp), pointer and adaptor keys (common/pointers.hpp), checks
// in a child process (common/checks.hpp) and test images
// (common/images.hpp).
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/images.hpp"
#include "common/libtest.hpp"
#include "common/made.hpp"
#include "common/owned.hpp"
#include "common/pointers.hpp"
#include "common/prelude.hpp"

namespace algotest {

using namespace prelude;

// Class identifiers of the argument classes.
inline constexpr std::uint32_t kMat = classid::of<cv::Mat>, kInputArray = classid::of<cv::_InputArray>,
                               kOutputArray = classid::of<cv::_OutputArray>,
                               kInputOutputArray = classid::of<cv::_InputOutputArray>,
                               kPoint2i = classid::of<cv::Point_<int>>, kPoint2f = classid::of<cv::Point_<float>>,
                               kSize2i = classid::of<cv::Size_<int>>, kSize2f = classid::of<cv::Size_<float>>,
                               kRect2i = classid::of<cv::Rect_<int>>, kTermCriteria = classid::of<cv::TermCriteria>;

using libtest::borrowed;
using libtest::intOf;
using libtest::objectOf;
using libtest::realOf;

// Array proxies made by the library, set in process to view arrays of the
// test, released with the Proxies.
using Proxies = made::Pool;

using pointers::expectPointerKeys;
using pointers::expectPointerKeysOver;
using pointers::PointerIds;
using pointers::pointerIdsOf;

using checks::expectInvalid;
using checks::expectSurvives;
using checks::refused;
using checks::refusedAs;
using checks::sameMat;

using images::shifted;
using images::texture;

}  // namespace algotest
