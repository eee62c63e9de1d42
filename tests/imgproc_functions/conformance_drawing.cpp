// The image-processing conformance table (conformance_test.cpp): drawing.
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"
#include "imgproc_functions/conformancecases.hpp"

namespace imgproc_conformance {

// Builds the table of drawing cases, pairing a signature string with a callback that makes the
// matching OpenCV call. The string lists the parameter types after @ and the return type after #.
// A callback asks its Run for one entry per parameter, in that same order, and then passes the
// entries on. The requests sit in separate declarations because C++ leaves the evaluation order of
// function arguments unspecified, while successive declarators run left to right. Drawn pixels
// travel back through the references the Run handed out, so void functions return an empty Vals
// and the others return their result in it.
std::vector<Case> drawingCases() {
    return {
        // ---- drawing ----
        {"F/cv::line@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             // img refers to the object handed out by the Run and must stay valid through the six
             // requests that follow, because cv::line writes to it last.
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC3));
             // The ends are 13 columns and 9 rows apart, so an 8-connected line of thickness 1
             // covers max(13, 9) + 1 = 14 pixels.
             const cv::Point a = r.point(1, 2), b = r.point(14, 11);
             // Three components matter here because the canvas has three channels; the
             // single-channel canvases below use just the first component.
             const cv::Scalar c = r.scalar(10, 20, 30);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             // shift counts the fractional bits in the coordinates. With 0 they are whole pixels;
             // with 1 the end (14, 11) would mean (7, 5.5).
             const int shift = r.i(0);
             cv::line(img, a, b, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::arrowedLine@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int],[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point a = r.point(1, 2), b = r.point(14, 11);
             const cv::Scalar c = r.scalar(200);
             const int thickness = r.i(1);
             const int line_type = r.i(8);
             const int shift = r.i(0);
             // A fraction of the arrow's length, not a pixel count: the shaft is sqrt(13*13 +
             // 9*9), about 15.8 long, so 0.1 gives head strokes of about 1.6 pixels.
             const double tipLength = r.d(0.1);
             cv::arrowedLine(img, a, b, c, thickness, line_type, shift, tipLength);
             return {};
         }},
        {"F/cv::rectangle@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             // Both corners belong to the outline, so it spans columns 2 to 12 and rows 3 to 9,
             // which is 11 by 7 pixels.
             const cv::Point a = r.point(2, 3), b = r.point(12, 9);
             const cv::Scalar c = r.scalar(99);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::rectangle(img, a, b, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::rectangle@[cv::_InputOutputArray]ConstRef,[cv::Rect_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             // The far edge of a Rect is exclusive: 9 by 6 from (2, 3) ends at pixel (10, 8). The
             // outline is therefore smaller than the one in the two-point case.
             const cv::Rect box = r.rect(2, 3, 9, 6);
             const cv::Scalar c = r.scalar(99);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::rectangle(img, box, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::circle@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[int],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point p = r.point(8, 7);
             // Around (8, 7) this reaches columns 3 to 13 and rows 2 to 12, so the 16 by 16 canvas
             // clips nothing.
             const int radius = r.i(5);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::circle(img, p, radius, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::ellipse@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Size_<int>],[double],[double],[double],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             const cv::Point p = r.point(8, 7);
             // These are half-axes, so the full ellipse is 12 long and 6 wide before the 20 degree
             // rotation.
             const cv::Size axes = r.size(6, 3);
             const double angle = r.d(20.0);
             const double startAngle = r.d(0.0);
             // Stopping at 270 leaves a quarter of the outline open, which makes the start and end
             // angles visible in the pixels.
             const double endAngle = r.d(270.0);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::ellipse(img, p, axes, angle, startAngle, endAngle, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::ellipse@[cv::_InputOutputArray]ConstRef,[cv::RotatedRect]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(16, 16, CV_8UC1));
             // A RotatedRect carries full side lengths, so 10 by 6 means half-axes of 5 and 3.
             // This overload has no shift parameter, hence one request fewer at the end.
             const cv::RotatedRect box = r.rotatedRect({8, 8}, {10, 6}, 25);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             cv::ellipse(img, box, c, thickness, lineType);
             return {};
         }},
        {"F/cv::drawMarker@[cv::_InputOutputArray]ConstRef,[cv::Point_<int>],[cv::Scalar_<double>]ConstRef,[int],[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(32, 32, CV_8UC1));
             const cv::Point p = r.point(16, 15);
             const cv::Scalar c = r.scalar(150);
             const int markerType = r.i(cv::MARKER_CROSS);
             // A cross of size 20 reaches 10 pixels each way from (16, 15), to columns 6 and 26
             // and rows 5 and 25. That needs the larger 32 by 32 canvas.
             const int markerSize = r.i(20);
             const int thickness = r.i(1);
             const int line_type = r.i(8);
             cv::drawMarker(img, p, c, markerType, markerSize, thickness, line_type);
             return {};
         }},
        {"F/cv::fillConvexPoly@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             // fillConvexPoly takes one point set, so the contour goes in as a plain matrix;
             // fillPoly and polylines below take a list of contours.
             const cv::Mat& pts = r.in(contour());
             const cv::Scalar c = r.scalar(150);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::fillConvexPoly(img, pts, c, lineType, shift);
             return {};
         }},
        {"F/cv::fillPoly@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::Scalar_<double>]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const auto& pts = r.inVec({contour()});
             const cv::Scalar c = r.scalar(150);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             const cv::Point offset = r.point(0, 0);
             cv::fillPoly(img, pts, c, lineType, shift, offset);
             return {};
         }},
        {"F/cv::polylines@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[bool],[cv::Scalar_<double>]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const auto& pts = r.inVec({contour()});
             // true adds the segment from the last vertex back to the first.
             const bool isClosed = r.b(true);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const int shift = r.i(0);
             cv::polylines(img, pts, isClosed, c, thickness, lineType, shift);
             return {};
         }},
        {"F/cv::drawContours@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[cv::Scalar_<double>]ConstRef,[int],[int],[cv::_InputArray]ConstRef,[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(26, 26, CV_8UC1));
             const auto& pts = r.inVec({contour()});
             // A negative index draws all contours in the list, here a list of one.
             const int contourIdx = r.i(-1);
             const cv::Scalar c = r.scalar(150);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             // Holds the place of the hierarchy parameter, which is cv::noArray() in the call.
             // Without this request the entries after it would no longer line up with the
             // signature.
             r.none();
             // OpenCV consults maxLevel only when a hierarchy is given, so it has no effect on
             // these pixels.
             const int maxLevel = r.i(INT_MAX);
             const cv::Point offset = r.point(0, 0);
             cv::drawContours(img, pts, contourIdx, c, thickness, lineType, cv::noArray(), maxLevel, offset);
             return {};
         }},
        {"F/cv::clipLine@[cv::Size_<int>],[cv::Point_<int>]Ref,[cv::Point_<int>]Ref#[bool]",
         [](Run& r) -> Vals {
             const cv::Size s = r.size(10, 8);
             // clipLine rewrites both points in place, so a and b must be references. The line
             // rises 3 rows over 25 columns and is at y 3.6 for x = 0 and y 4.68 for x = 9. Both
             // lie within rows 0 to 7, so just the left and right borders cut it.
             cv::Point &a = r.twin(cv::Point(-5, 3)), &b = r.twin(cv::Point(20, 6));
             return {static_cast<long long>(cv::clipLine(s, a, b))};
         }},
        {"F/cv::clipLine@[cv::Rect_<int>],[cv::Point_<int>]Ref,[cv::Point_<int>]Ref#[bool]",
         [](Run& r) -> Vals {
             const cv::Rect box = r.rect(2, 2, 10, 8);
             // The same line against a region that does not start at the origin: columns 2 to 11,
             // rows 2 to 9. The cuts now fall at y 3.84 and y 4.92.
             cv::Point &a = r.twin(cv::Point(-5, 3)), &b = r.twin(cv::Point(20, 6));
             return {static_cast<long long>(cv::clipLine(box, a, b))};
         }},
        {"F/cv::ellipse2Poly@[cv::Point_<int>],[cv::Size_<int>],[int],[int],[int],[int],[std::__1::vector<cv::Point_<int>, std::__1::allocator<cv::Point_<int>>>]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Point c = r.point(10, 8);
             const cv::Size axes = r.size(6, 4);
             const int angle = r.i(15);
             const int arcStart = r.i(0);
             const int arcEnd = r.i(300);
             // Steps of 10 from 0 to 300 give 31 vertices. The integer overload rounds them and
             // drops consecutive repeats, so 31 is the upper limit.
             const int delta = r.i(10);
             // The element type is given twice, as template argument and as text, and the text has
             // to match the spelling inside the signature string.
             std::vector<cv::Point>& pts = r.classVecTwin<cv::Point>("cv::Point_<int>", {});
             cv::ellipse2Poly(c, axes, angle, arcStart, arcEnd, delta, pts);
             return {};
         }},
        {"F/cv::ellipse2Poly@[cv::Point_<double>],[cv::Size_<double>],[int],[int],[int],[int],[std::__1::vector<cv::Point_<double>, std::__1::allocator<cv::Point_<double>>>]Ref#[void]",
         [](Run& r) -> Vals {
             // The fractional centre and axis would not survive conversion to the integer
             // overload; the angles remain whole degrees in both.
             const cv::Point2d c = r.point2d(10.5, 8.25);
             const cv::Size2d axes = r.size2d(6.5, 4);
             const int angle = r.i(15);
             const int arcStart = r.i(0);
             const int arcEnd = r.i(300);
             const int delta = r.i(10);
             std::vector<cv::Point2d>& pts = r.classVecTwin<cv::Point2d>("cv::Point_<double>", {});
             cv::ellipse2Poly(c, axes, angle, arcStart, arcEnd, delta, pts);
             return {};
         }},
        {"F/cv::putText@[cv::_InputOutputArray]ConstRef,[std::string]ConstRef,[cv::Point_<int>],[int],[double],[cv::Scalar_<double>],[int],[int],[bool]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& img = r.io(cv::Mat::zeros(24, 64, CV_8UC1));
             const std::string text = r.s("Ab1");
             // With bottomLeftOrigin false, this is the left end of the text baseline, leaving 18
             // rows above it and 5 below on the 24-row canvas.
             const cv::Point p = r.point(2, 18);
             const int fontFace = r.i(cv::FONT_HERSHEY_SIMPLEX);
             const double fontScale = r.d(0.6);
             const cv::Scalar c = r.scalar(255);
             const int thickness = r.i(1);
             const int lineType = r.i(cv::LINE_8);
             const bool bottomLeftOrigin = r.b(false);
             cv::putText(img, text, p, fontFace, fontScale, c, thickness, lineType, bottomLeftOrigin);
             return {};
         }},
        {"F/cv::getFontScaleFromHeight@[int]Const,[int]Const,[int]Const#[double]",
         [](Run& r) -> Vals {
             const int fontFace = r.i(cv::FONT_HERSHEY_PLAIN);
             const int pixelHeight = r.i(20);
             const int thickness = r.i(1);
             // Nothing is drawn here; the returned double is the whole outcome and needs no cast,
             // unlike the bool from clipLine.
             return {cv::getFontScaleFromHeight(fontFace, pixelHeight, thickness)};
         }},
    };
}

}  // namespace imgproc_conformance
