// Conformance of calib3d's free-function keys of geometry and calibration
// (rotations, homographies, decompositions, projection and pose, epipolar
// geometry and robust estimation, undistortion, the fisheye model,
// calibration patterns and calibration), each compared with the library
// called directly at every accepted input count (see common/conformance.hpp).
// The key whose result cannot be compared that way is in guards_test.cpp;
// the disparity keys are beside the stereo matchers (calib3d_stereo).
// The table lies in a file a family (conformancecases.hpp).
#include <iterator>
#include <vector>

#include "common/conformance.hpp"
#include "calib3d_functions/conformancecases.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;

// The table: every family's cases, in the order of conformancecases.hpp.
const std::vector<Case>& calib3dCases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> all;
        for (std::vector<Case> (*family)() : {calib3d_conformance::geometryCases, calib3d_conformance::undistortionCases,
                                              calib3d_conformance::calibrationCases}) {
            std::vector<Case> rows = family();
            all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        }
        return all;
    }();
    return cases;
}

class FreeCalib3dConformance : public libtest::LibraryTest {};

TEST_F(FreeCalib3dConformance, KeysMatchTheLibrary) { runCases(calib3dCases()); }

}  // namespace QX_UNIT
}  // namespace
