// Inputs without data on which the image library's core functions end the
// process: arithmetic over no-array operands only, statistics of no data
// over a mask, reductions over lines of no elements, transforms of length 0
// and products of spectra without elements, and the absolute value of an
// expression without an operation object. Each is shown to kill a child
// process when the library is called directly and to be refused with one
// report through its key; the valid inputs next to it still give the
// library's result.

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "common/boundobjects.hpp"
#include "common/guardpages.hpp"
#include "common/guarded.hpp"
#include "common/nodata.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace freetest;
using namespace nodata;

class NoData : public libtest::LibraryTest {};

TEST_F(NoData, AbsoluteValueOfAnExpressionNeedsItsOperation) {
    const std::string key = "F/cv::abs@[cv::MatExpr]ConstRef#[cv::MatExpr]";
    EXPECT_TRUE(killsTheProcess([] { const cv::MatExpr e = cv::abs(cv::MatExpr()); }));
    Objects o;
    const HArray none = o.handle(o.make<cv::MatExpr>());
    expectRefusedInChild(key, {&none});
    // An expression over a matrix: the library's value.
    const cv::Mat m = filled(3, 4, CV_32F, 1) - 2.0;
    const HArray e = o.handle(o.make<cv::MatExpr>(m));
    const HArray result = one(call(key, {&e}));
    const cv::Mat expected = cv::abs(cv::MatExpr(m));
    EXPECT_TRUE(sameMat(cv::Mat(objectOf<cv::MatExpr>(result)), expected));
    release("cv::MatExpr", result);
    reasontable::expectExactly({{key,
                                 {&none},
                                 "InvalidArgument: input 0 (cv::MatExpr) is an expression without an operation object "
                                 "(as the default constructor makes it), through which it would evaluate itself; an "
                                 "expression needs one, as the library's operations make it"}});
}

// add, subtract, multiply, divide, absdiff and addWeighted of two no-arrays,
// divide of a number by one and pow of one make their result of element type
// -1 over no data.
TEST_F(NoData, ArithmeticNeedsAnArrayOperand) {
    const std::string in2 = "[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef";
    const std::string kAbsdiff = "F/cv::absdiff@" + in2 + "#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat out;
        cv::absdiff(cv::noArray(), cv::noArray(), out);
    }));
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat out;
        cv::pow(cv::noArray(), 2, out);
    }));
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const HArray none = o.noArray(), defaultProxy = o.handle(o.make<cv::_InputArray>()), out = o.out(result);
    const HArray two = f64(2), zero = f64(0);
    const std::vector<std::pair<std::string, std::vector<const HArray*>>> cases = {
        {kAbsdiff, {&none, &none, &out}},
        {kAbsdiff, {&defaultProxy, &none, &out}},
        {kAbsdiff, {&defaultProxy, &defaultProxy, &out}},
        {"F/cv::add@" + in2 + ",[cv::_InputArray]ConstRef,[int]#[void]", {&none, &none, &out}},
        {"F/cv::subtract@" + in2 + ",[cv::_InputArray]ConstRef,[int]#[void]", {&none, &defaultProxy, &out, &none}},
        {"F/cv::multiply@" + in2 + ",[double],[int]#[void]", {&none, &none, &out, &two}},
        {"F/cv::divide@" + in2 + ",[double],[int]#[void]", {&none, &none, &out}},
        {"F/cv::divide@[double],[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]#[void]", {&two, &none, &out}},
        {"F/cv::addWeighted@[cv::_InputArray]ConstRef,[double],[cv::_InputArray]ConstRef,[double],[double],"
         "[cv::_OutputArray]ConstRef,[int]#[void]",
         {&none, &two, &none, &two, &zero, &out}},
        {"F/cv::pow@[cv::_InputArray]ConstRef,[double],[cv::_OutputArray]ConstRef#[void]", {&none, &two, &out}},
    };
    for (const auto& [key, in] : cases) {
        SCOPED_TRACE(key);
        expectRefusedInChild(key, in);
    }
    // Two empty matrices, and two with elements, give the library's result; a
    // no-array beside a matrix is the library's own error.
    for (const cv::Mat& m : {cv::Mat(), filled(2, 3, CV_8UC1, 2)}) {
        const cv::Mat other = m.empty() ? cv::Mat() : filled(2, 3, CV_8UC1, 3);
        const HArray a = o.in(m), b = o.in(other);
        expectSilent(call(kAbsdiff, {&a, &b, &out}));
        cv::Mat expected;
        cv::absdiff(m, other, expected);
        EXPECT_TRUE(sameMat(result, expected));
    }
    const HArray matrix = o.in(filled(2, 2, CV_8UC1, 4));
    expectError(call(kAbsdiff, {&none, &matrix, &out}), "std::exception", "");
    reasontable::expectExactly({
        {cases[0].first, cases[0].second,
         "InvalidArgument: src1 and src2 are both no-arrays, of no element type and no data; at least one operand must "
         "be an array"},
        {cases[7].first, cases[7].second,
         "InvalidArgument: src2 is a no-array, of no element type and no data; it must be an array"},
        {cases[9].first, cases[9].second,
         "InvalidArgument: src is a no-array, of no element type and no data; it must be an array"},
    });
}

// Mean and norms walk the elements of a mask when the data has none, reading
// the data through a null address where the mask is set; every other
// combination of data and mask (an empty one, one of zeros) gives the
// library's result or its error.
TEST_F(NoData, StatisticsOverAMaskNeedData) {
    const std::string kMean = "F/cv::mean@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Scalar_<double>]";
    const std::string kNorm = "F/cv::norm@[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[double]";
    const std::string kNormOfDifference =
        "F/cv::norm@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[int],[cv::_InputArray]ConstRef#[double]";
    EXPECT_TRUE(killsTheProcess([] { cv::mean(cv::noArray(), cv::Mat(1, 1, CV_8UC1, cv::Scalar(1))); }));
    EXPECT_TRUE(killsTheProcess([] { cv::norm(cv::Mat(0, 5, CV_8UC1), cv::NORM_L2, cv::Mat(4, 5, CV_8UC1, cv::Scalar(1))); }));
    Objects o;
    struct Array {
        cv::Mat m;
        bool none;
        HArray h;
        cv::_InputArray view() const { return none ? cv::_InputArray() : cv::_InputArray(m); }
    };
    std::vector<Array> arrays;
    arrays.push_back({cv::Mat(), true, o.noArray()});
    for (const cv::Mat& m : {cv::Mat(), cv::Mat(0, 5, CV_8UC1), cv::Mat(5, 0, CV_32FC1), filled(4, 5, CV_8UC1, 7),
                             filled(4, 5, CV_32FC1, 8), cv::Mat(filled(4, 5, CV_8UC1, 9) > 1), filled(4, 5, CV_8UC3, 10),
                             cv::Mat(1, 1, CV_8UC1, cv::Scalar(1)), cv::Mat(cv::Mat::zeros(4, 5, CV_8UC1))})
        arrays.push_back({m, false, o.in(m)});
    const std::string kNormalize =
        "F/cv::normalize@[cv::_InputArray]ConstRef,[cv::_InputOutputArray]ConstRef,[double],[double],[int],[int],"
        "[cv::_InputArray]ConstRef#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat dst;
        cv::normalize(cv::Mat(5, 0, CV_32FC1), dst, 1, 0, cv::NORM_MINMAX, -1, cv::Mat(1, 1, CV_8UC1, cv::Scalar(1)));
    }));
    cv::Mat& normalized = o.make<cv::Mat>();
    const HArray hnormalized = o.io(normalized), one_ = f64(1), zero = f64(0), same = i64(-1);
    const HArray l2 = i64(cv::NORM_L2), l1 = i64(cv::NORM_L1);
    int refused = 0;
    for (const Array& data : arrays) {
        for (const Array& mask : arrays) {
            SCOPED_TRACE(testing::Message() << "data " << data.m.size() << " type " << data.m.type() << (data.none ? " (none)" : "")
                                            << ", mask " << mask.m.size() << " type " << mask.m.type() << (mask.none ? " (none)" : ""));
            refused += outcomes::ends(expectDirectOrRefused(
                           kMean, {&data.h, &mask.h}, [&] { cv::mean(data.view(), mask.view()); },
                           [&](const testhost::CallResult& r) {
                               const HArray value = one(r);
                               EXPECT_EQ(objectOf<cv::Scalar>(value), cv::mean(data.view(), mask.view()));
                               release("cv::Scalar_<double>", value);
                           }));
            refused += outcomes::ends(expectDirectOrRefused(
                           kNorm, {&data.h, &l2, &mask.h}, [&] { cv::norm(data.view(), cv::NORM_L2, mask.view()); },
                           [&](const testhost::CallResult& r) {
                               EXPECT_EQ(one(r).scalarValue<double>(), cv::norm(data.view(), cv::NORM_L2, mask.view()));
                           }));
            refused += outcomes::ends(expectDirectOrRefused(
                           kNormOfDifference, {&data.h, &data.h, &l1, &mask.h},
                           [&] { cv::norm(data.view(), data.view(), cv::NORM_L1, mask.view()); },
                           [&](const testhost::CallResult& r) {
                               EXPECT_EQ(one(r).scalarValue<double>(),
                                         cv::norm(data.view(), data.view(), cv::NORM_L1, mask.view()));
                           }));
            for (const int type : {cv::NORM_MINMAX, cv::NORM_INF, cv::NORM_L2}) {
                SCOPED_TRACE(type);
                normalized.release();
                const HArray htype = i64(type);
                refused += outcomes::ends(expectDirectOrRefused(
                    kNormalize, {&data.h, &hnormalized, &one_, &zero, &htype, &same, &mask.h},
                    [&] {
                        cv::Mat dst;
                        cv::normalize(data.view(), dst, 1, 0, type, -1, mask.view());
                    },
                    [&](const testhost::CallResult& r) {
                        EXPECT_EQ(r.errorCalls, 0) << r.errorMessage;
                        cv::Mat expected;
                        cv::normalize(data.view(), expected, 1, 0, type, -1, mask.view());
                        EXPECT_TRUE(expected.empty() ? normalized.empty() : cv::norm(normalized, expected, cv::NORM_INF) == 0);
                    }));
            }
        }
    }
    EXPECT_GT(refused, 0);
    const HArray& none = arrays[0].h;
    const HArray &empty = arrays[1].h, &noColumns = arrays[3].h, &oneSet = arrays[8].h;
    reasontable::expectExactly({
        {kMean,
         {&none, &oneSet},
         "InvalidArgument: src has no elements while mask sets 1, which the library reads in src through address 0; a "
         "mask needs data to select from"},
        {kNorm,
         {&empty, &l2, &oneSet},
         "InvalidArgument: src1 has no elements while mask sets 1, which the library reads in src1 through address 0; "
         "a mask needs data to select from"},
        {kNormalize,
         {&noColumns, &hnormalized, &one_, &zero, &l1, &same, &oneSet},
         "InvalidArgument: src has no elements while mask sets 1, which the library reads in src through address 0; a "
         "mask needs data to select from"},
    });
}

// A reduction reads the first element of each line it reduces: of each
// column of an image of no rows (to a row, dim 0), of each row of an image of
// no columns (to a column, any other dim). The other shapes, operations and
// result types give the library's result or its error. (An image of neither
// rows nor columns reduces to a row in seconds: the library counts its rows
// down from 0 through the whole int range, reading nothing.)
TEST_F(NoData, ReductionsNeedElementsInTheLinesTheyReduce) {
    const std::string key = "F/cv::reduce@[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],[int],[int]#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat out;
        cv::reduce(cv::Mat(0, 5, CV_32F), out, 0, cv::REDUCE_MAX);
    }));
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    // An image of no rows and no columns reduced to a row: the library counts
    // its rows down from 0 until they wrap round to 0.
    EXPECT_EQ(outcomes::directEnd([] {
                  cv::Mat none;
                  cv::reduce(cv::Mat(0, 0, CV_32F), none, 0, cv::REDUCE_SUM);
              }),
              outcomes::End::Hangs);
    {
        const cv::Mat empty(0, 0, CV_32F);
        const HArray in = o.in(empty), d = i64(0), r = i64(cv::REDUCE_SUM), t = i64(-1);
        expectRefusedInChild(key, {&in, &out, &d, &r, &t});
    }
    int refused = 0;
    for (int type : {CV_8UC1, CV_32FC1, CV_64FC2}) {
        for (const cv::Size size : {cv::Size(5, 0), cv::Size(0, 5), cv::Size(0, 1), cv::Size(3, 2)}) {
            const cv::Mat image = size.area() ? filled(size.height, size.width, type, 12) : cv::Mat(size, type);
            const HArray in = o.in(image);
            for (int dim : {0, 1, -1}) {
                for (int op : {+cv::REDUCE_AVG, +cv::REDUCE_MAX}) {
                    for (int dtype : {-1, CV_64F}) {
                        SCOPED_TRACE(testing::Message() << size << " type " << type << " dim " << dim << " op " << op
                                                        << " dtype " << dtype);
                        const HArray d = i64(dim), r = i64(op), t = i64(dtype);
                        refused += outcomes::ends(expectSameOrRefused(
                            key, {&in, &out, &d, &r, &t}, result,
                            [&](cv::Mat& into) { cv::reduce(image, into, dim, op, dtype); }));
                    }
                }
            }
        }
    }
    EXPECT_GT(refused, 0);
    const HArray noRows = o.in(cv::Mat(0, 5, CV_32F)), noColumns = o.in(cv::Mat(1, 0, CV_32F));
    const HArray toRow = i64(0), toColumn = i64(1), sum = i64(cv::REDUCE_SUM), same = i64(-1);
    reasontable::expectExactly({
        {key,
         {&noRows, &out, &toRow, &sum, &same},
         "InvalidArgument: src of no rows (and 5 columns) reduced to a row (dim 0) has no first row to read, and the "
         "library counts its rows down from 0 until the count wraps; a reduction to a row needs rows"},
        {key,
         {&noColumns, &out, &toColumn, &sum, &same},
         "InvalidArgument: src of 1 row and no columns reduced to a column (dim 1) has no first element in its rows to "
         "read; a reduction to a column needs columns"},
    });
}

// A transform of length 0 (rows without columns, or one column without rows)
// runs over elements that do not exist: the cosine transforms always, the
// Fourier transforms where they unpack or pack the halves of a real signal.
// Every shape, element type and flag combination below gives the library's
// result or its error, or is refused where the library ends the process.
TEST_F(NoData, TransformsNeedElementsWhereTheyRunOverThem) {
    const std::string io = "[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat out;
        cv::dft(cv::Mat(5, 0, CV_32F), out, cv::DFT_INVERSE);
    }));
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat out;
        cv::dct(cv::Mat(0, 1, CV_64F), out);
    }));
    // A complex signal of length 0: the transform's factors are whatever the
    // heap held (a block of 2336 bytes), and blocks that hold 0x40 bytes, as
    // a heap that has run a while may, never end it.
    const auto neverAnswers = [](const std::function<void()>& direct) {
        return outcomes::ends(outcomes::directEnd([&] {
            guardpages::unsetBlockWord = 0x40404040;
            direct();
        }));
    };
    EXPECT_TRUE(neverAnswers([] {
        cv::Mat out;
        cv::dft(cv::Mat(5, 0, CV_32FC2), out);
    }));
    EXPECT_TRUE(neverAnswers([] {
        cv::Mat out;
        cv::idft(cv::Mat(0, 1, CV_32FC2), out);
    }));
    using Transform = void (*)(cv::InputArray, cv::OutputArray, int);
    const std::vector<std::pair<std::string, Transform>> transforms = {
        {"F/cv::dft@" + io + ",[int]#[void]", [](cv::InputArray a, cv::OutputArray b, int f) { cv::dft(a, b, f); }},
        {"F/cv::idft@" + io + ",[int]#[void]", [](cv::InputArray a, cv::OutputArray b, int f) { cv::idft(a, b, f); }},
        {"F/cv::dct@" + io + "#[void]", [](cv::InputArray a, cv::OutputArray b, int f) { cv::dct(a, b, f); }},
        {"F/cv::idct@" + io + "#[void]", [](cv::InputArray a, cv::OutputArray b, int f) { cv::idct(a, b, f); }}};
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    int refused = 0;
    for (const auto& [key, transform] : transforms) {
        for (int type : {CV_32FC1, CV_64FC1, CV_32FC2}) {
            for (const cv::Size size : {cv::Size(0, 0), cv::Size(1, 0), cv::Size(5, 0), cv::Size(0, 1), cv::Size(0, 5),
                                        cv::Size(2, 4)}) {
                const cv::Mat image = size.area() ? filled(size.height, size.width, type, 11) : cv::Mat(size, type);
                const HArray in = o.in(image);
                for (int flags : {0, +cv::DFT_INVERSE, +cv::DFT_COMPLEX_OUTPUT, +cv::DFT_ROWS, cv::DFT_INVERSE | cv::DFT_ROWS,
                                  cv::DFT_INVERSE | cv::DFT_REAL_OUTPUT}) {
                    SCOPED_TRACE(testing::Message() << key << ", " << size << " type " << type << " flags " << flags);
                    const HArray f = i64(flags);
                    const bool rowWise = size.width != 1 || (flags & cv::DFT_ROWS);
                    const int length = rowWise ? size.width : size.height, count = rowWise ? size.height : 1;
                    const bool fourier = key.find("dct") == std::string::npos;
                    if (fourier && CV_MAT_CN(type) == 2 && length == 0 && count > 0) {
                        // The complex signals of length 0 shown above: their end
                        // depends on the heap, so the direct call decides nothing.
                        expectRefusedInChild(key, {&in, &out, &f});
                        ++refused;
                        continue;
                    }
                    refused += outcomes::ends(expectSameOrRefused(
                        key, {&in, &out, &f}, result, [&](cv::Mat& into) { transform(image, into, flags); }));
                }
            }
        }
    }
    EXPECT_GT(refused, 0);
    const HArray column = o.in(cv::Mat(0, 1, CV_64F)), rows = o.in(cv::Mat(5, 0, CV_32FC2)),
                 realRows = o.in(cv::Mat(5, 0, CV_32F));
    const HArray none = i64(0), inverse = i64(cv::DFT_INVERSE);
    reasontable::expectExactly({
        {transforms[2].first,
         {&column, &out, &none},
         "InvalidArgument: src of 0 rows and 1 column under flags 0 makes 1 transform of length 0, and a cosine "
         "transform needs at least one element in each"},
        {transforms[0].first,
         {&rows, &out, &none},
         "InvalidArgument: src of 5 rows and 0 columns under flags 0 makes 5 transforms of length 0, and a Fourier "
         "transform of a complex signal needs at least one element in each"},
        {transforms[0].first,
         {&realRows, &out, &inverse},
         "InvalidArgument: src of 5 rows and 0 columns under flags 1 makes 5 transforms of length 0, and an inverse "
         "Fourier transform of a real signal needs at least one element in each"},
    });
}

// The product of two spectra checks their types and sizes, not that they
// have elements: single-channel spectra start each column and each row with
// an element it reads and writes through null where there are none (only
// rows of their own without rows reach none); two-channel ones of no
// elements read nothing. Every shape, type and flag below gives the
// library's result, or is refused where the library ends the process.
TEST_F(NoData, SpectrumProductsNeedElementsWhereTheyRunOverThem) {
    const std::string key =
        "F/cv::mulSpectrums@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef,[cv::_OutputArray]ConstRef,[int],"
        "[bool]#[void]";
    EXPECT_TRUE(killsTheProcess([] {
        cv::Mat out;
        cv::mulSpectrums(cv::Mat(0, 0, CV_32F), cv::Mat(0, 0, CV_32F), out, 0);
    }));
    Objects o;
    cv::Mat& result = o.make<cv::Mat>();
    const HArray out = o.out(result);
    int refused = 0, returned = 0;
    for (int type : {CV_32FC1, CV_64FC1, CV_32FC2, CV_64FC2}) {
        for (const cv::Size size :
             {cv::Size(0, 0), cv::Size(0, 1), cv::Size(0, 5), cv::Size(1, 0), cv::Size(5, 0), cv::Size(4, 2)}) {
            const cv::Mat a = size.area() ? filled(size.height, size.width, type, 3) : cv::Mat(size, type);
            const cv::Mat b = size.area() ? filled(size.height, size.width, type, 4) : cv::Mat(size, type);
            const HArray ina = o.in(a), inb = o.in(b);
            for (int flags : {0, +cv::DFT_ROWS}) {
                for (bool conj : {false, true}) {
                    SCOPED_TRACE(testing::Message() << size << " type " << type << " flags " << flags << " conj " << conj);
                    const HArray f = i64(flags), c = i64(conj);
                    const End end = expectSameOrRefused(key, {&ina, &inb, &out, &f, &c}, result, [&](cv::Mat& into) {
                        cv::mulSpectrums(a, b, into, flags, conj);
                    });
                    refused += outcomes::ends(end);
                    returned += end == End::Returns;
                }
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(returned, refused);
    const HArray a = o.in(cv::Mat(0, 5, CV_32F)), b = o.in(cv::Mat(0, 5, CV_32F)), none = i64(0), conj = i64(0);
    reasontable::expectExactly({{key,
                                 {&a, &b, &out, &none, &conj},
                                 "InvalidArgument: a and b are packed (single-channel) spectra of 0 rows and 5 columns "
                                 "under flags 0, without the first element of each row and column that the product "
                                 "reads and writes; such spectra need elements (or, under DFT_ROWS, no rows)"}});
}

}  // namespace QX_UNIT
}  // namespace
