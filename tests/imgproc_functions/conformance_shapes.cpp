// The image-processing conformance table (conformance_test.cpp): colour,
// moments, components, contours, shapes.
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"
#include "imgproc_functions/conformancecases.hpp"

namespace imgproc_conformance {

// Builds the table of colour, histogram, contour, shape and segmentation cases, together with two
// point-set helpers that feed several of them. contourF gives contour() as 32-bit floats with the
// same channel count. Callbacks request their entries from the Run in signature order and then
// call OpenCV; inputs that need preparation, such as a hull, a histogram or learnt models, are
// first computed by direct OpenCV calls. Matrices come back through references from the Run, while
// returned values go into Vals, with int and bool widened to long long and float to double.
cv::Mat contourF() {
    cv::Mat m;
    contour().convertTo(m, CV_32F);
    return m;
}
// Twelve points, 30 degrees apart, around centre (20, 15) with half-axes 9 and 5. The i % 3 term
// pushes x by 0, 0.3 or 0.6, so the points do not lie exactly on one ellipse and a fit has a
// residual to minimise. For i = 1 the point is (28.09, 17.5). The ellipse fits need at least five
// points, so keep the count above that.
cv::Mat ellipsePoints() {
    std::vector<cv::Point2f> p;
    for (int i = 0; i < 12; ++i) {
        const double t = i * CV_PI / 6;
        p.emplace_back(static_cast<float>(20 + 9 * std::cos(t) + 0.3 * (i % 3)), static_cast<float>(15 + 5 * std::sin(t)));
    }
    // true copies the points. Without it the matrix would refer to the storage of p, which is
    // freed when the function returns.
    return cv::Mat(p, true);
}

std::vector<Case> shapeCases() {
    return {
        // ---- colour, moments, components, contours, shapes ----
        {"F/cv::cvtColor@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 3, 1));
             cv::Mat& d = r.out();
             const int code = r.i(cv::COLOR_BGR2HSV);
             // 0 lets OpenCV derive the number of output channels from the conversion code.
             const int dstCn = r.i(0);
             cv::cvtColor(a, d, code, dstCn);
             return {};
         }},
        {"F/cv::cvtColorTwoPlane@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             // NV12 needs a one-channel luma plane and a two-channel chroma plane of half the
             // width and height; 4 by 6 with 2 by 3 keeps that ratio, so change both together.
             const cv::Mat &y = r.in(u8(4, 6, 1, 1)), &uv = r.in(u8(2, 3, 2, 2));
             cv::Mat& d = r.out();
             const int code = r.i(cv::COLOR_YUV2BGR_NV12);
             cv::cvtColorTwoPlane(y, uv, d, code);
             return {};
         }},
        {"F/cv::demosaicing@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(6, 8, 1, 1));
             cv::Mat& d = r.out();
             // The Bayer code expects a single-channel mosaic and produces three channels from it.
             const int code = r.i(cv::COLOR_BayerBG2BGR);
             const int dstCn = r.i(0);
             cv::demosaicing(a, d, code, dstCn);
             return {};
         }},
        {"F/cv::moments@[cv::_InputArray]ConstRef,[bool]#[cv::Moments]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             // false weights the sums by pixel value; true would count every nonzero pixel as 1.
             const bool binaryImage = r.b(false);
             return {cv::moments(a, binaryImage)};
         }},
        {"F/cv::HuMoments@[cv::Moments]ConstRef,[double]Arr7#[void]",
         [](Run& r) -> Vals {
             const cv::Moments& m = r.obj(cv::moments(blobs()));
             // The parameter is a plain array of seven doubles and carries no length, so the
             // vector must already hold seven elements before data() is passed.
             std::vector<double>& hu = r.vecTwin<double>("double", std::vector<double>(7, 0.0));
             cv::HuMoments(m, hu.data());
             return {};
         }},
        {"F/cv::HuMoments@[cv::Moments]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Moments& m = r.obj(cv::moments(blobs()));
             // Requesting the output inside the call keeps the order intact, because m was
             // obtained in an earlier statement and just one request is left.
             cv::HuMoments(m, r.out());
             return {};
         }},
        {"F/cv::matchTemplate@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The template is an 8 by 6 patch of the scene itself, so an exact match exists at x
             // 4, y 4. clone() gives the patch its own pixels instead of a view into the larger
             // matrix. The result shrinks to W - 7 columns and H - 5 rows.
             const cv::Mat &a = r.in(scene()), &t = r.in(scene()(cv::Rect(4, 4, 8, 6)).clone());
             cv::Mat& d = r.out();
             const int method = r.i(cv::TM_CCOEFF_NORMED);
             // Stands for the optional mask, passed as cv::noArray() in the call.
             r.none();
             cv::matchTemplate(a, t, d, method, cv::noArray());
             return {};
         }},
        {"F/cv::connectedComponents@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat& d = r.out();
             const int connectivity = r.i(8);
             const int ltype = r.i(CV_32S);
             const int ccltype = r.i(cv::CCL_DEFAULT);
             // The count includes the background label 0, so it is one higher than the number of
             // blobs found.
             return {static_cast<long long>(cv::connectedComponents(a, d, connectivity, ltype, ccltype))};
         }},
        {"F/cv::connectedComponents@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat& d = r.out();
             const int connectivity = r.i(8);
             const int ltype = r.i(CV_32S);
             // The argument count selects the overload: leaving out ccltype picks the
             // four-parameter form, which has its own signature string above.
             return {static_cast<long long>(cv::connectedComponents(a, d, connectivity, ltype))};
         }},
        {"F/cv::connectedComponentsWithStats@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             // Labels, statistics and centroids, in the order of the signature. The three
             // declarators run left to right, so swapping them would attach the outputs to the
             // wrong parameters. Statistics and centroids have one row per label, background
             // included.
             cv::Mat &l = r.out(), &s = r.out(), &c = r.out();
             const int connectivity = r.i(8);
             const int ltype = r.i(CV_32S);
             const int ccltype = r.i(cv::CCL_DEFAULT);
             return {static_cast<long long>(cv::connectedComponentsWithStats(a, l, s, c, connectivity, ltype,
                                                                             ccltype))};
         }},
        {"F/cv::connectedComponentsWithStats@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::Mat &l = r.out(), &s = r.out(), &c = r.out();
             const int connectivity = r.i(8);
             const int ltype = r.i(CV_32S);
             return {static_cast<long long>(cv::connectedComponentsWithStats(a, l, s, c, connectivity, ltype))};
         }},
        {"F/cv::findContours@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             // The number of contours is known only after the call, so this output is a vector of
             // matrices, while the hierarchy is one matrix with four links per contour.
             std::vector<cv::Mat>& contours = r.outVec();
             cv::Mat& hierarchy = r.out();
             const int mode = r.i(cv::RETR_TREE);
             const int method = r.i(cv::CHAIN_APPROX_SIMPLE);
             const cv::Point offset = r.point(0, 0);
             cv::findContours(a, contours, hierarchy, mode, method, offset);
             return {};
         }},
        {"F/cv::findContours@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[cv::Point_<int>]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             std::vector<cv::Mat>& contours = r.outVec();
             // RETR_LIST sets up no parent and child links, which suits this overload without a
             // hierarchy output. CHAIN_APPROX_NONE keeps every boundary pixel, where the case
             // above stores just the ends of straight runs.
             const int mode = r.i(cv::RETR_LIST);
             const int method = r.i(cv::CHAIN_APPROX_NONE);
             const cv::Point offset = r.point(0, 0);
             cv::findContours(a, contours, mode, method, offset);
             return {};
         }},
        {"F/cv::approxPolyDP@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contour());
             cv::Mat& d = r.out();
             // The largest distance allowed between the original curve and its approximation, in
             // the units of the points; larger values leave fewer vertices.
             const double epsilon = r.d(3.0);
             const bool closed = r.b(true);
             cv::approxPolyDP(a, d, epsilon, closed);
             return {};
         }},
        {"F/cv::arcLength@[cv::_InputArray]ConstRef,[bool]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contour());
             // true includes the segment from the last point back to the first in the length.
             const bool closed = r.b(true);
             return {cv::arcLength(a, closed)};
         }},
        {"F/cv::boundingRect@[cv::_InputArray]ConstRef#[cv::Rect_<int>]",
         [](Run& r) -> Vals { return {cv::boundingRect(r.in(contour()))}; }},
        {"F/cv::contourArea@[cv::_InputArray]ConstRef,[bool]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             // With false the area is absolute; true would give it a sign that depends on the
             // direction of the contour.
             const bool oriented = r.b(false);
             return {cv::contourArea(a, oriented)};
         }},
        {"F/cv::minAreaRect@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::minAreaRect(r.in(contourF()))}; }},
        {"F/cv::boxPoints@[cv::RotatedRect],[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The output holds the four corners of this box, one per row, as floats.
             const cv::RotatedRect box = r.rotatedRect({5, 6}, {4, 3}, 30);
             cv::boxPoints(box, r.out());
             return {};
         }},
        {"F/cv::minEnclosingCircle@[cv::_InputArray]ConstRef,[cv::Point_<float>]Ref,[float]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             cv::Point2f& centre = r.twin(cv::Point2f());
             // Unlike centre, radius is a local copy, so what the call writes to it would be lost
             // on return. That is why this void function still returns a value in Vals.
             float radius = r.d(0.0f);
             cv::minEnclosingCircle(a, centre, radius);
             return {static_cast<double>(radius)};
         }},
        {"F/cv::minEnclosingTriangle@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             // Two results leave here: the triangle's vertices through the requested output and
             // its area through Vals.
             return {cv::minEnclosingTriangle(a, r.out())};
         }},
        {"F/cv::matchShapes@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[double]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(contourF()), &b = r.in(ellipsePoints());
             const int method = r.i(cv::CONTOURS_MATCH_I2);
             const double parameter = r.d(0.0);
             return {cv::matchShapes(a, b, method, parameter)};
         }},
        {"F/cv::convexHull@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(ellipsePoints());
             cv::Mat& d = r.out();
             const bool clockwise = r.b(false);
             // true yields the hull points themselves; false would yield indices into the input,
             // as the convexity defects case needs.
             const bool returnPoints = r.b(true);
             cv::convexHull(a, d, clockwise, returnPoints);
             return {};
         }},
        {"F/cv::convexityDefects@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // reshape(2) turns the 6 by 2 table into six two-channel points. (5, 4) and (2, 5)
             // are the dents: the first lies 6 below the hull edge y = 10, the second 2 inside the
             // edge x = 0.
             const cv::Mat pts = cv::Mat((cv::Mat_<int>(6, 2) << 0, 0, 10, 0, 10, 10, 5, 4, 0, 10, 2, 5)).reshape(2);
             cv::Mat hull;
             // The last false asks for indices, since convexityDefects does not accept hull
             // points; here they are 0, 1, 2 and 4. Defect depths are stored times 256, so 6
             // becomes 1536 and 2 becomes 512.
             cv::convexHull(pts, hull, false, false);
             const cv::Mat &a = r.in(pts), &h = r.in(hull);
             cv::convexityDefects(a, h, r.out());
             return {};
         }},
        {"F/cv::isContourConvex@[cv::_InputArray]ConstRef#[bool]",
         [](Run& r) -> Vals { return {static_cast<long long>(cv::isContourConvex(r.in(contour())))}; }},
        {"F/cv::intersectConvexConvex@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool]#[float]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(4, 2) << 0, 0, 10, 0, 10, 10, 0, 10)).reshape(2));
             // Against the square from 0 to 10, this triangle overlaps in the square from (5, 5)
             // to (10, 10), an area of 25. Its long side x + y = 20 just touches the corner (10,
             // 10).
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(3, 2) << 5, 5, 15, 5, 5, 15)).reshape(2));
             cv::Mat& d = r.out();
             // Matters when one polygon lies wholly inside the other, which is not so for this
             // pair.
             const bool handleNested = r.b(true);
             return {static_cast<double>(cv::intersectConvexConvex(a, b, d, handleNested))};
         }},
        {"F/cv::fitEllipse@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::fitEllipse(r.in(ellipsePoints()))}; }},
        {"F/cv::fitEllipseAMS@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::fitEllipseAMS(r.in(ellipsePoints()))}; }},
        {"F/cv::fitEllipseDirect@[cv::_InputArray]ConstRef#[cv::RotatedRect]",
         [](Run& r) -> Vals { return {cv::fitEllipseDirect(r.in(ellipsePoints()))}; }},
        {"F/cv::fitLine@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(ellipsePoints());
             cv::Mat& d = r.out();
             const int distType = r.i(cv::DIST_L2);
             // 0 lets OpenCV choose the constant for distance types that use one; DIST_L2 is plain
             // least squares. The result holds four floats, a unit direction followed by a point
             // on the line.
             const double param = r.d(0.0);
             const double reps = r.d(0.01);
             const double aeps = r.d(0.01);
             cv::fitLine(a, d, distType, param, reps, aeps);
             return {};
         }},
        {"F/cv::pointPolygonTest@[cv::_InputArray]ConstRef,[cv::Point_<float>],[bool]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(contourF());
             const cv::Point2f p = r.point2f(10, 10);
             // true returns a signed distance, positive inside and negative outside; false would
             // reduce it to 1, 0 or -1.
             const bool measureDist = r.b(true);
             return {cv::pointPolygonTest(a, p, measureDist)};
         }},
        {"F/cv::rotatedRectangleIntersection@[cv::RotatedRect]ConstRef,[cv::RotatedRect]ConstRef,[cv::_OutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             // The first box covers x 2 to 8 and y 3 to 7 and contains the second one's centre,
             // but the second reaches to about x 10.6. The overlap is therefore partial, and the
             // returned int is that status code, not an area.
             const cv::RotatedRect a = r.rotatedRect({5, 5}, {6, 4}, 0), b = r.rotatedRect({7, 6}, {6, 4}, 30);
             return {static_cast<long long>(cv::rotatedRectangleIntersection(a, b, r.out()))};
         }},
        {"F/cv::applyColorMap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int colormap = r.i(cv::COLORMAP_JET);
             cv::applyColorMap(a, d, colormap);
             return {};
         }},
        {"F/cv::applyColorMap@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             // A custom map needs exactly 256 entries, one per grey value, because the pixel value
             // is used as the index.
             const cv::Mat& map = r.in(u8(256, 1, 3, 5));
             cv::applyColorMap(a, d, map);
             return {};
         }},
        {"F/cv::calcHist@[cv::_InputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[bool]#[void]",
         [](Run& r) -> Vals {
             const auto& imgs = r.inVec({u8(12, 14, 3, 1)});
             // Channel 1 is skipped, so the histogram has two dimensions, and sizes and ranges
             // must describe two as well.
             const auto& channels = r.vec<int>("int", {0, 2});
             r.none();
             cv::Mat& hist = r.out();
             const auto& sizes = r.vec<int>("int", {8, 4});
             // Flat pairs of lower and upper bound per dimension, with the upper bound exclusive,
             // so 256 is needed to count 255. The bins are 256 / 8 = 32 and 256 / 4 = 64 wide: a
             // pixel with 200 in channel 0 and 100 in channel 2 lands in bin (6, 1).
             const auto& ranges = r.vec<float>("float", {0, 256, 0, 256});
             const bool accumulate = r.b(false);
             cv::calcHist(imgs, channels, cv::noArray(), hist, sizes, ranges, accumulate);
             return {};
         }},
        {"F/cv::calcBackProject@[cv::_InputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[std::__1::vector<float, std::__1::allocator<float>>]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat img = u8(12, 14, 1, 1);
             cv::Mat h;
             // The histogram comes from the same image that is projected afterwards. Its 16 bins
             // over 0 to 256 must match the range passed below, or pixels would look up the wrong
             // bin.
             cv::calcHist(std::vector<cv::Mat>{img}, {0}, cv::noArray(), h, {16}, {0, 256});
             const auto& imgs = r.inVec({img});
             const auto& channels = r.vec<int>("int", {0});
             const cv::Mat& hist = r.in(h);
             cv::Mat& d = r.out();
             const auto& ranges = r.vec<float>("float", {0, 256});
             // With 1.0 a pixel becomes the plain count of its bin. The image has 12 * 14 = 168
             // pixels, so no count exceeds the 8-bit limit.
             const double scale = r.d(1.0);
             cv::calcBackProject(imgs, channels, hist, d, ranges, scale);
             return {};
         }},
        {"F/cv::compareHist@[cv::SparseMat]ConstRef,[cv::SparseMat]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             const int sizes[] = {4, 4};
             cv::SparseMat a(2, sizes, CV_32F), b(2, sizes, CV_32F);
             // ref creates the element if it does not exist yet; bins that are never touched count
             // as 0.
             a.ref<float>(1, 1) = 2;
             a.ref<float>(2, 3) = 1;
             b.ref<float>(1, 1) = 1;
             b.ref<float>(0, 3) = 4;
             const cv::SparseMat &x = r.obj(a), &y = r.obj(b);
             // Intersection sums the smaller value per bin. Only bin (1, 1) is filled in both, so
             // the result is min(2, 1) = 1.
             const int method = r.i(cv::HISTCMP_INTERSECT);
             return {cv::compareHist(x, y, method)};
         }},
        {"F/cv::wrapperEMD@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef,[cv::Ptr<float>],[cv::_OutputArray]ConstRef#[float]",
         [](Run& r) -> Vals {
             // A row is a weight followed by a 2D position. The weights add up to 1 in both
             // signatures, so all mass is moved: 0.6 travels about 0.707 and 0.4 travels 1, about
             // 0.824 in total.
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<float>(3, 3) << 0.5, 0, 0, 0.3, 1, 0, 0.2, 0, 1)));
             const cv::Mat& b = r.in(cv::Mat((cv::Mat_<float>(2, 3) << 0.6, 0.5, 0.5, 0.4, 1, 1)));
             const int distType = r.i(cv::DIST_L2);
             // No cost matrix is given because distType already defines the distance; the second
             // none() below is for the flow output.
             r.none();
             // An empty pointer means that no lower bound is supplied or reported.
             const cv::Ptr<float>& lowerBound = r.obj(cv::Ptr<float>());
             r.none();
             return {static_cast<double>(cv::wrapperEMD(a, b, distType, cv::noArray(), lowerBound, cv::noArray()))};
         }},
        {"F/cv::grabCut@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::Rect_<int>],[cv::_InputOutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& img = r.in(u8(24, 24, 3, 1));
             cv::Mat init(24, 24, CV_8UC1, cv::Scalar(cv::GC_PR_BGD));
             // Assigning to a region writes through to init. The order counts: the certain
             // foreground at 9 to 11 lies inside this block at 6 to 15, so it has to be written
             // after it.
             init(cv::Rect(6, 6, 10, 10)) = cv::GC_PR_FGD;
             init(cv::Rect(0, 0, 4, 4)) = cv::GC_BGD;
             init(cv::Rect(9, 9, 3, 3)) = cv::GC_FGD;
             // Models learnt once beforehand; the key then evaluates with them (the default mode).
             cv::Mat bgdInit, fgdInit, learnt = init.clone();
             // Learning the colour models starts with a k-means step that draws from OpenCV's
             // random generator; the fixed seed makes the models repeatable.
             cv::setRNGSeed(31);
             // grabCut overwrites its mask, so learning runs on the clone and init still holds the
             // starting labels when it is requested below. The empty Rect is ignored in mask mode.
             cv::grabCut(img, learnt, cv::Rect(), bgdInit, fgdInit, 1, cv::GC_INIT_WITH_MASK);
             cv::Mat& mask = r.io(init);
             // GC_EVAL continues from the mask and models and does not read this rectangle; it is
             // requested because the signature has the parameter.
             const cv::Rect box = r.rect(4, 4, 14, 14);
             cv::Mat &bgd = r.io(bgdInit), &fgd = r.io(fgdInit);
             const int iterCount = r.i(1);
             const int mode = r.i(cv::GC_EVAL);
             cv::grabCut(img, mask, box, bgd, fgd, iterCount, mode);
             return {};
         }},
        {"F/cv::goodFeaturesToTrack@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[double],[double],[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[bool],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(scene());
             cv::Mat& d = r.out();
             const int maxCorners = r.i(10);
             const double qualityLevel = r.d(0.01);
             const double minDistance = r.d(2.0);
             // The mask must have the same size as the image, so this 32 by 32 is tied to scene().
             // With 255 everywhere it excludes no pixel.
             const cv::Mat& mask = r.in(cv::Mat(32, 32, CV_8UC1, cv::Scalar(255)));
             cv::Mat& quality = r.out();
             const int blockSize = r.i(3);
             const int gradientSize = r.i(3);
             const bool useHarrisDetector = r.b(false);
             // Used by the Harris measure only, so it has no effect while useHarrisDetector is
             // false.
             const double k = r.d(0.04);
             cv::goodFeaturesToTrack(a, d, maxCorners, qualityLevel, minDistance, mask, quality, blockSize,
                                     gradientSize, useHarrisDetector, k);
             return {};
         }},
        {"F/cv::createGeneralizedHoughBallard#[cv::Ptr<cv::GeneralizedHoughBallard>]",
         [](Run&) -> Vals {
             const auto want = cv::createGeneralizedHoughBallard();
             // The result is a smart pointer to a new object, which cannot be matched by address,
             // so a predicate compares settings instead. Capturing want by value keeps the
             // reference object alive after this callback returns.
             return {Custom{"cv::Ptr<cv::GeneralizedHoughBallard>", [want](const HArray& h) {
                                const auto& p = objectOf<cv::Ptr<cv::GeneralizedHoughBallard>>(h);
                                // The null check comes first because the getters dereference p. p
                                // != want demands a separate instance, and the remaining terms
                                // demand the same default settings.
                                return p && p != want && p->getLevels() == want->getLevels() &&
                                       p->getVotesThreshold() == want->getVotesThreshold() && p->getDp() == want->getDp();
                            }}};
         }},
        {"F/cv::createGeneralizedHoughGuil#[cv::Ptr<cv::GeneralizedHoughGuil>]",
         [](Run&) -> Vals {
             const auto want = cv::createGeneralizedHoughGuil();
             // Same scheme as for Ballard, but with settings of the Guil variant: the angle
             // threshold and the maximum scale are compared next to the levels.
             return {Custom{"cv::Ptr<cv::GeneralizedHoughGuil>", [want](const HArray& h) {
                                const auto& p = objectOf<cv::Ptr<cv::GeneralizedHoughGuil>>(h);
                                return p && p != want && p->getLevels() == want->getLevels() &&
                                       p->getAngleThresh() == want->getAngleThresh() && p->getMaxScale() == want->getMaxScale();
                            }}};
         }},
    };
}

}  // namespace imgproc_conformance
