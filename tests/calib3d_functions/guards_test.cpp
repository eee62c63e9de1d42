// Refusals before calib3d's faults in its free functions, each shown with
// the process alive: camera matrices without the centre that centring,
// undistortion and rectification maps read and write, chessboard patterns
// whose corner counts wrap the int range or outrun the corners given, quad
// corner regions whose sums pass the int range; and the homogeneous
// conversion the library refuses itself.
#include <climits>
#include <cmath>
#include <limits>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"
#include "common/guardpages.hpp"
#include "common/images.hpp"
#include "common/follows.hpp"
#include "common/outcomes.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;
using images::filled;

class FreeGuards : public libtest::LibraryTest {};

TEST_F(FreeGuards, CentringNeedsAThreeByThreeCameraMatrix) {
    const std::string key = "F/cv::getDefaultNewCameraMatrix@[cv::_InputArray]ConstRef,[cv::Size_<int>],[bool]#[cv::Mat]";
    Objects o;
    HArray size = o.size(10, 8), yes = i64(1), no = i64(0);
    const std::vector<std::pair<cv::Mat, const char*>> refused = {
        {cv::Mat(),
         "InvalidArgument: cameraMatrix is 0x0 (0 dimensions): getDefaultNewCameraMatrix with centerPrincipalPoint writes "
         "its elements (0, 2) and (1, 2) into a copy of that shape; give a 3x3 matrix"},
        {cv::Mat::eye(2, 2, CV_64F),
         "InvalidArgument: cameraMatrix is 2x2 (2 dimensions): getDefaultNewCameraMatrix with centerPrincipalPoint writes "
         "its elements (0, 2) and (1, 2) into a copy of that shape; give a 3x3 matrix"},
        {cv::Mat::eye(1, 9, CV_64F), kInvalidArgument},
    };
    for (const auto& [k, reason] : refused) {
        HArray camera = o.in(k);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&camera, &size, &yes}), reason); }));
    }
    // Without centring, and centring a 3x3 matrix, run as the library does.
    const cv::Mat k = cv::Mat((cv::Mat_<double>(3, 3) << 5, 0, 1, 0, 6, 2, 0, 0, 1));
    HArray camera = o.in(k);
    for (const HArray* centre : {&no, &yes}) {
        HArray result = one(call(key, {&camera, &size, centre}));
        EXPECT_TRUE(sameMat(objectOf<cv::Mat>(result), cv::getDefaultNewCameraMatrix(k, {10, 8}, centre == &yes)));
        release("cv::Mat", result);
    }
    HArray small = o.in(cv::Mat::eye(2, 2, CV_64F));
    HArray result = one(call(key, {&small, &size, &no}));
    release("cv::Mat", result);
}

// Undistortion reads and writes element (1, 2) of the matrix it maps with
// (the new camera matrix where one is given) before it checks its shape.
TEST_F(FreeGuards, UndistortionNeedsTheCentreOfItsCameraMatrix) {
    const std::string key =
        "F/cv::undistort@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
    const cv::Mat image = filled(12, 16, CV_8UC1, 10);
    const cv::Mat camera = (cv::Mat_<double>(3, 3) << 20, 0, 8, 0, 20, 6, 0, 0, 1);
    const cv::Mat dist = (cv::Mat_<double>(1, 5) << 0.1, 0, 0, 0, 0);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat out;
        cv::undistort(image, out, cv::Mat(), dist);
    }));
    Objects o;
    cv::Mat& got = o.make<cv::Mat>();
    const HArray src = o.in(image), dst = o.out(got), k = o.in(camera), d = o.in(dist);
    for (const cv::Mat& small : {cv::Mat(), cv::Mat(cv::Mat::eye(1, 1, CV_64F)), cv::Mat(cv::Mat::eye(1, 9, CV_64F)),
                                 cv::Mat(cv::Mat::eye(2, 2, CV_32F))}) {
        SCOPED_TRACE(testing::Message() << small.size());
        const HArray m = o.in(small);
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&src, &dst, &m, &d}), kInvalidArgument); }));
        if (small.empty()) continue;  // an empty new camera matrix is none: the camera matrix maps
        EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, {&src, &dst, &k, &d, &m}), kInvalidArgument); }));
    }
    // The reasons name the matrix that maps, exactly.
    const HArray single = o.in(cv::Mat::eye(1, 1, CV_64F));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&src, &dst, &single, &d}),
                           "InvalidArgument: cameraMatrix is 1x1 (2 dimensions): undistort reads and writes its element "
                           "(1, 2) before it checks the shape; give a 3x3 matrix");
    }));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&src, &dst, &k, &d, &single}),
                           "InvalidArgument: newCameraMatrix is 1x1 (2 dimensions): undistort reads and writes its "
                           "element (1, 2) before it checks the shape; give a 3x3 matrix");
    }));
    // A camera matrix with the centre, and a new one: the library's images; a
    // 2x3 matrix holds element (1, 2) and gets the library's own error.
    const cv::Mat scaled = camera * 0.5;
    const HArray half = o.in(scaled), wide = o.in(cv::Mat::eye(2, 3, CV_64F));
    for (const std::vector<const HArray*>& in :
         {std::vector<const HArray*>{&src, &dst, &k, &d}, std::vector<const HArray*>{&src, &dst, &k, &d, &half}}) {
        expectSilent(call(key, in));
        cv::Mat expected;
        cv::undistort(image, expected, camera, dist, in.size() == 5 ? scaled : cv::Mat());
        EXPECT_TRUE(sameMat(got, expected));
    }
    expectError(call(key, {&src, &dst, &wide, &d}), "std::exception", "");
}

// The rectification maps without a new camera matrix centre a double copy of
// the camera matrix, writing its elements 2 and 5, before checking its shape:
// refused for camera matrices of fewer than six elements (an empty one through
// a null address, a smaller one past its end, here into a guard page); six or
// more, a new camera matrix and map types the library refuses stay its own.
TEST_F(FreeGuards, RectificationMapsNeedTheCentreOfTheCameraMatrix) {
    const std::string key =
        "F/cv::initUndistortRectifyMap@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::_InputArray]ConstRef,[cv::Size_<int>],[int],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]";
    const cv::Mat camera = (cv::Mat_<double>(3, 3) << 20, 0, 8, 0, 20, 6, 0, 0, 1);
    const cv::Mat dist = (cv::Mat_<double>(1, 5) << 0.1, 0, 0, 0, 0);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat m1, m2;
        cv::initUndistortRectifyMap(cv::noArray(), cv::noArray(), cv::noArray(), cv::noArray(), {5, 8}, CV_32FC1, m1, m2);
    }));
    // (the copy is the library's own matrix: fenced by the guard-page allocator)
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat m1, m2;
                  cv::initUndistortRectifyMap(cv::Mat::eye(1, 5, CV_64F), dist, cv::noArray(), cv::noArray(), {5, 8},
                                              CV_32FC1, m1, m2);
              }),
              outcomes::End::Dies);
    Objects o;
    cv::Mat &map1 = o.make<cv::Mat>(), &map2 = o.make<cv::Mat>();
    const HArray m1 = o.out(map1), m2 = o.out(map2), d = o.in(dist), k = o.in(camera), none = o.noArray(),
                 size = o.size(16, 12), floats = i64(CV_32FC1), shorts = i64(CV_16SC2), doubles = i64(CV_64FC1);
    for (const cv::Mat& small : {cv::Mat(), cv::Mat(cv::Mat::eye(1, 5, CV_64F)), cv::Mat(cv::Mat::eye(5, 0, CV_32F)),
                                 cv::Mat(cv::Mat::eye(2, 2, CV_32F)), cv::Mat(1, 2, CV_64FC2, cv::Scalar(1, 2))}) {
        SCOPED_TRACE(testing::Message() << small.size() << " " << small.type());
        const HArray c = o.in(small);
        for (const HArray* type : {&floats, &shorts})
            expectRefusedInChild(key, {&c, &d, &none, &none, &size, type, &m1, &m2});
    }
    // The reason, exactly.
    const HArray five = o.in(cv::Mat::eye(1, 5, CV_64F));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&five, &d, &none, &none, &size, &floats, &m1, &m2}),
                           "InvalidArgument: cameraMatrix holds 5 elements: without newCameraMatrix "
                           "initUndistortRectifyMap centres a copy of it by writing its elements 2 and 5 before it checks "
                           "the shape; give a 3x3 matrix");
    }));
    // Six elements or more hold the centre and get the library's own error;
    // so do a new camera matrix beside an empty one and a map type it refuses.
    const HArray wide = o.in(cv::Mat::eye(2, 3, CV_64F)), empty = o.in(cv::Mat());
    for (const std::vector<const HArray*>& in :
         {std::vector<const HArray*>{&wide, &d, &none, &none, &size, &floats, &m1, &m2},
          std::vector<const HArray*>{&empty, &d, &none, &k, &size, &floats, &m1, &m2},
          std::vector<const HArray*>{&empty, &d, &none, &none, &size, &doubles, &m1, &m2}})
        expectError(call(key, in), "std::exception", "");
    for (const HArray* type : {&floats, &shorts}) {
        expectSilent(call(key, {&k, &d, &none, &none, &size, type, &m1, &m2}));
        cv::Mat e1, e2;
        cv::initUndistortRectifyMap(camera, dist, cv::noArray(), cv::noArray(), {16, 12}, type == &floats ? CV_32FC1 : CV_16SC2,
                                    e1, e2);
        EXPECT_TRUE(sameMat(map1, e1));
        EXPECT_TRUE(sameMat(map2, e2));
    }
}

// The sector-based chessboard detector gives up where it found fewer seed
// corners than the pattern has, counted in int: counts that wrap to zero or
// below let an image without seeds read the first of none (with seeds it finds
// no board, and is refused too, since the seeds are known only after the
// detection). Counts that wrap above zero, and patterns within the range, give
// the library's results; sides of two or less stay its error.
TEST_F(FreeGuards, ChessboardPatternsCountTheirCornersWithinTheIntRange) {
    const std::string corners = "F/cv::findChessboardCornersSB@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int]";
    const std::string plain = corners + "#[bool]", withMeta = corners + ",[cv::_OutputArray]ConstRef#[bool]";
    const cv::Mat flat(24, 32, CV_8UC1, cv::Scalar(128));
    cv::Mat board(240, 320, CV_8UC1, cv::Scalar(255));
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c)
            if ((r + c) % 2) cv::rectangle(board, cv::Rect(40 + c * 30, 30 + r * 30, 30, 30), cv::Scalar(0), cv::FILLED);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat found;
        cv::findChessboardCornersSB(flat, cv::Size(16, 134217728), found);
    }));
    Objects o;
    const HArray flatH = o.in(flat), boardH = o.in(board), none = i64(0);
    const auto run = [&](const std::string& key, const HArray& image, const HArray& size, cv::Mat& found, cv::Mat& meta) {
        const HArray f = o.out(found), m = o.out(meta);
        return key == plain ? call(key, {&image, &size, &f, &none}) : call(key, {&image, &size, &f, &none, &m});
    };
    for (const std::string& key : {plain, withMeta}) {
        SCOPED_TRACE(key);
        for (const cv::Size wraps : {cv::Size(16, 134217728), cv::Size(268435456, 16), cv::Size(65536, 65536)}) {
            SCOPED_TRACE(testing::Message() << wraps);
            const HArray size = o.size(wraps.width, wraps.height);
            for (const HArray* image : {&flatH, &boardH}) {
                cv::Mat &found = o.make<cv::Mat>(), &meta = o.make<cv::Mat>();
                EXPECT_TRUE(survivesInChild([&] { return refusedWith(run(key, *image, size, found, meta), kInvalidArgument); }));
            }
        }
        for (const cv::Size within : {cv::Size(7, 5), cv::Size(16, 268435457), cv::Size(9, 9)}) {
            SCOPED_TRACE(testing::Message() << within);
            const HArray size = o.size(within.width, within.height);
            for (const bool onBoard : {false, true}) {
                const cv::Mat* image = onBoard ? &board : &flat;
                cv::Mat &found = o.make<cv::Mat>(), &meta = o.make<cv::Mat>();
                const HArray result = one(run(key, onBoard ? boardH : flatH, size, found, meta));
                cv::Mat expected, expectedMeta;
                const bool got = key == plain ? cv::findChessboardCornersSB(*image, within, expected, 0)
                                              : cv::findChessboardCornersSB(*image, within, expected, 0, expectedMeta);
                EXPECT_EQ(result.scalarValue<long long>(), got ? 1 : 0);
                EXPECT_TRUE(sameMat(found, expected));
                if (key == withMeta) {
                    EXPECT_TRUE(sameMat(meta, expectedMeta));
                }
            }
        }
        cv::Mat &found = o.make<cv::Mat>(), &meta = o.make<cv::Mat>();
        expectError(run(key, flatH, o.size(2, INT_MAX), found, meta), "std::exception", "");
    }
    // The reason, exactly.
    cv::Mat &found = o.make<cv::Mat>(), &meta = o.make<cv::Mat>();
    const HArray size = o.size(16, 134217728);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(run(plain, flatH, size, found, meta),
                           "InvalidArgument: patternSize 16x134217728 has 2147483648 corners, which findChessboardCornersSB "
                           "counts in int as -2147483648: an image without seed corners then reads the first of none; keep "
                           "the count within the int range");
    }));
}

// A found chessboard is drawn from width times height corners, read without a
// count check: fewer are read past their end (shown past a fenced copy, where
// the first corner past them faults: a read megabytes past a heap block may
// land in memory a long process has mapped there). As many or more, patterns
// without sides, and patterns not found draw as the library does.
TEST_F(FreeGuards, ChessboardDrawingsReadACornerPerPatternPoint) {
    const std::string key =
        "F/cv::drawChessboardCorners@[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::_InputArray]ConstRef,[bool]#[void]";
    const auto cornersOf = [](int n) {
        cv::Mat c(n, 1, CV_32FC2);
        for (int i = 0; i < n; ++i) c.at<cv::Point2f>(i) = cv::Point2f(5.f + 7 * (i % 4), 5.f + 7 * (i / 4));
        return c;
    };
    const cv::Mat blank = cv::Mat::zeros(32, 32, CV_8UC3), four = cornersOf(4);
    EXPECT_TRUE(killsTheProcess([&] {
        cv::Mat img = blank.clone();
        cv::drawChessboardCorners(img, cv::Size(1000, 1000), guardpages::fencedCopy(four), true);
    }));
    EXPECT_EQ(outcomes::directEnd([&] {
                  cv::Mat img = blank.clone();
                  cv::drawChessboardCorners(img, cv::Size(3, 2), guardpages::copyOf(four), true);
              }),
              outcomes::End::Dies);
    Objects o;
    const HArray found = i64(1), lost = i64(0);
    struct Drawing {
        cv::Size pattern;
        int corners;
        bool found, refused;
        const char* refusal = kInvalidArgument;
    };
    for (const Drawing& k : {Drawing{{1000, 1000}, 4, true, true},
                             Drawing{{3, 2}, 4, true, true,
                                     "InvalidArgument: patternSize 3x2 asks for 6 corners but corners holds 4: "
                                     "drawChessboardCorners reads one for each point of a found pattern"},
                             Drawing{{16, 268435457}, 16, true, true}, Drawing{{2, 2}, 4, true, false},
                             Drawing{{2, 2}, 5, true, false}, Drawing{{3, 2}, 4, false, false},
                             Drawing{{0, 5}, 4, true, false}, Drawing{{-1, -1}, 4, true, false}}) {
        SCOPED_TRACE(testing::Message() << k.pattern << " " << k.corners << " " << k.found);
        const cv::Mat corners = cornersOf(k.corners);
        cv::Mat& img = o.make<cv::Mat>(blank.clone());
        const HArray io = o.io(img), size = o.size(k.pattern.width, k.pattern.height), c = o.in(corners);
        const std::vector<const HArray*> in = {&io, &size, &c, k.found ? &found : &lost};
        if (k.refused) {
            EXPECT_TRUE(survivesInChild([&] { return refusedWith(call(key, in), k.refusal); }));
            continue;
        }
        expectSilent(call(key, in));
        cv::Mat expected = blank.clone();
        cv::drawChessboardCorners(expected, k.pattern, corners, k.found);
        EXPECT_TRUE(sameMat(img, expected));
    }
}

// The library takes only destinations of a fixed type for the homogeneous
// conversion, which an output proxy over a matrix is not: its refusal is
// the result.
class FreeUncompared : public libtest::LibraryTest {};

TEST_F(FreeUncompared, HomogeneousConversionReportsTheLibrarysRefusal) {
    Objects o;
    const cv::Mat points = filled(5, 1, CV_32FC2, 3, 0, 30);  // points in the plane
    cv::Mat& out = o.make<cv::Mat>();
    HArray in = o.in(points), dst = o.out(out);
    const std::string expected = opencvError([&] {
        cv::Mat direct;
        cv::convertPointsHomogeneous(points, direct);
    });
    ASSERT_FALSE(expected.empty());
    expectError(
        call("F/cv::convertPointsHomogeneous@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]", {&in, &dst}),
        kStd, expected);
    EXPECT_TRUE(out.empty());
}

// The fisheye calibrations stop their optimisation only for criteria of
// type COUNT, EPS or both (compared as whole values), and for EPS alone at a
// change (a norm) of at most epsilon: another type, or a NaN or negative
// epsilon alone, never stops them (calibrate after INT_MAX iterations,
// stereoCalibrate never). Refused; the neighbours (a count, a count with a
// NaN epsilon, an epsilon that is met) calibrate as the library does.
TEST_F(FreeGuards, FisheyeCalibrationNeedsCriteriaThatStop) {
    const std::string calibrate =
        "F/cv::fisheye::calibrate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Size_<int>]ConstRef,"
        "[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,"
        "[cv::_OutputArray]ConstRef,[int],[cv::TermCriteria]#[double]";
    const std::string stereo =
        "F/cv::fisheye::stereoCalibrate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,"
        "[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,"
        "[cv::_InputOutputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],"
        "[cv::TermCriteria]#[double]";
    // Three views of a 4x4 grid, its image points on circles around the centre.
    cv::Mat grid(16, 1, CV_32FC3), seen(16, 1, CV_32FC2);
    for (int i = 0; i < 16; ++i) {
        grid.at<cv::Vec3f>(i) = cv::Vec3f(5.f * (i % 4), 5.f * (i / 4), 0);
        const double a = i * CV_PI / 8, r = 16 + i % 3;
        seen.at<cv::Vec2f>(i) = cv::Vec2f(static_cast<float>(32 + r * std::cos(a)), static_cast<float>(32 + r * std::sin(a)));
    }
    struct Criteria {
        int type, count;
        double epsilon;
        outcomes::End end;
        const char* refusal = kInvalidArgument;  // of the stereo calibration, where it hangs
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Criteria& c : {Criteria{0, 10, 0.01, outcomes::End::Hangs,
                                       "InvalidArgument: criteria of type 0 and epsilon 0.01 never stop the fisheye "
                                       "calibration: give COUNT (1), EPS (2) with an epsilon of 0 or more, or both (3)"},
                              Criteria{-1, 10, 0.01, outcomes::End::Hangs},
                              Criteria{INT_MAX, INT_MAX, 1e300, outcomes::End::Hangs},
                              Criteria{cv::TermCriteria::EPS, 10, nan, outcomes::End::Hangs},
                              Criteria{cv::TermCriteria::EPS, 10, -1, outcomes::End::Hangs},
                              // The neighbours.
                              Criteria{cv::TermCriteria::COUNT, 10, nan, outcomes::End::Returns},
                              Criteria{cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 5, nan, outcomes::End::Returns},
                              Criteria{cv::TermCriteria::EPS, 10, 1e300, outcomes::End::Returns}}) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.count << " " << c.epsilon);
        const cv::TermCriteria criteria(c.type, c.count, c.epsilon);
        Objects o;
        std::vector<cv::Mat>& points = o.make<std::vector<cv::Mat>>(std::vector<cv::Mat>{grid, grid, grid});
        std::vector<cv::Mat>& images = o.make<std::vector<cv::Mat>>(std::vector<cv::Mat>{seen, seen, seen});
        std::vector<cv::Mat>& rotations = o.make<std::vector<cv::Mat>>();
        std::vector<cv::Mat>& translations = o.make<std::vector<cv::Mat>>();
        cv::Mat& k = o.make<cv::Mat>();
        cv::Mat& d = o.make<cv::Mat>();
        const HArray objects = o.inVec(points), imagePoints = o.inVec(images), size = o.size(64, 64), kk = o.io(k),
                     dd = o.io(d), rv = o.outVec(rotations), tv = o.outVec(translations), flags = i64(0),
                     stop = o.criteria(c.type, c.count, c.epsilon);
        follows::expectFollows(
            calibrate, {&objects, &imagePoints, &size, &kk, &dd, &rv, &tv, &flags, &stop}, c.end,
            [&] {
                cv::Mat k0, d0;
                std::vector<cv::Mat> r0, t0;
                cv::fisheye::calibrate(points, images, cv::Size(64, 64), k0, d0, r0, t0, 0, criteria);
            },
            [&](const testhost::CallResult& r) {
                ASSERT_EQ(r.errorCalls, 0) << r.errorMessage;
                cv::Mat k0, d0;
                std::vector<cv::Mat> r0, t0;
                const double error = cv::fisheye::calibrate(points, images, cv::Size(64, 64), k0, d0, r0, t0, 0, criteria);
                EXPECT_EQ(libtest::realOf(r), error);
                EXPECT_TRUE(sameMat(k, k0));
                EXPECT_TRUE(sameMat(d, d0));
            });
        if (c.end != outcomes::End::Hangs) continue;
        // The stereo calibration loops without end on the same criteria.
        cv::Mat& k2 = o.make<cv::Mat>(cv::Mat::eye(3, 3, CV_64F) * 20);
        cv::Mat& d2 = o.make<cv::Mat>(cv::Mat::zeros(4, 1, CV_64F));
        k2.at<double>(2, 2) = 1;
        cv::Mat& rot = o.make<cv::Mat>();
        cv::Mat& shift = o.make<cv::Mat>();
        const HArray k1h = o.io(k2), d1h = o.io(d2), k2h = o.io(k2), d2h = o.io(d2), rh = o.out(rot), th = o.out(shift),
                     fixed = i64(cv::fisheye::CALIB_FIX_INTRINSIC);
        EXPECT_TRUE(survivesInChild([&] {
            return refusedWith(
                call(stereo, {&objects, &imagePoints, &imagePoints, &k1h, &d1h, &k2h, &d2h, &size, &rh, &th, &fixed, &stop}),
                c.refusal);
        }, 30));
    }
}

// ---- quad corner refinement ----

class ImgprocGuards : public libtest::LibraryTest {};

using follows::expectFollows;
using outcomes::End;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// find4QuadCornerSubpix takes the region around each corner as a submatrix
// of the image, whose check sums its origin and extent in int: a corner and
// region so far out that the sums overflow pass it, and the histogram of
// the region reads far outside the image (of the depths it counts). Regions
// the check refuses, depths the histogram refuses, and regions inside are
// the library's.
TEST_F(ImgprocGuards, QuadCornerRegionsNeedSumsWithinTheIntRange) {
    const std::string key =
        "F/cv::find4QuadCornerSubpix@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Size_<int>]#[bool]";
    Objects o;
    cv::Mat& corners = o.make<cv::Mat>();
    const HArray io = o.io(corners);
    const cv::Mat bytes = filled(8, 8, CV_8UC1, 1);
    cv::Mat words, doubles;
    bytes.convertTo(words, CV_16U);
    bytes.convertTo(doubles, CV_64F);
    constexpr int kHalf = 1073741823;  // a region of 2^31 - 1 pixels a side
    struct Region {
        const char* what;
        const cv::Mat& image;
        cv::Point2f corner;
        int half;
        End end;
    };
    for (const Region& k : {Region{"bytes, overflowing", bytes, {2.147e9f, 2.147e9f}, kHalf, End::Dies},
                            Region{"16-bit words, overflowing", words, {2.147e9f, 2.147e9f}, kHalf, End::Dies},
                            // The neighbours.
                            Region{"doubles, overflowing", doubles, {2.147e9f, 2.147e9f}, kHalf, End::Throws},
                            Region{"bytes, outside without overflow", bytes, {1073741825.0f, 1073741825.0f}, kHalf, End::Throws},
                            Region{"bytes, a far corner", bytes, {1e9f, 1e9f}, 5, End::Throws},
                            Region{"bytes, a NaN corner", bytes, {kNaN, kNaN}, 1, End::Throws},
                            Region{"bytes, inside", bytes, {4, 4}, 2, End::Returns}}) {
        SCOPED_TRACE(k.what);
        const cv::Mat initial = (cv::Mat_<float>(1, 2) << k.corner.x, k.corner.y);
        const auto direct = [&](cv::Mat& points) {
            points = initial.clone();
            return cv::find4QuadCornerSubpix(k.image, points, cv::Size(k.half, k.half));
        };
        const HArray image = o.in(k.image), region = o.size(k.half, k.half);
        corners = initial.clone();
        expectFollows(
            key, {&image, &io, &region}, k.end,
            [&] {
                cv::Mat points;
                direct(points);
            },
            [&](const testhost::CallResult& r) {
                const HArray found = one(r);
                cv::Mat expected;
                EXPECT_EQ(found.scalarValue<long long>(), direct(expected) ? 1 : 0);  // a bool as int64
                EXPECT_TRUE(sameMat(corners, expected));
            });
    }
    // The reason, exactly.
    corners = (cv::Mat_<float>(1, 2) << 2.147e9f, 2.147e9f);
    const HArray image = o.in(bytes), region = o.size(kHalf, kHalf);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, {&image, &io, &region}),
                           "InvalidArgument: corner 0 of corners, (2.147e+09, 2.147e+09), with region_size "
                           "1073741823x1073741823 puts its region at (1073258240, 1073258240), whose sums with its extent "
                           "wrap in int past the submatrix check: the region lies outside the 8x8 image, and "
                           "find4QuadCornerSubpix reads it there");
    }));
}

}  // namespace QX_UNIT
}  // namespace
