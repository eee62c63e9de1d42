// Conformance of the image-processing free-function keys: filters,
// derivatives, geometric transforms, thresholds, histograms, colour,
// contours and drawing, each compared with the library called directly at
// every accepted input count (see common/conformance.hpp).
// The table lies in a file a family (conformancecases.hpp).
#include <iterator>
#include <vector>

#include "common/conformance.hpp"
#include "imgproc_functions/conformancecases.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;
using conf::Case;  // the one of this file, where the suite is one unit

// The table: every family's cases, in the order of conformancecases.hpp.
const std::vector<Case>& imgprocCases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> all;
        for (std::vector<Case> (*family)() :
             {imgproc_conformance::smoothingCases, imgproc_conformance::derivativeCases, imgproc_conformance::transformCases,
              imgproc_conformance::thresholdCases, imgproc_conformance::shapeCases, imgproc_conformance::drawingCases}) {
            std::vector<Case> rows = family();
            all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        }
        return all;
    }();
    return cases;
}

class FreeImgprocConformance : public libtest::LibraryTest {};

TEST_F(FreeImgprocConformance, KeysMatchTheLibrary) { runCases(imgprocCases()); }

}  // namespace QX_UNIT
}  // namespace
