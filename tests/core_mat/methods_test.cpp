// Dense matrix views, copies, conversions, expressions, initialisers,
// storage, regions and queries.
#include "common/classids.hpp"
#include "common/densematrix.hpp"
#include "common/errors.hpp"
#include "common/reasontable.hpp"

namespace {
namespace QX_UNIT {

using namespace errors;
using namespace mattest;

// The comparison tests below run an operation twice, once in OpenCV on a local matrix and once
// through the string key on a host object with the same elements, and compare the two results.
// Inputs are positional: the object first, then the arguments, where trailing ones with a default
// may be left out. A call whose input count fits no form of the key is expected to do nothing at
// all, without output or error.
class MatMethods : public LibraryTest {};

// The value of a library expression, evaluated here by OpenCV.
cv::Mat valueOf(const Obj& expr) { return cv::Mat(expr.as<cv::MatExpr>()); }

// Each case pairs a call with the result OpenCV gives for the same arguments and says whether the
// result has to lie in the storage of m. Views and reshapes share it; clone and the static diag
// make new storage.
TEST_F(MatMethods, ViewsAndCopiesMatchTheLibrary) {
    const cv::Mat ref = sampleMatrix(5, 4, CV_32SC2);
    const cv::Mat column = sampleMatrix(4, 1, CV_64F);
    Obj m = hostMatrix(ref);
    Obj col = hostMatrix(column);
    Obj r13 = rangeOf(1, 3);
    // The shape has to keep the number of values: 5 * 4 elements of 2 channels are 40, and so are
    // 2 * 5 * 4 elements of one channel.
    Vec shape = intVector({2, 5, 4});
    // The trailing underscore keeps this name apart from the helper function one().
    HArray one_ = i64(1), two = i64(2), three = i64(3), minus1 = i64(-1), cn4 = i64(4), cn1 = i64(1);
    struct Case {
        std::string key;
        std::vector<const HArray*> in;
        cv::Mat expected;
        bool shares;
    };
    // Cases with fewer inputs rely on defaults: diag without an index takes the main diagonal, and
    // reshape without a row count keeps the 5 rows, giving 5 x 8. With 4 channels and 2 rows the
    // 40 values become 2 x 5 elements.
    const std::vector<Case> cases = {
        {"MF/cv::Mat/row@[int]#[cv::Mat]", {m.p(), &two}, ref.row(2), true},
        {"MF/cv::Mat/col@[int]#[cv::Mat]", {m.p(), &one_}, ref.col(1), true},
        {"MF/cv::Mat/rowRange@[int],[int]#[cv::Mat]", {m.p(), &one_, &three}, ref.rowRange(1, 3), true},
        {"MF/cv::Mat/rowRange@[cv::Range]ConstRef#[cv::Mat]", {m.p(), r13.p()}, ref.rowRange(1, 3), true},
        {"MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {m.p(), &two, &three}, ref.colRange(2, 3), true},
        {"MF/cv::Mat/colRange@[cv::Range]ConstRef#[cv::Mat]", {m.p(), r13.p()}, ref.colRange(1, 3), true},
        {"MF/cv::Mat/diag@[int]#[cv::Mat]", {m.p()}, ref.diag(), true},
        {"MF/cv::Mat/diag@[int]#[cv::Mat]", {m.p(), &minus1}, ref.diag(-1), true},
        {"MF/static/cv::Mat/diag@[cv::Mat]ConstRef#[cv::Mat]", {col.p()}, cv::Mat::diag(column), false},
        {"MF/cv::Mat/clone#[cv::Mat]", {m.p()}, ref.clone(), false},
        {"MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {m.p(), &cn1}, ref.reshape(1), true},
        {"MF/cv::Mat/reshape@[int],[int]#[cv::Mat]", {m.p(), &cn4, &two}, ref.reshape(4, 2), true},
        {std::string("MF/cv::Mat/reshape@[int],[") + kVecInt + "]ConstRef#[cv::Mat]", {m.p(), &cn1, shape.p()},
         ref.reshape(1, std::vector<int>{2, 5, 4}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " with " + std::to_string(c.in.size()) + " inputs");
        Obj got = makeMat(c.key, c.in);
        ASSERT_TRUE(got);
        EXPECT_EQ(got.fields().classID, classid::of<cv::Mat>);
        EXPECT_EQ(got.fields().sharedPtrClassID, classid::of<cv::Mat> + 1);
        EXPECT_TRUE(sameMat(got.as<cv::Mat>(), c.expected));
        if (c.shares) {
            // datastart is the beginning of the whole buffer and is equal for views at any offset.
            // data would differ, for instance for row(2), which starts two rows further on.
            EXPECT_EQ(got.as<cv::Mat>().datastart, m.as<cv::Mat>().datastart);
        }
    }
}

// Sharing is shown first by a write through the source that the view sees, then lifetime by
// releasing the source while the view is still read.
TEST_F(MatMethods, ARowViewOutlivesItsSourceAndSharesItsElements) {
    Obj m = hostMatrix(sampleMatrix(3, 4, CV_8U));
    HArray y = i64(1);
    Obj row = makeMat("MF/cv::Mat/row@[int]#[cv::Mat]", {m.p(), &y});
    m.as<cv::Mat>().at<uchar>(1, 2) = 77;
    EXPECT_EQ(row.as<cv::Mat>().at<uchar>(0, 2), 77);
    // A deep copy is needed as the reference. A plain header copy would share the buffer and also
    // hold a reference to it, so it would keep the elements alive by itself.
    const cv::Mat before = row.as<cv::Mat>().clone();
    m.reset();
    EXPECT_TRUE(sameMat(row.as<cv::Mat>(), before));
}

// Destinations are handed over in two ways: as an output proxy around a matrix for copyTo and
// convertTo, and as the matrix itself for assignTo. In both the result is read from the matrix
// afterwards, since the call has no output.
TEST_F(MatMethods, CopiesAndConversionsIntoProxiesAndTargets) {
    const cv::Mat ref = sampleMatrix(3, 4, CV_32F);
    cv::Mat mask(3, 4, CV_8U, cv::Scalar(0));
    mask.at<uchar>(1, 1) = mask.at<uchar>(2, 3) = 1;
    Obj m = hostMatrix(ref), maskM = hostMatrix(mask);
    // A cv::_InputArray refers to its matrix and holds no copy of it, so maskM has to stay alive
    // as long as this proxy is used.
    Obj maskIn = inputOf(maskM);
    struct Case {
        std::string key;
        std::vector<HArray> args;  // after the matrix and the destination proxy
        cv::Mat expected;
    };
    // A masked copy writes just the selected elements, here (1, 1) and (2, 3). masked starts from
    // zeros, as dst does further down, so that the untouched elements can be compared too.
    cv::Mat conv3, conv4, conv5, masked = cv::Mat::zeros(3, 4, CV_32F);
    ref.convertTo(conv3, CV_16S);
    ref.convertTo(conv4, CV_16S, 2.5);
    ref.convertTo(conv5, CV_64F, 2.5, -7);
    ref.copyTo(masked, mask);
    // One key serves calls with one, two or three arguments after the proxy. Where they are left
    // out, the scale is 1 and the offset 0.
    const std::string convert = "MF/cv::Mat/convertTo@[cv::_OutputArray]ConstRef,[int],[double],[double]#[void]";
    const std::vector<Case> cases = {
        {"MF/cv::Mat/copyTo@[cv::_OutputArray]ConstRef#[void]", {}, ref},
        {convert, {i64(CV_16S)}, conv3},
        {convert, {i64(CV_16S), f64(2.5)}, conv4},
        {convert, {i64(CV_64F), f64(2.5), f64(-7)}, conv5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.args.size()));
        // A new empty destination for each case makes the call allocate it, so neither size nor
        // type can be left over from the case before.
        Obj dst = makeMat("A/cv::Mat", {});
        Obj out = outputOf(dst);
        std::vector<const HArray*> in = {m.p(), out.p()};
        for (const HArray& a : c.args) in.push_back(&a);
        expectSilent(call(c.key, in));
        EXPECT_TRUE(sameMat(dst.as<cv::Mat>(), c.expected));
    }
    // the masked copy has its own key; the plain one ignores three inputs
    Obj dst = hostMatrix(cv::Mat::zeros(3, 4, CV_32F));
    Obj out = outputOf(dst);
    expectSilent(call("MF/cv::Mat/copyTo@[cv::_OutputArray]ConstRef#[void]", {m.p(), out.p(), maskIn.p()}));
    // dst was filled with zeros, so a count of 0 shows that the call with a surplus input copied
    // nothing.
    EXPECT_EQ(cv::countNonZero(dst.as<cv::Mat>()), 0);
    expectSilent(call("MF/cv::Mat/copyTo@[cv::_OutputArray]ConstRef,[cv::_InputArray]ConstRef#[void]",
                      {m.p(), out.p(), maskIn.p()}));
    EXPECT_TRUE(sameMat(dst.as<cv::Mat>(), masked));
    // assignTo: the type -1 shares, another type converts
    Obj target = makeMat("A/cv::Mat", {});
    expectSilent(call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {m.p(), target.p()}));
    EXPECT_EQ(target.as<cv::Mat>().data, m.as<cv::Mat>().data);
    HArray t8 = i64(CV_8U);
    // target still shares the buffer of m here. Because the type changes, the conversion gives
    // target new storage instead of writing into m.
    expectSilent(call("MF/cv::Mat/assignTo@[cv::Mat]Ref,[int]#[void]", {m.p(), target.p(), &t8}));
    cv::Mat ref8;
    ref.convertTo(ref8, CV_8U);
    EXPECT_TRUE(sameMat(target.as<cv::Mat>(), ref8));
    // setTo with and without a mask answers input 0 itself
    Obj five = hostMatrix(cv::Mat(1, 1, CV_64F, cv::Scalar(5)));
    Obj fiveIn = inputOf(five);
    const std::string setTo = "MF/cv::Mat/setTo@[cv::_InputArray]ConstRef,[cv::_InputArray]ConstRef#[cv::Mat]Ref";
    Obj s = hostMatrix(ref);
    HArray self = one(call(setTo, {s.p(), fiveIn.p(), maskIn.p()}));
    // The method returns a reference to its own object, so the handle carries the address of s and
    // a shared pointer address of 0: nothing new is owned.
    EXPECT_EQ(readHandle(self), (HandleFields{s.fields().address, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1}));
    cv::Mat expectMasked = ref.clone();
    expectMasked.setTo(5, mask);
    EXPECT_TRUE(sameMat(s.as<cv::Mat>(), expectMasked));
    // Releasing the borrowed handle must not destroy the matrix behind it; the next call uses s
    // again.
    expectSilent(call("D/cv::Mat", {&self}));
    (void)one(call(setTo, {s.p(), fiveIn.p()}));
    EXPECT_TRUE(sameMat(s.as<cv::Mat>(), cv::Mat(3, 4, CV_32F, cv::Scalar(5))));
}

TEST_F(MatMethods, DeviceSideMatrixWithDefaultUsage) {
    Obj m = hostMatrix(sampleMatrix(2, 3, CV_8U));
    HArray access = i64(cv::ACCESS_READ);
    // The usage flags are left out, so the default is checked below. u is declared after m and
    // therefore destroyed before the matrix it was made from.
    Obj u = make("cv::UMat", "MF/cv::Mat/getUMat@[cv::AccessFlag],[cv::UMatUsageFlags]#[cv::UMat]", {m.p(), &access});
    EXPECT_EQ(u.fields().classID, classid::of<cv::UMat>);
    EXPECT_EQ(u.fields().sharedPtrClassID, classid::of<cv::UMat> + 1);
    EXPECT_EQ(u.as<cv::UMat>().size(), cv::Size(3, 2));
    EXPECT_EQ(u.as<cv::UMat>().usageFlags, cv::USAGE_DEFAULT);
}

// The refusals here concern the form of an input: its host type, its element count or its
// container class. They differ in their error, so each call has a single fault to keep the cause
// clear.
TEST_F(MatMethods, NumbersOfTheWrongHostTypeAndForeignContainersAreRefused) {
    Obj m = hostMatrix(sampleMatrix(2, 3, CV_8U));
    HArray three = f64(3);
    expectError(call("MF/cv::Mat/row@[int]#[cv::Mat]", {m.p(), &three}), kHostError, kWrongType);
    // The type is the right one, but a 0 x 0 array holds no element that could serve as the index.
    HArray empty = HArray::numeric<long long>({}, {0, 0});
    expectError(call("MF/cv::Mat/row@[int]#[cv::Mat]", {m.p(), &empty}), kHostError, "");
    HArray d = HArray::numeric<double>({2, 3}, {1, 2});
    Vec doubles("double", one(call("V/double/createByData", {&d})));
    HArray cn = i64(1);
    expectRefused(
        call(std::string("MF/cv::Mat/reshape@[int],[") + kVecInt + "]ConstRef#[cv::Mat]", {m.p(), &cn, doubles.p()}),
        errors::kContainerMismatch);
    HArray sizes = i64row({2, 3});
    // This container has the right element type, int, but is made from two sizes instead of from
    // data. It is still refused where a std::vector<int> is expected.
    Vec buffer("int", one(call("V/int/createBySize", {&sizes})));
    expectRefused(
        call(std::string("MF/cv::Mat/reshape@[int],[") + kVecInt + "]ConstRef#[cv::Mat]", {m.p(), &cn, buffer.p()}),
        errors::kContainerMismatch);
    HArray zero = i64(0);
    expectSilent(call("MF/cv::Mat/row@[int]#[cv::Mat]", {m.p(), &zero, &zero}));
}

// The keys that end in cv::MatExpr answer an expression that has not been computed yet, so valueOf
// evaluates it before the comparison. cross and dot answer finished results.
TEST_F(MatMethods, ExpressionsAndProductsMatchTheLibrary) {
    const cv::Mat a = sampleMatrix(3, 3, CV_64F, 1), b = sampleMatrix(3, 3, CV_64F, 2);
    Obj ma = hostMatrix(a), mb = hostMatrix(b);
    Obj bIn = inputOf(mb);
    HArray svd = i64(cv::DECOMP_SVD), scale = f64(0.5);
    struct Case {
        std::string key;
        std::vector<const HArray*> in;
        cv::Mat expected;
    };
    // The expected expressions are converted to cv::Mat at once, so the table holds values. inv
    // without a method is compared with DECOMP_LU, and mul without a scale with the plain product.
    const std::vector<Case> cases = {
        {"MF/cv::Mat/t#[cv::MatExpr]", {ma.p()}, cv::Mat(a.t())},
        {"MF/cv::Mat/inv@[int]#[cv::MatExpr]", {ma.p()}, cv::Mat(a.inv(cv::DECOMP_LU))},
        {"MF/cv::Mat/inv@[int]#[cv::MatExpr]", {ma.p(), &svd}, cv::Mat(a.inv(cv::DECOMP_SVD))},
        {"MF/cv::Mat/mul@[cv::_InputArray]ConstRef,[double]#[cv::MatExpr]", {ma.p(), bIn.p()}, cv::Mat(a.mul(b))},
        {"MF/cv::Mat/mul@[cv::_InputArray]ConstRef,[double]#[cv::MatExpr]", {ma.p(), bIn.p(), &scale},
         cv::Mat(a.mul(b, 0.5))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.in.size()));
        Obj e = make("cv::MatExpr", c.key, c.in);
        ASSERT_TRUE(e);
        EXPECT_EQ(e.fields().classID, classid::of<cv::MatExpr>);
        EXPECT_EQ(e.fields().sharedPtrClassID, classid::of<cv::MatExpr> + 1);
        // A shared pointer address other than 0 tells that the caller owns this expression, unlike
        // the borrowed handles that setTo or adjustROI answer.
        EXPECT_NE(e.fields().sharedPtrAddress, 0u);
        EXPECT_TRUE(sameMat(valueOf(e), c.expected));
    }
    const cv::Mat v1 = sampleMatrix(3, 1, CV_32F, 3), v2 = sampleMatrix(3, 1, CV_32F, 4);
    Obj m1 = hostMatrix(v1), m2 = hostMatrix(v2);
    Obj v2In = inputOf(m2);
    Obj cross = makeMat("MF/cv::Mat/cross@[cv::_InputArray]ConstRef#[cv::Mat]", {m1.p(), v2In.p()});
    EXPECT_EQ(cross.fields().classID, classid::of<cv::Mat>);
    EXPECT_TRUE(sameMat(cross.as<cv::Mat>(), v1.cross(v2)));
    const HArray dot = one(call("MF/cv::Mat/dot@[cv::_InputArray]ConstRef#[double]", {m1.p(), v2In.p()}));
    EXPECT_EQ(dot.type(), 3);
    // Equality without a tolerance is enough, because both sides run the same library routine over
    // equal elements.
    EXPECT_EQ(dot.scalarValue<double>(), v1.dot(v2));
    // the expression keeps its operands when the source goes
    Obj t = make("cv::MatExpr", "MF/cv::Mat/t#[cv::MatExpr]", {ma.p()});
    // ma is gone from here on, which is why the call with unfitting operands below uses mb.
    ma.reset();
    EXPECT_TRUE(sameMat(valueOf(t), cv::Mat(a.t())));
    // operands that do not fit: the library's error
    Obj other = hostMatrix(sampleMatrix(2, 2, CV_64F));
    Obj otherIn = inputOf(other);
    expectError(call("MF/cv::Mat/dot@[cv::_InputArray]ConstRef#[double]", {mb.p(), otherIn.p()}), kStd,
                "Assertion failed");
}

TEST_F(MatMethods, InitialisersByRowsAndColumnsOrBySize) {
    HArray rows = i64(3), cols = i64(4), t = i64(CV_32FC2);
    // A size is given as width, then height: (4, 3) stands for 3 rows and 4 cols, the same shape
    // as the two counts above.
    Obj size = sizeOf(4, 3);
    struct Case {
        const char* maker;
        cv::MatExpr expected;
    };
    const std::vector<Case> cases = {
        {"zeros", cv::Mat::zeros(3, 4, CV_32FC2)}, {"ones", cv::Mat::ones(3, 4, CV_32FC2)}, {"eye", cv::Mat::eye(3, 4, CV_32FC2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        const std::string byCount = std::string("MF/static/cv::Mat/") + c.maker + "@[int],[int],[int]#[cv::MatExpr]";
        const std::string bySize = std::string("MF/static/cv::Mat/") + c.maker + "@[cv::Size_<int>],[int]#[cv::MatExpr]";
        Obj e1 = make("cv::MatExpr", byCount, {&rows, &cols, &t});
        Obj e2 = make("cv::MatExpr", bySize, {size.p(), &t});
        EXPECT_TRUE(sameMat(valueOf(e1), cv::Mat(c.expected)));
        EXPECT_TRUE(sameMat(valueOf(e2), cv::Mat(c.expected)));
        // The element type has no default, so a call without it fits no form of the key and is
        // ignored, as is the one with a surplus input below.
        expectSilent(call(byCount, {&rows, &cols}));
        expectSilent(call(bySize, {size.p()}));
        expectSilent(call(bySize, {size.p(), &t, &t}));
        Obj m = makeMat("A/cv::Mat", {});
        // A matrix where a size object belongs is an error and not a silent call: the count fits,
        // but the class does not.
        expectError(call(bySize, {m.p(), &t}), kInterface, kAccessViolation);
    }
    // the size object may go: the expression has its own copy
    Obj other = sizeOf(2, 5);
    Obj e = make("cv::MatExpr", "MF/static/cv::Mat/ones@[cv::Size_<int>],[int]#[cv::MatExpr]", {other.p(), &t});
    other.reset();
    EXPECT_EQ(valueOf(e).size(), cv::Size(2, 5));
}

// The calls change one and the same header, so the steps depend on their order: the matrix grows
// from 2 rows to 5, shrinks back to 2 and then takes a new row.
TEST_F(MatMethods, StorageGrowsAndShrinksInPlace) {
    HArray r = i64(2), c = i64(3), t8 = i64(CV_8U), t16 = i64(CV_16SC2);
    Obj m = makeMat("A/cv::Mat", {});
    // This reference stays valid throughout, because create and release replace the contents of
    // the matrix object and not the object.
    const cv::Mat& mat = m.as<cv::Mat>();
    expectSilent(call("MF/cv::Mat/create@[int],[int],[int]#[void]", {m.p(), &r, &c, &t8}));
    EXPECT_EQ(mat.size(), cv::Size(3, 2));
    Obj size = sizeOf(5, 4);
    expectSilent(call("MF/cv::Mat/create@[cv::Size_<int>],[int]#[void]", {m.p(), size.p(), &t16}));
    EXPECT_EQ(mat.size(), cv::Size(5, 4));
    EXPECT_EQ(mat.type(), CV_16SC2);
    Vec sizes = intVector({2, 2, 2});
    expectSilent(call(std::string("MF/cv::Mat/create@[") + kVecInt + "]ConstRef,[int]#[void]", {m.p(), sizes.p(), &t8}));
    EXPECT_EQ(mat.dims, 3);
    expectSilent(call("MF/cv::Mat/release#[void]", {m.p()}));
    EXPECT_TRUE(mat.empty());

    const cv::Mat ref = sampleMatrix(2, 3, CV_32F);
    Obj g = hostMatrix(ref);
    cv::Mat expected = ref.clone();
    HArray n = i64(4);
    expectSilent(call("MF/cv::Mat/reserve@[unsigned long]#[void]", {g.p(), &n}));
    // reserve counts rows and reserveBuffer counts bytes. Neither may change the visible matrix: 4
    // rows need 48 bytes of capacity, while the 4 bytes asked for here are already covered by the
    // 24 in use.
    expectSilent(call("MF/cv::Mat/reserveBuffer@[unsigned long]#[void]", {g.p(), &n}));
    EXPECT_TRUE(sameMat(g.as<cv::Mat>(), expected));
    Obj fill = scalarOf(3.5);
    // The fill value reaches just the added rows 2 and 3; the first two keep their elements.
    expectSilent(call("MF/cv::Mat/resize@[unsigned long],[cv::Scalar_<double>]ConstRef#[void]", {g.p(), &n, fill.p()}));
    expected.resize(4, cv::Scalar(3.5));
    EXPECT_TRUE(sameMat(g.as<cv::Mat>(), expected));
    HArray five = i64(5);
    // Without a fill value the content of the new row is undefined, so the row count is checked
    // and the elements are not.
    expectSilent(call("MF/cv::Mat/resize@[unsigned long]#[void]", {g.p(), &five}));
    EXPECT_EQ(g.as<cv::Mat>().rows, 5);
    expectSilent(call("MF/cv::Mat/pop_back@[unsigned long]#[void]", {g.p()}));
    EXPECT_EQ(g.as<cv::Mat>().rows, 4);
    HArray two = i64(2);
    // Without a count one row was removed, from 5 to 4; this call removes two more. What remains
    // is the two rows that were never written, so ref is the expected value again.
    expectSilent(call("MF/cv::Mat/pop_back@[unsigned long]#[void]", {g.p(), &two}));
    EXPECT_TRUE(sameMat(g.as<cv::Mat>(), ref));
    const cv::Mat extra = sampleMatrix(1, 3, CV_32F, 9);
    Obj e = hostMatrix(extra);
    expectSilent(call("MF/cv::Mat/push_back@[cv::Mat]ConstRef#[void]", {g.p(), e.p()}));
    expected = ref.clone();
    expected.push_back(extra);
    EXPECT_TRUE(sameMat(g.as<cv::Mat>(), expected));
    // Read as an unsigned long, -1 becomes the largest possible row count. The library's own
    // assertion rejects it.
    HArray huge = i64(-1);
    expectError(call("MF/cv::Mat/resize@[unsigned long]#[void]", {g.p(), &huge}), kStd, "Assertion failed");

    // reference counting, one step at a time
    Obj h = hostMatrix(ref);
    cv::UMatData* u = h.as<cv::Mat>().u;
    const int before = u->refcount;
    expectSilent(call("MF/cv::Mat/addref#[void]", {h.p()}));
    EXPECT_EQ(u->refcount, before + 1);
    // addref leaves a reference that no header owns. It is taken back by hand, since otherwise the
    // count would never reach zero and the buffer would not be freed.
    CV_XADD(&u->refcount, -1);
    expectSilent(call("MF/cv::Mat/updateContinuityFlag#[void]", {h.p()}));
    EXPECT_TRUE(h.as<cv::Mat>().isContinuous());
}

// The expression stands for one row of three ones. Appending it twice gives 2 x 3, and the
// expression object can be used again after the first call.
TEST_F(MatMethods, AppendingAnExpressionEvaluatesItEachTime) {
    HArray one_ = i64(1), three = i64(3), t = i64(CV_64F);
    Obj ones = make("cv::MatExpr", "MF/static/cv::Mat/ones@[int],[int],[int]#[cv::MatExpr]", {&one_, &three, &t});
    Obj m = makeMat("A/cv::Mat", {});
    const std::string key = "MF/cv::Mat/push_back@[cv::MatExpr]ConstRef#[void]";
    expectSilent(call(key, {m.p(), ones.p()}));
    expectSilent(call(key, {m.p(), ones.p()}));
    EXPECT_TRUE(sameMat(m.as<cv::Mat>(), cv::Mat::ones(2, 3, CV_64F)));
    // an expression without an operation object cannot evaluate itself
    Obj none = make("cv::MatExpr", "A/cv::MatExpr", {});
    expectRefused(call(key, {m.p(), none.p()}), kInvalidArgument);
    // a failing append leaves the matrix as it was
    HArray four = i64(4);
    // One row of 4 cols does not fit a matrix of 3 cols, so the library fails while appending,
    // after the expression itself has been accepted.
    Obj wide = make("cv::MatExpr", "MF/static/cv::Mat/ones@[int],[int],[int]#[cv::MatExpr]", {&one_, &four, &t});
    expectError(call(key, {m.p(), wide.p()}), kStd, "");
    EXPECT_EQ(m.as<cv::Mat>().rows, 2);
    reasontable::expectExactly(
        {{key,
          {m.p(), none.p()},
          "InvalidArgument: elem is an expression without an operation object (as the default constructor makes it), "
          "through which it would evaluate itself; an expression needs one, as the library's operations make it"}});
}

// The view starts at x 2, y 1 and is 3 wide and 2 high. locateROI reports where it lies in the 7 x
// 6 parent, and adjustROI then moves its borders in place.
TEST_F(MatMethods, RegionsAreLocatedAndMovedInsideTheirParent) {
    const cv::Mat ref = sampleMatrix(6, 7, CV_8UC3);
    Obj parent = hostMatrix(ref);
    Obj rect = rectOf(2, 1, 3, 2);
    Obj view = makeMat("A/cv::Mat@[cv::Mat]ConstRef,[cv::Rect_<int>]ConstRef", {parent.p(), rect.p()});
    // Both objects are output parameters. They start at zero, so the values read back below must
    // have been written by the call.
    Obj whole = sizeOf(0, 0);
    Obj ofs = pointOf(0, 0);
    expectSilent(call("MF/cv::Mat/locateROI@[cv::Size_<int>]Ref,[cv::Point_<int>]Ref#[void]",
                      {view.p(), whole.p(), ofs.p()}));
    EXPECT_EQ(intOf(call("DM/?get/cv::Size_<int>/width", {whole.p()})), 7);
    EXPECT_EQ(intOf(call("DM/?get/cv::Size_<int>/height", {whole.p()})), 6);
    EXPECT_EQ(intOf(call("DM/?get/cv::Point_<int>/x", {ofs.p()})), 2);
    EXPECT_EQ(intOf(call("DM/?get/cv::Point_<int>/y", {ofs.p()})), 1);
    // The order is top, bottom, left, right, and a positive number moves a border outwards. Rows 1
    // to 3 (end excluded) become 0 to 5 with 1 and 2; the -1 moves the left border inwards.
    HArray a = i64(1), b = i64(2), c = i64(-1), d = i64(INT_MAX);
    HArray self = one(call("MF/cv::Mat/adjustROI@[int],[int],[int],[int]#[cv::Mat]Ref", {view.p(), &a, &b, &c, &d}));
    EXPECT_EQ(readHandle(self),
              (HandleFields{view.fields().address, classid::of<cv::Mat>, 0, classid::of<cv::Mat> + 1}));
    cv::Mat expected = ref(cv::Rect(2, 1, 3, 2));
    expected.adjustROI(1, 2, -1, INT_MAX);
    EXPECT_TRUE(sameMat(view.as<cv::Mat>(), expected));
    // The two views lie in different buffers, so their addresses cannot be compared directly. The
    // byte offset of the expected view within ref is added to the start of the parent's data.
    EXPECT_EQ(view.as<cv::Mat>().data, expected.data - ref.data + parent.as<cv::Mat>().data);
}

// Booleans, sizes and ints all arrive as int64 scalars, so one loop can check them. The calls run
// on the full matrix and on a one-column view of it.
TEST_F(MatMethods, QueriesAnswerInt64Scalars) {
    const cv::Mat ref = sampleMatrix(4, 6, CV_16SC3);
    Obj m = hostMatrix(ref);
    HArray c = i64(1), r = i64(2);
    // One column of six leaves gaps between its rows: 6 bytes are used out of a step of 36. The
    // view is therefore not continuous, which several cases depend on.
    Obj sub = makeMat("MF/cv::Mat/colRange@[int],[int]#[cv::Mat]", {m.p(), &c, &r});
    const cv::Mat subRef = ref.colRange(1, 2);
    HArray one_ = i64(1), three = i64(3), d16 = i64(CV_16S), d32f = i64(CV_32F), no = i64(0);
    struct Case {
        std::string key;
        const Obj* m;
        std::vector<const HArray*> args;
        long long expected;
    };
    // An element has 3 channels of 2 bytes, so 6 bytes, and a row has 36. step1 counts in
    // channels: 36 / 2 = 18 for rows and 6 / 2 = 3 for elements. total with a start of 1 leaves
    // the 6 cols, and from 0 to 1 the 4 rows.
    const std::vector<Case> cases = {
        {"MF/cv::Mat/isContinuous#[bool]", &m, {}, 1},
        {"MF/cv::Mat/isContinuous#[bool]", &sub, {}, subRef.isContinuous()},
        {"MF/cv::Mat/isSubmatrix#[bool]", &sub, {}, 1},
        {"MF/cv::Mat/elemSize#[unsigned long]", &m, {}, 6},
        {"MF/cv::Mat/elemSize1#[unsigned long]", &m, {}, 2},
        {"MF/cv::Mat/type#[int]", &m, {}, CV_16SC3},
        {"MF/cv::Mat/depth#[int]", &m, {}, CV_16S},
        {"MF/cv::Mat/channels#[int]", &m, {}, 3},
        {"MF/cv::Mat/step1@[int]#[unsigned long]", &m, {}, 18},
        {"MF/cv::Mat/step1@[int]#[unsigned long]", &m, {&one_}, 3},
        {"MF/cv::Mat/empty#[bool]", &m, {}, 0},
        {"MF/cv::Mat/total#[unsigned long]", &m, {}, 24},
        {"MF/cv::Mat/total@[int],[int]#[unsigned long]", &m, {&one_}, 6},
        {"MF/cv::Mat/total@[int],[int]#[unsigned long]", &m, {&no, &one_}, 4},
        {"MF/cv::Mat/checkVector@[int],[int],[bool]#[int]", &sub, {&three}, subRef.checkVector(3)},
        {"MF/cv::Mat/checkVector@[int],[int],[bool]#[int]", &m, {&three}, -1},
        {"MF/cv::Mat/checkVector@[int],[int],[bool]#[int]", &sub, {&three, &d16, &no}, 4},
        {"MF/cv::Mat/checkVector@[int],[int],[bool]#[int]", &sub, {&three, &d32f, &no}, subRef.checkVector(3, CV_32F, false)},
        {"MF/cv::Mat/checkVector@[int],[int],[bool]#[int]", &sub, {&three, &d16}, subRef.checkVector(3, CV_16S)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key + " " + std::to_string(k.args.size()));
        std::vector<const HArray*> in = {k.m->p()};
        in.insert(in.end(), k.args.begin(), k.args.end());
        const HArray v = one(call(k.key, in));
        EXPECT_EQ(v.type(), 11) << "int64, not logical";
        EXPECT_EQ(v.scalarValue<long long>(), k.expected);
    }
    // Confirms with OpenCV itself the 4 expected above for the view: four elements of three
    // channels, once continuity is not required.
    EXPECT_EQ(subRef.checkVector(3, -1, false), 4);
    Obj empty = makeMat("A/cv::Mat", {});
    // A matrix without dimensions has no step to take the element size from, so the answer is 0
    // and not an error.
    EXPECT_EQ(intOf(call("MF/cv::Mat/elemSize#[unsigned long]", {empty.p()})), 0);
    EXPECT_EQ(intOf(call("MF/cv::Mat/empty#[bool]", {empty.p()})), 1);
}

// With two dimensions the valid indices are 0 and 1. The values tried lie just below, just above
// and far above that range, and one does not fit into 32 bits.
TEST_F(MatMethods, StepIndexMustNameADimension) {
    HArray r = i64(2), c = i64(3), t = i64(CV_32F);
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &c, &t});
    for (long long i : {-1LL, 2LL, 100000LL, 1LL << 40}) {
        HArray idx = i64(i);
        SCOPED_TRACE(i);
        if (i == (1LL << 40)) {  // the index is cut to 32 bits: 0
            // Index 0 names the row step: 3 floats of 4 bytes are 12 bytes, and 12 / 4 gives 3.
            EXPECT_EQ(intOf(call("MF/cv::Mat/step1@[int]#[unsigned long]", {m.p(), &idx})), 3);
            continue;
        }
        expectRefused(call("MF/cv::Mat/step1@[int]#[unsigned long]", {m.p(), &idx}), kIndexOutOfRange);
    }
    // A matrix without dimensions: a given index names none of them; without
    // one, the declaration's index 0 reads entry 0 of the step array, which
    // every matrix has, as OpenCV reads it.
    Obj empty = makeMat("A/cv::Mat", {});
    HArray zero = i64(0);
    expectRefused(call("MF/cv::Mat/step1@[int]#[unsigned long]", {empty.p(), &zero}), kIndexOutOfRange);
    EXPECT_EQ(intOf(call("MF/cv::Mat/step1@[int]#[unsigned long]", {empty.p()})),
              static_cast<long long>(cv::Mat().step1()));
    HArray two = i64(2);
    reasontable::expectExactly({
        {"MF/cv::Mat/step1@[int]#[unsigned long]",
         {m.p(), &two},
         "IndexOutOfRange: i 2 names no dimension of the matrix (input 0), which has 2 dimensions"},
        {"MF/cv::Mat/step1@[int]#[unsigned long]",
         {empty.p(), &zero},
         "IndexOutOfRange: i 0 names no dimension of the matrix (input 0), which has 0 dimensions"},
    });
}

// copySize takes over steps as well as sizes, so a source can fail by needing more bytes, by its
// dimension count or by its element size. After the refused larger source the earlier shape must
// still be there.
TEST_F(MatMethods, CopySizeKeepsTheHeaderInsideTheStorage) {
    HArray r2 = i64(2), c3 = i64(3), r1 = i64(1), t = i64(CV_8U), big = i64(1000);
    Obj m = makeMat("A/cv::Mat@[int],[int],[int]", {&r2, &c3, &t});
    Obj smaller = makeMat("A/cv::Mat@[int],[int],[int]", {&r1, &c3, &t});
    Obj larger = makeMat("A/cv::Mat@[int],[int],[int]", {&big, &big, &t});
    const std::string key = "MF/cv::Mat/copySize@[cv::Mat]ConstRef#[void]";
    expectSilent(call(key, {m.p(), smaller.p()}));
    EXPECT_EQ(m.as<cv::Mat>().size(), cv::Size(3, 1));
    expectRefused(call(key, {m.p(), larger.p()}), kInvalidArgument);
    EXPECT_EQ(m.as<cv::Mat>().size(), cv::Size(3, 1));
    Vec sizes = intVector({2, 3, 4});
    Obj m3 = makeMat("A/cv::Mat@[std::__1::vector<int, std::__1::allocator<int>>]ConstRef,[int]", {sizes.p(), &t});
    expectRefused(call(key, {m.p(), m3.p()}), kInvalidArgument);
    // no storage, or no dimensions for the elements
    Obj empty = makeMat("A/cv::Mat", {});
    expectRefused(call(key, {empty.p(), m.p()}), kInvalidArgument);
    expectRefused(call(key, {m.p(), empty.p()}), kInvalidArgument);
    // a matrix of another element size
    HArray t64 = i64(CV_64F);
    // The last step of this 1 x 1 matrix is 8 bytes, while an element of m takes 1. The shape
    // alone would fit into the storage.
    Obj wide = makeMat("A/cv::Mat@[int],[int],[int]", {&r1, &r1, &t64});
    expectRefused(call(key, {m.p(), wide.p()}), kInvalidArgument);
    // an empty matrix takes the shape of another empty one
    HArray zero = i64(0);
    // 0 rows by 3 cols hold no element, so a matrix without storage can take this shape.
    Obj none = makeMat("A/cv::Mat@[int],[int],[int]", {&zero, &c3, &t});
    expectSilent(call(key, {empty.p(), none.p()}));
    EXPECT_EQ(empty.as<cv::Mat>().size(), cv::Size(3, 0));
    // New objects are needed for the texts: m was cut to one row above, and empty has meanwhile
    // taken a shape.
    Obj m2 = makeMat("A/cv::Mat@[int],[int],[int]", {&r2, &c3, &t}), emptyAgain = makeMat("A/cv::Mat", {});
    reasontable::expectExactly({
        {key,
         {m2.p(), larger.p()},
         "InvalidArgument: the 2 dimensions of m (input 1) give the matrix (input 0) a header that reaches past its "
         "storage; its storage holds 6 bytes"},
        {key,
         {m2.p(), m3.p()},
         "InvalidArgument: the 3 dimensions of m (input 1) give the matrix (input 0) a header that reaches past its "
         "storage; its storage holds 6 bytes"},
        {key,
         {emptyAgain.p(), m2.p()},
         "InvalidArgument: the 2 dimensions of m (input 1) give the matrix (input 0) a header that addresses elements "
         "without storage; its storage holds 0 bytes"},
        {key,
         {m2.p(), wide.p()},
         "InvalidArgument: the 2 dimensions of m (input 1) give the matrix (input 0) a header that has a last step "
         "other than its type's element size; its storage holds 6 bytes"},
    });
}

// The default allocator is shared by the whole process, so the test must not leave another one
// behind for later tests.
TEST_F(MatMethods, DefaultAllocatorIsReadAndSetButNeverToNone) {
    const HArray std1 = one(call("MF/static/cv::Mat/getStdAllocator#[cv::MatAllocator]Ptr", {}));
    // The handle carries the very pointer the library returns. The allocator belongs to the
    // library, so the shared pointer address is 0.
    EXPECT_EQ(readHandle(std1), (HandleFields{reinterpret_cast<std::uint64_t>(cv::Mat::getStdAllocator()),
                                              classid::of<cv::MatAllocator>, 0, classid::of<cv::MatAllocator> + 1}));
    expectSilent(call("MF/static/cv::Mat/getStdAllocator#[cv::MatAllocator]Ptr", {&std1}));
    const HArray def = one(call("MF/static/cv::Mat/getDefaultAllocator#[cv::MatAllocator]Ptr", {}));
    const std::string set = "MF/static/cv::Mat/setDefaultAllocator@[cv::MatAllocator]Ptr#[void]";
    // The allocator just read is set again. This exercises the setter without changing which
    // allocator later matrices use.
    expectSilent(call(set, {&def}));
    EXPECT_EQ(readHandle(one(call("MF/static/cv::Mat/getDefaultAllocator#[cv::MatAllocator]Ptr", {}))).address,
              readHandle(def).address);
    Obj m = makeMat("A/cv::Mat", {});
    expectError(call(set, {m.p()}), kInterface, kAccessViolation);
    HArray none = handle(0, classid::of<cv::MatAllocator>);
    expectRefused(call(set, {&none}), kNullObject);
    HArray r = i64(2), t = i64(CV_8U);
    // Allocating a matrix after the refusals shows that the default allocator is still usable and
    // that the null was not stored.
    Obj after = makeMat("A/cv::Mat@[int],[int],[int]", {&r, &r, &t});
    EXPECT_FALSE(after.as<cv::Mat>().empty());
    reasontable::expectExactly({{set,
                                 {&none},
                                 "NullObject: allocator is a pointer of address 0, which would allocate every later "
                                 "matrix; the default allocator must be an allocator"}});
}

}  // namespace QX_UNIT
}  // namespace
