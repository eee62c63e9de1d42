// The fixture of the image-processing class suite's files: OpenCV on one
// thread, as their comparisons need.
#pragma once

#include "common/onethread.hpp"

namespace imgproc_classes {

class ImgprocClasses : public libtest::OneThreadTest {};

}  // namespace imgproc_classes
