// A vector reads its elements back as one row (1 by n), whatever shape the
// library made them in, and a device matrix of one column (n by 1) copied
// into one is downloaded row by row at the step of that whole row, past the
// vector's elements. The library copies its callers' points into vectors of
// its own so; the copy is shown on a vector with room to spare behind its
// elements (filled with a marker), which shows the write past its end without
// damaging the heap.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/boundobjects.hpp"
#include "common/errors.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace freetest;

class VectorOutputs : public libtest::LibraryTest {};

using Points = std::vector<cv::Point2f>;
enum class Direct { WritesPastTheEnd, Returns, Throws };

// How the library's own call ends on a vector with room behind its elements.
Direct directEnd(const std::function<void(Points&)>& call, Points& result) {
    const cv::Point2f marker(-12345.f, 54321.f);
    constexpr std::size_t kRoom = 256;
    result.assign(kRoom, marker);
    result.clear();  // the storage, and the markers in it, stay
    try {
        call(result);
    } catch (const cv::Exception&) {
        return Direct::Throws;
    }
    const cv::Point2f* storage = result.data();
    for (std::size_t i = result.size(); i < kRoom; ++i)
        if (storage[i] != marker) return Direct::WritesPastTheEnd;
    return Direct::Returns;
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
    for (int i = 0; i < 10; ++i) points.at<cv::Point2f>(i) = cv::Point2f(static_cast<float>(i), static_cast<float>(2 * i));
    cv::UMat &column = o.make<cv::UMat>(), &row = o.make<cv::UMat>();
    points.copyTo(column);
    points.reshape(2, 1).copyTo(row);
    Points copied;
    ASSERT_EQ(directEnd([&](Points& v) { cv::_InputArray(column).copyTo(v); }, copied), Direct::WritesPastTheEnd);
    cv::Mat& lines = o.make<cv::Mat>();
    const HArray out = o.out(lines), linesMax = i64(5), threshold = i64(2), minRho = f64(-20), maxRho = f64(20),
                 rhoStep = f64(1), minTheta = f64(0), maxTheta = f64(CV_PI), thetaStep = f64(CV_PI / 180);
    const auto args = [&](const HArray& in) {
        return std::vector<const HArray*>{&in, &out, &linesMax, &threshold, &minRho, &maxRho, &rhoStep, &minTheta, &maxTheta, &thetaStep};
    };
    const HArray uc = o.handle(o.make<cv::_InputArray>(column));
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(key, args(uc)),
                           "InvalidArgument: point is a device matrix of 10 rows and one column of float pairs: "
                           "HoughLinesPointSet copies it row by row past the vector of points it reads it into; give the "
                           "points as one row");
    }));
    for (const cv::_InputArray& in : {cv::_InputArray(row), cv::_InputArray(points)}) {
        const HArray h = o.handle(o.make<cv::_InputArray>(in));
        lines = cv::Mat();
        expectSilent(call(key, args(h)));
        cv::Mat expected;
        cv::HoughLinesPointSet(in, expected, 5, 2, -20, 20, 1, 0, CV_PI, CV_PI / 180);
        EXPECT_TRUE(sameMat(lines, expected));
    }

    const std::string kGrid =
        "F/cv::findCirclesGrid@[cv::_InputArray]ConstRef,[cv::Size_<int>],[cv::_OutputArray]ConstRef,[int],"
        "[cv::Ptr<cv::Feature2D>]ConstRef#[bool]";
    const HArray noDetector = o.handle(o.make<cv::Ptr<cv::Feature2D>>()), pattern = o.size(2, 5),
                 symmetric = i64(cv::CALIB_CB_SYMMETRIC_GRID);
    cv::Mat& centers = o.make<cv::Mat>();
    const HArray centersOut = o.out(centers);
    EXPECT_TRUE(survivesInChild([&] {
        return refusedWith(call(kGrid, {&uc, &pattern, &centersOut, &symmetric, &noDetector}),
                           "InvalidArgument: image is a device matrix of 10 rows and one column of float pairs, which "
                           "findCirclesGrid without a blobDetector copies row by row past its vector of candidate centres: "
                           "give the centres as one row");
    }));
    for (const cv::_InputArray& in : {cv::_InputArray(row), cv::_InputArray(points)}) {
        const HArray h = o.handle(o.make<cv::_InputArray>(in));
        centers = cv::Mat();
        cv::Mat expected;
        const bool found =
            cv::findCirclesGrid(in, {2, 5}, expected, cv::CALIB_CB_SYMMETRIC_GRID, cv::Ptr<cv::Feature2D>());
        EXPECT_EQ(one(call(kGrid, {&h, &pattern, &centersOut, &symmetric, &noDetector})).scalarValue<long long>(), found ? 1 : 0);
        EXPECT_TRUE(sameMat(centers, expected));
    }
}

}  // namespace QX_UNIT
}  // namespace
