// The headers whose declarations the passthroughs bind, in the order the
// generator reads them: the image library's headers that the interface
// covers (they reach every bound class) and our own wrapper classes, with
// their bound instances. Read by the generator, which records them as the
// document's headers, and precompiled for the binding translation units.
// The wrapper headers are named bare, through the wrappers/ folder on the
// include path: the document records each name as it is written here (code
// elsewhere names them from the root, wrappers/<header>).
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/optim.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ml.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/objdetect.hpp>
#include <opencv2/objdetect/detection_based_tracker.hpp>
#include <opencv2/stitching/detail/timelapsers.hpp>
#include <opencv2/video/tracking.hpp>
#include <opencv2/video/background_segm.hpp>
#include <opencv2/core/hal/interface.h>
#include <opencv2/stitching.hpp>

#include "nuImage2D.hpp"
#include "nuImage3D.hpp"
#include "imageFromMat.hpp"
#include "imageFromMat3D.hpp"
#include "imageFromMat4D.hpp"
#include "templatewrappers.hpp"
#include "getPtr.hpp"
#include "getType.hpp"
