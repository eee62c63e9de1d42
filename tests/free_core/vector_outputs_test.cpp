// A vector output reads its elements back as one row (1 by n), whatever shape
// the library made them in: a device matrix of one column (n by 1) copied
// into one is downloaded row by row at the step of that whole row, and a
// one-column image flipped vertically into one is written so, past the
// vector's elements. Each case runs the library directly first on a vector
// with room to spare behind its elements (filled with a marker), which shows
// the write past its end without damaging the heap: where it writes there the
// key is refused with one report (in a child); where it returns the key's
// result is the library's; where it throws the key reports its message.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/errors.hpp"
#include "free_core/follows.hpp"
#include "free_core/objects.hpp"

namespace {

using namespace errors;
using namespace freetest;
using follows::filled;

// Pins down how keys taking an OpenCV output array behave on a std::vector of float pairs by
// running each operation twice, once straight through the library and once through its key.
// directEnd classifies the direct run, and that verdict must match the end written in the test
// before the key is judged by refusal, error message or equal elements. The second test applies
// the same probe to a copy that two functions make internally, then compares their results on
// inputs whose copy fits. Both tests reuse one output object across calls, so it is emptied before
// each call whose result is compared.
class VectorOutputs : public libtest::LibraryTest {};

using Points = std::vector<cv::Point2f>;
// The end is an expectation written into each case, not merely observed, so a library that starts
// to behave differently fails the test instead of silently changing which check the key gets.
enum class Direct { WritesPastTheEnd, Returns, Throws };

// How the library's own call ends on a vector with room behind its elements.
Direct directEnd(const std::function<void(Points&)>& call, Points& result) {
    const cv::Point2f marker(-12345.f, 54321.f);
    // Room for the farthest stray write: ten pairs written as a column at the step of a ten-pair
    // row put row 1 at element 10 and row 9 at element 90, well below 256. Longer inputs need this
    // raised, since n elements reach index (n - 1) * n.
    constexpr std::size_t kRoom = 256;
    result.assign(kRoom, marker);
    // Clearing sets the size to 0 but keeps the capacity, so the call can size the vector to ten
    // without reallocating, and elements 10 to 255 still hold the marker afterwards.
    result.clear();  // the storage, and the markers in it, stay
    try {
        call(result);
    } catch (const cv::Exception&) {
        // Only OpenCV's own exception counts as an end; another type leaves this function and
        // fails the test. The message is dropped here, so a caller that needs it has to run the
        // call again.
        return Direct::Throws;
    }
    const cv::Point2f* storage = result.data();
    // Starts at the size the call left, so with ten results elements 10 to 255 are compared. A
    // changed marker there means a write beyond what the vector reports as its own.
    for (std::size_t i = result.size(); i < kRoom; ++i)
        if (storage[i] != marker) return Direct::WritesPastTheEnd;
    return Direct::Returns;
}

TEST_F(VectorOutputs, OneColumnResultsStayInsideTheVector) {
    Objects o;
    // CV_32FC2 has the layout of cv::Point2f, so column and row fit the vector's element type. The
    // single-channel floats do not, which is what makes their copy throw.
    const cv::Mat column = filled(10, 1, CV_32FC2, 1), row = filled(1, 10, CV_32FC2, 2), floats = filled(10, 1, CV_32FC1, 3);
    cv::UMat &uColumn = o.make<cv::UMat>(), &uRow = o.make<cv::UMat>(), &uFloats = o.make<cv::UMat>();
    column.copyTo(uColumn);
    row.copyTo(uRow);
    floats.copyTo(uFloats);
    Points& result = o.make<Points>();
    // This one proxy stays bound to result for the whole test, so result has to be emptied in
    // place between cases, not replaced by another vector.
    const HArray out = o.handle(o.make<cv::_OutputArray>(result));
    // A device matrix gets two kinds of handle: uc and ur are the UMat itself, the object that
    // UMat member keys are called on, while ucIn, urIn and ufIn are input proxies, for free
    // functions and for the proxy's own copyTo.
    const HArray cIn = o.in(column), uc = o.handle(uColumn), ur = o.handle(uRow),
                 ucIn = o.handle(o.make<cv::_InputArray>(uColumn)), urIn = o.handle(o.make<cv::_InputArray>(uRow)),
                 ufIn = o.handle(o.make<cv::_InputArray>(uFloats)), none = o.noArray();
    std::vector<HArray> kept;
    const auto num = [&](double v) { return &kept.emplace_back(f64(v)); };
    const auto integer = [&](long long v) { return &kept.emplace_back(i64(v)); };
    const auto size = [&](int w, int h) { return &kept.emplace_back(o.size(w, h)); };
    // The helpers above hand out pointers into kept, so it must not grow after the first of them
    // is called. The table below adds 23 values; beyond 64 a reallocation would leave the earlier
    // cases with dangling pointers.
    kept.reserve(64);
    const std::string kCopyTo = "MF/cv::UMat/copyTo@[cv::_OutputArray]ConstRef#[void]";
    const std::string kCopyToMasked = "MF/cv::UMat/copyTo@[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
    const std::string kProxyCopyTo = "MF/cv::_InputArray/copyTo@[cv::_OutputArray]ConstRef#[void]";
    const std::string kConvert = "MF/cv::UMat/convertTo@[cv::_OutputArray]ConstRef,[int],[double],[double]#[void]";
    const std::string kFreeCopy = "F/cv::copyTo@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]";
    const std::string kPow = "F/cv::pow@[cv::_InputArray]ConstRef,[double],[cv::_OutputArray]ConstRef#[void]";
    const std::string kFlip = "F/cv::flip@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
    const std::string kRotate = "F/cv::rotate@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]";
    // The cases may pass fewer handles than a key names parameters: blurring passes four of six.
    // The matching direct call leaves out the same trailing arguments, so both sides run with the
    // same defaults.
    const std::string kBlur =
        "F/cv::GaussianBlur@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::Size_<int>],[double],[double],[int]#[void]";
    const std::string kErode =
        "F/cv::erode@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],"
        "[cv::Scalar_<double>]ConstRef#[void]";
    const std::string kDilate =
        "F/cv::dilate@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Point_<int>],[int],[int],"
        "[cv::Scalar_<double>]ConstRef#[void]";
    // A kernel of a single set element makes dilation leave each pixel as it is, so that case
    // comes down to a plain copy.
    const cv::Mat one(1, 1, CV_8U, cv::Scalar(1));
    const HArray oneIn = o.in(one), anchor = o.point(-1, -1);
    // The handles are held by pointer and direct captures the matrices by reference, so both must
    // outlive the table. The arguments in key order and those inside direct are written separately
    // and have to be changed together.
    struct Case {
        std::string what, key;
        std::vector<const HArray*> in;
        std::function<void(Points&)> direct;
        Direct end;
    };
    // The first group holds operations that reduce to a copy, such as scale 1 to the same type or
    // a blur 3 wide over one column, and flips that reorder rows. Each neighbour changes a detail
    // that avoids the stray write: a row for a column, a host matrix for a device one, or scale 2
    // for scale 1.
    const std::vector<Case> cases = {
        {"a device column's copy", kCopyTo, {&uc, &out}, [&](Points& v) { uColumn.copyTo(v); }, Direct::WritesPastTheEnd},
        {"its copy without a mask", kCopyToMasked, {&uc, &out, &none}, [&](Points& v) { uColumn.copyTo(v, cv::noArray()); },
         Direct::WritesPastTheEnd},
        {"a proxy's copy of it", kProxyCopyTo, {&ucIn, &out}, [&](Points& v) { cv::_InputArray(uColumn).copyTo(v); },
         Direct::WritesPastTheEnd},
        {"its conversion to its own type", kConvert, {&uc, &out, integer(-1), num(1), num(0)},
         [&](Points& v) { uColumn.convertTo(v, -1, 1, 0); }, Direct::WritesPastTheEnd},
        {"the free copy without a mask", kFreeCopy, {&ucIn, &out, &none}, [&](Points& v) { cv::copyTo(uColumn, v, cv::noArray()); },
         Direct::WritesPastTheEnd},
        {"its first power", kPow, {&ucIn, num(1), &out}, [&](Points& v) { cv::pow(uColumn, 1, v); }, Direct::WritesPastTheEnd},
        {"its flip about the vertical axis", kFlip, {&ucIn, &out, integer(1)}, [&](Points& v) { cv::flip(uColumn, v, 1); },
         Direct::WritesPastTheEnd},
        {"a column flipped vertically", kFlip, {&cIn, &out, integer(0)}, [&](Points& v) { cv::flip(column, v, 0); },
         Direct::WritesPastTheEnd},
        {"a column flipped about both axes", kFlip, {&cIn, &out, integer(-1)}, [&](Points& v) { cv::flip(column, v, -1); },
         Direct::WritesPastTheEnd},
        {"a column turned half a turn", kRotate, {&cIn, &out, integer(cv::ROTATE_180)},
         [&](Points& v) { cv::rotate(column, v, cv::ROTATE_180); }, Direct::WritesPastTheEnd},
        {"a device column blurred by one element", kBlur, {&ucIn, &out, size(1, 1), num(0)},
         [&](Points& v) { cv::GaussianBlur(uColumn, v, {1, 1}, 0); }, Direct::WritesPastTheEnd},
        {"a device column blurred across its one column", kBlur, {&ucIn, &out, size(3, 1), num(0)},
         [&](Points& v) { cv::GaussianBlur(uColumn, v, {3, 1}, 0); }, Direct::WritesPastTheEnd},
        {"a device column eroded no times", kErode, {&ucIn, &out, &none, &anchor, integer(0)},
         [&](Points& v) { cv::erode(uColumn, v, cv::noArray(), {-1, -1}, 0); }, Direct::WritesPastTheEnd},
        {"a device column dilated by one element", kDilate, {&ucIn, &out, &oneIn},
         [&](Points& v) { cv::dilate(uColumn, v, one); }, Direct::WritesPastTheEnd},
        // The neighbours.
        {"a device row's copy", kCopyTo, {&ur, &out}, [&](Points& v) { uRow.copyTo(v); }, Direct::Returns},
        {"a column's copy", kProxyCopyTo, {&cIn, &out}, [&](Points& v) { cv::_InputArray(column).copyTo(v); }, Direct::Returns},
        {"a device column of floats into float pairs", kProxyCopyTo, {&ufIn, &out},
         [&](Points& v) { cv::_InputArray(uFloats).copyTo(v); }, Direct::Throws},
        {"a device column's conversion, scaled", kConvert, {&uc, &out, integer(-1), num(2), num(0)},
         [&](Points& v) { uColumn.convertTo(v, -1, 2, 0); }, Direct::Returns},
        {"a device row's first power", kPow, {&urIn, num(1), &out}, [&](Points& v) { cv::pow(uRow, 1, v); }, Direct::Returns},
        {"a column flipped about the vertical axis", kFlip, {&cIn, &out, integer(1)}, [&](Points& v) { cv::flip(column, v, 1); },
         Direct::Returns},
        {"a row flipped vertically", kFlip, {&urIn, &out, integer(0)}, [&](Points& v) { cv::flip(uRow, v, 0); }, Direct::Returns},
        {"a column turned a quarter", kRotate, {&cIn, &out, integer(cv::ROTATE_90_CLOCKWISE)},
         [&](Points& v) { cv::rotate(column, v, cv::ROTATE_90_CLOCKWISE); }, Direct::Returns},
        {"a device row blurred by one element", kBlur, {&urIn, &out, size(1, 1), num(0)},
         [&](Points& v) { cv::GaussianBlur(uRow, v, {1, 1}, 0); }, Direct::Returns},
        {"a device row eroded no times", kErode, {&urIn, &out, &none, &anchor, integer(0)},
         [&](Points& v) { cv::erode(uRow, v, cv::noArray(), {-1, -1}, 0); }, Direct::Returns},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Points direct;
        // Runs before the key is touched, and a mismatch ends the whole test, since the branches
        // below mean nothing if the library ended otherwise. It also leaves the library's elements
        // in direct for the comparison.
        ASSERT_EQ(directEnd(k.direct, direct), k.end);
        if (k.end == Direct::WritesPastTheEnd) {
            expectRefusedInChild(k.key, k.in);
        } else if (k.end == Direct::Throws) {
            // The library is run a second time, on a fresh vector, to obtain its message.
            expectError(call(k.key, k.in), kStd, opencvError([&] {
                            Points v;
                            k.direct(v);
                        }));
        } else {
            // Empties what an earlier case left, so a key that wrote nothing cannot pass on old
            // elements.
            result.clear();
            expectSilent(call(k.key, k.in));
            EXPECT_EQ(result, direct);
        }
    }
}

// The point-set line transform, and the circle grid finder without a blob
// detector, copy their points into a vector of float pairs of their own
// first, by the same copy: a device column of float pairs is refused; a device
// row and a column of a matrix are the library's.
TEST_F(VectorOutputs, PointSetsAreCopiedInsideTheTransformsVector) {
    const std::string key =
        "F/cv::HoughLinesPointSet@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[double],[double],[double],"
        "[double],[double],[double]#[void]";
    Objects o;
    cv::Mat points(10, 1, CV_32FC2);
    // The points lie on y = 2x, from (0, 0) to (9, 18). They share the line with rho 0 and theta
    // near 153.4 degrees, inside the ranges searched below, so the threshold of 2 is passed and
    // there are lines to compare.
    for (int i = 0; i < 10; ++i) points.at<cv::Point2f>(i) = cv::Point2f(static_cast<float>(i), static_cast<float>(2 * i));
    cv::UMat &column = o.make<cv::UMat>(), &row = o.make<cv::UMat>();
    points.copyTo(column);
    // Two channels and one row turn the same ten pairs into a 1 by 10 matrix, so row and column
    // differ in shape alone.
    points.reshape(2, 1).copyTo(row);
    Points copied;
    // Probes the copy by itself, because the vector inside the transform cannot be given spare
    // room from here.
    ASSERT_EQ(directEnd([&](Points& v) { cv::_InputArray(column).copyTo(v); }, copied), Direct::WritesPastTheEnd);
    cv::Mat& lines = o.make<cv::Mat>();
    const HArray out = o.out(lines), linesMax = i64(5), threshold = i64(2), minRho = f64(-20), maxRho = f64(20),
                 rhoStep = f64(1), minTheta = f64(0), maxTheta = f64(CV_PI), thetaStep = f64(CV_PI / 180);
    // The list stores the address of in, so callers must pass a named handle that lives until the
    // call is over; a temporary would dangle.
    const auto args = [&](const HArray& in) {
        return std::vector<const HArray*>{&in, &out, &linesMax, &threshold, &minRho, &maxRho, &rhoStep, &minTheta, &maxTheta, &thetaStep};
    };
    const HArray uc = o.handle(o.make<cv::_InputArray>(column));
    expectRefusedInChild(key, args(uc));
    for (const cv::_InputArray& in : {cv::_InputArray(row), cv::_InputArray(points)}) {
        const HArray h = o.handle(o.make<cv::_InputArray>(in));
        // Assigning an empty matrix resets the object that out refers to, so a result of the
        // previous input cannot stand in for this one.
        lines = cv::Mat();
        expectSilent(call(key, args(h)));
        cv::Mat expected;
        // These literals repeat the values behind the handles above, in the same order; changing
        // one side alone would compare two different searches.
        cv::HoughLinesPointSet(in, expected, 5, 2, -20, 20, 1, 0, CV_PI, CV_PI / 180);
        EXPECT_TRUE(sameMat(lines, expected));
    }

    const std::string kGrid =
        "F/cv::findCirclesGrid@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int],"
        "[cv::Ptr<cv::Feature2D>]ConstRef#[bool]";
    // The null detector makes the finder take its input as the centres themselves. A 2 by 5
    // pattern needs ten of them, the number of points made above.
    const HArray noDetector = o.handle(o.make<cv::Ptr<cv::Feature2D>>()), pattern = o.size(2, 5),
                 symmetric = i64(cv::CALIB_CB_SYMMETRIC_GRID);
    cv::Mat& centers = o.make<cv::Mat>();
    const HArray centersOut = o.out(centers);
    expectRefusedInChild(kGrid, {&uc, &pattern, &centersOut, &symmetric, &noDetector});
    for (const cv::_InputArray& in : {cv::_InputArray(row), cv::_InputArray(points)}) {
        const HArray h = o.handle(o.make<cv::_InputArray>(in));
        centers = cv::Mat();
        cv::Mat expected;
        const bool found =
            cv::findCirclesGrid(in, {2, 5}, expected, cv::CALIB_CB_SYMMETRIC_GRID, cv::Ptr<cv::Feature2D>());
        // Points on one line need not form a grid, so the test does not demand success: the key
        // has to give the library's answer, with its bool read back as 1 or 0, and the centres are
        // compared either way.
        EXPECT_EQ(one(call(kGrid, {&h, &pattern, &centersOut, &symmetric, &noDetector})).scalarValue<long long>(), found ? 1 : 0);
        EXPECT_TRUE(sameMat(centers, expected));
    }
}

}  // namespace
