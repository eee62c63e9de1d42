// The families of the image-processing conformance table, a file each
// (conformance_test.cpp runs them in this order), and what more than one
// of them takes. A family's own helpers lie in its file, each name once
// in the namespace.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "common/conformance.hpp"

namespace imgproc_conformance {

using namespace conf;
using conf::Case;  // the one of the table, where the suite is one unit

inline cv::Mat contour() { return cv::Mat((cv::Mat_<int>(5, 2) << 2, 2, 20, 3, 22, 18, 10, 24, 1, 15)).reshape(2); }

std::vector<Case> smoothingCases();   // conformance_smoothing.cpp: kernels, factories and smoothing
std::vector<Case> derivativeCases();  // conformance_derivatives.cpp: derivatives, edges, corners, Hough transforms, morphology
std::vector<Case> transformCases();   // conformance_transforms.cpp: geometric transforms, integral images, accumulation
std::vector<Case> thresholdCases();   // conformance_thresholds.cpp: thresholds, pyramids, histograms, segmentation, flood fill
std::vector<Case> shapeCases();       // conformance_shapes.cpp: colour, moments, components, contours, shapes
std::vector<Case> drawingCases();     // conformance_drawing.cpp: drawing

}  // namespace imgproc_conformance
