// The names of the suites that lend the library objects the test builds
// itself (tracking, cascades, gradient histograms, photo): borrowed
// handles of matrices, proxies, rectangles, sizes and points, with the
// prelude, host-side arrays (common/hostarrays.hpp), test images
// (common/images.hpp), value equality and checks in a child process
// (common/checks.hpp), and objects made by factory keys
// (common/pointers.hpp).
#pragma once

#include <opencv2/core.hpp>

#include "common/checks.hpp"
#include "common/classids.hpp"
#include "common/hostarrays.hpp"
#include "common/images.hpp"
#include "common/libtest.hpp"
#include "common/owned.hpp"
#include "common/pointers.hpp"
#include "common/prelude.hpp"

namespace kxt {

using namespace prelude;
using libtest::LibraryTest;
using libtest::objectOf;

// Borrowed handles of objects that live in this test.
using libtest::borrowed;
inline HArray matHandle(const cv::Mat& m) { return borrowed(&m, classid::of<cv::Mat>); }
inline HArray inputHandle(const cv::_InputArray& a) { return borrowed(&a, classid::of<cv::_InputArray>); }
inline HArray outputHandle(const cv::_OutputArray& a) { return borrowed(&a, classid::of<cv::_OutputArray>); }
inline HArray ioHandle(const cv::_InputOutputArray& a) { return borrowed(&a, classid::of<cv::_InputOutputArray>); }
inline HArray rectHandle(const cv::Rect& r) { return borrowed(&r, classid::of<cv::Rect>); }
inline HArray sizeHandle(const cv::Size& s) { return borrowed(&s, classid::of<cv::Size>); }
inline HArray pointHandle(const cv::Point& p) { return borrowed(&p, classid::of<cv::Point>); }

using hostarrays::arrayLength;
using hostarrays::deleteArray;
using hostarrays::newArray;
using hostarrays::vectorOf;

using checks::sameValues;
using images::noise;

// Checks in a child process, and algorithms made by their factory keys and
// reached through their adaptors.
using checks::expectSurvives;
using checks::refusedAs;
using pointers::basePtrKey;
using Made = pointers::Held;

}  // namespace kxt
