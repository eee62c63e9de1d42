// Conformance of the core free-function keys: each case is compared with the
// library called directly at every accepted input count (see
// common/conformance.hpp), those that draw from the library's generator from
// the same seed on both sides; then the core keys whose results cannot be
// compared that way, with what is checked instead.
#include <opencv2/imgproc.hpp>

#include "common/conformance.hpp"
#include "common/errors.hpp"

namespace {
namespace QX_UNIT {

using namespace conf;
using namespace errors;
using conf::Case;  // the one of this file, where the suite is one unit

// Compares two UMats by mapping both for reading and handing the mapped views to sameMat. The
// views are temporaries that live until the end of the return expression, so both mappings are
// released before the caller goes on. The explicit bool reduces sameMat's result to the plain yes
// or no that twinBy is given as its comparer.
bool sameUMat(const cv::UMat& a, const cv::UMat& b) {
    return bool(sameMat(a.getMat(cv::ACCESS_READ), b.getMat(cv::ACCESS_READ)));
}
// Builds a 5x6 matrix that stores three elements. ref inserts the element when it is absent, so
// these writes are what create the nodes. The values are easy to check by hand: their L1 norm is
// 3.5 + 2 + 1.25 = 6.75, and their squares add up to 12.25 + 4 + 1.5625 = 17.8125.
cv::SparseMat sparse() {
    const int sizes[] = {5, 6};
    cv::SparseMat m(2, sizes, CV_32F);
    m.ref<float>(1, 2) = 3.5f;
    m.ref<float>(4, 0) = -2.0f;
    m.ref<float>(0, 5) = 1.25f;
    return m;
}
// A sparse matrix keeps its elements in a hash table, so two equal matrices may hold them in a
// different order. Expanding both to dense form removes that order from the comparison. It also
// makes an element stored as zero equal to one that is not stored.
bool sameSparse(const cv::SparseMat& a, const cv::SparseMat& b) {
    cv::Mat da, db;
    a.copyTo(da);
    b.copyTo(db);
    return bool(sameMat(da, db));
}
// A symmetric positive definite matrix: its leading minors are 4, 11 and 21.25. The cases for
// determinant, inversion, solving, eigenvalues, SVD and Mahalanobis distance rely on it being
// symmetric or non-singular, so keep both properties when changing a number. The inner parentheses
// keep the commas part of the Mat_ initializer; without them they would separate constructor
// arguments.
cv::Mat spd3() { return cv::Mat((cv::Mat_<double>(3, 3) << 4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2)); }

// The table is a function-local static, built on the first call; later callers get a reference to
// the same vector. A case pairs a key, which spells out the function, its parameter types and its
// result type, with a body that takes the arguments from the Run in the key's parameter order and
// then makes the direct call. The body must pick the very overload the key spells, so a change to
// one of them needs the matching change to the other.
const std::vector<Case>& coreCases() {
    static const std::vector<Case> cases = {
        // ---- matrix expressions, swaps, borders and per-element arithmetic ----
        {"F/cv::abs@[cv::MatExpr]ConstRef#[cv::MatExpr]",
         [](Run& r) -> Vals {
             // A MatExpr is lazy: a - b holds reference-counted headers of both operands and
             // computes its elements when it is converted to a cv::Mat. The expression therefore
             // stays valid after the locals a and b are gone, and the result of cv::abs is turned
             // into a cv::Mat here so that there are elements to compare.
             const cv::Mat a = f32(3, 4, 1, 1), b = f32(3, 4, 1, 2);
             const cv::MatExpr& e = r.obj(cv::MatExpr(a - b));
             return {Expr{cv::Mat(cv::abs(e))}};
         }},
        {"F/cv::swap@[cv::UMat]Ref,[cv::UMat]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Mat a = u8(2, 3, 1, 1), b = f32(4, 1, 1, 2);
             // getUMat gives a UMat tied to the Mat's own memory, which must not outlive that Mat;
             // clone gives it storage of its own. Cloning twice keeps the two twins apart, so a
             // swap done on one of them cannot show through in the other. The operands differ in
             // shape and type (2x3 bytes against 4x1 floats), so a swap that did not happen is
             // visible in the headers alone.
             cv::UMat &x = r.twinBy(a.getUMat(cv::ACCESS_READ).clone(), a.getUMat(cv::ACCESS_READ).clone(), sameUMat);
             cv::UMat &y = r.twinBy(b.getUMat(cv::ACCESS_READ).clone(), b.getUMat(cv::ACCESS_READ).clone(), sameUMat);
             cv::swap(x, y);
             return {};
         }},
        {"F/cv::min@[cv::UMat]ConstRef,[cv::UMat]ConstRef,[cv::UMat]Ref#[void]",
         [](Run& r) -> Vals {
             // The Mat made here is a temporary that dies at the end of the statement. The clone
             // is taken before that, so the UMat kept for the call no longer refers to the
             // temporary's memory.
             const cv::UMat& a = r.obj(f32(3, 4, 1, 1).getUMat(cv::ACCESS_READ).clone());
             const cv::UMat& b = r.obj(f32(3, 4, 1, 2).getUMat(cv::ACCESS_READ).clone());
             // Both twins start empty and cv::min allocates its destination. The function returns
             // void, so the case hands back no values and its outcome is in the twin that sameUMat
             // compares.
             cv::UMat& d = r.twinBy(cv::UMat(), cv::UMat(), sameUMat);
             cv::min(a, b, d);
             return {};
         }},
        {"F/cv::max@[cv::UMat]ConstRef,[cv::UMat]ConstRef,[cv::UMat]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::UMat& a = r.obj(u8(3, 4, 1, 1).getUMat(cv::ACCESS_READ).clone());
             const cv::UMat& b = r.obj(u8(3, 4, 1, 2).getUMat(cv::ACCESS_READ).clone());
             cv::UMat& d = r.twinBy(cv::UMat(), cv::UMat(), sameUMat);
             cv::max(a, b, d);
             return {};
         }},
        {"F/cv::norm@[cv::SparseMat]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             const cv::SparseMat& a = r.obj(sparse());
             // With NORM_L1 the stored elements give 3.5 + 2 + 1.25 = 6.75. Elements that are not
             // stored count as zero and add nothing.
             const int normType = r.i(cv::NORM_L1);
             return {cv::norm(a, normType)};
         }},
        {"F/cv::normalize@[cv::SparseMat]ConstRef,[cv::SparseMat]Ref,[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::SparseMat& a = r.obj(sparse());
             cv::SparseMat& d = r.twinBy(cv::SparseMat(), cv::SparseMat(), sameSparse);
             // For NORM_L2 the elements are multiplied by alpha over the norm: 2 / sqrt(17.8125)
             // is about 0.474, so 3.5 becomes about 1.66 and -2 about -0.95. The result is sparse
             // as well, which is why the twins are compared with sameSparse.
             const double alpha = r.d(2.0);
             const int normType = r.i(cv::NORM_L2);
             cv::normalize(a, d, alpha, normType);
             return {};
         }},
        {"F/cv::min@[cv::Mat]ConstRef,[cv::Mat]ConstRef#[cv::MatExpr]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.mat(f32(3, 4, 1, 1)), &b = r.mat(f32(3, 4, 1, 2));
             // This overload returns a lazy MatExpr. Converting it to cv::Mat inside the case
             // evaluates it while a and b are certainly alive, and the Expr wrapper carries the
             // evaluated matrix as the result.
             return {Expr{cv::Mat(cv::min(a, b))}};
         }},
        {"F/cv::min@[cv::Mat]ConstRef,[double]#[cv::MatExpr]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.mat(f32(3, 4, 1, 1));
             const double s = r.d(3.5);
             return {Expr{cv::Mat(cv::min(a, s))}};
         }},
        {"F/cv::min@[double],[cv::Mat]ConstRef#[cv::MatExpr]",
         [](Run& r) -> Vals {
             // The scalar is taken before the matrix here, the reverse of the previous case,
             // because the key lists the double first. The two overloads compute the same
             // elements, so the argument order is what sets the cases apart.
             const double s = r.d(-2.0);
             const cv::Mat& a = r.mat(f32(3, 4, 1, 1));
             return {Expr{cv::Mat(cv::min(s, a))}};
         }},
        {"F/cv::max@[cv::Mat]ConstRef,[cv::Mat]ConstRef#[cv::MatExpr]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.mat(u8(3, 4, 2, 1)), &b = r.mat(u8(3, 4, 2, 2));
             return {Expr{cv::Mat(cv::max(a, b))}};
         }},
        {"F/cv::max@[cv::Mat]ConstRef,[double]#[cv::MatExpr]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.mat(f64m(3, 4, 1, 1));
             const double s = r.d(1.25);
             return {Expr{cv::Mat(cv::max(a, s))}};
         }},
        {"F/cv::max@[double],[cv::Mat]ConstRef#[cv::MatExpr]",
         [](Run& r) -> Vals {
             const double s = r.d(7.0);
             const cv::Mat& a = r.mat(f64m(3, 4, 1, 1));
             return {Expr{cv::Mat(cv::max(s, a))}};
         }},
        {"F/cv::abs@[cv::Mat]ConstRef#[cv::MatExpr]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.mat(f32(3, 4, 1, 3));
             return {Expr{cv::Mat(cv::abs(a))}};
         }},
        {"F/cv::swap@[cv::Mat]Ref,[cv::Mat]Ref#[void]",
         [](Run& r) -> Vals {
             // The two matrices differ in size and type on purpose: after the swap a must be the
             // 4x1 float matrix and b the 2x3 byte matrix. With two alike matrices a swap that did
             // nothing would be harder to notice.
             cv::Mat &a = r.matRef(u8(2, 3, 1, 1)), &b = r.matRef(f32(4, 1, 1, 2));
             cv::swap(a, b);
             return {};
         }},
        {"F/cv::borderInterpolate@[int],[int],[int]#[int]",
         [](Run& r) -> Vals {
             // BORDER_REFLECT_101 mirrors about the edge element without repeating it, so position
             // -3 in a row of 10 maps to 3. Plain BORDER_REFLECT would give 2, so the expected
             // value also shows whether the border type arrived.
             const int p = r.i(-3);
             const int len = r.i(10);
             const int borderType = r.i(cv::BORDER_REFLECT_101);
             // Results of type int and bool are widened to long long before they go into Vals,
             // here and in the other cases that return them, while double results go in as they
             // are. Keep the cast when adding such a case.
             return {static_cast<long long>(cv::borderInterpolate(p, len, borderType))};
         }},
        {"F/cv::copyMakeBorder@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int],[int],[int],[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& src = r.in(u8(4, 5, 3, 1));
             cv::Mat& dst = r.out();
             // The four widths are all different so that mixing up two of them changes the result:
             // 4 rows become 4 + 1 + 2 = 7 and 5 columns become 5 + 3 + 4 = 12. They are taken in
             // separate statements because C++ does not fix the order in which the arguments of
             // one call are evaluated, and the order of the calls on r has to follow the key.
             const int top = r.i(1);
             const int bottom = r.i(2);
             const int left = r.i(3);
             const int right = r.i(4);
             const int borderType = r.i(cv::BORDER_CONSTANT);
             const cv::Scalar value = r.scalar(0);
             cv::copyMakeBorder(src, dst, top, bottom, left, right, borderType, value);
             return {};
         }},
        {"F/cv::add@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(4, 5, 3, 1)), &b = r.in(u8(4, 5, 3, 2));
             cv::Mat& d = r.out();
             // r.none() takes the place of the mask in the argument list, and the direct call
             // passes cv::noArray() at the same position. The cases here keep the two together:
             // leaving out one of them would shift the arguments that follow or compare two
             // different calls.
             r.none();
             // A dtype of -1 means the destination takes the depth of the inputs. With two byte
             // matrices the sums saturate: 200 + 100 is stored as 255, not as 44.
             const int dtype = r.i(-1);
             cv::add(a, b, d, cv::noArray(), dtype);
             return {};
         }},
        {"F/cv::subtract@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(f32(4, 5, 1, 1)), &b = r.in(f32(4, 5, 1, 2));
             cv::Mat& d = r.out();
             r.none();
             const int dtype = r.i(-1);
             cv::subtract(a, b, d, cv::noArray(), dtype);
             return {};
         }},
        {"F/cv::multiply@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(4, 5, 1, 1)), &b = r.in(u8(4, 5, 1, 2));
             cv::Mat& d = r.out();
             // The product is saturated to the input depth as well: 20 * 20 = 400 is stored as 255
             // in a byte matrix.
             const double scale = r.d(1.0);
             const int dtype = r.i(-1);
             cv::multiply(a, b, d, scale, dtype);
             return {};
         }},
        {"F/cv::divide@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(f32(4, 5, 1, 1)), &b = r.in(f32(4, 5, 1, 2));
             cv::Mat& d = r.out();
             const double scale = r.d(1.0);
             const int dtype = r.i(-1);
             cv::divide(a, b, d, scale, dtype);
             return {};
         }},
        {"F/cv::divide@[double],[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             // This overload divides a scalar by each element, and the scalar comes first in the
             // key. Quotients are rounded to bytes, so with 3.0 an element of 2 gives 1.5, stored
             // as 2, and an element of 8 gives 0.375, stored as 0. OpenCV stores 0 for an integer
             // element of 0.
             const double scale = r.d(3.0);
             const cv::Mat& a = r.in(u8(4, 5, 1, 3));
             cv::Mat& d = r.out();
             const int dtype = r.i(-1);
             cv::divide(scale, a, d, dtype);
             return {};
         }},
        {"F/cv::scaleAdd@[cv::_InputArray]ConstRef,[double],[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(4, 5, 1, 1));
             // alpha stands between the two matrices in the key, so it is taken between them here.
             // The result is 0.75 * a + b, which is not symmetric: exchanging the matrices would
             // change it.
             const double alpha = r.d(0.75);
             const cv::Mat& b = r.in(f32(4, 5, 1, 2));
             cv::scaleAdd(a, alpha, b, r.out());
             return {};
         }},
        {"F/cv::addWeighted@[cv::_InputArray]ConstRef,[double],[cv::_InputArray]ConstRef,[double],[double],[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(4, 5, 3, 1));
             // The three scalars differ so that exchanged weights show in the result. For elements
             // 100 and 50 the sum is 0.3 * 100 + 0.6 * 50 + 4 = 64.
             const double alpha = r.d(0.3);
             const cv::Mat& b = r.in(u8(4, 5, 3, 2));
             const double beta = r.d(0.6);
             const double gamma = r.d(4.0);
             cv::Mat& d = r.out();
             const int dtype = r.i(-1);
             cv::addWeighted(a, alpha, b, beta, gamma, d, dtype);
             return {};
         }},
        {"F/cv::convertScaleAbs@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[double],[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(4, 5, 1, 1));
             cv::Mat& d = r.out();
             // The element is scaled and shifted first, then its absolute value is rounded and
             // saturated to a byte: with these defaults -12.6 becomes 13 and -300 becomes 255.
             const double alpha = r.d(1.0);
             const double beta = r.d(0.0);
             cv::convertScaleAbs(a, d, alpha, beta);
             return {};
         }},
        {"F/cv::convertFp16@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(4, 5, 1, 1));
             cv::convertFp16(a, r.out());
             return {};
         }},
        {"F/cv::LUT@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(4, 5, 1, 1));
             // The table needs exactly 256 entries, one for each value a byte of the source can
             // take; cv::LUT refuses a table of another length.
             const cv::Mat& lut = r.in(u8(1, 256, 1, 2));
             cv::LUT(a, lut, r.out());
             return {};
         }},
        // ---- reductions, norms, channels, flips and concatenation ----
        {"F/cv::sum@[cv::_InputArray]ConstRef#[cv::Scalar_<double>]",
         [](Run& r) -> Vals { return {cv::sum(r.in(f32(5, 6, 3, 1)))}; }},
        {"F/cv::countNonZero@[cv::_InputArray]ConstRef#[int]",
         [](Run& r) -> Vals { return {static_cast<long long>(cv::countNonZero(r.in(blobs())))}; }},
        {"F/cv::findNonZero@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(blobs());
             cv::findNonZero(a, r.out());
             return {};
         }},
        {"F/cv::mean@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Scalar_<double>]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(5, 6, 3, 1));
             r.none();
             return {cv::mean(a, cv::noArray())};
         }},
        {"F/cv::meanStdDev@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(5, 6, 2, 1));
             // References declared in one statement are initialised from left to right, each
             // initialiser finishing before the next begins. The mean is therefore taken before
             // the deviation, as in the key. The same holds wherever a case declares several
             // arguments on one line.
             cv::Mat &m = r.out(), &s = r.out();
             r.none();
             cv::meanStdDev(a, m, s, cv::noArray());
             return {};
         }},
        {"F/cv::norm@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(5, 6, 1, 1));
             const int normType = r.i(cv::NORM_L2);
             r.none();
             return {cv::norm(a, normType, cv::noArray())};
         }},
        {"F/cv::norm@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(f32(5, 6, 1, 1)), &b = r.in(f32(5, 6, 1, 2));
             const int normType = r.i(cv::NORM_L2);
             r.none();
             return {cv::norm(a, b, normType, cv::noArray())};
         }},
        {"F/cv::PSNR@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(5, 6, 1, 1)), &b = r.in(u8(5, 6, 1, 2));
             // R is the largest value an element can take, 255 for bytes. It sets the level of the
             // result, which is 20 * log10(R / rmse), so it has to suit the depth of the inputs.
             const double R = r.d(255.0);
             return {cv::PSNR(a, b, R)};
         }},
        {"F/cv::batchDistance@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[cv::_OutputArray]ConstRef,[int],[int],[cv::_InputArray]ConstRef,[int],[bool]#[void]",
         [](Run& r) -> Vals {
             // Rows are the vectors being compared, so the column counts must agree while the row
             // counts may differ. With 4 rows against 5 and K at 0, the output is the full 4x5
             // table of distances.
             const cv::Mat &a = r.in(f32(4, 3, 1, 1)), &b = r.in(f32(5, 3, 1, 2));
             cv::Mat& dist = r.out();
             const int dtype = r.i(CV_32F);
             r.none();  // no nearest indices without K
             const int normType = r.i(cv::NORM_L2);
             const int K = r.i(0);
             r.none();
             const int update = r.i(0);
             // The cross check works on nearest neighbours and needs K to be 1, so it has to stay
             // off while K is 0.
             const bool crosscheck = r.b(false);
             cv::batchDistance(a, b, dist, dtype, cv::noArray(), normType, K, cv::noArray(), update, crosscheck);
             return {};
         }},
        {"F/cv::normalize@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[double],[double],[int],[int],[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(4, 5, 1, 1));
             // The destination is an in-out parameter in the key, so an empty matrix is supplied
             // for it rather than a plain output; cv::normalize then allocates it. Under NORM_L2
             // the result is scaled so that its norm is alpha, here 1, and beta is not used: it
             // matters for NORM_MINMAX.
             cv::Mat& d = r.io(cv::Mat());
             const double alpha = r.d(1.0);
             const double beta = r.d(0.0);
             const int norm_type = r.i(cv::NORM_L2);
             const int dtype = r.i(-1);
             r.none();
             cv::normalize(a, d, alpha, beta, norm_type, dtype, cv::noArray());
             return {};
         }},
        {"F/cv::reduce@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(4, 5, 1, 1));
             cv::Mat& d = r.out();
             // Dimension 0 collapses the rows, so 4x5 becomes a single row of 5 column sums.
             // Dimension 1 would give a 4x1 column instead.
             const int dim = r.i(0);
             const int rtype = r.i(cv::REDUCE_SUM);
             const int dtype = r.i(-1);
             cv::reduce(a, d, dim, rtype, dtype);
             return {};
         }},
        {"F/cv::merge@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const auto& v = r.inVec({u8(3, 4, 1, 1), u8(3, 4, 1, 2), u8(3, 4, 1, 3)});
             cv::merge(v, r.out());
             return {};
         }},
        {"F/cv::split@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 3, 1));
             cv::split(a, r.outVec());
             return {};
         }},
        {"F/cv::mixChannels@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[std::__1::vector<int, std::__1::allocator<int>>]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 3, 1));
             // cv::mixChannels does not allocate its destination, so the case has to supply one of
             // the right size and depth. Starting from zeros also makes the content defined before
             // the copy.
             cv::Mat& d = r.io(cv::Mat::zeros(3, 4, CV_8UC2));
             // The list is read as pairs of source and destination channel: source channel 2 goes
             // to destination channel 0, and source channel 0 goes to destination channel 1.
             // Source channel 1 is left out. The indexes must stay below 3 on the source side and
             // below 2 on the destination side.
             const std::vector<int>& pairs = r.vec<int>("int", {2, 0, 0, 1});
             cv::mixChannels(a, d, pairs);
             return {};
         }},
        {"F/cv::extractChannel@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 3, 1));
             cv::Mat& d = r.out();
             const int coi = r.i(1);
             cv::extractChannel(a, d, coi);
             return {};
         }},
        {"F/cv::insertChannel@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 1, 1));
             // The destination must already exist with the source's size and depth, because one of
             // its channels is replaced and the others are kept. Index 2 is the last of its three
             // channels; counting starts at 0.
             cv::Mat& d = r.io(u8(3, 4, 3, 2));
             const int coi = r.i(2);
             cv::insertChannel(a, d, coi);
             return {};
         }},
        {"F/cv::flip@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 3, 1));
             cv::Mat& d = r.out();
             // A negative code flips around both axes, so in a 3x4 matrix the element at (0, 0)
             // moves to (2, 3). A code of 0 would flip the rows vertically and a positive one the
             // columns horizontally.
             const int flipCode = r.i(-1);
             cv::flip(a, d, flipCode);
             return {};
         }},
        {"F/cv::rotate@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 1, 1));
             cv::Mat& d = r.out();
             // A quarter turn exchanges the dimensions: 3x4 becomes 4x3, and the element at (0, 0)
             // ends up at (0, 2).
             const int rotateCode = r.i(cv::ROTATE_90_CLOCKWISE);
             cv::rotate(a, d, rotateCode);
             return {};
         }},
        {"F/cv::repeat@[cv::_InputArray]ConstRef,[int],[int],[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(2, 3, 1, 1));
             // ny counts copies downwards and nx copies across, so 2x3 becomes 4x9. The next case
             // uses 3 and 2 instead and gets 6x6 through the overload that returns its matrix.
             const int ny = r.i(2);
             const int nx = r.i(3);
             cv::repeat(a, ny, nx, r.out());
             return {};
         }},
        {"F/cv::repeat@[cv::Mat]ConstRef,[int],[int]#[cv::Mat]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.mat(u8(2, 3, 1, 1));
             const int ny = r.i(3);
             const int nx = r.i(2);
             return {cv::repeat(a, ny, nx)};
         }},
        {"F/cv::hconcat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // Joining side by side needs equal row counts, while the column counts may differ:
             // 3x2 and 3x4 give 3x6. The vconcat cases mirror this with equal columns, where 2x3
             // and 4x3 give 6x3.
             const cv::Mat &a = r.in(u8(3, 2, 1, 1)), &b = r.in(u8(3, 4, 1, 2));
             cv::hconcat(a, b, r.out());
             return {};
         }},
        {"F/cv::hconcat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const auto& v = r.inVec({u8(3, 2, 1, 1), u8(3, 4, 1, 2)});
             cv::hconcat(v, r.out());
             return {};
         }},
        {"F/cv::vconcat@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(2, 3, 1, 1)), &b = r.in(u8(4, 3, 1, 2));
             cv::vconcat(a, b, r.out());
             return {};
         }},
        {"F/cv::vconcat@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const auto& v = r.inVec({u8(2, 3, 1, 1), u8(4, 3, 1, 2)});
             cv::vconcat(v, r.out());
             return {};
         }},
        // ---- bitwise logic, comparison, per-element mathematics ----
        {"F/cv::bitwise_and@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(3, 4, 1, 1)), &b = r.in(u8(3, 4, 1, 2));
             cv::Mat& d = r.out();
             r.none();
             cv::bitwise_and(a, b, d, cv::noArray());
             return {};
         }},
        {"F/cv::bitwise_or@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(3, 4, 1, 1)), &b = r.in(u8(3, 4, 1, 2));
             cv::Mat& d = r.out();
             r.none();
             cv::bitwise_or(a, b, d, cv::noArray());
             return {};
         }},
        {"F/cv::bitwise_xor@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(3, 4, 1, 1)), &b = r.in(u8(3, 4, 1, 2));
             cv::Mat& d = r.out();
             r.none();
             cv::bitwise_xor(a, b, d, cv::noArray());
             return {};
         }},
        {"F/cv::bitwise_not@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 1, 1));
             cv::Mat& d = r.out();
             r.none();
             cv::bitwise_not(a, d, cv::noArray());
             return {};
         }},
        {"F/cv::absdiff@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(3, 4, 1, 1)), &b = r.in(u8(3, 4, 1, 2));
             cv::absdiff(a, b, r.out());
             return {};
         }},
        {"F/cv::copyTo@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 1, 1));
             cv::Mat& d = r.out();
             // The comparison gives a byte mask of 255 where the element exceeds 100 and 0
             // elsewhere. When copyTo has to allocate the destination it clears it first, so the
             // elements the mask leaves out are 0 rather than undefined and can be compared.
             const cv::Mat& mask = r.in(u8(3, 4, 1, 2) > 100);
             cv::copyTo(a, d, mask);
             return {};
         }},
        {"F/cv::inRange@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 4, 1, 1));
             // The bounds are 1x1 matrices, which OpenCV takes as scalars for a single-channel
             // source. Both ends are inclusive: 50 and 150 give 255, while 49 and 151 give 0.
             const cv::Mat &lo = r.in(cv::Mat(1, 1, CV_8U, cv::Scalar(50))), &hi = r.in(cv::Mat(1, 1, CV_8U, cv::Scalar(150)));
             cv::inRange(a, lo, hi, r.out());
             return {};
         }},
        {"F/cv::compare@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(f32(3, 4, 1, 1)), &b = r.in(f32(3, 4, 1, 2));
             cv::Mat& d = r.out();
             const int cmpop = r.i(cv::CMP_GE);
             cv::compare(a, b, d, cmpop);
             return {};
         }},
        {"F/cv::min@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(f32(3, 4, 1, 1)), &b = r.in(f32(3, 4, 1, 2));
             cv::min(a, b, r.out());
             return {};
         }},
        {"F/cv::min@[cv::Mat]ConstRef,[cv::Mat]ConstRef,[cv::Mat]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.mat(f32(3, 4, 1, 1)), &b = r.mat(f32(3, 4, 1, 2));
             cv::min(a, b, r.matRef(cv::Mat()));
             return {};
         }},
        {"F/cv::max@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(u8(3, 4, 1, 1)), &b = r.in(u8(3, 4, 1, 2));
             cv::max(a, b, r.out());
             return {};
         }},
        {"F/cv::max@[cv::Mat]ConstRef,[cv::Mat]ConstRef,[cv::Mat]Ref#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.mat(u8(3, 4, 1, 1)), &b = r.mat(u8(3, 4, 1, 2));
             cv::max(a, b, r.matRef(cv::Mat()));
             return {};
         }},
        {"F/cv::sqrt@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The absolute value keeps negative numbers out of the square root, which would
             // otherwise give NaN, a value that does not even equal itself.
             const cv::Mat& a = r.in(cv::abs(f32(3, 4, 1, 1)));
             cv::sqrt(a, r.out());
             return {};
         }},
        {"F/cv::pow@[cv::_InputArray]ConstRef,[double],[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(3, 4, 1, 1));
             // A whole-number power keeps the sign of a negative element: -2 to the power 3 is -8.
             const double power = r.d(3.0);
             cv::pow(a, power, r.out());
             return {};
         }},
        {"F/cv::exp@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // Dividing by 20 keeps the exponents small. A float result overflows to infinity once
             // the exponent passes about 88.7, which the undivided elements would have to exceed
             // 1774 to reach here.
             const cv::Mat& a = r.in(f32(3, 4, 1, 1) / 20);
             cv::exp(a, r.out());
             return {};
         }},
        {"F/cv::log@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // Taking the absolute value and adding 1 makes every element at least 1, so the
             // logarithm is defined everywhere and not negative. Without the 1 an element of 0
             // would give minus infinity.
             const cv::Mat& a = r.in(cv::abs(f64m(3, 4, 1, 1)) + 1);
             cv::log(a, r.out());
             return {};
         }},
        {"F/cv::polarToCart@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &mag = r.in(f32(3, 4, 1, 1)), &ang = r.in(f32(3, 4, 1, 2));
             cv::Mat &x = r.out(), &y = r.out();
             const bool angleInDegrees = r.b(false);
             cv::polarToCart(mag, ang, x, y, angleInDegrees);
             return {};
         }},
        {"F/cv::cartToPolar@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &x = r.in(f32(3, 4, 1, 1)), &y = r.in(f32(3, 4, 1, 2));
             cv::Mat &mag = r.out(), &ang = r.out();
             const bool angleInDegrees = r.b(false);
             cv::cartToPolar(x, y, mag, ang, angleInDegrees);
             return {};
         }},
        {"F/cv::phase@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &x = r.in(f32(3, 4, 1, 1)), &y = r.in(f32(3, 4, 1, 2));
             cv::Mat& a = r.out();
             const bool angleInDegrees = r.b(false);
             cv::phase(x, y, a, angleInDegrees);
             return {};
         }},
        {"F/cv::magnitude@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &x = r.in(f32(3, 4, 1, 1)), &y = r.in(f32(3, 4, 1, 2));
             cv::magnitude(x, y, r.out());
             return {};
         }},
        {"F/cv::checkRange@[cv::_InputArray]ConstRef,[bool],[cv::Point_<int>]Ptr,[double],[double]#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(3, 4, 1, 1));
             const bool quiet = r.b(true);
             // The optional position pointer is passed as a null handle typed for cv::Point,
             // matching the nullptr in the direct call. With quiet set, a value out of range makes
             // the function return false instead of throwing.
             r.push(nullHandle(classid::of<cv::Point>));
             const double minVal = r.d(-DBL_MAX);
             const double maxVal = r.d(DBL_MAX);
             return {static_cast<long long>(cv::checkRange(a, quiet, nullptr, minVal, maxVal))};
         }},
        {"F/cv::patchNaNs@[cv::_InputOutputArray]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             cv::Mat m = f32(3, 4, 1, 1);
             // One NaN is planted, since without it cv::patchNaNs would have nothing to change and
             // the case would prove little. The call must turn element (1, 2) into 0.0 and leave
             // the others alone. The function works in place on 32-bit floats.
             m.at<float>(1, 2) = std::numeric_limits<float>::quiet_NaN();
             cv::Mat& d = r.io(m);
             const double val = r.d(0.0);
             cv::patchNaNs(d, val);
             return {};
         }},
        // ---- products, linear algebra, decompositions, transforms ----
        {"F/cv::gemm@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[double],[cv::_InputArray]ConstRef,[double],[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             // The shapes have to fit: 3x4 times 4x2 gives 3x2, which is also the shape of c. The
             // result is 0.5 * a * b + 2 * c, with two different factors so that exchanging alpha
             // and beta would show.
             const cv::Mat& a = r.in(f32(3, 4, 1, 1));
             const cv::Mat& b = r.in(f32(4, 2, 1, 2));
             const double alpha = r.d(0.5);
             const cv::Mat& c = r.in(f32(3, 2, 1, 3));
             const double beta = r.d(2.0);
             cv::Mat& d = r.out();
             const int flags = r.i(0);
             cv::gemm(a, b, alpha, c, beta, d, flags);
             return {};
         }},
        {"F/cv::mulTransposed@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[bool],[cv::_InputArray]ConstRef,[double],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(3, 4, 1, 1));
             cv::Mat& d = r.out();
             // With aTa set the product is the transpose times the matrix, so a 3x4 input gives
             // 4x4. Cleared, it would be 3x3.
             const bool aTa = r.b(true);
             r.none();
             const double scale = r.d(1.0);
             const int dtype = r.i(-1);
             cv::mulTransposed(a, d, aTa, cv::noArray(), scale, dtype);
             return {};
         }},
        {"F/cv::transpose@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(u8(3, 5, 1, 1));
             cv::transpose(a, r.out());
             return {};
         }},
        {"F/cv::transform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(3, 4, 3, 1));
             cv::Mat& d = r.out();
             // The matrix acts on the channels of each element, so its 3 columns match the 3
             // channels of the source and its 2 rows give a destination of 2 channels. A fourth
             // column would be added as a constant shift.
             const cv::Mat& m = r.in(f32(2, 3, 1, 2));
             cv::transform(a, d, m);
             return {};
         }},
        {"F/cv::perspectiveTransform@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(1, 5, 2, 1));
             cv::Mat& d = r.out();
             // The last row is not 0, 0, 1, so the division by the third coordinate takes part.
             // The point (10, 10) gives 13, 9.5 and 1.03, hence about (12.62, 9.22).
             const cv::Mat& m = r.in(cv::Mat((cv::Mat_<double>(3, 3) << 1, 0.1, 2, 0.05, 1, -1, 0.001, 0.002, 1)));
             cv::perspectiveTransform(a, d, m);
             return {};
         }},
        {"F/cv::completeSymm@[cv::_InputOutputArray]ConstRef,[bool]#[void]",
         [](Run& r) -> Vals {
             cv::Mat& d = r.io(f32(4, 4, 1, 1));
             // With false the upper half is copied onto the lower one. The matrix has to be
             // square, and since its content is input as well as output it is supplied filled.
             const bool lowerToUpper = r.b(false);
             cv::completeSymm(d, lowerToUpper);
             return {};
         }},
        {"F/cv::setIdentity@[cv::_InputOutputArray]ConstRef,[cv::Scalar_<double>]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat& d = r.io(f32(3, 4, 1, 1));
             const cv::Scalar s = r.scalar(1);
             cv::setIdentity(d, s);
             return {};
         }},
        {"F/cv::determinant@[cv::_InputArray]ConstRef#[double]",
         [](Run& r) -> Vals { return {cv::determinant(r.in(spd3()))}; }},
        {"F/cv::trace@[cv::_InputArray]ConstRef#[cv::Scalar_<double>]",
         [](Run& r) -> Vals { return {cv::trace(r.in(spd3()))}; }},
        {"F/cv::invert@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(spd3());
             cv::Mat& d = r.out();
             // The returned double tells whether the LU inversion worked: it is 0 for a singular
             // matrix. The determinant of the input is 21.25, so the case takes the successful
             // path.
             const int flags = r.i(cv::DECOMP_LU);
             return {cv::invert(a, d, flags)};
         }},
        {"F/cv::solve@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat &a = r.in(spd3()), &b = r.in(f64m(3, 1, 1, 2));
             cv::Mat& d = r.out();
             const int flags = r.i(cv::DECOMP_LU);
             return {static_cast<long long>(cv::solve(a, b, d, flags))};
         }},
        {"F/cv::sort@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(3, 5, 1, 1));
             cv::Mat& d = r.out();
             // Each row of 5 is sorted on its own, from largest to smallest. The next case sorts
             // by column in ascending order and returns positions instead of values, so between
             // them the two cover both directions and both orders.
             const int flags = r.i(cv::SORT_EVERY_ROW | cv::SORT_DESCENDING);
             cv::sort(a, d, flags);
             return {};
         }},
        {"F/cv::sortIdx@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(3, 5, 1, 1));
             cv::Mat& d = r.out();
             const int flags = r.i(cv::SORT_EVERY_COLUMN);
             cv::sortIdx(a, d, flags);
             return {};
         }},
        {"F/cv::solveCubic@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             // Coefficients run from the highest power down: x^3 - 6x^2 + 11x - 6 has the roots 1,
             // 2 and 3, so the function returns 3.
             const cv::Mat& c = r.in(cv::Mat((cv::Mat_<double>(1, 4) << 1, -6, 11, -6)));
             return {static_cast<long long>(cv::solveCubic(c, r.out()))};
         }},
        {"F/cv::solvePoly@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[double]",
         [](Run& r) -> Vals {
             // Here the coefficients run from the lowest power up, the opposite of solveCubic: 2 -
             // 3x + x^2 has the roots 1 and 2. The roots are written as complex numbers, even when
             // they are real.
             const cv::Mat& c = r.in(cv::Mat((cv::Mat_<double>(1, 3) << 2, -3, 1)));
             cv::Mat& d = r.out();
             const int maxIters = r.i(300);
             return {cv::solvePoly(c, d, maxIters)};
         }},
        {"F/cv::eigen@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[bool]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(spd3());
             cv::Mat& values = r.out();
             r.none();
             return {static_cast<long long>(cv::eigen(a, values, cv::noArray()))};
         }},
        {"F/cv::eigenNonSymmetric@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The matrix is triangular, so its eigenvalues can be read off the diagonal as 2 and
             // 3. They are real and distinct; a matrix with complex eigenvalues would not suit
             // this function.
             const cv::Mat& a = r.in(cv::Mat((cv::Mat_<double>(2, 2) << 2, 1, 0, 3)));
             cv::Mat &values = r.out(), &vectors = r.out();
             cv::eigenNonSymmetric(a, values, vectors);
             return {};
         }},
        {"F/cv::calcCovarMatrix@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& samples = r.in(f32(6, 3, 1, 1));
             cv::Mat& covar = r.out();
             cv::Mat& mean = r.io(cv::Mat());
             // COVAR_ROWS makes each of the 6 rows a sample, which gives a 3x3 covariance and a
             // 1x3 mean. The mean is calculated and written because COVAR_USE_AVG is not set, so
             // it may start empty. Without COVAR_SCALE the sums are not divided by the number of
             // samples.
             const int flags = r.i(cv::COVAR_NORMAL | cv::COVAR_ROWS);
             const int ctype = r.i(CV_64F);
             cv::calcCovarMatrix(samples, covar, mean, flags, ctype);
             return {};
         }},
        {"F/cv::PCACompute@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& data = r.in(f32(8, 4, 1, 1));
             // An empty mean asks the function to compute it from the data and write it back,
             // which is why an in-out argument can start as an empty matrix.
             cv::Mat& mean = r.io(cv::Mat());
             cv::Mat& vectors = r.out();
             const int maxComponents = r.i(0);
             cv::PCACompute(data, mean, vectors, maxComponents);
             return {};
         }},
        {"F/cv::PCACompute@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& data = r.in(f32(8, 4, 1, 1));
             cv::Mat& mean = r.io(cv::Mat());
             cv::Mat &vectors = r.out(), &values = r.out();
             const int maxComponents = r.i(0);
             cv::PCACompute(data, mean, vectors, values, maxComponents);
             return {};
         }},
        {"F/cv::PCACompute@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& data = r.in(f32(8, 4, 1, 1));
             cv::Mat& mean = r.io(cv::Mat());
             cv::Mat& vectors = r.out();
             // The type of this variable picks the overload: a double means the share of variance
             // to keep, while the int in the cases above means a number of components, with 0
             // keeping all of them. Making it an int would silently call the function of another
             // key.
             const double retainedVariance = r.d(0.9);
             cv::PCACompute(data, mean, vectors, retainedVariance);
             return {};
         }},
        {"F/cv::PCACompute@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[double]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& data = r.in(f32(8, 4, 1, 1));
             cv::Mat& mean = r.io(cv::Mat());
             cv::Mat &vectors = r.out(), &values = r.out();
             const double retainedVariance = r.d(0.9);
             cv::PCACompute(data, mean, vectors, values, retainedVariance);
             return {};
         }},
        {"F/cv::PCAProject@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The mean is subtracted from the 5 rows of data, and the 4 columns left are
             // multiplied by the transposed 2x4 vectors, giving 5x2. The back projection below
             // goes the other way, from 5x2 to 5x4, and adds the mean.
             const cv::Mat &data = r.in(f32(5, 4, 1, 1)), &mean = r.in(f32(1, 4, 1, 2)), &vectors = r.in(f32(2, 4, 1, 3));
             cv::PCAProject(data, mean, vectors, r.out());
             return {};
         }},
        {"F/cv::PCABackProject@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             const cv::Mat &data = r.in(f32(5, 2, 1, 1)), &mean = r.in(f32(1, 4, 1, 2)), &vectors = r.in(f32(2, 4, 1, 3));
             cv::PCABackProject(data, mean, vectors, r.out());
             return {};
         }},
        {"F/cv::SVDecomp@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f64m(4, 3, 1, 1));
             cv::Mat &w = r.out(), &u = r.out(), &vt = r.out();
             const int flags = r.i(0);
             cv::SVDecomp(a, w, u, vt, flags);
             return {};
         }},
        {"F/cv::SVBackSubst@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The factors are computed first, before any argument is taken, because back
             // substitution needs w, u and vt from one and the same decomposition. Factors filled
             // with unrelated numbers would still have valid shapes but would not solve a system.
             cv::Mat w, u, vt;
             cv::SVDecomp(spd3(), w, u, vt);
             const cv::Mat &wi = r.in(w), &ui = r.in(u), &vti = r.in(vt), &rhs = r.in(f64m(3, 1, 1, 2));
             cv::SVBackSubst(wi, ui, vti, rhs, r.out());
             return {};
         }},
        {"F/cv::Mahalanobis@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             // The third argument is used as the inverse covariance. Being positive definite, it
             // keeps the value under the square root from going negative.
             const cv::Mat &a = r.in(f64m(1, 3, 1, 1)), &b = r.in(f64m(1, 3, 1, 2)), &icovar = r.in(spd3());
             return {cv::Mahalanobis(a, b, icovar)};
         }},
        {"F/cv::dft@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             // A real input with no flags gives a real output of the same 4x6 size, with the
             // complex spectrum packed into it. The idft case starts from two channels instead,
             // the unpacked complex form.
             const cv::Mat& a = r.in(f32(4, 6, 1, 1));
             cv::Mat& d = r.out();
             const int flags = r.i(0);
             const int nonzeroRows = r.i(0);
             cv::dft(a, d, flags, nonzeroRows);
             return {};
         }},
        {"F/cv::idft@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(4, 6, 2, 1));
             cv::Mat& d = r.out();
             // Without DFT_SCALE the inverse is not normalised: applied to a forward transform of
             // a 4x6 matrix it would return the input times 24.
             const int flags = r.i(0);
             const int nonzeroRows = r.i(0);
             cv::idft(a, d, flags, nonzeroRows);
             return {};
         }},
        {"F/cv::dct@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             // Both dimensions are even because OpenCV's cosine transform does not support odd
             // sizes.
             const cv::Mat& a = r.in(f32(4, 6, 1, 1));
             cv::Mat& d = r.out();
             const int flags = r.i(0);
             cv::dct(a, d, flags);
             return {};
         }},
        {"F/cv::idct@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]",
         [](Run& r) -> Vals {
             const cv::Mat& a = r.in(f32(4, 6, 1, 1));
             cv::Mat& d = r.out();
             const int flags = r.i(0);
             cv::idct(a, d, flags);
             return {};
         }},
        {"F/cv::mulSpectrums@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[bool]#[void]",
         [](Run& r) -> Vals {
             // Two channels hold the real and imaginary parts, and the product is taken element by
             // element: 1 + 2i times 3 + 4i gives -5 + 10i. With conjB set the second factor would
             // be conjugated first.
             const cv::Mat &a = r.in(f32(4, 6, 2, 1)), &b = r.in(f32(4, 6, 2, 2));
             cv::Mat& d = r.out();
             const int flags = r.i(0);
             const bool conjB = r.b(false);
             cv::mulSpectrums(a, b, d, flags, conjB);
             return {};
         }},
        {"F/cv::getOptimalDFTSize@[int]#[int]",
         [](Run& r) -> Vals {
             // The result is the smallest size not below the argument whose prime factors are 2, 3
             // and 5. For 37 that is 40, since 37 is prime, 38 has the factor 19 and 39 the factor
             // 13.
             const int vecsize = r.i(37);
             return {static_cast<long long>(cv::getOptimalDFTSize(vecsize))};
         }},
        {"F/cv::solveLP@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef#[int]",
         [](Run& r) -> Vals {
             const cv::Mat& func = r.in(cv::Mat((cv::Mat_<double>(1, 2) << 3, 2)));
             // Each row is one constraint with its bound in the last column: x + y <= 4 and 2x + y
             // <= 5, with x and y not negative. Maximising 3x + 2y gives 9 at (1, 3), a single
             // optimum, so no choice between equal solutions can make the two sides differ.
             const cv::Mat& cons = r.in(cv::Mat((cv::Mat_<double>(2, 3) << 1, 1, 4, 2, 1, 5)));
             return {static_cast<long long>(cv::solveLP(func, cons, r.out()))};
         }},
        // ---- draws from the library's generator: the same seed on both sides ----
        {"F/cv::randu@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             // The destination has to be allocated beforehand, since cv::randu fills the matrix it
             // is given and takes size and type from it. The bounds are 1x1 matrices read as
             // scalars, the lower one inclusive and the upper one exclusive.
             cv::Mat& d = r.io(cv::Mat::zeros(4, 5, CV_32FC1));
             const cv::Mat &lo = r.in(cv::Mat(1, 1, CV_64F, cv::Scalar(-1))), &hi = r.in(cv::Mat(1, 1, CV_64F, cv::Scalar(3)));
             // Just the drawing call runs inside seeded; the arguments are taken before it.
             // Drawing outside of it would depend on how many numbers earlier code took from the
             // generator, and the two sides would no longer agree.
             seeded([&] { cv::randu(d, lo, hi); });
             return {};
         }},
        {"F/cv::randn@[cv::_InputOutputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
         [](Run& r) -> Vals {
             cv::Mat& d = r.io(cv::Mat::zeros(4, 5, CV_32FC1));
             const cv::Mat &mean = r.in(cv::Mat(1, 1, CV_64F, cv::Scalar(2))), &sd = r.in(cv::Mat(1, 1, CV_64F, cv::Scalar(0.5)));
             seeded([&] { cv::randn(d, mean, sd); });
             return {};
         }},
        {"F/cv::randShuffle@[cv::_InputOutputArray]ConstRef,[double],[cv::RNG]Ptr#[void]",
         [](Run& r) -> Vals {
             cv::Mat& d = r.io(u8(1, 12, 1, 4));
             const double iterFactor = r.d(1.0);
             // A null generator makes cv::randShuffle use the library's own, cv::theRNG(), which
             // is the one that has to be seeded for the two sides to shuffle alike.
             r.push(nullHandle(classid::of<cv::RNG>));
             seeded([&] { cv::randShuffle(d, iterFactor, nullptr); });
             return {};
         }},
        {"F/cv::kmeans@[cv::_InputArray]ConstRef,[int],[cv::_InputOutputArray]ConstRef,[cv::TermCriteria],[int],[int],[cv::_OutputArray]ConstRef#[double]",
         [](Run& r) -> Vals {
             const cv::Mat& data = r.in(f32(20, 2, 1, 5));
             const int K = r.i(3);
             // The labels may start empty because the flags do not include
             // KMEANS_USE_INITIAL_LABELS; the function then allocates one label for each of the 20
             // samples.
             cv::Mat& labels = r.io(cv::Mat());
             const cv::TermCriteria tc = r.criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 10, 0.1);
             const int attempts = r.i(2);
             const int flags = r.i(cv::KMEANS_PP_CENTERS);
             r.none();
             double compactness = 0;
             // The result is carried out through a captured local, so that the draws for the
             // starting centres happen under the seed and the compactness can still be returned as
             // a value to compare.
             seeded([&] { compactness = cv::kmeans(data, K, labels, tc, attempts, flags, cv::noArray()); });
             return {compactness};
         }},
    };
    return cases;
}

// An empty fixture: it takes its setup from LibraryTest and gives the table-driven cases a suite
// name of their own.
class FreeCoreConformance : public libtest::LibraryTest {};

TEST_F(FreeCoreConformance, KeysMatchTheLibrary) { runCases(coreCases()); }

// ---- keys whose results are not compared with a direct call ------------------------
//
// - "F/cv::error@...": raises the library error it is given; its report is the result.
// - "F/cv::noArray#...", "F/cv::theRNG#...": borrowed handles of the library's own
//   objects; their addresses are the result.
// - "F/cv::setRNGSeed@...": sets the generator; its state is the result.

class FreeUncompared : public libtest::LibraryTest {};

// cv::error throws the exception it receives, so a normal return would be the failure here. The
// exception's own what() surrounds the message with file, line, code and function; the test looks
// for the message part.
TEST_F(FreeUncompared, ErrorReportsTheExceptionItIsGiven) {
    Objects o;
    cv::Exception& e = o.make<cv::Exception>(cv::Error::StsBadArg, "a host-made failure", "caller", "file.cpp", 7);
    HArray h = o.handle(e);
    // The same handle is used twice, so the first raise must leave the exception object intact and
    // usable for the second.
    for (int i = 0; i < 2; ++i)
        expectError(call("F/cv::error@[cv::Exception]ConstRef#[void]", {&h}), kStd, "a host-made failure");
}

// The returned handles must point at the very objects the library hands out, not at copies, so the
// addresses are compared with those of direct calls. A shared pointer address of 0 shows that the
// handle owns nothing. cv::theRNG() is separate for each thread, so this comparison holds only if
// the keyed call runs on the test's own thread.
TEST_F(FreeUncompared, LibraryObjectsAreLentByAddress) {
    const HArray none = one(call("F/cv::noArray#[cv::_InputOutputArray]ConstRef", {}));
    EXPECT_EQ(readHandle(none).address, reinterpret_cast<std::uint64_t>(&cv::noArray()));
    EXPECT_EQ(readHandle(none).sharedPtrAddress, 0u);
    const HArray rng = one(call("F/cv::theRNG#[cv::RNG]Ref", {}));
    EXPECT_EQ(readHandle(rng).address, reinterpret_cast<std::uint64_t>(&cv::theRNG()));
    EXPECT_EQ(readHandle(rng).classID, classid::of<cv::RNG>);
    EXPECT_EQ(readHandle(rng).sharedPtrAddress, 0u);
}

TEST_F(FreeUncompared, SeedSetsTheGeneratorState) {
    for (long long seed : {1LL, 123456LL, -5LL}) {
        HArray s = i64(seed);
        expectSilent(call("F/cv::setRNGSeed@[int]#[void]", {&s}));
        // The expected state repeats the conversion of cv::setRNGSeed, which takes an int and
        // widens it to 64 bits. For -5 the sign is extended, giving 2^64 - 5; widening through an
        // unsigned 32-bit value would give 2^32 - 5 and a different state. The generator keeps the
        // last seed after the test.
        EXPECT_EQ(cv::theRNG().state, cv::RNG(static_cast<std::uint64_t>(static_cast<int>(seed))).state) << seed;
    }
}

}  // namespace QX_UNIT
}  // namespace
